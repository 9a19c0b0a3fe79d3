// SVG pictures as plain SVG 1.1 text: the document builder SvgPicture, the
// picture of the screen's display list (display_svg), the picture of a
// captured LaTeX drawing (picture_svg) with the ticks of its axodraw axes
// (axis_ticks), and write_svg, which puts a picture into a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/safe_file.h"
#include "terminal/latex_capture.h"
#include "terminal/platform.h"
#include "terminal/screen.h"

struct SvgStroke {
    std::string colour = "#000000";
    double width = 1;
    double dash = 0;  // length of the dashes and of the gaps between them; 0 for a solid line
};

struct SvgTextLook {
    std::string family = "serif";
    double size = 10;
    std::string colour = "#000000";
    std::string anchor = "start";  // where x lies on the text: start, middle or end
    double baseline = 0;           // how far below (x, y) the baseline lies, in the text's own frame
    double length = 0;             // when positive the text is stretched or squeezed to this width
    double rotation = 0;           // degrees about (x, y), clockwise as SVG's y axis points down
};

// One SVG document in user units with the y axis down.  Coordinates are
// written with at most two decimals; texts are escaped, bytes from 128 up
// taken as Latin-1 characters and control codes dropped.
class SvgPicture {
public:
    // Shows the area from (x, y) of width by height units, as large on the
    // page as the unit says ("" pixels, "pt" points).
    SvgPicture(double x, double y, double width, double height, const std::string& unit);

    void rect(double x, double y, double width, double height, const std::string& fill);
    void line(double x1, double y1, double x2, double y2, const SvgStroke& stroke);
    void polyline(const std::vector<PicturePoint>& points, const SvgStroke& stroke);
    void polygon(const std::vector<PicturePoint>& points, const std::string& fill);
    // The text placed at (x, y) by its look.
    void text(double x, double y, std::string_view text, const SvgTextLook& look);

    std::string document() const;

private:
    std::string head_;
    std::string body_;
};

// "#rrggbb" of one of the sixteen screen colours.
std::string screen_colour(int colour);

// Whether graphics were drawn: the list holds a line, a graphics text or a
// filled rectangle besides the screen's background (the filled rectangle
// that clearing the screen puts first).
bool display_holds_graphics(const std::vector<DisplayObject>& list);
// The canvas of this geometry with the objects of the list in their order:
// rectangles, lines in their style and thickness (broken lines black, as on
// every screen), texts opaque in monospace with the cell height as size and
// frame pieces as strokes through the middle of their cells.
std::string display_svg(const std::vector<DisplayObject>& list, const CanvasGeometry& geometry);

// One tick of an axis in picture points: from the axis outwards.
struct AxisTick {
    PicturePoint from, to;
    bool major = false;
};
// The ticks axodraw's LinAxis and LogAxis draw: on the left of the axis
// seen from its start (on the right for a negative tick size), majors 1.2
// and minors 0.8 tick sizes long.  A linear axis puts its first major tick
// `offset` minor intervals before the start (modulo the subdivisions), its
// minors from the start on at the fractional part of that offset; a
// logarithmic axis begins at the factor `offset` of a decade (1 when not
// positive) with minors at 2 to 9 times each decade.
std::vector<AxisTick> axis_ticks(const PictureAxis& axis);
// The captured picture with the y axis turned down, in points, with a
// margin around the shapes: lines with their dashes, arrows with axodraw's
// head in their middle, texts anchored by their alignment at the letter
// size in points, rotated texts, curves as polylines through their points
// and axes with their ticks.
std::string picture_svg(const std::vector<PictureShape>& shapes, double letter_points);

// Writes the document into the file through checked writes: a failure goes
// to write_error_hook, or throws DiskError naming the file.
void write_svg(SafeFile& file, const std::string& svg);

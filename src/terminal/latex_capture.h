// LaTeX capture of the line graphics: while it is on, lines, arrows and texts
// become commands of the axodraw package in a picture file instead of being
// drawn.  Offers the capture state, latex_begin/latex_end (which also writes
// the picture as SVG beside the file), latex_set_frame, the letter sizes and
// next_free_name for fresh results-directory names.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/safe_file.h"

// A pixel (x, y) is written as the point ((x - x0) * sx, (yt - y) * sy):
// the picture's y axis points up, the canvas's down.
struct LatexFrame {
    double x0 = 0, yt = 0;
    double sx = 0.5, sy = 0.5;  // points per pixel
};

// A point of the picture, in LaTeX points with the y axis up.
using PicturePoint = std::pair<double, double>;

// An axodraw axis: ticks every major interval with subdivisions, a first
// major tick offset from the start by `offset` minor intervals (linear) or
// at the factor `offset` of a decade (logarithmic).
struct PictureAxis {
    bool logarithmic = false;
    PicturePoint from, to;
    double intervals = 1;   // major intervals along the axis
    int subdivisions = 1;   // minor intervals per major one (linear axes)
    int tick_size = 2;      // points
    double offset = 0;
};

// What a captured command drew, kept to draw the same picture once more in
// another format beside the LaTeX file.
struct PictureShape {
    enum class Kind { line, arrow_line, text, rotated_text, curve, axis };
    Kind kind = Kind::line;
    int style = 0;                      // lines: solid, dotted or dashed
    std::vector<PicturePoint> points;   // a line's ends, a text's anchor, a curve
    std::string text;
    int horizontal = 0, vertical = 0;   // text alignment as on the screen
    PictureAxis axis;
};

struct LatexCapture {
    std::unique_ptr<SafeFile> file;  // open while capture is on
    std::string path;
    double letter_scale = 0.8;
    LatexFrame frame;
    std::vector<PictureShape> shapes;  // of the file being written
    bool on() const { return file != nullptr; }
};

// The scale of a LaTeX size command such as "small" or "Large"; none for an
// unknown name.
std::optional<double> letter_scale(const std::string& size_name);

// Starts capture into the file at path (written whole or not at all) with
// its header: the comment, the axodraw settings and the letter size, where
// an unknown size name gives "scriptsize".  Throws DiskError when the file
// cannot be made; a failed write goes to write_error_hook, else DiskError.
void latex_begin(const std::string& path, const std::string& comment, const std::string& letter_size);
// Closes the picture and puts the file in place with an SVG of the same
// picture beside it (the same stem with ".svg"); capture goes off.  Both
// are written whole before either is put in place: a failed write of
// either goes to write_error_hook, else DiskError, and leaves neither.
void latex_end();
bool latex_capturing();
// Maps the pixel rectangle onto a picture of width by height points (a
// rectangle without width or height leaves that scale as it was).
void latex_set_frame(int x1, int y1, int x2, int y2, double width, double height);
void latex_set_frame(const LatexFrame& frame);

// The commands a drawing writes while capture is on; coordinates are pixels
// of the canvas before the viewport offset.
void latex_line(int x1, int y1, int x2, int y2, int style);
void latex_arrow_line(int x1, int y1, int x2, int y2, int style);
void latex_text(int x, int y, const std::string& text, int horizontal, int vertical);
// Plots write the picture environment and comments themselves.
void latex_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A smooth curve through points given in canvas pixels, five to a line.
void latex_curve(const std::vector<std::pair<double, double>>& pixels);
// An axis from pixel (x1, y1) to (x2, y2) with its ticks.
void latex_axis(double x1, double y1, double x2, double y2, PictureAxis axis);
// A text turned a quarter up, its anchor at the top right, set left in the box.
void latex_rotated_text(double x, double y, const std::string& text);
// The picture point of a canvas pixel.
PicturePoint latex_point(double x, double y);

// The dash length in points of a broken line style: 1 dotted, 3 dashed.
double latex_dash_length(int style);

// The estimated text extents in canvas pixels at the current letter size.
int latex_text_width(const std::string& text);
int latex_text_height();

// The first name "<results>/<stem><n>.<extension>", n = 1, 2, ..., that
// cannot be opened for reading (the plots use "plot_" and "tex").
std::string next_free_name(const std::string& stem, const std::string& extension);

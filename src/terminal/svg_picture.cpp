// SVG pictures: the document builder, the screen's display list as a
// picture of the canvas, a captured LaTeX drawing as axodraw draws it, and
// writing a picture into a file.
#include "terminal/colours.h"
#include "terminal/svg_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/memory.h"
#include "terminal/graphics.h"

namespace {

// At most two decimals, no trailing zeros, and no "-0".
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string attribute(const char* name, double value) { return std::string(" ") + name + "=\"" + number(value) + "\""; }
std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + value + "\"";
}

std::string stroke_attributes(const SvgStroke& stroke) {
    std::string text = attribute("stroke", stroke.colour) + attribute("stroke-width", stroke.width);
    if (stroke.dash > 0) text += attribute("stroke-dasharray", number(stroke.dash) + " " + number(stroke.dash));
    return text;
}

std::string point_list(const std::vector<PicturePoint>& points) {
    std::string text;
    for (const auto& [x, y] : points) text += (text.empty() ? "" : " ") + number(x) + "," + number(y);
    return text;
}

// Character data: the markup characters as entities, bytes from 128 up as
// Latin-1 character references, control codes (not allowed in XML) left out.
std::string escaped(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c >= 128) out += "&#" + std::to_string(c) + ";";
        else if (c >= 32 && c != 127) out += static_cast<char>(c);
    }
    return out;
}


// The screen.

// The segments of a frame piece in fractions of its cell, through the
// cell's middle; none for other codes.
struct CellSegment {
    double x1, y1, x2, y2;
};

std::vector<CellSegment> frame_segments(char code) {
    constexpr CellSegment across{0, 0.5, 1, 0.5}, down{0.5, 0, 0.5, 1};
    constexpr CellSegment to_right{0.5, 0.5, 1, 0.5}, to_left{0.5, 0.5, 0, 0.5};
    constexpr CellSegment to_bottom{0.5, 0.5, 0.5, 1}, to_top{0.5, 0.5, 0.5, 0};
    switch (code) {
    case frame::top_left: return {to_bottom, to_right};
    case frame::top_right: return {to_left, to_bottom};
    case frame::bottom_right: return {to_top, to_left};
    case frame::bottom_left: return {to_top, to_right};
    case frame::top:
    case frame::bottom: return {across};
    case frame::left:
    case frame::right: return {down};
    default: return {};
    }
}

// Printable characters; codes below the blank are frame pieces or blanks.
bool shows_a_glyph(unsigned char c) { return c > ' ' && c != 127; }

// Broken lines: dotted in dots and gaps of two pixels, dashed in dashes of
// six; the thinnest line is one pixel wide.
SvgStroke screen_stroke(const DisplayObject& line) {
    const int style = line.attribute >> 4, thickness = line.attribute & 15;
    SvgStroke stroke;
    stroke.width = std::max(1, thickness);
    if (style == line_style::solid) {
        stroke.colour = screen_colour(line.colour);
    } else {
        stroke.colour = screen_colour(0);
        stroke.dash = style == line_style::dashed ? 6 : 2;
    }
    return stroke;
}

// An opaque text: its background over the box, then, from the box's left
// edge a cell a character, its frame pieces as strokes and its words.
void draw_screen_text(SvgPicture& picture, const DisplayObject& o, const CanvasGeometry& g) {
    picture.rect(o.box.x1, o.box.y1, o.box.x2 - o.box.x1 + 1, o.box.y2 - o.box.y1 + 1, screen_colour(o.attribute));
    SvgTextLook look;
    look.family = "monospace";
    look.size = g.cell_height;
    look.colour = screen_colour(o.colour);
    look.baseline = 0.78 * g.cell_height;
    const SvgStroke frame_stroke{screen_colour(o.colour), 1, 0};
    const std::string_view text = o.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const double x = o.box.x1 + static_cast<double>(i) * g.cell_width, y = o.box.y1;
        for (const CellSegment& s : frame_segments(text[i]))
            picture.line(x + s.x1 * g.cell_width, y + s.y1 * g.cell_height, x + s.x2 * g.cell_width,
                         y + s.y2 * g.cell_height, frame_stroke);
        if (!shows_a_glyph(text[i]) || (i > 0 && shows_a_glyph(text[i - 1]))) continue;
        std::size_t end = i;
        while (end < text.size() && shows_a_glyph(text[end])) ++end;
        look.length = static_cast<double>(end - i) * g.cell_width;
        picture.text(x, y, text.substr(i, end - i), look);
    }
}

void draw_display_object(SvgPicture& picture, const DisplayObject& o, const CanvasGeometry& g) {
    switch (o.kind) {
    case DisplayKind::line: picture.line(o.box.x1, o.box.y1, o.box.x2, o.box.y2, screen_stroke(o)); break;
    case DisplayKind::filled_rect:
        picture.rect(o.box.x1, o.box.y1, o.box.x2 - o.box.x1 + 1, o.box.y2 - o.box.y1 + 1, screen_colour(o.colour));
        break;
    case DisplayKind::graphics_text:
    case DisplayKind::text_string: draw_screen_text(picture, o, g); break;
    }
}

// The captured picture.

// axodraw draws with \SetWidth{0.7} as the capture sets it, and the axes
// with the width 1.5 their commands give (minor ticks 0.6 of it).
constexpr double line_width = 0.7;
constexpr double axis_width = 1.5;

// axodraw's default arrowhead for that width, centred on the middle of the
// line: max(2.5, 1.2 (width + 1)) to either side, twice that times the
// aspect 1.25 long, its back notched by the inset 0.2 of its length.
constexpr double arrow_half_width = 2.5;
constexpr double arrow_length = 2 * arrow_half_width * 1.25;
constexpr double arrow_inset = 0.2;

// Letters are about 0.8 of the letter size wide for the capitals and the
// six characters after them, 0.5 for the rest (the capture's own estimate).
double estimated_width(const std::string& text, double size) {
    double width = 0;
    for (unsigned char c : text) width += (c >= 65 && c <= 96 ? 0.8 : 0.5) * size;
    return width;
}

struct Bounds {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty = true;
    void add(double x, double y) {
        if (empty) {
            x1 = x2 = x, y1 = y2 = y, empty = false;
            return;
        }
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
    void add(const PicturePoint& p) { add(p.first, p.second); }
};

PicturePoint along(const PicturePoint& from, double ux, double uy, double distance, double sideways) {
    return {from.first + ux * distance - uy * sideways, from.second + uy * distance + ux * sideways};
}

// The bottom and the left edge of a text of this alignment, in points from
// its anchor.
double text_bottom(const PictureShape& s, double size) { return -s.vertical * size / 2; }
double text_left(const PictureShape& s, double size) { return -s.horizontal * estimated_width(s.text, size) / 2; }

void add_bounds(Bounds& bounds, const PictureShape& s, double size) {
    if (s.points.empty()) return;
    const auto [x, y] = s.points.front();
    switch (s.kind) {
    case PictureShape::Kind::text:
        bounds.add(x + text_left(s, size), y + text_bottom(s, size));
        bounds.add(x + text_left(s, size) + estimated_width(s.text, size), y + text_bottom(s, size) + size);
        break;
    case PictureShape::Kind::rotated_text:
        bounds.add(x, y);
        bounds.add(x + size, y - estimated_width(s.text, size));
        break;
    case PictureShape::Kind::axis:
        for (const AxisTick& tick : axis_ticks(s.axis)) bounds.add(tick.to);
        [[fallthrough]];
    default:
        for (const PicturePoint& p : s.points) bounds.add(p);
    }
}

// Picture points have the y axis up, SVG's points down.
PicturePoint flipped(const PicturePoint& p) { return {p.first, -p.second}; }

void draw_arrowhead(SvgPicture& picture, const PicturePoint& a, const PicturePoint& b) {
    const double dx = b.first - a.first, dy = b.second - a.second, length = std::hypot(dx, dy);
    if (length == 0) return;
    const double ux = dx / length, uy = dy / length;
    const PicturePoint middle{(a.first + b.first) / 2, (a.second + b.second) / 2};
    const double back = -arrow_length / 2, notch = back + arrow_inset * arrow_length;
    picture.polygon({flipped(along(middle, ux, uy, arrow_length / 2, 0)),
                     flipped(along(middle, ux, uy, back, arrow_half_width)),
                     flipped(along(middle, ux, uy, notch, 0)),
                     flipped(along(middle, ux, uy, back, -arrow_half_width))},
                    "#000000");
}

void draw_line_shape(SvgPicture& picture, const PictureShape& s) {
    if (s.points.size() != 2) return;
    const PicturePoint a = flipped(s.points[0]), b = flipped(s.points[1]);
    SvgStroke stroke{"#000000", line_width, s.style == line_style::solid ? 0 : latex_dash_length(s.style)};
    picture.line(a.first, a.second, b.first, b.second, stroke);
    if (s.kind == PictureShape::Kind::arrow_line) draw_arrowhead(picture, s.points[0], s.points[1]);
}

// The baseline of a text lies about 0.35 of its size below its middle and
// 0.75 below its top.
void draw_text_shape(SvgPicture& picture, const PictureShape& s, double size) {
    if (s.points.empty()) return;
    const PicturePoint anchor = flipped(s.points.front());
    SvgTextLook look;
    look.size = size;
    if (s.kind == PictureShape::Kind::rotated_text) {
        // Turned a quarter up about its top right corner: it ends at the
        // anchor and lies below it and to its right.
        look.anchor = "end";
        look.rotation = -90;
        look.baseline = 0.75 * size;
    } else {
        constexpr const char* anchors[] = {"start", "middle", "end"};
        constexpr double baselines[] = {0, 0.35, 0.75};
        look.anchor = anchors[std::clamp(s.horizontal, 0, 2)];
        look.baseline = baselines[std::clamp(s.vertical, 0, 2)] * size;
    }
    picture.text(anchor.first, anchor.second, s.text, look);
}

void draw_axis_shape(SvgPicture& picture, const PictureShape& s) {
    const PicturePoint a = flipped(s.axis.from), b = flipped(s.axis.to);
    picture.line(a.first, a.second, b.first, b.second, {"#000000", axis_width, 0});
    for (const AxisTick& tick : axis_ticks(s.axis)) {
        const PicturePoint from = flipped(tick.from), to = flipped(tick.to);
        picture.line(from.first, from.second, to.first, to.second,
                     {"#000000", tick.major ? axis_width : 0.6 * axis_width, 0});
    }
}

void draw_shape(SvgPicture& picture, const PictureShape& s, double size) {
    switch (s.kind) {
    case PictureShape::Kind::line:
    case PictureShape::Kind::arrow_line: draw_line_shape(picture, s); break;
    case PictureShape::Kind::text:
    case PictureShape::Kind::rotated_text: draw_text_shape(picture, s, size); break;
    case PictureShape::Kind::curve: {
        std::vector<PicturePoint> points;
        for (const PicturePoint& p : s.points) points.push_back(flipped(p));
        picture.polyline(points, {"#000000", line_width, 0});
        break;
    }
    case PictureShape::Kind::axis: draw_axis_shape(picture, s); break;
    }
}

// An axis with more ticks than this would be a band of ink: it is drawn as
// its line alone.
constexpr double most_ticks = 10000;

// Positions along the axis are kept a thousandth of a point beyond its ends.
constexpr double slack = 0.001;

void add_tick(std::vector<AxisTick>& ticks, const PictureAxis& axis, double position, bool major) {
    const double dx = axis.to.first - axis.from.first, dy = axis.to.second - axis.from.second;
    const double length = std::hypot(dx, dy), ux = dx / length, uy = dy / length;
    const double size = axis.tick_size * (major ? 1.2 : 0.8);
    ticks.push_back({along(axis.from, ux, uy, position, 0), along(axis.from, ux, uy, position, size), major});
}

void linear_ticks(std::vector<AxisTick>& ticks, const PictureAxis& axis, double length) {
    const double per = std::max(1, axis.subdivisions);
    double offset = axis.offset - std::trunc(std::trunc(axis.offset) / per) * per;
    if (offset < 0) offset += per;
    if (offset >= per) offset -= per;
    const double major_step = length / axis.intervals, minor_step = length / (axis.intervals * per);
    for (int i = 0; i <= axis.intervals + 1; ++i) {
        const double position = i * major_step - offset * minor_step;
        if (position > -slack && position < length + slack) add_tick(ticks, axis, position, true);
    }
    const double minor_offset = offset - std::trunc(offset);
    for (int j = 0; j <= axis.intervals * per; ++j) {
        const double position = (j - minor_offset) * minor_step;
        if (position >= -slack && position <= length + slack) add_tick(ticks, axis, position, false);
    }
}

void logarithmic_ticks(std::vector<AxisTick>& ticks, const PictureAxis& axis, double length) {
    double offset = std::log10(axis.offset > 0 ? axis.offset : 1.0);
    offset -= std::trunc(offset);
    if (offset < 0) offset += 1;
    const double decade = length / axis.intervals;
    for (int i = 0; i <= axis.intervals + 1; ++i) {
        const double position = (i - offset) * decade;
        if (position > -slack && position <= length + slack) add_tick(ticks, axis, position, true);
    }
    for (int i = 0; i <= axis.intervals; ++i)
        for (int k = 2; k <= 9; ++k) {
            const double position = (std::log10(k) + i - offset) * decade;
            if (position > -slack && position <= length + slack) add_tick(ticks, axis, position, false);
        }
}

}  // namespace

SvgPicture::SvgPicture(double x, double y, double width, double height, const std::string& unit)
    : head_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"" +
            attribute("width", number(width) + unit) + attribute("height", number(height) + unit) +
            attribute("viewBox", number(x) + " " + number(y) + " " + number(width) + " " + number(height)) +
            ">\n") {}

void SvgPicture::rect(double x, double y, double width, double height, const std::string& fill) {
    body_ += "<rect" + attribute("x", x) + attribute("y", y) + attribute("width", width) +
             attribute("height", height) + attribute("fill", fill) + "/>\n";
}

void SvgPicture::line(double x1, double y1, double x2, double y2, const SvgStroke& stroke) {
    body_ += "<line" + attribute("x1", x1) + attribute("y1", y1) + attribute("x2", x2) + attribute("y2", y2) +
             stroke_attributes(stroke) + "/>\n";
}

void SvgPicture::polyline(const std::vector<PicturePoint>& points, const SvgStroke& stroke) {
    body_ += "<polyline" + attribute("points", point_list(points)) + attribute("fill", "none") +
             stroke_attributes(stroke) + "/>\n";
}

void SvgPicture::polygon(const std::vector<PicturePoint>& points, const std::string& fill) {
    body_ += "<polygon" + attribute("points", point_list(points)) + attribute("fill", fill) + "/>\n";
}

void SvgPicture::text(double x, double y, std::string_view text, const SvgTextLook& look) {
    body_ += "<text" + attribute("x", x) + attribute("y", y + look.baseline) + attribute("font-family", look.family) +
             attribute("font-size", look.size) + attribute("fill", look.colour);
    if (look.anchor != "start") body_ += attribute("text-anchor", look.anchor);
    if (look.length > 0) body_ += attribute("textLength", look.length) + attribute("lengthAdjust", "spacingAndGlyphs");
    if (look.rotation != 0)
        body_ += attribute("transform", "rotate(" + number(look.rotation) + " " + number(x) + " " + number(y) + ")");
    body_ += ">" + escaped(text) + "</text>\n";
}

std::string SvgPicture::document() const { return head_ + body_ + "</svg>\n"; }

std::string screen_colour(int colour) {
    const Rgb rgb = screen_palette[static_cast<std::size_t>(colour & 15)];
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
    return buffer;
}

bool display_holds_graphics(const std::vector<DisplayObject>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const DisplayKind kind = list[i].kind;
        if (kind == DisplayKind::line || kind == DisplayKind::graphics_text) return true;
        if (kind == DisplayKind::filled_rect && i > 0) return true;
    }
    return false;
}

std::string display_svg(const std::vector<DisplayObject>& list, const CanvasGeometry& geometry) {
    SvgPicture picture(0, 0, geometry.width, geometry.height, "");
    picture.rect(0, 0, geometry.width, geometry.height, screen_colour(15));
    for (const DisplayObject& o : list) draw_display_object(picture, o, geometry);
    return picture.document();
}

std::vector<AxisTick> axis_ticks(const PictureAxis& axis) {
    std::vector<AxisTick> ticks;
    const double length = std::hypot(axis.to.first - axis.from.first, axis.to.second - axis.from.second);
    const double count = axis.intervals * (axis.logarithmic ? 9 : std::max(1, axis.subdivisions));
    if (length == 0 || !(axis.intervals > 0) || count > most_ticks) return ticks;
    if (axis.logarithmic) logarithmic_ticks(ticks, axis, length);
    else linear_ticks(ticks, axis, length);
    return ticks;
}

std::string picture_svg(const std::vector<PictureShape>& shapes, double letter_points) {
    constexpr double margin = 10;
    Bounds bounds;
    for (const PictureShape& s : shapes) add_bounds(bounds, s, letter_points);
    bounds.add(bounds.x1 - margin, bounds.y1 - margin);
    bounds.add(bounds.x2 + margin, bounds.y2 + margin);
    SvgPicture picture(bounds.x1, -bounds.y2, bounds.x2 - bounds.x1, bounds.y2 - bounds.y1, "pt");
    for (const PictureShape& s : shapes) draw_shape(picture, s, letter_points);
    return picture.document();
}

void write_svg(SafeFile& file, const std::string& svg) { checked_fwrite(svg.data(), 1, svg.size(), file.file()); }

// LaTeX capture: the picture file's header and footer, the axodraw commands
// for lines, arrows and texts, the SVG twin, the letter sizes and fresh file names.
#include "terminal/latex_capture.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "base/memory.h"
#include "base/work_paths.h"
#include "terminal/graphics.h"
#include "terminal/svg_picture.h"
#include "terminal/terminal_state.h"

namespace {

// The LaTeX size commands and how large their letters are against normalsize.
constexpr std::pair<const char*, double> letter_sizes[] = {
    {"tiny", 0.672},  {"scriptsize", 0.782}, {"footnotesize", 0.837}, {"small", 0.927}, {"normalsize", 1.0},
    {"large", 1.18},  {"Large", 1.44},       {"LARGE", 1.74},         {"huge", 2.07},  {"Huge", 2.07},
};

constexpr double unknown_letter_scale = 0.8;

std::string formatted(const char* format, va_list args) {
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

// One write to the capture file.  When the write fails and no hook takes
// the failure, capture goes off (the half-written temporary is removed)
// before the error travels on, so the screen works again.
void put(const std::string& text) {
    try {
        checked_fprintf(term.capture.file->file(), "%s", text.c_str());
    } catch (...) {
        term.capture.file.reset();
        throw;
    }
}

void write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    put(text);
}

double picture_x(double x) { return (x - term.capture.frame.x0) * term.capture.frame.sx; }
double picture_y(double y) { return (term.capture.frame.yt - y) * term.capture.frame.sy; }

void record(PictureShape shape) { term.capture.shapes.push_back(std::move(shape)); }

void record_line(PictureShape::Kind kind, int style, double X1, double Y1, double X2, double Y2) {
    PictureShape shape;
    shape.kind = kind;
    shape.style = style;
    shape.points = {{X1, Y1}, {X2, Y2}};
    record(std::move(shape));
}

// The SVG twin of a LaTeX file: the same stem with ".svg".
std::string svg_twin(const std::string& latex_path) {
    return std::filesystem::path(latex_path).replace_extension(".svg").string();
}

}  // namespace

double latex_dash_length(int style) { return style == line_style::dashed ? 3.0 : 1.0; }

std::optional<double> letter_scale(const std::string& size_name) {
    for (const auto& [name, scale] : letter_sizes)
        if (size_name == name) return scale;
    return std::nullopt;
}

void latex_begin(const std::string& path, const std::string& comment, const std::string& letter_size) {
    term.capture.file = std::make_unique<SafeFile>(path);
    term.capture.path = path;
    term.capture.shapes.clear();
    const std::optional<double> scale = letter_scale(letter_size);
    term.capture.letter_scale = scale.value_or(unknown_letter_scale);
    write("%% %s\n", comment.c_str());
    write("%%\\documentstyle[axodraw]{article}\n");
    write("%%\\begin{document}\n");
    write("{\n");
    write("\\unitlength=1.0 pt\n");
    write("\\SetScale{1.0}\n");
    write("\\SetWidth{0.7}      %% line    size control\n");
    write("\\%s", scale ? letter_size.c_str() : "scriptsize");
    write("    %%  letter  size control\n");
}

void latex_end() {
    if (!term.capture.on()) return;
    write("}\n%%\\end{document}\n");
    std::unique_ptr<SafeFile> file = std::move(term.capture.file);
    // The twin is written whole before either file is put in place, so
    // that a failure leaves neither.
    SafeFile twin(svg_twin(term.capture.path));
    write_svg(twin, picture_svg(term.capture.shapes, 10 * term.capture.letter_scale));
    twin.close();
    file->commit();
    twin.commit();
}

bool latex_capturing() { return term.capture.on(); }

void latex_set_frame(int x1, int y1, int x2, int y2, double width, double height) {
    LatexFrame& f = term.capture.frame;
    f.x0 = x1;
    f.yt = y2;
    if (x2 != x1) f.sx = width / (x2 - x1);
    if (y2 != y1) f.sy = height / (y2 - y1);
}

void latex_set_frame(const LatexFrame& frame) { term.capture.frame = frame; }

void latex_line(int x1, int y1, int x2, int y2, int style) {
    const double X1 = picture_x(x1), Y1 = picture_y(y1), X2 = picture_x(x2), Y2 = picture_y(y2);
    if (style == line_style::solid)
        write("\\Line(%.1f,%.1f)(%.1f,%.1f) \n", X1, Y1, X2, Y2);
    else if (style == line_style::dashed)
        write("\\DashLine(%.1f,%.1f)(%.1f,%.1f){%.1f} \n", X1, Y1, X2, Y2, latex_dash_length(style));
    else
        write("\\DashLine(%.1f,%.1f)(%.1f,%.1f){%.1f}\n", X1, Y1, X2, Y2, latex_dash_length(style));
    record_line(PictureShape::Kind::line, style, X1, Y1, X2, Y2);
}

void latex_arrow_line(int x1, int y1, int x2, int y2, int style) {
    const double X1 = picture_x(x1), Y1 = picture_y(y1), X2 = picture_x(x2), Y2 = picture_y(y2);
    if (style == line_style::solid)
        write("\\ArrowLine(%.1f,%.1f)(%.1f,%.1f) \n", X1, Y1, X2, Y2);
    else
        write("\\DashArrowLine(%.1f,%.1f)(%.1f,%.1f){%.1f} \n", X1, Y1, X2, Y2,
                        latex_dash_length(style));
    record_line(PictureShape::Kind::arrow_line, style, X1, Y1, X2, Y2);
}

// axodraw's alignment letters: l or r (none for centre), then b or t.
void latex_text(int x, int y, const std::string& text, int horizontal, int vertical) {
    write("\\Text(%.1f,%.1f)[", picture_x(x), picture_y(y));
    if (horizontal == 0) write("l");
    if (horizontal == 2) write("r");
    if (vertical == 0) write("b");
    if (vertical == 2) write("t");
    write("]{$%s$}\n", text.c_str());
    PictureShape shape;
    shape.kind = PictureShape::Kind::text;
    shape.points = {{picture_x(x), picture_y(y)}};
    shape.text = text;
    shape.horizontal = horizontal;
    shape.vertical = vertical;
    record(std::move(shape));
}

void latex_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    put(text);
}

PicturePoint latex_point(double x, double y) { return {picture_x(x), picture_y(y)}; }

void latex_curve(const std::vector<std::pair<double, double>>& pixels) {
    PictureShape shape;
    shape.kind = PictureShape::Kind::curve;
    write("\\Curve{");
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const PicturePoint p = latex_point(pixels[i].first, pixels[i].second);
        if (i > 0 && i % 5 == 0) write("\n");
        write("(%.2f,%.2f)", p.first, p.second);
        shape.points.push_back(p);
    }
    write("}\n");
    record(std::move(shape));
}

// axodraw's LinAxis takes the subdivisions and a comma before the tick size;
// LogAxis has no subdivisions (a decade is always divided in nine).
void latex_axis(double x1, double y1, double x2, double y2, PictureAxis axis) {
    axis.from = latex_point(x1, y1);
    axis.to = latex_point(x2, y2);
    const std::string subdivisions = axis.logarithmic ? "" : std::to_string(axis.subdivisions) + ",";
    write("\\%s(%.2f,%.2f)(%.2f,%.2f)(%.3f,%s%d,%.3f,1.5)\n", axis.logarithmic ? "LogAxis" : "LinAxis",
          axis.from.first, axis.from.second, axis.to.first, axis.to.second, axis.intervals, subdivisions.c_str(),
          axis.tick_size, axis.offset);
    PictureShape shape;
    shape.kind = PictureShape::Kind::axis;
    shape.points = {axis.from, axis.to};
    shape.axis = axis;
    record(std::move(shape));
}

void latex_rotated_text(double x, double y, const std::string& text) {
    const PicturePoint p = latex_point(x, y);
    write("\\rText(%.1lf,%.1lf)[tr][l]{%s}\n", p.first, p.second, text.c_str());
    PictureShape shape;
    shape.kind = PictureShape::Kind::rotated_text;
    shape.points = {p};
    shape.text = text;
    record(std::move(shape));
}

// Capitals and the six characters after them are about 8 points wide at
// normalsize, the rest about 5; a line is about 10 points high.
int latex_text_width(const std::string& text) {
    double points = 0;
    for (unsigned char c : text) points += c >= 65 && c <= 96 ? 8 : 5;
    return static_cast<int>(points * term.capture.letter_scale / term.capture.frame.sx);
}

int latex_text_height() { return static_cast<int>(10 * term.capture.letter_scale / term.capture.frame.sy); }

std::string next_free_name(const std::string& stem, const std::string& extension) {
    for (int n = 1;; ++n) {
        std::string name = results_file(stem + std::to_string(n) + "." + extension);
        std::FILE* existing = std::fopen(name.c_str(), "r");
        if (!existing) return name;
        std::fclose(existing);
    }
}

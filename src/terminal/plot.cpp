// The plot module: the axes with their ticks and labels, the data as a
// polyline or as histogram steps with error bars, the prompt and the menu,
// and the table and LaTeX files.
#include "terminal/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/internal_error.h"
#include "base/memory.h"
#include "base/safe_file.h"
#include "base/stage_error.h"
#include "terminal/dialogs.h"
#include "terminal/graphics.h"
#include "terminal/latex_capture.h"
#include "terminal/latex_menu.h"
#include "terminal/menus.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"

namespace {

// The order of magnitude of v > 0 as the ticks count it: the integer part of
// log10 v, one less when the logarithm is negative (so 0.1 counts as -2 and
// its labels get a second decimal).
int magnitude(double v) {
    const double l = std::log10(v);
    const int whole = static_cast<int>(l);
    return l < 0 ? whole - 1 : whole;
}

double power_of_ten(int n) { return std::pow(10.0, n); }

// Whether |b - a| is too small against the size of the numbers to span an axis.
bool degenerate(double a, double b) { return !(std::fabs(b - a) > 0.0001 * (std::fabs(a) + std::fabs(b))); }

// A value written with "%.*E" and read back: the first tick of a linear axis
// is the range's start rounded to the digits the step can show.
double rounded(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", decimals, v);
    return std::strtod(text, nullptr);
}

// "1.5E+04" becomes "1.5*10^4", "1E-03" becomes "10^-3" and "2.5E+00" "2.5".
std::string powers_of_ten_form(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", decimals, value);
    const std::string written = text;
    const std::size_t e = written.find('E');
    const std::string mantissa = written.substr(0, e);
    const std::string digits = written.substr(e + 2);
    const std::size_t significant = digits.find_first_not_of('0');
    if (significant == std::string::npos) return mantissa;
    const std::string exponent = (written[e + 1] == '-' ? "-" : "") + digits.substr(significant);
    if (mantissa == "1") return "10^" + exponent;
    if (mantissa == "-1") return "-10^" + exponent;
    return mantissa + "*10^" + exponent;
}

}  // namespace

AxisTicks choose_ticks(double a, double b, bool logarithmic) {
    AxisTicks ticks;
    if (logarithmic) {
        ticks.step = power_of_ten(static_cast<int>(std::log10(b / a) / 10) + 1);
        ticks.first = power_of_ten(magnitude(a));
        ticks.subdivisions = 9;
        return ticks;
    }
    const double r = b - a, d = power_of_ten(magnitude(r)), e = 10 * r / d;
    struct Choice {
        double below, step;
        int subdivisions;
    };
    static constexpr Choice choices[] = {{15, 0.3, 3}, {24, 0.5, 5}, {30, 0.8, 8}, {45, 1, 10}, {90, 2, 2}};
    ticks.step = 3 * d;
    ticks.subdivisions = 3;
    for (const Choice& c : choices)
        if (e < c.below) {
            ticks.step = c.step * d;
            ticks.subdivisions = c.subdivisions;
            break;
        }
    const double s = ticks.step;
    ticks.first = std::fabs(a) <= 10 * s ? 0 : rounded(a, std::max(0, magnitude(std::fabs(a)) - magnitude(s) - 1));
    while (ticks.first > a + s / ticks.subdivisions) ticks.first -= s;
    while (a > ticks.first + s) ticks.first += s;
    return ticks;
}

std::string tick_label(double value, double step) {
    if (std::fabs(value) < 0.01 * step) return "0.0";
    const std::string powers = powers_of_ten_form(value, std::max(0, magnitude(std::fabs(value)) - magnitude(step)));
    char decimals[512];
    std::snprintf(decimals, sizeof decimals, "%.*f", std::max(0, -magnitude(step)), value);
    return std::string(decimals).size() < powers.size() ? decimals : powers;
}

void write_plot_table(const std::string& path, const PlotData& data) {
    SafeFile file(path);
    std::FILE* f = file.file();
    checked_fprintf(f, " %s\n", data.title.c_str());
    checked_fprintf(f, data.histogram() ? "x-axis: \"%s\"  from %f to %f N_bins= %d\n"
                                        : "x-axis: \"%s\"  from %f to %f N_points= %d\n",
                    data.x_name.c_str(), data.xmin, data.xmax, static_cast<int>(data.values.size()));
    checked_fprintf(f, "%s", data.y_name.c_str());
    for (std::size_t i = 0; i < data.values.size(); ++i) {
        checked_fprintf(f, "\n%-12E", data.values[i]);
        if (data.histogram()) checked_fprintf(f, " +/-  %-12E", data.errors[i]);
    }
    checked_fprintf(f, "\n");
    file.commit();
}

namespace {

const char* const plot_prompt = "Press the Esc key to exit plot or other key to get the menu";

// The canvas as the platform has it now (it may have been resized).
std::pair<int, int> canvas_size() {
    if (term.blind || !term.platform) return {graph_max_x(), graph_max_y()};
    const CanvasGeometry g = term.platform->canvas_geometry();
    return {g.width, g.height};
}

// Pixel positions of the frame, from the size of the text "0": hc and wc
// its height and width, p the tick length.
struct Layout {
    int wc, hc, p;
    int maxx, maxy;
    int X0, X1, Y0, Y1;
};

Layout measure() {
    Layout l;
    l.hc = text_height("0");
    l.wc = text_width("0");
    l.p = (l.hc + l.wc) / 2;
    l.maxx = graph_max_x();
    l.maxy = graph_max_y();
    l.X0 = 10 * l.wc;
    l.X1 = l.maxx - 2 * l.wc;
    l.Y0 = l.maxy - 5 * l.hc;
    l.Y1 = 5 * l.hc / 2;
    return l;
}

int pixel(double v) { return static_cast<int>(std::lround(v)); }

enum class Next { prompt, menu, leave };

class Plot {
public:
    Plot(const PlotData& data, PlotSettings& settings) : data_(data), settings_(settings) {}
    void run();
    bool write_picture(const std::string& path);

private:
    bool prepare_range();
    Next draw_then_go_on();
    void draw();
    void widen_y_range();
    void draw_x_axis(const Layout& l);
    void draw_y_axis(const Layout& l);
    void draw_function(const Layout& l);
    void draw_histogram(const Layout& l);
    Next finish_latex();
    Next wait_at_prompt();
    Next menu();
    std::string menu_text() const;
    bool range_allowed();
    bool start_latex();
    void begin_picture(const std::string& path);
    void write_table();
    void leave();

    double x_position(const Layout& l, double x) const {
        return l.X0 + (l.X1 - l.X0) * (x - data_.xmin) / (data_.xmax - data_.xmin);
    }
    double y_position(const Layout& l, double v) const;
    bool in_y_range(double v) const { return v >= ymin_ && v <= ymax_; }

    const PlotData& data_;
    PlotSettings& settings_;
    double ymin_ = 0, ymax_ = 0;      // shown range
    double data_min_ = 0, data_max_ = 0;  // of the values with their errors
    bool logarithmic_ = false;
    std::pair<int, int> drawn_size_;
    std::string latex_file_;
    SavedRect whole_screen_;
};

// The y range from the finite values (with their errors); false when there
// is nothing to plot.
bool Plot::prepare_range() {
    bool any = false;
    for (std::size_t i = 0; i < data_.values.size(); ++i) {
        const double v = data_.values[i], e = data_.histogram() ? std::fabs(data_.errors[i]) : 0;
        if (!std::isfinite(v) || !std::isfinite(e)) continue;
        data_min_ = any ? std::min(data_min_, v - e) : v - e;
        data_max_ = any ? std::max(data_max_, v + e) : v + e;
        any = true;
    }
    ymin_ = data_min_;
    ymax_ = data_max_;
    logarithmic_ = ymin_ > 0 && ymax_ / ymin_ > 10;
    return any;
}

void Plot::run() {
    whole_screen_ = save_rect(1, 1, scr_cols(), scr_rows());
    if (degenerate(data_.xmin, data_.xmax)) {
        message_box(10, 10, "Too short interval in X axis !$");
        return;
    }
    if (!prepare_range()) {
        message_box(10, 10, " There are no finite values to plot $");
        return;
    }
    Next next = draw_then_go_on();
    for (;;) {
        switch (next) {
        case Next::prompt: next = wait_at_prompt(); break;
        case Next::menu: next = menu(); break;
        case Next::leave: leave(); return;
        }
    }
}

Next Plot::draw_then_go_on() {
    draw();
    return latex_capturing() ? finish_latex() : Next::prompt;
}

void Plot::draw() {
    drawn_size_ = canvas_size();
    scr_clear(0, 7);
    widen_y_range();
    const Layout l = measure();
    set_text_align(1, 2);
    out_text_xy((l.X0 + l.X1) / 2, 1, data_.title);
    draw_x_axis(l);
    draw_y_axis(l);
    if (latex_capturing()) latex_printf("%% ============== end of axis ============\n");
    set_text_align(2, 2);
    out_text_xy(l.X1, l.Y0 + l.p + l.hc, data_.x_name);
    if (data_.histogram()) draw_histogram(l);
    else draw_function(l);
}

// A range too narrow to divide is opened around its value; a logarithmic
// scale needs a positive range of more than a decade.
void Plot::widen_y_range() {
    if (degenerate(ymin_, ymax_)) {
        if (ymin_ == 0) {
            ymin_ = -0.5;
            ymax_ = 0.5;
        } else if (ymin_ > 0) {
            ymin_ /= 2;
            ymax_ *= 2;
        } else {
            ymin_ *= 2;
            ymax_ = ymax_ >= 0 ? 2 * ymax_ : ymax_ / 2;
        }
    }
    if (logarithmic_ && !(ymin_ > 0 && ymax_ / ymin_ >= 10)) logarithmic_ = false;
}

double Plot::y_position(const Layout& l, double v) const {
    if (!logarithmic_) return l.Y0 - (l.Y0 - l.Y1) * (v - ymin_) / (ymax_ - ymin_);
    const double decades = std::log10(ymax_ / ymin_);
    // A value at or below zero has no place on the axis: far below it.
    const double at = v > 0 ? std::log10(v / ymin_) : decades * -10000;
    return l.Y0 - (l.Y0 - l.Y1) * at / decades;
}

// Walks the major ticks of [a, b] and the minor ticks after each, calling
// major(t) and minor(t) for those inside the range.
template <class Major, class Minor>
void walk_ticks(double a, double b, bool logarithmic, const AxisTicks& ticks, Major major, Minor minor) {
    const double top = b + 1e-7 * std::fabs(b), bottom = a - 1e-7 * std::fabs(a);
    auto inside = [&](double t) { return t >= bottom && t <= top; };
    int guard = 0;
    for (double t = ticks.first; t <= top && guard < 10000; ++guard) {
        if (inside(t)) major(t);
        const double next = logarithmic ? t * ticks.step : t + ticks.step;
        const double minor_step = (next - t) / ticks.subdivisions;
        for (int j = 1; j < ticks.subdivisions; ++j)
            if (inside(t + j * minor_step)) minor(t + j * minor_step);
        t = next;
    }
}

// axodraw's axis numbers: the major intervals along it and where the first
// major tick lies against its start.
PictureAxis picture_axis(double a, double b, bool logarithmic, const AxisTicks& ticks, int tick_size) {
    PictureAxis axis;
    axis.logarithmic = logarithmic;
    axis.tick_size = tick_size;
    if (logarithmic) {
        axis.intervals = std::log10(b / a) / std::log10(ticks.step);
        axis.offset = 10 * a / (ticks.first * ticks.step);
        return axis;
    }
    axis.subdivisions = ticks.subdivisions;
    axis.intervals = (b - a) / ticks.step;
    double offset = -ticks.subdivisions * (ticks.first - a) / ticks.step;
    if (std::fabs(offset - ticks.subdivisions) < std::fabs(offset)) offset -= ticks.subdivisions;
    axis.offset = offset;
    return axis;
}

void Plot::draw_x_axis(const Layout& l) {
    const AxisTicks ticks = choose_ticks(data_.xmin, data_.xmax, false);
    if (latex_capturing()) {
        latex_printf("%% ====================   %c-axis =============\n", 'X');
        const int size = pixel(2.0 * l.p / 3 * term.capture.frame.sy);
        latex_axis(l.X0, l.Y0, l.X1, l.Y0, picture_axis(data_.xmin, data_.xmax, false, ticks, size));
    } else {
        line(l.X0, l.Y0, l.X1, l.Y0);
    }
    set_text_align(1, 2);
    walk_ticks(
        data_.xmin, data_.xmax, false, ticks,
        [&](double t) {
            const int x = pixel(x_position(l, t));
            if (!latex_capturing()) line(x, l.Y0, x, l.Y0 + l.p);
            out_text_xy(x, l.Y0 + l.p, tick_label(t, ticks.step));
        },
        [&](double t) {
            const int x = pixel(x_position(l, t));
            if (!latex_capturing()) line(x, l.Y0, x, l.Y0 + 2 * l.p / 3);
        });
}

void Plot::draw_y_axis(const Layout& l) {
    const AxisTicks ticks = choose_ticks(ymin_, ymax_, logarithmic_);
    if (latex_capturing()) {
        latex_printf("%% ====================   %c-axis =============\n", 'Y');
        const int size = pixel(2.0 * l.p / 3 * term.capture.frame.sx);
        latex_axis(l.X0, l.Y0, l.X0, l.Y1, picture_axis(ymin_, ymax_, logarithmic_, ticks, size));
    } else {
        line(l.X0, l.Y0, l.X0, l.Y1);
    }
    set_text_align(2, 1);
    int widest = 0;
    walk_ticks(
        ymin_, ymax_, logarithmic_, ticks,
        [&](double t) {
            const int y = pixel(y_position(l, t));
            if (!latex_capturing()) line(l.X0, y, l.X0 - l.p, y);
            // On a logarithmic axis each label needs the digits of its own decade.
            const std::string label = tick_label(t, logarithmic_ ? t : ticks.step);
            widest = std::max(widest, text_width(label));
            out_text_xy(l.X0 - l.p, y, label);
        },
        [&](double t) {
            const int y = pixel(y_position(l, t));
            if (!latex_capturing()) line(l.X0, y, l.X0 - 2 * l.p / 3, y);
        });
    if (latex_capturing()) {
        latex_rotated_text(l.X0 - l.p - widest - l.wc, l.Y1, data_.y_name);
        return;
    }
    set_text_align(0, 1);
    out_text_xy(l.X0, 2 * l.hc, data_.y_name);
}

// Consecutive points joined by lines cut at the top and the bottom of the
// range; in a LaTeX file the points inside the range as smooth curves.
void Plot::draw_function(const Layout& l) {
    const std::size_t n = data_.values.size();
    auto point = [&](std::size_t i) {
        const double x = n == 1 ? l.X0 : l.X0 + (l.X1 - l.X0) * static_cast<double>(i) / static_cast<double>(n - 1);
        return std::pair<double, double>{x, y_position(l, data_.values[i])};
    };
    if (latex_capturing()) {
        std::vector<std::pair<double, double>> run;
        auto close_run = [&] {
            // A single point makes no curve.
            if (run.size() > 1) latex_curve(run);
            run.clear();
        };
        for (std::size_t i = 0; i < n; ++i) {
            if (std::isfinite(data_.values[i]) && in_y_range(data_.values[i])) run.push_back(point(i));
            else close_run();
        }
        close_run();
        return;
    }
    if (n == 1) {
        // One value stands for a constant over the whole range.
        const double y = y_position(l, data_.values[0]);
        if (in_y_range(data_.values[0])) line(l.X0, pixel(y), l.X1, pixel(y));
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!std::isfinite(data_.values[i]) || !std::isfinite(data_.values[i + 1])) continue;
        auto [xa, ya] = point(i);
        auto [xb, yb] = point(i + 1);
        const double top = l.Y1, bottom = l.Y0;
        if ((ya < top && yb < top) || (ya > bottom && yb > bottom)) continue;
        auto cut = [&](double& x, double& y, double xo, double yo) {
            const double edge = y < top ? top : y > bottom ? bottom : y;
            if (edge == y) return;
            x += (xo - x) * (edge - y) / (yo - y);
            y = edge;
        };
        cut(xa, ya, xb, yb);
        cut(xb, yb, xa, ya);
        line(pixel(xa), pixel(ya), pixel(xb), pixel(yb));
    }
}

// Each bin a step at its value and an error bar through its middle, both cut
// to the range.
void Plot::draw_histogram(const Layout& l) {
    const std::size_t n = data_.values.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double v = data_.values[i], e = std::fabs(data_.errors[i]);
        if (!std::isfinite(v) || !std::isfinite(e)) continue;
        const double left = l.X0 + (l.X1 - l.X0) * static_cast<double>(i) / static_cast<double>(n);
        const double right = l.X0 + (l.X1 - l.X0) * static_cast<double>(i + 1) / static_cast<double>(n);
        if (in_y_range(v)) line(pixel(left), pixel(y_position(l, v)), pixel(right), pixel(y_position(l, v)));
        const double low = std::max(v - e, ymin_), high = std::min(v + e, ymax_);
        if (low < high) {
            const int middle = pixel((left + right) / 2);
            line(middle, pixel(y_position(l, low)), middle, pixel(y_position(l, high)));
        }
    }
}

Next Plot::finish_latex() {
    try {
        latex_printf("\\end{picture}\n");
        latex_end();
    } catch (const DiskError&) {
        message_box(10, 10, " Can not write the file$" + latex_file_ + "$");
        return Next::menu;
    }
    message_box(35, 15, "LaTeX output is saved in file$" + latex_file_ + "$");
    return Next::menu;
}

Next Plot::wait_at_prompt() {
    const int maxy = graph_max_y();
    set_text_align(0, 0);
    set_colors(colour_role::input_label);
    out_text_xy(0, maxy, plot_prompt);
    int key;
    do key = get_key();
    while (key == key::mouse);
    if (canvas_size() != drawn_size_) return draw_then_go_on();
    set_colors(7, 7);
    set_text_align(0, 0);
    out_text_xy(0, maxy, plot_prompt);
    return key == key::esc ? Next::leave : Next::menu;
}

std::string Plot::menu_text() const {
    auto item = [](const char* format, auto value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    return menu_items(18, {item(" Y-max = %-9.3G", ymax_), item(" Y-min = %-9.3G", ymin_),
                           item(" Y-scale = %s", logarithmic_ ? "Log.   " : "Lin.   "), " Write table", " LaTeX",
                           " Redraw plot", " EXIT PLOT"});
}

Next Plot::menu() {
    SavedRect saved;
    for (;;) {
        if (canvas_size() != drawn_size_) draw();
        int position = settings_.menu_position;
        menu_help(scr_cols() - 20, 2, "", menu_text(), "n_plot_*", saved, position);
        if (position > 0) settings_.menu_position = position;
        switch (position) {
        case 0: restore_rect(saved); return draw_then_go_on();
        case 1: read_double(33, 11, "Y-max = ", ymax_, true); break;
        case 2: read_double(33, 11, "Y-min = ", ymin_, true); break;
        case 3: logarithmic_ = !logarithmic_; break;
        case 4: write_table(); break;
        case 5:
            restore_rect(saved);
            if (range_allowed() && start_latex()) return draw_then_go_on();
            continue;
        case 6:
            restore_rect(saved);
            if (range_allowed()) return draw_then_go_on();
            continue;
        case 7: restore_rect(saved); return Next::leave;
        }
        restore_rect(saved);
    }
}

// The range must show some of the data and be the right way round; a
// logarithmic scale needs it positive and wider than a decade.
bool Plot::range_allowed() {
    if (ymin_ >= data_max_ || ymax_ <= data_min_ || ymin_ >= ymax_) {
        message_box(10, 10, " Wrong Y-range $");
        return false;
    }
    if (logarithmic_ && !(ymin_ > 0 && ymax_ / ymin_ > 10)) {
        message_box(10, 10, " To use the logarithmic scale,$ please, set Ymin and Ymax limits$ such that Ymax > 10*Ymin > 0$");
        logarithmic_ = false;
    }
    return true;
}

// Asks for the picture's settings and opens the LaTeX file; the picture
// spans the canvas above the prompt's row.
bool Plot::start_latex() {
    if (!latex_menu(settings_.latex_width, settings_.latex_height, settings_.letter_size)) return false;
    latex_file_ = next_free_name("plot_", "tex");
    try {
        begin_picture(latex_file_);
    } catch (const DiskError&) {
        message_box(10, 10, " Can not write the file$" + latex_file_ + "$");
        return false;
    }
    return true;
}

void Plot::begin_picture(const std::string& path) {
    const int maxx = graph_max_x(), maxy = graph_max_y();
    latex_begin(path, data_.title, settings_.letter_size);
    latex_set_frame(0, 0, maxx, maxy - text_height("0"), settings_.latex_width, settings_.latex_height);
    latex_printf("\\begin{picture}(%d,%d)(0,0)\n", settings_.latex_width, settings_.latex_height);
}

// The picture the "LaTeX" item writes, drawn at once; a failed write
// leaves capture off and no file.
bool Plot::write_picture(const std::string& path) {
    if (degenerate(data_.xmin, data_.xmax) || !prepare_range()) return false;
    try {
        begin_picture(path);
        draw();
        latex_printf("\\end{picture}\n");
        latex_end();
    } catch (const DiskError&) {
        term.capture.file.reset();
        throw;
    }
    return true;
}

void Plot::write_table() {
    const std::string name = next_free_name("tab_", "txt");
    try {
        write_plot_table(name, data_);
    } catch (const DiskError&) {
        message_box(10, 12, " Can not write the file$" + name + "$");
        return;
    }
    message_box(10, 12, " You can find results in the file$" + name + "$");
}

void Plot::leave() {
    scr_clear(0, 7);
    restore_rect(whole_screen_);
}

}  // namespace

void plot_table(const PlotData& data) {
    if (data.histogram() && data.errors.size() != data.values.size())
        internal_error("plot_table", "one error for each value of a histogram");
    if (data.values.empty()) {
        message_box(10, 10, " There are no values to plot $");
        return;
    }
    Plot(data, term.plot).run();
}

bool write_plot_picture(const std::string& path, const PlotData& data) {
    if (data.values.empty()) return false;
    return Plot(data, term.plot).write_picture(path);
}

// The plot module: a table of numbers as a full-screen plot, either a
// function sampled at equally spaced points (a polyline) or a histogram of
// bins with errors (steps with error bars), over a linear or logarithmic
// y axis with readable ticks; from its menu the user changes the y range and
// scale and writes the table as text or the picture as LaTeX.
#pragma once

#include <string>
#include <vector>

// A function at n equally spaced points from xmin to xmax, or (with
// errors, one per value) a histogram of n equal bins between them.
struct PlotData {
    double xmin = 0, xmax = 1;
    std::vector<double> values;
    std::vector<double> errors;  // empty for a function
    std::string title, x_name, y_name;
    bool histogram() const { return !errors.empty(); }
};

// What the plot keeps between calls: the picture size and letter size of its
// LaTeX files and the place in its menu (the y range and scale start from
// the data at every call).
struct PlotSettings {
    int latex_width = 300, latex_height = 200;  // points
    std::string letter_size = "normalsize";
    int menu_position = 1;
};

// Shows the plot and its menu until the user leaves; the screen is put back.
void plot_table(const PlotData& data);

// The picture the menu's "LaTeX" item writes, without a screen and without
// asking: the plot at its first y range and scale, in the picture settings
// of term.plot, into the LaTeX file at path with its SVG twin beside it
// (latex_end).  False, writing nothing, when there is nothing to plot (no
// finite value, an x range too short).  Throws DiskError as latex_end.
bool write_plot_picture(const std::string& path, const PlotData& data);

// Major ticks start at `first` and follow each other by `step` (a factor on
// a logarithmic axis), with `subdivisions` minor intervals between them.
struct AxisTicks {
    double first = 0;
    double step = 1;
    int subdivisions = 1;
};

// Readable ticks for the range [a, b]: steps of 3, 5, 8, 10, 20 or 30 times
// a power of ten on a linear axis; decades (or powers of them) on a
// logarithmic one.
AxisTicks choose_ticks(double a, double b, bool logarithmic);
// The shorter of the value in powers of ten ("2*10^5", "10^-3") and in plain
// decimals, as many digits as the step needs; "0.0" for a value far below it.
std::string tick_label(double value, double step);

// The text table of the plot, as "Write table" writes it.
void write_plot_table(const std::string& path, const PlotData& data);

// The distributions table of the Vegas menu and the plots of its
// histograms (see distribution_display.h).
#include "dialogues/distribution_display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/internal_error.h"
#include "dialogues/numeric_session.h"
#include "dialogues/session_tables.h"
#include "dialogues/vegas_session.h"
#include "numeric/distributions.h"
#include "numeric/interpreter.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/plot.h"
#include "terminal/table_editor.h"

namespace {

// "number of bins": the bin counts that divide the fine bins, the last
// choice preselected.  0 for Esc.
int choose_bin_count()
{
    std::vector<std::string> names;
    for (int bins : distribution_bin_counts) names.push_back(" " + std::to_string(bins));
    SavedRect saved;
    int position = numeric_session.bins_item;
    menu_help(54, 14, "number of bins", menu_items(13, names), "", saved, position);
    if (position == 0) return 0;
    restore_rect(saved);
    numeric_session.bins_item = position;
    return distribution_bin_counts[position - 1];
}

// The y quantity per unit of the variable: pb for collisions, GeV for
// decays, divided by the variable's unit when it has one.
std::string y_name(const std::string& unit)
{
    const std::string quantity = interpreter.nin == 2 ? "Diff. cross section [pb" : "Diff. width [GeV";
    return quantity + (unit.empty() ? "" : "/" + unit) + "]";
}

void plot_histogram(const Histogram& histogram, int bins)
{
    const BinnedDistribution binned = bin_distribution(histogram, bins);
    std::string name, unit;
    variable_name(histogram.variable, name, unit);
    plot_table({histogram.min, histogram.max, binned.values, binned.errors, numeric_session.subprocess_text, name,
                y_name(unit)});
}

}  // namespace

std::optional<TableRowError> read_session_distributions()
{
    const int n = interpreter.subprocesses[static_cast<std::size_t>(numeric_session.subprocess - 1)].count();
    return read_distribution_table(numeric_session.distributions, interpreter.nin, n, session_parameter_value,
                                   numeric_session.histograms);
}

void edit_distributions()
{
    edit_session_table(numeric_session.distributions, "n_distrib", read_session_distributions);
}

void reread_distributions()
{
    const std::optional<TableRowError> error = read_session_distributions();
    if (!error) return;
    message_box(2, 10, error->message);
    edit_session_table(numeric_session.distributions, "n_distrib", read_session_distributions,
                       {error->row, field_named(numeric_session.distributions, error->message), error->message});
}

void show_distribution()
{
    const Table& table = numeric_session.distributions;
    if (table.rows.empty()) return;
    // Each row by its variable, as wide as the table's first column.
    const std::size_t width = table.header.find('|');
    std::vector<std::string> names;
    for (const std::string& row : table.rows) names.push_back(row.substr(0, width));
    const std::string items = menu_items(static_cast<int>(width), names);
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(54, 10, "", items, "", saved, position);
        if (position == 0) return;
        const std::vector<Histogram>& histograms = numeric_session.histograms;
        const auto chosen = std::find_if(histograms.begin(), histograms.end(),
                                         [&](const Histogram& h) { return h.row == position; });
        // The table is read whenever it has been edited.
        if (chosen == histograms.end()) internal_error("show_distribution", "a row of the table has no histogram");
        if (chosen->fills == 0) {
            message_box(15, 15, "Distibution is empty$");
        } else if (const int bins = choose_bin_count(); bins > 0) {
            plot_histogram(*chosen, bins);
        } else {
            restore_rect(saved);
            return;
        }
        restore_rect(saved);
    }
}

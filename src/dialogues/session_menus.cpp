// The menus of the numerical session (see session_menus.h).
#include "dialogues/session_menus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "dialogues/compiled_session.h"
#include "dialogues/damaged_results.h"
#include "dialogues/numeric_session.h"
#include "dialogues/qcd_menu.h"
#include "dialogues/scheme_dialogue.h"
#include "dialogues/session_tables.h"
#include "dialogues/structure_function_menus.h"
#include "dialogues/two_to_two_session.h"
#include "dialogues/vegas_session.h"
#include "dialogues/width_menu.h"
#include "numeric/interpreter.h"
#include "numeric/util/special_functions.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/plot.h"
#include "terminal/table_editor.h"

NumericSessionState numeric_session;

namespace {

// Why the stored results give no session.
const char* refusal_text(LoadResult result)
{
    switch (result) {
    case LoadResult::diagrams_remaining: return "All diagrams in the subprocess must be$calculated or marked as deleted$";
    case LoadResult::lines_damaged: return " tmp/menuq.ch is damaged: a subprocess line$ does not name the particles of the process$";
    default: return " Set of calculated diagrams for this processis is empty$";
    }
}

}  // namespace

void show_status_message(int code)
{
    const char* text = " Error ?? $";
    switch (code) {
    case evaluation_status::constraints: text = "Constraints can't be calculated$"; break;
    case evaluation_status::zero_denominator: text = "Zero denominator$"; break;
    case evaluation_status::negative_mass: text = "Negative particle mass$"; break;
    case evaluation_status::energy_too_small: text = "Energy too small$"; break;
    case evaluation_status::scan_constraints: text = "Can not evaluate constraints$"; break;
    case evaluation_status::not_finite: text = "Not a finite number$"; break;
    case evaluation_status::user_break: text = "User Break$"; break;
    }
    message_box(10, 10, text);
}

namespace {

int subprocess_count() { return static_cast<int>(interpreter.subprocesses.size()); }

const SubprocessEntry& current_entry()
{
    return interpreter.subprocesses[static_cast<std::size_t>(numeric_session.subprocess - 1)];
}

bool collision() { return interpreter.nin == 2; }

void parameter_value(int k, std::string& name, double& value)
{
    name.clear();
    value = 0;
    get_parameter(k, &name, &value);
}

// "Energy", the independent parameters and, when asked for, the functions
// ("*" in front): "%c%7s= %-14.5lg", 24 characters.
std::string parameter_items(bool with_energy, bool with_functions)
{
    const int last = with_functions ? session_parameter_count() : independent_parameter_count();
    std::vector<std::string> items;
    for (int k = with_energy ? 0 : 1; k <= last; ++k) {
        std::string name;
        double value = 0;
        parameter_value(k, name, value);
        char text[96];
        std::snprintf(text, sizeof text, "%c%7s= %-14.5lg", k > independent_parameter_count() ? '*' : ' ',
                      name.c_str(), value);
        items.push_back(text);
    }
    return menu_items(24, items);
}

// The beams in the lab frame: energies in the centre-of-mass frame and
// the momenta seen after the boost by the current rapidity.
struct BeamState {
    double m1 = 0, m2 = 0;
    double p1 = 0, p2 = 0;  // along +z for beam 1, along -z for beam 2
};

BeamState lab_beams()
{
    BeamState beams;
    double sqrt_s = 0;
    get_parameter(0, nullptr, &sqrt_s);
    particle_info(numeric_session.subprocess, 1, nullptr, &beams.m1);
    particle_info(numeric_session.subprocess, 2, nullptr, &beams.m2);
    const double s = sqrt_s * sqrt_s, m1 = beams.m1, m2 = beams.m2;
    const double e1 = (s + m1 * m1 - m2 * m2) / (2 * sqrt_s);
    const double e2 = (s + m2 * m2 - m1 * m1) / (2 * sqrt_s);
    // Below the beams' own threshold there is no real momentum: show 0.
    const double q1 = std::sqrt(std::max(0.0, e1 * e1 - m1 * m1));
    const double q2 = std::sqrt(std::max(0.0, e2 * e2 - m2 * m2));
    const double y = numeric_session.rapidity;
    beams.p1 = q1 * std::cosh(y) + e1 * std::sinh(y);
    beams.p2 = q2 * std::cosh(y) - e2 * std::sinh(y);
    // Rounding of a boosted massless beam at rest.
    if (beams.p1 * beams.p1 < 1e-9 * sqrt_s) beams.p1 = 0;
    if (beams.p2 * beams.p2 < 1e-9 * sqrt_s) beams.p2 = 0;
    return beams;
}

std::string in_state_items(const BeamState& beams)
{
    char p1[32], p2[32];
    std::snprintf(p1, sizeof p1, "%-10.4G", beams.p1);
    std::snprintf(p2, sizeof p2, "%-10.4G", beams.p2);
    const StructureFunctionState& functions = numeric_session.structure_functions;
    return menu_items(48, {" S.F.1: " + beam_name(functions, 1), " S.F.2: " + beam_name(functions, 2),
                           std::string(" First  particle momentum[GeV] = ") + p1,
                           std::string(" Second particle momentum[GeV] = ") + p2});
}

// The three inputs of a scan: the range of the parameter and the number
// of points.  Esc at an input goes back to the one before; false when the
// scan is given up at the first.
bool read_scan_range(double& lo, double& hi, int& points)
{
    constexpr int x = 55, message_x = 55, message_y = 18;
    int step = 0;
    while (step < 3) {
        if (step == 0) {
            if (!read_double(x, 14, "min= ", lo, false)) return false;
            step = 1;
        } else if (step == 1) {
            if (!read_double(x, 15, "max= ", hi, false)) step = 0;
            else if (hi <= lo) message_box(message_x, message_y, "Range check error$");
            else step = 2;
        } else {
            if (!read_int(x, 16, "Number of points= ", points, false)) step = 1;
            else if (points < 3) message_box(message_x, message_y, "Too few points!$");
            else if (points > 201) message_box(message_x, message_y, "Too many points!$");
            else step = 3;
        }
    }
    return true;
}

void clear_bottom_row()
{
    set_colors(colour_role::screen);
    goto_xy(1, scr_rows());
    clear_eol();
}

// The line that names the function whose expression could not be evaluated.
std::string culprit(const std::string& failed) { return " (the expression of " + failed + ")$"; }

}  // namespace

void numerical_session(const ProcessData& process, std::vector<Parameter>& parameters)
{
    const double remembered_energy = interpreter.energy;
    SavedRect screen = save_rect(1, 1, scr_cols(), scr_rows());
    // A compiled matrix element built in the session lives as long as it.
    const CompiledSessionScope compiled(process, parameters);
    // Diagrams marked for calculating again leave no results to use until then.
    if (!offer_recalculation(process, parameters)) {
        const LoadResult loaded = load_results(process, parameters);
        if (loaded == LoadResult::loaded) session_loop(process.text);
        else message_box(10, 10, refusal_text(loaded));
    }
    interpreter.parameter_copy.clear();
    interpreter.compared_once = false;
    interpreter.energy = remembered_energy;
    restore_rect(screen);
}

void session_loop(const std::string& process_text)
{
    session_defaults();
    numeric_session.menu_position = 1;
    scr_clear(colour_role::screen);
    if (subprocess_count() > 1) {
        print_at(4, 2, "Process: ", colour_role::heading);
        set_colors(colour_role::screen);
        scr_printf("%s (%d subprocesses)", process_text.c_str(), subprocess_count());
    }
    std::string failed;
    if (evaluate_constraints(&failed) != 0) {
        message_box(10, 10, "Wrong parameters.$ Can not evaluate constraints$" + culprit(failed));
        edit_parameters(54, 7);
    }
    // The widths of a 1->2 decay are known in closed form: no Monte Carlo.
    const bool two_body_decay = !collision() && current_entry().count() == 3;
    do {
        if (two_body_decay) width_menu(process_text);
        else main_menu();
    } while (!ask_yes_no(54, 4, "Exit Interpreter?$"));
    // The next session, of this process or another, starts without cuts,
    // regularizations and distributions.
    numeric_session.cuts = empty_cut_table();
    numeric_session.regularization = empty_regularization_table();
    numeric_session.distributions = empty_distribution_table();
    numeric_session.cut_records.clear();
    numeric_session.regularization_records.clear();
    numeric_session.histograms.clear();
}

void main_menu()
{
    const std::string items =
        menu_items(24, {" Subprocess", " IN state", " Model parameters", " QCD scale", " Breit-Wigner", " Cuts",
                       " Kinematics", " Regularization", " Vegas", " Simpson"});
    SavedRect window = save_rect(54, 4, 79, 15);
    SavedRect menu;
    for (;;) {
        print_at(4, 10, "Monte Carlo session: ", colour_role::screen);
        goto_xy(1, 3);
        clear_eol();
        print_at(4, 3, "(sub)Process: ", colour_role::heading);
        set_colors(colour_role::screen);
        scr_print(numeric_session.subprocess_text);
        int& position = numeric_session.menu_position;
        menu_help(54, 4, "", items, "n_mc_*", menu, position);
        std::string message;
        switch (position) {
        case 0: restore_rect(window); return;
        case 1: choose_subprocess(); break;
        case 2: in_state_menu(); break;
        case 3: edit_parameters(54, 7); break;
        case 4: qcd_menu(); break;
        case 5: breit_wigner_menu(); break;
        case 6: edit_session_table(numeric_session.cuts, "n_cut", read_session_cuts); break;
        case 7: kinematics_dialogue(); break;
        case 8:
            edit_session_table(numeric_session.regularization, "n_reg", read_session_regularizations);
            break;
        case 9:
            if (vegas_session(message) != 0) message_box(15, 15, message + "$");
            break;
        case 10:
            if (!collision() || current_entry().count() != 4) message_box(15, 15, " Only for 2->2 processes$");
            else if (two_to_two_session(message) != 0) message_box(15, 15, message + "$");
            break;
        }
        restore_rect(menu);
    }
}

void choose_subprocess()
{
    if (subprocess_count() < 2) return;
    std::size_t longest = 0;
    for (const SubprocessEntry& e : interpreter.subprocesses)
        for (const std::string& name : e.names) longest = std::max(longest, name.size());
    std::vector<std::string> lines;
    std::size_t width = 0;
    for (const SubprocessEntry& e : interpreter.subprocesses) {
        std::string line;
        for (int k = 0; k < e.count(); ++k) {
            std::string name = e.names[static_cast<std::size_t>(k)];
            name.resize(longest + 1, ' ');
            line += name;
            if (k + 1 == e.nin) line += " -> ";
        }
        width = std::max(width, line.size());
        lines.push_back(line);
    }
    // At least as wide as the main menu, and standing on its collapsed box:
    // the title covers the box's text and the top edge its bottom edge, so
    // nothing of the box shows through.  Six particles with long names make
    // a wider menu, which moves left to fit.
    width = std::max<std::size_t>(width, 24);
    const std::string items = menu_items(static_cast<int>(width), lines);
    const int x = std::min(54, scr_cols() - static_cast<int>(width) - 1);
    SavedRect saved;
    int position = numeric_session.subprocess;
    menu_help(x, 6, "Subprocesses", items, "", saved, position);
    if (position == 0) return;
    numeric_session.subprocess = position;
    numeric_session.subprocess_text = subprocess_text(position);
    restore_rect(saved);
}

void in_state_menu()
{
    if (!collision()) return;
    BeamState beams = lab_beams();
    // While this menu is shown F7 plots the density of the highlighted beam;
    // the menus opened from it, and the plot's own, have the F7 there was.
    const HotKey f7 = hot_key(7);
    const HotKey plot = {"Plot", [f7](int item) {
                             hot_key(7) = f7;
                             plot_structure_function(item);
                         }};
    SavedRect saved;
    int position = 1;
    for (;;) {
        hot_key(7) = plot;
        menu_help(30, 7, "", in_state_items(beams), "n_in_*", saved, position);
        hot_key(7) = f7;
        switch (position) {
        case 0: {
            const int massless = set_beam_momenta(beams.p1, beams.p2);
            if (massless == 1) {
                message_box(30, 12, "Mass of the first particle$must be positive$");
                position = 3;
                continue;
            }
            if (massless == 2) {
                message_box(30, 12, "Mass of the second particle$must be positive$");
                position = 4;
                continue;
            }
            return;
        }
        case 1:
        case 2: choose_structure_function(position); break;
        case 3: read_double(50, 12, "Enter new value ", beams.p1, true); break;
        case 4: read_double(50, 12, "Enter new value ", beams.p2, true); break;
        }
        restore_rect(saved);
    }
}

int set_beam_momenta(double p1, double p2)
{
    const BeamState beams = lab_beams();
    if (beams.m1 == 0 && p1 <= 0) return 1;
    if (beams.m2 == 0 && p2 <= 0) return 2;
    // Beam 1 along +z, beam 2 along -z: the invariant mass of the pair and
    // the rapidity of its centre-of-mass frame.
    const double e1 = std::sqrt(p1 * p1 + beams.m1 * beams.m1);
    const double e2 = std::sqrt(p2 * p2 + beams.m2 * beams.m2);
    const double pz = p1 - p2;
    set_parameter(0, std::sqrt((e1 + e2) * (e1 + e2) - pz * pz));
    numeric_session.rapidity = artanh_abs(pz / (e1 + e2));
    return 0;
}

int choose_parameter(int x, int y, bool with_energy, bool with_functions, const std::string& help, SavedRect& saved,
                     int& position)
{
    menu_help(x, y, "", parameter_items(with_energy, with_functions), help, saved, position);
    if (position == 0) return -1;
    const int k = position - (with_energy ? 1 : 0);
    if (k > independent_parameter_count()) {
        restore_rect(saved);
        message_box(x - 10, y + 3, " This parameter is $a functuon of above$parameters$");
        return -1;
    }
    return k;
}

int edit_parameters(int x, int y)
{
    SavedRect saved;
    int position = 1;
    bool first_input = true;
    for (;;) {
        const int k = choose_parameter(x, y, false, true, "n_data", saved, position);
        if (k < 0) {
            std::string failed;
            if (evaluate_constraints(&failed) == 0) return 1;
            message_box(x - 10, y + 3, " Wrong parameters$ Can not evaluate constraints$" + culprit(failed));
            continue;
        }
        std::string name;
        double value = 0;
        parameter_value(k, name, value);
        const bool accepted = read_double(x, y + 1, name + " = ", value, true);
        restore_rect(saved);
        if (!accepted && first_input) return 0;
        if (accepted) {
            set_parameter(k, value);
            // The dependent parameters the menu shows follow every change at once.
            std::string failed;
            if (evaluate_constraints(&failed) != 0)
                message_box(x - 10, y + 3, " Can not evaluate constraints$" + culprit(failed));
        }
        first_input = false;
    }
}

void parameter_scan(const ScanFunction& evaluate, const std::string& title, const std::string& y_name)
{
    SavedRect saved;
    int position = 1;
    const int k = choose_parameter(55, 11, collision(), false, "n_param", saved, position);
    if (k < 0) return;
    std::string name;
    double earlier = 0;
    parameter_value(k, name, earlier);
    double lo = earlier, hi = earlier;
    int count = 21;
    SavedRect inputs = save_rect(55, 14, scr_cols(), 16);
    const bool ranged = read_scan_range(lo, hi, count);
    restore_rect(inputs);
    restore_rect(saved);
    if (!ranged) return;

    progress_bar(0, count);
    // The bar polls the interrupt keys as it moves.
    const ScanOutcome scanned =
        scan_parameter(k, lo, hi, count, evaluate, [count](int done) { return progress_bar(done, count) != 0; });
    if (scanned.status != 0) {
        clear_bottom_row();
        show_status_message(scanned.status);
    } else {
        plot_table({lo, hi, scanned.values, {}, title, name, y_name});
    }
}

ScanOutcome scan_parameter(int k, double lo, double hi, int count, const ScanFunction& evaluate,
                           const std::function<bool(int done)>& stop)
{
    double earlier = 0;
    get_parameter(k, nullptr, &earlier);
    ScanOutcome outcome;
    int& status = outcome.status;
    for (int i = 0; i < count && status == 0; ++i) {
        const double at = lo + i * (hi - lo) / (count - 1);
        set_parameter(k, at);
        double value = 0;
        if (evaluate_constraints() != 0) status = evaluation_status::scan_constraints;
        else value = evaluate(status);
        if (status == 0 && stop(i + 1)) status = evaluation_status::user_break;
        if (status == 0) outcome.values.push_back(value);
    }
    // The parameter is put back however the scan ended.
    set_parameter(k, earlier);
    evaluate_constraints();
    return outcome;
}

void breit_wigner_menu()
{
    SavedRect saved;
    int position = 1;
    for (;;) {
        std::string gauge = " Gauge invariance  XXX", s_dependence = " S-dependence      YYY";
        fill_placeholder(gauge, "XXX", "%s", interpreter.widths.gauge_invariance ? "ON" : "OFF");
        fill_placeholder(s_dependence, "YYY", "%s", interpreter.widths.s_dependence ? "ON" : "OFF");
        // As wide as the main menu, whose collapsed box it stands on: its top
        // edge then covers the box's bottom edge whole.
        menu_help(54, 6, "", menu_items(24, {gauge, s_dependence}), "n_width_*", saved, position);
        if (position == 0) return;
        bool& flag = position == 1 ? interpreter.widths.gauge_invariance : interpreter.widths.s_dependence;
        flag = !flag;
        restore_rect(saved);
    }
}

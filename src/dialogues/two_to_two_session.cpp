// The 2->2 session (see two_to_two_session.h).
#include "dialogues/two_to_two_session.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/progress.h"
#include "base/string_utilities.h"
#include "dialogues/numeric_session.h"
#include "dialogues/session_menus.h"
#include "dialogues/vegas_session.h"
#include "numeric/interpreter.h"
#include "numeric/two_body.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/plot.h"
#include "terminal/screen.h"

namespace {

// The relative precision of the Simpson rule: below 1e-10 rounding
// decides, above 3 % the number means little.
constexpr double default_precision = 0.0001;
constexpr double finest_precision = 1e-10, coarsest_precision = 0.03;
constexpr int default_points = 51, fewest_points = 3, most_points = 201;
constexpr int value_column = 18, box_x = 10, box_y = 10;

// The Simpson rule may evaluate thousands of points: Esc stops it.
class InterruptKeys : public Progress {
public:
    bool stop_requested() override { return escape_pressed(); }
};

std::string formatted(const char* format, auto... values)
{
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

double energy()
{
    double sqrt_s = 0;
    get_parameter(0, nullptr, &sqrt_s);
    return sqrt_s;
}

// "e1,E1 ->e2,E2": the four names of the subprocess, trimmed.
std::string process_title(int s)
{
    std::string names[4];
    for (int k = 0; k < 4; ++k) {
        particle_info(s, k + 1, &names[k], nullptr);
        trim(names[k]);
    }
    return names[0] + "," + names[1] + " ->" + names[2] + "," + names[3];
}

// What the session works with: the current subprocess, the angle the cuts
// leave, the precision, and the cross section last computed.
struct TwoToTwoState {
    int subprocess = 1;
    std::string title;
    CosineRange range;
    double eps = default_precision;
    CrossSection last;
};

void show_labels()
{
    print_at(1, 5, " Energy       : ", colour_role::heading);
    print_at(1, 6, " Cos(p1,p3): min=                   max=                  ", colour_role::heading);
    print_at(1, 7, " Cross Section: ", colour_role::heading);
    print_at(1, 8, std::string(19, '-'), colour_role::screen);
}

void show_energy_and_range(const TwoToTwoState& state)
{
    print_at(value_column, 5, formatted("%12f [GeV]    ", energy()), colour_role::screen);
    print_at(value_column, 6, formatted("%8.6f", state.range.min), colour_role::screen);
    print_at(42, 6, formatted("%8.6f", state.range.max), colour_role::screen);
}

// The cross section's field runs to the window's right edge, column 60.
void show_cross_section_text(const std::string& text)
{
    std::string field = text;
    field.resize(60 - value_column + 1, ' ');
    print_at(value_column, 7, field, colour_role::screen);
}

// A pole of dsigma/dcos (a propagator that vanishes inside the range, such
// as the massless t-channel photon of Bhabha scattering at cos = 1) is said
// with its place, since the cure is a cut on the angle; other failures by
// their status.
void show_failure(const CrossSection& result)
{
    const char* what = result.status == evaluation_status::zero_denominator ? " Zero denominator: dsigma/dcos has"
                       : result.status == evaluation_status::not_finite    ? " dsigma/dcos is not finite, it has"
                                                                            : nullptr;
    if (!what) {
        show_status_message(result.status);
        return;
    }
    message_box(box_x, box_y,
                std::string(what) + formatted("$ a pole at cos(p1,p3) = %f.", result.cosine) +
                    "$ The integral is infinite: restrict the$ angle with a cut (Cuts, A13 or C13)$");
}

void compute_total(TwoToTwoState& state)
{
    show_cross_section_text("?");
    InterruptKeys keys;
    state.last = total_cross_section(state.subprocess, energy(), state.range, state.eps, keys);
    if (state.last.status == 0) {
        show_cross_section_text(formatted("%-G [pb]", state.last.value));
        return;
    }
    show_cross_section_text("incorrect");
    show_failure(state.last);
}

// The precision until a value inside the limits is typed or Esc; true when
// one was taken.
bool read_precision(double& eps)
{
    for (double typed = eps; read_double(1, 23, " Enter precision : ", typed, true);) {
        if (typed >= finest_precision && typed <= coarsest_precision) {
            eps = typed;
            return true;
        }
        message_box(box_x, box_y, "Range check error$");
    }
    return false;
}

// The number of points of the angular dependence, or nothing for Esc.
std::optional<int> read_points()
{
    for (int points = default_points; read_int(56, 8, "Number of points=", points, true);) {
        if (points < fewest_points) message_box(box_x, box_y, "Too few points$");
        else if (points > most_points) message_box(box_x, box_y, "Too many points$");
        else return points;
    }
    return std::nullopt;
}

void angular_dependence(const TwoToTwoState& state)
{
    if (state.last.status != 0) {
        show_failure(state.last);
        return;
    }
    const std::optional<int> points = read_points();
    if (!points) return;
    // The kinematics of the energy of now: a scan may have left others.
    TwoToTwoKinematics kinematics;
    int status = two_to_two_kinematics(state.subprocess, energy(), kinematics);
    const CosineRange& range = state.range;
    std::vector<double> values;
    InterruptKeys keys;
    for (int i = 0; i < *points && status == 0; ++i) {
        const double c = range.min + i * (range.max - range.min) / (*points - 1);
        values.push_back(dsigma_dcos(kinematics, c, status, keys));
    }
    if (status != 0) {
        message_box(box_x, box_y, "Error in calculation$");
        return;
    }
    plot_table({range.min, range.max, values, {}, state.title, "cos(p1,p3)", "Diff. cross section [pb]"});
}

void parameter_dependence(const TwoToTwoState& state)
{
    if (state.last.status != 0) {
        show_failure(state.last);
        return;
    }
    // The total cross section and the asymmetry at the parameter values of
    // each point of a scan, the kinematics made again for each.
    const auto scanned = [&state](CrossSection (*result)(int, double, const CosineRange&, double, Progress&)) {
        return [&state, result](int& status) {
            InterruptKeys keys;
            const CrossSection value = result(state.subprocess, energy(), state.range, state.eps, keys);
            status = value.status;
            return value.value;
        };
    };
    const std::string items = menu_items(22, {" Total Cross Section", " Asymmetry"});
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(56, 7, "", items, "", saved, position);
        switch (position) {
        case 0: return;
        case 1: parameter_scan(scanned(total_cross_section), state.title, "Cross Section [pb]"); break;
        case 2: parameter_scan(scanned(forward_backward_asymmetry), state.title, "Asymmetry"); break;
        }
        restore_rect(saved);
    }
}

}  // namespace

int two_to_two_session(std::string& message)
{
    if (const int refused = check_constraints_and_cuts(message)) return refused;
    SavedRect window = save_rect(1, 3, 60, 11);
    TwoToTwoState state;
    state.subprocess = numeric_session.subprocess;
    state.title = process_title(state.subprocess);
    state.range = cosine_range(numeric_session.cut_records);
    show_labels();
    show_energy_and_range(state);
    compute_total(state);
    const std::string items = menu_items(24, {" Set precision", " Angular dependence", " Parameter dependence"});
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(54, 4, "", items, "n_22_*", saved, position);
        switch (position) {
        case 0: restore_rect(window); return 0;
        case 1:
            if (read_precision(state.eps)) compute_total(state);
            break;
        case 2: angular_dependence(state); break;
        case 3: parameter_dependence(state); break;
        }
        restore_rect(saved);
        show_energy_and_range(state);
    }
}

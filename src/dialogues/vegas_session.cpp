// The Vegas session (see vegas_session.h).
#include "dialogues/vegas_session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "base/internal_error.h"
#include "base/progress.h"
#include "base/safe_file.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "dialogues/distribution_display.h"
#include "dialogues/numeric_session.h"
#include "numeric/interpreter.h"
#include "numeric/numeric_failure.h"
#include "numeric/qcd_coupling.h"
#include "numeric/regularization_table.h"
#include "numeric/structure_functions.h"
#include "numeric/util/random.h"
#include "numeric/vegas.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/screen.h"

namespace {

constexpr double damping = 1.5;  // the customary Vegas alpha

// The protocol: a heading, then one line per iteration left of the menus,
// the newest marked by a line of '-' under it; at the bottom it wraps
// back to its first row.
constexpr int protocol_heading_row = 11, protocol_first_row = 12, protocol_width = 54;

class Protocol {
public:
    explicit Protocol(const char* title)
    {
        char heading[96];
        std::snprintf(heading, sizeof heading, " #IT  %20s Error %%    nCall    chi**2", title);
        write(protocol_heading_row, heading, colour_role::screen);
    }
    ~Protocol() { clear_rect(1, protocol_heading_row, protocol_width, scr_rows() - 1); }

    void line(const std::string& text, ColourPair colours = colour_role::screen)
    {
        // The mark under the newest line stays above the bottom row.
        if (row_ > scr_rows() - 2) row_ = protocol_first_row;
        write(row_, text, colours);
        write(row_ + 1, std::string(protocol_width, '-'), colour_role::screen);
        ++row_;
    }

private:
    static void write(int row, std::string text, ColourPair colours)
    {
        text.resize(protocol_width, ' ');
        print_at(1, row, text, colours);
        set_colors(colour_role::screen);
    }
    int row_ = protocol_first_row;
};

std::string formatted(const char* format, auto... values)
{
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// An exact iteration (sigma 0) has no relative error, not 0/0.
double relative_error_percent(double integral, double sigma)
{
    return sigma == 0 ? 0 : 100 * sigma / std::fabs(integral);
}

// The interrupt keys, which the interpreter polls after each sum over the
// diagrams of a point.
class InterruptKeys : public Progress {
public:
    bool stop_requested() override { return escape_pressed(); }
};

// One point of the integrand: the momenta of the scheme times the densities
// of the beams, boosted to the lab frame, times the cut factor and the
// squared matrix element of the current subprocess.  Points whose
// evaluation fails contribute 0 and mark the iteration.
struct Integrand {
    Kinematics& kinematics;
    const VegasRandom& fresh;  // the angles that are no integration variables
    Progress& interrupt;
    long calls_per_iteration = 0;
    long calls = 0;
    long passed = 0;  // points of the iteration inside the phase space and the cuts
    int status = 0;   // the bitwise or of the evaluation codes met in the iteration
    std::vector<FourVector> momenta;

    // Every call fills the distributions with its value times the Vegas
    // weight w, so that a histogram's sum over its calls estimates the
    // integral; a call that gives 0 still counts.
    double operator()(std::span<const double> x, double w)
    {
        const double value = value_at(x);
        fill_distributions(kinematics.point, value * w, numeric_session.histograms);
        return value;
    }

    // A stop asked for between points ends the iteration at once: Vegas
    // changes its grid only after a whole iteration, so nothing is half done.
    double value_at(std::span<const double> x)
    {
        ++calls;
        if (progress_bar(calls, calls_per_iteration)) throw StoppedByUser();
        double weight = 0;
        make_momenta(kinematics, x, fresh, weight);
        if (weight == 0) return 0;
        PhaseSpacePoint& point = kinematics.point;
        if (kinematics.beta[0] > 0 || kinematics.beta[1] > 0) {
            weight *= beam_densities(kinematics);
            if (weight == 0) return 0;
        }
        to_lab_frame(point, numeric_session.rapidity);
        // Cuts are on the momenta in the lab frame; the matrix element of a
        // point they remove is not needed.
        if (cut_factor(point, numeric_session.cut_records) == 0) return 0;
        ++passed;
        // The strong coupling at the scale of this point.
        set_running_coupling(point);
        momenta.assign(point.slots.begin() + 1, point.slots.begin() + 1 + point.n);
        int code = 0;
        const double value = weight * squared_matrix_element(numeric_session.subprocess, momenta, code, interrupt);
        if (code == evaluation_status::user_break) throw StoppedByUser();
        if (code != 0) {
            status |= code;
            return 0;
        }
        return value;
    }
};

std::string vegas_menu_text()
{
    std::string itmx = " Itmx   =    N2", ncall = " nCall  =    N1";
    fill_placeholder(itmx, "N2", "%d", numeric_session.itmx);
    fill_placeholder(ncall, "N1", "%ld", numeric_session.ncall);
    return menu_items(24, {" Start integration", itmx, ncall, " Clear statistic", std::string(21, '-'),
                           " Set  Distributions", " Display Distributions"});
}

// Boxes of the Vegas menu; the one that ends a run stands right of the
// protocol, so that the results stay readable while it waits.
constexpr int box_x = 15, box_y = 15, over_x = 55, over_y = 17;

// A Vegas setting typed in: a value that refusal finds fault with (it
// returns the box text, or nothing) is refused where it is typed and asked
// for again; Esc keeps the old value.
template <class Number>
void read_setting(int (*read)(int, int, const std::string&, Number&, bool), Number& setting,
                  const std::function<std::string(Number)>& refusal)
{
    for (Number typed = setting; read(50, 10, "Enter new value ", typed, true);) {
        const std::string fault = refusal(typed);
        if (fault.empty()) {
            setting = typed;
            return;
        }
        message_box(box_x, box_y, fault);
    }
}

std::string itmx_refusal(int itmx) { return itmx < 1 ? " Itmx must be at least 1$" : ""; }

// nCall must leave every box two points, and not need more boxes along an
// axis of the phase space than can be counted.
std::string ncall_refusal(long ncall, int dimension)
{
    if (ncall < 2) return " nCall must be at least 2$";
    return vegas_strata(ncall, dimension) ? "" : " nCall is too large$";
}

}  // namespace

double beam_densities(const Kinematics& kinematics)
{
    StructureFunctionState& functions = numeric_session.structure_functions;
    functions.parton_scale = qcd_scale(kinematics.point);
    double factor = 1;
    for (std::size_t b = 0; b < 2; ++b)
        if (kinematics.beta[b] > 0)
            factor *= beam_value(functions, static_cast<int>(b) + 1, kinematics.beam_fractions[b]);
    return factor;
}

void session_defaults()
{
    numeric_session.subprocess = 1;
    numeric_session.subprocess_text = subprocess_text(1);
    const int nout = interpreter.subprocesses.front().count() - interpreter.nin;
    numeric_session.scheme = default_scheme(interpreter.nin, nout);
    qcd_defaults();
    // The beams start as the plain particles (the grids once read stay read).
    numeric_session.structure_functions = StructureFunctionState{};
    numeric_session.rapidity = 0;
    interpreter.widths = BreitWigner{};
}

void to_lab_frame(PhaseSpacePoint& point, double y)
{
    if (y == 0) return;
    const double c = std::cosh(y), s = std::sinh(y);
    for (int i = 1; i <= point.n; ++i) {
        FourVector& p = point.slots[static_cast<std::size_t>(i)];
        const double e = p.e;
        p.e = e * c + p.pz * s;
        p.pz = e * s + p.pz * c;
    }
}

KinematicInput kinematic_input(const std::array<double, 2>& beta)
{
    const int s = numeric_session.subprocess;
    const SubprocessEntry& entry = interpreter.subprocesses[static_cast<std::size_t>(s - 1)];
    KinematicInput input;
    input.nin = interpreter.nin;
    input.nout = entry.count() - interpreter.nin;
    for (int k = 1; k <= entry.count(); ++k) {
        double mass = 0;
        particle_info(s, k, nullptr, &mass);
        input.masses.push_back(mass);
    }
    input.sqrt_s = interpreter.energy;
    input.scheme = numeric_session.scheme;
    input.cuts = numeric_session.cut_records;
    input.regularizations = numeric_session.regularization_records;
    if (input.nin == 2) {
        input.beta = beta;
        for (int beam = 1; beam <= 2; ++beam)
            if (beta[static_cast<std::size_t>(beam - 1)] > 0)
                input.beam_mass[static_cast<std::size_t>(beam - 1)] =
                    beam_mass(numeric_session.structure_functions, beam);
    }
    return input;
}

bool session_parameter_value(const std::string& token, double& value)
{
    if (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0]))) return read_decimal_number(token, value);
    for (int k = 1; k <= session_parameter_count(); ++k) {
        std::string name;
        double parameter = 0;
        if (get_parameter(k, &name, &parameter) == 0 && name == token) {
            value = parameter;
            return true;
        }
    }
    return false;
}

std::optional<TableRowError> read_session_cuts()
{
    const int n = interpreter.subprocesses[static_cast<std::size_t>(numeric_session.subprocess - 1)].count();
    return read_cut_table(numeric_session.cuts, interpreter.nin, n, session_parameter_value,
                          numeric_session.cut_records);
}

std::optional<TableRowError> read_session_regularizations()
{
    const int n = interpreter.subprocesses[static_cast<std::size_t>(numeric_session.subprocess - 1)].count();
    return read_regularization_table(numeric_session.regularization, interpreter.nin, n, session_parameter_value,
                                     numeric_session.regularization_records);
}

namespace {

// What the energy falls short of: the larger of the two sums of masses, in
// and out, for a collision; the sum of the outgoing masses for a decay.
// Above the threshold it is a cut on the invariant mass of the beams that
// leaves out the energy.
std::string threshold_text(const KinematicInput& input)
{
    double in = 0, out = 0;
    for (std::size_t k = 0; k < input.masses.size(); ++k) (static_cast<int>(k) < input.nin ? in : out) += input.masses[k];
    if (input.nin == 1) return formatted("The outgoing masses add up to %.6g GeV", out);
    if (input.sqrt_s > std::max(in, out))
        return formatted("The cuts leave no room for sqrt(s) = %.6g GeV", input.sqrt_s);
    return formatted("sqrt(s) = %.6g GeV is below the threshold %.6g GeV", input.sqrt_s, std::max(in, out));
}


std::string set_digits(const ParticleSet& set)
{
    std::string digits;
    for (int particle : set) digits += std::to_string(particle);
    return digits;
}

// A table row whose invariant no decay of the scheme samples.
std::string unplaced_text(const UnplacedInvariant& unplaced)
{
    return std::string(unplaced.cut ? " The cut on the mass of particles " : " The regularization of momentum ") +
           set_digits(unplaced.set) + "$ has no place in the kinematic scheme:$ change the scheme (Kinematics) or$ the " +
           (unplaced.cut ? "table of cuts" : "regularization table");
}

// A pole without width inside the range of a decay angle shows only while
// points are made; the peak map's description begins with that range.
std::string sampling_failure_text(const std::string& description)
{
    const std::string range = description.substr(0, description.find('\n'));
    return " A pole without width lies inside the$ sampled range of a decay angle$ (" + range +
           ").$ Give it a width or cut it away.$ The iteration is not counted.$Integration is stopped$";
}

// A grid that cannot be read: what() names the file, then the fault.
std::string unavailable_text(int beam, const std::string& what)
{
    const std::size_t colon = what.find(": ");
    const std::string lines =
        colon == std::string::npos ? what : what.substr(0, colon) + "$ " + what.substr(colon + 2);
    return formatted(" The structure function of beam %d", beam) + "$ is switched OFF: it needs the grid$ " + lines +
           "$";
}

// The structure functions of both beams prepared for the current
// subprocess: their exponents, 0 for a beam without one.  A kind that does
// not serve the beam's particle, or whose grid cannot be read, leaves its
// beam without one, said in a box; what ISR reports of its density, whose
// integral is 1 up to the accuracy of its table, goes to notes.
std::array<double, 2> prepare_beams(std::vector<std::string>& notes)
{
    StructureFunctionState& functions = numeric_session.structure_functions;
    std::array<double, 2> beta{};
    for (int beam = 1; beam <= 2; ++beam) {
        std::string particle;
        particle_info(numeric_session.subprocess, beam, &particle, nullptr);
        try {
            const BeamExponent exponent = beam_exponent(functions, beam, particle, interpreter.energy);
            if (exponent.status == BeamStatus::switched_off)
                message_box(box_x, box_y, "Stucture function is switched OFF$");
            beta[static_cast<std::size_t>(beam - 1)] = exponent.prepared.beta;
            if (exponent.prepared.isr_integral)
                notes.push_back(formatted(" Beam %d: ISR integral %f", beam, *exponent.prepared.isr_integral));
        } catch (const StructureFunctionUnavailable& failure) {
            message_box(1, box_y, unavailable_text(beam, failure.what()));
        }
    }
    return beta;
}

constexpr const char* warnings_file = "structure_function_warnings.txt";

// The range warnings of the parton grids met in a run, each kind with its
// count and the text of its first, into results; the protocol names them.
void report_range_warnings(Protocol& protocol)
{
    const std::vector<const RangeWarning*> noted = numeric_session.structure_functions.range_warnings.noted();
    if (noted.empty()) return;
    long total = 0;
    for (const RangeWarning* warning : noted) total += warning->count;
    protocol.line(formatted(" %ld range warnings of the parton grids;", total), colour_role::heading);
    try {
        SafeFile log(results_file(warnings_file));
        std::fprintf(log.file(), "Range warnings of the parton grids in the Vegas run of %s\n",
                     numeric_session.subprocess_text.c_str());
        for (const RangeWarning* warning : noted)
            std::fprintf(log.file(), "%10ld times, the first: %s\n", warning->count, warning->first_text.c_str());
        log.commit();
        protocol.line(std::string(" texts in ") + work_paths.results_dir + warnings_file, colour_role::heading);
    } catch (const DiskError&) {
        protocol.line(std::string(" cannot write ") + work_paths.results_dir + warnings_file, colour_role::heading);
    }
}

}  // namespace

std::string without_last_line_end(std::string text)
{
    if (!text.empty() && text.back() == '$') text.pop_back();
    return text;
}

int check_constraints_and_cuts(std::string& message)
{
    std::string failed;
    if (evaluate_constraints(&failed) != 0) {
        message = "Can not evaluate constraints$ (the expression of " + failed + ")";
        return 1;
    }
    // The table is read again: its expressions take the parameter values of now.
    if (const std::optional<TableRowError> error = read_session_cuts()) {
        message = "Can not evaluate cuts limlts$" + without_last_line_end(error->message);
        return 2;
    }
    return 0;
}

int vegas_session(std::string& message)
{
    if (const int refused = check_constraints_and_cuts(message)) return refused;
    if (const std::optional<TableRowError> error = read_session_regularizations()) {
        message = "Can not evaluate regularization paremeters$" + without_last_line_end(error->message);
        return 3;
    }
    const bool collision = interpreter.nin == 2;
    const char* title = collision ? " Cross section [pb] " : "  Width     [Gev]   ";
    std::vector<std::string> beam_notes;
    const std::array<double, 2> beta = collision ? prepare_beams(beam_notes) : std::array<double, 2>{};
    Kinematics kinematics;
    const KinematicInput input = kinematic_input(beta);
    const int failure = init_kinematics(input, kinematics);
    if (failure == kinematics_status::energy_too_small) {
        message = "Energy is too small!$" + threshold_text(input);
        return -1;
    }
    if (failure == kinematics_status::unplaced) {
        message = unplaced_text(kinematics.unplaced);
        return -2;
    }
    // The scheme dialogue only builds chains of splittings.
    if (failure != kinematics_status::ok) internal_error("vegas_session", "init_kinematics refused the kinematic scheme");
    if (const std::optional<PoleInMassRange> pole = find_pole_in_mass_range(kinematics)) {
        message = without_last_line_end(pole->message);
        return -2;
    }
    // At most six particles and two beams: at most nine dimensions.
    std::optional<VegasGrid> grid = make_vegas_grid(kinematics.dimension);
    if (!grid) internal_error("vegas_session", "more dimensions than a Vegas grid holds");

    Protocol protocol(title);
    for (const std::string& note : beam_notes) protocol.line(note);
    // Every entry starts with empty distributions, over the ranges the
    // parameters give now.
    reread_distributions();
    clear_distributions(numeric_session.histograms);
    const VegasRandom random = [] { return uniform_random(); };
    InterruptKeys interrupt;
    Integrand integrand{kinematics, random, interrupt, 0, 0, 0, 0, {}};
    VegasStatistic statistic;
    long total_calls = 0;
    bool cleared = true;
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(55, 7, "", vegas_menu_text(), "n_veg_*", saved, position);
        switch (position) {
        case 0: return 0;
        case 1: {
            const std::optional<VegasStrata> strata = vegas_strata(numeric_session.ncall, kinematics.dimension);
            if (!strata) {
                message_box(box_x, box_y, " nCall must be at least 2$");
                break;
            }
            if (cleared) {
                statistic = {};
                total_calls = 0;
                cleared = false;
            }
            integrand.calls_per_iteration = strata->total_points();
            numeric_session.structure_functions.range_warnings = {};
            bool stopped = false;
            std::string failure_box;  // what stopped the run, when the phase space did
            for (int j = 1; j <= numeric_session.itmx && !stopped; ++j) {
                integrand.calls = 0;
                integrand.passed = 0;
                integrand.status = 0;
                progress_bar(0, integrand.calls_per_iteration);
                // An iteration that is not counted leaves the distributions as they were.
                const std::vector<Histogram> filled_before = numeric_session.histograms;
                double integral = 0, sigma = 0;
                try {
                    vegas_iteration(*grid, numeric_session.ncall, damping, random, std::ref(integrand), integral,
                                    sigma);
                } catch (const StoppedByUser&) {
                    progress_bar(integrand.calls_per_iteration, integrand.calls_per_iteration);
                    protocol.line(formatted("%3d    stopped after %ld calls; not counted", j, integrand.calls),
                                  colour_role::heading);
                    numeric_session.histograms = filled_before;
                    stopped = true;
                    continue;
                } catch (const NumericFailure& failure) {
                    progress_bar(integrand.calls_per_iteration, integrand.calls_per_iteration);
                    protocol.line(formatted("%3d    pole met after %ld calls; not counted", j, integrand.calls),
                                  colour_role::heading);
                    numeric_session.histograms = filled_before;
                    stopped = true;
                    failure_box = sampling_failure_text(failure.what());
                    continue;
                }
                total_calls += integrand.calls;
                protocol.line(formatted("%3d    %12.4E     %10.2E %8ld ", j, integral,
                                        relative_error_percent(integral, sigma), integrand.calls));
                if (integrand.status != 0) protocol.line(" A pole into the phase space", colour_role::heading);
                if (integrand.passed == 0)
                    protocol.line(numeric_session.cut_records.empty() ? " No point inside the phase space"
                                                                      : " No point passed the cuts",
                                  colour_role::heading);
                add_iteration(statistic, integral, sigma);
            }
            if (statistic.iterations > 1)
                protocol.line(formatted(" < >   %12.4E     %10.2E %8ld     %5.2f ", weighted_mean(statistic),
                                        weighted_relative_error_percent(statistic), total_calls,
                                        weighted_chi_squared(statistic)));
            report_range_warnings(protocol);
            if (!failure_box.empty()) message_box(box_x, box_y, failure_box);
            else message_box(over_x, over_y, stopped ? "Integration is stopped$" : "Integration is over$");
            break;
        }
        case 2: read_setting<int>(read_int, numeric_session.itmx, itmx_refusal); break;
        case 3:
            read_setting<long>(read_long, numeric_session.ncall,
                               [&](long ncall) { return ncall_refusal(ncall, kinematics.dimension); });
            break;
        case 4:
            // The grid keeps what it learnt; only the mean starts afresh.
            cleared = true;
            clear_distributions(numeric_session.histograms);
            message_box(box_x, box_y, "Old results for integral $and distributions   are deleted.$ Grid information is saved$");
            break;
        case 6: edit_distributions(); break;
        case 7: show_distribution(); break;
        }
        restore_rect(saved);
    }
}

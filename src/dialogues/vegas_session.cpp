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
#include "dialogues/compiled_session.h"
#include "dialogues/distribution_display.h"
#include "dialogues/event_generation.h"
#include "dialogues/numeric_session.h"
#include "dialogues/vegas_protocol_file.h"
#include "dialogues/vegas_run.h"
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
#include "terminal/terminal_state.h"

namespace {

// The protocol: a heading, then one line per iteration left of the menus,
// the newest marked by a line of '-' under it; at the bottom it wraps
// back to its first row.
constexpr int protocol_file_row = 10, protocol_heading_row = 11, protocol_first_row = 12, protocol_width = 54;

class Protocol {
public:
    explicit Protocol(const char* title)
    {
        char heading[96];
        std::snprintf(heading, sizeof heading, " #IT  %20s Error %%    nCall    chi**2", title);
        write(protocol_heading_row, heading, colour_role::screen);
    }
    ~Protocol() { clear_rect(1, protocol_file_row, protocol_width, scr_rows() - 1); }

    // Above the heading: where the protocol file is, or that it cannot be written.
    void file_line(const VegasProtocolFile& file)
    {
        const std::string name = file.shown_name();
        write(protocol_file_row, (file.written() ? " All digits in " : " Cannot write ") + name, colour_role::heading);
    }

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

std::string vegas_menu_text()
{
    std::string itmx = " Itmx   =    N2", ncall = " nCall  =    N1";
    fill_placeholder(itmx, "N2", "%d", numeric_session.itmx);
    fill_placeholder(ncall, "N1", "%ld", numeric_session.ncall);
    return menu_items(24, {" Start integration", itmx, ncall, " Clear statistic", std::string(21, '-'),
                           " Set  Distributions", " Display Distributions", " Generate events", " Matrix element"});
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

double beam_densities(const Kinematics& kinematics) { return beam_densities(kinematics, numeric_session.structure_functions); }

double beam_densities(const Kinematics& kinematics, StructureFunctionState& functions)
{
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
    // Every session writes a protocol file of its own.
    numeric_session.protocol_file.clear();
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

// A pole without width inside the range of a decay angle shows only while
// points are made; the peak map's description begins with that range.
std::string sampling_failure_text(const std::string& description)
{
    const std::string range = description.substr(0, description.find('\n'));
    return " A pole without width lies inside the$ sampled range of a decay angle$ (" + range +
           ").$ Give it a width or cut it away.$ The iteration is not counted.$Integration is stopped$";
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

namespace {

// The run told on the screen: the progress bar, asked between points for
// Esc, and a protocol line per finished iteration, also written with all
// digits to the session's protocol file.
class ScreenWatcher : public VegasWatcher {
public:
    ScreenWatcher(const VegasRun& run, Protocol& protocol, VegasProtocolFile& file)
        : run_(run), protocol_(protocol), file_(file)
    {
    }

    void iteration_started(int, long planned) override { progress_bar(0, planned); }
    bool stop_requested(long done, long planned) override { return progress_bar(done, planned) || escape_pressed(); }
    void iteration_finished(const VegasIterationResult& r) override
    {
        progress_bar(r.calls, r.calls);
        protocol_.line(formatted("%3d    %12.4E     %10.2E %8ld ", r.iteration, r.integral,
                                 relative_error_percent(r.integral, r.sigma), r.calls));
        if (r.status != 0) protocol_.line(" A pole into the phase space", colour_role::heading);
        if (r.passed == 0)
            protocol_.line(numeric_session.cut_records.empty() ? " No point inside the phase space"
                                                               : " No point passed the cuts",
                           colour_role::heading);
        file_.iteration(r, run_.statistic());
    }

private:
    const VegasRun& run_;
    Protocol& protocol_;
    VegasProtocolFile& file_;
};

// The boxes of what the preparation of the beams switched off: a grid's
// text, which names its file, from the left edge.
void show_switched_off(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        message_box(text.starts_with(" The structure function of beam") ? 1 : box_x, box_y, text);
}

}  // namespace

int vegas_session(std::string& message)
{
    VegasRun run(term.configuration.threads);
    const VegasPreparation preparation = run.prepare();
    show_switched_off(preparation.switched_off);
    if (preparation.code != 0) {
        message = preparation.message;
        return preparation.code;
    }
    const bool collision = interpreter.nin == 2;
    Protocol protocol(collision ? " Cross section [pb] " : "  Width     [Gev]   ");
    for (const std::string& note : preparation.notes) protocol.line(note);
    // A faulty row of the distributions table is shown and offered for editing.
    reread_distributions();
    clear_distributions(numeric_session.histograms);
    VegasProtocolFile file(numeric_session.protocol_file);
    ScreenWatcher watcher(run, protocol, file);
    const MatrixElementLine matrix_element;
    SavedRect saved;
    int position = 1;
    for (;;) {
        // A compiler started from this menu may have ended meanwhile.
        take_finished_build(run.threads());
        MatrixElementSource& matrix_elements = chosen_matrix_elements(run.threads());
        run.use_matrix_elements(matrix_elements);
        matrix_element.show();
        menu_help(55, 7, "", vegas_menu_text(), "n_veg_*", saved, position);
        switch (position) {
        case 0: return 0;
        case 1: {
            if (!vegas_strata(numeric_session.ncall, run.dimension())) {
                message_box(box_x, box_y, " nCall must be at least 2$");
                break;
            }
            std::vector<std::string> notes = preparation.notes;
            if (&matrix_elements != &interpreted_matrix_elements()) notes.push_back(" compiled matrix element");
            file.start_run(run.threads(), notes);
            protocol.file_line(file);
            const VegasRunOutcome outcome = run.run(numeric_session.itmx, numeric_session.ncall, watcher);
            const int j = outcome.counted + 1;
            std::string failure_box;  // what stopped the run, when the phase space did
            if (outcome.end != VegasRunEnd::completed) {
                progress_bar(1, 1);
                const bool stopped = outcome.end == VegasRunEnd::stopped;
                protocol.line(formatted(stopped ? "%3d    stopped after %ld calls; not counted"
                                                : "%3d    pole met after %ld calls; not counted",
                                        j, outcome.stopped_calls),
                              colour_role::heading);
                file.not_counted(j, outcome.stopped_calls, stopped ? "stopped" : "pole met");
                if (!stopped) failure_box = sampling_failure_text(outcome.failure);
            }
            const VegasStatistic& statistic = run.statistic();
            if (statistic.iterations > 1)
                protocol.line(formatted(" < >   %12.4E     %10.2E %8ld     %5.2f ", weighted_mean(statistic),
                                        weighted_relative_error_percent(statistic), run.total_calls(),
                                        weighted_chi_squared(statistic)));
            file.mean(statistic, run.total_calls());
            report_range_warnings(protocol);
            if (!failure_box.empty()) message_box(box_x, box_y, failure_box);
            else
                message_box(over_x, over_y,
                            outcome.end == VegasRunEnd::stopped ? "Integration is stopped$" : "Integration is over$");
            break;
        }
        case 2: read_setting<int>(read_int, numeric_session.itmx, itmx_refusal); break;
        case 3:
            read_setting<long>(read_long, numeric_session.ncall,
                               [&](long ncall) { return ncall_refusal(ncall, run.dimension()); });
            break;
        case 4:
            // The grid keeps what it learnt; only the mean starts afresh.
            run.clear_statistic();
            file.cleared();
            message_box(box_x, box_y, "Old results for integral $and distributions   are deleted.$ Grid information is saved$");
            break;
        case 6: edit_distributions(); break;
        case 7: show_distribution(); break;
        case 8:
            // Events are drawn from the grid that the iterations adapted.
            if (run.statistic().iterations == 0)
                message_box(box_x, box_y, " Start integration first:$ events need an adapted grid$");
            else
                event_generation_menu(run, numeric_session.itmx, numeric_session.ncall, term.configuration.threads);
            break;
        case 9: matrix_element_item(run.threads()); break;
        }
        restore_rect(saved);
    }
}

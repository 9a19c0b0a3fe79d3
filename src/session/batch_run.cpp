// The batch run (see batch_run.h): the stages of the dialogue called in
// turn, the numerical steps applied to the session's state as its menus
// apply them, and the record of every result.
#include "session/batch_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/json_writer.h"
#include "base/safe_file.h"
#include "base/stage_error.h"
#include "base/string_utilities.h"
#include "base/version.h"
#include "base/work_paths.h"
#include "calculation/calculation.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "dialogues/distribution_display.h"
#include "dialogues/event_run.h"
#include "dialogues/numeric_session.h"
#include "dialogues/session_menus.h"
#include "dialogues/vegas_run.h"
#include "dialogues/vegas_session.h"
#include "model/model_list.h"
#include "model/model_state.h"
#include "numeric/distributions.h"
#include "numeric/interpreter.h"
#include "numeric/kinematic_variables.h"
#include "numeric/numeric_failure.h"
#include "numeric/qcd_coupling.h"
#include "numeric/structure_functions.h"
#include "numeric/two_body.h"
#include "numeric/util/random.h"
#include "numeric/vegas.h"
#include "output/algebra_writers.h"
#include "output/c_writer.h"
#include "session/results.h"
#include "session/run_file.h"
#include "session/session.h"
#include "session/session_state.h"
#include "terminal/latex_capture.h"
#include "terminal/plot.h"

namespace {

// Carries a run file through the whole program without a user: it is checked, the diagrams are
// generated, squared and calculated, the writers run, and the numerical steps are applied to the
// loaded results. The steps act on the same global session state as the menus, so their order
// matters. Steps with a result add an object to one JSON document, while plots are only promised
// on the way and written at the end. A failure leaves by exception before the document is written,
// and run_batch turns it into a message and an exit status. Progress goes to stderr, results to
// stdout.
void progress_line(const std::string& text) { std::fprintf(stderr, "quorvel: %s\n", text.c_str()); }

// A box text ("$" ending its lines) or a text of several lines as one line.
std::string box_text(std::string text) {
    // Both kinds of line end become spaces first, so the loop below can squeeze them like ordinary
    // blanks.
    std::replace(text.begin(), text.end(), '$', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::string words;
    // Starting as if after a blank drops leading spaces: "  Can not$$evaluate $" becomes "Can not
    // evaluate".
    bool blank = true;
    for (const char c : text) {
        if (c == ' ' && blank) continue;
        blank = c == ' ';
        words += c;
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
}

// A failure during the run, with the line of the run file it belongs to
// (0 for none).
struct RunFailure {
    int line = 0;
    std::string message;
};

// Callers rely on this not returning: step() and scan() dereference the optional parameter number
// right after the test that calls it.
[[noreturn]] void fail(int line, const std::string& message) { throw RunFailure{line, message}; }

// --- The stages before the numerical session -----------------------------------

class CalculationLog : public StageProgress<CalculationReport> {
public:
    void warning(const std::string& text) override { progress_line("warning: " + text); }
    void report(const CalculationReport& how_far) override {
        // Only the closing report is read; until it comes both counts stay 0.
        if (how_far.changed == CalculationReport::Part::done) {
            calculated = how_far.calculated;
            failed = how_far.failed;
        }
    }
    unsigned calculated = 0, failed = 0;
};

struct StageCounts {
    long diagrams = 0, squared = 0;
    unsigned calculated = 0, failed = 0;
};

StageCounts run_symbolic_stages(ProcessData& process, unsigned threads, BatchPartners* partners) {
    StageCounts counts;
    StageProgress<GenerationReport> generation;
    const GenerationResult generated = generate_diagrams(process, generation);
    // The count goes back into process, which belongs to the caller, so that the later stages and
    // the loading of the results find it there.
    process.feynman_subprocesses = generated.subprocesses;
    counts.diagrams = generated.diagrams;
    progress_line("diagrams: " + std::to_string(generated.diagrams) + " in " +
                  std::to_string(generated.subprocesses) + " subprocesses");
    if (generated.diagrams == 0) fail(0, "Processes of this type are absent");

    StageProgress<SquaringReport> squaring;
    const SquaringResult squared = square_diagrams(process, squaring);
    process.squared_subprocesses = squared.subprocesses;
    counts.squared = squared.squared;
    progress_line("squared diagrams: " + std::to_string(squared.squared));
    if (squared.squared == 0) fail(0, "All process are marked as deleted");
    // A new process starts without the results of the one before.
    for (const char* name : {"catalog.tp", "catalog.sum", "archive.bt"}) delete_file(tmp_file(name));
    // The global state takes the process only now that both subprocess counts are in it, and
    // before the session is saved. events() later reads the particle counts from this copy.
    diagrams.process = process;
    save_session(stage_number::calculation);

    CalculationLog log;
    // Both ways report to the same log, so the counts below do not depend on which of them ran.
    if (partners) partners->calculate(process, log, threads);
    else calculate_all(process, log, threads);
    counts.calculated = log.calculated;
    counts.failed = log.failed;
    progress_line("symbolic calculation: " + std::to_string(log.calculated) + " calculated, " +
                  std::to_string(log.failed) + " failed");
    return counts;
}

// The list returned comes from comparing with the snapshot taken before the first writer; the
// writers themselves only say whether they succeeded.
std::vector<std::string> run_writers(const RunFile& run, const ProcessData& process) {
    const ResultsSnapshot before = results_snapshot();
    const WriterInput input{process, model.parameters};
    for (const std::string& writer : run.writers) {
        StageProgress<WalkReport> walk;
        StageProgress<COutputReport> panel;
        int written = 0;
        // Any name other than the three tested here goes to the C writer.
        if (writer == "reduce") written = write_reduce(input, walk);
        else if (writer == "mathematica") written = write_mathematica(input, walk);
        else if (writer == "form") written = write_form(input, walk);
        else written = write_c_output(input, panel, walk);
        // One incomplete writer ends the run, so neither the writers after it nor the numerical
        // steps are reached.
        if (!written) fail(run.write_line, "the " + writer + " code was not all written: results are missing");
        progress_line(writer + " code written");
    }
    return results_written_since(before);
}

// --- The numerical session ----------------------------------------------------------

bool collision() { return interpreter.nin == 2; }

// Two incoming particles give a cross section, one gives a width.
std::string quantity_unit() { return collision() ? "pb" : "GeV"; }

// The session parameter of that name: 0 for "Energy", 1..P the used
// independent ones; none for another name.
std::optional<int> session_parameter(const std::string& name) {
    // A decay has no energy to set, so its search starts at 1. A number for which get_parameter
    // does not answer 0 is passed over.
    for (int k = collision() ? 0 : 1; k <= independent_parameter_count(); ++k) {
        std::string known;
        if (get_parameter(k, &known, nullptr) == 0 && known == name) return k;
    }
    return std::nullopt;
}

// Turns a constraint that cannot be evaluated into a failure at the given line, naming the
// expression. It runs after a parameter is set and before widths are computed.
void require_constraints(int line) {
    std::string failed;
    if (evaluate_constraints(&failed) != 0)
        fail(line, "Can not evaluate constraints (the expression of " + failed + ")");
}

std::vector<std::string> trimmed_rows(const Table& table) {
    std::vector<std::string> rows;
    // Each row is a copy, so only the record loses its padding and the session's table stays as it
    // is. "T | 5 |  " becomes "T | 5"; a blank row stays in the list as an empty string.
    for (std::string row : table.rows) {
        while (!row.empty() && (row.back() == ' ' || row.back() == '|')) row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// Needs an object open in json, since it writes a key before the array.
void string_array(JsonWriter& json, const char* name, const std::vector<std::string>& texts) {
    json.key(name);
    json.begin_array();
    for (const std::string& text : texts) json.value(text);
    json.end_array();
}

// A histogram or a scan to write as a text table and a plot once the run is done.
struct PendingPlot {
    PlotData data;
    std::string table, picture;  // the names chosen for it: tab_<n>.txt, plot_<n>.tex
};

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// The SVG the plot module writes beside a LaTeX picture.
std::string svg_twin(const std::string& latex_path) {
    // plot_2.tex gives plot_2.svg in the same directory.
    return std::filesystem::path(latex_path).replace_extension(".svg").string();
}

// Applies the steps and records their results. The results must be loaded, the session defaults
// set and a JSON array open before run() is called; every vegas, widths, scan or events step then
// puts one object into that array. One instance serves the whole run, because the seed, the bins,
// the safety factor and the last Itmx and nCall carry over from step to step.
class NumericalRun {
public:
    NumericalRun(JsonWriter& json, unsigned threads, BatchPartners* partners)
        : json_(json), threads_(threads), partners_(partners) {}
    void run(const std::vector<RunStep>& steps);
    std::vector<PendingPlot>& plots() { return plots_; }

private:
    void step(const RunStep& step);
    void table(const RunStep& step);
    void vegas(const RunStep& step);
    void widths(const RunStep& step);
    void scan(const RunStep& step);
    void events(const RunStep& step);
    void settings();
    void histograms();
    const PendingPlot& promise_plot(const PlotData& data);
    // The last result of a step, the value a scan plots.
    double last_value_ = 0;

    // Shared with run_checked, which opens and closes what surrounds the results, so it has to
    // outlive this object.
    JsonWriter& json_;
    unsigned threads_;
    BatchPartners* partners_;
    std::unique_ptr<VegasRun> vegas_;  // while consecutive Vegas steps stand in one Vegas menu
    // The Itmx and nCall of the last Vegas step, with which event generation
    // adapts the grids of the other subprocesses.
    int last_iterations_ = 0;
    long last_calls_ = 0;
    double event_safety_ = EventSettings{}.safety;
    // Kept for the record; the random stream itself is started in step().
    long seed_ = 1;
    int bins_ = 100;
    // While this is set, vegas(), widths() and histograms() still write their JSON but print no
    // lines and promise no plots.
    bool in_scan_ = false;
    std::vector<PendingPlot> plots_;
};

// A name in results that neither exists nor was promised to another plot
// of this run: the plots are written once the run is done.
bool taken(const std::string& path, const std::vector<PendingPlot>& plots) {
    if (file_exists(path)) return true;
    return std::any_of(plots.begin(), plots.end(),
                       [&](const PendingPlot& p) { return p.table == path || p.picture == path; });
}

// Counts up from 1 to the first free number. The SVG twin is tested as well, because writing a
// picture also makes that file: with plot_1.tex and plot_2.svg present the answer is plot_3.tex.
std::string fresh_name(const std::string& stem, const std::string& extension, const std::vector<PendingPlot>& plots) {
    for (int n = 1;; ++n) {
        const std::string name = results_file(stem + std::to_string(n) + "." + extension);
        if (!taken(name, plots) && !file_exists(svg_twin(name))) return name;
    }
}

// The two names are searched for separately, so their numbers can differ. The reference returned
// holds only until the next promise, when the vector may move its elements.
const PendingPlot& NumericalRun::promise_plot(const PlotData& data) {
    PendingPlot plot{data, fresh_name("tab_", "txt", plots_), fresh_name("plot_", "tex", plots_)};
    plots_.push_back(plot);
    return plots_.back();
}

// Serves the body of a scan too: scan() calls it once for each point.
void NumericalRun::run(const std::vector<RunStep>& steps) {
    for (const RunStep& s : steps) step(s);
}

// The settings that produced a result.
void NumericalRun::settings() {
    // Writes into the object its caller has open and takes the session as it stands at that
    // moment, so it belongs to the step just carried out.
    json_.key("settings");
    json_.begin_object();
    json_.field("subprocess", numeric_session.subprocess);
    json_.field("subprocess_text", numeric_session.subprocess_text);
    json_.key("parameters");
    json_.begin_object();
    // The record goes up to session_parameter_count(), whereas the search by name stops at
    // independent_parameter_count().
    for (int k = collision() ? 0 : 1; k <= session_parameter_count(); ++k) {
        std::string name;
        double value = 0;
        if (get_parameter(k, &name, &value) == 0) json_.field(name, value);
    }
    json_.end_object();
    if (collision()) {
        json_.field("rapidity", numeric_session.rapidity);
        string_array(json_, "beams", {beam_name(numeric_session.structure_functions, 1),
                                      beam_name(numeric_session.structure_functions, 2)});
    }
    json_.field("lambda6", qcd.lambda6());
    // A running set that is not empty takes the place of the constant scale. Its members are
    // joined as digits, so 3 and 4 are recorded as "34", the form a qcd_running step reads.
    if (qcd.running_set().empty()) {
        json_.field("qcd_scale", qcd.constant_scale());
    } else {
        std::string digits;
        for (const int k : qcd.running_set()) digits += std::to_string(k);
        json_.field("qcd_scale_running", digits);
    }
    json_.field("breit_wigner_gauge", interpreter.widths.gauge_invariance);
    json_.field("breit_wigner_s_dependence", interpreter.widths.s_dependence);
    string_array(json_, "cuts", trimmed_rows(numeric_session.cuts));
    string_array(json_, "regularization", trimmed_rows(numeric_session.regularization));
    string_array(json_, "distributions", trimmed_rows(numeric_session.distributions));
    json_.field("seed", seed_);
    // While a VegasRun exists its own thread count is recorded instead of the number asked for.
    json_.field("threads", static_cast<long>(vegas_ ? vegas_->threads() : threads_));
    json_.end_object();
}

void NumericalRun::step(const RunStep& s) {
    // These kinds may follow one another within one VegasRun. Any other step drops it, so that the
    // next vegas step prepares a new one with the parameters, tables and subprocess then in force.
    const bool keeps_vegas = s.kind == StepKind::vegas || s.kind == StepKind::clear || s.kind == StepKind::events ||
                             s.kind == StepKind::event_safety;
    if (!keeps_vegas) vegas_.reset();
    switch (s.kind) {
    case StepKind::parameter: {
        const std::optional<int> k = session_parameter(s.name);
        if (!k) fail(s.line, "'" + s.name + "' is not a parameter of this process's results");
        set_parameter(*k, s.numbers[0]);
        // The constraints are evaluated at once, so that a bad value is reported at this step's
        // line and not at a later one.
        require_constraints(s.line);
        break;
    }
    case StepKind::momenta:
        if (set_beam_momenta(s.numbers[0], s.numbers[1]) != 0)
            fail(s.line, "a massless beam particle needs a positive momentum");
        break;
    case StepKind::beam: {
        // LHAPDF sets are looked for where the menu looks: LHAPDF_DATA_PATH first.
        const char* lhapdf_path = std::getenv("LHAPDF_DATA_PATH");
        numeric_session.structure_functions.lhapdf_data_path = lhapdf_path ? lhapdf_path : "";
        read_beam_name(numeric_session.structure_functions, static_cast<int>(s.number), s.name);
        break;
    }
    case StepKind::lambda6: qcd.set_lambda6(s.numbers[0]); break;
    case StepKind::qcd_scale:
        // Without emptying the running set, settings() would go on recording the running scale.
        qcd.set_constant_scale(s.numbers[0]);
        qcd.clear_running_set();
        break;
    case StepKind::qcd_running: {
        ParticleSet set;
        // Each character is one particle number: "34" gives 3 and 4.
        for (const char c : s.name) set.push_back(c - '0');
        // The particle count is taken from the first subprocess, so at least one must be loaded.
        qcd.set_running_set(set, interpreter.subprocesses.front().count());
        break;
    }
    // The conditional yields a reference, so the assignment reaches one flag and leaves the other
    // alone. A name other than "gauge" means the s dependence.
    case StepKind::breit_wigner:
        (s.name == "gauge" ? interpreter.widths.gauge_invariance : interpreter.widths.s_dependence) = s.on;
        break;
    case StepKind::subprocess:
        // How many subprocesses there are is known only once the results are loaded, hence the
        // test at this point.
        if (s.number > static_cast<long>(interpreter.subprocesses.size()))
            fail(s.line, "the process has " + std::to_string(interpreter.subprocesses.size()) + " subprocesses");
        numeric_session.subprocess = static_cast<int>(s.number);
        // The text goes into records, plots and printed lines beside the number, so the two must
        // change together.
        numeric_session.subprocess_text = subprocess_text(numeric_session.subprocess);
        break;
    case StepKind::seed:
        seed_ = s.number;
        // The stream starts anew at this point of the run, and what was drawn before is not
        // affected.
        start_random_stream(static_cast<std::int32_t>(s.number));
        break;
    case StepKind::bins: bins_ = static_cast<int>(s.number); break;
    case StepKind::cuts:
    case StepKind::regularization:
    case StepKind::distributions: table(s); break;
    case StepKind::vegas: vegas(s); break;
    case StepKind::clear:
        // Without a VegasRun there is no statistic to clear, and the step does nothing.
        if (vegas_) vegas_->clear_statistic();
        break;
    case StepKind::widths: widths(s); break;
    case StepKind::scan: scan(s); break;
    case StepKind::events: events(s); break;
    case StepKind::event_safety: event_safety_ = s.numbers[0]; break;
    }
}

// The table replaced and read with the parameter values of now, as leaving
// the table editor reads it.
void NumericalRun::table(const RunStep& s) {
    // The step's kind picks the table here and its reader below; the two choices must stay
    // matched.
    Table& table = s.kind == StepKind::cuts             ? numeric_session.cuts
                   : s.kind == StepKind::regularization ? numeric_session.regularization
                                                        : numeric_session.distributions;
    // The readers take no argument and work on the session's tables, so the rows have to be in
    // place before one is called.
    table.rows.assign(s.rows.begin(), s.rows.end());
    const std::optional<TableRowError> error = s.kind == StepKind::cuts             ? read_session_cuts()
                                               : s.kind == StepKind::regularization ? read_session_regularizations()
                                                                                    : read_session_distributions();
    if (!error) return;
    // The reader counts rows from 1, while row_lines is indexed from 0: an error in row 2 is
    // reported at row_lines[1]. A row number outside the table falls back on the line of the step
    // itself.
    const int at = error->row >= 1 && error->row <= static_cast<int>(s.row_lines.size())
                       ? s.row_lines[static_cast<std::size_t>(error->row - 1)]
                       : s.line;
    fail(at, box_text(error->message));
}

// Prints each iteration as it ends and keeps it for the record.
class IterationLog : public VegasWatcher {
public:
    void iteration_finished(const VegasIterationResult& result) override {
        // The error in per cent of the integral's size: 2.0 with sigma 0.01 gives 0.5. A zero
        // sigma is set apart so that a vanishing integral does not lead to 0/0.
        const double percent = result.sigma == 0 ? 0 : 100 * result.sigma / std::fabs(result.integral);
        char text[160];
        std::snprintf(text, sizeof text, "vegas iteration %d: %.6E +- %.2E%% (%ld calls)", result.iteration,
                      result.integral, percent, result.calls);
        progress_line(text);
        iterations.push_back(result);
    }
    std::vector<VegasIterationResult> iterations;
};

void NumericalRun::vegas(const RunStep& s) {
    // Only the first of several consecutive rounds prepares; the later ones go on with the same
    // VegasRun until step() drops it.
    if (!vegas_) {
        vegas_ = std::make_unique<VegasRun>(threads_, partners_ ? partners_->vegas() : nullptr);
        const VegasPreparation prepared = vegas_->prepare();
        // What the preparation switched off is only warned of; a non-zero code is what ends the
        // run.
        for (const std::string& box : prepared.switched_off) progress_line("warning: " + box_text(box));
        if (prepared.code != 0) {
            vegas_.reset();
            fail(s.line, box_text(prepared.message));
        }
    }
    IterationLog log;
    // Kept as members because a later events step adapts the other subprocesses with the same
    // numbers.
    last_iterations_ = static_cast<int>(s.numbers[0]);
    last_calls_ = static_cast<long>(s.numbers[1]);
    const VegasRunOutcome outcome = vegas_->run(last_iterations_, last_calls_, log);
    // The failure text can have several lines, and only the first goes into the message. When it
    // has no line break, find gives npos and the whole text is used.
    if (outcome.end == VegasRunEnd::pole_met)
        fail(s.line, "a pole without width lies inside the sampled range of a decay angle (" +
                         outcome.failure.substr(0, outcome.failure.find('\n')) + ")");
    // Mean, error and chi squared come from the statistic held by the VegasRun, whereas
    // "iterations" below lists just the round that has ended.
    const VegasStatistic& statistic = vegas_->statistic();
    const double mean = weighted_mean(statistic), error = weighted_error(statistic);
    last_value_ = mean;
    json_.begin_object();
    json_.field("kind", "vegas");
    json_.field("line", s.line);
    json_.field("subprocess", numeric_session.subprocess);
    json_.field("unit", quantity_unit());
    json_.field("itmx", static_cast<long>(s.numbers[0]));
    json_.field("ncall", static_cast<long>(s.numbers[1]));
    settings();
    json_.key("iterations");
    json_.begin_array();
    for (const VegasIterationResult& it : log.iterations) {
        json_.begin_object();
        json_.field("iteration", it.iteration);
        json_.field("integral", it.integral);
        json_.field("error", it.sigma);
        json_.field("calls", it.calls);
        json_.field("passed", it.passed);
        json_.field("status", it.status);
        json_.end_object();
    }
    json_.end_array();
    json_.field("mean", mean);
    json_.field("error", error);
    json_.key("chi_squared");
    // A single iteration has no other to agree with, so the key is kept but its value is null.
    if (statistic.iterations > 1) json_.value(weighted_chi_squared(statistic));
    else json_.null();
    json_.field("iterations_in_mean", statistic.iterations);
    json_.field("total_calls", vegas_->total_calls());
    histograms();
    json_.end_object();
    // At a point of a scan the line printed by scan() takes the place of this one.
    if (in_scan_) return;
    std::printf("%s: %.10E +- %.4E %s", numeric_session.subprocess_text.c_str(), mean, error, quantity_unit().c_str());
    if (statistic.iterations > 1) std::printf(", chi**2 %.4f", weighted_chi_squared(statistic));
    std::printf("\n");
}

// The histograms of the distributions table as they stand after a round,
// in the bins asked for; outside a scan also as a table and a plot.
void NumericalRun::histograms() {
    json_.key("histograms");
    json_.begin_array();
    for (const Histogram& histogram : numeric_session.histograms) {
        const BinnedDistribution binned = bin_distribution(histogram, bins_);
        std::string name, unit;
        variable_name(histogram.variable, name, unit);
        json_.begin_object();
        json_.field("row", histogram.row);
        json_.field("variable", name);
        json_.field("min", histogram.min);
        json_.field("max", histogram.max);
        json_.field("bins", bins_);
        json_.field("fills", histogram.fills);
        json_.number_array("values", binned.values);
        json_.number_array("errors", binned.errors);
        if (!in_scan_) {
            // The bracket stays open until the unit of the variable is known: GeV makes it "Diff.
            // cross section [pb/GeV]", no unit "Diff. cross section [pb]".
            const std::string quantity = collision() ? "Diff. cross section [pb" : "Diff. width [GeV";
            const PendingPlot& plot = promise_plot({histogram.min, histogram.max, binned.values, binned.errors,
                                                    numeric_session.subprocess_text, name,
                                                    quantity + (unit.empty() ? "" : "/" + unit) + "]"});
            // The document names files that do not exist yet; run_checked writes them after the
            // last step.
            json_.field("table", plot.table);
            json_.field("picture", svg_twin(plot.picture));
        }
        json_.end_object();
    }
    json_.end_array();
}

void NumericalRun::widths(const RunStep& s) {
    // Repeated here because a widths step need not follow a parameter step, which would have made
    // the same test.
    require_constraints(s.line);
    Progress unwatched;
    const WidthTable table = decay_widths(unwatched);
    last_value_ = table.total;
    json_.begin_object();
    json_.field("kind", "widths");
    json_.field("line", s.line);
    json_.field("unit", "GeV");
    settings();
    json_.field("total", table.total);
    json_.field("status", table.status);
    json_.key("modes");
    json_.begin_array();
    for (const DecayMode& mode : table.modes) {
        json_.begin_object();
        json_.field("subprocess", mode.subprocess);
        json_.field("products", mode.first + " " + mode.second);
        json_.field("width", mode.width);
        // Without a positive total the fraction is recorded as 0, which avoids a division by zero.
        json_.field("fraction", table.total > 0 ? mode.width / table.total : 0.0);
        json_.field("status", mode.status);
        json_.end_object();
    }
    json_.end_array();
    json_.end_object();
    // The object is already closed here, but the exception leaves run_checked before the document
    // is written, so a table with a bad status never reaches results.
    if (table.status != 0) fail(s.line, "the widths cannot be evaluated (status " + std::to_string(table.status) + ")");
    if (!in_scan_) {
        std::printf("total width %.10E GeV\n", table.total);
        for (const DecayMode& mode : table.modes)
            std::printf("  %s %s  %.10E GeV  %.4f%%\n", mode.first.c_str(), mode.second.c_str(), mode.width,
                        table.total > 0 ? 100 * mode.width / table.total : 0.0);
    }
}

void NumericalRun::scan(const RunStep& s) {
    // The same search as for a parameter step, so whatever can be set by name can also be scanned.
    const std::optional<int> k = session_parameter(s.name);
    if (!k) fail(s.line, "'" + s.name + "' is not a parameter of this process's results");
    const double from = s.numbers[0], to = s.numbers[1];
    const int count = static_cast<int>(s.numbers[2]);
    json_.begin_object();
    json_.field("kind", "scan");
    json_.field("line", s.line);
    json_.field("parameter", s.name);
    json_.field("from", from);
    json_.field("to", to);
    json_.key("points");
    json_.begin_array();
    // Set before the first point, so that the steps of the body hold back their printed lines and
    // histogram plots.
    in_scan_ = true;
    int point = 0;
    // The first function runs the body at each point and hands back the value to plot; the second
    // is the question whether to stop, and a batch run always answers no.
    const ScanOutcome outcome = scan_parameter(
        *k, from, to, count,
        [&](int&) {
            double value = 0;
            // Read back from the session instead of being worked out from the limits, so the
            // record shows the value in force.
            get_parameter(*k, nullptr, &value);
            progress_line("scan " + s.name + " point " + std::to_string(++point) + " of " + std::to_string(count));
            json_.begin_object();
            json_.field("value", value);
            json_.key("results");
            json_.begin_array();
            run(s.body);
            // A body that begins with a vegas step would otherwise go on with the grid and
            // statistic of the point before, since vegas steps keep the VegasRun.
            vegas_.reset();
            json_.end_array();
            // When the body holds several vegas or widths steps, the last of them gives the result
            // of the point.
            json_.field("result", last_value_);
            json_.end_object();
            std::printf("%s = %.10E: %.10E %s\n", s.name.c_str(), value, last_value_, quantity_unit().c_str());
            return last_value_;
        },
        [](int) { return false; });
    in_scan_ = false;
    json_.end_array();
    if (outcome.status != 0) fail(s.line, "Can not evaluate constraints at a point of the scan");
    const std::string y_name = collision() ? "Cross section [pb]" : "Width  [GeV]";
    // The scan as a whole makes one curve. The empty list stands where a histogram has its errors,
    // as only the values are collected.
    const PendingPlot& plot = promise_plot({from, to, outcome.values, {}, numeric_session.subprocess_text, s.name, y_name});
    json_.field("table", plot.table);
    json_.field("picture", svg_twin(plot.picture));
    json_.end_object();
}

// Says which subprocess adapts and when the events begin.
class EventLog : public EventWatcher {
public:
    void adapting(int subprocess) override {
        progress_line("events: adapting the grid of subprocess " + std::to_string(subprocess));
    }
    bool events_stop_requested(long done, long planned) override {
        // A count of zero marks the start, which is announced with the planned number. The answer
        // is always false, so the generation is not stopped from here.
        if (done == 0) progress_line("events: " + std::to_string(planned) + " to generate");
        return false;
    }
};

// Unweighted events of the whole process from the Vegas run of the steps
// before (the reader makes sure there is one), the other subprocesses
// adapted with the same Itmx and nCall.
void NumericalRun::events(const RunStep& s) {
    EventSettings wanted;
    wanted.events = s.number;
    // Any name other than "hepmc" selects the Les Houches format.
    wanted.format = s.name == "hepmc" ? EventFormat::hepmc3 : EventFormat::les_houches;
    wanted.safety = event_safety_;
    // A file named in the step wins; otherwise the default name follows from the format, which is
    // why the format is set first.
    wanted.file = results_file(s.file.empty() ? default_event_file(wanted.format) : s.file);
    wanted.iterations = last_iterations_;
    wanted.calls = last_calls_;
    wanted.threads = threads_;
    EventLog log;
    const TreeShape shape{diagrams.process.incoming, diagrams.process.outgoing_count};
    // step() does not drop the VegasRun for events or event_safety steps, so the pointer still
    // holds the run of the vegas step before.
    const EventRunResult result = generate_events(*vegas_, shape, wanted, log);
    if (result.end == EventRunResult::End::refused) fail(s.line, box_text(result.message));
    if (result.end != EventRunResult::End::completed)
        fail(s.line, "a pole without width lies inside the sampled range of a decay angle");
    // Events whose weight lay above the maximum, summed over the subprocesses; the single numbers
    // follow in the list below.
    long exceeded = 0;
    for (const EventSubprocessReport& r : result.subprocesses) exceeded += r.unweighting.exceeded;
    progress_line("events: " + std::to_string(result.events) + " written to " + result.file);
    json_.begin_object();
    json_.field("kind", "events");
    json_.field("line", s.line);
    json_.field("subprocess", numeric_session.subprocess);
    json_.field("unit", quantity_unit());
    json_.field("format", wanted.format == EventFormat::hepmc3 ? "hepmc3" : "les_houches");
    json_.field("safety", wanted.safety);
    json_.field("itmx", static_cast<long>(wanted.iterations));
    json_.field("ncall", wanted.calls);
    settings();
    json_.field("file", result.file);
    json_.field("events", result.events);
    json_.field("cross_section", result.cross_section);
    json_.field("error", result.error);
    json_.field("exceeded", exceeded);
    json_.key("subprocesses");
    json_.begin_array();
    for (const EventSubprocessReport& r : result.subprocesses) {
        json_.begin_object();
        json_.field("subprocess", r.subprocess);
        json_.field("text", r.text);
        json_.field("cross_section", r.cross_section);
        json_.field("error", r.error);
        json_.field("max_weight", r.unweighting.max_weight);
        json_.field("drawn", r.unweighting.drawn);
        json_.field("accepted", r.unweighting.accepted);
        json_.field("exceeded", r.unweighting.exceeded);
        json_.end_object();
    }
    json_.end_array();
    json_.end_object();
    std::printf("events: %ld in %s, %.10E +- %.4E %s, %ld weights above the maximum\n", result.events,
                result.file.c_str(), result.cross_section, result.error, quantity_unit().c_str(), exceeded);
}

// The error lines of a batch run: "quorvel: FILE:LINE: message".
void report_fault(const std::string& path, int line, const std::string& message) {
    if (line > 0) std::fprintf(stderr, "quorvel: %s:%d: %s\n", path.c_str(), line, message.c_str());
    else std::fprintf(stderr, "quorvel: %s: %s\n", path.c_str(), message.c_str());
}

const char* refusal_text(LoadResult result) {
    // Asked only after loading gave something other than loaded; a result not named here gets the
    // message of the empty set.
    switch (result) {
    case LoadResult::diagrams_remaining: return "All diagrams in the subprocess must be calculated or marked as deleted";
    case LoadResult::lines_damaged: return "tmp/menuq.ch is damaged: a subprocess line does not name the particles of the process";
    default: return "Set of calculated diagrams for this process is empty";
    }
}

void write_document(const std::string& path, const std::string& text) {
    SafeFile file(path);
    // A failed write throws before commit() is reached, and run_batch reports the path carried by
    // the error.
    if (std::fputs(text.c_str(), file.file()) < 0) throw DiskError(path);
    file.commit();
}

// The whole run after its check; throws RunFailure and the stage errors.
std::string run_checked(const std::string& path, const RunFile& run, CheckedRun& checked, unsigned threads,
                        BatchPartners* partners) {
    session.model = checked.model;
    // A reference, so the subprocess counts that the stages store are there for the writers and
    // for load_results.
    ProcessData& process = checked.process;
    const StageCounts counts = run_symbolic_stages(process, threads, partners);
    const std::vector<std::string> written = run_writers(run, process);

    JsonWriter json;
    json.begin_object();
    json.field("program", version_title);
    json.field("run_file", path);
    json.field("threads", static_cast<long>(threads));
    json.key("model");
    json.begin_object();
    json.field("number", checked.model);
    std::string name = model_menu_item(checked.model);
    json.field("name", trim(name));
    json.end_object();
    json.key("process");
    json.begin_object();
    json.field("text", process.text);
    // Only a collision has an energy to record.
    if (process.incoming == 2) json.field("energy", process.energy);
    json.field("exclusions", process.exclusion_text);
    json.end_object();
    json.key("stages");
    json.begin_object();
    json.field("diagrams", counts.diagrams);
    json.field("squared", counts.squared);
    json.field("calculated", static_cast<long>(counts.calculated));
    json.field("failed", static_cast<long>(counts.failed));
    json.end_object();
    string_array(json, "written", written);
    std::vector<PendingPlot> plots;
    // Without numerical steps nothing is loaded, and the document ends after "written", with
    // neither "subprocesses" nor "results".
    if (!run.steps.empty()) {
        const LoadResult loaded = load_results(process, model.parameters);
        if (loaded != LoadResult::loaded) fail(0, refusal_text(loaded));
        // The defaults come after loading and before the first step, so that the steps change the
        // defaults and are not overwritten by them.
        session_defaults();
        std::vector<std::string> subprocesses;
        for (int s = 1; s <= static_cast<int>(interpreter.subprocesses.size()); ++s)
            subprocesses.push_back(subprocess_text(s));
        string_array(json, "subprocesses", subprocesses);
        json.key("results");
        json.begin_array();
        NumericalRun numerical(json, threads, partners);
        numerical.run(run.steps);
        json.end_array();
        // Moved out because numerical ends with this block while the plots are written further
        // down.
        plots = std::move(numerical.plots());
    }
    json.end_object();
    // The plots come before the document, so if one of them cannot be written no document is left
    // that names it.
    for (const PendingPlot& plot : plots) {
        write_plot_table(plot.table, plot.data);
        write_plot_picture(plot.picture, plot.data);
    }
    // Takes the first free number, such as batch_1.json in an empty results directory.
    const std::string document = fresh_name("batch_", "json", plots);
    write_document(document, json.text());
    return document;
}

}  // namespace

int run_batch(const std::string& path, unsigned threads, BatchPartners* partners) {
    // Reading and checking are over before the first stage starts, so a mistake found there costs
    // no calculation.
    const std::variant<RunFile, RunFileError> read = read_run_file(path);
    if (const RunFileError* error = std::get_if<RunFileError>(&read)) {
        report_fault(path, error->line, error->message);
        return batch_status::bad_run_file;
    }
    // Refers into read, which therefore has to live until the run is over.
    const RunFile& run = std::get<RunFile>(read);
    // Not const, because run_checked fills in the process held inside.
    std::variant<CheckedRun, RunFileError> checked = check_run_file(run);
    if (const RunFileError* error = std::get_if<RunFileError>(&checked)) {
        report_fault(path, error->line, error->message);
        return batch_status::bad_run_file;
    }
    progress_line("run file " + path + " checked");
    try {
        const std::string document = run_checked(path, run, std::get<CheckedRun>(checked), threads, partners);
        std::printf("results: %s\n", document.c_str());
        return 0;
    } catch (const RunFailure& failure) {
        // Like a StageError below, this ends at the common status after the handlers.
        report_fault(path, failure.line, failure.message);
    } catch (const DiskError& error) {
        report_fault(path, 0, "cannot write " + error.file);
        return exit_status::failed_write;
    } catch (const OutOfMemory& error) {
        // Handlers are tried in order; this one stands before std::bad_alloc because it can also
        // tell how many bytes were asked for.
        report_fault(path, 0, "out of memory (" + std::to_string(error.bytes) + " bytes asked for)");
        return exit_status::out_of_memory;
    } catch (const std::bad_alloc&) {
        report_fault(path, 0, "out of memory");
        return exit_status::out_of_memory;
    } catch (const NumericFailure& failure) {
        report_fault(path, 0, box_text(failure.what()));
        // This kind of failure brings its own exit status, which is passed on unchanged.
        return failure.exit_status;
    } catch (const StageError& error) {
        report_fault(path, 0, error.what());
    }
    return batch_status::failed;
}

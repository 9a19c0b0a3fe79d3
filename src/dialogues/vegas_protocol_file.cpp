// The protocol file of the Vegas runs (see vegas_protocol_file.h).
#include "dialogues/vegas_protocol_file.h"

#include <cstdio>
#include <filesystem>

#include "base/work_paths.h"
#include "diagrams/process.h"
#include "dialogues/numeric_session.h"
#include "numeric/interpreter.h"
#include "numeric/qcd_coupling.h"
#include "numeric/structure_functions.h"
#include "numeric/util/numeric_util_state.h"

namespace {

std::string formatted(const char* format, auto... values)
{
    // The first call only measures: it returns the length without the terminating null, so a line
    // has no fixed limit, however long a subprocess or beam name is.
    const int size = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(size), '\0');
    // The extra one is room for the null, which lands on the string's own terminator; without it
    // the last character would be cut off.
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// The name of the first protocol_N.txt, N = 1, 2, ..., that does not exist.
std::string first_free_name()
{
    // A gap is filled first: with protocol_1.txt and protocol_3.txt present the result is
    // protocol_2.txt. The name is only chosen here; the file comes into being with the first line
    // written.
    for (int n = 1;; ++n) {
        const std::string name = "protocol_" + std::to_string(n) + ".txt";
        std::error_code error;
        if (!std::filesystem::exists(results_file(name), error)) return name;
    }
}

// The rows of a session table, each on a line after its label.
void table_lines(std::vector<std::string>& lines, const char* label, const Table& table)
{
    // An empty table is stated, so that its absence can't be mistaken for a lost line.
    if (table.rows.empty()) lines.push_back(std::string(label) + ": none");
    for (const std::string& row : table.rows) lines.push_back(std::string(label) + ": " + row);
}

// Everything is read from the session's global state at the moment of the call, so this must run
// before the first point is drawn: the count of random numbers would otherwise include the run's
// own.
std::vector<std::string> settings_lines(unsigned threads, const std::vector<std::string>& notes)
{
    std::vector<std::string> lines;
    lines.push_back("process: " + diagrams.process.text);
    lines.push_back(formatted("subprocess %d: %s", numeric_session.subprocess, numeric_session.subprocess_text.c_str()));
    if (interpreter.nin == 2) lines.push_back(formatted("energy: %.17g GeV", interpreter.energy));
    // Index 0 is the energy, which has its own line above, so the parameters start at 1; one whose
    // value can't be had is left out.
    for (int k = 1; k <= session_parameter_count(); ++k) {
        std::string name;
        double value = 0;
        if (get_parameter(k, &name, &value) == 0) lines.push_back(formatted("parameter %s = %.17g", name.c_str(), value));
    }
    table_lines(lines, "cut", numeric_session.cuts);
    table_lines(lines, "regularization", numeric_session.regularization);
    table_lines(lines, "distribution", numeric_session.distributions);
    if (interpreter.nin == 2)
        for (int beam = 1; beam <= 2; ++beam)
            lines.push_back(formatted("structure function %d: %s", beam,
                                      beam_name(numeric_session.structure_functions, beam).c_str()));
    // No space after the colon, since the notes of the preparation bring their own leading one, as
    // in " Beam 1: ISR integral ...".
    for (const std::string& note : notes) lines.push_back("note:" + note);
    std::string scale = formatted("QCD scale: Lambda6 %.17g GeV, ", qcd.lambda6());
    if (qcd.running_set().empty()) {
        scale += formatted("constant %.17g GeV", qcd.constant_scale());
    } else {
        scale += "running, the mass of particles";
        for (int k : qcd.running_set()) scale += " " + std::to_string(k);
    }
    lines.push_back(scale);
    lines.push_back(formatted("Breit-Wigner: gauge invariance %s, s-dependent width %s",
                              interpreter.widths.gauge_invariance ? "on" : "off",
                              interpreter.widths.s_dependence ? "on" : "off"));
    lines.push_back(formatted("nCall %ld, Itmx %d, threads %u", numeric_session.ncall, numeric_session.itmx, threads));
    const RandomState& random = numeric_util.random;
    // Seed and count together fix the position in the stream from which the run starts.
    lines.push_back(formatted("random stream: seed %d at its start, %lld numbers drawn before this run",
                              stream_start_seed(random), static_cast<long long>(random.drawn)));
    return lines;
}

}  // namespace

void VegasProtocolFile::start_run(unsigned threads, const std::vector<std::string>& notes)
{
    // The name must be set before the first call of line, which drops its text while the path is
    // empty. The path belongs to the caller, so a later object given the same string appends to
    // the same file without a second heading.
    if (path_.empty()) {
        path_ = first_free_name();
        line("Vegas protocol of the numerical session; numbers with all digits, cross sections in pb, widths in GeV");
    }
    line("");
    line("run");
    for (const std::string& text : settings_lines(threads, notes)) line(text);
}

void VegasProtocolFile::iteration(const VegasIterationResult& r, const VegasStatistic& statistic)
{
    std::string text = formatted("iteration %d: integral %.17g sigma %.17g calls %ld passed %ld", r.iteration,
                                 r.integral, r.sigma, r.calls, r.passed);
    // With one iteration there is nothing to compare it with, so chi2 appears from the second on.
    // The statistic must already include this iteration.
    if (statistic.iterations > 1) text += formatted(" chi2 %.17g", weighted_chi_squared(statistic));
    if (r.status != 0) text += formatted(" failed-points-status %d", r.status);
    line(text);
}

void VegasProtocolFile::not_counted(int iteration, long calls, const std::string& why)
{
    line(formatted("iteration %d: %s after %ld calls, not counted", iteration, why.c_str(), calls));
}

void VegasProtocolFile::mean(const VegasStatistic& statistic, long total_calls)
{
    // Without a counted iteration there is no mean to give, and no line is written.
    if (statistic.iterations == 0) return;
    std::string text = formatted("mean: %.17g error %.17g calls %ld iterations %d", weighted_mean(statistic),
                                 weighted_error(statistic), total_calls, statistic.iterations);
    if (statistic.iterations > 1) text += formatted(" chi2 %.17g", weighted_chi_squared(statistic));
    line(text);
}

void VegasProtocolFile::cleared() { line("statistic cleared; the grid is kept"); }

std::string VegasProtocolFile::shown_name() const { return path_.empty() ? "" : work_paths.results_dir + path_; }

void VegasProtocolFile::line(const std::string& text)
{
    // Before the first run there is no file: the text is dropped and written() stays as it was.
    if (path_.empty()) return;
    std::error_code error;
    // A failure here needs no handling of its own, since the opening below then fails and records
    // it.
    std::filesystem::create_directories(std::filesystem::path(results_file(path_)).parent_path(), error);
    // Opened and closed for each line, so that what is already written survives if the session
    // ends abruptly.
    std::FILE* file = std::fopen(results_file(path_).c_str(), "a");
    if (!file) {
        written_ = false;
        return;
    }
    const bool complete = std::fprintf(file, "%s\n", text.c_str()) >= 0;
    // fclose stands first so that the file is closed even after a failed print, and because
    // buffered text may only fail to reach the disk at this point. The old value of written_ joins
    // in, so one lost line keeps it false for good.
    written_ = std::fclose(file) == 0 && complete && written_;
}

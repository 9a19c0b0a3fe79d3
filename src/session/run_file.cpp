// The run file's reader and its check against the model (see run_file.h).
#include "session/run_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "base/string_utilities.h"
#include "base/table.h"
#include "diagrams/process_text.h"
#include "model/model_list.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "numeric/cut_table.h"
#include "numeric/distributions.h"
#include "numeric/qcd_coupling.h"
#include "numeric/regularization_table.h"
#include "numeric/structure_functions.h"
#include "dialogues/numeric_session.h"

namespace {

// Splits at runs of white space, so no word is ever empty, and a text of blanks alone gives an
// empty vector.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Succeeds only if strtod consumes the whole word: "1.5GeV" stops at the G and is refused. ERANGE
// turns away numbers out of range, and isfinite the words "inf" and "nan", which strtod itself
// accepts. value may be overwritten even when the result is false.
bool read_number(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(word.c_str(), &end);
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

// Base 10 and the whole word, so "1e3" stops at the e and is refused here although read_number
// takes it. A number too large for a long sets ERANGE and is refused as well.
bool read_whole(const std::string& word, long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(word.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

// The header of each session table, from its empty table.
const std::string& table_header(StepKind kind) {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::string cuts = empty_cut_table().header, regularization = empty_regularization_table().header,
                             distributions = empty_distribution_table().header;
    // Any kind other than cuts and regularization falls through to the distributions header.
    // Callers pass the kind of an open table block, which is one of these three.
    return kind == StepKind::cuts ? cuts : kind == StepKind::regularization ? regularization : distributions;
}

const char* table_word(StepKind kind) {
    return kind == StepKind::cuts ? "cuts" : kind == StepKind::regularization ? "regularization" : "distributions";
}

// A row typed "A13 | 30 | 150" as the table editor holds it: each field
// trimmed and padded to its column, the row as wide as the header.
std::optional<std::string> editor_row(const std::string& header, const std::string& text, std::string& fault) {
    // A column is what lies before a bar, so a header "AB|CDE|" gives the widths 2 and 3. Text
    // after the last bar counts as no column.
    std::vector<std::size_t> widths;
    for (std::size_t start = 0, bar; (bar = header.find('|', start)) != std::string::npos; start = bar + 1)
        widths.push_back(bar - start);
    // Cuts at each bar and keeps empty fields, so "A13 | | 5" gives three fields with the middle
    // one empty. A bar at the very end of the row adds one more empty field, which counts in the
    // check below.
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t bar = text.find('|', start);
        std::string field = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        fields.push_back(trim(field));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (fields.size() > widths.size()) {
        fault = "the row has " + std::to_string(fields.size()) + " fields, the table " + std::to_string(widths.size());
        return std::nullopt;
    }
    std::string row;
    // Runs over the columns, not the fields, so a row typed too short is filled up with blank
    // fields and still gets the header's layout.
    for (std::size_t k = 0; k < widths.size(); ++k) {
        std::string field = k < fields.size() ? fields[k] : "";
        // Must come before the resize below, which would otherwise silently cut a field that is
        // too long.
        if (field.size() > widths[k]) {
            fault = "field " + std::to_string(k + 1) + " '" + field + "' is wider than its column (" +
                    std::to_string(widths[k]) + " characters)";
            return std::nullopt;
        }
        // With the widths 3 and 5, "A13 | 30" becomes "A13|30   |".
        field.resize(widths[k], ' ');
        row += field + "|";
    }
    return row;
}

// The reader: one line after another, blocks opened by their key and
// closed by "end"; the steps of a scan go into its body.
class Reader {
public:
    std::variant<RunFile, RunFileError> read(const std::string& text);

private:
    // Keeps the first fault and ignores later ones, so a check may go on after a failure without
    // replacing its message. "seed abc" fails as no whole number, then again on its range with
    // number 0, and the first message is the one reported.
    void fail(const std::string& message) {
        if (!error_) error_ = RunFileError{line_, message};
    }
    void calculation_key(const std::string& key, const std::string& value);
    void step(const std::string& key, const std::string& value, const std::vector<std::string>& words);
    // Where a finished step belongs: the body of the open scan, or else the run itself. The answer
    // changes as soon as scan_ is set or reset, so the order of those two and push matters.
    std::vector<RunStep>& steps() { return scan_ ? scan_->body : run_.steps; }
    void push(const RunStep& step);
    void events(RunStep& step, const std::vector<std::string>& words);
    void numbers(RunStep& step, const std::vector<std::string>& words, std::size_t count, const char* form);
    // The stored line doubles as the "given" mark: lines count from 1, so 0 means the key has not
    // appeared yet.
    void once(int& at, const char* key) {
        if (at != 0) fail(std::string("'") + key + "' was given on line " + std::to_string(at) + " already");
        at = line_;
    }

    RunFile run_;
    int line_ = 0;
    std::optional<RunFileError> error_;
    // May be set while scan_ is set too, for a table can stand inside a scan. The table is then
    // the inner block, and the next "end" closes it first.
    std::optional<RunStep> table_;  // the table block being read
    std::optional<RunStep> scan_;   // the scan block being read
    // Whether the steps so far end with a Vegas run whose statistic events
    // can be drawn from: the runner keeps a run only across consecutive
    // vegas, events and event-safety steps, and "clear" empties it.
    bool vegas_ready_ = false;
};

void Reader::push(const RunStep& step) {
    // Events and event-safety leave the flag as it is, and all other kinds clear it. Since a
    // closed scan is itself pushed as a step, a vegas inside its body does not make events
    // possible after the scan.
    if (step.kind == StepKind::vegas) vegas_ready_ = true;
    else if (step.kind != StepKind::events && step.kind != StepKind::event_safety) vegas_ready_ = false;
    steps().push_back(step);
}

// "events N lhe|hepmc [FILE]": the file a plain name, for the events go to
// results/ only.
void Reader::events(RunStep& step, const std::vector<std::string>& words) {
    const char* form = "events N lhe|hepmc [FILE]";
    // The key counts as a word, so three words mean no file name, and step.file then stays empty
    // to stand for the default.
    if (words.size() < 3 || words.size() > 4) return fail(std::string("expected '") + form + "'");
    if (!read_whole(words[1], step.number) || step.number < 1)
        return fail("the number of events must be a whole number of at least 1");
    if (words[2] != "lhe" && words[2] != "hepmc")
        return fail("unknown event format '" + words[2] + "' (lhe or hepmc)");
    step.name = words[2];
    if (words.size() == 4) {
        step.file = words[3];
        // Any ".." is refused, even within a name such as "run..lhe".
        if (step.file.find('/') != std::string::npos || step.file.find('\\') != std::string::npos ||
            step.file.find("..") != std::string::npos)
            return fail("the event file '" + step.file + "' must be a plain name: events go to results/ only");
    }
    // Tested ahead of vegas_ready_, so that events after a vegas in the same scan are told the
    // real reason.
    if (scan_) return fail("'events' cannot stand inside a scan");
    if (!vegas_ready_)
        return fail("'events' must follow a 'vegas' step on the same subprocess, with only 'events' or "
                    "'event-safety' lines between");
}

// Reads words[1] to words[count]; words[0] is the key and is skipped. On a fault step.numbers is
// left shorter than count, so a caller must look at error_ before it indexes the numbers.
void Reader::numbers(RunStep& step, const std::vector<std::string>& words, std::size_t count, const char* form) {
    if (words.size() != count + 1) return fail(std::string("expected '") + form + "'");
    for (std::size_t k = 1; k <= count; ++k) {
        double v = 0;
        if (!read_number(words[k], v)) return fail("'" + words[k] + "' is not a number (expected '" + form + "')");
        step.numbers.push_back(v);
    }
}

// These keys fill run_ directly and push no step. They may therefore stand between numerical steps
// without changing the order of those or vegas_ready_. The line kept with each lets the check
// against the model point back to it.
void Reader::calculation_key(const std::string& key, const std::string& value) {
    if (scan_) return fail("'" + key + "' cannot stand inside a scan");
    if (value.empty()) return fail("'" + key + "' needs a value");
    if (key == "model") {
        once(run_.model_line, "model");
        run_.model = value;
    } else if (key == "process") {
        once(run_.process_line, "process");
        run_.process = value;
    } else if (key == "energy") {
        // Without this key run_.energy keeps its default while energy_line stays 0. check_process
        // uses that to tell a default from an energy that was given, which a decay refuses.
        once(run_.energy_line, "energy");
        run_.energy = value;
    } else if (key == "exclude") {
        once(run_.exclude_line, "exclude");
        run_.exclusions = value;
    } else if (key == "composite") {
        // Splits at the first "=", so "composite p = u,d" gives the name "p" and the partons
        // "u,d". Neither half is judged here; check_process does that. If two lines give the same
        // name both are kept, and the first one is used there.
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos) return fail("expected 'composite NAME = PARTONS'");
        std::string name = value.substr(0, equals), partons = value.substr(equals + 1);
        run_.composites.push_back({trim(name), trim(partons), line_});
    } else if (key == "write") {
        once(run_.write_line, "write");
        for (const std::string& writer : words_of(value)) {
            if (writer != "reduce" && writer != "mathematica" && writer != "form" && writer != "c")
                return fail("unknown writer '" + writer + "' (reduce, mathematica, form or c)");
            // A writer repeated on the line is dropped, so each one stands in the list once, in
            // the order first given.
            if (std::find(run_.writers.begin(), run_.writers.end(), writer) == run_.writers.end())
                run_.writers.push_back(writer);
        }
    }
}

// Turns one line into a step. Most kinds reach the push at the end; a table or a scan only opens
// its block here and is pushed by read when its "end" comes.
void Reader::step(const std::string& key, const std::string& value, const std::vector<std::string>& words) {
    RunStep s;
    s.line = line_;
    static const std::map<std::string, StepKind> kinds = {
        {"parameter", StepKind::parameter}, {"momenta", StepKind::momenta},
        {"beam", StepKind::beam},           {"lambda6", StepKind::lambda6},
        {"qcd-scale", StepKind::qcd_scale}, {"breit-wigner", StepKind::breit_wigner},
        {"subprocess", StepKind::subprocess}, {"seed", StepKind::seed},
        {"bins", StepKind::bins},           {"cuts", StepKind::cuts},
        {"regularization", StepKind::regularization}, {"distributions", StepKind::distributions},
        {"vegas", StepKind::vegas},         {"clear", StepKind::clear},
        {"widths", StepKind::widths},       {"scan", StepKind::scan},
        {"events", StepKind::events},       {"event-safety", StepKind::event_safety},
    };
    const auto found = kinds.find(key);
    if (found == kinds.end()) return fail("unknown key '" + key + "'");
    s.kind = found->second;
    // A failure in here does not leave step(), so the range checks after a call still run. That is
    // harmless because fail keeps the first message and the final push is skipped.
    auto whole = [&](const char* form) {
        if (words.size() != 2 || !read_whole(words[1], s.number))
            return fail(std::string("expected '") + form + "' with a whole number");
    };
    switch (s.kind) {
    case StepKind::parameter:
        if (words.size() != 3) return fail("expected 'parameter NAME VALUE'");
        s.name = words[1];
        // Hands numbers a shortened list without the name, so "parameter Mtop 173" is read as the
        // key followed by the one value 173.
        numbers(s, {words[0], words[2]}, 1, "parameter NAME VALUE");
        break;
    case StepKind::momenta: numbers(s, words, 2, "momenta P1 P2"); break;
    case StepKind::beam: {
        if (words.size() < 3 || (words[1] != "1" && words[1] != "2")) return fail("expected 'beam 1|2 NAME'");
        s.number = words[1][0] - '0';
        // The name is all that follows the beam digit, not just the next word, so a structure
        // function's name may contain blanks. value starts with that digit, hence the cut after
        // the first match.
        s.name = value.substr(value.find(words[1]) + 1);
        trim(s.name);
        break;
    }
    case StepKind::lambda6: numbers(s, words, 1, "lambda6 VALUE"); break;
    case StepKind::qcd_scale:
        // One key serves two kinds: with "running" the step is changed to qcd_running. The digits
        // are stored as typed, because only StepCheck knows how many particles there are.
        if (words.size() == 3 && words[1] == "running") {
            s.kind = StepKind::qcd_running;
            s.name = words[2];
        } else {
            // The inner quotes look unbalanced but are completed by numbers, which puts the whole
            // form between quotes: 'qcd-scale GEV' or 'qcd-scale running DIGITS'.
            numbers(s, words, 1, "qcd-scale GEV' or 'qcd-scale running DIGITS");
        }
        break;
    case StepKind::breit_wigner:
        if (words.size() != 3 || (words[1] != "gauge" && words[1] != "s-dependence") ||
            (words[2] != "on" && words[2] != "off"))
            return fail("expected 'breit-wigner gauge|s-dependence on|off'");
        s.name = words[1];
        s.on = words[2] == "on";
        break;
    case StepKind::subprocess: whole("subprocess N"); break;
    case StepKind::seed:
        whole("seed N");
        // INT_MAX itself is excluded, which makes 2147483646 the largest seed where int has 32
        // bits.
        if (s.number < 1 || s.number >= INT_MAX) fail("the seed must lie between 1 and 2147483646");
        break;
    case StepKind::bins:
        whole("bins N");
        // The count must be one of those in distribution_bin_counts; dividing the fine bins is not
        // enough by itself.
        if (std::find(std::begin(distribution_bin_counts), std::end(distribution_bin_counts), s.number) ==
            std::end(distribution_bin_counts))
            fail("bins must divide " + std::to_string(Histogram::fine_bins) + " as the plot menu offers them");
        break;
    case StepKind::cuts:
    case StepKind::regularization:
    case StepKind::distributions:
        if (words.size() != 1) return fail(std::string("'") + key + "' opens a block of rows closed by 'end'");
        // The step waits in table_ with the line of its opening key, which is the line reported if
        // "end" never comes. From here on read treats the lines as rows.
        table_ = s;
        return;
    case StepKind::vegas: {
        numbers(s, words, 2, "vegas ITERATIONS CALLS");
        // Needed before numbers[0] and numbers[1] are touched, as a failed read leaves fewer than
        // two.
        if (error_) return;
        // Both counts are read as floating point, so "vegas 5 1e6" is valid and gives 5 and
        // 1000000. The comparison with floor refuses fractions such as 2.5.
        if (s.numbers[0] != std::floor(s.numbers[0]) || s.numbers[0] < 1)
            return fail("the number of iterations must be a whole number of at least 1");
        // Calls above 1e12 are refused too.
        if (s.numbers[1] != std::floor(s.numbers[1]) || s.numbers[1] < 2 || s.numbers[1] > 1e12)
            return fail("the number of calls must be a whole number of at least 2");
        break;
    }
    case StepKind::clear:
    case StepKind::widths:
        if (words.size() != 1) return fail(std::string("'") + key + "' takes no value");
        break;
    case StepKind::scan:
        if (scan_) return fail("a scan cannot stand inside a scan");
        if (words.size() != 5) return fail("expected 'scan NAME FROM TO POINTS'");
        s.name = words[1];
        // The name is left out of the list, so "scan Energy 100 200 11" stores the numbers 100,
        // 200 and 11 in the order from, to, points.
        numbers(s, {words[0], words[2], words[3], words[4]}, 3, "scan NAME FROM TO POINTS");
        if (error_) return;
        if (s.numbers[1] <= s.numbers[0]) return fail("the scan's range must have TO above FROM");
        if (s.numbers[2] != std::floor(s.numbers[2]) || s.numbers[2] < 3 || s.numbers[2] > 201)
            return fail("the number of points of a scan must be a whole number from 3 to 201");
        // From now on steps() returns this scan's body, so the following steps gather there until
        // "end".
        scan_ = s;
        return;
    case StepKind::events: events(s, words); break;
    case StepKind::event_safety:
        numbers(s, words, 1, "event-safety F");
        // The test of error_ comes first, for after a failed read numbers[0] does not exist.
        if (!error_ && s.numbers[0] < 1) fail("the safety factor of the largest weight must be at least 1");
        break;
    // No key leads here, since the kind is set only within the qcd-scale case above.
    case StepKind::qcd_running: break;
    }
    if (!error_) push(s);
}

// Goes line by line until the first fault. An open table takes the line first, then come "end",
// the calculation keys and, for all else, step(). What can be known only at the end of the text, a
// block left open or a missing model or process, is checked after the loop.
std::variant<RunFile, RunFileError> Reader::read(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    while (!error_ && std::getline(in, raw)) {
        ++line_;
        // A "#" cuts the line wherever it stands, also inside a value or a table row. Without one,
        // find gives npos and substr keeps the whole line.
        std::string content = raw.substr(0, raw.find('#'));
        trim(content);
        // Blank and comment lines are skipped after line_ has counted them, so they may also stand
        // between the rows of a table without becoming rows.
        if (content.empty()) continue;
        const std::vector<std::string> words = words_of(content);
        const std::string& key = words[0];
        std::string value = content.substr(key.size());
        trim(value);
        // Inside a table block only a line that is exactly "end" is special. A key typed there,
        // such as "clear", is taken for a row.
        if (table_) {
            if (content == "end") {
                push(*table_);
                table_.reset();
                continue;
            }
            std::string fault;
            const std::optional<std::string> row = editor_row(table_header(table_->kind), content, fault);
            if (!row) {
                fail(std::string("a row of the ") + table_word(table_->kind) + " table: " + fault);
                continue;
            }
            table_->rows.push_back(*row);
            // Kept in step with rows, one line for each, so that check_table can turn a row number
            // back into a line of the file.
            table_->row_lines.push_back(line_);
        } else if (content == "end") {
            if (!scan_) fail("'end' closes no block");
            else if (scan_->body.empty()) fail("the scan has no steps");
            else {
                // Copied and reset before the push: with scan_ still set, steps() would put the
                // scan into its own body.
                const RunStep scan = *scan_;
                scan_.reset();
                push(scan);
            }
        } else if (key == "model" || key == "process" || key == "energy" || key == "exclude" || key == "composite" ||
                   key == "write") {
            calculation_key(key, value);
        } else {
            step(key, value, words);
        }
    }
    if (error_) return *error_;
    // Asked before the scan, because an open table inside an open scan is the inner block and the
    // one that lacks its "end" first.
    if (table_) return RunFileError{table_->line, std::string("the ") + table_word(table_->kind) + " block has no 'end'"};
    if (scan_) return RunFileError{scan_->line, "the scan block has no 'end'"};
    if (run_.model_line == 0) return RunFileError{0, "the run file names no model ('model NAME')"};
    if (run_.process_line == 0) return RunFileError{0, "the run file names no process ('process TEXT')"};
    return run_;
}

// --- The check against the model ----------------------------------------------

// The model's parameters by name, for reading table rows before the
// session has its own values: functions with the values the model has.
bool model_parameter_value(const std::string& token, double& value) {
    // The first character decides: a digit means a number, anything else is looked up as a
    // parameter name. The cast is needed because isdigit is undefined for negative char values.
    if (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0]))) return read_decimal_number(token, value);
    // Entry 0 of the parameters is passed over. The values are the model's own, so a "parameter"
    // step earlier in the run file does not change what a row is checked with.
    for (std::size_t k = 1; k < model.parameters.size(); ++k)
        if (model.parameters[k].name == token) {
            value = model.parameters[k].value;
            return true;
        }
    return false;
}

bool independent_model_parameter(const std::string& name) {
    // Independent means without an expression of its own. A name the model does not have gives
    // false as well.
    for (std::size_t k = 1; k < model.parameters.size(); ++k)
        if (model.parameters[k].name == name) return !model.parameters[k].expression;
    return false;
}

std::optional<int> find_model(const std::string& named) {
    const int count = build_model_list();
    long number = 0;
    // A whole number is taken as a menu number and never tried as a name: with 5 models "7" is
    // simply not found. Names must match the trimmed menu item exactly, and the first match wins.
    if (read_whole(named, number)) {
        if (number >= 1 && number <= count) return static_cast<int>(number);
        return std::nullopt;
    }
    for (int n = 1; n <= count; ++n) {
        std::string item = model_menu_item(n);
        if (trim(item) == named) return n;
    }
    return std::nullopt;
}

// The checks of the steps that need the process: its particle counts, its
// beams, and whether it is a 1 -> 2 decay.
class StepCheck {
public:
    // Keeps references to both arguments, which must outlive the object. For a 2 -> 3 process nin_
    // is 2 and n_ is 5, and n_ is the highest particle number a step may use.
    StepCheck(const RunFile& run, const ProcessData& process) : run_(run), process_(process) {
        nin_ = process.incoming;
        n_ = process.incoming + process.outgoing_count;
        two_body_decay_ = nin_ == 1 && process.outgoing_count == 2;
    }
    std::optional<RunFileError> check(const std::vector<RunStep>& steps);

private:
    std::optional<RunFileError> check(const RunStep& step);
    std::optional<RunFileError> check_table(const RunStep& step);
    std::optional<RunFileError> check_beam(const RunStep& step);
    bool known_parameter(const std::string& name) const {
        // "Energy" is a parameter only when two particles come in; a decay has no collision energy
        // to set or scan.
        return (nin_ == 2 && name == "Energy") || independent_model_parameter(name);
    }

    const RunFile& run_;
    const ProcessData& process_;
    int nin_ = 0, n_ = 0;
    bool two_body_decay_ = false;
    // Lives through the whole check, so a lambda6 step is in force when a later qcd-scale step is
    // tested. Steps must therefore be checked in the order of the file.
    QcdCoupling qcd_;
};

// Also used for a scan's body, which is checked once and not for each point of the scan.
std::optional<RunFileError> StepCheck::check(const std::vector<RunStep>& steps) {
    for (const RunStep& step : steps)
        if (std::optional<RunFileError> error = check(step)) return error;
    return std::nullopt;
}

std::optional<RunFileError> StepCheck::check_table(const RunStep& step) {
    Table table = step.kind == StepKind::cuts           ? empty_cut_table()
                  : step.kind == StepKind::regularization ? empty_regularization_table()
                                                          : empty_distribution_table();
    // Only the rows come from the run file; the rest of the table is that of the empty one. The
    // records read below are dropped, as the check wants nothing but the error.
    table.rows.assign(step.rows.begin(), step.rows.end());
    std::optional<TableRowError> error;
    if (step.kind == StepKind::cuts) {
        std::vector<CutRecord> records;
        error = read_cut_table(table, nin_, n_, model_parameter_value, records);
    } else if (step.kind == StepKind::regularization) {
        std::vector<RegRecord> records;
        error = read_regularization_table(table, nin_, n_, model_parameter_value, records);
    } else {
        std::vector<Histogram> histograms;
        error = read_distribution_table(table, nin_, n_, model_parameter_value, histograms);
    }
    if (!error) return std::nullopt;
    // The table's message without its box marks: "Error in Cut table line 2 . Wrong field ...".
    std::string message = error->message;
    std::replace(message.begin(), message.end(), '$', ' ');
    trim(message);
    const int at = error->row >= 1 && error->row <= static_cast<int>(step.row_lines.size())
                       ? step.row_lines[static_cast<std::size_t>(error->row - 1)]
                       : step.line;
    return RunFileError{at, message};
}

std::optional<RunFileError> StepCheck::check_beam(const RunStep& step) {
    if (nin_ != 2) return RunFileError{step.line, "a decay has no beams"};
    StructureFunctionState state;
    // The reader lets only 1 and 2 through, so the index beam - 1 below is 0 or 1.
    const int beam = static_cast<int>(step.number);
    const std::optional<StructureKind> kind = read_beam_name(state, beam, step.name);
    if (!kind) return RunFileError{step.line, "unknown structure function '" + step.name + "'"};
    if (*kind == StructureKind::none) return std::nullopt;
    const InParticle& in = process_.in[static_cast<std::size_t>(beam - 1)];
    // One fitting parton is enough, so a composite beam may contain others that the structure
    // function does not serve.
    for (int k = 0; k < in.count; ++k)
        if (kind_applies(*kind, particle(in.partons[static_cast<std::size_t>(k)]).name)) return std::nullopt;
    return RunFileError{step.line, "the structure function '" + step.name + "' serves no particle of beam " +
                                       std::to_string(beam) + " (" + in.name + ")"};
}

std::optional<RunFileError> StepCheck::check(const RunStep& step) {
    auto fault = [&](const std::string& message) { return RunFileError{step.line, message}; };
    switch (step.kind) {
    case StepKind::parameter:
        if (!known_parameter(step.name)) return fault("'" + step.name + "' is no independent parameter of the model");
        break;
    case StepKind::momenta:
        if (nin_ != 2) return fault("a decay has no beam momenta");
        if (step.numbers[0] < 0 || step.numbers[1] < 0) return fault("the beam momenta must not be negative");
        break;
    case StepKind::beam: return check_beam(step);
    case StepKind::lambda6:
        // The setters of the coupling return something true when they refuse a value, so a true
        // result is the fault.
        if (qcd_.set_lambda6(step.numbers[0])) return fault("Lambda6 is refused by the QCD menu");
        break;
    case StepKind::qcd_scale:
        if (qcd_.set_constant_scale(step.numbers[0])) return fault("the scale must lie above Lambda");
        break;
    case StepKind::qcd_running: {
        ParticleSet set;
        // Each character is one particle: with n_ = 5, "34" gives the set 3, 4, while "33"
        // (repeated) and "36" (too high) are refused. Particle numbers above 9 cannot be written
        // this way.
        for (const char c : step.name) {
            const int k = c - '0';
            if (k < 1 || k > n_ || std::find(set.begin(), set.end(), k) != set.end())
                return fault("'" + step.name + "' is no set of particle numbers 1 to " + std::to_string(n_));
            set.push_back(k);
        }
        if (normal_form(set, n_).empty()) return fault("the set of all particles has no momentum");
        break;
    }
    case StepKind::subprocess:
        if (step.number < 1) return fault("subprocesses are numbered from 1");
        break;
    case StepKind::cuts:
    case StepKind::regularization:
    case StepKind::distributions: return check_table(step);
    case StepKind::vegas:
        if (two_body_decay_) return fault("the widths of a 1 -> 2 decay are exact: use 'widths', not Vegas");
        break;
    case StepKind::widths:
        if (!two_body_decay_) return fault("'widths' is for a 1 -> 2 decay");
        break;
    case StepKind::scan:
        // The scanned name follows the same rule as a parameter step. Its body then goes through
        // the same checks, with the same qcd_ state.
        if (!known_parameter(step.name)) return fault("'" + step.name + "' is no parameter the scan can vary");
        return check(step.body);
    // Nothing in these depends on the model or the process; the reader has checked their form.
    case StepKind::breit_wigner:
    case StepKind::seed:
    case StepKind::bins:
    case StepKind::clear:
    case StepKind::events:
    case StepKind::event_safety: break;
    }
    return std::nullopt;
}

// Process input without its screen: the composite beams come from the run
// file's "composite" lines.
std::optional<RunFileError> check_process(const RunFile& run, ProcessData& process) {
    // The process line is read first, because it yields process.incoming, which decides whether an
    // energy belongs to the run at all.
    process.text = run.process;
    std::optional<RunFileError> composite_fault;
    // The callback supplies a composite beam by name. It can only answer true or false, so it
    // leaves the precise fault and its line in composite_fault.
    const TextCheck fault = read_process_line(
        process, [&](int, const std::string& name, InParticle& record, std::string& partons) {
            const auto given = std::find_if(run.composites.begin(), run.composites.end(),
                                            [&](const CompositeText& c) { return c.name == name; });
            if (given == run.composites.end()) {
                composite_fault = RunFileError{run.process_line, "'" + name +
                                                   "' is no particle of the model and no 'composite' line names it"};
                return false;
            }
            if (TextCheck bad = check_composite_name(name)) {
                composite_fault = RunFileError{given->line, bad->message};
                return false;
            }
            rename_composite(name, record, partons);
            // Set after rename_composite, which is handed the same string, so that read_partons
            // reads the run file's text.
            partons = given->partons;
            if (TextCheck bad = read_partons(partons, record)) {
                composite_fault = RunFileError{given->line, bad->message};
                return false;
            }
            return true;
        });
    // Comes before the general fault, since it names the cause more exactly and can point to the
    // "composite" line instead of the process line.
    if (composite_fault) return composite_fault;
    if (fault) return RunFileError{run.process_line, "the process '" + run.process + "': " + fault->message};
    if (process.incoming == 2) {
        process.energy_text = run.energy;
        // When the energy or the exclusions were not given, their line is 0, and a fault is
        // reported at the process line instead.
        if (TextCheck bad = read_energy(process))
            return RunFileError{run.energy_line ? run.energy_line : run.process_line, "the energy: " + bad->message};
    } else if (run.energy_line) {
        return RunFileError{run.energy_line, "a decay has no collision energy"};
    }
    process.exclusion_text = run.exclusions;
    if (TextCheck bad = read_exclusions(process))
        return RunFileError{run.exclude_line ? run.exclude_line : run.process_line, "the exclusions: " + bad->message};
    return std::nullopt;
}

}  // namespace

std::variant<RunFile, RunFileError> parse_run_file(const std::string& text) { return Reader().read(text); }

std::variant<RunFile, RunFileError> read_run_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return RunFileError{0, "the run file cannot be read"};
    std::ostringstream text;
    // An empty file leaves an empty text here, which the parser then reports as naming no model.
    text << in.rdbuf();
    return parse_run_file(text.str());
}

// The order is fixed: the model must be loaded and parsed before the process can be read with its
// particles, and the steps need the process's particle counts. If a later check fails, the newly
// loaded model still stays in place.
std::variant<CheckedRun, RunFileError> check_run_file(const RunFile& run) {
    CheckedRun checked;
    const std::optional<int> number = find_model(run.model);
    if (!number) return RunFileError{run.model_line, "unknown model '" + run.model + "'"};
    checked.model = *number;
    load_model_tables(*number);
    if (!parse_model(*number, false)) {
        std::string text = model.error_text;
        // The model's error text carries "$" marks, which are turned into blanks for a plain
        // message.
        std::replace(text.begin(), text.end(), '$', ' ');
        return RunFileError{run.model_line, "the model does not read: " + trim(text)};
    }
    if (std::optional<RunFileError> error = check_process(run, checked.process)) return *error;
    if (std::optional<RunFileError> error = StepCheck(run, checked.process).check(run.steps)) return *error;
    return checked;
}

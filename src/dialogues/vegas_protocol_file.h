// The full-precision protocol of the numerical session's Vegas runs
// (VegasProtocolFile): a readable text file results/protocol_N.txt per
// session, N the first free number, appended to line by line while the
// session runs, with the settings of every run, every iteration and the
// weighted mean, numbers with all 17 significant digits.
#pragma once

#include <string>
#include <vector>

#include "dialogues/vegas_run.h"
#include "numeric/vegas.h"

class VegasProtocolFile {
public:
    // The file whose name path holds; an empty path is named at the first
    // run (path then keeps it for the rest of the session).
    explicit VegasProtocolFile(std::string& path) : path_(path) {}

    // A run begins: the process, subprocess, energy, parameters, tables,
    // structure functions, QCD scale, Breit-Wigner switches, nCall, Itmx,
    // threads and the random stream, as they stand now; notes are the
    // preparation's protocol lines.
    void start_run(unsigned threads, const std::vector<std::string>& notes);
    // A finished iteration, with the chi-squared of the statistic it joined.
    void iteration(const VegasIterationResult& result, const VegasStatistic& statistic);
    void not_counted(int iteration, long calls, const std::string& why);
    void mean(const VegasStatistic& statistic, long total_calls);
    void cleared();

    // "results/protocol_N.txt" as the program's directory has it; empty
    // before the first run.
    std::string shown_name() const;
    // False when a line could not be written.
    bool written() const { return written_; }

private:
    void line(const std::string& text);

    std::string& path_;
    bool written_ = true;
};

// A batch run: the whole calculation a run file describes (run_file.h),
// without the screen, through the routines the menus call: the model and
// the process, diagram generation, squaring, the symbolic calculation, the
// code writers and the steps of the numerical session.  A short progress
// line per stage and per Vegas iteration goes to standard error, the
// results to standard output, and every result in full precision with the
// settings that produced it to results/batch_<n>.json, the histograms and
// scans also as text tables (tab_<n>.txt) and plots (plot_<n>.tex with its
// SVG twin plot_<n>.svg), and unweighted events to the Les Houches or
// HepMC3 file each events step names.
//
// The JSON document: {"program", "run_file", "threads", "model": {number,
// name}, "process": {text, energy, exclusions, subprocesses[]}, "stages":
// {diagrams, squared, calculated, failed}, "written"[] (the code writers'
// files), "results"[]}, each result one step of the run file:
//   vegas:  line, subprocess, settings, iterations[] {iteration, integral,
//           error, calls, passed, status}, mean, error, chi_squared (null
//           for one iteration), iterations_in_mean, total_calls, unit,
//           histograms[] {row, variable, min, max, bins, values[], errors[],
//           table, picture}
//   widths: line, settings, total, status, modes[] {subprocess, products,
//           width, fraction, status}
//   scan:   line, parameter, from, to, points[] {value, result, results[]},
//           table, picture
//   events: line, subprocess, unit, format (les_houches or hepmc3), safety,
//           itmx, ncall, settings, file, events, cross_section, error (of
//           the whole process, as the file's header says), exceeded (the
//           weights above the maximum), subprocesses[] {subprocess, text,
//           cross_section, error, max_weight, drawn, accepted, exceeded}
// Energies, masses and widths in GeV, cross sections in pb.
#pragma once

#include <string>

#include "base/progress.h"
#include "calculation/calculation.h"
#include "diagrams/process.h"

class VegasPartners;

// The exit statuses of a batch run beside the session's (session.h): a run
// file that is wrong, found before any work; a failure during the run.
// A write that fails or memory that runs out ends with exit_status 13.
namespace batch_status {
inline constexpr int bad_run_file = 2;
inline constexpr int failed = 1;
}  // namespace batch_status

// The other processes of a cluster job that run the same run file beside
// this one, each in a working directory of its own: the symbolic stage of
// this process in place of calculate_all (the first process stores the
// results, the others calculate what they are handed and take the stored
// files), and the partners of its Vegas runs (vegas_partners.h).
class BatchPartners {
public:
    virtual ~BatchPartners() = default;
    virtual void calculate(const ProcessData& process, StageProgress<CalculationReport>& progress, unsigned threads) = 0;
    virtual VegasPartners* vegas() = 0;
};

// Checks the whole run file, then runs it; threads as quorvel.ini says
// (0 for one per core); partners when this is one process of a cluster
// job.  The result is the process exit status.
int run_batch(const std::string& run_file_path, unsigned threads, BatchPartners* partners = nullptr);

// A Vegas run of the numerical session's current subprocess that draws
// nothing and asks nothing (VegasRun): its preparation with the checks the
// menu makes (VegasRun::prepare), iterations on one or more threads told to
// a watcher (VegasWatcher), the weighted statistic of the iterations, and
// single points drawn from the adapted grid for event generation
// (VegasRun::draw_point).  The Vegas menu and the batch runs share it.
//
// Results are cross sections in pb for collisions and widths in GeV for
// decays; the distributions of numeric_session are filled by every call,
// with the integrand value times the Vegas weight.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numeric/four_vector.h"
#include "numeric/vegas.h"

class MatrixElementSource;
class VegasPartners;

// What preparing a run found.  code 0: the run is ready.  Otherwise the
// run cannot start, and message (a box text, "$" ending its lines) says
// why: 1 "Can not evaluate constraints", 2 "Can not evaluate cuts limlts",
// 3 "Can not evaluate regularization paremeters", -1 "Energy is too
// small!", -2 a table set the kinematic scheme cannot sample or a pole
// without width inside the range of a sampled mass.
struct VegasPreparation {
    int code = 0;
    std::string message;
    // Box texts of what the preparation of the beams switched off (a kind
    // that does not serve the beam's particle, a grid that cannot be
    // read), in the order met, for the caller to show.
    std::vector<std::string> switched_off;
    // Protocol lines: what ISR reports of the integral of its density.
    std::vector<std::string> notes;
    // The box text of a faulty row of the distributions table, empty when
    // every row read; the records stay as they were (the menu offers the
    // table's editor).
    std::string distributions_fault;
};

// One finished iteration.
struct VegasIterationResult {
    int iteration = 0;  // 1-based within one call of VegasRun::run
    double integral = 0, sigma = 0;
    long calls = 0;   // points sampled
    long passed = 0;  // of them inside the phase space and the cuts
    int status = 0;   // the bitwise or of the evaluation codes (interpreter.h) of the points that failed
};

// Whoever watches a run: the menu draws with it, a batch run prints lines.
// Every function is called on the thread that called VegasRun::run.
class VegasWatcher {
public:
    virtual ~VegasWatcher() = default;
    virtual void iteration_started(int /*iteration*/, long /*planned_calls*/) {}
    // Every thousand points or so (on several threads: the calls of all of
    // them so far): true to stop the run at once.  The iteration under way
    // is then not counted and leaves the distributions as they were.
    virtual bool stop_requested(long /*calls_done*/, long /*planned_calls*/) { return false; }
    virtual void iteration_finished(const VegasIterationResult& /*result*/) {}
};

// How a call of VegasRun::run ended.
enum class VegasRunEnd {
    completed,  // every iteration asked for was made
    stopped,    // the watcher asked to stop
    pole_met,   // a pole without width inside a sampled angular range
};
struct VegasRunOutcome {
    VegasRunEnd end = VegasRunEnd::completed;
    int counted = 0;      // iterations added to the statistic
    long stopped_calls = 0;  // the calls made in the iteration that was not counted
    std::string failure;  // pole_met: the peak map's description (its first line the range)
};

// A point drawn from the adapted grid: the integrand's value times the
// grid's Jacobian (so that the mean of the weights over many points is the
// integral), and the momenta of particles 1..n in the lab frame, GeV.  A
// point outside the phase space or the cuts, or whose evaluation failed,
// has weight 0 (status names the failure, 0 otherwise).
struct VegasEventPoint {
    double weight = 0;
    int status = 0;
    std::vector<FourVector> momenta;
};

// A prepared run for numeric_session's current subprocess: its kinematics,
// its Vegas grid, the weighted statistic of the iterations since the last
// clear and their total calls.  It lives while the Vegas menu (or a batch
// run) stays on that subprocess; the session's parameters, tables and
// structure functions must not change meanwhile.
class VegasRun {
public:
    // threads: how many threads the iterations use, 0 for one per core.
    // With one thread the random numbers come from the program's stream
    // (numeric/util/random.h) in the order they always did.  With more,
    // each iteration draws one number from that stream and derives from it
    // one stream per thread, which samples its own contiguous share of the
    // Vegas boxes; the shares' sums are added in thread order, so that a
    // stream started from a given seed with a given thread count gives
    // the same numbers every time.  With partners (other processes of a
    // cluster job, vegas_partners.h) the shares are the job's: each process
    // samples its own from streams derived from the first process's number
    // and the share's index, and all of them add every share's sums in the
    // job's order; the first process's distributions get every fill.
    explicit VegasRun(unsigned threads = 1, VegasPartners* partners = nullptr);
    ~VegasRun();
    VegasRun(const VegasRun&) = delete;
    VegasRun& operator=(const VegasRun&) = delete;

    // What the Vegas menu does on entry: the constraints and cuts checked
    // (check_constraints_and_cuts of vegas_session.h), the regularizations
    // read, the beams' structure functions prepared, the kinematics of the
    // scheme made, a uniform grid, the distributions read again and
    // emptied, the statistic cleared.  Nothing else works before it
    // returned code 0.
    VegasPreparation prepare();

    int dimension() const;
    unsigned threads() const;  // as resolved: at least 1

    // Where the evaluators of the squared matrix element come from, one
    // per thread, made at every call of run and at the first draw_point
    // after it: the interpreter (matrix_element.h) until another source is
    // given, which must serve threads() threads and outlive its use here.
    void use_matrix_elements(MatrixElementSource& source);

    // Runs iterations of calls requested calls each (vegas_strata gives
    // the points actually made), adding each finished iteration to the
    // statistic.  The structure functions' range warnings are emptied first
    // and hold those of the run after it.  calls must be at least 2.
    VegasRunOutcome run(int iterations, long calls, VegasWatcher& watcher);

    const VegasStatistic& statistic() const;
    long total_calls() const;
    // The weighted mean starts afresh and the distributions are emptied;
    // the grid keeps what it learnt.
    void clear_statistic();

    // One point of the adapted grid from the program's random stream, on
    // the calling thread; for event generation after the iterations.  Like
    // an iteration it throws NumericFailure where it meets a pole without
    // width inside a sampled angular range.
    VegasEventPoint draw_point();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The Vegas run without a screen (see vegas_run.h): its preparation, the
// integrand of one point, and the iterations shared among threads.
#include "dialogues/vegas_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

#include "base/internal_error.h"
#include "base/stage_error.h"
#include "dialogues/distribution_display.h"
#include "dialogues/numeric_session.h"
#include "dialogues/vegas_session.h"
#include "numeric/interpreter.h"
#include "numeric/matrix_element.h"
#include "numeric/numeric_failure.h"
#include "numeric/phase_space.h"
#include "numeric/qcd_coupling.h"
#include "numeric/structure_functions.h"
#include "numeric/util/numeric_util_state.h"
#include "numeric/util/random.h"
#include "numeric/vegas_partners.h"

namespace {

constexpr double damping = 1.5;  // the customary Vegas alpha
// The watcher is asked after the first point of an iteration and then
// after every this many points of the calling thread: often enough for a
// prompt Esc, rarely enough that its clock costs nothing.
constexpr long poll_every = 1024;

std::string formatted(const char* format, auto... values)
{
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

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
// beam without one, said in a box text; what ISR reports of its density,
// whose integral is 1 up to the accuracy of its table, goes to the notes.
std::array<double, 2> prepare_beams(VegasPreparation& preparation)
{
    StructureFunctionState& functions = numeric_session.structure_functions;
    std::array<double, 2> beta{};
    for (int beam = 1; beam <= 2; ++beam) {
        std::string particle;
        particle_info(numeric_session.subprocess, beam, &particle, nullptr);
        try {
            const BeamExponent exponent = beam_exponent(functions, beam, particle, interpreter.energy);
            if (exponent.status == BeamStatus::switched_off)
                preparation.switched_off.push_back("Stucture function is switched OFF$");
            beta[static_cast<std::size_t>(beam - 1)] = exponent.prepared.beta;
            if (exponent.prepared.isr_integral)
                preparation.notes.push_back(formatted(" Beam %d: ISR integral %f", beam, *exponent.prepared.isr_integral));
        } catch (const StructureFunctionUnavailable& failure) {
            preparation.switched_off.push_back(unavailable_text(beam, failure.what()));
        }
    }
    return beta;
}

// What the points of one thread write: the current point, the parton
// scale and range warnings, the distributions, the evaluation values.  The
// first thread works on the session's own; the others on copies.
struct PointContext {
    Kinematics* kinematics;
    StructureFunctionState* functions;
    std::vector<Histogram>* histograms;
    MatrixElement* evaluator;
    RandomState* fresh;  // the stream of the coordinates and of the angles that are not integration variables
    long passed = 0;     // points inside the phase space and the cuts
    int status = 0;      // the bitwise or of the evaluation codes met
    std::vector<FourVector> momenta;
};

// The weight of the point the kinematics hold, with weight the scheme's
// times the beams' densities: boosted to the lab frame, 0 outside the cuts.
double accepted_weight(PointContext& c, double weight)
{
    PhaseSpacePoint& point = c.kinematics->point;
    to_lab_frame(point, numeric_session.rapidity);
    // Cuts are on the momenta in the lab frame.
    if (!numeric_session.cut_records.empty() && cut_factor(point, numeric_session.cut_records) == 0) return 0;
    ++c.passed;
    return weight;
}

// The weight of a point before its matrix element: the momenta of the
// scheme, boosted to the lab frame, and the weight of the scheme times the
// densities of the beams; 0 for a point outside the phase space or the
// cuts, whose matrix element is not needed.
double point_weight(PointContext& c, std::span<const double> x)
{
    Kinematics& kinematics = *c.kinematics;
    double weight = 0;
    make_momenta(kinematics, x, *c.fresh, weight);
    if (weight == 0) return 0;
    if (kinematics.beta[0] > 0 || kinematics.beta[1] > 0) {
        weight *= beam_densities(kinematics, *c.functions);
        if (weight == 0) return 0;
    }
    return accepted_weight(c, weight);
}

// The weight times the squared matrix element at the momenta; an
// evaluation that fails gives 0 and marks the status.
double weighted_value(PointContext& c, double weight, const std::vector<FourVector>& momenta)
{
    int code = 0;
    const double value = weight * c.evaluator->squared_matrix_element(momenta, code);
    if (code != 0) {
        c.status |= code;
        return 0;
    }
    return value;
}

// One point of the integrand: the weight of the point times the squared
// matrix element of the current subprocess.
double point_value(PointContext& c, std::span<const double> x)
{
    const double weight = point_weight(c, x);
    if (weight == 0) return 0;
    const PhaseSpacePoint& point = c.kinematics->point;
    // The strong coupling at the scale of this point.
    if (c.evaluator->has_strong_coupling()) c.evaluator->set_strong_coupling(strong_coupling_at(point));
    c.momenta.assign(point.slots.begin() + 1, point.slots.begin() + 1 + point.n);
    return weighted_value(c, weight, c.momenta);
}

// The points of a block that wait for their matrix elements, in order:
// the weight of each (0 for one outside the phase space or the cuts), its
// strong coupling (where the evaluator's runs) and momenta; with
// distributions also the whole point and its Vegas weight, for the fill.
// The vectors keep their room from block to block.
//   The points of a direct_two_body kinematics (phase_space.h) wait for
// their momenta too: they keep their cosine's coordinate and azimuth's
// number, and evaluate makes all their momenta at once.
struct StagedPoints {
    bool running_coupling = false;
    std::size_t count = 0;
    std::array<double, vegas_block_points> weights{}, couplings{}, vegas_weights{};
    std::array<bool, vegas_block_points> direct{};
    std::size_t direct_count = 0;
    std::array<double, vegas_block_points> direct_x{}, direct_fresh{};
    std::array<TwoBodyPoint, vegas_block_points> direct_points{};
    std::vector<std::vector<FourVector>> momenta = std::vector<std::vector<FourVector>>(vegas_block_points);
    std::vector<PhaseSpacePoint> points;
};

// The histograms' records with empty bins, for a thread to fill.
std::vector<Histogram> emptied(std::vector<Histogram> histograms)
{
    clear_distributions(histograms);
    return histograms;
}

void add_fills(std::vector<Histogram>& into, const std::vector<Histogram>& later)
{
    for (std::size_t h = 0; h < into.size(); ++h) {
        into[h].fills += later[h].fills;
        for (int k = 0; k < Histogram::fine_bins; ++k) {
            into[h].sum[static_cast<std::size_t>(k)] += later[h].sum[static_cast<std::size_t>(k)];
            into[h].sum2[static_cast<std::size_t>(k)] += later[h].sum2[static_cast<std::size_t>(k)];
        }
    }
}

unsigned resolved_threads(unsigned threads)
{
    if (threads > 0) return threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

struct VegasRun::State {
    unsigned threads = 1;
    VegasPartners* partners = nullptr;
    bool prepared = false;
    Kinematics kinematics;
    std::optional<VegasGrid> grid;
    VegasStatistic statistic;
    long total_calls = 0;
    MatrixElementSource* matrix_elements = &interpreted_matrix_elements();
    std::vector<std::unique_ptr<MatrixElement>> evaluators;  // one per thread, made by run
    std::unique_ptr<MatrixElement> event_evaluator;         // made by the first draw_point
};

namespace {

// One thread's share of an iteration: its boxes, what its points write,
// its sums and how it ended.  calls is read by the calling thread while
// the share is sampled.
struct alignas(64) Share {
    long first_box = 0, last_box = 0;
    std::atomic<long> calls{0};
    Kinematics kinematics;
    StructureFunctionState functions;
    std::vector<Histogram> histograms;
    RandomState stream;
    std::optional<PointContext> context;
    StagedPoints staged;
    VegasSums sums;
    std::exception_ptr failure;
};

// One iteration with its boxes shared among threads in contiguous shares.
// The calling thread samples the first share and asks the watcher whether
// to stop; the others start after its first point and look between points
// whether a stop was asked for.  With one thread everything happens on the
// calling thread, from the program's random stream.
class SharedIteration {
public:
    SharedIteration(Kinematics& kinematics, const VegasGrid& grid, const VegasStrata& strata,
                    const std::vector<std::unique_ptr<MatrixElement>>& evaluators, const VegasShareLayout& layout,
                    VegasPartners* partners, VegasWatcher& watcher)
        : grid_(grid), strata_(strata), watcher_(watcher), layout_(layout), shares_(evaluators.size())
    {
        // Several streams, each derived from one number of the program's
        // (of the first process's, in a job of several).
        double base = layout.total > 1 ? uniform_random() : 0;
        if (partners) base = partners->common_base(base);
        for (std::size_t t = 0; t < shares_.size(); ++t) {
            Share& share = shares_[t];
            MatrixElement* evaluator = evaluators[t].get();
            const long index = layout.first + t;
            share.first_box = strata.boxes * index / layout.total;
            share.last_box = strata.boxes * (index + 1) / layout.total;
            RandomState* fresh = &numeric_util.random;
            if (layout.total > 1) {
                share.stream = derived_stream(base, static_cast<int>(index));
                fresh = &share.stream;
            }
            share.staged.running_coupling = evaluator->has_strong_coupling();
            if (index == 0) {
                share.context.emplace(PointContext{&kinematics, &numeric_session.structure_functions,
                                                   &numeric_session.histograms, evaluator, fresh, 0, 0, {}});
                continue;
            }
            share.kinematics = kinematics;
            share.functions = numeric_session.structure_functions;
            share.functions.range_warnings = {};
            share.histograms = emptied(numeric_session.histograms);
            share.context.emplace(
                PointContext{&share.kinematics, &share.functions, &share.histograms, evaluator, fresh, 0, 0, {}});
        }
    }

    SharedIteration(const SharedIteration&) = delete;
    SharedIteration& operator=(const SharedIteration&) = delete;
    ~SharedIteration() { join(); }

    // Samples every share; a share that failed keeps its exception.
    void sample()
    {
        sample_share(shares_[0]);
        // In a job of more shares than boxes the first share may have none,
        // and so no first point to start the others after.
        if (threads_.empty() && shares_[0].calls.load() == 0) launch_others();
        join();
    }

    bool user_stop() const { return user_stop_; }
    // The first failure of a share that is no stop, in share order.
    std::exception_ptr failure() const
    {
        for (const Share& share : shares_) {
            if (!share.failure) continue;
            try {
                std::rethrow_exception(share.failure);
            } catch (const StoppedByUser&) {
            } catch (...) {
                return share.failure;
            }
        }
        return nullptr;
    }

    long calls() const
    {
        long done = 0;
        for (const Share& share : shares_) done += share.calls.load(std::memory_order_relaxed);
        return done;
    }

    // What the shares of a finished iteration add up to, in share order:
    // the integral and sigma (the grid refined), and into the result its
    // calls, passed points and status; the distributions of the other
    // threads go into the session's.  After combine, the shares are the
    // job's, and the first process's distributions get the others' fills.
    void finish(VegasGrid& grid, VegasIterationResult& result)
    {
        std::vector<VegasSums> sums;
        for (Share& share : shares_) {
            sums.push_back(std::move(share.sums));
            result.passed += share.context->passed;
            result.status |= share.context->status;
            if (share.context->histograms != &numeric_session.histograms)
                add_fills(numeric_session.histograms, share.histograms);
        }
        result.calls = calls();
        if (!job_.empty()) {
            sums.clear();
            result.passed = result.calls = result.status = 0;
            for (VegasProcessSums& process : job_) {
                for (VegasSums& share : process.shares) sums.push_back(std::move(share));
                result.passed += process.passed;
                result.calls += process.calls;
                result.status |= process.status;
                if (layout_.first == 0 && &process != &job_.front()) add_fills(numeric_session.histograms, process.fills);
            }
        }
        finish_iteration(grid, strata_, damping, sums, result.integral, result.sigma);
    }

    // What every process of the job came to, exchanged through partners:
    // afterwards a stop or a pole of any process is this one's too.  An
    // error other than a pole of this process stays in failure() for the
    // caller; another process's is thrown by partners.
    void combine(VegasPartners& partners)
    {
        VegasProcessSums own;
        for (Share& share : shares_) {
            own.shares.push_back(share.sums);
            own.passed += share.context->passed;
            own.status |= share.context->status;
        }
        own.calls = calls();
        own.stopped = user_stop_;
        if (layout_.first != 0) {
            own.fills = emptied(numeric_session.histograms);
            for (const Share& share : shares_) add_fills(own.fills, share.histograms);
        }
        std::string failure_text;
        if (const std::exception_ptr failure = this->failure()) {
            try {
                std::rethrow_exception(failure);
            } catch (const NumericFailure& pole) {
                own.pole = pole.what();
            } catch (const std::exception& error) {
                failure_text = error.what();
            } catch (...) {
                failure_text = "an unknown error";
            }
        }
        job_ = partners.combine(own, failure_text);
        for (const VegasProcessSums& process : job_) {
            if (process.stopped) user_stop_ = true;
            if (job_pole_.empty()) job_pole_ = process.pole;
        }
    }

    // The text of the first pole the job's processes met, after combine.
    const std::string& job_pole() const { return job_pole_; }

    // The range warnings the other threads met, into the session's.
    void add_range_warnings()
    {
        for (std::size_t t = 1; t < shares_.size(); ++t)
            numeric_session.structure_functions.range_warnings.add(shares_[t].functions.range_warnings);
    }

private:
    // The block integrand of a share (sample_boxes of vegas.h).
    struct Block {
        SharedIteration& iteration;
        Share& share;
        void stage(std::span<const double> x, double w) { iteration.stage(share, x, w); }
        void evaluate(std::span<double> values) { iteration.evaluate(share, values); }
    };

    void sample_share(Share& share)
    {
        try {
            RandomState& random = *share.context->fresh;
            Block block{*this, share};
            sample_boxes(grid_, strata_, share.first_box, share.last_box, [&random] { return uniform_random(random); },
                         block, share.sums);
        } catch (...) {
            share.failure = std::current_exception();
            stop_ = true;
        }
    }

    // A point of the share up to its matrix element, which evaluate gives
    // with the others of its block.  A stop ends the share between points:
    // Vegas changes its grid only after a whole iteration, so nothing is
    // half done.
    void stage(Share& share, std::span<const double> x, double w)
    {
        const long made = share.calls.load(std::memory_order_relaxed) + 1;
        share.calls.store(made, std::memory_order_relaxed);
        if (&share == &shares_[0] && made % poll_every == 1) {
            if (watcher_.stop_requested(calls(), strata_.total_points())) {
                user_stop_ = true;
                throw StoppedByUser();
            }
        }
        if (stop_.load(std::memory_order_relaxed)) throw StoppedByUser();
        PointContext& c = *share.context;
        StagedPoints& staged = share.staged;
        const std::size_t j = staged.count++;
        staged.vegas_weights[j] = w;
        staged.direct[j] = direct_two_body(*c.kinematics);
        if (staged.direct[j]) {
            // The azimuth's number follows the coordinates in the stream,
            // as make_momenta draws it.
            staged.direct_x[staged.direct_count] = x[0];
            staged.direct_fresh[staged.direct_count++] = uniform_random(*c.fresh);
        } else {
            keep_point(c, staged, j, point_weight(c, x));
        }
        // The other threads start after the first point, so that a stop
        // asked for at once, or a failure there, leaves one call.
        if (made == 1 && &share == &shares_[0]) launch_others();
    }

    // What a point of the block keeps of the point the kinematics hold
    // with its weight.
    static void keep_point(PointContext& c, StagedPoints& staged, std::size_t j, double weight)
    {
        staged.weights[j] = weight;
        const PhaseSpacePoint& point = c.kinematics->point;
        if (weight != 0) {
            if (staged.running_coupling) staged.couplings[j] = strong_coupling_at(point);
            staged.momenta[j].assign(point.slots.begin() + 1, point.slots.begin() + 1 + point.n);
        }
        if (!c.histograms->empty()) {
            staged.points.resize(vegas_block_points);
            staged.points[j] = point;
        }
    }

    // The momenta of the block's direct points, each then kept in its turn.
    static void make_direct_points(PointContext& c, StagedPoints& staged)
    {
        if (staged.direct_count == 0) return;
        Kinematics& kinematics = *c.kinematics;
        const std::size_t n = staged.direct_count;
        two_body_momenta(kinematics, std::span<const double>(staged.direct_x.data(), n),
                         std::span<const double>(staged.direct_fresh.data(), n),
                         std::span<TwoBodyPoint>(staged.direct_points.data(), n));
        const double weight = direct_two_body_weight(kinematics);
        for (std::size_t j = 0, m = 0; j < staged.count; ++j) {
            if (!staged.direct[j]) continue;
            place_two_body(kinematics, staged.direct_points[m++]);
            keep_point(c, staged, j, accepted_weight(c, weight));
        }
        staged.direct_count = 0;
    }

    // The values of the staged points in their order, each filling the
    // distributions with its value times its Vegas weight, so that a
    // histogram's sum over its calls estimates the integral; a call that
    // gives 0 still counts.
    void evaluate(Share& share, std::span<double> values)
    {
        PointContext& c = *share.context;
        StagedPoints& staged = share.staged;
        make_direct_points(c, staged);
        for (std::size_t j = 0; j < staged.count; ++j) {
            double value = 0;
            if (staged.weights[j] != 0) {
                if (staged.running_coupling) c.evaluator->set_strong_coupling(staged.couplings[j]);
                value = weighted_value(c, staged.weights[j], staged.momenta[j]);
            }
            values[j] = value;
            if (!c.histograms->empty())
                fill_distributions(staged.points[j], value * staged.vegas_weights[j], *c.histograms);
        }
        staged.count = 0;
    }

    void launch_others()
    {
        for (std::size_t t = 1; t < shares_.size(); ++t)
            threads_.emplace_back([this, t] { sample_share(shares_[t]); });
    }

    void join()
    {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    const VegasGrid& grid_;
    const VegasStrata& strata_;
    VegasWatcher& watcher_;
    const VegasShareLayout layout_;
    std::vector<Share> shares_;
    std::vector<VegasProcessSums> job_;  // after combine: every process's sums
    std::string job_pole_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    bool user_stop_ = false;
};

}  // namespace

VegasRun::VegasRun(unsigned threads, VegasPartners* partners) : state_(std::make_unique<State>())
{
    state_->threads = resolved_threads(threads);
    state_->partners = partners;
}

VegasRun::~VegasRun() = default;

int VegasRun::dimension() const { return state_->kinematics.dimension; }
unsigned VegasRun::threads() const { return state_->threads; }
const VegasStatistic& VegasRun::statistic() const { return state_->statistic; }
long VegasRun::total_calls() const { return state_->total_calls; }

void VegasRun::use_matrix_elements(MatrixElementSource& source)
{
    state_->matrix_elements = &source;
    state_->event_evaluator.reset();
}

void VegasRun::clear_statistic()
{
    state_->statistic = {};
    state_->total_calls = 0;
    clear_distributions(numeric_session.histograms);
}

VegasPreparation VegasRun::prepare()
{
    State& s = *state_;
    s.prepared = false;
    s.event_evaluator.reset();
    VegasPreparation preparation;
    if (const int refused = check_constraints_and_cuts(preparation.message)) {
        preparation.code = refused;
        return preparation;
    }
    if (const std::optional<TableRowError> error = read_session_regularizations()) {
        preparation.message = "Can not evaluate regularization paremeters$" + without_last_line_end(error->message);
        preparation.code = 3;
        return preparation;
    }
    const std::array<double, 2> beta = interpreter.nin == 2 ? prepare_beams(preparation) : std::array<double, 2>{};
    s.kinematics = Kinematics{};
    const KinematicInput input = kinematic_input(beta);
    const int failure = init_kinematics(input, s.kinematics);
    if (failure == kinematics_status::energy_too_small) {
        preparation.message = "Energy is too small!$" + threshold_text(input);
        preparation.code = -1;
        return preparation;
    }
    if (failure == kinematics_status::unplaced) {
        preparation.message = unplaced_text(s.kinematics.unplaced);
        preparation.code = -2;
        return preparation;
    }
    // The scheme dialogue only builds chains of splittings.
    if (failure != kinematics_status::ok)
        internal_error("VegasRun::prepare", "init_kinematics refused the kinematic scheme");
    if (const std::optional<PoleInMassRange> pole = find_pole_in_mass_range(s.kinematics)) {
        preparation.message = without_last_line_end(pole->message);
        preparation.code = -2;
        return preparation;
    }
    // At most six particles and two beams: at most nine dimensions.
    s.grid = make_vegas_grid(s.kinematics.dimension);
    if (!s.grid) internal_error("VegasRun::prepare", "more dimensions than a Vegas grid holds");
    // Every run starts with empty distributions, over the ranges the
    // parameters give now.
    if (const std::optional<TableRowError> error = read_session_distributions())
        preparation.distributions_fault = error->message;
    clear_statistic();
    s.prepared = true;
    return preparation;
}

VegasRunOutcome VegasRun::run(int iterations, long calls, VegasWatcher& watcher)
{
    State& s = *state_;
    const std::optional<VegasStrata> strata = vegas_strata(calls, s.kinematics.dimension);
    if (!s.prepared || !strata) internal_error("VegasRun::run", "an unprepared run or fewer than two calls");
    const unsigned threads = static_cast<unsigned>(std::min<long>(s.threads, strata->boxes));
    const VegasShareLayout layout = s.partners ? s.partners->layout(threads) : VegasShareLayout{0, threads};
    numeric_session.structure_functions.range_warnings = {};
    s.evaluators.clear();
    s.event_evaluator.reset();
    for (unsigned t = 0; t < threads; ++t)
        s.evaluators.push_back(s.matrix_elements->evaluator(numeric_session.subprocess, t));
    VegasRunOutcome outcome;
    for (int j = 1; j <= iterations; ++j) {
        watcher.iteration_started(j, strata->total_points());
        // An iteration that is not counted leaves the distributions as they were.
        const std::vector<Histogram> filled_before = numeric_session.histograms;
        SharedIteration iteration(s.kinematics, *s.grid, *strata, s.evaluators, layout, s.partners, watcher);
        iteration.sample();
        iteration.add_range_warnings();
        if (s.partners) iteration.combine(*s.partners);
        const auto pole_met = [&](const std::string& text) {
            numeric_session.histograms = filled_before;
            outcome.end = VegasRunEnd::pole_met;
            outcome.stopped_calls = iteration.calls();
            outcome.failure = text;
            return outcome;
        };
        if (!iteration.job_pole().empty()) return pole_met(iteration.job_pole());
        if (const std::exception_ptr failure = iteration.failure()) {
            try {
                std::rethrow_exception(failure);
            } catch (const NumericFailure& pole) {
                return pole_met(pole.what());
            }
        }
        if (iteration.user_stop()) {
            numeric_session.histograms = filled_before;
            outcome.end = VegasRunEnd::stopped;
            outcome.stopped_calls = iteration.calls();
            return outcome;
        }
        VegasIterationResult result;
        result.iteration = j;
        iteration.finish(*s.grid, result);
        s.total_calls += result.calls;
        add_iteration(s.statistic, result.integral, result.sigma);
        ++outcome.counted;
        watcher.iteration_finished(result);
    }
    return outcome;
}

VegasEventPoint VegasRun::draw_point()
{
    State& s = *state_;
    if (!s.prepared) internal_error("VegasRun::draw_point", "the run was not prepared");
    if (!s.event_evaluator) s.event_evaluator = s.matrix_elements->evaluator(numeric_session.subprocess, 0);
    const VegasRandom random = [] { return uniform_random(); };
    PointContext c{&s.kinematics,          &numeric_session.structure_functions, nullptr, s.event_evaluator.get(),
                   &numeric_util.random, 0, 0, {}};
    std::array<double, VegasGrid::max_dimension> x{};
    const std::span<double> point_x(x.data(), static_cast<std::size_t>(s.grid->dimension));
    const double w = vegas_point(*s.grid, random, point_x);
    VegasEventPoint event;
    const double value = point_value(c, point_x);
    event.status = c.status;
    if (value == 0) return event;
    event.weight = value * w;
    const PhaseSpacePoint& point = s.kinematics.point;
    event.momenta.assign(point.slots.begin() + 1, point.slots.begin() + 1 + point.n);
    return event;
}

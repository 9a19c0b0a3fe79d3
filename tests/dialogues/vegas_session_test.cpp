// The Vegas session on hand-made subprocesses: cross sections and widths of
// a constant |M|^2 against flux times phase-space volume, the protocol lines,
// the weighted mean with its chi-squared, "Clear statistic" keeping the
// adapted grid, the boost to the lab frame, and the refusals; then the
// cross section of e+e- -> mu+mu- of the delivered QED against its
// textbook formula; the run without the menu on one and several threads.
#include "dialogues/vegas_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "hand_made_session.h"
#include "dialogues/vegas_run.h"
#include "unwatched_stages.h"
#include "base/progress.h"
#include "calculation/calculation.h"
#include "model/model_tables.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gev2_to_pb = 389379660;

double kallen(double s, double ma, double mb) { return (s - (ma + mb) * (ma + mb)) * (s - (ma - mb) * (ma - mb)); }

struct IterationLine {
    int iteration = 0;
    double integral = 0, error_percent = 0;
    long calls = 0;
};
struct MeanLine {
    double mean = 0, error_percent = 0;
    long calls = 0;
    double chi2 = 0;
};

std::optional<IterationLine> iteration_line(const std::string& row) {
    IterationLine line;
    char rest = 0;
    if (std::sscanf(row.c_str(), "%3d %lf %lf %ld %c", &line.iteration, &line.integral, &line.error_percent,
                    &line.calls, &rest) != 4)
        return std::nullopt;
    return line;
}

std::optional<MeanLine> mean_line(const std::string& row) {
    MeanLine line;
    if (std::sscanf(row.c_str(), " < > %lf %lf %ld %lf", &line.mean, &line.error_percent, &line.calls, &line.chi2) != 4)
        return std::nullopt;
    return line;
}

class VegasSession : public HandMadeSession {
protected:
    // Starts the integration as often as asked, remembering the screen at
    // each "Integration is over", then leaves the menu.
    std::vector<std::vector<std::string>> run(int starts, std::string& message, int& result) {
        std::vector<std::vector<std::string>> screens(static_cast<std::size_t>(starts));
        for (auto& screen : screens) {
            keys({key::enter});
            answers.push_back([this, &screen](MouseEvent&) {
                screen = screen_text();
                return ' ';
            });
        }
        keys({key::esc});
        session_defaults();
        result = vegas_session(message);
        return screens;
    }
    std::vector<std::vector<std::string>> run(int starts = 1) {
        std::string message;
        int result = -2;
        auto screens = run(starts, message, result);
        EXPECT_EQ(result, 0) << message;
        return screens;
    }
    static std::vector<IterationLine> iterations(const std::vector<std::string>& screen) {
        std::vector<IterationLine> lines;
        for (int row = 12; row <= 24; ++row)
            if (auto line = iteration_line(screen[row - 1].substr(0, 54))) lines.push_back(*line);
        return lines;
    }
    // The mean line lowest on the screen (the newest, when the protocol has
    // not wrapped).
    static std::optional<MeanLine> mean(const std::vector<std::string>& screen) {
        std::optional<MeanLine> last;
        for (int row = 12; row <= 24; ++row)
            if (auto line = mean_line(screen[row - 1].substr(0, 54))) last = line;
        return last;
    }
    // |M|^2 = (p1.p3)^k, peaked backward for large k, for every subprocess.
    static void backward_peak(int k) {
        for (SubprocessEntry& entry : interpreter.subprocesses)
            entry.diagrams[0].numerator = {{1, std::vector<int>(static_cast<std::size_t>(k), product(1, 3))}};
    }
};

struct ConstantCase {
    const char* story;
    int nin;
    std::vector<double> masses;
    double energy;
    double expected;  // pb or GeV
};

TEST_F(VegasSession, ConstantMatrixElementGivesFluxTimesPhaseSpace) {
    const double s = 100.0 * 100.0;
    const std::vector<ConstantCase> cases = {
        {"massless 2->2", 2, {0, 0, 0, 0}, 100, gev2_to_pb / (16 * pi * s)},
        {"massive 2->2", 2, {5, 10, 30, 50}, 100,
         gev2_to_pb * std::sqrt(kallen(s, 30, 50)) / (8 * pi * s) / (2 * std::sqrt(kallen(s, 5, 10)))},
        {"1->2 decay", 1, {100, 20, 45}, 0, std::sqrt(kallen(s, 20, 45)) / (8 * pi * s) / (2 * 100)},
        {"massless 2->3", 2, {0, 0, 0, 0, 0}, 100, gev2_to_pb * s / (256 * pi * pi * pi) / (2 * s)},
        {"massless 1->3 decay", 1, {100, 0, 0, 0}, 0, s / (256 * pi * pi * pi) / (2 * 100)},
    };
    for (const ConstantCase& c : cases) {
        make_process(c.nin, c.masses, c.energy);
        const auto screens = run(1);
        const auto lines = iterations(screens[0]);
        ASSERT_EQ(lines.size(), 5u) << c.story;
        const auto m = mean(screens[0]);
        ASSERT_TRUE(m) << c.story;
        // Two-body phase space is flat in the cosine: Vegas is exact there,
        // and only the four printed digits limit the agreement.
        const double allowed = std::max(5e-5, 5 * m->error_percent / 100);
        EXPECT_NEAR(m->mean / c.expected, 1, allowed) << c.story;
        EXPECT_EQ(m->calls, 5 * lines[0].calls) << c.story;
        interpreter = InterpreterState{};
    }
}

TEST_F(VegasSession, ProtocolLinesAndTheMeanOnlyAfterTwoIterations) {
    make_process(2, {0, 0, 0, 0}, 100);
    backward_peak(2);
    numeric_session.itmx = 1;
    const auto screens = run(2);
    const auto& first = screens[0];
    EXPECT_EQ(first[10].substr(0, 54), " #IT   Cross section [pb]  Error %    nCall    chi**2 ");
    const auto one = iteration_line(first[11]);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->iteration, 1);
    EXPECT_EQ(one->calls, 10000);  // d = 1: 5000 strata of 2 points
    char expected[64];
    std::snprintf(expected, sizeof expected, "%3d    %12.4E     %10.2E %8d ", 1, one->integral, one->error_percent, 10000);
    EXPECT_EQ(first[11].substr(0, 44), expected);
    EXPECT_EQ(first[12].substr(0, 54), std::string(54, '-'));
    EXPECT_FALSE(mean(first));

    const auto& second = screens[1];
    EXPECT_EQ(iterations(second).size(), 2u);
    const auto m = mean(second);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->calls, 20000);
    EXPECT_EQ(second[13].substr(0, 4), " < >");
    EXPECT_EQ(second[14].substr(0, 54), std::string(54, '-'));
    // The end-of-run box stands right of the protocol.
    EXPECT_EQ(second[17].substr(54, 25).find("Integration is over"), 3u);
}

TEST_F(VegasSession, ProtocolWrapsToItsFirstRowAtTheBottom) {
    make_process(2, {0, 0, 0, 0}, 100);
    numeric_session.itmx = 15;
    numeric_session.ncall = 100;
    const auto screens = run(1);
    const auto& screen = screens[0];
    // Lines 1..13 fill rows 12..24; 14 and 15 overwrite rows 12 and 13,
    // the mean goes to row 14 and its mark over line 4 in row 15.
    EXPECT_EQ(iteration_line(screen[11])->iteration, 14);
    EXPECT_EQ(iteration_line(screen[12])->iteration, 15);
    EXPECT_EQ(screen[13].substr(0, 4), " < >");
    EXPECT_EQ(screen[14].substr(0, 54), std::string(54, '-'));
    EXPECT_EQ(iteration_line(screen[15])->iteration, 5);
    EXPECT_EQ(iteration_line(screen[23])->iteration, 13);
}

TEST_F(VegasSession, ClearStatisticRestartsTheMeanButKeepsTheAdaptedGrid) {
    // |M|^2 = 1/(Q^2 - t)^2 with Q = 3 GeV: a forward peak 10^6 times its
    // backward value, which a uniform grid samples badly.
    make_process(2, {0, 0, 0, 0}, 100);
    SubprocessEntry& entry = interpreter.subprocesses[0];
    entry.denominators = {{1, 1, 0, {1, 3}}};
    entry.diagrams[0].denominators = {{2, 0}};
    numeric_session.ncall = 1000;
    numeric_session.itmx = 3;
    std::vector<std::string> before, cleared, after;
    keys({key::enter});
    answers.push_back([&](MouseEvent&) { before = screen_text(); return ' '; });
    keys({key::down, key::down, key::down, key::enter});
    answers.push_back([&](MouseEvent&) { cleared = screen_text(); return ' '; });
    keys({key::up, key::up, key::up, key::enter});
    answers.push_back([&](MouseEvent&) { after = screen_text(); return ' '; });
    keys({key::esc});
    session_defaults();
    std::string message;
    ASSERT_EQ(vegas_session(message), 0);
    EXPECT_TRUE(shows(cleared, "Old results for integral"));
    EXPECT_TRUE(shows(cleared, "Grid information is saved"));
    const auto first = iterations(before), later = iterations(after);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(later.size(), 6u);
    // The first iteration after the clear already samples along the peak.
    EXPECT_LT(later[3].error_percent, first[0].error_percent / 10);
    const auto m = mean(after);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->calls, 3 * 1000);  // only the runs since the clear
    // t = -(s/2)(1 - cos): the mean over the cosine of 1/(9 - t)^2 is (1/9 - 1/(9 + s))/s.
    const double s = 1e4;
    const double expected = gev2_to_pb / (16 * pi * s) * (1 / 9.0 - 1 / (9 + s)) / s;
    EXPECT_NEAR(m->mean / expected, 1, 5 * m->error_percent / 100);
}

TEST_F(VegasSession, ItmxAndNcallAreReadInTheMenuAndKept) {
    make_process(2, {0, 0, 0, 0}, 100);
    keys({key::down, key::enter});
    for (char c : std::string("2\r")) keys({c});
    keys({key::down, key::enter});
    for (char c : std::string("500\r")) keys({c});
    snapshot_then(key::up);
    keys({key::up, key::enter, ' ', key::esc});
    session_defaults();
    std::string message;
    EXPECT_EQ(vegas_session(message), 0);
    EXPECT_EQ(cells(shot, 56, 9, 24), " Itmx   =    2          ");
    EXPECT_EQ(cells(shot, 56, 10, 24), " nCall  =    500        ");
    EXPECT_EQ(numeric_session.itmx, 2);
    EXPECT_EQ(numeric_session.ncall, 500);
}

TEST_F(VegasSession, TooFewCallsRunNothing) {
    for (long calls : {1L, 0L, -7L}) {
        make_process(2, {0, 0, 0, 0}, 100);
        numeric_session.ncall = calls;
        keys({key::enter});
        snapshot_then(' ');
        keys({key::esc});
        session_defaults();
        std::string message;
        EXPECT_EQ(vegas_session(message), 0);
        EXPECT_TRUE(shot_shows("nCall must be at least 2")) << calls;
        EXPECT_TRUE(iterations(shot).empty()) << calls;
        interpreter = InterpreterState{};
    }
}

TEST_F(VegasSession, SetUpFailuresReturnTheirMessages) {
    make_process(2, {0, 0, 50, 50}, 90);
    session_defaults();
    std::string message;
    EXPECT_EQ(vegas_session(message), -1);  // no key is read
    EXPECT_EQ(message, "Energy is too small!$sqrt(s) = 90 GeV is below the threshold 100 GeV");

    interpreter = InterpreterState{};
    make_process(1, {10, 6, 6}, 0);
    session_defaults();
    EXPECT_EQ(vegas_session(message), -1);
    EXPECT_EQ(message, "Energy is too small!$The outgoing masses add up to 12 GeV");

    interpreter = InterpreterState{};
    make_process(2, {0, 0, 0, 0}, 90);
    session_defaults();
    model.parameters.back().expression = "2*Unknown";
    EXPECT_EQ(vegas_session(message), 1);
    EXPECT_EQ(message, "Can not evaluate constraints$ (the expression of F)");
}

TEST_F(VegasSession, FailedPointsMarkTheIteration) {
    make_process(2, {0, 0, 0, 0}, 100);
    // A factor denominator that vanishes everywhere.
    interpreter.subprocesses[0].diagrams[0].factor_denominator = {{1, {product(1, 2)}}, {-1, {product(1, 2)}}};
    numeric_session.itmx = 2;
    keys({key::enter});
    snapshot_then(' ');
    keys({key::esc});
    session_defaults();
    std::string message;
    ASSERT_EQ(vegas_session(message), 0);
    const auto& screen = shot;
    EXPECT_EQ(screen[12].substr(0, 28), " A pole into the phase space");
    EXPECT_EQ(colour(shot_colours, 2, 13), "47");
    EXPECT_EQ(iteration_line(screen[11])->integral, 0);
    EXPECT_EQ(iteration_line(screen[13])->iteration, 2);
    EXPECT_EQ(screen[14].substr(0, 28), " A pole into the phase space");
}

TEST_F(VegasSession, DecaysShowAWidth) {
    make_process(1, {100, 0, 0}, 0);
    const auto screens = run(1);
    EXPECT_EQ(screens[0][10].substr(0, 54), " #IT    Width     [Gev]    Error %    nCall    chi**2 ");
}

TEST_F(VegasSession, BoostToTheLabFrame) {
    // Massless beams of 45.6 and 30 GeV: their centre-of-mass frame moves
    // with rapidity 0.5 ln(45.6/30).
    const double sqrt_s = 2 * std::sqrt(45.6 * 30), half = sqrt_s / 2;
    PhaseSpacePoint point;
    point.n = 3;
    point.slots = {{}, {half, 0, 0, half}, {half, 0, 0, -half}, {7, 1, 2, 3}};
    const FourVector third = point.slots[3];
    to_lab_frame(point, 0.5 * std::log(45.6 / 30));
    EXPECT_NEAR(point.slots[1].pz, 45.6, 1e-12);
    EXPECT_NEAR(point.slots[1].e, 45.6, 1e-12);
    EXPECT_NEAR(point.slots[2].pz, -30, 1e-12);
    EXPECT_NEAR(point.slots[2].e, 30, 1e-12);
    EXPECT_NEAR(dot(point.slots[3], point.slots[3]), dot(third, third), 1e-12);
    EXPECT_EQ(point.slots[3].px, 1);
    EXPECT_EQ(point.slots[3].py, 2);
}

TEST_F(VegasSession, RapidityLeavesInvariantResultsAlone) {
    std::vector<std::vector<std::string>> screens;
    for (double y : {0.0, 0.7}) {
        make_process(2, {0, 0, 0, 0}, 100);
        backward_peak(3);
        numeric_util.random = RandomState{};
        keys({key::enter});
        answers.push_back([&](MouseEvent&) { screens.push_back(screen_text()); return ' '; });
        keys({key::esc});
        session_defaults();
        numeric_session.rapidity = y;
        std::string message;
        EXPECT_EQ(vegas_session(message), 0);
        interpreter = InterpreterState{};
    }
    ASSERT_EQ(screens.size(), 2u);
    for (int row = 12; row <= 18; ++row) EXPECT_EQ(screens[0][row - 1], screens[1][row - 1]) << "row " << row;
}

TEST_F(VegasSession, LeavingClearsTheProtocol) {
    make_process(2, {0, 0, 0, 0}, 100);
    run(1);
    for (int row = 11; row <= 25; ++row) EXPECT_EQ(cells(1, row, 54), std::string(54, ' ')) << "row " << row;
}

// e+e- -> mu+mu- through the photon of the delivered QED, calculated in the
// test, integrated by Vegas: sigma = 4 pi alpha^2/(3 s) beta (3 - beta^2)/2.
class VegasOnCalculatedQed : public HandMadeSession {
protected:
    // Generates, squares and calculates the process in the delivered QED
    // (model 1) into the test's directory, without drawing.
    void calculate_muon_pairs() {
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        load_model_tables(1);
        ASSERT_EQ(parse_model(1, true), 1) << model.error_text;
        work_paths.work_prefix = workdir.string() + "/";
        set_plain_process({"e1", "E1"}, {"e2", "E2"}, 500);
        ASSERT_GT(generate_unwatched(diagrams.process).diagrams, 0);
        ASSERT_GT(square_unwatched(diagrams.process).squared, 0);
        StageProgress<CalculationReport> silent;
        calculate_all(diagrams.process, silent);
    }
};

TEST_F(VegasOnCalculatedQed, MuonPairsAgreeWithTheTextbookCrossSection) {
    calculate_muon_pairs();
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    for (double sqrt_s : {10.0, 0.25}) {
        interpreter.energy = sqrt_s;
        keys({key::enter});
        std::vector<std::string> screen;
        answers.push_back([&](MouseEvent&) { screen = screen_text(); return ' '; });
        keys({key::esc});
        session_defaults();
        std::string message;
        ASSERT_EQ(vegas_session(message), 0) << message;
        MeanLine m;
        bool found = false;
        for (int row = 12; row <= 24 && !found; ++row)
            found = std::sscanf(screen[row - 1].c_str(), " < > %lf %lf %ld %lf", &m.mean, &m.error_percent, &m.calls,
                                &m.chi2) == 4;
        ASSERT_TRUE(found);
        const double alpha = std::pow(*find_parameter_value("EE"), 2) / (4 * pi);
        const double mmu = *find_parameter_value("Mmu"), s = sqrt_s * sqrt_s;
        const double beta = std::sqrt(1 - 4 * mmu * mmu / s);
        const double expected = gev2_to_pb * 4 * pi * alpha * alpha / (3 * s) * beta * (3 - beta * beta) / 2;
        EXPECT_NEAR(m.mean / expected, 1, std::max(2e-4, 5 * m.error_percent / 100)) << sqrt_s << " GeV";
    }
}

// The run without the menu, as the menu and the batch runs use it.
class SilentWatcher : public VegasWatcher {
public:
    void iteration_finished(const VegasIterationResult& result) override { results.push_back(result); }
    std::vector<VegasIterationResult> results;
};

std::vector<VegasIterationResult> run_iterations(unsigned threads, int iterations = 5, long calls = 10000) {
    numeric_util.random = RandomState{};  // as at program start
    VegasRun run(threads);
    const VegasPreparation preparation = run.prepare();
    EXPECT_EQ(preparation.code, 0) << preparation.message;
    SilentWatcher watcher;
    EXPECT_EQ(run.run(iterations, calls, watcher).end, VegasRunEnd::completed);
    return watcher.results;
}

// The numbers the one-stream loop gave for e+e- -> mu+mu- at 10 GeV before
// the loop was shared among threads, from the program's first random number.
TEST_F(VegasOnCalculatedQed, OneThreadRepeatsTheIterationsOfTheSingleLoopExactly) {
    calculate_muon_pairs();
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    interpreter.energy = 10;
    session_defaults();
    const struct {
        double integral, sigma;
    } recorded[] = {{868.54537367592945, 0.00084226224963997035},
                    {868.54603436890397, 0.00075142821462117506},
                    {868.54595505475277, 0.00073611780163504188},
                    {868.54380492207042, 0.00071502658006809567},
                    {868.54633365999723, 0.00072397574732802658}};
    const std::vector<VegasIterationResult> results = run_iterations(1);
    ASSERT_EQ(results.size(), 5u);
    for (std::size_t k = 0; k < results.size(); ++k) {
        EXPECT_EQ(results[k].integral, recorded[k].integral) << "iteration " << k + 1;
        EXPECT_EQ(results[k].sigma, recorded[k].sigma) << "iteration " << k + 1;
        EXPECT_EQ(results[k].calls, 10000);
    }
}

// Four threads: the same numbers from the same seed, and a mean within the
// errors of the one-thread mean.
TEST_F(VegasOnCalculatedQed, FourThreadsReproduceThemselvesAndAgreeWithOne) {
    calculate_muon_pairs();
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    interpreter.energy = 10;
    session_defaults();
    const auto mean_of = [](const std::vector<VegasIterationResult>& results) {
        VegasStatistic statistic;
        for (const VegasIterationResult& r : results) add_iteration(statistic, r.integral, r.sigma);
        return std::pair{weighted_mean(statistic), weighted_error(statistic)};
    };
    const std::vector<VegasIterationResult> first = run_iterations(4), again = run_iterations(4);
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(again.size(), 5u);
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].integral, again[k].integral) << "iteration " << k + 1;
        EXPECT_EQ(first[k].sigma, again[k].sigma) << "iteration " << k + 1;
        EXPECT_EQ(first[k].calls, 10000);
    }
    const auto [four, four_error] = mean_of(first);
    const auto [one, one_error] = mean_of(run_iterations(1));
    EXPECT_LT(std::fabs(four - one), 3 * std::hypot(four_error, one_error)) << four << " against " << one;
}

// Every call fills the histograms with its value times the Vegas weight,
// so that a histogram over the whole range of its variable sums to the
// integral of the iteration, also when several threads fill copies.
TEST_F(VegasSession, HistogramsSumToTheIntegralOnSeveralThreads) {
    make_process(2, {0, 0, 0, 0}, 100);
    backward_peak(2);
    numeric_session.distributions.rows = {"C13          |-1           |1            "};
    session_defaults();
    const std::vector<VegasIterationResult> results = run_iterations(3, 1, 20000);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(numeric_session.histograms.size(), 1u);
    const Histogram& h = numeric_session.histograms[0];
    double sum = 0;
    for (double bin : h.sum) sum += bin;
    EXPECT_EQ(h.fills, results[0].calls);
    EXPECT_NEAR(sum / h.fills, results[0].integral, 1e-12 * results[0].integral);
}

}  // namespace

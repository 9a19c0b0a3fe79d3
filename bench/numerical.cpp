// Integrates a few Standard Model processes with Vegas (5 iterations of
// 10^5 calls) from their stored results and prints, per process, the cross
// section with its error and chi-squared, and the squared-matrix-element
// evaluations per second of the interpreter and of the compiled C code that
// the C writer makes from the same results (timed on the same points);
// then the points per second of the whole Vegas loop on 1, 2, 4 and all
// cores beside the matrix element's own rate, and through the interpreter
// beside the compiled C code loaded into the session, on one thread and
// all; then e+e- -> mu+mu- gamma with cuts, sampled flat and with regularizations,
// with the relative error for 10^5 calls beside the time; then Drell-Yan
// u ubar -> mu+mu- from a proton and an antiproton with the CTEQ4M
// densities, with the points per second with and without the densities;
// last the unweighted events per second of e+e- -> mu+mu- and u ubar -> t tbar.
//   build/bench/numerical [installation directory]
// The C code is compiled with $CC (else cc) -O2 against the numerical
// package of the installation directory.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ladder.h"
#include "calculation/calculation.h"
#include "diagrams/process.h"
#include "dialogues/compiled_build.h"
#include "dialogues/compiled_library.h"
#include "dialogues/event_run.h"
#include "dialogues/numeric_session.h"
#include "dialogues/vegas_run.h"
#include "dialogues/vegas_session.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "numeric/interpreter.h"
#include "numeric/phase_space.h"
#include "numeric/structure_functions.h"
#include "numeric/util/random.h"
#include "numeric/vegas.h"
#include "output/c_writer.h"
#include "tests/support/unwatched_stages.h"

namespace fs = std::filesystem;

namespace {

constexpr long calls_per_iteration = 100000;
constexpr int iterations = 5;
constexpr std::size_t timed_points = 20000;
constexpr int best_of = 3;  // runs of each loop rate, the fastest taken

struct VegasFigures {
    double mean = 0, error = 0, chi2 = 0;
    long evaluations = 0;
    long calls = 0;
    double seconds = 0;
    std::vector<std::vector<FourVector>> sample;  // momenta of the last points, for the C timing
};

// With beta the beams carry structure functions of those exponents, whose
// densities multiply the weight when with_densities is set.
VegasFigures integrate(const std::array<double, 2>& beta = {}, bool with_densities = false) {
    Kinematics kinematics;
    VegasFigures figures;
    if (init_kinematics(kinematic_input(beta), kinematics) != 0) return figures;
    VegasGrid grid = *make_vegas_grid(kinematics.dimension);
    const VegasRandom random = [] { return uniform_random(); };
    VegasStatistic statistic;
    std::vector<FourVector> momenta;
    Progress going_on;
    const auto start = std::chrono::steady_clock::now();
    const VegasIntegrand integrand = [&](std::span<const double> x, double) {
        ++figures.calls;
        double weight = 0;
        make_momenta(kinematics, x, random, weight);
        if (weight == 0) return 0.0;
        const PhaseSpacePoint& point = kinematics.point;
        if (with_densities) weight *= beam_densities(kinematics);
        if (cut_factor(point, numeric_session.cut_records) == 0) return 0.0;
        momenta.assign(point.slots.begin() + 1, point.slots.begin() + 1 + point.n);
        if (figures.sample.size() < timed_points) figures.sample.push_back(momenta);
        ++figures.evaluations;
        int status = 0;
        const double value = squared_matrix_element(numeric_session.subprocess, momenta, status, going_on);
        return status ? 0.0 : weight * value;
    };
    for (int k = 0; k < iterations; ++k) {
        double integral = 0, sigma = 0;
        vegas_iteration(grid, calls_per_iteration, 1.5, random, integrand, integral, sigma);
        add_iteration(statistic, integral, sigma);
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.mean = weighted_mean(statistic);
    figures.error = weighted_error(statistic);
    figures.chi2 = weighted_chi_squared(statistic);
    return figures;
}

// The compiled C code's evaluations per second on the sample, or 0 when
// it could not be built or run.
double compiled_rate(const fs::path& work, const fs::path& share, const VegasFigures& figures, double& sum) {
    StageProgress<COutputReport> panel;
    StageProgress<WalkReport> walk;
    if (write_c_output({diagrams.process, model.parameters}, panel, walk) != 1) return 0;
    std::ofstream points(work / "points.txt");
    points.precision(17);
    for (const auto& p : figures.sample) {
        points << numeric_session.subprocess;
        for (const FourVector& q : p) points << ' ' << q.e << ' ' << q.px << ' ' << q.py << ' ' << q.pz;
        points << '\n';
    }
    points.close();
    // Paths are quoted for the shell; those made here hold no single quote.
    auto quoted = [](const fs::path& path) {
        std::string text(1, '\'');
        text += path.string();
        text += '\'';
        return text;
    };
    const char* cc = std::getenv("CC");
    std::ostringstream build;
    build << (cc ? cc : "cc") << " -O2 -I " << quoted(share / "numerical") << " -o " << quoted(work / "timing") << ' '
          << quoted(fs::path(QUORVEL_BENCH) / "sqme_timing.c");
    for (const auto& entry : fs::directory_iterator(work / "results"))
        if (entry.path().extension() == ".c") build << ' ' << quoted(entry.path());
    build << " -lm";
    if (std::system(build.str().c_str()) != 0) return 0;
    std::ostringstream run;
    run << quoted(work / "timing") << " <" << quoted(work / "points.txt") << " >" << quoted(work / "timing.txt");
    if (std::system(run.str().c_str()) != 0) return 0;
    std::ifstream out(work / "timing.txt");
    double rate = 0;
    out >> rate >> sum;
    return rate;
}

// The particle number (1-based) of a name in the current subprocess.
int particle_number(const std::string& name) {
    const std::vector<std::string>& names = interpreter.subprocesses.front().names;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return static_cast<int>(k) + 1;
    return 0;
}

// A fresh working directory under work with the process calculated and its
// results loaded: model (2 the Standard Model) at energy in GeV.
bool calculated_process(const fs::path& share, const fs::path& work, const Collision& collision, double energy,
                        int model_number = 2) {
    fs::remove_all(work);
    fs::create_directories(work / "tmp");
    fs::create_directories(work / "results");
    if (!load_standard_model(share.string(), work.string() + "/", model_number)) return false;
    work_paths.install_prefix = share.string() + "/";
    set_collision(collision, energy);
    if (generate_unwatched(diagrams.process).diagrams == 0 || square_unwatched(diagrams.process).squared == 0)
        return false;
    StageProgress<CalculationReport> calculation;
    calculate_all(diagrams.process, calculation);
    return load_results(diagrams.process, model.parameters) == LoadResult::loaded;
}

// e+e- -> mu+mu- gamma at 200 GeV, the photon above 10 GeV at any angle to
// the beams and 5 degrees from the muons, sampled flat and with the Z and
// the photon's collinear electron propagators regularized: the relative
// error scaled to 10^5 calls beside the time.
void radiative_return(const fs::path& share, const fs::path& work) {
    if (!calculated_process(share, work, Collision{{"e1", "E1"}, {"e2", "E2", "A"}}, 200)) return;
    session_defaults();
    const std::string photon = std::to_string(particle_number("A")), mu = std::to_string(particle_number("e2")),
                      antimu = std::to_string(particle_number("E2"));
    numeric_session.cuts.rows = {"E" + photon + "|10|", "A" + photon + mu + "|5|", "A" + photon + antimu + "|5|"};
    std::printf("\n%-40s %14s %14s %8s\n", "e1,E1 -> e2,E2,A at 200 GeV", "sigma [pb]", "error/10^5 [%]", "time [s]");
    for (const bool regularized : {false, true}) {
        numeric_session.regularization.rows.clear();
        if (regularized)
            numeric_session.regularization.rows = {mu + antimu + "|MZ|wZ|2", "1" + photon + "|Me|0|1",
                                                   "2" + photon + "|Me|0|1"};
        if (read_session_cuts() || read_session_regularizations()) {
            std::printf("  the tables of the benchmark do not read\n");
            return;
        }
        const VegasFigures figures = integrate();
        const double per_1e5 = 100 * figures.error / figures.mean *
                               std::sqrt(static_cast<double>(figures.calls) / 1e5);
        std::printf("  %-38s %14.6E %14.3f %8.2f\n", regularized ? "Z and collinear photons regularized" : "flat",
                    figures.mean, per_1e5, figures.seconds);
    }
}

// u ubar -> mu+mu- at 1800 GeV, the u from a proton and the ubar from an
// antiproton (CTEQ4M at the constant scale 91.187 GeV), 60 < M(mu mu) <
// 120 GeV with the Z line in s-hat: the cross section, and the points per
// second with the densities evaluated at every point and without them
// (the same sampling of the fractions, the weight alone).
void drell_yan(const fs::path& share, const fs::path& work) {
    if (!calculated_process(share, work, Collision{{"u", "U"}, {"e2", "E2"}}, 1800)) return;
    session_defaults();
    const std::string mu = std::to_string(particle_number("e2")), antimu = std::to_string(particle_number("E2"));
    numeric_session.cuts.rows = {"M" + mu + antimu + "|60|120"};
    numeric_session.regularization.rows = {mu + antimu + "|MZ|wZ|2"};
    if (read_session_cuts() || read_session_regularizations()) {
        std::printf("  the tables of the benchmark do not read\n");
        return;
    }
    StructureFunctionState& beams = numeric_session.structure_functions;
    beams.beam(1).kind = beams.beam(2).kind = StructureKind::cteq4m;
    beams.beam(2).cteq.antiproton = true;
    std::array<double, 2> beta{};
    try {
        for (int beam = 1; beam <= 2; ++beam)
            beta[static_cast<std::size_t>(beam - 1)] =
                beam_exponent(beams, beam, beam == 1 ? "u" : "U", 1800).prepared.beta;
    } catch (const StructureFunctionUnavailable& failure) {
        std::printf("  %s\n", failure.what());
        return;
    }
    std::printf("\n%-40s %14s %14s %8s\n", "u,U -> e2,E2 at 1800 GeV, p pbar", "sigma [pb]", "points/s", "time [s]");
    for (const bool with_densities : {true, false}) {
        const VegasFigures figures = integrate(beta, with_densities);
        std::printf("  %-38s %14.6E %14.0f %8.2f\n", with_densities ? "with the CTEQ4M densities" : "without them",
                    figures.mean, figures.calls / figures.seconds, figures.seconds);
    }
}

// Unweighted events per second (Les Houches files, 10^4 events after 5
// iterations of 10^5 calls, the search for the largest weight among 10^5
// points included) of e+e- -> mu+mu- at 200 GeV and of u ubar -> t tbar at
// 1960 GeV from a proton and an antiproton with CTEQ4M, with the share of
// drawn points that became events.
void event_rates(const fs::path& share, const fs::path& work) {
    struct Case {
        const char* name;
        Collision collision;
        double energy;
        bool densities;
    };
    const Case cases[] = {{"e1,E1 -> e2,E2 at 200 GeV", {{"e1", "E1"}, {"e2", "E2"}}, 200, false},
                          {"u,U -> t,T at 1960 GeV, p pbar", {{"u", "U"}, {"t", "T"}}, 1960, true}};
    std::printf("\n%-40s %14s %14s %10s\n", "unweighted events", "sigma [pb]", "events/s", "accepted");
    for (const Case& c : cases) {
        if (!calculated_process(share, work, c.collision, c.energy)) return;
        numeric_session = NumericSessionState{};  // no tables of the benchmarks before
        session_defaults();
        if (c.densities) {
            StructureFunctionState& beams = numeric_session.structure_functions;
            beams.beam(1).kind = beams.beam(2).kind = StructureKind::cteq4m;
            beams.beam(2).cteq.antiproton = true;
        }
        VegasRun run(1);
        VegasWatcher quiet;
        if (run.prepare().code != 0 || run.run(iterations, calls_per_iteration, quiet).end != VegasRunEnd::completed) {
            std::printf("  %s: the Vegas run fails\n", c.name);
            continue;
        }
        EventSettings settings;
        settings.events = 10000;
        settings.calls = calls_per_iteration;
        EventWatcher watcher;
        const auto start = std::chrono::steady_clock::now();
        const EventRunResult result =
            generate_events(run, {diagrams.process.incoming, diagrams.process.outgoing_count}, settings, watcher);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const UnweightingSource& source = result.subprocesses.front().unweighting;
        std::printf("  %-38s %14.6E %14.0f %10.3f\n", c.name, result.cross_section, result.events / seconds,
                    static_cast<double>(source.accepted) / static_cast<double>(source.drawn));
    }
}

// Points per second of the whole Vegas loop (VegasRun: phase space, cuts,
// matrix element, grid; 5 iterations of 10^6 calls) on 1, 2, 4 and all
// cores, beside the rate of the matrix element alone in the loop's own
// evaluator on 20 000 points of the adapted grid: e+e- -> mu+mu- at 200 GeV
// in QED (model 1) and in the Standard Model, e+e- -> W+W- in the latter.
// Each figure is the best of best_of runs: on a machine that other work
// shares, single runs of a second vary by tens of per cent.
void loop_rates(const fs::path& share, const fs::path& work) {
    struct Case {
        const char* name;
        int model;
        Collision collision;
    };
    const Case cases[] = {{"QED e1,E1 -> e2,E2", 1, {{"e1", "E1"}, {"e2", "E2"}}},
                          {"SM e1,E1 -> e2,E2", 2, {{"e1", "E1"}, {"e2", "E2"}}},
                          {"SM e1,E1 -> W+,W-", 2, {{"e1", "E1"}, {"W+", "W-"}}}};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\n%-22s %14s %14s %6s %14s %14s %14s  (points/s; all = %u cores)\n", "Vegas loop at 200 GeV",
                "matrix element", "loop, 1 thread", "ratio", "2 threads", "4 threads", "all threads", cores);
    for (const Case& c : cases) {
        if (!calculated_process(share, work, c.collision, 200, c.model)) return;
        session_defaults();
        double rates[4] = {};
        const unsigned threads[4] = {1, 2, 4, cores};
        std::vector<std::vector<FourVector>> sample;
        for (int k = 0; k < 4; ++k)
            for (int attempt = 0; attempt < best_of; ++attempt) {
                VegasRun run(threads[k]);
                VegasWatcher quiet;
                if (run.prepare().code != 0) return;
                const auto start = std::chrono::steady_clock::now();
                if (run.run(iterations, 10 * calls_per_iteration, quiet).end != VegasRunEnd::completed) return;
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                rates[k] = std::max(rates[k], run.total_calls() / seconds);
                while (k == 0 && sample.size() < timed_points) {
                    const VegasEventPoint point = run.draw_point();
                    if (point.weight != 0) sample.push_back(point.momenta);
                }
            }
        // The sample's momenta one point after another, each copied into
        // one vector for its evaluation as the loop copies them: the points
        // drawn one by one lie scattered over the heap, and the misses of the
        // cache would count against the matrix element.
        std::vector<FourVector> flat;
        for (const auto& p : sample) flat.insert(flat.end(), p.begin(), p.end());
        const std::size_t n = sample.front().size();
        std::vector<FourVector> point(n);
        PointEvaluator evaluator(1);
        double sum = 0, alone = 0;
        int status = 0;
        for (int attempt = 0; attempt < best_of; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            for (int repeat = 0; repeat < 20; ++repeat)
                for (std::size_t k = 0; k < flat.size(); k += n) {
                    point.assign(flat.begin() + static_cast<std::ptrdiff_t>(k),
                                 flat.begin() + static_cast<std::ptrdiff_t>(k + n));
                    sum += evaluator.squared_matrix_element(point, status);
                }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            alone = std::max(alone, 20 * sample.size() / seconds);
        }
        std::printf("%-22s %14.3g %14.3g %6.2f %14.3g %14.3g %14.3g%s\n", c.name, alone, rates[0], alone / rates[0],
                    rates[1], rates[2], rates[3], sum > 0 ? "" : "  (no sum)");
    }
}

// The whole Vegas loop (as loop_rates, 5 iterations) through the
// interpreter and through the C code compiled into the session's library,
// one loaded copy per thread (compiled_session.h), on one thread and on
// all, beside each path's matrix element alone on 20 000 points of the
// adapted grid: points per second at 200 GeV in the Standard Model.
void compiled_loop_rates(const fs::path& share, const fs::path& work) {
    struct Case {
        const char* name;
        Collision collision;
        long calls;
    };
    const Case cases[] = {{"SM e1,E1 -> e2,E2", {{"e1", "E1"}, {"e2", "E2"}}, 10 * calls_per_iteration},
                          {"SM e1,E1 -> W+,W-", {{"e1", "E1"}, {"W+", "W-"}}, 10 * calls_per_iteration},
                          {"SM e1,E1 -> n2,N2,n3,N3", {{"e1", "E1"}, {"n2", "N2", "n3", "N3"}}, calls_per_iteration}};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\n%-24s %11s %11s %11s %11s %11s %11s  (points/s; all = %u cores)\n", "interpreter | compiled",
                "ME interp.", "ME compiled", "loop interp", "loop compil", "all interp", "all compil", cores);
    for (const Case& c : cases) {
        if (!calculated_process(share, work, c.collision, 200)) return;
        session_defaults();
        StageProgress<COutputReport> panel;
        StageProgress<WalkReport> walk;
        if (write_c_output({diagrams.process, model.parameters}, panel, walk) != 1) return;
        std::string fault;
        const std::unique_ptr<CompilerRun> build = CompilerRun::start(c_code_files(), fault);
        const std::optional<CompilerOutcome> outcome = build ? build->wait([] { return false; }) : std::nullopt;
        std::unique_ptr<CompiledMatrixElements> library;
        if (outcome && outcome->built) library = CompiledMatrixElements::load(CompilerRun::library_path(), cores, fault);
        if (!library) {
            std::printf("%-24s no compiled code:%s\n", c.name, (outcome ? outcome->fault : fault).c_str());
            continue;
        }
        MatrixElementSource* const sources[2] = {&interpreted_matrix_elements(), library.get()};
        double loop[2][2] = {}, alone[2] = {};
        std::vector<std::vector<FourVector>> sample;
        for (int path = 0; path < 2; ++path)
            for (int k = 0; k < 2; ++k) {
                VegasRun run(k == 0 ? 1 : cores);
                run.use_matrix_elements(*sources[path]);
                VegasWatcher quiet;
                if (run.prepare().code != 0) return;
                const auto start = std::chrono::steady_clock::now();
                if (run.run(iterations, c.calls, quiet).end != VegasRunEnd::completed) return;
                loop[path][k] =
                    run.total_calls() / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                while (sample.size() < timed_points) {
                    const VegasEventPoint point = run.draw_point();
                    if (point.weight != 0) sample.push_back(point.momenta);
                }
            }
        for (int path = 0; path < 2; ++path) {
            const std::unique_ptr<MatrixElement> evaluator = sources[path]->evaluator(1, 0);
            double sum = 0;
            int status = 0;
            const auto start = std::chrono::steady_clock::now();
            for (const auto& p : sample) sum += evaluator->squared_matrix_element(p, status);
            alone[path] = sample.size() / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::printf("%-24s %11.3g %11.3g %11.3g %11.3g %11.3g %11.3g\n", c.name, alone[0], alone[1], loop[0][0],
                    loop[1][0], loop[0][1], loop[1][1]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path share = argc > 1 ? fs::path(argv[1]) : fs::path(QUORVEL_SHARE);
    const fs::path work = fs::temp_directory_path() / "quorvel_bench_numerical";
    const std::vector<Collision> ladder = {
        {{"e1", "E1"}, {"e2", "E2"}},
        {{"e1", "E1"}, {"W+", "W-"}},
        {{"e1", "E1"}, {"n2", "N2", "n3", "N3"}},
    };
    std::printf("%-26s %6s %14s %10s %6s %14s %14s %7s\n", "process (SM, Feynman gauge)", "sqrt s", "sigma [pb]",
                "error", "chi2", "interpreter/s", "compiled C/s", "ratio");
    for (const Collision& step : ladder) {
        const double energy = 200;
        if (!calculated_process(share, work, step, energy)) continue;
        session_defaults();
        const VegasFigures figures = integrate();
        // The interpreter on exactly the points the C code gets.
        int status = 0;
        double interpreted_sum = 0;
        Progress going_on;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& p : figures.sample) interpreted_sum += squared_matrix_element(1, p, status, going_on);
        const double interpreted =
            figures.sample.size() / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double compiled_sum = 0;
        const double compiled = compiled_rate(work, share, figures, compiled_sum);
        const std::string name = step.name();
        std::printf("%-26s %6.0f %14.6E %10.2E %6.2f %14.0f %14.0f %7.1f\n", name.c_str(), energy, figures.mean,
                    figures.error, figures.chi2, interpreted, compiled, compiled / interpreted);
        // The C code keeps the parameter values with the seven digits it
        // writes them with, so the two agree to about 1e-6.
        if (compiled > 0 && std::abs(compiled_sum - interpreted_sum) > 1e-5 * std::abs(interpreted_sum))
            std::printf("  the compiled C code gives another sum on the sample: %.15E against %.15E\n", compiled_sum,
                        interpreted_sum);
        std::printf("  Vegas: %ld evaluations in %.2f s\n", figures.evaluations, figures.seconds);
    }
    loop_rates(share, work);
    compiled_loop_rates(share, work);
    radiative_return(share, work);
    drell_yan(share, work);
    event_rates(share, work);
    fs::remove_all(work);
    return 0;
}

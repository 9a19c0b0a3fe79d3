// Runs the whole symbolic calculation for a ladder of Standard Model
// processes and prints per process the squared diagrams, the seconds, the
// diagrams per second and the peak arena bytes of one diagram.
//   build/bench/symbolic [installation directory]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/progress.h"
#include "bench/ladder.h"
#include "calculation/calculation.h"
#include "diagrams/process.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "tests/support/unwatched_stages.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const fs::path work = fs::temp_directory_path() / "quorvel_bench_symbolic";
    fs::remove_all(work);
    fs::create_directories(work / "tmp");
    if (!load_standard_model(argc > 1 ? argv[1] : QUORVEL_SHARE, work.string() + "/")) return 1;
    std::size_t peak = 0, failed = 0;
    calculation_observer.diagram_done = [&](int status, std::size_t in_use, std::size_t) {
        peak = std::max(peak, in_use);
        failed += status == diagram_status::failed;
    };
    const std::vector<Collision> ladder = {
        {{"e1", "E1"}, {"e2", "E2"}},
        {{"u", "U"}, {"G", "G"}},
        {{"e1", "E1"}, {"W+", "W-"}},
        {{"e1", "E1"}, {"e2", "E2", "A"}},
        {{"u", "U"}, {"G", "G", "G"}},
        {{"e1", "E1"}, {"e2", "E2", "e3", "E3"}},
    };
    std::printf("%-28s %9s %7s %10s %12s %14s\n", "process (SM, Feynman gauge)", "squared", "failed", "seconds",
                "diagrams/s", "peak arena B");
    for (const Collision& step : ladder) {
        set_collision(step, 1000);
        if (generate_unwatched(diagrams.process).diagrams == 0 || square_unwatched(diagrams.process).squared == 0)
            continue;
        fs::remove(work / "tmp" / "catalog.tp");
        fs::remove(work / "tmp" / "archive.bt");
        std::size_t squared = fs::file_size(work / "tmp" / "csproces.tp") / SquaredRecord::size;
        peak = failed = 0;
        auto start = std::chrono::steady_clock::now();
        StageProgress<CalculationReport> unwatched;
        calculate_all(diagrams.process, unwatched);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string name = step.name();
        std::printf("%-28s %9zu %7zu %10.3f %12.1f %14zu\n", name.c_str(), squared, failed, seconds, squared / seconds,
                    peak);
    }
    fs::remove_all(work);
    return 0;
}

// Generates and squares a ladder of Standard Model processes, from 2 -> 2 to
// 2 -> 4, and prints the numbers of diagrams and squared diagrams and the
// seconds each stage took.
//   build/bench/diagrams [installation directory]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ladder.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Each step of the ladder goes through set_collision, complete_trees and square_subprocess in that
// order, since the later stages work on the process and the trees that the earlier ones leave.
int main(int argc, char** argv) {
    const std::string installation = argc > 1 ? argv[1] : QUORVEL_SHARE;
    // The work prefix is the installation directory itself. A failed load has already printed its
    // message, so only the exit status is left to set.
    if (!load_standard_model(installation, installation + "/")) return 1;
    const std::vector<Collision> ladder = {
        {{"e1", "E1"}, {"e2", "E2"}},
        {{"e1", "E1"}, {"e2", "E2", "A"}},
        {{"e1", "E1"}, {"e2", "E2", "e3", "E3"}},
        {{"u", "U"}, {"G", "G", "G"}},
        {{"G", "G"}, {"G", "G", "G"}},
        {{"G", "G"}, {"G", "G", "G", "G"}},
    };
    std::printf("%-28s %9s %9s %12s %12s\n", "process (SM, Feynman gauge)", "diagrams", "squared", "generate s",
                "square s");
    for (const Collision& step : ladder) {
        // Every step runs at the same energy, so the rows differ only in their particles.
        set_collision(step, 1000);
        const std::string name = step.name();
        auto start = std::chrono::steady_clock::now();
        std::vector<DiagramTree> trees =
            complete_trees(diagrams.process, find_particle(step.in[0]), particle(find_particle(step.in[1])).anti);
        double generated = seconds_since(start);
        // Restarting the clock keeps generation out of the squaring time.
        start = std::chrono::steady_clock::now();
        // The pair gives the numbers of incoming and outgoing particles, {2, 4} for the last step.
        std::vector<SquaredRecord> squared = square_subprocess(trees, {2, static_cast<int>(step.out.size())});
        double square = seconds_since(start);
        std::printf("%-28s %9zu %9zu %12.4f %12.4f\n", name.c_str(), trees.size(), squared.size(), generated, square);
    }
    return 0;
}

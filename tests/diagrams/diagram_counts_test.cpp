// Diagram and squared-diagram counts a physicist can check by hand, on the
// delivered models.  A tree stands for every relabelling of identical
// outgoing particles (the t and u channels of e1,E1 -> A,A are one tree),
// and squaring joins the identical lines in every different way.
#include <gtest/gtest.h>

#include "base/work_paths.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"

namespace {

struct CountCase {
    int model;  // 1 QED, 2 SM Feynman gauge, 3 SM unitary gauge
    const char* process;
    std::vector<const char*> in, out;
    std::size_t diagrams, squared;
    const char* story;
};

void load_delivered(int number) {
    model = ModelState{};
    work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
    load_model_tables(number);
    ASSERT_EQ(parse_model(number, true), 1) << model.error_text;
}

void set_process(const CountCase& c) {
    for (const char* name : c.in) ASSERT_NE(find_particle(name), 0) << name;
    for (const char* name : c.out) ASSERT_NE(find_particle(name), 0) << name;
    set_plain_process({c.in.begin(), c.in.end()}, {c.out.begin(), c.out.end()}, 1000);
}

TEST(DiagramCounts, TextbookProcesses) {
    const std::vector<CountCase> cases = {
        {1, "e1,E1 -> e2,E2", {"e1", "E1"}, {"e2", "E2"}, 1, 1, "photon exchange"},
        {2, "e1,E1 -> e2,E2", {"e1", "E1"}, {"e2", "E2"}, 3, 6, "photon, Z and Higgs: the leptons are massive"},
        {1, "e1,E1 -> e1,E1", {"e1", "E1"}, {"e1", "E1"}, 2, 3, "Bhabha: s and t channel"},
        {1, "e1,E1 -> A,A", {"e1", "E1"}, {"A", "A"}, 1, 2, "one tree; |t|^2 and the t-u interference"},
        {2, "u,U -> G,G", {"u", "U"}, {"G", "G"}, 2, 4, "s channel and the quark exchange"},
        {2, "G,G -> G,G", {"G", "G"}, {"G", "G"}, 2, 4, "s channel and the gluon exchange"},
        {2, "Z -> e1,E1", {"Z"}, {"e1", "E1"}, 1, 1, "one vertex"},
        {3, "e1,E1 -> W+,W-", {"e1", "E1"}, {"W+", "W-"}, 4, 10, "photon, Z, Higgs and neutrino exchange"},
    };
    for (const CountCase& c : cases) {
        load_delivered(c.model);
        set_process(c);
        const int a = find_particle(c.in[0]);
        const int crossed = c.in.size() == 2 ? particle(find_particle(c.in[1])).anti : 0;
        std::vector<DiagramTree> trees = complete_trees(diagrams.process, a, crossed);
        EXPECT_EQ(trees.size(), c.diagrams) << "model " << c.model << ": " << c.process << " (" << c.story << ")";
        std::vector<SquaredRecord> squared =
            square_subprocess(trees, {static_cast<int>(c.in.size()), static_cast<int>(c.out.size())});
        EXPECT_EQ(squared.size(), c.squared) << "model " << c.model << ": " << c.process << " (" << c.story << ")";
    }
    model = ModelState{};
}

}  // namespace

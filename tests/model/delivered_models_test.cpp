// The models delivered in the installation directory: every one passes the
// full model check, and its vertices let the generator find the diagrams of
// the basic processes physicists start from.
#include <gtest/gtest.h>

#include <set>

#include "base/work_paths.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "model/model_list.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"

namespace {

class DeliveredModels : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        model = ModelState{};
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        load_model_tables(GetParam());
    }
    void TearDown() override { model = ModelState{}; }
    // The number of trees of a 2 -> 2 collision, 0 when a particle is missing.
    static std::size_t collision_trees(const char* a, const char* b, const char* c, const char* d) {
        int pa = find_particle(a), pb = find_particle(b), pc = find_particle(c), pd = find_particle(d);
        if (!pa || !pb || !pc || !pd) return 0;
        ProcessData pr;
        pr.incoming = 2;
        pr.in[0] = {a, 1, {pa}};
        pr.in[1] = {b, 1, {pb}};
        pr.outgoing[0] = {pc, 1};
        if (pd == pc) pr.outgoing[0].number = 2;
        else pr.outgoing[1] = {pd, 1};
        pr.outgoing_count = 2;
        pr.energy = 1000;
        pr.energy_margin = 1000 - particle(pc).mass - particle(pd).mass;
        return complete_trees(pr, pa, particle(pb).anti).size();
    }
};

TEST_P(DeliveredModels, PassTheFullCheck) {
    ASSERT_FALSE(model.tables[vars_table].rows.empty()) << "model " << GetParam() << " is missing";
    EXPECT_EQ(parse_model(GetParam(), true), 1) << model.error_text;
}

TEST_P(DeliveredModels, GiveTheDiagramsOfBasicProcesses) {
    ASSERT_EQ(parse_model(GetParam(), true), 1) << model.error_text;
    EXPECT_GE(collision_trees("e1", "E1", "e2", "E2"), 1u);
    // The quark exchange (one tree for both orderings of the identical gluons)
    // and the s-channel gluon.
    if (find_particle("u") && find_particle("G")) {
        EXPECT_EQ(collision_trees("u", "U", "G", "G"), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(OneByOne, DeliveredModels, ::testing::Values(1, 2, 3));

TEST(DeliveredModelList, NamesTellTheModelsApart) {
    model = ModelState{};
    work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
    const int count = build_model_list();
    EXPECT_EQ(count, 3);
    std::set<std::string> names;
    for (int n = 1; n <= count; ++n) names.insert(model_menu_item(n));
    EXPECT_EQ(names.size(), 3u);
}

}  // namespace

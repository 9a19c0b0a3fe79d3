// The code writers' progress on the headless screen: the C writer's panel
// with its figures and its stop key, the walk's bar and its stop key, and
// the screen of the C writer when memory ran out.
#include <gtest/gtest.h>

#include <string>

#include "dialogues/writer_progress.h"
#include "headless_fixture.h"
#include "terminal/colours.h"

namespace {

class WriterProgress : public HeadlessScreen {};

TEST_F(WriterProgress, CPanelShowsTheDiagramsAndGoesAway) {
    const std::vector<std::string> before = screen_text();
    {
        COutputPanel panel;
        panel.report({"e1,E1 -> e2,E2 and more", 6, 0});
        EXPECT_EQ(cells(25, 10, 31), " C Source Codes                ");
        EXPECT_EQ(cells(25, 11, 31), " Process..........e1,E1 -> e2, ");
        EXPECT_EQ(cells(25, 12, 31), " Total diagrams...   6         ");
        EXPECT_EQ(cells(25, 13, 31), " Processed........             ");
        EXPECT_EQ(cells(25, 15, 31), " Press Esc to stop             ");
        EXPECT_EQ(colour(25, 10), "f1");
        EXPECT_EQ(colour(46, 15), "f1");
        // A frame keeps it apart from the status text it covers.
        EXPECT_EQ(cells(24, 9, 33), "+" + std::string(31, '-') + "+");
        EXPECT_EQ(cells(24, 12, 1), "|");
        EXPECT_EQ(cells(56, 12, 1), "|");
        EXPECT_EQ(cells(24, 16, 33), "+" + std::string(31, '-') + "+");
        panel.report({"e1,E1 -> e2,E2 and more", 6, 3});
        EXPECT_EQ(cells(25, 13, 31), " Processed........33 (%)       ");
        EXPECT_EQ(cells(25, 14, 31), " Current..........   3         ");
        EXPECT_EQ(colour(43, 14), "f1");
    }
    EXPECT_EQ(screen_text(), before);
}

TEST_F(WriterProgress, CPanelAsksToStopOnEsc) {
    COutputPanel panel;
    panel.report({"e1,E1 -> e2,E2", 6, 0});
    EXPECT_FALSE(panel.stop_requested());
    platform.queued = {key::esc};
    EXPECT_TRUE(panel.stop_requested());
}

// The bar polls the keys only when it grows, as the terminal kit's bar does.
TEST_F(WriterProgress, WalkBarFillsAndAsksToStopOnEsc) {
    ResultWalkBar bar;
    bar.report({0, 100});
    EXPECT_EQ(colour(15, 26), "04");
    EXPECT_FALSE(bar.stop_requested());
    platform.queued = {key::esc};
    bar.report({1, 100});
    EXPECT_FALSE(bar.stop_requested());
    bar.report({10, 100});
    EXPECT_EQ(cells(15, 26, 5), "XXXXX");
    EXPECT_TRUE(bar.stop_requested());
}

TEST_F(WriterProgress, HeapEmptyWaitsForAKey) {
    set_colors(colour_role::message);
    snapshot_then(key::enter);
    show_heap_empty();
    EXPECT_EQ(cells(shot, 1, 1, 17), "Heep is empty!!! ");
    EXPECT_EQ(colour(shot_colours, 1, 1), "f1");
    EXPECT_TRUE(answers.empty());
}

}  // namespace

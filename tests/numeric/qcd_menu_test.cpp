// The "QCD scale" menu in the real program: its title and items as Lambda6
// and the scale change, the values it refuses where they are typed, the
// alpha_s plot with its input checks, and the scale back at its default
// (Lambda6 kept) in the next session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// The delivered QED, e1,E1 -> e2,E2 at 90 GeV calculated, the numerical
// session's main menu, and its fourth item " QCD scale".
const std::string to_qcd_menu = "x}}}}}}]}]}" "]]]}";
// The menu's items from the first: " QCD Lambda6= ...", then " Q^2 = ..."
// (its question is answered y for a running scale, n for a constant one),
// then the plot.  After an item's work the menu stands on that item.
const std::string lambda_item = "}", scale_item = "]}", plot_item = "]]}";

// The menu at (52, 8): its frame on column 52, its items on rows 9 to 11.
std::string item(const ProgramRun& run, int k) { return screen_cells(run, 53, 8 + k, 26); }
std::string padded(std::string text)
{
    text.resize(26, ' ');
    return text;
}

class QcdMenu : public ::testing::Test {
protected:
    QcdMenu() : program(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        program.copy_delivered_models();
    }
    ProgramRun fresh_run(const std::string& keys)
    {
        std::filesystem::remove_all(program.workdir() / "tmp");
        std::filesystem::create_directories(program.workdir() / "tmp");
        return program.headless(keys);
    }
    ProgramFixture program;
};

// alpha_s = 0.1220 at 91.187 GeV and 0.1347 at 50 GeV with Lambda6 =
// 0.1185 GeV, 0.1316 at 91.187 GeV with Lambda6 = 0.2 GeV, as a separate
// evaluation of the three-loop formula gives.
TEST_F(QcdMenu, TitleAndItemsFollowTheSettings)
{
    const struct {
        const char* story;
        std::string keys;
        const char* title;  // none with a running scale
        const char* lambda;
        const char* scale;
    } cases[] = {
        {"the defaults", "", "alpha=0.1220", " QCD Lambda6= 0.118GeV", " Q^2 = (91.19GeV)**2"},
        {"a new Lambda6", lambda_item + "0.2}", "alpha=0.1316", " QCD Lambda6= 0.2GeV", " Q^2 = (91.19GeV)**2"},
        {"a constant scale typed negative", scale_item + "n-50}", "alpha=0.1347", " QCD Lambda6= 0.118GeV",
         " Q^2 = (50GeV)**2"},
        // The final pair's normal form is the incoming pair.
        {"the final pair as running scale", scale_item + "y34}", nullptr, " QCD Lambda6= 0.118GeV",
         " Q^2 = |(-p1-p2)^2|"},
        {"a momentum transfer as running scale", scale_item + "y1, 3}", nullptr, " QCD Lambda6= 0.118GeV",
         " Q^2 = |(-p1+p3)^2|"},
        {"a constant scale after a running one", scale_item + "y34}" + "}n}", "alpha=0.1220",
         " QCD Lambda6= 0.118GeV", " Q^2 = (91.19GeV)**2"},
        {"Esc keeps the running scale", scale_item + "y34}" + "}n{", nullptr, " QCD Lambda6= 0.118GeV",
         " Q^2 = |(-p1-p2)^2|"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = fresh_run(to_qcd_menu + c.keys);
        EXPECT_EQ(item(run, 1), padded(c.lambda)) << c.story;
        EXPECT_EQ(item(run, 2), padded(c.scale)) << c.story;
        EXPECT_EQ(item(run, 3), padded(" Alpha(S) plot")) << c.story;
        if (c.title) EXPECT_TRUE(screen_has(run, c.title)) << c.story;
        else EXPECT_FALSE(screen_has(run, "alpha=")) << c.story;
    }
}

// A refused value is said in a box; a key closes it and the same input is
// asked again, and Esc there leaves the setting as it was.
TEST_F(QcdMenu, RefusedValuesAreSaidAndAskedAgain)
{
    const struct {
        std::string keys;
        std::vector<const char*> box;
        const char* prompt;
        int changed_item;
        const char* unchanged;
    } cases[] = {
        {lambda_item + "0}", {"Lambda6 must be positive"}, "Enter new value ", 1, " QCD Lambda6= 0.118GeV"},
        {lambda_item + "-1}", {"Lambda6 must be positive"}, "Enter new value ", 1, " QCD Lambda6= 0.118GeV"},
        {lambda_item + "0.5}", {"Lambda6 is too large"}, "Enter new value ", 1, " QCD Lambda6= 0.118GeV"},
        {scale_item + "n0.2}", {"The scale must lie above", "Lambda3 = 0.3051 GeV"}, "Enter QCD scale in GeV ", 2,
         " Q^2 = (91.19GeV)**2"},
        {scale_item + "n0}", {"The scale must lie above"}, "Enter QCD scale in GeV ", 2, " Q^2 = (91.19GeV)**2"},
        {scale_item + "y}", {"Input error"}, "Enter new invariant :", 2, " Q^2 = (91.19GeV)**2"},
        {scale_item + "y1234}", {"Input error"}, "Enter new invariant :", 2, " Q^2 = (91.19GeV)**2"},
        {scale_item + "y35}", {"Input error"}, "Enter new invariant :", 2, " Q^2 = (91.19GeV)**2"},
        {scale_item + "y33}", {"Input error"}, "Enter new invariant :", 2, " Q^2 = (91.19GeV)**2"},
    };
    for (const auto& c : cases) {
        const ProgramRun boxed = fresh_run(to_qcd_menu + c.keys);
        for (const char* line : c.box) EXPECT_TRUE(screen_has(boxed, line)) << c.keys << ": " << line;
        const ProgramRun again = fresh_run(to_qcd_menu + c.keys + " ");
        EXPECT_FALSE(screen_has(again, c.box.front())) << c.keys;
        EXPECT_TRUE(screen_has(again, c.prompt)) << c.keys;
        const ProgramRun left = fresh_run(to_qcd_menu + c.keys + " {");
        EXPECT_EQ(item(left, c.changed_item), padded(c.unchanged)) << c.keys;
    }
}

TEST_F(QcdMenu, AlphaPlotChecksItsInputs)
{
    const ProgramRun plot = fresh_run(to_qcd_menu + plot_item + "}}}");
    EXPECT_TRUE(screen_has(plot, "S [GeV]"));
    EXPECT_TRUE(screen_has(plot, "EXIT PLOT"));
    const char* refusal = "Correct input is";
    for (const char* inputs : {"0.4}", "10}5}", "}}3}", "}}151}", "{", "}}{"}) {
        const ProgramRun refused = fresh_run(to_qcd_menu + plot_item + inputs);
        EXPECT_TRUE(screen_has(refused, refusal)) << inputs;
        EXPECT_TRUE(screen_has(refused, "0.5<= S_min <S_max")) << inputs;
        EXPECT_FALSE(screen_has(refused, "EXIT PLOT")) << inputs;
    }
}

// Leaving the session (Esc, the exit question answered y) and entering it
// again from the output menu.
TEST_F(QcdMenu, NextSessionKeepsLambdaAndResetsTheScale)
{
    const ProgramRun run = fresh_run(to_qcd_menu + lambda_item + "0.2}" + scale_item + "y34}" + "{" "{y" "}" "]]]}");
    EXPECT_EQ(item(run, 1), padded(" QCD Lambda6= 0.2GeV"));
    EXPECT_EQ(item(run, 2), padded(" Q^2 = (91.19GeV)**2"));
}

}  // namespace

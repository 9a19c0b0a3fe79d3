// The calculation's progress panel on the headless screen: each part of the
// report where the panel shows it, the rows cleared at the end, the box of
// a warning and the stop key.
#include "dialogues/calculation_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "headless_fixture.h"

namespace {

class CalculationPanelTest : public HeadlessScreen {
protected:
    void send(CalculationReport::Part part) {
        report.changed = part;
        panel.report(report);
    }
    // The row without its trailing blanks.
    std::string shown(int row) const {
        std::string text = row_text(row);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    CalculationPanel panel;
    CalculationReport report;
};

TEST_F(CalculationPanelTest, EveryPartOfTheReportIsShownInItsPlace) {
    using Part = CalculationReport::Part;
    report.arena_bytes = 123456;
    send(Part::panel);
    EXPECT_EQ(shown(17), "Used memory :123 Kb");  // the start in thousands of bytes
    report.calculated = 5;
    report.failed = 2;
    report.diagram = 7;
    report.subprocess = "e1,E1 -> e2,E2";
    send(Part::counters);
    report.subdiagram = 2;
    report.subdiagrams = 3;
    send(Part::subdiagram);
    report.arena_bytes = 2048000;
    send(Part::memory);
    report.operation = "Indices contraction";
    send(Part::operation);

    EXPECT_EQ(shown(12), "5");
    EXPECT_EQ(shown(14), "2     Out of memory");
    EXPECT_EQ(shown(15), "current diagram    7     in (Sub)process e1,E1 -> e2,E2");
    EXPECT_EQ(shown(16), "Subdiagram  : 2(of 3)");
    EXPECT_EQ(shown(17), "Used memory :2000 Kb");  // then in units of 1024 bytes
    EXPECT_EQ(shown(18), "Operation   : Indices contraction");
    EXPECT_EQ(shown(19), " Press Esc to halt calculations");
    EXPECT_EQ(colour(1, 18), "07");
    EXPECT_EQ(colour(2, 19), "f4");

    send(Part::done);
    for (int row = 14; row <= 24; ++row) EXPECT_EQ(shown(row), "") << "row " << row;
    EXPECT_EQ(shown(12), "5");
}

TEST_F(CalculationPanelTest, AWarningIsABoxAtRowTwenty) {
    snapshot_then(' ');
    panel.warning(" Diagram 2 of subprocess 1 failed:$ Integer coefficient exceeds 32 bits $");
    ASSERT_FALSE(shot.empty());
    std::string box;
    for (int row = 20; row <= 24; ++row) box += cells(shot, 1, row, 80) + "\n";
    EXPECT_NE(box.find("Diagram 2 of subprocess 1 failed:"), std::string::npos) << box;
    EXPECT_NE(box.find("Integer coefficient exceeds 32 bits"), std::string::npos) << box;
}

TEST_F(CalculationPanelTest, EscAsksTheStageToStop) {
    EXPECT_FALSE(panel.stop_requested());
    term.last_poll = {};
    platform.queued = {key::esc};
    EXPECT_TRUE(panel.stop_requested());
}

}  // namespace

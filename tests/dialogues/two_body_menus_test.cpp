// The width menu of 1->2 decays and the 2->2 session on hand-made
// subprocesses: the total width and the modes with their fractions laid out
// below the menu (smallest first, at most 23), the widths after a parameter
// changes, a mode that is no number; the 2->2 window with its energy, cosine
// range and cross section, the checks of the precision and of the number of
// points, the angular dependence and the asymmetry scan written as tables,
// and the main menu's " Simpson" with the messages of its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "hand_made_session.h"
#include "session_keys.h"
#include "dialogues/session_menus.h"
#include "dialogues/two_to_two_session.h"
#include "dialogues/width_menu.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gev2_to_pb = 389379660;

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

class TwoBodyMenus : public HandMadeSession {
protected:
    // From a plot on the screen: its menu, " Write table", the box closed,
    // the menu left, the plot left.
    void write_table_and_leave_plot() {
        keys({' ', key::down, key::down, key::down, key::enter, key::esc, key::esc, key::esc});
    }
    // The numbers of a written table, after its three lines of heading.
    std::vector<double> table_values(const std::string& name, std::string& heading) const {
        return ::table_values(workdir / "results" / name, heading);
    }
};

// Width of a mode with |M|^2 = k into massless products of a particle of mass M.
double massless_width(double k, double M) { return k * (M / 2) / (8 * pi * M * M); }

TEST_F(TwoBodyMenus, ModesAreListedSmallestFirstBelowTheTotal) {
    // 25 open modes with |M|^2 = 1..25 in a shuffled order, and one closed
    // mode whose products weigh 100 GeV each.
    constexpr double M = 100;
    std::vector<std::vector<std::string>> names;
    std::vector<int> weights;
    for (int k = 0; k < 25; ++k) {
        const int weight = (k * 7) % 25 + 1;
        weights.push_back(weight);
        names.push_back({"Z", "a" + std::to_string(weight), "b" + std::to_string(weight)});
    }
    names.push_back({"Z", "c0", "d0"});
    make_process(1, {M, 0, 0}, 0, names);
    for (std::size_t s = 0; s < weights.size(); ++s)
        interpreter.subprocesses[s].diagrams[0].numerator = {{static_cast<double>(weights[s]), {}}};
    interpreter.subprocesses.back().mass_variables = {2, 2, 2};
    snapshot_then(key::esc);
    keys({'y'});
    session_loop("Z -> 2*x");

    const double total = massless_width(25 * 26 / 2, M);
    EXPECT_EQ(cells(shot, 1, 16, 32), " Total width : " + formatted("%13lf", total) + " GeV");
    EXPECT_EQ(colour(shot_colours, 2, 16), "47");
    EXPECT_EQ(cells(shot, 1, 17, 22), " Modes and fractions :");
    // The closed mode first, then weights 1..22; 23..25 find no room.
    std::vector<std::string> entries = {"c0 d0 -     0.00%"};
    for (int w = 1; w <= 22; ++w)
        entries.push_back("a" + std::to_string(w) + " b" + std::to_string(w) + " -  " +
                          formatted("  %5.2lf%%", 100.0 * w / 325));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int row = i < 2 ? 17 : 18 + static_cast<int>(i - 2) / 3;
        const int column = i < 2 ? 31 + 30 * static_cast<int>(i) : 1 + 30 * static_cast<int>((i - 2) % 3);
        EXPECT_EQ(cells(shot, column, row, static_cast<int>(entries[i].size())), entries[i]) << "entry " << i;
        EXPECT_EQ(colour(shot_colours, column, row), "17") << "entry " << i;
    }
    for (const char* hidden : {"a23 ", "a24 ", "a25 "}) EXPECT_FALSE(shot_shows(hidden)) << hidden;
    EXPECT_EQ(cells(shot, 57, 7, 22), " Model parameters     ");
    EXPECT_EQ(cells(shot, 57, 8, 22), " Parameter dependence ");
    EXPECT_FALSE(shot_shows("Monte Carlo session"));
}

// |M|^2 = Q: the widths follow a new value of Q; an infinite Q makes the
// squared matrix element no number, which the box names.
TEST_F(TwoBodyMenus, WidthsFollowTheParametersAndRefuseWhatIsNoNumber) {
    make_process(1, {100, 0, 0}, 0, {{"Z", "e1", "E1"}}, {{1, {1}}});
    keys({key::enter, key::enter});
    type("6\r");
    keys({key::esc});
    snapshot_then(key::esc);
    width_menu("Z -> e1,E1");
    EXPECT_EQ(cells(shot, 1, 16, 32), " Total width : " + formatted("%13lf", massless_width(6, 100)) + " GeV");
    EXPECT_EQ(cells(shot, 31, 17, 17), "e1 E1 -    100.00");

    interpreter.variables[1].value = std::numeric_limits<double>::infinity();
    snapshot_then(' ');
    keys({key::esc});
    width_menu("Z -> e1,E1");
    EXPECT_EQ(cells(shot, 1, 16, 32), " Total width :  incorrect       ");
    EXPECT_TRUE(shot_shows("The squared matrix element of"));
    EXPECT_TRUE(shot_shows("Z -> e1, E1"));
    EXPECT_TRUE(shot_shows("is not a finite number"));
    EXPECT_FALSE(shot_shows("Modes and fractions"));
}

// |M|^2 = p1.p3 = s (1 - cos)/4 for massless particles: dsigma/dcos =
// K s (1 - cos)/4 with K = 389379660 pb/(32 pi s).
double linear_dsigma(double c) { return gev2_to_pb / (32 * pi) * (1 - c) / 4; }

class TwoToTwo : public TwoBodyMenus {
protected:
    void SetUp() override {
        TwoBodyMenus::SetUp();
        fresh_process();
    }
    void fresh_process() {
        interpreter = InterpreterState{};
        numeric_session = NumericSessionState{};
        make_process(2, {0, 0, 0, 0}, 90, {{"e1", "E1", "e2", "E2"}});
        interpreter.subprocesses[0].diagrams[0].numerator = {{1, {product(1, 3)}}};
    }
    int run() {
        std::string message;
        const int result = two_to_two_session(message);
        EXPECT_EQ(message, "");
        return result;
    }
};

TEST_F(TwoToTwo, WindowShowsEnergyRangeAndCrossSection) {
    numeric_session.cuts.rows = {"C23|-0.5|0.5"};  // the same range as C13
    snapshot_then(key::esc);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cells(shot, 1, 5, 39), " Energy       :  " + formatted("%12f [GeV]    ", 90));
    EXPECT_EQ(cells(shot, 1, 6, 49), " Cos(p1,p3): min=-0.500000          max= 0.500000");
    EXPECT_EQ(cells(shot, 1, 7, 16), " Cross Section: ");
    // The integral of (1 - cos) over [-0.5, 0.5] is 1.
    const std::string sigma = formatted("%-G [pb]", linear_dsigma(0));
    EXPECT_EQ(cells(shot, 18, 7, static_cast<int>(sigma.size()) + 1), sigma + " ");
    EXPECT_EQ(cells(shot, 1, 8, 20), std::string(19, '-') + " ");
    EXPECT_EQ(colour(shot_colours, 2, 5), "47");
    EXPECT_EQ(colour(shot_colours, 18, 5), "07");
    EXPECT_EQ(cells(shot, 55, 5, 24), " Set precision          ");
    EXPECT_EQ(cells(shot, 55, 6, 24), " Angular dependence     ");
    EXPECT_EQ(cells(shot, 55, 7, 24), " Parameter dependence   ");
    EXPECT_EQ(cells(1, 5, 60), std::string(60, ' '));  // the window is put back
}

TEST_F(TwoToTwo, PrecisionAndPointsAreCheckedAndTheAngularDependenceIsWrittenAsATable) {
    std::vector<std::string> prompt, fine, coarse, few, many;
    keys({key::enter});
    remember_then(prompt, '1');
    type("e-11\r");
    remember_then(fine, ' ');
    type("0.05\r");
    remember_then(coarse, ' ');
    type("0.001\r");
    keys({key::down, key::enter});
    type("2\r");
    remember_then(few, ' ');
    type("202\r");
    remember_then(many, ' ');
    type("201\r");
    write_table_and_leave_plot();
    keys({key::esc});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(shows(fine, "Range check error"));
    EXPECT_EQ(cells(prompt, 1, 23, 19), " Enter precision : ");
    EXPECT_TRUE(shows(coarse, "Range check error"));
    EXPECT_TRUE(shows(few, "Too few points"));
    EXPECT_TRUE(shows(many, "Too many points"));

    std::string heading;
    const std::vector<double> values = table_values("tab_1.txt", heading);
    EXPECT_EQ(heading, " e1,E1 ->e2,E2\nx-axis: \"cos(p1,p3)\"  from -1.000000 to 1.000000 N_points= 201\n"
                       "Diff. cross section [pb]\n");
    ASSERT_EQ(values.size(), 201u);
    for (int i = 0; i < 201; i += 50) EXPECT_NEAR(values[i], linear_dsigma(-1 + i / 100.0), 1e-6 * values[0]) << i;
}

// F = the integral of (1 - cos) over [0, 1] = 1/2, B over [-1, 0] = 3/2: the
// asymmetry is -1/2 at every energy.
TEST_F(TwoToTwo, AsymmetryScanOverTheEnergy) {
    keys({key::down, key::down, key::enter, key::down, key::enter, key::enter});
    type("50\r150\r3\r");
    write_table_and_leave_plot();
    keys({key::esc, key::esc});
    EXPECT_EQ(run(), 0);
    std::string heading;
    const std::vector<double> values = table_values("tab_1.txt", heading);
    EXPECT_EQ(heading, " e1,E1 ->e2,E2\nx-axis: \"Energy\"  from 50.000000 to 150.000000 N_points= 3\nAsymmetry\n");
    ASSERT_EQ(values.size(), 3u);
    for (double a : values) EXPECT_NEAR(a, -0.5, 1e-6);
    EXPECT_EQ(energy(), 90);
}

TEST_F(TwoToTwo, BelowThresholdTheCrossSectionIsIncorrect) {
    interpreter.energy = 1;
    interpreter.subprocesses[0].mass_variables = {2, 3, 2, 2};
    interpreter.variables[2].value = 1;  // particles 1, 3 and 4 weigh 1 GeV
    snapshot_then(' ');
    std::vector<std::string> again;
    keys({key::down, key::enter});
    remember_then(again, ' ');
    keys({key::esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cells(shot, 18, 7, 10), "incorrect ");
    EXPECT_TRUE(shot_shows("Energy too small"));
    EXPECT_TRUE(shows(again, "Energy too small"));  // instead of the angular dependence
}

TEST_F(TwoToTwo, SimpsonInTheMainMenuOpensTheSessionOrSaysWhyNot) {
    struct Case {
        const char* story;
        void (*spoil)();
        const char* shown;
    };
    const Case cases[] = {
        {"a 2->2 subprocess", [] {}, " Cross Section: "},
        {"functions that fail", [] { model.parameters.back().expression = "2*Unknown"; },
         "Can not evaluate constraints"},
        {"a cut table that does not read", [] { numeric_session.cuts.rows = {"C13|x|"}; },
         "Can not evaluate cuts limlts"},
    };
    for (const Case& c : cases) {
        fresh_process();
        c.spoil();
        numeric_session.menu_position = 1;
        keys({key::up, key::enter});
        snapshot_then(key::esc);
        keys({key::esc});
        main_menu();
        EXPECT_TRUE(shot_shows(c.shown)) << c.story;
    }
}

}  // namespace

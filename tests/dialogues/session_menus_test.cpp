// The menus of the numerical session on a hand-made session: the IN state
// and the energy and rapidity it gives, the model parameters, the scan over
// a parameter and its table file, the subprocess menu, the Breit-Wigner
// switches, the items that are not built, the loop around the menu, and
// the entry that refuses results it cannot use.
#include "dialogues/session_menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hand_made_session.h"
#include "diagrams/subprocess_lines.h"
#include "dialogues/vegas_session.h"
#include "terminal/menus.h"

namespace {

// Drives the menus of the numerical session with queued keys on a session built by make_process,
// without calculated results on disk. The tests share global state: the interpreter's variables
// and energy, the model's parameters and the session's rapidity, subprocess and scheme. They set
// it, run one menu until its queued Esc or choice ends it, and then check that state, the captured
// screens or the files written under results. The hand-made parameters are the energy, Q, Ma and a
// function F that starts as twice Q, so a change of Q shows at once whether the functions were
// evaluated again. The last tests enter through the session loop and the session entry itself.
class SessionMenus : public HandMadeSession {
protected:
    // Index 0 is the energy of a collision, 1 is Q, and the last index, session_parameter_count(),
    // is F. The null pointer leaves out the name, which is not wanted here.
    double parameter(int k) const {
        double value = 0;
        get_parameter(k, nullptr, &value);
        return value;
    }
    // A file that was not written gives an empty string, so the failure appears at the check of
    // the contents.
    std::string file_text(const std::string& name) const {
        std::ifstream in(workdir / "results" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts newline characters, so a last line without one is not counted.
    static int lines_of(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
};

// Scaled by the expected value for most energy checks, absolute for the rapidity, which may be
// zero.
constexpr double tolerance = 1e-12;

struct BeamCase {
    const char* story;
    double m1, m2;
    // The momenta are kept as text because they are typed into the menu.
    std::string p1, p2;
    double energy, rapidity;
};

TEST_F(SessionMenus, BeamMomentaGiveTheEnergyAndTheRapidity) {
    // Despite its name this is the centre-of-mass energy, not its square: each beam has energy
    // sqrt(1 + 10 * 10) = sqrt(101), and the momenta cancel.
    const double s_massive = 2 * std::sqrt(101.0);
    // Massless beams give 2 * sqrt(p1 * p2), so twice 45.6 gives 91.2. In the last case the
    // energies are 1 and 10 and the total momentum is 10, so s = 11 * 11 - 100 = 21. The rapidity
    // is negative because the motion follows the second beam.
    const std::vector<BeamCase> cases = {
        {"equal massless beams at the Z", 0, 0, "45.6", "45.6", 91.2, 0},
        {"unequal massless beams", 0, 0, "45.6", "30", 2 * std::sqrt(45.6 * 30), 0.5 * std::log(45.6 / 30)},
        {"massive beams at rest in the lab", 1, 1, "10", "10", s_massive, 0},
        {"a massive beam may stand still", 1, 0, "0", "10", std::sqrt(1 + 20), -std::atanh(10 / 11.0)},
    };
    for (const BeamCase& c : cases) {
        make_process(2, {c.m1, c.m2, 0, 0}, 90);
        // The case before leaves its own rapidity in the session, so it is put back to zero.
        numeric_session.rapidity = 0;
        // Two Downs pass the structure function items and reach the first momentum. After the
        // input the menu stays on that item, so one more Down reaches the second.
        keys({key::down, key::down, key::enter});
        type(c.p1 + "\r");
        keys({key::down, key::enter});
        type(c.p2 + "\r");
        keys({key::esc});
        in_state_menu();
        EXPECT_NEAR(energy(), c.energy, tolerance * c.energy) << c.story;
        EXPECT_NEAR(numeric_session.rapidity, c.rapidity, tolerance) << c.story;
        interpreter = InterpreterState{};
    }
}

TEST_F(SessionMenus, InStateShowsTheLabMomentaOfTheCurrentEnergyAndRapidity) {
    make_process(2, {0, 0, 0, 0}, 90);
    snapshot_then(key::esc);
    in_state_menu();
    EXPECT_EQ(cells(shot, 31, 8, 48), " S.F.1: OFF" + std::string(37, ' '));
    EXPECT_EQ(cells(shot, 31, 9, 11), " S.F.2: OFF");
    EXPECT_EQ(cells(shot, 31, 10, 48), " First  particle momentum[GeV] = 45        " + std::string(5, ' '));
    EXPECT_EQ(cells(shot, 31, 11, 43), " Second particle momentum[GeV] = 45        ");
    // Looking at the menu and leaving it must not change the energy, although the momenta on show
    // were computed from it.
    EXPECT_NEAR(energy(), 90, tolerance);

    // Boosted by y = ln 2: 45 e^y and 45 e^-y.
    numeric_session.rapidity = std::log(2.0);
    snapshot_then(key::esc);
    in_state_menu();
    EXPECT_EQ(cells(shot, 31, 10, 43), " First  particle momentum[GeV] = 90        ");
    EXPECT_EQ(cells(shot, 31, 11, 43), " Second particle momentum[GeV] = 22.5      ");
    EXPECT_NEAR(numeric_session.rapidity, std::log(2.0), tolerance);
}

TEST_F(SessionMenus, MasslessBeamNeedsAPositiveMomentum) {
    make_process(2, {0, 0, 0, 0}, 90);
    keys({key::down, key::down, key::enter});
    type("0\r");
    keys({key::down, key::enter});
    type("-5\r");
    // Both momenta are accepted as typed; they are checked when the menu is left. The first beam
    // is complained about first, and the -5 of the second stays until the next attempt to leave.
    keys({key::esc});
    snapshot_then(' ');
    // The menu comes back on the first momentum.
    keys({key::enter});
    type("10\r");
    keys({key::esc});
    std::vector<std::string> second;
    // Kept apart from shot, which still holds the message about the first beam.
    remember_then(second, ' ');
    // This time the menu comes back on the second momentum, so Enter alone opens it.
    keys({key::enter});
    type("20\r");
    keys({key::esc});
    in_state_menu();
    EXPECT_TRUE(shot_shows("Mass of the first particle"));
    EXPECT_TRUE(shot_shows("must be positive"));
    EXPECT_TRUE(shows(second, "Mass of the second particle"));
    // With 10 and 20 the energy is 2 * sqrt(10 * 20), about 28.28.
    EXPECT_NEAR(energy(), 2 * std::sqrt(200.0), tolerance);
}

TEST_F(SessionMenus, DecaysHaveNoInState) {
    make_process(1, {100, 0, 0}, 0);
    in_state_menu();  // asks nothing: the fixture would complain of a wait
    // A decay has no energy parameter, and the nonzero return says so.
    EXPECT_EQ(get_parameter(0, nullptr, nullptr), 1);
}

TEST_F(SessionMenus, StructureFunctionsOfUnknownParticlesAndThePlotKey) {
    make_process(2, {0, 0, 0, 0}, 90);
    keys({key::enter});
    snapshot_then(' ');
    std::vector<std::string> plot;
    // The menu is still on the first structure function after the message, so two Downs lead to a
    // momentum, where the plot key can only explain itself.
    keys({key::down, key::down, static_cast<int>(key::function(7))});  // on the first momentum
    remember_then(plot, ' ');
    keys({key::esc});
    // Read before the menu runs, because the menu puts its own action on F7 and must give the old
    // one back on leaving.
    const HotKey before = hot_key(7);
    in_state_menu();
    EXPECT_TRUE(shot_shows("Structure functions for this particle"));
    EXPECT_TRUE(shot_shows("are not known"));
    EXPECT_TRUE(shows(plot, "Highlight the corresponding"));
    EXPECT_EQ(hot_key(7).name, before.name);
}

struct ItemCase {
    const char* story;
    int nin;
    // One mass per particle, incoming first; the length also fixes how many particles go out.
    std::vector<double> masses;
    int ups;  // Up from item 1 wraps to item 10
    const char* message;
};

TEST_F(SessionMenus, MainMenuItemsThatOnlySpeak) {
    const std::vector<ItemCase> cases = {
        {"Simpson for a 2->3 process", 2, {0, 0, 0, 0, 0}, 1, "Only for 2->2 processes"},
        {"Simpson for a decay", 1, {100, 0, 0}, 1, "Only for 2->2 processes"},
    };
    for (const ItemCase& c : cases) {
        make_process(c.nin, c.masses, 90);
        numeric_session.menu_position = 1;
        // With ups = 1 the single Up goes from item 1 round to item 10, Simpson.
        for (int k = 0; k < c.ups; ++k) keys({key::up});
        keys({key::enter});
        snapshot_then(' ');
        // After the message the main menu is open again and needs its own Esc.
        keys({key::esc});
        main_menu();
        EXPECT_TRUE(shot_shows(c.message)) << c.story;
        // Drops the interpreter's state so that the next case is built from a fresh one.
        interpreter = InterpreterState{};
    }
}

// Item 4 (seven Up from item 1) opens the menu of Lambda and the scale.
TEST_F(SessionMenus, QcdScaleItemOpensItsMenu) {
    make_process(2, {0, 0, 0, 0}, 90);
    numeric_session.menu_position = 1;
    // The steps run 10, 9, 8, 7, 6, 5, 4.
    for (int k = 0; k < 7; ++k) keys({key::up});
    keys({key::enter});
    // This Esc closes the scale menu and the next one the main menu.
    snapshot_then(key::esc);
    keys({key::esc});
    main_menu();
    EXPECT_TRUE(shot_shows(" QCD Lambda6= "));
    EXPECT_TRUE(shot_shows(" Alpha(S) plot"));
}

TEST_F(SessionMenus, MainMenuShowsTheSubprocessAndItsTenItems) {
    make_process(2, {0, 0, 0, 0}, 90, {{"e1", "E1", "e2", "E2"}});
    // The main menu prints the stored text, so it has to be filled in here; choose_subprocess is
    // what renews it in use.
    numeric_session.subprocess_text = subprocess_text(1);
    snapshot_then(key::esc);
    main_menu();
    EXPECT_EQ(cells(shot, 4, 3, 30), "(sub)Process: e1, E1 -> e2, E2");
    EXPECT_EQ(colour(shot_colours, 4, 3), "47");
    EXPECT_EQ(cells(shot, 4, 10, 21), "Monte Carlo session: ");
    const char* items[] = {" Subprocess", " IN state", " Model parameters", " QCD scale", " Breit-Wigner",
                           " Cuts", " Kinematics", " Regularization", " Vegas", " Simpson"};
    for (int k = 0; k < 10; ++k) {
        std::string item = items[k];
        // Pads the label with blanks to the inner width of the menu, so the comparison also finds
        // stray characters behind it.
        item.resize(24, ' ');
        EXPECT_EQ(cells(shot, 55, 5 + k, 24), item);
    }
    EXPECT_EQ(cells(54, 5, 26), std::string(26, ' '));  // the window is put back
}

TEST_F(SessionMenus, SubprocessMenuListsTheNamesInColumns) {
    // The second subprocess has one-letter names, which shows the padding: "Z  A" lines up under
    // "e2 E2".
    make_process(2, {0, 0, 0, 0}, 90, {{"e1", "E1", "e2", "E2"}, {"e1", "E1", "Z", "A"}});
    numeric_session.subprocess_text = subprocess_text(1);
    keys({key::down});
    snapshot_then(key::enter);
    choose_subprocess();
    // Standing on the main menu's collapsed box (rows 4 to 6) and as wide
    // as it, so that nothing of the box shows beside it.
    EXPECT_EQ(cells(shot, 54, 6, 26), "+*" + std::string(23, '-') + "+");
    EXPECT_EQ(cells(shot, 55, 7, 24), "e1 E1  -> e2 E2         ");
    EXPECT_EQ(cells(shot, 55, 8, 24), "e1 E1  -> Z  A          ");
    EXPECT_EQ(numeric_session.subprocess, 2);
    EXPECT_EQ(numeric_session.subprocess_text, "e1, E1 -> Z, A");
    // Moving the bar and leaving with Esc must not change the subprocess chosen before.
    keys({key::down, key::esc});
    choose_subprocess();
    EXPECT_EQ(numeric_session.subprocess, 2);

    // With the second subprocess gone the number 2 would point past the end, so 1 is set as well.
    interpreter.subprocesses.pop_back();
    numeric_session.subprocess = 1;
    choose_subprocess();  // one subprocess: nothing asked
    EXPECT_EQ(numeric_session.subprocess, 1);
}

TEST_F(SessionMenus, ParameterMenuItemsAndFunctions) {
    make_process(2, {0, 0, 0, 0}, 90);
    SavedRect saved;
    int position = 1;
    snapshot_then(key::esc);
    // Esc gives -1; a choice gives the parameter's index, where the energy is 0.
    EXPECT_EQ(choose_parameter(54, 7, true, true, "", saved, position), -1);
    EXPECT_EQ(cells(shot, 55, 8, 24), "  Energy= 90            ");
    EXPECT_EQ(cells(shot, 55, 9, 24), "       Q= 3             ");
    EXPECT_EQ(cells(shot, 55, 10, 24), "      Ma= 0             ");
    // The star marks F as a function of the other parameters; its 6 is twice the Q of 3.
    EXPECT_EQ(cells(shot, 55, 14, 24), "*      F= 6             ");

    // The function cannot be chosen; it says why.
    keys({key::up, key::enter});
    snapshot_then(' ');
    EXPECT_EQ(choose_parameter(54, 7, false, true, "", saved, position), -1);
    EXPECT_TRUE(shot_shows("This parameter is"));
    EXPECT_TRUE(shot_shows("a functuon of above"));
    // Position and saved screen are carried from call to call; fresh ones make the next menu open
    // on its first item.
    saved = SavedRect{};
    position = 1;
    keys({key::down, key::enter});
    // One Down from the energy is Q, so the index returned is 1.
    EXPECT_EQ(choose_parameter(54, 7, true, false, "", saved, position), 1);
}

TEST_F(SessionMenus, EditingAParameterReevaluatesTheFunctions) {
    make_process(2, {0, 0, 0, 0}, 90);
    keys({key::enter});
    // The text is refused with a message, and the input is open again afterwards, so "5" needs no
    // second Enter on the item.
    type("abc\r");
    snapshot_then(' ');
    type("5\r");
    keys({key::esc});
    EXPECT_EQ(edit_parameters(54, 7), 1);
    EXPECT_TRUE(shot_shows("incorrect number"));
    EXPECT_EQ(parameter(1), 5);
    // F follows from the new Q: 2 * 5 = 10.
    EXPECT_EQ(parameter(session_parameter_count()), 10);
}

TEST_F(SessionMenus, CancellingTheFirstInputLeavesAtOnce) {
    make_process(2, {0, 0, 0, 0}, 90);
    // A value that F's expression would not give, used as a marker: if it is still there, the
    // functions were not evaluated.
    interpreter.variables[static_cast<std::size_t>(parameter_count())].value = 99;  // F, not yet evaluated
    keys({key::enter, key::esc});
    // Zero says that nothing was changed. The second part returns 1 because a value was entered
    // before the cancelled input.
    EXPECT_EQ(edit_parameters(54, 7), 0);
    EXPECT_EQ(parameter(session_parameter_count()), 99);
    // A later cancelled input only goes back to the menu.
    keys({key::enter});
    type("4\r");
    keys({key::enter, key::esc, key::esc});
    EXPECT_EQ(edit_parameters(54, 7), 1);
    EXPECT_EQ(parameter(session_parameter_count()), 8);
}

TEST_F(SessionMenus, ParametersThatBreakTheFunctionsAreAskedAgain) {
    make_process(2, {0, 0, 0, 0}, 90);
    // Replaces the last parameter's expression, F, so that Q = 0 breaks it.
    model.parameters.back().expression = "1/Q";
    keys({key::enter});
    type("0\r");
    // The change is evaluated at once, and the box names the function that failed.
    snapshot_then(' ');
    std::vector<std::string> at_once;
    // Runs at the wait in the menu after the first message, when shot still holds that box. It is
    // copied here because the next snapshot overwrites shot, and the Esc returned is the attempt
    // to leave.
    answers.push_back([&](MouseEvent&) {
        at_once = shot;
        return static_cast<int>(key::esc);
    });
    snapshot_then(' ');  // leaving with the functions broken is refused
    // The refusal leads back to the menu, still on Q. With 4 typed in, F is 1/4 = 0.25 and the
    // second Esc is accepted.
    keys({key::enter});
    type("4\r");
    keys({key::esc});
    EXPECT_EQ(edit_parameters(54, 7), 1);
    const auto shows = [](const std::vector<std::string>& screen, const std::string& text) {
        return std::any_of(screen.begin(), screen.end(), [&](const std::string& row) { return row.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(shows(at_once, "Can not evaluate constraints"));
    EXPECT_TRUE(shows(at_once, "(the expression of F)"));
    EXPECT_TRUE(shot_shows("Wrong parameters"));
    EXPECT_TRUE(shot_shows("Can not evaluate constraints"));
    EXPECT_EQ(parameter(session_parameter_count()), 0.25);
}

TEST_F(SessionMenus, BreitWignerSwitchesToggle) {
    make_process(2, {0, 0, 0, 0}, 90);
    // Enter switches the first item on. The picture is taken afterwards, with the second item
    // still off.
    keys({key::enter});
    snapshot_then(key::down);
    keys({key::enter, key::enter, key::esc});
    breit_wigner_menu();
    EXPECT_EQ(cells(shot, 55, 7, 22), " Gauge invariance  ON ");
    EXPECT_EQ(cells(shot, 55, 8, 22), " S-dependence      OFF");
    // As wide as the main menu whose collapsed box it covers (columns 54 to 79).
    EXPECT_EQ(cells(shot, 54, 6, 26), "+*" + std::string(23, '-') + "+");
    EXPECT_TRUE(interpreter.widths.gauge_invariance);
    EXPECT_FALSE(interpreter.widths.s_dependence);  // toggled twice
}

// The energy scanned, the result its square.
class Scan : public SessionMenus {
protected:
    // Base set-up first; the energy of 90 lies outside the ranges of 10 to 20 scanned below, so a
    // point left behind by a scan would be noticed.
    void SetUp() override {
        SessionMenus::SetUp();
        make_process(2, {0, 0, 0, 0}, 90);
    }
    void scan() {
        // The scan sets the energy before each call, so the result shows which point was really
        // used. The status is left alone, which counts as success.
        parameter_scan([this](int&) { return energy() * energy(); }, "Energy squared", "s [GeV^2]");
    }
    // Energy, then min, max and the number of points typed in.
    void answer(const std::string& lo, const std::string& hi, const std::string& points) {
        // Enter takes the first item of the parameter menu, the energy; the scan then asks for
        // three values in this order.
        keys({key::enter});
        type(lo + "\r" + hi + "\r" + points + "\r");
    }
};

TEST_F(Scan, PlotsThePointsWritesTheirTableAndPutsTheParameterBack) {
    // Eleven points from 10 to 20 are one unit apart, so the table runs from 100 over 121 up to
    // 400.
    answer("10", "20", "11");
    // Pictures the plot; the space then opens the plot's menu, where the keys below take effect.
    snapshot_then(' ');
    keys({key::down, key::down, key::down, key::enter, key::esc});  // Write table
    keys({key::down, key::enter, key::down, key::down, key::enter, key::esc});  // LaTeX, Write to file
    keys({key::down, key::down, key::enter});  // EXIT PLOT
    scan();
    EXPECT_TRUE(shot_shows("Energy squared"));
    EXPECT_TRUE(shot_shows("Press the Esc key to exit plot or other key to get the menu"));
    const std::string table = file_text("tab_1.txt");
    // Three header lines and one line per point: 3 + 11 = 14.
    EXPECT_EQ(lines_of(table), 14);
    // The header ends where the first value starts, a number beginning with "1." on a line of its
    // own.
    EXPECT_EQ(table.substr(0, table.find("\n1.")),
              " Energy squared\nx-axis: \"Energy\"  from 10.000000 to 20.000000 N_points= 11\ns [GeV^2]");
    // Six is the length of "GeV^2]", so reading starts right behind the header.
    std::istringstream rows(table.substr(table.find("GeV^2]") + 6));
    for (int i = 0; i < 11; ++i) {
        double y = 0;
        rows >> y;
        EXPECT_NEAR(y, (10 + i) * (10 + i), 1e-6 * y);
    }
    EXPECT_NE(file_text("plot_1.tex").find("\\Curve{"), std::string::npos);
    EXPECT_EQ(energy(), 90);
}

TEST_F(Scan, PointCountsAndRangesAreChecked) {
    keys({key::enter});
    // A maximum of 5 lies below the minimum of 10. After the message only the maximum is asked
    // again, and 20 is accepted.
    type("10\r5\r");
    snapshot_then(' ');
    type("20\r2\r");
    std::vector<std::string> few, many;
    remember_then(few, ' ');
    // Two points were too few and 202 are too many; 201 is the largest count taken.
    type("202\r");
    remember_then(many, ' ');
    type("201\r");
    keys({' ', key::down, key::down, key::down, key::enter, key::esc, key::down, key::down, key::down, key::enter});
    scan();
    EXPECT_TRUE(shot_shows("Range check error"));
    EXPECT_TRUE(shows(few, "Too few points!"));
    EXPECT_TRUE(shows(many, "Too many points!"));
    // 201 values and the three header lines.
    EXPECT_EQ(lines_of(file_text("tab_1.txt")), 204);
}

TEST_F(Scan, EscGoesBackOneInputAndEndsTheScanAtTheFirst) {
    // Esc at the number of points, at max, then at min.
    keys({key::enter});
    type("10\r20\r");
    // One Esc per input on the way back; the one at the minimum ends the scan.
    keys({key::esc, key::esc, key::esc});
    scan();
    // The input window must be cleared away even though nothing was plotted.
    EXPECT_EQ(cells(55, 14, 26), std::string(26, ' '));
    keys({key::esc});
    scan();  // Esc in the parameter menu
    EXPECT_EQ(energy(), 90);
}

TEST_F(Scan, AFailedPointEndsTheScanWithItsMessage) {
    answer("10", "20", "5");
    snapshot_then(' ');
    int calls = 0;
    parameter_scan(
        [&](int& status) {
            // Fails at the third of five points. The value returned with a bad status is not used,
            // and the count of calls below proves that no later point was tried.
            if (++calls == 3) status = evaluation_status::zero_denominator;
            return 1.0;
        },
        "", "");
    EXPECT_TRUE(shot_shows("Zero denominator"));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(energy(), 90);

    // Functions that fail at a point of the scan.
    model.parameters.back().expression = "1/(Q-3)";
    // Down selects Q. Three points from 2 to 4 are 2, 3 and 4, and at 3 the denominator of F is
    // zero.
    keys({key::down, key::enter});
    type("2\r4\r3\r");
    snapshot_then(' ');
    scan();
    EXPECT_TRUE(shot_shows("Can not evaluate constraints"));
    EXPECT_EQ(parameter(1), 3);
}

TEST_F(SessionMenus, LoopAsksBeforeLeavingAndStartsFromTheDefaults) {
    make_process(2, {0, 0, 0, 0}, 90, {{"e1", "E1", "e2", "E2"}, {"e1", "E1", "e3", "E3"}});
    // These settings differ from the defaults on purpose, so the checks after the loop can tell a
    // reset from a value left alone.
    numeric_session.rapidity = 1;
    numeric_session.subprocess = 2;
    interpreter.widths.gauge_invariance = true;
    numeric_session.ncall = 500;
    // The first Esc brings up the question and 'n' returns to the menu; only the second Esc,
    // answered with 'y', ends the loop.
    keys({key::esc});
    snapshot_then('n');
    keys({key::esc, 'y'});
    session_loop(diagrams.process.text);
    EXPECT_TRUE(shot_shows("Exit Interpreter?"));
    EXPECT_EQ(cells(shot, 4, 2, 35), "Process: hand made (2 subprocesses)");
    EXPECT_EQ(colour(shot_colours, 4, 2), "47");
    EXPECT_EQ(numeric_session.rapidity, 0);
    EXPECT_EQ(numeric_session.subprocess, 1);
    EXPECT_FALSE(interpreter.widths.gauge_invariance);
    EXPECT_EQ(numeric_session.ncall, 500);  // kept for the program run
    // A 2->2 process has a single decay, and the loop has put it in place.
    EXPECT_EQ(numeric_session.scheme.size(), 1u);
}

TEST_F(SessionMenus, LoopOpensTheParametersWhenTheFunctionsFail) {
    make_process(2, {0, 0, 0, 0}, 90);
    model.parameters.back().expression = "1/Q";
    // Q becomes 0 before the loop starts, so F = 1/Q fails at the first evaluation.
    interpreter.variables[1].value = 0;
    snapshot_then(' ');
    keys({key::enter});
    type("2\r");
    // The first Esc closes the parameter menu, the second leaves the main menu and 'y' confirms.
    // With Q = 2 the function gives 0.5.
    keys({key::esc, key::esc, 'y'});
    session_loop(diagrams.process.text);
    EXPECT_TRUE(shot_shows("Wrong parameters."));
    EXPECT_EQ(parameter(session_parameter_count()), 0.5);
}

TEST_F(SessionMenus, EntryWithoutResultsPutsTheScreenAndTheEnergyBack) {
    // The directory exists but holds no results, so the entry has to stop with its message.
    std::filesystem::create_directories(workdir / "tmp");
    // Two different energies, so an exchange between the process and the interpreter that is not
    // undone would show.
    diagrams.process.energy = 250;
    interpreter.energy = 17;
    goto_xy(3, 3);
    scr_print("the output menu");
    // Taken after the text is printed, so the comparison covers what the caller had on the screen.
    const auto before = screen_text();
    snapshot_then(' ');
    numerical_session(diagrams.process, model.parameters);
    EXPECT_TRUE(shot_shows("Set of calculated diagrams"));
    EXPECT_EQ(screen_text(), before);
    EXPECT_EQ(interpreter.energy, 17);
    EXPECT_EQ(diagrams.process.energy, 250);
}

// Results the interpreter refuses: a box says why, then the screen is as before.
TEST_F(SessionMenus, RefusedResultsAreExplainedInABox) {
    struct Refusal {
        const char* story;
        int deleted, remaining;
        const char* box;
    };
    const Refusal cases[] = {
        {"diagrams neither calculated nor deleted", 0, 1, "All diagrams in the subprocess must be"},
        {"every diagram deleted", 1, 0, "Set of calculated diagrams for this processis is empty"},
    };
    make_process(2, {0, 0, 0, 0}, 90);
    std::filesystem::create_directories(workdir / "tmp");
    for (const Refusal& c : cases) {
        // Creates both files empty. That is enough here, since the refusal comes from the counts
        // in the line file written next.
        for (const char* name : {"catalog.tp", "archive.bt"}) std::ofstream(workdir / "tmp" / name);
        // Opening for writing empties the file of the case before, so it holds just one subprocess
        // line.
        std::FILE* lines = std::fopen((workdir / "tmp" / "menuq.ch").c_str(), "wb");
        ASSERT_NE(lines, nullptr);
        write_line_header(lines, LineFile::squared);
        subprocess_line_write(lines, LineFile::squared, {1, "P1,P2 -> P3,P4", c.deleted, 0, c.remaining, 0});
        // Closing writes out the buffered line; it must happen before the session reads the file.
        std::fclose(lines);
        const auto before = screen_text();
        snapshot_then(' ');
        numerical_session(diagrams.process, model.parameters);
        EXPECT_TRUE(shot_shows(c.box)) << c.story;
        EXPECT_EQ(screen_text(), before) << c.story;
    }
}

TEST_F(SessionMenus, EveryMenuItemHasItsHelpTopic) {
    std::vector<std::string> topics = {"n_data", "n_param", "n_alpha"};
    // Topic names are a prefix and an item number counted from 1. With the three single topics
    // this makes 3 + 10 + 4 + 2 + 7 + 2 + 3 = 31 files.
    for (const auto& [prefix, items] : std::vector<std::pair<std::string, int>>{
             {"n_mc_", 10}, {"n_in_", 4}, {"n_width_", 2}, {"n_veg_", 7}, {"n_13_", 2}, {"n_22_", 3}})
        for (int k = 1; k <= items; ++k) topics.push_back(prefix + std::to_string(k));
    for (const std::string& topic : topics) {
        std::ifstream in(std::string(QUORVEL_SHARE) + "/help/" + topic + ".txt");
        ASSERT_TRUE(in) << topic;
        int x = 0, y = 0, width = 0;
        in >> x >> y >> width;
        EXPECT_EQ(width, 50) << topic;
        std::string line;
        // Drops the rest of the header line after the three numbers, so that the count below
        // starts with the text.
        std::getline(in, line);
        int lines = 0;
        // No line may be longer than the 50 columns given in the header.
        for (; std::getline(in, line); ++lines) EXPECT_LE(line.size(), 50u) << topic << ": " << line;
        EXPECT_GT(lines, 2) << topic;
    }

    // F1 on "Vegas" opens its topic.
    make_process(2, {0, 0, 0, 0}, 90);
    // The trailing slash is part of the setting, as in the path built above.
    term.help_directory = std::string(QUORVEL_SHARE) + "/help/";
    // Vegas is the ninth item, so F1 must look up the topic with number 9.
    numeric_session.menu_position = 9;
    keys({static_cast<int>(key::function(1))});
    // This Esc closes the help page; the next one leaves the main menu.
    snapshot_then(key::esc);
    keys({key::esc});
    main_menu();
    EXPECT_TRUE(shot_shows("Monte Carlo integration of the squared matrix"));
}

}  // namespace

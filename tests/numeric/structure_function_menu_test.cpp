// The structure-function dialogues of the IN-state menu on a hand-made
// session: the kinds offered for each beam's particle, the kinds' menus
// and their refusals, the names the IN-state menu then shows, the F7 plot
// with its checks and its points, and a missing parton grid.
#include "dialogues/structure_function_menus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

#include "../dialogues/hand_made_session.h"
#include "dialogues/session_menus.h"
#include "numeric/util/simpson.h"
#include "terminal/menus.h"

namespace {

// The keys of a test are queued first and in_state_menu() then uses them up in order, so each test
// writes its whole dialogue before the call and checks after it. snapshot_then and remember_then
// take their place in that queue: the screen is kept at the moment the script reaches them, and
// their key is then sent. A vector given to remember_then is therefore still empty until
// in_state_menu() has run, and must live that long.
class StructureFunctionMenus : public HandMadeSession {
protected:
    // A 2->2 collision of these incoming particles, massless, at this energy.
    void collide(const std::string& first, const std::string& second, double energy = 500) {
        // Starts from a fresh interpreter state, so that a test can call this several times, as
        // the loop over the offered kinds does.
        interpreter = InterpreterState{};
        make_process(2, {0, 0, 0, 0}, energy, {{first, second, "Z", "Z"}});
    }
    BeamStructure& beam(int b) { return numeric_session.structure_functions.beam(b); }
    std::string result_text(const std::string& name) const {
        std::ifstream in(workdir / "results" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Pads with blanks to the full width of a menu row, so that a comparison also fails on
    // leftover characters behind the text: " S.F.1: OFF" with width 48 gets 37 blanks. The text
    // must not be longer than the width, since the unsigned difference would wrap.
    static std::string item(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }
};

const int f7 = static_cast<int>(key::function(7));

// One particle for beam 2 and the rows its menu of kinds must show, from top to bottom.
struct OfferCase {
    const char* particle;
    std::vector<std::string> items;
};

TEST_F(StructureFunctionMenus, ChoiceOffersTheKindsThatServeTheBeamsParticle) {
    // The photon's second row is cut at the 41 cells of the menu; the full name goes on behind
    // "|Q|" with the maximum.
    const std::vector<OfferCase> cases = {
        {"A", {" OFF", " Equiv.Photon(mass=0.000511 charge=-1 |Q|", " Laser photons"}},
        {"G", {" OFF", " MRS ( A' , Proton )", " CTEQ4m (  Proton )", " LHAPDF(CT18NLO, 0, Proton)"}},
        {"E1", {" OFF", " ISR(100 Beamstr. OFF)"}},
    };
    for (const OfferCase& c : cases) {
        collide("Z", c.particle);
        keys({key::down, key::enter});  // beam 2
        // The first escape leaves the menu of kinds without a choice, the next one the IN-state
        // menu.
        snapshot_then(key::esc);
        keys({key::esc});
        in_state_menu();
        // The frame is 43 cells wide: two corners and the 41 cells that each item is compared
        // over.
        EXPECT_EQ(cells(shot, 37, 7, 43), "+*" + std::string(40, '-') + "+") << c.particle;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(cells(shot, 38, 8 + static_cast<int>(i), 41), item(c.items[i], 41)) << c.particle;
        // The frame's lower corner directly under the last expected item shows that no further
        // kind is offered; with the four items of "G" it is in row 12.
        EXPECT_EQ(cells(shot, 37, 8 + static_cast<int>(c.items.size()), 1), "+") << c.particle;
        EXPECT_EQ(beam(2).kind, StructureKind::none) << c.particle;
    }

    // A particle without any kind gets a message in place of the menu, so a space dismisses it and
    // a single escape leaves.
    collide("t", "Z");
    keys({key::enter});
    snapshot_then(' ');
    keys({key::esc});
    in_state_menu();
    EXPECT_TRUE(shot_shows("Structure functions for this particle"));
    EXPECT_TRUE(shot_shows("are not known"));
}

TEST_F(StructureFunctionMenus, ChosenKindsAreNamedInTheInStateMenu) {
    collide("A", "e1");
    keys({key::enter, key::down, key::down, key::enter});  // beam 1: laser photons, which have no menu
    keys({key::down, key::enter, key::down, key::enter});  // beam 2: ISR
    keys({key::esc});                                      // its menu as it is
    snapshot_then(key::up);
    // The menu of kinds opens on the current kind, here the third row, so two steps up reach OFF.
    keys({key::enter, key::up, key::up, key::enter});  // beam 1 back to OFF, from its kind's item
    std::vector<std::string> off;
    remember_then(off, key::esc);
    in_state_menu();
    EXPECT_EQ(cells(shot, 31, 8, 48), item(" S.F.1: Laser photons", 48));
    EXPECT_EQ(cells(shot, 31, 9, 48), item(" S.F.2: ISR(100 Beamstr. OFF)", 48));
    EXPECT_EQ(cells(off, 31, 8, 48), item(" S.F.1: OFF", 48));
    EXPECT_EQ(beam(1).kind, StructureKind::none);
    EXPECT_EQ(beam(2).kind, StructureKind::isr);
    // The momenta are those of the incoming particles: the energy stays.
    EXPECT_NEAR(energy(), 500, 1e-12);
}

TEST_F(StructureFunctionMenus, EquivalentPhotonMenuTakesPositiveMassesOnly) {
    collide("A", "A");
    keys({key::enter, key::down, key::enter});  // beam 1: equivalent photon
    keys({key::enter});
    // A refused value leaves the prompt open: after the space that dismisses the message, the next
    // number is typed without another enter.
    type("0\r");
    snapshot_then(' ');
    type("0.105658\r");
    keys({key::down, key::enter});
    type("2\r");
    keys({key::down, key::enter});
    type("50\r");
    std::vector<std::string> menu;
    remember_then(menu, key::esc);
    keys({key::esc});
    in_state_menu();
    EXPECT_TRUE(shot_shows("The value must be positive"));
    EXPECT_EQ(cells(menu, 39, 11, 40), item(" Incoming particle mass = 0.105658 Gev", 40));
    EXPECT_EQ(cells(menu, 39, 12, 40), item(" Incoming particle charge = 2", 40));
    EXPECT_EQ(cells(menu, 39, 13, 40), item(" |Q|max = 50 Gev", 40));
    EXPECT_EQ(beam(1).kind, StructureKind::equivalent_photon);
    EXPECT_EQ(beam_name(numeric_session.structure_functions, 1), "Equiv.Photon(mass=0.105658 charge=2 |Q|max=50)");
}

TEST_F(StructureFunctionMenus, LhapdfMenuTakesASetNameAMemberAndTheBeamsParticle) {
    std::filesystem::create_directories(workdir / "empty");
    work_paths.install_prefix = (workdir / "empty").string() + "/";
    // With both the installation and the search path pointing to an empty directory, the set
    // cannot be found, whatever is installed on the machine.
    setenv("LHAPDF_DATA_PATH", (workdir / "empty").c_str(), 1);
    collide("u", "Z");
    keys({key::enter, key::down, key::down, key::down, key::enter});  // beam 1: LHAPDF
    keys({key::enter});
    // The blank makes the name unacceptable; the prompt then waits for another one, as it does
    // after the member -1 below.
    type("my set\r");
    snapshot_then(' ');
    type("mine\r");
    keys({key::down, key::enter});
    type("-1\r");
    std::vector<std::string> member;
    remember_then(member, ' ');
    type("3\r");
    keys({key::down, key::enter});  // the antiproton's densities
    std::vector<std::string> menu, unavailable;
    remember_then(menu, key::esc);  // the set is read: there is none
    remember_then(unavailable, ' ');
    keys({key::esc});
    in_state_menu();
    unsetenv("LHAPDF_DATA_PATH");
    EXPECT_TRUE(shot_shows("A set name is a directory name"));
    EXPECT_TRUE(shows(member, "between 0 and 9999"));
    EXPECT_EQ(cells(menu, 45, 11, 34), item(" Set    = mine", 34));
    EXPECT_EQ(cells(menu, 45, 12, 34), item(" Member = 3", 34));
    EXPECT_EQ(cells(menu, 45, 13, 34), item(" AntiProton", 34));
    EXPECT_TRUE(shows(unavailable, "The structure function stays OFF"));
    EXPECT_TRUE(shows(unavailable, " mine:"));
    EXPECT_TRUE(shows(unavailable, " no such set in LHAPDF_DATA_PATH nor in the installation"));
    EXPECT_EQ(beam(1).kind, StructureKind::none);
    // The beam stays OFF, but the settings typed in the menu are kept and still name the kind.
    EXPECT_EQ(kind_name(numeric_session.structure_functions, 1, StructureKind::lhapdf), "LHAPDF(mine, 3, AntiProton)");
}

TEST_F(StructureFunctionMenus, IsrMenuShowsTheBeamstrahlungItemsWhenSwitchedOn) {
    collide("e1", "E1", 500);
    keys({key::enter, key::down, key::enter});  // beam 1: ISR
    snapshot_then(key::down);
    keys({key::enter});  // beamstrahlung on
    std::vector<std::string> on;
    // This step down leaves the switch for the bunch sizes; three more pass the length and the
    // number of particles and reach N_cl.
    remember_then(on, key::down);
    keys({key::down, key::down, key::down, key::enter});  // N_cl
    std::vector<std::string> derived;
    remember_then(derived, ' ');
    keys({key::esc, key::esc});
    in_state_menu();
    EXPECT_EQ(cells(shot, 47, 11, 32), item(" ISR scale (GeV)     = 100.0", 32));
    EXPECT_EQ(cells(shot, 47, 12, 32), item(" Beamstralung         OFF", 32));
    // With beamstrahlung off the frame closes right below the switch, so none of its parameters
    // are shown.
    EXPECT_EQ(cells(shot, 46, 13, 1), "+");
    // N_cl and Upsilon are derived from the items above them and the collision energy, so the last
    // two values hold for the 500 GeV set at the start.
    const std::vector<std::string> items = {" Beamstralung          ON",  " Bunch x+y sizes (nm)= 560",
                                            " Bunch lenght (mm)   = 0.40", " Number of particles = 2.0e+10",
                                            " N_cl                = 1.53", " Upsilon             = 0.04"};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(cells(on, 47, 12 + static_cast<int>(i), 32), item(items[i], 32));
    EXPECT_TRUE(shows(derived, "This parameter is a function of"));
    EXPECT_TRUE(shows(derived, "above ones and Sqrt(S)"));
    EXPECT_TRUE(numeric_session.structure_functions.isr.beamstrahlung);
    EXPECT_EQ(beam_name(numeric_session.structure_functions, 1), "ISR(100 Beamstr.: 560,0.40,2.0E+10 )");
}

// The laser spectrum, its bracket expanded, normalised here by quadrature.
double laser_spectrum(double x)
{
    // The spectrum ends at xi / (1 + xi), about 0.83, so 1 - u stays above zero over the whole
    // integral. An x passed in has to lie below that end too.
    constexpr double xi = 4.82;
    const auto bracket = [](double u) {
        return 1 - u + 1 / (1 - u) - 4 * u / (xi * (1 - u)) + 4 * u * u / (xi * xi * (1 - u) * (1 - u));
    };
    // Static, so the integral is done once, at the first call.
    static const double norm = simpson_integral([&](double u, int&) { return bracket(u); }, 0, xi / (1 + xi), 1e-12);
    return bracket(x) / norm;
}

TEST_F(StructureFunctionMenus, PlotShowsTheDensityAtTheMiddlesOfItsSteps) {
    collide("A", "Z");
    // Set directly, as the choice of a kind is tested elsewhere.
    beam(1).kind = StructureKind::laser_photons;
    keys({f7, key::enter});
    type("0.2\r");
    keys({key::down, key::enter});
    type("0.6\r");
    keys({key::down, key::enter});
    // Four steps from 0.2 to 0.6 are 0.1 wide, so their middles run from 0.25 to 0.55, the range
    // the table's head must give.
    type("4\r");
    keys({key::down, key::down, key::enter});  // Display plot
    snapshot_then(' ');
    keys({key::down, key::down, key::down, key::enter, key::esc});  // Write table
    keys({key::down, key::down, key::down, key::enter});            // EXIT PLOT
    keys({key::esc, key::esc});
    in_state_menu();
    EXPECT_TRUE(shot_shows("A(x)"));
    const std::string table = result_text("tab_1.txt");
    const std::string head = " A(x)\nx-axis: \"x\"  from 0.250000 to 0.550000 N_points= 4\n"
                             "Laser photons [QCD-scale = 91.2 GeV]";
    // Has to stop the test on a mismatch: a table shorter than the head would make the substr
    // below throw.
    ASSERT_EQ(table.substr(0, head.size()), head);
    std::istringstream rows(table.substr(head.size()));
    for (double x : {0.25, 0.35, 0.45, 0.55}) {
        // If a number is missing, y is 0 and so is the tolerance, and the comparison fails because
        // the spectrum is positive there.
        double y = 0;
        rows >> y;
        EXPECT_NEAR(y, laser_spectrum(x), 1e-6 * y) << x;
    }
}

TEST_F(StructureFunctionMenus, PlotNeedsABeamWithAKindAndSoundSettings) {
    collide("A", "Z");
    beam(1).kind = StructureKind::laser_photons;
    // The IN-state menu puts its own F7 in place while it runs; the name kept here shows at the
    // end that the former key is back.
    const HotKey before = hot_key(7);
    snapshot_then(key::down);
    keys({key::down, f7});  // on the first momentum
    std::vector<std::string> highlight, refused;
    remember_then(highlight, ' ');
    // Had anything opened here, it would have taken the keys that follow, and the later screens
    // would not match.
    keys({key::up, f7});  // beam 2 has no kind: nothing to plot
    keys({key::up, f7});
    keys({key::down, key::down, key::enter});
    // Two points are accepted when typed; the limits are checked on Display plot.
    type("2\r");
    keys({key::down, key::down, key::enter});  // Display plot
    remember_then(refused, ' ');
    keys({key::esc, key::esc});
    in_state_menu();
    EXPECT_NE(shot.back().find(" F7-Plot"), std::string::npos);
    EXPECT_TRUE(shows(highlight, "Highlight the corresponding"));
    EXPECT_TRUE(shows(refused, "Correct input is"));
    EXPECT_TRUE(shows(refused, "3<=nPoints<=150"));
    EXPECT_EQ(hot_key(7).name, before.name);
}

TEST_F(StructureFunctionMenus, MissingGridIsSaidAndTheBeamStaysOff) {
    // The only test of this program that reads the CTEQ4M grid: a grid once
    // read stays for the program run.
    std::filesystem::create_directories(workdir / "empty");
    // An empty installation directory makes the reading of the grid fail.
    work_paths.install_prefix = (workdir / "empty").string() + "/";
    collide("G", "G");
    keys({key::enter, key::down, key::down, key::enter});  // beam 1: CTEQ4M
    keys({key::enter});                                    // proton
    snapshot_then(' ');
    std::vector<std::string> menu;
    // Taken after the message is dismissed, to show that the IN-state menu is back with the beam
    // still OFF.
    remember_then(menu, key::esc);
    in_state_menu();
    EXPECT_TRUE(shot_shows("cteq4m.tbl"));
    EXPECT_TRUE(shot_shows("The structure function stays OFF"));
    EXPECT_EQ(beam(1).kind, StructureKind::none);
    EXPECT_EQ(cells(menu, 31, 8, 11), " S.F.1: OFF");
}

}  // namespace

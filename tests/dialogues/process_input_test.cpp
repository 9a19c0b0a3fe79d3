// The process input dialogue typed key by key on a headless screen, with the
// small electroweak model: accepted processes, every refusal with its text,
// composite beams, X particles, the energy and the exclusions.
#include "dialogues/process_input.h"

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "headless_fixture.h"
#include "diagrams/process.h"
#include "model/particles.h"

namespace {

// Feeds the process dialogue one typed line per field, in the order process, partons of a
// composite beam, energy and exclusions, and checks the stored process or the refusal on the
// screen. Answers must be queued before enter_process is called, since it runs until it accepts,
// returning 0, or is left with Esc, returning -1. The captured screen is what the error checks
// read after the call. The model and the diagrams are global state, renewed for each test.
class ProcessInput : public HeadlessScreen {
protected:
    // The old model is dropped before the test model is parsed, and particle lookups work only
    // after that parse. A failed ASSERT here keeps the test body from running and prints the
    // parser's message.
    void SetUp() override {
        HeadlessScreen::SetUp();
        model = ModelState{};
        model_test::use_model(model_test::process_model());
        ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
        diagrams = DiagramsState{};
    }
    // Clears the global model so that a later test cannot find particles of this one.
    void TearDown() override {
        model = ModelState{};
        HeadlessScreen::TearDown();
    }
    // Types a line into the field now being edited and presses Enter.
    void type(const std::string& text) {
        // Enter is added here, so a caller passes the bare line; a key that needs no Enter, such
        // as 'y', goes through keys.
        for (char c : text) keys({static_cast<unsigned char>(c)});
        keys({key::enter});
    }
    // The screen when the next wait comes, then Esc.
    void look_then_leave() { snapshot_then(key::esc); }
    // Searches the captured picture, not the live screen, so look_then_leave must have been queued
    // and reached first.
    bool shown(const std::string& text) const {
        for (const std::string& row : shot)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    // Gives the particle's position in the parsed model, so expected values do not depend on the
    // order of the particle table.
    static int p(const char* name) { return find_particle(name); }
};

TEST_F(ProcessInput, CollisionWithEnergyAndNoExclusionsIsAccepted) {
    type("e1,E1 -> e2,E2");
    type("90");
    // A blank line is the answer for no exclusions.
    type(" ");
    EXPECT_EQ(enter_process(diagrams.process), 0);
    const ProcessData& pr = diagrams.process;
    EXPECT_EQ(pr.incoming, 2);
    EXPECT_EQ(pr.in[0].partons[0], p("e1"));
    EXPECT_EQ(pr.in[1].partons[0], p("E1"));
    EXPECT_EQ(pr.outgoing_count, 2);
    EXPECT_DOUBLE_EQ(pr.energy, 90);
    // The margin is what the energy leaves above the outgoing masses: 90 - 2 * 0.1057 = 89.7886.
    EXPECT_NEAR(pr.energy_margin, 90 - 2 * 0.1057, 1e-12);
    EXPECT_EQ(row_text(24).substr(0, 31), "0      diagrams are constructed");
}

TEST_F(ProcessInput, RefusedLinesSayWhy) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Each message is matched right after "Error: ". The absent-particle rows also check that the
    // offending name is quoted as typed.
    const std::vector<Case> cases = {
        {"e1,E1 e2,E2", "'->' is absent "},
        {"Z -> e2", "not enough out-particles"},
        {"e1 -> e2,E2", "this decay mode is forbidden"},
        {"e1,E1,A -> e2,E2", "too many in-particles"},
        {"e1,E1 -> e2,E2,e2,E2,A", "too many out-particles"},
        {"e1,E1 -> 3*x,2*x", "too many 'X' particles"},
        {"e1,E1 -> e2,q7", "This particle is absent in the model: 'q7'"},
        {"e1,E1 -> e2,E2,S", "This particle is absent in the model: 'S'"},
        {"Z -> A.c,A.C", "This particle is absent in the model: 'A.c'"},
    };
    for (const Case& c : cases) {
        // Keys left from the case before would otherwise be read as the start of this line.
        answers.clear();
        type(c.line);
        look_then_leave();
        EXPECT_EQ(enter_process(diagrams.process), -1) << c.line;
        EXPECT_NE(shot[19].find(std::string("Error: ") + c.message), std::string::npos) << c.line << "\n" << shot[19];
        EXPECT_NE(shot[18].find(c.line), std::string::npos) << "the line stays for correction: " << shot[18];
    }
}

TEST_F(ProcessInput, XParticlesAndNamedOnesAreCountedApart) {
    type("e1,E1 -> 2*x,A");
    type("500");
    type(" ");
    EXPECT_EQ(enter_process(diagrams.process), 0);
    EXPECT_EQ(diagrams.process.inclusive_count, 2);
    EXPECT_EQ(diagrams.process.outgoing_count, 3);
    // A comes after 2*x in the typed line but is stored first: named particles fill the list from
    // 0, and the two X particles are only counted, which gives 3 outgoing in all.
    EXPECT_EQ(diagrams.process.outgoing[0].particle, p("A"));
}

TEST_F(ProcessInput, CompositeBeamKeepsItsPartonsInTypedOrder) {
    type("p,E1 -> e2,E2");
    // The 'y' confirms p as a composite beam; the next line is its parton list.
    keys({'y'});
    type("e2,e1,e2");  // a parton twice
    look_then_leave();
    keys({key::esc});
    EXPECT_EQ(enter_process(diagrams.process), -1);
    EXPECT_TRUE(shown("Error: duplicate parton  'e2'"));

    answers.clear();
    type("p,E1 -> e2,E2");
    keys({'y'});
    type("E2,e1,Z,A");
    type("500");
    type(" ");
    EXPECT_EQ(enter_process(diagrams.process), 0);
    const InParticle& beam = diagrams.process.in[0];
    EXPECT_EQ(beam.name, "p");
    EXPECT_EQ(beam.count, 4);
    // Only the first count entries are compared, in the order typed rather than in model order.
    EXPECT_EQ(std::vector<int>(beam.partons.begin(), beam.partons.begin() + 4),
              (std::vector<int>{p("E2"), p("e1"), p("Z"), p("A")}));
    EXPECT_EQ(diagrams.process.parton_texts[0], "E2,e1,Z,A");
}

TEST_F(ProcessInput, EnergyMustExceedTheOutgoingAndEveryPartonPair) {
    type("e1,E1 -> e2,E2");
    // 2 * 0.1057 = 0.2114 leaves a margin of zero, and that is refused: the energy must be
    // strictly greater.
    type("0.2114");  // exactly the two muon masses
    look_then_leave();
    keys({key::esc});
    EXPECT_EQ(enter_process(diagrams.process), -1);
    EXPECT_TRUE(shown("Error: energy is too low"));

    answers.clear();
    type("p,p -> e1,E1");
    // One 'y' and one parton list serve both beams, since they bear the same name. Each may then
    // supply a Z, so the pair Z + Z sets the limit.
    keys({'y'});
    type("Z,A");
    type("150");  // above e1 E1, but not above Z + Z
    look_then_leave();
    keys({key::esc});
    EXPECT_EQ(enter_process(diagrams.process), -1);
    EXPECT_TRUE(shown("Error: energy is too low"));
}

TEST_F(ProcessInput, ExclusionsAreStoredUnderTheSmallerPositionWithTheirLimits) {
    type("e1,E1 -> e2,E2");
    type("500");
    // The last item has a letter where the limit belongs, so the line is refused although its
    // first two items are well formed.
    type("E1>1,Z,A>x");
    look_then_leave();
    keys({key::esc});
    EXPECT_EQ(enter_process(diagrams.process), -1);
    EXPECT_TRUE(shown("Error: digit is needed"));

    answers.clear();
    type("e1,E1 -> e2,E2");
    type("500");
    // "E1>1" is stored under e1, the smaller position of the pair, with number 2, one more than
    // the typed limit. "Z" without a limit gets number 1. Particle 0 in the next entry ends the
    // list.
    type("E1>1,Z");
    EXPECT_EQ(enter_process(diagrams.process), 0);
    const auto& ex = diagrams.process.exclusions;
    EXPECT_EQ(ex[0].particle, p("e1"));
    EXPECT_EQ(ex[0].number, 2);
    EXPECT_EQ(ex[1].particle, p("Z"));
    EXPECT_EQ(ex[1].number, 1);
    EXPECT_EQ(ex[2].particle, 0);
}

TEST_F(ProcessInput, PanelListsParticlesInVerticesButNotInsideOnlyOnes) {
    // The picture is taken at the first wait, before anything is typed, so it shows the panel as
    // the dialogue opens.
    look_then_leave();
    EXPECT_EQ(enter_process(diagrams.process), -1);
    EXPECT_TRUE(shown("List of particles (antiparticles)"));
    EXPECT_TRUE(shown("e1(E1)- electron"));
    EXPECT_TRUE(shown("A     - photon"));
    EXPECT_FALSE(shown("inside only"));
}

}  // namespace

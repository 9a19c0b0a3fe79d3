// The readers of process input without a screen, on a small electroweak
// model: process lines, composite beams, X particles, partons, energies and
// exclusions, each text with the process data it gives or its fault (the
// message and the position of the item at fault).
#include "diagrams/process_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "model/particles.h"

namespace {

// Feeds typed texts to the readers and compares the ProcessData they fill, or the fault they
// return. A TextCheck is empty when the text was accepted and otherwise holds the message and a
// position counted from 1. When read_process_line meets a name that is no particle it asks a
// CompositeBeam callback, which typed builds from a table in place of a user. Energies depend on
// the masses and partons of a process line, so read_process_line has to succeed before read_energy
// is called. The two masses here serve to work out the expected energy margins.
constexpr double muon_mass = 0.1057, z_mass = 91.187;

using Names = std::vector<std::string>;
// Composite beam names and the partons the user types for them.
using Composites = std::map<std::string, std::string>;

class ProcessText : public ::testing::Test {
protected:
    void SetUp() override {
        model = ModelState{};
        model_test::use_model(model_test::process_model());
        ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
    }
    void TearDown() override { model = ModelState{}; }

    // Answers the question about a name that is no particle as the user
    // would: a composite beam when it has partons in the table.
    static CompositeBeam typed(const Composites& composites) {
        return [&composites](int, const std::string& name, InParticle& record, std::string& partons) {
            auto typed_partons = composites.find(name);
            if (typed_partons == composites.end() || check_composite_name(name)) return false;
            rename_composite(name, record, partons);
            partons = typed_partons->second;
            // read_partons returns a fault, so an empty result means the partons were taken.
            return !read_partons(partons, record);
        };
    }
    static Names names(const InParticle& beam) {
        Names list;
        // Only the first count entries of the parton array are in use.
        for (int i = 0; i < beam.count; ++i) list.push_back(particle(beam.partons[static_cast<std::size_t>(i)]).name);
        return list;
    }
    // The named outgoing particles, each as often as its multiplicity.
    static Names outgoing(const ProcessData& process) {
        Names list;
        // Unused entries have the number 0 and add nothing. Equal particles come out side by side,
        // so e2,E2,e2,E2 is listed as e2,e2,E2,E2.
        for (const ParticleCount& pair : process.outgoing)
            for (int k = 0; k < pair.number; ++k) list.push_back(particle(pair.particle).name);
        return list;
    }
    // Serves the failure messages; the fault is looked into only when there is one.
    static std::string shown(const TextCheck& fault) {
        return fault ? "\"" + fault->message + "\" at " + std::to_string(fault->position) : "no fault";
    }
};

TEST_F(ProcessText, AcceptedLinesGiveTheirParticles) {
    struct Case {
        const char* line;
        Composites composites;
        std::vector<Names> in;  // the partons of each beam (one each for a plain particle)
        Names out;
        int inclusive;
        double margin;
    };
    // The margin is the energy known so far minus the named outgoing masses. Two beams have no
    // energy yet, so a muon pair gives -0.2114; a decay starts from the mass of Z, so four muons
    // leave 91.187 - 0.4228 = 90.7642. X particles add no mass, and their counts add up over the
    // line: 1*X and 2*x make 3.
    const std::vector<Case> cases = {
        {"e1,E1 -> e2,E2", {}, {{"e1"}, {"E1"}}, {"e2", "E2"}, 0, -2 * muon_mass},
        {" e1 , E1->e2,  E2 ", {}, {{"e1"}, {"E1"}}, {"e2", "E2"}, 0, -2 * muon_mass},
        {"Z -> e1,E1", {}, {{"Z"}}, {"e1", "E1"}, 0, z_mass},
        {"Z -> e2,E2,e2,E2", {}, {{"Z"}}, {"e2", "e2", "E2", "E2"}, 0, z_mass - 4 * muon_mass},
        {"e1,E1 -> 2*x,A", {}, {{"e1"}, {"E1"}}, {"A"}, 2, 0},
        {"e1,E1 -> 1*X,A,2*x", {}, {{"e1"}, {"E1"}}, {"A"}, 3, 0},
        {"p,E1 -> e2,E2", {{"p", "E2,e1,Z,A"}}, {{"E2", "e1", "Z", "A"}, {"E1"}}, {"e2", "E2"}, 0, -2 * muon_mass},
        {"p,p -> e1,E1", {{"p", "Z,A"}}, {{"Z", "A"}, {"Z", "A"}}, {"e1", "E1"}, 0, 0},
        {"e1,proton7 -> A,A", {{"proton7", " e1 , E1 "}}, {{"e1"}, {"e1", "E1"}}, {"A", "A"}, 0, 0},
    };
    for (const Case& c : cases) {
        ProcessData process;
        process.text = c.line;
        const TextCheck fault = read_process_line(process, typed(c.composites));
        ASSERT_FALSE(fault) << c.line << ": " << shown(fault);
        ASSERT_EQ(process.incoming, static_cast<int>(c.in.size())) << c.line;
        for (std::size_t b = 0; b < c.in.size(); ++b)
            EXPECT_EQ(names(process.in[b]), c.in[b]) << c.line << " beam " << b;
        if (c.in.size() == 1) {
            EXPECT_EQ(process.in[1].count, 0) << c.line << ": a decay has no second beam";
        }
        EXPECT_EQ(outgoing(process), c.out) << c.line;
        EXPECT_EQ(process.inclusive_count, c.inclusive) << c.line;
        // X particles are part of the outgoing count although they have no entry in the outgoing
        // list.
        EXPECT_EQ(process.outgoing_count, static_cast<int>(c.out.size()) + c.inclusive) << c.line;
        EXPECT_NEAR(process.energy_margin, c.margin, 1e-9) << c.line;
    }
}

TEST_F(ProcessText, CompositeBeamsKeepTheirNamesAndPartonTexts) {
    ProcessData process;
    process.text = "p,p -> e1,E1";
    const Composites composites{{"p", "Z,A"}};
    // The callback refers to the table, which is why it is a named object that lives through the
    // call.
    ASSERT_FALSE(read_process_line(process, typed(composites)));
    for (const InParticle& beam : process.in) EXPECT_EQ(beam.name, "p");
    EXPECT_EQ(process.parton_texts[0], "Z,A");
    EXPECT_EQ(process.parton_texts[1], "Z,A") << "the second beam copies the first";

    // The same ProcessData is read again, so the first beam must lose its earlier name and partons
    // to the new ones.
    process.text = "q,p -> e1,E1";
    const Composites renamed{{"q", "e2"}, {"p", "Z,A"}};
    ASSERT_FALSE(read_process_line(process, typed(renamed)));
    EXPECT_EQ(process.in[0].name, "q");
    EXPECT_EQ(process.parton_texts[0], "e2");
}

TEST_F(ProcessText, RefusedLinesSayWhyAndWhere) {
    struct Case {
        const char* line;
        TextFault fault;
    };
    // Positions point at the item at fault, past any blanks: in "e1, p -> e2,E2" the p is
    // character 5. A fault of the outgoing side as a whole points at its first item, 6 after "Z ->
    // " and 10 after "e1,E1 -> ". An empty item between two commas is reported where its name
    // would start.
    const std::vector<Case> cases = {
        {"e1,E1 e2,E2", {"'->' is absent ", 1}},
        {"Z -> e2", {"not enough out-particles", 6}},
        {"Z -> 1*x", {"not enough out-particles", 6}},
        {"e1 -> e2,E2", {"this decay mode is forbidden", 1}},
        {"Z -> e2,E2,S", {"This particle is absent in the model: 'S'", 12}},
        {"e1,E1,A -> e2,E2", {"too many in-particles", 7}},
        {"e1,E1 -> e2,E2,e2,E2,A", {"too many out-particles", 10}},
        {"Z -> e1,E1,e1,E1,e2,E2", {"too many out-particles", 6}},
        {"e1,E1 -> 3*x,2*x", {"too many 'X' particles", 14}},
        {"e1,E1 -> e2,q7", {"This particle is absent in the model: 'q7'", 13}},
        {"e1,E1 -> e2,E2,S", {"This particle is absent in the model: 'S'", 16}},
        {"e1,E1 -> e2,,E2", {"This particle is absent in the model: ''", 13}},
        {"e1,E1 -> e2,E2,eee1", {"This particle is absent in the model: 'eee1'", 16}},
        {"Z -> A.c,A.C", {"This particle is absent in the model: 'A.c'", 6}},
        {"p -> e1,E1", {"This particle is absent in the model: 'p'", 1}},
        {"p,E1 -> e2,E2", {"This particle is absent in the model: 'p'", 1}},
        {"e1, p -> e2,E2", {"This particle is absent in the model: 'p'", 5}},
        {"protons8,E1 -> e2,E2", {"This particle is absent in the model: 'protons8'", 1}},
    };
    // The table does offer partons for protons8, but the name has 8 characters and typed refuses
    // it before they are used.
    const Composites composites{{"protons8", "e1"}};
    for (const Case& c : cases) {
        ProcessData process;
        process.text = c.line;
        const TextCheck fault = read_process_line(process, typed(composites));
        // Message and position must both match; a line accepted by mistake gives an empty check,
        // which differs too.
        EXPECT_EQ(fault, TextCheck(c.fault)) << c.line << ": " << shown(fault);
    }
}

TEST_F(ProcessText, PartonsAreProcessParticlesOnceEachInTypedOrder) {
    struct Case {
        const char* text;
        Names partons;
        TextCheck fault;
    };
    // A repeated parton is reported at its second place, character 7 in "e2,e1,e2". A trailing
    // comma leaves an empty item that starts one past the end, so "A," gives 3.
    const std::vector<Case> cases = {
        {"E2,e1,Z,A", {"E2", "e1", "Z", "A"}, {}},
        {"e2 ,  A", {"e2", "A"}, {}},
        {"e2,e1,e2", {}, TextFault{"duplicate parton  'e2'", 7}},
        {"e2,q", {}, TextFault{"unknown parton  'q'", 4}},
        {"e2,S", {}, TextFault{"unknown parton  'S'", 4}},
        {"A,", {}, TextFault{"unknown parton  ''", 3}},
    };
    for (const Case& c : cases) {
        // Starts with no partons, so the names read below come from this text alone.
        InParticle beam{"p", 0, {}};
        const TextCheck fault = read_partons(c.text, beam);
        EXPECT_EQ(fault, c.fault) << c.text << ": " << shown(fault);
        if (!c.fault) {
            EXPECT_EQ(names(beam), c.partons) << c.text;
        }
    }
    // Seven characters is the longest name allowed; for a longer one the position is that of the
    // first character too many.
    EXPECT_FALSE(check_composite_name("proton7"));
    EXPECT_EQ(check_composite_name("protons8"),
              TextCheck(TextFault{"the name of a composite particle has at most 7 characters", 8}));
}

TEST_F(ProcessText, EnergyMustExceedTheOutgoingMassesAndEveryPartonPair) {
    struct Case {
        const char* line;
        const char* energy;
        TextCheck fault;
    };
    // The comparison is strict: 0.2114 equals the two muon masses and is refused. With composite
    // beams the heaviest pair of partons counts, here Z with Z at 182.374, so 150 fails and 183
    // passes. Text that is not wholly a number is reported at its first character that is not
    // blank.
    const std::vector<Case> cases = {
        {"e1,E1 -> e2,E2", "90", {}},
        {"e1,E1 -> e2,E2", " 1e3 ", {}},
        {"e1,E1 -> e2,E2", "0.2114", TextFault{"energy is too low", 1}},  // exactly the two muon masses
        {"e1,E1 -> e2,E2", "nan", TextFault{"energy is too low", 1}},
        {"e1,E1 -> e2,E2", "abc", TextFault{"incorrect number", 1}},
        {"e1,E1 -> e2,E2", "  9x", TextFault{"incorrect number", 3}},
        {"e1,E1 -> e2,E2", "", TextFault{"incorrect number", 1}},
        {"p,p -> e1,E1", "150", TextFault{"energy is too low", 1}},  // above e1 E1, not above Z + Z
        {"p,p -> e1,E1", "183", {}},
    };
    const Composites composites{{"p", "Z,A"}};
    for (const Case& c : cases) {
        ProcessData process;
        process.text = c.line;
        // Must come before read_energy, which needs the partons and outgoing masses found here.
        ASSERT_FALSE(read_process_line(process, typed(composites))) << c.line;
        process.energy_text = c.energy;
        const TextCheck fault = read_energy(process);
        EXPECT_EQ(fault, c.fault) << c.line << " at " << c.energy << ": " << shown(fault);
        if (c.fault) continue;
        // stod skips leading blanks and stops at trailing ones, so " 1e3 " gives 1000 as the
        // reader should.
        const double energy = std::stod(c.energy);
        EXPECT_DOUBLE_EQ(process.energy, energy) << c.energy;
        // The reader replaces the margin left by the process line with one that counts the energy.
        EXPECT_DOUBLE_EQ(process.energy_margin, energy - outgoing_mass(process)) << c.energy;
    }
}

TEST_F(ProcessText, ExclusionsAreStoredUnderTheSmallerPositionWithTheirLimits) {
    const int A = find_particle("A"), Z = find_particle("Z"), e1 = find_particle("e1");
    struct Case {
        const char* text;
        std::vector<ParticleCount> stored;
        TextCheck fault;
    };
    // The stored number is one more than the typed limit: Z>2 is kept as 3, while A>0 and a plain
    // A are both 1. E1 and e1 are the same line and share the entry of e1; naming both gives one
    // entry, with 1 and not the 4 of E1>3.
    const std::vector<Case> cases = {
        {"", {}, {}},
        {"   ", {}, {}},
        {"E1>1,Z", {{e1, 2}, {Z, 1}}, {}},
        {" Z > 2 , A>0", {{Z, 3}, {A, 1}}, {}},
        {"e1,E1>3", {{e1, 1}}, {}},
        {"E1>1,Z,A>x", {}, TextFault{"digit is needed", 8}},
        {"Z>9", {}, TextFault{"digit is needed", 1}},
        {"Z>", {}, TextFault{"digit is needed", 1}},
        {"Z,q", {}, TextFault{"This particle is absent in the model: 'q'", 3}},
        {"Z,abcd", {}, TextFault{"This particle is absent in the model: 'abcd'", 3}},
    };
    for (const Case& c : cases) {
        ProcessData process;
        // Serves two checks: an accepted text must clear or overwrite this entry, and a refused
        // one must leave it alone.
        process.exclusions[0] = {A, 5};  // what an earlier input left
        process.exclusion_text = c.text;
        const TextCheck fault = read_exclusions(process);
        EXPECT_EQ(fault, c.fault) << '"' << c.text << "\": " << shown(fault);
        if (c.fault) {
            EXPECT_EQ(process.exclusions[0].number, 5) << c.text << ": a refused text changes nothing";
            continue;
        }
        // Goes over the whole array, not just the expected items, so an entry left behind by
        // earlier input is found as well.
        for (std::size_t i = 0; i < process.exclusions.size(); ++i) {
            const ParticleCount want = i < c.stored.size() ? c.stored[i] : ParticleCount{};
            EXPECT_EQ(process.exclusions[i].particle, want.particle) << c.text << " item " << i;
            EXPECT_EQ(process.exclusions[i].number, want.number) << c.text << " item " << i;
        }
    }
}

}  // namespace

// Phase-space variables: values on hand-built points, the syntax and
// particle rules of their texts, the user function that does not exist,
// display names, and the normal form of particle sets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "numeric/kinematic_variables.h"
#include "numeric/numeric_failure.h"
#include "numeric/particle_set.h"
#include "scattering_point.h"

namespace {


// A massless pair of mass 10 GeV whose particle 3 makes cos = 0.6 with
// the direction of flight in the pair's rest frame, where it has
// (5, 4, 0, 3); the pair then moves along z with velocity 0.6.
PhaseSpacePoint boosted_pair()
{
    PhaseSpacePoint point;
    point.nin = 2;
    point.n = 4;
    // Slot 0 is a placeholder, so that particle k sits in slot k. With gamma = 1.25, particle 3
    // gets E = 1.25 (5 + 0.6 * 3) = 8.5 and pz = 1.25 (3 + 0.6 * 5) = 7.5, while particle 4 starts
    // from (5, -4, 0, -3) and ends with pz = 0. Both the incoming and the outgoing pair sum to
    // (12.5, 0, 0, 7.5).
    point.slots = {{}, {10, 0, 0, 10}, {2.5, 0, 0, -2.5}, {8.5, 4, 0, 7.5}, {4, -4, 0, 0}};
    point.masses = {0, 0, 0, 0, 0};
    return point;
}

// EXPECT_TRUE does not stop the test: after a refused text the failure is noted and the variable
// is still returned, so a value check that follows may fail as a consequence.
PhaseSpaceVariable parsed(const std::string& text, int nin, int n)
{
    PhaseSpaceVariable variable;
    EXPECT_TRUE(parse_variable(text, nin, n, variable)) << text;
    return variable;
}

struct ValueCase {
    const char* text;
    double expected;
};

// Texts are parsed with the point's own nin and n, so the particle numbers fit it. The tolerance
// is absolute near zero and relative for large values: 1e-10 for an expected 0, about 1e-6 for
// 10000.
void check_values(const PhaseSpacePoint& point, const std::vector<ValueCase>& cases)
{
    for (const ValueCase& c : cases) {
        const double value = variable_value(point, parsed(c.text, point.nin, point.n));
        EXPECT_NEAR(value, c.expected, 1e-10 * (1 + std::abs(c.expected)))
            << c.text << ": got " << value << ", expected " << c.expected;
    }
}

TEST(KinematicVariables, ValuesOnScatteringPoint)
{
    const double pi = std::numbers::pi;
    // Particle 3 has energy 50, transverse momentum 30 and pz = 40, so its rapidity is ln((50 +
    // 40) / (50 - 40)) / 2 = ln 3, and particle 4 mirrors it. J34 therefore combines a rapidity
    // distance of 2 ln 3 with an azimuth distance of pi.
    check_values(scattering_point(),
                 {
                     {"M34", 100},
                     {"S34", 10000},
                     {"S12", 10000},
                     // t = (p3 - p1)^2 = -2 p1.p3 = -2 (2500 - 2000)
                     {"S13", -1000},
                     {"S23", -2 * (2500 + 2000)},
                     {"T3", 30},
                     {"T34", 0},
                     {"Y3", std::log(3.0)},
                     {"Y4", -std::log(3.0)},
                     {"C13", 0.8},
                     {"C34", -1},
                     {"A13", std::acos(0.8) * 180 / pi},
                     {"A34", 180},
                     {"E3", 50},
                     {"E34", 100},
                     {"E", 0},
                     // Massless: pseudorapidity = rapidity; opposite azimuths.
                     {"J34", std::sqrt(4 * std::log(3.0) * std::log(3.0) + pi * pi)},
                 });
}

TEST(KinematicVariables, ValuesOnBoostedPair)
{
    // The mass follows from 12.5^2 - 7.5^2 = 100. P depends on the order of its particles: they
    // are back to back in the pair's rest frame, so P43 is P34 with the sign turned. The
    // transverse momenta 4 and -4 cancel in T34.
    check_values(boosted_pair(), {
                                     {"M34", 10},
                                     {"P34", 0.6},
                                     {"P43", -0.6},
                                     // Rapidity of the pair: atanh(0.6).
                                     {"Y34", std::atanh(0.6)},
                                     {"T34", 0},
                                     {"T3", 4},
                                 });
}

struct SyntaxCase {
    const char* text;
    // Particles 1 to nin are incoming, nin + 1 to n outgoing.
    int nin, n;
    bool accepted;
};

TEST(KinematicVariables, SyntaxAndParticleRules)
{
    // Case and outer blanks do not matter, inner blanks do. M, P and J refuse incoming particles
    // here, whereas S13 may mix both sides. Y takes the incoming pair 12 but not the mixed 13.
    // With nin = 1, an angle to particle 1, T and the tested rapidity are refused.
    const std::vector<SyntaxCase> cases = {
        {"M34", 2, 4, true},     {"  m34  ", 2, 4, true}, {"M13", 2, 4, false},   {"M3", 2, 4, false},
        {"S13", 2, 4, true},     {"S3", 2, 4, false},     {"A33", 2, 4, false},   {"A13", 2, 4, true},
        {"A12", 1, 3, false},    {"A23", 1, 3, true},     {"C345", 2, 5, false},  {"P34", 2, 4, true},
        {"P13", 2, 4, false},    {"J34", 2, 4, true},     {"J14", 2, 4, false},   {"T3", 2, 4, true},
        {"T3", 1, 3, false},     {"T", 2, 4, true},       {"Y34", 2, 4, true},    {"Y13", 2, 4, false},
        {"Y12", 2, 4, true},     {"Y2", 1, 3, false},     {"E", 2, 4, true},      {"E15", 2, 4, false},
        {"M34x", 2, 4, false},   {"M3 4", 2, 4, false},   {"X34", 2, 4, false},
        {"", 2, 4, false},       {"Uabc", 2, 4, true},    {"Uabcdef", 2, 4, false}, {"U", 2, 4, false},
    };
    for (const SyntaxCase& c : cases) {
        // A fresh variable for each case keeps one parse from leaving anything to the next.
        PhaseSpaceVariable variable;
        EXPECT_EQ(parse_variable(c.text, c.nin, c.n, variable), c.accepted)
            << "\"" << c.text << "\" with nin = " << c.nin << ", n = " << c.n;
    }
}

// No user function exists: its value ends the program with status 10.
TEST(KinematicVariables, AUserFunctionIsAFailureThatEndsTheProgram)
{
    // Parsing accepts the name Uabc; the failure comes only when the value is asked for.
    try {
        variable_value(scattering_point(), parsed("Uabc", 2, 4));
        ADD_FAILURE() << "no failure";
    } catch (const NumericFailure& failure) {
        EXPECT_STREQ(failure.what(), " User function Uabc not defined\n");
        EXPECT_EQ(failure.exit_status, 10);
    }
}

TEST(KinematicVariables, DisplayNames)
{
    // Each row holds the text, the expected name and the expected unit, which is empty for
    // dimensionless quantities. The particles appear in the order typed, as C43 shows.
    const std::vector<std::vector<std::string>> cases = {
        {"M345", "Mass{p3+p4+p5}", "GeV"},
        {"S13", "(p1+p3)^2", "GeV^2"},
        {"A34", "Angle(p3,p4)", "Deg"},
        {"C43", "Cosine(p4,p3)", ""},
        {"E34", "E3+E4", "GeV"},
        {"J34", "J(p3,p4)", ""},
        {"P34", "S.M.Cosine(p3,p4)", ""},
        {"T34", " 'Transverse momentum Pt3+Pt4", "GeV"},
        {"Y3", "Rapidity(p3)", ""},
    };
    for (const auto& c : cases) {
        std::string name, unit;
        // Parsed with n = 5 because M345 needs a fifth particle.
        variable_name(parsed(c[0], 2, 5), name, unit);
        EXPECT_EQ(name, c[1]) << c[0];
        EXPECT_EQ(unit, c[2]) << c[0];
    }
}

struct SetCase {
    ParticleSet set;
    int n;
    ParticleSet normal;
};

TEST(ParticleSets, NormalForm)
{
    // The normal form is the smaller of the set and its complement, in ascending order: {1, 2, 3}
    // of 5 becomes {4, 5}. When both have the same size, the one with particle 1 is taken, so {4,
    // 2, 3} of 6 becomes {1, 5, 6}.
    const std::vector<SetCase> cases = {
        {{4, 3}, 4, {1, 2}}, {{3, 1}, 4, {1, 3}}, {{2, 4}, 4, {1, 3}},    {{3, 4, 5}, 5, {1, 2}},
        {{5, 4}, 5, {4, 5}}, {{2, 3}, 5, {2, 3}}, {{1, 2, 3}, 5, {4, 5}}, {{5, 3}, 6, {3, 5}},
        {{4, 2, 3}, 6, {1, 5, 6}}, {{3, 1, 2}, 6, {1, 2, 3}},
    };
    for (const SetCase& c : cases) EXPECT_EQ(normal_form(c.set, c.n), c.normal) << "n = " << c.n;
}

// Equal normal forms mean equal invariants: on a point, S of a set and of
// its complement agree.
TEST(ParticleSets, ComplementHasTheSameInvariant)
{
    const PhaseSpacePoint point = scattering_point();
    // Momentum conservation makes the pairs match: 13 goes with 24 and 14 with 23, while 34 goes
    // with 12, where both invariants are 10000.
    for (const char* pair : {"13", "14", "23", "34"}) {
        PhaseSpaceVariable set = parsed(std::string("S") + pair, 2, 4);
        // Copying the parsed variable keeps its kind, so that only the particle set differs
        // between the two values.
        PhaseSpaceVariable rest = set;
        rest.set = complement(set.set, 4);
        EXPECT_NEAR(variable_value(point, set), variable_value(point, rest), 1e-9) << pair;
    }
}

}  // namespace

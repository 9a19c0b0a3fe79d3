// The structure-function kinds: which particles each serves, names read
// back into the same settings, the densities against their formulas and
// normalisations (equivalent photon, laser photons, ISR with and without
// beamstrahlung), the ISR table kept while its parameters stay, the
// antiproton's densities, and what beam_exponent does with each beam.
#include "numeric/structure_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/work_paths.h"
#include "numeric/util/simpson.h"

namespace {

using Kinds = std::vector<StructureKind>;

// Asks kind_applies about each enumeration value in ascending order, so the result comes back
// sorted by value. Expected lists must use the same order, because vectors compare element by
// element.
Kinds applicable_kinds(const std::string& particle)
{
    Kinds kinds;
    // The bound is inclusive: structure_kind_count itself is a value to ask about, and with < a
    // kind of that value would be missing from the lists.
    for (int k = 0; k <= structure_kind_count; ++k)
        if (kind_applies(static_cast<StructureKind>(k), particle)) kinds.push_back(static_cast<StructureKind>(k));
    return kinds;
}

// One particle and the exact list it should get, in enumeration order; an empty list means that no
// kind serves it.
struct OfferCase {
    const char* particle;
    Kinds kinds;
};

// Names are case-sensitive here: a capital marks the antiparticle, so e1 and E1 are separate
// cases, as are t and T. The empty lists matter as much as the full ones, since they catch a kind
// that is offered too widely.
TEST(StructureKinds, EachParticleIsOfferedTheKindsThatServeIt) {
    const Kinds photon = {StructureKind::equivalent_photon, StructureKind::laser_photons};
    const Kinds partons = {StructureKind::mrs, StructureKind::cteq4m, StructureKind::lhapdf};
    const std::vector<OfferCase> cases = {
        {"e1", {StructureKind::isr}}, {"E1", {StructureKind::isr}}, {"A", photon},
        {"G", partons},               {"u", partons},               {"B", partons},
        {"t", {}},                    {"T", {}},                    {"e2", {}},
        {"Z", {}},
    };
    for (const OfferCase& c : cases) EXPECT_EQ(applicable_kinds(c.particle), c.kinds) << c.particle;
}

// A state whose beam 1 has the kind and settings that set() gives it.
struct NameCase {
    const char* story;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(StructureFunctionState&);
    // Serves both ways: the text beam_name must produce, and the one read_beam_name must accept.
    const char* name;
};

// Writes the name of beam 1, reads it into beam 2 of a fresh state and names that beam again.
// Using different beams shows that the settings follow the beam number passed in, while the ISR
// settings belong to the state and are shared by both beams.
TEST(StructureKinds, NamesReadBackIntoTheSameSettings) {
    const std::vector<NameCase> cases = {
        {"equivalent photon of an electron", [](StructureFunctionState& s) { s.beam(1).kind = StructureKind::equivalent_photon; },
         "Equiv.Photon(mass=0.000511 charge=-1 |Q|max=100)"},
        {"equivalent photon of a muon pair",
         [](StructureFunctionState& s) {
             s.beam(1).kind = StructureKind::equivalent_photon;
             // In the order mass, charge, |Q|max, as in the name. All ten digits of the mass must
             // be printed, since the value read back is compared exactly.
             s.beam(1).photon = {0.1056583745, 2, 31.25};
         },
         "Equiv.Photon(mass=0.1056583745 charge=2 |Q|max=31.25)"},
        {"laser photons", [](StructureFunctionState& s) { s.beam(1).kind = StructureKind::laser_photons; }, "Laser photons"},
        {"MRS A' proton", [](StructureFunctionState& s) { s.beam(1).kind = StructureKind::mrs; }, "MRS ( A' , Proton )"},
        {"MRS G antiproton",
         [](StructureFunctionState& s) {
             s.beam(1).kind = StructureKind::mrs;
             // The set's label is padded to two characters, so G is followed by one more blank
             // than A' before the comma.
             s.beam(1).mrs = {MrsSet::g, true};
         },
         "MRS ( G  , AntiProton)"},
        {"CTEQ4M antiproton",
         [](StructureFunctionState& s) {
             s.beam(1).kind = StructureKind::cteq4m;
             s.beam(1).cteq.antiproton = true;
         },
         "CTEQ4m ( AntiProton )"},
        {"ISR without beamstrahlung",
         [](StructureFunctionState& s) {
             s.beam(1).kind = StructureKind::isr;
             // With beamstrahlung off the name carries the scale alone. The bunch settings still
             // compare equal below because both states keep their defaults.
             s.isr.scale = 250;
         },
         "ISR(250 Beamstr. OFF)"},
        {"ISR with beamstrahlung",
         [](StructureFunctionState& s) {
             s.beam(1).kind = StructureKind::isr;
             // In the order scale, beamstrahlung, bunch size, bunch length, particles; the last
             // three are printed only when beamstrahlung is on, and 1.5e10 appears as 1.5E+10.
             s.isr = {500, true, 640, 0.35, 1.5e10};
         },
         "ISR(500 Beamstr.: 640,0.35,1.5E+10 )"},
        {"LHAPDF6 set", [](StructureFunctionState& s) { s.beam(1).kind = StructureKind::lhapdf; },
         "LHAPDF(CT18NLO, 0, Proton)"},
        {"LHAPDF6 set's member of an antiproton",
         [](StructureFunctionState& s) {
             s.beam(1).kind = StructureKind::lhapdf;
             s.beam(1).lhapdf = {"NNPDF31_nlo_as_0118", 17, true};
         },
         "LHAPDF(NNPDF31_nlo_as_0118, 17, AntiProton)"},
    };
    for (const NameCase& c : cases) {
        StructureFunctionState written;
        c.set(written);
        EXPECT_EQ(beam_name(written, 1), c.name) << c.story;
        StructureFunctionState read;
        // Stops the whole test on a failure, since the comparisons below would then look at
        // settings that were never read.
        ASSERT_EQ(read_beam_name(read, 2, beam_name(written, 1)), written.beam(1).kind) << c.story;
        const BeamStructure &a = written.beam(1), &b = read.beam(2);
        // The settings of the other kinds are compared too: reading one kind's name must leave
        // them at the defaults that the written state also has.
        EXPECT_EQ(b.photon.mass, a.photon.mass) << c.story;
        EXPECT_EQ(b.photon.charge, a.photon.charge) << c.story;
        EXPECT_EQ(b.photon.q_max, a.photon.q_max) << c.story;
        EXPECT_EQ(b.mrs.set, a.mrs.set) << c.story;
        EXPECT_EQ(b.mrs.antiproton, a.mrs.antiproton) << c.story;
        EXPECT_EQ(b.cteq.antiproton, a.cteq.antiproton) << c.story;
        EXPECT_EQ(b.lhapdf.set, a.lhapdf.set) << c.story;
        EXPECT_EQ(b.lhapdf.member, a.lhapdf.member) << c.story;
        EXPECT_EQ(b.lhapdf.antiproton, a.lhapdf.antiproton) << c.story;
        EXPECT_EQ(read.isr.scale, written.isr.scale) << c.story;
        EXPECT_EQ(read.isr.beamstrahlung, written.isr.beamstrahlung) << c.story;
        EXPECT_EQ(read.isr.bunch_size, written.isr.bunch_size) << c.story;
        EXPECT_EQ(read.isr.bunch_length, written.isr.bunch_length) << c.story;
        EXPECT_EQ(read.isr.particles, written.isr.particles) << c.story;
        // Also shows that the kind itself was stored in beam 2, which the return value alone does
        // not prove.
        EXPECT_EQ(beam_name(read, 2), c.name) << c.story;
    }
}

// A refused text must leave the state as it was, so a name has to be checked in full before any
// part of it is stored.
TEST(StructureKinds, NamesThatNoKindTakesChangeNothing) {
    const std::vector<std::string> texts = {
        "Equiv.Photon(mass=0 charge=-1 |Q|max=100)",   // a massless radiator has no logarithm
        "Equiv.Photon(mass=0.000511 charge=-1 |Q|max=0)",
        "Equiv.Photon(mass=0.000511)",
        "PRIVATE",  // the placeholder is never chosen
        "OFF",
        "ISR(100 Beamstr.: 560)",
        "ISR(0 Beamstr. OFF)",  // no positive exponent
        "ISR(100 Beamstr.: 0,0.40,2.0E+10 )",
        "MRS ( A' , Neutron )",
        "LHAPDF(, 0, Proton)",  // a set is a directory name: not empty, no blanks or slashes
        "LHAPDF(A B, 0, Proton)",
        "LHAPDF(a/b, 0, Proton)",
        "LHAPDF(CT18NLO, -1, Proton)",  // members have four digits
        "LHAPDF(CT18NLO, 10000, Proton)",
        "LHAPDF(CT18NLO, x, Proton)",
        "LHAPDF(CT18NLO, 0, Neutron)",
        "LHAPDF(CT18NLO, 0)",
    };
    for (const std::string& text : texts) {
        StructureFunctionState state;
        // A marker that none of the texts names, so a kind changed by a refused text shows up.
        state.beam(1).kind = StructureKind::laser_photons;
        EXPECT_FALSE(read_beam_name(state, 1, text)) << text;
        EXPECT_EQ(state.beam(1).kind, StructureKind::laser_photons) << text;
        // The default mass. The first text would turn it into 0 if its mass were stored before
        // being checked.
        EXPECT_EQ(state.beam(1).photon.mass, 0.000511) << text;
    }
}

// The Weizsaecker-Williams spectrum in its textbook form, alpha = 1/137:
// alpha q^2/(2 pi) [(1 + (1-x)^2)/x ln(Q^2 (1-x)/(m^2 x^2)) - 2(1-x)/x + 2 m^2 x/Q^2].
double weizsaecker_williams(double m, double q, double q_max, double x)
{
    // The charge enters squared, so its sign has no effect and a charge of 2 gives four times the
    // spectrum of a charge of 1.
    const double f = q * q / 137 / (2 * std::numbers::pi) *
                     ((1 + (1 - x) * (1 - x)) / x * std::log(q_max * q_max * (1 - x) / (m * m * x * x)) -
                      2 * (1 - x) / x + 2 * m * m * x / (q_max * q_max));
    // The bracket goes negative near x = 1. For m = 1, Q = 1.5, x = 0.9 the logarithm is ln(0.278)
    // = -1.28 and the terms are -1.44 - 0.22 + 0.80 = -0.86, which becomes 0.
    return std::max(f, 0.0);
}

// Compares three radiators with the textbook form from small x up to the end point. Where the
// expected value is cut to 0, as for m = 1 at x = 0.99, the tolerance is 0 as well and the
// spectrum must vanish exactly.
TEST(StructureKinds, EquivalentPhotonSpectrumFollowsItsFormula) {
    const std::vector<EquivalentPhotonSettings> settings = {{0.000511, -1, 100}, {0.105658, 2, 3}, {1, 1, 1.5}};
    for (const EquivalentPhotonSettings& photon : settings) {
        StructureFunctionState state;
        state.beam(1).kind = StructureKind::equivalent_photon;
        state.beam(1).photon = photon;
        const double beta = prepare_beam(state, 1, "A", 500).beta;
        ASSERT_EQ(beta, 1);
        for (double x : {1e-4, 0.01, 0.3, 0.7, 0.99, 0.999}) {
            // beam_value leaves out the factor beta (1-x)^(beta-1), which is put back here to get
            // the full density; with beta = 1 it equals 1.
            const double spectrum = beam_value(state, 1, x) * beta * std::pow(1 - x, beta - 1);
            const double expected = weizsaecker_williams(photon.mass, photon.charge, photon.q_max, x);
            // alpha is 1/137 to eight digits.
            EXPECT_NEAR(spectrum, expected, 1e-8 * expected) << "m=" << photon.mass << " x=" << x;
        }
    }
    // Where the logarithm turns negative (x near 1 for a heavy radiator) the spectrum is 0.
    StructureFunctionState heavy;
    heavy.beam(1).kind = StructureKind::equivalent_photon;
    heavy.beam(1).photon = {1, 1, 1.5};
    // The beam is not prepared first, so this value has to follow from the settings alone.
    EXPECT_EQ(beam_value(heavy, 1, 0.9), 0);
}

// Uses beam 2, so the kind is also exercised on the second beam.
TEST(StructureKinds, LaserSpectrumIsNormalisedAndEndsAtXMax) {
    constexpr double x_max = 0.8281786941580757;
    StructureFunctionState state;
    state.beam(2).kind = StructureKind::laser_photons;
    ASSERT_EQ(prepare_beam(state, 2, "A", 500).beta, 1);
    // Ends at x_max because the spectrum is 0 beyond it, as checked below; integrating across the
    // edge would only make the tolerance harder to reach.
    const double integral = simpson_integral([&state](double x, int&) { return beam_value(state, 2, x); }, 0, x_max, 1e-10);
    EXPECT_NEAR(integral, 1, 1e-9);
    // Together with the first point of the loop below, this pins the edge to within 1e-12 on
    // either side, so x_max needs its full digits.
    EXPECT_GT(beam_value(state, 2, x_max - 1e-12), 0);
    for (double x : {x_max + 1e-12, 0.9, 0.999}) EXPECT_EQ(beam_value(state, 2, x), 0) << x;
    EXPECT_EQ(beam_mass(state, 2), 0);
}

struct IsrCase {
    const char* story;
    IsrSettings settings;
    double sqrt_s;
};

// <x> of the density: with x = 1 - t^(1/beta) the factor beta (1-x)^(beta-1) dx is dt.
double mean_fraction(StructureFunctionState& state, double beta)
{
    return simpson_integral(
        [&](double t, int&) {
            // Most of the t range lies close to x = 1 for a small beta: with beta = 0.1, t = 0.5
            // gives x = 1 - 0.5^10 = 0.99902.
            const double x = 1 - std::pow(t, 1 / beta);
            return x * beam_value(state, 1, x);
        },
        0, 1, 1e-8);
}

TEST(StructureKinds, IsrDensityIntegratesToOne) {
    const std::vector<IsrCase> cases = {
        {"LEP", {91.2, false, 560, 0.4, 2e10}, 91.2},
        {"a low scale", {1, false, 560, 0.4, 2e10}, 10},
        {"a linear collider with beamstrahlung", {500, true, 560, 0.4, 2e10}, 500},
        {"beamstrahlung with Upsilon near 1", {3000, true, 200, 0.044, 3.7e9}, 3000},
    };
    for (const IsrCase& c : cases) {
        StructureFunctionState state;
        state.beam(1).kind = StructureKind::isr;
        state.isr = c.settings;
        const PreparedBeam prepared = prepare_beam(state, 1, "e1", c.sqrt_s);
        // The integral is optional, so it must be known to exist before it is dereferenced below.
        ASSERT_TRUE(prepared.isr_integral) << c.story;
        EXPECT_NEAR(*prepared.isr_integral, 1, 1e-4) << c.story;
        EXPECT_EQ(beam_mass(state, 1), 0.00051099906) << c.story;
    }
}

TEST(StructureKinds, BeamstrahlungTakesEnergyFromTheBeam) {
    StructureFunctionState state;
    state.beam(1).kind = StructureKind::isr;
    state.isr.scale = 500;
    const double beta = prepare_beam(state, 1, "E1", 500).beta;
    const double radiation_only = mean_fraction(state, beta);
    state.isr.beamstrahlung = true;
    // Beta must not depend on beamstrahlung, which lets both means use the same substitution. The
    // call is also needed to bring the table up to date with the changed setting.
    EXPECT_EQ(prepare_beam(state, 1, "E1", 500).beta, beta);
    const double with_beamstrahlung = mean_fraction(state, beta);
    EXPECT_LT(radiation_only, 1);
    // The margin of 0.005 is far above the integration tolerance of 1e-8, so numerical noise
    // cannot satisfy it.
    EXPECT_LT(with_beamstrahlung, radiation_only - 0.005);
    // A ten times stronger field takes more.
    const double stronger = (prepare_beam(state, 1, "E1", 5000), mean_fraction(state, beta));
    EXPECT_LT(stronger, with_beamstrahlung);
}

// The builds counter tells a reused table from a rebuilt one. Both beams share the table, so
// preparing the second with the same parameters must not add a build.
TEST(StructureKinds, IsrTableIsBuiltOnlyWhenItsParametersChange) {
    StructureFunctionState state;
    state.beam(1).kind = StructureKind::isr;
    state.beam(2).kind = StructureKind::isr;
    prepare_beam(state, 1, "e1", 500);
    prepare_beam(state, 2, "E1", 500);
    prepare_beam(state, 1, "e1", 500);
    EXPECT_EQ(state.isr_table.builds, 1);
    state.isr.scale = 200;
    prepare_beam(state, 1, "e1", 500);
    EXPECT_EQ(state.isr_table.builds, 2);
    state.isr.beamstrahlung = true;
    // Switching beamstrahlung on costs one build for beam 1, and beam 2 then finds the table
    // current: the count goes from 2 to 3, not 4.
    prepare_beam(state, 1, "e1", 500);
    prepare_beam(state, 2, "E1", 500);
    EXPECT_EQ(state.isr_table.builds, 3);
    prepare_beam(state, 1, "e1", 250);  // Upsilon follows the energy
    EXPECT_EQ(state.isr_table.builds, 4);
}

TEST(StructureKinds, AntiprotonPartonsHaveTheProtonsAntiquarkDensities) {
    // A global setting that outlives this test; it is set before the first prepare_beam, and the
    // slash is added because the value is used as a prefix.
    work_paths.install_prefix = std::string(QUORVEL_SHARE) + "/";
    for (StructureKind kind : {StructureKind::mrs, StructureKind::cteq4m}) {
        StructureFunctionState state;
        state.beam(1).kind = state.beam(2).kind = kind;
        // Both flags are set so that one line serves either kind; beam 1 keeps its default and
        // stays a proton.
        state.beam(2).mrs.antiproton = state.beam(2).cteq.antiproton = true;
        state.parton_scale = 50;
        for (const char* quark : {"u", "d"}) {
            // The antiquark's name is the quark's letter in upper case: u gives U.
            const std::string antiquark(1, static_cast<char>(std::toupper(quark[0])));
            ASSERT_EQ(prepare_beam(state, 2, quark, 1000).beta, 1);
            for (double x : {0.01, 0.2, 0.5}) {
                // Beam 2 is prepared once per quark, while beam 1 is prepared anew twice for each
                // x. From the second x on, this value is right only if preparing one beam leaves
                // the other alone.
                const double from_antiproton = beam_value(state, 2, x);
                prepare_beam(state, 1, antiquark, 1000);
                // Exact equality is intended: the antiproton only exchanges quark and antiquark,
                // so both sides must come from the same proton density.
                EXPECT_EQ(from_antiproton, beam_value(state, 1, x)) << quark << " x=" << x;
                prepare_beam(state, 1, quark, 1000);
                // The valence quarks make the proton's quark density larger.
                EXPECT_GT(beam_value(state, 1, x), from_antiproton) << quark << " x=" << x;
            }
        }
        EXPECT_EQ(beam_mass(state, 1), 1);
    }
}

struct ExponentCase {
    const char* story;
    StructureKind kind;
    const char* particle;
    BeamStatus status;
    StructureKind kind_after;
    double beta;
};

// beam_exponent may change the state: a kind that does not serve the particle is reset to none and
// reported as switched_off. A beam that had no kind reports no_kind instead, though beta is 0 in
// both cases.
TEST(StructureKinds, BeamExponentPreparesOrSwitchesOff) {
    const std::vector<ExponentCase> cases = {
        {"no kind", StructureKind::none, "A", BeamStatus::no_kind, StructureKind::none, 0},
        {"laser photons for a photon", StructureKind::laser_photons, "A", BeamStatus::prepared,
         StructureKind::laser_photons, 1},
        {"laser photons for an electron", StructureKind::laser_photons, "e1", BeamStatus::switched_off,
         StructureKind::none, 0},
        {"ISR for a photon", StructureKind::isr, "A", BeamStatus::switched_off, StructureKind::none, 0},
        {"a parton set for a top quark", StructureKind::mrs, "t", BeamStatus::switched_off, StructureKind::none, 0},
    };
    for (const ExponentCase& c : cases) {
        StructureFunctionState state;
        state.beam(1).kind = c.kind;
        const BeamExponent exponent = beam_exponent(state, 1, c.particle, 500);
        EXPECT_EQ(exponent.status, c.status) << c.story;
        EXPECT_EQ(exponent.prepared.beta, c.beta) << c.story;
        EXPECT_EQ(state.beam(1).kind, c.kind_after) << c.story;
    }
}

}  // namespace

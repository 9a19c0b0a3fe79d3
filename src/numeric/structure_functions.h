// Structure functions of the two beams: the density f(x) of the energy
// fraction x that the incoming particle of a collision carries out of its
// beam.  Offers the kinds (StructureKind), their settings and the state of
// both beams (StructureFunctionState), and the operations every kind has:
// whether it applies to a particle, its name and the reading of a name,
// its preparation for an integration (the exponent beta of its x -> 1
// behaviour), the beam mass, and its value.
//
// How the phase space uses them.  Before a Vegas run call beam_exponent
// for each beam with the name of the beam's incoming particle of the
// current subprocess and sqrt(s): it prepares the kind and gives beta
// (status prepared), says the beam has no kind (beta 0), or switches off a
// kind that does not serve that particle.  The beam momentum in the
// centre-of-mass frame is taken with the beam_mass of a beam that has a
// kind.  The sampling of x supplies the factor beta (1-x)^(beta-1); at
// every point set parton_scale to the QCD scale of the point and multiply
// the weight by beam_value(state, beam, x) of each beam with a kind, which
// is f(x) / (beta (1-x)^(beta-1)).
//
// Units: GeV, except the bunch sizes of beamstrahlung (nm and mm).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/stage_error.h"
#include "numeric/lhapdf_grid.h"
#include "numeric/parton_densities.h"

// The kinds in the order the menus offer them; the number a beam stores is
// the position + 1, 0 for none.  The placeholder applies to no particle and
// is never offered: it is the hook for a density of the user's own.  The
// LHAPDF6 sets come after it, so that the numbers before stay as they were.
enum class StructureKind {
    none = 0,
    equivalent_photon,
    laser_photons,
    mrs,
    cteq4m,
    isr,
    placeholder,
    lhapdf,
};
constexpr int structure_kind_count = 7;

// The equivalent-photon approximation of a charged particle that radiates
// a photon of virtuality at most |Q|max.
struct EquivalentPhotonSettings {
    double mass = 0.000511;  // GeV, of the radiating particle: the beam's mass
    double charge = -1;      // in units of the positron charge
    double q_max = 100;      // GeV
};

enum class MrsSet { a_prime, g };

// The parton sets: the densities of a proton, or of an antiproton (the
// proton's with quarks and antiquarks exchanged).
struct MrsSettings {
    MrsSet set = MrsSet::a_prime;
    bool antiproton = false;
};
struct CteqSettings {
    bool antiproton = false;
};
// A member of a set in the LHAPDF6 format, found by the set's name (its
// directory) as load_lhapdf_member of lhapdf_grid.h finds it.
struct LhapdfSettings {
    std::string set = "CT18NLO";
    int member = 0;
    bool antiproton = false;
};

// Initial-state radiation of an electron or positron, one setting for both
// beams, with the beamstrahlung of colliding bunches when switched on.
struct IsrSettings {
    double scale = 100;          // GeV, the scale Q of the leading logarithm
    bool beamstrahlung = false;
    double bunch_size = 560;     // nm, the transverse size sigma_x + sigma_y
    double bunch_length = 0.4;   // mm, sigma_z
    double particles = 2e10;     // per bunch
};

constexpr double isr_electron_mass = 0.00051099906;  // GeV

// What the ISR density is made of, from the settings and sqrt(s):
//   beta = (2 ln(Q/m_e) - 1) alpha/pi, the exponent of (1-x)^(beta-1),
//     positive for Q > sqrt(e) m_e;
//   c = exp(beta (3/4 - Euler's gamma)) / Gamma(1 + beta), its soft factor;
//   n_cl, the mean number of beamstrahlung photons per electron, and
//   upsilon, the beamstrahlung parameter (used with beamstrahlung only).
struct IsrParameters {
    double beta = 0, c = 0;
    bool beamstrahlung = false;
    double n_cl = 0, upsilon = 0;
    bool operator==(const IsrParameters&) const = default;
};
IsrParameters isr_parameters(const IsrSettings& settings, double sqrt_s);
// Whether a scale gives a positive beta.
bool isr_scale_allowed(double scale);

// The ISR density divided by beta (1-x)^(beta-1), tabulated at 100 points
// t_i = i/100 of t = (1-x)^(1/3), for the parameters it was built for.
struct IsrTable {
    static constexpr int points = 100;
    std::optional<IsrParameters> built_for;
    std::array<double, points> t{}, v{};
    int builds = 0;  // how often the table was built in this state
};

// One beam: its kind and the settings of every kind, kept when the kind
// changes so that going back finds them as they were.
struct BeamStructure {
    StructureKind kind = StructureKind::none;
    EquivalentPhotonSettings photon;
    MrsSettings mrs;
    CteqSettings cteq;
    LhapdfSettings lhapdf;
    const LhapdfMember* lhapdf_member = nullptr;  // of the LHAPDF kind: the member read by prepare
    int parton = 0;  // of the parton kinds: the proton's parton -5..5 whose density the beam gives (from prepare)
};

struct StructureFunctionState {
    std::array<BeamStructure, 2> beams;
    IsrSettings isr;
    IsrTable isr_table;
    // The QCD scale Q in GeV at which the parton kinds are evaluated; the
    // caller sets it (per point during an integration).
    double parton_scale = 91.187;
    // Where LHAPDF6 sets are looked for before the installation directory:
    // colon-separated directories, as LHAPDF_DATA_PATH holds them (the
    // dialogue side fills it from the environment).
    std::string lhapdf_data_path;
    // The range warnings of the parton grids met by beam_value, for the
    // session to name.
    PartonDensityWarnings range_warnings;

    BeamStructure& beam(int b) { return beams[static_cast<std::size_t>(b - 1)]; }
    const BeamStructure& beam(int b) const { return beams[static_cast<std::size_t>(b - 1)]; }
};

// A kind that cannot be prepared: the grid file of a parton set is missing
// or damaged, or an LHAPDF6 set is not found.  what() says so in the
// user's words (the file, ": ", what is wrong with it); the beam's kind has
// been set to none.
class StructureFunctionUnavailable : public StageFailed {
public:
    using StageFailed::StageFailed;
};

// The parton number -6..6 of a parton name ("T", "B", "C", "S", "D", "U",
// "G", "u", "d", "s", "c", "b", "t": capitals are antiquarks, "G" the
// gluon), or nothing for another name.
std::optional<int> parton_number(const std::string& particle);

// Whether the kind can serve the named incoming particle: the photon kinds
// "A", the parton kinds the partons -5..5, ISR "e1" and "E1", the
// placeholder none.
bool kind_applies(StructureKind kind, const std::string& particle);

// The name of the beam's kind with its settings, as the menus show it
// ("OFF" for none), or of another kind with the beam's settings for it.
std::string beam_name(const StructureFunctionState& state, int beam);
std::string kind_name(const StructureFunctionState& state, int beam, StructureKind kind);
// The names of the parton sets: "MRS ( A' , Proton )", "CTEQ4m ( AntiProton )",
// "LHAPDF(CT18NLO, 0, Proton)" (the set's name, the member), ...
std::string mrs_name(const MrsSettings& mrs);
std::string cteq_name(const CteqSettings& cteq);
std::string lhapdf_name(const LhapdfSettings& lhapdf);

// Sets the beam's kind and its settings from a name as kind_name writes it
// and returns the kind, or nothing (the state unchanged) when no kind
// recognises the text.  An equivalent photon needs a positive mass and
// |Q|max, ISR a scale that isr_scale_allowed and positive bunch settings;
// the ISR settings are those of both beams; an LHAPDF6 set a name that
// lhapdf_set_name_allowed and a member 0..9999.
std::optional<StructureKind> read_beam_name(StructureFunctionState& state, int beam, const std::string& text);

// What prepare_beam found: beta, 0 when the kind cannot serve the particle
// (then the beam gives no density), and for ISR the integral of its
// density over x, which is 1 up to the accuracy of the table.
struct PreparedBeam {
    double beta = 0;
    std::optional<double> isr_integral;
};

// Prepares the beam's kind for the named incoming particle: the parton
// kinds read their grid (once per program run; an LHAPDF6 member from the
// directories of lhapdf_data_path, then the installation directory) and
// find the parton, ISR
// builds its table when the parameters changed since the last build.
// Throws StructureFunctionUnavailable for a grid that cannot be read.
PreparedBeam prepare_beam(StructureFunctionState& state, int beam, const std::string& particle, double sqrt_s);

// What beam_exponent did.
enum class BeamStatus {
    prepared,      // beta from prepare_beam
    no_kind,       // the beam is the plain particle: beta 0
    switched_off,  // the kind does not apply to the particle and is now none: beta 0
};
struct BeamExponent {
    BeamStatus status = BeamStatus::no_kind;
    PreparedBeam prepared;
};
// The beam ready for an integration of a subprocess whose incoming particle
// on this beam is named particle.  A kind switched off is for the session
// to say ("Stucture function is switched OFF").  Throws as prepare_beam.
BeamExponent beam_exponent(StructureFunctionState& state, int beam, const std::string& particle, double sqrt_s);

// The mass in GeV of the particle of a beam with a kind, with which the
// beam momentum is found: the radiating particle's for the equivalent
// photon, 0 for laser photons, 1 for the parton kinds and the placeholder,
// the electron's for ISR.  (A beam without a kind is the incoming particle
// itself, with its own mass.)
double beam_mass(const StructureFunctionState& state, int beam);

// f(x) / (beta (1-x)^(beta-1)) for 0 < x < 1, after prepare_beam; the
// parton kinds at the scale parton_scale, counting their range warnings in
// range_warnings.  The placeholder has no value: asking for it is an
// internal error.
double beam_value(StructureFunctionState& state, int beam, double x);

// The LHAPDF6 member of the first beam (1, then 2) whose kind is LHAPDF and
// was prepared, for its alpha_s; none without one.
const LhapdfMember* lhapdf_member_of_beams(const StructureFunctionState& state);

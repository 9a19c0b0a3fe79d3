// A small evaluator of stored results for the physics tests, written apart
// from the program's numerical session: it reads the squared diagrams of one
// subprocess from tmp/catalog.tp and tmp/archive.bt and evaluates the squared
// matrix element at given four-momenta.  Also four-vectors, Mandelstam
// variables and random phase-space points in the centre-of-mass frame.
//
// Conventions:
//  - four-momenta (E, px, py, pz) in GeV, metric (+,-,-,-);
//  - particles numbered 1..n in subprocess order, the incoming ones first;
//    every momentum is the physical one, so p1 + p2 = p3 + p4 in a collision;
//  - a stored diagram is (factor numerator) * (numerator) / (factor
//    denominator), divided by its propagators; a propagator of the momentum
//    set S is D = m^2 - P.P with P the sum of the momenta of S, incoming
//    ones with +, outgoing ones with -; power k gives 1/D^k; with widths the
//    Breit-Wigner form D/(D^2 + (m w)^2) for power 1 and 1/(D^2 + (m w)^2)
//    for power 2, m w fixed or running (Widths);
//  - the squared matrix element is the sum over the stored diagrams,
//    averaged over the permutations of identical outgoing particles.  What
//    the stored numbers already contain (the spin and colour averages of the
//    incoming particles, the weights of identical outgoing particles) is the
//    calculation's business; the tests compare the result with textbook
//    formulas to find out whether it is right.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace physics {

using FourVector = std::array<double, 4>;

FourVector operator+(const FourVector& a, const FourVector& b);
FourVector operator-(const FourVector& a, const FourVector& b);
// a.b with the metric (+,-,-,-).
double dot(const FourVector& a, const FourVector& b);

// For p1 + p2 -> p3 + p4: s = (p1+p2)^2, t = (p1-p3)^2, u = (p1-p4)^2.
struct Mandelstam {
    double s = 0, t = 0, u = 0;
};
Mandelstam mandelstam(const std::vector<FourVector>& p);

// Random points from a fixed seed, in the centre-of-mass frame.
class PhaseSpacePoints {
public:
    explicit PhaseSpacePoints(std::uint64_t seed) : engine_(seed) {}
    // p1 + p2 -> p3 + p4 at total energy sqrt_s: p1 along +z, p3 in a random
    // direction with |cos theta| <= max_cos (away from the collinear peaks).
    std::vector<FourVector> collision(double sqrt_s, const std::array<double, 4>& masses, double max_cos = 0.9);
    // A particle of the given mass at rest decaying into p2 + p3, isotropic.
    std::vector<FourVector> decay(double mass, double m2, double m3);

private:
    double uniform(double low, double high);
    std::mt19937_64 engine_;
};

// The parameter list of a model: names by position (position 0 is "0") and
// values by name.  Taken from the current model after it was parsed, the
// dependent parameters with the values the parse gave them.
struct ModelValues {
    std::vector<std::string> names;
    std::map<std::string, double, std::less<>> values;

    static ModelValues of_current_model();
    // The value of a parameter name; throws std::runtime_error for an unknown one.
    double value(std::string_view name) const;
};

// A polynomial with its exponents decoded into (name, power) pairs.
struct NamedMonomial {
    double coefficient = 0;
    std::vector<std::pair<std::string, unsigned>> powers;
};
using NamedPolynomial = std::vector<NamedMonomial>;

struct Propagator {
    int power = 1;
    std::string mass;   // parameter name, "" for none
    std::string width;  // parameter name, "" for none
    std::vector<int> momentum;
};

// One stored squared diagram, decoded.
struct DecodedDiagram {
    int diagram = 0;
    NamedPolynomial factor_numerator, factor_denominator, numerator;
    std::vector<Propagator> propagators;
};

// The subprocess line of tmp/menuq.ch split into particle names, incoming
// first, in the order of the momenta; incoming is set to their number.
std::vector<std::string> subprocess_particles(const std::filesystem::path& tmp_dir, int subprocess, int& incoming);

// The propagators with a width parameter w: zero leaves the width out
// (1/D^k); breit_wigner has the fixed m w; running the width that grows
// with the virtuality of the line, w P.P/m^2 in place of w, so that m w
// becomes P.P w/m (the same at P.P = m^2, smaller below, larger above).
enum class Widths { zero, breit_wigner, running };

// Diagrams without one of the width propagators of the subprocess (the
// distinct ones of all its stored diagrams, equal when momentum, mass and
// width agree): ignored takes them as they are; factor multiplies them, for
// every such propagator they lack, by D^2/(D^2 + (m w)^2) in the form of
// Widths, the factor by which the width changes the diagrams that have it.
enum class AbsentWidths { ignored, factor };

class ResultEvaluator {
public:
    // Reads every catalog record of the subprocess from tmp_dir; the model
    // gives the names of the mass and width parameters by number.  Throws
    // std::runtime_error when the files cannot be read or when a stored
    // monomial's words are not the packing of its decoded exponents.
    ResultEvaluator(const std::filesystem::path& tmp_dir, int subprocess, int incoming,
                    std::vector<std::string> particles, const ModelValues& model);

    const std::vector<DecodedDiagram>& diagrams() const { return diagrams_; }
    const std::vector<std::string>& particles() const { return particles_; }

    // The sum over the stored diagrams, averaged over the permutations of
    // identical outgoing particles.
    double squared_matrix_element(const std::vector<FourVector>& momenta, const ModelValues& values,
                                  Widths widths = Widths::zero, AbsentWidths absent = AbsentWidths::ignored) const;
    // The sum over the stored diagrams for the momenta as given.
    double diagram_sum(const std::vector<FourVector>& momenta, const ModelValues& values, Widths widths,
                       AbsentWidths absent = AbsentWidths::ignored) const;

private:
    // P.P of the propagator's momentum.
    double virtuality(const Propagator& propagator, const std::vector<FourVector>& momenta) const;

    int incoming_;
    std::vector<std::string> particles_;
    std::vector<DecodedDiagram> diagrams_;
    std::vector<Propagator> width_propagators_;  // the distinct ones with a width parameter
};

// Puts momenta given for the particles named in `from` into the order of
// `to` (the same names in another order; equal names keep their order).
std::vector<FourVector> reorder(const std::vector<FourVector>& momenta, const std::vector<std::string>& from,
                                const std::vector<std::string>& to);

}  // namespace physics

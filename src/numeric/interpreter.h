// The numerical interpreter of the stored results: the squared diagrams of
// every calculated subprocess read from tmp/catalog.tp and tmp/archive.bt
// into polynomials over a table of variables (model parameters and scalar
// products of the momenta), the session parameters the user may change,
// and the squared matrix element of a subprocess at given four-momenta,
// also with evaluation values of one's own for each thread (PointEvaluator).
//
// Variable table: entry 0 is the constant 0; entries 1..N the model
// parameters in model order; the scalar product p_i.p_j (i < j <= 6) sits
// at N + (j-1)(j-2)/2 + i + 1, the order key the symbol tables give it.
//
// A stored squared diagram is (factor numerator) * (numerator) / (factor
// denominator), divided by its propagators; a propagator of the momentum
// set S is D = m^2 - P.P with P the sum of the momenta of S, incoming ones
// with +, outgoing ones with -.  Without a width, power k gives 1/D^k.
// With a width the Breit-Wigner form replaces 1/D by D/(D^2 + (m G)^2) and
// 1/D^2 by 1/(D^2 + (m G)^2).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "calculation/archive.h"
#include "diagrams/process.h"
#include "model/parameters.h"
#include "numeric/four_vector.h"
#include "numeric/matrix_element.h"

// Evaluation status codes; the session shows each with a text of its own.
namespace evaluation_status {
constexpr int constraints = 1;       // functions cannot be evaluated
constexpr int zero_denominator = 2;
constexpr int negative_mass = 3;
constexpr int energy_too_small = 4;
constexpr int scan_constraints = 5;  // functions fail during a parameter scan
constexpr int not_finite = 6;        // a width or dsigma/dcos that is no finite number (two_body.h)
constexpr int user_break = 10;      // the progress asked to stop
}  // namespace evaluation_status

// What load_results found: results to work on, or why there are none.
enum class LoadResult {
    loaded,
    diagrams_remaining,  // a subprocess has diagrams neither calculated nor deleted
    nothing_calculated,  // no subprocess has a calculated diagram (or the files are missing)
    lines_damaged,       // a subprocess line of tmp/menuq.ch does not name the process's particles
};

struct SessionVariable {
    std::string name;  // at most 15 characters
    double value = 0;
    bool used = false;
};

// A polynomial as a list of monomials: coefficient times the product of the
// values of the listed variables (an index repeated k times is a k-th power).
struct InterpreterMonomial {
    double coefficient = 0;
    std::vector<int> variables;
};
using InterpreterPolynomial = std::vector<InterpreterMonomial>;

// A distinct propagator denominator of a subprocess and its factors at the
// current point.
struct DenominatorEntry {
    int number = 0;  // 1-based, counted apart for entries with and without a width
    int mass = 0;    // variable index
    int width = 0;   // variable index, 0 for none
    std::vector<int> momentum;  // particle numbers 1..n
};

// The factors of a distinct propagator at a point.
struct PropagatorValue {
    double inverse = 0;         // 1/D, or D/(D^2 + (mG)^2)
    double inverse_square = 0;  // 1/D^2, or 1/(D^2 + (mG)^2)
    double third = 1;           // 1, or D^2/(D^2 + (mG)^2): the gauge-invariance factor
};

struct DenominatorUse {
    int power = 1;
    int entry = 0;  // index into SubprocessEntry::denominators
};

// One calculated squared diagram.
struct DiagramTerm {
    InterpreterPolynomial factor_numerator;
    InterpreterPolynomial factor_denominator;
    InterpreterPolynomial numerator;
    std::vector<DenominatorUse> denominators;  // at most 6
    int squared_diagram = 0;  // its number among the subprocess's squared diagrams (records of csproces.tp), 1-based
};

// The form in which polynomials are evaluated: terms sign * shared
// coefficient * the product of their main variables (the scalar products,
// and the strong coupling, which may run from point to point).  A shared
// coefficient is an integer or a polynomial in the other parameters, of
// the same form with integer coefficients; it is computed once per change
// of the parameters, not at every point.
struct EvaluationTerm {
    double sign = 1;
    int coefficient = 0;  // index into InterpreterState::coefficients
    int first = 0;        // the term's variables: variables[first .. first + count)
    int count = 0;
};
struct EvaluationPolynomial {
    std::vector<EvaluationTerm> terms;
    std::vector<int> variables;
};
struct SharedCoefficient {
    bool integer = true;
    double value = 0;
    EvaluationPolynomial polynomial;  // when not an integer
};
struct DiagramEvaluation {
    EvaluationPolynomial factor_numerator, factor_denominator, numerator;
    // The width propagators of the subprocess the diagram lacks (indices
    // into SubprocessEntry::denominators), for the gauge-invariance switch.
    std::vector<int> missing_widths;
};

struct SubprocessEntry {
    int subprocess = 0;              // its number in the process's subprocess list
    int nin = 2;
    std::vector<std::string> names;  // particles 1..n, incoming first
    std::vector<int> mass_variables; // variable index of each particle's mass
    std::vector<DiagramTerm> diagrams;
    std::vector<DenominatorEntry> denominators;
    // Made from the above on the first evaluation (so that entries filled
    // by hand get them too): the diagrams in evaluation form, and for each
    // particle the smallest particle number of the same name, which decides
    // which momenta the identical-particle average exchanges.
    std::vector<DiagramEvaluation> evaluation;
    std::vector<int> identical_class;
    bool has_identical = false;  // two outgoing particles of one name
    int count() const { return static_cast<int>(names.size()); }
};

// Everything the interpreter holds between load_results and the end of the
// session.
// The two Breit-Wigner switches, as the generated C code has them (gwidth
// and rwidth).  A propagator with a width is 1/(D + i m G), D = m^2 - P^2.
//   s_dependence: the width grows with the virtuality, G(P^2) = G P^2/m^2,
//     so the width term is P^2 G/m instead of m G.
//   gauge_invariance: a fixed width in the s-channel of some diagrams only
//     breaks the gauge cancellation among all of them.  With the switch
//     every diagram that lacks a width propagator of the subprocess is
//     multiplied by D^2/(D^2 + (m G)^2) of it, so that the whole sum carries
//     the same Breit-Wigner factor and the cancellation stays exact.
struct BreitWigner {
    bool gauge_invariance = false;
    bool s_dependence = false;
};

struct InterpreterState {
    // The model's parameter list that load_results was given: names,
    // expressions of the functions, and the values the user sets, which it
    // keeps so that a later session of the same run starts from them.
    std::vector<Parameter>* parameters = nullptr;
    std::vector<SessionVariable> variables;
    std::vector<SubprocessEntry> subprocesses;  // numbered 1..S in the session
    int nin = 2;                     // of the process: 1 for a decay, 2 for a collision
    std::vector<int> independent;    // variable indices of the used independent parameters (1..P)
    std::vector<int> functions;      // of the used functions, in model order (P+1..P+F)
    double energy = 0;               // session parameter 0, sqrt(s) in GeV
    bool compared_once = false;      // whether parameter_copy holds the values of a first call
    std::vector<double> parameter_copy;
    bool parameters_changed = true;
    BreitWigner widths;
    std::vector<SharedCoefficient> coefficients;  // the first is the integer 1
    CatalogCheck damage;  // the stored records load_results left out, and why
};
extern InterpreterState interpreter;

// Reads the stored results of every subprocess of process into the
// interpreter, with a variable table of the model's parameters; the
// session's energy becomes the process's and its incoming count the
// process's.  Only the records sound against the model and the process are
// used; interpreter.damage counts the others.  The interpreter works on parameters until the next load.
LoadResult load_results(const ProcessData& process, std::vector<Parameter>& parameters);

// The session parameters: 0 is the energy (collisions only), 1..P the used
// independent parameters, P+1..P+F the used functions.
int session_parameter_count();  // P + F
int independent_parameter_count();  // P
// 0, or 1 when k is not a parameter number; name and value may be null.
int get_parameter(int k, std::string* name, double* value);
// 0 for k = 0 (collisions) or 1..P; nonzero, changing nothing, otherwise.
int set_parameter(int k, double value);
// 0 for s in 1..S and k in 1..n of that subprocess, else 1: the particle's
// name and the absolute value of its mass.  Either output may be null.
int particle_info(int s, int k, std::string* name, double* mass);

// Evaluates every used function in model order from the current values;
// 0, or the expression evaluator's error code, with the name of the
// function whose expression failed in failed (when given).
int evaluate_constraints(std::string* failed = nullptr);

// The squared matrix element of subprocess s (1..S) at momenta p_1..p_n
// (momenta[0] is particle 1), summed over its squared diagrams and averaged
// over the orderings of identical outgoing particles.  status becomes
// nonzero on failure; the value is then not to be used.  After each sum
// over the diagrams it asks progress whether to stop (user_break).
double squared_matrix_element(int s, const std::vector<FourVector>& momenta, int& status, Progress& progress);

// The squared matrix element of one subprocess with evaluation values of
// its own (the variable values, with the scalar products of the point and
// the strong coupling, and the propagators), so that several threads can
// evaluate at once, each with its evaluator.  Made on one thread while no
// other evaluates; it takes the parameter values of that moment, and the
// parameters must not change while it is used.
class PointEvaluator final : public MatrixElement {
public:
    // For subprocess s (1..S): the functions of changed parameters are
    // evaluated first; status() is then evaluation_status::constraints when
    // they fail, else 0.
    explicit PointEvaluator(int s);
    int status() const override { return status_; }
    // The value of the strong coupling "GG" (the first independent
    // parameter of that name) for the following points; nothing without one.
    void set_strong_coupling(double value) override;
    bool has_strong_coupling() const override { return strong_coupling_ != 0; }
    // As squared_matrix_element, without asking anyone whether to stop.
    double squared_matrix_element(const std::vector<FourVector>& momenta, int& status) override;

    // The factor numerator and denominator of a diagram where they hold no
    // scalar product and no running coupling, computed once.
    struct DiagramFactors {
        std::optional<double> numerator, denominator;
    };

private:
    const SubprocessEntry* entry_;
    std::vector<double> values_;
    std::vector<PropagatorValue> propagators_;
    std::vector<FourVector> p_;
    int strong_coupling_ = 0;  // its variable index, 0 for none
    int status_ = 0;
    std::vector<DiagramFactors> fixed_;  // per diagram, in the order of SubprocessEntry::diagrams
};

// Each squared diagram of subprocess s at momenta p_1..p_n, in the order of
// SubprocessEntry::diagrams, without the average over identical particles;
// empty, with status nonzero, on failure.
std::vector<double> diagram_values(int s, const std::vector<FourVector>& momenta, int& status);

// The text of subprocess s: names joined by ", " within a side, " -> " between.
std::string subprocess_text(int s);

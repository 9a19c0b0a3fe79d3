// The interpreter of the stored results (see interpreter.h).
#include "numeric/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "algebra/evaluator.h"
#include "base/internal_error.h"
#include "base/work_paths.h"
#include "calculation/archive.h"
#include "diagrams/diagram_files.h"
#include "diagrams/subprocess_lines.h"
#include "model/particles.h"
#include "output/output_names.h"

InterpreterState interpreter;

namespace {

std::vector<Parameter>& model_parameters() { return *interpreter.parameters; }

// The highest position n of the parameter list.
int parameter_total() { return static_cast<int>(interpreter.parameters->size()) - 1; }

// The position of the parameter of that exact name among 1 .. n, or 0.
int position_of(std::string_view name) {
    for (int k = 1; k <= parameter_total(); ++k)
        if (model_parameters()[static_cast<std::size_t>(k)].name == name) return k;
    return 0;
}

struct ResultFilesForReading {
    std::FILE* catalog = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    std::FILE* lines = std::fopen(tmp_file("menuq.ch").c_str(), "rb");
    ~ResultFilesForReading() {
        for (std::FILE* f : {catalog, archive, lines})
            if (f) std::fclose(f);
    }
    bool open() const { return catalog && archive && lines; }
};

// The stored exponents decoded: each symbol's order key, which is its index
// in the variable table, repeated as often as its power.  The stored result
// was checked against the model and the process, so every word, weight,
// radix and key is in range; one that is not is a fault of ours.
InterpreterPolynomial term_form(const StoredPolynomial& stored, const SymbolTable& table) {
    InterpreterPolynomial terms;
    terms.reserve(stored.size());
    for (const Symbol& s : table.symbols)
        if (s.weight == 0 || s.radix == 0 || s.order_key < 0 ||
            static_cast<std::size_t>(s.order_key) >= interpreter.variables.size())
            internal_error("term_form", "a stored symbol out of the variable table's range");
    for (const StoredMonomial& m : stored) {
        InterpreterMonomial term{static_cast<double>(m.coefficient), {}};
        for (const Symbol& s : table.symbols) {
            if (s.word < 1 || static_cast<std::size_t>(s.word) > m.words.size())
                internal_error("term_form", "a stored symbol beyond the monomial's words");
            const std::uint32_t word = m.words[static_cast<std::size_t>(s.word - 1)];
            const std::uint32_t power = (word / s.weight) % s.radix;
            term.variables.insert(term.variables.end(), power, s.order_key);
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

// The polynomial at the variable values given (indexed like the table).
double value_of(const EvaluationPolynomial& polynomial, const double* values) {
    const std::vector<SharedCoefficient>& coefficients = interpreter.coefficients;
    double sum = 0;
    for (const EvaluationTerm& term : polynomial.terms) {
        double product = term.sign * coefficients[static_cast<std::size_t>(term.coefficient)].value;
        const int* v = polynomial.variables.data() + term.first;
        for (int k = 0; k < term.count; ++k) product *= values[v[k]];
        sum += product;
    }
    return sum;
}

// The values of the variable table as they stand.
std::vector<double> variable_values() {
    std::vector<double> values;
    values.reserve(interpreter.variables.size());
    for (const SessionVariable& v : interpreter.variables) values.push_back(v.value);
    return values;
}

// The variable of the strong coupling, which the model lists last among its
// parameters, or 0 when it has none.
int running_coupling() {
    const int n = parameter_total();
    return n > 0 && model_parameters()[static_cast<std::size_t>(n)].name == "GG" ? n : 0;
}

// Variables from this index on are main variables: the scalar products,
// and the strong coupling, which may change from point to point.
int main_threshold() {
    const int gg = running_coupling();
    return gg ? gg : parameter_total() + 1;
}

// Builds the evaluation form of the diagrams of a subprocess; equal
// coefficients within it are shared.
class EvaluationBuilder {
public:
    EvaluationPolynomial build(const InterpreterPolynomial& polynomial) {
        // Monomials grouped by their main variables, in order of appearance.
        std::vector<std::vector<int>> mains;
        std::vector<CoefficientTerms> parts;
        std::map<std::vector<int>, std::size_t> group_of;
        for (const InterpreterMonomial& m : polynomial) {
            std::vector<int> main, rest;
            for (int v : m.variables) (v >= threshold_ ? main : rest).push_back(v);
            auto [at, fresh] = group_of.try_emplace(main, mains.size());
            if (fresh) {
                mains.push_back(main);
                parts.emplace_back();
            }
            parts[at->second].push_back({m.coefficient, rest});
        }
        EvaluationPolynomial result;
        for (std::size_t g = 0; g < mains.size(); ++g) {
            double sign = parts[g].front().first < 0 ? -1 : 1;
            const int coefficient = shared(parts[g], sign);
            append(result, sign, coefficient, mains[g]);
        }
        return result;
    }

private:
    using CoefficientTerms = std::vector<std::pair<double, std::vector<int>>>;

    static void append(EvaluationPolynomial& p, double sign, int coefficient, const std::vector<int>& variables) {
        p.terms.push_back({sign, coefficient, static_cast<int>(p.variables.size()), static_cast<int>(variables.size())});
        p.variables.insert(p.variables.end(), variables.begin(), variables.end());
    }

    int constant(double value) {
        auto [at, fresh] = constants_.try_emplace(value, static_cast<int>(interpreter.coefficients.size()));
        if (fresh) interpreter.coefficients.push_back({true, value, {}});
        return at->second;
    }

    // The coefficient sign * terms, normalised so that its first term is positive.
    int shared(CoefficientTerms terms, double sign) {
        for (auto& [c, vars] : terms) c *= sign;
        if (terms.size() == 1 && terms[0].second.empty()) return constant(terms[0].first);
        if (auto known = polynomials_.find(terms); known != polynomials_.end()) return known->second;
        SharedCoefficient c{false, 0, {}};
        for (const auto& [value, vars] : terms) append(c.polynomial, value < 0 ? -1 : 1, constant(std::fabs(value)), vars);
        c.value = value_of(c.polynomial, variable_values().data());
        const int index = static_cast<int>(interpreter.coefficients.size());
        interpreter.coefficients.push_back(std::move(c));
        polynomials_.emplace(std::move(terms), index);
        return index;
    }

    int threshold_ = main_threshold();
    std::map<double, int> constants_;
    std::map<CoefficientTerms, int> polynomials_;
};

// The width propagators of the subprocess that the diagram does not contain.
std::vector<int> missing_widths(const SubprocessEntry& entry, const DiagramTerm& diagram) {
    std::vector<int> missing;
    for (int e = 0; e < static_cast<int>(entry.denominators.size()); ++e) {
        if (!entry.denominators[static_cast<std::size_t>(e)].width) continue;
        const bool contained = std::any_of(diagram.denominators.begin(), diagram.denominators.end(),
                                           [&](const DenominatorUse& use) { return use.entry == e; });
        if (!contained) missing.push_back(e);
    }
    return missing;
}

void prepare_evaluation(SubprocessEntry& entry) {
    if (interpreter.coefficients.empty()) interpreter.coefficients.push_back({true, 1, {}});
    EvaluationBuilder builder;
    entry.evaluation.clear();
    for (const DiagramTerm& d : entry.diagrams)
        entry.evaluation.push_back({builder.build(d.factor_numerator), builder.build(d.factor_denominator),
                                    builder.build(d.numerator), missing_widths(entry, d)});
    entry.identical_class.assign(entry.names.size(), 0);
    for (std::size_t i = 0; i < entry.names.size(); ++i) {
        std::size_t j = 0;
        while (entry.names[j] != entry.names[i]) ++j;
        entry.identical_class[i] = static_cast<int>(j);
    }
    entry.has_identical = false;
    for (std::size_t i = static_cast<std::size_t>(entry.nin); i < entry.names.size(); ++i)
        if (entry.identical_class[i] != static_cast<int>(i)) entry.has_identical = true;
}

void recompute_coefficients() {
    const std::vector<double> values = variable_values();
    for (SharedCoefficient& c : interpreter.coefficients)
        if (!c.integer) c.value = value_of(c.polynomial, values.data());
}

// "e1,E1 -> e2,E2" as stored (padded with blanks) into its particle names;
// the outgoing ones are listed in the order their momenta are numbered.
std::vector<std::string> split_subprocess(const std::string& text, int& nin) {
    std::vector<std::string> names;
    std::string word;
    nin = 0;
    auto flush = [&] {
        if (!word.empty()) names.push_back(word);
        word.clear();
    };
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '-' && k + 1 < text.size() && text[k + 1] == '>') {
            flush();
            nin = static_cast<int>(names.size());
            ++k;
        } else if (text[k] == ',' || text[k] == ' ') {
            flush();
        } else {
            word += text[k];
        }
    }
    flush();
    return names;
}

int mass_variable(const std::string& name) {
    const int p = find_particle(name);
    return p ? position_of(particle(p).mass_name) : 0;
}

// Reads the diagrams of one subprocess and numbers its distinct propagators,
// those with a width and those without in two sequences.
void collect_subprocess(SubprocessEntry& entry, const std::vector<CatalogEntry>& catalog, std::FILE* archive,
                        const ResultLimits& limits) {
    std::map<std::tuple<std::vector<int>, int, int>, int> known;
    int with_width = 0, without_width = 0;
    for (const CatalogEntry& c : catalog) {
        if (c.record.subprocess != entry.subprocess) continue;
        StoredResult stored;
        if (!read_stored_result(archive, c.record, limits, stored)) continue;
        DiagramTerm term;
        term.factor_numerator = term_form(stored.factor_numerator, stored.factor_table);
        term.factor_denominator = term_form(stored.factor_denominator, stored.factor_table);
        term.numerator = term_form(stored.numerator, stored.numerator_table);
        for (const Denominator& d : stored.denominators) {
            auto [at, fresh] = known.try_emplace({d.momentum, d.mass, d.width}, static_cast<int>(entry.denominators.size()));
            if (fresh) {
                DenominatorEntry e;
                e.number = d.width ? ++with_width : ++without_width;
                e.mass = d.mass;
                e.width = d.width;
                e.momentum = d.momentum;
                entry.denominators.push_back(e);
            }
            term.denominators.push_back({d.power, at->second});
        }
        term.squared_diagram = c.record.diagram;
        entry.diagrams.push_back(std::move(term));
    }
}

// The output names of the REDUCE target are the plain names of the
// parameters and "p1.p2" for the scalar products.
void build_variable_table(const ProcessData& process) {
    const std::vector<OutputName> names =
        build_output_names(model_parameters(), process.incoming + process.outgoing_count, 0, target::reduce);
    interpreter.variables.clear();
    for (const OutputName& n : names) interpreter.variables.push_back({n.name, n.value, n.used});
}

// The used parameters split into those the user sets and the functions of
// them, both in model order.  The imaginary unit is no number to set.
void count_session_parameters() {
    interpreter.independent.clear();
    interpreter.functions.clear();
    for (int k = 1; k <= parameter_total(); ++k) {
        if (!interpreter.variables[static_cast<std::size_t>(k)].used) continue;
        const Parameter& p = model_parameters()[static_cast<std::size_t>(k)];
        if (p.expression) interpreter.functions.push_back(k);
        else if (p.name != "i") interpreter.independent.push_back(k);
    }
}

int variable_of_parameter(int k) {
    const int p = independent_parameter_count();
    if (k >= 1 && k <= p) return interpreter.independent[static_cast<std::size_t>(k - 1)];
    if (k > p && k <= session_parameter_count()) return interpreter.functions[static_cast<std::size_t>(k - p - 1)];
    return 0;
}

void set_variable(int index, double value) {
    interpreter.variables[static_cast<std::size_t>(index)].value = value;
    // The model keeps what the user set, so a later session of the same run
    // starts from it.
    model_parameters()[static_cast<std::size_t>(index)].value = value;
}

// Compares the settable parameters with their copy; "GG" is left out, since
// the running coupling resets it at every point without touching functions.
void check_parameters() {
    const int gg = running_coupling();
    const std::vector<int>& independent = interpreter.independent;
    if (!interpreter.compared_once) {
        interpreter.parameter_copy.clear();
        for (int v : independent) interpreter.parameter_copy.push_back(interpreter.variables[static_cast<std::size_t>(v)].value);
        interpreter.compared_once = true;
        interpreter.parameters_changed = true;
        return;
    }
    for (std::size_t k = 0; k < independent.size(); ++k) {
        const SessionVariable& v = interpreter.variables[static_cast<std::size_t>(independent[k])];
        if (independent[k] == gg || v.value == interpreter.parameter_copy[k]) continue;
        interpreter.parameter_copy[k] = v.value;
        interpreter.parameters_changed = true;
    }
}

// D = m^2 - P.P of every distinct propagator, with P the momenta of its set
// (incoming +, outgoing -), and the factors a diagram multiplies by.
bool set_denominators(const SubprocessEntry& entry, const std::vector<FourVector>& p, const double* values,
                      std::vector<PropagatorValue>& propagators) {
    propagators.resize(entry.denominators.size());
    for (std::size_t e = 0; e < entry.denominators.size(); ++e) {
        const DenominatorEntry& d = entry.denominators[e];
        FourVector sum;
        for (int k : d.momentum) {
            const FourVector& q = p[static_cast<std::size_t>(k - 1)];
            sum = k <= entry.nin ? sum + q : sum - q;
        }
        const double m = values[d.mass];
        const double virtuality = dot(sum, sum);
        const double D = m * m - virtuality;
        const double G = d.width ? values[d.width] : 0;
        const double mG = interpreter.widths.s_dependence && m != 0 ? virtuality / m * G : m * G;
        if (std::fabs(mG) + std::fabs(D) == 0) return false;
        PropagatorValue& v = propagators[e];
        if (d.width) {
            const double f = 1 / (D * D + mG * mG);
            v = {D * f, f, D * D * f};
        } else {
            v = {1 / D, 1 / (D * D), 1};
        }
    }
    return true;
}

// The product of D^2/(D^2 + (mG)^2) over the width propagators of the
// subprocess that the diagram does not contain.
double missing_widths_factor(const DiagramEvaluation& form, const std::vector<PropagatorValue>& propagators) {
    double factor = 1;
    for (int e : form.missing_widths) factor *= propagators[static_cast<std::size_t>(e)].third;
    return factor;
}

// What one evaluation writes: the variable values with the scalar products
// of the point, and its propagators; and, when given, the factors of the
// diagrams that are the same at every point (PointEvaluator's).
struct PointValues {
    std::vector<double>& values;
    std::vector<PropagatorValue>& propagators;
    const std::vector<PointEvaluator::DiagramFactors>* fixed = nullptr;
};

// Whether a polynomial in evaluation form holds no main variable: its
// value then changes only with the parameters.
bool without_main_variables(const EvaluationPolynomial& polynomial) {
    return std::all_of(polynomial.terms.begin(), polynomial.terms.end(),
                       [](const EvaluationTerm& term) { return term.count == 0; });
}

// The value of a factor: the fixed one where there is one.
double factor_value(const EvaluationPolynomial& polynomial, const std::optional<double>& fixed, const double* values) {
    return fixed ? *fixed : value_of(polynomial, values);
}

// Sets the scalar products and propagators of the point; false when a
// propagator vanishes.
bool set_point(const SubprocessEntry& entry, const std::vector<FourVector>& p, PointValues point) {
    const std::size_t n = static_cast<std::size_t>(entry.count());
    // The products follow one another in the table: p_1.p_2, p_1.p_3, p_2.p_3, ...
    double* product = point.values.data() + parameter_total() + 2;
    for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) *product++ = dot(p[i], p[j]);
    return set_denominators(entry, p, point.values.data(), point.propagators);
}

// Squared diagram k at the point set_point left; false when its factor
// denominator vanishes.
bool diagram_value(const SubprocessEntry& entry, std::size_t k, PointValues point, double& value) {
    const DiagramEvaluation& form = entry.evaluation[k];
    const double* values = point.values.data();
    const PointEvaluator::DiagramFactors none;
    const PointEvaluator::DiagramFactors& fixed = point.fixed ? (*point.fixed)[k] : none;
    const double a = factor_value(form.factor_denominator, fixed.denominator, values);
    if (a == 0) return false;
    value = factor_value(form.factor_numerator, fixed.numerator, values) * value_of(form.numerator, values) / a;
    for (const DenominatorUse& use : entry.diagrams[k].denominators) {
        const PropagatorValue& d = point.propagators[static_cast<std::size_t>(use.entry)];
        value *= use.power == 2 ? d.inverse_square : d.inverse;
    }
    if (interpreter.widths.gauge_invariance) value *= missing_widths_factor(form, point.propagators);
    return true;
}

// The sum over the squared diagrams at p; without a progress nobody is
// asked whether to stop.
double diagram_sum(const SubprocessEntry& entry, const std::vector<FourVector>& p, PointValues point, int& status,
                   Progress* progress) {
    if (!set_point(entry, p, point)) {
        status = evaluation_status::zero_denominator;
        return 0;
    }
    double sum = 0;
    for (std::size_t k = 0; k < entry.diagrams.size(); ++k) {
        double value = 0;
        if (!diagram_value(entry, k, point, value)) {
            status = evaluation_status::zero_denominator;
            return 0;
        }
        sum += value;
    }
    if (progress && progress->stop_requested()) status = evaluation_status::user_break;
    return sum;
}

// The mean over the orderings of identical outgoing particles from position
// d on: particles of the same name exchange their momenta.
double identical_average(const SubprocessEntry& entry, std::vector<FourVector>& p, int d, PointValues point,
                         int& status, Progress* progress) {
    const int n = entry.count();
    if (d >= n) return diagram_sum(entry, p, point, status, progress);
    const std::vector<int>& kind = entry.identical_class;
    double sum = identical_average(entry, p, d + 1, point, status, progress);
    int count = 1;
    for (int j = d + 1; j <= n; ++j) {
        if (kind[static_cast<std::size_t>(j - 1)] != kind[static_cast<std::size_t>(d - 1)]) continue;
        std::swap(p[static_cast<std::size_t>(d - 1)], p[static_cast<std::size_t>(j - 1)]);
        sum += identical_average(entry, p, d + 1, point, status, progress);
        std::swap(p[static_cast<std::size_t>(d - 1)], p[static_cast<std::size_t>(j - 1)]);
        ++count;
    }
    return sum / count;
}

// The squared matrix element at p (which the average may reorder and puts
// back): without identical outgoing particles no average is needed.
double averaged_sum(const SubprocessEntry& entry, std::vector<FourVector>& p, PointValues point, int& status,
                    Progress* progress) {
    if (!entry.has_identical) return diagram_sum(entry, p, point, status, progress);
    return identical_average(entry, p, entry.nin + 1, point, status, progress);
}

// What every evaluation of subprocess s checks first: the functions of
// changed parameters evaluated (and with them the shared coefficients),
// the evaluation form made.  0, or evaluation_status::constraints.
int ready_for_points(SubprocessEntry& entry) {
    check_parameters();
    if (interpreter.parameters_changed) {
        if (evaluate_constraints() != 0) return evaluation_status::constraints;
        recompute_coefficients();
        interpreter.parameters_changed = false;
    }
    if (entry.evaluation.size() != entry.diagrams.size()) prepare_evaluation(entry);
    return 0;
}

}  // namespace

LoadResult load_results(const ProcessData& process, std::vector<Parameter>& parameters) {
    interpreter = InterpreterState{};
    interpreter.parameters = &parameters;
    interpreter.nin = process.incoming;
    interpreter.energy = process.energy;
    ResultFilesForReading files;
    if (files.open()) {
        const int particles = process.incoming + process.outgoing_count;
        const ResultLimits limits = result_limits(parameters, particles);
        build_variable_table(process);
        CatalogReading catalog = read_catalog(files.catalog, files.archive, limits);
        interpreter.damage = catalog.check;
        for (int k = 1; auto line = subprocess_line_read(files.lines, LineFile::squared, k); ++k) {
            if (line->remaining != 0) {
                interpreter.subprocesses.clear();
                return LoadResult::diagrams_remaining;
            }
            if (line->calculated == 0) continue;
            SubprocessEntry entry;
            entry.subprocess = line->number;
            entry.names = split_subprocess(line->name, entry.nin);
            // The momenta of the stored results are numbered over the
            // process's particles; a line naming others is no line of it.
            if (!subprocess_name_fits(line->name, process) || entry.count() != particles ||
                entry.nin != process.incoming) {
                interpreter.subprocesses.clear();
                return LoadResult::lines_damaged;
            }
            for (const std::string& name : entry.names) entry.mass_variables.push_back(mass_variable(name));
            collect_subprocess(entry, catalog.entries, files.archive, limits);
            if (!entry.diagrams.empty()) interpreter.subprocesses.push_back(std::move(entry));
        }
    }
    if (interpreter.subprocesses.empty()) return LoadResult::nothing_calculated;
    count_session_parameters();
    return LoadResult::loaded;
}

int independent_parameter_count() { return static_cast<int>(interpreter.independent.size()); }

int session_parameter_count() {
    return static_cast<int>(interpreter.independent.size() + interpreter.functions.size());
}

int get_parameter(int k, std::string* name, double* value) {
    if (k == 0 && interpreter.nin == 2) {
        if (name) *name = "Energy";
        if (value) *value = interpreter.energy;
        return 0;
    }
    const int index = variable_of_parameter(k);
    if (index == 0) return 1;
    const SessionVariable& v = interpreter.variables[static_cast<std::size_t>(index)];
    if (name) *name = v.name;
    if (value) *value = v.value;
    return 0;
}

int set_parameter(int k, double value) {
    if (k == 0 && interpreter.nin == 2) {
        interpreter.energy = value;
        return 0;
    }
    if (k < 1 || k > independent_parameter_count()) return 1;
    set_variable(variable_of_parameter(k), value);
    return 0;
}

int particle_info(int s, int k, std::string* name, double* mass) {
    if (s < 1 || s > static_cast<int>(interpreter.subprocesses.size())) return 1;
    const SubprocessEntry& entry = interpreter.subprocesses[static_cast<std::size_t>(s - 1)];
    if (k < 1 || k > entry.count()) return 1;
    if (name) *name = entry.names[static_cast<std::size_t>(k - 1)];
    if (mass) {
        const int v = entry.mass_variables[static_cast<std::size_t>(k - 1)];
        *mass = std::fabs(interpreter.variables[static_cast<std::size_t>(v)].value);
    }
    return 0;
}

int evaluate_constraints(std::string* failed) {
    // Functions may name numbers and model parameters; not the imaginary
    // unit, and not the strong coupling, which runs from point to point.
    const NameToValue lookup = [](const std::string& token, double& value) {
        if (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0]))) {
            value = std::atof(token.c_str());
            return true;
        }
        if (token == "i" || token == "GG") return false;
        const int k = position_of(token);
        if (k == 0) return false;
        value = interpreter.variables[static_cast<std::size_t>(k)].value;
        return true;
    };
    for (int k : interpreter.functions) {
        double value = 0;
        const std::string& text = *model_parameters()[static_cast<std::size_t>(k)].expression;
        if (int error = evaluate_expression(text, lookup, value)) {
            if (failed) *failed = interpreter.variables[static_cast<std::size_t>(k)].name;
            return error;
        }
        set_variable(k, value);
    }
    return 0;
}

double squared_matrix_element(int s, const std::vector<FourVector>& momenta, int& status, Progress& progress) {
    SubprocessEntry& entry = interpreter.subprocesses[static_cast<std::size_t>(s - 1)];
    status = ready_for_points(entry);
    if (status != 0) return 0;
    std::vector<double> values = variable_values();
    std::vector<PropagatorValue> propagators;
    std::vector<FourVector> p = momenta;
    return averaged_sum(entry, p, {values, propagators}, status, &progress);
}

std::vector<double> diagram_values(int s, const std::vector<FourVector>& momenta, int& status) {
    SubprocessEntry& entry = interpreter.subprocesses[static_cast<std::size_t>(s - 1)];
    status = ready_for_points(entry);
    if (status != 0) return {};
    std::vector<double> values = variable_values();
    std::vector<PropagatorValue> propagators;
    const PointValues point{values, propagators};
    std::vector<double> diagrams(entry.diagrams.size());
    if (!set_point(entry, momenta, point)) status = evaluation_status::zero_denominator;
    for (std::size_t k = 0; k < diagrams.size() && status == 0; ++k)
        if (!diagram_value(entry, k, point, diagrams[k])) status = evaluation_status::zero_denominator;
    if (status != 0) diagrams.clear();
    return diagrams;
}

PointEvaluator::PointEvaluator(int s) : entry_(&interpreter.subprocesses[static_cast<std::size_t>(s - 1)]) {
    status_ = ready_for_points(interpreter.subprocesses[static_cast<std::size_t>(s - 1)]);
    values_ = variable_values();
    for (int v : interpreter.independent)
        if (interpreter.variables[static_cast<std::size_t>(v)].name == "GG") {
            strong_coupling_ = v;
            break;
        }
    if (status_ != 0) return;
    // The same values the evaluation of every point would compute anew.
    for (const DiagramEvaluation& form : entry_->evaluation) {
        DiagramFactors& factors = fixed_.emplace_back();
        if (without_main_variables(form.factor_numerator))
            factors.numerator = value_of(form.factor_numerator, values_.data());
        if (without_main_variables(form.factor_denominator))
            factors.denominator = value_of(form.factor_denominator, values_.data());
    }
}

void PointEvaluator::set_strong_coupling(double value) {
    if (strong_coupling_) values_[static_cast<std::size_t>(strong_coupling_)] = value;
}

double PointEvaluator::squared_matrix_element(const std::vector<FourVector>& momenta, int& status) {
    status = status_;
    if (status != 0) return 0;
    const PointValues point{values_, propagators_, &fixed_};
    if (!entry_->has_identical) return diagram_sum(*entry_, momenta, point, status, nullptr);
    p_ = momenta;
    return identical_average(*entry_, p_, entry_->nin + 1, point, status, nullptr);
}

std::string subprocess_text(int s) {
    const SubprocessEntry& entry = interpreter.subprocesses[static_cast<std::size_t>(s - 1)];
    std::string text;
    for (int k = 0; k < entry.count(); ++k) {
        if (k == entry.nin) text += " -> ";
        else if (k > 0) text += ", ";
        text += entry.names[static_cast<std::size_t>(k)];
    }
    return text;
}

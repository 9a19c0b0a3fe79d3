// The stored-result evaluator of the physics tests: reading and decoding the
// squared diagrams of a subprocess, evaluating them at four-momenta, and the
// kinematic helpers.
#include "result_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "diagrams/subprocess_lines.h"
#include "model/model_state.h"
#include "base/records.h"
#include "calculation/archive.h"

namespace physics {

namespace {

// Closes a C file however the reading ends.
struct OpenFile {
    // Throwing from the constructor means the destructor does not run for a failed open, so fclose
    // never receives a null pointer.
    explicit OpenFile(const std::filesystem::path& path) : file(std::fopen(path.c_str(), "rb")) {
        if (!file) throw std::runtime_error("cannot open " + path.string());
    }
    // The object owns the FILE pointer; a copy would close the same file a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { std::fclose(file); }
    std::FILE* file;
};

// The exponents of every symbol, (word / weight) mod radix; the words must be
// exactly the packing of these exponents, nothing left over.
NamedPolynomial decode(const SymbolTable& table, const StoredPolynomial& stored, const std::string& where) {
    // A monomial is stored as a coefficient and a few integer words, and each symbol owns one
    // digit of one word, given by its weight and radix. The loop peels these digits off and
    // rebuilds the words beside them as proof that the symbol table and the words belong together.
    NamedPolynomial result;
    for (const StoredMonomial& m : stored) {
        NamedMonomial term{static_cast<double>(m.coefficient), {}};
        // Starts at zero for every word, so a word that no symbol uses must itself be zero to pass
        // the comparison below.
        std::vector<std::uint64_t> repacked(m.words.size(), 0);
        for (const Symbol& symbol : table.symbols) {
            // Word numbers count from 1. A number 0 wraps round to a huge index here, and the next
            // check refuses it before any access.
            const std::size_t w = static_cast<std::size_t>(symbol.word) - 1;
            if (symbol.word < 1 || w >= m.words.size() || symbol.radix == 0 || symbol.weight == 0)
                throw std::runtime_error(where + ": symbol " + symbol.name + " has no place in the words");
            // With word 23, a symbol of weight 1 and radix 5 gets 23 % 5 = 3, and one of weight 5
            // and radix 6 gets (23 / 5) % 6 = 4; repacked is then 3 + 4 * 5 = 23 and matches.
            const unsigned exponent = (m.words[w] / symbol.weight) % symbol.radix;
            repacked[w] += std::uint64_t{exponent} * symbol.weight;
            // Symbols with exponent 0 are dropped, so a constant term has no powers and evaluates
            // to its coefficient.
            if (exponent > 0) term.powers.emplace_back(symbol.name, exponent);
        }
        // Catches digits the table does not account for: with the two symbols of weights 1 and 5
        // and radixes 5 and 6, word 31 decodes to exponents 1 and 0, which repack to 1, not 31.
        for (std::size_t w = 0; w < m.words.size(); ++w)
            if (repacked[w] != m.words[w])
                throw std::runtime_error(where + ": exponent word " + std::to_string(w + 1) + " = " +
                                         std::to_string(m.words[w]) + " is not the packing of its exponents");
        result.push_back(std::move(term));
    }
    return result;
}

// Number 0 means no parameter and gives the empty name, which diagram_sum reads as a zero mass or
// no width. Other numbers index the names in model order, so the model must be the one the results
// were computed with.
std::string parameter_name(const ModelValues& model, int number) {
    if (number == 0) return "";
    if (number < 0 || static_cast<std::size_t>(number) >= model.names.size())
        throw std::runtime_error("parameter number " + std::to_string(number) + " is not in the model");
    return model.names[static_cast<std::size_t>(number)];
}

// The values of the scalar products p<i>.p<j> by momentum numbers.
struct ScalarProducts {
    // Both orders of each pair are stored, so p1.p2 and p2.p1 both find their value.
    explicit ScalarProducts(const std::vector<FourVector>& p) : n(p.size()), values(n * n) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) values[i * n + j] = dot(p[i], p[j]);
    }
    // The value of a symbol name: a scalar product "p<i>.p<j>" or a parameter.
    double value(const std::string& name, const ModelValues& parameters) const {
        int i = 0, j = 0, length = 0;
        // The %n is not counted in sscanf's return value; it gives the number of characters read.
        // Comparing it with the length of the name keeps a parameter that merely begins like a
        // scalar product from being taken for one.
        if (std::sscanf(name.c_str(), "p%d.p%d%n", &i, &j, &length) == 2 &&
            static_cast<std::size_t>(length) == name.size()) {
            if (i < 1 || j < 1 || static_cast<std::size_t>(i) > n || static_cast<std::size_t>(j) > n)
                throw std::runtime_error("scalar product " + name + " names a momentum the process lacks");
            // Momentum numbers start at 1: with four momenta, p2.p3 is element 1 * 4 + 2 = 6.
            return values[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)];
        }
        return parameters.value(name);
    }
    // Must stay declared before values, whose initializer uses n; members are initialized in the
    // order of declaration.
    std::size_t n;
    std::vector<double> values;
};

// Two propagators of one line: the same momentum, mass and width.
bool same_line(const Propagator& a, const Propagator& b) {
    // The power is left out on purpose of the comparison: a line may be squared in one diagram and
    // single in another. The momentum lists must agree element by element.
    return a.momentum == b.momentum && a.mass == b.mass && a.width == b.width;
}

// Symbol values are looked up by name for each term; an empty polynomial gives 0.
double evaluate(const NamedPolynomial& p, const ScalarProducts& products, const ModelValues& parameters) {
    double sum = 0;
    for (const NamedMonomial& term : p) {
        double value = term.coefficient;
        for (const auto& [name, power] : term.powers) value *= std::pow(products.value(name, parameters), power);
        sum += value;
    }
    return sum;
}

}  // namespace

FourVector operator+(const FourVector& a, const FourVector& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
}
FourVector operator-(const FourVector& a, const FourVector& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}
// The metric is (+,-,-,-) with the energy first, so a particle on its mass shell gives dot(p, p) =
// m^2.
double dot(const FourVector& a, const FourVector& b) { return a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3]; }

// Needs at least four momenta, the two incoming ones first; t pairs the first incoming with the
// first outgoing particle, u with the second.
Mandelstam mandelstam(const std::vector<FourVector>& p) {
    const FourVector total = p[0] + p[1], t = p[0] - p[2], u = p[0] - p[3];
    return {dot(total, total), dot(t, t), dot(u, u)};
}

// Each call advances engine_, so the order of the draws decides which points a given seed yields.
double PhaseSpacePoints::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(engine_);
}

namespace {
// The momentum of either particle of a two-body system of invariant mass M.
double two_body_momentum(double M, double m1, double m2) {
    // For M = 10 and two masses of 3, a = 100 - 36 = 64 and b = 100, so the momentum is sqrt(6400)
    // / 20 = 4, and each energy is 5. Exactly at threshold a is 0 and the particles are at rest.
    const double a = M * M - (m1 + m2) * (m1 + m2), b = M * M - (m1 - m2) * (m1 - m2);
    if (a < 0) throw std::runtime_error("energy below the threshold of the two-body state");
    return std::sqrt(a * b) / (2 * M);
}

FourVector along(double mass, double momentum, double cos_theta, double phi) {
    // The max keeps rounding in 1 - cos^2 from handing sqrt a negative number.
    const double sin_theta = std::sqrt(std::max(0.0, 1 - cos_theta * cos_theta));
    return {std::sqrt(mass * mass + momentum * momentum), momentum * sin_theta * std::cos(phi),
            momentum * sin_theta * std::sin(phi), momentum * cos_theta};
}
}  // namespace

// Works in the centre-of-mass frame with the beams along the z axis; masses holds the two incoming
// particles, then the two outgoing. max_cos below 1 keeps the points away from the forward and
// backward directions.
std::vector<FourVector> PhaseSpacePoints::collision(double sqrt_s, const std::array<double, 4>& masses,
                                                    double max_cos) {
    const double in = two_body_momentum(sqrt_s, masses[0], masses[1]);
    const double out = two_body_momentum(sqrt_s, masses[2], masses[3]);
    const double cos_theta = uniform(-max_cos, max_cos), phi = uniform(0, 2 * M_PI);
    // Negating the cosine and turning phi by pi reverses all three components, so the outgoing
    // momenta cancel.
    FourVector p3 = along(masses[2], out, cos_theta, phi), p4 = along(masses[3], out, -cos_theta, phi + M_PI);
    // Energies from sqrt_s, so that the sums balance to rounding.
    p3[0] = (sqrt_s * sqrt_s + masses[2] * masses[2] - masses[3] * masses[3]) / (2 * sqrt_s);
    // For sqrt_s = 10 and outgoing masses 1 and 3, p3 gets (100 + 1 - 9) / 20 = 4.6 and p4 the
    // remaining 5.4.
    p4[0] = sqrt_s - p3[0];
    FourVector p1 = along(masses[0], in, 1, 0), p2 = along(masses[1], in, -1, 0);
    p1[0] = (sqrt_s * sqrt_s + masses[0] * masses[0] - masses[1] * masses[1]) / (2 * sqrt_s);
    p2[0] = sqrt_s - p1[0];
    return {p1, p2, p3, p4};
}

// The decaying particle is at rest and comes first in the result, matching the numbering of
// momenta from 1; the direction is uniform over the whole sphere.
std::vector<FourVector> PhaseSpacePoints::decay(double mass, double m2, double m3) {
    const double k = two_body_momentum(mass, m2, m3);
    const double cos_theta = uniform(-1, 1), phi = uniform(0, 2 * M_PI);
    FourVector p2 = along(m2, k, cos_theta, phi), p3 = along(m3, k, -cos_theta, phi + M_PI);
    p2[0] = (mass * mass + m2 * m2 - m3 * m3) / (2 * mass);
    p3[0] = mass - p2[0];
    return {{mass, 0, 0, 0}, p2, p3};
}

// Keeps the names in parameter order besides the map, because stored results refer to masses and
// widths by number.
ModelValues ModelValues::of_current_model() {
    ModelValues m;
    for (const Parameter& p : model.parameters) {
        m.names.push_back(p.name);
        m.values[p.name] = p.value;
    }
    return m;
}

double ModelValues::value(std::string_view name) const {
    auto at = values.find(name);
    if (at == values.end()) throw std::runtime_error("no parameter named " + std::string(name));
    return at->second;
}

std::vector<std::string> subprocess_particles(const std::filesystem::path& tmp_dir, int subprocess, int& incoming) {
    OpenFile lines(tmp_dir / "menuq.ch");
    std::optional<SubprocessLine> line = subprocess_line_read(lines.file, LineFile::squared, subprocess);
    if (!line) throw std::runtime_error("menuq.ch has no subprocess " + std::to_string(subprocess));
    std::vector<std::string> names;
    incoming = 0;
    std::string word;
    // Does nothing on an empty word, so a comma followed by a blank yields no empty name.
    auto flush = [&] {
        if (!word.empty()) names.push_back(word);
        word.clear();
    };
    for (std::size_t k = 0; k < line->name.size(); ++k) {
        char c = line->name[k];
        // Only a minus directly followed by > is the arrow, so names such as W- stay whole. For
        // "e1,E1 -> e2,E2" incoming becomes 2 and four names are returned.
        if (c == '-' && k + 1 < line->name.size() && line->name[k + 1] == '>') {
            flush();
            incoming = static_cast<int>(names.size());
            ++k;
        } else if (c == ',' || c == ' ') {
            flush();
        } else {
            word += c;
        }
    }
    // The last name has no separator after it.
    flush();
    return names;
}

ResultEvaluator::ResultEvaluator(const std::filesystem::path& tmp_dir, int subprocess, int incoming,
                                 std::vector<std::string> particles, const ModelValues& model)
    : incoming_(incoming), particles_(std::move(particles)) {
    // Inside this constructor, model is the parameter and not the global model state.
    OpenFile catalog(tmp_dir / "catalog.tp"), archive(tmp_dir / "archive.bt");
    // Every record of the catalog as it is, without the program's checksums;
    // the parts must still read as a result of this model and process.
    ResultLimits limits;
    limits.parameters = model.names;
    limits.particles = static_cast<int>(particles_.size());
    Bytes bytes(catalog_record_size);
    // Ends at the first read that does not fill a whole record.
    while (std::fread(bytes.data(), 1, bytes.size(), catalog.file) == bytes.size()) {
        const CatalogRecord record{get_int32(bytes, 0), get_int32(bytes, 4), get_int32(bytes, 8), get_int32(bytes, 12),
                                   get_int32(bytes, 16)};
        if (record.subprocess != subprocess) continue;
        StoredResult stored;
        const std::string where = "subprocess " + std::to_string(subprocess) + " diagram " +
                                  std::to_string(record.diagram);
        if (!read_stored_result(archive.file, record, limits, stored))
            throw std::runtime_error(where + ": the stored result does not read as one of the process");
        const CatalogEntry entry{0, record};
        DecodedDiagram d;
        d.diagram = entry.record.diagram;
        d.factor_numerator = decode(stored.factor_table, stored.factor_numerator, where + " factor numerator");
        d.factor_denominator = decode(stored.factor_table, stored.factor_denominator, where + " factor denominator");
        d.numerator = decode(stored.numerator_table, stored.numerator, where + " numerator");
        for (const Denominator& den : stored.denominators) {
            Propagator line{den.power, parameter_name(model, den.mass), parameter_name(model, den.width),
                            den.momentum};
            d.propagators.push_back(line);
            // Collects each distinct line with a width once over all diagrams of the subprocess;
            // diagram_sum needs the full list to find the lines a diagram lacks.
            if (!line.width.empty() && std::none_of(width_propagators_.begin(), width_propagators_.end(),
                                                    [&](const Propagator& known) { return same_line(known, line); }))
                width_propagators_.push_back(line);
        }
        diagrams_.push_back(std::move(d));
    }
}

double ResultEvaluator::virtuality(const Propagator& propagator, const std::vector<FourVector>& momenta) const {
    FourVector P{};
    for (int k : propagator.momentum) {
        if (k < 1 || static_cast<std::size_t>(k) > momenta.size())
            throw std::runtime_error("a propagator names particle " + std::to_string(k));
        const FourVector& q = momenta[static_cast<std::size_t>(k - 1)];
        // Incoming momenta add and outgoing ones subtract: with two incoming particles, {1, 2}
        // gives s and {1, 3} gives t. The overall sign of P drops out of the square.
        P = k <= incoming_ ? P + q : P - q;
    }
    return dot(P, P);
}

double ResultEvaluator::diagram_sum(const std::vector<FourVector>& momenta, const ModelValues& values,
                                    Widths widths, AbsentWidths absent) const {
    if (momenta.size() != particles_.size()) throw std::runtime_error("one momentum per particle is needed");
    const ScalarProducts products(momenta);
    // D = m^2 - P.P and the m w of the chosen form, 0 without a width.
    auto line_values = [&](const Propagator& prop, double& D, double& mw) {
        const double m = prop.mass.empty() ? 0 : values.value(prop.mass), pp = virtuality(prop, momenta);
        D = m * m - pp;
        mw = 0;
        if (!prop.width.empty() && widths == Widths::breit_wigner) mw = m * values.value(prop.width);
        // The running form replaces m w by P.P w / m, which equals the fixed form on the mass
        // shell; it requires a nonzero mass.
        if (!prop.width.empty() && widths == Widths::running) mw = pp * values.value(prop.width) / m;
    };
    double sum = 0;
    for (const DecodedDiagram& d : diagrams_) {
        double value = evaluate(d.factor_numerator, products, values) * evaluate(d.numerator, products, values) /
                       evaluate(d.factor_denominator, products, values);
        for (const Propagator& prop : d.propagators) {
            double D = 0, mw = 0;
            line_values(prop, D, mw);
            // Without a width the plain power of D remains, including its sign for a single power.
            if (mw == 0) {
                value /= std::pow(D, prop.power);
            } else if (prop.power == 1) {
                // The real part of 1 / (D - i m w), for a line on one side of the squared diagram
                // only: D = 3 and m w = 4 give 3 / 25.
                value *= D / (D * D + mw * mw);
            } else if (prop.power == 2) {
                // The line stands on both sides, giving the squared modulus of 1 / (D - i m w): D
                // = 3 and m w = 4 give 1 / 25.
                value /= D * D + mw * mw;
            } else {
                throw std::runtime_error("a propagator with a width to the power " + std::to_string(prop.power));
            }
        }
        if (absent == AbsentWidths::factor)
            for (const Propagator& line : width_propagators_)
                if (std::none_of(d.propagators.begin(), d.propagators.end(),
                                 [&](const Propagator& prop) { return same_line(prop, line); })) {
                    double D = 0, mw = 0;
                    line_values(line, D, mw);
                    // Powers 2, 1 and 0 of a line thus become 1, D and D * D over the same D * D +
                    // mw * mw. Each equals its width-free value times one common factor, so
                    // cancellations between diagrams survive.
                    value *= D * D / (D * D + mw * mw);
                }
        sum += value;
    }
    return sum;
}

// Averages diagram_sum over the ways to assign momenta to identical outgoing particles. For two
// outgoing A both orders count; for A and Z only the given one does.
double ResultEvaluator::squared_matrix_element(const std::vector<FourVector>& momenta, const ModelValues& values,
                                               Widths widths, AbsentWidths absent) const {
    // Every permutation of the outgoing positions that maps each particle to
    // one of the same name.
    std::vector<std::size_t> order(particles_.size());
    // Ascending order is the first permutation, so next_permutation goes through all of them;
    // starting at first_out leaves the incoming particles in place.
    std::iota(order.begin(), order.end(), 0);
    const auto first_out = order.begin() + incoming_;
    double sum = 0;
    int count = 0;
    do {
        bool same_names = true;
        for (std::size_t k = 0; k < order.size(); ++k) same_names = same_names && particles_[order[k]] == particles_[k];
        // In a do-while loop, continue jumps to the condition, so the next permutation is still
        // made. The starting order always matches, hence count is at least 1.
        if (!same_names) continue;
        std::vector<FourVector> permuted(momenta.size());
        for (std::size_t k = 0; k < order.size(); ++k) permuted[k] = momenta[order[k]];
        sum += diagram_sum(permuted, values, widths, absent);
        ++count;
    } while (std::next_permutation(first_out, order.end()));
    return sum / count;
}

// Equal names are matched in order and each momentum is used once: from A, Z, A to A, A, Z takes
// positions 0, 2, 1. Momenta that no name in to asks for are left out.
std::vector<FourVector> reorder(const std::vector<FourVector>& momenta, const std::vector<std::string>& from,
                                const std::vector<std::string>& to) {
    std::vector<bool> used(from.size(), false);
    std::vector<FourVector> result;
    for (const std::string& name : to) {
        std::size_t k = 0;
        while (k < from.size() && (used[k] || from[k] != name)) ++k;
        if (k == from.size()) throw std::runtime_error("no momentum for particle " + name);
        used[k] = true;
        result.push_back(momenta[k]);
    }
    return result;
}

}  // namespace physics

// The calculation driver: one squared diagram after the other, each in the
// arena between a mark and its release, reporting to the stage's progress,
// with the status bytes and subprocess lines that make the stage
// restartable.
#include "calculation/calculation.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "algebra/calculation_error.h"
#include "algebra/scalar_products.h"
#include "algebra/sets.h"
#include "algebra/symbolic_state.h"
#include "base/memory.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "calculation/archive.h"
#include "calculation/colour.h"
#include "calculation/loops.h"
#include "calculation/preparation.h"
#include "diagrams/decode.h"
#include "diagrams/diagram_files.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/subprocess_lines.h"
#include "model/factor.h"
#include "model/lorentz.h"
#include "model/lorentz_type.h"
#include "model/model_state.h"
#include "model/parameters.h"
#include "model/particles.h"

CalculationObserver calculation_observer;

namespace {

// --- The report -----------------------------------------------------------------

// The stage's report and the progress it goes to: every change of one part
// of the report is sent at once.
struct StageReport {
    StageProgress<CalculationReport>& progress;
    CalculationReport report;

    void send(CalculationReport::Part changed) {
        report.changed = changed;
        progress.report(report);
    }
    void operation(const std::string& text) {
        report.operation = text;
        send(CalculationReport::Part::operation);
    }
};

// --- Factors ----------------------------------------------------------------------

FactorMonomial vertex_factors(const PreparedDiagram& prepared) {
    FactorMonomial product;
    for (int v = 1; v <= prepared.current.count; ++v) factor_product(product, factor_of(*prepared.vertex(v).lagrangian));
    return product;
}

std::vector<FactorSymbol> common_symbols(const std::vector<std::vector<FactorSymbol>>& lists, bool smallest) {
    std::vector<FactorSymbol> result = lists.front();
    for (std::size_t k = 1; k < lists.size(); ++k) {
        std::vector<FactorSymbol> merged;
        for (const FactorSymbol& s : result) {
            auto other = std::find_if(lists[k].begin(), lists[k].end(), [&](const FactorSymbol& o) { return o.name == s.name; });
            if (other != lists[k].end()) merged.push_back({s.name, smallest ? std::min(s.power, other->power) : std::max(s.power, other->power)});
            else if (!smallest) merged.push_back(s);
        }
        if (!smallest)
            for (const FactorSymbol& o : lists[k])
                if (std::none_of(result.begin(), result.end(), [&](const FactorSymbol& s) { return s.name == o.name; }))
                    merged.push_back(o);
        result = merged;
    }
    return result;
}

// The largest monomial common to every subdiagram's product of vertex
// factors: the gcd of the numerators over the lcm of the denominators.
FactorMonomial common_factor(const std::vector<FactorMonomial>& products) {
    FactorMonomial common;
    std::int64_t gcd = 0, lcm = 1;
    std::vector<std::vector<FactorSymbol>> numerators, denominators;
    for (const FactorMonomial& p : products) {
        gcd = std::gcd(gcd, p.numerator < 0 ? -p.numerator : p.numerator);
        lcm = std::lcm(lcm, p.denominator);
        numerators.push_back(p.numerator_symbols);
        denominators.push_back(p.denominator_symbols);
    }
    common.numerator = gcd == 0 ? 1 : gcd;
    common.denominator = lcm;
    common.numerator_symbols = common_symbols(numerators, true);
    common.denominator_symbols = common_symbols(denominators, false);
    return common;
}

std::vector<FactorMonomial> relative_factors(const std::vector<FactorMonomial>& products, const FactorMonomial& common) {
    FactorMonomial inverse = common;
    factor_inverse(inverse);
    std::vector<FactorMonomial> relative;
    for (FactorMonomial p : products) {
        factor_product(p, inverse);
        if (p.denominator != 1 || !p.denominator_symbols.empty())
            throw CalculationError("a relative factor of the subdiagrams keeps a denominator");
        relative.push_back(p);
    }
    return relative;
}

bool remove_imaginary_unit(FactorMonomial& m) {
    auto at = std::find_if(m.numerator_symbols.begin(), m.numerator_symbols.end(), [](const FactorSymbol& s) { return s.name == "i"; });
    if (at == m.numerator_symbols.end()) return false;
    m.numerator_symbols.erase(at);
    return true;
}

// --- One subdiagram -------------------------------------------------------------------

// The Lorentz part of every vertex as a tensor polynomial, p<k> and m<k>
// standing for the momentum and index of the line in table column k.
VertexParts vertex_parts(const PreparedDiagram& prepared) {
    VertexParts parts{};
    for (int v = 1; v <= prepared.current.count; ++v) {
        const AppliedVertex& av = prepared.vertex(v);
        LegLabels labels;
        for (int k = 0; k < 4; ++k) {
            int leg = av.leg_map[static_cast<std::size_t>(k)];
            if (leg == 0) continue;
            labels.momentum[static_cast<std::size_t>(k)] = prepared.current.leg(v, leg).momentum;
            labels.index[static_cast<std::size_t>(k)] = prepared.current.leg(v, leg).index;
        }
        TensorPolynomial part = lorentz_polynomial(av.lagrangian->lorentz, labels, av.reverse);
        if (symbolic.parse.code != 0) throw CalculationError("the Lorentz part of a vertex does not parse");
        // The three-gluon vertex is antisymmetric: its colour factor was
        // taken in the diagram's leg order, its Lorentz part in the table's.
        bool three_octets = av.lagrangian->particles[3] == 0 &&
                            std::all_of(av.leg_map.begin(), av.leg_map.begin() + 3,
                                        [&](int leg) { return particle(prepared.current.leg(v, leg).particle).colour == 8; });
        if (three_octets) {
            int inversions = 0;
            for (int a = 0; a < 3; ++a)
                for (int b = a + 1; b < 3; ++b) inversions += av.leg_map[static_cast<std::size_t>(a)] > av.leg_map[static_cast<std::size_t>(b)];
            if (inversions % 2 == 1) tensor_scale(part, -1);
        }
        parts[static_cast<std::size_t>(v)] = part;
    }
    return parts;
}

// Tensor-twin lines: the auxiliary field of the four-gluon vertex has the
// propagator 1 / M^2 in place of 1 / (M^2 - p^2), so its line is multiplied
// by M^2 - p^2 (by M^2 alone when the twin may only stand inside diagrams).
void tensor_twin_factors(const PreparedDiagram& prepared, TensorPolynomial& r) {
    const SquaredDiagram& d = prepared.current;
    for (int v = 1; v <= d.count && r; ++v)
        for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.momentum <= 0 || particle(leg.particle).aux != 't') continue;
            const Particle& twin = particle(leg.particle);
            ScratchPolynomial mass2(twin.mass_name == "0" ? nullptr : poly_variable(twin.mass_name, 2));
            ScratchPolynomial factor(poly_copy(mass2.get()));
            if (!is_hidden(base_particle(leg.particle))) {
                ScratchPolynomial p2(poly_copy(sp_get(leg.momentum, leg.momentum)));
                poly_scale(p2.get(), -1);
                poly_add(factor.get(), p2.get());
            }
            tensor_mul_poly(r, factor.get());
            if (in_setofb(leg.index, prepared.graph.massive_vector_indices)) tensor_mul_poly(r, mass2.get());
        }
}

int subdiagram_sign(const PreparedDiagram& prepared, const Subdiagram& sub) {
    int sign = sub.sign;
    for (int v = 1; v <= prepared.current.count; ++v) sign *= prepared.vertex(v).lagrangian->ghost_sign;
    return sign;
}

// A factor text as a complex scalar (its real and imaginary parts).
TensorPolynomial complex_scalar(const std::string& text) {
    TensorPolynomial t = lorentz_polynomial(text, LegLabels{}, false);
    if (symbolic.parse.code != 0) throw CalculationError("a factor text does not parse: " + text);
    return t;
}

TensorPolynomial subdiagram_value(PreparedDiagram& prepared, const Subdiagram& sub, const FactorMonomial& relative,
                                  StageReport& shown) {
    apply_subdiagram(prepared, sub);
    shown.report.subdiagram = sub.number;
    shown.report.subdiagrams = sub.count;
    shown.send(CalculationReport::Part::subdiagram);
    VertexParts parts = vertex_parts(prepared);
    TensorPolynomial r =
        contract_subdiagram(prepared, parts, [&shown](const std::string& text) { shown.operation(text); });
    for (TensorPolynomial part : parts) tensor_free(part);
    tensor_twin_factors(prepared, r);
    int sign = subdiagram_sign(prepared, sub);
    if (sign != 1) tensor_scale(r, sign);
    if (!r) return r;
    TensorPolynomial factor = complex_scalar(factor_text(relative));
    if (!factor) {
        tensor_free(r);
        return nullptr;
    }
    tensor_mul_complex(r, factor->re, factor->im);
    tensor_free(factor);
    return r;
}

// --- Momentum conservation and the common factor ---------------------------------------

Polynomial mass_squared(const std::string& name) { return name == "0" ? nullptr : poly_variable(name, 2); }

// 2 p(n-2).p(n-1) through the other invariants: the square of the
// eliminated momentum p(n) = sum of incoming - sum of the other outgoing.
Polynomial twice_last_product(const PreparedDiagram& prepared) {
    const int nin = prepared.shape.incoming, n = prepared.external_count();
    ScratchPolynomial q(mass_squared(prepared.graph.masses[static_cast<std::size_t>(n)]));
    poly_scale(q.get(), -1);
    for (int i = 1; i < n; ++i) {
        Polynomial m = mass_squared(prepared.graph.masses[static_cast<std::size_t>(i)]);
        poly_add(q.get(), m);
    }
    for (int i = 1; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (i == n - 2 && j == n - 1) continue;
            Polynomial product = poly_variable(scalar_product_name(i, j));
            poly_scale(product, (i <= nin) == (j <= nin) ? 2 : -2);
            poly_add(q.get(), product);
        }
    if (prepared.shape.outgoing > 2) poly_scale(q.get(), -1);
    return q.release();
}

// The numerator with p(n-2).p(n-1) written through the other invariants, and
// the monomial taken out of it: numerator * carried / 2^e is the original.
struct ConservedNumerator {
    Polynomial numerator = nullptr;
    Polynomial carried = nullptr;  // G1 * G2
    int halves = 0;                // e
};

ConservedNumerator conserve_momentum(Polynomial p, const PreparedDiagram& prepared) {
    const int n = prepared.external_count();
    ConservedNumerator out;
    ScratchPolynomial g1(poly_common_factor(p));
    const Symbol* last = find_symbol(current_symbol_table(), scalar_product_name(n - 2, n - 1));
    if (last)
        for (Monomial* m = p; m; m = m->next) out.halves = std::max<int>(out.halves, static_cast<int>(symbol_exponent(*m, *last)));
    ScratchPolynomial result;
    if (out.halves == 0) {
        result.get() = p;
    } else {
        ScratchPolynomial q(twice_last_product(prepared));
        std::vector<Polynomial> powers{poly_one()};
        for (int k = 1; k <= out.halves; ++k) powers.push_back(poly_mul(powers.back(), q.get()));
        for (Monomial* m = p; m; m = m->next) {
            const unsigned k = symbol_exponent(*m, *last);
            Monomial* single = static_cast<Monomial*>(pool_take());
            single->next = nullptr;
            single->coefficient = m->coefficient;
            std::copy(m->words(), m->words() + monomial_width(), single->words());
            single->words()[last->word - 1] -= k * last->weight;
            Polynomial term = poly_mul_monomial(powers[k], single);
            pool_give_back(single);
            poly_scale(term, std::int64_t{1} << (out.halves - static_cast<int>(k)));
            poly_add(result.get(), term);
        }
        for (Polynomial power : powers) poly_free(power);
        poly_free(p);
    }
    ScratchPolynomial g2(poly_common_factor(result.get()));
    out.carried = poly_mul(g1.get(), g2.get());
    out.numerator = result.release();
    return out;
}

// "3*e**2*p1.p2": a monomial of the numerator table as text.
std::string monomial_text(const Monomial& m) {
    std::string text = std::to_string(m.coefficient);
    for (const Symbol& s : current_symbol_table().symbols) {
        unsigned d = symbol_exponent(m, s);
        if (d == 0) continue;
        text += std::string("*") + s.name;
        if (d > 1) text += "**" + std::to_string(d);
    }
    return text;
}

// --- The total factor ---------------------------------------------------------------

int spin_states(int p) {
    const Particle& q = particle(p);
    if (q.spin % 2 == 1) return q.aux == 'L' || q.aux == 'R' ? 1 : 2;
    if (q.spin == 2) return is_massless(p) ? 2 : 3;
    return 1;
}

// Visits every line of the diagram once, from its end of positive momentum.
template <typename Visit>
void for_each_line(const SquaredDiagram& d, Visit visit) {
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l)
            if (d.leg(v, l).momentum > 0) visit(v, l, d.leg(v, l));
}

struct TotalFactor {
    Polynomial numerator = nullptr;
    Polynomial denominator = nullptr;
};

TotalFactor total_factor(FactorMonomial factor, const PreparedDiagram& prepared, const ConservedNumerator& conserved) {
    const SquaredDiagram& d = prepared.diagram;
    FactorMonomial carried;
    if (!factor_of_text(monomial_text(*conserved.carried), carried)) throw CalculationError("the carried factor does not parse");
    factor_product(factor, carried);

    std::int64_t numerator = std::int64_t{d.interference} * d.colour_numerator;
    std::int64_t denominator = std::int64_t{d.weight} * d.colour_denominator * (std::int64_t{1} << conserved.halves);
    for (int v = 1; v <= d.left; ++v)
        for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.flags != leg_flag::incoming) continue;
            if (particle(leg.particle).spin % 2 == 1) numerator = -numerator;
            denominator *= spin_states(leg.particle) * std::abs(particle(leg.particle).colour);
        }
    for (std::size_t k = 0; k < prepared.graph.loops.size(); ++k) numerator *= -4;
    std::string masses;
    for_each_line(d, [&](int, int, const Leg& leg) {
        const Particle& q = particle(leg.particle);
        if (q.aux == 'L' || q.aux == 'R') denominator *= 2;
        if (is_hidden(leg.particle) || (leg.index && in_setofb(leg.index, prepared.graph.massive_vector_indices)))
            masses += "*" + q.mass_name + "**2";
    });
    FactorMonomial integer{numerator, {}, 1, {}};
    factor_product(factor, integer);
    FactorMonomial inverse;
    if (!factor_of_text(std::to_string(denominator) + masses, inverse)) throw CalculationError("the denominator does not parse");
    factor_inverse(inverse);
    factor_product(factor, inverse);

    // The factor's own symbol table, sized by the degrees its text needs.
    const std::string num_text = factor_text(factor.numerator, factor.numerator_symbols);
    const std::string den_text = factor_text(factor.denominator, factor.denominator_symbols);
    TypedText typed;
    if (check_lorentz_type(num_text + "/(" + den_text + ")", false, typed) != 0)
        throw CalculationError("the total factor does not parse");
    symbolic.factor_table = SymbolTable{};
    for (const auto& [name, power] : typed.type.powers) collect_symbol(symbolic.factor_table, name, static_cast<unsigned>(power));
    pack_symbol_table(symbolic.factor_table, model_parameter_numbering());
    const SymbolTable* numerator_table = symbolic.current_table;
    select_symbol_table(symbolic.factor_table);
    TotalFactor total;
    TensorPolynomial n = complex_scalar(num_text), dd = complex_scalar(den_text);
    total.numerator = n ? poly_copy(n->re) : nullptr;
    total.denominator = dd ? poly_copy(dd->re) : nullptr;
    tensor_free(n);
    tensor_free(dd);
    if (numerator_table) select_symbol_table(*numerator_table);
    return total;
}

// --- Denominators ---------------------------------------------------------------

// Whether exactly one incoming particle flows into a line, followed away
// from its end (v, l): such a t-channel propagator carries no width.
int incoming_behind(const SquaredDiagram& d, int v, int l) {
    const Leg& leg = d.leg(v, l);
    if (leg.flags != 0) return leg.flags == leg_flag::incoming ? 1 : 0;
    int count = 0;
    const int fv = leg.far_vertex;
    for (int k = 1; k <= d.valence[static_cast<std::size_t>(fv)]; ++k)
        if (k != leg.far_leg) count += incoming_behind(d, fv, k);
    return count;
}

DenominatorList denominators(const PreparedDiagram& prepared) {
    const SquaredDiagram& d = prepared.diagram;
    const int n = prepared.external_count();
    DenominatorList list;
    for_each_line(d, [&](int v, int l, const Leg& leg) {
        if (leg.flags != 0 || is_hidden(leg.particle)) return;
        std::vector<int> momentum;
        for (int k : prepared.graph.momenta[static_cast<std::size_t>(leg.momentum)]) momentum.push_back(std::abs(k));
        const int length = static_cast<int>(momentum.size());
        bool has_first = std::find(momentum.begin(), momentum.end(), 1) != momentum.end();
        if (2 * length > n || (2 * length == n && !has_first)) {
            std::vector<int> complement;
            for (int k = 1; k <= n; ++k)
                if (std::find(momentum.begin(), momentum.end(), k) == momentum.end()) complement.push_back(k);
            momentum = complement;
        }
        std::sort(momentum.begin(), momentum.end());
        const Particle& q = particle(leg.particle);
        Denominator entry{1, parameter_position(q.mass_name), 0, momentum};
        const bool t_channel = prepared.shape.incoming == 2 && incoming_behind(d, v, l) == 1;
        if (!t_channel && q.width_name != "0") entry.width = parameter_position(q.width_name);
        auto same = std::find_if(list.begin(), list.end(), [&](const Denominator& e) {
            return e.momentum == entry.momentum && e.mass == entry.mass && e.width == entry.width;
        });
        if (same != list.end()) ++same->power;
        else list.push_back(entry);
    });
    return list;
}

// Calculates one squared diagram and stores its result when it is not zero;
// the status it gets.  Throws CalculationError when the diagram cannot be
// calculated correctly.
std::uint8_t calculate_diagram(const SquaredRecord& record, const TreeShape& shape, const DiagramPlace& place,
                               ResultFiles& files, StageReport& shown) {
    SquaredDiagram decoded = decode_squared(record, shape);
    CWTarG(decoded);
    if (decoded.colour_numerator == 0) return diagram_status::zero;
    PreparedDiagram prepared = prepare_diagram(decoded, shape);
    if (prepared.subdiagrams.empty()) return diagram_status::zero;

    shown.operation("Factors normalization");
    std::vector<FactorMonomial> products;
    for (const Subdiagram& sub : prepared.subdiagrams) {
        apply_subdiagram(prepared, sub);
        products.push_back(vertex_factors(prepared));
    }
    FactorMonomial common = common_factor(products);
    const std::vector<FactorMonomial> relative = relative_factors(products, common);

    shown.operation("Preparing for calculation");
    prepare_tables(prepared, relative);

    TensorPolynomial sum = nullptr;
    for (std::size_t s = 0; s < prepared.subdiagrams.size(); ++s) {
        TensorPolynomial value = subdiagram_value(prepared, prepared.subdiagrams[s], relative[s], shown);
        tensor_add(sum, value, 0);
    }
    if (!sum) return diagram_status::zero;
    if (remove_imaginary_unit(common)) {
        ScratchPolynomial one(poly_one());
        tensor_mul_complex(sum, nullptr, one.get());
    }
    tensor_real_part(sum);
    if (!sum) return diagram_status::zero;
    Polynomial numerator = poly_copy(sum->re);
    tensor_free(sum);

    ConservedNumerator conserved = conserve_momentum(numerator, prepared);
    shown.operation("Total factor calculation");
    TotalFactor total = total_factor(common, prepared, conserved);
    shown.operation("Denominator calculation");
    if (!conserved.numerator || !total.numerator) return diagram_status::zero;
    shown.operation("Writing result             ");
    store_result(files, place, conserved.numerator, total.numerator, total.denominator, denominators(prepared));
    return diagram_status::calculated;
}

// --- The stage ----------------------------------------------------------------------

struct StageFiles {
    std::FILE* squared = nullptr;
    std::FILE* lines = nullptr;
    ResultFiles results;
    ~StageFiles() {
        if (squared) std::fclose(squared);
        if (lines) std::fclose(lines);
        close_result_files(results);
    }
};

// While the stage runs, a failed allocation throws OutOfMemory, and every
// refill of the node pool reports the arena's size and asks whether to stop,
// so that a diagram can be stopped in its middle.  The hooks that were
// there before come back however the stage ends.
class StageHooks {
public:
    explicit StageHooks(StageReport& shown) : saved_observer_(symbolic.pool.memory_observer) {
        symbolic.pool.memory_observer = [&shown](std::size_t bytes) {
            shown.report.arena_bytes = bytes;
            shown.send(CalculationReport::Part::memory);
            if (shown.progress.stop_requested()) throw StoppedByUser();
        };
    }
    StageHooks(const StageHooks&) = delete;
    StageHooks& operator=(const StageHooks&) = delete;
    ~StageHooks() { symbolic.pool.memory_observer = saved_observer_; }

private:
    const ThrowingMemoryHook memory_hook_;
    std::function<void(std::size_t)> saved_observer_;
};

// The arena memory of one diagram, from a mark to its release, which also
// happens when an error leaves the diagram.
class DiagramMemory {
public:
    DiagramMemory() : mark_(arena_mark()) {}
    DiagramMemory(const DiagramMemory&) = delete;
    DiagramMemory& operator=(const DiagramMemory&) = delete;
    ~DiagramMemory() { release(); }
    void release() {
        if (released_) return;
        released_ = true;
        arena_release(mark_);
        release_diagram_algebra();
    }

private:
    ArenaMark mark_;
    bool released_ = false;
};

// The counts shown before the first diagram: failed and calculated records.
std::pair<unsigned, unsigned> count_statuses(std::FILE* squared) {
    unsigned failed = 0, calculated = 0;
    Bytes bytes(SquaredRecord::size);
    std::rewind(squared);
    while (std::fread(bytes.data(), 1, bytes.size(), squared) == bytes.size()) {
        std::uint8_t status = bytes[SquaredRecord::status_offset];
        failed += status == diagram_status::failed;
        calculated += status == diagram_status::calculated || status == diagram_status::zero;
    }
    return {failed, calculated};
}

std::optional<SquaredRecord> read_record(std::FILE* squared, long record) {
    Bytes bytes(SquaredRecord::size);
    std::fseek(squared, record * static_cast<long>(SquaredRecord::size), SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), squared) != bytes.size()) return std::nullopt;
    return SquaredRecord::decode(bytes);
}

void write_status(std::FILE* squared, long record, std::uint8_t status) {
    std::fseek(squared, record * static_cast<long>(SquaredRecord::size) + static_cast<long>(SquaredRecord::status_offset),
               SEEK_SET);
    checked_fwrite(&status, 1, 1, squared);
    std::fflush(squared);
}

// Calculates the diagram of record number `at` in its own arena memory.  A
// CalculationError gives it the failed status and a warning; when memory
// runs out it is marked failed in the file before the error goes on, so
// that a restart does not try it again.
std::uint8_t calculate_in_arena(const SquaredRecord& record, long at, const TreeShape& shape,
                                const DiagramPlace& place, StageFiles& files, StageReport& shown) {
    DiagramMemory memory;
    std::uint8_t status;
    try {
        status = calculate_diagram(record, shape, place, files.results, shown);
    } catch (const CalculationError& error) {
        status = diagram_status::failed;
        ++shown.report.failed;
        shown.progress.warning(" Diagram " + std::to_string(place.diagram) + " of subprocess " +
                               std::to_string(place.subprocess) + " failed:$ " + error.what() + " $");
    } catch (const OutOfMemory&) {
        memory.release();
        write_status(files.squared, at, diagram_status::failed);
        throw;
    }
    const std::size_t in_use = arena.total;
    memory.release();
    if (calculation_observer.diagram_done) calculation_observer.diagram_done(status, in_use, arena.total);
    return status;
}

// The diagrams whose results the catalog holds, as (subprocess, diagram).
std::set<std::pair<int, int>> stored_diagrams(const ProcessData& process) {
    std::set<std::pair<int, int>> stored;
    std::FILE* catalog = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    const ResultLimits limits = result_limits(model.parameters, process.incoming + process.outgoing_count);
    if (catalog && archive)
        for (const CatalogEntry& entry : read_catalog(catalog, archive, limits).entries)
            stored.emplace(entry.record.subprocess, entry.record.diagram);
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
    return stored;
}

// A run that was killed may have stored a diagram's result without marking
// it calculated, or marked it without counting it in its line; a damaged
// catalog may have lost a result whose diagram is marked.  So before the
// first diagram: a diagram whose result is stored is marked calculated (and
// never calculated again), one marked calculated without a stored result is
// calculated again, and every line gets the counts of its status bytes.
void reconcile_with_catalog(StageFiles& files, const ProcessData& process, const std::vector<SubprocessLine>& lines) {
    const std::set<std::pair<int, int>> stored = stored_diagrams(process);
    for (SubprocessLine line : lines) {
        SubprocessLine counted = line;
        counted.deleted = counted.calculated = counted.remaining = 0;
        for (int k = 1; k <= line.total(); ++k) {
            const long at = line.first + k - 1;
            std::optional<SquaredRecord> record = read_record(files.squared, at);
            if (!record) break;
            std::uint8_t status = record->status;
            const bool is_stored = stored.count({line.number, k}) != 0;
            if (status == diagram_status::kept && is_stored) status = diagram_status::calculated;
            else if (status == diagram_status::calculated && !is_stored) status = diagram_status::kept;
            if (status != record->status) write_status(files.squared, at, status);
            if (status == diagram_status::deleted) ++counted.deleted;
            else if (status == diagram_status::calculated || status == diagram_status::zero) ++counted.calculated;
            else ++counted.remaining;
        }
        if (counted.deleted != line.deleted || counted.calculated != line.calculated || counted.remaining != line.remaining)
            subprocess_line_write(files.lines, LineFile::squared, counted);
    }
}

}  // namespace

void calculate_all(const ProcessData& process, StageProgress<CalculationReport>& progress) {
    const TreeShape shape{process.incoming, process.outgoing_count};
    StageReport shown{progress, {}};
    shown.report.arena_bytes = arena.total;
    shown.send(CalculationReport::Part::panel);
    StageHooks hooks(shown);
    StageFiles files;
    files.squared = std::fopen(tmp_file("csproces.tp").c_str(), "r+b");
    files.lines = std::fopen(tmp_file("menuq.ch").c_str(), "r+b");
    if (!files.squared || !files.lines || !open_result_files(files.results)) {
        progress.warning(" The files of the calculation in tmp cannot be opened $");
        return;
    }
    reconcile_with_catalog(files, process, check_squared_files(process));
    std::tie(shown.report.failed, shown.report.calculated) = count_statuses(files.squared);
    bool stop = false;
    for (int sub = 1; !stop; ++sub) {
        std::optional<SubprocessLine> line = subprocess_line_read(files.lines, LineFile::squared, sub);
        if (!line) break;
        for (int k = 1; k <= line->total() && !stop; ++k) {
            shown.report.diagram = k;
            shown.report.subprocess = line->name;
            shown.send(CalculationReport::Part::counters);
            const long at = line->first + k - 1;
            std::optional<SquaredRecord> record = read_record(files.squared, at);
            if (!record) break;
            if (record->status != diagram_status::kept) continue;
            const std::uint8_t status = calculate_in_arena(*record, at, shape, {sub, k}, files, shown);
            write_status(files.squared, at, status);
            // A failed diagram stays among the remaining ones: it must be
            // deleted before the results can be used.
            if (status != diagram_status::failed) {
                ++shown.report.calculated;
                ++line->calculated;
                line->remaining = std::max(0, line->remaining - 1);
                subprocess_line_write(files.lines, LineFile::squared, *line);
            }
            stop = progress.stop_requested();
        }
    }
    shown.send(CalculationReport::Part::done);
}

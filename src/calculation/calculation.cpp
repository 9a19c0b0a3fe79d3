// The calculation driver: the squared diagrams, each in the arena between a
// mark and its release, on the calling thread or on worker threads, stored
// one after the other in their order, reporting to the stage's progress,
// with the status bytes and subprocess lines that make the stage
// restartable.
#include "calculation/calculation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "algebra/calculation_error.h"
#include "algebra/polynomial_sum.h"
#include "algebra/scalar_products.h"
#include "algebra/sets.h"
#include "algebra/symbolic_state.h"
#include "base/memory.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "calculation/archive.h"
#include "calculation/colour.h"
#include "calculation/diagram_factors.h"
#include "calculation/diagram_distributor.h"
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
        TensorPolynomial part = repeated_lorentz_polynomial(av.lagrangian->lorentz, vertex_labels(prepared, v), av.reverse);
        if (symbolic.parse.code != 0) throw CalculationError("the Lorentz part of a vertex does not parse");
        if (octet_vertex_sign(prepared, v) < 0) tensor_scale(part, -1);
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
        // Each monomial c x (p(n-2).p(n-1))^k becomes c 2^(e-k) x q^k; the
        // products of all monomials are summed at once.
        PolynomialSum sum;
        std::vector<std::uint32_t> rest(monomial_width());
        for (Monomial* m = p; m; m = m->next) {
            const unsigned k = symbol_exponent(*m, *last);
            std::copy_n(m->words(), rest.size(), rest.begin());
            rest[last->word - 1] -= k * last->weight;
            sum.add_times_monomial(powers[k], rest.data(), WideCoefficient{m->coefficient} << (out.halves - static_cast<int>(k)));
        }
        for (Polynomial power : powers) poly_free(power);
        result.get() = sum.take("conserve_momentum");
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
    const IncomingAverage average = incoming_average(d);
    if (average.odd_fermions) numerator = -numerator;
    denominator *= average.states;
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

// Calculates one squared diagram and encodes its result for the archive
// when it is not zero; the status it gets.  Throws CalculationError when the
// diagram cannot be calculated correctly.
std::uint8_t calculate_diagram(const SquaredRecord& record, const TreeShape& shape, EncodedResult& result,
                               StageReport& shown) {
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
    result = encode_result(conserved.numerator, total.numerator, total.denominator, denominators(prepared));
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

// A squared diagram still to be calculated: its record and where it lies
// in csproces.tp.
struct PendingDiagram {
    SquaredRecord record;
    long at = 0;
    DiagramPlace place;
};

// Calculates a pending diagram in its own arena memory.  A CalculationError
// gives it the failed status; any other error goes on, the diagram's memory
// released.
DiagramOutcome outcome_of(const PendingDiagram& pending, const TreeShape& shape, StageReport& shown) {
    DiagramOutcome outcome;
    DiagramMemory memory;
    try {
        outcome.status = calculate_diagram(pending.record, shape, outcome.result, shown);
    } catch (const UnknownSymbol& error) {
        outcome.status = diagram_status::failed;
        outcome.failure = error.what();
        outcome.unknown_symbol = error.name;
    } catch (const CalculationError& error) {
        outcome.status = diagram_status::failed;
        outcome.failure = error.what();
    }
    outcome.arena_in_use = arena.total;
    memory.release();
    outcome.arena_after = arena.total;
    return outcome;
}

// Stores what one diagram came to in the order that a killed run resumes
// from (reconcile_with_catalog): its result (archive, catalog, checksum),
// then its status byte, then its subprocess line.
void store_outcome(DiagramOutcome& outcome, const PendingDiagram& pending, StageFiles& files, SubprocessLine& line,
                   StageReport& shown) {
    if (outcome.status == diagram_status::calculated) {
        try {
            append_result(files.results, pending.place, outcome.result);
        } catch (const CalculationError& error) {
            outcome.status = diagram_status::failed;
            outcome.failure = error.what();
        }
    }
    if (outcome.status == diagram_status::failed) {
        ++shown.report.failed;
        shown.progress.warning(" Diagram " + std::to_string(pending.place.diagram) + " of subprocess " +
                               std::to_string(pending.place.subprocess) + " failed:$ " + outcome.failure + " $");
    }
    if (calculation_observer.diagram_done)
        calculation_observer.diagram_done(outcome.status, outcome.arena_in_use, outcome.arena_after);
    write_status(files.squared, pending.at, outcome.status);
    // A failed diagram stays among the remaining ones: it must be deleted
    // before the results can be used.
    if (outcome.status != diagram_status::failed) {
        ++shown.report.calculated;
        ++line.calculated;
        line.remaining = std::max(0, line.remaining - 1);
        subprocess_line_write(files.lines, LineFile::squared, line);
    }
}

// The worker threads for so many diagrams: as asked (0: one per core), never
// more than the diagrams.  One means the calling thread calculates alone.
unsigned worker_count(unsigned asked, std::size_t diagrams) {
    const unsigned count = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(count, std::max<std::size_t>(diagrams, 1)));
}

// Calculates the pending diagrams on worker threads, each with its own arena
// and symbolic state, and hands their outcomes to the calling thread in the
// diagrams' order.  The workers run at most a window of diagrams ahead of
// the one handed out last, so that finished results do not pile up; once
// stopped they take no other diagram and leave the one they calculate at
// its next node-pool refill.
class ParallelCalculation {
public:
    ParallelCalculation(const std::vector<PendingDiagram>& pending, const TreeShape& shape, unsigned threads)
        : pending_(pending), shape_(shape), window_(32 * std::size_t{threads}), outcomes_(pending.size()) {
        try {
            for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (workers_.empty()) throw;  // fewer threads than asked are still some
        }
    }
    ParallelCalculation(const ParallelCalculation&) = delete;
    ParallelCalculation& operator=(const ParallelCalculation&) = delete;
    ~ParallelCalculation() { stop(); }

    // The outcome of pending diagram k, k = 0, 1, ... in turn.  While it
    // waits it asks progress whether to stop, and throws StoppedByUser when
    // so; an error that ended the diagram is thrown here, on the calling
    // thread.  The unknown-symbol hook runs here too, once the workers are
    // stopped (the session's hook ends the program); when it returns, there
    // is nothing for the diagrams after, which the calling thread then
    // calculates itself.
    std::optional<DiagramOutcome> take(std::size_t k, Progress& progress) {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, poll_interval, [&] { return outcomes_[k].has_value() || stopped_; })) {
                if (!outcomes_[k]) return std::nullopt;
                DiagramOutcome outcome = std::move(*outcomes_[k]);
                outcomes_[k].reset();
                handed_ = k + 1;
                lock.unlock();
                changed_.notify_all();
                if (outcome.error) std::rethrow_exception(outcome.error);
                if (!outcome.unknown_symbol.empty() && symbolic.unknown_symbol_hook) {
                    stop();
                    symbolic.unknown_symbol_hook(outcome.unknown_symbol);
                }
                return outcome;
            }
            lock.unlock();
            if (progress.stop_requested()) {
                stop();
                throw StoppedByUser();
            }
        }
    }

private:
    static constexpr std::chrono::milliseconds poll_interval{20};

    void work() {
        symbolic.pool.memory_observer = [this](std::size_t) {
            if (stopped_) throw StoppedByUser();
        };
        StageProgress<CalculationReport> unwatched;
        StageReport shown{unwatched, {}};
        for (std::size_t k; next_diagram(k);) {
            DiagramOutcome outcome;
            try {
                outcome = outcome_of(pending_[k], shape_, shown);
            } catch (const StoppedByUser&) {
                return;  // stopped: the diagram keeps its status
            } catch (...) {
                outcome.error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                outcomes_[k] = std::move(outcome);
            }
            changed_.notify_all();
        }
    }

    // The next diagram to calculate, when there is one and the workers go on.
    bool next_diagram(std::size_t& k) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || next_ >= pending_.size() || next_ < handed_ + window_; });
        if (stopped_ || next_ >= pending_.size()) return false;
        k = next_++;
        return true;
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable()) worker.join();
    }

    const std::vector<PendingDiagram>& pending_;
    const TreeShape shape_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;  // an outcome is there, one was handed out, or the workers stop
    std::vector<std::optional<DiagramOutcome>> outcomes_;
    std::size_t next_ = 0;    // the next diagram a worker takes
    std::size_t handed_ = 0;  // diagrams handed out
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> workers_;
};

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

// The lines of menuq.ch, subprocess 1 first.
std::vector<SubprocessLine> read_lines(std::FILE* lines) {
    std::vector<SubprocessLine> all;
    for (int sub = 1;; ++sub) {
        std::optional<SubprocessLine> line = subprocess_line_read(lines, LineFile::squared, sub);
        if (!line) return all;
        all.push_back(*line);
    }
}

// The records not calculated yet, subprocess by subprocess in the order of
// their lines.
std::vector<PendingDiagram> pending_diagrams(std::FILE* squared, const std::vector<SubprocessLine>& lines) {
    std::vector<PendingDiagram> pending;
    for (std::size_t s = 0; s < lines.size(); ++s)
        for (int k = 1; k <= lines[s].total(); ++k) {
            const long at = lines[s].first + k - 1;
            std::optional<SquaredRecord> record = read_record(squared, at);
            if (!record) break;
            if (record->status == diagram_status::kept)
                pending.push_back({*record, at, {static_cast<int>(s) + 1, k}});
        }
    return pending;
}

std::vector<SquaredRecord> records_of(const std::vector<PendingDiagram>& pending) {
    std::vector<SquaredRecord> records;
    for (const PendingDiagram& diagram : pending) records.push_back(diagram.record);
    return records;
}

}  // namespace

void calculate_all(const ProcessData& process, StageProgress<CalculationReport>& progress, unsigned threads,
                   DiagramDistributor* distributor) {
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
    std::vector<SubprocessLine> lines = read_lines(files.lines);
    const std::vector<PendingDiagram> pending = pending_diagrams(files.squared, lines);
    if (distributor) distributor->start(records_of(pending), shape, threads);
    const unsigned workers = distributor ? 1 : worker_count(threads, pending.size());
    std::optional<ParallelCalculation> parallel;
    if (workers > 1) parallel.emplace(pending, shape, workers);
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const PendingDiagram& diagram = pending[k];
        SubprocessLine& line = lines[static_cast<std::size_t>(diagram.place.subprocess - 1)];
        shown.report.diagram = diagram.place.diagram;
        shown.report.subprocess = line.name;
        shown.send(CalculationReport::Part::counters);
        DiagramOutcome outcome;
        try {
            std::optional<DiagramOutcome> taken = distributor ? distributor->take(k, progress)
                                                  : parallel  ? parallel->take(k, progress)
                                                              : std::nullopt;
            outcome = taken ? std::move(*taken) : outcome_of(diagram, shape, shown);
        } catch (const OutOfMemory&) {
            // Marked failed, so that a restart does not try it again.
            write_status(files.squared, diagram.at, diagram_status::failed);
            throw;
        }
        store_outcome(outcome, diagram, files, line, shown);
        if (progress.stop_requested()) break;
    }
    shown.send(CalculationReport::Part::done);
}

std::vector<DiagramOutcome> calculate_records(const std::vector<SquaredRecord>& records, const TreeShape& shape,
                                              unsigned threads) {
    std::vector<PendingDiagram> pending;
    for (const SquaredRecord& record : records) pending.push_back({record, 0, {}});
    const ThrowingMemoryHook memory_hook;
    StageProgress<CalculationReport> unwatched;
    StageReport shown{unwatched, {}};
    const unsigned workers = worker_count(threads, pending.size());
    std::optional<ParallelCalculation> parallel;
    if (workers > 1) parallel.emplace(pending, shape, workers);
    std::vector<DiagramOutcome> outcomes;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        DiagramOutcome outcome;
        try {
            std::optional<DiagramOutcome> taken = parallel ? parallel->take(k, unwatched) : std::nullopt;
            outcome = taken ? std::move(*taken) : outcome_of(pending[k], shape, shown);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcomes.push_back(std::move(outcome));
        if (outcomes.back().error) break;
    }
    return outcomes;
}

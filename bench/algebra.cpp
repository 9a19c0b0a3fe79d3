// Benchmark of the polynomial arithmetic on polynomials shaped like those of
// squared diagrams: 16 symbols (ten parameters, six scalar products), sparse
// and dense operands of 10^3 to 10^5 terms.  Prints, per case, the term
// products formed and result terms per second, and the peak arena size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "algebra/polynomial.h"
#include "algebra/symbolic_state.h"
#include "base/memory.h"

namespace {

// The order counts: start_case passes on each name's 1-based place in this list.
const std::vector<std::string> parameters = {"EE", "SW", "CW", "MZ", "MW", "Mt", "Mb", "wZ", "wW", "Mh"};
const std::vector<std::string> products = {"p1.p2", "p1.p3", "p2.p3", "p1.p4", "p2.p4", "p3.p4"};
constexpr unsigned factor_degree = 4;  // per symbol and operand
constexpr int operands = 6;            // the radices allow products of this many operands

// Parameters take indices 0 to 9 and scalar products 10 to 15; random_polynomial picks symbols and
// stores their powers by this index.
std::vector<std::string> all_symbols() {
    std::vector<std::string> names = parameters;
    names.insert(names.end(), products.begin(), products.end());
    return names;
}

std::size_t peak_arena = 0;

// Must run before a case builds its first polynomial, because it replaces the symbol table and
// selects the new one. The cases leave their operands unfreed, so nothing built in an earlier case
// may be used after this call.
void start_case() {
    arena_release({});
    release_diagram_algebra();
    peak_arena = 0;
    // Keeps the largest byte count reported since the reset above, which includes building the
    // operands as well as the timed loop.
    symbolic.pool.memory_observer = [](std::size_t bytes) { peak_arena = std::max(peak_arena, bytes); };
    symbolic.numerator_table = {};
    // Each symbol is entered once per operand, six times with degree 4, or 24 in total. The cases
    // stay below that: a product in multiply_case reaches at most 4 + 4 = 8 in one symbol, and
    // power_case at most 6.
    for (int k = 0; k < operands; ++k)
        for (const std::string& name : all_symbols()) collect_symbol(symbolic.numerator_table, name, factor_degree);
    int count = static_cast<int>(parameters.size());
    pack_symbol_table(symbolic.numerator_table,
                      {count, [](std::string_view name) {
                           auto found = std::find(parameters.begin(), parameters.end(), name);
                           // "MZ" at index 3 gives 4, while a scalar product such as "p1.p2" is
                           // not found and gives 0.
                           return found == parameters.end() ? 0 : static_cast<int>(found - parameters.begin() + 1);
                       }});
    select_symbol_table(symbolic.numerator_table);
}

// Consumes both operands, so a caller that still needs one passes a poly_copy, and the same
// polynomial must not be given twice or it would be freed twice.
Polynomial times(Polynomial a, Polynomial b) {
    Polynomial p = poly_mul(a, b);
    poly_free(a);
    poly_free(b);
    return p;
}

// The sum of many polynomials, merged in pairs so that building a large
// operand does not walk it once per term.
Polynomial sum_all(std::vector<Polynomial> parts) {
    while (parts.size() > 1) {
        std::vector<Polynomial> merged;
        for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
            // The sum replaces parts[k]; parts[k + 1] is given up here and not touched again.
            poly_add(parts[k], parts[k + 1]);
            merged.push_back(parts[k]);
        }
        // An odd last part moves up unmerged, so five parts become three, then two, then one.
        if (parts.size() % 2) merged.push_back(parts.back());
        parts = std::move(merged);
    }
    return parts.empty() ? nullptr : parts[0];
}

// terms random monomials, each in up to `spread` of the symbols.
Polynomial random_polynomial(std::mt19937& random, std::size_t terms, int spread) {
    std::vector<std::string> names = all_symbols();
    std::uniform_int_distribution<int> coefficient(1, 20), sign(0, 1), degree(1, factor_degree),
        pick(0, static_cast<int>(names.size()) - 1);
    Polynomial sum = nullptr;
    // Equal monomials merge or cancel, so a round can fall short; the next draws only the
    // shortfall and can't overshoot. If 1000 draws leave 990 terms, 10 more follow. The loop ends
    // only if enough distinct monomials exist: with spread 2 there are 16 * 4 + 120 * 16 = 1984,
    // enough for the 1000 asked for in main.
    for (std::size_t count = 0; count < terms; count = poly_term_count(sum)) {
        std::vector<Polynomial> monomials{sum};
        for (std::size_t k = count; k < terms; ++k) {
            std::vector<unsigned> powers(names.size(), 0);
            // A symbol picked twice keeps only its last degree, which is why a monomial may hold
            // fewer than spread symbols.
            for (int s = 0; s < spread; ++s) powers[static_cast<std::size_t>(pick(random))] = static_cast<unsigned>(degree(random));
            // The magnitude is drawn from 1 to 20 and the sign separately, so no monomial starts
            // out with a zero coefficient.
            Polynomial m = poly_constant(sign(random) ? coefficient(random) : -coefficient(random));
            for (std::size_t n = 0; n < names.size(); ++n)
                if (powers[n]) m = times(m, poly_variable(names[n], powers[n]));
            monomials.push_back(m);
        }
        sum = sum_all(std::move(monomials));
    }
    return sum;
}

// (1 + every symbol), the typical sum of masses and products of a numerator.
Polynomial linear_sum() {
    Polynomial sum = poly_one();
    for (const std::string& name : all_symbols()) {
        Polynomial x = poly_variable(name);
        poly_add(sum, x);
    }
    return sum;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// formed and result are counts for a single repeat, while seconds covers all repeats, hence the
// factor in both rates.
void report(const char* name, std::size_t left, std::size_t right, std::size_t formed, std::size_t result,
            double seconds, int repeats) {
    std::printf("%-28s %7zu x %-6zu %9zu %9zu %12.3g %12.3g %10zu\n", name, left, right, formed, result,
                static_cast<double>(formed) * repeats / seconds, static_cast<double>(result) * repeats / seconds,
                peak_arena);
}

void multiply_case(const char* name, std::size_t left_terms, std::size_t right_terms, int spread, int repeats) {
    start_case();
    // The fixed seed gives the same operands on every run; b continues the stream after a, so the
    // two differ.
    std::mt19937 random(1);
    Polynomial a = random_polynomial(random, left_terms, spread);
    Polynomial b = random_polynomial(random, right_terms, spread);
    std::size_t result = 0;
    auto start = std::chrono::steady_clock::now();
    // The time includes counting and freeing each product, but not building the operands.
    for (int r = 0; r < repeats; ++r) {
        Polynomial ab = poly_mul(a, b);
        result = poly_term_count(ab);
        poly_free(ab);
    }
    report(name, left_terms, right_terms, left_terms * right_terms, result, seconds_since(start), repeats);
}

// Dense: powers of (1 + sum of the 16 symbols), every product full of like terms.
void power_case(const char* name, int power, int repeats) {
    start_case();
    Polynomial base = linear_sum();
    Polynomial half = poly_one();
    // For power 4 this gives the square with 153 terms, and the product below has 4845. An odd
    // power such as 5 splits into 2 and 3, the extra factor going to other.
    for (int k = 0; k < power / 2; ++k) half = times(half, poly_copy(base));
    Polynomial other = poly_copy(half);
    if (power % 2) other = times(other, poly_copy(base));
    std::size_t result = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        Polynomial p = poly_mul(half, other);
        result = poly_term_count(p);
        poly_free(p);
    }
    report(name, poly_term_count(half), poly_term_count(other), poly_term_count(half) * poly_term_count(other), result,
           seconds_since(start), repeats);
}

// Sums: many partial results merged into one, as the subdiagram sum does.
void addition_case(const char* name, std::size_t pieces, std::size_t terms, int repeats) {
    start_case();
    std::mt19937 random(2);
    std::vector<Polynomial> parts;
    for (std::size_t k = 0; k < pieces; ++k) parts.push_back(random_polynomial(random, terms, 5));
    std::size_t result = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        Polynomial sum = nullptr;
        for (Polynomial p : parts) {
            // poly_add uses up its second operand, so the parts are copied to survive for the next
            // repeat; the copying is part of the time.
            Polynomial copy = poly_copy(p);
            poly_add(sum, copy);
        }
        result = poly_term_count(sum);
        poly_free(sum);
    }
    // Here the operand columns hold the number of pieces and the terms in each, and the products
    // column holds the terms added.
    report(name, pieces, terms, pieces * terms, result, seconds_since(start), repeats);
}

}  // namespace

int main() {
    // Line buffering shows each case as soon as it is done, even when the output goes to a pipe or
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%-28s %16s %9s %9s %12s %12s %10s\n", "case", "operand terms", "products", "result", "products/s",
                "results/s", "peak bytes");
    multiply_case("sparse 1000 x 100", 1000, 100, 5, 20);
    multiply_case("sparse 300 x 300", 300, 300, 5, 20);
    multiply_case("sparse 10000 x 10", 10000, 10, 5, 20);
    multiply_case("few symbols 1000 x 1000", 1000, 1000, 2, 3);
    power_case("dense (1+x)^4 = (1+x)^2^2", 4, 20);
    power_case("dense (1+x)^6 = (1+x)^3^2", 6, 2);
    addition_case("sum of 100 x 1000 terms", 100, 1000, 5);
    addition_case("sum of 10 x 100000 terms", 10, 100000, 2);
    std::printf("nodes of %zu bytes, %u exponent words per monomial\n", symbolic.pool.node_bytes, monomial_width());
    arena_release({});
    release_diagram_algebra();
    return 0;
}

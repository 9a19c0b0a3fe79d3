// Shared set-up of the algebra tests: a model parameter list, a packed
// symbol table selected for the monomial operations, builders of small
// polynomials, and an expansion into plain (exponents -> coefficient) maps
// that the tests compare against independently computed results.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "algebra/polynomial.h"
#include "algebra/symbolic_state.h"

namespace algebra_test {

// Positions 1..n in the order given, as the model's parameter list would.
inline ParameterNumbering numbering(std::vector<std::string> names) {
    int count = static_cast<int>(names.size());
    return {count, [names = std::move(names)](std::string_view name) {
                for (std::size_t k = 0; k < names.size(); ++k)
                    if (names[k] == name) return static_cast<int>(k + 1);
                return 0;
            }};
}

// A polynomial as a map from its exponents (in the table's symbol order)
// to its coefficient; zero coefficients never appear.
using Exponents = std::vector<unsigned>;
using Expanded = std::map<Exponents, long long>;

inline Expanded expand(Polynomial p) {
    Expanded terms;
    for (; p; p = p->next) {
        Exponents e;
        for (const Symbol& s : current_symbol_table().symbols) e.push_back(symbol_exponent(*p, s));
        terms[e] += p->coefficient;
    }
    return terms;
}

// Reference arithmetic on expanded maps, independent of the packed words.
inline Expanded reference_sum(Expanded a, const Expanded& b) {
    for (const auto& [e, c] : b)
        if ((a[e] += c) == 0) a.erase(e);
    return a;
}

inline Expanded reference_product(const Expanded& a, const Expanded& b) {
    Expanded product;
    for (const auto& [ea, ca] : a)
        for (const auto& [eb, cb] : b) {
            Exponents e(ea.size());
            for (std::size_t k = 0; k < e.size(); ++k) e[k] = ea[k] + eb[k];
            product = reference_sum(std::move(product), {{e, ca * cb}});
        }
    return product;
}

// One term as written by hand: coefficient and (name, power) factors.
struct Term {
    long long coefficient;
    std::vector<std::pair<std::string, unsigned>> powers;
};

inline Exponents exponents_of(const Term& t) {
    Exponents e;
    for (const Symbol& s : current_symbol_table().symbols) {
        unsigned power = 0;
        for (const auto& [name, k] : t.powers)
            if (name == s.name) power += k;
        e.push_back(power);
    }
    return e;
}

inline Expanded expanded(const std::vector<Term>& terms) {
    Expanded result;
    for (const Term& t : terms) result = reference_sum(std::move(result), {{exponents_of(t), t.coefficient}});
    return result;
}

// Builds a polynomial term by term with the library's own constructors.
inline Polynomial monomial(const Term& t) {
    Polynomial m = poly_constant(t.coefficient);
    for (const auto& [name, power] : t.powers) {
        Polynomial factor = poly_variable(name, power);
        Polynomial product = poly_mul(m, factor);
        poly_free(m);
        poly_free(factor);
        m = product;
    }
    return m;
}

inline Polynomial polynomial(const std::vector<Term>& terms) {
    Polynomial sum = nullptr;
    for (const Term& t : terms) {
        Polynomial m = monomial(t);
        poly_add(sum, m);
    }
    return sum;
}

// Starts every test on an empty arena and pool, and cleans up after it.
class AlgebraTest : public ::testing::Test {
protected:
    void SetUp() override { forget_everything(); }
    void TearDown() override { forget_everything(); }

    // Collects each (name, degree), packs and selects the numerator table.
    void use_table(const std::vector<std::pair<std::string, unsigned>>& degrees,
                   const ParameterNumbering& parameters) {
        symbolic.numerator_table = {};
        for (const auto& [name, degree] : degrees) collect_symbol(symbolic.numerator_table, name, degree);
        pack_symbol_table(symbolic.numerator_table, parameters);
        select_symbol_table(symbolic.numerator_table);
    }

private:
    static void forget_everything() {
        arena_release({});
        release_diagram_algebra();
        symbolic.pool.memory_observer = nullptr;
        symbolic.unknown_symbol_hook = nullptr;
    }
};

}  // namespace algebra_test

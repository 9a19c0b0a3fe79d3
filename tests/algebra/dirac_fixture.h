// Set-up shared by the tests of the Dirac and Lorentz algebra: five
// momenta (p1..p4 with masses m1..m4, p5 massless) with their
// scalar-product table, spinor strings of up to 16 matrices, index tables
// of 8 indices with a Levi-Civita word, builders of strings and tables,
// and the numerical values of dirac_numeric.h at random momenta.
#pragma once

#include <string>
#include <vector>

#include "algebra_fixture.h"
#include "dirac_numeric.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"
#include "algebra/tensor.h"

namespace dirac_test {

using namespace algebra_test;
using namespace dirac_numeric;

using Matrices = std::vector<std::int8_t>;
using Arguments = std::array<std::int8_t, 4>;

constexpr int momenta = 5;
constexpr int indices = 8;

// A pairing of a table: index with index (> 0) or with momentum (< 0).
struct Pairing {
    int index;
    int partner;
};

class DiracAlgebra : public AlgebraTest {
protected:
    void SetUp() override {
        AlgebraTest::SetUp();
        std::vector<std::pair<std::string, unsigned>> degrees;
        std::vector<std::string> masses;
        for (int i = 1; i < momenta; ++i) {
            masses.push_back("m" + std::to_string(i));
            degrees.emplace_back(masses.back(), 24);
        }
        for (int i = 1; i <= momenta; ++i)
            for (int j = i + 1; j <= momenta; ++j) degrees.emplace_back(scalar_product_name(i, j), 12);
        use_table(degrees, numbering(masses));
        set_tensor_widths(spinor_width(16), index_width(indices, true));
        symbolic.levi_civita = true;
        sp_start(momenta);
        for (int i = 1; i < momenta; ++i) sp_set(i, i, poly_variable("m" + std::to_string(i), 2));
        for (int i = 1; i <= momenta; ++i)
            for (int j = i + 1; j <= momenta; ++j) sp_set(i, j, poly_variable(scalar_product_name(i, j)));
        nodes_of_the_set_up = symbolic.pool.alive;
    }

    // Nodes held by the scalar-product table: a test that frees what it
    // made leaves exactly these alive.
    std::size_t nodes_of_the_set_up = 0;

    // Bytes of the index table proper, before the Levi-Civita word.
    static int table_bytes() { return 4 * static_cast<int>(symbolic.index_width) - (symbolic.levi_civita ? 4 : 0); }

    // A string term (re + i im) gamma5^g5 x1 x2 ...
    static TensorPolynomial string(std::vector<Term> re, std::vector<Term> im, bool g5, const Matrices& m) {
        std::vector<std::int8_t> payload{static_cast<std::int8_t>(m.size()), static_cast<std::int8_t>(g5 ? 1 : 0)};
        payload.insert(payload.end(), m.begin(), m.end());
        return tensor_term(polynomial(re), polynomial(im), payload);
    }
    static TensorPolynomial string(long long c, bool g5, const Matrices& m) { return string({{c, {}}}, {}, g5, m); }

    // A table term with the given pairings and Levi-Civita arguments
    // (stored as given, so pass them in decreasing order).
    static TensorPolynomial table(std::vector<Term> re, std::vector<Term> im, const std::vector<Pairing>& pairs,
                                  Arguments eps = {}) {
        std::vector<std::int8_t> payload(4 * symbolic.index_width, 0);
        for (auto [k, partner] : pairs) {
            payload[static_cast<std::size_t>(k - 1)] = static_cast<std::int8_t>(partner);
            if (partner > 0) payload[static_cast<std::size_t>(partner - 1)] = static_cast<std::int8_t>(k);
        }
        std::copy(eps.begin(), eps.end(), payload.begin() + table_bytes());
        return tensor_term(polynomial(re), polynomial(im), payload);
    }
    static TensorPolynomial table(long long c, const std::vector<Pairing>& pairs, Arguments eps = {}) {
        return table({{c, {}}}, {}, pairs, eps);
    }

    static TensorPolynomial sum(std::vector<TensorPolynomial> terms, unsigned width) {
        TensorPolynomial s = nullptr;
        for (TensorPolynomial t : terms) tensor_add(s, t, width);
        return s;
    }
    static TensorPolynomial strings(std::vector<TensorPolynomial> terms) { return sum(terms, symbolic.spinor_width); }
    static TensorPolynomial tables(std::vector<TensorPolynomial> terms) { return sum(terms, symbolic.index_width); }

    // Equal term by term: payloads and both coefficient parts.
    static bool same(TensorPolynomial x, TensorPolynomial y, unsigned width) {
        for (; x && y; x = x->next, y = y->next) {
            for (unsigned w = 0; w < width; ++w)
                if (x->words()[w] != y->words()[w]) return false;
            if (!poly_equal(x->re, y->re) || !poly_equal(x->im, y->im)) return false;
        }
        return !x && !y;
    }
    static bool same_tables(TensorPolynomial x, TensorPolynomial y) { return same(x, y, symbolic.index_width); }

    // The indices that occur in index tables, paired or as arguments.
    static std::set<int> table_indices(TensorPolynomial t) {
        std::set<int> found;
        for (; t; t = t->next) {
            for (int k = 1; k <= table_bytes(); ++k)
                if (t->bytes()[k - 1] != 0) found.insert(k);
            if (symbolic.levi_civita)
                for (int k = 0; k < 4; ++k)
                    if (t->bytes()[table_bytes() + k] > 0) found.insert(t->bytes()[table_bytes() + k]);
        }
        return found;
    }

    Complex table_value(TensorPolynomial t, const IndexValues& values) const {
        return kinematics.tables(t, values, table_bytes(), symbolic.levi_civita);
    }

    Kinematics kinematics{momenta, 20240611};
};

}  // namespace dirac_test

// Dirac strings: the gamma_c X gamma^c identities, products of strings as
// matrix products, products that close a loop as traces, substitution of
// vectors, and traces with and without gamma-5 -- against textbook
// formulas and against explicit 4x4 Dirac matrices at random momenta.
#include "algebra/dirac.h"

#include <gtest/gtest.h>

#include <functional>

#include "dirac_fixture.h"
#include "algebra/calculation_error.h"
#include "algebra/node_pool.h"

namespace {

using namespace dirac_test;

std::string text(const Matrices& m) {
    std::string s;
    for (int x : m) s += (x > 0 ? " g" + std::to_string(x) : " p" + std::to_string(-x));
    return s;
}

class Dirac : public DiracAlgebra {
protected:
    Matrix p(int m) const { return slash(kinematics.p(m)); }
    double dot(int i, int j) const { return dirac_numeric::dot(kinematics.p(i), kinematics.p(j)); }

    // A numeric reference for products and substitutions: the indices of
    // `summed` run over 0..3 with the metric, the others are open.
    using Reference = std::function<Matrix(const IndexValues&)>;

    void expect_matrices(TensorPolynomial result, const std::set<int>& open, const std::set<int>& summed,
                         const Reference& reference, const std::string& what) {
        for (const IndexValues& outer : all_values(open)) {
            Matrix expected{};
            for (const IndexValues& inner : all_values(summed))
                expected = expected + Complex(lowering(summed, inner)) * reference(merged(outer, inner));
            EXPECT_TRUE(close(kinematics.strings(result, outer), expected)) << what << ", first entry "
                                                                            << kinematics.strings(result, outer)[0][0]
                                                                            << " instead of " << expected[0][0];
        }
    }

    // The indices of the strings a and b that are not summed over.
    static std::set<int> open_indices(TensorPolynomial a, TensorPolynomial b, const std::set<int>& summed) {
        std::set<int> open;
        for (TensorPolynomial s : {a, b})
            for (int k : string_indices(s))
                if (!summed.count(k)) open.insert(k);
        return open;
    }

    // The only term of a trace without free indices, as its real part.
    static Polynomial scalar(TensorPolynomial t) {
        if (!t) return nullptr;
        EXPECT_EQ(t->next, nullptr);
        EXPECT_EQ(t->im, nullptr);
        for (unsigned w = 0; w < symbolic.index_width; ++w) EXPECT_EQ(t->words()[w], 0u);
        return t->re;
    }
};

// gamma_c X gamma^c with X of length 0 to 5, formed both as the product of
// the strings (gamma_c X) and (gamma^c) and by contracting the string
// gamma_c X gamma^c, against the four-dimensional identities.
TEST_F(Dirac, SandwichedStringsObeyTheTextbookIdentities) {
    struct Case {
        Matrices x;
        std::function<Matrix(const IndexValues&)> expected;
    };
    const std::vector<Case> cases = {
        {{}, [&](const IndexValues&) { return Complex(4) * unit_matrix(); }},
        {{-1}, [&](const IndexValues&) { return Complex(-2) * p(1); }},
        {{-1, -2}, [&](const IndexValues&) { return Complex(4 * dot(1, 2)) * unit_matrix(); }},
        {{-1, -2, -3}, [&](const IndexValues&) { return Complex(-2) * (p(3) * p(2) * p(1)); }},
        {{-1, -2, -3, -4},
         [&](const IndexValues&) { return Complex(2) * (p(4) * p(1) * p(2) * p(3) + p(3) * p(2) * p(1) * p(4)); }},
        {{-1, -2, -3, -4, -5},
         [&](const IndexValues&) { return Complex(-2) * (p(5) * p(4) * p(3) * p(2) * p(1)); }},
        // gamma_c a gamma^k gamma^c = 4 a^k
        {{-1, 2}, [&](const IndexValues& v) { return Complex(4 * kinematics.p(1)[v.at(2)]) * unit_matrix(); }},
    };
    for (const Case& c : cases) {
        Matrices left{1};
        left.insert(left.end(), c.x.begin(), c.x.end());
        Matrices whole = left;
        whole.push_back(1);
        TensorPolynomial a = string(1, false, left), b = string(1, false, {1});
        TensorPolynomial product = string_product(a, b);
        TensorPolynomial contracted = string(1, false, whole);
        contract_index(contracted, 1);
        std::set<int> open = string_indices(product);
        EXPECT_TRUE(open.count(1) == 0) << text(c.x);
        expect_matrices(product, open, {}, c.expected, "product," + text(c.x));
        expect_matrices(contracted, open, {}, c.expected, "contraction," + text(c.x));
        tensor_free(a);
        tensor_free(b);
        tensor_free(product);
        tensor_free(contracted);
    }
    EXPECT_EQ(symbolic.pool.alive, nodes_of_the_set_up);
}

// Open products of strings with polynomial and complex coefficients,
// gamma-5 on either side, common indices and equal momenta at the
// junction: the product equals the product of the explicit matrices,
// summed over the common indices.
TEST_F(Dirac, StringProductsAreMatrixProducts) {
    struct Case {
        const char* what;
        std::function<TensorPolynomial()> a, b;
        std::set<int> summed;
    };
    const std::vector<Case> cases = {
        {"one common index, gamma-5 on both sides",
         [&] {
             return strings({string({{2, {}}, {1, {{"m1", 1}}}}, {}, false, {-1, 1, -2}),
                             string({}, {{3, {{"p1.p2", 1}}}}, true, {1, -3, -4})});
         },
         [&] { return strings({string(1, false, {-2, 1, -4}), string(-1, true, {-1, 1})}); },
         {1}},
        {"two common indices",
         [&] { return string(1, false, {1, -1, 2}); },
         [&] { return string({{1, {}}}, {{-2, {{"m2", 1}}}}, true, {2, -3, 1, -2}); },
         {1, 2}},
        {"equal momenta at the junction", [&] { return string(3, false, {3, -1}); },
         [&] { return strings({string(1, false, {-1, -2, 3}), string(2, true, {-1, 3})}); }, {3}},
        {"massless momenta at the junction", [&] { return string(1, false, {-5}); },
         [&] { return string(1, false, {-5, -1}); }, {}},
        {"no common index, open indices", [&] { return string(1, true, {-1, 2}); },
         [&] { return strings({string(1, true, {-3, 4}), string(5, false, {4})}); }, {}},
    };
    for (const Case& c : cases) {
        TensorPolynomial a = c.a(), b = c.b();
        TensorPolynomial product = string_product(a, b);
        EXPECT_TRUE(is_canonical_tensor(product, symbolic.spinor_width)) << c.what;
        std::set<int> open = open_indices(a, b, c.summed);
        EXPECT_EQ(string_indices(product), open) << c.what;
        auto matrix_product = [&](const IndexValues& v) { return kinematics.strings(a, v) * kinematics.strings(b, v); };
        expect_matrices(product, open, c.summed, matrix_product, c.what);
        tensor_free(a);
        tensor_free(b);
        tensor_free(product);
    }
}

// A product that closes a loop may drop what the trace removes anyway
// (odd lengths, gamma-5 with too few matrices) and move momenta around
// the loop: its trace is the trace of the matrix product.
TEST_F(Dirac, ClosedProductsKeepTheTraceOfTheProduct) {
    struct Case {
        const char* what;
        std::function<TensorPolynomial()> a, b;
        std::set<int> summed;
    };
    const std::vector<Case> cases = {
        {"momenta meeting around the loop, with gamma-5",
         [&] { return strings({string(1, false, {-1, 1, -2, -4}), string(2, true, {-1, 1, -4, -3})}); },
         [&] { return strings({string(1, false, {-4, 1, 2, -1}), string(1, true, {-4, 2, 1, -1})}); },
         {1}},
        {"gamma-5 with too few matrices left", [&] { return string(1, true, {1, -1, 2}); },
         [&] { return strings({string(1, false, {2, -2, 1}), string(3, false, {-3, 2, 1, -4, -5, -2, -1})}); },
         {1, 2}},
        {"a momentum meeting itself around the loop, with gamma-5", [&] { return string(1, true, {-1, -2}); },
         [&] { return string(1, false, {-3, -4, -5, -1}); }, {}},
        {"odd length", [&] { return string(1, false, {-1, -2}); }, [&] { return string(1, true, {-3}); }, {}},
        {"chiral projector", [&] { return string(1, false, {1, -1, 2, -2}); },
         [&] { return strings({string(1, false, {}), string(-1, true, {})}); }, {}},
    };
    for (const Case& c : cases) {
        TensorPolynomial a = c.a(), b = c.b();
        TensorPolynomial product = string_product(a, b, LoopEnd::closed);
        TensorPolynomial traced = trace(product);
        std::set<int> open = open_indices(a, b, c.summed);
        for (const IndexValues& outer : all_values(open)) {
            Complex expected = 0;
            for (const IndexValues& inner : all_values(c.summed)) {
                IndexValues v = merged(outer, inner);
                Matrix ab = kinematics.strings(a, v) * kinematics.strings(b, v);
                expected += lowering(c.summed, inner) * normalised_trace(ab);
            }
            Complex got = table_value(traced, outer);
            EXPECT_TRUE(close(got, expected)) << c.what << ": " << got << " instead of " << expected;
        }
        for (TensorPolynomial t : {a, b, product, traced}) tensor_free(t);
    }
}

// With one gamma-5 loop in the diagram, Tr[g1 a g2 b (1 - gamma-5)]
// closes without its Levi-Civita part: it is Tr[g1 a g2 b].
TEST_F(Dirac, LoneGammaFiveLoopKeepsNoLeviCivitaTerm) {
    symbolic.levi_civita = false;
    TensorPolynomial current = string(1, false, {1, -1, 2, -2});
    TensorPolynomial projector = strings({string(1, false, {}), string(-1, true, {})});
    TensorPolynomial closed = string_product(current, projector, LoopEnd::closed);
    TensorPolynomial chiral = trace(closed);
    TensorPolynomial plain = trace(current);
    EXPECT_TRUE(same_tables(chiral, plain));
    EXPECT_NE(plain, nullptr);
    for (TensorPolynomial t : {current, projector, closed, chiral, plain}) tensor_free(t);
}

TEST_F(Dirac, TracesOfMomentaAreTheTextbookOnes) {
    struct Case {
        Matrices string;
        std::vector<Term> expected;
    };
    const std::vector<Case> cases = {
        {{}, {{1, {}}}},
        {{-1}, {}},
        {{-1, -2}, {{1, {{"p1.p2", 1}}}}},
        {{-1, -1}, {{1, {{"m1", 2}}}}},
        {{-5, -5}, {}},
        {{-1, -2, -3}, {}},
        {{-1, -2, -3, -4},
         {{1, {{"p1.p2", 1}, {"p3.p4", 1}}}, {-1, {{"p1.p3", 1}, {"p2.p4", 1}}}, {1, {{"p1.p4", 1}, {"p2.p3", 1}}}}},
        // gamma_c a gamma^c b = -2 a b
        {{1, -1, 1, -2}, {{-2, {{"p1.p2", 1}}}}},
        // gamma_c gamma_k gamma^c gamma^k = -2 gamma_k gamma^k = -8
        {{1, 2, 1, 2}, {{-8, {}}}},
    };
    for (const Case& c : cases) {
        TensorPolynomial s = string(1, false, c.string);
        TensorPolynomial t = trace(s);
        EXPECT_EQ(expand(scalar(t)), expanded(c.expected)) << text(c.string);
        tensor_free(s);
        tensor_free(t);
    }
}

TEST_F(Dirac, TracesWithIndicesPairThem) {
    struct Case {
        Matrices string;
        std::function<TensorPolynomial()> expected;
    };
    const std::vector<Case> cases = {
        {{1, 2}, [&] { return table(1, {{1, 2}}); }},
        {{1, -3}, [&] { return table(1, {{1, -3}}); }},
        // Tr(g1 a g2 b) = a^1 b^2 - g^12 a.b + a^2 b^1
        {{1, -1, 2, -2},
         [&] {
             return tables({table(1, {{1, -1}, {2, -2}}), table({{-1, {{"p1.p2", 1}}}}, {}, {{1, 2}}),
                            table(1, {{1, -2}, {2, -1}})});
         }},
    };
    for (const Case& c : cases) {
        TensorPolynomial s = string(1, false, c.string);
        TensorPolynomial t = trace(s);
        TensorPolynomial expected = c.expected();
        EXPECT_TRUE(same_tables(t, expected)) << text(c.string);
        tensor_free(s);
        tensor_free(t);
        tensor_free(expected);
    }
}

// Tr(gamma-5 a b c d) = i eps(a, b, c, d), antisymmetric in its
// arguments; fewer than four matrices, or a repeated momentum among four,
// give 0.
TEST_F(Dirac, GammaFiveTracesAreLeviCivitaSymbols) {
    struct Case {
        Matrices string;
        std::function<TensorPolynomial()> expected;
    };
    const std::vector<Case> cases = {
        {{-1, -2, -3, -4}, [&] { return table({}, {{1, {}}}, {}, {-1, -2, -3, -4}); }},
        {{-2, -1, -3, -4}, [&] { return table({}, {{-1, {}}}, {}, {-1, -2, -3, -4}); }},
        {{1, 2, 3, 4}, [&] { return table({}, {{1, {}}}, {}, {4, 3, 2, 1}); }},
        {{-1, 2, -3, 1}, [&] { return table({}, {{-1, {}}}, {}, {2, 1, -1, -3}); }},
        {{-1, -1, -3, -4}, [&]() -> TensorPolynomial { return nullptr; }},
        {{-1, -2}, [&]() -> TensorPolynomial { return nullptr; }},
        {{}, [&]() -> TensorPolynomial { return nullptr; }},
    };
    for (const Case& c : cases) {
        TensorPolynomial s = string(1, true, c.string);
        TensorPolynomial t = trace(s);
        TensorPolynomial expected = c.expected();
        EXPECT_TRUE(same_tables(t, expected)) << text(c.string);
        tensor_free(s);
        tensor_free(t);
        tensor_free(expected);
    }
}

// Longer traces, with gamma-5, free and repeated indices, against the
// trace of the explicit matrices; this also fixes the sign convention
// eps_{0123} = +1 for gamma-5 = i g^0 g^1 g^2 g^3.
TEST_F(Dirac, TracesAgreeWithExplicitDiracMatrices) {
    struct Case {
        bool g5;
        Matrices string;
    };
    const std::vector<Case> cases = {
        {true, {1, 2, 3, 4}},
        {false, {-1, -2, -3, -4, -5, -1}},
        {true, {-1, -2, -3, -4, -5, -2}},
        {false, {1, -1, 2, -2, -3, -4}},
        {true, {1, -1, 2, -2, -3, -4}},
        {true, {-4, -1, -2, -3, -4, -5, -1, -2}},
        {false, {1, 2, 3, -1, -2, -3, -4, 4}},
        {true, {1, 2, 3, -1, -2, -3, 3, 4}},
        {true, {1, -1, -2, 1, -3, 2, -4, -5}},
    };
    for (const Case& c : cases) {
        TensorPolynomial s = strings({string({{1, {}}, {2, {{"m3", 1}}}}, {{-1, {{"p1.p5", 1}}}}, c.g5, c.string)});
        TensorPolynomial t = trace(s);
        EXPECT_TRUE(is_canonical_tensor(t, symbolic.index_width)) << text(c.string);
        std::set<int> open, summed;
        for (int k : string_indices(s))
            (std::count(c.string.begin(), c.string.end(), k) == 2 ? summed : open).insert(k);
        for (const IndexValues& outer : all_values(open)) {
            Complex expected = 0;
            for (const IndexValues& inner : all_values(summed))
                expected += lowering(summed, inner) * normalised_trace(kinematics.strings(s, merged(outer, inner)));
            Complex got = table_value(t, outer);
            EXPECT_TRUE(close(got, expected))
                << (c.g5 ? "g5" : "") << text(c.string) << ": " << got << " instead of " << expected;
        }
        tensor_free(s);
        tensor_free(t);
    }
}

// Vectors of an attached vertex, put into the loop's string, against the
// explicit contraction; and the textbook cases of one pairing.
TEST_F(Dirac, SubstitutedVectorsAreContractedWithTheString) {
    TensorPolynomial s =
        strings({string(1, false, {1, -1, 2, -2, 3}), string({}, {{2, {{"m1", 1}}}}, true, {-3, 3, 1, 2})});
    TensorPolynomial v = tables({table({{1, {}}}, {{1, {}}}, {{1, 2}, {3, -4}}),
                                 table({{-3, {{"p2.p3", 1}}}}, {}, {{1, -2}, {2, 3}}),
                                 table(2, {{1, -1}, {2, -3}, {3, -5}})});
    TensorPolynomial inserted = substitute_vector(s, v);
    EXPECT_TRUE(string_indices(inserted).empty());
    expect_matrices(inserted, {}, {1, 2, 3},
                    [&](const IndexValues& x) { return table_value(v, x) * kinematics.strings(s, x); },
                    "three indices");

    struct Case {
        Matrices string;
        std::vector<Pairing> vector;
        std::function<TensorPolynomial()> expected;
    };
    const std::vector<Case> cases = {
        // a a b = a^2 b
        {{-1, 1, -2}, {{1, -1}}, [&] { return string({{1, {{"m1", 2}}}}, {}, false, {-2}); }},
        // gamma_c c gamma^c = -2 c
        {{1, -3, 2}, {{1, 2}}, [&] { return string(-2, false, {-3}); }},
        // a gamma^1 gamma^2 a with a^1 and a^2: a a a a
        {{-1, 1, 2, -1}, {{1, -1}, {2, -1}}, [&] { return string({{1, {{"m1", 4}}}}, {}, false, {}); }},
    };
    for (const Case& c : cases) {
        TensorPolynomial string_in = string(1, false, c.string), vector = table(1, c.vector);
        TensorPolynomial result = substitute_vector(string_in, vector);
        TensorPolynomial expected = c.expected();
        EXPECT_TRUE(same(result, expected, symbolic.spinor_width)) << text(c.string);
        for (TensorPolynomial t : {string_in, vector, result, expected}) tensor_free(t);
    }
    for (TensorPolynomial t : {s, v, inserted}) tensor_free(t);
    EXPECT_EQ(symbolic.pool.alive, nodes_of_the_set_up);
}

// What the algebra cannot represent fails the diagram and leaves the
// operands as they were, without losing nodes.
TEST_F(Dirac, UnrepresentableResultsFailTheDiagram) {
    TensorPolynomial long_string = string(1, false, {-1, -2, -3, -4, -1, -2, -3, -4, -1, -2});
    TensorPolynomial gamma5_string = string(1, true, {-1, -2, -3, -4});
    TensorPolynomial once = string(1, false, {1, -1, -2});
    TensorPolynomial high_index = string(1, false, {9, -1});
    TensorPolynomial foreign_vector = table(1, {{2, -1}});
    const std::size_t alive = symbolic.pool.alive;
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"string beyond the spinor width", [&] { tensor_free(string_product(long_string, long_string)); }},
        {"index not repeated", [&] { contract_index(once, 1); }},
        {"index beyond the table", [&] { tensor_free(trace(high_index)); }},
        {"vector index missing from the string", [&] { tensor_free(substitute_vector(once, foreign_vector)); }},
        {"gamma-5 trace without Levi-Civita symbols",
         [&] {
             symbolic.levi_civita = false;
             tensor_free(trace(gamma5_string));
         }},
    };
    for (const auto& [what, fail] : failures) {
        EXPECT_THROW(fail(), CalculationError) << what;
        EXPECT_EQ(symbolic.pool.alive, alive) << what;
    }
    for (TensorPolynomial t : {long_string, gamma5_string, once, high_index, foreign_vector}) tensor_free(t);
}

}  // namespace

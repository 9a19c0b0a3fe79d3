// Products of index tables: chains of contracted indices, Levi-Civita
// arguments rewritten through the pairings, the contraction of two
// Levi-Civita symbols, the drop flag, independence of the contraction
// order, and the squared currents of a 2 -> 2 process, against closed
// formulas and explicit sums over index values.
#include "algebra/index_contraction.h"

#include <gtest/gtest.h>

#include <functional>

#include "dirac_fixture.h"
#include "algebra/dirac.h"

namespace {

using namespace dirac_test;

class IndexContraction : public DiracAlgebra {
protected:
    using Maker = std::function<TensorPolynomial()>;

    // The product against the explicit sum over the shared indices.
    void expect_explicit_product(TensorPolynomial a, TensorPolynomial b, const std::string& what) {
        TensorPolynomial product = tensor_product(a, b);
        EXPECT_TRUE(is_canonical_tensor(product, symbolic.index_width)) << what;
        std::set<int> in_a = table_indices(a), in_b = table_indices(b), shared, open;
        for (int k : in_a) (in_b.count(k) ? shared : open).insert(k);
        for (int k : in_b)
            if (!in_a.count(k)) open.insert(k);
        for (const IndexValues& outer : all_values(open)) {
            Complex expected = 0;
            for (const IndexValues& inner : all_values(shared)) {
                IndexValues v = merged(outer, inner);
                expected += lowering(shared, inner) * table_value(a, v) * table_value(b, v);
            }
            Complex got = table_value(product, outer);
            EXPECT_TRUE(close(got, expected, std::abs(expected))) << what << ": " << got << " instead of " << expected;
        }
        tensor_free(product);
    }

    void expect_product(const Maker& a, const Maker& b, const Maker& expected, const std::string& what,
                        SingleLeviCivita single = SingleLeviCivita::keep) {
        TensorPolynomial x = a(), y = b(), want = expected();
        TensorPolynomial product = tensor_product(x, y, single);
        EXPECT_TRUE(same_tables(product, want)) << what;
        for (TensorPolynomial t : {x, y, want, product}) tensor_free(t);
    }

    static Maker scalar(std::vector<Term> value) {
        return [value] { return table(value, {}, {}); };
    }
    static Maker none() {
        return []() -> TensorPolynomial { return nullptr; };
    }
};

// Chains through the pairings of both tables: a closed chain is the trace
// of the metric, 4; momenta at both ends give their scalar product.
TEST_F(IndexContraction, ChainsOfIndicesGiveMetricTracesAndScalarProducts) {
    struct Case {
        const char* what;
        Maker a, b, expected;
    };
    const std::vector<Case> cases = {
        {"g^12 g_12 = 4", [] { return table(1, {{1, 2}}); }, [] { return table(1, {{1, 2}}); }, scalar({{4, {}}})},
        {"g^12 g^34 g_23 g_41 = 4", [] { return table(1, {{1, 2}, {3, 4}}); },
         [] { return table(1, {{2, 3}, {4, 1}}); }, scalar({{4, {}}})},
        {"g^12 g^34 g_12 g_34 = 16", [] { return table(1, {{1, 2}, {3, 4}}); },
         [] { return table(1, {{1, 2}, {3, 4}}); }, scalar({{16, {}}})},
        {"p1^1 p2_1 = p1.p2", [] { return table(1, {{1, -1}}); }, [] { return table(1, {{1, -2}}); },
         scalar({{1, {{"p1.p2", 1}}}})},
        {"p1^1 p2^2 g_12 = p1.p2", [] { return table(1, {{1, -1}, {2, -2}}); }, [] { return table(1, {{1, 2}}); },
         scalar({{1, {{"p1.p2", 1}}}})},
        {"p5^1 p5_1 = 0", [] { return table(1, {{1, -5}}); }, [] { return table(1, {{1, -5}}); }, none()},
        {"p1^1 g^23 g_12 = p1^3", [] { return table(1, {{1, -1}, {2, 3}}); }, [] { return table(1, {{1, 2}}); },
         [] { return table(1, {{3, -1}}); }},
        {"g^15 g_12 = g^25", [] { return table(1, {{1, 5}}); }, [] { return table(1, {{1, 2}}); },
         [] { return table(1, {{2, 5}}); }},
        {"nothing shared", [] { return table(1, {{3, 4}}); }, [] { return table(1, {{1, -1}}); },
         [] { return table(1, {{3, 4}, {1, -1}}); }},
    };
    for (const Case& c : cases) expect_product(c.a, c.b, c.expected, c.what);
}

// A Levi-Civita argument contracted with a vector becomes that vector;
// contracted with a symmetric pair of its own arguments the symbol is 0.
TEST_F(IndexContraction, LeviCivitaArgumentsFollowThePairings) {
    struct Case {
        const char* what;
        Maker a, b, expected;
    };
    const Maker eps = [] { return table(1, {}, {4, 3, 2, 1}); };
    const std::vector<Case> cases = {
        {"eps(p1, p2, p3, p4)", eps, [] { return table(1, {{1, -1}, {2, -2}, {3, -3}, {4, -4}}); },
         [] { return table(1, {}, {-1, -2, -3, -4}); }},
        {"eps(p2, p1, p3, p4) = -eps(p1, p2, p3, p4)", eps,
         [] { return table(1, {{1, -2}, {2, -1}, {3, -3}, {4, -4}}); }, [] { return table(-1, {}, {-1, -2, -3, -4}); }},
        {"eps^{4321} g_12 = 0", eps, [] { return table(1, {{1, 2}}); }, none()},
        {"eps^{4321} p1_1 p1_2 = 0", eps, [] { return table(1, {{1, -1}, {2, -1}}); }, none()},
        {"eps^{4321} g_1^5 = -eps^{5432}", eps, [] { return table(1, {{1, 5}}); },
         [] { return table(-1, {}, {5, 4, 3, 2}); }},
        {"eps^{5432} g_5^1 = -eps^{4321}", [] { return table(1, {}, {5, 4, 3, 2}); }, [] { return table(1, {{1, 5}}); },
         [] { return table(-1, {}, {4, 3, 2, 1}); }},
        {"eps(4, 3, 2, p1) g_45 p2_3 = eps(5, 2, p1, p2)", [] { return table(1, {}, {4, 3, 2, -1}); },
         [] { return table(1, {{4, 5}, {3, -2}}); }, [] { return table(1, {}, {5, 2, -1, -2}); }},
    };
    for (const Case& c : cases) expect_product(c.a, c.b, c.expected, c.what);
}

// eps(c..., x...) eps(c..., y...) = -c! det[x.y] for c = 4, 3 and 2 common
// indices: -24, -6 g, -2 (g g - g g).
TEST_F(IndexContraction, LeviCivitaPairsContractToTheClosedFormulas) {
    struct Case {
        const char* what;
        Arguments x, y;
        Maker expected;
    };
    const std::vector<Case> cases = {
        {"eps_abcd eps^abcd = -24", {4, 3, 2, 1}, {4, 3, 2, 1}, scalar({{-24, {}}})},
        {"eps_abc4 eps^abc5 = -6 g_4^5", {4, 3, 2, 1}, {5, 3, 2, 1}, [] { return table(-6, {{4, 5}}); }},
        {"eps_ab43 eps^ab65 = -2 (g^46 g^35 - g^45 g^36)", {4, 3, 2, 1}, {6, 5, 2, 1},
         [] { return tables({table(-2, {{4, 6}, {3, 5}}), table(2, {{4, 5}, {3, 6}})}); }},
        {"common indices at different places: eps_5421 eps^6531 = 2 (g^46 g^23 - g^43 g^26)", {5, 4, 2, 1},
         {6, 5, 3, 1}, [] { return tables({table(2, {{4, 6}, {2, 3}}), table(-2, {{4, 3}, {2, 6}})}); }},
        {"eps(a, b, p1, p2) eps(a, b, p3, p4) = -2 (p1.p3 p2.p4 - p1.p4 p2.p3)", {2, 1, -1, -2}, {2, 1, -3, -4},
         scalar({{-2, {{"p1.p3", 1}, {"p2.p4", 1}}}, {2, {{"p1.p4", 1}, {"p2.p3", 1}}}})},
    };
    for (const Case& c : cases)
        expect_product([&] { return table(1, {}, c.x); }, [&] { return table(1, {}, c.y); }, c.expected, c.what);
}

// Products with complex polynomial coefficients, several terms and both
// kinds of Levi-Civita contraction, against explicit sums.
TEST_F(IndexContraction, ProductsAgreeWithExplicitSums) {
    struct Case {
        const char* what;
        Maker a, b;
    };
    const std::vector<Case> cases = {
        {"pairings and chains",
         [] {
             return tables({table({{2, {{"m1", 1}}}}, {{1, {}}}, {{1, 2}, {3, -1}}), table(-3, {{1, -2}, {2, 3}}),
                            table({}, {{1, {{"p2.p3", 1}}}}, {{1, -4}, {2, -1}, {3, -5}})});
         },
         [] { return tables({table(1, {{1, 4}, {2, -3}}), table({{1, {{"m2", 1}}}}, {}, {{1, 2}, {4, -1}})}); }},
        {"Levi-Civita symbol against vectors",
         [] { return tables({table({{1, {}}}, {{2, {}}}, {}, {4, 3, 2, -1}), table(5, {{2, 3}, {4, -2}})}); },
         [] { return tables({table(1, {{2, -3}, {3, 5}, {4, 6}}), table(-1, {{2, 5}, {3, 6}, {4, -4}})}); }},
        {"two symbols, one common index and equal momenta", [] { return table(1, {}, {3, 1, -1, -2}); },
         [] { return table(2, {}, {4, 1, -1, -3}); }},
        {"two symbols, no common index", [] { return table(1, {}, {4, 3, 2, 1}); },
         [] { return table(1, {}, {-1, -2, -3, -4}); }},
        // Regression: rewriting each argument by the other end of the chain
        // would leave the two symbols without their common index.
        {"two symbols joined by a chain", [] { return table(1, {{5, 6}}, {4, 3, 2, 1}); },
         [] { return table(1, {{1, 5}}, {7, 6, -1, -2}); }},
    };
    for (const Case& c : cases) {
        TensorPolynomial a = c.a(), b = c.b();
        expect_explicit_product(a, b, c.what);
        tensor_free(a);
        tensor_free(b);
    }
}

// With the drop flag only products with both or neither Levi-Civita
// symbols remain; without it the mixed products keep one symbol.
TEST_F(IndexContraction, DropFlagRemovesProductsWithOneLeviCivitaSymbol) {
    const Maker a = [] { return tables({table(1, {}, {4, 3, 2, 1}), table(3, {{1, -1}})}); };
    const Maker b = [] { return tables({table(1, {}, {5, 3, 2, 1}), table(2, {{1, -2}, {5, -3}})}); };
    const Maker both_or_neither = [] {
        return tables({table(-6, {{4, 5}}), table({{6, {{"p1.p2", 1}}}}, {}, {{5, -3}})});
    };
    const Maker all = [&] {
        return tables({both_or_neither(), table(2, {{5, -3}}, {4, 3, 2, -2}), table(3, {}, {5, 3, 2, -1})});
    };
    expect_product(a, b, both_or_neither, "drop", SingleLeviCivita::drop);
    expect_product(a, b, all, "keep", SingleLeviCivita::keep);
}

// Three tables sharing indices, two with Levi-Civita symbols, contracted
// in the three possible orders give one result.
TEST_F(IndexContraction, ContractionOrderDoesNotMatter) {
    TensorPolynomial a =
        tables({table({{1, {{"m1", 1}}}}, {}, {{5, -1}}, {4, 3, 2, 1}), table(2, {{1, 2}, {3, 4}, {5, -2}})});
    TensorPolynomial b =
        tables({table(1, {{1, 6}}, {7, 4, 3, 2}), table({}, {{3, {}}}, {{1, 2}, {3, -3}, {4, 7}, {6, -1}})});
    TensorPolynomial c = tables({table(1, {{5, 6}, {7, -4}}), table(-1, {{5, -3}, {6, 7}})});
    TensorPolynomial ab = tensor_product(a, b), bc = tensor_product(b, c), ac = tensor_product(a, c);
    TensorPolynomial ab_c = tensor_product(ab, c), a_bc = tensor_product(a, bc), ac_b = tensor_product(ac, b);
    EXPECT_NE(ab_c, nullptr);
    EXPECT_TRUE(table_indices(ab_c).empty());
    EXPECT_TRUE(same_tables(ab_c, a_bc));
    EXPECT_TRUE(same_tables(ab_c, ac_b));
    for (TensorPolynomial t : {a, b, c, ab, bc, ac, ab_c, a_bc, ac_b}) tensor_free(t);
    EXPECT_EQ(symbolic.pool.alive, nodes_of_the_set_up);
}

// The lepton tensors of a 2 -> 2 process, with traces normalised to 1:
//   Tr(g^m a g^n b) Tr(g_m c g_n d)             = 2 (a.c b.d + a.d b.c),
//   Tr(g^m a g^n b g5) Tr(g_m c g_n d g5)       = 2 (a.c b.d - a.d b.c),
//   Tr(g^m a g^n b (1-g5)) Tr(g_m c g_n d (1-g5)) = 4 a.c b.d,
// the last formed through closed string products and contracted with the
// drop flag, as for the last two blocks of a diagram.
TEST_F(IndexContraction, SquaredCurrentsAreTheTextbookTraces) {
    auto current = [&](int a, int b, bool g5) {
        TensorPolynomial s = string(1, g5, {1, static_cast<std::int8_t>(-a), 2, static_cast<std::int8_t>(-b)});
        TensorPolynomial t = trace(s);
        tensor_free(s);
        return t;
    };
    auto chiral_current = [&](int a, int b) {
        TensorPolynomial s = string(1, false, {1, static_cast<std::int8_t>(-a), 2, static_cast<std::int8_t>(-b)});
        TensorPolynomial projector = strings({string(1, false, {}), string(-1, true, {})});
        TensorPolynomial closed = string_product(s, projector, LoopEnd::closed);
        TensorPolynomial t = trace(closed);
        for (TensorPolynomial x : {s, projector, closed}) tensor_free(x);
        return t;
    };
    struct Case {
        const char* what;
        Maker a, b;
        SingleLeviCivita single;
        Maker expected;
    };
    const std::vector<Case> cases = {
        {"vector currents", [&] { return current(1, 2, false); }, [&] { return current(3, 4, false); },
         SingleLeviCivita::keep, scalar({{2, {{"p1.p3", 1}, {"p2.p4", 1}}}, {2, {{"p1.p4", 1}, {"p2.p3", 1}}}})},
        {"axial currents", [&] { return current(1, 2, true); }, [&] { return current(3, 4, true); },
         SingleLeviCivita::keep, scalar({{2, {{"p1.p3", 1}, {"p2.p4", 1}}}, {-2, {{"p1.p4", 1}, {"p2.p3", 1}}}})},
        {"left-handed currents", [&] { return chiral_current(1, 2); }, [&] { return chiral_current(3, 4); },
         SingleLeviCivita::drop, scalar({{4, {{"p1.p3", 1}, {"p2.p4", 1}}}})},
        {"left-handed currents, single symbols kept", [&] { return chiral_current(1, 2); },
         [&] { return chiral_current(3, 4); }, SingleLeviCivita::keep, scalar({{4, {{"p1.p3", 1}, {"p2.p4", 1}}}})},
    };
    for (const Case& c : cases) expect_product(c.a, c.b, c.expected, c.what, c.single);
}

}  // namespace

// Scalar polynomials on hand-made cases: merging and cancellation, products,
// common factors with the sign rule, coefficients that leave 32 bits, and
// the node pool and scalar-product table beneath them.
#include "algebra/polynomial.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "algebra_fixture.h"
#include "algebra/calculation_error.h"
#include "algebra/node_pool.h"
#include "algebra/scalar_products.h"

namespace {

using namespace algebra_test;

// a has the largest parameter key, so a's powers lead among the parameters;
// the two scalar products come before every parameter.
class Polynomials : public AlgebraTest {
protected:
    // The numbering gives e key 1 up to a key 5 and i key 6; p1.p2 and p1.p3 follow with 8 and 9.
    // Degree 6 means radix 7, so exponents in the cases below, products included, must not exceed
    // 6.
    void SetUp() override {
        AlgebraTest::SetUp();
        use_table({{"a", 6}, {"b", 6}, {"c", 6}, {"d", 6}, {"e", 6}, {"p1.p2", 6}, {"p1.p3", 6}},
                  numbering({"e", "d", "c", "b", "a", "i"}));
    }
};

TEST_F(Polynomials, AddingTheNegationLeavesNothingAndEveryNodeReturns) {
    Polynomial p = polynomial({{3, {{"a", 2}, {"b", 1}}}, {-5, {{"c", 1}}}, {7, {}}, {1, {{"p1.p2", 1}, {"a", 1}}}});
    Polynomial minus = poly_copy(p);
    poly_scale(minus, -1);
    poly_add(p, minus);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(minus, nullptr);
    EXPECT_EQ(symbolic.pool.alive, 0u);
    // Carved nodes are those cut from the arena so far. With none alive, the free list must be as
    // long as that count, or a node was lost or returned twice.
    EXPECT_EQ(pool_free_length(), symbolic.pool.carved);
}

// Operands are kept as plain terms, so the packed polynomials and the reference result are built
// from the same data.
struct PairCase {
    std::vector<Term> a, b;
};

TEST_F(Polynomials, SumsMergeLikeTermsInDecreasingOrder) {
    // The cases cover b cancelling in (a+b) + (a-b) = 2a, terms interleaving to 4 p1.p2 + a^2 + b
    // + 1, an empty operand on either side, and a leading term that cancels so that -d^3 becomes
    // the new head.
    const PairCase cases[] = {
        {{{1, {{"a", 1}}}, {1, {{"b", 1}}}}, {{1, {{"a", 1}}}, {-1, {{"b", 1}}}}},
        {{{1, {{"a", 2}}}, {1, {}}}, {{1, {{"b", 1}}}, {4, {{"p1.p2", 1}}}}},
        {{}, {{3, {{"c", 1}}}}},
        {{{3, {{"c", 1}}}}, {}},
        {{{2, {{"p1.p3", 2}, {"e", 1}}}, {-1, {{"d", 3}}}}, {{-2, {{"p1.p3", 2}, {"e", 1}}}, {1, {{"d", 2}}}}},
    };
    for (const PairCase& c : cases) {
        Polynomial a = polynomial(c.a), b = polynomial(c.b);
        poly_add(a, b);
        // The second operand is used up by the addition, so a is the one polynomial left to free.
        EXPECT_EQ(b, nullptr);
        EXPECT_TRUE(is_canonical(a));
        EXPECT_EQ(expand(a), reference_sum(expanded(c.a), expanded(c.b)));
        poly_free(a);
    }
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

TEST_F(Polynomials, ProductsMatchTheTermByTermExpansion) {
    // In (a+b)(a-b) the two ab products cancel and leave a^2 - b^2. In the square of a+b+c nine
    // products merge into six terms, the mixed ones with coefficient 2.
    const PairCase cases[] = {
        {{{1, {{"a", 1}}}, {1, {{"b", 1}}}}, {{1, {{"a", 1}}}, {-1, {{"b", 1}}}}},  // (a+b)(a-b)
        {{{3, {{"p1.p2", 1}}}}, {{1, {{"a", 2}}}, {-2, {{"c", 1}}}, {5, {}}}},      // one-term path
        {{{1, {{"a", 1}}}, {1, {{"b", 1}}}, {1, {{"c", 1}}}}, {{1, {{"a", 1}}}, {1, {{"b", 1}}}, {1, {{"c", 1}}}}},
        {{{2, {}}}, {{-1, {}}}},
    };
    for (const PairCase& c : cases) {
        Polynomial a = polynomial(c.a), b = polynomial(c.b);
        Polynomial ab = poly_mul(a, b);
        EXPECT_TRUE(is_canonical(ab));
        EXPECT_EQ(expand(ab), reference_product(expanded(c.a), expanded(c.b)));
        EXPECT_EQ(expand(a), expanded(c.a)) << "operands stay untouched";
        poly_free(a);
        poly_free(b);
        poly_free(ab);
    }
}

// Zero has a single representation, the null pointer. Scaling by 0 must therefore return both
// nodes of p to the pool instead of leaving terms with coefficient 0.
TEST_F(Polynomials, EmptyOperandsAndZeroScaleGiveZero) {
    Polynomial p = polynomial({{2, {{"a", 1}}}, {1, {}}});
    EXPECT_EQ(poly_mul(p, nullptr), nullptr);
    EXPECT_EQ(poly_mul(nullptr, p), nullptr);
    poly_scale(p, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

// The factor times the rest gives back p.
struct FactorCase {
    std::vector<Term> p;
    Term factor;
    std::vector<Term> rest;
};

TEST_F(Polynomials, CommonFactorTakesGcdAndLeastPowersWithTheLeadingSign) {
    // The factor takes the sign of the leading coefficient: -6a^2b + 4ab^2 splits into -2ab and 3a
    // - 2b. For 10a^3c^2 + 15a^2c^2d - 5a^2c^3 the gcd is 5 and the least powers are a^2 and c^2,
    // while d is missing from two terms and stays behind. Zero yields the factor 1 and an empty
    // rest.
    const FactorCase cases[] = {
        {{{6, {{"a", 2}, {"b", 1}}}, {-4, {{"a", 1}, {"b", 2}}}}, {2, {{"a", 1}, {"b", 1}}},
         {{3, {{"a", 1}}}, {-2, {{"b", 1}}}}},
        {{{-6, {{"a", 2}, {"b", 1}}}, {4, {{"a", 1}, {"b", 2}}}}, {-2, {{"a", 1}, {"b", 1}}},
         {{3, {{"a", 1}}}, {-2, {{"b", 1}}}}},
        // scalar products never leave the polynomial
        {{{4, {{"p1.p2", 1}, {"a", 2}}}, {6, {{"p1.p2", 1}, {"a", 1}}}}, {2, {{"a", 1}}},
         {{2, {{"p1.p2", 1}, {"a", 1}}}, {3, {{"p1.p2", 1}}}}},
        {{{3, {{"p1.p2", 2}, {"p1.p3", 1}}}}, {3, {}}, {{1, {{"p1.p2", 2}, {"p1.p3", 1}}}}},
        {{{10, {{"a", 3}, {"c", 2}}}, {15, {{"a", 2}, {"c", 2}, {"d", 1}}}, {-5, {{"a", 2}, {"c", 3}}}},
         {5, {{"a", 2}, {"c", 2}}}, {{2, {{"a", 1}}}, {3, {{"d", 1}}}, {-1, {{"c", 1}}}}},
        {{{-5, {}}}, {-5, {}}, {{1, {}}}},
        {{}, {1, {}}, {}},
    };
    for (const FactorCase& c : cases) {
        Polynomial p = polynomial(c.p);
        Polynomial g = poly_common_factor(p);
        EXPECT_EQ(expand(g), expanded({c.factor}));
        EXPECT_EQ(expand(p), expanded(c.rest));
        EXPECT_TRUE(is_canonical(p));
        // The rest of the zero polynomial is null and has no leading coefficient to look at.
        if (p) {
            EXPECT_GT(p->coefficient, 0);
        }
        poly_free(p);
        poly_free(g);
    }
}

// An operation that must refuse a coefficient beyond 32 bits, and the terms
// its operands hold afterwards (they stay canonical and keep their nodes).
struct OverflowCase {
    const char* story;
    std::vector<Term> a, b;
    // The operands are passed by reference because poly_add and poly_scale change the caller's
    // pointers, and the terms left behind are examined after the throw.
    std::function<void(Polynomial&, Polynomial&)> operation;
};

TEST_F(Polynomials, CoefficientsBeyond32BitsAreReportedNeverWrapped) {
    auto add = [](Polynomial& a, Polynomial& b) { poly_add(a, b); };
    // The result can be dropped because the multiplications in this table throw before they return
    // one.
    auto multiply = [](Polynomial& a, Polynomial& b) { poly_mul(a, b); };
    // The cases go just past the limits: 2^30 * 2 = 2^31, 65536 * 65536 = 2^32, and the ab
    // coefficient of (a+b)(2^30 a + 2^30 b) is 2^30 + 2^30 = 2^31. Negating INT_MIN also gives
    // 2^31, one more than INT_MAX, and so does dividing it by the common factor -1.
    const OverflowCase cases[] = {
        {"sum above the range", {{INT_MAX, {{"a", 1}}}}, {{1, {{"a", 1}}}}, add},
        {"sum below the range", {{INT_MIN, {{"a", 1}}}, {1, {}}}, {{-1, {{"a", 1}}}}, add},
        {"scaled", {{1 << 30, {{"a", 1}}}, {1, {{"b", 1}}}}, {}, [](Polynomial& a, Polynomial&) { poly_scale(a, 2); }},
        {"negated minimum", {{INT_MIN, {{"b", 1}}}}, {}, [](Polynomial& a, Polynomial&) { poly_scale(a, -1); }},
        {"times one term", {{65536, {{"a", 1}}}, {1, {}}}, {{65536, {{"b", 1}}}}, multiply},
        {"square", {{65536, {{"a", 1}}}, {1, {}}}, {{65536, {{"a", 1}}}, {1, {}}}, multiply},
        {"like products summed", {{1, {{"a", 1}}}, {1, {{"b", 1}}}}, {{1 << 30, {{"a", 1}}}, {1 << 30, {{"b", 1}}}}, multiply},
        {"common factor -1 of the minimum", {{-1, {{"a", 1}}}, {INT_MIN, {{"b", 1}}}}, {},
         [](Polynomial& a, Polynomial&) { poly_common_factor(a); }},
        {"constant", {}, {}, [](Polynomial&, Polynomial&) { poly_constant(std::int64_t{1} << 31); }},
    };
    for (const OverflowCase& c : cases) {
        Polynomial a = polynomial(c.a), b = polynomial(c.b);
        EXPECT_THROW(c.operation(a, b), CoefficientOverflow) << c.story;
        EXPECT_TRUE(is_canonical(a) && is_canonical(b)) << c.story;
        // There is one node per term, so this count shows that a product or sum abandoned halfway
        // has given back its own nodes.
        EXPECT_EQ(symbolic.pool.alive, poly_term_count(a) + poly_term_count(b)) << c.story;
        poly_free(a);
        poly_free(b);
    }
}

// Regression: partial sums of a product may pass 2^31 on the way and come
// back; only the final coefficient has to fit.
TEST_F(Polynomials, ProductWhosePartialSumsPassTheRangeButEndInsideIt) {
    std::vector<Term> a = {{1, {{"a", 1}}}, {1, {{"b", 1}}}, {1, {{"c", 1}}}};
    // The abc coefficient collects 2^30 + 2^30 - 2^30. Adding the two positive parts first reaches
    // 2^31, yet the final value 2^30 fits; the other six products stand alone.
    std::vector<Term> b = {{1 << 30, {{"b", 1}, {"c", 1}}}, {1 << 30, {{"a", 1}, {"c", 1}}}, {-(1 << 30), {{"a", 1}, {"b", 1}}}};
    Polynomial pa = polynomial(a), pb = polynomial(b);
    Polynomial product = poly_mul(pa, pb);
    EXPECT_EQ(expand(product), reference_product(expanded(a), expanded(b)));
    poly_free(pa);
    poly_free(pb);
    poly_free(product);
}

TEST_F(Polynomials, PoolShowsArenaGrowthToItsObserver) {
    // The bytes shown are the arena's and those of the tables of collected
    // terms alive at the moment (the product's, here).
    std::vector<std::size_t> reported, arena_part;
    // Both vectors get one entry per report, so arena_part[k] is the arena size at the moment of
    // reported[k].
    symbolic.pool.memory_observer = [&](std::size_t bytes) {
        reported.push_back(bytes);
        arena_part.push_back(arena.total);
        EXPECT_EQ(bytes, arena.total + symbolic.pool.table_bytes);
    };
    Polynomial p = nullptr;
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned j = 0; j < 4; ++j)
            for (unsigned l = 0; l < 4; ++l) {
                // The exponents of a, b and c differ for each of the 64 monomials, so nothing
                // merges and p gets 64 nodes. Exponents stop at 3, which keeps those of the square
                // within the table's 6.
                Polynomial m = monomial({1, {{"a", k}, {"b", j}, {"c", l}, {"p1.p2", (k + j) % 4}}});
                poly_add(p, m);
            }
    Polynomial square = poly_mul(p, p);
    ASSERT_GE(reported.size(), 2u);
    for (std::size_t k = 1; k < reported.size(); ++k) EXPECT_GT(reported[k], reported[k - 1]);
    EXPECT_EQ(arena_part.back(), arena.total);
    // The last report must come while the product's table is still alive, so it exceeds the arena
    // alone; the next check shows that the table has gone once poly_mul returns.
    EXPECT_GT(reported.back(), arena.total);
    EXPECT_EQ(symbolic.pool.table_bytes, 0u);
    poly_free(square);
    poly_free(p);
}

TEST_F(Polynomials, NodeWidthCannotGrowUnderLiveNodes) {
    Polynomial p = poly_one();
    // The exit happens in a child process of the death test, so p is still alive here and has to
    // be freed below.
    EXPECT_EXIT(pool_require_width(symbolic.pool.payload_words + 1), ::testing::ExitedWithCode(13),
                "node width grows while nodes are alive");
    poly_free(p);
}

TEST_F(Polynomials, ScalarProductsAreFoundInEitherOrderAndSign) {
    sp_start(4);
    // The table takes over the polynomial. sp_get hands out the stored pointer and not a copy, so
    // its results are compared by address and never freed here.
    sp_set(3, 1, polynomial({{1, {{"p1.p3", 1}}}}));
    sp_set(2, 2, polynomial({{1, {{"b", 2}}}}));
    EXPECT_EQ(sp_get(1, 3), sp_get(3, 1));
    EXPECT_EQ(sp_get(-1, 3), sp_get(3, -1));
    // The sign of a momentum number is ignored in the lookup: the result for (1, -3) is +p1.p3,
    // without a minus.
    EXPECT_EQ(expand(sp_get(1, -3)), expanded({{1, {{"p1.p3", 1}}}}));
    EXPECT_EQ(expand(sp_get(2, 2)), expanded({{1, {{"b", 2}}}}));
    EXPECT_EQ(sp_get(4, 1), nullptr);
    // Stored as (3, 1) and replaced as (1, 3), this is the same entry. Its node goes back to the
    // pool, and the single node of b^2 is what remains alive.
    sp_set(1, 3, nullptr);
    EXPECT_EQ(symbolic.pool.alive, 1u) << "the replaced entry was freed";
    EXPECT_EXIT(sp_get(5, 1), ::testing::ExitedWithCode(13), "momentum number outside the table");
    EXPECT_EXIT(sp_get(0, 1), ::testing::ExitedWithCode(13), "momentum number outside the table");
}

}  // namespace

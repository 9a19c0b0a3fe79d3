// Properties of the polynomial arithmetic on random polynomials over a
// two-word symbol table: associativity, commutativity and distributivity,
// agreement with evaluation at random integer points and with a plain
// term-by-term reference, and the canonical form after every operation.
#include <gtest/gtest.h>

#include <random>

#include "algebra_fixture.h"
#include "algebra/polynomial.h"

namespace {

using namespace algebra_test;

// Values are compared modulo the prime 2^61 - 1, so evaluation is exact.
constexpr std::uint64_t prime = (std::uint64_t{1} << 61) - 1;

// Both factors lie below 2^61, so their product needs up to 122 bits; the 128-bit intermediate
// holds it until the reduction.
std::uint64_t mod_mul(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % prime);
}
// The % operator keeps the sign of its left operand, so a negative remainder is moved up by the
// prime: -3 becomes 2^61 - 4. Results lie in 0 to prime - 1, as mod_mul and the sums in value()
// need.
std::uint64_t mod_of(long long v) {
    long long r = v % static_cast<long long>(prime);
    return static_cast<std::uint64_t>(r < 0 ? r + static_cast<long long>(prime) : r);
}

// Twelve parameters and two scalar products; every polynomial has degree
// at most 3 in each symbol, and the radices (10) allow products of three.
const std::vector<std::string> parameters = {"MZ", "MW", "SW", "CW", "EE", "GG", "Mt", "Mb", "Mc", "wZ", "wW", "i", "Mh"};
const std::vector<std::string> symbols = {"MZ", "MW", "SW", "CW", "EE", "GG", "Mt", "Mb", "Mc", "wZ", "wW", "Mh", "p1.p2", "p2.p3"};
constexpr unsigned max_degree = 3;

class PolynomialProperties : public AlgebraTest {
protected:
    // The seed is fixed and gtest builds a new fixture for each test, so a trial number in a
    // failure message leads back to the same operands when the test is run again.
    std::mt19937_64 random{20240611};

    void SetUp() override {
        AlgebraTest::SetUp();
        // Collected in a random order, three factors of degree 3 each.
        std::vector<std::pair<std::string, unsigned>> degrees;
        // Degrees collected for the same symbol add up, so three entries of 3 give degree 9 and
        // radix 10. A product of three random polynomials therefore cannot carry from one exponent
        // digit into the next.
        for (int factor = 0; factor < 3; ++factor)
            for (const std::string& s : symbols) degrees.push_back({s, max_degree});
        std::shuffle(degrees.begin(), degrees.end(), random);
        use_table(degrees, numbering(parameters));
        // Since 10^9 < 4294967295 < 10^10, nine of the fourteen symbols fill the first word and
        // the other five open the second. A fatal failure here also keeps gtest from running the
        // test body.
        ASSERT_EQ(symbolic.numerator_table.words, 2u);
    }

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Sparse or nearly constant, with 0 to 40 terms and coefficients up to 99.
    Polynomial random_polynomial() {
        // A count of 0 gives the zero polynomial, which is a null pointer, so the properties are
        // tried on empty operands too.
        std::vector<Term> terms(static_cast<std::size_t>(uniform(0, 40)));
        // The first "used" symbols are the ones that may occur. With used = 1 there are just four
        // possible monomials, MZ^0 to MZ^3, so longer term lists must merge like terms.
        int used = uniform(1, static_cast<int>(symbols.size()));
        for (Term& t : terms) {
            t.coefficient = uniform(1, 99) * (uniform(0, 1) ? 1 : -1);
            for (int k = 0; k < used; ++k)
                if (uniform(0, 2) == 0)
                    t.powers.push_back({symbols[static_cast<std::size_t>(k)], static_cast<unsigned>(uniform(1, max_degree))});
        }
        return checked(polynomial(terms));
    }

    // The failure is recorded without leaving the function, so the polynomial still reaches the
    // caller, who has to free it.
    static Polynomial checked(Polynomial p) {
        EXPECT_TRUE(is_canonical(p));
        return p;
    }

    Polynomial product(Polynomial a, Polynomial b) { return checked(poly_mul(a, b)); }
    // poly_add moves the terms of its second operand into the first and leaves the second null.
    // Working on copies keeps a and b usable for the caller; t needs no free afterwards.
    Polynomial sum(Polynomial a, Polynomial b) {
        Polynomial s = poly_copy(a), t = poly_copy(b);
        poly_add(s, t);
        return checked(s);
    }

    // The value at a point, exponents read back symbol by symbol.
    static std::uint64_t value(Polynomial p, const std::vector<std::uint64_t>& point) {
        std::uint64_t total = 0;
        const auto& table = current_symbol_table().symbols;
        for (; p; p = p->next) {
            std::uint64_t term = mod_of(p->coefficient);
            // point[k] belongs to the k-th symbol of the packed table, which is sorted by key and
            // not in the order of the symbols list. Both have fourteen entries, and using one
            // point on both sides of an equation is all that matters.
            for (std::size_t k = 0; k < table.size(); ++k)
                for (unsigned e = symbol_exponent(*p, table[k]); e > 0; --e) term = mod_mul(term, point[k]);
            // Both summands are below 2^61, so the addition cannot overflow 64 bits before the
            // reduction.
            total = (total + term) % prime;
        }
        return total;
    }

    std::vector<std::uint64_t> random_point() {
        std::vector<std::uint64_t> point;
        for (std::size_t k = 0; k < symbols.size(); ++k) point.push_back(mod_of(uniform(-1000, 1000)));
        return point;
    }
};

TEST_F(PolynomialProperties, ProductsAreAssociativeAndCommutative) {
    for (int trial = 0; trial < 40; ++trial) {
        Polynomial a = random_polynomial(), b = random_polynomial(), c = random_polynomial();
        Polynomial ab = product(a, b), bc = product(b, c), ba = product(b, a);
        // Exponents reach 9 here, the top of a radix-10 digit; a fourth factor would need a larger
        // table.
        Polynomial ab_c = product(ab, c), a_bc = product(a, bc);
        EXPECT_TRUE(poly_equal(ab_c, a_bc)) << "trial " << trial;
        EXPECT_TRUE(poly_equal(ab, ba)) << "trial " << trial;
        for (Polynomial p : {a, b, c, ab, bc, ba, ab_c, a_bc}) poly_free(p);
    }
    // Multiplication leaves its operands alone, so the eight polynomials freed in each trial must
    // account for the whole pool, including nodes used inside poly_mul.
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

TEST_F(PolynomialProperties, ProductsDistributeOverSums) {
    for (int trial = 0; trial < 40; ++trial) {
        Polynomial a = random_polynomial(), b = random_polynomial(), c = random_polynomial();
        Polynomial b_c = sum(b, c);
        // The left side merges b and c before multiplying, the right side merges two finished
        // products. Terms that cancel in b + c must therefore cancel again between ab and ac.
        Polynomial left = product(a, b_c);
        Polynomial ab = product(a, b), ac = product(a, c);
        Polynomial right = sum(ab, ac);
        EXPECT_TRUE(poly_equal(left, right)) << "trial " << trial;
        for (Polynomial p : {a, b, c, b_c, left, ab, ac, right}) poly_free(p);
    }
}

TEST_F(PolynomialProperties, ResultsAgreeWithEvaluationAtRandomPoints) {
    for (int trial = 0; trial < 40; ++trial) {
        Polynomial a = random_polynomial(), b = random_polynomial();
        Polynomial ab = product(a, b), a_plus_b = sum(a, b);
        // poly_common_factor divides its argument in place and returns the factor, so it works on
        // a copy and ab stays available for the comparison. A zero product gives factor 1 and a
        // null rest.
        Polynomial g_rest = poly_copy(ab);
        Polynomial g = checked(poly_common_factor(g_rest));
        EXPECT_TRUE(is_canonical(g_rest));
        for (int k = 0; k < 3; ++k) {
            std::vector<std::uint64_t> x = random_point();
            EXPECT_EQ(value(ab, x), mod_mul(value(a, x), value(b, x))) << "trial " << trial;
            EXPECT_EQ(value(a_plus_b, x), (value(a, x) + value(b, x)) % prime) << "trial " << trial;
            // Multiplying the two values rather than the polynomials keeps poly_mul out of this
            // check of the factorization.
            EXPECT_EQ(mod_mul(value(g, x), value(g_rest, x)), value(ab, x)) << "trial " << trial;
        }
        for (Polynomial p : {a, b, ab, a_plus_b, g, g_rest}) poly_free(p);
    }
}

TEST_F(PolynomialProperties, ResultsAgreeWithThePlainTermByTermReference) {
    for (int trial = 0; trial < 40; ++trial) {
        Polynomial a = random_polynomial(), b = random_polynomial();
        Polynomial ab = product(a, b), a_plus_b = sum(a, b);
        // The operands are expanded first and multiplied in that plain form, so the expected terms
        // do not come from poly_mul.
        EXPECT_EQ(expand(ab), reference_product(expand(a), expand(b))) << "trial " << trial;
        EXPECT_EQ(expand(a_plus_b), reference_sum(expand(a), expand(b))) << "trial " << trial;
        for (Polynomial p : {a, b, ab, a_plus_b}) poly_free(p);
    }
}

}  // namespace

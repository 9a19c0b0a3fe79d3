// Factor monomials: the rendering of factor texts, products, inverses and
// the texts written for the calculation.
#include "model/factor.h"

#include <gtest/gtest.h>

#include "algebra/calculation_error.h"
#include "algebra/parser.h"
#include "algebra/symbolic_state.h"

namespace {

// The check is an EXPECT because a function that returns a value cannot use ASSERT. A refused text
// therefore marks the test as failed, but the caller still goes on with whatever m holds.
FactorMonomial monomial(const std::string& text) {
    FactorMonomial m;
    EXPECT_TRUE(factor_of_text(text, m)) << text << ": " << parse_error_message(symbolic.parse.code);
    return m;
}

TEST(Factor, Renderings) {
    // Roots and i are moved out of the denominator: 1/(2*Sqrt2) is multiplied above and below by
    // Sqrt2, which gives Sqrt2/(4), and 1/i becomes -1*i. Numbers are reduced and a sign goes to
    // the numerator, so 6/(-4) is printed as -3/(2).
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Sqrt2*Sqrt2", "2"},
        {"i*i", "-1"},
        {"1/(2*Sqrt2)", "Sqrt2/(4)"},
        {"1/i", "-1*i"},
        {"(1/i)**3", "i"},
        {"Sqrt2**3", "2*Sqrt2"},
        {"EE*SW/CW", "EE*SW/(CW)"},
        {"-EE", "-1*EE"},
        {"2*EE**2*SW/(4*CW)", "EE**2*SW/(2*CW)"},
        {"SW**3/SW", "SW**2"},
        {"MW*e", "e*MW"},
        {"SW*EE", "EE*SW"},
        {"EE**(-2)", "1/(EE**2)"},
        {"6/(-4)", "-3/(2)"},
        {"EE/(2*i*Sqrt2)", "-1*i*EE*Sqrt2/(4)"},
        {"3", "3"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(factor_text(monomial(text)), expected) << text;
}

// A coefficient of 1 is left out only when a symbol follows it; with no symbols the number itself
// must be printed.
TEST(Factor, TextsOfCoefficientAndSymbols) {
    EXPECT_EQ(factor_text(3, {{"e", 1}, {"SW", 2}}), "3*e*SW**2");
    EXPECT_EQ(factor_text(1, {{"e", 1}}), "e");
    EXPECT_EQ(factor_text(-1, {}), "-1");
    EXPECT_EQ(factor_text(1, {}), "1");
}

TEST(Factor, TextsThatAreNoMonomial) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"EE+SW", parse_unexpected_operation}, {"EE-SW", parse_unexpected_operation},
        {"sqrt(EE)", parse_unexpected_operation}, {"p1.p2", parse_unexpected_operation},
        {"abcdefg", parse_too_long_identifier}, {"EE/0", parse_division_by_zero},
        {"EE**SW", parse_type_mismatch}, {"0.5", parse_type_mismatch},
    };
    for (auto [text, code] : cases) {
        FactorMonomial m;
        // The refusal leaves its reason in the shared symbolic.parse, so the code is compared
        // before the next text is parsed.
        EXPECT_FALSE(factor_of_text(text, m)) << text;
        EXPECT_EQ(symbolic.parse.code, code) << text;
    }
}

// Products of these, in either order and with inverses, checked against
// each other rather than against printed forms.
const std::vector<const char*> samples = {"2*EE*SW", "i*Sqrt2/(3*CW)", "-EE**2/MW", "Sqrt2", "i", "5*MW*CW**2/(6*SW)", "1"};

TEST(Factor, ProductsCommuteAndInversesCancel) {
    for (const char* a : samples) {
        FactorMonomial inverse = monomial(a);
        factor_inverse(inverse);
        FactorMonomial one = monomial(a);
        factor_product(one, inverse);
        EXPECT_EQ(factor_text(one), "1") << a;
        for (const char* b : samples) {
            // factor_product changes its first argument, so both products start from fresh
            // monomials in each round.
            FactorMonomial ab = monomial(a), ba = monomial(b);
            factor_product(ab, monomial(b));
            factor_product(ba, monomial(a));
            EXPECT_EQ(ab, ba) << a << " * " << b;
            EXPECT_EQ(ab, monomial(std::string("(") + a + ")*(" + b + ")")) << a << " * " << b;
        }
    }
}

// The inverse of Sqrt2 has to be Sqrt2/(2), and that of -EE**2/MW has to carry its minus in the
// numerator.
TEST(Factor, InverseKeepsIAndSqrt2OutOfTheDenominator) {
    for (const char* a : samples) {
        FactorMonomial m = monomial(a);
        factor_inverse(m);
        for (const FactorSymbol& s : m.denominator_symbols) EXPECT_TRUE(s.name != "i" && s.name != "Sqrt2") << a;
        EXPECT_GT(m.denominator, 0) << a;
    }
}

TEST(Factor, CoefficientsBeyond64BitsAreRefused) {
    // 2**40 still fits into 64 bits, but the product would be 2**80, which must throw instead of
    // wrapping around.
    FactorMonomial big = monomial("2**40");
    EXPECT_THROW(factor_product(big, monomial("2**40")), CoefficientOverflow);
}

}  // namespace

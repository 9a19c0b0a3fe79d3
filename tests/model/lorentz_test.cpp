// The renderings of Lorentz parts: tensor polynomials in their three
// layouts, checked by their payloads and by pairs of texts that must agree,
// and REDUCE text.
#include "model/lorentz.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/memory.h"
#include "algebra/parser.h"
#include "algebra/polynomial.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"

namespace {

// A term does not tell which payload it carries, so each comparison has to name the layout.
enum class Layout { scalar, dirac, indices };

class Lorentz : public ::testing::Test {
protected:
    // The symbol table, the widths and the scalar products are global state that the renderings
    // read, so they are built anew for each test. The table is packed and selected before the
    // first poly_variable call, because the products are made from its names.
    void SetUp() override {
        forget_algebra();
        const std::vector<std::string> parameters = {"EE", "Me", "MW"};
        SymbolTable& table = symbolic.numerator_table;
        for (const std::string& name : parameters) collect_symbol(table, name, 4);
        for (const char* product : {"p1.p2", "p1.p3", "p2.p3"}) collect_symbol(table, product, 4);
        // The function numbers the parameters from 1 and answers 0 for the scalar products, which
        // are not parameters. It holds its own copy of the names, so it does not depend on the
        // local vector.
        pack_symbol_table(table, {3, [parameters](std::string_view name) {
                                      for (std::size_t k = 0; k < parameters.size(); ++k)
                                          if (parameters[k] == name) return static_cast<int>(k + 1);
                                      return 0;
                                  }});
        select_symbol_table(table);
        set_tensor_widths(spinor_width(8), index_width(8, false));
        sp_start(3);
        // This makes p1.p1 render as Me**2, which one of the agreement cases relies on.
        sp_set(1, 1, poly_variable("Me", 2));
        sp_set(1, 2, poly_variable("p1.p2"));
        sp_set(1, 3, poly_variable("p1.p3"));
        sp_set(2, 3, poly_variable("p2.p3"));
    }
    void TearDown() override { forget_algebra(); }

    // Called before and after each test, so that neither leftovers of other tests nor those of
    // this one reach the next.
    static void forget_algebra() {
        arena_release({});
        release_diagram_algebra();
        symbolic.numerator_table = {};
    }

    // The widths are read at the time of the call, after SetUp has set them. Scalars get 0, as
    // they have no payload to tell terms apart.
    static unsigned width(Layout layout) {
        return layout == Layout::dirac ? symbolic.spinor_width : layout == Layout::indices ? symbolic.index_width : 0;
    }

    // The caller owns the result and either frees it or hands it to difference. A parse error is
    // recorded as a failure here, but the test goes on.
    static TensorPolynomial render(const std::string& text, const LegLabels& legs, bool reverse = false) {
        TensorPolynomial t = lorentz_polynomial(text, legs, reverse);
        EXPECT_EQ(symbolic.parse.code, 0) << text << ": " << parse_error_message(symbolic.parse.code);
        return t;
    }

    // a - b, which must vanish when the two are equal.
    static TensorPolynomial difference(TensorPolynomial a, TensorPolynomial b, Layout layout) {
        // Both arguments are used up: b is negated in place and merged into a, so a caller frees
        // only the returned polynomial.
        tensor_scale(b, -1);
        tensor_add(a, b, width(layout));
        return a;
    }
};

// The first list gives the momentum of each leg and the second its index, a negative momentum
// label meaning the opposite direction. With these labels p1 and m1 keep their own numbers; with
// {2, 0, 0, 0} the text p1 would stand for momentum 2.
const LegLabels plain{{1, 2, 3, 4}, {1, 2, 3, 4}};

struct SameCase {
    const char* a;
    bool reverse_a;
    LegLabels legs_a;
    const char* b;
    bool reverse_b;
    LegLabels legs_b;
    Layout layout;
};

TEST_F(Lorentz, TextsThatMustAgree) {
    // In the reversed cases only the G(...) factors bring a minus: the two of G(m1)*G(m2) cancel,
    // while G(m1)*G5 keeps one, since G5 brings none.
    const std::vector<SameCase> cases = {
        // A reversed fermion line takes the matrices backwards, each with a minus.
        {"G(m1)*G(m2)", true, plain, "G(m2)*G(m1)", false, plain, Layout::dirac},
        {"G(m1)*G5", true, plain, "-G5*G(m1)", false, plain, Layout::dirac},
        {"G(p1)", true, plain, "-G(p1)", false, plain, Layout::dirac},
        // gamma-5 anticommutes with each matrix it passes.
        {"G(m1)*G5", false, plain, "-G5*G(m1)", false, plain, Layout::dirac},
        {"G(m1)*G(p2)*G5", false, plain, "G5*G(m1)*G(p2)", false, plain, Layout::dirac},
        {"G(m1)*(1-G5)", false, plain, "G(m1)+G5*G(m1)", false, plain, Layout::dirac},
        // Linearity in momenta, and the direction of a momentum.
        {"(p1+p2).m3", false, plain, "p1.m3+p2.m3", false, plain, Layout::indices},
        {"G(p1-2*p2)", false, plain, "G(p1)-2*G(p2)", false, plain, Layout::dirac},
        {"p1.m3", false, {{-2, 0, 0, 0}, {0, 0, 1, 0}}, "-p1.m3", false, {{2, 0, 0, 0}, {0, 0, 1, 0}}, Layout::indices},
        {"(p1-p2).(p1+p2)", false, plain, "p1.p1-p2.p2", false, plain, Layout::scalar},
        {"p1.p1", false, plain, "Me**2", false, plain, Layout::scalar},
        // The second index of a tensor leg is the one below its label.
        {"M1.m2", false, {{}, {6, 7, 0, 0}}, "m1.m2", false, {{}, {5, 7, 0, 0}}, Layout::indices},
        {"EE**3", false, plain, "EE*EE*EE", false, plain, Layout::scalar},
        {"i*EE*G(m3)", false, plain, "EE*G(m3)*i", false, plain, Layout::dirac},
        {"i*i", false, plain, "-1", false, plain, Layout::scalar},
        {"(1+i*EE)*(1-i*EE)", false, plain, "1+EE**2", false, plain, Layout::scalar},
    };
    for (const SameCase& c : cases) {
        TensorPolynomial a = render(c.a, c.legs_a, c.reverse_a), b = render(c.b, c.legs_b, c.reverse_b);
        // Two empty results would have an empty difference and seem to agree, so the first one
        // must hold at least one term.
        EXPECT_NE(a, nullptr) << c.a;
        TensorPolynomial d = difference(a, b, c.layout);
        EXPECT_EQ(d, nullptr) << c.a << " against " << c.b;
        tensor_free(d);
    }
}

// Copies the first n payload bytes as signed numbers, since momenta are stored as negative ones.
// The length is not checked, so n must stay within the payload of the term.
std::vector<std::int8_t> bytes(const TensorTerm* t, std::size_t n) { return {t->bytes(), t->bytes() + n}; }

TEST_F(Lorentz, DiracMatrixOfAnIndex) {
    TensorPolynomial t = render("G(m3)", {{}, {0, 0, 5, 0}});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->next, nullptr);
    // The 5 is the label given to m3; a momentum would stand in the same place with a minus, as
    // the -2 of G(p2) does.
    EXPECT_EQ(bytes(t, 4), (std::vector<std::int8_t>{1, 0, 5, 0}));
    EXPECT_TRUE(poly_equal(t->re, poly_one()));
    EXPECT_EQ(t->im, nullptr);
    tensor_free(t);
}

TEST_F(Lorentz, IndexTablesPairIndicesWithIndicesAndMomenta) {
    TensorPolynomial t = render("m1.m2", {{}, {3, 4, 0, 0}});
    ASSERT_NE(t, nullptr);
    // Each index has a slot that holds its partner: slot 3 holds 4 and slot 4 holds 3, while slots
    // 1 and 2 stay 0.
    EXPECT_EQ(bytes(t, 4), (std::vector<std::int8_t>{0, 0, 4, 3}));
    tensor_free(t);
    t = render("p1.m3", {{2, 0, 0, 0}, {0, 0, 1, 0}});
    ASSERT_NE(t, nullptr);
    // Index 1 is paired with momentum 2, and the minus tells the momentum from an index.
    EXPECT_EQ(bytes(t, 2), (std::vector<std::int8_t>{-2, 0}));
    tensor_free(t);
}

TEST_F(Lorentz, ScalarsHaveAnEmptyPayload) {
    TensorPolynomial t = render("p1.p2*EE", plain);
    ASSERT_NE(t, nullptr);
    // The scratch objects own the temporary polynomials and release them, while the product from
    // sp_get stays with its table.
    ScratchPolynomial expected(poly_mul(sp_get(1, 2), ScratchPolynomial(poly_variable("EE")).get()));
    EXPECT_TRUE(poly_equal(t->re, expected.get()));
    EXPECT_EQ(bytes(t, 4 * symbolic.index_width), std::vector<std::int8_t>(4 * symbolic.index_width, 0));
    tensor_free(t);

    t = render("i*EE", plain);
    ASSERT_NE(t, nullptr);
    // A factor i puts the coefficient into the imaginary part, and the real part, being zero, is a
    // null pointer.
    EXPECT_EQ(t->re, nullptr);
    EXPECT_TRUE(poly_equal(t->im, ScratchPolynomial(poly_variable("EE")).get()));
    tensor_free(t);
}

// A fermion propagator numerator: the scalar term is the empty string.
TEST_F(Lorentz, SlashedMomentumPlusMass) {
    TensorPolynomial t = render("G(p2)+Me", plain);
    ASSERT_NE(t, nullptr);
    // The order of the terms is part of the check: the matrix term comes first and the scalar mass
    // term second.
    ASSERT_NE(t->next, nullptr);
    EXPECT_EQ(bytes(t, 3), (std::vector<std::int8_t>{1, 0, -2}));
    EXPECT_EQ(bytes(t->next, 3), (std::vector<std::int8_t>{0, 0, 0}));
    EXPECT_TRUE(poly_equal(t->next->re, ScratchPolynomial(poly_variable("Me")).get()));
    tensor_free(t);
}

// A null polynomial also stands for zero, as in the differences above, so the parse code is needed
// to tell an error from a vanishing result.
TEST_F(Lorentz, ParseErrorsReturnNothing) {
    EXPECT_EQ(lorentz_polynomial("G(m1", plain, false), nullptr);
    EXPECT_EQ(symbolic.parse.code, parse_bracket_expected);
    EXPECT_EQ(lorentz_polynomial("sqrt(EE)", plain, false), nullptr);
    EXPECT_EQ(symbolic.parse.code, parse_unexpected_operation);
}

// A text rendered again from its recorded calls gives the first rendering,
// with other legs and direction too; a text the grammar or an action
// refuses gives the plain renderer's error, on its first use and after.
TEST_F(Lorentz, RepeatedTextsRenderAsTheFirstTime) {
    const LegLabels swapped{{2, 1, 3, 4}, {3, 4, 1, 2}};
    const std::pair<const char*, Layout> texts[] = {
        {"G(m1)*(1-G5)", Layout::dirac}, {"EE*(p1.p2*m1.m2-m1.p2*m2.p1)", Layout::indices}, {"G(p2)+Me", Layout::dirac}};
    for (const auto& [text, layout] : texts)
        for (int use = 0; use < 3; ++use)
            for (const bool reverse : {false, true}) {
                // The middle use changes the labels and the last returns to the plain ones, so
                // labels kept from an earlier use would show up as a difference.
                const LegLabels& legs = use == 1 ? swapped : plain;
                TensorPolynomial expected = render(text, legs, reverse);
                TensorPolynomial repeated = repeated_lorentz_polynomial(text, legs, reverse);
                EXPECT_EQ(symbolic.parse.code, 0) << text;
                // The difference uses up both renderings, and when it vanishes nothing is left to
                // free.
                EXPECT_EQ(difference(repeated, expected, layout), nullptr) << text << " use " << use;
            }
    for (const char* refused : {"G(m1", "sqrt(EE)"})
        for (int use = 0; use < 2; ++use) {
            EXPECT_EQ(lorentz_polynomial(refused, plain, false), nullptr);
            // Saved now because the next rendering overwrites the shared parse code.
            const int code = symbolic.parse.code;
            EXPECT_EQ(repeated_lorentz_polynomial(refused, plain, false), nullptr) << refused;
            EXPECT_EQ(symbolic.parse.code, code) << refused << " use " << use;
        }
}

struct ReduceCase {
    const char* text;
    LegLabels legs;
    bool reverse;
    const char* expected;
};

TEST(LorentzReduceText, Renderings) {
    // With these labels p2 changes its sign, m1 becomes m5 and m3 becomes m7. M1 becomes m4, one
    // below the label of its leg.
    const LegLabels legs{{1, -2, 3, 0}, {5, 6, 7, 0}};
    // The texts are compared literally, so signs and order count: p1.m3-p2.m3 turns into
    // p1.m7+p2.m7 because p2 is reversed, in p2.p2 the two signs cancel, and -EE+MW is written
    // with its positive term first.
    const std::vector<ReduceCase> cases = {
        {"G(m3)", legs, false, "G(ln,m7)"},
        {"G(m3)", legs, true, "-G(ln,m7)"},
        {"G5", legs, false, "G(ln,A)"},
        {"G(m1)*G5", legs, false, "G(ln,m5)*G(ln,A)"},
        {"G(m1)*G5", legs, true, "-G(ln,A)*G(ln,m5)"},
        {"G(m1)*(1-G5)", legs, false, "G(ln,m5)*(1-G(ln,A))"},
        {"p1.m3-p2.m3", legs, false, "p1.m7+p2.m7"},
        {"p2.p3", legs, false, "-p2.p3"},
        {"p2.p2", legs, false, "p2.p2"},
        {"-(p1.p3)", legs, false, "-p1.p3"},
        {"-(EE+MW)", legs, false, "-(EE+MW)"},
        {"-EE+MW", legs, false, "MW-EE"},
        {"-EE-MW", legs, false, "-MW-EE"},
        {"(EE+MW)**2", legs, false, "(EE+MW)^(2)"},
        {"m1.m2*(p2-p1).m3", legs, false, "m5.m6*(-p1-p2).m7"},
        {"M1.m2", legs, false, "m4.m6"},
        {"2*i*EE", legs, false, "2*i*EE"},
    };
    for (const ReduceCase& c : cases) EXPECT_EQ(lorentz_reduce_text(c.text, c.legs, c.reverse), c.expected) << c.text;
    // A refusal gives an empty text and leaves the reason in the parse code. Division by a symbol
    // is refused here, though factor monomials accept it.
    EXPECT_EQ(lorentz_reduce_text("EE/MW", legs, false), "");
    EXPECT_EQ(symbolic.parse.code, parse_unexpected_operation);
}

}  // namespace

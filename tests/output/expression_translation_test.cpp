// Parameter definitions in C and Fortran text, byte by byte, with the
// parameters SW, MZ and CW named as the C and Fortran writers name them.
#include <gtest/gtest.h>

#include "model/model_state.h"
#include "output/expression_translation.h"
#include "output/output_state.h"

namespace {

// Translation reads the global model and output, so each test starts from a fresh four-parameter
// model and leaves both globals reset for whichever test runs next.
class ExpressionTranslation : public ::testing::Test {
protected:
    void SetUp() override {
        model = ModelState{};
        model.parameters = {{"0", 0, {}}, {"SW", 0.47, {}}, {"MZ", 91.19, {}}, {"CW", 0.88, "sqrt(1-SW**2)"}};
    }
    void TearDown() override {
        model = ModelState{};
        output = OutputState{};
    }
    // Sets the target and its names before translating; text that fails to parse comes back as
    // "(no parse)", so it shows up as a mismatch in the comparison.
    std::string in(char target, const char* text, bool quadruple = false) {
        output.target = target;
        // Entries stand in the order of model.parameters: MZ, at index 2, becomes va[2] in C and
        // A(2) in Fortran.
        output.names = target == target::c ? std::vector<OutputName>{{"0"}, {"va[1]"}, {"va[2]"}, {"va[3]"}}
                                           : std::vector<OutputName>{{"0"}, {"A(1)"}, {"A(2)"}, {"A(3)"}};
        return translate_expression(text, quadruple).value_or("(no parse)");
    }
};

// Integer operands are cast because 1/2 would be 0 in C. The power function follows the operand
// types: pow_ll for 2**3, pow_dl for a real base with an integer exponent, pow_dd for a real
// exponent. Signs move to the front of a product or cancel, and a sum starts with its positive
// term.
TEST_F(ExpressionTranslation, C) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"sqrt(1-SW**2)", "sqrt(1-pow_dl(va[1],2))"},
        {"sqrt(2)", "sqrt((double)(2))"},
        {"1/2", "(double)(1)/(double)(2)"},
        {"MZ/(1+SW)", "va[2]/(1+va[1])"},
        {"-SW*MZ", "-va[1]*va[2]"},
        {"SW*(-MZ)", "-va[1]*va[2]"},
        {"(-SW)*(-MZ)", "va[1]*va[2]"},
        {"-SW+MZ", "va[2]-va[1]"},
        {"(SW+MZ)*CW", "(va[1]+va[2])*va[3]"},
        {"-(SW+MZ)", "-(va[1]+va[2])"},
        {"2**3", "pow_ll(2,3)"},
        {"2**SW", "pow_dd(2,va[1])"},
        {"SW**MZ", "pow_dd(va[1],va[2])"},
        {"(SW+1)**2", "pow_dl((va[1]+1),2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(in(target::c, c.text), c.expected) << c.text;
}

// The quadruple flag turns DSQRT and DFLOAT into QSQRT and QFLOAT.
TEST_F(ExpressionTranslation, Fortran) {
    const struct {
        const char* text;
        bool quadruple;
        const char* expected;
    } cases[] = {
        {"sqrt(1-SW**2)", false, "DSQRT(1-(A(1))**(2))"},
        {"sqrt(2)", false, "DSQRT(DFLOAT(2))"},
        {"sqrt(2)", true, "QSQRT(QFLOAT(2))"},
        {"1/2", false, "DFLOAT(1)/DFLOAT(2)"},
        {"MZ/SW", false, "A(2)/(A(1))"},
    };
    for (const auto& c : cases) EXPECT_EQ(in(target::fortran, c.text, c.quadruple), c.expected) << c.text;
}

}  // namespace

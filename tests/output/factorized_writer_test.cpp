// Grouped polynomials written as factorised C and Fortran assignments, byte
// by byte, on hand-made symbol tables: main symbols x, y, z (keys 10..12),
// coefficient symbols a, b (keys 1, 2), one exponent word each.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "output/factorized_writer.h"
#include "output/output_state.h"
#include "output/output_text.h"
#include "work_directory.h"

namespace {

class FactorizedWriter : public ::testing::Test {
protected:
    void SetUp() override {
        output.names.assign(13, OutputName{});
        const char* names[] = {"0", "a", "b", "", "", "", "", "", "", "", "x", "y", "z"};
        for (int k = 0; k < 13; ++k) output.names[static_cast<std::size_t>(k)].name = names[k];
        // Decreasing keys, as a packed table: z y x b a, each in a word of its own.
        for (int key : {12, 11, 10, 2, 1}) table.symbols.push_back(Symbol{8, 1, static_cast<std::int16_t>(key), word(key), ""});
    }
    void TearDown() override {
        finish_output();
        output = OutputState{};
    }
    static std::int32_t word(int key) { return key == 12 ? 1 : key == 11 ? 2 : key == 10 ? 3 : key == 2 ? 4 : 5; }
    // A monomial with the powers of z, y, x, b, a.
    static StoredMonomial monomial(int coefficient, std::uint32_t z, std::uint32_t y, std::uint32_t x, std::uint32_t b,
                                   std::uint32_t a) {
        return {coefficient, {z, y, x, b, a}};
    }
    std::string written(char target_letter, const StoredPolynomial& polynomial, bool declare) {
        output.target = target_letter;
        OutputFiles files;
        start_output(files, "f.c");
        DiagramExpressions expressions;
        GroupedPolynomial groups = expressions.read_grouped_polynomial(polynomial, table, 10);
        if (declare) expressions.declare_coefficients();
        expressions.write_factorized("F", groups);
        finish_output();
        files.commit();
        std::ifstream in(work.results("f.c"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    WorkDirectory work{"factorized"};
    SymbolTable table;
};

// (b+a) z + (b+a) y + (b+a) x: three groups share C[0], taken out once.
TEST_F(FactorizedWriter, SharedCoefficientTakenOutOnce) {
    const StoredPolynomial p = {monomial(1, 1, 0, 0, 1, 0), monomial(1, 1, 0, 0, 0, 1), monomial(1, 0, 1, 0, 1, 0),
                                monomial(1, 0, 1, 0, 0, 1), monomial(1, 0, 0, 1, 1, 0), monomial(1, 0, 0, 1, 0, 1)};
    EXPECT_EQ(written(target::c, p, true), "C[0]=b+a;\nF=C[0]*(z+y+x);\n");
    EXPECT_EQ(written(target::fortran, p, true), "      C(1)=b+a\n      F=C(1)*(z+y+x)\n");
}

// -3 z^2 y + 2 z^2 x - x: z^2 taken out as a power variable, the sum in the
// bracket starting with its positive group, the negative sign of the first
// group moved to the coefficient.
TEST_F(FactorizedWriter, SymbolTakenOutWithItsPowerVariable) {
    const StoredPolynomial p = {monomial(-3, 2, 1, 0, 0, 0), monomial(2, 2, 0, 1, 0, 0), monomial(-1, 0, 0, 1, 0, 0)};
    EXPECT_EQ(written(target::c, p, false), "S[0]=pow_dl(z,2);\nF=S[0]*(2*x-3*y)-x;\n");
    EXPECT_EQ(written(target::fortran, p, false), "      S1=z**2\n      F=S1*(2*x-3*y)-x\n");
}

TEST_F(FactorizedWriter, EmptyPolynomialIsZero) { EXPECT_EQ(written(target::c, {}, false), "F=0;\n"); }

// 343 groups N z^i y^j x^k (i, j, k = 1..7, N all different) do not fit one
// expression even with the symbols taken out: parts go to temporaries
// tmp[0], tmp[1]... written before F, and no assignment's expression passes
// 1290 characters.
TEST_F(FactorizedWriter, LongSumsGoThroughTemporaries) {
    StoredPolynomial p;
    int n = 1000;
    for (std::uint32_t i = 7; i >= 1; --i)
        for (std::uint32_t j = 7; j >= 1; --j)
            for (std::uint32_t k = 7; k >= 1; --k) p.push_back(monomial(++n, i, j, k, 0, 0));
    const std::string text = written(target::c, p, true);
    const std::size_t final_assignment = text.find("\nF=");
    ASSERT_NE(text.find("tmp[0]="), std::string::npos) << text;
    EXPECT_LT(text.find("tmp[0]="), final_assignment);
    std::string joined;  // the statements with the line writer's continuations undone
    for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n' && k + 1 < text.size() && text[k + 1] == ' ') ++k;
        else joined += text[k];
    for (std::size_t start = 0, end; (end = joined.find(";\n", start)) != std::string::npos; start = end + 2) {
        const std::string statement = joined.substr(start, end - start);
        EXPECT_LE(statement.size() - statement.find('=') - 1, 1290u) << statement.substr(0, 40);
    }
}

}  // namespace

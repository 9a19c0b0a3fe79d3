// The line writer's wrapping rules and the plain polynomial text, byte by
// byte on hand-made pieces written into a results file of a test directory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "output/algebra_text.h"
#include "output/output_state.h"
#include "output/output_text.h"
#include "work_directory.h"

namespace {

// The tests set the global output state, write through the line writer into a results file of the
// work directory and read that file back, so they compare the text on disk.
class LineWriter : public ::testing::Test {
protected:
    void TearDown() override {
        finish_output();
        // The output state outlives the fixture, so a target or name table set by one test is
        // cleared here before the next test starts.
        output = OutputState{};
    }
    // The file text made by writing the pieces, one out_printf each.
    std::string written(char target, const std::vector<std::string>& pieces) {
        output.target = target;
        OutputFiles files;
        start_output(files, "lines.txt");
        // The pieces are not joined first, because the end of a piece matters to the wrapping:
        // "abc" followed by 80 letters breaks between the two.
        for (const std::string& piece : pieces) out_printf("%s", piece.c_str());
        finish_output();
        files.commit();
        // Binary mode keeps the line ends as they were written, so the comparison sees each byte.
        std::ifstream in(work.results("lines.txt"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    WorkDirectory work{"lines"};
};

std::string x(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

TEST_F(LineWriter, FreeFormWrappingRules) {
    // Free-form lines hold 76 columns and a continuation begins with one blank. In the first case
    // 70 + 8 columns do not fit, so the line ends after the "+". In the ';' case the '^' stands in
    // column 76 and the ';' in 77; breaking there would put ';' first on a line, so the writer
    // goes back to the '*' in column 61.
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string expected;
    } cases[] = {
        {"a piece that does not fit breaks after its sign", {x(70), "+abcde*f"}, x(70) + "+\n abcde*f"},
        {"exactly 76 columns", {x(76)}, x(76)},
        {"break after an operator, before a letter", {x(75) + "+yy"}, x(75) + "+\n yy"},
        {"no break before ';': the last allowed position before it", {x(60) + "*" + x(14) + "^;" + x(5)},
         x(60) + "*\n " + x(14) + "^;" + x(5)},
        {"no break on a nearly empty line: cut at the next operator", {x(78) + "+zz"}, x(78) + "\n +zz"},
        {"no break and no operator: the whole piece on one line", {x(80)}, x(80)},
        {"a cut never splits **", {x(75) + "**yyyyy+z"}, x(75) + "**yyyyy\n +z"},
        {"no break on a line that holds text: a new line first", {"abc", x(80)}, "abc\n " + x(80)},
        {"a column beyond 76 starts a new line", {x(80), "+q"}, x(80) + "\n +q"},
        {"a line end inside a piece ends the line", {"ab\ncd"}, "ab\ncd"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(target::reduce, c.pieces), c.expected) << c.what;
}

TEST_F(LineWriter, FortranCutsAfterColumn72AndContinuesInColumn7) {
    // The 8 characters of "      A=" leave 64 columns up to column 72; the other 16 letters follow
    // the '>' in column 6.
    EXPECT_EQ(written(target::fortran, {"      A=" + x(80)}), "      A=" + x(64) + "\n     >" + x(16));
}

TEST_F(LineWriter, BannerLines) {
    output.target = target::reduce;
    OutputFiles files;
    start_output(files, "banner.txt");
    write_banner('%');
    finish_output();
    files.commit();
    std::ifstream in(work.results("banner.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "%    ==============================\n"
              "%    *  Quorvel version 33.22     *\n"
              "%    ==============================\n");
}

// Symbols a (key 1) and b (key 2) sharing word 1: a the digit of weight 3
// (radix 2), b the last digit (radix 3); names from the output table.
TEST_F(LineWriter, PlainPolynomialText) {
    // The table is indexed by a symbol's key, so entry 0 only fills the place before a (1) and b
    // (2).
    output.names = {{"0"}, {"a"}, {"b"}};
    SymbolTable table;
    Symbol a{2, 3, 1, 1, "a"}, b{3, 1, 2, 1, "b"};
    table.symbols = {a, b};
    // A word is 3 * (power of a) + (power of b): 5 = 3 + 2 is a*b^2, 3 is a, 4 is a*b, 1 is b and
    // 0 is a constant.
    auto monomial = [](int coefficient, std::uint32_t word) { return StoredMonomial{coefficient, {word}}; };
    const struct {
        const char* what;
        StoredPolynomial polynomial;
        const char* expected;
    } cases[] = {
        {"2 a b^2 - a", {monomial(2, 5), monomial(-1, 3)}, "2*a*b^2-a"},
        {"unit coefficients before symbols are left out", {monomial(-1, 4), monomial(1, 1)}, "-a*b+b"},
        {"constants keep their coefficient", {monomial(1, 0), monomial(-3, 0)}, "1-3"},
        {"the empty polynomial", {}, "0"},
    };
    for (const auto& c : cases) {
        output.target = target::form;
        OutputFiles files;
        start_output(files, "poly.txt");
        write_polynomial_text(c.polynomial, table);
        finish_output();
        files.commit();
        std::ifstream in(work.results("poly.txt"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.expected) << c.what;
    }
}

}  // namespace

// Symbol tables: order keys, removal of the imaginary unit, the greedy word
// assignment with its split at 4294967295, weights, and exponents that
// survive packing at the top of every digit's range.
#include "algebra/symbol_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "algebra_fixture.h"
#include "algebra/calculation_error.h"

namespace {

using namespace algebra_test;

// One expected row of the packed table; rows are listed in decreasing order of key.
struct Expected {
    const char* name;
    int order_key;
    std::uint32_t radix;
    int word;
    std::uint32_t weight;
};

void expect_table(const SymbolTable& table, const std::vector<Expected>& expected) {
    // A fatal check is needed because the loop indexes both lists by the same k.
    ASSERT_EQ(table.symbols.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Symbol& s = table.symbols[k];
        const Expected& e = expected[k];
        EXPECT_STREQ(s.name, e.name) << "symbol " << k;
        EXPECT_EQ(s.order_key, e.order_key) << e.name;
        EXPECT_EQ(s.radix, e.radix) << e.name;
        EXPECT_EQ(s.word, e.word) << e.name;
        EXPECT_EQ(s.weight, e.weight) << e.name;
    }
}

TEST(SymbolTable, PacksByDecreasingKeyWithoutTheImaginaryUnit) {
    // Parameters b=1, a=2, c=3, i=4, MZ=5; p1.p2 has key 5+2, p1.p3 5+3.
    SymbolTable table;
    // Repeated names add their degrees: a occurs with 2 and 1, so its radix is 3 + 1 = 4. c has
    // degree 0 and still gets a row, with radix 1.
    const std::pair<const char*, unsigned> occurrences[] = {
        {"a", 2}, {"p1.p2", 2}, {"b", 1}, {"i", 3}, {"c", 0}, {"a", 1}, {"MZ", 4}, {"p1.p3", 1},
    };
    for (const auto& [name, degree] : occurrences) collect_symbol(table, name, degree);
    pack_symbol_table(table, numbering({"b", "a", "c", "i", "MZ"}));
    // A weight is the product of the radices in the rows below it in the same word: b has 1, a has
    // 2, c has 2 * 4 = 8, MZ stays at 8 because c has radix 1, p1.p2 has 40 and p1.p3 has 120.
    expect_table(table, {
                            {"p1.p3", 8, 2, 1, 3 * 5 * 1 * 4 * 2},
                            {"p1.p2", 7, 3, 1, 5 * 1 * 4 * 2},
                            {"MZ", 5, 5, 1, 1 * 4 * 2},
                            {"c", 3, 1, 1, 4 * 2},
                            {"a", 2, 4, 1, 2},
                            {"b", 1, 2, 1, 1},
                        });
    EXPECT_EQ(table.words, 1u);
    // i is counted although it has no row, because the key of a scalar product starts from the
    // size of the whole numbering.
    EXPECT_EQ(table.parameter_count, 5);
}

TEST(SymbolTable, ScalarProductsGetKeysAfterAllParameters) {
    // For i < j the key of pi.pj is the number of parameters plus (j-1)(j-2)/2 + i + 1. With ten
    // parameters p3.p4 gets 10 + 3 + 3 + 1 = 17.
    const std::pair<const char*, int> keys[] = {
        {"p1.p2", 12}, {"p1.p3", 13}, {"p2.p3", 14}, {"p1.p4", 15}, {"p3.p4", 17}, {"p5.p6", 10 + (6 - 1) * (6 - 2) / 2 + 5 + 1},
    };
    for (const auto& [name, key] : keys) {
        SymbolTable table;
        collect_symbol(table, name, 1);
        pack_symbol_table(table, numbering({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
        EXPECT_EQ(table.symbols[0].order_key, key) << name;
        EXPECT_TRUE(is_scalar_product(table, table.symbols[0])) << name;
    }
}

struct SplitCase {
    std::vector<std::uint32_t> radices;  // in key order, first = most significant
    std::vector<int> words;
};

// Each symbol at the top of its range, packed and read back.
void expect_top_exponents_survive(const SymbolTable& table) {
    Polynomial m = poly_one();
    for (const Symbol& s : table.symbols) {
        // The exponent radix - 1 is the largest digit the symbol can hold. Each symbol enters the
        // product once, so no digit overflows, while a wrong weight would spill into a neighbour
        // and show up when read back.
        Polynomial factor = poly_variable(s.name, s.radix - 1);
        Polynomial product = poly_mul(m, factor);
        // The old m may be freed only after the multiplication, which reads it and builds a new
        // polynomial.
        poly_free(m);
        poly_free(factor);
        m = product;
    }
    for (const Symbol& s : table.symbols) EXPECT_EQ(symbol_exponent(*m, s), s.radix - 1) << s.name;
    poly_free(m);
}

class WordSplit : public AlgebraTest {};

TEST_F(WordSplit, RadicesWhoseProductReachesTheWordLimitOpenANewWord) {
    // A word is closed as soon as the next radix would bring the product to 4294967295 or more.
    // 65535 * 65537 is exactly that and splits, 65535 * 65535 stays below, and 70000 * 70000 =
    // 4900000000 already forces a word for each symbol.
    const SplitCase cases[] = {
        {{65535, 65537}, {1, 2}},  // product exactly 4294967295
        {{65535, 65535}, {1, 1}},  // product 4294836225
        {{2, 2147483648u}, {1, 2}},
        {{70000, 70000, 70000}, {1, 2, 3}},
        {{1, 3, 1}, {1, 1, 1}},  // degree 0 still gets a word and a weight
        {std::vector<std::uint32_t>(20, 5),
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}},  // 5^13 < 4294967295 < 5^14
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> names;
        std::vector<std::pair<std::string, unsigned>> degrees;
        for (std::size_t k = 0; k < c.radices.size(); ++k) {
            // Keys grow along the numbering, so inserting at the front makes the table order
            // follow the order of c.radices.
            names.insert(names.begin(), "s" + std::to_string(k + 1));  // s1 gets the largest key
            // The table adds 1 to a degree to get the radix, hence the subtraction here.
            degrees.push_back({"s" + std::to_string(k + 1), c.radices[k] - 1});
        }
        // One test body builds several tables with one to three words. Arena and algebra state are
        // released before each new table, when the polynomials of the previous case have been
        // freed.
        arena_release({});
        release_diagram_algebra();
        use_table(degrees, numbering(names));
        const SymbolTable& table = symbolic.numerator_table;
        std::vector<int> words;
        for (const Symbol& s : table.symbols) words.push_back(s.word);
        EXPECT_EQ(words, c.words) << "first radix " << c.radices[0];
        // Words are numbered from 1 in table order, so the word of the last symbol is also their
        // number.
        EXPECT_EQ(table.words, static_cast<unsigned>(c.words.back()));
        expect_top_exponents_survive(table);
    }
}

TEST(SymbolTable, CollectionOrderDoesNotMatter) {
    // a and b occur twice, so their degrees must add up to 5 and 6 whichever entry comes first.
    std::vector<std::pair<std::string, unsigned>> occurrences = {
        {"a", 3}, {"b", 1}, {"MW", 2}, {"MZ", 2}, {"p1.p2", 4}, {"p2.p3", 1}, {"a", 2}, {"i", 1}, {"SW", 7}, {"b", 5},
    };
    // The lambda reads occurrences by reference, so each call packs the order left by the latest
    // shuffle.
    auto packed = [&] {
        SymbolTable table;
        for (const auto& [name, degree] : occurrences) collect_symbol(table, name, degree);
        pack_symbol_table(table, numbering({"SW", "b", "i", "a", "MW", "MZ"}));
        return table;
    };
    SymbolTable reference = packed();
    std::mt19937 random(7);
    for (int trial = 0; trial < 10; ++trial) {
        std::shuffle(occurrences.begin(), occurrences.end(), random);
        SymbolTable table = packed();
        ASSERT_EQ(table.symbols.size(), reference.symbols.size());
        for (std::size_t k = 0; k < table.symbols.size(); ++k) {
            EXPECT_STREQ(table.symbols[k].name, reference.symbols[k].name);
            EXPECT_EQ(table.symbols[k].radix, reference.symbols[k].radix);
            EXPECT_EQ(table.symbols[k].weight, reference.symbols[k].weight);
        }
    }
}

class UnknownSymbols : public AlgebraTest {};

TEST_F(UnknownSymbols, AreReportedToTheHookAndThrown) {
    // Besides names absent from the numbering, these are malformed products: reversed or equal
    // momenta, the number 0, a missing number and trailing text. Accepting p2.p1 beside p1.p2
    // would give one product two symbols.
    const char* unknown[] = {"zz", "p2.p1", "p1.p1", "q1.p2", "p1.p", "p0.p2", "p1.p2x"};
    for (const char* name : unknown) {
        std::string reported;
        symbolic.unknown_symbol_hook = [&](const std::string& n) { reported = n; };
        SymbolTable table;
        // A known symbol is collected first, so the report must name the offending entry and not
        // simply the first.
        collect_symbol(table, "a", 1);
        collect_symbol(table, name, 1);
        EXPECT_THROW(pack_symbol_table(table, numbering({"a"})), UnknownSymbol) << name;
        EXPECT_EQ(reported, name);
    }
    // The hook still refers to a string that ended with the last loop pass, so it has to be
    // removed before the next unknown symbol is met.
    symbolic.unknown_symbol_hook = nullptr;
    use_table({{"a", 1}}, numbering({"a"}));
    try {
        poly_variable("b");
        // Reaching this line means nothing was thrown; without it the test would pass silently.
        FAIL() << "b is in no table";
    } catch (const UnknownSymbol& e) {
        EXPECT_EQ(e.name, "b");
    }
}

}  // namespace

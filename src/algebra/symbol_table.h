// Symbol tables: the variables of a diagram's polynomials (model parameters
// and scalar products of momenta) with the mixed-radix scheme that packs all
// their exponents into a few 32-bit words per monomial.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One variable.  Its exponent in a monomial is
//     (exponent word[word] / weight) mod radix,
// so the symbols sharing a word are the digits of one mixed-radix number,
// the first symbol of the word being the most significant digit.
struct Symbol {
    std::uint32_t radix = 1;     // one more than the largest exponent it can reach
    std::uint32_t weight = 1;    // place value inside its word
    std::int16_t order_key = 0;  // parameter position, or a scalar product's key (below)
    std::int32_t word = 0;       // 1-based index of the exponent word
    char name[8] = {};           // parameter name or "p1.p2", NUL-terminated
};

// Symbols in decreasing order of their keys once packed; the first one is
// the most significant digit of word 1, so in the decreasing order of
// monomials its high powers come first.
struct SymbolTable {
    std::vector<Symbol> symbols;
    int parameter_count = 0;  // keys above it belong to scalar products
    unsigned words = 1;       // W1, the monomial width (at least 1)
};

// The model's parameter list as the packing needs it: count is the number
// of parameters, position gives a name's 1-based place in the list, or 0
// when the name is no parameter.
struct ParameterNumbering {
    int count = 0;
    std::function<int(std::string_view name)> position;
};

// Adds an occurrence of name with maximal degree degree: a new name gets the
// radix degree + 1, a known one has degree added, so the radix ends as one
// more than the sum of the maximal degrees over all factors.
void collect_symbol(SymbolTable& table, std::string_view name, unsigned degree);

// Orders and packs a collected table:
//  1. order keys: a parameter's position; the scalar product p<i>.p<j>
//     (i < j) gets count + (j-1)(j-2)/2 + i + 1;
//     any other name is reported as unknown (report_unknown_symbol);
//  2. the imaginary unit "i" is dropped (it lives in complex coefficients);
//  3. symbols sorted by decreasing key;
//  4. words assigned greedily: a symbol joins the current word while the
//     running product of radices stays below 4294967295 / radix, else it
//     opens the next word;
//  5. weights: 1 for the last symbol of a word, the product of the radices
//     after it for each earlier one.
void pack_symbol_table(SymbolTable& table, const ParameterNumbering& parameters);

const Symbol* find_symbol(const SymbolTable& table, std::string_view name);
bool is_scalar_product(const SymbolTable& table, const Symbol& symbol);

// "p<i>.p<j>", the name under which the product of momenta i and j is kept.
std::string scalar_product_name(int i, int j);

// Runs the unknown-symbol hook of the symbolic state (the session ends there
// with its code-14 exit), then throws UnknownSymbol.
[[noreturn]] void report_unknown_symbol(std::string_view name);

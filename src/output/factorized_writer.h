// The stored polynomials of a diagram as C or Fortran assignments
// (output.target 'c' or 'f'): grouped by their main symbols with shared
// coefficients, then written with common factors taken out, long
// expressions split through temporaries and powers through power variables.
// Offers read_grouped_polynomial and the DiagramExpressions of one diagram.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calculation/archive.h"

// A term of a polynomial coefficient: sign, the entry of its integer
// coefficient, and its symbols' order keys (each repeated as its power).
struct CoefficientTerm {
    char sign = '+';
    int integer = 0;
    std::vector<int> keys;
    bool operator==(const CoefficientTerm&) const = default;
};

// An integer (its absolute value) or a polynomial in the coefficient symbols.
struct CoefficientEntry {
    bool is_integer = true;
    long value = 0;
    std::vector<CoefficientTerm> terms;
    std::string name;  // the integer's text, or "C[k]" / "C(k)" once declared
};

// A group: sign, coefficient entry and the main symbols' keys (each repeated
// as its power, in symbol-table order, so the highest key first).
struct Group {
    char sign = '+';
    int coefficient = 0;
    std::vector<int> main_keys;
};
using GroupedPolynomial = std::vector<Group>;

// Everything the written expressions of one diagram share; cleared with it.
class DiagramExpressions {
public:
    DiagramExpressions();

    // Groups the monomials by their symbols of key at least threshold (the
    // stored order makes equal main parts consecutive); each coefficient is
    // normalised to a positive first term, the group taking the sign, and
    // shared with equal integers or term-by-term equal polynomials.
    GroupedPolynomial read_grouped_polynomial(const StoredPolynomial& polynomial, const SymbolTable& table, int threshold);

    // "name=expression;" (C) or "      name=expression" (Fortran), with the
    // most frequent coefficient or symbol taken out of brackets first, and
    // temporaries "tmp[k]" / "tmpk" for parts beyond 1290 characters.
    void write_factorized(const std::string& name, const GroupedPolynomial& groups);

    // Names and writes the polynomial coefficients, newest first ("C[0]",
    // "C[1]"... in C, "C(1)"... in Fortran); returns how many there are.
    int declare_coefficients();

    void reset_powers();
    int count_powers() const { return static_cast<int>(powers_.size()); }

private:
    int integer_entry(long value);
    int polynomial_entry(std::vector<CoefficientTerm> terms);
    std::string expression(const GroupedPolynomial& groups);
    std::string sum(const GroupedPolynomial& groups);
    std::string group_text(const Group& g);
    std::string symbol_power(int key, int power);
    std::string temporary(const std::string& text);
    std::string append(const std::string& text, const std::string& rest);
    void emit(const std::string& name, const std::string& text);

    std::vector<CoefficientEntry> entries_;  // in creation order; the list runs newest first
    std::map<std::pair<int, int>, std::string> powers_;
    int temporaries_ = 0;
};

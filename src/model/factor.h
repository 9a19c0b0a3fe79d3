// The exact rational monomials of vertex factors and of their products
// over a diagram: an integer and parameter powers over an integer and
// parameter powers.  Two symbols get special care so that results stay
// real and compact: Sqrt2 squared is 2, and the imaginary unit i squared
// is -1; neither is left in a denominator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/vertices.h"

struct FactorSymbol {
    std::string name;  // a parameter name (at most 6 characters)
    int power = 1;     // positive
    bool operator==(const FactorSymbol&) const = default;
};

// Symbol lists are sorted, shorter names first, names of equal length in
// ascending character order, each name once.
struct FactorMonomial {
    std::int64_t numerator = 1;
    std::vector<FactorSymbol> numerator_symbols;
    std::int64_t denominator = 1;  // kept positive
    std::vector<FactorSymbol> denominator_symbols;
    bool operator==(const FactorMonomial&) const = default;
};

// The factor of a vertex of the checked model.
FactorMonomial factor_of(const Vertex& vertex);
// Any factor text: false, with symbolic.parse telling why, when it is no
// monomial (a sum, a dot product, a function, a fraction, a name of more
// than 6 characters, a division by 0).
bool factor_of_text(std::string_view text, FactorMonomial& result);

// a := a * b, common symbols and the integer gcd cancelled.  Coefficients
// beyond 64 bits throw CoefficientOverflow.
void factor_product(FactorMonomial& a, const FactorMonomial& b);
// a := 1 / a.
void factor_inverse(FactorMonomial& a);

// "3*e*SW**2": the coefficient (left out when 1), then the symbols joined
// by "*" with powers above 1 as "**<power>"; "1" when nothing is left.
std::string factor_text(std::int64_t coefficient, const std::vector<FactorSymbol>& symbols);
// The numerator text, followed by "/(<denominator text>)" unless that is "1".
std::string factor_text(const FactorMonomial& m);

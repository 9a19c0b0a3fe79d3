// The numerical evaluator: the parser with actions that compute doubles, as
// used for model parameters, cuts and the numerical session's expressions;
// and the reader of a text that must be one decimal number as a whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Gives the value of a token (a name, or a number written with digits and
// dots) and returns true, or returns false when it does not know it.
using NameToValue = std::function<bool(const std::string& token, double& value)>;

// Evaluates text; returns the parse error code (0 on success, when result
// holds the value; symbolic.parse also has the position).  Arithmetic
// failures are codes: 13 division by exactly 0 (also 0**(-n)), 14 square
// root or non-integral power of a negative number, 15 a dot product,
// 16 an unknown name, 9 an unknown number.  g(x) and G(x) are read as
// sqrt(x).  x**y with integral y is the exact product of |y| factors x
// (inverted for y <= 0); other y use the real power.  Intermediate values
// live in the arena and are released before returning.
int evaluate_expression(std::string_view text, const NameToValue& name_to_value, double& result);

// True when the whole text is one finite decimal number, then in value: an
// optional sign, digits with at most one point (at least one digit), and an
// optional exponent e or E with an optional sign and digits.  Blanks,
// decimal commas, hexadecimal, "inf", "nan" and any trailing character are
// refused, so that no part of a field is silently dropped.
bool read_decimal_number(std::string_view text, double& value);

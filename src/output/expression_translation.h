// The definitions of dependent parameters translated into C or Fortran
// (output.target 'c' or 'f'), with parameters by their output names.
// Offers translate_expression.
//
// Integer literals stay integers until a division or a real operand makes
// the result real: C converts them with (double)(...), Fortran with
// DFLOAT(...) (QFLOAT in quadruple precision); powers are pow_dd, pow_dl or
// pow_ll in C by the types of base and exponent, and ** in Fortran.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The expression text (up to its first '|') in the current target; nothing
// when it does not parse (the parser's status says why).
std::optional<std::string> translate_expression(std::string_view text, bool quadruple = false);

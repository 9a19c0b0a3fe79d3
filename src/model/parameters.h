// The parameter list of the model: every named number, built from the vars
// and func tables.  Its order is fixed and other stages rely on it:
//   0            "0", value 0 (stands for "no parameter", e.g. a zero mass)
//   1 ...        the vars rows in table order, except a row named "GG"
//   next         "i" (the imaginary unit; value 0, it is never evaluated)
//   next         "Sqrt2", value sqrt(2), expression "sqrt(2)"
//   next ...     the func rows in table order
//   last (n)     "GG" (the strong coupling), when vars has a row of that name
// so n = (vars rows) + (func rows) + 2.  Lookups are case-sensitive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "algebra/symbol_table.h"

// At most this many parameters (positions 1 .. n).
constexpr int max_parameter_count = 32766;

struct Parameter {
    std::string name;  // at most 6 characters
    double value = 0;
    // For a func row the text of its expression column (up to the separator
    // that closes it); "sqrt(2)" for Sqrt2; none for vars rows.  The numerical
    // session evaluates these again after the user changed a vars value.
    std::optional<std::string> expression;
};

// The name rules of parameters: a letter, then letters or digits, at most
// 6 characters; not p or m followed only by digits (p1..p4 and m1..m4 are
// the momenta and indices of vertices), not g5, i or sqrt2, nor the
// parser's functions g and sqrt, in any case.
bool valid_name(std::string_view name);
// False when name equals, ignoring case, a parameter already defined
// (the output languages include case-blind ones).
bool new_name(std::string_view name);

// Reads vars, then func, into the parameter list; 0 after reporting the
// first error (the list is then discarded), 1 on success.  Every name must
// be valid and new; a vars value is a decimal number as a whole field; a
// func row is not named GG and its expression evaluates, from integer
// constants and the parameters above it, Sqrt2 included but neither i nor GG.
int read_parameters();

// The highest position n.
int parameter_count();
// The value of the parameter of that exact name among positions 1 .. n.
std::optional<double> find_parameter_value(std::string_view name);
// The position of the parameter of that exact name among 1 .. n, or 0.
int parameter_position(std::string_view name);
// The numbering by which symbol tables order model parameters.
ParameterNumbering model_parameter_numbering();

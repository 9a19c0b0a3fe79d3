// The type rules of vertex expressions.  Parsing a Lorentz part or a factor
// with these rules yields a type descriptor instead of a value: what kind of
// object the text is (a number, a scalar, a Dirac structure, an object with
// free Lorentz indices...), which momenta, indices and parameters it uses
// and to what degree.  The vertex checks decide with it whether a text fits
// its vertex; the calculation uses the degrees to size its symbol tables and
// the number of Dirac matrices to size its spinor strings.
//
// Tokens: an integer; p<k> or P<k>, momentum of leg k; m<k>, the (first)
// Lorentz index of leg k; M<k>, the second index of a tensor leg; G5;
// G(x) or g(x), the Dirac matrix with a momentum or an index; any other
// name, a parameter.  Legs are k = 1..4.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/sets.h"

enum LorentzKind : int {
    kind_integer = 0,   // an integer constant
    kind_scalar = 1,    // a monomial-like scalar (parameters, p.p products)
    kind_ratio = 2,     // a scalar in which a division occurred
    kind_tensor = 3,    // free indices through scalar products (m1.m2, p1.m3)
    kind_dirac = 4,     // a Dirac structure (G(...), G5)
    kind_momentum = 5,  // a momentum or a combination of momenta
    kind_index = 6,     // a bare Lorentz index
};

struct LorentzType {
    int kind = kind_integer;
    long long value = 0;      // the constant (kind 0), else the coefficient
    int top_momentum = 0;     // highest k of the p<k> used
    int degree = 0;           // total degree in momenta
    bool gamma5 = false;
    int gammas = 0;           // Dirac matrices in the longest product
    SmallSet indices;         // members 1..4 for m1..m4, 5..8 for M1..M4
    std::map<std::string, int> powers;  // each parameter name and its power
};

// The result of checking one text.
struct TypedText {
    LorentzType type;
    std::vector<std::string> names;  // the parameter names met, in order of first occurrence
};

// Parses text with the type rules and returns the parse error code (0 on
// success, with typed filled; symbolic.parse also holds the position).
// sums_allowed false gives the rules of factors, where + is refused with
// code 15 (a binary minus arrives as a sum and is refused too).
int check_lorentz_type(std::string_view text, bool sums_allowed, TypedText& typed);

// m<k> and M<k> as members of LorentzType::indices.
constexpr int index_member(int k) { return k; }
constexpr int second_index_member(int k) { return k + 4; }

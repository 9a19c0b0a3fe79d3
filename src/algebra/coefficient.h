// Checked arithmetic on the 32-bit integer coefficients of polynomials:
// every sum and product is formed in a wider type and either fits into the
// stored 32 bits or raises CoefficientOverflow.
#pragma once

#include <cstdint>
#include <limits>

#include "algebra/calculation_error.h"

// Wide enough for any sum of products of two 32-bit coefficients that one
// multiplication can accumulate.
using WideCoefficient = __int128;

inline bool fits_coefficient(WideCoefficient value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

inline std::int32_t narrow_coefficient(WideCoefficient value, const char* operation) {
    if (!fits_coefficient(value)) throw CoefficientOverflow(operation);
    return static_cast<std::int32_t>(value);
}

inline std::int32_t coefficient_sum(std::int32_t a, std::int32_t b, const char* operation) {
    return narrow_coefficient(WideCoefficient{a} + b, operation);
}

inline std::int32_t coefficient_product(std::int32_t a, std::int64_t k, const char* operation) {
    return narrow_coefficient(WideCoefficient{a} * k, operation);
}

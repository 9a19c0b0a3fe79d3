// The debug-build check of the canonical-form contract: every polynomial
// and tensor operation must leave its result sorted, with like terms
// combined and no zero terms.  A violation is an internal error.
#pragma once

#include "base/internal_error.h"

#ifdef NDEBUG
constexpr bool checking_canonical_form = false;
#else
constexpr bool checking_canonical_form = true;
#endif

// canonical is evaluated only in debug builds (pass a lambda).
template <class Check>
void expect_canonical(Check canonical, const char* operation) {
    if constexpr (checking_canonical_form) {
        if (!canonical()) internal_error(operation, "result not sorted, combined and free of zero terms");
    }
}

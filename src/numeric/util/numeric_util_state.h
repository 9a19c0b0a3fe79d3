// The process-wide state of the numerical utilities, in one place: the
// random stream and the incomplete-gamma cache.
#pragma once

#include "numeric/util/random.h"
#include "numeric/util/special_functions.h"

struct NumericUtilState {
    RandomState random;              // one stream for the whole program run
    LowerGammaCache lower_gamma;     // values for the last argument of lower_gamma
};
extern NumericUtilState numeric_util;

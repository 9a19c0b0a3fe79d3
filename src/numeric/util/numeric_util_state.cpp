// The one instance of the numerical utilities' state.
#include "numeric/util/numeric_util_state.h"

NumericUtilState numeric_util;

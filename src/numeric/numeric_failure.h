// The failure of the numerical core that ends the program: a phase-space
// map that cannot be built, a variable that cannot be evaluated.  Offers
// NumericFailure.
#pragma once

#include <string>

#include "base/stage_error.h"

// what() is the text for standard output, its lines ended by '\n', which
// the session prints once the screen is closed; exit_status is the status
// the program then ends with.
class NumericFailure : public StageFailed {
public:
    NumericFailure(const std::string& text, int status) : StageFailed(text), exit_status(status) {}
    int exit_status;
};

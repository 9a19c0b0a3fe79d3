// The progress panel of the symbolic calculation, from row 14 down: the
// count of failed diagrams, the current diagram and subdiagram, the memory
// in use and the operation under way; the count of calculated diagrams goes
// into the squared-diagram panel's row 12.  The stop key is Esc (or
// Backspace, Ctrl+E); a failure the stage survives is a box.
#pragma once

#include <string>

#include "calculation/calculation.h"

class CalculationPanel : public StageProgress<CalculationReport> {
public:
    void report(const CalculationReport& how_far) override;
    bool stop_requested() override;
    void warning(const std::string& text) override;
};

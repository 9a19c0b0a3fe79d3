// The panel of the REDUCE program at the foot of the screen, rows 21 to 24:
// the files generated, the current diagram and its number of subdiagrams,
// over "Press Esc to halt".  Offers ReduceProgramPanel.
#pragma once

#include "output/reduce_program.h"

// Drawn at the first report and cleared at the last, or when it goes
// while still shown (the writer ended with an error); a stop key, polled
// after every file, asks the writer to stop.
class ReduceProgramPanel : public StageProgress<ReduceProgramReport> {
public:
    ReduceProgramPanel() = default;
    ReduceProgramPanel(const ReduceProgramPanel&) = delete;
    ReduceProgramPanel& operator=(const ReduceProgramPanel&) = delete;
    ~ReduceProgramPanel() override;

    void report(const ReduceProgramReport& how_far) override;
    bool stop_requested() override;

private:
    void clear();
    bool shown_ = false;
};

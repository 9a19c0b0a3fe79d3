// The progress of diagram generation and squaring as their panels show it,
// and the boxes that end them.
#include "dialogues/diagram_stages.h"

#include <string>

#include "base/stage_error.h"
#include "diagrams/generation.h"
#include "diagrams/squaring.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"

namespace {

// The count after "diagrams are constructed" on row 24, and the question
// past every 500 diagrams.
class GenerationCounter : public StageProgress<GenerationReport> {
public:
    void report(const GenerationReport& how_far) override {
        goto_xy(1, 24);
        scr_printf("%ld", how_far.diagrams);
    }
    bool go_on(long) override { return ask_yes_no(35, 15, "   Continue   $") != 0; }
};

// The box with the subprocess being squared and the total so far, and the
// question past every 1000 squared diagrams.
class SquaringBox : public StageProgress<SquaringReport> {
public:
    void report(const SquaringReport& how_far) override {
        switch (how_far.event) {
        case SquaringReport::Event::started:
            draw_box(10, 18, 63, 22);
            goto_xy(13, 19);
            scr_print("Subprocess: ");
            goto_xy(13, 21);
            scr_print("0      diagrams are constructed ");
            break;
        case SquaringReport::Event::subprocess_begun: {
            std::string name = how_far.subprocess;
            name.resize(26, ' ');
            goto_xy(26, 19);
            scr_print(name);
            break;
        }
        case SquaringReport::Event::line_done:
            goto_xy(13, 21);
            scr_printf("%5ld", how_far.squared);
            break;
        }
    }
    bool go_on(long) override { return ask_yes_no(3, 17, " Continue ? $") != 0; }
};

}  // namespace

int run_generation(ProcessData& process) {
    GenerationCounter counter;
    GenerationResult result;
    try {
        result = generate_diagrams(process, counter);
    } catch (const DiskError&) {
        message_box(5, 22, " The diagram files of tmp cannot be written $");
        return -1;
    }
    process.feynman_subprocesses = result.subprocesses;
    set_colors(colour_role::screen);
    clear_rect(1, 17, scr_cols(), 24);
    if (result.diagrams == 0) {
        message_box(5, 22, "   Processes of this type are absent   $");
        return -1;
    }
    beep();
    return 0;
}

bool run_squaring(ProcessData& process) {
    SquaringBox box;
    SquaringResult result;
    try {
        result = square_diagrams(process, box);
    } catch (const DiskError&) {
        message_box(5, 17, " The diagram files of tmp cannot be opened $");
        return false;
    }
    process.squared_subprocesses = result.subprocesses;
    clear_rect(1, 17, scr_cols(), 24);
    if (result.squared == 0) {
        message_box(5, 17, " All process are marked as deleted $");
        return false;
    }
    beep();
    return true;
}

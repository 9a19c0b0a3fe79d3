// The emergency exits of the session: the abort codes, the failed write of
// the results, and the errors that end the symbolic calculation.
#include <cstdlib>

#include "base/internal_error.h"
#include "base/stage_error.h"
#include "session/session.h"
#include "session/session_state.h"
#include "terminal/dialogs.h"

namespace {

[[noreturn]] void end_session(int status) {
    scr_close();
    std::exit(status);
}

}  // namespace

void session_abort(int code) {
    switch (code) {
    case abort_code::unknown_symbol:
        save_session(stage_number::unknown_symbol);
        message_box(10, 10, " Check model !$");
        end_session(13);
    case abort_code::stopped_by_user:
        save_session(stage_number::calculation_stopped);
        end_session(13);
    case abort_code::end_at_calculation:
        save_session(stage_number::calculation);
        end_session(0);
    case abort_code::too_large_number:
    case abort_code::too_many_identifiers:
    case abort_code::range_check:
        break;
    default:
        if (code >= 0) return;
    }
    save_session(stage_number::calculation_failed);
    end_session(13);
}

void disk_error() {
    save_session(session.stage);
    message_box(5, 20,
                "Error in writing on the disk. $Check the existence of the $'tmp' and 'results' directories $"
                "or the existence of free disk space$");
    end_session(0);
}

void abort_calculation() {
    try {
        throw;
    } catch (const StoppedByUser&) {
        session_abort(abort_code::stopped_by_user);
    } catch (const OutOfMemory&) {
        session_abort(abort_code::out_of_memory);
    } catch (const DiskError&) {
        disk_error();
    }
    internal_error("abort_calculation", "an emergency exit returned");
}

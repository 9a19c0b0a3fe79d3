// The emergency exits of the session: the abort codes, a failed write, a
// failed allocation, and the errors that end the symbolic calculation.
#include <cstdlib>
#include <string>

#include "base/internal_error.h"
#include "base/memory.h"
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

void disk_error(const std::string& file) {
    save_session(session.stage);
    message_box(5, 20,
                "Error in writing on the disk. $Check the existence of the $'tmp' and 'results' directories $"
                "or the existence of free disk space$ (" + file + ") $");
    end_session(exit_status::failed_write);
}

void out_of_memory(std::size_t bytes) {
    // The box and the state file take a little memory of their own; should
    // even that fail, the allocation throws instead of coming back here.
    memory_error_hook = nullptr;
    save_session(session.stage);
    message_box(5, 20, bytes ? " Not enough memory: " + std::to_string(bytes) + " bytes were asked for $ and could not be had. $"
                             : std::string(" Not enough memory for the work asked for. $"));
    end_session(exit_status::out_of_memory);
}

void abort_calculation() {
    try {
        throw;
    } catch (const StoppedByUser&) {
        session_abort(abort_code::stopped_by_user);
    } catch (const OutOfMemory&) {
        session_abort(abort_code::out_of_memory);
    } catch (const DiskError& error) {
        disk_error(error.file);
    }
    internal_error("abort_calculation", "an emergency exit returned");
}

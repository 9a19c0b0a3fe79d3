// The emergency exits of the session.
#include <cstdlib>

#include "base/memory.h"
#include "session/session.h"
#include "session/session_state.h"
#include "terminal/dialogs.h"

namespace {

[[noreturn]] void end_session(int status) {
    scr_close();
    std::exit(status);
}

// A squared-diagram record is 76 bytes; its status byte at offset 68 gets
// 254, the mark of a diagram whose calculation failed, so that a restart
// does not try it again.
void mark_record_failed() {
    constexpr long record_size = 76, status_offset = 68;
    std::FILE* file = session.squared_file;
    if (!file || std::fseek(file, -record_size, SEEK_CUR) != 0) return;
    unsigned char record[record_size];
    if (std::fread(record, 1, record_size, file) != record_size) return;
    record[status_offset] = 254;
    std::fseek(file, -record_size, SEEK_CUR);
    std::fwrite(record, 1, record_size, file);
    std::fflush(file);
}

}  // namespace

void session_abort(int code) {
    switch (code) {
    case 14:
        save_session(1);
        message_box(10, 10, " Check model !$");
        end_session(13);
    case -2:
        save_session(7);
        end_session(13);
    case 40:
        save_session(6);
        end_session(0);
    case 7:
    case 11:
    case 12:
        break;
    default:
        if (code >= 0) return;
        if (code == -1) arena_release({});
    }
    save_session(9);
    mark_record_failed();
    end_session(13);
}

void disk_error() {
    save_session(session.stage);
    message_box(5, 20,
                "Error in writing on the disk. $Check the existence of the $'tmp' and 'results' directories $"
                "or the existence of free disk space$");
    end_session(0);
}

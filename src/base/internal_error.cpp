// Reporting internal programming errors.
#include "base/internal_error.h"

#include <cstdio>
#include <cstdlib>

// Prints the failing function and condition, then leaves through std::exit, which still runs
// static destructors and atexit handlers.
std::function<void()> display_restore_hook;

void internal_error(const char* function, const char* condition) {
    if (display_restore_hook) display_restore_hook();
    std::fprintf(stderr, " Internal error in %s: %s\n", function, condition);
    std::exit(13);
}

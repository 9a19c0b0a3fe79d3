// The one way out for internal programming errors (a broken invariant, an
// index outside its range): the display is given back, the function and the
// condition are named on standard error, and the process ends with status 13.
#pragma once

#include <functional>

// Set by the program to give the terminal back before the message is written.
extern std::function<void()> display_restore_hook;

[[noreturn]] void internal_error(const char* function, const char* condition);

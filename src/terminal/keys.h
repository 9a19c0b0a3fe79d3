// Key codes returned by get_key.  Printable characters come as themselves,
// Ctrl+letter as 1 to 26; the special keys have the negative codes below.
#pragma once

namespace key {
constexpr int none = 0;  // what get_key returns when a key script runs out outside blind mode
constexpr int ctrl_e = 5;
constexpr int backspace = 8;
constexpr int tab = 9;
constexpr int enter = 13;
constexpr int esc = 27;
constexpr int mouse = -3;
constexpr int f1 = -59;  // F1 .. F10 are -59 .. -68
constexpr int f2 = -60;
constexpr int f10 = -68;
constexpr int home = -71;
constexpr int up = -72;
constexpr int pgup = -73;
constexpr int left = -75;
constexpr int right = -77;
constexpr int end = -79;
constexpr int down = -80;
constexpr int pgdn = -81;
constexpr int ins = -82;
constexpr int del = -83;

constexpr int function(int n) { return f1 - (n - 1); }  // F1 .. F10
constexpr bool is_function(int code) { return code <= f1 && code >= f10; }
constexpr int function_number(int code) { return f1 - code + 1; }
}  // namespace key

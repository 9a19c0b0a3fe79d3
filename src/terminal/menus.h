// Menus: a framed vertical list of fixed-width items, paged when longer than
// the screen, driven by arrows, paging keys, Enter, Esc, function keys (or
// the digits 1..9, 0 for F1..F10) and the mouse, with a line of hot keys on
// the bottom row.  A chosen menu collapses to a three-row box showing the
// choice, which stays until the caller restores its saved rectangle.
//
// Menu text: the first character is the item width w, then the items, each
// exactly w characters.  Positions count from 1; 0 means left with Esc.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "terminal/screen.h"
#include "terminal/terminal_state.h"

using HotKeyAction = std::function<void(int position)>;

// F1 .. F10 of one menu; a key counts when it has both a name and an action.
struct MenuKeys {
    std::array<std::string, 10> names;
    std::array<HotKeyAction, 10> actions;
};

// keys may be null: no hot-key line and no hot keys.
void menu_select(int x, int y, const std::string& title, const std::string& items, const MenuKeys* keys,
                 SavedRect& saved, int& position);

// The usual menu: F1 "Help" for the current item (a help name ending in "*"
// gets the item number in its place), F2 "Manual", F3..F10 from the
// hot_key_table.  help_name may be empty.
void menu_help(int x, int y, const std::string& title, const std::string& items, const std::string& help_name,
               SavedRect& saved, int& position);

// The items text of a menu whose items are all width characters wide: the
// width as its first byte, then each name padded with blanks.
std::string menu_items(int width, const std::vector<std::string>& names);

// The session's F3 .. F10 (slot 0 is F3).
HotKey& hot_key(int function_key);

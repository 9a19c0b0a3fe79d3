// The colours of the screen as roles, in one table.  The numbers are the 16
// colours of the character screen: 0 black, 1 blue, 4 red, 5 magenta,
// 7 light grey, 8 dark grey, 14 yellow, 15 white.  Without colours
// (quorvel.ini "colors off") set_colors turns every pair into black and
// white, keeping which of the two is the lighter.
#pragma once

#include <array>

// The sixteen screen colours as red, green and blue (0 to 255); each
// platform layer shows them as near as its display can.
struct Rgb {
    int r, g, b;
};
inline constexpr std::array<Rgb, 16> screen_palette{{{0, 0, 0},
                                                     {0, 0, 255},
                                                     {0, 255, 0},
                                                     {64, 64, 128},
                                                     {255, 0, 0},
                                                     {128, 0, 128},
                                                     {128, 64, 64},
                                                     {128, 128, 128},
                                                     {64, 64, 64},
                                                     {64, 64, 255},
                                                     {64, 255, 64},
                                                     {64, 64, 255},
                                                     {255, 64, 64},
                                                     {128, 64, 128},
                                                     {255, 255, 0},
                                                     {255, 255, 255}}};

struct ColourPair {
    int fg;
    int bg;
};

namespace colour_role {
// The grey screen: plain text, panels and their frames.
inline constexpr ColourPair screen{0, 7};
// Red on grey: panel titles and the values a panel stresses.
inline constexpr ColourPair heading{4, 7};
// Blue on grey: the names shown in panels and the greeting's lines.
inline constexpr ColourPair label{1, 7};
// Magenta on grey: the greeting's last lines.
inline constexpr ColourPair remark{5, 7};
// Red on grey: the prompts of input lines on the grey screen and the errors under them.
inline constexpr ColourPair input_label{4, 7};
// White on blue: message boxes and the progress panels of long work.
inline constexpr ColourPair message{15, 1};
// White on red: yes/no questions and the "Press Esc" notice.
inline constexpr ColourPair question{15, 4};
// White on black: input prompts and the finished progress bar's row.
inline constexpr ColourPair prompt{15, 0};
// Yellow on black: the text being typed into an input field.
inline constexpr ColourPair input_field{14, 0};
// Black on white: the cursor cell of an input field and the viewer's page.
inline constexpr ColourPair page{0, 15};
// Black on red: the progress bar.
inline constexpr ColourPair progress_bar{0, 4};
// The hot-key line: key names black on dark grey, "F1-" white on dark grey.
inline constexpr ColourPair hot_key_name{0, 8};
inline constexpr ColourPair hot_key_label{15, 8};
// The "*" in a frame's corner that closes a menu or a window with the mouse.
inline constexpr ColourPair menu_close_mark{4, 8};
inline constexpr ColourPair viewer_close_mark{4, 15};
// Yellow on blue: a menu's title line.
inline constexpr ColourPair menu_title{14, 1};
// White on dark grey: a menu's frame and its items.
inline constexpr ColourPair menu{15, 8};
// Black on white: the menu's current item.
inline constexpr ColourPair menu_current_item{0, 15};
// Black on dark grey: "PgUp" and "PgDn" in a menu's frame.
inline constexpr ColourPair menu_page_mark{0, 8};
// The table editor: its title bar and current field white on blue, the
// cursor cell of the field being edited blue on yellow.
inline constexpr ColourPair table_title{15, 1};
inline constexpr ColourPair table_current_field{15, 1};
inline constexpr ColourPair table_edit_cursor{1, 14};
// White on black: the viewer's title.
inline constexpr ColourPair viewer_title{15, 0};
}  // namespace colour_role

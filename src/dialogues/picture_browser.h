// The grid browser of pictures on the graphics screen: pictures laid out in
// cells page by page, a bar of commands at the top with the counter of the
// current picture, a bar of keys at the bottom.  Offers picture_browser and
// the layout it computes.
#pragma once

#include <functional>
#include <string>

// The grid for cells of the given size on the screen as it is now.
struct BrowserLayout {
    int columns = 1, rows = 1;
    int pitch_x = 0, pitch_y = 0;  // of the grid cells
    int bar_height = 0;            // of the top and the bottom bar
    int per_page() const { return columns * rows; }
};
BrowserLayout browser_layout(int cell_width, int cell_height);

struct PictureBrowser {
    int count = 0;
    int cell_width = 0, cell_height = 0;
    std::function<void(int index, int x, int y)> draw;  // picture index (1-based), its top-left corner
    // Words split at commas and semicolons; their capital letters are the command letters.
    std::string commands;
    std::function<void(int index, char command)> command;
    std::string help;  // shown by F1
};

// Runs until Esc, which puts the screen back as it was; starts on picture
// current and returns the picture current when left.
int picture_browser(const PictureBrowser& browser, int current = 1);

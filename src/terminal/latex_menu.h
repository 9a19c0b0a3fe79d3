// The LaTeX settings menu that comes before a picture is written: the
// picture's size in points, the letter size, and the choice to write.
#pragma once

#include <string>

// Shows the menu until the user chooses "Write to file" (1) or leaves with
// Esc (0); width, height and letter_size (a LaTeX size name) keep what the
// user set either way.
int latex_menu(int& width, int& height, std::string& letter_size);

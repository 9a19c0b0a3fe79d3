// The fixed screens of the session: the greeting and the Abstract panel.
#pragma once

// The greeting on a cleared screen; waits for one key, then clears the screen.
void show_greeting();
// The framed Abstract panel beside the model menu.
void draw_abstract_panel();

// Process input: the dialogue in which the user states what to calculate,
// a decay "Z -> e1,E1" or a collision "e1,E1 -> e2,E2", with composite
// beams (a proton as a list of partons), up to three unspecified outgoing
// particles ("2*x"), the collision energy and diagram exclusions ("A,W+>1"),
// beside the panel of the model's particles.  The texts are read by the
// readers of diagrams/process_text.h; their faults are shown under the
// input lines.
#pragma once

#include <string>

#include "diagrams/process.h"

// 0 when a valid process was entered into process (whose previous values
// are the defaults of the input lines), -1 when the user left with Esc.
int enter_process(ProcessData& process);

// Draws the particle panel; a scroll key (PgUp, PgDn, Up, Down) moves it.
void show_particle_list(int scroll_key = 0);

// "Error: " and the message in red on grey at the cursor, then a beep.
void input_error(const std::string& message);

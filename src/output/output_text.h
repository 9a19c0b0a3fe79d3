// Text output through the line writer of the current target, and the
// pieces every computer-algebra file shares.  Offers start_output,
// finish_output, out_printf, write_banner and write_diagram_picture.
//
// Line wrapping: free-form targets (C, FORM, MATHEMATICA, REDUCE) keep lines
// within 76 columns, breaking after one of "*+-)(^=<> " before a character
// that is none of "*+-);^=<>", and continue in column 2 after a blank;
// Fortran cuts after column 72 and continues with "     >" (column 7).
#pragma once

#include <string>

#include "diagrams/diagram_tree.h"

// Opens results/name for writing as the current output file; 1 on success,
// 0 when it cannot be created (the text written until finish_output is then
// dropped, and the writer reports the failure through its status).
int start_output(const std::string& name);
void finish_output();

// Formats (at most 2048 characters) and writes through the line writer;
// every "\n" ends the current line.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The three banner lines, each beginning with the comment character.
void write_banner(char comment);

// The character picture of the squared diagram, each line beginning with
// the comment character; a line end first when the current line is not empty.
void write_diagram_picture(const SquaredRecord& record, char comment);

// The character picture of a squared diagram, which the code writers put
// into their output as a comment: the amplitude A on the left, the mirrored
// conjugate amplitude B on the right, a column of '!' marking the cut
// between them.  Offers ascii_picture.
//
// Conventions: '-' for boson lines (even 2*spin), '=' for fermion lines,
// '<' or '>' in the middle of the line of a particle that differs from its
// antiparticle (pointing along the flow of the first-listed member of the
// pair), '|' for vertical connections, '+' at vertices; particle names stand
// above their lines, and each line cut between the halves carries its
// momentum number (a digit, or a capital letter from A for 10 and above).
#pragma once

#include <functional>
#include <string>

#include "diagrams/diagram_tree.h"

// Writes the picture of record, whose process has the shape of the current
// process (diagrams.process), as lines "%c%s\n" (comment character, picture
// line) handed one by one to output.
void ascii_picture(const SquaredRecord& record, char comment, const std::function<void(const std::string&)>& output);

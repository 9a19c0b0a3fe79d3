// Pictures of Feynman and squared diagrams in the line graphics: the cell
// geometry from the text metrics of "H", draw_diagram for a DiagramRecord
// or a SquaredRecord, and write_latex_pictures for the LaTeX file of all
// pictures of a subprocess (made through the LaTeX capture).
//
// Conventions: incoming lines enter at the cell's left edge, vertices stand
// in four vertex columns, outgoing lines end at the right edge, one per row.
// Scalars are dotted, vectors dashed, fermions solid; the line of a particle
// that differs from its antiparticle carries an arrow along the flow of the
// first-listed member of the pair.  A squared picture draws A on the left,
// B mirrored on the right, and joins A's outgoing lines to B's by the leg map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "diagrams/diagram_tree.h"

// Sizes in graphics units of the current drawing target (screen or capture).
struct CellGeometry {
    int w = 0, h = 0;  // width and height of "H"
    int b = 0;         // column step
    int s = 0;         // row step
    int feynman_width = 0;
    int squared_width = 0;
    int height = 0;
    int right_half = 0;     // where B starts in a squared picture
    int joining_start = 0;  // where A's outgoing lines end in a squared picture
    int column_x(int i) const { return 2 * w + b * i + 4; }
    // Row 1 is the lowest; rows go up by s.
    int row_y(int k) const { return height - h - 3 - (k - 1) * s; }
    int width(bool squared) const { return squared ? squared_width : feynman_width; }
};

// The geometry for a process with this many outgoing particles.
CellGeometry cell_geometry(int outgoing);

// Draw the picture with its top-left corner at (x, y), in the current
// foreground colour; the particles are those of the current model, the
// shape that of the current process.
void draw_diagram(const DiagramRecord& record, int x, int y);
void draw_diagram(const SquaredRecord& record, int x, int y);

// The pictures of one subprocess, 1-based.
struct SubprocessPictures {
    std::string name;
    bool squared = false;
    int count = 0;
    std::function<void(int index, int x, int y)> draw;
    std::function<std::uint8_t(int index)> status;
};

// Writes the pictures not deleted into a new file "fd_<n>.tex" (Feynman
// diagrams) or "csd_<n>.tex" (squared diagrams) of the results directory and
// tells the user its name; a file that cannot be written is reported in a box.
void write_latex_pictures(const SubprocessPictures& pictures);

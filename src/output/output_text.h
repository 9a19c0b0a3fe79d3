// Text output through the line writer of the current target, and the
// pieces every computer-algebra file shares.  Offers OutputFiles,
// start_output, finish_output, out_printf, write_banner and
// write_diagram_picture.
//
// Line wrapping: free-form targets (C, FORM, MATHEMATICA, REDUCE) keep lines
// within 76 columns, breaking after one of "*+-)(^=<> " before a character
// that is none of "*+-);^=<>", and continue in column 2 after a blank;
// Fortran cuts after column 72 and continues with "     >" (column 7).
#pragma once

#include <string>

#include "base/safe_file.h"
#include "diagrams/diagram_tree.h"

// The files one writer's run puts into results: each is written under a
// temporary name, and commit renames them all into place.  When the run ends
// without its commit (DiskError or OutOfMemory on the way), no file of the
// run is left in results and the files there before stay as they were.
class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    ~OutputFiles();

    void commit() { set_.commit(); }

private:
    friend SafeFile& start_output(OutputFiles& files, const std::string& name);
    SafeFileSet set_;
};

// Opens results/name as the current output file, a new file of the run;
// throws DiskError naming results/name when it cannot be created.
SafeFile& start_output(OutputFiles& files, const std::string& name);
// Closes the current output file; throws DiskError naming it when a write
// to it failed.
void finish_output();

// Formats (at most 2048 characters) and writes through the line writer;
// every "\n" ends the current line.  A write that fails throws DiskError
// naming the file.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The three banner lines, each beginning with the comment character.
void write_banner(char comment);

// The character picture of the squared diagram, each line beginning with
// the comment character; a line end first when the current line is not empty.
void write_diagram_picture(const SquaredRecord& record, char comment);

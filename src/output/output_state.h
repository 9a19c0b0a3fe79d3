// The state of one output run, shared by all writers: the current target,
// the file being written with its name and column, and the output name table that
// gives every model parameter and scalar product its name in the target.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class SafeFile;

// Target letters.
namespace target {
constexpr char c = 'c';
constexpr char fortran = 'f';
constexpr char form = 'F';
constexpr char mathematica = 'M';
constexpr char reduce = 'R';
constexpr char interpreter = 'I';
}  // namespace target

// One entry per order key 0 .. parameters + 16 (the keys of the symbol
// tables: parameters by position, scalar products above them).
struct OutputName {
    std::string name;  // at most 15 characters
    double value = 0;  // the parameter's value (GeV for masses and widths)
    bool used = false;
};

struct OutputState {
    char target = target::reduce;
    std::FILE* file = nullptr;
    SafeFile* current = nullptr;  // the temporary behind file, and the results file it becomes
    int column = 1;               // of the next character, 1-based
    std::vector<OutputName> names;
};
extern OutputState output;

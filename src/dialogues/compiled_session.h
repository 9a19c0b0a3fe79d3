// The compiled matrix element of one numerical session, as the Vegas menu
// offers it: the C writer's output for the current process built into
// results/matrix_element.so in the background (compiled_build.h), loaded
// once for each thread of the runs (compiled_library.h), and the choice
// between it and the interpreter, which stays the default and the fallback.
// Offers CompiledSessionScope, MatrixElementLine, matrix_element_item,
// take_finished_build and chosen_matrix_elements.
#pragma once

#include <memory>
#include <vector>

#include "diagrams/process.h"
#include "model/parameters.h"
#include "numeric/matrix_element.h"

struct CompiledSessionState;

// While it lives, the numerical session of this process and these
// parameters can build and use the compiled matrix element; when it goes,
// a build under way is stopped and the library unloaded.
class CompiledSessionScope {
public:
    CompiledSessionScope(const ProcessData& process, const std::vector<Parameter>& parameters);
    ~CompiledSessionScope();
    CompiledSessionScope(const CompiledSessionScope&) = delete;
    CompiledSessionScope& operator=(const CompiledSessionScope&) = delete;

private:
    std::unique_ptr<CompiledSessionState> state_;
};

// The line above the Vegas protocol that names the matrix element of the
// runs (" Matrix element: interpreter", " Matrix element: compiled
// (results/matrix_element.so)", with the state of a build under way);
// show draws it anew, and it is cleared when the line goes.
class MatrixElementLine {
public:
    void show() const;
    ~MatrixElementLine();
};

// What the Vegas menu's item " Matrix element" does: until the library is
// loaded, it writes the C code (under the C writer's panel) and starts the
// compiler unless it runs already, then waits for it with a word on the
// screen (Esc goes back to the menu while it compiles on); once the
// library is loaded it switches between the compiled code and the
// interpreter.  A library is loaded for threads threads and chosen at
// once; one that fails to build or load is told in a box, and the
// interpreter stays.
void matrix_element_item(unsigned threads);

// At every return to the Vegas menu: a build that has ended meanwhile is
// loaded as by matrix_element_item.
void take_finished_build(unsigned threads);

// What a run of threads threads evaluates through: the compiled code when
// chosen and loaded for as many, else the interpreter.
MatrixElementSource& chosen_matrix_elements(unsigned threads);

// The symbolic state of each thread and its reset between diagrams.
#include "algebra/symbolic_state.h"

thread_local SymbolicState symbolic;

void release_diagram_algebra() {
    pool_reset();
    sp_forget();
    symbolic.current_table = nullptr;
    symbolic.spinor_width = 0;
    symbolic.index_width = 0;
    symbolic.levi_civita = false;
}

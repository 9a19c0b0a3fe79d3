// The one instance of the symbolic state and its reset between diagrams.
#include "algebra/symbolic_state.h"

SymbolicState symbolic;

void release_diagram_algebra() {
    pool_reset();
    sp_forget();
    symbolic.current_table = nullptr;
    symbolic.spinor_width = 0;
    symbolic.index_width = 0;
    symbolic.levi_civita = false;
}

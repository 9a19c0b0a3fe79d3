// The state of the symbolic calculation, in one place and one for every
// thread (squared diagrams are calculated on several threads at once): the
// parse status, the node pool, the diagram's symbol tables and widths, the
// scalar-product table and the hook for unknown symbols.
#pragma once

#include <functional>
#include <string>

#include "algebra/node_pool.h"
#include "algebra/parser.h"
#include "algebra/scalar_products.h"
#include "algebra/symbol_table.h"

struct SymbolicState {
    ParseStatus parse;  // of the latest parse_expression or evaluate_expression

    // Called with the name when an expression or a table names a symbol that
    // is neither a model parameter nor a scalar product.  The session installs
    // its emergency exit (code 14, " Check model !$") here, on its own thread;
    // if the hook is missing (as on every other thread) or returns,
    // UnknownSymbol is thrown.
    std::function<void(const std::string& name)> unknown_symbol_hook;

    // The rest belongs to the squared diagram being calculated; its nodes
    // live in the diagram's arena.
    NodePool pool;
    SymbolTable numerator_table;   // model parameters and scalar products
    SymbolTable factor_table;      // model parameters of the total factor
    const SymbolTable* current_table = nullptr;  // the one monomials are packed by
    unsigned spinor_width = 0;     // Ws
    unsigned index_width = 0;      // Wi
    // Two or more fermion loops carry gamma-5: index tables hold one
    // Levi-Civita symbol in their last word, and gamma-5 traces are kept.
    bool levi_civita = false;
    ScalarProductTable products;
};
extern thread_local SymbolicState symbolic;

// After the arena was released to the diagram's mark: forgets the nodes,
// the scalar-product entries and the table selection (the tables and hooks
// stay).
void release_diagram_algebra();

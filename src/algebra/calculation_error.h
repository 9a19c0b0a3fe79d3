// The errors that stop the symbolic calculation of one squared diagram.
// The algebra throws them from any depth; the calculation driver catches
// CalculationError, gives the diagram the "failed" status and shows what().
#pragma once

#include <stdexcept>
#include <string>

// Base of every error that makes one diagram's result impossible to compute
// correctly.  After it was thrown, the lists handed to the failed operation
// are still well-formed (sorted, no lost nodes) but their values are
// unspecified; the driver abandons the diagram and releases its arena.
class CalculationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A coefficient of a stored polynomial left the signed 32-bit range.  The
// arithmetic is done in a wider type, so this is reported instead of ever
// storing a wrapped-around number.
class CoefficientOverflow : public CalculationError {
public:
    explicit CoefficientOverflow(const char* operation)
        : CalculationError(std::string("Integer coefficient exceeds 32 bits in ") + operation) {}
};

// An expression names a symbol that is neither a model parameter nor a
// scalar product of momenta.  The unknown-symbol hook of the symbolic state
// runs first (the session ends there with " Check model !$"); this is thrown
// when no hook is installed or the hook returns.
class UnknownSymbol : public CalculationError {
public:
    explicit UnknownSymbol(const std::string& symbol)
        : CalculationError("Unknown symbol '" + symbol + "'"), name(symbol) {}
    std::string name;
};

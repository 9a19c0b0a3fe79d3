// The squared matrix element through the library compiled from the C
// writer's output (CompiledMatrixElements): loaded with dlopen, checked
// against the interpreter's subprocesses and parameters, and evaluated with
// the session's parameter values, width switches and running strong
// coupling handed over through asgn_, gwidth and rwidth of cservice.c.
//
// The generated code keeps its parameters, scalar products and propagator
// factors in globals, so one loaded library serves one thread: every thread
// of a run gets a copy of the file of its own, loaded apart (a copy is a
// different file, so the loader gives it globals of its own).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "numeric/matrix_element.h"

struct LoadedLibrary;

class CompiledMatrixElements final : public MatrixElementSource {
public:
    // Loads the library at path once for each of threads threads; nothing,
    // with fault set to a box text, when it cannot be loaded or does not
    // fit the interpreter's process (its particles in the same order, every
    // parameter it has among the model's).
    static std::unique_ptr<CompiledMatrixElements> load(const std::string& path, unsigned threads,
                                                        std::string& fault);
    ~CompiledMatrixElements() override;

    const std::string& path() const { return path_; }
    unsigned threads() const { return static_cast<unsigned>(copies_.size()); }
    // thread below threads().
    std::unique_ptr<MatrixElement> evaluator(int s, unsigned thread) override;

private:
    CompiledMatrixElements() = default;

    std::string path_;
    std::vector<std::unique_ptr<LoadedLibrary>> copies_;
    // The interpreter's variable of each parameter asgn_ sets: entry k for
    // parameter k (0 is the energy, unused here).
    std::vector<int> parameter_variables_;
    int strong_coupling_ = 0;  // the parameter number of "GG", 0 for none
};

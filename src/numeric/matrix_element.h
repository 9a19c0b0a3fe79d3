// The squared matrix element of one subprocess as a Vegas run evaluates it
// on one of its threads (MatrixElement), and where the run takes one such
// evaluator for each thread (MatrixElementSource): the interpreter of the
// stored results (interpreted_matrix_elements), or the code of the C writer
// compiled into a library that the dialogue layer loads.  Either gives the
// quantity of interpreter.h: summed over the squared diagrams, averaged over
// the orderings of identical outgoing particles, momenta in GeV.
#pragma once

#include <memory>
#include <vector>

#include "numeric/four_vector.h"

class MatrixElement {
public:
    virtual ~MatrixElement() = default;
    // 0, or evaluation_status::constraints when the functions of the
    // parameters could not be evaluated as it was made.
    virtual int status() const = 0;
    // Whether the subprocess has the strong coupling "GG" among its
    // parameters, which then runs: set_strong_coupling gives its value for
    // the following points.
    virtual bool has_strong_coupling() const = 0;
    virtual void set_strong_coupling(double value) = 0;
    // At momenta p_1..p_n (momenta[0] is particle 1) in the subprocess's
    // order; status becomes an evaluation code (interpreter.h) on failure,
    // and the value is then not to be used.
    virtual double squared_matrix_element(const std::vector<FourVector>& momenta, int& status) = 0;
};

class MatrixElementSource {
public:
    virtual ~MatrixElementSource() = default;
    // An evaluator of subprocess s (1..S) for thread (0-based) of a run,
    // with the parameter values and width switches of this moment, which
    // must not change while it is used.  Made on one thread while no other
    // evaluates; evaluators of different threads may evaluate at once.
    virtual std::unique_ptr<MatrixElement> evaluator(int s, unsigned thread) = 0;
};

// The interpreter's: a PointEvaluator of its own for every thread.
MatrixElementSource& interpreted_matrix_elements();

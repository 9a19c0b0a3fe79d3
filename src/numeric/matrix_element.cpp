// The interpreter as a source of evaluators for the threads of a run (see
// matrix_element.h).
#include "numeric/matrix_element.h"

#include "numeric/interpreter.h"

namespace {

class InterpretedMatrixElements final : public MatrixElementSource {
public:
    std::unique_ptr<MatrixElement> evaluator(int s, unsigned /*thread*/) override
    {
        return std::make_unique<PointEvaluator>(s);
    }
};

}  // namespace

MatrixElementSource& interpreted_matrix_elements()
{
    static InterpretedMatrixElements interpreter_source;
    return interpreter_source;
}

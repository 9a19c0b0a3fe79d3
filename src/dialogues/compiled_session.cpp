// The compiled matrix element of the numerical session (see
// compiled_session.h).
#include "dialogues/compiled_session.h"

#include <filesystem>
#include <string>

#include "base/stage_error.h"
#include "base/work_paths.h"
#include "dialogues/compiled_build.h"
#include "dialogues/compiled_library.h"
#include "dialogues/writer_progress.h"
#include "numeric/interpreter.h"
#include "output/c_writer.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"

// The process and parameters are held by reference, so both must outlive the session scope. The
// pointers tell the stage: both null before a build, build set while the compiler's outcome is not
// yet taken, library set once loaded. chosen is true only while library is set.
struct CompiledSessionState {
    const ProcessData& process;
    const std::vector<Parameter>& parameters;
    std::unique_ptr<CompilerRun> build;
    std::unique_ptr<CompiledMatrixElements> library;
    bool chosen = false;
};

namespace {

// Set by the scope's constructor and null again after its destructor, so the functions below test
// it before use. It has room for one scope at a time.
CompiledSessionState* current = nullptr;

constexpr int line_row = 9, line_width = 54;
constexpr int box_x = 15, box_y = 15;

// Resizing to exactly 54 characters makes a short text wipe the rest of a longer one drawn before
// it, and cuts a long library path.
void draw_line(std::string text)
{
    text.resize(line_width, ' ');
    print_at(1, line_row, text, colour_role::heading);
    set_colors(colour_role::screen);
}

std::string line_text()
{
    if (!current) return " Matrix element: interpreter";
    if (current->library && current->chosen) {
        const std::filesystem::path library(current->library->path());
        return " Matrix element: compiled (" + library.lexically_normal().string() + ")";
    }
    if (current->library) return " Matrix element: interpreter (compiled code ready)";
    if (current->build) return " Matrix element: interpreter (C code compiling)";
    return " Matrix element: interpreter";
}

// The C code of the current process written anew into results/, under the
// C writer's panel; false after a box when it was not all written.
bool write_c_code(CompiledSessionState& state)
{
    const WriterInput input{state.process, state.parameters};
    std::string fault;
    try {
        COutputPanel panel;
        ResultWalkBar bar;
        if (write_c_output(input, panel, bar)) return true;
        fault = " The C code was not all written.$";
    } catch (const DiskError& error) {
        fault = " The C code cannot be written:$ " + error.file + "$";
    } catch (const OutOfMemory&) {
        fault = " The C code cannot be written:$ the memory is exhausted$";
    }
    // The panel and the bar ended with the try block, so the box is drawn after both are gone.
    message_box(box_x, box_y, fault);
    return false;
}

// Every failure here shows its own box and leaves state.build null, which is all the caller has to
// test.
void start_build(CompiledSessionState& state)
{
    if (!write_c_code(state)) return;
    const std::vector<std::string> files = c_code_files();
    for (const std::string& file : files)
        if (!std::filesystem::exists(results_file(file))) {
            message_box(box_x, box_y, " The C code is not complete:$ " + results_file(file) + " is missing$");
            return;
        }
    std::string fault;
    state.build = CompilerRun::start(files, fault);
    if (!state.build) message_box(box_x, box_y, fault);
}

// The library of a build that ended, loaded and chosen, or the box of its fault.
void take_outcome(CompiledSessionState& state, const CompilerOutcome& outcome, unsigned threads)
{
    // The outcome belongs to the caller, not to the run, so it stays valid after this reset. With
    // build and library both null after a failure, the next choice of the menu item writes and
    // compiles the code afresh.
    state.build.reset();
    std::string fault = outcome.fault;
    // A failed load replaces the build's fault text with its own, so the box below fits either
    // failure.
    if (outcome.built) state.library = CompiledMatrixElements::load(CompilerRun::library_path(), threads, fault);
    state.chosen = state.library != nullptr;
    if (!state.library) message_box(box_x, box_y, fault);
}

}  // namespace

CompiledSessionScope::CompiledSessionScope(const ProcessData& process, const std::vector<Parameter>& parameters)
    : state_(new CompiledSessionState{process, parameters, nullptr, nullptr, false})
{
    current = state_.get();
}

// The pointer is cleared before the member state_ is destroyed, which then frees the library and
// stops a running build.
CompiledSessionScope::~CompiledSessionScope() { current = nullptr; }

void MatrixElementLine::show() const { draw_line(line_text()); }

MatrixElementLine::~MatrixElementLine() { draw_line(""); }

void matrix_element_item(unsigned threads)
{
    if (!current) {
        message_box(box_x, box_y, " No compiled matrix element$ outside the numerical session$");
        return;
    }
    CompiledSessionState& state = *current;
    if (state.library) {
        state.chosen = !state.chosen;
        return;
    }
    // A build left running by Esc is waited for again, without rewriting the sources the compiler
    // is reading.
    if (!state.build) start_build(state);
    if (!state.build) return;
    draw_line(" Matrix element: compiling the C code (Esc: do not wait)");
    // Esc gives no outcome: state.build stays set, and a later call here or take_finished_build
    // collects the result.
    if (const std::optional<CompilerOutcome> outcome = state.build->wait([] { return escape_pressed(); }))
        take_outcome(state, *outcome, threads);
}

void take_finished_build(unsigned threads)
{
    if (!current || !current->build) return;
    if (const std::optional<CompilerOutcome> outcome = current->build->finished())
        take_outcome(*current, *outcome, threads);
}

MatrixElementSource& chosen_matrix_elements(unsigned threads)
{
    // A library loaded for 4 threads serves runs of 1 to 4; a run of 8 gets the interpreter, since
    // each thread needs its own copy.
    if (current && current->chosen && current->library && current->library->threads() >= threads)
        return *current->library;
    return interpreted_matrix_elements();
}

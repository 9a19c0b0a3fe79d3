// The session routine: finds the installation, reads the command line, opens
// the screen, resumes at the saved stage and walks the top-level menus, from
// the model menu to the output menu.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "algebra/symbolic_state.h"
#include "base/files.h"
#include "base/memory.h"
#include "base/stage_error.h"
#include "base/version.h"
#include "calculation/calculation.h"
#include "diagrams/diagram_files.h"
#include "diagrams/process.h"
#include "dialogues/calculation_panel.h"
#include "dialogues/damaged_results.h"
#include "dialogues/diagram_stages.h"
#include "dialogues/model_menu.h"
#include "dialogues/model_tables_menu.h"
#include "dialogues/process_input.h"
#include "dialogues/reduce_program_panel.h"
#include "dialogues/session_menus.h"
#include "dialogues/status_panels.h"
#include "dialogues/subprocess_menus.h"
#include "dialogues/writer_progress.h"
#include "model/model_list.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "numeric/numeric_failure.h"
#include "output/algebra_writers.h"
#include "output/c_writer.h"
#include "output/fortran_writer.h"
#include "output/reduce_program.h"
#include "session/batch_run.h"
#include "session/launcher.h"
#include "session/panels.h"
#include "session/results.h"
#include "session/session.h"
#include "session/session_state.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/terminal_state.h"

namespace {

constexpr int menu_column = 56, menu_row = 4;

// The top-level dialogue moves between these places.
enum class Place { model_menu, model_actions, process_loop, squaring_menu, calculation_stage };

void build_paths(const char* installation) {
    work_paths.install_prefix = std::string(installation) + "/";
    work_paths.help_prefix = work_paths.install_prefix + "help/";
    term.help_directory = work_paths.help_prefix;
}

// The working directory needs "tmp" and "results"; make them when missing.
void ensure_work_directories() {
    for (const char* name : {"tmp", "results"}) {
        std::string path = work_paths.work_prefix + name;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) make_dir(path);
    }
}

// "-blind" switches blind running on and makes the next word the key script.
void scan_command_line(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "-blind") continue;
        term.blind = true;
        set_key_script(i + 1 < words.size() ? words[i + 1] : std::string());
        ++i;
    }
}

// "-batch FILE": the run file of a batch run, which has no screen.
std::optional<std::string> batch_run_file(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-batch") return words[i + 1];
    return std::nullopt;
}

// A menu of 22-wide items, each a blank and the name.
std::string menu_text(std::initializer_list<const char*> names) {
    std::vector<std::string> items;
    for (const char* name : names) items.push_back(std::string(" ") + name);
    return menu_items(22, items);
}

[[noreturn]] void end_session(int status) {
    save_session(session.stage);
    scr_close();
    std::exit(status);
}

// --- Hot keys -------------------------------------------------------------

// An action that takes its own key out of the table while it runs, so that
// it cannot enter itself again from a menu it opens.
HotKeyAction guarded(int function_key, void (*action)(int)) {
    return [function_key, action](int position) {
        HotKey own = hot_key(function_key);
        hot_key(function_key) = {};
        action(position);
        hot_key(function_key) = own;
    };
}

void view_model_tables(int) { model_tables_menu(session.model, false); }

void view_diagrams(int) {
    int current = diagrams.current_subprocess;
    feynman_menu(false);
    diagrams.current_subprocess = current;
}

void view_results(int) { results_menu(false); }

void ask_quit(int) {
    if (ask_yes_no(56, scr_rows() - 5, " Quit session?  $")) end_session(0);
}

void set_model_and_diagram_keys(bool on) {
    hot_key(3) = {"Model", on ? guarded(3, view_model_tables) : nullptr};
    hot_key(4) = {"Diagrams", on ? guarded(4, view_diagrams) : nullptr};
}

void fill_hot_key_table() {
    set_model_and_diagram_keys(false);
    hot_key(6) = {"Results", guarded(6, view_results)};
    hot_key(7) = {"Delete", nullptr};
    hot_key(8) = {"Restore", nullptr};
    hot_key(9) = {"Quit", guarded(9, ask_quit)};
}

// --- Panels -----------------------------------------------------------------

void draw_diagram_stage_panels() {
    show_model_panel(session.model);
    show_process_panel();
    show_feynman_panel();
}

void draw_calculation_stage_panels() {
    draw_diagram_stage_panels();
    show_squared_panel();
}

// --- The menus ----------------------------------------------------------------

Place model_menu() {
    set_model_and_diagram_keys(false);
    session.stage = stage_number::model;
    session.model_menu.position = session.model;
    for (;;) {
        draw_abstract_panel();
        menu_help(menu_column, menu_row, "", model_menu_text(), "s_1", session.model_menu.saved,
                  session.model_menu.position);
        int chosen = session.model_menu.position;
        if (chosen == 0) {
            session.model = 0;
            if (ask_yes_no(menu_column, menu_row, "  Quit session  $")) end_session(0);
            continue;
        }
        if (chosen > session.model_count) {
            restore_rect(session.model_menu.saved);
            clear_rect(1, 4, 55, 18);
            session.model = session.model_count + 1;
            const ModelListChange made = new_model();
            session.model_count = made.count;
            if (made.model) {
                session.model = made.model;
                show_model_panel(session.model);
            }
            session.model_menu.position = session.model;
            continue;
        }
        session.model = chosen;
        load_model_tables(chosen);
        restore_rect(session.model_menu.saved);
        return Place::model_actions;
    }
}

Place model_actions() {
    const std::string items = menu_text({"Enter Process", "Edit model", "Delete model"});
    for (;;) {
        set_model_and_diagram_keys(false);
        session.stage = stage_number::model;
        show_model_panel(session.model);
        session.actions_menu.position = 1;
        menu_help(menu_column, menu_row, "", items, "s_2_*", session.actions_menu.saved,
                  session.actions_menu.position);
        switch (session.actions_menu.position) {
        case 0:
            goto_xy(1, 1);
            clear_eol();
            return Place::model_menu;
        case 1:
            restore_rect(session.actions_menu.saved);
            if (prepare_model(session.model)) return Place::process_loop;
            continue;
        case 2: model_tables_menu(session.model, true); break;
        case 3: {
            const ModelListChange deleted = delete_model(session.model);
            session.model_count = deleted.count;
            if (deleted.model) {
                restore_rect(session.actions_menu.saved);
                goto_xy(1, 1);
                clear_eol();
                session.model = 1;
                return Place::model_menu;
            }
            load_model_tables(session.model);
            break;
        }
        }
        restore_rect(session.actions_menu.saved);
    }
}

// Process input, diagram generation and the results check, round after round
// until a process with diagrams and an empty results directory is reached.
Place process_loop() {
    for (;;) {
        set_model_and_diagram_keys(false);
        session.stage = stage_number::model;
        if (enter_process(diagrams.process) != 0) {
            draw_abstract_panel();
            return Place::model_actions;
        }
        if (run_generation(diagrams.process) != 0) {
            clear_rect(1, 19, 80, 24);
            continue;
        }
        if (!results_menu(true)) continue;
        scr_clear(colour_role::screen);
        draw_diagram_stage_panels();
        return Place::squaring_menu;
    }
}

// A damaged diagram file: its name, what is wrong and the way back.
void show_damaged_file(const DamagedFile& damage, const std::string& way_back) {
    message_box(2, 15, " " + damage.file + " is damaged:$ " + damage.problem + " $ " + way_back + " $");
}

// Whether the Feynman-diagram files may be squared; when they are damaged a
// box says so, and the way back is process input.
bool feynman_files_sound() {
    try {
        check_feynman_files(diagrams.process);
        return true;
    } catch (const DamagedFile& damage) {
        show_damaged_file(damage, "Entering the process again makes the diagrams anew.");
        return false;
    }
}

Place squaring_menu() {
    const std::string items = menu_text({"Squaring", "View diagrams"});
    set_model_and_diagram_keys(false);
    hot_key(3) = {"Model", guarded(3, view_model_tables)};
    session.stage = stage_number::squaring;
    session.squaring_menu.position = 1;
    for (;;) {
        menu_help(menu_column, menu_row, "", items, "s_squa_*", session.squaring_menu.saved,
                  session.squaring_menu.position);
        switch (session.squaring_menu.position) {
        case 0:
            clear_rect(1, 2, 55, 11);
            draw_abstract_panel();
            return Place::model_actions;
        case 1:
            restore_rect(session.squaring_menu.saved);
            if (!feynman_files_sound()) {
                clear_rect(1, 2, 55, 11);
                return Place::process_loop;
            }
            if (run_squaring(diagrams.process)) {
                delete_file(tmp_file("catalog.tp"));
                delete_file(tmp_file("catalog.sum"));
                delete_file(tmp_file("archive.bt"));
                save_session(stage_number::squaring);
                load_session();
                return Place::calculation_stage;
            }
            scr_clear(colour_role::screen);
            draw_diagram_stage_panels();
            break;
        case 2:
            feynman_menu(true);
            restore_rect(session.squaring_menu.saved);
            break;
        }
    }
}

// Runs the calculation on the threads that quorvel.ini names (one per core
// unless it says otherwise).  The stage is saved first, so that a run that is
// killed comes back to the calculation menu and goes on from the diagrams
// stored.  False when the squared-diagram files are damaged (said in a
// box): the way back is the squaring menu.
bool symbolic_calculations() {
    set_model_and_diagram_keys(true);
    session.stage = stage_number::calculation;
    save_session(stage_number::calculation);
    CalculationPanel panel;
    try {
        calculate_all(diagrams.process, panel, term.configuration.threads);
    } catch (const DamagedFile& damage) {
        show_damaged_file(damage, "Squaring makes the squared diagrams anew.");
        return false;
    } catch (const StageError&) {
        abort_calculation();
    }
    show_squared_panel();
    return true;
}

// The answer to Esc in the calculation and output menus.
bool return_to_squaring() { return ask_yes_no(50, 3, "Return to previous menu?$"); }

// The C writer under its panel; when memory runs out it says so, waits for
// a key and ends the session with the amount (status 13), the panel still
// on the screen.
int write_c_code(const WriterInput& input, ResultWalkBar& bar) {
    COutputPanel panel;
    try {
        return write_c_output(input, panel, bar);
    } catch (const OutOfMemory& error) {
        show_heap_empty();
        out_of_memory(error.bytes);
    }
}

// The Fortran writer in double or quadruple precision, with no suffix on
// its names, under its panel; out of memory as for the C writer.
int write_fortran_code(const WriterInput& input, ResultWalkBar& bar, bool quadruple) {
    FortranOutputPanel panel;
    try {
        return write_fortran_output(input, quadruple, "", panel, bar);
    } catch (const OutOfMemory& error) {
        show_heap_empty();
        out_of_memory(error.bytes);
    }
}

void code_menu() {
    const std::string items = menu_text({"REDUCE code", "MATHEMATICA code", "FORM code", "C code(for num.calc.)",
                                         "Fortran Real*8 code", "Fortran Real*16 code"});
    session.code_menu.position = 1;
    menu_help(menu_column, 6, "", items, "", session.code_menu.saved, session.code_menu.position);
    const WriterInput input{diagrams.process, model.parameters};
    ResultWalkBar bar;
    int written = 1;
    // Diagrams marked for calculating again leave nothing to write until then.
    const bool writes = session.code_menu.position >= 1 && session.code_menu.position <= 6;
    if (writes && offer_recalculation(diagrams.process, model.parameters)) {
        restore_rect(session.code_menu.saved);
        return;
    }
    // A file that cannot be written leaves none of its run in results: the
    // box names it, and the menu is there to try again once there is room.
    // A writer that succeeds is followed by a box naming what it wrote.
    const ResultsSnapshot before = results_snapshot();
    bool disk_full = false;
    try {
        switch (session.code_menu.position) {
        case 1: written = write_reduce(input, bar); break;
        case 2: written = write_mathematica(input, bar); break;
        case 3: written = write_form(input, bar); break;
        case 4: written = write_c_code(input, bar); break;
        case 5: written = write_fortran_code(input, bar, false); break;
        case 6: written = write_fortran_code(input, bar, true); break;
        }
    } catch (const DiskError& error) {
        show_output_not_written(error.file);
        disk_full = true;
    }
    if (!written) message_box(10, 10, " The results were not all written. $");
    else if (!disk_full) show_results_written(results_written_since(before));
    restore_rect(session.code_menu.saved);
}

// The REDUCE program of every squared diagram under its panel, followed by
// a box naming what it wrote.  A Lorentz part that cannot be written as
// REDUCE text ends the program with status 0, its reason on standard
// output once the screen is closed.
void reduce_program() {
    const ResultsSnapshot before = results_snapshot();
    try {
        ReduceProgramPanel panel;
        if (!write_reduce_program(diagrams.process, panel)) message_box(10, 10, " The REDUCE program was not all written. $");
        else show_results_written(results_written_since(before));
    } catch (const DamagedFile& damage) {
        show_damaged_file(damage, "Squaring makes the squared diagrams anew.");
    } catch (const DiskError& error) {
        show_output_not_written(error.file);
    } catch (const StageFailed& failure) {
        save_session(session.stage);
        scr_close();
        std::printf("%s\n", failure.what());
        std::exit(0);
    }
}

// One round of the calculation menu; false when the user goes back to squaring.
bool calculation_menu_round() {
    const std::string items = menu_text({"View squared diagrams", "Symbolic calculations", "REDUCE program",
                                         "Make n_quorvel_c", "Make n_quorvel_f"});
    MenuPlace& place = session.calculation_menu;
    menu_help(menu_column, menu_row, "", items, "s_calc_*", place.saved, place.position);
    switch (place.position) {
    case 0: return !return_to_squaring();
    case 1: squared_menu(); break;
    case 2:
        if (!symbolic_calculations()) return false;
        break;
    case 3: reduce_program(); break;
    case 4: end_session(24);
    case 5: end_session(25);
    }
    restore_rect(place.saved);
    return true;
}

// The numerical session on the current process and model.  A failure of
// the numerical core ends the program: its text goes to standard output
// once the screen is closed, and its status is the program's.
void numerical_session_or_end() {
    try {
        numerical_session(diagrams.process, model.parameters);
    } catch (const NumericFailure& failure) {
        scr_close();
        std::fputs(failure.what(), stdout);
        std::exit(failure.exit_status);
    }
}

// Says, once, how the build of the numerical program ended.
void tell_launcher_outcome() {
    const std::optional<int> status = launcher_outcome();
    if (!status) return;
    if (*status == 0) message_box(10, 10, " results/n_quorvel is ready. $ Its log: results/n_quorvel.log $");
    else message_box(10, 10, " The numerical program was not built: $ see results/n_quorvel.log $");
}

bool output_menu_round() {
    const std::string items = menu_text({"View squared diagrams", "Write  results", "Numerical interpreter",
                                         "C-compiler", "Fortran compiler"});
    MenuPlace& place = session.calculation_menu;
    tell_launcher_outcome();
    menu_help(menu_column, menu_row, "", items, "s_out_*", place.saved, place.position);
    switch (place.position) {
    case 0: return !return_to_squaring();
    case 1: squared_menu(); break;
    case 2: code_menu(); break;
    case 3: numerical_session_or_end(); break;
    case 4:
    case 5:
        if (start_launcher(place.position == 4 ? 'c' : 'f'))
            message_box(10, 10, " The numerical program results/n_quorvel $ is being built; this takes a while. $"
                                " Its log: results/n_quorvel.log $");
        else
            message_box(10, 10, " The launcher of the installation$ cannot be started.$");
        break;
    }
    restore_rect(place.saved);
    return true;
}

Place calculation_stage() {
    set_model_and_diagram_keys(true);
    session.stage = stage_number::calculation;
    scr_clear(colour_role::screen);
    draw_calculation_stage_panels();
    session.calculation_menu.position = 1;
    for (;;) {
        bool stay;
        if (all_calculated()) {
            save_session(stage_number::calculation);
            stay = output_menu_round();
        } else {
            stay = calculation_menu_round();
        }
        if (!stay) break;
    }
    scr_clear(colour_role::screen);
    draw_diagram_stage_panels();
    return Place::squaring_menu;
}

// Where a run starts: the saved stage, rounded down to an even one.
Place resume(int stage) {
    if (stage >= stage_number::squaring) {
        load_model_tables(session.model);
        // A model damaged since the last run has said what is wrong; its
        // results cannot be trusted, so the session starts at the model menu.
        if (!prepare_model(session.model)) return Place::model_menu;
        if (!process_fits_model(diagrams.process)) {
            reject_saved_session("its process is not one of the model");
            return Place::model_menu;
        }
        draw_diagram_stage_panels();
        session.model_menu.position = session.model;
    }
    if (stage >= stage_number::calculation) show_squared_panel();
    switch (stage) {
    case stage_number::squaring:
    case stage_number::squared: return Place::squaring_menu;
    case stage_number::calculation: return Place::calculation_stage;
    case stage_number::calculation_restart:
        return symbolic_calculations() ? Place::calculation_stage : Place::squaring_menu;
    default: return Place::model_menu;
    }
}

}  // namespace

int session_main(const std::vector<std::string>& words, BatchPartners* partners) {
    const char* installation = std::getenv("QUORVEL");
    if (!installation) {
        std::fputs(" Environment variable QUORVEL is not defined.\n", stderr);
        // A batch run that did nothing must not look like one that succeeded.
        return batch_run_file(words) ? batch_status::failed : 0;
    }
    build_paths(installation);
    if (const std::optional<std::string> run_file = batch_run_file(words)) {
        ensure_work_directories();
        return run_batch(*run_file, read_configuration(configuration_files).configuration.threads, partners);
    }
    scan_command_line(words);
    ensure_work_directories();
    scr_open(version_text, work_paths.install_prefix + "icon", configuration_files);
    session.model_count = build_model_list();
    fill_hot_key_table();
    symbolic.unknown_symbol_hook = [](const std::string&) { session_abort(abort_code::unknown_symbol); };
    memory_error_hook = out_of_memory;
    int stage = load_session();
    if (stage == 0 && !term.blind) show_greeting();
    stage &= ~1;
    // A write or an allocation that fails where no dialogue answers it ends
    // the session with its box and a status that says it did not go well.
    try {
        Place place = resume(stage);
        for (;;) {
            switch (place) {
            case Place::model_menu: place = model_menu(); break;
            case Place::model_actions: place = model_actions(); break;
            case Place::process_loop: place = process_loop(); break;
            case Place::squaring_menu: place = squaring_menu(); break;
            case Place::calculation_stage: place = calculation_stage(); break;
            }
        }
    } catch (const DiskError& error) {
        disk_error(error.file);
    } catch (const OutOfMemory& error) {
        out_of_memory(error.bytes);
    } catch (const std::bad_alloc&) {
        out_of_memory(0);  // the library's allocation does not say how much it asked for
    }
}

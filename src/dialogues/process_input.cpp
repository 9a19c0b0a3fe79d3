// The process input dialogue and the particle panel beside it.
#include "dialogues/process_input.h"

#include <algorithm>
#include <vector>

#include "diagrams/process_text.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"
#include "terminal/viewer.h"

namespace {

// Asks for a process line, then for the energy when two particles come in, then for the diagrams
// to exclude, under a scrollable panel of particles. A step that is left or fails sends
// enter_process back to the process line with a fresh Dialogue. The typed texts live in the
// caller's ProcessData, so they are offered again for editing. Within one pass the steps run in a
// fixed order, since each puts its prompt at the row the previous one left.
constexpr int panel_capacity = 36;  // 12 rows of 3 entries
// A full panel of 12 rows has its box end at row 17, which leaves this row free below it.
constexpr int process_row = 19;
constexpr int max_text = 70;

// --- The particle panel -------------------------------------------------------

// The prtcls rows whose particle takes part in a vertex and may appear in a process.
std::vector<std::string> panel_entries() {
    std::vector<std::string> entries;
    for (const std::string& row : model.tables[prtcls_table].rows) {
        std::string name = row_field(row, 2), anti = row_field(row, 3);
        int p = find_particle(name);
        // The test for 0 must come first, because the later ones look the particle up by its
        // number.
        if (p == 0 || is_hidden(p) || particle(p).partners.empty()) continue;
        // A particle that is its own antiparticle gets five blanks instead, the width of a
        // two-bracket group around a three-letter name.
        std::string entry = name + (anti != name ? "(" + anti + ")" : std::string(5, ' '));
        entry += "- " + row_field(row, 1);
        // The panel columns are 26 wide, so 25 characters leave a blank between neighbours.
        entries.push_back(entry.substr(0, 25));
    }
    return entries;
}

// Kept between calls so that scrolling goes on from the last position; show_particle_list without
// a scroll key resets it.
int panel_first = 1;  // the first entry shown, 1-based

void draw_panel(const std::vector<std::string>& entries) {
    const int count = static_cast<int>(entries.size());
    const int shown = std::min(count - panel_first + 1, panel_capacity);
    // Rounds up to whole rows: 35 entries take 37 / 3 = 12. An empty list still gets a box one row
    // high.
    const int rows = std::max(1, (shown + 2) / 3);
    set_colors(colour_role::screen);
    clear_rect(1, 2, scr_cols(), 24);
    goto_xy(14, 3);
    scr_print("List of particles (antiparticles)");
    draw_box(1, 4, 79, rows + 5);
    for (int i = 0; i < shown; ++i) {
        goto_xy(3 + 26 * (i % 3), 5 + i / 3);
        scr_print(entries[static_cast<std::size_t>(panel_first - 1 + i)]);
    }
    if (panel_first > 1) {
        goto_xy(72, 4);
        scr_print("PgUp");
    }
    // Compares the number of the last entry shown with the count, so PgDn appears only while
    // entries remain below.
    if (panel_first - 1 + shown < count) {
        goto_xy(72, rows + 5);
        scr_print("PgDn");
    }
}

void scroll_panel(int scroll_key, int count) {
    if (count <= panel_capacity) return;
    if (scroll_key == key::pgdn) panel_first += panel_capacity;
    if (scroll_key == key::pgup) panel_first -= panel_capacity;
    if (scroll_key == key::down) panel_first += 3;
    if (scroll_key == key::up) panel_first -= 3;
    // The first entry of the last full panel: 50 entries fill 17 rows, so 51 - 36 + 1 = 16. Since
    // the count exceeds 36 here, the result is at least 4 and the clamp bounds are in order.
    const int full_last_page = (count + 2) / 3 * 3 - panel_capacity + 1;
    panel_first = std::clamp(panel_first, 1, full_last_page);
}

bool is_scroll_key(int code) {
    return code == key::pgup || code == key::pgdn || code == key::up || code == key::down;
}

// --- The input lines --------------------------------------------------------------

// Outcome of one step of the dialogue.
enum class Step { done, back };

// The state of one pass through the prompts. process is a reference, so the edits outlive the
// pass, while row and refused_beam start afresh with each new Dialogue.
struct Dialogue {
    ProcessData& process;
    int row = process_row + 1;  // where the next prompt goes
    int refused_beam = -1;      // the beam last refused as a composite particle

    // Edits a text field after a prompt; F1 shows help and the edit goes on.
    int edit(int at_row, const std::string& prompt, std::string& text, const char* help) {
        // The text is edited in place, so what was typed is still there after the help closes.
        for (;;) {
            set_colors(colour_role::screen);
            goto_xy(1, at_row);
            clear_eol();
            set_colors(colour_role::input_label);
            scr_print(prompt);
            int code = edit_line(text, 1, max_text + 1);
            set_colors(colour_role::screen);
            if (code != key::f1) return code;
            if (!show_help(help)) message_box(10, 10, "Help is absent$");
        }
    }

    // Writes on the row under the prompt, which edit does not clear, so the message stays visible
    // while the user corrects the text.
    void error_below(int prompt_row, const std::string& message) {
        goto_xy(1, prompt_row + 1);
        clear_eol();
        input_error(message);
    }

    void clear_from(int first_row) {
        set_colors(colour_role::screen);
        clear_rect(1, first_row, scr_cols(), 24);
    }

    bool composite(int beam, const std::string& name, InParticle& record, std::string& partons);
    // Records the beam so that process_line can place the message, and returns false for composite
    // to pass on.
    bool refuse(int beam) {
        refused_beam = beam;
        return false;
    }
    Step process_line();
    Step energy();
    Step exclusions();
};

// Asks whether a name that is no particle is a composite one, then for its
// partons until they are right (Esc or an empty list refuses the name).
bool Dialogue::composite(int beam, const std::string& name, InParticle& record, std::string& partons) {
    goto_xy(1, row);
    clear_eol();
    set_colors(colour_role::screen);
    scr_printf("Is  '%s' a composite particle ", name.c_str());
    if (!yes_no_here()) return refuse(beam);
    // The name is checked before rename_composite takes it over, so a faulty name never reaches
    // the record.
    if (TextCheck fault = check_composite_name(name)) {
        error_below(row, fault->message);
        return refuse(beam);
    }
    rename_composite(name, record, partons);
    const int prompt_row = row;
    for (;;) {
        int code = edit(prompt_row, "'" + name + "'  consists of: ", partons, "s_ent_2");
        trim(partons);
        if (code == key::esc || partons.empty()) return refuse(beam);
        if (TextCheck fault = read_partons(partons, record)) {
            error_below(prompt_row, fault->message);
            continue;
        }
        // One row is left for errors under the prompt: a first composite asked at row 20 puts the
        // next prompt at row 22.
        row = prompt_row + 2;
        return true;
    }
}

// A refused beam's fault goes under the question about it; the question
// about the second beam is cleared first.  Every other fault of the line
// goes under the process line.
Step Dialogue::process_line() {
    // The reader calls back into composite during its work, so the questions about partons appear,
    // and row moves down, before this call returns.
    const TextCheck fault = read_process_line(
        process, [this](int beam, const std::string& name, InParticle& record, std::string& partons) {
            return composite(beam, name, record, partons);
        });
    if (!fault) return Step::done;
    // No beam was refused, so the fault lies in the line itself.
    if (refused_beam < 0) {
        error_below(process_row, fault->message);
        return Step::back;
    }
    if (refused_beam == 1) {
        goto_xy(1, process_row + 1);
        clear_eol();
    }
    error_below(row, fault->message);
    return Step::back;
}

Step Dialogue::energy() {
    const int prompt_row = row;
    for (;;) {
        int code = edit(prompt_row, "Enter CMS Energy in GeV : ", process.energy_text, "s_ent_3");
        if (code == key::esc) {
            // Clears the process line too; edit draws it again on the next pass.
            clear_from(process_row);
            return Step::back;
        }
        // Other keys that end the edit, such as the scroll keys, only bring the prompt back with
        // its text.
        if (code != key::enter) continue;
        if (TextCheck fault = read_energy(process)) {
            error_below(prompt_row, fault->message);
            continue;
        }
        row = prompt_row + 2;
        return Step::done;
    }
}

// Works like energy, but leaves row alone because no prompt follows.
Step Dialogue::exclusions() {
    const int prompt_row = row;
    for (;;) {
        int code = edit(prompt_row, "Exclude diagrams with ", process.exclusion_text, "s_ent_4");
        if (code == key::esc) {
            clear_from(process_row);
            return Step::back;
        }
        if (code != key::enter) continue;
        if (TextCheck fault = read_exclusions(process)) {
            error_below(prompt_row, fault->message);
            continue;
        }
        return Step::done;
    }
}

}  // namespace

// Prints at the cursor, so the caller must position it first; the screen colours are set again
// afterwards.
void input_error(const std::string& message) {
    set_colors(colour_role::input_label);
    scr_print("Error: " + message);
    set_colors(colour_role::screen);
    beep();
}

// Key 0 shows the list from its start; other codes go to scroll_panel, which ignores those it does
// not know. The entries are rebuilt from the model tables on each call.
void show_particle_list(int scroll_key) {
    std::vector<std::string> entries = panel_entries();
    if (scroll_key == 0) panel_first = 1;
    else scroll_panel(scroll_key, static_cast<int>(entries.size()));
    draw_panel(entries);
}

// Returns 0 when all steps are done and -1 after Esc at the process line; Esc at a later prompt
// only comes back to that line.
int enter_process(ProcessData& process) {
    show_particle_list();
    for (;;) {
        Dialogue d{process};
        int code = d.edit(process_row, "Enter  process: ", process.text, "s_ent_1");
        // Removes the message that the previous pass may have left under the process line.
        goto_xy(1, process_row + 1);
        clear_eol();
        if (code == key::esc) {
            d.clear_from(2);
            return -1;
        }
        if (is_scroll_key(code)) {
            show_particle_list(code);
            continue;
        }
        if (code != key::enter) continue;
        // Clears the leftovers of earlier prompts before process_line may ask its own questions
        // there.
        d.clear_from(process_row + 1);
        if (d.process_line() == Step::back) continue;
        // The energy is asked for only with two incoming particles; otherwise the exclusions
        // follow directly.
        if (process.incoming == 2 && d.energy() == Step::back) continue;
        if (d.exclusions() == Step::back) continue;
        set_colors(colour_role::screen);
        goto_xy(1, 24);
        clear_eol();
        scr_print("0      diagrams are constructed");
        return 0;
    }
}

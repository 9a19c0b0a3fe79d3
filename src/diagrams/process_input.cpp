// The process input dialogue and the particle panel beside it.
#include "diagrams/process_input.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "diagrams/process.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"
#include "terminal/viewer.h"

namespace {

constexpr int panel_capacity = 36;  // 12 rows of 3 entries
constexpr int process_row = 19;
constexpr int max_text = 70;

// --- The particle panel -------------------------------------------------------

// The prtcls rows whose particle takes part in a vertex and may appear in a process.
std::vector<std::string> panel_entries() {
    std::vector<std::string> entries;
    for (const std::string& row : model.tables[prtcls_table].rows) {
        std::string name = row_field(row, 2), anti = row_field(row, 3);
        int p = find_particle(name);
        // A row is skipped when its name is not found, when its particle is hidden or when the
        // particle has no partners. Testing p against 0 first keeps the later lookups from running
        // with position 0.
        if (p == 0 || is_hidden(p) || particle(p).partners.empty()) continue;
        std::string entry = name + (anti != name ? "(" + anti + ")" : std::string(5, ' '));
        entry += "- " + row_field(row, 1);
        // draw_panel places its columns 26 apart, so an entry cut to 25 characters leaves at least
        // one blank before its neighbour.
        entries.push_back(entry.substr(0, 25));
    }
    return entries;
}

// Kept between calls so that successive scroll keys add up; show_particle_list sets it back to 1
// when it is called without a key. It stays of the form 3k + 1, so an entry keeps its column while
// the panel scrolls.
int panel_first = 1;  // the first entry shown, 1-based

void draw_panel(const std::vector<std::string>& entries) {
    const int count = static_cast<int>(entries.size());
    // With 40 entries and panel_first at 7, 34 remain, so shown is 34 and rows is (34 + 2) / 3 =
    // 12. The minimum of one row keeps the box open when there are no entries.
    const int shown = std::min(count - panel_first + 1, panel_capacity);
    const int rows = std::max(1, (shown + 2) / 3);
    set_colors(0, 7);
    // This wipes everything down to row 24, the prompt and message rows of the dialogue included.
    // The caller can rely on edit to print its prompt again afterwards.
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
    if (panel_first - 1 + shown < count) {
        goto_xy(72, rows + 5);
        scr_print("PgDn");
    }
}

void scroll_panel(int scroll_key, int count) {
    // Without this return a short list would give an upper bound below 1, and std::clamp requires
    // its lower bound not to exceed the upper one.
    if (count <= panel_capacity) return;
    if (scroll_key == key::pgdn) panel_first += panel_capacity;
    if (scroll_key == key::pgup) panel_first -= panel_capacity;
    if (scroll_key == key::down) panel_first += 3;
    if (scroll_key == key::up) panel_first -= 3;
    // The count is rounded up to whole rows of three, and the last page is the one that fills all
    // 12 rows. For 40 entries this gives 42 - 36 + 1 = 7, so the last page shows entries 7 to 40
    // and scrolling stops there.
    const int full_last_page = (count + 2) / 3 * 3 - panel_capacity + 1;
    panel_first = std::clamp(panel_first, 1, full_last_page);
}

bool is_scroll_key(int code) {
    return code == key::pgup || code == key::pgdn || code == key::up || code == key::down;
}

// --- Reading the line -----------------------------------------------------------

std::vector<std::string> split_items(const std::string& text) {
    // The list starts with one empty item, so the result has at least one element even for an
    // empty text. Empty items are kept: "a,,b" gives three and "a," gives two, and the readers
    // then refuse the blank one as an unknown name.
    std::vector<std::string> items(1);
    for (char c : text) {
        if (c == ',') items.emplace_back();
        else items.back() += c;
    }
    for (std::string& item : items) trim(item);
    return items;
}

// A particle the user may name in a process: at most three characters, a
// main record (never a ghost or a tensor twin) and not restricted to the
// inside of diagrams.
int process_particle(const std::string& name) {
    if (name.empty() || name.size() > 3) return 0;
    int p = find_particle(name);
    return p != 0 && !is_hidden(p) && base_particle(p) == p ? p : 0;
}

// The search stops at an equal particle or at the first pair with particle 0, so the used pairs
// stay together at the front. Adding e2, E2, e2 leaves {e2, 2}, {E2, 1} and then the terminating
// zero pair.
void add_outgoing(ProcessData& process, int p) {
    for (ParticleCount& pair : process.outgoing) {
        if (pair.particle == p) {
            ++pair.number;
            return;
        }
        if (pair.particle == 0) {
            pair = {p, 1};
            return;
        }
    }
}

// Outcome of one step of the dialogue.
enum class Step { done, back };

// One attempt at entering a process. The steps write straight into the referenced process, so a
// refused attempt can leave part of its data there. enter_process builds a new Dialogue for each
// attempt, which puts row back to 20; each accepted prompt moves row down by two, leaving a line
// for its error message.
struct Dialogue {
    ProcessData& process;
    int row = process_row + 1;  // where the next prompt goes

    // Edits a text field after a prompt; F1 shows help and the edit goes on.
    int edit(int at_row, const std::string& prompt, std::string& text, const char* help) {
        for (;;) {
            set_colors(0, 7);
            goto_xy(1, at_row);
            clear_eol();
            set_colors(4, 7);
            scr_print(prompt);
            int code = edit_line(text, 1, max_text + 1);
            set_colors(0, 7);
            if (code != key::f1) return code;
            if (!show_help(help)) message_box(10, 10, "Help is absent$");
        }
    }

    void error_below(int prompt_row, const std::string& message) {
        goto_xy(1, prompt_row + 1);
        clear_eol();
        input_error(message);
    }

    void clear_from(int first_row) {
        set_colors(0, 7);
        clear_rect(1, first_row, scr_cols(), 24);
    }

    Step outgoing_part(const std::string& text);
    Step incoming_part(const std::string& text);
    bool resolve(const std::string& name, InParticle& record, std::string& partons);
    Step energy();
    Step decay_margin();
    Step exclusions();
};

// The list and the X count are rebuilt from nothing on each call, so a corrected line does not add
// to the refused one. A known name is tried before the "n*X" form. For "2*x,e2,E2" the X count is
// 2, named is 2 and outgoing_count becomes 4; X particles get no pair in the list.
Step Dialogue::outgoing_part(const std::string& text) {
    process.outgoing = {};
    process.inclusive_count = 0;
    int named = 0;
    for (const std::string& item : split_items(text)) {
        if (int p = process_particle(item)) {
            add_outgoing(process, p);
            ++named;
        } else if (item.size() == 3 && std::isdigit(static_cast<unsigned char>(item[0])) && item[1] == '*' &&
                   (item[2] == 'X' || item[2] == 'x')) {
            process.inclusive_count += item[0] - '0';
            // The limit applies to the running sum, so "2*x,2*x" is refused at its second item,
            // although each item alone would pass.
            if (process.inclusive_count > 3) {
                error_below(process_row, "too many 'X' particles");
                return Step::back;
            }
        } else {
            error_below(process_row, "This particle is absent in the model");
            return Step::back;
        }
    }
    process.outgoing_count = named + process.inclusive_count;
    if (process.outgoing_count < 2) {
        error_below(process_row, "not enough out-particles");
        return Step::back;
    }
    return Step::done;
}

// A beam: a plain particle, or, after the user says so, a composite one
// whose partons are typed.
bool Dialogue::resolve(const std::string& name, InParticle& record, std::string& partons) {
    if (int p = process_particle(name)) {
        record = {name, 1, {}};
        record.partons[0] = p;
        return true;
    }
    goto_xy(1, row);
    clear_eol();
    set_colors(0, 7);
    scr_printf("Is  '%s' a composite particle ", name.c_str());
    // Declining here, like leaving the parton prompt with Esc or with an empty text, returns
    // false, and incoming_part then reports the name as absent from the model.
    if (!yes_no_here()) return false;
    if (name.size() > 7) {
        error_below(row, "the name of a composite particle has at most 7 characters");
        return false;
    }
    // The parton text belongs to the name in the record. Typing the same composite name again
    // offers the earlier partons for editing, while a different name starts with an empty text.
    if (name != record.name) {
        partons.clear();
        record.name = name;
    }
    const int prompt_row = row;
    for (;;) {
        int code = edit(prompt_row, "'" + name + "'  consists of: ", partons, "s_ent_2");
        trim(partons);
        if (code == key::esc || partons.empty()) return false;
        std::vector<std::string> items = split_items(partons);
        std::vector<int> found;
        std::string fault;
        for (const std::string& item : items) {
            int p = process_particle(item);
            if (!p) fault = "unknown parton  '" + item + "'";
            else if (std::find(found.begin(), found.end(), p) != found.end()) fault = "duplicate parton  '" + item + "'";
            if (!fault.empty()) break;
            found.push_back(p);
        }
        // This must come before the copy below, because record.partons has room for 20 positions.
        // The count and the partons are replaced only after the whole list has passed, and a fault
        // returns to the prompt with the text as typed.
        if (fault.empty() && found.size() > 20) fault = "at most 20 partons";
        if (!fault.empty()) {
            error_below(prompt_row, fault);
            continue;
        }
        record.count = static_cast<int>(found.size());
        record.partons = {};
        std::copy(found.begin(), found.end(), record.partons.begin());
        row = prompt_row + 2;
        return true;
    }
}

Step Dialogue::incoming_part(const std::string& text) {
    std::vector<std::string> items = split_items(text);
    if (items.size() > 2) {
        error_below(process_row, "too many in-particles");
        return Step::back;
    }
    // split_items gives at least one item, so after this branch and the check above there are
    // exactly two. One item means a decay.
    if (items.size() == 1) {
        int p = process_particle(items[0]);
        if (!p) {
            error_below(process_row, "This particle is absent in the model");
            return Step::back;
        }
        process.incoming = 1;
        process.in[0] = {items[0], 1, {}};
        process.in[0].partons[0] = p;
        // A beam left from an earlier collision is removed, so the second record has count 0 for a
        // decay.
        process.in[1] = InParticle{};
        return Step::done;
    }
    process.incoming = 2;
    if (!resolve(items[0], process.in[0], process.parton_texts[0])) {
        error_below(row, "This particle is absent in the model");
        return Step::back;
    }
    // Equal names share one answer: for "p,p" the question and the parton prompt appear once and
    // the second beam is a copy of the first.
    if (items[1] == items[0]) {
        process.in[1] = process.in[0];
        process.parton_texts[1] = process.parton_texts[0];
    } else if (!resolve(items[1], process.in[1], process.parton_texts[1])) {
        goto_xy(1, process_row + 1);
        clear_eol();
        error_below(row, "This particle is absent in the model");
        return Step::back;
    }
    return Step::done;
}

double outgoing_mass(const ProcessData& process) {
    double sum = 0;
    for (const ParticleCount& pair : process.outgoing) {
        if (pair.particle == 0) break;
        sum += pair.number * particle(pair.particle).mass;
    }
    return sum;
}

// Despite the name, fractions and exponents are accepted: the test is that strtod consumed the
// whole text. "1e3" gives 1000, while "90 GeV" fails because reading stops after 90.
bool whole_number_text(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

Step Dialogue::energy() {
    const int prompt_row = row;
    for (;;) {
        int code = edit(prompt_row, "Enter CMS Energy in GeV : ", process.energy_text, "s_ent_3");
        if (code == key::esc) {
            clear_from(process_row);
            return Step::back;
        }
        if (code != key::enter) continue;
        std::string text = process.energy_text;
        trim(text);
        double e = 0;
        if (!whole_number_text(text, e)) {
            error_below(prompt_row, "incorrect number");
            continue;
        }
        // The energy has to exceed the outgoing masses by more than 0.00001 GeV and also the mass
        // sum of every pair made of one parton from each beam, so the heaviest pair decides. The
        // loops end at the first pair that is too heavy.
        bool enough = e - outgoing_mass(process) > 0.00001;
        for (int a = 0; enough && a < process.in[0].count; ++a)
            for (int b = 0; enough && b < process.in[1].count; ++b)
                enough = e > particle(process.in[0].partons[a]).mass + particle(process.in[1].partons[b]).mass;
        if (!enough) {
            error_below(prompt_row, "energy is too low");
            continue;
        }
        process.energy = e;
        process.energy_margin = e - outgoing_mass(process);
        row = prompt_row + 2;
        return Step::done;
    }
}

// The margin must be strictly positive. A particle of mass 10 decaying into two of mass 4 leaves 2
// and passes; two of mass 5 leave 0 and are refused.
Step Dialogue::decay_margin() {
    process.energy_margin = particle(process.in[0].partons[0]).mass - outgoing_mass(process);
    if (process.energy_margin > 0) return Step::done;
    error_below(process_row, "this decay mode is forbidden");
    return Step::back;
}

// "A,W+>1": no internal photon line, at most one W line.  A particle and
// its antiparticle count together, under the smaller position of the two.
Step Dialogue::exclusions() {
    const int prompt_row = row;
    for (;;) {
        int code = edit(prompt_row, "Exclude diagrams with ", process.exclusion_text, "s_ent_4");
        if (code == key::esc) {
            clear_from(process_row);
            return Step::back;
        }
        if (code != key::enter) continue;
        std::string text = process.exclusion_text;
        trim(text);
        std::array<ParticleCount, 40> list{};
        int used = 0;
        std::string fault;
        if (!text.empty()) {
            for (const std::string& item : split_items(text)) {
                std::string name = item.substr(0, item.find('>'));
                trim(name);
                // find_particle is used directly instead of process_particle, so a particle that
                // may not be named as incoming or outgoing can still be excluded here.
                int p = name.size() <= 3 ? find_particle(name) : 0;
                int limit = 1;
                if (!p) fault = "This particle is absent in the model";
                else if (std::size_t gt = item.find('>'); gt != std::string::npos) {
                    std::string digit = item.substr(gt + 1);
                    trim(digit);
                    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '8') fault = "digit is needed";
                    else limit = digit[0] - '0' + 1;
                }
                // At most 39 pairs are filled, so the fortieth keeps particle 0 and ends the list.
                if (fault.empty() && used == 39) fault = "To many items";
                if (!fault.empty()) break;
                int key_particle = std::min(p, particle(p).anti);
                bool known = std::any_of(list.begin(), list.begin() + used,
                                         [&](const ParticleCount& c) { return c.particle == key_particle; });
                // A second mention is ignored, under either name of the pair: "W+>1,W-" stores one
                // entry with limit 2.
                if (!known) list[static_cast<std::size_t>(used++)] = {key_particle, limit};
            }
        }
        if (!fault.empty()) {
            error_below(prompt_row, fault);
            continue;
        }
        // Reached with an empty list when the text is blank, which removes earlier exclusions. A
        // faulty text leaves the previous list in place.
        process.exclusions = list;
        return Step::done;
    }
}

}  // namespace

void set_plain_process(const std::vector<std::string>& in, const std::vector<std::string>& out, double energy) {
    ProcessData& process = diagrams.process;
    // Everything from the previous process goes back to its default first, exclusions, X count and
    // parton texts included.
    process = ProcessData{};
    // The text as it would have been typed: "e1,E1 -> e2,E2".
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
        return text;
    };
    process.text = joined(in) + " -> " + joined(out);
    process.incoming = static_cast<int>(in.size());
    // The caller passes one or two incoming names, since process.in holds two records.
    for (std::size_t i = 0; i < in.size(); ++i) {
        process.in[i] = {in[i], 1, {}};
        process.in[i].partons[0] = find_particle(in[i]);
    }
    for (const std::string& name : out) add_outgoing(process, find_particle(name));
    process.outgoing_count = static_cast<int>(out.size());
    process.energy = energy;
    const double incoming = in.size() == 1 ? particle(process.in[0].partons[0]).mass : energy;
    process.energy_margin = incoming - outgoing_mass(process);
}

// Prints at the current cursor position and does not move it first, so the caller places the
// cursor, as error_below does.
void input_error(const std::string& message) {
    set_colors(4, 7);
    scr_print("Error: " + message);
    set_colors(0, 7);
    beep();
}

void show_particle_list(int scroll_key) {
    std::vector<std::string> entries = panel_entries();
    if (scroll_key == 0) panel_first = 1;
    else scroll_panel(scroll_key, static_cast<int>(entries.size()));
    draw_panel(entries);
}

// Returns 0 once every step has passed and -1 on Esc at the process line. A step that gives back
// returns to that line, where the text typed so far can be corrected.
int enter_process() {
    ProcessData& process = diagrams.process;
    show_particle_list();
    for (;;) {
        Dialogue d{process};
        int code = d.edit(process_row, "Enter  process: ", process.text, "s_ent_1");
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
        d.clear_from(process_row + 1);
        const std::size_t arrow = process.text.find("->");
        if (arrow == std::string::npos) {
            d.error_below(process_row, "'->' is absent ");
            continue;
        }
        // The outgoing part is checked first. It asks the user nothing, so a mistake there is
        // reported before any question about a composite beam.
        if (d.outgoing_part(process.text.substr(arrow + 2)) == Step::back) continue;
        if (d.incoming_part(process.text.substr(0, arrow)) == Step::back) continue;
        // Incoming and outgoing particles together may number at most six, X ones included: a
        // collision can have four outgoing particles and a decay five.
        if (process.incoming + process.outgoing_count >= 7) {
            d.error_below(process_row, "too many out-particles");
            continue;
        }
        // For a collision this negative value stands until energy() accepts a number; for a decay
        // decay_margin() replaces it at once.
        process.energy_margin = -outgoing_mass(process);
        Step step = process.incoming == 2 ? d.energy() : d.decay_margin();
        if (step == Step::back) continue;
        if (d.exclusions() == Step::back) continue;
        set_colors(0, 7);
        goto_xy(1, 24);
        clear_eol();
        scr_print("0      diagrams are constructed");
        return 0;
    }
}

// The model list, new models from templates, deleting and restoring models.
#include "model/model_list.h"

#include <cstdio>
#include <fstream>

#include "model/model_state.h"
#include "model/model_tables.h"
#include "base/files.h"
#include "session/session.h"
#include "terminal/dialogs.h"
#include "terminal/keys.h"
#include "terminal/menus.h"
#include "terminal/screen.h"

namespace {

constexpr int item_width = 22;
const char* const create_item = " CREATE NEW MODEL     ";

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// The model name of a vars file: its first line, trimmed.
std::string name_line(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    line.resize(std::min<std::size_t>(line.size(), 59));
    return trim(line);
}

std::string menu_item(std::string name) {
    name.resize(item_width - 1, ' ');
    return " " + name;
}

void copy_text_file(const std::string& from, const std::string& to) {
    std::ifstream in(from);
    if (!in) return;
    std::ofstream out(to);
    std::string line;
    while (std::getline(in, line)) out << line << '\n';
}

// The user's copy of a delivered model is replaced by the delivered one.
void restore_model(int number) {
    for (int t = 0; t < model_table_count; ++t) copy_text_file(installed_model_file(t, number), work_model_file(t, number));
}

// Edits the name at row 7 until Enter or Esc; empty when left with Esc.
std::string ask_model_name() {
    goto_xy(1, 7);
    scr_print("Model name :");
    std::string name = " ";
    int code;
    do code = edit_line(name, 1, 26);
    while (code != key::enter && code != key::esc);
    if (code == key::esc) return {};
    return trim(name);
}

}  // namespace

void build_model_list() {
    std::string list(1, static_cast<char>(item_width));
    int count = 0;
    while (count < max_model_count && file_exists(work_model_file(vars_table, count + 1))) {
        ++count;
        list += menu_item(name_line(work_model_file(vars_table, count)));
    }
    if (count < max_model_count) list += create_item;
    model.model_list = list;
    session.model_count = count;
}

const std::string& model_menu_text() { return model.model_list; }

std::string model_menu_item(int number) {
    const std::size_t start = 1 + static_cast<std::size_t>(number - 1) * item_width;
    if (number < 1 || start + item_width > model.model_list.size()) return {};
    return model.model_list.substr(start, item_width);
}

int new_model() {
    build_model_list();
    if (session.model_count >= max_model_count) return 0;
    const std::string typed = ask_model_name();
    if (typed.empty()) return 0;
    const std::string name = "_" + typed;

    const std::string templates = model.model_list.substr(0, 1 + static_cast<std::size_t>(session.model_count) * item_width);
    SavedRect under_menu;
    int chosen = 1;
    menu_select(5, 10, "Choose a template", templates, nullptr, under_menu, chosen);
    if (chosen == 0) return 0;
    restore_rect(under_menu);

    // Always after the last model, whatever the caller set: a new model
    // must never overwrite an existing one.
    const int number = session.model_count + 1;
    load_model_tables(chosen);
    for (Table& table : model.tables) table.name = name;
    save_model_tables(number);
    session.model = number;
    build_model_list();
    clear_rect(5, 10, 30, 12);
    return 1;
}

int delete_model(int number) {
    build_model_list();
    const int last = session.model_count;
    if (number < 1 || number > last) return 0;
    if (file_exists(installed_model_file(vars_table, number))) {
        if (ask_yes_no(44, 10, "This model can not be deleted.$Restore original version?$")) {
            restore_model(number);
            model.parsed_model = 0;
        }
        return 0;
    }
    if (!ask_yes_no(56, 10, "Delete model?$")) return 0;
    for (int t = 0; t < model_table_count; ++t) delete_file(work_model_file(t, number));
    if (number < last)
        for (int t = 0; t < model_table_count; ++t)
            std::rename(work_model_file(t, last).c_str(), work_model_file(t, number).c_str());
    // The parsed lists belong to a model that is gone or renumbered.
    model.parsed_model = 0;
    build_model_list();
    return 1;
}

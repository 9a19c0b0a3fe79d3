// The model tables menu: the four tables in the table editor, the question
// before saving, the model check, and the way back to the faulty field.
#include "dialogues/model_tables_menu.h"

#include <vector>

#include "model/model_state.h"
#include "model/model_tables.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/screen.h"
#include "terminal/table_editor.h"

namespace {

std::string trimmed(std::string text) { return trim(text); }

std::string tables_menu_text() {
    std::vector<std::string> items;
    for (const Table& table : model.tables) items.push_back(" " + trimmed(table.title));
    return menu_items(15, items);
}

// A column title without the blanks and the "<", ">" marks of resizable columns.
std::string bare_title(const std::string& title) {
    std::string bare;
    for (char c : title)
        if (c != '<' && c != '>' && c != ' ') bare += c;
    return bare;
}

// The column of the table that the field name of a table error names, from
// 1; a name that stands for several columns ("P1,P2,P3,P4") gives the first.
int column_of_field(const Table& table, const std::string& field) {
    const std::string wanted = bare_title(field);
    for (int k = 1; column_start(table.header, k - 1) < table.header.size(); ++k)
        if (bare_title(column_title(table.header, k)) == wanted) return k;
    return 1;
}

// The field name in the text of a table error: "... field '<name>' ...".
std::string error_field(const std::string& error_text) {
    const std::string mark = "field '";
    const std::size_t start = error_text.find(mark);
    if (start == std::string::npos) return {};
    const std::size_t end = error_text.find('\'', start + mark.size());
    return error_text.substr(start + mark.size(), end == std::string::npos ? std::string::npos : end - start - mark.size());
}

// The table whose title the last table error names, -1 for none.
int error_table() {
    for (int t = 0; t < model_table_count; ++t)
        if (trimmed(model.tables[t].title) == trimmed(model.table_title)) return t;
    return -1;
}

bool edit_table(int t, const EditorStart& start, bool editing) {
    return edittab(1, 1, model.tables[t], start, "s_mdl_" + std::to_string(t + 1), !editing) != 0;
}

// After a failed check: its message, then the editor at the faulty line and field.
// A fault of a file (a file cut short) names no table row: the menu follows.
void reopen_at_error() {
    message_box(2, 10, model.error_text);
    const int t = error_table();
    if (t < 0 || model.error_text.find("Error in table") == std::string::npos) return;
    const EditorStart start{model.line, column_of_field(model.tables[t], error_field(model.error_text)),
                            model.error_text};
    edit_table(t, start, true);
}

}  // namespace

bool model_tables_menu(int number, bool editing) {
    bool changed = false;
    int position = 1;
    SavedRect saved;
    for (;;) {
        menu_help(17, 15, "", tables_menu_text(), editing ? "s_mdl_e" : "s_mdl_v", saved, position);
        if (position != 0) {
            restore_rect(saved);
            changed = edit_table(position - 1, EditorStart{1, 1, model.error_text}, editing) || changed;
            continue;
        }
        if (!changed) return false;
        if (!ask_yes_no(15, 19, " Save corrections ? $")) {
            load_model_tables(number);
            return false;
        }
        if (!parse_model(number, true)) {
            reopen_at_error();
            position = 1;
            continue;
        }
        if (save_model_tables(number)) return true;
        message_box(2, 10, " The model files could not be written; $ the edited tables are kept for another try.$");
        position = 1;
    }
}

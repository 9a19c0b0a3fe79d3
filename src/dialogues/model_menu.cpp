// The new-model and delete-model dialogues and the table-error box of the
// model menu.
#include "dialogues/model_menu.h"

#include "model/model_state.h"
#include "model/model_tables.h"
#include "terminal/dialogs.h"
#include "terminal/keys.h"
#include "terminal/menus.h"
#include "terminal/screen.h"

namespace {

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

// The template menu over the existing models; 0 when left with Esc.
int ask_template(int count) {
    SavedRect under_menu;
    int chosen = 1;
    menu_select(5, 10, "Choose a template", model_templates_text(count), nullptr, under_menu, chosen);
    if (chosen != 0) restore_rect(under_menu);
    return chosen;
}

}  // namespace

ModelListChange new_model() {
    const int count = build_model_list();
    if (count >= max_model_count) return {0, count};
    const std::string typed = ask_model_name();
    if (typed.empty()) return {0, count};
    const int chosen = ask_template(count);
    if (chosen == 0) return {0, count};
    const ModelListChange made = create_model("_" + typed, chosen);
    clear_rect(5, 10, 30, 12);
    return made;
}

ModelListChange delete_model(int number) {
    const int count = build_model_list();
    if (number < 1 || number > count) return {0, count};
    if (is_delivered_model(number)) {
        if (ask_yes_no(44, 10, "This model can not be deleted.$Restore original version?$"))
            restore_delivered_model(number);
        return {0, count};
    }
    if (!ask_yes_no(56, 10, "Delete model?$")) return {0, count};
    return {number, delete_model_files(number)};
}

bool prepare_model(int number) {
    if (parse_model(number, false)) return true;
    message_box(2, 10, model.error_text);
    return false;
}

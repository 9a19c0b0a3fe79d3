// The model list, new models from templates, deleting and restoring models.
#include "model/model_list.h"

#include <cstdio>
#include <fstream>

#include "base/files.h"
#include "base/string_utilities.h"
#include "model/model_state.h"
#include "model/model_tables.h"

namespace {

constexpr int item_width = 22;
// Must be exactly item_width characters long, since items are found by offset alone.
const char* const create_item = " CREATE NEW MODEL     ";

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// The model name of a vars file: its first line, trimmed.
std::string name_line(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    // The cut to 59 characters comes before trimming, so leading blanks count towards it. A
    // missing or empty file gives an empty name.
    line.resize(std::min<std::size_t>(line.size(), 59));
    return trim(line);
}

std::string menu_item(std::string name) {
    name.resize(item_width - 1, ' ');
    return " " + name;
}

void copy_text_file(const std::string& from, const std::string& to) {
    std::ifstream in(from);
    // Returning before the output is opened keeps the existing target: opening it would already
    // have emptied it.
    if (!in) return;
    std::ofstream out(to);
    std::string line;
    while (std::getline(in, line)) out << line << '\n';
}

}  // namespace

int build_model_list() {
    // The first character of the menu text carries the item width as its code, so the items start
    // at offset 1.
    std::string list(1, static_cast<char>(item_width));
    int count = 0;
    while (count < max_model_count && file_exists(work_model_file(vars_table, count + 1))) {
        ++count;
        list += menu_item(name_line(work_model_file(vars_table, count)));
    }
    if (count < max_model_count) list += create_item;
    model.model_list = list;
    return count;
}

const std::string& model_menu_text() { return model.model_list; }

std::string model_menu_item(int number) {
    // Item 2 starts at 1 + 22 = 23. For a number below 1 the unsigned result is meaningless, but
    // the next line tests the number first.
    const std::size_t start = 1 + static_cast<std::size_t>(number - 1) * item_width;
    if (number < 1 || start + item_width > model.model_list.size()) return {};
    return model.model_list.substr(start, item_width);
}

std::string model_templates_text(int count) {
    return model.model_list.substr(0, 1 + static_cast<std::size_t>(count) * item_width);
}

ModelListChange create_model(const std::string& name, int template_number) {
    // Always after the last model, whatever the caller takes as current: a
    // new model must never overwrite an existing one.
    const int number = build_model_list() + 1;
    // The template's tables replace those in memory, which afterwards hold the new model under its
    // new name.
    load_model_tables(template_number);
    for (Table& table : model.tables) table.name = name;
    save_model_tables(number);
    // The list is rebuilt a second time because the first count was taken before the new files
    // existed.
    return {number, build_model_list()};
}

bool is_delivered_model(int number) { return file_exists(installed_model_file(vars_table, number)); }

void restore_delivered_model(int number) {
    for (int t = 0; t < model_table_count; ++t) copy_text_file(installed_model_file(t, number), work_model_file(t, number));
    // Makes the next parse_model rebuild its lists. The tables in memory are not reloaded here.
    model.parsed_model = 0;
}

int delete_model_files(int number) {
    // Counted before deleting, because the count stops at the first gap. With five models,
    // deleting 2 renames the files of 5 to 2 and leaves four; deleting 5 needs no renaming.
    const int last = build_model_list();
    for (int t = 0; t < model_table_count; ++t) delete_file(work_model_file(t, number));
    if (number < last)
        for (int t = 0; t < model_table_count; ++t)
            std::rename(work_model_file(t, last).c_str(), work_model_file(t, number).c_str());
    // The parsed lists belong to a model that is gone or renumbered.
    model.parsed_model = 0;
    return build_model_list();
}

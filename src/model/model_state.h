// The process-wide state of the model subsystem, in one place: the four
// tables of the current model as read from its files, the parameter,
// particle and vertex lists built from them by parse_model, the reporting
// state of the table reader and the menu text of the model list.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/table.h"
#include "model/parameters.h"
#include "model/particles.h"
#include "model/vertices.h"

// The four tables of a model, addressed by position.
enum ModelTable : int { vars_table = 0, func_table = 1, prtcls_table = 2, lgrng_table = 3 };
constexpr int model_table_count = 4;
// File and table names in the same order: "vars", "func", "prtcls", "lgrng".
extern const std::array<const char*, model_table_count> model_table_names;

// The highest model number of the models directory.
constexpr int max_model_count = 92;

struct ModelState {
    std::array<Table, model_table_count> tables;

    // Built by parse_model; valid until the next parse.
    std::vector<Parameter> parameters;  // positions 0 .. n (parameter_count)
    std::vector<Particle> particles;    // positions 1 .. particle_count; slot 0 is unused
    std::vector<Vertex> vertices;       // the last lgrng row first

    // The model whose tables were last turned into the lists above, or 0
    // when the tables were (re)loaded since or the last parse failed.
    int parsed_model = 0;

    // The table being read, for table_error: its title and the 1-based
    // number of the data row within it.
    std::string table_title;
    int line = 0;
    // The last table error, emptied at the start of every parse.
    std::string error_text;
    // For each table, the fault of its file found by load_model_tables ("" for
    // none): a file cut short is refused by the parse.
    std::array<std::string, model_table_count> file_faults;

    // The menu text of the model menu (items 22 wide), see build_model_list.
    std::string model_list;
};
extern ModelState model;

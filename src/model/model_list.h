// The numbered library of models in the working "models" directory: the
// list shown in the model menu, a new model made from a template, deleting
// a model (the last one takes its number) and restoring the delivered
// version of a model that the installation provides.
#pragma once

#include <string>

// The model list after a change: the model that the change made or deleted
// (0 when it made or deleted none) and the number of models listed now.
struct ModelListChange {
    int model = 0;
    int count = 0;
};

// Rebuilds the model list from the vars files of models 1, 2, ... (up to
// the first missing one, at most 92) and returns the number of models.
int build_model_list();

// The model menu: items 22 characters wide, item N a blank and the name of
// model N (the first line of its vars file, trimmed, padded or cut to 21),
// then " CREATE NEW MODEL     " while fewer than 92 models exist.
const std::string& model_menu_text();
// Item number of that text, the way the model panel shows the current
// model; empty when there is no such model.
std::string model_menu_item(int number);
// The first count items of the model menu, without the create item: the
// menu of templates for a new model.
std::string model_templates_text(int count);

// Writes the tables of model template_number, named name, as a new model
// after the last one and rebuilds the list.  The new model never takes the
// number of an existing one.
ModelListChange create_model(const std::string& name, int template_number);

// True when the installation directory has model number too: such a model
// is restored, never deleted.
bool is_delivered_model(int number);
// Copies the delivered files of model number over the working ones.
void restore_delivered_model(int number);
// Deletes the files of model number, renames the last model's files to
// that number so that the numbering keeps no gap, and rebuilds the list;
// returns the number of models now.
int delete_model_files(int number);

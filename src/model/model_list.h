// The numbered library of models in the working "models" directory: the
// list shown in the model menu, creating a model from a template and
// deleting a model (or restoring the delivered version of one that the
// installation provides).
#pragma once

#include <string>

// Rebuilds the model list from the vars files of models 1, 2, ... (up to
// the first missing one) and sets session.model_count.
void build_model_list();

// The model menu: items 22 characters wide, item N a blank and the name of
// model N (the first line of its vars file, trimmed, padded or cut to 21),
// then " CREATE NEW MODEL     " while fewer than 92 models exist.
const std::string& model_menu_text();
// Item number of that text, the way the model panel shows the current
// model; empty when there is no such model.
std::string model_menu_item(int number);

// Asks for a name and a template and writes the template's tables as a new
// model "_<name>" after the last one, which becomes the current model.
// 1 when a model was made, 0 when the user left with Esc or an empty name.
int new_model();

// Deletes model number and renumbers the last model into its place; for a
// model the installation also has, offers to restore the delivered files
// instead.  1 when the model was deleted, 0 otherwise (also after a restore).
int delete_model(int number);

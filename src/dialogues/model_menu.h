// The dialogues of the model menu: a new model from a template, deleting or
// restoring a model, and preparing the chosen model with its table error in
// a box.  They ask, call the model list of the model layer, and hand back
// what the session keeps (the current model, the number of models).
#pragma once

#include "model/model_list.h"

// Asks for a name (at column 1, row 7) and a template (the menu "Choose a
// template" at column 5, row 10) and makes the model "_<name>" after the
// last one.  model is the new model's number, 0 when the user left with Esc
// or an empty name or the list is full.
ModelListChange new_model();

// Asks whether to delete model number ("Delete model?" at column 56, row
// 10) and deletes it, the last model taking its number; a model that the
// installation also has is never deleted: the question at column 44, row 10
// offers to restore its delivered files instead.  model is number when the
// model was deleted, 0 otherwise (also after a restore).
ModelListChange delete_model(int number);

// Turns the loaded tables of model number into its lists (parse_model with
// check off); a table error is shown in a box at column 2, row 10.  True
// when the model is ready.
bool prepare_model(int number);

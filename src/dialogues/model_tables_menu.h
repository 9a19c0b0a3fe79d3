// The menu of the four tables of the current model, each opened in the
// table editor: editable from "Edit model", read-only from the F3 hot key.
// Edited tables are written only after they pass the model check.
#pragma once

// The menu at column 17, row 15, until Esc.  When editing and something was
// changed, asks whether to save: no reads the tables again from their files;
// yes runs the model check and saves when it passes, and when it fails shows
// its message and reopens the table at the line and field it names.  True
// when edited tables were saved.
bool model_tables_menu(int number, bool editing);

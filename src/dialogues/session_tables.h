// The table editor on a table of the numerical session (cuts,
// regularizations, distributions): edited until the table reads, a faulty
// row's message shown and the editor opened again at its row and field.
#pragma once

#include <optional>

#include "base/table.h"
#include "numeric/cut_table.h"
#include "terminal/table_editor.h"

// Reads the session's table into its records; the first faulty row, or nothing.
using SessionTableReader = std::optional<TableRowError> (*)();

// The field of a session table that a row error names, from 1: the first
// column whose title its message holds (the first when none).
int field_named(const Table& table, const std::string& message);

// The editor at (1, 4) with its help until the table reads without error;
// after an error its message at (2, 10), then the editor again at the faulty
// row and field.  start says where the editor opens first.
void edit_session_table(Table& table, const char* help, SessionTableReader read, EditorStart start = {});

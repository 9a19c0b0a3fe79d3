// The four tables of a model and their files, the parse that turns them into
// parameters, particles and vertices, and the one recorder of table errors.
//
// Model N is stored as the table files models/vars<N>.mdl, func<N>.mdl,
// prtcls<N>.mdl and lgrng<N>.mdl of the working directory; the installation
// directory holds the delivered models under the same names.  Columns read:
//   vars    1 name, 2 numerical value
//   func    1 name, 2 defining expression
//   prtcls  1 full name (not read), 2 particle, 3 antiparticle, 4 twice the
//           spin, 5 mass parameter, 6 width parameter, 7 colour, 8 aux
//           letter, 9 LaTeX of the particle, 10 LaTeX of the antiparticle
//   lgrng   1-4 particles P1-P4, 5 factor, 6 Lorentz part
// Field k of a row is the text after the (k-1)-th "|" of the row, trimmed;
// expression columns are the same text untrimmed at its start, so that
// parser positions count from the column's first character.  A row must
// have a field for every column of its header, each "|" under the header's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Table;

// "<prefix>models/<table name><number>.mdl"
std::string model_file_name(const std::string& prefix, int table, int number);
// The file in the working directory, and the delivered one.
std::string work_model_file(int table, int number);
std::string installed_model_file(int table, int number);

// Reads the four files of model number into the tables (a missing file
// gives a table without rows) and marks the model as not parsed.  A file
// that ends before the closing line of its table (a file cut short) is
// kept in model.file_faults: the parse refuses it.
void load_model_tables(int number);
// Writes the four tables as the files of model number; false when a file
// could not be written.
bool save_model_tables(int number);

// Turns the loaded tables of model number into the parameter list, the
// particle list, the vertex list and the partner lists.  Every check runs
// in every parse, so a model with a bad value never reaches a calculation;
// check off only lets the parse do nothing when model number is the one
// already parsed (check on parses again, after the tables were edited).
// 1 on success; 0 after the first error, whose text (table, line and field,
// or the file) is kept in model.error_text for the caller to show.
int parse_model(int number, bool check);

// Keeps the text of an error of the row being read (model.table_title,
// model.line) in model.error_text, in the form the table-error box shows.
// message "*" stands for the parser's error: its position and message
// (symbolic.parse) are given.
void table_error(const std::string& field, const std::string& message);

// The character position just after the k-th "|" of a header or a row (0
// for k = 0, the end of the text when it has fewer separators).
std::size_t column_start(std::string_view header, int k);
// Field k (from 1) of a row: the text after its (k-1)-th "|" up to the next
// one, trimmed of blanks and other non-printing characters.
std::string row_field(std::string_view row, int k);
// The text of the expression column after the k-th "|" of the row, up to
// the "|" that closes it, without trailing blanks (leading blanks stay, so
// parser positions count from the column's first character).
std::string column_text(std::string_view row, int k);
// The title of column k (from 1) of a header, trimmed.
std::string column_title(std::string_view header, int k);

// The names of a table's columns in messages, from column 1; a column
// beyond the list, or named by nullptr, is called by its header's title.
using FieldNames = std::vector<const char*>;
// False, after reporting the field through table_error, when a "|" of the
// row does not stand under one of the header, or the row ends before a
// column of the header or before one of the columns that names lists
// (those the reader uses).
bool row_fits_header(const Table& table, std::string_view row, const FieldNames& names);

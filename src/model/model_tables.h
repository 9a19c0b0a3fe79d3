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
// expression columns are located from the header instead (column_start) and
// run to the "|" that closes them.
#pragma once

#include <string>
#include <string_view>

// "<prefix>models/<table name><number>.mdl"
std::string model_file_name(const std::string& prefix, int table, int number);
// The file in the working directory, and the delivered one.
std::string work_model_file(int table, int number);
std::string installed_model_file(int table, int number);

// Reads the four files of model number into the tables (a missing file
// gives a table without rows) and marks the model as not parsed.
void load_model_tables(int number);
// Writes the four tables as the files of model number; false when a file
// could not be written.
bool save_model_tables(int number);

// Turns the loaded tables of model number into the parameter list, the
// particle list, the vertex list and the partner lists.  With check on
// every check runs; with check off only the few that protect the lists, and
// nothing at all when model number is the one already parsed.  1 on
// success; 0 after the first error, whose text table_error has kept in
// model.error_text for the caller to show.
int parse_model(int number, bool check);

// Keeps the text of an error of the row being read (model.table_title,
// model.line) in model.error_text, in the form the table-error box shows.
// message "*" stands for the parser's error: its position and message
// (symbolic.parse) are given.
void table_error(const std::string& field, const std::string& message);

// The character position just after the k-th "|" of header (0 for k = 0,
// the end of the header when it has fewer separators).
std::size_t column_start(std::string_view header, int k);
// Field k (from 1) of a row: the text after its (k-1)-th "|" up to the next
// one, trimmed of blanks and other non-printing characters.
std::string row_field(std::string_view row, int k);
// The text of the expression column that starts after the k-th "|" of the
// header, up to the "|" that closes it, without trailing blanks (leading
// blanks stay, so parser positions count from the column's first character).
std::string column_text(std::string_view header, std::string_view row, int k);

// Model table files, the parse of the four tables and the table-error text.
#include "model/model_tables.h"

#include <algorithm>
#include <fstream>

#include "algebra/parser.h"
#include "algebra/symbolic_state.h"
#include "base/string_utilities.h"
#include "base/work_paths.h"
#include "model/model_state.h"

std::string model_file_name(const std::string& prefix, int table, int number) {
    return format_text("%smodels%c%s%d.mdl", prefix.c_str(), '/', model_table_names[table], number);
}

std::string work_model_file(int table, int number) {
    return model_file_name(work_paths.work_prefix, table, number);
}

std::string installed_model_file(int table, int number) {
    return model_file_name(work_paths.install_prefix, table, number);
}

namespace {

// Whether the file holds the closing line of "=" of its table, after the
// name, title and header lines: a file cut short has lost it.
bool has_closing_line(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    for (int k = 1; std::getline(file, line); ++k)
        if (k > 3 && !line.empty() && line[0] == '=') return true;
    return false;
}

// A missing file reads as a table without rows; a file that is there must
// be whole.
std::string file_fault(Table& table, const std::string& path) {
    if (!load_table(table, path)) return {};
    if (!has_closing_line(path))
        return format_text("The file %s$ends before the closing line of its table:$it is cut short$", path.c_str());
    return {};
}

// The field name of column k (from 1) in messages.
std::string field_name(const Table& table, const FieldNames& names, int k) {
    const std::size_t at = static_cast<std::size_t>(k - 1);
    return at < names.size() && names[at] ? names[at] : column_title(table.header, k);
}

}  // namespace

void load_model_tables(int number) {
    for (int t = 0; t < model_table_count; ++t)
        model.file_faults[t] = file_fault(model.tables[t], work_model_file(t, number));
    model.parsed_model = 0;
}

bool save_model_tables(int number) {
    bool written = true;
    for (int t = 0; t < model_table_count; ++t) written = save_table(model.tables[t], work_model_file(t, number)) && written;
    return written;
}

int parse_model(int number, bool check) {
    model.error_text.clear();
    if (!check && model.parsed_model == number) return 1;
    // Until this parse succeeds the lists do not describe the tables.
    model.parsed_model = 0;
    for (const std::string& fault : model.file_faults)
        if (!fault.empty()) {
            model.error_text = fault;
            return 0;
        }
    if (!read_parameters() || !read_particles() || !read_vertices()) return 0;
    build_partner_lists();
    model.parsed_model = number;
    return 1;
}

void table_error(const std::string& field, const std::string& message) {
    if (message == "*") {
        model.error_text = format_text("Error in table '%s' line %d field '%s'$position %u: %s$",
                                       model.table_title.c_str(), model.line, field.c_str(),
                                       symbolic.parse.position, parse_error_message(symbolic.parse.code));
    } else {
        model.error_text = format_text("Error in table '%s' line %d field '%s' $ %s$", model.table_title.c_str(),
                                       model.line, field.c_str(), message.c_str());
    }
}

std::size_t column_start(std::string_view header, int k) {
    std::size_t position = 0;
    for (int separators = 0; separators < k; ++separators) {
        std::size_t bar = header.find('|', position);
        if (bar == std::string_view::npos) return header.size();
        position = bar + 1;
    }
    return position;
}

std::string row_field(std::string_view row, int k) {
    std::size_t start = column_start(row, k - 1);
    std::string field(row.substr(start, row.find('|', start) - start));
    return trim(field);
}

std::string column_text(std::string_view row, int k) {
    std::string_view text = row.substr(column_start(row, k));
    text = text.substr(0, text.find('|'));
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

std::string column_title(std::string_view header, int k) { return row_field(header, k); }

bool row_fits_header(const Table& table, std::string_view row, const FieldNames& names) {
    // The separators closing columns 1 .. n-1 of the header; the last
    // column's separator is never kept in a row.
    std::vector<std::size_t> bars;
    for (std::size_t at = table.header.find('|'); at != std::string::npos; at = table.header.find('|', at + 1))
        bars.push_back(at);
    if (!bars.empty()) bars.pop_back();
    std::size_t found = 0;
    for (std::size_t at = row.find('|'); at != std::string_view::npos; at = row.find('|', at + 1)) {
        // A separator away from the header's would shift a value into the
        // next column, or a comment into the value.
        if (found == bars.size() || at != bars[found]) {
            table_error(field_name(table, names, static_cast<int>(found) + 1),
                        "a '|' of this field is not under the header's");
            return false;
        }
        ++found;
    }
    const int fields = static_cast<int>(found) + 1;
    if (found == bars.size() && fields >= static_cast<int>(names.size())) return true;
    table_error(field_name(table, names, fields + 1), "the row ends before this field");
    return false;
}

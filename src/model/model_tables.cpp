// Model table files, the parse of the four tables and the table-error text.
#include "model/model_tables.h"

#include <algorithm>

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

void load_model_tables(int number) {
    for (int t = 0; t < model_table_count; ++t) load_table(model.tables[t], work_model_file(t, number));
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
    if (!read_parameters(check) || !read_particles(check) || !read_vertices(check)) return 0;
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

std::string column_text(std::string_view header, std::string_view row, int k) {
    std::size_t start = std::min(column_start(header, k), row.size());
    std::string_view text = row.substr(start);
    text = text.substr(0, text.find('|'));
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

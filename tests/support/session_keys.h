// What the whole-dialogue tests of the numerical session share: the keys
// that fill a session table in the table editor, the column of the editor's
// cursor on a headless screen, the model values of a models file, and the
// Vegas result the protocol shows, and the numbers of a table a plot wrote.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

// Rows typed into the table editor of a session table: Enter makes the
// first row of the empty table, Tab goes from field to field and from the
// last back to the first, Enter then adds the next row; Esc leaves the
// editor once the table reads.
inline std::string table_rows(const std::vector<std::string>& rows) {
    std::string keys = "}";
    for (std::size_t i = 0; i < rows.size(); ++i) keys += rows[i] + (i + 1 < rows.size() ? "\t}" : "{");
    return keys;
}

// The column of the cursor in a field being edited: the one cell in blue
// on yellow; 0 when the row has none.
inline int cursor_column(const ProgramRun& run, int row) {
    const std::string& colours = run.colours.at(static_cast<std::size_t>(row - 1));
    for (std::size_t cell = 0; 2 * cell + 1 < colours.size(); ++cell)
        if (colours.compare(2 * cell, 2, "1e") == 0) return static_cast<int>(cell) + 1;
    return 0;
}

// The value of a parameter in a models file.
inline double model_value(const std::filesystem::path& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string first = line.substr(0, bar);
        first.erase(first.find_last_not_of(' ') + 1);
        if (first == name) return std::stod(line.substr(bar + 1));
    }
    ADD_FAILURE() << name << " is not in " << file;
    return 0;
}

// Sets a vars row's value, keeping the column width.
inline void set_model_value(const std::filesystem::path& file, const std::string& name, const std::string& value) {
    std::ifstream in(file);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + " ", 0) == 0 && line.find('|') == 7) {
            std::string field = value;
            field.resize(16, ' ');
            line.replace(8, 16, field);
        }
        out << line << '\n';
    }
    in.close();
    std::ofstream(file) << out.str();
}

// The line " < >   mean   relative error [%]   calls   chi2" of the protocol.
struct VegasResult {
    double mean = 0;
    double relative_error = 0;  // as a fraction
    bool found = false;
    double error() const { return relative_error * std::fabs(mean); }
    // Half a unit of the last of the four decimals the protocol shows.
    double display_rounding() const { return 0.5e-4 * std::fabs(mean); }
};

inline VegasResult vegas_result(const ProgramRun& run) {
    VegasResult r;
    for (const std::string& row : run.screen) {
        if (row.rfind(" < >", 0) != 0) continue;
        std::istringstream fields(row.substr(4));
        double percent = 0;
        fields >> r.mean >> percent;
        r.relative_error = percent / 100;
        r.found = static_cast<bool>(fields);
    }
    return r;
}

// The numbers of a table a plot wrote, after its three heading lines.
inline std::vector<double> table_values(const std::filesystem::path& file, std::string& heading) {
    std::ifstream in(file);
    std::string line;
    heading.clear();
    for (int k = 0; k < 3 && std::getline(in, line); ++k) heading += line + "\n";
    std::vector<double> values;
    for (double v = 0; in >> v;) values.push_back(v);
    return values;
}

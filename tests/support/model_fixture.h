// Shared set-up of the model tests: tables written as text the way a model
// file holds them, a small electroweak-plus-QCD model that passes every
// check, and a fixture that parses it (table errors fill model.error_text).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/table.h"
#include "model/model_state.h"
#include "model/model_tables.h"

namespace model_test {

// A row whose fields are padded to the header's columns, so that the
// separators of the row stand under those of the header.
inline std::string row_of(const std::string& header, const std::vector<std::string>& fields) {
    std::string row;
    std::size_t start = 0;
    for (const std::string& field : fields) {
        std::size_t bar = header.find('|', start);
        std::string cell = field;
        if (bar != std::string::npos && cell.size() > bar - start) ADD_FAILURE() << "field too wide: " << field;
        if (bar != std::string::npos && cell.size() < bar - start) cell.resize(bar - start, ' ');
        row += cell + "|";
        start = bar == std::string::npos ? row.size() : bar + 1;
    }
    return row;
}

// A table read from the text of its file.
inline Table table_from_text(const std::string& text) {
    Table table;
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    read_table(table, file);
    std::fclose(file);
    return table;
}

inline Table make_table(const std::string& title, const std::string& header,
                        const std::vector<std::vector<std::string>>& rows) {
    std::string text = "Test model\n" + title + "\n" + header + "\n";
    for (const auto& fields : rows) text += row_of(header, fields) + "\n";
    return table_from_text(text + std::string(header.size(), '=') + "\n");
}

using Rows = std::vector<std::vector<std::string>>;

const std::string vars_header = "Name  |Value       |> Comment <|";
const std::string func_header = "Name  |> Expression                <|> Comment <|";
const std::string prtcls_header =
    "Full  name  | P | aP|2*spin| mass |width |color|aux|> LaTeX(A) <|> LaTeX(A+) <|";
const std::string lgrng_header =
    "P1   |P2   |P3   |P4   |> Factor           <|> Lorentz part                                                  <|";

inline Rows base_vars() {
    return {{"EE", "0.31333"}, {"SW", "0.474"}, {"MZ", "91.187"}, {"wZ", "2.502"},
            {"MW", "80.33"},   {"wW", "2.094"}, {"Me", "0.000511"}, {"MH", "125.1"}, {"GG", "1.2117"}};
}
inline Rows base_func() { return {{"CW", "sqrt(1-SW**2)"}}; }
inline Rows base_prtcls() {
    return {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
            {"Z boson", "Z", "Z", "2", "MZ", "wZ", "1", "G", "Z", "Z"},
            {"W boson", "W+", "W-", "2", "MW", "wW", "1", "G", "W^+", "W^-"},
            {"electron", "e1", "E1", "1", "Me", "0", "1", "", "e", "\\bar{e}"},
            {"gluon", "G", "G", "2", "0", "0", "8", "G", "g", "g"},
            {"u-quark", "u", "U", "1", "0", "0", "3", "", "u", "\\bar{u}"},
            {"Higgs", "H", "H", "0", "MH", "0", "1", "", "H", "H"}};
}
inline Rows base_lgrng() {
    return {{"E1", "e1", "A", "", "-EE", "G(m3)"},
            {"W-", "W+", "A", "", "EE", "m1.m2*(p2-p1).m3+m2.m3*(p3-p2).m1+m3.m1*(p1-p3).m2"},
            {"U", "u", "G", "", "GG", "G(m3)"},
            {"G", "G", "G", "", "GG", "m1.m2*(p1-p2).m3+m2.m3*(p2-p3).m1+m3.m1*(p3-p1).m2"},
            {"G.C", "G.c", "G", "", "GG", "p1.m3"},
            {"A.C", "W+.c", "W-", "", "EE", "p1.m3"},
            {"A.C", "W-.c", "W+", "", "-EE", "p1.m3"},
            {"W+.C", "A.c", "W-", "", "EE", "p1.m3"},
            {"W-.C", "A.c", "W+", "", "-EE", "p1.m3"}};
}

struct ModelRows {
    Rows vars = base_vars(), func = base_func(), prtcls = base_prtcls(), lgrng = base_lgrng();
};

// Electrons, muons, photon and Z, and a scalar S with aux "*", which cannot
// be typed in a process: the particles the process-text tests name.
inline ModelRows process_model() {
    ModelRows rows;
    rows.vars = {{"EE", "0.31333"}, {"MZ", "91.187"}, {"wZ", "2.5"}, {"Mm", "0.1057"}, {"MS", "300"}};
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"Z boson", "Z", "Z", "2", "MZ", "wZ", "1", "", "Z", "Z"},
                   {"electron", "e1", "E1", "1", "0", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"},
                   {"inside only", "S", "S", "0", "MS", "0", "1", "*", "S", "S"}};
    rows.lgrng = {{"E1", "e1", "A", "", "EE", "G(m3)"}, {"E2", "e2", "A", "", "EE", "G(m3)"},
                  {"E1", "e1", "Z", "", "EE", "G(m3)"}, {"E2", "e2", "Z", "", "EE", "G(m3)"},
                  {"E1", "e1", "S", "", "EE", "1"},     {"E2", "e2", "S", "", "EE", "1"}};
    return rows;
}

// Electrons, muons, photon, Z and a Higgs coupling to Z pairs.
inline ModelRows small_electroweak() {
    ModelRows rows;
    rows.vars = {{"EE", "0.31333"}, {"MZ", "91.187"}, {"wZ", "2.5"}, {"MH", "125"}, {"Mm", "0.1057"}};
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"Z boson", "Z", "Z", "2", "MZ", "wZ", "1", "", "Z", "Z"},
                   {"electron", "e1", "E1", "1", "0", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"},
                   {"Higgs", "H", "H", "0", "MH", "0", "1", "", "H", "H"}};
    rows.lgrng = {{"E1", "e1", "A", "", "EE", "G(m3)"},       {"E2", "e2", "A", "", "EE", "G(m3)"},
                  {"E1", "e1", "Z", "", "EE", "G(m3)"},       {"E2", "e2", "Z", "", "EE", "G(m3)"},
                  {"H", "Z", "Z", "", "EE*MZ", "m2.m3"}};
    return rows;
}

// A photon coupling so large that the total factor of a diagram with two
// photon lines leaves the range of the stored integers; the Z couples as usual.
inline ModelRows oversized_photon_coupling() {
    ModelRows rows;
    rows.vars = {{"EE", "0.31"}, {"MZ", "91.19"}, {"wZ", "2.5"}, {"Mm", "0.105"}};
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"Z boson", "Z", "Z", "2", "MZ", "wZ", "1", "", "Z", "Z"},
                   {"electron", "e1", "E1", "1", "0", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"}};
    rows.lgrng = {{"E1", "e1", "A", "", "46341*EE", "G(m3)"}, {"E2", "e2", "A", "", "46341*EE", "G(m3)"},
                  {"E1", "e1", "Z", "", "EE", "G(m3)"},       {"E2", "e2", "Z", "", "EE", "G(m3)"}};
    return rows;
}

// The number under which the tests parse the tables of use_model.
constexpr int test_model = 1;

// Puts the tables in place as the loaded model, not yet parsed.
inline void use_model(const ModelRows& rows) {
    model.tables[vars_table] = make_table("Variables", vars_header, rows.vars);
    model.tables[func_table] = make_table("Constraints", func_header, rows.func);
    model.tables[prtcls_table] = make_table("Particles", prtcls_header, rows.prtcls);
    model.tables[lgrng_table] = make_table("Vertices", lgrng_header, rows.lgrng);
    model.file_faults = {};
    model.parsed_model = 0;
}

// A fresh model state for each test: table errors are kept in model.error_text.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { model = ModelState{}; }
    void TearDown() override { model = ModelState{}; }

    // parse_model on the rows with check on; the error text ("" on success).
    static std::string check_error(const ModelRows& rows) {
        use_model(rows);
        return parse_model(test_model, true) ? std::string() : model.error_text;
    }

    ModelRows rows;
};

}  // namespace model_test

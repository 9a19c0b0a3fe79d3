// Seeded damage of the delivered Standard Model's four table files: every
// damaged model is either refused with a message naming its table, line
// and field (or the file), or read to exactly the lists of the undamaged
// model, or, when the damage changed what a field says, read exactly as
// the same fields written cleanly into fresh tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_utilities.h"
#include "base/work_paths.h"
#include "file_damage.h"
#include "model/model_tables.h"
#include "model_fixture.h"
#include "work_directory.h"

namespace {

using namespace model_test;

constexpr int sm_model = 2;
constexpr int damages_per_table = 250;

// Everything the parse builds, as text, so that two models compare whole
// and a difference can be shown.
std::string model_lists() {
    std::string text;
    for (const Parameter& p : model.parameters)
        text += format_text("%s=%.17g [%s]\n", p.name.c_str(), p.value, p.expression.value_or("-").c_str());
    for (const Particle& p : model.particles) {
        text += format_text("%s anti %d spin %d mass %.17g %s %s colour %d aux %c latex %s:", p.name.c_str(), p.anti,
                            p.spin, p.mass, p.mass_name.c_str(), p.width_name.c_str(), p.colour, p.aux, p.latex.c_str());
        for (const PartnerTriple& t : p.partners) text += format_text(" %d,%d,%d", t[0], t[1], t[2]);
        text += "\n";
    }
    for (const Vertex& v : model.vertices)
        text += format_text("%d %d %d %d legs %d%d%d%d ghost %d line %d [%s] [%s]\n", v.particles[0], v.particles[1],
                            v.particles[2], v.particles[3], v.legs[0], v.legs[1], v.legs[2], v.legs[3], v.ghost_sign,
                            v.line, v.factor.c_str(), v.lorentz.c_str());
    return text;
}

// The fields the parse reads, per table and row: plain fields trimmed, the
// expression columns as the parser gets them.
using Cells = std::vector<std::vector<std::vector<std::string>>>;
constexpr int read_columns[model_table_count] = {2, 2, 10, 6};

bool is_expression_column(int table, int k) {
    return (table == func_table && k == 2) || (table == lgrng_table && k >= 5);
}

Cells model_cells() {
    Cells cells(model_table_count);
    for (int t = 0; t < model_table_count; ++t)
        for (const std::string& row : model.tables[t].rows) {
            std::vector<std::string>& fields = cells[t].emplace_back();
            for (int k = 1; k <= read_columns[t]; ++k)
                fields.push_back(is_expression_column(t, k) ? column_text(row, k - 1) : row_field(row, k));
        }
    return cells;
}

// Fresh tables holding exactly the cells, each column wide enough.
void use_cells(const Cells& cells) {
    for (int t = 0; t < model_table_count; ++t) {
        std::vector<std::size_t> widths(static_cast<std::size_t>(read_columns[t]), 4);
        for (const auto& fields : cells[t])
            for (std::size_t k = 0; k < fields.size(); ++k) widths[k] = std::max(widths[k], fields[k].size() + 1);
        std::string header;
        for (std::size_t k = 0; k < widths.size(); ++k) {
            std::string title = "c" + std::to_string(k + 1);
            title.resize(widths[k], ' ');
            header += title + "|";
        }
        Rows rows;
        for (const auto& fields : cells[t]) rows.push_back(fields);
        model.tables[t] = make_table(model.tables[t].title, header, rows);
    }
    model.file_faults = {};
}

// A refusal names a loaded table and one of its lines, and a field; or a
// file of the model.
::testing::AssertionResult names_table_line_and_field(const std::string& error) {
    if (error.rfind("The file " + work_paths.work_prefix + "models/", 0) == 0) return ::testing::AssertionSuccess();
    for (const Table& table : model.tables) {
        const std::string start = "Error in table '" + table.title + "' line ";
        if (error.rfind(start, 0) != 0) continue;
        unsigned line = 0;
        char field[80] = "";
        if (std::sscanf(error.c_str() + start.size(), "%u field '%79[^']'", &line, field) == 2 && line >= 1 &&
            line <= table.rows.size() && field[0] != '\0')
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "a refusal without table, line and field: " << error;
}

class DamagedModelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        model = ModelState{};
        std::filesystem::create_directories(work.path() / "models");
        for (int t = 0; t < model_table_count; ++t)
            std::filesystem::copy_file(std::string(QUORVEL_SHARE) + "/models/" + model_table_names[t] +
                                           std::to_string(sm_model) + ".mdl",
                                       work_model_file(t, sm_model));
    }
    void TearDown() override { model = ModelState{}; }
    WorkDirectory work{"damaged_model_files"};
};

TEST_F(DamagedModelFiles, AreRefusedOrReadAsTheyAreWritten) {
    load_model_tables(sm_model);
    ASSERT_EQ(parse_model(sm_model, true), 1) << model.error_text;
    const std::string undamaged = model_lists();
    const Cells undamaged_cells = model_cells();

    int refused = 0, same = 0, changed = 0;
    for (int t = 0; t < model_table_count; ++t) {
        const std::filesystem::path path = work_model_file(t, sm_model);
        const file_damage::Bytes original = file_damage::read_bytes(path);
        for (const file_damage::Damage& d : file_damage::damages(original.size(), 1400u + t, damages_per_table)) {
            const std::string story = std::string(model_table_names[t]) + ": " + file_damage::describe(d);
            file_damage::write_bytes(path, file_damage::damaged(original, d));
            load_model_tables(sm_model);
            if (!parse_model(sm_model, false)) {
                EXPECT_TRUE(names_table_line_and_field(model.error_text)) << story;
                ++refused;
                continue;
            }
            const std::string read = model_lists();
            if (read == undamaged) {
                ++same;
                continue;
            }
            ++changed;
            const Cells cells = model_cells();
            EXPECT_NE(cells, undamaged_cells) << story << ": the same fields read as another model";
            use_cells(cells);
            ASSERT_EQ(parse_model(sm_model, true), 1) << story << ": " << model.error_text;
            EXPECT_EQ(model_lists(), read) << story << ": the fields read differently from clean tables";
        }
        file_damage::write_bytes(path, original);
    }
    // The damages must reach both outcomes, or the test shows nothing.
    EXPECT_GT(refused, 0);
    EXPECT_GT(same, 0);
    RecordProperty("refused", refused);
    RecordProperty("same", same);
    RecordProperty("changed", changed);
}

}  // namespace

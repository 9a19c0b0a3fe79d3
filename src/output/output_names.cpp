// The output name table (see output_names.h).
#include "output/output_names.h"

#include <cstdio>

#include "diagrams/process.h"
#include "model/model_state.h"
#include "output/output_state.h"
#include "session/session.h"
#include "calculation/archive.h"
#include "algebra/parser.h"

namespace {

constexpr int product_keys = 16;

void mark_table(const SymbolTable& table) {
    for (const Symbol& s : table.symbols) output.names[static_cast<std::size_t>(s.order_key)].used = true;
}

void mark_stored_symbols(int subprocess) {
    std::FILE* catalog = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    if (catalog && archive)
        for (const CatalogEntry& entry : read_catalog(catalog, archive)) {
            if (subprocess != 0 && entry.record.subprocess != subprocess) continue;
            StoredResult result;
            if (!read_stored_result(archive, entry.record, result)) continue;
            mark_table(result.factor_table);
            mark_table(result.numerator_table);
            for (const Denominator& d : result.denominators) {
                output.names[static_cast<std::size_t>(d.mass)].used = true;
                output.names[static_cast<std::size_t>(d.width)].used = true;
            }
        }
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
}

// An expression names only parameters of lower numbers, so walking down
// looks at every parameter after all that depend on it.
void mark_dependencies() {
    for (int k = static_cast<int>(model.parameters.size()) - 1; k >= 0; --k) {
        const Parameter& p = model.parameters[static_cast<std::size_t>(k)];
        if (!output.names[static_cast<std::size_t>(k)].used || !p.expression) continue;
        parse_expression(
            *p.expression, [](char, ParseValue, ParseValue) -> ParseValue { return nullptr; },
            [](std::string_view, ParseValue) -> ParseValue { return nullptr; },
            [](const std::string& token) -> ParseValue {
                if (int position = parameter_position(token)) output.names[static_cast<std::size_t>(position)].used = true;
                return nullptr;
            });
    }
}

// The Fortran running number of a product: '1'..'9', then 'A', 'B', ...
char fortran_digit(int number) { return number < 10 ? static_cast<char>('0' + number) : static_cast<char>('A' + number - 10); }

std::string product_name(int k, int j, int running, char target) {
    char text[32];
    switch (target) {
        case target::mathematica: std::snprintf(text, sizeof text, "SC[p%d,p%d]", k, j); break;
        case target::c: std::snprintf(text, sizeof text, "DP[%d]", running); break;
        case target::fortran: std::snprintf(text, sizeof text, "P%c", fortran_digit(running + 1)); break;
        default: std::snprintf(text, sizeof text, "p%d.p%d", k, j);
    }
    return text;
}

void name_products(char target) {
    const int parameters = static_cast<int>(model.parameters.size()) - 1;
    const int n = diagrams.process.incoming + diagrams.process.outgoing_count;
    int running = 0;
    for (int j = 2; j <= n; ++j)
        for (int k = 1; k < j; ++k) {
            OutputName& entry = output.names[static_cast<std::size_t>((j - 1) * (j - 2) / 2 + parameters + k + 1)];
            entry.name = product_name(k, j, running++, target);
            entry.used = true;
        }
}

std::string parameter_name(const Parameter& p, int number, char target) {
    char text[32];
    if (target == target::c) std::snprintf(text, sizeof text, "va[%d]", number);
    else if (target == target::fortran) std::snprintf(text, sizeof text, "A(%d)", number);
    else return p.name;
    return text;
}

// Independent parameters first, then the dependent ones, each in parameter order.
void name_parameters(char target) {
    int number = 0;
    for (bool dependent : {false, true})
        for (std::size_t k = 1; k < model.parameters.size(); ++k) {
            const Parameter& p = model.parameters[k];
            if (p.expression.has_value() != dependent) continue;
            output.names[k].name = parameter_name(p, ++number, target);
            if (output.names[k].used) output.names[k].value = p.value;
        }
}

}  // namespace

void build_output_names(int subprocess, char target) {
    const int parameters = static_cast<int>(model.parameters.size()) - 1;
    output.target = target;
    output.names.assign(static_cast<std::size_t>(parameters + product_keys + 1), OutputName{});
    for (std::size_t key = 0; key < output.names.size(); ++key) output.names[key].name = "#" + std::to_string(key);
    output.names[0].name = "0";
    mark_stored_symbols(subprocess);
    mark_dependencies();
    name_products(target);
    name_parameters(target);
}

const std::string& output_name(int key) { return output.names[static_cast<std::size_t>(key)].name; }

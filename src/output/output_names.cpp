// The output name table (see output_names.h).
#include "output/output_names.h"

#include <cstdio>
#include <string_view>

#include "algebra/parser.h"
#include "base/internal_error.h"
#include "base/work_paths.h"
#include "calculation/archive.h"

namespace {

// Builds the table that turns the keys of stored results into the names printed by an output
// program. The results read from the temporary files mark the keys they use, the marks spread to
// the parameters that used ones depend on, and then products and parameters are named in the
// target's notation. The steps share one table indexed by key: 0 for zero, then the parameters,
// one slot that no product takes, and the products. The 16 keys are that slot plus the 15 products
// of six particles, so more particles need a larger value.
constexpr int product_keys = 16;

using Names = std::vector<OutputName>;

// The stored results were checked against the parameters and the process,
// so every key has its entry; one that has not is a fault of ours.
void mark_used(int key, Names& names) {
    if (key < 0 || static_cast<std::size_t>(key) >= names.size())
        internal_error("mark_used", "a stored key beyond the output name table");
    names[static_cast<std::size_t>(key)].used = true;
}

void mark_table(const SymbolTable& table, Names& names) {
    for (const Symbol& s : table.symbols) mark_used(s.order_key, names);
}

// Without both files nothing is marked, and a result that cannot be read is passed over; each file
// is closed on its own because either may have failed to open.
void mark_stored_symbols(const ResultLimits& limits, int subprocess, Names& names) {
    std::FILE* catalog = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    if (catalog && archive)
        for (const CatalogEntry& entry : read_catalog(catalog, archive, limits).entries) {
            // Subprocess 0 stands for all subprocesses.
            if (subprocess != 0 && entry.record.subprocess != subprocess) continue;
            StoredResult result;
            if (!read_stored_result(archive, entry.record, limits, result)) continue;
            mark_table(result.factor_table, names);
            mark_table(result.numerator_table, names);
            for (const Denominator& d : result.denominators) {
                // A mass or width key of 0 is valid and only marks the zero entry.
                mark_used(d.mass, names);
                mark_used(d.width, names);
            }
        }
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
}

// The position of the parameter of this name, 0 for none.
std::size_t position_of(const std::vector<Parameter>& parameters, std::string_view name) {
    for (std::size_t k = 1; k < parameters.size(); ++k)
        if (parameters[k].name == name) return k;
    return 0;
}

// An expression names only parameters of lower numbers, so walking down
// looks at every parameter after all that depend on it.
void mark_dependencies(const std::vector<Parameter>& parameters, Names& names) {
    // If used parameter 7 names 5 and 5 names 2, step 7 marks 5 in time for step 5 to mark 2;
    // walking upwards would miss 2.
    for (std::size_t k = parameters.size(); k-- > 0;) {
        const Parameter& p = parameters[k];
        if (!names[k].used || !p.expression) continue;
        // The parser runs only for its name callback; the null values mean that nothing is
        // computed.
        parse_expression(
            *p.expression, [](char, ParseValue, ParseValue) -> ParseValue { return nullptr; },
            [](std::string_view, ParseValue) -> ParseValue { return nullptr; },
            [&](const std::string& token) -> ParseValue {
                if (std::size_t position = position_of(parameters, token)) names[position].used = true;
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
        // The running number starts at 0, so the tenth product gives digit 10 and the name PA.
        case target::fortran: std::snprintf(text, sizeof text, "P%c", fortran_digit(running + 1)); break;
        default: std::snprintf(text, sizeof text, "p%d.p%d", k, j);
    }
    return text;
}

// The product of momenta k < j has the key (j-1)(j-2)/2 + k above the parameters.
void name_products(int parameter_count, int particles, char target, Names& names) {
    int running = 0;
    for (int j = 2; j <= particles; ++j)
        for (int k = 1; k < j; ++k) {
            // With 10 parameters p1.p2, p1.p3 and p2.p3 get keys 12, 13 and 14, the same order as
            // the running number.
            OutputName& entry = names[static_cast<std::size_t>((j - 1) * (j - 2) / 2 + parameter_count + k + 1)];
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
void name_parameters(const std::vector<Parameter>& parameters, char target, Names& names) {
    // Unused parameters are counted too, so the numbers do not depend on the stored results. If
    // only the second of three has an expression, they become 1, 3, 2.
    int number = 0;
    for (bool dependent : {false, true})
        for (std::size_t k = 1; k < parameters.size(); ++k) {
            const Parameter& p = parameters[k];
            if (p.expression.has_value() != dependent) continue;
            names[k].name = parameter_name(p, ++number, target);
            // Needs the marks to be complete, dependencies included.
            if (names[k].used) names[k].value = p.value;
        }
}

}  // namespace

std::vector<OutputName> build_output_names(const std::vector<Parameter>& parameters, int particles, int subprocess,
                                           char target) {
    const int parameter_count = static_cast<int>(parameters.size()) - 1;
    Names names(static_cast<std::size_t>(parameter_count + product_keys + 1));
    // A placeholder that remains on keys no later step names, such as products of absent
    // particles.
    for (std::size_t key = 0; key < names.size(); ++key) names[key].name = "#" + std::to_string(key);
    names[0].name = "0";
    mark_stored_symbols(result_limits(parameters, particles), subprocess, names);
    mark_dependencies(parameters, names);
    name_products(parameter_count, particles, target, names);
    name_parameters(parameters, target, names);
    return names;
}

// Reads the table held in output, not one just built, so that must be filled first and contain the
// key.
const std::string& output_name(int key) { return output.names[static_cast<std::size_t>(key)].name; }

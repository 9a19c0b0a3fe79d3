// Reading the vars and func tables into the parameter list.
#include "model/parameters.h"

#include <cctype>
#include <cmath>

#include "algebra/evaluator.h"
#include "model/model_state.h"
#include "model/model_tables.h"

namespace {

constexpr std::size_t longest_parameter_name = 6;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// p, m, p12, m3 ...: the momenta and indices of vertex texts.
bool looks_like_leg_symbol(std::string_view name) {
    if (name[0] != 'p' && name[0] != 'm') return false;
    for (char c : name.substr(1))
        if (!is_digit(c)) return false;
    return true;
}

// The names the parser gives a meaning of its own: g(x) and G(x) are Dirac
// matrices (and g is the REDUCE operator of them), sqrt(x) the square root.
bool is_parser_function(std::string_view name) {
    return equal_ignoring_case(name, "g") || equal_ignoring_case(name, "sqrt");
}

const FieldNames vars_fields = {"Name", "Value"};
const FieldNames func_fields = {"Name", "Expression"};

// The list while it is read: the positions filled so far, and the slot
// reserved at the end for GG.
struct ParameterReader {
    int filled = 0;      // last position used, not counting GG
    bool has_gg = false;

    int last() const { return static_cast<int>(model.parameters.size()) - 1; }

    int fail(const char* field, const std::string& message) {
        table_error(field, message);
        return fail();
    }
    // After the error was reported.
    static int fail() {
        model.parameters.clear();
        return 0;
    }

    bool place(Parameter parameter) {
        if (filled + 1 > max_parameter_count) return false;
        model.parameters[static_cast<std::size_t>(++filled)] = std::move(parameter);
        return true;
    }

    int read_vars_row(const Table& vars, const std::string& row) {
        if (!row_fits_header(vars, row, vars_fields)) return fail();
        std::string name = row_field(row, 1);
        std::string text = row_field(row, 2);
        if (!valid_name(name)) return fail("Name", "incorrect name '" + name + "'");
        if (!new_name(name)) return fail("Name", "duplicate name '" + name + "'");
        double value = 0;
        if (!read_decimal_number(text, value)) return fail("Value", "wrong number '" + text + "'");
        if (name == "GG") {
            if (has_gg) return fail("Name", "duplicate name '" + name + "'");
            if (last() > max_parameter_count) return fail("Name", "too many parameters");
            has_gg = true;
            model.parameters.back() = {name, value, std::nullopt};
            return 1;
        }
        if (!place({name, value, std::nullopt})) return fail("Name", "too many parameters");
        return 1;
    }

    // Only integer constants and the parameters above the row: a func row
    // may not depend on what is defined after it, nor on i or GG.
    bool value_for_func(const std::string& token, double& value) const {
        if (is_digit(token[0])) return token.find('.') == std::string::npos && read_decimal_number(token, value);
        if (token == "GG" || token == "i") return false;
        for (int k = 1; k <= filled; ++k)
            if (model.parameters[static_cast<std::size_t>(k)].name == token) {
                value = model.parameters[static_cast<std::size_t>(k)].value;
                return true;
            }
        return false;
    }

    // The expression may use only the rows above, so a row defined by itself
    // (EE = EE*1) or through a later row (EE = FF, FF = EE) is refused as
    // naming an undefined identifier.
    int read_func_row(const Table& func, const std::string& row) {
        if (!row_fits_header(func, row, func_fields)) return fail();
        std::string name = row_field(row, 1);
        if (!valid_name(name)) return fail("Name", "incorrect name '" + name + "'");
        // The strong coupling runs with the scale: it is a vars row or nothing.
        if (name == "GG") return fail("Name", "name 'GG' is kept for the vars table");
        if (!new_name(name)) return fail("Name", "duplicate name '" + name + "'");
        std::string expression = column_text(row, 1);
        double value = 0;
        NameToValue lookup = [this](const std::string& token, double& v) { return value_for_func(token, v); };
        if (evaluate_expression(expression, lookup, value) != 0) return fail("Expression", "*");
        if (!std::isfinite(value)) return fail("Expression", "the value is not a finite number");
        if (!place({name, value, expression})) return fail("Name", "too many parameters");
        return 1;
    }
};

}  // namespace

bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > longest_parameter_name || !is_letter(name[0])) return false;
    for (char c : name)
        if (!is_letter(c) && !is_digit(c)) return false;
    if (looks_like_leg_symbol(name) || is_parser_function(name)) return false;
    return !equal_ignoring_case(name, "g5") && !equal_ignoring_case(name, "i") &&
           !equal_ignoring_case(name, "sqrt2");
}

bool new_name(std::string_view name) {
    for (std::size_t k = 1; k < model.parameters.size(); ++k)
        if (equal_ignoring_case(name, model.parameters[k].name)) return false;
    return true;
}

int read_parameters() {
    const Table& vars = model.tables[vars_table];
    const Table& func = model.tables[func_table];
    model.parameters.assign(vars.rows.size() + func.rows.size() + 3, Parameter{});
    model.parameters[0] = {"0", 0, std::nullopt};
    ParameterReader reader;

    model.table_title = vars.title;
    model.line = 1;
    for (const std::string& row : vars.rows) {
        if (!reader.read_vars_row(vars, row)) return 0;
        ++model.line;
    }
    if (!reader.place({"i", 0, std::nullopt}) || !reader.place({"Sqrt2", std::sqrt(2.0), "sqrt(2)"}))
        return reader.fail("Name", "too many parameters");

    model.table_title = func.title;
    model.line = 1;
    for (const std::string& row : func.rows) {
        if (!reader.read_func_row(func, row)) return 0;
        ++model.line;
    }
    return 1;
}

int parameter_count() { return static_cast<int>(model.parameters.size()) - 1; }

int parameter_position(std::string_view name) {
    for (std::size_t k = 1; k < model.parameters.size(); ++k)
        if (model.parameters[k].name == name) return static_cast<int>(k);
    return 0;
}

std::optional<double> find_parameter_value(std::string_view name) {
    int k = parameter_position(name);
    if (k == 0) return std::nullopt;
    return model.parameters[static_cast<std::size_t>(k)].value;
}

ParameterNumbering model_parameter_numbering() {
    return {parameter_count(), [](std::string_view name) { return parameter_position(name); }};
}

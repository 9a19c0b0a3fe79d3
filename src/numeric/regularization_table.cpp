// Reading the "Regularization" table into records linked into lists of
// equal sets, and the poles of one list (see regularization_table.h).
#include "numeric/regularization_table.h"

#include <cmath>
#include <cstdio>

#include "numeric/kinematic_variables.h"

namespace {

std::string row_error_text(int row, const char* what)
{
    char text[128];
    std::snprintf(text, sizeof text, " Error in  regularization table line %d .$ %s.$", row, what);
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The four fields of a row, each up to the next '|' (which is skipped), the
// power an integer: an empty field ends the split, and what was not
// reached stays empty (a power not read is 0, out of range).
struct RegularizationRow {
    std::string momentum, mass, width;
    int power = 0;
};

RegularizationRow split_row(const std::string& row)
{
    std::vector<char> momentum(row.size() + 1, '\0'), mass(row.size() + 1, '\0'), width(row.size() + 1, '\0');
    RegularizationRow fields;
    std::sscanf(row.c_str(), "%[^|]%*c%[^|]%*c%[^|]%*c%d", momentum.data(), mass.data(), width.data(), &fields.power);
    fields.momentum = momentum.data();
    fields.mass = mass.data();
    fields.width = width.data();
    return fields;
}

// A mass or width: an expression of the session parameters with a finite value.
bool field_value(const std::string& text, const NameToValue& parameter_value, double& value)
{
    return evaluate_expression(text, parameter_value, value) == 0 && std::isfinite(value);
}

// Links the new last record behind the last earlier one of an equal set.
void link_last(std::vector<RegRecord>& records)
{
    const std::size_t last = records.size() - 1;
    for (std::size_t j = last; j-- > 0;)
        if (records[j].set == records[last].set) {
            records[j].next = static_cast<int>(last + 1);
            return;
        }
}

}  // namespace

std::optional<TableRowError> read_regularization_table(const Table& table, int nin, int n,
                                                       const NameToValue& parameter_value,
                                                       std::vector<RegRecord>& records)
{
    records.clear();
    int row_number = 0;
    for (const std::string& row : table.rows) {
        ++row_number;
        const RegularizationRow fields = split_row(row);
        // The momentum is written as the particles of an invariant mass squared.
        PhaseSpaceVariable variable;
        if (!parse_variable("S" + trimmed(fields.momentum), nin, n, variable))
            return TableRowError{row_number, row_error_text(row_number, "Wrong field 'Momentum' ")};
        RegRecord record;
        record.set = normal_form(variable.set, n);
        if (!field_value(fields.mass, parameter_value, record.mass))
            return TableRowError{row_number, row_error_text(row_number, "Wrong field 'Mass' ")};
        if (!field_value(fields.width, parameter_value, record.width))
            return TableRowError{row_number, row_error_text(row_number, "Wrong field 'Width' ")};
        if (fields.power != 1 && fields.power != 2)
            return TableRowError{row_number, row_error_text(row_number, "Power is out of range")};
        record.power = fields.power;
        if (records.size() >= max_regularization_records) continue;
        records.push_back(record);
        link_last(records);
    }
    return std::nullopt;
}

bool heads_list(const std::vector<RegRecord>& records, std::size_t index)
{
    for (std::size_t j = 0; j < index; ++j)
        if (records[j].next == static_cast<int>(index + 1)) return false;
    return true;
}

void make_poles(const std::vector<RegRecord>& records, std::size_t head, double a, double b, std::vector<Pole>& poles)
{
    int taken = 0;
    for (int k = static_cast<int>(head) + 1; k != 0 && taken < max_poles_per_list; ++taken) {
        const RegRecord& record = records[static_cast<std::size_t>(k - 1)];
        poles.push_back({(record.mass * record.mass - a) * b, std::fabs(b * record.mass * record.width), record.power});
        k = record.next;
    }
}

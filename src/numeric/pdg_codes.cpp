// The numbering scheme's particle numbers of the delivered models' names
// (see pdg_codes.h).
#include "numeric/pdg_codes.h"

#include <array>
#include <utility>

namespace {

// Every particle name of the delivered models (QED, and the Standard Model
// in both gauges, which share their names) with its number.
constexpr std::array<std::pair<std::string_view, int>, 30> codes{{
    {"d", 1},    {"D", -1},   {"u", 2},    {"U", -2},   {"s", 3},    {"S", -3},  {"c", 4},  {"C", -4},
    {"b", 5},    {"B", -5},   {"t", 6},    {"T", -6},   {"e1", 11},  {"E1", -11}, {"n1", 12}, {"N1", -12},
    {"e2", 13},  {"E2", -13}, {"n2", 14},  {"N2", -14}, {"e3", 15},  {"E3", -15}, {"n3", 16}, {"N3", -16},
    {"G", 21},   {"A", 22},   {"Z", 23},   {"W+", 24},  {"W-", -24}, {"H", 25},
}};

}  // namespace

int pdg_code(std::string_view name)
{
    for (const auto& [known, code] : codes)
        if (known == name) return code;
    return 0;
}

// Collecting the symbols of a diagram and packing their exponents: order
// keys, removal of the imaginary unit, word assignment and weights.
#include "algebra/symbol_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "algebra/calculation_error.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

namespace {

// Builds a symbol table in two phases. collect_symbol adds up the degrees of each name in its
// radix; pack_symbol_table then turns names into order keys, sorts by them and gives each symbol a
// word and a weight. The order of the packing steps matters: words follow the sorted sequence, and
// weights need both the words and the final radices. A name that is neither a scalar product nor a
// known parameter ends in report_unknown_symbol.
constexpr std::uint32_t word_limit = 4294967295u;

// The return type follows the constness of the table, so one search serves collect_symbol and
// find_symbol. The pointer leads into the vector, so a later push_back or packing can invalidate
// it.
template <class Table>
auto find_in(Table& table, std::string_view name) -> decltype(table.symbols.data()) {
    for (auto& symbol : table.symbols)
        if (name == symbol.name) return &symbol;
    return nullptr;
}

// Reads a positive decimal number at the front of text and removes it.
int take_number(std::string_view& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A failed parse, an overflow of int, zero or a negative number gives 0 and leaves text as it
    // was.
    if (error != std::errc() || value < 1) return 0;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The key offset of "p<i>.p<j>" with 1 <= i < j, or 0 for any other name.
int scalar_product_offset(std::string_view name) {
    if (name.substr(0, 1) != "p") return 0;
    name.remove_prefix(1);
    int i = take_number(name);
    if (i == 0 || name.substr(0, 2) != ".p") return 0;
    name.remove_prefix(2);
    int j = take_number(name);
    // This also catches a second number that failed to parse, since j is then 0.
    if (j <= i || !name.empty()) return 0;
    // Numbers the pairs without gaps: p1.p2 gives 2, p1.p3 gives 3, p2.p3 gives 4, p1.p4 gives 5.
    return (j - 1) * (j - 2) / 2 + i + 1;
}

std::int16_t order_key(const Symbol& symbol, const ParameterNumbering& parameters) {
    int offset = scalar_product_offset(symbol.name);
    int key = offset ? parameters.count + offset : parameters.position(symbol.name);
    if (key <= 0) report_unknown_symbol(symbol.name);
    if (key > std::numeric_limits<std::int16_t>::max())
        throw CalculationError(std::string("Order key of symbol ") + symbol.name + " exceeds 16 bits");
    return static_cast<std::int16_t>(key);
}

void assign_words(SymbolTable& table) {
    std::uint32_t product = 1;
    std::int32_t word = 1;
    for (Symbol& symbol : table.symbols) {
        // The integer division keeps product * radix below word_limit, so a packed word fits in 32
        // bits. With two radices of 65536 the first passes (1 < 65535), while the second fails
        // (65536 < 65535) and opens word 2.
        if (product < word_limit / symbol.radix) {
            product *= symbol.radix;
        } else {
            ++word;
            product = symbol.radix;
        }
        symbol.word = word;
    }
    table.words = table.symbols.empty() ? 1u : static_cast<unsigned>(word);
}

void assign_weights(SymbolTable& table) {
    // Runs backwards because each weight is built from its successor's. Radices 3, 4, 5 in one
    // word get weights 20, 5, 1, so exponents 2, 1, 3 pack to 48.
    for (std::size_t k = table.symbols.size(); k-- > 0;) {
        Symbol& symbol = table.symbols[k];
        bool last_of_word = k + 1 == table.symbols.size() || table.symbols[k + 1].word != symbol.word;
        symbol.weight = last_of_word ? 1u : table.symbols[k + 1].weight * table.symbols[k + 1].radix;
    }
}

}  // namespace

void collect_symbol(SymbolTable& table, std::string_view name, unsigned degree) {
    if (name.empty() || name.size() >= sizeof(Symbol::name))
        internal_error("collect_symbol", "symbol name empty or longer than 7 characters");
    if (Symbol* known = find_in(table, name)) {
        // The sum is taken in 64 bits, as a 32-bit one could wrap and pass the test.
        if (std::uint64_t{known->radix} + degree > word_limit)
            throw CalculationError("Degree of symbol " + std::string(name) + " exceeds 32 bits");
        known->radix += degree;
        return;
    }
    // At the limit, degree + 1 would wrap to a radix of 0.
    if (degree >= word_limit)
        throw CalculationError("Degree of symbol " + std::string(name) + " exceeds 32 bits");
    Symbol symbol;
    symbol.radix = degree + 1;
    // The terminating NUL comes from the zero-initialised array; the length check above leaves
    // room for it.
    std::memcpy(symbol.name, name.data(), name.size());
    table.symbols.push_back(symbol);
}

void pack_symbol_table(SymbolTable& table, const ParameterNumbering& parameters) {
    if (!parameters.position) internal_error("pack_symbol_table", "no parameter numbering given");
    table.parameter_count = parameters.count;
    // Keys are made before "i" is erased, so a collected "i" needs a position in the numbering
    // too, or it is reported as unknown.
    for (Symbol& symbol : table.symbols) symbol.order_key = order_key(symbol, parameters);
    std::erase_if(table.symbols, [](const Symbol& s) { return std::string_view(s.name) == "i"; });
    std::sort(table.symbols.begin(), table.symbols.end(),
              [](const Symbol& a, const Symbol& b) { return a.order_key > b.order_key; });
    auto same_key = [](const Symbol& a, const Symbol& b) { return a.order_key == b.order_key; };
    // After the sort equal keys are neighbours, so one pass finds them; their relative order would
    // be undefined.
    if (std::adjacent_find(table.symbols.begin(), table.symbols.end(), same_key) != table.symbols.end())
        internal_error("pack_symbol_table", "two symbols share an order key");
    assign_words(table);
    assign_weights(table);
}

const Symbol* find_symbol(const SymbolTable& table, std::string_view name) {
    return find_in(table, name);
}

bool is_scalar_product(const SymbolTable& table, const Symbol& symbol) {
    // Meaningful only after packing, which sets both the keys and parameter_count.
    return symbol.order_key > table.parameter_count;
}

std::string scalar_product_name(int i, int j) {
    return "p" + std::to_string(i) + ".p" + std::to_string(j);
}

void report_unknown_symbol(std::string_view name) {
    std::string symbol(name);
    if (symbolic.unknown_symbol_hook) symbolic.unknown_symbol_hook(symbol);
    throw UnknownSymbol(symbol);
}

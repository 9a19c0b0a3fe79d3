// Storage and symmetric lookup of the scalar-product table.
#include "algebra/scalar_products.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

namespace {

// Keeps one polynomial per unordered pair of momenta in the symbolic state. Reads and writes go
// through entry, which maps signed numbers in either order to one slot, so (-3, 2) becomes i = 2,
// j = 3 and index 3 + 2 - 1 = 4. sp_start has to size the table before sp_get or sp_set can find a
// slot.
Polynomial& entry(int i, int j, const char* operation) {
    ScalarProductTable& table = symbolic.products;
    i = std::abs(i);
    j = std::abs(j);
    if (i > j) std::swap(i, j);
    if (i < 1 || j > table.momenta) internal_error(operation, "momentum number outside the table");
    return table.entries[static_cast<std::size_t>(j * (j - 1) / 2 + i - 1)];
}

}  // namespace

void sp_start(int momenta) {
    for (Polynomial p : symbolic.products.entries) poly_free(p);
    symbolic.products.momenta = momenta;
    // Three momenta give 6 slots; each starts as null and so reads as zero until it is set.
    symbolic.products.entries.assign(static_cast<std::size_t>(momenta * (momenta + 1) / 2), nullptr);
}

void sp_forget() { symbolic.products = {}; }

Polynomial sp_get(int i, int j) { return entry(i, j, "sp_get"); }

void sp_set(int i, int j, Polynomial p) {
    Polynomial& slot = entry(i, j, "sp_set");
    // The old entry is freed first, so p must not be the list already stored here.
    poly_free(slot);
    slot = p;
}

void sort_products(MomentumPairs& products) {
    for (auto& [p, q] : products) {
        p = std::abs(p);
        q = std::abs(q);
        if (p > q) std::swap(p, q);
    }
    std::sort(products.begin(), products.end());
}

Polynomial sp_product(const MomentumPairs& products) {
    ScratchPolynomial product(poly_one());
    for (auto [p, q] : products) {
        ScratchPolynomial next(poly_mul(product.get(), sp_get(p, q)));
        // After the swap next owns the previous partial product and frees it at the end of the
        // pass. A zero entry makes the product null, and it stays null from then on.
        std::swap(product.get(), next.get());
    }
    return product.release();
}

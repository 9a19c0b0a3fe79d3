// The scalar-product table of a squared diagram: for momenta i <= j, the
// polynomial of p_i.p_j in the independent external products (the square
// of a massive external momentum is its mass squared, of a massless one 0).
#pragma once

#include <utility>
#include <vector>

#include "algebra/polynomial.h"

// Triangular array over 1 <= i <= j <= momenta, entry j(j-1)/2 + i - 1.
struct ScalarProductTable {
    int momenta = 0;
    std::vector<Polynomial> entries;
};

// Frees the present entries and makes an empty table for the momenta
// 1..momenta of a diagram.
void sp_start(int momenta);
// Drops the entries without freeing them: for after the arena was released.
void sp_forget();

// Momentum numbers may carry a direction sign (ignored) and come in either
// order.  sp_get lends the stored polynomial (copy it to keep it); sp_set
// takes p over and frees the entry it replaces.  A number outside
// 1..momenta is an internal error.
Polynomial sp_get(int i, int j);
void sp_set(int i, int j, Polynomial p);

// A product of scalar products p.q as its pairs of momentum numbers.
using MomentumPairs = std::vector<std::pair<int, int>>;
// Writes every pair as (|p|, |q|) with |p| <= |q| and sorts the list, so
// that equal products have equal lists.
void sort_products(MomentumPairs& products);
// The product as a new polynomial: 1 for an empty list.
Polynomial sp_product(const MomentumPairs& products);

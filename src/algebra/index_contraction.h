// The product of two index-table polynomials (index_table.h) with the
// contraction of every Lorentz index they share, including the
// contraction of two Levi-Civita symbols.
//
// Conventions: four dimensions, metric (+,-,-,-), g^c_c = 4, and
// eps_{0123} = +1, so that for two symbols with c common indices and
// d = 4 - c arguments left,
//   eps(c..., x1..xd) eps(c..., y1..yd) = -c! det[xi.yj],
// e.g. eps_{abcd} eps^{abcd} = -24, eps_{abcm} eps^{abcn} = -6 g_m^n.
#pragma once

#include <cstdint>
#include <memory>

#include "algebra/tensor.h"

// Whether products that leave a single Levi-Civita symbol are kept.  They
// are dropped while the last two blocks holding gamma-5 loops are
// contracted: the squared amplitude is then built from pairs of them.
enum class SingleLeviCivita { keep, drop };

// A B term by term.  An index present in both terms is contracted: the
// pairings of the two tables are followed alternately through the shared
// indices, and each chain gives
//   a closed loop of indices          4,
//   momenta p and q at its two ends   the scalar product p.q,
//   a momentum p and a free index k   k paired with p,
//   two free indices k and l          k paired with l;
// a free index is one present in only one of the terms.  A chain that ends
// in an argument of a Levi-Civita symbol replaces that argument by its
// other end; the arguments are then sorted with the sign of the
// permutation, and a symbol with two equal arguments makes the product 0.
// Two symbols, one from each term, are contracted by the formula above
// (equal momenta among the arguments stay and give p.p).
TensorPolynomial tensor_product(TensorPolynomial a, TensorPolynomial b,
                                SingleLeviCivita single = SingleLeviCivita::keep);

// A sum of such products, each times a real factor and an integer.  The
// products of coefficients are summed per product of scalar products first,
// and the scalar products multiplied out once for all of them, which is
// cheaper than adding finished products one by one.
class ContractionSum {
public:
    ContractionSum();
    ~ContractionSum();
    ContractionSum(const ContractionSum&) = delete;
    ContractionSum& operator=(const ContractionSum&) = delete;

    // Adds k factor A B; a, b and factor are untouched, a zero factor adds
    // nothing.
    void add(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single, Polynomial factor, std::int64_t k);
    // Adds A B.
    void add(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single);
    // The canonical sum; the sum is empty afterwards.
    TensorPolynomial take();

private:
    class Groups;
    void add_scaled(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single, Polynomial factor, std::int64_t k);
    std::unique_ptr<Groups> groups_;
};

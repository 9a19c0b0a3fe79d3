// table_interpolate through a Lagrange polynomial on a few adjacent nodes.
#include "numeric/util/interpolation.h"

namespace {

// The Lagrange polynomial through the count nodes starting at first.
double lagrange(double x, const double* X, const double* V, int first, int count)
{
    double sum = 0;
    for (int j = first; j < first + count; ++j) {
        double term = V[j];
        for (int k = first; k < first + count; ++k)
            if (k != j) term *= (x - X[k]) / (X[j] - X[k]);
        sum += term;
    }
    return sum;
}

}  // namespace

double table_interpolate(double x, int n, const double* X, const double* V)
{
    if (x <= X[0]) return lagrange(x, X, V, 0, 3);
    if (x > X[n - 3]) return lagrange(x, X, V, n - 3, 3);
    // Array index j = i - 1 of the first node at or above x; j <= n - 3
    // here, so the four nodes j-1 .. j+2 lie in the table.
    int j = 1;
    while (x > X[j]) ++j;
    return lagrange(x, X, V, j - 1, 4);
}

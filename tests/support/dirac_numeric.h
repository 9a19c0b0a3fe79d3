// Numbers against which the symbolic Dirac and Lorentz algebra is checked:
// explicit 4x4 Dirac matrices (Dirac representation), random momenta, and
// the numerical value of spinor strings and index tables at given values
// of their Lorentz indices.  Nothing here uses the symbolic algorithms.
//
// Conventions, those of the code under test: metric (+,-,-,-); gamma-5 =
// i gamma^0 gamma^1 gamma^2 gamma^3; eps_{0123} = +1; an index of a string
// or a table is an upper index; traces are normalised to Tr(1) = 1.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "algebra_fixture.h"
#include "algebra/scalar_products.h"
#include "algebra/tensor.h"

namespace dirac_numeric {

using Complex = std::complex<double>;
using Matrix = std::array<std::array<Complex, 4>, 4>;
using Vector = std::array<double, 4>;  // upper components
using IndexValues = std::map<int, int>;  // Lorentz index -> component 0..3

inline constexpr std::array<double, 4> metric{1, -1, -1, -1};

inline Matrix zero_matrix() { return {}; }

inline Matrix unit_matrix() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1;
    return m;
}

inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

inline Matrix operator+(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) c[i][j] = a[i][j] + b[i][j];
    return c;
}

inline Matrix operator*(Complex x, const Matrix& a) {
    Matrix c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) c[i][j] = x * a[i][j];
    return c;
}

// gamma^mu in the Dirac representation.
inline Matrix gamma(int mu) {
    const Complex i(0, 1);
    const std::array<std::array<std::array<Complex, 2>, 2>, 3> pauli{{
        {{{0, 1}, {1, 0}}},
        {{{0, -i}, {i, 0}}},
        {{{1, 0}, {0, -1}}},
    }};
    Matrix m{};
    if (mu == 0) {
        m[0][0] = m[1][1] = 1;
        m[2][2] = m[3][3] = -1;
        return m;
    }
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            m[r][2 + c] = pauli[mu - 1][r][c];
            m[2 + r][c] = -pauli[mu - 1][r][c];
        }
    return m;
}

inline Matrix gamma5() { return Complex(0, 1) * (gamma(0) * gamma(1) * gamma(2) * gamma(3)); }

inline Matrix slash(const Vector& p) {
    Matrix m{};
    for (int mu = 0; mu < 4; ++mu) m = m + Complex(metric[mu] * p[mu]) * gamma(mu);
    return m;
}

inline Complex normalised_trace(const Matrix& m) { return (m[0][0] + m[1][1] + m[2][2] + m[3][3]) / 4.0; }

inline double dot(const Vector& p, const Vector& q) {
    double s = 0;
    for (int mu = 0; mu < 4; ++mu) s += metric[mu] * p[mu] * q[mu];
    return s;
}

// eps_{a b c d} with eps_{0123} = +1.
inline int levi_civita_lower(std::array<int, 4> mu) {
    int sign = 1;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (mu[i] == mu[j]) return 0;
            if (mu[i] > mu[j]) sign = -sign;
        }
    return sign;
}

// Random momenta p1..pn: the last one massless, the others with masses
// between 0.3 and 1, and the values of the symbols the fixture gives their
// squares and products (m<i> for the masses, p<i>.p<j>).
struct Kinematics {
    std::vector<Vector> momenta;  // [0] unused
    std::map<std::string, double> symbols;

    Kinematics(int n, unsigned seed) : momenta(static_cast<std::size_t>(n + 1)) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> component(-1, 1), mass(0.3, 1);
        for (int k = 1; k <= n; ++k) {
            Vector& p = momenta[static_cast<std::size_t>(k)];
            for (int mu = 1; mu < 4; ++mu) p[mu] = component(random);
            double m = k == n ? 0 : mass(random);
            p[0] = std::sqrt(p[1] * p[1] + p[2] * p[2] + p[3] * p[3] + m * m);
            if (k < n) symbols["m" + std::to_string(k)] = m;
        }
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) symbols[scalar_product_name(i, j)] = dot(p(i), p(j));
    }

    const Vector& p(int m) const { return momenta[static_cast<std::size_t>(std::abs(m))]; }

    double value(Polynomial poly) const {
        double sum = 0;
        for (; poly; poly = poly->next) {
            double term = poly->coefficient;
            for (const Symbol& s : current_symbol_table().symbols)
                term *= std::pow(symbols.at(s.name), symbol_exponent(*poly, s));
            sum += term;
        }
        return sum;
    }

    Complex coefficient(const TensorTerm& t) const { return {value(t.re), value(t.im)}; }

    // The matrix of one string entry: gamma^mu of an index, or a slashed momentum.
    Matrix matrix(std::int8_t entry, const IndexValues& indices) const {
        return entry > 0 ? gamma(indices.at(entry)) : slash(p(entry));
    }

    // The spinor strings as one matrix.
    Matrix strings(TensorPolynomial s, const IndexValues& indices) const {
        Matrix sum{};
        for (; s; s = s->next) {
            Matrix m = s->bytes()[1] ? gamma5() : unit_matrix();
            for (int k = 0; k < s->bytes()[0]; ++k) m = m * matrix(s->bytes()[2 + k], indices);
            sum = sum + coefficient(*s) * m;
        }
        return sum;
    }

    // Upper component mu of the vector an entry stands for: a momentum, or
    // the unit vector of an index (g^{mu nu} for index value nu).
    double component(int entry, int mu, const IndexValues& indices) const {
        if (entry < 0) return p(entry)[mu];
        return indices.at(entry) == mu ? metric[mu] : 0;
    }

    // eps(x1, x2, x3, x4) = eps_{abcd} x1^a x2^b x3^c x4^d.
    double levi_civita(const std::array<std::int8_t, 4>& x, const IndexValues& indices) const {
        std::array<int, 4> mu{0, 1, 2, 3};
        double sum = 0;
        do {
            sum += levi_civita_lower(mu) * component(x[0], mu[0], indices) * component(x[1], mu[1], indices) *
                   component(x[2], mu[2], indices) * component(x[3], mu[3], indices);
        } while (std::next_permutation(mu.begin(), mu.end()));
        return sum;
    }

    // The index tables, with partner bytes 0..table_bytes-1 and, when
    // levi_civita is set, the four argument bytes after them.
    Complex tables(TensorPolynomial t, const IndexValues& indices, int table_bytes, bool with_levi_civita) const {
        Complex sum = 0;
        for (; t; t = t->next) {
            double product = 1;
            for (int k = 1; k <= table_bytes; ++k) {
                int partner = t->bytes()[k - 1];
                if (partner < 0) product *= component(partner, indices.at(k) , {});
                if (partner > k) product *= indices.at(k) == indices.at(partner) ? metric[indices.at(k)] : 0;
            }
            if (with_levi_civita && t->bytes()[table_bytes] != 0) {
                std::array<std::int8_t, 4> x;
                for (int k = 0; k < 4; ++k) x[k] = t->bytes()[table_bytes + k];
                product *= levi_civita(x, indices);
            }
            sum += coefficient(*t) * product;
        }
        return sum;
    }
};

// The Lorentz indices that occur in strings (positive entries).
inline std::set<int> string_indices(TensorPolynomial s) {
    std::set<int> found;
    for (; s; s = s->next)
        for (int k = 0; k < s->bytes()[0]; ++k)
            if (s->bytes()[2 + k] > 0) found.insert(s->bytes()[2 + k]);
    return found;
}

// Every assignment of components 0..3 to the given indices.
inline std::vector<IndexValues> all_values(const std::set<int>& indices) {
    std::vector<IndexValues> all{{}};
    for (int k : indices) {
        std::vector<IndexValues> next;
        for (const IndexValues& v : all)
            for (int mu = 0; mu < 4; ++mu) {
                IndexValues w = v;
                w[k] = mu;
                next.push_back(w);
            }
        all = next;
    }
    return all;
}

// The lowering factor g_{mu mu} of summed indices.
inline double lowering(const std::set<int>& summed, const IndexValues& values) {
    double factor = 1;
    for (int k : summed) factor *= metric[values.at(k)];
    return factor;
}

inline IndexValues merged(IndexValues a, const IndexValues& b) {
    a.insert(b.begin(), b.end());
    return a;
}

inline bool close(Complex x, Complex y, double scale = 1) { return std::abs(x - y) <= 1e-9 * std::max(1.0, scale); }

inline bool close(const Matrix& a, const Matrix& b) {
    double scale = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) scale = std::max({scale, std::abs(a[i][j]), std::abs(b[i][j])});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!close(a[i][j], b[i][j], scale)) return false;
    return true;
}

}  // namespace dirac_numeric

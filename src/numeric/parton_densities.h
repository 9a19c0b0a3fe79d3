// Parton densities of the proton from the published grids CTEQ4M, MRS(A')
// and MRS(G) in the installation directory: the grids read and checked
// (CteqGrid, MrsGrid), their published interpolations, and f(x, Q) of a
// parton with the session's clamps (parton_density), whose range warnings
// are counted, not printed (PartonDensityWarnings).
//
// Conventions: partons numbered -5..5: 0 the gluon, 1 u, 2 d, 3 s, 4 c, 5 b,
// the negative numbers their antiquarks; u and d are the full quark
// densities (valence + sea), s, c and b equal their antiquarks.  All
// densities are those of a proton: for an antiproton the caller negates the
// parton number.  The densities are number densities f(x, Q), not x f.
// Q in GeV.
#pragma once

#include <array>
#include <string>
#include <vector>

enum class PartonSet { cteq4m, mrs_a_prime, mrs_g };

// The name of the set's grid in the installation directory.
const char* grid_file_name(PartonSet set);

// One kind of range warning: how often it came and the text of the first.
struct RangeWarning {
    long count = 0;
    std::string first_text;
};

// The range warnings of the interpolations, each kind counted on its own.
struct PartonDensityWarnings {
    RangeWarning mrs_q2_out_of_range;  // Q^2 outside [5, 1310720] GeV^2: clamped
    RangeWarning mrs_x_out_of_range;   // x outside [1e-5, 1]: clamped
    RangeWarning cteq_scale_lowered;   // Q above 10^4 GeV: lowered to 10^4
    RangeWarning cteq_x_below_xmin;    // x below the table's Xmin: extrapolated
    RangeWarning cteq_q_below_qini;    // Q below the table's Qini: extrapolated
    RangeWarning cteq_q_above_qmax;    // Q above the table's Qmax: extrapolated
    RangeWarning lhapdf_x_outside;     // x outside an LHAPDF6 grid: by the set's edge rule
    RangeWarning lhapdf_q_outside;     // Q outside an LHAPDF6 grid: by the set's edge rule

    // The kinds that came, in the order above.
    std::vector<const RangeWarning*> noted() const;
    // Adds the counts of warnings met after these (on another thread); a
    // kind not met here takes the other's first text.
    void add(const PartonDensityWarnings& later);
};

// The CTEQ4 table: x nodes, scale nodes t = ln(Q/Lambda) and the grid of
// f at every (x, Q) node for the flavour blocks -NfMx..2.
class CteqGrid {
public:
    // Reads the table at path; throws DamagedFile naming the file when it is
    // missing, cut short, holds something that is not a number where a
    // number belongs, or its counts and nodes do not fit its grid.
    static CteqGrid read(const std::string& path);

    // f(x, Q) by the published interpolation: the product of quadratic
    // interpolations in x (linear scale) and in ln Q, extrapolating (with a
    // warning) below Xmin, below Qini and above Qmax; a negative result gives
    // 0, and so does x above 1 and a flavour the table does not hold.  At
    // a node (x, Q) the result is the table's value exactly.  Needs q > 0.
    double density(int parton, double x, double q, PartonDensityWarnings& warnings) const;

    // The table itself, for carrying it into another format: the x nodes,
    // the scale nodes in GeV as the file gives them, and f at node (ix, iq)
    // of a parton -NfMx..2 (0 for another).
    const std::vector<double>& x_nodes() const { return x_nodes_; }
    const std::vector<double>& q_nodes() const { return q_nodes_; }
    double node_value(int parton, std::size_t ix, std::size_t iq) const;

private:
    double lambda_ = 0, q_initial_ = 0, q_max_ = 0, x_min_ = 0;
    int flavour_blocks_below_gluon_ = 0;  // NfMx
    std::vector<double> x_nodes_;         // NX + 1, ascending
    std::vector<double> t_nodes_;         // NT + 1, ascending
    std::vector<double> q_nodes_;         // the same in GeV
    std::vector<double> values_;          // x fastest, then Q, then the flavour block
};

// An MRS 1995 grid, prepared for its interpolation: per column
// f x/(1 - x)^N at 47 x nodes (the last, x = 1, zero) and the 19 nodes
// Q^2 = 5 * 2^m GeV^2, below x = 0.1 mapped to logarithms.
class MrsGrid {
public:
    static constexpr int columns = 8, x_nodes = 47, q2_nodes = 19;

    // Reads the grid at path (874 lines of eight numbers); throws
    // DamagedFile naming the file when it is missing, a line does not hold
    // eight numbers, the line count is not 874, or a value below x = 0.1 has
    // no logarithm for the interpolation.
    static MrsGrid read(const std::string& path);

    // f(x, Q^2) by the published interpolation (bilinear in ln f against
    // log10 x and ln Q^2 below x = 0.1, in f/(1 - x)^N against x and ln Q^2
    // above), with x clamped into [1e-5, 1] and Q^2 into [5, 1310720], each
    // with a warning.  Not clipped: b can come out slightly negative near its
    // threshold.  0 for a parton outside -5..5.
    double density(int parton, double x, double q2, PartonDensityWarnings& warnings) const;

private:
    double column_value(int column, double x, double q2) const;

    using Table = std::array<std::array<double, q2_nodes>, x_nodes>;
    std::array<Table, columns> prepared_{};
};

// Reads the set's grid from the installation directory unless it was read
// already in this program run; throws DamagedFile naming the file when it
// is missing or damaged (and tries again on the next call).
void load_parton_set(PartonSet set);

// f(x, Q) of parton -5..5 of a proton for the session: the set loaded as by
// load_parton_set, x below 1e-5 raised to 1e-5; for MRS Q below 2.25 GeV
// raised to 2.25, for CTEQ4M Q above 10^4 GeV lowered to 10^4 (with a
// warning).  Needs q > 0.
double parton_density(PartonSet set, int parton, double x, double q, PartonDensityWarnings& warnings);

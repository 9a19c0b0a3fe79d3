// Parton densities from sets in the LHAPDF6 grid format, read natively: the
// search for a set's directory (find_lhapdf_set), one member read and
// checked (LhapdfMember) with x f(x, Q) interpolated log-bicubically across
// its subgrids and the set's own rule at the edges, the set's tabulated
// alpha_s(Q) (LhapdfAlphaS), and the members read once per program run
// (load_lhapdf_member).
//
// Conventions: flavours are PDG ids (1 d, 2 u, 3 s, 4 c, 5 b, 6 t, negative
// for the antiquarks, 21 the gluon; a file's 0 is read as 21).  The files
// hold x f, the momentum density; density() gives the number density f.
// Q in GeV, not squared.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "numeric/parton_densities.h"

// The PDG id of a parton of parton_densities.h (0 the gluon, 1 u, 2 d, ...).
int pdg_id_of_parton(int parton);

// How a set continues beyond its grid, from its Extrapolator key.
enum class LhapdfEdgeRule {
    continuation,  // below the lowest x: log(x f) linear in log x through the two lowest knots; Q frozen at the edge
    nearest,       // x and Q frozen at the edges
    zero,          // "error": no density outside the grid
};

// alpha_s(Q) tabulated by a set (AlphaS_Type ipol): a cubic Hermite
// polynomial in ln Q between knots, with the slopes of LhapdfMember's
// interpolation; a repeated Q splits the table at a flavour threshold,
// where the upper piece holds; frozen beyond the first and last knot.
class LhapdfAlphaS {
public:
    // Throws std::invalid_argument with the reason when the lists differ in
    // length, hold fewer than two knots, a Q is not positive, the Qs
    // descend or a piece between thresholds has a single knot, or a value
    // is not positive.
    LhapdfAlphaS(const std::vector<double>& qs, const std::vector<double>& values);
    double value(double q) const;

private:
    struct Piece {
        std::vector<double> log_q, values;
    };
    std::vector<Piece> pieces_;
};

// One member of a set: its subgrids, each a block of x knots, Q knots, the
// flavours present and x f at every (x, Q) knot; the subgrids in ascending
// Q, normally sharing a boundary Q where a heavy flavour switches on.
class LhapdfMember {
public:
    // Reads member `member` of the set in directory (the directory named
    // after the set, holding set.info and set_NNNN.dat).  Throws
    // DamagedFile naming the file and what is wrong: the .info or the
    // member file missing, a member the set does not have, a format other
    // than lhagrid1 or an extrapolator or interpolator this reader does not
    // know, a count or a line of numbers that does not fit (a member cut
    // short), knots not ascending, subgrids out of Q order, a flavour of
    // Flavors missing from a subgrid, or alpha_s lists that do not fit.
    static LhapdfMember read(const std::string& directory, const std::string& set, int member);

    // x f(x, Q) of the flavour with this PDG id, 0 for a flavour the set
    // does not hold.  Inside the grid the log-bicubic interpolation: at a
    // knot the file's value exactly; a Q on a subgrid boundary uses the
    // upper subgrid.  Outside, the set's edge rule, counting the warning.
    // Not clipped: a set may have negative x f where its fit allows.
    double xf(int pdg, double x, double q, PartonDensityWarnings& warnings) const;
    // f(x, Q) = x f / x of a parton of parton_densities.h (0 the gluon, 1 u,
    // 2 d, ..., negative the antiquarks), for 0 < x.
    double density(int parton, double x, double q, PartonDensityWarnings& warnings) const;

    const std::string& set() const { return set_; }
    int member() const { return member_; }
    // The set's alpha_s, when its AlphaS_Type is ipol.
    const std::optional<LhapdfAlphaS>& alpha_s() const { return alpha_s_; }
    double x_min() const { return x_min_; }
    double x_max() const { return x_max_; }
    double q_min() const { return subgrids_.front().q.front(); }
    double q_max() const { return subgrids_.back().q.back(); }

private:
    struct Subgrid {
        std::vector<double> x, q, log_x, log_q2;
        // The column of each flavour, -1 where absent: index pdg + 6 for
        // the quarks -6..6, with the gluon in the slot of 0.
        std::array<int, 13> column_of{};
        std::size_t flavours = 0;
        std::vector<double> xf;  // (ix * nq + iq) * flavours + column
        double at(std::size_t ix, std::size_t iq, int column) const
        {
            return xf[(ix * q.size() + iq) * flavours + static_cast<std::size_t>(column)];
        }
        double interpolate(int column, double x, double q) const;
    };
    const Subgrid& subgrid_for(double q) const;
    double inside(const Subgrid& grid, int column, double x, double q) const;

    std::string set_;
    int member_ = 0;
    LhapdfEdgeRule edges_ = LhapdfEdgeRule::continuation;
    std::vector<Subgrid> subgrids_;
    double x_min_ = 0, x_max_ = 0;
    std::optional<LhapdfAlphaS> alpha_s_;
};

// The directories where sets are looked for: those of data_path, a
// colon-separated list as LHAPDF_DATA_PATH holds it (empty pieces
// skipped), then the installation directory.
std::vector<std::string> lhapdf_search_directories(const std::string& data_path, const std::string& install_directory);

// The directory of the set: the first search directory that holds
// set/set.info.  Throws DamagedFile when none does: naming the .info of the
// first directory that has the set's directory without it, else the set.
std::string find_lhapdf_set(const std::string& set, const std::vector<std::string>& directories);

// Whether a text can name a set: not empty, no blanks, commas, slashes or
// parentheses (it is a directory name inside the kind's name).
bool lhapdf_set_name_allowed(const std::string& set);
constexpr int lhapdf_most_members = 10000;  // member files have four digits

// The member, found as find_lhapdf_set finds it in the directories of
// data_path and then the installation directory, read unless it was read
// already in this program run (the same directory and member); throws as
// find_lhapdf_set and LhapdfMember::read (and tries again on the next
// call).  The member stays in memory for the program run.
const LhapdfMember& load_lhapdf_member(const std::string& set, int member, const std::string& data_path);

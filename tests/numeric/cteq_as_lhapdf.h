// The tests' own converter of the CTEQ4M table into an LHAPDF6 set: the
// table read by the program's CteqGrid, written as NAME/NAME.info and
// NAME/NAME_0000.dat with x f at the table's x nodes above 0 and its scale
// nodes, in two subgrids that share the b threshold Q = 5 GeV, for the
// flavours -5..5 and 21 (s, c and b equal to their antiquarks, as the
// table has them), with a tabulated alpha_s.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numeric/parton_densities.h"

namespace cteq_as_lhapdf {

// The texts of the set's two files, for the tests to write as they are or damaged.
struct SetText {
    std::string info, member;
};

inline std::string exact(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

inline const std::vector<int>& pdg_ids()
{
    static const std::vector<int> ids = {-5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 21};
    return ids;
}

// The table's parton (0 the gluon, 1 u, 2 d, negative the antiquarks; s, c
// and b only as antiquarks) of a PDG id.
inline int table_parton(int pdg)
{
    if (pdg == 21) return 0;
    if (std::abs(pdg) == 1) return 2 * (pdg > 0 ? 1 : -1);
    if (std::abs(pdg) == 2) return pdg > 0 ? 1 : -1;
    return -std::abs(pdg);
}

// alpha_s at one loop from Lambda5 = 0.202 GeV, four flavours below the b
// threshold 5 GeV with the same Lambda: a jump at the repeated knot Q = 5.
inline double one_loop_alpha_s(double q, bool above_threshold)
{
    const double nf = above_threshold ? 5 : 4;
    return 12 * M_PI / ((33 - 2 * nf) * std::log(q * q / (0.202 * 0.202)));
}
// Some four knots a decade, the threshold twice.
inline const std::vector<double>& alpha_s_knots()
{
    static const std::vector<double> qs = {1.6, 2,  2.5, 3.2, 4,      5,   5,   6.5,  8,    10,   14,  20,
                                           30,  45, 65,  91.187, 130, 200, 300, 500, 1000, 2000, 5000, 10000};
    return qs;
}
inline std::vector<double> alpha_s_values()
{
    std::vector<double> values;
    bool above = false;
    for (std::size_t k = 0; k < alpha_s_knots().size(); ++k) {
        above = above || (k > 0 && alpha_s_knots()[k] == alpha_s_knots()[k - 1]);
        values.push_back(one_loop_alpha_s(alpha_s_knots()[k], above));
    }
    return values;
}

inline SetText set_text(const CteqGrid& cteq)
{
    const std::vector<double>& x = cteq.x_nodes();
    const std::vector<double>& q = cteq.q_nodes();
    std::string flavours, ids;
    for (int id : pdg_ids()) {
        flavours += (flavours.empty() ? "" : ", ") + std::to_string(id);
        ids += (ids.empty() ? "" : " ") + std::to_string(id);
    }
    std::string qs, values;
    const std::vector<double>& knots = alpha_s_knots();
    const std::vector<double> alphas = alpha_s_values();
    for (std::size_t k = 0; k < knots.size(); ++k) {
        qs += (k ? ", " : "") + exact(knots[k]);
        values += (k ? ", " : "") + exact(alphas[k]);
    }
    SetText text;
    text.info = "SetDesc: \"CTEQ4M converted by the tests\"\n"
                "Format: lhagrid1\n"
                "NumMembers: 1\n"
                "Flavors: [" + flavours + "]\n"
                "OrderQCD: 1\n"
                "XMin: " + exact(x[1]) + "\nXMax: 1\n"
                "QMin: " + exact(q.front()) + "\nQMax: " + exact(q.back()) + "\n"
                "Interpolator: logcubic\n"
                "Extrapolator: continuation\n"
                "AlphaS_Type: ipol\n"
                "AlphaS_Qs: [" + qs + "]\n"
                "AlphaS_Vals: [" + values + "]\n";
    text.member = "PdfType: central\nFormat: lhagrid1\n---\n";
    // The b threshold, a scale node of the table, ends the first subgrid
    // and starts the second.
    std::size_t threshold = 0;
    while (q[threshold] < 5) ++threshold;
    for (const auto& [first, last] : {std::pair{std::size_t{0}, threshold}, std::pair{threshold, q.size() - 1}}) {
        std::string line;
        for (std::size_t ix = 1; ix < x.size(); ++ix) line += (ix > 1 ? " " : "") + exact(x[ix]);
        text.member += line + "\n";
        line.clear();
        for (std::size_t iq = first; iq <= last; ++iq) line += (iq > first ? " " : "") + exact(q[iq]);
        text.member += line + "\n" + ids + "\n";
        for (std::size_t ix = 1; ix < x.size(); ++ix)
            for (std::size_t iq = first; iq <= last; ++iq) {
                line.clear();
                for (int id : pdg_ids())
                    line += (line.empty() ? "" : " ") + exact(x[ix] * cteq.node_value(table_parton(id), ix, iq));
                text.member += line + "\n";
            }
        text.member += "---\n";
    }
    return text;
}

// Writes the set as parent/name/name.info and parent/name/name_0000.dat.
inline void write_set(const std::filesystem::path& parent, const std::string& name, const SetText& text)
{
    const std::filesystem::path directory = parent / name;
    std::filesystem::create_directories(directory);
    std::ofstream(directory / (name + ".info")) << text.info;
    std::ofstream(directory / (name + "_0000.dat")) << text.member;
}

}  // namespace cteq_as_lhapdf

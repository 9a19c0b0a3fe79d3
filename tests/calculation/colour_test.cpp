// Colour factors of squared diagrams: textbook QCD colour factors derived by
// hand, the same diagrams contracted directly with explicit Gell-Mann
// matrices, and the failures of inconsistent diagrams.
#include "calculation/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "model/model_state.h"

namespace {

// The particle list of the tests (1-based, as the model builds it).
constexpr int u = 1;   // quark, colour 3
constexpr int U = 2;   // antiquark, colour -3
constexpr int Gt = 3;  // tensor twin of the gluon (the four-gluon vertex's auxiliary line), colour 8
constexpr int G = 4;   // gluon
constexpr int A = 5;   // photon (stands for every colourless line)
constexpr int H = 6;   // Higgs

Particle particle_record(const char* name, int anti, int spin, int colour, char aux) {
    Particle p;
    p.name = name;
    p.anti = anti;
    p.spin = spin;
    p.colour = colour;
    p.aux = aux;
    return p;
}

void use_test_particles() {
    model = ModelState{};
    model.particles = {Particle{},
                       particle_record("u", U, 1, 3, ' '),
                       particle_record("U", u, 1, -3, ' '),
                       particle_record("G.t", Gt, 4, 8, 't'),
                       particle_record("G", G, 2, 8, 'G'),
                       particle_record("A", A, 2, 1, 'G'),
                       particle_record("H", H, 0, 1, ' ')};
}

// A line of a squared diagram: particle leaves vertex `vertex` along leg
// `leg` and arrives at the far end as its antiparticle.
struct Line {
    int vertex, leg, far_vertex, far_leg, particle;
};

void set_end(SquaredDiagram& d, int vertex, int leg, int particle, int far_vertex, int far_leg) {
    Leg& end = d.leg(vertex, leg);
    end.particle = particle;
    end.far_vertex = far_vertex;
    end.far_leg = far_leg;
    int& valence = d.valence[static_cast<std::size_t>(vertex)];
    valence = std::max(valence, leg);
    d.count = std::max(d.count, vertex);
}

SquaredDiagram diagram_of(const std::vector<Line>& lines) {
    SquaredDiagram d;
    for (const Line& l : lines) {
        set_end(d, l.vertex, l.leg, l.particle, l.far_vertex, l.far_leg);
        set_end(d, l.far_vertex, l.far_leg, model.particles[static_cast<std::size_t>(l.particle)].anti, l.vertex,
                l.leg);
    }
    d.left = d.count / 2;
    return d;
}

// --- The diagrams ------------------------------------------------------------
//
// Reading of a vertex (the meaning CWTarG gives it, see colour.h):
//   one octet line a, quark entering on line i (the leg whose particle has
//   colour -3) and leaving on line j (colour 3):  (T^a)_ji;
//   three octet lines a, b, c in leg order:       -i f^abc;
//   two octets, or a 3 and a -3, and nothing else: a delta.
// The amplitude A is vertices 1, 2, the conjugate B (antiparticles) 3, 4.
// Identities used, with Tr(T^a T^b) = delta^ab / 2, C_F = 4/3, N = 3:
//   T^a T^a = C_F,  T^a T^b T^a = (C_F - N/2) T^b = -1/6 T^b,
//   Tr(T^a T^b T^c) = (d^abc + i f^abc) / 4,
//   f^acd f^bcd = N delta^ab,  f^abc f^abc = 24.

// q qbar -> g g.  Lines: i the incoming quark, j the incoming antiquark, a and
// b the outgoing gluons; x, y internal quark lines, c, d internal gluons.
//   t-channel amplitude:  v1 (T^a)_xi, v2 (T^b)_jx, i.e. (T^b T^a)_ji
//   s-channel amplitude:  v1 (T^c)_ji, v2 -i f^cab
// The quark lines and internal lines of both halves, the gluons a, b to be joined:
const std::vector<Line> t_and_t = {{1, 1, 3, 1, U}, {1, 3, 2, 1, u}, {2, 3, 4, 3, u}, {3, 3, 4, 1, U}};
const std::vector<Line> s_and_s = {{1, 1, 3, 1, U}, {1, 2, 3, 2, u}, {1, 3, 2, 1, G}, {3, 3, 4, 1, G}};
const std::vector<Line> t_and_s = {{1, 1, 3, 1, U}, {1, 3, 2, 1, u}, {2, 3, 3, 2, u}, {3, 3, 4, 1, G}};

std::vector<Line> joined(std::vector<Line> lines, const std::vector<Line>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

struct HandCase {
    const char* what;
    std::vector<Line> lines;
    int numerator, denominator;
};

const std::vector<HandCase>& hand_cases() {
    static const std::vector<HandCase> cases = {
        // Sum over colours of |(T^b T^a)_ji|^2 = Tr(T^b T^a T^a T^b) = C_F^2 N = 16/3.
        {"q qbar -> g g, t-channel squared", joined(t_and_t, {{1, 2, 3, 2, G}, {2, 2, 4, 2, G}}), 16, 3},
        // (T^b T^a)_ji (T^a T^b)*_ji = Tr(T^b T^a T^b T^a) = -1/6 Tr(T^a T^a) = -2/3.
        {"q qbar -> g g, t-channel times u-channel", joined(t_and_t, {{1, 2, 4, 2, G}, {2, 2, 3, 2, G}}), -2, 3},
        // B's T is (T^d)_ij: Tr(T^c T^d) (-i f^cab)(-i f^dab) = -1/2 delta^cd 3 delta^cd = -12,
        // minus the contraction of real f's (the conjugate phase lives in B's momenta).
        {"q qbar -> g g, s-channel squared",
         joined(s_and_s, {{2, 2, 4, 2, G}, {2, 3, 4, 3, G}}), -12, 1},
        // B s-channel: (T^d)_ij, -i f^dab:  -i f^dab Tr(T^b T^a T^d)
        //   = -i f^dab (i/4) f^dba = -i (i/4) (-24) = -6.
        {"q qbar -> g g, t-channel times s-channel",
         joined(t_and_s, {{1, 2, 4, 2, G}, {2, 2, 4, 3, G}}), -6, 1},
        // The gluons exchanged at B's f: -i f^dba (i/4) f^dba = +6.
        {"q qbar -> g g, t-channel times s-channel, gluons crossed",
         joined(t_and_s, {{1, 2, 4, 3, G}, {2, 2, 4, 2, G}}), 6, 1},
        // One gluon on the quark line, the photon vertex a quark delta: Tr(T^a T^a) = 4.
        {"q qbar -> photon g, squared",
         {{1, 1, 3, 1, U}, {1, 2, 3, 2, G}, {1, 3, 2, 1, u}, {2, 2, 4, 2, A}, {2, 3, 4, 3, u}, {3, 3, 4, 1, U}},
         4, 1},
        // u u -> u u, t-channel: (T^a)_31 (T^a)_42 (T^b)_13 (T^b)_24 = Tr(T^a T^b)^2 = 8/4 = 2.
        {"q q -> q q, t-channel squared",
         {{1, 1, 3, 1, U}, {1, 2, 3, 2, u}, {1, 3, 2, 1, G}, {3, 3, 4, 1, G}, {2, 2, 4, 2, U}, {2, 3, 4, 3, u}}, 2, 1},
        // u-channel B: (T^b)_14 (T^b)_23, so (T^a)_31 (T^b)_14 (T^a)_42 (T^b)_23 = Tr(T^a T^b T^a T^b) = -2/3.
        {"q q -> q q, t-channel times u-channel",
         {{1, 1, 3, 1, U}, {2, 3, 3, 2, u}, {2, 2, 4, 2, U}, {1, 2, 4, 3, u}, {1, 3, 2, 1, G}, {3, 3, 4, 1, G}}, -2,
         3},
        // g g -> g g through the four-gluon vertex split into two f joined by the
        // tensor twin e:  (-i)^4 f^12e f^e34 f^12e' f^e'34 = 3 delta^ee' 3 delta^ee' = 72.
        {"g g -> g g, four-gluon vertex squared",
         {{1, 1, 3, 1, G}, {1, 2, 3, 2, G}, {1, 3, 2, 1, Gt}, {3, 3, 4, 1, Gt}, {2, 2, 4, 2, G}, {2, 3, 4, 3, G}},
         72, 1},
        // B paired (1 3)(2 4): f^e12 f^e34 f^e'13 f^e'24; with (F^e)_ab = -i f^eab this is
        // Tr(F^e F^e' F^e F^e') = N/2 Tr(F^e' F^e') = 3/2 * 3 * 8 = 36.
        {"g g -> g g, four-gluon vertex times the other pairing",
         {{1, 1, 3, 1, G}, {2, 2, 3, 2, G}, {1, 2, 4, 2, G}, {2, 3, 4, 3, G}, {1, 3, 2, 1, Gt}, {3, 3, 4, 1, Gt}},
         36, 1},
        // e e -> photon -> q qbar: the quark loop runs through two deltas, delta_ii = 3.
        {"closed quark loop",
         {{1, 1, 3, 1, A}, {1, 2, 3, 2, A}, {1, 3, 2, 1, A}, {3, 3, 4, 1, A}, {2, 2, 4, 2, u}, {2, 3, 4, 3, U}}, 3, 1},
        // H -> g g: two gluon deltas, delta^aa = 8.
        {"gluon delta", {{1, 1, 2, 1, H}, {1, 2, 2, 2, G}, {1, 3, 2, 3, G}}, 8, 1},
        // e e -> mu mu: nothing coloured.
        {"no coloured particles",
         {{1, 1, 3, 1, A}, {1, 2, 3, 2, A}, {1, 3, 2, 1, A}, {3, 3, 4, 1, A}, {2, 2, 4, 2, A}, {2, 3, 4, 3, A}}, 1, 1},
        // A quark loop with a single gluon: Tr(T^a) = 0.
        {"quark tadpole",
         {{1, 1, 1, 2, u}, {1, 3, 2, 1, G}, {2, 2, 3, 3, G}, {2, 3, 4, 3, G}, {3, 1, 4, 2, u}, {4, 1, 3, 2, u}}, 0, 1},
        // A gluon line leaving an f and coming back: f^abb = 0.
        {"gluon tadpole", {{1, 1, 1, 2, G}, {1, 3, 2, 1, G}, {2, 2, 2, 3, G}}, 0, 1},
    };
    return cases;
}

// --- Direct contraction ----------------------------------------------------
//
// The sum over all colour indices of the product of the vertex tensors, with
// the reading above and explicit T^a = lambda^a / 2.

using Complex = std::complex<double>;
using Matrix3 = std::array<std::array<Complex, 3>, 3>;

struct Su3 {
    std::array<Matrix3, 8> t{};
    std::array<std::array<std::array<double, 8>, 8>, 8> f{};

    Su3() {
        const Complex i(0, 1);
        const double r3 = 1 / std::sqrt(3.0);
        std::array<Matrix3, 8> lambda{};
        lambda[0][0][1] = lambda[0][1][0] = 1;
        lambda[1][0][1] = -i, lambda[1][1][0] = i;
        lambda[2][0][0] = 1, lambda[2][1][1] = -1;
        lambda[3][0][2] = lambda[3][2][0] = 1;
        lambda[4][0][2] = -i, lambda[4][2][0] = i;
        lambda[5][1][2] = lambda[5][2][1] = 1;
        lambda[6][1][2] = -i, lambda[6][2][1] = i;
        lambda[7][0][0] = lambda[7][1][1] = r3, lambda[7][2][2] = -2 * r3;
        for (int a = 0; a < 8; ++a)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) t[a][j][k] = lambda[a][j][k] / 2.0;
        // [T^a, T^b] = i f^abc T^c, so f^abc = -2i Tr([T^a, T^b] T^c).
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int c = 0; c < 8; ++c) {
                    Complex trace = 0;
                    for (int j = 0; j < 3; ++j)
                        for (int k = 0; k < 3; ++k)
                            for (int l = 0; l < 3; ++l)
                                trace += (t[a][j][k] * t[b][k][l] - t[b][j][k] * t[a][k][l]) * t[c][l][j];
                    f[a][b][c] = (Complex(0, -2) * trace).real();
                }
    }
};

const Su3& su3() {
    static const Su3 group;
    return group;
}

class DirectContraction {
public:
    explicit DirectContraction(const SquaredDiagram& d) {
        std::array<std::array<int, 5>, SquaredDiagram::max_vertices + 1> line_of{};
        for (int v = 1; v <= d.count; ++v) {
            VertexTensor tensor;
            for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
                const Leg& leg = d.leg(v, l);
                const int colour = model.particles[static_cast<std::size_t>(leg.particle)].colour;
                if (colour == 1) continue;
                int& line = line_of[static_cast<std::size_t>(v)][static_cast<std::size_t>(l)];
                if (line == 0) {
                    line = static_cast<int>(range_.size()) + 1;
                    range_.push_back(colour == 8 ? 8 : 3);
                    line_of[static_cast<std::size_t>(leg.far_vertex)][static_cast<std::size_t>(leg.far_leg)] = line;
                }
                if (colour == 8) tensor.octets.push_back(line - 1);
                if (colour == -3) tensor.entering.push_back(line - 1);
                if (colour == 3) tensor.leaving.push_back(line - 1);
            }
            if (!tensor.octets.empty() || !tensor.entering.empty() || !tensor.leaving.empty())
                tensors_.push_back(tensor);
        }
        for (VertexTensor& tensor : tensors_) {
            for (int line : tensor.octets) tensor.last = std::max(tensor.last, line);
            for (int line : tensor.entering) tensor.last = std::max(tensor.last, line);
            for (int line : tensor.leaving) tensor.last = std::max(tensor.last, line);
        }
        index_.assign(range_.size(), 0);
    }

    Complex value() { return sum_from(0, 1.0); }

private:
    struct VertexTensor {
        std::vector<int> octets, entering, leaving;  // line numbers from 0
        int last = 0;                                // the vertex is known once this line is fixed
    };

    Complex tensor_value(const VertexTensor& v) const {
        auto at = [&](int line) { return index_[static_cast<std::size_t>(line)]; };
        const std::size_t octets = v.octets.size(), quarks = v.entering.size() + v.leaving.size();
        if (octets == 3 && quarks == 0)
            return Complex(0, -1) * su3().f[at(v.octets[0])][at(v.octets[1])][at(v.octets[2])];
        if (octets == 1 && v.entering.size() == 1 && v.leaving.size() == 1)
            return su3().t[at(v.octets[0])][at(v.leaving[0])][at(v.entering[0])];
        if (octets == 2 && quarks == 0) return at(v.octets[0]) == at(v.octets[1]) ? 1.0 : 0.0;
        if (octets == 0 && v.entering.size() == 1 && v.leaving.size() == 1)
            return at(v.entering[0]) == at(v.leaving[0]) ? 1.0 : 0.0;
        ADD_FAILURE() << "a vertex the direct contraction cannot read";
        return 0.0;
    }

    // Depth first over the lines; a vertex is multiplied in as soon as all
    // its lines are fixed, and a zero product ends the branch.
    Complex sum_from(std::size_t line, Complex product) {
        if (line == range_.size()) return product;
        Complex sum = 0;
        for (int k = 0; k < range_[line]; ++k) {
            index_[line] = k;
            Complex p = product;
            for (const VertexTensor& v : tensors_)
                if (static_cast<std::size_t>(v.last) == line) p *= tensor_value(v);
            if (std::abs(p) > 1e-15) sum += sum_from(line + 1, p);
        }
        return sum;
    }

    std::vector<int> range_;  // per line: 3 or 8 colours
    std::vector<VertexTensor> tensors_;
    std::vector<int> index_;
};

// --- Tests -------------------------------------------------------------------

class ColourFactor : public ::testing::Test {
protected:
    void SetUp() override { use_test_particles(); }
    void TearDown() override { model = ModelState{}; }

    static std::string factor_of(const std::vector<Line>& lines) {
        SquaredDiagram d = diagram_of(lines);
        CWTarG(d);
        return std::to_string(d.colour_numerator) + "/" + std::to_string(d.colour_denominator);
    }
};

TEST_F(ColourFactor, TextbookColourFactorsOfQcdProcesses) {
    for (const HandCase& c : hand_cases())
        EXPECT_EQ(factor_of(c.lines), std::to_string(c.numerator) + "/" + std::to_string(c.denominator)) << c.what;
}

// The hand derivations and the reading of the vertices, checked by summing
// over every colour index with explicit matrices.
TEST_F(ColourFactor, HandValuesAgreeWithTheDirectContraction) {
    for (const HandCase& c : hand_cases()) {
        Complex direct = DirectContraction(diagram_of(c.lines)).value();
        EXPECT_NEAR(direct.real(), double(c.numerator) / c.denominator, 1e-9) << c.what;
        EXPECT_NEAR(direct.imag(), 0.0, 1e-9) << c.what;
    }
}

// Larger diagrams, where the reduction runs through many graphs of the stack.
TEST_F(ColourFactor, LargerDiagramsAgreeWithTheDirectContraction) {
    const std::vector<std::pair<const char*, std::vector<Line>>> cases = {
        // q qbar -> g g g: three emissions from the quark line, times a
        // conjugate with one emission and a gluon splitting through an f.
        {"q qbar -> g g g",
         {{1, 1, 4, 1, U}, {1, 2, 4, 2, G}, {1, 3, 2, 1, u}, {2, 2, 6, 2, G}, {2, 3, 3, 1, u}, {3, 2, 6, 3, G},
          {3, 3, 5, 3, u}, {4, 3, 5, 1, U}, {5, 2, 6, 1, G}}},
        // g g -> g g g through three f in each half, the two halves paired differently.
        {"g g -> g g g",
         {{1, 1, 4, 1, G}, {1, 2, 2, 1, G}, {1, 3, 5, 2, G}, {2, 2, 3, 1, G}, {2, 3, 6, 3, G}, {3, 2, 5, 3, G},
          {3, 3, 6, 2, G}, {4, 2, 5, 1, G}, {4, 3, 6, 1, G}}},
        // q qbar -> q' qbar' g with the gluon emitted from different lines in A and B.
        {"q qbar -> q qbar g",
         {{1, 1, 4, 1, U}, {1, 2, 4, 2, u}, {1, 3, 2, 1, G}, {2, 2, 3, 1, u}, {2, 3, 5, 3, U}, {3, 2, 6, 2, G},
          {3, 3, 6, 3, u}, {4, 3, 5, 1, G}, {5, 2, 6, 1, U}}},
    };
    for (const auto& [what, lines] : cases) {
        SquaredDiagram d = diagram_of(lines);
        CWTarG(d);
        Complex direct = DirectContraction(d).value();
        EXPECT_NEAR(double(d.colour_numerator) / d.colour_denominator, direct.real(), 1e-9) << what;
        EXPECT_NEAR(direct.imag(), 0.0, 1e-9) << what;
    }
}

// Each inconsistency is a failure of this one diagram, reported with its
// code and message for the calculation driver to show.
TEST_F(ColourFactor, InconsistentDiagramsFailWithTheirCodeAndMessage) {
    struct Case {
        const char* what;
        SquaredDiagram diagram;
        int code;
        const char* message;
    };
    SquaredDiagram lone_gluon = diagram_of({{1, 1, 1, 2, u}, {1, 3, 2, 1, G}, {2, 2, 2, 3, A}});
    lone_gluon.leg(2, 1).particle = A;  // the gluon ends on a colourless leg
    SquaredDiagram two_lone_gluons = diagram_of({{1, 1, 1, 2, u}, {2, 1, 2, 2, u}, {1, 3, 3, 1, G}, {2, 3, 3, 2, G}});
    two_lone_gluons.leg(3, 1).particle = two_lone_gluons.leg(3, 2).particle = A;
    const std::vector<Case> cases = {
        {"four-gluon vertex not split",
         diagram_of({{1, 1, 2, 1, G}, {1, 2, 2, 2, G}, {1, 3, 2, 3, G}, {1, 4, 2, 4, G}}),
         colour_error::invalid_type, "TypeV: invalid vertex type"},
        {"one gluon end", lone_gluon, colour_error::odd_vertex_count, "T2K: Total coeffecient not even."},
        {"gluon lines leading nowhere", two_lone_gluons, colour_error::unconnected, "FindL: nonconnected edge"},
        {"two quarks leaving a colourless vertex", diagram_of({{1, 1, 2, 1, u}, {1, 2, 2, 2, u}, {1, 3, 2, 3, A}}),
         colour_error::invalid_leg, "T2K: Invalid leg number 3"},
    };
    for (Case c : cases) {
        try {
            CWTarG(c.diagram);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CalculationError& error) {
            const auto* colour = dynamic_cast<const ColourError*>(&error);
            ASSERT_NE(colour, nullptr) << c.what;
            EXPECT_EQ(colour->code, c.code) << c.what;
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
    }
}

TEST(ColourGraph, AFifteenthVertexDoesNotFit) {
    ColourGraph graph;
    for (int v = 1; v <= ColourGraph::max_vertices; ++v) EXPECT_EQ(GetV(graph, colour_vertex::generator), v);
    try {
        GetV(graph, colour_vertex::generator);
        ADD_FAILURE() << "a fifteenth vertex was given out";
    } catch (const ColourError& error) {
        EXPECT_EQ(error.code, colour_error::graph_full);
        EXPECT_STREQ(error.what(), "GetV: no free vertex in C-graph");
    }
}

TEST(ColourGraph, RotationBringsTheEdgeFirstAndKeepsTheCyclicOrder) {
    ColourVertex f{colour_vertex::structure, {4, 5, 6}};
    Rev3G(6, f);
    EXPECT_EQ(f.slots, (std::array<int, 3>{6, 4, 5}));
    try {
        Rev3G(7, f);
        ADD_FAILURE() << "an edge of no slot was accepted";
    } catch (const ColourError& error) {
        EXPECT_EQ(error.code, colour_error::edge_not_in_vertex);
        EXPECT_STREQ(error.what(), "Rev3G: Invalid select edge");
    }
}

}  // namespace

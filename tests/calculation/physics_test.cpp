// Physics of the symbolic calculation: each process goes the whole way (process
// data, diagram generation, squaring, calculation into the results archive),
// and the stored result, evaluated by the tests' own evaluator at random
// physical points, is compared with a closed textbook formula, or with the
// same process calculated in another gauge.  A few hand-written archives
// check the evaluator itself first.
//
// Conventions of every formula below: spin-averaged |M|^2 (1/4 for two
// incoming fermions, 1/2 per fermion times 1/2 per photon, and so on),
// colour-averaged for coloured incoming particles; s = (p1+p2)^2,
// t = (p1-p3)^2, u = (p1-p4)^2 with p1, p2 incoming and p3, p4 outgoing in the
// order the process is written in the case; e = EE, g_s = GG, and the masses
// as each formula names them.  The stored result includes the 1/2! of two
// identical outgoing particles (the squaring's symmetry weights together with
// the average over their permutations), so the formulas of such final states
// carry the factor 1/2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "textbook_formulas.h"
#include "base/progress.h"
#include "base/work_paths.h"
#include "diagrams/process.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "result_evaluator.h"
#include "unwatched_stages.h"
#include "work_directory.h"
#include "base/records.h"
#include "calculation/calculation.h"

namespace fs = std::filesystem;
using namespace physics;

namespace {

constexpr double tolerance = 1e-10;
constexpr int points_per_energy = 3;

double sq(double x) { return x * x; }

bool close(double result, double expected) {
    return std::abs(result - expected) <= tolerance * std::max(std::abs(result), std::abs(expected));
}

std::string show(const std::vector<FourVector>& p) {
    std::ostringstream text;
    text.precision(17);
    for (std::size_t k = 0; k < p.size(); ++k)
        text << " p" << k + 1 << "=(" << p[k][0] << "," << p[k][1] << "," << p[k][2] << "," << p[k][3] << ")";
    return text.str();
}

// --- Models -----------------------------------------------------------------

// QED with a massless electron and a massive muon; the vertex is the one of
// the delivered QED model (-e gamma^mu).
model_test::ModelRows massless_electron_qed() {
    model_test::ModelRows rows;
    rows.vars = {{"EE", "0.30282212"}, {"Mm", "0.1056583755"}};
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"electron", "e1", "E1", "1", "0", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"}};
    rows.lgrng = {{"E1", "e1", "A", "", "-EE", "G(m3)"}, {"E2", "e2", "A", "", "-EE", "G(m3)"}};
    return rows;
}

// 0: the test's QED with a massless electron; 1, 2, 3: the delivered QED,
// SM in Feynman gauge and SM in unitary gauge.
constexpr int massless_qed = 0;

std::string model_label(int number) {
    static const char* const labels[] = {"test QED, massless electron", "delivered QED", "SM Feynman gauge",
                                         "SM unitary gauge"};
    return labels[number];
}

// --- The evaluator on hand-written archives ---------------------------------------

// Archive bytes written field by field, little-endian.
struct ArchiveBytes {
    Bytes bytes;
    ArchiveBytes& i32(std::int64_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
        return *this;
    }
    ArchiveBytes& i16(int v) {
        for (int k = 0; k < 2; ++k) bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
        return *this;
    }
    ArchiveBytes& u8(int v) {
        bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // A symbol record: radix, weight, order key, reserved, word, name.
    ArchiveBytes& symbol(int radix, int weight, int key, int word, const std::string& name) {
        i32(radix).i32(weight).i16(key).i16(0).i32(word);
        for (std::size_t k = 0; k < 8; ++k) u8(k < name.size() ? name[k] : 0);
        return *this;
    }
    ArchiveBytes& monomial(int coefficient, std::initializer_list<std::uint32_t> words) {
        i32(coefficient).i32(0);
        for (std::uint32_t w : words) i32(w);
        return *this;
    }
    ArchiveBytes& propagator(int power, int mass, int width, std::initializer_list<int> momentum) {
        i32(power).i16(mass).i16(width);
        for (int k : momentum) u8(k);
        return u8(0);
    }
};

// One stored diagram of subprocess 1:
//   EE^4/4 * (8 p1.p3^2 - 3 p1.p4 Mm^2 + 5) over (m^2 - (p1+p2)^2)^2 with no
//   mass and (MZ^2 - (p1-p3)^2) with the width wZ,
// the two scalar products sharing word 1 (radices 3 and 3) and Mm in word 2.
class HandWrittenArchive : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quorvel_evaluator_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        parameters.names = {"0", "EE", "Mm", "MZ", "wZ"};
        parameters.values = {{"0", 0}, {"EE", 0.31}, {"Mm", 0.105}, {"MZ", 91.19}, {"wZ", 2.5}};
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(std::uint32_t first_word_of_p13_term) {
        ArchiveBytes a;
        a.i32(1).symbol(5, 1, 1, 1, "EE");
        a.monomial(1, {4}).monomial(0, {0});
        a.monomial(4, {0}).monomial(0, {0});
        const std::size_t numerator = a.bytes.size();
        a.i32(3).symbol(3, 3, 9, 1, "p1.p4").symbol(3, 1, 7, 1, "p1.p3").symbol(3, 1, 2, 2, "Mm");
        a.monomial(-3, {3, 2}).monomial(8, {first_word_of_p13_term, 0}).monomial(5, {0, 0}).monomial(0, {0, 0});
        const std::size_t denominators = a.bytes.size();
        a.u8(2).propagator(2, 0, 0, {1, 2}).propagator(1, 3, 4, {1, 3});
        ArchiveBytes c;
        c.i32(1).i32(1).i32(0).i32(static_cast<std::int64_t>(numerator)).i32(static_cast<std::int64_t>(denominators));
        std::FILE* archive = std::fopen((dir / "archive.bt").c_str(), "wb");
        std::fwrite(a.bytes.data(), 1, a.bytes.size(), archive);
        std::fclose(archive);
        std::FILE* catalog = std::fopen((dir / "catalog.tp").c_str(), "wb");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), catalog);
        std::fclose(catalog);
    }

    // The diagram written out by hand; the Z width fixed, or running as
    // wZ t/MZ^2 with t the virtuality of the line.
    double expected(const std::vector<FourVector>& p, Widths width) const {
        const double ee = parameters.value("EE"), mm = parameters.value("Mm");
        const double mz = parameters.value("MZ"), wz = parameters.value("wZ");
        const double numerator = 8 * sq(dot(p[0], p[2])) - 3 * dot(p[0], p[3]) * mm * mm + 5;
        const FourVector s = p[0] + p[1], t = p[0] - p[2];
        const double z = mz * mz - dot(t, t);
        const double running = wz * dot(t, t) / (mz * mz);
        const double z_factor = width == Widths::zero           ? 1 / z
                                : width == Widths::breit_wigner ? z / (z * z + sq(mz * wz))
                                                                : z / (z * z + sq(mz * running));
        return std::pow(ee, 4) / 4 * numerator / sq(dot(s, s)) * z_factor;
    }

    fs::path dir;
    ModelValues parameters;
};

TEST_F(HandWrittenArchive, EvaluatesFactorNumeratorAndPropagators) {
    write(2);
    PhaseSpacePoints points(7);
    ResultEvaluator distinct(dir, 1, 2, {"e1", "E1", "e2", "E2"}, parameters);
    ResultEvaluator identical(dir, 1, 2, {"e1", "E1", "A", "A"}, parameters);
    for (int n = 0; n < 3; ++n) {
        const std::vector<FourVector> p = points.collision(40 + 30 * n, {0, 0, 0.105, 0.105});
        const std::vector<FourVector> swapped = {p[0], p[1], p[3], p[2]};
        const struct {
            const char* what;
            double result, expected;
        } checks[] = {
            {"widths 0", distinct.squared_matrix_element(p, parameters), expected(p, Widths::zero)},
            {"Breit-Wigner width of the Z line", distinct.squared_matrix_element(p, parameters, Widths::breit_wigner),
             expected(p, Widths::breit_wigner)},
            {"running width of the Z line", distinct.squared_matrix_element(p, parameters, Widths::running),
             expected(p, Widths::running)},
            {"the only diagram has the only width line: no factor for absent ones",
             distinct.squared_matrix_element(p, parameters, Widths::breit_wigner, AbsentWidths::factor),
             expected(p, Widths::breit_wigner)},
            {"mean over the two orders of identical particles", identical.squared_matrix_element(p, parameters),
             (expected(p, Widths::zero) + expected(swapped, Widths::zero)) / 2},
        };
        for (const auto& check : checks)
            EXPECT_TRUE(close(check.result, check.expected))
                << check.what << show(p) << "\n  evaluator " << check.result << "\n  by hand   " << check.expected;
    }
}

// An exponent beyond its radix would spill into the next digit of the word
// and be read as another power: the evaluator refuses such a word.
TEST_F(HandWrittenArchive, RefusesWordsThatAreNotAPacking) {
    write(2 + 9);
    EXPECT_THROW(ResultEvaluator(dir, 1, 2, {"e1", "E1", "e2", "E2"}, parameters), std::runtime_error);
}

// --- The whole chain ----------------------------------------------------------

// The names of "a,b" or of a whole process "a,b -> c,d", in order.
std::vector<std::string> particle_names(std::string text) {
    if (std::size_t arrow = text.find("->"); arrow != std::string::npos) text.replace(arrow, 2, ",");
    std::vector<std::string> names;
    std::stringstream words(text);
    for (std::string word; std::getline(words, word, ',');) {
        word.erase(0, word.find_first_not_of(' '));
        word.erase(word.find_last_not_of(' ') + 1);
        names.push_back(word);
    }
    return names;
}

// Keeps the warnings of the calculation: each one is a diagram that failed.
class KeptWarnings : public StageProgress<CalculationReport> {
public:
    void warning(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class Physics : public ::testing::Test {
protected:
    void TearDown() override {
        work.reset();
        model = ModelState{};
        diagrams = DiagramsState{};
    }

    void load_model(int number) {
        model = ModelState{};
        if (number == massless_qed) {
            model_test::use_model(massless_electron_qed());
        } else {
            work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
            load_model_tables(number);
        }
        const int parsed = parse_model(number == massless_qed ? model_test::test_model : number, true);
        ASSERT_EQ(parsed, 1) << model.error_text;
    }

    // "a,b -> c,d" into the process data of a plain-particle process.
    void set_process(const std::string& text, double energy) {
        ProcessData& pr = diagrams.process;
        pr = ProcessData{};
        pr.text = text;
        const std::size_t arrow = text.find("->");
        const std::vector<std::string> in = particle_names(text.substr(0, arrow));
        const std::vector<std::string> out = particle_names(text.substr(arrow + 2));
        pr.incoming = static_cast<int>(in.size());
        double in_mass = 0, out_mass = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const int p = find_particle(in[i]);
            ASSERT_NE(p, 0) << in[i];
            pr.in[i] = {in[i], 1, {p}};
            in_mass = particle(p).mass;
        }
        for (const std::string& name : out) {
            const int p = find_particle(name);
            ASSERT_NE(p, 0) << name;
            out_mass += particle(p).mass;
            auto at = std::find_if(pr.outgoing.begin(), pr.outgoing.end(),
                                   [&](const ParticleCount& q) { return q.particle == p || q.particle == 0; });
            if (at->particle == 0) *at = {p, 0};
            ++at->number;
        }
        pr.outgoing_count = static_cast<int>(out.size());
        pr.energy = energy;
        pr.energy_margin = (in.size() == 1 ? in_mass : energy) - out_mass;
    }

    // Generates, squares and calculates the process in a working directory of
    // its own; a diagram the calculation warns of is a failure.
    ResultEvaluator calculate(int model_number, const std::string& process, const std::string& label) {
        load_model(model_number);
        if (testing::Test::HasFatalFailure()) throw std::runtime_error("the model did not load");
        // The results files only grow: every calculation starts in an empty
        // directory.  An evaluator reads the stored results when it is made,
        // so the directory of the calculation before may go.
        work.reset();
        const fs::path dir = work.emplace("physics_" + label).path();
        set_process(process, 1000);
        if (testing::Test::HasFatalFailure()) throw std::runtime_error("the process has unknown particles");
        if (generate_unwatched(diagrams.process).diagrams == 0) throw std::runtime_error(process + ": no diagrams");
        if (square_unwatched(diagrams.process).squared == 0)
            throw std::runtime_error(process + ": no squared diagrams");
        KeptWarnings calculation;
        calculate_all(diagrams.process, calculation);
        for (const std::string& text : calculation.texts)
            ADD_FAILURE() << process << " (" << model_label(model_number) << "): the calculation warned:\n" << text;
        values = ModelValues::of_current_model();
        int incoming = 0;
        std::vector<std::string> particles = subprocess_particles(dir / "tmp", 1, incoming);
        return ResultEvaluator(dir / "tmp", 1, incoming, std::move(particles), values);
    }

    double mass_of(const std::string& name, const ModelValues& v) const {
        const std::string& mass = particle(find_particle(name)).mass_name;
        return mass == "0" ? 0 : std::abs(v.value(mass));
    }

    std::optional<WorkDirectory> work;  // of the calculation made last
    ModelValues values;  // of the model calculated last
};

// --- Textbook formulas ----------------------------------------------------------

struct Point {
    std::vector<FourVector> p;  // in the order of the case's process
    double s = 0, t = 0, u = 0;  // for a decay only s, the square of the decaying mass
};

// A collision at total energy sqrt_s, or a decay at rest (three masses).
Point random_point(PhaseSpacePoints& points, double sqrt_s, const std::vector<double>& masses) {
    Point k;
    if (masses.size() == 3) {
        k.p = points.decay(masses[0], masses[1], masses[2]);
        k.s = sq(masses[0]);
        return k;
    }
    k.p = points.collision(sqrt_s, {masses[0], masses[1], masses[2], masses[3]});
    const Mandelstam m = mandelstam(k.p);
    k.s = m.s, k.t = m.t, k.u = m.u;
    return k;
}

using Formula = std::function<double(const Point&, const ModelValues&)>;

struct TextbookCase {
    const char* story;
    int model;
    const char* process;  // particles in the order the formula numbers them
    std::vector<double> energies;  // sqrt(s), GeV; a decay is taken at rest
    std::vector<std::pair<const char*, double>> changed;  // parameter values set for the comparison
    Formula formula;
};

double e4(const ModelValues& v) { return std::pow(v.value("EE"), 4); }

// e+e- -> mu+mu- and e+e- -> gamma gamma: textbook::muon_pair and
// textbook::photon_pair.
double muon_pair(double m, double M, const Point& k, const ModelValues& v) {
    return textbook::muon_pair(v.value("EE"), m, M, k.s, k.t, k.u);
}
double photon_pair(double m, const Point& k, const ModelValues& v) {
    return textbook::photon_pair(v.value("EE"), m, dot(k.p[0], k.p[2]), dot(k.p[0], k.p[3]));
}

// Compton scattering: textbook::compton.
double compton(double m, const Point& k, const ModelValues& v) { return textbook::compton(v.value("EE"), m, k.s, k.u); }

// Z -> e-(p2) e+(p3) with the vertex -i c gamma^mu (v - a gamma5) of the SM
// models, c = e/(4 sW cW), v = 1 - 4 sW^2, a = 1: the trace with the
// polarization sum -g + k k/M^2 gives, averaged over the 3 Z states,
//   (4/3) c^2 [(v^2 + a^2)(MZ^2 - m^2) + 3 m^2 (v^2 - a^2)]
// (so the width goes as v^2 (1 + 2m^2/MZ^2) + a^2 (1 - 4m^2/MZ^2), as in the
// Particle Data Group's review of the Z line shape).
double z_to_electrons(const Point& k, const ModelValues& v) {
    const double sw = v.value("SW"), cw = v.value("CW"), m = v.value("Me");
    const double c = v.value("EE") / (4 * sw * cw), vector = 1 - 4 * sw * sw, axial = 1;
    return 4.0 / 3 * c * c *
           ((sq(vector) + sq(axial)) * (k.s - m * m) + 3 * m * m * (sq(vector) - sq(axial)));
}

// H -> b(p2) bbar(p3) through the Yukawa vertex -i y, y = e mb/(2 MW sW):
// sum over spins Tr[(p2-slash + m)(p3-slash - m)] = 2 (MH^2 - 4m^2), times 3
// colours of the final state.
double higgs_to_bottoms(const Point& k, const ModelValues& v) {
    const double m = v.value("Mb"), y = v.value("EE") * m / (2 * v.value("MW") * v.value("SW"));
    return 3 * y * y * 2 * (k.s - 4 * m * m);
}

// A vector boson of momentum K and mass M and a fermion pair (p, q) at the
// vertex -i c gamma^mu (1 - gamma5): the spin sum with the polarization sum
// -g + K K/M^2 is 8 c^2 [p.q + 2 (K.p)(K.q)/M^2], the fermion masses dropping
// out with the chiral projector.
double chiral_pair(double c, const FourVector& K, double M, const FourVector& p, const FourVector& q) {
    return 8 * c * c * (dot(p, q) + 2 * dot(K, p) * dot(K, q) / (M * M));
}
// W+ -> mu+ nu_mu, c = e/(2 sqrt2 sW), averaged over the 3 W states; with the
// momenta in, it is (4/3) c^2 (MW^2 - m^2)(2 + m^2/MW^2).
double w_to_muon(const Point& k, const ModelValues& v) {
    const double c = v.value("EE") / (2 * std::sqrt(2.0) * v.value("SW"));
    return chiral_pair(c, k.p[0], v.value("MW"), k.p[1], k.p[2]) / 3;
}
// t -> b W+, c = e/(2 sqrt2 sW), averaged over the 2 top spins (the colour
// average and sum give 1); with mb = 0 it is 2 c^2 (mt^2 - MW^2)(mt^2 + 2MW^2)/MW^2.
double top_to_bottom(const Point& k, const ModelValues& v) {
    const double c = v.value("EE") / (2 * std::sqrt(2.0) * v.value("SW"));
    return chiral_pair(c, k.p[2], v.value("MW"), k.p[0], k.p[1]) / 2;
}

double g4(const ModelValues& v) { return std::pow(v.value("GG"), 4); }

// Only the strong interaction: no electroweak coupling, massless light quarks.
const std::vector<std::pair<const char*, double>> pure_qcd = {{"EE", 0}, {"Mu", 0}, {"Md", 0}};

// Heavy quarks Q of mass m from light quarks or gluons (p1, p2 -> Q(p3) Qbar(p4)),
// with tau1 = 2 p1.p3/s, tau2 = 2 p2.p3/s and rho = 4 m^2/s.
struct HeavyPair {
    double tau1, tau2, rho;
    HeavyPair(const Point& k, double m)
        : tau1(2 * dot(k.p[0], k.p[2]) / k.s), tau2(2 * dot(k.p[1], k.p[2]) / k.s), rho(4 * m * m / k.s) {}
};
double quark_pair_from_quarks(const Point& k, const ModelValues& v) {
    const HeavyPair h(k, v.value("Mtop"));
    return g4(v) * 4.0 / 9 * (sq(h.tau1) + sq(h.tau2) + h.rho / 2);
}
double quark_pair_from_gluons(const Point& k, const ModelValues& v) {
    const HeavyPair h(k, v.value("Mtop"));
    return g4(v) * (1 / (6 * h.tau1 * h.tau2) - 3.0 / 8) *
           (sq(h.tau1) + sq(h.tau2) + h.rho - sq(h.rho) / (4 * h.tau1 * h.tau2));
}

const std::vector<TextbookCase>& textbook_cases() {
    static const std::vector<TextbookCase> cases = {
        {"e+e- -> mu+mu-, all massless: 2e^4 (t^2+u^2)/s^2 (Peskin and Schroeder (5.70))", massless_qed,
         "e1,E1 -> e2,E2", {0.5, 10}, {{"Mm", 0}},
         [](const Point& k, const ModelValues& v) { return 2 * e4(v) * (sq(k.t) + sq(k.u)) / sq(k.s); }},
        {"e+e- -> mu+mu-, massless electron, massive muon: 2e^4/s^2 [(M^2-t)^2 + (M^2-u)^2 + 2M^2 s]",
         massless_qed, "e1,E1 -> e2,E2", {0.25, 0.5, 3}, {},
         [](const Point& k, const ModelValues& v) { return muon_pair(0, v.value("Mm"), k, v); }},
        {"e+e- -> mu+mu-, delivered QED, both massive: 2e^4/s^2 [(m^2+M^2-t)^2 + (m^2+M^2-u)^2 + 2(m^2+M^2)s]",
         1, "e1,E1 -> e2,E2", {0.25, 0.5, 3}, {},
         [](const Point& k, const ModelValues& v) { return muon_pair(v.value("Me"), v.value("Mmu"), k, v); }},
        {"Bhabha, massless: 2e^4 [(s^2+u^2)/t^2 + 2u^2/(s t) + (t^2+u^2)/s^2] (Peskin and Schroeder problem 5.2)",
         massless_qed, "e1,E1 -> e1,E1", {0.5, 10}, {},
         [](const Point& k, const ModelValues& v) { return textbook::bhabha(v.value("EE"), k.s, k.t, k.u); }},
        {"e+e- -> gamma gamma, massless: 2e^4 (u/t + t/u), times 1/2 for identical photons", massless_qed,
         "e1,E1 -> A,A", {0.5, 10}, {},
         [](const Point& k, const ModelValues& v) { return 0.5 * 2 * e4(v) * (k.u / k.t + k.t / k.u); }},
        {"e+e- -> gamma gamma, delivered QED, massive electron (Peskin and Schroeder (5.105)), times 1/2", 1,
         "e1,E1 -> A,A", {0.0015, 0.01, 3}, {},
         [](const Point& k, const ModelValues& v) { return photon_pair(v.value("Me"), k, v); }},
        {"Compton, massless: -2e^4 (u/s + s/u)", massless_qed, "e1,A -> e1,A", {0.5, 10}, {},
         [](const Point& k, const ModelValues& v) { return -2 * e4(v) * (k.u / k.s + k.s / k.u); }},
        {"Compton, delivered QED, massive electron (Peskin and Schroeder (5.87))", 1, "e1,A -> e1,A",
         {0.0008, 0.002, 1}, {},
         [](const Point& k, const ModelValues& v) { return compton(v.value("Me"), k, v); }},
        // QCD in the SM of Feynman gauge, electroweak couplings off (EE = 0)
        // and light quarks massless; g_s^4 times Ellis, Stirling and Webber,
        // table 7.1 (the 1/2 of identical final particles added here).
        {"q qbar -> g g: 32/27 (t^2+u^2)/(t u) - 8/3 (t^2+u^2)/s^2, times 1/2", 2, "u,U -> G,G", {10, 500},
         {{"Mu", 0}},
         [](const Point& k, const ModelValues& v) { return textbook::gluon_pair(v.value("GG"), k.s, k.t, k.u); }},
        {"q q' -> q q': 4/9 (s^2+u^2)/t^2", 2, "u,d -> u,d", {10, 500}, pure_qcd,
         [](const Point& k, const ModelValues& v) { return g4(v) * 4.0 / 9 * (sq(k.s) + sq(k.u)) / sq(k.t); }},
        {"q q -> q q: 4/9 [(s^2+u^2)/t^2 + (s^2+t^2)/u^2] - 8/27 s^2/(u t), times 1/2", 2, "u,u -> u,u", {10, 500},
         pure_qcd,
         [](const Point& k, const ModelValues& v) {
             return 0.5 * g4(v) *
                    (4.0 / 9 * ((sq(k.s) + sq(k.u)) / sq(k.t) + (sq(k.s) + sq(k.t)) / sq(k.u)) -
                     8.0 / 27 * sq(k.s) / (k.u * k.t));
         }},
        {"q qbar -> q' qbar': 4/9 (t^2+u^2)/s^2", 2, "u,U -> d,D", {10, 500}, pure_qcd,
         [](const Point& k, const ModelValues& v) { return g4(v) * 4.0 / 9 * (sq(k.t) + sq(k.u)) / sq(k.s); }},
        {"q qbar -> q qbar: 4/9 [(s^2+u^2)/t^2 + (t^2+u^2)/s^2] - 8/27 u^2/(s t)", 2, "u,U -> u,U", {10, 500},
         pure_qcd,
         [](const Point& k, const ModelValues& v) {
             return g4(v) * (4.0 / 9 * ((sq(k.s) + sq(k.u)) / sq(k.t) + (sq(k.t) + sq(k.u)) / sq(k.s)) -
                             8.0 / 27 * sq(k.u) / (k.s * k.t));
         }},
        {"q g -> q g: -4/9 (s^2+u^2)/(s u) + (u^2+s^2)/t^2", 2, "u,G -> u,G", {10, 500}, pure_qcd,
         [](const Point& k, const ModelValues& v) {
             const double su2 = sq(k.s) + sq(k.u);
             return g4(v) * (-4.0 / 9 * su2 / (k.s * k.u) + su2 / sq(k.t));
         }},
        {"g g -> q qbar: 1/6 (t^2+u^2)/(t u) - 3/8 (t^2+u^2)/s^2", 2, "G,G -> u,U", {10, 500}, pure_qcd,
         [](const Point& k, const ModelValues& v) {
             const double tu2 = sq(k.t) + sq(k.u);
             return g4(v) * (1.0 / 6 * tu2 / (k.t * k.u) - 3.0 / 8 * tu2 / sq(k.s));
         }},
        {"g g -> g g: 9/2 (3 - t u/s^2 - s u/t^2 - s t/u^2), times 1/2", 2, "G,G -> G,G", {10, 500}, pure_qcd,
         [](const Point& k, const ModelValues& v) {
             return 0.5 * g4(v) * 4.5 *
                    (3 - k.t * k.u / sq(k.s) - k.s * k.u / sq(k.t) - k.s * k.t / sq(k.u));
         }},
        {"q qbar -> t tbar, massive top: 4/9 (tau1^2 + tau2^2 + rho/2) (Ellis, Stirling and Webber (10.12))", 2,
         "u,U -> t,T", {400, 1000}, pure_qcd, quark_pair_from_quarks},
        {"g g -> t tbar, massive top: (1/(6 tau1 tau2) - 3/8) (tau1^2 + tau2^2 + rho - rho^2/(4 tau1 tau2)) "
         "(Ellis, Stirling and Webber (10.12))",
         2, "G,G -> t,T", {400, 1000}, pure_qcd, quark_pair_from_gluons},
        {"Z -> e- e+, SM Feynman gauge, massive electron: (4/3) c^2 [(v^2+a^2)(MZ^2-m^2) + 3m^2(v^2-a^2)]", 2,
         "Z -> e1,E1", {}, {}, z_to_electrons},
        {"H -> b bbar, SM Feynman gauge: 3 y^2 2 (MH^2 - 4mb^2), y = e mb/(2 MW sW)", 2, "H -> b,B", {}, {},
         higgs_to_bottoms},
        {"W+ -> mu+ nu_mu, SM Feynman gauge: (4/3) c^2 (MW^2 - m^2)(2 + m^2/MW^2)", 2, "W+ -> E2,n2", {}, {},
         w_to_muon},
        {"t -> b W+, SM Feynman gauge, massive b: 4 c^2 [pt.pb + 2 (pW.pt)(pW.pb)/MW^2]", 2, "t -> b,W+", {}, {},
         top_to_bottom},
    };
    return cases;
}

TEST_F(Physics, StoredResultsAgreeWithTextbookFormulas) {
    PhaseSpacePoints points(20240611);
    for (const TextbookCase& c : textbook_cases()) {
        SCOPED_TRACE(c.story);
        try {
            ResultEvaluator evaluator = calculate(c.model, c.process, "case");
            ModelValues v = values;
            for (const auto& [name, value] : c.changed) v.values[name] = value;
            const std::vector<std::string> names = particle_names(c.process);
            std::vector<double> masses;
            for (const std::string& name : names) masses.push_back(mass_of(name, v));
            EXPECT_FALSE(evaluator.diagrams().empty()) << c.process << ": nothing was stored";
            const bool decay = names.size() == 3;
            const std::vector<double> energies = decay ? std::vector<double>{masses[0]} : c.energies;
            for (double energy : energies)
                for (int n = 0; n < points_per_energy; ++n) {
                    const Point k = random_point(points, energy, masses);
                    const double result =
                        evaluator.squared_matrix_element(reorder(k.p, names, evaluator.particles()), v);
                    const double expected = c.formula(k, v);
                    EXPECT_TRUE(close(result, expected))
                        << c.process << " (" << model_label(c.model) << ") at sqrt(s) = " << energy
                        << " GeV, s = " << k.s << ", t = " << k.t << ", u = " << k.u << show(k.p)
                        << "\n  stored result " << result
                        << "\n  formula       " << expected << "\n  ratio         " << result / expected;
                }
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.process << " (" << model_label(c.model) << "): " << error.what();
        }
    }
}

// --- Gauge independence ---------------------------------------------------------

struct GaugeCase {
    const char* story;
    const char* process;
    std::vector<double> energies;
};

// The same process from the Standard Model in Feynman gauge (ghosts and
// Goldstone bosons, model 2) and in unitary gauge (model 3), with the same
// parameters and widths 0, must give the same squared matrix element.
TEST_F(Physics, FeynmanAndUnitaryGaugeAgree) {
    const std::vector<GaugeCase> cases = {
        {"W pair production: photon, Z and Higgs in the s channel, the neutrino in the t channel", "e1,E1 -> W+,W-",
         {200, 500, 1000}},
        {"quark annihilation into gluons", "u,U -> G,G", {10, 500}},
        {"muon pairs: photon, Z and Higgs, in Feynman gauge also the Goldstone partner of the Z", "e1,E1 -> e2,E2",
         {20, 91, 500}},
        {"Higgsstrahlung: the Z line and, in Feynman gauge, its Goldstone partner", "e1,E1 -> Z,H", {250, 500, 1000}},
        {"W and photon: electron exchange, the W line and, in Feynman gauge, its Goldstone partner", "e1,N1 -> W-,A",
         {100, 500}},
        {"W and gluon: quark exchange between massive quarks", "u,D -> W+,G", {100, 500}},
    };
    PhaseSpacePoints points(19790101);
    for (const GaugeCase& c : cases) {
        SCOPED_TRACE(c.story);
        try {
            ResultEvaluator feynman = calculate(2, c.process, "feynman");
            const ModelValues v = values;
            ResultEvaluator unitary = calculate(3, c.process, "unitary");
            ASSERT_EQ(values.names, v.names) << "the two models must number their parameters alike";
            std::vector<std::string> names = feynman.particles();
            ASSERT_EQ(names.size(), 4u);
            std::array<double, 4> masses{};
            for (std::size_t k = 0; k < 4; ++k) masses[k] = mass_of(names[k], v);
            for (double energy : c.energies)
                for (int n = 0; n < points_per_energy; ++n) {
                    const std::vector<FourVector> p = points.collision(energy, masses);
                    const double a = feynman.squared_matrix_element(p, v);
                    const double b = unitary.squared_matrix_element(reorder(p, names, unitary.particles()), v);
                    EXPECT_TRUE(close(a, b)) << c.process << " at sqrt(s) = " << energy << " GeV" << show(p)
                                             << "\n  Feynman gauge " << a << "\n  unitary gauge " << b
                                             << "\n  ratio         " << a / b;
                }
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.process << ": " << error.what();
        }
    }
}

}  // namespace

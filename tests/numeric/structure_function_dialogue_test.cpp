// Cross sections with structure functions on the beams, from the whole
// dialogue of the real program with the structure functions chosen in the
// IN state: Drell-Yan muon pairs from protons and antiprotons with the
// CTEQ4M densities, muon pairs from electrons with initial-state radiation
// (and the ISR integral with beamstrahlung), and muon pairs from
// equivalent photons.  Each is compared with the test's own integral of the
// closed partonic cross section over the energy fractions, with its own
// reading of the CTEQ4M table and its own writing of the spectra.  The
// CTEQ4M table converted into an LHAPDF6 set gives the Drell-Yan cross
// section of the CTEQ4M kind; a damaged set is said and the beam stays
// OFF; the set's alpha_s is offered in the QCD scale menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cteq_as_lhapdf.h"
#include "electroweak_formulas.h"
#include "numeric/lhapdf_grid.h"
#include "run_program.h"
#include "session_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gev2_to_pb = 389379660;

// ---- the keys ----

// From the greeting to the numerical session's main menu: the model (by
// how many items below the first), "Enter Process", the process with the
// answers about composite beams, the energy, no exclusions, squaring, the
// symbolic calculation, then "Numerical interpreter" of the output menu.
std::string to_numerical_session(int model_steps, const std::string& process, const std::string& energy) {
    return "x" + std::string(static_cast<std::size_t>(model_steps), ']') + "}}" + process + "}" + energy + "}" "}"
           "}" "]}" "]}";
}

// A composite beam: Enter after the line before, "y" to the question
// whether the name is a composite beam, then its partons.
std::string composite(const std::string& partons) { return "}y" + partons; }

// " Subprocess", the first item of the main menu: the subprocess k places
// below the first; the menu stays on that item.
std::string subprocess(int k) { return "}" + std::string(static_cast<std::size_t>(k), ']') + "}"; }

// What is chosen in a beam's menu of structure functions, which lists
// " OFF" and then the kinds that serve the beam's particle in table order.
const std::string cteq_proton = "]]}" "}";      // CTEQ4m, third for a quark, " CTEQ4m (  Proton )"
const std::string cteq_antiproton = "]]}" "]}";  // its " CTEQ4m ( AntiProton )"
const std::string isr = "]}" "{";                // ISR, second for an electron, its menu left as it is
const std::string isr_with_beamstrahlung = "]}" "]}" "{";  // with its second item, "Beamstralung", switched on
const std::string equivalent_photon = "]}" "{";  // second for a photon, with its default settings

// From " Subprocess" to " IN state" (the second item), the structure
// functions of both beams, and Esc back to that item.
std::string in_state(const std::string& beam_1, const std::string& beam_2) {
    return "]}" "}" + beam_1 + "]}" + beam_2 + "{";
}
// From " IN state" down to " Cuts", from there to " Regularization", and
// from either the keys that open " Vegas".
const std::string cuts_from_in_state = "]]]]}";
const std::string regularization_from_cuts = "]]}";
const std::string vegas_from_cuts = "]]]}";
const std::string vegas_from_regularization = "]}";
// nCall (the third item of the Vegas menu) set, " Start integration", the
// box at its end closed.
std::string vegas_with_calls(const std::string& to_vegas, const std::string& calls) {
    return to_vegas + "]]}" + calls + "}" "[[}" "{";
}

// ---- what the screen shows ----

// Within three standard errors (widened by the rounding of the printed
// mean), and within the given relative error.
void expect_agrees(const VegasResult& r, double expected, double relative, const std::string& what) {
    ASSERT_TRUE(r.found) << what << ": no mean in the protocol";
    EXPECT_LE(std::fabs(r.mean - expected), 3 * r.error() + r.display_rounding())
        << what << ": " << r.mean << " +- " << r.error() << " against " << expected;
    EXPECT_LT(r.relative_error, relative) << what;
}

// The ISR integrals " Beam k: ISR integral I" of the protocol, beam by beam.
std::vector<double> isr_integrals(const ProgramRun& run) {
    std::vector<double> integrals;
    for (const std::string& row : run.screen) {
        const std::size_t at = row.find(": ISR integral ");
        if (row.rfind(" Beam ", 0) == 0 && at != std::string::npos)
            integrals.push_back(std::strtod(row.c_str() + at + 15, nullptr));
    }
    return integrals;
}

// The names of the incoming particles of "(sub)Process: a, b -> ..." on the screen.
std::vector<std::string> incoming_names(const ProgramRun& run) {
    for (const std::string& row : run.screen) {
        const std::size_t at = row.find("(sub)Process: ");
        if (at == std::string::npos) continue;
        std::istringstream text(row.substr(at + 14, row.find(" -> ") - at - 14));
        std::string a, b;
        std::getline(text, a, ',');
        text >> b;
        return {a, b};
    }
    return {};
}

// ---- quadrature ----

// Composite Simpson rule with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n) {
    const double h = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * f(a + i * h);
    return sum * h / 3;
}

// ---- the CTEQ4M table, read as its README describes it ----

// Runs of lines that hold only numbers, between the label lines: the header
// numbers, NX NT NfMx, Qini Qmax and the scale nodes, Xmin and the x nodes,
// and the grid, in which x runs fastest, then Q, then the flavour block
// (bbar, cbar, sbar, dbar, ubar, g, u, d for NfMx = 5).  The interpolation
// is quadratic in x through three nodes, then quadratic in ln Q through
// three nodes: the first of the three the last node below the value, kept
// inside the grid.
class CteqTable {
public:
    explicit CteqTable(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::vector<double>> groups;
        bool in_numbers = false;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<double> numbers;
            std::string word;
            bool numeric = true;
            while (words >> word) {
                char* end = nullptr;
                const double value = std::strtod(word.c_str(), &end);
                if (*end != '\0') numeric = false;
                numbers.push_back(value);
            }
            if (!numeric || numbers.empty()) {
                in_numbers = false;
                continue;
            }
            if (!in_numbers) groups.emplace_back();
            in_numbers = true;
            groups.back().insert(groups.back().end(), numbers.begin(), numbers.end());
        }
        if (groups.size() != 5 || groups[1].size() != 3) return;
        nx_ = static_cast<int>(groups[1][0]);
        nt_ = static_cast<int>(groups[1][1]);
        nf_ = static_cast<int>(groups[1][2]);
        for (std::size_t j = 2; j < groups[2].size(); ++j) ln_q_.push_back(std::log(groups[2][j]));
        x_.assign(groups[3].begin() + 1, groups[3].end());
        values_ = groups[4];
    }

    bool complete() const {
        return nx_ > 2 && static_cast<int>(x_.size()) == nx_ + 1 && static_cast<int>(ln_q_.size()) == nt_ + 1 &&
               values_.size() == static_cast<std::size_t>((nx_ + 1) * (nt_ + 1) * (nf_ + 3));
    }

    // f(x, Q) of parton -5..5 of a proton: 0 the gluon, 1 u, 2 d, the
    // negative numbers the antiquarks; s, c and b equal their antiquarks.
    double density(int parton, double x, double q) const {
        const int block = (parton >= 3 ? -parton : parton) + nf_;
        const int jx = first_node(x_, x, nx_), jq = first_node(ln_q_, std::log(q), nt_);
        double at_q[3];
        for (int i = 0; i < 3; ++i) {
            const std::size_t row = static_cast<std::size_t>((block * (nt_ + 1) + jq + i) * (nx_ + 1) + jx);
            at_q[i] = quadratic(&x_[static_cast<std::size_t>(jx)], &values_[row], x);
        }
        return std::max(0.0, quadratic(&ln_q_[static_cast<std::size_t>(jq)], at_q, std::log(q)));
    }

private:
    static int first_node(const std::vector<double>& nodes, double u, int last) {
        const int below = static_cast<int>(std::lower_bound(nodes.begin(), nodes.end(), u) - nodes.begin()) - 1;
        return std::clamp(below, 0, last - 2);
    }
    // The parabola through (u[i], y[i]), i = 0, 1, 2, at v.
    static double quadratic(const double* u, const double* y, double v) {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            double term = y[i];
            for (int k = 0; k < 3; ++k)
                if (k != i) term *= (v - u[k]) / (u[i] - u[k]);
            sum += term;
        }
        return sum;
    }

    int nx_ = 0, nt_ = 0, nf_ = 0;
    std::vector<double> x_, ln_q_, values_;
};

// ---- closed partonic cross sections ----

// q qbar -> mu+ mu- through the photon and the Z (propagator
// 1/(s - M^2 + i M G)), massless quarks of isospin t3 and charge q, muons of
// mass m, averaged over the quarks' colours:
//   sigma = 1/3 beta/(32 pi s) s^2 sum_ij Re(P_i P_j*)
//           [V_q V_mu (2 + 2 beta^2/3) + 2 (1 - beta^2) V_q W_mu],
// the angular integral of the form in electroweak_formulas.h, with
// V = v_i v_j + a_i a_j and W = v_i v_j - a_i a_j; in pb.
double quarks_to_muons(const electroweak::StandardModel& sm, double s, double m, double t3, double q) {
    const double d = s - sm.MZ * sm.MZ, bw = d * d + sm.MZ * sm.MZ * sm.wZ * sm.wZ;
    const electroweak::VectorCoupling quark[2] = {sm.photon(q), sm.z(t3, q)}, muon[2] = {sm.photon(-1), sm.z(-0.5, -1)};
    const double propagators[2][2] = {{1 / (s * s), d / (s * bw)}, {d / (s * bw), 1 / bw}};
    const double beta = std::sqrt(1 - 4 * m * m / s);
    double sum = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double vq = quark[i].v * quark[j].v + quark[i].a * quark[j].a;
            const double vm = muon[i].v * muon[j].v + muon[i].a * muon[j].a;
            const double wm = muon[i].v * muon[j].v - muon[i].a * muon[j].a;
            sum += propagators[i][j] * vq * (vm * (2 + 2 * beta * beta / 3) + 2 * (1 - beta * beta) * wm);
        }
    return beta / (32 * pi * s) * s * s * sum / 3 * gev2_to_pb;
}

// e+e- -> mu+mu- in QED, massless electrons: 4 pi alpha^2/(3 s) (1 + 2 m^2/s) beta, in pb.
double electrons_to_muons(double alpha, double s, double m) {
    if (s <= 4 * m * m) return 0;
    return 4 * pi * alpha * alpha / (3 * s) * (1 + 2 * m * m / s) * std::sqrt(1 - 4 * m * m / s) * gev2_to_pb;
}

// gamma gamma -> mu+ mu- with both muons' transverse momentum above pt_min
// (|cos| below c = sqrt(1 - pt_min^2/p^2) in the centre-of-mass frame), in
// pb.  With t' = t - m^2, u' = u - m^2 = -s - t',
//   |M|^2 = 2 e^4 [u'/t' + t'/u' - 4 m^2 (1/t' + 1/u') - 4 m^4 (1/t' + 1/u')^2]
// averaged over the photons' polarisations, dsigma/dt = |M|^2/(16 pi s^2),
// integrated in closed form over t' = -s/2 (1 - beta cos); over the whole
// range it is the Breit-Wheeler cross section.
double photons_to_muons(double alpha, double s, double m, double pt_min) {
    const double p2 = s / 4 - m * m;
    if (p2 <= pt_min * pt_min) return 0;
    const double c = std::sqrt(1 - pt_min * pt_min / p2), beta = std::sqrt(1 - 4 * m * m / s);
    const auto antiderivative = [&](double t) {
        const double u = -s - t, lt = std::log(-t), lu = std::log(-u);
        const double m2 = m * m;
        return -s * lt - t + s * lu + u - 4 * m2 * (lt - lu) - 4 * m2 * m2 * (-1 / t + 1 / u - 2 / s * (lt - lu));
    };
    const double e4 = std::pow(4 * pi * alpha, 2);
    return 2 * e4 * (antiderivative(-s / 2 * (1 - beta * c)) - antiderivative(-s / 2 * (1 + beta * c))) /
           (16 * pi * s * s) * gev2_to_pb;
}

// ---- the spectra ----

// Electron ISR at the scale Q in the leading logarithm with its soft
// exponentiation: D(x) = beta (1-x)^(beta-1) R(x),
//   beta = (2 ln(Q/m_e) - 1) alpha/pi, C = e^(beta (3/4 - Euler's gamma))/Gamma(1 + beta),
//   R(x) = C/2 [(1 + x^2) - beta/2 ((1 + 3 x^2)/2 ln x + (1 - x)^2)].
struct IsrSpectrum {
    double beta = 0, c = 0;
    explicit IsrSpectrum(double q) {
        const double alpha = 0.007297353079644819, me = 0.00051099906;
        beta = (2 * std::log(q / me) - 1) * alpha / pi;
        c = std::exp(beta * (0.75 - std::numbers::egamma)) / std::tgamma(1 + beta);
    }
    double regular(double x) const {
        return c / 2 * ((1 + x * x) - beta / 2 * ((1 + 3 * x * x) / 2 * std::log(x) + (1 - x) * (1 - x)));
    }
};

// The equivalent photons of an electron, virtuality at most q_max, with
// alpha = 1/137: f(x) = alpha/(2 pi) [ln(z/r) (1 + z^2)/x - 2 (z - r)/x],
// z = 1 - x, r = (m x/q_max)^2, and 0 where that is negative.
double equivalent_photons(double x) {
    const double m = 0.000511, q_max = 100, alpha = 0.0072992701;
    const double z = 1 - x, r = std::pow(m * x / q_max, 2);
    if (z <= 0) return 0;
    return std::max(0.0, alpha / (2 * pi) * (std::log(z / r) * (1 + z * z) / x - 2 * (z - r) / x));
}

// ---- the tests ----

class StructureFunctionDialogue : public ::testing::Test {
protected:
    StructureFunctionDialogue() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path models() const { return program.workdir() / "models"; }
    ProgramRun fresh_run(const std::string& keys) {
        fs::remove_all(program.workdir() / "tmp");
        fs::create_directories(program.workdir() / "tmp");
        // and without the protocol files of earlier Vegas runs in results/
        fs::remove_all(program.workdir() / "results");
        fs::create_directories(program.workdir() / "results");
        return program.headless(keys);
    }
    ProgramFixture program;
};

// p pbar -> mu+ mu- at 1800 GeV, 60 < M(mu mu) < 120 GeV with the Z line in
// the pair's mass (the s-hat), CTEQ4M on the proton and the antiproton at
// the constant QCD scale 91.187 GeV.  The beams consist of u, U, d, D,
// which makes four subprocesses; each is integrated on its own and
// compared with
//   int ds-hat/s int dln x1 f_a(x1) f_b(s-hat/(s x1)) sigma(q qbar -> mu mu)(s-hat),
// f_a of the proton, f_b of the antiproton (the proton's of the
// antiparticle), the s-hat integral along the Z peak.
TEST_F(StructureFunctionDialogue, DrellYanMuonPairsFromProtonsAndAntiprotonsWithCteq4m) {
    const CteqTable cteq(fs::path(QUORVEL_SHARE) / "cteq4m.tbl");
    ASSERT_TRUE(cteq.complete());
    const fs::path vars = models() / "vars2.mdl";
    const electroweak::StandardModel sm([&](const std::string& name) { return model_value(vars, name); });
    const double mmu = model_value(vars, "Mmu");
    const double sqrt_s = 1800, s = sqrt_s * sqrt_s, scale = 91.187, lo = 60 * 60, hi = 120 * 120;
    const std::vector<std::string> partons = {"D", "U", "G", "u", "d"};  // numbers -2..2
    const auto parton_number = [&](const std::string& name) {
        return static_cast<int>(std::find(partons.begin(), partons.end(), name) - partons.begin()) - 2;
    };
    double total = 0;
    for (int k = 0; k < 4; ++k) {
        const ProgramRun run = fresh_run(
            to_numerical_session(1, "p,P -> e2,E2" + composite("u,U,d,D") + composite("u,U,d,D"), "1800") +
            subprocess(k) + in_state(cteq_proton, cteq_antiproton) + cuts_from_in_state +
            table_rows({"M34\t60\t120"}) + regularization_from_cuts + table_rows({"34\tMZ\twZ\t2"}) +
            vegas_with_calls(vegas_from_regularization, "50000"));
        const std::vector<std::string> names = incoming_names(run);
        ASSERT_EQ(names.size(), 2u) << "subprocess " << k;
        const int a = parton_number(names[0]), b = parton_number(names[1]);
        ASSERT_TRUE(a == -b && a != 0) << names[0] << ", " << names[1];
        const bool up = std::abs(a) == 1;
        // s-hat = MZ^2 + MZ wZ tan(theta) spreads the Z peak evenly in theta.
        const double mg = sm.MZ * sm.wZ;
        const double expected = simpson(
            [&](double theta) {
                const double s_hat = sm.MZ * sm.MZ + mg * std::tan(theta), tau = s_hat / s;
                const double jacobian = mg / (std::cos(theta) * std::cos(theta)) / s;
                const double luminosity = simpson(
                    [&](double ln_x1) {
                        const double x1 = std::exp(ln_x1);
                        return cteq.density(a, x1, scale) * cteq.density(-b, tau / x1, scale);
                    },
                    std::log(tau), 0, 2000);
                const double t3 = up ? 0.5 : -0.5, charge = up ? 2.0 / 3 : -1.0 / 3;
                return jacobian * luminosity * quarks_to_muons(sm, s_hat, mmu, t3, charge);
            },
            std::atan((lo - sm.MZ * sm.MZ) / mg), std::atan((hi - sm.MZ * sm.MZ) / mg), 400);
        const VegasResult result = vegas_result(run);
        expect_agrees(result, expected, 2e-3, names[0] + "," + names[1] + " -> mu+mu-");
        total += result.mean;
    }
    std::printf("p pbar -> mu+mu- at 1800 GeV, 60 < M < 120 GeV, u and d quarks: %.5g pb\n", total);
}

// e+e- -> mu+mu- at 10 GeV in QED with ISR (scale 100 GeV) on both beams,
// the pair above 2 GeV, against the Born cross section integrated over both
// electrons' spectra.  With L = L1 + L2 = ln(1/tau), x_i = e^-L_i,
// L1 = u L and 1 - x = L g(L), g(t) = (1 - e^-t)/t, the densities
// beta (1-x_i)^(beta-1) R(x_i) dx_i become
//   beta^2 L^(2 beta - 1) (u (1-u))^(beta-1) g(L1)^(beta-1) g(L2)^(beta-1) R(x1) R(x2) tau dL du;
// L = w^(1/(2 beta)) and, on the half u < 1/2 (the other is its mirror),
// u = v^(1/beta) leave a smooth integrand in w and v with the factor 1.
// The cut keeps both fractions above
// 0.04, inside the program's table of the density (t = (1-x)^(1/3) up to
// 0.99; below x = 0.03 it extrapolates, some 3 % low at x = 0.001).  The
// protocol shows each beam's ISR integral, 1 up to the table's accuracy,
// also with beamstrahlung switched on.
TEST_F(StructureFunctionDialogue, MuonPairsFromElectronsWithInitialStateRadiation) {
    const double alpha = 1 / model_value(models() / "vars1.mdl", "alfinv");
    const double m = model_value(models() / "vars1.mdl", "Mmu");
    const double s = 100, L_max = std::log(s / 4);
    const IsrSpectrum spectrum(100);
    const double beta = spectrum.beta;
    const auto g = [](double t) { return t < 1e-8 ? 1 - t / 2 : -std::expm1(-t) / t; };
    const double expected = simpson(
        [&](double w) {
            const double L = std::pow(w, 1 / (2 * beta)), tau = std::exp(-L);
            const double born = electrons_to_muons(alpha, tau * s, m);
            return simpson(
                [&](double v) {
                    const double u = std::pow(v, 1 / beta), L1 = u * L, L2 = L - L1;
                    return std::pow(1 - u, beta - 1) * std::pow(g(L1) * g(L2), beta - 1) * tau *
                           spectrum.regular(std::exp(-L1)) * spectrum.regular(std::exp(-L2)) * born;
                },
                0, std::pow(0.5, beta), 400);
        },
        0, std::pow(L_max, 2 * beta), 400);
    for (const std::string& beam : {isr, isr_with_beamstrahlung}) {
        const bool beamstrahlung = beam == isr_with_beamstrahlung;
        const ProgramRun run =
            fresh_run(to_numerical_session(0, "e1,E1 -> e2,E2", "10") + in_state(beam, beam) + cuts_from_in_state +
                      table_rows({"M34\t2\t"}) + vegas_with_calls(vegas_from_cuts, beamstrahlung ? "10000" : "100000"));
        const std::vector<double> integrals = isr_integrals(run);
        ASSERT_EQ(integrals.size(), 2u) << (beamstrahlung ? "with" : "without") << " beamstrahlung";
        for (double integral : integrals) EXPECT_NEAR(integral, 1, 1e-3) << (beamstrahlung ? "with" : "without");
        if (!beamstrahlung) expect_agrees(vegas_result(run), expected, 2e-3, "e+e- -> mu+mu- with ISR");
    }
}

// gamma gamma -> mu+ mu- at 200 GeV from two electron beams' equivalent
// photons (mass 0.000511 GeV, charge -1, |Q|max 100 GeV), the mu- above
// 5 GeV in transverse momentum (and so the pair above 10 GeV in mass, a
// cut that narrows the sampled s-hat), s-hat sampled along 1/s-hat^2:
// against int dln tau int dln x1 x1 f(x1) x2 f(x2) sigma(tau s).
TEST_F(StructureFunctionDialogue, MuonPairsFromEquivalentPhotons) {
    const double alpha = 1 / model_value(models() / "vars1.mdl", "alfinv");
    const double m = model_value(models() / "vars1.mdl", "Mmu");
    const double s = 200 * 200, pt_min = 5;
    const double s_lo = 4 * (pt_min * pt_min + m * m);
    const double whole = photons_to_muons(alpha, 100, m, 0), bw_beta = std::sqrt(1 - 4 * m * m / 100);
    EXPECT_NEAR(whole,
                4 * pi * alpha * alpha / 100 *
                    ((1 + 4 * m * m / 100 - 8 * std::pow(m, 4) / 1e4) * std::log((1 + bw_beta) / (1 - bw_beta)) -
                     bw_beta * (1 + 4 * m * m / 100)) * gev2_to_pb,
                1e-9 * whole);
    // ln tau = ln tau_lo + v^2 takes up the square root at the threshold of the cut.
    const double ln_tau_lo = std::log(s_lo / s);
    const double expected = simpson(
        [&](double v) {
            const double ln_tau = ln_tau_lo + v * v, tau = std::exp(ln_tau);
            const double luminosity = simpson(
                [&](double ln_x1) {
                    const double x1 = std::exp(ln_x1), x2 = tau / x1;
                    return x1 * equivalent_photons(x1) * x2 * equivalent_photons(x2);
                },
                ln_tau, 0, 2000);
            return 2 * v * luminosity * photons_to_muons(alpha, tau * s, m, pt_min);
        },
        0, std::sqrt(-ln_tau_lo), 800);
    const ProgramRun run =
        fresh_run(to_numerical_session(0, "A,A -> e2,E2", "200") + in_state(equivalent_photon, equivalent_photon) +
                  cuts_from_in_state + table_rows({"T3\t5\t", "M34\t10\t"}) + regularization_from_cuts +
                  table_rows({"34\t0\t0\t2"}) + vegas_with_calls(vegas_from_regularization, "200000"));
    expect_agrees(vegas_result(run), expected, 3e-3, "gamma gamma -> mu+mu- from equivalent photons");
}

// A structure function that does not serve the particle of the current
// subprocess is switched off when Vegas starts, with a box, and the run goes
// on without it: the beams consist of e1, E1 and A; equivalent photons are
// chosen on both beams of A,A -> e2,E2, then e1,E1 -> e2,E2 is integrated
// and gives the plain Born cross section.
TEST_F(StructureFunctionDialogue, AKindThatDoesNotServeTheParticleIsSwitchedOff) {
    // A,A is the third subprocess; after the IN state up to " Subprocess",
    // the first (two above A,A, where its menu stands), and down to " Vegas".
    const std::string keys = to_numerical_session(0, "p,p -> e2,E2" + composite("e1,E1,A"), "10") + subprocess(2) +
                             in_state(equivalent_photon, equivalent_photon) + "[" "}" "[[}" "]]]]]]]]}";
    const ProgramRun stopped = fresh_run(keys);
    EXPECT_TRUE(screen_has(stopped, "Stucture function is switched OFF"));
    const ProgramRun run = fresh_run(keys + "{" "{" "}" "{");
    EXPECT_EQ(incoming_names(run), (std::vector<std::string>{"e1", "E1"}));
    const double alpha = 1 / model_value(models() / "vars1.mdl", "alfinv");
    const double m = model_value(models() / "vars1.mdl", "Mmu");
    expect_agrees(vegas_result(run), electrons_to_muons(alpha, 100, m), 1e-3, "e+e- -> mu+mu- without ISR");
}

// Range warnings of the parton grids are counted during a run, not printed:
// with the scale of the densities the muon pair's mass and the pair below
// 10 GeV, many points fall below the CTEQ4M table's lowest scale 1.6 GeV.
// The protocol names their number after the run, and the results file
// structure_function_warnings.txt holds each kind's count and first text.
TEST_F(StructureFunctionDialogue, RangeWarningsOfTheGridsAreCountedAndWrittenToResults) {
    // From " IN state" to " QCD scale" (two down), its second item with a
    // running scale, the mass of the pair; Esc leaves it on that item, two
    // above " Cuts".
    const ProgramRun run = fresh_run(to_numerical_session(1, "u,U -> e2,E2", "1800") +
                                     in_state(cteq_proton, cteq_antiproton) + "]]}" "]}" "y34}" "{" "]]}" +
                                     table_rows({"M34\t\t10"}) + vegas_from_cuts + "}");
    long shown = 0;
    for (const std::string& row : run.screen)
        if (row.find(" range warnings of the parton grids;") != std::string::npos) shown = std::atol(row.c_str());
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(screen_has(run, " texts in results/structure_function_warnings.txt"));
    std::ifstream file(program.workdir() / "results" / "structure_function_warnings.txt");
    std::string heading, line;
    std::getline(file, heading);
    EXPECT_NE(heading.find("u, U -> e2, E2"), std::string::npos) << heading;
    long written = 0;
    while (std::getline(file, line)) {
        written += std::atol(line.c_str());
        EXPECT_NE(line.find("times, the first: WARNING: Q < Qini, extrapolation used"), std::string::npos) << line;
    }
    EXPECT_EQ(written, shown);
}

// ---- LHAPDF6 sets ----

// The LHAPDF kind, fourth for a quark after " OFF", MRS and CTEQ4m: the
// first item of its menu with the set's name typed, then Esc, which reads
// the set.
std::string lhapdf_set(const std::string& name) { return "]]]}" "}" + name + "}" "{"; }

// The CTEQ4M table as the set cteq4m_lha by the tests' converter, and a
// copy cut short in the middle of its member file, in the second
// directory that LHAPDF_DATA_PATH names.
class LhapdfDialogue : public StructureFunctionDialogue {
protected:
    LhapdfDialogue() {
        cteq_as_lhapdf::SetText text = cteq_as_lhapdf::set_text(CteqGrid::read(QUORVEL_SHARE "/cteq4m.tbl"));
        cteq_as_lhapdf::write_set(sets(), "cteq4m_lha", text);
        text.member.resize(text.member.size() / 2);
        cteq_as_lhapdf::write_set(sets(), "cut_short", text);
        program.environment["LHAPDF_DATA_PATH"] = (program.workdir() / "nothing").string() + ":" + sets().string();
    }
    fs::path sets() const { return program.workdir() / "pdfsets"; }
};

// u ubar -> mu+ mu- at 1800 GeV from two proton beams, 60 < M(mu mu) <
// 120 GeV, at the constant QCD scale 91.187 GeV, through the CTEQ4M kind
// and through the converted set.  The same Vegas points see densities that
// differ by the interpolations only, so the ratio of the two results is the
// ratio of the parton luminosities int dln x1 f_u(x1) f_ubar(tau/x1) at
// the Z pole (tau = MZ^2/s), through the set and through the table.
TEST_F(LhapdfDialogue, DrellYanThroughTheConvertedGridEqualsTheCteq4mKind) {
    const std::string to_in_state = to_numerical_session(1, "u,U -> e2,E2", "1800");
    const std::string integration = cuts_from_in_state + table_rows({"M34\t60\t120"}) + regularization_from_cuts +
                                    table_rows({"34\tMZ\twZ\t2"}) +
                                    vegas_with_calls(vegas_from_regularization, "50000");
    const VegasResult table = vegas_result(fresh_run(to_in_state + in_state(cteq_proton, cteq_proton) + integration));
    const VegasResult grid = vegas_result(
        fresh_run(to_in_state + in_state(lhapdf_set("cteq4m_lha"), lhapdf_set("cteq4m_lha")) + integration));
    ASSERT_TRUE(table.found && grid.found);

    const CteqTable cteq(fs::path(QUORVEL_SHARE) / "cteq4m.tbl");
    const LhapdfMember set = LhapdfMember::read((sets() / "cteq4m_lha").string(), "cteq4m_lha", 0);
    const double mz = model_value(models() / "vars2.mdl", "MZ"), tau = mz * mz / (1800.0 * 1800.0), scale = 91.187;
    PartonDensityWarnings warnings;
    const auto luminosity = [&](const std::function<double(int, double)>& f) {
        return simpson([&](double ln_x1) { return f(1, std::exp(ln_x1)) * f(-1, tau / std::exp(ln_x1)); },
                       std::log(tau), 0, 2000);
    };
    const double ratio = luminosity([&](int p, double x) { return set.density(p, x, scale, warnings); }) /
                         luminosity([&](int p, double x) { return cteq.density(p, x, scale); });
    EXPECT_NEAR(grid.mean / table.mean, ratio, 3 * std::hypot(grid.relative_error, table.relative_error) + 1e-4)
        << grid.mean << " through the set, " << table.mean << " through CTEQ4M";
    EXPECT_NEAR(ratio, 1, 5e-3);
    std::printf("u ubar -> mu+mu-: %.5g pb through the converted set, %.5g pb through CTEQ4M; luminosity ratio %.5f\n",
                grid.mean, table.mean, ratio);
}

// A set cut short is said in a box when chosen, naming its member file,
// and the beam stays OFF; the other beam takes the sound set, whose name
// the IN-state menu shows.
TEST_F(LhapdfDialogue, DamagedSetIsSaidAndTheBeamStaysOff) {
    const std::string chosen = to_numerical_session(1, "u,U -> e2,E2", "1800") + "]}" "}" + lhapdf_set("cut_short");
    const ProgramRun said = fresh_run(chosen);
    EXPECT_TRUE(screen_has(said, "The structure function stays OFF")) << said.error_text;
    EXPECT_TRUE(screen_has(said, " cut_short/cut_short_0000.dat:"));
    const ProgramRun after = fresh_run(chosen + " " "]}" + lhapdf_set("cteq4m_lha"));
    EXPECT_EQ(screen_cells(after, 31, 8, 11), " S.F.1: OFF");
    EXPECT_EQ(screen_cells(after, 31, 9, 37), " S.F.2: LHAPDF(cteq4m_lha, 0, Proton)");
}

// The QCD scale menu's fourth item takes the alpha_s of the beams' set,
// whose value at its knot 91.187 GeV the title then shows; once more, and
// the three-loop running from Lambda6 is back (0.1220).  Without a set on
// a beam a box says so.
TEST_F(LhapdfDialogue, QcdMenuOffersTheSetsAlphaS) {
    const std::string to_beams = to_numerical_session(1, "u,U -> e2,E2", "1800");
    // From " IN state" two down to " QCD scale", then its fourth item.
    const std::string coupling = "]]}" "]]]}";
    const std::vector<double>& knots = cteq_as_lhapdf::alpha_s_knots();
    const double at_mz = cteq_as_lhapdf::alpha_s_values()[static_cast<std::size_t>(
        std::find(knots.begin(), knots.end(), 91.187) - knots.begin())];
    char title[32];
    std::snprintf(title, sizeof title, "alpha=%.4f", at_mz);
    const ProgramRun chosen = fresh_run(to_beams + in_state(lhapdf_set("cteq4m_lha"), "{") + coupling);
    EXPECT_TRUE(screen_has(chosen, title)) << title;
    EXPECT_TRUE(screen_has(chosen, " alpha_s of cteq4m_lha"));
    const ProgramRun back = fresh_run(to_beams + in_state(lhapdf_set("cteq4m_lha"), "{") + coupling + "}");
    EXPECT_TRUE(screen_has(back, "alpha=0.1220"));
    EXPECT_TRUE(screen_has(back, " alpha_s from Lambda6"));
    const ProgramRun without = fresh_run(to_beams + "]" + coupling);
    EXPECT_TRUE(screen_has(without, "No beam has an LHAPDF set"));
}

}  // namespace

// The structure-function kinds and their operations (see structure_functions.h).
#include "numeric/structure_functions.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string_view>
#include <vector>

#include "base/internal_error.h"
#include "base/string_utilities.h"
#include "numeric/parton_densities.h"
#include "numeric/util/interpolation.h"
#include "numeric/util/simpson.h"
#include "numeric/util/special_functions.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double alpha_qed = 0.007297353079644819;
// The equivalent-photon spectrum takes alpha as 1/137.
constexpr double alpha_photon = 0.0072992701;

// ---- partons ----

const char* const parton_names[] = {"T", "B", "C", "S", "D", "U", "G", "u", "d", "s", "c", "b", "t"};

bool is_light_parton(const std::string& particle)
{
    const std::optional<int> number = parton_number(particle);
    return number && std::abs(*number) <= 5;
}

PartonSet parton_set(const BeamStructure& b)
{
    if (b.kind == StructureKind::cteq4m) return PartonSet::cteq4m;
    return b.mrs.set == MrsSet::a_prime ? PartonSet::mrs_a_prime : PartonSet::mrs_g;
}

// The file a message names: of an LHAPDF6 set from the set's directory
// on, which is short enough for a box, the others in full.
std::string shown_file(const BeamStructure& b, const std::string& file)
{
    if (b.kind != StructureKind::lhapdf) return file;
    const std::filesystem::path path(file);
    return path.has_parent_path() ? (path.parent_path().filename() / path.filename()).string() : file;
}

// A grid that cannot be read leaves the beam without a kind.
void load_grid(BeamStructure& b, const std::string& lhapdf_data_path)
{
    try {
        if (b.kind == StructureKind::lhapdf)
            b.lhapdf_member = &load_lhapdf_member(b.lhapdf.set, b.lhapdf.member, lhapdf_data_path);
        else
            load_parton_set(parton_set(b));
    } catch (const DamagedFile& damaged) {
        const std::string file = shown_file(b, damaged.file);
        b.kind = StructureKind::none;
        throw StructureFunctionUnavailable(file + ": " + damaged.problem);
    }
}

// ---- equivalent photon ----

double equivalent_photon_value(const EquivalentPhotonSettings& photon, double x)
{
    const double z = 1 - x;
    const double r = std::pow(photon.mass * x / photon.q_max, 2);
    const double f = photon.charge * photon.charge * alpha_photon / (2 * pi) *
                     (std::log(z / r) * (1 + z * z) / x - 2 * (z - r) / x);
    return f > 0 ? f : 0;
}

// ---- laser photons ----

constexpr double xi = 4.82;

double laser_bracket(double x)
{
    return 1 - x + 1 / (1 - x) * (1 - (4 * x / xi) * (1 - x / ((1 - x) * xi)));
}

// The integral of laser_bracket over [0, xi/(1 + xi)].
double laser_normalisation()
{
    return (1 - 4 / xi - 8 / (xi * xi)) * std::log(1 + xi) + 0.5 + 8 / xi - 1 / (2 * (1 + xi) * (1 + xi));
}

double laser_value(double x)
{
    static const double normalisation = laser_normalisation();
    if (x > xi / (1 + xi)) return 0;
    return laser_bracket(x) / normalisation;
}

// ---- initial-state radiation and beamstrahlung ----

// The density without its singular factor beta (1-x)^(beta-1), to order
// beta in the hard part: (c/2) ((1 + x^2) - (beta/2) ((1 + 3x^2)/2 ln x + (1 - x)^2)).
double isr_regular(const IsrParameters& p, double x)
{
    return p.c / 2 * ((1 + x * x) - p.beta / 2 * ((1 + 3 * x * x) / 2 * std::log(x) + (1 - x) * (1 - x)));
}

// The sum over k >= 1 of gamma(k+1, N_cl) u^((k-1)/3) / (k! Gamma(k/3)),
// the photon numbers k weighted by the chance of k emissions averaged over
// the collision.  Terms come in threes of the same power of u, each from
// the one three before.
double beamstrahlung_series(double n_cl, double u)
{
    constexpr double inverse_gamma_third = 0.3732821739073963;  // 1/Gamma(1/3)
    constexpr double gamma_two_thirds = 1.354117939426404;
    if (u <= 0) return lower_gamma(2, n_cl) * inverse_gamma_third;
    // The coefficients c_1, c_2, c_3; slot (k-1) mod 3 holds c_(k-3) until c_k replaces it.
    std::array<double, 3> c = {inverse_gamma_third, std::cbrt(u) / (2 * gamma_two_thirds), std::pow(u, 2.0 / 3) / 6};
    double sum = 0;
    for (int k = 1;; ++k) {
        double& c_k = c[static_cast<std::size_t>((k - 1) % 3)];
        if (k > 3) c_k *= 3 * u / (k * (k - 1.0) * (k - 2.0) * (k - 3.0));
        const double term = lower_gamma(k + 1, n_cl) * c_k;
        sum += term;
        if (term <= 1e-8 * sum) return sum;
    }
}

// The electron's energy fraction after beamstrahlung, the part at x = 1
// (no photon) left out.
double beamstrahlung_spectrum(const IsrParameters& p, double x)
{
    if (x <= 0) return 0;
    const double b = 2 / (3 * p.upsilon);
    const double c = (1 / x - 1) * b;
    if (c > 50) return 0;
    return beamstrahlung_series(p.n_cl, c) * std::exp(-c) * std::cbrt(b / x) / x;
}

// The convolution of ISR (exponent a = beta) with beamstrahlung (exponent
// b = 1/3) at y, in L = -ln y = L1 + L2: each half of the range of L1 is
// mapped so that the endpoint power of its own spectrum is absorbed
// (u^(1/a), u^(1/b)), which leaves a smooth integrand on [0, 1].
double isr_beamstrahlung_convolution(const IsrParameters& p, double y)
{
    const double a = p.beta, b = 1.0 / 3, L = -std::log(y);
    const auto f_a = [&p, a](double t) { return isr_regular(p, std::exp(-t)) * std::pow(g_factor(t), a - 1); };
    const auto f_b = [&p](double t) { return beamstrahlung_spectrum(p, std::exp(-t)) * std::pow(g_factor(t), -2.0 / 3); };
    const auto h = [&](double u, int&) {
        const double u_a = u > 0 ? std::pow(u, 1 / a) : 0;
        const double u_b = u > 0 ? std::pow(u, 1 / b) : 0;
        return std::pow(1 - u_b / 2, a - 1) * f_a((1 - u_b / 2) * L) * f_b(u_b / 2 * L) * (std::pow(0.5, b) / b) +
               std::pow(1 - u_a / 2, b - 1) * f_b((1 - u_a / 2) * L) * f_a(u_a / 2 * L) * (std::pow(0.5, a) / a);
    };
    return simpson_integral(h, 0, 1, 1e-6);
}

// The density at y divided by beta (1-y)^(beta-1).  With beamstrahlung,
// averaged over the collision: the electrons that emitted no photon,
// (1 - e^-N_cl)/N_cl of them, keep the ISR density, the others get its
// convolution with the beamstrahlung spectrum.
double isr_table_value(const IsrParameters& p, double y)
{
    if (!p.beamstrahlung) return isr_regular(p, y);
    const double convolved = isr_beamstrahlung_convolution(p, y) *
                             std::pow(g_factor(-std::log(y)), 1 - p.beta - 1.0 / 3) * std::cbrt(1 - y);
    return (convolved - std::expm1(-p.n_cl) * isr_regular(p, y)) / p.n_cl;
}

void build_isr_table(IsrTable& table, const IsrParameters& p)
{
    for (int i = 0; i < IsrTable::points; ++i) {
        const double t = i / static_cast<double>(IsrTable::points);
        table.t[static_cast<std::size_t>(i)] = t;
        table.v[static_cast<std::size_t>(i)] = isr_table_value(p, 1 - t * t * t);
    }
    table.built_for = p;
    ++table.builds;
}

// The table is made in t = (1-x)^(1/3), in which the density stays smooth
// up to x = 1 even with beamstrahlung.
double isr_value(const IsrTable& table, double x)
{
    return table_interpolate(std::cbrt(1 - x), IsrTable::points, table.t.data(), table.v.data());
}

// The integral of the density over x: with x = 1 - t^(1/beta) the factor
// beta (1-x)^(beta-1) dx becomes dt.
double isr_integral(const IsrTable& table, double beta)
{
    return simpson_integral([&table, beta](double t, int&) { return isr_value(table, 1 - std::pow(t, 1 / beta)); },
                            0, 1, 1e-8);
}

std::string isr_name(const IsrSettings& isr)
{
    if (!isr.beamstrahlung) return format_text("ISR(%.0f Beamstr. OFF)", isr.scale);
    return format_text("ISR(%.0f Beamstr.: %.0f,%.2f,%.1E )", isr.scale, isr.bunch_size, isr.bunch_length,
                       isr.particles);
}

// "ISR(Q Beamstr.: size,length,N )" or "ISR(Q Beamstr. OFF)"; the switched-off
// form is also read with a colon after "Beamstr.".
bool read_isr_name(IsrSettings& isr, const std::string& text)
{
    double scale = 0;
    int rest = 0;
    if (std::sscanf(text.c_str(), "ISR(%lf Beamstr.%n", &scale, &rest) != 1 || rest == 0) return false;
    const std::string tail = text.substr(static_cast<std::size_t>(rest));
    if ((tail == " OFF)" || tail == ": OFF)") && isr_scale_allowed(scale)) {
        isr.scale = scale;
        isr.beamstrahlung = false;
        return true;
    }
    double size = 0, length = 0, particles = 0;
    if (std::sscanf(tail.c_str(), ": %lf,%lf,%lf", &size, &length, &particles) != 3) return false;
    if (!(isr_scale_allowed(scale) && size > 0 && length > 0 && particles > 0)) return false;
    isr = {scale, true, size, length, particles};
    return true;
}

// ---- names and reading ----

std::string photon_name(const EquivalentPhotonSettings& photon)
{
    return format_text("Equiv.Photon(mass=%.10G charge=%.6G |Q|max=%.8G)", photon.mass, photon.charge, photon.q_max);
}

bool read_photon_name(EquivalentPhotonSettings& photon, const std::string& text)
{
    double mass = 0, charge = 0, q_max = 0;
    if (std::sscanf(text.c_str(), "Equiv.Photon(mass=%lf%*[^=]%*c%lf%*[^=]%*c%lf", &mass, &charge, &q_max) != 3)
        return false;
    if (!(mass > 0 && q_max > 0)) return false;
    photon = {mass, charge, q_max};
    return true;
}

// "LHAPDF(set, member, Proton)" or with "AntiProton".
bool read_lhapdf_name(LhapdfSettings& lhapdf, const std::string& text)
{
    constexpr std::string_view head = "LHAPDF(";
    if (text.size() < head.size() + 1 || text.compare(0, head.size(), head) != 0 || text.back() != ')') return false;
    std::vector<std::string> parts;
    std::size_t start = head.size();
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start, text.size() - 1 - start));
    if (parts.size() != 3) return false;
    for (std::string& part : parts) trim(part);
    const std::string& member = parts[1];
    if (!lhapdf_set_name_allowed(parts[0]) || member.empty() || member.size() > 4 ||
        member.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (parts[2] != "Proton" && parts[2] != "AntiProton") return false;
    lhapdf = {parts[0], std::stoi(member), parts[2] == "AntiProton"};
    return true;
}

// Blanks at both ends do not count in a name.
std::string without_blanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string mrs_name(const MrsSettings& mrs)
{
    if (mrs.set == MrsSet::a_prime) return mrs.antiproton ? "MRS ( A' , AntiProton)" : "MRS ( A' , Proton )";
    return mrs.antiproton ? "MRS ( G  , AntiProton)" : "MRS ( G  , Proton )";
}

std::string cteq_name(const CteqSettings& cteq)
{
    return cteq.antiproton ? "CTEQ4m ( AntiProton )" : "CTEQ4m (  Proton )";
}

std::string lhapdf_name(const LhapdfSettings& lhapdf)
{
    return "LHAPDF(" + lhapdf.set + ", " + std::to_string(lhapdf.member) + ", " +
           (lhapdf.antiproton ? "AntiProton)" : "Proton)");
}

std::optional<int> parton_number(const std::string& particle)
{
    for (int k = 0; k < 13; ++k)
        if (particle == parton_names[k]) return k - 6;
    return std::nullopt;
}

bool kind_applies(StructureKind kind, const std::string& particle)
{
    switch (kind) {
    case StructureKind::equivalent_photon:
    case StructureKind::laser_photons: return particle == "A";
    case StructureKind::mrs:
    case StructureKind::cteq4m:
    case StructureKind::lhapdf: return is_light_parton(particle);
    case StructureKind::isr: return particle == "e1" || particle == "E1";
    case StructureKind::none:
    case StructureKind::placeholder: break;
    }
    return false;
}

bool isr_scale_allowed(double scale) { return scale > isr_electron_mass * std::exp(0.5); }

IsrParameters isr_parameters(const IsrSettings& settings, double sqrt_s)
{
    IsrParameters p;
    p.beta = (2 * std::log(settings.scale / isr_electron_mass) - 1) * alpha_qed / pi;
    p.c = std::exp(p.beta * 0.1727843351 - log_gamma(1 + p.beta));  // 0.17278... = 3/4 - Euler's gamma
    p.beamstrahlung = settings.beamstrahlung;
    // The transverse size in mm; 5.067e12 per mm turns lengths into GeV^-1.
    const double size = settings.bunch_size * 1e-6;
    p.n_cl = settings.particles * 0.0013312840492250432 / (size * 0.00613198872 * 5.067e12);
    p.upsilon = settings.particles * 0.0364867653982241 * sqrt_s /
                (settings.bunch_length * 1.6011851356816149e-9 * size * 5.067e12 * 5.067e12);
    return p;
}

std::string kind_name(const StructureFunctionState& state, int beam, StructureKind kind)
{
    const BeamStructure& b = state.beam(beam);
    switch (kind) {
    case StructureKind::none: return "OFF";
    case StructureKind::equivalent_photon: return photon_name(b.photon);
    case StructureKind::laser_photons: return "Laser photons";
    case StructureKind::mrs: return mrs_name(b.mrs);
    case StructureKind::cteq4m: return cteq_name(b.cteq);
    case StructureKind::isr: return isr_name(state.isr);
    case StructureKind::placeholder: return "PRIVATE";
    case StructureKind::lhapdf: return lhapdf_name(b.lhapdf);
    }
    return "OFF";
}

std::string beam_name(const StructureFunctionState& state, int beam)
{
    return kind_name(state, beam, state.beam(beam).kind);
}

std::optional<StructureKind> read_beam_name(StructureFunctionState& state, int beam, const std::string& text)
{
    BeamStructure& b = state.beam(beam);
    const std::string name = without_blanks(text);
    const auto found = [&b](StructureKind kind) {
        b.kind = kind;
        return std::optional<StructureKind>(kind);
    };
    if (read_photon_name(b.photon, name)) return found(StructureKind::equivalent_photon);
    if (name == "Laser photons") return found(StructureKind::laser_photons);
    for (MrsSet set : {MrsSet::a_prime, MrsSet::g})
        for (bool antiproton : {false, true})
            if (name == mrs_name({set, antiproton})) {
                b.mrs = {set, antiproton};
                return found(StructureKind::mrs);
            }
    for (bool antiproton : {false, true})
        if (name == cteq_name({antiproton})) {
            b.cteq = {antiproton};
            return found(StructureKind::cteq4m);
        }
    if (read_isr_name(state.isr, name)) return found(StructureKind::isr);
    if (read_lhapdf_name(b.lhapdf, name)) return found(StructureKind::lhapdf);
    return std::nullopt;
}

PreparedBeam prepare_beam(StructureFunctionState& state, int beam, const std::string& particle, double sqrt_s)
{
    BeamStructure& b = state.beam(beam);
    switch (b.kind) {
    case StructureKind::mrs:
    case StructureKind::cteq4m:
    case StructureKind::lhapdf: {
        const std::optional<int> number = parton_number(particle);
        if (!number || std::abs(*number) > 5) return {};
        const bool antiproton = b.kind == StructureKind::mrs      ? b.mrs.antiproton
                                : b.kind == StructureKind::cteq4m ? b.cteq.antiproton
                                                                  : b.lhapdf.antiproton;
        b.parton = antiproton ? -*number : *number;
        load_grid(b, state.lhapdf_data_path);
        return {1, std::nullopt};
    }
    case StructureKind::isr: {
        const IsrParameters p = isr_parameters(state.isr, sqrt_s);
        if (state.isr_table.built_for != p) build_isr_table(state.isr_table, p);
        return {p.beta, isr_integral(state.isr_table, p.beta)};
    }
    case StructureKind::none: return {};
    case StructureKind::equivalent_photon:
    case StructureKind::laser_photons:
    case StructureKind::placeholder: break;
    }
    return {1, std::nullopt};
}

BeamExponent beam_exponent(StructureFunctionState& state, int beam, const std::string& particle, double sqrt_s)
{
    BeamStructure& b = state.beam(beam);
    if (b.kind == StructureKind::none) return {};
    if (!kind_applies(b.kind, particle)) {
        b.kind = StructureKind::none;
        return {BeamStatus::switched_off, {}};
    }
    return {BeamStatus::prepared, prepare_beam(state, beam, particle, sqrt_s)};
}

double beam_mass(const StructureFunctionState& state, int beam)
{
    const BeamStructure& b = state.beam(beam);
    switch (b.kind) {
    case StructureKind::equivalent_photon: return b.photon.mass;
    case StructureKind::laser_photons: return 0;
    case StructureKind::isr: return isr_electron_mass;
    case StructureKind::none:
    case StructureKind::mrs:
    case StructureKind::cteq4m:
    case StructureKind::lhapdf:
    case StructureKind::placeholder: break;
    }
    return 1;
}

double beam_value(StructureFunctionState& state, int beam, double x)
{
    const BeamStructure& b = state.beam(beam);
    switch (b.kind) {
    case StructureKind::equivalent_photon: return equivalent_photon_value(b.photon, x);
    case StructureKind::laser_photons: return laser_value(x);
    case StructureKind::mrs:
    case StructureKind::cteq4m: return parton_density(parton_set(b), b.parton, x, state.parton_scale, state.range_warnings);
    case StructureKind::lhapdf: return b.lhapdf_member->density(b.parton, x, state.parton_scale, state.range_warnings);
    case StructureKind::isr: return isr_value(state.isr_table, x);
    case StructureKind::none:
    case StructureKind::placeholder: break;
    }
    internal_error("beam_value", "a beam without a density of its own");
}

const LhapdfMember* lhapdf_member_of_beams(const StructureFunctionState& state)
{
    for (const BeamStructure& b : state.beams)
        if (b.kind == StructureKind::lhapdf && b.lhapdf_member) return b.lhapdf_member;
    return nullptr;
}

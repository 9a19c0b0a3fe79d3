// Syntax, names and values of the phase-space variables.
#include "numeric/kinematic_variables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "numeric/numeric_failure.h"

namespace {

// Turns a short text such as "M34" into a phase-space variable, names it for display and computes
// it from the momenta of a point. Parsing reads a code letter and its particle digits, then checks
// the set against the rules of that code. Naming and evaluation rely on those rules without
// testing them again: they index the first two particles or close a bracket after the second. A
// new code therefore has to enter the letter list, the rules and both later switches together.
bool is_blank_from(std::string_view text, std::size_t pos)
{
    return std::all_of(text.begin() + pos, text.end(), [](char c) { return c == ' '; });
}

// Divides by both spatial lengths, so neither momentum may be at rest. For (3,0,0) and (1,1,0) it
// gives 3 / (3 * 1.414) = 0.707.
double cosine_3(const FourVector& a, const FourVector& b)
{
    return (a.px * b.px + a.py * b.py + a.pz * b.pz) / (spatial_length(a) * spatial_length(b));
}

// The particle rules of each code, for a set already read without repetitions.
bool allowed(char code, const ParticleSet& set, int nin)
{
    const bool decay = nin == 1;
    const std::size_t size = set.size();
    // Particles 1..nin are incoming: with nin = 2 the set {3,4} is outgoing and {1,3} is not.
    const bool outgoing = std::all_of(set.begin(), set.end(), [nin](int i) { return i > nin; });
    const bool has_first = std::find(set.begin(), set.end(), 1) != set.end();
    switch (code) {
    case 'A':
    case 'C':
        return size == 2 && !(decay && has_first);
    case 'E':
        return true;
    case 'J':
        return size == 2 && outgoing;
    case 'M':
        return size >= 2 && outgoing && is_pure(set, nin);
    case 'P':
        return size == 2 && outgoing && !(decay && has_first);
    case 'S':
        // Unlike M, S takes sets that mix incoming and outgoing particles, so {1,3} gives a
        // momentum transfer squared, which may be negative.
        return size >= 2;
    case 'T':
        return outgoing && !decay;
    case 'Y':
        return is_pure(set, nin) && !decay;
    default:
        return false;
    }
}

// "first%d" for the first particle and "more%d" for each further one.
std::string particle_list(const ParticleSet& set, const char* first, const char* more)
{
    // The formats ",p%d)" close the bracket with the second particle, which works because their
    // codes demand exactly two. M and S take longer sets, so their bracket is added by the caller.
    std::string text;
    char buffer[32];
    for (std::size_t i = 0; i < set.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? first : more, set[i]);
        text += buffer;
    }
    return text;
}

}  // namespace

bool parse_variable(std::string_view text, int nin, int n, PhaseSpaceVariable& variable)
{
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return false;
    const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
    if (std::string_view("ACEJMPSTUY").find(code) == std::string_view::npos) return false;
    ++pos;
    // Filled apart from the output, so a refused text leaves the caller's variable unchanged.
    PhaseSpaceVariable result;
    result.code = code;
    if (code == 'U') {
        // A sixth character stays at pos and fails the blank check, so a longer name is refused,
        // not shortened. The name keeps its case.
        while (pos < text.size() && text[pos] != ' ' && result.user_function.size() < 5)
            result.user_function += text[pos++];
        if (result.user_function.empty() || !is_blank_from(text, pos)) return false;
    } else {
        for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
            // Each digit is one particle: "34" means 3 and 4, and no number above 9 can be
            // written.
            const int particle = text[pos] - '0';
            if (particle < 1 || particle > n) return false;
            if (std::find(result.set.begin(), result.set.end(), particle) != result.set.end()) return false;
            result.set.push_back(particle);
        }
        if (!is_blank_from(text, pos) || !allowed(code, result.set, nin)) return false;
    }
    variable = result;
    return true;
}

void variable_name(const PhaseSpaceVariable& variable, std::string& name, std::string& unit)
{
    const ParticleSet& set = variable.set;
    unit.clear();
    switch (variable.code) {
    case 'A':
        name = particle_list(set, "Angle(p%d", ",p%d)");
        unit = "Deg";
        break;
    case 'C':
        name = particle_list(set, "Cosine(p%d", ",p%d)");
        break;
    case 'E':
        name = particle_list(set, "E%d", "+E%d");
        unit = "GeV";
        break;
    case 'J':
        name = particle_list(set, "J(p%d", ",p%d)");
        break;
    case 'M':
        name = particle_list(set, "Mass{p%d", "+p%d") + "}";
        unit = "GeV";
        break;
    case 'P':
        name = particle_list(set, "S.M.Cosine(p%d", ",p%d)");
        break;
    case 'S':
        name = particle_list(set, "(p%d", "+p%d") + ")^2";
        unit = "GeV^2";
        break;
    case 'T':
        name = particle_list(set, " 'Transverse momentum Pt%d", "+Pt%d");
        unit = "GeV";
        break;
    case 'Y':
        name = "Rapidity(p" + particle_list(set, "%d", "%d") + ")";
        break;
    default:
        name = "U" + variable.user_function;
        break;
    }
}

double variable_value(const PhaseSpacePoint& point, const PhaseSpaceVariable& variable)
{
    const ParticleSet& set = variable.set;
    auto p = [&point](int i) -> const FourVector& { return point.slots[i]; };
    FourVector sum;
    FourVector signed_sum;
    // E, P, T and Y use the plain sum, M and S the signed one. For {1,3} with two incoming
    // particles the signed sum is p3 - p1; for {1,2} it is -(p1 + p2), whose square is the same as
    // without the sign.
    for (int i : set) {
        sum = sum + p(i);
        signed_sum = i <= point.nin ? signed_sum - p(i) : signed_sum + p(i);
    }
    switch (variable.code) {
    case 'A':
        // Rounding can push the cosine of parallel momenta just past 1, where acos gives NaN;
        // hence the clamp.
        return std::acos(std::clamp(cosine_3(p(set[0]), p(set[1])), -1.0, 1.0)) * 180 / std::numbers::pi;
    case 'C':
        return cosine_3(p(set[0]), p(set[1]));
    case 'E':
        return sum.e;
    case 'J': {
        const FourVector& a = p(set[0]);
        const FourVector& b = p(set[1]);
        const double la = spatial_length(a), lb = spatial_length(b);
        // The difference of the two pseudorapidities 0.5 * log((l + pz) / (l - pz)), gathered into
        // one logarithm.
        const double d_eta = 0.5 * std::log(((lb - b.pz) * (la + a.pz)) / ((la - a.pz) * (lb + b.pz)));
        const double cos_phi = (a.px * b.px + a.py * b.py) / (std::hypot(a.px, a.py) * std::hypot(b.px, b.py));
        const double d_phi = std::acos(std::clamp(cos_phi, -1.0, 1.0));
        return std::sqrt(d_eta * d_eta + d_phi * d_phi);
    }
    case 'M':
        // A pure set is timelike; max guards against rounding at threshold.
        return std::sqrt(std::max(0.0, dot(signed_sum, signed_sum)));
    case 'S':
        return dot(signed_sum, signed_sum);
    case 'P': {
        const FourVector& a = p(set[0]);
        const double m_a = point.masses[set[0]], m_b = point.masses[set[1]];
        const double s = dot(sum, sum), M = std::sqrt(s);
        // Momentum of either particle in the pair's rest frame. With both masses 0 and s = 100, M
        // is 10 and p_star = 100 / 20 = 5.
        const double p_star = std::sqrt((s - (m_a + m_b) * (m_a + m_b)) * (s - (m_a - m_b) * (m_a - m_b))) / (2 * M);
        const double q = spatial_length(sum);
        const double q_dot_a = sum.px * a.px + sum.py * a.py + sum.pz * a.pz;
        // The component of a along the pair's flight, boosted to the rest frame, is (E q.a - e_a
        // q^2) / (q M); dividing by p_star makes it a cosine. Swapping the two particles flips its
        // sign, so the order written matters.
        return (sum.e * q_dot_a - a.e * q * q) / (q * M * p_star);
    }
    case 'T':
        return std::hypot(sum.px, sum.py);
    case 'Y':
        return 0.5 * std::log((sum.e + sum.pz) / (sum.e - sum.pz));
    default:
        throw NumericFailure(" User function U" + variable.user_function + " not defined\n", 10);
    }
}

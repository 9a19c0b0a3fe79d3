// Widths of 1->2 decays and the angular integral of 2->2 collisions (see
// two_body.h).
#include "numeric/two_body.h"

#include <algorithm>
#include <cmath>

#include "numeric/interpreter.h"
#include "numeric/particle_set.h"
#include "numeric/util/simpson.h"

namespace {

// Turns the interpreter's squared matrix elements into decay widths and angular cross sections,
// multiplying each by a two-body phase-space factor built from the momentum of the split. Decays
// need one evaluation per subprocess, since the products can be put along z. For collisions the
// kinematics are made first, because the momenta, the factor and the integrand all read them; the
// cosine is then integrated over the range left by the cuts. Failures travel as nonzero status
// codes beside a value of 0, so a caller must read the status before trusting a zero.
constexpr double eight_pi = 25.132741228718345;
constexpr double thirty_two_pi = 100.53096491487338;
constexpr double gev2_to_pb = 389379660;

// The momentum of either product of a two-body split of invariant mass
// sqrt_s into masses a and b, in its rest frame; sqrt_s > a + b.
double split_momentum(double sqrt_s, double a, double b)
{
    // With sqrt_s = 10 and a = b = 3 the product is (100 - 36) * 100 = 6400, so the momentum is 80
    // / 20 = 4 and each energy is 5, which adds up to 10 again.
    const double s = sqrt_s * sqrt_s;
    return std::sqrt((s - (a + b) * (a + b)) * (s - (a - b) * (a - b))) / (2 * sqrt_s);
}

double energy_of(double p, double m) { return std::sqrt(p * p + m * m); }

double mass_of(int s, int k)
{
    double mass = 0;
    particle_info(s, k, nullptr, &mass);
    return mass;
}

std::string name_of(int s, int k)
{
    std::string name;
    particle_info(s, k, &name, nullptr);
    return name;
}

// The squared matrix element at the momenta, with a value that is not a
// finite number turned into the status not_finite.
double finite_squared_matrix_element(int s, const std::vector<FourVector>& momenta, int& status, Progress& progress)
{
    // The caller's status is written only on failure, so it must be 0 on entry for a later test of
    // it to mean anything.
    int code = 0;
    const double value = squared_matrix_element(s, momenta, code, progress);
    if (code == 0 && !std::isfinite(value)) code = evaluation_status::not_finite;
    if (code != 0) {
        status = code;
        return 0;
    }
    return value;
}

DecayMode decay_mode(int s, Progress& progress)
{
    DecayMode mode{s, name_of(s, 2), name_of(s, 3), 0, 0};
    const double M = mass_of(s, 1), m1 = mass_of(s, 2), m2 = mass_of(s, 3);
    // Below threshold the root in split_momentum would be taken of a negative number. The mode
    // still carries its names, with width and status 0.
    if (m1 + m2 >= M) return mode;
    const double p = split_momentum(M, m1, m2);
    const std::vector<FourVector> momenta = {{M, 0, 0, 0}, {energy_of(p, m1), 0, 0, p}, {energy_of(p, m2), 0, 0, -p}};
    const double squared = finite_squared_matrix_element(s, momenta, mode.status, progress);
    if (mode.status == 0) mode.width = squared * p / (eight_pi * M * M);
    return mode;
}

// The integral of dsigma/dcos over [lo, hi], 0 when the interval is empty.
// A failing point stops the integration; a pole is located by its cosine.
CrossSection integral_over(const TwoToTwoKinematics& kinematics, double lo, double hi, double eps, Progress& progress)
{
    CrossSection result;
    // The negated test also catches a NaN bound, and reversed bounds give 0 instead of a negative
    // integral.
    if (!(hi > lo)) return result;
    // The integrator tells a failure of f only by its result 0, so the
    // status and the place are caught on the way.
    int status = 0;
    double failed_at = 0;
    // The integrator stops at the first nonzero code, so failed_at holds the cosine of that very
    // point.
    const SimpsonIntegrand f = [&](double c, int& code) {
        const double value = dsigma_dcos(kinematics, c, code, progress);
        if (code != 0) {
            status = code;
            failed_at = c;
        }
        return value;
    };
    result.value = simpson_integral(f, lo, hi, eps);
    if (status != 0) result = {0, status, failed_at};
    return result;
}

}  // namespace

WidthTable decay_widths(Progress& progress)
{
    WidthTable table;
    for (int s = 1; s <= static_cast<int>(interpreter.subprocesses.size()); ++s) {
        const DecayMode mode = decay_mode(s, progress);
        // A failed mode adds 0 and the loop goes on, so with a nonzero status the total covers
        // just the modes that could be evaluated.
        if (mode.status != 0) table.status = mode.status;
        table.total += mode.width;
        table.modes.push_back(mode);
    }
    return table;
}

double total_width(int& status, Progress& progress)
{
    const WidthTable table = decay_widths(progress);
    status = table.status;
    return table.total;
}

int two_to_two_kinematics(int s, double sqrt_s, TwoToTwoKinematics& kinematics)
{
    // Clearing first means that a refusal below leaves p_in, p_out and factor at 0 rather than at
    // values of an earlier energy.
    kinematics = TwoToTwoKinematics{};
    kinematics.subprocess = s;
    for (int k = 0; k < 4; ++k) kinematics.masses[static_cast<std::size_t>(k)] = mass_of(s, k + 1);
    const auto& m = kinematics.masses;
    kinematics.sqrt_s = sqrt_s;
    // Equality is refused too: at the incoming threshold p_in is 0, and the factor divides by it.
    if (sqrt_s <= m[0] + m[1] || sqrt_s <= m[2] + m[3]) return evaluation_status::energy_too_small;
    kinematics.p_in = split_momentum(sqrt_s, m[0], m[1]);
    kinematics.p_out = split_momentum(sqrt_s, m[2], m[3]);
    kinematics.factor = kinematics.p_out * gev2_to_pb / (kinematics.p_in * thirty_two_pi * sqrt_s * sqrt_s);
    return 0;
}

std::vector<FourVector> two_to_two_momenta(const TwoToTwoKinematics& kinematics, double c)
{
    const auto& m = kinematics.masses;
    const double p = kinematics.p_in, q = kinematics.p_out;
    // Rounding can carry c slightly past 1 or -1, where the product turns negative; the absolute
    // value keeps the root real.
    const double sin = std::sqrt(std::fabs((1 - c) * (1 + c)));
    return {{energy_of(p, m[0]), 0, 0, p},
            {energy_of(p, m[1]), 0, 0, -p},
            {energy_of(q, m[2]), q * sin, 0, q * c},
            {energy_of(q, m[3]), -q * sin, 0, -q * c}};
}

double dsigma_dcos(const TwoToTwoKinematics& kinematics, double c, int& status, Progress& progress)
{
    return kinematics.factor *
           finite_squared_matrix_element(kinematics.subprocess, two_to_two_momenta(kinematics, c), status, progress);
}

CosineRange cosine_range(const std::vector<CutRecord>& cuts)
{
    CosineRange range;
    const ParticleSet same = {1, 3}, opposite = {1, 4};  // {2,4} and {2,3} have these normal forms
    for (const CutRecord& cut : cuts) {
        if (cut.variable.code != 'C') continue;
        const ParticleSet pair = normal_form(cut.variable.set, 4);
        if (pair == same) {
            // Cuts intersect: each one can only narrow the range, so their order does not matter
            // and a repeated cut changes nothing.
            if (cut.has_min) range.min = std::max(range.min, cut.min);
            if (cut.has_max) range.max = std::min(range.max, cut.max);
        } else if (pair == opposite) {
            // Negation swaps the ends: a minimum of 0.5 on the opposite pair means cos(theta) <=
            // -0.5, so it lowers range.max.
            if (cut.has_max) range.min = std::max(range.min, -cut.max);
            if (cut.has_min) range.max = std::min(range.max, -cut.min);
        }
    }
    return range;
}

CrossSection total_cross_section(int s, double sqrt_s, const CosineRange& range, double eps, Progress& progress)
{
    TwoToTwoKinematics kinematics;
    if (const int status = two_to_two_kinematics(s, sqrt_s, kinematics)) return {0, status, 0};
    return integral_over(kinematics, range.min, range.max, eps, progress);
}

CrossSection forward_backward_asymmetry(int s, double sqrt_s, const CosineRange& range, double eps,
                                        Progress& progress)
{
    TwoToTwoKinematics kinematics;
    if (const int status = two_to_two_kinematics(s, sqrt_s, kinematics)) return {0, status, 0};
    // Splitting at 0 may leave one half empty, which integrates to 0. For the range 0.2 to 0.9 the
    // backward interval would run from 0.2 to 0, so the asymmetry is 1 if the forward part is
    // positive.
    const CrossSection forward = integral_over(kinematics, std::max(0.0, range.min), range.max, eps, progress);
    if (forward.status != 0) return forward;
    const CrossSection backward = integral_over(kinematics, range.min, std::min(0.0, range.max), eps, progress);
    if (backward.status != 0) return backward;
    const double sum = forward.value + backward.value;
    // Forward 3 and backward 1 give 2 / 4 = 0.5.
    return {sum == 0 ? 0 : (forward.value - backward.value) / sum, 0, 0};
}

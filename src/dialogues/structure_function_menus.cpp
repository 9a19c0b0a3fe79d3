// The structure-function dialogues (see structure_function_menus.h).
#include "dialogues/structure_function_menus.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dialogues/numeric_session.h"
#include "numeric/interpreter.h"
#include "numeric/qcd_coupling.h"
#include "numeric/structure_functions.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/plot.h"

namespace {

// Where the boxes of refused inputs stand: below the menus.
constexpr int box_x = 20, box_y = 17;

// A reference into the session, not a copy: what the menus below change through it takes effect at
// once, with no separate step to store it.
StructureFunctionState& beams() { return numeric_session.structure_functions; }

// The beam number serves as the particle's position in the current subprocess, so the name can
// change when another subprocess is chosen.
std::string incoming_name(int beam)
{
    std::string name;
    particle_info(numeric_session.subprocess, beam, &name, nullptr);
    return name;
}

double session_energy()
{
    double sqrt_s = 0;
    get_parameter(0, nullptr, &sqrt_s);
    return sqrt_s;
}

// Values typed at (x, y) until acceptable takes one (the setting becomes
// it) or Esc keeps the setting; a refused value gets the box refusal.
void read_setting(int x, int y, double& setting, const std::function<bool(double)>& acceptable,
                  const std::string& refusal)
{
    // The input works on typed, so a refused value never reaches the setting. Since typed lives
    // across the passes, the next prompt starts from the refused value and the user can correct
    // it.
    for (double typed = setting; read_double(x, y, "Enter new value ", typed, true);) {
        if (acceptable(typed)) {
            setting = typed;
            return;
        }
        message_box(box_x, box_y, refusal);
    }
}

// A NaN is refused as well, because its comparison with 0 is false.
bool positive(double value) { return value > 0; }
const char* const must_be_positive = " The value must be positive$";

// ---- the menus of the kinds ----

void equivalent_photon_menu(EquivalentPhotonSettings& photon)
{
    SavedRect saved;
    int position = 1;
    for (;;) {
        // The texts are built anew on each pass, so the reopened menu shows the value just
        // entered. Their order must match the case numbers of the switch.
        std::string mass = " Incoming particle mass = XXX", charge = " Incoming particle charge = YYY",
                    q_max = " |Q|max = ZZZ";
        fill_placeholder(mass, "XXX", "%.10G Gev", photon.mass);
        fill_placeholder(charge, "YYY", "%.6G", photon.charge);
        fill_placeholder(q_max, "ZZZ", "%.8G Gev", photon.q_max);
        menu_help(38, 10, "", menu_items(40, {mass, charge, q_max}), "n_sf_epa", saved, position);
        switch (position) {
        case 0: return;
        // The logarithm of the spectrum needs a mass and a |Q|max above 0.
        case 1: read_setting(40, 16, photon.mass, positive, must_be_positive); break;
        // Read straight into the setting: no range is imposed on the charge, so zero and negative
        // values are taken too.
        case 2: read_double(40, 16, "Enter new value ", photon.charge, true); break;
        case 3: read_setting(40, 16, photon.q_max, positive, must_be_positive); break;
        }
        // Takes away what the menu left on the screen after a choice, before the next pass draws
        // it again at the same position.
        restore_rect(saved);
    }
}

// The four sets; Esc keeps the one there was.
void mrs_menu(MrsSettings& mrs)
{
    // The order here is the order of the menu: entry k becomes item k + 1, and the choice is
    // turned back with position - 1. The antiproton variant of MrsSet::g, for example, is entry 3
    // and item 4.
    const std::vector<MrsSettings> choices = {
        {MrsSet::a_prime, false}, {MrsSet::g, false}, {MrsSet::a_prime, true}, {MrsSet::g, true}};
    std::vector<std::string> items;
    int position = 1;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        items.push_back(" " + mrs_name(choices[k]));
        if (choices[k].set == mrs.set && choices[k].antiproton == mrs.antiproton) position = static_cast<int>(k) + 1;
    }
    SavedRect saved;
    menu_help(52, 10, "", menu_items(24, items), "n_sf_mrs", saved, position);
    if (position == 0) return;
    mrs = choices[static_cast<std::size_t>(position - 1)];
    restore_rect(saved);
}

void cteq_menu(CteqSettings& cteq)
{
    // Item 1 is the proton set and item 2 the antiproton set, here and when the choice is read
    // back below.
    int position = cteq.antiproton ? 2 : 1;
    SavedRect saved;
    menu_help(50, 10, "", menu_items(25, {" " + cteq_name({false}), " " + cteq_name({true})}), "n_sf_ctq", saved,
              position);
    if (position == 0) return;
    cteq.antiproton = position == 2;
    restore_rect(saved);
}

// The set by its name, the member, and proton or antiproton; the set is
// read when the menu is left.  The input line starts far enough to the
// left for a long set name.
void lhapdf_menu(LhapdfSettings& lhapdf)
{
    constexpr int x = 30, y = 16;
    SavedRect saved;
    int position = 1;
    for (;;) {
        const std::vector<std::string> items = {" Set    = " + lhapdf.set, " Member = " + std::to_string(lhapdf.member),
                                                lhapdf.antiproton ? " AntiProton" : " Proton"};
        menu_help(44, 10, "", menu_items(34, items), "n_sf_lha", saved, position);
        switch (position) {
        case 0: return;
        case 1:
            // The two breaks differ: the one after an accepted name ends this input loop, the one
            // after the loop ends the case. Esc ends the loop with the old name still in place.
            for (std::string typed = lhapdf.set; read_text(x, y, "Set name: ", typed, 40, true);) {
                if (lhapdf_set_name_allowed(trim(typed))) {
                    lhapdf.set = typed;
                    break;
                }
                message_box(box_x, box_y,
                            " A set name is a directory name:$ no blanks, commas, slashes$ or parentheses$");
            }
            break;
        case 2:
            for (int typed = lhapdf.member; read_int(x, y, "Member: ", typed, true);) {
                // The refusal below spells these bounds out as 0 and 9999, so a change of the
                // constant needs a change of that text.
                if (typed >= 0 && typed < lhapdf_most_members) {
                    lhapdf.member = typed;
                    break;
                }
                message_box(box_x, box_y, " The member must lie$ between 0 and 9999$");
            }
            break;
        case 3: lhapdf.antiproton = !lhapdf.antiproton; break;
        }
        restore_rect(saved);
    }
}

// Two items without beamstrahlung, seven with it. The item order is tied to the case numbers in
// isr_menu, so a new item has to be added in both places.
std::string isr_items(const IsrSettings& isr, double sqrt_s)
{
    std::string scale = " ISR scale (GeV)     = XXX", beamstrahlung = " Beamstralung         XXX";
    fill_placeholder(scale, "XXX", "%.1f", isr.scale);
    fill_placeholder(beamstrahlung, "XXX", "%3.3s", isr.beamstrahlung ? "ON" : "OFF");
    if (!isr.beamstrahlung) return menu_items(32, {scale, beamstrahlung});
    std::string size = " Bunch x+y sizes (nm)= YYY", length = " Bunch lenght (mm)   = ZZZ",
                particles = " Number of particles = NNN", n_cl = " N_cl                = NCL",
                upsilon = " Upsilon             = UPS";
    // The last two items are not settings: they are computed from the others and the collision
    // energy.
    const IsrParameters p = isr_parameters(isr, sqrt_s);
    fill_placeholder(size, "YYY", "%.0f", isr.bunch_size);
    fill_placeholder(length, "ZZZ", "%.2f", isr.bunch_length);
    fill_placeholder(particles, "NNN", "%.1e", isr.particles);
    fill_placeholder(n_cl, "NCL", "%.2f", p.n_cl);
    fill_placeholder(upsilon, "UPS", "%.2f", p.upsilon);
    return menu_items(32, {scale, beamstrahlung, size, length, particles, n_cl, upsilon});
}

// These settings belong to both beams together, so a change made from one beam's menu holds for
// the other as well.
void isr_menu(IsrSettings& isr)
{
    constexpr int x = 52, y = 16;
    // beta is positive above sqrt(e) electron masses.
    const std::string scale_refusal =
        format_text(" The ISR scale must be$ above %.3g GeV$", isr_electron_mass * std::exp(0.5));
    SavedRect saved;
    int position = 1;
    for (;;) {
        // Switching beamstrahlung off shortens the menu from seven items to two, but the position
        // is then 2, the switch itself, and so still names an existing item.
        menu_help(46, 10, "", isr_items(isr, session_energy()), "n_sf_isr", saved, position);
        switch (position) {
        case 0: return;
        case 1: read_setting(x, y, isr.scale, isr_scale_allowed, scale_refusal); break;
        case 2: isr.beamstrahlung = !isr.beamstrahlung; break;
        case 3: read_setting(x, y, isr.bunch_size, positive, must_be_positive); break;
        case 4: read_setting(x, y, isr.bunch_length, positive, must_be_positive); break;
        case 5: read_setting(x, y, isr.particles, positive, must_be_positive); break;
        case 6:
        case 7: message_box(box_x, box_y, "This parameter is a function of$above ones and Sqrt(S)$"); break;
        }
        restore_rect(saved);
    }
}

// Runs the settings menu of a kind on the beam's own settings, except for isr, whose settings are
// shared by the beams. The last three kinds have no settings to ask for.
void kind_menu(StructureKind kind, BeamStructure& beam)
{
    switch (kind) {
    case StructureKind::equivalent_photon: equivalent_photon_menu(beam.photon); break;
    case StructureKind::mrs: mrs_menu(beam.mrs); break;
    case StructureKind::cteq4m: cteq_menu(beam.cteq); break;
    case StructureKind::isr: isr_menu(beams().isr); break;
    case StructureKind::lhapdf: lhapdf_menu(beam.lhapdf); break;
    case StructureKind::none:
    case StructureKind::laser_photons:
    case StructureKind::placeholder: break;
    }
}

// The file on one line, what is wrong with it on the next, from the left
// edge: paths and faults are long.
void show_unavailable(const StructureFunctionUnavailable& failure)
{
    const std::string what = failure.what();
    // Splits at the first colon followed by a blank, keeping the colon and replacing the blank by
    // a line break: "grid: bad row" becomes "grid:$ bad row". A text without one stays whole.
    const std::size_t colon = what.find(": ");
    const std::string lines =
        colon == std::string::npos ? what : what.substr(0, colon + 1) + "$ " + what.substr(colon + 2);
    message_box(1, box_y - 3, " The structure function stays OFF:$ " + lines + "$");
}

// The parton sets read their grid at once, so that a missing one is said
// when it is chosen.
void take_kind(int beam, StructureKind kind)
{
    BeamStructure& b = beams().beam(beam);
    kind_menu(kind, b);
    // Set after the settings menu, however that was left: Esc there ends the editing of settings
    // but does not take back the choice of the kind. It must come before prepare_beam, which finds
    // the beam's kind in the state.
    b.kind = kind;
    if (kind != StructureKind::mrs && kind != StructureKind::cteq4m && kind != StructureKind::lhapdf) return;
    try {
        prepare_beam(beams(), beam, incoming_name(beam), session_energy());
    } catch (const StructureFunctionUnavailable& failure) {
        show_unavailable(failure);
    }
}

// ---- the plot ----

// The settings of the plot, kept for the program run.
struct DensityPlotSettings {
    double x_min = 0, x_max = 1;
    int points = 100;
    double scale = default_qcd_scale;  // GeV, for the parton kinds
};
// One set of values for both beams: a range typed for beam 1 is offered again for beam 2.
DensityPlotSettings plot_settings;

std::string plot_items(const DensityPlotSettings& s)
{
    std::string x_min = " x-Min = XXX", x_max = " x-Max = YYY", points = " Npoints = NNN", scale = " QCD-scale= QQQ";
    fill_placeholder(x_min, "XXX", "%.3f", s.x_min);
    fill_placeholder(x_max, "YYY", "%.3f", s.x_max);
    fill_placeholder(points, "NNN", "%d", s.points);
    fill_placeholder(scale, "QQQ", "%.1fGeV", s.scale);
    return menu_items(24, {x_min, x_max, points, scale, " Display plot"});
}

// Checked when the plot is asked for, not while typing, so the limits can be entered in any order.
// Going from 0..0.3 to 0.5..0.9, x_min may pass x_max for a moment.
bool plot_settings_acceptable(const DensityPlotSettings& s)
{
    return s.x_min >= 0 && s.x_min < s.x_max && s.x_max <= 1 && s.points > 2 && s.points <= 150 && s.scale > 0.5;
}

// f(x)/beta at the midpoints of nPoints equal bins of [xMin, xMax].
void display_density(int beam, const DensityPlotSettings& s)
{
    StructureFunctionState& state = beams();
    const std::string particle = incoming_name(beam);
    // Must be set before the density is evaluated: beam_value has no scale argument and takes it
    // from the state.
    state.parton_scale = s.scale;
    BeamExponent exponent;
    try {
        exponent = beam_exponent(state, beam, particle, session_energy());
    } catch (const StructureFunctionUnavailable& failure) {
        show_unavailable(failure);
        return;
    }
    if (exponent.status == BeamStatus::switched_off) {
        message_box(box_x, box_y, "Stucture function is switched OFF$");
        return;
    }
    const double beta = exponent.prepared.beta;
    // Half a bin width. For 0 to 1 with 100 points h is 0.005 and x runs over 0.005, 0.015, up to
    // 0.995.
    const double h = (s.x_max - s.x_min) / (2 * s.points);
    std::vector<double> values;
    for (int m = 0; m < s.points; ++m) {
        const double x = s.x_min + (2 * m + 1) * h;
        // The power multiplies the factor (1 - x)^(beta - 1) back in; for beta = 1 it is 1. For
        // beta below 1 it diverges at x = 1, which the midpoints never reach.
        values.push_back(beam_value(state, beam, x) * std::pow(1 - x, beta - 1));
    }
    // The axis runs from the first midpoint to the last, where the values were taken, not between
    // the outer bin edges.
    plot_table({s.x_min + h, s.x_max - h, values, {}, particle + "(x)", "x",
                beam_name(state, beam) + format_text(" [QCD-scale = %.1f GeV]", s.scale)});
}

}  // namespace

void choose_structure_function(int beam)
{
    StructureFunctionState& state = beams();
    const std::string particle = incoming_name(beam);
    const char* lhapdf_path = std::getenv("LHAPDF_DATA_PATH");
    // getenv returns null for an unset variable, and a string must not be built from null. The
    // path is set before the kinds are named and a grid is read.
    state.lhapdf_data_path = lhapdf_path ? lhapdf_path : "";
    std::vector<StructureKind> kinds;
    std::vector<std::string> items = {" OFF"};
    int position = 1;
    for (int k = 1; k <= structure_kind_count; ++k) {
        const auto kind = static_cast<StructureKind>(k);
        if (!kind_applies(kind, particle)) continue;
        kinds.push_back(kind);
        items.push_back(" " + kind_name(state, beam, kind));
        // OFF is item 1, so the kind just added, at index size - 1, is item size + 1. The choice
        // below undoes this with position - 2: item 3 is kinds[1].
        if (kind == state.beam(beam).kind) position = static_cast<int>(kinds.size()) + 1;
    }
    if (kinds.empty()) {
        message_box(37, 9, "Structure functions for this particle$are not known$");
        return;
    }
    SavedRect saved;
    menu_help(37, 7, "", menu_items(41, items), "n_strfun", saved, position);
    if (position == 0) return;
    // Only the kind is reset; the beam's settings stay and are offered again when a kind is next
    // chosen.
    if (position == 1) state.beam(beam).kind = StructureKind::none;
    else take_kind(beam, kinds[static_cast<std::size_t>(position - 2)]);
    restore_rect(saved);
}

void plot_structure_function(int beam)
{
    if (beam != 1 && beam != 2) {
        message_box(30, 14, " Highlight the corresponding$structure function$");
        return;
    }
    // A beam that is switched off has no density, so the key does nothing here.
    if (beams().beam(beam).kind == StructureKind::none) return;
    constexpr int x = 54, y = 18;
    // A reference, so typed values are kept for the next plot even when the menu is left without
    // displaying one.
    DensityPlotSettings& s = plot_settings;
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(54, 14, "", plot_items(s), "n_alpha_view", saved, position);
        switch (position) {
        case 0: return;
        case 1: read_double(x, y, "xMin = ", s.x_min, true); break;
        case 2: read_double(x, y, "xMax = ", s.x_max, true); break;
        case 3: read_int(x, y, "nPoints = ", s.points, true); break;
        case 4: read_double(x, y, "QCD-scale = ", s.scale, true); break;
        case 5:
            if (plot_settings_acceptable(s)) display_density(beam, s);
            else
                message_box(box_x, box_y,
                            " Correct input is $  0<=xMin<xMax<=1,$ QCD-scale > 0.5 GeV$ 3<=nPoints<=150$");
            break;
        }
        restore_rect(saved);
    }
}

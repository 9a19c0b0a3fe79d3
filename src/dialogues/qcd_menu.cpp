// The "QCD scale" menu (see qcd_menu.h).
#include "dialogues/qcd_menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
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

// Where the inputs, the question and the boxes stand: left of and below
// the menu, whose collapsed box keeps rows 8 to 10 on the right.
constexpr int input_x = 30, input_y = 14, question_y = 11, box_x = 20, box_y = 16;

// The range and number of points of the alpha_s plot, kept for the program run.
struct AlphaPlotSettings {
    double s_min = 1, s_max = 1000;
    int points = 100;
};
AlphaPlotSettings plot_settings;

int particle_count()
{
    return interpreter.subprocesses[static_cast<std::size_t>(numeric_session.subprocess - 1)].count();
}

// "|(-p1-p2)^2|": the running set's momenta, outgoing with +, incoming with -.
std::string running_scale_text()
{
    std::string text = "|(";
    for (int k : qcd.running_set()) text += (k <= interpreter.nin ? "-p" : "+p") + std::to_string(k);
    return text + ")^2|";
}

std::string menu_text()
{
    std::string lambda = " QCD Lambda6= XXX", scale = " Q^2 = YYY";
    fill_placeholder(lambda, "XXX", "%-.3lgGeV", qcd.lambda6());
    if (qcd.running_set().empty()) fill_placeholder(scale, "YYY", "(%.4lgGeV)**2", qcd.constant_scale());
    else fill_placeholder(scale, "YYY", "%s", running_scale_text().c_str());
    const LhapdfMember* set = qcd.set_coupling();
    const std::string coupling = set ? " alpha_s of " + set->set() : " alpha_s from Lambda6";
    return menu_items(26, {lambda, scale, " Alpha(S) plot", coupling});
}

std::string menu_title()
{
    if (!qcd.running_set().empty()) return "";
    char title[64];
    std::snprintf(title, sizeof title, "alpha=%.4f", alpha_s(std::max(qcd.constant_scale(), lowest_qcd_scale)));
    return title;
}

std::string refusal_text(QcdRefusal refusal, double typed)
{
    switch (refusal) {
    case QcdRefusal::lambda_not_positive: return " Lambda6 must be positive$";
    case QcdRefusal::lambda_too_large:
        return " Lambda6 is too large: a quark$ threshold would lie too close$ to the Lambda matched at it$";
    case QcdRefusal::scale_not_above_lambda: break;
    }
    const int nf = flavour_number(std::fabs(typed));
    char text[128];
    std::snprintf(text, sizeof text, " The scale must lie above$ Lambda%d = %.4g GeV$", nf, qcd.lambda(nf));
    return text;
}

// A value typed at prompt until take accepts it (true; the box says why
// not) or Esc keeps the old one (false).
bool read_until_taken(const char* prompt, double shown, std::optional<QcdRefusal> (QcdCoupling::*take)(double))
{
    for (double typed = shown; read_double(input_x, input_y, prompt, typed, true);) {
        const std::optional<QcdRefusal> refusal = (qcd.*take)(typed);
        if (!refusal) return true;
        message_box(box_x, box_y, refusal_text(*refusal, typed));
    }
    return false;
}

// Each digit typed is a particle number; a set with no digit, with a
// number twice, or one that is no particle of the subprocess is refused,
// and so is the set of all particles, whose momentum is 0.
std::optional<ParticleSet> typed_set(const std::string& text, int n)
{
    ParticleSet set;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;
        const int k = c - '0';
        if (k < 1 || k > n || std::find(set.begin(), set.end(), k) != set.end()) return std::nullopt;
        set.push_back(k);
    }
    if (normal_form(set, n).empty()) return std::nullopt;
    return set;
}

void read_running_set()
{
    const int n = particle_count();
    std::string text;
    for (int k : qcd.running_set()) text += std::to_string(k);
    while (read_text(input_x, input_y, "Enter new invariant :", text, 26, true)) {
        if (const std::optional<ParticleSet> set = typed_set(text, n)) {
            qcd.set_running_set(*set, n);
            return;
        }
        message_box(box_x, box_y, " Input error $");
    }
}

void choose_scale()
{
    if (ask_yes_no(input_x, question_y, "Press Y to have a running scale $Press N to have a constant scale$")) {
        read_running_set();
        return;
    }
    // Esc keeps the scale as it was, running or constant.
    if (read_until_taken("Enter QCD scale in GeV ", qcd.constant_scale(), &QcdCoupling::set_constant_scale))
        qcd.clear_running_set();
}

// Between the three-loop running from Lambda6 and the alpha_s that the
// LHAPDF6 set of a beam tabulates, which the beams' densities were fitted
// with.
void switch_coupling()
{
    if (qcd.set_coupling()) {
        qcd.use_set_coupling(nullptr);
        return;
    }
    const LhapdfMember* set = lhapdf_member_of_beams(numeric_session.structure_functions);
    if (set && set->alpha_s()) qcd.use_set_coupling(set);
    else if (set) message_box(box_x, box_y, " The set " + set->set() + "$ tabulates no alpha_s$");
    else message_box(box_x, box_y, " No beam has an LHAPDF set$");
}

void alpha_plot()
{
    // Each input is checked as soon as it is typed.
    AlphaPlotSettings typed = plot_settings;
    const bool read = read_double(input_x, input_y, "S_min=", typed.s_min, true) && typed.s_min >= 0.5 &&
                      read_double(input_x, input_y, "S_max=", typed.s_max, true) && typed.s_max > typed.s_min &&
                      read_int(input_x, input_y, "number of points=", typed.points, true) && typed.points >= 4 &&
                      typed.points <= 150;
    if (!read) {
        message_box(box_x, box_y, " Correct input is $ 0.5<= S_min <S_max$ number of points <=150$");
        return;
    }
    plot_settings = typed;
    std::vector<double> values;
    for (int f = 0; f < typed.points; ++f)
        values.push_back(alpha_s(typed.s_min + f * (typed.s_max - typed.s_min) / (typed.points - 1)));
    plot_table({typed.s_min, typed.s_max, values, {}, " ", "S [GeV]", "Alpha(S)"});
}

}  // namespace

void qcd_menu()
{
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(52, 8, menu_title(), menu_text(), "n_alpha", saved, position);
        switch (position) {
        case 0: return;
        case 1: read_until_taken("Enter new value ", qcd.lambda6(), &QcdCoupling::set_lambda6); break;
        case 2: choose_scale(); break;
        case 3: alpha_plot(); break;
        case 4: switch_coupling(); break;
        }
        restore_rect(saved);
    }
}

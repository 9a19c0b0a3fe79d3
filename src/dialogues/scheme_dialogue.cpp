// The kinematic scheme on the screen (see scheme_dialogue.h).
#include "dialogues/scheme_dialogue.h"

#include <algorithm>
#include <string>

#include "dialogues/numeric_session.h"
#include "numeric/interpreter.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"

namespace {

// question_y is also the row of the first decay when a new scheme is typed in.
constexpr int scheme_x = 4, scheme_y = 12, question_y = 19;
constexpr int error_x = 4, error_y = 23;

// Particle numbers one after another: {1, 2} is "12".
std::string digits(const ParticleSet& set)
{
    std::string text;
    for (int i : set) text += std::to_string(i);
    return text;
}

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// The input prompt and the finished line both start with this text, so the finished line
// overprints the prompt in place.
std::string in_part(const ParticleSet& in) { return "in= " + padded(digits(in), 6) + " "; }

std::string decay_line(const KinematicDecay& decay)
{
    return in_part(decay.in) + "-> out1= " + padded(digits(decay.out1), 6) + " out2= " + digits(decay.out2);
}

void clear_line(int x, int row)
{
    clear_rect(x, row, scr_cols(), row);
}

bool contains(const ParticleSet& set, int i) { return std::find(set.begin(), set.end(), i) != set.end(); }

// The cluster the next decay splits: the incoming particles first, then
// the multi-particle clusters of the decays so far, depth first with the
// first cluster of a splitting before the second.
ParticleSet next_incoming(int nin, const std::vector<KinematicDecay>& decays)
{
    // The first decay has no earlier cluster to take up; its incoming side is the beams, or the
    // single decaying particle.
    if (decays.empty()) return nin == 2 ? ParticleSet{1, 2} : ParticleSet{1};
    std::vector<ParticleSet> pending;  // the next one at the back
    // Replays the decays on a stack: each one after the first removes the cluster it split, then
    // pushes its own, out2 below out1. After 12 -> 34 + 56 the top is 34; once that is split into
    // 3 and 4, the top is 56. Some cluster must still be unsplit, or back() would read an empty
    // stack; the loop condition in edit_scheme ensures this.
    for (std::size_t d = 0; d < decays.size(); ++d) {
        if (d > 0) pending.pop_back();
        if (decays[d].out2.size() > 1) pending.push_back(decays[d].out2);
        if (decays[d].out1.size() > 1) pending.push_back(decays[d].out1);
    }
    return pending.back();
}

}  // namespace

void show_scheme(const std::vector<KinematicDecay>& scheme, int x, int y)
{
    print_at(x, y++, "========= Current kinematical scheme =========", colour_role::screen);
    for (const KinematicDecay& decay : scheme) print_at(x, y++, decay_line(decay), colour_role::screen);
    print_at(x, y, "==============================================", colour_role::screen);
}

void edit_scheme(int nin, int nout, std::vector<KinematicDecay>& scheme, int x, int y)
{
    const int n = nin + nout;
    ParticleSet outgoing;
    for (int i = nin + 1; i <= n; ++i) outgoing.push_back(i);
    std::vector<KinematicDecay> decays;
    std::vector<bool> asked;  // whether each decay of decays was typed in
    // Each splitting adds one cluster, so nout particles are separated after nout - 1 decays: four
    // outgoing particles take three.
    while (static_cast<int>(decays.size()) < nout - 1) {
        const int d = static_cast<int>(decays.size()) + 1;
        const int row = y + d - 1;
        KinematicDecay decay{next_incoming(nin, decays), {}, {}};
        // The size of decay.in counts only from the second decay on; in the first it is the number
        // of beams, so nout decides there.
        const bool automatic = (d > 1 && decay.in.size() == 2) || (d == 1 && nout == 2);
        if (automatic) {
            const ParticleSet& pair = d == 1 ? outgoing : decay.in;
            decay.out1 = {pair[0]};
            decay.out2 = {pair[1]};
        } else {
            std::string typed;
            if (!read_text(x, row, in_part(decay.in) + "-> out1= ", typed, 20, true)) {
                // Back to the decay typed in before this one, which is asked again.
                while (!decays.empty()) {
                    const bool typed_in = asked.back();
                    // The row follows from the number of decays, so it is cleared before the decay
                    // is removed.
                    clear_line(x, y + static_cast<int>(decays.size()) - 1);
                    decays.pop_back();
                    asked.pop_back();
                    if (typed_in) break;
                }
                continue;
            }
            for (char c : typed) {
                // One character is one particle number. Separators, repeats and numbers of no
                // outgoing particle are skipped: "3, 4 3" gives 3 and 4.
                const int i = c - '0';
                if (c >= '0' && c <= '9' && contains(outgoing, i) && !contains(decay.out1, i)) decay.out1.push_back(i);
            }
            // The first splitting shares out all outgoing particles.
            const ParticleSet& cluster = d == 1 ? outgoing : decay.in;
            const char* error = nullptr;
            if (decay.out1.empty()) {
                // An outgoing particle can still belong to another cluster, such as 6 typed while
                // 345 is being split.
                error = "ERROR: 1st cluster is empty!$";
            } else if (std::any_of(decay.out1.begin(), decay.out1.end(), [&](int i) { return !contains(cluster, i); })) {
                error = "ERROR: particle(s) have to be from out state$";
            } else {
                // out2 takes whatever was not typed, so the two clusters together are exactly the
                // one that decays.
                for (int i : cluster)
                    if (!contains(decay.out1, i)) decay.out2.push_back(i);
                if (decay.out2.empty()) error = "ERROR: 2-nd cluster is empty$";
            }
            if (error) {
                message_box(error_x, error_y, error);
                // The same decay is asked again and built afresh, with nothing kept of the refused
                // input.
                continue;
            }
        }
        print_at(x, row, decay_line(decay), colour_role::screen);
        decays.push_back(decay);
        asked.push_back(!automatic);
    }
    // The caller's scheme is replaced only here, so it is never seen half entered.
    scheme = std::move(decays);
}

void kinematics_dialogue()
{
    // The subprocess number counts from 1, and count() includes the incoming particles.
    const int nout = interpreter.subprocesses[static_cast<std::size_t>(numeric_session.subprocess - 1)].count() -
                     interpreter.nin;
    show_scheme(numeric_session.scheme, scheme_x, scheme_y);
    if (ask_yes_no(scheme_x, question_y, "Input new kinematics?$"))
        edit_scheme(interpreter.nin, nout, numeric_session.scheme, scheme_x, question_y);
    clear_rect(1, scheme_y, 54, scr_rows() - 1);
}

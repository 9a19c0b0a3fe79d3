// The kinematic scheme on the screen: its display, the input of a new one
// with its depth-first order of clusters, the error messages, Esc, and
// that a scheme typed in is one phase-space generation accepts.
#include "dialogues/scheme_dialogue.h"

#include <gtest/gtest.h>

#include "hand_made_session.h"
#include "numeric/util/random.h"

namespace {

// Types clusters of particle digits into the scheme editor and compares the resulting list of
// decays, each an incoming set split into two. Particles are numbered with the incoming ones
// first, so in 2->3 the outgoing ones are 3, 4 and 5. For each decay the typed digits become the
// first cluster and the rest the second; a cluster of two splits without a question, and larger
// ones are asked about depth first. The finished scheme is also handed to phase-space generation
// and to the dialogue that stores it in the numerical session.
class SchemeDialogue : public HandMadeSession {
protected:
    // Adds no Enter; callers append "\r" where a line ends.
    void type(const std::string& text) {
        for (char c : text) keys({static_cast<unsigned char>(c)});
    }
    static KinematicDecay decay(ParticleSet in, ParticleSet out1, ParticleSet out2) {
        return {std::move(in), std::move(out1), std::move(out2)};
    }
    // Unequal sizes end this helper before the loop could index past the shorter list. That ASSERT
    // returns from the helper only, and the calling test goes on. Decays are numbered from 1 in
    // the messages.
    static void expect_scheme(const std::vector<KinematicDecay>& got, const std::vector<KinematicDecay>& want,
                              const char* story) {
        ASSERT_EQ(got.size(), want.size()) << story;
        for (std::size_t d = 0; d < got.size(); ++d) {
            EXPECT_EQ(got[d].in, want[d].in) << story << ", decay " << d + 1;
            EXPECT_EQ(got[d].out1, want[d].out1) << story << ", decay " << d + 1;
            EXPECT_EQ(got[d].out2, want[d].out2) << story << ", decay " << d + 1;
        }
    }
};

TEST_F(SchemeDialogue, DisplayOfTheDefaultChain) {
    // The default chain splits off one particle at a time: 12 gives 3 and 45, then 45 gives 4 and
    // 5.
    show_scheme(default_scheme(2, 3), 4, 12);
    EXPECT_EQ(cells(4, 12, 46), "========= Current kinematical scheme =========");
    EXPECT_EQ(cells(4, 13, 35), "in= 12     -> out1= 3      out2= 45");
    EXPECT_EQ(cells(4, 14, 35), "in= 45     -> out1= 4      out2= 5 ");
    EXPECT_EQ(cells(4, 15, 46), "==============================================");
}

struct InputCase {
    const char* story;
    int nin, nout;
    std::vector<std::string> lines;  // typed lines, each ended by Enter
    // The order counts: a cluster's own decays stand before those of its sister.
    std::vector<KinematicDecay> scheme;
};

TEST_F(SchemeDialogue, TypedClustersAreSplitDepthFirst) {
    // In the 2->5 case "345" leaves 67. The cluster 345 is asked next, and "4" leaves 35, which
    // splits itself; only then comes 67. In "1 3x3 9" the 1 is incoming, x is no digit, the second
    // 3 is a repeat and 9 is no particle, so just 3 remains.
    const std::vector<InputCase> cases = {
        {"2->2 asks nothing", 2, 2, {}, {decay({1, 2}, {3}, {4})}},
        {"1->2 asks nothing", 1, 2, {}, {decay({1}, {2}, {3})}},
        {"pairs of 2->4 split themselves", 2, 4, {"35"},
         {decay({1, 2}, {3, 5}, {4, 6}), decay({3, 5}, {3}, {5}), decay({4, 6}, {4}, {6})}},
        {"the first cluster's decays come first", 2, 5, {"345", "4"},
         {decay({1, 2}, {3, 4, 5}, {6, 7}), decay({3, 4, 5}, {4}, {3, 5}), decay({3, 5}, {3}, {5}),
          decay({6, 7}, {6}, {7})}},
        {"digits of no outgoing particle and repeats are skipped", 2, 3, {"1 3x3 9"},
         {decay({1, 2}, {3}, {4, 5}), decay({4, 5}, {4}, {5})}},
        {"a decay into three", 1, 3, {"24"}, {decay({1}, {2, 4}, {3}), decay({2, 4}, {2}, {4})}},
    };
    for (const InputCase& c : cases) {
        for (const std::string& line : c.lines) type(line + "\r");
        std::vector<KinematicDecay> scheme;
        edit_scheme(c.nin, c.nout, scheme, 4, 19);
        expect_scheme(scheme, c.scheme, c.story);
        // An empty queue proves that no more lines were wanted than the case gives; a pair that
        // raised a question would have needed another.
        EXPECT_TRUE(answers.empty()) << c.story;
    }
}

struct ErrorCase {
    const char* story;
    std::vector<std::string> lines;  // the first is refused
    const char* message;
};

TEST_F(SchemeDialogue, RefusedClustersSayWhyAndAreAskedAgain) {
    // For 2->4, "12" is empty once the incoming particles are skipped, and "3456" leaves nothing
    // for the second cluster. In the two-line cases "345" is accepted and the refusal falls on
    // decay 2, where 6 belongs to the other side.
    const std::vector<ErrorCase> cases = {
        {"nothing typed", {""}, "ERROR: 1st cluster is empty!"},
        {"only incoming particles", {"12"}, "ERROR: 1st cluster is empty!"},
        {"every outgoing particle", {"3456"}, "ERROR: 2-nd cluster is empty"},
        {"a particle from the other cluster", {"345", "6"}, "ERROR: particle(s) have to be from out state"},
        {"the whole cluster again", {"345", "345"}, "ERROR: 2-nd cluster is empty"},
    };
    for (const ErrorCase& c : cases) {
        for (const std::string& line : c.lines) type(line + "\r");
        // Takes the picture while the message stands; the space dismisses it and the same decay is
        // asked again.
        snapshot_then(' ');
        // Then a good answer at the refused decay, and what the rest needs.
        type(c.lines.size() == 1 ? "34\r" : "3\r");
        std::vector<KinematicDecay> scheme;
        edit_scheme(2, 4, scheme, 4, 19);
        EXPECT_TRUE(shot_shows(c.message)) << c.story;
        EXPECT_TRUE(answers.empty()) << c.story;
        EXPECT_EQ(scheme.size(), 3u) << c.story;
    }
}

TEST_F(SchemeDialogue, EscGoesBackToTheDecayAskedBefore) {
    // 2->5.  Esc at decay 1 asks it again.  "345" leaves 345 for decay 2,
    // asked: Esc there asks decay 1 again.  "34" splits 34 without asking
    // and asks for 567 as decay 3: Esc goes back past decay 2 to decay 1.
    keys({key::esc});
    type("345\r");
    snapshot_then(key::esc);
    type("34\r");
    keys({key::esc});
    // These lines split off 3, 4 and 5 in turn, and the last pair 67 needs no answer, so three
    // lines give four decays.
    type("3\r4\r5\r");
    std::vector<KinematicDecay> scheme;
    edit_scheme(2, 5, scheme, 4, 19);
    // The picture dates from the first Esc at decay 2, when decay 1 was complete and decay 2 still
    // waited for its cluster.
    EXPECT_EQ(cells(shot, 4, 19, 35), "in= 12     -> out1= 345    out2= 67");
    EXPECT_EQ(cells(shot, 4, 20, 20), "in= 345    -> out1= ");
    expect_scheme(scheme,
                  {decay({1, 2}, {3}, {4, 5, 6, 7}), decay({4, 5, 6, 7}, {4}, {5, 6, 7}),
                   decay({5, 6, 7}, {5}, {6, 7}), decay({6, 7}, {6}, {7})},
                  "after Esc");
}

TEST_F(SchemeDialogue, TypedSchemeGivesTheSamePhaseSpaceVolume) {
    // The 2->3 volume does not depend on which pair forms the cluster.
    std::vector<double> volumes;
    // The three answers give 3 with 45, 4 with 35, and 45 with 3. The last is the first with its
    // clusters exchanged, so both the choice of the pair and the order of the two sides are
    // covered.
    for (const std::string first : {"3", "4", "45"}) {
        type(first + "\r");
        std::vector<KinematicDecay> scheme;
        edit_scheme(2, 3, scheme, 4, 19);
        KinematicInput input;
        input.nin = 2;
        input.nout = 3;
        // One mass per particle, incoming first: two massless beams, then 10, 20 and 0 for
        // particles 3, 4 and 5. Unequal masses make the schemes differ in their limits.
        input.masses = {0, 0, 10, 20, 0};
        input.sqrt_s = 100;
        input.scheme = scheme;
        Kinematics k;
        ASSERT_EQ(init_kinematics(input, k), 0) << first;
        double sum = 0;
        const int points = 200000;
        for (int i = 0; i < points; ++i) {
            double weight = 0;
            const double x[4] = {uniform_random(), uniform_random(), uniform_random(), uniform_random()};
            // Only the first k.dimension coordinates are passed, so the dimension must not exceed
            // the 4 numbers drawn. Further random numbers are drawn through the callback.
            make_momenta(k, std::span<const double>(x, static_cast<std::size_t>(k.dimension)),
                         [] { return uniform_random(); }, weight);
            sum += weight;
        }
        // The mean weight over the points is the Monte Carlo estimate of the volume.
        volumes.push_back(sum / points);
    }
    // The estimates are statistical, hence 2 per cent rather than a rounding tolerance.
    EXPECT_NEAR(volumes[1] / volumes[0], 1, 0.02);
    EXPECT_NEAR(volumes[2] / volumes[0], 1, 0.02);
}

TEST_F(SchemeDialogue, KinematicsItemShowsAsksAndCleansUp) {
    make_process(2, {0, 0, 0, 0, 0}, 100);
    numeric_session.scheme = default_scheme(2, 3);
    snapshot_then('y');
    type("45\r");
    kinematics_dialogue();
    EXPECT_EQ(cells(shot, 4, 13, 35), "in= 12     -> out1= 3      out2= 45");
    EXPECT_TRUE(shot_shows("Input new kinematics?"));
    // The typed 45 becomes the first cluster, although the default scheme had 3 there.
    expect_scheme(numeric_session.scheme, {decay({1, 2}, {4, 5}, {3}), decay({4, 5}, {4}, {5})}, "typed");
    EXPECT_EQ(cells(4, 13, 35), std::string(35, ' '));

    keys({'n'});
    kinematics_dialogue();
    // After 'n' the scheme typed in the first call must stand; the default has 3 as its first
    // cluster and would show up here.
    EXPECT_EQ(numeric_session.scheme.size(), 2u);
    EXPECT_EQ(numeric_session.scheme[0].out1, (ParticleSet{4, 5}));
}

}  // namespace

// Unweighted events of processes calculated in the test, read back by
// HepMC3's own readers (ReaderLHEF for the Les Houches files, ReaderAscii
// for the HepMC3 files): momentum conservation, masses on shell, the
// cross section of the file's head, the muon's angle against the session's
// histogram, the shares of two subprocesses, the colour flows of G,G ->
// t,T against the diagram weights that chose them; and hit-or-miss
// unweighting of a known weight function.
#include <HepMC3/GenCrossSection.h>
#include <HepMC3/GenEvent.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenRunInfo.h>
#include <HepMC3/LHEFAttributes.h>
#include <HepMC3/ReaderAscii.h>
#include <HepMC3/ReaderLHEF.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "client_support.h"
#include "dialogues/event_run.h"
#include "dialogues/numeric_session.h"
#include "dialogues/vegas_session.h"
#include "numeric/event_colours.h"
#include "numeric/interpreter.h"
#include "numeric/util/random.h"

namespace {

using client_test::CalculatedProcess;

constexpr int standard_model = 2;

struct ReadParticle {
    int pdg = 0;
    bool incoming = false;
    std::array<int, 2> colours{};
    FourVector p;
    double mass = 0;
};
struct ReadEvent {
    int process = 0;
    double weight = 0;
    std::vector<ReadParticle> particles;
};
struct ReadFile {
    double cross_section = 0;  // the head's, summed over the subprocesses
    std::vector<ReadEvent> events;
};

ReadParticle read_particle(const HepMC3::ConstGenParticlePtr& particle)
{
    const HepMC3::FourVector& m = particle->momentum();
    return {particle->pid(), !particle->production_vertex() || particle->production_vertex()->particles_in().empty(),
            {}, {m.e(), m.px(), m.py(), m.pz()}, particle->generated_mass()};
}

// The Les Houches file as HepMC3 reads it; the colour tags and the
// subprocess number come with the event record the reader keeps.
ReadFile read_les_houches(const std::string& path)
{
    ReadFile file;
    HepMC3::ReaderLHEF reader(path);
    for (;;) {
        HepMC3::GenEvent event;
        reader.read_event(event);
        if (reader.failed()) break;
        const auto record = event.attribute<HepMC3::HEPEUPAttribute>("HEPEUP");
        if (file.events.empty()) {
            const auto head = reader.run_info()->attribute<HepMC3::HEPRUPAttribute>("HEPRUP");
            for (double x : head->heprup.XSECUP) file.cross_section += x;
        }
        ReadEvent read{record->hepeup.IDPRUP, event.weights().front(), {}};
        for (std::size_t k = 0; k < event.particles().size(); ++k) {
            ReadParticle p = read_particle(event.particles()[k]);
            p.colours = {record->hepeup.ICOLUP[k].first, record->hepeup.ICOLUP[k].second};
            p.incoming = record->hepeup.ISTUP[k] == -1;
            read.particles.push_back(p);
        }
        file.events.push_back(read);
    }
    return file;
}

ReadFile read_hepmc3(const std::string& path)
{
    ReadFile file;
    HepMC3::ReaderAscii reader(path);
    for (;;) {
        HepMC3::GenEvent event;
        reader.read_event(event);
        if (reader.failed()) break;
        file.cross_section = event.cross_section()->xsec();
        ReadEvent read{event.attribute<HepMC3::IntAttribute>("signal_process_id")->value(), event.weights().front(), {}};
        for (const auto& particle : event.particles()) {
            ReadParticle p = read_particle(particle);
            for (int side = 0; side < 2; ++side)
                if (const auto tag = particle->attribute<HepMC3::IntAttribute>(side == 0 ? "flow1" : "flow2"))
                    p.colours[static_cast<std::size_t>(side)] = tag->value();
            read.particles.push_back(p);
        }
        file.events.push_back(read);
    }
    return file;
}

// The largest deviation of the event from momentum conservation, relative
// to the incoming energy, and from E^2 - p^2 = m^2, relative to E^2.
double momentum_violation(const ReadEvent& event)
{
    FourVector balance;
    double energy = 0;
    for (const ReadParticle& p : event.particles) {
        balance = p.incoming ? balance + p.p : balance - p.p;
        if (p.incoming) energy += p.p.e;
    }
    return std::max({std::fabs(balance.e), std::fabs(balance.px), std::fabs(balance.py), std::fabs(balance.pz)}) /
           energy;
}
double shell_violation(const ReadEvent& event)
{
    double worst = 0;
    for (const ReadParticle& p : event.particles)
        worst = std::max(worst, std::fabs(dot(p.p, p.p) - p.mass * p.mass) / (p.p.e * p.p.e));
    return worst;
}

// Each colour tag starts once (an outgoing colour or an incoming
// anticolour) and ends once (an outgoing anticolour or an incoming colour).
bool valid_colour_flow(const ReadEvent& event)
{
    std::map<int, std::array<int, 2>> ends;
    for (const ReadParticle& p : event.particles)
        for (std::size_t side = 0; side < 2; ++side)
            if (p.colours[side]) ++ends[p.colours[side]][p.incoming ? 1 - side : side];
    for (const auto& [tag, count] : ends)
        if (count[0] != 1 || count[1] != 1) return false;
    return !ends.empty();
}

std::vector<FourVector> momenta_of(const ReadEvent& event)
{
    std::vector<FourVector> momenta;
    for (const ReadParticle& p : event.particles) momenta.push_back(p.p);
    return momenta;
}

// A watcher that stops the events after a number of them.
struct EventCounter : EventWatcher {
    long stop_after = -1;
    bool events_stop_requested(long done, long) override { return done == stop_after; }
};

class Events : public CalculatedProcess {
protected:
    void TearDown() override
    {
        numeric_session = NumericSessionState{};
        interpreter = InterpreterState{};
        CalculatedProcess::TearDown();
    }

    // The numerical session on the calculated process with its defaults,
    // then configure's settings, and a Vegas run of the current subprocess
    // adapted with 5 iterations of 20000 points.
    void start_session(const std::function<void()>& configure = [] {})
    {
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        work_paths.install_prefix = std::string(QUORVEL_SHARE) + "/";
        session_defaults();
        configure();
        start_random_stream(1);
        run = std::make_unique<VegasRun>(1);
        const VegasPreparation preparation = run->prepare();
        ASSERT_EQ(preparation.code, 0) << preparation.message;
        VegasWatcher quiet;
        ASSERT_EQ(run->run(5, 20000, quiet).end, VegasRunEnd::completed);
    }
    EventRunResult generate(long events, EventFormat format, EventWatcher& watcher)
    {
        EventSettings settings;
        settings.events = events;
        settings.format = format;
        settings.iterations = 5;
        settings.calls = 20000;
        const TreeShape shape{diagrams.process.incoming, diagrams.process.outgoing_count};
        return generate_events(*run, shape, settings, watcher);
    }
    EventRunResult generate(long events, EventFormat format = EventFormat::les_houches)
    {
        EventCounter never;
        return generate(events, format, never);
    }
    std::string file(EventFormat format) const { return (dir / "results" / default_event_file(format)).string(); }

    std::unique_ptr<VegasRun> run;
};

void use_cteq_proton_antiproton()
{
    StructureFunctionState& functions = numeric_session.structure_functions;
    functions.beam(1).kind = StructureKind::cteq4m;
    functions.beam(2).kind = StructureKind::cteq4m;
    functions.beam(2).cteq.antiproton = true;
}

TEST_F(Events, LesHouchesFilesConserveMomentumOnShellWithTheSessionsCrossSection)
{
    struct Case {
        const char* story;
        std::vector<std::string> in, out;
        double energy;
        std::function<void()> beams;
    };
    const std::vector<Case> cases{
        {"mu pairs at 200 GeV", {"e1", "E1"}, {"e2", "E2"}, 200, [] {}},
        {"top pairs of a proton-antiproton collider", {"u", "U"}, {"t", "T"}, 1960, use_cteq_proton_antiproton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        calculate(standard_model, c.in, c.out, c.energy);
        start_session(c.beams);
        if (HasFatalFailure()) return;
        const double session = weighted_mean(run->statistic());
        const EventRunResult result = generate(500);
        ASSERT_EQ(result.end, EventRunResult::End::completed) << result.message;
        const ReadFile read = read_les_houches(file(EventFormat::les_houches));
        ASSERT_EQ(read.events.size(), 500u);
        EXPECT_NEAR(read.cross_section, session, 1e-9 * session);
        for (const ReadEvent& event : read.events) {
            ASSERT_LT(momentum_violation(event), 1e-9);
            ASSERT_LT(shell_violation(event), 1e-9);
            EXPECT_NEAR(event.weight, session, 1e-9 * session);
        }
    }
}

TEST_F(Events, MuonAngleFollowsTheSessionsHistogram)
{
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 200);
    start_session([] { numeric_session.distributions.rows = {"C13 | -1 | 1"}; });
    if (HasFatalFailure()) return;
    const int bins = 10;
    const BinnedDistribution histogram = bin_distribution(numeric_session.histograms.at(0), bins);
    const long events = 4000;
    ASSERT_EQ(generate(events).end, EventRunResult::End::completed);
    std::vector<long> counts(bins, 0);
    for (const ReadEvent& event : read_les_houches(file(EventFormat::les_houches)).events) {
        const FourVector& beam = event.particles[0].p;
        const FourVector& muon = event.particles[2].p;
        const double cosine = (beam.px * muon.px + beam.py * muon.py + beam.pz * muon.pz) /
                              (spatial_length(beam) * spatial_length(muon));
        ++counts[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>((cosine + 1) / 2 * bins)))];
    }
    double total = 0;
    for (double v : histogram.values) total += v;
    double chi2 = 0;
    for (int b = 0; b < bins; ++b) {
        const double share = histogram.values[static_cast<std::size_t>(b)] / total;
        const double share_error = histogram.errors[static_cast<std::size_t>(b)] / total;
        const double expected = events * share;
        chi2 += std::pow(counts[static_cast<std::size_t>(b)] - expected, 2) /
                (expected + std::pow(events * share_error, 2));
    }
    // 10 bins: above 29.6 with probability 0.001.
    EXPECT_LT(chi2, 29.6);
}

TEST_F(Events, SubprocessesShareTheEventsAsTheirCrossSections)
{
    calculate_composite(standard_model, {{{"u", "d"}, {"U", "D"}}}, {"e2", "E2"}, 200);
    start_session();
    if (HasFatalFailure()) return;
    ASSERT_EQ(interpreter.subprocesses.size(), 2u);
    const long events = 3000;
    const EventRunResult result = generate(events);
    ASSERT_EQ(result.end, EventRunResult::End::completed) << result.message;
    ASSERT_EQ(result.subprocesses.size(), 2u);
    long first = 0;
    for (const ReadEvent& event : read_les_houches(file(EventFormat::les_houches)).events)
        first += event.process == result.subprocesses[0].subprocess;
    const double share = result.subprocesses[0].cross_section / result.cross_section;
    EXPECT_GT(share, 0.6) << "u U -> mu mu is the larger one";
    EXPECT_NEAR(first, events * share, 4 * std::sqrt(events * share * (1 - share)));
}

TEST_F(Events, GluonFusionFlowsFollowTheDiagramsThatChoseThem)
{
    calculate(standard_model, {"G", "G"}, {"t", "T"}, 500);
    start_session();
    if (HasFatalFailure()) return;
    ASSERT_EQ(generate(2000).end, EventRunResult::End::completed);
    const TreeShape shape{2, 2};
    const EventColours colours = event_colours(1, shape);
    // The s-channel gluon has both orders of the two gluons along the top
    // line, the t- and u-channel tops one each.
    ASSERT_EQ(colours.flows.size(), 2u);
    ASSERT_EQ(colours.diagrams.size(), 3u);
    std::vector<double> expected(2, 0), variance(2, 0);
    std::vector<long> counts(2, 0);
    for (const ReadEvent& event : read_les_houches(file(EventFormat::les_houches)).events) {
        ASSERT_TRUE(valid_colour_flow(event));
        ColourFlow flow{{{0, 0}}};
        for (const ReadParticle& p : event.particles) flow.tags.push_back(p.colours);
        const auto found = std::find(colours.flows.begin(), colours.flows.end(), flow);
        ASSERT_NE(found, colours.flows.end());
        ++counts[static_cast<std::size_t>(found - colours.flows.begin())];
        int status = 0;
        const std::vector<double> p = flow_probabilities(colours, 1, momenta_of(event), status);
        ASSERT_EQ(status, 0);
        for (std::size_t f = 0; f < 2; ++f) {
            expected[f] += p[f];
            variance[f] += p[f] * (1 - p[f]);
        }
    }
    EXPECT_NEAR(counts[0], expected[0], 4 * std::sqrt(variance[0]));
}

// The flows of every Feynman diagram with its squared diagram: how many
// each diagram has (the multiset, sorted) and how many distinct ones the
// subprocess has.  A quark-gluon vertex has one way, a three-gluon vertex
// two; colourless lines pass the quark line on.  Of G,G -> G,G the stored
// t-channel diagram is also the u-channel one with the outgoing gluons
// exchanged; the s-channel one is the same diagram after the exchange.
TEST_F(Events, DiagramsHaveTheirLeadingColourFlows)
{
    struct Case {
        std::vector<std::string> in, out;
        std::vector<std::size_t> per_diagram;
        std::size_t distinct;
    };
    const std::vector<Case> cases{
        {{"G", "G"}, {"t", "T"}, {1, 1, 2}, 2},
        {{"G", "G"}, {"G", "G"}, {4, 4, 4}, 6},
        {{"u", "U"}, {"t", "T"}, {1, 1, 1, 1}, 2},
        {{"e1", "E1"}, {"e2", "E2"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in[0] + "," + c.in[1] + " -> " + c.out[0] + "," + c.out[1]);
        calculate(standard_model, c.in, c.out, 500);
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        const EventColours colours = event_colours(1, {2, 2});
        std::vector<std::size_t> per_diagram;
        for (const EventColours::Diagram& d : colours.diagrams) per_diagram.push_back(d.flows.size());
        std::sort(per_diagram.begin(), per_diagram.end());
        EXPECT_EQ(per_diagram, c.per_diagram);
        EXPECT_EQ(colours.flows.size(), c.distinct);
        for (const ColourFlow& flow : colours.flows) {
            ReadEvent event;
            for (std::size_t k = 1; k < flow.tags.size(); ++k)
                event.particles.push_back({0, k <= 2, flow.tags[k], {}, 0});
            EXPECT_TRUE(valid_colour_flow(event));
        }
    }
}

TEST_F(Events, HepMC3FileHoldsTheSameEvents)
{
    calculate(standard_model, {"G", "G"}, {"t", "T"}, 500);
    start_session();
    if (HasFatalFailure()) return;
    start_random_stream(7);
    ASSERT_EQ(generate(200).end, EventRunResult::End::completed);
    start_random_stream(7);
    ASSERT_EQ(generate(200, EventFormat::hepmc3).end, EventRunResult::End::completed);
    const ReadFile lhe = read_les_houches(file(EventFormat::les_houches));
    const ReadFile hepmc = read_hepmc3(file(EventFormat::hepmc3));
    ASSERT_EQ(hepmc.events.size(), lhe.events.size());
    EXPECT_NEAR(hepmc.cross_section, lhe.cross_section, 1e-9 * lhe.cross_section);
    for (std::size_t e = 0; e < lhe.events.size(); ++e) {
        ASSERT_EQ(hepmc.events[e].particles.size(), lhe.events[e].particles.size());
        for (std::size_t k = 0; k < lhe.events[e].particles.size(); ++k) {
            const ReadParticle &a = hepmc.events[e].particles[k], &b = lhe.events[e].particles[k];
            EXPECT_EQ(a.pdg, b.pdg);
            EXPECT_EQ(a.incoming, b.incoming);
            EXPECT_EQ(a.colours, b.colours);
            EXPECT_NEAR(a.p.e, b.p.e, 1e-12 * b.p.e);
            EXPECT_NEAR(a.p.pz, b.p.pz, 1e-12 * b.p.e);
        }
    }
}

TEST_F(Events, StopKeepsTheEventsSoFarInACompleteFile)
{
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 200);
    start_session();
    if (HasFatalFailure()) return;
    for (EventFormat format : {EventFormat::les_houches, EventFormat::hepmc3}) {
        EventCounter counter;
        counter.stop_after = 17;
        const EventRunResult result = generate(1000, format, counter);
        EXPECT_EQ(result.end, EventRunResult::End::stopped);
        EXPECT_EQ(result.events, 17);
        const ReadFile read =
            format == EventFormat::les_houches ? read_les_houches(file(format)) : read_hepmc3(file(format));
        EXPECT_EQ(read.events.size(), 17u);
    }
}

// Weights w(u) = 3 u^2 of a uniform u (mean 1) in one source and 1 in
// another of three times the cross section: the accepted u follow the
// density 3 u^2, the sources share the events 1 : 3, and a maximum found
// too low is exceeded, counted and raised.
TEST(Unweighting, AcceptedPointsFollowTheWeights)
{
    start_random_stream(3);
    std::vector<UnweightingSource> sources{{1, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
    double u = 0;
    const WeightedDraw draw = [&](int s) {
        u = uniform_random();
        return s == 0 ? 3 * u * u : 1.0;
    };
    survey_maximum(sources, 0, 10, draw);
    survey_maximum(sources, 1, 10, draw);
    const double surveyed = sources[0].max_weight;
    const VegasRandom random = [] { return uniform_random(); };
    const int bins = 10;
    std::vector<long> counts(bins, 0);
    long first = 0;
    const long events = 40000;
    for (long k = 0; k < events; ++k)
        if (next_event(sources, 1.0, draw, random) == 0) {
            ++first;
            ++counts[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>(u * bins)))];
        }
    EXPECT_NEAR(first, events / 4.0, 4 * std::sqrt(events * 0.25 * 0.75));
    EXPECT_GT(sources[0].exceeded, 0) << "ten points do not find the maximum 3";
    EXPECT_GT(sources[0].max_weight, surveyed);
    EXPECT_EQ(sources[1].exceeded, 0);
    double chi2 = 0;
    for (int b = 0; b < bins; ++b) {
        const double share = (std::pow(b + 1.0, 3) - std::pow(b, 3)) / std::pow(bins, 3);
        chi2 += std::pow(counts[static_cast<std::size_t>(b)] - first * share, 2) / (first * share);
    }
    // The first points, accepted against a maximum found too low, are few.
    EXPECT_LT(chi2, 29.6);
    std::vector<UnweightingSource> without_cross_section{{0, 1, 0, 0, 0}};
    EXPECT_EQ(next_event(without_cross_section, 1.0, draw, random), -1);
}

}  // namespace

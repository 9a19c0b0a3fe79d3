// Generation of unweighted events (see event_run.h).
#include "dialogues/event_run.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "base/string_utilities.h"
#include "base/work_paths.h"
#include "diagrams/process.h"
#include "dialogues/numeric_session.h"
#include "model/model_state.h"
#include "numeric/event_colours.h"
#include "numeric/hepmc3_output.h"
#include "numeric/interpreter.h"
#include "numeric/les_houches_writer.h"
#include "numeric/pdg_codes.h"
#include "numeric/qcd_coupling.h"
#include "numeric/util/random.h"

namespace {

// Produces a file of unweighted events from all subprocesses that have a cross section.
// generate_events first adapts a Vegas run for each subprocess but the current one, whose run the
// caller supplies, then gathers cross sections and colour flows, surveys the weights, and finally
// draws, converts and writes one event at a time. The numeric session is shared state:
// serve_subprocess must have switched it to a subprocess before points of that subprocess are
// drawn or its beam densities evaluated. SessionKept puts the session back however the generation
// ends.
double square(double x) { return x * x; }

// One subprocess taking part: its Vegas run (the menu's for the current
// one), the exponents of its beams, its colour flows and its last point.
struct Participant {
    int subprocess = 0;
    // Points either to the caller's run or to the one own_run holds. Moving a Participant keeps it
    // valid, since the owned run stays where it is on the heap.
    VegasRun* run = nullptr;
    std::unique_ptr<VegasRun> own_run;
    // A value above 0 marks a beam with a structure function; beam_masses and make_event both test
    // for that.
    std::array<double, 2> beta{};
    EventColours colours;
    VegasEventPoint point;
};

// The beams' structure functions serve the incoming particles of the
// subprocess about to draw points: each parton kind finds the parton of
// that subprocess.
std::array<double, 2> serve_subprocess(int s)
{
    // These are session globals, so the last call decides which subprocess later draws and
    // beam_value calls work for. A decay has no beams to prepare and returns zeros.
    numeric_session.subprocess = s;
    numeric_session.subprocess_text = subprocess_text(s);
    std::array<double, 2> beta{};
    if (interpreter.nin != 2) return beta;
    for (int beam = 1; beam <= 2; ++beam) {
        std::string particle;
        particle_info(s, beam, &particle, nullptr);
        beta[static_cast<std::size_t>(beam - 1)] =
            beam_exponent(numeric_session.structure_functions, beam, particle, interpreter.energy).prepared.beta;
    }
    return beta;
}

// The mass of each beam particle: the kind's for a beam with a structure
// function, else the incoming particle's own.
std::array<double, 2> beam_masses(int s, const std::array<double, 2>& beta)
{
    std::array<double, 2> masses{};
    for (int beam = 1; beam <= 2; ++beam) {
        double mass = 0;
        particle_info(s, beam, nullptr, &mass);
        masses[static_cast<std::size_t>(beam - 1)] =
            beta[static_cast<std::size_t>(beam - 1)] > 0 ? beam_mass(numeric_session.structure_functions, beam) : mass;
    }
    return masses;
}

// The beam momentum in the centre-of-mass frame of the beams.
double beam_momentum(const std::array<double, 2>& masses)
{
    const double s = square(interpreter.energy);
    // The two-body formula p = sqrt(lambda) / (2 E). With E = 10 and massless beams, s is 100,
    // lambda 10000 and p = 100 / 20 = 5. With E = 5 and masses 3 and 4, lambda is 0 - 576, which
    // the max below turns into p = 0 rather than the root of a negative number.
    const double lambda = square(s - square(masses[0]) - square(masses[1])) - 4 * square(masses[0] * masses[1]);
    return std::sqrt(std::max(0.0, lambda)) / (2 * interpreter.energy);
}

// The beam's particle number: a proton or antiproton for the parton
// kinds, the radiating electron or positron of ISR and of the photon
// kinds, else the incoming particle of the first subprocess.
int beam_pdg(int beam)
{
    const BeamStructure& b = numeric_session.structure_functions.beam(beam);
    std::string particle;
    particle_info(1, beam, &particle, nullptr);
    switch (b.kind) {
    case StructureKind::none:
    case StructureKind::placeholder:
    case StructureKind::isr: return pdg_code(particle);
    case StructureKind::equivalent_photon:
    // In the PDG numbering 11 is the electron and -11 the positron, hence the minus for a positive
    // charge.
    case StructureKind::laser_photons: return b.photon.charge > 0 ? -11 : 11;
    default:
        return beam_name(numeric_session.structure_functions, beam).find("AntiProton") != std::string::npos ? -2212
                                                                                                             : 2212;
    }
}

// Describes the run as a whole for the head of the event file, so it needs the finished reports
// and the totals before the writer is opened.
EventRun run_description(const std::vector<EventSubprocessReport>& reports, double total, double error)
{
    EventRun run;
    std::string model_name = model.tables[0].name;
    run.model = trim(model_name);
    run.process_text = diagrams.process.text;
    run.cross_section = total;
    run.error = error;
    for (const EventSubprocessReport& r : reports)
        run.processes.push_back({r.subprocess, r.text, r.cross_section, r.error});
    // A decay has one incoming particle, taken at rest: its energy is its mass, and the second
    // beam stays 0.
    if (interpreter.nin == 1) {
        std::string name;
        double mass = 0;
        particle_info(1, 1, &name, &mass);
        run.beam_pdg = {pdg_code(name), 0};
        run.beam_energy = {mass, 0};
        return run;
    }
    StructureFunctionState& functions = numeric_session.structure_functions;
    std::array<double, 2> masses{};
    for (int beam = 1; beam <= 2; ++beam) {
        const std::size_t b = static_cast<std::size_t>(beam - 1);
        particle_info(1, beam, nullptr, &masses[b]);
        // The particle's own mass, just read, stands for a beam without structure function;
        // otherwise the mass and name of the beam replace it.
        if (functions.beam(beam).kind == StructureKind::none) continue;
        masses[b] = beam_mass(functions, beam);
        run.structure_functions[b] = beam_name(functions, beam);
    }
    const double pcm = beam_momentum(masses), y = numeric_session.rapidity;
    for (int beam = 1; beam <= 2; ++beam) {
        const std::size_t b = static_cast<std::size_t>(beam - 1);
        const double e = std::sqrt(pcm * pcm + masses[b] * masses[b]), pz = beam == 1 ? pcm : -pcm;
        // Boost from the centre-of-mass frame to the lab by rapidity y, beam 2 moving along -z.
        // With massless beams, pcm = 5 and y = ln 2, cosh is 1.25 and sinh 0.75, giving energies
        // 6.25 + 3.75 = 10 and 6.25 - 3.75 = 2.5; 4 * 10 * 2.5 is again 10 squared.
        run.beam_energy[b] = e * std::cosh(y) + pz * std::sinh(y);
        run.beam_pdg[b] = beam_pdg(beam);
    }
    return run;
}

// Finds the model variable EE and returns its square over 4 pi, so 0.3128 gives about 0.0078. The
// result is -1 when no variable has that name.
double alpha_qed()
{
    for (std::size_t k = 1; k < interpreter.parameters->size() && k < interpreter.variables.size(); ++k)
        if (interpreter.variables[k].name == "EE") return square(interpreter.variables[k].value) / (4 * std::numbers::pi);
    return -1;
}

// The event of the participant's last point, in the lab frame.
Event make_event(const Participant& p, double weight)
{
    const int s = p.subprocess;
    const std::vector<FourVector>& momenta = p.point.momenta;
    const int n = static_cast<int>(momenta.size()), nin = interpreter.nin;
    Event event;
    event.process = s;
    event.weight = weight;
    PhaseSpacePoint point;
    point.nin = nin;
    point.n = n;
    // Slots count from 1 and momenta from 0, so slot 0 stays unused and particle k takes momenta[k
    // - 1].
    point.slots.assign(static_cast<std::size_t>(n) + 1, {});
    for (int k = 1; k <= n; ++k) point.slots[static_cast<std::size_t>(k)] = momenta[static_cast<std::size_t>(k - 1)];
    event.scale = qcd_scale(point);
    event.alpha_s = alpha_s(event.scale);
    event.alpha_qed = alpha_qed();
    int status = 0;
    // One flow is picked at random for the whole event, so that the tags of its particles match
    // each other. Without a flow the particles keep their default colours.
    const std::optional<int> flow = choose_colour_flow(p.colours, s, momenta, [] { return uniform_random(); }, status);
    for (int k = 1; k <= n; ++k) {
        EventParticle particle;
        std::string name;
        particle_info(s, k, &name, &particle.mass);
        particle.pdg = pdg_code(name);
        particle.momentum = momenta[static_cast<std::size_t>(k - 1)];
        if (k <= nin) particle.status = event_status::incoming;
        else particle.mothers = {1, nin == 2 ? 2 : 1};
        if (flow) particle.colours = p.colours.flows[static_cast<std::size_t>(*flow)].tags[static_cast<std::size_t>(k)];
        event.particles.push_back(particle);
    }
    if (nin == 2) {
        // x of each beam from its parton's momentum along the beam in the
        // centre-of-mass frame of the beams, which the sampling set to x pcm.
        const double pcm = beam_momentum(beam_masses(s, p.beta)), y = numeric_session.rapidity;
        StructureFunctionState& functions = numeric_session.structure_functions;
        // Must be set before beam_value below, so that the density belongs to this event's scale.
        functions.parton_scale = event.scale;
        for (std::size_t b = 0; b < 2; ++b) {
            if (p.beta[b] <= 0) continue;
            const FourVector& q = momenta[b];
            // Undoes the lab boost, then divides by the beam momentum. With y = ln 2 and pcm = 5,
            // a massless parton with pz = e = 4 in the lab has 4 * 1.25 - 4 * 0.75 = 2 in the
            // beams' frame, so x = 0.4. The absolute value serves beam 2, which runs along -z.
            const double x = std::fabs(q.pz * std::cosh(y) - q.e * std::sinh(y)) / pcm;
            event.x[b] = x;
            // beam_value is f(x) divided by the factor the sampling supplies.
            event.x_density[b] = x * beam_value(functions, static_cast<int>(b) + 1, x) * p.beta[b] *
                                 std::pow(1 - x, p.beta[b] - 1);
        }
    }
    return event;
}

// Shared by open_writer and the result, so the name told to the user is that of the file written.
std::string event_target(const EventSettings& settings)
{
    return settings.file.empty() ? results_file(default_event_file(settings.format)) : settings.file;
}

std::unique_ptr<EventFileWriter> open_writer(const EventSettings& settings, const EventRun& run)
{
    const std::string target = event_target(settings);
    if (settings.format == EventFormat::hepmc3) return std::make_unique<HepMC3Writer>(target, run);
    return std::make_unique<LesHouchesWriter>(target, run);
}

// The session's current subprocess and its distributions, which the runs
// of the other subprocesses fill, as they were before the generation.
class SessionKept {
public:
    SessionKept() : subprocess_(numeric_session.subprocess), histograms_(numeric_session.histograms) {}
    // Runs on each return and when an exception passes through, so the caller finds its subprocess
    // and histograms again. Serving the old subprocess also sets its beams up anew.
    ~SessionKept()
    {
        serve_subprocess(subprocess_);
        numeric_session.histograms = std::move(histograms_);
    }
    // A copy would restore the session a second time, from its own histograms.
    SessionKept(const SessionKept&) = delete;
    SessionKept& operator=(const SessionKept&) = delete;
    int subprocess() const { return subprocess_; }

private:
    int subprocess_;
    std::vector<Histogram> histograms_;
};

}  // namespace

std::string default_event_file(EventFormat format)
{
    return format == EventFormat::hepmc3 ? "events.hepmc" : "events.lhe";
}

EventRunResult generate_events(VegasRun& current, const TreeShape& shape, const EventSettings& settings,
                               EventWatcher& watcher)
{
    EventRunResult result;
    // Must be made before the first serve_subprocess, which overwrites the current subprocess
    // number.
    const SessionKept kept;
    const int current_subprocess = kept.subprocess();
    const int count = static_cast<int>(interpreter.subprocesses.size());
    std::vector<Participant> participants;
    for (int s = 1; s <= count; ++s) {
        Participant p;
        p.subprocess = s;
        if (s == current_subprocess) {
            // The menu's run has its grid and statistic already, so it is not adapted again.
            p.run = &current;
        } else {
            watcher.adapting(s);
            serve_subprocess(s);
            p.own_run = std::make_unique<VegasRun>(settings.threads);
            p.run = p.own_run.get();
            const VegasPreparation preparation = p.run->prepare();
            // A subprocess below its threshold has no cross section.
            if (preparation.code == -1) continue;
            if (preparation.code != 0) {
                result.end = EventRunResult::End::refused;
                result.message = " Subprocess " + subprocess_text(s) + ":$" + preparation.message;
                return result;
            }
            const VegasRunOutcome outcome = p.run->run(settings.iterations, settings.calls, watcher);
            // An incomplete adaptation ends everything here, before a writer exists, so no file is
            // made.
            if (outcome.end != VegasRunEnd::completed) {
                result.end = EventRunResult::End::aborted;
                return result;
            }
        }
        participants.push_back(std::move(p));
    }
    std::vector<UnweightingSource> sources;
    // participants, sources and result.subprocesses are filled in the same order, so index k means
    // the same subprocess in all three. It is not the subprocess number, since those below
    // threshold were left out.
    for (Participant& p : participants) {
        p.beta = serve_subprocess(p.subprocess);
        p.colours = event_colours(p.subprocess, shape);
        const VegasStatistic& statistic = p.run->statistic();
        EventSubprocessReport report{p.subprocess, subprocess_text(p.subprocess), weighted_mean(statistic),
                                     weighted_error(statistic), {}};
        result.cross_section += report.cross_section;
        // Independent errors add in quadrature: 3 and 4 give 5.
        result.error = std::hypot(result.error, report.error);
        result.subprocesses.push_back(report);
        sources.push_back({report.cross_section, 0, 0, 0, 0});
    }
    // No participant has index -1, so the first draw serves its subprocess; after that the session
    // is switched just when the draws pass to another one.
    int serving = -1;
    const WeightedDraw draw = [&](int k) {
        Participant& p = participants[static_cast<std::size_t>(k)];
        if (serving != k) {
            serve_subprocess(p.subprocess);
            serving = k;
        }
        // The whole point is kept, not just its weight, because make_event needs the momenta of
        // the draw that was accepted.
        p.point = p.run->draw_point();
        return p.point.weight;
    };
    for (std::size_t k = 0; k < participants.size(); ++k)
        if (sources[k].cross_section > 0) survey_maximum(sources, static_cast<int>(k), settings.calls, draw);
    // Tested before the writer is opened, so a refusal leaves no file behind.
    if (result.cross_section <= 0) {
        result.end = EventRunResult::End::refused;
        result.message = " No events: the cross section is 0$";
        return result;
    }
    const EventRun run = run_description(result.subprocesses, result.cross_section, result.error);
    std::unique_ptr<EventFileWriter> writer = open_writer(settings, run);
    result.file = event_target(settings);
    const VegasRandom random = [] { return uniform_random(); };
    while (result.events < settings.events) {
        // Asked before each event, the first included; a stop leaves the loop and still reaches
        // the commit below, which completes the file with the events so far.
        if (watcher.events_stop_requested(result.events, settings.events)) {
            result.end = EventRunResult::End::stopped;
            break;
        }
        const int k = next_event(sources, settings.safety, draw, random);
        // Unweighted events all carry the total cross section as weight, so their mean weight is
        // the total: with 12.5 pb, each event has 12.5.
        writer->write(make_event(participants[static_cast<std::size_t>(k)], result.cross_section));
        ++result.events;
    }
    writer->commit();
    // Copied at the end because the reports were made before the survey and the draws, when the
    // sources held just their cross sections.
    for (std::size_t k = 0; k < participants.size(); ++k) result.subprocesses[k].unweighting = sources[k];
    return result;
}

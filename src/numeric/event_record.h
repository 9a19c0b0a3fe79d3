// Unweighted events as the event files hold them: the particles of one
// event (EventParticle, Event), what the file's head says of the run
// (EventRun), and the interface of the writers (EventFileWriter), which
// les_houches_writer.h and hepmc3_output.h implement.
//
// Units: GeV for momenta, masses and the scale, pb for cross sections (GeV
// for the width of a decay).  Momenta are in the laboratory frame.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "numeric/four_vector.h"

// Status codes of the Les Houches accord.
namespace event_status {
constexpr int incoming = -1;
constexpr int outgoing = 1;
}  // namespace event_status

struct EventParticle {
    int pdg = 0;
    int status = event_status::outgoing;
    std::array<int, 2> mothers{};  // 1-based positions in the event, 0 for none
    std::array<int, 2> colours{};  // colour and anticolour tag, 0 for none
    FourVector momentum;
    double mass = 0;
};

struct Event {
    int process = 1;  // the subprocess the event belongs to (1..S)
    double weight = 0;  // of an unweighted event: the run's cross section
    double scale = 0;   // the QCD scale of the event
    double alpha_qed = 0;
    double alpha_s = 0;
    // The energy fractions of the incoming partons (1 for a beam without
    // structure function) and x f(x) of the beams that have one (else 0).
    std::array<double, 2> x{1, 1};
    std::array<double, 2> x_density{};
    std::vector<EventParticle> particles;  // incoming first
};

// One subprocess as the head lists it.
struct EventProcess {
    int number = 1;
    std::string text;         // "u, U -> t, T"
    double cross_section = 0;
    double error = 0;
};

struct EventRun {
    std::array<int, 2> beam_pdg{};       // of the beams (for a decay, the decaying particle and 0)
    std::array<double, 2> beam_energy{};  // GeV, in the laboratory frame
    // The parton densities: 0 for none or for a grid without a number in
    // the common numbering; their names go into the head as text.
    std::array<int, 2> pdf_group{}, pdf_set{};
    std::array<std::string, 2> structure_functions;  // as the session names them, "" for none
    double cross_section = 0;  // of the whole process
    double error = 0;
    std::string model;
    std::string process_text;  // as typed
    std::vector<EventProcess> processes;
};

// A file of events: written through a temporary that commit renames into
// place complete with its closing lines; destroyed uncommitted it leaves
// nothing.  Writes that fail throw DiskError naming the file.
class EventFileWriter {
public:
    virtual ~EventFileWriter() = default;
    virtual void write(const Event& event) = 0;
    virtual void commit() = 0;
};

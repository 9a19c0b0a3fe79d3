// Generation of unweighted events for the whole process, drawing nothing
// and asking nothing (EventSettings, EventWatcher, generate_events): the
// "Generate events" item of the Vegas menu and the batch runs share it.
//
// The current subprocess comes with the Vegas run of the menu, whose grid
// has adapted; every other subprocess of the process gets a run of its
// own, prepared with the same settings (tables, structure functions, QCD
// scale) and adapted with the same Itmx and nCall.  Each subprocess's
// largest weight is then looked for among nCall points of its grid, and
// the events are unweighted against it (numeric/unweighting.h) across the
// subprocesses in proportion to their cross sections.  Each event carries
// the lab-frame momenta and masses, the incoming partons' x and x f(x),
// the QCD scale and alpha_s there, alpha = EE^2/(4 pi) of the model (-1
// without EE), and for coloured particles a leading-colour flow
// (numeric/event_colours.h).  The file is written through a temporary and
// renamed into place when complete, also after a stop, with the events made
// so far.
#pragma once

#include <string>
#include <vector>

#include "diagrams/diagram_tree.h"
#include "dialogues/vegas_run.h"
#include "numeric/unweighting.h"

enum class EventFormat { les_houches, hepmc3 };

struct EventSettings {
    long events = 1000;
    EventFormat format = EventFormat::les_houches;
    double safety = 1.2;  // the safety factor of the largest weight
    std::string file;     // the target path; empty for default_event_file in results/
    int iterations = 5;   // Itmx and nCall of the runs of the other subprocesses
    long calls = 10000;
    unsigned threads = 1;
};

// "events.lhe" or "events.hepmc".
std::string default_event_file(EventFormat format);

// Told how the generation goes; every call on the calling thread.
class EventWatcher : public VegasWatcher {
public:
    // Before the grid of another subprocess (1..S) adapts.
    virtual void adapting(int /*subprocess*/) {}
    // After each event: true to stop and keep the events made so far.
    virtual bool events_stop_requested(long /*done*/, long /*planned*/) { return false; }
};

struct EventSubprocessReport {
    int subprocess = 0;
    std::string text;
    double cross_section = 0, error = 0;
    UnweightingSource unweighting;
};

struct EventRunResult {
    enum class End {
        completed,
        stopped,  // the events so far are in the file
        aborted,  // stopped, or a pole met, before the first event: no file
        refused,  // message says why
    };
    End end = End::completed;
    std::string message;  // refused: a box text ("$" ending its lines)
    long events = 0;
    std::string file;
    double cross_section = 0, error = 0;
    std::vector<EventSubprocessReport> subprocesses;
};

// Generates settings.events events of the process; current is the
// adapted run of numeric_session's current subprocess (at least one
// iteration counted).  shape is the process's.  Throws DiskError naming
// the file when it cannot be written.
EventRunResult generate_events(VegasRun& current, const TreeShape& shape, const EventSettings& settings,
                               EventWatcher& watcher);

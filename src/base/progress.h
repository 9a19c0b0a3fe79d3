// How a long stage talks to whoever runs it.  The stage says how far it is
// (a report of its own type), asks between units of work whether the user
// wants it to stop, and mentions a failure it survives (one diagram that
// could not be calculated); failures that end it are thrown as StageError.
// The session implements these with its panels and boxes; tests and
// benchmarks use the silent default.
#pragma once

#include <string>

class Progress {
public:
    virtual ~Progress() = default;
    // Polled between units of work (a diagram, a phase-space point): true
    // when the user asked the stage to stop.
    virtual bool stop_requested() { return false; }
    // Asked when the work has grown past a limit (so many diagrams made so
    // far); false stops the stage as if the user had asked.
    virtual bool go_on(long /*done*/) { return true; }
    // A failure the stage survives; text is what the user should read.
    virtual void warning(const std::string& /*text*/) {}
};

// A stage's progress with its own report: Report holds what its panel shows.
template <class Report>
class StageProgress : public Progress {
public:
    virtual void report(const Report& /*how_far*/) {}
};

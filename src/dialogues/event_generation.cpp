// The "Generate events" dialogue (see event_generation.h).
#include "dialogues/event_generation.h"

#include <cstdio>

#include "base/stage_error.h"
#include "diagrams/process.h"
#include "dialogues/event_run.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/screen.h"

namespace {

// Shows a menu whose entries carry the present settings, lets the user change them and starts the
// generation. The settings sit in choices, which outlives a call of the menu; generate copies
// them, together with the caller's Vegas numbers, into the EventSettings for generate_events. A
// ProgressWatcher goes along to draw the bar and to pass the user's stop request back. The outcome
// returns either as a result, shown through report_text or its own message, or as a DiskError,
// shown in a box naming the file.
constexpr int box_x = 15, box_y = 15;

// What the menu keeps for the program run.
struct EventChoices {
    long events = 10000;
    EventFormat format = EventFormat::les_houches;
    double safety = 1.2;
};
EventChoices choices;

const char* format_name(EventFormat format) { return format == EventFormat::hepmc3 ? "HepMC3" : "Les Houches"; }

// Built anew for each showing of the menu, so a changed choice appears at once.
std::string menu_text()
{
    std::string events = " Events  = N1", format = " Format  = F1", safety = " Safety  = S1";
    fill_placeholder(events, "N1", "%-10ld", choices.events);
    fill_placeholder(format, "F1", "%-11s", format_name(choices.format));
    fill_placeholder(safety, "S1", "%-6.3g", choices.safety);
    return menu_items(24, {" Start generation", events, format, safety});
}

// The progress bar over the adaptation and the events; Esc stops either.
class ProgressWatcher : public EventWatcher {
public:
    void adapting(int) override { progress_bar(0, 1); }
    void iteration_started(int, long planned) override { progress_bar(0, planned); }
    bool stop_requested(long done, long planned) override { return progress_bar(done, planned) != 0; }
    bool events_stop_requested(long done, long planned) override
    {
        // No iteration_started call precedes the events, so the first poll, with done at 0, draws
        // the empty bar itself.
        if (done == 0) progress_bar(0, planned);
        return progress_bar(done, planned) != 0;
    }
};

std::string formatted(const char* format, auto... values)
{
    // At most 159 characters are kept; snprintf cuts a longer text instead of writing past the
    // array.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string report_text(const EventRunResult& result)
{
    if (result.end == EventRunResult::End::aborted) return " Stopped before the first event:$ no file is written$";
    std::string text = formatted(" %ld events%s in$ %s$", result.events,
                                 result.end == EventRunResult::End::stopped ? " (stopped)" : "", result.file.c_str());
    text += formatted(" Cross section %.4E +- %.2E$", result.cross_section, result.error);
    long exceeded = 0;
    // Summed over the subprocesses taking part: counts of 2, 0 and 1 are reported as 3.
    for (const EventSubprocessReport& s : result.subprocesses) exceeded += s.unweighting.exceeded;
    text += formatted(" Weights above the maximum: %ld$", exceeded);
    return text;
}

void generate(VegasRun& run, int itmx, long ncall, unsigned threads)
{
    EventSettings settings;
    settings.events = choices.events;
    settings.format = choices.format;
    settings.safety = choices.safety;
    settings.iterations = itmx;
    settings.calls = ncall;
    settings.threads = threads;
    ProgressWatcher watcher;
    const TreeShape shape{diagrams.process.incoming, diagrams.process.outgoing_count};
    try {
        const EventRunResult result = generate_events(run, shape, settings, watcher);
        // A refused run brings its reason in message; the other ends, including stopped and
        // aborted, are worded by report_text.
        message_box(box_x, box_y, result.end == EventRunResult::End::refused ? result.message : report_text(result));
    } catch (const DiskError& failure) {
        message_box(box_x, box_y, " Cannot write$ " + failure.file + "$");
    }
}

}  // namespace

void event_generation_menu(VegasRun& run, int itmx, long ncall, unsigned threads)
{
    SavedRect saved;
    for (int position = 1;;) {
        menu_help(50, 9, "", menu_text(), "n_evt_*", saved, position);
        switch (position) {
        case 0: return;
        case 1: generate(run, itmx, ncall, threads); break;
        case 2:
            // The edit works on a copy, so a cancelled entry leaves the choice as it was. A number
            // below 1 gets the box and the prompt again.
            for (long typed = choices.events; read_long(50, 10, "Enter new value ", typed, true);) {
                if (typed >= 1) {
                    choices.events = typed;
                    break;
                }
                message_box(box_x, box_y, " At least one event$");
            }
            break;
        case 3:
            choices.format = choices.format == EventFormat::les_houches ? EventFormat::hepmc3 : EventFormat::les_houches;
            break;
        case 4:
            // Same pattern as for the events: 1 is accepted, while 0.9 brings the box and another
            // prompt.
            for (double typed = choices.safety; read_double(50, 10, "Enter new value ", typed, true);) {
                if (typed >= 1) {
                    choices.safety = typed;
                    break;
                }
                message_box(box_x, box_y, " The safety factor is at least 1$");
            }
            break;
        }
        restore_rect(saved);
    }
}

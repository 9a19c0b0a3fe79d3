// The code writers on the screen: the bar at the foot of the screen that the
// walk over the stored results fills, the C and Fortran writers' panels of
// the diagram files, the screen of a code writer when memory runs out, and
// the box of a writer whose file could not be written.  Offers
// ResultWalkBar, COutputPanel, FortranOutputPanel, show_heap_empty and
// show_output_not_written.
#pragma once

#include <string>

#include "output/c_writer.h"
#include "output/result_walk.h"
#include "terminal/screen.h"

// The progress bar of the terminal kit, drawn empty at {0, total} and filled
// as the diagrams are done; a stop key, polled when the bar grows, asks the
// walk to stop.
class ResultWalkBar : public StageProgress<WalkReport> {
public:
    void report(const WalkReport& how_far) override;
    bool stop_requested() override { return interrupted_; }

private:
    bool interrupted_ = false;
};

// " C Source Codes ", white on blue at column 25, row 10: the process (its
// first 12 characters), the diagrams in all, the share written before the
// current one and its number, over "Press Esc to stop".  Drawn at the first
// report; what it covers comes back when the panel goes.  A stop key,
// polled before every diagram, asks the writer to stop.
class COutputPanel : public StageProgress<COutputReport> {
public:
    COutputPanel() = default;
    COutputPanel(const COutputPanel&) = delete;
    COutputPanel& operator=(const COutputPanel&) = delete;
    ~COutputPanel() override;

    void report(const COutputReport& how_far) override;
    bool stop_requested() override;

private:
    void draw_frame(const COutputReport& how_far);

    SavedRect saved_;
};

// " FORTRAN Source Codes " from row 17 at the left, its title and its
// "Press Esc to stop" yellow on blue, its rows red on grey, the values at
// column 20; otherwise as the C writer's panel.
class FortranOutputPanel : public StageProgress<CodeOutputReport> {
public:
    FortranOutputPanel() = default;
    FortranOutputPanel(const FortranOutputPanel&) = delete;
    FortranOutputPanel& operator=(const FortranOutputPanel&) = delete;
    ~FortranOutputPanel() override;

    void report(const CodeOutputReport& how_far) override;
    bool stop_requested() override;

private:
    SavedRect saved_;
};

// "Heep is empty!!!" at the top left in the colours of the moment, then a
// wait for a key: what the C writer's OutOfMemory shows before the session
// ends.
void show_heap_empty();

// The box of a writer that stopped because file could not be created or
// written (a full disk, most often): none of the files of that output was
// kept in results.
void show_output_not_written(const std::string& file);

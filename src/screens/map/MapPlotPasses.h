#pragma once
// The live map's passes over every active job (the pick-ups or the
// deliveries of the ticked options), run in slices across turns of the
// event loop: a big day's pass takes far longer than a turn may. A pass
// takes the keys of the active jobs in their list order when it starts and
// the window's options and server time of that moment; each slice draws the
// next jobs, looked up again by key (a job gone meanwhile is skipped: its
// removal took its dots off; one come meanwhile was drawn as it came) until
// the turn's slices have run `sliceNs` (core/TurnSlice.h: other work in
// slices shares the turn), and hands its commands to the page at its end, so the
// first dots show at once. Passes run one after another in the order they
// were asked for, so the page gets the commands one whole pass would give,
// in the same order and at the same places.
#include "core/DateHelpers.h"
#include "core/TurnSlice.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QObject;
class TListJob;

// The options a pass plots by, as they stood when it was asked for.
struct TPlotOptions {
    bool pickups = false;     // unallocated pick-ups
    bool allocated = false;   // allocated pick-ups
    bool deliveries = false;
    bool myJobsOnly = false;
    bool allDrivers = false;  // "Show not just my Drivers"
};

class TMapPlotPasses
{
public:
    enum class Kind { Pickups, Deliveries };
    struct Host {
        // One job of a pass.
        std::function<void(Kind, const TListJob &, const TPlotOptions &, TDateTime now)> plot;
        // Around each slice (the window holds its page commands meanwhile).
        std::function<void()> sliceBegins;
        std::function<void()> sliceEnds;
    };
    explicit TMapPlotPasses(Host host);
    TMapPlotPasses(const TMapPlotPasses &) = delete;
    TMapPlotPasses &operator=(const TMapPlotPasses &) = delete;

    // Queues a pass over the active jobs as they stand; the first slice of
    // the first pass runs at once.
    void Start(Kind kind, const TPlotOptions &options, TDateTime now);
    // A pass is under way.
    bool Running() const { return !m_passes.empty(); }
    // Runs every queued pass to its end now.
    void Finish();
    // Forgets every queued pass (a fresh page, the window closing).
    void Stop();
    // Slices run so far (tests).
    int Slices() const { return m_slices; }

    // The longest a slice runs; a slice draws at least one job. Half the
    // usual share of a turn: the turns a pass runs in also paint the lists
    // the pushed changes move (a few milliseconds on a big day), and a pass
    // is in no hurry; a big day's pass takes a few more turns, and a turn
    // the machine stalls in stays within a frame.
    qint64 sliceNs = TTurnSlice::WorkNs / 2;

private:
    struct Pass {
        Kind kind;
        TPlotOptions options;
        TDateTime now;
        std::vector<std::pair<int, int>> keys;
        size_t next = 0;
    };
    // Draws jobs for at most `budgetNs` (below 0: to the end of every pass).
    void RunSlice(qint64 budgetNs);

    Host m_host;
    std::deque<Pass> m_passes;
    QTimer m_timer;
    int m_slices = 0;
};

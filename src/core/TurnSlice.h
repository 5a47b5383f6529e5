#pragma once
// The share of a turn of the main thread's event loop that work going on
// across turns takes: the pushed lists' replay, the live map's passes over
// every job, the builders' first fills and the late jobs' scan each run in
// slices, a few steps at a time, and several of them often fall in one turn.
// Their slices share the turn instead of adding up: a turn begins with each
// pass of the event loop and with each tick of a marker timer of a
// millisecond that runs while slices do, the turn's clock runs from its
// first slice (or the tick), and each slice ends once that clock has
// passed its own limit, after at least one step of its own (so that each
// goes on). A slice with a limit belongs to the main thread; one without
// (work finished at once) may run on any.
//
// Work that goes on in a later turn resumes from a timer (NextTurn, or a
// timer of its own), never from a posted call: a posted call runs in the
// loop's very next pass, before the timers that are due, so the two would
// hold the thread as one block.
//
//   TTurnSlice slice(TTurnSlice::WorkNs);   // a negative limit: no limit
//   while (more && !slice.Over())
//       DoOneStep();
#include <QtGlobal>

#include <functional>

class QObject;

class TTurnSlice
{
public:
    // The limit of the work done in slices in the background of the day (a
    // map pass, a fill, a scan): well within one frame of the screen (16 ms),
    // with room for the painting and the pushed changes of the same turn.
    static constexpr qint64 WorkNs = 8'000'000;

    // A slice that ends once the turn's clock has passed `limitNs` (never
    // when it is negative).
    explicit TTurnSlice(qint64 limitNs);
    ~TTurnSlice();
    TTurnSlice(const TTurnSlice &) = delete;
    TTurnSlice &operator=(const TTurnSlice &) = delete;

    // Whether the slice has ended: false for its first step; then true once
    // the turn's clock has passed the limit (never without a limit).
    bool Over();

    // How long the slices of this turn have run (the turn's clock), in
    // nanoseconds.
    static qint64 TurnNs();

    // Work a timer does at once (a pass over every job of the day) takes a
    // turn of its own: false when the slices of this turn have already run
    // `limitNs`, or another such pass has taken it (the caller does it in a
    // later turn instead, from NextTurn, and the slices of the turns after
    // give way to it, their first step only, until it has run); otherwise
    // true, the turn's clock started when it is the turn's first, so that
    // the slices after it leave it room.
    static constexpr qint64 PassRoomNs = 2'000'000;
    static bool Room(qint64 limitNs = PassRoomNs);

    // What a turn should hold the thread at most, its slices and the work
    // that follows them in the same turn (the painting and re-sorts of what
    // they changed): well within the 50 ms a despatcher takes for at once.
    static constexpr qint64 TurnGoalNs = 40'000'000;
    // What a turn of work the despatcher watches live (a pushed change)
    // should hold the thread at most: within a frame of the screen.
    static constexpr qint64 FrameGoalNs = 14'000'000;
    // The least a slice under WithinTurn takes (besides its first step).
    static constexpr qint64 LeastSliceNs = 2'000'000;
    // `limitNs`, or less where the work that followed the slices of recent
    // turns would take a turn past `goalNs`: a machine on which painting
    // costs more hands over less a turn, not a longer turn. At least
    // LeastSliceNs.
    static qint64 WithinTurn(qint64 limitNs, qint64 goalNs = TurnGoalNs);
    // How long the work that followed the slices of recent turns took (ns):
    // the longest of the last turns that ran slices, fading by a quarter
    // with each such turn (turns without slices leave it: the machine's
    // pace is not forgotten while nothing is handed over).
    static qint64 TailNs();

    // Runs `work` in a later turn, from a timer, while `context` lives.
    static void NextTurn(QObject *context, std::function<void()> work);

    // Room() for a pass that, finding none, is tried again from NextTurn
    // (`retry`, while `context` lives): the caller stops when it is false.
    static bool RoomOrRetry(QObject *context, std::function<void()> retry);

private:
    qint64 m_limitNs;
    bool m_first = true;
};

#include "core/TurnSlice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
// The turns of the main thread's event loop, as short timers see them:
// each pass of the loop (when it is about to wait for events) begins one,
// and so does each tick of a marker timer of a millisecond that runs while
// slices do, as any short timer would (painting, input, a clock).
quint64 turn = 0;
quint64 clockTurn = ~quint64(0);    // the turn the clock was started in
quint64 passTurn = ~quint64(0);     // the turn a whole pass (Room) took
QElapsedTimer turnClock;
QPointer<QTimer> marker;            // with the application that owns it
bool sliced = false;                // a slice ran since the marker last ticked
// A turn was found taken by work that waits for a later one (Room): until
// it has run, the slices of the turns after give way to it (their first
// step only), for a short time at most.
bool reserved = false;
quint64 reservedTurn = 0;
QElapsedTimer reservedFor;
constexpr qint64 ReservedMs = 100;
// Where on the turn's clock the turn's last slice ended (-1: none yet), and
// what followed the slices of recent turns (TTurnSlice::TailNs).
qint64 sliceEndNs = -1;
qint64 tailNs = 0;

// The turn ends (the loop is about to wait, or the marker ticks): what ran
// after its last slice was the work the slices left for the turn.
void EndTurn()
{
    if (sliceEndNs >= 0 && clockTurn == turn && turnClock.isValid()) {
        const qint64 tail = std::max<qint64>(0, turnClock.nsecsElapsed() - sliceEndNs);
        tailNs = std::max(tail, tailNs - tailNs / 4);
    }
    sliceEndNs = -1;
}

bool ReservedForWaiting()
{
    if (!reserved || reservedTurn == turn)
        return false;
    if (reservedFor.elapsed() > ReservedMs) {
        reserved = false;
        return false;
    }
    return true;
}

void Watch()
{
    if (marker)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    QAbstractEventDispatcher *d = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    if (!d)
        return;
    marker = new QTimer(app);
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, marker, [] {
        EndTurn();
        ++turn;
    });
    marker->setTimerType(Qt::PreciseTimer);
    marker->setInterval(1);
    QObject::connect(marker, &QTimer::timeout, marker, [] {
        EndTurn();
        ++turn;
        clockTurn = turn;
        turnClock.start();
        // Idle once no slice runs.
        if (!sliced)
            marker->stop();
        sliced = false;
    });
}

// Starts the turn's clock when this is the turn's first slice.
void BeginTurn()
{
    Watch();
    sliced = true;
    if (marker && !marker->isActive())
        marker->start();
    if (clockTurn == turn && turnClock.isValid())
        return;
    clockTurn = turn;
    turnClock.start();
}
} // namespace

TTurnSlice::TTurnSlice(qint64 limitNs) : m_limitNs(limitNs)
{
    if (m_limitNs >= 0)
        BeginTurn();
}

TTurnSlice::~TTurnSlice()
{
    if (m_limitNs >= 0 && clockTurn == turn)
        sliceEndNs = TurnNs();
}

bool TTurnSlice::Over()
{
    if (m_first) {
        m_first = false;
        return false;
    }
    return m_limitNs >= 0 && (ReservedForWaiting() || TurnNs() >= m_limitNs);
}

qint64 TTurnSlice::TurnNs()
{
    return clockTurn == turn && turnClock.isValid() ? turnClock.nsecsElapsed() : 0;
}

qint64 TTurnSlice::TailNs()
{
    return tailNs;
}

qint64 TTurnSlice::WithinTurn(qint64 limitNs, qint64 goalNs)
{
    return std::clamp(goalNs - tailNs, LeastSliceNs, std::max(limitNs, LeastSliceNs));
}

bool TTurnSlice::Room(qint64 limitNs)
{
    BeginTurn();
    if (ReservedForWaiting()) {
        // The work that waited takes this turn.
        reserved = false;
        passTurn = turn;
        return true;
    }
    if (passTurn != turn && TurnNs() < limitNs) {
        passTurn = turn;
        return true;
    }
    if (!reserved) {
        reserved = true;
        reservedFor.start();
    }
    reservedTurn = turn;
    return false;
}

bool TTurnSlice::RoomOrRetry(QObject *context, std::function<void()> retry)
{
    if (Room())
        return true;
    NextTurn(context, std::move(retry));
    return false;
}

void TTurnSlice::NextTurn(QObject *context, std::function<void()> work)
{
    // A timer, not a posted call: see the header.
    QTimer::singleShot(1, Qt::PreciseTimer, context, std::move(work));
}

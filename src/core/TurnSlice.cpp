#include "core/TurnSlice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {
// The turns of the main thread's event loop, as its timers see them. While
// slices run, a marker timer of a millisecond ticks as any short timer does
// (painting, input, a clock): each of its ticks begins a turn, and the
// turn's clock runs from the tick; the loop's other wake-ups (posted events,
// a socket's, which the loop may serve before its timers) belong to the
// turn they come in. So a timer that is due waits for one turn's slices at
// most. A turn begins too when the loop is about to wait.
quint64 turn = 0;
quint64 clockTurn = ~quint64(0);  // the turn the clock was started in
QElapsedTimer turnClock;
QPointer<QTimer> marker;  // with the application that owns it
bool sliced = false;      // a slice ran since the marker last ticked
// A turn was found taken by work that waits for the next one (Room): until
// it has run, the slices of the turns after give way to it (their first
// step only), for a few turns at most.
bool reserved = false;
quint64 reservedTurn = 0;
constexpr quint64 ReservedTurns = 8;

bool ReservedForWaiting()
{
    if (!reserved || reservedTurn == turn)
        return false;
    if (turn - reservedTurn > ReservedTurns) {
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
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, marker, [] { ++turn; });
    marker->setTimerType(Qt::PreciseTimer);
    marker->setInterval(1);
    QObject::connect(marker, &QTimer::timeout, marker, [] {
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

bool TTurnSlice::Room(qint64 limitNs)
{
    BeginTurn();
    if (ReservedForWaiting()) {
        // The work that waited takes this turn.
        reserved = false;
        return true;
    }
    if (TurnNs() < limitNs)
        return true;
    reserved = true;
    reservedTurn = turn;
    return false;
}

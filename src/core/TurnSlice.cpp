#include "core/TurnSlice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {
// The turns of the main thread's event loop, as a short timer sees them: a
// turn begins with the first timer the loop fires in a pass of its own, and
// the posted events and sockets the loop serves in the passes before the
// next timers belong to it (a timer that is due waits for them all). So
// the time between two ticks of any short timer is at most one turn's work.
// A marker timer of a millisecond ticks while slices run, so that turns go
// on when no other timer is due.
quint64 turn = 0;
bool newPass = true;                // the loop has begun a pass since the last timer fired
quint64 clockTurn = ~quint64(0);    // the turn the clock was started in
quint64 passTurn = ~quint64(0);     // the turn a whole pass (Room) took
QElapsedTimer turnClock;
QPointer<QTimer> marker;            // with the application that owns it
QPointer<QObject> watcher;
bool sliced = false;                // a slice ran since the marker last ticked
// A turn was found taken by work that waits for a later one (Room): until
// it has run, the slices of the turns after give way to it (their first
// step only), for a short time at most.
bool reserved = false;
quint64 reservedTurn = 0;
QElapsedTimer reservedFor;
constexpr qint64 ReservedMs = 100;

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

// Sees every event of the main thread: the first timer event after the loop
// began a pass begins a turn.
class TTurnWatcher : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (newPass && e->type() == QEvent::Timer) {
            newPass = false;
            ++turn;
        }
        return false;
    }
};

void Watch()
{
    if (marker)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    QAbstractEventDispatcher *d = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    if (!d)
        return;
    marker = new QTimer(app);
    watcher = new TTurnWatcher(app);
    app->installEventFilter(watcher);
    // The loop signals each pass: about to wait for events, or woken to
    // serve them without waiting.
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, watcher, [] { newPass = true; });
    QObject::connect(d, &QAbstractEventDispatcher::awake, watcher, [] { newPass = true; });
    marker->setTimerType(Qt::PreciseTimer);
    marker->setInterval(1);
    QObject::connect(marker, &QTimer::timeout, marker, [] {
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

void TTurnSlice::NextTurn(QObject *context, std::function<void()> work)
{
    // A timer, not a posted call: see the header.
    QTimer::singleShot(1, Qt::PreciseTimer, context, std::move(work));
}

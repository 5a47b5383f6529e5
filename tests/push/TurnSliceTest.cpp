// The turns of the main thread's loop that work done in slices shares: work
// that goes on in a later turn lets the due timers run first, and a pass
// over every job never stacks on another pass or on the turn's slices.
#include "core/TurnSlice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

void Busy(qint64 ns)
{
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < ns) {
    }
}

// Runs the event loop as the program does (a loop that waits for events)
// until `done` holds or `ms` pass.
bool RunUntil(const std::function<bool()> &done, int ms = 5000)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// Steps a slice of `limitNs` takes, each step `stepNs` long.
int SliceSteps(qint64 limitNs, qint64 stepNs)
{
    TTurnSlice slice(limitNs);
    int steps = 0;
    while (steps < 1000 && !slice.Over()) {
        Busy(stepNs);
        ++steps;
    }
    return steps;
}

// The steps a test logs, with the ticks of a short timer among them ("tick"
// once for a run of ticks), from its start.
struct TTickLog {
    std::vector<std::string> log;
    QTimer tick;
    TTickLog()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            if (log.empty() || log.back() != "tick")
                log.push_back("tick");
        });
    }
};

TEST(TurnSliceTest, WorkGoingOnInALaterTurnLetsTheDueTimersRunFirst)
{
    // A slice fills its turn and goes on from NextTurn: a short timer that
    // is due fires before the rest, so the two never hold the thread as one
    // block.
    TTickLog ticks;
    std::vector<std::string> &log = ticks.log;
    // The slice's length by the wall clock its limit is read by: a count of
    // its steps would read short wherever the machine takes the thread away
    // between them.
    qint64 firstNs = -1;
    QTimer::singleShot(5, Qt::PreciseTimer, qApp, [&] {
        QElapsedTimer slice;
        slice.start();
        SliceSteps(3'000'000, 500'000);
        firstNs = slice.nsecsElapsed();
        log.push_back("slice");
        TTurnSlice::NextTurn(qApp, [&] { log.push_back("rest"); });
    });
    ticks.tick.start();
    ASSERT_TRUE(RunUntil([&] { return std::find(log.begin(), log.end(), "rest") != log.end(); }));
    ticks.tick.stop();
    EXPECT_GE(firstNs, 3'000'000) << "the slice ended before its limit";
    const auto rest = std::find(log.begin(), log.end(), "rest");
    ASSERT_GE(rest - log.begin(), 2);
    EXPECT_EQ(rest[-1], "tick");
    EXPECT_EQ(rest[-2], "slice");
}

TEST(TurnSliceTest, WholePassesDueInOneTurnTakeATurnEach)
{
    // Two passes over every job due in one turn: the first runs, the second
    // waits for a later turn, and a short timer fires between the two.
    TTickLog ticks;
    std::vector<std::string> &log = ticks.log;
    std::function<void(const std::string &)> pass = [&](const std::string &name) {
        if (!TTurnSlice::Room()) {
            log.push_back(name + " waits");
            TTurnSlice::NextTurn(qApp, [&, name] { pass(name); });
            return;
        }
        log.push_back(name);
        Busy(3'000'000);
    };
    QTimer::singleShot(5, Qt::PreciseTimer, qApp, [&] {
        pass("A");
        pass("B");
    });
    ticks.tick.start();
    ASSERT_TRUE(RunUntil([&] { return std::find(log.begin(), log.end(), "B") != log.end(); }));
    ticks.tick.stop();
    const auto a = std::find(log.begin(), log.end(), "A");
    const auto b = std::find(log.begin(), log.end(), "B");
    ASSERT_LT(a + 1, b);
    EXPECT_EQ(a[1], "B waits");
    EXPECT_EQ(b[-1], "tick") << "no timer fired between the two passes";
}

TEST(TurnSliceTest, AWholePassWaitsWhenTheTurnsSlicesHaveRun)
{
    // A slice ran first in the timer's turn: a pass over every job that the
    // same turn meets goes to a later one.
    bool room = true;
    bool later = false;
    QTimer::singleShot(1, Qt::PreciseTimer, qApp, [&] {
        SliceSteps(3'000'000, 500'000);
        room = TTurnSlice::Room();
        TTurnSlice::NextTurn(qApp, [&] { later = TTurnSlice::Room(); });
    });
    ASSERT_TRUE(RunUntil([&] { return later; }));
    EXPECT_FALSE(room);
}

TEST(TurnSliceTest, ASliceShortensWhileWhatFollowsItsTurnsTakesLong)
{
    // Slices whose turns go on long after them (the painting and re-sorts
    // of what they handed over): those after hand over less, so that the
    // turn stays within its goal (a replay's, or a frame's for live
    // changes); turns that hand nothing over leave it so; once the turns
    // that hand over are quick again, slices take their whole limit.
    constexpr qint64 limit = 20'000'000;
    // Past either goal: a slice of the least.
    constexpr qint64 tail = 60'000'000;
    int turns = 0;
    bool longTurnsRan = false;
    std::function<void()> turn = [&] {
        { TTurnSlice slice(TTurnSlice::WorkNs); }
        Busy(tail);
        if (++turns < 3)
            TTurnSlice::NextTurn(qApp, turn);
        else
            longTurnsRan = true;
    };
    QTimer::singleShot(1, Qt::PreciseTimer, qApp, turn);
    ASSERT_TRUE(RunUntil([&] { return longTurnsRan; }));
    // Idle turns (the loop waits for 2 ms ticks meanwhile).
    ASSERT_FALSE(RunUntil([&] { return false; }, 50));
    EXPECT_EQ(TTurnSlice::WithinTurn(limit), TTurnSlice::LeastSliceNs);
    EXPECT_EQ(TTurnSlice::WithinTurn(8'000'000, TTurnSlice::FrameGoalNs), TTurnSlice::LeastSliceNs);
    // Quick turns that hand over: the limit again, within a few of them.
    int quick = 0;
    std::function<void()> quickTurn = [&] {
        { TTurnSlice slice(TTurnSlice::WorkNs); }
        if (++quick < 100 && TTurnSlice::WithinTurn(limit) < limit)
            TTurnSlice::NextTurn(qApp, quickTurn);
    };
    QTimer::singleShot(1, Qt::PreciseTimer, qApp, quickTurn);
    ASSERT_TRUE(RunUntil([&] { return TTurnSlice::WithinTurn(limit) == limit; }));
    EXPECT_LT(quick, 20);
}

} // namespace

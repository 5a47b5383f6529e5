// The late-jobs scan timer with shortened intervals: the first scan, the
// periodic scans, the early scan after a change, and its end while a cycle
// waits on the main thread or while it waits for the due moment. Also run
// under ThreadSanitizer (scripts/tsan.sh).
#include "AllocatedTestSupport.h"

#include "platform/Clock.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/latejobs/TLateJobThread.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Runs the event loop until `done` or 10 seconds.
template <class F>
bool PumpUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QTest::qWait(5);
    return done();
}

// Waits without running the event loop.
template <class F>
bool SpinUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST(LateJobThreadTest, FirstScanPeriodicScansAndEarlyScanOnChange)
{
    std::atomic<int> cycles{0};
    {
        // Not before the first due moment: the first cycle comes 300 ms
        // after the timer started at the soonest, however soon the test
        // looks.
        QElapsedTimer started;
        started.start();
        qint64 firstAt = -1;
        TLateJobThread timer([&] {
            if (++cycles == 1)
                firstAt = started.elapsed();
        }, 300, 20);
        ASSERT_TRUE(PumpUntil([&] { return cycles.load() >= 4; }));
        EXPECT_GE(firstAt, 300);
        EXPECT_EQ(timer.cyclesRun.load(), cycles.load());
    }
    cycles = 0;
    {
        // Nothing due for an hour: a change brings the scan at once, once.
        TLateJobThread timer([&] { ++cycles; }, 3600000, 3600000);
        QTest::qWait(20);
        EXPECT_EQ(cycles.load(), 0);
        timer.SetModified();
        ASSERT_TRUE(PumpUntil([&] { return cycles.load() == 1; }));
        QTest::qWait(50);
        EXPECT_EQ(cycles.load(), 1);
        EXPECT_FALSE(timer.Modified());
    }
}

// A stream of changes, one every few milliseconds: the scans come once per
// gap at most (not once per change), and the last change is still scanned.
TEST(LateJobThreadTest, AStreamOfChangesScansOncePerGap)
{
    constexpr int Changes = 60;
    constexpr int GapMs = 100;
    std::atomic<int> sent{0};
    std::atomic<int> scannedUpTo{0};
    TLateJobThread timer([&] { scannedUpTo = sent.load(); }, 3600000, 3600000, GapMs);
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 1; i <= Changes; ++i) {
        sent = i;
        timer.SetModified();
        QTest::qWait(4);
    }
    ASSERT_TRUE(PumpUntil([&] { return scannedUpTo.load() == Changes; }));
    const int bound = int(elapsed.elapsed() / GapMs) + 2;
    EXPECT_LE(timer.cyclesRun.load(), bound) << "scans for " << Changes << " changes in " << elapsed.elapsed() << " ms";
    EXPECT_GE(timer.cyclesRun.load(), 1);
}

TEST(LateJobThreadTest, EndsWhileACycleIsPostedOrWhileItWaits)
{
    std::atomic<int> cycles{0};
    {
        auto timer = std::make_unique<TLateJobThread>([&] { ++cycles; }, 0, 3600000);
        ASSERT_TRUE(SpinUntil([&] { return timer->cyclesPosted.load() == 1; }));
        timer.reset();  // the posted cycle is dropped
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cycles.load(), 0);
    {
        TLateJobThread timer([&] { ++cycles; }, 3600000, 3600000);
    }  // waiting for the due moment: ends at once
    EXPECT_EQ(cycles.load(), 0);
}

TEST(LateJobThreadTest, WindowGoesWithACyclePosted)
{
    TFLateJobs::FirstScanMs = 0;
    auto *w = new TFLateJobs;
    ASSERT_TRUE(SpinUntil([&] { return w->thread->cyclesPosted.load() >= 1; }));
    delete w;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(TFLateJobs::Instance(), nullptr);
    TFLateJobs::FirstScanMs = 10000;

    // And a window that goes while its timer waits; a second one scans.
    TFLateJobs::FirstScanMs = 3600000;
    delete new TFLateJobs;
    TFLateJobs::FirstScanMs = 0;
    auto *v = new TFLateJobs;
    ASSERT_TRUE(PumpUntil([&] { return v->scans >= 1; }));
    delete v;
    TFLateJobs::FirstScanMs = 10000;
}

// A cycle that runs over later turns of the event loop: the timer posts no
// other until it tells its end, counts it run only then, and a timer that
// goes while such a cycle is under way ends at once.
TEST(LateJobThreadTest, ACycleOverSeveralTurnsIsWaitedForToItsEnd)
{
    int started = 0;
    TLateJobThread::TCycleDone pending;
    {
        TLateJobThread timer(
            [&](TLateJobThread::TCycleDone done) {
                ++started;
                pending = std::move(done);
            },
            0, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return started == 1; }));
        timer.SetModified();
        QTest::qWait(50);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(timer.cyclesPosted.load(), 1);
        EXPECT_EQ(timer.cyclesRun.load(), 0);
        std::exchange(pending, nullptr)();
        ASSERT_TRUE(PumpUntil([&] { return started == 2; }));
        EXPECT_EQ(timer.cyclesRun.load(), 1);
    }  // the second cycle never tells its end
    pending = nullptr;
    EXPECT_EQ(started, 2);
}

// The window's timed cycle on 3,000 rows in slices of 64 rows: it takes many
// turns; until its last turn both lists and their counts stay as the last
// cycle left them (less a job that went meanwhile), and then they change at
// once to what a cycle run at once gives.
TEST(LateJobThreadTest, TheTimedCycleScansInSlicesAndTheListsChangeAtOnce)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    FirstBookNo = 2000;
    PrefLatePUDefault = 30;
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    // Ready from 09:20 to 09:49: late for pick-up up to 09:36 (24 of its 30
    // minutes at 10:00), none yet for delivery.
    for (int i = 0; i < 3000; ++i)
        PushRow(handler, 0,
                JobRow(3000 + i, "ready=\"1212202609" + std::to_string(20 + i % 30)
                                     + "\" timeb=\"121220260700\" timesup=\"60\" serv=\"STD\" client=\"ACME\""),
                false);
    TFLateJobs::FirstScanMs = 3600000;
    TFLateJobs::ScanPeriodMs = 3600000;
    const qint64 slice = TFLateJobs::ScanSliceNs;
    TFLateJobs::ScanSliceNs = 0;
    auto *w = new TFLateJobs;
    w->RunCycle();
    const int before = w->engine.Count(LatePickupList);
    ASSERT_GT(before, 100);
    ASSERT_EQ(w->engine.Count(LateDeliveryList), 0);
    const QString caption = w->LatePickupCount->text();

    // Every job in the delivery list from the next cycle on, which a change
    // brings; one job shown goes during it.
    w->AllJobsInDelivery->setChecked(true);
    const int goneBook = w->engine.RowAt(LatePickupList, 0)->book;
    const int slicesBefore = w->scanSlices;
    const int runBefore = w->thread->cyclesRun.load();
    int scanning = 0;
    QElapsedTimer limit;
    limit.start();
    w->thread->SetModified();
    while (w->thread->cyclesRun.load() == runBefore && limit.elapsed() < 10000) {
        EXPECT_EQ(w->engine.Count(LateDeliveryList), 0) << "turn " << scanning;
        EXPECT_EQ(w->engine.Count(LatePickupList), scanning >= 20 ? before - 1 : before) << "turn " << scanning;
        EXPECT_EQ(w->LatePickupCount->text(), caption);
        if (w->engine.Scanning() && ++scanning == 20)
            PushRow(handler, 1, JobRow(goneBook, ""), false);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(w->thread->cyclesRun.load(), runBefore + 1);
    EXPECT_GT(w->scanSlices - slicesBefore, 3000 / 64);
    EXPECT_EQ(w->engine.Count(LateDeliveryList), 2999);
    std::vector<const TListJob *> sliced(w->engine.lp.begin(), w->engine.lp.end());
    std::vector<const TListJob *> deliveries(w->engine.lj.begin(), w->engine.lj.end());
    for (const TListJob *r : sliced)
        EXPECT_NE(r->book, goneBook);
    EXPECT_EQ(w->LatePickupCount->text(), QStringLiteral("%1 jobs").arg(before - 1));
    w->RunCycle();
    EXPECT_EQ(std::vector<const TListJob *>(w->engine.lp.begin(), w->engine.lp.end()), sliced);
    EXPECT_EQ(std::vector<const TListJob *>(w->engine.lj.begin(), w->engine.lj.end()), deliveries);
    delete w;
    JobListHandler = nullptr;
    TFLateJobs::ScanSliceNs = slice;
    TFLateJobs::FirstScanMs = 10000;
    TFLateJobs::ScanPeriodMs = 3000;
}

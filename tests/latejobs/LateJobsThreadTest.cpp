// The late-jobs scan timer with shortened intervals: the first scan, the
// periodic scans, the early scan after a change, and its end while a cycle
// waits on the main thread or while it waits for the due moment. Also run
// under ThreadSanitizer (scripts/tsan.sh).
#include "screens/latejobs/TFLateJobs.h"
#include "screens/latejobs/TLateJobThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Runs the event loop until `done` or 5 seconds.
template <class F>
bool PumpUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(5);
    return done();
}

// Waits without running the event loop.
template <class F>
bool SpinUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST(LateJobThreadTest, FirstScanPeriodicScansAndEarlyScanOnChange)
{
    std::atomic<int> cycles{0};
    {
        TLateJobThread timer([&] { ++cycles; }, 300, 20);
        QCoreApplication::processEvents();
        EXPECT_EQ(cycles.load(), 0);  // not before the first due moment
        ASSERT_TRUE(PumpUntil([&] { return cycles.load() >= 4; }));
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

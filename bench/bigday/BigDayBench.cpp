// A big day at the console: the main window (offscreen, the demo site's
// layout, every work frame) against the test server holding 2,000 generated
// drivers and N generated jobs (default 50,000).
//
//   bench_bigday [jobs [live-seconds [runs]]]
//
// In one run:
//   E  the main window opened on an empty day (demo log-in, no jobs): the
//      heap it holds once its lists are replayed;
//   B  the bare replay: the day's "joblist" and "complete" lists through
//      links of their own into a fresh TJobListHandler with the driver list
//      handler's listener, no frame (median of `runs`);
//   W  the main window opened on the full day: from its creation to every
//      list replayed and every frame settled, with the main thread's
//      lateness (how late a 10 ms timer fires) from its show on;
//   C  live change: 20 unallocated jobs a second replaced by the server
//      (service area and charge) for `live-seconds` (default 60), sent from
//      another thread; the lateness's 99th percentile and maximum;
//   M  the heap held with the full day above the empty one, per job; the
//      peak resident size of the process.
// Goals: W <= 2 B and W <= 10 s; lateness max during W <= 250 ms; p99 during
// C <= 16 ms; M <= 5 KB a job.
#include "BenchStats.h"
#include "DemoLogin.h"
#include "BenchGoals.h"
#include "MainWindowLife.h"
#include "TempRegistry.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "frames/allocated/TFrameCompleted.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/heading/TFrameHMenu.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/DriverJobs.h"
#include "model/TJobListHandler.h"
#include "shell/FrameRegister.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <thread>
#include <vector>

namespace {

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

size_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double PeakResidentMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// A 10 ms timer on the main thread noting how late each tick fires.
class TLatenessProbe
{
public:
    TLatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                m_late.push_back(std::max(0.0, double(now - m_last) / 1e6 - 10.0));
                m_at.push_back(MonotonicSeconds());
            }
            m_last = now;
        });
    }
    void Start()
    {
        m_late.clear();
        m_at.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    std::vector<double> Stop()
    {
        m_timer.stop();
        // The tick that never came while the thread was still blocked.
        if (m_last >= 0) {
            m_late.push_back(std::max(0.0, double(m_clock.nsecsElapsed() - m_last) / 1e6 - 10.0));
            m_at.push_back(MonotonicSeconds());
        }
        return m_late;
    }
    // When the worst tick came (the system's monotonic clock, as a profiler
    // recording with that clock stamps its samples): where to look for what
    // blocked the thread.
    double WorstAt() const
    {
        const auto it = std::max_element(m_late.begin(), m_late.end());
        return it == m_late.end() ? 0 : m_at[size_t(it - m_late.begin())];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_late;
    std::vector<double> m_at;
};

struct TListCounts {
    int active = 0;
    int completed = 0;
};

// The bare replay: both lists into a fresh handler with the driver-job
// listener, no frame. Milliseconds to both "refreshed"; counts the rows.
double BareReplay(TListCounts &counts)
{
    TJobListHandler *const kept = JobListHandler;
    auto handler = std::make_unique<TJobListHandler>();
    JobListHandler = handler.get();
    handler->AddJobListHandler(DriverJobListHandler, nullptr, true);
    int refreshed = 0;
    TDListComms active, completed;
    active.RegisterList(QStringLiteral("joblist"), [&](int f, pugi::xml_node item, int id) {
        JobListPushHandler(f, item, id);
        if (f == 4 && item)
            ++refreshed;
    }, true);
    completed.RegisterList(QStringLiteral("complete"), [&](int f, pugi::xml_node item, int id) {
        CompletedListPushHandler(f, item, id);
        if (f == 4 && item)
            ++refreshed;
    }, true);
    QElapsedTimer t;
    t.start();
    active.StartComms();
    completed.StartComms();
    const bool done = WaitFor([&] { return refreshed >= 2; }, 600000);
    const double ms = t.nsecsElapsed() / 1e6;
    active.FinishComms();
    completed.FinishComms();
    counts = {int(handler->_activeJobList.size()), int(handler->_completedJobList.size())};
    JobListHandler = kept;
    return done ? ms : -1;
}

void RegisterFrames()
{
    RegisterHeadingMenuFrame();
    TFrameCompleted::RegisterFrame();
    TFrameAllocatedStops::RegisterFrame();
    TFrameAllocated::RegisterFrame();
    RegisterJobDetailsFrame();
    TFrameUnallocated::RegisterFrame();
    TFrameAllAllocated::RegisterFrame();
    TFrameDriverList::Register();
}

// The main window with its four list connections, shown.
struct TWindow {
    QPointer<TFQivDespatch> window;
    void Open()
    {
        window = MakeMainWindowWithLists();
        window->resize(1600, 1000);
        window->show();
    }
    // Every list replayed as the bare replay counted it, and no frame still
    // waiting for its sort.
    bool Populated(const TListCounts &counts) const
    {
        if (!JobListHandler->ActiveListLoaded() || int(JobListHandler->_activeJobList.size()) != counts.active
            || int(JobListHandler->_completedJobList.size()) != counts.completed)
            return false;
        for (auto *f : window->findChildren<TFrameUnallocated *>())
            if (f->unallocatedList.Unsettled())
                return false;
        for (auto *f : window->findChildren<TFrameAllocated *>())
            if (f->settle.Unsettled())
                return false;
        for (auto *f : window->findChildren<TFrameAllAllocated *>())
            if (f->allocatedList.Unsettled())
                return false;
        for (auto *f : window->findChildren<TFrameCompleted *>())
            if (f->allocatedList.Unsettled())
                return false;
        return true;
    }
    void Close()
    {
        CloseMainWindowWithLists(window.data(), false);
        // A fresh handler for the next window.
        JobListHandler = nullptr;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen as the tests run: the job details frame's browser without a
    // sandbox (Chromium refuses one as root) or GPU, data files in a
    // temporary folder.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DESPATCH_HEADLESS", "1");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-logging");
    qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QTemporaryDir scratch;
    qputenv("DESPATCH_DATA_DIR", (scratch.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    const int liveSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorText()));
        return 2;
    }
    if (!server.control(QStringLiteral("<generatedrivers count=\"2000\"/>"))
        || !server.control(QStringLiteral("<deletejob all=\"true\"/>"))) {
        std::fprintf(stderr, "could not prepare the server\n");
        return 2;
    }
    TempRegistry registry;
    auto link = std::make_unique<TFQivP>();
    auto serviceLink = std::make_unique<TFQivP>();
    FQivP = link.get();
    FQivPService = serviceLink.get();
    std::unique_ptr<TJobListHandler> handler = std::make_unique<TJobListHandler>();
    JobListHandler = handler.get();
    QString error;
    if (!LogInDemoDespatcher(server, QStringLiteral("sarah"), QStringLiteral("sarah"), &error)) {
        std::fprintf(stderr, "log-in: %s\n", qPrintable(error));
        return 2;
    }
    RegisterFrames();
    // The despatcher works every channel, so the unallocated list shows the
    // whole day's unallocated work.
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    MyChannels.fill(true);

    // E: the empty day.
    TListCounts counts;
    BareReplay(counts);
    TWindow w;
    w.Open();
    if (!WaitFor([&] { return w.Populated(counts); }, 60000)) {
        std::fprintf(stderr, "the empty day did not load\n");
        return 2;
    }
    QCoreApplication::processEvents();
    const size_t heapEmpty = HeapInUse();
    w.Close();
    handler.reset();

    // The full day.
    QElapsedTimer gen;
    gen.start();
    // In parts of 2,500, each well within a control request's time even on
    // a busy machine.
    for (int done = 0; done < jobs; done += 2500) {
        const int part = std::min(2500, jobs - done);
        if (!server.control(QStringLiteral("<generatejobs count=\"%1\" seed=\"%2\" drivers=\"2000\"/>")
                                .arg(part)
                                .arg(11 + done))) {
            std::fprintf(stderr, "generatejobs failed\n");
            return 2;
        }
    }
    std::printf("big day: %d jobs generated in %.1f s, 2000 drivers\n", jobs, gen.nsecsElapsed() / 1e9);

    // B: the bare replay.
    std::vector<double> bare;
    for (int r = 0; r < runs; ++r)
        bare.push_back(BareReplay(counts));
    std::printf("bare replay (joblist %d rows, complete %d rows): median %.0f ms of", counts.active, counts.completed,
                Median(bare));
    for (double b : bare)
        std::printf(" %.0f", b);
    std::printf("\n");

    // W: the main window on the full day.
    handler = std::make_unique<TJobListHandler>();
    JobListHandler = handler.get();
    TLatenessProbe probe;
    QElapsedTimer t;
    t.start();
    w.Open();
    // The lateness of the replay: from the window's first turn of the event
    // loop (building the window itself is not the replay).
    probe.Start();
    const bool loaded = WaitFor([&] { return w.Populated(counts); }, 900000);
    const double loginMs = t.nsecsElapsed() / 1e6;
    const std::vector<double> replayLate = probe.Stop();
    if (!loaded) {
        std::fprintf(stderr, "the full day did not load in 15 minutes\n");
        return 2;
    }
    QCoreApplication::processEvents();
    const size_t heapFull = HeapInUse();
    int unallocShown = 0;
    for (auto *f : w.window->findChildren<TFrameUnallocated *>())
        unallocShown = std::max(unallocShown, int(f->unallocatedList.size()));
    std::printf("log-in to populated: %.0f ms (unallocated list %d rows with its group rows; frames: %lld "
                "unallocated, %lld allocated, %lld all-allocated, %lld completed, %lld stop sequence, %lld driver "
                "list)\n",
                loginMs, unallocShown, (long long)w.window->findChildren<TFrameUnallocated *>().size(),
                (long long)w.window->findChildren<TFrameAllocated *>().size(),
                (long long)w.window->findChildren<TFrameAllAllocated *>().size(),
                (long long)w.window->findChildren<TFrameCompleted *>().size(),
                (long long)w.window->findChildren<TFrameAllocatedStops *>().size(),
                (long long)w.window->findChildren<TFrameDriverList *>().size());
    const double replayMax = replayLate.empty() ? 0 : *std::max_element(replayLate.begin(), replayLate.end());
    std::printf("lateness during the replay: max %.1f ms, p99 %.1f ms over %zu ticks; the five worst:", replayMax,
                Percentile(replayLate, 0.99), replayLate.size());
    {
        std::vector<double> worst = replayLate;
        std::sort(worst.rbegin(), worst.rend());
        for (size_t i = 0; i < worst.size() && i < 5; ++i)
            std::printf(" %.0f", worst[i]);
        std::printf(" (the worst ended at %.3f s on the monotonic clock)\n", probe.WorstAt());
    }

    // C: live change, 20 changes a second from another thread.
    std::vector<std::pair<int, int>> unallocated;
    for (const auto &row : JobListHandler->_activeJobList)
        if (row->drno == 0)
            unallocated.push_back({row->book, row->bday});
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; !stop && !unallocated.empty(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * i));
            if (stop)
                break;
            const auto &k = unallocated[size_t(i * 7919) % unallocated.size()];
            server.control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" sa=\"%3\" chg=\"%4\"/>")
                               .arg(k.first)
                               .arg(k.second)
                               .arg(1 + i % 4)
                               .arg(1000 + i));
            ++sent;
        }
    });
    probe.Start();
    QElapsedTimer live;
    live.start();
    while (live.elapsed() < qint64(liveSeconds) * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const std::vector<double> liveLate = probe.Stop();
    stop = true;
    sender.join();
    const double liveP99 = Percentile(liveLate, 0.99);
    const double liveMax = liveLate.empty() ? 0 : *std::max_element(liveLate.begin(), liveLate.end());
    std::printf("live change: %d changes in %d s (%zu unallocated jobs); lateness p99 %.1f ms, max %.1f ms\n",
                sent.load(), liveSeconds, unallocated.size(), liveP99, liveMax);

    const double perJob = double(heapFull > heapEmpty ? heapFull - heapEmpty : 0) / double(jobs);
    std::printf("heap: empty day %.1f MB, full day %.1f MB: %.0f bytes a job; peak resident %.0f MB\n",
                heapEmpty / 1e6, heapFull / 1e6, perJob, PeakResidentMB());
    w.Close();
    handler.reset();
    FQivP = nullptr;
    FQivPService = nullptr;

    const double B = Median(bare);
    BenchGoals goals;
    goals.atMost("log-in to populated / bare replay", B > 0 ? loginMs / B : 0, 2.0, "x");
    goals.atMost("log-in to populated", loginMs / 1000, 10.0, "s");
    goals.atMost("lateness max during the replay", replayMax, 250.0, "ms");
    goals.atMost("lateness p99 during live change", liveP99, 16.0, "ms");
    goals.atMost("heap per job above an empty log-in", perJob / 1024, 5.0, "KB");
    return goals.print();
}

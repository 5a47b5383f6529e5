// A big day at the console: the main window (offscreen, the demo site's
// layout with the all-allocated and completed lists and a second queries
// frame, every work frame) against the test server holding 2,000 generated
// drivers and N generated jobs (default 50,000).
//
//   bench_bigday [jobs [live-seconds [runs]]]   (runs: at least 5)
//
// In one run:
//   E  the main window opened on an empty day (demo log-in, no jobs): the
//      heap it holds once its lists are replayed;
//   B  the bare replay: the day's "joblist" and "complete" lists through
//      links of their own into a fresh TJobListHandler with the driver list
//      handler's listener, no frame (median of `runs`);
//   W  the main window opened on the full day: from its creation to every
//      list replayed and every frame settled, with the main thread's
//      lateness (how late a 1 ms timer fires) from its show on;
//   O  on that day, `runs` times (default 5) in turn: the manifest builder
//      opened; the live map opened (the web engine's start); its plot
//      options (unallocated and allocated pick-ups, deliveries, all
//      drivers) ticked; the run-sheet builder opened with the map open; the
//      pricing summary opened on its Open view; the late jobs window opened
//      to its first scan, 5,000 queries replayed into the two queries
//      frames and the drop box's list replayed. Each: the main thread's
//      longest block (the lateness of the 1 ms timer) from the call until
//      the window has settled; every window is closed again between runs
//      but the last;
//   C  live change with every window open: 20 unallocated jobs a second
//      replaced by the server (service area and charge) for `live-seconds`
//      (default 60), sent from another thread; the lateness's 99th
//      percentile and maximum over each fifth of the time;
//   M  the heap held with the full day above the empty one, per job; the
//      peak resident size of the process.
// Goals (medians of the runs, or of the fifths of the live time): W <= 2 B
// and W <= 10 s; lateness max during W <= 250 ms; every open of O <= 250 ms;
// p99 during C <= 16 ms; M <= 5 KB a job.
#include "BenchStats.h"
#include "DemoLogin.h"
#include "BenchGoals.h"
#include "MainWindowLife.h"
#include "TempRegistry.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TDListComms.h"
#include "core/XmlHelpers.h"
#include "core/TFQivP.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "frames/allocated/TFrameCompleted.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/heading/TFrameHMenu.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/dropbox/TframeDropBox.h"
#include "frames/queries/QueryList.h"
#include "frames/queries/TFrameQueries.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "app/Entry.h"
#include "model/DriverJobs.h"
#include "model/TJobListHandler.h"
#include "shell/FrameRegister.h"
#include "shell/TFQivDespatch.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/map/TFMapMain.h"
#include "platform/MemoryArenas.h"
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/runsheets/TFrunSheetBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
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

// A 1 ms timer on the main thread noting how late each tick fires.
class TLatenessProbe
{
public:
    TLatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                m_late.push_back(std::max(0.0, double(now - m_last) / 1e6 - 1.0));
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
            m_late.push_back(std::max(0.0, double(m_clock.nsecsElapsed() - m_last) / 1e6 - 1.0));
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

// The demo data with the layout this day is worked in: the demo site's,
// with the all-allocated and completed lists and a second queries frame.
bool WriteBigDayData(const QString &to)
{
    const QString from = QStringLiteral(DESPATCH_TESTSERVER_DEMO_DATA);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
    }
    QFile layout(to + QStringLiteral("/files/despatch.xml"));
    if (!layout.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(layout.readAll());
    layout.close();
    const QString allocated = QStringLiteral("<allocated align=\"client\"/>");
    const QString queries = QStringLiteral("<queries align=\"client\"/>");
    if (!text.contains(allocated) || !text.contains(queries))
        return false;
    text.replace(allocated, QStringLiteral("<completed align=\"bottom\" height=\"150\"/>\n    "
                                           "<allallocated align=\"bottom\" height=\"180\"/>\n    ")
                                + allocated);
    text.replace(queries, QStringLiteral("<queries align=\"left\" width=\"300\"/>\n      ") + queries);
    QFile::remove(layout.fileName());
    if (!layout.open(QIODevice::WriteOnly))
        return false;
    return layout.write(text.toUtf8()) > 0;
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


// The main thread's longest block while `open` runs and the event loop then
// turns until `settled` holds (at most `ms`) and for a further 200 ms: the
// largest lateness of the 1 ms probe. Negative when it did not settle.
double Blocked(TLatenessProbe &probe, const std::function<void()> &open, const std::function<bool()> &settled,
               int ms = 60000)
{
    probe.Start();
    QCoreApplication::processEvents();
    open();
    const bool done = WaitFor(settled, ms);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const std::vector<double> late = probe.Stop();
    const double worst = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
    if (worst > 250)
        std::printf("  (a block of %.1f ms ended at %.3f s on the monotonic clock)\n", worst, probe.WorstAt());
    return done ? worst : -1;
}

// 5,000 queries (a third raised by drivers for despatch, the rest the
// despatcher's own awaiting an answer, two thirds on the day's jobs) as the
// "query" list's replay brings them.
std::vector<std::unique_ptr<pugi::xml_document>> QueryItems(int count)
{
    std::vector<std::pair<int, int>> jobs;
    for (const auto &row : JobListHandler->_activeJobList)
        jobs.push_back({row->book, row->bday});
    std::vector<std::unique_ptr<pugi::xml_document>> items;
    const QString now = DateTimeToAttr(ServerNow());
    for (int i = 0; i < count; ++i) {
        const bool forDespatch = i % 3 == 0;
        const bool onJob = i % 3 != 1 && !jobs.empty();
        const auto job = onJob ? jobs[size_t(i * 7919) % jobs.size()] : std::make_pair(0, 0);
        const std::string text = "<item type=\"Insert\" list=\"query\"><query id=\"" + std::to_string(900000 + i)
            + "\" subid=\"0\" fromoptr=\"" + (forDespatch ? "Drv " + std::to_string(1 + i % 2000) : "sarah")
            + "\" book=\"" + std::to_string(job.first) + "\" bday=\"" + std::to_string(job.second)
            + "\" msg=\"query number " + std::to_string(i) + "\" time=\"" + now.toStdString() + "\" raised=\""
            + (forDespatch ? "0" : "2") + "\" destination=\"" + (forDespatch ? "2" : std::to_string(i % 2))
            + "\"/></item>";
        auto doc = std::make_unique<pugi::xml_document>();
        doc->load_string(text.c_str());
        items.push_back(std::move(doc));
    }
    return items;
}

// The windows the day is worked in besides the main window, each opened and
// timed in turn.
struct TOpened {
    const char *name;
    std::vector<double> blocked;
};

// Closes every window the opens made (the run-sheet builder and the pricing
// summary are kept hidden by their windows otherwise).
void CloseWorkWindows()
{
    if (TFLateJobs *w = TFLateJobs::Instance())
        w->close();
    FreePricingSummary();
    delete TFrunSheetBuilder::Instance();
    if (TFManifestBuilder *w = TFManifestBuilder::Instance())
        w->close();
    if (FMapMain)
        FMapMain->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens every window on the day, once, adding each block to `opened`;
// false when one did not open or settle.
bool OpenWorkWindows(TLatenessProbe &probe, TFQivDespatch *main, std::vector<TOpened> &opened,
                     const std::vector<std::unique_ptr<pugi::xml_document>> &queries)
{
    double b = Blocked(probe, [] { ShowManifestBuilder(); }, [] { return TFManifestBuilder::Instance() != nullptr; });
    opened[0].blocked.push_back(b);
    if (b < 0)
        return false;
    b = Blocked(probe, [] { ShowMapMain(); }, [] { return FMapMain && FMapMain->pageLoaded; });
    opened[1].blocked.push_back(b);
    if (b < 0)
        return false;
    for (QCheckBox *c : {FMapMain->PlotJobs, FMapMain->PlotAllocated, FMapMain->PlotDeliveries, FMapMain->ShowAllDrivers}) {
        const QSignalBlocker hold(c);
        c->setChecked(false);
    }
    b = Blocked(
        probe,
        [] {
            for (QCheckBox *c :
                 {FMapMain->PlotJobs, FMapMain->PlotAllocated, FMapMain->PlotDeliveries, FMapMain->ShowAllDrivers}) {
                c->setChecked(true);
                QCoreApplication::processEvents();
            }
        },
        [] { return true; });
    opened[2].blocked.push_back(b);
    b = Blocked(probe, [] { ShowRunSheetBuilder(); },
                [] { return TFrunSheetBuilder::Instance() && !TFrunSheetBuilder::Instance()->refreshSettle.Unsettled(); });
    opened[3].blocked.push_back(b);
    if (b < 0)
        return false;
    b = Blocked(probe, [] { ShowPricingSummary(); },
                [] { return PricingSummaryWindow() && !PricingSummaryWindow()->ReadRunning(); });
    opened[4].blocked.push_back(b);
    if (b < 0)
        return false;
    TFLateJobs::FirstScanMs = 0;
    const QList<TframeDropBox *> boxes = main->findChildren<TframeDropBox *>();
    b = Blocked(
        probe,
        [&] {
            ShowLateJobs();
            Queries::QueryListHandler(3, pugi::xml_node(), 1);
            for (const auto &d : queries)
                Queries::QueryListHandler(0, d->document_element(), 1);
            Queries::QueryListHandler(4, pugi::xml_node(), 1);
            QCoreApplication::processEvents();
            for (TframeDropBox *box : boxes) {
                JobListHandler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, box);
                JobListHandler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, box, true);
            }
        },
        [] { return TFLateJobs::Instance() && TFLateJobs::Instance()->scans >= 1; });
    TFLateJobs::FirstScanMs = 10000;
    opened[5].blocked.push_back(b);
    return b >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    LimitMemoryArenas(); // as the console does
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
    // No scanner: the pricing summary looks for devices when it opens, and
    // the workstation's own are no part of the day.
    QDir().mkpath(scratch.path() + "/sane");
    QFile(scratch.path() + "/sane/dll.conf").open(QIODevice::WriteOnly);
    qputenv("SANE_CONFIG_DIR", (scratch.path() + "/sane").toLocal8Bit());
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    const int liveSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    const int runs = argc > 3 ? std::max(5, atoi(argv[3])) : 5;   // goals are medians of at least five

    const QString data = scratch.path() + QStringLiteral("/server");
    if (!WriteBigDayData(data)) {
        std::fprintf(stderr, "could not write the day's layout\n");
        return 2;
    }
    TestServer server;
    if (!server.start(data)) {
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
    RegisterProgramWindows();
    // The manifest builder offers every service area's work.
    for (bool &on : PrefManifestServArea)
        on = true;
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
    // The log-in is measured against this replay: a run that did not finish,
    // or a day that brought no row, leaves nothing to compare it with.
    if (*std::min_element(bare.begin(), bare.end()) <= 0 || counts.active + counts.completed == 0) {
        std::fprintf(stderr, "the bare replay did not finish or loaded no row: could not measure\n");
        return 2;
    }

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

    // O: the work windows opened in turn, `runs` times; the last stay open.
    const auto queries = QueryItems(5000);
    std::vector<TOpened> opened = {{"Manifest Builder opened", {}},
                                   {"Driver Map opened (the web engine's start)", {}},
                                   {"Driver Map: plot jobs, allocated, deliveries, all drivers", {}},
                                   {"run-sheet builder opened (map open)", {}},
                                   {"Pricing Summary opened on Open", {}},
                                   {"late jobs, queries (5,000), drop box", {}}};
    for (int r = 0; r < runs; ++r) {
        if (!OpenWorkWindows(probe, w.window.data(), opened, queries)) {
            std::fprintf(stderr, "run %d: a work window did not open or settle\n", r + 1);
            return 2;
        }
        if (r + 1 < runs)
            CloseWorkWindows();
    }
    {
        int available = 0, pricing = 0, sheet = 0;
        if (TFManifestBuilder *m = TFManifestBuilder::Instance())
            available = int(m->lists.visibleManifestJobs.size());
        if (TFPricingSummaryPardo2 *p = PricingSummaryWindow())
            pricing = int(p->filteredList.size());
        if (TFrunSheetBuilder *b = TFrunSheetBuilder::Instance())
            sheet = int(b->jobs.size());
        std::printf("windows: manifest builder %d available jobs, map %d dots, run-sheet builder %d jobs, pricing "
                    "summary %d jobs, late jobs %d + %d\n",
                    available, FMapMain ? FMapMain->dots.Count() : 0, sheet, pricing,
                    TFLateJobs::Instance() ? TFLateJobs::Instance()->engine.Count(LatePickupList) : 0,
                    TFLateJobs::Instance() ? TFLateJobs::Instance()->engine.Count(LateDeliveryList) : 0);
    }
    for (const TOpened &o : opened) {
        std::printf("%-58s blocked min %.0f / median %.0f / max %.0f ms\n", o.name,
                    *std::min_element(o.blocked.begin(), o.blocked.end()), Median(o.blocked),
                    *std::max_element(o.blocked.begin(), o.blocked.end()));
    }

    // C: live change, 20 changes a second from another thread, every window
    // open; the lateness per fifth of the time.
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
    constexpr int Fifths = 5;
    std::vector<double> p99s, maxes, worstAt;
    const double liveFrom = MonotonicSeconds();
    for (int part = 0; part < Fifths; ++part) {
        probe.Start();
        QElapsedTimer live;
        live.start();
        while (live.elapsed() < qint64(liveSeconds) * 1000 / Fifths)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const std::vector<double> late = probe.Stop();
        p99s.push_back(Percentile(late, 0.99));
        maxes.push_back(late.empty() ? 0 : *std::max_element(late.begin(), late.end()));
        worstAt.push_back(probe.WorstAt());
    }
    const double liveTo = MonotonicSeconds();
    stop = true;
    sender.join();
    const double liveP99 = Median(p99s);
    const double liveMax = *std::max_element(maxes.begin(), maxes.end());
    std::printf("live change: %d changes in %d s (%zu unallocated jobs); lateness p99 per fifth min %.1f / median "
                "%.1f / max %.1f ms; max per fifth min %.1f / median %.1f / max %.1f ms\n",
                sent.load(), liveSeconds, unallocated.size(), *std::min_element(p99s.begin(), p99s.end()), liveP99,
                *std::max_element(p99s.begin(), p99s.end()), *std::min_element(maxes.begin(), maxes.end()),
                Median(maxes), liveMax);
    // Where a profiler recording with the monotonic clock finds the live time.
    std::printf("live change ran from %.3f to %.3f s on the monotonic clock\n", liveFrom, liveTo);
    std::printf("live change, max per fifth:");
    for (size_t i = 0; i < maxes.size(); ++i)
        std::printf(" %.1f ms (ended at %.3f s)", maxes[i], worstAt[i]);
    std::printf("\n");
    if (sent.load() == 0) {
        std::fprintf(stderr, "no live change was sent\n");
        return 2;
    }
    CloseWorkWindows();

    const double perJob = double(heapFull > heapEmpty ? heapFull - heapEmpty : 0) / double(jobs);
    std::printf("heap: empty day %.1f MB, full day %.1f MB: %.0f bytes a job; peak resident %.0f MB\n",
                heapEmpty / 1e6, heapFull / 1e6, perJob, PeakResidentMB());
    w.Close();
    handler.reset();
    FQivP = nullptr;
    FQivPService = nullptr;

    const double B = Median(bare);
    BenchGoals goals;
    goals.atMost("log-in to populated / bare replay", B > 0 ? loginMs / B : std::nan(""), 2.0, "x");
    goals.atMost("log-in to populated", loginMs / 1000, 10.0, "s");
    goals.atMost("lateness max during the replay", replayMax, 250.0, "ms");
    for (const TOpened &o : opened)
        goals.atMost(std::string(o.name) + " (median)", Median(o.blocked), 250.0, "ms");
    goals.atMost("lateness p99 during live change (median of fifths)", liveP99, 16.0, "ms");
    goals.atMost("heap per job above an empty log-in", perJob / 1024, 5.0, "KB");
    std::printf("peak resident %.0f MB\n", PeakResidentMB());
    return goals.print();
}

// A big day at the console: the main window (offscreen, the demo site's
// layout with the all-allocated and completed lists and a second queries
// frame, every work frame) against the test server holding 2,000 generated
// drivers and N generated jobs (default 50,000), opened as a despatcher's
// console opens it: the workstation's scanner drivers (the output names the
// backends and the devices SANE reports) and, as the program does once its
// main window's day has loaded and settled, the Driver Map's browser made
// ahead in idle turns (src/screens/map/MapWarmUp.h), its page first loaded
// by the map's first open. A first-open process lets the warm-up finish
// before its first open, as a despatcher's first click comes a moment after
// the day has loaded.
//
//   bench_bigday [jobs [live-seconds [runs]]]   (runs: at least 5)
//
// BIGDAY_OPEN_PLANT_MS=<ms> adds a busy wait of that many milliseconds of
// the main thread's own running to every timed open of F and O: a known
// cost the open goals must read as "missed" (the goal lines shown able to
// fail).
//
// BIGDAY_WARMUP_EARLY=1 starts the map's warm-up as the main window is
// shown, not once its day has loaded and settled: a planted fault whose
// steps fall inside the replay, which the warm-up's goal must read as
// "missed".
//
// BENCH_SLOW_EVENT_MS=<ms> says, for each block of the main window's run
// that long or longer, what the thread delivered in it (bench/common/
// SlowEvents.h) and how much of it the thread ran, in the kernel or not; a
// first-open process (F below, `bench_bigday --first-open <step> <active
// rows> <completed rows>` run by hand against the server the
// DESPATCH_TESTSERVER_* variables name) says the same of its window's open.
//
// Every block is read by the lateness probe (bench/common/LatenessProbe.h:
// how late a 1 ms timer on the main thread fires, counted from the moment an
// action is asked for); bench_latenessprobe is its self-test.
//
// In one run:
//   E  the main window opened on an empty day (demo log-in, no jobs): the
//      heap it holds once its lists are replayed;
//   B  the baseline: the day's "joblist" and "complete" lists read bare from
//      the list port (a plain socket, every frame parsed by pugixml and
//      every attribute walked; median of `runs`); the model's own replay of
//      both (no frame) is printed beside it;
//   W  the main window opened on the full day: from its creation to every
//      list replayed and every frame settled, with the main thread's
//      lateness from its show on;
//   F  each of the day's windows opened first where a despatcher meets it:
//      in a process of its own (this program run with --first-open against
//      the same server) the main window logs in to the day, the day's other
//      windows are opened in their order, then this one, cold (its first
//      build in the process; the web engine's and SANE's first start). The
//      day's windows, in the order a despatcher's day opens them: the
//      manifest builder; the live map (the web engine's start); its plot
//      options (unallocated and allocated pick-ups, deliveries, all
//      drivers) ticked, watched until no dot or command comes for half a
//      second; the run-sheet builder with the map open; the pricing
//      summary on its Open view; the late jobs window to its first scan;
//      5,000 queries replayed into the two queries frames; the drop box's
//      list replayed. Each: the main thread's longest block from the call
//      until the window has settled;
//   O  on that day, `runs` times (default 5), every window in turn, closed
//      again between runs but the last: the blocks of each open;
//   C  live change with every window open: 20 unallocated jobs a second
//      replaced by the server (service area and charge) for `live-seconds`
//      (default 60), sent from another thread; the lateness's 99th
//      percentile and worst over the whole time;
//   M  the heap held with the full day above the empty one, per job; the
//      peak resident size of the process.
// Goals: W <= 5 B; lateness max during W <= 250 ms, and the most the main
// thread ran in one block of the replay <= 50 ms; each window's first open
// after the others (F), by the most the main thread ran in one block of it,
// <= 100 ms, the limit at which a response feels instant, and the worst of
// its opens in O <= 250 ms; during C p99 <= 16 ms and worst <= 50 ms, and
// the most the main thread ran in one block <= 16 ms; M <= 5 KB a job; none
// of the map's warm-up steps (in the window of W and of each F process)
// inside the replay or a timed open (its first step, the web engine's start,
// is one call that cannot be split: it must fall where the despatcher waits
// for nothing). A
// goal read by what the thread ran is the console's own work: a block the
// machine held the thread in, running little of it, is printed with its
// lateness beside.
#include "BenchStats.h"
#include "DemoLogin.h"
#include "BenchGoals.h"
#include "LatenessProbe.h"
#include "SlowEvents.h"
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
#include "screens/common/FirstPaint.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/map/MapWarmUp.h"
#include "screens/map/TFMapMain.h"
#include "platform/Scanner.h"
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
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>
#include <thread>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <pugixml.hpp>

namespace {

// The log-in's goal against the bare read and parse of the same replay: it
// reads and parses the same frames, keeps every row (the model's own replay
// takes some 2.5 to 3 times the bare read) and lists the rows in its frames.
constexpr double LogInOverBare = 5.0;

// A window's first open on the day, after the day's other windows: the
// limit at which a response feels instant.
constexpr double FirstOpenMs = 100.0;
// Set while the replay or a timed open is under way: a warm-up step then
// is one that fell inside it.
bool TimedWindowOpen = false;

size_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double PeakResidentMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct TListCounts {
    int active = 0;
    int completed = 0;
};

// The model's replay: both lists into a fresh handler with the driver-job
// listener, no frame. Milliseconds to both "refreshed"; counts the rows.
double ModelReplay(TListCounts &counts)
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

// The length-prefixed frame the list port reads and writes.
QByteArray ListFrame(const QByteArray &text)
{
    const auto n = quint32(text.size());
    QByteArray b;
    b.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(n >> 24));
    return b + text;
}

bool SendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One list's replay read bare from the list port: a plain socket subscribes
// and asks for the bulk refresh, reads the frames (acknowledging each) until
// "refreshed" and parses every frame with pugixml as it comes, walking every
// attribute of every element. Counts the list's items; false when the
// stream broke off first.
bool BareReadList(quint16 port, const char *list, long &items)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const QByteArray name(list);
    if (!SendAll(fd, ListFrame("<client2zenk type=\"connect\" list=\"" + name + "\"/>")
                         + ListFrame("<client2zenk type=\"refresh\" bulk=\"true\" list=\"" + name + "\"/>"))) {
        ::close(fd);
        return false;
    }
    QByteArray buf;
    std::vector<char> chunk(256 * 1024);
    size_t attrs = 0;
    bool done = false;
    while (!done) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        buf.append(chunk.data(), n);
        qsizetype at = 0;
        int acks = 0;
        while (buf.size() - at >= 4) {
            const auto *h = reinterpret_cast<const unsigned char *>(buf.constData() + at);
            const qsizetype len = h[0] | (h[1] << 8) | (h[2] << 16) | (qsizetype(h[3]) << 24);
            if (buf.size() - at < 4 + len)
                break;
            char *body = buf.data() + at + 4;
            at += 4 + len;
            if (len == 0)
                continue;
            ++acks;
            pugi::xml_document doc;
            if (!doc.load_buffer_inplace(body, size_t(len)))
                continue;
            const pugi::xml_node root = doc.document_element();
            if (std::strcmp(root.attribute("type").value(), "refreshed") == 0)
                done = true;
            std::vector<pugi::xml_node> stack{root};
            while (!stack.empty()) {
                const pugi::xml_node e = stack.back();
                stack.pop_back();
                if (std::strcmp(e.name(), "item") == 0 && e.first_child().type() == pugi::node_element)
                    ++items; // a row (the refresh's own items carry none)
                for (pugi::xml_attribute x = e.first_attribute(); x; x = x.next_attribute())
                    attrs += x.value()[0] != 0;
                for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
                    if (c.type() == pugi::node_element)
                        stack.push_back(c);
            }
        }
        buf.remove(0, at);
        if (acks)
            SendAll(fd, QByteArray(4 * acks, '\0'));
    }
    ::close(fd);
    return done && attrs > 0;
}

// The baseline of the log-in: both lists' replays read and parsed bare, one
// after the other. Milliseconds; negative when a replay did not finish.
double BareReadAndParse(quint16 port, long &items)
{
    items = 0;
    QElapsedTimer t;
    t.start();
    const bool done = BareReadList(port, "joblist", items) && BareReadList(port, "complete", items);
    return done ? t.nsecsElapsed() / 1e6 : -1;
}

// The scanner backends SANE loads here: the names in dll.conf and the files
// of dll.d in the folder it reads them from (SANE_CONFIG_DIR's first folder,
// else /etc/sane.d), without starting SANE (its first start belongs to the
// pricing summary's open).
QStringList SaneBackends(QString &dir)
{
    dir = qEnvironmentVariable("SANE_CONFIG_DIR").section(QLatin1Char(':'), 0, 0);
    if (dir.isEmpty())
        dir = QStringLiteral("/etc/sane.d");
    QStringList names;
    QStringList files{dir + QStringLiteral("/dll.conf")};
    for (const QFileInfo &f : QDir(dir + QStringLiteral("/dll.d")).entryInfoList(QDir::Files, QDir::Name))
        files << f.filePath();
    for (const QString &name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const qsizetype hash = line.indexOf('#');
            const QString backend = QString::fromLatin1(hash < 0 ? line : line.left(hash)).trimmed();
            if (!backend.isEmpty() && !names.contains(backend))
                names << backend;
        }
    }
    return names;
}

// The web engine's helper processes running under this one, by kind (the
// zygote that starts renderers, a renderer, a utility): what of it already
// runs before the Driver Map's first open.
QString WebEngineProcesses()
{
    const qint64 self = QCoreApplication::applicationPid();
    std::map<qint64, std::pair<qint64, QByteArray>> procs; // pid: parent, name
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 id = pid.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1)
            procs[id] = {rest[1].toLongLong(), text.mid(open + 1, close - open - 1)};
    }
    std::map<QString, int> kinds;
    for (const auto &[id, p] : procs) {
        if (!p.second.startsWith("QtWebEngine"))
            continue;
        bool ours = false;
        for (qint64 up = p.first; up > 1 && !ours;) {
            ours = up == self;
            const auto it = procs.find(up);
            up = it == procs.end() ? 0 : it->second.first;
        }
        if (!ours)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(id));
        QString kind = QStringLiteral("other");
        if (cmd.open(QIODevice::ReadOnly))
            for (const QByteArray &arg : cmd.readAll().split('\0'))
                if (arg.startsWith("--type="))
                    kind = QString::fromLatin1(arg.mid(7));
        ++kinds[kind];
    }
    QStringList out;
    for (const auto &[kind, n] : kinds)
        out << QStringLiteral("%1 %2").arg(n).arg(kind);
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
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

// Blocks as the probe read them: how long each held the main thread, how
// much of that the thread itself ran (far less: the machine kept it off the
// processor) and when each ended, on the monotonic clock a profiler's
// samples carry.
void PrintBlocks(const std::vector<TLatenessProbe::TBlock> &blocks)
{
    for (const TLatenessProbe::TBlock &b : blocks)
        std::printf(" %.1f ms (ran %.1f, ended at %.3f s)", b.late, b.ran, b.at);
    std::printf("\n");
}

// The longest block of the log-in's replay, and of the live minute: one
// frame of the screen for the minute, what a despatcher takes for a
// response at once for the replay. A live-minute block is read by the time
// the main thread ran in it: the console's own work misses the frame, a
// block the machine held the thread in (running little of it) is printed
// with its lateness but does not (the whole time's worst lateness has a goal
// of its own, 50 ms).
constexpr double LiveBlockMs = 16.0;
constexpr double ReplayBlockMs = 50.0;

// Known costs the block goals must read as "missed" (the goal lines shown
// able to fail): BIGDAY_REPLAY_PLANT_MS=<ms> busy-waits that long once in a
// turn of the replay (a fifth of a second into it), BIGDAY_LIVE_PLANT_MS=<ms>
// once in a turn halfway through the live minute. The wait lasts until the
// thread itself has run that long (so a machine that keeps it off the
// processor meanwhile lengthens it, never shortens what it ran). Each says
// when it ran.
void PlantBusyWait(const char *variable, int afterMs)
{
    const int ms = qEnvironmentVariableIntValue(variable);
    if (ms <= 0)
        return;
    QTimer::singleShot(afterMs, Qt::PreciseTimer, [variable, ms] {
        BusyRun(ms);
        std::printf("%s: a busy wait of %d ms planted, ended at %.3f s on the monotonic clock\n", variable, ms,
                    MonotonicSeconds());
    });
}

// A machine that keeps the main thread off the processor now and then (busy
// with other work, the test server and the list threads on the same cores):
// BIGDAY_LIVE_STALL_MS=<ms> puts the thread to sleep that long every five
// seconds of the live minute, so that the changes pushed meanwhile wait for
// it together. Sleeping, it runs nothing: the goal read by the time the
// thread ran must hold whatever waited.
void PlantStalls(QObject *context, int liveSeconds)
{
    const int ms = qEnvironmentVariableIntValue("BIGDAY_LIVE_STALL_MS");
    if (ms <= 0)
        return;
    auto *timer = new QTimer(context);
    timer->setInterval(5000);
    auto left = std::make_shared<int>(liveSeconds / 5 - 1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ms, left] {
        if (--*left < 0) {
            timer->deleteLater();
            return;
        }
        QThread::msleep((unsigned long)ms);
    });
    timer->start();
    std::printf("BIGDAY_LIVE_STALL_MS: the main thread held off for %d ms every 5 s of the live minute\n", ms);
}

// What the map's warm-up took of the main thread: its steps in idle turns,
// the most the thread ran in one step and the longest one's wall time.
struct TWarmUpRecord {
    int idleSteps = 0;
    double ran = 0;
    double wall = 0;
    // Its steps that ran inside the replay or a timed open.
    int inside = 0;
};

// The warm-up's steps timed, and each counted when it fell inside the replay
// or a timed open.
void TimeWarmUpSteps(TMapWarmUp &warm, std::shared_ptr<TWarmUpRecord> record)
{
    warm.runStep = [record](TMapWarmUp::Step, const std::function<void()> &make) {
        record->inside += TimedWindowOpen;
        QElapsedTimer wall;
        wall.start();
        const auto ran = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
        };
        const double from = ran();
        make();
        record->ran = std::max(record->ran, ran() - from);
        record->wall = std::max(record->wall, wall.nsecsElapsed() / 1e6);
    };
}

// The main window with its four list connections, shown, and the map's
// warm-up started as the program starts it (once the day has loaded and
// settled; BIGDAY_WARMUP_EARLY: at once).
struct TWindow {
    QPointer<TFQivDespatch> window;
    std::unique_ptr<TMapWarmUp> warmUp;
    std::shared_ptr<TWarmUpRecord> warmRecord = std::make_shared<TWarmUpRecord>();
    void Open()
    {
        window = MakeMainWindowWithLists();
        window->resize(1600, 1000);
        window->show();
        warmUp = std::make_unique<TMapWarmUp>();
        *warmRecord = TWarmUpRecord();
        TimeWarmUpSteps(*warmUp, warmRecord);
        if (!qEnvironmentVariableIsSet("BIGDAY_WARMUP_EARLY"))
            warmUp->startWhen = [main = window] { return StartOfDaySettled(main.data()); };
        warmUp->Start();
    }
    // The warm-up's steps have run (or a map took its browser).
    bool WarmedUp() const { return !warmUp || warmUp->Finished(); }
    const TWarmUpRecord &WarmUp() const
    {
        if (warmUp)
            warmRecord->idleSteps = warmUp->IdleSteps();
        return *warmRecord;
    }
    // Every list replayed as the bare replay counted it, and no frame still
    // waiting for its sort (the program's own test of a settled day).
    bool Populated(const TListCounts &counts) const
    {
        return JobListHandler->ActiveListLoaded() && int(JobListHandler->_activeJobList.size()) == counts.active
            && int(JobListHandler->_completedJobList.size()) == counts.completed && StartOfDaySettled(window);
    }
    void Close()
    {
        warmUp.reset();
        CloseMainWindowWithLists(window.data(), false);
        // A fresh handler for the next window.
        JobListHandler = nullptr;
    }
};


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

// The map has settled once, for half a second, no dot was added or taken
// off and its page's queue of commands did not grow: plotting that goes on
// over several turns of the event loop is watched to its end.
std::function<bool()> MapSteady()
{
    struct TSeen {
        int dots = -1;
        int queued = -1;
        QElapsedTimer since;
    };
    auto seen = std::make_shared<TSeen>();
    return [seen] {
        if (!FMapMain)
            return true;
        const int dots = FMapMain->dots.Count();
        const int queued = FMapMain->Bridge().QueueLength();
        if (dots != seen->dots || queued > seen->queued || !seen->since.isValid()) {
            seen->dots = dots;
            seen->since.start();
        }
        seen->queued = queued;
        return seen->since.elapsed() >= 500;
    };
}

// The despatcher's preferences on the big day.
void WorkTheWholeDay()
{
    // The manifest builder offers every service area's work.
    for (bool &on : PrefManifestServArea)
        on = true;
    // The despatcher works every channel, so the unallocated list shows the
    // whole day's unallocated work.
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    MyChannels.fill(true);
}

// One of the windows the day is worked in besides the main window (or a
// list the main window takes at once), as a despatcher opens it: what
// readies it (not timed), the timed action, when it has settled, and what
// follows it (not timed). `needs` names the step that must have run before.
struct TWorkStep {
    const char *name;
    std::function<void()> ready;
    std::function<void()> open;
    std::function<bool()> settled;
    std::function<void()> after;
    int needs = -1;
};

// A known cost for the goal lines to read (BIGDAY_OPEN_PLANT_MS): a busy wait
// of that many milliseconds at the end of each timed open.
double PlantedOpenMs()
{
    return qEnvironmentVariableIsSet("BIGDAY_OPEN_PLANT_MS")
               ? std::clamp(qEnvironmentVariable("BIGDAY_OPEN_PLANT_MS").toDouble(), 0.0, 10000.0)
               : 0.0;
}

// The day's work windows in the order a despatcher's day opens them. Each
// open has settled once the work it runs in slices across turns of the
// event loop has finished (the builders' list fills, the map's plot passes,
// the pricing summary's look-up for scanners, the late jobs' first scan).
std::vector<TWorkStep> WorkSteps(TFQivDespatch *main, const std::vector<std::unique_ptr<pugi::xml_document>> &queries)
{
    std::vector<TWorkStep> steps;
    // Settled once its lists are filled and its first paint has come.
    steps.push_back({"Manifest Builder opened", {}, [] { ShowManifestBuilder(); },
                     [] {
                         TFManifestBuilder *w = TFManifestBuilder::Instance();
                         return w && !w->lists.Filling() && !FirstPaintHeld(w);
                     },
                     {}});
    steps.push_back({"Driver Map opened (the web engine's start)",
                     [] {
                         static bool first = true;
                         if (first)
                             std::printf("web engine processes before the Driver Map's first open: %s\n",
                                         qPrintable(WebEngineProcesses()));
                         first = false;
                     },
                     [] { ShowMapMain(); }, [] { return FMapMain && FMapMain->pageLoaded; }, {}});
    // The plot is watched afresh each time.
    auto steady = std::make_shared<std::function<bool()>>();
    steps.push_back({"Driver Map: plot jobs, allocated, deliveries, all drivers",
                     [steady] {
                         *steady = MapSteady();
                         for (QCheckBox *c : {FMapMain->PlotJobs, FMapMain->PlotAllocated, FMapMain->PlotDeliveries,
                                              FMapMain->ShowAllDrivers}) {
                             const QSignalBlocker hold(c);
                             c->setChecked(false);
                         }
                     },
                     [] {
                         for (QCheckBox *c : {FMapMain->PlotJobs, FMapMain->PlotAllocated, FMapMain->PlotDeliveries,
                                              FMapMain->ShowAllDrivers}) {
                             c->setChecked(true);
                             QCoreApplication::processEvents();
                         }
                     },
                     [steady] {
                         const bool still = (*steady)();
                         return still && (!FMapMain || !FMapMain->PlotPasses().Running());
                     },
                     {}, 1});
    steps.push_back({"run-sheet builder opened (map open)", {}, [] { ShowRunSheetBuilder(); },
                     [] {
                         TFrunSheetBuilder *w = TFrunSheetBuilder::Instance();
                         return w && !w->Filling() && !w->refreshSettle.Unsettled();
                     },
                     {}});
    steps.push_back({"Pricing Summary opened on Open", {}, [] { ShowPricingSummary(); },
                     [] {
                         TFPricingSummaryPardo2 *w = PricingSummaryWindow();
                         return w && !w->ReadRunning() && w->ScannersKnown();
                     },
                     {}});
    steps.push_back({"late jobs opened to its first scan", [] { TFLateJobs::FirstScanMs = 0; },
                     [] { ShowLateJobs(); },
                     [] { return TFLateJobs::Instance() && TFLateJobs::Instance()->scans >= 1; },
                     [] { TFLateJobs::FirstScanMs = 10000; }});
    steps.push_back({"queries (5,000) replayed into the queries frames", {},
                     [&queries] {
                         Queries::QueryListHandler(3, pugi::xml_node(), 1);
                         for (const auto &d : queries)
                             Queries::QueryListHandler(0, d->document_element(), 1);
                         Queries::QueryListHandler(4, pugi::xml_node(), 1);
                     },
                     [] { return true; }, {}});
    steps.push_back({"drop box's list replayed", {},
                     [boxes = main->findChildren<TframeDropBox *>()] {
                         for (TframeDropBox *box : boxes) {
                             JobListHandler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, box);
                             JobListHandler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, box, true);
                         }
                     },
                     [] { return true; }, {}});
    return steps;
}

// Where the Driver Map stands, for an open that did not settle: whether its
// page server runs, the page asked for and how far its load came.
void PrintMapState()
{
    if (!FMapMain) {
        std::fprintf(stderr, "  the Driver Map is not open\n");
        return;
    }
    QWebEngineView *view = FMapMain->EdgeBrowser1;
    std::fprintf(stderr, "  map: page loaded %d, loading %d, page server running %d, asked %s, shows %s, web engine processes: %s\n",
                 int(FMapMain->pageLoaded), int(FMapMain->pageLoading), int(FMapMain->Bridge().Running()),
                 qPrintable(FMapMain->PageUrl()), view ? qPrintable(view->url().toString()) : "(no browser)",
                 qPrintable(WebEngineProcesses()));
}

// What an open held the main thread: its worst block by lateness, and the
// most the thread itself ran in one block (the console's own work, whatever
// else the machine did); `late` negative when it did not settle.
struct TOpenBlocks {
    double late = -1;
    double ran = -1;
    // Its process's map warm-up (a first open's process only), and whether
    // the map open showed the warmed browser (-1: no map open).
    TWarmUpRecord warmUp;
    int mapWarmed = -1;
};

// Runs one step: the main thread's blocks from its action until it has
// settled (with the planted cost, if any).
TOpenBlocks RunStep(TLatenessProbe &probe, const TWorkStep &step)
{
    if (step.ready)
        step.ready();
    const double plant = PlantedOpenMs();
    TimedWindowOpen = true;
    const double b = Blocked(
        probe,
        [&] {
            step.open();
            if (plant > 0)
                BusyRun(plant);
        },
        step.settled);
    TimedWindowOpen = false;
    if (step.after)
        step.after();
    TOpenBlocks out;
    out.late = b;
    out.ran = b < 0 ? -1 : probe.MostRun();
    return out;
}

// The first open of step `last` after the day's other windows, in this
// process (the bench run as `bench_bigday --first-open <step> <active rows>
// <completed rows>` against the server the environment names): the main
// window logs in to the day, every other step runs in the day's order, then
// the step itself. Prints "first open after the others: <ms>".
int FirstOpenAfterTheOthers(TSlowEventApplication &app, int last, const TListCounts &counts)
{
    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorText()));
        return 2;
    }
    TempRegistry registry;
    auto link = std::make_unique<TFQivP>();
    auto serviceLink = std::make_unique<TFQivP>();
    FQivP = link.get();
    FQivPService = serviceLink.get();
    auto handler = std::make_unique<TJobListHandler>();
    JobListHandler = handler.get();
    QString error;
    if (!LogInDemoDespatcher(server, QStringLiteral("sarah"), QStringLiteral("sarah"), &error)) {
        std::fprintf(stderr, "log-in: %s\n", qPrintable(error));
        return 2;
    }
    RegisterProgramWindows();
    WorkTheWholeDay();
    TWindow w;
    TimedWindowOpen = true;
    w.Open();
    if (!WaitFor([&] { return w.Populated(counts); }, 900000)) {
        std::fprintf(stderr, "the day did not load\n");
        return 2;
    }
    TimedWindowOpen = false;
    // The despatcher's first click comes once the map's warm-up is behind.
    QElapsedTimer warming;
    warming.start();
    if (!WaitFor([&] { return w.WarmedUp(); }, 60000)) {
        std::fprintf(stderr, "the map's warm-up did not finish in a minute after the day loaded\n");
        return 2;
    }
    std::printf("map warm-up finished %.0f ms after the day loaded\n", warming.nsecsElapsed() / 1e6);
    const auto queries = QueryItems(5000);
    const std::vector<TWorkStep> steps = WorkSteps(w.window.data(), queries);
    if (last < 0 || size_t(last) >= steps.size())
        return 2;
    TLatenessProbe probe;
    for (int i = 0; i < int(steps.size()); ++i) {
        if (i == last || steps[size_t(i)].needs == last)
            continue;
        if (RunStep(probe, steps[size_t(i)]).late < 0) {
            std::fprintf(stderr, "%s did not open or settle\n", steps[size_t(i)].name);
            PrintMapState();
            return 2;
        }
    }
    // What held the thread in each block of the open over BENCH_SLOW_EVENT_MS
    // (this process's output; the run that started it keeps the result).
    if (app.thresholdMs() > 0)
        probe.OnLate(app.thresholdMs(), [&app](const TLatenessProbe::TLateTick &t) { app.PrintWait(t); });
    const TOpenBlocks b = RunStep(probe, steps[size_t(last)]);
    if (b.late < 0) {
        std::fprintf(stderr, "%s did not open or settle\n", steps[size_t(last)].name);
        PrintMapState();
        return 2;
    }
    std::printf("first open after the others: %.3f ran %.3f\n", b.late, b.ran);
    // The map's warm-up in this process, and whether the map (when open)
    // opened the window (and browser) it made.
    std::printf("map warm-up: idle steps %d ran %.3f wall %.3f inside %d map warmed %d\n", w.WarmUp().idleSteps,
                w.WarmUp().ran, w.WarmUp().wall, w.WarmUp().inside,
                FMapMain && FMapMain->BrowserWarmed() ? 1 : FMapMain ? 0 : -1);
    // Its worst blocks, with how much of each the thread ran (a block it ran
    // little of was the machine's).
    std::printf("first open's worst blocks:");
    PrintBlocks(probe.WorstBlocks(3));
    CloseWorkWindows();
    w.Close();
    handler.reset();
    FQivP = nullptr;
    FQivPService = nullptr;
    return 0;
}

// Each step's first open after the others, each in a process of its own
// against this server: its blocks in ms, negative for one that failed.
std::vector<TOpenBlocks> FirstOpensAfterTheOthers(const TestServer &server, const TListCounts &counts, size_t steps,
                                             std::vector<std::string> &worstBlocks)
{
    worstBlocks.assign(steps, std::string());
    std::vector<TOpenBlocks> out;
    for (size_t i = 0; i < steps; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESPATCH_TESTSERVER_ADDRESS"), server.address());
        env.insert(QStringLiteral("DESPATCH_TESTSERVER_REQUEST_PORT"), QString::number(server.requestPort()));
        env.insert(QStringLiteral("DESPATCH_TESTSERVER_LIST_PORT"), QString::number(server.listPort()));
        env.insert(QStringLiteral("DESPATCH_TESTSERVER_WEB_PORT"), QString::number(server.webPort()));
        env.insert(QStringLiteral("DESPATCH_TESTSERVER_REQUEST_LOG"), QStringLiteral("/dev/null"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-open"), QString::number(i), QString::number(counts.active),
                     QString::number(counts.completed)});
        TOpenBlocks ms;
        if (child.waitForStarted() && child.waitForFinished(900000) && child.exitCode() == 0) {
            const QByteArray said = child.readAllStandardOutput();
            // What held its thread (BENCH_SLOW_EVENT_MS), said again here.
            if (qEnvironmentVariableIsSet("BENCH_SLOW_EVENT_MS"))
                std::printf("first open of step %zu, its process's output:\n%s", i, said.constData());
            for (const QByteArray &line : said.split('\n'))
                if (line.startsWith("first open after the others: ")) {
                    const QList<QByteArray> words = line.mid(29).split(' ');
                    if (words.size() == 3 && words[1] == "ran") {
                        ms.late = words[0].toDouble();
                        ms.ran = words[2].toDouble();
                    }
                }
                else if (line.startsWith("first open's worst blocks:"))
                    worstBlocks[i] = line.mid(26).trimmed().toStdString();
                else if (line.startsWith("map warm-up: ")) {
                    const QList<QByteArray> words = line.mid(13).split(' ');
                    if (words.size() == 12) {
                        ms.warmUp.idleSteps = words[2].toInt();
                        ms.warmUp.ran = words[4].toDouble();
                        ms.warmUp.wall = words[6].toDouble();
                        ms.warmUp.inside = words[8].toInt();
                        ms.mapWarmed = words[11].toInt();
                    } else {
                        ms.warmUp.inside = -1;
                    }
                }
        }
        if (ms.late < 0) {
            child.kill();
            child.waitForFinished();
            std::fprintf(stderr, "first open of step %zu after the others: the process failed:\n%s\n", i,
                         child.readAllStandardError().right(2000).constData());
        }
        out.push_back(ms);
    }
    return out;
}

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
    if (argc == 5 && std::strcmp(argv[1], "--first-open") == 0) {
        // The run that started this one waits for it; should that run end
        // first (stopped by hand), this one ends too rather than go on
        // loading the machine under later runs.
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            return 2;
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        TSlowEventApplication app(argc, argv);
        return FirstOpenAfterTheOthers(app, atoi(argv[2]), {atoi(argv[3]), atoi(argv[4])});
    }
    const int jobs = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    const int liveSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    const int runs = argc > 3 ? std::max(5, atoi(argv[3])) : 5;   // the first open and the worst of at least five
    // The scanner drivers are the workstation's own, as a despatcher's
    // console has them: the pricing summary meets them when it opens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    {
        QString dir;
        const QStringList backends = SaneBackends(dir);
        std::printf("scanner backends (SANE, %s): %lld%s%s\n", qPrintable(dir), (long long)backends.size(),
                    backends.isEmpty() ? "" : ": ", qPrintable(backends.join(QLatin1Char(' '))));
    }
    TSlowEventApplication app(argc, argv);
    {
        // The probe on this machine now, read against known busy waits and
        // sleeps (the self-test bench_latenessprobe judges the same
        // readings): the lateness read, and of it the time the thread ran.
        bool within = true;
        std::printf("lateness probe, known busy waits (and sleeps) read as:");
        for (const TProbeReading &r : ProbeReadings()) {
            std::printf(" %s%.0f->%.1f/ran %.1f", r.asleep ? "sleep " : "", r.wait, r.read, r.ran);
            within = within && r.Within(0.10);
        }
        std::printf(" ms (%s within 10 %%)\n", within ? "all" : "NOT all");
    }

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
    WorkTheWholeDay();

    // E: the empty day.
    TListCounts counts;
    ModelReplay(counts);
    TWindow w;
    w.Open();
    // Its heap with the map's browser made ahead, as the full day's.
    if (!WaitFor([&] { return w.Populated(counts) && w.WarmedUp(); }, 60000)) {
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

    // The model's replay (both lists into a fresh handler, no frame): the
    // rows the log-in must show, and its time for comparison.
    const double modelMs = ModelReplay(counts);
    std::printf("the model's replay (joblist %d rows, complete %d rows, no frame): %.0f ms\n", counts.active,
                counts.completed, modelMs);
    // B: the baseline, the same frames read and parsed bare.
    std::vector<double> bare;
    long bareItems = 0;
    for (int r = 0; r < runs; ++r)
        bare.push_back(BareReadAndParse(server.listPort(), bareItems));
    std::printf("bare read and parse of both lists' replays (%ld items): median %.0f ms of", bareItems, Median(bare));
    for (double b : bare)
        std::printf(" %.0f", b);
    std::printf("\n");
    // The log-in is measured against this read: a read that did not finish,
    // or one that brought other rows than the model holds, or a day that
    // brought no row, leaves nothing to compare it with.
    if (modelMs <= 0 || *std::min_element(bare.begin(), bare.end()) <= 0 || counts.active + counts.completed == 0
        || bareItems != counts.active + counts.completed) {
        std::fprintf(stderr, "the bare read or the model's replay did not finish, or they read other rows (%ld "
                             "against %d): could not measure\n", bareItems, counts.active + counts.completed);
        return 2;
    }

    // W: the main window on the full day.
    handler = std::make_unique<TJobListHandler>();
    JobListHandler = handler.get();
    TLatenessProbe probe;
    // What held the thread in each block over BENCH_SLOW_EVENT_MS, as it comes.
    if (app.thresholdMs() > 0)
        probe.OnLate(app.thresholdMs(), [&app](const TLatenessProbe::TLateTick &t) { app.PrintWait(t); });
    QElapsedTimer t;
    t.start();
    TimedWindowOpen = true;
    w.Open();
    // The lateness of the replay: from the window's first turn of the event
    // loop (building the window itself is not the replay); the first turns,
    // the window's show that builds its frames and opens the lists, are read
    // apart.
    probe.Start();
    WaitFor([&] { return !w.window || w.window->showsRun > 0 || w.Populated(counts); }, 900000);
    const std::vector<double> showLate = probe.Stop();
    const double showMax = showLate.empty() ? 0 : *std::max_element(showLate.begin(), showLate.end());
    std::printf("the main window's show (its frames built, the lists opened): blocked %.1f ms\n", showMax);
    probe.Start();
    PlantBusyWait("BIGDAY_REPLAY_PLANT_MS", 200);
    const bool loaded = WaitFor([&] { return w.Populated(counts); }, 900000);
    const double loginMs = t.nsecsElapsed() / 1e6;
    const std::vector<double> replayLate = probe.Stop();
    TimedWindowOpen = false;
    if (!loaded) {
        std::fprintf(stderr, "the full day did not load in 15 minutes\n");
        return 2;
    }
    // The warm-up runs in the replay's idle turns; the heap is read with it
    // done, as the empty day's.
    if (!WaitFor([&] { return w.WarmedUp(); }, 60000)) {
        std::fprintf(stderr, "the map's warm-up did not finish in a minute after the day loaded\n");
        return 2;
    }
    const TWarmUpRecord warmW = w.WarmUp();
    std::printf("the map's warm-up after the log-in: %d steps in idle turns, %d of them inside the replay, the longest "
                "ran %.1f ms (longest wall %.1f ms)\n", warmW.idleSteps, warmW.inside, warmW.ran, warmW.wall);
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
    // The replay's own worst block; with the window's show, the lateness of
    // the whole log-in.
    const double replayBlock = replayLate.empty() ? 0 : *std::max_element(replayLate.begin(), replayLate.end());
    const double replayRun = probe.MostRun();
    const double replayMax = std::max(showMax, replayBlock);
    std::printf("lateness during the replay: max %.1f ms, p99 %.1f ms over %zu ticks; the five worst blocks:",
                replayBlock, Percentile(replayLate, 0.99), replayLate.size());
    PrintBlocks(probe.WorstBlocks(5));
    std::printf("the replay: the five blocks the main thread ran longest in:");
    PrintBlocks(probe.LongestRun(5));

    // F: each window's first open after the day's other windows, each in a
    // process of its own logged in to this day.
    const auto queries = QueryItems(5000);
    std::vector<TWorkStep> steps = WorkSteps(w.window.data(), queries);
    std::vector<std::string> firstOpenBlocks;
    const std::vector<TOpenBlocks> firstOpens = FirstOpensAfterTheOthers(server, counts, steps.size(), firstOpenBlocks);
    // This process's loop stood still while those ran (minutes): the day's
    // timers due meanwhile go off now, not in the first open timed below.
    {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }

    // O: the work windows opened in turn, `runs` times; the last stay open.
    std::vector<std::vector<double>> opened(steps.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const double b = RunStep(probe, steps[i]).late;
            opened[i].push_back(b);
            if (b < 0) {
                std::fprintf(stderr, "run %d: %s did not open or settle\n", r + 1, steps[i].name);
                PrintMapState();
                return 2;
            }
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
    // The first open after the others (the cold one: the web engine's map
    // page, SANE's drivers, the window's first build, on a day whose other
    // windows are open), then the opens of this process in turn (its first
    // run the cold one, each window after those before it).
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::vector<double> &o = opened[i];
        std::printf("%-58s first open after the others %.0f ms (ran %.0f); here median %.0f / worst %.0f ms, in turn:",
                    steps[i].name, firstOpens[i].late, firstOpens[i].ran, Median(o), *std::max_element(o.begin(), o.end()));
        for (double b : o)
            std::printf(" %.0f", b);
        std::printf("\n");
        if (!firstOpenBlocks[i].empty())
            std::printf("    its first open's worst blocks: %s\n", firstOpenBlocks[i].c_str());
        std::printf("    its process's map warm-up: %d steps in idle turns, %d inside its replay or an open, the longest "
                    "ran %.1f ms (wall %.1f ms)%s\n",
                    firstOpens[i].warmUp.idleSteps, firstOpens[i].warmUp.inside, firstOpens[i].warmUp.ran,
                    firstOpens[i].warmUp.wall,
                    firstOpens[i].mapWarmed < 0 ? ""
                    : firstOpens[i].mapWarmed ? "; the map opened the window it made"
                                              : "; the map made its own browser");
    }
    {
        // The scanners the pricing summary met (SANE started after every
        // open was timed, so that its first start was the summary's).
        QString why;
        QElapsedTimer scan;
        scan.start();
        const QList<TScanDevice> devices = ScannerDevices(&why);
        QStringList names;
        for (const TScanDevice &d : devices)
            names << d.label();
        const QString said = devices.isEmpty()
            ? QStringLiteral("none") + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'))
            : names.join(QStringLiteral(", "));
        std::printf("scanner devices SANE reports: %s (%.0f ms to list)\n", qPrintable(said),
                    scan.nsecsElapsed() / 1e6);
    }

    // C: live change, 20 changes a second from another thread, every window
    // open; the lateness over the whole time.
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
    PlantBusyWait("BIGDAY_LIVE_PLANT_MS", liveSeconds * 500);
    QObject stalls;
    PlantStalls(&stalls, liveSeconds);
    const double liveFrom = MonotonicSeconds();
    {
        QElapsedTimer live;
        live.start();
        // Waiting for events as the console's own loop does (the probe's
        // tick wakes it each millisecond): a loop that polled without
        // waiting would keep a processor busy all the minute.
        while (live.elapsed() < qint64(liveSeconds) * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    const std::vector<double> liveLate = probe.Stop();
    const double liveTo = MonotonicSeconds();
    stop = true;
    sender.join();
    const double liveP99 = Percentile(liveLate, 0.99);
    const double liveMax = liveLate.empty() ? 0 : *std::max_element(liveLate.begin(), liveLate.end());
    const double liveRun = probe.MostRun();
    std::printf("live change: %d changes in %d s (%zu unallocated jobs); lateness over the whole time: median %.1f, "
                "p99 %.1f, worst %.1f ms over %zu ticks\n",
                sent.load(), liveSeconds, unallocated.size(), Percentile(liveLate, 0.5), liveP99, liveMax,
                liveLate.size());
    // Where a profiler recording with the monotonic clock finds the live
    // time and its worst blocks.
    std::printf("live change ran from %.3f to %.3f s on the monotonic clock; the five worst blocks:", liveFrom, liveTo);
    PrintBlocks(probe.WorstBlocks(5));
    // The goal's measure: what the thread itself ran in a block (a block
    // the machine held it in, running little of it, is not the console's).
    std::printf("live change: the five blocks the main thread ran longest in:");
    PrintBlocks(probe.LongestRun(5));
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
    goals.atMost("log-in to populated / bare read and parse of the replay", B > 0 ? loginMs / B : std::nan(""),
                 LogInOverBare, "x");
    goals.atMost("lateness max during the replay", replayMax, 250.0, "ms");
    for (size_t i = 0; i < steps.size(); ++i) {
        // A window that could not be opened after the others is no measure.
        char late[64];
        std::snprintf(late, sizeof late, " (worst lateness %.1f ms)", firstOpens[i].late);
        goals.atMost(std::string(steps[i].name) + " (first, after the others), by what the main thread ran" + late,
                     firstOpens[i].late >= 0 ? firstOpens[i].ran : std::nan(""), FirstOpenMs, "ms");
        goals.atMost(std::string(steps[i].name) + " (worst)", *std::max_element(opened[i].begin(), opened[i].end()),
                     250.0, "ms");
    }
    goals.atMost("live change: lateness p99 over the whole time", liveP99, 16.0, "ms");
    goals.atMost("live change: worst block over the whole time", liveMax, 50.0, "ms");
    {
        char late[64];
        std::snprintf(late, sizeof late, " (worst lateness %.1f ms)", liveMax);
        goals.atMost(std::string("live minute worst block, by the time the main thread ran in it") + late, liveRun,
                     LiveBlockMs, "ms");
    }
    {
        char late[64];
        std::snprintf(late, sizeof late, " (worst lateness %.1f ms)", replayBlock);
        goals.atMost(std::string("log-in replay worst block, by the time the main thread ran in it") + late, replayRun,
                     ReplayBlockMs, "ms");
    }
    goals.atMost("heap per job above an empty log-in", perJob / 1024, 5.0, "KB");
    {
        // The warm-up in this process's log-in and in each first open's (a
        // process that did not say counts as one inside).
        TWarmUpRecord worst = warmW;
        int inside = warmW.inside;
        for (const TOpenBlocks &f : firstOpens) {
            inside += f.warmUp.inside < 0 ? 1 : f.warmUp.inside;
            if (f.warmUp.ran > worst.ran)
                worst = f.warmUp;
        }
        char longest[96];
        std::snprintf(longest, sizeof longest, " (its longest step ran %.1f ms, wall %.1f ms)", worst.ran, worst.wall);
        goals.atMost(std::string("Driver Map warm-up steps inside the replay or a timed open") + longest, inside, 0,
                     "steps");
    }
    std::printf("peak resident %.0f MB\n", PeakResidentMB());
    return goals.print();
}

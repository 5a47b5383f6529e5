// The live map window on 2,000 drivers and 10,000 active jobs (a fifth of
// them sharing pick-up points), then on the big day's 50,000, each:
//
//   fill    both job-option handlers and a full driver redraw into the
//           queue; beside it a bare loop formatting the same command texts.
//           Goal: fill / bare <= 3.
//   growth  the fill grows with the jobs, no faster: the fill of 50,000
//           jobs against the fill of 10,000 (five times the jobs, the same
//           2,000 drivers), the two taken in turns, run after run, so that
//           both meet the machine as it is. Goal: <= 6 (median).
//           (With both sizes given, as by default.)
//   drain   the queue drained by loopback polls of "/updates.php" (with the
//           window's page key); beside it bare GETs of bodies of the same
//           sizes from a plain QHttpServer route. Goal: drain / bare <= 2.
//           A poll that takes nothing from the queue is no measure (exit 2).
// Every figure is the median of eleven runs, each beside its bare work (a
// run's loopback timing swings).
//   tick    a refresh tick without colour changes; beside it a bare walk of
//           the drivers working out the same colours from the same clock
//           reads and settings, and comparing them with the drawn ones.
//           Goal: tick / walk <= 3.
// A fill that queues nothing is no measure (exit 2).
// LIVEMAP_BENCH_PLANT_MS=<ms> adds to each fill a busy wait of that many
// milliseconds times the square of the jobs in tens of thousands (25 times as
// long for 50,000 jobs as for 10,000): a known cost that grows faster than the
// jobs, which the fill's goal lines must read as "missed".
//
//   bench_livemap [jobs ...]   (default: 10000 50000)
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "frames/mapbridge/MapText.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "screens/map/MapMarkers.h"
#include "screens/map/TFMapMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QLocale>
#include <QTcpSocket>
#include <QThread>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int Drivers = 2000;

void FillRoster()
{
    NewDriverListHandler();
    for (int i = 1; i <= Drivers; ++i) {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = i;
        d->drno = QString::number(i);
        d->despno = QString::number(i);
        d->drname = QStringLiteral("Driver %1").arg(i);
        d->drlat = -37.5 - (i % 97) * 0.01;
        d->drlong = 144.5 + (i % 89) * 0.01;
        d->drUpdated = ServerNow();
        d->drgpsupdated = ServerNow() - (i % 90) / 1440.0;
        d->drgpslocation = QStringLiteral("SUBURB %1").arg(i % 300);
        d->visible = true;
        DriverListHandler->AddDriver(std::move(d));
    }
}

void FillJobs(TJobListHandler &handler, int jobCount)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    const int day = (today.year() - 1900) * 10000 + today.month() * 100 + today.day();
    const std::string ready = now.toString(QStringLiteral("ddMMyyyyHHmm")).toStdString();
    for (int i = 0; i < jobCount; ++i) {
        // A fifth share 200 pick-up points.
        const double plat = i % 5 == 0 ? -37.8 - (i % 200) * 0.001 : -37.5 - i * 0.00003;
        const bool allocated = i % 2 == 0;
        std::string row = "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(10000 + i) +
                          "\" bday=\"" + std::to_string(day) + "\" ready=\"" + ready + "\" timesup=\"90\" serv=\"STD\"" +
                          " driver=\"" + std::to_string(allocated ? 1 + i % Drivers : 0) + "\" company=\"0\" sa=\"1\"" +
                          (allocated ? " timea=\"" + ready + "\"" : std::string()) + ">" +
                          "<stop lat=\"" + std::to_string(plat) + "\" long=\"145.0\"/>" +
                          "<stop lat=\"" + std::to_string(-37.6 - i * 0.00002) + "\" long=\"145.1\"/></job></item>";
        pugi::xml_document doc;
        doc.load_string(row.c_str());
        handler.JobListPushHandler(0, doc.document_element());
    }
}

// The body of the answer to a GET of `path`.
QByteArray Get(quint16 port, const QByteArray &path)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    s.waitForConnected(3000);
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
    // Until the body its Content-Length gives has come (the server may keep
    // the connection open).
    QByteArray all;
    while (s.waitForReadyRead(3000)) {
        all += s.readAll();
        const int end = all.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        const QByteArray head = all.left(end).toLower();
        const int at = head.indexOf("content-length:");
        if (at >= 0) {
            const int eol = head.indexOf("\r\n", at);
            const int length = head.mid(at + 15, eol < 0 ? -1 : eol - at - 15).trimmed().toInt();
            if (all.size() - end - 4 >= length)
                break;
        }
    }
    const int end = all.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : all.mid(end + 4);
}

// The bare side of the drain: a plain route on a thread of its own
// answering, poll by poll, bodies of the sizes the bridge answered.
struct TPlainServer {
    QThread thread;
    QHttpServer server;
    QList<int> sizes;
    int nextSize = 0;
    quint16 port = 0;
    TPlainServer()
    {
        server.route(QStringLiteral("/x"), [this] {
            return QByteArray(sizes.isEmpty() ? 0 : sizes[nextSize++ % sizes.size()], 'x');
        });
        port = server.listen(QHostAddress::LocalHost, 0);
        server.moveToThread(&thread);
        thread.start();
    }
    ~TPlainServer()
    {
        QMetaObject::invokeMethod(&server, [this] { server.moveToThread(QCoreApplication::instance()->thread()); },
                                  Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// The planted cost of a fill of `jobCount` jobs (LIVEMAP_BENCH_PLANT_MS).
double PlantMs(int jobCount)
{
    if (!qEnvironmentVariableIsSet("LIVEMAP_BENCH_PLANT_MS"))
        return 0;
    const double ms = std::clamp(qEnvironmentVariable("LIVEMAP_BENCH_PLANT_MS").toDouble(), 0.0, 1000.0);
    const double tens = jobCount / 10000.0;
    return ms * tens * tens;
}

// Opens the map with every job option ticked and an empty queue.
TFMapMain *OpenMap()
{
    ShowMapMain();
    TFMapMain *map = FMapMain;
    map->Bridge().ClearQueue();
    for (QCheckBox *b : {map->PlotJobs, map->PlotAllocated, map->PlotDeliveries}) {
        b->blockSignals(true);
        b->setChecked(true);
        b->blockSignals(false);
    }
    return map;
}

void CloseMap(TFMapMain *map)
{
    map->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One fill of the queue from no dot drawn and an empty queue, in ms: both
// job-option handlers (their passes run to their end at once, not in
// slices across turns of the event loop) and a full driver redraw.
double Fill(TFMapMain *map, double plantMs)
{
    map->dots.Clear();
    map->Bridge().ClearQueue();
    QElapsedTimer t;
    t.start();
    map->PlotJobsClick();
    map->PlotDeliveriesClick();
    map->PlotPasses().Finish();
    map->ShowAllDriversClick(nullptr);
    if (plantMs > 0)
        BusyWait(plantMs);
    return t.nsecsElapsed() / 1e6;
}

// The growth of the fill from `small` jobs to `big`, both days held at once
// and filled in turns.
double MeasureGrowth(int small, int big)
{
    TJobListHandler smallDay, bigDay;
    FillJobs(smallDay, small);
    FillJobs(bigDay, big);
    TFMapMain *map = OpenMap();
    std::vector<double> smallFills, bigFills;
    for (int run = 0; run < 11; ++run) {
        JobListHandler = &smallDay;
        smallFills.push_back(Fill(map, PlantMs(small)));
        JobListHandler = &bigDay;
        bigFills.push_back(Fill(map, PlantMs(big)));
    }
    map->Bridge().ClearQueue();
    CloseMap(map);
    JobListHandler = nullptr;
    const double smallFill = Median(smallFills), bigFill = Median(bigFills);
    std::printf("growth: fill of %d jobs %.1f ms, of %d jobs %.1f ms (medians of %zu runs in turns)\n", small, smallFill,
                big, bigFill, bigFills.size());
    return bigFill / smallFill;
}

// One size of the day, with its goal lines.
void Measure(int jobCount, TPlainServer &plainServer, BenchGoals &goals)
{
    TJobListHandler jobs;
    JobListHandler = &jobs;
    FillJobs(jobs, jobCount);
    const std::string size = ", " + QLocale(QLocale::English).toString(jobCount).toStdString() + " jobs";
    std::printf("livemap bench: %d drivers, %d active jobs\n", Drivers, int(jobs._activeJobList.size()));

    TFMapMain *map = OpenMap();
    TMapPageServer &bridge = map->Bridge();

    QList<int> &sizes = plainServer.sizes;
    int &nextSize = plainServer.nextSize;
    QHttpServer &plain = plainServer.server;
    const quint16 port = plainServer.port;
    // The window's page key: the bridge answers its own page only.
    const QByteArray poll = "/updates.php?" + QByteArray(TMapPageServer::PageKeyName) + '=' + bridge.PageKey().toLatin1();

    // fill and drain, each beside its bare work in the same run; every run
    // from no dot drawn and an empty queue
    std::vector<double> fills, fillBares, drains, drainBares;
    QStringList bare;
    int queued = 0, polls = 0, leastQueued = -1;
    bool drained = port != 0;
    const double plantMs = PlantMs(jobCount);
    QElapsedTimer t;
    constexpr int Runs = 11;
    for (int run = 0; run < Runs && drained; ++run) {
        fills.push_back(Fill(map, plantMs));
        queued = bridge.QueueLength();
        leastQueued = leastQueued < 0 ? queued : std::min(leastQueued, queued);

        t.start();
        bare.clear();
        bare.reserve(queued);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto &job : jobs._activeJobList) {
                const QString id = QStringLiteral("%1%2").arg(job->book, 6, 10, QLatin1Char('0')).arg(job->bday, 7, 10, QLatin1Char('0'));
                bare << QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:' ',color:'%4'});")
                            .arg(id, MapNumber(job->stops[0]->slat), MapNumber(job->stops[0]->slong), QStringLiteral("gray"));
                bare << QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:' ',color:'white'});")
                            .arg(id + QStringLiteral("01"), MapNumber(job->stops[1]->slat), MapNumber(job->stops[1]->slong));
            }
        for (const auto &dd : DriverListHandler->driverList) {
            TDriverMarker m;
            m.id = dd->GetDriverDisplayNumber();
            m.lat = dd->drlat;
            m.lng = dd->drlong;
            m.label = QStringLiteral("driver %1").arg(dd->drNumber);
            m.colour = QStringLiteral("green");
            bare << DriverCommand(m, true);
        }
        fillBares.push_back(t.nsecsElapsed() / 1e6);

        // the queue drained by polls; a poll that takes nothing (refused)
        // ends the benchmark as one that could not measure
        sizes.clear();
        polls = 0;
        t.restart();
        while (bridge.QueueLength() > 0) {
            const int before = bridge.QueueLength();
            sizes << int(Get(bridge.Port(), poll).size());
            ++polls;
            if (bridge.QueueLength() >= before) {
                std::fprintf(stderr, "a poll of the map page took nothing (%d queued)\n", before);
                drained = false;
                break;
            }
        }
        drains.push_back(t.nsecsElapsed() / 1e6);
        QMetaObject::invokeMethod(&plain, [&nextSize] { nextSize = 0; }, Qt::BlockingQueuedConnection);
        t.restart();
        for (int i = 0; i < polls; ++i)
            Get(port, "/x");
        drainBares.push_back(t.nsecsElapsed() / 1e6);
    }
    if (leastQueued <= 0)
        std::fprintf(stderr, "the fill queued nothing: no measure of it\n");
    const double fill = leastQueued > 0 ? Median(fills) : std::nan(""), fillBare = Median(fillBares);
    const double drain = drained ? Median(drains) : std::nan(""), drainBare = Median(drainBares);
    std::printf("fill:  %d commands in %.1f ms; bare %d texts in %.1f ms (medians of %zu runs)\n", queued, fill,
                int(bare.size()), fillBare, fills.size());
    std::printf("drain: %d polls in %.1f ms; bare %d GETs in %.1f ms (medians of %zu runs)\n", polls, drain, polls,
                drainBare, drains.size());

    // tick: colours are current, no full redraw
    map->forcereload = false;
    map->Timer1Timer();
    bridge.ClearQueue();
    std::vector<double> ticks, tickBares;
    int differ = 0;
    for (int run = 0; run < Runs; ++run) {
        bridge.ClearQueue();
        map->forcereload = false;
        t.restart();
        map->Timer1Timer();
        ticks.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        differ = 0;
        const TDateTime localNow = Now();
        const TDateTime serverNow = ServerNow();
        const TDriverColourRules rules = TDriverColourRules::FromSettings();
        const TDateTime today = DateOf(serverNow);
        if (map->LastRedDriver != 0 && std::floor((localNow - map->lastRedTime) * 86400.0 + 1e-6) > 30)
            map->LastRedDriver = 0;
        for (const auto &dd : DriverListHandler->driverList) {
            if (dd->drlat == 0 || dd->drlong == 0 || dd->drUpdated <= 0 || DateOf(dd->drUpdated) != today)
                continue;
            const bool idle = dd->drJobs == 0
                && (dd->drNumber < 0 || size_t(dd->drNumber) >= jobs.driverCounters.size()
                    || jobs.driverCounters[size_t(dd->drNumber)].allocated == 0);
            const bool highlighted = map->LastRedDriver != 0 && map->LastRedDriver == dd->drNumber;
            if (DriverMapColour(*dd, idle, highlighted, serverNow, rules)
                    .compare(dd->lastMapColour, Qt::CaseInsensitive) != 0)
                ++differ;
        }
        tickBares.push_back(t.nsecsElapsed() / 1e6);
    }
    const double tick = Median(ticks), tickBare = Median(tickBares);
    std::printf("tick:  %.2f ms (%d commands); bare walk %.2f ms (%d colours differ from the drawn)\n", tick,
                bridge.QueueLength(), tickBare, differ);

    CloseMap(map);
    JobListHandler = nullptr;

    goals.atMost("fill / bare formatting (median)" + size, fill / fillBare, 3);
    goals.atMost("drain / bare GETs (median)" + size, drain / drainBare, 2);
    goals.atMost("tick / bare walk (median)" + size, tick / std::max(tickBare, 1e-3), 3);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The map's browser headless: no sandbox (as the web tests run it).
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    MyChannels.fill(true);
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    FillRoster();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {10000, 50000};
    BenchGoals goals;
    {
        TPlainServer plain;
        for (int n : counts)
            Measure(n, plain, goals);
    }
    if (std::count(counts.begin(), counts.end(), 10000) && std::count(counts.begin(), counts.end(), 50000))
        goals.atMost("fill 50,000 / 10,000 jobs (median)", MeasureGrowth(10000, 50000), 6);
    return goals.print();
}

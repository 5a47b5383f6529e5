// The job lists' replay with and without the driver-job listener.
//
// 2,000 generated drivers are loaded; 10,000 generated jobs (about 60 %
// allocated) are replayed from the test server through TDListComms into
// TJobListHandler: fresh (every row added), then again after the server drops
// the connection (every row replaced). Each replay is timed from the start
// of the link (or the drop) to the end of the replay; with the listener the
// pending lateness recount is included. Runs alternate, medians are printed.
// Goal: with the listener at most 1.5 times without, for each replay.
#include "BenchGoals.h"
#include "BenchStats.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "model/DriverJobs.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDrivers = 2000;
constexpr int kJobs = 10000;
constexpr int kRuns = 5;

int g_refreshed = 0;

void Handler(int func, pugi::xml_node item, int id)
{
    JobListPushHandler(func, item, id);
    if (func == 4 && item)
        ++g_refreshed;
}

struct Times {
    double fresh = 0;
    double replace = 0;
    int allocated = 0;
};

bool Replay(TestServer &server, bool withDriverJobs, Times &t)
{
    auto jobs = std::make_unique<TJobListHandler>();
    JobListHandler = jobs.get();
    NewDriverListHandler();
    // the drivers, as loaded at log-in (same records every run)
    static std::vector<std::unique_ptr<TdriverDetails>> templates;
    if (templates.empty()) {
        if (!LoadDrivers())
            return false;
        for (const auto &d : DriverListHandler->driverList) {
            auto copy = std::make_unique<TdriverDetails>();
            copy->Assign(*d);
            templates.push_back(std::move(copy));
        }
        NewDriverListHandler();
    }
    for (const auto &d : templates) {
        auto copy = std::make_unique<TdriverDetails>();
        copy->Assign(*d);
        DriverListHandler->AddDriver(std::move(copy));
    }
    if (withDriverJobs)
        jobs->AddJobListHandler(DriverJobListHandler, nullptr, true);

    g_refreshed = 0;
    auto comms = std::make_unique<TDListComms>();
    comms->RegisterList(QStringLiteral("joblist"), Handler, true);
    QElapsedTimer clock;
    clock.start();
    comms->StartComms();
    if (!WaitFor([] { return g_refreshed == 1; }))
        return false;
    if (withDriverJobs)
        FlushDriverLateness();
    t.fresh = clock.nsecsElapsed() / 1e9;

    clock.restart();
    server.control(QStringLiteral("<listdrop/>"));
    if (!WaitFor([] { return g_refreshed == 2; }))
        return false;
    if (withDriverJobs)
        FlushDriverLateness();
    t.replace = clock.nsecsElapsed() / 1e9;
    t.allocated = DriverListHandler->driverJobs.count();
    comms->FinishComms();
    comms.reset();
    JobListHandler = nullptr;
    jobs.reset();
    return true;
}

} // namespace

int RunJobReplay(TestServer &server, BenchGoals &goals)
{
    QString reason;
    if (!FQivP->Login(QStringLiteral("sarah"), QStringLiteral("sarah"), reason)) {
        std::fprintf(stderr, "job replay: log-in failed: %s\n", qPrintable(reason));
        return 2;
    }
    server.control(QStringLiteral("<generatedrivers count=\"%1\"/>").arg(kDrivers));
    server.control(QStringLiteral("<generatejobs count=\"%1\" seed=\"7\" drivers=\"%2\" unallocated=\"25\""
                                  " preallocated=\"15\" allocated=\"30\" pickedup=\"30\" completed=\"0\"/>")
                       .arg(kJobs)
                       .arg(kDrivers));
    std::vector<double> fresh[2];
    std::vector<double> replace[2];
    int allocated = 0;
    for (int run = 0; run < kRuns; ++run)
        for (int with = 0; with < 2; ++with) {
            Times t;
            if (!Replay(server, with == 1, t)) {
                std::fprintf(stderr, "job replay failed\n");
                return 2;
            }
            fresh[with].push_back(t.fresh);
            replace[with].push_back(t.replace);
            if (with)
                allocated = t.allocated;
        }
    const double f0 = Median(fresh[0]), f1 = Median(fresh[1]);
    const double r0 = Median(replace[0]), r1 = Median(replace[1]);
    std::printf("job replay: %d generated jobs (plus the demo day), %d drivers, %d allocated rows in the driver-job "
                "table\n",
                kJobs, kDrivers, allocated);
    std::printf("  fresh:    without %.3f s, with DriverJobListHandler %.3f s (medians of %d)\n", f0, f1, kRuns);
    std::printf("  replaces: without %.3f s, with DriverJobListHandler %.3f s (medians of %d)\n", r0, r1, kRuns);
    if (allocated == 0) {
        std::fprintf(stderr, "job replay: no allocated row reached the driver-job table\n");
        return 2;
    }
    goals.atMost("fresh replay with / without the driver-job listener (median)", f1 / f0, 1.5, "x");
    goals.atMost("replacing replay with / without the driver-job listener (median)", r1 / r0, 1.5, "x");
    return 0;
}

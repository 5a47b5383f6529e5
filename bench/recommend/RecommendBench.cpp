// Recommendation benchmark: 2,000 drivers, 10,000 active jobs, a generated
// 1,000-suburb distance grid with coordinates; then the same with the big
// day's 50,000 jobs (bench_recommend [jobs ...], default 10000 50000).
//
// Each search (drivers near one job by grid and by straight line, the
// driver's job search, "Jobs Near PU") is timed beside a bare scan of the
// same list in the same run: the same filters written out by hand, the same
// fields read and one distance look-up per candidate that passes them, with
// the found ones counted but no result list and no sort. The ratio is the
// search's own overhead. Goal: at most 3x the bare scan each (medians of the
// runs; the times are printed). The date-mode vacant-car scan
// (ScanAdvancedJobs) is timed beside a bare walk of the jobs and the roster
// with the same tests and look-ups; goal at most 3x.
#include "BenchGoals.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Suburbs.h"
#include "core/Tools.h"
#include "core/ZoneTables.h"
#include "frames/drivers/VacantCarLists.h"
#include "model/DistanceGrid.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "screens/recommend/RecommendSearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kSuburbs = 1000;
constexpr int kDrivers = 2000;
constexpr int kRuns = 50;

volatile long long g_sink = 0;

// The median of kRuns timings of f.
double MedianMs(const std::function<void()> &f)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

BenchGoals g_goals;
// The day the goal lines are of (", 10,000 jobs").
std::string g_size;

void Report(const char *name, double ms, double bare, long long found, long long bareFound)
{
    const double ratio = ms / bare;
    std::printf("%-34s %8.3f ms   bare %8.3f ms   ratio %5.2f\n", name, ms, bare, ratio);
    if (found != bareFound)
        std::printf("    the bare scan found %lld, the search %lld: the filters differ\n", bareFound, found);
    // A search that found nothing, or other than the bare scan, measured nothing.
    g_goals.atMost(std::string(name) + ", search / bare scan (median)" + g_size,
                   found > 0 && found == bareFound ? ratio : std::nan(""), 3.0);
}

std::string Stamp(TDateTime t) { return FormatDateTime(QStringLiteral("ddmmyyyyhhnnss"), t).toStdString(); }

void Measure(int kJobs, std::mt19937 &rnd, TDateTime now);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::mt19937 rnd(20261212);

    // Suburbs on a 30 x 34 patch of roughly 60 x 60 km, and the grid of
    // rounded straight-line distances between them.
    InitSuburbTable();
    std::vector<std::pair<double, double>> pos(kSuburbs + 1);
    for (int code = 1; code <= kSuburbs; ++code) {
        auto s = std::make_shared<TSuburb>();
        s->code = code;
        s->name = QStringLiteral("Suburb %1").arg(code);
        s->slat = -37.5 - ((code - 1) / 30) * 0.016;
        s->slong = 144.6 + ((code - 1) % 30) * 0.022;
        pos[size_t(code)] = {s->slat, s->slong};
        StoreSuburb(0, s);
    }
    DistanceGridSize = kSuburbs;
    DistanceGrid.assign(size_t(qint64(kSuburbs) * (kSuburbs - 1) / 2), 0);
    for (int a = 1; a <= kSuburbs; ++a)
        for (int b = a + 1; b <= kSuburbs; ++b)
            DistanceGrid[size_t(DistanceGridIndex(kSuburbs, a, b))] = std::int16_t(std::max(
                1, int(std::lround(GreatCircleDistance(pos[size_t(a)].first, pos[size_t(a)].second,
                                                       pos[size_t(b)].first, pos[size_t(b)].second)))));

    // Channels: one of mine over 40 zones; every service area in view.
    ZoneNameList.clear();
    for (int z = 0; z < 40; ++z)
        ZoneNameList.add(QStringLiteral("Zone %1").arg(z, 2, 10, QLatin1Char('0')), std::make_shared<TAreaZone>());
    auto channel = std::make_shared<TRadioChannel>();
    channel->drzones = QList<bool>(40, true);
    PrefDespatchChannel.add(QStringLiteral("All"), channel);
    MyChannels[0] = true;
    for (auto &row : MyChannelServAreas)
        std::fill(std::begin(row), std::end(row), true);

    // Drivers: most clear in a suburb, positions reported today.
    const TDateTime now = Now();
    NewDriverListHandler();
    for (int n = 1; n <= kDrivers; ++n) {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = n;
        d->drno = QString::asprintf("%.4d", n);
        d->despno = QString::number(n);
        d->visible = true;
        d->drloggedon = n % 10 == 0 ? 4 : 3;
        d->drUpdated = now - 0.01;
        d->drClearSub = 1 + int(rnd() % kSuburbs);
        d->drClearTime = now - (rnd() % 300) / MinsPerDay;
        d->drJobs = n % 4 == 0 ? 1 : 0;
        d->drgpsupdated = now - 0.001;
        d->drlat = pos[size_t(d->drClearSub)].first + 0.002;
        d->drlong = pos[size_t(d->drClearSub)].second - 0.002;
        TdriverDetails *raw = d.get();
        DriverListHandler->AddDriver(std::move(d));
        DriverListHandler->channels[size_t(n % 40)].insert(QString(raw->drno), raw);
    }

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {10000, 50000};
    for (int jobCount : sizes)
        Measure(jobCount, rnd, now);
    return g_goals.print();
}

namespace {

// One size of the day: `kJobs` jobs over the drivers.
void Measure(int jobCount, std::mt19937 &rnd, TDateTime now)
{
    const TDateTime today = std::floor(now);
    g_size = ", " + QLocale(QLocale::English).toString(jobCount).toStdString() + " jobs";
    // Jobs: one company, mostly unallocated and due within the hour.
    TJobListHandler jobs;
    JobListHandler = &jobs;
    for (int b = 1; b <= jobCount; ++b) {
        const bool allocated = b % 5 == 0;
        const int drno = allocated ? 1 + int(rnd() % kDrivers) : 0;
        const TDateTime ready = now + (int(rnd() % 80) - 10) / MinsPerDay;
        std::string row = "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(b)
                          + "\" bday=\"1261212\" sa=\"1\" pu=\"" + std::to_string(1 + rnd() % kSuburbs) + "\" dp=\""
                          + std::to_string(1 + rnd() % kSuburbs) + "\" ready=\"" + Stamp(ready) + "\" driver=\""
                          + std::to_string(drno) + "\"" + (allocated ? " timea=\"" + Stamp(now - 0.01) + "\"" : "")
                          + "/></item>";
        pugi::xml_document doc;
        doc.load_string(row.c_str());
        jobs.JobListPushHandler(0, doc.document_element());
    }
    const TRecommendRows &rows = jobs._activeJobList;
    std::printf("recommend bench: %d suburbs, %zu drivers, %zu active jobs, best of %d runs\n", kSuburbs,
                DriverListHandler->driverList.size(), rows.size(), kRuns);

    const TListJob &r = *rows[size_t(jobCount / 2)];
    std::vector<TdriverDetails *> drivers;
    for (const auto &d : DriverListHandler->driverList)
        drivers.push_back(d.get());
    const TRecommendDistances dist = TRecommendDistances::Default();
    size_t found = 0;

    // Drivers near one job.
    for (bool latLon : {false, true}) {
        const double ms = MedianMs([&] { found = size_t(DriversNearJob(drivers, r, true, 30, latLon, today, dist).size()); });
        long long bareFound = 0;
        const double bare = MedianMs([&] {
            long long s = 0, n = 0;
            for (TdriverDetails *d : drivers) {
                if (!d || d->drJobs > 0 || !(d->drClearSub > 0) || d->drClearComp != r.company)
                    continue;
                const int km = latLon ? GetStraightDistanceToPoint(r.company, r.frs, d->drlat, d->drlong)
                                      : GetDistance(r.company, d->drClearSub, r.frs);
                if (km != 0 && km <= 30) {
                    s += km + d->drNumber + int(d->drClearTime);
                    ++n;
                }
            }
            g_sink = g_sink + s;
            bareFound = n;
        });
        Report(latLon ? "CheckMatchingDrivers (straight)" : "CheckMatchingDrivers (grid)", ms, bare,
               (long long)found, bareFound);
        std::printf("    %zu drivers found\n", found);
    }

    // Jobs near one driver.
    const TdriverDetails &driver = *drivers[7];
    const TDateTime readyBy = now + 1.0 / 24.0;
    for (bool latLon : {false, true}) {
        const double ms = MedianMs([&] {
            found = size_t(JobsNearDriver(rows, driver.drClearSub, driver.drlat, driver.drlong, 10, latLon, now, dist).size());
        });
        long long bareFound = 0;
        const double bare = MedianMs([&] {
            long long s = 0, n = 0;
            for (const auto &j : rows) {
                if (j->time_a > 0 || j->time > readyBy)
                    continue;
                if (j->company < 0 || j->company >= ChannelViewCompanies || j->sa < 0 || j->sa > ChannelViewMaxArea
                    || !MyChannelServAreas[j->company][j->sa])
                    continue;
                const int km = latLon ? GetStraightDistanceToPoint(j->company, j->frs, driver.drlat, driver.drlong)
                                      : GetDistance(0, j->frs, driver.drClearSub);
                if (km > 0 && km < 10) {
                    s += km + j->book + j->bday + int(j->time);
                    ++n;
                }
            }
            g_sink = g_sink + s;
            bareFound = n;
        });
        Report(latLon ? "Driver's job search (straight)" : "Driver's job search (grid)", ms, bare,
               (long long)found, bareFound);
        std::printf("    %zu jobs found\n", found);
    }

    // "Jobs Near PU".
    for (bool latLon : {false, true}) {
        const double ms = MedianMs([&] { found = size_t(JobsNearJob(rows, r, true, 10, latLon, now, dist).size()); });
        long long bareFound = 0;
        const double bare = MedianMs([&] {
            long long s = 0, n = 0;
            for (const auto &j : rows) {
                if (j->company != r.company || j->time_a > 0 || j->time > readyBy)
                    continue;
                if (j->book == r.book && j->bday == r.bday)
                    continue;
                const int km = latLon ? GetStraightDistance(r.company, j->frs, r.frs)
                                      : GetDistance(r.company, j->frs, r.frs);
                if (km > 0 && km < 10) {
                    s += km + j->book + j->bday + int(j->time);
                    ++n;
                }
            }
            g_sink = g_sink + s;
            bareFound = n;
        });
        Report(latLon ? "Jobs Near PU (straight)" : "Jobs Near PU (grid)", ms, bare, (long long)found, bareFound);
        std::printf("    %zu jobs found\n", found);
    }

    // The date-mode scan for today.
    TVacantCarLists::THost host;
    host.showVacant = [] { return true; };
    host.onlyMine = [] { return false; };
    TVacantCarLists lists(host);
    lists.vacantDate = today;
    const double scan = MedianMs([&] { lists.ScanAdvancedJobs(); });
    long long bareVacant = 0;
    const double bareScan = MedianMs([&] {
        const TDateTime at = Now();
        const TDateTime day = std::floor(at);
        for (const auto &d : DriverListHandler->driverList)
            d->drTempCount = 0;
        for (const auto &j : rows)
            if (j->drno > 0 && j->time_a != 0 && WholeMinutesBetween(at, j->time) <= 30)
                if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno))
                    ++d->drTempCount;
        long long s = 0, n = 0;
        for (const auto &d : DriverListHandler->driverList) {
            if (!d->visible || !DriverListHandler->IsOnMyChannel(d.get()) || std::floor(d->drUpdated) != day)
                continue;
            if (d->drTempCount == 0) {
                s += d->drNumber + int(d->drClearTime) + d->drClearComp + d->drClearSub;
                ++n;
            }
        }
        g_sink = g_sink + s;
        bareVacant = n;
    });
    Report("ScanAdvancedJobs (today)", scan, bareScan, (long long)lists.advvacantCars.size(), bareVacant);
    std::printf("    %zu vacant\n", lists.advvacantCars.size());
    JobListHandler = nullptr;
}

} // namespace

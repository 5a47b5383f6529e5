// The manifest builder's working lists on a day of 5,000 generated rows held
// by the job list handler, then on the big day's 50,000.
//
//   bench_manifestbuilder [rows ...]   (default: 5000 50000)
//
//   replay   registering the builder's observer with replay (every row
//            copied once into the pool and the visible list); reported.
//   refresh  per order (2 customer, 15 required time, -1 area and time):
//            RebuildUnallocatedList, the sort and the totals of the
//            available jobs (company, service areas, a three-kind job
//            filter, the date rule; no painting); beside it, in the same
//            run, the same work done plainly: a walk of the pool with the
//            same filters, a std::sort of the rows it picks by the same
//            comparison and the sums of the totals.
//            Goal: refresh / bare <= 6 (median) for each order. A bare walk
//            that picks other rows than the builder shows is no measure.
#include "BenchGoals.h"
#include "BenchStats.h"

#include "core/Globals.h"
#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "model/JobFilterMatch.h"
#include "model/TJobListHandler.h"
#include "screens/manifest/ManifestBuilderLists.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

QString Stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyyyyHHmm"));
}

void Fill(TJobListHandler &handler, int count)
{
    QRandomGenerator r(20261212);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    const int day = (today.year() - 1900) * 10000 + today.month() * 100 + today.day();
    static const char *const services[] = {"STD", "EXP", "KG", "HR", "T2", "RET"};
    for (int i = 0; i < count; ++i) {
        // Ready times from a day ago to a day ahead.
        const QDateTime ready = now.addSecs(60 * (int(r.bounded(2880)) - 1440));
        std::string row = "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(10000 + i)
            + "\" bday=\"" + std::to_string(day) + "\" ready=\"" + Stamp(ready).toStdString() + "\" timeb=\""
            + Stamp(ready.addSecs(-1800)).toStdString() + "\" serv=\"" + services[r.bounded(6)] + "\" client=\"C"
            + std::to_string(r.bounded(60)) + "\" company=\"" + std::to_string(r.bounded(2)) + "\" sa=\""
            + std::to_string(1 + r.bounded(5)) + "\" pcs=\"" + std::to_string(1 + r.bounded(20)) + "\" wgt=\""
            + std::to_string(1 + r.bounded(900)) + "\" dwgt=\"" + std::to_string(r.bounded(50000))
            + "\" froms=\"SUBURB" + std::to_string(r.bounded(300)) + "\" tos=\"SUBURB"
            + std::to_string(r.bounded(300)) + "\" manid=\"" + std::to_string(r.bounded(100) < 5 ? 1 + r.bounded(20) : 0)
            + "\"/></item>";
        pugi::xml_document doc;
        doc.load_string(row.c_str());
        handler.JobListPushHandler(0, doc.document_element());
    }
}

// One size, with its goal lines.
void Measure(int count, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    Fill(handler, count);
    const std::string size = ", " + QLocale(QLocale::English).toString(count).toStdString() + " rows";
    // Fewer rounds of the larger day, each some times longer.
    const int rounds = count >= 20000 ? 21 : 101;

    TManifestBuilderLists lists(&handler, nullptr);
    lists.areaVisible.fill(false);
    lists.areaVisible[1] = lists.areaVisible[2] = lists.areaVisible[3] = true;
    lists.companyIndex = 1; // company 0
    lists.jobFilter = {TJobFilter{QStringLiteral("STD"), 2}, TJobFilter{QStringLiteral("EXP"), 2},
                       TJobFilter{QStringLiteral("20"), 11}, TJobFilter{QStringLiteral("18"), 16}};

    std::vector<double> replay;
    for (int run = 0; run < 11; ++run) {
        lists.StopObserving();
        lists.manifests.clear();
        QElapsedTimer t;
        t.start();
        lists.Observe();
        lists.FinishFill();  // the whole day at once, not in slices
        replay.push_back(double(t.nsecsElapsed()));
    }
    std::printf("rows %d, pool %zu, manifests %zu\n", count, lists.manifestJobs.size(), lists.manifests.size());
    std::printf("replay  median %.3f ms\n", Median(replay) / 1e6);

    qint64 sink = 0;
    bool same = true; // the bare walk picked as many rows as the builder shows
    for (int order : {2, 15, -1}) {
        lists.sortOrder = order;
        std::vector<double> refresh, bare;
        qint64 pieces = 0;
        for (int run = 0; run < rounds; ++run) {
            QElapsedTimer t;
            t.start();
            lists.RebuildUnallocatedList();
            lists.SortVisible();
            pieces += lists.Totals().pieces;
            refresh.push_back(double(t.nsecsElapsed()));
            // The same work done plainly: a walk of the pool picking the
            // rows that pass the same filters (company 0, areas, the job
            // filter, none dated after today), a std::sort of them by the
            // same comparison and the sums of the same totals.
            t.restart();
            std::vector<const TListJob *> rows;
            rows.reserve(lists.manifestJobs.size());
            const double today = std::floor(Today());
            for (const TJobSnapshot &j : lists.manifestJobs) {
                const TListJob &job = *j;
                if (job.company != 0 || job.servarea < 0 || job.servarea > 100 ||
                    !lists.areaVisible[size_t(job.servarea)] || !JobMatchesSortedFilter(job, lists.jobFilter) ||
                    std::floor(job.time) > today)
                    continue;
                rows.push_back(&job);
            }
            std::sort(rows.begin(), rows.end(), [order](const TListJob *a, const TListJob *b) {
                return TManifestBuilderLists::Before(*a, *b, order);
            });
            qint64 sums = 0;
            double volume = 0;
            for (const TListJob *r : rows) {
                sums += r->pcs + r->wgt + r->dwgt + r->qty;
                volume += r->vol;
            }
            bare.push_back(double(t.nsecsElapsed()));
            sink += sums + qint64(volume);
            same = same && rows.size() == lists.visibleManifestJobs.size();
        }
        std::printf("order %3d: visible %zu, refresh median %.3f ms, bare walk + sort + sums median %.3f ms "
                    "(pieces %lld, %lld)\n",
                    order, lists.visibleManifestJobs.size(), Median(refresh) / 1e6, Median(bare) / 1e6,
                    static_cast<long long>(pieces), static_cast<long long>(sink % 10));
        goals.atMost("refresh / bare walk, sort and sums, order " + std::to_string(order) + " (median)" + size,
                     same && !lists.visibleManifestJobs.empty() ? Median(refresh) / Median(bare) : std::nan(""), 6);
    }
    lists.StopObserving();
    JobListHandler = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (bool &on : PrefManifestServArea)
        on = false;
    for (int a = 0; a < 4; ++a)
        PrefManifestServArea[a] = true; // areas 1 to 4
    PrefManShowOldJobs = false;
    CompanyCount = 2;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {5000, 50000};
    BenchGoals goals;
    for (int rows : sizes)
        Measure(rows, goals);
    return goals.print();
}

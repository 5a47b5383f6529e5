// The late jobs window's scan on a day of 10,000 generated rows on 80
// drivers held by the job list handler, then on the big day's 50,000 rows on
// 2,000 drivers.
//
//   bench_latejobs [rows ...]   (default: 10000 50000; 2,000 drivers from
//                                50,000 rows, else 80)
//
//   cycle   ScanLateJobs with rule 0 at 80 %, service and customer lists,
//           the ignore lists and a date range, then both list sorts; beside
//           it, in the same run, a bare loop over the same rows doing the
//           scan's own work by hand: the day, service, customer and ignore
//           tests with plain set look-ups, then GetETPTime (rows not picked
//           up) and GetETDTime for the rows that pass, into two vectors.
//           Goals: cycle / bare <= 3 (median and 99th percentile).
//   replay  registering the scan state's observer with replay (10,000
//           rows, one sort at the end); beside it a bare std::sort of the
//           same rows by the same key (ETD sort time, then job number).
//           Goal: replay / sort <= 1.5 (median).
//   live    20 rows changed through the handler (a second of the big day's
//           live change), then the window's timed cycle as it runs it: the
//           scan begins in one turn of the event loop, tests rows in slices
//           of 8 ms a turn and changes both lists in a last turn; its longest
//           block is the longest time the cycle keeps the main thread from
//           other events. Beside it, interleaved, the baseline doing the same
//           work: 20 other changes, then the whole scan in one block.
//           Goal: longest block <= 10 ms (median).
// LATEJOBS_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds to
// each timed scan cycle: a known cost the cycle's goal lines must read as
// "missed".
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TJobListHandler.h"
#include "screens/latejobs/LateJobsEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>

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

// One generated row (book 10000 + i) as the server pushes it.
std::string RowOf(int i, QRandomGenerator &r, int drivers, const QDateTime &now)
{
    static const char *const services[] = {"STD", "EXP", "KG", "HR", "T2", "RET"};
    // Ready times from six hours ago to two hours ahead, each job on its
    // ready time's day (the scan takes in yesterday too): shortly after
    // midnight the day holds late work as at any other hour.
    const QDateTime ready = now.addSecs(60 * (int(r.bounded(480)) - 360));
    const QDate on = ready.date();
    const int day = (on.year() - 1900) * 10000 + on.month() * 100 + on.day();
    const bool picked = r.bounded(100) < 30;
    const bool allocated = picked || r.bounded(100) < 50;
    return "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(10000 + i)
        + "\" bday=\"" + std::to_string(day) + "\" ready=\"" + Stamp(ready).toStdString() + "\" timeb=\""
        + Stamp(ready.addSecs(-1800)).toStdString() + "\" timesup=\"" + std::to_string(60 + r.bounded(180))
        + "\" serv=\"" + services[r.bounded(6)] + "\" client=\"C" + std::to_string(r.bounded(60)) + "\" driver=\""
        + std::to_string(allocated ? 1 + r.bounded(drivers) : 0) + "\" company=\"" + std::to_string(r.bounded(2))
        + "\" sa=\"" + std::to_string(1 + r.bounded(4)) + "\" froms=\"SUBURB" + std::to_string(r.bounded(300))
        + "\" tos=\"SUBURB" + std::to_string(r.bounded(300)) + "\""
        + (allocated ? " timea=\"" + Stamp(ready.addSecs(-600)).toStdString() + "\"" : std::string())
        + (picked ? " timep=\"" + Stamp(ready.addSecs(600)).toStdString() + "\"" : std::string()) + "/></item>";
}

void Push(TJobListHandler &handler, const std::string &row)
{
    pugi::xml_document doc;
    doc.load_string(row.c_str());
    handler.JobListPushHandler(0, doc.document_element());
}

void Fill(TJobListHandler &handler, int count, int drivers)
{
    QRandomGenerator r(20261212);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i)
        Push(handler, RowOf(i, r, drivers, now));
}

// The window's slice of the scan (TFLateJobs::ScanSliceNs).
constexpr qint64 SliceNs = 8'000'000;

double Percentile99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

// One size of the day, with its goal lines.
void Measure(int count, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    const int drivers = count >= 50000 ? 2000 : 80;
    Fill(handler, count, drivers);
    const std::string size = ", " + QLocale(QLocale::English).toString(count).toStdString() + " rows";

    TLateJobsEngine engine;
    TLateScanSettings s;
    s.filtertype = LatePercentage;
    s.amount = 80;
    s.filterServiceCodes = true;
    s.servCodes = {QStringLiteral("STD"), QStringLiteral("EXP"), QStringLiteral("kg"), QStringLiteral("T2")};
    s.filterCustomerCodes = true;
    for (int c = 0; c < 45; ++c)
        s.custCodes << QStringLiteral("C%1").arg(c);
    s.fromDate = std::floor(Now()) - 1;
    s.toDate = std::floor(Now());

    // Replay against a bare sort of the same rows by the same key.
    std::vector<double> replay, bareSort;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        engine.Detach();
        t.start();
        engine.Attach(&handler);
        replay.push_back(double(t.nsecsElapsed()));
        std::vector<TListJob *> rows;
        rows.reserve(handler._activeJobList.size());
        for (const auto &r : handler._activeJobList)
            rows.push_back(r.get());
        t.restart();
        std::sort(rows.begin(), rows.end(), [](const TListJob *a, const TListJob *b) { return LateJobsCompare(*a, *b); });
        bareSort.push_back(double(t.nsecsElapsed()));
    }

    // The bare pass's sets, made once as the scan makes its own once a cycle.
    QSet<QString> services, customers, ignoredServices;
    for (const QString &c : s.servCodes)
        services.insert(c.trimmed().toUpper());
    for (const QString &c : s.custCodes)
        customers.insert(c.trimmed().toUpper());
    for (const QString &c : PrefIgnoreServices)
        ignoredServices.insert(c.trimmed().toUpper());
    QSet<int> ignoredDrivers;
    for (const QString &d : PrefIgnoreDrivers)
        ignoredDrivers.insert(d.trimmed().toInt());
    const double tomorrow = std::floor(Now()) + 1;

    // Cycles against the bare pass over the deadlines, interleaved.
    std::vector<double> cycle, bare;
    std::vector<TDateTime> etp, etd;
    size_t lateP = 0, lateD = 0;
    const double plantMs = qEnvironmentVariableIsSet("LATEJOBS_BENCH_PLANT_MS")
                               ? std::clamp(qEnvironmentVariable("LATEJOBS_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0)
                               : 0.0;
    for (int run = 0; run < 201; ++run) {
        QElapsedTimer t;
        t.start();
        engine.ScanLateJobs(s);
        if (plantMs > 0)
            BusyWait(plantMs);
        cycle.push_back(double(t.nsecsElapsed()));
        lateP = engine.lp.size();
        lateD = engine.lj.size();
        etp.clear();
        etd.clear();
        etp.reserve(count);
        etd.reserve(count);
        t.restart();
        for (const TListJob *r : engine.lateJobs) {
            if (r->time <= 0 || std::floor(r->time) >= tomorrow)
                continue;
            const double day = std::floor(r->time);
            if (day > s.toDate || day < s.fromDate)
                continue;
            const QString rate = r->rate.str().trimmed().toUpper();
            if (ignoredServices.contains(rate) || !services.contains(rate))
                continue;
            if (!customers.contains(r->client.str().trimmed().toUpper()) || ignoredDrivers.contains(r->drno))
                continue;
            if (r->time_p <= 0)
                etp.push_back(r->GetETPTime());
            etd.push_back(r->GetETDTime());
        }
        bare.push_back(double(t.nsecsElapsed()));
    }

    // The live day: 20 rows change between two cycles (a second of the big
    // day's live change; each cycle then re-places the changed rows in
    // lateJobs), and the cycle runs on the main thread. Its longest block is
    // the longest time the cycle keeps the main thread from other events.
    std::vector<double> liveBlock, beginBlock, finishBlock, atOnce;
    {
        QRandomGenerator r(87);
        const QDateTime now = QDateTime::currentDateTime();
        std::vector<std::string> changes;
        for (int run = 0; run < 101; ++run) {
            changes.clear();
            for (int c = 0; c < 20; ++c)
                changes.push_back(RowOf(int(r.bounded(count)), r, drivers, now));
            for (const std::string &row : changes)
                Push(handler, row);
            // The window's timed cycle: the scan begins in one turn, its
            // slices take a turn each, and the lists change in a last turn.
            QElapsedTimer t;
            t.start();
            engine.BeginScan(s);
            beginBlock.push_back(double(t.nsecsElapsed()));
            double longest = beginBlock.back();
            bool rowsDone = false;
            while (!rowsDone) {
                t.restart();
                rowsDone = engine.ScanSome(SliceNs);
                longest = std::max(longest, double(t.nsecsElapsed()));
            }
            t.restart();
            engine.FinishScan();
            finishBlock.push_back(double(t.nsecsElapsed()));
            longest = std::max(longest, finishBlock.back());
            liveBlock.push_back(longest);

            changes.clear();
            for (int c = 0; c < 20; ++c)
                changes.push_back(RowOf(int(r.bounded(count)), r, drivers, now));
            for (const std::string &row : changes)
                Push(handler, row);
            t.restart();
            engine.ScanLateJobs(s);
            atOnce.push_back(double(t.nsecsElapsed()));
        }
    }

    std::printf("rows %d on %d drivers, late for pick-up %zu, late for delivery %zu, lateJobs sorts %d\n", count,
                drivers, lateP, lateD, engine.lateJobsSorts);
    std::printf("live cycle, 20 changes: longest block median %.3f ms  p99 %.3f ms  max %.3f ms\n",
                Median(liveBlock) / 1e6, Percentile99(liveBlock) / 1e6,
                *std::max_element(liveBlock.begin(), liveBlock.end()) / 1e6);
    std::printf("   of which the scan's start (lateJobs placed, keys taken) median %.3f ms, its end (lists sorted "
                "and placed) median %.3f ms\n",
                Median(beginBlock) / 1e6, Median(finishBlock) / 1e6);
    std::printf("   the same cycle at once (baseline): median %.3f ms  p99 %.3f ms\n", Median(atOnce) / 1e6,
                Percentile99(atOnce) / 1e6);
    std::printf("cycle   median %.3f ms  p99 %.3f ms\n", Median(cycle) / 1e6, Percentile99(cycle) / 1e6);
    std::printf("bare    median %.3f ms  p99 %.3f ms\n", Median(bare) / 1e6, Percentile99(bare) / 1e6);
    std::printf("replay  median %.3f ms;  bare sort median %.3f ms\n", Median(replay) / 1e6, Median(bareSort) / 1e6);

    // A day with no late job leaves the scan nothing to do: no measure.
    const double measured = lateP + lateD > 0 ? 1 : std::nan("");
    goals.atMost("scan cycle / bare deadline pass (median)" + size, measured * Median(cycle) / Median(bare), 3);
    goals.atMost("scan cycle / bare deadline pass (99th percentile)" + size,
                 measured * Percentile99(cycle) / Percentile99(bare), 3);
    goals.atMost("replay into the scan state / bare sort (median)" + size, Median(replay) / Median(bareSort), 1.5);
    goals.atMost("live cycle's longest main-thread block (median)" + size, measured * Median(liveBlock) / 1e6, 10,
                 "ms");
    engine.Detach();
    JobListHandler = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PrefLatePUDefault = 30;
    PrefIgnoreServices = {QStringLiteral("RET"), QStringLiteral("DG")};
    PrefIgnoreDrivers = {QStringLiteral("12"), QStringLiteral("99")};
    FirstBookNo = 2000;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {10000, 50000};
    BenchGoals goals;
    for (int rows : sizes)
        Measure(rows, goals);
    return goals.print();
}

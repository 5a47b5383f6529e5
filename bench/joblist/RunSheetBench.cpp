// The run-sheet builder's available-jobs list on 10,000 active rows held by
// the job list handler (none on a manifest, four monitored service areas),
// then again on the big day's 50,000:
//
//   replay  the window's observer told the whole list as a replay does
//           (clear, start, one "added" per row, end: one sort at the end);
//           beside it, in the same run, the shared view's bare resort of
//           the same keys by the same order.
//           Goal: replay / bare resort <= 2 (median).
//   filter  one service area unticked (the filter test over every held
//           job, then the resort) against the same bare resort.
//           Goal: filter / bare resort <= 2 (median).
//   memory  the heap a builder window holds with every job listed (what
//           closing it gives back), above one made the same way over a day
//           without jobs, per listed job (both windows made afresh, a first
//           window made and dropped before them, so that neither carries the
//           other's spare room or the program's first-use caches; what the
//           program keeps past the window, the sort's shared scratch room,
//           is printed beside it). Goal: one view row (an SJob) and 64
//           bytes.
//
//   bench_runsheet [rows ...]   (default: 10000 50000)
#include "BenchGoals.h"
#include "BenchStats.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TJobListHandler.h"
#include "screens/runsheets/TFrunSheetBuilder.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLocale>
#include <QRandomGenerator>

#include <malloc.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdio>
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
    for (int i = 0; i < count; ++i) {
        QDateTime ready = now.addSecs(60 * (int(r.bounded(480)) - 360));
        if (ready.date() != today)
            ready = QDateTime(today, QTime(0, 5));
        std::string row = "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(10000 + i)
            + "\" bday=\"" + std::to_string(day) + "\" ready=\"" + Stamp(ready).toStdString() + "\" client=\"C"
            + std::to_string(r.bounded(60)) + "\" sa=\"" + std::to_string(1 + r.bounded(4)) + "\" froms=\"SUBURB"
            + std::to_string(r.bounded(300)) + "\" tos=\"SUBURB" + std::to_string(r.bounded(300)) + "\" pcs=\""
            + std::to_string(1 + r.bounded(9)) + "\"><s sub=\"A\"/><s sub=\"B\"/></job></item>";
        pugi::xml_document doc;
        doc.load_string(row.c_str());
        handler.JobListPushHandler(0, doc.document_element());
    }
}

// Bytes in use on the heap, small chunks and mapped ones (a large vector
// is mapped on its own).
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The heap a builder window holds over the handler's day once shown, filled and
// settled: what closing it gives back (the heap with it, less the heap once it
// is dropped again). What the program keeps past the window (the sort's
// scratch room, grown once to the biggest list sorted and shared by every
// list) is not the window's: it is noted in `kept`. `listed`: the jobs it
// listed.
double WindowHeap(size_t &listed, double &kept)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t before = HeapInUse();
    auto w = std::make_unique<TFrunSheetBuilder>();
    w->show();
    WaitFor([&] { return !w->Filling() && !w->refreshSettle.Unsettled(); }, 60000);
    QCoreApplication::processEvents();
    const double with = double(HeapInUse());
    listed = w->jobs.size();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const double after = double(HeapInUse());
    kept = after - double(before);
    return with - after;
}

// One size: the replay, the filter and the memory, with their goal lines.
// False when the list did not show every row (no measure).
bool Measure(int rows, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;

    // The memory: a window over no jobs, then one over the full day.
    size_t none = 0, listedFull = 0;
    double kept = 0, keptFull = 0;
    WindowHeap(none, kept);  // the first window's caches
    const double empty = WindowHeap(none, kept);
    Fill(handler, rows);
    const double full = WindowHeap(listedFull, keptFull);
    const double perJob = listedFull ? (full - empty) / double(listedFull) : std::nan("");

    TFrunSheetBuilder w;
    w.show();  // ticks the four areas and lists every row, in slices across turns
    WaitFor([&] { return !w.Filling() && !w.refreshSettle.Unsettled(); }, 60000);
    QCoreApplication::processEvents();
    const int key = 17;  // the default order
    const TJobCompare compare = [](const TListJob &a, const TListJob &b, int k) {
        return CompareRunSheetJobs(a, b, k == 17 ? -1 : k);
    };

    std::vector<double> replay, filter, bare;
    size_t listed = 0;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer t;
        w.RunSheetJobListEvent(2, 0, 0, nullptr);
        t.start();
        w.RunSheetJobListEvent(3, 0, 0, nullptr);
        for (const auto &r : handler._activeJobList)
            w.RunSheetJobListEvent(0, r->book, r->bday, r.get());
        w.RunSheetJobListEvent(4, 0, 0, nullptr);
        replay.push_back(double(t.nsecsElapsed()));
        listed = w.jobs.size();

        t.restart();
        w.serviceArea->item(run % 4)->setCheckState(Qt::Unchecked);
        filter.push_back(double(t.nsecsElapsed()));
        w.serviceArea->item(run % 4)->setCheckState(Qt::Checked);

        TJobRows sorted;
        sorted.reserve(handler._activeJobList.size());
        for (const auto &r : handler._activeJobList)
            sorted.push_back(MakeJobRow(*r));
        t.restart();
        SortRows(sorted, key, false, compare);
        bare.push_back(double(t.nsecsElapsed()));
    }

    const QString n = QLocale(QLocale::English).toString(rows);
    std::printf("rows %s, listed %zu (%zu in a fresh window)\n", qPrintable(n), listed, listedFull);
    std::printf("  replay  median %.3f ms\n", Median(replay) / 1e6);
    std::printf("  filter  median %.3f ms\n", Median(filter) / 1e6);
    std::printf("  bare resort median %.3f ms\n", Median(bare) / 1e6);
    std::printf("  heap of a window: %.0f KB over no jobs, %.0f KB with every job listed: %.1f B a listed job (a view "
                "row is %zu B); kept by the program past the first full window %.0f KB\n",
                empty / 1024, full / 1024, perJob, sizeof(SJob), keptFull / 1024);

    // Rows missing from the list leave nothing measured.
    const bool all = listed == size_t(rows) && listedFull == size_t(rows);
    const double bareSort = all ? Median(bare) : std::nan("");
    goals.atMost("replay of " + n.toStdString() + " rows / bare resort (median)", Median(replay) / bareSort, 2);
    goals.atMost("one filter change, " + n.toStdString() + " rows / bare resort (median)", Median(filter) / bareSort,
                 2);
    goals.atMost("heap a window holds per listed job, " + n.toStdString() + " rows", all ? perJob : std::nan(""),
                 double(sizeof(SJob) + 64), "B");
    JobListHandler = nullptr;
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FirstBookNo = 2000;
    for (int a = 0; a < 4; ++a)
        PrefManifestServArea[a] = true;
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

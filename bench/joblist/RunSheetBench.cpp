// The run-sheet builder's available-jobs list on 10,000 active rows held by
// the job list handler (none on a manifest, four monitored service areas).
//
//   replay  the window's observer told the whole list as a replay does
//           (clear, start, one "added" per row, end: one sort at the end);
//           beside it, in the same run, the shared view's bare resort of
//           the same keys by the same order.
//           Goal: replay / bare resort <= 2 (median).
//   filter  one service area unticked (the filter test over every held
//           job, then the resort) against the same bare resort.
//           Goal: filter / bare resort <= 2 (median).
//   memory  heap the list keeps per listed job beyond the view's own rows.
//           Goal: <= 64 bytes.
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
#include <QRandomGenerator>

#include <malloc.h>
#include <pugixml.hpp>

#include <cmath>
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

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FirstBookNo = 2000;
    for (int a = 0; a < 4; ++a)
        PrefManifestServArea[a] = true;
    TJobListHandler handler;
    JobListHandler = &handler;
    constexpr int Rows = 10000;
    Fill(handler, Rows);

    TFrunSheetBuilder w;
    w.show();  // ticks the four areas and lists every row
    QCoreApplication::processEvents();
    const int key = 17;  // the default order
    const TJobCompare compare = [](const TListJob &a, const TListJob &b, int k) {
        return CompareRunSheetJobs(a, b, k == 17 ? -1 : k);
    };

    std::vector<double> replay, filter, bare;
    size_t listed = 0;
    double perJob = 0;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer t;
        w.RunSheetJobListEvent(2, 0, 0, nullptr);
        const size_t before = HeapInUse();
        const size_t capacityBefore = w.jobs.RawRows().capacity();
        t.start();
        w.RunSheetJobListEvent(3, 0, 0, nullptr);
        for (const auto &r : handler._activeJobList)
            w.RunSheetJobListEvent(0, r->book, r->bday, r.get());
        w.RunSheetJobListEvent(4, 0, 0, nullptr);
        replay.push_back(double(t.nsecsElapsed()));
        listed = w.jobs.size();
        const size_t viewRows = (w.jobs.RawRows().capacity() - capacityBefore) * sizeof(SJob);
        perJob = (double(HeapInUse()) - double(before) - double(viewRows)) / double(std::max<size_t>(listed, 1));

        t.restart();
        w.serviceArea->item(run % 4)->setCheckState(Qt::Unchecked);
        filter.push_back(double(t.nsecsElapsed()));
        w.serviceArea->item(run % 4)->setCheckState(Qt::Checked);

        TJobRows rows;
        rows.reserve(handler._activeJobList.size());
        for (const auto &r : handler._activeJobList)
            rows.push_back(MakeJobRow(*r));
        t.restart();
        SortRows(rows, key, false, compare);
        bare.push_back(double(t.nsecsElapsed()));
    }

    std::printf("rows %d, listed %zu\n", Rows, listed);
    std::printf("replay  median %.3f ms\n", Median(replay) / 1e6);
    std::printf("filter  median %.3f ms\n", Median(filter) / 1e6);
    std::printf("bare resort median %.3f ms\n", Median(bare) / 1e6);
    std::printf("heap per listed job beyond the view %.1f B\n", perJob);

    BenchGoals goals;
    // Rows missing from the list leave nothing measured.
    const double bareSort = listed == size_t(Rows) ? Median(bare) : std::nan("");
    goals.atMost("replay of 10,000 rows / bare resort (median)", Median(replay) / bareSort, 2);
    goals.atMost("one filter change / bare resort (median)", Median(filter) / bareSort, 2);
    goals.atMost("heap per listed job beyond the view", perJob, 64, "B");
    JobListHandler = nullptr;
    return goals.print();
}

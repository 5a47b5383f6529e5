// A bulk refresh of the pushed list "query": 2,000 queries (a third for
// despatch, the rest despatch's own awaiting an answer, two thirds on jobs)
// over 1,000 live jobs, handled by the live list into two queries frames
// with "Show Only my queries" (the job look-ups of the filter).
//
//   refresh   "refreshing", 2,000 inserts, "refreshed" through the handler;
//   baseline  in the same run: building the same 2,000 records from the same
//             elements, one sort and one visibility pass per frame.
//   Goal: refresh / baseline <= 5 (median of the runs).
// Then the same on the big day: 5,000 queries over 50,000 jobs on 2,000
// drivers.
#include "BenchGoals.h"
#include "BenchStats.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "frames/queries/TFrameQueries.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>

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

int DayNumber(const QDate &d)
{
    return (d.year() - 1900) * 10000 + d.month() * 100 + d.day();
}

void FillJobs(TJobListHandler &handler, int count, int drivers)
{
    QRandomGenerator r(20261212);
    const QDateTime now = QDateTime::currentDateTime();
    const int day = DayNumber(now.date());
    for (int i = 0; i < count; ++i) {
        const bool allocated = r.bounded(100) < 60;
        std::string row = "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(10000 + i) +
                          "\" bday=\"" + std::to_string(day) + "\" ready=\"" + Stamp(now).toStdString() +
                          "\" driver=\"" + std::to_string(allocated ? 1 + r.bounded(drivers) : 0) + "\" company=\"" +
                          std::to_string(r.bounded(2)) + "\" sa=\"" + std::to_string(1 + r.bounded(4)) + "\"" +
                          (allocated ? " timea=\"" + Stamp(now.addSecs(-600)).toStdString() + "\"" : std::string()) +
                          "/></item>";
        pugi::xml_document doc;
        doc.load_string(row.c_str());
        handler.JobListPushHandler(0, doc.document_element());
    }
}

std::vector<std::string> QueryItems(int count, int jobs, int drivers)
{
    QRandomGenerator r(7);
    const QDateTime now = QDateTime::currentDateTime();
    const int day = DayNumber(now.date());
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        const bool forDespatch = i % 3 == 0;
        const bool onJob = r.bounded(3) != 0;
        items.push_back("<item type=\"Insert\" list=\"query\"><query id=\"" + std::to_string(1 + i) +
                        "\" subid=\"0\" fromoptr=\""
                        + (forDespatch ? "Drv " + std::to_string(1 + r.bounded(drivers)) : "sarah") +
                        "\" book=\"" + std::to_string(onJob ? 10000 + int(r.bounded(jobs)) : 0) + "\" bday=\"" +
                        std::to_string(day) + "\" msg=\"query number " + std::to_string(i) + "\" time=\"" +
                        Stamp(now.addSecs(-int(r.bounded(36000)))).toStdString() + "\" raised=\"" +
                        (forDespatch ? "0" : "2") + "\" destination=\"" + (forDespatch ? "2" : std::to_string(r.bounded(2))) +
                        "\"/></item>");
    }
    return items;
}

// One size of the day (`queryCount` queries over `jobCount` jobs on `drivers`
// drivers), with its goal line.
void Measure(int jobCount, int queryCount, int drivers, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    constexpr int Runs = 7;
    FillJobs(handler, jobCount, drivers);
    const std::vector<std::string> items = QueryItems(queryCount, jobCount, drivers);
    std::vector<pugi::xml_document> docs(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        docs[i].load_string(items[i].c_str());

    TFrameQueries a, b;
    for (TFrameQueries *f : {&a, &b}) {
        f->QueriesCreate(nullptr);
        f->MyQueries->setChecked(true);
    }
    b.sortmostrecent->setChecked(true);

    std::vector<double> refresh, baseline;
    size_t shown = 0;
    bool same = true; // the baseline shows what the frames show
    for (int run = 0; run < Runs; ++run) {
        Queries::QueryListHandler(2, pugi::xml_node(), 1);
        QElapsedTimer t;
        t.start();
        Queries::QueryListHandler(3, pugi::xml_node(), 1);
        for (const pugi::xml_document &d : docs)
            Queries::QueryListHandler(0, d.document_element(), 1);
        Queries::QueryListHandler(4, pugi::xml_node(), 1);
        refresh.push_back(double(t.nsecsElapsed()) / 1e6);
        shown = a.mymessages.size() + b.mymessages.size();

        t.restart();
        std::vector<TQueryPtr> records;
        records.reserve(docs.size());
        for (const pugi::xml_document &d : docs)
            records.push_back(std::make_shared<TQuery>(d.document_element().first_child()));
        size_t visible = 0;
        for (TFrameQueries *f : {&a, &b}) {
            std::stable_sort(records.begin(), records.end(), [f](const TQueryPtr &x, const TQueryPtr &y) {
                return f->SortMostRecentFirst() ? Queries::CompareQueriesMostRecentFirst(*x, *y)
                                                : Queries::CompareQueriesOldestFirst(*x, *y);
            });
            for (const TQueryPtr &q : records)
                visible += f->QueryVisible(*q);
        }
        baseline.push_back(double(t.nsecsElapsed()) / 1e6);
        if (visible != shown)
            std::printf("warning: the frames show %zu rows, the baseline %zu\n", shown, visible);
        same = same && visible == shown;
    }
    const double r = Median(refresh), base = Median(baseline);
    std::printf("queries %d on %d jobs (%d drivers), two frames, %zu rows shown\n", queryCount, jobCount, drivers,
                shown);
    std::printf("refresh   median %.2f ms\nbaseline  median %.2f ms\n", r, base);
    // No row shown, or other rows than the baseline's, is no measure.
    const QLocale en(QLocale::English);
    goals.atMost("bulk refresh / (build + sort + visibility), " + en.toString(queryCount).toStdString() + " queries on "
                     + en.toString(jobCount).toStdString() + " jobs",
                 base > 0 && shown > 0 && same ? r / base : std::nan(""), 5);
    a.QueriesDestroy();
    b.QueriesDestroy();
    JobListHandler = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    BenchGoals goals;
    Measure(1000, 2000, 80, goals);
    // The big day: 50,000 jobs on 2,000 drivers and 5,000 queries.
    Measure(50000, 5000, 2000, goals);
    return goals.print();
}

// The all-allocated list's replay on the shared job-list view: 5,000
// allocated jobs in one TJobListHandler, offscreen.
//   R   the replay of the observer (codes 2, 3, 0 per job, 4), which sorts
//       once at its end;
//   F   one full regroup and resort (SortMe) of the same rows, from the
//       client order with its group rows back to the driver order, in the
//       same run. Goal: R <= 3 F (medians of the rounds, at least five).
// On 5,000 rows, then on the big day's 50,000.
// Run: QT_QPA_PLATFORM=offscreen build/bench/joblist/bench_allallocated [rounds, 7 by default [rows ...]]
#include "BenchGoals.h"
#include "BenchStats.h"

#include "core/Globals.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kDriver = 12;

std::string Row(int book, std::mt19937 &rng)
{
    const int minutes = 6 * 60 + int(rng() % (12 * 60));
    char ready[32], alloc[32];
    std::snprintf(ready, sizeof ready, "1212%04d%02d%02d", 2026, (minutes / 60) % 24, minutes % 60);
    std::snprintf(alloc, sizeof alloc, "1212%04d%02d%02d", 2026, ((minutes + 5) / 60) % 24, (minutes + 5) % 60);
    const char *clients[] = {"ACME", "BLUE", "ONE", "ZETA", "KAPPA"};
    return "<job book=\"" + std::to_string(book) + "\" bday=\"1261212\" ready=\"" + ready + "\" timea=\"" + alloc
        + "\" driver=\"" + std::to_string(kDriver) + "\" sa=\"" + std::to_string(1 + int(rng() % 6))
        + "\" client=\"" + clients[rng() % 5] + "\" serv=\"STD\"/>";
}

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// One size of the day, with its goal line; false when not every row was
// shown (nothing measured).
bool Measure(int rowCount, int rounds, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    std::mt19937 rng(20261212);
    for (int i = 0; i < rowCount; ++i) {
        pugi::xml_document doc;
        const std::string text = "<item type=\"Insert\" list=\"joblist\">" + Row(10000 + i, rng) + "</item>";
        doc.load_string(text.c_str());
        handler.JobListPushHandler(0, doc.document_element());
    }
    QWidget host;
    host.resize(1200, 700);
    TFrameMade made = TFrameAllAllocated::Make(&host);
    auto *frame = static_cast<TFrameAllAllocated *>(made.frame);
    frame->setObjectName(QStringLiteral("FrameAllAllocatedBench"));
    frame->resize(1200, 700);
    // Without a driver roster, the jobs of the current driver are in view.
    frame->currentDriver = kDriver;
    host.show();
    TFrameAllAllocated::AllAllocatedCreate(&host, frame);
    std::printf("rows %d, shown: %d\n", rowCount, frame->ShownCount());

    std::vector<double> replay, full;
    for (int round = 0; round < rounds; ++round) {
        handler.RemoveJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, frame);
        QElapsedTimer t;
        t.start();
        handler.AddJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, frame, true);
        replay.push_back(Ms(t));
        // From the client order (with its group rows) back to the driver order.
        frame->sortorder = 2;
        frame->SortMe();
        frame->sortorder = 16;
        t.restart();
        frame->SortMe();
        frame->UpdateGrid(frame->ShownCount() + 1);
        full.push_back(Ms(t));
    }
    const int shown = frame->ShownCount();
    TFrameAllAllocated::AllAllocatedDestroy(frame);
    const double r = Median(replay), f = Median(full);
    std::printf("replay R: median %.2f ms\nfull regroup/resort F: median %.2f ms (%d rounds)\n", r, f, rounds);
    if (shown < rowCount || f <= 0) {
        std::fprintf(stderr, "nothing measured: %d of %d rows shown\n", shown, rowCount);
        JobListHandler = nullptr;
        return false;
    }
    goals.atMost("replay / full regroup and resort (median), "
                     + QLocale(QLocale::English).toString(rowCount).toStdString() + " rows",
                 r / f, 3.0, "x");
    JobListHandler = nullptr;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FirstBookNo = 2000;
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {5000, 50000};
    BenchGoals goals;
    for (int rows : sizes)
        if (!Measure(rows, rounds, goals))
            return 2;
    return goals.print();
}

// The all-allocated list's replay on the shared job-list view: 5,000
// allocated jobs in one TJobListHandler, offscreen.
//   R   the replay of the observer (codes 2, 3, 0 per job, 4), which sorts
//       once at its end;
//   F   one full regroup and resort (SortMe) of the same rows, from the
//       client order with its group rows back to the driver order, in the
//       same run. Goal: R <= 3 F.
// Run: QT_QPA_PLATFORM=offscreen build/bench/joblist/bench_allallocated
#include "core/Globals.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QElapsedTimer>

#include <pugixml.hpp>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kRows = 5000;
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TJobListHandler handler;
    JobListHandler = &handler;
    FirstBookNo = 2000;
    std::mt19937 rng(20261212);
    for (int i = 0; i < kRows; ++i) {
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
    std::printf("rows shown: %d\n", frame->ShownCount());

    double replay = 1e18, full = 1e18;
    for (int round = 0; round < 5; ++round) {
        handler.RemoveJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, frame);
        QElapsedTimer t;
        t.start();
        handler.AddJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, frame, true);
        replay = std::min(replay, Ms(t));
        // From the client order (with its group rows) back to the driver order.
        frame->sortorder = 2;
        frame->SortMe();
        frame->sortorder = 16;
        t.restart();
        frame->SortMe();
        frame->UpdateGrid(frame->ShownCount() + 1);
        full = std::min(full, Ms(t));
    }
    std::printf("replay R: %.2f ms\nfull regroup/resort F: %.2f ms\nR/F: %.2f (goal <= 3)\n", replay, full,
                replay / full);
    TFrameAllAllocated::AllAllocatedDestroy(frame);
    return 0;
}

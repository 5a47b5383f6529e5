// The shared job-list view with the unallocated list's orders, 5,000
// generated rows in one TJobListHandler, offscreen:
//   S   a bare std::sort of the same extracted keys (ready time, book) in
//       the same run, the reference;
//   R   a full regroup and resort (SortMe) and a repaint of the visible
//       rows, for orders 1 and 2 (service area, client), normal and
//       reversed. Goal: R <= 5 S (reported per order and direction).
//   C   one pushed change (code 5 through TJobListHandler) to the rows
//       repainted: median over 200 changes. Goal: <= 16 ms.
// Run: QT_QPA_PLATFORM=offscreen build/bench/joblist/bench_joblist
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QElapsedTimer>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 5000;

std::string Row(int book, std::mt19937 &rng, int minuteShift = 0)
{
    const int minutes = 6 * 60 + int(rng() % (12 * 60)) + minuteShift;
    char ready[32];
    std::snprintf(ready, sizeof ready, "1212%04d%02d%02d", 2026, (minutes / 60) % 24, minutes % 60);
    const char *clients[] = {"ACME", "BLUE", "ONE", "ZETA", "KAPPA"};
    const char *subs[] = {"Richmond", "Carlton", "Fitzroy", "Kew", "Hawthorn", "Box Hill"};
    std::string s = "<job book=\"" + std::to_string(book) + "\" bday=\"1261212\" ready=\"" + ready
        + "\" sa=\"" + std::to_string(1 + int(rng() % 6)) + "\" client=\"" + clients[rng() % 5]
        + "\" froms=\"" + subs[rng() % 6] + "\" tos=\"" + subs[rng() % 6] + "\" serv=\"STD\"/>";
    return s;
}

void Push(TJobListHandler &h, const std::string &row)
{
    pugi::xml_document doc;
    const std::string text = "<item type=\"Insert\" list=\"joblist\">" + row + "</item>";
    doc.load_string(text.c_str());
    h.JobListPushHandler(0, doc.document_element());
}

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TJobListHandler handler;
    JobListHandler = &handler;
    FirstBookNo = 2000;
    PrefAdvancedNotice = 1000000;  // nothing counts as advanced: every row is shown
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    std::mt19937 rng(20261212);
    QWidget host;
    host.resize(1200, 700);
    auto *frame = new TFrameUnallocated(&host);
    frame->setObjectName(QStringLiteral("FrameUnallocated1"));
    frame->resize(1200, 700);
    host.show();
    TFrameUnallocated::UnallocatedCreate(&host, frame);
    // Every row is current work: shown.
    frame->dontsort = true;
    for (int i = 0; i < kRows; ++i)
        Push(handler, Row(10000 + i, rng));
    frame->dontsort = false;
    std::printf("rows shown: %zu\n", frame->unallocatedList.size());

    // S: the bare sort of the extracted keys.
    std::vector<std::pair<double, int>> keys;
    for (const auto &r : handler._activeJobList)
        keys.emplace_back(r->time, r->book);
    double bare = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto copy = keys;
        std::shuffle(copy.begin(), copy.end(), rng);
        QElapsedTimer t;
        t.start();
        std::sort(copy.begin(), copy.end());
        bare = std::min(bare, Ms(t));
    }
    std::printf("S  bare std::sort of %d keys: %.3f ms\n", kRows, bare);

    for (int order : {1, 2}) {
        for (int reverse : {0, 1}) {
            frame->sortorder = order;
            frame->reverseSort = reverse;
            double best = 1e9, sortOnly = 1e9;
            for (int run = 0; run < 5; ++run) {
                QElapsedTimer t;
                t.start();
                frame->SortMe();
                sortOnly = std::min(sortOnly, Ms(t));
                frame->UpdateGrid(frame->RowCount());
                (void)frame->JobList->viewport()->grab();  // renders the visible rows
                best = std::min(best, Ms(t));
            }
            std::printf("R  order %d %s: resort %.3f ms (%.1f S), with repaint %.3f ms (%.1f S)  goal <= 5 S: %s\n",
                        order, reverse ? "reversed" : "normal  ", sortOnly, sortOnly / bare, best, best / bare,
                        best <= 5 * bare ? "met" : "missed");
        }
    }

    {
        QElapsedTimer t;
        t.start();
        frame->UpdateGrid(frame->RowCount());
        const double u = Ms(t);
        t.restart();
        (void)frame->JobList->viewport()->grab();
        const double g = Ms(t);
        t.restart();
        QPixmap px(frame->JobList->viewport()->size());
        const double p = Ms(t);
        std::printf("   parts: grid update %.3f ms, rendering the visible rows %.3f ms (pixmap %.3f ms)\n", u, g, p);
    }
    // C: one pushed change through the handler to the rows repainted.
    frame->sortorder = 1;
    frame->reverseSort = 0;
    frame->SortMe();
    frame->UpdateGrid(frame->RowCount());
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        const int book = 10000 + int(rng() % kRows);
        const std::string row = Row(book, rng);
        QElapsedTimer t;
        t.start();
        Push(handler, row);  // a replace: code 5 to the listener
        (void)frame->JobList->viewport()->grab();  // renders the visible rows
        times.push_back(Ms(t));
    }
    std::sort(times.begin(), times.end());
    std::printf("C  one change to repainted rows: median %.3f ms, 95th %.3f ms  goal <= 16 ms: %s\n", times[100],
                times[190], times[100] <= 16 ? "met" : "missed");
    TFrameUnallocated::UnallocatedDestroy(frame);
    JobListHandler = nullptr;
    return 0;
}

// The drop box's replay on the shared job-list view: 10,000 active jobs of
// which 2,000 wait in 20 boxes, in one TJobListHandler, offscreen.
//   R   the replay of the observer (codes 2, 3, 0 per job, 4), which sorts
//       and groups once at its end;
//   S   the bare work of the same replay: a walk over every active row
//       picking the boxed ones' (box, ready time, book) keys, a std::sort
//       of them, the display rows made with one group row (its caption) at
//       each new box, and the widest client text found (each distinct text
//       measured once, in the grid's bold font) of every column, as the
//       list must show its groups and widen each column with no stored
//       width to its texts; in the same run.
//       Goal: R <= 2 S (medians of the rounds, at least five; 21 by
//       default, as a round takes a fraction of a millisecond and a few
//       rounds swing with whatever else runs).
// Then the big day's 50,000 jobs, 10,000 in the 20 boxes.
// Run: QT_QPA_PLATFORM=offscreen build/bench/joblist/bench_dropbox [rounds, 21 by default [rows ...]]
// DROPBOX_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds to
// each timed replay: a known cost the goal line must read as "missed".
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "frames/dropbox/DropBoxRules.h"
#include "frames/dropbox/TframeDropBox.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTableView>
#include <QLocale>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kBoxes = 20;

// A fifth of the rows wait in a box.
std::string Row(int i, std::mt19937 &rng)
{
    const int minutes = 6 * 60 + int(rng() % (12 * 60));
    char ready[32];
    std::snprintf(ready, sizeof ready, "1212%04d%02d%02d", 2026, (minutes / 60) % 24, minutes % 60);
    std::string box;
    if (i % 5 == 0)
        box = " box=\"B\" boxno=\"" + std::to_string(1 + int(rng() % kBoxes)) + "\" driver=\"7\"";
    return "<job book=\"" + std::to_string(10000 + i) + "\" bday=\"1261212\" ready=\"" + ready + "\"" + box
        + " client=\"ACME\" serv=\"STD\"/>";
}

// FNV-1a over the code units: the cheapest hash of a short text.
struct TextHash {
    size_t operator()(const QString &s) const noexcept
    {
        quint64 h = 14695981039346656037ull;
        for (const QChar c : QStringView(s)) {
            h ^= c.unicode();
            h *= 1099511628211ull;
        }
        return size_t(h);
    }
};

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// One size of the day, with its goal line; false when the boxed rows were
// not all shown (nothing measured).
bool Measure(int rowCount, int rounds, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    const int boxRows = (rowCount + 4) / 5;
    std::mt19937 rng(20261212);
    for (int i = 0; i < rowCount; ++i) {
        pugi::xml_document doc;
        const std::string text = "<item type=\"Insert\" list=\"joblist\">" + Row(i, rng) + "</item>";
        doc.load_string(text.c_str());
        handler.JobListPushHandler(0, doc.document_element());
    }
    QWidget host;
    host.resize(800, 500);
    TFrameMade made = TframeDropBox::Make(&host);
    auto *frame = static_cast<TframeDropBox *>(made.frame);
    frame->setObjectName(QStringLiteral("frameDropBoxBench"));
    host.show();
    TframeDropBox::DropBoxCreate(&host, frame);
    frame->joblist.Settle();
    std::printf("rows %d, shown: %d (groups included)\n", rowCount, int(frame->joblist.size()));

    std::vector<double> replay, bare;
    const double plantMs = qEnvironmentVariableIsSet("DROPBOX_BENCH_PLANT_MS")
                               ? std::clamp(qEnvironmentVariable("DROPBOX_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0)
                               : 0.0;
    size_t boxed = 0, bareShown = 0;
    int bareWidest = 0;
    QFont boldFont = frame->BoxJobs->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    for (int round = 0; round < rounds; ++round) {
        handler.RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
        QElapsedTimer t;
        t.start();
        handler.AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
        frame->joblist.Settle();
        if (plantMs > 0)
            BusyWait(plantMs);
        replay.push_back(Ms(t));
        t.restart();
        std::vector<std::tuple<int, double, int, const TListJob *>> keys;
        for (const auto &j : handler._activeJobList)
            if (j->boxstat.str() == QLatin1String("B"))
                keys.emplace_back(j->boxno, j->time, j->book, j.get());
        std::sort(keys.begin(), keys.end());
        std::vector<std::pair<QString, const TListJob *>> shown;
        shown.reserve(keys.size() + kBoxes);
        std::array<std::unordered_map<QString, int, TextHash>, DropBoxColDepot> widths;
        std::array<int, DropBoxColDepot> widestOf{};
        const TDateTime now = ServerNow();
        int widest = 0, box = -1;
        for (const auto &k : keys) {
            const TListJob *j = std::get<3>(k);
            if (std::get<0>(k) != box) {
                box = std::get<0>(k);
                shown.emplace_back(QString::number(box), nullptr);
            }
            shown.emplace_back(QString(), j);
            for (int c = 0; c < DropBoxColDepot; ++c) {
                const QString text = DropBoxText(*j, c, now);
                auto w = widths[size_t(c)].find(text);
                if (w == widths[size_t(c)].end())
                    w = widths[size_t(c)].emplace(text, bold.horizontalAdvance(text)).first;
                widestOf[size_t(c)] = std::max(widestOf[size_t(c)], w->second);
            }
        }
        widest = widestOf[DropBoxColClient];
        bare.push_back(Ms(t));
        boxed = keys.size();
        bareShown = shown.size();
        bareWidest = widest;
    }
    const double r = Median(replay), b = Median(bare);
    std::printf("replay R: median %.3f ms\nbare walk, sort, groups and widest texts S: median %.3f ms (%zu boxed rows, "
                "%zu shown, %d rounds)\n",
                r, b, boxed, bareShown, rounds);
    const int shown = int(frame->joblist.size());
    TframeDropBox::DropBoxDestroy(frame);
    if (boxed != size_t(boxRows) || shown != int(bareShown) || bareWidest <= 0 || b <= 0) {
        std::fprintf(stderr, "nothing measured: %zu boxed rows, %d shown, %zu shown bare\n", boxed, shown, bareShown);
        JobListHandler = nullptr;
        return false;
    }
    goals.atMost("replay / bare walk, sort, groups and widest texts (median), " + QLocale(QLocale::English).toString(rowCount).toStdString()
                     + " rows",
                 r / b, 2.0, "x");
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
    for (bool &b : MyChannelHubs)
        b = true;
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {10000, 50000};
    BenchGoals goals;
    for (int rows : sizes)
        if (!Measure(rows, rounds, goals))
            return 2;
    return goals.print();
}

// The pricing summary's Closed view against the test server, 20,000
// generated dockets over the 60 days before today, then 50,000 (the big
// day's size):
//
//   read    the window's Closed read (up to nine readers, each on its own
//           connection, three days a span, 200 records a page) from Apply
//           until every row is in the shown list;
//   bare    in the same run, the same work by hand: nine threads, each on
//           a connection of its own, taking the range's three-day spans in
//           turn and paging through each 200 records a page, reading every
//           attribute of every record.
//   Goal: read / bare <= 1.5 (median of the runs). Every run the shown rows
//   must be the dockets the bare read found (those not blinked out), or the
//   two did not do the same work (exit 2). Each run's read / bare is printed
//   too (no goal): it tells a change of the machine's load during the runs.
//
//   sort    the shown rows sorted by "Margin %" (a heading click) and the
//           visible rows painted;
//   bare    a std::sort of the same margin amounts, in the same order as the
//           rows before the click (the order read), and the same visible
//           cells painted bare: each cell's text (the grid's own cell text)
//           drawn on a filled rectangle into an image of the grid's size.
//   Goal: sort / bare <= 3 (median of the runs).
//
// PRICING_BENCH_PLANT_MS=<ms> (at most 5,000) adds to every timed Closed read
// a wait of that many milliseconds, the event loop turning, between the
// readers' end and the read taken as done: a known cost that does not grow
// with the dockets, which the read's goal lines must read as "missed" when
// it is large beside the bare read.
#include "BenchGoals.h"
#include "BenchStats.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "screens/pricing/PricingRows.h"
#include "screens/pricing/TFPricingSummaryPardo2.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using TDocketKey = std::pair<int, int>;  // docket number, its day

// One span on a connection, every attribute of every record; the keys of
// the records the summary lists (not blinked out) added to `keys`.
int ReadSpan(TFQivP &link, const QDate &from, const QDate &to, long long &sink, std::vector<TDocketKey> &keys)
{
    int records = 0;
    bool first = true;
    for (;;) {
        link.InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = link.xml.document_element().append_child("docket");
        SetAttr(e, "command", first ? "search" : "read");
        if (first) {
            SetAttr(e, "seek", "gteq");
            SetAttr(e, "resultcount", "200");
            SetAttr(e, "key", "d_docday");
            SetAttr(e.append_child("fromkey").append_child("d_fromdate"), "value", from.toString(QStringLiteral("ddMMyyyy")));
            SetAttr(e.append_child("tokey").append_child("d_todate"), "value", to.toString(QStringLiteral("ddMMyyyy")));
        } else {
            SetAttr(e, "resultcount", "200");
            SetAttr(e, "seek", "next");
            SetAttr(e, "key", "d_docday");
        }
        first = false;
        if (!link.MessageQiv(QStringLiteral("qivpisam"), 1, 1, 60))
            break;
        const pugi::xml_node s = TFQivP::GetFirstNode(QStringLiteral("docket"), link.xml.document_element());
        if (!s || GetAttrRaw(s, "status").compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0)
            break;
        for (pugi::xml_node r : s.children("record")) {
            std::vector<QString> values;
            for (pugi::xml_attribute a : r.attributes())
                values.push_back(GetAttrRaw(a));
            sink += values.size();
            ++records;
            if (r.attribute("d_blink").as_int() <= 0)
                keys.push_back({r.attribute("d_doc").as_int(), r.attribute("d_docday").as_int()});
        }
    }
    return records;
}

// Nine threads with a connection each, taking the three-day spans of the
// range in turn; `keys` the listed records' keys, sorted.
int BareRead(const QDate &from, const QDate &to, long long &sink, std::vector<TDocketKey> &keys)
{
    std::vector<std::pair<QDate, QDate>> spans;
    TDateTime current = FromQDate(from), spanFrom = 0, spanTo = 0;
    while (NextDocketSpan(current, FromQDate(to), spanFrom, spanTo))
        spans.push_back({ToQDate(spanFrom), ToQDate(spanTo)});
    std::atomic<size_t> next{0};
    std::atomic<int> records{0};
    std::atomic<long long> total{0};
    std::vector<std::vector<TDocketKey>> found(size_t(std::max(MaxDocketWorkers, 1)));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int n = 0; n < MaxDocketWorkers && n < int(spans.size()); ++n) {
        threads.emplace_back(QThread::create([&, n] {
            TFQivP link;
            link.Connect();
            long long mine = 0;
            for (size_t i = next++; i < spans.size(); i = next++)
                records += ReadSpan(link, spans[i].first, spans[i].second, mine, found[size_t(n)]);
            link.Disconnect();
            total += mine;
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        t->wait();
    sink += total;
    keys.clear();
    for (const auto &k : found)
        keys.insert(keys.end(), k.begin(), k.end());
    std::sort(keys.begin(), keys.end());
    return records;
}

// The grid's visible cells painted the plainest way: a filled rectangle and
// the cell's text, one line at 3, 3, into an image the viewport's size.
int BarePaint(TFPricingSummaryPardo2 &w, QImage &image)
{
    QTableView &grid = *w.ps_grid;
    QPainter p(&image);
    p.setFont(grid.font());
    const QFontMetrics fm(grid.font());
    const int height = grid.viewport()->height(), width = grid.viewport()->width();
    int cells = 0;
    for (int row = grid.rowAt(0); row >= 0 && row < w.filteredList.size(); ++row) {
        const int y = grid.rowViewportPosition(row);
        if (y >= height)
            break;
        const TListJob &job = *w.filteredList[row];
        for (int column = 0; column < grid.model()->columnCount(); ++column) {
            const int x = grid.columnViewportPosition(column), cw = grid.columnWidth(column);
            if (grid.isColumnHidden(column) || x + cw <= 0 || x >= width)
                continue;
            const QRect r(x, y, cw, grid.rowHeight(row));
            p.fillRect(r, Qt::white);
            p.drawText(QPoint(r.left() + 3, r.top() + 3 + fm.ascent()), SummaryCellText(job, w.KindOfColumn(column)));
            ++cells;
        }
    }
    return cells;
}

// One size: the Closed read of `dockets` dockets and the sort and paint,
// with their goal lines; false when the window and the bare read listed
// other dockets (no measure).
bool Measure(TFPricingSummaryPardo2 &window, int dockets, const QDate &from, const QDate &to, BenchGoals &goals)
{
    TFPricingSummaryPardo2 *w = &window;
    std::vector<double> read, bare, sorted, sortOnly, sortBare;
    long long sink = 0;
    int shown = 0, records = 0, cells = 0;
    std::vector<TDocketKey> shownKeys, bareKeys;
    const int marginColumn = int(w->gridColumns.indexOf(QStringLiteral("Margin %")));
    const int plantMs = std::clamp(qEnvironmentVariableIntValue("PRICING_BENCH_PLANT_MS"), 0, 5000);
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        w->sortint = -1;  // rows in the order read
        w->fromdate->setDate(from);
        w->toDate->setDate(to);
        clock.start();
        w->ApplyFiltersClick();
        while (w->ReadRunning())
            QTest::qWait(1);
        if (plantMs > 0)
            QTest::qWait(plantMs);
        read.push_back(double(clock.nsecsElapsed()) / 1e6);
        shown = int(w->filteredList.size());
        shownKeys.clear();
        for (const TListJob *row : w->filteredList)
            shownKeys.push_back({row->book, row->bday});
        std::sort(shownKeys.begin(), shownKeys.end());

        clock.restart();
        records = BareRead(from, to, sink, bareKeys);
        bare.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (shownKeys.empty() || shownKeys != bareKeys) {
            std::fprintf(stderr, "run %d: the window shows %d rows, the bare read found %d to list (%d records)%s: "
                         "no measure\n",
                         run + 1, shown, int(bareKeys.size()), records,
                         shownKeys.size() == bareKeys.size() && !shownKeys.empty() ? ", not the same dockets" : "");
            FreePricingSummary();
            return false;
        }

        // Sorting by margin and painting what shows, against a bare sort of
        // the same margins in the same order (the order read).
        std::vector<qint64> margins;
        margins.reserve(w->filteredList.size());
        for (const TListJob *r : w->filteredList)
            margins.push_back((r->nettCharge - r->nettCost).Raw());
        clock.restart();
        w->HeaderClick(marginColumn);
        sortOnly.push_back(double(clock.nsecsElapsed()) / 1e6);
        w->ps_grid->viewport()->repaint();
        sorted.push_back(double(clock.nsecsElapsed()) / 1e6);
        QImage image(w->ps_grid->viewport()->size(), QImage::Format_RGB32);
        clock.restart();
        std::sort(margins.begin(), margins.end());
        cells = BarePaint(*w, image);
        sortBare.push_back(double(clock.nsecsElapsed()) / 1e6);
        sink += margins.front();
    }
    const double r = Median(read), b = Median(bare), s = Median(sorted), sb = Median(sortBare);
    if (plantMs > 0)
        std::printf("a wait of %d ms planted in every read\n", plantMs);
    std::printf("%d dockets over 60 days (%d shown, %d records read bare): read %.1f ms, bare %.1f ms; "
                "sort and paint %.2f ms (sort %.2f ms), bare sort and paint of %d cells %.2f ms (median of %zu runs; %lld)\n",
                dockets, shown, records, r, b, s, Median(sortOnly), cells, sb, read.size(), sink % 10);
    // Each run's read beside the bare read right after it: when the machine's
    // load changes during the runs, the medians above may come from runs
    // under different loads, and these show it.
    std::vector<double> ratios;
    for (size_t i = 0; i < read.size(); ++i)
        ratios.push_back(read[i] / bare[i]);
    std::printf("  read / bare run by run:");
    for (double q : ratios)
        std::printf(" %.2f", q);
    std::printf(" (median %.3f)\n", Median(ratios));
    const std::string size = ", " + QLocale(QLocale::English).toString(dockets).toStdString() + " dockets";
    goals.atMost("Closed read into the shown list / bare read (median)" + size, r / b, 1.5);
    goals.atMost("sort by margin and paint / bare sort and paint (median)" + size, cells > 0 ? s / sb : std::nan(""),
                 3.0);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TestServer server;
    if (!server.start()) {
        std::printf("the test server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    ServerAddress = server.address();
    ServerIPVersion = 4;
    QivPPort = QString::number(server.requestPort());
    FIPMPort = QString::number(server.listPort());
    server.control(QStringLiteral("<generatedockets count=\"20000\" days=\"60\" seed=\"11\" blink=\"2\"/>"));
    const QDate from = QDate::currentDate().addDays(-60), to = QDate::currentDate().addDays(-1);

    ShowPricingSummary();
    TFPricingSummaryPardo2 *w = PricingSummaryWindow();
    w->resize(1300, 900);
    w->psJobStatus->setCurrentIndex(1);
    while (w->ReadRunning())
        QTest::qWait(5);

    BenchGoals goals;
    if (!Measure(*w, 20000, from, to, goals))
        return 2;
    // The big day's size: 30,000 dockets more, 50,000 in the range.
    server.control(QStringLiteral("<generatedockets count=\"30000\" days=\"60\" seed=\"12\" first=\"400001\" "
                                  "blink=\"2\"/>"));
    if (!Measure(*w, 50000, from, to, goals))
        return 2;
    FreePricingSummary();
    return goals.print();
}

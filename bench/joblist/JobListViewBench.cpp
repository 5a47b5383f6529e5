// The shared job-list view with the unallocated list's orders, 5,000
// generated rows in one TJobListHandler, offscreen. The rows are a day as a
// site has them: eight named service areas, 300 customers (code and name,
// a few with a highlight grouping), a spread of suburbs and services.
//
//   sort    a resort and regroup (SortMe, then the grid update) against a
//           bare std::sort of the same keys, taken in the same starting
//           order, in the same run: orders 1 (service area) and 2 (client),
//           normal and reversed; the ratio of the medians of 7 runs.
//           Goal: <= 3 for each.
//   paint   a repaint of the visible rows against a bare QTableView with the
//           stock delegate painting the same texts, font, widths and rows,
//           interleaved; the median ratio of 41 pairs. Goal: <= 1.0.
//   change  one pushed change (a replace through TJobListHandler) to the
//           rows repainted, 400 changes. Goal: median <= 4 ms, 99th
//           percentile <= 16 ms.
// All of it on 5,000 rows, then on the big day's 50,000.
// Run: QT_QPA_PLATFORM=offscreen build/bench/joblist/bench_joblist [rows ...]   (default: 5000 50000)
#include "BenchGoals.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/SharedRecords.h"
#include "core/ZoneTables.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QStandardItemModel>
#include <QTableView>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kAreas = 8;
constexpr int kCustomers = 300;

const char *const kAreaNames[kAreas] = {"City",  "North",     "South",  "East",
                                        "West",  "Airport",   "Port",   "Country"};
const char *const kSuburbs[] = {"Richmond", "Carlton",    "Fitzroy",   "Kew",        "Hawthorn",   "Box Hill",
                                "Dandenong South", "Tullamarine", "Melbourne", "Footscray", "Brunswick",
                                "Collingwood", "Port Melbourne", "South Yarra", "St Kilda", "Preston",
                                "Coburg", "Clayton", "Ringwood", "Frankston"};
const char *const kServices[] = {"STD", "EXP", "VIP", "1T", "2T", "VAN"};
const char *const kWords[] = {"Acme", "Blue", "Harbour", "Summit", "Northern", "Union", "Pacific", "Metro",
                              "Eagle", "Crown", "Apex", "Delta", "Orchard", "Granite", "Coastal"};
const char *const kKinds[] = {"Print", "Legal", "Medical", "Freight", "Foods", "Plastic", "Motors", "Imports",
                              "Design", "Steel"};

struct Customer {
    std::string code;
    std::string name;
};

std::vector<Customer> Customers()
{
    std::vector<Customer> out;
    for (int i = 0; i < kCustomers; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "C%04d", 100 + i * 7);
        // Names as the lists hold them: at most 20 characters.
        out.push_back({code, std::string(kWords[i % 15]) + " " + kKinds[(i / 15) % 10] + (i >= 150 ? " 2" : "")});
    }
    return out;
}

std::string Row(int book, std::mt19937 &rng, const std::vector<Customer> &customers)
{
    const int minutes = 6 * 60 + int(rng() % (12 * 60));
    char ready[32];
    std::snprintf(ready, sizeof ready, "1212%04d%02d%02d", 2026, (minutes / 60) % 24, minutes % 60);
    // Busy accounts book more: a quarter of the customers take half the work.
    const size_t c = (rng() % 2) ? rng() % (kCustomers / 4) : rng() % kCustomers;
    const Customer &cu = customers[c];
    return "<job book=\"" + std::to_string(book) + "\" bday=\"1261212\" ready=\"" + ready + "\" sa=\""
        + std::to_string(1 + int(rng() % kAreas)) + "\" client=\"" + cu.code + "\" cname=\"" + cu.name
        + "\" froms=\"" + kSuburbs[rng() % 20] + "\" tos=\"" + kSuburbs[rng() % 20] + "\" serv=\""
        + kServices[rng() % 6] + "\"/>";
}

void Push(TJobListHandler &h, const std::string &row)
{
    pugi::xml_document doc;
    const std::string text = "<item type=\"Insert\" list=\"joblist\">" + row + "</item>";
    doc.load_string(text.c_str());
    h.JobListPushHandler(0, doc.document_element());
}

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bare sort: the order's keys, as plain values, in a vector.
struct BareKey {
    std::array<double, 6> n;
    QString text;
    int textAt;
    int book;
};

std::vector<BareKey> KeysOf(const TFrameUnallocated &frame, int order)
{
    std::vector<BareKey> keys;
    const TDateTime now = ServerNow();
    for (const SJob &r : frame.unallocatedList.RawRows()) {
        if (r.group)
            continue;
        TSortKey k;
        UnallocSortKey(*r.JobOf(), order, now, k);
        keys.push_back({k.n, k.text, k.textAt, r.book});
    }
    return keys;
}

void BareSort(std::vector<BareKey> &keys, bool reverse)
{
    std::sort(keys.begin(), keys.end(), [reverse](const BareKey &a, const BareKey &b) {
        int c = 0;
        for (int i = 0; i < 6 && c == 0; ++i) {
            if (i == a.textAt) {
                const int t = a.text.compare(b.text);
                c = t < 0 ? -1 : (t > 0 ? 1 : 0);
            } else {
                c = a.n[size_t(i)] < b.n[size_t(i)] ? -1 : (a.n[size_t(i)] > b.n[size_t(i)] ? 1 : 0);
            }
        }
        if (c == 0)
            c = a.book < b.book ? -1 : (a.book > b.book ? 1 : 0);
        return reverse ? c > 0 : c < 0;
    });
}

int Groups(const TFrameUnallocated &frame)
{
    int n = 0;
    for (const SJob &r : frame.unallocatedList.RawRows())
        n += r.group ? 1 : 0;
    return n;
}

// One size of the day, with its goal lines; false when the frame did not
// show every row (nothing measured).
bool Measure(int rowCount, const std::vector<Customer> &customers, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    const std::string size = ", " + QLocale(QLocale::English).toString(rowCount).toStdString() + " rows";
    std::mt19937 rng(20261212);
    QWidget host;
    host.resize(1200, 700);
    auto *frame = new TFrameUnallocated(&host);
    frame->setObjectName(QStringLiteral("FrameUnallocated1"));
    frame->resize(1200, 700);
    host.show();
    TFrameUnallocated::UnallocatedCreate(&host, frame);
    frame->dontsort = true;
    for (int i = 0; i < rowCount; ++i)
        Push(handler, Row(10000 + i, rng, customers));
    frame->dontsort = false;
    frame->sortorder = 3;
    frame->SortMe();
    frame->UpdateGrid(frame->RowCount());
    std::printf("rows: %d jobs, %d areas, %d customers\n", rowCount, kAreas, kCustomers);
    // Every generated job replayed into the handler and shown by the frame,
    // or the timings below measure a shorter list than they claim.
    const int replayed = int(handler._activeJobList.size());
    const int listed = int(frame->unallocatedList.size());
    const int shown = listed - Groups(*frame);
    if (replayed != rowCount || shown != rowCount || frame->JobList->model()->rowCount() != listed) {
        std::fprintf(stderr, "nothing measured: %d of %d rows replayed, %d shown (%d in the grid)\n", replayed,
                     rowCount, shown, frame->JobList->model()->rowCount());
        TFrameUnallocated::UnallocatedDestroy(frame);
        JobListHandler = nullptr;
        return false;
    }

    // Sort: every timed resort starts from the ready-time order, the bare
    // sort from the same keys in that order.
    for (int order : {1, 2}) {
        for (int reverse : {0, 1}) {
            std::vector<double> resort, bare, grid;
            for (int run = 0; run < 7; ++run) {
                frame->sortorder = 3;
                frame->reverseSort = 0;
                frame->SortMe();
                frame->UpdateGrid(frame->RowCount());
                std::vector<BareKey> keys = KeysOf(*frame, order);
                QElapsedTimer t;
                t.start();
                BareSort(keys, reverse == 1);
                bare.push_back(Ms(t));
                frame->sortorder = order;
                frame->reverseSort = reverse;
                t.restart();
                frame->SortMe();
                const double sorted = Ms(t);
                frame->UpdateGrid(frame->RowCount());
                resort.push_back(Ms(t));
                grid.push_back(Ms(t) - sorted);
            }
            const double ratio = Median(resort) / Median(bare);
            std::printf("order %d %s: %d group rows; resort + regroup %.3f ms (grid update %.3f ms), bare sort %.3f ms "
                        "(medians)\n",
                        order, reverse ? "reversed" : "normal", Groups(*frame), Median(resort), Median(grid),
                        Median(bare));
            char name[96];
            std::snprintf(name, sizeof name, "order %d %s, resort + regroup / bare sort", order,
                          reverse ? "reversed" : "normal");
            goals.atMost(name + size, ratio, 3);
        }
    }

    // Paint: order 2 (the most group rows), against the stock view.
    frame->sortorder = 2;
    frame->reverseSort = 0;
    frame->SortMe();
    frame->UpdateGrid(frame->RowCount());
    QTableView *grid = frame->JobList;
    const QAbstractItemModel *m = grid->model();
    QStandardItemModel plain(m->rowCount(), m->columnCount());
    for (int r = 0; r < m->rowCount(); ++r) {
        const SJob &row = frame->unallocatedList[size_t(r)];
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString text = row.group ? (c == 0 ? row.caption : QString()) : m->index(r, c).data().toString();
            plain.setItem(r, c, new QStandardItem(text));
        }
    }
    QTableView bareView;
    bareView.setModel(&plain);
    bareView.setFont(grid->font());
    bareView.verticalHeader()->hide();
    bareView.verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    bareView.horizontalHeader()->setFixedHeight(grid->horizontalHeader()->height());
    bareView.setShowGrid(false);
    bareView.setWordWrap(false);
    for (int c = 0; c < m->columnCount(); ++c)
        bareView.setColumnWidth(c, grid->columnWidth(c));
    bareView.resize(grid->size());
    bareView.show();
    QCoreApplication::processEvents();
    std::vector<double> paintRatio, ours, stock;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer t;
        t.start();
        (void)grid->viewport()->grab();
        const double a = Ms(t);
        t.restart();
        (void)bareView.viewport()->grab();
        const double b = Ms(t);
        ours.push_back(a);
        stock.push_back(b);
        paintRatio.push_back(a / b);
    }
    std::printf("repaint of the visible rows: %.3f ms, stock view %.3f ms (medians; viewport %dx%d)\n", Median(ours),
                Median(stock), grid->viewport()->width(), grid->viewport()->height());
    goals.atMost("repaint of the visible rows / stock QTableView" + size, Median(paintRatio), 1.0);

    // Change: one pushed replace to the rows repainted, in order 1.
    frame->sortorder = 1;
    frame->reverseSort = 0;
    frame->SortMe();
    frame->UpdateGrid(frame->RowCount());
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        const int book = 10000 + int(rng() % rowCount);
        const std::string row = Row(book, rng, customers);
        QElapsedTimer t;
        t.start();
        Push(handler, row);  // a replace: code 5 to the listener
        (void)grid->viewport()->grab();  // settles and renders the visible rows
        times.push_back(Ms(t));
    }
    std::sort(times.begin(), times.end());
    std::printf("one change to repainted rows: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                times[times.size() / 2], times[times.size() * 99 / 100], times.back());
    goals.atMost("one change to repainted rows, median" + size, times[times.size() / 2], 4, "ms");
    goals.atMost("one change to repainted rows, 99th percentile" + size, times[times.size() * 99 / 100], 16, "ms");
    TFrameUnallocated::UnallocatedDestroy(frame);
    JobListHandler = nullptr;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FirstBookNo = 2000;
    PrefAdvancedNotice = 1000000;  // nothing counts as advanced: every row is shown
    for (auto &c : MyChannelServAreas)
        for (bool &b : c)
            b = true;
    AreaNameList.clear();
    for (int a = 0; a < kAreas; ++a) {
        auto area = std::make_shared<TServAreaName>();
        area->name = QString::fromLatin1(kAreaNames[a]);
        AreaNameList.add(area->name, area);
        ServiceAreaNames[size_t(a + 1)] = area->name;
    }
    const std::vector<Customer> customers = Customers();
    for (int i = 0; i < kCustomers; i += 30) {
        auto h = std::make_shared<THighlightService>();
        h->code = QString::fromStdString(customers[size_t(i)].code);
        h->grouping = 1 + i / 60;
        PrefHighlightCustomers.append(h);
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {5000, 50000};
    BenchGoals goals;
    for (int rows : sizes)
        if (!Measure(rows, customers, goals))
            return 2;
    return goals.print();
}

// The allocated list's all-drivers view: 5,000 allocated jobs over 300
// drivers on the despatcher's channel, a third of the drivers without work
// but active today (vacant rows between the others); then the big day's
// 50,000 jobs over 2,000 drivers.
//   bench_allocatedlist [jobs ...]   (default: 5000 50000; 2,000 drivers
//                                     from 50,000 jobs, else 300)
//   S   a bare std::sort of the same extracted keys (driver, manifest,
//       position, ready time, number);
//   R   a full rebuild of the view (placement of every job, driver sort,
//       driver and vacant headings, the grid's rows);
//   G   a regroup alone (SortMe: headings out, sort, headings in).
// Goal: R <= 5 S and G <= 5 S (medians of 21 runs, in the same run; the
// timings are below a millisecond, so a median of fewer would follow the
// timer's noise).
#include "BenchGoals.h"
#include "BenchStats.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "frames/allocated/TFrameAllocated.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QDate>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

namespace {

void Push(TJobListHandler &h, const std::string &row)
{
    pugi::xml_document doc;
    const std::string text = "<item type=\"Insert\" list=\"joblist\">" + row + "</item>";
    doc.load_string(text.c_str());
    h.JobListPushHandler(0, doc.document_element());
}

// One size of the day (`jobs` over `driverCount` drivers, a third of them
// vacant), with its goal lines; false when nothing was shown.
bool Measure(int jobs, int driverCount, BenchGoals &goals)
{
    TJobListHandler handler;
    JobListHandler = &handler;
    TDriverListHandler *drivers = NewDriverListHandler();
    const std::string size = ", " + QLocale(QLocale::English).toString(jobs).toStdString() + " jobs over "
        + QLocale(QLocale::English).toString(driverCount).toStdString() + " drivers";
    const TDateTime now = Now();
    for (int n = 1; n <= driverCount; ++n) {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = n;
        d->drno = QString::number(n);
        d->drname = QStringLiteral("Driver %1").arg(n);
        d->drlocation = QStringLiteral("Suburb %1").arg(n % 40);
        d->drUpdated = now;
        d->visible = true;
        TdriverDetails *raw = d.get();
        drivers->AddDriver(std::move(d));
        drivers->channels[0].insert(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')), raw);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> drv(1, driverCount * 2 / 3), mins(0, 600), man(0, 3);
    const QDate today = ToQDate(now);
    const QString day = today.toString(QStringLiteral("ddMMyyyy"));
    const int bday = DayNumber(now);
    for (int i = 0; i < jobs; ++i) {
        const int d = drv(rng) * 3 / 2;  // every third driver stays vacant
        const int m = mins(rng);
        const QString t = day + QStringLiteral("%1%2").arg(6 + m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
        const int manid = man(rng);
        Push(handler, QStringLiteral("<job book=\"%1\" bday=\"%2\" driver=\"%3\" timea=\"%4\" ready=\"%4\" manid=\"%5\" "
                                     "manseq=\"%6\" froms=\"From %7\" tos=\"To %8\"/>")
                          .arg(10000 + i).arg(bday).arg(std::min(d, driverCount)).arg(t).arg(manid).arg(i % 7)
                          .arg(i % 50).arg(i % 60).toStdString());
    }
    QWidget host;
    host.resize(1200, 700);
    TFrameMade made = TFrameAllocated::Make(&host);
    auto *f = static_cast<TFrameAllocated *>(made.frame);
    made.hooks.pCreate(nullptr, f);
    f->ShowAllDrivers->setChecked(true);
    TFrameAllocated::AllocatedSelectDriver(f, 0);

    std::vector<double> bare, rebuild, regroup;
    for (int run = 0; run < 21; ++run) {
        std::vector<std::tuple<int, int, int, double, int, int>> keys;
        keys.reserve(handler._activeJobList.size());
        for (const auto &r : handler._activeJobList)
            keys.emplace_back(r->drno, r->manid, r->manseq, r->time, r->book, r->bday);
        std::shuffle(keys.begin(), keys.end(), rng);
        QElapsedTimer t;
        t.start();
        std::sort(keys.begin(), keys.end());
        bare.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        f->currentDriver = -1;
        TFrameAllocated::AllocatedSelectDriver(f, 0);
        rebuild.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        f->SortMe();
        regroup.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = Median(bare), r = Median(rebuild), g = Median(regroup);
    int headings = 0;
    for (const SJob &row : f->allocatedList)
        headings += row.group ? 1 : 0;
    std::printf("all-drivers view: %zu rows, %d headings (drivers and vacant)\n", f->allocatedList.size(), headings);
    std::printf("S bare sort      %8.3f ms\n", s);
    std::printf("R rebuild        %8.3f ms\n", r);
    std::printf("G regroup        %8.3f ms\n", g);
    const size_t rows = f->allocatedList.size();
    made.hooks.pDestroy(f);
    JobListHandler = nullptr;
    if (rows == 0 || headings == 0 || s <= 0) {
        std::fprintf(stderr, "nothing measured: %zu rows, %d headings\n", rows, headings);
        return false;
    }
    goals.atMost("rebuild / bare sort (median)" + size, r / s, 5.0, "x");
    goals.atMost("regroup / bare sort (median)" + size, g / s, 5.0, "x");
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto ch = std::make_shared<TRadioChannel>();
    ch->drzones = {true};
    PrefDespatchChannel.add(QStringLiteral("All"), ch);
    ZoneNameList.add(QStringLiteral("Zone"), std::make_shared<TAreaZone>());
    MyChannels.fill(false);
    MyChannels[0] = true;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {5000, 50000};
    BenchGoals goals;
    for (int jobs : sizes)
        if (!Measure(jobs, jobs >= 50000 ? 2000 : 300, goals))
            return 2;
    return goals.print();
}

// Driver list frame benchmark, in one process without a server.
//
// 2,000 drivers in 40 worked zones of two channels (every tenth driver also
// in a second zone), 10,000 active jobs on them, then the big day's 50,000,
// the grouped view with names (bench_driverlist [jobs ...], default 10000
// 50000):
//   R1  the first RefreshDrivers (every button made and laid out);
//   R2  an unchanged RefreshDrivers (median of several);
//   W   a bare walk of the same channels, zones and drivers (the filters and
//       a row look-up per visit, nothing shown);
//   L   one late-job check pass (LateJobCheckTimer);
//   J   the same counts done plainly: the counters cleared, a loop over the
//       same jobs with the same driver look-ups and lateness rules.
// L and J are timed alike, after every refresh has been timed, in rounds of
// two samples (which one goes first alternating): a sample runs its pass
// once untimed and then as many times as the day's size asks (200,000 rows'
// worth, at least once), so that each pass finds the rows as its own run
// left them, never as the other pass or a refresh just left them, and a
// sample lasts long enough for the machine's noise. A single pass timed
// straight after the other measured the cache: at 10,000 jobs the rows stay
// cached between two passes, so the check, timed after the refresh had
// pushed them out, was 2.1 to 4.4 times the bare loop that followed it on
// the rows it had brought in; with the two passes the other way round the
// ratio was about 1.
// Goals: R2 <= 30 ms (median of the runs); L <= 3 x J, the median of each
// round's L / J (the two samples of a round taken side by side, so a change
// of the machine's load between rounds moves both). No job loaded, or no
// row shown, or a bare loop that counts otherwise than the check, is a run
// that measured nothing: exit status 2.
// DRIVERLIST_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds
// to each timed late-job check: a known cost the L / J lines must read as
// "missed" (1 ms misses the line of 10,000 jobs, 10 ms both).
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "frames/drivers/TFrameDriverList.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QTabWidget>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kDrivers = 2000;
constexpr int kZones = 40;
constexpr int kRuns = 15;
// Rows a sample of the late-job check or the bare loop walks, at least.
constexpr int kSampleRows = 200000;

QString Stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyyyyHHmmss"));
}

void MakeDrivers()
{
    static const char *classes[] = {"VAN", "1T", "4T", "SEMI", ""};
    for (const char *v : {"VAN", "1T", "4T", "SEMI"}) {
        auto t = std::make_shared<TVehicle>();
        t->code = QString::fromLatin1(v);
        t->name = t->code;
        VehicleTypeList.add(QString::fromLatin1(v), t);
    }
    for (int i = 0; i < 5; ++i)
        VehicleOrderPos[size_t(i)] = i;
    DriverListHandler = new TDriverListHandler;
    for (int i = 0; i < kZones + 1; ++i)
        ZoneNameList.add(QStringLiteral("Zone %1").arg(i), std::make_shared<TAreaZone>());
    for (int c = 0; c < 2; ++c) {
        auto ch = std::make_shared<TRadioChannel>();
        for (int z = 0; z <= kZones; ++z)
            ch->drzones.append(z > 0 && (z - 1) % 2 == c);
        PrefDespatchChannel.add(QStringLiteral("Channel %1").arg(c), ch);
        MyChannels[size_t(c)] = true;
    }
    for (int n = 1; n <= kDrivers; ++n) {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = n;
        d->drno = QString::number(n);
        d->despno = QString::number(n);
        d->despnono = n;
        d->drname = QStringLiteral("Driver %1").arg(n);
        d->drclass = QString::fromLatin1(classes[n % 5]);
        d->drloggedon = n % 7 == 0 ? 4 : 2;
        TdriverDetails *raw = d.get();
        DriverListHandler->AddDriver(std::move(d));
        const QString key = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        DriverListHandler->channels[size_t(1 + n % kZones)].insert(key, raw);
        if (n % 10 == 0)
            DriverListHandler->channels[size_t(1 + (n + 1) % kZones)].insert(key, raw);
    }
}

void MakeJobs(int count)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The booking day as the lists carry it: (year - 1900) * 10000 + month * 100 + day.
    const int bday = (now.date().year() - 1900) * 10000 + now.date().month() * 100 + now.date().day();
    for (int b = 1; b <= count; ++b) {
        const QDateTime ready = now.addSecs(qint64((b % 240) - 120) * 60);
        const int drno = 1 + (b * 7) % kDrivers;
        QString attrs = QStringLiteral("book=\"%1\" bday=\"%2\" ready=\"%3\" driver=\"%4\" timesup=\"60\" delay=\"%5\"")
                            .arg(b)
                            .arg(bday)
                            .arg(Stamp(ready))
                            .arg(drno)
                            .arg(b % 11 == 0 ? -5 : b % 3);
        if (b % 4 != 0)
            attrs += QStringLiteral(" timea=\"%1\"").arg(Stamp(ready.addSecs(-600)));
        if (b % 5 == 0)
            attrs += QStringLiteral(" timep=\"%1\"").arg(Stamp(ready.addSecs(300)));
        if (b % 13 == 0)
            attrs += QStringLiteral(" mdrno1=\"%1\"").arg(1 + (b * 3) % kDrivers);
        const QByteArray text = QStringLiteral("<item><job %1/></item>").arg(attrs).toUtf8();
        pugi::xml_document doc;
        doc.load_buffer(text.constData(), size_t(text.size()));
        JobListHandler->JobListPushHandler(0, doc.document_element());
    }
}

// W: the channel and zone walk of RefreshDrivers with a row look-up per
// visit and nothing else.
double BareWalk(int *visits)
{
    QHash<int, int> rows;
    QElapsedTimer t;
    t.start();
    int seen = 0;
    const int zoneCount = std::min(int(ZoneNameList.count()), 51);
    for (int i = 0; i < int(PrefDespatchChannel.count()) && i <= 200; ++i) {
        if (!MyChannels[size_t(i)])
            continue;
        const TRadioChannel *ch = PrefDespatchChannel.object(i).get();
        for (int j = 0; j < zoneCount && j <= 50; ++j) {
            if (!ch || j >= ch->drzones.size() || !ch->drzones[j])
                continue;
            for (TdriverDetails *d : DriverListHandler->channels[size_t(j)]) {
                if (d->drloggedon == 4 && d->drstart < 0.0)
                    continue;
                auto it = rows.find(d->drNumber);
                if (it == rows.end())
                    rows.insert(d->drNumber, seen);
                ++seen;
            }
        }
    }
    const double s = t.nsecsElapsed() / 1e6;
    *visits = seen;
    return s;
}

// J: the late-job check's counts done plainly: every driver's six counters
// cleared, then per job the same driver look-ups, the pre-allocated and
// multi-driver counts and the same lateness rules in plain day arithmetic
// (the site's default pick-up allowance; the benchmark has no service
// allowances).
void BareJobs()
{
    for (const auto &d : DriverListHandler->driverList)
        d->drlatep = d->drlatedrop = d->drlateishp = d->drlateishdrop = d->drPreAlloc = d->drMulti = 0;
    const TDateTime now = ServerNow();
    const double pickupAllowance = PrefLatePUDefault > 0 ? PrefLatePUDefault / 1440.0 : 0;
    for (const auto &row : JobListHandler->_activeJobList) {
        const TListJob &j = *row;
        if (j.time_a == 0) {
            if (j.drno > 0) {
                if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j.drno))
                    ++d->drPreAlloc;
                for (int k = 1; k <= 5; ++k)
                    if (j.mdrno[k] > 0)
                        if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j.mdrno[k]))
                            ++d->drPreAlloc;
            }
            continue;
        }
        if (PrefAllowMultiDriver)
            for (int k = 1; k <= 5; ++k)
                if (j.mdrno[k] > 0)
                    if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j.mdrno[k]))
                        ++d->drMulti;
        TdriverDetails *d = DriverListHandler->GetDriverDetails(j.drno);
        if (!d)
            continue;
        const int delay = std::max(j.delay, 0);
        if (j.timesup >= 1 && j.mobstat != QLatin1Char('F')) {
            const double allowed = (j.timesup + delay) / 1440.0;
            // more than 80 % of the allowance, in whole minutes, still to run
            if (j.time + allowed > now &&
                std::llround((j.time + allowed - now) * 86400000.0) / 60000 * 100.0 / j.timesup > 80)
                ++d->drlateishp;
            if (now > j.time + allowed)
                ++d->drlatedrop;
        }
        if (j.time_p > 0 || j.time > now + (5 - delay) / 1440.0)
            continue;
        const QString &code = j.pickupbat.str();
        if (code != QLatin1String("A") &&
            now > j.time + (code == QLatin1String("T") || code == QLatin1String("B") ? 0 : pickupAllowance))
            ++d->drlatep;
    }
}

// One sample of a pass: run once untimed, then `reps` times timed; the time
// of one run in milliseconds.
template <typename Pass>
double Sample(int reps, const Pass &pass)
{
    pass();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reps; ++i)
        pass();
    return t.nsecsElapsed() / 1e6 / reps;
}

// The counters the check leaves, summed over the drivers.
long long Counts()
{
    long long n = 0;
    for (const auto &d : DriverListHandler->driverList)
        n += d->drlatep + 10LL * d->drlatedrop + 100LL * d->drlateishp + 1000LL * d->drPreAlloc + 100000LL * d->drMulti;
    return n;
}

// One size of the day, with its goal lines; false when nothing was
// measured.
bool Measure(int count, BenchGoals &goals)
{
    auto jobs = std::make_unique<TJobListHandler>();
    JobListHandler = jobs.get();
    MakeJobs(count);
    const std::string size = ", " + QLocale(QLocale::English).toString(count).toStdString() + " jobs";

    TFrameDriverList frame(nullptr);
    frame.resize(1000, 800);
    frame.ShowName->setChecked(true);
    frame.PageControl1->setCurrentIndex(0);
    frame.show();
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    frame.RefreshDrivers();
    const double first = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const double plantMs = qEnvironmentVariableIsSet("DRIVERLIST_BENCH_PLANT_MS")
                               ? std::clamp(qEnvironmentVariable("DRIVERLIST_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0)
                               : 0.0;
    const auto check = [&frame, plantMs] {
        frame.LateJobCheckTimer();
        if (plantMs > 0)
            BusyWait(plantMs);
    };
    const int reps = std::max(1, kSampleRows / std::max(1, count));
    std::vector<double> again, walk, late, bare, ratios;
    int visits = 0;
    bool sameCounts = true; // the bare loop counted what the check counted
    for (int r = 0; r < kRuns; ++r) {
        t.restart();
        frame.RefreshDrivers();
        again.push_back(t.nsecsElapsed() / 1e6);
        walk.push_back(BareWalk(&visits));
    }
    // The late-job rounds come after the refreshes, not between them: the
    // first passes after a refresh ran two to four times as long as the
    // next ones (what the refresh walks pushes the rows out of the caches),
    // and in the first sample of a round that cost fell on one pass only.
    // Both passes run once before the first round.
    check();
    BareJobs();
    for (int r = 0; r < kRuns; ++r) {
        // The check and the bare loop read one clock.
        const ScopedLocalClock clock(QDateTime::currentDateTime());
        long long checked = 0, counted = 0;
        const auto sampleCheck = [&] {
            late.push_back(Sample(reps, check));
            checked = Counts();
        };
        const auto sampleBare = [&] {
            bare.push_back(Sample(reps, BareJobs));
            counted = Counts();
        };
        if (r % 2 == 0) {
            sampleCheck();
            sampleBare();
        } else {
            sampleBare();
            sampleCheck();
        }
        sameCounts = sameCounts && counted == checked;
        ratios.push_back(late.back() / bare.back());
    }
    const double r2 = Median(again), w = Median(walk), l = Median(late), j = Median(bare);
    std::printf("driver list: %d drivers in %d zones (%d visits), %zu rows shown, %zu active jobs\n", kDrivers,
                kZones, visits, frame.drivers.size(), JobListHandler->_activeJobList.size());
    std::printf("  first RefreshDrivers:      %8.2f ms\n", first);
    std::printf("  unchanged RefreshDrivers:  %8.2f ms (median of %d; goal <= 30 ms)  bare walk %.3f ms\n", r2, kRuns,
                w);
    std::printf("  late-job check:            %8.3f ms (median of %d samples of %d)  bare job loop %.3f ms\n", l,
                kRuns, reps, j);
    std::printf("  each round's check / bare loop:");
    for (double x : ratios)
        std::printf(" %.2f", x);
    std::printf("\n");
    const size_t loaded = JobListHandler->_activeJobList.size();
    const size_t shown = frame.drivers.size();
    frame.CloseDriverListFrame();
    JobListHandler = nullptr;
    if (loaded != size_t(count) || shown == 0 || j <= 0 || !sameCounts) {
        std::fprintf(stderr, "nothing measured: %zu of %d jobs loaded, %zu rows shown%s\n", loaded, count, shown,
                     sameCounts ? "" : ", the bare loop counted otherwise than the check");
        return false;
    }
    goals.atMost("unchanged RefreshDrivers (median)" + size, r2, 30.0, "ms");
    goals.atMost("late-job check / bare job loop (median)" + size, Median(ratios), 3.0, "x");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    MakeDrivers();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {10000, 50000};
    BenchGoals goals;
    for (int jobs : sizes)
        if (!Measure(jobs, goals))
            return 2;
    return goals.print();
}

// The late-job scan against a plain scan written out rule by rule: on a day
// of rows that covers every lateness rule (services with a pick-up allowance
// of their own, the late pick-up table and the site default, picked-up and
// arrived jobs, advanced jobs, delays, jobs without a delivery allowance,
// tomorrow's jobs), cycle after cycle while the clock moves on, rows change,
// come and go, and the despatcher's settings, the sort orders and the site
// settings change between cycles, both late lists hold the same rows in the
// same order as the plain scan gives.
#include "AllocatedTestSupport.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "platform/Clock.h"
#include "screens/latejobs/LateJobsEngine.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const QDateTime NineAm(QDate(2026, 12, 12), QTime(9, 0));

// The scan as the rules read, one getter call at a time, over the handler's
// own rows.
std::pair<std::vector<int>, std::vector<int>> PlainScan(const TJobListHandler &handler, const TLateScanSettings &s,
                                                        int puKind, int puReverse, int dropKind, int dropReverse)
{
    auto codes = [](const QStringList &cells) {
        QSet<QString> out;
        for (const QString &c : cells)
            if (!c.trimmed().isEmpty())
                out.insert(c.trimmed().toUpper());
        return out;
    };
    const QSet<QString> services = s.filterServiceCodes ? codes(s.servCodes) : QSet<QString>();
    const QSet<QString> customers = s.filterCustomerCodes ? codes(s.custCodes) : QSet<QString>();
    const QSet<QString> ignored = codes(PrefIgnoreServices);
    QSet<QString> ignoredDrivers;
    for (const QString &d : PrefIgnoreDrivers)
        ignoredDrivers.insert(d.trimmed());
    const TDateTime now = ServerNow();
    const TDateTime tomorrow = Today() + 1;
    const double amount = s.amount / 1440.0;
    std::vector<const TListJob *> lp, lj;
    for (const auto &owned : handler._activeJobList) {
        const TListJob &j = *owned;
        const TDateTime day = std::floor(j.time);
        if (day >= tomorrow)
            continue;
        if (ignored.contains(j.rate.str().trimmed().toUpper()))
            continue;
        if (!services.isEmpty() && !services.contains(j.rate.str().trimmed().toUpper()))
            continue;
        if (!customers.isEmpty() && !customers.contains(j.client.str().trimmed().toUpper()))
            continue;
        if (ignoredDrivers.contains(QString::number(j.drno)))
            continue;
        if ((s.toDate > 0 && day > std::floor(s.toDate)) || (s.fromDate > 0 && day < std::floor(s.fromDate)))
            continue;
        if (s.onlyMyJobs && !MyChannelServAreas[j.company][j.sa])
            continue;
        if (s.allJobsInPickup) {
            lp.push_back(&j);
        } else if (j.GetETPTime() > 0 && j.time_p <= 0) {
            if (j.time_ap > 0 && !s.showArrived)
                continue;
            bool late = false;
            if (s.pastReadyOnly)
                late = j.time > 0 && j.time_p == 0 && now > j.time + s.pastReadyMins / 1440.0;
            else if (s.filtertype == LatePercentage)
                late = now >= j.GetETPSortTimePerc(s.amount);
            else if (s.filtertype == LateMinutesBefore)
                late = now > j.GetETPTime() - amount;
            else
                late = now > j.GetETPTime() + amount;
            if (late)
                lp.push_back(&j);
        }
        if (j.GetETDTime() == 0)
            continue;
        bool late = s.allJobsInDelivery;
        if (!late && s.filtertype == LatePercentage)
            late = now >= j.GetETDSortTimePerc(s.amount);
        else if (!late && s.filtertype == LateMinutesBefore)
            late = now > j.GetETDTime() - amount;
        else if (!late)
            late = now > j.GetETDTime() + amount;
        if (late)
            lj.push_back(&j);
    }
    auto order = [](std::vector<const TListJob *> &rows, TLateList list, int kind, int reverse) {
        std::sort(rows.begin(), rows.end(), [&](const TListJob *a, const TListJob *b) {
            const int c = CompareLateRows(list, kind, reverse, *a, *b);
            return c != 0 ? c < 0 : a->book < b->book;
        });
        std::vector<int> books;
        for (const TListJob *r : rows)
            books.push_back(r->book);
        return books;
    };
    return {order(lp, LatePickupList, puKind, puReverse), order(lj, LateDeliveryList, dropKind, dropReverse)};
}

std::vector<int> Books(const std::vector<TListJob *> &rows)
{
    std::vector<int> out;
    for (const TListJob *r : rows)
        out.push_back(r->book);
    return out;
}

std::string Stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyyyyHHmm")).toStdString();
}

class LateScanAgreement : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        PrefLatePUDefault = 30;
        PrefETDTimeFromAllocation = false;
        PrefIgnoreServices = {QStringLiteral("ret")};
        PrefIgnoreDrivers = {QStringLiteral("7")};
        AdvancedMinutesOff = 10;
        ServerClockOffset = 0;
        for (auto &company : MyChannelServAreas)
            for (bool &area : company)
                area = false;
        MyChannelServAreas[0][1] = MyChannelServAreas[1][2] = true;
        PrefHighlightService.clear();
        LatePickupServices.clear();
        // A pick-up allowance of its own for "HI" (the code written in
        // another case) and for "EXP"; the second "HI" entry never counts;
        // "LPU" has none (0) and falls back on the late pick-up table.
        Allowance(QStringLiteral("hi"), 45);
        Allowance(QStringLiteral("EXP"), 15);
        Allowance(QStringLiteral("HI"), 5);
        Allowance(QStringLiteral("LPU"), 0);
        auto e = std::make_shared<TLatePU>();
        e->serv = QStringLiteral("LPU");
        e->min = 20;
        LatePickupServices.add(e->serv, e);
    }
    void TearDown() override
    {
        engine.Detach();
        PrefIgnoreServices.clear();
        PrefIgnoreDrivers.clear();
        PrefHighlightService.clear();
        LatePickupServices.clear();
        AdvancedMinutesOff = 0;
        ServerClockOffset = 0;
        HandlerTest::TearDown();
    }
    static void Allowance(const QString &code, int minutes)
    {
        auto h = std::make_shared<THighlightService>();
        h->code = code;
        h->puminutes = minutes;
        PrefHighlightService.append(h);
    }
    // A row of the day: ready some time from 06:00 to 13:00 (one in twenty
    // tomorrow), any service, picked up, arrived, allocated or not.
    std::string RandomRow(int book, std::mt19937 &r)
    {
        static const char *const services[] = {"STD", "hi", "EXP", "LPU", "RET", "NONE", "std"};
        QDateTime ready = NineAm.addSecs(60 * (int(r() % 420) - 180));
        if (r() % 20 == 0)
            ready = ready.addDays(1);
        std::string attrs = "ready=\"" + Stamp(ready) + "\" timeb=\"" + Stamp(ready.addSecs(-60 * int(r() % 40))) + "\"";
        if (r() % 8 != 0)
            attrs += " timesup=\"" + std::to_string(r() % 12 == 0 ? 3000 : 20 + int(r() % 200)) + "\"";
        if (r() % 4 == 0)
            attrs += " delay=\"" + std::to_string(int(r() % 30)) + "\"";
        attrs += std::string(" serv=\"") + services[r() % 7] + "\" client=\"C" + std::to_string(r() % 5)
            + "\" company=\"" + std::to_string(r() % 2) + "\" sa=\"" + std::to_string(1 + r() % 2) + "\"";
        const int kind = int(r() % 6);  // 0, 1 open; 2 allocated; 3 arrived; 4 picked up; 5 allocated late
        if (kind >= 2)
            attrs += " driver=\"" + std::to_string(1 + r() % 9) + "\" timea=\"" + Stamp(ready.addSecs(-300)) + "\"";
        if (kind == 3)
            attrs += " timeap=\"" + Stamp(ready.addSecs(600)) + "\"";
        if (kind == 4)
            attrs += " timep=\"" + Stamp(ready.addSecs(900)) + "\"";
        return JobRow(book, attrs);
    }
    void Expect(const TLateScanSettings &s, const std::string &what)
    {
        engine.ScanLateJobs(s);
        const auto [p, d] = PlainScan(*handler, s, engine.PUSortKind, engine.PUSortReverse, engine.DropSortKind,
                                      engine.DropSortReverse);
        ASSERT_EQ(Books(engine.lp), p) << what;
        ASSERT_EQ(Books(engine.lj), d) << what;
        ASSERT_TRUE(std::is_sorted(engine.lateJobs.begin(), engine.lateJobs.end(),
                                   [](const TListJob *a, const TListJob *b) { return LateJobsCompare(*a, *b); }))
            << what;
        ASSERT_EQ(engine.lateJobs.size(), handler->_activeJobList.size()) << what;
        ++compared;
        late += p.size() + d.size();
        if (compared % 4 != 0)
            return;
        // Every order of both lists on the rows of this scan.
        const int puKind = engine.PUSortKind, puReverse = engine.PUSortReverse;
        const int dropKind = engine.DropSortKind, dropReverse = engine.DropSortReverse;
        for (int kind = 0; kind <= 15; ++kind)
            for (int reverse = 0; reverse <= 1; ++reverse) {
                engine.PUSortKind = engine.DropSortKind = kind;
                engine.PUSortReverse = engine.DropSortReverse = reverse;
                engine.SortList(LatePickupList);
                engine.SortList(LateDeliveryList);
                const auto [op, od] = PlainScan(*handler, s, kind, reverse, kind, reverse);
                ASSERT_EQ(Books(engine.lp), op) << what << ", order " << kind << "/" << reverse;
                ASSERT_EQ(Books(engine.lj), od) << what << ", order " << kind << "/" << reverse;
            }
        engine.PUSortKind = puKind;
        engine.PUSortReverse = puReverse;
        engine.DropSortKind = dropKind;
        engine.DropSortReverse = dropReverse;
    }
    TLateJobsEngine engine;
    int compared = 0;
    size_t late = 0;
};

} // namespace

// Each cycle: the clock moves on three minutes, a few rows change, go or
// come, and one of the settings below changes; then the scan is compared.
TEST_F(LateScanAgreement, EveryCycleListsWhatThePlainScanLists)
{
    std::mt19937 r(87);
    int next = 1500;  // books below 2000 are advanced
    for (int i = 0; i < 400; ++i)
        PushRow(*handler, 0, RandomRow(next++, r), false);
    engine.Attach(handler.get());
    TLateScanSettings s;
    const std::vector<std::function<void()>> changes = {
        [&] { s.filtertype = LateMinutesBefore; s.amount = 10; },
        [&] { s.filtertype = LateMinutesAfter; s.amount = 5; },
        [&] { s.filtertype = LatePercentage; s.amount = int(1 + r() % 100); },
        [&] { s.showArrived = !s.showArrived; },
        [&] { s.pastReadyOnly = !s.pastReadyOnly; s.pastReadyMins = int(r() % 90); },
        [&] { s.allJobsInPickup = !s.allJobsInPickup; },
        [&] { s.allJobsInDelivery = !s.allJobsInDelivery; },
        [&] { s.onlyMyJobs = !s.onlyMyJobs; },
        [&] { s.filterServiceCodes = !s.filterServiceCodes; s.servCodes = {QStringLiteral(" Hi "), QStringLiteral("LPU")}; },
        [&] { s.filterCustomerCodes = !s.filterCustomerCodes; s.custCodes = {QStringLiteral("c1"), QStringLiteral("C3")}; },
        [&] { s.fromDate = s.fromDate > 0 ? 0 : EncodeDateTime(2026, 12, 13, 8, 0); },
        [&] { s.toDate = s.toDate > 0 ? 0 : EncodeDate(2026, 12, 11); },
        [&] { engine.PUSortKind = int(r() % 16); engine.PUSortReverse = int(r() % 2); },
        [&] { engine.DropSortKind = int(r() % 16); engine.DropSortReverse = int(r() % 2); },
        [&] { AdvancedMinutesOff = int(r() % 40); },
        [&] { PrefHighlightService[0]->puminutes = int(r() % 60); },
        [&] { PrefLatePUDefault = PrefLatePUDefault == 30 ? -1 : 30; },
        [&] { LatePickupServices.find(QStringLiteral("LPU"))->min = int(5 + r() % 40); },
        [&] { PrefIgnoreServices = PrefIgnoreServices.isEmpty() ? QStringList{QStringLiteral("ret")} : QStringList(); },
        [&] { PrefIgnoreDrivers = PrefIgnoreDrivers.isEmpty() ? QStringList{QStringLiteral("7")} : QStringList(); },
        [&] { ServerClockOffset = (int(r() % 21) - 10) / 1440.0; },
        [&] { PrefETDTimeFromAllocation = !PrefETDTimeFromAllocation; },
        [&] { MyChannelServAreas[0][2] = !MyChannelServAreas[0][2]; },
        [] {},
    };
    for (int cycle = 0; cycle < 240; ++cycle) {
        ScopedLocalClock clock(NineAm.addSecs(180 * cycle));
        for (int n = int(r() % 6); n > 0; --n) {
            const int book = 1500 + int(r() % (next - 1500));
            switch (r() % 4) {
            case 0: PushRow(*handler, 1, JobRow(book, ""), false); break;
            case 1: PushRow(*handler, 0, RandomRow(next++, r), false); break;
            default: PushRow(*handler, 0, RandomRow(book, r), false); break;  // changed (or back)
            }
        }
        // Two cycles in three keep every setting: only the clock and the
        // rows move on.
        if (cycle % 3 == 2)
            changes[r() % changes.size()]();
        Expect(s, "cycle " + std::to_string(cycle));
    }
    EXPECT_EQ(compared, 240);
    EXPECT_GT(late, 5000u);  // the day is late enough to compare orders
}

// Rows turn late by the clock alone: nothing is pushed between the cycles,
// and each cycle's lists grow to what the plain scan gives at that moment.
TEST_F(LateScanAgreement, RowsTurnLateBetweenCyclesWithNothingPushed)
{
    std::mt19937 r(8701);
    for (int i = 0; i < 300; ++i)
        PushRow(*handler, 0, RandomRow(2000 + i, r), false);
    engine.Attach(handler.get());
    TLateScanSettings s;
    size_t before = 0;
    for (int minute = 0; minute <= 240; minute += 1) {
        ScopedLocalClock clock(NineAm.addSecs(60 * minute - 7));
        Expect(s, "minute " + std::to_string(minute));
        EXPECT_GE(engine.lp.size() + engine.lj.size(), before);  // a late row stays late
        before = engine.lp.size() + engine.lj.size();
    }
}

// The scan in slices of 64 rows while, between slices, rows change, go, come
// back and are added, the list is sorted by a driver look-up and the orders
// change: when it finishes, both lists are what the plain scan gives on the
// rows as they then are (the clock held still), and until then the lists
// shown are the last scan's.
TEST_F(LateScanAgreement, ASliceScanEndsWithWhatThePlainScanListsAtItsEnd)
{
    std::mt19937 r(8702);
    int next = 1500;
    for (int i = 0; i < 1500; ++i)
        PushRow(*handler, 0, RandomRow(next++, r), false);
    engine.Attach(handler.get());
    TLateScanSettings s;
    for (int cycle = 0; cycle < 40; ++cycle) {
        ScopedLocalClock clock(NineAm.addSecs(600 * cycle));
        engine.ScanLateJobs(s);
        const std::vector<int> shownP = Books(engine.lp), shownD = Books(engine.lj);
        engine.BeginScan(s);
        int slices = 0;
        std::set<int> gone;
        while (!engine.ScanSome(0)) {
            ++slices;
            // Until the end the lists are the last scan's, less the rows that
            // went.
            std::vector<int> p = shownP, d = shownD;
            std::erase_if(p, [&](int b) { return gone.count(b) != 0; });
            std::erase_if(d, [&](int b) { return gone.count(b) != 0; });
            ASSERT_EQ(Books(engine.lp), p);
            ASSERT_EQ(Books(engine.lj), d);
            for (int n = int(r() % 8); n > 0; --n) {
                const int book = 1500 + int(r() % (next - 1500));
                switch (r() % 5) {
                case 0:
                    PushRow(*handler, 1, JobRow(book, ""), false);
                    gone.insert(book);
                    break;
                case 1: PushRow(*handler, 0, RandomRow(next++, r), false); break;
                default:
                    // Changed, or back (a row back is not shown until the
                    // scan ends).
                    PushRow(*handler, 0, RandomRow(book, r), false);
                    break;
                }
            }
            if (r() % 4 == 0)
                engine.FillDriverJobs(int(1 + r() % 9));  // sorts lateJobs
            if (r() % 6 == 0)
                engine.PUSortKind = int(r() % 16);
        }
        EXPECT_GE(slices, 20);
        engine.FinishScan();
        EXPECT_FALSE(engine.Scanning());
        const auto [p, d] = PlainScan(*handler, s, engine.PUSortKind, engine.PUSortReverse, engine.DropSortKind,
                                      engine.DropSortReverse);
        ASSERT_EQ(Books(engine.lp), p) << "cycle " << cycle;
        ASSERT_EQ(Books(engine.lj), d) << "cycle " << cycle;
        late += p.size() + d.size();
    }
    EXPECT_GT(late, 10000u);
}

// A clear of the list (a reload) while a scan is under way: nothing of the
// scan so far stands, and the rows of the reload are scanned.
TEST_F(LateScanAgreement, AClearWhileASliceScanIsUnderWay)
{
    std::mt19937 r(8703);
    for (int i = 0; i < 600; ++i)
        PushRow(*handler, 0, RandomRow(2000 + i, r), false);
    engine.Attach(handler.get());
    ScopedLocalClock clock(NineAm.addSecs(3600));
    TLateScanSettings s;
    engine.BeginScan(s);
    ASSERT_FALSE(engine.ScanSome(0));
    PushRow(*handler, 2, "", false);
    for (int i = 0; i < 200; ++i)
        PushRow(*handler, 0, RandomRow(5000 + i, r), false);
    engine.FinishScan();
    const auto [p, d] = PlainScan(*handler, s, 0, 0, 0, 0);
    EXPECT_EQ(Books(engine.lp), p);
    EXPECT_EQ(Books(engine.lj), d);
    EXPECT_FALSE(p.empty());
    for (int book : Books(engine.lp))
        EXPECT_GE(book, 5000);
}

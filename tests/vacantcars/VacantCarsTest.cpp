// The vacant-car lists: live mode on the server clock, date mode on the
// workstation clock, the panel switch, the panel's texts and the rank pass.
#include "RosterFixture.h"

#include "frames/drivers/VacantCarLists.h"
#include "frames/drivers/VacantCarPanel.h"

#include <QCoreApplication>
#include <QSet>

#include <map>

namespace {

// Exercises the vacant-car lists without a window: a fixture hands TVacantCarLists a host made of
// callbacks, and the tests read the lists back as driver numbers. The callbacks answer from
// fixture fields and count the grid updates and rank requests. Live tests feed drivers through
// AddClear and RemoveClear. Date tests choose a day with VacantCarLoadDate, which fills
// advvacantCars from the drivers and their jobs. No timer drives the rank pass here, so a test
// that wants headings calls RankPass itself after the cars are in.
class VacantCars : public RosterFixture {
protected:
    void SetUp() override
    {
        RosterFixture::SetUp();
        TVacantCarLists::THost host;
        // The callbacks capture the fixture and read its fields when called, so a test can change
        // show, onlyMine or hidden after the lists are built and the next call sees it.
        host.showVacant = [this] { return show; };
        host.onlyMine = [this] { return onlyMine; };
        host.driverVisible = [this](int drno) { return !hidden.contains(drno); };
        host.setHeading = [this](const QString &h) { heading = h; };
        host.updateGrid = [this] { ++gridUpdates; };
        // Only counts the request and starts nothing; rankPasses therefore moves only when a test
        // calls RankPass.
        host.requestRanks = [this] { ++rankRequests; };
        lists = std::make_unique<TVacantCarLists>(host);
    }

    // Flattens a list to driver numbers in shown order, with -1 for a rank heading, so one
    // comparison checks members, order and headings together.
    static QList<int> Numbers(const TVacantList &l)
    {
        QList<int> out;
        for (const auto &e : l)
            out << (e->group ? -1 : e->drno);
        return out;
    }

    bool show = true;
    bool onlyMine = false;
    QSet<int> hidden;
    QString heading;
    int gridUpdates = 0;
    int rankRequests = 0;
    // Declared last so that it is destroyed first, while the fields its callbacks refer to still
    // exist.
    std::unique_ptr<TVacantCarLists> lists;
};

TEST_F(VacantCars, LiveModeAddsByTheServerDay)
{
    // The server is 3 hours ahead: its day is still the 12th, but a driver
    // updated at 23:00 on the 11th is from yesterday.
    ServerClockOffset = 3.0 / 24;
    struct Case {
        const char *name;
        TDateTime updated;
        int loggedon;
        TDateTime start, finish;
        bool validStartOnly;
        const char *stat; // nullptr: not added
    };
    // The workstation stands at 10:00, so the server reads 13:00 on the 12th. Whole days are
    // compared, not elapsed time: 23:00 on the 11th is only 14 hours back but is refused, and a
    // finish of 0:00 on the 12th is already past yet still listed. A start or finish of 0 means
    // none is set; a missing start matters only with validStartOnly.
    const Case cases[] = {
        {"updated today", LocalAt(9, 0), 3, 0, 0, false, "CLR"},
        {"holding", LocalAt(9, 0), 6, 0, 0, false, "HLD"},
        {"updated yesterday", LocalAt(23, 0, 11), 3, 0, 0, false, nullptr},
        {"finished yesterday", LocalAt(9, 0), 3, 0, LocalAt(0, 0, 11), false, nullptr},
        {"finishes today", LocalAt(9, 0), 3, 0, LocalAt(0, 0, 12), false, "CLR"},
        {"starts tomorrow", LocalAt(9, 0), 3, LocalAt(0, 0, 13), 0, false, nullptr},
        {"no start, valid start only", LocalAt(9, 0), 3, 0, 0, true, nullptr},
        {"started, valid start only", LocalAt(9, 0), 3, LocalAt(0, 0, 1), 0, true, "CLR"},
    };
    // Each case gets its own driver number, because the list keeps the drivers of earlier cases
    // and a shared number could be satisfied by an old entry.
    int drno = 1;
    for (const Case &c : cases) {
        TdriverDetails *d = Driver(drno, QString::number(drno));
        d->drUpdated = c.updated;
        d->drloggedon = c.loggedon;
        d->drstart = c.start;
        d->drfinish = c.finish;
        PrefDriverOnlyValidStart = c.validStartOnly;
        lists->AddClear(d);
        const bool present = Numbers(lists->vacantCars).contains(drno);
        EXPECT_EQ(present, c.stat != nullptr) << c.name;
        if (present && c.stat) {
            for (const auto &e : lists->vacantCars) {
                if (e->drno == drno) {
                    EXPECT_EQ(e->stat, QString::fromLatin1(c.stat)) << c.name;
                }
            }
        }
        ++drno;
    }
}

// The longest clear stands first. Moving driver 1 from 9:10 to 9:40 puts him behind driver 2 at
// 9:20, in both lists, and his one entry takes the new location.
TEST_F(VacantCars, ClearAgainRefreshesInPlaceAndResorts)
{
    TdriverDetails *a = Driver(1, QStringLiteral("11"));
    TdriverDetails *b = Driver(2, QStringLiteral("12"));
    a->drClearTime = LocalAt(9, 10);
    b->drClearTime = LocalAt(9, 20);
    lists->AddClear(a);
    lists->AddClear(b);
    EXPECT_EQ(Numbers(lists->vacantCars), (QList<int>{1, 2}));
    a->drClearTime = LocalAt(9, 40);
    a->drlocation = QStringLiteral("Carlton");
    lists->AddClear(a);
    ASSERT_EQ(Numbers(lists->vacantCars), (QList<int>{2, 1}));
    EXPECT_EQ(Numbers(lists->myvacantcars), (QList<int>{2, 1}));
    EXPECT_EQ(lists->vacantCars[1]->location, QStringLiteral("Carlton"));
    EXPECT_EQ(lists->vacantCars[1]->despno, QStringLiteral("11"));
    // Two entries, never a second one for the same driver.
    EXPECT_EQ(lists->vacantCars.size(), 2u);
    lists->RemoveClear(a);
    EXPECT_EQ(Numbers(lists->vacantCars), (QList<int>{2}));
    EXPECT_EQ(Numbers(lists->myvacantcars), (QList<int>{2}));
}

// The roster's replay clears driver after driver: with a context the lists
// re-sort and redraw once at the end of the turn, and after each turn show
// what re-sorting after every clear shows.
TEST_F(VacantCars, ABurstOfClearsSortsOnceAtTheEndOfTheTurn)
{
    // Declared ahead of the deferred lists, as is the counter, so that both outlive the object
    // that refers to them.
    QObject context;
    int deferredUpdates = 0;
    TVacantCarLists::THost host;
    host.showVacant = [] { return true; };
    // Must hide the same drivers as the hidden set given to the fixture's lists below; otherwise
    // the two myvacantcars would differ for a reason other than the deferred sort.
    host.driverVisible = [](int drno) { return drno % 3 != 0; };
    host.updateGrid = [&] { ++deferredUpdates; };
    host.context = &context;
    TVacantCarLists deferred(host);
    hidden = {3, 6, 9, 12};
    struct Step {
        int drno;
        int minute;  // clear time 9:mm; -1 removes the driver
    };
    // The turns mix new clears, repeated clears, removals and equal times. After the second the
    // order by time is 6 (9:01), 5 (9:05), 3 (9:20), 7 and 8 (both 9:30), 2 (9:45), 4 (9:50); the
    // tied pair must come out the same way round in both objects.
    const std::vector<std::vector<Step>> turns = {
        {{1, 30}, {2, 10}, {3, 20}, {4, 50}, {5, 5}},
        {{2, 45}, {6, 1}, {1, -1}, {7, 30}, {8, 30}},
        {{5, -1}, {9, 59}, {4, 0}, {10, 12}, {11, 12}, {12, 11}},
    };
    std::map<int, TdriverDetails *> made;
    for (size_t t = 0; t < turns.size(); ++t) {
        const int before = deferredUpdates;
        for (const Step &s : turns[t]) {
            // A reference into the map: the first use of a number creates a null slot that is
            // filled here, and later turns reuse the same driver instead of making a second one.
            TdriverDetails *&d = made[s.drno];
            if (!d)
                d = Driver(s.drno, QString::number(10 + s.drno));
            if (s.minute < 0) {
                lists->RemoveClear(d);
                deferred.RemoveClear(d);
                continue;
            }
            d->drClearTime = LocalAt(9, s.minute);
            lists->AddClear(d);
            deferred.AddClear(d);
        }
        // Ends the turn, letting the deferred sort and redraw run; the comparisons are only
        // meaningful after it.
        QCoreApplication::processEvents();
        EXPECT_EQ(Numbers(deferred.Shown()), Numbers(lists->Shown())) << "turn " << t;
        EXPECT_EQ(Numbers(deferred.myvacantcars), Numbers(lists->myvacantcars)) << "turn " << t;
        // No turn holds more than one removal, so the allowance of two extra updates covers it,
        // while a redraw for each of the five or more steps would exceed the limit.
        EXPECT_LE(deferredUpdates - before, 1 + 2) << "turn " << t << ": one redraw, besides those of removals";
    }
}

TEST_F(VacantCars, MyVacantCarsKeepTheirOwnEntries)
{
    TdriverDetails *a = Driver(1, QStringLiteral("11"));
    TdriverDetails *b = Driver(2, QStringLiteral("12"));
    hidden.insert(2);
    lists->AddClear(a);
    lists->AddClear(b);
    EXPECT_EQ(Numbers(lists->vacantCars), (QList<int>{1, 2}));
    EXPECT_EQ(Numbers(lists->myvacantcars), (QList<int>{1}));
    // Separate objects, so a change to an entry in one list does not show through in the other.
    EXPECT_NE(lists->vacantCars[0].get(), lists->myvacantcars[0].get());
    EXPECT_EQ(&lists->Shown(), &lists->vacantCars);
    onlyMine = true;
    EXPECT_EQ(&lists->Shown(), &lists->myvacantcars);
    // The driver comes into view: RefigureClear rebuilds my list.
    hidden.clear();
    lists->RefigureClear();
    EXPECT_EQ(Numbers(lists->myvacantcars), (QList<int>{1, 2}));
    // Takes driver 1 out of my list although driverVisible still accepts him: this call does not
    // ask the host again.
    lists->CheckMyVacantDrivers(1);
    EXPECT_EQ(Numbers(lists->myvacantcars), (QList<int>{2}));
}

TEST_F(VacantCars, SwitchOffKeepsTheLiveListsAndDoesNothingElse)
{
    show = false;
    TdriverDetails *a = Driver(1, QStringLiteral("11"));
    lists->AddClear(a);
    EXPECT_EQ(Numbers(lists->vacantCars), (QList<int>{1}));
    // With the panel off the date is not even stored, which is why vacantDate is set by hand
    // further down, before ScanAdvancedJobs.
    lists->VacantCarLoadDate(LocalAt(0, 0, 13));
    EXPECT_EQ(lists->vacantDate, 0);
    lists->AdvancedClear(a);
    EXPECT_TRUE(lists->advvacantCars.empty());
    lists->UpdateGrid();
    lists->RankPass();
    EXPECT_EQ(gridUpdates, 0);
    EXPECT_EQ(lists->rankPasses, 0);
    lists->RemoveClear(a);
    EXPECT_TRUE(lists->vacantCars.empty());
    // ScanAdvancedJobs still rebuilds the date list.
    lists->vacantDate = LocalAt(0, 0, 13);
    lists->ScanAdvancedJobs();
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{1}));
}

// Today a driver is vacant only if his allocated job is ready more than 30 minutes from now. At
// 10:00 a job ready at 10:45 leaves him listed, while 10:30 exactly does not.
TEST_F(VacantCars, DateModeCountsTheDaysAllocatedJobs)
{
    TdriverDetails *ahead45 = Driver(1, QStringLiteral("1"));
    TdriverDetails *ahead20 = Driver(2, QStringLiteral("2"));
    TdriverDetails *past = Driver(3, QStringLiteral("3"));
    TdriverDetails *prealloc = Driver(4, QStringLiteral("4"));
    TdriverDetails *tomorrow = Driver(5, QStringLiteral("5"));
    TdriverDetails *stale = Driver(6, QStringLiteral("6"));
    TdriverDetails *offChannel = Driver(7, QStringLiteral("7"), {3});
    TdriverDetails *at30 = Driver(8, QStringLiteral("8"));
    stale->drUpdated = LocalAt(15, 0, 11);
    for (TdriverDetails *d : {ahead45, ahead20, past, prealloc, tomorrow, stale, offChannel, at30})
        d->drlocation = QStringLiteral("Somewhere");
    // The timea attribute is what makes a job allocated; driver 4's job is pushed without it and
    // so never takes him off a list.
    const std::string a = " timea=\"" + Stamp(LocalAt(8, 0)) + "\"";
    PushJob(1, "driver=\"1\" ready=\"" + Stamp(LocalAt(10, 45)) + "\"" + a);
    PushJob(2, "driver=\"2\" ready=\"" + Stamp(LocalAt(10, 20)) + "\"" + a);
    PushJob(3, "driver=\"3\" ready=\"" + Stamp(LocalAt(8, 0)) + "\"" + a);
    PushJob(4, "driver=\"4\" ready=\"" + Stamp(LocalAt(10, 10)) + "\"");
    PushJob(5, "driver=\"5\" ready=\"" + Stamp(LocalAt(9, 0, 13)) + "\"" + a);
    PushJob(8, "driver=\"8\" ready=\"" + Stamp(LocalAt(10, 30)) + "\"" + a);
    PushJob(9, "driver=\"8\" ready=\"" + Stamp(LocalAt(9, 0, 11)) + "\"" + a);

    // Today: 45 minutes ahead is vacant, 20 ahead, 30 ahead and past are not;
    // pre-allocated only is vacant; not updated today is not listed; another
    // channel is not listed.
    lists->VacantCarLoadDate(LocalAt(0, 0, 12));
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{1, 4, 5}));
    EXPECT_EQ(heading, QStringLiteral("Vacant Cars for - 12/12"));
    EXPECT_EQ(lists->advvacantCars[0]->location, QStringLiteral("Somewhere"));

    // A later day: only that day's allocated jobs count; no location; the
    // stale driver is listed.
    lists->VacantCarLoadDate(LocalAt(0, 0, 13));
    // Driver 5 drops out because his job is ready on the 13th, and driver 8 returns because
    // neither of his two jobs is.
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{1, 2, 3, 4, 6, 8}));
    EXPECT_EQ(lists->advvacantCars[0]->location, QString());
    EXPECT_EQ(lists->advvacantCars[0]->subno, 0);

    // An earlier day: every allocated job counts.
    lists->VacantCarLoadDate(LocalAt(0, 0, 11));
    // Drivers 1, 2, 3, 5 and 8 each hold an allocated job, whatever its day, which leaves 4 with
    // his pre-allocated one and 6 with none.
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{4, 6}));

    UsaSettings = true;
    // The 24th shows which part comes first, month or day, which 12/12 above cannot.
    lists->VacantCarLoadDate(LocalAt(0, 0, 24));
    EXPECT_EQ(heading, QStringLiteral("Vacant Cars for - 12/24"));
    lists->VacantCarLoadDate(0);
    EXPECT_EQ(heading, QStringLiteral("Vacant Cars"));
}

// AdvancedClear drops only the channel test. Driver 2's job, ready in 20 minutes, still keeps him
// out.
TEST_F(VacantCars, AdvancedClearSkipsTheChannelTest)
{
    TdriverDetails *off = Driver(7, QStringLiteral("7"), {3});
    TdriverDetails *busy = Driver(2, QStringLiteral("2"));
    PushJob(2, "driver=\"2\" ready=\"" + Stamp(LocalAt(10, 20)) + "\" timea=\"" + Stamp(LocalAt(8, 0)) + "\"");
    lists->VacantCarLoadDate(LocalAt(0, 0, 12));
    EXPECT_TRUE(lists->advvacantCars.empty());
    lists->AdvancedClear(off);
    lists->AdvancedClear(busy);
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{7}));
    lists->RemoveAdvancedClear(off);
    EXPECT_TRUE(lists->advvacantCars.empty());
}

TEST_F(VacantCars, PanelTexts)
{
    EXPECT_EQ(VacantAgeText(0), QStringLiteral("now"));
    EXPECT_EQ(VacantAgeText(-3), QStringLiteral("now"));
    EXPECT_EQ(VacantAgeText(1), QStringLiteral("1 Min"));
    EXPECT_EQ(VacantAgeText(3), QStringLiteral("3 Mins"));
    EXPECT_EQ(VacantAgeText(59), QStringLiteral("59 Mins"));
    EXPECT_EQ(VacantAgeText(75), QStringLiteral("1:15"));
    EXPECT_EQ(VacantAgeText(1439), QStringLiteral("23:59"));
    // 2 * 1440 + 5 * 60 is 3180 minutes: from 1440 up the days are split off and the rest is
    // written as hours and minutes.
    EXPECT_EQ(VacantAgeText(2 * 1440 + 5 * 60), QStringLiteral("2d 5:00"));
    // Whole minutes of the server clock; blank for a later day.
    ServerClockOffset = 10.0 / MinsPerDay;
    TVacantCar e;
    // The server reads 10:10, so the age is 5 minutes; by the workstation's 10:00 this time would
    // lie ahead and read "now".
    e.time = LocalAt(10, 5, 12);
    EXPECT_EQ(VacantCellText(e, 1, 0, ServerNow()), QStringLiteral("5 Mins"));
    e.time = ServerNow() - 20.0 / 86400;
    EXPECT_EQ(VacantCellText(e, 1, 0, ServerNow()), QStringLiteral("now"));
    EXPECT_EQ(VacantCellText(e, 1, LocalAt(0, 0, 13), ServerNow()), QString());
    EXPECT_EQ(VacantCellText(e, 1, LocalAt(0, 0, 12), ServerNow()), QStringLiteral("now"));
}

TEST_F(VacantCars, RankPassGroupsSortsAndHeads)
{
    PrefDriverRanks = true;
    RankNames = {QStringLiteral("City"), QStringLiteral("North")};
    SuburbRanks.fill(-1);
    SuburbRanks[10] = 0;
    SuburbRanks[20] = 1;
    SuburbRanks[30] = 5; // an index past the names
    struct Car {
        int drno;
        int sub;
        int hh, mm;
    };
    // Cars 2 and 1 share City and sort by clear time, 9:40 before 10:05. Car 4's suburb has rank
    // -1. Car 5 has suburb 0, which is not looked up, or the fill value would put him beside car
    // 4; he joins car 6 in the last group, 9999.
    const Car cars[] = {{1, 10, 10, 5}, {2, 10, 9, 40}, {3, 20, 9, 50}, {4, 40, 9, 0}, {5, 0, 9, 0},
                        {6, 25010, 8, 0}, {7, 30, 9, 0}, {8, 20, 9, 50}};
    for (const Car &c : cars) {
        TdriverDetails *d = Driver(c.drno, QString::number(c.drno));
        d->drClearSub = c.sub;
        d->drClearTime = LocalAt(c.hh, c.mm);
        lists->AddClear(d);
    }
    // Ten requests ask for one pass; the pass runs on the timer.
    EXPECT_EQ(lists->rankPasses, 0);
    EXPECT_GE(rankRequests, 8);
    const int updatesBefore = gridUpdates;
    lists->RankPass();
    EXPECT_EQ(lists->rankPasses, 1);
    // -1 (no rank) first, then City, North, the index past the names, 9999.
    EXPECT_EQ(Numbers(lists->vacantCars), (QList<int>{-1, 4, -1, 2, 1, -1, 3, 8, -1, 7, -1, 6, 5}));
    QStringList captions;
    for (const auto &e : lists->vacantCars)
        if (e->group)
            captions << e->location;
    EXPECT_EQ(captions, (QStringList{"Unknown Rank", "City", "North", "Unknown Rank", "Unknown Rank"}));
    // The grid's rows follow the list after the pass.
    EXPECT_GT(gridUpdates, updatesBefore);
    // A second pass does not double the headings.
    lists->RankPass();
    // Eight cars and five headings.
    EXPECT_EQ(lists->vacantCars.size(), 13u);
    // The last car of a rank leaves: its heading goes at the next pass.
    lists->RemoveClear(DriverListHandler->GetDriverDetails(7));
    lists->RankPass();
    EXPECT_EQ(Numbers(lists->vacantCars), (QList<int>{-1, 4, -1, 2, 1, -1, 3, 8, -1, 6, 5}));
}

TEST_F(VacantCars, RankPassLeavesAnotherDayUnsorted)
{
    PrefDriverRanks = true;
    RankNames = {QStringLiteral("City")};
    SuburbRanks.fill(-1);
    SuburbRanks[10] = 0;
    TdriverDetails *a = Driver(2, QStringLiteral("2"));
    TdriverDetails *b = Driver(1, QStringLiteral("1"));
    a->drClearSub = 10;
    b->drClearSub = 0;
    lists->VacantCarLoadDate(LocalAt(0, 0, 13));
    lists->RankPass();
    // Ranking would also put driver 2 before driver 1, so it is the absence of -1 headings that
    // shows the pass left this day alone.
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{2, 1}));
    lists->VacantCarLoadDate(LocalAt(0, 0, 12));
    lists->RankPass();
    EXPECT_EQ(Numbers(lists->advvacantCars), (QList<int>{-1, 2, -1, 1}));
}

} // namespace

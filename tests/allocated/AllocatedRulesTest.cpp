// The allocated list's rules without a window: placement, visibility,
// orders, driver and vacant headings, the column table, cell texts, colours
// and the texts of the actions.
#include "AllocatedTestSupport.h"

#include "core/LoginValues.h"
#include "core/ReferenceLists.h"
#include "core/ZoneTables.h"
#include "frames/allocated/AllocatedRules.h"
#include "model/TDriverListHandler.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {

// Drivers 3, 4, 5, 7 and 9 on the despatcher's one channel; 8 on none.
class AllocatedRulesTest : public HandlerTest
{
protected:
    // The clock stands at 12:00 on 12 December 2026 with no server offset, so the expected minutes
    // and dates can be worked out by hand. The driver list and the channel have to exist before
    // the drivers are added.
    void SetUp() override
    {
        HandlerTest::SetUp();
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
        ResetPrefs();
        drivers = NewDriverListHandler();
        UseOneChannelSite();
        const TDateTime today = FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(9, 30)));
        const TDateTime yesterday = today - 1;
        AddDriver(3, "", "Alice", today, 0, true);
        AddDriver(4, "", "Bob", 0, yesterday, true);
        AddDriver(5, "D5", "Carol", today, 0, true);
        // The value counts in days, so 0.1 is 2 hours 24 minutes: the driver is clear from 11:54
        // today, shortly before the fixed noon.
        AddDriver(7, "", "Dan", 0, today + 0.1, true);
        AddDriver(8, "", "Eve", today, 0, false);
        AddDriver(9, "", "Fay", today, 0, true);
    }
    // The preferences and tables are globals that outlive the test, so they are put back here. The
    // clock is released before the base class tears down.
    void TearDown() override
    {
        ResetPrefs();
        PrefDespatchChannel.clear();
        ZoneNameList.clear();
        MyChannels.fill(false);
        clock.reset();
        HandlerTest::TearDown();
    }
    // Table tests call this before each case, so that a preference set by one can't reach the
    // next. A preference newly used by a case needs a line here for that to hold.
    static void ResetPrefs()
    {
        PrefAllowMultiDriver = PrefShowOwnNo = PrefCustomerName = PrefShowFinalSuburb = false;
        PrefUseNotesIcon = PrefCheckReturnFlag = PrefLowerCaseAdvanced = PrefDepotToHub = false;
        PrefETDTimeFromAllocation = PrefHighlightETDTime = PrefClearNegativeETDTime = PrefShowUnallocETD = false;
        PrefonlyHighlightReadyTime = PrefHighlightInDespatchPriority = PrefHighlightJobsWithNoMobileStatus = false;
        PrefHighlightInternetBookingJobNumber = false;
        PrefPriorityColour = PrefHighlightColour = PrefPriorityAndHighlightColour = PrefNoColour;
        PrefAdvancedAndPermJobsColour = PrefInternetBookingColour = PrefDangerousGoodsColour = PrefNoColour;
        PrefLateDeliveryColour = PrefLatePickupColour = PrefPriorityNoteHighlight = PrefNoColour;
        PrefOverWeightColour = PrefAllocatedColour = PrefCustomNoteHighlightColour = PrefNoColour;
        PrefOverWeightTrigger = 0;
        PrefLatePUDefault = 0;
        PrefMobileRcv = PrefMobileAck = PrefMobilePup = PrefMobileDrp = PrefMobileEnroute = QString();
        PrefMobileFinished = PrefMobileAPup = PrefMobileADrp = PrefMobileDPup = PrefMobileDDrp = QString();
        PrefQuickDirectMessage = QString();
        PrefDontAskForPOD = PrefRequirePODOnAllJobs = PrefPromptTimeBasedJobs = PrefConfirmPriceAllJobs = false;
        CompleteCust.clear();
        // Box numbers count from 1 in the rows: boxno 2 is the second name, "South".
        BoxNames = {QStringLiteral("North"), QStringLiteral("South")};
        UsaSettings = false;
    }
    // The handler takes ownership, so a plain pointer is kept aside for the channel. The channel's
    // key is the number padded to four digits, "0003" for driver 3. An empty despno is allowed,
    // and captions then show the number.
    void AddDriver(int n, const char *despno, const char *name, TDateTime updated, TDateTime clear, bool channel)
    {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = n;
        d->drno = QString::number(n);
        d->despno = QString::fromLatin1(despno);
        d->drname = QString::fromLatin1(name);
        d->drlocation = QStringLiteral("Loc%1").arg(n);
        d->drfromsub = QStringLiteral("From%1").arg(n);
        d->drtosub = QStringLiteral("To%1").arg(n);
        d->drUpdated = updated;
        d->drClearTime = clear;
        d->visible = true;
        TdriverDetails *raw = d.get();
        ASSERT_TRUE(drivers->AddDriver(std::move(d)));
        if (channel)
            drivers->channels[0].insert(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')), raw);
    }
    // Sends a row through the handler as a server push would and returns the handler's own record.
    // The pointer belongs to the handler, and is null if the job isn't found under TestDay, so
    // callers check it.
    TListJob *Row(int book, const std::string &attrs, const std::string &stops = "")
    {
        PushRow(*handler, 0, JobRow(book, attrs, stops), false);
        return handler->GetJob(book, TestDay);
    }
    std::unique_ptr<ScopedLocalClock> clock;
    TDriverListHandler *drivers = nullptr;
};

// Turns the place into text, so that a failed case prints two readable names instead of numbers.
const char *PlaceName(TAllocatedPlace p)
{
    switch (p) {
    case TAllocatedPlace::None: return "none";
    case TAllocatedPlace::Allocated: return "allocated";
    case TAllocatedPlace::Hidden: return "hidden";
    case TAllocatedPlace::Prealloc: return "prealloc";
    case TAllocatedPlace::Multi: return "multi";
    }
    return "?";
}

// One table drives three functions that may disagree about the same job. A shared, boxed job is
// placed nowhere on a rebuild, but under multi when it is added or refreshed. Each answer has a
// column of its own for that reason.
TEST_F(AllocatedRulesTest, PlacementTable)
{
    const TDateTime today = FromQDate(QDate(2026, 12, 12));
    struct Case {
        const char *name;
        bool all;
        bool byDate;
        TDateTime picked;
        bool multi;
        std::string attrs;
        const char *rebuild;
        const char *added;
        const char *refresh;
    };
    // Times are written day, month, year, hour, minute: 131220260900 is 09:00 on 13 December. With
    // the filter on today, yesterday's job still shows and tomorrow's is hidden; with the filter
    // on tomorrow, today's job is hidden. So earlier days are carried along when today is picked,
    // but not when a later day is.
    const std::vector<Case> cases = {
        {"allocated to me", false, false, 0, false, "driver=\"3\" timea=\"121220260900\"", "allocated", "allocated",
         "none"},
        {"boxed", false, false, 0, false, "driver=\"3\" timea=\"121220260900\" box=\"b\"", "none", "none", "none"},
        {"pre-allocated to me", false, false, 0, false, "driver=\"3\"", "prealloc", "prealloc", "prealloc"},
        {"other driver's", false, false, 0, false, "driver=\"4\" timea=\"121220260900\"", "none", "none", "none"},
        {"shared with me, allocated", false, false, 0, false,
         "driver=\"4\" mdrno1=\"3\" timea=\"121220260900\"", "multi", "multi", "multi"},
        {"shared with me, not allocated", false, false, 0, false, "driver=\"4\" mdrno1=\"3\"", "prealloc", "multi",
         "prealloc"},
        {"shared with me, boxed", false, false, 0, false,
         "driver=\"4\" mdrno1=\"3\" timea=\"121220260900\" box=\"B\"", "none", "multi", "multi"},
        {"mine and shared with me (multi-driver on)", false, false, 0, true,
         "driver=\"3\" mdrno1=\"3\"", "prealloc", "prealloc", "prealloc"},
        {"tomorrow, filter on today", false, true, today, false,
         "driver=\"3\" timea=\"121220260900\" ready=\"131220260900\"", "hidden", "hidden", "none"},
        {"yesterday, filter on today", false, true, today, false,
         "driver=\"3\" timea=\"121220260900\" ready=\"111220260900\"", "allocated", "allocated", "none"},
        {"today, filter on tomorrow", false, true, today + 1, false,
         "driver=\"3\" timea=\"121220260900\" ready=\"121220260900\"", "hidden", "hidden", "none"},
        {"pre-allocated tomorrow, filter on today", false, true, today, false,
         "driver=\"3\" ready=\"131220260900\"", "none", "none", "none"},
        {"all drivers, channel driver", true, false, 0, false, "driver=\"4\" timea=\"121220260900\"", "allocated",
         "allocated", "none"},
        {"all drivers, off-channel driver", true, false, 0, false, "driver=\"8\" timea=\"121220260900\"", "none",
         "none", "none"},
        {"all drivers, off-channel current driver", true, false, 0, false, "driver=\"3\" timea=\"121220260900\"",
         "allocated", "allocated", "none"},
        {"all drivers, pre-allocated", true, false, 0, false, "driver=\"4\"", "none", "none", "none"},
    };
    for (const Case &c : cases) {
        PrefAllowMultiDriver = c.multi;
        PushRow(*handler, 2, "", false);
        TListJob *job = Row(5001, c.attrs);
        ASSERT_TRUE(job) << c.name;
        TAllocatedView v;
        // The case name takes part in the set-up. An all-drivers case whose name contains
        // "current" keeps driver 3 selected, and the others use 0, so renaming a case can change
        // what it tests.
        v.currentDriver = c.all && std::string(c.name).find("current") == std::string::npos ? 0 : 3;
        if (c.all && std::string(c.name).find("current") != std::string::npos) {
            // driver 3 is off the channel for this case
            drivers->channels[0].remove(QStringLiteral("0003"));
        }
        v.allDrivers = c.all;
        v.byDate = c.byDate;
        v.picked = c.picked;
        EXPECT_STREQ(PlaceName(AllocatedRebuildPlace(*job, v, drivers)), c.rebuild) << c.name;
        EXPECT_STREQ(PlaceName(AllocatedAddedPlace(*job, v, drivers)), c.added) << c.name;
        EXPECT_STREQ(PlaceName(AllocatedRefreshPlace(*job, v)), c.refresh) << c.name;
        // Puts driver 3 back on the channel after each case, whether or not it was taken off, so
        // the next case starts alike.
        drivers->channels[0].insert(QStringLiteral("0003"), drivers->GetDriverDetails(3));
    }
}

TEST_F(AllocatedRulesTest, VisibilityAndPreallocDriver)
{
    TListJob *job = Row(5001, "driver=\"3\" mdrno2=\"7\" timea=\"121220260900\" mstat=\"F\" ready=\"121220260900\"");
    ASSERT_TRUE(job);
    TAllocatedView v;
    v.currentDriver = 3;
    EXPECT_TRUE(AllocatedVisibleJob(*job, v));
    v.hideFinished = true;
    EXPECT_FALSE(AllocatedVisibleJob(*job, v));
    // Driver 3 is the job's main driver and counts at once. Driver 7 is there through mdrno2 and
    // counts after multi-driver is switched on. Driver 0 matches nothing even then.
    EXPECT_TRUE(AllocatedPreallocDriver(*job, 3));
    EXPECT_FALSE(AllocatedPreallocDriver(*job, 7));
    PrefAllowMultiDriver = true;
    EXPECT_TRUE(AllocatedPreallocDriver(*job, 7));
    EXPECT_FALSE(AllocatedPreallocDriver(*job, 0));
    // The driver details window never filters by date.
    v.hideFinished = false;
    v.byDate = true;
    v.picked = FromQDate(QDate(2026, 12, 20));
    // The job is ready on the 12th and the filter stands on the 20th, a later day than today, so
    // the job is hidden.
    EXPECT_FALSE(AllocatedVisibleJob(*job, v));
    v.inDriverDetails = true;
    EXPECT_TRUE(AllocatedVisibleJob(*job, v));
}

TEST_F(AllocatedRulesTest, OrdersAndTieBreaks)
{
    TListJob *a = Row(5001, "ready=\"121220260900\"");
    TListJob *b = Row(5002, "ready=\"121220260800\"");
    TListJob *m1 = Row(5003, "ready=\"121220260700\" manid=\"7\" manseq=\"2\"");
    TListJob *m2 = Row(5004, "ready=\"121220260600\" manid=\"3\" manseq=\"2\"");
    ASSERT_TRUE(a && b && m1 && m2);
    // Ready Time: no manifest first by ready time, then manifests.
    std::vector<TListJob *> v{a, m1, m2, b};
    // The two jobs without a manifest come out first, 08:00 before 09:00. The manifest jobs follow
    // although they are ready earlier, at 06:00 and 07:00.
    std::sort(v.begin(), v.end(), [](auto *x, auto *y) { return AllocatedCompare(*x, *y, 3) < 0; });
    EXPECT_EQ(v, (std::vector<TListJob *>{b, a, m2, m1}));
    // Manifest Sequence: the same position of two manifests, lower number first.
    EXPECT_LT(AllocatedCompare(*m1, *m2, 17), 0);
    // Both jobs have sequence 2. Job 5003 of manifest 7 comes before job 5004 of manifest 3, so
    // the manifest number isn't what breaks the tie.
    EXPECT_GT(AllocatedCompare(*m2, *m1, 17), 0);
    // Mobile status rank.
    EXPECT_LT(MobileStatusRank(QChar()), MobileStatusRank(QLatin1Char('A')));
    EXPECT_LT(MobileStatusRank(QLatin1Char('A')), MobileStatusRank(QLatin1Char('R')));
    EXPECT_LT(MobileStatusRank(QLatin1Char('R')), MobileStatusRank(QLatin1Char('P')));
    // Orders without comparisons keep the list.
    for (int k : {4, 11, 12, 13, 18, 27, -1})
        EXPECT_EQ(AllocatedCompare(*a, *b, k), NoComparison) << k;
    // Postcode orders.
    TListJob *p1 = Row(5005, "fromp=\"3000\" froms=\"Zed\"");
    // The postcodes are equal, so the suburbs decide, and without regard to case: "Zed" comes
    // after "abe". Comparing character codes would put the capital Z first, and falling back on
    // the job number would also put 5005 first.
    TListJob *p2 = Row(5006, "fromp=\"3000\" froms=\"abe\"");
    ASSERT_TRUE(p1 && p2);
    EXPECT_GT(AllocatedCompare(*p1, *p2, 26), 0);
    EXPECT_EQ(AllocatedSortDescription(26, 0), QStringLiteral("Job Number"));
    EXPECT_EQ(AllocatedSortDescription(28, 1), QStringLiteral("Job Number Reverse Order"));
    EXPECT_EQ(AllocatedSortDescription(15, 1), QStringLiteral("Mobile Status Reverse Order"));
    // Overdue minutes keep whole days.
    TListJob *late = Row(5007, "ready=\"111220261055\" timesup=\"10\"");
    ASSERT_TRUE(late);
    // Ready at 10:55 on the 11th plus 10 minutes is due at 11:05. Noon on the 12th is 24 hours and
    // 55 minutes later: 1440 + 55 = 1495. Looking at the time of day alone would give 55.
    EXPECT_EQ(AllocatedOverdueMinutes(*late), 1495);  // a day and 55 minutes
}

// Each case starts from key 3 ascending and carries key and direction from step to step, so a step
// depends on those before it. Clicking Client again flips the direction, while From and To change
// between two keys instead: From goes 1, 9, 1 and To goes 1, 10.
TEST(AllocatedHeadingTest, ClickSequences)
{
    struct Step { int id, key, rev; };
    struct Case { const char *name; std::vector<Step> steps; };
    const std::vector<Case> cases = {
        {"From three times", {{4, 1, 0}, {4, 9, 0}, {4, 1, 0}}},
        {"To after service area keeps direction", {{9, 3, 1}, {5, 1, 0}, {5, 10, 0}}},
        {"Client twice", {{3, 2, 0}, {3, 2, 1}}},
        {"Times Up, St, Own Number, postcodes, manifest", {{1, 0, 0}, {7, 15, 0}, {24, 16, 0}, {26, 26, 0},
                                                           {28, 28, 0}, {34, 17, 0}, {34, 17, 1}}},
        {"no key toggles", {{2, -1, 1}, {2, -1, 0}}},
    };
    for (const Case &c : cases) {
        int key = 3, rev = 0;
        for (const Step &s : c.steps) {
            // Key and direction are passed in and changed in place; they are the whole state a
            // click works on.
            AllocatedHeadingClick(s.id, key, rev);
            EXPECT_EQ(key, s.key) << c.name << " " << s.id;
            EXPECT_EQ(rev, s.rev) << c.name << " " << s.id;
        }
    }
    EXPECT_EQ(AllocatedSortColumnId(9), 4);
    EXPECT_EQ(AllocatedSortColumnId(17), 34);
    // Not each key leads back to a column: a click on heading 26 does set key 26, but that key has
    // no column to mark and gives -1.
    EXPECT_EQ(AllocatedSortColumnId(26), -1);
    // The first argument decides whether the order is named at all. The leading spaces, and the
    // trailing one when the order is named, are part of the text.
    EXPECT_EQ(AllocatedHeadingCaption(true, 3, 0), QStringLiteral("        Allocated Work by Ready Time "));
    EXPECT_EQ(AllocatedHeadingCaption(false, 3, 0), QStringLiteral("        Allocated Work"));
}

TEST_F(AllocatedRulesTest, DriverAndVacantCaptions)
{
    EXPECT_EQ(AllocatedDriverCaption(nullptr), QStringLiteral("Unknown Driver"));
    // Driver 3 has no despatch number, so its plain number opens the caption. Driver 5 below opens
    // with "D5".
    EXPECT_EQ(AllocatedDriverCaption(drivers->GetDriverDetails(3)),
              QStringLiteral("3 - Alice         Loc3     From3 -> To3"));
    TdriverDetails *carol = drivers->GetDriverDetails(5);
    carol->drname = QString(60, QLatin1Char('n'));  // the record keeps 40
    const QString cap = AllocatedDriverCaption(carol);
    // "D5 - " takes 5 characters and the cut name 40, which makes 45. Nine spaces follow, so the
    // location starts at position 54.
    EXPECT_EQ(cap.left(45), QStringLiteral("D5 - ") + QString(40, QLatin1Char('n')));
    EXPECT_EQ(cap.mid(45, 9), QString(9, QLatin1Char(' ')));
    EXPECT_EQ(cap.mid(54, 4), QStringLiteral("Loc5"));
    carol->drname = QStringLiteral("Carol");

    const TDateTime localToday = Now();
    // Between 3 and 9: 4 is clear since yesterday, 5 updated today, 7 clear
    // today, 8 off the channel.
    const QStringList vac = AllocatedVacantCaptions(3, 9, *drivers, localToday);
    // Both ends are left out: 3 and 9 were updated today on the channel just as 5 was, yet they
    // get no caption here. That leaves 5 and 7.
    ASSERT_EQ(vac.size(), 2);
    EXPECT_EQ(vac[0], QStringLiteral("D5 - Carol        VACANT: Loc5 09:30 am"));
    EXPECT_TRUE(vac[1].startsWith(QStringLiteral("7 - Dan         VACANT: Loc7 "))) << vac[1].toStdString();
    // No number lies between 4 and 5, so the answer is empty rather than one of the ends.
    EXPECT_TRUE(AllocatedVacantCaptions(4, 5, *drivers, localToday).isEmpty());
    EXPECT_TRUE(AllocatedVacantCaptions(9, 10000, *drivers, localToday).isEmpty());
}

TEST_F(AllocatedRulesTest, GroupCaptions)
{
    ServiceAreaNames[2] = QStringLiteral("South");
    TListJob *job = Row(5001, "sa=\"2\" client=\"ACME\" serv=\"EXP\" ready=\"121220260900\"");
    TListJob *none = Row(5002, "sa=\"250\"");
    ASSERT_TRUE(job && none);
    // The result is optional, and an empty text isn't the same as no value. An area without a
    // name, 250 here, still gets a caption with nothing in it; an order that doesn't group gives
    // no value at all.
    EXPECT_EQ(*AllocatedGroupCaption(1, *job, false, false), QStringLiteral("South"));
    EXPECT_EQ(*AllocatedGroupCaption(1, *none, false, false), QString());
    EXPECT_EQ(*AllocatedGroupCaption(2, *job, false, false), QStringLiteral("ACME"));
    EXPECT_EQ(*AllocatedGroupCaption(5, *job, false, false), QStringLiteral("EXP"));
    EXPECT_FALSE(AllocatedGroupCaption(3, *job, false, false));
    // Order 3 groups by day when the third argument is true. The fourth argument puts
    // "Preallocated" in front, and a job without a ready time falls under "No Time".
    EXPECT_EQ(*AllocatedGroupCaption(3, *job, true, false), QStringLiteral("Sat 12/12/2026"));
    EXPECT_EQ(*AllocatedGroupCaption(3, *job, true, true), QStringLiteral("Preallocated Sat 12/12/2026"));
    EXPECT_EQ(*AllocatedGroupCaption(3, *none, true, false), QStringLiteral("No Time"));
    EXPECT_FALSE(AllocatedGroupCaption(6, *job, true, false));
    // The name was written into a global table, so it is taken out again for the tests that
    // follow.
    ServiceAreaNames[2].clear();
}

TEST(AllocatedColumnsTest, TableAndConfigure)
{
    const auto t = AllocatedColumnTable(false);
    ASSERT_EQ(t.size(), 46u);
    EXPECT_EQ(t[38].id, 34);
    EXPECT_EQ(t[45].id, -1);
    // With true, column 34 moves from index 38 to index 1, right after the first entry. The
    // columns it passes shift down by one, so index 38 now holds id 43.
    const auto first = AllocatedColumnTable(true);
    EXPECT_EQ(first[1].id, 34);
    EXPECT_EQ(first[2].id, 1);
    EXPECT_EQ(first[38].id, 43);
    EXPECT_EQ(first[39].id, 36);
    // Shown columns stay shown; default-on columns come back; widths reset.
    std::vector<TColumnInfo> active = {{QString(), QString(), 34, true, 99}, {QString(), QString(), 44, true, 70}};
    active.push_back({});
    // Columns 34 and 44 stay on because they were shown, and 2 comes on by default though it
    // wasn't among them. 22 is neither and stays off. The width 99 of column 34 goes back to 40.
    // The empty entry in the input must do no harm.
    auto c = AllocatedConfigureColumns(true, active);
    for (const auto &e : c) {
        if (e.id == 34 || e.id == 44 || e.id == 2) {
            EXPECT_TRUE(e.enabled) << e.id;
        }
        if (e.id == 22) {
            EXPECT_FALSE(e.enabled);
        }
        if (e.id == 34) {
            EXPECT_EQ(e.width, 40);
        }
    }
    EXPECT_EQ(AllocatedHeadingText(40), QStringLiteral("Arrive P/Up"));
    EXPECT_EQ(AllocatedHeadingText(0), QString());
    EXPECT_EQ(AllocatedRowHeight(9), 18);
    EXPECT_EQ(AllocatedRowHeight(20), 39);
}

TEST_F(AllocatedRulesTest, CellTexts)
{
    const std::string stopsEvents =
        "<pickup sub=\"Carlton\" timep=\"121220261000\" routedTime=\"121220260940\" closingtime=\"1630\" "
        "indepot=\"2026-12-11T14:05:00\"/><drop sub=\"Kew\"/>";
    struct Case {
        const char *name;
        std::function<void()> prefs;
        std::string attrs;
        std::string stops;
        int column;
        const char *text;
    };
    // Times up is ready time plus allowance against noon: 11:30 + 60 minutes is 12:30, so 30 are
    // left; 10:00 + 90 minutes is 11:30, so -30. Counted from allocation, 09:00 + 120 minutes is
    // 11:00, which gives -60, and the ready time of 05:00 plays no part.
    const std::vector<Case> cases = {
        {"times up counting", [] {}, "ready=\"121220261130\" timesup=\"60\"", "", 1, "30"},
        {"times up past", [] {}, "ready=\"121220261000\" timesup=\"90\" delay=\"0\"", "", 1, "-30"},
        {"times up past cleared", [] { PrefClearNegativeETDTime = true; },
         "ready=\"121220261000\" timesup=\"90\"", "", 1, ""},
        {"times up from allocation", [] { PrefETDTimeFromAllocation = true; },
         "ready=\"121220260500\" timea=\"121220260900\" timesup=\"120\"", "", 1, "-60"},
        {"times up from allocation, none", [] { PrefETDTimeFromAllocation = true; },
         "ready=\"121220260500\" timesup=\"120\"", "", 1, ""},
        {"times up none", [] {}, "ready=\"121220261000\"", "", 1, ""},
        {"st ack", [] { PrefMobileAck = "ACK"; PrefMobilePup = "PUP"; }, "mstat=\"R\"", "", 7, "ACK"},
        {"st pick-up event", [] { PrefMobileAck = "ACK"; PrefMobilePup = "PUP"; PrefMobileDPup = "DP";
                                  PrefMobileDDrp = "DD"; }, "mstat=\"R\"", stopsEvents, 7, "PUP"},
        {"st needs both departures", [] { PrefMobileAck = "ACK"; PrefMobilePup = "PUP"; PrefMobileDPup = "DP"; },
         "mstat=\"R\"", stopsEvents, 7, "ACK"},
        {"st finished", [] { PrefMobileDrp = "DRP"; }, "mstat=\"F\"", "", 7, "DRP"},
        {"st other", [] { PrefMobileDrp = "DRP"; }, "mstat=\"X\"", "", 7, ""},
        {"to drop box", [] {}, "tos=\"Kew\" box=\"P\" boxno=\"2\"", "", 5, "DROP BOX - South"},
        {"split hub", [] {}, "tos=\"Kew\" box=\"P\" boxno=\"1\"", "", 12, "*HUB*"},
        {"split depot", [] { PrefDepotToHub = true; }, "box=\"P\" boxno=\"1\"", "", 12, "*DEPOT*"},
        {"split driver", [] {}, "driver2=\"12\" despno2=\"12\"", "", 12, "   12"},
        {"manifest sequence", [] {}, "manid=\"7\" manseq=\"0\"", "", 34, "1"},
        {"no manifest", [] {}, "manseq=\"3\"", "", 34, ""},
        {"routed eta of the pick-up", [] {}, "", stopsEvents, 35, "P 09:40"},
        {"closing", [] {}, "", stopsEvents, 33, "16:30"},
        {"in depot yesterday", [] {}, "", stopsEvents, 36, "11/12 14:05"},
        {"pieces zero", [] {}, "pcs=\"0\"", "", 15, ""},
        {"from instructions", [] {}, "finstr=\"123456789012345678901234567890ABC\"", "", 21, "0ABC"},
        {"dw start", [] {}, "mandws=\"1330\"", "", 41, "1:30 pm"},
        {"volume", [] {}, "vol=\"1.5\"", "", 25, "1.50"},
        {"remote job", [] {}, "remotebook=\"77\"", "", 44, "77"},
    };
    for (const Case &c : cases) {
        // Reset, then the case's own preferences, then the job: the order keeps a case's settings
        // from being wiped or mixed with the last one's.
        ResetPrefs();
        c.prefs();
        PushRow(*handler, 2, "", false);
        TListJob *job = Row(5001, c.attrs, c.stops);
        ASSERT_TRUE(job) << c.name;
        // Some texts hide the stored number: manifest sequence 0 shows as 1 since it counts from
        // 0, and without a manifest the cell is empty. The instructions cell starts at the 30th
        // character, so 30 digits and "ABC" leave "0ABC". The split driver is padded to five
        // characters.
        EXPECT_EQ(AllocatedJobText(c.column, job), QString::fromLatin1(c.text)) << c.name;
    }
    // A row without a job gives an empty text for its cells instead of failing.
    EXPECT_EQ(AllocatedJobText(1, nullptr), QString());
}

TEST_F(AllocatedRulesTest, BackgroundRulesInPrecedencePairs)
{
    const QColor grid(255, 251, 240);
    // Each rule gets a colour of its own, so the colour that comes back tells which rule won.
    const TColor pri = RgbToColor(0x110000), hl = RgbToColor(0x220000), both = RgbToColor(0x330000);
    const TColor adv = RgbToColor(0x440000), inet = RgbToColor(0x550000), dg = RgbToColor(0x660000);
    const TColor lateDel = RgbToColor(0x770000), note = RgbToColor(0x880000);
    struct Case {
        const char *name;
        std::function<void()> prefs;
        std::string attrs;
        int column;
        QColor bg;
    };
    // Switches the colours on together so that the rules compete. It captures by value because the
    // cases keep copies of it inside their own functions.
    auto all = [=] {
        PrefPriorityColour = pri;
        PrefHighlightColour = hl;
        PrefPriorityAndHighlightColour = both;
        PrefAdvancedAndPermJobsColour = adv;
        PrefInternetBookingColour = inet;
        PrefDangerousGoodsColour = dg;
        PrefLateDeliveryColour = lateDel;
        PrefPriorityNoteHighlight = note;
    };
    // A delivery is late when ready time plus allowance has passed: 10:00 + 30 minutes is 10:30,
    // before noon. For the pick-up the default of 15 minutes is added: 11:44 gives 11:59, which is
    // late, and 11:46 gives 12:01, which is not yet. The two stand on either side of the limit.
    const std::vector<Case> cases = {
        {"i over A", all, "bflags=\"Ai\"", 4, ColorToQColor(inet)},
        {"priority and highlight", all, "pri=\"True\" hlght=\"True\"", 4, ColorToQColor(both)},
        {"only ready time: other column", [=] { all(); PrefonlyHighlightReadyTime = true; },
         "pri=\"True\" hlght=\"True\"", 4, grid},
        {"only ready time: job no", [=] { all(); PrefonlyHighlightReadyTime = true; },
         "pri=\"True\" hlght=\"True\"", 2, ColorToQColor(both)},
        {"late delivery over highlight", all, "hlght=\"True\" ready=\"121220261000\" timesup=\"30\"", 4,
         ColorToQColor(lateDel)},
        {"highlight in despatch priority", [=] { all(); PrefHighlightInDespatchPriority = true; },
         "hlght=\"True\" ready=\"121220261000\" timesup=\"30\"", 4, ColorToQColor(hl)},
        {"priority note over dg and late", all, "bflags=\"!\" dg=\"UN1203\" ready=\"121220261000\" timesup=\"30\"",
         4, ColorToQColor(note)},
        {"no mobile status in St", [=] { all(); PrefHighlightJobsWithNoMobileStatus = true; }, "bflags=\"!\"", 7,
         QColor(255, 255, 0)},
        {"RTG green", [] {}, "vemo=\"rtg\"", 3, QColor(130, 236, 162)},
        {"late pick-up", [] { PrefLatePUDefault = 15; PrefLatePickupColour = RgbToColor(0x999999); },
         "ready=\"121220261144\"", 3, ColorToQColor(RgbToColor(0x999999))},
        {"not yet late pick-up", [] { PrefLatePUDefault = 15; PrefLatePickupColour = RgbToColor(0x999999); },
         "ready=\"121220261146\"", 3, grid},
    };
    for (const Case &c : cases) {
        ResetPrefs();
        c.prefs();
        PushRow(*handler, 2, "", false);
        TListJob *job = Row(5001, c.attrs);
        ASSERT_TRUE(job) << c.name;
        // The grid colour passed in is the fallback, so a case that expects it proves that no rule
        // applied to that column.
        EXPECT_EQ(AllocatedBackground(*job, c.column, grid, false), c.bg) << c.name;
    }
}

TEST_F(AllocatedRulesTest, CellStyle)
{
    const QColor grid(255, 251, 240), text(Qt::black);
    // One input is reused and changed step by step, so settings stay on: showUnknown, once set,
    // holds for the later cells too.
    TAllocatedCellInput in;
    in.grid = grid;
    in.gridText = text;
    in.preallocColour = QColor(192, 192, 192);
    TListJob *pre = Row(5001, "driver=\"3\" bflags=\"cda\" delay=\"5\"", "<pickup sub=\"A\" geocode_failed=\"True\"/>");
    ASSERT_TRUE(pre);
    in.columnId = 0;
    TAllocatedCellStyle s = AllocatedCellStyle(*pre, in);
    EXPECT_EQ(s.contactIcons, (std::vector<int>{0, 1, 2, 4}));
    // The job has a driver but no allocation time, so it counts as pre-allocated and its text
    // takes that colour.
    EXPECT_EQ(s.text, in.preallocColour);
    in.columnId = 4;
    in.showUnknown = true;
    s = AllocatedCellStyle(*pre, in);
    EXPECT_EQ(s.background, QColor(255, 0, 0));
    // The pre-allocated colour comes after the unlocated address's yellow.
    EXPECT_EQ(s.text, in.preallocColour);
    PrefHighlightETDTime = true;
    TListJob *etd = Row(5002, "timea=\"121220260900\" bflags=\"E\" deliverbat=\"b\"");
    ASSERT_TRUE(etd);
    in.columnId = 1;
    s = AllocatedCellStyle(*etd, in);
    EXPECT_EQ(s.background, QColor(0, 0, 255));
    // This job does have an allocation time, so the pre-allocated colour stays away and the yellow
    // of the highlighted cell remains.
    EXPECT_EQ(s.text, QColor(255, 255, 0));
    PrefSelectedJobColour = RgbToColor(0x3D94FF);
    in.columnId = 3;
    in.selected = true;
    in.toolbarShown = true;
    s = AllocatedCellStyle(*etd, in);
    // The selection colour replaces the background in an ordinary column, here 3, when the row is
    // selected and its toolbar is shown.
    EXPECT_EQ(s.background, ColorToQColor(PrefSelectedJobColour));
    EXPECT_TRUE(s.selectionLines);
}

TEST_F(AllocatedRulesTest, TotalsAndDaysWorked)
{
    TListJob *a = Row(5001, "wgt=\"10\" pcs=\"2\" dwgt=\"1500\" timep=\"121220260900\" chg=\"1050\"");
    TListJob *b = Row(5002, "wgt=\"5\" pcs=\"1\" dwgt=\"1000\" chg=\"200\"");
    TListJob *box = Row(5003, "wgt=\"100\" pcs=\"9\" dwgt=\"9000\" box=\"b\"");
    ASSERT_TRUE(a && b && box);
    // The boxed job and the null entry are left out: 10 + 5 = 15 without the 100. The OB figure
    // takes jobs with a pick-up time, so a's 1500 alone, while the full dead weight is 1500 + 1000
    // = 2500.
    const TAllocatedTotals t = AllocatedSumTotals({a, b, box, nullptr});
    EXPECT_EQ(t.weight, 15);
    EXPECT_EQ(t.pieces, 3);
    EXPECT_EQ(t.deadWeight, 2500);
    EXPECT_EQ(t.deadWeightOB, 1500);
    EXPECT_EQ(t.charge, Money::FromCents(1250));
    // Rounds to whole kilograms with the half going up: 2500 gives 3, and 1499 gives 1.
    EXPECT_EQ(KilogramText(2500), QStringLiteral("3"));
    EXPECT_EQ(KilogramText(1499), QStringLiteral("1"));
    QColor boxc, font;
    // False means that no colours apply, so the two output colours are read after a true result
    // only.
    EXPECT_FALSE(DaysWorkedColours(5, boxc, font));
    EXPECT_TRUE(DaysWorkedColours(6, boxc, font));
    EXPECT_EQ(boxc, QColor(251, 217, 208));
    EXPECT_TRUE(DaysWorkedColours(7, boxc, font));
    EXPECT_EQ(boxc, QColor(255, 0, 0));
    EXPECT_EQ(font, QColor(255, 255, 0));
}

TEST_F(AllocatedRulesTest, DirectMessagesAndCompletionTests)
{
    PrefQuickDirectMessage = QStringLiteral("Go");
    TListJob *two = Row(5001, "", "<pickup sub=\"Carlton\"/><drop sub=\"Kew\"/>");
    TListJob *four = Row(5002, "", "<pickup sub=\"A\"/><drop sub=\"B\"/><drop sub=\"C\"/><drop sub=\"D\"/>");
    ASSERT_TRUE(two && four);
    // Leg 0 reads as the pick-up and the last stop as the drop, both naming first and last suburb.
    // A stop between them is named by number and suburb. With two stops leg 1 is already the last;
    // with four it is stop 1.
    EXPECT_EQ(DirectMessageText(*two, 0), QStringLiteral("Go Pickup Job 5001 Carlton to Kew"));
    EXPECT_EQ(DirectMessageText(*two, 1), QStringLiteral("Go Drop Job 5001 Carlton to Kew"));
    EXPECT_EQ(DirectMessageText(*four, 1), QStringLiteral("Go Job 5002 stop 1 B"));
    EXPECT_EQ(DirectMessageText(*four, 3), QStringLiteral("Go Drop Job 5002 A to D"));
    // Leg 4 is one past the last index of four stops and still names the last one, D. Leg 5 gives
    // an empty text.
    EXPECT_EQ(DirectMessageText(*four, 4), QStringLiteral("Go Job 5002 stop 4 D"));
    EXPECT_EQ(DirectMessageText(*four, 5), QString());

    const int today = DayNumber(Now());
    struct Case { const char *name; std::function<void()> prefs; std::string attrs; bool skip; };
    // PrefDontAskForPOD lifts the skip for P but not for r. A time based job is held back unless
    // it lies in a drop box, and the completion time client is matched without regard to case.
    const std::vector<Case> cases = {
        {"plain", [] {}, "client=\"A\"", false},
        {"POD flag", [] {}, "bflags=\"P\"", true},
        {"POD flag, not asked", [] { PrefDontAskForPOD = true; }, "bflags=\"P\"", false},
        {"reference", [] { PrefDontAskForPOD = true; }, "bflags=\"r\"", true},
        {"POD on all", [] { PrefRequirePODOnAllJobs = true; }, "", true},
        {"price on all", [] { PrefConfirmPriceAllJobs = true; }, "", true},
        {"time based", [] { PrefPromptTimeBasedJobs = true; }, "bflags=\"T\"", true},
        {"time based in drop box", [] { PrefPromptTimeBasedJobs = true; }, "bflags=\"T\" box=\"P\"", false},
        {"completion time client", [] { CompleteCust = QStringLiteral("acme"); }, "client=\"ACME\"", true},
    };
    for (const Case &c : cases) {
        ResetPrefs();
        c.prefs();
        PushRow(*handler, 2, "", false);
        TListJob *job = Row(5001, c.attrs);
        ASSERT_TRUE(job);
        EXPECT_EQ(CompleteAllSkips(*job, today), c.skip) << c.name;
    }
    ResetPrefs();
    TListJob *job = Row(5009, "");
    // The same plain job is skipped once the limit lies a day before its own day.
    EXPECT_TRUE(CompleteAllSkips(*job, today - 1)) << "a later day";
}

}  // namespace

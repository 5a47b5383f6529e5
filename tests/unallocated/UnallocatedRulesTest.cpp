// Rules of the unallocated list without a window: visibility with its
// clocks and options, the sort orders and their names, group captions and
// pick-up bands, heading clicks, cell texts and style rules in precedence
// pairs.
#include "AllocatedTestSupport.h"

#include "core/LoginValues.h"
#include "core/Globals.h"
#include "core/ZoneTables.h"
#include "frames/allallocated/AllAllocatedRules.h"
#include "frames/allocated/AllocatedRules.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "model/DriverJobs.h"
#include "platform/Clock.h"

#include <functional>
#include <random>

namespace {

// 12 December 2026 12:00 on both clocks.
const QDateTime RulesNoon(QDate(2026, 12, 12), QTime(12, 0));

// Drives the unallocated-list rules on jobs pushed through the handler, with the time held at
// RulesNoon so that expected minutes and dates can be written as constants. A test sets the
// preference globals it needs, builds jobs with Row, and passes ServerNow() or a time of its own
// to the rule under test. The rules read those globals when they are called, so a preference may
// be changed after the job exists. Since the globals outlive a test, SetUp and TearDown both go
// through Reset.
class RulesTest : public HandlerTest
{
protected:
    // The base fixture is set up first, because Row needs its handler. With ServerClockOffset at 0
    // the server time follows the fixed local clock, so both read noon.
    void SetUp() override
    {
        HandlerTest::SetUp();
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(RulesNoon);
        Reset();
    }
    // Undoes SetUp in reverse: the fixed clock is released before the base fixture is taken down.
    void TearDown() override
    {
        Reset();
        clock.reset();
        HandlerTest::TearDown();
    }
    // Puts the listed preferences into a neutral state; CellTexts also calls it between cases so
    // that one case's settings don't reach the next. PrefLatePUDefault, PrefAllowMultiDriver,
    // AreaNameList and AreaSortByZone are not covered, so a test that changes one of them has to
    // put it back itself.
    static void Reset()
    {
        PrefAdvancedNotice = 0;
        PrefAdvancedSortMins = 0;
        PrefShowUnallocETD = PrefClearNegativeETDTime = PrefShowETDTime = PrefHighlightETDTime = false;
        PrefETDTimeFromAllocation = PrefLowerCaseAdvanced = PrefSortByPostcode = PrefForceFullDateTime = false;
        PrefUseNotesIcon = PrefCheckReturnFlag = PrefShowOwnNo = PrefCustomerName = false;
        PrefonlyHighlightReadyTime = PrefHighlightInDespatchPriority = false;
        // With no colour configured, a style test sees only the colours it sets itself.
        PrefPriorityColour = PrefHighlightColour = PrefAdvancedAndPermJobsColour = PrefDangerousGoodsColour = clNone;
        PrefLateDeliveryColour = PrefLatePickupColour = PrefUnallocatedColour = PrefUnallocatedColour2 = clNone;
        PrefUnallocatedMin1 = PrefUnallocatedMin2 = -9999;
        // The day-before-month dates expected in CellTexts, such as 11/12 for 11 December, are
        // written for this setting.
        UsaSettings = false;
    }
    // Sends the attributes through the handler, so they are parsed as a job row instead of being
    // set on the object, then looks the job up by number and TestDay. Tables reuse one book
    // number, and each push must replace the values of the case before it.
    TListJob *Row(int book, const std::string &attrs)
    {
        PushRow(*handler, 0, JobRow(book, attrs), false);
        return handler->GetJob(book, TestDay);
    }
    // A TDateTime counts in days, so dayOffset is simply added: At(0, 0, 3) is midnight on 15
    // December.
    static TDateTime At(int h, int m, int dayOffset = 0)
    {
        return EncodeDateTime(2026, 12, 12, h, m) + dayOffset;
    }
    std::unique_ptr<ScopedLocalClock> clock;
};

// Each case pairs a job with a filter state at 12:00 and a notice of 60 minutes. Without further
// options a job shows if it is overdue or due within the notice, so 12:59 shows and 13:01 does
// not.
TEST_F(RulesTest, VisibilityOfAdvancedWork)
{
    PrefAdvancedNotice = 60;
    const TDateTime now = ServerNow();
    struct Case {
        const char *name;
        std::string attrs;
        TUnallocVisibility v;
        bool visible;
    };
    TUnallocVisibility plain;
    TUnallocVisibility next;
    next.showAdvanced = true;
    next.advanceOption = 2;
    next.horizon = 0;  // 1 hour
    TUnallocVisibility nextOnly = next;
    // Copied from the one-hour filter, so the two differ only in hiding current work: 11:00
    // disappears, while 13:00, a full 60 minutes ahead, already counts as advanced.
    nextOnly.onlyAdvanced = true;
    TUnallocVisibility next24 = next;
    // Position 8 spans 24 hours less one second, so 12:00 tomorrow falls just outside and 11:59
    // inside.
    next24.horizon = 8;
    TUnallocVisibility today;
    today.showAdvanced = true;
    today.advanceOption = 5;
    today.pickedDate = At(0, 0);
    TUnallocVisibility future = today;
    // Picking today also lets earlier days through, but picking a later date shows that date and
    // not today's work, hence a second filter for 15 December.
    future.pickedDate = At(0, 0, 3);
    TUnallocVisibility filter;
    filter.readyFilter = true;
    // A time of day without a date. Passing it is not enough by itself: 09:59 tomorrow is before
    // 10:00 but still held back, being far beyond the 60-minute notice.
    filter.readyBefore = EncodeTime(10, 0);
    const std::vector<Case> cases = {
        {"ready in 59 minutes shown", "ready=\"121220261259\"", plain, true},
        {"ready in 61 minutes held back", "ready=\"121220261301\"", plain, false},
        {"long overdue shown", "ready=\"011220260800\"", plain, true},
        {"T counts PrefAdvancedSortMins earlier", "ready=\"121220261320\" pickupbat=\"T\"", plain, true},
        {"the same time without T is held back", "ready=\"121220261320\"", plain, false},
        {"B counts by its booked time", "ready=\"121220261500\" timeb=\"121220261230\" pickupbat=\"B\"", plain, true},
        {"next hour shows work within it", "ready=\"121220261300\"", next, true},
        {"next hour hides work after it", "ready=\"121220261302\"", next, false},
        {"only advanced hides current work", "ready=\"121220261100\"", nextOnly, false},
        {"only advanced keeps advanced work", "ready=\"121220261300\"", nextOnly, true},
        {"24 hrs is one second short", "ready=\"131220261200\"", next24, false},
        {"24 hrs within", "ready=\"131220261159\"", next24, true},
        {"date today shows earlier days", "ready=\"011220260800\"", today, true},
        {"date today hides future", "ready=\"141220260800\"", today, false},
        {"future date shows that date", "ready=\"151220260800\"", future, true},
        {"future date hides today", "ready=\"121220260800\"", future, false},
        {"ready filter hides 10:01", "ready=\"121220261001\"", filter, false},
        {"ready filter keeps 09:59 tomorrow (advance rules still apply)", "ready=\"131220260959\"", filter, false},
        {"ready filter keeps 09:59 today", "ready=\"121220260959\"", filter, true},
    };
    // Gives the T case its lead: 13:20 less 30 minutes counts as 12:50, inside the notice, whereas
    // 13:20 itself is 80 minutes away.
    PrefAdvancedSortMins = 30;
    for (const Case &c : cases) {
        TListJob *j = Row(5001, c.attrs);
        ASSERT_TRUE(j) << c.name;
        EXPECT_EQ(UnallocVisible(*j, c.v, now), c.visible) << c.name;
    }
    EXPECT_EQ(HorizonCaption(0), QStringLiteral("Advanced for next 1 hr"));
    EXPECT_EQ(HorizonCaption(15), QStringLiteral("Advanced for next 1 month"));
    EXPECT_EQ(HorizonCaption(16), QStringLiteral("Show All Advanced Jobs"));
    // The span is in days; the entry captioned "1 month" covers 32 of them, longer than any
    // calendar month.
    EXPECT_DOUBLE_EQ(HorizonSpan(15), 32.0);
}

// "Advanced for next": work ready exactly at now plus the horizon shows, a
// millisecond later it is held back, at every position and whatever the
// time of day (a sum of floating days would miss some of them).
TEST_F(RulesTest, AdvancedHorizonBoundaryToTheMillisecond)
{
    constexpr qint64 H = 3600000, D = 24 * H;
    // Expected span for each horizon position, kept in whole milliseconds so that the expected
    // boundary involves no fractions of a day.
    const struct {
        int position;
        qint64 span;  // ms
    } positions[] = {
        {0, H},      {1, 2 * H},  {2, 3 * H},  {3, 4 * H},   {4, 5 * H},       {5, 6 * H},
        {6, 12 * H}, {7, 18 * H}, {8, D - 1000}, {9, 2 * D}, {10, 3 * D},      {11, 4 * D},
        {12, 5 * D}, {13, 7 * D}, {14, 14 * D}, {15, 32 * D}, {16, 3650 * D},
    };
    // One job serves the whole test. Its ready time is overwritten directly below, so the text
    // given here has no influence on the result.
    TListJob *j = Row(5001, "ready=\"121220261200\"");
    ASSERT_TRUE(j);
    const QDateTime midnight(QDate(2026, 12, 12), QTime(0, 0));
    for (const auto &p : positions) {
        SCOPED_TRACE(p.position);
        TUnallocVisibility v;
        // The notice is 0 after Reset, which leaves the horizon alone to decide about work that
        // lies ahead.
        v.showAdvanced = true;
        v.advanceOption = 2;
        v.horizon = p.position;
        // Counts wrong answers instead of expecting inside the loop, so a broken position gives
        // one failure and not hundreds. The step of 421001 ms yields 206 different times of day,
        // with two checks at each.
        int wrong = 0;
        // every 7 minutes of the day, with seconds and milliseconds
        for (qint64 at = 0; at < D; at += 7 * 60000 + 1001) {
            const TDateTime now = FromQDateTime(midnight.addMSecs(at));
            j->time = FromQDateTime(midnight.addMSecs(at + p.span));
            // At position 0 with now at 00:00:00.000, a job at 01:00:00.000 must show, and the
            // next check moves it to 01:00:00.001, which must not.
            wrong += !UnallocVisible(*j, v, now);
            j->time = FromQDateTime(midnight.addMSecs(at + p.span + 1));
            wrong += UnallocVisible(*j, v, now);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The lists' lateness tests: late only after the time plus its allowance,
// to the millisecond, whatever the time of day.
TEST_F(RulesTest, LatenessBoundaryToTheMillisecond)
{
    constexpr qint64 M = 60000, D = 1440 * M;
    TDateTime clockNow = 0;
    // The old clock is released before the new one is made; a plain assignment would construct the
    // new one while the old one still existed.
    clock.reset();
    // This clock reads clockNow each time it is asked, so a test step can move the time by
    // assigning the variable.
    clock = std::make_unique<ScopedLocalClock>([&clockNow] { return ToQDateTime(clockNow); });
    // Must agree with the 20-minute allowance in the two pick-up entries below.
    PrefLatePUDefault = 20;
    // Puts four rules with different signatures behind one call, so that the same boundary loop
    // can check them all. The allowance is the time a job may run past its ready time before it
    // counts as late.
    const struct {
        const char *name;
        qint64 allowance;  // ms after the ready time
        std::function<bool(const TListJob &, TDateTime now)> late;
    } lists[] = {
        {"unallocated, late delivery", 45 * M, [](const TListJob &j, TDateTime now) { return UnallocLateDelivery(j, now); }},
        {"allocated, late delivery", 45 * M,
         [&clockNow](const TListJob &j, TDateTime now) {
             // AllocatedLateDelivery takes no time argument, so the moment under test has to reach
             // it through the clock.
             clockNow = now;
             return AllocatedLateDelivery(&j);
         }},
        {"all allocated, late pick-up", 20 * M,
         [](const TListJob &j, TDateTime now) { return AllAllocatedLatePickup(j, now); }},
        {"driver list, late pick-up", 20 * M, [](const TListJob &j, TDateTime now) { return IsPickupLate(j, now); }},
    };
    TListJob *j = Row(5001, "ready=\"121220261200\" timesup=\"45\" driver=\"7\"");
    ASSERT_TRUE(j);
    // The 45-minute entries rest on this value, so a job that parsed differently stops the test
    // here and not as a puzzling boundary error.
    ASSERT_EQ(j->timesup, 45);
    const QDateTime midnight(QDate(2026, 12, 12), QTime(0, 0));
    for (const auto &l : lists) {
        SCOPED_TRACE(l.name);
        int wrong = 0;
        for (qint64 at = 0; at < D; at += 7 * M + 1001) {
            j->time = FromQDateTime(midnight.addMSecs(at));
            // The exact end of the allowance is still in time. For a 45-minute entry and a job at
            // 00:00, 00:45:00.000 is not late and 00:45:00.001 is.
            wrong += l.late(*j, FromQDateTime(midnight.addMSecs(at + l.allowance)));
            wrong += !l.late(*j, FromQDateTime(midnight.addMSecs(at + l.allowance + 1)));
        }
        EXPECT_EQ(wrong, 0);
    }
    // Reset leaves this setting alone, so it is returned to 0 here.
    PrefLatePUDefault = 0;
}

// Plays a chain of clicks on one shared sort state. A second click on a column may reverse the
// order (column 3) or switch to another order (5 and 6), so the expected values depend on the
// click before and the cases can't be reordered.
TEST_F(RulesTest, HeadingClicksAndNames)
{
    // A clicked column id, with the order, direction and description expected after that click.
    struct Click {
        int id, order, reverse;
        const char *name;
    };
    const std::vector<Click> clicks = {
        {3, 10, 0, "Job Number"},          {3, 10, 1, "Job Number Reverse Order"},
        {5, 1, 0, "Service Area"},         {5, 7, 0, "Serv Area/From Suburb"},
        {6, 1, 0, "Service Area"},         {6, 8, 0, "Serv Area/To Suburb"},
        {9, -1, 1, "Job Number Reverse Order"}, {9, -1, 0, "Job Number"},
        {1, 0, 0, "Overdue Time"},         {36, 18, 0, "Delivery Window Finish"},
    };
    // Changed in place by UnallocHeadingClick and carried into the next click.
    int order = 1, reverse = 0;
    for (const Click &c : clicks) {
        UnallocHeadingClick(c.id, order, reverse);
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(reverse, c.reverse) << c.name;
        EXPECT_EQ(UnallocSortDescription(order, reverse), QString::fromLatin1(c.name));
    }
    PrefSortByPostcode = true;
    EXPECT_EQ(UnallocSortDescription(7, 0), QStringLiteral("Serv Area/From Postcode"));
    // The postcode setting alters the name of the forward order only; the reversed order keeps the
    // suburb wording.
    EXPECT_EQ(UnallocSortDescription(7, 1), QStringLiteral("Serv Area/From Suburb Reverse Order"));
    // Maps an order back to the heading that stands for it: 7 belongs to column 5, whose second
    // click selects it. Order 9 has no heading and gives -1; the 9 here is an order, not the
    // column clicked above.
    EXPECT_EQ(UnallocSortColumnId(7), 5);
    EXPECT_EQ(UnallocSortColumnId(9), -1);
}

// Covers the order of two jobs, the group captions and the pick-up bands, ending with service
// areas outside the sortable range.
TEST_F(RulesTest, ComparisonsAndBands)
{
    const TDateTime now = ServerNow();
    TListJob *a = Row(5001, "ready=\"121220261400\" pickupbat=\"T\" driver=\"0\"");
    TListJob *b = Row(5002, "ready=\"121220261330\" driver=\"7\"");
    // Set after both jobs were pushed, so the T lead has to be applied at comparison time and not
    // when a row is read.
    PrefAdvancedSortMins = 60;
    EXPECT_LT(UnallocCompare(*a, *b, 3, now), 0) << "T at 14:00 sorts as 13:00";
    EXPECT_LT(UnallocCompare(*a, *b, 4, now), 0) << "no driver first";
    // Order 9 does not compare jobs and says so with a marker of its own.
    EXPECT_EQ(UnallocCompare(*a, *b, 9, now), NoComparison);
    EXPECT_EQ(UnallocGroup(*a, 4, now)->caption, QStringLiteral("No Driver Assigned"));
    EXPECT_EQ(UnallocGroup(*b, 4, now)->caption, QStringLiteral("7"));
    // Some orders have no groups, job number (10) among them, and return an empty optional. A
    // caller must check for that before reading the caption.
    EXPECT_FALSE(UnallocGroup(*a, 10, now).has_value());
    struct Band {
        std::string attrs;
        const char *band;
    };
    {
        // Moves the time to 12:50 for this block only, which puts the sample jobs on different
        // sides of the limits: 13:05 is 15 minutes ahead, 13:30 is 40 and 14:00 is 70.
        ScopedLocalClock c(QDateTime(QDate(2026, 12, 12), QTime(12, 50)));
        // Read again because the outer value was taken at noon.
        const TDateTime t = ServerNow();
        // The first two rows share 14:00 and differ only in the T, yet fall into different bands.
        // The band therefore does not follow the sort time: with the 60-minute lead that would be
        // 13:00, only 10 minutes ahead.
        const std::vector<Band> bands = {
            {"ready=\"121220261400\" pickupbat=\"T\"", "Later today"},
            {"ready=\"121220261400\"", "Less than 2 hours"},
            {"ready=\"121220261305\"", "Less than 30 minutes"},
            {"ready=\"121220261330\"", "Less than an hour"},
            {"ready=\"121220261200\"", "Running Late"},
            {"ready=\"131220260900\"", "Tomorrow Morning"},
            {"ready=\"131220261300\"", "Tomorrow Afternoon"},
            {"ready=\"221220260900\"", "In A Week"},
            {"ready=\"261220260900\"", "More than 2 weeks away"},
        };
        for (const Band &x : bands) {
            TListJob *j = Row(5003, x.attrs);
            EXPECT_EQ(PickupBand(*j, t), QString::fromLatin1(x.band)) << x.attrs;
        }
        // Two days ahead no relative caption applies, so the band is the date itself. Its long
        // form depends on the locale, so the expected text is built with the same locale instead
        // of being spelled out.
        TListJob *j = Row(5003, "ready=\"141220260900\"");
        EXPECT_EQ(PickupBand(*j, t), QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat));
    }
    // Areas outside 1..50 sort after all others (a strict order, not "equal to every row").
    AreaNameList.clear();
    // Names areas beyond 50 as well, so that area 60 sorts last because of its number and not
    // because its name is missing.
    for (int i = 1; i <= 60; ++i)
        AreaNameList.add(QStringLiteral("Area %1").arg(i), std::make_shared<TServAreaName>());
    // The job in area 60 is ready an hour earlier, so if the areas were treated as equal and time
    // decided, it would come first and the test would fail.
    TListJob *far = Row(5004, "sa=\"60\" ready=\"121220260900\"");
    TListJob *near = Row(5005, "sa=\"2\" ready=\"121220261000\"");
    EXPECT_GT(UnallocCompare(*far, *near, 1, now), 0);
    // Checked in both directions, since a sort needs the two answers to be opposite.
    EXPECT_LT(UnallocCompare(*near, *far, 1, now), 0);
    AreaNameList.clear();
}

// UnallocSortKey and UnallocCompare express the same order in two ways and must stay in step, as
// must the separate and combined ways of adding group rows. A change to one side only should show
// up here.
TEST_F(RulesTest, KeyedSortEqualsTheComparisons)
{
    // Random rows with many ties; every order, both directions.
    std::mt19937 rng(7);
    // Spellings that differ only in case show up any disagreement between key and comparison about
    // upper and lower case.
    const char *subs[] = {"Kew", "kew", "Carlton", "Box Hill"};
    const char *names[] = {"Acme", "ACME", "Blue", ""};
    AreaNameList.clear();
    for (int i = 1; i <= 60; ++i)
        AreaNameList.add(QStringLiteral("Area %1").arg(i), std::make_shared<TServAreaName>());
    AreaSortByZone[0] = true;
    TJobRows rows;
    for (int b = 5001; b <= 5080; ++b) {
        char attrs[600];
        // Values come from small ranges so that 80 jobs produce many ties: six ready minutes,
        // three drivers, five pu values. About a third of the jobs get area 55, beyond the
        // sortable 1..50.
        std::snprintf(attrs, sizeof attrs,
                      "ready=\"1212202610%02d\" timeb=\"1212202609%02d\" pickupbat=\"%s\" sa=\"%d\" driver=\"%d\" "
                      "cname=\"%s\" serv=\"%s\" froms=\"%s\" tos=\"%s\" pu=\"%d\" fromp=\"%d\" despnote=\"%s\" "
                      "mandws=\"%d\" client=\"%s\"",
                      int(rng() % 6), int(rng() % 6), rng() % 3 == 0 ? "T" : (rng() % 2 ? "B" : ""),
                      int(rng() % 3 == 0 ? 55 : 1 + rng() % 3), int(rng() % 3), names[rng() % 4],
                      rng() % 2 ? "STD" : "exp", subs[rng() % 4], subs[rng() % 4], int(rng() % 5),
                      int(3000 + rng() % 3), names[rng() % 4], int(rng() % 3) * 100, names[rng() % 4]);
        Row(b, attrs);
        // The list row carries the number and day of a job that lives in the handler; the sorts
        // look at the job itself through their callbacks.
        rows.push_back(MakeJobRow(b, TestDay));
    }
    PrefAdvancedSortMins = 20;
    const TDateTime now = ServerNow();
    auto books = [](const TJobRows &r) {
        std::vector<int> out;
        for (const SJob &j : r)
            out.push_back(j.book);
        return out;
    };
    for (int order = 0; order <= 18; ++order) {
        for (bool reverse : {false, true}) {
            // Both copies start from the same shuffled order, so a difference in the result comes
            // from the sorting and not from the input.
            std::shuffle(rows.begin(), rows.end(), rng);
            TJobRows byCompare = rows, byKey = rows;
            SortRows(byCompare, order, reverse,
                     [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); });
            SortRowsKeyed(byKey, order, reverse,
                          [now](const TListJob &j, int k, TSortKey &key) { return UnallocSortKey(j, k, now, key); },
                          [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); });
            EXPECT_EQ(books(byKey), books(byCompare)) << "order " << order << (reverse ? " reversed" : "");
            // Sorting and grouping in one pass gives the same rows and group
            // rows, a job that has left the lists (last, ungrouped) included.
            TJobRows grouped = rows, groupedByKey = rows;
            // No job 9999 was ever pushed, so this row points at nothing and has to end up last
            // without a group.
            grouped.push_back(MakeJobRow(9999, TestDay));
            groupedByKey.push_back(MakeJobRow(9999, TestDay));
            // The reference result is made in two steps: this call gets an empty last argument and
            // only sorts, then AddGroupRows inserts the group rows.
            SortAndGroup(
                grouped, order, reverse,
                [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); }, {});
            AddGroupRows(grouped, order, [now](const TListJob &j, int k) { return UnallocGroup(j, k, now); });
            SortAndGroupKeyed(
                groupedByKey, order, reverse,
                [now](const TListJob &j, int k, TSortKey &key) { return UnallocSortKey(j, k, now, key); },
                [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); },
                [now](const TListJob &j, int k) { return UnallocGroup(j, k, now); });
            // The same again with the group values made only where a group
            // may start (areas sharing a name, clients differing in case).
            TJobRows groupedLazily = rows;
            groupedLazily.push_back(MakeJobRow(9999, TestDay));
            // UnallocSameGroup decides whether neighbouring jobs belong together, so captions need
            // not be made for each job. It has to agree with UnallocGroup, or groups would split
            // or merge differently from the reference.
            SortAndGroupKeyed(
                groupedLazily, order, reverse,
                [now](const TListJob &j, int k, TSortKey &key) { return UnallocSortKey(j, k, now, key); },
                [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); },
                [now](const TListJob &j, int k) { return UnallocGroup(j, k, now); }, nullptr, TGroupRuns::EveryRow,
                nullptr, &UnallocSameGroup);
            for (const TJobRows *got : {&groupedByKey, &groupedLazily}) {
                // Stops on a size difference, because the loop below indexes both lists by the
                // length of the reference.
                ASSERT_EQ(got->size(), grouped.size()) << "order " << order;
                for (size_t i = 0; i < grouped.size(); ++i) {
                    EXPECT_EQ((*got)[i].group, grouped[i].group) << "order " << order << " row " << i;
                    EXPECT_EQ((*got)[i].book, grouped[i].book) << "order " << order << " row " << i;
                    EXPECT_EQ((*got)[i].caption, grouped[i].caption) << "order " << order << " row " << i;
                }
            }
        }
    }
    // These globals are shared with other tests and not covered by Reset.
    AreaSortByZone[0] = false;
    AreaNameList.clear();
}

// Checks the text of single cells, each case with its own preferences. Times-up cells count
// minutes: ready at 11:35 gives -25 at noon, and ready at 11:55 the day before gives -1445, with
// the full day kept.
TEST_F(RulesTest, CellTexts)
{
    // A case holds a function that sets its preferences, the job attributes, the column id, the
    // expanded flag and the expected text.
    struct Case {
        const char *name;
        std::function<void()> prefs;
        std::string attrs;
        int id;
        bool expanded;
        const char *text;
    };
    // With ETD on, the count runs to ready time plus timesup plus delay: 10:00 + 90 + 30 minutes
    // is 12:00, hence 0, and without the delay 11:30 gives -30. In the last case 1500 is capped at
    // 1000 minutes, so 10:00 becomes 02:40 the next day, and 20 minutes of delay make it 03:00.
    const std::vector<Case> cases = {
        {"times up overdue", [] {}, "ready=\"121220261135\"", 1, false, "-25"},
        {"times up whole days kept", [] {}, "ready=\"111220261155\"", 1, false, "-1445"},
        {"times up not yet", [] {}, "ready=\"121220261201\"", 1, false, ""},
        {"times up ETD before", [] { PrefShowUnallocETD = true; }, "ready=\"121220261000\" timesup=\"90\" delay=\"30\"", 1,
         false, "0"},
        {"times up ETD after", [] { PrefShowUnallocETD = true; }, "ready=\"121220261000\" timesup=\"90\"", 1, false,
         "-30"},
        {"times up ETD cleared", [] { PrefShowUnallocETD = PrefClearNegativeETDTime = true; },
         "ready=\"121220261000\" timesup=\"90\"", 1, false, ""},
        {"ready B4 DE", [] {}, "ready=\"121220261005\" pickupbat=\"B\" deliverbat=\"T\"", 2, false, "B4 10:05 DE"},
        {"ready another day", [] {}, "ready=\"111220261005\" pickupbat=\"A\"", 2, false, "AF 11/12 10:05"},
        {"ready same day of another month is another day", [] {}, "ready=\"121120261005\"", 2, false, "12/11 10:05"},
        {"lower case advanced", [] { PrefLowerCaseAdvanced = true; },
         "ready=\"121220260806\" timeb=\"121220260800\" client=\"ACME\"", 4, false, "acme"},
        {"case kept at 4 minutes", [] { PrefLowerCaseAdvanced = true; },
         "ready=\"121220260804\" timeb=\"121220260800\" client=\"ACME\"", 4, false, "ACME"},
        {"serv ret and notes", [] {}, "serv=\"EXP\" bflags=\"NR\"", 8, false, "EXP ret+"},
        {"drno padded", [] {}, "driver=\"12\" despno=\"12\"", 10, false, "   12"},
        {"instructions from 30", [] {}, "", 19, false, ""},
        {"priority", [] {}, "pri=\"True\"", 16, false, "Y"},
        {"pieces", [] {}, "pcs=\"3\"", 13, false, "3"},
        {"dead weight", [] {}, "dwgt=\"25400\"", 14, false, "25"},
        {"remote", [] {}, "remotebook=\"77\"", 38, false, "77"},
        {"ETD text: ready plus the allowed minutes (the row caps timesup at 1000)",
         [] { PrefShowUnallocETD = PrefShowETDTime = true; }, "ready=\"121220261000\" timesup=\"1500\" delay=\"20\"", 1,
         false, "03:00"},
    };
    for (const Case &c : cases) {
        // The order matters: clear the last case's settings, apply this one's, and only then build
        // the job and ask for its text.
        Reset();
        c.prefs();
        TListJob *j = Row(5001, c.attrs);
        ASSERT_TRUE(j) << c.name;
        EXPECT_EQ(UnallocJobText(c.id, j, c.expanded, ServerNow()), QString::fromLatin1(c.text)) << c.name;
    }
    // A missing job gives an empty cell.
    EXPECT_EQ(UnallocJobText(3, nullptr, false, ServerNow()), QString());
    // 1500 minutes less one day of 1440 leaves 60.
    EXPECT_EQ(MinuteOffset(1500), MinuteOffset(60)) << "offsets are taken modulo 24 hours";
}

// Each beats-case gives a job two reasons for a background, so the result shows which one wins.
// Together they form a chain: late delivery, dangerous goods, advanced, priority.
TEST_F(RulesTest, StyleRulesInPrecedencePairs)
{
    const TColor pri = RgbToColor(0x112233), adv = RgbToColor(0x445566), dg = RgbToColor(0x778899),
                 late = RgbToColor(0xAA0000);
    PrefPriorityColour = pri;
    PrefAdvancedAndPermJobsColour = adv;
    PrefDangerousGoodsColour = dg;
    PrefLateDeliveryColour = late;
    struct Case {
        const char *name;
        std::string attrs;
        int id;
        QColor bg;
    };
    // Jobs ready at 13:00 with 120 minutes allowed run until 15:00 and can't be late at noon,
    // which keeps the late colour out of those cases. The late case ended at 10:30. The rtg colour
    // is fixed and comes from no preference.
    const std::vector<Case> cases = {
        {"priority", "pri=\"True\" ready=\"121220261300\" timesup=\"120\"", 3, ColorToQColor(pri)},
        {"advanced beats priority", "pri=\"True\" bflags=\"A\" ready=\"121220261300\" timesup=\"120\"", 3,
         ColorToQColor(adv)},
        {"dangerous goods beats advanced", "bflags=\"A\" dg=\"3\" ready=\"121220261300\" timesup=\"120\"", 3,
         ColorToQColor(dg)},
        {"late delivery beats dangerous goods", "dg=\"3\" ready=\"121220261000\" timesup=\"30\"", 3,
         ColorToQColor(late)},
        {"rtg in lower case", "vemo=\"rtg\" ready=\"121220261300\" timesup=\"120\"", 3, QColor(130, 236, 162)},
    };
    for (const Case &c : cases) {
        TListJob *j = Row(5001, c.attrs);
        ASSERT_TRUE(j) << c.name;
        const QColor bg = UnallocBackground(*j, c.id, ServerNow());
        if (c.bg.isValid()) {
            EXPECT_EQ(bg, c.bg) << c.name;
        } else {
            EXPECT_EQ(bg, QColor(130, 236, 162)) << c.name;
        }
    }
    // Ready-only: with PrefonlyHighlightReadyTime the priority colours only the Ready column.
    PrefonlyHighlightReadyTime = true;
    TListJob *j = Row(5001, "pri=\"True\" ready=\"121220261300\" timesup=\"120\"");
    EXPECT_EQ(UnallocBackground(*j, 2, ServerNow()), ColorToQColor(pri));
    // An invalid QColor means the cell gets no background from the rules.
    EXPECT_FALSE(UnallocBackground(*j, 3, ServerNow()).isValid());
    // Text colour steps: minute offsets taken modulo 24 hours.
    PrefUnallocatedMin1 = 1500;  // acts as 60
    PrefUnallocatedColour = late;
    TUnallocPaintOptions o;
    TRowState s;
    TListJob *overdue = Row(5002, "ready=\"121220261030\"");
    EXPECT_EQ(UnallocTextColour(*overdue, 3, s, o, ServerNow()), ColorToQColor(late));
    TListJob *recent = Row(5003, "ready=\"121220261130\"");
    EXPECT_EQ(UnallocTextColour(*recent, 3, s, o, ServerNow()), o.text);
    // Suggested drivers: buttons, no text.
    TListJob *sd = Row(5004, "sd1=\"12\" sd2=\"0\" sd3=\"30\"");
    const TCellStyle st = UnallocCellStyle(sd, 11, s, o, ServerNow());
    // The 0 in the middle keeps its place, so a button's position still tells which suggestion it
    // belongs to.
    EXPECT_EQ(st.buttons, (std::vector<int>{12, 0, 30}));
    EXPECT_TRUE(st.text.isEmpty());
    // Styling a missing job must also work and yield an empty cell.
    const TCellStyle none = UnallocCellStyle(nullptr, 3, s, o, ServerNow());
    EXPECT_TRUE(none.text.isEmpty());
}

// In an expanded row each extra service code has a driver number beside it, padded to four digits.
// mdrno1 stands next to the first code, WAIT; TAIL has no number of its own and shows the job's
// driver, 7, as 0007.
TEST_F(RulesTest, MultiDriverNumbersStandBesideTheServiceCodes)
{
    PrefAllowMultiDriver = true;
    TUnallocPaintOptions o;
    TRowState open;
    open.expanded = true;
    TListJob *j = Row(5005, "driver=\"7\" serv=\"EX\" serv0=\"WAIT\" serv1=\"TAIL\" mdrno1=\"123\"");
    ASSERT_TRUE(j);
    const TCellStyle st = UnallocCellStyle(j, 8, open, o, ServerNow());
    EXPECT_EQ(st.rightText, QStringLiteral("0007"));
    EXPECT_EQ(st.lines, (QStringList{QStringLiteral("WAIT"), QStringLiteral("TAIL")}));
    EXPECT_EQ(st.rightLines, (QStringList{QStringLiteral("0123"), QStringLiteral("0007")}));
    // Switches the setting back, which Reset does not do, and uses that to show that the same job
    // loses its numbers at the next styling without being pushed again.
    PrefAllowMultiDriver = false;
    EXPECT_TRUE(UnallocCellStyle(j, 8, open, o, ServerNow()).rightLines.isEmpty());
}

}  // namespace

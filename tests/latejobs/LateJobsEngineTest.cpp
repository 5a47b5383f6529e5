// The late-job scan on rows pushed into a job list handler at a fixed clock
// (12 December 2026, 10:00): the filters and the three lateness rules, the
// observer's removals and replays, the row orders and their names, the
// column tables and the cell texts and colours.
#include "AllocatedTestSupport.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "screens/latejobs/LateDisplay.h"
#include "screens/latejobs/LateJobsEngine.h"

#include <QDateTime>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

const QDateTime TenAm(QDate(2026, 12, 12), QTime(10, 0));

// A row ready at `ready` (ddmmyyyyhhnn) with a 60-minute delivery allowance
// and the service "STD" (pick-up allowance: the site default of 30 minutes).
std::string Late(int book, const std::string &ready, const std::string &more = "")
{
    return JobRow(book, "ready=\"" + ready + "\" timeb=\"121220260700\" timesup=\"60\" serv=\"STD\" client=\"ACME\" "
                        "driver=\"12\" company=\"0\" sa=\"3\" " + more);
}

class LateJobsEngineTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        PrefLatePUDefault = 30;
        PrefETDTimeFromAllocation = false;
        PrefIgnoreServices.clear();
        PrefIgnoreDrivers.clear();
        AdvancedMinutesOff = 0;
        ServerClockOffset = 0;
        for (auto &company : MyChannelServAreas)
            for (bool &area : company)
                area = false;
    }
    void TearDown() override
    {
        engine.Detach();
        PrefIgnoreServices.clear();
        PrefIgnoreDrivers.clear();
        ServerClockOffset = 0;
        HandlerTest::TearDown();
    }
    void Push(const std::string &row) { PushRow(*handler, 0, row, false); }
    // Books of lp and lj after a scan at `at`.
    std::pair<std::vector<int>, std::vector<int>> Scan(const TLateScanSettings &s, const QDateTime &at = TenAm)
    {
        ScopedLocalClock clock(at);
        engine.ScanLateJobs(s);
        std::vector<int> p, d;
        for (const TListJob *r : engine.lp)
            p.push_back(r->book);
        for (const TListJob *r : engine.lj)
            d.push_back(r->book);
        return {p, d};
    }
    TLateJobsEngine engine;
};

using BookNumbers = std::vector<int>;

} // namespace

// ETP = ready + 30 min, ETD = ready + 60 min. Each case: one row, settings,
// whether it is late for pick-up and for delivery at 10:00.
TEST_F(LateJobsEngineTest, ScanTable)
{
    struct Case {
        const char *what;
        std::string row;
        std::function<void(TLateScanSettings &)> set;
        bool pickup, delivery;
        std::function<void()> prefs = nullptr;
    };
    auto none = [](TLateScanSettings &) {};
    auto rule = [](int type, int amount) {
        return [=](TLateScanSettings &s) {
            s.filtertype = type;
            s.amount = amount;
        };
    };
    const std::vector<Case> cases = {
        // Rule 0 at 80 %: 24 minutes of the pick-up allowance, 48 of delivery.
        {"80% of ETP passed, ETD not", Late(3001, "121220260935"), none, true, false},
        {"80% of both passed", Late(3002, "121220260910"), none, true, true},
        {"80% not yet", Late(3003, "121220260937"), none, false, false},
        {"ready tomorrow is never late", Late(3004, "131220260000"), [](TLateScanSettings &s) {
             s.allJobsInPickup = s.allJobsInDelivery = true; }, false, false},
        {"picked up: delivery only", Late(3005, "121220260800", "timep=\"121220260830\""), none, false, true},
        {"arrived, not shown: neither", Late(3006, "121220260800", "timeap=\"121220260820\""), none, false, false},
        {"arrived, shown", Late(3007, "121220260800", "timeap=\"121220260820\""),
         [](TLateScanSettings &s) { s.showArrived = true; }, true, true},
        {"all pick-ups lists a picked-up job", Late(3008, "121220260955", "timep=\"121220260956\""),
         [](TLateScanSettings &s) { s.allJobsInPickup = true; }, true, false},
        {"no delivery allowance", JobRow(3009, "ready=\"121220260800\" serv=\"STD\""), [](TLateScanSettings &s) {
             s.allJobsInDelivery = true; }, true, false},
        // Rule 1, 10 minutes before ETP 10:10 (ready 09:40): the boundary is 10:00.
        {"rule 1 one second before", Late(3010, "121220260940"), rule(1, 10), false, false,
         [] { ServerClockOffset = -1.0 / 86400; }},
        {"rule 1 one second after", Late(3011, "121220260940"), rule(1, 10), true, false,
         [] { ServerClockOffset = 1.0 / 86400; }},
        // Rule 2, 10 minutes after ETP 09:50 (ready 09:20).
        {"rule 2 one second before", Late(3012, "121220260920"), rule(2, 10), false, false,
         [] { ServerClockOffset = -1.0 / 86400; }},
        {"rule 2 one second after", Late(3013, "121220260920"), rule(2, 10), true, false,
         [] { ServerClockOffset = 1.0 / 86400; }},
        // Rule 0 at 50 %: 15 minutes after ready 09:45 is exactly now (>=).
        {"rule 0 on the boundary", Late(3014, "121220260945"), rule(0, 50), true, false},
        {"rule 0 one second early", Late(3015, "121220260945"), rule(0, 50), false, false,
         [] { ServerClockOffset = -1.0 / 86400; }},
        // Past the ready time only: 0 minutes lists every job not picked up.
        {"past ready, 0 minutes", Late(3016, "121220260959"), [](TLateScanSettings &s) {
             s.pastReadyOnly = true; }, true, false},
        // The future-day test reads the local clock: a server a day ahead
        // does not make tomorrow's job today's.
        {"server clock ahead", Late(3017, "131220260100"), [](TLateScanSettings &s) {
             s.allJobsInPickup = true; }, false, false, [] { ServerClockOffset = 1.0; }},
        {"ignored service", Late(3018, "121220260800"), none, false, false,
         [] { PrefIgnoreServices = {QStringLiteral("STD")}; }},
        {"ignored driver", Late(3019, "121220260800"), none, false, false,
         [] { PrefIgnoreDrivers = {QStringLiteral("12")}; }},
        {"service list, blank cells only: no restriction", Late(3020, "121220260800"), [](TLateScanSettings &s) {
             s.filterServiceCodes = true; s.servCodes = {QStringLiteral("  "), QString()}; }, true, true},
        {"service list without the job's", Late(3021, "121220260800"), [](TLateScanSettings &s) {
             s.filterServiceCodes = true; s.servCodes = {QStringLiteral("EXP")}; }, false, false},
        {"customer list, case ignored", Late(3022, "121220260800"), [](TLateScanSettings &s) {
             s.filterCustomerCodes = true; s.custCodes = {QStringLiteral(" acme ")}; }, true, true},
        {"to date yesterday", Late(3023, "121220260800"), [](TLateScanSettings &s) {
             s.toDate = EncodeDate(2026, 12, 11); }, false, false},
        {"from date today, any hour", Late(3024, "121220260000"), [](TLateScanSettings &s) {
             s.fromDate = EncodeDateTime(2026, 12, 12, 23, 0); }, true, true},
        {"only my jobs, area not mine", Late(3025, "121220260800"), [](TLateScanSettings &s) {
             s.onlyMyJobs = true; }, false, false},
        {"only my jobs, my area", Late(3026, "121220260800"), [](TLateScanSettings &s) {
             s.onlyMyJobs = true; }, true, true, [] { MyChannelServAreas[0][3] = true; }},
        {"only my jobs, area out of the table", JobRow(3027, "ready=\"121220260800\" timesup=\"60\" serv=\"STD\" sa=\"999\""),
         [](TLateScanSettings &s) { s.onlyMyJobs = true; }, false, false},
        {"only my jobs, company out of the table", JobRow(3028, "ready=\"121220260800\" timesup=\"60\" serv=\"STD\" company=\"40\" sa=\"3\""),
         [](TLateScanSettings &s) { s.onlyMyJobs = true; }, false, false,
         [] { for (auto &c : MyChannelServAreas) c[3] = true; }},
    };
    engine.Attach(handler.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PushRow(*handler, 2, "", false);
        Push(c.row);
        PrefIgnoreServices.clear();
        PrefIgnoreDrivers.clear();
        ServerClockOffset = 0;
        for (auto &company : MyChannelServAreas)
            for (bool &area : company)
                area = false;
        if (c.prefs)
            c.prefs();
        TLateScanSettings s;
        c.set(s);
        const auto [p, d] = Scan(s);
        EXPECT_EQ(!p.empty(), c.pickup);
        EXPECT_EQ(!d.empty(), c.delivery);
    }
}

TEST_F(LateJobsEngineTest, ReplaySortsOnceAndRemovalsLeaveEveryList)
{
    for (int i = 0; i < 300; ++i)
        Push(Late(4000 + i, "121220260800"));
    engine.Attach(handler.get());
    EXPECT_EQ(engine.lateJobs.size(), 300u);
    EXPECT_EQ(engine.lateJobsSorts, 1);
    EXPECT_TRUE(std::is_sorted(engine.lateJobs.begin(), engine.lateJobs.end(),
                               [](const TListJob *a, const TListJob *b) { return LateJobsCompare(*a, *b); }));

    Scan(TLateScanSettings());
    engine.FillDriverJobs(12);  // no allocation time: none of the driver's
    EXPECT_TRUE(engine.drJobs.empty());
    PushRow(*handler, 0, Late(4000, "121220260800", "timea=\"121220260810\""), false);  // replaced: allocated
    engine.FillDriverJobs(12);
    ASSERT_EQ(engine.drJobs.size(), 1u);
    Scan(TLateScanSettings());
    ASSERT_EQ(engine.lp.size(), 300u);
    ASSERT_EQ(engine.lj.size(), 300u);
    // The handler frees the row right after telling: no list may keep it
    // (AddressSanitizer reads the freed row otherwise).
    PushRow(*handler, 1, JobRow(4000, ""), false);
    for (const auto *list : {&engine.lateJobs, &engine.lp, &engine.lj, &engine.drJobs})
        for (const TListJob *r : *list)
            EXPECT_NE(r->book, 4000);
    EXPECT_EQ(engine.lp.size(), 299u);
    EXPECT_TRUE(engine.drJobs.empty());
    // A paint of every row after the removal.
    TLateTextOptions o;
    o.now = ServerNow();
    for (int i = 0; i < engine.Count(LatePickupList); ++i)
        EXPECT_FALSE(LateCellText(*engine.RowAt(LatePickupList, i), 2, false, o).isEmpty());
    // A clear empties all four.
    PushRow(*handler, 2, "", false);
    EXPECT_TRUE(engine.lateJobs.empty() && engine.lp.empty() && engine.lj.empty() && engine.drJobs.empty());
}

TEST_F(LateJobsEngineTest, ComparatorsPerListKindReverseAndTies)
{
    Push(Late(5001, "121220260900", "client=\"bravo\" cref1=\"x\" userno=\"B2\""));
    Push(Late(5002, "121220260800", "client=\"ALPHA\" pri=\"true\" userno=\"a1\""));
    Push(Late(5003, "121220260830", "client=\"Bravo\""));
    const TListJob &a = *handler->GetJob(5001, TestDay), &b = *handler->GetJob(5002, TestDay),
                   &c = *handler->GetJob(5003, TestDay);
    // Kind 0: ETP (and ETD) order, earlier first; reversed: later first.
    EXPECT_GT(CompareLateRows(LatePickupList, 0, 0, a, b), 0);
    EXPECT_LT(CompareLateRows(LatePickupList, 0, 1, a, b), 0);
    EXPECT_GT(CompareLateRows(LateDeliveryList, 0, 0, a, b), 0);
    // Text keys ignore case; ties fall back to the ETP, never reversed.
    EXPECT_LT(CompareLateRows(LatePickupList, 3, 0, b, a), 0);
    EXPECT_GT(CompareLateRows(LatePickupList, 3, 0, a, c), 0);  // bravo = Bravo: ETP 09:30 after 09:00
    EXPECT_GT(CompareLateRows(LatePickupList, 3, 1, a, c), 0);  // the tie-break is not reversed
    EXPECT_LT(CompareLateRows(LatePickupList, 2, 0, b, a), 0);  // own number "a1" < "B2"
    // Priority: others first.
    EXPECT_LT(CompareLateRows(LatePickupList, 11, 0, a, b), 0);
    // 12 sorts as 0 in the delivery list; the driver grid knows 3, 5-11, 13.
    EXPECT_EQ(EffectiveSortKind(LateDeliveryList, 12), 0);
    EXPECT_EQ(EffectiveSortKind(LatePickupList, 12), 12);
    EXPECT_EQ(EffectiveSortKind(LateDriverList, 4), 0);
    EXPECT_EQ(EffectiveSortKind(LateDriverList, 13), 13);
    EXPECT_EQ(EffectiveSortKind(LatePickupList, 14), 0);
    // Arrive drop: a job without stops first.
    Push(JobRow(5004, "ready=\"121220260900\"", "<stop sub=\"A\"/><stop sub=\"B\" timead=\"121220260950\"/>"));
    const TListJob &d = *handler->GetJob(5004, TestDay);
    EXPECT_LT(CompareLateRows(LateDeliveryList, 14, 0, a, d), 0);
    EXPECT_GT(CompareLateRows(LateDeliveryList, 14, 1, a, d), 0);

    struct Name {
        int kind, reverse;
        const char *text;
    };
    for (const Name &n : {Name{0, 0, "Minutes Late"}, Name{0, 1, "Minutes Late Ascending"},
                          Name{1, 1, "Job Number Descending"}, Name{3, 0, "Customer Code"},
                          Name{14, 0, "Arrive Drop Time"}, Name{12, 1, "Arrive Pickup Time Descending"},
                          Name{99, 0, "Minutes Late"}})
        EXPECT_EQ(GetSortType(n.kind, n.reverse), QString::fromLatin1(n.text));
}

TEST_F(LateJobsEngineTest, ColumnTablesAndHeaderKinds)
{
    const TLateColumns pu = DefaultLateColumns(false), del = DefaultLateColumns(true);
    ASSERT_EQ(pu.size(), 17u);
    ASSERT_EQ(del.size(), 17u);
    EXPECT_EQ(pu[2].id, 15);
    EXPECT_FALSE(pu[2].enabled);  // "ETD Time" off
    EXPECT_EQ(pu[15].header, QStringLiteral("APTime"));
    EXPECT_EQ(del[15].header, QStringLiteral("PTime"));
    EXPECT_EQ(del[16].caption, QStringLiteral("ADTime"));
    EXPECT_EQ(del[6].width, 20);  // "Priority" of the delivery list
    TLateColumns withEtd = pu;
    withEtd[2].enabled = true;
    const TLateColumns active = ActiveLateColumns(withEtd);
    EXPECT_EQ(active[1].id, 1);
    EXPECT_EQ(active[2].id, 15);  // between the minutes and "Job No"
    EXPECT_EQ(active[3].id, 2);
    EXPECT_EQ(ActiveLateColumns(pu).size(), 16u);
    for (int id : {0, 1, 15, 16})
        EXPECT_EQ(SortKindOfColumn(false, id), 0);
    EXPECT_EQ(SortKindOfColumn(false, 13), 12);
    EXPECT_EQ(SortKindOfColumn(true, 13), 13);
    EXPECT_EQ(SortKindOfColumn(true, 14), 14);
    EXPECT_EQ(SortKindOfColumn(false, 4), 11);
    EXPECT_EQ(DriverJobsSortKind(1), 11);
    EXPECT_EQ(DriverJobsHeader(7), QStringLiteral("Booked"));
    EXPECT_EQ(DriverJobsHeader(12), QString());
}

TEST_F(LateJobsEngineTest, CellTexts)
{
    PrefNoteColCodes = {QStringLiteral("pod")};
    PrefCustomerName = false;
    Push(Late(6001, "121220260930", "pickupbat=\"B\" deliverbat=\"X\" notelist=\"ABC,POD\" userno=\"U1\" "
                                    "pri=\"true\" despno=\"D12\""));
    Push(Late(6002, "111120260930", "pickupbat=\"Q\""));
    const TListJob &j = *handler->GetJob(6001, TestDay);
    const TListJob &k = *handler->GetJob(6002, TestDay);
    TLateTextOptions o;
    o.now = FromQDateTime(TenAm);
    EXPECT_EQ(LateCellText(j, 1, false, o), QStringLiteral("0"));    // ETP 10:00
    o.now += 10.0 / 1440;
    EXPECT_EQ(LateCellText(j, 1, false, o), QStringLiteral("-10"));  // 10 minutes past
    o.now -= 20.0 / 1440;
    EXPECT_EQ(LateCellText(j, 1, false, o), QStringLiteral("10"));
    o.allJobsInPickup = true;                                         // from the required time 09:30
    EXPECT_EQ(LateCellText(j, 1, false, o), QStringLiteral("-20"));
    o.allJobsInDelivery = true;
    EXPECT_EQ(LateCellText(j, 1, true, o), QString());
    o.now = FromQDateTime(TenAm);
    EXPECT_EQ(LateCellText(j, 10, false, o), QStringLiteral("B4 09:30 DE"));
    EXPECT_EQ(LateCellText(k, 10, false, o), QStringLiteral("11/11 09:30"));
    UsaSettings = true;
    EXPECT_EQ(LateCellText(k, 10, false, o), QStringLiteral("11/11 09:30"));
    UsaSettings = false;
    EXPECT_EQ(LateCellText(j, 16, false, o), QStringLiteral("POD"));
    EXPECT_EQ(LateCellText(j, 4, false, o), QStringLiteral("*"));
    EXPECT_EQ(LateCellText(j, 6, false, o), QStringLiteral("D12"));
    EXPECT_EQ(LateCellText(j, 14, true, o), QString());  // no stops: no arrive-drop time
    EXPECT_EQ(LateCellText(j, 15, false, o), QStringLiteral("10:30"));
    EXPECT_EQ(DriverJobsCellText(j, 0, o.now), QStringLiteral("30"));
    PrefNoteColCodes.clear();
}

// A time alone only on today's date: the same day of the month in another
// month or year carries its date.
TEST_F(LateJobsEngineTest, TimeCellsNameTheDateUnlessItIsToday)
{
    const TDateTime now = FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    const struct {
        QDate day;
        bool usa;
        const char *text;
    } cases[] = {
        {QDate(2026, 12, 12), false, "09:30"},
        {QDate(2026, 11, 12), false, "12/11 09:30"},
        {QDate(2025, 12, 12), false, "12/12 09:30"},
        {QDate(2026, 12, 11), false, "11/12 09:30"},
        {QDate(2026, 11, 12), true, "11/12 09:30"},
        {QDate(2026, 12, 12), true, "09:30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + (c.usa ? " US" : ""));
        UsaSettings = c.usa;
        EXPECT_EQ(LateTimeText(FromQDateTime(QDateTime(c.day, QTime(9, 30))), now), QString::fromLatin1(c.text));
    }
    UsaSettings = false;
}

TEST_F(LateJobsEngineTest, RowColourRules)
{
    const TColor grid = 0x111111, text = 0x222222;
    PrefPriorityColour = 0x0000FF;
    PrefHighlightColour = PrefNoColour;
    PrefAdvancedAndPermJobsColour = 0x00FF00;
    PrefPriorityNoteHighlight = PrefNoColour;
    PrefCustomNoteHighlightCode.clear();
    PrefUnallocatedMin1 = 30;
    PrefUnallocatedColour = 0x333333;
    PrefUnallocatedMin2 = -9999;
    PrefUnallocatedColour2 = 0x444444;
    Push(Late(7001, "121220260900", "pri=\"true\""));
    Push(Late(7002, "121220260950", "pri=\"true\" bflags=\"A\""));
    const TDateTime now = FromQDateTime(TenAm);
    const TLateRowColours a = LateRowColours(*handler->GetJob(7001, TestDay), now, {grid, text});
    EXPECT_EQ(a.background, 0x0000FF);
    EXPECT_EQ(a.text, 0x333333);  // 09:00 + 30 min has passed
    const TLateRowColours b = LateRowColours(*handler->GetJob(7002, TestDay), now, {grid, text});
    EXPECT_EQ(b.background, 0x00FF00);  // the advanced rule comes after priority
    EXPECT_EQ(b.text, text);            // 09:50 + 30 min not yet; rule 2 unset
    // Minutes as a time of day: 1500 minutes is one hour, the sign kept.
    EXPECT_DOUBLE_EQ(MinutesAsTimeOfDay(1500), 1.0 / 24);
    EXPECT_DOUBLE_EQ(MinutesAsTimeOfDay(-90), -1.5 / 24);
    PrefPriorityColour = PrefNoColour;
    PrefAdvancedAndPermJobsColour = PrefNoColour;
    PrefUnallocatedMin1 = -9999;
    PrefUnallocatedColour = PrefNoColour;
    PrefUnallocatedColour2 = PrefNoColour;
}

// A long random script of additions, changes and removals pushed through the
// handler: the scan state holds every active row of the handler once, and
// no other, whatever the order of the events.
TEST_F(LateJobsEngineTest, ScanStateFollowsAnyScriptOfPushedEvents)
{
    engine.Attach(handler.get());
    std::mt19937 random(5);
    for (int step = 0; step < 3000; ++step) {
        const int book = 1 + int(random() % 200);
        if (random() % 5 == 0)
            PushRow(*handler, 1, JobRow(book, ""), false);
        else
            Push(Late(book, "121220260" + std::to_string(800 + int(random() % 60) % 60 + 100 * (random() % 2))));
        if (step % 300 != 299)
            continue;
        std::vector<const TListJob *> held(engine.lateJobs.begin(), engine.lateJobs.end());
        std::vector<const TListJob *> live;
        for (const auto &r : handler->_activeJobList)
            live.push_back(r.get());
        std::sort(held.begin(), held.end());
        std::sort(live.begin(), live.end());
        ASSERT_EQ(held, live) << "step " << step;
    }
}

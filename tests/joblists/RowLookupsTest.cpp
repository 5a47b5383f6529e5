// Deadlines, texts and look-ups of a job list row.
#include "JobListTestSupport.h"

#include "core/Highlights.h"
#include "core/ZoneTables.h"
#include "platform/Clock.h"

namespace {

// Fixture for deadline and look-up checks on single rows. The allowance tables and preferences are
// globals that the row methods read, so each test fills them first and then asks a row built by
// MakeReady. Both service tables are emptied before and after each test; an allowance left behind
// would give a service in another test a deadline it should not have.
class RowLookups : public JobListTestBase
{
protected:
    void SetUp() override
    {
        JobListTestBase::SetUp();
        PrefHighlightService.clear();
        LatePickupServices.clear();
    }
    void TearDown() override
    {
        // The tables are emptied before the base teardown, the reverse of SetUp, so the base's own
        // setup still stands while this fixture's entries go.
        PrefHighlightService.clear();
        LatePickupServices.clear();
        JobListTestBase::TearDown();
    }
    // A row ready at 10:00 on the test day.
    static std::unique_ptr<TListJob> MakeReady(int timesup, int delay)
    {
        // Booked at 9:55, five minutes before ready, and numbered 5000, well above the 2000 where
        // booking numbers stop counting as advanced. A sort deadline is therefore shortened only
        // when a test changes one of these or sets the advanced flag.
        auto j = std::make_unique<TListJob>();
        j->book = 5000;
        j->time = At(10, 0);
        j->time_b = At(9, 55);
        j->timesup = timesup;
        j->delay = delay;
        return j;
    }
    static void PickupAllowance(const char *service, int minutes)
    {
        auto h = std::make_shared<THighlightService>();
        h->code = QString::fromLatin1(service);
        h->puminutes = minutes;
        PrefHighlightService.append(h);
    }
    // The entry is filed under the same text it carries in serv, so the key and the entry agree.
    // Tests use it for services that have no entry in PrefHighlightService.
    static void LatePickup(const char *service, int minutes)
    {
        auto e = std::make_shared<TLatePU>();
        e->serv = QString::fromLatin1(service);
        e->min = minutes;
        LatePickupServices.add(e->serv, e);
    }
    // A TDateTime counts in days, so a minute is 1/1440; spans over a day simply carry into the
    // next date.
    static TDateTime Plus(TDateTime t, int minutes) { return t + minutes / 1440.0; }
};

// Times are fractions of a day held in floating point, and two ways of reaching the same moment
// can differ in the last bits. Both sides are rounded to whole seconds (86400 a day) before
// comparing, so a full second's difference still fails.
void ExpectSameMinute(TDateTime actual, TDateTime expected)
{
    EXPECT_EQ(std::llround(actual * 1440 * 60), std::llround(expected * 1440 * 60))
        << TimeStampText(actual, true).toStdString() << " vs " << TimeStampText(expected, true).toStdString();
}

} // namespace

TEST_F(RowLookups, DeliveryDeadlines)
{
    auto p_j = MakeReady(90, 15);
    TListJob &j = *p_j;
    // Allowance and delay are added first: 90 + 15 = 105 minutes gives 11:45. The percentage is
    // taken of that sum, 80% of 105 = 84 minutes, giving 11:24.
    ExpectSameMinute(j.GetETDTime(), At(11, 45));
    ExpectSameMinute(j.GetETDTimePerc(80), At(11, 24));
    ExpectSameMinute(j.GetETDSortTime(), At(11, 45));
    ExpectSameMinute(j.GetETDSortTimePerc(80), At(11, 24));

    // beyond 2880 minutes only the percentage forms answer, uncapped
    auto p_big = MakeReady(3000, 0);
    TListJob &big = *p_big;
    EXPECT_EQ(big.GetETDTime(), 0);
    EXPECT_EQ(big.GetETDSortTime(), 0);
    ExpectSameMinute(big.GetETDTimePerc(100), Plus(At(10, 0), 3000));
    ExpectSameMinute(big.GetETDSortTimePerc(50), Plus(At(10, 0), 1500));

    // whole-minute spans: a day and more keeps its order
    TDateTime last = 0;
    // The totals straddle 24 hours. If whole days were dropped, 1440 minutes would fall back to
    // 10:00 the same day and sort before 1439; the strict comparison with the previous deadline
    // catches that.
    for (int total : {1439, 1440, 1500}) {
        SCOPED_TRACE(total);
        auto p_d = MakeReady(1000, total - 1000);
    TListJob &d = *p_d;
        ExpectSameMinute(d.GetETDTime(), Plus(At(10, 0), total));
        EXPECT_GT(d.GetETDTime(), last);
        last = d.GetETDTime();
    }

    // from the allocation time; none without one
    PrefETDTimeFromAllocation = true;
    auto p_a = MakeReady(60, 0);
    TListJob &a = *p_a;
    // Starts at 7 so the later check for 0 proves that MinutesLeft resets its output even when it
    // returns false.
    int mins = 7;
    EXPECT_EQ(a.GetETDTime(), 0);
    EXPECT_EQ(a.GetETDTimePerc(50), 0);
    EXPECT_EQ(a.GetETDSortTime(), 0);
    EXPECT_EQ(a.GetETDSortTimePerc(50), 0);
    EXPECT_FALSE(a.MinutesLeft(mins));
    EXPECT_EQ(mins, 0);
    a.time_a = At(10, 30);
    ExpectSameMinute(a.GetETDTime(), At(11, 30));
    // Back to counting from the ready time, so that the last check below fails to find a deadline
    // because of the cleared ready time and not because of a missing allocation.
    PrefETDTimeFromAllocation = false;

    // no ready time or no allowance: no deadline
    auto p_none = MakeReady(0, 10);
    TListJob &none = *p_none;
    EXPECT_EQ(none.GetETDTime(), 0);
    EXPECT_FALSE(none.MinutesLeft(mins));
    auto p_noReady = MakeReady(60, 0);
    TListJob &noReady = *p_noReady;
    noReady.time = 0;
    EXPECT_EQ(noReady.GetETDTime(), 0);
}

TEST_F(RowLookups, SortDeadlinesShortenAdvancedJobs)
{
    auto p_j = MakeReady(60, 0);
    TListJob &j = *p_j;
    j.advanced = true;
    // Taking 60 off a 60-minute allowance leaves nothing, so the deadline is the ready time itself
    // and any percentage of it changes nothing.
    AdvancedMinutesOff = 60;
    ExpectSameMinute(j.GetETDSortTime(), At(10, 0));
    EXPECT_EQ(j.GetETDSortTimePerc(50), At(10, 0));
    AdvancedMinutesOff = 20;
    ExpectSameMinute(j.GetETDSortTime(), At(10, 40));
    // The minutes come off before the percentage: 50% of (60 - 20) is 20 minutes, 10:20. The other
    // order would give 30 - 20 = 10 minutes, 10:10.
    ExpectSameMinute(j.GetETDSortTimePerc(50), At(10, 20));
    ExpectSameMinute(j.GetETDTime(), At(11, 0)); // the plain deadline is not shortened
    // a number below today's first booking number counts as advanced
    j.advanced = false;
    // 1999 and 2000 sit on either side of the limit: the comparison is strict, so the first
    // booking number of today is not advanced.
    j.book = 1999;
    ExpectSameMinute(j.GetETDSortTime(), At(10, 40));
    j.book = 2000;
    ExpectSameMinute(j.GetETDSortTime(), At(11, 0));
}

TEST_F(RowLookups, PickupDeadlines)
{
    PickupAllowance("FAST", 30);
    auto p_j = MakeReady(60, 10);
    TListJob &j = *p_j;
    // Lower case on purpose: the service is matched without regard to case. The delay counts here
    // too, 30 + 10 = 40 minutes, and half of that is 20.
    j.rate = "fast";
    ExpectSameMinute(j.GetETPTime(), At(10, 40));
    ExpectSameMinute(j.GetETPTimePerc(50), At(10, 20));

    // the late pick-up table when the service has no allowance
    LatePickup("SLOW", 45);
    LatePickup("HUGE", 4000);
    auto p_s = MakeReady(60, 0);
    TListJob &s = *p_s;
    s.rate = "Slow";
    ExpectSameMinute(s.GetETPTime(), At(10, 45));
    ExpectSameMinute(s.GetETPTimePerc(20), At(10, 9));
    // A table entry of 4000 minutes is found but too long to answer, so the result is 0, the same
    // as for a service found in neither table.
    s.rate = "HUGE";
    EXPECT_EQ(s.GetETPTime(), 0);
    s.rate = "NONE";
    EXPECT_EQ(s.GetETPTime(), 0);
    EXPECT_EQ(s.GetETPSortTime(), 0);

    // an allowance longer than a day keeps its whole days
    PickupAllowance("DAY", 1500);
    auto p_d = MakeReady(60, 0);
    TListJob &d = *p_d;
    d.rate = "DAY";
    ExpectSameMinute(d.GetETPTimePerc(100), Plus(At(10, 0), 1500));
}

TEST_F(RowLookups, PickupSortDeadlinesAndTheFifteenMinuteTest)
{
    PickupAllowance("FAST", 30);
    LatePickup("SLOW", 45);
    AdvancedMinutesOff = 10;
    auto p_j = MakeReady(60, 0);
    TListJob &j = *p_j;
    j.rate = "FAST";
    // In the percentage form a gap of 20 minutes between booking and ready time shortens the
    // allowance as the advanced flag does: 30 - 10 = 20 minutes, 10:20. With the 10-minute gap set
    // below, the full 30 minutes stand.
    j.time_b = At(9, 40); // ready 20 minutes after booking
    ExpectSameMinute(j.GetETPSortTime(), At(10, 30)); // only the percentage form looks at the booking time
    ExpectSameMinute(j.GetETPSortTimePerc(100), At(10, 20));
    j.time_b = At(9, 50);
    ExpectSameMinute(j.GetETPSortTimePerc(100), At(10, 30));
    j.advanced = true;
    ExpectSameMinute(j.GetETPSortTime(), At(10, 20));
    ExpectSameMinute(j.GetETPSortTimePerc(100), At(10, 20));

    auto p_s = MakeReady(60, 5);
    TListJob &s = *p_s;
    s.rate = "SLOW";
    // Booked a full hour ahead, yet the table's 45 minutes plus the delay of 5 stay whole, giving
    // 10:50. Only the advanced flag takes the 10 minutes off.
    s.time_b = At(9, 0);
    ExpectSameMinute(s.GetETPSortTimePerc(100), At(10, 50)); // the table branch has no 15-minute test
    s.advanced = true;
    ExpectSameMinute(s.GetETPSortTime(), At(10, 40));
    ExpectSameMinute(s.GetETPSortTimePerc(100), At(10, 40));
}

TEST_F(RowLookups, MinutesLeftAgainstTheServerClock)
{
    auto p_j = MakeReady(60, 0);
    TListJob &j = *p_j;
    int mins = 0;
    {
        // The deadline is 11:00. A late row still returns true, with the minutes negative; false
        // is kept for rows with no deadline.
        ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(11, 25)));
        EXPECT_TRUE(j.MinutesLeft(mins));
        EXPECT_EQ(mins, -25);
    }
    {
        // 29 minutes 20 seconds remain, which gives 29.
        ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 30, 40)));
        EXPECT_TRUE(j.MinutesLeft(mins));
        EXPECT_EQ(mins, 29) << "fractions dropped";
    }
}

TEST_F(RowLookups, QuantityConfidenceAssetsAndDrivers)
{
    TListJob j;
    EXPECT_EQ(j.GetQTY(), "");
    j.qty = 75;
    // Bases T and M hold minutes and print as hours and minutes, 75 as 1:15, in either case of
    // letter; K prints the bare number.
    j.basis = "t";
    EXPECT_EQ(j.GetQTY(), "1:15");
    j.basis = "M";
    j.qty = 135;
    EXPECT_EQ(j.GetQTY(), "2:15");
    j.basis = "K";
    EXPECT_EQ(j.GetQTY(), "135");

    // The 0 stands for a stop without a confidence and must not be taken as the lowest value. When
    // resize leaves only that stop, the text is empty.
    for (int c : {0, 90, 60}) {
        j.stops.push_back(std::make_unique<TListJobStop>());
        j.stops.back()->geocode_confidence = c;
    }
    EXPECT_EQ(j.GetGetcodeConfidence(), "60%");
    j.stops.resize(1);
    EXPECT_EQ(j.GetGetcodeConfidence(), "");

    auto asset = [](const char *code, const char *cat) {
        auto a = std::make_shared<TAsset>();
        a->code = code;
        a->acat = cat;
        return a;
    };
    EXPECT_EQ(j.truck(0), "");
    // The index counts within one category, not over the whole list: truck(1) skips the trailer
    // and finds C, whose category differs in case. An index past the last match gives an empty
    // text.
    j.assets = {asset("A", "TRUCK"), asset("B", "TRAILER"), asset("C", "truck"), asset("D", "Misc")};
    EXPECT_EQ(j.truck(1), "C");
    EXPECT_EQ(j.truck(2), "");
    EXPECT_EQ(j.trailer(0), "B");
    EXPECT_EQ(j.equip(0), "D");

    // Zeros are empty slots: asking for driver 0 finds nothing though zeros are stored, and the
    // gaps before 9 do not end the search.
    j.mdrno = {0, 0, 7, 0, 0, 9};
    EXPECT_FALSE(j.MultiDriverAlloc(0));
    EXPECT_TRUE(j.MultiDriverAlloc(9));
    EXPECT_FALSE(j.MultiDriverAlloc(8));
}

TEST_F(RowLookups, CountThisCompany)
{
    struct Case {
        int companyCount;
        QList<int> counted;
        int company;
        bool counts;
    } cases[] = {
        {1, {3}, 2, true},                                // one company: always
        {4, {}, 2, true},                                 // nothing counted: every company
        {4, {0, 3}, 3, true},
        {4, {0, 3}, 2, false},
        {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 11, false},   // ten entries still filter
        {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11, true}, // more than ten: every company
    };
    for (const Case &c : cases) {
        CompanyCount = c.companyCount;
        // Cleared for each case so that no company number from a longer list stays behind the new
        // count. In the last case 11 is not among the entries 0 to 10, so only the length of the
        // list can make it count.
        CountedCompanies.fill(0);
        CountedCompanyCount = int(c.counted.size());
        for (int i = 0; i < c.counted.size(); ++i)
            CountedCompanies[size_t(i)] = c.counted[i];
        TListJob j;
        j.company = c.company;
        EXPECT_EQ(j.countThisCompany(), c.counts) << c.companyCount << " " << c.counted.size() << " " << c.company;
    }
}

TEST_F(RowLookups, SmsTextFromTemplates)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(8, 0)));
    auto p_j = MakeReady(60, 0);
    TListJob &j = *p_j;
    j.book = 4711;
    j.time = At(9, 30);
    j.rate = "STD";
    j.fromsub = "Darwin";
    j.fname = "F1";
    j.faddr = "F2";
    j.finstr = "F3";
    j.tosub = "Melbourne";
    j.tname = "T1";
    j.taddr = "T2";
    j.tinstr = "T3";
    j.cref1 = "R1";
    j.cref2 = "R2";
    j.cref4 = "R4";
    // The caller holds tokens itself: they must come out as typed, which shows that inserted text
    // is not searched for tokens again.
    j.caller = "Evil{JOBNO}{CALLER}"; // 19 of its 20 characters
    const QString text = j.GetJobSMSText(
        "{JOBNO}|{JOBNO}|{SERVICE}|{PUSUBURB}|{PUADDRESS1}|{PUADDRESS2}|{PUADDRESS3}|{DELSUBURB}|"
        "{DELADDRESS1}|{DELADDRESS2}|{DELADDRESS3}|{READYTIME}|{REFERENCE1}|{REFERENCE2}|{REFERENCE4}|"
        "{DATE}|{CALLER}|{jobno}|{TRACKING}|{CUSTOMER}|{BRAND}|{DELAY}",
        QString());
    // Repeated tokens are each replaced. Names are case-sensitive, and tokens the method does not
    // fill stay in the text as written.
    EXPECT_EQ(text.toStdString(), "4711|4711|STD|Darwin|F1|F2|F3|Melbourne|T1|T2|T3|Ready:09:30|R1|R2|R4|12/12/2026|"
                    "Evil{JOBNO}{CALLER}|{jobno}|{TRACKING}|{CUSTOMER}|{BRAND}|{DELAY}");
    EXPECT_EQ(j.GetJobSMSText("{TIMESTAMP}", QString()), TimeStampText(Now(), false));
    {
        // 9:45 is past the 9:30 ready time, so the token becomes empty and its "Ready:" label goes
        // with it.
        ScopedLocalClock later(QDateTime(QDate(2026, 12, 12), QTime(9, 45)));
        EXPECT_EQ(j.GetJobSMSText("[{READYTIME}]", QString()), "[]");
    }

    // drops after the second stop go onto lines of their own
    auto addStop = [&](const char *sub) {
        auto s = std::make_unique<TListJobStop>();
        s->sub = sub;
        s->name = QString::fromLatin1(sub) + "-n";
        s->addr = QString::fromLatin1(sub) + "-a";
        s->addr2 = QString::fromLatin1(sub) + "-b";
        j.stops.push_back(std::move(s));
    };
    addStop("P");
    addStop("D1");
    PrefSMSOntoEnable = true;
    const QString onto = "+{DELSUBURB}/{DELADDRESS1}/{DELADDRESS2}/{DELADDRESS3}/{JOBNO}";
    EXPECT_EQ(j.GetJobSMSText("X", onto), "X") << "two stops: no onto lines";
    addStop("D2");
    // The third stop is the first to get a line, led by a carriage return. The onto template is
    // filled from the stop alone, sub, name, addr and addr2 in turn, so {JOBNO} stays unreplaced.
    EXPECT_EQ(j.GetJobSMSText("X", onto), "X\r+D2/D2-n/D2-a/D2-b/{JOBNO}");
    addStop("D3");
    EXPECT_EQ(j.GetJobSMSText("X", onto), "X\r+D2/D2-n/D2-a/D2-b/{JOBNO}\r+D3/D3-n/D3-a/D3-b/{JOBNO}");
    EXPECT_EQ(j.GetJobSMSText("X", QString()), "X");
    PrefSMSOntoEnable = false;
    EXPECT_EQ(j.GetJobSMSText("X", onto), "X");
}

TEST_F(RowLookups, JobFieldHighlightRules)
{
    auto rule = [](int field, const char *text, TColor colour) {
        auto r = std::make_shared<TJFHighlight>();
        r->JFHField = field;
        r->JFHTextMatch = QString::fromLatin1(text);
        r->JFHColour = colour;
        return r;
    };
    TListJob j;
    j.cref1 = "XA1Y";
    j.cref2 = "r2";
    j.caller = "Caller";
    j.userno = "Own";
    j.finstr = "from";
    j.tinstr = "Handle FRAGILE goods";
    j.fstate = "NT";
    // The value returned when no rule applies; a null row gives it too.
    constexpr TColor None = 0x1FFFFFFF;
    EXPECT_EQ(JobFieldHighlightColour(&j), None) << "no rules";
    EXPECT_EQ(JobFieldHighlightColour(nullptr), None);

    // Both rules match this row, so the result depends on list order alone. Texts match anywhere
    // in the field and in any case: "fragile" inside tinstr, "a1" inside cref1.
    PrefJFHighlights = {rule(5, "fragile", 0x0000FF), rule(0, "a1", 0xFF0000)};
    EXPECT_EQ(JobFieldHighlightColour(&j), 0x0000FFu) << "the first rule wins whatever its field";
    // Each rule has its own colour, so a wrong match names its rule. An empty text would otherwise
    // be found in every field; the search must pass over four rules and reach the fifth.
    PrefJFHighlights = {rule(7, "", 1), rule(7, "X", 2), rule(0, "", 3), rule(-1, "A", 4), rule(0, "a1", 5)};
    EXPECT_EQ(JobFieldHighlightColour(&j), 5u) << "notecode, empty texts and unknown fields never match";

    const struct {
        int field;
        const char *text;
    } fields[] = {{0, "xa1"}, {1, "R2"}, {2, "CALL"}, {3, "own"}, {4, "FROM"}, {5, "goods"}, {6, "nt"}};
    // Field numbers 0 to 6 read cref1, cref2, caller, userno, finstr, tinstr and fstate. Each text
    // occurs in just one of them, so a mixed-up number fails, and "absent" shows that the field
    // alone is not enough.
    for (const auto &f : fields) {
        PrefJFHighlights = {rule(f.field, f.text, 0x123456)};
        EXPECT_EQ(JobFieldHighlightColour(&j), 0x123456u) << f.field;
        PrefJFHighlights = {rule(f.field, "absent", 0x123456)};
        EXPECT_EQ(JobFieldHighlightColour(&j), None) << f.field;
    }
}

// The available-jobs list's rules apart from the window: which jobs it
// holds and lists, its orders, totals and detail panel, the address-check
// request and its judgement, and the colours and texts of its cells.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/Colour.h"
#include "core/ReplyJudgement.h"
#include "screens/runsheets/AddressCheck.h"
#include "screens/runsheets/RunSheetJobs.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace {

// Checks the run-sheet rules on rows parsed from short XML strings, with no list window involved.
// RuleRow turns an attribute string and optional stop elements into a TListJob, which goes
// straight to the free functions under test. Those functions depend on global preferences as well
// as their arguments, so the fixture sets the monitored areas and two display switches before its
// tests, and some tests set further globals themselves. Job times hang on 12 December 2026, and
// the current time is passed in where a rule needs it. The address-check tests use no fixture: one
// inspects a built request, the other judges parsed replies.
std::unique_ptr<TListJob> RuleRow(const std::string &attrs, const std::string &stops = "")
{
    // The parsed document is destroyed on return, so the row must not read its node after
    // construction.
    pugi::xml_document doc;
    // The attributes go in unescaped and the callers quote with single quotes, so a value holding
    // a quote, an ampersand or a less-than sign would spoil the XML.
    const std::string text = "<job " + attrs + ">" + stops + "</job>";
    // EXPECT, because ASSERT needs a function returning void. Bad XML fails the test but still
    // yields a row, so later failures may only follow from this one.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return std::make_unique<TListJob>(doc.document_element(), 0);
}

// "ddmmyyyyhhnn" of a day offset from 12 December 2026 at a time.
std::string At(int dayOffset, int hour, int minute = 0)
{
    // Whole days are added to the date and the time is a fraction of a day, so an offset may cross
    // a month or year: At(31, 10, 30) is 12 January 2027, "120120271030".
    return DateTimeToAttr(EncodeDate(2026, 12, 12) + dayOffset + EncodeTime(hour, minute)).toStdString();
}

// The preferences are globals shared with the program's other tests. The area switches are saved
// and put back; the two display switches are simply cleared again, whatever they were before.
class RunSheetRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::copy(std::begin(PrefManifestServArea), std::end(PrefManifestServArea), saved.begin());
        std::fill(std::begin(PrefManifestServArea), std::end(PrefManifestServArea), false);
        PrefManifestServArea[0] = true;    // area 1
        PrefManifestServArea[99] = true;   // area 100
        PrefManShowDropBoxJobs = false;
        PrefManShowOldJobs = false;
        f.today = EncodeDate(2026, 12, 12);
        f.pickerDay = f.today;
        // Indexed by the area number itself, unlike PrefManifestServArea, where area n sits at n -
        // 1. Areas 1 and 100 are therefore on in both.
        f.areaVisible.fill(false);
        f.areaVisible[1] = f.areaVisible[100] = true;
    }
    void TearDown() override
    {
        std::copy(saved.begin(), saved.end(), std::begin(PrefManifestServArea));
        PrefManShowDropBoxJobs = false;
        PrefManShowOldJobs = false;
    }
    // std::copy checks no bounds, so this must be at least as long as PrefManifestServArea.
    std::array<bool, 101> saved{};
    TRunSheetFilter f;
};

// Areas 1 and 100 are the monitored ends of the range; 0 and 101 lie just outside it and must be
// refused, not looked up. Area 2 is not monitored, yet a row with a manid is shown from there.
// Once timea is set, a row in box B depends on the box-jobs switch, while one in box P stays
// hidden even with it on.
TEST_F(RunSheetRules, DisplayTestTakesUnallocatedBoxedAndManifestedJobsOfMonitoredAreas)
{
    struct Case {
        const char *attrs;
        bool boxJobs;
        bool shown;
    };
    const Case cases[] = {
        {"sa='1'", false, true},
        {"sa='100'", false, true},
        {"sa='0'", false, false},
        {"sa='2'", false, false},
        {"sa='101'", false, false},
        {"sa='2' manid='501'", false, true},
        {"sa='1' timea='121220260900' box='B'", false, false},
        {"sa='1' timea='121220260900' box='B'", true, true},
        {"sa='1' timea='121220260900' box='P'", true, false},
    };
    for (const Case &c : cases) {
        PrefManShowDropBoxJobs = c.boxJobs;
        // The temporary row lives until the end of the full expression, so the raw pointer holds
        // for the call.
        EXPECT_EQ(ShouldDisplayRunSheetJob(RuleRow(std::string("book='1' bday='1261212' ") + c.attrs).get()), c.shown)
            << c.attrs << " box jobs " << c.boxJobs;
    }
    EXPECT_FALSE(ShouldDisplayRunSheetJob(nullptr));
}

// Covers the three filters one at a time: each refused case differs from a passing one in the
// company, the area or the day alone.
TEST_F(RunSheetRules, FilterTestByCompanyAreaAndDay)
{
    struct Case {
        const char *name;
        int companyCount, companyIndex;
        bool showOld;
        int pickerOffset;
        bool todaysOnly;
        std::string attrs;
        bool passes;
    };
    const std::string today = "ready='" + At(0, 9) + "' ";
    const std::string yesterday = "ready='" + At(-1, 9) + "' ";
    const std::string tomorrow = "ready='" + At(1, 9) + "' ";
    // With several companies, index 0 takes all and index n takes company n - 1: index 2 passes
    // company 1 and refuses 0. With old jobs off and the picker on today, earlier days pass unless
    // todaysOnly is set; with the picker on tomorrow, today's job is refused. With old jobs on,
    // the job's day must equal the picker's.
    const Case cases[] = {
        {"one company: company test skipped", 1, 3, false, 0, false, today + "sa='1' company='5'", true},
        {"chosen company", 3, 2, false, 0, false, today + "sa='1' company='1'", true},
        {"other company", 3, 2, false, 0, false, today + "sa='1' company='0'", false},
        {"all companies", 3, 0, false, 0, false, today + "sa='1' company='2'", true},
        {"area 0", 1, 0, false, 0, false, today + "sa='0'", false},
        {"area 100", 1, 0, false, 0, false, today + "sa='100'", true},
        {"area unticked", 1, 0, false, 0, false, today + "sa='5'", false},
        {"yesterday, today only ticked", 1, 0, false, 0, true, yesterday + "sa='1'", false},
        {"yesterday, box clear", 1, 0, false, 0, false, yesterday + "sa='1'", true},
        {"today, today only ticked", 1, 0, false, 0, true, today + "sa='1'", true},
        {"tomorrow, picker today", 1, 0, false, 0, false, tomorrow + "sa='1'", false},
        {"tomorrow, picker tomorrow", 1, 0, false, 1, false, tomorrow + "sa='1'", true},
        {"today, picker tomorrow", 1, 0, false, 1, false, today + "sa='1'", false},
        {"old jobs on: picker day only", 1, 0, true, 0, false, yesterday + "sa='1'", false},
        {"old jobs on, picker yesterday", 1, 0, true, -1, false, yesterday + "sa='1'", true},
        {"old jobs on, picker yesterday, today's job", 1, 0, true, -1, false, today + "sa='1'", false},
    };
    for (const Case &c : cases) {
        // Every field that the cases vary is set again each time, since one filter serves the
        // whole loop.
        f.companyCount = c.companyCount;
        f.companyIndex = c.companyIndex;
        f.showOldJobs = c.showOld;
        // The picker carries 15:00 while the jobs are ready at 09:00, so a rule comparing times
        // instead of whole days would fail here.
        f.pickerDay = f.today + c.pickerOffset + EncodeTime(15, 0);
        f.todaysOnly = c.todaysOnly;
        EXPECT_EQ(RunSheetJobPassesFilters(*RuleRow("book='1' bday='1261212' " + c.attrs), f), c.passes) << c.name;
    }
}

// Order -1 goes by service area, then ready time, and the other orders fall back to it on a tie.
// The rows are made to tie on purpose: a and c share a client apart from case, a and b share a
// piece count.
TEST_F(RunSheetRules, OrdersFallBackToServiceAreaAndReadyTime)
{
    auto a = RuleRow("book='3' sa='2' ready='" + At(0, 9) + "' client='abc' bflags='c' pcs='5'");
    auto b = RuleRow("book='1' sa='1' ready='" + At(0, 10) + "' client='ABD' bflags='d' pcs='5'");
    auto c = RuleRow("book='2' sa='1' ready='" + At(0, 8) + "' client='Abc' bflags='' pcs='2'");
    auto d = RuleRow("book='4' sa='3' ready='" + At(0, 8) + "' client='x' bflags='cd' pcs='9'");
    struct Case {
        int order;
        const TListJob *x, *y;
        // The expected sign: -1 when x comes before y, 1 when it comes after.
        int sign;
    };
    const Case cases[] = {
        {-1, c.get(), b.get(), -1},  // same area, earlier first
        {-1, b.get(), a.get(), -1},  // lower area first
        {1, b.get(), c.get(), -1},   // by number
        {2, a.get(), c.get(), 1},    // "abc" = "Abc": the tie goes by area
        {2, c.get(), b.get(), -1},   // "Abc" < "ABD" without case
        {10, a.get(), b.get(), 1},   // equal pieces: area 2 after area 1
        {10, c.get(), a.get(), -1},
        {0, c.get(), a.get(), -1},   // no mark first
        {0, b.get(), a.get(), -1},   // "d" alone before "c"
        {0, a.get(), d.get(), -1},   // "c" before "c" and "d"
    };
    for (const Case &k : cases) {
        // Only the sign is compared, so the function may return a difference of any size.
        const int r = CompareRunSheetJobs(*k.x, *k.y, k.order);
        EXPECT_EQ((r > 0) - (r < 0), k.sign) << "order " << k.order << " " << k.x->book << " vs " << k.y->book;
    }
    // Column 16 has an order of its own; 17 and 18 give -1, the area and ready-time order.
    EXPECT_EQ(RunSheetSortOrderOfColumn(16), 16);
    EXPECT_EQ(RunSheetSortOrderOfColumn(17), -1);
    EXPECT_EQ(RunSheetSortOrderOfColumn(18), -1);
}

// Dead weight is summed before it is divided: 1500 + 2600 = 4100 gives 4, whereas rounding each
// row first would give 2 + 3 = 5 and cutting each would give 1 + 2 = 3. The volume of 12000000 is
// left out, so 0.25 alone remains.
TEST_F(RunSheetRules, TotalsLeaveOutHugeValuesAndDivideDeadWeight)
{
    auto a = RuleRow("book='1' pcs='2' wgt='10' dwgt='1500' vol='12000000' qty='3'");
    auto b = RuleRow("book='2' pcs='3' wgt='20' dwgt='2600' vol='0.25' qty='1'");
    const TRunSheetTotals t = RunSheetTotals({a.get(), b.get()});
    EXPECT_EQ(t.pieces, 5);
    EXPECT_EQ(t.weight, 30);
    EXPECT_EQ(t.deadWeight, 4);
    EXPECT_EQ(t.VolumeText(), QStringLiteral("0.250"));
    EXPECT_EQ(t.chargeQty, 4);
    // Neither row has stop elements, yet the count is 2.
    EXPECT_EQ(t.stops, 2);
    // An empty list gives no volume text at all, not "0.000".
    EXPECT_EQ(RunSheetTotals({}).VolumeText(), QString());
}

TEST_F(RunSheetRules, DetailPanelShowsThePickupOrDeliverySide)
{
    const std::string instr(95, 'x');
    // The y in bflags selects the pickup side. The instructions are 62 characters long, so they
    // fill two lines of 30 and leave "cc" for the last.
    auto y = RuleRow("book='7' serv='EXP' bflags='cy' froms='RICHMOND' fname='Acme' faddr='1 A St' finstr='"
                     + std::string(30, 'a') + std::string(30, 'b') + "cc' tos='CARLTON' tname='Bee'",
                 "<s sub='RICHMOND' handletime='5' handletimemod='2' lat='-37.8' long='144.9'/><s sub='CARLTON'/>");
    TRunSheetDetail d = RunSheetDetail(y.get());
    EXPECT_EQ(d.jobNo, QStringLiteral("7"));
    EXPECT_EQ(d.service, QStringLiteral("EXP"));
    EXPECT_TRUE(d.suburb.startsWith(QStringLiteral("PICKUP FROM - RICHMOND ")));
    EXPECT_EQ(d.address[0], QStringLiteral("Acme"));
    EXPECT_EQ(d.address[1], QStringLiteral("1 A St"));
    EXPECT_EQ(d.address[2], QString(30, QLatin1Char('a')));
    EXPECT_EQ(d.address[3], QString(30, QLatin1Char('b')));
    EXPECT_EQ(d.address[4], QStringLiteral("cc"));
    // The two handling times of the stop are added: 5 + 2 = 7.
    EXPECT_EQ(d.handling, QStringLiteral("Handling Time: 7 mins"));
    EXPECT_TRUE(d.location.startsWith(QStringLiteral("Location: "))) << d.location.toStdString();

    // Without the y the delivery side is shown, which takes its handling time and location from
    // the second stop. This row has only one, and the first stop's 5 minutes must not appear in
    // its place.
    auto n = RuleRow("book='8' bflags='c' tos='CARLTON' tname='Bee' taddr='2 B St'", "<s sub='RICHMOND' handletime='5'/>");
    d = RunSheetDetail(n.get());
    EXPECT_TRUE(d.suburb.startsWith(QStringLiteral("CARLTON ")));
    EXPECT_EQ(d.address[0], QStringLiteral("Bee"));
    EXPECT_TRUE(d.handling.isEmpty());  // one stop: no second stop to show
    EXPECT_TRUE(d.location.isEmpty());
    // With no job the panel comes back empty.
    d = RunSheetDetail(nullptr);
    EXPECT_TRUE(d.jobNo.isEmpty() && d.suburb.isEmpty());
}

TEST_F(RunSheetRules, CellTextsAsTabled)
{
    const TDateTime now = EncodeDate(2026, 12, 12) + EncodeTime(12, 0);
    // Set here because the fixture does not touch these two; they choose what columns 2 and 3
    // show.
    PrefCustomerName = false;
    PrefManShowSMSNumber = false;
    auto j = RuleRow("book='1090' client='ACME' cname='Acme Foods' userno='U1' sms='0400' driver='0' despno='12' "
                 "dwgt='999' vol='0' pcs='0' ready='" + At(0, 9, 5) + "' pickupbat='B' deliverbat='D' timeb='"
                 + At(31, 10, 30) + "'");
    EXPECT_EQ(RunSheetCellText(*j, 1, now), QStringLiteral("1090"));
    EXPECT_EQ(RunSheetCellText(*j, 2, now), QStringLiteral("ACME"));
    EXPECT_EQ(RunSheetCellText(*j, 3, now), QStringLiteral("U1"));
    // Driver 0 leaves the cell blank although despno is 12. The row with driver 4 below shows its
    // despno as text, leading zeros kept.
    EXPECT_EQ(RunSheetCellText(*j, 6, now), QString());
    EXPECT_EQ(RunSheetCellText(*j, 10, now), QString());
    // This column prints its zero, where columns 10 and 13 go blank.
    EXPECT_EQ(RunSheetCellText(*j, 12, now), QStringLiteral("0"));
    EXPECT_EQ(RunSheetCellText(*j, 13, now), QString());
    // The ready time stands between the texts for the two codes, B giving "B4" and D giving "DE".
    // A blank deliverbat, as in the last row below, leaves no trailing space.
    EXPECT_EQ(RunSheetCellText(*j, 15, now), QStringLiteral("B4 09:05 DE"));
    // Same day of the month a month later: the whole date differs.
    EXPECT_EQ(RunSheetCellText(*j, 16, now), QStringLiteral("12/01 10:30"));
    PrefCustomerName = true;
    PrefManShowSMSNumber = true;
    EXPECT_EQ(RunSheetCellText(*j, 2, now), QStringLiteral("Acme Foods"));
    EXPECT_EQ(RunSheetCellText(*j, 3, now), QStringLiteral("0400"));
    // The heading follows the same preference as the cells beneath it, so the two cannot disagree.
    EXPECT_EQ(RunSheetHeading(3), QStringLiteral("SMS No"));
    PrefCustomerName = false;
    PrefManShowSMSNumber = false;
    EXPECT_EQ(RunSheetHeading(3), QStringLiteral("Own No"));
    EXPECT_EQ(RunSheetHeading(17), QStringLiteral("LC%"));
    auto k = RuleRow("book='1' driver='4' despno='0004' vol='1.5' pickupbat='A' deliverbat=' ' ready='" + At(0, 9) + "'");
    EXPECT_EQ(RunSheetCellText(*k, 6, now), QStringLiteral("0004"));
    EXPECT_EQ(RunSheetCellText(*k, 13, now), QStringLiteral("1.500"));
    EXPECT_EQ(RunSheetCellText(*k, 15, now), QStringLiteral("AF 09:00"));
}

TEST_F(RunSheetRules, RowColoursInRuleOrder)
{
    // Grid, font and preference colours all differ, so a result shows which rule won.
    const TColor grid = 15793151, font = 8388608;
    PrefPriorityColour = 255;
    PrefHighlightColour = 65280;
    PrefAdvancedAndPermJobsColour = 16711680;
    struct Case {
        const char *attrs;
        TColor bg;
    };
    // The rows add one mark at a time to show precedence: hlght beats pri, and the A flag beats
    // both. The vemo case beats pri with a colour that none of the three preferences holds.
    const Case cases[] = {
        {"book='1'", grid},
        {"book='1' pri='True'", 255},
        {"book='1' pri='True' hlght='True'", 65280},
        {"book='1' pri='True' hlght='True' bflags='A'", 16711680},
        {"book='1' pri='True' vemo='rtg'", 10677378},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunSheetRowBackground(*RuleRow(c.attrs), grid), c.bg) << c.attrs;
    // PrefNoColour switches a rule off, so the priority row falls back to the grid colour.
    PrefPriorityColour = PrefNoColour;
    EXPECT_EQ(RunSheetRowBackground(*RuleRow("book='1' pri='True'"), grid), grid);
    PrefHighlightColour = PrefNoColour;
    PrefAdvancedAndPermJobsColour = PrefNoColour;

    // Font: 30 and 60 minutes; 1500 minutes acts as 60.
    const TDateTime now = EncodeDate(2026, 12, 12) + EncodeTime(12, 0);
    PrefUnallocatedMin1 = 30;
    PrefUnallocatedMin2 = 60;
    PrefUnallocatedColour = 111;
    PrefUnallocatedColour2 = 222;
    // At noon a job ready at 11:15 has waited 45 minutes, past the first limit only; 10:30 makes
    // 90 minutes, past both; 11:50 makes 10, past neither.
    EXPECT_EQ(RunSheetRowFont(*RuleRow("book='1' ready='" + At(0, 11, 15) + "'"), font, now), 111);
    EXPECT_EQ(RunSheetRowFont(*RuleRow("book='1' ready='" + At(0, 10, 30) + "'"), font, now), 222);
    EXPECT_EQ(RunSheetRowFont(*RuleRow("book='1' ready='" + At(0, 11, 50) + "'"), font, now), font);
    // 90 minutes is far short of 1500, so the second colour can only come from the limit being
    // taken as 60.
    PrefUnallocatedMin2 = 1500;
    EXPECT_EQ(RunSheetRowFont(*RuleRow("book='1' ready='" + At(0, 10, 30) + "'"), font, now), 222);
    // Unset colours never apply.
    PrefUnallocatedColour2 = PrefNoColour;
    // With the second colour unset, the same 90-minute job drops back to the first colour, not to
    // the plain font.
    EXPECT_EQ(RunSheetRowFont(*RuleRow("book='1' ready='" + At(0, 10, 30) + "'"), font, now), 111);
    // These globals outlive the test, so its limits and colours are not left in force for later
    // ones.
    PrefUnallocatedMin1 = PrefUnallocatedMin2 = -9999;
    PrefUnallocatedColour = PrefUnallocatedColour2 = PrefNoColour;

    // Selection, column 5 in the job's colour, contact marks.
    TRowState sel;
    sel.selected = true;
    auto j = RuleRow("book='1' colour='R' bflags='cya' cref2='R2'");
    TCellStyle st = RunSheetCellStyle(j.get(), 5, sel, grid, font, now);
    EXPECT_EQ(st.background, ColorToQColor(RunSheetSelectedColour));
    EXPECT_TRUE(st.bold);
    // TColor keeps red in its low byte, so 0x0000FF is red. The job's colour holds in column 5
    // even on a selected row.
    EXPECT_EQ(st.foreground, ColorToQColor(0x0000FF));
    EXPECT_EQ(st.text, QStringLiteral("R2"));
    // Column 0 carries the contact marks and no text.
    st = RunSheetCellStyle(j.get(), 0, TRowState{}, grid, font, now);
    EXPECT_EQ(st.balls[0], TContactBall::Green);
    EXPECT_EQ(st.balls[1], TContactBall::None);
    EXPECT_EQ(st.balls[3], TContactBall::Yellow);
    EXPECT_TRUE(st.text.isEmpty());
    auto white = RuleRow("book='1' colour='' cref2='R2'");
    EXPECT_FALSE(RunSheetCellStyle(white.get(), 5, TRowState{}, grid, font, now).bold);
    // A row without a job is drawn as an empty cell in the grid colour.
    st = RunSheetCellStyle(nullptr, 3, TRowState{}, grid, font, now);
    EXPECT_EQ(st.background, ColorToQColor(grid));
    EXPECT_TRUE(st.text.isEmpty());
}

// ---- the address check ---------------------------------------------------------

TEST(RunSheetAddressCheck, RequestFormAndStopChoice)
{
    // The operator's name is a global that the request carries as its user attribute.
    OperatorName = QStringLiteral("sarah");
    // The confidences 81, 80 and 0 bracket the limit: stop 0 is left out, while stops 1 and 2 are
    // sent. This row has a timea, so its driver goes along.
    auto multi = RuleRow("book='1085' bday='1261212' sa='3' driver='7' timea='121220260900' company='0'",
                     "<s sub='A' name='N0' addr='a0' addr2='b0' subno='0' pcode='3000' stopid='5400' "
                     "geocode_confidence='81'/>"
                     "<s sub='B' name='N1' addr='a1' subno='0' pcode='3001' stopid='5401' geocode_confidence='80'/>"
                     "<s sub='C' name='N2' subno='0' pcode='3002' stopid='5402' geocode_confidence='0'/>");
    // Its confidence of 0 would qualify, but a job with a single stop is not sent.
    auto single = RuleRow("book='1086' bday='1261212' sa='3'", "<s sub='A' geocode_confidence='0'/>");
    // Driver 7 is given without a timea, so the request must carry no driver attribute for this
    // job.
    auto noDriver = RuleRow("book='1087' bday='1261212' sa='3' driver='7'",
                        "<s sub='A' geocode_confidence='0'/><s sub='B' geocode_confidence='0'/>");
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    BuildBulkAddressCheck(root, {multi.get(), single.get(), noDriver.get()});
    pugi::xml_node cmd = root.child("address");
    EXPECT_STREQ(cmd.attribute("command").value(), "check");
    EXPECT_STREQ(cmd.attribute("user").value(), "sarah");
    std::vector<std::string> sent;
    // A missing driver attribute is written as "-", which tells it apart from one that is present
    // but empty.
    for (pugi::xml_node a = cmd.child("address"); a; a = a.next_sibling("address"))
        sent.push_back(std::string(a.attribute("book").value()) + "/" + a.attribute("stopno").value() + "/"
                       + (a.attribute("driver") ? a.attribute("driver").value() : "-"));
    // Jobs keep the order of the list and stops their order within the job, numbered from 0.
    EXPECT_EQ(sent, (std::vector<std::string>{"1085/1/7", "1085/2/7", "1087/0/-", "1087/1/-"}));
    pugi::xml_node first = cmd.child("address");
    EXPECT_STREQ(first.attribute("bday").value(), "1261212");
    EXPECT_STREQ(first.attribute("servarea").value(), "3");
    EXPECT_STREQ(first.attribute("stopid").value(), "5401");
    // The stop's name goes out as address1 and its street as address2.
    EXPECT_STREQ(first.attribute("address1").value(), "N1");
    EXPECT_STREQ(first.attribute("address2").value(), "a1");
    EXPECT_STREQ(first.attribute("suburb").value(), "B");
    EXPECT_STREQ(first.attribute("postcode").value(), "");  // no suburb: no postcode text

    pugi::xml_document none;
    // An empty list still produces the command element, with nothing inside it.
    BuildBulkAddressCheck(none.append_child("qiv"), {});
    EXPECT_TRUE(none.document_element().child("address"));
    EXPECT_FALSE(none.document_element().child("address").first_child());

    // The y flag picks the pickup, stop 0; without it the delivery, stop 1. A job with one stop
    // gives -1, so a caller must test for that before using the number as an index.
    EXPECT_EQ(SingleCheckStop(*RuleRow("book='1' bflags='cy'", "<s/><s/>")), 0);
    EXPECT_EQ(SingleCheckStop(*RuleRow("book='1' bflags='c'", "<s/><s/>")), 1);
    EXPECT_EQ(SingleCheckStop(*single), -1);
    pugi::xml_document one;
    // With the last argument false the postcode is filled in, where the bulk request left it blank
    // for this same stop.
    AddAddressCheckStop(one.append_child("address"), *multi, 1, false);
    EXPECT_STREQ(one.document_element().child("address").attribute("postcode").value(), "3001");
}

// JudgeReply reads the reply for the named section and AddressCheckFailure turns the verdict into
// a message, an empty one meaning success.
TEST(RunSheetAddressCheck, OnlyASuccessStatusIsSuccess)
{
    struct Case {
        const char *reply;
        bool sent;
        const char *reason;   // empty: done
    };
    // SUCCESS counts in either case, but a command of ERROR overrides it. A refusal is explained
    // by the server's reason or message where there is one, otherwise by quoting its status. The
    // last two rows hold the same reply and differ only in sent, which separates a missing section
    // from no reply at all.
    const Case cases[] = {
        {"<qiv><address command='check' STATUS='SUCCESS'/></qiv>", true, ""},
        {"<qiv><address command='check' STATUS='success'/></qiv>", true, ""},
        {"<qiv><address command='check' STATUS='FAILED' reason='geocoder down'/></qiv>", true, "geocoder down"},
        {"<qiv><address command='check' STATUS='LOCKED'/></qiv>", true, "the server answered \"LOCKED\""},
        {"<qiv><address command='check' STATUS='ERROR' message='no such stop'/></qiv>", true, "no such stop"},
        {"<qiv><address command='ERROR' STATUS='SUCCESS'/></qiv>", true, "the server could not carry out \"address\""},
        {"<qiv><address command='check'/></qiv>", true, "the server's reply to \"address\" gave no status"},
        {"<qiv><version/></qiv>", true, "the server's reply has no \"address\" section"},
        {"<qiv/>", true, "the server's reply has no \"address\" section"},
        {"<qiv/>", false, "no reply from the server"},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        // ASSERT, since judging a reply that did not parse would say nothing about the rule.
        ASSERT_TRUE(doc.load_string(c.reply));
        const QString failure =
            AddressCheckFailure(JudgeReply({QStringLiteral("address")}, doc.document_element(), c.sent));
        if (!*c.reason) {
            EXPECT_TRUE(failure.isEmpty()) << c.reply << " " << failure.toStdString();
        } else {
            // Each failure opens with the same fixed line, and the reason follows after a CR LF.
            EXPECT_EQ(failure, QStringLiteral("Failed to validate addresses\r\n") + QLatin1String(c.reason)) << c.reply;
        }
    }
}

} // namespace

// The pricing summary's rules without a window: docket records made into
// rows, the spans a range is read in, the column texts and orders, the
// margin, the notes listed, the cell colours in order of precedence, the
// grid edits with the instant-price elements they become, and the rows kept
// by key and found again at each use.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "screens/pricing/PricingRows.h"
#include "screens/pricing/SummaryRows.h"

#include <QColor>
#include <QLocale>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the summary's row functions by direct calls and compares plain results. Docket records
// are written as attribute strings, which Row parses and hands to DocketToSummaryRow; the other
// tests fill TListJob objects by hand. The fixture resets the default locale and UsaSettings
// before each of its tests, while the preference globals the colour test assigns keep their last
// values. Edits run through Commit, which applies them to a copy of the row and flattens the
// resulting element to text. The sorting and keyed-row tests use plain TEST, so the fixture's
// reset does not run for them.
std::unique_ptr<TListJob> Row(const std::string &attrs, bool pod = false)
{
    // The document dies when this function returns, so the tests read the row after its record has
    // gone; nothing in a row may point back into the XML.
    pugi::xml_document doc;
    const std::string text = "<record " + attrs + "/>";
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function has
    // to return a row.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return DocketToSummaryRow(doc.document_element(), pod);
}

class PricingRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both settings are process-wide, so a value left behind by another test would change how
        // texts, times and amounts come out here.
        QLocale::setDefault(QLocale::c());
        UsaSettings = false;
    }
};

TEST_F(PricingRowsTest, DocketsBecomeRowsWithTheirMoneyTimesAndCuts)
{
    auto r = Row("d_doc=\"4711\" d_docday=\"1261210\" d_basis=\"TXYZ\" d_driv=\"12\" d_pay=\"12345\" d_dlevy=\"250\" "
                 "d_chg=\"1000\" d_levy=\"99.5\" wtpu=\"5\" wtdel=\"7\" d_amount=\"90\" d_apflg=\"Y\" d_dpflg=\"\" "
                 "d_client=\"  ACME CORPORATION OF MELBOURNE  \" d_custname=\"Acme Corporation of Melbourne\" "
                 "d_from=\"A VERY LONG SUBURB NAME THAT GOES ON\" d_to=\" CARLTON \" d_rate=\"STANDARDRATE\" "
                 "d_sender=\"A sender whose name is far too long\" d_userno=\"U12345678901234567890\" "
                 "d_t_del=\"10122026113000\" d_t_pod=\"01011970000000\" d_bookedfor=\"10122026090000\"");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->book, 4711);
    EXPECT_EQ(r->bday, 1261210);
    EXPECT_EQ(r->drno, 12);
    // Raw money counts ten-thousandths: 12345 cents are 1234500 raw. The levy of 250 cents adds
    // 25000, which gives the nett 1259500 below.
    EXPECT_EQ(r->baseCost, Money::FromRaw(1234500));
    EXPECT_EQ(r->pay, r->baseCost);
    EXPECT_EQ(r->nettCost, Money::FromRaw(1259500)) << "125.95";
    EXPECT_EQ(r->baseCharge, Money(10));
    // 1000 cents are 100000 raw and the levy of 99.5 cents is 9950, so the sum is 109950. Rounding
    // the levy to whole cents would lose the half cent.
    EXPECT_EQ(r->nettCharge, Money::FromRaw(109950)) << "10.995";
    EXPECT_EQ(r->wtpu, 5);
    EXPECT_EQ(r->wtdel, 7);
    EXPECT_EQ(r->qty, 90);
    EXPECT_TRUE(r->invoiced);
    EXPECT_FALSE(r->paid);
    // Cuts: basis 3, customer 20 (trimmed first), suburb 30, rate 10, names 31, user 20.
    EXPECT_EQ(r->basis.str(), QStringLiteral("TXY"));
    // The 20th character is the space after "OF". Trimming runs before the cut, so a space exposed
    // by the cut stays in the text.
    EXPECT_EQ(r->client.str(), QStringLiteral("ACME CORPORATION OF "));
    EXPECT_EQ(r->CustName.str(), QStringLiteral("Acme Corporation of "));
    EXPECT_EQ(r->fromsub.str(), QStringLiteral("A VERY LONG SUBURB NAME THAT G"));
    EXPECT_EQ(r->tosub.str(), QStringLiteral("CARLTON"));
    EXPECT_EQ(r->rate.str(), QStringLiteral("STANDARDRA"));
    // The sender has 35 characters and the user number 21, so both are long enough for the cut to
    // show.
    EXPECT_EQ(r->fname.str().length(), 31);
    EXPECT_EQ(r->userno.str().length(), 20);
    EXPECT_TRUE(r->stops.empty());
    EXPECT_EQ(r->fromsystem, 0);
    EXPECT_EQ(r->sa, 0);
    EXPECT_EQ(r->servarea, 0);
    // Record times are written day first, ddMMyyyyHHmmss: 10122026090000 is 10 December 2026,
    // 09:00.
    EXPECT_EQ(r->time, EncodeDateTime(2026, 12, 10, 9, 0));

    // Completion: the POD time only with the setting and a year after 1970.
    struct Case { const char *attrs; bool setting; TDateTime done; } cases[] = {
        {"d_t_del=\"10122026113000\" d_t_pod=\"10122026112000\"", true, EncodeDateTime(2026, 12, 10, 11, 20)},
        {"d_t_del=\"10122026113000\" d_t_pod=\"10122026112000\"", false, EncodeDateTime(2026, 12, 10, 11, 30)},
        {"d_t_del=\"10122026113000\" d_t_pod=\"31121970230000\"", true, EncodeDateTime(2026, 12, 10, 11, 30)},
        {"d_t_del=\"10122026113000\"", true, EncodeDateTime(2026, 12, 10, 11, 30)},
    };
    // The third case has a POD at the very end of 1970 and still falls back to the delivery time:
    // the rule looks at the year, so the whole of 1970 counts as unset, not just the zero time.
    for (const Case &c : cases)
        EXPECT_EQ(Row(c.attrs, c.setting)->time_c, c.done) << c.attrs << " setting " << c.setting;

    // A linked docket gives no row; a record without attributes a row of zeros.
    EXPECT_FALSE(Row("d_doc=\"1\" d_blink=\"1\""));
    // The value of d_blink decides, not its presence: "0" still yields a row.
    EXPECT_TRUE(Row("d_doc=\"1\" d_blink=\"0\""));
    auto empty = Row("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->book, 0);
    EXPECT_EQ(empty->nettCharge, Money());

    // Records in other attribute orders, one after another, and a repeated
    // name (its first value counts) read as each attribute looked up by name.
    struct Order { const char *attrs; int book, bday, chg; } orders[] = {
        {"d_doc=\"5\" d_docday=\"1261210\" d_chg=\"100\"", 5, 1261210, 100},
        {"d_chg=\"200\" d_doc=\"6\" d_docday=\"1261211\"", 6, 1261211, 200},
        {"d_docday=\"1261212\" d_other=\"x\" d_doc=\"7\"", 7, 1261212, 0},
        {"d_doc=\"8\" d_doc=\"9\" d_docday=\"1261213\" d_chg=\"300\" d_chg=\"400\"", 8, 1261213, 300},
        {"d_doc=\"10\" d_docday=\"1261214\" d_chg=\"500\"", 10, 1261214, 500},
    };
    // The order of the cases matters. The shuffled records would be misread if positions were
    // carried over from the record before, the third must give a charge of 0 rather than the 200
    // read just earlier, and the last must not be disturbed by the doubled names before it.
    for (const Order &o : orders) {
        auto r = Row(o.attrs);
        ASSERT_TRUE(r) << o.attrs;
        EXPECT_EQ(r->book, o.book) << o.attrs;
        EXPECT_EQ(r->bday, o.bday) << o.attrs;
        EXPECT_EQ(r->chg, Money::FromCents(o.chg)) << o.attrs;
    }
}

TEST_F(PricingRowsTest, RangesAreReadInSpansOfThreeDays)
{
    // Spans are day offsets from the first day with both ends included. For 4 days the last day is
    // offset 3, so a full span 0 to 2 is followed by the single day 3 to 3.
    struct Case { int days; std::vector<std::pair<int, int>> spans; } cases[] = {
        {1, {{0, 0}}},
        {3, {{0, 2}}},
        {4, {{0, 2}, {3, 3}}},
        {30, {{0, 2}, {3, 5}, {6, 8}, {9, 11}, {12, 14}, {15, 17}, {18, 20}, {21, 23}, {24, 26}, {27, 29}}},
        {0, {}},   // the last day before the first
        {-5, {}},
    };
    const TDateTime first = EncodeDate(2026, 11, 1);
    for (const Case &c : cases) {
        TDateTime current = first + 0.5;  // a time of day does not matter
        const TDateTime last = first + c.days - 1;
        std::vector<std::pair<int, int>> got;
        TDateTime from = 0, to = 0;
        // The call moves `current` past the span it hands out, so the same variable has to be
        // passed each time; false means the range is used up and ends the loop.
        while (NextDocketSpan(current, last, from, to))
            got.emplace_back(int(from - first), int(to - first));
        EXPECT_EQ(got, c.spans) << c.days << " days";
    }
}

TEST_F(PricingRowsTest, ColumnTextsAndOrders)
{
    TListJob a, b;
    a.book = 20;
    a.bday = 1261210;
    a.rate = QStringLiteral("VIP");
    a.extra[1] = QStringLiteral("DG");
    a.extra[3] = QStringLiteral("TL");
    a.basis = QStringLiteral("T");
    a.qty = 249;
    a.nettCharge = Money(100);
    a.nettCost = Money(90);
    a.time_ap = EncodeDateTime(2026, 12, 10, 9, 5);
    b.book = 10;
    b.bday = 1261211;
    b.nettCharge = Money(0);
    b.nettCost = Money(20);
    b.basis = QStringLiteral("D");
    b.qty = 249;

    EXPECT_EQ(SummaryCellText(a, 0), QStringLiteral("20"));
    // The empty extra[2] between the two filled ones is skipped, leaving no doubled slash.
    EXPECT_EQ(SummaryCellText(a, 6), QStringLiteral("VIP/DG/TL"));
    // 249 minutes / 60 = 4.15 hours. Row b has the same quantity but basis D, so its cell stays
    // empty.
    EXPECT_EQ(SummaryCellText(a, 13), QStringLiteral("4.15"));
    EXPECT_EQ(SummaryCellText(b, 13), QString()) << "only hourly rows";
    EXPECT_EQ(SummaryCellText(a, 11), QStringLiteral("09:05"));
    EXPECT_EQ(SummaryCellText(a, 12), QString()) << "no stops";
    EXPECT_EQ(SummaryCellText(a, 18), MoneyText(Money(10)));
    // (100 - 90) / 100 = 10%. Row b has a charge of 0, which leaves nothing to divide by, so both
    // of its margin cells show a dash.
    EXPECT_EQ(SummaryCellText(a, 19), QStringLiteral("10%"));
    EXPECT_EQ(SummaryCellText(b, 18), QStringLiteral("-"));
    EXPECT_EQ(SummaryCellText(b, 19), QStringLiteral("-"));

    // Margin % orders by the amount: a (10.00) after b (-20.00) though b shows "-".
    EXPECT_GT(CompareSummaryRows(a, b, 19), 0);
    // Ties: by job number, then by day.
    TListJob c;
    c.Assign(a);
    c.bday = 1261209;
    EXPECT_LT(CompareSummaryRows(c, a, 3), 0) << "same customer and job: the earlier day first";
    // A result of 0 leaves two days of one job as ties in this column, so their order after
    // sorting depends on the sort being stable.
    EXPECT_EQ(CompareSummaryRows(c, a, 0), 0) << "the job column compares the number alone";
    EXPECT_EQ(CompareSummaryRows(a, b, 7), 0) << "waits do not sort";
    // Together the two lists cover kinds 0 to 19 without overlap; a kind that changes sides has to
    // move from one list to the other.
    for (int kind : {7, 8, 9, 11, 12, 13})
        EXPECT_FALSE(SummaryKindSorts(kind)) << kind;
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 10, 14, 15, 16, 17, 18, 19})
        EXPECT_TRUE(SummaryKindSorts(kind)) << kind;
    EXPECT_EQ(SummaryColumnKind(QStringLiteral("Margin %")), 19);
}

// Hours and margin percentages are "0.##" texts: the workstation's decimal
// point, never a thousands separator.
TEST_F(PricingRowsTest, HoursAndPercentagesAreNeverGrouped)
{
    TListJob a;
    a.basis = QStringLiteral("T");
    a.qty = 123456; // minutes: 2057.6 hours
    a.nettCharge = Money(1);
    // The margin is 1 - (-100) = 101 on a charge of 1, so 10100%, large enough for a thousands
    // separator to appear if the locale were allowed to group.
    a.nettCost = Money(-100); // a margin of 10,100 %
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        const char *hours, *percent;
    } cases[] = {
        {QLocale::English, QLocale::Australia, "2057.6", "10100%"},
        {QLocale::German, QLocale::Germany, "2057,6", "10100%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hours);
        QLocale::setDefault(QLocale(c.language, c.territory));
        EXPECT_EQ(SummaryCellText(a, 13), QString::fromLatin1(c.hours));
        EXPECT_EQ(SummaryCellText(a, 19), QString::fromLatin1(c.percent));
    }
    // Put back here because the next test is a plain TEST and does not run the fixture's SetUp.
    QLocale::setDefault(QLocale::c());
}

// The keyed sort gives the comparison's order on every kind, both ways,
// ties (equal keys, same job on two days, fully equal rows) included, and
// job numbers below 0 and amounts too large for a floating-point key to
// tell apart.
TEST(PricingRows, SortedRowsFollowTheComparison)
{
    std::vector<std::unique_ptr<TListJob>> owned;
    // Job 10 sits at indexes 1, 3 and 6, with day offsets 1, 0 and 0. Rows 3 and 6 therefore tie
    // on job and day as well, and where the sorted column is equal too, just their starting order
    // separates them.
    const int books[] = {30, 10, 20, 10, 30, 20, 10, 40};
    for (int i = 0; i < 8; ++i) {
        auto j = std::make_unique<TListJob>();
        j->book = books[i];
        j->bday = 1261210 + i % 3;
        j->time = EncodeDateTime(2026, 12, 10 + i % 2, 8 + i, 0);
        j->wgt = (i * 7) % 4;
        j->client = i % 2 ? QStringLiteral("ACME") : QStringLiteral("zed");
        j->baseCost = Money(i % 3);
        j->nettCost = Money((i * 5) % 4);
        j->baseCharge = Money(10 - i % 2);
        // Rows 0 and 4 get a charge of 0, which brings rows without a margin percentage into the
        // sort.
        j->nettCharge = Money(i % 4 == 0 ? 0 : 20 - i % 3);
        owned.push_back(std::move(j));
    }
    owned.push_back(std::make_unique<TListJob>());
    owned.back()->Assign(*owned[1]);  // a row equal to another throughout
    // Costs one raw unit apart above 2^53, the larger on the lower job.
    for (const auto &[book, raw] : {std::pair{5, (qint64(1) << 53) + 1}, std::pair{6, qint64(1) << 53}}) {
        owned.push_back(std::make_unique<TListJob>());
        owned.back()->book = book;
        owned.back()->bday = 1261210;
        // As a double, 2^53 + 1 rounds to 2^53. The two costs would then tie and the job number
        // would put 5 before 6, although job 5 has the larger cost and belongs after 6 when
        // ascending.
        owned.back()->nettCost = Money::FromRaw(raw);
        owned.back()->baseCharge = Money::FromRaw(-raw);
    }
    owned.push_back(std::make_unique<TListJob>());
    owned.back()->Assign(*owned[2]);
    // Has to sort before job 5; a key that treated the number as unsigned would put it last.
    owned.back()->book = -3;  // a job number below 0
    // Starts at -1 so that a kind which is no column is also held to the comparison's order.
    for (int kind = -1; kind < SummaryColumnKinds; ++kind)
        for (bool up : {true, false}) {
            QList<TListJob *> rows, expected;
            for (auto &j : owned)
                rows.append(j.get());
            expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [kind, up](const TListJob *a, const TListJob *b) {
                // Descending swaps the arguments instead of reversing the ascending result, so
                // rows that compare equal keep their starting order in both directions.
                return up ? CompareSummaryRows(*a, *b, kind) < 0 : CompareSummaryRows(*b, *a, kind) < 0;
            });
            SortSummaryRows(rows, kind, up);
            // The lists hold pointers, so two equal rows that changed places count as a
            // difference.
            EXPECT_EQ(rows, expected) << "kind " << kind << (up ? " ascending" : " descending");
        }
}

TEST_F(PricingRowsTest, MarginColoursAndListedNotes)
{
    // The cases sit on the edges: 15% is already yellow, 29% still is, and 30% is green. A null
    // text marks the row with no charge, which is red and shows dashes instead of an amount.
    struct Case { int charge, cost; QColor colour; const char *text; } cases[] = {
        {100, 90, Qt::red, "  -  10%"},
        {100, 85, Qt::yellow, "  -  15%"},
        {100, 71, Qt::yellow, "  -  29%"},
        {100, 70, QColor(0, 255, 0), "  -  30%"},
        {0, 70, Qt::red, nullptr},
    };
    for (const Case &c : cases) {
        TListJob r;
        r.nettCharge = Money(c.charge);
        r.nettCost = Money(c.cost);
        QColor colour;
        const QString text = SummaryMarginText(r, &colour);
        EXPECT_EQ(colour, c.colour) << c.charge << " " << c.cost;
        if (c.text)
            EXPECT_EQ(text, MoneyText(Money(c.charge - c.cost)) + QLatin1String(c.text));
        else
            EXPECT_EQ(text, QStringLiteral("---"));
    }
    // Codes are refused in whatever case they are written, as "sig" and "Pdf" show. The operator
    // has to match as a whole: "auto" hides a note, "Automatic" does not.
    struct Note { const char *code, *optr; bool listed; } notes[] = {
        {"GEN", "sarah", true}, {"sig", "sarah", false}, {"PIC", "sarah", false}, {"Pdf", "x", false},
        {"DIM", "x", false},    {"GEN", "Unknown user", false}, {"GEN", "auto", false}, {"GEN", "Automatic", true},
    };
    for (const Note &n : notes)
        EXPECT_EQ(SummaryNoteListed(QLatin1String(n.code), QLatin1String(n.optr)), n.listed) << n.code << n.optr;
}

TEST_F(PricingRowsTest, CellColoursFollowTheirOrder)
{
    // Each colour gets a different small number, so the value that comes back tells which rule
    // won.
    PrefAdvancedAndPermJobsColour = 1;
    PrefInternetBookingColour = 2;
    PrefHighlightInternetBookingJobNumber = false;
    PrefAllocatedColour = 3;
    PrefDangerousGoodsColour = 4;
    PrefOverWeightTrigger = 0;
    PrefOverWeightColour = 5;
    PrefLatePUDefault = 30;
    PrefLatePickupColour = 6;
    PrefLateDeliveryColour = 7;
    PrefPriorityNoteHighlight = 8;
    PrefPriorityColour = 9;
    PrefHighlightColour = 10;
    const TDateTime now = EncodeDateTime(2026, 12, 12, 12, 0);
    const TColor gridBack = 100, gridFont = 200;
    auto colours = [&](const TListJob &r, int kind = 0, bool opened = false) {
        // SummaryCellColours changes these in place, so they start from the grid's colours on
        // every call; getting 100 or 200 back means no rule touched that colour.
        TColor b = gridBack, f = gridFont;
        TSummaryCellState s;
        s.kind = kind;
        s.openedRow = opened;
        SummaryCellColours(r, s, now, b, f);
        return std::make_pair(b, f);
    };
    TListJob r;
    r.time_p = now - 1;  // picked up: not late for pick-up
    EXPECT_EQ(colours(r), std::make_pair(gridBack, gridFont));
    r.pri = true;
    EXPECT_EQ(colours(r).first, 9);
    r.highlight = true;
    EXPECT_EQ(colours(r).first, 10) << "highlight after priority";
    auto svc = std::make_shared<THighlightService>();
    svc->color = 11;
    r.svc = svc;
    EXPECT_EQ(colours(r).first, 11) << "a service colour after both";
    EXPECT_EQ(colours(r, 6).second, 11) << "the service's font on the service column";
    // Written in lower case on purpose: the code is matched without regard to case.
    r.vemoCode = QStringLiteral("rtg");
    EXPECT_EQ(colours(r).first, 10677378) << "RTG after the service";
    EXPECT_EQ(colours(r, 0, true).first, 15780518) << "the opened row over everything";
    // The row shares this object through r.svc, so the change reaches it. With the RTG code
    // cleared as well, the highlight colour 10 is the next one that applies.
    svc->color = PrefNoColour;
    r.vemoCode = QString();
    EXPECT_EQ(colours(r).first, 10) << "an unset colour does not apply";

    // Dangerous goods, late for pick-up, priority.
    TListJob late;
    late.dg = QStringLiteral("UN1203");
    late.time = now - 1.0 / 24;  // an hour ago, not picked up
    late.pickupbat = QStringLiteral("T");
    // The late pick-up colour 6 takes the background and 3 the font; the dangerous goods colour 4
    // shows in neither.
    EXPECT_EQ(colours(late), std::make_pair(TColor(6), TColor(3)));
    late.pri = true;
    EXPECT_EQ(colours(late).first, 9);
    late.pickupbat = QStringLiteral("A");
    late.pri = false;
    EXPECT_EQ(colours(late).second, gridFont) << "code A is never late by its timing code";
    PrefOverWeightTrigger = 0;
    late.wgt = 10000;
    late.dg = QString();
    // A time in the future and the cleared dangerous goods text rule out the other colours, so
    // weight alone decides the next two checks. A trigger of 0 switches the rule off rather than
    // matching every weight.
    late.time = now + 1;
    EXPECT_EQ(colours(late).first, gridBack) << "no trigger, no overweight";
    PrefOverWeightTrigger = 500;
    EXPECT_EQ(colours(late).first, 5);
    PrefOverWeightTrigger = 0;

    // Delivery: whole minutes, no 23-hour cap.
    TListJob d;
    d.time_p = now;
    // 1500 minutes are 25 hours, written as a fraction of a 1440-minute day. That fraction has no
    // exact binary form, so the limit is held in whole minutes: exactly 1500 elapsed is still on
    // time, 1501 is late.
    d.time = now - 1500.0 / 1440;
    d.timesup = 1500;
    EXPECT_FALSE(SummaryLateDelivery(d, now));
    EXPECT_TRUE(SummaryLateDelivery(d, now + 1.0 / 1440));
    // An allowance of 0 means no limit, so even ten days later the job is not late.
    d.timesup = 0;
    EXPECT_FALSE(SummaryLateDelivery(d, now + 10));

    // Customer colours on the customer columns only, unless white.
    TListJob c;
    // Counts as picked up, which keeps the late pick-up colours out of these checks.
    c.time_p = now;
    c.colour = 12;
    EXPECT_EQ(colours(c, 3).second, 12);
    EXPECT_EQ(colours(c, 5).second, gridFont);
    c.colour = 16777215;
    EXPECT_EQ(colours(c, 4).second, gridFont);
}

// The element an edit sends, as text, or the outcome's name.
std::string Commit(TListJob &row, const QString &caption, const QString &text)
{
    // ApplySummaryEdit writes into the row it is given. Working on a copy lets every case start
    // from the same values; otherwise the weight of 45 would turn up in the cases after it.
    TListJob copy;
    copy.Assign(row);
    const TSummaryEditResult r = ApplySummaryEdit(copy, caption, text);
    switch (r.outcome) {
    case TSummaryEdit::BadTime: return "bad time";
    case TSummaryEdit::BadNumber: return "bad number";
    case TSummaryEdit::Unchanged: return "unchanged";
    case TSummaryEdit::Send: break;
    }
    pugi::xml_document doc;
    // The waits come from the edited copy, so a changed wait reaches the element. The `true` asks
    // for pay and fee to be written.
    AppendInstantPrice(doc.append_child("qiv"), copy, copy.wtpu, copy.wtdel, true, r.override);
    std::string out;
    // Attributes are joined in the order they were written, so the expected texts fix their order
    // as well as their values.
    for (pugi::xml_attribute a = doc.document_element().first_child().first_attribute(); a; a = a.next_attribute())
        out += std::string(out.empty() ? "" : " ") + a.name() + "=" + a.value();
    return (r.askManualPrice ? "ask " : "") + out;
}

TEST_F(PricingRowsTest, EditsBecomeInstantPriceElements)
{
    TListJob row;
    row.book = 1741;
    row.bday = 1261212;
    row.wtpu = 5;
    row.wtdel = 10;
    row.pcs = 2;
    row.wgt = 30;
    row.qty = 60;
    row.basis = QStringLiteral("T");
    row.time_ap = EncodeDateTime(2026, 12, 12, 8, 0);
    row.baseCost = Money::FromRaw(500000);
    // Raw 500000 is 50.00 and 900000 is 90.00; the element carries them in cents, as pay=5000 and
    // fee=9000.
    row.baseCharge = Money::FromRaw(900000);
    auto stop = std::make_unique<TListJobStop>();
    // The finish time is taken from the stop, not from the row itself.
    stop->time_ld = EncodeDateTime(2026, 12, 12, 11, 0);
    row.stops.push_back(std::move(stop));
    const std::string base = "command=pardoprice book=1741 bday=1261212 ";
    // Hours 1.51 are 90.6 minutes and become 91, not 90. Start 0930 up to 11:00 gives 90, and
    // finish 1215 from 08:00 gives 255; the quantity follows the times just when a time is edited,
    // so the others keep 60. A base cost of 123.456 is cut to 12345 cents, not rounded up, and
    // marked as an override, while 50.00 equals the present cost and sends nothing.
    struct Case { const char *caption, *text, *expected; } cases[] = {
        {"Pickup Wait", "15", "ask command=pardoprice book=1741 bday=1261212 puwt=15 delwt=10 pieces=2 weight=30 "
                              "start=202612120800 finish=202612121100 qty=60 pay=5000 fee=9000"},
        {"Weight", "45", "command=pardoprice book=1741 bday=1261212 puwt=5 delwt=10 pieces=2 weight=45 "
                         "start=202612120800 finish=202612121100 qty=60 pay=5000 fee=9000"},
        {"Hours", "1.5", "ask command=pardoprice book=1741 bday=1261212 puwt=5 delwt=10 pieces=2 weight=30 "
                         "start=202612120800 finish=202612121100 qty=90 pay=5000 fee=9000"},
        {"Hours", "1.51", "ask command=pardoprice book=1741 bday=1261212 puwt=5 delwt=10 pieces=2 weight=30 "
                          "start=202612120800 finish=202612121100 qty=91 pay=5000 fee=9000"},
        {"Start", "0930", "command=pardoprice book=1741 bday=1261212 puwt=5 delwt=10 pieces=2 weight=30 "
                          "start=202612120930 finish=202612121100 qty=90 pay=5000 fee=9000"},
        {"Finish", "1215", "command=pardoprice book=1741 bday=1261212 puwt=5 delwt=10 pieces=2 weight=30 "
                           "start=202612120800 finish=202612121215 qty=255 pay=5000 fee=9000"},
        {"Base Cost", "123.456", "command=pardoprice book=1741 bday=1261212 puwt=5 delwt=10 pieces=2 weight=30 "
                                 "start=202612120800 finish=202612121100 qty=60 pay=12345 fee=9000 override=True"},
        {"Base Cost", "50.00", "unchanged"},
        {"Base Charge", "90", "unchanged"},
        {"Start", "abc", "bad time"},
        {"Items", "two", "bad number"},
        {"Hours", "x", "bad number"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Commit(row, QLatin1String(c.caption), QLatin1String(c.text)), c.expected) << c.caption << " " << c.text;
    // The Hours cases binary arithmetic gets wrong.
    for (auto [text, minutes] : {std::pair{"4.15", 249}, {"8.3", 498}, {"0", 0}, {"2", 120}}) {
        // Starts at -1 so that a call which succeeds without writing a result is noticed, even
        // where 0 is expected.
        int m = -1;
        EXPECT_TRUE(HoursTextToMinutes(QLatin1String(text), &m));
        EXPECT_EQ(m, minutes) << text;
    }
    // Without stops a time cannot be set; F1 sends the zero date-time for an unset finish.
    TListJob bare;
    bare.Assign(row);
    bare.stops.clear();
    // The text is a valid time, yet with no stop to hold it the edit reports a bad number rather
    // than a bad time.
    EXPECT_EQ(Commit(bare, QStringLiteral("Finish"), QStringLiteral("1000")), "bad number");
    pugi::xml_document doc;
    // The zero waits are passed although the row holds 5 and 10: the "0" below shows that the
    // arguments count, not the row's own waits.
    AppendInstantPrice(doc.append_child("qiv"), bare, 0, 0, false, false);
    const pugi::xml_node e = doc.document_element().first_child();
    // A zero TDateTime is midnight on 30 December 1899, here in the form yyyyMMddHHmm.
    EXPECT_STREQ(e.attribute("finish").value(), "189912300000");
    EXPECT_STREQ(e.attribute("puwt").value(), "0");
    EXPECT_FALSE(e.attribute("pay"));
    EXPECT_FALSE(e.attribute("override"));
    // Editable cells: Hours only for hourly rows.
    EXPECT_TRUE(SummaryCellEditable(QStringLiteral("Hours"), row));
    bare.basis = QStringLiteral("D");
    EXPECT_FALSE(SummaryCellEditable(QStringLiteral("Hours"), bare));
    EXPECT_FALSE(SummaryCellEditable(QStringLiteral("Nett Cost"), row));
    // A hand-set price asks, by either flag.
    for (auto [flags, asks] : {std::pair{"B", true}, {"xb", true}, {"A", false}, {"", false}}) {
        // "B" matches in the first place and "xb" in the second, in either case of the letter.
        bare.bflags = QLatin1String(flags);
        EXPECT_EQ(HasManualPrice(bare), asks) << flags;
    }
}

// The rows kept by key: each read finds the row as it stands now, a job
// whose row has gone reads as none, the order is the one given and a job
// added is kept once.
TEST(SummaryRowsTest, RowsAreFoundAgainByKeyAtEachUse)
{
    // This map owns the rows; TSummaryRows reaches them through the lookup below, which refers to
    // the map, so the map has to outlive it.
    std::map<std::pair<int, int>, std::unique_ptr<TListJob>> live;
    auto add = [&](int book, int bday) {
        auto row = std::make_unique<TListJob>();
        row->book = book;
        row->bday = bday;
        TListJob *p = row.get();
        live[{book, bday}] = std::move(row);
        return p;
    };
    TListJob *a = add(7, 100), *b = add(3, 100), *c = add(7, 101);
    TSummaryRows rows([&](int book, int bday) {
        const auto it = live.find({book, bday});
        return it == live.end() ? nullptr : it->second.get();
    });
    rows.SetRows({c, a, b});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], c);
    EXPECT_EQ(rows[1], a);
    EXPECT_EQ(rows[2], b);
    EXPECT_EQ(rows.IndexOf(3, 100), 2);
    // Job 3 and day 101 both occur, but not together: both halves of the key must match.
    EXPECT_EQ(rows.IndexOf(3, 101), -1);
    EXPECT_TRUE(rows.Contains(7, 101));
    // The job's row replaced: the new one is read; gone: none.
    live[{7, 100}] = std::make_unique<TListJob>();
    // The old row was freed by the replacement, so `a` must not be used from here on; the entry is
    // found through its key alone.
    live[{7, 100}]->book = 7;
    live[{7, 100}]->bday = 100;
    live[{7, 100}]->wtpu = 42;
    ASSERT_TRUE(rows[1]);
    EXPECT_EQ(rows[1]->wtpu, 42);
    live.erase({3, 100});
    EXPECT_EQ(rows[2], nullptr);
    // Erasing the row leaves the entry in place, and its job number is still answered from the
    // key.
    EXPECT_EQ(rows.Book(2), 3);
    std::vector<TListJob *> seen(rows.begin(), rows.end());
    // Iterating gives a null in the place of the vanished row instead of skipping it, so loops
    // over the rows have to check for null.
    EXPECT_EQ(seen, (std::vector<TListJob *>{c, live[{7, 100}].get(), nullptr}));
    EXPECT_EQ(rows[3], nullptr) << "past the end";
    // Taken out and added again: at the end, once.
    EXPECT_TRUE(rows.Remove(7, 101));
    EXPECT_FALSE(rows.Remove(7, 101));
    rows.Append(7, 101);
    rows.Append(7, 101);
    // The two keys left after the removal, one of them without a live row, plus 7/101 added once.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.Book(2), 7);
    EXPECT_EQ(rows.Bday(2), 101);
    rows.clear();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_FALSE(rows.Contains(7, 100));
    // The owner's own rows are read as they are, kept by key all the same.
    TListJob own;
    own.book = 9;
    own.bday = 100;
    // This row is not in the map, so the lookup would find nothing. With `true` the given pointers
    // are read directly, and the caller has to keep the rows alive.
    rows.SetRows({&own}, true);
    EXPECT_EQ(rows[0], &own);
    EXPECT_TRUE(rows.Contains(9, 100));
    EXPECT_EQ(rows.IndexOf(9, 100), 0);
}

} // namespace

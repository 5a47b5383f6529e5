// The drop box's rules: which jobs wait in a shown box, the orders with their
// ties, the group captions, the cell texts and the cell styles.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "frames/dropbox/DropBoxRules.h"
#include "platform/Colour.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// The job is heap-held and returned by owner, so each test keeps the pointer in a local and works
// through a reference to what it points at. Day and colour are the same for all, so two jobs
// differ only by the arguments until a test sets further fields.
std::unique_ptr<TListJob> Job(int book, int boxno, const char *stat)
{
    auto p = std::make_unique<TListJob>();
    TListJob &j = *p;
    j.book = book;
    j.bday = 1261212;
    j.boxno = boxno;
    j.boxstat = QString::fromLatin1(stat);
    j.colour = 0xFFFFFF;
    return p;
}

// Preferences and box names are globals, so a changed one would leak into the next test. The
// destructor runs on any exit from the test and sets fixed defaults; it does not bring back the
// values found on entry.
struct PrefGuard {
    ~PrefGuard()
    {
        PrefShowOwnNo = PrefCustomerName = PrefShowFinalSuburb = false;
        PrefPriorityColour = PrefDangerousGoodsColour = PrefHighlightColour = PrefNoColour;
        PrefUseNotesIcon = false;
        BoxNames.clear();
    }
};

// Only boxes 0 and 100, the two ends of the array, are shown. Box 1 is in range but hidden, while
// 101 and -1 lie outside the 101 flags and have to be turned down before the array is read.
TEST(DropBoxRules, BoxJobNeedsStateNumberAndShownBox)
{
    std::array<bool, 101> shown{};
    shown[0] = shown[100] = true;
    struct Case {
        const char *stat;
        int boxno;
        bool want;
    } cases[] = {
        {"B", 0, true}, {"b", 0, true}, {"P", 0, true}, {"p", 100, true}, {"", 0, false},
        {"A", 0, false}, {"B", 1, false}, {"B", 101, false}, {"B", -1, false},
        // Only B and P, in either case: not the letters beside them, nor
        // the characters that differ from them in another bit.
        {"R", 0, false}, {"r", 0, false}, {"C", 0, false}, {"a", 0, false}, {"`", 0, false}, {"\x02", 0, false},
    };
    // Upper and lower case differ only in bit 0x20. 'B' is 0x42, 'R' is 0x52 and "\x02" is 0x42
    // without 0x40, so a check that masks off more than the case bit would accept one of the
    // refused letters.
    for (const Case &c : cases)
        EXPECT_EQ(IsBoxJob(*Job(1, c.boxno, c.stat), shown.data()), c.want) << c.stat << " " << c.boxno;
}

// The two box 0 jobs tie on time, onward driver and client, whose names differ only in case, so
// 2002 has to sort after 2001 by job number. The job in box 2 has number 1, which would put it
// first if the box were not compared before everything else.
TEST(DropBoxRules, OrdersPutTheBoxFirstAndBreakTies)
{
    auto pa = Job(2002, 0, "B"), pb = Job(2001, 0, "B"), po = Job(1, 2, "B");
    TListJob &a = *pa, &b = *pb, &other = *po;
    a.time = b.time = EncodeDateTime(2026, 12, 12, 10, 0);
    a.client = QStringLiteral("acme");
    b.client = QStringLiteral("ACME");
    a.drno2 = b.drno2 = 5;
    for (int order = 0; order <= 7; ++order) {
        EXPECT_LT(DropBoxCompare(a, other, order), 0) << "box 0 before box 2 under order " << order;
        EXPECT_GT(DropBoxCompare(a, b, order), 0) << "equal keys fall to the job number, order " << order;
    }
    // Times count in days, so 1.0 / 24 moves job 2001 one hour later, to 11:00. Order 0 then puts
    // 2002 first despite its higher number, while order 2 still puts 2001 first.
    b.time = a.time + 1.0 / 24;
    EXPECT_LT(DropBoxCompare(a, b, 0), 0) << "ready time first";
    EXPECT_GT(DropBoxCompare(a, b, 2), 0) << "job number first";
    // A sortable column's order is its index plus one, which leaves order 0 without a column of
    // its own. -1 means that a column has no order.
    EXPECT_EQ(DropBoxOrderOfColumn(0), 1);
    EXPECT_EQ(DropBoxOrderOfColumn(6), 7);
    EXPECT_EQ(DropBoxOrderOfColumn(7), -1) << "the depot column sorts nothing";
}

TEST(DropBoxRules, GroupCaptionIsTheBoxNameOrItsNumber)
{
    PrefGuard g;
    // The box number indexes this list from zero, so box 1 is Sydney. Box 7 is past the three
    // names and falls back to its number as text.
    BoxNames = {QStringLiteral("Melbourne"), QStringLiteral("Sydney"), QStringLiteral("Perth")};
    EXPECT_EQ(DropBoxGroup(*Job(1, 1, "B"))->caption, QStringLiteral("Sydney"));
    EXPECT_EQ(DropBoxGroup(*Job(1, 7, "B"))->caption, QStringLiteral("7"));
}

TEST(DropBoxRules, CellTexts)
{
    PrefGuard g;
    UsaSettings = false;
    // A fixed present moment keeps the expected texts independent of the clock: a ready time on 10
    // December shows no date, any other day does.
    const TDateTime now = EncodeDateTime(2026, 12, 10, 9, 0);
    auto pj = Job(2001, 0, "B");
    TListJob &j = *pj;
    j.time = EncodeDateTime(2026, 12, 10, 14, 5);
    // The pickup qualifier goes before the time and the delivery one after it: B reads "B4" and X
    // reads "DE". Below, a lower-case b and a blank add nothing, not even a space.
    j.pickupbat = QStringLiteral("B");
    j.deliverbat = QStringLiteral("X");
    EXPECT_EQ(DropBoxText(j, DropBoxColReady, now), QStringLiteral("B4 14:05 DE"));
    j.pickupbat = QStringLiteral("b");
    j.deliverbat = QStringLiteral(" ");
    j.time = EncodeDateTime(2027, 1, 10, 14, 5);
    EXPECT_EQ(DropBoxText(j, DropBoxColReady, now), QStringLiteral("10/01 14:05")) << "another date shows it";
    j.time = 0;
    j.pickupbat = QStringLiteral("T");
    EXPECT_EQ(DropBoxText(j, DropBoxColReady, now), QString()) << "no time, no qualifiers";

    // An own number made only of spaces counts as missing, so the job number shows even with the
    // preference on.
    j.userno = QStringLiteral("  ");
    PrefShowOwnNo = true;
    EXPECT_EQ(DropBoxText(j, DropBoxColJob, now), QStringLiteral("2001"));
    j.userno = QStringLiteral("PO-7");
    EXPECT_EQ(DropBoxText(j, DropBoxColJob, now), QStringLiteral("PO-7"));

    j.tosub = QStringLiteral("RICHMOND");
    PrefShowFinalSuburb = true;
    EXPECT_EQ(DropBoxText(j, DropBoxColTo, now), QStringLiteral("RICHMOND")) << "no stops";

    // The pending state outranks the driver: 17 is already set, yet the cell reads PENDING until
    // the state goes back to B. Driver 0 means none and gives an empty cell, not "0".
    j.boxstat = QStringLiteral("p");
    j.drno2 = 17;
    EXPECT_EQ(DropBoxText(j, DropBoxColDriver, now), QStringLiteral("PENDING"));
    j.boxstat = QStringLiteral("B");
    EXPECT_EQ(DropBoxText(j, DropBoxColDriver, now), QStringLiteral("17"));
    j.drno2 = 0;
    EXPECT_EQ(DropBoxText(j, DropBoxColDriver, now), QString());
    EXPECT_EQ(DropBoxText(j, 9, now), QString());
    EXPECT_EQ(DropBoxCaption(7), QStringLiteral("Depot"));
    EXPECT_EQ(DropBoxCaption(8), QString());
}

TEST(DropBoxRules, StylesApplyOnlySetColoursAndDangerousGoodsWin)
{
    PrefGuard g;
    const TDropBoxStyleInput in{QColor(Qt::white), QColor(Qt::black), 0, false};
    auto pj = Job(2001, 0, "B");
    TListJob &j = *pj;
    // The job is both priority and dangerous goods throughout, so what changes the background from
    // one check to the next is which preference colour is set.
    j.pri = true;
    j.dg = QStringLiteral("UN1203");
    PrefPriorityColour = 0x0000FF;
    EXPECT_EQ(DropBoxStyle(&j, DropBoxColFrom, {}, in).background, ColorToQColor(0x0000FF))
        << "no dangerous-goods colour set: the priority colour stays";
    PrefDangerousGoodsColour = 0x00FF00;
    EXPECT_EQ(DropBoxStyle(&j, DropBoxColFrom, {}, in).background, ColorToQColor(0x00FF00));

    j.bflags = QStringLiteral("N");
    TCellStyle svc = DropBoxStyle(&j, DropBoxColSvc, {}, in);
    EXPECT_EQ(svc.icons, (std::vector<TCellIcon>{TCellIcon::DangerousGoods})) << "notes icon needs the setting";
    PrefUseNotesIcon = true;
    svc = DropBoxStyle(&j, DropBoxColSvc, {}, in);
    // The icons are compared as a vector, so their order counts too: notes come before dangerous
    // goods.
    EXPECT_EQ(svc.icons, (std::vector<TCellIcon>{TCellIcon::Notes, TCellIcon::DangerousGoods}));

    // The job still carries its dangerous-goods colour here, so this also shows that the selected,
    // active row's colours override it.
    TRowState active;
    active.selected = active.active = true;
    const TCellStyle sel = DropBoxStyle(&j, DropBoxColFrom, active, in);
    EXPECT_EQ(sel.background, ColorToQColor(0xFF953D));
    EXPECT_EQ(sel.foreground, ColorToQColor(0x00FFFF));

    TDropBoxStyleInput picked = in;
    picked.picked = true;
    const TCellStyle tick = DropBoxStyle(&j, DropBoxColReady, {}, picked);
    EXPECT_EQ(tick.text, QStringLiteral("\u2714")) << "a picked row shows its tick, not the time";
    EXPECT_TRUE(tick.selectionLines);
}

// The second job's "mel" folds into the "MEL" met before it, and the fourth job, which has no
// depot, adds no empty entry.
TEST(DropBoxRules, DepotsIgnoreCaseAndKeepTheFirstSpelling)
{
    auto pa = Job(1, 0, "B"), pb = Job(2, 0, "B"), pc = Job(3, 0, "B"), pd = Job(4, 0, "B");
    TListJob &a = *pa, &b = *pb, &c = *pc, &d = *pd;
    a.todepot = QStringLiteral("MEL");
    b.todepot = QStringLiteral("mel");
    c.todepot = QStringLiteral("SYD");
    EXPECT_EQ(DropBoxDepots({&a, &b, &c, &d}), (QStringList{QStringLiteral("MEL"), QStringLiteral("SYD")}));
    EXPECT_TRUE(DropBoxDepots({&d}).isEmpty());
}

} // namespace

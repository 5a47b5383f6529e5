// The driver list's pure pieces: metrics, icons, captions, bars, catalogue,
// sorting, cell colours and list texts.

#include "core/Money.h"
#include "core/Themes.h"
#include "frames/drivers/TFrameDriverListHelpers.h"
#include "model/TdriverDetails.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Fills the fields the tests below read and leaves the rest at the type's defaults. The despatch
// number is kept both as text and as a number, and toInt() gives 0 for text that is no number:
// "07" becomes 7, "A7" becomes 0.
TdriverDetails Driver(int no, const QString &despno, const QString &name = QString())
{
    TdriverDetails d;
    d.drNumber = no;
    d.drno = QString::number(no);
    d.despno = despno;
    d.despnono = despno.toInt();
    d.drname = name;
    return d;
}

} // namespace

// The heading's caption, as the Copy, Move and Message buttons leave it room:
// whole and placed by its blanks, whole without them, or cut with an
// ellipsis; never a clipped end of it ("t", "r List").
TEST(DriverListPure, HeadingCaptionShowsWholeOrCutWithAnEllipsis)
{
    // Caption and expectations are measured with the same bold metrics, so the cases hold whatever
    // font the machine has.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const QString caption = QStringLiteral("               Driver List");
    const QString words = QStringLiteral("Driver List");
    const int all = fm.horizontalAdvance(caption), bare = fm.horizontalAdvance(words);
    // The widths are derived from the measured text: bare is the last width that holds the words,
    // and bare - 1 is one pixel short, so it must give the elided form.
    const struct {
        const char *what;
        int width;
        QString shown;
    } cases[] = {
        {"room for all", all, caption},
        {"room for the words", bare, words},
        {"less", bare - 1, fm.elidedText(words, Qt::ElideRight, bare - 1)},
        {"a sliver", fm.horizontalAdvance(QStringLiteral("D\u2026")) + 1,
         fm.elidedText(words, Qt::ElideRight, fm.horizontalAdvance(QStringLiteral("D\u2026")) + 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = TPanelCaption::Shown(caption, fm, c.width);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(fm.horizontalAdvance(shown), c.width);
        // An empty result is allowed, since a very narrow width may leave no room even for the
        // ellipsis.
        if (shown.trimmed() != words) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.isEmpty()) << shown.toStdString();
        }
        // The ellipsis is taken off before the prefix check: "Driv…" leaves "Driv", which starts
        // the words, while "r List" would fail.
        EXPECT_TRUE(words.startsWith(shown.trimmed().chopped(shown.endsWith(QChar(0x2026)) ? 1 : 0)))
            << "the caption's start, not its end: " << shown.toStdString();
    }
}

TEST(DriverListPure, ButtonMetrics)
{
    struct Row { int size; bool name, suburb; int w, h; };
    // Size 8 gives 68 by 25. A name widens the button to 150, and a suburb under it adds 5 to the
    // height. Size 12 is the same button at 12/8: 68 becomes 102, and 25 becomes 37.5, expected as
    // 37.
    for (const Row &r : {Row{8, false, false, 68, 25}, Row{8, true, false, 150, 25}, Row{8, true, true, 150, 30},
                         Row{12, false, false, 102, 37}}) {
        const TButtonMetrics m = ButtonMetrics(r.size, r.name, r.suburb);
        EXPECT_EQ(m.width, r.w) << r.size;
        EXPECT_EQ(m.height, r.h) << r.size;
    }
}

// A caption in its button's room: whole where it fits (the padding at a
// line's end takes none), its padding closed up where only that fits, else
// cut with "…" (and said cut).
TEST(DriverListPure, ButtonCaptionFitsItsRoom)
{
    const QFontMetrics fm(QApplication::font());
    const QString padded = QStringLiteral("25    Charlotte Baker");
    const QString closed = QStringLiteral("25 Charlotte Baker");
    const int all = fm.horizontalAdvance(padded), bare = fm.horizontalAdvance(closed);
    // If closing up the padding saved no width, the "padding closed up" case would offer the same
    // room as "room for it all" and prove nothing.
    ASSERT_LT(bare, all);
    // Lines are split at "\r" in the caption and joined by "\n" in the result, each fitted on its
    // own. In the last case the first line keeps its padding because the room is exactly its
    // width, while the longer second line is cut, and that alone sets the flag.
    const struct {
        const char *what;
        QString caption;
        int room;
        QString shown;
        bool cut;
    } cases[] = {
        {"room for it all", padded, all, padded, false},
        {"trailing padding takes no room", QStringLiteral("4     Ethan Lee      "),
         fm.horizontalAdvance(QStringLiteral("4     Ethan Lee")), QStringLiteral("4     Ethan Lee"), false},
        {"padding closed up", padded, bare, closed, false},
        {"cut", padded, bare - 10, fm.elidedText(closed, Qt::ElideRight, bare - 10), true},
        {"second line alone cut", padded + QStringLiteral("\rDandenong South Industrial Estate"), all,
         padded + QStringLiteral("\n")
             + fm.elidedText(QStringLiteral("Dandenong South Industrial Estate"), Qt::ElideRight, all),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails in the cut and the uncut cases alike.
        bool cut = !c.cut;
        const QString shown = FittedButtonCaption(c.caption, fm, c.room, &cut);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(cut, c.cut);
        for (const QString &line : shown.split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), c.room);
    }
}

TEST(DriverListPure, GroupedLayoutTwoPerLine)
{
    // Size 8 buttons are 68 by 25. The second starts at 24 + 68 + 2 = 94; a third beside it would
    // start at 164 and end at 232, beyond the 200 passed in, so it goes back to 24 on the next
    // line, at 16 + 25 + 3 = 44.
    const auto items = GroupedLayout({QString(), QString(), QString()}, true, ButtonMetrics(8, false, false), false,
                                     false, 200, 14);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].rect.topLeft(), QPoint(24, 16));
    EXPECT_EQ(items[1].rect.topLeft(), QPoint(94, 16));
    EXPECT_EQ(items[2].rect.topLeft(), QPoint(24, 44));
    // With headings the result mixes headings and buttons in one list: heading, button, heading,
    // button, hence 4 items for 2 drivers. An empty vehicle type gets a heading of its own instead
    // of a blank one.
    const auto grouped = GroupedLayout({QString(), QStringLiteral("VAN")}, false, ButtonMetrics(8, false, false),
                                       false, false, 600, 14);
    ASSERT_EQ(grouped.size(), 4);
    EXPECT_EQ(grouped[0].heading, QStringLiteral("Unknown Vehicle Type"));
    EXPECT_EQ(grouped[2].heading, QStringLiteral("VAN"));
    EXPECT_GT(grouped[3].rect.top(), grouped[1].rect.top());
}

TEST(DriverListPure, Icons)
{
    struct Row { bool two; int loggedon, jobs, pre, alloc; bool shift; int want; };
    // The rows with two set show the shift flag adding 8 to the icon: 0 becomes 8 and 5 becomes
    // 13. There, allocated work alone gives 5, pre-allocated alone 7 and both 6. The rows without
    // it vary only the log-on state and drJobs, where one job turns 5 into 3.
    for (const Row &r : {Row{true, 4, 0, 0, 0, false, 0}, Row{true, 2, 0, 0, 1, false, 5}, Row{true, 2, 0, 1, 1, false, 6},
                         Row{true, 2, 0, 1, 0, false, 7}, Row{true, 4, 0, 0, 0, true, 8}, Row{true, 2, 0, 0, 1, true, 13},
                         Row{false, -1, 0, 0, 0, false, 0}, Row{false, 6, 0, 0, 0, false, 1}, Row{false, 4, 0, 0, 0, false, 4},
                         Row{false, 0, 0, 0, 0, false, 5}, Row{false, 0, 1, 0, 0, false, 3}}) {
        TdriverDetails d = Driver(1, QStringLiteral("1"));
        d.drloggedon = r.loggedon;
        d.drJobs = r.jobs;
        EXPECT_EQ(DriverImageIndex(r.two, d, r.pre, r.alloc, r.shift), r.want) << r.loggedon << " " << r.want;
    }
}

TEST(DriverListPure, Captions)
{
    TdriverDetails d = Driver(30, QStringLiteral("30"), QStringLiteral("Jonathan Fitzgerald-Smith"));
    TCaptionOptions o;
    o.showName = true;
    o.showSuburb = true;
    // The number is padded to six characters and the name cut to 15, "Jonathan Fitzge". The suburb
    // line holds a dash until showGPSSuburb and drfromsub are set below.
    EXPECT_EQ(DriverButtonCaption(&d, o), QStringLiteral("30    Jonathan Fitzge\r-"));
    o.showGPSSuburb = true;
    d.drfromsub = QStringLiteral("Richmond");
    EXPECT_EQ(DriverButtonCaption(&d, o), QStringLiteral("30    Jonathan Fitzge\rRichmond"));
    o.showName = false;
    // Without the name the number loses its padding and the suburb is cut to five letters,
    // "Richm".
    EXPECT_EQ(DriverButtonCaption(&d, o), QStringLiteral("30\rRichm"));
    EXPECT_EQ(DriverButtonCaption(nullptr, o), QString());
}

TEST(DriverListPure, LatenessBars)
{
    const QRect cell(0, 0, 100, 40);
    TdriverDetails d = Driver(1, QStringLiteral("1"));
    d.drJobs = 10;
    d.drlatep = 5;
    // 5 late pickups out of 10 jobs fill half the span. The bar grows leftwards from a fixed right
    // end, so it covers 25 to 47.
    const QRect left = LatePickupsBar(d, 0, cell);
    // span 2..48 = 46, half = 23, ending at 48
    EXPECT_EQ(left.width(), 23);
    // QRect::right() is left + width - 1, the last pixel inside, so 1 is added to compare with the
    // end of the span.
    EXPECT_EQ(left.right() + 1, 48);
    EXPECT_EQ(left.height(), 2);
    EXPECT_EQ(left.top(), 34);
    TdriverDetails e = Driver(2, QStringLiteral("2"));
    e.drJobs = 1;
    e.drlatedrop = 1;
    // One late drop out of one job is expected to fill a quarter of the span, not the whole of it.
    // This bar starts at a fixed left end, the mirror of the pickups bar.
    const QRect right = LateDropsBar(e, 0, cell);
    // span 52..100 = 48, a quarter = 12, less 2
    EXPECT_EQ(right.left(), 52);
    EXPECT_EQ(right.width(), 10);
    EXPECT_TRUE(LatePickupsBar(e, 0, cell).isEmpty());
}

TEST(DriverListPure, CatalogueAndActiveColumns)
{
    const auto c = DriverListCatalogue(false, true);
    // Stops the test here on a wrong size, as the next lines index up to 14.
    ASSERT_EQ(c.size(), 15);
    EXPECT_EQ(c[14].id, -1);
    EXPECT_EQ(c[8].name, QStringLiteral("Earnings Today"));
    const auto a = ActiveColumns(DriverListCatalogue(false, false));
    QStringList names;
    // Entries with a negative id, like the catalogue's last one above, are left out, so the
    // comparison covers only the real columns and their order.
    for (const auto &x : a)
        if (x.id >= 0)
            names << x.caption;
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("Driver,Name,Vehicle,Suburb,Prev Hours,Prev Charge,Prev Pay"));
}

TEST(DriverListPure, SortingWithTiesAndReverse)
{
    TdriverDetails a = Driver(5, QStringLiteral("5"), QStringLiteral("bob"));
    TdriverDetails b = Driver(3, QStringLiteral("3"), QStringLiteral("Bob"));
    TdriverDetails c = Driver(9, QStringLiteral("9"), QStringLiteral("alice"));
    const TListCounters z;
    // Sort id 1 compares names without regard to case: "alice" comes before "bob", and "bob" and
    // "Bob" tie.
    EXPECT_LT(CompareForSort(1, &c, &a, z, z), 0);
    EXPECT_LT(CompareForSort(1, &b, &a, z, z), 0);  // same name: driver number
    EXPECT_GT(CompareForSort(0, &a, &b, z, z), 0);
    // A missing driver sorts after a present one.
    EXPECT_GT(CompareForSort(1, nullptr, &a, z, z), 0);
    // A column that cannot be sorted by gives -1; a sortable one such as 15 gives its own id.
    EXPECT_EQ(SortIdOfColumn(7), -1);
    EXPECT_EQ(SortIdOfColumn(15), 15);
    TListCounters one;
    one.allocated = 1;
    // Id 4 compares the counters, not the drivers: 0 allocated comes before 1, although driver 5
    // would follow driver 3 by number.
    EXPECT_LT(CompareForSort(4, &a, &b, z, one), 0);
    // default order: a despnono of 0 compares the texts
    TdriverDetails t10 = Driver(10, QStringLiteral("10"));
    // "A7" gives a despnono of 0, so the texts decide and "10" comes before "A7". Comparing the
    // numbers would put the 0 first and reverse the result.
    TdriverDetails t7 = Driver(7, QStringLiteral("A7"));
    EXPECT_LT(CompareDefault(t10, t7), 0);
}

TEST(DriverListPure, ListCellColourPrecedence)
{
    const QColor list(Qt::white), bfm(0, 128, 128);
    const QColor blue(0, 0, 255), sky = ColorToQColor(TColor(0xF0CAA6));
    struct Row {
        const char *name;
        bool selected, override, bfmDriver, showMap, highlightMap, complianceOn, complianceOk;
        QColor brush, font;
        bool bold;
    };
    const QColor body = ThemeColour(78), failing = ThemeColour(108);
    // Together the rows fix the order. For the background, selection beats the highlighted map
    // colour, which beats the list's own. For the text, failing compliance beats BFM, BFM beats
    // the map colour, and that beats the theme's body colour. Bold comes with BFM or with
    // compliance switched on, passed or failed.
    const Row rows[] = {
        {"plain", false, false, false, false, false, false, true, list, body, false},
        {"selected", true, false, false, false, false, false, true, sky, Qt::black, false},
        {"map colour as text", false, true, false, true, false, false, true, list, blue, false},
        {"map colour highlighted", false, true, false, false, true, false, true, blue, Qt::white, false},
        {"highlighted on the selected row: text only", true, true, false, false, true, false, true, sky, blue,
         false},
        {"no override colour: options change nothing", false, false, false, true, true, false, true, list, body,
         false},
        {"BFM over the map colour", false, true, true, true, false, false, true, list, bfm, true},
        {"compliant: bold", false, false, false, false, false, true, true, list, body, true},
        {"failing compliance over BFM", false, false, true, false, false, true, false, list, failing, true},
    };
    for (const Row &r : rows) {
        TdriverDetails d = Driver(7, QStringLiteral("7"));
        // The map colour is held as a name, and an empty one means the driver has none; both map
        // options are then without effect.
        d.droverridecolour = r.override ? QStringLiteral("Blue") : QString();
        d.isBFM = r.bfmDriver;
        TColourOptions o;
        o.showDriverMapColour = r.showMap;
        o.highlightDriverMapColour = r.highlightMap;
        o.complianceOn = r.complianceOn;
        // Set for every row, so the rows without a BFM driver also show that the colour alone
        // changes nothing.
        o.bfmFont = bfm;
        const TDriverCellStyle s = ListCellStyle(d, r.selected, o, r.complianceOk, list);
        EXPECT_EQ(s.brush, r.brush) << r.name;
        EXPECT_EQ(s.font, r.font) << r.name;
        EXPECT_EQ(s.bold, r.bold) << r.name;
    }
}

TEST(DriverListPure, ListTextsByColumnId)
{
    TdriverDetails d = Driver(7, QStringLiteral("07"), QStringLiteral("Ann"));
    d.drclass = QStringLiteral("VAN");
    d.drRevenue = -Money(5);        // "> 0": blank
    d.drPay = Money(12);            // "> 0": shown
    d.drpayYesterday = -Money(3);   // "≠ 0": shown
    d.drpayLastWeek = Money(0);     // blank
    TListCounters c;
    c.allocated = 2;
    c.pickedUp = 0;
    struct Row { int id; bool hidePay; bool blank; };
    // Ids 10 and 11 appear twice: they show text normally and are blank once hidePay is on. The
    // other ids are tried only with it off.
    for (const Row &r : {Row{0, false, false}, Row{1, false, false}, Row{2, false, false}, Row{4, false, false},
                         Row{5, false, true}, Row{6, false, true}, Row{8, false, true}, Row{9, false, true},
                         Row{10, false, false}, Row{10, true, true}, Row{11, false, false}, Row{11, true, true},
                         Row{12, false, true}, Row{7, false, true}, Row{16, false, true}}) {
        EXPECT_EQ(DriverListCellText(r.id, d, c, r.hidePay).isEmpty(), r.blank) << r.id << " " << r.hidePay;
    }
    // The driver column shows the despatch text with its leading zero, not drNumber, which would
    // read "7".
    EXPECT_EQ(DriverListCellText(0, d, c, false), QStringLiteral("07"));
    EXPECT_EQ(DriverListCellText(4, d, c, false), QStringLiteral("2"));
    // The expected text comes from MoneyText itself, so this checks that id 11 shows yesterday's
    // pay with its minus sign, not how money is formatted.
    EXPECT_EQ(DriverListCellText(11, d, c, false), MoneyText(-Money(3)));
}

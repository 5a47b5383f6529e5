// The current manifest's grid columns and texts, the re-sequencing of a drop
// inside the grid, and the totals with their legs.
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/Globals.h"
#include "platform/Colour.h"
#include "screens/manifest/CurrentManifest.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestSuburbField.h"
#include "screens/manifest/TFNewAutoManifest.h"
#include "screens/manifest/TFNewManifestStop.h"

#include "Readability.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

namespace {

// All jobs share one day, so calls that identify a job by number and day can use the same
// constant.
std::shared_ptr<TListJob> Job(int book, int seq, int tos = 0)
{
    auto j = std::make_shared<TListJob>();
    j->book = book;
    j->bday = 1261212;
    j->manseq = seq;
    j->tos = tos;
    return j;
}

class CurrentManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These preferences are globals. TearDown runs the same assignments again, so options
        // switched on by a test do not reach later ones.
        PrefManShowSMSandOwnNumber = PrefManShowFromSubInCurrent = PrefmanAvailWorkShowDGCLass = false;
        PrefManShowSMSNumber = false;
        ManTrackRtnJobs = false;
        // With these two values a leg takes 5 minutes for the stop plus 2 for each kilometre. The
        // expected times below depend on them.
        PrefManifestEstimatedStopTime = 5;
        PrefManifestEstimatedTimePerKm = 2;
    }
    void TearDown() override { SetUp(); }
};

TEST_F(CurrentManifestTest, ColumnsFollowTheOptions)
{
    ManTrackRtnJobs = true;
    EXPECT_EQ(CurrentManifestColumnCount(), 26);
    EXPECT_EQ(CurrentManifestTitle(CurrentManifestLogicalColumn(24)), QStringLiteral("RTN Job"));
    EXPECT_EQ(CurrentManifestTitle(CurrentManifestLogicalColumn(25)), QStringLiteral("RTN Driver"));
    // Visible 3 skips the SMS column, visible 7 the "From Suburb" column.
    EXPECT_EQ(CurrentManifestLogicalColumn(2), 2);
    EXPECT_EQ(CurrentManifestLogicalColumn(3), 4);
    // Two hidden columns lie before this one. Logical 3 is skipped first, which puts visible 7 at
    // logical 8; that is hidden too, so the result is 9.
    EXPECT_EQ(CurrentManifestLogicalColumn(7), 9);
    EXPECT_EQ(CurrentManifestTitle(4), QStringLiteral("Own No"));
    EXPECT_EQ(CurrentManifestTitle(23), QStringLiteral("SMS No"));
    // With the option on, the number moves into column 4, and column 23 loses its title so that it
    // is not offered twice.
    PrefManShowSMSNumber = true;
    EXPECT_EQ(CurrentManifestTitle(4), QStringLiteral("SMS Number"));
    EXPECT_EQ(CurrentManifestTitle(23), QString());
    PrefManShowSMSandOwnNumber = PrefManShowFromSubInCurrent = PrefmanAvailWorkShowDGCLass = true;
    for (int v = 0; v < 27; ++v)
        EXPECT_EQ(CurrentManifestLogicalColumn(v), v);
}

TEST_F(CurrentManifestTest, CellTexts)
{
    auto j = Job(1130, 3);
    j->tosub = "CITY";
    j->fromsub = "A VERY LONG PICK-UP SUBURB NAME XYZ";
    j->mantime = 19;
    j->dwgt = 2500;
    j->vol = 0.25;
    j->mandws = 930;
    EXPECT_EQ(CurrentManifestCellText(*j, 1), QStringLiteral("1130 (3)"));
    EXPECT_EQ(CurrentManifestCellText(*j, 9), QStringLiteral("CITY"));
    // The weight is shown in whole thousands with the rest dropped: 2500 gives 2.
    EXPECT_EQ(CurrentManifestCellText(*j, 13), QStringLiteral("2"));
    EXPECT_EQ(CurrentManifestCellText(*j, 14), QStringLiteral("0.250"));
    EXPECT_EQ(CurrentManifestCellText(*j, 16), QString());
    EXPECT_EQ(CurrentManifestCellText(*j, 17), QStringLiteral("0:19"));
    EXPECT_EQ(CurrentManifestCellText(*j, 20), QString());
    j->bflags = "y";
    const QString pu = CurrentManifestCellText(*j, 9);
    EXPECT_TRUE(pu.startsWith(QStringLiteral("P/U - A VERY")));
    // The prefix has 6 characters and the suburb 35, so the full text would be 41 long. It is cut
    // to 36, leaving 30 of the suburb.
    EXPECT_EQ(pu.size(), 36);
}

// The contact discs of a row's first column (called, delivered, late,
// advised): drawn on the dark rows of Dark Mode too, each stands out from
// its row as it does in Classic.
TEST_F(CurrentManifestTest, ContactDiscsStandOutInBothThemes)
{
    TListManifest m;
    const char *flags[] = {"c", "d", "", "a", "cda"};
    for (int i = 0; i < 5; ++i) {
        auto j = Job(1130 + i, i);
        j->bflags = flags[i];
        j->delay = i >= 2 ? 5 : 0;
        m.jobs.append(j);
    }
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TCurrentManifestView(&window);
    // The model fetches the manifest through this callback, which refers to the local m. Declaring
    // m before the window makes it outlive the grid that draws from it.
    auto *jobs = new TCurrentManifestModel([&m] { return &m; }, grid);
    grid->setModel(jobs);
    jobs->Update();
    grid->setCurrentIndex(jobs->index(4, 1)); // a row without discs chosen
    layout->addWidget(grid);
    // The headings whole, as the builder's stored widths show them.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        grid->setColumnWidth(c, 110);
    window.resize(700, 200);
    window.show();
    ExpectReadable(&window, QStringLiteral("current-manifest-discs"));
}

TEST_F(CurrentManifestTest, DropInsideTheGridResequences)
{
    struct Case {
        int dragged, target;
        const char *order;
    } cases[] = {{0, 2, "BAC"}, {0, 1, "ABC"}, {2, 0, "CAB"}};
    // The dragged job lands in front of the target row. Dropping A on C gives BAC, dropping C on A
    // gives CAB, and dropping A on B leaves ABC but still returns true. The rows are numbered
    // again from 0 each time.
    for (const Case &c : cases) {
        TListManifest m;
        for (int i = 0; i < 3; ++i)
            m.jobs.append(Job(1130 + i, i));
        const int book = m.jobs[c.dragged]->book;
        ASSERT_TRUE(ResequenceManifest(m, book, 1261212, c.target));
        QString order;
        for (int i = 0; i < m.jobs.size(); ++i) {
            order += QChar('A' + m.jobs[i]->book - 1130);
            EXPECT_EQ(m.jobs[i]->manseq, i);
        }
        EXPECT_EQ(order, QString::fromLatin1(c.order)) << c.dragged << " on " << c.target;
    }
    TListManifest m;
    m.jobs.append(Job(1130, 0));
    EXPECT_FALSE(ResequenceManifest(m, 1130, 1261212, 1)) << "below the last row changes nothing";
    EXPECT_EQ(m.jobs[0]->manseq, 0);
}

TEST_F(CurrentManifestTest, TotalsAndLegs)
{
    // Each key is the job's own stop followed by the other end of the leg: {20, 10} is the second
    // job's stop and the one before it, {10, 40} the first stop and the start suburb. A pair that
    // is not listed counts as 0.
    std::map<std::pair<int, int>, int> grid{{{20, 10}, 7}, {{30, 20}, 3}, {{10, 40}, 4}, {{30, 50}, 6}};
    auto distance = [&](int, int from, int to) {
        auto it = grid.find({from, to});
        return it == grid.end() ? 0 : it->second;
    };
    TListManifest m;
    m.jobs = {Job(1130, 0, 10), Job(1131, 1, 20), Job(1132, 2, 30)};
    m.jobs[0]->mandist = 99; // an earlier order's leg
    m.jobs[0]->dwgt = 1500;
    m.jobs[1]->dwgt = 700;
    m.jobs[2]->wgt = 12;
    TManifestTotals t = CalcManifestTotals(m, distance);
    // Without a start suburb the first job has no leg, so the old 99 must be overwritten and not
    // added to the total.
    EXPECT_EQ(m.jobs[0]->mandist, 0);
    EXPECT_EQ(m.jobs[1]->mandist, 7);
    EXPECT_EQ(m.jobs[2]->mandist, 3);
    EXPECT_EQ(CurrentManifestCellText(*m.jobs[1], 17), QStringLiteral("0:19"));
    EXPECT_EQ(CurrentManifestCellText(*m.jobs[2], 17), QStringLiteral("0:11"));
    EXPECT_EQ(t.distance, 10);
    // 5 + 19 + 11 minutes: the first job has no leg but still takes its stop time.
    EXPECT_EQ(t.time, QStringLiteral("0:35"));
    EXPECT_EQ(t.stops, 3);
    // Each job is cut to whole thousands before adding: 1500 gives 1 and 700 gives 0. Adding first
    // would give 2.
    EXPECT_EQ(t.deadWeight, 1);
    EXPECT_EQ(t.weight, 12);

    // A start suburb gives the first job a leg; a finish suburb adds to the total only.
    m.man.manStartSuburb = 40;
    m.man.manFinishSuburb = 50;
    t = CalcManifestTotals(m, distance);
    EXPECT_EQ(m.jobs[0]->mandist, 4);
    // 5 minutes for the stop plus 4 kilometres at 2 minutes each.
    EXPECT_EQ(m.jobs[0]->mantime, 13);
    EXPECT_EQ(t.distance, 4 + 7 + 3 + 6);

    // A pick-up-only job stops at its pick-up suburb.
    m.man.manStartSuburb = m.man.manFinishSuburb = 0;
    m.jobs[1]->bflags = "y";
    m.jobs[1]->frs = 30;
    m.jobs[1]->tos = 99;
    t = CalcManifestTotals(m, distance);
    // The stop is now the pick-up suburb 30, and neither {30, 10} nor {30, 30} is listed, so both
    // remaining legs are 0.
    EXPECT_EQ(m.jobs[1]->mandist, 0);
    EXPECT_EQ(t.distance, 0);
    EXPECT_EQ(t.time, QString()) << "no distance, no time";

    TListManifest empty;
    EXPECT_EQ(CalcManifestTotals(empty, distance).stops, 0);
}

TEST_F(CurrentManifestTest, RowColoursInTheirOrder)
{
    // Seven different values, so that a wrong result shows which preference was used in place of
    // the expected one.
    const TColor note = RgbToColor(0x010101), pri = RgbToColor(0x020202), bang = RgbToColor(0x030303),
                 high = RgbToColor(0x040404), adv = RgbToColor(0x050505), late1 = RgbToColor(0x060606),
                 late2 = RgbToColor(0x070707);
    PrefCustomNoteHighlightCode = QStringLiteral("VIP");
    PrefCustomNoteHighlightColour = note;
    PrefPriorityColour = pri;
    PrefPriorityNoteHighlight = bang;
    PrefHighlightColour = high;
    PrefAdvancedAndPermJobsColour = adv;
    PrefUnallocatedColour = late1;
    PrefUnallocatedColour2 = late2;
    PrefUnallocatedMin1 = 30;
    PrefUnallocatedMin2 = 90;
    const TDateTime due = 46000.5; // 12:00
    // The background cases build on each other: each adds the next stronger mark to one that would
    // win without it. The text cases sit one minute past the limits of 30 and 90. An advanced job
    // is coloured ahead of its time, at 20 and 60 minutes but not at 100.
    struct Case {
        const char *what;
        std::function<void(TListJob &)> edit;
        TDateTime now;
        QColor back, text;
    } cases[] = {
        {"plain, early", [](TListJob &) {}, due, QColor(), QColor()},
        {"note code", [](TListJob &j) { j.noteList << QStringLiteral("VIP"); }, due, ColorToQColor(note), QColor()},
        {"priority over note", [](TListJob &j) { j.noteList << QStringLiteral("VIP"); j.pri = true; }, due,
         ColorToQColor(pri), QColor()},
        {"! over priority", [](TListJob &j) { j.pri = true; j.bflags = "!"; }, due, ColorToQColor(bang), QColor()},
        {"highlight over !", [](TListJob &j) { j.bflags = "!"; j.highlight = true; }, due, ColorToQColor(high), QColor()},
        {"advanced flag last", [](TListJob &j) { j.highlight = true; j.bflags = "A"; }, due, ColorToQColor(adv),
         QColor()},
        {"RTG above all", [](TListJob &j) { j.bflags = "A"; j.vemoCode = "rtg"; }, due, QColor(130, 236, 162), QColor()},
        {"31 min late", [](TListJob &) {}, due + 31 / 1440.0, QColor(), ColorToQColor(late1)},
        {"91 min late", [](TListJob &) {}, due + 91 / 1440.0, QColor(), ColorToQColor(late2)},
        {"advanced, 60 min ahead", [](TListJob &j) { j.advanced = true; }, due - 60 / 1440.0, QColor(),
         ColorToQColor(late1)},
        {"advanced, 20 min ahead", [](TListJob &j) { j.advanced = true; }, due - 20 / 1440.0, QColor(),
         ColorToQColor(late1)},
        {"advanced, 100 min ahead", [](TListJob &j) { j.advanced = true; }, due - 100 / 1440.0, QColor(), QColor()},
    };
    for (const Case &c : cases) {
        TListJob j;
        j.time = due;
        c.edit(j);
        const TManifestRowStyle s = CurrentManifestRowStyle(j, c.now);
        EXPECT_EQ(s.back, c.back) << c.what;
        EXPECT_EQ(s.text, c.text) << c.what;
    }
    // A negative minute setting colours nothing.
    PrefUnallocatedMin1 = -5;
    PrefUnallocatedMin2 = -9999;
    TListJob j;
    j.time = due;
    // One whole day late is 1440 minutes, far past any usual limit, so only the negative settings
    // can keep the colour away.
    EXPECT_FALSE(CurrentManifestRowStyle(j, due + 1).text.isValid());
    // The fixture does not reset the colours, the note code or the minute limits, so the test has
    // to do it.
    for (TColor *c : {&PrefCustomNoteHighlightColour, &PrefPriorityColour, &PrefPriorityNoteHighlight,
                      &PrefHighlightColour, &PrefAdvancedAndPermJobsColour, &PrefUnallocatedColour,
                      &PrefUnallocatedColour2})
        *c = clNone;
    PrefCustomNoteHighlightCode.clear();
    PrefUnallocatedMin1 = PrefUnallocatedMin2 = -9999;
}

TEST_F(CurrentManifestTest, WindowOrderWarning)
{
    auto a = Job(1, 0), b = Job(2, 1);
    a->mandws = 1400;
    b->mandws = 900;
    // The second argument is the row that follows: a window starting at 14:00 before one at 9:00
    // is out of order. Null stands for no following row.
    EXPECT_TRUE(WindowOutOfOrder(*a, b.get()));
    EXPECT_FALSE(WindowOutOfOrder(*b, a.get()));
    EXPECT_FALSE(WindowOutOfOrder(*a, nullptr));
    b->mandws = 0;
    EXPECT_FALSE(WindowOutOfOrder(*a, b.get())) << "a job without a window never warns";
}

TEST_F(CurrentManifestTest, WindowsAndOrders)
{
    struct {
        int start, length, finish;
    } finishes[] = {{930, 60, 1030}, {2330, 60, 2359}, {2359, 1, 2359}, {845, 30, 915}, {0, 90, 130}};
    // Times are hours and minutes written as one number, so 845 plus 30 minutes carries to 915,
    // not 875. A finish past midnight stops at 2359.
    for (const auto &c : finishes)
        EXPECT_EQ(DefaultWindowFinish(c.start, c.length), c.finish) << c.start << "+" << c.length;

    // Stop windows: start and duration as sent and as the row keeps them.
    struct {
        int start, duration, sentStart, sentFinish, rowFinish;
    } stops[] = {{915, 45, 915, 1000, 1000}, {915, -1, 915, 915, 0}, {-1, 30, 0, 0, 30}, {-1, -1, 0, 0, 0}};
    // -1 means not entered. A start without a duration sends the start as its finish too but
    // leaves the row's finish at 0. A duration without a start sends no window, and the row keeps
    // the bare 30.
    for (const auto &c : stops) {
        const TStopWindow w = StopWindowOf(c.start, c.duration);
        EXPECT_EQ(w.start, c.sentStart) << c.start << "/" << c.duration;
        EXPECT_EQ(w.sentFinish, c.sentFinish) << c.start << "/" << c.duration;
        EXPECT_EQ(w.rowFinish, c.rowFinish) << c.start << "/" << c.duration;
    }

    // Sort By Time: no window first, then start, day, number.
    std::vector<std::shared_ptr<TListJob>> jobs = {Job(10, 0), Job(11, 1), Job(12, 2), Job(9, 3)};
    jobs[0]->mandws = 1400;
    jobs[2]->mandws = 900;
    jobs[3]->mandws = 900;
    jobs[3]->bday = jobs[2]->bday + 1;
    // Job 11 has no window and leads. Jobs 12 and 9 both start at 900, and the earlier day puts 12
    // first although 9 is the lower number; job 10 at 1400 is last.
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return ManifestJobOrder(*a, *b); });
    EXPECT_EQ(jobs[0]->book, 11);
    EXPECT_EQ(jobs[1]->book, 12);
    EXPECT_EQ(jobs[2]->book, 9);
    EXPECT_EQ(jobs[3]->book, 10);
}

TEST_F(CurrentManifestTest, TypedTexts)
{
    struct {
        const char *text;
        bool postcode;
    } postcodes[] = {{"3000", true}, {"+3000", true}, {"+", false}, {"", false}, {"CITY", false}, {"30a0", false},
                     {"3+00", false}, {"+3", true}};
    // Digits only, with one optional plus in front; a plus alone or further in is refused.
    for (const auto &c : postcodes)
        EXPECT_EQ(LooksLikePostcode(QString::fromLatin1(c.text)), c.postcode) << c.text;
    struct {
        const char *typed, *kept;
    } weights[] = {{"1500.5", "0"}, {" 800 ", "800"}, {"", ""}, {"abc", "0"}, {"  ", ""}};
    // Text that is not a whole number becomes 0 and is not rounded, so 1500.5 is lost entirely.
    // Blank input stays blank, which keeps "nothing entered" apart from zero.
    for (const auto &c : weights)
        EXPECT_EQ(WholeWeightText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.kept)) << c.typed;
}

TEST_F(CurrentManifestTest, StopRowsFromTheReply)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<stop sequence=\"2\" subsequence=\"0\" minutes=\"45\" name=\"Depot\" "
                                "address1=\"1 Dock Rd\" address2=\"Gate 4\" suburb=\"PORT\" subno=\"12\" "
                                "swindow=\"915\" fwindow=\"1000\"/>"));
    // The stop is read into an ordinary job row: sequence becomes manseq, subno becomes tos, and
    // the two window times become mandws and mandwf. isStop tells it from a real job.
    const auto row = ReadStopRow(doc.document_element());
    EXPECT_TRUE(row->isStop);
    EXPECT_EQ(row->manseq, 2);
    EXPECT_EQ(QString(row->stopName), QStringLiteral("Depot"));
    EXPECT_EQ(QString(row->stopAddr2), QStringLiteral("Gate 4"));
    EXPECT_EQ(row->mandws, 915);
    EXPECT_EQ(row->mandwf, 1000);
    EXPECT_EQ(row->tos, 12);
    EXPECT_TRUE(StopCaption(*row).startsWith(QStringLiteral("Depot - ")));
    EXPECT_TRUE(StopCaption(*row).endsWith(QStringLiteral("(45mins)")));
}

} // namespace

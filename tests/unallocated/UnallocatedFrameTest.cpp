// The unallocated frame without a server: the observer's codes with the
// selection kept on its job (and the two index rules that differ on
// purpose), the held-back section, the driver-number entry, the options
// and per-frame settings, and the export sheet of a fixture read back from
// the written file.
#include "AllocatedTestSupport.h"
#include "GuiWait.h"
#include "TempRegistry.h"
#include "platform/XlsxRead.h"

#include "core/LoginValues.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"

#include <QFile>
#include <QUrl>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <numeric>
#include <random>

namespace {

const QDateTime Noon(QDate(2026, 12, 12), QTime(12, 0));

class UnallocFrameTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(Noon);
        registry = std::make_unique<TempRegistry>();
        for (auto &c : MyChannelServAreas)
            for (bool &b : c)
                b = true;
        PrefAdvancedNotice = 60;
        PrefShowAddr = false;
        OptionsList.clear();
        host = std::make_unique<QWidget>();
        host->resize(900, 400);
        frame = new TFrameUnallocated(host.get());
        frame->setObjectName(QStringLiteral("FrameUnallocated1"));
        frame->resize(900, 400);
        host->show();
        ASSERT_TRUE(TFrameUnallocated::UnallocatedCreate(host.get(), frame));
        frame->HeadingClick(3);  // job number order: no group rows
    }
    void TearDown() override
    {
        if (frame)
            TFrameUnallocated::UnallocatedDestroy(frame);
        host.reset();
        registry.reset();
        clock.reset();
        PrefAdvancedNotice = 0;
        TFrameUnallocated::AdvancedPassSliceNs = TTurnSlice::WorkNs;
        HandlerTest::TearDown();
    }
    void Add(int book, const std::string &attrs) { PushRow(*handler, 0, JobRow(book, attrs), false); }
    void Change(int book, const std::string &attrs) { Add(book, attrs); }
    void Remove(int book) { PushRow(*handler, 1, JobRow(book, ""), false); }
    std::vector<int> Shown() const
    {
        std::vector<int> out;
        for (const SJob &r : frame->unallocatedList)
            out.push_back(r.group ? -1 : r.book);
        return out;
    }
    int Selected() const
    {
        const SJob *r = frame->GetCurrentJob();
        return r ? r->book : 0;
    }
    std::unique_ptr<ScopedLocalClock> clock;
    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<QWidget> host;
    TFrameUnallocated *frame = nullptr;
};

TEST_F(UnallocFrameTest, AddedAboveKeepsTheSelectedJob)
{
    Add(3002, "ready=\"121220261000\"");
    Add(3004, "ready=\"121220261000\"");
    EXPECT_EQ(Shown(), (std::vector<int>{3002, 3004}));
    frame->SetSelectedRow(2);
    ASSERT_EQ(Selected(), 3004);
    Add(3001, "ready=\"121220261000\"");
    EXPECT_EQ(Shown(), (std::vector<int>{3001, 3002, 3004}));
    EXPECT_EQ(Selected(), 3004) << "the selection moved down with its job";
    Add(3009, "ready=\"121220261000\"");
    EXPECT_EQ(Selected(), 3004);
    EXPECT_TRUE(frame->UnallocHeading->text().endsWith(QStringLiteral("Job Number: 4 Jobs")))
        << frame->UnallocHeading->text().toStdString();
}

// The heading names the order and counts the jobs: in a frame as narrow as
// a list's own window at its first size it is cut, and its tooltip gives it
// whole; once it fits again the tooltip is gone.
TEST_F(UnallocFrameTest, AHeadingTooLongForTheFrameShowsWholeInItsTooltip)
{
    Add(3001, "ready=\"121220261000\"");
    frame->HeadingClick(4);
    frame->HeadingClick(4);
    QLabel *heading = frame->UnallocHeading;
    ASSERT_TRUE(heading->text().endsWith(QStringLiteral("Client Code Reverse Order: 1 Jobs")))
        << heading->text().toStdString();
    host->resize(418, 317);
    frame->resize(418, 317);
    ASSERT_TRUE(WaitFor([&] { return heading->width() < heading->fontMetrics().horizontalAdvance(heading->text()); }))
        << "the heading is " << heading->width() << " px wide";
    EXPECT_TRUE(WaitFor([&] { return heading->toolTip() == heading->text(); }))
        << "tooltip \"" << heading->toolTip().toStdString() << "\"";
    host->resize(1200, 400);
    frame->resize(1200, 400);
    EXPECT_TRUE(WaitFor([&] { return heading->toolTip().isEmpty(); }))
        << "tooltip \"" << heading->toolTip().toStdString() << "\"";
}

// With addresses shown, opening a row whose opened height would pass the
// bottom of the grid moves the grid's top row down by two rows: the opened
// row and its strip stay in view.
TEST_F(UnallocFrameTest, OpeningARowAtTheBottomMovesTheTopRowDownByTwo)
{
    for (int b = 0; b < 80; ++b)
        Add(3100 + b, "ready=\"121220261000\"");
    ASSERT_EQ(Shown().size(), 80u);
    PrefShowAddr = true;
    QTableView *grid = frame->JobList;
    QCoreApplication::processEvents();
    const int top = grid->rowAt(0);
    // The last row the grid shows whole (a row cut at the bottom would
    // first scroll into view).
    int bottom = grid->rowAt(grid->viewport()->height() - 1);
    if (grid->visualRect(frame->model->index(bottom, 1)).bottom() >= grid->viewport()->height())
        --bottom;
    ASSERT_EQ(top, 0);
    ASSERT_GT(bottom, 4) << "the grid shows a few rows";
    const QRect cell = grid->visualRect(frame->model->index(bottom, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    PrefShowAddr = false;
    ASSERT_EQ(frame->SelectedRow(), bottom + 1);
    EXPECT_EQ(grid->rowAt(0), top + 2);
    const QRect opened = grid->visualRect(frame->model->index(bottom, 1));
    EXPECT_TRUE(grid->viewport()->rect().intersects(opened)) << "the opened row left the view";
    EXPECT_TRUE(frame->ControlPanel->isVisible()) << "its strip";
}

TEST_F(UnallocFrameTest, RemovedMovesTheSelectionUpButModifyLetsTheJobBelowIn)
{
    for (int b : {3001, 3002, 3003, 3004})
        Add(b, "ready=\"121220261000\"");
    // Code 1: the selected job leaves: the job above is selected.
    frame->SetSelectedRow(3);
    ASSERT_EQ(Selected(), 3003);
    Remove(3003);
    EXPECT_EQ(Selected(), 3002);
    // Code 1: a job above leaves: the same job stays selected.
    Remove(3001);
    EXPECT_EQ(Selected(), 3002);
    // ModifyJob step 1: the selected job is allocated and leaves: the job below takes its place.
    Add(3005, "ready=\"121220261000\"");
    ASSERT_EQ(Shown(), (std::vector<int>{3002, 3004, 3005}));
    frame->SetSelectedRow(2);
    ASSERT_EQ(Selected(), 3004);
    Change(3004, "ready=\"121220261000\" timea=\"121220261100\" driver=\"5\"");
    EXPECT_EQ(Shown(), (std::vector<int>{3002, 3005}));
    EXPECT_EQ(Selected(), 3005);
}

TEST_F(UnallocFrameTest, HeldBackWorkAndRefresh)
{
    Add(3001, "ready=\"121220261000\"");
    Add(3002, "ready=\"121220261500\"");  // 3 hours ahead: held back
    EXPECT_EQ(Shown(), (std::vector<int>{3001}));
    EXPECT_EQ(frame->unallocatedList.SectionOf(3002, TestDay), SectionHeld);
    // A change that keeps it held back reports nothing for the grid.
    Change(3002, "ready=\"121220261600\"");
    EXPECT_EQ(frame->unallocatedList.SectionOf(3002, TestDay), SectionHeld);
    // A change that brings it within the notice shows it.
    Change(3002, "ready=\"121220261230\"");
    EXPECT_EQ(Shown(), (std::vector<int>{3001, 3002}));
    // RefreshAdvancedWork with the notice shortened: only rows strictly above move the selection.
    Add(3003, "ready=\"121220261240\"");
    frame->SetSelectedRow(2);
    ASSERT_EQ(Selected(), 3002);
    PrefAdvancedNotice = 20;
    frame->RefreshAdvancedWork();
    EXPECT_EQ(Shown(), (std::vector<int>{3001})) << "3002 (30 min) and 3003 (40 min) are held back now";
    EXPECT_EQ(frame->unallocatedList.Held(SectionHeld).size(), 2u);
    PrefAdvancedNotice = 60;
    frame->RefreshAdvancedWork();
    EXPECT_EQ(Shown(), (std::vector<int>{3001, 3002, 3003}));
    // Ticking "Show Advanced Jobs" with the widest horizon shows everything.
    Add(3004, "ready=\"201220260900\"");
    EXPECT_EQ(frame->unallocatedList.SectionOf(3004, TestDay), SectionHeld);
    frame->TrackBar1->setValue(16);
    frame->ShowAdvanced->setChecked(true);
    EXPECT_EQ(frame->GetAdvanceOption(), 2);
    EXPECT_EQ(frame->RadioButton2->text(), QStringLiteral("Show All Advanced Jobs"));
    EXPECT_EQ(Shown(), (std::vector<int>{3001, 3002, 3003, 3004}));
    // A cleared list empties both sections.
    PushRow(*handler, 2, "", false);
    EXPECT_TRUE(frame->unallocatedList.empty());
    EXPECT_EQ(frame->unallocatedList.Count(SectionHeld), 0);
}

// The minute's timed refresh tests the rows in slices across turns and
// moves those found to change at the end, as the refresh at once would; a
// row a change placed meanwhile stands as the change left it. The pass takes
// one step of rows a turn here, so that the changes come while it runs
// however fast the machine tests the rows.
TEST_F(UnallocFrameTest, TimedRefreshInSlicesMovesWhatTheRefreshAtOnceWould)
{
    for (int b = 3001; b <= 3200; ++b)
        Add(b, b % 2 ? "ready=\"121220261000\"" : "ready=\"121220261240\"");
    ASSERT_EQ(frame->unallocatedList.Count(SectionHeld), 0);
    PrefAdvancedNotice = 20;
    TFrameUnallocated::AdvancedPassSliceNs = 0;
    frame->TimedRefreshAdvancedWork();
    ASSERT_TRUE(frame->AdvancedPassRunning()) << "the pass goes on in the turns after";
    // Meanwhile changes: the first odd job, which the pass has found to
    // stay, and the last, which it has yet to come to, are brought out of
    // notice (held back); the first even job, which it has found to go, is
    // brought within it (it stays).
    Change(3001, "ready=\"121220261500\"");
    Change(3199, "ready=\"121220261500\"");
    Change(3002, "ready=\"121220261000\"");
    ASSERT_TRUE(WaitFor([&] { return !frame->AdvancedPassRunning(); }));
    std::vector<int> expected{3002};
    for (int b = 3003; b <= 3197; b += 2)
        expected.push_back(b);
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(frame->unallocatedList.Count(SectionHeld), 101);
    PrefAdvancedNotice = 60;
}

TEST_F(UnallocFrameTest, NewJobSoundOnlyForShownRowsAndSelectJob)
{
    frame->NewJobSound->setChecked(true);
    ResetBeepCount();
    Add(3001, "ready=\"121220261000\"");
    EXPECT_EQ(BeepCount(), 1);
    Add(3002, "ready=\"121220261700\"");  // held back: no sound
    EXPECT_EQ(BeepCount(), 1);
    Add(3003, "ready=\"121220261005\"");
    EXPECT_EQ(BeepCount(), 2);
    // Selecting a job by number selects its row.
    TFrameUnallocated::UnallocatedSelectJob(frame, 3003, TestDay);
    EXPECT_EQ(Selected(), 3003);
    TFrameUnallocated::UnallocatedSelectJob(frame, 3002, TestDay);
    EXPECT_EQ(Selected(), 3003) << "a held-back job has no row to select";
}

TEST_F(UnallocFrameTest, ReplaySortsOnceAtItsEnd)
{
    for (int b = 3001; b <= 3040; ++b)
        Add(b, "ready=\"121220261000\"");
    auto *late = new TFrameUnallocated(host.get());
    late->setObjectName(QStringLiteral("FrameUnallocated3"));
    ASSERT_TRUE(TFrameUnallocated::UnallocatedCreate(host.get(), late));
    EXPECT_EQ(late->unallocatedList.size(), 41u) << "40 jobs under one group row";
    EXPECT_LE(late->sorts, 3) << "not one sort per replayed job";
    TFrameUnallocated::UnallocatedDestroy(late);
    delete late;
}

TEST_F(UnallocFrameTest, NotEligibleOrOffTheChannelsGetsNoRow)
{
    Add(3001, "ready=\"121220261000\" timea=\"121220261000\" driver=\"4\"");
    EXPECT_TRUE(Shown().empty()) << "allocated";
    MyChannelServAreas[0][0] = false;
    Add(3002, "ready=\"121220261000\" company=\"0\" sa=\"1\"");
    EXPECT_TRUE(Shown().empty()) << "off the channels";
    MyChannelServAreas[0][0] = true;
    Add(3003, "ready=\"121220261000\" sa=\"0\"");
    EXPECT_EQ(Shown(), (std::vector<int>{3003})) << "area 0 is taken as area 1";
}

TEST_F(UnallocFrameTest, DriverNumberEntryKeys)
{
    Add(3001, "ready=\"121220261000\"");
    frame->SetSelectedRow(1);
    QApplication::setActiveWindow(host.get());
    frame->JobList->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->JobList->hasFocus());
    auto press = [&](QChar ch, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        quint16 code = 0;
        return TFrameUnallocated::UnallocatedKeypress(frame, ch, code, mods);
    };
    EXPECT_TRUE(press(QLatin1Char('1')));
    EXPECT_TRUE(press(QLatin1Char('r')));
    EXPECT_EQ(frame->DriverNumberEntry->text(), QStringLiteral("1R"));
    EXPECT_FALSE(press(QLatin1Char('.')));
    EXPECT_TRUE(frame->driverEnterMode);
    EXPECT_EQ(frame->DriverNumberEntry->text(), QStringLiteral("1R"));
    EXPECT_TRUE(press(QLatin1Char('v')));
    EXPECT_EQ(frame->DriverNumberEntry->text(), QStringLiteral("1RV")) << "letters go to the entry after '.'";
    EXPECT_FALSE(press(QLatin1Char('.')));
    EXPECT_FALSE(frame->driverEnterMode);
    EXPECT_TRUE(frame->DriverNumberEntry->text().isEmpty());
    EXPECT_TRUE(press(QLatin1Char('5')));
    EXPECT_TRUE(press(QLatin1Char('\b')));
    EXPECT_TRUE(frame->DriverNumberEntry->text().isEmpty());
    const bool before = frame->ShowAdvanced->isChecked();
    EXPECT_TRUE(press(QLatin1Char('a'), Qt::ControlModifier));
    EXPECT_NE(frame->ShowAdvanced->isChecked(), before) << "Ctrl+A toggles Show Advanced Jobs";
    EXPECT_FALSE(press(QLatin1Char('a'))) << "a plain 'a' does nothing";
    // Ctrl+A typed on the grid reaches the hook with its modifier.
    QTest::keyClick(frame->JobList, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(frame->ShowAdvanced->isChecked(), before);
}

TEST_F(UnallocFrameTest, OptionsAndSettings)
{
    frame->OptionFontSize->setValue(7);
    EXPECT_EQ(frame->defaultRowHeight, 13);
    frame->OptionFontSize->setValue(20);
    EXPECT_EQ(frame->defaultRowHeight, 39);
    frame->OptionFontSize->setValue(11);
    frame->ShowName->setChecked(true);
    frame->excelColumns->item(0)->setCheckState(Qt::Unchecked);
    frame->columns[10].enabled = false;  // "Client"
    // A frame outside the main window saves nothing when it closes.
    TFrameUnallocated::UnallocatedDestroy(frame);
    {
        TFrameSettingsReader r(frame->RegistryKey());
        EXPECT_FALSE(r.Int(QStringLiteral("size")).has_value());
    }
    frame->CLBackground = RgbToColor(0x102030);
    frame->SaveSettings();  // as the main window's frame would
    delete frame;
    OptionsList.append({QStringLiteral("unalloc.detailsize"), TString(QStringLiteral("14"))});
    OptionsList.append({QStringLiteral("unalloc.advnotice"), TString(QStringLiteral("5"))});
    frame = new TFrameUnallocated(host.get());
    frame->setObjectName(QStringLiteral("FrameUnallocated1"));
    ASSERT_TRUE(TFrameUnallocated::UnallocatedCreate(host.get(), frame));
    EXPECT_EQ(frame->OptionFontSize->value(), 11) << "the stored value wins over the site default";
    EXPECT_EQ(frame->TrackBar1->value(), 0) << "stored as 0";
    EXPECT_TRUE(frame->ShowName->isChecked());
    EXPECT_EQ(frame->JobList->palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30)) << "Background :";
    EXPECT_EQ(frame->excelColumns->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(frame->columns[10].enabled);
    // Another frame name has no values: the site defaults apply.
    auto *other = new TFrameUnallocated(host.get());
    other->setObjectName(QStringLiteral("FrameUnallocated2"));
    ASSERT_TRUE(TFrameUnallocated::UnallocatedCreate(host.get(), other));
    EXPECT_EQ(other->OptionFontSize->value(), 14);
    EXPECT_EQ(other->TrackBar1->value(), 5);
    EXPECT_EQ(other->RadioButton2->text(), QStringLiteral("Advanced for next 6 hrs"));
    EXPECT_EQ(other->excelColumns->item(6)->checkState(), Qt::Unchecked) << "From Suburb is off at creation";
    TFrameUnallocated::UnallocatedDestroy(other);
    delete other;
    OptionsList.clear();
}

TEST_F(UnallocFrameTest, ExportSheetOfAFixture)
{
    const std::string stops = "<stop sub=\"Richmond\" name=\"Acme\" addr=\"1 Main St\" pcode=\"3121\"/>"
                              "<stop sub=\"Carlton\" name=\"Blue\" addr=\"2 High St\" pcode=\"3053\"/>";
    PushRow(*handler, 0, JobRow(3001, "ready=\"121220261000\" client=\"ACME\" cref1=\"R1\" serv=\"EXP\" pcs=\"2\"",
                                stops),
            false);
    PushRow(*handler, 0, JobRow(3002, "ready=\"121220261005\" client=\"ONE\" cref1=\"R2\""), false);
    for (int i = 0; i < frame->excelColumns->count(); ++i)
        frame->excelColumns->item(i)->setCheckState(
            i == 1 || i == 2 || i == 3 || i == 9 || i == 10 || i == 35 ? Qt::Checked : Qt::Unchecked);
    TSheetWriter sheet;
    frame->BuildExportSheet(sheet);
    EXPECT_TRUE(sheet.Text(1, 1).startsWith(QStringLiteral("Jobs In Despatch As At ")));
    EXPECT_TRUE(sheet.Text(1, 1).endsWith(QStringLiteral(" For 12/12/2026"))) << sheet.Text(1, 1).toStdString();
    EXPECT_TRUE(sheet.Bold(1, 1));
    EXPECT_EQ(sheet.Size(1, 1), 12);
    const QStringList heading = {"Job No.", "Customer", "Reference", "Service", "Pcs", "X", "Y", "Z"};
    for (int c = 0; c < heading.size(); ++c)
        EXPECT_EQ(sheet.Text(3, c + 1), heading[c]) << c;
    EXPECT_EQ(sheet.Text(2, 6), QStringLiteral("Dimensions of first item"));
    EXPECT_TRUE(sheet.Bold(3, 1));
    EXPECT_EQ(sheet.Text(4, 1), QStringLiteral("3001"));
    EXPECT_EQ(sheet.Text(4, 4), QStringLiteral("EXP"));
    EXPECT_EQ(sheet.Text(4, 5), QStringLiteral("2"));
    EXPECT_EQ(sheet.Text(4, 6), QStringLiteral("0"));
    EXPECT_EQ(sheet.Text(5, 1), QStringLiteral("3002"));
    EXPECT_EQ(sheet.Text(5, 3), QStringLiteral("R2"));
    EXPECT_EQ(sheet.Text(5, 4), QString()) << "a job with fewer than two stops stops after Reference 2";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.xlsx"));
    ASSERT_TRUE(sheet.Save(path));
    const TXlsxContent x = ReadXlsx(path);
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.Cell("A4"), QStringLiteral("3001"));
    EXPECT_EQ(x.Cell("B4"), QStringLiteral("ACME"));
    EXPECT_EQ(x.Cell("F2"), QStringLiteral("Dimensions of first item"));
    EXPECT_TRUE(x.Bold("A3"));
    EXPECT_EQ(x.merges, QStringList{QStringLiteral("A2:E2")}) << "the merge stops before the dimension caption";
    frame->excelColumns->item(35)->setCheckState(Qt::Unchecked);
    TSheetWriter plain;
    frame->BuildExportSheet(plain);
    ASSERT_EQ(plain.Merges().size(), 1u);
    EXPECT_EQ(plain.Merges()[0].col2, 10) << "A2:J2 without a caption in row 2";
}

TEST_F(UnallocFrameTest, ExportWritesANewFileAndOpensIt)
{
    Add(3001, "ready=\"121220261000\" client=\"ACME\"");
    QString opened;
    const ShellOpener previous = SetShellOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    frame->exportExcelClick();
    SetShellOpener(previous);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.endsWith(QStringLiteral(".xlsx")));
    const TXlsxContent x = ReadXlsx(opened);
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.Cell("B4"), QStringLiteral("3001")) << "Driver, then Job No.";
    QFile::remove(opened);
}

// A burst of pushed changes is applied at once and sorted once at the end of
// the event-loop turn. After every turn the list must look exactly as a list
// that sorts after every change (the reference): the same rows in the same
// order, the same group rows and counts, the same selected row.
struct TEventStep {
    enum Op { Add, Change, Remove, Select, SelectGroup, Clear, Order, Turn };
    TEventStep(Op o, int b = 0, std::string a = {}) : op(o), book(b), attrs(std::move(a)) {}
    Op op;
    int book;
    std::string attrs;  // Add/Change: row attributes; SelectGroup: caption
};
struct TEventCase {
    const char *name;
    std::vector<TEventStep> steps;
};

std::string Ready(const char *hhmm, const char *client, int sa = 1)
{
    return std::string("ready=\"12122026") + hhmm + "\" client=\"" + client + "\" sa=\"" + std::to_string(sa) + "\"";
}

TEST_F(UnallocFrameTest, BurstsSortedOncePerTurnShowWhatSortingEveryChangeShows)
{
    using S = TEventStep;
    const std::vector<TEventCase> cases = {
        {"adds into new and old groups around a selected job",
         {{S::Add, 3005, Ready("1000", "BETA")}, {S::Add, 3001, Ready("0900", "ALPHA")},
          {S::Add, 3009, Ready("1100", "BETA")}, {S::Turn}, {S::Select, 3009},
          {S::Add, 3002, Ready("0800", "ALPHA")}, {S::Add, 3012, Ready("1130", "GAMMA")},
          {S::Add, 3003, Ready("0700", "AARDVARK")}, {S::Add, 3010, Ready("1105", "BETA")},
          {S::Add, 3004, Ready("1000", "beta")}, {S::Turn}}},
        {"removals empty groups above and below the selection",
         {{S::Add, 3001, Ready("0900", "ALPHA")}, {S::Add, 3002, Ready("0900", "BETA")},
          {S::Add, 3003, Ready("0900", "BETA")}, {S::Add, 3004, Ready("0900", "DELTA")}, {S::Turn},
          {S::Select, 3003}, {S::Remove, 3001}, {S::Remove, 3004}, {S::Remove, 3002}, {S::Turn},
          {S::Add, 3006, Ready("0900", "ALPHA")}, {S::Remove, 3006}, {S::Turn}}},
        {"changes move rows between groups, to held-back work and back",
         {{S::Add, 3001, Ready("0900", "ALPHA")}, {S::Add, 3002, Ready("0900", "BETA")},
          {S::Add, 3003, Ready("0900", "CHARLIE")}, {S::Add, 3004, Ready("0900", "CHARLIE")}, {S::Turn},
          {S::Select, 3003}, {S::Change, 3001, Ready("0900", "DELTA")}, {S::Change, 3004, Ready("1500", "CHARLIE")},
          {S::Change, 3002, Ready("0900", "AAA")}, {S::Turn},
          {S::Change, 3004, Ready("1230", "ALPHA")}, {S::Change, 3002, Ready("1000", "BETA") + " timea=\"121220261100\" driver=\"5\""},
          {S::Turn}}},
        {"the selected job itself changes, moves and leaves mid-burst",
         {{S::Add, 3001, Ready("0900", "ALPHA")}, {S::Add, 3002, Ready("0900", "BETA")},
          {S::Add, 3003, Ready("0900", "CHARLIE")}, {S::Turn}, {S::Select, 3002},
          {S::Add, 3004, Ready("0900", "ALPHA")}, {S::Change, 3002, Ready("0900", "DELTA")},
          {S::Add, 3005, Ready("0900", "ECHO")}, {S::Turn},
          {S::Add, 3006, Ready("0900", "DELTA")}, {S::Remove, 3002}, {S::Add, 3007, Ready("0900", "AAA")},
          {S::Turn}, {S::Add, 3008, Ready("0900", "ZULU")}, {S::Change, 3006, Ready("1000", "ALPHA") + " timea=\"121220261100\" driver=\"5\""},
          {S::Add, 3009, Ready("0900", "AAA")}, {S::Turn}}},
        {"a group row selected",
         {{S::Add, 3001, Ready("0900", "ALPHA")}, {S::Add, 3002, Ready("0900", "BETA")}, {S::Turn},
          {S::SelectGroup, 0, "BETA"}, {S::Add, 3003, Ready("0900", "AAA")}, {S::Add, 3004, Ready("0900", "BETA")},
          {S::Remove, 3001}, {S::Turn}}},
        {"nothing selected, a clear mid-burst, another order",
         {{S::Add, 3001, Ready("0900", "ALPHA")}, {S::Add, 3002, Ready("0900", "BETA")}, {S::Clear},
          {S::Add, 3003, Ready("0900", "BETA", 2)}, {S::Add, 3004, Ready("0800", "ALPHA", 3)}, {S::Turn},
          {S::Order, 5}, {S::Select, 3004}, {S::Add, 3005, Ready("0700", "ALPHA", 2)},
          {S::Add, 3006, Ready("0700", "ALPHA", 1)}, {S::Change, 3003, Ready("0900", "BETA", 3)}, {S::Turn},
          {S::Order, 5}, {S::Add, 3007, Ready("1100", "ALPHA", 2)}, {S::Remove, 3005}, {S::Turn}}},
    };
    ServiceAreaNames[1] = QStringLiteral("North");
    ServiceAreaNames[2] = QStringLiteral("South");
    ServiceAreaNames[3] = QStringLiteral("East");
    for (const TEventCase &c : cases) {
        SCOPED_TRACE(c.name);
        PushRow(*handler, 2, "", false);
        auto *ref = new TFrameUnallocated(host.get());
        ref->setObjectName(QStringLiteral("FrameUnallocated4"));
        ASSERT_TRUE(TFrameUnallocated::UnallocatedCreate(host.get(), ref));
        ref->deferral.sortEveryChange = true;
        for (TFrameUnallocated *f : {frame, ref}) {
            f->sortorder = 2;  // client code: group rows by client
            f->reverseSort = 0;
            f->SortMe();
            f->UpdateGrid(f->RowCount());
        }
        auto rowsOf = [](const TFrameUnallocated *f) {
            std::vector<std::string> out;
            for (const SJob &r : f->unallocatedList)
                out.push_back(r.group ? "[" + r.caption.toStdString() + "]" : std::to_string(r.book));
            return out;
        };
        int turn = 0;
        for (const TEventStep &s : c.steps) {
            switch (s.op) {
            case S::Add:
            case S::Change: Add(s.book, s.attrs); break;
            case S::Remove: Remove(s.book); break;
            case S::Clear: PushRow(*handler, 2, "", false); break;
            case S::Select:
                for (TFrameUnallocated *f : {frame, ref})
                    f->SetSelectedRow(f->unallocatedList.IndexOf(s.book, TestDay) + 1);
                break;
            case S::SelectGroup:
                for (TFrameUnallocated *f : {frame, ref}) {
                    for (size_t i = 0; i < f->unallocatedList.size(); ++i)
                        if (f->unallocatedList[i].group && f->unallocatedList[i].caption.toStdString() == s.attrs)
                            f->SetSelectedRow(int(i) + 1);
                }
                break;
            case S::Order:
                for (TFrameUnallocated *f : {frame, ref})
                    f->HeadingClick(s.book);
                break;
            case S::Turn: {
                ++turn;
                const int sortsBefore = frame->sorts;
                QCoreApplication::processEvents();
                ASSERT_FALSE(frame->unallocatedList.Unsettled()) << "turn " << turn << ": the settle ran";
                EXPECT_LE(frame->sorts - sortsBefore, 1) << "turn " << turn << ": one sort for the rest of the burst";
                // The reference sorted as a whole (its rows were kept in
                // order change by change as well).
                ref->unallocatedList.StopKeepingOrder();
                ref->SortMe();
                EXPECT_EQ(rowsOf(frame), rowsOf(ref)) << "turn " << turn;
                EXPECT_EQ(frame->UnallocHeading->text(), ref->UnallocHeading->text()) << "turn " << turn;
                EXPECT_EQ(frame->SelectedRow(), ref->SelectedRow()) << "turn " << turn;
                EXPECT_EQ(frame->model->rowCount(), ref->model->rowCount()) << "turn " << turn;
                EXPECT_EQ(frame->JobList->currentIndex().row(), ref->JobList->currentIndex().row()) << "turn " << turn;
                for (int g = 1; g <= ref->RowCount() - 1; ++g) {
                    if (ref->unallocatedList[size_t(g - 1)].group) {
                        EXPECT_EQ(GroupCount(frame->unallocatedList.Rows(), g - 1),
                                  GroupCount(ref->unallocatedList.Rows(), g - 1));
                    }
                }
                break;
            }
            }
        }
        TFrameUnallocated::UnallocatedDestroy(ref);
        delete ref;
    }
    for (int a : {1, 2, 3})
        ServiceAreaNames[size_t(a)].clear();
}

TEST_F(UnallocFrameTest, ABurstWaitsForTheEndOfTheTurnAndAnyReadingSettlesIt)
{
    for (int b = 3030; b > 3000; --b)
        Add(b, "ready=\"121220261000\"");
    QCoreApplication::processEvents();
    frame->SetSelectedRow(frame->unallocatedList.IndexOf(3011, TestDay) + 1);
    const int sorts = frame->sorts;
    for (int b = 3060; b > 3030; --b)
        Add(b, "ready=\"121220261000\"");
    EXPECT_TRUE(frame->unallocatedList.Unsettled()) << "thirty new rows wait for one sort";
    EXPECT_EQ(frame->sorts, sorts);
    // Reading the rows (here: the selected job) settles them first.
    EXPECT_EQ(Selected(), 3011);
    EXPECT_FALSE(frame->unallocatedList.Unsettled());
    EXPECT_EQ(frame->sorts, sorts + 1);
    std::vector<int> all(60);
    std::iota(all.begin(), all.end(), 3001);
    EXPECT_EQ(Shown(), all);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->sorts, sorts + 1) << "the queued settle finds nothing left to do";
}

// The grid keeps its model and hears of the rows that came, went and changed
// once a turn: after every burst of pushed changes it shows what a grid
// filled by a full refresh shows, cell by cell, group rows and their spans
// and counts included, and its model never disagrees with itself (the item
// model tester checks every signal).
TEST_F(UnallocFrameTest, ABurstOfPushedChangesGivesTheGridAFullRefreshGives)
{
    ServiceAreaNames[1] = QStringLiteral("North");
    ServiceAreaNames[2] = QStringLiteral("South");
    ServiceAreaNames[3] = QStringLiteral("East");
    const char *const clients[] = {"ALPHA", "BETA", "CHARLIE", "DELTA", "ECHO", "beta"};
    auto gridOf = [](const TFrameUnallocated *f) {
        std::vector<std::string> out;
        const TJobListModel *m = f->model;
        EXPECT_EQ(f->JobList->verticalHeader()->count(), m->rowCount());
        for (int r = 0; r < m->rowCount(); ++r) {
            const SJob *row = m->RowAt(r);
            std::string line = row->group ? "[" + row->caption.toStdString() + " "
                                                + std::to_string(GroupCount(m->Rows(), r)) + "]"
                                          : std::to_string(row->book);
            for (int c = 0; c < m->columnCount(); ++c)
                line += "|" + m->index(r, c).data().toString().toStdString();
            line += " span " + std::to_string(f->JobList->columnSpan(r, 0)) + " height "
                + std::to_string(f->JobList->rowHeight(r));
            out.push_back(line);
        }
        return out;
    };
    // (order, changes per turn, whether the grid may reset): small bursts
    // are applied row by row; a burst that moves most rows resets the grid.
    struct TCase {
        int order;
        int changes;
        bool mayReset;
    };
    for (const TCase &c : {TCase{2, 5, false}, TCase{1, 12, false}, TCase{2, 150, true}}) {
        SCOPED_TRACE("order " + std::to_string(c.order) + ", " + std::to_string(c.changes) + " changes a turn");
        PushRow(*handler, 2, "", false);
        std::mt19937 rng(7700u + unsigned(c.order * 1000 + c.changes));
        auto attrs = [&] {
            char hhmm[8];
            std::snprintf(hhmm, sizeof hhmm, "%02d%02d", 7 + int(rng() % 8), int(rng() % 4) * 15);
            return Ready(hhmm, clients[rng() % 6], 1 + int(rng() % 3));
        };
        std::vector<int> live;
        for (int b = 3001; b <= 3120; ++b) {
            Add(b, attrs());
            live.push_back(b);
        }
        auto orderBy = [&](TFrameUnallocated *f) {
            f->sortorder = c.order;
            f->reverseSort = 0;
            f->SortMe();
            f->UpdateGrid(f->RowCount());
        };
        orderBy(frame);
        QCoreApplication::processEvents();
        frame->SetSelectedRow(frame->RowCount() / 2);
        QAbstractItemModelTester tester(frame->model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(frame->model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(frame->model, &QAbstractItemModel::rowsInserted);
        int next = 3121;
        for (int turn = 1; turn <= 4; ++turn) {
            for (int i = 0; i < c.changes; ++i) {
                const unsigned pick = rng() % 4;
                if (pick == 0 || live.empty()) {
                    Add(next, attrs());
                    live.push_back(next++);
                } else if (pick == 1) {
                    const size_t at = rng() % live.size();
                    Remove(live[at]);
                    live.erase(live.begin() + long(at));
                } else {
                    Change(live[rng() % live.size()], attrs());
                }
            }
            QCoreApplication::processEvents();
            ASSERT_FALSE(frame->unallocatedList.Unsettled());
            auto *full = new TFrameUnallocated(host.get());
            full->setObjectName(QStringLiteral("FrameUnallocated5"));
            full->resize(900, 400);
            ASSERT_TRUE(TFrameUnallocated::UnallocatedCreate(host.get(), full));
            full->show();
            orderBy(full);
            TFrameUnallocated::UnallocatedRefresh(full);
            EXPECT_EQ(gridOf(frame), gridOf(full)) << "turn " << turn;
            TFrameUnallocated::UnallocatedDestroy(full);
            delete full;
        }
        if (!c.mayReset) {
            EXPECT_EQ(resets.count(), 0) << "the grid kept its model";
            EXPECT_GT(inserted.count(), 0);
        }
    }
    for (int a : {1, 2, 3})
        ServiceAreaNames[size_t(a)].clear();
}

}  // namespace

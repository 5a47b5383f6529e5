// The allocated work frame without a server: rows pushed straight into a job
// list handler, the observer's change events with the selection kept on its
// job, the date filter, the driver details role and the settings.
#include "AllocatedTestSupport.h"
#include "TempRegistry.h"
#include "TurnEquivalence.h"

#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ZoneTables.h"
#include "frames/allocated/AllocatedRules.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "model/DriverJobs.h"
#include "model/TDriverListHandler.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <random>
#include <tuple>

namespace {

class AllocatedFrameTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        registry = std::make_unique<TempRegistry>();
        RegistrySuffix = QStringLiteral("Alloc");
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
        PrefShowAddr = false;
        PrefAllowMultiDriver = false;
        BoxNames.clear();
        drivers = NewDriverListHandler();
        for (int n : {3, 4}) {
            auto d = std::make_unique<TdriverDetails>();
            d->drNumber = n;
            d->drno = QString::number(n);
            d->drname = QStringLiteral("Driver %1").arg(n);
            d->visible = true;
            drivers->AddDriver(std::move(d));
        }
        host = std::make_unique<QWidget>();
        host->resize(900, 400);
    }
    void TearDown() override
    {
        for (TFrameMade &m : made)
            if (m.hooks.obj)
                m.hooks.pDestroy(m.hooks.obj);
        made.clear();
        host.reset();
        clock.reset();
        registry.reset();
        HandlerTest::TearDown();
    }
    TFrameAllocated *Make(const char *name, QWidget *form = nullptr, QWidget *parent = nullptr)
    {
        TFrameMade m = TFrameAllocated::Make(parent ? parent : host.get());
        m.frame->setObjectName(QLatin1String(name));
        m.frame->resize(880, 380);
        m.hooks.pCreate(form, m.hooks.obj);
        made.push_back(m);
        host->show();
        return static_cast<TFrameAllocated *>(m.frame);
    }
    void Push(int book, const std::string &attrs)
    {
        PushRow(*handler, 0, JobRow(book, attrs), false);
    }
    // Books of the grid rows (0 for a heading).
    static std::vector<int> Books(const TFrameAllocated &f)
    {
        std::vector<int> out;
        for (int r = 1; r <= int(f.ShownRows().size()); ++r)
            out.push_back(f.RowAt(r)->group ? 0 : f.RowAt(r)->book);
        return out;
    }
    static int SelectedBook(const TFrameAllocated &f)
    {
        const SJob *s = f.GetCurrentJob();
        return s ? s->book : -1;
    }

    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<ScopedLocalClock> clock;
    std::unique_ptr<QWidget> host;
    std::vector<TFrameMade> made;
    TDriverListHandler *drivers = nullptr;
};

const std::string Alloc3 = "driver=\"3\" timea=\"121220260800\" ";

TEST_F(AllocatedFrameTest, RebuildPlacesAndOrdersRows)
{
    Push(5001, Alloc3 + "ready=\"121220261000\"");
    Push(5002, Alloc3 + "ready=\"121220260900\" manid=\"4\" manseq=\"1\"");
    Push(5003, Alloc3 + "ready=\"121220261100\"");
    Push(5004, "driver=\"3\" ready=\"121220260700\"");                         // pre-allocated
    Push(5005, "driver=\"4\" mdrno1=\"3\" timea=\"121220260800\"");            // shared with 3
    Push(5006, "driver=\"4\" timea=\"121220260800\"");                        // another driver's
    TFrameAllocated *f = Make("FrameAllocated1");
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    EXPECT_EQ(Books(*f), (std::vector<int>{5001, 5003, 5002, 5005}));
    EXPECT_EQ(f->RowCountRule(), 5);
    f->PreAllocatedJobs->setChecked(true);
    EXPECT_EQ(Books(*f), (std::vector<int>{5001, 5003, 5002, 5005, 5004}));
    EXPECT_EQ(f->AllocHeading->text(), QStringLiteral("        Allocated Work by Ready Time "));
    // A second click on the same heading reverses every comparison.
    f->HeadingClick(9);
    EXPECT_EQ(f->GetSortDescription(), QStringLiteral("Ready Time Reverse Order"));
    EXPECT_EQ(Books(*f), (std::vector<int>{5002, 5003, 5001, 5005, 5004}));
}

TEST_F(AllocatedFrameTest, ChangeEventsKeepTheSelectionOnItsJob)
{
    for (int i = 0; i < 5; ++i)
        Push(5001 + i, Alloc3 + "ready=\"12122026100" + std::to_string(i) + "\"");
    TFrameAllocated *f = Make("FrameAllocated1");
    f->PreAllocatedJobs->setChecked(true);
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    ASSERT_EQ(Books(*f), (std::vector<int>{5001, 5002, 5003, 5004, 5005}));
    struct Step {
        const char *name;
        int book;
        std::string attrs;
        std::vector<int> rows;
        int selected;
    };
    f->SetCurrentGridRow(3);  // 5003
    const std::vector<Step> steps = {
        {"de-allocated above", 5001, "ready=\"121220261000\"", {5002, 5003, 5004, 5005}, 5003},
        {"moved below", 5005, "driver=\"4\" timea=\"121220260800\" ready=\"121220261004\"", {5002, 5003, 5004}, 5003},
        // The change of a job of the current driver lists it among the
        // pre-allocated rows, boxed or not, without the visibility test.
        {"boxed below", 5004, Alloc3 + "box=\"B\" ready=\"121220261003\"", {5002, 5003, 5004}, 5003},
        {"pre-allocated again", 5004, "driver=\"3\" ready=\"121220261003\"", {5002, 5003, 5004}, 5003},
        {"the selected one leaves", 5003, "driver=\"4\" timea=\"121220260800\" ready=\"121220261002\"",
         {5002, 5004}, 5002},
    };
    for (const Step &s : steps) {
        Push(s.book, s.attrs);
        EXPECT_EQ(Books(*f), s.rows) << s.name;
        EXPECT_EQ(SelectedBook(*f), s.selected) << s.name;
    }
    // Removal from the list.
    PushRow(*handler, 1, JobRow(5004, ""), false);
    EXPECT_EQ(Books(*f), (std::vector<int>{5002}));
}

TEST_F(AllocatedFrameTest, DateFilterHidesAndBringsBack)
{
    Push(5001, Alloc3 + "ready=\"121220261000\"");
    Push(5002, Alloc3 + "ready=\"131220261000\"");
    Push(5003, Alloc3 + "ready=\"111220261000\"");
    TFrameAllocated *f = Make("FrameAllocated1");
    f->ShowJobsByDate->setChecked(true);
    f->DateTimePicker->setDate(QDate(2026, 12, 12));
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    EXPECT_EQ(Books(*f), (std::vector<int>{5003, 5001}));
    EXPECT_EQ(f->DateTimePicker->text(), QStringLiteral("Current Work"));
    f->SpeedButton10->click();  // tomorrow
    EXPECT_EQ(Books(*f), (std::vector<int>{5002}));
    EXPECT_EQ(f->DateTimePicker->text(), QStringLiteral("13/12/2026"));
    // A change moving a job to another day hides it.
    Push(5002, Alloc3 + "ready=\"141220261000\"");
    EXPECT_TRUE(Books(*f).empty());
    f->SpeedButton9->click();  // back to today
    EXPECT_EQ(Books(*f), (std::vector<int>{5003, 5001}));
    // Earlier days cannot be picked.
    f->DateTimePicker->setDate(QDate(2026, 12, 1));
    EXPECT_EQ(f->DateTimePicker->date(), QDate(2026, 12, 12));
}

TEST_F(AllocatedFrameTest, DriverDetailsRoleShowsDayGroups)
{
    Push(5001, Alloc3 + "ready=\"121220261000\"");
    Push(5002, Alloc3 + "ready=\"131220261000\"");
    Push(5003, "driver=\"3\" ready=\"141220261000\"");
    TFrameAllocated *f = Make("FrameAllocated1");
    f->ShowJobsByDate->setChecked(true);
    f->runningInDriverDetails = true;
    f->showDates = true;
    f->PreAllocatedJobs->setChecked(true);
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    ASSERT_EQ(f->ShownRows().size(), 6u);
    EXPECT_EQ(f->ShownRows()[0].caption, QStringLiteral("Sat 12/12/2026"));
    EXPECT_EQ(f->ShownRows()[2].caption, QStringLiteral("Sun 13/12/2026"));
    EXPECT_EQ(f->ShownRows()[4].caption, QStringLiteral("Preallocated Mon 14/12/2026"));
}

TEST_F(AllocatedFrameTest, KeysTypeTheDriverEntry)
{
    TFrameAllocated *f = Make("FrameAllocated1");
    f->JobList->setFocus();
    host->activateWindow();
    QApplication::setActiveWindow(host.get());
    f->JobList->setFocus();
    if (!f->JobList->hasFocus())
        GTEST_SKIP() << "no focus on this platform";
    auto press = [&](QChar c) {
        quint16 code = 0;
        return TFrameAllocated::AllocatedKeypress(f, c, code, {});
    };
    EXPECT_TRUE(press(QLatin1Char('1')));
    EXPECT_TRUE(press(QLatin1Char('2')));
    EXPECT_TRUE(press(QLatin1Char('r')));
    EXPECT_EQ(f->LMDPanelFill1->text(), QStringLiteral("12R"));
    EXPECT_FALSE(press(QLatin1Char('.')));
    EXPECT_TRUE(press(QLatin1Char('x')));
    EXPECT_EQ(f->LMDPanelFill1->text(), QStringLiteral("12RX"));
    EXPECT_TRUE(press(QChar(8)));
    EXPECT_EQ(f->LMDPanelFill1->text(), QStringLiteral("12R"));
    EXPECT_FALSE(press(QLatin1Char('.')));
    EXPECT_TRUE(f->LMDPanelFill1->text().isEmpty());
}

TEST_F(AllocatedFrameTest, SharedSettingsWinAndFloatingFramesSaveNothing)
{
    auto main = std::make_unique<TFQivDespatch>();
    // Frame 1 on the main window saves; the shared values follow the last saver.
    TFrameAllocated *a = Make("FrameAllocated1", main.get(), main.get());
    a->OptionFontSize->setValue(12);
    a->HideFinishedWork->setChecked(true);
    a->PreAllocColour = QColor(10, 20, 30);
    a->PreAllocatedJobs->setChecked(true);
    TFrameAllocated *b = Make("FrameAllocated2", main.get(), main.get());
    b->PreAllocColour = QColor(40, 50, 60);
    b->PreAllocatedJobs->setChecked(false);
    for (TFrameMade &m : made)
        m.hooks.pDestroy(m.hooks.obj);
    made.clear();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\DespatchAlloc\\frmAllocatedFrameAllocated1"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("size")), 12);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("hidefinishedwork")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("showprealloc")));
    TRegistry reg2(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg2.OpenKey(QStringLiteral("\\Software\\Calvane\\DespatchAlloc\\frmAllocatedFrameAllocated2"), false));
    EXPECT_FALSE(reg2.ReadBool(QStringLiteral("hidefinishedwork")));
    // A new frame 1 restores its own values, the shared ones from frame 2.
    TFrameAllocated *c = Make("FrameAllocated1", main.get(), main.get());
    EXPECT_EQ(c->OptionFontSize->value(), 12);
    EXPECT_TRUE(c->HideFinishedWork->isChecked());
    EXPECT_FALSE(c->PreAllocatedJobs->isChecked());
    EXPECT_EQ(c->PreAllocColour, QColor(40, 50, 60));
    // A floating frame (its window is not the main window) saves nothing.
    TFrameAllocated *d = Make("FrameAllocated3", main.get());
    d->OptionFontSize->setValue(15);
    made.back().hooks.pDestroy(made.back().hooks.obj);
    made.pop_back();
    TRegistry reg3(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg3.OpenKey(QStringLiteral("\\Software\\Calvane\\DespatchAlloc\\frmAllocatedFrameAllocated3"), false)
                 && reg3.ValueExists(QStringLiteral("size")));
    // Frame c goes with the main window.
    for (TFrameMade &m : made)
        m.hooks.pDestroy(m.hooks.obj);
    made.clear();
}

TEST_F(AllocatedFrameTest, ColumnsMenuAndManifestSequenceFirst)
{
    TFrameAllocated *f = Make("FrameAllocated1");
    ASSERT_EQ(f->activecolumns.size(), 14u);  // the default-on columns
    emit f->AvailableCols->aboutToShow();
    const QList<QAction *> items = f->AvailableCols->actions();
    ASSERT_EQ(items.size(), 45);
    EXPECT_EQ(items[38]->text(), QStringLiteral("Manifest Sequence"));
    items[38]->trigger();
    items[2]->trigger();  // "Job Number" off
    ASSERT_EQ(f->activecolumns.back().id, 34);
    f->JobList->setColumnWidth(1, 77);
    f->OptionMoveManSeqToFirst->setChecked(true);
    ASSERT_GE(f->activecolumns.size(), 3u);
    EXPECT_EQ(f->activecolumns[0].id, 0);
    EXPECT_EQ(f->activecolumns[1].id, 34);
    EXPECT_EQ(f->activecolumns[2].id, 1);
    EXPECT_EQ(f->activecolumns[3].id, 2);  // a default-on column comes back
    // Default widths again: the table's 40, widened to the heading where the
    // workstation keeps no width for the column (none is kept here).
    EXPECT_EQ(f->JobList->columnWidth(2), std::max(40, HeadingWidth(f->JobList->horizontalHeader(), 2)));
}

// The job number column (id 2) of a driver's list whose job numbers are
// seven digits long: a width the workstation keeps is the despatcher's and
// stays, however narrow; with none kept the column widens to its heading and
// its job numbers (drawn bold, with the cell's margins), and a job of a
// longer number coming in widens it again.
TEST_F(AllocatedFrameTest, AColumnWithoutAKeptWidthHoldsItsJobNumbers)
{
    Push(1234567, Alloc3);
    Push(2345678, Alloc3);
    auto wholeWidth = [](const TFrameAllocated &f, const QString &text) {
        QFont bold = f.JobList->font();
        bold.setBold(true);
        return QFontMetrics(bold).horizontalAdvance(text) + 4;
    };
    struct Case {
        const char *name;
        std::optional<int> kept;
    };
    for (const Case &c : {Case{"FrameAllocated1", std::nullopt}, Case{"FrameAllocated2", 30}}) {
        SCOPED_TRACE(c.name);
        if (c.kept) {
            TRegistry reg(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\DespatchAlloc\\frmAllocated") + QLatin1String(c.name),
                                    true));
            reg.WriteInteger(QStringLiteral("col2"), *c.kept);
        }
        TFrameAllocated *f = Make(c.name);
        TFrameAllocated::AllocatedSelectDriver(f, 3);
        const int column = f->model->ColumnOf(2);
        ASSERT_GE(column, 0);
        if (c.kept) {
            EXPECT_EQ(f->JobList->columnWidth(column), *c.kept) << "the kept width was widened";
            continue;
        }
        EXPECT_GE(f->JobList->columnWidth(column), wholeWidth(*f, QStringLiteral("2345678")));
        EXPECT_GE(f->JobList->columnWidth(column), HeadingWidth(f->JobList->horizontalHeader(), column));
        Push(23456789, Alloc3);
        QCoreApplication::processEvents();
        ASSERT_EQ(Books(*f).size(), 3u);
        EXPECT_GE(f->JobList->columnWidth(column), wholeWidth(*f, QStringLiteral("23456789")));
    }
}

TEST_F(AllocatedFrameTest, AddedJobsAndTotals)
{
    Push(5001, Alloc3 + "wgt=\"10\" pcs=\"2\" dwgt=\"1600\" timep=\"121220260900\"");
    drivers->GetDriverDetails(3)->drDaysWorked = 7;
    TFrameAllocated *f = Make("FrameAllocated1");
    f->DisplayTotals->setChecked(true);
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    EXPECT_EQ(f->totalWeight->text(), QStringLiteral("10"));
    EXPECT_EQ(f->totalPieces->text(), QStringLiteral("2"));
    EXPECT_EQ(f->totalDeadWeight->text(), QStringLiteral("2"));    // nearest kilogram
    EXPECT_EQ(f->totalDeadWeightOB->text(), QStringLiteral("2"));
    EXPECT_EQ(f->daysWorked->text(), QStringLiteral("7"));
    // A job added already pre-allocated to the driver shows at once; one he
    // shares as an additional driver from the next refresh.
    f->PreAllocatedJobs->setChecked(true);
    Push(5002, "driver=\"3\"");
    EXPECT_EQ(Books(*f), (std::vector<int>{5001, 5002}));
    Push(5003, "driver=\"4\" mdrno2=\"3\" timea=\"121220260800\"");
    EXPECT_EQ(f->multiallocatedList.size(), 1u);
    // No stale days worked from the previous driver.
    TFrameAllocated::AllocatedSelectDriver(f, 4);
    EXPECT_TRUE(f->daysWorked->text().isEmpty());
}

TEST_F(AllocatedFrameTest, F3RefusesAFutureJob)
{
    Push(5001, Alloc3);
    PushRow(*handler, 0, "<job book=\"5002\" bday=\"1261213\" driver=\"3\" timea=\"121220260800\"/>", false);
    TFrameAllocated *f = Make("FrameAllocated1");
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    TFrameAllocated::lastF3Book = 0;
    ScriptedMessageAnswerer answers({MsgResult::Ok});
    EXPECT_FALSE(f->F3Complete(5002, 1261213));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Permanent Job for a future date can not be completed"));
    EXPECT_EQ(TFrameAllocated::lastF3Book, 0);
    // A repeat on the same job only clears the record.
    TFrameAllocated::lastF3Book = 5001;
    EXPECT_FALSE(f->F3Complete(5001, TestDay));
    EXPECT_EQ(TFrameAllocated::lastF3Book, -1);
}

TEST_F(AllocatedFrameTest, SelectJobSearchesTheShownRows)
{
    Push(5001, Alloc3 + "ready=\"121220261000\"");
    Push(5002, "driver=\"4\" mdrno1=\"3\" timea=\"121220260800\"");
    Push(5003, "driver=\"3\" ready=\"121220260700\"");
    TFrameAllocated *f = Make("FrameAllocated1");
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    TFrameAllocated::AllocatedSelectJob(f, 5002, TestDay);
    EXPECT_EQ(f->CurrentGridRow(), 2);  // the multi-driver row after A
    // Pre-allocated rows are searched only while they are shown.
    TFrameAllocated::AllocatedSelectJob(f, 5003, TestDay);
    EXPECT_EQ(f->CurrentGridRow(), 2);
    f->PreAllocatedJobs->setChecked(true);
    TFrameAllocated::AllocatedSelectJob(f, 5003, TestDay);
    EXPECT_EQ(f->CurrentGridRow(), 3);
    TFrameAllocated::AllocatedFocus(f);
    EXPECT_EQ(f->CurrentGridRow(), 1);
}

// The heading over a driver's rows counts the rows it shows; the driver's
// own line in the stop sequence tells his open work (his jobs not finished
// on his device, and those he shares), the count the driver list takes to
// call him free of work.
TEST_F(AllocatedFrameTest, TheHeadingCountsItsRowsTheStopSequenceTheDriversOpenWork)
{
    handler->AddJobListHandler(DriverJobListHandler, nullptr, true);
    Push(5001, Alloc3 + "ready=\"121220261000\"");
    Push(5002, Alloc3 + "ready=\"121220260900\" mstat=\"F\"");      // finished on his device
    Push(5003, "driver=\"3\" ready=\"121220260700\"");              // pre-allocated
    Push(5004, "driver=\"4\" mdrno1=\"3\" timea=\"121220260800\"");  // shared with 3
    TdriverDetails *d = drivers->GetDriverDetails(3);
    d->drMulti = 1; // as the minute's late-job check counts 5004
    EXPECT_EQ(d->drJobs, 1);

    TFrameAllocated *f = Make("FrameAllocated1");
    f->PreAllocatedJobs->setChecked(true);
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    ASSERT_EQ(Books(*f).size(), 4u);
    EXPECT_TRUE(f->DriverName->text().startsWith(QStringLiteral("   Driver 3 - 4 jobs ")))
        << f->DriverName->text().toStdString();
    f->PreAllocatedJobs->setChecked(false);
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    ASSERT_EQ(Books(*f).size(), 3u);
    EXPECT_TRUE(f->DriverName->text().startsWith(QStringLiteral("   Driver 3 - 3 jobs ")))
        << f->DriverName->text().toStdString();

    TFrameAllocatedStops stops(nullptr);
    TFrameAllocatedStops::AllocatedStopsCreate(nullptr, &stops);
    TFrameAllocatedStops::AllocatedStopsSelectDriver(&stops, 3);
    EXPECT_TRUE(stops.lhdriverName->text().startsWith(QStringLiteral("   Driver 3 - 2 jobs ")))
        << stops.lhdriverName->text().toStdString();
    TFrameAllocatedStops::AllocatedStopsDestroy(&stops);
    handler->RemoveJobListHandler(DriverJobListHandler, nullptr);
}

// A job allocated to the driver arrives in the turn his row is selected (a
// job search's click): its sort still waits, and the row selected is the
// job's own, not the one standing at that row number before the sort.
TEST_F(AllocatedFrameTest, SelectJobFindsAJobWhoseSortStillWaits)
{
    Push(5001, Alloc3 + "ready=\"121220261000\"");
    Push(5002, "driver=\"4\" mdrno1=\"3\" timea=\"121220260800\"");  // shared with 3
    TFrameAllocated *f = Make("FrameAllocated1");
    TFrameAllocated::AllocatedSelectDriver(f, 3);
    ASSERT_EQ(Books(*f), (std::vector<int>{5001, 5002}));
    Push(5003, Alloc3 + "ready=\"121220260900\"");
    ASSERT_TRUE(f->settle.Unsettled());
    TFrameAllocated::AllocatedSelectJob(f, 5003, TestDay);
    EXPECT_EQ(Books(*f), (std::vector<int>{5003, 5001, 5002}));
    EXPECT_EQ(SelectedBook(*f), 5003);
    QCoreApplication::processEvents();
    EXPECT_EQ(SelectedBook(*f), 5003);
}

TEST_F(AllocatedFrameTest, SiteDefaultsOnlyForMissingValues)
{
    TFrameAllocated *f = Make("FrameAllocated1");
    EXPECT_FALSE(f->ShowDriverVehicle->isChecked());
    EXPECT_FALSE(f->ShowZoneColours->isChecked());
    EXPECT_EQ(f->JobList->verticalHeader()->defaultSectionSize(), 18);
    f->OptionFontSize->setValue(20);
    EXPECT_EQ(f->JobList->verticalHeader()->defaultSectionSize(), 39);
}

// The all-drivers view: each driver's jobs under his heading in driver order,
// those on no manifest by ready time first, then by manifest and its
// sequence, ties by job number; vacant drivers active today between; a
// reversed order mirrors every comparison. Many ties, in both directions,
// against the order as written out here.
TEST_F(AllocatedFrameTest, AllDriversViewOrdersByDriverAndManifest)
{
    UseOneChannelSite();
    const TDateTime today = FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(9, 30)));
    for (int n : {5, 6, 8, 11}) {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = n;
        d->drno = QString::number(n);
        d->despno = n == 6 ? QStringLiteral("D6") : QString();
        d->drname = QStringLiteral("Driver %1").arg(n);
        d->drlocation = QStringLiteral("Loc%1").arg(n);
        d->drUpdated = n == 8 ? today - 1 : today;  // 8 not active today
        d->visible = true;
        drivers->AddDriver(std::move(d));
    }
    for (int n : {3, 4, 5, 6, 8, 11})
        drivers->channels[0].insert(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')), drivers->GetDriverDetails(n));
    std::mt19937 rng(3);
    const int working[] = {3, 4, 6, 11};
    for (int book = 6001; book <= 6070; ++book) {
        const int manid = int(rng() % 3) * 7;
        Push(book, "driver=\"" + std::to_string(working[rng() % 4]) + "\" timea=\"121220260800\" ready=\"1212202609"
                       + std::to_string(10 + int(rng() % 3)) + "\" manid=\"" + std::to_string(manid) + "\" manseq=\""
                       + std::to_string(rng() % 3) + "\"");
    }
    TFrameAllocated *f = Make("FrameAllocated1");
    f->ShowAllDrivers->setChecked(true);
    f->currentDriver = -1;
    TFrameAllocated::AllocatedSelectDriver(f, 0);

    // The order written out: driver, on a manifest, manifest, sequence,
    // ready time, key.
    std::vector<const TListJob *> jobs;
    for (const auto &r : handler->_activeJobList)
        jobs.push_back(r.get());
    const auto key = [](const TListJob *j) {
        const bool man = j->manid > 0;
        return std::make_tuple(j->drno, man, man ? j->manid : 0, man ? j->manseq : 0, man ? 0.0 : j->time,
                               man ? j->bday : 0, j->book, j->bday);
    };
    for (const bool reverse : {false, true}) {
        std::sort(jobs.begin(), jobs.end(),
                  [&](const TListJob *a, const TListJob *b) { return reverse ? key(b) < key(a) : key(a) < key(b); });
        std::vector<std::string> want;
        int previous = -1;
        for (const TListJob *j : jobs) {
            if (j->drno != previous) {
                if (previous > 0)
                    for (const QString &c : AllocatedVacantCaptions(previous, j->drno, *drivers, Now()))
                        want.push_back("[" + c.toStdString() + "]");
                want.push_back("[" + AllocatedDriverCaption(drivers->GetDriverDetails(j->drno)).toStdString() + "]");
                previous = j->drno;
            }
            want.push_back(std::to_string(j->book));
        }
        if (reverse) {
            f->reverseSort = 1;
            f->SortMe();
        }
        std::vector<std::string> got;
        for (const SJob &r : f->allocatedList)
            got.push_back(r.group ? "[" + r.caption.toStdString() + "]" : std::to_string(r.book));
        EXPECT_EQ(got, want) << (reverse ? "reversed" : "");
        if (!reverse) {
            // Driver 5 is vacant between 4 and 6; 8 was last active yesterday.
            EXPECT_NE(std::find_if(got.begin(), got.end(),
                                   [](const std::string &c) { return c.find("5 - Driver 5") != std::string::npos
                                                                 && c.find("VACANT") != std::string::npos; }),
                      got.end());
        }
    }
    f->reverseSort = 0;
    // The grid spans exactly the heading rows, also after a rebuild that
    // moves them (driver 5 gets work: its vacant row gives way to a heading
    // and a job, every row after moves).
    const auto spansHeadings = [f] {
        const int cols = f->model->columnCount();
        for (int r = 1; r <= int(f->ShownRows().size()); ++r)
            if (f->JobList->columnSpan(r - 1, 0) != (f->RowAt(r)->group ? cols : 1))
                return false;
        return cols > 1;
    };
    f->currentDriver = -1;
    TFrameAllocated::AllocatedSelectDriver(f, 0);
    EXPECT_TRUE(spansHeadings());
    Push(6100, "driver=\"5\" timea=\"121220260800\" ready=\"121220260900\"");
    f->currentDriver = -1;
    TFrameAllocated::AllocatedSelectDriver(f, 0);
    EXPECT_TRUE(spansHeadings());
    PrefDespatchChannel.clear();
    ZoneNameList.clear();
    MyChannels.fill(false);
}

// A burst of pushed changes waits for one sort at the end of the turn; after
// each turn the list shows what a list sorting after every change shows, by
// ready time and by client with its group rows, the selection on its job.
TEST_F(AllocatedFrameTest, ABurstSortsOnceAtTheEndOfTheTurnAsSortingAfterEveryChange)
{
    TFrameAllocated *frame = Make("FrameAllocated1");
    TFrameAllocated *ref = Make("FrameAllocated2");
    ref->deferral.sortEveryChange = true;
    for (TFrameAllocated *f : {frame, ref})
        TFrameAllocated::AllocatedSelectDriver(f, 3);
    auto of = [](TFrameAllocated *f) {
        TTurnFrame t;
        t.rows = [f] {
            std::vector<std::string> out;
            for (int r = 1; r <= int(f->ShownRows().size()); ++r) {
                const SJob *s = f->RowAt(r);
                out.push_back(s->group ? "[" + s->caption.toStdString() + "]" : std::to_string(s->book));
            }
            return out;
        };
        t.selectedRow = [f] { return f->CurrentGridRow(); };
        t.select = [f](int book) {
            for (int r = 1; r <= int(f->ShownRows().size()); ++r)
                if (!f->RowAt(r)->group && f->RowAt(r)->book == book)
                    f->SetCurrentGridRow(r);
        };
        t.order = [f](int column) { f->HeadingClick(column); };
        t.unsettled = [f] { return f->settle.Unsettled(); };
        return t;
    };
    auto job = [](const char *ready, const char *client, int driver = 3) {
        return "driver=\"" + std::to_string(driver) + "\" timea=\"121220260800\" ready=\"12122026" + ready
            + "\" client=\"" + client + "\"";
    };
    using S = TTurnStep;
    const std::vector<TTurnCase> cases = {
        {"rows arrive out of order, one leaves, one turns to another driver",
         {{S::Push, 5001, job("1000", "ACME")}, {S::Push, 5002, job("0900", "BLUE")}, {S::Push, 5003, job("1100", "ACME")},
          {S::Turn}, {S::Push, 5004, job("0800", "CITY")}, {S::Remove, 5002}, {S::Push, 5003, job("0700", "ACME", 4)},
          {S::Push, 5005, job("0930", "BLUE")}, {S::Turn}}},
        {"by client with group rows, the selection on another job",
         {{S::Order, 3}, {S::Push, 5001, job("1000", "ACME")}, {S::Push, 5002, job("0900", "BLUE")}, {S::Turn},
          {S::Select, 5002}, {S::Push, 5003, job("0800", "AAA")}, {S::Push, 5004, job("0800", "ZED")},
          {S::Push, 5001, job("1000", "CITY")}, {S::Turn}, {S::Remove, 5003}, {S::Push, 5005, job("0700", "BLUE")},
          {S::Turn}, {S::Order, 3}}},
        {"the selected job itself changes and leaves mid-burst",
         {{S::Push, 5001, job("1000", "ACME")}, {S::Push, 5002, job("0900", "BLUE")}, {S::Turn}, {S::Select, 5001},
          {S::Push, 5003, job("0800", "ACME")}, {S::Push, 5001, job("0700", "ACME")}, {S::Push, 5004, job("0600", "ACME")},
          {S::Turn}, {S::Push, 5005, job("0500", "ACME")}, {S::Remove, 5001}, {S::Push, 5006, job("1200", "ACME")},
          {S::Turn}}},
    };
    const int waited = RunTurnCases(cases, of(frame), of(ref), [this](const TTurnStep &s) {
        if (s.op == TTurnStep::Push)
            Push(s.book, s.attrs);
        else
            PushRow(*handler, s.op == TTurnStep::Remove ? 1 : 2, s.op == TTurnStep::Remove ? JobRow(s.book, "") : "",
                    false);
    });
    EXPECT_GE(waited, 4);
}

} // namespace

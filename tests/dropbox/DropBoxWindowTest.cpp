// The drop box as the despatcher sees it: the demo layout's drop box in the
// main window (two box groups, a picked row, a selected row) and the
// heading menu's floating drop box, read by the readability check in both
// themes, with grabs.
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "DemoSeeds.h"
#include "Readability.h"

#include "commands/DespatchCommands.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "DropBoxGroups.h"
#include "frames/dropbox/DropBoxRules.h"
#include "frames/dropbox/TframeDropBox.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "frames/joblist/FrameSettings.h"
#include "platform/Registry.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DropBoxWindowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        TframeDropBox::RegisterFrame();
        MakeMainWindow();
    }
    void TearDown() override
    {
        PrefNoSplitHub = false;
        CloseFloatingAndMainWindows();
        SetAllChannels(false);
        for (bool &b : MyChannelHubs)
            b = false;
        MainWindowServerTest::TearDown();
    }
    // The caption of the group a job's row sits under ("" when not listed).
    static QString GroupOf(const TframeDropBox *frame, int book) { return DropBoxGroupOf(*frame, book); }
};

TEST_F(DropBoxWindowTest, DemoLayoutAndFloatingDropBoxesAreReadable)
{
    SetAllChannels(true);
    ShowMainWindow(1400, 860);
    ASSERT_TRUE(WaitForPushedLists());
    auto *frame = window->findChild<TframeDropBox *>(QStringLiteral("frameDropBox1"));
    ASSERT_TRUE(frame) << "the demo layout has a drop box";
    // The demo channel's boxes: 0 and 1.
    for (bool &b : MyChannelHubs)
        b = false;
    MyChannelHubs[0] = MyChannelHubs[1] = true;
    TframeDropBox::DropBoxRefresh(frame);
    ASSERT_FALSE(BoxNames.isEmpty());
    EXPECT_EQ(GroupOf(frame, 1010), BoxNames.value(0));
    // An allocated job forced into box 1 makes a second group.
    TListJob *allocated = nullptr;
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->drno > 0 && j->boxstat.str().isEmpty() && !allocated)
            allocated = j.get();
    ASSERT_TRUE(allocated);
    const int book = allocated->book;
    ASSERT_TRUE(DCForceToBox(allocated, 1));
    ASSERT_TRUE(WaitFor([&] { return GroupOf(frame, book) == BoxNames.value(1); }));
    // A picked row (1011) and the selected row (1010).
    PrefNoSplitHub = true;
    int row1011 = -1, row1010 = -1;
    for (size_t i = 0; i < frame->joblist.size(); ++i) {
        if (!frame->joblist[i].group && frame->joblist[i].book == 1011)
            row1011 = int(i) + 1;
        if (!frame->joblist[i].group && frame->joblist[i].book == 1010)
            row1010 = int(i) + 1;
    }
    ASSERT_GT(row1011, 0);
    ASSERT_GT(row1010, 0);
    frame->MouseDownAt(row1011, Qt::ControlModifier);
    EXPECT_TRUE(frame->RowAt(row1011)->selected);
    frame->SetCurrentGridRow(row1010);
    frame->BoxJobs->setFocus();
    QTest::qWait(200);
    ExpectReadable(window, QStringLiteral("dropbox-main-window"));
    // The clients' names whole: the column's design width showed "Acme En...".
    EXPECT_EQ(CutCells(frame->BoxJobs, DropBoxColClient), QStringList());

    // The heading menu's "Hub Jobs": the floating drop box of kind 8.
    TFLaunch *floating = window->OpenFloatingWindow(8, true);
    ASSERT_TRUE(floating);
    auto *own = floating->findChild<TframeDropBox *>();
    ASSERT_TRUE(own);
    ASSERT_TRUE(WaitFor([&] { return GroupOf(own, book) == BoxNames.value(1); }));
    QTest::qWait(200);
    ExpectReadable(floating, QStringLiteral("dropbox-floating"));
    // Closed as the despatcher closes it: the main window lets it go.
    QPointer<TFLaunch> gone(floating);
    floating->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull() || !gone->isVisible());
}

// "Hub Jobs" opened with what the demo workstation keeps for it (its
// window's width, the ready column's width): every column shows its texts
// whole ("Dandenong South", the clients) and the columns fit the window.
TEST_F(DropBoxWindowTest, FloatingDropBoxWithTheDemoWidthsShowsEveryColumnWhole)
{
    SetAllChannels(true);
    ShowMainWindow(1400, 860);
    ASSERT_TRUE(WaitForPushedLists());
    for (bool &b : MyChannelHubs)
        b = false;
    MyChannelHubs[0] = MyChannelHubs[1] = true;
    const QList<QPair<int, int>> columns = DemoSeeds(QStringLiteral("frmDropBoxFrameDropBox2"), QStringLiteral("col"));
    const QList<QPair<QString, int>> place = DemoSeedValues(QStringLiteral("fLaunch"), QStringLiteral("wtDropBoxList"));
    ASSERT_FALSE(columns.isEmpty()) << "the demo keeps the floating drop box's widths";
    ASSERT_FALSE(place.isEmpty()) << "the demo keeps the floating drop box's window";
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(FrameSettingsKey(QStringLiteral("frmDropBox"), QStringLiteral("frameDropBox2")), true));
        for (const auto &[id, width] : columns)
            reg.WriteInteger(QStringLiteral("col%1").arg(id), width);
        TRegistry launch(HKEY_CURRENT_USER);
        ASSERT_TRUE(launch.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\fLaunch"), true));
        for (const auto &[name, value] : place)
            launch.WriteInteger(QStringLiteral("wtDropBoxList") + name, value);
    }
    TFLaunch *floating = window->OpenFloatingWindow(8, true);
    ASSERT_TRUE(floating);
    auto *own = floating->findChild<TframeDropBox *>();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->objectName(), QStringLiteral("frameDropBox2")) << "the frame the demo keeps widths for";
    ASSERT_TRUE(WaitFor([&] { return own->joblist.size() > 2; }));
    QTest::qWait(200);
    for (const auto &[name, value] : place) {
        if (name == QLatin1String("Width")) {
            EXPECT_EQ(floating->width(), value);
        }
    }
    QTableView *grid = own->BoxJobs;
    for (const auto &[id, width] : columns)
        EXPECT_EQ(grid->columnWidth(id), width) << "column " << id << ": the kept width";
    // (The ready column's group rows hold the box's title, which spans.)
    QStringList cut;
    for (int c = DropBoxColJob; c < own->ColumnCount(); ++c)
        cut += CutCells(grid, c);
    EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "");
    int total = 0;
    QString widths;
    for (int c = 0; c < own->ColumnCount(); ++c) {
        total += grid->columnWidth(c);
        widths += QStringLiteral(" %1").arg(grid->columnWidth(c));
    }
    EXPECT_LE(total, grid->viewport()->width()) << "every column in the window:" << widths.toStdString();
    ExpectReadable(floating, QStringLiteral("dropbox-floating-demo-widths"));
    floating->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In the main window, with the grid focused, a driver's display number typed
// (a slip taken back with Backspace) and Enter pre-allocate the current job
// to that driver on the server.
TEST_F(DropBoxWindowTest, TypedDriverNumberAndEnterPreallocateTheCurrentJob)
{
    SetAllChannels(true);
    ShowMainWindow(1400, 860);
    ASSERT_TRUE(WaitForPushedLists());
    auto *frame = window->findChild<TframeDropBox *>(QStringLiteral("frameDropBox1"));
    ASSERT_TRUE(frame);
    for (bool &b : MyChannelHubs)
        b = false;
    MyChannelHubs[0] = MyChannelHubs[1] = true;
    TframeDropBox::DropBoxRefresh(frame);
    ASSERT_TRUE(DriverListHandler);
    int driver = 0;
    QString typed;
    for (const auto &d : DriverListHandler->driverList) {
        if (driver != 0)
            break;
        const QString despno = d->despno.str().trimmed();
        bool digits = !despno.isEmpty();
        for (const QChar c : despno)
            digits = digits && c.isDigit();
        if (d->visible && digits && DriverListHandler->GetDriverNumber(despno) == d->drNumber) {
            driver = d->drNumber;
            typed = despno;
        }
    }
    ASSERT_GT(driver, 0) << "the demo has a visible driver";
    int bday = 0;
    for (const SJob &r : frame->joblist)
        if (!r.group && r.book == 1010)
            bday = r.bday;
    ASSERT_NE(bday, 0);
    // The despatcher clicks the job's row: the page shows it, the grid has
    // the focus.
    const int viewRow = frame->joblist.IndexOf(1010, bday);
    frame->BoxJobs->scrollTo(frame->model->index(viewRow, 1));
    QTest::mouseClick(frame->BoxJobs->viewport(), Qt::LeftButton, {},
                      frame->BoxJobs->visualRect(frame->model->index(viewRow, 1)).center());
    QApplication::processEvents();
    ASSERT_TRUE(frame->BoxJobs->hasFocus());
    ASSERT_EQ(window->selectedBook, 1010);

    QTest::keyClicks(frame->BoxJobs, typed + QStringLiteral("9"));
    EXPECT_EQ(frame->TypedNumber(), typed + QStringLiteral("9"));
    QTest::keyClick(frame->BoxJobs, Qt::Key_Backspace);
    EXPECT_EQ(frame->TypedNumber(), typed);
    server->clearRequests();
    QTest::keyClick(frame->BoxJobs, Qt::Key_Return);
    EXPECT_TRUE(frame->TypedNumber().isEmpty());
    const QString sent = LastRequestHolding(*server, QStringLiteral("despatch"), QStringLiteral("boxpreallocate"));
    EXPECT_TRUE(sent.contains(QStringLiteral("driver=\"%1\"").arg(driver))) << sent.toStdString();
    EXPECT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(1010, bday);
        return j && j->drno2 == driver;
    })) << "the server holds the job pre-allocated to its onward driver";
    // The box's Driver column shows him, from the pushed change.
    const auto driverCell = [&] {
        const int row = frame->joblist.IndexOf(1010, bday);
        return row < 0 ? QString() : frame->model->index(row, DropBoxColDriver).data().toString();
    };
    EXPECT_TRUE(WaitFor([&] { return driverCell() == QString::number(driver); })) << driverCell().toStdString();
    ExpectReadable(window, QStringLiteral("dropbox-preallocated"));
}

} // namespace

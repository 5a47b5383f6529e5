// The driver list frame on the demo site: the vacant-car panel with rank
// headings, a click on a car, the selection panel opened and a driver moved
// from it, and the location and earnings frames; each grabbed as a PNG.
#include "Readability.h"
#include "MainWindowFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/ZoneTables.h"
#include "frames/drivers/DriverZoneMoves.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TframeDriverLocation.h"
#include "screens/driverhours/TFDriverHours.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

class VacantPanelFrame : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        TFrameDriverList::Register();
        TframeDriverRoster::Register();
        MyChannels.fill(false);
        for (int i = 0; i < 3; ++i)
            MyChannels[i] = true;
        MakeMainWindow();
    }
    void TearDown() override
    {
        CloseMainWindow();
        ScreenServices.clear();
        ShellServices.clear();
        MainWindowServerTest::TearDown();
    }
    TFrameDriverList *Frame()
    {
        for (QWidget *f : window->frameList)
            if (auto *d = qobject_cast<TFrameDriverList *>(f))
                return d;
        return nullptr;
    }
    TFrameDriverList *Shown()
    {
        ShowMainWindow(1300, 800);
        if (!WaitForPushedLists() || !Frame())
            return nullptr;
        TFrameDriverList *f = Frame();
        if (!WaitFor([f] {
                f->RefreshDrivers();
                return !f->drivers.empty();
            }))
            return nullptr;
        return f;
    }
    // The driver hours window over the demo's drivers, once they have
    // started work and the window has come up.
    TFDriverHours *DriverHoursShown()
    {
        if (!Shown() || !WaitFor([] { return DriverStartTimes[1] > 0; }))
            return nullptr;
        ShowDriverHours();
        if (FDriverHours.isNull() || !QTest::qWaitForWindowExposed(FDriverHours.data()))
            return nullptr;
        return FDriverHours.data();
    }
};

TEST_F(VacantPanelFrame, PanelShowsCarsUnderRankHeadings)
{
    ASSERT_TRUE(PrefDriverRanks);
    ASSERT_FALSE(RankNames.isEmpty());
    TFrameDriverList *f = Shown();
    ASSERT_NE(f, nullptr);
    f->LMDCheckBox2->setChecked(true);
    EXPECT_GT(f->VacantCarPanel->width(), 100);
    EXPECT_LE(f->VacantCarPanel->width(), f->panel22->width() + f->VacantCarPanel->width());
    // The pushed clear drivers fill the lists; the one-second pass heads them.
    for (const auto &d : DriverListHandler->driverList)
        if (d->drloggedon == 3 || d->drloggedon == 6)
            f->vacant->AddClear(d.get());
    TVacantCarLists *lists = f->VacantLists();
    ASSERT_NE(lists, nullptr);
    const int passes = lists->rankPasses;
    ASSERT_TRUE(WaitFor([lists, passes] { return lists->rankPasses > passes; }));
    // The burst of requests cost one pass: none is due after it, and no
    // other came in the second after.
    EXPECT_FALSE(f->RefreshDriverRanksTimer->isActive());
    QTest::qWait(1200);
    EXPECT_EQ(lists->rankPasses, passes + 1);
    ASSERT_FALSE(lists->Shown().empty());
    EXPECT_TRUE(lists->Shown().front()->group);
    EXPECT_EQ(f->vacantModel->rowCount(), int(lists->Shown().size()));
    QStringList captions;
    for (const auto &e : lists->Shown())
        if (e->group)
            captions << e->location;
    EXPECT_GE(captions.size(), 2) << captions.join(", ").toStdString();
    QTest::qWait(100);
    f->grab().save(QStringLiteral(GRAB_DIR "/vacant-panel.png"));
    ExpectReadable(f, QStringLiteral("vacant_panel"));

    // A click on a heading does nothing; on a car it selects the driver and
    // asks for his jobs.
    int recommended = 0;
    ScreenServices.onRecommendForDriver = [&](int drno) { recommended = drno; };
    f->VacantCarsClick(0);
    EXPECT_EQ(recommended, 0);
    int row = 0;
    while (row < int(lists->Shown().size()) && lists->Shown()[size_t(row)]->group)
        ++row;
    ASSERT_LT(row, int(lists->Shown().size()));
    const int drno = lists->Shown()[size_t(row)]->drno;
    f->VacantCarsClick(row);
    EXPECT_EQ(recommended, drno);

    // Dragging the splitter 40 pixels left widens the panel; the release
    // remembers the width.
    ASSERT_NE(f->VacantSplitter, nullptr);
    const int before = f->VacantCarPanel->width();
    QTest::mousePress(f->VacantSplitter, Qt::LeftButton, {}, QPoint(4, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(-36, 50), f->VacantSplitter->mapToGlobal(QPointF(-36, 50)),
                     Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f->VacantSplitter, &move);
    QTest::mouseRelease(f->VacantSplitter, Qt::LeftButton, {}, QPoint(-36, 50));
    EXPECT_EQ(f->VacantCarPanel->width(), before + 40);
    EXPECT_EQ(f->vcWidth, before + 40);

    // Hidden with a width of 300, shown again after the driver area shrank to
    // 250: 230.
    f->VacantCarPanel->setFixedWidth(300);
    f->LMDCheckBox2->setChecked(false);
    EXPECT_EQ(f->vcWidth, 300);
    f->resize(f->width() - (f->panel22->width() - 250), f->height());
    QCoreApplication::processEvents();
    const int area = f->panel22->width();
    f->LMDCheckBox2->setChecked(true);
    EXPECT_EQ(f->VacantCarPanel->width(), area < 300 ? area - 20 : 300);

    // At the bottom the switch hides and restores the height.
    f->LMDCheckBox3->setChecked(true);
    f->VacantCarPanel->setFixedHeight(120);
    f->LMDCheckBox2->setChecked(false);
    EXPECT_EQ(f->vcHeight, 120);
    EXPECT_EQ(f->VacantCarPanel->height(), 0);
    f->LMDCheckBox2->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->VacantCarPanel->height(), 120);
    EXPECT_GT(f->VacantCarPanel->width(), f->panel22->width() / 2);
}

TEST_F(VacantPanelFrame, SelectionPanelOffersHiddenDriversAndMovesThem)
{
    TFrameDriverList *f = Shown();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([] { return DriverListHandler && DriverInZone(10, 1); }));
    f->LMDSpeedButton1Click();
    EXPECT_EQ(f->DriversPanel->width(), f->driversPanelWidth);
    EXPECT_GE(f->animationSteps, 5);
    ASSERT_GT(f->AvailableDrivers->count(), 0);
    // No driver of the panel is shown in the views.
    for (int i = 0; i < f->AvailableDrivers->count(); ++i) {
        const int drno = f->AvailableDrivers->item(i)->data(Qt::UserRole).toInt();
        bool shown = false;
        for (const auto &c : f->drivers)
            shown = shown || (c->drv && c->drv->drNumber == drno);
        EXPECT_FALSE(shown) << drno;
    }
    QTest::qWait(50);
    f->grab().save(QStringLiteral(GRAB_DIR "/selection-panel.png"));
    ExpectReadable(f, QStringLiteral("selection_panel"));
    // The driver box, narrower than a button beside the open panel, scrolls
    // sideways to the whole of each button.
    EXPECT_LT(f->ScrollBox1->viewport()->width(), 150);
    EXPECT_GT(f->ScrollBox1->horizontalScrollBar()->maximum(), 0);
    for (const auto &c : f->drivers)
        if (c->btn && c->btn->isVisibleTo(f->ScrollContent))
            EXPECT_LT(c->btn->geometry().right(), f->ScrollContent->width()) << c->btn->text().toStdString();

    // Tick the first and move it to zone 2: deletes where he is, one insert.
    QListWidgetItem *it = f->AvailableDrivers->item(0);
    const int drno = it->data(Qt::UserRole).toInt();
    it->setCheckState(Qt::Checked);
    server->clearRequests();
    f->MoveSelectedDriversToChannelClick(2);
    EXPECT_EQ(f->DriversPanel->width(), 0);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().text.contains(
        QStringLiteral(R"(<mydrvs command="insert" driver="%1" list="2" details="from move selected drivers to channel click")")
            .arg(drno)))
        << sent.last().text.toStdString();
    EXPECT_TRUE(WaitFor([drno] { return DriverInZone(drno, 2); }));
    // Zone 2 is on my channels: the frame shows him after its refresh.
    EXPECT_TRUE(WaitFor([f, drno] {
        f->RefreshDrivers();
        for (const auto &c : f->drivers)
            if (c->drv && c->drv->drNumber == drno)
                return true;
        return false;
    }));
    // With nothing ticked the panel's Copy sends nothing and closes the panel.
    f->LMDSpeedButton1Click();
    server->clearRequests();
    f->CopySelectedDriversToChannelClick(3);
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    EXPECT_EQ(f->DriversPanel->width(), 0);
    // The title Copy without a selected driver sends nothing.
    f->selected = -1;
    f->CopyDriverToChannelClick(1);
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

TEST_F(VacantPanelFrame, LocationAndEarningsFramesOnTheDemo)
{
    TFrameDriverList *f = Shown();
    ASSERT_NE(f, nullptr);
    QWidget host;
    auto *v = new QVBoxLayout(&host);
    TFrameMade loc = FrameRegistry.Make(QStringLiteral("location"), &host);
    TFrameMade earn = FrameRegistry.Make(QStringLiteral("earnings"), &host);
    ASSERT_TRUE(loc.hooks.pCreate && earn.hooks.pCreate);
    v->addWidget(loc.frame);
    v->addWidget(earn.frame);
    loc.hooks.pCreate(&host, loc.hooks.obj);
    earn.hooks.pCreate(&host, earn.hooks.obj);
    loc.hooks.pDrivAvailableRefresh(loc.hooks.obj, DriverListHandler->CountVisibleDrivers());
    earn.hooks.pDrivAvailableRefresh(earn.hooks.obj, DriverListHandler->CountVisibleDrivers());
    // The earnings frame sums the pay as it is created.
    auto *e = static_cast<TframeDriverRoster *>(earn.frame);
    EXPECT_EQ(e->earningsPasses, 1);
    EXPECT_GT(static_cast<TframeDriverRoster *>(loc.frame)->listed.size(), 5u);
    bool anyMoney = false;
    for (int r = 0; r < int(e->listed.size()); ++r)
        anyMoney = anyMoney || !e->CellText(r, 1).isEmpty() || !e->CellText(r, 2).isEmpty();
    EXPECT_TRUE(anyMoney);
    host.resize(600, 700);
    host.show();
    QTest::qWait(50);
    host.grab().save(QStringLiteral(GRAB_DIR "/location-earnings.png"));
    ExpectReadable(&host, QStringLiteral("location_earnings"));
}

} // namespace

namespace {

TEST_F(VacantPanelFrame, DriverHoursWindowOnTheDemo)
{
    TFDriverHours *w = DriverHoursShown();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Driver Hours"));
    EXPECT_GT(w->drivers.size(), 5u);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 60000);
    w->grab().save(QStringLiteral(GRAB_DIR "/driver-hours.png"));
    ExpectReadable(w, QStringLiteral("driver_hours"));
    // Closing hides; the window and its timer live on.
    w->close();
    EXPECT_FALSE(FDriverHours.isNull());
    EXPECT_TRUE(w->Timer1->isActive());
    delete FDriverHours.data();
}

} // namespace

// A driver who started a little while ago has a bar that ends within the
// start time written first in the "Hours" cell. Where the cell's ink does not
// read on the bar (Dark Mode) the time is not cut in two inks at the bar's
// end, dark over the bar and light after it: it stands whole on one ground.
TEST_F(VacantPanelFrame, DriverHoursTimeIsNotCutInTwoInksAtItsBarsEnd)
{
    TFDriverHours *w = DriverHoursShown();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->drivers.empty());
    const int drno = w->drivers[0].dr->drNumber;
    const TDateTime started = DriverStartTimes[size_t(drno)];
    DriverStartTimes[size_t(drno)] = Now() - 26.0 / MinsPerDay;
    w->RecalcDriverHours();
    int row = -1;
    for (size_t i = 0; i < w->drivers.size(); ++i)
        if (w->drivers[i].dr->drNumber == drno)
            row = int(i);
    ASSERT_GE(row, 0);
    const QModelIndex hours = w->model->index(row, 4);
    w->DriverList->scrollTo(hours);
    const QRect cell = w->DriverList->visualRect(hours);
    const TFDriverHours::THoursBar bar = w->HoursBar(cell, hours);
    ASSERT_TRUE(bar.shown);
    const QString start = w->CellText(row, 4).left(5);
    const int textLeft = cell.left() + 4;
    const int textRight = textLeft + QFontMetrics(w->DriverList->font()).horizontalAdvance(start);
    ASSERT_GT(bar.face.right(), textLeft + 3) << "the bar ends within the start time " << start.toStdString();
    ASSERT_LT(bar.shadow.right(), textRight - 3) << "the bar ends within the start time " << start.toStdString();
    ExpectReadable(w, QStringLiteral("driver_hours_short_bar"));
    // And selected, on the selection's blue.
    w->DriverList->selectRow(row);
    ExpectReadable(w, QStringLiteral("driver_hours_short_bar_selected"));
    DriverStartTimes[size_t(drno)] = started;
    delete FDriverHours.data();
}

TEST_F(VacantPanelFrame, OptionsOpenWideEnoughForTheirCaptions)
{
    // "..." opened the options at their design width, cutting "Set driver
    // text colour to override map colour" and the "List" page's tab.
    TFrameDriverList *f = Shown();
    ASSERT_NE(f, nullptr);
    f->SpeedButton2->click();
    ASSERT_TRUE(f->OptionsPanel->isVisible());
    QCoreApplication::processEvents();
    for (QCheckBox *b : f->OptionsPanel->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_GE(f->PageControl1->width(), f->PageControl1->tabBar()->sizeHint().width());
    f->SpeedButton2->click();
    EXPECT_FALSE(f->OptionsPanel->isVisible());
}

// The driver list frame's vacant-car panel, its zone-list Copy and Move
// menus and the "Drivers Not Currently Visible" selection panel.
#include "frames/drivers/TFrameDriverList.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "frames/drivers/DriverZoneMoves.h"
#include "frames/drivers/VacantCarPanel.h"
#include "model/TDriverListHandler.h"
#include "platform/LoopWait.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cmath>

// Null when no vacant object is set or it is of another type, so callers test the result.
TVacantCarLists *TFrameDriverList::VacantLists() const { return dynamic_cast<TVacantCarLists *>(vacant.get()); }

// Builds the vacant panel and the zone menus and connects their signals. The lists get a set of
// callbacks instead of the frame itself, so each setting is read from its check box when asked
// for.
void TFrameDriverList::SetUpVacantCars()
{
    TVacantCarLists::THost host;
    host.showVacant = [this] { return LMDCheckBox2->isChecked(); };
    host.onlyMine = [this] { return OnlyMyVacantCars->isChecked(); };
    // Without a despatch window every driver counts as visible.
    host.driverVisible = [](int drno) { return FQivDespatch ? FQivDespatch->DriverVisible(drno) : true; };
    host.setHeading = [this](const QString &h) { Panel6->setText(QStringLiteral("   ") + h); };
    host.updateGrid = [this] { VacantUpdateGrid(); };
    // A running timer is not restarted, so steady requests cannot put the rank pass off for ever.
    host.requestRanks = [this] {
        if (!RefreshDriverRanksTimer->isActive())
            RefreshDriverRanksTimer->start();
    };
    host.repaint = [this] { VacantCarList->viewport()->update(); };
    host.context = this;
    SetVacantCars(std::make_unique<TVacantCarLists>(host));

    Panel6 = VacantCarPanel->findChild<QLabel *>();
    // The model asks for the lists through a function and stores no pointer, so it follows if the
    // vacant object is replaced.
    vacantModel = new TVacantCarModel(this, [this]() -> const TVacantCarLists * { return VacantLists(); });
    VacantCarList->setModel(vacantModel);
    VacantCarList->setItemDelegate(new TVacantCarDelegate(VacantCarList, vacantModel));
    VacantCarList->horizontalHeader()->hide();
    VacantCarList->verticalHeader()->hide();
    VacantCarList->verticalHeader()->setMinimumSectionSize(5);
    VacantCarList->verticalHeader()->setDefaultSectionSize(18);
    VacantCarList->setSelectionBehavior(QAbstractItemView::SelectRows);
    VacantCarList->setSelectionMode(QAbstractItemView::SingleSelection);
    VacantCarList->setShowGrid(false);
    VacantCarList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VacantCarList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    VacantCarList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetTag(VacantCarList, 80);
    const int widths[] = {55, 70, 48, 216};
    for (int c = 0; c < 4; ++c)
        VacantCarList->setColumnWidth(c, widths[c]);
    connect(VacantCarList, &QTableView::clicked, this, [this](const QModelIndex &i) { VacantCarsClick(i.row()); });
    connect(VacantCarList, &QTableView::doubleClicked, this,
            [this](const QModelIndex &i) { VacantCarListDblClick(i.row()); });

    // The one-second regrouping, one pass per burst.
    RefreshDriverRanksTimer->disconnect(this);
    RefreshDriverRanksTimer->setSingleShot(false);
    connect(RefreshDriverRanksTimer, &QTimer::timeout, this, [this] {
        // The timer repeats, so the handler stops it. Doing so before the pass lets a request made
        // during the pass start it again.
        RefreshDriverRanksTimer->stop();
        if (TVacantCarLists *l = VacantLists())
            l->RankPass();
    });
    // One pass a second after the frame is made.
    RefreshDriverRanksTimer->start();

    // The splitter on the panel's inner edge.
    VacantSplitter = new TVacantSplitter(this, VacantCarPanel);
    VacantSplitter->moved = [this] { VacantSplitterMoved(); };
    // Inserting at the panel's own index puts the splitter just before it, between the views and
    // the panel.
    if (QBoxLayout *row = FindPanelRow())
        row->insertWidget(row->indexOf(VacantCarPanel), VacantSplitter);

    LMDCheckBox2->disconnect(this);
    connect(LMDCheckBox2, &QCheckBox::toggled, this, [this](bool on) { LMDCheckBox2Change(on); });
    connect(LMDCheckBox3, &QCheckBox::toggled, this, [this](bool on) { LMDCheckBox3Change(on); });
    connect(OnlyMyVacantCars, &QCheckBox::toggled, this, [this] { OnlyMyVacantCarsChange(); });
    connect(VacantIgnoreAdvanced, &QCheckBox::toggled, this, [this] { OnlyMyVacantCarsChange(); });

    // Copy and Move of the title strip, each with its own zone menu.
    MoveChannels = new QMenu(this);
    LMDButton1->setMenu(MoveChannels);
    // The menus are filled as they open, so names and ticks match the zones and the selected
    // driver of that moment.
    connect(AvailableChannels, &QMenu::aboutToShow, this, [this] { LMDButton2DropDown(); });
    connect(MoveChannels, &QMenu::aboutToShow, this, [this] { LMDButton1DropDown(); });

    // The selection panel: its check list and, at its foot, Copy and Move.
    auto *dl = qobject_cast<QVBoxLayout *>(DriversPanel->layout());
    // A trailing spacer would share the free height with the check list. takeAt hands over
    // ownership, so the item is deleted here.
    if (dl && dl->count() > 0 && dl->itemAt(dl->count() - 1)->spacerItem())
        delete dl->takeAt(dl->count() - 1);
    AvailableDrivers = new QListWidget(DriversPanel);
    AvailableDrivers->setObjectName(QStringLiteral("AvailableDrivers"));
    AvailableDrivers->setProperty("checkList", true);
    QFont mono = AvailableDrivers->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The style hint makes Qt choose another fixed-width font where the named family is not found.
    mono.setStyleHint(QFont::Monospace);
    AvailableDrivers->setFont(mono);
    if (dl)
        dl->addWidget(AvailableDrivers, 1);
    auto *foot = new QHBoxLayout;
    LMDButton7 = new QPushButton(QStringLiteral("Copy"), DriversPanel);
    LMDButton7->setObjectName(QStringLiteral("LMDButton7"));
    LMDButton7->setToolTip(QStringLiteral("Copy this Driver to Channel"));
    LMDButton8 = new QPushButton(QStringLiteral("Move"), DriversPanel);
    LMDButton8->setObjectName(QStringLiteral("LMDButton8"));
    LMDButton8->setToolTip(QStringLiteral("Move This Driver to Channel"));
    PanelCopyChannels = new QMenu(this);
    PanelMoveChannels = new QMenu(this);
    LMDButton7->setMenu(PanelCopyChannels);
    LMDButton8->setMenu(PanelMoveChannels);
    connect(PanelCopyChannels, &QMenu::aboutToShow, this, [this] { LMDButton3DropDown(); });
    connect(PanelMoveChannels, &QMenu::aboutToShow, this, [this] { LMDButton4DropDown(); });
    foot->addWidget(LMDButton7);
    foot->addWidget(LMDButton8);
    if (dl)
        dl->addLayout(foot);
    LMDSpeedButton1->disconnect(this);
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] { LMDSpeedButton1Click(); });
}

void TFrameDriverList::VacantUpdateGrid()
{
    // The updateGrid callback is handed out before the model is made, so a call may come while
    // there is none.
    if (!vacantModel)
        return;
    vacantModel->UpdateRows();
    VacantCarList->viewport()->update();
}

void TFrameDriverList::VacantCarsClick(int row)
{
    // Group rows are headings without a driver, so clicks on them do nothing.
    const TVacantCar *e = vacantModel ? vacantModel->Entry(row) : nullptr;
    if (!e || e->group)
        return;
    // The number is copied out and the entry not used again, so it does not matter if the calls
    // below rebuild the list.
    const int drno = e->drno;
    const int at = RowOfDriver(drno);
    // A vacant driver may have no row in this frame. The frame's selection then stays as it was,
    // but the driver is still selected for the rest of the program.
    if (at >= 0) {
        selected = at;
        selectedDr = drno;
    }
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

void TFrameDriverList::VacantCarListDblClick(int row)
{
    const TVacantCar *e = vacantModel ? vacantModel->Entry(row) : nullptr;
    if (!e || e->group)
        return;
    // The list's top left corner in screen coordinates, passed on as a position.
    const QPoint at = VacantCarList->mapToGlobal(QPoint(0, 0));
    ScreenServices.SetDriverClearSuburb(e->drno, at.x(), at.y());
}

int TFrameDriverList::DriverAreaExtent(bool height) const
{
    // The centre area that holds the views: a hidden view keeps a stale size.
    return height ? panel22->height() : panel22->width();
}

// Shows the panel at its remembered size or folds it away, using height when it sits at the bottom
// and width when it sits at the side.
void TFrameDriverList::LMDCheckBox2Change(bool on)
{
    const bool bottom = LMDCheckBox3->isChecked();
    if (on) {
        const int area = DriverAreaExtent(bottom);
        // A size larger than the area is cut to 20 less: 700 in an area of 600 becomes 580. If
        // nothing positive is left, as with an area of 0, the default of 150 or 320 is used.
        int v = bottom ? vcHeight : vcWidth;
        if (v > area)
            v = area - 20;
        if (v <= 0)
            v = bottom ? 150 : 320;
        VacantCarPanel->show();
        if (bottom)
            VacantCarPanel->setFixedHeight(v);
        else
            VacantCarPanel->setFixedWidth(v);
        VacantUpdateGrid();
    } else {
        // The size must be read before the panel is set to 0 below, or 0 would be remembered.
        if (bottom)
            vcHeight = VacantCarPanel->height();
        else
            vcWidth = VacantCarPanel->width();
        if (bottom)
            VacantCarPanel->setFixedHeight(0);
        else
            VacantCarPanel->setFixedWidth(0);
        VacantCarPanel->hide();
    }
}

// Looks one level down in the frame's layout for the row that holds panel22. Null means there is
// no such row, and callers must check for it.
QBoxLayout *TFrameDriverList::FindPanelRow() const
{
    auto *outer = qobject_cast<QBoxLayout *>(layout());
    if (!outer)
        return nullptr;
    for (int i = 0; i < outer->count(); ++i)
        if (auto *l = qobject_cast<QBoxLayout *>(outer->itemAt(i)->layout()))
            if (l->indexOf(panel22) >= 0)
                return l;
    return nullptr;
}

void TFrameDriverList::VacantSplitterMoved()
{
    // Kept as the width also when the panel sits at the bottom.
    vcWidth = VacantCarPanel->width();
}

void TFrameDriverList::LMDCheckBox3Change(bool on)
{
    // Right side or bottom: the panel and its splitter move between the body
    // row and the frame's column.
    auto *outer = qobject_cast<QBoxLayout *>(layout());
    QBoxLayout *row = FindPanelRow();
    if (!outer || !row)
        return;
    // The panel is in one of the two layouts, and removing it from the one that does not hold it
    // has no effect, so the old side need not be known.
    row->removeWidget(VacantCarPanel);
    outer->removeWidget(VacantCarPanel);
    // The splitter is added before the panel, which keeps it on the panel's inner edge on either
    // side.
    if (VacantSplitter) {
        row->removeWidget(VacantSplitter);
        outer->removeWidget(VacantSplitter);
        VacantSplitter->SetBottom(on);
        if (on)
            outer->addWidget(VacantSplitter);
        else
            row->addWidget(VacantSplitter);
    }
    const bool shown = LMDCheckBox2->isChecked();
    // A fixed size sets both minimum and maximum. Without this reset a panel fixed at 320 wide
    // would stay that narrow at the bottom.
    VacantCarPanel->setMinimumSize(0, 0);
    VacantCarPanel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (on) {
        outer->addWidget(VacantCarPanel);
        // A panel that is switched off gets size 0 on its new side; LMDCheckBox2Change gives it a
        // real one when it is shown.
        VacantCarPanel->setFixedHeight(shown ? (vcHeight > 0 ? vcHeight : 150) : 0);
    } else {
        row->addWidget(VacantCarPanel);
        VacantCarPanel->setFixedWidth(shown ? (vcWidth > 0 ? vcWidth : 320) : 0);
    }
}

void TFrameDriverList::OnlyMyVacantCarsChange()
{
    // The date rule is the same as at the end of RefreshDrivers. It is loaded before the grid
    // update, so the new filter is shown on the right day.
    if (VacantIgnoreAdvanced->isChecked())
        VacantCarLoadDate(FQivDespatch && FQivDespatch->currentAllocatedDate > 0
                              ? std::floor(FQivDespatch->currentAllocatedDate)
                              : std::floor(Now()));
    else
        VacantCarLoadDate(0);
    if (TVacantCarLists *l = VacantLists())
        l->UpdateGrid();
}

// ---- zone lists ----

void TFrameDriverList::FillZoneMenu(QMenu *menu, int tickDriver, const std::function<void(int zone)> &click)
{
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // reopening does not pile up handlers.
    menu->clear();
    for (int n = 0; n < OfferedZoneCount(); ++n) {
        QAction *a = menu->addAction(ZoneNameList.text(n));
        a->setToolTip(QString::number(n));
        // With a tickDriver of 0 the entries are plain; otherwise each zone that already holds the
        // driver is ticked.
        a->setCheckable(tickDriver > 0);
        a->setChecked(tickDriver > 0 && DriverInZone(tickDriver, n));
        // n is captured by value, so each entry keeps its own zone number after the loop.
        connect(a, &QAction::triggered, this, [click, n] { click(n); });
    }
}

int TFrameDriverList::SelectedDriverNumber() const
{
    // 0 stands for no selection, a stale index or a row without a driver; callers treat it as
    // nobody.
    if (selected < 0 || selected >= int(drivers.size()) || !drivers[size_t(selected)]->drv)
        return 0;
    return drivers[size_t(selected)]->drv->drNumber;
}

void TFrameDriverList::LMDButton2DropDown()
{
    // With no driver selected the zones are still listed, without ticks, and a click then sends
    // nothing.
    FillZoneMenu(AvailableChannels, SelectedDriverNumber(), [this](int zone) { CopyDriverToChannelClick(zone); });
}

void TFrameDriverList::LMDButton1DropDown()
{
    const int drno = SelectedDriverNumber();
    // Returns before the menu is cleared, so its former entries stay; MoveDriverToChannelClick
    // makes the same test before it sends.
    if (drno <= 0)
        return;
    FillZoneMenu(MoveChannels, drno, [this](int zone) { MoveDriverToChannelClick(zone); });
    MoveChannels->addSeparator();
    QAction *a = MoveChannels->addAction(QStringLiteral("Driver Unavailable"));
    a->setToolTip(QStringLiteral("-1"));
    a->setCheckable(true);
    // The list just past the last named zone holds unavailable drivers: with 12 names it is list
    // 12. Above 50 it is not looked up and the entry stays unticked.
    const int unavailable = int(ZoneNameList.count());
    a->setChecked(unavailable <= 50 && DriverInZone(drno, unavailable));
    connect(a, &QAction::triggered, this, [this] { MoveDriverToChannelClick(-1); });
}

void TFrameDriverList::LMDButton3DropDown()
{
    // Driver 0 gives entries without ticks, since several drivers may be chosen in the panel.
    FillZoneMenu(PanelCopyChannels, 0, [this](int zone) { CopySelectedDriversToChannelClick(zone); });
}

void TFrameDriverList::LMDButton4DropDown()
{
    FillZoneMenu(PanelMoveChannels, 0, [this](int zone) { MoveSelectedDriversToChannelClick(zone); });
}

void TFrameDriverList::CopyDriverToChannelClick(int zone)
{
    // Without a selected row nothing is sent.
    const int drno = SelectedDriverNumber();
    if (drno <= 0)
        return;
    SendMyDrvsRequests(CopyDriverRequests(drno, zone));
}

void TFrameDriverList::MoveDriverToChannelClick(int zone)
{
    // Read at the click and not when the menu opened, so a selection changed in between counts.
    // Zone -1 comes from the Driver Unavailable entry.
    const int drno = SelectedDriverNumber();
    if (drno <= 0)
        return;
    SendMyDrvsRequests(MoveDriverRequests(drno, zone));
}

QList<int> TFrameDriverList::TickedAvailableDrivers() const
{
    QList<int> out;
    for (int i = 0; i < AvailableDrivers->count(); ++i) {
        QListWidgetItem *it = AvailableDrivers->item(i);
        // The driver number was stored under UserRole when the panel was filled, so the displayed
        // text need not be parsed.
        if (it->checkState() == Qt::Checked)
            out << it->data(Qt::UserRole).toInt();
    }
    return out;
}

void TFrameDriverList::CopySelectedDriversToChannelClick(int zone)
{
    // The ticks are read and sent first; the call below then toggles the panel, which closes it
    // when it is open.
    SendMyDrvsRequests(CopySelectedRequests(TickedAvailableDrivers(), zone));
    LMDSpeedButton1Click();
}

void TFrameDriverList::MoveSelectedDriversToChannelClick(int zone)
{
    SendMyDrvsRequests(MoveSelectedRequests(TickedAvailableDrivers(), zone));
    LMDSpeedButton1Click();
}

// ---- the selection panel ----

void TFrameDriverList::LMDSpeedButton1Click()
{
    int target = 0;
    if (DriversPanel->width() != 0 && DriversPanel->isVisible()) {
        LMDSpeedButton1->setChecked(false);
    } else {
        LMDSpeedButton1->setChecked(true);
        AvailableDrivers->clear();
        // A driver with a row in this frame counts as visible and is left out of the list.
        const auto list = DriversNotVisible([this](const TdriverDetails &d) { return RowOfDriver(d.drNumber) >= 0; });
        for (TdriverDetails *d : list) {
            // Giving the list as parent adds the item to it and makes the list its owner.
            auto *it = new QListWidgetItem(AvailableDriverText(*d), AvailableDrivers);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
            it->setData(Qt::UserRole, d->drNumber);
        }
        target = driversPanelWidth;
        DriversPanel->show();
    }
    // 40-pixel steps with the event loop run between them.
    QPointer<TFrameDriverList> self(this);
    int w = DriversPanel->isVisible() ? DriversPanel->width() : 0;
    while (w < target) {
        // The last step is cut to the target: for a width of 250 the panel goes 40, 80 and so on
        // to 240, then 250, in 7 steps.
        w = std::min(w + 40, target);
        DriversPanel->setFixedWidth(w);
        ++animationSteps;
        RunPendingEvents();
        if (!self)
            return;
    }
    while (w > target) {
        w = std::max(w - 40, 0);
        DriversPanel->setFixedWidth(w);
        ++animationSteps;
        RunPendingEvents();
        if (!self)
            return;
    }
    // Sets the final width even when no step was needed. Hiding at 0 matters too, because the next
    // click looks at visibility to choose between opening and closing.
    DriversPanel->setFixedWidth(target);
    if (target == 0)
        DriversPanel->hide();
    // Must stay last: the frame may be gone after it, and no guard follows.
    RunPendingEvents();
}

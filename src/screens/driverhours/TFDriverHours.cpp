/*
 * Shows the started drivers in a table and keeps it current. Each show reads the vehicle ticks
 * from the registry and rebuilds the rows; after that the timer, the sort box and the vehicle menu
 * rebuild them again. The model stores only the column captions and asks the window for each text,
 * while the grid delegate asks it for the hours bar. Both read the same drivers vector, so that
 * vector is replaced only between the model's Begin and End.
 */
#include "screens/driverhours/TFDriverHours.h"
#include "platform/WindowShowing.h"

#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "model/TdriverDetails.h"
#include "platform/Colour.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// Clears itself if the window is destroyed, so the next ShowDriverHours makes a new one instead of
// using a dead pointer.
QPointer<TFDriverHours> FDriverHours;

// The window is also the model's Qt parent, so the model is deleted with it.
TDriverHoursModel::TDriverHoursModel(TFDriverHours *w) : QAbstractTableModel(w), m_w(w) {}

int TDriverHoursModel::rowCount(const QModelIndex &) const { return int(m_w->drivers.size()); }

QVariant TDriverHoursModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return m_w->CellText(index.row(), index.column());
}

QVariant TDriverHoursModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return {};
}

TFDriverHours::TFDriverHours(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FDriverHours"));
    setWindowTitle(QStringLiteral("Driver Hours"));
    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    top->addLayout(bar);
    MaxHours = new QSpinBox(this);
    MaxHours->setRange(1, 24);
    MaxHours->setValue(10);
    WarnHours = new QSpinBox(this);
    WarnHours->setRange(1, 24);
    WarnHours->setValue(7);
    SortOrder = new QComboBox(this);
    SortOrder->addItems({QStringLiteral("Driver Number"), QStringLiteral("Driver Name"), QStringLiteral("Hours Worked")});
    VehicleFilter = new QPushButton(QStringLiteral("Vehicle Filter"), this);
    VehicleMenu = new QMenu(this);
    bar->addWidget(new QLabel(QStringLiteral("Hours :"), this));
    bar->addWidget(MaxHours);
    bar->addWidget(new QLabel(QStringLiteral("Warn Hours :"), this));
    bar->addWidget(WarnHours);
    bar->addWidget(new QLabel(QStringLiteral("Sort By :"), this));
    bar->addWidget(SortOrder);
    bar->addWidget(VehicleFilter);
    bar->addStretch(1);

    model = new TDriverHoursModel(this);
    // The captions double as keys: CellText picks a cell's text by comparing them, so a changed
    // caption must change there too. HoursBar instead expects "Hours" at index 4, so new columns
    // belong after it.
    model->columns = {QStringLiteral("Driver"), QStringLiteral("Jobs"), QStringLiteral("Pay"),
                      QStringLiteral("Breaks"), QStringLiteral("Hours")};
    // One width per caption, in the same order. These five add up to 782, and each optional column
    // below adds its own width to the window as well.
    QList<int> widths = {184, 72, 64, 81, 381};
    int width = 800;
    // The optional columns are settled here, once; changing either setting later does not alter
    // the columns of a window already made.
    if (prefDHAddAvailableWorkTime) {
        model->columns << QStringLiteral("Available Work Hours");
        widths << 120;
        width += 120;
    }
    if (PrefAddPickupAndDeliveryToDriverHours) {
        model->columns << QStringLiteral("First P/U") << QStringLiteral("Last Del");
        widths << 81 << 81;
        width += 162;
    }
    DriverList = new QTableView(this);
    DriverList->setModel(model);
    TGridLookDelegate *look = ApplyGridLook(DriverList);
    look->selectedTextColour = ColorToQColor(65535);
    look->fillRowFromFirstColumn = true;
    // The shadow is painted first so that the face covers where they overlap.
    look->beforeText = [this](QPainter *p, const QRect &cell, const QModelIndex &index) {
        if (const THoursBar bar = HoursBar(cell, index); bar.shown) {
            p->fillRect(bar.shadow, bar.shadowColour);
            p->fillRect(bar.face, bar.faceColour);
        }
    };
    // The hours written over the bar take an ink that reads on it.
    look->groundUnderText = [this](const QRect &cell, const QModelIndex &index) {
        const THoursBar bar = HoursBar(cell, index);
        if (!bar.shown)
            return TGridCellGround();
        // The ground covers shadow and face together but is given the face's colour, so the ink is
        // chosen against the face.
        return TGridCellGround{QRegion(bar.shadow).united(bar.face), bar.faceColour};
    };
    // Columns the despatcher widens past the window's edge are scrolled to.
    DriverList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DriverList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    DriverList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Comes after setModel, since the header has no sections to size until the model supplies the
    // columns.
    for (int c = 0; c < widths.size(); ++c)
        DriverList->setColumnWidth(c, widths[c]);
    top->addWidget(DriverList, 1);
    resize(width, 420);

    // Not started here; the first RecalcDriverHours, run when the window shows, sets it going.
    Timer1 = new QTimer(this);
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, [this] { RecalcDriverHours(); });
    // Connected after addItems, because filling an empty combo box changes its index and would
    // have set off a rebuild in the middle of construction.
    connect(SortOrder, &QComboBox::currentIndexChanged, this, [this] { RecalcDriverHours(); });
    // The rows do not depend on the two hour limits; texts and bars read them while painting, so a
    // repaint is enough.
    connect(MaxHours, &QSpinBox::valueChanged, this, [this] { DriverList->viewport()->update(); });
    connect(WarnHours, &QSpinBox::valueChanged, this, [this] { DriverList->viewport()->update(); });
    connect(VehicleFilter, &QPushButton::clicked, this, [this] { VehicleFilterClick(); });
    connect(DriverList, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.row() >= 0 && i.row() < int(drivers.size()))
            ShellServices.SelectDriver(drivers[size_t(i.row())].dr->drNumber);
    });
    connect(DriverList, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.row() >= 0 && i.row() < int(drivers.size()))
            ScreenServices.ShowDriverDetails(drivers[size_t(i.row())].dr->drNumber);
    });
    ApplyTheme(this);
}

// Counts worked time without taking off breaks, whatever the preference does to the text. For a
// cell with left and top 0, bottom 23 and a length of 285, the shadow spans x 2 to 287 and y 3 to
// 22, and the face x 0 to 285 and y 1 to 19.
TFDriverHours::THoursBar TFDriverHours::HoursBar(const QRect &cell, const QModelIndex &index) const
{
    THoursBar bar;
    if (index.column() != 4 || index.row() < 0 || index.row() >= int(drivers.size()))
        return bar;
    const int w = WorkedMinutes(drivers[size_t(index.row())].start, Now(), 0, false);
    // Less than a whole minute worked, or a start later than now, draws no bar.
    if (w <= 0)
        return bar;
    const int len = HoursBarLength(cell.width(), w, MaxHours->value());
    const bool warn = HoursBarWarn(w, WarnHours->value());
    bar.shown = true;
    bar.shadow = QRect(QPoint(cell.left() + 2, cell.top() + 3), QPoint(cell.left() + len + 2, cell.bottom() - 1));
    bar.face = QRect(QPoint(bar.shadow.left() - 2, bar.shadow.top() - 2), QPoint(bar.shadow.right() - 2, cell.bottom() - 4));
    bar.shadowColour = ColorToQColor(warn ? 7697919 : 10091951);
    bar.faceColour = ColorToQColor(warn ? 8421631 : 13369047);
    return bar;
}

QString TFDriverHours::DriverHoursKey() const
{
    // Reading and saving both take the key from here; another RegistrySuffix means a separate set
    // of ticks.
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\driverHours");
}

// Jobs, pay and breaks come from the driver record at the moment of painting, so they can change
// between rebuilds. They are blank when not above zero, and an unknown caption gives an empty
// text.
QString TFDriverHours::CellText(int row, int column) const
{
    if (row < 0 || row >= int(drivers.size()) || column < 0 || column >= model->columns.size())
        return QString();
    const TDriverHours &r = drivers[size_t(row)];
    const TdriverDetails &d = *r.dr;
    const QString &name = model->columns[column];
    const TDateTime now = Now();
    if (name == QLatin1String("Driver"))
        return r.name;
    if (name == QLatin1String("Jobs"))
        return d.drDocCount > 0 ? QString::number(d.drDocCount) : QString();
    if (name == QLatin1String("Pay"))
        return d.drPay > Money() ? MoneyText(d.drPay) : QString();
    if (name == QLatin1String("Breaks"))
        return d.drBreak > 0 ? QStringLiteral("%1 Mins").arg(d.drBreak) : QString();
    if (name == QLatin1String("Hours"))
        return DriverHoursText(r, now, prefDHMinusBreaksFromWorkTime);
    // When breaks are taken off the worked time they lengthen the available time: 8 hours since
    // the start with a 30 minute break, against a maximum of 10, leaves 2:30 instead of 2:00.
    if (name == QLatin1String("Available Work Hours"))
        return AvailableHoursText(MaxHours->value(), WorkedMinutes(r.start, now, d.drBreak, prefDHMinusBreaksFromWorkTime));
    if (name == QLatin1String("First P/U"))
        return r.firstPUTime == 0 ? QStringLiteral("-") : FormatDateTime(QStringLiteral("hh:nn"), r.firstPUTime);
    if (name == QLatin1String("Last Del"))
        return r.lastDelTime == 0 ? QStringLiteral("-") : FormatDateTime(QStringLiteral("hh:nn"), r.lastDelTime);
    return QString();
}

void TFDriverHours::RecalcDriverHours()
{
    // Stopping here and starting again at the end gives a full interval after every rebuild, also
    // after one set off by a sort change or a tick.
    Timer1->stop();
    THoursBuild b;
    b.selectedVehicle = selectedVehicle;
    // The combo box entries must stay in the order of the THoursSort values.
    b.sort = THoursSort(SortOrder->currentIndex());
    b.pickupAndDelivery = PrefAddPickupAndDeliveryToDriverHours;
    // The view has to be told before and after the vector changes, since the row count and the
    // texts are read straight from it.
    model->Begin();
    // The leading colons choose the free function; without them the name would find this method.
    drivers = ::RecalcDriverHours(b, Now());
    model->End();
    ++rebuilds;
    Timer1->start();
}

void TFDriverHours::ReadVehicleTicks()
{
    const int n = VehicleTypeList.count();
    selectedVehicle = QList<bool>(n, false);
    // Records that a stored value was found, whether ticked or not. Once one is found, types
    // without a stored value stay unticked; with none, every type is ticked. If A is stored on, B
    // off and C not at all, only A is ticked.
    bool any = false;
    TRegistry reg;
    if (reg.OpenKey(DriverHoursKey(), true)) {
        // Leaves out the last type, which is neither saved nor offered in the menu, so it is
        // ticked only when nothing was stored.
        for (int v = 0; v + 1 < n; ++v) {
            const QString name = VehicleTypeList.object(v)->name;
            if (name.isEmpty())
                continue;
            if (auto t = reg.TryReadBool(name)) {
                selectedVehicle[v] = *t;
                any = true;
            }
        }
    }
    if (!any)
        selectedVehicle.fill(true);
}

void TFDriverHours::SaveVehicleTicks()
{
    TRegistry reg;
    // Without the key the ticks stay in memory only, until the next show reads the registry again.
    if (!reg.OpenKey(DriverHoursKey(), true))
        return;
    for (int v = 0; v + 1 < VehicleTypeList.count() && v < selectedVehicle.size(); ++v)
        reg.WriteBool(VehicleTypeList.object(v)->name, selectedVehicle[v]);
}

void TFDriverHours::ToggleVehicle(int type)
{
    // The index was fixed when the menu was filled, so it is checked against the present tick
    // list.
    if (type < 0 || type >= selectedVehicle.size())
        return;
    selectedVehicle[type] = !selectedVehicle[type];
    SaveVehicleTicks();
    RecalcDriverHours();
}

void TFDriverHours::VehicleFilterClick()
{
    // Filled anew on each click so that names and ticks follow the current lists; clearing also
    // removes the old actions with their connections.
    VehicleMenu->clear();
    for (int v = 0; v + 1 < VehicleTypeList.count(); ++v) {
        QAction *a = VehicleMenu->addAction(VehicleTypeList.object(v)->name);
        a->setCheckable(true);
        a->setChecked(v < selectedVehicle.size() && selectedVehicle[v]);
        connect(a, &QAction::triggered, this, [this, v] { ToggleVehicle(v); });
    }
    VehicleMenu->popup(VehicleFilter->mapToGlobal(QPoint(10, VehicleFilter->height())));
}

void TFDriverHours::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // needs no fresh read.
    if (event->spontaneous())
        return;
    // Must come before the rebuild, which filters by these ticks.
    ReadVehicleTicks();
    RecalcDriverHours();
    // Done once only, so a width the user sets later survives hiding and showing.
    if (!widenedToColumns) {
        widenedToColumns = true;
        WidenToColumns();
    }
}

void TFDriverHours::WidenToColumns()
{
    // The window's width holds the columns' widths, the vertical scroll bar
    // and the window's own edges: it widens by what they lack, about its
    // middle (it stays over the window it was opened from) and on the screen.
    if (QLayout *l = layout())
        l->activate();
    // Measured after the layout is activated, so the viewport has its real width. Columns of 1064
    // in a viewport of 1050 lack 14 pixels.
    const int lacking = DriverList->horizontalHeader()->length() - DriverList->viewport()->width();
    const QScreen *on = screen();
    if (lacking <= 0 || !on)
        return;
    // Taken before the resize, which keeps the top left corner and so shifts the middle.
    const QPoint middle = frameGeometry().center();
    resize(width() + lacking, height());
    QRect frame = frameGeometry();
    frame.moveCenter(middle);
    move(FittedInside(frame, QSize(), on->availableGeometry()).topLeft());
}

void TFDriverHours::closeEvent(QCloseEvent *event)
{
    // Closing hides: the window and its timer live on.
    event->ignore();
    hide();
}

void ShowDriverHours()
{
    // A closed window is only hidden, so it is used again here with its sort order and hour limits
    // as they were left.
    if (!FDriverHours)
        FDriverHours = new TFDriverHours(nullptr);
    BringToFront(FDriverHours);
}

void RegisterDriverHoursScreen()
{
    // Captures nothing, so it can be registered before the window exists; the window is made when
    // the hook is first called.
    ScreenServices.onShowDriverHours = [] { ShowDriverHours(); };
}

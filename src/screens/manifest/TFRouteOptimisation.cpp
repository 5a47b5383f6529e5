/*
 * Lets the operator match a batch of jobs with chosen drivers and sends both to the server as one
 * optimiseHubManifest request. ShowRouteOptimisation loads copies of the drivers and jobs, and
 * FormShow then fills the filters, grids and defaults. The window owns its driver copies in
 * drivers; driverDispList and selectedDrivers hold plain pointers into them, so an entry must
 * outlive its use in either list. Picking, removing or filtering drivers ends in
 * RefreshDriverDisplayList, which rebuilds the search list and resets both driver grids.
 * Button3Click builds the request from whatever the window holds at that moment.
 */
#include "screens/manifest/TFRouteOptimisation.h"

#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "frames/drivers/DriverListDrawing.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/ManifestWindowActions.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Indexed by column: the search grid uses the first three titles and the selected grid all five,
// so the order must match the cases in TRouteDriversModel::data.
const char *const DriverTitles[] = {"Driver", "Vehicle", "Tray Size", "Finish at", "Finish Suburb"};
// The position in this array is the finishAt value kept for a driver, and the same array fills
// selectFinish. Index 2 is tested by number wherever the manual suburb entry is shown, so
// reordering the texts changes what stored values mean.
const char *const FinishOptions[] = {"Starting location", "Driver home", "manual entry"};

// The state icon before the driver's number and name: drawn from x 1 to 16,
// 3 pixels in from the top and bottom; the text starts 16 pixels further in.
class TDriverGridDelegate : public TGridLookDelegate {
public:
    using TGridLookDelegate::TGridLookDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != 0) {
            TGridLookDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(16, 0, 0, 0);
        const bool selected = option.state & QStyle::State_Selected;
        // The base class paints only the shifted cell, so the 16 pixels in front of it have to be
        // filled here, in the selected colour when the row is selected. Otherwise the strip behind
        // the icon would not match the rest of the row.
        p->fillRect(QRect(option.rect.left(), option.rect.top(), 16, option.rect.height()),
                    selected ? GridSelectedColour() : bodyColour);
        TGridLookDelegate::paint(p, shifted, index);
        const QVariant icon = index.data(Qt::DecorationRole);
        if (icon.canConvert<QIcon>()) {
            // The icon is a square centred in the height that remains. A row 24 high leaves 18,
            // the width limits the side to 15, and the offset is (18 - 15) / 2 = 1, so the icon
            // begins 4 pixels below the top. The lower limit of 1 keeps the height positive in
            // very low rows.
            const QRect r(option.rect.left() + 1, option.rect.top() + 3, 15, std::max(1, option.rect.height() - 6));
            const int side = std::min(r.width(), r.height());
            qvariant_cast<QIcon>(icon).paint(p, QRect(r.left(), r.top() + (r.height() - side) / 2, side, side));
        }
    }
};

// Up to 15 significant digits without trailing zeros: 2.40 shows as "2.4" and 6.0 as "6".
QString ShortNumber(double v) { return QString::number(v, 'g', 15); }

} // namespace

// ---------------------------------------------------------------- rules

int DriverStateIcon(const TdriverDetails *d)
{
    if (!d)
        return 0;
    // The driver number is used as an index into driverCounters, so it is checked against the
    // table first. A number outside 1 to DriverTableSize - 1, or no job list handler, counts as
    // nothing allocated.
    const int allocated = JobListHandler && d->drNumber >= 1 && d->drNumber < DriverTableSize
                              ? JobListHandler->driverCounters[size_t(d->drNumber)].allocated
                              : 0;
    return DriverImageIndex(false, *d, 0, allocated, false);
}

QString DriverTrayText(const TdriverDetails &d)
{
    // The dash appears only when all three measures are 0. A tray with just a width of 2.4 and a
    // length of 6 reads "2.4W x 6L x 0H (m)".
    if (d.drTrayH == 0 && d.drTrayW == 0 && d.drTrayL == 0)
        return QStringLiteral("-");
    return ShortNumber(d.drTrayW) + QStringLiteral("W x ") + ShortNumber(d.drTrayL) + QStringLiteral("L x ")
           + ShortNumber(d.drTrayH) + QStringLiteral("H (m)");
}

QString FinishOptionText(int finishAt)
{
    // A value outside the options gives an empty text instead of reading past the array.
    return finishAt >= 0 && finishAt <= 2 ? QString::fromLatin1(FinishOptions[finishAt]) : QString();
}

// ---------------------------------------------------------------- driver grids

int TRouteDriversModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const qsizetype n = m_selected ? m_window.selectedDrivers.size() : m_window.driverDispList.size();
    // An empty list still reports one row, which shows as a blank line. That row has no driver
    // behind it, so DriverAt returns null for it and callers must check.
    return int(std::max<qsizetype>(n, 1));
}

int TRouteDriversModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_selected ? 5 : 3);
}

// Turns a grid row into its driver, or null for the blank row of an empty list and for the -1 of a
// grid without a current cell.
const TdriverDetails *TRouteDriversModel::DriverAt(int row) const
{
    if (m_selected)
        return row >= 0 && row < m_window.selectedDrivers.size() ? m_window.selectedDrivers[row].dd : nullptr;
    return row >= 0 && row < m_window.driverDispList.size() ? m_window.driverDispList[row] : nullptr;
}

QVariant TRouteDriversModel::data(const QModelIndex &index, int role) const
{
    const TdriverDetails *d = DriverAt(index.row());
    if (!d)
        return QVariant();
    if (role == Qt::ForegroundRole)
        return ThemeColour(ThemeTagGrid + 1);
    if (role == Qt::DecorationRole && index.column() == 0)
        return TFrameDriverList::DriverIcon(false, DriverStateIcon(d));
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return d->despno.str() + QLatin1Char(' ') + d->drname.str();
    case 1: return d->drclass.str();
    case 2: return DriverTrayText(*d);
    // Columns 3 and 4 exist only in the selected grid, and DriverAt has already shown that the row
    // lies within selectedDrivers, so indexing the list directly is in range.
    case 3: return FinishOptionText(m_window.selectedDrivers[index.row()].finishAt);
    case 4: return m_window.selectedDrivers[index.row()].finishSuburb;
    default: return QVariant();
    }
}

QVariant TRouteDriversModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return section >= 0 && section < 5 ? QString::fromLatin1(DriverTitles[section]) : QString();
    if (role == Qt::ForegroundRole)
        return ThemeHeaderFontColour(ThemeTagGrid);
    return QVariant();
}

// The lists are changed directly on the window without row notifications, so a full reset is what
// makes the views read them again. A reset also drops the view's current cell and selection, after
// which CurrentSelectedRow gives -1 until a cell becomes current again.
void TRouteDriversModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- window

TFRouteOptimisation::TFRouteOptimisation(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    // Closing the window deletes it. Handlers that open another window or wait for a reply
    // therefore hold a QPointer and test it before touching members again.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FRouteOptimisation"));
    setWindowTitle(QStringLiteral("Route Optimisation"));
    // The designed client area, on a screen that holds it.
    QSize size(2052, 947);
    // The margin of 16 by 48 is taken off the free screen area first: with 1920 by 1040 available,
    // the window becomes 1904 by 947.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    BuildLayout();
}

TFRouteOptimisation::~TFRouteOptimisation() = default;

namespace {

QLabel *BoldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QTableView *Grid(const char *name, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    SetTag(g, ThemeTagGrid);
    return g;
}

} // namespace

// Creates the controls and connects them but loads no data. It must finish before loadDrivers
// runs, because the refresh at the end of that call reads both filter boxes and resets both driver
// models.
void TFRouteOptimisation::BuildLayout()
{
    auto *h = new QHBoxLayout(this);
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("Panel1"));
    left->setFixedWidth(753);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(4, 4, 4, 4);
    auto *lh = new QHBoxLayout;
    lh->addWidget(BoldLabel(QStringLiteral("Job List"), left));
    lh->addStretch(1);
    FixGeocode = new QPushButton(QStringLiteral("Fix all Geocode"), left);
    FixGeocode->setObjectName(QStringLiteral("Button1"));
    lh->addWidget(FixGeocode);
    lv->addLayout(lh);
    jobgrid = Grid("jobgrid", left);
    jobModel = new TRouteJobsModel(jobs, this);
    jobgrid->setModel(jobModel);
    ApplyGridLook(jobgrid);
    jobgrid->setItemDelegate(new TRouteJobsDelegate(jobgrid));
    jobgrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    jobgrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    static const int widths[RouteJobColumns] = {110, 60, 60, 90, 120, 120, 40, 70, 50, 50};
    // These are starting widths; WidenToHeadings runs after them and has the last word.
    for (int c = 0; c < RouteJobColumns; ++c)
        jobgrid->setColumnWidth(c, widths[c]);
    WidenToHeadings(jobgrid);
    lv->addWidget(jobgrid, 1);
    h->addWidget(left);

    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("Panel2"));
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(4, 4, 4, 4);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Driver Zone"), right));
    DriverZone = new QComboBox(right);
    DriverZone->setObjectName(QStringLiteral("DriverZone"));
    filters->addWidget(DriverZone);
    filters->addWidget(new QLabel(QStringLiteral("Vehicle Type"), right));
    VehicleType = new QComboBox(right);
    VehicleType->setObjectName(QStringLiteral("VehicleType"));
    filters->addWidget(VehicleType);
    filters->addStretch(1);
    rv->addLayout(filters);
    auto *grids = new QHBoxLayout;
    auto *searchBox = new QVBoxLayout;
    searchBox->addWidget(BoldLabel(QStringLiteral("Search"), right));
    DriverGrid = Grid("DriverGrid", right);
    // Both driver models read the window's own lists through this reference, and the flag picks
    // which one: false for driverDispList, true for selectedDrivers.
    driverModel = new TRouteDriversModel(*this, false, this);
    DriverGrid->setModel(driverModel);
    searchBox->addWidget(DriverGrid, 1);
    grids->addLayout(searchBox, 1);
    auto *selectedBox = new QVBoxLayout;
    selectedBox->addWidget(BoldLabel(QStringLiteral("Selected"), right));
    selectedgrid = Grid("selectedgrid", right);
    selectedModel = new TRouteDriversModel(*this, true, this);
    selectedgrid->setModel(selectedModel);
    selectedBox->addWidget(selectedgrid, 1);
    grids->addLayout(selectedBox, 2);
    rv->addLayout(grids, 1);
    for (QTableView *g : {DriverGrid, selectedgrid}) {
        auto *d = new TDriverGridDelegate(g);
        ApplyGridLook(g);
        g->setItemDelegate(d);
        g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        g->installEventFilter(this);
    }
    auto *form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("Manifest Date : "), right));
    ManifestDate = new QDateEdit(right);
    ManifestDate->setObjectName(QStringLiteral("ManifestDate"));
    ManifestDate->setCalendarPopup(true);
    // The format affects the display alone; Button3Click takes the date value itself, so the
    // request does not depend on this setting.
    ManifestDate->setDisplayFormat(UsaSettings ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    form->addWidget(ManifestDate);
    form->addWidget(new QLabel(QStringLiteral("Manifest Start time :"), right));
    manifestTime = new QLineEdit(right);
    manifestTime->setObjectName(QStringLiteral("manifestTime"));
    manifestTime->setFixedWidth(80);
    form->addWidget(manifestTime);
    form->addStretch(1);
    rv->addLayout(form);
    rv->addWidget(new QLabel(QStringLiteral("Manifest Description :"), right));
    ManifestDesc = new QPlainTextEdit(right);
    ManifestDesc->setObjectName(QStringLiteral("ManifestDesc"));
    ManifestDesc->setFixedHeight(80);
    rv->addWidget(ManifestDesc);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Optimise = new QPushButton(QStringLiteral("Optimise"), right);
    Optimise->setObjectName(QStringLiteral("Button3"));
    buttons->addWidget(Optimise);
    rv->addLayout(buttons);
    h->addWidget(right, 1);

    // Both editors are children of the grid's viewport, so the cell rectangle from visualRect can
    // serve as their geometry without conversion. One pair serves every row and is moved and
    // refilled as rows are clicked.
    selectFinish = new QComboBox(selectedgrid->viewport());
    selectFinish->setObjectName(QStringLiteral("selectFinish"));
    for (const char *o : FinishOptions)
        selectFinish->addItem(QString::fromLatin1(o));
    selectFinish->hide();
    selectFinish->setEnabled(false);
    manualfinishEntry = new QLineEdit(selectedgrid->viewport());
    manualfinishEntry->setObjectName(QStringLiteral("manualfinishEntry"));
    manualfinishEntry->hide();
    manualfinishEntry->setEnabled(false);

    jobgrid->installEventFilter(this);
    manualfinishEntry->installEventFilter(this);
    manifestTime->installEventFilter(this);
    connect(FixGeocode, &QPushButton::clicked, this, &TFRouteOptimisation::Button1Click);
    connect(Optimise, &QPushButton::clicked, this, &TFRouteOptimisation::Button3Click);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the boxes in FormShow or moving selectFinish to another row does not run these
    // handlers.
    connect(VehicleType, &QComboBox::activated, this, [this] { RefreshDriverDisplayList(); });
    connect(DriverZone, &QComboBox::activated, this, [this] { RefreshDriverDisplayList(); });
    connect(selectedgrid, &QTableView::clicked, this, [this] { selectedgridClick(); });
    connect(selectFinish, &QComboBox::activated, this, [this] { selectFinishSelect(); });
}

// Catches Enter in the two driver grids and F in the job grid, and swallows those keys so the grid
// does not act on them as well. Loss of focus is passed on after its handler has run, because the
// line edits still need it for their own upkeep.
bool TFRouteOptimisation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (watched == DriverGrid && enter) {
            DriverGridEnter();
            return true;
        }
        if (watched == selectedgrid && enter) {
            selectedgridEnter();
            return true;
        }
        if (watched == jobgrid && (k->text() == QLatin1String("f") || k->text() == QLatin1String("F"))) {
            jobgridKeyPress(k->text());
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == manualfinishEntry)
            manualfinishEntryExit();
        else if (watched == manifestTime)
            manifestTimeExit();
    }
    return QWidget::eventFilter(watched, event);
}

// Copies the current theme colours into the headers and delegates, which hold them as plain values
// and would otherwise keep the old ones after a theme change. A grid whose header or delegate is
// of another type skips that step.
void TFRouteOptimisation::ThemeGrids()
{
    for (QTableView *g : {jobgrid, DriverGrid, selectedgrid}) {
        if (auto *h = dynamic_cast<TGridLookHeader *>(g->horizontalHeader())) {
            h->fixedColour = ThemeColour(ThemeTagGrid + 2);
            h->viewport()->update();
        }
        if (auto *d = dynamic_cast<TGridLookDelegate *>(g->itemDelegate()))
            d->bodyColour = ThemeColour(ThemeTagGrid);
        g->viewport()->update();
    }
}

void TFRouteOptimisation::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before the layout is built. BuildLayout makes selectedgrid last
    // of the three grids, so once it is set the other two exist as well.
    if (event->type() == QEvent::PaletteChange && selectedgrid)
        ThemeGrids();
}

// The window has no parent and deletes itself on closing, so the returned pointer must not be used
// after that. Null rows are skipped and the others copied, which means jobs holds no null and
// later edits here stay off the caller's rows.
TFRouteOptimisation *TFRouteOptimisation::ShowRouteOptimisation(const TRouteJobs &rows)
{
    auto *w = new TFRouteOptimisation;
    w->loadDrivers();
    for (const auto &r : rows)
        if (r)
            w->jobs.append(CopyListJob(*r));
    w->FormShow();
    w->show();
    return w;
}

void TFRouteOptimisation::FormShow()
{
    ApplyTheme(this);
    ThemeGrids();
    // The jobs were appended without telling the model, so it is reset before WidenToCells
    // measures the cells.
    jobModel->Reset();
    // The client and the suburbs as wide as their widest text (bold, as a
    // coloured client is drawn); the grid scrolls sideways to the others.
    for (int c : {0, 4, 5})
        WidenToCells(jobgrid, c, 260);
    VehicleType->clear();
    VehicleType->addItem(QStringLiteral("all"));
    // The fixed entries shift the list: vehicle type i sits at index i + 2, and zone i, with one
    // fixed entry before it, at i + 1. RefreshDriverDisplayList relies on these positions.
    VehicleType->addItem(QStringLiteral("Unknown Vehicle Type"));
    for (int i = 0; i < VehicleTypeList.count(); ++i)
        VehicleType->addItem(VehicleTypeList.text(i));
    DriverZone->clear();
    DriverZone->addItem(QStringLiteral("all"));
    for (int i = 0; i < ZoneNameList.count(); ++i)
        DriverZone->addItem(ZoneNameList.text(i));
    VehicleType->setCurrentIndex(0);
    DriverZone->setCurrentIndex(0);
    for (QTableView *g : {DriverGrid, selectedgrid}) {
        g->setColumnWidth(0, 250);
        g->setColumnWidth(1, 120);
        g->setColumnWidth(2, 120);
    }
    selectedgrid->setColumnWidth(3, 148);
    selectedgrid->setColumnWidth(4, 190);
    WidenToHeadings(DriverGrid);
    WidenToHeadings(selectedgrid);
    // A first job on a later day sets the day and the start; otherwise now.
    const TDateTime now = Now();
    TDateTime start = now;
    // Whole days are compared, not times. With now at 100.6, a first job at 101.3 sets both date
    // and start time, while one at 100.9 is on the same day and leaves them at now.
    if (!jobs.isEmpty() && jobs.first()->time > 0 && std::floor(jobs.first()->time) > std::floor(now))
        start = jobs.first()->time;
    ManifestDate->setDate(ToQDateTime(start).date());
    manifestTime->setText(TimeText(start));
    ManifestDesc->clear();
    RefreshDriverDisplayList();
}

// Gathers the drivers of the zones switched on in the checked channels. It has to run before any
// driver is picked, since clearing drivers destroys the entries that selectedDrivers points to.
// The filter boxes are still empty when the window opens, so their index of -1 filters nothing out
// in the first refresh.
void TFRouteOptimisation::loadDrivers()
{
    drivers.clear();
    if (DriverListHandler)
        for (int channel : CheckedChannels()) {
            const TRadioChannel *ch = PrefDespatchChannel.object(channel).get();
            if (!ch)
                continue;
            // The zone number indexes three collections, so it is held below the zone name count,
            // DriverZoneCount and the size of the channel's own drzones.
            for (int zone = 0; zone < ZoneNameList.count() && zone < DriverZoneCount; ++zone) {
                if (zone >= ch->drzones.size() || !ch->drzones[zone])
                    continue;
                for (TdriverDetails *d : DriverListHandler->channels[size_t(zone)]) {
                    if (!d)
                        continue;
                    // A driver can turn up under several zones or channels; the first one found is
                    // kept and later ones with the same drNumber are passed over.
                    const bool have = std::any_of(drivers.begin(), drivers.end(),
                                                  [&](const auto &o) { return o->drNumber == d->drNumber; });
                    if (have)
                        continue;
                    // The window works on a copy, so its pointers do not depend on how long the
                    // handler keeps its own driver.
                    auto copy = std::make_unique<TdriverDetails>();
                    copy->Assign(*d);
                    drivers.push_back(std::move(copy));
                }
            }
        }
    RefreshDriverDisplayList();
}

// Rebuilds the search list from drivers by applying the vehicle filter, the zone filter and the
// removal of those already picked. Call it after any change to selectedDrivers too, because it
// resets both grids.
void TFRouteOptimisation::RefreshDriverDisplayList()
{
    driverDispList.clear();
    const int vehicle = VehicleType->currentIndex();
    const QString vehicleText = VehicleType->currentText();
    const int zone = DriverZone->currentIndex();
    // Index 0 is "all", so index 3 stands for zone entry 2. An index without an entry gives null,
    // and the zone test below then rejects every driver instead of ignoring the filter.
    const TAreaZone *zoneList = zone > 0 && zone - 1 < ZoneNameList.count() ? ZoneNameList.object(zone - 1).get()
                                                                            : nullptr;
    for (const auto &d : drivers) {
        if (vehicle > 0) {
            // The named items compare ignoring case; "Unknown Vehicle Type"
            // and the blank last item only match their exact text.
            const bool exact = vehicle == 1 || vehicleText.isEmpty();
            if (d->drclass.str().compare(vehicleText, exact ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
                continue;
        }
        if (zone > 0 && (!zoneList || !zoneList->list.contains(d->drno.str())))
            continue;
        // A picked driver is left out by number, so it is not offered twice and comes back by
        // itself once removed from the selection.
        const bool picked = std::any_of(selectedDrivers.begin(), selectedDrivers.end(),
                                        [&](const TrouteDriver &r) { return r.dd->drNumber == d->drNumber; });
        if (picked)
            continue;
        driverDispList.append(d.get());
    }
    driverModel->Reset();
    selectedModel->Reset();
}

void TFRouteOptimisation::DriverGridEnter()
{
    const TdriverDetails *d = driverModel->DriverAt(DriverGrid->currentIndex().row());
    if (!d)
        return;
    // DriverAt hands out a const pointer, so the driver is found again among the owned entries and
    // stored from there. A new pick starts with finishAt 0, the starting location, and no suburb.
    for (const auto &o : drivers)
        if (o->drNumber == d->drNumber) {
            selectedDrivers.append(TrouteDriver{o.get(), 0, QString()});
            break;
        }
    RefreshDriverDisplayList();
}

// The blank row of an empty selection can be the current cell. Checking against the list size
// turns it into -1, so callers may index selectedDrivers with any other result.
int TFRouteOptimisation::CurrentSelectedRow() const
{
    const int row = selectedgrid->currentIndex().row();
    return row >= 0 && row < selectedDrivers.size() ? row : -1;
}

void TFRouteOptimisation::selectedgridEnter()
{
    const int row = CurrentSelectedRow();
    if (row < 0)
        return;
    // Removing a row moves the later ones up, so the editors are hidden first; left showing, they
    // would lie over another driver's cells. The driver's entry in drivers stays, and the refresh
    // offers it again if the filters allow.
    selectFinish->hide();
    manualfinishEntry->hide();
    selectedDrivers.removeAt(row);
    RefreshDriverDisplayList();
}

void TFRouteOptimisation::PlaceOverCell(QWidget *control, int row, int column)
{
    const QRect cell = selectedgrid->visualRect(selectedModel->index(row, column));
    // The control sits one pixel inside the cell on each side, so a cell 148 by 24 holds a control
    // of 146 by 22.
    control->setGeometry(cell.left() + 1, cell.top() + 1, cell.width() - 2, cell.height() - 2);
    control->setEnabled(true);
    control->show();
}

void TFRouteOptimisation::selectedgridClick()
{
    const int row = CurrentSelectedRow();
    if (row < 0) {
        selectFinish->hide();
        selectFinish->setEnabled(false);
        return;
    }
    const TrouteDriver &r = selectedDrivers[row];
    PlaceOverCell(selectFinish, row, 3);
    // The shared editors still carry the values of the row used before, so they are loaded from
    // this driver each time they are placed.
    selectFinish->setCurrentIndex(r.finishAt);
    if (r.finishAt == 2) {
        PlaceOverCell(manualfinishEntry, row, 4);
        manualfinishEntry->setText(r.finishSuburb);
    } else {
        manualfinishEntry->setEnabled(false);
        manualfinishEntry->hide();
    }
}

void TFRouteOptimisation::selectFinishSelect()
{
    const int row = CurrentSelectedRow();
    if (row < 0)
        return;
    // The box index is stored unchanged as finishAt. The suburb is not cleared when another option
    // is chosen, so going back to manual entry shows the earlier text again.
    TrouteDriver &r = selectedDrivers[row];
    r.finishAt = selectFinish->currentIndex();
    if (r.finishAt == 2) {
        PlaceOverCell(manualfinishEntry, row, 4);
        manualfinishEntry->setText(r.finishSuburb);
        manualfinishEntry->setFocus();
    }
    selectedgrid->viewport()->update();
}

void TFRouteOptimisation::manualfinishEntryExit()
{
    const int row = CurrentSelectedRow();
    // The text goes to the grid's current row, so it must be saved while that row is still the one
    // it was typed for. While the entry is hidden its text may belong to another driver, hence the
    // visibility test.
    if (!manualfinishEntry->isVisible() || row < 0)
        return;
    selectedDrivers[row].finishSuburb = manualfinishEntry->text();
    selectedgrid->viewport()->update();
}

void TFRouteOptimisation::manifestTimeExit()
{
    TDateTime t = 0;
    // The parsed value is not kept; Button3Click reads the time again from the field's text.
    ParseTimeText(manifestTime, &t, true);
}

void TFRouteOptimisation::jobgridKeyPress(const QString &)
{
    TListJob *job = jobModel->JobAt(jobgrid->currentIndex().row());
    if (!job)
        return;
    // The window may be closed, and so deleted, while the geocode call runs. The repaint
    // afterwards picks up changes made to the job, which is passed by pointer and edited in place.
    QPointer<TFRouteOptimisation> self(this);
    ScreenServices.ShowGeocodeAddress(job);
    if (self)
        jobgrid->viewport()->update();
}

void TFRouteOptimisation::Button1Click()
{
    QPointer<TFRouteOptimisation> self(this);
    // The window keeps its own copies: the list cannot change meanwhile.
    const TRouteJobs list = jobs;
    // Goes through the jobs one after another and stops as soon as the window is gone. Looping
    // over the local list keeps the iteration valid even when jobs has been destroyed with the
    // window.
    for (const auto &job : list) {
        ScreenServices.ShowGeocodeAddress(job.get());
        if (!self)
            return;
    }
    jobgrid->viewport()->update();
}

void TFRouteOptimisation::Button3Click()
{
    if (jobs.isEmpty()) {
        ShowErrorMessage(QStringLiteral("No jobs selected"));
        return;
    }
    if (selectedDrivers.isEmpty()) {
        ShowErrorMessage(QStringLiteral("No drivers selected"));
        return;
    }
    bool ok = false;
    // This reason stands if the request cannot be started at all, so the failure message has a
    // cause even when nothing was sent.
    QString why = NoReplyReason();
    QPointer<TFRouteOptimisation> self(this);
    if (FQivP && FQivP->InitXML(QStringLiteral("qiv"))) {
        pugi::xml_node m = FQivP->xml.document_element().append_child("manifest");
        SetAttr(m, "command", TextToAttr(QStringLiteral("optimiseHubManifest")));
        SetAttr(m, "multivehicle", "true");
        SetAttr(m, "manifestdate", DateToYMDAttr(FromQDateTime(ManifestDate->date().startOfDay())));
        SetAttr(m, "manifesttime", TimeToAttr(TextToTime(manifestTime->text())));
        SetAttr(m, "optr", OperatorName);
        // The memo's text with every line ended by a line break.
        QString description;
        const QString memo = ManifestDesc->toPlainText();
        // "a" and "b" on two lines become "a\r\nb\r\n". An empty memo is left out because
        // splitting it still yields one empty line, which would send a lone line break.
        if (!memo.isEmpty())
            for (const QString &line : memo.split(QLatin1Char('\n')))
                description += line + QStringLiteral("\r\n");
        SetAttr(m, "manifestdescription", description);
        SetAttr(m, "user", TextToAttr(OperatorName));
        bool first = true;
        for (const auto &job : jobs) {
            // The request has a single cust attribute, and it is taken from the first job in the
            // list.
            if (first)
                SetAttr(m, "cust", TextToAttr(job->client.str()));
            first = false;
            // Writes one job element for one end of the job. Booking, weight, pieces and company
            // are the same for both ends; the suburb number, stop id and stopno differ.
            auto add = [&](int subno, int stopid, const char *stopno) {
                pugi::xml_node j = m.append_child("job");
                SetAttr(j, "book", IntToAttr(job->book));
                SetAttr(j, "bday", IntToAttr(job->bday));
                SetAttr(j, "weight", IntToAttr(job->wgt));
                SetAttr(j, "pieces", IntToAttr(job->pcs));
                SetAttr(j, "company", IntToAttr(job->company));
                SetAttr(j, "subno", IntToAttr(subno));
                SetAttr(j, "stopid", IntToAttr(stopid));
                SetAttr(j, "stopno", stopno);
            };
            const auto &stops = job->stops;
            // Stops with ids 11, 12 and 13 give 11 and 12; the third is not used. A lone stop 11
            // serves for both ends, and a job without stops sends 0 for both.
            const int firstStop = !stops.empty() && stops[0] ? stops[0]->stopid : 0;
            // A job with fewer than two stops goes with its last stop.
            const int secondStop = stops.size() >= 2 && stops[1] ? stops[1]->stopid
                                   : !stops.empty() && stops.back() ? stops.back()->stopid
                                                                    : 0;
            // The element with stopno "0" goes out only while time_p is 0; otherwise the job is
            // represented by its "1" element alone.
            if (job->time_p == 0)
                add(job->frs, firstStop, "0");
            add(job->tos, secondStop, "1");
        }
        // Drivers are identified by drno and follow in the order in which they were picked.
        for (const TrouteDriver &r : selectedDrivers)
            SetAttr(m.append_child("driver"), "driver", r.dd->drno.str());
        const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"));
        ok = j.ok;
        why = j.reason;
    }
    // If the window was closed during the wait, the outcome is not reported. Otherwise it stays
    // open after the message with its jobs and drivers unchanged.
    if (!self)
        return;
    MessageDialog(MsgKind::Confirmation,
                  ok ? QStringLiteral("Manifest Success") : RefusalText(QStringLiteral("Manifest failed"), why),
                  MsgButtons::Ok);
}

// Must run before the manifest builder can open this window, since it fills the hook used for
// that. The returned pointer is dropped because the window deletes itself on closing.
void RegisterRouteOptimisation()
{
    ManifestBuilderWindows().ShowRouteOptimisation = [](const TManifestRows &rows) {
        TFRouteOptimisation::ShowRouteOptimisation(rows);
    };
}

/*
 * Fills and paints the grid of drivers on duty for two kinds of frame, one showing positions and
 * one showing earnings. ReloadDrivers picks the drivers into `listed`, and the model reads that
 * vector for its row count, colours and, through CellText, its texts, so nothing is cached per
 * cell. Changes therefore need either a model reset, when the set of drivers changes, or a plain
 * viewport repaint, when only their values do. Create does the first fill and then starts
 * observing the driver list; the destructor ends that. The earnings kind also runs a timer that
 * writes its totals onto the shared driver records.
 */
#include "frames/drivers/TframeDriverLocation.h"
#include "frames/joblist/FramePanels.h"

#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Money.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/Colour.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

QString LocationUpdatedText(const TdriverDetails &d, TDateTime now)
{
    // The whole part of a TDateTime is the day, so a driver who last reported on another day gets
    // an empty text rather than a misleading time.
    if (std::floor(d.drUpdated) != std::floor(now))
        return QString();
    if (Pref24Hour)
        return FormatDateTime(QStringLiteral("hh:nn"), d.drUpdated);
    // "h:nn a/p": the 12-hour clock with a single-letter marker.
    int h = 0, m = 0, sec = 0;
    DecodeTime(d.drUpdated, &h, &m, &sec);
    // Hours 0 and 12 both print as 12: 00:05 gives "12:05 a" and 13:07 gives "1:07 p".
    return QStringLiteral("%1:%2 %3")
        .arg(h % 12 == 0 ? 12 : h % 12)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(h < 12 ? QLatin1Char('a') : QLatin1Char('p'));
}

QString LocationText(const TdriverDetails &d, TDateTime now)
{
    // The same day test as for the time column, so a row never pairs a blank time with an old
    // place.
    if (std::floor(d.drUpdated) != std::floor(now))
        return QStringLiteral("   -    ");
    return d.drlocation;
}

TDriverRosterModel::TDriverRosterModel(TframeDriverRoster *frame) : QAbstractTableModel(frame), m_frame(frame) {}

int TDriverRosterModel::rowCount(const QModelIndex &) const { return int(m_frame->listed.size()); }

QVariant TDriverRosterModel::data(const QModelIndex &index, int role) const
{
    // A row outside `listed` gets an empty value; past this test the vector can be indexed
    // directly.
    if (index.row() < 0 || index.row() >= int(m_frame->listed.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_frame->CellText(index.row(), index.column());
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
        return {};
    // A driver with work on a cream row, one without on a blue one: the
    // cream is the Classic list's own and shows the theme's list colour in
    // Dark Mode, the blue tells the state in both; the text reads on either.
    const QColor back = ThemeListColour(
        ColorToQColor(m_frame->listed[size_t(index.row())]->drJobs != 0 ? 15793151 : 16764831), ThemeTagGrid);
    if (role == Qt::BackgroundRole)
        return back;
    // The model is constructed before drList exists, hence the fallback to black when there is no
    // grid to take a text colour from.
    return LegibleOn(back, m_frame->drList ? m_frame->drList->palette().color(QPalette::Text) : QColor(Qt::black));
}

QVariant TDriverRosterModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const loc[] = {"Drno", "Updated", "Location"};
    static const char *const earn[] = {"Drno", "Today", "This Week"};
    if (section < 0 || section > 2)
        return {};
    // Both heading arrays hold exactly three texts, matching columnCount; a fourth column needs
    // the range test above widened too.
    return QString::fromLatin1(m_frame->kind == TframeDriverRoster::Location ? loc[section] : earn[section]);
}

// The object name is set first because RegistryKey ends with it: a changed name loses the stored
// size. Timer1 stays null for the location kind, and the destructor relies on that.
TframeDriverRoster::TframeDriverRoster(QWidget *owner, Kind k) : QFrame(owner), kind(k)
{
    setObjectName(kind == Location ? QStringLiteral("frameDriverLocation") : QStringLiteral("frameDriverEarnings"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    title = new QLabel(kind == Location ? QStringLiteral("  Driver Locations") : QStringLiteral("  Driver Earnings"), this);
    v->addWidget(title);
    model = new TDriverRosterModel(this);
    drList = new QTableView(this);
    drList->setModel(model);
    drList->setFrameShape(QFrame::NoFrame);
    TGridLookDelegate *look = ApplyGridLook(drList);
    look->selectedTextColour = ColorToQColor(65535);
    look->fillRowFromFirstColumn = true;
    // A frame narrower than its columns (a floating window, a narrow place
    // in the main window) scrolls sideways to the part past its edge.
    drList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    drList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    drList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    drList->setColumnWidth(0, 49);
    drList->setColumnWidth(1, kind == Location ? 51 : 70);
    drList->setColumnWidth(2, 409);
    // The fixed widths are only a starting point: they are set first, then the columns are fitted
    // to their headings.
    WidenToHeadings(drList);
    v->addWidget(drList, 1);
    connect(drList, &QTableView::clicked, this, [this](const QModelIndex &i) { RowClick(i.row()); });
    if (kind == Earnings) {
        Timer1 = new QTimer(this);
        Timer1->setInterval(15000);
        connect(Timer1, &QTimer::timeout, this, [this] { EarningsTimer(); });
        Timer1->start();
    }
}

TframeDriverRoster::~TframeDriverRoster()
{
    // A frame freed before the end of the run withdraws its observer and
    // stops its timer first.
    if (Timer1)
        Timer1->stop();
    // The function and object pair must be the same one Create registered. `observing` stays false
    // if Create never ran or found no driver list, and then there is nothing to withdraw.
    if (observing && DriverListHandler)
        DriverListHandler->RemoveDriverListHandler(&TframeDriverRoster::DriverChanged, this);
}

QString TframeDriverRoster::RegistryKey() const
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix
           + (kind == Location ? QStringLiteral("\\frmLocation") : QStringLiteral("\\frmEarnings")) + objectName();
}

QString TframeDriverRoster::CellText(int row, int column) const
{
    if (row < 0 || row >= int(listed.size()))
        return QString();
    const TdriverDetails &d = *listed[size_t(row)];
    // The despatch number stands for the driver where there is one, otherwise the driver number.
    if (column == 0)
        return QString(d.despno).isEmpty() ? QString(d.drno) : QString(d.despno);
    if (kind == Location) {
        const TDateTime now = Now();
        if (column == 1)
            return LocationUpdatedText(d, now);
        if (column == 2)
            return LocationText(d, now);
        return QString();
    }
    // Today is completed plus active pay; the week is active pay plus the driver's drPay. With 40
    // completed, 20 active and a drPay of 300, the columns show 60 and 320. A sum of zero or less
    // leaves the cell blank.
    const Money m = column == 1 ? d.drEarn + d.drAEarn : column == 2 ? d.drAEarn + d.drPay : Money();
    return m > Money() ? MoneyText(m) : QString();
}

void TframeDriverRoster::ReloadDrivers(bool firstFill)
{
    // `listed` may only change between Begin and End, so that the view drops its old row indexes.
    // The pointers in it are borrowed: the driver list holds the drivers.
    model->Begin();
    listed.clear();
    if (DriverListHandler) {
        const TDateTime now = firstFill ? Now() : ServerNow();
        const bool full = !firstFill || kind == Earnings;
        for (const auto &dp : DriverListHandler->driverList) {
            TdriverDetails *d = dp.get();
            // A start or finish of 0 means no limit on that side.
            if (d->drfinish != 0 && now > d->drfinish)
                continue;
            if (d->drstart != 0 && now < d->drstart)
                continue;
            // The location frame's first fill skips this test, so its rows can become fewer at the
            // first reload.
            if (full && (!d->visible || !DriverListHandler->IsOnMyChannel(d)))
                continue;
            listed.push_back(d);
        }
    }
    model->End();
    ++reloads;
}

bool TframeDriverRoster::Create()
{
    // The hook may run more than once: the fill and the observer registration happen on the first
    // call only, or the frame would be notified twice for each change. The stored size is applied
    // on every call.
    if (!created) {
        created = true;
        ReloadDrivers(true);
        ApplyTheme(this);
        // Made before it was put in its window, the frame has that window's
        // font only now: the headings are measured again in it.
        WidenToHeadings(drList);
        // The earnings show as the frame opens, not one interval later.
        if (kind == Earnings)
            EarningsTimer();
        if (DriverListHandler) {
            DriverListHandler->AddDriverListHandler(&TframeDriverRoster::DriverChanged, this);
            observing = true;
        }
    }
    TRegistry reg;
    if (reg.OpenKey(RegistryKey(), true)) {
        // Starting from the present size lets a missing width or height keep its current value.
        QSize s = size();
        if (auto w = reg.TryReadInteger(QStringLiteral("width")))
            s.setWidth(*w);
        if (auto h = reg.TryReadInteger(QStringLiteral("height")))
            s.setHeight(*h);
        resize(s);
    }
    return true;
}

bool TframeDriverRoster::Destroy()
{
    // Only a frame on the main screen stores its size; one in a floating window leaves the stored
    // values as they are.
    if (!FQivDespatch || !FQivDespatch->IsOnMainScreen(this))
        return true;
    TRegistry reg;
    if (reg.OpenKey(RegistryKey(), true)) {
        reg.WriteInteger(QStringLiteral("width"), width());
        reg.WriteInteger(QStringLiteral("height"), height());
    }
    return true;
}

// Selects the first row with this driver number. A driver who is not listed leaves the selection
// alone, and the result is true either way. selectRow does not emit clicked, so the map does not
// move.
bool TframeDriverRoster::SelectDriver(int drno)
{
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i]->drNumber == drno) {
            drList->selectRow(int(i));
            break;
        }
    return true;
}

bool TframeDriverRoster::DrivAvailableRefresh(int nvisible)
{
    // A repeated call with an unchanged count skips the reload. The stored count starts at 0, so
    // the first non-zero count always reloads.
    if (nvisible != oldDriverCount) {
        oldDriverCount = nvisible;
        ReloadDrivers(false);
    }
    return true;
}

// Static because the driver list calls back through a plain function and an object pointer; `obj`
// is the frame given at registration. A pure position change is ignored by the earnings kind,
// which shows no position.
bool TframeDriverRoster::DriverChanged(void *obj, TdriverDetails *item, bool latlongchanged)
{
    auto *f = static_cast<TframeDriverRoster *>(obj);
    if (f->kind == Earnings && latlongchanged)
        return true;
    // Only the address of `item` is compared, so a driver outside this list costs no repaint.
    if (std::find(f->listed.begin(), f->listed.end(), item) != f->listed.end()) {
        f->drList->viewport()->update();
        ++f->repaints;
    }
    return true;
}

void TframeDriverRoster::EarningsTimer()
{
    // While the job list is busy the pass is skipped and the previous totals stay until a later
    // tick.
    if (!DriverListHandler || !JobListHandler || JobListHandler->busy)
        return;
    // The totals are rebuilt from zero; without this, each pass would add the same jobs again.
    for (const auto &d : DriverListHandler->driverList) {
        d->drAEarn = Money();
        d->drEarn = Money();
    }
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->time_a != 0)
            if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno))
                d->drAEarn += j->pay;
    for (const auto &j : JobListHandler->_completedJobList)
        if (j->time_a != 0)
            if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno))
                d->drEarn += j->pay;
    ++earningsPasses;
    drList->viewport()->update();
}

// A latitude of 0 is taken as no known position, and the map stays where it is.
void TframeDriverRoster::RowClick(int row)
{
    if (row < 0 || row >= int(listed.size()))
        return;
    TdriverDetails *d = listed[size_t(row)];
    if (d->drlat != 0)
        ScreenServices.MapMoveTo(d->drlat, d->drlong, d, false);
}

void TframeDriverRoster::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    KeepFrameUsable(this);
}

void TframeDriverRoster::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Shown, the frame has the font and style of the window it is in.
    WidenToHeadings(drList);
}

void TframeDriverRoster::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        WidenToHeadings(drList);
}

const TCallbackRegister &TframeDriverRoster::Hooks()
{
    // One static table serves both kinds, since every entry recovers its frame from the QObject it
    // is handed. The designated initialisers must keep the order in which TCallbackRegister
    // declares its members.
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *, QObject *o) { return HookFrame<TframeDriverRoster>(o)->Create(); },
        .pDestroy = [](QObject *o) { return HookFrame<TframeDriverRoster>(o)->Destroy(); },
        .pKeypress = [](QObject *, QChar &, quint16 &, Qt::KeyboardModifiers) { return false; },
        .pSelectDriver = [](QObject *o, int drno) { return HookFrame<TframeDriverRoster>(o)->SelectDriver(drno); },
        .pDrivAvailableRefresh = [](QObject *o, int n) { return HookFrame<TframeDriverRoster>(o)->DrivAvailableRefresh(n); },
    };
    return hooks;
}

TFrameMade TframeDriverRoster::Make(QWidget *owner, Kind kind)
{
    // The two subclasses differ only in the kind they pass to the constructor; being separate
    // classes, they have their own meta-object names.
    return kind == Location ? MakeWithHooks<TframeDriverLocation>(owner) : MakeWithHooks<TframeDriverEarnings>(owner);
}

void TframeDriverRoster::Register()
{
    // These names are the lookup keys of the registry, so changing one breaks whatever asks for
    // the frame by it.
    FrameRegistry.Register(QStringLiteral("location"), [](QWidget *owner) { return Make(owner, Location); });
    FrameRegistry.Register(QStringLiteral("earnings"), [](QWidget *owner) { return Make(owner, Earnings); });
}

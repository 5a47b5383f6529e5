/*
 * Lets the despatcher settle where and when a manifest's run starts and finishes, then asks for
 * the run to be optimised. The constructor copies the jobs into rows and Open presets the time and
 * addresses; the signals are connected only after that. Typed addresses, chosen candidates, stops
 * clicked in the grid and the driver's position all end up in the same four coordinates, where 0
 * means unknown, and Route sends nothing while one of them is 0. Only an accepted done() writes
 * the result into the manifest. After a look-up or a send, a guarded pointer tells whether the
 * dialog still exists.
 */
#include "screens/manifest/TFAllocatedManifest.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/common/GeocodeCandidateBox.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {

// Longest address text that is not looked up.
const int LookUpAfter = 4;
// A driver's position younger than this many whole minutes starts the run.
const int FreshPositionMinutes = 60;

// For display only, at six decimals; Route passes the stored numbers through FloatToAttr instead.
QString Position(double lat, double lon) { return QString::asprintf("%.6f, %.6f", lat, lon); }

// The address text of a stop as the address boxes show it.
QString StopAddressText(const TListJobStop &s)
{
    return FormatStopAddress(s) + QStringLiteral(", ") + s.sub.str() + QLatin1Char(' ') + QString::number(s.pcode);
}

// One coordinate at 0 is enough to count as unknown, the same rule Route applies before it sends.
bool HasPosition(const TListJobStop &s) { return s.slat != 0 && s.slong != 0; }

QLabel *Label(QWidget *parent, const QString &text, int x, int y, int w, bool bold = false, bool italic = false)
{
    // The parent owns the label, so callers that need no later access can drop the returned
    // pointer.
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    QFont f = l->font();
    f.setBold(bold);
    f.setItalic(italic);
    l->setFont(f);
    return l;
}

// A row of the dialog from a manifest job record whose live row is gone: its
// two addresses without positions.
std::unique_ptr<TListJob> RowOfRecord(const tmanjob &mj)
{
    auto row = std::make_unique<TListJob>();
    row->book = mj.book;
    row->bday = mj.bday;
    row->client = QString(mj.cust);
    row->wgt = mj.wgt;
    row->company = mj.company;
    row->bflags = QString(mj.bflags);
    row->frs = mj.frs;
    row->tos = mj.tos;
    row->time = mj.time_b;
    // Pick-up first, delivery second: the grid, StopOfCell and Route all choose a stop by this
    // order.
    row->stops.push_back(std::make_unique<TListJobStop>(mj.company, mj.fromsub, mj.fname, mj.faddr, 0, 0, 0, 0, 0, 0));
    row->stops.push_back(
        std::make_unique<TListJobStop>(mj.company, mj.tosub, mj.tname, mj.taddr, mj.topcode, 0, 0, 0, 0, 0));
    return row;
}

// Whole minutes from `from` to `to` (negative when `to` is earlier).
qint64 WholeMinutes(TDateTime from, TDateTime to) { return std::llround((to - from) * MSecsPerDay) / 60000; }

} // namespace

QString FormatStopAddress(const TListJobStop &stop)
{
    const QString addr = stop.addr.str(), addr2 = stop.addr2.str();
    QString text = stop.name.str().trimmed();
    // A separator is added only when something follows it. Name "Depot", an empty first line and
    // "Unit 4" give "Depot, Unit 4", because the name looks at both address lines.
    if (!text.isEmpty() && (!addr.trimmed().isEmpty() || !addr2.trimmed().isEmpty()))
        text += QStringLiteral(", ");
    text += addr;
    // This comma separates the two address lines, so both must hold text; the name has already
    // brought its own.
    if (!text.trimmed().isEmpty() && !addr.trimmed().isEmpty() && !addr2.trimmed().isEmpty())
        text += QStringLiteral(", ");
    text += addr2;
    return text;
}

TFAllocatedManifest::TFAllocatedManifest(tman &man, TdriverDetails *driver, QWidget *parent)
    : QDialog(parent), manifest(man)
{
    setObjectName(QStringLiteral("FAllocatedManifest"));
    setWindowTitle(QStringLiteral("Allocated Manifest Creation"));
    setFixedSize(1496, 688);

    Label(this, QStringLiteral("Manifest Start and Finish Options"), 12, 10, 380, true);
    Label(this, QStringLiteral("Start Date :"), 12, 44, 100);
    StartDate = new QDateEdit(this);
    StartDate->setObjectName(QStringLiteral("StartDate"));
    StartDate->setCalendarPopup(true);
    StartDate->setGeometry(120, 41, 130, 23);
    Label(this, QStringLiteral("Start Time :"), 12, 74, 100);
    Starttime = new QLineEdit(this);
    Starttime->setObjectName(QStringLiteral("Starttime"));
    Starttime->setGeometry(120, 71, 130, 23);
    startAtDriverLocation = new QCheckBox(QStringLiteral("Start at drivers location as of 12:01pm"), this);
    startAtDriverLocation->setObjectName(QStringLiteral("startAtDriverLocation"));
    startAtDriverLocation->setGeometry(12, 104, 380, 20);
    startAtDriverLocation->hide();
    Label(this, QStringLiteral("Start Address :"), 12, 134, 100);
    Label(this, QStringLiteral("(Double click an Address column to set)"), 120, 134, 270, false, true);
    StartAddress = new QComboBox(this);
    StartAddress->setObjectName(QStringLiteral("StartAddress"));
    StartAddress->setGeometry(12, 156, 380, 23);
    Label(this, QStringLiteral("Location :"), 12, 186, 100);
    StartLocation = Label(this, QString(), 120, 186, 270);
    StartLocation->setObjectName(QStringLiteral("StartLocation"));
    StartAndFinish = new QCheckBox(QStringLiteral("Start and finish in the same location"), this);
    StartAndFinish->setObjectName(QStringLiteral("StartAndFinish"));
    StartAndFinish->setGeometry(12, 216, 380, 20);
    Label(this, QStringLiteral("Finish Address :"), 12, 246, 100);
    Label(this, QStringLiteral("(Right click an Address column to set)"), 120, 246, 270, false, true);
    FinishAddress = new QComboBox(this);
    FinishAddress->setObjectName(QStringLiteral("FinishAddress"));
    FinishAddress->setGeometry(12, 268, 380, 23);
    Label(this, QStringLiteral("Location :"), 12, 298, 100);
    FinishLocation = Label(this, QString(), 120, 298, 270);
    FinishLocation->setObjectName(QStringLiteral("FinishLocation"));

    Label(this, QStringLiteral("Stops"), 409, 10, 200, true);
    Grid = new QTableWidget(0, 7, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setGeometry(409, 32, 1075, 604);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(18);
    Grid->horizontalHeader()->setDefaultSectionSize(160);
    Grid->setColumnWidth(0, 66);
    // A table's mouse events arrive at its viewport, not at the table itself, so the filter has to
    // sit there.
    Grid->viewport()->installEventFilter(this);

    RouteButton = new QPushButton(QStringLiteral("Route"), this);
    RouteButton->setGeometry(1328, 648, 75, 27);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(1409, 648, 75, 27);
    // In a dialog, Enter in an edit box would otherwise press an auto-default button, and ending
    // the time entry that way could start the routing.
    RouteButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    StartCandidates = new TGeocodeCandidateBox(StartAddress);
    FinishCandidates = new TGeocodeCandidateBox(FinishAddress);
    // These flags tell typed text from text the dialog put in; AddressChanged looks nothing up
    // without them.
    StartCandidates->onTyped = [this] { startchanged = true; };
    FinishCandidates->onTyped = [this] { finishChanged = true; };

    busyTimer = new QTimer(this);
    busyTimer->setInterval(10);

    // The manifest's jobs as the live list holds them now.
    for (const auto &mj : manifest.manJobs) {
        if (!mj)
            continue;
        // Without a job list handler, or when the job has left the live list, the row is built
        // from the manifest's own record.
        const TListJob *live = JobListHandler ? JobListHandler->GetJob(mj->book, mj->bday) : nullptr;
        if (live) {
            // The row is a copy owned by the dialog, so it stays usable if the live job changes or
            // goes away while the dialog is open.
            auto copy = std::make_unique<TListJob>();
            copy->Assign(*live);
            rows.push_back(std::move(copy));
        } else {
            rows.push_back(RowOfRecord(*mj));
        }
    }

    ApplyTheme(this);
    // Runs before the connections below, so presetting the boxes and the date does not set off
    // their handlers.
    Open(driver);

    // Only what the despatcher types is looked up: texts the dialog sets
    // (stops taken from the grid, a chosen candidate) are not.
    connect(StartAddress->lineEdit(), &QLineEdit::textEdited, this, [this] { AddressChanged(true); });
    connect(FinishAddress->lineEdit(), &QLineEdit::textEdited, this, [this] { AddressChanged(false); });
    connect(StartAddress, &QComboBox::currentIndexChanged, this, [this](int i) { AddressSelected(true, i); });
    connect(FinishAddress, &QComboBox::currentIndexChanged, this, [this](int i) { AddressSelected(false, i); });
    connect(StartAndFinish, &QCheckBox::clicked, this, [this] { StartAndFinishClick(); });
    connect(startAtDriverLocation, &QCheckBox::clicked, this, [this] { DriverLocationClick(); });
    connect(StartDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        // Picking a date keeps the time of day: only the whole-day part is replaced.
        startDatetime = FromQDate(d) + TimeOf(startDatetime);
    });
    connect(Starttime, &QLineEdit::editingFinished, this, [this] {
        TDateTime t = 0;
        // Empty or unreadable text leaves the start time as it was. A good time replaces only the
        // time of day and keeps the chosen date.
        if (!Starttime->text().trimmed().isEmpty() && ParseTimeText(Starttime, &t, true))
            startDatetime = DateOf(startDatetime) + TimeOf(t);
    });
    connect(busyTimer, &QTimer::timeout, this, [this] {
        // The timer would repeat every 10 ms; stopping it in its own handler makes each start give
        // a single run.
        busyTimer->stop();
        AddressChanged(StartAddress->hasFocus());
    });
    connect(RouteButton, &QPushButton::clicked, this, [this] {
        if (Route())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    busyTimer->start();
}

TFAllocatedManifest::~TFAllocatedManifest() = default;

void TFAllocatedManifest::ShowTime()
{
    // Without the block, showing the date would run the dateChanged handler, which writes
    // startDatetime.
    const QSignalBlocker block(StartDate);
    StartDate->setDate(ToQDate(startDatetime));
    Starttime->setText(FormatDateTime(QStringLiteral("hh:nn am/pm"), startDatetime));
}

void TFAllocatedManifest::Open(TdriverDetails *driver)
{
    StartAddress->setEditText(QString());
    FinishAddress->setEditText(QString());
    // Job times are the server's: the run is measured against its clock.
    const TDateTime now = ServerNow();
    startDatetime = now;
    startlat = startlon = finishlat = finishlon = 0;
    StartLocation->clear();
    FinishLocation->clear();

    const TListJob *earliest = nullptr;
    // The strict comparison keeps the first of several rows with the same time. That row supplies
    // the start time below and, if the driver's position is not used, the start address as well.
    for (const auto &r : rows)
        if (!earliest || r->time < earliest->time)
            earliest = r.get();
    // The run does not start in the past: at 10:00, an earliest job of 11:30 gives 11:30, while
    // one of 09:15 leaves the start at 10:00.
    if (earliest && earliest->time >= now)
        startDatetime = earliest->time;
    ShowTime();

    if (driver) {
        hasDriver = true;
        driverNumber = driver->drno.str();
        if (driver->drloggedon > 0) {
            QString caption = QStringLiteral("Start at driver ") + driverNumber + QStringLiteral(" location as of ")
                              + FormatDateTime(QStringLiteral("dd/mm hh:nn am/pm"), driver->drgpsupdated);
            if (!driver->drlocation.isEmpty())
                caption += QStringLiteral(" (") + driver->drlocation + QLatin1Char(')');
            startAtDriverLocation->setText(caption);
            startAtDriverLocation->show();
        }
        // Kept for DriverLocationClick, which may be needed long after the driver record was read
        // here.
        drlat = driver->drlat;
        drlon = driver->drlong;
        // An update time of 0 means there was none. A position 59 minutes old is still used, one
        // of 60 is not.
        if (driver->drgpsupdated != 0 && WholeMinutes(driver->drgpsupdated, now) < FreshPositionMinutes) {
            startAtDriverLocation->setChecked(true);
            // Called by hand because setChecked does not emit clicked, the signal the handler is
            // connected to. The same holds for StartAndFinishClick wherever it follows a
            // setChecked.
            DriverLocationClick();
        }
    }
    if (!startAtDriverLocation->isChecked() && earliest && !earliest->stops.empty()) {
        const TListJobStop &first = *earliest->stops.front();
        // The address is shown even when the stop has no position. The start then stays at 0,
        // reads UNKNOWN, and Route refuses until a position is chosen.
        ShowAddress(StartAddress, StopAddressText(first));
        if (HasPosition(first)) {
            startlat = first.slat;
            startlon = first.slong;
        }
    }
    StartAndFinish->setChecked(true);
    // Must come after the start has been preset, since it copies the start coordinates to the
    // finish.
    StartAndFinishClick();
    StartLocation->setText(startlat != 0 ? Position(startlat, startlon) : QStringLiteral("UNKNOWN"));
    // Testing the start is enough here because the finish has just been made equal to it.
    FinishLocation->setText(startlat != 0 ? Position(finishlat, finishlon) : QStringLiteral("UNKNOWN"));

    Grid->setHorizontalHeaderLabels({QStringLiteral("Job"), QStringLiteral("Start Address"),
                                     QStringLiteral("Start Suburb"), QStringLiteral("Start Location"),
                                     QStringLiteral("Finish Address"), QStringLiteral("Finish Suburb"),
                                     QStringLiteral("Finish Location")});
    LoadRoutingGrid();
}

void TFAllocatedManifest::LoadRoutingGrid()
{
    Grid->setRowCount(int(rows.size()));
    auto cell = [this](int row, int column, const QString &text) {
        // The table takes ownership of the new item and deletes the one it replaces.
        Grid->setItem(row, column, new QTableWidgetItem(text));
    };
    for (int i = 0; i < int(rows.size()); ++i) {
        const TListJob &j = *rows[size_t(i)];
        cell(i, 0, QString::number(j.book));
        // Each stop fills three columns after the job number: stop 0 goes to columns 1 to 3 and
        // stop 1 to columns 4 to 6. Further stops are not listed, and a job with fewer leaves its
        // cells empty.
        for (int s = 0; s < 2 && s < int(j.stops.size()); ++s) {
            const TListJobStop &stop = *j.stops[size_t(s)];
            cell(i, 1 + s * 3, FormatStopAddress(stop));
            cell(i, 2 + s * 3, stop.sub.str() + QLatin1Char(' ') + QString::number(stop.pcode));
            cell(i, 3 + s * 3, Position(stop.slat, stop.slong));
        }
    }
    // The addresses and suburbs as wide as their widest text; the grid
    // scrolls sideways to the rest.
    for (int column : {1, 2, 4, 5})
        WidenToCells(Grid, column, 320);
}

const TListJobStop *TFAllocatedManifest::StopOfCell(int row, int column) const
{
    // The job number column belongs to no stop, so a click there gives null and both callers do
    // nothing.
    if (row < 0 || row >= int(rows.size()) || column < 1 || column > 6)
        return nullptr;
    const TListJob &j = *rows[size_t(row)];
    // The reverse of the layout in LoadRoutingGrid: column 3 leads to stop 0, column 4 to stop 1.
    // It relies on grid row i showing rows[i], so sorting the grid would break the match.
    const size_t stop = column <= 3 ? 0 : 1;
    return stop < j.stops.size() ? j.stops[stop].get() : nullptr;
}

void TFAllocatedManifest::TakeStopAsFinish(int row, int column)
{
    const TListJobStop *stop = StopOfCell(row, column);
    if (!stop)
        return;
    Grid->selectRow(row);
    // The finish has to be cut loose from the start first. While the box is ticked, done() would
    // store the start as the finish, whatever is chosen here.
    StartAndFinish->setChecked(false);
    StartAndFinishClick();
    if (HasPosition(*stop)) {
        ShowAddress(FinishAddress, StopAddressText(*stop));
        FinishLocation->setText(Position(stop->slat, stop->slong));
        finishlat = stop->slat;
        finishlon = stop->slong;
    } else {
        // A stop without a position clears the old finish instead of keeping it, so Route cannot
        // send a place that is no longer shown.
        FinishAddress->setEditText(QString());
        FinishLocation->setText(QStringLiteral("UNKNOWN"));
        finishlat = finishlon = 0;
    }
}

void TFAllocatedManifest::TakeStopAsStart(int row, int column)
{
    const TListJobStop *stop = StopOfCell(row, column);
    if (!stop)
        return;
    Grid->selectRow(row);
    // All four values below hang on this one test, so text, label and coordinates change together,
    // to the stop or to unknown.
    const bool known = HasPosition(*stop);
    const QString text = known ? StopAddressText(*stop) : QString();
    const QString where = known ? Position(stop->slat, stop->slong) : QStringLiteral("UNKNOWN");
    ShowAddress(StartAddress, text);
    StartLocation->setText(where);
    startlat = known ? stop->slat : 0;
    startlon = known ? stop->slong : 0;
    // With one location for both ends, the finish box, label and coordinates follow the new start
    // at once.
    if (StartAndFinish->isChecked()) {
        ShowAddress(FinishAddress, text);
        FinishLocation->setText(where);
        finishlat = startlat;
        finishlon = startlon;
    }
    startAtDriverLocation->setChecked(false);
    // With the box now unticked this only re-enables the address box; it leaves the coordinates
    // set above alone.
    DriverLocationClick();
}

bool TFAllocatedManifest::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *m = static_cast<QMouseEvent *>(event);
        const QModelIndex at = Grid->indexAt(m->position().toPoint());
        // Clicks below the last row or beside the last column have no cell and go on to the normal
        // handling.
        if (at.isValid()) {
            if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::RightButton) {
                TakeStopAsFinish(at.row(), at.column());
                // Returning true keeps the event from the table, so its own handling of the click
                // does not run as well. The first press of a left double click still reaches it.
                return true;
            }
            if (event->type() == QEvent::MouseButtonDblClick && m->button() == Qt::LeftButton) {
                TakeStopAsStart(at.row(), at.column());
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFAllocatedManifest::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // Only a candidate list that is open is dropped again after the move; a closed one stays
    // closed.
    for (TGeocodeCandidateBox *b : {StartCandidates, FinishCandidates})
        if (b->Dropped())
            b->Drop();
}

void TFAllocatedManifest::AddressChanged(bool start)
{
    QComboBox *box = start ? StartAddress : FinishAddress;
    bool &changed = start ? startchanged : finishChanged;
    const QString text = box->currentText();
    // Four characters are not looked up, five are. One busy flag serves both boxes, so a look-up
    // running for one holds off the other, as well as a second one for the same text.
    if (text.size() <= LookUpAfter || !changed || busy)
        return;
    // The old position belongs to the old text, so it is cleared before asking. Until a candidate
    // is chosen it stays 0 and Route refuses.
    busy = true;
    (start ? startlat : finishlat) = 0;
    (start ? startlon : finishlon) = 0;
    (start ? StartLocation : FinishLocation)->clear();
    QPointer<TFAllocatedManifest> self(this);
    const bool answered = (start ? StartCandidates : FinishCandidates)->LookUp(text);
    // This test has to come before the lines below: busy is a member and changed refers to one, so
    // both are gone if the dialog was deleted during the look-up.
    if (!self)
        return;
    busy = false;
    // After a look-up without an answer, nothing is asked again until onTyped sets the flag anew.
    if (!answered)
        changed = false;
}

// An address the dialog puts in a box (a stop's, a chosen answer) reads from
// its first letter: the line shows its start, not its end.
void TFAllocatedManifest::ShowAddress(QComboBox *box, const QString &text)
{
    box->setEditText(text);
    box->lineEdit()->setCursorPosition(0);
}

void TFAllocatedManifest::AddressSelected(bool start, int index)
{
    // Null when the index stands for no candidate; the position then goes back to 0 and the label
    // is emptied.
    const TAddr *chosen = (start ? StartCandidates : FinishCandidates)->Candidate(index);
    QLabel *label = start ? StartLocation : FinishLocation;
    const double lat = chosen ? chosen->lat : 0, lon = chosen ? chosen->lon : 0;
    if (chosen) {
        QComboBox *box = start ? StartAddress : FinishAddress;
        box->lineEdit()->setCursorPosition(0);
        label->setText(Position(lat, lon));
    }
    else
        label->clear();
    (start ? startlat : finishlat) = lat;
    (start ? startlon : finishlon) = lon;
    // The finish takes over the position and label of the chosen start; the text of the finish box
    // is not touched.
    if (chosen && start && StartAndFinish->isChecked()) {
        finishlat = lat;
        finishlon = lon;
        FinishLocation->setText(Position(lat, lon));
    }
}

void TFAllocatedManifest::StartAndFinishClick()
{
    if (!StartAndFinish->isChecked()) {
        // Unticking keeps the finish coordinates copied earlier, so the run still ends at the
        // start until another finish is chosen.
        FinishAddress->setEnabled(true);
        return;
    }
    // An open candidate list is closed before its box is disabled, so nothing can be picked for a
    // finish that now follows the start.
    FinishCandidates->Close();
    FinishAddress->setEnabled(false);
    finishlat = startlat;
    finishlon = startlon;
    FinishLocation->setText(startlat != 0 ? Position(startlat, startlon) : QStringLiteral("UNKNOWN"));
}

void TFAllocatedManifest::DriverLocationClick()
{
    if (!startAtDriverLocation->isChecked()) {
        // Unticking does not bring back the earlier start: the driver's coordinates stay until an
        // address or a stop replaces them.
        StartAddress->setEnabled(true);
        return;
    }
    StartCandidates->Close();
    StartAddress->setEnabled(false);
    // The driver's position has no address text here, so the box is emptied and only the label
    // shows the place.
    StartAddress->setEditText(QString());
    startlat = drlat;
    startlon = drlon;
    StartLocation->setText(Position(drlat, drlon));
    if (StartAndFinish->isChecked()) {
        FinishAddress->setEditText(QString());
        finishlat = drlat;
        finishlon = drlon;
        FinishLocation->setText(Position(drlat, drlon));
    }
}

bool TFAllocatedManifest::Route()
{
    // Returning false keeps the dialog open, since the button calls accept() only on true. The
    // start is checked before the finish, so one message appears at a time.
    if (startlon == 0 || startlat == 0) {
        ShowErrorMessage(QStringLiteral("Please enter a valid starting location"));
        return false;
    }
    if (finishlon == 0 || finishlat == 0) {
        ShowErrorMessage(QStringLiteral("Please enter a valid finish location"));
        return false;
    }
    TDCRequest r("manifest", QStringLiteral("optimiseHubManifest"));
    // The chosen start is sent as separate date and time texts: 2:30 pm becomes "143000". The
    // driver is added only when one was passed to Open.
    r.Add("user", OperatorName)
        .Add("manifestid", manifest.manid)
        .Add("manifestno", manifest.manno)
        .AddIf(hasDriver, "driver", driverNumber)
        .Add("date", manifest.manDate)
        .Add("company", manifest.manCompany)
        .Add("startsuburb", manifest.manStartSuburb)
        .Add("finishsuburb", manifest.manFinishSuburb)
        .Add("manifestdate", FormatDateTime(QStringLiteral("yyyymmdd"), startDatetime))
        .Add("manifesttime", FormatDateTime(QStringLiteral("hhnnss"), startDatetime))
        .Add("lat", FloatToAttr(startlat))
        .Add("long", FloatToAttr(startlon))
        .Add("finishlat", FloatToAttr(finishlat))
        .Add("finishlong", FloatToAttr(finishlon));
    // The first row's client is sent for the whole manifest; front() needs the test because the
    // list may be empty.
    if (!rows.empty())
        r.Add("cust", rows.front()->client.str());
    for (const auto &j : rows) {
        // A pick-up-only job is routed by its pick-up, any other by its
        // delivery; a job of one stop by that stop.
        const bool pickup = j->bflags.str().contains(QLatin1Char('y'));
        const size_t stop = pickup ? 0 : 1;
        // A delivery job with three stops uses min(1, 2) = 1, one with a single stop min(1, 0) =
        // 0, and one without stops sends 0. The empty test must come first, because size() - 1
        // would wrap round to a huge number.
        const int stopid = j->stops.empty() ? 0 : j->stops[std::min(stop, j->stops.size() - 1)]->stopid;
        r.Child("job")
            .Add("book", j->book)
            .Add("bday", j->bday)
            .Add("weight", j->wgt)
            .Add("company", j->company)
            .Add("subno", pickup ? j->frs : j->tos)
            .Add("stopid", stopid);
    }
    QPointer<TFAllocatedManifest> self(this);
    r.Send(QStringLiteral("despatch"), 60);
    // The request is a local and survives, but the dialog may have been deleted while it was being
    // sent; false then keeps the caller from calling accept() on it.
    if (!self)
        return false;
    const TReplyJudgement j = r.Judge();
    if (j) {
        MessageDialog(MsgKind::Confirmation, QStringLiteral("Routing Complete"), MsgButtons::Ok);
        return true;
    }
    // A refusal shows its reason and leaves the dialog open, so the places can be changed and the
    // run sent again.
    MessageDialog(MsgKind::Confirmation, RefusalText(QStringLiteral("Routing Failed"), j.reason), MsgButtons::Ok);
    return false;
}

void TFAllocatedManifest::done(int r)
{
    // Accepting and cancelling both pass through here, so the timer and the candidate lists are
    // shut down whichever way the dialog ends.
    busyTimer->stop();
    StartCandidates->Close();
    FinishCandidates->Close();
    // A cancelled dialog skips this block and leaves the manifest's start and finish as they were.
    if (r == QDialog::Accepted) {
        manifest.startLat = startlat;
        manifest.startLon = startlon;
        manifest.manstarttime = startDatetime;
        const bool same = StartAndFinish->isChecked();
        // With one location the finish is read from the start again, so a start changed after the
        // last copy still counts for both ends.
        manifest.finishLat = same ? startlat : finishlat;
        manifest.FinishLon = same ? startlon : finishlon;
    }
    QDialog::done(r);
}

void RegisterManifestRouting()
{
    // Fills the hook that other screens call to open this dialog. It is created on the stack and
    // run modally, so the hook returns only when the despatcher has finished.
    ScreenServices.onShowManifestRouting = [](tman &manifest, TdriverDetails *driver) {
        // Opened from the manifest builder, which stays on top of the other
        // windows, the dialog belongs to it, so it shows above it rather than
        // hidden behind it (the builder's confirmation has just closed, and
        // no window may be active yet).
        QWidget *owner = QApplication::activeWindow();
        if (TFManifestBuilder *builder = TFManifestBuilder::Instance(); builder && builder->isVisible())
            owner = builder;
        TFAllocatedManifest d(manifest, driver, owner);
        // Centred on the main window: half of the fixed 1496 by 688, that is 748 and 344, is taken
        // off its middle point.
        if (FQivDespatch)
            d.move(FQivDespatch->frameGeometry().center() - QPoint(d.width() / 2, d.height() / 2));
        d.exec();
    };
    // The builder's run sheet is the printed manifest.
    ManifestBuilderWindows().PrintBuilderManifest = [](const TManifestRows &list, int manno, int manDate,
                                                       const QString &description, const QString &start,
                                                       const QString &finish, int driver, int startSuburb,
                                                       int finishSuburb, const QString &note) {
        // The print service is looked up when the builder prints, not when this is registered, so
        // it may be filled in after this function has run.
        ScreenServices.PrintBuilderManifest(list, manno, manDate, description, start, finish, driver, startSuburb,
                                            finishSuburb, note);
    };
}

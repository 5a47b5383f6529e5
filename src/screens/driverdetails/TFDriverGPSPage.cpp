/*
 * Lists a driver's recorded positions for one day, one grid row per fix, and marks stops, sums
 * distances, looks up addresses, maps and exports from them. GPSDateChange fills the grid and the
 * fixes vector together, so row i and fixes[i] describe the same position; painting, mapping and
 * exporting rely on that pairing. Changing the date only empties the page, and the Check button
 * then requests the day's rows. Calls that wait for a server may let events run, so the code
 * afterwards confirms that the page and its host are still there before touching them.
 */
#include "screens/driverdetails/TFDriverGPSPage.h"
#include "platform/LoopWait.h"
#include "screens/driverdetails/TDriverDetailsHost.h"

#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/TFQivP.h"
#include "core/Tools.h"
#include "core/WebForms.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "screens/driverdetails/DriverDetailsWidgets.h"
#include "screens/driverdetails/DriverExports.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using DriverDetailsWidgets::Button;
using DriverDetailsWidgets::DayBar;
using DriverDetailsWidgets::PageColumn;

// A replaceable routine that shows points on a map; Button12Click tests it before the call, so
// while it is unset the button does nothing beyond collecting the points.
ShowDriverSnailRoutine ShowDriverSnail;

namespace {

// Milliseconds allowed for each web lookup attempt; a batch may take two attempts.
constexpr int LookupTimeoutMs = 30000;
// Most coordinates sent in one web request; a longer selection is split into several.
constexpr int BatchSize = 100;

// A Lat or Long text as a number; false when it is none.
bool Coordinate(const QString &text, double *v)
{
    bool ok = false;
    *v = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

// Builds the page and connects its signals last, so setting the starting values here triggers no
// handler. hostObject is the same host seen as a QObject, and is null when the host is not one.
TFDriverGPSPage::TFDriverGPSPage(TDriverDetailsHost *w)
    : QWidget(nullptr), host(w), hostObject(dynamic_cast<QObject *>(w))
{
    auto *v = PageColumn(this, "TabSheetGPS", 2);
    GPSDate = new QDateEdit(this);
    SpeedButton1 = Button(this, "SpeedButton1", QStringLiteral("Check"));
    SpeedButton1->setToolTip(QStringLiteral("Check For GPS History for this date"));
    auto *top = DayBar(this, QStringLiteral("View Date :"), GPSDate, "GPSDate", SpeedButton1);
    auto *explain = new QLabel(QStringLiteral("Select a date and press Check to list the driver's positions"), this);
    // Ignored lets the layout squeeze this hint below its text width, so the long sentence does
    // not force a minimum width on the page.
    explain->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(explain, 1);
    QueryLocationDetails = Button(this, "QueryLocationDetails", QStringLiteral("Query Location Details"));
    top->addWidget(QueryLocationDetails);
    LOCATIONSTATUS = new QLabel(this);
    LOCATIONSTATUS->setObjectName(QStringLiteral("LOCATIONSTATUS"));
    LOCATIONSTATUS->hide();
    top->addWidget(LOCATIONSTATUS);
    v->addLayout(top);

    GPSView = DriverDetailsWidgets::ReportView(this, "GPSView",
                                               {QStringLiteral("Time"), QStringLiteral("Lat"), QStringLiteral("Long"),
                                                QStringLiteral("Speed"), QStringLiteral("Heading"), QString(),
                                                QStringLiteral("Details")});
    GPSView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GPSView->headerItem()->setTextAlignment(gcSpeed, Qt::AlignRight | Qt::AlignVCenter);
    // Key presses in the grid reach eventFilter before the grid handles them.
    GPSView->installEventFilter(this);
    v->addWidget(GPSView, 1);

    auto *bottom = new QHBoxLayout;
    Button19 = Button(this, "Button19", QStringLiteral("Select All"));
    ExportExcel = Button(this, "ExportExcel", QStringLiteral("Export Excel"));
    Button12 = Button(this, "Button12", QStringLiteral("Show On Map"));
    for (QPushButton *b : {Button19, ExportExcel, Button12})
        bottom->addWidget(b);
    bottom->addWidget(new QLabel(QStringLiteral("GPS Min Stop Time (Mins) : "), this));
    GPSMins = new QSpinBox(this);
    GPSMins->setObjectName(QStringLiteral("GPSMins"));
    // At least one minute, so the stop marking is never given a zero or negative time.
    GPSMins->setRange(1, 600);
    GPSMins->setValue(10);
    bottom->addWidget(GPSMins);
    bottom->addStretch(1);
    v->addLayout(bottom);
    // The distances on a line of their own.
    bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Total Distance Travelled :"), this));
    DistanceTraveled = new QLabel(this);
    DistanceTraveled->setObjectName(QStringLiteral("DistanceTraveled"));
    bottom->addWidget(DistanceTraveled);
    SelectedTravelledlbl = new QLabel(QStringLiteral("Selected Distance Travelled :"), this);
    SelectedTravelledlbl->setObjectName(QStringLiteral("SelectedTravelledlbl"));
    SelectedTravelled = new QLabel(this);
    SelectedTravelled->setObjectName(QStringLiteral("SelectedTravelled"));
    bottom->addWidget(SelectedTravelledlbl);
    bottom->addWidget(SelectedTravelled);
    SelectedTravelledlbl->hide();
    SelectedTravelled->hide();
    v->addLayout(bottom);

    // A new date passes false and only clears the old day's rows; the Check button passes true and
    // also loads.
    connect(GPSDate, &QDateEdit::dateChanged, this, [this] { GPSDateChange(false); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { GPSDateChange(true); });
    connect(GPSMins, &QSpinBox::valueChanged, this, &TFDriverGPSPage::GPSMinsChange);
    // itemClicked comes from a click on a row and not from selecting by code, which is why
    // Button19Click has to call the sum itself.
    connect(GPSView, &QTreeWidget::itemClicked, this, &TFDriverGPSPage::GPSCalculateSelectedTravel);
    connect(Button19, &QPushButton::clicked, this, &TFDriverGPSPage::Button19Click);
    connect(Button12, &QPushButton::clicked, this, &TFDriverGPSPage::Button12Click);
    connect(ExportExcel, &QPushButton::clicked, this, &TFDriverGPSPage::ExportExcelClick);
    connect(QueryLocationDetails, &QPushButton::clicked, this, &TFDriverGPSPage::QueryLocationDetailsClick);
}

// Tells whether work may go on after a wait: the host must exist and must not be closing. The
// page's own survival has to be tested first, through a QPointer, because this is a member call.
bool TFDriverGPSPage::Alive() const { return Host() && !Host()->Closing(); }

bool TFDriverGPSPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GPSView && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Control+A can arrive as the control character 1 or as the A key with the Control
        // modifier; either one selects all rows, and returning true keeps the grid from handling
        // the key as well.
        if (ke->text() == QString(QChar(1)) ||
            (ke->key() == Qt::Key_A && ke->modifiers().testFlag(Qt::ControlModifier))) {
            GPSView->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the page up on today's date with nothing listed; the driver's positions are not requested
// until Check is pressed.
void TFDriverGPSPage::LMDSpeedButton5Click()
{
    if (!Host())
        return;
    Host()->SetProcessEvents(false);
    Host()->ShowPage(TDriverDetailsHost::pgGPS);
    // Moving to the minimum date first makes the later setDate a real change, since QDateEdit
    // sends no dateChanged when the date stays the same. Event processing is off here, so this
    // first step is ignored by GPSDateChange; the second one, after it is on again, clears the
    // rows.
    GPSDate->setDate(GPSDate->minimumDate());
    DistanceTraveled->clear();
    SelectedTravelled->clear();
    SelectedTravelledlbl->hide();
    SelectedTravelled->hide();
    Host()->SetProcessEvents(true);
    GPSDate->setDate(ToQDate(ServerNow()));
}

void TFDriverGPSPage::GPSDateChange(bool load)
{
    if (!Host() || !Host()->ProcessingEvents())
        return;
    // Rows and fixes are cleared together, before any request, so they stay paired and a failed
    // load leaves an empty grid instead of another day's positions.
    GPSView->clear();
    fixes.clear();
    DistanceTraveled->clear();
    SelectedTravelledlbl->hide();
    SelectedTravelled->hide();
    SelectedTravelled->clear();
    if (!load)
        return;
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    QPointer<TFDriverGPSPage> self(this);
    const bool ok = RequestDayPositions(*link, Host()->CurrentDriver(), FromQDate(GPSDate->date()));
    // self is tested first because Alive reads members of this page, which may have been destroyed
    // during the request.
    if (!self || !ok || !Alive())
        return;
    // The reply stays in the link's xml; the rows are read from the first element below its root.
    const std::vector<TGPSRow> rows = ReadGPSRows(FirstElement(FirstElement(link->xml)));
    // Painting is held back until the rows are added and coloured, which avoids redrawing the grid
    // for each one.
    GPSView->setUpdatesEnabled(false);
    for (const TGPSRow &r : rows) {
        auto *item = new QTreeWidgetItem(GPSView, r.texts);
        item->setTextAlignment(gcSpeed, Qt::AlignRight | Qt::AlignVCenter);
        fixes.push_back(r.fix);
    }
    if (!rows.empty())
        DistanceTraveled->setText(DistanceText(RowsDistance(rows)));
    // Stops are worked out from the whole list of fixes, so this must follow the loop, and
    // PaintStops must follow it to show the result.
    MarkHistoryStops(fixes, GPSMins->value(), false);
    PaintStops();
    GPSView->setUpdatesEnabled(true);
    // The box comes after updates are on again, so the grid can repaint while the box is open.
    if (rows.empty())
        ShowInformationMessage(QStringLiteral("No GPS data for this date"));
}

// Colours rows from the stop flags in fixes. It writes every row, giving an empty brush to those
// that are no stop, so a row that loses its flag after a new minimum time returns to the normal
// colours.
void TFDriverGPSPage::PaintStops()
{
    for (int i = 0; i < GPSView->topLevelItemCount() && size_t(i) < fixes.size(); ++i) {
        QTreeWidgetItem *it = GPSView->topLevelItem(i);
        const bool stop = fixes[size_t(i)].stop;
        const QColor stopColour(255, 128, 128);
        // A stop's red row keeps a text colour that reads on it.
        const QColor stopInk = LegibleOn(stopColour, GPSView->palette().color(QPalette::Text));
        for (int c = 0; c < GPSView->columnCount(); ++c) {
            it->setBackground(c, stop ? QBrush(stopColour) : QBrush());
            it->setForeground(c, stop ? QBrush(stopInk) : QBrush());
        }
    }
}

// Marks the stops again from the fixes already held, without asking the server; with no day loaded
// there is nothing to do.
void TFDriverGPSPage::GPSMinsChange()
{
    if (fixes.empty())
        return;
    MarkHistoryStops(fixes, GPSMins->value(), true);
    PaintStops();
}

void TFDriverGPSPage::Button19Click()
{
    GPSView->selectAll();
    GPSCalculateSelectedTravel();
}

// Sums the legs between neighbouring selected rows and shows the total only when the selection is
// one unbroken block of two or more. With rows 2, 3 and 4 selected it adds 2 to 3 and 3 to 4. With
// 2, 3 and 5 it notes the gap at 4 and returns at 5, leaving both labels hidden.
void TFDriverGPSPage::GPSCalculateSelectedTravel()
{
    SelectedTravelledlbl->hide();
    SelectedTravelled->hide();
    SelectedTravelled->clear();
    bool started = false, ended = false;
    int selected = 0;
    double total = 0;
    for (int i = 0; i < GPSView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = GPSView->topLevelItem(i);
        if (!it->isSelected()) {
            if (started)
                ended = true;
            continue;
        }
        if (ended)
            return; // two blocks: no distance
        ++selected;
        if (started) {
            // The row above is selected too, because a gap would already have ended the method.
            QTreeWidgetItem *above = GPSView->topLevelItem(i - 1);
            double lat1, lon1, lat2, lon2;
            // A leg with an unreadable coordinate at either end adds nothing, and the sum carries
            // on with the next leg.
            if (Coordinate(above->text(gcLat), &lat1) && Coordinate(above->text(gcLong), &lon1) &&
                Coordinate(it->text(gcLat), &lat2) && Coordinate(it->text(gcLong), &lon2)) {
                total += LegDistance(lat1, lon1, lat2, lon2);
                SelectedTravelled->setText(DistanceText(total));
            }
        }
        started = true;
    }
    if (selected > 1) {
        // Reached with no text when none of the legs could be read; the total then shows as zero
        // instead of a blank.
        if (SelectedTravelled->text().isEmpty())
            SelectedTravelled->setText(DistanceText(total));
        SelectedTravelledlbl->show();
        SelectedTravelled->show();
    }
}

// Finds the first unbroken run of selected rows, returning its top row and putting its length in
// count. With rows 3, 4, 5 and 8 selected it returns 3 with a count of 3, and row 8 is left out.
// With nothing selected it returns -1 and a count of 0.
int TFDriverGPSPage::FirstSelectedBlock(int *count) const
{
    *count = 0;
    int first = -1;
    for (int i = 0; i < GPSView->topLevelItemCount(); ++i) {
        const bool sel = GPSView->topLevelItem(i)->isSelected();
        if (first < 0) {
            if (sel) {
                first = i;
                *count = 1;
            }
        } else if (sel) {
            ++*count;
        } else {
            break;
        }
    }
    return first;
}

// Fills in the address details for the first selected block, through the server or the web service
// depending on ZenkReverseGeocode. The button and the window's closing are disabled meanwhile,
// because events are handled during the lookup and could otherwise start a second one.
void TFDriverGPSPage::QueryLocationDetailsClick()
{
    if (!Host())
        return;
    QueryLocationDetails->setEnabled(false);
    Host()->SetCloseEnabled(false);
    RunPendingEvents();
    LOCATIONSTATUS->setText(QStringLiteral("Address Lookup Status: "));
    LOCATIONSTATUS->show();
    int count = 0;
    const int first = FirstSelectedBlock(&count);
    LOCATIONSTATUS->setText(QStringLiteral("Address Lookup Status: %1 of %2").arg(0).arg(count));
    Host()->SetBusy(true);
    QPointer<TFDriverGPSPage> self(this);
    if (first >= 0) {
        if (ZenkReverseGeocode)
            LookUpByServer(first, count);
        else
            LookUpByWeb(first, count);
    }
    // self comes first, since Host is a member call. After a lookup that failed but left the page
    // in place, the lines below still run and give the controls back.
    if (!self || !Host())
        return;
    Host()->SetBusy(false);
    QueryLocationDetails->setEnabled(true);
    Host()->SetCloseEnabled(true);
    LOCATIONSTATUS->hide();
}

// Sends the whole block in a single request and writes the returned name and limit into the rows.
// The selected rows must be contiguous, since a row is found again only by its offset from first.
void TFDriverGPSPage::LookUpByServer(int first, int count)
{
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node g = link->xml.document_element().append_child("geocode");
    SetAttr(g, "command", "revgeocode");
    SetAttr(g, "user", OperatorName);
    for (int i = first; i < first + count; ++i) {
        pugi::xml_node c = g.append_child("coord");
        SetAttr(c, "lat", GPSView->topLevelItem(i)->text(gcLat));
        SetAttr(c, "lon", GPSView->topLevelItem(i)->text(gcLong));
    }
    QPointer<TFDriverGPSPage> self(this);
    const bool ok = link->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    if (!self || !Alive())
        return;
    if (!ok) {
        ShowErrorMessage(QStringLiteral("Failed to look up address details"));
        return;
    }
    pugi::xml_node n = FirstElement(link->xml.document_element());
    // The answers may stand directly under the root or one level further down inside a wrapper; in
    // the second case the loop starts at the wrapper's first child.
    if (n && QString::fromUtf8(n.name()) != QLatin1String("location"))
        n = FirstElement(n);
    for (; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        // The id is the coordinate's place in the request, counted from 1. With first at 4, id 3
        // belongs to row 4 + 3 - 1 = 6. Ids outside the request or past the end of the grid are
        // skipped.
        const int id = GetAttrInt(n, "id");
        if (id < 1 || id > count || first + id - 1 >= GPSView->topLevelItemCount())
            continue;
        QTreeWidgetItem *it = GPSView->topLevelItem(first + id - 1);
        it->setText(gcDetails, GetAttrText(n, "name"));
        it->setText(gcLimit, GetAttrText(n, "limit"));
    }
}

// Looks the block up in batches, moving the progress text on after each. A count of 250 goes out
// as 100, 100 and 50.
void TFDriverGPSPage::LookUpByWeb(int first, int count)
{
    QNetworkAccessManager net;
    const QUrl url = WebServiceUrl(WebServiceHost, QStringLiteral("/bulk"));
    QPointer<TFDriverGPSPage> self(this);
    for (int done = 0; done < count;) {
        const int batch = std::min(BatchSize, count - done);
        const int from = first + done;
        QByteArray form;
        for (int k = 0; k < batch; ++k) {
            QTreeWidgetItem *it = GPSView->topLevelItem(from + k);
            if (!form.isEmpty())
                form += '&';
            // Numbering starts at 1 again in each batch, giving lat1, lon1, lat2, lon2 and so on;
            // encoding the values keeps their characters from being taken for field separators.
            form += QStringLiteral("lat%1=").arg(k + 1).toLatin1() + QUrl::toPercentEncoding(it->text(gcLat)) +
                    QStringLiteral("&lon%1=").arg(k + 1).toLatin1() + QUrl::toPercentEncoding(it->text(gcLong));
        }
        QByteArray body;
        // The second call runs only when the first one fails, so each batch gets one retry.
        const bool ok = PostWebForm(net, url, form, body, LookupTimeoutMs) ||
                        PostWebForm(net, url, form, body, LookupTimeoutMs);
        if (!self || !Alive())
            return;
        pugi::xml_document doc;
        // A batch that fails twice or returns no readable XML leaves its rows as they were, and
        // the next batch is still tried.
        if (ok && doc.load_buffer(body.constData(), size_t(body.size())) && doc.document_element()) {
            for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
                if (r.type() != pugi::node_element)
                    continue;
                const int id = GetAttrInt(r, "id");
                if (id < 1 || id > batch)
                    continue;
                // The id counts within this batch, so it is added to from and not to first: in the
                // second batch id 1 is row first + 100.
                GPSView->topLevelItem(from + id - 1)->setText(gcDetails, GetNodeText(r.child("result")));
            }
        }
        done += batch;
        LOCATIONSTATUS->setText(QStringLiteral("Address Lookup Status: %1 of %2").arg(done).arg(count));
        // Lets the progress text be drawn; the handled events may also close the window, hence the
        // check that follows.
        RunPendingEvents();
        if (!self || !Alive())
            return;
    }
}

// Passes the selected positions to the map routine. Unlike the distance sum it accepts a selection
// with gaps, and it takes the numbers from fixes instead of reading the grid's texts.
void TFDriverGPSPage::Button12Click()
{
    std::vector<TLocation> points;
    for (int i = 0; i < GPSView->topLevelItemCount() && size_t(i) < fixes.size(); ++i) {
        if (!GPSView->topLevelItem(i)->isSelected())
            continue;
        const TGPSFix &f = fixes[size_t(i)];
        TLocation p;
        p.lat = f.lat;
        p.lon = f.lon;
        p.stamp = f.t;
        p.speed = f.speed;
        p.direction = f.heading;
        points.push_back(p);
    }
    if (points.empty()) {
        ShowInformationMessage(QStringLiteral("You must select a range of Lat/Longs before they can be mapped\r"
                                              "Pressing Control+'A' will select all rows"));
        return;
    }
    // The map gets the points in time order, whatever order the grid has; points with equal times
    // keep their grid order.
    std::stable_sort(points.begin(), points.end(),
                     [](const TLocation &a, const TLocation &b) { return a.stamp < b.stamp; });
    const TDateTime day = FromQDate(GPSDate->date());
    const QString caption = QStringLiteral("  Driver %1 %2 %3")
                                .arg(Host()->DespatchNumberText(), Host()->DriverNameText(), DateTextBlank(day));
    if (ShowDriverSnail)
        ShowDriverSnail(Host()->CurrentDriver(), day, caption, std::move(points));
}

// Collects the selected rows for the export, pairing the seven column texts as displayed,
// including any looked-up details, with the numeric position and stop flag from the matching fix.
// It returns an empty list when nothing is selected.
std::vector<TAuditRow> TFDriverGPSPage::SelectedAuditRows() const
{
    std::vector<TAuditRow> rows;
    for (int i = 0; i < GPSView->topLevelItemCount() && size_t(i) < fixes.size(); ++i) {
        QTreeWidgetItem *it = GPSView->topLevelItem(i);
        if (!it->isSelected())
            continue;
        TAuditRow r;
        for (int c = 0; c < 7; ++c)
            r.texts << it->text(c);
        r.lat = fixes[size_t(i)].lat;
        r.lon = fixes[size_t(i)].lon;
        r.stop = fixes[size_t(i)].stop;
        rows.push_back(r);
    }
    return rows;
}

// Exports just the selected rows, under a title made from the driver and the date; the host's
// settings decide on distances and on CSV output.
void TFDriverGPSPage::ExportExcelClick()
{
    if (!Host())
        return;
    RunPendingEvents();
    const TListExport e = DriverAuditExport(
        ExportTitle(QStringLiteral("Driver Audit for Driver"), Host()->DespatchNumberText(), Host()->DriverNameText(),
                    FromQDate(GPSDate->date())),
        SelectedAuditRows(), Host()->ExportWithDistances());
    RunDriverExport(ExportExcel, e, Host()->ExportLocationsAsCsv(), QStringLiteral("DriverAudit"),
                    QStringLiteral("CSV File has exported to\r"));
}

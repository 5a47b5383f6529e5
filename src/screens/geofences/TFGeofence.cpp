/*
 * Keeps the geofences of a keyed file, a grid and a map in step while fences are added, modified,
 * deleted or dragged. `geo` is the list in memory, and its index is the grid's row. Commands go to
 * the page through the server's queue, and changes made on the page come back through
 * FenceChanged. Those gather in m_mapMoves, each with the fence as it was before, until the timer
 * has them saved or put back. The methods share the current record of `gtable`, so each update or
 * delete first finds its record again by g_id.
 */
#include "screens/geofences/TFGeofence.h"

#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/ReplyJudgement.h"
#include "core/Themes.h"
#include "core/WebHosts.h"
#include "frames/mapbridge/MapText.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "screens/geofences/TFgeocodeAddLocation.h"
#include "shell/TFQivDespatch.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cmath>
#include <limits>
#include <utility>

namespace {

QString KeyPath()
{
    return TFQivDespatch::UserKey() + QStringLiteral("\\geocodemaint");
}

QByteArray GeofencePage(const TMapView &view, const TMapPageValues &values)
{
    const QString options = QStringLiteral("height: '100%', width: '100%', locate: true, nomouseover: true, lat: ") +
                            MapNumber(view.lat, 2) + QStringLiteral(", lon: ") + MapNumber(view.lng, 2) +
                            QStringLiteral(", zoom: ") + QString::number(view.zoom) +
                            QStringLiteral(", token: '', control: 'tiny', channel: '") +
                            ScriptTextInAttribute(values.channelName) + QStringLiteral("', searchbox:true");
    return BuildMapPage(values.scriptBase, QStringLiteral("gmap10.js"), options, true);
}

// A coordinate as the file holds it: with a point, or with a comma as a
// comma-locale console once wrote it.
// A number of the file within [low, high]; false when the field is missing,
// unreadable or out of range.
bool ReadNumber(const TDDField *f, double low, double high, double *out)
{
    if (!f)
        return false;
    QString t = f->fieldvalue.trimmed();
    // The comma becomes a point before parsing, so "51,5" is read as 51.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    // NaN compares false with both limits and would pass them, hence the isfinite test. `out` is
    // written only after every check, so a refused field leaves the caller's value alone.
    if (!TryReadFloat(t, &v) || !std::isfinite(v) || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// A field the file does not have reads as empty text, just like an empty one.
QString Text(const TKeyedFile &file, const char *name)
{
    const TDDField *f = file.FieldByName(QString::fromLatin1(name));
    return f ? f->fieldvalue : QString();
}

// A field the file does not have is passed over without a message.
void Put(TKeyedFile &file, const char *name, const QString &value)
{
    if (TDDField *f = file.FieldByName(QString::fromLatin1(name)))
        f->fieldvalue = value;
}

// Leaves out g_id and g_timestamp, which btnAddClick sets itself. An update therefore keeps both,
// and the id it was found by can't change.
void PutFence(TKeyedFile &file, const TGeoFence &g)
{
    Put(file, "g_name", g.name);
    Put(file, "g_clno", g.clno);
    Put(file, "g_lat", FloatText(g.glat));
    Put(file, "g_long", FloatText(g.glong));
    Put(file, "g_radius", QString::number(g.gradius));
    Put(file, "g_email1", g.email1);
    Put(file, "g_email2", g.email2);
}

// A new fence's id: one above the highest taken, or 0 when none is; when
// the highest is the largest id there is, the lowest free id from 0 (the
// file cannot hold every id, so one is always free).
int NextFenceId(const std::set<int> &taken)
{
    // The set is ordered, so rbegin is the highest id: {0, 3, 7} gives 8, and a set with only
    // negative ids gives 0.
    if (taken.empty() || *taken.rbegin() < 0)
        return 0;
    if (*taken.rbegin() < std::numeric_limits<int>::max())
        return *taken.rbegin() + 1;
    // lower_bound(0) passes over negative ids, and the walk stops at the first gap: with 0, 1, 3
    // and the largest int taken, the answer is 2.
    int id = 0;
    for (auto it = taken.lower_bound(0); it != taken.end() && *it == id; ++it)
        ++id;
    return id;
}

} // namespace

TFGeofence::TFGeofence(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FGeofence"));
    setWindowTitle(QStringLiteral("Geo Fence Setup"));
    // The controls come before the server, whose callbacks use the grid and the timer.
    BuildControls();
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Tick(); });
    TMapPageServer::Config cfg;
    cfg.basePort = BasePort;
    cfg.page = GeofencePage;
    cfg.batchLimit = 10;
    cfg.escape = false;
    cfg.clicks = false;
    cfg.viewTaken = [this](const TMapView &v) { ViewTaken(v); };
    // The page reports a fence that was moved or resized on this path, and its parameters go to
    // FenceChanged.
    cfg.extraPath = QStringLiteral("/updateFence");
    cfg.extra = [this](const QStringList &params) { FenceChanged(params); };
    m_server = std::make_unique<TMapPageServer>(this, std::move(cfg));
    // A failed start does not end the dialog: the grid still edits the file, and FormShow loads no
    // page when the server is not running.
    if (!m_server->Start())
        ShowErrorMessage(QStringLiteral("The map could not be started: no free local port."));
    gtable.usekey = 1;
    ApplyTheme(this);
    Timer1->start();
}

// The server's callbacks use `geo`, m_mapMoves and the widgets, so it stops before they are
// destroyed. This also covers a dialog that goes without a close event.
TFGeofence::~TFGeofence()
{
    if (m_server)
        m_server->Stop();
}

void TFGeofence::BuildControls()
{
    resize(1500, 900);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("    Geofence Areas"), this));
    title->addStretch(1);
    browserVersion = new QLabel(this);
    browserVersion->setObjectName(QStringLiteral("browserVersion"));
    QFont italic = browserVersion->font();
    italic.setItalic(true);
    browserVersion->setFont(italic);
    title->addWidget(browserVersion);
    outer->addLayout(title);
    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(new QLabel(QStringLiteral("Area Definitions"), left));
    fences = new QTableWidget(1, 5, left);
    fences->setObjectName(QStringLiteral("fences"));
    fences->setHorizontalHeaderLabels(
        {QStringLiteral("Customer"), QStringLiteral("Description"), QStringLiteral("Radius (m)"),
         QStringLiteral("Email 1"), QStringLiteral("Email 2")});
    const int widths[] = {80, 175, 78, 163, 160};
    for (int c = 0; c < 5; ++c)
        fences->setColumnWidth(c, widths[c]);
    WidenToHeadings(fences);
    fences->verticalHeader()->hide();
    fences->verticalHeader()->setDefaultSectionSize(18);
    fences->setSelectionBehavior(QAbstractItemView::SelectRows);
    fences->setSelectionMode(QAbstractItemView::SingleSelection);
    fences->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fences->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // `geo` is empty until FormShow reads the file, so the range check also keeps this from using
    // m_server before the constructor has made it. The blank row of an empty list fails the same
    // check.
    connect(fences, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row < int(geo.size()))
            m_server->Queue(QStringLiteral("relocateMap({lat:%1,lon:%2});")
                                .arg(MapNumber(geo[size_t(row)].glat), MapNumber(geo[size_t(row)].glong)));
    });
    leftLayout->addWidget(fences, 1);
    auto *buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add Location"), left);
    btnModify = new QPushButton(QStringLiteral("Modify Location"), left);
    btnDelete = new QPushButton(QStringLiteral("Delete Location"), left);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnModify->setObjectName(QStringLiteral("btnModify"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    for (QPushButton *b : {btnAdd, btnModify, btnDelete}) {
        // Push buttons in a QDialog are auto-default, so Enter could press one of them; this keeps
        // a key press from adding or deleting a fence.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnModify, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    leftLayout->addLayout(buttons);
    ShowAllColumns();
    EdgeBrowser1 = NewThemedBrowser(split);
    EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
    connect(EdgeBrowser1, &QWebEngineView::loadFinished, this, [this](bool) {
        if (initialLoad)
            FirstPageLoaded();
    });
    split->addWidget(left);
    split->addWidget(EdgeBrowser1);
    // Index 1 is the browser, so extra width in the window goes to the map and not to the list.
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);
}

// Fills `into` from the file and returns how many records were left out. A failed read is not part
// of that number, and a result of 0 can also mean that nothing was read: callers have to look at
// gtable.error. `takenIds`, when given, also receives the ids of records whose place or radius is
// unusable.
int TFGeofence::ReadFences(std::vector<TGeoFence> &into, std::set<int> *takenIds)
{
    into.clear();
    int unreadable = 0;
    if (takenIds)
        takenIds->clear();
    if (!gtable.First(10))
        return 0;
    while (!gtable.Eof()) {
        TGeoFence g;
        // A whole number within the id range; one beyond it is not taken
        // for a smaller one.
        bool idOk = false;
        g.id = Text(gtable, "g_id").trimmed().toInt(&idOk);
        g.clno = Text(gtable, "g_clno");
        g.name = Text(gtable, "g_name");
        double radius = 0;
        // The && stops at the first bad field and leaves the later ones at their defaults; such a
        // record is counted below and not kept.
        const bool placed =
            ReadNumber(gtable.FieldByName(QStringLiteral("g_lat")), -90, 90, &g.glat) &&
            ReadNumber(gtable.FieldByName(QStringLiteral("g_long")), -180, 180, &g.glong) &&
            ReadNumber(gtable.FieldByName(QStringLiteral("g_radius")), 1, MaxFenceRadius, &radius);
        // Rounded up, so a fence never shrinks by being read: 150.2 becomes 151.
        g.gradius = int(std::ceil(radius));
        g.email1 = Text(gtable, "g_email1");
        g.email2 = Text(gtable, "g_email2");
        // A record without an id is no fence (an empty or broken record),
        // and one whose place or radius no map can show is no fence either:
        // each is counted, not shown as a fence 0 at 0,0 or off the map.
        // A record left out still holds its id: no new fence takes it.
        if (idOk && takenIds)
            takenIds->insert(g.id);
        if (idOk && placed)
            into.push_back(g);
        else
            ++unreadable;
        if (!gtable.next(10))
            break;
    }
    return unreadable;
}

// Reads the list, brings back the window's place and the map's view, and loads the page last. With
// `navigate` false everything but the page load is done.
void TFGeofence::FormShow(bool navigate)
{
    const int unreadable = ReadFences(geo);
    // The earlier states held here belong to the list that was just replaced, so they must not be
    // put back into the new one.
    m_mapMoves.clear();
    RefreshList();
    if (!gtable.error.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("The geofences could not be read."), gtable.error));
    if (unreadable == 1)
        ShowErrorMessage(QStringLiteral("1 geofence record could not be read and is not shown."));
    else if (unreadable > 1)
        ShowErrorMessage(QStringLiteral("%1 geofence records could not be read and are not shown.").arg(unreadable));
    TMapView view = m_server->View();
    view.lat = 0;
    view.lng = 0;
    // Kept whole as the fallback: if one stored value is out of range, the place and the zoom both
    // return to these, so no half-stored view is used.
    const TMapView opening = view;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(KeyPath(), true)) {
        double v = 0;
        if (const auto t = reg.TryReadString(QStringLiteral("lat")); t && TryReadFloat(*t, &v))
            view.lat = v;
        if (const auto t = reg.TryReadString(QStringLiteral("long")); t && TryReadFloat(*t, &v))
            view.lng = v;
        if (const auto z = reg.TryReadInteger(QStringLiteral("zoom")))
            view.zoom = *z;
        // Where it was last left; the first time over the window it is
        // opened from (a place read from nothing would be the screen's
        // top-left corner).
        const QRect place = ReadWindowPlace(reg, WindowPlaceOf(this));
        // Both values have to be stored before the position is used; with only one of them, just
        // the size is taken.
        if (reg.TryReadInteger(QStringLiteral("left")) && reg.TryReadInteger(QStringLiteral("top")))
            PutWindowAt(this, place);
        else
            resize(place.size());
    }
    // A stored view that no map can show is not used.
    m_server->SetView(view.InRange() ? view : opening);
    TMapPageValues values;
    values.channelName = ChannelName;
    values.scriptBase = WebBaseUrl(MapScriptHost());
    m_server->SetPageValues(values);
    browserVersion->setText(QStringLiteral("Edge Engine "));
    // Comes after SetView and SetPageValues, since the page is asked for with the values the
    // server holds at that moment.
    if (navigate && m_server->Running())
        EdgeBrowser1->setUrl(QUrl(m_server->PageUrl(MapKey)));
}

// Makes Tick, which plots the fences, run five seconds after the first page load, and leaves that
// interval in place for the saves FenceChanged starts. Clearing initialLoad keeps later loads from
// restarting the timer.
void TFGeofence::FirstPageLoaded()
{
    initialLoad = false;
    Timer1->stop();
    Timer1->setInterval(5000);
    Timer1->start();
}

// `row` must be a valid index of `geo`, and the grid must already have that row.
void TFGeofence::ShowRow(int row)
{
    const TGeoFence &g = geo[size_t(row)];
    // The order follows the headings set in BuildControls. FenceChanged writes the radius to
    // column 2 by number, so moving a column means changing it there too.
    const QStringList cells{g.clno, g.name, QString::number(g.gradius), g.email1, g.email2};
    // A column narrower than a fence's text in the grid's font widens to it
    // (the panel with it, ShowAllColumns): descriptions and addresses whole.
    const QFontMetrics fm = fences->fontMetrics();
    // Qt's item views leave the focus margin plus one pixel on either side of the text; two more
    // are added here. With a focus margin of 2 this is 2 * (2 + 1) + 2 = 8 pixels.
    const int margin = 2 * (fences->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fences) + 1) + 2;
    bool widened = false;
    for (int c = 0; c < 5; ++c) {
        // The table owns its items and deletes the one being replaced, so a row can be shown again
        // at any time.
        fences->setItem(row, c, new QTableWidgetItem(cells[c]));
        const int needed = fm.horizontalAdvance(cells[c]) + margin;
        if (needed > fences->columnWidth(c)) {
            fences->setColumnWidth(c, needed);
            widened = true;
        }
    }
    if (widened)
        ShowAllColumns();
}

void TFGeofence::ShowAllColumns()
{
    // The grid has no horizontal scroll bar: it is never narrower than its
    // columns, with the frame and the vertical scroll bar beside them.
    int width = 2 * fences->frameWidth() + fences->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < fences->columnCount(); ++c)
        width += fences->columnWidth(c);
    // A minimum and not a fixed width, so the splitter can still widen the list. The starting
    // widths give 80 + 175 + 78 + 163 + 160 = 656 pixels, before any widening and without the
    // frame and scroll bar.
    fences->setMinimumWidth(width);
}

void TFGeofence::RefreshList()
{
    fences->clearContents();
    // An empty list still shows one blank row, which is no fence: SelectedFence answers -1 for it.
    fences->setRowCount(std::max<int>(1, int(geo.size())));
    for (int r = 0; r < int(geo.size()); ++r)
        ShowRow(r);
}

int TFGeofence::SelectedFence() const
{
    const int row = fences->currentRow();
    return row >= 0 && row < int(geo.size()) ? row : -1;
}

// The id makes the fence's name on the page, such as 'fence12'. The page sends that name back as
// "id=fence12", which FenceChanged takes apart, so both must keep the same form.
QString TFGeofence::PlotFenceCommand(const TGeoFence &g)
{
    // One pass: a "%" in a code or name is never taken for a place holder.
    return QStringLiteral("plotFence('fence%1', {label: '%2', resizable: true, description: '%3:%4', lat: %5, "
                          "lon: %6, radius: %7});")
        .arg(QString::number(g.id), MapSafeText(g.clno), MapSafeText(g.clno), MapSafeText(g.name), MapNumber(g.glat),
             MapNumber(g.glong), QString::number(g.gradius));
}

void TFGeofence::btnAddClick()
{
    TGeoFence g;
    // A new fence starts at the place of the server's current view with a radius of 200, for the
    // user to change in the dialog.
    const TMapView view = m_server->View();
    g.glat = view.lat;
    g.glong = view.lng;
    g.gradius = 200;
    if (!ShowAddLocation(g))
        return;
    // The id follows the highest in the file as it is now: another console
    // may have added fences since this list was read.
    std::vector<TGeoFence> current;
    std::set<int> taken;
    ReadFences(current, &taken);
    // Without the whole file no free id is known.
    if (!gtable.error.isEmpty()) {
        ShowErrorMessage(QStringLiteral("Failed to add location: ") + gtable.error);
        return;
    }
    // The shown list counts as well: a fence deleted from the file elsewhere may still be drawn
    // here, and a second one with its id would share its name on the map.
    for (const TGeoFence &f : geo)
        taken.insert(f.id);
    g.id = NextFenceId(taken);
    if (!gtable.Append()) {
        ShowErrorMessage(QStringLiteral("Failed to add location: ") + gtable.error);
        return;
    }
    Put(gtable, "g_id", QString::number(g.id));
    PutFence(gtable, g);
    if (TDDField *f = gtable.FieldByName(QStringLiteral("g_timestamp")))
        f->setAsDateTime(Now());
    if (!gtable.Write()) {
        ShowErrorMessage(QStringLiteral("Failed to add location: ") + gtable.error);
        return;
    }
    // The list and the map change only after the write has succeeded, so the failures above leave
    // both as they were.
    geo.push_back(g);
    RefreshList();
    // When this changes the current cell, the grid's handler also moves the map to the new fence.
    fences->setCurrentCell(int(geo.size()) - 1, 0);
    m_server->Queue(PlotFenceCommand(g));
}

void TFGeofence::btnModifyClick()
{
    const int i = SelectedFence();
    if (i < 0)
        return;
    // The dialog edits the fence in the list itself, so this copy is what brings the old values
    // back when the save fails.
    const TGeoFence kept = geo[size_t(i)];
    if (!ShowModifyLocation(geo[size_t(i)]))
        return;
    // The map and the row are redrawn only once the file has taken the change.
    if (SaveLocation(geo[size_t(i)])) {
        m_server->Queue(PlotFenceCommand(geo[size_t(i)]));
        ShowRow(i);
        return;
    }
    ShowErrorMessage(QStringLiteral("Failed to add location: ") + gtable.error);
    geo[size_t(i)] = kept;
}

void TFGeofence::btnDeleteClick()
{
    const int i = SelectedFence();
    if (i < 0)
        return;
    // A search that fails and one that ends past the last record both count as not found.
    if (!gtable.Equal(0, QStringLiteral("g_id"), QString::number(geo[size_t(i)].id)) || gtable.Eof()) {
        // Not there, or not read (said with why).
        ShowErrorMessage(RefusalText(QStringLiteral("Unable to find record to delete"), gtable.error));
        return;
    }
    if (!gtable.Delete()) {
        ShowErrorMessage(QStringLiteral("Unable to delete record") + QLatin1Char('\r') + gtable.error);
        return;
    }
    m_server->Queue(QStringLiteral("unplotFence('fence%1');").arg(geo[size_t(i)].id));
    // A waiting move must go with its fence. Deleting the highest id, say 8, lets the next added
    // fence take 8 again, and an old entry could then put the deleted fence's values into it. Both
    // uses of the id come before the erase, which shifts the later fences down.
    m_mapMoves.erase(geo[size_t(i)].id);
    geo.erase(geo.begin() + i);
    RefreshList();
}

// Finds the record by id, puts the fence's values in it and rewrites it. On false the record was
// not updated, and the caller has to put its list back.
bool TFGeofence::SaveLocation(TGeoFence &fence)
{
    if (!gtable.Equal(0, QStringLiteral("g_id"), QString::number(fence.id)) || gtable.Eof()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Unable to find record to update"), gtable.error));
        return false;
    }
    PutFence(gtable, fence);
    return gtable.ReWrite();
}

// Takes one change from the page into the list at once and leaves the file to the timer. The page
// may send any of the place and radius values; those missing or "null" keep what the list has. A
// change without a readable id, or for a fence not in the list, is ignored.
void TFGeofence::FenceChanged(const QStringList &params)
{
    int id = -1;
    bool haveId = false;
    double lat = 0, lon = 0, radius = 0;
    bool haveLat = false, haveLon = false, haveRadius = false;
    bool refused = false;
    // A value of the page: "null" is no value; anything else must be a
    // finite number within [low, high].
    const auto value = [&refused](const QString &param, int from, double low, double high, double &out) {
        // `from` skips the name and the equals sign: with 4, "lat=51.5" gives "51.5", and
        // "radius=" needs 7.
        const QString v = param.mid(from).trimmed();
        if (v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            return false;
        if (!TryReadFloat(v, &out) || !std::isfinite(out) || out < low || out > high) {
            refused = true;
            return false;
        }
        return true;
    };
    // The parameters may come in any order, so nothing is applied, and no refusal acted on, until
    // all of them have been read.
    for (const QString &p : params) {
        const QString low = p.toLower();
        if (low.startsWith(QLatin1String("id=fence"))) {
            bool ok = false;
            // The prefix is eight characters long, so "id=fence12" gives 12.
            id = p.mid(8).trimmed().toInt(&ok);
            haveId = ok;
        } else if (low.startsWith(QLatin1String("lon"))) {
            haveLon = value(p, 4, -180, 180, lon);
        } else if (low.startsWith(QLatin1String("lat"))) {
            haveLat = value(p, 4, -90, 90, lat);
        } else if (low.startsWith(QLatin1String("radius"))) {
            haveRadius = value(p, 7, 1, MaxFenceRadius, radius);
        }
    }
    if (!haveId)
        return;
    int index = -1;
    for (size_t k = 0; k < geo.size(); ++k)
        if (geo[k].id == id)
            index = int(k);
    if (index < 0)
        return;
    TGeoFence &g = geo[size_t(index)];
    // One bad value refuses the whole change: a good latitude sent with a longitude of 200 is not
    // taken either.
    if (refused) {
        // The page drew it where it cannot be: it goes back to where the
        // list has it.
        m_server->Queue(PlotFenceCommand(g));
        return;
    }
    // Only the state before the first move since the last save is kept. Taking it again at a later
    // move would make a refused save return the fence to a halfway position that the file never
    // held.
    if (!m_mapMoves.count(g.id))
        m_mapMoves.emplace(g.id, g);
    if (haveLat)
        g.glat = lat;
    if (haveLon)
        g.glong = lon;
    if (haveRadius)
        g.gradius = int(std::ceil(radius));
    if (QTableWidgetItem *cell = fences->item(index, 2))
        cell->setText(QString::number(g.gradius));
    // A running timer is not restarted, so steady dragging can't put the save off: at an interval
    // of five seconds, moves at 0 and 4 seconds are both saved at 5.
    if (!Timer1->isActive())
        Timer1->start();
}

// Gives the ids of the fences waiting to be saved, in ascending order, and changes nothing.
std::vector<int> TFGeofence::MovesToSave() const
{
    std::vector<int> ids;
    for (const auto &m : m_mapMoves)
        ids.push_back(m.first);
    return ids;
}

void TFGeofence::SaveMapMoves()
{
    // Every fence moved since the last save is written; one the file
    // refuses goes back, on the map and in the list, and the refusal is
    // shown.
    const std::map<int, TGeoFence> moves = std::exchange(m_mapMoves, {});
    // m_mapMoves is already empty here, so moves that arrive while a message box runs events
    // gather there for a later save and can't disturb this loop.
    for (const auto &[id, before] : moves) {
        int i = -1;
        for (size_t k = 0; k < geo.size(); ++k)
            if (geo[k].id == id)
                i = int(k);
        // The fence may have been deleted while an earlier message box of this loop was open.
        if (i < 0)
            continue;
        const bool found = gtable.Equal(0, QStringLiteral("g_id"), QString::number(id)) && !gtable.Eof();
        bool saved = false;
        if (!found) {
            ShowErrorMessage(RefusalText(QStringLiteral("Unable to find record to update"), gtable.error));
        } else {
            PutFence(gtable, geo[size_t(i)]);
            saved = gtable.ReWrite();
            if (!saved)
                ShowErrorMessage(QStringLiteral("Failed to update location: ") + gtable.error);
        }
        // The message box ran events: the list may have changed meanwhile.
        if (saved)
            continue;
        // Looked up again by id, because the index found above may now belong to another fence.
        for (size_t k = 0; k < geo.size(); ++k)
            if (geo[k].id == id) {
                geo[k] = before;
                ShowRow(int(k));
                m_server->Queue(PlotFenceCommand(before));
            }
    }
}

void TFGeofence::Tick()
{
    // Stopped first, so each start gives one run. A message box during the save can't bring the
    // same timeout in again, and FenceChanged finds the timer idle and starts it for new moves.
    Timer1->stop();
    if (!m_mapMoves.empty()) {
        SaveMapMoves();
        return;
    }
    QStringList commands;
    // With no moves waiting, the whole list is plotted, queued as one batch.
    for (const TGeoFence &g : geo)
        commands << PlotFenceCommand(g);
    m_server->Queue(commands);
}

void TFGeofence::ViewTaken(const TMapView &view)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(KeyPath(), true))
        return;
    // The value names have to stay those FormShow reads, or the view would not come back at the
    // next opening.
    reg.WriteString(QStringLiteral("lat"), MapNumber(view.lat));
    reg.WriteString(QStringLiteral("long"), MapNumber(view.lng));
    reg.WriteInteger(QStringLiteral("zoom"), view.zoom);
    WriteWindowPlace(reg, WindowPlaceOf(this));
}

void TFGeofence::closeEvent(QCloseEvent *event)
{
    // The dialog can be closed twice, by the user and then by ShowGeofenceSetup; the place is
    // saved and the server stopped the first time only.
    if (!m_closed) {
        m_closed = true;
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(KeyPath(), true)) {
            WriteWindowPlace(reg, WindowPlaceOf(this));
        }
        Timer1->stop();
        m_server->Stop();
    }
    QDialog::closeEvent(event);
}

void ShowGeofenceSetup()
{
    TFGeofence w(QApplication::activeWindow());
    w.FormShow();
    w.exec();
    // Escape ends a QDialog by hiding it, with no close event. This call makes closeEvent run in
    // that case too, so the window's place is saved.
    w.close();
}

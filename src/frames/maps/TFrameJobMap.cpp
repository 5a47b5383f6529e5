/*
 * Shows a manifest's jobs in a grid and plots them, with the driver, on a web page through text
 * commands queued on a local server. Clicks, the routing box and arriving road legs do not draw at
 * once: they call Restart, and the timer's Tick then builds the whole route again from Manifest,
 * the grid's current row and cachedPaths. A leg missing from the cache is requested during that
 * build, and its answer fills the cache and restarts the timer. SetAllocatedManifest must come
 * before InitJobMapFrame, and ReleaseJobMapFrame ends the timer, server and requests.
 */
#include "frames/maps/TFrameJobMap.h"

#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Themes.h"
#include "core/WebHosts.h"
#include "frames/mapbridge/DriverMarker.h"
#include "frames/mapbridge/MapText.h"
#include "frames/maps/JobMapGrid.h"
#include "frames/maps/JobMapHeader.h"
#include "frames/maps/MapLaunch.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTableView>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

const QString OwnKey = QStringLiteral("JobMap\\AllocatedManifest");

// Tracks the row under the pointer for the sequence bar.
class TPointerRows : public QObject
{
public:
    TPointerRows(QTableView *view, TJobMapDelegate *delegate) : QObject(view), m_view(view), m_delegate(delegate) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) {
            const int row = event->type() == QEvent::Leave
                                ? -1
                                : m_view->rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y());
            if (row != m_delegate->pointerRow) {
                m_delegate->pointerRow = row;
                m_view->viewport()->update();
            }
        }
        return false;
    }

private:
    QTableView *m_view;
    TJobMapDelegate *m_delegate;
};

} // namespace

// Reads the geometry of the first route. A body that is not JSON or lacks routes yields undefined
// values down the chain, so the text stays "notfound" and the result is empty, which LegFinished
// takes as no leg.
QString LegGeometry(const QByteArray &body)
{
    QString geometry = QStringLiteral("notfound");
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue g = doc.object().value(QStringLiteral("routes")).toArray().at(0).toObject().value(QStringLiteral("geometry"));
    if (g.isString())
        geometry = g.toString();
    if (geometry.compare(QLatin1String("notfound"), Qt::CaseInsensitive) == 0)
        return QString();
    // Only the polyline alphabet reaches the page: the poll does not escape.
    for (const QChar c : geometry)
        if (c.unicode() < 63 || c.unicode() > 126)
            return QString();
    // A backslash (code 92) is inside the allowed range 63 to 126, so it can occur in a polyline;
    // each one becomes four, and a\b leaves as a\\\\b.
    geometry.replace(QLatin1String("\\"), QLatin1String("\\\\\\\\"));
    geometry.replace(QLatin1String("'"), QLatin1String("''"));
    return geometry;
}

TFrameJobMap::TFrameJobMap(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFrameJobMap"));
    BuildControls();
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Tick(); });
    m_http = new QNetworkAccessManager(this);
}

TFrameJobMap::~TFrameJobMap()
{
    ReleaseJobMapFrame();
}

void TFrameJobMap::FollowTheme()
{
    // Light blue with black texts in Classic; in Dark Mode the theme's list
    // colours, as the grid on it.
    const bool dark = CurrentTheme == 0;
    const QColor ground = dark ? ThemeColour(ThemeTagGrid) : QColor(0xD3, 0xE3, 0xFE);
    const QColor ink = dark ? ThemeColour(ThemeTagGrid + 1) : QColor(Qt::black);
    QPalette p = palette();
    if (p.color(QPalette::Window) == ground && p.color(QPalette::WindowText) == ink)
        return;
    p.setColor(QPalette::Window, ground);
    p.setColor(QPalette::WindowText, ink);
    setPalette(p);
}

void TFrameJobMap::BuildControls()
{
    setAutoFillBackground(true);
    FollowTheme();
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    runPanel = new QWidget(this);
    runPanel->hide();
    runPanel->setEnabled(false);
    runPanel->setFixedWidth(0);
    itemsPanel = new QWidget(this);
    itemsPanel->setObjectName(QStringLiteral("itemsPanel"));
    auto *items = new QVBoxLayout(itemsPanel);
    auto *head = new QHBoxLayout;
    itemPanelCaption = new QLabel(itemsPanel);
    itemPanelCaption->setObjectName(QStringLiteral("itemPanelCaption"));
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(15);
    f.setBold(true);
    itemPanelCaption->setFont(f);
    estimateRouteCheck = new QCheckBox(QStringLiteral("Rough routing"), itemsPanel);
    estimateRouteCheck->setObjectName(QStringLiteral("estimateRouteCheck"));
    connect(estimateRouteCheck, &QCheckBox::clicked, this, [this] { Restart(250); });
    head->addWidget(itemPanelCaption);
    head->addStretch(1);
    head->addWidget(estimateRouteCheck);
    items->addLayout(head);
    itemPanelGrid = new QTableView(itemsPanel);
    itemPanelGrid->setObjectName(QStringLiteral("itemPanelGrid"));
    m_model = new TJobMapGridModel(itemPanelGrid);
    itemPanelGrid->setModel(m_model);
    itemPanelGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemPanelGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    itemPanelGrid->verticalHeader()->hide();
    itemPanelGrid->verticalHeader()->setDefaultSectionSize(20);
    itemPanelGrid->setShowGrid(true);
    itemPanelGrid->setMouseTracking(true);
    // Column widths live in the header, so it has to be replaced before InitJobMapFrame restores
    // the stored ones.
    itemPanelGrid->setHorizontalHeader(new TJobMapHeader(itemPanelGrid));
    connect(itemPanelGrid, &QTableView::clicked, this, [this] { Restart(50); });
    items->addWidget(itemPanelGrid, 1);
    MapPanel = new QWidget(this);
    MapPanel->setObjectName(QStringLiteral("MapPanel"));
    auto *mapLayout = new QVBoxLayout(MapPanel);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    EdgeBrowser1 = NewThemedBrowser(MapPanel);
    EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
    mapLayout->addWidget(EdgeBrowser1);
    main->addWidget(runPanel);
    main->addWidget(itemsPanel, 1);
    main->addWidget(MapPanel, 1);
    itemsPanel->setMinimumWidth(300);
}

// Fills the fields that InitJobMapFrame and the plots read, so it runs first. Each call adds a new
// delegate and pointer filter, both owned by the grid; ShowJobMap calls it once per frame.
void TFrameJobMap::SetAllocatedManifest(const QString &mapId, const tman &manifest)
{
    MapType = 0;
    MapID = mapId;
    Manifest = manifest;
    itemPanelCaption->setText(QStringLiteral("Allocated Manifest: ") + mapId);
    m_delegate = new TJobMapDelegate(itemPanelGrid);
    itemPanelGrid->setItemDelegate(m_delegate);
    itemPanelGrid->viewport()->installEventFilter(new TPointerRows(itemPanelGrid, m_delegate));
    MapPanel->setEnabled(true);
}

// Pass navigate as false to set up the server and grid without loading the page. For a MapType
// other than 0 it returns with just the server started and an empty cache.
void TFrameJobMap::InitJobMapFrame(bool navigate)
{
    cachedPaths.clear();
    m_server = StartMapFrameServer(this);
    if (MapType != 0)
        return;
    m_model->SetJobs(Manifest.manJobs);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(TFQivDespatch::UserKey() + QLatin1Char('\\') + OwnKey, true))
        for (int c = 0; c < JobMapColumns; ++c)
            if (const auto w = reg.TryReadInteger(QStringLiteral("itempanelgridcolwidth%1").arg(c)))
                itemPanelGrid->setColumnWidth(c, *w);
    itemPanelGrid->viewport()->update();
    if (navigate && m_server->Running())
        EdgeBrowser1->setUrl(QUrl(m_server->PageUrl(MapKey)));
    // The browser is ready: the first plot a second later.
    Restart(1000);
}

// Each call starts the wait afresh with its own length, so several requests close together end in
// one plot: three legs arriving 100 ms apart give a single plot 250 ms after the last.
void TFrameJobMap::Restart(int ms)
{
    Timer1->stop();
    Timer1->setInterval(ms);
    Timer1->start();
}

// Stopping the timer first makes each Restart good for one plot. LoadingJobMap keeps a plot from
// starting inside another, and a tick turned away here is not made up later.
void TFrameJobMap::Tick()
{
    Timer1->stop();
    if (LoadingJobMap || !m_server)
        return;
    LoadingJobMap = true;
    if (MapType == 0) {
        PlotJobMapAllocMan();
        PlotManifestDriver();
    }
    LoadingJobMap = false;
}

// A job with either coordinate at 0 counts as having no position and is left out of the route. The
// results index manJobs, so they also match the grid's rows.
std::vector<int> TFrameJobMap::DrawnJobs() const
{
    std::vector<int> out;
    for (int i = 0; i < Manifest.manJobs.size(); ++i) {
        const tmanjob &j = *Manifest.manJobs.at(i);
        if (j.lat != 0 && j.lon != 0)
            out.push_back(i);
    }
    return out;
}

// Direction matters: a leg from 12 to 15 does not serve 15 to 12. The pointer holds until
// cachedPaths next changes.
const TRsPath *TFrameJobMap::CachedLeg(int from, int to) const
{
    for (const TRsPath &p : cachedPaths)
        if (p.stopID1 == from && p.StopID2 == to)
            return &p;
    return nullptr;
}

std::vector<std::pair<int, int>> TFrameJobMap::MissingLegs() const
{
    std::vector<std::pair<int, int>> out;
    if (!estimateRouteCheck->isChecked())
        return out;
    const std::vector<int> drawn = DrawnJobs();
    // Legs join neighbours in the drawn list, so an undrawn job is bridged: with three jobs and no
    // position for the second, the one leg runs from the first to the third.
    for (size_t k = 1; k < drawn.size(); ++k) {
        const int from = Manifest.manJobs.at(drawn[k - 1])->book, to = Manifest.manJobs.at(drawn[k])->book;
        if (!CachedLeg(from, to))
            out.emplace_back(from, to);
    }
    return out;
}

// Builds the script call that draws the route, one point per drawn job. While rough routing is on,
// it also sends for each leg not yet cached, through RequestLeg, so a call can start network
// traffic; that leg goes out without customgeometry until a later plot finds it in the cache.
QString TFrameJobMap::RouteCommand()
{
    QString cmd = QStringLiteral("createRoute({name:'%1', colour:'%2',markers:false,opacity:1,numberdots:true,"
                                 "arrows:true,fullarrows:true},[")
                      .arg(QStringLiteral("JobMap"), QStringLiteral("green"));
    const int current = itemPanelGrid->currentIndex().isValid() ? itemPanelGrid->currentIndex().row() : -1;
    const std::vector<int> drawn = DrawnJobs();
    for (size_t k = 0; k < drawn.size(); ++k) {
        const int i = drawn[k];
        const tmanjob &job = *Manifest.manJobs.at(i);
        // The point's colour tells done from open by time_c, while the current row's blue goes on
        // the number's background alone: the current job, if open, has a blue number and an orange
        // colour.
        const QString colour = job.time_c > 0 ? QStringLiteral("green") : QStringLiteral("orange");
        const QString background = current == i ? QStringLiteral("blue") : colour;
        const TRsPath *leg = nullptr;
        if (k > 0 && estimateRouteCheck->isChecked()) {
            const tmanjob &prev = *Manifest.manJobs.at(drawn[k - 1]);
            leg = CachedLeg(prev.book, job.book);
            if (!leg)
                RequestLeg(prev, job);
        }
        if (k > 0)
            cmd += QLatin1Char(',');
        // The number is the place in the manifest, not in the drawn list, so with the second of
        // three jobs undrawn the map shows 1 and 3. The first arg call fills %1 to %3 together,
        // the next two %4 and %5.
        cmd += QStringLiteral("{'lat':%1,'lon':%2,'numberbackground':'%3','number':'%4','colour':'%5'")
                   .arg(FloatText(job.lat), FloatText(job.lon), background)
                   .arg(i + 1)
                   .arg(colour);
        // The road geometry goes on the point where the leg ends. LegGeometry has escaped it
        // already, so it is inserted as it is.
        if (leg)
            cmd += QStringLiteral(",'customgeometry':'%1'").arg(leg->geometry);
        cmd += QLatin1Char('}');
    }
    cmd += QStringLiteral("]);");
    return cmd;
}

void TFrameJobMap::PlotJobMapAllocMan()
{
    if (!m_server)
        return;
    // Queued ahead of the new route; the other way round would wipe what was just drawn.
    m_server->Queue(QStringLiteral("clearRoute('JobMap');"));
    m_server->Queue(RouteCommand());
}

void TFrameJobMap::PlotManifestDriver()
{
    if (!m_server || Manifest.manDriverNumber <= 0 || !DriverListHandler)
        return;
    const TdriverDetails *dd = DriverListHandler->GetDriverDetails(Manifest.manDriverNumber);
    if (!dd || dd->drlong == 0 || dd->drlat == 0)
        return;
    TDriverMarker m;
    m.id = QString::number(dd->drNumber);
    m.lat = dd->drlat;
    m.lng = dd->drlong;
    m.label = dd->drname;
    m.colour = dd->GetIconColour();
    m.icon = dd->GetIcon(true);
    m.lastsub = LastSuburbText(dd->drgpslocation);
    m.lasttime = dd->drgpsupdated > 0 ? FormatDateTime(QStringLiteral("hh:nn"), dd->drgpsupdated) : QString();
    m.heading = dd->drHeading;
    m_server->Queue(DriverCommand(m, false));
}

void TFrameJobMap::RequestLeg(const tmanjob &from, const tmanjob &to)
{
    const QString base = WebBaseUrl(WebServiceHost);
    const std::pair<int, int> key(from.book, to.book);
    // Each plot comes through here again for a leg still uncached, so a pair under way is not
    // asked for twice.
    if (base.isEmpty() || m_underWay.contains(key))
        return;
    QUrl url(base + QStringLiteral("/nominatim/osrm"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("flat"), FloatText(from.lat));
    q.addQueryItem(QStringLiteral("flon"), FloatText(from.lon));
    q.addQueryItem(QStringLiteral("tlat"), FloatText(to.lat));
    q.addQueryItem(QStringLiteral("tlon"), FloatText(to.lon));
    url.setQuery(q);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "/*");
    // LegFinished reads these two headers back from the reply's request to learn which leg was
    // answered.
    request.setRawHeader("stopid1", QByteArray::number(from.book));
    request.setRawHeader("stopid2", QByteArray::number(to.book));
    request.setMaximumRedirectsAllowed(20);
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply *reply = m_http->get(request);
    m_underWay.insert(key);
    m_replies.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { LegFinished(reply); });
}

void TFrameJobMap::LegFinished(QNetworkReply *reply)
{
    m_replies.remove(reply);
    reply->deleteLater();
    const int from = reply->request().rawHeader("stopid1").toInt();
    const int to = reply->request().rawHeader("stopid2").toInt();
    m_underWay.remove({from, to});
    // Without an HTTP status nothing came back from a server. No Restart follows this or an
    // unusable body, so a failing service is not asked in a loop; the pair has left m_underWay,
    // and the next plot may try again.
    if (reply->error() != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        return;
    const QString geometry = LegGeometry(reply->readAll());
    if (geometry.isEmpty())
        return;
    bool found = false;
    for (TRsPath &p : cachedPaths)
        if (p.stopID1 == from && p.StopID2 == to) {
            p.geometry = geometry;
            found = true;
        }
    if (!found)
        cachedPaths.push_back({from, to, geometry});
    Restart(250);
}

// Called by ShowJobMap's release step and again by the destructor. The second call finds no
// replies left, and Stop is simply called again.
void TFrameJobMap::ReleaseJobMapFrame()
{
    Timer1->stop();
    if (m_server)
        m_server->Stop();
    // Requests still out end here; their completions never arrive.
    for (QNetworkReply *reply : std::as_const(m_replies)) {
        // Disconnected before abort, because abort emits finished at once and LegFinished would
        // then change m_replies in mid-loop.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_replies.clear();
    m_underWay.clear();
}

void ShowJobMap(int mapType, const QString &mapId, const tman &manifest)
{
    if (mapType != 0) {
        // Type 1 (a side list of stops) is opened by nothing.
        ShowErrorMessage(QStringLiteral("Could not load job map, map type not set correctly"));
        return;
    }
    auto *frame = new TFrameJobMap;
    frame->SetAllocatedManifest(mapId, manifest);
    TFLaunch *launch = MakeMapLaunch(frame, OwnKey);
    ApplyTheme(launch);
    frame->InitJobMapFrame();
    // Closing may delete the frame before the release step runs, so the callback holds a QPointer.
    QPointer<TFrameJobMap> keep(frame);
    RunMapLaunch(launch, OwnKey, [keep] {
        if (keep)
            keep->ReleaseJobMapFrame();
    });
}

/*
 * Turns each change to a dot or route into a short script command on the page server's queue,
 * which the page in the browser collects by polling. RegisterManifestMaps hooks this into the
 * manifest builder; each hook looks its window up through a guarded pointer and does nothing when
 * that window is gone. Polls and page requests are answered in Answer on the server's thread,
 * while dots, colours, clicks and registry writes stay on the main thread. The server's handlers
 * capture the window, so the server has to be stopped before the window's members are destroyed.
 */
#include "screens/manifest/TFManifestMapJobs.h"
#include "platform/WindowShowing.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Suburbs.h"
#include "core/Themes.h"
#include "core/WebHosts.h"
#include "frames/mapbridge/MapPlace.h"
#include "frames/mapbridge/MapText.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "shell/TFQivDespatch.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cmath>

namespace {

// Guarded pointers turn null by themselves when the window is destroyed. closeEvent clears them
// sooner, because a closed window lives on until the event loop deletes it.
QPointer<TFManifestMapJobs> g_jobsMap;
QPointer<TFManifestMapJobs> g_manifestMap;

// Both windows use this one key, so whichever stored its place or view last decides where either
// of them opens next.
QString RegistryKey()
{
    return TFQivDespatch::UserKey() + QStringLiteral("\\manifestMap");
}

// Minutes since midnight of a time.
int MinuteOfDay(TDateTime t)
{
    // Subtracting the floor leaves only the part of the day, from 0 up to but not including 1.
    const double fraction = t - std::floor(t);
    // The tiny addition keeps a time stored a hair under a whole minute from dropping to the
    // minute before: 08:00 is a third of a day and may come out as 479.9999999, which must count
    // as 480. The remainder brings a rounded-up 1440 back to 0.
    return int(std::floor(fraction * 1440.0 + 1e-6)) % 1440;
}

// The flags are single letters in one text, so a flag is set when its letter occurs anywhere in
// it; upper and lower case differ.
bool MapJobHasFlag(const TListJob &job, char flag) { return job.bflags.str().contains(QLatin1Char(flag)); }

QString Coordinate(double v) { return MapNumber(v, 6); }

} // namespace

bool TFManifestMapJobs::BrowserOff = false;

TFManifestMapJobs *TFManifestMapJobs::JobsMap() { return g_jobsMap.data(); }
TFManifestMapJobs *TFManifestMapJobs::ManifestMap() { return g_manifestMap.data(); }

// Builds the controls first and then the page server, whose handlers must be in place before Start
// because requests can arrive from then on. When no port is free an error is shown but the window
// is still completed; FormShow asks Running before it loads the page.
TFManifestMapJobs::TFManifestMapJobs(bool mapping, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), mappingmanifest(mapping)
{
    // Closing destroys the window, so no caller may keep a plain pointer to it across a return to
    // the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmManifestMapJobs"));
    setWindowTitle(QStringLiteral("Un-manifested Jobs Map"));
    resize(900, 700);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *h = new QHBoxLayout(top);
    h->setContentsMargins(6, 4, 6, 4);
    AllocateOnClick = new QCheckBox(QStringLiteral("Allocate Jobs On Click"), top);
    AllocateOnClick->setObjectName(QStringLiteral("AllocateOnClick"));
    browserVersion = new QLabel(top);
    browserVersion->setObjectName(QStringLiteral("browserVersion"));
    h->addWidget(AllocateOnClick);
    h->addStretch(1);
    h->addWidget(browserVersion);
    v->addWidget(top);
    auto *mapArea = new QWidget(this);
    mapArea->setObjectName(QStringLiteral("mapArea"));
    mapArea->setLayout(new QVBoxLayout);
    mapArea->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(mapArea, 1);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TFManifestMapJobs::Timer1Timer);

    // The page and the poll are this window's own answers on the server's
    // thread; a dot click (any other path) comes to the main thread.
    TMapPageServer::Config cfg;
    cfg.basePort = BasePort;
    cfg.handler = [this](const QString &path, const QStringList &params, std::deque<QString> &queue,
                         const TMapPageValues &values) { return Answer(path, params, queue, values); };
    cfg.click = [this](const QStringList &params) { Click(params); };
    cfg.viewTaken = [this](const TMapView &view) { StoreView(view); };
    server = std::make_unique<TMapPageServer>(this, std::move(cfg));
    TMapPageValues values;
    values.channelName = ChannelName;
    values.scriptBase = WebBaseUrl(MapScriptHost());
    // Set before Start so that the first page request already finds the channel name and the
    // script address.
    server->SetPageValues(values);
    if (!server->Start())
        ShowErrorMessage(QStringLiteral("The manifest map could not be started: no free local port."));
    ApplyTheme(this);
    browserVersion->setText(QStringLiteral("Edge Engine "));
    // Off every screen, the window is centred on the primary one: 900 by 700 on a screen of 1920
    // by 1080 goes to 510, 190.
    if (!TFQivDespatch::checkWindowVisibility(frameGeometry()))
        if (const QScreen *s = QGuiApplication::primaryScreen())
            move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
}

TFManifestMapJobs::~TFManifestMapJobs()
{
    // The server's thread answers from this window: it stops first.
    server->Stop();
    server->ClearQueue();
    // The comparison matters: after a close a new window may already be registered while this one
    // still waits to be deleted, and its pointer must survive.
    if (g_jobsMap == this)
        g_jobsMap = nullptr;
    if (g_manifestMap == this)
        g_manifestMap = nullptr;
}

quint16 TFManifestMapJobs::Port() const { return server->Port(); }

QString TFManifestMapJobs::PageUrl() const { return server->PageUrl(MapKey); }

QStringList TFManifestMapJobs::Pending() const { return server->QueuedCommands(); }

// The view is copied out under the lock, because Answer may replace it on the server's thread at
// the same moment.
TMapView TFManifestMapJobs::LastView() const
{
    TMapView v;
    server->WithLock([&] { v = shared.view; });
    return v;
}

void TFManifestMapJobs::Queue(const QString &command) { server->Queue(command); }

// ---------------------------------------------------------------- texts

QString TFManifestMapJobs::DotId(int book, int bday)
{
    // Fixed widths let Click cut the id apart by position: book 1234 on day 45000 gives
    // "0012340045000". The book must therefore fit in six digits and the day in seven.
    return QString::asprintf("%6.6d%7.7d", book, bday);
}

// Adds two digits to the job's id, so stop 3 of the job above is "001234004500003". The first
// thirteen characters stay those of the job, and a click on a stop's dot leads to the same job.
QString TFManifestMapJobs::StopDotId(int book, int bday, int stop)
{
    return DotId(book, bday) + QString::asprintf("%2.2d", stop);
}

// Each limit belongs to the later band: 07:59 is minute 479 and yellow, 08:00 is minute 480 and
// orange. The tests run upwards, so their order must be kept. Green stands both for 09:00 to 09:59
// and for 17:00 onwards.
QString TFManifestMapJobs::JobColour(TDateTime time)
{
    const int m = MinuteOfDay(time);
    if (m < 6 * 60)
        return QStringLiteral("white");
    if (m < 8 * 60)
        return QStringLiteral("yellow");
    if (m < 9 * 60)
        return QStringLiteral("orange");
    if (m < 10 * 60)
        return QStringLiteral("green");
    if (m < 12 * 60)
        return QStringLiteral("red");
    if (m < 15 * 60)
        return QStringLiteral("blue");
    if (m < 17 * 60)
        return QStringLiteral("magenta");
    return QStringLiteral("green");
}

// Coarser bands than JobColour, with a limit at minute 590: a row at 09:49 is orange and one at
// 09:50 is red.
QString TFManifestMapJobs::RouteRowColour(TDateTime time)
{
    const int m = MinuteOfDay(time);
    if (m < 6 * 60)
        return QStringLiteral("white");
    if (m < 9 * 60 + 50)
        return QStringLiteral("orange");
    if (m < 12 * 60)
        return QStringLiteral("red");
    if (m < 15 * 60)
        return QStringLiteral("blue");
    return QStringLiteral("green");
}

// Leaves lat and lon untouched when it returns false, so a caller must test the result before
// using them.
bool TFManifestMapJobs::JobPosition(const TListJob &job, double &lat, double &lon)
{
    const bool pickup = MapJobHasFlag(job, 'y');
    const size_t index = pickup ? 0 : 1;
    // Stop 0 is the pick-up and stop 1 the delivery. The stop must exist even when the suburb
    // would supply the position, so a job with one stop is placed only while it waits for pick-up.
    if (job.stops.size() <= index || !job.stops[index])
        return false;
    const TListJobStop &stop = *job.stops[index];
    // Both numbers must be set; a stop with just one of them falls back to its suburb.
    if (stop.slat != 0 && stop.slong != 0) {
        lat = stop.slat;
        lon = stop.slong;
        return true;
    }
    const TSuburbPtr suburb = GetSuburb(job.company, pickup ? job.frs : job.tos);
    if (!suburb || job.company < 0 || job.company > 15)
        return false;
    // A suburb nobody has placed yet (no coordinates) has no position: such
    // a job is left off the map rather than drawn in the sea at 0, 0.
    if (suburb->slat == 0 || suburb->slong == 0)
        return false;
    lat = suburb->slat;
    lon = suburb->slong;
    return true;
}

QByteArray TFManifestMapJobs::PageText(double lat, double lon, int zoom, const TMapPageValues &values)
{
    // The channel name is filled in last, so a percent sign followed by a digit inside it is not
    // taken for a placeholder. It is escaped for script text that itself stands in an attribute.
    const QString options = QStringLiteral("height: '100%', width: '100%', locate: true, lat: %1, lon: %2, zoom: %3, "
                                           "channel: '%4'")
                                .arg(MapNumber(lat, 2), MapNumber(lon, 2))
                                .arg(zoom)
                                .arg(ScriptTextInAttribute(values.channelName));
    return BuildMapPage(values.scriptBase, QStringLiteral("gmapd3.js"), options, false);
}

// ---------------------------------------------------------------- page server (its thread, under the lock)

QByteArray TFManifestMapJobs::Answer(const QString &path, const QStringList &params, std::deque<QString> &queue,
                                     const TMapPageValues &values)
{
    // Called with the bridge's lock held, so shared and the queue can be used directly but nothing
    // that belongs to the main thread. The page opens at the shared view, which means a reload
    // comes back to the last reported centre.
    if (path == QLatin1String("/zoomap.php"))
        return PageText(shared.view.lat, shared.view.lng, shared.view.zoom, values);
    // The bridge's rule for the view's values; a changed view is handed to
    // the main thread, which stores it at most once a second.
    TMapView view = shared.view;
    // The values are applied to a copy and taken over only when they were accepted and differ;
    // otherwise every poll of a resting map would ask for another registry write.
    if (TMapPageServer::ApplyPollParameters(params, view) && !(view == shared.view)) {
        shared.view = view;
        server->ReportView(view);
    }
    // Commands beyond the limit wait for later polls: 25 queued commands leave as 10, 10 and 5.
    return TMapPageServer::Batch(queue, PollLimit, false);
}

// Main thread: the view the page reported last, with the window's place.
void TFManifestMapJobs::StoreView(const TMapView &view)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    // pos() is the corner of the frame and size() the area inside it, the same pair that move and
    // resize take when a place is restored.
    WriteMapPlace(reg, view, QRect(pos(), size()));
    ++registryWrites;
}

// ---------------------------------------------------------------- clicks (main thread)

void TFManifestMapJobs::Click(const QStringList &params)
{
    // In "dot=0012340045000" the book is the six characters from position 4 and the day the seven
    // from position 10, giving 1234 and 45000. The first usable dot wins; the two extra digits of
    // a stop's id are ignored.
    for (const QString &p : params) {
        if (!p.startsWith(QLatin1String("dot="), Qt::CaseInsensitive))
            continue;
        const int book = p.mid(4, 6).toInt();
        const int bday = p.mid(10, 7).toInt();
        if (book > 0 && bday > 0) {
            pendingJobNo = book;
            pendingJobDate = bday;
            // Starting a timer that is already running begins its interval again, so of several
            // clicks within 50 ms only the last one is acted on.
            Timer1->start();
            return;
        }
        // Text that is no number reads as 0. Clearing the stored click leaves a timer that is
        // already running with nothing to do.
        pendingJobNo = 0;
        pendingJobDate = 0;
    }
}

void TFManifestMapJobs::Timer1Timer()
{
    // Works on copies, since another click may replace the stored job while ShowJob runs.
    const int book = pendingJobNo, bday = pendingJobDate;
    if (book <= 0 || bday <= 0)
        return;
    // Showing a job can let other events run, among them the closing of this window. After that no
    // member may be touched, hence the guarded pointer and the test after the call.
    QPointer<TFManifestMapJobs> self(this);
    if (FQivDespatch)
        FQivDespatch->ShowJob(book, bday, true, false);
    if (!self)
        return;
    // Selecting has to come before allocating: AllocateCurrentJob takes no argument and works on
    // the job that is current in the builder.
    if (TManifestBuilderHost *b = TManifestBuilderHost::Instance())
        b->SelectJob(book, bday);
    pendingJobNo = 0;
    pendingJobDate = 0;
    if (AllocateOnClick->isChecked())
        if (TManifestBuilderHost *b = TManifestBuilderHost::Instance())
            b->AllocateCurrentJob();
}

// ---------------------------------------------------------------- drawing (main thread)

void TFManifestMapJobs::PlotDot(double &lat, double lon, const QString &id, int book, int bday, const QString &info,
                                const QString &colour)
{
    const auto found = dots.find(id);
    if (found != dots.end() && found->second.slat == lat)
        return;
    // The comparison is exact on purpose of placement: jobs of one suburb start from the same
    // stored numbers and are lowered by the same steps, so equal places give equal values.
    auto taken = [&] {
        for (const auto &[key, d] : dots)
            if (d.slat == lat && d.slong == lon)
                return true;
        return false;
    };
    // With dots at -33.800 and -33.803 on one longitude, a third job there ends at about -33.806.
    // One step is roughly 330 metres. lat is the caller's variable, so the caller sees the moved
    // place.
    while (taken())
        lat -= 0.003;
    // Creates the entry or overwrites the one under the same id, so a job never holds two dots.
    Tdot &d = dots[id];
    d.slat = lat;
    d.slong = lon;
    d.details = info;
    d.book = book;
    d.bday = bday;
    d.colour = colour;
}

void TFManifestMapJobs::UnPlotDot(const QString &id) { dots.erase(id); }

// Works out place, colour and label, records the dot and queues its drawing. A job without stops
// or without a position is passed over silently and queues nothing.
void TFManifestMapJobs::PlotJob(const TListJob &job)
{
    if (job.stops.empty())
        return;
    double lat = 0, lon = 0;
    if (!JobPosition(job, lat, lon))
        return;
    const bool pickup = MapJobHasFlag(job, 'y');
    const QString colour = JobColour(job.time);
    QString address = pickup ? QStringLiteral("\tPICKUP - ") + job.faddr.str().left(40) : job.taddr.str();
    // The label ends up inside quoted script text. An address with one of these characters is left
    // out whole, so "5 O'Brien St" gives a label without an address, while the dot with number,
    // rate and weight is still drawn.
    static const QString unsafe = QStringLiteral("'\"&@");
    for (const QChar c : unsafe)
        if (address.contains(c)) {
            address.clear();
            break;
        }
    const QString info = QStringLiteral("%1 %2 PCS/WGT:%3/%4 %5")
                             .arg(job.book)
                             .arg(job.rate.str().trimmed())
                             .arg(job.pcs)
                             .arg(job.wgt)
                             .arg(address);
    const QString id = DotId(job.book, job.bday);
    // Must run before the command is built: it may lower lat, and the page has to draw the dot
    // where the list of dots says it is.
    PlotDot(lat, lon, id, job.book, job.bday, info, colour);
    Queue(QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:' ',color:'%4',info:'%5'});")
              .arg(id, Coordinate(lat), Coordinate(lon), MapSafeText(colour), MapSafeText(info)));
}

// With onlyStops the job's own dot stays. A job with three stops otherwise queues three removals:
// its own id and those of stops 1 and 2. They are queued whether or not such a dot was recorded.
void TFManifestMapJobs::UnPlotJob(const TListJob &job, bool onlyStops)
{
    if (job.stops.empty())
        return;
    if (!onlyStops) {
        const QString id = DotId(job.book, job.bday);
        UnPlotDot(id);
        Queue(QStringLiteral("unplotDot('%1');").arg(id));
    }
    for (size_t i = 1; i < job.stops.size(); ++i) {
        const QString id = StopDotId(job.book, job.bday, int(i));
        UnPlotDot(id);
        Queue(QStringLiteral("unplotDot('%1');").arg(id));
    }
}

// Covers the dots in the list only; routes are not recorded there and are removed by name through
// UnPlotManifest. The commands are queued first because clearing the list loses the ids.
void TFManifestMapJobs::RemoveAllDots()
{
    for (const auto &[id, d] : dots)
        Queue(QStringLiteral("unplotDot('%1');").arg(DotId(d.book, d.bday)));
    dots.clear();
}

// Hands out ten colours in turn and then starts over, so the eleventh manifest gets the colour of
// the first. The index runs on for as long as the window lives.
QString TFManifestMapJobs::GetNextColour()
{
    static const char *const colours[] = {"#44cc44", "#cd6155", "#af7ac5", "#5499c7", "#48c9b0",
                                          "#f4d03f", "#d35400", "#BDC3C7", "#b03a2e", "#6c3483"};
    const QString c = QString::fromLatin1(colours[currentColourIndex % 10]);
    ++currentColourIndex;
    return c;
}

void TFManifestMapJobs::PlotManifest(const TManifestMapRows &rows, const QString &route, int manid)
{
    QString colour;
    // A manifest keeps the colour it was first given, so drawing it again after a change does not
    // recolour its route.
    for (const TManColours &m : manifestColours)
        if (m.manid == manid) {
            colour = m.colour;
            break;
        }
    if (colour.isEmpty()) {
        colour = GetNextColour();
        manifestColours.append({manid, colour});
    }
    QString command = QStringLiteral("createRoute({name:'%1', colour:'%2',markers:false,opacity:1,numberdots:true,"
                                     "arrows:true,fullarrows:true },[")
                          .arg(MapSafeText(route), MapSafeText(colour));
    bool first = true;
    // The number shown is the row's place in the manifest, not a count of drawn points: when the
    // second of three rows has too few stops, the route is numbered 1 and 3.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TListJob *row = rows[i].get();
        if (!row || row->stops.size() < 2)
            continue;
        double lat = 0, lon = 0;
        if (!JobPosition(*row, lat, lon))
            return;
        if (!first)
            command += QLatin1Char(',');
        first = false;
        command += QStringLiteral("{lat:%1,lon:%2,colour:'%3',number:'%4'}")
                       .arg(Coordinate(lat), Coordinate(lon), MapSafeText(RouteRowColour(row->time)))
                       .arg(i + 1);
    }
    command += QStringLiteral("]);");
    Queue(command);
}

// The page finds the route by its name alone, so this must be the name PlotManifest was given. The
// colour stays reserved for the manifest.
void TFManifestMapJobs::UnPlotManifest(const TManifestMapRows &, const QString &route, int)
{
    Queue(QStringLiteral("clearRoute('%1');").arg(MapSafeText(route)));
}

// ---------------------------------------------------------------- showing and closing

void TFManifestMapJobs::FormShow()
{
    TMapView view;
    view.lat = 0;
    view.lng = 0;
    view.zoom = LastView().zoom;
    // Kept aside before the registry is read, to fall back on when the stored values are out of
    // range.
    const TMapView opening = view;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(RegistryKey(), true)) {
            // Each value is read on its own, and a missing one leaves the default in place.
            if (const auto v = reg.TryReadString(QStringLiteral("lat")))
                view.lat = ReadMapNumber(*v);
            if (const auto v = reg.TryReadString(QStringLiteral("long")))
                view.lng = ReadMapNumber(*v);
            if (const auto v = reg.TryReadInteger(QStringLiteral("zoom")))
                view.zoom = *v;
            // Where it was last left; the first time over the window it is
            // opened from (a place read from nothing would be the screen's
            // top-left corner).
            const QRect place = ReadWindowPlace(reg, WindowPlaceOf(this));
            if (reg.TryReadInteger(QStringLiteral("left")) && reg.TryReadInteger(QStringLiteral("top")))
                PutWindowAt(this, place);
            else
                resize(place.size());
        }
    }
    // A stored view that no map can show is not used.
    if (!view.InRange())
        view = opening;
    // Has to be set before the page is loaded, because Answer builds the page from this view.
    server->WithLock([&] { shared.view = view; });
    if (!TFQivDespatch::checkWindowVisibility(frameGeometry()))
        if (const QScreen *s = QGuiApplication::primaryScreen())
            move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
    BringToFront(this);
    if (BrowserOff || !server->Running())
        return;
    // The browser is created on the first showing only; later ones load the page into it again.
    if (!EdgeBrowser1) {
        EdgeBrowser1 = NewThemedBrowser(findChild<QWidget *>(QStringLiteral("mapArea")));
        EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
        findChild<QWidget *>(QStringLiteral("mapArea"))->layout()->addWidget(EdgeBrowser1);
    }
    EdgeBrowser1->load(QUrl(PageUrl()));
}

// Stores the window's place without the map view, which StoreView writes whenever a poll reports a
// change.
void TFManifestMapJobs::SavePlace()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(RegistryKey(), true))
        WriteWindowPlace(reg, WindowPlaceOf(this));
}

void TFManifestMapJobs::closeEvent(QCloseEvent *event)
{
    // The next entry call makes a new window.
    if (g_jobsMap == this)
        g_jobsMap = nullptr;
    if (g_manifestMap == this)
        g_manifestMap = nullptr;
    SavePlace();
    // The window is deleted only later, so the server is stopped here to end its answers at once.
    // The destructor stops it again for a window destroyed without being closed, which means Stop
    // has to bear a second call.
    server->Stop();
    server->ClearQueue();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- entries

namespace {

// An open window is reused with its dots removed, so the caller has to plot its jobs anew. The
// result comes from the guarded pointer, in case the window went away while it was being shown.
bool ShowManifestMapJobs()
{
    TFManifestMapJobs *w = g_jobsMap.data();
    if (w) {
        w->RemoveAllDots();
    } else {
        w = new TFManifestMapJobs(false);
        g_jobsMap = w;
    }
    w->mappingmanifest = false;
    w->FormShow();
    return !g_jobsMap.isNull();
}

// Follows the same steps for the route window. Both windows can be open together, each with its
// own server, queue and port.
bool ShowManifestMap(const QString &caption)
{
    TFManifestMapJobs *w = g_manifestMap.data();
    if (w) {
        w->RemoveAllDots();
    } else {
        w = new TFManifestMapJobs(true);
        w->setWindowTitle(caption);
        g_manifestMap = w;
    }
    w->mappingmanifest = true;
    w->FormShow();
    return !g_manifestMap.isNull();
}

// The builder's rows of a manifest it lists.
TManifestMapRows BuilderRows(int manid)
{
    // Without a builder, or for a manifest it does not list, the result is empty and PlotManifest
    // draws a route without points.
    TManifestBuilderHost *b = TManifestBuilderHost::Instance();
    const TListManifest *m = b ? b->lists.FindManifest(manid) : nullptr;
    return m ? m->jobs : TManifestMapRows();
}

} // namespace

// Fills two sets of hooks, the builder's window entries and the host's map calls. Jobs go to the
// jobs map and manifests to the manifest map, so either may be closed without affecting the other.
void RegisterManifestMaps()
{
    auto &windows = ManifestBuilderWindows();
    windows.ShowManifestMapJobs = ShowManifestMapJobs;
    windows.PlotJob = [](const TListJob &job) {
        if (TFManifestMapJobs *w = TFManifestMapJobs::JobsMap())
            w->PlotJob(job);
    };
    windows.ManifestMapOpen = [] { return TFManifestMapJobs::ManifestMap() != nullptr; };
    windows.ShowManifestMap = ShowManifestMap;
    windows.PlotManifest = [](const TManifestRows &rows, const QString &route, int manid) {
        if (TFManifestMapJobs *w = TFManifestMapJobs::ManifestMap())
            w->PlotManifest(rows, route, manid);
    };
    windows.UnPlotManifest = [](const TManifestRows &rows, const QString &route, int manid) {
        if (TFManifestMapJobs *w = TFManifestMapJobs::ManifestMap())
            w->UnPlotManifest(rows, route, manid);
    };
    auto &maps = TManifestBuilderHost::Maps;
    maps.plotJob = [](const TListJob &job) {
        if (TFManifestMapJobs *w = TFManifestMapJobs::JobsMap())
            w->PlotJob(job);
    };
    maps.unplotJob = [](const TListJob &job) {
        if (TFManifestMapJobs *w = TFManifestMapJobs::JobsMap())
            w->UnPlotJob(job, false);
    };
    maps.close = [] {
        if (TFManifestMapJobs *w = TFManifestMapJobs::JobsMap())
            w->close();
    };
    // The route's name is made from the id, for example "man17"; removing it later needs exactly
    // that name.
    maps.plotManifest = [](const tman &man) {
        if (TFManifestMapJobs *w = TFManifestMapJobs::ManifestMap())
            w->PlotManifest(BuilderRows(man.manid), QStringLiteral("man%1").arg(man.manid), man.manid);
    };
}

/*
 * Shows one driver's trail of one day in an embedded browser whose page and polls are answered by
 * `map` through a local page server. Open colours the trail from the day's job times and hands it
 * to `map`; FormShow then brings back the stored view and loads the page. Later changes travel as
 * script commands on the server's queue, which the page's polls collect. The server's thread and
 * the main thread share `map`, so the server has to be stopped before the window's members go.
 */
#include "screens/driversnail/TFDriverSnail.h"
#include "platform/WindowShowing.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/WebHosts.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "screens/common/DocketSearch.h"
#include "frames/mapbridge/MapPlace.h"
#include "frames/mapbridge/TMapPageServer.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// closeEvent clears this, and being a QPointer it also turns null by itself when the window is
// destroyed.
QPointer<TFDriverSnail> FDriverSnail;

namespace {

// A corner radius of 6 on a 12 by 12 label is half its side, which makes the square background a
// full circle.
QLabel *LegendDot(QWidget *parent, const char *colour)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(12, 12);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(QLatin1String(colour)));
    return l;
}

} // namespace

TFDriverSnail::TFDriverSnail(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FDriverSnail"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Driver History"));
    resize(800, 600);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(6, 4, 6, 4);
    Heading = new QLabel(QStringLiteral("    Driver Movements"), this);
    Heading->setObjectName(QStringLiteral("Panel1"));
    top->addWidget(Heading, 1);
    browserVersion = new QLabel(this);
    browserVersion->setObjectName(QStringLiteral("browserVersion"));
    top->addWidget(browserVersion);
    ShowMsg = new QPushButton(QStringLiteral("Show Msgs"), this);
    ShowMsg->setObjectName(QStringLiteral("ShowMsg"));
    Button1 = new QPushButton(QStringLiteral("Print"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    top->addWidget(ShowMsg);
    top->addWidget(Button1);
    v->addLayout(top);
    EdgeBrowser1 = NewThemedBrowser(this);
    EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
    v->addWidget(EdgeBrowser1, 1);
    auto *legend = new QHBoxLayout;
    legend->setContentsMargins(6, 2, 6, 4);
    legend->addWidget(LegendDot(this, "green"));
    legend->addWidget(new QLabel(QStringLiteral("Job Picked Up"), this));
    legend->addSpacing(20);
    legend->addWidget(LegendDot(this, "blue"));
    legend->addWidget(new QLabel(QStringLiteral("Job Completed"), this));
    legend->addStretch(1);
    v->addLayout(legend);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFDriverSnail::Timer1Timer);
    connect(ShowMsg, &QPushButton::clicked, this, &TFDriverSnail::ShowMsgClick);
    connect(Button1, &QPushButton::clicked, this, &TFDriverSnail::Button1Click);
    // The end of a page load lifts the hold that Open puts on resizes. The five-second start
    // belongs to the first load alone, and Timer1Timer does nothing with it unless a resize is
    // pending.
    connect(EdgeBrowser1, &QWebEngineView::loadFinished, this, [this] {
        dontrefresh = false;
        if (initialLoad) {
            initialLoad = false;
            Timer1->start(5000);
        }
    });

    map.SetSpeedUnitsMph(UsaSettings);
    map.SetControl(0);
    // The poll's view goes to the page server (whose lock the poll holds),
    // which brings a changed view to the registry on the main thread at most
    // once a second.
    map.viewTaken = [this](const TMapView &view) { server->ReportView(view); };
    // The page and the poll are the map's one handler, answered on the
    // bridge's thread; the bridge serves the map script itself when no
    // script host is set. Clicks on the page are not read.
    TMapPageServer::Config cfg;
    cfg.basePort = BasePort;
    cfg.clicks = false;
    // This is the last leg of the view's way. SaveView also reads the window's place, which Qt
    // allows on the main thread only, so the map's report can't call it directly from the poll.
    cfg.viewTaken = [this](const TMapView &view) { SaveView(view); };
    // This runs off the main thread, so it touches nothing of the window but `map`, which has its
    // own lock. No widget may be used here.
    cfg.handler = [this](const QString &path, const QStringList &params, std::deque<QString> &queue,
                         const TMapPageValues &values) { return map.Answer(path, params, queue, values).toUtf8(); };
    // The pointer is set before Start, since a poll can reach map.viewTaken, which dereferences
    // `server`.
    server = std::make_unique<TMapPageServer>(this, std::move(cfg));
    TMapPageValues values;
    values.channelName = ChannelName;
    values.scriptBase = WebBaseUrl(MapScriptHost());
    // Set before Start, so no page request can be answered without the channel and the script
    // base.
    server->SetPageValues(values);
    server->Start();
    ApplyTheme(this);
    browserVersion->setText(QStringLiteral("Edge Engine "));
}

TFDriverSnail::~TFDriverSnail()
{
    // The server's thread calls into the map: it stops first.
    server->Stop();
    map.viewTaken = nullptr;
}

// The suffix is joined to the parent key with no separator: a suffix of "X" changes that key's
// name and leaves the DriverSnail leaf as it is.
QString TFDriverSnail::RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\DriverSnail");
}

quint16 TFDriverSnail::Port() const { return server->Port(); }

QString TFDriverSnail::PageUrl() const { return server->PageUrl(MapKey); }

void TFDriverSnail::Queue(const QString &command) { server->Queue(command); }

void TFDriverSnail::Open(int drno, TDateTime date, const QString &caption, std::vector<TLocation> points)
{
    // jobsDriver starts at -1, so the first opening for a driver number of 0 or more loads the
    // jobs.
    const bool reload = drno != jobsDriver || DateOf(date) != jobsDate;
    currentDriver = drno;
    currentDate = date;
    if (reload)
        LoadJobs();
    // While this is set, resizeEvent queues no createMap.
    dontrefresh = true;
    Heading->setText(caption);
    // Each trail is coloured from the jobs' own times.
    std::vector<TJobTimes> jobs = completedJobList;
    // TrailColours clears each time it uses, so it is given a copy. With completedJobList itself,
    // a second opening for the same driver and day, which loads nothing, would find those times
    // gone and lose their colours. The points are moved away only after they have been read here.
    std::vector<QString> colours = TrailColours(points, jobs);
    map.SetTrail(std::move(points), std::move(colours));
}

void TFDriverSnail::LoadJobs()
{
    completedJobList.clear();
    jobsDriver = currentDriver;
    jobsDate = DateOf(currentDate);
    if (!FQivP)
        return;
    QPointer<TFDriverSnail> self(this);
    const QString day = DateToAttr(currentDate);
    // Padded with zeros to four digits: 7 becomes "0007", and a longer number is kept whole.
    const QString driver = QStringLiteral("%1").arg(currentDriver, 4, 10, QLatin1Char('0'));
    QString why;
    // The first callback adds one docket's times to a member; the second tells the search whether
    // the window still exists. It holds the QPointer and not `this`, which it could not test once
    // the window is gone.
    const TDocketSearchEnd end = SearchDriverDayDockets(
        *FQivP, driver, day,
        [this](const pugi::xml_node &r) {
            std::unique_ptr<TListJob> row = ListJobFromDocket(r);
            if (!row)
                return;
            TJobTimes t{row->time_p, row->time_c};
            // With this preference d_t_pod replaces the completion time, and so decides which
            // trail point turns blue. A value that is not above zero leaves time_c as the row gave
            // it.
            if (PrefUsePODTimeInPlaceOfCompleteTime) {
                const TDateTime pod = GetAttrDateTime(r, "d_t_pod");
                if (pod > 0)
                    t.time_c = pod;
            }
            completedJobList.push_back(t);
        },
        [&self] { return !self.isNull(); }, &why);
    // The trail is drawn without the jobs that were not read: said.
    if (end == TDocketSearchEnd::Lost || end == TDocketSearchEnd::Refused)
        ShowErrorMessage(DriverDocketsUnreadText(why));
}

void TFDriverSnail::FormShow()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    double lat = 0, lon = 0;
    int zoom = map.Zoom();
    if (reg.OpenKey(RegistryKey(), true)) {
        if (const auto v = reg.TryReadString(QStringLiteral("lat")))
            lat = v->toDouble();
        if (const auto v = reg.TryReadString(QStringLiteral("long")))
            lon = v->toDouble();
        if (const auto v = reg.TryReadInteger(QStringLiteral("zoom")))
            zoom = *v;
        PutWindowAt(this, ReadWindowPlace(reg, WindowPlaceOf(this)));
    }
    // A stored view that no map can show is not used.
    if (!TMapView{lat, lon, zoom}.InRange()) {
        // One bad value discards all three: a good place is not combined with a bad zoom.
        lat = 0;
        lon = 0;
        zoom = map.Zoom();
    }
    // The view is set before the load, so the page request already finds it in the map.
    map.SetView(lat, lon, zoom);
    EdgeBrowser1->load(QUrl(PageUrl()));
}

void TFDriverSnail::SaveView(const TMapView &view)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    WriteMapPlace(reg, view, WindowPlaceOf(this));
}

void TFDriverSnail::SaveGeometry()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    WriteWindowPlace(reg, WindowPlaceOf(this));
}

// Holds back the new map size until the window has been still for half a second. Each resize
// restarts the timer, so dragging an edge ends in one createMap and not in one for every step.
void TFDriverSnail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (dontrefresh)
        return;
    pendingSize = true;
    Timer1->start(500);
}

// The browser's size is read here and not at the resize, so the command carries the final one: 800
// wide and 500 high gives createMap({height:'500px', width:'800px'});
void TFDriverSnail::Timer1Timer()
{
    Timer1->stop();
    if (!pendingSize)
        return;
    pendingSize = false;
    Queue(QStringLiteral("createMap({height:'%1px', width:'%2px'});")
                  .arg(EdgeBrowser1->height())
                  .arg(EdgeBrowser1->width()));
}

void TFDriverSnail::CenterMapTo(double lat, double lon)
{
    // Fixed notation with six decimals keeps exponents out of the script: 0.00001 is sent as
    // 0.000010. QString::arg writes a decimal point whatever the console's locale is.
    Queue(QStringLiteral("relocateMap({lat:%1,lon:%2});").arg(lat, 0, 'f', 6).arg(lon, 0, 'f', 6));
}

void TFDriverSnail::ShowMsgClick()
{
    if (!FQivP)
        return;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node m = FQivP->xml.document_element().append_child("mobmess");
    SetAttr(m, "command", "list");
    SetAttr(m, "drno", QString::number(currentDriver));
    SetAttr(m, "bday", QString::number(DayNumber(currentDate)));
    QPointer<TFDriverSnail> self(this);
    const TReplyJudgement j =
        SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // The window may go while the request waits for its reply, so `self` is tested before any
    // member is used.
    if (!self)
        return;
    // Refused is not a day without messages: said, the map left as it is.
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The driver's messages of the day could not be read."), j.reason));
        return;
    }
    // Takes the first element below the root and skips other nodes before it. With none, `list`
    // ends as a null node, whose first_child is null as well, and the loop below does not run.
    pugi::xml_node list = FQivP->xml.document_element().first_child();
    while (list && list.type() != pugi::node_element)
        list = list.next_sibling();
    // One copy of the trail serves all the messages, so an index from PointNear fits the vector it
    // is used on even if a new trail is set meanwhile.
    const std::vector<TLocation> points = map.Points();
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        TMessageDot dot;
        dot.stamp = GetAttrDateTime(e, "stamp");
        dot.book = GetAttrInt(e, "book");
        dot.fromdrno = GetAttrInt(e, "fromdrno");
        dot.text = GetNodeText(e);
        // A message is placed by its time alone: it takes the position of the trail point
        // PointNear finds, and gets no dot when the answer is -1.
        const int at = PointNear(points, dot.stamp);
        if (at >= 0)
            Queue(MessageDotCommand(dot, points[size_t(at)]));
    }
}

void TFDriverSnail::Button1Click()
{
    // The printer is on the heap because printing outlasts this method. A cancelled dialog deletes
    // it here; otherwise PrintTo takes it over.
    auto *printer = new QPrinter(QPrinter::HighResolution);
    QPrintDialog dialog(printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        delete printer;
        return;
    }
    PrintTo(printer);
}

void TFDriverSnail::PrintTo(QPrinter *printer, std::function<void(bool)> done)
{
    // Printing runs on after this returns: the printer goes when it ends.
    connect(
        EdgeBrowser1, &QWebEngineView::printFinished, this,
        [printer, done = std::move(done)](bool ok) {
            delete printer;
            if (done)
                done(ok);
        },
        Qt::SingleShotConnection);
    // Called after the connection is made, so the end of the printing can't be missed. The
    // connection serves once, or a later print would delete this printer a second time.
    EdgeBrowser1->print(printer);
}

void TFDriverSnail::closeEvent(QCloseEvent *event)
{
    SaveGeometry();
    map.viewTaken = nullptr;
    event->accept();
    // A closed window goes (deleted on close, once a request it waits for
    // has returned): the next opening makes a new one.
    if (FDriverSnail == this)
        FDriverSnail = nullptr;
}

// Open runs before FormShow, so the trail is in the map before the page first polls. A window
// already visible gets the new trail through its next poll, with no page load and no return to the
// stored view.
void ShowDriverSnailWindow(int drno, TDateTime date, const QString &caption, std::vector<TLocation> points)
{
    const bool created = !FDriverSnail;
    if (created)
        FDriverSnail = new TFDriverSnail();
    TFDriverSnail *w = FDriverSnail;
    w->Open(drno, date, caption, std::move(points));
    if (!w)
        return;
    if (created || !w->isVisible()) {
        w->show();
        w->FormShow();
    }
    BringToFront(w);
}

void RegisterDriverSnail()
{
    // Has to run before the entry is first used to open the window.
    ShowDriverSnail = &ShowDriverSnailWindow;
}

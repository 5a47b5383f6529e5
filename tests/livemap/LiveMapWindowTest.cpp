// The live map window on the demo site, drawn by the project's map script in
// a headless browser: queued markers reach the page's model, a marker click
// selects the driver, the demo roster, customers and jobs are drawn, a driver
// move and a deleted job reach the page; and the window's own behaviour
// (stored view, saved views, address search, control sizes, Ctrl+M).
#include "SettingsUnwritten.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "../maps/MapHttp.h"
#include "Readability.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TurnSlice.h"
#include "frames/mapbridge/MapText.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/map/MapWarmUp.h"
#include "screens/map/TFAddressErrors.h"
#include "screens/map/TFMapMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QWebEngineHistory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

namespace {

class LiveMapTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        RegisterLiveMap();
        SetAllChannels(true); // the despatcher's channels: every one
        MakeMainWindow();
        window->onToggleLiveMap = ToggleLiveMap;
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        if (FMapMain)
            FMapMain->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenServices.onShowMapMain = nullptr;
        ScreenServices.onMapMoveTo = nullptr;
        CloseMainWindow();
        SetAllChannels(false);
        MainWindowServerTest::TearDown();
    }

    // Runs a script in the page and returns its value.
    static QVariant Js(const QString &script)
    {
        auto out = std::make_shared<std::pair<bool, QVariant>>();
        FMapMain->EdgeBrowser1->page()->runJavaScript(script, [out](const QVariant &v) { *out = {true, v}; });
        WaitFor([out] { return out->first; }, 10000);
        return out->second;
    }
    static bool WaitForJs(const QString &condition, int ms = 30000)
    {
        return WaitFor([&] { return FMapMain && Js(condition).toBool(); }, ms);
    }
    // Stops the page taking the queued commands, so that a check of the queue
    // across code that lets events in (a progress box, a geocoder request)
    // sees all of them. The page polls one at a time: once a poll is held,
    // none is under way.
    static bool HoldPagePolls()
    {
        Js(QStringLiteral("window.heldPolls = 0; (function () { var f = window.fetch; window.fetch = function (u, o) {"
                          " if (String(u).indexOf('/updates.php') === 0) { window.heldPolls++; return new Promise(function () {}); }"
                          " return f(u, o); }; })();"));
        return WaitForJs(QStringLiteral("window.heldPolls > 0"));
    }
    // The drivers' home dots among the queued commands (placed or removed):
    // while a step lets events in, the window's timer and the pushed driver
    // list go on queueing the drivers' own markers, which a busy machine lets
    // in more often.
    static QStringList HomeDots(const std::vector<TdriverDetails *> &drivers)
    {
        QStringList out;
        for (const QString &cmd : FMapMain->Bridge().QueuedCommands())
            for (TdriverDetails *dd : drivers)
                for (const char *verb : {"plotDot('", "unplotDot('"})
                    if (cmd.startsWith(QLatin1String(verb) + dd->GetDriverDisplayNumber() + QLatin1String("',")))
                        out << cmd;
        return out;
    }
    // What is wrong with the labels as the page last drew them, empty when
    // nothing: a label outside the map, over another label or over a marker
    // (its own included), or not beside its own marker.
    static QString LabelFaults()
    {
        return Js(QStringLiteral(
                      "(function () { if (!Array.isArray(mapModel.labels)) return 'no labels drawn';"
                      " var f = [], W = innerWidth, H = innerHeight;"
                      " var shown = mapModel.labels.filter(function (l) { return l.shown; });"
                      " function ov(a, b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }"
                      " function gap(a0, a1, b0, b1) { return Math.max(0, Math.max(a0, b0) - Math.min(a1, b1)); }"
                      " shown.forEach(function (a, i) {"
                      "  if (a.x < 0 || a.y < 0 || a.x + a.w > W || a.y + a.h > H) f.push(a.id + ' outside the map');"
                      "  shown.forEach(function (b, j) { if (j > i && ov(a, b)) f.push(a.id + ' over the label of ' + b.id); });"
                      "  mapModel.boxes.forEach(function (b) { if (ov(a, b)) f.push(a.id + ' over the marker of ' + b.kind + ' ' + b.id); });"
                      "  var m = a.box; if (gap(a.x, a.x + a.w, m.x, m.x + m.w) > 12 || gap(a.y, a.y + a.h, m.y, m.y + m.h) > 110)"
                      "   f.push(a.id + ' far from its marker');"
                      " });"
                      " return f.join('; '); })()"))
            .toString();
    }
    static int ShownLabels(const QString &kind)
    {
        return Js(QStringLiteral("mapModel.labels.filter(function (l) { return l.shown && l.kind == '%1'; }).length")
                      .arg(kind))
            .toInt();
    }
    static bool OpenMap()
    {
        ScreenServices.ShowMapMain();
        return FMapMain && WaitFor([] { return FMapMain->pageLoaded; }, 60000) &&
               WaitForJs(QStringLiteral("window.mapModel && mapModel.created && mapModel.polls > 0"));
    }
    // Opens the map with the first page's full redraw (the roster, the
    // customers, the ticked jobs) made at once rather than on the window's
    // refresh tick five seconds after the page loaded, which the demo site's
    // test waits for.
    static bool OpenMapDrawn()
    {
        if (!OpenMap())
            return false;
        if (FMapMain->forcereload)
            FMapMain->Timer1Timer();
        return FMapMain && !FMapMain->forcereload;
    }
    // The window's drawing over and on the page: no full redraw due, no pass
    // over the jobs under way, nothing left in the queue, and a poll since
    // (the page runs a batch as its poll comes back, and polls one at a
    // time). A count of markers is no such sign: it may be reached while a
    // second drawing of the same markers still waits in the queue.
    static bool WaitForDrawTaken(int ms = 40000)
    {
        if (!WaitFor([] {
                return FMapMain && !FMapMain->forcereload && !FMapMain->PlotPasses().Running() &&
                       FMapMain->Bridge().QueueLength() == 0;
            }, ms))
            return false;
        const int polls = Js(QStringLiteral("mapModel.polls")).toInt();
        return WaitForJs(QStringLiteral("mapModel.polls > %1").arg(polls));
    }
};

// A map script host whose answers wait until the test releases them: the map
// page loads its scripts in its head, so it finishes loading only then (a
// page as slow to load as the test needs).
class HeldScriptHost
{
public:
    HeldScriptHost()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray request = s->property("request").toByteArray() + s->readAll();
                    s->setProperty("request", request);
                    if (!request.contains("\r\n\r\n") || m_held.contains(s))
                        return;
                    m_held << s;
                    if (m_released)
                        Answer(s);
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Requests come so far (answered or held).
    int Requests() const { return int(m_held.size()); }
    // Answers from here on wait again.
    void Hold() { m_released = false; }
    void Release()
    {
        m_released = true;
        for (const QPointer<QTcpSocket> &s : std::as_const(m_held))
            if (s && !s->property("answered").toBool())
                Answer(s);
    }

private:
    // The project's map script for its path, an empty script for any other.
    static void Answer(QTcpSocket *s)
    {
        const bool script = s->property("request").toByteArray().startsWith("GET /gmap/");
        const QByteArray body = script ? TMapPageServer::MapScript() : QByteArray();
        s->setProperty("answered", true);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nCache-Control: no-store\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
    bool m_released = false;
};

TEST_F(LiveMapTest, PageDrawsQueuedMarkersAndReportsClicks)
{
    ASSERT_TRUE(OpenMap());
    EXPECT_TRUE(ShellServices.HasLiveMap());
    EXPECT_EQ(FMapMain->gmapVersion->text(), QStringLiteral("gmap19 "));
    EXPECT_EQ(FMapMain->browserVersion->text(), QStringLiteral("Edge Engine "));
    TDriverMarker m;
    m.id = QStringLiteral("T1");
    m.lat = -37.8;
    m.lng = 144.9;
    m.label = QStringLiteral("driver 1");
    m.colour = QStringLiteral("orange");
    FMapMain->Queue(DriverCommand(m, false));
    FMapMain->Queue(QStringLiteral("plotDot('0010401261212', {lat:-37.500000,lon:145.000000,name:' ',color:'magenta'});"));
    FMapMain->Queue(QStringLiteral("plotDot('77', {lat:-37.600000,lon:145.100000,name:'Home',color:'blue'});"));
    FMapMain->Queue(QStringLiteral("addIcon({lat:-37.7,lon:145.2,width:41,height:43,name:'%1',phone:'1',icon:'hollis'});")
                        .arg(MapSafeText(QStringLiteral("O'Brien's"))));
    ASSERT_TRUE(WaitForJs(QStringLiteral("mapModel.drivers['T1'] && mapModel.dots['77'] && "
                                         "mapModel.icons.some(function(i){return i.name==\"O Brien s\";})")));
    EXPECT_EQ(Js(QStringLiteral("mapModel.drivers['T1'].color")).toString(), QStringLiteral("orange"));
    EXPECT_DOUBLE_EQ(Js(QStringLiteral("mapModel.dots['0010401261212'].lat")).toDouble(), -37.5);
    EXPECT_EQ(Js(QStringLiteral("mapModel.dots['0010401261212'].color")).toString(), QStringLiteral("magenta"));
    EXPECT_EQ(Js(QStringLiteral("mapModel.dots['77'].color")).toString(), QStringLiteral("blue"));
    EXPECT_EQ(Js(QStringLiteral("mapModel.errors")).toInt(), 0) << Js(QStringLiteral("mapModel.lastError")).toString().toStdString();

    ASSERT_TRUE(DriverListHandler && !DriverListHandler->driverList.empty());
    const TdriverDetails &dd = *DriverListHandler->driverList.front();
    int selected = 0;
    window->driverDetailsSetDriver = [&](int drno) { selected = drno; };
    Js(QStringLiteral("mapModel.clickDriver('%1')").arg(dd.GetDriverDisplayNumber()));
    EXPECT_TRUE(WaitFor([&] { return selected == dd.drNumber; }, 10000));
    EXPECT_EQ(FMapMain->Timer1->interval(), 50);
    window->driverDetailsSetDriver = nullptr;
}

// Drivers' labels go where they cover no other label and no marker, beside
// their own marker; where a cluster leaves no room a label is left out, and
// pointing at its marker shows it.
TEST_F(LiveMapTest, DriverLabelsCoverNeitherLabelsNorMarkers)
{
    ASSERT_TRUE(OpenMap());
    // Away from the demo's drivers, on the equator, where a pixel east or
    // south is the same fraction of a degree.
    const int zoom = 12;
    Js(QStringLiteral("relocateMap({lat:0.000000,lon:20.000000,zoom:%1});").arg(zoom));
    const double degreesPerPixel = 360.0 / (256.0 * (1 << zoom));
    struct Case {
        const char *name;
        QList<QPoint> at;   // pixels from the map's centre
        bool allShown;      // every label finds a place
    };
    QList<QPoint> row, column, pile;
    for (int i = 0; i < 8; ++i)
        row << QPoint(i * 20, 0);
    for (int i = 0; i < 5; ++i)
        column << QPoint(0, i * 10);
    for (int i = 0; i < 40; ++i)
        pile << QPoint(i % 2, 0);
    const Case cases[] = {
        {"two side by side", {QPoint(0, 0), QPoint(40, 0)}, true},
        {"one above the other", {QPoint(0, 0), QPoint(0, 12)}, true},
        {"a column 10 px apart", column, true},
        {"a row 20 px apart", row, true},
        {"forty in one place", pile, false},
    };
    int drawn = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString plot;
        for (int i = 0; i < drawn; ++i)
            plot += QStringLiteral("unplotDriver('L%1');").arg(i);
        for (int i = 0; i < c.at.size(); ++i)
            plot += QStringLiteral("plotDriver('L%1',{lat:%2,lon:%3,name:'driver %4 Last Update 10:%5',color:'blue'});")
                        .arg(i)
                        .arg(MapNumber(-c.at[i].y() * degreesPerPixel, 6), MapNumber(20.0 + c.at[i].x() * degreesPerPixel, 6))
                        .arg(101 + i)
                        .arg(10 + i);
        drawn = int(c.at.size());
        Js(plot);
        ASSERT_EQ(Js(QStringLiteral("mapModel.view.zoom")).toInt(), zoom);
        const QString faults = LabelFaults();
        EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
        const int shown = ShownLabels(QStringLiteral("driver"));
        if (c.allShown)
            EXPECT_EQ(shown, c.at.size());
        else
            EXPECT_LT(shown, c.at.size());
        EXPECT_GT(shown, 0);
    }
    // A label left out shows, boxed, while its marker is pointed at.
    const QString hidden = Js(QStringLiteral(
                                  "(function () { var l = mapModel.labels.filter(function (l) { return !l.shown; })[0];"
                                  " return l ? l.id : ''; })()"))
                               .toString();
    ASSERT_FALSE(hidden.isEmpty());
    Js(QStringLiteral("(function () { var b = mapModel.boxes.filter(function (b) { return b.kind == 'driver'; }).pop();"
                      " document.getElementById('mapcanvas').dispatchEvent(new MouseEvent('mousemove', {bubbles: true,"
                      " clientX: b.x + b.w / 2, clientY: b.y + b.h / 2})); })()"));
    EXPECT_TRUE(Js(QStringLiteral("mapModel.hover")).toString().startsWith(QStringLiteral("driver:L")));
    EXPECT_EQ(Js(QStringLiteral("mapModel.errors")).toInt(), 0) << Js(QStringLiteral("mapModel.lastError")).toString().toStdString();
}

// A new demo workstation's map opens on the demo's area (the view demo.sh
// stores): every driver round Melbourne is on the map, whole, and their
// labels cover neither each other nor the markers.
TEST_F(LiveMapTest, TheDemoViewShowsTheDemosDrivers)
{
    QFile script(QStringLiteral(DEMO_SCRIPT));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly | QIODevice::Text));
    const auto seeded = QRegularExpression(QStringLiteral("\\n\\s*mapview='lat=(\\S+) long=(\\S+) zoom=(\\d+)'"))
                            .match(QString::fromUtf8(script.readAll()));
    ASSERT_TRUE(seeded.hasMatch()) << "the demo's map view";
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\frmMap"), true));
        reg.WriteString(QStringLiteral("lat"), seeded.captured(1));
        reg.WriteString(QStringLiteral("long"), seeded.captured(2));
        reg.WriteInteger(QStringLiteral("zoom"), seeded.captured(3).toInt());
    }
    ASSERT_TRUE(OpenMapDrawn());
    ASSERT_EQ(Js(QStringLiteral("mapModel.view.zoom")).toInt(), seeded.captured(3).toInt());
    // The first page's full drawing done and taken by the page.
    ASSERT_TRUE(WaitForDrawTaken());
    const QJsonArray drivers =
        QJsonDocument::fromJson(Js(QStringLiteral("JSON.stringify(mapModel.boxes.filter(function (b) {"
                                                  " return b.kind == 'driver' && mapModel.drivers[b.id]; }).map(function (b) {"
                                                  " var d = mapModel.drivers[b.id]; return {id: b.id, lat: d.lat,"
                                                  " lon: d.lon, x: b.x, y: b.y, w: b.w, h: b.h}; }))"))
                                    .toString()
                                    .toUtf8())
            .array();
    const QSize page(Js(QStringLiteral("innerWidth")).toInt(), Js(QStringLiteral("innerHeight")).toInt());
    int melbourne = 0;
    for (const QJsonValue &v : drivers) {
        const QJsonObject d = v.toObject();
        // Melbourne's drivers (the demo's other company drives round Sydney).
        if (d[QStringLiteral("lat")].toDouble() > -36.5)
            continue;
        ++melbourne;
        const QRectF box(d[QStringLiteral("x")].toDouble(), d[QStringLiteral("y")].toDouble(),
                         d[QStringLiteral("w")].toDouble(), d[QStringLiteral("h")].toDouble());
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(page)).contains(box))
            << "driver " << d[QStringLiteral("id")].toString().toStdString() << " at "
            << d[QStringLiteral("lat")].toDouble() << ", " << d[QStringLiteral("lon")].toDouble() << " is drawn at "
            << box.x() << ", " << box.y() << " on a map of " << page.width() << " by " << page.height();
    }
    EXPECT_GE(melbourne, 20);
    const QString faults = LabelFaults();
    EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
    EXPECT_GT(ShownLabels(QStringLiteral("driver")), 0);
}

TEST_F(LiveMapTest, DemoSiteIsDrawnAndKeptLive)
{
    ASSERT_TRUE(OpenMap());
    // The first load asks for a full redraw: the roster and the customers,
    // each customer once.
    ASSERT_TRUE(WaitForDrawTaken());
    ASSERT_GT(Js(QStringLiteral("Object.keys(mapModel.drivers).length")).toInt(), 0);
    ASSERT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
    EXPECT_EQ(Js(QStringLiteral("mapModel.errors")).toInt(), 0);
    // Jobs: the pick-ups of the day's near jobs.
    FMapMain->PlotJobs->setChecked(true);
    FMapMain->PlotAllocated->setChecked(true);
    ASSERT_TRUE(WaitForJs(QStringLiteral("Object.keys(mapModel.dots).length > 0")));
    const QString dotId = Js(QStringLiteral("Object.keys(mapModel.dots)[0]")).toString();
    ASSERT_EQ(dotId.size(), 13);
    // A deleted job leaves the page.
    ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>")
                                    .arg(dotId.left(6).toInt())
                                    .arg(dotId.mid(6).toInt())));
    EXPECT_TRUE(WaitForJs(QStringLiteral("!mapModel.dots['%1']").arg(dotId)));
    // A driver's move reaches the page.
    const QString before = Js(QStringLiteral("JSON.stringify(Object.keys(mapModel.drivers).map(function(k){"
                                             "var d=mapModel.drivers[k];return [k,d.lat,d.lon];}))")).toString();
    ASSERT_TRUE(server->control(QStringLiteral("<driverwalk steps=\"1\"/>")));
    EXPECT_TRUE(WaitFor([&] {
        return Js(QStringLiteral("JSON.stringify(Object.keys(mapModel.drivers).map(function(k){"
                                 "var d=mapModel.drivers[k];return [k,d.lat,d.lon];}))")).toString() != before;
    }, 30000));
    // The rank board and the options panel, for the grab.
    FMapMain->VacantCars->setChecked(true);
    QTest::mouseClick(FMapMain->DisplayHideOptions, Qt::LeftButton);
    EXPECT_EQ(FMapMain->OptionsPanel->width(), FMapMain->optionsPanelWidth);
    FMapMain->Queue(QStringLiteral("relocateMap({lat:-37.850000,lon:145.000000,zoom:10});"));
    EXPECT_TRUE(WaitForJs(QStringLiteral("mapModel.view.zoom == 10")));
    SaveGrab(FMapMain, QStringLiteral("livemap"), 1500);
    ExpectReadable(FMapMain->Panel3, "live map title bar");
}

// "Apply" of the icon size loads the page afresh: the drivers, the customers
// and the jobs the ticked options plot come back on it.
TEST_F(LiveMapTest, ApplyingTheIconSizeDrawsThePageAgain)
{
    ASSERT_TRUE(OpenMapDrawn());
    ASSERT_TRUE(WaitForDrawTaken());
    ASSERT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
    FMapMain->PlotJobs->setChecked(true);
    FMapMain->PlotAllocated->setChecked(true);
    FMapMain->PlotDeliveries->setChecked(true);
    ASSERT_TRUE(WaitForJs(QStringLiteral("Object.keys(mapModel.dots).length > 0")));
    const int plotted = FMapMain->dots.Count();
    ASSERT_GT(plotted, 0);
    // The first page's full drawing done and taken by the page: every driver it shows.
    ASSERT_TRUE(WaitForDrawTaken());
    const int drivers = Js(QStringLiteral("Object.keys(mapModel.drivers).length")).toInt();
    ASSERT_GT(drivers, 10);
    // No refresh tick comes to the rescue: the reloaded page is drawn whole
    // as soon as it has loaded, every driver with it.
    FMapMain->Timer1->setInterval(600000);
    Js(QStringLiteral("window.beforeApply = true;"));
    FMapMain->SpinEdit1->setValue(40);
    QTest::mouseClick(FMapMain->Button1, Qt::LeftButton);
    ASSERT_TRUE(WaitForJs(QStringLiteral("!window.beforeApply && window.mapModel && mapModel.created"), 40000));
    ASSERT_TRUE(WaitForDrawTaken());
    EXPECT_EQ(Js(QStringLiteral("Object.keys(mapModel.drivers).length")).toInt(), drivers);
    EXPECT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
    EXPECT_EQ(Js(QStringLiteral("mapModel.options.imageWidth")).toInt(), 40);
    // Every dot the console placed afresh is on the reloaded page. (Their
    // number may differ from the first page's: the jobs near their time
    // change as the minutes pass.)
    EXPECT_GT(Js(QStringLiteral("Object.keys(mapModel.dots).length")).toInt(), 0);
    EXPECT_EQ(Js(QStringLiteral("Object.keys(mapModel.dots).length")).toInt(), FMapMain->dots.Count());
    ExpectReadable(FMapMain->Panel3, "live map title bar after Apply");
}

// The customers' read refused in each form when the page is drawn afresh:
// said with the reason, and no customer is drawn on the fresh page until a
// read the server answers.
TEST_F(LiveMapTest, CustomersNotReadAreSaidAndNotDrawn)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    ASSERT_TRUE(OpenMapDrawn());
    ASSERT_TRUE(WaitForDrawTaken());
    ASSERT_GT(Js(QStringLiteral("Object.keys(mapModel.drivers).length")).toInt(), 0);
    ASSERT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
    ASSERT_EQ(answers.count(), 0);
    FMapMain->Timer1->setInterval(600000);
    const QString sentence = QStringLiteral("The customers' locations could not be read.\r\n");
    struct Case { const char *form, *reason; };
    const Case cases[] = {
        {"status=\"LOCKED\" reason=\"Customers locked\"", "Customers locked"},
        // (The list reads its section, not its STATUS: one without STATUS is read.)
        {"status=\"FAILED\" reason=\"Customers locked\"", "Customers locked"},
        {"form=\"nosection\"", "the server's reply has no \"gpscustomerlist\" section"},
        {"form=\"commanderror\" reason=\"Customers locked\"", "Customers locked"},
        {"", ""},   // read again: drawn again
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        const bool refused = *c.form != 0;
        answers.clear();
        server->clearRequests();
        if (refused) {
            ASSERT_TRUE(server->control(
                QStringLiteral("<refuse module=\"despatch\" element=\"gpscustomerlist\" %1/>").arg(QLatin1String(c.form))));
        }
        const QString mark = QStringLiteral("window.round%1").arg(++round);
        Js(mark + QStringLiteral(" = true;"));
        FMapMain->SpinEdit1->setValue(40 + round % 2);
        QTest::mouseClick(FMapMain->Button1, Qt::LeftButton);
        ASSERT_TRUE(WaitForJs(QStringLiteral("!%1 && window.mapModel && mapModel.created && "
                                             "Object.keys(mapModel.drivers).length > 0").arg(mark), 40000));
        ASSERT_TRUE(WaitForDrawTaken());
        EXPECT_EQ(CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<gpscustomerlist")), 1);
        if (refused) {
            EXPECT_EQ(answers.texts(), QStringList{sentence + QLatin1String(c.reason)});
            EXPECT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 0);
        } else {
            EXPECT_EQ(answers.count(), 0);
            EXPECT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
        }
    }
}

// A page slow to load, the first and the one "Apply" of the icon size loads
// afresh: the window's refresh tick comes while the browser still loads it,
// and the load asks for the full drawing. The customers are asked for once
// and each is drawn once (an icon drawn again is a second icon on the page,
// not the first one replaced).
TEST_F(LiveMapTest, APageSlowToLoadIsDrawnOnce)
{
    HeldScriptHost host;
    {
        TRegistry reg(RegistryRoot);
        ASSERT_TRUE(reg.OpenKey(WorkstationKey(), true));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("MapScriptHost"), host.Base()));
    }
    const auto ownScriptAgain = qScopeGuard([] {
        TRegistry reg(RegistryRoot);
        if (reg.OpenKey(WorkstationKey(), false))
            reg.DeleteValue(QStringLiteral("MapScriptHost"));
    });
    int ticks = 0;
    // Loads the page as `load` does, the window's tick coming once the
    // browser has asked for the page's script and waits for it.
    const auto loadSlowly = [&](const std::function<void()> &load) {
        host.Hold();
        const int asked = host.Requests();
        server->clearRequests();
        load();
        ASSERT_TRUE(FMapMain);
        ASSERT_TRUE(WaitFor([&] { return host.Requests() > asked; }, 30000));
        const int ticked = ticks;
        ASSERT_TRUE(WaitFor([&] { return ticks > ticked; }, 30000));
        host.Release();
    };
    ASSERT_NO_FATAL_FAILURE(loadSlowly([&] {
        ScreenServices.ShowMapMain();
        if (FMapMain)
            QObject::connect(FMapMain->Timer1, &QTimer::timeout, FMapMain, [&ticks] { ++ticks; });
    }));
    ASSERT_TRUE(WaitFor([] { return FMapMain->pageLoaded; }, 60000));
    ASSERT_TRUE(WaitForJs(QStringLiteral("window.mapModel && mapModel.created && mapModel.polls > 0")));
    // The load's full drawing at once, not on the tick five seconds on.
    if (FMapMain->forcereload)
        FMapMain->Timer1Timer();
    ASSERT_TRUE(WaitForDrawTaken());
    EXPECT_GT(Js(QStringLiteral("Object.keys(mapModel.drivers).length")).toInt(), 0);
    EXPECT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
    EXPECT_EQ(CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<gpscustomerlist")), 1);
    EXPECT_EQ(Js(QStringLiteral("mapModel.errors")).toInt(), 0) << Js(QStringLiteral("mapModel.lastError")).toString().toStdString();

    // "Apply", the window ticking every 50 ms as it does after a marker
    // click: the reloaded page is drawn once, as it loads.
    FMapMain->Timer1->setInterval(50);
    Js(QStringLiteral("window.beforeApply = true;"));
    FMapMain->SpinEdit1->setValue(FMapMain->SpinEdit1->value() + 1);
    ASSERT_NO_FATAL_FAILURE(loadSlowly([] { QTest::mouseClick(FMapMain->Button1, Qt::LeftButton); }));
    ASSERT_TRUE(WaitForJs(QStringLiteral("!window.beforeApply && window.mapModel && mapModel.created && mapModel.polls > 0"),
                          60000));
    ASSERT_TRUE(WaitForDrawTaken());
    EXPECT_EQ(Js(QStringLiteral("mapModel.icons.length")).toInt(), 2);
    EXPECT_EQ(CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<gpscustomerlist")), 1);
}

// A refresh tick put off to a later turn (its own was taken) is dropped
// once a refresh has run meanwhile: the full redraw is made once, its
// customers' request alone on the link (the tick, run inside the redraw,
// found the link busy and said so, or drew the customers a second time).
TEST_F(LiveMapTest, ARefreshPutOffIsNotMadeInsideTheNextOne)
{
    ASSERT_TRUE(OpenMapDrawn());
    ASSERT_TRUE(WaitForDrawTaken());
    FMapMain->Timer1->stop();
    server->clearRequests();
    FMapMain->forcereload = true;
    // This turn's pass taken: the tick waits for a later turn.
    TTurnSlice::Room();
    FMapMain->TimedRefresh();
    FMapMain->Timer1Timer();
    ASSERT_TRUE(WaitForDrawTaken());
    EXPECT_EQ(CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<gpscustomerlist")), 1);

}

// The title bar's two activity pictures take turns in their own place: the
// one that grows covers neither the other nor the engine's caption beside
// them, not even before the window's layout has had a turn of the event loop
// (a look at the bar then found the caption covered).
TEST_F(LiveMapTest, ActivityPicturesTakeTurnsInTheirOwnPlace)
{
    ScreenServices.ShowMapMain();
    ASSERT_TRUE(FMapMain);
    // The page has not polled yet: the first flip is this one.
    ASSERT_EQ(FMapMain->ActivityFlips(), 0);
    FMapMain->Activity();
    ASSERT_EQ(FMapMain->ActivityFlips(), 1);
    QList<QWidget *> shown;
    for (QObject *o : FMapMain->Panel3->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->isVisible() && !w->geometry().isEmpty())
            shown << w;
    const auto name = [](QWidget *w) {
        const auto *label = qobject_cast<QLabel *>(w);
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()),
                                                label ? label->text() : w->objectName()).toStdString();
    };
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << name(shown[i]) << " covers " << name(shown[j]);
}

TEST_F(LiveMapTest, WindowBehaviour)
{
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\frmMap"), true));
        reg.WriteString(QStringLiteral("lat"), QStringLiteral("-33.870000"));
        reg.WriteString(QStringLiteral("long"), QStringLiteral("151.210000"));
        reg.WriteInteger(QStringLiteral("zoom"), 12);
        reg.WriteInteger(QStringLiteral("width"), 900);
        reg.WriteInteger(QStringLiteral("height"), 600);
        reg.WriteInteger(QStringLiteral("left"), 40);
        reg.WriteInteger(QStringLiteral("top"), 30);
        reg.WriteInteger(QStringLiteral("imagesize"), 40);
        TRegistry zoom(HKEY_CURRENT_USER);
        zoom.DeleteKey(TFQivDespatch::UserKey() + QStringLiteral("\\mapzoom4"));
    }
    ASSERT_TRUE(OpenMap());
    EXPECT_EQ(FMapMain->size(), QSize(900, 600));
    EXPECT_EQ(FMapMain->SpinEdit1->value(), 40);
    EXPECT_TRUE(FMapMain->ShowAllDrivers->isChecked());
    EXPECT_TRUE(FMapMain->HideLoggedOffDrivers->isChecked());
    // The page starts at the stored view.
    EXPECT_DOUBLE_EQ(Js(QStringLiteral("mapModel.options.lat")).toDouble(), -33.87);
    EXPECT_EQ(Js(QStringLiteral("mapModel.options.imageWidth")).toInt(), 40);

    // From here the queue is read back: the page's polls (which take the
    // queue on the bridge's own thread, and report the page's view over the
    // one set below) are held.
    ASSERT_TRUE(HoldPagePolls());
    TMapPageServer &bridge = FMapMain->Bridge();
    const auto queuedAfter = [&](const std::function<void()> &act) {
        bridge.ClearQueue();
        act();
        return bridge.QueuedCommands();
    };
    // Saved views: right click stores the view, left click relocates.
    bridge.SetView({-33.87, 151.21, 12});
    QTest::mouseClick(FMapMain->SavedMap[2], Qt::RightButton);
    EXPECT_EQ(queuedAfter([] { QTest::mouseClick(FMapMain->SavedMap[2], Qt::LeftButton); }),
              QStringList{QStringLiteral("relocateMap({lat:-33.870000,lon:151.210000,zoom:12});")});
    {
        ScriptedMessageAnswerer answers{MsgResult::Ok};
        EXPECT_TRUE(queuedAfter([] { QTest::mouseClick(FMapMain->SavedMap[3], Qt::LeftButton); }).isEmpty());
        EXPECT_EQ(answers.last().text, QStringLiteral("Nothing saved in position 4"));
    }
    // Address search.
    struct Search {
        const char *street, *town, *expected;
    };
    DefaultCountry = QStringLiteral("Australia");
    const Search searches[] = {
        {"1 Main St", "", "findLocation({where:'1 Main St, Australia'});"},
        {"1 Main St", "Lara", "findLocation({where:'1 Main St, Lara, Australia'});"},
        {"", "Lara", "findLocation({where:'Lara, Australia'});"},
        {"O'Neil's Rd", "", "findLocation({where:'O Neil s Rd, Australia'});"},
    };
    for (const Search &s : searches) {
        FMapMain->Edit1->setText(QString::fromLatin1(s.street));
        FMapMain->Edit2->setText(QString::fromLatin1(s.town));
        EXPECT_EQ(queuedAfter([] { QTest::keyClick(FMapMain->Edit1, Qt::Key_Return); }),
                  QStringList{QString::fromLatin1(s.expected)});
    }
    // Emptying an edit clears the street.
    EXPECT_EQ(queuedAfter([] { FMapMain->Edit1->clear(); }), QStringList{QStringLiteral("deleteStreet();")});
    // Control sizes.
    EXPECT_EQ(queuedAfter([] {
                  for (int i = 0; i < 3; ++i)
                      QTest::mouseDClick(FMapMain->Label2, Qt::LeftButton);
              }),
              (QStringList{QStringLiteral("createMap({control:'small'});"), QStringLiteral("createMap({control:'normal'});"),
                           QStringLiteral("createMap({control:'tiny'});")}));
    // Ctrl+M hides the window and shows it again with the boxes ticked anew.
    FMapMain->ShowAllDrivers->setChecked(false);
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(FMapMain->isVisible());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(FMapMain->isVisible());
    EXPECT_TRUE(FMapMain->ShowAllDrivers->isChecked());
    // The highlight ends on the timer once 31 seconds have passed.
    TdriverDetails *dd = DriverListHandler->driverList.front().get();
    dd->drUpdated = ServerNow();
    ASSERT_TRUE(ScreenServices.MapMoveTo(-37.0, 145.0, dd, true));
    EXPECT_EQ(FMapMain->LastRedDriver, dd->drNumber);
    FMapMain->lastRedTime = Now() - 20.0 / 86400.0;
    FMapMain->redDriverTimerTimer();
    EXPECT_EQ(FMapMain->LastRedDriver, dd->drNumber);
    EXPECT_TRUE(FMapMain->redDriverTimer->isActive());
    FMapMain->lastRedTime = Now() - 31.0 / 86400.0;
    FMapMain->redDriverTimerTimer();
    EXPECT_EQ(FMapMain->LastRedDriver, 0);
    // Closing clears the hooks.
    FMapMain->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ShellServices.HasLiveMap());
}

// Opening the window reads its stored view and place and writes nothing as
// it opens: its key is not made and the settings files keep their bytes
// (the page's own poll later stores the view it shows).
TEST_F(LiveMapTest, OpeningWritesNoSettings)
{
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch\\Other"), true));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("kept"), 1));
    }
    const TSettingsFiles before;
    ScreenServices.ShowMapMain();
    ASSERT_TRUE(FMapMain);
    EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(TFQivDespatch::UserKey() + QStringLiteral("\\frmMap")));
    EXPECT_EQ(before.Changed(), "");
}

// A stored view that no map can show (as a poll of "nan" once left it) is
// not used: the page opens at the start view and the map appears; such a
// poll now is not taken nor stored.
TEST_F(LiveMapTest, AViewNoMapCanShowIsNeitherUsedNorStored)
{
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\frmMap"), true));
        reg.WriteString(QStringLiteral("lat"), QStringLiteral("nan"));
        reg.WriteString(QStringLiteral("long"), QStringLiteral("nan"));
        reg.WriteInteger(QStringLiteral("zoom"), 12);
    }
    ASSERT_TRUE(OpenMap()) << "the map appears";
    EXPECT_TRUE(Js(QStringLiteral("Number.isFinite(mapModel.options.lat) && Number.isFinite(mapModel.options.lon)")).toBool());
    EXPECT_DOUBLE_EQ(Js(QStringLiteral("mapModel.options.lat")).toDouble(), 0.0);
    TMapPageServer &bridge = FMapMain->Bridge();
    ASSERT_TRUE(WaitFor([&] {
        TRegistry reg(HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly(TFQivDespatch::UserKey() + QStringLiteral("\\frmMap")) &&
               reg.ReadString(QStringLiteral("lat")) != QStringLiteral("nan");
    })) << "the page's own poll stores its view";
    // A map script from a script host adds no key to its requests: the
    // browser sends the page's cookie with them.
    Js(QStringLiteral("window.bare = 0; fetch('/updates.php', {cache: 'no-store'})"
                      ".then(function (r) { window.bare = r.status; });"));
    EXPECT_TRUE(WaitForJs(QStringLiteral("window.bare === 200")));
    // The key's cookie stays in memory: the browser keeps no cookie file.
    EXPECT_EQ(FMapMain->EdgeBrowser1->page()->profile()->persistentCookiesPolicy(),
              QWebEngineProfile::NoPersistentCookies);
    HoldPagePolls();
    const TMapView before = bridge.View();
    MapGet(bridge, "/updates.php?lat=nan&lon=nan&zoom=4");
    EXPECT_EQ(bridge.View(), before);
    EXPECT_FALSE(QString::fromUtf8(MapGet(bridge, "/zoomap.php?apikey=k")).contains(QStringLiteral("nan")));
    ExpectReadable(FMapMain, "live map");
}

// Drivers' homes: from the comment without a request, through the geocoder
// (with one repeat after a failure), unplaceable (listed in the address
// errors dialog), an answer that is not XML (not counted), and unticking
// removes exactly the dots placed.
TEST_F(LiveMapTest, DriversHomes)
{
    ASSERT_TRUE(OpenMap());
    WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
    ASSERT_GE(DriverListHandler->driverList.size(), 4u);
    std::vector<TdriverDetails *> d;
    for (const auto &dd : DriverListHandler->driverList) {
        dd->visible = false;
        dd->homelat = dd->homelong = 0;
        dd->plottedDot = dd->addressError = false;
        if (d.size() < 4)
            d.push_back(dd.get());
    }
    const auto prepare = [](TdriverDetails *dd, const char *comment, const char *address, const char *pcode) {
        dd->visible = true;
        dd->drComment = QString::fromLatin1(comment);
        dd->drAddress = QString::fromLatin1(address);
        dd->drpcode = QString::fromLatin1(pcode);
    };
    prepare(d[0], "Keys at depot\nLAT: -37.9 LONG:145.1", "1 Nowhere Lane", "3999");
    prepare(d[1], "", "12 Foundry Road", "3175");
    prepare(d[2], "", "1 Nowhere Lane", "3999");
    ASSERT_TRUE(server->control(QStringLiteral("<webfail path=\"/search.php\" how=\"close\"/>")));
    ASSERT_TRUE(HoldPagePolls());
    TMapPageServer &bridge = FMapMain->Bridge();
    const auto homeDots = [&] { return HomeDots(d); };
    bridge.ClearQueue();
    FMapMain->driversHomes->setChecked(true);
    const QStringList placed = homeDots();
    const auto home = [](TdriverDetails *dd, const char *lat, const char *lon) {
        return QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:'%4',color:'blue'});")
            .arg(dd->GetDriverDisplayNumber(), QLatin1String(lat), QLatin1String(lon), MapSafeText(dd->drname));
    };
    EXPECT_EQ(placed, (QStringList{home(d[0], "-37.900000", "145.100000"), home(d[1], "-37.982100", "145.215300")}));
    EXPECT_TRUE(d[2]->addressError);
    EXPECT_FALSE(d[0]->addressError || d[1]->addressError);
    EXPECT_TRUE(FMapMain->driversHomes->isEnabled());
    EXPECT_FALSE(FMapMain->showFailedAddresses->isHidden());
    {
        TFAddressErrors dialog(FMapMain);
        dialog.show();
        ASSERT_EQ(dialog.ListView->topLevelItemCount(), 1);
        EXPECT_EQ(dialog.ListView->topLevelItem(0)->text(0), QString(d[2]->drno));
        EXPECT_EQ(dialog.ListView->topLevelItem(0)->text(2), QStringLiteral("1 Nowhere Lane 3999"));
        ExpectReadable(&dialog, "driver address errors");
    }
    // Unticking removes the placed homes only.
    bridge.ClearQueue();
    FMapMain->driversHomes->setChecked(false);
    const QStringList removed = homeDots();
    ASSERT_EQ(removed.size(), 2);
    EXPECT_TRUE(removed[0].startsWith(QStringLiteral("unplotDot('%1', {lat:-37.900000").arg(d[0]->GetDriverDisplayNumber())));
    // A geocoder answer that is not XML: no dot, not counted as failed.
    for (TdriverDetails *dd : d)
        dd->visible = false;
    prepare(d[3], "", "8 Clarendon Street", "3205");
    d[3]->addressError = false;
    ASSERT_TRUE(server->control(QStringLiteral("<webreply path=\"/search.php\">not xml</webreply>")));
    bridge.ClearQueue();
    FMapMain->driversHomes->setChecked(true);
    EXPECT_TRUE(homeDots().isEmpty()) << bridge.QueuedCommands().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(d[3]->addressError);
    // Placed later without the fault.
    FMapMain->driversHomes->setChecked(false);
    FMapMain->driversHomes->setChecked(true);
    EXPECT_EQ(homeDots(), QStringList{home(d[3], "-37.832400", "144.957200")})
        << bridge.QueuedCommands().join(QLatin1Char('\n')).toStdString();
    WebServiceHost.clear();
}

// A home address holding the characters a web query gives meaning to ("#",
// "?", "=", "%", "&") or letters beyond ASCII reaches the geocoder whole.
TEST_F(LiveMapTest, DriversHomeAddressesReachTheGeocoderWhole)
{
    ASSERT_TRUE(OpenMap());
    WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
    ASSERT_GE(DriverListHandler->driverList.size(), 1u);
    for (const auto &dd : DriverListHandler->driverList)
        dd->visible = false;
    TdriverDetails *dd = DriverListHandler->driverList.front().get();
    struct Case {
        QString address;
        QString asked; // what the geocoder reads
    };
    const Case cases[] = {
        {QStringLiteral("Unit 3 #12 Foundry Road"), QStringLiteral("Unit 3 #12 Foundry Road 3175")},
        {QStringLiteral("Lot 5? Rate=100% Road"), QStringLiteral("Lot 5? Rate=100% Road 3175")},
        {QStringLiteral("7 Smith & Co Lane"), QStringLiteral("7 Smith Co Lane 3175")},
        {QStringLiteral("2 Caf\u00e9 Parade"), QStringLiteral("2 Caf\u00e9 Parade 3175")},
    };
    // The page's polls would take the queue away on the bridge's own thread
    // at any moment; held, the queue keeps all that each step added.
    ASSERT_TRUE(HoldPagePolls());
    TMapPageServer &bridge = FMapMain->Bridge();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        server->query(QStringLiteral("INSERT INTO addressbook(address, lat, lon) VALUES('%1', '-37.5', '145.5')")
                          .arg(c.asked));
        dd->visible = true;
        dd->drComment.clear();
        dd->drAddress = c.address;
        dd->drpcode = QStringLiteral("3175");
        dd->homelat = dd->homelong = 0;
        dd->plottedDot = dd->addressError = false;
        server->clearRequests();
        bridge.ClearQueue();
        FMapMain->driversHomes->setChecked(true);
        const auto asked = WebRequestsTo(*server, QStringLiteral("/search.php"));
        ASSERT_FALSE(asked.isEmpty());
        QString q;
        for (const auto &f : asked.first().fields)
            if (f.first == QLatin1String("q"))
                q = f.second;
        EXPECT_EQ(q.simplified(), c.asked);
        EXPECT_EQ(HomeDots({dd}),
                  QStringList{QStringLiteral("plotDot('%1', {lat:-37.500000,lon:145.500000,name:'%2',color:'blue'});")
                                  .arg(dd->GetDriverDisplayNumber(), MapSafeText(dd->drname))})
            << bridge.QueuedCommands().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(dd->addressError);
        FMapMain->driversHomes->setChecked(false);
    }
    WebServiceHost.clear();
}

// The job dots among the queued commands, without their colours (a pass
// reads the clock as it starts, and a colour turns with the minutes).
QStringList JobDotCommands(const QStringList &commands)
{
    static const QRegularExpression jobDot(QStringLiteral("^(un)?plotDot\\('\\d{13}(\\d{2})?'"));
    static const QRegularExpression colour(QStringLiteral(",color:'[a-z]+'"));
    QStringList out;
    for (const QString &c : commands)
        if (jobDot.match(c).hasMatch())
            out << QString(c).remove(colour);
    return out;
}

// A pass over every job runs in slices across turns of the event loop: the
// first slice's dots are queued at once, and the page gets the commands, in
// the order and at the places, the whole pass in one go gives.
TEST_F(LiveMapTest, APassInSlicesQueuesWhatTheWholePassQueues)
{
    ASSERT_TRUE(OpenMapDrawn());
    // The first load's full redraw done; no refresh tick starts another.
    ASSERT_TRUE(WaitFor([] { return !FMapMain->forcereload; }, 30000));
    FMapMain->Timer1->stop();
    ASSERT_TRUE(HoldPagePolls());
    TMapPageServer &bridge = FMapMain->Bridge();
    TMapPlotPasses &passes = FMapMain->PlotPasses();
    for (QCheckBox *b : {FMapMain->PlotJobs, FMapMain->PlotAllocated, FMapMain->PlotDeliveries}) {
        const QSignalBlocker hold(b);
        b->setChecked(true);
    }
    // Whole: both passes to their end at once.
    FMapMain->dots.Clear();
    bridge.ClearQueue();
    FMapMain->PlotJobsClick();
    FMapMain->PlotDeliveriesClick();
    passes.Finish();
    const QStringList whole = JobDotCommands(bridge.QueuedCommands());
    const int dots = FMapMain->dots.Count();
    ASSERT_GT(whole.size(), 20);
    // In slices of one job each.
    passes.sliceNs = 0;
    FMapMain->dots.Clear();
    bridge.ClearQueue();
    const int slicesBefore = passes.Slices();
    FMapMain->PlotJobsClick();
    FMapMain->PlotDeliveriesClick();
    EXPECT_TRUE(passes.Running());
    // The first dots reach the queue while the passes are still under way:
    // one turn of the event loop at a time.
    for (int turn = 0; turn < 100000 && passes.Running() && JobDotCommands(bridge.QueuedCommands()).isEmpty(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(JobDotCommands(bridge.QueuedCommands()).isEmpty());
    EXPECT_TRUE(passes.Running()) << "the first dots are queued at once";
    ASSERT_TRUE(WaitFor([&] { return !passes.Running(); }, 30000));
    EXPECT_GT(passes.Slices() - slicesBefore, 20);
    EXPECT_EQ(JobDotCommands(bridge.QueuedCommands()), whole);
    EXPECT_EQ(FMapMain->dots.Count(), dots);
}

// The window closed while a pass is under way: the rest of the pass is
// dropped with the window.
TEST_F(LiveMapTest, AWindowClosedMidPassIsSafe)
{
    ASSERT_TRUE(OpenMapDrawn());
    ASSERT_TRUE(WaitFor([] { return !FMapMain->forcereload; }, 30000));
    FMapMain->PlotPasses().sliceNs = 0;
    {
        const QSignalBlocker hold(FMapMain->PlotDeliveries);
        FMapMain->PlotDeliveries->setChecked(true);
    }
    FMapMain->PlotJobs->setChecked(true);
    ASSERT_TRUE(FMapMain->PlotPasses().Running());
    QCoreApplication::processEvents();
    ASSERT_TRUE(FMapMain->PlotPasses().Running());
    FMapMain->close();
    EXPECT_EQ(FMapMain, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(FMapMain, nullptr);
    // A job change the map no longer hears of.
    ASSERT_TRUE(server->control(QStringLiteral("<driverwalk steps=\"1\"/>")));
}

// Which dots a list job gets, by the options and the job's state.
TEST_F(LiveMapTest, PlotJobMatrix)
{
    ASSERT_TRUE(OpenMap());
    // The page's polls would take the queue away on the bridge's own thread.
    ASSERT_TRUE(HoldPagePolls());
    TMapPageServer &bridge = FMapMain->Bridge();
    const auto makeJob = [](int book, bool allocated, bool pickedUp, double hoursAhead, const char *rate, double lat) {
        auto job = std::make_unique<TListJob>();
        job->book = book;
        job->bday = 1261212;
        job->company = 0;
        job->sa = 1;
        job->time = ServerNow() + hoursAhead / 24.0;
        job->time_a = allocated ? ServerNow() : 0;
        job->time_p = pickedUp ? ServerNow() : 0;
        job->rate = QString::fromLatin1(rate);
        for (int i = 0; i < 3; ++i) {
            auto stop = std::make_unique<TListJobStop>();
            stop->slat = i == 0 ? lat : (i == 2 ? 0.0 : -37.7);
            stop->slong = 145.0 + i;
            job->stops.push_back(std::move(stop));
        }
        return job;
    };
    MapIgnoreServices = QStringList{QStringLiteral("IGN")};
    struct Case {
        const char *name;
        bool plotJobs, plotAllocated, plotDeliveries;
        bool allocated, pickedUp;
        double hoursAhead;
        const char *rate;
        double lat;
        QStringList expected; // "pick" or "unpick", "drop1" (stop 2 has no position)
    };
    const Case cases[] = {
        {"unallocated, pick-ups on", true, false, false, false, false, 0, "STD", -37.5, {"pick"}},
        {"unallocated, pick-ups off", false, false, false, false, false, 0, "STD", -37.5, {"unpick"}},
        {"with deliveries", true, false, true, false, false, 0, "STD", -37.5, {"pick", "drop1"}},
        {"ignored rate in any case", true, true, true, false, false, 0, "ign", -37.5, {}},
        {"more than an hour ahead", true, true, true, false, false, 2, "STD", -37.5, {}},
        {"no position", true, true, true, false, false, 0, "STD", 0, {}},
        {"allocated", false, true, false, true, false, 0, "STD", -37.5, {"pick"}},
        {"allocated, picked up", false, true, false, true, true, 0, "STD", -37.5, {"unpick"}},
        {"allocated, box off", true, false, false, true, false, 0, "STD", -37.5, {"unpick"}},
    };
    int book = 900;
    for (const Case &c : cases) {
        FMapMain->PlotJobs->blockSignals(true);
        FMapMain->PlotAllocated->blockSignals(true);
        FMapMain->PlotDeliveries->blockSignals(true);
        FMapMain->PlotJobs->setChecked(c.plotJobs);
        FMapMain->PlotAllocated->setChecked(c.plotAllocated);
        FMapMain->PlotDeliveries->setChecked(c.plotDeliveries);
        FMapMain->PlotJobs->blockSignals(false);
        FMapMain->PlotAllocated->blockSignals(false);
        FMapMain->PlotDeliveries->blockSignals(false);
        const auto job = makeJob(++book, c.allocated, c.pickedUp, c.hoursAhead, c.rate, c.lat);
        bridge.ClearQueue();
        FMapMain->PlotJob(*job);
        QStringList got;
        const QString id = QStringLiteral("%1%2").arg(job->book, 6, 10, QLatin1Char('0')).arg(job->bday, 7, 10, QLatin1Char('0'));
        for (const QString &cmd : bridge.QueuedCommands()) {
            if (cmd.startsWith(QStringLiteral("plotDot('%1',").arg(id)))
                got << QStringLiteral("pick");
            else if (cmd == QStringLiteral("unplotDot('%1');").arg(id))
                got << QStringLiteral("unpick");
            else if (cmd.startsWith(QStringLiteral("plotDot('") + id + QStringLiteral("01',")))
                got << QStringLiteral("drop1");
            else if (cmd.startsWith(QStringLiteral("unplotDot('%1").arg(id)))
                continue;
            else
                got << cmd;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Three jobs at one pick-up point: nudged east.
    FMapMain->PlotJobs->setChecked(true);
    bridge.ClearQueue();
    std::vector<std::unique_ptr<TListJob>> same;
    for (int i = 0; i < 3; ++i) {
        same.push_back(makeJob(950 + i, false, false, 0, "STD", -38.25));
        FMapMain->PlotJob(*same.back());
    }
    const QStringList cmds = bridge.QueuedCommands();
    ASSERT_EQ(cmds.size(), 3);
    EXPECT_TRUE(cmds[1].contains(QStringLiteral("lon:145.001000")));
    EXPECT_TRUE(cmds[2].contains(QStringLiteral("lon:145.002000")));
    // Removing a job forgets its dots.
    FMapMain->UnPlotJob(*same[0], false);
    EXPECT_FALSE(FMapMain->dots.Has(QStringLiteral("0009501261212")));
    // A pass over many jobs holds its commands and hands them to the bridge
    // together, in order, when its last hold ends.
    bridge.ClearQueue();
    FMapMain->HoldQueue();
    FMapMain->UnPlotJob(*same[1], false);
    FMapMain->HoldQueue();
    FMapMain->UnPlotJob(*same[2], false);
    FMapMain->ReleaseQueue();
    EXPECT_TRUE(bridge.QueuedCommands().isEmpty()) << "held until the last hold ends";
    FMapMain->ReleaseQueue();
    EXPECT_EQ(bridge.QueuedCommands(), (QStringList{QStringLiteral("unplotDot('0009511261212');"),
                                                    QStringLiteral("unplotDot('0009521261212');")}));
    MapIgnoreServices.clear();

    // The job shown from the job details view: the previous stops go first.
    bridge.ClearQueue();
    FMapMain->lastJobStops = 2;
    FMapMain->ShowJobOnMap(nullptr);
    EXPECT_EQ(bridge.QueuedCommands(), (QStringList{QStringLiteral("unplotDot('0-0');"), QStringLiteral("unplotDot('0-1');")}));
    EXPECT_EQ(FMapMain->lastJobStops, 0);
}

} // namespace

// The map's window made ahead, with its browser (the program starts a warm-up
// once its main window's day has settled): until opened it is hidden, no live
// map, and has loaded nothing. The Driver Map opened after the warm-up is
// that very window, shown on the screen; opened in the middle of it or before
// its first step, the steps left run at once and none after; the page loads
// and the map works. Without a warm-up, or at a second open, the window makes
// its own. A warm-up told to wait runs no step before what it waits for
// holds; one never taken leaves nothing behind.
TEST_F(LiveMapTest, TheMapTakesTheBrowserWarmedAheadOfIt)
{
    using Step = TMapWarmUp::Step;
    struct Case {
        const char *name;
        bool warmUp;
        Step openAfter;       // the map opens right after this step (Done: once finished)
        int idleSteps;        // the steps the idle turns ran
        bool openBeforeAny;   // opened before the loop ran any step
    };
    const Case cases[] = {
        {"after the warm-up", true, Step::Done, 5, false},
        {"after its profile", true, Step::Profile, 1, false},
        {"after its page", true, Step::Page, 2, false},
        {"after its view", true, Step::View, 3, false},
        {"while its window is shown off the screen", true, Step::Window, 4, false},
        {"before any step", true, Step::Done, 0, true},
        {"no warm-up", false, Step::Done, 0, false},
    };
    const auto browsersOutsideWindows = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<QWebEngineView *>(w) != nullptr;
        return n;
    };
    // The map windows that are not the live map.
    const auto mapWindowsAhead = [] {
        std::vector<TFMapMain *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = dynamic_cast<TFMapMain *>(w); m && m != FMapMain)
                found.push_back(m);
        return found;
    };
    const std::vector<Step> allSteps{Step::Profile, Step::Page, Step::View, Step::Window, Step::Hidden};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMapWarmUp> warm;
        std::vector<Step> ran;
        QPointer<TFMapMain> warmedWindow;
        if (c.warmUp) {
            warm = std::make_unique<TMapWarmUp>();
            EXPECT_EQ(TMapWarmUp::Current(), warm.get());
            warm->runStep = [&](Step s, const std::function<void()> &make) {
                ran.push_back(s);
                make();
                // The despatcher's click comes in the very next turn.
                if (s == c.openAfter)
                    QMetaObject::invokeMethod(qApp, [] { ScreenServices.ShowMapMain(); }, Qt::QueuedConnection);
            };
            if (!c.openBeforeAny)
                warm->Start();
            if (c.openAfter == Step::Done && !c.openBeforeAny) {
                ASSERT_TRUE(WaitFor([&] { return warm->Finished(); }, 30000));
                EXPECT_EQ(browsersOutsideWindows(), 0) << "the warmed browser is in the warmed window";
                EXPECT_FALSE(FMapMain) << "the warm-up opened no window";
                const std::vector<TFMapMain *> ahead = mapWindowsAhead();
                ASSERT_EQ(ahead.size(), size_t(1)) << "the warm-up made the map's window";
                warmedWindow = ahead.front();
                // Hidden, on the screen as nowhere else, and nothing of the
                // day read or loaded into it.
                EXPECT_FALSE(warmedWindow->isVisible());
                EXPECT_FALSE(warmedWindow->testAttribute(Qt::WA_DontShowOnScreen));
                EXPECT_TRUE(warmedWindow->EdgeBrowser1->url().isEmpty());
                EXPECT_FALSE(warmedWindow->pageLoaded);
                EXPECT_FALSE(warmedWindow->Timer1->isActive());
                ScreenServices.ShowMapMain();
            } else if (c.openBeforeAny) {
                ScreenServices.ShowMapMain();
            }
        } else {
            ScreenServices.ShowMapMain();
        }
        ASSERT_TRUE(WaitFor([] { return FMapMain != nullptr; }, 30000));
        EXPECT_EQ(FMapMain->BrowserWarmed(), c.warmUp);
        if (warm) {
            EXPECT_TRUE(warm->Taken());
            EXPECT_TRUE(warm->Finished());
            EXPECT_EQ(TMapWarmUp::Current(), nullptr);
            EXPECT_EQ(warm->IdleSteps(), c.idleSteps);
            EXPECT_EQ(ran, allSteps) << "each step once";
        }
        if (warmedWindow) {
            EXPECT_EQ(FMapMain, warmedWindow.data()) << "the window opened is the one made ahead";
        }
        EXPECT_TRUE(mapWindowsAhead().empty()) << "no other map window left";
        // The live map's window, shown on the screen.
        EXPECT_TRUE(FMapMain->isVisible());
        EXPECT_FALSE(FMapMain->testAttribute(Qt::WA_DontShowOnScreen));
        EXPECT_FALSE(FMapMain->Warming());
        // The browser sits in the window, its profile the window's, as one
        // made by the window itself.
        QWebEngineView *view = FMapMain->EdgeBrowser1;
        ASSERT_TRUE(view);
        EXPECT_EQ(view->window(), FMapMain);
        EXPECT_EQ(view->objectName(), QStringLiteral("EdgeBrowser1"));

        EXPECT_EQ(view->page()->parent(), view);
        EXPECT_EQ(view->page()->profile()->parent(), FMapMain);
        EXPECT_EQ(view->page()->profile()->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
        EXPECT_EQ(browsersOutsideWindows(), 0);
        ASSERT_TRUE(WaitFor([] { return FMapMain->pageLoaded; }, 60000));
        ASSERT_TRUE(WaitForJs(QStringLiteral("window.mapModel && mapModel.created && mapModel.polls > 0")));
        // Shown on the screen in its window, the map's page its only one.
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->testAttribute(Qt::WA_DontShowOnScreen));
        EXPECT_FALSE(view->history()->canGoBack());
        EXPECT_EQ(view->url().toString(), FMapMain->PageUrl());
        // The warm-up's end leaves the window its browser; the steps queued
        // before the open run nothing more.
        warm.reset();
        QCoreApplication::processEvents();
        ASSERT_TRUE(FMapMain);
        EXPECT_EQ(FMapMain->EdgeBrowser1, view);
        EXPECT_EQ(ran.size(), size_t(c.warmUp ? 5 : 0));
        FMapMain->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(FMapMain, nullptr);
    }
    // A second open finds no warm-up: the window makes its own browser.
    ASSERT_TRUE(OpenMap());
    EXPECT_FALSE(FMapMain->BrowserWarmed());
    FMapMain->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A warm-up told to wait runs no step until what it waits for holds,
    // however often it looks, then all of them.
    {
        TMapWarmUp warm;
        bool settled = false;
        int looks = 0;
        int steps = 0;
        warm.startWhen = [&] {
            ++looks;
            return settled;
        };
        warm.runStep = [&](Step, const std::function<void()> &make) {
            EXPECT_TRUE(settled) << "a step before what the warm-up waits for";
            ++steps;
            make();
        };
        warm.Start();
        ASSERT_TRUE(WaitFor([&] { return looks >= 4; }, 30000));
        EXPECT_TRUE(warm.Waiting());
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(warm.Next(), Step::Profile);
        settled = true;
        ASSERT_TRUE(WaitFor([&] { return warm.Finished(); }, 30000));
        EXPECT_FALSE(warm.Waiting());
        EXPECT_EQ(steps, 5);
        EXPECT_EQ(warm.IdleSteps(), 5);
    }
    EXPECT_TRUE(mapWindowsAhead().empty());
    EXPECT_EQ(browsersOutsideWindows(), 0);
    // A warm-up whose browser no window took goes with everything it made.
    {
        TMapWarmUp warm;
        warm.Start();
        ASSERT_TRUE(WaitFor([&] { return warm.Finished(); }, 30000));
        EXPECT_EQ(mapWindowsAhead().size(), size_t(1));
    }
    EXPECT_TRUE(mapWindowsAhead().empty());
    EXPECT_EQ(browsersOutsideWindows(), 0);
    EXPECT_EQ(TMapWarmUp::Current(), nullptr);
}

// The local map page server over real loopback HTTP: page, poll batches,
// escaping, the view a poll reports, clicks, the port choice and the Host
// check; and closing while a browser keeps polling.
#include "frames/mapbridge/MapText.h"
#include "frames/mapbridge/TMapPageServer.h"
#include "screens/driversnail/TDriverSnailMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct HttpAnswer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

HttpAnswer Get(quint16 port, const QByteArray &path, const QByteArray &host = QByteArray())
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    HttpAnswer a;
    if (!s.waitForConnected(3000))
        return a;
    const QByteArray h = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    s.write("GET " + path + " HTTP/1.1\r\nHost: " + h + "\r\nConnection: close\r\n\r\n");
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (s.waitForReadyRead(200))
            all += s.readAll();
        if (s.state() != QAbstractSocket::ConnectedState) {
            all += s.readAll();
            break;
        }
        const int end = all.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = all.left(end).toLower();
            const int cl = head.indexOf("content-length:");
            if (cl >= 0 && all.size() - end - 4 >= head.mid(cl + 15, head.indexOf("\r\n", cl) - cl - 15).trimmed().toInt())
                break;
        }
    }
    const int end = all.indexOf("\r\n\r\n");
    a.headers = all.left(end);
    a.body = all.mid(end + 4);
    a.status = all.mid(9, 3).toInt();
    return a;
}

class MapBridgeTest : public ::testing::Test
{
protected:
    QObject window;
    std::vector<TMapView> views;
    std::vector<QStringList> clicks;
    int pages = 0;

    TMapPageServer::Config Config(quint16 base = 18552)
    {
        TMapPageServer::Config c;
        c.basePort = base;
        c.page = [](const TMapView &v, const TMapPageValues &values) {
            return BuildMapPage(values.scriptBase, QStringLiteral("gmap19.js"),
                                QStringLiteral("lat: ") + MapNumber(v.lat, 2) + QStringLiteral(", lon: ") +
                                    MapNumber(v.lng, 2) + QStringLiteral(", zoom: ") + QString::number(v.zoom) +
                                    QStringLiteral(", imageWidth: ") + QString::number(values.iconSize) +
                                    QStringLiteral(", channel: '") + ScriptTextInAttribute(values.channelName) +
                                    QStringLiteral("'"));
        };
        c.pageServed = [this] { ++pages; };
        c.viewTaken = [this](const TMapView &v) { views.push_back(v); };
        c.click = [this](const QStringList &p) { clicks.push_back(p); };
        return c;
    }
    static void Pump() { for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(); }
};

TEST_F(MapBridgeTest, PollTakesBatchesInQueueOrder)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    EXPECT_EQ(Get(bridge.Port(), "/updates.php").body, "var C = new Array();");
    for (int i = 0; i < 1500; ++i)
        bridge.Queue(QStringLiteral("c%1();").arg(i));
    const HttpAnswer first = Get(bridge.Port(), "/updates.php");
    EXPECT_EQ(first.status, 200);
    EXPECT_TRUE(first.headers.toLower().contains("cache-control: no-store"));
    EXPECT_TRUE(first.body.startsWith("var C = new Array(\"c0();\",\"c1();\""));
    EXPECT_TRUE(first.body.endsWith("\"c999();\");"));
    EXPECT_EQ(first.body.count("\",\""), 999);
    EXPECT_EQ(bridge.QueueLength(), 500);
    const HttpAnswer second = Get(bridge.Port(), "/UPDATES.PHP");
    EXPECT_TRUE(second.body.startsWith("var C = new Array(\"c1000();\""));
    EXPECT_TRUE(second.body.endsWith("\"c1499();\");"));
    EXPECT_EQ(bridge.QueueLength(), 0);
}

TEST_F(MapBridgeTest, EscapingKeepsTheLengthAndSmallBatchesNeedNoEscape)
{
    const QString raw = QStringLiteral("plotDot('a\"b[c]d\\e');");
    EXPECT_EQ(EscapeMapCommand(raw), QStringLiteral("plotDot('a b c d e');"));
    EXPECT_EQ(EscapeMapCommand(raw).size(), raw.size());
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    bridge.Queue(raw);
    EXPECT_EQ(Get(bridge.Port(), "/updates.php").body, "var C = new Array(\"plotDot('a b c d e');\");");

    std::deque<QString> q;
    for (int i = 0; i < 12; ++i)
        q.push_back(QStringLiteral("x[%1]").arg(i));
    EXPECT_EQ(TMapPageServer::Batch(q, 10, false).count("x["), 10);
    EXPECT_EQ(q.size(), 2u);
}

TEST_F(MapBridgeTest, PollReportsTheView)
{
    struct Case {
        const char *query;
        double lat, lng;
        int zoom;
        bool stored;
    };
    const Case cases[] = {
        {"", 1, 2, 3, false},
        {"?lat=null&lon=151.2&zoom=12", 1, 151.2, 12, true},
        {"?lat=-33.87&lon=NULL&zoom=x", -33.87, 2, 0, true},
        {"?LAT=x&LON=7.5&ZOOM=9", 0, 7.5, 9, true},
        {"?other=1&apikey=z", 1, 2, 3, false},
    };
    for (const Case &c : cases) {
        TMapPageServer bridge(&window, Config());
        ASSERT_TRUE(bridge.Start());
        bridge.SetView({1, 2, 3});
        views.clear();
        Get(bridge.Port(), QByteArray("/updates.php") + c.query);
        Pump();
        const TMapView v = bridge.View();
        EXPECT_DOUBLE_EQ(v.lat, c.lat) << c.query;
        EXPECT_DOUBLE_EQ(v.lng, c.lng) << c.query;
        EXPECT_EQ(v.zoom, c.zoom) << c.query;
        EXPECT_EQ(views.size(), c.stored ? 1u : 0u) << c.query;
    }
}

TEST_F(MapBridgeTest, PageTextByteForByte)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    bridge.SetView({-33.8712, 151.2049, 12});
    TMapPageValues values;
    values.iconSize = 32;
    values.channelName = QStringLiteral("O'Neil \"North\"");
    bridge.SetPageValues(values);
    const HttpAnswer a = Get(bridge.Port(), "/ZooMap.php?apikey=abc");
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(bridge.Port());
    const QByteArray expected =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r<head>\r"
        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />\r<title>Calvane Maps</title>\r"
        "<script type=\"text/javascript\" src=\"" + base + "/jsapi\"></script>\r"
        "<script type=\"text/javascript\" src=\"" + base + "/gmap/gmap19.js\"></script>\r</head>\r"
        "<body style=\"overflow: hidden\" onload=\"javascript:createMap({lat: -33.87, lon: 151.20, zoom: 12, "
        "imageWidth: 32, channel: 'O\\'Neil \\u0022North\\u0022'});\"><div id=\"mapview\" style=\"float: left; "
        "width: 1px; height: 1px; position: relative; overflow: hidden; border: 0px solid black;\"></div></body>\r"
        "</html>";
    EXPECT_EQ(a.body, expected);
    EXPECT_TRUE(a.headers.toLower().contains("cache-control: no-store"));
    Pump();
    EXPECT_EQ(pages, 1);
    // The project's script is served while no script host is set.
    EXPECT_TRUE(Get(bridge.Port(), "/gmap/gmap19.js").body.contains("window.mapModel"));
    EXPECT_EQ(Get(bridge.Port(), "/jsapi").status, 200);
}

TEST_F(MapBridgeTest, ClicksArePostedWithTheirParametersInOrder)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    const HttpAnswer a = Get(bridge.Port(), "/click?dot=0042&x=1");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.isEmpty());
    Pump();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (QStringList{QStringLiteral("dot=0042"), QStringLiteral("x=1")}));

    auto cfg = Config(18600);
    cfg.clicks = false;
    TMapPageServer quiet(&window, cfg);
    ASSERT_TRUE(quiet.Start());
    Get(quiet.Port(), "/click?dot=0042");
    Pump();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(MapBridgeTest, TakenPortIsSkippedAndWrongHostRefused)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 18700));
    TMapPageServer bridge(&window, Config(18700));
    ASSERT_TRUE(bridge.Start());
    EXPECT_GT(bridge.Port(), 18700);
    EXPECT_EQ(bridge.PageUrl(QStringLiteral("k y")),
              QStringLiteral("http://127.0.0.1:%1/zoomap.php?apikey=k%20y").arg(bridge.Port()));

    bridge.Queue(QStringLiteral("keep();"));
    const HttpAnswer a = Get(bridge.Port(), "/updates.php?lat=5", "evil.example:" + QByteArray::number(bridge.Port()));
    EXPECT_EQ(a.status, 403);
    Get(bridge.Port(), "/click?dot=0042", "localhost:" + QByteArray::number(bridge.Port()));
    Pump();
    EXPECT_EQ(bridge.QueueLength(), 1);
    EXPECT_TRUE(views.empty());
    EXPECT_TRUE(clicks.empty());
}

// A browser keeps polling while the window closes: Stop() waits for the
// running requests and nothing touches the queue after it.
TEST_F(MapBridgeTest, CloseDuringPolls)
{
    for (int round = 0; round < 3; ++round) {
        auto bridge = std::make_unique<TMapPageServer>(&window, Config());
        ASSERT_TRUE(bridge->Start());
        const quint16 port = bridge->Port();
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            while (!stop) {
                QTcpSocket s;
                s.connectToHost(QStringLiteral("127.0.0.1"), port);
                if (!s.waitForConnected(500))
                    continue;
                s.write("GET /updates.php?lat=1&lon=2&zoom=3 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                        "\r\n\r\n");
                s.waitForReadyRead(200);
            }
        });
        for (int i = 0; i < 200; ++i)
            bridge->Queue(QStringLiteral("c();"));
        QThread::msleep(100);
        bridge->Stop();
        bridge.reset();
        stop = true;
        poller.join();
        Pump();
    }
}

// A window that answers the page and the poll with one handler of its own
// (the driver trail map's): both come from the handler with the bridge's
// queue and page values, the map script still from the bridge, and nothing
// else is read.
TEST_F(MapBridgeTest, OneHandlerAnswersThePageAndThePoll)
{
    TDriverSnailMap snail;
    std::atomic<int> taken{0};
    snail.viewTaken = [&](const TMapView &) { ++taken; };
    auto cfg = Config(18553);
    cfg.clicks = false;
    cfg.handler = [&snail](const QString &path, const QStringList &params, std::deque<QString> &queue,
                           const TMapPageValues &values) { return snail.Answer(path, params, queue, values).toUtf8(); };
    TMapPageServer bridge(&window, cfg);
    ASSERT_TRUE(bridge.Start());
    TMapPageValues values;
    values.channelName = QStringLiteral("Demo");
    bridge.SetPageValues(values);
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(bridge.Port());
    const HttpAnswer page = Get(bridge.Port(), "/zoomap.php?apikey=k");
    EXPECT_EQ(page.body, snail.Page({28, QStringLiteral("Demo"), QString::fromLatin1(base)}).toUtf8());
    EXPECT_TRUE(page.body.contains("src=\"" + base + "/gmap/gmap19.js\""));
    EXPECT_TRUE(Get(bridge.Port(), "/gmap/gmap19.js").body.contains("window.mapModel"));

    TLocation a, b;
    a.lat = -37.81, a.lon = 144.96, b.lat = -37.8, b.lon = 144.97;
    snail.SetTrail({a, b}, {QStringLiteral("green"), QStringLiteral("blue")});
    bridge.Queue(QStringLiteral("relocateMap({lat:1.000000,lon:2.000000});"));
    const HttpAnswer first = Get(bridge.Port(), "/updates.php?lat=-37.5&lon=144.5&zoom=11");
    EXPECT_TRUE(first.body.startsWith("var C = new Array( \"drawRoute( [{lat:-37.810000, lon:144.960000,"));
    EXPECT_TRUE(first.body.endsWith("\",\"relocateMap({lat:1.000000,lon:2.000000});\" );"));
    EXPECT_EQ(bridge.QueueLength(), 0);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(snail.Zoom(), 11);
    EXPECT_DOUBLE_EQ(snail.LastLat(), -37.5);
    // Nothing pending: an empty reply; clicks are not read.
    EXPECT_TRUE(Get(bridge.Port(), "/updates.php").body.isEmpty());
    EXPECT_TRUE(Get(bridge.Port(), "/click?dot=1").body.isEmpty());
    Pump();
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(pages, 1);
}

} // namespace

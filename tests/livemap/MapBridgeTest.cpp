// The local map page server over real loopback HTTP: page, poll batches,
// escaping, the view a poll reports, clicks, the port choice and the Host
// check; and closing while a browser keeps polling.
#include "GuiWait.h"
#include "MapPageKey.h"
#include "frames/mapbridge/MapText.h"
#include "frames/mapbridge/TMapCommandQueue.h"
#include "frames/mapbridge/TMapPageServer.h"
#include "screens/driversnail/TDriverSnailMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <random>
#include <thread>

namespace {

struct HttpAnswer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// One request as written; the answer (status 0: none, the connection closed).
HttpAnswer Raw(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    HttpAnswer a;
    if (!s.waitForConnected(3000))
        return a;
    s.write(request);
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

HttpAnswer Get(quint16 port, const QByteArray &path, const QByteArray &host = QByteArray(),
               const QByteArray &method = "GET", const QByteArray &headers = QByteArray())
{
    const QByteArray h = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    return Raw(port, method + " " + path + " HTTP/1.1\r\nHost: " + h + "\r\n" + headers + "Connection: close\r\n\r\n");
}

// As the server's own page sends it: with the page's key.
HttpAnswer Get(const TMapPageServer &bridge, const QByteArray &path, const QByteArray &host = QByteArray())
{
    return Get(bridge.Port(), WithPageKey(QString::fromLatin1(path), bridge.PageKey()).toLatin1(), host);
}

class MapBridgeTest : public ::testing::Test
{
protected:
    QObject window;
    std::vector<TMapView> views;
    std::vector<qint64> viewTimes;   // when each view was handed on (ms on `clock`)
    QElapsedTimer clock;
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
        c.viewTaken = [this](const TMapView &v) {
            views.push_back(v);
            viewTimes.push_back(clock.elapsed());
        };
        c.click = [this](const QStringList &p) { clicks.push_back(p); };
        return c;
    }
    static void Pump() { for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(); }
    void SetUp() override { clock.start(); }
};

TEST_F(MapBridgeTest, PollTakesBatchesInQueueOrder)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    EXPECT_EQ(Get(bridge, "/updates.php").body, "var C = new Array();");
    for (int i = 0; i < 1500; ++i)
        bridge.Queue(QStringLiteral("c%1();").arg(i));
    const HttpAnswer first = Get(bridge, "/updates.php");
    EXPECT_EQ(first.status, 200);
    EXPECT_TRUE(first.headers.toLower().contains("cache-control: no-store"));
    EXPECT_TRUE(first.body.startsWith("var C = new Array(\"c0();\",\"c1();\""));
    EXPECT_TRUE(first.body.endsWith("\"c999();\");"));
    EXPECT_EQ(first.body.count("\",\""), 999);
    EXPECT_EQ(bridge.QueueLength(), 500);
    const HttpAnswer second = Get(bridge, "/UPDATES.PHP");
    EXPECT_TRUE(second.body.startsWith("var C = new Array(\"c1000();\""));
    EXPECT_TRUE(second.body.endsWith("\"c1499();\");"));
    EXPECT_EQ(bridge.QueueLength(), 0);
}

TEST_F(MapBridgeTest, CommandsQueuedBetweenPollsKeepTheirOrder)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    int next = 0;
    auto queue = [&](int n) {
        for (int i = 0; i < n; ++i)
            bridge.Queue(QStringLiteral("plotDot('%1');").arg(next++));
    };
    QStringList received;
    auto poll = [&] {
        const QByteArray body = Get(bridge, "/updates.php").body;
        EXPECT_TRUE(body.startsWith("var C = new Array(\"") && body.endsWith("\");")) << body.left(40).toStdString();
        received += QString::fromUtf8(body.mid(19, body.size() - 22)).split(QStringLiteral("\",\""));
    };
    auto expected = [](int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i)
            out << QStringLiteral("plotDot('%1');").arg(i);
        return out;
    };
    // Queueing while part of the queue has been taken, past the point where
    // the taken part is dropped, and polls that take all or part of it.
    queue(1500);
    poll();
    queue(2000);
    EXPECT_EQ(bridge.QueuedCommands(), expected(1000, 3500));
    poll();
    queue(10);
    poll();
    poll();
    EXPECT_EQ(bridge.QueueLength(), 0);
    EXPECT_EQ(received, expected(0, 3510));
    // Text beyond ASCII is sent as UTF-8, escaped as any other.
    bridge.Queue(QStringLiteral("plotDot('Caf\u00e9 \"[x]\"');"));
    EXPECT_EQ(Get(bridge, "/updates.php").body, "var C = new Array(\"plotDot('Caf\xc3\xa9   x  ');\");");
}

// Commands gathered while the queue is held (a pass over every job) and
// handed over together follow those queued before them, in their order,
// whether the queue is empty, holds commands or has been partly polled, and
// leave nothing behind; a window that answers its polls itself gets them too.
TEST_F(MapBridgeTest, CommandsHandedOverTogetherKeepTheirOrder)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    int next = 0;
    QStringList sent;
    auto gather = [&](int n) {
        TMapCommandQueue held;
        for (int i = 0; i < n; ++i) {
            sent << QStringLiteral("plotDot('%1');").arg(next++);
            held.Push(sent.back());
        }
        return held;
    };
    QStringList received;
    auto poll = [&] {
        const QByteArray body = Get(bridge, "/updates.php").body;
        received += QString::fromUtf8(body.mid(19, body.size() - 22)).split(QStringLiteral("\",\""));
    };
    TMapCommandQueue held = gather(700);  // into the empty queue
    bridge.Queue(held);
    EXPECT_EQ(held.Size(), 0);
    EXPECT_EQ(bridge.QueuedCommands(), sent);
    held = gather(600);  // behind commands queued before
    bridge.Queue(held);
    poll();              // part taken
    sent << QStringLiteral("one();");
    bridge.Queue(sent.back());
    held = gather(900);
    bridge.Queue(held);
    EXPECT_EQ(held.Size(), 0);
    EXPECT_EQ(bridge.QueueLength(), 2201 - 1000);
    poll();
    poll();
    EXPECT_EQ(bridge.QueueLength(), 0);
    EXPECT_EQ(received, sent);
    bridge.Queue(held);  // nothing held: nothing queued
    EXPECT_EQ(bridge.QueueLength(), 0);

    TMapPageServer::Config own = Config(18652);
    own.pollAnswer = [](std::deque<QString> &queue) { return TMapPageServer::Batch(queue, 1000, true); };
    TMapPageServer answering(&window, own);
    answering.Queue(QStringLiteral("first();"));
    held = gather(3);
    answering.Queue(held);
    EXPECT_EQ(held.Size(), 0);
    EXPECT_EQ(answering.QueuedCommands(), (QStringList{QStringLiteral("first();")} + sent.mid(sent.size() - 3)));
}

// The queue keeps its texts in blocks: commands of every length about a
// block's (none, one that just fills a block, one longer than a block; text
// beyond ASCII or not), queued, handed over behind other commands, taken in
// batches that end anywhere in a block and cleared, come out whole and in
// order, as a plain list of strings gives them, and the batch's reply is the
// one the list's gives.
TEST(MapCommandQueueTest, CommandsComeOutWholeAcrossBlocks)
{
    constexpr qsizetype B = TMapCommandQueue::BlockBytes;
    const qsizetype lengths[] = {0, 1, 17, B / 2, B - 1, B, B + 1, 3 * B};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int made = 0;
        const auto command = [&] {
            const qsizetype length = lengths[random() % std::size(lengths)];
            // Half of them with a letter that is two bytes in UTF-8.
            QString text = QStringLiteral("c%1").arg(made++) +
                           (random() % 2 ? QStringLiteral("\u00e9\"[") : QStringLiteral("\"["));
            if (text.size() > length)
                return text.left(length);
            return text + QString(length - text.size(), QChar(u'a' + made % 26));
        };
        TMapCommandQueue queue, held, batch;
        std::deque<QString> expected, expectedHeld;
        for (int step = 0; step < 400; ++step) {
            const unsigned what = random() % 10;
            if (what < 4) {
                expected.push_back(command());
                queue.Push(expected.back());
            } else if (what < 6) {
                expectedHeld.push_back(command());
                held.Push(expectedHeld.back());
            } else if (what == 6) {
                queue.Append(held);
                expected.insert(expected.end(), expectedHeld.begin(), expectedHeld.end());
                expectedHeld.clear();
                EXPECT_EQ(held.Size(), 0);
            } else if (what < 9) {
                const int count = int(random() % 7);
                std::deque<QString> taken(expected.begin(), expected.begin() + std::min<size_t>(count, expected.size()));
                const std::deque<QString> takenCopy = taken;
                expected.erase(expected.begin(), expected.begin() + std::ptrdiff_t(taken.size()));
                queue.TakeFront(count, batch);
                EXPECT_EQ(batch.Commands(), QStringList(takenCopy.begin(), takenCopy.end()));
                const bool escape = random() % 2;
                EXPECT_EQ(batch.Reply(escape), TMapPageServer::Batch(taken, 1000, escape)) << "step " << step;
            } else if (random() % 4 == 0) {
                queue.Clear();
                expected.clear();
            }
            ASSERT_EQ(queue.Size(), int(expected.size())) << "step " << step;
            ASSERT_EQ(queue.Commands(), QStringList(expected.begin(), expected.end())) << "step " << step;
        }
    }
}

TEST_F(MapBridgeTest, EscapingKeepsTheLengthAndSmallBatchesNeedNoEscape)
{
    const QString raw = QStringLiteral("plotDot('a\"b[c]d\\e');");
    EXPECT_EQ(EscapeMapCommand(raw), QStringLiteral("plotDot('a b c d e');"));
    EXPECT_EQ(EscapeMapCommand(raw).size(), raw.size());
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    bridge.Queue(raw);
    EXPECT_EQ(Get(bridge, "/updates.php").body, "var C = new Array(\"plotDot('a b c d e');\");");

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
        {"?lat=-33.87&lon=NULL&zoom=x", -33.87, 2, 3, true},
        {"?LAT=x&LON=7.5&ZOOM=9", 1, 7.5, 9, true},
        {"?other=1&apikey=z", 1, 2, 3, false},
    };
    for (const Case &c : cases) {
        TMapPageServer bridge(&window, Config());
        ASSERT_TRUE(bridge.Start());
        bridge.SetView({1, 2, 3});
        views.clear();
        Get(bridge, QByteArray("/updates.php") + c.query);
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
    const HttpAnswer a = Get(bridge, "/ZooMap.php?apikey=abc");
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
    EXPECT_TRUE(Get(bridge, "/gmap/gmap19.js").body.contains("window.mapModel"));
    EXPECT_EQ(Get(bridge, "/jsapi").status, 200);
}

TEST_F(MapBridgeTest, ClicksArePostedWithTheirParametersInOrder)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    const HttpAnswer a = Get(bridge, "/click?dot=0042&x=1");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.isEmpty());
    Pump();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (QStringList{QStringLiteral("dot=0042"), QStringLiteral("x=1")}));

    auto cfg = Config(18600);
    cfg.clicks = false;
    TMapPageServer quiet(&window, cfg);
    ASSERT_TRUE(quiet.Start());
    Get(quiet, "/click?dot=0042");
    Pump();
    EXPECT_EQ(clicks.size(), 1u);
}

// The messages Qt logs while it is alive.
class LoggedMessages
{
public:
    LoggedMessages() { s_lines.clear(); m_before = qInstallMessageHandler(&LoggedMessages::Keep); }
    ~LoggedMessages() { qInstallMessageHandler(m_before); }
    QStringList Lines() const { return s_lines; }

private:
    static void Keep(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; }
    static inline QStringList s_lines;
    QtMessageHandler m_before = nullptr;
};

TEST_F(MapBridgeTest, TakenPortIsSkippedAndWrongHostRefused)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 18700));
    TMapPageServer bridge(&window, Config(18700));
    TMapPageServer second(&window, Config(18700));
    {
        // Passing the taken ports is no fault to tell of: nothing is logged.
        LoggedMessages log;
        ASSERT_TRUE(bridge.Start());
        ASSERT_TRUE(second.Start());
        EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_GT(bridge.Port(), 18700);
    EXPECT_GT(second.Port(), bridge.Port());
    EXPECT_EQ(Get(second, "/updates.php").body, "var C = new Array();");
    EXPECT_EQ(bridge.PageUrl(QStringLiteral("k y")),
              QStringLiteral("http://127.0.0.1:%1/zoomap.php?apikey=k%20y&pagekey=%2").arg(bridge.Port()).arg(bridge.PageKey()));

    bridge.Queue(QStringLiteral("keep();"));
    const HttpAnswer a = Get(bridge, "/updates.php?lat=5", "evil.example:" + QByteArray::number(bridge.Port()));
    EXPECT_EQ(a.status, 403);
    Get(bridge, "/click?dot=0042", "localhost:" + QByteArray::number(bridge.Port()));
    Pump();
    EXPECT_EQ(bridge.QueueLength(), 1);
    EXPECT_TRUE(views.empty());
    EXPECT_TRUE(clicks.empty());
}

// Another page of the workstation (any browser reaches 127.0.0.1) gets
// nothing from the server and changes nothing: without the window's key, with
// another key, from another origin, with a method the page never uses or
// with a request target no page needs. The same requests as the window's
// own page sends them are the fault control: they do take effect.
TEST_F(MapBridgeTest, OnlyTheWindowsOwnPageIsAnswered)
{
    auto cfg = Config();
    cfg.extraPath = QStringLiteral("/updateFence");
    std::vector<QStringList> extras;
    cfg.extra = [&extras](const QStringList &p) { extras.push_back(p); };
    TMapPageServer bridge(&window, cfg);
    ASSERT_TRUE(bridge.Start());
    const QByteArray key = bridge.PageKey().toLatin1();
    EXPECT_GE(key.size(), 32) << "at least 128 bits";
    TMapPageServer other(&window, Config(18900));
    EXPECT_NE(other.PageKey(), bridge.PageKey()) << "a key of each window's own";
    const QByteArray withKey = "&pagekey=" + key;
    const QByteArray longTarget = "/updates.php?lat=5" + withKey + "&pad=" + QByteArray(5000, 'x');
    const QByteArray poll = "/updates.php?lat=5&lon=6&zoom=7";
    const QByteArray cookie = "Cookie: mappagekey" + QByteArray::number(bridge.Port()) + "=" + key + "\r\n";
    struct Case {
        const char *name;
        QByteArray method, path, headers;
        int status;
    };
    const Case cases[] = {
        {"poll without the key", "GET", poll, "", 403},
        {"poll with another key", "GET", poll + "&pagekey=" + other.PageKey().toLatin1(), "", 403},
        {"poll with an empty key", "GET", poll + "&pagekey=", "", 403},
        {"poll with the key's first half", "GET", poll + "&pagekey=" + key.left(16), "", 403},
        {"click without the key", "GET", "/click?driver=0042", "", 403},
        {"fence move without the key", "GET", "/updateFence?id=fence1&lat=1&lon=2&radius=3", "", 403},
        {"page without the key", "GET", "/zoomap.php?apikey=k", "", 403},
        {"poll from another site", "GET", poll + withKey, "Origin: http://evil.example\r\n", 403},
        {"poll from another local port", "GET", poll + withKey, "Origin: http://127.0.0.1:1\r\n", 403},
        {"poll from an opaque origin", "GET", poll + withKey, "Origin: null\r\n", 403},
        {"click from another site", "GET", "/click?driver=0042" + withKey, "Origin: http://evil.example\r\n", 403},
        {"the page's cookie sent by another local site", "GET", poll, cookie + "Sec-Fetch-Site: same-site\r\n", 403},
        {"the page's cookie sent by another site", "GET", poll, cookie + "Sec-Fetch-Site: cross-site\r\n", 403},
        {"the page's cookie without the browser's mark", "GET", poll, cookie, 403},
        {"another window's cookie", "GET", poll,
         "Cookie: mappagekey18900=" + other.PageKey().toLatin1() + "\r\nSec-Fetch-Site: same-origin\r\n", 403},
        {"FOO", "FOO", poll + withKey, "", 405},
        {"TRACE", "TRACE", poll + withKey, "", 405},
        {"PUT", "PUT", poll + withKey, "Content-Length: 0\r\n", 405},
        {"POST", "POST", poll + withKey, "Content-Length: 0\r\n", 405},
        {"DELETE", "DELETE", poll + withKey, "", 405},
        {"a target longer than any page's", "GET", longTarget, "", 414},
    };
    bridge.SetView({1, 2, 3});
    bridge.Queue(QStringLiteral("keep();"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer a = Get(bridge.Port(), c.path, QByteArray(), c.method, c.headers);
        EXPECT_EQ(a.status, c.status);
        EXPECT_FALSE(a.body.contains("keep();"));
        Pump();
        EXPECT_EQ(bridge.QueueLength(), 1);
        EXPECT_EQ(bridge.View(), (TMapView{1, 2, 3}));
        EXPECT_TRUE(views.empty());
        EXPECT_TRUE(clicks.empty());
        EXPECT_TRUE(extras.empty());
        EXPECT_EQ(pages, 0);
    }
    // A poll of 100,000 parameters is not read either.
    QByteArray huge = "/updates.php?pagekey=" + key;
    for (int i = 0; i < 100000; ++i)
        huge += "&lat=" + QByteArray::number(i % 80);
    EXPECT_NE(Get(bridge.Port(), huge).status, 200);
    Pump();
    EXPECT_EQ(bridge.View(), (TMapView{1, 2, 3}));
    EXPECT_EQ(bridge.QueueLength(), 1);

    // The window's own page, with its key and its own origin (or none).
    const QByteArray self = "Origin: http://127.0.0.1:" + QByteArray::number(bridge.Port()) + "\r\n";
    const HttpAnswer own = Get(bridge.Port(), poll + withKey, QByteArray(), "GET", self);
    EXPECT_EQ(own.status, 200);
    EXPECT_TRUE(own.body.contains("keep();"));
    EXPECT_EQ(Get(bridge, "/click?driver=0042").status, 200);
    EXPECT_EQ(Get(bridge, "/updateFence?id=fence1&lat=1&lon=2&radius=3").status, 200);
    const HttpAnswer page = Get(bridge, "/zoomap.php?apikey=k");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.headers.contains("mappagekey" + QByteArray::number(bridge.Port()) + "=" + key +
                                      "; Path=/; SameSite=Strict; HttpOnly"))
        << page.headers.toStdString();
    // A script from a script host adds no key: the browser sends the page's
    // cookie with the requests of the page's own origin.
    bridge.Queue(QStringLiteral("hosted();"));
    const HttpAnswer hosted =
        Get(bridge.Port(), "/updates.php", QByteArray(), "GET", cookie + "Sec-Fetch-Site: same-origin\r\n");
    EXPECT_EQ(hosted.status, 200);
    EXPECT_TRUE(hosted.body.contains("hosted();"));
    ASSERT_TRUE(WaitFor([&] { return !views.empty() && !clicks.empty() && !extras.empty() && pages == 1; }));
    EXPECT_DOUBLE_EQ(bridge.View().lat, 5);
    EXPECT_EQ(clicks[0], QStringList{QStringLiteral("driver=0042")}) << "the key is not one of the parameters";
    EXPECT_EQ(extras[0].size(), 4);
}

// Values a page reports are finite and within range, or not taken: a view
// that no map can show is never stored nor written into the next page.
TEST_F(MapBridgeTest, ViewValuesOutOfRangeAreNotTaken)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    const char *queries[] = {
        "?lat=nan&lon=nan",        "?lat=NaN&lon=-nan", "?lat=inf&lon=-inf",     "?lat=1e400",
        "?lat=90.000001",          "?lat=-91",          "?lon=180.5",            "?lon=-1e300",
        "?zoom=23",                "?zoom=-1",          "?zoom=99999999999",     "?zoom=nan",
        "?lat=0x10",
    };
    for (const char *q : queries) {
        SCOPED_TRACE(q);
        bridge.SetView({1, 2, 3});
        Get(bridge, QByteArray("/updates.php") + q);
        Pump();
        EXPECT_EQ(bridge.View(), (TMapView{1, 2, 3}));
        EXPECT_TRUE(views.empty());
        const QByteArray page = Get(bridge, "/zoomap.php").body;
        EXPECT_TRUE(page.contains("lat: 1.00, lon: 2.00, zoom: 3")) << page.toStdString();
    }
    // The edges are in range.
    Get(bridge, "/updates.php?lat=-90&lon=180&zoom=22");
    EXPECT_EQ(bridge.View(), (TMapView{-90, 180, 22}));
    ASSERT_TRUE(WaitFor([&] { return views.size() == 1; }));
    EXPECT_EQ(views[0], (TMapView{-90, 180, 22}));
}

// The page reports its view with every poll: the view is handed on for
// storing only when it changed, and at most once a second; the last change
// of a second follows when the second is up.
TEST_F(MapBridgeTest, AChangedViewIsStoredAtMostOnceASecond)
{
    TMapPageServer bridge(&window, Config());
    ASSERT_TRUE(bridge.Start());
    Get(bridge, "/updates.php?lat=1&lon=2&zoom=3");
    ASSERT_TRUE(WaitFor([&] { return views.size() == 1; }));
    for (int i = 0; i < 3; ++i)
        Get(bridge, "/updates.php?lat=1&lon=2&zoom=3");
    Get(bridge, "/updates.php?lat=4&lon=2&zoom=3");
    Get(bridge, "/updates.php?lat=5&lon=2&zoom=3");
    ASSERT_TRUE(WaitFor([&] { return views.size() == 2; }));
    EXPECT_EQ(views[1], (TMapView{5, 2, 3})) << "the latest view of the second";
    EXPECT_GE(viewTimes[1] - viewTimes[0], 990);
    // Nothing changed since: nothing more is stored.
    for (int i = 0; i < 3; ++i)
        Get(bridge, "/updates.php?lat=5&lon=2&zoom=3");
    QTest::qWait(1200);
    EXPECT_EQ(views.size(), 2u);
}

// A browser keeps polling while the window closes: Stop() waits for the
// running requests and nothing touches the queue after it.
TEST_F(MapBridgeTest, CloseDuringPolls)
{
    for (int round = 0; round < 3; ++round) {
        auto bridge = std::make_unique<TMapPageServer>(&window, Config());
        ASSERT_TRUE(bridge->Start());
        const quint16 port = bridge->Port();
        const QByteArray key = bridge->PageKey().toLatin1();
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            while (!stop) {
                QTcpSocket s;
                s.connectToHost(QStringLiteral("127.0.0.1"), port);
                if (!s.waitForConnected(500))
                    continue;
                s.write("GET /updates.php?lat=1&lon=2&zoom=3&pagekey=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                        QByteArray::number(port) + "\r\n\r\n");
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
    const HttpAnswer page = Get(bridge, "/zoomap.php?apikey=k");
    EXPECT_EQ(page.body, snail.Page({28, QStringLiteral("Demo"), QString::fromLatin1(base)}).toUtf8());
    EXPECT_TRUE(page.body.contains("src=\"" + base + "/gmap/gmap19.js\""));
    EXPECT_TRUE(Get(bridge, "/gmap/gmap19.js").body.contains("window.mapModel"));

    TLocation a, b;
    a.lat = -37.81, a.lon = 144.96, b.lat = -37.8, b.lon = 144.97;
    snail.SetTrail({a, b}, {QStringLiteral("green"), QStringLiteral("blue")});
    bridge.Queue(QStringLiteral("relocateMap({lat:1.000000,lon:2.000000});"));
    const HttpAnswer first = Get(bridge, "/updates.php?lat=-37.5&lon=144.5&zoom=11");
    EXPECT_TRUE(first.body.startsWith("var C = new Array( \"drawRoute( [{lat:-37.810000, lon:144.960000,"));
    EXPECT_TRUE(first.body.endsWith("\",\"relocateMap({lat:1.000000,lon:2.000000});\" );"));
    EXPECT_EQ(bridge.QueueLength(), 0);
    EXPECT_EQ(taken, 1) << "one report for the poll, not one per value";
    EXPECT_EQ(snail.Zoom(), 11);
    EXPECT_DOUBLE_EQ(snail.LastLat(), -37.5);
    // Nothing pending: an empty reply; clicks are not read.
    EXPECT_TRUE(Get(bridge, "/updates.php").body.isEmpty());
    EXPECT_TRUE(Get(bridge, "/click?dot=1").body.isEmpty());
    Pump();
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(pages, 1);
}

} // namespace

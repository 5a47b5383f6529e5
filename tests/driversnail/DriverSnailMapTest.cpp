// The trail map's handler answers without a window or a server: the page and
// the poll byte for byte, the trail's colours, message dots and the command
// queue (the bridge's, handed in).
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Tools.h"
#include "screens/driversnail/TDriverSnailMap.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Feeds TDriverSnailMap and its free functions fixed input and compares the text they return.
// Times are built on one fixed day and points from those times, so the expected strings can be
// literal. A trail is handed over with its colours and goes out with the next Poll, ahead of the
// commands waiting in a queue that the caller owns. The view travels the other way: it reaches the
// map as poll parameters.
TDateTime At(int h, int n, int s = 0)
{
    return FromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(h, n, s)));
}

TLocation Point(double lat, double lon, TDateTime t, int speed = 0, int direction = 0)
{
    TLocation p;
    p.lat = lat;
    p.lon = lon;
    p.stamp = t;
    p.speed = speed;
    p.direction = direction;
    return p;
}

} // namespace

// Checks the default settings first, then changed ones. Apostrophes in the channel name get a
// backslash, because the name stands inside a single-quoted script string; the script base is put
// before both script paths.
TEST(DriverSnailMap, PageIsWrittenExactly)
{
    TDriverSnailMap map;
    std::deque<QString> queue;
    TMapPageValues values;
    values.channelName = QStringLiteral("Demo 'A'");
    values.scriptBase = QStringLiteral("http://127.0.0.1:8553");
    const QString expected =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r<head>\r"
        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />\r<title>Calvane Maps</title>\r"
        "<script type=\"text/javascript\" src=\"http://127.0.0.1:8553/jsapi\"></script>\r"
        "<script type=\"text/javascript\" src=\"http://127.0.0.1:8553/gmap/gmap19.js\"></script>\r</head>\r"
        "<body style=\"overflow: hidden\" onload=\"javascript:createMap({height: '100%', width: '100%', locate: true, "
        "nomouseover: true, lat: 33.8600, lon: -151.2094, zoom: 4, token: '', control: 'tiny', speedunits: 'kph', "
        "channel: 'Demo \\'A\\''});\"><div id=\"mapview\" style=\"float: left; width: 1px; height: 1px; position: "
        "relative; overflow: hidden; border: 0px solid black;\"></div></body>\r</html>";
    EXPECT_EQ(map.Answer(QStringLiteral("/ZooMap.php"), {}, queue, values), expected);
    map.SetControl(2);
    map.SetSpeedUnitsMph(true);
    values.scriptBase = QStringLiteral("https://maps.example");
    const QString page = map.Page(values);
    EXPECT_TRUE(page.contains(QStringLiteral("control: 'normal', speedunits: 'mph'")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"https://maps.example/gmap/gmap19.js\"")));
    // A path the map does not know gets an empty answer and leaves the queue alone: the one
    // command is still there afterwards.
    queue.push_back(QStringLiteral("kept();"));
    EXPECT_EQ(map.Answer(QStringLiteral("/other"), {}, queue, values), QString());
    EXPECT_EQ(queue.size(), 1u);
}

TEST(DriverSnailMap, PollSendsTheTrailOnceThenTheQueue)
{
    // German writes a decimal comma, which would break the coordinates in the script, so they must
    // keep the point under this locale. The default holds for the whole process and is set back at
    // the end.
    QLocale::setDefault(QLocale(QLocale::German));
    TDriverSnailMap map;
    std::deque<QString> queue;
    std::vector<TLocation> points = {Point(-37.8136, 144.9631, At(9, 5, 7), 40, 90), Point(-37.8, 145.0, At(9, 6))};
    map.SetTrail(points, {QStringLiteral("green"), QStringLiteral("orange")});
    queue.push_back(QStringLiteral("relocateMap({lat:1.000000,lon:2.000000});"));
    // Quotes, square brackets and the backslash each become one space, as the command is sent
    // inside a double-quoted array element. Between x and 1 stand a quote, a space and a bracket,
    // hence three spaces.
    queue.push_back(QStringLiteral("say(\"x\" [1] \\)"));
    const QString first = map.Poll({}, queue);
    EXPECT_EQ(first, QStringLiteral("var C = new Array( \"drawRoute( [{lat:-37.813600, lon:144.963100, speed:40, "
                                    "heading:'%1', time:'09:05:07', colour:'green' }, {lat:-37.800000, "
                                    "lon:145.000000, speed:0, heading:'%2', time:'09:06:00', colour:'orange' } ] );\","
                                    "\"relocateMap({lat:1.000000,lon:2.000000});\",\"say( x   1   )\" );")
                         .arg(CompassDirection(90), CompassDirection(0)));
    EXPECT_EQ(map.Poll({}, queue), QString());
    // Oldest first, at most a thousand a poll.
    for (int i = 0; i < 1005; ++i)
        queue.push_back(QStringLiteral("c%1").arg(i));
    const QString batch = map.Poll({}, queue);
    EXPECT_TRUE(batch.startsWith(QStringLiteral("var C = new Array( \"c0\",\"c1\",")));
    // Of 1005 commands, c0 to c999 go out with 999 commas between them, and the last five wait for
    // the next poll.
    EXPECT_EQ(batch.count(QLatin1Char(',')), 999);
    EXPECT_EQ(map.Poll({}, queue), QStringLiteral("var C = new Array( \"c1000\",\"c1001\",\"c1002\",\"c1003\",\"c1004\" );"));
    // One point: the array is empty, once.
    map.SetTrail({points[0]}, {QStringLiteral("orange")});
    EXPECT_EQ(map.Poll({}, queue), QStringLiteral("var C = new Array();"));
    EXPECT_EQ(map.Poll({}, queue), QString());
    QLocale::setDefault(QLocale::c());
}

TEST(DriverSnailMap, PollParametersSetTheView)
{
    // The numbers are what the map holds after the poll, and saves is how often viewTaken ran. A
    // fresh map starts at 0, 0 and zoom 4, so those values with no save mean nothing was taken.
    struct Case {
        const char *name;
        QStringList params;
        double lat, lon;
        int zoom;
        int saves;
    };
    const std::vector<Case> cases = {
        // One report for the poll, however many values it gave.
        {"numbers", {"lat=-37.5", "lon=144.25", "zoom=12"}, -37.5, 144.25, 12, 1},
        {"null lat and lon, a zoom", {"lat=null", "lon=null", "zoom=9"}, 0, 0, 9, 1},
        {"many values, each read", {"lat=1", "lat=2", "lat=3", "lon=4", "zoom=5", "zoom=6"}, 3, 4, 6, 1},
        // Values no map can show are not taken.
        {"not numbers", {"lat=abc", "lon=", "zoom=x"}, 0, 0, 4, 0},
        {"not finite", {"lat=nan", "lon=inf", "zoom=nan"}, 0, 0, 4, 0},
        {"out of range", {"lat=999", "lon=-180.5", "zoom=40"}, 0, 0, 4, 0},
        {"other names are not the view's", {"other=1", "apikey=z"}, 0, 0, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDriverSnailMap map;
        std::deque<QString> queue;
        int saves = 0;
        map.viewTaken = [&](const TMapView &) { ++saves; };
        map.Poll(c.params, queue);
        // Figures such as -37.5 and 144.25 are exact in binary, so plain equality holds.
        EXPECT_EQ(map.LastLat(), c.lat);
        EXPECT_EQ(map.LastLong(), c.lon);
        EXPECT_EQ(map.Zoom(), c.zoom);
        EXPECT_EQ(saves, c.saves);
    }
}

TEST(DriverSnailMap, TrailColoursUseEachTimeOnce)
{
    std::vector<TLocation> points = {Point(-37.8, 144.9, At(10, 0)), Point(-37.8, 144.9, At(10, 1)),
                                     Point(-37.8, 144.9, At(10, 30)), Point(-37.8, 144.9, At(11, 0)),
                                     Point(-37.8, 144.9, At(12, 0))};
    // A time of 0 counts as none. The point at 11:00 turns blue through the completion at 11:02
    // alone, and nothing is near 12:00.
    std::vector<TJobTimes> jobs = {{At(10, 1), At(11, 2)}, {At(10, 28), 0}, {0, At(10, 31)}};
    const std::vector<QString> colours = TrailColours(points, jobs);
    // 10:00 and 10:01 are both near the first pick-up: only the first turns
    // green; 10:30 is near a pick-up and a completion: blue.
    EXPECT_EQ(colours, (std::vector<QString>{"green", "orange", "blue", "blue", "orange"}));
    // Used times are overwritten with 0 in the caller's own jobs, so a caller who needs them again
    // has to pass a copy.
    for (const TJobTimes &j : jobs) {
        EXPECT_EQ(j.time_p, 0.0);
        EXPECT_EQ(j.time_c, 0.0);
    }
    // Used times colour nothing the next time.
    EXPECT_EQ(TrailColours(points, jobs), std::vector<QString>(5, QStringLiteral("orange")));
}

TEST(DriverSnailMap, MessageDots)
{
    const std::vector<TLocation> points = {Point(-37.8, 144.9, At(10, 0), 0, 0),
                                           Point(-37.81, 144.91, At(10, 10), 35, 180)};
    // The result is an index, or -1 for none: 10:12 is two minutes after the second point, while
    // 10:05 is five minutes from both.
    EXPECT_EQ(PointNear(points, At(10, 12)), 1);
    EXPECT_EQ(PointNear(points, At(10, 5)), -1);
    struct Case {
        int book, fromdrno;
        const char *head;
    };
    // A non-zero fromdrno makes it the driver's message, and a non-zero book changes the wording
    // and adds the job line.
    for (const Case &c : std::vector<Case>{{1001, 1, "<b>Dr Query</b><br><b>Job</b> 1001<br>"},
                                           {0, 1, "<b>Dr Message</b><br>"},
                                           {1002, 0, "<b>Job Sent</b><br><b>Job</b> 1002<br>"},
                                           {0, 0, "<b>Message Sent</b><br>"}}) {
        SCOPED_TRACE(c.head);
        // Slash, angle brackets, quotes, line ends, ampersand and exclamation mark each become one
        // space. The time shown is the message's 10:11:05, not the point's 10:10; speed and
        // heading are the point's.
        TMessageDot m{At(10, 11, 5), c.book, c.fromdrno, QStringLiteral("a/b <c> it's \"q\"\r\nend & go!")};
        EXPECT_EQ(MessageDotTitle(m, points[1]),
                  QString::fromLatin1(c.head) + QStringLiteral("<b>Time</b> 10:11:05<br>a b  c  it s  q   end   go "
                                                               "<br><b>Speed</b> 35<br><b>Heading</b> ") +
                      CompassDirection(180));
    }
    TMessageDot m{At(10, 0), 0, 0, QStringLiteral("hi")};
    // The title sits in single quotes here, so an apostrophe left in the text would end it early.
    // For this point, with speed 0 and direction 0, no speed or heading lines follow the text.
    EXPECT_EQ(MessageDotCommand(m, points[0]),
              QStringLiteral("plotDot('<b>Message Sent</b><br><b>Time</b> 10:00:00<br>hi', {lat:-37.800000,lon:144.900000,"
                             "title:'<h2>Message</h2>',name:' ',color:'red'});"));
}

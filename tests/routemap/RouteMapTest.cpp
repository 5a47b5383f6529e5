// The route map without a window: the position-history request, the trail
// read from its reply (the job's window, speed units, order), and the page
// and poll answers as functions of the map's state.
#include "screens/routemap/TRouteMap.h"
#include "screens/routemap/TRouteMapPanel.h"

#include "core/DateHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Gives a moment on 10 December 2026 as whole days plus a fraction of a day, so At(9, 30) is that
// midnight plus 9.5/24. Every test shares this one date, which is why the literals in the requests
// and replies below can be fixed.
TDateTime At(int h, int m)
{
    TDateTime d = 0;
    TryEncodeDate(2026, 12, 10, &d);
    return d + EncodeTime(h, m);
}

pugi::xml_document Reply(const char *text)
{
    pugi::xml_document doc;
    // The parse result is not checked, so a typing slip in a test's XML shows up as a wrong or
    // empty trail rather than as a parse error.
    doc.load_string(text);
    return doc;
}

// Takes the speed as it is to be shown: the poll prints it unchanged, and the unit conversion
// belongs to RouteTrail.
TLocation Point(double lat, double lon, int speed, int heading, TDateTime t)
{
    TLocation p;
    p.lat = lat;
    p.lon = lon;
    p.speed = speed;
    p.direction = heading;
    p.stamp = t;
    return p;
}

} // namespace

TEST(RouteMap, RequestOfThePickUpDay)
{
    pugi::xml_document doc;
    // The date goes out as years since 1900, then month and day: 2026 - 1900 = 126, then 12 and
    // 10, giving 1261210. The 09:30 leaves no trace in the request.
    BuildLocHistRequest(doc.append_child("qiv"), 7, At(9, 30));
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the whole element can be compared as one
    // string.
    doc.document_element().print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<qiv><lochist command=\"list\" drno=\"7\" date=\"1261210\"/></qiv>");
    // The panel's defaults are the Wyt dialog's.
    const TRouteMapSettings s;
    EXPECT_EQ(s.basePort, 8553);
    EXPECT_EQ(s.narrowWidth, 945);
    EXPECT_EQ(s.wideWidth, 1297);
    EXPECT_EQ(s.browserSize, QSize(345, 609));
}

TEST(RouteMap, TrailOfTheJobsWindowInKmhOrMph)
{
    // Times are day, month, year, hour, minute, second without separators. The first and last
    // points lie one second outside the 09:00 to 09:45 window. The 09:10 point under "other" lies
    // inside it, so a reader that took points from anywhere in the reply would return four.
    const pugi::xml_document reply = Reply(
        "<?xml version=\"1.0\"?><qiv><lochist STATUS=\"SUCCESS\">"
        "<point time=\"10122026085959\" lat=\"-37.1\" long=\"144.1\" speed=\"10\" heading=\"90\"/>"
        "<point time=\"10122026090000\" lat=\"-37.2\" long=\"144.2\" speed=\"10\" heading=\"90\"/>"
        "<point time=\"10122026093000\" lat=\"-37.3\" long=\"144.3\" speed=\"0\" heading=\"0\"/>"
        "<point time=\"10122026094500\" lat=\"-37.4\" long=\"144.4\" speed=\"22\" heading=\"180\"/>"
        "<point time=\"10122026094501\" lat=\"-37.5\" long=\"144.5\" speed=\"22\" heading=\"180\"/>"
        "</lochist><other><point time=\"10122026091000\"/></other></qiv>");
    struct Row { bool mph; int first, last; };
    // The expected speeds fit knots cut to a whole number, not rounded: 10 * 1.852 = 18.52 gives
    // 18 and 22 * 1.852 = 40.7 gives 40; in mph 10 * 1.151 = 11.5 gives 11 and 22 * 1.151 = 25.3
    // gives 25.
    for (const Row &r : {Row{false, 18, 40}, Row{true, 11, 25}}) {
        const auto trail = RouteTrail(reply, At(9, 0), At(9, 45), r.mph);
        // Both ends of the window are inside it.
        ASSERT_EQ(trail.size(), 3u) << r.mph;
        EXPECT_DOUBLE_EQ(trail[0].lat, -37.2);
        EXPECT_DOUBLE_EQ(trail[0].lon, 144.2);
        EXPECT_EQ(trail[0].speed, r.first) << r.mph;
        EXPECT_EQ(trail[0].direction, 90);
        EXPECT_EQ(trail[2].speed, r.last) << r.mph;
        EXPECT_EQ(trail[2].stamp, At(9, 45));
    }
    // A reply without a lochist element gives an empty trail, even with a window of nearly the
    // whole day.
    EXPECT_TRUE(RouteTrail(Reply("<qiv/>"), At(0, 0), At(23, 0), false).empty());
}

TEST(RouteMap, PageGoldens)
{
    TRouteMapState state;
    state.view.zoom = 4;
    TMapPageValues values;
    values.scriptBase = QStringLiteral("http://127.0.0.1:8553");
    // The apostrophe would end the single-quoted script string the name is placed in, so the name
    // must not reach the page as it stands.
    values.channelName = QStringLiteral("Main's");
    // The whole page (a job-modify dialog), or the browser's size in pixels
    // as the set-time dialogs record it before they load the page.
    struct Row { bool mph; QSize size; const char *height, *width; };
    // A default QSize is invalid and stands for the whole page. QSize takes the width first, so
    // QSize(393, 541) becomes height 541px and width 393px.
    const Row rows[] = {
        {false, QSize(), "100%", "100%"},
        {true, QSize(), "100%", "100%"},
        {false, QSize(393, 541), "541px", "393px"},
        {true, QSize(345, 510), "510px", "345px"},
    };
    for (const Row &r : rows) {
        const bool mph = r.mph;
        state.mph = mph;
        state.pageSize = r.size;
        const QString page = QString::fromUtf8(RouteMapAnswer(state, QStringLiteral("/ZOOMAP.php"), {}, values));
        EXPECT_TRUE(page.contains(QStringLiteral("<script type=\"text/javascript\" src=\"http://127.0.0.1:8553/jsapi\"></script>")));
        EXPECT_TRUE(page.contains(QStringLiteral("src=\"http://127.0.0.1:8553/gmap/gmap9.js\"")));
        // The expected text stops right after the opening quote of the channel, leaving the
        // escaped form of the name open; the check for the raw name covers the rest.
        EXPECT_TRUE(page.contains(QStringLiteral("onload=\"javascript:createMap({height: '%1', width: '%2', locate: true, "
                                                 "nomouseover: true, lat: 33.8600, lon: -151.2094, zoom: 4, token: '', "
                                                 "control: 'normal', speedunits: '")
                                      .arg(QLatin1String(r.height), QLatin1String(r.width)) +
                                  (mph ? QStringLiteral("mph") : QStringLiteral("kph")) + QStringLiteral("', channel: '")))
            << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("Main's")));
        EXPECT_TRUE(page.contains(QStringLiteral("<div id=\"mapview\" style=\"float: left; width: 1px; height: 1px; "
                                                 "position: relative; overflow: hidden; border: 0px solid black;\"></div>")));
        EXPECT_TRUE(page.endsWith(QStringLiteral("</body>\r</html>")));
    }
    // A path the map does not serve gets an empty answer, not an error page.
    EXPECT_TRUE(RouteMapAnswer(state, QStringLiteral("/other.php"), {}, values).isEmpty());
}

TEST(RouteMap, PollAnswersTheTrailOncePerShow)
{
    const QString two = QStringLiteral(
        "var C = new Array( \"drawRoute( [{lat:-37.800000, lon:144.900000, speed:18, heading:'East', time:'09:00:00', "
        "colour:'orange' }, {lat:-37.810000, lon:144.950000, speed:0, heading:'North', time:'09:01:00', "
        "colour:'orange' } ] );\" );");
    struct Row { const char *name; int points; QString answer; };
    const Row rows[] = {
        {"two points", 2, two},
        {"one point", 1, QStringLiteral("var C = new Array();")},
        {"none", 0, QStringLiteral("var C = new Array();")},
    };
    for (const Row &r : rows) {
        // A fresh state for each row, because the first poll uses up the pending drawing.
        TRouteMapState state;
        // Headings come out as compass words, 90 as East and 0 as North, and coordinates with six
        // decimals.
        const std::vector<TLocation> all{Point(-37.8, 144.9, 18, 90, At(9, 0)), Point(-37.81, 144.95, 0, 0, At(9, 1))};
        state.trail.assign(all.begin(), all.begin() + r.points);
        state.plotSnail = true;
        // A line needs two points. With fewer, the first poll still answers, with an empty array,
        // and that answer also counts as the one for this show.
        EXPECT_EQ(QString::fromUtf8(RouteMapPoll(state, {})), r.answer) << r.name;
        // Later polls change nothing.
        EXPECT_TRUE(RouteMapPoll(state, {}).isEmpty()) << r.name;
    }
}

TEST(RouteMap, PollStoresTheViewItReports)
{
    struct Row { QStringList params; double lat, lon; int zoom; };
    const Row rows[] = {
        {{QStringLiteral("lat=-37.5"), QStringLiteral("lon=144.25"), QStringLiteral("zoom=12")}, -37.5, 144.25, 12},
        {{QStringLiteral("lat=null"), QStringLiteral("lon=null"), QStringLiteral("zoom=null")}, 1, 2, 3},
        // Values no map can show are not taken.
        {{QStringLiteral("lat=abc"), QStringLiteral("lon=x"), QStringLiteral("zoom=abc")}, 1, 2, 3},
        {{QStringLiteral("lat=nan"), QStringLiteral("lon=inf"), QStringLiteral("zoom=99")}, 1, 2, 3},
    };
    for (const Row &r : rows) {
        TRouteMapState state;
        // The starting view 1, 2, 3 matches no reported value, so a row expecting it back proves
        // that nothing was stored.
        state.view = TMapView{1, 2, 3};
        // An unknown path would also answer empty, so it is the first row's changed view that
        // shows this path, in its mixed case, reaches the poll.
        EXPECT_TRUE(RouteMapAnswer(state, QStringLiteral("/Updates.PHP"), r.params, TMapPageValues{}).isEmpty());
        EXPECT_DOUBLE_EQ(state.view.lat, r.lat) << r.params.join(u'&').toStdString();
        EXPECT_DOUBLE_EQ(state.view.lng, r.lon) << r.params.join(u'&').toStdString();
        EXPECT_EQ(state.view.zoom, r.zoom) << r.params.join(u'&').toStdString();
    }
}

TEST(RouteMap, DaysFromThePickUpToTheFinish)
{
    const TDateTime day = std::floor(At(9, 30));
    struct Row { const char *name; TDateTime pickup, finish; int days; };
    // Days are counted by midnights crossed, not by hours: 23:00 to 02:00 the next day touches two
    // dates and gives 2. A finish that is missing or before the pick-up still gives the pick-up's
    // own day, while a missing pick-up gives none. Forty days on would be 41 dates, so the limit
    // applies.
    const Row rows[] = {
        {"same day", At(9, 0), At(9, 45), 1},
        {"no finish yet", At(9, 0), 0, 1},
        {"finish before the pick-up", At(9, 0), At(8, 0), 1},
        {"past midnight", At(23, 0), day + 1 + 2.0 / 24, 2},
        {"over two midnights", At(23, 0), day + 2 + 0.5, 3},
        {"cut at the most days", At(9, 0), day + 40, RouteMaxDays},
        {"no pick-up", 0, At(9, 0), 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TRouteJob job;
        job.pickup = r.pickup;
        job.finish = r.finish;
        const std::vector<TDateTime> days = RouteDays(job);
        ASSERT_EQ(int(days.size()), r.days);
        // The days are consecutive midnights starting with the pick-up's date. They are whole
        // numbers, so exact comparison holds.
        for (size_t i = 0; i < days.size(); ++i)
            EXPECT_EQ(days[i], day + double(i));
    }
}

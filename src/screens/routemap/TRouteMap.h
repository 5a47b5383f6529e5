#pragma once
// The route map of a job: the trail its driver's device reported while doing
// the job, drawn on a map page beside a job dialog. What the page server
// answers is a pure function of the map's state (the trail, whether the next
// poll is to get it, the view the page last reported, the speed units); the
// requests and the trail's reading need no window either.
#include "core/DateHelpers.h"
#include "frames/mapbridge/TMapPageServer.h"
#include "screens/driverdetails/TFDriverGPSPage.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <vector>

class TQivJob;

// What the page and its polls read, shared with the page server's thread
// (under the server's lock).
struct TRouteMapState {
    std::vector<TLocation> trail;   // in the order the server sent it
    bool plotSnail = false;          // the next poll answers the trail
    TMapView view;                   // zoom, and the centre the page reported (lastlat, lastlong)
    bool mph = false;                // speeds in mph (a US site), else km/h
    QSize pageSize;                  // the browser's size the page's map takes; invalid: the whole page
};

// The job a route is shown for: its driver, the day of its pick-up, and the
// window of its work (points outside it are left out).
struct TRouteJob {
    int driver = 0;
    TDateTime pickup = 0;
    TDateTime start = 0, finish = 0;
};
TRouteJob RouteJobOf(const TQivJob &job);

// The days whose positions the route needs: the pick-up's day, then each
// following day up to the finish's (a job that runs past midnight), at most
// RouteMaxDays.
constexpr int RouteMaxDays = 7;
std::vector<TDateTime> RouteDays(const TRouteJob &job);
// The position-history request (`lochist` list) of the driver's day under
// the root; the day as "%d%.2d%.2d" of year - 1900, month and day.
void BuildLocHistRequest(pugi::xml_node root, int driver, TDateTime day);
// The trail of a reply: the first element of the reply document, its first
// child, then that child's children in order; points before `start` or after
// `finish` are left out (both bounds inclusive). Speeds are reported in
// knots: floor(knots x 1.852) km/h, or floor(knots x 1.15077945) mph.
std::vector<TLocation> RouteTrail(const pugi::xml_document &reply, TDateTime start, TDateTime finish, bool mph);

// "/zoomap.php": the page, which loads "/jsapi" and "/gmap/gmap9.js" from
// the values' script base and creates the map at the state's zoom.
QByteArray RouteMapPage(const TRouteMapState &state, const TMapPageValues &values);
// "/updates.php": stores the page's centre and zoom ("null" skipped, a text
// that is not a number 0), then, once per plotSnail, the trail: more than one
// point draws the route, fewer give an empty command list; otherwise nothing.
QByteArray RouteMapPoll(TRouteMapState &state, const QStringList &params);
// One request of the page: the two paths above (letter case ignored), any
// other path nothing.
QByteArray RouteMapAnswer(TRouteMapState &state, const QString &path, const QStringList &params,
                          const TMapPageValues &values);

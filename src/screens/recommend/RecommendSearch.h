#pragma once
// The four searches of the recommendation window, free of widgets: jobs near
// a job's pick-up or delivery, jobs near a driver, drivers near a job. Each
// walks one list once with one distance look-up per candidate, keeps the
// results that pass and sorts them. Results hold keys (book, bday or the
// driver number), never rows: the window finds the row again at each use.
#include "core/DateHelpers.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TListJob;
class TdriverDetails;

// Where distances come from. The defaults are the distance grid and the
// suburbs' coordinates; tests and the benchmark pass their own.
struct TRecommendDistances {
    int (*grid)(int company, int from, int to) = nullptr;
    int (*straight)(int company, int from, int to) = nullptr;
    int (*toPoint)(int company, int code, double latitude, double longitude) = nullptr;
    static TRecommendDistances Default();
};

// One job found.
struct TJobMatch {
    int book = 0;
    int bday = 0;
    int dist = 0;
    TDateTime time = 0; // ready time, for the order
};

// One driver found.
struct TDriverMatch {
    int drno = 0;
    int dist = 0;
    TDateTime clearTime = 0;
};

using TRecommendRows = std::vector<std::unique_ptr<TListJob>>;

// Jobs of R's company not yet allocated, not R, below maxDist from R's
// pick-up (pickUp) or delivery suburb. The pick-up search also asks for a
// ready time within the hour after localNow.
QList<TJobMatch> JobsNearJob(const TRecommendRows &jobs, const TListJob &r, bool pickUp, int maxDist, bool latLon,
                             TDateTime localNow, const TRecommendDistances &d);

// Jobs not yet allocated, ready within the hour after localNow, of a
// company and service area this workstation's channels show, below maxDist
// from the driver's last suburb (grid, company 0) or position (latLon).
// Nothing when lastsubno is 0.
QList<TJobMatch> JobsNearDriver(const TRecommendRows &jobs, int lastsubno, double lastlat, double lastlon, int maxDist,
                                bool latLon, TDateTime localNow, const TRecommendDistances &d);

// Drivers up to and including maxDist from R's pick-up: vacant drivers by
// their clear suburb (vacantOnly), else drivers not logged off with a
// position reported today (localToday) by their position or clear suburb.
QList<TDriverMatch> DriversNearJob(const std::vector<TdriverDetails *> &drivers, const TListJob &r, bool vacantOnly,
                                   int maxDist, bool latLon, TDateTime localToday, const TRecommendDistances &d);

// The orders: distance, ready time, book, bday; distance, clear time.
void SortJobMatches(QList<TJobMatch> &list);
void SortDriverMatches(QList<TDriverMatch> &list);

// The time columns: blank when not after 0; "hh:nn" on the calendar date of
// serverNow, else "d/mm hh:nn" ("m/d hh:nn" on a US site).
QString RecommendTimeText(TDateTime value, TDateTime serverNow);
// The job grids' "Time" text: the pick-up basis prefix, the time, " DE".
QString RecommendJobTimeText(const TListJob &job, TDateTime serverNow);

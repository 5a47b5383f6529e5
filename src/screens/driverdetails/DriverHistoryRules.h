#pragma once
// The rules of a driver's day that need no window: the movement test, the
// two stop markings of the GPS fixes (the GPS history list's and the hours
// chart's), the chart's stop periods and average speeds, distances, the bar
// geometry of the day chart, and the hours records' minutes, pay and totals.
#include "core/DateHelpers.h"
#include "core/Money.h"

#include <QString>
#include <QStringList>

#include <vector>

#include <pugixml.hpp>

class TFQivP;
class TGeoPoint;

// One GPS fix of a driver's day.
struct TGPSFix {
    TDateTime t = 0;
    double lat = 0, lon = 0;
    int speed = 0;      // km/h, or mph on a US site
    int heading = 0;    // degrees
    bool stop = false;  // the fix belongs to a stop period
};

// A point of a `lochist` reply as the GPS history list shows it: its fix
// (speed in km/h, or mph on a US site) and its seven column texts.
struct TGPSRow {
    TGPSFix fix;
    QStringList texts;
};
// Asks for a driver's positions of a day (`lochist` list) and waits for the
// reply, which stays in the link's document; false when it failed. Events
// are pumped meanwhile: the caller checks its window is still there.
bool RequestDayPositions(TFQivP &link, int driver, TDateTime day);
// The points under `list` (the reply's first element), in time order.
std::vector<TGPSRow> ReadGPSRows(const pugi::xml_node &list);
// The day's distance over consecutive rows.
double RowsDistance(const std::vector<TGPSRow> &rows);

// Whole minutes between two date-times, whichever comes first.
int AbsWholeMinutes(TDateTime a, TDateTime b);

// True when a move from the second position to the first counts as a
// movement: every fix counts when the site measures all points, otherwise
// 0.1 (km, or miles on a US site) or more apart.
bool IsGPSMovement(double lat, double lon, double lat2, double lon2);
// The same test for positions whose latitude's sine and cosine are at hand.
bool IsGPSMovement(const TGeoPoint &to, const TGeoPoint &from);

// The GPS history list's marking. `drift` false (loading): each fix is
// compared with the fix before it. `drift` true (a new minimum): the
// compared position moves only with a fix that ends a stop, so a stop also
// ends once the driver has crept 0.1 from where it began. A stop is anchored
// at the fix before its first stationary fix and marked, anchor included,
// when it lasts at least `minMins` whole minutes. A zero coordinate ends a
// stop and never starts one.
void MarkHistoryStops(std::vector<TGPSFix> &fixes, int minMins, bool drift);

// The hours chart's marking: a zero coordinate counts as a move; the
// reference position moves only on a move; a candidate starts at the time of
// the fix before its first stationary fix.
void MarkChartStops(std::vector<TGPSFix> &fixes, int minMins);

struct TStopPeriod {
    TDateTime from = 0, to = 0;
};
// The marked runs of fixes lasting at least `minMins` whole minutes.
std::vector<TStopPeriod> StopPeriods(const std::vector<TGPSFix> &fixes, int minMins);

// Integer mean of the positive speeds of the fixes from `f` to `t` inclusive; 0 for none.
int AverageSpeed(const std::vector<TGPSFix> &fixes, TDateTime f, TDateTime t);

// Distance between two positions for the day's totals: 0 unless both are
// non-zero and they differ.
double LegDistance(double lat1, double lon1, double lat2, double lon2);
double LegDistance(const TGeoPoint &a, const TGeoPoint &b);
// "%d kms", or "%d ml" on a US site, of the whole part of `total`.
QString DistanceText(double total);

// ---- Day chart bars ----
// The x of a time on a row whose columns have `widths`, the hour columns
// from `firstHourColumn` on showing one hour each from `firstHour` ("6:00"
// to "19:00" by design): an hour before the first falls in the first hour
// column, one past the last in the last, then minute * width / 60. With a
// `day` given, a time on an earlier day stands at the left edge of the first
// hour column, one on a later day at the right edge of the last.
int BarPosition(const std::vector<int> &widths, int firstHourColumn, TDateTime time, int firstHour = 6,
                TDateTime day = 0);
struct TBar {
    int start = 0, end = 0;
};
// The bar of a row: time_p else the ready time, to time_c else time_pod.
TBar BarOf(const std::vector<int> &widths, int firstHourColumn, TDateTime timeP, TDateTime ready, TDateTime timeC,
           TDateTime timePod, int firstHour = 6, TDateTime day = 0);
// The hours a day chart shows: "6:00" to "19:00", reaching back to the hour
// of the earliest time and on to that of the latest among `times` that fall
// on `day` (any day when 0; no time when 0 or less).
struct THourRange {
    int first = 6, last = 19;
};
THourRange HoursTakingIn(THourRange range, TDateTime time, TDateTime day);

// ---- Hours records ----
// Elapsed whole minutes of a finished record; -1 for an open one.
int RecordMinutes(TDateTime start, TDateTime finish);
// "%d" up to 60, "%d:%.2d" above; `blankZero` leaves 0 empty.
QString HoursMinutesText(int minutes, bool blankZero = false);
// Hourly pay of a record: rate in cents * minutes / 6000, for basis "H" in any case.
Money HoursPay(const QString &basis, int hourlyCents, int minutes);

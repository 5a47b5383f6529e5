/*
 * Filters candidate rows by company, allocation, ready time and distance, then returns sorted
 * keys. The distance functions come in through a TRecommendDistances, and the latLon flag picks
 * between the grid and coordinates for each search. The caller also supplies the current time or
 * date, so a search reads no clock. The text routines at the end turn ready and clear times into
 * grid cells.
 */
#include "screens/recommend/RecommendSearch.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/DistanceGrid.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"

#include <algorithm>

namespace {
// TDateTime counts in days, so an hour is 1/24, about 0.0417.
constexpr double OneHour = 1.0 / 24.0;

// Written as "not above 0" so that zero and negative times both count as not allocated.
bool NotAllocated(const TListJob &j) { return !(j.time_a > 0); }
} // namespace

TRecommendDistances TRecommendDistances::Default()
{
    TRecommendDistances d;
    d.grid = &GetDistance;
    d.straight = &GetStraightDistance;
    d.toPoint = &GetStraightDistanceToPoint;
    return d;
}

QList<TJobMatch> JobsNearJob(const TRecommendRows &jobs, const TListJob &r, bool pickUp, int maxDist, bool latLon,
                             TDateTime localNow, const TRecommendDistances &d)
{
    QList<TJobMatch> out;
    // There is no lower bound: at 10:00 a job ready at 10:45 passes, one ready at 11:15 does not,
    // and an overdue one from 9:00 still does.
    const TDateTime readyBy = localNow + OneHour;
    const int company = r.company;
    const int refSub = pickUp ? r.frs : r.tos;
    // Chosen once before the loop; both functions take the same arguments, so the loop need not
    // test latLon again.
    auto distance = latLon ? d.straight : d.grid;
    for (const auto &row : jobs) {
        const TListJob &j = *row;
        if (j.company != company || !NotAllocated(j))
            continue;
        if (pickUp && j.time > readyBy)
            continue;
        // Book and bday together identify a job, so the same book on another day stays a
        // candidate.
        if (j.book == r.book && j.bday == r.bday)
            continue;
        // Measured from the candidate's pick-up in both searches, since that is where a driver
        // would go next.
        const int dist = distance(company, j.frs, refSub);
        // Zero is dropped and the limit itself is left out: with maxDist 20, distances 1 to 19
        // pass.
        if (dist > 0 && dist < maxDist)
            out.append({j.book, j.bday, dist, j.time});
    }
    SortJobMatches(out);
    return out;
}

QList<TJobMatch> JobsNearDriver(const TRecommendRows &jobs, int lastsubno, double lastlat, double lastlon, int maxDist,
                                bool latLon, TDateTime localNow, const TRecommendDistances &d)
{
    QList<TJobMatch> out;
    if (lastsubno == 0)
        return out;
    const TDateTime readyBy = localNow + OneHour;
    for (const auto &row : jobs) {
        const TListJob &j = *row;
        if (!NotAllocated(j) || j.time > readyBy)
            continue;
        // Only jobs the channel table can answer for: companies 0..15 and
        // service areas 0..200.
        if (j.company < 0 || j.company >= ChannelViewCompanies || j.sa < 0 || j.sa > ChannelViewMaxArea)
            continue;
        if (!MyChannelServAreas[j.company][j.sa])
            continue;
        const int dist = latLon ? d.toPoint(j.company, j.frs, lastlat, lastlon) : d.grid(0, j.frs, lastsubno);
        if (dist > 0 && dist < maxDist)
            out.append({j.book, j.bday, dist, j.time});
    }
    SortJobMatches(out);
    return out;
}

QList<TDriverMatch> DriversNearJob(const std::vector<TdriverDetails *> &drivers, const TListJob &r, bool vacantOnly,
                                   int maxDist, bool latLon, TDateTime localToday, const TRecommendDistances &d)
{
    QList<TDriverMatch> out;
    for (TdriverDetails *dd : drivers) {
        if (!dd)
            continue;
        // A vacant driver has no jobs, and a clear suburb that belongs to the job's own company.
        if (vacantOnly) {
            if (dd->drJobs > 0 || !(dd->drClearSub > 0) || dd->drClearComp != r.company)
                continue;
        } else {
            if (dd->drloggedon == 4 || DateOf(dd->drgpsupdated) < localToday)
                continue;
        }
        const int dist = latLon ? d.toPoint(r.company, r.frs, dd->drlat, dd->drlong)
                                : d.grid(r.company, dd->drClearSub, r.frs);
        // Here the limit is included: with maxDist 30 a driver at 30 is kept, while a distance of
        // 0 is dropped.
        if (dist != 0 && dist <= maxDist)
            out.append({dd->drNumber, dist, dd->drClearTime});
    }
    SortDriverMatches(out);
    return out;
}

void SortJobMatches(QList<TJobMatch> &list)
{
    // std::sort does not keep the order of equal elements, so book and bday settle ties and
    // repeated searches list jobs alike.
    std::sort(list.begin(), list.end(), [](const TJobMatch &a, const TJobMatch &b) {
        if (a.dist != b.dist)
            return a.dist < b.dist;
        if (a.time != b.time)
            return a.time < b.time;
        if (a.book != b.book)
            return a.book < b.book;
        return a.bday < b.bday;
    });
}

void SortDriverMatches(QList<TDriverMatch> &list)
{
    std::sort(list.begin(), list.end(), [](const TDriverMatch &a, const TDriverMatch &b) {
        if (a.dist != b.dist)
            return a.dist < b.dist;
        return a.clearTime < b.clearTime;
    });
}

QString RecommendTimeText(TDateTime value, TDateTime serverNow)
{
    if (!(value > 0))
        return QString();
    // Whole dates are compared, not elapsed hours: at 00:10 a time of 23:50 the evening before is
    // shown with its date.
    if (DateOf(value) == DateOf(serverNow))
        return FormatDateTime(QStringLiteral("hh:nn"), value);
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), value);
}

QString RecommendJobTimeText(const TListJob &job, TDateTime serverNow)
{
    if (!(job.time > 0))
        return QString();
    QString s;
    // Any other value of pickupbat adds no prefix, leaving the bare time.
    const QString pb = job.pickupbat;
    if (pb == QLatin1String("A"))
        s = QStringLiteral("AF ");
    else if (pb == QLatin1String("B"))
        s = QStringLiteral("B4 ");
    else if (pb == QLatin1String("T"))
        s = QStringLiteral("AT ");
    s += RecommendTimeText(job.time, serverNow);
    const QString db = job.deliverbat;
    if (!db.isEmpty() && db != QLatin1String(" "))
        s += QStringLiteral(" DE");
    return s;
}

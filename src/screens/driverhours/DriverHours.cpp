/*
 * Turns the driver list into rows for drivers who have started work, and turns times into the
 * texts and bar lengths shown for them. RecalcDriverHours walks the list under GlobalsLock, drops
 * drivers that fail the vehicle, start time or visibility tests, and lets NoteTimes add today's
 * job times when asked. The rows keep pointers to the driver records and do not copy them. The
 * text and bar functions hold no state and take the current time or the worked minutes from the
 * caller.
 */
#include "screens/driverhours/DriverHours.h"

#include "core/Globals.h"
#include "core/ReferenceLists.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "shell/TFQivDespatch.h"

#include <QCollator>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

// Sorting by driver name compares this finished text, so drivers whose first 20 characters agree
// are ordered by the number in brackets.
QString DriverHoursName(const TdriverDetails &d)
{
    const QString number = d.despnono < 1 ? QString(d.drno) : QString(d.despno);
    return QStringLiteral("%1 (%2)").arg(QString(d.drname).left(20), number);
}

int WorkedMinutes(TDateTime start, TDateTime now, int breakMins, bool minusBreaks)
{
    // Rounds to whole milliseconds before cutting to minutes, as a difference of day fractions can
    // fall a hair short: 1799999.9999 ms still gives 30 minutes.
    const int m = int(std::trunc(std::round((now - start) * MSecsPerDay) / 60000.0));
    return minusBreaks ? m - breakMins : m;
}

// An open break replaces the worked time with the minutes since the break began. Otherwise 127
// worked minutes after a 06:05 start read as 06:05 followed by 2:07.
QString DriverHoursText(const TDriverHours &row, TDateTime now, bool minusBreaks)
{
    const QString start = FormatDateTime(QStringLiteral("hh:nn"), row.start);
    if (row.dr && row.dr->drBreakStart > 0) {
        const int mins = WorkedMinutes(row.dr->drBreakStart, now, 0, false);
        return QStringLiteral("%1 ...  ON BREAK %2 mins").arg(start).arg(mins);
    }
    const int w = WorkedMinutes(row.start, now, row.dr ? row.dr->drBreak : 0, minusBreaks);
    return QStringLiteral("%1 ...   ").arg(start) + QString::asprintf("%d:%.2d", w / 60, w % 60);
}

QString AvailableHoursText(int maxHours, int workedMins)
{
    const int left = maxHours * 60 - workedMins;
    return QString::asprintf("%d:%.2d", left / 60, left % 60);
}

int HoursBarLength(int cellWidth, int workedMins, int maxHours)
{
    // Stops a zero maximum from reaching the division below.
    if (workedMins <= 0 || maxHours <= 0)
        return 0;
    // Whole percent first, then pixels: 455 minutes of 10 hours is 75 percent, which in a cell of
    // 381 pixels gives 285.
    return cellWidth * (workedMins * 100 / (maxHours * 60)) / 100;
}

// With 7 warning hours, 420 minutes is still within the limit and 421 is past it.
bool HoursBarWarn(int workedMins, int warnHours) { return workedMins > warnHours * 60; }

namespace {

// Needs row.dr set. It only ever moves the pick-up earlier and the delivery later, so calls for
// several job lists add up; 0 means none found yet.
void NoteTimes(TDriverHours &row, const TJobListHandler::TRows &jobs, TDateTime today)
{
    const int drno = row.dr->drNumber;
    for (const auto &j : jobs) {
        if (j->drno != drno)
            continue;
        if (std::floor(j->time_p) == today && (row.firstPUTime == 0 || row.firstPUTime > j->time_p))
            row.firstPUTime = j->time_p;
        // Starts at the second stop; the first never counts as a delivery.
        for (size_t s = 1; s < j->stops.size(); ++s) {
            const TDateTime t = j->stops[s]->time_ld;
            if (std::floor(t) == today && (row.lastDelTime == 0 || row.lastDelTime < t))
                row.lastDelTime = t;
        }
    }
}

} // namespace

std::vector<TDriverHours> RecalcDriverHours(const THoursBuild &b, TDateTime localNow)
{
    std::vector<TDriverHours> rows;
    // An empty tick list also counts as all ticked, which skips the vehicle filter.
    bool allTicked = true;
    for (bool t : b.selectedVehicle)
        allTicked = allTicked && t;
    const TDateTime today = std::floor(localNow);
    {
        QMutexLocker lock(&GlobalsLock);
        if (DriverListHandler) {
            for (const auto &dp : DriverListHandler->driverList) {
                TdriverDetails *d = dp.get();
                if (!allTicked) {
                    int type = -1;
                    for (int v = 0; v < VehicleTypeList.count(); ++v)
                        if (VehicleTypeList.text(v) == QString(d->drclass)) {
                            type = v;
                            break;
                        }
                    // With the filter on, a driver whose class matches no entry of VehicleTypeList
                    // is left out.
                    if (type < 0 || type >= b.selectedVehicle.size() || !b.selectedVehicle[type])
                        continue;
                }
                // Must come before the lookup below, which uses the number as an index.
                if (d->drNumber < 0 || d->drNumber > 9999)
                    continue;
                const TDateTime start = DriverStartTimes[size_t(d->drNumber)];
                if (!(start > 0))
                    continue;
                if (FQivDespatch && !FQivDespatch->DriverVisible(d->drNumber))
                    continue;
                TDriverHours row;
                row.dr = d;
                row.start = start;
                row.name = DriverHoursName(*d);
                if (b.pickupAndDelivery && JobListHandler) {
                    NoteTimes(row, JobListHandler->_activeJobList, today);
                    NoteTimes(row, JobListHandler->_completedJobList, today);
                }
                rows.push_back(std::move(row));
            }
        }
    }
    QCollator coll;
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    switch (b.sort) {
    case THoursSort::DriverNumber:
        // Equal despatch numbers fall back to the despatch text without regard to case; full ties
        // keep the driver list's order.
        std::stable_sort(rows.begin(), rows.end(), [&](const TDriverHours &a, const TDriverHours &c) {
            if (a.dr->despnono != c.dr->despnono)
                return a.dr->despnono < c.dr->despnono;
            return QString::compare(a.dr->despno, c.dr->despno, Qt::CaseInsensitive) < 0;
        });
        break;
    case THoursSort::DriverName:
        std::stable_sort(rows.begin(), rows.end(), [&](const TDriverHours &a, const TDriverHours &c) {
            return QString::compare(a.name, c.name, Qt::CaseInsensitive) < 0;
        });
        break;
    case THoursSort::HoursWorked:
        // The earliest start comes first, so breaks play no part in this order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TDriverHours &a, const TDriverHours &c) { return a.start < c.start; });
        break;
    }
    return rows;
}

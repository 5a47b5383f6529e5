#include "screens/map/MapMarkers.h"

#include "core/ColourNames.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "frames/mapbridge/MapText.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

TDriverColourRules TDriverColourRules::FromSettings()
{
    TDriverColourRules r;
    r.vacantColour = PrefDriverVacantColour.trimmed().isEmpty() ? QStringLiteral("blue") : PrefDriverVacantColour;
    r.ignoreOverrideIfVacant = PrefIgnoreOverrideColourIfVacant;
    r.alwaysShowVacant = PrefMapAlwaysShowVacantColour;
    r.grayMin = PrefDriverGrayMin;
    r.blackMin = PrefDriverBlackMin;
    return r;
}

QString DriverMapColour(const TdriverDetails &dd, bool idle, bool highlighted, TDateTime now,
                        const TDriverColourRules &rules)
{
    QString colour;
    const QString overrideColour = QString(dd.droverridecolour).trimmed();
    if (!overrideColour.isEmpty()) {
        colour = (rules.ignoreOverrideIfVacant && idle) ? rules.vacantColour.toLower() : overrideColour.toLower();
    } else {
        if (highlighted)
            colour = QStringLiteral("red");
        else if (idle)
            colour = rules.vacantColour.toLower();
        else
            colour = dd.GetIconColour();
        if (rules.alwaysShowVacant && idle)
            return colour;
    }
    if (colour.compare(QLatin1String("red"), Qt::CaseInsensitive) == 0 || dd.drgpsupdated <= 0 ||
        (rules.grayMin == 9999 && rules.blackMin == 9999))
        return colour;
    const int age = WholeMinutes(dd.drgpsupdated, now);
    const auto rule = [&](int min, const char *name) {
        if (min != 9999 && age > min)
            colour = QString::fromLatin1(name);
    };
    if (rules.grayMin < rules.blackMin) {
        rule(rules.grayMin, "gray");
        rule(rules.blackMin, "black");
    } else if (rules.blackMin < rules.grayMin) {
        rule(rules.blackMin, "black");
        rule(rules.grayMin, "gray");
    }
    return colour;
}

QString JobMapColour(const TListJob &job, TDateTime now)
{
    QString colour = job.time_a > 0 ? QStringLiteral("gray") : QStringLiteral("magenta");
    if (job.timesup > 0) {
        const int total = job.timesup + job.delay;
        if (total < 0)
            return colour;
        const TDateTime deadline = job.time + total / 1440.0;
        if (now > deadline)
            return QStringLiteral("red");
        if (WholeMinutes(now, deadline) < total / 5)
            return QStringLiteral("orange");
    }
    return colour;
}

// ---------------------------------------------------------------------------

std::pair<double, double> TMapDots::PlotDot(const QString &id, double slat, double slong)
{
    auto it = m_byId.find(id);
    if (it != m_byId.end() && it->second.first == slat)
        return {slat, slong};
    if (it != m_byId.end()) {
        // The old place lies at another latitude, out of the walk's way.
        const std::pair<double, double> old = it->second;
        m_byId.erase(it);
        Free(old);
    }
    TWalk &walk = m_walks[{slat, slong}];
    // The first free position of the walk: the westmost of those freed
    // behind its resume point that no other dot has taken since, else the
    // first free one beyond.
    while (!walk.freed.empty()) {
        const size_t i = *walk.freed.begin();
        walk.freed.erase(walk.freed.begin());
        ++m_tried;
        if (!m_taken.count({slat, walk.steps[i]}))
            return Take(id, {slat, walk.steps[i]});
    }
    size_t i = walk.taken;
    for (;; ++i) {
        if (i == walk.steps.size())
            walk.steps.push_back(walk.steps.empty() ? slong : walk.steps.back() + 0.001);
        ++m_tried;
        if (!m_taken.count({slat, walk.steps[i]}))
            break;
    }
    // The walk's positions up to and with this one are all taken now.
    walk.taken = i + 1;
    return Take(id, {slat, walk.steps[i]});
}

std::pair<double, double> TMapDots::Take(const QString &id, const std::pair<double, double> &at)
{
    m_byId.emplace(id, at);
    m_taken.insert(at);
    return at;
}

void TMapDots::Free(const std::pair<double, double> &at)
{
    m_taken.erase(m_taken.find(at));
    if (m_taken.count(at))
        return;
    // Every walk along this latitude that starts at or west of the freed
    // position and has stepped over it may now stop there.
    auto first = m_walks.lower_bound({at.first, -std::numeric_limits<double>::infinity()});
    auto last = m_walks.upper_bound(at);
    for (auto w = first; w != last; ++w) {
        TWalk &walk = w->second;
        const auto end = walk.steps.begin() + std::ptrdiff_t(walk.taken);
        const auto step = std::lower_bound(walk.steps.begin(), end, at.second);
        if (step != end && *step == at.second)
            walk.freed.insert(size_t(step - walk.steps.begin()));
    }
}

void TMapDots::UnPlotDot(const QString &id)
{
    auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    const std::pair<double, double> at = it->second;
    m_byId.erase(it);
    Free(at);
}

void TMapDots::Clear()
{
    m_byId.clear();
    m_taken.clear();
    m_walks.clear();
}

// ---------------------------------------------------------------------------

namespace {

int Number(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

bool DriverClick(const QString &value, const std::function<int(const QString &)> &driverByDisplay, TMapClick &out)
{
    int d = driverByDisplay ? driverByDisplay(value.left(10)) : 0;
    if (d <= 0)
        d = Number(value.left(4));
    if (d <= 0)
        return false;
    out.driver = d;
    return true;
}

} // namespace

TMapClick ReadMapClick(const QStringList &params, const std::function<int(const QString &)> &driverByDisplay)
{
    TMapClick click;
    for (const QString &p : params) {
        if (p.left(4).compare(QLatin1String("dot="), Qt::CaseInsensitive) == 0) {
            if (p.size() == 8) {
                const int d = driverByDisplay ? driverByDisplay(p.mid(4, 4)) : 0;
                if (d > 0) {
                    click.driver = d;
                    return click;
                }
            } else {
                const int jobno = Number(p.mid(4, 6));
                const int jobday = Number(p.mid(10, 7));
                if (jobno > 0 && jobday > 0) {
                    click.jobno = jobno;
                    click.jobday = jobday;
                    return click;
                }
            }
            // A dot that named nothing may still be a driver's (a home's).
            if (DriverClick(p.mid(4), driverByDisplay, click))
                return click;
            continue;
        }
        if (p.left(7).compare(QLatin1String("driver="), Qt::CaseInsensitive) == 0 &&
            DriverClick(p.mid(7), driverByDisplay, click))
            return click;
    }
    return click;
}

// ---------------------------------------------------------------------------

bool VacantCarBefore(const TVacantCar &a, const TVacantCar &b)
{
    if (a.clear != b.clear)
        return a.clear;
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.time != b.time)
        return a.time < b.time;
    return a.drno < b.drno;
}

int RankOfSuburb(int subno)
{
    if (subno < 0 || subno >= int(SuburbRanks.size()))
        return -1;
    return SuburbRanks[size_t(subno)];
}

QString WaitingText(int minutes)
{
    if (minutes <= 0)
        return QStringLiteral("now");
    if (minutes == 1)
        return QStringLiteral("1 Min");
    if (minutes < 60)
        return QStringLiteral("%1 Mins").arg(minutes);
    if (minutes < 1440)
        return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1d %2:%3")
        .arg(minutes / 1440)
        .arg((minutes % 1440) / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::vector<TVacantCar> BuildVacantCars(TDateTime now)
{
    std::vector<TVacantCar> cars;
    if (!DriverListHandler)
        return cars;
    const TDateTime today = DateOf(now);
    for (const auto &dd : DriverListHandler->driverList)
        dd->drTempCount2 = 0;
    const auto onRank = [&](int drno, int rank) {
        return std::any_of(cars.begin(), cars.end(), [&](const TVacantCar &c) { return c.drno == drno && c.rank == rank; });
    };
    if (JobListHandler)
        for (const auto &job : JobListHandler->_activeJobList) {
            if (job->time_a == 0)
                continue;
            for (const auto &stop : job->stops) {
                if (stop->time_p > 0 || stop->subno <= 0)
                    continue;
                const int rank = RankOfSuburb(stop->subno);
                if (onRank(job->drno, rank))
                    continue;
                TVacantCar car;
                car.drno = job->drno;
                car.despno = QString::number(job->drno).left(5);
                car.time = today + 1;
                car.subno = stop->subno;
                car.rank = rank;
                cars.push_back(car);
            }
            if (job->time <= now + 30.0 / 1440.0 + 1e-9)
                if (TdriverDetails *dd = DriverListHandler->GetDriverDetails(job->drno))
                    ++dd->drTempCount2;
        }
    for (const auto &dd : DriverListHandler->driverList) {
        if (!(dd->drfinish == 0 || dd->drfinish >= today) || !(dd->drstart == 0 || dd->drstart <= today))
            continue;
        if (DateOf(dd->drUpdated) != today || !dd->visible || !DriverListHandler->IsOnMyChannel(dd.get()) ||
            dd->drloggedon == 4 || dd->drTempCount2 != 0 || dd->drClearSub <= 0)
            continue;
        TVacantCar car;
        car.drno = dd->drNumber;
        car.despno = QString(dd->despno).left(5);
        car.time = dd->drClearTime > 0 ? dd->drClearTime : dd->drUpdated;
        car.location = dd->drlocation.left(30);
        car.subno = dd->drClearSub;
        car.comp = dd->drClearComp;
        car.stat = QStringLiteral("CLR");
        car.rank = RankOfSuburb(dd->drClearSub);
        car.clear = true;
        cars.push_back(car);
    }
    std::stable_sort(cars.begin(), cars.end(), VacantCarBefore);
    return cars;
}

bool HomeFromComment(const QString &comment, double &lat, double &lng)
{
    const int a = comment.indexOf(QLatin1String("LAT:"));
    const int b = comment.indexOf(QLatin1String("LONG:"));
    if (a < 0 || b < 0)
        return false;
    const auto read = [](QString text) {
        static const QRegularExpression stop(QStringLiteral("[ \\r\\n]"));
        const int cut = text.indexOf(stop);
        if (cut >= 0)
            text = text.left(cut);
        return ReadMapNumber(text.trimmed());
    };
    lat = read(comment.mid(a + 4, 99).trimmed());
    lng = read(comment.mid(b + 5, 99).trimmed());
    return true;
}

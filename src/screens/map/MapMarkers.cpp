/*
 * Works out what the map draws and what a click on it means: marker colours, free positions for
 * dots that would cover each other, the driver or job behind a click, the list of vacant cars, and
 * a home position written in a comment. The colour functions take the time and rules as arguments,
 * while BuildVacantCars reads the global driver and job lists and overwrites drTempCount2 on the
 * drivers. TMapDots keeps the dots' places, the taken positions and the eastward walks in step, so
 * its tables are to be changed through PlotDot, UnPlotDot and Clear.
 */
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
#include <functional>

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
    // An override colour leaves the highlight out of account, and gives way to the vacant colour
    // when the driver is idle and the rules ask for it.
    if (!overrideColour.isEmpty()) {
        colour = (rules.ignoreOverrideIfVacant && idle) ? rules.vacantColour.toLower() : overrideColour.toLower();
    } else {
        if (highlighted)
            colour = QStringLiteral("red");
        else if (idle)
            colour = rules.vacantColour.toLower();
        else
            colour = dd.GetIconColour();
        // Returned before the age rules, so under this setting an old position does not turn an
        // idle driver gray or black.
        if (rules.alwaysShowVacant && idle)
            return colour;
    }
    // Red is kept whatever the age, and without a position time there is no age to judge. A limit
    // of 9999 switches its rule off.
    if (colour.compare(QLatin1String("red"), Qt::CaseInsensitive) == 0 || dd.drgpsupdated <= 0 ||
        (rules.grayMin == 9999 && rules.blackMin == 9999))
        return colour;
    const int age = WholeMinutes(dd.drgpsupdated, now);
    const auto rule = [&](int min, const char *name) {
        if (min != 9999 && age > min)
            colour = QString::fromLatin1(name);
    };
    // The lower limit is applied first so the higher one can overwrite it: with gray 10 and black
    // 30, an age of 20 gives gray and 40 gives black. An age equal to the limit does not count
    // yet.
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
        // The allowance in minutes: with timesup 50 and delay 10 a 10:00 job has its deadline at
        // 11:00. It turns orange with fewer than 12 whole minutes left (60 / 5), so at 10:50, and
        // red after 11:00. Dividing by 1440 turns minutes into the day fractions of TDateTime.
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

namespace {
// An identifier of 1 to 17 digits as one number, its length with it (so
// that "07" and "7" stay two identifiers); 0 for any other.
quint64 DotNumber(const QString &id)
{
    const qsizetype n = id.size();
    if (n < 1 || n > 17)
        return 0;
    quint64 v = 0;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return 0;
        v = v * 10 + (u - u'0');
    }
    // The length sits in the low five bits: "7" gives 225 and "07" 226. It is at least 1, so the
    // result cannot be the 0 that stands for no number. Seventeen digits times 32 still fit in 64
    // bits.
    return v * 32 + quint64(n);
}
} // namespace

const TMapDots::TPlace *TMapDots::PlaceOf(const QString &id, quint64 number) const
{
    if (number)
        return m_byNumber.Find(number);
    const auto it = m_byText.constFind(id);
    return it == m_byText.cend() ? nullptr : &*it;
}

void TMapDots::Forget(const QString &id, quint64 number)
{
    if (number)
        m_byNumber.Erase(number);
    else
        m_byText.remove(id);
}

bool TMapDots::Has(const QString &id) const
{
    return PlaceOf(id, DotNumber(id)) != nullptr;
}

std::pair<double, double> TMapDots::PlotDot(const QString &id, double slat, double slong)
{
    const quint64 number = DotNumber(id);
    if (const TPlace *was = PlaceOf(id, number)) {
        if (was->lat == slat)
            return {slat, slong};
        // The old place lies at another latitude, out of the walk's way.
        const TPlace old = *was;
        Forget(id, number);
        Free(old);
    }
    const TPlace start{slat, slong};
    // A free position is the dot's own: a walk east starts only where a dot
    // is in the way, so a day of pick-ups and drops at their own places
    // keeps no walk at all.
    if (int &here = m_taken[start]; here == 0) {
        ++m_tried;
        here = 1;
        Record(id, number, start);
        return {slat, slong};
    }
    auto w = m_walks.find(start);
    if (w == m_walks.end()) {
        w = m_walks.insert(start, TWalk{});
        // Listed by latitude so that Free can find the walks a vacated position may belong to.
        m_walkStarts[slat].append(slong);
    }
    TWalk &walk = *w;
    // The first free position of the walk: the westmost of those freed
    // behind its resume point that no other dot has taken since, else the
    // first free one beyond.
    while (!walk.freed.empty()) {
        // A freed step may have become another dot's own starting place since; it is then dropped
        // here, and Free lists it again when that dot leaves.
        const size_t i = walk.freed.back();
        walk.freed.pop_back();
        ++m_tried;
        const TPlace at{slat, walk.steps[qsizetype(i)]};
        if (!m_taken.contains(at)) {
            Take(id, number, at);
            return {at.lat, at.lng};
        }
    }
    size_t i = walk.taken;
    // Steps are added as needed, from the start itself in jumps of 0.001: a second dot at 151.200
    // finds step 0 taken and gets 151.201, a third resumes at step 2 and gets 151.202. The sums
    // are stored so that later comparisons meet exactly the same doubles.
    for (;; ++i) {
        if (i == size_t(walk.steps.size()))
            walk.steps.append(walk.steps.empty() ? slong : walk.steps.back() + 0.001);
        ++m_tried;
        if (!m_taken.contains({slat, walk.steps[qsizetype(i)]}))
            break;
    }
    // The walk's positions up to and with this one are all taken now.
    walk.taken = i + 1;
    const TPlace at{slat, walk.steps[qsizetype(i)]};
    Take(id, number, at);
    return {at.lat, at.lng};
}

void TMapDots::Record(const QString &id, quint64 number, const TPlace &at)
{
    if (number)
        m_byNumber.Insert(number, at);
    else
        m_byText.insert(id, at);
}

void TMapDots::Take(const QString &id, quint64 number, const TPlace &at)
{
    Record(id, number, at);
    ++m_taken[at];
}

void TMapDots::Free(const TPlace &at)
{
    const auto taken = m_taken.find(at);
    if (taken != m_taken.end() && --*taken > 0)
        return;
    // Erased instead of left at 0, because PlotDot asks whether the position is contained, not for
    // its count.
    if (taken != m_taken.end())
        m_taken.erase(taken);
    // Every walk along this latitude that starts at or west of the freed
    // position and has stepped over it may now stop there.
    const auto starts = m_walkStarts.constFind(at.lat);
    if (starts == m_walkStarts.cend())
        return;
    for (const double from : *starts) {
        if (!(from <= at.lng))
            continue;
        const auto w = m_walks.find({at.lat, from});
        if (w == m_walks.end())
            continue;
        TWalk &walk = *w;
        // The search covers the steps already passed, which rise in longitude as the binary search
        // needs; steps not yet reached will be tried anyway.
        const auto end = walk.steps.begin() + std::ptrdiff_t(walk.taken);
        const auto step = std::lower_bound(walk.steps.begin(), end, at.lng);
        if (step == end || *step != at.lng)
            continue;
        // Kept greatest first: the westmost is taken from the back.
        const size_t index = size_t(step - walk.steps.begin());
        // With freed {5, 2} a freed step 3 goes between them, and PlotDot still takes 2 next. An
        // index already listed is not added twice.
        const auto place = std::lower_bound(walk.freed.begin(), walk.freed.end(), index, std::greater<size_t>());
        if (place == walk.freed.end() || *place != index)
            walk.freed.insert(place, index);
    }
}

void TMapDots::UnPlotDot(const QString &id)
{
    const quint64 number = DotNumber(id);
    const TPlace *at = PlaceOf(id, number);
    if (!at)
        return;
    const TPlace was = *at;
    Forget(id, number);
    Free(was);
}

void TMapDots::Clear()
{
    // A map cleared is usually drawn again as full: the tables keep their
    // room instead of growing step by step once more.
    const auto keepRoom = [](auto &table) {
        const qsizetype had = table.size();
        table.clear();
        table.reserve(had);
    };
    m_byNumber.Clear();
    keepRoom(m_byText);
    keepRoom(m_taken);
    keepRoom(m_walks);
    keepRoom(m_walkStarts);
}

// ---------------------------------------------------------------------------

namespace {

int MarkerNumber(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

bool DriverClick(const QString &value, const std::function<int(const QString &)> &driverByDisplay, TMapClick &out)
{
    // Up to ten characters are tried as a display name first; if that names nobody, the first four
    // are read as a number.
    int d = driverByDisplay ? driverByDisplay(value.left(10)) : 0;
    if (d <= 0)
        d = MarkerNumber(value.left(4));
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
            // Eight characters are "dot=" plus a four-character driver; other lengths are read as
            // a six-digit job number and a seven-digit day, so dot=0012340045000 is job 1234 on
            // day 45000. The first parameter that yields something ends the search.
            if (p.size() == 8) {
                const int d = driverByDisplay ? driverByDisplay(p.mid(4, 4)) : 0;
                if (d > 0) {
                    click.driver = d;
                    return click;
                }
            } else {
                const int jobno = MarkerNumber(p.mid(4, 6));
                const int jobday = MarkerNumber(p.mid(10, 7));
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
    // Clear cars come first, then lower rank, earlier time and lower driver number. Suburbs
    // outside the rank table carry -1 and so lead their group.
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
    // Minutes are padded to two digits, hours are not: 125 gives 2:05 and 1505 gives 1d 1:05.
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
    // The counts are rebuilt by the job pass below and read in the driver pass, so the jobs have
    // to be walked first.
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
            // Jobs due within half an hour, or already overdue, keep a driver off the clear list;
            // a later job does not. The 1e-9 day absorbs rounding in the date sums.
            if (job->time <= now + 30.0 / 1440.0 + 1e-9)
                if (TdriverDetails *dd = DriverListHandler->GetDriverDetails(job->drno))
                    ++dd->drTempCount2;
        }
    for (const auto &dd : DriverListHandler->driverList) {
        // A zero start or finish date sets no limit.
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
    // False leaves lat and lng untouched; true says that both tags were found, not that numbers
    // followed them.
    if (a < 0 || b < 0)
        return false;
    const auto read = [](QString text) {
        // The text is cut at the first blank or line end, so LAT:-33.8 LONG:151.2 reads as -33.8
        // and 151.2.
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

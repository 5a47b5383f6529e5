/*
 * Works out a driver's day from GPS positions and hours records. RequestDayPositions leaves the
 * reply in the link's document, and ReadGPSRows turns it into rows in time order. A marking
 * function then sets `stop` on the fixes, and StopPeriods reads those flags, so marking has to
 * come first. Both markings share one movement test and treat a zero coordinate as no position.
 * The remaining functions calculate distances, chart bar positions, minutes and pay from their
 * arguments and the site settings, and keep nothing between calls.
 */
#include "screens/driverdetails/DriverHistoryRules.h"

#include "commands/CommandSupport.h"
#include "core/Format.h"
#include "core/GeoPoint.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

int AbsWholeMinutes(TDateTime a, TDateTime b) { return std::abs(WholeMinutes(a, b)); }

bool IsGPSMovement(double lat, double lon, double lat2, double lon2)
{
    return IsGPSMovement(TGeoPoint(lat, lon), TGeoPoint(lat2, lon2));
}

bool IsGPSMovement(const TGeoPoint &to, const TGeoPoint &from)
{
    // With this preference on, no fix counts as stationary, so both stop markings below find
    // nothing.
    if (PrefGPSHistDrvDistanceAllPoints)
        return true;
    return DistanceAtLeast(to, from, 0.1);
}

namespace {

bool ZeroCoordinate(const TGPSFix &f) { return f.lat == 0 || f.lon == 0; }

void MarkRange(std::vector<TGPSFix> &fixes, size_t from, size_t through)
{
    for (size_t i = from; i <= through && i < fixes.size(); ++i)
        fixes[i].stop = true;
}

} // namespace

// One pass that holds at most one open candidate, from `anchor` to the latest stationary fix.
// Example with a minimum of 10: fixes at 10:00, 10:04 and 10:11 in one place, then a move at
// 10:12. The 10:04 fix opens the candidate anchored at 10:00, the move closes it at 10:11, and 11
// minutes are enough, so the first three are marked.
void MarkHistoryStops(std::vector<TGPSFix> &fixes, int minMins, bool drift)
{
    // Old marks are cleared, so the same fixes can be marked again with another minimum.
    for (auto &f : fixes)
        f.stop = false;
    bool open = false;
    size_t anchor = 0;
    TGeoPoint ref(0, 0);
    auto close = [&](size_t last) {
        if (open && AbsWholeMinutes(fixes[anchor].t, fixes[last].t) >= minMins)
            MarkRange(fixes, anchor, last);
        open = false;
    };
    for (size_t i = 0; i < fixes.size(); ++i) {
        const TGPSFix &f = fixes[i];
        const TGeoPoint at(f.lat, f.lon);
        // The first fix has nothing before it, so it counts as an end; that also keeps `anchor = i
        // - 1` from going below 0.
        const bool ends = ZeroCoordinate(f) || i == 0 || IsGPSMovement(at, ref);
        if (ends) {
            if (open)
                close(i - 1);
        } else if (!open) {
            open = true;
            anchor = i - 1;
        }
        // With `drift` off, steps of 0.06 one way do not end a stop, as each is compared with the
        // last. With it on, the second step is 0.12 from the reference and ends the stop.
        if (!drift || ends)
            ref = at;
    }
    // A stop that runs to the last fix has no move to close it.
    if (open)
        close(fixes.size() - 1);
}

// As with `drift` above, slow creeping adds up, because `ref` stays put until a move. The first
// fix has no special case: it is compared with 0,0, which is normally a move, and the index checks
// cover the case where it is not.
void MarkChartStops(std::vector<TGPSFix> &fixes, int minMins)
{
    for (auto &f : fixes)
        f.stop = false;
    bool open = false;
    size_t first = 0;
    TDateTime start = 0;
    TGeoPoint ref(0, 0);
    auto close = [&](size_t last) {
        if (open && AbsWholeMinutes(start, fixes[last].t) >= minMins)
            MarkRange(fixes, first > 0 ? first - 1 : 0, last);
        open = false;
    };
    for (size_t i = 0; i < fixes.size(); ++i) {
        const TGPSFix &f = fixes[i];
        const TGeoPoint at(f.lat, f.lon);
        const bool moved = ZeroCoordinate(f) || IsGPSMovement(at, ref);
        if (moved) {
            if (open)
                close(i - 1);
            ref = at;
        } else if (!open) {
            open = true;
            first = i;
            // The stop is timed from the previous fix, the same one that `close` marks as its
            // beginning.
            start = i > 0 ? fixes[i - 1].t : f.t;
        }
    }
    if (open)
        close(fixes.size() - 1);
}

// Marked fixes with no unmarked one between them form one period, even when they came from two
// stops; the minimum is then tested on the joined length.
std::vector<TStopPeriod> StopPeriods(const std::vector<TGPSFix> &fixes, int minMins)
{
    std::vector<TStopPeriod> out;
    bool open = false;
    TStopPeriod p;
    auto close = [&] {
        if (open && AbsWholeMinutes(p.from, p.to) >= minMins)
            out.push_back(p);
        open = false;
    };
    for (const TGPSFix &f : fixes) {
        if (f.stop) {
            if (!open) {
                open = true;
                p.from = f.t;
            }
            p.to = f.t;
        } else {
            close();
        }
    }
    close();
    return out;
}

int AverageSpeed(const std::vector<TGPSFix> &fixes, TDateTime f, TDateTime t)
{
    long long sum = 0;
    int n = 0;
    // Standing fixes are left out of both the sum and the count: 50, 0 and 61 give 55.
    for (const TGPSFix &x : fixes)
        if (x.t >= f && x.t <= t && x.speed > 0) {
            sum += x.speed;
            ++n;
        }
    return n ? int(sum / n) : 0;
}

double LegDistance(double lat1, double lon1, double lat2, double lon2)
{
    return LegDistance(TGeoPoint(lat1, lon1), TGeoPoint(lat2, lon2));
}

double LegDistance(const TGeoPoint &a, const TGeoPoint &b)
{
    // A missing position would otherwise add a leg reaching to latitude or longitude 0.
    if (a.lat == 0 || a.lon == 0 || b.lat == 0 || b.lon == 0)
        return 0;
    if (a.lat == b.lat && a.lon == b.lon)
        return 0;
    return GreatCircleDistance(a, b);
}

QString DistanceText(double total)
{
    return Format(UsaSettings ? "%d ml" : "%d kms", int(std::floor(total)));
}

// Example: widths 100, 80, 60, 60, first hour column 2, first hour 6. 7:30 falls in column 3,
// whose left edge is 240, and 30 * 60 / 60 adds 30, giving 270.
int BarPosition(const std::vector<int> &widths, int firstHourColumn, TDateTime time, int firstHour, TDateTime day)
{
    // At least 1, because the clamp below needs an upper bound no lower than its lower one.
    const int columns = std::max(1, int(widths.size()) - firstHourColumn);
    const auto leftOf = [&](int column) {
        int left = 0;
        for (int c = 0; c < column && c < int(widths.size()); ++c)
            left += widths[size_t(c)];
        return left;
    };
    if (day > 0 && time > 0 && std::floor(time) < std::floor(day))
        return leftOf(firstHourColumn);
    if (day > 0 && std::floor(time) > std::floor(day))
        return leftOf(firstHourColumn + columns);
    int h = 0, m = 0, s = 0;
    DecodeTime(time, &h, &m, &s);
    // Only the hour is clamped and the minute stays: 5:45 stands three quarters of the way into a
    // 6:00 column.
    const int hour = std::clamp(h, firstHour, firstHour + columns - 1);
    const int column = firstHourColumn + hour - firstHour;
    const int width = column < int(widths.size()) ? widths[size_t(column)] : 0;
    return leftOf(column) + m * width / 60;
}

// Each end chooses its time separately. An end whose two times are both 0 is decoded as midnight
// and lands at the left edge of the first hour column.
TBar BarOf(const std::vector<int> &widths, int firstHourColumn, TDateTime timeP, TDateTime ready, TDateTime timeC,
           TDateTime timePod, int firstHour, TDateTime day)
{
    return {BarPosition(widths, firstHourColumn, timeP > 0 ? timeP : ready, firstHour, day),
            BarPosition(widths, firstHourColumn, timeC > 0 ? timeC : timePod, firstHour, day)};
}

// Call it once per time, feeding the result back in: 6 to 19 with 4:30 becomes 4 to 19, and 21:10
// then makes it 4 to 21.
THourRange HoursTakingIn(THourRange range, TDateTime time, TDateTime day)
{
    if (time <= 0 || (day > 0 && std::floor(time) != std::floor(day)))
        return range;
    int h = 0, m = 0, s = 0;
    DecodeTime(time, &h, &m, &s);
    range.first = std::min(range.first, h);
    range.last = std::max(range.last, h);
    return range;
}

// The -1 keeps an open record apart from one of 0 minutes; HoursMinutesText shows it as empty and
// HoursPay gives no money for it.
int RecordMinutes(TDateTime start, TDateTime finish)
{
    if (finish <= 0)
        return -1;
    return WholeMinutes(start, finish);
}

QString HoursMinutesText(int minutes, bool blankZero)
{
    if (minutes < 0 || (blankZero && minutes == 0))
        return QString();
    // 60 stays "60", while 61 becomes "1:01".
    if (minutes > 60)
        return Format("%d:%.2d", minutes / 60, minutes % 60);
    return Format("%d", minutes);
}

// The 6000 is 100 cents times 60 minutes, and adding half of it rounds to the nearest: 1000 cents
// for 7 minutes gives 1.1667. Widening to 64 bits comes first, as the product can pass the int
// range.
Money HoursPay(const QString &basis, int hourlyCents, int minutes)
{
    if (basis.compare(QLatin1String("H"), Qt::CaseInsensitive) != 0 || minutes <= 0)
        return Money();
    // Cents * minutes / 6000 in units, kept to the ten-thousandth.
    const qint64 raw = (qint64(hourlyCents) * minutes * Money::Scale + 3000) / 6000;
    return Money::FromRaw(raw);
}

namespace {

// "hh:nn:ss" of a time of day.
QString ClockText(TDateTime t)
{
    int h = 0, m = 0, sec = 0;
    DecodeTime(t, &h, &m, &sec);
    const QChar text[8] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10),
                           QChar(u'0' + m % 10), QChar(u':'), QChar(u'0' + sec / 10), QChar(u'0' + sec % 10)};
    return QString(text, 8);
}

} // namespace

bool RequestDayPositions(TFQivP &link, int driver, TDateTime day)
{
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node l = link.xml.document_element().append_child("lochist");
    SetAttr(l, "command", "list");
    SetAttr(l, "drno", QString::number(driver));
    SetAttr(l, "date", QString::number(DayNumber(day)));
    return link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
}

namespace {

// GetAttrDateTime of the attribute, read straight from its bytes when they
// are the plain "ddmmyyyyhhnnss" of a position.
TDateTime PointTime(const pugi::xml_attribute &a)
{
    // A missing attribute gives an empty text here, so the digit test fails at once and
    // GetAttrDateTime decides. The same test stops at the end of a short text before reading past
    // it.
    const char *v = a.value();
    int d[14];
    for (int i = 0; i < 14; ++i) {
        if (v[i] < '0' || v[i] > '9')
            return GetAttrDateTime(a);
        d[i] = v[i] - '0';
    }
    if (v[14])
        return GetAttrDateTime(a);
    auto two = [&d](int i) { return d[i] * 10 + d[i + 1]; };
    const int day = two(0);
    if (day == 0)
        return 0;
    // "05032024142530" is read as 5 March 2024, 14:25:30; the year comes from two pairs, 20 * 100
    // + 24.
    return EncodeDateTime(two(4) * 100 + two(6), two(2), day, two(8), two(10), two(12));
}

// The text of a whole number; the numbers of a day repeat, so each is made once
// and the rows share it.
QString NumberText(std::vector<QString> &made, int value)
{
    if (value < 0 || value >= 1000)
        return QString::number(value);
    if (made.empty())
        made.resize(1000);
    QString &text = made[size_t(value)];
    // A null text marks a slot that has not been made yet.
    if (text.isNull())
        text = QString::number(value);
    return text;
}

// GetAttrRaw of the attribute, sharing the text of the row before when the
// bytes are the same (a stationary driver's positions repeat).
QString RepeatedRaw(const pugi::xml_attribute &a, const char *&lastBytes, QString &lastText)
{
    const char *v = a.value();
    // A missing attribute clears `lastBytes`, so the next row cannot take over its text. The kept
    // pointer is into the document, which must stay unchanged while rows are read.
    if (!a || !lastBytes || std::strcmp(v, lastBytes) != 0) {
        lastText = GetAttrRaw(a);
        lastBytes = a ? v : nullptr;
    }
    return lastText;
}

} // namespace

std::vector<TGPSRow> ReadGPSRows(const pugi::xml_node &list)
{
    const double factor = UsaSettings ? 1.15077945 : 1.852;
    size_t count = 0;
    for (pugi::xml_node p = list.first_child(); p; p = p.next_sibling())
        count += p.type() == pugi::node_element;
    std::vector<TGPSRow> rows;
    rows.reserve(count);
    std::vector<QString> numbers;
    // Suburb texts by their bytes, which stay in the document meanwhile.
    std::unordered_map<std::string_view, QString> suburbs;
    const char *lastLat = nullptr, *lastLong = nullptr;
    QString latText, longText;
    for (pugi::xml_node p = list.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element)
            continue;
        // One pass over the attributes; the first of a name counts, as a
        // look-up by name finds it.
        pugi::xml_attribute time, lat, lon, speed, heading, limit, suburb;
        for (pugi::xml_attribute a = p.first_attribute(); a; a = a.next_attribute()) {
            const char *name = a.name();
            pugi::xml_attribute *slot = nullptr;
            switch (name[0]) {
            case 't': slot = std::strcmp(name, "time") == 0 ? &time : nullptr; break;
            case 'l':
                slot = std::strcmp(name, "lat") == 0    ? &lat
                       : std::strcmp(name, "long") == 0  ? &lon
                       : std::strcmp(name, "limit") == 0 ? &limit
                                                         : nullptr;
                break;
            case 's':
                slot = std::strcmp(name, "speed") == 0 ? &speed : std::strcmp(name, "suburb") == 0 ? &suburb : nullptr;
                break;
            case 'h': slot = std::strcmp(name, "heading") == 0 ? &heading : nullptr; break;
            default: break;
            }
            if (slot && !*slot)
                *slot = a;
        }
        TGPSRow r;
        r.fix.t = PointTime(time);
        r.fix.lat = GetAttrFloat(lat);
        r.fix.lon = GetAttrFloat(lon);
        const int knots = GetAttrInt(speed);
        // 20 knots become 37 km/h or 23 mph, rounded down.
        r.fix.speed = int(std::floor(knots * factor));
        r.fix.heading = GetAttrInt(heading);
        const int limitValue = GetAttrInt(limit);
        QString suburbText;
        if (suburb) {
            // Adds an empty entry only for a suburb not seen before, so GetAttrText runs once per
            // distinct text.
            auto [at, added] = suburbs.try_emplace(std::string_view(suburb.value()));
            if (added)
                at->second = GetAttrText(suburb);
            suburbText = at->second;
        } else {
            suburbText = GetAttrText(suburb);
        }
        // Whether the speed shows depends on the knots as sent, not on the converted value. A
        // blank cell leaves the number in `fix` as it is.
        QString cells[] = {ClockText(r.fix.t),
                           RepeatedRaw(lat, lastLat, latText),
                           RepeatedRaw(lon, lastLong, longText),
                           knots < 1 ? QString() : NumberText(numbers, r.fix.speed),
                           r.fix.heading < 1 ? QString() : CompassDirection(r.fix.heading),
                           limitValue < 1 ? QString() : NumberText(numbers, limitValue),
                           std::move(suburbText)};
        r.texts = QStringList(std::make_move_iterator(std::begin(cells)), std::make_move_iterator(std::end(cells)));
        rows.push_back(std::move(r));
    }
    // A day can run past midnight: rows in time order.
    auto earlier = [](const TGPSRow &a, const TGPSRow &b) { return a.fix.t < b.fix.t; };
    // A stable sort keeps fixes with equal times in the order they came.
    if (!std::is_sorted(rows.begin(), rows.end(), earlier))
        std::stable_sort(rows.begin(), rows.end(), earlier);
    return rows;
}

// Each point becomes the next start, zero ones too. With A, zero, B both legs count 0 and the jump
// from A to B is not added, whereas DriverAuditExport measures B from A.
double RowsDistance(const std::vector<TGPSRow> &rows)
{
    double total = 0;
    if (rows.empty())
        return total;
    TGeoPoint last(rows.front().fix.lat, rows.front().fix.lon);
    for (size_t i = 1; i < rows.size(); ++i) {
        const TGeoPoint at(rows[i].fix.lat, rows[i].fix.lon);
        total += LegDistance(last, at);
        last = at;
    }
    return total;
}

/*
 * Converts dates and times between TDateTime, calendar parts, Qt types, packed integers and text.
 * A TDateTime counts days from 30 December 1899 with the time of day as its fraction; before day 0
 * the fraction is subtracted, so code that joins a date and a time checks the sign. Most functions
 * take a value apart with DecodeDateTime and build one with TryEncodeDate and TryEncodeTime, which
 * do the range checks. Many answer 0 for failure, and several display functions show 0 as blank.
 * UsaSettings picks the order of day and month, and the server's clock decides what counts as
 * today or this year in the short displays.
 */
#include "core/DateHelpers.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86400000;
// QDate's Julian day of 30 December 1899, day 0 of TDateTime.
constexpr qint64 JulianDayOfZero = 2415019;

// 1900 is not a leap year, 2000 is.
bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked. IsRealDate tests it first and
// IncMonth derives it from a remainder.
int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Splits a day number (or yyyymmdd) into day, month and year.
void SplitDayNumber(int n, int *d, int *m, int *y)
{
    *d = n % 100;
    *m = (n / 100) % 100;
    // Takes both packed forms: 1240305 has 124 before the month and becomes 2024, while 20240305
    // already has 2024. The parts are not checked against the calendar.
    int yy = n / 10000;
    *y = yy < 1800 ? yy + 1900 : yy;
}

} // namespace

// ---------------------------------------------------------------- calendar

bool IsRealDate(int year, int month, int day)
{
    // The month test must stand before DaysInMonth, so that && keeps a bad month away from its
    // table.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
           && day <= DaysInMonth(year, month);
}

// The last time accepted is 23:59:59.999; 24:00 is refused.
bool IsRealTime(int hour, int minute, int second, int msec)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60
           && msec >= 0 && msec < 1000;
}

// Leaves *out untouched when the date is not real, which lets callers preset their own fallback. 1
// January 1900 gives 2.
bool TryEncodeDate(int year, int month, int day, TDateTime *out)
{
    if (!IsRealDate(year, month, day))
        return false;
    *out = double(QDate(year, month, day).toJulianDay() - JulianDayOfZero);
    return true;
}

// Gives a fraction of a day, 18:00 being 0.75, and leaves *out untouched on failure. The range
// check also keeps the millisecond sum within an int.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime *out)
{
    if (!IsRealTime(hour, minute, second, msec))
        return false;
    *out = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

// 30 December 1899 is 0 as well, so use TryEncodeDate where a failure must be told from a date.
TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d = 0;
    return TryEncodeDate(year, month, day, &d) ? d : 0;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime t = 0;
    return TryEncodeTime(hour, minute, second, msec, &t) ? t : 0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    TDateTime d = 0, t = 0;
    // One bad part spoils the whole: a real date with minute 75 gives 0, not the date at midnight.
    if (!TryEncodeDate(year, month, day, &d) || !TryEncodeTime(hour, minute, second, msec, &t))
        return 0;
    // Days before day 0 carry their time of day as a positive fraction too.
    return d < 0 ? d - t : d + t;
}

DateTimeParts DecodeDateTime(TDateTime value)
{
    DateTimeParts p;
    // Stops NaN, infinities and huge values before llround, which has no defined result for what
    // it cannot represent. The caller gets default parts.
    if (!std::isfinite(value) || std::fabs(value) > 2958466.0)
        return p;
    const bool negative = value < 0;
    // The whole value is rounded to milliseconds before it is split, so that a carry reaches the
    // day: 1.9999999999 becomes day 2 at 00:00, not day 1 with 1000 milliseconds.
    const qint64 totalMs = qint64(std::llround(std::fabs(value) * MSecsPerDay));
    qint64 day = totalMs / MsPerDay;
    qint64 ms = totalMs % MsPerDay;
    // The sign belongs to the day alone. -1.25 splits into day 1 and 6 hours, then becomes day -1,
    // which is 29 December 1899 at 06:00.
    if (negative)
        day = -day;
    const QDate date = QDate::fromJulianDay(day + JulianDayOfZero);
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

void DecodeDate(TDateTime value, int *year, int *month, int *day)
{
    const DateTimeParts p = DecodeDateTime(value);
    *year = p.year;
    *month = p.month;
    *day = p.day;
}

void DecodeTime(TDateTime value, int *hour, int *minute, int *second, int *msec)
{
    // DecodeDateTime's time of day, without the calendar.
    qint64 ms = 0;
    // The same limits and rounding as DecodeDateTime, so both report the same time; a value
    // outside them reads as midnight.
    if (std::isfinite(value) && std::fabs(value) <= 2958466.0)
        ms = qint64(std::llround(std::fabs(value) * MSecsPerDay)) % MsPerDay;
    *hour = int(ms / 3600000);
    *minute = int(ms / 60000 % 60);
    *second = int(ms / 1000 % 60);
    // Only msec may be null; the other three pointers are written unchecked.
    if (msec)
        *msec = int(ms % 1000);
}

// Goes through the parts because std::floor would be a day out before day 0: floor(-1.25) is -2,
// but the date is -1.
TDateTime DateOf(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return EncodeDate(p.year, p.month, p.day);
}

// The result is a positive fraction even for a negative value: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return EncodeTime(p.hour, p.minute, p.second, p.msec);
}

int DayOfWeek(TDateTime value)
{
    // Day 0 (30 December 1899) was a Saturday.
    const qint64 day = qint64(std::llround(DateOf(value)));
    // Answers 1 for Sunday to 7 for Saturday, unlike QDate, which starts at Monday. Adding 7 lifts
    // the negative remainder of days before day 0: for day -1, -1 + 7 + 6 is 12, which leaves 5
    // and gives 6, Friday.
    return int(((day % 7) + 7 + 6) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, int months)
{
    DateTimeParts p = DecodeDateTime(value);
    // Months are counted from year 0, so that adding carries into the year: January 2024 plus 1 is
    // 24289, which divides back into 2024 and remainder 1, February.
    int index = p.year * 12 + (p.month - 1) + months;
    int year = index / 12;
    int month = index % 12 + 1;
    // A result outside years 1 to 9999 hands the value back unchanged. The test also comes before
    // DaysInMonth, since a negative index would give a bad month.
    if (year < 1 || year > 9999)
        return value;
    // 31 January plus one month becomes 29 or 28 February. Going back a month then gives the 29th
    // or 28th, not the 31st.
    int day = qMin(p.day, DaysInMonth(year, month));
    return EncodeDateTime(year, month, day, p.hour, p.minute, p.second, p.msec);
}

// ---------------------------------------------------------------- Qt edges

QDate ToQDate(TDateTime value)
{
    // The value 0 becomes 30 December 1899, not an invalid QDate. FromQDate turns an invalid date
    // into 0, so an empty date does not survive the trip there and back.
    const DateTimeParts p = DecodeDateTime(value);
    return QDate(p.year, p.month, p.day);
}

QTime ToQTime(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return QTime(p.hour, p.minute, p.second, p.msec);
}

QDateTime ToQDateTime(TDateTime value)
{
    return QDateTime(ToQDate(value), ToQTime(value));
}

TDateTime FromQDate(const QDate &value)
{
    return value.isValid() ? EncodeDate(value.year(), value.month(), value.day()) : 0;
}

TDateTime FromQTime(const QTime &value)
{
    return value.isValid()
               ? EncodeTime(value.hour(), value.minute(), value.second(), value.msec())
               : 0;
}

TDateTime FromQDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    // Takes the date and time as the QDateTime shows them, with no change of time zone.
    const TDateTime d = FromQDate(value.date());
    const TDateTime t = FromQTime(value.time());
    return d < 0 ? d - t : d + t;
}

// ---------------------------------------------------------------- clocks

TDateTime Now()
{
    return FromQDateTime(LocalNow());
}

TDateTime Today()
{
    // Plain floor is enough here because the present day lies well after day 0.
    return std::floor(Now());
}

TDateTime ServerNow()
{
    // The offset is added to a TDateTime, so it is in days. Relaxed order suffices for reading
    // this one number, but it gives no ordering with other shared data.
    return Now() + ServerClockOffset.load(std::memory_order_relaxed);
}

TDateTime ServerToday()
{
    // The offset goes in before the floor, so near midnight this can be a different day from
    // Today.
    return std::floor(ServerNow());
}

// ---------------------------------------------------------------- patterns

QString FormatDateTime(const QString &pattern, TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    // Looked for before the loop, because the hours usually stand ahead of the marker and must
    // already know which clock to use.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);
    const QLocale locale;
    QString out;
    const int n = int(pattern.size());
    int i = 0;
    // Counts how often the letter repeats from the current position, in either case, so "MM" and
    // "mm" both mean the month. Minutes are "n".
    auto runOf = [&](QChar c) {
        int k = i;
        while (k < n && pattern[k].toLower() == c)
            ++k;
        return k - i;
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    while (i < n) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            int end = int(pattern.indexOf(c, i + 1));
            // A quote without its partner takes the rest of the pattern as plain text.
            if (end < 0)
                end = n;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Must come before the switch, which would read each "m" of "am/pm" as a month. The case
        // of its first letter sets the case of the output.
        if (lc == u'a' && pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            const bool upper = c == u'A';
            QString marker = p.hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            out += upper ? marker.toUpper() : marker;
            i += 5;
            continue;
        }
        int run = 0;
        switch (lc.unicode()) {
        case 'd':
            run = runOf(u'd');
            if (run == 1)
                out += QString::number(p.day);
            else if (run == 2)
                out += two(p.day);
            else if (run == 3)
                out += locale.dayName(QDate(p.year, p.month, p.day).dayOfWeek(), QLocale::ShortFormat);
            else
                out += locale.dayName(QDate(p.year, p.month, p.day).dayOfWeek(), QLocale::LongFormat);
            break;
        case 'm':
            run = runOf(u'm');
            if (run == 1)
                out += QString::number(p.month);
            else if (run == 2)
                out += two(p.month);
            else if (run == 3)
                out += locale.monthName(p.month, QLocale::ShortFormat);
            else
                out += locale.monthName(p.month, QLocale::LongFormat);
            break;
        case 'y':
            run = runOf(u'y');
            // One or two letters give "24", three or more give "2024".
            if (run <= 2)
                out += two(p.year % 100);
            else
                out += QStringLiteral("%1").arg(p.year, 4, 10, QChar(u'0'));
            break;
        case 'h': {
            // At most two letters are used up at a time, so "hhh" prints as "hh" followed by "h".
            // Minutes and seconds work alike.
            run = qMin(runOf(u'h'), 2);
            int h = p.hour;
            if (twelveHour) {
                // Hour 0 shows as 12 and hour 13 as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += run == 1 ? QString::number(h) : two(h);
            break;
        }
        case 'n':
            run = qMin(runOf(u'n'), 2);
            out += run == 1 ? QString::number(p.minute) : two(p.minute);
            break;
        case 's':
            run = qMin(runOf(u's'), 2);
            out += run == 1 ? QString::number(p.second) : two(p.second);
            break;
        default:
            run = 1;
            // Separators are copied as written; "/" and ":" are not exchanged for those of the
            // locale.
            out += c;
            break;
        }
        i += run;
    }
    return out;
}

QString ShortTimePattern()
{
    // Qt's pattern letters turned into ours: H/h hours, m minutes, s seconds,
    // AP/ap the am/pm marker.
    const QString qt = QLocale().timeFormat(QLocale::ShortFormat);
    QString out;
    for (int i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == u'H' || c == u'h')
            out += u'h';
        else if (c == u'm')
            out += u'n';
        else if (c == u's')
            out += u's';
        else if (c == u'A' || c == u'a') {
            // The P belongs to the marker already being written. Skipping it makes "h:mm AP" into
            // "h:nn am/pm" with no stray letter.
            if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p'))
                ++i;
            out += QStringLiteral("am/pm");
        } else if (c == u't') {
            // The time zone letter has no counterpart in FormatDateTime and would be printed as a
            // plain "t". The blank it leaves at the end is trimmed below.
            continue;
        } else
            out += c;
    }
    return out.trimmed();
}

// ---------------------------------------------------------------- day numbers

int DayNumber(TDateTime date)
{
    const DateTimeParts p = DecodeDateTime(date);
    // 5 March 2024 gives 1240305 and 31 December 1999 gives 991231. The time of day is dropped.
    // Date 0 gives -8770, which DayNumberToDate turns back into 0.
    return (p.year - 1900) * 10000 + p.month * 100 + p.day;
}

TDateTime DayNumberToDate(int dayNumber)
{
    // The digits of "%07d": ddd mm dd with the year counted from 1900, so the
    // six-digit numbers of the 1900s read right.
    if (dayNumber < 0 || dayNumber > 9999999)
        return 0;
    return EncodeDate(dayNumber / 10000 + 1900, dayNumber / 100 % 100, dayNumber % 100);
}

TDateTime YMDIntToDate(int yyyymmdd)
{
    if (yyyymmdd < 0 || yyyymmdd > 99999999)
        return 0;
    // The year is used as it stands, with no 1900 added, so a DayNumber value must not be passed
    // here: 1240305 would be read as the year 124.
    return EncodeDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

QString DayNumberText(int dayNumber)
{
    int d, m, y;
    SplitDayNumber(dayNumber, &d, &m, &y);
    // The digits are printed without a check for a real date, so 0 shows as "0/0/1900".
    return UsaSettings ? Format("%d/%d/%d", m, d, y) : Format("%d/%d/%d", d, m, y);
}

QString DayNumberDashText(int dayNumber)
{
    int d, m, y;
    SplitDayNumber(dayNumber, &d, &m, &y);
    return UsaSettings ? Format("%d-%d-%d", m, d, y) : Format("%d-%d-%d", d, m, y);
}

QString DayNumberYMDText(int dayNumber)
{
    int d, m, y;
    SplitDayNumber(dayNumber, &d, &m, &y);
    // Neither padded nor affected by UsaSettings: "2024-3-5". ISODateText gives the padded form.
    return Format("%d-%d-%d", y, m, d);
}

QString DayNumberShortText(int dayNumber)
{
    int d, m, y;
    SplitDayNumber(dayNumber, &d, &m, &y);
    // The year is left out only when it is the current one by the server's clock.
    if (y != DecodeDateTime(ServerNow()).year)
        return DayNumberText(dayNumber);
    return UsaSettings ? Format("%d/%d", m, d) : Format("%d/%d", d, m);
}

// ---------------------------------------------------------------- display

QString DateText(TDateTime date)
{
    // 5 March 2024 shows as "5/03/2024", or "3/5/2024" with UsaSettings on. Date 0 would show as
    // 30 December 1899, which DateTextBlank avoids.
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d/yyyy") : QStringLiteral("d/mm/yyyy"),
                          date);
}

QString DateTextBlank(TDateTime date)
{
    return date == 0 ? QString() : DateText(date);
}

QString PaddedDateText(TDateTime date)
{
    return FormatDateTime(UsaSettings ? QStringLiteral("mm/dd/yyyy") : QStringLiteral("dd/mm/yyyy"),
                          date);
}

QString ISODateText(TDateTime date)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), date);
}

QString TimeText(TDateTime time)
{
    // A bare midnight is 0 and shows as blank; midnight on any other day shows "00:00".
    return time == 0 ? QString() : FormatDateTime(QStringLiteral("hh:nn"), time);
}

QString ShortTimeStampText(TDateTime value)
{
    if (value == 0)
        return QString();
    if (std::floor(value) == std::floor(ServerNow()))
        return FormatDateTime(QStringLiteral("hh:nn"), value);
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/m hh:nn"),
                          value);
}

QString TimeStampText(TDateTime value, bool withDate)
{
    if (value == 0)
        return QString();
    const QString time = QStringLiteral("hh:nn am/pm");
    const QString dmy = UsaSettings ? QStringLiteral("  m/d/y") : QStringLiteral("  d/m/y");
    const QString dm = UsaSettings ? QStringLiteral("  m/d") : QStringLiteral("  d/m");
    if (withDate)
        return FormatDateTime(time + dmy, value);
    const double day = std::floor(value);
    const double today = std::floor(ServerNow());
    if (day == today)
        return FormatDateTime(time, value);
    // A stamp from 10 days ago shows day and month, one from 200 days ago or more also shows the
    // year, and one from 3 days ago gets its weekday from the last line.
    if (today - day >= 7)
        return FormatDateTime(time + (today - day < 200 ? dm : dmy), value);
    return FormatDateTime(time + QStringLiteral("  ddd"), value);
}

QString DateTimeToYMDText(TDateTime value)
{
    if (value == 0)
        return QString();
    const DateTimeParts p = DecodeDateTime(value);
    // Writes 14 digits, so these texts sort in time order. Milliseconds are lost.
    return Format("%.4d%.2d%.2d%.2d%.2d%.2d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

TDateTime YMDTextToDateTime(const QString &text)
{
    // Reads the layout of DateTimeToYMDText. The seconds start at the 13th character, so shorter
    // text gives 0, as does a field out of range.
    if (text.size() < 13)
        return 0;
    return EncodeDateTime(ReadIntField(text, 1, 4), ReadIntField(text, 5, 6),
                          ReadIntField(text, 7, 8), ReadIntField(text, 9, 10),
                          ReadIntField(text, 11, 12), ReadIntField(text, 13, 14));
}

// ---------------------------------------------------------------- times and durations

TDateTime HHMMToTime(int hhmm)
{
    if (hhmm < 0)
        return 0;
    // 930 gives 09:30. Numbers that are not a clock time, such as 1375 or 2400, give 0 through
    // EncodeTime.
    return EncodeTime(hhmm / 100, hhmm % 100);
}

int TimeToHHMM(TDateTime time)
{
    const DateTimeParts p = DecodeDateTime(time);
    // Seconds are cut off, not rounded: 09:30:59 gives 930.
    return p.hour * 100 + p.minute;
}

QString HHMMTo12HourText(int hhmm)
{
    // Midnight as 0 counts as no time and gives empty text, while 30 gives "0:30 am".
    if (hhmm <= 0)
        return QString();
    const int h = hhmm / 100, m = hhmm % 100;
    if (h < 12)
        return Format("%d:%.2d am", h, m);
    // Noon needs its own case, since taking 12 off would print hour 0.
    if (h == 12)
        return Format("12:%.2d pm", m);
    return Format("%d:%.2d pm", h - 12, m);
}

QString TimeAndDurationText(int startHHMM, int endHHMM)
{
    // Both are turned into minutes first because hhmm numbers do not subtract: 1015 - 930 is 85,
    // but the span is 45 minutes. An end before the start shows as 0.
    const int start = startHHMM / 100 * 60 + startHHMM % 100;
    const int end = endHHMM / 100 * 60 + endHHMM % 100;
    return Format("%s (%dmins)", TimeText(HHMMToTime(startHHMM)), qMax(0, end - start));
}

int TimeSpanMins(TDateTime start, TDateTime end)
{
    const DateTimeParts a = DecodeDateTime(start);
    const DateTimeParts b = DecodeDateTime(end);
    // Only the times of day count; the dates of both values are ignored. 22:00 to 06:00 is 360 +
    // 1440 - 1320 = 480 minutes, and midnight to midnight is a full 1440, but 09:00 to 09:00 is 0.
    const int s = a.hour * 60 + a.minute;
    int e = b.hour * 60 + b.minute;
    if (e == 0)
        e = 1440;   // midnight ends the day
    if (e < s)
        e += 1440;  // the span crosses midnight
    return e - s;
}

QString MinsToHMText(int minutes)
{
    if (minutes == 0)
        return QString();
    // 60 still shows as "60"; 61 becomes "1:01".
    if (minutes <= 60)
        return Format("%d", minutes);
    return Format("%d:%.2d", minutes / 60, minutes % 60);
}

QString MinsToDurationText(int minutes)
{
    if (minutes == 0)
        return QString();
    if (minutes < 60)
        return Format("%d mins", minutes);
    // 90 gives "1.50 hrs". DurationTextToMins reads both of these forms back.
    return Format("%.02f hrs", minutes / 60.0);
}

namespace {

// Minutes typed as a decimal number are taken down to the whole minute.
// Hours typed as a decimal number go to the nearest minute: the two decimals
// of "2.08 hrs" (what 125 minutes is shown as) stand for 124.8 minutes, and
// taking that down would change a duration each time it is read back.
int DecimalMinutes(const QString &text, bool hours)
{
    double v = 0;
    if (!TryReadFloat(QStringView(text).trimmed(), &v))
        return 0;
    if (hours)
        return int(std::llround(v * 60));
    // The small addition keeps a number stored just below a whole minute from losing that minute.
    return int(std::floor(v + 1e-9));
}

} // namespace

int DurationTextToMins(const QString &text)
{
    // The suffixes are tried first, because they settle the unit whatever PrefTimesDotIsColon
    // says. They need the blank in front and lower case.
    int at = int(text.indexOf(QLatin1String(" hrs")));
    if (at >= 0)
        return DecimalMinutes(text.left(at), true);
    at = int(text.indexOf(QLatin1String(" mins")));
    if (at >= 0)
        return DecimalMinutes(text.left(at), false);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    int sep = int(t.indexOf(u':'));
    bool colon = sep >= 0;
    if (!colon) {
        sep = int(t.indexOf(u'.'));
        // With the preference on, "1.5" is 1 hour and 5 minutes, 65 in all; with it off, it is one
        // and a half hours, 90.
        if (sep >= 0 && PrefTimesDotIsColon)
            colon = true;
    }
    if (colon) {
        const int hours = ReadIntDef(QStringView(t).left(sep).trimmed());
        const int mins = ReadIntDef(QStringView(t).mid(sep + 1).trimmed());
        return hours * 60 + mins;
    }
    // Only a dot that does not stand for a colon gets here. Text with no separator is taken as
    // minutes below.
    if (sep >= 0)
        return DecimalMinutes(t, true);
    return ReadIntDef(t);
}

// ---------------------------------------------------------------- typed dates and times

namespace {

// Places a two-digit year in the century of the server's current year: up to
// 30 ahead in this century, 31 and over in the previous one.
int CenturyYear(int yy)
{
    const int century = DecodeDateTime(ServerNow()).year / 100 * 100;
    return yy <= 30 ? century + yy : century - 100 + yy;
}

bool ReadWhole(QStringView part, int *out)
{
    // Trimming each part lets "5 - 3 - 24" be read.
    return TryReadInt(part.trimmed(), out);
}

} // namespace

TDateTime ParseDateText(const QString &text)
{
    const QDate today = LocalNow().date();
    // Today's parts on the workstation's clock stand in for whatever is not typed: "5-3" takes the
    // current year and a bare "5" the current month and year.
    int day = today.day(), month = today.month(), year = today.year();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;

    QChar sep;
    // The text is split on one separator only, "-" before "/" before ".", so mixed ones leave a
    // part that is not a number.
    if (t.contains(u'-'))
        sep = u'-';
    else if (t.contains(u'/'))
        sep = u'/';
    else if (t.contains(u'.'))
        sep = u'.';

    if (!sep.isNull()) {
        // Separated form: always day, month, year in that order.
        const int first = int(t.indexOf(sep));
        if (!ReadWhole(QStringView(t).left(first), &day)) {
            ShowErrorMessage(QStringLiteral("Unknown date format"));
            return 0;
        }
        const QString rest = t.mid(first + 1, 999);
        const int second = int(rest.indexOf(sep));
        const QStringView monthPart = second < 0 ? QStringView(rest) : QStringView(rest).left(second);
        if (!ReadWhole(monthPart, &month)) {
            ShowErrorMessage(QStringLiteral("Unknown Date format"));
            return 0;
        }
        if (second >= 0) {
            const QString yearPart = rest.mid(second + 1, 999).trimmed();
            if (!ReadWhole(yearPart, &year)) {
                ShowErrorMessage(QStringLiteral("Unknown Date Format"));
                return 0;
            }
            // A year typed with one or two digits takes the same century rule
            // as the bare-digit forms (5-3-24 is 2024); longer years under
            // 1000 count from 1900 (124 is 2024).
            const int digits = int(yearPart.size()) - (yearPart.startsWith(u'-') || yearPart.startsWith(u'+') ? 1 : 0);
            if (year >= 0 && year < 100 && digits <= 2)
                year = CenturyYear(year);
            else if (year < 1000)
                year += 1900;
        }
    } else {
        int n = 0;
        // Text that is no number, or is not above 0, gives 0 without a message, unlike the
        // separated form.
        if (!TryReadInt(t, &n) || n <= 0)
            return 0;
        if (!UsaSettings) {
            // The size of the number tells which parts were typed: 5 is a day, 503 is 5 March,
            // 50324 is 5 March 2024 with the century rule, and 5032024 has its full year.
            if (n < 100) {
                day = n;
            } else if (n < 10000) {
                day = n / 100;
                month = n % 100;
            } else if (n < 1000000) {
                day = n / 10000;
                month = n / 100 % 100;
                year = CenturyYear(n % 100);
            } else {
                day = n / 1000000;
                month = n / 10000 % 100;
                year = n % 10000;
            }
        } else {
            // Month first: 305 is 5 March and 30524 is 5 March 2024. There is no form for a day
            // alone; 5 gives month 0 and is refused below.
            if (n < 10000) {
                month = n / 100;
                day = n % 100;
            } else if (n < 1000000) {
                month = n / 10000;
                day = n / 100 % 100;
                year = CenturyYear(n % 100);
            } else {
                month = n / 1000000;
                day = n / 10000 % 100;
                year = n % 10000;
            }
        }
    }
    TDateTime date = 0;
    // Catches numbers that read well but name no day, such as 31-2-2024.
    if (!TryEncodeDate(year, month, day, &date)) {
        ShowErrorMessage(QStringLiteral("Unknown date format"));
        return 0;
    }
    return date;
}

bool ReadTimeText(const QString &text, TDateTime *time)
{
    QString t = text.trimmed().toLower();
    int offset = -1;   // -1 no marker, 0 am, 12 pm
    for (const auto &[marker, add] : {std::pair{QStringLiteral("am"), 0}, {QStringLiteral("pm"), 12},
                                     {QStringLiteral("a"), 0}, {QStringLiteral("p"), 12}}) {
        if (t.endsWith(marker)) {
            t.chop(marker.size());
            t = t.trimmed();
            offset = add;
            break;
        }
    }
    const QStringList parts = t.split(u':');
    // A lone number needs a marker to count as a time: "9pm" is read, "9" is refused.
    if (parts.size() > 3 || (parts.size() < 2 && offset < 0))
        return false;
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 2)
            return false;
        // Digits only, so a sign cannot slip through toInt.
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        values[i] = part.toInt();
    }
    int h = values[0], m = values[1], s = values[2];
    if (offset >= 0) {
        // A marker calls for a 12-hour clock, so "13pm" and "0am" are refused. The remainder then
        // turns 12am into 0, 12pm into 12 and 1pm into 13.
        if (h < 1 || h > 12)
            return false;
        h = h % 12 + offset;
    }
    // Checks the ranges as well. *time is written only here, so a refused text leaves it as it
    // was.
    return TryEncodeTime(h, m, s, 0, time);
}

namespace {

// The 3-4 character shortcut: 1 to 99 minutes past midnight, else hhmm.
bool ShortcutTime(const QString &t, TDateTime *time)
{
    if (t.size() < 3 || t.size() > 4 || t.contains(u':'))
        return false;
    const int n = ReadIntDef(t);
    if (n <= 0)
        return false;
    // "930" is 09:30 and "045" is 00:45. "1275" has no such minute and is refused.
    return n < 100 ? TryEncodeTime(0, n, 0, 0, time) : TryEncodeTime(n / 100, n % 100, 0, 0, time);
}

TDateTime DropSeconds(TDateTime time)
{
    const DateTimeParts p = DecodeDateTime(time);
    // Keeps only hour and minute, cutting the seconds off: 09:30:59 becomes 09:30.
    return EncodeTime(p.hour, p.minute);
}

} // namespace

bool ParseTimeText(QLineEdit *box, TDateTime *time, bool showError)
{
    const QString raw = box ? box->text() : QString();
    const QString t = raw.trimmed();
    *time = 0;
    // An empty box, or none, is accepted as time 0. The result alone does not tell it from
    // midnight.
    if (t.isEmpty())
        return true;
    TDateTime value = 0;
    // The shortcut goes first because ReadTimeText refuses digits without a colon or marker.
    if (!ShortcutTime(t, &value)) {
        if (!ReadTimeText(raw, &value)) {
            if (showError) {
                // Named as the box shows an accepted time, a form the reader
                // above always takes (the workstation's own pattern may carry
                // seconds or a separator it does not).
                ShowErrorMessage(QStringLiteral("Unknown time format. Try ")
                                 + (Pref24Hour ? QStringLiteral("hh:nn") : QStringLiteral("h:nn am/pm")));
                if (box) {
                    // Puts the user back in the box with the text selected, so typing replaces it.
                    box->setFocus();
                    box->selectAll();
                }
            }
            return false;
        }
        value = DropSeconds(value);
    }
    *time = value;
    // Rewrites the box in the standard form, so "930" becomes "09:30" or "9:30 am".
    if (box)
        box->setText(FormatDateTime(Pref24Hour ? QStringLiteral("hh:nn") : QStringLiteral("h:nn am/pm"),
                                    value));
    return true;
}

TDateTime TextToTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // Accepts the same forms as ParseTimeText but shows no message; text it cannot read gives 0,
    // just like midnight.
    TDateTime value = 0;
    if (ShortcutTime(t, &value))
        return value;
    if (!ReadTimeText(text, &value))
        return 0;
    return DropSeconds(value);
}

bool ReadDateTimeText(const QString &text, TDateTime *value)
{
    const QString t = text.trimmed();
    // Blank text is a failure here, whereas ParseTimeText accepts it.
    if (t.isEmpty())
        return false;
    // The date: two or three numbers separated by "/", then blanks and the time.
    qsizetype end = 0;
    while (end < t.size() && !t[end].isSpace())
        ++end;
    const QString datePart = t.left(end);
    const QStringList fields = datePart.split(u'/');
    // Without a "/" the whole text must be a time, and *value then holds a time of day on day 0.
    if (fields.size() < 2)
        return ReadTimeText(t, value);
    if (fields.size() > 3)
        return false;
    int first = 0, second = 0;
    int year = LocalNow().date().year();
    for (const QString &f : fields)
        for (QChar c : f)
            if (c < u'0' || c > u'9')
                return false;
    if (!TryReadInt(fields[0], &first) || !TryReadInt(fields[1], &second))
        return false;
    if (fields.size() == 3) {
        if (!TryReadInt(fields[2], &year))
            return false;
        // Goes by the number of characters typed. Longer years are taken literally, so 124 stays
        // the year 124, where ParseDateText would add 1900.
        if (fields[2].size() <= 2)
            year = CenturyYear(year);
    }
    TDateTime date = 0;
    // Day and month follow UsaSettings here, while ParseDateText reads its separated form day
    // first.
    if (!TryEncodeDate(year, UsaSettings ? first : second, UsaSettings ? second : first, &date))
        return false;
    TDateTime time = 0;
    const QString timePart = t.mid(end).trimmed();
    // A date alone is accepted and means its midnight; a time that cannot be read fails the whole
    // text and leaves *value untouched.
    if (!timePart.isEmpty() && !ReadTimeText(timePart, &time))
        return false;
    *value = date < 0 ? date - time : date + time;
    return true;
}

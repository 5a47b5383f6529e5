#include "core/NaturalDateTime.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"

#include <cmath>

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool AllDigits(const QString &s, int count)
{
    if (s.size() < count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!IsDigit(s[i]))
            return false;
    return true;
}

// Dates and times written into the working text.
QString WrittenDate(TDateTime date)
{
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d/yyyy") : QStringLiteral("d/m/yyyy"), date);
}

QString WrittenTime(TDateTime time)
{
    return FormatDateTime(Pref24Hour ? QStringLiteral("hh:nn") : QStringLiteral("h:nn"), time);
}

// The two characters at position `at` (from 0) as a number, 0 when not one.
int FieldOrZero(const QString &s, qsizetype at)
{
    return ReadIntField(s, int(at) + 1, int(at) + 2);
}

// Rule T: the run from a to b is a time hhmm (hour at a, minute at a + 2).
void WriteRunAsTime(QString &s, qsizetype a, qsizetype b)
{
    TDateTime t = 0;
    if (!TryEncodeTime(FieldOrZero(s, a), FieldOrZero(s, a + 2), 0, 0, &t))
        return;
    s = s.left(a) + WrittenTime(t) + u' ' + s.mid(b, 999);
}

// Rule D: the run from a to b is a date ddmmyy; the date moves to the front.
void WriteRunAsDate(QString &s, qsizetype a, qsizetype b)
{
    TDateTime d = 0;
    if (!TryEncodeDate(2000 + FieldOrZero(s, a + 4), FieldOrZero(s, a + 2), FieldOrZero(s, a), &d))
        return;
    QString rewritten = WrittenDate(d) + u' ' + s.mid(b, 999);
    if (a > 0)
        rewritten += u' ' + s.left(a);
    s = rewritten;
}

TDateTime WithServerDate(TDateTime value)
{
    return std::floor(value) == 0 ? ServerToday() + value : value;
}

// A count of minutes from the server's clock, as a plain duration (so counts
// of a day or more work too).
TDateTime ServerNowPlusMinutes(qint64 minutes)
{
    return ServerNow() + double(minutes) / MinsPerDay;
}

bool TakeAny(QString &s, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (TakeWord(s, QString::fromLatin1(w)))
            return true;
    return false;
}

} // namespace

bool TakeWord(QString &s, const QString &word)
{
    qsizetype at = s.indexOf(word);
    if (at < 0)
        return false;
    qsizetype taken = word.size();
    if (at + word.size() != s.size()) {
        at = s.indexOf(word + u' ');
        if (at < 0)
            return false;
        taken = word.size() + 1;
    }
    s = s.left(at) + s.mid(at + taken, 99);
    return true;
}

void ReplaceFirst(QString &s, const QString &oldText, const QString &newText)
{
    const qsizetype at = s.indexOf(oldText);
    if (at >= 0)
        s = s.left(at) + newText + s.mid(at + oldText.size(), 99);
}

void ExpandDigitRuns(QString &s)
{
    qsizetype start = -1;
    bool timeWritten = false;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        const bool atEnd = i == s.size();
        if (!atEnd && IsDigit(s[i])) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start < 0)
            continue;
        const qsizetype length = i - start;
        if (length == 4 && (start == 0 || s[start - 1] == u' ')) {
            WriteRunAsTime(s, start, i);
            timeWritten = true;
        } else if (length == 6) {
            WriteRunAsDate(s, start, i);
        } else if (length == 2 && !timeWritten && !s.contains(u'/') && !atEnd && s[i] != u':'
                   && (start == 0 || s[start - 1] != u':')) {
            // (Two digits that are already part of a written time, as in
            // "10:30", stay as typed.)
            WriteRunAsTime(s, start, i);
            timeWritten = true;
        }
        start = -1;
    }
}

TDateTime ParseTypedTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        ShowErrorMessage(QStringLiteral("Date is required"));
        return 0;
    }
    TDateTime time = 0;
    const qsizetype dot = t.indexOf(u'.');
    if (dot < 0) {
        if (t.size() == 4) {
            const int n = ReadIntDef(t, 0);
            if (n <= 0)
                return 0;
            if (!TryEncodeTime(n / 100, n % 100, 0, 0, &time)) {
                ShowErrorMessage(QStringLiteral("Unknown time format"));
                return 0;
            }
            return time;
        }
        return ReadTimeText(t, &time) ? time : 0;
    }
    int hours = 0, minutes = 0;
    const QString rest = t.mid(dot + 1, 999);
    const qsizetype nextDot = rest.indexOf(u'.');
    if (!TryReadInt(t.left(dot), &hours)) {
        ShowErrorMessage(QStringLiteral("Unknown time format"));
        return 0;
    }
    if (!TryReadInt(nextDot < 0 ? rest : rest.left(nextDot), &minutes)) {
        ShowErrorMessage(QStringLiteral("Unknown Time format"));
        return 0;
    }
    if (!TryEncodeTime(hours, minutes, 0, 0, &time)) {
        ShowErrorMessage(QStringLiteral("Unknown time format"));
        return 0;
    }
    return time;
}

bool ParseTypedDateTime(const QString &text, TDateTime *value)
{
    TDateTime date = ServerToday();
    QString timePart;
    if (AllDigits(text, 6)) {
        const qsizetype blank = text.indexOf(u' ');
        date = ParseDateText(blank < 0 ? text : text.left(blank + 1));
        // A date that could not be read (already reported) must not turn into
        // a time on 30 December 1899.
        if (date == 0)
            return false;
        timePart = blank < 0 ? text : text.mid(blank + 1).trimmed();
    } else if (AllDigits(text, 4)) {
        timePart = text;
    } else {
        return false;
    }
    const TDateTime time = ParseTypedTime(timePart);
    if (time == 0)
        return false;
    *value = date + time;
    return true;
}

namespace {

// The reading itself; `understood` tells whether some step read the text
// (the value is then today's server date at 00:00 otherwise).
TDateTime ReadNatural(const QString &text, bool emptyIsNow, bool &understood)
{
    understood = true;
    // 1. Nothing typed.
    if (emptyIsNow && text.trimmed().isEmpty())
        return ServerNow();
    QString s = text.toUpper();

    // 2-3. Counts of minutes and hours. They are taken before digit runs are
    // rewritten, so "10 MINS" is ten minutes from now (not 10:00) and
    // "12 HOURS" twelve hours from now; counts of a day or more are plain
    // durations.
    if (TakeAny(s, {"MINS", "MIN", "MINUTE", "MINUTES"})) {
        const int n = ReadIntDef(s.trimmed(), 0);
        if (n != 0)
            return ServerNowPlusMinutes(n);
    }
    if (TakeAny(s, {"HOURS", "HR", "HOUR", "HRS"})) {
        const int n = ReadIntDef(s.trimmed(), 0);
        if (n != 0)
            return ServerNowPlusMinutes(qint64(n) * 60);
    }

    // 4. Runs of digits as times and dates.
    ExpandDigitRuns(s);

    // 5. Digits-date and time, or a time alone.
    TDateTime value = 0;
    if (ParseTypedDateTime(s, &value))
        return value;

    // 6. The workstation's date-time form.
    TDateTime v = 0;
    if (ReadDateTimeText(s, &value)) {
        if (value > 0)
            return WithServerDate(value);
        v = value;
    }

    // 7. Words for days and times of day.
    const TDateTime today = ServerToday();
    ReplaceFirst(s, QStringLiteral("TOMORROW"), WrittenDate(today + 1));
    ReplaceFirst(s, QStringLiteral("TODAY"), WrittenDate(today));
    ReplaceFirst(s, QStringLiteral("YESTERDAY"), WrittenDate(today - 1));
    for (const char *noon : {"MIDDAY", "NOON", "LUNCH TIME", "LUNCHTIME"})
        ReplaceFirst(s, QString::fromLatin1(noon), QStringLiteral("12:00"));
    ReplaceFirst(s, QStringLiteral("MORNING"), QStringLiteral("8:00"));
    ReplaceFirst(s, QStringLiteral("NOW"), WrittenTime(TimeOf(ServerNow())));

    // 8. A time before the date, or a day and month without a year.
    const qsizetype slash = s.indexOf(u'/');
    const qsizetype colon = s.indexOf(u':');
    if (v == 0 && slash > 0 && (colon < 0 || colon < slash)) {
        for (qsizetype k = slash; k >= 0; --k) {
            if (k >= s.size() || s[k] != u' ')
                continue;
            s = s.mid(k, 99) + u' ' + s.left(k);
            if (ReadDateTimeText(s, &value) && value > 0)
                return WithServerDate(value);
        }
        if (s.count(u'/') == 1) {
            const QDate local = LocalNow().date();
            const qsizetype blank = s.indexOf(u' ', s.indexOf(u'/'));
            if (blank >= 0)
                s.insert(blank, Format("/%d", local.year()));
            if (ReadDateTimeText(s, &value)) {
                if (value > 0 && DecodeDateTime(value).month < local.month())
                    value = IncMonth(value, 12);
                return value;
            }
        }
    }

    // 9. Weekdays and periods.
    int weekday = 0;   // 1 = Sunday ... 7 = Saturday
    const struct { std::initializer_list<const char *> words; int day; } groups[] = {
        {{"MONDAY", "MON"}, 2},
        {{"SUNDAY", "SUN"}, 1},
        {{"TUESDAY", "TUES", "TUE"}, 3},
        {{"WEDNESDAY", "WED"}, 4},
        {{"THURSDAY", "THUR"}, 5},
        {{"FRIDAY", "FRI"}, 6},
        {{"SATURDAY", "SAT"}, 7},
    };
    for (const auto &g : groups)
        if (TakeAny(s, g.words))
            weekday = g.day;
    const bool next = TakeWord(s, QStringLiteral("NEXT"));
    const bool last = TakeWord(s, QStringLiteral("LAST"));
    const bool week = TakeWord(s, QStringLiteral("WEEK"));
    const bool month = TakeWord(s, QStringLiteral("MONTH"));
    const bool year = TakeWord(s, QStringLiteral("YEAR"));
    const bool fortnight = TakeWord(s, QStringLiteral("FORTNIGHT"));

    value = 0;
    const bool read = ReadDateTimeText(s, &value);
    if (!read)
        value = 0;
    const bool wordTaken = weekday || next || last || week || month || year || fortnight;
    understood = read || (wordTaken && s.trimmed().isEmpty());
    value = WithServerDate(value);
    if (last) {
        if (week)
            value -= 7;
        if (month)
            value = IncMonth(value, -1);
        if (year)
            value = IncMonth(value, -12);
        if (fortnight)
            value -= 14;
        if (weekday) {
            do
                value -= 1;
            while (DayOfWeek(value) != weekday);
        }
    } else {
        if (fortnight)
            value += 14;
        if (week)
            value += 7;
        if (month)
            value = IncMonth(value, 1);
        if (year)
            value = IncMonth(value, 12);
        if (weekday)
            while (DayOfWeek(value) != weekday)
                value += 1;
    }
    return value;
}

} // namespace

TDateTime ParseNaturalDateTime(const QString &text, bool emptyIsNow)
{
    bool understood = false;
    return ReadNatural(text, emptyIsNow, understood);
}

bool ReadNaturalDateTime(const QString &text, bool emptyIsNow, TDateTime *value)
{
    bool understood = false;
    const TDateTime read = ReadNatural(text, emptyIsNow, understood);
    if (understood)
        *value = read;
    return understood;
}

#pragma once
// Dates, times and job day numbers.
//
// TDateTime counts days from 30 December 1899 00:00: the whole part is the
// date, the fraction the time of day; 0 means "no date-time". A time of day
// alone has whole part 0. Conversions to Qt types happen only at the edges
// (ToQDateTime / FromQDateTime). Decoding rounds to the millisecond first, so
// 12:30:00 never comes out as 12:29:59.
//
// Day number: (year - 1900) * 10000 + month * 100 + day (5 March 2024 is
// 1240305). The day-number texts also accept yyyymmdd integers: a part above
// the last four digits under 1800 has 1900 added to give the year.
//
// Clock time as an integer hhmm: hour * 100 + minute (14:30 is 1430).
//
// Patterns (FormatDateTime): d dd ddd m mm yy yyyy h hh nn ss am/pm; "/" and
// ":" are the date and time separators; "h" and "hh" give a 12-hour clock when
// the pattern holds am/pm; other characters are copied; text in double or
// single quotes is copied as it stands.
#include <QString>

class QDate;
class QDateTime;
class QLineEdit;
class QTime;

using TDateTime = double;

// Site settings read at each call (defined and loaded by the settings store,
// core/Preferences).
extern bool Pref24Hour;           // typed times written back as "hh:nn", else "h:nn am/pm"
extern bool PrefTimesDotIsColon;  // "1.30" typed as a duration is 1:30, else 1.3 hours

constexpr double MSecsPerDay = 86400000.0;
constexpr double MinsPerDay = 1440.0;

struct DateTimeParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// ---- calendar arithmetic ----
bool IsRealDate(int year, int month, int day);
bool IsRealTime(int hour, int minute, int second = 0, int msec = 0);
// False (and *out untouched) for a date or time that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime *out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime *out);
// 0 for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second = 0, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second = 0,
                         int msec = 0);
DateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int *year, int *month, int *day);
void DecodeTime(TDateTime value, int *hour, int *minute, int *second, int *msec = nullptr);
TDateTime DateOf(TDateTime value);     // midnight of the value's day
TDateTime TimeOf(TDateTime value);     // the time of day alone
// Day of the week, 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// Adds whole months, keeping the day of the month or taking the last day of
// a shorter month; the time of day stays.
TDateTime IncMonth(TDateTime value, int months);

// ---- Qt edges ----
QDateTime ToQDateTime(TDateTime value);
QDate ToQDate(TDateTime value);
QTime ToQTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime &value);
TDateTime FromQDate(const QDate &value);
TDateTime FromQTime(const QTime &value);

// ---- clocks ----
TDateTime Now();          // the workstation's clock (platform LocalNow)
TDateTime Today();        // midnight of Now()
// The server's clock as the console sees it: Now() + ServerClockOffset. Every
// time stamped on a job or compared with job times comes from here.
TDateTime ServerNow();
TDateTime ServerToday();  // midnight of ServerNow()

// ---- patterns ----
QString FormatDateTime(const QString &pattern, TDateTime value);
// The workstation's short time pattern in the letters above ("h:nn am/pm").
QString ShortTimePattern();

// ---- day numbers ----
int DayNumber(TDateTime date);
TDateTime DayNumberToDate(int dayNumber);
TDateTime YMDIntToDate(int yyyymmdd);
QString DayNumberText(int dayNumber);       // "%d/%d/%d" d/m/y (m/d/y on a US site)
QString DayNumberDashText(int dayNumber);   // "%d-%d-%d" d-m-y (m-d-y on a US site)
QString DayNumberYMDText(int dayNumber);    // "%d-%d-%d" y-m-d
QString DayNumberShortText(int dayNumber);  // "%d/%d" in the server's current year

// ---- display ----
QString DateText(TDateTime date);           // "d/mm/yyyy" ("m/d/yyyy" on a US site)
QString DateTextBlank(TDateTime date);      // as DateText, empty for 0
QString PaddedDateText(TDateTime date);     // "dd/mm/yyyy" ("mm/dd/yyyy")
QString ISODateText(TDateTime date);        // "yyyy-mm-dd"
QString TimeText(TDateTime time);           // "hh:nn", empty for 0
QString ShortTimeStampText(TDateTime value);
QString TimeStampText(TDateTime value, bool withDate = false);
QString DateTimeToYMDText(TDateTime value); // yyyymmddhhnnss, empty for 0
TDateTime YMDTextToDateTime(const QString &text);

// ---- times of day and durations ----
TDateTime HHMMToTime(int hhmm);
int TimeToHHMM(TDateTime time);
QString HHMMTo12HourText(int hhmm);
QString TimeAndDurationText(int startHHMM, int endHHMM);
int TimeSpanMins(TDateTime start, TDateTime end);
QString MinsToHMText(int minutes);
QString MinsToDurationText(int minutes);
int DurationTextToMins(const QString &text);

// ---- typed dates and times ----
// The date typed, or 0; unreadable parts and impossible dates are reported
// in an error box ("Unknown date format").
TDateTime ParseDateText(const QString &text);
// True and the time when the box is empty or holds a readable time (the box
// is then rewritten in the canonical form); false and 0 otherwise, with an
// error box when showError is set.
bool ParseTimeText(QLineEdit *box, TDateTime *time, bool showError);
// The time of day typed (seconds dropped), or 0; never shows a message.
TDateTime TextToTime(const QString &text);
// The workstation's time reader: hours and minutes with the time separator,
// optional seconds and am/pm marker. False when unreadable.
bool ReadTimeText(const QString &text, TDateTime *time);
// The workstation's date-time reader: a date in the short date order
// (d/m/y, m/d/y on a US site; a date of two numbers takes the current year,
// a year of one or two digits the century rule of ParseDateText), optionally
// followed by a time; or a time alone (whole part 0). Blanks around the parts
// are skipped. False when unreadable.
bool ReadDateTimeText(const QString &text, TDateTime *value);

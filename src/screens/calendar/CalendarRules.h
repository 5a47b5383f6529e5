#pragma once
// The month grid of the despatch calendar and the expansion of a diary entry
// into one server element per day it covers.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Week rows of the month grid: six, so that no day of a month is left out.
constexpr int CalendarWeekRows = 6;

// The date of week row `row` (1..CalendarWeekRows) and day column `column`
// (1 Sunday .. 7 Saturday) of the month of `curr`.
QDate CalendarCellDate(const QDate &curr, int row, int column);
// The ISO 8601 week number of a week row (that of its Sunday).
int CalendarWeekNumber(const QDate &curr, int row);
// `curr` moved by `months`, keeping the day or taking the month's last.
QDate CalendarMove(const QDate &curr, int months);

// The group items of a diary entry, in order (item n is sent as bit n).
QStringList DiaryGroups();

// A diary entry as typed.
struct TDiaryEntry {
    QString name;
    QString detail;
    QString createdBy;
    bool anyone = false;
    QString group;       // the group box's text
    QDate startDate;
    QString startHour, startMinute, startAmPm;
    QDate finishDate;
    QString finishHour, finishMinute, finishAmPm;
};

// One `add` element: attributes in the order sent.
using TDiaryElement = QList<QPair<QString, QString>>;

// The hour of the day (0..23) of a 12-hour clock hour and "AM"/"PM"; -1 when
// the hour is no number from 1 to 12.
int DiaryHour(const QString &hour, const QString &ampm);
// The minute (0..59); -1 when it is no number in that range.
int DiaryMinute(const QString &minute);

struct TDiaryPlan {
    QString error;            // refused with this message (nothing is sent)
    int days = 0;             // whole days from the start to the finish date
    bool ask = false;         // more than 20 days: ask first
    QList<TDiaryElement> elements;
};
// The elements of an entry: a finish date before the start date becomes the
// start date; more than 100 days, an unreadable time or a group that names
// no item is refused; each day from the start to the finish date gives one
// element (the first from the start time, the last to the finish time, a day
// between them all day).
TDiaryPlan PlanDiaryEntry(const TDiaryEntry &entry);

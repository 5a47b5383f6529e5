/*
 * Works out the dates of a month grid and turns a typed diary entry into one attribute list per
 * day. The functions keep no state and send nothing: PlanDiaryEntry checks the fields through the
 * smaller parsers and returns either an error or the elements for its caller to send.
 */
#include "screens/calendar/CalendarRules.h"

#include <QDateTime>

// March 2024 starts on a Friday, so w is 6: row 1, column 1 is five days before the 1st, 25
// February, and column 6 is the 1st.
QDate CalendarCellDate(const QDate &curr, int row, int column)
{
    const QDate first(curr.year(), curr.month(), 1);
    const int w = first.dayOfWeek() % 7 + 1;  // 1 Sunday .. 7 Saturday
    return first.addDays((row - 1) * 7 + (column - 1) - (w - 1));
}

int CalendarWeekNumber(const QDate &curr, int row) { return CalendarCellDate(curr, row, 1).weekNumber(); }

QDate CalendarMove(const QDate &curr, int months) { return curr.addMonths(months); }

// The position decides the bit sent, so reordering changes the meaning of the value.
// PlanDiaryEntry looks for the exact text, including the space after "Personal".
QStringList DiaryGroups()
{
    return {QStringLiteral("Personal "), QStringLiteral("Sales"),      QStringLiteral("Accounts"),
            QStringLiteral("Bookings"),  QStringLiteral("Despatch"),   QStringLiteral("Drivers"),
            QStringLiteral("Management"), QStringLiteral("Holidays"), QStringLiteral("Staff Holidays")};
}

int DiaryHour(const QString &hour, const QString &ampm)
{
    bool ok = false;
    const int h = hour.trimmed().toInt(&ok);
    if (!ok || h < 1 || h > 12)
        return -1;
    const bool pm = ampm.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
    // 12 AM gives 0, 12 PM gives 12 and 8 PM gives 20; a marker other than PM counts as AM.
    return (h % 12) + (pm ? 12 : 0);
}

int DiaryMinute(const QString &minute)
{
    bool ok = false;
    const int m = minute.trimmed().toInt(&ok);
    return ok && m >= 0 && m <= 59 ? m : -1;
}

namespace {

QString Stamp(const QDate &d, int hour, int minute)
{
    return QDateTime(d, QTime(hour, minute)).toString(QStringLiteral("ddMMyyyyHHmm"));
}

QString DayNumberText(const QDate &d)
{
    // 5 March 2024 gives 1240305.
    return QString::number((d.year() - 1900) * 10000 + d.month() * 100 + d.day());
}

}  // namespace

TDiaryPlan PlanDiaryEntry(const TDiaryEntry &e)
{
    TDiaryPlan plan;
    const int sh = DiaryHour(e.startHour, e.startAmPm), sm = DiaryMinute(e.startMinute);
    const int fh = DiaryHour(e.finishHour, e.finishAmPm), fm = DiaryMinute(e.finishMinute);
    if (sh < 0 || sm < 0 || fh < 0 || fm < 0) {
        plan.error = QStringLiteral("Please enter a valid time");
        return plan;
    }
    const int group = DiaryGroups().indexOf(e.group);
    if (group < 0) {
        plan.error = QStringLiteral("Choose a group from the list");
        return plan;
    }
    const QDate start = e.startDate;
    const QDate finish = e.finishDate < start ? start : e.finishDate;
    // Set before the limit is checked, so the caller can tell this refusal from the others.
    // Exactly 100 days passes and gives 101 elements.
    plan.days = int(start.daysTo(finish));
    if (plan.days > 100) {
        plan.error = QStringLiteral("You cannot create an event that lasts more than 100 days");
        return plan;
    }
    plan.ask = plan.days > 20;
    for (QDate d = start; d <= finish; d = d.addDays(1)) {
        TDiaryElement el{{QStringLiteral("subid"), QStringLiteral("0")},
                         {QStringLiteral("date"), DayNumberText(d)},
                         {QStringLiteral("name"), e.name.trimmed()},
                         {QStringLiteral("detail"), e.detail.trimmed()},
                         {QStringLiteral("createdby"), e.createdBy},
                         {QStringLiteral("anyonechange"), e.anyone ? QStringLiteral("True") : QStringLiteral("False")},
                         {QStringLiteral("group"), QString::number(1 << group)}};
        // A one-day entry is both first and last, so it carries both typed times and no "allday".
        const bool first = d == start, last = d == finish;
        if (!first && !last)
            el.append({QStringLiteral("allday"), QStringLiteral("True")});
        el.append({QStringLiteral("start"), first ? Stamp(d, sh, sm) : Stamp(d, 0, 0)});
        el.append({QStringLiteral("finish"), last ? Stamp(d, fh, fm) : Stamp(d, 23, 59)});
        plan.elements.append(el);
    }
    return plan;
}

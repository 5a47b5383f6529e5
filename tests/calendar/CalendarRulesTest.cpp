// The month grid of the despatch calendar and the expansion of diary entries.
#include "screens/calendar/CalendarRules.h"

#include <gtest/gtest.h>

namespace {

// Builds a diary entry from two dates and 12-hour clock times given as typed strings. The fixed
// texts matter: the expansion test expects the blanks around the name and the line break after the
// detail to be trimmed off, and the group to come out as 16.
TDiaryEntry Entry(QDate from, QString h1, QString m1, QString ap1, QDate to, QString h2, QString m2, QString ap2)
{
    TDiaryEntry e;
    e.name = QStringLiteral(" Stocktake ");
    e.detail = QStringLiteral("All hands\n");
    e.createdBy = QStringLiteral("sarah");
    e.group = QStringLiteral("Despatch");
    e.startDate = from;
    e.startHour = h1;
    e.startMinute = m1;
    e.startAmPm = ap1;
    e.finishDate = to;
    e.finishHour = h2;
    e.finishMinute = m2;
    e.finishAmPm = ap2;
    return e;
}

QString Attr(const TDiaryElement &el, const QString &name)
{
    for (const auto &a : el)
        if (a.first == name)
            return a.second;
    return QStringLiteral("<none>");
}

} // namespace

TEST(CalendarRules, MonthGridWeeksAndMoves)
{
    // May 2026 has 31 days and begins on a Friday: six week rows hold it all.
    const QDate may(2026, 5, 14);
    // After the date come the week row and the weekday column, both counted from 1, with Sunday as
    // column 1. Row 1 starts on the Sunday on or before the 1st, here 26 April, so row 6 starts 35
    // days later on 31 May.
    EXPECT_EQ(CalendarCellDate(may, 1, 1), QDate(2026, 4, 26));
    EXPECT_EQ(CalendarCellDate(may, 1, 6), QDate(2026, 5, 1));
    EXPECT_EQ(CalendarCellDate(may, 6, 1), QDate(2026, 5, 31));
    EXPECT_EQ(CalendarWeekRows, 6);
    // A year beginning on a Sunday: that Sunday is in week 52 of the year before.
    EXPECT_EQ(CalendarCellDate(QDate(2023, 1, 10), 1, 1), QDate(2023, 1, 1));
    EXPECT_EQ(CalendarWeekNumber(QDate(2023, 1, 10), 1), 52);
    // Row 2 starts on Sunday 8 January, which closes ISO week 1 because ISO weeks run Monday to
    // Sunday. Numbering the row by its Monday, the 9th, would give 2.
    EXPECT_EQ(CalendarWeekNumber(QDate(2023, 1, 10), 2), 1);
    // Moves keep the day, or take the month's last.
    EXPECT_EQ(CalendarMove(QDate(2026, 1, 31), 1), QDate(2026, 2, 28));
    // Going back two months crosses into the year before, and November's lack of a 31st gives the
    // 30th.
    EXPECT_EQ(CalendarMove(QDate(2026, 1, 31), -2), QDate(2025, 11, 30));
    EXPECT_EQ(CalendarMove(QDate(2026, 1, 15), 2), QDate(2026, 3, 15));
}

TEST(CalendarRules, HoursOnTheTwelveHourClock)
{
    // 12 AM is hour 0 and 12 PM stays 12; the other PM hours gain 12, so 11 PM is 23. Hours
    // outside 1 to 12 and text that is no number give -1.
    struct Case {
        const char *hour, *ampm;
        int expected;
    } cases[] = {{"12", "AM", 0}, {"1", "AM", 1}, {"11", "AM", 11}, {"12", "PM", 12},
                 {"1", "PM", 13}, {"11", "PM", 23}, {"0", "AM", -1}, {"13", "PM", -1}, {"x", "AM", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(DiaryHour(QString::fromLatin1(c.hour), QString::fromLatin1(c.ampm)), c.expected) << c.hour << c.ampm;
    EXPECT_EQ(DiaryMinute(QStringLiteral("59")), 59);
    EXPECT_EQ(DiaryMinute(QStringLiteral("60")), -1);
    EXPECT_EQ(DiaryMinute(QStringLiteral("")), -1);
}

TEST(CalendarRules, EntriesExpandToOneElementPerDay)
{
    // The limits count the days between the two dates, while the elements include both ends: 1 to
    // 21 March is 20 days and 21 elements. From 21 days the plan sets ask, and above 100 it holds
    // an error and no elements.
    struct Case {
        const char *what;
        TDiaryEntry entry;
        int elements;
        bool ask;
        QString error;
    } cases[] = {
        {"same day", Entry({2026, 3, 1}, "9", "30", "AM", {2026, 3, 1}, "2", "15", "PM"), 1, false, {}},
        {"four days", Entry({2026, 3, 1}, "9", "00", "AM", {2026, 3, 4}, "5", "00", "PM"), 4, false, {}},
        {"finish before start", Entry({2026, 3, 4}, "9", "00", "AM", {2026, 3, 1}, "5", "00", "PM"), 1, false, {}},
        {"20 days", Entry({2026, 3, 1}, "9", "00", "AM", {2026, 3, 21}, "5", "00", "PM"), 21, false, {}},
        {"21 days", Entry({2026, 3, 1}, "9", "00", "AM", {2026, 3, 22}, "5", "00", "PM"), 22, true, {}},
        {"100 days", Entry({2026, 1, 1}, "9", "00", "AM", {2026, 4, 11}, "5", "00", "PM"), 101, true, {}},
        {"101 days", Entry({2026, 1, 1}, "9", "00", "AM", {2026, 4, 12}, "5", "00", "PM"), 0, false,
         QStringLiteral("You cannot create an event that lasts more than 100 days")},
        {"hour 13", Entry({2026, 3, 1}, "13", "00", "AM", {2026, 3, 1}, "5", "00", "PM"), 0, false,
         QStringLiteral("Please enter a valid time")},
        {"minute 60", Entry({2026, 3, 1}, "9", "00", "AM", {2026, 3, 1}, "5", "60", "PM"), 0, false,
         QStringLiteral("Please enter a valid time")},
    };
    for (const Case &c : cases) {
        const TDiaryPlan plan = PlanDiaryEntry(c.entry);
        EXPECT_EQ(plan.elements.size(), c.elements) << c.what;
        EXPECT_EQ(plan.ask, c.ask) << c.what;
        EXPECT_EQ(plan.error, c.error) << c.what;
    }
    // The same day: both times on that day, in the attributes' order.
    const TDiaryPlan one = PlanDiaryEntry(cases[0].entry);
    // Stops the test here if the plan is empty, since the lines below index its first element.
    ASSERT_EQ(one.elements.size(), 1);
    QStringList names;
    for (const auto &a : one.elements[0])
        names << a.first;
    EXPECT_EQ(names, (QStringList{"subid", "date", "name", "detail", "createdby", "anyonechange", "group", "start",
                                  "finish"}));
    // The date is the year less 1900, then month and day in two digits each: 2026 gives 126, and 1
    // March gives 0301.
    EXPECT_EQ(Attr(one.elements[0], "date"), QStringLiteral("1260301"));
    EXPECT_EQ(Attr(one.elements[0], "name"), QStringLiteral("Stocktake"));
    EXPECT_EQ(Attr(one.elements[0], "detail"), QStringLiteral("All hands"));
    EXPECT_EQ(Attr(one.elements[0], "anyonechange"), QStringLiteral("False"));
    // The group goes out as a single bit, not as its name: 16 is bit 4.
    EXPECT_EQ(Attr(one.elements[0], "group"), QStringLiteral("16"));
    // Times are written as day, month, four-digit year, then 24-hour time, so 2:15 PM below ends
    // in 1415.
    EXPECT_EQ(Attr(one.elements[0], "start"), QStringLiteral("010320260930"));
    EXPECT_EQ(Attr(one.elements[0], "finish"), QStringLiteral("010320261415"));
    // Four days: the days between run all day; the first ends and the last
    // begins at midnight's edges.
    const TDiaryPlan four = PlanDiaryEntry(cases[1].entry);
    ASSERT_EQ(four.elements.size(), 4);
    // Each row holds allday, start and finish for one day. Only the middle days carry allday; the
    // first and last leave it out instead of sending False.
    const QString expected[4][3] = {{"<none>", "010320260900", "010320262359"},
                                    {"True", "020320260000", "020320262359"},
                                    {"True", "030320260000", "030320262359"},
                                    {"<none>", "040320260000", "040320261700"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Attr(four.elements[i], "allday"), expected[i][0]) << i;
        EXPECT_EQ(Attr(four.elements[i], "start"), expected[i][1]) << i;
        EXPECT_EQ(Attr(four.elements[i], "finish"), expected[i][2]) << i;
    }
    // The reversed entry is one day on the start date; "12" AM and PM.
    EXPECT_EQ(Attr(PlanDiaryEntry(cases[2].entry).elements[0], "date"), QStringLiteral("1260304"));
    const TDiaryPlan noon = PlanDiaryEntry(Entry({2026, 3, 1}, "12", "05", "AM", {2026, 3, 1}, "12", "10", "PM"));
    EXPECT_EQ(Attr(noon.elements[0], "start"), QStringLiteral("010320260005"));
    EXPECT_EQ(Attr(noon.elements[0], "finish"), QStringLiteral("010320261210"));
    // A typed group that names no item is refused, never sent as bit 31.
    TDiaryEntry typed = cases[0].entry;
    // The copied entry has valid dates and times, so the group alone causes the refusal.
    typed.group = QStringLiteral("Nobody");
    EXPECT_EQ(PlanDiaryEntry(typed).error, QStringLiteral("Choose a group from the list"));
    // The trailing blank does not stop the name from being accepted, as bit 0.
    typed.group = QStringLiteral("Personal ");
    EXPECT_EQ(Attr(PlanDiaryEntry(typed).elements[0], "group"), QStringLiteral("1"));
}

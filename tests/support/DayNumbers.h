#pragma once
// Today's day number, the number jobs are keyed by with their booking number:
// (year - 1900) * 10000 + month * 100 + day.
#include "core/DateHelpers.h"

#include <QDate>

// Today by the machine's calendar, whatever clock the console is given.
inline int TodayDayNumber()
{
    const QDate d = QDate::currentDate();
    return (d.year() - 1900) * 10000 + d.month() * 100 + d.day();
}

// Today by the server's clock as the console sees it (ServerToday()).
inline int ServerTodayDayNumber()
{
    return DayNumber(ServerToday());
}

/*
 * Swaps a date picker's text between its date and a fixed caption, driven by one flag.
 */
#include "screens/driverdetails/TDocketDateEdit.h"

void TDocketDateEdit::setTodaysWork(bool on)
{
    if (todays == on)
        return;
    todays = on;
    // Written again in the new form.
    const QDate d = date();
    // Setting an unchanged date would not rewrite the text, hence the detour by a day.
    setDate(d.addDays(1));
    setDate(d);
}

QString TDocketDateEdit::textFromDateTime(const QDateTime &value) const
{
    return todays ? QStringLiteral("Todays Work") : QDateEdit::textFromDateTime(value);
}

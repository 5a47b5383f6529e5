/*
 * Picks a time's text by its day: 23:59 yesterday carries its date even at 00:01 today.
 */
#include "frames/joblist/ListTimeText.h"

#include "core/Globals.h"

QString ListTimeText(TDateTime time)
{
    if (time == 0)
        return {};
    if (DateOf(time) == DateOf(ServerNow()))
        return FormatDateTime(QStringLiteral("hh:nn"), time);
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), time);
}

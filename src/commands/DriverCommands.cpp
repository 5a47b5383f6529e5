// A driver's clear, head-to and hold suburbs, his log-on from the console,
// the recommendation of the selected job and a suburb's coordinates.
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"
#include "core/Globals.h"
#include "core/ShellServices.h"
#include "core/Suburbs.h"
#include "core/XmlHelpers.h"

namespace {

// Shared by the clear, head-to and hold commands, which differ in the command word and in whether
// a time is given. Without a suburb nothing is sent and `why` is left as it was.
bool SuburbCommand(const char *command, int drno, const TSuburb *suburb, TDateTime clearTime, QString *why)
{
    if (!suburb)
        return false;
    TDCRequest r("job", QString::fromLatin1(command));
    r.Add("driver", drno).Add("suburb", suburb->code).Add("company", suburb->comp).Optr();
    // A clearTime of 0 means no time, and the attribute is left out.
    if (clearTime > 0) {
        int h = 0, m = 0, s = 0;
        DecodeTime(clearTime, &h, &m, &s);
        // Both parts are padded to two digits, so 9:05:40 goes out as "0905"; the seconds are
        // dropped.
        r.Add("time", QStringLiteral("%1%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')));
    }
    return r.SendJudged(why);
}

} // namespace

bool DCDriverClear(int drno, const TSuburb *suburb, TDateTime clearTime, QString *why)
{
    return SuburbCommand("drclear", drno, suburb, clearTime, why);
}

bool DCDriverHeadTo(int drno, const TSuburb *suburb, QString *why)
{
    // The 0 keeps "time" out of the request; the hold command does the same.
    return SuburbCommand("drheadto", drno, suburb, 0, why);
}

bool DCDriverHold(int drno, const TSuburb *suburb, QString *why)
{
    return SuburbCommand("drhold", drno, suburb, 0, why);
}

bool DCDriverLogon(int drno, bool on, QString *why)
{
    TDCRequest r("job", QStringLiteral("logon"));
    r.Add("driver", drno).Optr().Add("onoff", on ? "on" : "off");
    return r.SendJudged(why);
}

bool DCRecommend(int drno, QString *why)
{
    int book = 0, bday = 0;
    if (!ShellServices.SelectedJob(book, bday))
        return false;
    // This request has no command word: the element name itself says what is asked. A reply
    // without a section or STATUS counts as done.
    TDCRequest r("recommend");
    r.Add("driver", drno).Add("book", book).Add("bday", DayNumberToDateAttr(bday));
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

bool DCAddSuburbLatLong(int subno, const QString &lat, const QString &lng, QString *why)
{
    TDCRequest r("job", QStringLiteral("addsublatlong"));
    // The coordinates go out as the caller's text, with no check that they are numbers. The first
    // company code is added only when there is more than one company.
    r.Add("subno", subno).Add("lat", lat.trimmed()).Add("long", lng.trimmed())
        .AddIf(CompanyCount > 1, "company", CompanyCodes[0]);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

/*
 * Turns one row element into a query in a single pass: texts are trimmed, the driver's number is
 * exchanged for its display number where the driver list has one, and a log-off request is
 * replaced by words a despatcher can read. DriverSender works apart from this, on the sender's
 * text alone.
 */
#include "frames/queries/TQuery.h"

#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"

QString TQuery::DriverSender(const QString &fromoptr)
{
    if (fromoptr.left(4).compare(QLatin1String("Drv "), Qt::CaseInsensitive) != 0)
        return {};
    return fromoptr.mid(4).trimmed();
}

TQuery::TQuery(const pugi::xml_node &row)
{
    if (!row)
        return;
    id = GetAttrInt(row, "id");
    subid = GetAttrInt(row, "subid");
    fromoptr = GetAttrText(row, "fromoptr").trimmed();
    tooptr = GetAttrText(row, "tooptr").trimmed();
    claimed = GetAttrText(row, "claimed").trimmed();
    jobno = GetAttrInt(row, "book");
    date = GetAttrInt(row, "bday");
    raised = GetAttrInt(row, "raised");
    destination = GetAttrInt(row, "destination");
    userno = GetAttrText(row, "ownno").trimmed();
    const int d = GetAttrInt(row, "drno");
    blobid = GetAttrInt(row, "blobid");
    if (d > 0) {
        drno = QString::number(d);
        dno = d;
        // Without a driver list, or for a driver it lacks or one with an empty despno, drno keeps
        // the plain number set above.
        if (DriverListHandler)
            if (const TdriverDetails *dd = DriverListHandler->GetDriverDetails(d); dd && !dd->despno.isEmpty())
                drno = dd->despno.str();
    }
    flgNotify = GetAttrText(row, "mask").contains(QLatin1Char('N'), Qt::CaseSensitive);
    // "yyyymmdd" from some senders: the day number of that date.
    if (date > 20000000)
        date -= 19000000;
    data = GetAttrText(row, "msg").trimmed();
    if (data.compare(QLatin1String("!REQLOGOFF!"), Qt::CaseInsensitive) == 0) {
        // The sender names the driver by display number, so "Drv 45" looks up "45" and the result
        // replaces the dno taken from the row.
        if (fromoptr.str().left(4).compare(QLatin1String("Drv "), Qt::CaseInsensitive) == 0 && DriverListHandler)
            dno = DriverListHandler->GetDriverNumber(fromoptr.str().mid(4).trimmed());
        flgDriverRequest = true;
        data = QStringLiteral("** DRIVER REQUESTING TO LOG OFF **");
    }
    time = GetAttrDateTime(row, "time");
    opened = GetAttrDateTime(row, "opened");
}

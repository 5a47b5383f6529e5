/*
 * Words the steps of a job as entries in a driver's log and stores them through
 * AppendDriverMessage. The overload that takes a booking only finds the suburbs and the book
 * number, then calls the other one, so the wording and the check for a driver and a valid time
 * stay in one place.
 */
#include "modules/DriverMessageLog.h"

#include "Xml.h"

void LogDriverJob(ServerContext &server, DriverJobStep step, int drno, const QDateTime &at, int book, int bday,
                  const QString &from, const QString &to, const QString &optr)
{
    if (drno <= 0 || !at.isValid())
        return;
    switch (step) {
    case DriverJobStep::Sent:
        AppendDriverMessage(server, drno, at, book, bday, 0, optr,
                            QStringLiteral("Job %1: %2 to %3").arg(book).arg(from, to));
        break;
    case DriverJobStep::PickedUp:
        AppendDriverMessage(server, drno, at, book, bday, 1, QString(), QStringLiteral("Picked up at %1").arg(from));
        break;
    case DriverJobStep::Delivered:
        AppendDriverMessage(server, drno, at, book, bday, 1, QString(),
                            QStringLiteral("Delivered at %1, POD taken").arg(to));
        break;
    }
}

void LogDriverJob(ServerContext &server, DriverJobStep step, int drno, const QDateTime &at,
                  const pugi::xml_node &booking, int bday, const QString &optr)
{
    QString from, to;
    for (pugi::xml_node s = booking.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element)
            continue;
        // A later pick-up is read only while `from` is still empty, whereas each stop overwrites
        // `to`, so the last one wins.
        if (xml::Is(s, "puaddress") && from.isEmpty())
            from = xml::Attr(s, "suburb");
        else if (xml::Is(s, "stopaddress"))
            to = xml::Attr(s, "suburb");
    }
    LogDriverJob(server, step, drno, at, xml::AttrInt(booking, "book"), bday, from, to, optr);
}

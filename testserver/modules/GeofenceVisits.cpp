// "despatch" `geofence` date="yyyymmdd": the visits of drivers to the site's
// geofences on that day, from the table geofencevisits seeded with visits of
// today and yesterday (one without a departure, one of a driver who is not
// in the roster). Each visit is a child <visit clno drno location arrive
// leave minutes/>, times as ddmmyyyyhhnn.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDate>

namespace {

void SeedVisits(ServerContext &server)
{
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS geofencevisits(id INTEGER PRIMARY KEY, dayoffset INTEGER,"
                                  " clno TEXT, drno INTEGER, location TEXT, arrive TEXT, leave TEXT, minutes INTEGER);"));
    if (!server.seeding)
        return;
    // Ids 13750.. ; arrive/leave as hhmm of the visit's day, empty: none.
    const QVariantList rows[] = {
        {13750, 0, "ACME", 3, "Acme Port Melbourne depot", "0810", "0925", 75},
        {13751, 0, "BLUEGUM", 5, "Bluegum Nursery", "1000", "1005", 5},
        {13752, 0, "MERIDIAN", 7, "Meridian Labs Clayton", "1130", "", 0},
        {13753, 0, "HARBOUR", 9999, "Harbour Freight Botany", "0700", "0740", 40},
        {13754, -1, "ACME", 2, "Acme Dandenong warehouse", "1400", "1512", 72},
        {13755, -1, "BLUEGUM", 4, "Bluegum Nursery", "0915", "0930", 15},
    };
    for (const QVariantList &r : rows)
        server.db.run(QStringLiteral("INSERT OR REPLACE INTO geofencevisits(id, dayoffset, clno, drno, location, arrive,"
                                     " leave, minutes) VALUES(?,?,?,?,?,?,?,?)"),
                      r);
}

void Visits(Command &c)
{
    const QDate day = QDate::fromString(c.attr("date").trimmed(), QStringLiteral("yyyyMMdd"));
    if (!day.isValid()) {
        c.fail(QStringLiteral("bad date"));
        return;
    }
    const qint64 offset = QDate::currentDate().daysTo(day);
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT clno, drno, location, arrive, leave, minutes FROM geofencevisits WHERE dayoffset=? ORDER BY id"),
        {offset});
    const QString stamp = day.toString(QStringLiteral("ddMMyyyy"));
    for (const QVariantList &r : rows) {
        pugi::xml_node v = c.out.append_child("visit");
        xml::SetAttr(v, "clno", r.value(0).toString());
        xml::SetAttr(v, "drno", r.value(1).toString());
        xml::SetAttr(v, "location", r.value(2).toString());
        xml::SetAttr(v, "arrive", stamp + r.value(3).toString());
        if (!r.value(4).toString().isEmpty())
            xml::SetAttr(v, "leave", stamp + r.value(4).toString());
        xml::SetAttr(v, "minutes", r.value(5).toString());
    }
    c.success();
}

} // namespace

TESTSERVER_INIT("geofencevisits", SeedVisits)
TESTSERVER_COMMAND("despatch", "geofence", "", Visits)

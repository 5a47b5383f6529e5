// The depot times of the Kesh demo job (1640): the customer's and the
// driver's depot leaving time on its pick-up stop and arrival time on its
// last stop, in the table "stoptime" load reads, seeded once a day.
#include "ModuleTable.h"
#include "ServerContext.h"

#include <QDate>

namespace {

void SeedSetTimeDemo(ServerContext &server)
{
    const QDate date = QDate::currentDate();
    const QString day = date.toString(QStringLiteral("ddMMyyyy"));
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='settimedemo'")).toString() == day)
        return;
    struct Depot {
        int stopid;
        const char *kind;
        const char *time;
    } const depots[] = {
        {15201, "startjob", "0700"},
        {15201, "startjobdriver", "0700"},
        {15203, "finishjob", "1555"},
        {15203, "finishjobdriver", "1555"},
    };
    for (const Depot &d : depots) {
        server.db.run(QStringLiteral("DELETE FROM jobtimes WHERE stopid=? AND kind=?"),
                      {d.stopid, QString::fromLatin1(d.kind)});
        server.db.run(QStringLiteral("INSERT INTO jobtimes(stopid, kind, time, driver, optr) VALUES(?,?,?,?,?)"),
                      {d.stopid, QString::fromLatin1(d.kind), day + QString::fromLatin1(d.time), 12,
                       QStringLiteral("maria")});
    }
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('settimedemo', ?)"), {day});
}

} // namespace

// After the job tables exist.
TESTSERVER_INIT("zz-settimedemo", SeedSetTimeDemo)

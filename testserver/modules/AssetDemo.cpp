// The demo's jobs that show the asset panel's counting rules (demo only: a
// server in --test mode keeps the plain generated day so the tests'
// expectations stay put). Once per demo day the bookings of the data
// folder's "assetjobs.xml" are stored and published, their dates moved:
// 1 January 2000 to the demo day, 2 January 2000 to the next day and
// 31 December 1999 to the day before. A booking's "extras" child is stored
// as the row values kept beside the job (the mobile status "F"), its "stop"
// children as stop values. "geocodejobs.xml" is seeded the same way.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QFile>

namespace {

void MoveDates(QByteArray &text, const char *ymd, const char *dmy, const QDate &to)
{
    text.replace(ymd, to.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    text.replace(dmy, to.toString(QStringLiteral("ddMMyyyy")).toLatin1());
}

// Stores and publishes the bookings of one demo file once per demo day
// (`meta` names the day it was last done).
void SeedDemoFile(ServerContext &server, const QString &fileName, const QString &meta)
{
    const QDate today = QDate::currentDate();
    const int day = JobStore::DayNumberFromDDMMYYYY(today.toString(QStringLiteral("ddMMyyyy")));
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key=?"), {meta}).toInt() == day)
        return;
    QFile f(server.dataFile(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray text = f.readAll();
    MoveDates(text, "20000101", "01012000", today);
    MoveDates(text, "20000102", "02012000", today.addDays(1));
    MoveDates(text, "19991231", "31121999", today.addDays(-1));
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8))
        return;
    for (pugi::xml_node b = doc.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || !xml::Is(b, "booking"))
            continue;
        JobRows::StoreDemoBooking(server, b);
    }
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)"), {meta, QString::number(day)});
}

void SeedAssetDemo(ServerContext &server)
{
    if (server.testMode)
        return;
    SeedDemoFile(server, QStringLiteral("assetjobs.xml"), QStringLiteral("assetdemo"));
    // Jobs whose stops failed to geocode (the geocode address dialog).
    SeedDemoFile(server, QStringLiteral("geocodejobs.xml"), QStringLiteral("geocodedemo"));
}

} // namespace

// After the demo day is made ("worklists").
TESTSERVER_INIT("worklists-assets", SeedAssetDemo)

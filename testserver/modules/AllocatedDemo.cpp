// The allocated work of the demo day, filled in for the allocated work list
// (demo only: a server in --test mode keeps the plain generated day so the
// tests' expectations stay put). Once per demo day, over the open allocated
// jobs of drivers 1 to 12:
//   * the even drivers' jobs form a manifest (manid 700 + driver) in
//     allocation order (manseq 0, 1, ...);
//   * every fourth job of a driver is shared with the next driver (mdrno1);
//   * picked-up jobs get stop events: arrival at the pick-up 5 minutes before
//     it, departure 5 minutes after it, and a routed arrival at the last stop
//     40 minutes after it; the others a routed time at the pick-up;
//   * one driver's second job waits in drop box 1 ("P");
//   * driver 2's first picked-up job is completed, so his manifest shows a
//     completed job among open ones.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>

#include <map>

namespace {

QString WireTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyyyyhhmmss"));
}

void EnrichAllocatedDemo(ServerContext &server)
{
    if (server.testMode)
        return;
    const int today = JobStore::DayNumberFromDDMMYYYY(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='allocdemo'")).toInt() == today)
        return;
    std::map<int, int> seq;  // per driver: jobs seen
    bool boxed = false;
    const auto rows =
        server.db.select(QStringLiteral("SELECT book, bday FROM bookings WHERE bday=? ORDER BY book"), {today});
    for (const auto &r : rows) {
        const int book = r.value(0).toInt(), day = r.value(1).toInt();
        pugi::xml_document doc;
        if (!JobStore::LoadDocument(server, book, day, doc))
            continue;
        pugi::xml_node b = doc.document_element();
        const int driver = xml::AttrInt(b, "allocatedTo");
        if (driver < 1 || driver > 12 || xml::Attr(b, "atime").isEmpty() || !xml::Attr(b, "ctime").isEmpty())
            continue;
        const int k = seq[driver]++;
        pugi::xml_document extrasDoc;
        if (!JobRows::LoadExtras(server, book, day, extrasDoc))
            extrasDoc.append_child("extras");
        pugi::xml_node extras = extrasDoc.document_element();
        if (driver % 2 == 0) {
            xml::SetAttr(b, "manid", 700 + driver);
            xml::SetAttr(b, "manseq", k);
        }
        if (k % 4 == 3)
            xml::SetAttr(extras, "mdrno1", driver % 12 + 1);
        if (!boxed && k == 1) {
            boxed = true;
            xml::SetAttr(b, "box", QStringLiteral("P"));
            xml::SetAttr(b, "boxno", 2);  // the row reads box 1
        }
        const QDateTime picked = JobRows::FromStoredTime(xml::Attr(b, "ptime"));
        auto stop = [&](int index) {
            pugi::xml_node s = extras.append_child("stop");
            xml::SetAttr(s, "index", index);
            return s;
        };
        if (picked.isValid()) {
            pugi::xml_node s0 = stop(0);
            xml::SetAttr(s0, "timeap", WireTime(picked.addSecs(-300)));
            xml::SetAttr(s0, "timeld", WireTime(picked.addSecs(300)));
            xml::SetAttr(stop(1), "routedTime", WireTime(picked.addSecs(2400)));
            if (driver == 2 && k == 0)
                xml::SetAttr(b, "ctime", JobRows::StoredTime(picked.addSecs(2700)));
        } else {
            const QDateTime allocated = JobRows::FromStoredTime(xml::Attr(b, "atime"));
            if (allocated.isValid())
                xml::SetAttr(stop(0), "routedTime", WireTime(allocated.addSecs(1800)));
        }
        JobRows::StoreAndPublish(server, book, day, b, extras);
    }
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('allocdemo', ?)"),
                  {QString::number(today)});
}

}  // namespace

// After the demo day is made ("worklists").
TESTSERVER_INIT("worklists-allocated", EnrichAllocatedDemo)

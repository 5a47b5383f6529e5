// "despatch" command "stopaddinfo" add: one additional information entry of
// a stop (stopid, key, seq, value, kind), stored in the booking that holds the
// stop as a "stopaddinfo" child of it, replacing the entry of the same key
// (any case) and seq, so that booking STATUS lists it with the stop.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

namespace {

pugi::xml_node StopById(pugi::xml_node booking, int stopid)
{
    for (pugi::xml_node s = booking.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && (xml::Is(s, "puaddress") || xml::Is(s, "stopaddress"))
            && xml::AttrInt(s, "stopid") == stopid)
            return s;
    return {};
}

void StopAddInfoAdd(Command &c)
{
    const int stopid = c.attrInt("stopid");
    const QString key = c.attr("key");
    if (stopid <= 0 || key.trimmed().isEmpty()) {
        c.fail(QStringLiteral("A stop id and a key are needed"));
        return;
    }
    const auto rows = c.server.db.select(QStringLiteral("SELECT book, bday FROM bookings WHERE xml LIKE ?"),
                                         {QStringLiteral("%stopid=\"%1\"%").arg(stopid)});
    for (const auto &row : rows) {
        const int book = int(row.value(0).toLongLong());
        const int day = int(row.value(1).toLongLong());
        pugi::xml_document doc;
        if (!JobStore::LoadDocument(c.server, book, day, doc))
            continue;
        pugi::xml_node stop = StopById(doc.document_element(), stopid);
        if (!stop)
            continue;
        for (pugi::xml_node e = stop.first_child(); e;) {
            pugi::xml_node next = e.next_sibling();
            if (e.type() == pugi::node_element && xml::Is(e, "stopaddinfo")
                && xml::Attr(e, "key").compare(key, Qt::CaseInsensitive) == 0
                && xml::AttrInt(e, "seq") == c.attrInt("seq"))
                stop.remove_child(e);
            e = next;
        }
        pugi::xml_node entry = stop.append_child("stopaddinfo");
        xml::SetAttr(entry, "key", key);
        xml::SetAttr(entry, "seq", c.attrInt("seq"));
        xml::SetAttr(entry, "value", c.attr("value"));
        xml::SetAttr(entry, "kind", c.attr("kind"));
        JobStore::Store(c.server, book, day, doc.document_element());
        c.success();
        return;
    }
    c.fail(QStringLiteral("Stop %1 not found").arg(stopid));
}

} // namespace

TESTSERVER_COMMAND("despatch", "stopaddinfo", "add", StopAddInfoAdd)

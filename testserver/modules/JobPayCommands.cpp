// "despatch" commands about one job's money and times: "pricepay" (price,
// priceombrel, load), "stoptime" (load, and save as command "stoptime"),
// "returntime" (load, save), "track" listbarcodes, and "job" replace, which
// stores a job as the job-modify dialogs write it. Job days are day numbers
// here, except in "job" replace (ddmmyyyy).
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "jobs/RateTable.h"

// Arrive and leave times written into the booking (JobTimeCommands.cpp).
bool WriteStopTime(Command &c);

namespace {

// Prices the written job's lines with driver pay ("price"; "priceombrel"
// prices the same way).
void PricePayPrice(Command &c)
{
    // The answer mirrors the request: one "stopaddress" per written stop, with its "stopno"
    // echoed, and one priced line per "service". Other elements are skipped, so a request without
    // stops succeeds with an empty answer.
    for (pugi::xml_node stop = c.in.first_child(); stop; stop = stop.next_sibling()) {
        if (stop.type() != pugi::node_element || !xml::Is(stop, "stopaddress"))
            continue;
        pugi::xml_node out = c.out.append_child("stopaddress");
        xml::SetAttr(out, "stopno", xml::AttrInt(stop, "stopno"));
        for (pugi::xml_node s = stop.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || !xml::Is(s, "service"))
                continue;
            // The helper gets the answer's stop as the parent for the priced line and returns that
            // line, so the attributes below are added to the answer and not to the request.
            pugi::xml_node line = RateTable::PriceWrittenLine(s, out, true);
            // The pay is answered under both names, "pay" and "dpay", as PricePayLoad also does
            // for stored lines.
            xml::SetAttr(line, "dpay", xml::Attr(line, "pay"));
            // Copied only when sent, so a line without "drno" stays distinct from one with 0.
            if (xml::HasAttr(s, "drno"))
                xml::SetAttr(line, "drno", xml::AttrInt(s, "drno"));
        }
    }
    c.success();
}

// The stored pay details of a job: its lines with their prices, pay, times,
// breaks and returns as stored.
void PricePayLoad(Command &c)
{
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, c.attrInt("book"), c.attrInt("bday"), doc)) {
        c.fail(QStringLiteral("Job %1 not found").arg(c.attrInt("book")));
        return;
    }
    int stopno = 0;
    for (pugi::xml_node stop = doc.document_element().first_child(); stop; stop = stop.next_sibling()) {
        if (stop.type() != pugi::node_element || !(xml::Is(stop, "puaddress") || xml::Is(stop, "stopaddress")))
            continue;
        // The number counts pick-up and stop addresses together in document order, and other
        // elements use none up. The first address takes 0 and is left out: a pick-up followed by
        // two stops answers "stopno" 1 and 2. Adding another address kind to the test above would
        // shift these numbers.
        const int index = stopno++;
        if (index == 0)
            continue;
        pugi::xml_node out = c.out.append_child("stopaddress");
        xml::SetAttr(out, "stopno", index);
        for (pugi::xml_node s = stop.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || !xml::Is(s, "service"))
                continue;
            pugi::xml_node line = out.append_child("service");
            // Attributes the stored line lacks are left off the answer instead of being written
            // empty, so a reader can tell "not stored" from a stored blank or zero.
            for (const char *name : {"servno", "code", "name", "basis", "fee", "schfee", "gst", "pay", "units", "dunits",
                                     "cstart", "cfinish", "dstart", "dfinish", "dbreak", "cbreak", "dreturn",
                                     "creturn", "preturn", "drno"})
                if (xml::HasAttr(s, name))
                    xml::SetAttr(line, name, xml::Attr(s, name));
            // The number is looked up in the rate table by the line's code at load time, not read
            // from the job. A code the table does not know gives a line without "number".
            if (const Rate *rate = RateTable::Find(xml::Attr(s, "code")))
                xml::SetAttr(line, "number", rate->number);
            if (xml::HasAttr(s, "pay"))
                xml::SetAttr(line, "dpay", xml::Attr(s, "pay"));
        }
    }
    c.success();
}

// The kind is read from "type" here, whereas StopTimeSave reads it from "kind". A stop with no
// stored time is no error: it answers success with an empty "time".
void StopTimeLoad(Command &c)
{
    const QString kind = c.attr("type");
    xml::SetAttr(c.out, "type", kind);
    const QVariant t = c.server.db.scalar(QStringLiteral("SELECT time FROM jobtimes WHERE stopid=? AND kind=?"),
                                          {c.attrInt("stopid"), kind});
    xml::SetAttr(c.out, "time", t.isValid() ? t.toString() : QString());
    c.success();
}

// The time is kept in two places, the booking (through WriteStopTime) and the `jobtimes` row that
// StopTimeLoad reads.
void StopTimeSave(Command &c)
{
    const QString kind = c.attr("kind");
    if (c.attrInt("stopid") <= 0) {
        c.fail(QStringLiteral("Stop has no id"));
        return;
    }
    // This must come before the insert: it refuses an unknown job or stop and an unreadable arrive
    // or leave time, so no row is kept for them. It has already set the failure message when it
    // returns false. For kinds other than arrive and leave it only checks that job and stop exist,
    // and the row below is then the only record.
    if (!WriteStopTime(c))
        return;
    // The row holds the time as sent, so a clearing "0" is stored as "0" although the booking's
    // attribute is removed.
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO jobtimes(stopid, kind, time, driver, optr) VALUES(?,?,?,?,?)"),
                    {c.attrInt("stopid"), kind, c.attr("time"), c.attrInt("driver"), c.attr("optr")});
    xml::SetAttr(c.out, "type", kind);
    xml::SetAttr(c.out, "time", c.attr("time"));
    // Sent after both writes, so a listener that reads back finds the new time. It carries the
    // book number without the day.
    emit c.server.changed(QStringLiteral("jobtimes"), QString::number(c.attrInt("book")));
    c.success();
}

void ReturnTimeLoad(Command &c)
{
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT line, pickup, dropreturn FROM returntimes WHERE book=? AND bday=? ORDER BY line"),
        {c.attrInt("book"), c.attrInt("bday")});
    for (const auto &row : rows) {
        pugi::xml_node line = c.out.append_child("serv");
        xml::SetAttr(line, "line", row.value(0).toLongLong());
        xml::SetAttr(line, "pickup", row.value(1).toLongLong());
        xml::SetAttr(line, "drop", row.value(2).toLongLong());
    }
    c.success();
}

void ReturnTimeSave(Command &c)
{
    const int book = c.attrInt("book");
    const int day = c.attrInt("bday");
    c.server.db.run(QStringLiteral("DELETE FROM returntimes WHERE book=? AND bday=?"), {book, day});
    for (pugi::xml_node s = c.in.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !xml::Is(s, "serv"))
            continue;
        c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO returntimes(book, bday, line, pickup, dropreturn)"
                                       " VALUES(?,?,?,?,?)"),
                        {book, day, xml::AttrInt(s, "line"), xml::AttrInt(s, "pickup"), xml::AttrInt(s, "drop")});
    }
    c.success();
}

void ListBarcodes(Command &c)
{
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, c.attrInt("book"), c.attrInt("bday"), doc)) {
        c.fail(QStringLiteral("Job %1 not found").arg(c.attrInt("book")));
        return;
    }
    // Labels are separated by spaces; skipping empty parts keeps a double or trailing space from
    // producing a blank barcode.
    const QStringList labels = xml::Attr(doc.document_element(), "trackinglabel").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &label : labels)
        xml::SetAttr(c.out.append_child("barcode"), "item", label);
    c.success();
}

// A job as the job-modify dialogs write it: the "booking" child holds the job,
// then any notes ("note" elements with "note", "optr" and "code").
void JobReplace(Command &c)
{
    const int book = c.attrInt("book");
    // The date must become a day number first, because the store and the `docketlocks` query below
    // are both keyed by it.
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    // A refused replace answers STATUS "FAILURE" with the message.
    auto refuse = [&c](const QString &message) {
        xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILURE"));
        xml::SetAttr(c.out, "message", message);
    };
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, book, day, doc))
        return refuse(QStringLiteral("Job %1 not found").arg(book));
    const pugi::xml_node written = xml::Child(c.in, "booking");
    if (!written) {
        c.fail(QStringLiteral("No booking in the request"));
        return;
    }
    pugi::xml_node stored = doc.document_element();
    // `stored` is a handle into `doc`, an in-memory copy. The refusals all come before the first
    // edit, so a refused replace leaves the job as it was.
    if (JobRows::Cancelled(stored))
        return refuse(QStringLiteral("Job %1 is cancelled").arg(book));
    if (c.server.db.scalar(QStringLiteral("SELECT count(*) FROM docketlocks WHERE book=? AND bday=?"), {book, day})
            .toInt() > 0)
        return refuse(QStringLiteral("Job %1 is locked on a docket").arg(book));
    JobStore::ApplyWrittenJob(c.server, written, stored, false);
    // Removed first so that leaving the flag out, or sending anything but "true" (case and outer
    // spaces ignored), clears an earlier override. The flag is read from the command itself, not
    // from its "booking" child.
    stored.remove_attribute("overriderating");
    if (c.attr("overriderating").trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        xml::SetAttr(stored, "overriderating", QStringLiteral("true"));
    // Notes are appended to those on the job, never matched against them, so a note sent twice is
    // added twice. The operator goes into "name" and the note's text becomes the element's
    // content.
    for (pugi::xml_node n = written.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || !xml::Is(n, "note"))
            continue;
        pugi::xml_node note = stored.append_child("note");
        xml::SetAttr(note, "code", xml::Attr(n, "code"));
        xml::SetAttr(note, "name", xml::Attr(n, "optr"));
        note.append_child(pugi::node_pcdata).set_value(xml::Utf8(xml::Attr(n, "note")).constData());
    }
    // Nothing done above reaches the stored job until this call, so further edits to `stored`
    // belong before it.
    JobStore::Store(c.server, book, day, stored);
    c.success();
}

} // namespace

// The handlers are local to this file, so these registrations are the only way to reach them.
TESTSERVER_COMMAND("despatch", "pricepay", "price", PricePayPrice)
TESTSERVER_COMMAND("despatch", "pricepay", "priceombrel", PricePayPrice)
TESTSERVER_COMMAND("despatch", "pricepay", "load", PricePayLoad)
TESTSERVER_COMMAND("despatch", "stoptime", "load", StopTimeLoad)
TESTSERVER_COMMAND("despatch", "stoptime", "stoptime", StopTimeSave)
TESTSERVER_COMMAND("despatch", "returntime", "load", ReturnTimeLoad)
TESTSERVER_COMMAND("despatch", "returntime", "save", ReturnTimeSave)
TESTSERVER_COMMAND("despatch", "track", "listbarcodes", ListBarcodes)
TESTSERVER_COMMAND("despatch", "job", "replace", JobReplace)

// "despatch" commands of the set-time dialogs: "pricepay" update (the costed
// lines of the delivery stop, stored by servno so that "load" returns them;
// the first line's customer start and finish become the job's arrival at the
// pick-up and departure from the delivery, so the pushed row shows them;
// the manual-override flag and, with updatereference "true", the references),
// "pricepay" without a command (the delivery stop's lines replaced by the
// listed ones, priced; a manifest docket's job, 999999, is only priced) and
// "multidriver" (the drivers of the delivery stop's further lines; a
// docket's are kept by manifestCreateDocket); the "email" send that ends the
// dialog is the messaging module's.
// Refusals are scripted with the test control's <refuse .../>.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "jobs/RateTable.h"

namespace {

// The delivery stop (stop 1) of a stored booking.
pugi::xml_node DeliveryStop(pugi::xml_node booking)
{
    for (pugi::xml_node s = booking.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && xml::Is(s, "stopaddress") && xml::AttrInt(s, "stopno") == 1)
            return s;
    return pugi::xml_node();
}

pugi::xml_node ServiceByNumber(pugi::xml_node stop, int servno)
{
    int n = 0;
    for (pugi::xml_node s = stop.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !xml::Is(s, "service"))
            continue;
        if (n++ == servno)
            return s;
    }
    return pugi::xml_node();
}

// A booking whose stored form the command may change, or a FAILURE reply.
bool LoadForChange(Command &c, int book, int day, pugi::xml_document &doc)
{
    if (JobStore::LoadDocument(c.server, book, day, doc) && !JobRows::Cancelled(doc.document_element()))
        return true;
    xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILURE"));
    xml::SetAttr(c.out, "message", QStringLiteral("Job %1 not found").arg(book));
    return false;
}

bool IsTrue(const QString &text)
{
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The job's times follow its first line's customer times (hhmm on the job's
// day, 0 for none): the start is the arrival at the pick-up, the finish the
// departure from the delivery.
void SetJobTimes(pugi::xml_node booking, pugi::xml_node drop, int day, int start, int finish)
{
    const QDate date(1900 + day / 10000, (day / 100) % 100, day % 100);
    auto at = [&](int hhmm) {
        const QTime t(hhmm / 100, hhmm % 100);
        return date.isValid() && t.isValid() ? JobRows::StoredTime(QDateTime(date, t)) : QString();
    };
    if (start > 0 && !at(start).isEmpty())
        xml::SetAttr(booking, "arrivepu", at(start));
    if (finish > 0 && !at(finish).isEmpty())
        xml::SetAttr(drop, "leavedrp", at(finish));
}

void PricePayUpdate(Command &c)
{
    const int book = c.attrInt("book");
    const int day = c.attrInt("bday");
    pugi::xml_document doc;
    if (!LoadForChange(c, book, day, doc))
        return;
    pugi::xml_node stored = doc.document_element();
    pugi::xml_node drop = DeliveryStop(stored);
    pugi::xml_node written;
    for (pugi::xml_node s = c.in.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && xml::Is(s, "stopaddress") && xml::AttrInt(s, "stopno") == 1)
            written = s;
    if (drop && written) {
        for (pugi::xml_node w = written.first_child(); w; w = w.next_sibling()) {
            if (w.type() != pugi::node_element || !xml::Is(w, "service"))
                continue;
            if (xml::AttrInt(w, "servno") == 0)
                SetJobTimes(stored, drop, day, xml::AttrInt(w, "cstart"), xml::AttrInt(w, "cfinish"));
            pugi::xml_node line = ServiceByNumber(drop, xml::AttrInt(w, "servno"));
            if (!line) {
                line = drop.append_child("service");
                xml::SetAttr(line, "servno", xml::AttrInt(w, "servno"));
            }
            xml::SetAttr(line, "code", xml::Attr(w, "code"));
            if (const Rate *rate = RateTable::Find(xml::Attr(w, "code"))) {
                xml::SetAttr(line, "name", rate->name);
                xml::SetAttr(line, "basis", rate->basis);
            }
            for (const char *name : {"units", "dunits", "schfee", "fee", "gst", "cstart", "cfinish", "dstart",
                                     "dfinish", "dbreak", "cbreak", "dreturn", "creturn", "preturn"})
                if (xml::HasAttr(w, name))
                    xml::SetAttr(line, name, xml::Attr(w, name));
            xml::SetAttr(line, "pay", xml::Attr(w, "dpay"));
        }
    }
    stored.remove_attribute("overriderating");
    if (IsTrue(c.attr("overriderating")))
        xml::SetAttr(stored, "overriderating", QStringLiteral("true"));
    if (IsTrue(c.attr("updatereference"))) {
        xml::SetAttr(stored, "ref1", c.attr("ref1"));
        xml::SetAttr(stored, "ref2", c.attr("ref2"));
        xml::SetAttr(stored, "ownno", c.attr("ownno"));
    }
    JobStore::Store(c.server, book, day, stored);
    xml::SetAttr(c.out, "STATUS", QStringLiteral("SUCCESS"));
}

// The line-deletion request: the listed lines (rateno 1..n; the leading
// rateno 0 repeats the first) become the delivery stop's lines, priced.
// A manifest's docket job, which has no job number of its own until the
// docket is made.
constexpr int DocketBook = 999999;

// The docket's lines after one was deleted: priced as listed (the first line
// comes twice, "rateno" 0 and 1), nothing stored.
void PriceDocketLines(Command &c)
{
    pugi::xml_node out = c.out.append_child("stopaddress");
    xml::SetAttr(out, "stopno", 1);
    int servno = 0;
    for (pugi::xml_node w = c.in.child("service"); w; w = w.next_sibling("service")) {
        if (xml::AttrInt(w, "rateno") < 1)
            continue;
        pugi::xml_document one;
        pugi::xml_node asked = one.append_child("service");
        xml::SetAttr(asked, "code", xml::Attr(w, "abbrev"));
        xml::SetAttr(asked, "units", xml::Attr(w, "qty"));
        xml::SetAttr(asked, "servno", servno++);
        RateTable::PriceWrittenLine(asked, out, true);
    }
    xml::SetAttr(c.out, "STATUS", QStringLiteral("SUCCESS"));
}

void PricePayLines(Command &c)
{
    if (!c.attr("command").isEmpty()) {
        xml::SetAttr(c.out, "command", QStringLiteral("ERROR"));
        xml::SetAttr(c.out, "reason", QStringLiteral("unknown command \"%1\" of \"pricepay\"").arg(c.attr("command")));
        return;
    }
    const int book = c.attrInt("book");
    const int day = c.attrInt("bday");
    pugi::xml_document doc;
    if (book == DocketBook && !JobStore::LoadDocument(c.server, book, day, doc))
        return PriceDocketLines(c);
    if (!LoadForChange(c, book, day, doc))
        return;
    pugi::xml_node stored = doc.document_element();
    pugi::xml_node drop = DeliveryStop(stored);
    if (!drop) {
        xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILURE"));
        xml::SetAttr(c.out, "message", QStringLiteral("Job %1 has no delivery").arg(book));
        return;
    }
    // The old lines keep their times and drivers when their code stays.
    pugi::xml_document old;
    pugi::xml_node oldStop = old.append_copy(drop);
    while (pugi::xml_node s = drop.child("service"))
        drop.remove_child(s);
    pugi::xml_node out = c.out.append_child("stopaddress");
    xml::SetAttr(out, "stopno", 1);
    int servno = 0;
    for (pugi::xml_node w = c.in.first_child(); w; w = w.next_sibling()) {
        if (w.type() != pugi::node_element || !xml::Is(w, "service") || xml::AttrInt(w, "rateno") < 1)
            continue;
        pugi::xml_document one;
        pugi::xml_node asked = one.append_child("service");
        xml::SetAttr(asked, "code", xml::Attr(w, "abbrev"));
        xml::SetAttr(asked, "units", xml::Attr(w, "qty"));
        xml::SetAttr(asked, "servno", servno);
        pugi::xml_node priced = RateTable::PriceWrittenLine(asked, out, true);
        pugi::xml_node line = drop.append_copy(priced);
        if (pugi::xml_node was = ServiceByNumber(oldStop, xml::AttrInt(w, "rateno") - 1);
            was && xml::Attr(was, "code").compare(xml::Attr(w, "abbrev"), Qt::CaseInsensitive) == 0)
            for (const char *name : {"cstart", "cfinish", "dstart", "dfinish", "dbreak", "cbreak", "drno"})
                if (xml::HasAttr(was, name))
                    xml::SetAttr(line, name, xml::Attr(was, name));
        ++servno;
    }
    JobStore::Store(c.server, book, day, stored);
    xml::SetAttr(c.out, "STATUS", QStringLiteral("SUCCESS"));
}

// The drivers of the delivery stop's lines 2 to 6 (mdrno1..mdrno5); the
// row's further drivers follow from them.
void MultiDriver(Command &c)
{
    const int book = c.attrInt("book");
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    if (book == DocketBook && c.in.parent().child("manifest")) {
        // A docket's drivers: kept with the docket by manifestCreateDocket.
        c.success();
        return;
    }
    pugi::xml_document doc;
    if (!LoadForChange(c, book, day, doc))
        return;
    pugi::xml_node stored = doc.document_element();
    if (pugi::xml_node drop = DeliveryStop(stored)) {
        for (int i = 1; i <= 5; ++i) {
            const QString name = QStringLiteral("mdrno%1").arg(i);
            if (!xml::HasAttr(c.in, name.toLatin1().constData()))
                continue;
            if (pugi::xml_node line = ServiceByNumber(drop, i))
                xml::SetAttr(line, "drno", xml::AttrInt(c.in, name.toLatin1().constData()));
        }
    }
    JobStore::Store(c.server, book, day, stored);
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "pricepay", "update", PricePayUpdate)
TESTSERVER_COMMAND("despatch", "pricepay", "", PricePayLines)
TESTSERVER_COMMAND("despatch", "multidriver", "", MultiDriver)

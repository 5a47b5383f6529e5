/*
 * Keeps jobs as XML text in an SQLite table, one row per book number and day number, and merges
 * jobs written by the console into that stored form. Reading goes from row text through StoredXml
 * into a pugixml document; writing goes back through Store, which also announces the change to
 * listeners. An edit is a sequence for the caller: load the booking, let ApplyWrittenJob alter the
 * nodes in memory, then call Store, because the merge itself does not save the booking. Stop ids
 * come from a counter in the meta table, so that table has to exist before a merge needs a new id.
 */
#include "JobStore.h"

#include "CustomerStore.h"
#include "RateTable.h"
#include "ServerContext.h"
#include "StoredXml.h"
#include "Xml.h"

#include <QDate>
#include <QFile>

namespace {

// The pick-up and the drops are both stops; other child elements of a booking are left alone by
// the stop rebuild.
bool IsStopElement(const pugi::xml_node &n)
{
    return n.type() == pugi::node_element && (xml::Is(n, "puaddress") || xml::Is(n, "stopaddress"));
}

// An attribute missing from the source leaves the target as it was. The merge relies on this: what
// the console omits keeps its stored value, while an attribute present but empty overwrites it.
void CopyAttr(const pugi::xml_node &from, const char *fromName, pugi::xml_node to, const char *toName)
{
    if (xml::HasAttr(from, fromName))
        xml::SetAttr(to, toName, xml::Attr(from, fromName));
}

// Matches the name without regard to case, which pugixml's own lookup by name would not do. It
// returns right after the removal because the attribute handle is no longer valid for stepping on.
void RemoveAttr(pugi::xml_node node, const char *name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (QString::fromUtf8(a.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            node.remove_attribute(a);
            return;
        }
}

// ddmmyyyyhhnn (or with seconds) as yyyymmddhhnnss.
QString DayFirstToYearFirst(const QString &t)
{
    // A text too short to hold date, hour and minute passes through unchanged, so an empty time
    // stays empty.
    if (t.length() < 12)
        return t;
    // For example "050320241430" has no seconds and becomes "20240305143000": year from position
    // 4, month from 2, day from 0, then "1430" and "00".
    const QString seconds = t.length() >= 14 ? t.mid(12, 2) : QStringLiteral("00");
    return t.mid(4, 4) + t.mid(2, 2) + t.left(2) + t.mid(8, 4) + seconds;
}

// Replaces only the element's own text and keeps its child elements. The new text goes in front of
// them; an empty text leaves no text node at all.
void SetText(pugi::xml_node el, const QString &text)
{
    for (pugi::xml_node c = el.first_child(); c;) {
        // The next sibling is fetched before the removal, since a removed node can't be stepped
        // from.
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            el.remove_child(c);
        c = next;
    }
    if (!text.isEmpty())
        el.prepend_child(pugi::node_pcdata).set_value(xml::Utf8(text).constData());
}

void RemoveChildren(pugi::xml_node el, const char *name)
{
    for (pugi::xml_node c = el.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_element && xml::Is(c, name))
            el.remove_child(c);
        c = next;
    }
}

} // namespace

// Safe to run on an existing database, as each table is created only when absent. The NOCASE kind
// is part of the jobtimes key, so two spellings of a kind that differ only in case count as the
// same entry for a stop.
void JobStore::Init(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS bookings(book INTEGER, bday INTEGER, xml TEXT, PRIMARY KEY(book, bday));"
        "CREATE TABLE IF NOT EXISTS jobtimes(stopid INTEGER, kind TEXT COLLATE NOCASE, time TEXT,"
        " driver INTEGER, optr TEXT, PRIMARY KEY(stopid, kind));"
        "CREATE TABLE IF NOT EXISTS returntimes(book INTEGER, bday INTEGER, line INTEGER, pickup INTEGER,"
        " dropreturn INTEGER, PRIMARY KEY(book, bday, line));"));
    if (server.seeding)
        SeedBookings(server);
}

void JobStore::SeedBookings(ServerContext &server)
{
    QFile f(server.dataFile(QStringLiteral("bookings.xml")));
    // Without the file the store simply starts with no demo jobs.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray text = f.readAll();
    const QDate today = QDate::currentDate();
    // The dates are swapped in the raw bytes before parsing, so they change in every attribute at
    // once. Each replacement has the same eight digits as the original, which leaves an hour and
    // minute following the date intact. Both forms are needed: year first for times, day first for
    // bday.
    text.replace("20000101", today.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    text.replace("01012000", today.toString(QStringLiteral("ddMMyyyy")).toLatin1());
    // "19991130" is the day before (a job booked the day before its day).
    text.replace("19991130", today.addDays(-1).toString(QStringLiteral("yyyyMMdd")).toLatin1());
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8))
        return;
    for (pugi::xml_node b = doc.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || !xml::Is(b, "booking"))
            continue;
        // Seeding goes through Store, so a job already stored under the same key is replaced and
        // each job is announced.
        Store(server, xml::AttrInt(b, "book"), DayNumberFromDDMMYYYY(xml::Attr(b, "bday")), b);
    }
}

int JobStore::BookedDay(ServerContext &server, int book, int day)
{
    if (day <= 0)
        return 0;
    // An exact job day wins over a booking time, so the slower search below runs only when the
    // number is not stored under that day.
    if (server.db.scalar(QStringLiteral("SELECT count(*) FROM bookings WHERE book=? AND bday=?"), {book, day}).toInt() > 0)
        return day;
    // Turns the day number back into the leading digits of a stored time: 1240305 gives 2024, "03"
    // and "05", so "20240305".
    const QString ymd = QStringLiteral("%1%2%3")
                            .arg(day / 10000 + 1900)
                            .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
                            .arg(day % 100, 2, 10, QLatin1Char('0'));
    // The same book number may exist on several days, so each of those bookings is parsed and the
    // first whose btime falls on the date gives its job day.
    for (const QVariantList &r : server.db.select(QStringLiteral("SELECT bday FROM bookings WHERE book=?"), {book})) {
        pugi::xml_document doc;
        if (LoadDocument(server, book, r.value(0).toInt(), doc) && xml::Attr(doc.document_element(), "btime").startsWith(ymd))
            return r.value(0).toInt();
    }
    return 0;
}

int JobStore::DayNumberFromDDMMYYYY(const QString &text)
{
    const QString t = text.trimmed();
    // Too short for a full date gives 0, which BookedDay treats as no day.
    if (t.length() < 8)
        return 0;
    // "05032024" gives 124 * 10000 + 3 * 100 + 5 = 1240305. Numbers built this way sort in date
    // order, but their difference is not a count of days.
    return (t.mid(4, 4).toInt() - 1900) * 10000 + t.mid(2, 2).toInt() * 100 + t.left(2).toInt();
}

QString JobStore::DDMMYYYYFromDayNumber(int n)
{
    // The precision in the format pads with zeros, so 1240305 comes back as "05032024".
    return QString::asprintf("%.2d%.2d%.4d", n % 100, (n / 100) % 100, n / 10000 + 1900);
}

bool JobStore::LoadDocument(ServerContext &server, int book, int dayNumber, pugi::xml_document &doc)
{
    // False covers two cases: no row for the key, and a row whose text does not parse.
    const QVariant v = server.db.scalar(QStringLiteral("SELECT xml FROM bookings WHERE book=? AND bday=?"),
                                        {book, dayNumber});
    if (!v.isValid())
        return false;
    return StoredXml::Parse(v.toString(), doc);
}

bool JobStore::Load(ServerContext &server, int book, int dayNumber, pugi::xml_node out)
{
    // The booking is parsed into a temporary document first, so out is untouched when loading
    // fails.
    pugi::xml_document doc;
    if (!LoadDocument(server, book, dayNumber, doc))
        return false;
    StoredXml::CopyInto(doc.document_element(), out);
    return true;
}

void JobStore::Store(ServerContext &server, int book, int dayNumber, const pugi::xml_node &booking)
{
    // Replaces the whole row: the node passed in must be the complete booking, not just the
    // changed parts.
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO bookings(book, bday, xml) VALUES(?,?,?)"),
                  {book, dayNumber, StoredXml::Text(booking)});
    // Emitted after the write, so a listener that reads the job back finds the new text. The key
    // is "book/day", for example "2000/1240305".
    emit server.changed(QStringLiteral("booking"), QStringLiteral("%1/%2").arg(book).arg(dayNumber));
}

int JobStore::NextBookNumber(ServerContext &server)
{
    // An empty table yields 0 here, so numbering starts at 2000; a highest number of 2415 gives
    // 2416. Nothing is reserved: until a job is stored under the number, another call returns the
    // same one.
    const int highest = server.db.scalar(QStringLiteral("SELECT max(book) FROM bookings")).toInt();
    return qMax(highest + 1, 2000);
}

namespace {

// Stop ids are unique over all jobs.
int NextStopId(ServerContext &server)
{
    // With no counter stored yet this reads 0 and the first id is 90001. The counter is saved on
    // each call, so an id handed out is used up even if its job is never stored.
    const int last = server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='laststopid'")).toInt();
    const int next = qMax(last + 1, 90001);
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('laststopid', ?)"),
                  {QString::number(next)});
    return next;
}

// Suburb name and postcode of a suburb number, as the stored jobs know them
// (the writer sends only the number).
bool FindSuburb(ServerContext &server, int subno, QString *suburb, QString *postcode)
{
    // Parses the stored bookings one by one until a stop with this number and a suburb name turns
    // up, so the cost grows with the number of jobs. The outputs are set only on success.
    const auto rows = server.db.select(QStringLiteral("SELECT xml FROM bookings"));
    for (const auto &row : rows) {
        pugi::xml_document doc;
        if (!StoredXml::Parse(row.value(0).toString(), doc))
            continue;
        for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling())
            if (IsStopElement(c) && xml::AttrInt(c, "subno") == subno && !xml::Attr(c, "suburb").isEmpty()) {
                *suburb = xml::Attr(c, "suburb");
                *postcode = xml::Attr(c, "postcode");
                return true;
            }
    }
    return false;
}

} // namespace

// Changes stored in place. Most attributes follow the rule that absent means keep, but for btype,
// pickupisdrop and dropispickup absent means cleared.
void JobStore::ApplyWrittenJob(ServerContext &server, const pugi::xml_node &written, pugi::xml_node stored,
                               bool newJob)
{
    // Has to be read before the copy below overwrites it, as the comparison decides whether the
    // customer name is looked up again.
    const QString custBefore = xml::Attr(stored, "cust").trimmed();
    CopyAttr(written, "cust", stored, "cust");
    // The customer's name goes with the job as the server's customer record
    // has it (the writer sends the code only): the job lists show it.
    const QString cust = xml::Attr(stored, "cust").trimmed();
    // An edit that keeps the customer code also keeps the name stored with the job. If the
    // customer can't be loaded, the name is left as it is.
    if (!cust.isEmpty() && (newJob || cust != custBefore)) {
        pugi::xml_document custDoc;
        pugi::xml_node details = custDoc.append_child("customer");
        if (CustomerStore::LoadDetails(server, cust, details))
            xml::SetAttr(stored, "name", xml::Attr(details, "cname"));
    }
    CopyAttr(written, "drno", stored, "allocatedTo");
    for (const char *name : {"ref1", "ref2", "ref4", "userno", "volume", "caller", "vehicle", "trackinglabel",
                             "reqtimereason", "breaks0", "breaks1", "breaks2", "breaks3", "breaks4", "breaks5"})
        CopyAttr(written, name, stored, name);
    // The console's booking time ends at the minute; the stored form carries seconds.
    if (xml::HasAttr(written, "btime"))
        xml::SetAttr(stored, "btime", xml::Attr(written, "btime") + QStringLiteral("00"));
    for (const char *name : {"daro0", "daro1", "daro2", "daro3"})
        if (xml::HasAttr(written, name))
            xml::SetAttr(stored, name, DayFirstToYearFirst(xml::Attr(written, name)));
    if (xml::HasAttr(written, "reqtime")) {
        const QString t = xml::Attr(written, "reqtime");
        // The replace form is year first with seconds; the other day first.
        xml::SetAttr(stored, "reqtime", t.length() == 14 ? t : DayFirstToYearFirst(t));
    }
    if (xml::HasAttr(written, "btype"))
        xml::SetAttr(stored, "btype", xml::Attr(written, "btype"));
    else
        RemoveAttr(stored, "btype");
    // Presence alone counts: whatever value is written, "true" is stored.
    if (xml::HasAttr(written, "pickupisdrop"))
        xml::SetAttr(stored, "pickupisdrop", QStringLiteral("true"));
    else
        RemoveAttr(stored, "pickupisdrop");

    // The stops are rebuilt in the written order; a stop keeps what the
    // writer does not carry (suburb, times, extra entries) from the stored
    // stop of the same id, or else of the same position.
    pugi::xml_document old;
    // The old stops are copied into a document of their own because removing them from the booking
    // destroys the originals. These handles point at the copies, so that document must live as
    // long as they are used.
    std::vector<pugi::xml_node> oldStops;
    for (pugi::xml_node c = stored.first_child(); c; c = c.next_sibling())
        if (IsStopElement(c))
            oldStops.push_back(old.append_copy(c));
    for (pugi::xml_node c = stored.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (IsStopElement(c))
            stored.remove_child(c);
        c = next;
    }

    // The first element left once the stops are gone. Each new stop goes directly before it, which
    // keeps the written order and puts the stops ahead of the other elements. With no element
    // left, stops are appended.
    pugi::xml_node insertBefore = stored.first_child();
    while (insertBefore && insertBefore.type() != pugi::node_element)
        insertBefore = insertBefore.next_sibling();
    int index = 0;
    for (pugi::xml_node w = written.first_child(); w; w = w.next_sibling()) {
        if (!IsStopElement(w))
            continue;
        // A new job ignores the written ids, so a booking copied from another one does not share
        // stop ids with it.
        const int stopid = newJob ? 0 : xml::AttrInt(w, "stopid");
        pugi::xml_node match;
        for (const auto &s : oldStops)
            if (stopid > 0 && xml::AttrInt(s, "stopid") == stopid)
                match = s;
        // Position is used only when neither the written nor the stored stop has an id. A stored
        // stop with an id is matched by that id alone, so reordering stops does not mix up their
        // data.
        if (!match && stopid <= 0 && index < int(oldStops.size()) && xml::AttrInt(oldStops[size_t(index)], "stopid") <= 0)
            match = oldStops[size_t(index)];
        pugi::xml_node el = insertBefore ? stored.insert_child_before(w.name(), insertBefore)
                                         : stored.append_child(w.name());
        // The stored stop is copied whole first and the written values are laid over it
        // afterwards; the other order would let old values win.
        if (match) {
            for (pugi::xml_attribute a = match.first_attribute(); a; a = a.next_attribute())
                el.append_attribute(a.name()).set_value(a.value());
            for (pugi::xml_node c = match.first_child(); c; c = c.next_sibling())
                el.append_copy(c);
        }
        // The lookup runs for a stop without a match or with a changed suburb number; otherwise
        // the suburb and postcode copied from the stored stop stand.
        const bool newSuburb = !match || xml::AttrInt(match, "subno") != xml::AttrInt(w, "subno");
        for (const char *name : {"subno", "ref1", "ref2", "ref4", "ownno", "stopno", "pieces", "weight"})
            CopyAttr(w, name, el, name);
        QString suburb, postcode;
        if (newSuburb && FindSuburb(server, xml::AttrInt(w, "subno"), &suburb, &postcode)) {
            xml::SetAttr(el, "suburb", suburb);
            xml::SetAttr(el, "postcode", postcode);
        }
        if (stopid > 0)
            xml::SetAttr(el, "stopid", stopid);
        else if (!xml::HasAttr(el, "stopid") || xml::AttrInt(el, "stopid") <= 0)
            xml::SetAttr(el, "stopid", NextStopId(server));
        // The first stop is the pick-up, so the flag is handled for later stops only.
        if (index > 0) {
            if (xml::HasAttr(w, "dropispickup"))
                xml::SetAttr(el, "dropispickup", QStringLiteral("true"));
            else
                RemoveAttr(el, "dropispickup");
        }
        SetText(el, QString::fromUtf8(w.text().get()));

        // Service lines: the written ones, keeping the stored line's
        // description, basis and levies when its code is unchanged.
        pugi::xml_document oldLines;
        // Saved before the removal below, so that each written line can still find its
        // predecessor.
        for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && xml::Is(c, "service"))
                oldLines.append_copy(c);
        RemoveChildren(el, "service");
        // The insertion point for service lines: after the stop's text and before its other
        // elements, in written order.
        pugi::xml_node firstOther = el.first_child();
        while (firstOther && firstOther.type() != pugi::node_element)
            firstOther = firstOther.next_sibling();
        for (pugi::xml_node ws = w.first_child(); ws; ws = ws.next_sibling()) {
            if (ws.type() != pugi::node_element || !xml::Is(ws, "service"))
                continue;
            const int servno = xml::AttrInt(ws, "servno");
            const QString code = xml::Attr(ws, "code");
            pugi::xml_node line = firstOther ? el.insert_child_before("service", firstOther) : el.append_child("service");
            pugi::xml_node before;
            // Both number and code must agree. A line whose code changed starts afresh, so the old
            // code's name and basis do not stay on it.
            for (pugi::xml_node o = oldLines.first_child(); o; o = o.next_sibling())
                if (xml::AttrInt(o, "servno") == servno && xml::Attr(o, "code").compare(code, Qt::CaseInsensitive) == 0)
                    before = o;
            if (before) {
                for (pugi::xml_attribute a = before.first_attribute(); a; a = a.next_attribute())
                    line.append_attribute(a.name()).set_value(a.value());
                // The written dpay is stored under the name pay further down, so an older dpay
                // must not linger beside it.
                RemoveAttr(line, "dpay");
            } else {
                xml::SetAttr(line, "servno", servno);
                xml::SetAttr(line, "code", code);
                // A code the rate table does not know still gets a line, just without name and
                // basis.
                if (const Rate *r = RateTable::Find(code)) {
                    xml::SetAttr(line, "name", r->name);
                    xml::SetAttr(line, "basis", r->basis);
                }
            }
            // Written amounts replace the copied ones; an amount the console leaves out keeps its
            // stored value.
            for (const char *name : {"units", "dunits", "schfee", "fee", "gst", "drserv", "drqty"})
                CopyAttr(ws, name, line, name);
            // The console writes driver 0 for a split line whose driver it
            // did not load; the stored driver of the line stays then.
            if (xml::AttrInt(ws, "drno") != 0 || servno == 0 || !xml::HasAttr(line, "drno"))
                CopyAttr(ws, "drno", line, "drno");
            CopyAttr(ws, "dpay", line, "pay");
        }
        // Counts stops only, since other nodes skip to the next pass before reaching this.
        ++index;
    }
}

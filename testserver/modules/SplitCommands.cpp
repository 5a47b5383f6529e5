// "despatch" commands of the split dialogs:
//
//   advancedsplit loadadvancedsplit   the split recorded for a job (book,
//                      bday yyyymmdd): its "leg" elements as they were
//                      received; none recorded: SUCCESS without legs; a day
//                      in another form or an unknown job: "Job N not found"
//   advancedsplit advancedsplit       replaces the job's recorded split with
//                      the "leg" children sent; an unknown job is refused
//   quicksplit savequicksplit         replaces leg 1 of the recorded split
//                      with one "driver" per "split" sent (`fixed0` = amount
//                      in cents as money), the other legs kept; an unknown
//                      job is refused
// ("multidriver", the simple split's driver per extra line, is the set-time
// commands'.)
//
// Seeded from "advancedsplits.xml" of the data folder (for today).
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

#include <QDate>

namespace {

int SplitDayNumberOf(const QDate &d)
{
    return (d.year() - 1900) * 10000 + d.month() * 100 + d.day();
}

// A day written yyyymmdd; 0 for any other form.
int DayNumberFromYMD(const QString &text)
{
    if (text.size() != 8)
        return 0;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    return d.isValid() ? SplitDayNumberOf(d) : 0;
}

void StoreSplit(ServerContext &server, int book, int day, const pugi::xml_node &from)
{
    pugi::xml_document doc;
    pugi::xml_node split = doc.append_child("split");
    for (pugi::xml_node leg = from.first_child(); leg; leg = leg.next_sibling())
        if (leg.type() == pugi::node_element)
            split.append_copy(leg);
    server.db.run(QStringLiteral("DELETE FROM advancedsplits WHERE book=? AND bday=?"), {book, day});
    server.db.run(QStringLiteral("INSERT INTO advancedsplits(book, bday, xml) VALUES(?,?,?)"),
                  {book, day, QString::fromLatin1(xml::Render(split))});
}

void CreateTables(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS advancedsplits(book INTEGER, bday INTEGER, xml TEXT,"
        " PRIMARY KEY(book, bday));"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("advancedsplits.xml")), doc))
        return;
    const int today = SplitDayNumberOf(QDate::currentDate());
    for (pugi::xml_node s = doc.document_element().first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && xml::Is(s, "split"))
            StoreSplit(server, xml::AttrInt(s, "book"), today, s);
}

bool JobExists(ServerContext &server, int book, int day)
{
    pugi::xml_document booking;
    return day > 0 && JobStore::LoadDocument(server, book, day, booking);
}

void LoadSplit(Command &c)
{
    const int book = c.attrInt("book");
    const int day = DayNumberFromYMD(c.attr("bday"));
    if (!JobExists(c.server, book, day))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    const QVariant stored = c.server.db.scalar(
        QStringLiteral("SELECT xml FROM advancedsplits WHERE book=? AND bday=?"), {book, day});
    if (stored.isValid() && !stored.isNull()) {
        pugi::xml_document doc;
        if (xml::Parse(stored.toString().toLatin1(), doc))
            for (pugi::xml_node leg = doc.document_element().first_child(); leg; leg = leg.next_sibling())
                c.out.append_copy(leg);
    }
    c.success();
}

void RecordSplit(Command &c)
{
    const int book = c.attrInt("book");
    const int day = DayNumberFromYMD(c.attr("bday"));
    if (!JobExists(c.server, book, day))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    StoreSplit(c.server, book, day, c.in);
    xml::SetAttr(c.out, "book", book);
    c.success();
}

void SaveQuickSplit(Command &c)
{
    const int book = c.attrInt("book");
    const int day = DayNumberFromYMD(c.attr("bday"));
    if (!JobExists(c.server, book, day))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    pugi::xml_document doc;
    pugi::xml_node split = doc.append_child("split");
    pugi::xml_node leg1 = split.append_child("leg");
    xml::SetAttr(leg1, "legno", 1);
    int seq = 0;
    for (pugi::xml_node s = c.in.first_child(); s; s = s.next_sibling()) {
        if (!xml::Is(s, "split"))
            continue;
        pugi::xml_node d = leg1.append_child("driver");
        xml::SetAttr(d, "driver", xml::AttrInt(s, "drno"));
        xml::SetAttr(d, "seq", seq++);
        const qint64 cents = xml::Attr(s, "amount").trimmed().toLongLong();
        xml::SetAttr(d, "fixed0", QStringLiteral("%1.%2").arg(cents / 100).arg(qAbs(cents % 100), 2, 10, QLatin1Char('0')));
    }
    const QVariant stored = c.server.db.scalar(
        QStringLiteral("SELECT xml FROM advancedsplits WHERE book=? AND bday=?"), {book, day});
    pugi::xml_document old;
    if (stored.isValid() && !stored.isNull() && xml::Parse(stored.toString().toLatin1(), old))
        for (pugi::xml_node leg = old.document_element().first_child(); leg; leg = leg.next_sibling())
            if (xml::Is(leg, "leg") && xml::AttrInt(leg, "legno") != 1)
                split.append_copy(leg);
    StoreSplit(c.server, book, day, split);
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "quicksplit", "savequicksplit", SaveQuickSplit)
TESTSERVER_INIT("advancedsplits", CreateTables)
TESTSERVER_COMMAND("despatch", "advancedsplit", "loadadvancedsplit", LoadSplit)
TESTSERVER_COMMAND("despatch", "advancedsplit", "advancedsplit", RecordSplit)

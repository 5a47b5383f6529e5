// The despatch commands of the allocated list's printing, box and manifest
// menus, and the dangerous-goods lines of the printed summary:
//
//   job printconnote      one print-queue row per element (book, day, type
//                         "connote" or "label" from `printtype`, `copies`,
//                         `printer`, operator); `bday` is the day number
//   boxalljobs            the driver's allocated jobs (not completed, not in
//                         a box) go to box "B" with boxno `hubno` + 1 (the
//                         row's box + 1) and are published
//   manifest newAllocatedManifest
//                         a new manifest row (id, number, day, description,
//                         driver, start and finish suburbs, company),
//                         allocated to its driver as made (a_time now, a_optr
//                         `user`); the reply section's first child `manifest`
//                         carries it
//   dg list               one `job` line per dangerous-goods item of the
//                         listed jobs (`bday` the day number): dgclass,
//                         dgunnumber, dgqty, dgload, dgwgt, description and
//                         the class's description dgdescription
//
// Refusals are scripted with the test control's <refuse .../>.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>

namespace {

void InitPrintTables(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS printqueue(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday INTEGER,"
        " type TEXT, copies INTEGER, printer TEXT, optr TEXT);"
        "CREATE TABLE IF NOT EXISTS manifests(id INTEGER PRIMARY KEY AUTOINCREMENT, number INTEGER, day INTEGER,"
        " description TEXT, driver INTEGER, startsub TEXT, finishsub TEXT, company INTEGER, note TEXT,"
        " user TEXT, dontbill TEXT);"));
}

// The day number of a section's `bday` (or other) attribute; -1 when it is
// not one (a "ddmmyyyy" text is the other form and is refused).
int DayNumberAttr(const Command &c, const char *name = "bday")
{
    const QString t = c.attr(name).trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && t.length() != 8 && n > 0 ? n : -1;
}

void PrintConnote(Command &c)
{
    const int book = c.attrInt("book");
    const int day = DayNumberAttr(c);
    pugi::xml_document booking;
    if (day <= 0 || !JobStore::LoadDocument(c.server, book, day, booking))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    const bool label = c.attr("printtype").compare(QLatin1String("label"), Qt::CaseInsensitive) == 0;
    c.server.db.run(QStringLiteral("INSERT INTO printqueue(book, bday, type, copies, printer, optr) VALUES(?,?,?,?,?,?)"),
                    {book, day, label ? QStringLiteral("label") : QStringLiteral("connote"), c.attrInt("copies"),
                     c.attr("printer"), c.attr("optr")});
    c.success();
}

bool IsTrue(const QString &t) { return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

void BoxAllJobs(Command &c)
{
    const int driver = c.attrInt("driver");
    const int hubno = c.attrInt("hubno", -1);
    if (driver <= 0)
        return c.fail(QStringLiteral("No driver"));
    const int boxes = c.server.db.scalar(QStringLiteral("SELECT count(*) FROM boxes")).toInt();
    if (hubno < 0 || hubno >= boxes)
        return c.fail(QStringLiteral("Box %1 not found").arg(hubno));
    int moved = 0;
    for (const auto &r : c.server.db.select(QStringLiteral("SELECT book, bday, xml FROM bookings"))) {
        pugi::xml_document doc;
        const QByteArray utf8 = r.value(2).toString().toUtf8();
        if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
            continue;
        pugi::xml_node b = doc.document_element();
        if (xml::AttrInt(b, "allocatedTo") != driver || xml::Attr(b, "atime").trimmed().isEmpty()
            || !xml::Attr(b, "ctime").trimmed().isEmpty() || IsTrue(xml::Attr(b, "cancelled"))
            || xml::Attr(b, "box").trimmed().compare(QLatin1String("B"), Qt::CaseInsensitive) == 0)
            continue;
        const int book = r.value(0).toInt(), day = r.value(1).toInt();
        xml::SetAttr(b, "box", QStringLiteral("B"));
        xml::SetAttr(b, "boxno", hubno + 1);
        pugi::xml_document extras;
        JobRows::LoadExtras(c.server, book, day, extras);
        if (!extras.document_element())
            extras.append_child("extras");
        JobRows::StoreAndPublish(c.server, book, day, b, extras.document_element());
        ++moved;
    }
    xml::SetAttr(c.out, "jobs", moved);
    c.success();
}

void NewAllocatedManifest(Command &c)
{
    const int day = DayNumberAttr(c, "date");
    if (day <= 0)
        return c.fail(QStringLiteral("Bad date"));
    const int number = c.server.db.scalar(QStringLiteral("SELECT coalesce(max(number), 1000) + 1 FROM manifests")).toInt();
    c.server.db.run(QStringLiteral("INSERT INTO manifests(number, day, description, driver, startsub, finishsub, company,"
                                   " note, user, dontbill) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                    {number, day, c.attr("description"), c.attrInt("driver"), c.attr("startsub"), c.attr("finishsub"),
                     c.attrInt("company"), QString(), c.attr("user"), c.attr("dontbill")});
    const int id = c.server.db.scalar(QStringLiteral("SELECT max(id) FROM manifests")).toInt();
    // The driver's jobs are his already: the manifest is allocated as made.
    if (c.attrInt("driver") > 0)
        c.server.db.run(QStringLiteral("UPDATE manifests SET a_time=?, a_optr=? WHERE id=?"),
                        {QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhhmm")), c.attr("user"), id});
    pugi::xml_node m = c.out.append_child("manifest");
    xml::SetAttr(m, "manifestid", id);
    xml::SetAttr(m, "manifestno", number);
    xml::SetAttr(m, "date", day);
    xml::SetAttr(m, "description", c.attr("description"));
    xml::SetAttr(m, "startsub", c.attr("startsub"));
    xml::SetAttr(m, "finishsub", c.attr("finishsub"));
    xml::SetAttr(m, "company", c.attrInt("company"));
    xml::SetAttr(m, "note", QString());
    c.success();
}

QString ClassDescription(const QString &dgclass)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("1"), QStringLiteral("Explosives")},
        {QStringLiteral("2"), QStringLiteral("Gases")},
        {QStringLiteral("2.1"), QStringLiteral("Flammable gases")},
        {QStringLiteral("2.2"), QStringLiteral("Non-flammable, non-toxic gases")},
        {QStringLiteral("2.3"), QStringLiteral("Toxic gases")},
        {QStringLiteral("3"), QStringLiteral("Flammable liquids")},
        {QStringLiteral("4.1"), QStringLiteral("Flammable solids")},
        {QStringLiteral("5.1"), QStringLiteral("Oxidizing substances")},
        {QStringLiteral("6.1"), QStringLiteral("Toxic substances")},
        {QStringLiteral("8"), QStringLiteral("Corrosive substances")},
        {QStringLiteral("9"), QStringLiteral("Miscellaneous dangerous goods")},
    };
    return names.value(dgclass.trimmed(), QStringLiteral("Dangerous goods"));
}

void DGList(Command &c)
{
    for (pugi::xml_node j = c.in.first_child(); j; j = j.next_sibling()) {
        if (j.type() != pugi::node_element || !xml::Is(j, "job"))
            continue;
        const int book = xml::AttrInt(j, "book"), day = xml::AttrInt(j, "bday");
        pugi::xml_document booking;
        if (!JobStore::LoadDocument(c.server, book, day, booking))
            continue;
        for (pugi::xml_node g = booking.document_element().first_child(); g; g = g.next_sibling()) {
            if (g.type() != pugi::node_element || !xml::Is(g, "goodsdetail"))
                continue;
            const QString dgclass = xml::Attr(g, "dgclass").trimmed();
            if (dgclass.isEmpty())
                continue;
            pugi::xml_node line = c.out.append_child("job");
            xml::SetAttr(line, "book", book);
            xml::SetAttr(line, "bday", day);
            xml::SetAttr(line, "dgclass", dgclass);
            xml::SetAttr(line, "dgunnumber", xml::Attr(g, "dgunnumber"));
            xml::SetAttr(line, "dgqty", xml::Attr(g, "dgqty"));
            const QString load = xml::Attr(g, "dgload");
            xml::SetAttr(line, "dgload", load.isEmpty() ? QStringLiteral("Packages") : load);
            QString weight = xml::Attr(g, "dgwgt");
            if (weight.isEmpty())
                weight = QString::number(std::max(1, xml::AttrInt(g, "kg")) * std::max(1, xml::AttrInt(g, "count")));
            xml::SetAttr(line, "dgwgt", weight);
            xml::SetAttr(line, "description", xml::Attr(g, "description"));
            xml::SetAttr(line, "dgdescription", ClassDescription(dgclass));
        }
    }
    c.success();
}

} // namespace

TESTSERVER_INIT("zz-printing", InitPrintTables)
TESTSERVER_COMMAND("despatch", "job", "printconnote", PrintConnote)
TESTSERVER_COMMAND("despatch", "boxalljobs", "boxalljobs", BoxAllJobs)
TESTSERVER_COMMAND("despatch", "manifest", "newAllocatedManifest", NewAllocatedManifest)
TESTSERVER_COMMAND("despatch", "dg", "list", DGList)

// What the driver details window sends besides the job commands:
//
//   despatch  mobmess list       the driver's message log of one day (`drno`,
//                                `bday` day number): one `message` child per
//                                entry with `stamp` (ddmmyyyyhhnnss), `book`,
//                                `bday` (the job's day), `fromdrno` (1: from
//                                the driver), `optr` and the text. Messages
//                                sent through zenkmobile sendmessage are added
//                                as they go ("Message Sent" entries), and so
//                                are jobs allocated from a console and the
//                                live demo's jobs as they move on (sent,
//                                picked up, delivered: DriverMessageLog.h).
//             paperwork paperwork   the driver's completed jobs whose paperwork
//                                is still expected: one `job` child each with
//                                `doc`, `docday` (stored as given: yymmdd, a
//                                day number or yyyymmdd), `client`, `from`,
//                                `to`, `rate`, `pickup`, `complete`
//             paperwork setpaperwork  marks one job (`doc`, `docday` as listed)
//                                received by `name`; an unknown or already
//                                marked job is refused with `DESCRIPTION`
//             job drivervehicle  the driver's vehicle class (`vehicle`, empty
//                                for none) in the driver file: the next roster
//                                read and loadvehicles give it
//             job mapcolour      the driver's map colour override (`colour`)
//                                on the pushed driver lists
//
// Demo: message logs of today and yesterday for drivers 1, 2 and 7 (job and
// plain messages both ways, a signature and a check-list marker, a deleted
// message) and outstanding paperwork of drivers 1, 2 and 7.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "modules/DriverMessageLog.h"

#include <QDate>
#include <QDateTime>

namespace {

int DayNumberOf(const QDate &d) { return (d.year() - 1900) * 10000 + d.month() * 100 + d.day(); }

QString Stamp(const QDateTime &t) { return t.toString(QStringLiteral("ddMMyyyyHHmmss")); }

void SeedMessages(ServerContext &server)
{
    const QDate today = QDate::currentDate();
    struct Entry {
        int drno, daysAgo, hour, minute, book, fromdrno;
        const char *optr;
        const char *text;
    };
    const Entry entries[] = {
        {1, 0, 7, 5, 0, 0, "sarah", "Good morning, first pick-up is at Acme"},
        {1, 0, 7, 31, 100001, 0, "sarah", "Job 100001 sent to your device"},
        {1, 0, 8, 2, 0, 1, "", "Running 10 min late, traffic on the freeway"},
        {1, 0, 9, 15, 100001, 1, "", "POD taken. Signature ID: 7001"},
        {1, 0, 10, 40, 0, 1, "", "Pre-start check done. Checklist ID: 45."},
        {1, 0, 11, 5, 0, 0, "sarah", "** DELETED ** Wrong driver, ignore"},
        {1, 0, 12, 20, 100003, 1, "", "Customer not ready, waiting at dock"},
        {1, 1, 15, 45, 0, 0, "admin", "Please call the office before leaving"},
        {2, 0, 8, 12, 0, 0, "sarah", "Pick up the van keys at the depot"},
        {2, 0, 9, 50, 100002, 1, "", "Signature ID:7002 collected at reception"},
        {2, 0, 10, 5, 0, 1, "", "Vehicle check done. Checklist ID: 5"},
        {7, 0, 6, 55, 0, 1, "", "Logged off early, doctor's appointment"},
        {7, 1, 14, 0, 0, 0, "sarah", "** DELETED **"},
    };
    for (const Entry &e : entries) {
        const QDate day = today.addDays(-e.daysAgo);
        AppendDriverMessage(server, e.drno, QDateTime(day, QTime(e.hour, e.minute)), e.book,
                            e.book > 0 ? DayNumberOf(day) : 0, e.fromdrno, QString::fromLatin1(e.optr),
                            QString::fromLatin1(e.text));
    }
}

void SeedPaperwork(ServerContext &server)
{
    const QDate today = QDate::currentDate();
    struct Entry {
        int drno, doc, daysAgo, form;
        const char *client, *from, *to, *rate;
        bool picked;
    };
    // form: 0 yymmdd, 1 day number, 2 yyyymmdd
    const Entry entries[] = {
        {1, 90011, 1, 0, "ACME", "RICHMOND", "CARLTON", "ST", true},
        {1, 90012, 2, 1, "BLUEGUMFLO", "FITZROY", "ST KILDA", "VIP", true},
        {1, 90013, 3, 2, "CITYLAW", "BRUNSWICK", "DOCKLANDS", "2HR", false},
        {2, 90021, 1, 1, "DELTA", "FOOTSCRAY", "RICHMOND", "VAN", true},
        {2, 90022, 4, 2, "EASTSIDE", "CARLTON", "FITZROY", "1T", true},
        {7, 90071, 2, 0, "FRESHCO", "ST KILDA", "BRUNSWICK", "ST", true},
    };
    for (const Entry &e : entries) {
        const QDate day = today.addDays(-e.daysAgo);
        const QString docday = e.form == 0 ? day.toString(QStringLiteral("yyMMdd"))
                               : e.form == 1 ? QString::number(DayNumberOf(day))
                                             : day.toString(QStringLiteral("yyyyMMdd"));
        const QDateTime pickup(day, QTime(9, 30)), complete(day, QTime(11, 10));
        server.db.run(QStringLiteral("INSERT INTO paperwork(drno, doc, docday, client, sfrom, sto, rate, pickup,"
                                     " complete, received) VALUES(?,?,?,?,?,?,?,?,?,'')"),
                      {e.drno, e.doc, docday, QString::fromLatin1(e.client), QString::fromLatin1(e.from),
                       QString::fromLatin1(e.to), QString::fromLatin1(e.rate),
                       e.picked ? Stamp(pickup) : QString(), Stamp(complete)});
    }
}

void InitDriverDetails(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mobmess(id INTEGER PRIMARY KEY AUTOINCREMENT, drno INTEGER, day INTEGER,"
        " stamp TEXT, book INTEGER, bday INTEGER, fromdrno INTEGER, optr TEXT, message TEXT);"
        "CREATE TABLE IF NOT EXISTS paperwork(id INTEGER PRIMARY KEY AUTOINCREMENT, drno INTEGER, doc INTEGER,"
        " docday TEXT, client TEXT, sfrom TEXT, sto TEXT, rate TEXT, pickup TEXT, complete TEXT, received TEXT);"));
    if (server.seeding) {
        SeedMessages(server);
        SeedPaperwork(server);
    }
}

void ListMessages(Command &c)
{
    const QList<QVariantList> rows = c.server.db.select(
        QStringLiteral("SELECT stamp, book, bday, fromdrno, optr, message FROM mobmess WHERE drno = ? AND day = ?"
                       " ORDER BY stamp, id"),
        {c.attrInt("drno"), c.attrInt("bday")});
    for (const QVariantList &r : rows) {
        pugi::xml_node m = c.out.append_child("message");
        xml::SetAttr(m, "stamp", r.at(0).toString());
        xml::SetAttr(m, "book", r.at(1).toLongLong());
        xml::SetAttr(m, "bday", r.at(2).toLongLong());
        xml::SetAttr(m, "fromdrno", r.at(3).toLongLong());
        xml::SetAttr(m, "optr", r.at(4).toString());
        m.text().set(xml::Utf8(r.at(5).toString()).constData());
    }
    c.success();
}

void ListPaperwork(Command &c)
{
    const QList<QVariantList> rows = c.server.db.select(
        QStringLiteral("SELECT doc, docday, client, sfrom, sto, rate, pickup, complete FROM paperwork"
                       " WHERE drno = ? AND received = '' ORDER BY id"),
        {c.attrInt("drno")});
    for (const QVariantList &r : rows) {
        pugi::xml_node j = c.out.append_child("job");
        xml::SetAttr(j, "doc", r.at(0).toLongLong());
        xml::SetAttr(j, "docday", r.at(1).toString());
        xml::SetAttr(j, "client", r.at(2).toString());
        xml::SetAttr(j, "from", r.at(3).toString());
        xml::SetAttr(j, "to", r.at(4).toString());
        xml::SetAttr(j, "rate", r.at(5).toString());
        xml::SetAttr(j, "pickup", r.at(6).toString());
        xml::SetAttr(j, "complete", r.at(7).toString());
    }
    c.success();
}

void SetPaperwork(Command &c)
{
    const int doc = c.attrInt("doc");
    const QString docday = c.attr("docday");
    const QVariant id = c.server.db.scalar(
        QStringLiteral("SELECT id FROM paperwork WHERE drno = ? AND doc = ? AND CAST(docday AS INTEGER) = ?"
                       " AND received = ''"),
        {c.attrInt("drno"), doc, docday.toLongLong()});
    if (!id.isValid()) {
        xml::SetAttr(c.out, "DESCRIPTION", QStringLiteral("No paperwork outstanding for job %1").arg(doc));
        return c.fail(QStringLiteral("No paperwork outstanding for job %1").arg(doc));
    }
    c.server.db.run(QStringLiteral("UPDATE paperwork SET received = ? WHERE id = ?"), {c.attr("name"), id});
    c.success();
}

void DriverVehicle(Command &c)
{
    const int drno = c.attrInt("drno");
    const QVariant seq = c.server.db.scalar(QStringLiteral("SELECT seq FROM drivers WHERE number = ? ORDER BY seq LIMIT 1"),
                                            {drno});
    if (drno <= 0 || !seq.isValid())
        return c.fail(QStringLiteral("Driver %1 not found").arg(drno));
    const QString vehicle = c.attr("vehicle");
    const QVariant record = c.server.db.scalar(QStringLiteral("SELECT record FROM drivers WHERE seq = ?"), {seq});
    pugi::xml_document doc;
    const QByteArray text = record.toString().toUtf8();
    if (doc.load_buffer(text.constData(), size_t(text.size()))) {
        xml::SetAttr(doc.document_element(), "dr_vehicle", vehicle);
        c.server.db.run(QStringLiteral("UPDATE drivers SET record = ?, vehicle = ? WHERE seq = ?"),
                        {QString::fromStdString(xml::Text(doc.document_element())), vehicle, seq});
    } else {
        c.server.db.run(QStringLiteral("UPDATE drivers SET vehicle = ? WHERE seq = ?"), {vehicle, seq});
    }
    c.server.changed(QStringLiteral("drivers"), QString::number(drno));
    c.success();
}

void MapColour(Command &c)
{
    const int drno = c.attrInt("drno");
    if (drno <= 0)
        return c.fail(QStringLiteral("Driver %1 not found").arg(drno));
    c.server.db.run(QStringLiteral("UPDATE driverlive SET colour = ? WHERE number = ?"), {c.attr("colour"), drno});
    c.server.changed(QStringLiteral("driverlive"), QString::number(drno));
    c.success();
}

} // namespace

void AppendDriverMessage(ServerContext &server, int drno, const QDateTime &stamp, int book, int bday, int fromdrno,
                         const QString &optr, const QString &text)
{
    server.db.run(QStringLiteral("INSERT INTO mobmess(drno, day, stamp, book, bday, fromdrno, optr, message)"
                                 " VALUES(?,?,?,?,?,?,?,?)"),
                  {drno, DayNumberOf(stamp.date()), Stamp(stamp), book, bday, fromdrno, optr, text});
}

TESTSERVER_INIT("driverdetails", InitDriverDetails)
TESTSERVER_COMMAND("despatch", "mobmess", "list", ListMessages)
TESTSERVER_COMMAND("despatch", "paperwork", "paperwork", ListPaperwork)
TESTSERVER_COMMAND("despatch", "paperwork", "setpaperwork", SetPaperwork)
TESTSERVER_COMMAND("despatch", "job", "drivervehicle", DriverVehicle)
TESTSERVER_COMMAND("despatch", "job", "mapcolour", MapColour)

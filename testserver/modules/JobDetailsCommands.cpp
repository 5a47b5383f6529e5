// What the job details view and the job search send:
//
//   despatch  job box          box "B", boxno = `boxno` + 1 (stored one up, as
//                              forcetobox); pushed on "joblist"
//             job movebox      refused unless the job is in box `boxno`; then
//                              boxno = `newboxno` + 1
//             job unbox        out of its box (box "", boxno 0)
//             job autobox      into the box of its delivery area: the first
//                              delivery's suburb code modulo the box count
//             track query      the job whose `trackinglabel` holds `item`
//                              (any case): section `track` with lower-case
//                              `status` "success", `item`, `book` and `bday`
//                              (day number); else `status` "notfound"
//             asset remove     the asset leaves the booking (bday day number)
//             photo delete     the attachment note of `photoid` leaves the job;
//                              answered in a `job` section
//             pdf <any>        a PDF of the job kept as a server file
//                              "/tmp/job<book>-<n>.pdf" (`filename`)
//   qivpbinaryfiles loadfile   a server file by name (the console cuts
//                              "/tmp/"); delete="true" removes it once served
//   latejobs  setmask, clearmask  the letter of CUSTOMER (c), DRIVER (d),
//                              JOBACTIONED (a), PICKUP (y) in the booking's `flags` (the
//                              row's `bflags`); pushed
//             delayjob         `delaytime` = minutes; reply section "delayjob"
//             setetd           `etatime` = ready time (`reqtime`, else
//                              `btime`) + minutes, up to the next whole
//                              minute; reply "delayjob"
//             refusals         <refuse module="latejobs" element="delayjob"
//                              reason=".."/>: command "ERROR" and `error`
//                              (another scripted form or STATUS as given)
//   addsig    (root "sig")     the file after the XML joins the job `remoteId`
//                              of day `remoteDay` (ddmmyyyy) as an attachment:
//                              a note of code "PDF" (pdf="true") or "FIL"
//                              naming "Photo ID", "Name", "Filename"; the
//                              bytes are served as "photo<id>.<ext>"
//   qivpisam  docket search    the dockets of the days from `d_fromdate` to
//                              `d_todate` (children of fromkey/tokey, ddmmyyyy)
//                              in day order, `resultcount` records a page
//             docket read      the next page of the session's search; status
//                              "Not found" once every record was given
//             key "d_driv"     the search holds one driver's dockets only
//                              (`d_driv` of fromkey, any leading zeros)
//                              A request without Session-ID keeps its search
//                              on its connection (each docket reader pages
//                              on a connection of its own); `d_docday`
//                              ranges are inclusive.
//   booking STATUS also lists the notes added through "notes" for the job.
//
// Test control: <docketpage empty="1"/> makes the next docket page a
// "Success" without records; <docketpage fail="N"/> answers the Nth docket
// page from now with status "ERROR"; <docketpage nosection="N"/> answers it
// without its `docket` section; <driverdockets .../> adds dockets of one
// driver; <generatedockets .../> adds many dockets over many days.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

namespace {

int DayOf(const QString &t)
{
    const QString s = t.trimmed();
    if (s.length() == 8) {
        bool ok = false;
        s.toInt(&ok);
        if (!ok)
            return -1;
        // yyyymmdd when it reads as one with a year of 1900 or later first.
        const QDate ymd(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt());
        if (ymd.isValid() && ymd.year() >= 1900 && s.left(2).toInt() >= 19)
            return (ymd.year() - 1900) * 10000 + ymd.month() * 100 + ymd.day();
        return JobStore::DayNumberFromDDMMYYYY(s);
    }
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? n : -1;
}

struct Booking
{
    int book = 0;
    int day = 0;
    pugi::xml_document doc;
    pugi::xml_document extras;
    pugi::xml_node b() const { return doc.document_element(); }
    pugi::xml_node x()
    {
        if (!extras.document_element())
            extras.append_child("extras");
        return extras.document_element();
    }
};

bool FindJob(Command &c, const char *bookAttr, int day, Booking &job)
{
    job.book = c.attrInt(bookAttr);
    job.day = day;
    if (day > 0 && JobStore::LoadDocument(c.server, job.book, day, job.doc)) {
        JobRows::LoadExtras(c.server, job.book, day, job.extras);
        return true;
    }
    c.fail(QStringLiteral("Job %1 not found").arg(job.book));
    return false;
}

void Save(Command &c, Booking &job)
{
    JobRows::StoreAndPublish(c.server, job.book, job.day, job.b(), job.x());
}

void Box(Command &c)
{
    Booking job;
    if (!FindJob(c, "book", JobStore::DayNumberFromDDMMYYYY(c.attr("bday")), job))
        return;
    xml::SetAttr(job.b(), "box", QStringLiteral("B"));
    xml::SetAttr(job.b(), "boxno", c.attrInt("boxno") + 1);
    Save(c, job);
    c.success();
}

void MoveBox(Command &c)
{
    Booking job;
    if (!FindJob(c, "book", JobStore::DayNumberFromDDMMYYYY(c.attr("bday")), job))
        return;
    if (xml::Attr(job.b(), "box") != QLatin1String("B") || xml::AttrInt(job.b(), "boxno") - 1 != c.attrInt("boxno"))
        return c.fail(QStringLiteral("Job %1 is not in box %2").arg(job.book).arg(c.attrInt("boxno")));
    xml::SetAttr(job.b(), "boxno", c.attrInt("newboxno") + 1);
    Save(c, job);
    c.success();
}

void Unbox(Command &c)
{
    Booking job;
    if (!FindJob(c, "book", JobStore::DayNumberFromDDMMYYYY(c.attr("bday")), job))
        return;
    xml::SetAttr(job.b(), "box", QString());
    xml::SetAttr(job.b(), "boxno", 0);
    Save(c, job);
    c.success();
}

void AutoBox(Command &c)
{
    Booking job;
    if (!FindJob(c, "book", JobStore::DayNumberFromDDMMYYYY(c.attr("bday")), job))
        return;
    const int boxes = qMax(1, c.server.db.scalar(QStringLiteral("SELECT count(*) FROM boxes")).toInt());
    int sub = 0;
    if (pugi::xml_node drop = xml::Child(job.b(), "stopaddress"))
        sub = xml::AttrInt(drop, "subno");
    xml::SetAttr(job.b(), "box", QStringLiteral("B"));
    xml::SetAttr(job.b(), "boxno", (sub % boxes) + 1);
    Save(c, job);
    c.success();
}

void TrackQuery(Command &c)
{
    const QString item = c.attr("item").trimmed();
    const QList<QVariantList> rows = c.server.db.select(
        QStringLiteral("SELECT book, bday, xml FROM bookings ORDER BY bday DESC, book"));
    for (const QVariantList &r : rows) {
        pugi::xml_document doc;
        const QByteArray text = r.value(2).toString().toUtf8();
        if (!doc.load_buffer(text.constData(), size_t(text.size())))
            continue;
        const QStringList labels =
            xml::Attr(doc.document_element(), "trackinglabel").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &l : labels)
            if (!item.isEmpty() && l.compare(item, Qt::CaseInsensitive) == 0) {
                xml::SetAttr(c.out, "status", QStringLiteral("success"));
                xml::SetAttr(c.out, "item", l);
                xml::SetAttr(c.out, "book", r.value(0).toInt());
                xml::SetAttr(c.out, "bday", r.value(1).toInt());
                return;
            }
    }
    xml::SetAttr(c.out, "status", QStringLiteral("notfound"));
    xml::SetAttr(c.out, "item", item);
}

void AssetRemove(Command &c)
{
    Booking job;
    if (!FindJob(c, "book", DayOf(c.attr("bday")), job))
        return;
    const int id = c.attrInt("asset");
    for (pugi::xml_node a = job.b().first_child(); a; a = a.next_sibling())
        if (a.type() == pugi::node_element && xml::Is(a, "asset") && xml::AttrInt(a, "id") == id) {
            job.b().remove_child(a);
            Save(c, job);
            return c.success();
        }
    c.fail(QStringLiteral("Asset %1 is not on job %2").arg(id).arg(job.book));
}

// Note rows of the "notes" table that describe attachment `photoid`.
void PhotoDelete(Command &c)
{
    c.out.set_name("job");
    Booking job;
    if (!FindJob(c, "book", DayOf(c.attr("bday")), job))
        return;
    const int id = c.attrInt("photoid");
    const QString marker = QStringLiteral("Photo ID: %1\r").arg(id);
    bool removed = false;
    for (pugi::xml_node n = job.b().first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (n.type() == pugi::node_element && xml::Is(n, "note") &&
            QString::fromUtf8(n.text().get()).contains(marker)) {
            job.b().remove_child(n);
            removed = true;
        }
        n = next;
    }
    const int gone = c.server.db.scalar(QStringLiteral("SELECT count(*) FROM notes WHERE book=? AND note LIKE ?"),
                                        {job.book, QStringLiteral("%Photo ID: %1\r%").arg(id)})
                         .toInt();
    c.server.db.run(QStringLiteral("DELETE FROM notes WHERE book=? AND note LIKE ?"),
                    {job.book, QStringLiteral("%Photo ID: %1\r%").arg(id)});
    if (!removed && gone == 0)
        return c.fail(QStringLiteral("Photo %1 is not on job %2").arg(id).arg(job.book));
    Save(c, job);
    c.success();
}

QByteArray MinimalPdf(int book)
{
    return QStringLiteral("%PDF-1.4\n% Job %1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                          "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
        .arg(book)
        .toLatin1();
}

void Pdf(Command &c)
{
    Booking job;
    if (!FindJob(c, "book", DayOf(c.attr("bday")), job))
        return;
    const int n = c.server.db.scalar(QStringLiteral("SELECT count(*) FROM serverfiles")).toInt() + 1;
    const QString name = QStringLiteral("job%1-%2.pdf").arg(job.book).arg(n);
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO serverfiles(name, bytes) VALUES(?,?)"),
                    {name, MinimalPdf(job.book)});
    xml::SetAttr(c.out, "filename", QStringLiteral("/tmp/") + name);
    c.success();
}

void LoadFile(Command &c)
{
    const QString name = c.attr("filename").trimmed();
    const QVariant bytes = c.server.db.scalar(QStringLiteral("SELECT bytes FROM serverfiles WHERE name=?"), {name});
    if (!bytes.isValid() || bytes.isNull())
        return c.fail(QStringLiteral("file \"%1\" not found").arg(name));
    if (c.attr("delete").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        c.server.db.run(QStringLiteral("DELETE FROM serverfiles WHERE name=?"), {name});
    c.reply.setFile(bytes.toByteArray());
    c.success();
}

bool g_emptyDocketPage = false;

int g_failDocketPage = 0;  // pages to come before the failing one (0: none)
int g_noSectionDocketPage = 0;  // pages to come before the one without a section (0: none)

void ControlDocketPage(Command &c)
{
    if (xml::HasAttr(c.in, "fail"))
        g_failDocketPage = c.attrInt("fail");
    else if (xml::HasAttr(c.in, "nosection"))
        g_noSectionDocketPage = c.attrInt("nosection");
    else
        g_emptyDocketPage = c.attrInt("empty", 1) != 0;
    c.success();
}

// Test control: <generatedockets count=".." days=".." seed=".." first=".."
// invoiced=".." paid=".." blink=".." hourly=".." pod=".."/> adds `count`
// dockets spread evenly over the `days` days before today (job numbers from
// `first`, default 200001); the shares are percentages of the dockets that
// are invoiced, paid, linked to another docket, hourly ("T", minutes in
// `d_amount`) or carry a proof-of-delivery time. Waiting times and fuel
// levies (the charge's with a fraction of a cent) vary with the seed.
struct DocketShares
{
    int invoiced = 0, paid = 0, blink = 0, hourly = 0, pod = 0;
};

void GenerateDockets(ServerContext &server, int count, int days, int first, int seed, const DocketShares &shares,
                     int skipDays = 0)
{
    QRandomGenerator r{quint32(seed)};
    auto share = [&](int percent) { return int(r.bounded(100)) < percent; };
    const char *const clients[] = {"ACME", "BLUEGUM", "CITYLAW", "DELTA", "EASTSIDE", "FRESHCO"};
    const char *const subs[] = {"RICHMOND", "CARLTON", "FITZROY", "ST KILDA", "BRUNSWICK", "FOOTSCRAY"};
    auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("ddMMyyyyHHmmss")); };
    const QDate today = QDate::currentDate();
    server.db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        const QDate day = today.addDays(-(1 + skipDays + qint64(i) * days / qMax(1, count)));
        const int dn = (day.year() - 1900) * 10000 + day.month() * 100 + day.day();
        const QDateTime booked(day, QTime(6, 0).addSecs((i % 600) * 60));
        const int drno = 1 + int(r.bounded(40));
        pugi::xml_document doc;
        pugi::xml_node e = doc.append_child("record");
        const bool hourly = share(shares.hourly);
        xml::SetAttr(e, "d_doc", first + i);
        xml::SetAttr(e, "d_docday", dn);
        xml::SetAttr(e, "d_basis", hourly ? QStringLiteral("T") : QStringLiteral("D"));
        xml::SetAttr(e, "d_userno", QStringLiteral("G%1").arg(i));
        xml::SetAttr(e, "d_driv", drno);
        xml::SetAttr(e, "d_t_booked", stamp(booked.addSecs(-3600)));
        xml::SetAttr(e, "d_bookedfor", stamp(booked));
        xml::SetAttr(e, "d_t_alloc", stamp(booked.addSecs(300)));
        xml::SetAttr(e, "d_t_pu", stamp(booked.addSecs(1200)));
        xml::SetAttr(e, "d_t_del", stamp(booked.addSecs(4200)));
        xml::SetAttr(e, "d_t_pod", share(shares.pod) ? stamp(booked.addSecs(4000)) : QStringLiteral("01011970000000"));
        xml::SetAttr(e, "d_client", QString::fromLatin1(clients[i % 6]));
        xml::SetAttr(e, "d_custname", QString::fromLatin1(clients[i % 6]) + QStringLiteral(" Pty Ltd"));
        xml::SetAttr(e, "d_from", QString::fromLatin1(subs[i % 6]));
        xml::SetAttr(e, "d_to", QString::fromLatin1(subs[(i + 2) % 6]));
        xml::SetAttr(e, "d_rate", hourly ? QStringLiteral("1T") : QStringLiteral("ST"));
        xml::SetAttr(e, "d_apflg", share(shares.invoiced) ? QStringLiteral("Y") : QString());
        xml::SetAttr(e, "d_dpflg", share(shares.paid) ? QStringLiteral("Y") : QString());
        xml::SetAttr(e, "d_sender", QStringLiteral("Sender %1").arg(i));
        xml::SetAttr(e, "d_fromaddr", QStringLiteral("%1 Main St").arg(1 + i % 200));
        xml::SetAttr(e, "d_receiver", QStringLiteral("Receiver %1").arg(i));
        xml::SetAttr(e, "d_toaddr", QStringLiteral("%1 High St").arg(1 + i % 300));
        xml::SetAttr(e, "d_amount", hourly ? 60 + int(r.bounded(240)) : 1);
        const int chg = 1500 + int(r.bounded(20000));
        xml::SetAttr(e, "d_pay", chg * (50 + int(r.bounded(45))) / 100);
        xml::SetAttr(e, "d_chg", chg);
        xml::SetAttr(e, "d_dlevy", int(r.bounded(300)));
        xml::SetAttr(e, "d_levy", QStringLiteral("%1.%2").arg(r.bounded(400)).arg(r.bounded(10)));
        xml::SetAttr(e, "wtpu", int(r.bounded(4)) * 5);
        xml::SetAttr(e, "wtdel", int(r.bounded(3)) * 5);
        xml::SetAttr(e, "d_blink", share(shares.blink) ? 1 : 0);
        server.db.run(QStringLiteral("INSERT INTO dockets(day, doc, driv, xml) VALUES(?,?,?,?)"),
                        {dn, first + i, drno, QString::fromStdString(xml::Text(e))});
    }
    server.db.exec(QStringLiteral("COMMIT"));
}

void ControlGenerateDockets(Command &c)
{
    DocketShares shares;
    shares.invoiced = c.attrInt("invoiced");
    shares.paid = c.attrInt("paid");
    shares.blink = c.attrInt("blink");
    shares.hourly = c.attrInt("hourly");
    shares.pod = c.attrInt("pod");
    GenerateDockets(c.server, c.attrInt("count", 100), qMax(1, c.attrInt("days", 60)), c.attrInt("first", 200001),
                    c.attrInt("seed", 1), shares);
    c.success();
}

// Test control: <driverdockets drno=".." daysago=".." count=".." blink=".."/>
// adds `count` dockets of one driver on one earlier day (the first `blink`
// of them linked to another docket), for searches over several pages.
void ControlDriverDockets(Command &c)
{
    const int drno = c.attrInt("drno");
    const QDate day = QDate::currentDate().addDays(-c.attrInt("daysago", 1));
    const int dn = (day.year() - 1900) * 10000 + day.month() * 100 + day.day();
    const int count = c.attrInt("count", 1), blink = c.attrInt("blink", 0);
    auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("ddMMyyyyHHmmss")); };
    c.server.db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        const QDateTime booked(day, QTime(6, 0).addSecs(i * 60));
        pugi::xml_document doc;
        pugi::xml_node r = doc.append_child("record");
        xml::SetAttr(r, "d_doc", 70001 + i);
        xml::SetAttr(r, "d_docday", dn);
        xml::SetAttr(r, "d_driv", drno);
        xml::SetAttr(r, "d_userno", QStringLiteral("T%1").arg(i));
        xml::SetAttr(r, "d_bookedfor", stamp(booked));
        xml::SetAttr(r, "d_t_alloc", stamp(booked.addSecs(300)));
        xml::SetAttr(r, "d_t_pu", stamp(booked.addSecs(900)));
        xml::SetAttr(r, "d_t_del", stamp(booked.addSecs(3600)));
        xml::SetAttr(r, "d_client", QStringLiteral("ACME"));
        xml::SetAttr(r, "d_custname", QStringLiteral("Acme Engineering"));
        xml::SetAttr(r, "d_from", QStringLiteral("RICHMOND"));
        xml::SetAttr(r, "d_to", QStringLiteral("CARLTON"));
        xml::SetAttr(r, "d_rate", QStringLiteral("ST"));
        xml::SetAttr(r, "d_amount", 1);
        xml::SetAttr(r, "d_pay", 1000 + i);
        xml::SetAttr(r, "d_blink", i < blink ? 1 : 0);
        c.server.db.run(QStringLiteral("INSERT INTO dockets(day, doc, driv, xml) VALUES(?,?,?,?)"),
                        {dn, 70001 + i, drno, QString::fromStdString(xml::Text(r))});
    }
    c.server.db.exec(QStringLiteral("COMMIT"));
    c.success();
}

void CreateJobDetailsTables(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS serverfiles(name TEXT PRIMARY KEY COLLATE NOCASE, bytes BLOB);"
        "DROP TABLE IF EXISTS dockets;"
        "CREATE TABLE dockets(recno INTEGER PRIMARY KEY AUTOINCREMENT, day INTEGER, doc INTEGER,"
        " driv INTEGER, xml TEXT);"));
    server.control.onClear([] {
        g_emptyDocketPage = false;
        g_failDocketPage = 0;
        g_noSectionDocketPage = 0;
    });
    // Dockets of the last 59 days, made afresh for the current day.
    const QDate today = QDate::currentDate();
    const char *const clients[] = {"ACME", "BLUEGUM", "CITYLAW", "DELTA", "EASTSIDE", "FRESHCO"};
    const char *const names[] = {"Acme Engineering", "Bluegum Florists", "City Law Partners", "Delta Printing",
                                 "Eastside Medical", "Fresh Co Produce"};
    const char *const subs[] = {"RICHMOND", "CARLTON", "FITZROY", "ST KILDA", "BRUNSWICK", "FOOTSCRAY", "DOCKLANDS"};
    const char *const rates[] = {"ST", "VIP", "2HR", "VAN", "1T"};
    auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("ddMMyyyyHHmmss")); };
    for (int i = 0; i < 36; ++i) {
        const QDate day = today.addDays(-(1 + (i * 59) / 36));
        const int dn = (day.year() - 1900) * 10000 + day.month() * 100 + day.day();
        const int book = i < 2 ? 100001 : 90001 + i;  // two earlier dockets share a live job number
        const QDateTime booked(day, QTime(7, 0).addSecs(i * 600));
        pugi::xml_document doc;
        pugi::xml_node r = doc.append_child("record");
        xml::SetAttr(r, "d_doc", book);
        xml::SetAttr(r, "d_docday", dn);
        xml::SetAttr(r, "d_basis", QStringLiteral("D"));
        xml::SetAttr(r, "d_userno", QStringLiteral("U%1").arg(5000 + i));
        xml::SetAttr(r, "d_driv", 1 + (i % 40));
        xml::SetAttr(r, "d_t_booked", stamp(booked));
        xml::SetAttr(r, "d_bookedfor", stamp(booked.addSecs(1800)));
        xml::SetAttr(r, "d_t_alloc", stamp(booked.addSecs(900)));
        xml::SetAttr(r, "d_t_pu", stamp(booked.addSecs(2400)));
        xml::SetAttr(r, "d_t_del", stamp(booked.addSecs(5400)));
        // One docket has a proof-of-delivery time; the rest carry 1970.
        xml::SetAttr(r, "d_t_pod", i == 5 ? stamp(booked.addSecs(5000)) : QStringLiteral("01011970000000"));
        xml::SetAttr(r, "d_client", QString::fromLatin1(clients[i % 6]));
        xml::SetAttr(r, "d_custname", QString::fromLatin1(names[i % 6]));
        xml::SetAttr(r, "d_from", QString::fromLatin1(subs[i % 7]));
        xml::SetAttr(r, "d_to", QString::fromLatin1(subs[(i + 3) % 7]));
        xml::SetAttr(r, "d_rate", QString::fromLatin1(rates[i % 5]));
        xml::SetAttr(r, "d_apflg", i % 3 == 0 ? QStringLiteral("Y") : QString());
        xml::SetAttr(r, "d_dpflg", i % 4 == 0 ? QStringLiteral("Y") : QString());
        xml::SetAttr(r, "d_sender", QStringLiteral("Sender %1").arg(i));
        xml::SetAttr(r, "d_fromaddr", QStringLiteral("%1 Main St").arg(i + 1));
        xml::SetAttr(r, "d_receiver", QStringLiteral("Receiver %1").arg(i));
        xml::SetAttr(r, "d_toaddr", QStringLiteral("%1 High St").arg(i + 10));
        xml::SetAttr(r, "d_amount", 1 + i % 4);
        xml::SetAttr(r, "d_pay", 1234 + i * 100);
        xml::SetAttr(r, "d_chg", 2050 + i * 150);
        // One docket is linked to another (not a job of its own).
        xml::SetAttr(r, "d_blink", i == 7 ? 3 : 0);
        server.db.run(QStringLiteral("INSERT INTO dockets(day, doc, driv, xml) VALUES(?,?,?,?)"),
                      {dn, book, 1 + (i % 40), QString::fromStdString(xml::Text(r))});
    }
    // The demo's closed work for the pricing summary: 60 days of dockets, with
    // more than 200 in the three days from 2 to 4 days ago (paged reads).
    if (!server.testMode) {
        DocketShares shares;
        shares.invoiced = 30;
        shares.paid = 20;
        shares.blink = 2;
        shares.hourly = 10;
        shares.pod = 50;
        GenerateDockets(server, 600, 60, 180001, 65, shares);
        GenerateDockets(server, 240, 3, 181001, 66, shares, 1);
    }
}

} // namespace

// The docket pages of qivpisam (called from IsamModule).
void DocketPage(ServerContext &server, Session *session, const pugi::xml_node &in, pugi::xml_node out)
{
    if (!session) {
        xml::SetAttr(out, "status", QStringLiteral("ERROR"));
        return;
    }
    const QString command = xml::Attr(in, "command").toLower();
    const int count = qMax(1, xml::AttrInt(in, "resultcount", 30));
    if (command == QLatin1String("search")) {
        const int from = JobStore::DayNumberFromDDMMYYYY(
            xml::Attr(xml::Child(xml::Child(in, "fromkey"), "d_fromdate"), "value"));
        const int to = JobStore::DayNumberFromDDMMYYYY(
            xml::Attr(xml::Child(xml::Child(in, "tokey"), "d_todate"), "value"));
        session->values[QStringLiteral("docket.from")] = from;
        session->values[QStringLiteral("docket.to")] = to;
        session->values[QStringLiteral("docket.pos")] = 0;
        // key "d_driv": one driver's dockets of the day range
        session->values[QStringLiteral("docket.driv")] =
            xml::Attr(in, "key").compare(QLatin1String("d_driv"), Qt::CaseInsensitive) == 0
                ? xml::Attr(xml::Child(xml::Child(in, "fromkey"), "d_driv"), "value").trimmed().toInt()
                : 0;
    } else if (command != QLatin1String("read") || !session->values.contains(QStringLiteral("docket.pos"))) {
        xml::SetAttr(out, "status", QStringLiteral("Not found"));
        return;
    }
    if (g_failDocketPage > 0 && --g_failDocketPage == 0) {
        xml::SetAttr(out, "status", QStringLiteral("ERROR"));
        return;
    }
    if (g_noSectionDocketPage > 0 && --g_noSectionDocketPage == 0) {
        out.parent().remove_child(out);
        return;
    }
    if (g_emptyDocketPage) {
        g_emptyDocketPage = false;
        xml::SetAttr(out, "status", QStringLiteral("Success"));
        return;
    }
    const int pos = session->values.value(QStringLiteral("docket.pos")).toInt();
    const int driv = session->values.value(QStringLiteral("docket.driv")).toInt();
    const QList<QVariantList> rows = server.db.select(
        QStringLiteral("SELECT xml FROM dockets WHERE day >= ? AND day <= ? AND (? = 0 OR driv = ?)"
                       " ORDER BY day, doc, recno LIMIT ? OFFSET ?"),
        {session->values.value(QStringLiteral("docket.from")), session->values.value(QStringLiteral("docket.to")),
         driv, driv, count, pos});
    if (rows.isEmpty()) {
        // The end of the range: a status other than "Success", which is all
        // the console reads.
        session->values.remove(QStringLiteral("docket.pos"));
        xml::SetAttr(out, "status", QStringLiteral("Not found"));
        return;
    }
    xml::SetAttr(out, "status", QStringLiteral("Success"));
    for (const QVariantList &r : rows) {
        pugi::xml_document d;
        const QByteArray text = r.value(0).toString().toUtf8();
        if (d.load_buffer(text.constData(), size_t(text.size())))
            out.append_copy(d.document_element());
    }
    session->values[QStringLiteral("docket.pos")] = pos + int(rows.size());
}

// "latejobs": the mark letters, delays and ETDs; refusals in the module's own
// form (command "ERROR" with `error`).
class LateJobsModule : public Module
{
public:
    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node qiv = reply.qiv();
        if (!request.xmlOk)
            return;
        for (pugi::xml_node in = request.root().first_child(); in; in = in.next_sibling()) {
            if (in.type() != pugi::node_element || xml::Is(in, "version"))
                continue;
            const QString element = QString::fromUtf8(in.name()).toLower();
            const bool delay = element == QLatin1String("delayjob") || element == QLatin1String("setetd");
            pugi::xml_node out = qiv.append_child(delay ? "delayjob" : in.name());
            const QString command = xml::Attr(in, "command");
            xml::SetAttr(out, "command", command.isEmpty() ? element : command);
            auto refuse = [&](const QString &why) {
                xml::SetAttr(out, "command", QStringLiteral("ERROR"));
                xml::SetAttr(out, "error", why);
            };
            if (auto r = server.control.takeRefusal(QStringLiteral("latejobs"), element, command)) {
                // The module's own refusal is command "ERROR"; another form
                // or STATUS word is given as scripted.
                if (r->form.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0
                    && r->status.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
                    refuse(r->reason);
                else
                    ApplyRefusal(*r, out);
                continue;
            }
            const int book = xml::AttrInt(in, "book");
            int day = JobStore::DayNumberFromDDMMYYYY(xml::Attr(in, "bday"));
            pugi::xml_document doc;
            // The late jobs window names the day the job was booked: a job
            // booked ahead is found on the first job day from then on.
            if (day > 0 && !JobStore::LoadDocument(server, book, day, doc) && JobStore::BookedDay(server, book, day) > 0)
                day = JobStore::BookedDay(server, book, day);
            else if (day > 0 && !JobStore::LoadDocument(server, book, day, doc)) {
                const QVariant later = server.db.scalar(
                    QStringLiteral("SELECT bday FROM bookings WHERE book=? AND bday>=? ORDER BY bday LIMIT 1"), {book, day});
                if (later.isValid() && !later.isNull())
                    day = later.toInt();
            }
            if (day <= 0 || !JobStore::LoadDocument(server, book, day, doc)) {
                refuse(QStringLiteral("Job %1 not found").arg(book));
                continue;
            }
            pugi::xml_document extras;
            JobRows::LoadExtras(server, book, day, extras);
            if (!extras.document_element())
                extras.append_child("extras");
            pugi::xml_node b = doc.document_element();
            if (element == QLatin1String("setmask") || element == QLatin1String("clearmask")) {
                QChar letter;
                if (command.compare(QLatin1String("CUSTOMER"), Qt::CaseInsensitive) == 0)
                    letter = u'c';
                else if (command.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) == 0)
                    letter = u'd';
                else if (command.compare(QLatin1String("JOBACTIONED"), Qt::CaseInsensitive) == 0)
                    letter = u'a';
                else if (command.compare(QLatin1String("PICKUP"), Qt::CaseInsensitive) == 0)
                    letter = u'y';
                else {
                    refuse(QStringLiteral("Unknown mark %1").arg(command));
                    continue;
                }
                QString flags = xml::Attr(b, "flags");
                if (element == QLatin1String("setmask")) {
                    if (!flags.contains(letter))
                        flags += letter;
                } else {
                    flags.remove(letter);
                }
                xml::SetAttr(b, "flags", flags);
            } else if (element == QLatin1String("delayjob")) {
                xml::SetAttr(b, "delaytime", xml::AttrInt(in, "minutes"));
            } else if (element == QLatin1String("setetd")) {
                // The minutes count from the job's ready time, or from its
                // booking time when it has none (the console's own reckoning),
                // in whole minutes with the seconds left over dropped: the ETD
                // asked for is the next whole minute from there.
                QDateTime from = JobRows::FromStoredTime(xml::Attr(b, "reqtime"));
                if (!from.isValid())
                    from = JobRows::FromStoredTime(xml::Attr(b, "btime"));
                if (!from.isValid())
                    from = QDateTime::currentDateTime();
                QDateTime etd = from.addSecs(60 * qint64(xml::AttrInt(in, "minutes")));
                if (const int seconds = etd.time().second(); seconds > 0)
                    etd = etd.addSecs(60 - seconds);
                xml::SetAttr(b, "etatime", JobRows::StoredTime(etd));
            } else {
                refuse(QStringLiteral("Unknown request %1").arg(element));
                continue;
            }
            JobRows::StoreAndPublish(server, book, day, b, extras.document_element());
            xml::SetAttr(out, "book", book);
            xml::SetAttr(out, "STATUS", QStringLiteral("SUCCESS"));
        }
    }
};

// "addsig": a file for a job, the XML root "sig" followed by the file's bytes.
class AddSigModule : public Module
{
public:
    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node out = reply.qiv().append_child("sig");
        if (auto r = server.control.takeRefusal(QStringLiteral("addsig"), QStringLiteral("sig"), QString())) {
            ApplyRefusal(*r, out);
            return;
        }
        const pugi::xml_node in = request.root();
        const int book = xml::AttrInt(in, "remoteId");
        const int day = JobStore::DayNumberFromDDMMYYYY(xml::Attr(in, "remoteDay"));
        pugi::xml_document doc;
        if (!request.xmlOk || day <= 0 || !JobStore::LoadDocument(server, book, day, doc) ||
            request.fileBytes.isEmpty()) {
            xml::SetAttr(out, "STATUS", QStringLiteral("ERROR"));
            xml::SetAttr(out, "error", QStringLiteral("Job %1 not found or no file").arg(book));
            return;
        }
        const bool pdf = xml::Attr(in, "pdf").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        const QString filename = xml::Attr(in, "filename");
        QString ext = filename.section(QLatin1Char('.'), -1).toLower();
        if (ext.isEmpty() || ext == filename.toLower())
            ext = pdf ? QStringLiteral("pdf") : QStringLiteral("jpg");
        const int id = 20000 + server.db.scalar(QStringLiteral("SELECT count(*) FROM binaryfiles")).toInt() + 1;
        server.db.run(QStringLiteral("INSERT OR REPLACE INTO binaryfiles(name, bytes) VALUES(?,?)"),
                      {QStringLiteral("photo%1.%2").arg(id).arg(ext), request.fileBytes});
        const QString text = QStringLiteral("Photo ID: %1\rName: %2\rFilename: %3\r")
                                 .arg(id)
                                 .arg(xml::Attr(in, "name").isEmpty() ? filename : xml::Attr(in, "name"), filename);
        pugi::xml_node b = doc.document_element();
        pugi::xml_node note = b.append_child("note");
        xml::SetAttr(note, "code", pdf ? QStringLiteral("PDF") : QStringLiteral("FIL"));
        xml::SetAttr(note, "name", request.session ? request.session->user : QString());
        xml::SetAttr(note, "id", id);
        xml::SetAttr(note, "time", QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
        note.append_child(pugi::node_pcdata).set_value(xml::Utf8(text).constData());
        pugi::xml_document extras;
        JobRows::LoadExtras(server, book, day, extras);
        if (!extras.document_element())
            extras.append_child("extras");
        JobRows::StoreAndPublish(server, book, day, b, extras.document_element());
        xml::SetAttr(out, "STATUS", QStringLiteral("SUCCESS"));
        xml::SetAttr(out, "id", id);
    }
};

TESTSERVER_MODULE("latejobs", LateJobsModule)
TESTSERVER_MODULE("addsig", AddSigModule)
TESTSERVER_INIT("jobdetails", CreateJobDetailsTables)
TESTSERVER_COMMAND("despatch", "job", "box", Box)
TESTSERVER_COMMAND("despatch", "job", "movebox", MoveBox)
TESTSERVER_COMMAND("despatch", "job", "unbox", Unbox)
TESTSERVER_COMMAND("despatch", "job", "autobox", AutoBox)
TESTSERVER_COMMAND("despatch", "track", "query", TrackQuery)
TESTSERVER_COMMAND("despatch", "asset", "remove", AssetRemove)
TESTSERVER_COMMAND("despatch", "photo", "delete", PhotoDelete)
TESTSERVER_COMMAND("despatch", "pdf", "", Pdf)
TESTSERVER_COMMAND("qivpbinaryfiles", "loadfile", "", LoadFile)
TESTSERVER_COMMAND("testcontrol", "docketpage", "", ControlDocketPage)
TESTSERVER_COMMAND("testcontrol", "generatedockets", "", ControlGenerateDockets)
TESTSERVER_COMMAND("testcontrol", "driverdockets", "", ControlDriverDockets)

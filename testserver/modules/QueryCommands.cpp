// The query store: threads of messages between despatch, bookings and the
// drivers. Table `queries` holds one row per thread (its latest message,
// `open` while it lives), `querymsgs` every message of every thread. Each
// open thread is one row of the pushed list "query", keyed by the thread id:
//   <query id subid fromoptr tooptr book bday msg time drno ownno opened mask
//          claimed blobid raised destination/>
// (bday in the form the thread was raised with; time and opened
// ddmmyyyyhhnnss; drno and ownno from the job). A closed thread is deleted
// from the list (the Delete carries the row).
//
// Requests (module "despatch", element "query"); each answers its `query`
// section and, right after it, a `job` section of its own with the same
// STATUS (the query dialogs read `job`). An unknown id answers STATUS
// "ERROR", ERROR "Query N not found".
// A refusal scripted for element "job" and the command (<refuse
// element="job" command="replyquery" reason="..."/>) refuses the next one.
//   newquery           a new thread (book with bday as the day number or
//                      yyyymmdd; the job must exist); "extras" (detail) keeps
//                      weight, pwait and dwait with the message; marks the
//                      booking's queriesExist; the `query` section has `id`
//   replyquery         a message on thread `id`; the thread stays open
//   replyandclosequery a message on thread `id`, then the thread closes
//   forwardquery       a message on thread `id`; status "0" closes it
//   handlequery        one or more elements, each closing thread `id` with
//                      its message
//   logquery           a thread logged with the job and closed at once (never
//                      on the list); the `query` section has `id`
//   uncomplete         id, subid (the message that closed it), book, bday:
//                      reopens the thread with its row from before that
//                      message, published again
//   history            book, bday (ddmmyyyy: the job day or its booking
//                      day), id: an XML declaration, then
//                      <qiv><history><query id subid fromoptr tooptr created
//                      msg raised destination/>...</history></qiv>, every
//                      message of every thread of the job (id -1: every
//                      thread); an empty history section when there is
//                      none (a refusal is scripted with <refuse>)
// Test control:
//   <queryreply sections="job"/>  until a reset, each query section is
//        answered by its `job` section alone, with no `query` section (the
//        form the query windows read); sections="both" goes back
//   <queryraise driver="N" book bday msg blobid time mask/>  a driver's device
//        raises a query ("Drv " + display number, raised 0, destination 2)
//   <queryraise bookings="1" fromoptr book bday msg time mask/>  bookings
//        raises one (raised 1, destination 2)
//   <queryraise despatch="1" fromoptr destination book bday msg time mask/>
//        a despatcher raises one to a driver (destination 0) or to
//        bookings (1) (raised 2)
//      (time ddmmyyyyhhnn, default now; the reply's section carries `id`)
// Demo: open queries of every kind (ids from 13500); --live raises a
// driver's query now and then.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "drivers/DriverStore.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "lists/PushedLists.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int FirstDemoId = 13500;
const QString QueryListName = QStringLiteral("query");

QString WireTime(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("ddMMyyyyhhmmss")) : QString();
}

QDateTime FromWire(const QString &t)
{
    if (t.length() == 12)
        return QDateTime::fromString(t, QStringLiteral("ddMMyyyyhhmm"));
    if (t.length() == 14)
        return QDateTime::fromString(t, QStringLiteral("ddMMyyyyhhmmss"));
    return {};
}

// The day number of a bday attribute: the day number itself, or yyyymmdd.
int DayOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.length() == 8 && JobRows::AllDigits(t) && t.toInt() > 20000000)
        return t.toInt() - 19000000;
    return JobRows::AllDigits(t) ? t.toInt() : 0;
}

void EnsureTables(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS queries(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday INTEGER,"
        " status INTEGER, tooptr TEXT, fromoptr TEXT, raised INTEGER, destination INTEGER, mask TEXT, msg TEXT);"
        "CREATE TABLE IF NOT EXISTS querymsgs(id INTEGER, subid INTEGER, fromoptr TEXT, tooptr TEXT,"
        " created TEXT, msg TEXT, raised INTEGER, destination INTEGER, extras TEXT);"));
    // The thread's own columns beside those the despatch commands first kept.
    QSet<QString> have;
    for (const QVariantList &r : server.db.select(QStringLiteral("PRAGMA table_info(queries)")))
        have.insert(r.at(1).toString().toLower());
    const char *const extra[][2] = {{"subid", "INTEGER DEFAULT 0"}, {"time", "TEXT"},     {"opened", "TEXT"},
                                    {"claimed", "TEXT"},           {"blobid", "INTEGER DEFAULT 0"},
                                    {"drno", "INTEGER DEFAULT 0"}, {"bdayform", "TEXT"}, {"open", "INTEGER DEFAULT 1"}};
    for (const auto &c : extra)
        if (!have.contains(QLatin1String(c[0])))
            server.db.exec(QStringLiteral("ALTER TABLE queries ADD COLUMN %1 %2").arg(QLatin1String(c[0]), QLatin1String(c[1])));
}

struct JobFacts {
    bool found = false;
    int driver = 0;
    QString ownno;
};

JobFacts FactsOf(ServerContext &server, int book, int day)
{
    JobFacts f;
    pugi::xml_document doc;
    if (book > 0 && day > 0 && JobStore::LoadDocument(server, book, day, doc)) {
        f.found = true;
        f.driver = xml::AttrInt(doc.document_element(), "allocatedTo");
        f.ownno = xml::Attr(doc.document_element(), "userno");
    }
    return f;
}

void Publish(ServerContext &server, int id)
{
    const auto rows = server.db.select(
        QStringLiteral("SELECT id, subid, fromoptr, tooptr, book, bdayform, msg, time, drno, opened, mask, claimed,"
                       " blobid, raised, destination, open, bday FROM queries WHERE id = ?"),
        {id});
    if (rows.isEmpty())
        return;
    const QVariantList &r = rows.first();
    if (!r.at(15).toBool()) {
        PushedLists::instance().remove(QueryListName, PushedLists::Key(id, 0));
        return;
    }
    const JobFacts job = FactsOf(server, r.at(4).toInt(), r.at(16).toInt());
    pugi::xml_document doc;
    pugi::xml_node q = doc.append_child("query");
    xml::SetAttr(q, "id", r.at(0).toLongLong());
    xml::SetAttr(q, "subid", r.at(1).toLongLong());
    xml::SetAttr(q, "fromoptr", r.at(2).toString());
    xml::SetAttr(q, "tooptr", r.at(3).toString());
    xml::SetAttr(q, "book", r.at(4).toLongLong());
    xml::SetAttr(q, "bday", r.at(5).toString().isEmpty() ? r.at(16).toString() : r.at(5).toString());
    xml::SetAttr(q, "msg", r.at(6).toString());
    xml::SetAttr(q, "time", r.at(7).toString());
    const int drno = r.at(8).toInt() > 0 ? r.at(8).toInt() : job.driver;
    if (drno > 0)
        xml::SetAttr(q, "drno", drno);
    xml::SetAttr(q, "ownno", job.ownno);
    xml::SetAttr(q, "opened", r.at(9).toString());
    xml::SetAttr(q, "mask", r.at(10).toString());
    xml::SetAttr(q, "claimed", r.at(11).toString());
    if (r.at(12).toInt() > 0)
        xml::SetAttr(q, "blobid", r.at(12).toLongLong());
    xml::SetAttr(q, "raised", r.at(13).toLongLong());
    xml::SetAttr(q, "destination", r.at(14).toLongLong());
    PushedLists::instance().insert(QueryListName, PushedLists::Key(id, 0), q);
}

struct Message {
    QString fromoptr, tooptr, msg, mask, extras;
    int raised = 0, destination = 0, drno = 0, blobid = 0;
    QDateTime time;
};

// A new thread with its first message; the thread id.
int OpenThread(ServerContext &server, int book, int day, const QString &bdayForm, int status, const Message &m,
               int id = 0, bool open = true)
{
    const QString t = WireTime(m.time);
    server.db.run(QStringLiteral("INSERT INTO queries(id, book, bday, status, tooptr, fromoptr, raised, destination,"
                                 " mask, msg, subid, time, opened, claimed, blobid, drno, bdayform, open)"
                                 " VALUES(?,?,?,?,?,?,?,?,?,?,0,?,?,'',?,?,?,?)"),
                  {id > 0 ? QVariant(id) : QVariant(), book, day, status, m.tooptr, m.fromoptr, m.raised,
                   m.destination, m.mask, m.msg, t, t, m.blobid, m.drno, bdayForm, open ? 1 : 0});
    const int newId = id > 0 ? id : int(server.db.lastInsertId());
    server.db.run(QStringLiteral("INSERT INTO querymsgs(id, subid, fromoptr, tooptr, created, msg, raised,"
                                 " destination, extras) VALUES(?,0,?,?,?,?,?,?,?)"),
                  {newId, m.fromoptr, m.tooptr, t, m.msg, m.raised, m.destination, m.extras});
    if (open)
        Publish(server, newId);
    return newId;
}

bool ThreadOpen(ServerContext &server, int id)
{
    return server.db.scalar(QStringLiteral("SELECT open FROM queries WHERE id = ?"), {id}).toInt() == 1;
}

// A further message on an open thread; it becomes the thread's row.
void AddMessage(ServerContext &server, int id, const Message &m, bool close)
{
    const int subid = server.db.scalar(QStringLiteral("SELECT MAX(subid) FROM querymsgs WHERE id = ?"), {id}).toInt() + 1;
    const QString t = WireTime(m.time);
    server.db.run(QStringLiteral("INSERT INTO querymsgs(id, subid, fromoptr, tooptr, created, msg, raised,"
                                 " destination, extras) VALUES(?,?,?,?,?,?,?,?,'')"),
                  {id, subid, m.fromoptr, m.tooptr, t, m.msg, m.raised, m.destination});
    server.db.run(QStringLiteral("UPDATE queries SET subid = ?, fromoptr = ?, tooptr = ?, msg = ?, time = ?,"
                                 " raised = ?, destination = ?, open = ? WHERE id = ?"),
                  {subid, m.fromoptr, m.tooptr, m.msg, t, m.raised, m.destination, close ? 0 : 1, id});
    Publish(server, id);
}

Message FromRequest(const Command &c)
{
    Message m;
    m.fromoptr = c.attr("fromoptr");
    m.tooptr = c.attr("tooptr");
    m.msg = c.attr("msg");
    m.mask = c.attr("mask");
    m.raised = c.attrInt("raised");
    m.destination = c.attrInt("destination");
    m.time = QDateTime::currentDateTime();
    return m;
}

// Each query section answered by its `job` section alone (test control
// "queryreply").
bool g_jobSectionsOnly = false;

// The dialogs judge the `job` section that answers this query section: the
// one right after its `query` section, or the section itself renamed when
// the query sections are answered in `job` sections alone.
pugi::xml_node JobSection(Command &c)
{
    if (g_jobSectionsOnly) {
        c.out.set_name("job");
        return c.out;
    }
    pugi::xml_node next = c.out.next_sibling();
    if (next && xml::Is(next, "job"))
        return next;
    return c.reply.qiv().insert_child_after("job", c.out);
}

void Succeed(Command &c)
{
    c.success();
    xml::SetAttr(JobSection(c), "STATUS", QStringLiteral("SUCCESS"));
}

void RefuseQuery(Command &c, const QString &reason)
{
    c.fail(reason);
    pugi::xml_node job = JobSection(c);
    xml::SetAttr(job, "STATUS", QStringLiteral("ERROR"));
    if (!job.attribute("ERROR"))
        job.append_attribute("ERROR") = reason.toUtf8().constData();
}

// A refusal scripted for the job section of this command; true when refused.
bool Scripted(Command &c)
{
    if (auto refusal = c.server.control.takeRefusal(c.module, QStringLiteral("job"), c.attr("command"))) {
        RefuseQuery(c, refusal->reason);
        return true;
    }
    return false;
}

// The thread named by the request's `id`; false (refused) when none is open.
bool OpenId(Command &c, int &id)
{
    id = c.attrInt("id");
    if (ThreadOpen(c.server, id))
        return true;
    RefuseQuery(c, QStringLiteral("Query %1 not found").arg(id));
    return false;
}

void NewQuery(Command &c)
{
    if (Scripted(c))
        return;
    const QString form = c.attr("bday").trimmed();
    const int book = c.attrInt("book");
    // A query raised on the job's booking day names the job by that date.
    const int day = DayOf(form) > 0 ? JobStore::BookedDay(c.server, book, DayOf(form)) : 0;
    pugi::xml_document booking;
    if (day <= 0 || !JobStore::LoadDocument(c.server, book, day, booking)) {
        RefuseQuery(c, QStringLiteral("Job %1 not found").arg(book));
        return;
    }
    pugi::xml_document extras;
    JobRows::LoadExtras(c.server, book, day, extras);
    if (!extras.document_element())
        extras.append_child("extras");
    xml::SetAttr(booking.document_element(), "queriesExist", QStringLiteral("true"));
    JobRows::StoreAndPublish(c.server, book, day, booking.document_element(), extras.document_element());
    Message m = FromRequest(c);
    if (c.attr("detail").compare(QLatin1String("extras"), Qt::CaseInsensitive) == 0)
        m.extras = QStringLiteral("weight=%1;pwait=%2;dwait=%3").arg(c.attr("weight"), c.attr("pwait"), c.attr("dwait"));
    const int id = OpenThread(c.server, book, day, form, c.attrInt("status"), m);
    xml::SetAttr(c.out, "id", id);
    Succeed(c);
}

void ReplyQuery(Command &c)
{
    int id = 0;
    if (Scripted(c) || !OpenId(c, id))
        return;
    AddMessage(c.server, id, FromRequest(c), false);
    Succeed(c);
}

void ReplyAndClose(Command &c)
{
    int id = 0;
    if (Scripted(c) || !OpenId(c, id))
        return;
    AddMessage(c.server, id, FromRequest(c), true);
    Succeed(c);
}

void ForwardQuery(Command &c)
{
    int id = 0;
    if (Scripted(c) || !OpenId(c, id))
        return;
    AddMessage(c.server, id, FromRequest(c), c.attr("status").trimmed() == QLatin1String("0"));
    Succeed(c);
}

void HandleQuery(Command &c)
{
    int id = 0;
    if (Scripted(c) || !OpenId(c, id))
        return;
    AddMessage(c.server, id, FromRequest(c), true);
    Succeed(c);
}

void LogQuery(Command &c)
{
    if (Scripted(c))
        return;
    const QString form = c.attr("bday").trimmed();
    const int book = c.attrInt("book");
    const int day = DayOf(form) > 0 ? JobStore::BookedDay(c.server, book, DayOf(form)) : 0;
    if (day <= 0) {
        RefuseQuery(c, QStringLiteral("Job %1 not found").arg(book));
        return;
    }
    const int id = OpenThread(c.server, book, day, form, c.attrInt("status"), FromRequest(c), 0, false);
    xml::SetAttr(c.out, "id", id);
    Succeed(c);
}

// Reopens a closed thread: its row as it was before message `subid` closed
// it is published again.
void Uncomplete(Command &c)
{
    if (Scripted(c))
        return;
    const int id = c.attrInt("id");
    const int subid = c.attrInt("subid");
    const auto before = c.server.db.select(
        QStringLiteral("SELECT subid, fromoptr, tooptr, created, msg, raised, destination FROM querymsgs"
                       " WHERE id = ? AND subid < ? ORDER BY subid DESC LIMIT 1"),
        {id, subid});
    if (c.server.db.select(QStringLiteral("SELECT id FROM queries WHERE id = ?"), {id}).isEmpty()) {
        RefuseQuery(c, QStringLiteral("Query %1 not found").arg(id));
        return;
    }
    if (!before.isEmpty()) {
        const QVariantList &m = before.first();
        c.server.db.run(QStringLiteral("UPDATE queries SET subid = ?, fromoptr = ?, tooptr = ?, time = ?, msg = ?,"
                                       " raised = ?, destination = ? WHERE id = ?"),
                        {m.at(0), m.at(1), m.at(2), m.at(3), m.at(4), m.at(5), m.at(6), id});
    }
    c.server.db.run(QStringLiteral("UPDATE queries SET open = 1 WHERE id = ?"), {id});
    Publish(c.server, id);
    xml::SetAttr(c.out, "id", id);
    Succeed(c);
}

void History(Command &c)
{
    const int book = c.attrInt("book");
    // Threads under the job day or under its booking day (a raised query may
    // carry the date it was booked).
    const int asked = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    const int stored = JobStore::BookedDay(c.server, book, asked);
    const int day = stored > 0 ? stored : asked;
    const int id = c.attrInt("id");
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT m.id, m.subid, m.fromoptr, m.tooptr, m.created, m.msg, m.raised, m.destination"
                       " FROM querymsgs m JOIN queries q ON q.id = m.id WHERE q.book = ? AND (q.bday = ? OR q.bday = ?)"
                       " AND (? = -1 OR q.id = ?) ORDER BY m.created, m.id, m.subid"),
        {book, day, asked, id, id});
    // The whole reply is this document: a declaration, then the root.
    c.drop();
    pugi::xml_document &doc = c.reply.doc;
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "windows-1252";
    pugi::xml_node root = doc.append_child("qiv");
    pugi::xml_node list = root.append_child("history");
    for (const QVariantList &r : rows) {
        pugi::xml_node q = list.append_child("query");
        xml::SetAttr(q, "id", r.at(0).toLongLong());
        xml::SetAttr(q, "subid", r.at(1).toLongLong());
        xml::SetAttr(q, "fromoptr", r.at(2).toString());
        xml::SetAttr(q, "tooptr", r.at(3).toString());
        xml::SetAttr(q, "created", r.at(4).toString());
        xml::SetAttr(q, "msg", r.at(5).toString());
        xml::SetAttr(q, "raised", r.at(6).toLongLong());
        xml::SetAttr(q, "destination", r.at(7).toLongLong());
    }
}

QString DriverSender(ServerContext &server, int driver)
{
    QString shown = DriverStore::DisplayNumber(server, driver);
    return QStringLiteral("Drv ") + (shown.isEmpty() ? QString::number(driver) : shown);
}

void ControlRaise(Command &c)
{
    Message m;
    m.msg = c.attr("msg");
    m.mask = c.attr("mask");
    m.time = xml::HasAttr(c.in, "time") ? FromWire(c.attr("time")) : QDateTime::currentDateTime();
    m.destination = 2;
    if (c.attrInt("bookings") == 1) {
        m.raised = 1;
        m.fromoptr = c.attr("fromoptr").isEmpty() ? QStringLiteral("bookings") : c.attr("fromoptr");
    } else if (c.attrInt("despatch") == 1) {
        m.raised = 2;
        m.destination = std::clamp(c.attrInt("destination"), 0, 2);
        m.fromoptr = c.attr("fromoptr").isEmpty() ? QStringLiteral("despatch") : c.attr("fromoptr");
    } else {
        m.raised = 0;
        m.drno = c.attrInt("driver");
        m.fromoptr = DriverSender(c.server, m.drno);
        m.blobid = c.attrInt("blobid");
    }
    const QString form = c.attr("bday").trimmed();
    const int id = OpenThread(c.server, c.attrInt("book"), DayOf(form), form, 1, m);
    xml::SetAttr(c.out, "id", id);
    c.success();
}

void SeedDemo(ServerContext &server)
{
    const QDateTime now = QDateTime::currentDateTime();
    const int today = JobStore::DayNumberFromDDMMYYYY(now.toString(QStringLiteral("ddMMyyyy")));
    // Today's jobs, the allocated ones first (a driver's query is about his job).
    QList<QPair<int, int>> jobs;  // book, driver
    for (const QVariantList &r : server.db.select(
             QStringLiteral("SELECT book FROM bookings WHERE bday = ? ORDER BY book LIMIT 80"), {today})) {
        const JobFacts f = FactsOf(server, r.at(0).toInt(), today);
        jobs.append({r.at(0).toInt(), f.driver});
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return (a.second > 0) > (b.second > 0); });
    const auto job = [&](int i) { return i < jobs.size() ? jobs.at(i) : QPair<int, int>(0, 0); };
    int id = FirstDemoId;
    const auto at = [&](int minutesAgo) { return now.addSecs(-60 * minutesAgo); };
    const auto driverQuery = [&](int i, const QString &msg, int minutesAgo, int blobid = 0) {
        const auto [book, driver] = job(i);
        const int drv = driver > 0 ? driver : 3 + i;
        Message m{DriverSender(server, drv), QString(), msg, QString(), QString(), 0, 2, drv, blobid, at(minutesAgo)};
        return OpenThread(server, book, book > 0 ? today : 0, book > 0 ? QString::number(today) : QString(), 1, m,
                          id++);
    };
    const auto bookingsQuery = [&](int i, const QString &from, const QString &msg, int minutesAgo,
                                   const QString &mask = QString()) {
        const int book = job(i).first;
        Message m{from, QString(), msg, mask, QString(), 1, 2, 0, 0, at(minutesAgo)};
        return OpenThread(server, book, today, QString::number(today), 1, m, id++);
    };
    // Drivers' questions (one with the photo the signature files serve).
    driverQuery(0, QStringLiteral("Customer not in, leave at the door?"), 52);
    driverQuery(1, QStringLiteral("Goods damaged on pickup, photo attached"), 44, 8001);
    driverQuery(2, QStringLiteral("Loading dock closed, where do I go?"), 31);
    driverQuery(3, QStringLiteral("Two extra pallets here, take them too?"), 17);
    // A driver's query on no job, a log-off request and a status report.
    {
        Message m{DriverSender(server, 14), QString(), QStringLiteral("Fuel card declined at the servo"), QString(),
                  QString(), 0, 2, 14, 0, at(26)};
        OpenThread(server, 0, 0, QString(), 1, m, id++);
        m = Message{DriverSender(server, 19), QString(), QStringLiteral("!REQLOGOFF!"), QString(), QString(), 0, 2, 19, 0,
                    at(9)};
        OpenThread(server, 0, 0, QString(), 1, m, id++);
        m = Message{DriverSender(server, 20), QString(), QStringLiteral("Unit Status: battery 64%, GPS fix, app 4.2"),
                    QString(), QString(), 0, 2, 20, 0, at(6)};
        OpenThread(server, 0, 0, QString(), 1, m, id++);
    }
    // Bookings' questions, one in the yyyymmdd form.
    bookingsQuery(4, QStringLiteral("maria"), QStringLiteral("Customer asks for an ETA"), 48);
    bookingsQuery(5, QStringLiteral("maria"), QStringLiteral("URGENT customer wants proof of delivery"), 38);
    bookingsQuery(6, QStringLiteral("tom"), QStringLiteral("Can the driver call the receiver first?"), 22);
    {
        const int book = job(7).first;
        Message m{QStringLiteral("tom"), QString(), QStringLiteral("Receiver closes at 4, can we make it?"), QString(),
                  QString(), 1, 2, 0, 0, at(15)};
        OpenThread(server, book, today, QString::number(today + 19000000), 1, m, id++);
    }
    // Despatch's own, awaiting the drivers' and bookings' answers.
    {
        const auto [book, driver] = job(8);
        Message m{QStringLiteral("sarah"), QString::number(driver), QStringLiteral("Are you still at the pickup?"),
                  QString(), QString(), 2, 0, 0, 0, at(12)};
        OpenThread(server, book, today, QString::number(today), 1, m, id++);
        m = Message{QStringLiteral("sarah"), QString(), QStringLiteral("Please confirm the delivery address"), QString(),
                    QString(), 2, 1, 0, 0, at(35)};
        OpenThread(server, job(9).first, today, QString::number(today), 1, m, id++);
        m = Message{QStringLiteral("sarah"), QString(), QStringLiteral("Check the rate on this one"), QString(), QString(),
                    2, 2, 0, 0, at(64)};
        OpenThread(server, job(10).first, today, QString::number(today), 1, m, id++);
    }
    // A claimed one, and a reminder to tell the customer of extra charges.
    {
        const int claimed = bookingsQuery(11, QStringLiteral("maria"), QStringLiteral("Customer disputes the waiting time"), 58);
        server.db.run(QStringLiteral("UPDATE queries SET claimed = 'tom' WHERE id = ?"), {claimed});
        Publish(server, claimed);
        bookingsQuery(12, QStringLiteral("sarah"), QStringLiteral("Notify Customer of Extra Charges"), 4,
                      QStringLiteral("N"));
    }
    // A driver's question already answered once.
    {
        const int thread = driverQuery(13, QStringLiteral("Which door for the delivery?"), 70);
        const auto [book, driver] = job(13);
        Message reply{QStringLiteral("sarah"), QString::number(driver), QStringLiteral("Rear door, ring the bell"),
                      QString(), QString(), 2, 0, 0, 0, at(66)};
        AddMessage(server, thread, reply, false);
        Message again{DriverSender(server, driver > 0 ? driver : 16), QString(), QStringLiteral("Nobody answers the bell"),
                      QString(), QString(), 0, 2, 0, 0, at(60)};
        AddMessage(server, thread, again, false);
    }
    // Closed threads of a job's history, the last ending in a deletion.
    for (int k = 0; k < 2; ++k) {
        const int thread = bookingsQuery(14, QStringLiteral("maria"), k == 0 ? QStringLiteral("Is this job booked twice?")
                                                                                : QStringLiteral("Customer rang again"),
                                         120 - 20 * k);
        Message last{QStringLiteral("sarah"), QStringLiteral("maria"),
                     k == 0 ? QStringLiteral("No, one job only") : QStringLiteral("**** DELETED BY sarah ****"), QString(),
                     QString(), 2, k == 0 ? 1 : 3, 0, 0, at(110 - 20 * k)};
        AddMessage(server, thread, last, true);
    }
}

void ControlQueryReply(Command &c)
{
    g_jobSectionsOnly = c.attr("sections").compare(QLatin1String("job"), Qt::CaseInsensitive) == 0;
    c.success();
}

void InitQueries(ServerContext &server)
{
    server.control.onClear([] { g_jobSectionsOnly = false; });
    EnsureTables(server);
    if (server.seeding) {
        SeedDemo(server);
    } else {
        for (const QVariantList &r : server.db.select(QStringLiteral("SELECT id FROM queries WHERE open = 1 ORDER BY id")))
            Publish(server, r.at(0).toInt());
    }
    if (server.liveMode) {
        auto *timer = new QTimer(&server);
        QObject::connect(timer, &QTimer::timeout, &server, [&server] {
            static const char *const texts[] = {"Running 10 minutes late", "Gate locked, please call the customer",
                                                "Need a second person for this one", "Is there a different contact?"};
            QRandomGenerator &r = *QRandomGenerator::global();
            const int driver = 1 + int(r.bounded(20));
            Message m{DriverSender(server, driver), QString(), QString::fromLatin1(texts[r.bounded(4)]), QString(),
                      QString(), 0, 2, driver, 0, QDateTime::currentDateTime()};
            OpenThread(server, 0, 0, QString(), 1, m);
        });
        timer->start(server.liveStepMs * 23);
    }
}

} // namespace

TESTSERVER_INIT("queries", InitQueries)
TESTSERVER_COMMAND("despatch", "query", "newquery", NewQuery)
TESTSERVER_COMMAND("despatch", "query", "replyquery", ReplyQuery)
TESTSERVER_COMMAND("despatch", "query", "replyandclosequery", ReplyAndClose)
TESTSERVER_COMMAND("despatch", "query", "forwardquery", ForwardQuery)
TESTSERVER_COMMAND("despatch", "query", "handlequery", HandleQuery)
TESTSERVER_COMMAND("despatch", "query", "history", History)
TESTSERVER_COMMAND("despatch", "query", "logquery", LogQuery)
TESTSERVER_COMMAND("despatch", "query", "uncomplete", Uncomplete)
TESTSERVER_COMMAND("testcontrol", "queryraise", "", ControlRaise)
TESTSERVER_COMMAND("testcontrol", "queryreply", "", ControlQueryReply)

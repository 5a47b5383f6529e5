// The despatch commands of the job lists and the allocation road, on the
// stored bookings: each change is stored and published on "joblist".
//
//   job preallocate       sets the driver, clears the allocation time; a
//                         (driver, customer) pair of the bans table is refused
//                         unless override="true"
//   job confirm           allocates: refused when the job is pre-allocated to
//   job confirmoroverride another driver ("confirm" only); timea = the sent
//   job override          time; ALERT carries the customer's alert text
//   job split / move      second driver / another driver
//   job deallocate        clears driver, driver2 and timea
//   job vehicle, despatchnote, pickup, unpickup, setstatus, pod
//   query newquery        stored in `queries`
//   cor add               the payload record, stored whole in `cor`
//   listnotes             the job's notes: booking notes and notes added
//                         through "notes"
//   drhours today         `started` (the driver's start today) and `mins`
//
// Job days: "ddmmyyyy" on `job` sections; the day number on `query`, `cor`
// and `listnotes`. The other form finds no job ("Job N not found").
//
// Demo rules (data folder "despatchrules.xml", read when the state is new):
// bans, customer alerts, driver hours and the values of the drivers that
// trip the driver rules. Test control:
//   <drhours drno="N" mins="M" started="ddmmyyyyhhnn|none"/>  the next drhours replies
//   <ban driver="N" customer="C"/>, <alert customer="C" text="..."/>
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "lists/PushedLists.h"

#include <QDate>
#include <QDateTime>

namespace {

bool AllDigits(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (QChar ch : t)
        if (!ch.isDigit())
            return false;
    return true;
}

// The day of a `job` section: "ddmmyyyy" only; -1 otherwise.
int TextDay(const Command &c)
{
    const QString t = c.attr("bday").trimmed();
    return t.length() == 8 && AllDigits(t) ? JobStore::DayNumberFromDDMMYYYY(t) : -1;
}

// The day number of a `query`, `cor` or `listnotes` section; -1 otherwise.
int NumberDay(const Command &c)
{
    const QString t = c.attr("bday").trimmed();
    return t.length() != 8 && AllDigits(t) ? t.toInt() : -1;
}

struct Job
{
    int book = 0;
    int day = 0;
    pugi::xml_document booking;
    pugi::xml_document extras;
    pugi::xml_node b() const { return booking.document_element(); }
    pugi::xml_node x()
    {
        if (!extras.document_element())
            extras.append_child("extras");
        return extras.document_element();
    }
};

bool Find(Command &c, int day, Job &job)
{
    job.book = c.attrInt("book");
    job.day = day;
    if (day > 0 && JobStore::LoadDocument(c.server, job.book, day, job.booking)) {
        JobRows::LoadExtras(c.server, job.book, day, job.extras);
        return true;
    }
    c.fail(QStringLiteral("Job %1 not found").arg(job.book));
    return false;
}

void Save(Command &c, Job &job)
{
    JobRows::StoreAndPublish(c.server, job.book, job.day, job.b(), job.x());
}

void Remove(pugi::xml_node n, const char *name)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (QString::fromUtf8(a.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            n.remove_attribute(a);
            return;
        }
}

QString StoredNow()
{
    return JobRows::StoredTime(QDateTime::currentDateTime());
}

// "ddmmyyyyhhnn[ss]" as the stored form; empty when unreadable.
QString StoredFromAttr(const QString &t)
{
    if (t.length() < 12 || !AllDigits(t))
        return QString();
    const QDateTime d(QDate(t.mid(4, 4).toInt(), t.mid(2, 2).toInt(), t.left(2).toInt()),
                      QTime(t.mid(8, 2).toInt(), t.mid(10, 2).toInt(), t.length() >= 14 ? t.mid(12, 2).toInt() : 0));
    return d.isValid() ? JobRows::StoredTime(d) : QString();
}

int Driver(const Job &job)
{
    return xml::AttrInt(job.b(), "allocatedTo");
}

bool Banned(ServerContext &server, int driver, const QString &customer)
{
    return server.db.scalar(QStringLiteral("SELECT count(*) FROM bans WHERE driver=? AND upper(customer)=upper(?)"),
                            {driver, customer.trimmed()})
               .toInt()
           > 0;
}

void Preallocate(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    const int driver = c.attrInt("driver");
    const bool override = c.attr("override").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QString cust = xml::Attr(job.b(), "cust");
    if (!override && Banned(c.server, driver, cust))
        return c.fail(QStringLiteral("Driver %1 is banned from customer %2").arg(driver).arg(cust));
    xml::SetAttr(job.b(), "allocatedTo", driver);
    Remove(job.b(), "atime");
    Save(c, job);
    c.success();
}

void Confirm(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    const int driver = c.attrInt("driver");
    const QString word = c.attr("command").toLower();
    if (word == QLatin1String("confirm") && Driver(job) != driver)
        return c.fail(QStringLiteral("Job %1 is not pre-allocated to driver %2").arg(job.book).arg(driver));
    QString at = StoredFromAttr(c.attr("time"));
    if (at.isEmpty())
        at = StoredNow();
    xml::SetAttr(job.b(), "allocatedTo", driver);
    xml::SetAttr(job.b(), "atime", at);
    xml::SetAttr(job.b(), "allocby", c.attr("optr"));
    Save(c, job);
    const QString alert = c.server.db
                              .scalar(QStringLiteral("SELECT text FROM alerts WHERE upper(customer)=upper(?)"),
                                      {xml::Attr(job.b(), "cust").trimmed()})
                              .toString();
    c.success();
    if (!alert.isEmpty())
        xml::SetAttr(c.out, "ALERT", alert);
}

void Split(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    const int driver = c.attrInt("driver"), driver2 = c.attrInt("driver2");
    if (xml::AttrInt(job.b(), "driver2") > 0)
        return c.fail(QStringLiteral("Job %1 is already split").arg(job.book));
    if (driver != Driver(job))
        return c.fail(QStringLiteral("Job %1 is not allocated to driver %2").arg(job.book).arg(driver));
    if (driver2 <= 0 || driver2 == driver)
        return c.fail(QStringLiteral("Job %1 cannot be split with its own driver").arg(job.book));
    xml::SetAttr(job.b(), "driver2", driver2);
    if (xml::HasAttr(c.in, "dperc"))
        xml::SetAttr(job.b(), "splitperc", c.attrInt("dperc"));
    Save(c, job);
    c.success();
}

void Move(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    const int driver = c.attrInt("driver"), driver2 = c.attrInt("driver2");
    if (driver != Driver(job))
        return c.fail(QStringLiteral("Job %1 is not allocated to driver %2").arg(job.book).arg(driver));
    if (driver2 <= 0)
        return c.fail(QStringLiteral("Job %1 cannot be moved to driver %2").arg(job.book).arg(driver2));
    xml::SetAttr(job.b(), "allocatedTo", driver2);
    Save(c, job);
    c.success();
}

void Deallocate(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (xml::HasAttr(c.in, "driver") && c.attrInt("driver") != Driver(job))
        return c.fail(QStringLiteral("Job %1 is not allocated to driver %2").arg(job.book).arg(c.attrInt("driver")));
    xml::SetAttr(job.b(), "allocatedTo", 0);
    xml::SetAttr(job.b(), "driver2", 0);
    Remove(job.b(), "atime");
    Save(c, job);
    c.success();
}

void SetBookingText(Command &c, const char *from, const char *to)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    xml::SetAttr(job.b(), to, c.attr(from));
    Save(c, job);
    c.success();
}

void Vehicle(Command &c)
{
    SetBookingText(c, "vehicle", "vehicle");
}

void DespatchNote(Command &c)
{
    SetBookingText(c, "despatchnote", "despnote");
}

void Pickup(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (c.attr("command").compare(QLatin1String("pickup"), Qt::CaseInsensitive) == 0)
        xml::SetAttr(job.b(), "ptime", StoredNow());
    else
        Remove(job.b(), "ptime");
    Save(c, job);
    c.success();
}

void SetStatus(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    xml::SetAttr(job.x(), "mstat", c.attr("status"));
    Save(c, job);
    c.success();
}

void Pod(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    xml::SetAttr(job.x(), "podt", c.attr("time"));
    xml::SetAttr(job.x(), "podname", c.attr("podname"));
    Save(c, job);
    c.success();
}

void NewQuery(Command &c)
{
    Job job;
    if (!Find(c, NumberDay(c), job))
        return;
    c.server.db.run(QStringLiteral("INSERT INTO queries(book, bday, status, tooptr, fromoptr, raised, destination,"
                                   " mask, msg) VALUES(?,?,?,?,?,?,?,?,?)"),
                    {job.book, job.day, c.attrInt("status"), c.attr("tooptr"), c.attr("fromoptr"), c.attrInt("raised"),
                     c.attrInt("destination"), c.attr("mask"), c.attr("msg")});
    xml::SetAttr(c.out, "id", c.server.db.lastInsertId());
    c.success();
}

void CorAdd(Command &c)
{
    Job job;
    if (!Find(c, NumberDay(c), job))
        return;
    c.server.db.run(QStringLiteral("INSERT INTO cor(book, bday, xml) VALUES(?,?,?)"),
                    {job.book, job.day, QString::fromStdString(xml::Text(c.in))});
    c.success();
}

void ListNotes(Command &c)
{
    Job job;
    if (!Find(c, NumberDay(c), job))
        return;
    for (pugi::xml_node n = job.b().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && xml::Is(n, "note")) {
            pugi::xml_node out = c.out.append_child("note");
            xml::SetAttr(out, "code", xml::Attr(n, "code"));
            out.text().set(n.text().get());
        }
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT code, note FROM notes WHERE book=? AND bday=? ORDER BY id"),
        {job.book, JobStore::DDMMYYYYFromDayNumber(job.day)});
    for (const auto &r : rows) {
        pugi::xml_node out = c.out.append_child("note");
        xml::SetAttr(out, "code", r.value(0).toString());
        out.text().set(r.value(1).toString().toUtf8().constData());
    }
    c.success();
}

// The driver's start today as the driver-position list shows it.
QString ListedStart(int drno)
{
    const QByteArray wire = PushedLists::instance().row(QStringLiteral("drloc"), PushedLists::Key(drno, 0));
    pugi::xml_document doc;
    if (wire.isEmpty() || !xml::Parse(wire, doc))
        return QString();
    return xml::Attr(doc.document_element(), "started");
}

void DriverHours(Command &c)
{
    const int drno = c.attrInt("drno");
    const auto rows = c.server.db.select(QStringLiteral("SELECT mins, started FROM drhours WHERE drno=?"), {drno});
    QString started = ListedStart(drno);
    int mins = 0;
    if (!rows.isEmpty()) {
        mins = rows.first().value(0).toInt();
        const QString s = rows.first().value(1).toString();
        if (s.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            started.clear();
        else if (!s.isEmpty())
            started = s;
    }
    if (started.isEmpty() && rows.isEmpty()
        && c.server.db.scalar(QStringLiteral("SELECT count(*) FROM drivers WHERE number=?"), {drno}).toInt() == 0)
        return c.fail(QStringLiteral("Driver %1 not found").arg(drno));
    xml::SetAttr(c.out, "drno", drno);
    xml::SetAttr(c.out, "started", started);
    xml::SetAttr(c.out, "mins", mins);
    c.success();
}

// ---- test control ----

void ControlDriverHours(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO drhours(drno, mins, started) VALUES(?,?,?)"),
                    {c.attrInt("drno"), c.attrInt("mins"), c.attr("started")});
    c.success();
}

void ControlBan(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT INTO bans(driver, customer) VALUES(?,?)"),
                    {c.attrInt("driver"), c.attr("customer")});
    c.success();
}

void ControlAlert(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO alerts(customer, text) VALUES(?,?)"),
                    {c.attr("customer"), c.attr("text")});
    c.success();
}

// ---- start-up ----

QString Ymd(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// Changes attributes of a stored driver record (and his top-up figures).
void ChangeDriver(ServerContext &server, const pugi::xml_node &rule)
{
    const int drno = xml::AttrInt(rule, "drno");
    const auto rows = server.db.select(QStringLiteral("SELECT seq, record, topup FROM drivers WHERE number=?"), {drno});
    if (rows.isEmpty())
        return;
    pugi::xml_document rec, top;
    const QByteArray r = rows.first().value(1).toString().toUtf8();
    const QByteArray t = rows.first().value(2).toString().toUtf8();
    if (!rec.load_buffer(r.constData(), size_t(r.size())))
        return;
    top.load_buffer(t.constData(), size_t(t.size()));
    pugi::xml_node record = rec.document_element();
    for (pugi::xml_attribute a = rule.first_attribute(); a; a = a.next_attribute()) {
        const QString name = QString::fromUtf8(a.name());
        QString value = QString::fromUtf8(a.value());
        if (name == QLatin1String("drno"))
            continue;
        if (value.startsWith(QLatin1String("today")))
            value = Ymd(QDate::currentDate().addDays(value.mid(5).toInt()));
        if (name == QLatin1String("daysworked")) {
            if (top.document_element())
                xml::SetAttr(top.document_element(), "daysworked", value);
            continue;
        }
        xml::SetAttr(record, name.toUtf8().constData(), value);
    }
    server.db.run(QStringLiteral("UPDATE drivers SET record=?, topup=? WHERE seq=?"),
                  {QString::fromStdString(xml::Text(record)),
                   top.document_element() ? QString::fromStdString(xml::Text(top.document_element())) : QString(),
                   rows.first().value(0)});
}

void InitRules(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS bans(driver INTEGER, customer TEXT);"
        "CREATE TABLE IF NOT EXISTS alerts(customer TEXT PRIMARY KEY, text TEXT);"
        "CREATE TABLE IF NOT EXISTS drhours(drno INTEGER PRIMARY KEY, mins INTEGER, started TEXT);"
        "CREATE TABLE IF NOT EXISTS queries(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday INTEGER,"
        " status INTEGER, tooptr TEXT, fromoptr TEXT, raised INTEGER, destination INTEGER, mask TEXT, msg TEXT);"
        "CREATE TABLE IF NOT EXISTS cor(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday INTEGER, xml TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("despatchrules.xml")), doc))
        return;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (xml::Is(n, "ban"))
            server.db.run(QStringLiteral("INSERT INTO bans(driver, customer) VALUES(?,?)"),
                          {xml::AttrInt(n, "driver"), xml::Attr(n, "customer")});
        else if (xml::Is(n, "alert"))
            server.db.run(QStringLiteral("INSERT OR REPLACE INTO alerts(customer, text) VALUES(?,?)"),
                          {xml::Attr(n, "customer"), xml::Attr(n, "text")});
        else if (xml::Is(n, "drhours"))
            server.db.run(QStringLiteral("INSERT OR REPLACE INTO drhours(drno, mins, started) VALUES(?,?,?)"),
                          {xml::AttrInt(n, "drno"), xml::AttrInt(n, "mins"), xml::Attr(n, "started")});
        else if (xml::Is(n, "driver"))
            ChangeDriver(server, n);
    }
}

} // namespace

// After the driver file ("drivers") and before the lists are built from it.
TESTSERVER_INIT("drivers-a-rules", InitRules)
TESTSERVER_COMMAND("despatch", "job", "preallocate", Preallocate)
TESTSERVER_COMMAND("despatch", "job", "confirm", Confirm)
TESTSERVER_COMMAND("despatch", "job", "confirmoroverride", Confirm)
TESTSERVER_COMMAND("despatch", "job", "override", Confirm)
TESTSERVER_COMMAND("despatch", "job", "split", Split)
TESTSERVER_COMMAND("despatch", "job", "move", Move)
TESTSERVER_COMMAND("despatch", "job", "deallocate", Deallocate)
TESTSERVER_COMMAND("despatch", "job", "vehicle", Vehicle)
TESTSERVER_COMMAND("despatch", "job", "despatchnote", DespatchNote)
TESTSERVER_COMMAND("despatch", "job", "pickup", Pickup)
TESTSERVER_COMMAND("despatch", "job", "unpickup", Pickup)
TESTSERVER_COMMAND("despatch", "job", "setstatus", SetStatus)
TESTSERVER_COMMAND("despatch", "job", "pod", Pod)
TESTSERVER_COMMAND("despatch", "query", "newquery", NewQuery)
TESTSERVER_COMMAND("despatch", "cor", "add", CorAdd)
TESTSERVER_COMMAND("despatch", "listnotes", "", ListNotes)
TESTSERVER_COMMAND("despatch", "drhours", "today", DriverHours)
TESTSERVER_COMMAND("testcontrol", "drhours", "", ControlDriverHours)
TESTSERVER_COMMAND("testcontrol", "ban", "", ControlBan)
TESTSERVER_COMMAND("testcontrol", "alert", "", ControlAlert)

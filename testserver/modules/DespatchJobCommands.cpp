// The despatch commands of the job lists and the allocation road, on the
// stored bookings: each change is stored and published on "joblist".
//
//   job preallocate       sets the driver, clears the allocation time; a
//                         (driver, customer) pair of the bans table is refused
//                         unless override="true"
//   job confirm           allocates: refused without a driver, and when the
//   job confirmoroverride job is pre-allocated to another driver ("confirm"
//                         only); timea = the sent
//   job override          time; a job waiting in a box ("B") is out of it;
//                         ALERT carries the customer's alert text
//   job split / move      second driver / another driver
//                         (confirm, move and boxallocate put the job sent on
//                         the driver's message log, "mobmess")
//   job deallocate        clears driver, driver2 and timea
//   job vehicle, despatchnote, pickup, unpickup, setstatus, pod
//   (query newquery: the query store, QueryCommands.cpp)
//   cor add               the payload record, stored whole in `cor`
//   listnotes             the job's notes: booking notes and notes added
//                         through "notes"; the section echoes book and bday
//                         (code, optr, stamp ddmmyyyyhhnn[ss], the text)
//   drhours today         `started` (the driver's start today) and `mins`
//   job complete          ctime = `time` (else now); usetimes="true" sets the
//                         pick-up and delivery times to `basetime`; the row
//                         moves from "joblist" to "complete"; refused when
//                         already completed
//   job futile            completed likewise, with futile="true" stored
//   job uncomplete        ctime cleared: back to "joblist"; "LOCKED" when the
//                         job's docket is locked
//   job cancel            cancelled="true" with the reason, docket flag and
//                         operator: the row is deleted from its list (the
//                         booking and its notes stay)
//   job switcharea        sa = movearea; refused for an allocated job
//   recommend             stored in `recommends`
//   job addsublatlong     the suburb's lat and long (company by code, else 0)
//   job boxpreallocate    a job in a box (box "B"): its onward driver
//                         (driver2) set; its first driver stays
//   job boxunpreallocate  driver2 0
//   job boxallocate       out of the box, driver, atime = `time`, dperc kept;
//                         bans as preallocate unless override="true"
//   job forcetobox        box "B", boxno = `boxno` + 1 (the row's box + 1)
//   asset add             a reference asset joins the booking
//   docketlock test       "LOCKED" for a job of `docketlocks`, else SUCCESS
//   job manifestmanifest  manid, manseq (-1: after the manifest's last job)
//   job manifestforcesequence  manseq
//   job manifestdeliverywindow mandws, mandwf
//   job manifestunmanifest     manid and manseq cleared
//                         (the manifest commands answer "LOCKED" for a
//                         locked docket)
//
// Job days: "ddmmyyyy" on `job` sections; the day number on `query`, `cor`,
// `listnotes`, `forcetobox` and `asset`. The other form finds no job ("Job N
// not found"). Uncomplete, docketlock and the manifest commands send the
// booking date: the job is found by its number and day, or by its number and
// the date of its booking time.
//
// Demo rules (data folder "despatchrules.xml", read when the state is new):
// bans, customer alerts, driver hours and the values of the drivers that
// trip the driver rules. Test control:
//   <drhours drno="N" mins="M" started="ddmmyyyyhhnn|none"/>  the next drhours replies
//   <ban driver="N" customer="C"/>, <alert customer="C" text="..."/>
//   <docketlock book="N" bday="day number" locked="0|1"/>  (bday: today)
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "lists/PushedLists.h"
#include "modules/DriverMessageLog.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <functional>

namespace {

using JobRows::AllDigits;
using JobRows::StoredFromAttr;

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

int Driver(const Job &job)
{
    return xml::AttrInt(job.b(), "allocatedTo");
}

// The job goes to the driver's device at `at` (stored form): his message log
// lists it.
void LogSent(Command &c, const Job &job, int driver, const QString &at)
{
    const QDateTime t = JobRows::FromStoredTime(at);
    LogDriverJob(c.server, DriverJobStep::Sent, driver, t.isValid() ? t : QDateTime::currentDateTime(), job.b(),
                 job.day, c.attr("optr"));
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
    if (driver <= 0)
        return c.fail(QStringLiteral("Job %1 has no driver to allocate it to").arg(job.book));
    if (word == QLatin1String("confirm") && Driver(job) != driver)
        return c.fail(QStringLiteral("Job %1 is not pre-allocated to driver %2").arg(job.book).arg(driver));
    QString at = StoredFromAttr(c.attr("time"));
    if (at.isEmpty())
        at = StoredNow();
    JobRows::Allocate(job.b(), driver, at, c.attr("optr"));
    Save(c, job);
    LogSent(c, job, driver, at);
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
    LogSent(c, job, driver2, StoredNow());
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
    xml::SetAttr(c.out, "book", job.book);
    xml::SetAttr(c.out, "bday", job.day);
    for (pugi::xml_node n = job.b().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && xml::Is(n, "note")) {
            pugi::xml_node out = c.out.append_child("note");
            xml::SetAttr(out, "code", xml::Attr(n, "code"));
            // The booking's note time is yyyymmddhhnnss; the list gives ddmmyyyyhhnnss.
            const QString t = xml::Attr(n, "time");
            xml::SetAttr(out, "optr", xml::Attr(n, "name"));
            xml::SetAttr(out, "stamp", t.length() >= 12 ? t.mid(6, 2) + t.mid(4, 2) + t.left(4) + t.mid(8) : QString());
            out.text().set(n.text().get());
        }
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT code, note, optr, time FROM notes WHERE book=? AND bday=? ORDER BY id"),
        {job.book, JobStore::DDMMYYYYFromDayNumber(job.day)});
    for (const auto &r : rows) {
        pugi::xml_node out = c.out.append_child("note");
        xml::SetAttr(out, "code", r.value(0).toString());
        xml::SetAttr(out, "optr", r.value(2).toString());
        xml::SetAttr(out, "stamp", r.value(3).toString());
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

// ---- the end of a job's life, its area ----

bool IsSet(const QString &storedTime)
{
    return !JobRows::FromStoredTime(storedTime).isNull();
}

bool Stops(pugi::xml_node b, const std::function<void(pugi::xml_node, bool pickup)> &f)
{
    bool any = false;
    for (pugi::xml_node c = b.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (xml::Is(c, "puaddress") || xml::Is(c, "stopaddress"))) {
            f(c, xml::Is(c, "puaddress"));
            any = true;
        }
    return any;
}

void CompleteOrFutile(Command &c, bool futile)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (IsSet(xml::Attr(job.b(), "ctime")))
        return c.fail(QStringLiteral("Job %1 is already completed").arg(job.book));
    QString at = StoredFromAttr(c.attr("time"));
    if (at.isEmpty())
        at = StoredNow();
    if (c.attr("usetimes").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        const QString base = StoredFromAttr(c.attr("basetime"));
        if (!base.isEmpty()) {
            xml::SetAttr(job.b(), "arrivepu", base);
            xml::SetAttr(job.b(), "ptime", base);
            Stops(job.b(), [&base](pugi::xml_node s, bool pickup) {
                if (!pickup)
                    xml::SetAttr(s, "stoptime", base);
            });
        }
    }
    if (!IsSet(xml::Attr(job.b(), "atime")))
        xml::SetAttr(job.b(), "atime", at);
    xml::SetAttr(job.b(), "ctime", at);
    xml::SetAttr(job.b(), "completeby", c.attr("optr"));
    if (futile)
        xml::SetAttr(job.b(), "futile", QStringLiteral("true"));
    Save(c, job);
    c.success();
}

void Complete(Command &c)
{
    CompleteOrFutile(c, false);
}

void Futile(Command &c)
{
    CompleteOrFutile(c, true);
}

// The job of a section that sends the booking date: by its day, else by the
// date of its booking time.
bool FindBooked(Command &c, Job &job)
{
    const int day = TextDay(c);
    const int book = c.attrInt("book");
    if (day > 0 && !JobStore::LoadDocument(c.server, book, day, job.booking)) {
        const QString ymd = QString::number(day / 10000 + 1900) + QStringLiteral("%1%2")
                                                                       .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
                                                                       .arg(day % 100, 2, 10, QLatin1Char('0'));
        for (const auto &r : c.server.db.select(QStringLiteral("SELECT bday FROM bookings WHERE book=?"), {book})) {
            pugi::xml_document doc;
            if (JobStore::LoadDocument(c.server, book, r.value(0).toInt(), doc)
                && xml::Attr(doc.document_element(), "btime").startsWith(ymd))
                return Find(c, r.value(0).toInt(), job);
        }
    }
    return Find(c, day, job);
}

bool DocketLocked(ServerContext &server, int book, int day)
{
    return server.db.scalar(QStringLiteral("SELECT count(*) FROM docketlocks WHERE book=? AND bday=?"), {book, day})
               .toInt()
           > 0;
}

void Locked(Command &c, int book)
{
    c.fail(QStringLiteral("Docket of job %1 is locked").arg(book));
    xml::SetAttr(c.out, "STATUS", QStringLiteral("LOCKED"));
}

void Uncomplete(Command &c)
{
    Job job;
    if (!FindBooked(c, job))
        return;
    if (DocketLocked(c.server, job.book, job.day))
        return Locked(c, job.book);
    if (!IsSet(xml::Attr(job.b(), "ctime")))
        return c.fail(QStringLiteral("Job %1 is not completed").arg(job.book));
    Remove(job.b(), "ctime");
    Remove(job.b(), "futile");
    Save(c, job);
    c.success();
}

void Cancel(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (JobRows::Cancelled(job.b()))
        return c.fail(QStringLiteral("Job %1 is already cancelled").arg(job.book));
    xml::SetAttr(job.b(), "cancelled", QStringLiteral("true"));
    xml::SetAttr(job.b(), "cancelreason", c.attr("reason"));
    xml::SetAttr(job.b(), "canceldocket", c.attr("docket") == QLatin1String("1") ? 1 : 0);
    xml::SetAttr(job.b(), "cancelby", c.attr("optr"));
    Save(c, job);
    c.success();
}

void SwitchArea(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (IsSet(xml::Attr(job.b(), "atime")))
        return c.fail(QStringLiteral("Job %1 is allocated").arg(job.book));
    xml::SetAttr(job.b(), "sa", c.attrInt("movearea"));
    Save(c, job);
    c.success();
}

void Recommend(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT INTO recommends(driver, book, bday) VALUES(?,?,?)"),
                    {c.attrInt("driver"), c.attrInt("book"), c.attr("bday")});
    c.success();
}

// ---- drop boxes and assets ----

bool InBox(const Job &job)
{
    return xml::Attr(job.b(), "box").trimmed().compare(QLatin1String("B"), Qt::CaseInsensitive) == 0;
}

void BoxPreallocate(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (!InBox(job))
        return c.fail(QStringLiteral("Job %1 is not in a box").arg(job.book));
    const bool un = c.attr("command").compare(QLatin1String("boxunpreallocate"), Qt::CaseInsensitive) == 0;
    const int driver = un ? 0 : c.attrInt("driver");
    if (!un && Banned(c.server, driver, xml::Attr(job.b(), "cust")))
        return c.fail(QStringLiteral("Driver %1 is banned from customer %2").arg(driver).arg(xml::Attr(job.b(), "cust")));
    // The box job keeps the driver who brought it in; the pre-allocation
    // names the driver who takes it on.
    xml::SetAttr(job.b(), "driver2", driver);
    Save(c, job);
    c.success();
}

void BoxAllocate(Command &c)
{
    Job job;
    if (!Find(c, TextDay(c), job))
        return;
    if (!InBox(job))
        return c.fail(QStringLiteral("Job %1 is not in a box").arg(job.book));
    const int driver = c.attrInt("driver");
    const bool override = c.attr("override").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QString cust = xml::Attr(job.b(), "cust");
    if (!override && Banned(c.server, driver, cust))
        return c.fail(QStringLiteral("Driver %1 is banned from customer %2").arg(driver).arg(cust));
    QString at = StoredFromAttr(c.attr("time"));
    if (at.isEmpty())
        at = StoredNow();
    JobRows::Allocate(job.b(), driver, at, c.attr("optr"));
    if (xml::HasAttr(c.in, "dperc"))
        xml::SetAttr(job.b(), "dperc", c.attrInt("dperc"));
    Save(c, job);
    LogSent(c, job, driver, at);
    c.success();
}

void ForceToBox(Command &c)
{
    Job job;
    if (!Find(c, NumberDay(c), job))
        return;
    xml::SetAttr(job.b(), "box", QStringLiteral("B"));
    xml::SetAttr(job.b(), "boxno", c.attrInt("boxno") + 1);
    Save(c, job);
    c.success();
}

void AddAsset(Command &c)
{
    Job job;
    if (!Find(c, NumberDay(c), job))
        return;
    const int id = c.attrInt("asset");
    if (c.server.db.scalar(QStringLiteral("SELECT count(*) FROM assets WHERE id=?"), {id}).toInt() == 0)
        return c.fail(QStringLiteral("Asset %1 not found").arg(id));
    for (pugi::xml_node a = job.b().first_child(); a; a = a.next_sibling())
        if (a.type() == pugi::node_element && xml::Is(a, "asset") && xml::AttrInt(a, "id") == id)
            return c.fail(QStringLiteral("Asset %1 is already on job %2").arg(id).arg(job.book));
    pugi::xml_node a = job.b().prepend_child("asset");
    xml::SetAttr(a, "id", id);
    Save(c, job);
    c.success();
}

// ---- docket locks and manifests ----

void DocketLockTest(Command &c)
{
    Job job;
    if (!FindBooked(c, job))
        return;
    if (DocketLocked(c.server, job.book, job.day))
        return Locked(c, job.book);
    c.success();
}

// The job of a manifest command, or false (refused, "LOCKED" for a locked docket).
bool FindManifestJob(Command &c, Job &job)
{
    if (!FindBooked(c, job))
        return false;
    if (DocketLocked(c.server, job.book, job.day)) {
        Locked(c, job.book);
        return false;
    }
    return true;
}

int LastManifestSeq(ServerContext &server, int manid)
{
    int last = 0;
    const QString needle = QStringLiteral("%manid=\"%1\"%").arg(manid);
    for (const auto &r : server.db.select(QStringLiteral("SELECT xml FROM bookings WHERE xml LIKE ?"), {needle})) {
        pugi::xml_document doc;
        const QByteArray utf8 = r.value(0).toString().toUtf8();
        if (doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)
            && xml::AttrInt(doc.document_element(), "manid") == manid)
            last = std::max(last, xml::AttrInt(doc.document_element(), "manseq"));
    }
    return last;
}

void ManifestJob(Command &c)
{
    Job job;
    if (!FindManifestJob(c, job))
        return;
    const int manid = c.attrInt("manifestid");
    int seq = c.attrInt("manifestseq", -1);
    if (manid <= 0)
        return c.fail(QStringLiteral("No manifest %1").arg(manid));
    if (seq < 0)
        seq = LastManifestSeq(c.server, manid) + (xml::AttrInt(job.b(), "manid") == manid ? 0 : 1);
    xml::SetAttr(job.b(), "manid", manid);
    xml::SetAttr(job.b(), "manseq", seq);
    if (c.attrInt("driver") > 0)
        xml::SetAttr(job.b(), "allocatedTo", c.attrInt("driver"));
    Save(c, job);
    c.success();
}

void ManifestForceSequence(Command &c)
{
    Job job;
    if (!FindManifestJob(c, job))
        return;
    const int manid = c.attrInt("manifestid");
    int seq = c.attrInt("manifestseq", -1);
    if (seq < 0)
        seq = LastManifestSeq(c.server, manid) + (xml::AttrInt(job.b(), "manid") == manid ? 0 : 1);
    xml::SetAttr(job.b(), "manid", manid);
    xml::SetAttr(job.b(), "manseq", seq);
    Save(c, job);
    c.success();
}

void ManifestDeliveryWindow(Command &c)
{
    Job job;
    if (!FindManifestJob(c, job))
        return;
    xml::SetAttr(job.b(), "mandws", c.attrInt("dws"));
    xml::SetAttr(job.b(), "mandwf", c.attrInt("dwf"));
    Save(c, job);
    c.success();
}

void Unmanifest(Command &c)
{
    Job job;
    if (!FindManifestJob(c, job))
        return;
    Remove(job.b(), "manid");
    Remove(job.b(), "manseq");
    Save(c, job);
    c.success();
}

// ---- test control ----

void ControlDocketLock(Command &c)
{
    const int day = c.attrInt("bday") > 0 ? c.attrInt("bday") : JobStore::DayNumberFromDDMMYYYY(
                                                                    QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
    c.server.db.run(QStringLiteral("DELETE FROM docketlocks WHERE book=? AND bday=?"), {c.attrInt("book"), day});
    if (c.attrInt("locked", 1))
        c.server.db.run(QStringLiteral("INSERT INTO docketlocks(book, bday) VALUES(?,?)"), {c.attrInt("book"), day});
    c.success();
}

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
        "CREATE TABLE IF NOT EXISTS cor(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday INTEGER, xml TEXT);"
        "CREATE TABLE IF NOT EXISTS docketlocks(book INTEGER, bday INTEGER);"
        "CREATE TABLE IF NOT EXISTS recommends(id INTEGER PRIMARY KEY AUTOINCREMENT, driver INTEGER, book INTEGER,"
        " bday TEXT, optr TEXT);"));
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
        else if (xml::Is(n, "docketlock"))
            server.db.run(QStringLiteral("INSERT INTO docketlocks(book, bday) VALUES(?,?)"),
                          {xml::AttrInt(n, "book"), JobStore::DayNumberFromDDMMYYYY(
                                                        QDate::currentDate().toString(QStringLiteral("ddMMyyyy")))});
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
TESTSERVER_COMMAND("despatch", "cor", "add", CorAdd)
TESTSERVER_COMMAND("despatch", "listnotes", "", ListNotes)
TESTSERVER_COMMAND("despatch", "drhours", "today", DriverHours)
TESTSERVER_COMMAND("despatch", "job", "complete", Complete)
TESTSERVER_COMMAND("despatch", "job", "futile", Futile)
TESTSERVER_COMMAND("despatch", "job", "uncomplete", Uncomplete)
TESTSERVER_COMMAND("despatch", "job", "cancel", Cancel)
TESTSERVER_COMMAND("despatch", "job", "switcharea", SwitchArea)
TESTSERVER_COMMAND("despatch", "recommend", "", Recommend)
TESTSERVER_COMMAND("despatch", "job", "boxpreallocate", BoxPreallocate)
TESTSERVER_COMMAND("despatch", "job", "boxunpreallocate", BoxPreallocate)
TESTSERVER_COMMAND("despatch", "job", "boxallocate", BoxAllocate)
TESTSERVER_COMMAND("despatch", "job", "forcetobox", ForceToBox)
TESTSERVER_COMMAND("despatch", "asset", "add", AddAsset)
TESTSERVER_COMMAND("despatch", "docketlock", "test", DocketLockTest)
TESTSERVER_COMMAND("despatch", "job", "manifestmanifest", ManifestJob)
TESTSERVER_COMMAND("despatch", "job", "manifestforcesequence", ManifestForceSequence)
TESTSERVER_COMMAND("despatch", "job", "manifestdeliverywindow", ManifestDeliveryWindow)
TESTSERVER_COMMAND("despatch", "job", "manifestunmanifest", Unmanifest)
TESTSERVER_COMMAND("testcontrol", "docketlock", "", ControlDocketLock)
TESTSERVER_COMMAND("testcontrol", "drhours", "", ControlDriverHours)
TESTSERVER_COMMAND("testcontrol", "ban", "", ControlBan)
TESTSERVER_COMMAND("testcontrol", "alert", "", ControlAlert)

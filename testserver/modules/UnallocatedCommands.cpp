// The despatch commands the unallocated list sends itself.
//
//   job bulkconfirm             one `job` section holding a child `job` per
//   job bulkconfirmoroverride   job (book, bday "ddmmyyyy", area, driver,
//                               time "ddmmyyyyhhnn"): every child is checked
//                               first (found, and for "bulkconfirm"
//                               pre-allocated to its driver); a child that
//                               fails gives ERROR naming it and nothing is
//                               changed. Otherwise each job is allocated as
//                               confirm does (driver, atime = the child's
//                               time, allocby = optr, out of a box) and pushed on
//                               "joblist" and on the driver's message log.
//                               ALERT: scripted with the test
//                               control's `annotate`.
//   eventcode set               book, bday (the day number), code, name, msg,
//                               optr: stored in `eventcodes`; a job not found
//                               by its number and that day is still stored,
//                               and the server warns when the number belongs
//                               to a job of another day. A job sent with
//                               the day of its booked time (a completed
//                               job) is found by that day. `autocomplete`
//                               "true" completes an allocated job and
//                               cancels an unallocated one; `reschedule`
//                               "true" cancels the job and keeps the
//                               reschedule date (`rdate`); both push the
//                               job as complete and cancel do.
//   eventcode available         book, bday (the day number): the event codes
//                               of reference.xml (code, name, when, complete,
//                               value, `msg` children), the same for any job.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "modules/DriverMessageLog.h"

#include <QDate>
#include <QFile>
#include <QDateTime>
#include <QDebug>

namespace {

using JobRows::AllDigits;

struct Child {
    int book = 0;
    int day = -1;
    int driver = 0;
    QString time;
    pugi::xml_document booking;
    pugi::xml_document extras;
};

void BulkConfirm(Command &c)
{
    const bool confirmOnly = c.attr("command").compare(QLatin1String("bulkconfirm"), Qt::CaseInsensitive) == 0;
    std::vector<std::unique_ptr<Child>> jobs;
    for (pugi::xml_node n : c.in.children()) {
        if (!xml::Is(n, "job"))
            continue;
        auto ch = std::make_unique<Child>();
        ch->book = xml::AttrInt(n, "book");
        const QString day = xml::Attr(n, "bday").trimmed();
        ch->day = day.length() == 8 && AllDigits(day) ? JobStore::DayNumberFromDDMMYYYY(day) : -1;
        ch->driver = xml::AttrInt(n, "driver");
        ch->time = JobRows::StoredFromAttr(xml::Attr(n, "time"));
        if (ch->day <= 0 || !JobStore::LoadDocument(c.server, ch->book, ch->day, ch->booking))
            return c.fail(QStringLiteral("Job %1 not found").arg(ch->book));
        const pugi::xml_node b = ch->booking.document_element();
        if (confirmOnly && xml::AttrInt(b, "allocatedTo") != ch->driver)
            return c.fail(QStringLiteral("Job %1 is not pre-allocated to driver %2").arg(ch->book).arg(ch->driver));
        if (ch->driver <= 0)
            return c.fail(QStringLiteral("Job %1 has no driver").arg(ch->book));
        jobs.push_back(std::move(ch));
    }
    if (jobs.empty())
        return c.fail(QStringLiteral("No jobs to allocate"));
    const QString optr = c.attr("optr");
    for (auto &ch : jobs) {
        pugi::xml_node b = ch->booking.document_element();
        JobRows::LoadExtras(c.server, ch->book, ch->day, ch->extras);
        if (!ch->extras.document_element())
            ch->extras.append_child("extras");
        JobRows::Allocate(b, ch->driver,
                          ch->time.isEmpty() ? JobRows::StoredTime(QDateTime::currentDateTime()) : ch->time, optr);
        JobRows::StoreAndPublish(c.server, ch->book, ch->day, b, ch->extras.document_element());
        const QDateTime at = JobRows::FromStoredTime(xml::Attr(b, "atime"));
        LogDriverJob(c.server, DriverJobStep::Sent, ch->driver, at.isValid() ? at : QDateTime::currentDateTime(), b,
                     ch->day, optr);
    }
    c.success();
}

// The stored day of a job sent with its job day or with the day of its
// booked time; 0 when there is no such job.
int EventJobDay(ServerContext &server, int book, int day)
{
    if (server.db.scalar(QStringLiteral("SELECT count(*) FROM bookings WHERE book=? AND bday=?"), {book, day}).toInt() > 0)
        return day;
    const QString ymd = QStringLiteral("%1%2%3")
                            .arg(day / 10000 + 1900)
                            .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
                            .arg(day % 100, 2, 10, QLatin1Char('0'));
    for (const QVariantList &r : server.db.select(QStringLiteral("SELECT bday FROM bookings WHERE book=?"), {book})) {
        pugi::xml_document doc;
        if (JobStore::LoadDocument(server, book, r.value(0).toInt(), doc) &&
            xml::Attr(doc.document_element(), "btime").startsWith(ymd))
            return r.value(0).toInt();
    }
    return 0;
}

bool UnallocatedIsTrue(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Completes (allocated) or cancels (unallocated, or for rescheduling) the job
// of an event code, and pushes it.
void ApplyEvent(Command &c, int book, int day, bool reschedule)
{
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, book, day, doc))
        return;
    pugi::xml_node b = doc.document_element();
    const bool allocated = xml::AttrInt(b, "allocatedTo") > 0 && !xml::Attr(b, "atime").trimmed().isEmpty();
    if (!reschedule && allocated) {
        JobRows::CompleteJob(c.server, book, day, QDateTime::currentDateTime());
        if (JobStore::LoadDocument(c.server, book, day, doc)) {
            b = doc.document_element();
            xml::SetAttr(b, "completeby", c.attr("optr"));
        }
    } else {
        xml::SetAttr(b, "cancelled", QStringLiteral("true"));
        xml::SetAttr(b, "cancelreason", c.attr("code"));
        xml::SetAttr(b, "cancelby", c.attr("optr"));
        if (reschedule)
            xml::SetAttr(b, "rescheduledate", c.attr("rdate"));
    }
    pugi::xml_document extras;
    JobRows::LoadExtras(c.server, book, day, extras);
    if (!extras.document_element())
        extras.append_child("extras");
    JobRows::StoreAndPublish(c.server, book, day, b, extras.document_element());
}

void EventCode(Command &c)
{
    const QString day = c.attr("bday").trimmed();
    if (day.length() == 8 || !AllDigits(day))
        return c.fail(QStringLiteral("Job %1 not found").arg(c.attrInt("book")));
    const int book = c.attrInt("book"), bday = day.toInt();
    const int here = EventJobDay(c.server, book, bday);
    if (here == 0) {
        const QVariant other = c.server.db.scalar(QStringLiteral("SELECT bday FROM bookings WHERE book=? LIMIT 1"),
                                                  {book});
        if (other.isValid() && !other.isNull())
            qWarning() << "eventcode: job" << book << "sent with day" << bday << "but it belongs to day"
                       << other.toInt();
    }
    c.server.db.run(QStringLiteral("INSERT INTO eventcodes(book, bday, code, name, msg, optr) VALUES(?,?,?,?,?,?)"),
                    {book, bday, c.attr("code"), c.attr("name"), c.attr("msg"), c.attr("optr")});
    const bool reschedule = UnallocatedIsTrue(c.attr("reschedule"));
    if (here > 0 && (reschedule || UnallocatedIsTrue(c.attr("autocomplete"))))
        ApplyEvent(c, book, here, reschedule);
    c.success();
}

void AvailableEventCodes(Command &c)
{
    QFile f(c.server.dataFile(QStringLiteral("reference.xml")));
    pugi::xml_document doc;
    if (f.open(QIODevice::ReadOnly) && xml::Parse(f.readAll(), doc))
        for (pugi::xml_node e : xml::Child(doc.document_element(), "eventcodes").children("eventcode"))
            c.out.append_copy(e);
    c.success();
}

void InitEventCodes(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS eventcodes(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER, bday INTEGER,"
        " code TEXT, name TEXT, msg TEXT, optr TEXT);"));
}

} // namespace

TESTSERVER_INIT("unallocated-eventcodes", InitEventCodes)
TESTSERVER_COMMAND("despatch", "job", "bulkconfirm", BulkConfirm)
TESTSERVER_COMMAND("despatch", "job", "bulkconfirmoroverride", BulkConfirm)
TESTSERVER_COMMAND("despatch", "eventcode", "set", EventCode)
TESTSERVER_COMMAND("despatch", "eventcode", "available", AvailableEventCodes)

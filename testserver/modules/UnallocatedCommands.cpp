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
//                               time, allocby = optr) and pushed on
//                               "joblist". ALERT: scripted with the test
//                               control's `annotate`.
//   eventcode set               book, bday (the day number), code, name, msg,
//                               optr: stored in `eventcodes`; a job not found
//                               by its number and that day is still stored,
//                               and the server warns when the number belongs
//                               to a job of another day.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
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
        xml::SetAttr(b, "allocatedTo", ch->driver);
        xml::SetAttr(b, "atime", ch->time.isEmpty() ? JobRows::StoredTime(QDateTime::currentDateTime()) : ch->time);
        xml::SetAttr(b, "allocby", optr);
        JobRows::StoreAndPublish(c.server, ch->book, ch->day, b, ch->extras.document_element());
    }
    c.success();
}

void EventCode(Command &c)
{
    const QString day = c.attr("bday").trimmed();
    if (day.length() == 8 || !AllDigits(day))
        return c.fail(QStringLiteral("Job %1 not found").arg(c.attrInt("book")));
    const int book = c.attrInt("book"), bday = day.toInt();
    const int here = c.server.db.scalar(QStringLiteral("SELECT count(*) FROM bookings WHERE book=? AND bday=?"),
                                        {book, bday}).toInt();
    if (here == 0) {
        const QVariant other = c.server.db.scalar(QStringLiteral("SELECT bday FROM bookings WHERE book=? LIMIT 1"),
                                                  {book});
        if (other.isValid() && !other.isNull())
            qWarning() << "eventcode: job" << book << "sent with day" << bday << "but it belongs to day"
                       << other.toInt();
    }
    c.server.db.run(QStringLiteral("INSERT INTO eventcodes(book, bday, code, name, msg, optr) VALUES(?,?,?,?,?,?)"),
                    {book, bday, c.attr("code"), c.attr("name"), c.attr("msg"), c.attr("optr")});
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

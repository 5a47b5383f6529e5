// The live job lists "joblist" and "complete" (jobs/JobRows), the demo day
// (the data folder's "demojobs.xml", made again whenever the server starts on
// a new day), the live demo (--live, jobs/LiveDemo) and the test-control
// commands of the job lists:
//   <deletejob book="N" bday="D"/>     removes the job (bday: day number or ddmmyyyy);
//   <deletejob all="true"/>            removes every job
//   <deletejob book="N" bday="D" onmodule="despatch" onelement="job" oncommand="complete" nth="1"/>
//                                      removes the job (and pushes its removal) just
//                                      before the server handles the nth section from
//                                      now that matches (an "on" left out matches any)
//   <completejob book="N" bday="D" time="yyyymmddhhnnss"/>   completes it (time: now)
//   <generatejobs count="N" seed="S" first="B" day="D" advanced="A" drivers="60"
//                 unallocated="20" preallocated="10" allocated="25" pickedup="20" completed="25"/>
//                                      stores and publishes N realistic jobs; the
//                                      reply carries first, last and count
//   <jobextras book="N" bday="D" attr="value" ...><stop index="1" attr="value"/></jobextras>
//                                      sets row attributes kept beside the job
//                                      (they replace the built ones) and publishes it
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/DemoHistory.h"
#include "jobs/JobGenerator.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "jobs/LiveDemo.h"

#include <QDate>

namespace {

int CommandDay(Command &c)
{
    const QString t = c.attr("bday").trimmed();
    if (t.length() == 8)
        return JobStore::DayNumberFromDDMMYYYY(t);
    return t.toInt();
}

int Today()
{
    return JobStore::DayNumberFromDDMMYYYY(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
}

void DeleteJob(Command &c)
{
    if (c.attr("all").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        const auto rows = c.server.db.select(QStringLiteral("SELECT book, bday FROM bookings"));
        c.server.db.exec(QStringLiteral("BEGIN"));
        for (const auto &r : rows)
            JobRows::DeleteJob(c.server, r.value(0).toInt(), r.value(1).toInt());
        c.server.db.exec(QStringLiteral("COMMIT"));
        xml::SetAttr(c.out, "count", qint64(rows.size()));
        return c.success();
    }
    if (xml::HasAttr(c.in, "onmodule") || xml::HasAttr(c.in, "onelement") || xml::HasAttr(c.in, "oncommand")) {
        ServerContext *server = &c.server;
        const int book = c.attrInt("book"), day = CommandDay(c);
        c.server.control.addSectionAction(c.attr("onmodule"), c.attr("onelement"), c.attr("oncommand"),
                                          c.attrInt("nth", 1),
                                          [server, book, day] { JobRows::DeleteJob(*server, book, day); });
        return c.success();
    }
    if (!JobRows::DeleteJob(c.server, c.attrInt("book"), CommandDay(c)))
        return c.fail(QStringLiteral("Job %1 not found").arg(c.attrInt("book")));
    c.success();
}

void CompleteJob(Command &c)
{
    QDateTime t = JobRows::FromStoredTime(c.attr("time"));
    if (!t.isValid())
        t = QDateTime::currentDateTime();
    if (!JobRows::CompleteJob(c.server, c.attrInt("book"), CommandDay(c), t))
        return c.fail(QStringLiteral("Job %1 not found").arg(c.attrInt("book")));
    c.success();
}

void GenerateJobs(Command &c)
{
    JobGenerator::Options o;
    o.count = c.attrInt("count");
    o.seed = quint32(c.attr("seed").toUInt());
    o.firstBook = c.attrInt("first");
    if (xml::HasAttr(c.in, "day")) {
        const QString t = c.attr("day").trimmed();
        o.dayNumber = t.length() == 8 ? JobStore::DayNumberFromDDMMYYYY(t) : t.toInt();
    }
    o.advanced = c.attrInt("advanced");
    o.drivers = c.attrInt("drivers", 60);
    const char *names[JobGenerator::StateCount] = {"unallocated", "preallocated", "allocated", "pickedup",
                                                   "completed"};
    for (int i = 0; i < JobGenerator::StateCount; ++i)
        if (xml::HasAttr(c.in, names[i]))
            o.shares[i] = c.attrInt(names[i]);
    if (o.count <= 0 || o.count > 100000)
        return c.fail(QStringLiteral("count must be 1 to 100000"));
    const JobGenerator::Result r = JobGenerator::Generate(c.server, o);
    xml::SetAttr(c.out, "first", r.first);
    xml::SetAttr(c.out, "last", r.last);
    xml::SetAttr(c.out, "count", r.count);
    xml::SetAttr(c.out, "bday", o.dayNumber > 0 ? o.dayNumber : Today());
    c.success();
}

// Merges the section's attributes (other than book and bday) and its "stop"
// children into the job's extras, which replace what the booking gives, and
// publishes the job again.
void JobExtras(Command &c)
{
    const int book = c.attrInt("book"), day = CommandDay(c);
    if (c.server.db.scalar(QStringLiteral("SELECT count(*) FROM bookings WHERE book=? AND bday=?"), {book, day}).toInt() == 0)
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    pugi::xml_document doc;
    if (!JobRows::LoadExtras(c.server, book, day, doc))
        doc.append_child("extras");
    pugi::xml_node extras = doc.document_element();
    for (pugi::xml_attribute a = c.in.first_attribute(); a; a = a.next_attribute()) {
        const QString name = QString::fromUtf8(a.name());
        if (name.compare(QLatin1String("book"), Qt::CaseInsensitive) && name.compare(QLatin1String("bday"), Qt::CaseInsensitive)
            && name.compare(QLatin1String("command"), Qt::CaseInsensitive))
            xml::SetAttr(extras, a.name(), QString::fromUtf8(a.value()));
    }
    for (pugi::xml_node s = c.in.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !xml::Is(s, "stop"))
            continue;
        pugi::xml_node target;
        for (pugi::xml_node e = extras.first_child(); e && !target; e = e.next_sibling())
            if (xml::Is(e, "stop") && xml::AttrInt(e, "index") == xml::AttrInt(s, "index"))
                target = e;
        if (!target)
            target = extras.append_child("stop");
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
            xml::SetAttr(target, a.name(), QString::fromUtf8(a.value()));
    }
    JobRows::StoreExtras(c.server, book, day, extras);
    emit c.server.changed(QStringLiteral("booking"), QStringLiteral("%1/%2").arg(book).arg(day));
    c.success();
}

// The demo day: made when the state is new, and again (replacing the jobs
// of the earlier demo day) when the server starts on another day.
void SeedDemoDay(ServerContext &server)
{
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("demojobs.xml")), doc))
        return;
    const pugi::xml_node d = doc.document_element();
    const int today = Today();
    const int last = server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='demoday'")).toInt();
    if (last == today)
        return;
    if (last > 0) {
        server.db.exec(QStringLiteral("BEGIN"));
        const auto rows = server.db.select(QStringLiteral("SELECT book, bday FROM bookings WHERE bday=?"), {last});
        for (const auto &r : rows)
            JobRows::DeleteJob(server, r.value(0).toInt(), r.value(1).toInt());
        server.db.exec(QStringLiteral("COMMIT"));
        JobStore::SeedBookings(server);
    }
    JobGenerator::Options o;
    o.count = xml::AttrInt(d, "count", 250);
    o.seed = quint32(xml::Attr(d, "seed").toUInt());
    o.advanced = xml::AttrInt(d, "advanced");
    o.drivers = xml::AttrInt(d, "drivers", 60);
    o.firstBook = server.db.scalar(QStringLiteral("SELECT result FROM config WHERE major='first' AND minor='bookno'"))
                      .toInt();
    if (o.firstBook <= 0)
        o.firstBook = xml::AttrInt(d, "first", 100001);
    const char *names[JobGenerator::StateCount] = {"unallocated", "preallocated", "allocated", "pickedup",
                                                   "completed"};
    for (int i = 0; i < JobGenerator::StateCount; ++i)
        if (xml::HasAttr(d, names[i]))
            o.shares[i] = xml::AttrInt(d, names[i]);
    JobGenerator::Generate(server, o);
    // Work booked ahead: `ahead` days after today, `aheadcount` unallocated
    // jobs each (days that already hold jobs are left alone).
    const int aheadDays = xml::AttrInt(d, "ahead"), perDay = xml::AttrInt(d, "aheadcount");
    for (int k = 1; k <= aheadDays && perDay > 0; ++k) {
        const QDate date = QDate::currentDate().addDays(k);
        const int day = JobStore::DayNumberFromDDMMYYYY(date.toString(QStringLiteral("ddMMyyyy")));
        if (server.db.scalar(QStringLiteral("SELECT count(*) FROM bookings WHERE bday=?"), {day}).toInt() > 0)
            continue;
        JobGenerator::Options a;
        a.count = perDay;
        a.seed = o.seed + quint32(k);
        a.dayNumber = day;
        a.now = QDateTime(date, QTime(7, 0));
        a.drivers = o.drivers;
        a.shares[JobGenerator::Unallocated] = 1;
        for (int st = JobGenerator::PreAllocated; st < JobGenerator::StateCount; ++st)
            a.shares[st] = 0;
        JobGenerator::Generate(server, a);
    }
    // Each driver's history of the day, after the day's and the days ahead's
    // jobs so that their numbers stay as they were.
    DemoHistory::Make(server, today, o.drivers, o.seed + 5000, QDateTime::currentDateTime());
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('demoday', ?)"),
                  {QString::number(today)});
}

void StartJobLists(ServerContext &server)
{
    JobRows::Init(server);
    SeedDemoDay(server); // publishes the jobs it makes
    if (server.liveMode && !server.testMode)
        LiveDemo::Start(server);
}

} // namespace

// Named to run after the reference data ("reference": assets) is in place.
TESTSERVER_INIT("worklists", StartJobLists)
TESTSERVER_COMMAND("testcontrol", "deletejob", "", DeleteJob)
TESTSERVER_COMMAND("testcontrol", "completejob", "", CompleteJob)
TESTSERVER_COMMAND("testcontrol", "generatejobs", "", GenerateJobs)
TESTSERVER_COMMAND("testcontrol", "jobextras", "", JobExtras)

// "despatch" `project`: projects of jobs. A project has a number, an invoice
// description and its jobs in order; the first is the primary job (the job
// the project was created from).
//   load (book, bday day number)        STATUS "SUCCESS", the description as
//                                       the section's text, then one `job` per
//                                       project job (book, bday, projectid,
//                                       reqday, frs, tos, rate, alloc, truck,
//                                       trailer, arrivepu, leavepu, arrivedel,
//                                       leavedel, mins, fee in cents) with a
//                                       `rate` child (rate, qty) per service
//                                       line of its second stop; a job in no
//                                       project is refused
//   createproject (book, bday)          a new project with the job as primary;
//                                       `projectid`; refused for a job already
//                                       in a project
//   addjob (book, projectid, bday[, clno]) adds the job; with `clno` (an
//                                       existing job) the job's customer must
//                                       be that one, else refused with REASON
//   savenote (projectid; text)          stores the invoice description
// Tests make createproject answer `projectid` 0 with the test-control
// module's annotate (element "project", command "createproject").
// Demo: project 13800, primary job 1464 with jobs 1465 and 1466.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

namespace {

constexpr int FirstProjectId = 13800;

void InitProjects(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS projects(projectid INTEGER PRIMARY KEY, note TEXT);"
        "CREATE TABLE IF NOT EXISTS projectjobs(seq INTEGER PRIMARY KEY AUTOINCREMENT, projectid INTEGER,"
        " book INTEGER, bday INTEGER);"));
    if (!server.seeding)
        return;
    const QVariant day = server.db.scalar(QStringLiteral("SELECT bday FROM bookings WHERE book=1464 LIMIT 1"));
    if (!day.isValid())
        return;
    server.db.run(QStringLiteral("INSERT INTO projects(projectid, note) VALUES(?1, ?2)"),
                  {FirstProjectId, QStringLiteral("Fit-out of the Dandenong warehouse")});
    for (int book : {1464, 1465, 1466})
        server.db.run(QStringLiteral("INSERT INTO projectjobs(projectid, book, bday) VALUES(?1, ?2, ?3)"),
                      {FirstProjectId, book, day});
}

int ProjectOf(ServerContext &server, int book, int bday)
{
    const QVariant p = server.db.scalar(
        QStringLiteral("SELECT projectid FROM projectjobs WHERE book=?1 AND bday=?2"), {book, bday});
    return p.isValid() ? p.toInt() : 0;
}

// yyyymmddhhnnss (the booking's form) as ddmmyyyyhhnn; empty stays empty.
QString StampOf(const QString &t)
{
    return t.length() >= 12 ? t.mid(6, 2) + t.mid(4, 2) + t.left(4) + t.mid(8, 4) : QString();
}

void WriteJob(ServerContext &server, pugi::xml_node out, int projectid, int book, int bday)
{
    pugi::xml_document doc;
    pugi::xml_node j = out.append_child("job");
    xml::SetAttr(j, "book", QString::number(book));
    xml::SetAttr(j, "bday", QString::number(bday));
    xml::SetAttr(j, "projectid", QString::number(projectid));
    if (!JobStore::LoadDocument(server, book, bday, doc))
        return;
    const pugi::xml_node b = doc.document_element();
    const pugi::xml_node pu = b.child("puaddress");
    pugi::xml_node last, second;
    for (pugi::xml_node s = b.child("stopaddress"); s; s = s.next_sibling("stopaddress")) {
        if (!second)
            second = s;
        last = s;
    }
    xml::SetAttr(j, "reqday", QStringLiteral("0"));
    xml::SetAttr(j, "frs", xml::Attr(pu, "suburb"));
    xml::SetAttr(j, "tos", xml::Attr(last, "suburb"));
    xml::SetAttr(j, "rate", second ? xml::Attr(second.child("service"), "code") : QString());
    xml::SetAttr(j, "alloc", xml::Attr(b, "allocatedTo"));
    xml::SetAttr(j, "truck", QString());
    xml::SetAttr(j, "trailer", QString());
    xml::SetAttr(j, "arrivepu", StampOf(xml::Attr(pu, "arrive")));
    xml::SetAttr(j, "leavepu", StampOf(xml::Attr(pu, "stoptime")));
    xml::SetAttr(j, "arrivedel", StampOf(xml::Attr(last, "arrive")));
    xml::SetAttr(j, "leavedel", StampOf(xml::Attr(last, "stoptime")));
    xml::SetAttr(j, "mins", QStringLiteral("0"));
    qint64 fee = 0;
    for (pugi::xml_node s = b.child("stopaddress"); s; s = s.next_sibling("stopaddress"))
        for (pugi::xml_node v = s.child("service"); v; v = v.next_sibling("service"))
            fee += v.attribute("fee").as_llong();
    xml::SetAttr(j, "fee", QString::number(fee));
    if (second)
        for (pugi::xml_node v = second.child("service"); v; v = v.next_sibling("service")) {
            pugi::xml_node r = j.append_child("rate");
            xml::SetAttr(r, "rate", xml::Attr(v, "code"));
            xml::SetAttr(r, "qty", xml::Attr(v, "units"));
        }
}

void Load(Command &c)
{
    const int book = c.attrInt("book"), bday = c.attrInt("bday");
    const int projectid = ProjectOf(c.server, book, bday);
    if (!projectid)
        return c.fail(QStringLiteral("Job %1 is in no project").arg(book));
    const QString note =
        c.server.db.scalar(QStringLiteral("SELECT note FROM projects WHERE projectid=?1"), {projectid}).toString();
    if (!note.isEmpty())
        c.out.append_child(pugi::node_pcdata).set_value(note.toUtf8().constData());
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT book, bday FROM projectjobs WHERE projectid=?1 ORDER BY seq"), {projectid});
    for (const auto &r : rows)
        WriteJob(c.server, c.out, projectid, r.value(0).toInt(), r.value(1).toInt());
    c.success();
}

void Create(Command &c)
{
    const int book = c.attrInt("book"), bday = c.attrInt("bday");
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, book, bday, doc))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    if (const int p = ProjectOf(c.server, book, bday))
        return c.fail(QStringLiteral("Job %1 is already in project %2").arg(book).arg(p));
    const int projectid =
        qMax(FirstProjectId, c.server.db.scalar(QStringLiteral("SELECT max(projectid) FROM projects")).toInt() + 1);
    c.server.db.run(QStringLiteral("INSERT INTO projects(projectid, note) VALUES(?1, '')"), {projectid});
    c.server.db.run(QStringLiteral("INSERT INTO projectjobs(projectid, book, bday) VALUES(?1, ?2, ?3)"),
                    {projectid, book, bday});
    xml::SetAttr(c.out, "projectid", QString::number(projectid));
    c.success();
}

void AddJob(Command &c)
{
    const int book = c.attrInt("book"), bday = c.attrInt("bday"), projectid = c.attrInt("projectid");
    auto refuse = [&c](const QString &reason) {
        xml::SetAttr(c.out, "REASON", reason);
        c.fail(reason);
    };
    if (!c.server.db.scalar(QStringLiteral("SELECT 1 FROM projects WHERE projectid=?1"), {projectid}).isValid())
        return refuse(QStringLiteral("Project %1 does not exist").arg(projectid));
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, book, bday, doc))
        return refuse(QStringLiteral("Job %1 not found").arg(book));
    if (c.in.attribute("clno")
        && xml::Attr(doc.document_element(), "cust").compare(c.attr("clno"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("Job %1 belongs to another customer").arg(book));
    if (const int p = ProjectOf(c.server, book, bday))
        return refuse(QStringLiteral("Job %1 is already in project %2").arg(book).arg(p));
    c.server.db.run(QStringLiteral("INSERT INTO projectjobs(projectid, book, bday) VALUES(?1, ?2, ?3)"),
                    {projectid, book, bday});
    c.success();
}

void SaveNote(Command &c)
{
    const int projectid = c.attrInt("projectid");
    if (!c.server.db.scalar(QStringLiteral("SELECT 1 FROM projects WHERE projectid=?1"), {projectid}).isValid())
        return c.fail(QStringLiteral("Project %1 does not exist").arg(projectid));
    c.server.db.run(QStringLiteral("UPDATE projects SET note=?1 WHERE projectid=?2"),
                    {QString::fromUtf8(c.in.text().get()), projectid});
    c.success();
}

} // namespace

TESTSERVER_INIT("zz-projects", InitProjects)
TESTSERVER_COMMAND("despatch", "project", "load", Load)
TESTSERVER_COMMAND("despatch", "project", "createproject", Create)
TESTSERVER_COMMAND("despatch", "project", "addjob", AddJob)
TESTSERVER_COMMAND("despatch", "project", "savenote", SaveNote)

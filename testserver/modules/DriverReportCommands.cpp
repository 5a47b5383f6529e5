// The drivers' device reports, pushed to the consoles on the list "drmsg":
// item `id`, `subid`; child <drmsg cust driver jobno bday suburb mtype data
// time/> (time ddmmyyyyhhnnss). Kept in the table `drmsg`.
//
//   despatch   drmsg (id, subid)   one element per report to clear: the row
//                                  goes (a Delete to every subscriber);
//                                  unknown ids are ignored
//   testcontrol drmsgadd (driver, mtype, data, suburb, cust, jobno, bday)
//                                  a new report now; the reply carries its `id`
//              drmsgclear          every report goes (a Clear)
//
// A "MESSAGE:" report also joins the driver's message log ("mobmess") as a
// message from the driver. Demo: today's reports of every type for drivers
// of the demo channels (a "CLEAR", a log-off request, a "Unit Status:"
// answer) and one for a driver on no channel; with --live the jobs' drivers
// report accepting, arriving, picking up and completing as the jobs move on.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "lists/PushedLists.h"
#include "modules/DriverMessageLog.h"
#include "modules/DriverReports.h"

#include <QDateTime>

namespace {

constexpr int FirstDemoId = 5290;

void Publish(int id, int subid, const DriverReport &r, const QDateTime &time)
{
    pugi::xml_document doc;
    pugi::xml_node m = doc.append_child("drmsg");
    xml::SetAttr(m, "cust", r.cust);
    xml::SetAttr(m, "driver", r.driver);
    xml::SetAttr(m, "jobno", r.jobno);
    xml::SetAttr(m, "bday", r.bday);
    xml::SetAttr(m, "suburb", r.suburb);
    xml::SetAttr(m, "mtype", r.mtype);
    xml::SetAttr(m, "data", r.data);
    xml::SetAttr(m, "time", time.toString(QStringLiteral("ddMMyyyyhhmmss")));
    PushedLists::instance().insert(QStringLiteral("drmsg"), PushedLists::Key(id, subid), m);
}

int Store(ServerContext &server, const DriverReport &r, const QDateTime &time, int id = 0)
{
    if (id <= 0) {
        const QVariant last = server.db.scalar(QStringLiteral("SELECT MAX(id) FROM drmsg"));
        id = std::max(last.toInt() + 1, FirstDemoId + 30);
    }
    server.db.run(QStringLiteral("INSERT INTO drmsg(id, subid, driver, mtype, data, suburb, cust, jobno, bday, time)"
                                 " VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {id, 1, r.driver, r.mtype, r.data, r.suburb, r.cust, r.jobno, r.bday,
                   time.toString(Qt::ISODate)});
    Publish(id, 1, r, time);
    if (r.mtype.startsWith(QLatin1String("MESSAGE:"), Qt::CaseInsensitive))
        AppendDriverMessage(server, r.driver, time, r.jobno, r.bday, 1, QString(), r.mtype.mid(8).trimmed());
    return id;
}

void SeedDemo(ServerContext &server)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Seed {
        int minutesAgo;
        DriverReport r;
    };
    const Seed seeds[] = {
        {95, {1, QStringLiteral("Accept Job"), QString(), QStringLiteral("Richmond"), QString(), 0, 0}},
        {80, {2, QStringLiteral("Pickup Job"), QString(), QStringLiteral("Carlton"), QString(), 0, 0}},
        {70, {3, QStringLiteral("Log On"), QString(), QStringLiteral("Fitzroy"), QString(), 0, 0}},
        {62, {5, QStringLiteral("Complete Job"), QString(), QStringLiteral("Footscray"), QString(), 0, 0}},
        {55, {7, QStringLiteral("Complete Stop"), QString(), QStringLiteral("Brunswick"), QString(), 0, 0}},
        {48, {8, QStringLiteral("Arrive Pickup"), QString(), QStringLiteral("Kew"), QString(), 0, 0}},
        {40, {10, QStringLiteral("Relocating To"), QString(), QStringLiteral("Hawthorn"), QString(), 0, 0}},
        {33, {11, QStringLiteral("Current Suburb"), QString(), QStringLiteral("Prahran"), QString(), 0, 0}},
        {25, {13, QStringLiteral("CLEAR"), QString(), QStringLiteral("St Kilda"), QString(), 0, 0}},
        {18, {14, QStringLiteral("MESSAGE: Running late, traffic on the bridge"), QString(), QString(), QString(), 0,
              0}},
        {12, {19, QStringLiteral("MESSAGE: !REQLOGOFF! Finished for the day"), QStringLiteral("Driver Requests Log Off"),
              QString(), QString(), 0, 0}},
        {8, {20, QStringLiteral("Status Report"),
             QStringLiteral("Unit Status: battery 78%, GPS fix, signal good, app 4.2"), QString(), QString(), 0, 0}},
        {5, {4, QStringLiteral("Log Off"), QString(), QStringLiteral("Collingwood"), QString(), 0, 0}},
        {3, {45, QStringLiteral("MESSAGE: Waiting at the depot gate"), QString(), QString(), QString(), 0, 0}},
    };
    int id = FirstDemoId;
    for (const Seed &s : seeds)
        Store(server, s.r, now.addSecs(-60 * s.minutesAgo), id++);
}

void InitReports(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS drmsg(id INTEGER PRIMARY KEY, subid INTEGER, driver INTEGER, mtype TEXT,"
        " data TEXT, suburb TEXT, cust TEXT, jobno INTEGER, bday INTEGER, time TEXT)"));
    if (server.seeding) {
        SeedDemo(server);
        return;
    }
    // A kept state file: its reports go on the list again.
    for (const QVariantList &row : server.db.select(QStringLiteral(
             "SELECT id, subid, driver, mtype, data, suburb, cust, jobno, bday, time FROM drmsg ORDER BY id"))) {
        DriverReport r{row.at(2).toInt(), row.at(3).toString(), row.at(4).toString(), row.at(5).toString(),
                       row.at(6).toString(), row.at(7).toInt(), row.at(8).toInt()};
        Publish(row.at(0).toInt(), row.at(1).toInt(), r, QDateTime::fromString(row.at(9).toString(), Qt::ISODate));
    }
}

void ClearReport(Command &c)
{
    const int id = c.attrInt("id"), subid = c.attrInt("subid");
    c.server.db.run(QStringLiteral("DELETE FROM drmsg WHERE id = ? AND subid = ?"), {id, subid});
    PushedLists::instance().remove(QStringLiteral("drmsg"), PushedLists::Key(id, subid));
    c.success();
}

void ControlAdd(Command &c)
{
    DriverReport r{c.attrInt("driver"), c.attr("mtype"), c.attr("data"), c.attr("suburb"), c.attr("cust"),
                   c.attrInt("jobno"), c.attrInt("bday")};
    xml::SetAttr(c.out, "id", AddDriverReport(c.server, r));
    c.success();
}

void ControlClear(Command &c)
{
    c.server.db.run(QStringLiteral("DELETE FROM drmsg"));
    PushedLists::instance().clear(QStringLiteral("drmsg"));
    c.success();
}

} // namespace

int AddDriverReport(ServerContext &server, const DriverReport &report)
{
    return Store(server, report, QDateTime::currentDateTime());
}

bool HasLogOffRequest(ServerContext &server, int driver)
{
    for (const QVariantList &row :
         server.db.select(QStringLiteral("SELECT mtype FROM drmsg WHERE driver = ?"), {driver})) {
        const QString t = row.at(0).toString();
        if (t.left(8).compare(QLatin1String("MESSAGE:"), Qt::CaseInsensitive) == 0 &&
            t.mid(9, 11).compare(QLatin1String("!REQLOGOFF!"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TESTSERVER_INIT("driverreports", InitReports)
TESTSERVER_COMMAND("despatch", "drmsg", "", ClearReport)
TESTSERVER_COMMAND("testcontrol", "drmsgadd", "", ControlAdd)
TESTSERVER_COMMAND("testcontrol", "drmsgclear", "", ControlClear)

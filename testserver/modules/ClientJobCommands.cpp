// "despatch" commands of the client sites' job-modify dialogs:
//
//   Wytnote load     the job-times record kept under `book` and `bday`
//                    (ddmmyyyy, as sent): the reply section carries
//                    drTravelTime, drReturnTime, drTotalTime, cTravelTime,
//                    cReturnTime and cTotalTime; no record, none of them
//   Wytnote add      keeps the six texts (and `driver`, `optr`) under `book`
//                    and `bday`, replacing an earlier record
//   job teamtimes    the job's team times `team0`..`team3` (ddmmyyyyhhnn;
//                    30 December 1899 clears one) become its daro0..daro3,
//                    `break1` and `break2` (when sent) its breaks0 and
//                    breaks1; the row is pushed again. Unknown job: ERROR
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>

namespace {

const char *const kTimes[] = {"drTravelTime", "drReturnTime", "drTotalTime",
                              "cTravelTime",  "cReturnTime",  "cTotalTime"};

void CreateTables(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS jobtimerecords(book INTEGER, bday TEXT, driver INTEGER, optr TEXT,"
        " drTravelTime TEXT, drReturnTime TEXT, drTotalTime TEXT, cTravelTime TEXT, cReturnTime TEXT,"
        " cTotalTime TEXT, PRIMARY KEY(book, bday))"));
    // The demo's record: job 1600, booked the day before its day.
    if (server.seeding)
        server.db.run(QStringLiteral("INSERT OR IGNORE INTO jobtimerecords VALUES(1600, ?, 12, 'sam', '30', '', '30',"
                                     " '45', '', '45')"),
                      {QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"))});
}

void JobTimesLoad(Command &c)
{
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT drTravelTime, drReturnTime, drTotalTime, cTravelTime, cReturnTime, cTotalTime"
                       " FROM jobtimerecords WHERE book=? AND bday=?"),
        {c.attrInt("book"), c.attr("bday").trimmed()});
    if (!rows.isEmpty())
        for (int i = 0; i < 6; ++i)
            xml::SetAttr(c.out, kTimes[i], rows.first().value(i).toString());
    c.success();
}

void JobTimesAdd(Command &c)
{
    QVariantList values{c.attrInt("book"), c.attr("bday").trimmed(), c.attrInt("driver"), c.attr("optr")};
    for (const char *name : kTimes)
        values << c.attr(name);
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO jobtimerecords(book, bday, driver, optr, drTravelTime,"
                                   " drReturnTime, drTotalTime, cTravelTime, cReturnTime, cTotalTime)"
                                   " VALUES(?,?,?,?,?,?,?,?,?,?)"),
                    values);
    c.success();
}

void TeamTimes(Command &c)
{
    const int book = c.attrInt("book");
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    pugi::xml_document booking, extras;
    if (day <= 0 || !JobStore::LoadDocument(c.server, book, day, booking))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    JobRows::LoadExtras(c.server, book, day, extras);
    if (!extras.document_element())
        extras.append_child("extras");
    pugi::xml_node b = booking.document_element();
    for (int i = 0; i < 4; ++i) {
        const QString sent = c.attr(("team" + std::to_string(i)).c_str()).trimmed();
        // The zero date-time (30 December 1899) is an empty time.
        const QString stored = sent.mid(0, 8) == QLatin1String("30121899") ? QString() : JobRows::StoredFromAttr(sent);
        xml::SetAttr(b, ("daro" + std::to_string(i)).c_str(), stored);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string name = "break" + std::to_string(i + 1);
        if (xml::HasAttr(c.in, name.c_str()))
            xml::SetAttr(b, ("breaks" + std::to_string(i)).c_str(), c.attrInt(name.c_str()));
    }
    JobRows::StoreAndPublish(c.server, book, day, b, extras.document_element());
    c.success();
}

} // namespace

TESTSERVER_INIT("clientjobs", CreateTables)
TESTSERVER_COMMAND("despatch", "Wytnote", "load", JobTimesLoad)
TESTSERVER_COMMAND("despatch", "Wytnote", "add", JobTimesAdd)
TESTSERVER_COMMAND("despatch", "job", "teamtimes", TeamTimes)

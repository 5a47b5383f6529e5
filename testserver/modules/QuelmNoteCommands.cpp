// "despatch" `quelmnote`: the job times a "quelm" site keeps beside a job
// (the driver's and the customer's arrive, loading, travel, unloading,
// return and total times), one record per job number and day:
//
//   quelmnote load   (book, bday ddmmyyyy) the record's twelve values as the
//                    attributes of the reply section; no section without one
//   quelmnote add    (book, bday, driver, optr and the values sent) replaces
//                    the record; values not sent are stored empty
//
// The demo job 1622 has a record on the demo day.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDate>

namespace {

const char *const kValues[] = {"drArriveTime", "drLoadingTime", "drTravelTime", "drUnloadingTime",
                               "drReturnTime", "drTotalTime",   "cArriveTime",  "cLoadingTime",
                               "cTravelTime",  "cUnloadingTime", "cReturnTime", "cTotalTime"};

void Store(ServerContext &server, int book, const QString &day, const QStringList &values, int driver,
           const QString &optr)
{
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO quelmnotes(book, day, driver, optr, vals) VALUES(?,?,?,?,?)"),
                  {book, day, driver, optr, values.join(QLatin1Char('\t'))});
}

void Init(ServerContext &server)
{
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS quelmnotes(book INTEGER, day TEXT, driver INTEGER,"
                                  " optr TEXT, vals TEXT, PRIMARY KEY(book, day));"));
    if (!server.seeding)
        return;
    Store(server, 1622, QDate::currentDate().toString(QStringLiteral("ddMMyyyy")),
          {QStringLiteral("07:45"), QStringLiteral("20"), QStringLiteral("35"), QStringLiteral("25"),
           QStringLiteral("30"), QStringLiteral("110"), QStringLiteral("08:00"), QStringLiteral("15"),
           QStringLiteral("35"), QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("105")},
          5, QStringLiteral("maria"));
}

void LoadNote(Command &c)
{
    const QVariant stored = c.server.db.scalar(QStringLiteral("SELECT vals FROM quelmnotes WHERE book = ? AND day = ?"),
                                               {c.attrInt("book"), c.attr("bday").trimmed()});
    if (!stored.isValid()) {
        c.drop();
        return;
    }
    const QStringList values = stored.toString().split(QLatin1Char('\t'));
    for (int i = 0; i < 12; ++i)
        xml::SetAttr(c.out, kValues[i], values.value(i));
}

void Add(Command &c)
{
    const int book = c.attrInt("book");
    const QString day = c.attr("bday").trimmed();
    if (book <= 0 || day.isEmpty()) {
        c.fail(QStringLiteral("No job given"));
        return;
    }
    QStringList values;
    for (const char *name : kValues)
        values << c.attr(name);
    Store(c.server, book, day, values, c.attrInt("driver"), c.attr("optr"));
    c.success();
}

} // namespace

TESTSERVER_INIT("quelmnotes", Init)
TESTSERVER_COMMAND("despatch", "quelmnote", "load", LoadNote)
TESTSERVER_COMMAND("despatch", "quelmnote", "add", Add)

// The mobile messaging module "zenkmobile":
//
//   sendmessage   a direct message to a driver's device: `driver` (number),
//                 `message`, `username`; stored in `drivermessages` (driver,
//                 message, username, sent) and answered STATUS "SUCCESS";
//                 a driver the driver file does not hold is answered
//                 "ERROR" ("Driver N not found"). A scripted refusal
//                 (testcontrol <refuse element="sendmessage"/>) answers ERROR
//                 and stores nothing. A message sent joins the driver's
//                 message log ("mobmess"; `book` from a "![book:N" prefix).
//                 The simulated device answers: "QUERYPDA" brings a
//                 "Unit Status: ..." report on "drmsg" a moment later;
//                 "!accept!..." while the driver has a log-off request waiting
//                 logs him off (a "Log Off" report, "driver" row lon 0).
//   broadcastmessage  <broadcastmessage><broadcastmessage message username>
//                 <driver drno/>...: the message is stored once per driver;
//                 a request without the inner element is refused.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "drivers/DriverLogon.h"
#include "modules/DriverMessageLog.h"
#include "modules/DriverReports.h"

#include <QDateTime>
#include <QTimer>

namespace {

void InitMobile(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS drivermessages(id INTEGER PRIMARY KEY AUTOINCREMENT, driver INTEGER,"
        " message TEXT, username TEXT, sent TEXT)"));
}

// The driver's device acting on what it was sent.
void Device(ServerContext &server, int driver, const QString &message)
{
    if (message.trimmed().compare(QLatin1String("QUERYPDA"), Qt::CaseInsensitive) == 0) {
        QTimer::singleShot(200, &server, [&server, driver] {
            DriverReport r;
            r.driver = driver;
            r.mtype = QStringLiteral("Status Report");
            r.data = QStringLiteral("Unit Status: battery 64%, GPS fix, signal good, app 4.2");
            AddDriverReport(server, r);
        });
    } else if (message.startsWith(QLatin1String("!accept!"), Qt::CaseInsensitive) &&
               HasLogOffRequest(server, driver)) {
        LogDriverOnOff(server, driver, false);
        DriverReport r;
        r.driver = driver;
        r.mtype = QStringLiteral("Log Off");
        AddDriverReport(server, r);
    }
}

void SendMessage(Command &c)
{
    const int driver = c.attrInt("driver");
    const QVariant known = c.server.db.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE number = ?1"),
                                              {driver});
    if (driver <= 0 || known.toInt() == 0)
        return c.fail(QStringLiteral("Driver %1 not found").arg(driver));
    c.server.db.run(QStringLiteral("INSERT INTO drivermessages(driver, message, username, sent) VALUES(?1, ?2, ?3, ?4)"),
                    {driver, c.attr("message"), c.attr("username"),
                     QDateTime::currentDateTime().toString(Qt::ISODate)});
    // The driver's message log lists it as sent.
    const QString message = c.attr("message");
    int book = 0;
    if (message.startsWith(QLatin1String("![book:"), Qt::CaseInsensitive)) {
        int i = 7;
        while (i < message.size() && message.at(i).isDigit())
            ++i;
        book = message.mid(7, i - 7).toInt();
    }
    AppendDriverMessage(c.server, driver, QDateTime::currentDateTime(), book, 0, 0, c.attr("username"), message);
    xml::SetAttr(c.out, "driver", driver);
    c.success();
    Device(c.server, driver, message);
}

void Broadcast(Command &c)
{
    const pugi::xml_node inner = xml::Child(c.in, "broadcastmessage");
    if (!inner)
        return c.fail(QStringLiteral("No broadcastmessage element"));
    const QString message = xml::Attr(inner, "message");
    const QString user = xml::Attr(inner, "username");
    int sent = 0;
    for (pugi::xml_node d = inner.first_child(); d; d = d.next_sibling()) {
        if (!xml::Is(d, "driver"))
            continue;
        const int driver = xml::AttrInt(d, "drno");
        c.server.db.run(
            QStringLiteral("INSERT INTO drivermessages(driver, message, username, sent) VALUES(?1, ?2, ?3, ?4)"),
            {driver, message, user, QDateTime::currentDateTime().toString(Qt::ISODate)});
        AppendDriverMessage(c.server, driver, QDateTime::currentDateTime(), 0, 0, 0, user, message);
        ++sent;
    }
    xml::SetAttr(c.out, "sent", sent);
    c.success();
}

}  // namespace

TESTSERVER_INIT("mobile", InitMobile)
TESTSERVER_COMMAND("zenkmobile", "sendmessage", "", SendMessage)
TESTSERVER_COMMAND("zenkmobile", "broadcastmessage", "", Broadcast)

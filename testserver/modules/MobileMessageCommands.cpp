// The mobile messaging module "zenkmobile":
//
//   sendmessage   a direct message to a driver's device: `driver` (number),
//                 `message`, `username`; stored in `drivermessages` (driver,
//                 message, username, sent) and answered STATUS "SUCCESS";
//                 a driver the driver file does not hold is answered
//                 "ERROR" ("Driver N not found"). A scripted refusal
//                 (testcontrol <refuse element="sendmessage"/>) answers ERROR
//                 and stores nothing. A message sent joins the driver's
//                 message log ("mobmess").
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "modules/DriverMessageLog.h"

#include <QDateTime>

namespace {

void InitMobile(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS drivermessages(id INTEGER PRIMARY KEY AUTOINCREMENT, driver INTEGER,"
        " message TEXT, username TEXT, sent TEXT)"));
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
    AppendDriverMessage(c.server, driver, QDateTime::currentDateTime(), 0, 0, 0, c.attr("username"), c.attr("message"));
    xml::SetAttr(c.out, "driver", driver);
    c.success();
}

}  // namespace

TESTSERVER_INIT("mobile", InitMobile)
TESTSERVER_COMMAND("zenkmobile", "sendmessage", "", SendMessage)

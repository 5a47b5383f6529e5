// The console's heartbeat: "despatch" section `timecheck` command "TIMECHECK"
// (with `user` and `ip`) answers the server's clock as ddmmyyyyhhnnss in
// `timecheck` and the user's unread mail count in `newmail`. The `version`
// section the heartbeat sends first gets no reply section, so `timecheck` is
// the reply's first child. Unread counts live in the table `mail`; demo users
// have some.
//
// Test control: <clock offset="120"/> moves the served clock by that many
// seconds (0 again on <reset/>); <newmail user="sarah" count="3"/> sets a count.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDateTime>

#include <atomic>

namespace {

std::atomic<qint64> ClockOffsetSeconds{0};

void InitMail(ServerContext &server)
{
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail(user TEXT PRIMARY KEY COLLATE NOCASE, unread INTEGER)"));
    if (server.seeding) {
        server.db.run(QStringLiteral("INSERT OR REPLACE INTO mail(user, unread) VALUES('sarah', 3)"));
        server.db.run(QStringLiteral("INSERT OR REPLACE INTO mail(user, unread) VALUES('admin', 1)"));
    }
    server.control.onClear([] { ClockOffsetSeconds = 0; });
}

void Version(Command &c)
{
    c.drop();
}

void TimeCheck(Command &c)
{
    const QDateTime now = QDateTime::currentDateTime().addSecs(ClockOffsetSeconds);
    xml::SetAttr(c.out, "timecheck", now.toString(QStringLiteral("ddMMyyyyHHmmss")));
    const QVariant unread =
        c.server.db.scalar(QStringLiteral("SELECT unread FROM mail WHERE user = ?"), {c.attr("user").trimmed()});
    xml::SetAttr(c.out, "newmail", unread.isValid() ? unread.toInt() : 0);
    c.success();
}

void Clock(Command &c)
{
    ClockOffsetSeconds = c.attrInt("offset");
    c.success();
}

void NewMail(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO mail(user, unread) VALUES(?, ?)"),
                    {c.attr("user").trimmed(), c.attrInt("count")});
    c.success();
}

} // namespace

TESTSERVER_INIT("timecheck", InitMail)
TESTSERVER_COMMAND("despatch", "version", "", Version)
TESTSERVER_COMMAND("despatch", "timecheck", "TIMECHECK", TimeCheck)
TESTSERVER_COMMAND("testcontrol", "clock", "", Clock)
TESTSERVER_COMMAND("testcontrol", "newmail", "", NewMail)

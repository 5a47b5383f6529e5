// "qivpsecurity": `verify` checks a despatcher's user name and password and
// opens the despatcher's session. The reply section `verify` carries STATUS
// "SUCCESS" with the user's PROFILE and the session `id`, or STATUS "FAIL".
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"

class SecurityModule : public SectionModule
{
public:
    SecurityModule()
        : SectionModule(QStringLiteral("qivpsecurity"))
    {
        command(QStringLiteral("verify"), QString(), &Verify);
    }

private:
    static void Verify(Command &c)
    {
        const QString user = c.attr("user").trimmed();
        const auto rows = c.server.db.select(
            QStringLiteral("SELECT name, password, profile FROM users WHERE name = ? AND kind = 'despatcher'"), {user});
        if (user.isEmpty() || rows.isEmpty() || rows.first().at(1).toString() != c.attr("password")) {
            xml::SetAttr(c.out, "STATUS", QStringLiteral("FAIL"));
            xml::SetAttr(c.out, "reason", QStringLiteral("Invalid user name or password"));
            return;
        }
        const Session &s = c.server.openSession(rows.first().at(0).toString(), rows.first().at(2).toString(),
                                                QStringLiteral("despatcher"));
        xml::SetAttr(c.out, "STATUS", QStringLiteral("SUCCESS"));
        xml::SetAttr(c.out, "PROFILE", s.profile);
        xml::SetAttr(c.out, "id", s.id);
        xml::SetAttr(c.out, "user", s.user);
    }
};

TESTSERVER_MODULE("qivpsecurity", SecurityModule)

// "authenticate": opens a session for a user name and password. The request's
// root element is "authenticate" (user, password, scope); so is the reply's:
// status "ok" with the session `id`, or status "fail" with a `reason`.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

// Answers every request with one "authenticate" element, appended before the checks so that
// refusals and success share it. The checks run in order: a readable request, a refusal scripted
// through the test control, then the user's row and password. A session is opened only after all
// of them pass, so a refused request leaves none behind.
class AuthenticateModule : public Module
{
public:
    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node out = reply.doc.append_child("authenticate");
        const pugi::xml_node in = request.root();
        if (!request.xmlOk || !xml::Is(in, "authenticate")) {
            Refuse(out, QStringLiteral("Malformed authentication request"));
            return;
        }
        if (auto refusal = server.control.takeRefusal(QStringLiteral("authenticate"), QStringLiteral("authenticate"),
                                                      QString())) {
            Refuse(out, refusal->reason);
            return;
        }
        const QString user = xml::Attr(in, "user").trimmed();
        const auto rows = server.db.select(
            QStringLiteral("SELECT name, password, profile, kind FROM users WHERE name = ?"), {user});
        // An unknown name and a wrong password give the same reason. The empty test on the rows
        // must come before first(), which needs a non-empty list.
        if (user.isEmpty() || rows.isEmpty() || rows.first().at(1).toString() != xml::Attr(in, "password")) {
            Refuse(out, QStringLiteral("Invalid user name or password"));
            return;
        }
        // Name, profile and kind come from the stored row (columns 0, 2 and 3), not from the
        // request.
        const Session &s = server.openSession(rows.first().at(0).toString(), rows.first().at(2).toString(),
                                              rows.first().at(3).toString());
        xml::SetAttr(out, "status", QStringLiteral("ok"));
        xml::SetAttr(out, "id", s.id);
        xml::SetAttr(out, "user", s.user);
        xml::SetAttr(out, "scope", xml::Attr(in, "scope"));
    }

private:
    static void Refuse(pugi::xml_node out, const QString &reason)
    {
        xml::SetAttr(out, "status", QStringLiteral("fail"));
        xml::SetAttr(out, "reason", reason);
    }
};

TESTSERVER_MODULE("authenticate", AuthenticateModule)

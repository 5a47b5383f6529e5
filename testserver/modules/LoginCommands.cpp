// What the console asks for at log-in besides the security check: the
// companies and service areas ("qivpsmallfiles" sections `company` and
// `servarea`, seeded from companies.xml of the data folder) and the log-on
// record ("despatch" section `logon`, kept with its session and time in the
// table `logons` for tests to read).
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDateTime>

namespace {

void InitLogin(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS companies(id INTEGER, code TEXT, name TEXT);"
        "CREATE TABLE IF NOT EXISTS servareas(id INTEGER, name TEXT);"
        "CREATE TABLE IF NOT EXISTS logons(seq INTEGER PRIMARY KEY, username TEXT, ip TEXT, session TEXT,"
        " time TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("companies.xml")), doc))
        return;
    for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling()) {
        if (xml::Is(c, "company"))
            server.db.run(QStringLiteral("INSERT INTO companies(id, code, name) VALUES(?,?,?)"),
                          {xml::AttrInt(c, "id"), xml::Attr(c, "code"), xml::Attr(c, "name")});
        else if (xml::Is(c, "servarea"))
            server.db.run(QStringLiteral("INSERT INTO servareas(id, name) VALUES(?,?)"),
                          {xml::AttrInt(c, "id"), xml::Attr(c, "name")});
    }
}

void Companies(Command &c)
{
    for (const QVariantList &row :
         c.server.db.select(QStringLiteral("SELECT id, code, name FROM companies ORDER BY rowid"))) {
        pugi::xml_node e = c.out.append_child("company");
        xml::SetAttr(e, "id", row.value(0).toString());
        xml::SetAttr(e, "code", row.value(1).toString());
        xml::SetAttr(e, "name", row.value(2).toString());
    }
    c.success();
}

void ServiceAreas(Command &c)
{
    for (const QVariantList &row : c.server.db.select(QStringLiteral("SELECT id, name FROM servareas ORDER BY rowid"))) {
        pugi::xml_node e = c.out.append_child("servarea");
        xml::SetAttr(e, "id", row.value(0).toString());
        xml::SetAttr(e, "name", row.value(1).toString());
    }
    c.success();
}

void Logon(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT INTO logons(username, ip, session, time) VALUES(?,?,?,?)"),
                    {c.attr("username"), c.attr("ip"), c.request.sessionId,
                     QDateTime::currentDateTime().toString(Qt::ISODate)});
    c.success();
}

} // namespace

TESTSERVER_INIT("login", InitLogin)
TESTSERVER_COMMAND("qivpsmallfiles", "company", "", Companies)
TESTSERVER_COMMAND("qivpsmallfiles", "servarea", "", ServiceAreas)
TESTSERVER_COMMAND("despatch", "logon", "", Logon)

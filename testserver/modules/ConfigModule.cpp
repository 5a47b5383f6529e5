// "qivpconfig": configuration strings by `major` and `minor`, seeded from the
// data folder's "config.xml" (<config><value major minor result/></config>).
// `getconfig` is answered as the reply's top-level element with `result`.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"


// Keeps the strings in a table and looks up one per request. The table is made at start and filled
// from the file only when seeding. A request gets its key pair echoed first, then either a
// scripted refusal or the stored result. Both key columns ignore the case of ASCII letters, so
// "Main" and "MAIN" name the same row.
class ConfigModule : public Module
{
public:
    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS config(major TEXT COLLATE NOCASE,"
                                      " minor TEXT COLLATE NOCASE, result TEXT, PRIMARY KEY(major, minor));"));
        if (!server.seeding)
            return;
        pugi::xml_document doc;
        if (!xml::LoadFile(server.dataFile(QStringLiteral("config.xml")), doc))
            return;
        // If two values share a key pair, the later one in the file replaces the earlier.
        for (pugi::xml_node v = doc.document_element().first_child(); v; v = v.next_sibling())
            if (xml::Is(v, "value"))
                server.db.run(QStringLiteral("INSERT OR REPLACE INTO config(major, minor, result) VALUES(?,?,?)"),
                              {xml::Attr(v, "major"), xml::Attr(v, "minor"), xml::Attr(v, "result")});
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        // An unreadable request yields an empty node, so it takes the same error path as one
        // without the section.
        const pugi::xml_node in = request.xmlOk ? xml::Child(request.root(), "getconfig") : pugi::xml_node();
        if (!in) {
            ErrorReply(request, reply, QStringLiteral("expected a getconfig section"));
            return;
        }
        pugi::xml_node out = reply.doc.append_child("getconfig");
        xml::SetAttr(out, "major", xml::Attr(in, "major"));
        xml::SetAttr(out, "minor", xml::Attr(in, "minor"));
        if (auto refusal = server.control.takeRefusal(QStringLiteral("qivpconfig"), QStringLiteral("getconfig"),
                                                      QString())) {
            xml::SetAttr(out, "STATUS", QStringLiteral("ERROR"));
            xml::SetAttr(out, "reason", refusal->reason);
            return;
        }
        const QVariant v = server.db.scalar(QStringLiteral("SELECT result FROM config WHERE major = ? AND minor = ?"),
                                            {xml::Attr(in, "major"), xml::Attr(in, "minor")});
        xml::SetAttr(out, "result", v.toString());
        // No matching row gives an invalid value: "result" is then empty, and only STATUS tells
        // this from a stored empty string.
        xml::SetAttr(out, "STATUS", v.isValid() ? QStringLiteral("SUCCESS") : QStringLiteral("NOTFOUND"));
    }
};

TESTSERVER_MODULE("qivpconfig", ConfigModule)

// "qivpsavebinaryfiles": a raw upload. The body is the file's size as 16
// characters ("%16d", right-aligned) followed by the file's bytes; the server
// keeps it with the session that sent it. Reply: section "upload" with STATUS,
// the size and the id it was stored under.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

class SaveBinaryFilesModule : public Module
{
public:
    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS uploads(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                      " session TEXT, size INTEGER, bytes BLOB, received TEXT);"));
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node out = reply.qiv().append_child("upload");
        const QByteArray &body = request.body;
        bool ok = false;
        const qint64 size = body.left(16).trimmed().toLongLong(&ok);
        if (auto refusal = server.control.takeRefusal(QStringLiteral("qivpsavebinaryfiles"), QString(), QString())) {
            Fail(out, refusal->reason);
            return;
        }
        if (body.size() < 16 || !ok || size != body.size() - 16) {
            Fail(out, QStringLiteral("the size prefix does not match the upload"));
            return;
        }
        server.db.run(QStringLiteral("INSERT INTO uploads(session, size, bytes, received) VALUES(?,?,?,datetime('now'))"),
                      {request.sessionId, size, body.mid(16)});
        xml::SetAttr(out, "STATUS", QStringLiteral("SUCCESS"));
        xml::SetAttr(out, "size", size);
        xml::SetAttr(out, "id", server.db.lastInsertId());
    }

private:
    static void Fail(pugi::xml_node out, const QString &reason)
    {
        xml::SetAttr(out, "STATUS", QStringLiteral("ERROR"));
        xml::SetAttr(out, "reason", reason);
    }
};

TESTSERVER_MODULE("qivpsavebinaryfiles", SaveBinaryFilesModule)

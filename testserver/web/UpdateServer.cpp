// The update server of the console: GET "/version.xml?..." and "/<file>?..."
// with basic authentication (user "upd", password "upd12345"; 401
// otherwise). Files come from the ones test control put in, else from the
// data folder's "update/" (404 when neither has the file).
//
// Test control:
//   <updatefile name="version.xml">text</updatefile>   put a file (text)
//   <updatefile name="x" base64="..."/>                put a file (bytes)
//   <updatefile name="x" delete="true"/>               remove a put file
// Failures of the next requests use <webfail path="/x" .../> as for the
// other web services.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "WebServer.h"

#include <QFile>

namespace {

const QByteArray UpdateUser = "upd";
const QByteArray UpdatePassword = "upd12345";

void EnsureTable(ServerContext &server)
{
    server.db.run(QStringLiteral("CREATE TABLE IF NOT EXISTS updatefiles(name TEXT PRIMARY KEY, data BLOB)"));
}

void Serve(ServerContext &server, const WebRequest &in, WebReply &out)
{
    const QString name = in.path.mid(1);
    EnsureTable(server);
    const QVariant stored =
        server.db.scalar(QStringLiteral("SELECT data FROM updatefiles WHERE lower(name)=lower(?)"), {name});
    QByteArray body;
    QFile f(server.dataFile(QStringLiteral("update/") + name));
    if (stored.isValid()) {
        body = stored.toByteArray();
    } else if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/'))
               || !f.open(QIODevice::ReadOnly)) {
        out.status = 404;
        out.contentType = "text/plain";
        out.body = "Not Found";
        return;
    } else {
        body = f.readAll();
    }
    const QByteArray expected = "Basic " + (UpdateUser + ':' + UpdatePassword).toBase64();
    if (in.authorization != expected) {
        out.status = 401;
        out.contentType = "text/plain";
        out.body = "Unauthorized";
        out.extraHeaders = "WWW-Authenticate: Basic realm=\"update\"\r\n";
        return;
    }
    out.contentType = "application/octet-stream";
    out.body = body;
}

void PutUpdateFile(Command &c)
{
    EnsureTable(c.server);
    const QString name = c.attr("name");
    if (c.attr("delete") == QLatin1String("true")) {
        c.server.db.run(QStringLiteral("DELETE FROM updatefiles WHERE lower(name)=lower(?)"), {name});
    } else {
        const QByteArray data = c.in.attribute("base64") ? QByteArray::fromBase64(c.attr("base64").toLatin1())
                                                         : QByteArray(c.in.text().get());
        c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO updatefiles(name, data) VALUES(?, ?)"), {name, data});
    }
    c.success();
}

} // namespace

TESTSERVER_WEB("*", Serve)
TESTSERVER_COMMAND("testcontrol", "updatefile", "", PutUpdateFile)

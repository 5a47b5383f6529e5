// The mobile-device service on the web port (form posts, basic
// authentication with user "dsv" and password "dsv20461"; 401 otherwise):
//   /ios/maintain/list.php             company: an XML declaration, then
//        <devices><device id type driverNumber driverName deviceName unitid
//        configfile status lastUsed version ol_operator flavor/>...</devices>
//        (lastUsed "dd/mm/yyyy hh:nn", "00/00/0000 00:00" or empty: never)
//   /ios/maintain/update.php           company, id, configfile, driver, name,
//        status, optr (each only when sent): changes the device, logs an event
//        and answers "success"; an unknown device answers "failed"
//   /ios/maintain/listOperatorLog.php  company, id: an XML declaration, then
//        <history result="success"> with the device's events <event timestamp operator driverNumber driverName
//        configfile/> inside <list> under the root, or straight under the
//        root, as the demo says for the device
// The devices come from the data folder's "devices.xml". Failures and other
// answers of the next requests use <webfail .../> and <webreply .../>.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "WebServer.h"
#include "Xml.h"

#include <QDateTime>

namespace {

const QByteArray ServiceUser = "dsv";
const QByteArray ServicePassword = "dsv20461";

void Seed(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS devices(seq INTEGER PRIMARY KEY, id TEXT UNIQUE, company INTEGER, row TEXT,"
        " history TEXT);"
        "CREATE TABLE IF NOT EXISTS deviceevents(seq INTEGER PRIMARY KEY, id TEXT, timestamp TEXT, operator TEXT,"
        " driverNumber TEXT, driverName TEXT, configfile TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("devices.xml")), doc))
        return;
    for (pugi::xml_node d = doc.document_element().child("device"); d; d = d.next_sibling("device")) {
        const QString id = xml::Attr(d, "id");
        for (pugi::xml_node e = d.child("event"); e; e = e.next_sibling("event"))
            server.db.run(QStringLiteral("INSERT INTO deviceevents(id, timestamp, operator, driverNumber, driverName,"
                                         " configfile) VALUES(?,?,?,?,?,?)"),
                          {id, xml::Attr(e, "timestamp"), xml::Attr(e, "operator"), xml::Attr(e, "driverNumber"),
                           xml::Attr(e, "driverName"), xml::Attr(e, "configfile")});
        const QString history = xml::Attr(d, "history");
        const int company = xml::AttrInt(d, "company");
        while (d.first_child())
            d.remove_child(d.first_child());
        d.remove_attribute("history");
        d.remove_attribute("company");
        server.db.run(QStringLiteral("INSERT INTO devices(id, company, row, history) VALUES(?,?,?,?)"),
                      {id, company, QString::fromStdString(xml::Text(d)), history});
    }
}

bool Authorised(const WebRequest &in, WebReply &out)
{
    if (in.authorization == "Basic " + (ServiceUser + ':' + ServicePassword).toBase64())
        return true;
    out.status = 401;
    out.contentType = "text/plain";
    out.body = "Unauthorized";
    out.extraHeaders = "WWW-Authenticate: Basic realm=\"devices\"\r\n";
    return false;
}

void List(ServerContext &server, const WebRequest &in, WebReply &out)
{
    if (!Authorised(in, out))
        return;
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devices>";
    for (const QVariantList &r : server.db.select(
             QStringLiteral("SELECT row FROM devices WHERE company = ? ORDER BY seq"),
             {in.field(QStringLiteral("company")).toInt()}))
        body += r.at(0).toString().toUtf8();
    out.body = body + "</devices>";
}

void Update(ServerContext &server, const WebRequest &in, WebReply &out)
{
    if (!Authorised(in, out))
        return;
    out.contentType = "text/plain";
    const QString id = in.field(QStringLiteral("id"));
    const auto rows = server.db.select(QStringLiteral("SELECT row FROM devices WHERE id = ? AND company = ?"),
                                       {id, in.field(QStringLiteral("company")).toInt()});
    pugi::xml_document doc;
    if (rows.isEmpty() || !doc.load_string(rows.first().at(0).toString().toUtf8().constData())) {
        out.body = "failed: no such device";
        return;
    }
    pugi::xml_node d = doc.document_element();
    const auto take = [&](const char *field, const char *attribute) {
        for (const auto &f : in.fields)
            if (f.first == QLatin1String(field))
                xml::SetAttr(d, attribute, f.second);
    };
    take("driver", "driverNumber");
    take("name", "driverName");
    take("configfile", "configfile");
    take("status", "status");
    take("optr", "ol_operator");
    server.db.run(QStringLiteral("UPDATE devices SET row = ? WHERE id = ?"), {QString::fromStdString(xml::Text(d)), id});
    server.db.run(QStringLiteral("INSERT INTO deviceevents(id, timestamp, operator, driverNumber, driverName,"
                                 " configfile) VALUES(?,?,?,?,?,?)"),
                  {id, QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")),
                   in.field(QStringLiteral("optr")), xml::Attr(d, "driverNumber"), xml::Attr(d, "driverName"),
                   xml::Attr(d, "configfile")});
    out.body = "success";
}

void History(ServerContext &server, const WebRequest &in, WebReply &out)
{
    if (!Authorised(in, out))
        return;
    const QString id = in.field(QStringLiteral("id"));
    const QString form = server.db.scalar(QStringLiteral("SELECT history FROM devices WHERE id = ?"), {id}).toString();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("history");
    root.append_attribute("result") = "success";
    pugi::xml_node into = form == QLatin1String("root") ? root : root.append_child("list");
    for (const QVariantList &r : server.db.select(
             QStringLiteral("SELECT timestamp, operator, driverNumber, driverName, configfile FROM deviceevents"
                            " WHERE id = ? ORDER BY seq"),
             {id})) {
        pugi::xml_node e = into.append_child("event");
        const char *const names[] = {"timestamp", "operator", "driverNumber", "driverName", "configfile"};
        for (int i = 0; i < 5; ++i)
            xml::SetAttr(e, names[i], r.at(i).toString());
    }
    out.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + QByteArray::fromStdString(xml::Text(root));
}

} // namespace

TESTSERVER_INIT("devices", Seed)
TESTSERVER_WEB("/ios/maintain/list.php", List)
TESTSERVER_WEB("/ios/maintain/update.php", Update)
TESTSERVER_WEB("/ios/maintain/listOperatorLog.php", History)

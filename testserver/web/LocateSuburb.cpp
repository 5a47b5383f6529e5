// "/locate-suburb" on the web port stands in for the geolocation service: the
// form fields "suburb" and "postcode" are looked up in a gazetteer seeded
// from the data folder's "gazetteer.xml"; the reply <results> holds one
// <result lat= lon=/> per place of that name (letter case ignored) and, when
// a postcode is given, that postcode; it is empty when the place is unknown.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "WebServer.h"
#include "Xml.h"

#include <QFile>

namespace {

void SeedGazetteer(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS gazetteer(seq INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, postcode TEXT,"
        " lat TEXT, lon TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("gazetteer.xml")), doc))
        return;
    for (pugi::xml_node p = doc.document_element().child("place"); p; p = p.next_sibling("place"))
        server.db.run(QStringLiteral("INSERT INTO gazetteer(name, postcode, lat, lon) VALUES(?,?,?,?)"),
                      {xml::Attr(p, "name"), xml::Attr(p, "postcode"), xml::Attr(p, "lat"), xml::Attr(p, "lon")});
}

void Locate(ServerContext &server, const WebRequest &in, WebReply &out)
{
    const QString name = in.field(QStringLiteral("suburb")).trimmed();
    const QString postcode = in.field(QStringLiteral("postcode")).trimmed();
    QString sql = QStringLiteral("SELECT lat, lon FROM gazetteer WHERE name = ?");
    QVariantList params{name};
    if (!postcode.isEmpty() && postcode != QLatin1String("0")) {
        sql += QStringLiteral(" AND postcode = ?");
        params << postcode;
    }
    sql += QStringLiteral(" ORDER BY seq");
    pugi::xml_document doc;
    pugi::xml_node results = doc.append_child("results");
    for (const QVariantList &row : server.db.select(sql, params)) {
        pugi::xml_node r = results.append_child("result");
        xml::SetAttr(r, "lat", row.value(0).toString());
        xml::SetAttr(r, "lon", row.value(1).toString());
    }
    out.body = xml::Render(results);
}

} // namespace

TESTSERVER_INIT("gazetteer", SeedGazetteer)
TESTSERVER_WEB("/locate-suburb", Locate)

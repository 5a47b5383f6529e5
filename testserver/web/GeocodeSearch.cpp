// "/search.php" on the web port stands in for the geocoder the live map asks
// for drivers' homes: "q" (an address; "+" reads as a blank) is looked up,
// letter case and surrounding blanks ignored, in the address gazetteer seeded
// from the data folder's "addresses.xml". The reply is <searchresults> with
// one <place lat= lon=/> for a known address and none for an unknown one.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "WebServer.h"
#include "Xml.h"

namespace {

void SeedAddresses(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS addressbook(seq INTEGER PRIMARY KEY, address TEXT COLLATE NOCASE, lat TEXT, lon TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("addresses.xml")), doc))
        return;
    for (pugi::xml_node p = doc.document_element().child("place"); p; p = p.next_sibling("place"))
        server.db.run(QStringLiteral("INSERT INTO addressbook(address, lat, lon) VALUES(?,?,?)"),
                      {xml::Attr(p, "address").simplified(), xml::Attr(p, "lat"), xml::Attr(p, "lon")});
}

void Search(ServerContext &server, const WebRequest &in, WebReply &out)
{
    const QString q = in.field(QStringLiteral("q")).simplified();
    pugi::xml_document doc;
    pugi::xml_node results = doc.append_child("searchresults");
    const auto rows = server.db.select(QStringLiteral("SELECT lat, lon FROM addressbook WHERE address = ? ORDER BY seq LIMIT 1"), {q});
    for (const QVariantList &row : rows) {
        pugi::xml_node r = results.append_child("place");
        xml::SetAttr(r, "lat", row.value(0).toString());
        xml::SetAttr(r, "lon", row.value(1).toString());
    }
    out.body = xml::Render(results);
}

} // namespace

TESTSERVER_INIT("addressbook", SeedAddresses)
TESTSERVER_WEB("/search.php", Search)

// The module "GetSuburbList": the suburbs of one company. The request root is
// "suburb" with `company`, `siteid` ("all" or a site number) and `order`
// ("code" or "name"); the reply root "suburbs" holds one "suburb" element per
// suburb with code, uses, name, abbrev, postcode, zone, siteid, lat, long.
// Suburbs are seeded from suburbs.xml of the data folder.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QFile>

namespace {

// Keeps the suburb table and answers queries from it. The class holds no data of its own: init
// creates the table and may fill it, and handle reads it afresh for each request, so rows changed
// in between show up in the next reply. handle builds the SQL text and its parameter list side by
// side, then turns each row into attributes by column position.
class SuburbListModule : public Module
{
public:
    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS suburbs(company INTEGER, code INTEGER, uses INTEGER, name TEXT,"
            " abbrev TEXT, postcode INTEGER, zone INTEGER, siteid INTEGER, lat REAL, long REAL,"
            " PRIMARY KEY(company, code));"));
        if (!server.seeding)
            return;
        QFile f(server.dataFile(QStringLiteral("suburbs.xml")));
        pugi::xml_document doc;
        // A file that can't be opened or parsed leaves the table as it was, with no error raised.
        if (!f.open(QIODevice::ReadOnly) || !xml::Parse(f.readAll(), doc))
            return;
        // One transaction around the loop spares SQLite a separate commit for each row.
        server.db.exec(QStringLiteral("BEGIN"));
        for (pugi::xml_node s = doc.document_element().first_child(); s; s = s.next_sibling()) {
            if (!xml::Is(s, "suburb"))
                continue;
            // Values go in by position, so they must follow the column order of CREATE TABLE. A
            // repeated company and code pair replaces the earlier row.
            server.db.run(QStringLiteral("INSERT OR REPLACE INTO suburbs VALUES(?,?,?,?,?,?,?,?,?,?)"),
                          {xml::AttrInt(s, "company"), xml::AttrInt(s, "code"), xml::AttrInt(s, "uses"),
                           xml::Attr(s, "name"), xml::Attr(s, "abbrev"), xml::AttrInt(s, "postcode"),
                           xml::AttrInt(s, "zone"), xml::AttrInt(s, "siteid"),
                           xml::Attr(s, "lat").toDouble(), xml::Attr(s, "long").toDouble()});
        }
        server.db.exec(QStringLiteral("COMMIT"));
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        // Added before the request is checked, so an error reply has its root element too.
        pugi::xml_node out = reply.doc.append_child("suburbs");
        const pugi::xml_node in = request.root();
        if (!request.xmlOk || !xml::Is(in, "suburb")) {
            xml::SetAttr(out, "status", QStringLiteral("ERROR"));
            xml::SetAttr(out, "reason", QStringLiteral("expected a suburb request"));
            return;
        }
        const int company = xml::AttrInt(in, "company");
        const QString site = xml::Attr(in, "siteid");
        const bool byName = xml::Attr(in, "order").compare(QLatin1String("name"), Qt::CaseInsensitive) == 0;
        QString sql = QStringLiteral(
            "SELECT code, uses, name, abbrev, postcode, zone, siteid, lat, long FROM suburbs WHERE company=?");
        QVariantList params{company};
        if (!site.isEmpty() && site.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0) {
            sql += QStringLiteral(" AND siteid=?");
            // Text that is not a number converts to 0, so siteid "abc" selects the suburbs of site
            // 0.
            params << site.toInt();
        }
        // Code breaks ties, which keeps suburbs of the same name in a fixed order.
        sql += byName ? QStringLiteral(" ORDER BY name COLLATE NOCASE, code") : QStringLiteral(" ORDER BY code");
        // Must match the SELECT column order, since names[i] labels column i.
        static const char *const names[] = {"code", "uses", "name", "abbrev", "postcode",
                                            "zone", "siteid", "lat", "long"};
        for (const QVariantList &row : server.db.select(sql, params)) {
            pugi::xml_node s = out.append_child("suburb");
            for (int i = 0; i < 9; ++i) {
                const QVariant v = row.value(i);
                // Columns 7 and 8 are lat and long, written with six decimals: -33.8688 becomes
                // "-33.868800", and a null becomes "0.000000".
                const QString text = (i >= 7) ? QString::number(v.toDouble(), 'f', 6) : v.toString();
                s.append_attribute(names[i]) = xml::Utf8(text).constData();
            }
        }
    }
};

} // namespace

TESTSERVER_MODULE("GetSuburbList", SuburbListModule)

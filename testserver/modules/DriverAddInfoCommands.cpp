// The additional information kept per driver: "qivpsmallfiles"
// `driveraddinfo` for `drno` answers the driver's headings inside the reply
// section, each <label name> with its <value name value/> lines, in the order
// of the data folder's "driveraddinfo.xml"; a driver without any gets an
// empty section.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

namespace {

void Seed(ServerContext &server)
{
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS driveraddinfo(seq INTEGER PRIMARY KEY, drno INTEGER,"
                                  " label TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("driveraddinfo.xml")), doc))
        return;
    for (pugi::xml_node d = doc.document_element().child("driver"); d; d = d.next_sibling("driver"))
        for (pugi::xml_node l = d.child("label"); l; l = l.next_sibling("label"))
            server.db.run(QStringLiteral("INSERT INTO driveraddinfo(drno, label) VALUES(?,?)"),
                          {xml::AttrInt(d, "drno"), QString::fromStdString(xml::Text(l))});
}

void AddInfo(Command &c)
{
    for (const QVariantList &r : c.server.db.select(
             QStringLiteral("SELECT label FROM driveraddinfo WHERE drno = ? ORDER BY seq"), {c.attrInt("drno")})) {
        pugi::xml_document label;
        const QByteArray text = r.value(0).toString().toUtf8();
        if (label.load_buffer(text.constData(), size_t(text.size())))
            c.out.append_copy(label.document_element());
    }
    c.success();
}

} // namespace

TESTSERVER_INIT("driveraddinfo", Seed)
TESTSERVER_COMMAND("qivpsmallfiles", "driveraddinfo", "", AddInfo)

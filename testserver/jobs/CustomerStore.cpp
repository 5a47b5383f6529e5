#include "CustomerStore.h"

#include "ServerContext.h"
#include "Xml.h"


#include <sstream>

void CustomerStore::Init(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS customers(clno TEXT PRIMARY KEY COLLATE NOCASE, xml TEXT);"
        "CREATE TABLE IF NOT EXISTS customerrefs(id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " clno TEXT COLLATE NOCASE, listno INTEGER, value TEXT);"));
    if (!server.seeding)
        return;
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("customers.xml")), doc))
        return;
    for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !xml::Is(c, "customer"))
            continue;
        const QString clno = xml::Attr(c, "clno");
        for (pugi::xml_node r = c.first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (r.type() == pugi::node_element && xml::Is(r, "reference")) {
                server.db.run(QStringLiteral("INSERT INTO customerrefs(clno, listno, value) VALUES(?,?,?)"),
                              {clno, xml::AttrInt(r, "listno"), xml::Attr(r, "value")});
                c.remove_child(r);
            }
            r = next;
        }
        std::ostringstream os;
        c.print(os, "", pugi::format_raw);
        server.db.run(QStringLiteral("INSERT OR REPLACE INTO customers(clno, xml) VALUES(?,?)"),
                      {clno, QString::fromStdString(os.str())});
    }
}

bool CustomerStore::LoadDetails(ServerContext &server, const QString &clno, pugi::xml_node out)
{
    const QVariant v = server.db.scalar(QStringLiteral("SELECT xml FROM customers WHERE clno=?"), {clno.trimmed()});
    if (!v.isValid())
        return false;
    const QByteArray text = v.toString().toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    const pugi::xml_node stored = doc.document_element();
    for (pugi::xml_attribute a = stored.first_attribute(); a; a = a.next_attribute())
        if (!out.attribute(a.name()))
            out.append_attribute(a.name()).set_value(a.value());
    for (pugi::xml_node c = stored.first_child(); c; c = c.next_sibling())
        out.append_copy(c);
    return true;
}

void CustomerStore::AppendReferences(ServerContext &server, const QString &clno, pugi::xml_node out)
{
    const auto rows = server.db.select(
        QStringLiteral("SELECT listno, value FROM customerrefs WHERE clno=? ORDER BY id"), {clno.trimmed()});
    for (const auto &row : rows) {
        pugi::xml_node r = out.append_child("reference");
        xml::SetAttr(r, "listno", row.value(0).toLongLong());
        xml::SetAttr(r, "value", row.value(1).toString());
    }
}

/*
 * Splits each customer of the seed file in two: its reference elements become rows of
 * customerrefs, and what is left of the element is stored as XML text in customers. LoadDetails
 * and AppendReferences then read one table each, so Init has to run before them. Both tables
 * compare the customer number without regard to case, and both lookups trim it first.
 */
#include "CustomerStore.h"

#include "ServerContext.h"
#include "StoredXml.h"
#include "Xml.h"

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
            // The next sibling is taken first because r may be removed below, and a removed node
            // is destroyed and leads nowhere.
            pugi::xml_node next = r.next_sibling();
            if (r.type() == pugi::node_element && xml::Is(r, "reference")) {
                server.db.run(QStringLiteral("INSERT INTO customerrefs(clno, listno, value) VALUES(?,?,?)"),
                              {clno, xml::AttrInt(r, "listno"), xml::Attr(r, "value")});
                // Taken out so that the stored details do not carry the lists a second time.
                c.remove_child(r);
            }
            r = next;
        }
        server.db.run(QStringLiteral("INSERT OR REPLACE INTO customers(clno, xml) VALUES(?,?)"),
                      {clno, StoredXml::Text(c)});
    }
}

bool CustomerStore::LoadDetails(ServerContext &server, const QString &clno, pugi::xml_node out)
{
    const QVariant v = server.db.scalar(QStringLiteral("SELECT xml FROM customers WHERE clno=?"), {clno.trimmed()});
    if (!v.isValid())
        return false;
    pugi::xml_document doc;
    if (!StoredXml::Parse(v.toString(), doc))
        return false;
    StoredXml::CopyInto(doc.document_element(), out);
    return true;
}

void CustomerStore::AppendReferences(ServerContext &server, const QString &clno, pugi::xml_node out)
{
    // Ids rise as rows are inserted, so this order is the order of the seed file.
    const auto rows = server.db.select(
        QStringLiteral("SELECT listno, value FROM customerrefs WHERE clno=? ORDER BY id"), {clno.trimmed()});
    for (const auto &row : rows) {
        pugi::xml_node r = out.append_child("reference");
        xml::SetAttr(r, "listno", row.value(0).toLongLong());
        xml::SetAttr(r, "value", row.value(1).toString());
    }
}

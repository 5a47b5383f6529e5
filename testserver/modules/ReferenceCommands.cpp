// The start-of-day reference lists: vehicle types, note codes and assets
// (module "qivpsmallfiles"), drop boxes and printers (module "despatch").
// The lists are seeded from reference.xml of the data folder.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QFile>

namespace {

// Creates the tables on each call but fills them only while seeding. The handlers below read only
// these tables, so a later edit of the XML file does not show until the server seeds again.
void InitReference(ServerContext &server)
{
    Database &db = server.db;
    // IF NOT EXISTS keeps a table that is already there, rows included, so a column added to this
    // text does not reach an existing database.
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS vehicles(seq INTEGER PRIMARY KEY, code TEXT, desc TEXT);"
        "CREATE TABLE IF NOT EXISTS notecodes(seq INTEGER PRIMARY KEY, code TEXT, name TEXT);"
        "CREATE TABLE IF NOT EXISTS assets(seq INTEGER PRIMARY KEY, id INTEGER, code TEXT, desc TEXT,"
        " acat TEXT, colour TEXT);"
        "CREATE TABLE IF NOT EXISTS boxes(seq INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE IF NOT EXISTS printers(seq INTEGER PRIMARY KEY, name TEXT);"));
    // No table has a unique column besides seq, so running the inserts again over kept rows would
    // list every entry twice.
    if (!server.seeding)
        return;
    QFile f(server.dataFile(QStringLiteral("reference.xml")));
    pugi::xml_document doc;
    // A file that cannot be opened or parsed ends the seeding without an error; the tables exist
    // by then, so the handlers can still query them.
    if (!f.open(QIODevice::ReadOnly) || !xml::Parse(f.readAll(), doc))
        return;
    const pugi::xml_node root = doc.document_element();
    // The inserts leave out seq, which SQLite then numbers upwards from the highest in use. ORDER
    // BY seq therefore returns the entries in file order.
    for (pugi::xml_node v : xml::Child(root, "vehicles").children("vehicle"))
        db.run(QStringLiteral("INSERT INTO vehicles(code, desc) VALUES(?,?)"),
               {xml::Attr(v, "code"), xml::Attr(v, "desc")});
    for (pugi::xml_node n : xml::Child(root, "notecodes").children("note"))
        db.run(QStringLiteral("INSERT INTO notecodes(code, name) VALUES(?,?)"),
               {xml::Attr(n, "code"), xml::Attr(n, "name")});
    // The asset's id comes from the file and is separate from seq; two assets with the same id are
    // both kept.
    for (pugi::xml_node a : xml::Child(root, "assets").children("asset"))
        db.run(QStringLiteral("INSERT INTO assets(id, code, desc, acat, colour) VALUES(?,?,?,?,?)"),
               {xml::AttrInt(a, "id"), xml::Attr(a, "code"), xml::Attr(a, "desc"), xml::Attr(a, "acat"),
                xml::Attr(a, "colour")});
    for (pugi::xml_node b : xml::Child(root, "boxes").children("box"))
        db.run(QStringLiteral("INSERT INTO boxes(name) VALUES(?)"), {xml::Attr(b, "name")});
    for (pugi::xml_node p : xml::Child(root, "printers").children("printer"))
        db.run(QStringLiteral("INSERT INTO printers(name) VALUES(?)"), {xml::Attr(p, "printer")});
}

// Appends one child per row: element name, then attribute names per column.
void AddRows(Command &c, const QString &sql, const char *element, std::initializer_list<const char *> names)
{
    // Columns pair with names by position, so both lists must keep the same order: for Assets,
    // column 2 (desc) goes to the third name, "desc".
    for (const QVariantList &row : c.server.db.select(sql)) {
        pugi::xml_node e = c.out.append_child(element);
        int i = 0;
        for (const char *name : names)
            xml::SetAttr(e, name, row.value(i++).toString());
    }
    // An empty table also counts as success, with no child elements added.
    c.success();
}

void Vehicles(Command &c)
{
    AddRows(c, QStringLiteral("SELECT code, desc FROM vehicles ORDER BY seq"), "vehicle", {"code", "desc"});
}

void NoteCodes(Command &c)
{
    AddRows(c, QStringLiteral("SELECT code, name FROM notecodes ORDER BY seq"), "note", {"code", "name"});
}

void Assets(Command &c)
{
    AddRows(c, QStringLiteral("SELECT id, code, desc, acat, colour FROM assets ORDER BY seq"), "asset",
            {"id", "code", "desc", "acat", "colour"});
}

void Boxes(Command &c)
{
    AddRows(c, QStringLiteral("SELECT name FROM boxes ORDER BY seq"), "box", {"name"});
}

void Printers(Command &c)
{
    // The column is called name, but the attribute is "printer", both here and in the seed file.
    AddRows(c, QStringLiteral("SELECT name FROM printers ORDER BY seq"), "printer", {"printer"});
}

} // namespace

TESTSERVER_INIT("reference", InitReference)
TESTSERVER_COMMAND("qivpsmallfiles", "vehicle", "", Vehicles)
TESTSERVER_COMMAND("qivpsmallfiles", "notecodes", "", NoteCodes)
TESTSERVER_COMMAND("qivpsmallfiles", "asset", "", Assets)
TESTSERVER_COMMAND("despatch", "box", "list", Boxes)
TESTSERVER_COMMAND("despatch", "printerlist", "", Printers)

// "despatch" <gpscustomerlist/>: the customers the live map shows, from the
// data folder's "customerlocations.xml": a reply section with STATUS and one
// <customer lat= lon= name= phone=/> per customer, as the file gives them.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

namespace {

void CustomerLocations(Command &c)
{
    pugi::xml_document doc;
    if (xml::LoadFile(c.server.dataFile(QStringLiteral("customerlocations.xml")), doc))
        for (pugi::xml_node p = doc.document_element().child("customer"); p; p = p.next_sibling("customer"))
            c.out.append_copy(p);
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "gpscustomerlist", "", CustomerLocations)

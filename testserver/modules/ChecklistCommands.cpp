// "despatch" `driverchecklist` (driver, id): a check list a driver completed,
// from the data folder's "checklists.xml": the reply section holds one `line`
// per answered line (line, question, answer; photo and signature answers
// name their pictures as "Photo ID: n" and "Signature ID: n", which the
// "photo" and "signature" modules serve). An id the file does not hold (or
// one of another driver) gives an empty section.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

namespace {

void DriverChecklist(Command &c)
{
    pugi::xml_document doc;
    if (xml::LoadFile(c.server.dataFile(QStringLiteral("checklists.xml")), doc))
        for (pugi::xml_node l = doc.document_element().child("checklist"); l; l = l.next_sibling("checklist")) {
            if (l.attribute("id").as_int() != c.attrInt("id") || l.attribute("driver").as_int() != c.attrInt("driver"))
                continue;
            for (pugi::xml_node line = l.first_child(); line; line = line.next_sibling())
                if (line.type() == pugi::node_element)
                    c.out.append_copy(line);
        }
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "driverchecklist", "", DriverChecklist)

// "despatch" `driverchecklist` (driver, id): a check list a driver completed,
// from the data folder's "checklists.xml": the reply section holds one `line`
// per answered line (line, question, answer; photo and signature answers
// name their pictures as "Photo ID: n" and "Signature ID: n", which the
// "photo" and "signature" modules serve). A driver's pre-start check list
// (PreStartChecklist.h) that the file does not hold is answered with the
// demo's pre-start lines for him. Any other id the file does not hold (or
// one of another driver) gives an empty section.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/StoredXml.h"
#include "modules/PreStartChecklist.h"

namespace {

void Line(pugi::xml_node out, int line, const QString &question, const QString &answer)
{
    pugi::xml_node l = out.append_child("line");
    xml::SetAttr(l, "line", line);
    xml::SetAttr(l, "question", question);
    xml::SetAttr(l, "answer", answer);
}

// The pre-start check a demo driver's device sends as he logs on.
void PreStartLines(ServerContext &server, int driver, pugi::xml_node out)
{
    QString name;
    pugi::xml_document record;
    if (StoredXml::Parse(server.db.scalar(QStringLiteral("SELECT record FROM drivers WHERE number = ?"), {driver})
                             .toString(),
                         record))
        name = (xml::Attr(record.document_element(), "dr_fname") + QLatin1Char(' ') +
                xml::Attr(record.document_element(), "dr_sname"))
                   .trimmed();
    Line(out, 1, QStringLiteral("Tyres, lights and mirrors checked?"), QStringLiteral("Yes, all working"));
    Line(out, 2, QStringLiteral("Straps and trolley on board?"), QStringLiteral("Yes, 4 straps and a trolley"));
    Line(out, 3, QStringLiteral("Fuel level"), driver % 2 ? QStringLiteral("Three quarters") : QStringLiteral("Full"));
    Line(out, 4, QStringLiteral("Photo of the odometer"), QStringLiteral("Photo ID: 8003"));
    Line(out, 5, name.isEmpty() ? QStringLiteral("Driver %1").arg(driver) : name,
         QStringLiteral("Signature ID: %1").arg(7001 + driver % 4));
}

void DriverChecklist(Command &c)
{
    const int id = c.attrInt("id"), driver = c.attrInt("driver");
    bool found = false;
    pugi::xml_document doc;
    if (xml::LoadFile(c.server.dataFile(QStringLiteral("checklists.xml")), doc))
        for (pugi::xml_node l = doc.document_element().child("checklist"); l; l = l.next_sibling("checklist")) {
            if (l.attribute("id").as_int() != id || l.attribute("driver").as_int() != driver)
                continue;
            found = true;
            for (pugi::xml_node line = l.first_child(); line; line = line.next_sibling())
                if (line.type() == pugi::node_element)
                    c.out.append_copy(line);
        }
    if (!found && driver > 0 && id == PreStartChecklistId(driver))
        PreStartLines(c.server, driver, c.out);
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "driverchecklist", "", DriverChecklist)

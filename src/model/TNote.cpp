/*
 * Fills a note from XML and copies one into another, where the target keeps its own id, index,
 * timestamp and driver.
 */
#include "model/TNote.h"

#include "core/XmlHelpers.h"

TNote::TNote(const pugi::xml_node &xml)
{
    code = GetAttrText(xml, "code");
    optr = GetAttrText(xml, "name");
    id = GetAttrInt(xml, "id");
    index = GetAttrInt(xml, "index");
    timestamp = GetAttrYMDDateTime(xml, "time");
    note = GetNodeText(xml);
}

void TNote::Assign(const TNote &n)
{
    code = n.code;
    optr = n.optr;
    created = n.created;
    note = n.note;
}

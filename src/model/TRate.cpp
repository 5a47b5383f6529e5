/*
 * Fills a rate record from one element's attributes; TStop::AssignPrimaryServiceOnly later follows
 * addrop from one such rate to another.
 */
#include "model/TRate.h"

#include "core/XmlHelpers.h"

TRate::TRate(const pugi::xml_node &xml)
{
    code = GetAttrText(xml, "code");
    desc = GetAttrText(xml, "desc");
    base = GetAttrText(xml, "base");
    addrop = GetAttrText(xml, "addrop");
    nextchg = GetAttrText(xml, "nextchg");
    rateno = GetAttrInt(xml, "rateno");
    prepaid = GetAttrBool(xml, "prepaid");
    cost = GetAttrInt(xml, "cost");
    per = GetAttrInt(xml, "per");
}

/*
 * Fills one keyed entry of a stop from the attributes of its element.
 */
#include "model/TStopAddInfo.h"

#include "core/XmlHelpers.h"

TStopAddInfo::TStopAddInfo(const pugi::xml_node &xml)
{
    key = GetAttrText(xml, "key");
    value = GetAttrText(xml, "value");
    seq = GetAttrInt(xml, "seq");
    kind = GetAttrText(xml, "kind");
}

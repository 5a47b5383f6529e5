/*
 * Fills one recorded stop time and its position from an element's attributes.
 */
#include "model/TStopTime.h"

#include "core/XmlHelpers.h"

TStopTime::TStopTime(const pugi::xml_node &xml)
{
    sttype = GetAttrText(xml, "type");
    timestamp = GetAttrYMDDateTime(xml, "time");
    lat = GetAttrFloat(xml, "lat");
    lon = GetAttrFloat(xml, "lon");
}

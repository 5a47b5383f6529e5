/*
 * Finds elements and tests flags in a reply, ignoring letter case.
 */
#include "model/ReplyNodes.h"

#include <QString>

#include "core/XmlHelpers.h"

bool NameIs(const pugi::xml_node &n, const char *name)
{
    // The type test keeps text and comment nodes from matching.
    return n.type() == pugi::node_element
        && QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

pugi::xml_node FirstChildNamed(const pugi::xml_node &parent, const char *name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (NameIs(c, name))
            return c;
    // A null node tests as false, so callers can check the result directly.
    return pugi::xml_node();
}

bool AttrIsTrue(const pugi::xml_node &xml, const char *name)
{
    return GetAttrText(xml, name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

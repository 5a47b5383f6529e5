/*
 * Turns the event codes of a server reply into TQivEvent objects, matching element names without
 * regard to case.
 */
#include "screens/jobstatus/TQivEvent.h"

#include "core/XmlHelpers.h"

namespace {

bool NamedNoCase(const pugi::xml_node &n, const char *name)
{
    return n.type() == pugi::node_element &&
           QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

void TQivEvent::LoadEvent(const pugi::xml_node &node)
{
    code = GetAttrText(node, "code");
    name = GetAttrText(node, "name");
    complete = GetAttrBool(node, "complete");
    valueReq = GetAttrBool(node, "value");
    when = GetAttrText(node, "when");
    // Emptied first, so loading the same object again does not add to the old descriptions.
    msg.clear();
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (NamedNoCase(c, "msg"))
            msg << GetAttrText(c, "msg");
}

QString TQivEvent::ListName() const
{
    return code + QStringLiteral(" - ") + name;
}

bool ReadEventCodes(const pugi::xml_node &root, std::vector<std::unique_ptr<TQivEvent>> &events)
{
    events.clear();
    pugi::xml_node section = root ? root.first_child() : pugi::xml_node();
    // Only first children are followed, so an "eventcode" element that is a later sibling on the
    // way down is not found.
    while (section && !NamedNoCase(section, "eventcode"))
        section = section.first_child();
    // A read of the event codes: anything but "SUCCESS" with codes is no list.
    if (!section || GetAttrText(section, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0 ||
        !section.first_child())
        return false;
    // The section and its entries share one name: the outer "eventcode" carries STATUS, the inner
    // ones are the codes. Children with another name are skipped, so true can come with an empty
    // list.
    for (pugi::xml_node c = section.first_child(); c; c = c.next_sibling())
        if (NamedNoCase(c, "eventcode")) {
            auto e = std::make_unique<TQivEvent>();
            e->LoadEvent(c);
            events.push_back(std::move(e));
        }
    return true;
}

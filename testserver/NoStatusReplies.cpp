#include "NoStatusReplies.h"

#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

namespace {

bool Matches(const QString &pattern, const QString &value)
{
    return pattern.isEmpty() || pattern.compare(value, Qt::CaseInsensitive) == 0;
}

// The section was done: its STATUS word says so (any letter case).
bool DoneWord(const QString &word)
{
    return word.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0
           || word.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;
}

// Removes every attribute of `section` named STATUS (any letter case) whose
// word says done; true when one was removed.
bool DropStatus(pugi::xml_node section)
{
    bool dropped = false;
    for (pugi::xml_attribute a = section.first_attribute(); a;) {
        const pugi::xml_attribute next = a.next_attribute();
        if (qstricmp(a.name(), "STATUS") == 0 && DoneWord(QString::fromUtf8(a.value()))) {
            section.remove_attribute(a);
            dropped = true;
        }
        a = next;
    }
    return dropped;
}

// <nostatus module= element= command= count=/>: the next `count` requests
// of the module holding a matching section are answered without the STATUS
// of their matching sections that were done.
void NoStatus(Command &c)
{
    Fault f;
    f.kind = Fault::NoStatus;
    f.module = c.attr("module");
    f.element = c.attr("element");
    f.command = c.attr("command");
    f.count = c.attrInt("count", 1);
    c.server.control.add(f);
    c.success();
}

} // namespace

void DropDoneStatus(ServerContext &server, const QString &module, pugi::xml_document &reply)
{
    const pugi::xml_node root = reply.document_element();
    if (!root)
        return;
    // The reply's root answers for a module that replies in one element
    // (the root is then the section itself).
    std::vector<pugi::xml_node> sections;
    for (pugi::xml_node s = root.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element)
            sections.push_back(s);
    if (sections.empty())
        sections.push_back(root);
    std::optional<Fault> taken;
    for (const pugi::xml_node &s : sections) {
        const QString element = xml::Name(s);
        const QString command = xml::Attr(s, "command");
        if (!taken)
            taken = server.control.takeNoStatus(module, element, command);
        if (taken && Matches(taken->element, element) && Matches(taken->command, command))
            DropStatus(s);
    }
    if (taken && root != sections.front())
        DropStatus(root);
}

TESTSERVER_COMMAND("testcontrol", "nostatus", "", NoStatus)

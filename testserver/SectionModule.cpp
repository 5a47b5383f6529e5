#include "SectionModule.h"

#include "ServerContext.h"
#include "Xml.h"

namespace {

// Whether a section succeeded: its status, in either spelling, says
// "SUCCESS" or `word` (a module's own success word, a booking's "BOOKED").
bool Succeeded(const pugi::xml_node &section, const QString &word)
{
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute()) {
        if (qstricmp(a.name(), "status") != 0)
            continue;
        const QString v = QString::fromUtf8(a.value()).trimmed();
        if (v.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0 || v.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The next annotation scripted for a section that succeeded: its attribute
// is written under its exact name, beside an attribute of the same name in
// another spelling (a section that then carries both, `status` "BOOKED"
// and STATUS "SUCCESS", or STATUS "SUCCESS" and an echoed `status` "1").
void Annotate(ServerContext &server, pugi::xml_node out, const QString &module, const QString &element,
              const QString &command)
{
    const auto note = server.control.takeAnnotation(module, element, command,
                                                    [&out](const Fault &f) { return Succeeded(out, f.word); });
    if (!note)
        return;
    const QByteArray name = note->name.toUtf8();
    pugi::xml_attribute a = out.attribute(name.constData());
    if (!a)
        a = out.append_attribute(name.constData());
    a.set_value(note->value.toUtf8().constData());
}

} // namespace

SectionModule::SectionModule(const QString &name)
    : m_name(name)
{
}

void SectionModule::adoptRegistered()
{
    const auto registered = ModuleTable::commandsOf(m_name);
    for (auto it = registered.begin(); it != registered.end(); ++it)
        m_commands.insert(it.key(), it.value());
}

void SectionModule::command(const QString &element, const QString &cmd, CommandHandler handler)
{
    m_commands.insert(ModuleTable::commandKey(element, cmd), std::move(handler));
}

void SectionModule::handle(ServerContext &server, Request &request, Reply &reply)
{
    if (!request.xmlOk) {
        ErrorReply(request, reply, QStringLiteral("request is not XML"));
        return;
    }
    pugi::xml_node out = reply.qiv();
    int position = 0;
    for (pugi::xml_node in = request.root().first_child(); in; in = in.next_sibling()) {
        if (in.type() != pugi::node_element)
            continue;
        ++position;
        const QString element = xml::Name(in);
        const QString cmd = xml::Attr(in, "command");
        pugi::xml_node section = out.append_child(in.name());
        if (xml::HasAttr(in, "command"))
            xml::SetAttr(section, "command", cmd);
        Command c{server, request, reply, in, section, m_name};
        server.control.runSectionActions(m_name, element, cmd);
        // A refused section is not carried out; the other sections of the
        // request are, as a real server would.
        if (auto refusal = server.control.takeRefusal(m_name, element, cmd, position)) {
            c.refuse(*refusal);
            continue;
        }
        auto it = m_commands.constFind(ModuleTable::commandKey(element, cmd));
        if (it == m_commands.constEnd())
            it = m_commands.constFind(ModuleTable::commandKey(element, QString()));
        if (it == m_commands.constEnd()) {
            xml::SetAttr(section, "command", QStringLiteral("ERROR"));
            xml::SetAttr(section, "reason",
                         QStringLiteral("unknown command \"%1\" of \"%2\" in module \"%3\"")
                             .arg(cmd, element, m_name));
            continue;
        }
        it.value()(c);
        if (c.out)
            Annotate(server, c.out, m_name, element, cmd);
    }
}

#include "SectionModule.h"

#include "ServerContext.h"
#include "Xml.h"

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
        if (c.out && xml::Attr(c.out, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0)
            if (auto note = server.control.takeAnnotation(m_name, element, cmd))
                xml::SetAttr(c.out, note->name.toUtf8().constData(), note->value);
    }
}

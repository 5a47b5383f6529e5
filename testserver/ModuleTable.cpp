/*
 * Gathers modules, commands and start-up hooks in three tables, and build turns them into the
 * handlers of one server run. Names are lower-cased both when added and when looked up, so case
 * does not matter. Registrations have to be in place before build, which makes the modules,
 * initialises them and then runs the hooks. The rest shapes the reply section of one command:
 * success, failure, removal, or one of the scripted refusals.
 */
#include "ModuleTable.h"

#include <cstdio>
#include <cstdlib>

#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QSet>

namespace {

struct ModuleEntry
{
    ModuleFactory factory;
    bool testOnly = false;
};

// Function-local tables: registrations run during static initialisation.
std::map<QString, ModuleEntry> &ModuleEntries()
{
    static std::map<QString, ModuleEntry> t;
    return t;
}
std::map<QString, QHash<QString, CommandHandler>> &CommandEntries()
{
    static std::map<QString, QHash<QString, CommandHandler>> t;
    return t;
}
std::multimap<QString, InitHook> &InitEntries()
{
    static std::multimap<QString, InitHook> t;
    return t;
}

} // namespace

namespace ModuleTable {

void addModule(const QString &name, ModuleFactory factory, bool testOnly)
{
    // A second module of the same name replaces the first without a word, unlike a command, which
    // aborts.
    ModuleEntries()[name.toLower()] = ModuleEntry{std::move(factory), testOnly};
}

QString commandKey(const QString &element, const QString &command)
{
    // The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" give different
    // keys.
    return element.toLower() + QLatin1Char('\n') + command.toLower();
}

void addCommand(const QString &module, const QString &element, const QString &command, CommandHandler handler)
{
    auto &commands = CommandEntries()[module.toLower()];
    const QString key = commandKey(element, command);
    // Two handlers for one command would leave the answer to link order.
    if (commands.contains(key)) {
        std::fprintf(stderr, "testserver: command %s/%s/%s registered twice\n", qPrintable(module),
                     qPrintable(element), qPrintable(command));
        std::abort();
    }
    commands.insert(key, std::move(handler));
}

void addInit(const QString &name, InitHook hook)
{
    // A multimap, so two hooks under one name are both kept and run in the order they were added.
    InitEntries().emplace(name.toLower(), std::move(hook));
}

QHash<QString, CommandHandler> commandsOf(const QString &module)
{
    // Uses find because [] would add an empty entry, for which build would then make a
    // SectionModule.
    auto it = CommandEntries().find(module.toLower());
    return it == CommandEntries().end() ? QHash<QString, CommandHandler>() : it->second;
}

} // namespace ModuleTable

void Modules::build(ServerContext &server)
{
    // Remembers the test modules left out, so that commands registered under their names do not
    // bring them back as plain SectionModules in the next loop.
    QSet<QString> testOnly;
    for (const auto &[name, entry] : ModuleEntries()) {
        if (entry.testOnly && !server.testMode) {
            testOnly.insert(name);
            continue;
        }
        m_modules[name] = entry.factory();
    }
    for (const auto &[name, commands] : CommandEntries()) {
        Q_UNUSED(commands);
        if (!m_modules.count(name) && !testOnly.contains(name))
            m_modules[name] = std::make_unique<SectionModule>(name);
    }
    // Runs only when all modules exist. A SectionModule takes over its registered commands before
    // its init, so init can count on them.
    for (auto &[name, module] : m_modules) {
        if (auto *sections = dynamic_cast<SectionModule *>(module.get()))
            sections->adoptRegistered();
        module->init(server);
    }
    // Hooks come last and so find every module initialised.
    for (auto &[name, hook] : InitEntries())
        hook(server);
}

Module *Modules::find(const QString &name) const
{
    auto it = m_modules.find(name.toLower());
    return it == m_modules.end() ? nullptr : it->second.get();
}

QString Command::attr(const char *name) const
{
    return xml::Attr(in, name);
}

int Command::attrInt(const char *name, int fallback) const
{
    return xml::AttrInt(in, name, fallback);
}

void Command::success()
{
    xml::SetAttr(out, "STATUS", QStringLiteral("SUCCESS"));
}

void Command::fail(const QString &reason)
{
    // A reason "full" ends up in five attributes: reason, message, error, REASON and ERROR.
    xml::SetAttr(out, "STATUS", QStringLiteral("ERROR"));
    xml::SetAttr(out, "reason", reason);
    xml::SetAttr(out, "message", reason);
    xml::SetAttr(out, "error", reason);
    // The console reads the upper-case ERROR and REASON (attribute names are
    // exact; SetAttr would rename the lower-case ones).
    if (!out.attribute("REASON"))
        out.append_attribute("REASON");
    out.attribute("REASON").set_value(xml::Utf8(reason).constData());
    if (!out.attribute("ERROR"))
        out.append_attribute("ERROR");
    out.attribute("ERROR").set_value(xml::Utf8(reason).constData());
}

void Command::refuse(const Fault &fault)
{
    // The section has been removed when this gives false, so the handle is emptied and not left
    // pointing at a deleted node.
    if (!ApplyRefusal(fault, out))
        out = pugi::xml_node();
}

// Rewrites a finished section step by step: reason texts first, then a differing ERROR, then the
// status attributes, whose order depends on the form. Form names are compared without regard to
// case, and one that matches none of the tests gets the plain refusal, a single STATUS with the
// scripted word.
bool ApplyRefusal(const Fault &fault, pugi::xml_node out)
{
    if (fault.form.compare(QLatin1String("nosection"), Qt::CaseInsensitive) == 0) {
        if (out)
            out.parent().remove_child(out);
        return false;
    }
    // Conflicting signals: the section says "SUCCESS" (or, given another
    // `word`, the module's own success word in its lower-case `status`: a
    // booking's "BOOKED") and is refused all the same, by a copy of it that
    // follows ...
    if (fault.form.compare(QLatin1String("secondcopy"), Qt::CaseInsensitive) == 0 && out && out.parent()) {
        // Copied before the original is changed, so both keep the module's other attributes. With
        // the word "SUCCESS" the reply holds the section with STATUS "SUCCESS", directly followed
        // by its refused twin.
        const pugi::xml_node copy = out.parent().insert_copy_after(out, out);
        out.remove_attribute("STATUS");
        if (fault.word.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0) {
            out.append_attribute("STATUS").set_value("SUCCESS");
        } else {
            // With the word "BOOKED" the original has status "BOOKED" and no STATUS at all.
            out.remove_attribute("status");
            out.append_attribute("status").set_value(xml::Utf8(fault.word).constData());
        }
        Fault refused = fault;
        // "status" matches none of the special forms, so the second call refuses the copy plainly
        // and goes no deeper.
        refused.form = QStringLiteral("status");
        return ApplyRefusal(refused, copy);
    }
    // ... or by a lower-case `status` after its STATUS "SUCCESS".
    const bool twoStatus = fault.form.compare(QLatin1String("twostatus"), Qt::CaseInsensitive) == 0;
    // ... or by a STATUS beside the module's own success word in its
    // lower-case `status` ("ok" of a note, "BOOKED" of a booking).
    const bool ownWord = fault.form.compare(QLatin1String("ownword"), Qt::CaseInsensitive) == 0;
    const bool noStatus = fault.form.compare(QLatin1String("nostatus"), Qt::CaseInsensitive) == 0;
    const bool commandError = fault.form.compare(QLatin1String("commanderror"), Qt::CaseInsensitive) == 0;
    // With an empty reason the texts the module wrote stay as they are.
    if (!fault.reason.isEmpty()) {
        for (const char *name : {"reason", "message", "error", "REASON", "ERROR"}) {
            if (!out.attribute(name))
                out.append_attribute(name);
            out.attribute(name).set_value(xml::Utf8(fault.reason).constData());
        }
    }
    // A refusal with two texts: its ERROR says another thing than its
    // reason, or nothing (the attribute left out).
    if (fault.hasError) {
        // Has to follow the loop above, which writes ERROR as well. Reason "full" with error
        // "locked" leaves error "full" and ERROR "locked".
        out.remove_attribute("ERROR");
        if (!fault.error.isEmpty())
            out.append_attribute("ERROR").set_value(xml::Utf8(fault.error).constData());
    }
    // Taken out and appended anew, so that STATUS comes after the reason texts and in the order
    // the form wants: before `status` for "twostatus", after it for "ownword".
    out.remove_attribute("STATUS");
    if (twoStatus) {
        out.remove_attribute("status");
        out.append_attribute("STATUS").set_value("SUCCESS");
        out.append_attribute("status").set_value(xml::Utf8(fault.status).constData());
    } else if (ownWord) {
        out.remove_attribute("status");
        out.append_attribute("status").set_value(xml::Utf8(fault.word).constData());
        out.append_attribute("STATUS").set_value(xml::Utf8(fault.status).constData());
    } else if (!noStatus && !commandError) {
        out.append_attribute("STATUS");
        out.attribute("STATUS").set_value(xml::Utf8(fault.status).constData());
    }
    if (commandError)
        xml::SetAttr(out, "command", QStringLiteral("ERROR"));
    return true;
}

void Command::drop()
{
    if (out)
        out.parent().remove_child(out);
    // With the handle empty, a second drop does nothing and pugixml ignores later writes to it.
    out = pugi::xml_node();
}

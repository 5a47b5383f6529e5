#pragma once
// The table from module name to handler, and the ways to add to it.
//
// A whole module is a class derived from Module (or SectionModule) that
// registers itself from its own .cpp file:
//
//     TESTSERVER_MODULE("qivpconfig", ConfigModule)
//
// A command of a section-based module (the request root holds sections such
// as <job command="preallocate" .../>) is a function registered from any file:
//
//     static void Preallocate(Command &c) { ...; c.success(); }
//     TESTSERVER_COMMAND("despatch", "job", "preallocate", Preallocate)
//
// A module name that has commands but no class of its own is served by a
// plain SectionModule. Start-up work (tables, seeding from the data folder)
// registers with TESTSERVER_INIT("name", Function), run in name order.
#include "Exchange.h"

struct Fault;

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class ServerContext;
struct Session;

class Module
{
public:
    virtual ~Module() = default;
    // Called once at start-up, after the core tables exist.
    virtual void init(ServerContext &) {}
    virtual void handle(ServerContext &server, Request &request, Reply &reply) = 0;
};

// One section of a section-based request, with its reply section.
struct Command
{
    ServerContext &server;
    Request &request;
    Reply &reply;
    pugi::xml_node in;  // the request's section
    pugi::xml_node out; // the reply section: same name, `command` copied
    QString module;

    Session *session() const { return request.session; }
    QString attr(const char *name) const;
    int attrInt(const char *name, int fallback = 0) const;
    // STATUS "SUCCESS" on the reply section.
    void success();
    // STATUS "ERROR" with the reason (also as `message` and `error`).
    void fail(const QString &reason);
    // Leave no reply section for this request section.
    void drop();
    // The reply section as a scripted refusal gives it (its form, STATUS
    // word and reason; see Fault::form).
    void refuse(const Fault &fault);
};

// A reply section made into a scripted refusal (form, STATUS word, reason;
// see Fault::form), for modules that answer sections of their own; the
// section is removed for the form "nosection" (false is returned then).
bool ApplyRefusal(const Fault &fault, pugi::xml_node section);

using CommandHandler = std::function<void(Command &)>;
using ModuleFactory = std::function<std::unique_ptr<Module>()>;
using InitHook = std::function<void(ServerContext &)>;

namespace ModuleTable {
// testOnly: the module exists only when the server runs with --test.
void addModule(const QString &name, ModuleFactory factory, bool testOnly = false);
// command "" matches a section of that element whatever its command.
void addCommand(const QString &module, const QString &element, const QString &command, CommandHandler handler);
void addInit(const QString &name, InitHook hook);
// The commands registered for module: key "element\ncommand" (lower case).
QHash<QString, CommandHandler> commandsOf(const QString &module);
QString commandKey(const QString &element, const QString &command);
} // namespace ModuleTable

// The modules of one server run, built from the table.
class Modules
{
public:
    void build(ServerContext &server);
    // The module of that name (case-insensitive), or nullptr.
    Module *find(const QString &name) const;

private:
    std::map<QString, std::unique_ptr<Module>> m_modules;
};

#define TESTSERVER_CAT2(a, b) a##b
#define TESTSERVER_CAT(a, b) TESTSERVER_CAT2(a, b)
#define TESTSERVER_MODULE(name, Class)                                                   \
    [[maybe_unused]] static const bool TESTSERVER_CAT(ts_module_, __COUNTER__) =            \
        (ModuleTable::addModule(name, [] { return std::unique_ptr<Module>(new Class); }), \
         true);
#define TESTSERVER_TEST_MODULE(name, Class)                                                     \
    [[maybe_unused]] static const bool TESTSERVER_CAT(ts_module_, __COUNTER__) =                   \
        (ModuleTable::addModule(name, [] { return std::unique_ptr<Module>(new Class); }, true), \
         true);
#define TESTSERVER_COMMAND(module, element, command, handler)                 \
    [[maybe_unused]] static const bool TESTSERVER_CAT(ts_command_, __COUNTER__) = \
        (ModuleTable::addCommand(module, element, command, handler), true);
#define TESTSERVER_INIT(name, hook)                                        \
    [[maybe_unused]] static const bool TESTSERVER_CAT(ts_init_, __COUNTER__) = \
        (ModuleTable::addInit(name, hook), true);

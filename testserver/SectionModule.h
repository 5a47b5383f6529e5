#pragma once
// A module whose request root (usually "qiv") holds sections, each handled by
// the command registered for its element name and `command` attribute. The
// reply is a "qiv" root with one section per request section. A section no
// command takes comes back with command "ERROR" and a reason.
#include "ModuleTable.h"

class SectionModule : public Module
{
public:
    explicit SectionModule(const QString &name);
    // Takes in the commands registered for this module from other files.
    void adoptRegistered();
    void handle(ServerContext &server, Request &request, Reply &reply) override;

protected:
    // Adds a command of this module (same matching as TESTSERVER_COMMAND).
    void command(const QString &element, const QString &command, CommandHandler handler);

    QString m_name;

private:
    QHash<QString, CommandHandler> m_commands;
};

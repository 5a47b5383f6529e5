#pragma once
// What every module of the test server shares: the SQLite state, the data
// folder it was seeded from, the open sessions, the request log and the
// scripted faults of test mode.
#include "Database.h"
#include "RequestLog.h"
#include "TestControl.h"

#include <QObject>
#include <QString>
#include <QVariantHash>

#include <map>

struct Session
{
    QString id;
    QString user;
    QString profile;
    QString kind;        // "despatcher" (security module) or "service" (authenticate)
    QVariantHash values; // per-session state of modules (cursors and the like)
};

class ServerContext : public QObject
{
    Q_OBJECT
public:
    Database db;
    TestControl control;
    RequestLog log;

    bool testMode = false;
    // --live: the demo changes by itself while the server runs: drivers move,
    // jobs are allocated, picked up, completed and booked every few seconds.
    // Never together with testMode.
    bool liveMode = false;
    int liveStepMs = 4000; // --live-step: milliseconds between two steps of the live demo
    // The data folder the state is seeded from (testserver/data/demo by default).
    QString dataDir;
    // True when the database was created in this run: init hooks seed it then.
    bool seeding = false;

    // Path of a file in the data folder.
    QString dataFile(const QString &name) const;

    // Opens a new session; the id is unique in this run.
    Session &openSession(const QString &user, const QString &profile, const QString &kind);
    // The open session of that id, or nullptr.
    Session *session(const QString &id);

signals:
    // Emitted by handlers when shared state changed (what: a table or list
    // name; key: the changed row), so pushed lists can follow it.
    void changed(const QString &what, const QString &key);

private:
    std::map<QString, Session> m_sessions;
    int m_nextSession = 1;
};

// Opens the state and creates the core tables (meta, sessions, users); sets
// `seeding` when the database is new and then seeds the users from the data
// folder's "users.xml". The service account "kp7" always exists.
bool OpenState(ServerContext &server, const QString &databasePath);
// Records that seeding is done, so a demo database file is seeded only once.
void FinishSeeding(ServerContext &server);

/*
 * Keeps the open sessions in memory and prepares the SQLite state at start. OpenState creates the
 * core tables, decides whether the database still needs its first data and seeds the users;
 * FinishSeeding then marks the work as done, and must come after all other seeding, which relies
 * on the `seeding` flag.
 */
#include "ServerContext.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

QString ServerContext::dataFile(const QString &name) const
{
    return QDir(dataDir).filePath(name);
}

Session &ServerContext::openSession(const QString &user, const QString &profile, const QString &kind)
{
    // The first session might get "S000104217": counter 0001, then five random digits. The counter
    // alone makes the id unique within a run.
    const QString id = QStringLiteral("S%1%2")
                           .arg(m_nextSession++, 4, 10, QLatin1Char('0'))
                           .arg(QRandomGenerator::global()->generate() % 100000, 5, 10, QLatin1Char('0'));
    Session &s = m_sessions[id];
    s.id = id;
    s.user = user;
    s.profile = profile;
    s.kind = kind;
    // The row is a record only; session() looks in the map, so ids from an earlier run are not
    // found.
    db.run(QStringLiteral("INSERT INTO sessions(id, user, profile, kind, opened) VALUES(?,?,?,?,?)"),
           {id, user, profile, kind, QDateTime::currentDateTime().toString(Qt::ISODate)});
    return s;
}

Session *ServerContext::session(const QString &id)
{
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : &it->second;
}

#include "Xml.h"

#include <QFile>

bool OpenState(ServerContext &server, const QString &databasePath)
{
    Database &db = server.db;
    if (!db.open(databasePath))
        return false;
    // Checked first because a new database has no meta table to ask for 'seeded'. A run that ended
    // before FinishSeeding left no "yes", so seeding starts over, and INSERT OR REPLACE overwrites
    // the rows it had written.
    const bool exists = db.scalar(QStringLiteral(
                                      "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'"))
                            .toInt() > 0;
    server.seeding = !exists || db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='seeded'")).toString()
                                    != QLatin1String("yes");
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE IF NOT EXISTS sessions(id TEXT PRIMARY KEY, user TEXT, profile TEXT, kind TEXT, opened TEXT);"
        "CREATE TABLE IF NOT EXISTS users(name TEXT PRIMARY KEY COLLATE NOCASE, password TEXT,"
        " profile TEXT, administrator INTEGER DEFAULT 0, fullname TEXT, kind TEXT DEFAULT 'despatcher');"));
    if (server.seeding) {
        db.run(QStringLiteral("INSERT OR REPLACE INTO users(name, password, profile, administrator, fullname, kind)"
                              " VALUES('kp7', 'kp7', 'Service', 0, 'Service account', 'service')"));
        pugi::xml_document doc;
        // If the file does not load, the service account is the one user seeded, and opening still
        // succeeds.
        if (xml::LoadFile(server.dataFile(QStringLiteral("users.xml")), doc)) {
            for (pugi::xml_node u = doc.document_element().first_child(); u; u = u.next_sibling()) {
                if (!xml::Is(u, "user"))
                    continue;
                db.run(QStringLiteral("INSERT OR REPLACE INTO users(name, password, profile, administrator, fullname)"
                                      " VALUES(?,?,?,?,?)"),
                       {xml::Attr(u, "name"), xml::Attr(u, "password"), xml::Attr(u, "profile"),
                        xml::Attr(u, "administrator").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0,
                        xml::Attr(u, "fullname")});
            }
        }
    }
    return true;
}

void FinishSeeding(ServerContext &server)
{
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('seeded', 'yes')"));
    server.seeding = false;
}

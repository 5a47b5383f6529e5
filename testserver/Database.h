#pragma once
// The server's state: one SQLite database, a file for the demo or in memory
// for tests. Small helpers over the C interface; values are QVariants.
#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;

class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when needed) the database; ":memory:" keeps it in memory.
    bool open(const QString &path);
    // Runs one or more statements without parameters (schema, pragmas).
    bool exec(const QString &sql);
    // Runs one statement with positional parameters (?1, ? ...).
    bool run(const QString &sql, const QVariantList &params = {});
    // Runs a query and returns every row.
    QList<QVariantList> select(const QString &sql, const QVariantList &params = {});
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertId() const;
    QString lastError() const { return m_error; }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

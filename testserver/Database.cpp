/*
 * Carries QVariant values into SQLite statements and rows back out. run and select each prepare,
 * bind, step and finalize one statement, while exec passes its whole text to SQLite and takes no
 * values; scalar is built on select. They share the connection, so open must come first. A
 * recorded error stays until the next one replaces it, so it means something only after a call has
 * failed.
 */
#include "Database.h"

#include <sqlite3.h>

#include <QDebug>

namespace {

// SQLite counts parameters from 1 and the list from 0, hence i + 1. A value too many makes the
// bind fail; a placeholder left without one reads as NULL.
bool Bind(sqlite3_stmt *st, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        int rc;
        // Tested first: an invalid variant would otherwise reach the text branch and be stored as
        // '' instead of NULL.
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because b is gone before the statement
            // is stepped.
            rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
                   || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Bool
                   || v.typeId() == QMetaType::ULongLong) {
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(st, i + 1, v.toDouble());
        } else {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Goes by the type of the stored value, not the declared column type. A bool bound as true comes
// back as the qint64 1.
QVariant Column(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)),
                                   sqlite3_column_bytes(st, i)));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    default:
        return QVariant();
    }
}

} // namespace

Database::~Database()
{
    // SQLite normally hands out a connection even when opening fails, and that one needs closing
    // too.
    if (m_db)
        sqlite3_close(m_db);
}

bool Database::open(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // A database in memory cannot use WAL; SQLite then keeps its memory journal without an error.
    exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    return true;
}

bool Database::exec(const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        m_error = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        qWarning() << "sql:" << m_error << sql;
        return false;
    }
    return true;
}

bool Database::run(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *st = nullptr;
    // Only the first statement in the text is compiled; several at once need exec.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        qWarning() << "sql:" << m_error << sql;
        return false;
    }
    bool ok = Bind(st, params);
    int rc = SQLITE_DONE;
    if (ok) {
        // Rows are stepped over, since a statement is finished only at SQLITE_DONE.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    if (!ok) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        qWarning() << "sql:" << m_error << sql;
    }
    // Needed after a failure too: sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(st);
    return ok;
}

QList<QVariantList> Database::select(const QString &sql, const QVariantList &params)
{
    QList<QVariantList> rows;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        qWarning() << "sql:" << m_error << sql;
        return rows;
    }
    if (Bind(st, params)) {
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(Column(st, i));
            rows.append(row);
        }
    }
    sqlite3_finalize(st);
    return rows;
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    // Reads every row before taking the first, so a query on a big table should limit itself.
    const auto rows = select(sql, params);
    if (rows.isEmpty() || rows.first().isEmpty())
        return QVariant();
    return rows.first().first();
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

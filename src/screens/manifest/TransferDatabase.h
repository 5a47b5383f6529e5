#pragma once
// The route planner's transfer database, reached through Qt SQL.
//
// Two back ends read the same statements:
//  - SQL Server over ODBC (FreeTDS): the connection string is built from the
//    site's four connection values;
//  - an SQLite transfer file, chosen when the server setting reads
//    "sqlite:<path>": an in-memory connection with the file attached as the
//    schema "dbo", so the statements run as written. The few SQL Server
//    functions the tour-stop statement uses are registered on the connection,
//    and that statement alone goes through a fixed set of dialect
//    substitutions.
// The connection string and password are never written to a trace or log.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The statements sent to the transfer database, kept verbatim here.
namespace PtvStatements {
QString ExportHeaders();
QString TourHeader(const QString &reference);
QString TourStops(const QString &tourid);
QString MarkTakenOver(const QString &tourid);
// The tour-stop statement in the SQLite dialect.
QString ToSqliteDialect(const QString &statement);
} // namespace PtvStatements

// An ODBC connection string for the FreeTDS driver: a server written
// "host,port" is split into SERVER and PORT; values holding ";" or "}" are
// braced.
QString OdbcConnectionString(const QString &server, const QString &user, const QString &password,
                             const QString &database);

class TransferDatabase {
public:
    TransferDatabase();
    ~TransferDatabase();
    TransferDatabase(const TransferDatabase &) = delete;
    TransferDatabase &operator=(const TransferDatabase &) = delete;

    // Opens the database the four values name; false when it cannot. A
    // transfer file that exists but is no database, or one cut short, sets
    // `notTransferFile` (when given) to what is wrong with it; a transfer
    // file that is not there (or not named) sets `fileMissing`.
    bool Open(const QString &server, const QString &user, const QString &password, const QString &database,
              QString *notTransferFile = nullptr, bool *fileMissing = nullptr);
    // The transfer file "sqlite:<path>" names (empty for another server).
    static QString TransferFilePath(const QString &server);
    void Close();
    bool IsOpen() const;
    bool IsSqlite() const { return m_sqlite; }

    // A query on the connection, forward only. Execute runs `statement` (the
    // tour-stop statement is put into the back end's dialect by the caller
    // through Dialect).
    QSqlQuery Query() const;
    QString Dialect(const QString &statement) const;

private:
    QString m_name;
    bool m_sqlite = false;
};

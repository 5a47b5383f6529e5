/*
 * Holds the SQL sent to the route planner's transfer database and manages one named Qt SQL
 * connection to it. Open looks at the server text: a "sqlite:" prefix leads to an in-memory SQLite
 * connection with the file attached as dbo, other text to an ODBC connection string. That choice
 * stays in m_sqlite, which Dialect later consults to decide whether a statement needs rewriting.
 * Query and IsOpen find the connection again by m_name, so Open has to succeed before a query is
 * run, and Close drops the name from Qt's list.
 */
#include "screens/manifest/TransferDatabase.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace PtvStatements {

QString ExportHeaders()
{
    return QStringLiteral(
        "Select EXPH_REFERENCE, EXPH_PROCESS_CODE, EXPH_ACTION_CODE, ETRE_EXTID1 from  dbo.EXPH_EXPORT_HEADER "
        "LEFT JOIN  dbo.ETRE_TOUR_RESOURCE ON ETRE_EXPH_REFERENCE = EXPH_REFERENCE where EXPH_PROCESS_CODE='20' "
        "and EXPH_ACTION_CODE = 'NEW'");
}

namespace {
// Doubles single quotes because the callers put the value between quotes in the statement: O'Neil
// becomes O''Neil, which SQL reads back as one quote.
QString Quoted(const QString &value)
{
    QString v = value;
    return v.replace(QLatin1Char('\''), QStringLiteral("''"));
}
} // namespace

QString TourHeader(const QString &reference)
{
    return QStringLiteral("Select * from dbo.ETPT_TOUR_HEADER where ETPT_EXPH_REFERENCE = '") + Quoted(reference) +
           QLatin1Char('\'');
}

QString TourStops(const QString &tourid)
{
    // This fragment opens the row-number test and stops inside its partition clause. It is used
    // twice below, and both times the next list entry closes it, so the entries cannot be
    // reordered or edited alone.
    const QString repeated = QStringLiteral(
        ",IIF(ISNULL(IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, NULL,IIF(ETPS_BREAK_PERIOD_ON_ROAD > 0,NULL,'0')),row_number () "
        "over (partition by IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, ETPS_BREAK_PERIOD_AT_STOP/60,IIF(ETPS_BREAK_PERIOD_ON_ROAD > 0,");
    // Rows without a break get 0 from the ISNULL expressions; break rows are numbered by stop
    // order among breaks of the same length in the tour. The latest break time is then counted
    // from the trip start: a first break reached 300 minutes after a 06:00 start (under 345) gives
    // 06:00 plus 315 minutes, 11:15, while a second one gives plus 465 minutes, 13:45.
    const QStringList lines{
        QStringLiteral("Select exph_export_header.EXPH_REFERENCE,ETPA_ORDER_EXTID1,ETPT_START_DATETIME AS "
                       "Trip_start_time,datediff(minute,ETPT_START_DATETIME,ETPS_ARRIVAL_TIME) as "
                       "minutes_Diff_Start_arrival,"),
        QStringLiteral("IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, ETPS_BREAK_PERIOD_AT_STOP/60,IIF(ETPS_BREAK_PERIOD_ON_ROAD > "
                       "0,ETPS_BREAK_PERIOD_ON_ROAD/60,0)) as Breaktime_in_minutes"),
        QStringLiteral(",IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, 'Break at stop',IIF(ETPS_BREAK_PERIOD_ON_ROAD > 0,'Break on "
                       "road',NULL)) as Break_kind"),
        QStringLiteral(",ISNULL(IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, NULL,IIF(ETPS_BREAK_PERIOD_ON_ROAD > 0,NULL,0)), "
                       "row_number () over (partition by IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, "
                       "ETPS_BREAK_PERIOD_AT_STOP/60,IIF(ETPS_BREAK_PERIOD_ON_ROAD > 0,"),
        QStringLiteral("ETPS_BREAK_PERIOD_ON_ROAD/60,NULL)),"),
        QStringLiteral("EXPH_EXPORT_HEADER.exph_reference order by ETPS_TOURPOINT_SEQUENCE) )as first_second_break"),
        repeated,
        QStringLiteral("ETPS_BREAK_PERIOD_ON_ROAD/60,NULL)), EXPH_EXPORT_HEADER.exph_reference order by "
                       "ETPS_TOURPOINT_SEQUENCE)) = 1 and "
                       "datediff(minute,ETPT_START_DATETIME,ETPS_ARRIVAL_TIME)<345,dateadd(minute,315,left(Replace("
                       "ETPT_START_DATETIME,'T',' '),16) ) ,"),
        QStringLiteral("IIF(ISNULL(IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, NULL,IIF(ETPS_BREAK_PERIOD_ON_ROAD > "
                       "0,NULL,'0')),row_number () over (partition by IIF(ETPS_BREAK_PERIOD_AT_STOP> 0, "
                       "ETPS_BREAK_PERIOD_AT_STOP/60,IIF(ETPS_BREAK_PERIOD_ON_ROAD > 0,"),
        QStringLiteral("ETPS_BREAK_PERIOD_ON_ROAD/60,NULL)), EXPH_EXPORT_HEADER.exph_reference order by "
                       "ETPS_TOURPOINT_SEQUENCE) )=1 and "),
        QStringLiteral("datediff(minute,ETPT_START_DATETIME,ETPS_ARRIVAL_TIME) "
                       ">345,dateadd(minute,465,left(Replace(ETPT_START_DATETIME,'T',' '),16) )"),
        repeated,
        QStringLiteral("ETPS_BREAK_PERIOD_ON_ROAD/60,NULL)), EXPH_EXPORT_HEADER.exph_reference order by "
                       "ETPS_TOURPOINT_SEQUENCE)) = 2,"),
        QStringLiteral("dateadd(minute,465,left(Replace(ETPT_START_DATETIME,'T',' '),16) ),null)))as latest_break_time"),
        QStringLiteral(", ETPS_ARRIVAL_TIME, ETPS_DEPARTURE_TIME, ETRE_EXTID1, ETRE_NAME, ETPA_ACTION, ETPA_VOLUME, "
                       "ETPA_WEIGHT,ETPA_START_SERVICE_TIME, ETPS_LATITUDE, "
                       "ETPS_LONGITUDE,ETPS_TOURPOINT_SEQUENCE, ETPS_DRIVING_PERIOD, ETPS_ROUTE_DISTANCE"),
        QStringLiteral(", ETPS_PRED_DISTANCE, ETPS_START_SERVICE_TIME, ETPS_SERVICE_PERIOD, ETPS_REST_PERIOD_AT_STOP "
                       "from EXPH_EXPORT_HEADER JOIN ETPS_TOUR_STOP ON EXPH_REFERENCE = ETPS_EXPH_REFERENCE"),
        QStringLiteral("JOIN ETRE_TOUR_RESOURCE ON EXPH_REFERENCE = ETRE_EXPH_REFERENCE JOIN ETPT_TOUR_HEADER ON "
                       "EXPH_REFERENCE = ETPT_EXPH_REFERENCE join ETPA_TOUR_ACTIONPOINT on EXPH_REFERENCE = "
                       "ETPA_ETPS_EXPH_REFERENCE"),
        QStringLiteral("and ETPS_TOURPOINT_SEQUENCE = ETPA_ETPS_TOURPOINT_SEQUENCE where "
                       "ETPA_LOCATION_FUNCTION='CUSTOMER' and ETPA_ETPS_EXPH_REFERENCE IN(('") +
            Quoted(tourid) + QStringLiteral("'))"),
        QStringLiteral("ORDER BY ETPS_EXPH_REFERENCE, ETPS_TOURPOINT_SEQUENCE"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

// Moving the header to process code 50 takes the tour out of the ExportHeaders result, which asks
// for code 20.
QString MarkTakenOver(const QString &tourid)
{
    return QStringLiteral("Update dbo.EXPH_EXPORT_HEADER set EXPH_PROCESS_CODE='50', EXPH_PROCESS_TIME=GETDATE() "
                          "where EXPH_REFERENCE = '") +
           Quoted(tourid) + QLatin1Char('\'');
}

// Plain text substitutions, matched with exact case so an upper-case LEFT JOIN stays as it is. The
// unit is quoted because SQLite would read a bare minute as a column name, left( is renamed
// because LEFT is a join keyword there, and ISNULL( becomes SQLite's own two-argument ifnull. The
// names datediff, dateadd and lft have to match those given in RegisterFunctions.
QString ToSqliteDialect(const QString &statement)
{
    QString s = statement;
    s.replace(QStringLiteral("datediff(minute,"), QStringLiteral("datediff('minute',"));
    s.replace(QStringLiteral("dateadd(minute,"), QStringLiteral("dateadd('minute',"));
    s.replace(QStringLiteral("left("), QStringLiteral("lft("));
    s.replace(QStringLiteral("ISNULL("), QStringLiteral("ifnull("));
    return s;
}

} // namespace PtvStatements

namespace {

// A closing brace inside a braced value is doubled, so a;b} comes out as {a;b}}}. Values with
// neither character pass unchanged.
QString OdbcValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('}')))
        return value;
    QString v = value;
    v.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// ---- SQL Server functions for the SQLite back end ----

QDateTime ReadDateTime(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (!text)
        return {};
    QString t = QString::fromUtf8(text).trimmed();
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    // The whole text has to fit one of these forms. The one without seconds is what lft(..., 16)
    // leaves of a full date and time.
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which is needed because
// the array is local.
void ResultDateTime(sqlite3_context *ctx, const QDateTime &d)
{
    const QByteArray text = d.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toUtf8();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

bool MinuteUnit(sqlite3_value *v)
{
    const auto *unit = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return unit && std::strcmp(unit, "minute") == 0;
}

// datediff('minute', a, b): whole minutes from a to b.
void DateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QDateTime a = ReadDateTime(argv[1]);
    const QDateTime b = ReadDateTime(argv[2]);
    if (!MinuteUnit(argv[0]) || !a.isValid() || !b.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    // Minute boundaries crossed, as SQL Server counts them.
    const auto minuteOf = [](const QDateTime &d) { return d.toSecsSinceEpoch() / 60; };
    // Seconds are cut off on both sides before subtracting, so 06:00:59 to 06:01:00 counts as 1
    // and 06:00:00 to 06:00:59 as 0. The result can be negative when b comes before a.
    sqlite3_result_int64(ctx, minuteOf(b) - minuteOf(a));
}

// dateadd('minute', n, d)
void DateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QDateTime d = ReadDateTime(argv[2]);
    // The NULL test on the amount is needed because sqlite3_value_int64 reads NULL as 0, which
    // would return the date unchanged.
    if (!MinuteUnit(argv[0]) || !d.isValid() || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultDateTime(ctx, d.addSecs(sqlite3_value_int64(argv[1]) * 60));
}

// lft(text, n): the first n characters.
void Left(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out = QString::fromUtf8(text).left(int(sqlite3_value_int(argv[1]))).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void GetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    ResultDateTime(ctx, QDateTime::currentDateTime());
}

// Functions belong to one SQLite connection, so Open repeats this for a new one, after db.open()
// has produced a handle.
bool RegisterFunctions(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.data());
    if (!h)
        return false;
    const int flags = SQLITE_UTF8;
    return sqlite3_create_function(h, "datediff", 3, flags, nullptr, DateDiff, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(h, "dateadd", 3, flags, nullptr, DateAdd, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(h, "lft", 2, flags, nullptr, Left, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(h, "GETDATE", 0, flags, nullptr, GetDate, nullptr, nullptr) == SQLITE_OK;
}

// Qt keeps connections by name for the whole application, and adding a name twice replaces the
// earlier connection, so objects draw different numbers.
QAtomicInt connectionCounter;

} // namespace

// A server of "plan01, 1450" yields SERVER=plan01;PORT=1450, with the blanks trimmed from both
// parts. The split is at the first comma.
QString OdbcConnectionString(const QString &server, const QString &user, const QString &password,
                             const QString &database)
{
    QString host = server.trimmed();
    QString port;
    if (const qsizetype comma = host.indexOf(QLatin1Char(',')); comma >= 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVER=") + OdbcValue(host);
    if (!port.isEmpty())
        s += QStringLiteral(";PORT=") + OdbcValue(port);
    s += QStringLiteral(";DATABASE=") + OdbcValue(database) + QStringLiteral(";UID=") + OdbcValue(user) +
         QStringLiteral(";PWD=") + OdbcValue(password) + QStringLiteral(";TDS_Version=7.4");
    return s;
}

TransferDatabase::TransferDatabase()
    : m_name(QStringLiteral("ptvtransfer%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

TransferDatabase::~TransferDatabase()
{
    Close();
}

namespace {
const QString SqlitePrefix = QStringLiteral("sqlite:");
} // namespace

QString TransferDatabase::TransferFilePath(const QString &server)
{
    return server.startsWith(SqlitePrefix) ? server.mid(SqlitePrefix.size()) : QString();
}

bool TransferDatabase::Open(const QString &server, const QString &user, const QString &password,
                            const QString &database, QString *notTransferFile, bool *fileMissing)
{
    // The object has one connection name, so an earlier connection is removed before the name is
    // added again.
    Close();
    // Both reports are cleared first, so one that is set after a false result belongs to this
    // call. With neither set, the failure lies in the driver or the connection.
    if (notTransferFile)
        notTransferFile->clear();
    if (fileMissing)
        *fileMissing = false;
    m_sqlite = server.startsWith(SqlitePrefix);
    // The connection handles are released before a failed connection is removed.
    const bool opened = [&] {
        if (m_sqlite) {
            const QString path = TransferFilePath(server);
            // Attaching would create a missing file; a transfer file must exist.
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                if (fileMissing)
                    *fileMissing = true;
                return false;
            }
            if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
                return false;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (!db.open() || !RegisterFunctions(db))
                return false;
            QSqlQuery attach(db);
            if (!attach.prepare(QStringLiteral("ATTACH DATABASE ? AS dbo")))
                return false;
            // Bound as a value, so quotes in the path need no escaping.
            attach.addBindValue(path);
            // A file that is there but is no database, or a database cut
            // short, is no transfer file: said so, not as a failed connection.
            if (!attach.exec()) {
                if (notTransferFile)
                    *notTransferFile = attach.lastError().text().trimmed().isEmpty()
                                           ? QStringLiteral("it cannot be opened")
                                           : attach.lastError().text();
                return false;
            }
            QSqlQuery check(db);
            // quick_check returns one row reading ok when it finds no problem, otherwise rows that
            // describe what it found; the first of them is enough to refuse the file.
            if (!check.exec(QStringLiteral("PRAGMA dbo.quick_check")) || !check.next() ||
                check.value(0).toString() != QLatin1String("ok")) {
                // The reason is the query's own error if it failed, else the text of the row, and
                // a fixed phrase when that is blank, so the caller gets a non-empty text.
                if (notTransferFile) {
                    *notTransferFile = check.lastError().isValid() ? check.lastError().text()
                                                                   : check.value(0).toString();
                    if (notTransferFile->trimmed().isEmpty())
                        *notTransferFile = QStringLiteral("its check failed");
                }
                return false;
            }
            return true;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(OdbcConnectionString(server, user, password, database));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
        return db.open();
    }();
    // addDatabase has already registered the name when opening fails, so it is removed again;
    // Close does nothing if the failure came earlier.
    if (!opened)
        Close();
    return opened;
}

// Does nothing when the name is not registered, so Open and the destructor can call it in any
// state. Queries obtained from Query should be gone by then, because Qt expects no user of a
// connection when it is removed.
void TransferDatabase::Close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The inner block ends the life of this handle before removeDatabase, which warns if the
        // connection is still in use. The false keeps the lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool TransferDatabase::IsOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlQuery TransferDatabase::Query() const
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // Has to be set before the query is executed; the rows can then be read once with next(), and
    // the driver need not cache them.
    q.setForwardOnly(true);
    return q;
}

QString TransferDatabase::Dialect(const QString &statement) const
{
    return m_sqlite ? PtvStatements::ToSqliteDialect(statement) : statement;
}

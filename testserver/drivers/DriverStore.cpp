/*
 * Keeps the driver file in two database tables: one row per driver record, stored as XML text with
 * its vehicle class and top-up beside it, and one row per driver number for live data. The tables
 * are made at start-up and, on a fresh state, filled from the data folder; test controls can later
 * replace or extend the records. Clients read the records page by page, each session holding a
 * cursor, and a generation counter shared by all sessions makes old cursors start over when the
 * file changes. A shared queue of scripted answers is consulted before a page is read. The other
 * readers query the tables directly and parse the stored XML again where they need it.
 */
#include "DriverStore.h"

#include "Exchange.h"
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QVariantList>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Changes whenever the driver file is replaced, so session cursors of an
// older file start over.
int g_generation = 1;

// A page answer waiting for its turn.
struct Script
{
    // Pages still to pass before this one is due; it drops below 0 while an earlier entry that is
    // also due goes first.
    int after = 0;
    DriverStore::PageScript what = DriverStore::PageScript::Empty;
};
QList<Script> g_scripts;

const char *const kCursor = "driverfile:cursor";

// False for malformed text and for text without a root element. The encoding is given outright so
// that pugixml does not guess it, and load_buffer copies the bytes, so doc stays usable after utf8
// is gone.
bool ParseUtf8(const QString &text, pugi::xml_document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    return doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)
           && doc.document_element();
}

QString Utf8Text(const pugi::xml_node &node)
{
    return QString::fromStdString(xml::Text(node));
}

// The number column is a copy of dr_number for sorting and lookup. It is not unique: a second
// record with the same number becomes another row, told apart by seq.
void Insert(ServerContext &server, const pugi::xml_node &record, const QString &vehicle, const QString &topup)
{
    server.db.run(QStringLiteral("INSERT INTO drivers(number, record, vehicle, topup) VALUES(?,?,?,?)"),
                  {xml::AttrInt(record, "dr_number"), Utf8Text(record), vehicle, topup});
}

void Seed(ServerContext &server)
{
    // A file that can't be loaded ends the seeding before BEGIN, so no transaction is left open
    // and the tables stay as they are.
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("drivers.xml")), doc))
        return;
    const pugi::xml_node root = doc.document_element();
    server.db.exec(QStringLiteral("BEGIN"));
    // Records go in first because the vehicle and topup elements below are UPDATEs, which change
    // nothing while their driver has no row. With two passes the order of elements in the file
    // doesn't matter.
    for (pugi::xml_node r : root.children()) {
        if (xml::Is(r, "record"))
            Insert(server, r, QString(), QString());
    }
    for (pugi::xml_node v : root.children()) {
        if (xml::Is(v, "vehicle"))
            server.db.run(QStringLiteral("UPDATE drivers SET vehicle=? WHERE number=?"),
                          {xml::Attr(v, "veh"), xml::AttrInt(v, "drno")});
        else if (xml::Is(v, "topup"))
            server.db.run(QStringLiteral("UPDATE drivers SET topup=? WHERE number=?"),
                          {Utf8Text(v), xml::AttrInt(v, "drno")});
        else if (xml::Is(v, "live"))
            server.db.run(QStringLiteral("INSERT OR REPLACE INTO driverlive(number, zones, status, company, suburb,"
                                         " colour, message) VALUES(?,?,?,?,?,?,?)"),
                          {xml::AttrInt(v, "drno"), xml::Attr(v, "zones"), xml::AttrInt(v, "status"),
                           xml::AttrInt(v, "company"), xml::AttrInt(v, "suburb"), xml::Attr(v, "colour"),
                           xml::Attr(v, "message")});
    }
    server.db.exec(QStringLiteral("COMMIT"));
}

// The first script whose turn has come, counting this page; nullopt for a
// page answered as usual.
std::optional<DriverStore::PageScript> TakeScript()
{
    for (int i = 0; i < g_scripts.size(); ++i) {
        // The countdown happens in the test itself, so each entry passed over has this page
        // counted. With after = 2 the tests see 2, 1 and 0: two pages go by and the third is
        // taken.
        if (g_scripts[i].after-- <= 0) {
            const auto what = g_scripts[i].what;
            g_scripts.removeAt(i);
            // The loop stops here, so the entries behind the taken one, which now begin at i, get
            // this page counted too. Two entries with after = 0 therefore answer two pages in a
            // row.
            for (int j = i; j < g_scripts.size(); ++j)
                --g_scripts[j].after;
            return what;
        }
    }
    return std::nullopt;
}

} // namespace

namespace DriverStore {

void Init(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS drivers(seq INTEGER PRIMARY KEY AUTOINCREMENT, number INTEGER,"
        " record TEXT, vehicle TEXT, topup TEXT);"
        "CREATE TABLE IF NOT EXISTS driverlive(number INTEGER PRIMARY KEY, zones TEXT, status INTEGER,"
        " company INTEGER, suburb INTEGER, colour TEXT, message TEXT);"));
    // Clearing the test controls also drops page answers not yet used.
    server.control.onClear([] { g_scripts.clear(); });
    if (server.seeding)
        Seed(server);
}

// Entries queue up in the order given; a negative count is treated as 0, making the entry due on
// the next page.
void ScriptPage(int after, PageScript what)
{
    g_scripts.append(Script{std::max(0, after), what});
}

void ReadPage(ServerContext &server, Session *session, const pugi::xml_node &in, pugi::xml_node out, Reply &reply)
{
    // The cursor lives in the session, so there is no paging without one. This check and the
    // command check come before TakeScript, so a refused request uses up no scripted turn.
    if (!session) {
        xml::SetAttr(out, "status", QStringLiteral("ERROR"));
        xml::SetAttr(out, "description", QStringLiteral("Not logged in"));
        return;
    }
    if (xml::Attr(in, "command").compare(QLatin1String("read"), Qt::CaseInsensitive) != 0) {
        xml::SetAttr(out, "status", QStringLiteral("ERROR"));
        xml::SetAttr(out, "description", QStringLiteral("Unknown command %1").arg(xml::Attr(in, "command")));
        return;
    }
    // Both scripted answers return before the cursor is touched, so the session's next ordinary
    // page carries on from where it was.
    if (const auto script = TakeScript()) {
        if (*script == PageScript::Unanswered) {
            reply.closeConnection = true;
            return;
        }
        xml::SetAttr(out, "status", QStringLiteral("Success"));
        return;
    }
    // At least 1, because a limit of 0 would give no rows and be reported below as the end of the
    // file.
    const int count = std::max(1, xml::AttrInt(in, "resultcount", 100));
    // Cursor: generation, number and seq of the last record given.
    QVariantList cursor = session->values.value(QString::fromLatin1(kCursor)).toList();
    // A session without a cursor yields an empty list and so starts from the beginning, as does a
    // cursor from another generation.
    const bool fromStart = cursor.size() != 3 || cursor.at(0).toInt() != g_generation
                           || xml::Attr(in, "seek").compare(QLatin1String("first"), Qt::CaseInsensitive) == 0;
    const qint64 lastNumber = fromStart ? std::numeric_limits<qint64>::min() : cursor.at(1).toLongLong();
    const qint64 lastSeq = fromStart ? 0 : cursor.at(2).toLongLong();
    // Sorting by number and then seq gives rows with equal numbers a fixed place. For rows (5, 1),
    // (5, 9) and (7, 2) read one at a time, the cursor (5, 1) leads to (5, 9) and that to (7, 2);
    // comparing numbers alone would skip the second 5.
    const auto rows = server.db.select(
        QStringLiteral("SELECT number, seq, record FROM drivers WHERE number > ? OR (number = ? AND seq > ?)"
                       " ORDER BY number, seq LIMIT ?"),
        {lastNumber, lastNumber, lastSeq, count});
    // A last page that still holds rows is a "Success", even a short one; the end is reported by
    // the request after it, and the one after that starts over.
    if (rows.isEmpty()) {
        xml::SetAttr(out, "status", QStringLiteral("EOF"));
        session->values.remove(QString::fromLatin1(kCursor));
        return;
    }
    xml::SetAttr(out, "status", QStringLiteral("Success"));
    for (const QVariantList &row : rows) {
        pugi::xml_document doc;
        // The copy is needed because doc lives for one round only. A record that doesn't parse is
        // left out of the page.
        if (ParseUtf8(row.at(2).toString(), doc))
            out.append_copy(doc.document_element()).set_name("record");
    }
    // Taken from the rows rather than from the records sent, so a page whose records all fail to
    // parse still moves on instead of being read again for ever.
    session->values.insert(QString::fromLatin1(kCursor),
                           QVariantList{g_generation, rows.last().at(0), rows.last().at(1)});
}

// A count of 0 leaves the driver file empty. Deletes and inserts share one transaction.
void Generate(ServerContext &server, int count)
{
    static const char *const classes[] = {"CAR", "VAN", "1T", "2T", "4T", "SEMI"};
    ++g_generation;
    server.db.exec(QStringLiteral("BEGIN; DELETE FROM drivers; DELETE FROM driverlive;"));
    for (int n = 1; n <= count; ++n) {
        pugi::xml_document doc;
        pugi::xml_node r = doc.append_child("record");
        // The class goes round by remainder: driver 1 is a VAN, driver 5 a SEMI, driver 6 a CAR.
        const QString cls = QString::fromLatin1(classes[n % 6]);
        xml::SetAttr(r, "dr_number", QString::asprintf("%.4d", n));
        xml::SetAttr(r, "dr_despno", QString::number(n));
        xml::SetAttr(r, "dr_company", QStringLiteral("0"));
        xml::SetAttr(r, "dr_fname", QStringLiteral("Driver"));
        xml::SetAttr(r, "dr_sname", QString::number(n));
        xml::SetAttr(r, "dr_vehicle", cls);
        xml::SetAttr(r, "dr_mobile", QString::asprintf("04%.8d", n));
        xml::SetAttr(r, "dr_mobid", QString::asprintf("HH%.4d", n));
        xml::SetAttr(r, "dr_rego", QString::asprintf("GEN%.4d", n));
        // Stays within 1..38: driver 37 gets 38 and driver 38 gets 1.
        xml::SetAttr(r, "dr_loginsub", 1 + n % 38);
        xml::SetAttr(r, "dr_d_sta", QStringLiteral("20200101"));
        r.append_child("dr_addr").text().set(xml::Utf8(QStringLiteral("%1 Test St").arg(n)).constData());
        pugi::xml_document t;
        pugi::xml_node d = t.append_child("topup");
        xml::SetAttr(d, "drno", n);
        xml::SetAttr(d, "min", 10000 + n);
        // In minutes: 2280, which is 38 hours.
        xml::SetAttr(d, "tothours", 60 * 38);
        xml::SetAttr(d, "daysworked", 5);
        Insert(server, r, cls, Utf8Text(d));
    }
    server.db.exec(QStringLiteral("COMMIT"));
}

void AddRecord(ServerContext &server, const pugi::xml_node &record)
{
    // A new record may sort before the place a session has reached, so every session's paging
    // starts over.
    ++g_generation;
    Insert(server, record, QString(), QString());
}

// Where several records share a number, the one added first wins, as in DisplayNumber.
QList<Driver> Drivers(ServerContext &server)
{
    QList<Driver> out;
    for (const QVariantList &row : server.db.select(
             QStringLiteral("SELECT record, vehicle FROM drivers WHERE number BETWEEN 1 AND 9999 ORDER BY number, seq"))) {
        pugi::xml_document doc;
        if (!ParseUtf8(row.at(0).toString(), doc))
            continue;
        const pugi::xml_node r = doc.document_element();
        Driver d;
        d.number = xml::AttrInt(r, "dr_number");
        d.despno = xml::Attr(r, "dr_despno").trimmed();
        if (d.despno.isEmpty())
            d.despno = xml::Attr(r, "dr_number").trimmed();
        // The outer trim removes the joining space when either name is missing.
        d.name = (xml::Attr(r, "dr_fname").trimmed() + QLatin1Char(' ') + xml::Attr(r, "dr_sname").trimmed()).trimmed();
        // Today's class from the vehicle column goes before the one written in the record.
        d.vehicle = row.at(1).toString().isEmpty() ? xml::Attr(r, "dr_vehicle") : row.at(1).toString();
        d.rego = xml::Attr(r, "dr_rego");
        d.trego = xml::Attr(r, "dr_trego");
        d.company = xml::AttrInt(r, "dr_company");
        d.mobile = !xml::Attr(r, "dr_mobid").trimmed().isEmpty();
        // Comparing with the last entry is enough to drop duplicates, because the rows come sorted
        // by number.
        if (out.isEmpty() || out.last().number != d.number)
            out.append(d);
    }
    return out;
}

// A record without dr_despno gives dr_number as written, such as "0007", while a driver without a
// readable record gives the plain "7".
QString DisplayNumber(ServerContext &server, int number)
{
    const QVariant v = server.db.scalar(
        QStringLiteral("SELECT record FROM drivers WHERE number=? ORDER BY seq LIMIT 1"), {number});
    pugi::xml_document doc;
    if (v.isValid() && ParseUtf8(v.toString(), doc)) {
        const QString despno = xml::Attr(doc.document_element(), "dr_despno").trimmed();
        if (!despno.isEmpty())
            return despno;
        return xml::Attr(doc.document_element(), "dr_number").trimmed();
    }
    return QString::number(number);
}

} // namespace DriverStore

namespace {

// "despatch" loadvehicles: one `d` per driver with a vehicle class today.
void LoadVehicles(Command &c)
{
    // Duplicates are not merged here: two rows with the same number and a class give two elements.
    for (const QVariantList &row : c.server.db.select(QStringLiteral(
             "SELECT number, vehicle FROM drivers WHERE vehicle <> '' AND number BETWEEN 1 AND 9999"
             " ORDER BY number, seq"))) {
        pugi::xml_node d = c.out.append_child("d");
        xml::SetAttr(d, "drno", row.at(0).toLongLong());
        xml::SetAttr(d, "veh", row.at(1).toString());
    }
    c.success();
}

// "despatch" drivertopup: one `d` per driver with top-up figures (money in
// cents, hours in minutes).
void DriverTopUp(Command &c)
{
    for (const QVariantList &row : c.server.db.select(QStringLiteral(
             "SELECT number, topup FROM drivers WHERE topup <> '' AND number BETWEEN 1 AND 9999 ORDER BY number, seq"))) {
        pugi::xml_document doc;
        if (!ParseUtf8(row.at(1).toString(), doc))
            continue;
        // The stored element is sent with whatever attributes it has; only its name and drno are
        // set here, drno from the row's number.
        pugi::xml_node d = c.out.append_copy(doc.document_element());
        d.set_name("d");
        xml::SetAttr(d, "drno", row.at(0).toLongLong());
    }
    c.success();
}

// Test control <generatedrivers count="N"/>: the driver file becomes N
// generated drivers.
void GenerateDrivers(Command &c)
{
    // The default of -1 makes a missing count fail the range check instead of emptying the file.
    // The upper limit matches the 1..9999 range that the driver queries select.
    const int count = c.attrInt("count", -1);
    if (count < 0 || count > 9999)
        return c.fail(QStringLiteral("count must be 0..9999"));
    DriverStore::Generate(c.server, count);
    c.success();
}

// Test control <driverrecord><record dr_number=... /></driverrecord>: adds a
// record to the driver file as it stands.
void DriverRecord(Command &c)
{
    const pugi::xml_node r = xml::Child(c.in, "record");
    if (!r)
        return c.fail(QStringLiteral("no record"));
    // The number is not checked: a record outside 1..9999 still appears in the pages, but Drivers
    // passes over it.
    DriverStore::AddRecord(c.server, r);
    c.success();
}

// Test control <driverpage after="N" answer="empty|none"/>: after N more
// pages answered as usual, the next driver page is an empty "Success" page
// (empty) or gets no answer, its connection being closed (none).
void DriverPage(Command &c)
{
    const QString answer = c.attr("answer").trimmed().toLower();
    if (answer != QLatin1String("empty") && answer != QLatin1String("none"))
        return c.fail(QStringLiteral("answer must be empty or none"));
    DriverStore::ScriptPage(c.attrInt("after"), answer == QLatin1String("empty") ? DriverStore::PageScript::Empty
                                                                                   : DriverStore::PageScript::Unanswered);
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "loadvehicles", "loadvehicles", LoadVehicles)
TESTSERVER_COMMAND("despatch", "drivertopup", "load", DriverTopUp)
TESTSERVER_COMMAND("testcontrol", "generatedrivers", "", GenerateDrivers)
TESTSERVER_COMMAND("testcontrol", "driverrecord", "", DriverRecord)
TESTSERVER_COMMAND("testcontrol", "driverpage", "", DriverPage)
TESTSERVER_INIT("drivers", DriverStore::Init)

// A driver's day: hours records, GPS positions and street addresses.
//   qivpisam  drhours search / read   the hours records of one driver and day,
//                                     `resultcount` per page ("EOF" after the last)
//   despatch  drhours add             one record per element (`start`, `finish`
//                                     optional, `rego`, `break`); a start the
//                                     driver already has -> STATUS "FAILED", ERROR
//   despatch  drhours delete          the record of `start` (12 or 14 digits)
//   despatch  setrosteredtime setrostered  `starttime` (hhmm) into the driver file
//   despatch  lochist list            the day's fixes of `drno` for `date` (day
//                                     number): stored by test control or by the
//                                     demo day's history (jobs/DemoHistory.h),
//                                     else the hand-made day of driver 1..10,
//                                     or driver 12's day around the time job 1640
//   despatch  geocode revgeocode      one `location` (id, name, limit) per
//                                     `coord`: the nearest gazetteer place
//   despatch  geocode geocode         the address book's places (the web port's
//                                     "/search.php" book) each of whose words
//                                     begins a word of the place, in any case:
//                                     at most 10 `addr` (lat, lon, address)
//   despatch  geocode setlocation     the stop `stopid` of job (`book`, `bday` a
//                                     day number) gets `lat`/`long`, its
//                                     "geocode_failed" is cleared and the row
//                                     pushed; an unknown job or stop is refused
//   web "/bulk"                       latN/lonN -> <results><row id=N><result>
// Test control:
//   <lochist drno= date=> <point .../> ... </lochist>  the day's fixes from now on
//   <bulkencoding how="gzip|deflate|none"/>            the next "/bulk" replies' encoding
#include "ModuleTable.h"
#include "ServerContext.h"
#include "WebServer.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <zlib.h>

namespace {

QString g_bulkEncoding;

// "ddmmyyyyhhnn[ss]" -> "yyyymmddhhnnss" (sortable); empty when malformed.
QString SortKey(const QString &wire)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{12}(\\d{2})?$"));
    if (!digits.match(wire).hasMatch())
        return QString();
    const QString ss = wire.size() == 14 ? wire.mid(12, 2) : QStringLiteral("00");
    return wire.mid(4, 4) + wire.mid(2, 2) + wire.left(2) + wire.mid(8, 4) + ss;
}

int DayOfKey(const QString &key)
{
    return JobStore::DayNumberFromDDMMYYYY(key.mid(6, 2) + key.mid(4, 2) + key.left(4));
}

QString WireOf(const QDateTime &t) { return t.toString(QStringLiteral("ddMMyyyyhhmmss")); }

void InsertRecord(ServerContext &server, int drno, const QString &start, const QString &finish, const QString &rego,
                  int brk, int signo, const QString &faults)
{
    const QString key = SortKey(start);
    server.db.run(QStringLiteral("INSERT INTO drhours_records(drno, startkey, day, start, finish, rego, brk, signo,"
                                 " faults) VALUES(?,?,?,?,?,?,?,?,?)"),
                  {drno, key, DayOfKey(key), start.left(12), finish.left(12), rego, brk, signo, faults});
}

void Init(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS drhours_records(id INTEGER PRIMARY KEY AUTOINCREMENT, drno INTEGER,"
        " startkey TEXT, day INTEGER, start TEXT, finish TEXT, rego TEXT, brk INTEGER, signo INTEGER, faults TEXT);"
        "CREATE TABLE IF NOT EXISTS gpsdays(drno INTEGER, day INTEGER, xml TEXT, PRIMARY KEY(drno, day));"));
    server.control.onClear([] { g_bulkEncoding.clear(); });
    if (!server.seeding)
        return;
    // Today's demo hours: split, open, overnight and signed, with faults; an hourly and a daily driver.
    const QDate d = QDate::currentDate();
    auto at = [&](int hh, int mm, int days = 0) { return WireOf(QDateTime(d.addDays(days), QTime(hh, mm))); };
    InsertRecord(server, 1, at(6, 30), at(12, 0), QStringLiteral("ABC013"), 0, 0, QString());
    InsertRecord(server, 1, at(12, 30), at(17, 15), QStringLiteral("ABC013"), 0, 7001, QString());
    InsertRecord(server, 2, at(7, 0), at(15, 30), QStringLiteral("ABC026"), 30, 0, QStringLiteral("Left mirror cracked"));
    InsertRecord(server, 5, at(7, 0), QString(), QStringLiteral("ABC065"), 0, 0, QString());
    InsertRecord(server, 9, at(20, 0), at(2, 0, 1), QStringLiteral("ABC117"), 15, 7001,
                 QStringLiteral("Indicator globe out"));
}

// ---- keyed record pages ----------------------------------------------------

} // namespace

void DriverHoursPage(ServerContext &server, Session *session, const pugi::xml_node &in, pugi::xml_node out)
{
    if (!session) {
        xml::SetAttr(out, "status", QStringLiteral("ERROR"));
        return;
    }
    const QString command = xml::Attr(in, "command").toLower();
    const int count = qMax(1, xml::AttrInt(in, "resultcount", 100));
    if (command == QLatin1String("search")) {
        const pugi::xml_node from = xml::Child(in, "fromkey");
        session->values[QStringLiteral("drhours.day")] = xml::Attr(xml::Child(from, "date"), "value").toInt();
        session->values[QStringLiteral("drhours.drno")] = xml::Attr(xml::Child(from, "driver"), "value").trimmed().toInt();
        session->values[QStringLiteral("drhours.pos")] = 0;
    } else if (command != QLatin1String("read") || !session->values.contains(QStringLiteral("drhours.pos"))) {
        xml::SetAttr(out, "status", QStringLiteral("EOF"));
        return;
    }
    const int pos = session->values.value(QStringLiteral("drhours.pos")).toInt();
    const QList<QVariantList> rows = server.db.select(
        QStringLiteral("SELECT start, finish, rego, brk, signo, faults FROM drhours_records WHERE drno = ? AND day = ?"
                       " ORDER BY startkey, id LIMIT ? OFFSET ?"),
        {session->values.value(QStringLiteral("drhours.drno")), session->values.value(QStringLiteral("drhours.day")),
         count, pos});
    if (rows.isEmpty()) {
        session->values.remove(QStringLiteral("drhours.pos"));
        xml::SetAttr(out, "status", QStringLiteral("EOF"));
        return;
    }
    xml::SetAttr(out, "status", QStringLiteral("Success"));
    for (const QVariantList &r : rows) {
        pugi::xml_node rec = out.append_child("record");
        xml::SetAttr(rec, "start", r.value(0).toString());
        xml::SetAttr(rec, "finish", r.value(1).toString());
        xml::SetAttr(rec, "rego", r.value(2).toString());
        xml::SetAttr(rec, "break", r.value(3).toInt());
        xml::SetAttr(rec, "signo", r.value(4).toInt());
        xml::SetAttr(rec, "faults", r.value(5).toString());
    }
    session->values[QStringLiteral("drhours.pos")] = pos + int(rows.size());
}

namespace {

void Failed(Command &c, const QString &error)
{
    xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
    xml::SetAttr(c.out, "ERROR", error);
}

void AddHours(Command &c)
{
    const int drno = c.attr("drno").trimmed().toInt();
    const QString start = c.attr("start"), finish = c.attr("finish");
    const QString key = SortKey(start);
    if (drno <= 0 || key.isEmpty() || (!finish.isEmpty() && SortKey(finish).isEmpty()))
        return Failed(c, QStringLiteral("Bad driver or time"));
    if (c.server.db.scalar(QStringLiteral("SELECT COUNT(*) FROM drhours_records WHERE drno = ? AND substr(startkey,1,12) = ?"),
                           {drno, key.left(12)})
            .toInt() > 0)
        return Failed(c, QStringLiteral("A time with this start already exists"));
    InsertRecord(c.server, drno, start, finish, c.attr("rego"), c.attrInt("break"), 0, QString());
    c.success();
}

void DeleteHours(Command &c)
{
    const int drno = c.attr("drno").trimmed().toInt();
    const QString key = SortKey(c.attr("start"));
    if (drno <= 0 || key.isEmpty())
        return Failed(c, QStringLiteral("Bad driver or time"));
    const int n = c.server.db
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM drhours_records WHERE drno = ? AND substr(startkey,1,12) = ?"),
                              {drno, key.left(12)})
                      .toInt();
    if (n == 0)
        return Failed(c, QStringLiteral("No such time"));
    c.server.db.run(QStringLiteral("DELETE FROM drhours_records WHERE drno = ? AND substr(startkey,1,12) = ?"),
                    {drno, key.left(12)});
    c.success();
}

void SetRostered(Command &c)
{
    const int driver = c.attrInt("driver");
    const QVariant rec = c.server.db.scalar(QStringLiteral("SELECT record FROM drivers WHERE number = ?"), {driver});
    pugi::xml_document doc;
    if (driver <= 0 || !rec.isValid() || !doc.load_string(rec.toString().toUtf8().constData())) {
        xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
        xml::SetAttr(c.out, "reason", QStringLiteral("Driver %1 not found").arg(driver));
        return;
    }
    xml::SetAttr(doc.document_element(), "dr_rosteredstart", QString::number(c.attrInt("starttime")));
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
    c.server.db.run(QStringLiteral("UPDATE drivers SET record = ? WHERE number = ?"),
                    {QString::fromStdString(s.str()), driver});
    c.success();
}

// ---- GPS days ----------------------------------------------------------------

// The demo day of a working driver (in the live demo only as far as the
// present): a fix a minute from 7:00 to ten past
// midnight; each hour a stop at a pick-up (:00 to :14), a drive north in
// even hours from 7:00 and south in odd ones (:15 to :29), a stop at a
// delivery (:30 to :44) and an east-west leg, east in even hours and west in
// odd ones (:45 to :59), so that he stays in the demo's suburbs; one fix at
// noon without a position.
void DemoDay(pugi::xml_node out, int drno, const QDate &day, const QDateTime &until)
{
    double lat = -37.80 - drno * 0.01, lon = 144.90 + drno * 0.01;
    static const char *const places[] = {"Melbourne", "Richmond", "Carlton", "Footscray", "Brunswick", "St Kilda"};
    const QDateTime first(day, QTime(7, 0));
    for (int m = 0; m <= (17 * 60 + 10); ++m) {
        const QDateTime t = first.addSecs(m * 60);
        if (t > until)
            break;
        const int phase = t.time().minute();
        const bool moving = (phase >= 15 && phase < 30) || phase >= 45;
        const bool outward = (m / 60) % 2 == 0;
        if (phase >= 15 && phase < 30)
            lat += outward ? 0.004 : -0.004;
        else if (phase >= 45)
            lon += outward ? 0.005 : -0.005;
        pugi::xml_node p = out.append_child("point");
        xml::SetAttr(p, "time", WireOf(t));
        const bool blank = t.time() == QTime(12, 0);
        xml::SetAttr(p, "lat", blank ? QStringLiteral("0") : QString::number(lat, 'f', 6));
        xml::SetAttr(p, "long", blank ? QStringLiteral("0") : QString::number(lon, 'f', 6));
        xml::SetAttr(p, "speed", moving ? 22 : 0);
        xml::SetAttr(p, "heading", moving ? (phase >= 45 ? (outward ? 90 : 270) : (outward ? 360 : 180)) : 0);
        xml::SetAttr(p, "limit", moving ? 60 : 0);
        xml::SetAttr(p, "suburb", QString::fromLatin1(places[(m / 60 + drno) % 6]));
    }
}

// Driver 12's demo day (the three-stop time job 1640, 07:40 to 15:10): a
// fix every five minutes from 7:00 to 16:00, one at the job's start and one
// at its finish, stationary at the first delivery from 9:05 to 9:45.
void DriverTwelveDay(pugi::xml_node out, const QDate &day, const QDateTime &until)
{
    double lat = -37.96, lon = 144.76;
    for (int m = 0; m <= 9 * 60; m += 5) {
        const QDateTime t(day, QTime(7, 0).addSecs(m * 60));
        if (t > until)
            break;
        const QTime at = t.time();
        const bool still = at >= QTime(9, 5) && at <= QTime(9, 45);
        if (!still) {
            lat += 0.0015;
            lon += 0.002;
        }
        pugi::xml_node p = out.append_child("point");
        xml::SetAttr(p, "time", WireOf(t));
        xml::SetAttr(p, "lat", QString::number(lat, 'f', 6));
        xml::SetAttr(p, "long", QString::number(lon, 'f', 6));
        xml::SetAttr(p, "speed", still ? 0 : 20);
        xml::SetAttr(p, "heading", still ? 0 : 45);
        xml::SetAttr(p, "limit", still ? 0 : 80);
        xml::SetAttr(p, "suburb", still ? QStringLiteral("Tullamarine") : QStringLiteral("Laverton North"));
    }
}

void LocHist(Command &c)
{
    const int drno = c.attr("drno").trimmed().toInt();
    const int day = c.attrInt("date");
    const QVariant stored =
        c.server.db.scalar(QStringLiteral("SELECT xml FROM gpsdays WHERE drno = ? AND day = ?"), {drno, day});
    if (stored.isValid()) {
        pugi::xml_document doc;
        if (doc.load_string(stored.toString().toUtf8().constData()))
            for (pugi::xml_node p : doc.document_element().children())
                c.out.append_copy(p);
    } else if (day >= 1) {
        // The day number counts years from 1900: yyymmdd.
        const QDate date(1900 + day / 10000, (day / 100) % 100, day % 100);
        // The live demo's day so far: no fix after the present moment.
        const QDateTime until = c.server.liveMode ? QDateTime::currentDateTime() : QDateTime(date.addDays(1), QTime(12, 0));
        if (date.isValid() && date <= QDate::currentDate()) {
            if (drno >= 1 && drno <= 10)
                DemoDay(c.out, drno, date, until);
            else if (drno == 12)
                DriverTwelveDay(c.out, date, until);
        }
    }
    c.success();
}

void ControlLocHist(Command &c)
{
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("list");
    for (pugi::xml_node p : c.in.children())
        if (p.type() == pugi::node_element)
            list.append_copy(p);
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
    c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO gpsdays(drno, day, xml) VALUES(?,?,?)"),
                    {c.attr("drno").trimmed().toInt(), c.attrInt("date"), QString::fromStdString(s.str())});
    c.success();
}

// The gazetteer place nearest to a position.
QString NearestPlace(ServerContext &server, double lat, double lon)
{
    QString best;
    double bestD = 1e18;
    for (const QVariantList &r : server.db.select(QStringLiteral("SELECT name, lat, lon FROM gazetteer ORDER BY seq"))) {
        const double dl = r.value(1).toString().toDouble() - lat, dn = r.value(2).toString().toDouble() - lon;
        const double d = dl * dl + dn * dn;
        if (d < bestD) {
            bestD = d;
            best = r.value(0).toString();
        }
    }
    return best;
}

void RevGeocode(Command &c)
{
    int id = 0;
    for (pugi::xml_node coord : c.in.children("coord")) {
        ++id;
        pugi::xml_node l = c.out.append_child("location");
        xml::SetAttr(l, "id", id);
        const double lat = xml::Attr(coord, "lat").toDouble(), lon = xml::Attr(coord, "lon").toDouble();
        xml::SetAttr(l, "name", QStringLiteral("%1 (%2)").arg(NearestPlace(c.server, lat, lon)).arg(id));
        xml::SetAttr(l, "limit", 60);
    }
    c.success();
}

// Words of an address: blanks and commas separate.
QStringList AddressWords(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

void ForwardGeocode(Command &c)
{
    const QStringList asked = AddressWords(c.attr("address"));
    int found = 0;
    if (!asked.isEmpty()) {
        for (const QVariantList &r : c.server.db.select(QStringLiteral("SELECT address, lat, lon FROM addressbook ORDER BY seq"))) {
            const QString address = r.value(0).toString();
            const QStringList words = AddressWords(address);
            const bool all = std::all_of(asked.begin(), asked.end(), [&](const QString &w) {
                return std::any_of(words.begin(), words.end(),
                                   [&](const QString &p) { return p.startsWith(w, Qt::CaseInsensitive); });
            });
            if (!all)
                continue;
            pugi::xml_node a = c.out.append_child("addr");
            xml::SetAttr(a, "lat", r.value(1).toString());
            xml::SetAttr(a, "lon", r.value(2).toString());
            xml::SetAttr(a, "address", address);
            if (++found == 10)
                break;
        }
    }
    c.success();
}

void SetLocation(Command &c)
{
    const int book = c.attrInt("book"), day = c.attrInt("bday"), stopid = c.attrInt("stopid");
    bool latOk = false, lonOk = false;
    const double lat = c.attr("lat").toDouble(&latOk), lon = c.attr("lon").toDouble(&lonOk);
    if (!latOk || !lonOk || std::fabs(lat) > 90 || std::fabs(lon) > 180)
        return c.fail(QStringLiteral("Invalid location"));
    pugi::xml_document booking;
    if (!JobStore::LoadDocument(c.server, book, day, booking))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    // Stops in row order: the pick-up first, then the others as stored.
    std::vector<pugi::xml_node> stops;
    pugi::xml_node pu;
    for (pugi::xml_node n = booking.document_element().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || !(xml::Is(n, "puaddress") || xml::Is(n, "stopaddress")))
            continue;
        if (!pu && xml::Is(n, "puaddress"))
            pu = n;
        else
            stops.push_back(n);
    }
    if (pu)
        stops.insert(stops.begin(), pu);
    int index = -1;
    for (size_t i = 0; i < stops.size() && index < 0; ++i)
        if (stopid != 0 && xml::AttrInt(stops[i], "stopid") == stopid)
            index = int(i);
    if (index < 0)
        return c.fail(QStringLiteral("Stop %1 not found in job %2").arg(stopid).arg(book));
    xml::SetAttr(stops[size_t(index)], "lat", QString::number(lat, 'f', 6));
    xml::SetAttr(stops[size_t(index)], "long", QString::number(lon, 'f', 6));
    pugi::xml_document extras;
    if (!JobRows::LoadExtras(c.server, book, day, extras) || !extras.document_element())
        extras.append_child("extras");
    pugi::xml_node root = extras.document_element();
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling())
        if (xml::Is(e, "stop") && xml::AttrInt(e, "index", -1) == index)
            e.remove_attribute("geocode_failed");
    JobRows::StoreAndPublish(c.server, book, day, booking.document_element(), root);
    c.success();
}

void ControlBulkEncoding(Command &c)
{
    g_bulkEncoding = c.attr("how").toLower();
    if (g_bulkEncoding == QLatin1String("none"))
        g_bulkEncoding.clear();
    c.success();
}

QByteArray Compress(const QByteArray &data, bool gzip)
{
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return data;
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

void Bulk(ServerContext &server, const WebRequest &in, WebReply &out)
{
    pugi::xml_document doc;
    pugi::xml_node results = doc.append_child("results");
    for (int n = 1;; ++n) {
        const QString lat = in.field(QStringLiteral("lat%1").arg(n)), lon = in.field(QStringLiteral("lon%1").arg(n));
        if (lat.isEmpty() && lon.isEmpty())
            break;
        pugi::xml_node row = results.append_child("row");
        xml::SetAttr(row, "id", n);
        results.last_child()
            .append_child("result")
            .text()
            .set(xml::Utf8(QStringLiteral("%1 street %2").arg(NearestPlace(server, lat.toDouble(), lon.toDouble())).arg(n))
                     .constData());
    }
    out.body = xml::Render(results);
    if (!g_bulkEncoding.isEmpty()) {
        out.body = Compress(out.body, g_bulkEncoding == QLatin1String("gzip"));
        out.extraHeaders = "Content-Encoding: " + g_bulkEncoding.toLatin1() + "\r\n";
    }
}

} // namespace

TESTSERVER_INIT("driverhistory", Init)
TESTSERVER_COMMAND("despatch", "drhours", "add", AddHours)
TESTSERVER_COMMAND("despatch", "drhours", "delete", DeleteHours)
TESTSERVER_COMMAND("despatch", "setrosteredtime", "setrostered", SetRostered)
TESTSERVER_COMMAND("despatch", "lochist", "list", LocHist)
TESTSERVER_COMMAND("despatch", "geocode", "revgeocode", RevGeocode)
TESTSERVER_COMMAND("despatch", "geocode", "geocode", ForwardGeocode)
TESTSERVER_COMMAND("despatch", "geocode", "setlocation", SetLocation)
TESTSERVER_COMMAND("testcontrol", "lochist", "", ControlLocHist)
TESTSERVER_COMMAND("testcontrol", "bulkencoding", "", ControlBulkEncoding)
TESTSERVER_WEB("/bulk", Bulk)

/*
 * Rebuilds a working day for each driver from the stored bookings. A completed job is generated
 * for drivers without one, the bookings are then read, and each driver's jobs are turned into
 * messages, an hours record and a track of GPS points. The three share one log-on time, taken from
 * his earliest allocation or pick-up, and none of them goes past the given now. Each writer first
 * counts the driver's rows for the day and leaves them alone when there are some.
 */
#include "DemoHistory.h"

#include "JobGenerator.h"
#include "JobRows.h"
#include "ServerContext.h"
#include "StoredXml.h"
#include "Xml.h"
#include "modules/DriverMessageLog.h"
#include "modules/PreStartChecklist.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace {

struct HistorySuburb
{
    int code = 0;
    QString name;
    double lat = 0, lon = 0;
};

// What the history needs of one booking. A job not yet picked up or completed has no such time, so
// the times are tested with isValid before they are used.
struct Job
{
    int book = 0;
    QDateTime allocated, pickedUp, completed;
    QString allocBy;
    int fromNo = 0, toNo = 0;
    QString from, to;
};

// A place the driver stood at, and when.
struct Stop
{
    QDateTime at;
    double lat = 0, lon = 0;
};

// Suburbs without a usable position, null or zero, are left out. A pick-up or delivery in one of
// them therefore gives no stop on the driver's track.
std::vector<HistorySuburb> LoadHistorySuburbs(ServerContext &server)
{
    std::vector<HistorySuburb> out;
    for (const QVariantList &r : server.db.select(QStringLiteral(
             "SELECT code, name, lat, long FROM suburbs WHERE company=0 AND siteid=0 AND lat IS NOT NULL ORDER BY code")))
        if (r.value(2).toDouble() != 0 && r.value(3).toDouble() != 0)
            out.push_back({r.value(0).toInt(), r.value(1).toString(), r.value(2).toDouble(), r.value(3).toDouble()});
    return out;
}

// The result points into the vector, so it holds only as long as the vector is not changed. A code
// that is not in the list gives null.
const HistorySuburb *SuburbOf(const std::vector<HistorySuburb> &suburbs, int code)
{
    for (const HistorySuburb &s : suburbs)
        if (s.code == code)
            return &s;
    return nullptr;
}

// Compares squared differences in degrees, which is enough to rank places and needs no root. On a
// tie the earlier entry wins, and an empty list gives an empty name.
QString NearestName(const std::vector<HistorySuburb> &suburbs, double lat, double lon)
{
    QString best;
    double bestD = 1e18;
    for (const HistorySuburb &s : suburbs) {
        const double d = (s.lat - lat) * (s.lat - lat) + (s.lon - lon) * (s.lon - lon);
        if (d < bestD) {
            bestD = d;
            best = s.name;
        }
    }
    return best;
}

// The day's jobs of each driver, from the stored bookings.
std::map<int, std::vector<Job>> JobsByDriver(ServerContext &server, int dayNumber)
{
    std::map<int, std::vector<Job>> out;
    for (const QVariantList &r :
         server.db.select(QStringLiteral("SELECT xml FROM bookings WHERE bday = ? ORDER BY book"), {dayNumber})) {
        pugi::xml_document doc;
        if (!StoredXml::Parse(r.value(0).toString(), doc))
            continue;
        const pugi::xml_node b = doc.document_element();
        const int drno = xml::AttrInt(b, "allocatedTo");
        // A job nobody holds has 0 as its driver, so this test drops it along with the cancelled
        // ones.
        if (drno <= 0 || JobRows::Cancelled(b))
            continue;
        Job j;
        j.book = xml::AttrInt(b, "book");
        j.allocated = JobRows::FromStoredTime(xml::Attr(b, "atime"));
        j.pickedUp = JobRows::FromStoredTime(xml::Attr(b, "ptime"));
        j.completed = JobRows::FromStoredTime(xml::Attr(b, "ctime"));
        j.allocBy = xml::Attr(b, "allocby");
        for (pugi::xml_node s = b.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element)
                continue;
            // The first pick-up with a suburb number is kept, while each delivery overwrites the
            // one before. A job with drops in suburbs 5, 17 and 32 ends with toNo 32.
            if (xml::Is(s, "puaddress") && j.fromNo == 0) {
                j.fromNo = xml::AttrInt(s, "subno");
                j.from = xml::Attr(s, "suburb");
            } else if (xml::Is(s, "stopaddress")) {
                j.toNo = xml::AttrInt(s, "subno");
                j.to = xml::Attr(s, "suburb");
            }
        }
        // A driver whose jobs all lack an allocation time gets no entry in the map, and so counts
        // as a driver without work.
        if (j.allocated.isValid())
            out[drno].push_back(j);
    }
    return out;
}

// A completed job for every driver without one.
void CompleteWorkForEveryDriver(ServerContext &server, int dayNumber, int drivers, quint32 seed, const QDateTime &now)
{
    // Reading the jobs once is enough: a job added in the loop is allocated to the driver at hand
    // and cannot change the answer for a later one.
    const std::map<int, std::vector<Job>> jobs = JobsByDriver(server, dayNumber);
    for (int drno = 1; drno <= drivers; ++drno) {
        if (server.db.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE number = ?"), {drno}).toInt() == 0)
            continue;
        const auto it = jobs.find(drno);
        const bool done = it != jobs.end() && std::any_of(it->second.begin(), it->second.end(),
                                                          [](const Job &j) { return j.completed.isValid(); });
        if (done)
            continue;
        JobGenerator::Options o;
        o.count = 1;
        // Each driver gets a seed of his own, so the added jobs differ from one another yet come
        // out the same on a repeat: seed 100 gives driver 7 the seed 107.
        o.seed = seed + quint32(drno);
        o.dayNumber = dayNumber;
        o.now = now;
        o.drivers = drivers;
        o.driver = drno;
        // With the whole weight on one state, the generator's draw can only come out as Completed.
        for (int st = 0; st < JobGenerator::StateCount; ++st)
            o.shares[st] = st == JobGenerator::Completed ? 1 : 0;
        JobGenerator::Generate(server, o);
    }
}

// A whole minute that is not on the hour or half hour (the hours page's
// records are keyed by their start).
QDateTime OddMinute(QDateTime t)
{
    // Seconds are dropped first, then a minute of 0 or 30 is moved back by one: 07:12:40 gives
    // 07:12 and 07:30:10 gives 07:29. Just after midnight the result falls on the day before,
    // which Make corrects for the log-on.
    t = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
    if (t.time().minute() % 30 == 0)
        t = t.addSecs(-60);
    return t;
}

void Messages(ServerContext &server, int drno, int dayNumber, const std::vector<Job> &jobs, const QDateTime &logOn,
              const QDateTime &now)
{
    if (server.db.scalar(QStringLiteral("SELECT COUNT(*) FROM mobmess WHERE drno = ? AND day = ?"), {drno, dayNumber})
            .toInt() > 0)
        return;
    // The log-on, then each job's steps in time order.
    struct Entry
    {
        QDateTime at;
        const Job *job;
        DriverJobStep step;
    };
    // The entries point into jobs, which is not changed while they are in use.
    std::vector<Entry> entries;
    for (const Job &j : jobs) {
        entries.push_back({j.allocated, &j, DriverJobStep::Sent});
        if (j.pickedUp.isValid())
            entries.push_back({j.pickedUp, &j, DriverJobStep::PickedUp});
        if (j.completed.isValid())
            entries.push_back({j.completed, &j, DriverJobStep::Delivered});
    }
    // Jobs overlap, so their steps have to be merged by time. The stable sort keeps steps of the
    // same moment in the order they were added: sent, picked up, delivered.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.at < b.at; });
    AppendDriverMessage(server, drno, logOn, 0, 0, 1, QString(), QStringLiteral("Logged on, ready for work"));
    // His device's pre-start check list, done once he is on.
    const QDateTime checked = logOn.addSecs(4 * 60);
    if (checked <= now)
        AppendDriverMessage(server, drno, checked, 0, 0, 1, QString(),
                            QStringLiteral("Pre-start check done. Checklist ID: %1").arg(PreStartChecklistId(drno)));
    // Steps later than now are left out, so a history made at noon stops at noon.
    for (const Entry &e : entries)
        if (e.at.isValid() && e.at <= now)
            LogDriverJob(server, e.step, drno, e.at, e.job->book, dayNumber, e.job->from, e.job->to,
                         e.job->allocBy.isEmpty() ? QStringLiteral("sarah") : e.job->allocBy);
}

QString Wire(const QDateTime &t) { return t.toString(QStringLiteral("ddMMyyyyhhmm")); }

void Hours(ServerContext &server, int drno, int dayNumber, const std::vector<Job> &jobs, const QDateTime &logOn,
           const QDateTime &now)
{
    if (server.db.scalar(QStringLiteral("SELECT COUNT(*) FROM drhours_records WHERE drno = ? AND day = ?"),
                         {drno, dayNumber})
            .toInt() > 0)
        return;
    // One unfinished job is enough to keep the record open; otherwise the latest completion
    // counts, whatever the order of the jobs.
    QDateTime last;
    bool open = false;
    for (const Job &j : jobs) {
        if (!j.completed.isValid())
            open = true;
        else if (!last.isValid() || j.completed > last)
            last = j.completed;
    }
    QString finish;
    // He logs off about 17 minutes after his last delivery. Completed at 15:43:20 gives 16:00:20,
    // which OddMinute makes 15:59. If that is still ahead of now, finish stays empty.
    if (!open && last.isValid() && OddMinute(last.addSecs(17 * 60)) <= now)
        finish = Wire(OddMinute(last.addSecs(17 * 60)));
    QString rego;
    pugi::xml_document record;
    if (StoredXml::Parse(server.db.scalar(QStringLiteral("SELECT record FROM drivers WHERE number = ?"), {drno}).toString(),
                         record))
        rego = xml::Attr(record.document_element(), "dr_rego");
    // The key is the log-on time with the seconds written as 00, so a log-on at 06:41 ends in
    // 064100. The start column holds the same minute with the day first.
    const QString key = logOn.toString(QStringLiteral("yyyyMMddhhmm00"));
    server.db.run(QStringLiteral("INSERT INTO drhours_records(drno, startkey, day, start, finish, rego, brk, signo,"
                                 " faults) VALUES(?,?,?,?,?,?,0,0,'')"),
                  {drno, key, dayNumber, Wire(logOn), finish, rego});
}

// The fixes of the day: standing at each stop, driving between stops.
void Fixes(ServerContext &server, int drno, int dayNumber, const std::vector<Stop> &stops,
           const std::vector<HistorySuburb> &suburbs, const QDateTime &logOn, const QDateTime &now)
{
    if (stops.empty() || server.db.scalar(QStringLiteral("SELECT COUNT(*) FROM gpsdays WHERE drno = ? AND day = ?"),
                                          {drno, dayNumber})
                                 .toInt() > 0)
        return;
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("list");
    // Speeds are passed in knots and rounded to whole numbers. A standing fix is given speed 0,
    // which also sets its limit to 0.
    auto fix = [&](const QDateTime &t, double lat, double lon, double knots, int heading) {
        pugi::xml_node p = list.append_child("point");
        xml::SetAttr(p, "time", t.toString(QStringLiteral("ddMMyyyyhhmmss")));
        xml::SetAttr(p, "lat", QString::number(lat, 'f', 6));
        xml::SetAttr(p, "long", QString::number(lon, 'f', 6));
        xml::SetAttr(p, "speed", qint64(std::lround(knots)));
        xml::SetAttr(p, "heading", heading);
        xml::SetAttr(p, "limit", knots > 0 ? 60 : 0);
        xml::SetAttr(p, "suburb", NearestName(suburbs, lat, lon));
    };
    // The track runs ten minutes past the last stop but never beyond now.
    const QDateTime end = std::min(stops.back().at.addSecs(10 * 60), now);
    // This one clock runs through all the loops below and is never set back, which keeps the fixes
    // a minute apart and in time order.
    QDateTime t = logOn;
    // He starts the day at his first stop, so the first leg has no length and he stands there
    // until that stop's time.
    double lat = stops.front().lat, lon = stops.front().lon;
    for (size_t i = 0; i < stops.size() && t <= end; ++i) {
        const Stop &s = stops[i];
        // North-south first, then east-west: the street grid, at about
        // 35 km/h; he leaves so as to arrive on time when he can.
        const double dLat = s.lat - lat, dLon = s.lon - lon;
        // A degree of latitude is about 111 km; a degree of longitude shrinks away from the
        // equator and is taken as 88 km. Moving 0.05 north and 0.1 east gives 5.55 + 8.8 = 14.35
        // km.
        const double legKm = std::fabs(dLat) * 111.0 + std::fabs(dLon) * 88.0;
        const qint64 available = t.secsTo(s.at) / 60;
        // 14.35 km at 35 km/h takes 24.6 minutes, rounded up to 25. If only 10 minutes are left he
        // drives it in 10, at a higher speed. The lower bound of 1 also covers a stop whose time
        // has already passed.
        const int minutes = legKm < 0.05 ? 0
                                         : int(std::max<qint64>(1, std::min<qint64>(available, std::ceil(legKm * 60 / 35))));
        const QDateTime leave = s.at.addSecs(-60 * minutes);
        for (; t < leave && t <= end; t = t.addSecs(60))
            fix(t, lat, lon, 0, 0);
        const double step = minutes > 0 ? legKm / minutes : 0;
        for (int m = 0; m < minutes && t <= end; ++m, t = t.addSecs(60)) {
            const double done = double(m + 1) / minutes;
            // The part of the leg that runs north-south, 5.55 / 14.35 = 0.39 in that example. Up
            // to this part only the latitude moves: at done 0.2 it has covered 0.52 of its way.
            // After it the latitude stays at its goal and the longitude moves.
            const double northShare = legKm > 0 ? std::fabs(dLat) * 111.0 / legKm : 0;
            double fLat = 1, fLon = 0;
            if (northShare > 0 && done <= northShare)
                fLat = done / northShare;
            else if (northShare < 1)
                fLon = (done - northShare) / (1 - northShare);
            const bool northLeg = done <= northShare;
            // North is written as 360 because standing fixes carry heading 0.
            const int heading = northLeg ? (dLat >= 0 ? 360 : 180) : (dLon >= 0 ? 90 : 270);
            fix(t, lat + dLat * fLat, lon + dLon * fLon, step * 60 / 1.852, heading);
        }
        lat = s.lat;
        lon = s.lon;
    }
    for (; t <= end; t = t.addSecs(60))
        fix(t, lat, lon, 0, 0);
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO gpsdays(drno, day, xml) VALUES(?,?,?)"),
                  {drno, dayNumber, QString::fromStdString(text.str())});
}

} // namespace

namespace DemoHistory {

void Make(ServerContext &server, int dayNumber, int drivers, quint32 seed, const QDateTime &now)
{
    CompleteWorkForEveryDriver(server, dayNumber, drivers, seed, now);
    const std::vector<HistorySuburb> suburbs = LoadHistorySuburbs(server);
    const std::map<int, std::vector<Job>> byDriver = JobsByDriver(server, dayNumber);
    server.db.exec(QStringLiteral("BEGIN"));
    for (const auto &[drno, jobs] : byDriver) {
        // Bookings may name driver numbers above the range asked for; those get no history.
        if (drno > drivers)
            continue;
        // A generator for each driver keeps his scatter independent of how many stops the others
        // have.
        QRandomGenerator r(seed ^ quint32(drno * 7919));
        // Where and when he stood: pick-ups and deliveries in time order,
        // a little off the suburb's centre.
        std::vector<Stop> stops;
        // The offset is -100 to 99 steps of 0.00002 degrees, at most about 220 m north or south.
        // Stops without a time or a known suburb are skipped before anything is drawn.
        auto add = [&](const QDateTime &at, int code) {
            const HistorySuburb *s = SuburbOf(suburbs, code);
            if (at.isValid() && s)
                stops.push_back({at, s->lat + (r.bounded(200) - 100) * 0.00002, s->lon + (r.bounded(200) - 100) * 0.00002});
        };
        QDateTime first;
        for (const Job &j : jobs) {
            add(j.pickedUp, j.fromNo);
            add(j.completed, j.toNo);
            for (const QDateTime &t : {j.allocated, j.pickedUp})
                if (t.isValid() && (!first.isValid() || t < first))
                    first = t;
        }
        // Jobs arrive in book order and may overlap, while Fixes needs stops whose times rise.
        std::sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) { return a.at < b.at; });
        QDateTime logOn = OddMinute(first.addSecs(-20 * 60));
        // The log-on must stay on the day of the record: a first job at 00:10 would give 23:50 the
        // day before, so midnight is used instead.
        if (first.isValid() && logOn.date() < first.date())
            logOn = QDateTime(first.date(), QTime(0, 0));
        // A driver whose day has not begun by now gets no messages, hours or fixes.
        if (!logOn.isValid() || logOn > now)
            continue;
        Messages(server, drno, dayNumber, jobs, logOn, now);
        Hours(server, drno, dayNumber, jobs, logOn, now);
        // Drivers 1 to 10 and 12 have hand-made GPS days of their own.
        if (drno > 12 || drno == 11)
            Fixes(server, drno, dayNumber, stops, suburbs, logOn, now);
    }
    server.db.exec(QStringLiteral("COMMIT"));
}

} // namespace DemoHistory

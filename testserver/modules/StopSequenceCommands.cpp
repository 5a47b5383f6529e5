// Device stop sequences and the commands that change them or mark jobs:
//
//   list "seq"              one row per (set 0..2, driver), key Key(set, driver):
//                           <seq battery carrier device><stop stopid/>...</seq>
//   drivermessage/sequence  command "resequence": the sent stops (by seq) become
//                           sets 0 and 1 of the driver, pushed at once; reply
//                           section `drivermessage` with `status` "SUCCESS", or
//                           "FAILED" with `ERROR`
//   optimise                a nearest-neighbour walk over the sent stops from
//                           the driver's position (pick-ups before their drops),
//                           pushed as sets 0 and 1; reply `optimise`, same form
//   job mask                mask "set" (bday ddmmyyyy) or "clear" (bday the
//                           day number), mode "jobcosted": the booking is
//                           costed ("o" in the row's flags; cleared by
//                           "clear") and pushed again; mode "authtoleave"
//                           sets or clears a stop's `reqatl`; "clear" with
//                           mode "despatchchecklist" takes the despatcher's
//                           check ("D") off the booking's flags, pushed
//                           (JobTimeCommands.cpp)
//
// Demo: every driver with allocated jobs gets sets 0 and 1 over his open stops
// in allocation order, but for his last allocated job (left unsequenced) and
// with one done stop kept when he has one; devices A, I and W in turn. Three
// of today's completed jobs are costed, highlighted and remote.
#include "ModuleTable.h"
#include "NearestWalk.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "lists/PushedLists.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

// The authority-to-leave flag of a stop (JobTimeCommands.cpp).
void AuthToLeaveMask(Command &c);

namespace {

struct Sequence {
    QString battery;
    QString carrier;
    QString device;
    QList<int> stops;
};

void Publish(int set, int driver, const Sequence &s)
{
    pugi::xml_document doc;
    pugi::xml_node seq = doc.append_child("seq");
    xml::SetAttr(seq, "battery", s.battery);
    xml::SetAttr(seq, "carrier", s.carrier);
    xml::SetAttr(seq, "device", s.device);
    for (int id : s.stops)
        xml::SetAttr(seq.append_child("stop"), "stopid", qint64(id));
    PushedLists::instance().insert(QStringLiteral("seq"), PushedLists::Key(set, driver), seq);
}

void Store(ServerContext &server, int set, int driver, const Sequence &s)
{
    QStringList ids;
    for (int id : s.stops)
        ids << QString::number(id);
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO seqs(setno, driver, battery, carrier, device, stops) "
                                 "VALUES(?, ?, ?, ?, ?, ?)"),
                  {set, driver, s.battery, s.carrier, s.device, ids.join(QLatin1Char(','))});
}

bool Load(ServerContext &server, int set, int driver, Sequence &s)
{
    const auto rows = server.db.select(
        QStringLiteral("SELECT battery, carrier, device, stops FROM seqs WHERE setno=? AND driver=?"), {set, driver});
    if (rows.isEmpty())
        return false;
    s.battery = rows[0][0].toString();
    s.carrier = rows[0][1].toString();
    s.device = rows[0][2].toString();
    s.stops.clear();
    for (const QString &t : rows[0][3].toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        s.stops << t.toInt();
    return true;
}

// Stores and pushes sets 0 and 1 of a driver with these stops.
void SetStops(ServerContext &server, int driver, const QList<int> &stops)
{
    Sequence s;
    if (!Load(server, 0, driver, s)) {
        static const char *devices[] = {"A", "I", "W"};
        s.device = QString::fromLatin1(devices[driver % 3]);
        s.battery = QStringLiteral("80%");
        s.carrier = QStringLiteral("Telstra");
    }
    s.stops = stops;
    for (int set = 0; set <= 1; ++set) {
        Store(server, set, driver, s);
        Publish(set, driver, s);
    }
}

struct RowStop {
    int stopid = 0;
    bool done = false;
};
struct RowJob {
    int book = 0;
    QString timea;
    std::vector<RowStop> stops;
};

// Demo completed work to check: of today's generated completed jobs, the
// first is costed, the second highlighted, the third booked by a remote site.
void MarkDemoCompleted(ServerContext &server)
{
    QList<QPair<int, int>> keys;
    for (const QByteArray &wire : PushedLists::instance().rows(QStringLiteral("complete"))) {
        pugi::xml_document doc;
        if (!xml::Parse(wire, doc))
            continue;
        const int book = xml::AttrInt(doc.document_element(), "book");
        if (book > 100000)
            keys << qMakePair(book, xml::AttrInt(doc.document_element(), "bday"));
        if (keys.size() == 3)
            break;
    }
    for (int i = 0; i < keys.size(); ++i) {
        pugi::xml_document booking, extras;
        if (!JobStore::LoadDocument(server, keys[i].first, keys[i].second, booking))
            continue;
        JobRows::LoadExtras(server, keys[i].first, keys[i].second, extras);
        if (!extras.document_element())
            extras.append_child("extras");
        if (i == 0)
            xml::SetAttr(booking.document_element(), "jobcosted", QStringLiteral("true"));
        else if (i == 1)
            xml::SetAttr(extras.document_element(), "hlght", QStringLiteral("True"));
        else
            xml::SetAttr(extras.document_element(), "remoteId", QStringLiteral("RQ%1").arg(keys[i].first));
        JobRows::StoreAndPublish(server, keys[i].first, keys[i].second, booking.document_element(),
                                 extras.document_element());
    }
}

void InitSequences(ServerContext &server)
{
    MarkDemoCompleted(server);
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS seqs(setno INTEGER, driver INTEGER, battery TEXT, "
                                  "carrier TEXT, device TEXT, stops TEXT, PRIMARY KEY(setno, driver))"));
    // The drivers' allocated jobs as the job list shows them.
    std::map<int, std::vector<RowJob>> byDriver;
    for (const QByteArray &wire : PushedLists::instance().rows(QStringLiteral("joblist"))) {
        pugi::xml_document doc;
        if (!xml::Parse(wire, doc))
            continue;
        const pugi::xml_node row = doc.document_element();
        const int driver = xml::AttrInt(row, "driver");
        if (driver <= 0 || xml::Attr(row, "timea").trimmed().isEmpty()
            || xml::Attr(row, "boxstat").compare(QLatin1String("B"), Qt::CaseInsensitive) == 0)
            continue;
        RowJob job;
        job.book = xml::AttrInt(row, "book");
        job.timea = xml::Attr(row, "timea");
        int index = 0;
        for (pugi::xml_node s = row.first_child(); s; s = s.next_sibling()) {
            if (!xml::Is(s, "pickup") && !xml::Is(s, "drop"))
                continue;
            RowStop st;
            st.stopid = xml::AttrInt(s, "stopid");
            st.done = !xml::Attr(s, "timeld").trimmed().isEmpty()
                || (index == 0 && !xml::Attr(row, "timep").trimmed().isEmpty());
            job.stops.push_back(st);
            ++index;
        }
        byDriver[driver].push_back(std::move(job));
    }
    for (auto &[driver, jobs] : byDriver) {
        Sequence existing;
        if (Load(server, 0, driver, existing)) {
            Publish(0, driver, existing);
            if (Load(server, 1, driver, existing))
                Publish(1, driver, existing);
            continue;
        }
        // Ready by allocation time (ddmmyyyyhhnnss: compare as date-time).
        std::stable_sort(jobs.begin(), jobs.end(), [](const RowJob &a, const RowJob &b) {
            auto key = [](const QString &t) { return t.mid(4, 4) + t.mid(2, 2) + t.left(2) + t.mid(8); };
            return key(a.timea) < key(b.timea);
        });
        QList<int> stops;
        bool keptDone = false;
        const size_t sequenced = jobs.size() > 1 ? jobs.size() - 1 : jobs.size();
        for (size_t j = 0; j < sequenced; ++j)
            for (const RowStop &s : jobs[j].stops) {
                if (s.stopid <= 0)
                    continue;
                if (s.done && keptDone)
                    continue;
                if (s.done)
                    keptDone = true;
                stops << s.stopid;
            }
        SetStops(server, driver, stops);
    }
}

void Failed(Command &c, const QString &error)
{
    xml::SetAttr(c.out, "status", QStringLiteral("FAILED"));
    xml::SetAttr(c.out, "ERROR", error);
}

void Resequence(Command &c)
{
    const int driver = c.attrInt("driver");
    pugi::xml_node seq = xml::Child(c.in, "sequence");
    if (driver <= 0 || driver > 9999)
        return Failed(c, QStringLiteral("Driver %1 not found").arg(driver));
    if (!seq || xml::Attr(seq, "command").compare(QLatin1String("resequence"), Qt::CaseInsensitive) != 0)
        return Failed(c, QStringLiteral("Unknown driver message"));
    std::vector<std::pair<int, int>> sent;  // seq, stopid
    for (pugi::xml_node s = seq.first_child(); s; s = s.next_sibling())
        if (xml::Is(s, "stop"))
            sent.emplace_back(xml::AttrInt(s, "seq"), xml::AttrInt(s, "stopid"));
    std::stable_sort(sent.begin(), sent.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<int> stops;
    for (const auto &p : sent)
        stops << p.second;
    SetStops(c.server, driver, stops);
    xml::SetAttr(c.out, "status", QStringLiteral("SUCCESS"));
}

struct Point {
    int stopid = 0;
    int job = 0;       // index of the job section
    int stopno = 0;    // 1 = pick-up
    double lat = 0;
    double lon = 0;
};

void Optimise(Command &c)
{
    const int driver = c.attrInt("driver");
    if (driver <= 0 || driver > 9999)
        return Failed(c, QStringLiteral("Driver %1 not found").arg(driver));
    double lat = 0, lon = 0;
    bool start = false;
    std::vector<Point> points;
    int jobIndex = 0;
    for (pugi::xml_node n = c.in.first_child(); n; n = n.next_sibling()) {
        if (xml::Is(n, "stop") && xml::AttrInt(n, "stopid") == 0) {
            lat = xml::Attr(n, "lat").toDouble();
            lon = xml::Attr(n, "lon").toDouble();
            start = true;
        } else if (xml::Is(n, "job")) {
            for (pugi::xml_node s = n.first_child(); s; s = s.next_sibling())
                if (xml::Is(s, "stop"))
                    points.push_back(Point{xml::AttrInt(s, "stopid"), jobIndex, xml::AttrInt(s, "stopno"),
                                           xml::Attr(s, "lat").toDouble(), xml::Attr(s, "lon").toDouble()});
            ++jobIndex;
        }
    }
    if (!start && !points.empty()) {
        lat = points.front().lat;
        lon = points.front().lon;
    }
    // Nearest open stop next; a drop only once its job's pick-up (if sent) is done.
    std::vector<WalkPoint> walk;
    for (const Point &p : points) {
        WalkPoint w{p.lat, p.lon, -1};
        if (p.stopno != 1)
            for (size_t k = 0; k < points.size(); ++k)
                if (points[k].job == p.job && points[k].stopno == 1)
                    w.after = int(k);
        walk.push_back(w);
    }
    QList<int> order;
    for (int i : NearestWalk(lat, lon, walk))
        order << points[size_t(i)].stopid;
    SetStops(c.server, driver, order);
    xml::SetAttr(c.out, "status", QStringLiteral("SUCCESS"));
}

void Mask(Command &c)
{
    if (c.attr("mode").compare(QLatin1String("authtoleave"), Qt::CaseInsensitive) == 0)
        return AuthToLeaveMask(c);
    const bool set = c.attr("mask").compare(QLatin1String("set"), Qt::CaseInsensitive) == 0;
    const bool clear = c.attr("mask").compare(QLatin1String("clear"), Qt::CaseInsensitive) == 0;
    const bool checkList = c.attr("mode").compare(QLatin1String("despatchchecklist"), Qt::CaseInsensitive) == 0;
    if ((!set && !clear) || (checkList && !clear)
        || (!checkList && c.attr("mode").compare(QLatin1String("jobcosted"), Qt::CaseInsensitive) != 0))
        return c.fail(QStringLiteral("Unknown mask"));
    // "set" (the check window) sends the date as ddmmyyyy; "clear" takes it
    // as ddmmyyyy (the despatcher check list, 8 digits) or as the day number
    // (the all-allocated list).
    const QString day = c.attr("bday").trimmed();
    int dayNumber = -1;
    if (day.length() == 8)
        dayNumber = JobStore::DayNumberFromDDMMYYYY(day);
    else if (clear)
        dayNumber = day.toInt();
    const int book = c.attrInt("book");
    pugi::xml_document booking, extras;
    if (dayNumber <= 0 || !JobStore::LoadDocument(c.server, book, dayNumber, booking))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    JobRows::LoadExtras(c.server, book, dayNumber, extras);
    if (!extras.document_element())
        extras.append_child("extras");
    if (checkList) {
        QString flags = xml::Attr(booking.document_element(), "flags");
        flags.remove(QLatin1Char('D'));
        xml::SetAttr(booking.document_element(), "flags", flags);
    } else {
        xml::SetAttr(booking.document_element(), "jobcosted", set ? QStringLiteral("true") : QStringLiteral("false"));
    }
    JobRows::StoreAndPublish(c.server, book, dayNumber, booking.document_element(), extras.document_element());
    c.success();
}

}  // namespace

TESTSERVER_INIT("zz-stopsequences", InitSequences)
TESTSERVER_COMMAND("despatch", "drivermessage", "", Resequence)
TESTSERVER_COMMAND("despatch", "optimise", "optimise", Optimise)
TESTSERVER_COMMAND("despatch", "job", "mask", Mask)

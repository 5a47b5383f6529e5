// "manifest optimiseHubManifest", the hub router's two forms:
//
//   multivehicle="true"   the jobs (`job` children: book, bday, company,
//                         subno, stopno "0" for a pick-up, "1" for the
//                         delivery) are shared out over the `driver`
//                         children: one nearest-neighbour walk over every
//                         stop (a pick-up before its delivery) from the
//                         first stop, cut into as many runs as there are
//                         drivers (the first runs one job longer when they
//                         do not divide evenly); each run becomes a new
//                         manifest of its driver on `manifestdate` with the
//                         start `manifesttime`, described by
//                         `manifestdescription` (without its last line
//                         break), the jobs on it in walk order and pushed.
//                         The reply lists the manifests made (`manifest`:
//                         manifestid, manifestno, driver, jobs).
//   otherwise             the manifest `manifestid` is re-sequenced: its
//                         `job` children in nearest-neighbour order of their
//                         suburbs (`subno`) from the start (`lat`, `long`);
//                         the start, the finish (`finishlat`, `finishlong`)
//                         and the start time (`manifestdate` +
//                         `manifesttime`) are stored with the manifest, the
//                         new sequence pushed.
//
// Refused (STATUS "FAILED", REASON) with nothing changed: no jobs, a job that
// is not stored, no drivers or an unknown driver (multi-vehicle), an unknown
// manifest or a start or finish of 0 (single). A scripted refusal
// (`<refuse element="manifest" command="optimiseHubManifest" status="FAILED"
// reason="..."/>`) answers without looking at the request.
#include "ManifestStore.h"
#include "ModuleTable.h"
#include "NearestWalk.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QSet>

#include <algorithm>

namespace {

void RefuseOptimise(Command &c, const QString &reason)
{
    xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
    xml::SetAttr(c.out, "REASON", reason);
}

void GrowManifests(ServerContext &server)
{
    QSet<QString> have;
    for (const auto &r : server.db.select(QStringLiteral("PRAGMA table_info(manifests)")))
        have.insert(r.value(1).toString());
    for (const char *name : {"startlat", "startlon", "finishlat", "finishlon"})
        if (!have.contains(QString::fromLatin1(name)))
            server.db.exec(QStringLiteral("ALTER TABLE manifests ADD COLUMN %1 REAL").arg(QString::fromLatin1(name)));
}

// "yyyymmdd" + "hhnnss" as the store keeps a start time.
QString StartTime(const Command &c)
{
    return c.attr("manifestdate").trimmed() + c.attr("manifesttime").trimmed();
}

struct HubJob {
    int book = 0;
    int day = 0;
    int company = 0;
};

// The jobs of the `job` children in first-seen order, each element's index
// into them in `owner`; false (and the refusal) for a job not stored.
bool ReadJobs(Command &c, QList<HubJob> &jobs, QList<int> &owner)
{
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job")) {
        const int book = xml::AttrInt(j, "book");
        const int day = JobStore::BookedDay(c.server, book, xml::AttrInt(j, "bday"));
        if (day <= 0) {
            RefuseOptimise(c, QStringLiteral("Job %1 not found").arg(book));
            return false;
        }
        qsizetype at = -1;
        for (qsizetype i = 0; i < jobs.size(); ++i)
            if (jobs[i].book == book && jobs[i].day == day)
                at = i;
        if (at < 0) {
            jobs.append({book, day, xml::AttrInt(j, "company")});
            at = jobs.size() - 1;
        }
        owner.append(int(at));
    }
    if (jobs.isEmpty()) {
        RefuseOptimise(c, QStringLiteral("No jobs"));
        return false;
    }
    return true;
}

void MultiVehicle(Command &c)
{
    QList<int> drivers;
    for (pugi::xml_node d = c.in.child("driver"); d; d = d.next_sibling("driver")) {
        const int driver = xml::AttrInt(d, "driver");
        if (driver <= 0
            || c.server.db.scalar(QStringLiteral("SELECT count(*) FROM drivers WHERE number=?"), {driver}).toInt()
                   == 0)
            return RefuseOptimise(c, QStringLiteral("Driver %1 not found").arg(xml::Attr(d, "driver")));
        if (!drivers.contains(driver))
            drivers.append(driver);
    }
    QList<HubJob> jobs;
    QList<int> owner;
    if (!ReadJobs(c, jobs, owner))
        return;
    if (drivers.isEmpty())
        return RefuseOptimise(c, QStringLiteral("No drivers"));

    // Every stop a point; a delivery waits for its job's pick-up.
    std::vector<WalkPoint> points;
    QList<int> pickupOf(jobs.size(), -1);
    int e = 0;
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job"), ++e) {
        const auto p = ManifestStore::SuburbPosition(c.server, xml::AttrInt(j, "company"), xml::AttrInt(j, "subno"));
        WalkPoint w{p.first, p.second, -1};
        const int job = owner[e];
        if (xml::Attr(j, "stopno") == QLatin1String("0"))
            pickupOf[job] = int(points.size());
        else
            w.after = pickupOf[job];
        points.push_back(w);
    }
    QList<int> order;
    for (int i : NearestWalk(points.front().lat, points.front().lon, points))
        if (!order.contains(owner[i]))
            order.append(owner[i]);

    QString description = c.attr("manifestdescription");
    while (description.endsWith(QLatin1Char('\n')) || description.endsWith(QLatin1Char('\r')))
        description.chop(1);
    const QDate date = QDate::fromString(c.attr("manifestdate").trimmed(), QStringLiteral("yyyyMMdd"));
    const int day = JobStore::DayNumberFromDDMMYYYY(date.toString(QStringLiteral("ddMMyyyy")));
    const qsizetype share = order.size() / drivers.size(), longer = order.size() % drivers.size();
    qsizetype next = 0;
    for (qsizetype d = 0; d < drivers.size() && next < order.size(); ++d) {
        const qsizetype count = share + (d < longer ? 1 : 0);
        const int manid = ManifestStore::Create(c.server, day, description, drivers[d], jobs[order[next]].company,
                                                c.attr("user"), StartTime(c));
        for (qsizetype k = 0; k < count; ++k, ++next)
            ManifestStore::Place(c.server, jobs[order[next]].book, jobs[order[next]].day, manid, int(k));
        pugi::xml_node m = c.out.append_child("manifest");
        xml::SetAttr(m, "manifestid", manid);
        xml::SetAttr(m, "manifestno",
                     c.server.db.scalar(QStringLiteral("SELECT number FROM manifests WHERE id=?"), {manid}).toInt());
        xml::SetAttr(m, "driver", drivers[d]);
        xml::SetAttr(m, "jobs", int(count));
    }
    c.success();
}

void SingleManifest(Command &c)
{
    const int id = c.attrInt("manifestid");
    if (!ManifestStore::Exists(c.server, id))
        return RefuseOptimise(c, QStringLiteral("Manifest %1 not found").arg(id));
    const double lat = c.attr("lat").toDouble(), lon = c.attr("long").toDouble();
    const double flat = c.attr("finishlat").toDouble(), flon = c.attr("finishlong").toDouble();
    if (lat == 0 || lon == 0)
        return RefuseOptimise(c, QStringLiteral("No start location"));
    if (flat == 0 || flon == 0)
        return RefuseOptimise(c, QStringLiteral("No finish location"));
    QList<HubJob> jobs;
    QList<int> owner;
    if (!ReadJobs(c, jobs, owner))
        return;
    std::vector<WalkPoint> points;
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job")) {
        const auto p = ManifestStore::SuburbPosition(c.server, xml::AttrInt(j, "company"), xml::AttrInt(j, "subno"));
        points.push_back(WalkPoint{p.first, p.second, -1});
    }
    QList<int> order;
    for (int i : NearestWalk(lat, lon, points))
        if (!order.contains(owner[i]))
            order.append(owner[i]);
    c.server.db.run(QStringLiteral("UPDATE manifests SET startlat=?, startlon=?, finishlat=?, finishlon=?,"
                                   " starttime=? WHERE id=?"),
                    {lat, lon, flat, flon, StartTime(c), id});
    int seq = 0;
    for (int k : order)
        ManifestStore::Place(c.server, jobs[k].book, jobs[k].day, id, seq++);
    c.success();
}

void OptimiseHubManifest(Command &c)
{
    if (c.attr("multivehicle").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        MultiVehicle(c);
    else
        SingleManifest(c);
}

} // namespace

TESTSERVER_INIT("zzzz-hubmanifests", GrowManifests)
TESTSERVER_COMMAND("despatch", "manifest", "optimiseHubManifest", OptimiseHubManifest)

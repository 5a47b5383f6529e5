// The manifest store and the manifest builder's lists:
//
//   manifest listactive   one `manifest` element per manifest not allocated
//                         to a driver (no allocation time), in id order:
//                         manifestid, manifestno, date (day number),
//                         description, startsub, finishsub, company, driver,
//                         note, bill_doc, bill_docday, startTime
//                         (yyyymmddhhnnss)
//   manifest newManifest  stores a manifest (user, date, company, startsub,
//                         finishsub, description, driver, billingdoc, note,
//                         dontbill) and answers it as the section's child;
//                         ids from 5530 on
//   manifest modifyManifest  the same for the stored manifest manid
//   manifest deleteManifest  deletes manifestid; refused with REASON while
//                         jobs are on it
//   manifest listManifestStops  the stops of manid under a `stops` container:
//                         sequence, subsequence, minutes, name, address1,
//                         address2, suburb, subno, swindow, fwindow
//   manifest createstop / deletestop  adds a stop to manid / removes the stop
//                         at sequence (refused with REASON when there is none)
//   manifest calculateManifest  groups the `job` children by subno under the
//                         weight cap into "<description> n" manifests and
//                         pushes the jobs on them
//   ptv createmanifest    each `job` child (book, bday as booked) takes its
//                         manifestid and manifestseq, pushed; the route-
//                         planner form's further attributes are kept with
//                         the booking (dws/dwf as mandws/mandwf); a refusal
//                         is scripted with testcontrol "ptvrefuse"
//   manifest newManifest  also keeps `starttime` (yyyymmddhhnnss)
//   manifest listManifest the manifest `manifestID` with a_time and a_optr,
//                         and one `job` child per booking on it (manid) in
//                         manseq order; an unknown id gives the section
//                         STATUS "FAILED" with REASON
//   manifest allocateManifest  the manifest goes to `driver`: a_time, a_optr
//                         (`user`), modsAccepted, the start time ("HH:NN"
//                         on allocationDate); each `job` child (book, bday
//                         day number, seq, dws, dwf) is allocated to the
//                         driver with its sequence and window, pushed,
//                         and logged as sent on his message log.
//                         Refused with REASON for an unknown manifest or
//                         driver, a manifest already allocated, or a job
//                         whose docket is locked (nothing changed then)
//   manifest deallocateManifestJob  the job (booking, bday day number) is
//                         taken back from the driver and leaves the manifest
//   manifest deallocateManifest  every job of the manifest is taken back from
//                         its driver (they stay on the manifest), and the
//                         manifest is no longer allocated
//   manifest optimiseManifest  the `job` children are put in nearest-
//                         neighbour order by their suburbs (`subno`) from
//                         the start suburb, the new manseq pushed
//   manifest listManifest by `manifestDate` (day number): every manifest of
//                         that day with blobid, modsAccepted, bill_created
//                         and bill_optr, each with its jobs
//   manifest listManifestRange  the same for manifestStartDate to
//                         manifestFinishDate; manifestUnbilled "true" keeps
//                         only manifests without a billing docket
//
// The manifests live in the `manifests` table (created with the allocated
// list's printing commands) grown here by the billing, start and allocation
// columns. Members stay on the bookings (manid, manseq, mandws, mandwf).
//
// Seeded once: the demo's manifests (501 of the fixed bookings, 700 + driver
// for the even drivers up to 12, allocated) and four manifests of today not
// allocated (ids 5320 to 5323). Demo only (never with --test), once per
// day: about 150 unallocated jobs in the manifest areas (1, 3, 4 and 8):
// yesterday's unfinished, today's and tomorrow's work, the four manifests'
// jobs (4, 7, 9 and 12), a drop-box job, a job returned to sender ("RBK"
// note naming its original job) with that job's return ("NNNNRTN"), and
// route-tagged jobs ("RTG", "NRTG"), and manifest 13200 "Overloaded run"
// of driver 1 (four jobs of volume 2.0 each against the driver's 5.5, windows
// out of order, one modified job, two stops).
#include "ModuleTable.h"
#include "NearestWalk.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobGenerator.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "modules/DriverMessageLog.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

namespace {

// The demo's overloaded manifest.
constexpr int OverloadedRun = 13200;

int DayNumberOf(const QDate &d)
{
    return JobStore::DayNumberFromDDMMYYYY(d.toString(QStringLiteral("ddMMyyyy")));
}

void GrowTable(ServerContext &server)
{
    QSet<QString> have;
    for (const auto &r : server.db.select(QStringLiteral("PRAGMA table_info(manifests)")))
        have.insert(r.value(1).toString());
    const std::pair<const char *, const char *> columns[] = {
        {"bill_doc", "INTEGER"}, {"bill_docday", "INTEGER"}, {"starttime", "TEXT"},
        {"a_time", "TEXT"},      {"a_optr", "TEXT"},     {"modsaccepted", "INTEGER"},
        {"startsms", "INTEGER"}, {"blobid", "INTEGER"},  {"bill_created", "TEXT"},
        {"bill_optr", "TEXT"}};
    for (const auto &[name, type] : columns)
        if (!have.contains(QString::fromLatin1(name)))
            server.db.exec(QStringLiteral("ALTER TABLE manifests ADD COLUMN %1 %2")
                               .arg(QString::fromLatin1(name), QString::fromLatin1(type)));
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS manifeststops(manid INTEGER, sequence INTEGER,"
                                  " subsequence INTEGER, name TEXT, address1 TEXT, address2 TEXT, suburb TEXT,"
                                  " subno INTEGER, swindow INTEGER, fwindow INTEGER)"));
}

void AddManifest(ServerContext &server, int id, int number, int day, const QString &description, int driver,
                 const QString &allocated)
{
    server.db.run(QStringLiteral("INSERT OR IGNORE INTO manifests(id, number, day, description, driver, startsub,"
                                 " finishsub, company, note, user, dontbill, bill_doc, bill_docday, starttime,"
                                 " a_time, a_optr) VALUES(?,?,?,?,?,'0','0',0,'','sarah','',0,0,?,?,?)"),
                  {id, number, day, description, driver, QStringLiteral("%1080000").arg(19000000 + day),
                   allocated, allocated.isEmpty() ? QString() : QStringLiteral("sarah")});
}

void SeedManifests(ServerContext &server)
{
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='manifestrows'")).toInt() == 1)
        return;
    const int today = DayNumberOf(QDate::currentDate());
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhhmm"));
    AddManifest(server, 501, 1051, DayNumberOf(QDate(2000, 1, 1)), QStringLiteral("City run"), 0, QString());
    for (int driver = 2; driver <= 12; driver += 2)
        AddManifest(server, 700 + driver, 1000 + 700 + driver, today, QStringLiteral("Driver %1 run").arg(driver),
                    driver, now);
    const char *names[] = {"North run", "South run", "East run", "West run"};
    for (int i = 0; i < 4; ++i)
        AddManifest(server, 5320 + i, 1060 + i, today, QString::fromLatin1(names[i]), 0, QString());
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('manifestrows', '1')"));
}

// Changes one stored booking and publishes its row again.
template <class Edit>
void EditBooking(ServerContext &server, int book, int day, Edit edit)
{
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(server, book, day, doc))
        return;
    pugi::xml_document extras;
    if (!JobRows::LoadExtras(server, book, day, extras))
        extras.append_child("extras");
    edit(doc.document_element());
    JobRows::StoreAndPublish(server, book, day, doc.document_element(), extras.document_element());
}

QList<int> Generated(ServerContext &server, int count, quint32 seed, const QDate &date)
{
    JobGenerator::Options o;
    o.count = count;
    o.seed = seed;
    o.dayNumber = DayNumberOf(date);
    o.now = date == QDate::currentDate() ? QDateTime::currentDateTime() : QDateTime(date, QTime(7, 0));
    o.shares[JobGenerator::Unallocated] = 1;
    for (int st = JobGenerator::PreAllocated; st < JobGenerator::StateCount; ++st)
        o.shares[st] = 0;
    const JobGenerator::Result r = JobGenerator::Generate(server, o);
    QList<int> books;
    for (int b = r.first; r.count > 0 && b <= r.last; ++b)
        books << b;
    return books;
}

struct Made {
    int book;
    int day;
};

// The overloaded run of driver 1 on four jobs: bulky (volume 2.0 each against
// the driver's 5.5), windows out of order, the second changed since it was
// manifested; two stops of its own.
void MakeOverloadedRun(ServerContext &server, const QList<Made> &jobs)
{
    static const int windows[] = {1400, 900, 0, 1100};
    for (int i = 0; i < jobs.size() && i < 4; ++i)
        EditBooking(server, jobs[i].book, jobs[i].day, [&](pugi::xml_node b) {
            xml::SetAttr(b, "manid", OverloadedRun);
            xml::SetAttr(b, "manseq", i);
            xml::SetAttr(b, "mandws", windows[i]);
            xml::SetAttr(b, "mandwf", windows[i] > 0 ? windows[i] + 100 : 0);
            xml::SetAttr(b, "volume", QStringLiteral("2.0"));
            bool first = true;
            for (pugi::xml_node g = b.child("goodsdetail"); g; g = g.next_sibling("goodsdetail")) {
                xml::SetAttr(g, "volume", first ? QStringLiteral("2.0") : QStringLiteral("0"));
                first = false;
            }
            if (i == 1)
                xml::SetAttr(b, "manifest_mod", QStringLiteral("True"));
        });
    const int today = DayNumberOf(QDate::currentDate());
    AddManifest(server, OverloadedRun, 1364, today, QStringLiteral("Overloaded run"), 1, QString());
    server.db.run(QStringLiteral("UPDATE manifests SET day=?, driver=1, a_time='' WHERE id=?"), {today, OverloadedRun});
    server.db.run(QStringLiteral("DELETE FROM manifeststops WHERE manid=?"), {OverloadedRun});
    server.db.run(QStringLiteral("INSERT INTO manifeststops(manid, sequence, subsequence, name, address1, address2,"
                                 " suburb, subno, swindow, fwindow) VALUES(?,1,0,'Depot','1 Dock Rd','Gate 4','',0,"
                                 "730,800), (?,2,0,'Fuel stop','Main Rd','','',0,1200,1215)"),
                  {OverloadedRun, OverloadedRun});
}

// testcontrol manifestdemo: the overloaded run on four of today's jobs that
// are on no manifest and with no driver (tests run without the demo day).
void ControlManifestDemo(Command &c)
{
    const int today = DayNumberOf(QDate::currentDate());
    QList<Made> jobs;
    for (const auto &r : c.server.db.select(QStringLiteral("SELECT book, xml FROM bookings WHERE bday=? ORDER BY book"),
                                            {today})) {
        pugi::xml_document doc;
        const QByteArray utf8 = r.value(1).toString().toUtf8();
        if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
            continue;
        const pugi::xml_node b = doc.document_element();
        if (xml::AttrInt(b, "manid") == 0 && xml::Attr(b, "atime").isEmpty() && xml::AttrInt(b, "allocatedTo") == 0
            && xml::AttrInt(b, "driver") == 0)
            jobs.append({r.value(0).toInt(), today});
        if (jobs.size() == 4)
            break;
    }
    if (jobs.size() < 4)
        return c.fail(QStringLiteral("not enough free jobs today"));
    MakeOverloadedRun(c.server, jobs);
    c.success();
}

void SeedManifestDemo(ServerContext &server)
{
    if (server.testMode)
        return;
    const QDate today = QDate::currentDate();
    const int todayNo = DayNumberOf(today);
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='manifestdemo'")).toInt() == todayNo)
        return;
    static const int areas[] = {1, 3, 4, 8};
    QList<Made> made;
    const std::pair<int, QDate> days[] = {{15, today.addDays(-1)}, {120, today}, {15, today.addDays(1)}};
    quint32 seed = 5320;
    for (const auto &[count, date] : days)
        for (int b : Generated(server, count, seed++, date))
            made.append({b, DayNumberOf(date)});
    const int sizes[] = {4, 7, 9, 12};
    int next = 0;
    for (const Made &m : made) {
        const int k = next++;
        EditBooking(server, m.book, m.day, [&](pugi::xml_node b) {
            xml::SetAttr(b, "sa", areas[k % 4]);
            // The four manifests of today take the first of today's jobs.
            int first = 15, manifest = -1, seq = 0;
            for (int i = 0; i < 4; ++i) {
                if (k >= first && k < first + sizes[i]) {
                    manifest = i;
                    seq = k - first + 1;
                }
                first += sizes[i];
            }
            if (manifest >= 0) {
                xml::SetAttr(b, "manid", 5320 + manifest);
                xml::SetAttr(b, "manseq", seq);
            }
            if (k == 60 || k == 61)
                xml::SetAttr(b, "vemo", k == 60 ? QStringLiteral("RTG") : QStringLiteral("NRTG"));
            if (k == 62)
                xml::SetAttr(b, "box", QStringLiteral("B"));
        });
    }
    if (made.size() > 84)
        MakeOverloadedRun(server, {made[80], made[81], made[82], made[83]});
    // A job returned to sender and its return job.
    if (made.size() > 70) {
        const Made original = made[63], rbk = made[64], back = made[65];
        EditBooking(server, rbk.book, rbk.day, [&](pugi::xml_node b) {
            pugi::xml_node n = b.append_child("note");
            xml::SetAttr(n, "code", QStringLiteral("RBK"));
            n.text().set(QStringLiteral("Original Job: %1 returned to sender").arg(original.book).toUtf8().constData());
        });
        EditBooking(server, back.book, back.day,
                    [&](pugi::xml_node b) { xml::SetAttr(b, "caller", QStringLiteral("%1RTN").arg(original.book)); });
    }
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('manifestdemo', ?)"),
                  {QString::number(todayNo)});
}

void SeedManifestHistory(ServerContext &server);

void InitManifests(ServerContext &server)
{
    GrowTable(server);
    SeedManifests(server);
    SeedManifestDemo(server);
    SeedManifestHistory(server);
}

QString StartTime(const QString &stored) { return stored; }

void WriteManifest(pugi::xml_node m, const QVariantList &r)
{
    // id, number, day, description, startsub, finishsub, company, driver, note, bill_doc, bill_docday,
    // starttime, a_time, a_optr
    xml::SetAttr(m, "manifestid", r.value(0).toLongLong());
    xml::SetAttr(m, "manifestno", r.value(1).toLongLong());
    xml::SetAttr(m, "date", r.value(2).toLongLong());
    xml::SetAttr(m, "description", r.value(3).toString());
    xml::SetAttr(m, "startsub", r.value(4).toString().toLongLong());
    xml::SetAttr(m, "finishsub", r.value(5).toString().toLongLong());
    xml::SetAttr(m, "company", r.value(6).toLongLong());
    xml::SetAttr(m, "driver", r.value(7).toLongLong());
    xml::SetAttr(m, "note", r.value(8).toString());
    xml::SetAttr(m, "bill_doc", r.value(9).toLongLong());
    xml::SetAttr(m, "bill_docday", r.value(10).toLongLong());
    xml::SetAttr(m, "startTime", StartTime(r.value(11).toString()));
}

const char *const ManifestColumns =
    "SELECT id, number, day, description, coalesce(startsub,'0'), coalesce(finishsub,'0'), coalesce(company,0),"
    " coalesce(driver,0), coalesce(note,''), coalesce(bill_doc,0), coalesce(bill_docday,0),"
    " coalesce(starttime,''), coalesce(a_time,''), coalesce(a_optr,'') FROM manifests";

void ListActive(Command &c)
{
    for (const auto &r : c.server.db.select(QString::fromLatin1(ManifestColumns)
                                            + QStringLiteral(" WHERE coalesce(a_time,'')='' ORDER BY id")))
        WriteManifest(c.out.append_child("manifest"), r);
    c.success();
}

// A stored "yyyymmddhhnnss" booking time as the list's "ddmmyyyyhhnn".
QString StoredWireTime(const QString &stored)
{
    const QDateTime t = JobRows::FromStoredTime(stored);
    return t.isValid() ? t.toString(QStringLiteral("ddMMyyyyhhmm")) : QString();
}

// The bookings on a manifest in manseq order (book, day).
QList<QPair<int, int>> Members(ServerContext &server, int id)
{
    struct Member {
        int seq, book, day;
    };
    QList<Member> members;
    const QString needle = QStringLiteral("%manid=\"%1\"%").arg(id);
    for (const auto &r : server.db.select(QStringLiteral("SELECT book, bday, xml FROM bookings WHERE xml LIKE ?"),
                                          {needle})) {
        pugi::xml_document doc;
        const QByteArray utf8 = r.value(2).toString().toUtf8();
        if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)
            || xml::AttrInt(doc.document_element(), "manid") != id)
            continue;
        members.append({xml::AttrInt(doc.document_element(), "manseq"), r.value(0).toInt(), r.value(1).toInt()});
    }
    std::stable_sort(members.begin(), members.end(), [](const Member &a, const Member &b) { return a.seq < b.seq; });
    QList<QPair<int, int>> out;
    for (const Member &m : members)
        out.append({m.book, m.day});
    return out;
}

void ListManifestsOfDays(Command &c, int first, int last, bool unbilled);
void WriteManifestJobs(ServerContext &server, pugi::xml_node m, int id);

void ListManifest(Command &c)
{
    if (!c.in.attribute("manifestID") && c.in.attribute("manifestDate")) {
        const int day = c.attrInt("manifestDate");
        return ListManifestsOfDays(c, day, day, false);
    }
    const int id = c.attrInt("manifestID");
    const auto rows = c.server.db.select(QString::fromLatin1(ManifestColumns) + QStringLiteral(" WHERE id=?"), {id});
    if (rows.isEmpty()) {
        xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
        xml::SetAttr(c.out, "REASON", QStringLiteral("Manifest %1 not found").arg(id));
        return;
    }
    pugi::xml_node m = c.out.append_child("manifest");
    WriteManifest(m, rows.first());
    xml::SetAttr(m, "a_time", rows.first().value(12).toString());
    xml::SetAttr(m, "a_optr", rows.first().value(13).toString());
    WriteManifestJobs(c.server, m, id);
    c.success();
}

// One `job` child per booking on the manifest, in manseq order.
void WriteManifestJobs(ServerContext &server, pugi::xml_node m, int id)
{
    for (const auto &[book, day] : Members(server, id)) {
        pugi::xml_document doc, extras, rowDoc;
        if (!JobStore::LoadDocument(server, book, day, doc))
            continue;
        if (!JobRows::LoadExtras(server, book, day, extras))
            extras.append_child("extras");
        pugi::xml_node row = rowDoc.append_child("row");
        JobRows::Build(doc.document_element(), extras.document_element(), day, row);
        const pugi::xml_node b = doc.document_element();
        pugi::xml_node j = m.append_child("job");
        xml::SetAttr(j, "book", book);
        xml::SetAttr(j, "bday", day);
        const std::pair<const char *, const char *> copied[] = {
            {"cust", "client"}, {"userno", "userno"}, {"ref1", "cref1"},   {"ref2", "cref2"},
            {"caller", "caller"}, {"dws", "mandws"}, {"dwf", "mandwf"},   {"driver", "driver"},
            {"fromsub", "froms"}, {"tosub", "tos"},   {"sms", "sms"},       {"bflags", "bflags"},
            {"pcs", "pcs"},       {"wgt", "wgt"},     {"fname", "fname"},   {"faddr", "faddr"},
            {"finstr", "finstr"}, {"tname", "tname"}, {"taddr", "taddr"},   {"tinstr", "tinstr"},
            {"company", "company"}, {"basis", "basis"}, {"rate", "serv"}};
        for (const auto &[to, from] : copied)
            xml::SetAttr(j, to, xml::Attr(row, from));
        if (xml::Attr(j, "sms").isEmpty())
            xml::SetAttr(j, "sms", xml::Attr(b, "sms"));
        xml::SetAttr(j, "time_b", StoredWireTime(xml::Attr(b, "btime")));
        xml::SetAttr(j, "time_a", StoredWireTime(xml::Attr(b, "atime")));
        xml::SetAttr(j, "time_p", StoredWireTime(xml::Attr(b, "ptime")));
        xml::SetAttr(j, "time_c", StoredWireTime(xml::Attr(b, "ctime")));
        xml::SetAttr(j, "topostcode", xml::Attr(row, "top"));
        xml::SetAttr(j, "pod_name", xml::Attr(row, "podname"));
        xml::SetAttr(j, "time_pod", StoredWireTime(xml::Attr(b, "podtime")));
        xml::SetAttr(j, "arrivepu", StoredWireTime(xml::Attr(b, "arrivepu")));
        xml::SetAttr(j, "arrivedel", StoredWireTime(xml::Attr(b, "arrivedel")));
    }
}

void Refuse(Command &c, const QString &reason)
{
    xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
    xml::SetAttr(c.out, "REASON", reason);
}

QVariantList ManifestRow(ServerContext &server, int id)
{
    const auto rows = server.db.select(QString::fromLatin1(ManifestColumns) + QStringLiteral(" WHERE id=?"), {id});
    return rows.isEmpty() ? QVariantList() : rows.first();
}

bool HasJobs(ServerContext &server, int id)
{
    const QString needle = QStringLiteral("%manid=\"%1\"%").arg(id);
    for (const auto &r : server.db.select(QStringLiteral("SELECT xml FROM bookings WHERE xml LIKE ?"), {needle})) {
        pugi::xml_document doc;
        const QByteArray utf8 = r.value(0).toString().toUtf8();
        if (doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)
            && xml::AttrInt(doc.document_element(), "manid") == id)
            return true;
    }
    return false;
}

void StoreHeader(Command &c, int id)
{
    c.server.db.run(QStringLiteral("UPDATE manifests SET day=?, company=?, startsub=?, finishsub=?, description=?,"
                                   " driver=?, bill_doc=?, note=?, dontbill=?, user=? WHERE id=?"),
                    {c.attrInt("date"), c.attrInt("company"), c.attr("startsub"), c.attr("finishsub"),
                     c.attr("description"), c.attrInt("driver"), c.attrInt("billingdoc"), c.attr("note"),
                     c.attr("dontbill"), c.attr("user"), id});
    WriteManifest(c.out.append_child("manifest"), ManifestRow(c.server, id));
    c.success();
}

void NewManifest(Command &c)
{
    const int id = std::max(5530, c.server.db.scalar(QStringLiteral("SELECT max(id) FROM manifests")).toInt() + 1);
    const int number = c.server.db.scalar(QStringLiteral("SELECT max(number) FROM manifests")).toInt() + 1;
    AddManifest(c.server, id, number, c.attrInt("date"), c.attr("description"), 0, QString());
    // An imported tour's manifest carries the tour's start.
    if (!c.attr("starttime").isEmpty())
        c.server.db.run(QStringLiteral("UPDATE manifests SET starttime=? WHERE id=?"), {c.attr("starttime"), id});
    StoreHeader(c, id);
}

void ModifyManifest(Command &c)
{
    const int id = c.attrInt("manid");
    if (ManifestRow(c.server, id).isEmpty())
        return Refuse(c, QStringLiteral("Manifest %1 not found").arg(id));
    StoreHeader(c, id);
}

void DeleteManifest(Command &c)
{
    const int id = c.attrInt("manifestid");
    if (ManifestRow(c.server, id).isEmpty())
        return Refuse(c, QStringLiteral("Manifest %1 not found").arg(id));
    if (HasJobs(c.server, id))
        return Refuse(c, QStringLiteral("Manifest %1 has jobs").arg(id));
    c.server.db.run(QStringLiteral("DELETE FROM manifests WHERE id=?"), {id});
    c.success();
}

// ---- stops, order and automatic manifests ----

int Minutes(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

void ListStops(Command &c)
{
    const int id = c.attrInt("manid");
    pugi::xml_node stops = c.out.append_child("stops");
    for (const auto &r : c.server.db.select(
             QStringLiteral("SELECT sequence, subsequence, name, address1, address2, coalesce(suburb,''),"
                            " coalesce(subno,0), coalesce(swindow,0), coalesce(fwindow,0) FROM manifeststops"
                            " WHERE manid=? ORDER BY sequence, subsequence"),
             {id})) {
        pugi::xml_node s = stops.append_child("stop");
        xml::SetAttr(s, "sequence", r.value(0).toInt());
        xml::SetAttr(s, "subsequence", r.value(1).toInt());
        const int sw = r.value(7).toInt(), fw = r.value(8).toInt();
        xml::SetAttr(s, "minutes", sw > 0 && fw > sw ? Minutes(fw) - Minutes(sw) : 0);
        xml::SetAttr(s, "name", r.value(2).toString());
        xml::SetAttr(s, "address1", r.value(3).toString());
        xml::SetAttr(s, "address2", r.value(4).toString());
        xml::SetAttr(s, "suburb", r.value(5).toString());
        xml::SetAttr(s, "subno", r.value(6).toInt());
        xml::SetAttr(s, "swindow", sw);
        xml::SetAttr(s, "fwindow", fw);
    }
    c.success();
}

void CreateStop(Command &c)
{
    const int id = c.attrInt("manid");
    if (ManifestRow(c.server, id).isEmpty())
        return Refuse(c, QStringLiteral(": manifest %1 not found").arg(id));
    c.server.db.run(QStringLiteral("INSERT INTO manifeststops(manid, sequence, subsequence, name, address1, address2,"
                                   " suburb, subno, swindow, fwindow) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                    {id, c.attrInt("sequence"), c.attrInt("subsequence"), c.attr("name"), c.attr("address1"),
                     c.attr("address2"), c.attr("suburb"), c.attrInt("subno"), c.attrInt("swindow"),
                     c.attrInt("fwindow")});
    c.success();
}

void DeleteStop(Command &c)
{
    const int id = c.attrInt("manid"), sequence = c.attrInt("sequence");
    if (c.server.db.scalar(QStringLiteral("SELECT count(*) FROM manifeststops WHERE manid=? AND sequence=?"),
                           {id, sequence})
            .toInt()
        == 0)
        return Refuse(c, QStringLiteral(": no stop %1 on manifest %2").arg(sequence).arg(id));
    c.server.db.run(QStringLiteral("DELETE FROM manifeststops WHERE manid=? AND sequence=?"), {id, sequence});
    c.success();
}

// Puts the stored job on a manifest (0: off it) and publishes it.
bool PlaceJob(ServerContext &server, int book, int day, int manid, int seq)
{
    if (day <= 0
        || server.db.scalar(QStringLiteral("SELECT count(*) FROM bookings WHERE book=? AND bday=?"), {book, day}).toInt()
               == 0)
        return false;
    EditBooking(server, book, day, [&](pugi::xml_node b) {
        xml::SetAttr(b, "manid", manid);
        xml::SetAttr(b, "manseq", seq);
    });
    return true;
}

// "ptv createmanifest": every `job` child takes its manifest and sequence;
// the route-planner import's form also carries the delivery window (dws,
// dwf), the routed times, the stop position and the planner's figures,
// which are kept with the booking as sent. A refusal can be scripted for
// the next request ("testcontrol" "ptvrefuse").
void CreateManifestOrder(Command &c)
{
    c.server.db.run(QStringLiteral("CREATE TABLE IF NOT EXISTS ptv_refusals(pending INTEGER)"));
    if (c.server.db.scalar(QStringLiteral("SELECT count(*) FROM ptv_refusals")).toInt() > 0) {
        c.server.db.run(QStringLiteral("DELETE FROM ptv_refusals"));
        return Refuse(c, QStringLiteral("createmanifest refused"));
    }
    static const QSet<QString> keys{"book", "bday", "optr", "manifestid", "manifestseq", "dws", "dwf", "servarea", "stopid"};
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job")) {
        const int book = xml::AttrInt(j, "book");
        const int day = JobStore::BookedDay(c.server, book, JobStore::DayNumberFromDDMMYYYY(xml::Attr(j, "bday")));
        if (!PlaceJob(c.server, book, day, xml::AttrInt(j, "manifestid"), xml::AttrInt(j, "manifestseq")))
            continue;
        if (!j.attribute("routed_eta_time") && !j.attribute("dws"))
            continue;
        EditBooking(c.server, book, day, [&](pugi::xml_node b) {
            if (j.attribute("dws")) {
                xml::SetAttr(b, "mandws", xml::AttrInt(j, "dws"));
                xml::SetAttr(b, "mandwf", xml::AttrInt(j, "dwf"));
            }
            for (pugi::xml_attribute a = j.first_attribute(); a; a = a.next_attribute())
                if (!keys.contains(QString::fromUtf8(a.name())))
                    xml::SetAttr(b, a.name(), QString::fromUtf8(a.value()));
        });
    }
    c.success();
}

void ControlPtvRefuse(Command &c)
{
    c.server.db.run(QStringLiteral("CREATE TABLE IF NOT EXISTS ptv_refusals(pending INTEGER)"));
    c.server.db.run(QStringLiteral("INSERT INTO ptv_refusals VALUES(1)"));
    c.success();
}

// "calculateManifest": the jobs grouped by stop suburb (in the order each
// suburb first appears), filled into "<description> n" manifests of at most
// `weight` each (0: no cap); a group larger than the cap goes on over
// several manifests.
void CalculateManifest(Command &c)
{
    struct Member {
        int book, day, weight, subno;
    };
    QList<Member> jobs;
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job"))
        jobs.append({xml::AttrInt(j, "book"), xml::AttrInt(j, "bday"), xml::AttrInt(j, "weight"),
                     xml::AttrInt(j, "subno")});
    if (jobs.isEmpty())
        return Refuse(c, QStringLiteral("no jobs"));
    QList<int> suburbs;
    for (const Member &m : jobs)
        if (!suburbs.contains(m.subno))
            suburbs.append(m.subno);
    std::stable_sort(jobs.begin(), jobs.end(),
                     [&](const Member &a, const Member &b) { return suburbs.indexOf(a.subno) < suburbs.indexOf(b.subno); });
    const int cap = c.attrInt("weight");
    int manid = 0, seq = 0, load = 0, made = 0;
    for (const Member &m : jobs) {
        if (manid == 0 || (cap > 0 && seq > 0 && load + m.weight > cap)) {
            manid = std::max(5530, c.server.db.scalar(QStringLiteral("SELECT max(id) FROM manifests")).toInt() + 1);
            const int number = c.server.db.scalar(QStringLiteral("SELECT max(number) FROM manifests")).toInt() + 1;
            AddManifest(c.server, manid, number, c.attrInt("date"),
                        QStringLiteral("%1 %2").arg(c.attr("description")).arg(++made), 0, QString());
            c.server.db.run(QStringLiteral("UPDATE manifests SET company=?, startsub=?, finishsub=?, user=? WHERE id=?"),
                            {c.attrInt("company"), c.attr("startsuburb"), c.attr("finishsuburb"), c.attr("user"),
                             manid});
            seq = load = 0;
        }
        if (PlaceJob(c.server, m.book, m.day, manid, seq)) {
            ++seq;
            load += m.weight;
        }
    }
    xml::SetAttr(c.out, "manifests", made);
    c.success();
}

// ---- The manifest history and billing lists ----

// The manifests of the days first..last (day numbers) in date and id order,
// with their jobs; with `unbilled` only those without a billing docket.
void ListManifestsOfDays(Command &c, int first, int last, bool unbilled)
{
    QString sql = QString::fromLatin1(ManifestColumns).replace(
        QStringLiteral(" FROM manifests"), QStringLiteral(", coalesce(blobid,0), coalesce(modsaccepted,0),"
                                                         " coalesce(bill_created,''), coalesce(bill_optr,'')"
                                                         " FROM manifests"));
    sql += QStringLiteral(" WHERE day>=? AND day<=?");
    if (unbilled)
        sql += QStringLiteral(" AND coalesce(bill_doc,0)<=0");
    sql += QStringLiteral(" ORDER BY day, id");
    for (const auto &r : c.server.db.select(sql, {first, last})) {
        pugi::xml_node m = c.out.append_child("manifest");
        WriteManifest(m, r);
        xml::SetAttr(m, "a_time", r.value(12).toString());
        xml::SetAttr(m, "a_optr", r.value(13).toString());
        xml::SetAttr(m, "blobid", r.value(14).toLongLong());
        xml::SetAttr(m, "modsAccepted", r.value(15).toInt() ? QStringLiteral("true") : QStringLiteral("false"));
        xml::SetAttr(m, "bill_created", r.value(16).toString());
        xml::SetAttr(m, "bill_optr", r.value(17).toString());
        WriteManifestJobs(c.server, m, r.value(0).toInt());
    }
    c.success();
}

// "listManifestRange": manifestStartDate..manifestFinishDate (day numbers),
// only un-billed ones when manifestUnbilled is "true".
void ListManifestRange(Command &c)
{
    ListManifestsOfDays(c, c.attrInt("manifestStartDate"), c.attrInt("manifestFinishDate"),
                        c.attr("manifestUnbilled") == QLatin1String("true"));
}

// ---- allocation and optimisation ----

void AllocateManifest(Command &c)
{
    const int id = c.attrInt("manid"), driver = c.attrInt("driver");
    const QVariantList row = ManifestRow(c.server, id);
    if (row.isEmpty())
        return Refuse(c, QStringLiteral("Manifest %1 not found").arg(id));
    if (driver <= 0
        || c.server.db.scalar(QStringLiteral("SELECT count(*) FROM drivers WHERE number=?"), {driver}).toInt() == 0)
        return Refuse(c, QStringLiteral("Driver %1 not found").arg(driver));
    if (!c.server.db.scalar(QStringLiteral("SELECT a_time FROM manifests WHERE id=?"), {id}).toString().isEmpty())
        return Refuse(c, QStringLiteral("Manifest %1 is already allocated").arg(id));
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job"))
        if (c.server.db
                .scalar(QStringLiteral("SELECT count(*) FROM docketlocks WHERE book=? AND bday=?"),
                        {xml::AttrInt(j, "book"), xml::AttrInt(j, "bday")})
                .toInt()
            > 0)
            return Refuse(c, QStringLiteral("Job %1 is locked").arg(xml::AttrInt(j, "book")));
    const QDateTime now = QDateTime::currentDateTime();
    QString start = c.server.db.scalar(QStringLiteral("SELECT starttime FROM manifests WHERE id=?"), {id}).toString();
    const QTime at = QTime::fromString(c.attr("starttime"), QStringLiteral("HH:mm"));
    if (at.isValid())
        start = QStringLiteral("%1%2").arg(19000000 + c.attrInt("allocationDate")).arg(at.toString(QStringLiteral("HHmmss")));
    c.server.db.run(QStringLiteral("UPDATE manifests SET driver=?, a_time=?, a_optr=?, modsaccepted=?, starttime=?,"
                                   " startsms=? WHERE id=?"),
                    {driver, now.toString(QStringLiteral("ddMMyyyyhhmm")), c.attr("user"),
                     c.attr("modsAccepted").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0, start,
                     c.attr("starttimeSMS").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0, id});
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job"))
        EditBooking(c.server, xml::AttrInt(j, "book"), xml::AttrInt(j, "bday"), [&](pugi::xml_node b) {
            xml::SetAttr(b, "manid", id);
            xml::SetAttr(b, "manseq", xml::AttrInt(j, "seq"));
            xml::SetAttr(b, "mandws", xml::AttrInt(j, "dws"));
            xml::SetAttr(b, "mandwf", xml::AttrInt(j, "dwf"));
            xml::SetAttr(b, "allocatedTo", driver);
            xml::SetAttr(b, "atime", JobRows::StoredTime(now));
            xml::SetAttr(b, "allocby", c.attr("user"));
            LogDriverJob(c.server, DriverJobStep::Sent, driver, now, b, xml::AttrInt(j, "bday"), c.attr("user"));
        });
    c.success();
}

void TakeBack(ServerContext &server, int book, int day, bool leaveManifest)
{
    EditBooking(server, book, day, [&](pugi::xml_node b) {
        xml::SetAttr(b, "allocatedTo", 0);
        b.remove_attribute("atime");
        if (leaveManifest) {
            b.remove_attribute("manid");
            b.remove_attribute("manseq");
        }
    });
}

void DeallocateManifestJob(Command &c)
{
    const int id = c.attrInt("manid"), book = c.attrInt("booking"), day = c.attrInt("bday");
    if (!Members(c.server, id).contains(QPair<int, int>(book, day)))
        return Refuse(c, QStringLiteral("Job %1 is not on manifest %2").arg(book).arg(id));
    TakeBack(c.server, book, day, true);
    c.success();
}

void DeallocateWholeManifest(Command &c)
{
    const int id = c.attrInt("manid");
    if (ManifestRow(c.server, id).isEmpty())
        return Refuse(c, QStringLiteral("Manifest %1 not found").arg(id));
    for (const auto &[book, day] : Members(c.server, id))
        TakeBack(c.server, book, day, false);
    c.server.db.run(QStringLiteral("UPDATE manifests SET driver=0, a_time='', a_optr='' WHERE id=?"), {id});
    c.success();
}

// A week of manifests for the history and billing windows (ids 15600 on):
// today's allocated, signed run (picture 15600, changes accepted; jobs 1720
// to 1722, one a pick-up), today's unallocated and un-billed run (1723,
// 1724), a billed run of yesterday, and older runs without jobs.
void SeedManifestHistory(ServerContext &server)
{
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='manifesthistory'")).toInt() == 1)
        return;
    const QDate today = QDate::currentDate();
    const QString allocated = QDateTime(today, QTime(7, 40)).toString(QStringLiteral("ddMMyyyyhhmm"));
    AddManifest(server, 15600, 1720, DayNumberOf(today), QStringLiteral("Signed city run"), 4, allocated);
    server.db.run(QStringLiteral("UPDATE manifests SET blobid=15600, modsaccepted=1 WHERE id=15600"));
    AddManifest(server, 15601, 1721, DayNumberOf(today), QStringLiteral("Unbilled east run"), 0, QString());
    AddManifest(server, 15602, 1722, DayNumberOf(today.addDays(-1)), QStringLiteral("Billed west run"), 6, allocated);
    server.db.run(QStringLiteral("UPDATE manifests SET bill_doc=88001, bill_docday=?, bill_created=?,"
                                 " bill_optr='maria' WHERE id=15602"),
                  {DayNumberOf(today.addDays(-1)), allocated});
    // A run that went to a driver was allocated by someone at some time.
    for (int back = 2; back <= 6; ++back) {
        const int driver = back % 2 ? 0 : 8;
        AddManifest(server, 15600 + back + 1, 1720 + back + 1, DayNumberOf(today.addDays(-back)),
                    QStringLiteral("Week run %1").arg(back), driver,
                    driver > 0 ? QDateTime(today.addDays(-back), QTime(7, 40)).toString(QStringLiteral("ddMMyyyyhhmm"))
                               : QString());
    }
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('manifesthistory', '1')"));
}

// The suburb's position (company 0 when the company has none of that code).
QPair<double, double> SuburbPoint(ServerContext &server, int company, int code)
{
    for (int co : {company, 0}) {
        const auto rows = server.db.select(QStringLiteral("SELECT lat, long FROM suburbs WHERE company=? AND code=?"),
                                           {co, code});
        if (!rows.isEmpty())
            return {rows.first().value(0).toDouble(), rows.first().value(1).toDouble()};
    }
    return {0, 0};
}

void OptimiseManifest(Command &c)
{
    const int id = c.attrInt("manifestid");
    if (ManifestRow(c.server, id).isEmpty())
        return Refuse(c, QStringLiteral("Manifest %1 not found").arg(id));
    const int company = c.attrInt("company");
    QList<QPair<int, int>> jobs;
    std::vector<WalkPoint> points;
    for (pugi::xml_node j = c.in.child("job"); j; j = j.next_sibling("job")) {
        jobs.append({xml::AttrInt(j, "book"), xml::AttrInt(j, "bday")});
        const auto p = SuburbPoint(c.server, xml::AttrInt(j, "company"), xml::AttrInt(j, "subno"));
        points.push_back(WalkPoint{p.first, p.second, -1});
    }
    const auto start = SuburbPoint(c.server, company, c.attrInt("startsuburb"));
    int seq = 0;
    for (int i : NearestWalk(start.first, start.second, points))
        PlaceJob(c.server, jobs[i].first, jobs[i].second, id, seq++);
    c.success();
}

} // namespace

// After the printing commands' tables ("zz-printing") and the demo day.
TESTSERVER_INIT("zzz-manifests", InitManifests)
TESTSERVER_COMMAND("despatch", "manifest", "listactive", ListActive)
TESTSERVER_COMMAND("despatch", "manifest", "listManifest", ListManifest)
TESTSERVER_COMMAND("despatch", "manifest", "newManifest", NewManifest)
TESTSERVER_COMMAND("despatch", "manifest", "modifyManifest", ModifyManifest)
TESTSERVER_COMMAND("despatch", "manifest", "deleteManifest", DeleteManifest)
TESTSERVER_COMMAND("despatch", "manifest", "listManifestStops", ListStops)
TESTSERVER_COMMAND("despatch", "manifest", "createstop", CreateStop)
TESTSERVER_COMMAND("despatch", "manifest", "deletestop", DeleteStop)
TESTSERVER_COMMAND("despatch", "manifest", "calculateManifest", CalculateManifest)
TESTSERVER_COMMAND("despatch", "ptv", "createmanifest", CreateManifestOrder)
TESTSERVER_COMMAND("testcontrol", "manifestdemo", "", ControlManifestDemo)
TESTSERVER_COMMAND("testcontrol", "ptvrefuse", "", ControlPtvRefuse)
TESTSERVER_COMMAND("despatch", "manifest", "allocateManifest", AllocateManifest)
TESTSERVER_COMMAND("despatch", "manifest", "deallocateManifestJob", DeallocateManifestJob)
TESTSERVER_COMMAND("despatch", "manifest", "deallocateManifest", DeallocateWholeManifest)
TESTSERVER_COMMAND("despatch", "manifest", "optimiseManifest", OptimiseManifest)
TESTSERVER_COMMAND("despatch", "manifest", "listManifestRange", ListManifestRange)

// ---- shared with the other manifest modules (ManifestStore.h) ----

#include "ManifestStore.h"

int ManifestStore::Create(ServerContext &server, int day, const QString &description, int driver, int company,
                          const QString &user, const QString &startTime)
{
    const int id = std::max(5530, server.db.scalar(QStringLiteral("SELECT max(id) FROM manifests")).toInt() + 1);
    const int number = server.db.scalar(QStringLiteral("SELECT max(number) FROM manifests")).toInt() + 1;
    AddManifest(server, id, number, day, description, driver, QString());
    server.db.run(QStringLiteral("UPDATE manifests SET company=?, user=?, starttime=? WHERE id=?"),
                  {company, user, startTime, id});
    return id;
}

bool ManifestStore::Place(ServerContext &server, int book, int day, int manid, int seq)
{
    return PlaceJob(server, book, day, manid, seq);
}

QPair<double, double> ManifestStore::SuburbPosition(ServerContext &server, int company, int code)
{
    return SuburbPoint(server, company, code);
}

bool ManifestStore::Exists(ServerContext &server, int manid)
{
    return !ManifestRow(server, manid).isEmpty();
}

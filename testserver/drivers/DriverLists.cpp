// The seven pushed driver lists, filled at start from the driver file, the
// drivers' demo state ("live" elements of drivers.xml) and the jobs:
//   drloc     <drloc drno status lastsub lastsubno company colour name gpsname
//                    heading started updated lat long totalbreaks startbreak/>
//             (times ddmmyyyyhhnnss; startbreak empty without a break)
//   drvac     <drvac drno suburb subno comp updated/>, drivers who are clear
//   counter   <counter kind="6" id count1 count2 count3/>: jobs, pay and
//             revenue of the day (plain money), from the drivers' jobs
//   mydrvs    one row per driver and driver zone: id = driver, subid = zone
//   lastmess  <lastmess msg timestamp/>, id = driver
//   driver    <driver number lon/>, lon 1 logged on, 0 logged off
//   drrego    <drrego number rego trego/>
// Rows are keyed by driver number and subid (the zone for mydrvs, the kind
// for counter, else 0), so every item carries the driver as its id.
//
// With --live the drivers walk: every two seconds a few drivers move toward
// a suburb nearby, and now and then one becomes clear, is busy again or
// sends a message.
//
// The despatch commands of a driver (module "despatch", element "job"):
//   drclear   the driver's "drvac" row (suburb name, subno, comp, updated =
//             today at `time` "hhmm", else now)
//   drhold    the same, then his "drloc" row with status 6
//   drheadto  his "drvac" row deleted, "drloc" at the suburb (status 7)
//   logon     his "driver" row lon 1 ("on") or 0 ("off"); off also deletes
//             his "drvac" row
// An unknown driver is refused ("Driver N not found").
//
// Test control:
//   <demodriverlists/>        the seven lists back to the demo state (Clear,
//                             then every row, to the subscribers)
//   <driverwalk steps="N"/>   N steps of the walk at once (also without --live)
#include "DriverStore.h"
#include "drivers/DriverLogon.h"

#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "lists/PushedLists.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {

const char *const kLists[] = {"drloc", "drvac", "counter", "mydrvs", "lastmess", "driver", "drrego"};

struct Suburb
{
    int code = 0;
    QString name;
    double lat = 0;
    double lon = 0;
};

struct Walker
{
    int number = 0;
    int company = 0;
    int status = 0;
    int suburb = 0;  // last suburb
    int target = 0;  // suburb he is heading to
    double lat = 0;
    double lon = 0;
    int heading = 0;
    int breaks = 0;  // minutes of breaks so far
    QDateTime started;
    QDateTime updated;
    QDateTime breakStart;
    QString colour;
};

struct Demo
{
    QHash<int, QHash<int, Suburb>> suburbs; // company -> code -> suburb
    QHash<int, QList<int>> metro;           // company -> codes a walk may go to
    QList<Walker> walkers;
    int step = 0;
    QRandomGenerator random{20261212};
};
Demo g_demo;

QString Stamp(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("ddMMyyyyhhmmss")) : QString();
}

QString Number(double v)
{
    return QString::number(v, 'f', 6);
}

void LoadSuburbs(ServerContext &server)
{
    g_demo.suburbs.clear();
    g_demo.metro.clear();
    for (const QVariantList &row : server.db.select(
             QStringLiteral("SELECT company, code, name, lat, long, siteid FROM suburbs ORDER BY company, code"))) {
        const int company = row.at(0).toInt();
        Suburb s{row.at(1).toInt(), row.at(2).toString(), row.at(3).toDouble(), row.at(4).toDouble()};
        g_demo.suburbs[company].insert(s.code, s);
        if (row.at(5).toInt() == 0) // the main site's suburbs: walks stay in town
            g_demo.metro[company].append(s.code);
    }
}

Suburb SuburbOf(int company, int code)
{
    return g_demo.suburbs.value(company).value(code);
}

// Jobs, pay and revenue of each driver from the stored jobs: a job counts
// for its allocated driver and for each driver of its service lines; a
// line's pay and fee go to its driver (the allocated one when it names none).
struct Counts
{
    int jobs = 0;
    qint64 payCents = 0;
    qint64 feeCents = 0;
};
QHash<int, Counts> JobCounts(ServerContext &server)
{
    QHash<int, Counts> out;
    const auto rows = server.db.select(QStringLiteral("SELECT xml FROM bookings"));
    for (const QVariantList &row : rows) {
        pugi::xml_document doc;
        const QByteArray utf8 = row.at(0).toString().toUtf8();
        if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
            continue;
        const pugi::xml_node b = doc.document_element();
        const int allocated = xml::AttrInt(b, "allocatedTo");
        QSet<int> drivers;
        if (allocated > 0)
            drivers.insert(allocated);
        for (pugi::xml_node stop : b.children()) {
            for (pugi::xml_node line : stop.children()) {
                if (line.type() != pugi::node_element || !xml::Is(line, "service"))
                    continue;
                const int drno = xml::HasAttr(line, "drno") ? xml::AttrInt(line, "drno") : allocated;
                if (drno <= 0)
                    continue;
                drivers.insert(drno);
                out[drno].payCents += xml::AttrInt(line, "pay");
                out[drno].feeCents += xml::AttrInt(line, "fee");
            }
        }
        for (int d : drivers)
            ++out[d].jobs;
    }
    return out;
}

QString Money(qint64 cents)
{
    return QString::asprintf("%lld.%02lld", cents / 100, std::llabs(cents % 100));
}

void PublishLocation(const Walker &w)
{
    const Suburb s = SuburbOf(w.company, w.suburb);
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("drloc");
    xml::SetAttr(r, "drno", w.number);
    xml::SetAttr(r, "status", w.status);
    xml::SetAttr(r, "lastsub", s.name);
    xml::SetAttr(r, "lastsubno", w.suburb);
    xml::SetAttr(r, "company", w.company);
    xml::SetAttr(r, "colour", w.colour);
    xml::SetAttr(r, "name", s.name.toUpper());
    xml::SetAttr(r, "gpsname", s.name.isEmpty() ? QString() : QStringLiteral("Near %1").arg(s.name));
    xml::SetAttr(r, "heading", w.heading);
    xml::SetAttr(r, "started", Stamp(w.started));
    xml::SetAttr(r, "updated", Stamp(w.updated));
    xml::SetAttr(r, "lat", Number(w.lat));
    xml::SetAttr(r, "long", Number(w.lon));
    xml::SetAttr(r, "totalbreaks", w.breaks);
    xml::SetAttr(r, "startbreak", Stamp(w.breakStart));
    PushedLists::instance().insert(QStringLiteral("drloc"), PushedLists::Key(w.number, 0), r);
}

void PublishClear(const Walker &w, const QDateTime &when)
{
    const Suburb s = SuburbOf(w.company, w.suburb);
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("drvac");
    xml::SetAttr(r, "drno", w.number);
    xml::SetAttr(r, "suburb", s.name.toUpper());
    xml::SetAttr(r, "subno", w.suburb);
    xml::SetAttr(r, "comp", w.company);
    xml::SetAttr(r, "updated", Stamp(when));
    PushedLists::instance().insert(QStringLiteral("drvac"), PushedLists::Key(w.number, 0), r);
}

void PublishMessage(int number, const QString &text, const QDateTime &when)
{
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("lastmess");
    xml::SetAttr(r, "msg", text);
    xml::SetAttr(r, "timestamp", Stamp(when));
    PushedLists::instance().insert(QStringLiteral("lastmess"), PushedLists::Key(number, 0), r);
}

// Fills the seven lists from the state (publishing every row).
void Build(ServerContext &server)
{
    LoadSuburbs(server);
    g_demo.walkers.clear();
    g_demo.step = 0;
    g_demo.random.seed(20261212);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date(), QTime(0, 0));
    auto today = [&](const QDateTime &t) { return t < midnight ? midnight : (t > now ? now : t); };
    const QHash<int, Counts> counts = JobCounts(server);

    QHash<int, QVariantList> live;
    for (const QVariantList &row : server.db.select(
             QStringLiteral("SELECT number, zones, status, company, suburb, colour, message FROM driverlive")))
        live.insert(row.at(0).toInt(), row);

    for (const DriverStore::Driver &d : DriverStore::Drivers(server)) {
        pugi::xml_document doc;
        pugi::xml_node rego = doc.append_child("drrego");
        xml::SetAttr(rego, "number", d.number);
        xml::SetAttr(rego, "rego", d.rego);
        xml::SetAttr(rego, "trego", d.trego);
        PushedLists::instance().insert(QStringLiteral("drrego"), PushedLists::Key(d.number, 0), rego);

        const auto it = live.constFind(d.number);
        const bool loggedOff = it == live.constEnd() || it->at(2).toInt() == 4;
        pugi::xml_node logon = doc.append_child("driver");
        xml::SetAttr(logon, "number", d.number);
        xml::SetAttr(logon, "lon", loggedOff ? 0 : 1);
        PushedLists::instance().insert(QStringLiteral("driver"), PushedLists::Key(d.number, 0), logon);
        if (it == live.constEnd())
            continue;

        const QVariantList &l = *it;
        for (const QString &z : l.at(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            pugi::xml_node my = doc.append_child("mydrvs");
            xml::SetAttr(my, "drno", d.number);
            xml::SetAttr(my, "zone", z.trimmed().toInt());
            PushedLists::instance().insert(QStringLiteral("mydrvs"), PushedLists::Key(d.number, z.trimmed().toInt()),
                                           my);
        }

        Walker w;
        w.number = d.number;
        w.status = l.at(2).toInt();
        w.company = l.at(3).toInt();
        w.suburb = l.at(4).toInt();
        w.colour = l.at(5).toString();
        const Suburb s = SuburbOf(w.company, w.suburb);
        // a little off the suburb's centre, differently for each driver
        w.lat = s.lat + 0.004 * std::sin(d.number * 1.7);
        w.lon = s.lon + 0.004 * std::cos(d.number * 2.3);
        w.heading = (d.number * 37) % 360;
        w.breaks = (d.number % 3) * 15;
        // on shift from six in the morning, or a while before now on an early start
        w.started = today(std::min(midnight.addSecs(6 * 3600 + d.number * 60), now.addSecs(-60 * (45 + d.number))));
        // Two long shifts for the driver hours: one past the warning hours
        // (7:30 worked), one past the maximum (10:30), as far as today allows.
        if (d.number == 1)
            w.started = today(now.addSecs(-(7 * 3600 + 1800)));
        else if (d.number == 2)
            w.started = today(now.addSecs(-(10 * 3600 + 1800)));
        w.updated = loggedOff ? today(w.started.addSecs(2 * 3600)) : today(now.addSecs(-60 * (d.number % 15)));
        const QString message = l.at(6).toString();
        if (!loggedOff && message == QLatin1String("On break"))
            w.breakStart = today(now.addSecs(-600));
        const QList<int> &metro = g_demo.metro.value(w.company);
        w.target = metro.isEmpty() ? w.suburb : metro.at((d.number * 7) % metro.size());
        PublishLocation(w);
        if (w.status == 3)
            PublishClear(w, today(now.addSecs(-60 * (5 + d.number % 20))));
        if (!message.isEmpty())
            PublishMessage(d.number, message, today(now.addSecs(-60 * (d.number % 40))));
        if (!loggedOff) {
            const Counts c = counts.value(d.number);
            pugi::xml_node counter = doc.append_child("counter");
            xml::SetAttr(counter, "kind", 6);
            xml::SetAttr(counter, "id", d.number);
            xml::SetAttr(counter, "count1", c.jobs);
            xml::SetAttr(counter, "count2", Money(c.payCents));
            xml::SetAttr(counter, "count3", Money(c.feeCents));
            PushedLists::instance().insert(QStringLiteral("counter"), PushedLists::Key(d.number, 6), counter);
        }
        g_demo.walkers.append(w);
    }
}

// One step of the walk: a few drivers move toward their target suburb; now
// and then one becomes clear or busy again, or sends a message.
void Walk()
{
    Demo &g = g_demo;
    if (g.walkers.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    ++g.step;
    const int n = int(g.walkers.size());
    // a driver who is logged on, chosen at random
    auto anyOnDuty = [&g, n]() -> Walker * {
        for (int tries = 0; tries < 4 * n; ++tries) {
            Walker &w = g.walkers[int(g.random.bounded(quint32(n)))];
            if (w.status != 4)
                return &w;
        }
        return nullptr;
    };
    for (int k = 0; k < 6; ++k) {
        Walker &w = g.walkers[(g.step * 6 + k) % n];
        if (w.status == 4)
            continue;
        const Suburb t = SuburbOf(w.company, w.target);
        const double dlat = t.lat - w.lat;
        const double dlon = t.lon - w.lon;
        const double dist = std::hypot(dlat, dlon);
        if (dist < 0.004) {
            w.suburb = w.target;
            const QList<int> &metro = g.metro.value(w.company);
            if (!metro.isEmpty())
                w.target = metro.at(int(g.random.bounded(quint32(metro.size()))));
        } else {
            const double f = std::min(1.0, 0.012 / dist);
            w.lat += dlat * f;
            w.lon += dlon * f;
            w.heading = (int(std::lround(std::atan2(dlon, dlat) * 180.0 / M_PI)) + 360) % 360;
            // the last suburb is the nearest one of his town
            double best = 1e9;
            for (const Suburb &s : g.suburbs.value(w.company)) {
                const double d = std::hypot(s.lat - w.lat, s.lon - w.lon);
                if (d < best && g.metro.value(w.company).contains(s.code)) {
                    best = d;
                    w.suburb = s.code;
                }
            }
        }
        w.updated = now;
        PublishLocation(w);
    }
    Walker *w = g.step % 5 == 0 ? anyOnDuty() : nullptr;
    if (w && w->status == 3) {
        w->status = 1;
        w->updated = now;
        PushedLists::instance().remove(QStringLiteral("drvac"), PushedLists::Key(w->number, 0));
        PublishLocation(*w);
    } else if (w) {
        w->status = 3;
        w->updated = now;
        PublishClear(*w, now);
        PublishLocation(*w);
    }
    if (g.step % 7 == 0) {
        static const char *const texts[] = {"Running 10 min late", "At pick-up, waiting for goods",
                                            "Delivered, POD signed", "Traffic on the freeway",
                                            "Customer not home, calling"};
        if (const Walker *m = anyOnDuty())
            PublishMessage(m->number, QString::fromLatin1(texts[g.random.bounded(5)]), now);
    }
}

void InitLists(ServerContext &server)
{
    Build(server);
    if (server.liveMode) {
        auto *timer = new QTimer(&server);
        QObject::connect(timer, &QTimer::timeout, timer, [] { Walk(); });
        timer->start(2000);
    }
}

// The walker of a driver of the file (made for a driver without demo
// state); null for an unknown driver.
Walker *WalkerOf(ServerContext &server, int number)
{
    for (Walker &w : g_demo.walkers)
        if (w.number == number)
            return &w;
    for (const DriverStore::Driver &d : DriverStore::Drivers(server))
        if (d.number == number) {
            Walker w;
            w.number = number;
            w.company = d.company;
            w.status = 1;
            w.started = w.updated = QDateTime::currentDateTime();
            g_demo.walkers.append(w);
            return &g_demo.walkers.last();
        }
    return nullptr;
}

Walker *CommandWalker(Command &c)
{
    Walker *w = WalkerOf(c.server, c.attrInt("driver"));
    if (!w)
        c.fail(QStringLiteral("Driver %1 not found").arg(c.attrInt("driver")));
    return w;
}

bool AtSuburb(Command &c, Walker &w)
{
    const int company = c.attrInt("company"), code = c.attrInt("suburb");
    if (SuburbOf(company, code).code != code || code <= 0) {
        c.fail(QStringLiteral("Suburb %1 not found").arg(code));
        return false;
    }
    w.company = company;
    w.suburb = code;
    const Suburb s = SuburbOf(company, code);
    w.lat = s.lat;
    w.lon = s.lon;
    return true;
}

void DriverClear(Command &c)
{
    Walker *w = CommandWalker(c);
    if (!w || !AtSuburb(c, *w))
        return;
    QDateTime when = QDateTime::currentDateTime();
    const QString t = c.attr("time").trimmed();
    if (t.length() == 4)
        when = QDateTime(when.date(), QTime(t.left(2).toInt(), t.mid(2).toInt()));
    w->status = 3;
    w->updated = QDateTime::currentDateTime();
    PublishClear(*w, when);
    if (c.attr("command").compare(QLatin1String("drhold"), Qt::CaseInsensitive) == 0) {
        w->status = 6;
        PublishLocation(*w);
    }
    c.success();
}

void DriverHeadTo(Command &c)
{
    Walker *w = CommandWalker(c);
    if (!w || !AtSuburb(c, *w))
        return;
    w->status = 7;
    w->target = w->suburb;
    w->updated = QDateTime::currentDateTime();
    PushedLists::instance().remove(QStringLiteral("drvac"), PushedLists::Key(w->number, 0));
    PublishLocation(*w);
    c.success();
}

void SetLoggedOn(Walker *w, bool on)
{
    w->status = on ? 5 : 4;
    w->updated = QDateTime::currentDateTime();
    if (!on)
        PushedLists::instance().remove(QStringLiteral("drvac"), PushedLists::Key(w->number, 0));
    pugi::xml_document doc;
    pugi::xml_node logon = doc.append_child("driver");
    xml::SetAttr(logon, "number", w->number);
    xml::SetAttr(logon, "lon", on ? 1 : 0);
    PushedLists::instance().insert(QStringLiteral("driver"), PushedLists::Key(w->number, 0), logon);
}

void DriverLogon(Command &c)
{
    Walker *w = CommandWalker(c);
    if (!w)
        return;
    SetLoggedOn(w, c.attr("onoff").compare(QLatin1String("on"), Qt::CaseInsensitive) == 0);
    c.success();
}

void DemoDriverLists(Command &c)
{
    for (const char *list : kLists)
        PushedLists::instance().clear(QString::fromLatin1(list));
    Build(c.server);
    c.success();
}

void DriverWalk(Command &c)
{
    for (int i = c.attrInt("steps", 1); i > 0; --i)
        Walk();
    c.success();
}

} // namespace

// Named to run after the demo day's jobs are made ("worklists"): the drivers'
// counters count their jobs, pay and revenue.
bool LogDriverOnOff(ServerContext &server, int drno, bool on)
{
    Walker *w = WalkerOf(server, drno);
    if (!w)
        return false;
    SetLoggedOn(w, on);
    return true;
}

TESTSERVER_INIT("worklists-drivers", InitLists)
TESTSERVER_COMMAND("testcontrol", "demodriverlists", "", DemoDriverLists)
TESTSERVER_COMMAND("despatch", "job", "drclear", DriverClear)
TESTSERVER_COMMAND("despatch", "job", "drhold", DriverClear)
TESTSERVER_COMMAND("despatch", "job", "drheadto", DriverHeadTo)
TESTSERVER_COMMAND("despatch", "job", "logon", DriverLogon)
TESTSERVER_COMMAND("testcontrol", "driverwalk", "", DriverWalk)

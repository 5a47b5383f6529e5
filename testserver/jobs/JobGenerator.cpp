/*
 * Makes random bookings for one day and stores them. LoadSite reads the suburbs, customers and
 * assets once, and a single seeded generator then feeds the choices, so adding, dropping or moving
 * one draw changes what comes after it. For each job PickState draws how far it has got,
 * Maker::make fills a booking element and a second element of extras, MarkForLateJobs adds marks
 * by position, and JobRows stores and publishes the pair. BookOne uses the same parts for a single
 * job booked at the present moment, without the marks.
 */
#include "JobGenerator.h"

#include "JobRows.h"
#include "JobStore.h"
#include "RateTable.h"
#include "ServerContext.h"
#include "StoredXml.h"
#include "Xml.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

struct Place
{
    int subno = 0;
    QString suburb;
    QString postcode;
};

struct Customer
{
    QString clno;
    QString cname;
    int company = 0;
    Place home;
    QString homeAddress;
    QString contact;
    QStringList rates;   // the rate codes the account offers; empty when it lists none

    // The code a line of this account's job is priced by: the one asked for
    // when the account offers it (or lists no rates), else its standard rate,
    // else its first.
    QString offered(const QString &code) const
    {
        if (rates.isEmpty() || offers(code))
            return code;
        // An empty list has already returned above, so first() has an element to give.
        return offers(QStringLiteral("STD")) ? QStringLiteral("STD") : rates.first();
    }
    bool offers(const QString &code) const { return rates.isEmpty() || rates.contains(code, Qt::CaseInsensitive); }
};

struct Asset
{
    int id = 0;
    QString code;
    QString cat;
};

struct Site
{
    QList<Place> suburbs;
    QList<Customer> customers;
    QList<Asset> assets;
};

// The lists from here to kInstructions are drawn from by Pick, which takes their length from the
// array type. An entry can be added without changing a count, but it does change what a given seed
// produces.
const char *const kBusinesses[] = {
    "Harbour Imports", "Northside Medical Centre", "Greenleaf Cafe", "City Print Works", "Parkview Dental",
    "Baker & Sons Joinery", "Riverside Pharmacy", "Summit Legal", "Orbit Electronics", "Kestrel Architects",
    "Wattle Bakery", "Metro Signs", "Pioneer Plumbing", "Southern Cross Hotel", "Bayside Hardware",
    "Crown Accountants", "Lakeside Vet Clinic", "Atlas Office Supplies", "Blue Door Gallery", "Union Brewing",
    "Ridge Motors", "Seaview Apartments", "Copperleaf Interiors", "Station Pathology", "Oakwood Primary School",
    "Starline Travel", "Quarry Tiles", "Fern Street Florist", "Westgate Logistics", "Capitol Theatre"};
const char *const kStreets[] = {"Smith Street", "Collins Street", "High Street", "Station Road", "Church Street",
                                "Victoria Parade", "Burke Road", "Main Road", "Park Lane", "King Street",
                                "Queen Street", "Albert Road", "Hoddle Street", "Nicholson Street", "Glenferrie Road",
                                "Chapel Street", "Racecourse Road", "Plenty Road", "Springvale Road", "Boundary Road"};
const char *const kCallers[] = {"Mary Chen", "Tom Nguyen", "Ana Ruiz", "Dock office", "Reception", "Peter Walsh",
                                "Priya Patel", "Sam Okafor", "Lucy Brown", "Front desk", "Warehouse", "Ken Ito"};
const char *const kOperators[] = {"maria", "sam", "sarah", "tom", "web"};
const char *const kReceivers[] = {"J SMITH", "A LEE", "RECEPTION", "K WONG", "B JONES", "M ROSSI", "T NGUYEN",
                                  "S PATEL", "DOCK", "L BROWN"};
const char *const kInstructions[] = {"Rear dock, ring the bell", "Call 10 min before arrival", "Use loading bay 2",
                                     "Leave with reception", "Security gate code 4411", "Tailgate needed",
                                     "Ask for the store manager", "Goods are fragile"};
const char kColours[] = "BCGMORY";

template <size_t N>
QString Pick(QRandomGenerator &r, const char *const (&list)[N])
{
    return QString::fromUtf8(list[r.bounded(int(N))]);
}

// bounded leaves out its upper end, hence the + 1: Between(r, 2, 4) gives 2, 3 or 4. An empty or
// reversed range gives lo and uses up no draw.
int Between(QRandomGenerator &r, int lo, int hi) // inclusive
{
    return hi <= lo ? lo : lo + r.bounded(hi - lo + 1);
}

// Takes one draw whatever the percentage: 0 never succeeds and 100 always does. Where a caller
// puts a condition in front with &&, a false condition skips the draw too.
bool Chance(QRandomGenerator &r, int percent)
{
    return r.bounded(100) < percent;
}

// Attributes of elements being built: appended without looking for one of
// the same name (each is set once).
void Put(pugi::xml_node n, const char *name, const QString &value)
{
    // Calling this twice with one name leaves two attributes of that name. Code that changes a
    // value already written goes through xml::SetAttr instead.
    n.append_attribute(name).set_value(value.toUtf8().constData());
}

void Put(pugi::xml_node n, const char *name, qint64 value)
{
    n.append_attribute(name).set_value(static_cast<long long>(value));
}

Site LoadSite(ServerContext &server)
{
    Site site;
    for (const auto &row : server.db.select(QStringLiteral(
             "SELECT code, name, postcode FROM suburbs WHERE company=0 AND siteid=0 ORDER BY code")))
        site.suburbs.append({row.value(0).toInt(), row.value(1).toString(), row.value(2).toString()});
    // Without stored suburbs a few built-in ones are used, because place() and the cash customer
    // below need at least one.
    if (site.suburbs.isEmpty())
        site.suburbs = {{1, QStringLiteral("Melbourne"), QStringLiteral("3000")},
                        {5, QStringLiteral("Fitzroy"), QStringLiteral("3065")},
                        {17, QStringLiteral("Tullamarine"), QStringLiteral("3043")},
                        {32, QStringLiteral("Dandenong South"), QStringLiteral("3175")}};
    // The order matters: make picks a customer by index, so a fixed order is needed for a seed to
    // choose the same accounts again.
    for (const auto &row : server.db.select(QStringLiteral("SELECT xml FROM customers ORDER BY clno"))) {
        pugi::xml_document doc;
        if (!StoredXml::Parse(row.value(0).toString(), doc))
            continue;
        const pugi::xml_node c = doc.document_element();
        // Accounts whose credit status refuses bookings (2 to 7) get no work.
        const QString credit = xml::Attr(c, "crstat").trimmed();
        if (!credit.isEmpty() && credit.at(0) >= QLatin1Char('2') && credit.at(0) <= QLatin1Char('7'))
            continue;
        // Accounts kept out of the generated work (the search-only demo accounts).
        if (xml::Attr(c, "demowork").compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
            continue;
        Customer cu;
        cu.clno = xml::Attr(c, "clno");
        cu.cname = xml::Attr(c, "cname");
        cu.company = xml::AttrInt(c, "company");
        cu.home.subno = xml::AttrInt(c, "dsubno");
        cu.home.suburb = xml::Attr(c, "dsub");
        cu.homeAddress = xml::Attr(c, "daddr0");
        cu.contact = xml::Attr(c, "bcont");
        for (pugi::xml_node rate : c.child("rates").children("rate"))
            if (const QString code = xml::Attr(rate, "code").trimmed(); !code.isEmpty())
                cu.rates.append(code);
        // The customer record is not asked for a postcode; it is looked up by suburb number and
        // stays empty when the number is unknown.
        for (const Place &p : site.suburbs)
            if (p.subno == cu.home.subno)
                cu.home.postcode = p.postcode;
        site.customers.append(cu);
    }
    // make needs at least one customer to draw from. This one lists no rates, which means that any
    // rate code suits it.
    if (site.customers.isEmpty())
        site.customers.append({QStringLiteral("CASH"), QStringLiteral("Cash customer"), 0, site.suburbs.first(),
                               QStringLiteral("1 Main Road"), QString()});
    for (const auto &row : server.db.select(QStringLiteral("SELECT id, code, acat FROM assets ORDER BY seq")))
        site.assets.append({row.value(0).toInt(), row.value(1).toString(), row.value(2).toString()});
    return site;
}

// Stop ids of new jobs, taken as one block from the store's counter.
class StopIds
{
public:
    explicit StopIds(ServerContext &server) : m_server(server)
    {
        // Numbering goes on after the last id used, but not below 90001: with no stored value last
        // is 0 and the first id is 90001, with 90250 stored it is 90251.
        const int last = server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='laststopid'")).toInt();
        m_next = qMax(last + 1, 90001);
    }
    ~StopIds()
    {
        // Stores the last id handed out. If none was taken from a fresh counter this writes 90000,
        // and the next block starts at 90001 again.
        m_server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('laststopid', ?)"),
                        {QString::number(m_next - 1)});
    }
    int take() { return m_next++; }

private:
    ServerContext &m_server;
    int m_next;
};

// Builds bookings for one day as seen at one minute of it. It keeps references to the random
// generator and the site, so both must outlive it.
class Maker
{
public:
    // drivers is raised to at least 1 because driver() draws from that range. A fixedDriver of 0
    // means that the driver is drawn.
    Maker(QRandomGenerator &r, const Site &site, const QDate &date, int nowMinute, int drivers, int fixedDriver = 0)
        : r(r), site(site), date(date), now(nowMinute), drivers(qMax(1, drivers)), fixedDriver(fixedDriver),
          ymd(date.toString(QStringLiteral("yyyyMMdd"))), dmy(date.toString(QStringLiteral("ddMMyyyy"))),
          iso(date.toString(QStringLiteral("yyyy-MM-dd")))
    {
    }

    void make(int book, int dayNumber, JobGenerator::State state, bool advanced, StopIds &ids, pugi::xml_node b,
              pugi::xml_node extras);

private:
    // Times at minute m of the job's day (clamped to the day): stored
    // (yyyymmddhhnnss, seconds at random), row (ddmmyyyyhhnn00) and
    // yyyy-mm-dd hh:nn:ss forms.
    QString at(int m) const
    {
        // Minute 1500 becomes 1439, which is 23:59. The seconds are drawn anew on each call, so
        // one minute written in two places can show different seconds.
        m = std::clamp(m, 0, 1439);
        return ymd + QString::asprintf("%02d%02d%02d", m / 60, m % 60, int(r.bounded(60)));
    }
    QString rowAt(int m) const
    {
        m = std::clamp(m, 0, 1439);
        return dmy + QString::asprintf("%02d%02d00", m / 60, m % 60);
    }
    QString isoAt(int m) const
    {
        m = std::clamp(m, 0, 1439);
        return iso + QString::asprintf(" %02d:%02d:%02d", m / 60, m % 60, int(r.bounded(60)));
    }
    // The next event after prev, no later than now when that can be.
    int next(int prev, int lo, int hi) const
    {
        // With now at 600 and prev at 595, a draw of 8 gives 603, which is cut to 600. With prev
        // already at 600 the result is 601: staying after prev counts for more than staying within
        // now.
        int t = prev + Between(r, lo, hi);
        if (t > now)
            t = qMax(prev + 1, now);
        return t;
    }
    Place place(const Place &avoid)
    {
        // The number of tries is limited because the site may have a single suburb, in which case
        // no draw would ever differ. The fallback may then be the very suburb to be avoided.
        for (int i = 0; i < 8; ++i) {
            const Place &p = site.suburbs[r.bounded(int(site.suburbs.size()))];
            if (p.subno != avoid.subno)
                return p;
        }
        return site.suburbs.first();
    }
    int driver() { return 1 + r.bounded(drivers); }
    QString address() { return QStringLiteral("%1 %2").arg(Between(r, 1, 250)).arg(Pick(r, kStreets)); }

    // Adds one priced line to a stop. A driver number is written only for a share of a split job
    // that has a driver; 0 leaves the attribute out.
    void line(pugi::xml_node stop, int servno, const QString &code, double units, int drno)
    {
        const Rate *rate = RateTable::Find(code);
        pugi::xml_node l = stop.append_child("service");
        xml::SetAttr(l, "servno", servno);
        RateTable::WriteLine(l, rate, code, units, units, true);
        if (drno > 0)
            xml::SetAttr(l, "drno", drno);
    }

    QRandomGenerator &r;
    const Site &site;
    QDate date;
    int now;
    int drivers;
    int fixedDriver;
    QString ymd, dmy, iso;
};

// The late jobs window's marks on a few open jobs of the demo day, chosen by
// position so the random stream of the other jobs stays as it was: customer
// contacted, driver contacted, actioned, two jobs delayed and two allocated
// jobs whose driver has arrived at the pick-up without picking up.
void MarkForLateJobs(int i, JobGenerator::State state, pugi::xml_node b)
{
    using namespace JobGenerator;
    // Finished and pre-allocated jobs are left as they are, so a position gets its mark only if
    // the job there is in one of these three states.
    if (state != Unallocated && state != Allocated && state != PickedUp)
        return;
    QString flags = xml::Attr(b, "flags");
    // i is the position in the batch, not the book number: positions 3, 26, 49 and so on get the
    // first mark. It is added to flags that make may already have set.
    switch (i % 23) {
    case 3: flags += QLatin1Char('c'); break;
    case 7: flags += QLatin1Char('d'); break;
    case 11: flags += QStringLiteral("ca"); break;
    case 17: flags += QLatin1Char('a'); break;
    default: break;
    }
    xml::SetAttr(b, "flags", flags);
    if (i == 40 || i == 90)
        xml::SetAttr(b, "delaytime", 15);
    // The notes go to the same positions that got the plain d and a marks above.
    if (i % 23 == 7 || i % 23 == 17) {
        pugi::xml_node n = b.append_child("note");
        xml::SetAttr(n, "code", i % 23 == 7 ? QStringLiteral("VIP") : QStringLiteral("GEN"));
        xml::SetAttr(n, "name", xml::Attr(b, "optr"));
        xml::SetAttr(n, "id", 900000 + i);
        xml::SetAttr(n, "index", 0);
        xml::SetAttr(n, "time", xml::Attr(b, "btime"));
        n.append_child(pugi::node_pcdata).set_value(i % 23 == 7 ? "Important customer." : "Customer asked to be told of delays.");
    }
    // Looks at positions 5, 42, 79 and so on. The time the job was required serves as the arrival
    // time, so nothing is written without one.
    if (state == Allocated && (i % 37 == 5) && !xml::Attr(b, "reqtime").isEmpty())
        xml::SetAttr(b, "arrivepu", xml::Attr(b, "reqtime"));
}

// Fills the two elements, which must come in empty because Put does not look for existing
// attributes. The state fixes which times and drivers the job has; the later parts read the values
// worked out at the top, so those have to be settled first.
void Maker::make(int book, int dayNumber, JobGenerator::State state, bool advanced, StopIds &ids, pugi::xml_node b,
                 pugi::xml_node extras)
{
    using namespace JobGenerator;
    const Customer &cu = site.customers[r.bounded(int(site.customers.size()))];
    // One draw decides the kind of job: 0 to 11 several drops, 12 to 15 shared by drivers, 16 to
    // 27 by weight, 28 to 31 by time. The other 68 in 100 are plain jobs, and the express draw is
    // made for these alone.
    const int kind = r.bounded(100);
    const bool multiLeg = kind < 12;
    const bool split = kind >= 12 && kind < 16;   // an hourly job shared by drivers
    const bool perKilo = kind >= 16 && kind < 28;
    const bool timed = kind >= 28 && kind < 32;
    const bool express = !multiLeg && !split && !perKilo && !timed && Chance(r, 30);
    const QString code = split ? QStringLiteral("HR")
        : perKilo           ? QStringLiteral("KG")
        : timed             ? QStringLiteral("T2")
        : express           ? QStringLiteral("EXP")
                            : QStringLiteral("STD");
    QString vehicle;
    if (split || timed)
        vehicle = Chance(r, 50) ? QStringLiteral("1T") : QStringLiteral("4T");
    else if (perKilo)
        vehicle = Chance(r, 50) ? QStringLiteral("LV") : QStringLiteral("SV");
    else
        vehicle = QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("SV")}[r.bounded(3)];

    // A pre-allocated job has a driver's number but no allocation yet, so it gets no allocation
    // time and no routed times.
    const bool allocated = state == Allocated || state == PickedUp || state == Completed;
    const bool withDriver = allocated || state == PreAllocated;
    const int drno = withDriver ? (fixedDriver > 0 ? fixedDriver : driver()) : 0;
    int drno2 = 0;
    // The draw is repeated until it names someone else. With a single driver there is nobody else,
    // so the loop must then end after one round.
    if (allocated && !split && Chance(r, 5))
        do
            drno2 = driver();
        while (drno2 == drno && drivers > 1);

    // Times, in minutes of the day.
    int ready = 0;
    // Finished and picked-up jobs were ready before now, pre-allocated ones are ready after it,
    // and the rest lie on either side.
    switch (state) {
    case Completed: ready = now - Between(r, 60, 480); break;
    case PickedUp: ready = now - Between(r, 15, 150); break;
    case Allocated: ready = now + Between(r, -45, 90); break;
    case PreAllocated: ready = now + Between(r, 30, 300); break;
    default: ready = now + Between(r, -30, 360); break;
    }
    // Kept inside the day: a completed job seen at minute 360 with a draw of 480 would be ready at
    // -120, and becomes 5.
    ready = std::clamp(ready, 5, 1430);
    const int booked = qMax(0, ready - Between(r, 10, 120));
    // Zero means not yet, and the tests further down rely on it. A real time cannot be 0, because
    // an allocation comes at least a minute after a booking at minute 0 or later, and the other
    // times build on it.
    int allocatedAt = 0, arrivedAt = 0, pickedAt = 0, completedAt = 0;
    // Allocated up to 30 minutes before the job is ready, not later than now, but after the
    // booking. Booked at 560, ready at 600, now 590 and a draw of 5 gives 590.
    if (allocated)
        allocatedAt = qMax(booked + 1, qMin(now, ready - Between(r, 0, 30)));
    if (state == PickedUp || state == Completed) {
        arrivedAt = next(qMax(allocatedAt, ready - 5), 0, 20);
        pickedAt = next(arrivedAt, 2, 8);
    }
    if (state == Completed)
        completedAt = next(pickedAt, 15, 90);

    const int pieces = perKilo ? Between(r, 2, 12) : Between(r, 1, 6);
    const int weight = perKilo ? Between(r, 40, 400) : split || timed ? Between(r, 200, 900) : Between(r, 1, 25);

    Put(b, "book", book);
    Put(b, "bday", JobStore::DDMMYYYYFromDayNumber(dayNumber));
    Put(b, "cust", cu.clno);
    Put(b, "name", cu.cname);
    Put(b, "company", cu.company);
    QString flags;
    if (Chance(r, 3))
        flags += QLatin1Char('F');
    if (allocated && Chance(r, 5))
        flags += QLatin1Char('D');
    if (Chance(r, 4))
        flags += QLatin1Char('i');
    Put(b, "flags", flags);
    Put(b, "caller", Chance(r, 40) && !cu.contact.isEmpty() ? cu.contact : Pick(r, kCallers));
    Put(b, "vehicle", vehicle);
    Put(b, "ref1", QStringLiteral("PO-%1").arg(Between(r, 4000, 9999)));
    Put(b, "ref2", Chance(r, 30) ? QStringLiteral("CC-%1").arg(Between(r, 100, 900)) : QString());
    Put(b, "userno", Chance(r, 25) ? QStringLiteral("%1-%2").arg(cu.clno.left(1)).arg(Between(r, 1000, 9999)) : QString());
    Put(b, "ref4", QString());
    Put(b, "sa", Between(r, 1, 4));
    // Stays 0 for a job without a driver; DemoHistory relies on this to pass over such jobs.
    Put(b, "allocatedTo", drno);
    Put(b, "driver2", drno2);
    Put(b, "btype", Chance(r, 2) ? QStringLiteral("R") : QString());
    Put(b, "jobcosted", QStringLiteral("false"));
    Put(b, "pickupbat", QString());
    Put(b, "deliverybat", QString());
    // The box number and letter belong together, so one draw decides for both.
    const bool boxed = allocated && state != Completed && Chance(r, 4);
    Put(b, "boxno", boxed ? Between(r, 1, 3) : 0);
    Put(b, "box", boxed ? QStringLiteral("B") : QString());
    Put(b, "despnote", Chance(r, 10) ? QStringLiteral("Ring on arrival") : QString());
    // An advance job was booked one to five days earlier, while its required time below stays on
    // the job's own day.
    if (advanced) {
        const QDateTime before(date.addDays(-Between(r, 1, 5)), QTime(Between(r, 8, 17), Between(r, 0, 59), Between(r, 0, 59)));
        Put(b, "btime", JobRows::StoredTime(before));
    } else {
        Put(b, "btime", at(booked));
    }
    Put(b, "optr", Pick(r, kOperators));
    if (allocated) {
        Put(b, "atime", at(allocatedAt));
        Put(b, "allocby", Pick(r, kOperators));
    }
    Put(b, "reqtime", at(ready));
    if (arrivedAt)
        Put(b, "arrivepu", at(arrivedAt));
    if (pickedAt)
        Put(b, "ptime", at(pickedAt));
    if (completedAt)
        Put(b, "ctime", at(completedAt));
    Put(b, "pieces", pieces);
    Put(b, "weight", weight);
    Put(b, "volume", 0);
    Put(b, "levy", QStringLiteral("0"));
    Put(b, "levygst", QStringLiteral("0"));
    // The first three characters of the customer number, then the book number padded to seven
    // digits: CASH and 1234 give CAS0001234.
    Put(b, "trackinglabel", QStringLiteral("%1%2").arg(cu.clno.left(3)).arg(book, 7, 10, QLatin1Char('0')));

    // Stops: the pick-up (often the customer's own dock), then one to three drops.
    Place from = cu.home;
    QString fromText = cu.cname + QLatin1Char('\n') + cu.homeAddress;
    // A customer without a home suburb number is collected from a random business, and so are 45
    // in 100 of the others.
    if (from.subno <= 0 || Chance(r, 45)) {
        from = place(Place());
        fromText = Pick(r, kBusinesses) + QLatin1Char('\n') + address();
    }
    pugi::xml_node pu = b.append_child("puaddress");
    Put(pu, "subno", from.subno);
    Put(pu, "postcode", from.postcode);
    Put(pu, "suburb", from.suburb);
    // The pick-up takes its id before the drops, so the ids of a job follow its stops.
    Put(pu, "stopid", ids.take());
    if (pickedAt)
        Put(pu, "ptime", at(pickedAt));
    pu.append_child(pugi::node_pcdata).set_value(xml::Utf8(fromText).constData());

    // A job of several drops gets two, three or four; the other kinds get one.
    const int drops = multiLeg ? Between(r, 2, 4) : 1;
    QList<int> splitDrivers;
    if (split && !withDriver) {
        splitDrivers = {0, 0}; // shared out when the job is allocated
    } else if (split) {
        splitDrivers << drno;
        const int wanted = Between(r, 2, 3);
        // Three shares may be wanted, so with fewer than three drivers a repeated number has to be
        // accepted or the loop would not end.
        while (splitDrivers.size() < wanted) {
            const int d = driver();
            if (!splitDrivers.contains(d) || drivers < 3)
                splitDrivers << d;
        }
    }
    // The running estimate starts 20 to 40 minutes after the job is ready or picked up. Each drop
    // adds to it, so the estimated times rise with the stop number.
    int eta = qMax(ready, pickedAt) + Between(r, 20, 40);
    for (int i = 0; i < drops; ++i) {
        // A drop keeps away from the pick-up's suburb, but two drops may share one.
        const Place to = place(from);
        pugi::xml_node s = b.append_child("stopaddress");
        Put(s, "subno", to.subno);
        Put(s, "postcode", to.postcode);
        Put(s, "suburb", to.suburb);
        Put(s, "stopno", i + 1);
        // Whole-number shares with at least 1 for each drop: 5 pieces over 3 drops are written as
        // 1 each.
        Put(s, "pieces", qMax(1, pieces / drops));
        Put(s, "weight", qMax(1, weight / drops));
        Put(s, "stopid", ids.take());
        if (multiLeg && i > 0 && Chance(r, 20))
            Put(s, "dropispickup", QStringLiteral("true"));
        if (completedAt) {
            // The last drop falls on the completion time itself. Earlier ones go back by the drawn
            // minutes for each drop still to come: completed at 700, the first of three with a
            // draw of 10 gets 680.
            const int done = completedAt - (drops - 1 - i) * Between(r, 5, 15);
            Put(s, "arrive", at(done - Between(r, 2, 6)));
            Put(s, "stoptime", at(done));
            Put(s, "signaturename", Pick(r, kReceivers));
        }
        const QString text = Pick(r, kBusinesses) + QLatin1Char('\n') + address();
        s.append_child(pugi::node_pcdata).set_value(xml::Utf8(text).constData());
        // Lines are priced by rates the job's account offers (the set-time
        // and job-modify windows refuse any other); the random draws stay as
        // they are whatever the account, so the rest of the day does too.
        if (split) {
            const double hours = Between(r, 2, 4);
            // Tries the hourly rate, then T2, which also counts hours, and last whatever the
            // account falls back to.
            const QString hourly = cu.offers(code) ? code : cu.offers(QStringLiteral("T2")) ? QStringLiteral("T2")
                                                                                            : cu.offered(code);
            const bool timed = hourly == code || hourly == QLatin1String("T2");
            // One line for each driver, each an hour shorter than the one before but not below 1:
            // three hours among three drivers gives 3, 2 and 1. If the rate does not count hours,
            // each line has one unit.
            for (int k = 0; k < splitDrivers.size(); ++k)
                line(s, k, hourly, timed && hours - k > 1 ? hours - k : 1, splitDrivers[k]);
        } else if (code == QLatin1String("KG")) {
            const QString c = cu.offered(code);
            // The weight is a quantity only for the per-kilo rate. If the account falls back to
            // another rate the line has one unit, since 120 kg would otherwise be charged as 120
            // units.
            line(s, 0, c, c == code ? qMax(1, weight / drops) : 1, 0);
        } else if (code == QLatin1String("T2")) {
            // One to three hours plus up to three quarters, so 1 to 3.75.
            const double hours = Between(r, 1, 3) + 0.25 * Between(r, 0, 3);
            const QString c = cu.offered(code);
            line(s, 0, c, c == code ? hours : 1, 0);
        } else {
            // The first drop carries the job's own rate. Further drops use STDD when the account
            // offers it, else the same rate again.
            const QString first = cu.offered(code);
            const QString added = cu.offers(QStringLiteral("STDD")) ? QStringLiteral("STDD") : first;
            line(s, 0, i == 0 ? first : added, 1, 0);
            // Tests the rate really used, not the one asked for, so an express job that fell back
            // to another rate gets no fuel line.
            if (first == QLatin1String("EXP") && i == 0 && cu.offers(QStringLiteral("FUEL")))
                line(s, 1, QStringLiteral("FUEL"), 1, 0);
        }
        // Extras of the drop: routing, geocoding and opening hours.
        pugi::xml_node se = extras.append_child("stop");
        Put(se, "index", i + 1);
        // Routed times are for jobs with a driver still at work; a completed job has its real
        // times on the stops.
        if (allocated && !completedAt) {
            eta += Between(r, 10, 35);
            Put(se, "routed_eta_time", isoAt(eta));
            Put(se, "routedTime", rowAt(eta));
        }
        Put(se, "geocode_confidence", Chance(r, 92) ? Between(r, 70, 100) : 0);
        if (Chance(r, 3))
            Put(se, "geocode_failed", QStringLiteral("True"));
        // Hours and minutes as one four-digit number: hour 16 and a second draw of 1 give 16 * 100
        // + 30 = 1630.
        if (Chance(r, 12))
            Put(se, "closingtime", QStringLiteral("%1").arg(Between(r, 15, 18) * 100 + 30 * r.bounded(2), 4, 10, QLatin1Char('0')));
        Put(se, "handletime", Between(r, 2, 10));
        Put(se, "da", Between(r, 5, 50));
    }
    // The pick-up's extras are made after those of the drops but put in front, so the list still
    // runs from index 0 upwards.
    pugi::xml_node pe = extras.prepend_child("stop");
    Put(pe, "index", 0);
    Put(pe, "geocode_confidence", Between(r, 80, 100));
    Put(pe, "handletime", Between(r, 2, 10));
    if (pickedAt)
        Put(pe, "scanpickup", isoAt(pickedAt));
    if (pickedAt && Chance(r, 10))
        Put(pe, "indepot", isoAt(pickedAt + 30));

    // Goods lines, notes and assets.
    if (perKilo || split || Chance(r, 8)) {
        pugi::xml_node g = b.append_child("goodsdetail");
        const double x = Between(r, 3, 12) / 10.0, y = Between(r, 3, 10) / 10.0, z = Between(r, 2, 10) / 10.0;
        Put(g, "line", 1);
        Put(g, "count", pieces);
        Put(g, "x", QString::number(x, 'f', 2));
        Put(g, "y", QString::number(y, 'f', 2));
        Put(g, "z", QString::number(z, 'f', 2));
        // Weight of a single piece, rounded down but at least 1; the volume below is for all the
        // pieces together.
        Put(g, "kg", qMax(1, weight / qMax(1, pieces)));
        Put(g, "volume", QString::number(x * y * z * pieces, 'f', 3));
        Put(g, "description", perKilo ? QStringLiteral("Cartons") : QStringLiteral("Pallets"));
        const bool dangerous = Chance(r, 15);
        Put(g, "dgclass", dangerous ? QStringLiteral("3") : QString());
        Put(g, "dgunnumber", dangerous ? QStringLiteral("1263") : QString());
        Put(g, "dgqty", dangerous ? QStringLiteral("20L") : QString());
    }
    QStringList noteCodes;
    if (Chance(r, 30)) {
        const bool call = Chance(r, 50);
        pugi::xml_node n = b.append_child("note");
        Put(n, "code", call ? QStringLiteral("CALL") : QStringLiteral("FRAG"));
        Put(n, "name", xml::Attr(b, "optr"));
        // Keeps the id below 1000000 and ending in 1: book 123456 gives 1234560, of which 234560
        // remains, plus 1.
        Put(n, "id", book * 10 % 1000000 + 1);
        Put(n, "index", 0);
        Put(n, "time", xml::Attr(b, "btime"));
        n.append_child(pugi::node_pcdata).set_value(call ? "Call the receiver before delivery." : "Goods are fragile.");
        // The code is kept for the extras too, where it is written as notelist.
        noteCodes << xml::Attr(n, "code");
    }
    // Shared and timed jobs get assets whenever the site has some. The test for an empty list
    // guards the draw by index below.
    if ((split || timed || Chance(r, 4)) && !site.assets.isEmpty()) {
        const int n = Between(r, 1, 2);
        QList<int> used;
        for (int i = 0; i < n; ++i) {
            const Asset &a = site.assets[r.bounded(int(site.assets.size()))];
            // A repeated asset is skipped rather than drawn again, so a job meant to have two may
            // end with one.
            if (used.contains(a.id))
                continue;
            used << a.id;
            pugi::xml_node e = b.append_child("asset");
            Put(e, "code", a.code);
            Put(e, "id", a.id);
            Put(e, "cat", a.cat);
        }
    }

    // What the booking does not carry.
    if (Chance(r, 8))
        Put(extras, "delay", 15 * Between(r, 1, 3));
    if (allocated && !completedAt && Chance(r, 10)) {
        Put(extras, "mstat", QStringLiteral("F"));
        // Every third finished job has been checked and costed already.
        if (book % 3 == 0)
            xml::SetAttr(b, "jobcosted", QStringLiteral("true"));
    }
    // The array ends with a terminating zero, so the draw covers just the seven letters before it.
    if (Chance(r, 6))
        Put(extras, "colour", QString(QLatin1Char(kColours[r.bounded(7)])));
    if (Chance(r, 5))
        Put(extras, "compliance", Chance(r, 50) ? QStringLiteral("1,3") : QStringLiteral("2"));
    if (!noteCodes.isEmpty())
        Put(extras, "notelist", noteCodes.join(QLatin1Char(',')));
    if (Chance(r, 5))
        Put(extras, "pri", QStringLiteral("True"));
    if (Chance(r, 3))
        Put(extras, "hlght", QStringLiteral("True"));
    if (Chance(r, 15))
        Put(extras, "finstr", Pick(r, kInstructions));
    if (Chance(r, 20))
        Put(extras, "tinstr", Pick(r, kInstructions));
    if (Chance(r, 25))
        Put(extras, "sms", QStringLiteral("04%1 %2 %3").arg(Between(r, 10, 99)).arg(Between(r, 100, 999)).arg(Between(r, 100, 999)));
    if (Chance(r, 30))
        Put(extras, "url", QStringLiteral("https://track.example.com/j/%1").arg(book));
    if (completedAt && Chance(r, 30))
        Put(extras, "mobilecompletetime", rowAt(completedAt));
    if (pickedAt && Chance(r, 20))
        Put(extras, "wtpu", Between(r, 5, 20));
    Put(extras, "cg", cu.company == 0 ? QStringLiteral("METRO") : QStringLiteral("REGIONAL"));
}

// The shares are weights and need not add up to 100; a negative one counts as 0. With shares 2, 1,
// 1 and a draw of 2, the first leaves 0 and the second -1, so the second state is chosen. If no
// share is above 0 the result is Unallocated and nothing is drawn.
JobGenerator::State PickState(QRandomGenerator &r, const int (&shares)[JobGenerator::StateCount])
{
    int total = 0;
    for (int s : shares)
        total += qMax(0, s);
    if (total <= 0)
        return JobGenerator::Unallocated;
    int v = r.bounded(total);
    for (int i = 0; i < JobGenerator::StateCount; ++i) {
        v -= qMax(0, shares[i]);
        if (v < 0)
            return JobGenerator::State(i);
    }
    return JobGenerator::Unallocated;
}

// The minute of the day from which the job times are laid out. A day still to come is seen as at
// 06:00 and a past one as at 18:00, which leaves its jobs room before and after.
int NowMinute(const QDateTime &now, const QDate &date)
{
    if (now.date() == date)
        return now.time().hour() * 60 + now.time().minute();
    return now.date() < date ? 6 * 60 : 18 * 60;
}

} // namespace

namespace JobGenerator {

Result Generate(ServerContext &server, const Options &o)
{
    Result res;
    if (o.count <= 0)
        return res;
    const QDateTime now = o.now.isValid() ? o.now : QDateTime::currentDateTime();
    const int day = o.dayNumber > 0 ? o.dayNumber : JobStore::DayNumberFromDDMMYYYY(now.toString(QStringLiteral("ddMMyyyy")));
    // A day number is the years since 1900, then month and day with two digits each: 1260305 is
    // split into 2026, 3 and 5.
    const QDate date(day / 10000 + 1900, (day / 100) % 100, day % 100);
    const int first = o.firstBook > 0 ? o.firstBook : JobStore::NextBookNumber(server);
    // Limited to the batch size, so the numbering below stays without gaps.
    const int advanced = std::clamp(o.advanced, 0, o.count);
    const Site site = LoadSite(server);
    QRandomGenerator r(o.seed);
    Maker maker(r, site, date, NowMinute(now, date), o.drivers, o.driver);

    server.db.exec(QStringLiteral("BEGIN"));
    {
        // The inner block ends before the COMMIT so that the destructor's write of the stop
        // counter belongs to the same transaction as the jobs that used the ids.
        StopIds ids(server);
        for (int i = 0; i < o.count; ++i) {
            const bool adv = i < advanced;
            // Advance jobs come first and take the numbers just below first. With first at 1000
            // and three of them, they get 997 to 999 and the next job gets 1000.
            const int book = adv ? first - advanced + i : first + i - advanced;
            pugi::xml_document doc;
            pugi::xml_node b = doc.append_child("booking");
            pugi::xml_document extrasDoc;
            pugi::xml_node extras = extrasDoc.append_child("extras");
            const State state = PickState(r, o.shares);
            maker.make(book, day, state, adv, ids, b, extras);
            // Must follow make, whose flags, operator and times it reads, and come before the
            // booking is stored.
            MarkForLateJobs(i, state, b);
            JobRows::StoreAndPublish(server, book, day, b, extras);
            if (i == 0)
                res.first = book;
            res.last = book;
            ++res.count;
        }
    }
    server.db.exec(QStringLiteral("COMMIT"));
    return res;
}

// Books one unallocated job for the present moment and returns its number. make lays the times out
// at random, so the booking and ready times are replaced afterwards.
int BookOne(ServerContext &server, quint32 seed, int drivers)
{
    const QDateTime now = QDateTime::currentDateTime();
    const int day = JobStore::DayNumberFromDDMMYYYY(now.toString(QStringLiteral("ddMMyyyy")));
    const int book = JobStore::NextBookNumber(server);
    const Site site = LoadSite(server);
    QRandomGenerator r(seed);
    Maker maker(r, site, now.date(), NowMinute(now, now.date()), drivers);
    pugi::xml_document doc;
    pugi::xml_node b = doc.append_child("booking");
    pugi::xml_document extrasDoc;
    pugi::xml_node extras = extrasDoc.append_child("extras");
    {
        // The block ends here so that the stop counter is written back before the job is
        // published.
        StopIds ids(server);
        maker.make(book, day, Unallocated, false, ids, b, extras);
    }
    // A job booked now is ready a little later.
    const QDateTime ready = now.addSecs(60 * Between(r, 10, 60));
    // Near midnight the new ready time could fall on the next day; the one from make, which is
    // held within the day, is then kept.
    if (ready.date() == now.date())
        xml::SetAttr(b, "reqtime", JobRows::StoredTime(ready));
    // SetAttr is needed here because make has already written a booking time, and Put would add a
    // second one.
    xml::SetAttr(b, "btime", JobRows::StoredTime(now));
    JobRows::StoreAndPublish(server, book, day, b, extras);
    return book;
}

} // namespace JobGenerator

// The test server's live job lists "joblist" and "complete", end to end over
// the list-push link: the rows built from stored jobs, the demo day, moves
// between the lists on every job change, and the job-list test controls.
#include "DayNumbers.h"
#include "ListPeer.h"
#include "PushMark.h"
#include "ServerFixture.h"

#include "core/ShellServices.h"
#include "core/TDListComms.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Row
{
    int func = 0;
    QString list;
    QMap<QString, QString> attrs;
    QStringList children;                 // child element names
    QList<QMap<QString, QString>> kids;   // their attributes
    int bytes = 0;

    QString operator[](const char *name) const { return attrs.value(QString::fromLatin1(name)); }
    int num(const char *name) const { return attrs.value(QString::fromLatin1(name)).toInt(); }
    QString key() const { return (*this)["book"] + QLatin1Char('/') + (*this)["bday"]; }
};

Row ReadRow(int func, const QString &list, pugi::xml_node item)
{
    Row r;
    r.func = func;
    r.list = list;
    const pugi::xml_node row = item.first_child();
    std::ostringstream os;
    row.print(os, "", pugi::format_raw);
    r.bytes = int(os.str().size());
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute())
        r.attrs.insert(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        r.children << QString::fromUtf8(c.name());
        QMap<QString, QString> m;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
            m.insert(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
        r.kids << m;
    }
    return r;
}

QString TodayText(const char *format)
{
    return QDate::currentDate().toString(QString::fromLatin1(format));
}

class JobListServerTest : public ServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server && server->running());
        ShellServices.clear();
        PointAtServer();
        ShellServices.onListReconnect = [] { return false; };
        ASSERT_TRUE(server->control("<listdrop/>"));
    }
    void TearDown() override
    {
        comms.reset();
        ShellServices.clear();
    }

    // Subscribes both job lists with a replay and waits for both replays.
    void Subscribe()
    {
        auto handler = [this](const QString &list) {
            return [this, list](int func, pugi::xml_node item, int) {
                if (func == 3)
                    ++refreshing[list];
                else if (func == 4)
                    ++refreshed[list];
                else if (func == 0 || func == 1)
                    rows.push_back(ReadRow(func, list, item));
                else
                    others.push_back(func);
            };
        };
        comms->RegisterList("joblist", handler("joblist"), true);
        comms->RegisterList("complete", handler("complete"), true);
        comms->StartComms();
        ASSERT_TRUE(ListPeer::WaitWhileComing(
            [&] { return refreshed.value("joblist") == 1 && refreshed.value("complete") == 1; },
            [&] { return qint64(rows.size()); }));
    }
    // Rows seen for one job, in order.
    QList<Row> Seen(int book, int day) const
    {
        QList<Row> out;
        const QString key = QStringLiteral("%1/%2").arg(book).arg(day);
        for (const Row &r : rows)
            if (r.key() == key)
                out << r;
        return out;
    }
    // The last row seen for a job on an Insert.
    Row Inserted(int book, int day) const
    {
        Row found;
        for (const Row &r : Seen(book, day))
            if (r.func == 0)
                found = r;
        return found;
    }
    int Count(const QString &sql) { return server->query(sql).value(0).value(0).toInt(); }

    std::unique_ptr<TDListComms> comms = std::make_unique<TDListComms>();
    std::vector<Row> rows;
    std::vector<int> others;
    QMap<QString, int> refreshing, refreshed;
};

// Runs first: the state is the demo day as the server made it at start.
TEST_F(JobListServerTest, DemoDayLooksLikeABusyDayOfEveryKind)
{
    Subscribe();
    const int today = TodayDayNumber();
    const int stored = Count("SELECT count(*) FROM bookings");
    ASSERT_EQ(int(rows.size()), stored);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM bookings WHERE bday=%1 AND book BETWEEN 99990 AND 100300")
                        .arg(today)),
              250);

    QMap<QString, int> kinds;
    QList<int> books;
    for (const Row &r : rows) {
        if (r.num("bday") != today) {
            // Work booked ahead for the coming days (demojobs "ahead"): unallocated.
            EXPECT_GT(r.num("bday"), today) << r.key().toStdString();
            EXPECT_EQ(r.num("driver"), 0) << r.key().toStdString();
            continue;
        }
        const bool done = !r["timec"].isEmpty();
        EXPECT_EQ(r.list, done ? "complete" : "joblist") << r.key().toStdString();
        const int drno = r.num("driver");
        EXPECT_TRUE(drno >= 0 && drno <= 60);
        // display numbers come from the driver file (7 shows as "007", 31 as "A12")
        EXPECT_EQ(r["despno"].isEmpty(), drno == 0) << r.key().toStdString();
        if (drno == 7 || drno == 31) {
            EXPECT_EQ(r["despno"], drno == 7 ? "007" : "A12");
        }
        if (r.num("book") >= 99990 && r.num("book") < 100300)
            books << r.num("book");
        if (done)
            ++kinds["completed"];
        else if (drno == 0)
            ++kinds["unallocated"];
        else if (r["timea"].isEmpty())
            ++kinds["preallocated"];
        else if (r["timep"].isEmpty())
            ++kinds["allocated"];
        else
            ++kinds["pickedup"];
        if (r["mstat"] == "F")
            ++kinds["F"];
        if (r["box"] == "B")
            ++kinds["B"];
        if (r["bflags"].contains('D') && drno > 0 && !r["timea"].isEmpty())
            ++kinds["D"];
        if (r.children.contains("asset"))
            ++kinds["asset"];
        if (r.children.size() - r.children.count("asset") >= 3)
            ++kinds["multileg"];
        if (r.num("mdrno1") > 0)
            ++kinds["multidriver"];
        if (r["adv"] == "1") {
            ++kinds["advanced"];
            if (r.num("book") < 100001)
                ++kinds["advancedbelow"];
        }
        for (const auto &kid : r.kids)
            if (!kid.value("routed_eta_time").isEmpty()) {
                ++kinds["routed"];
                break;
            }
    }
    for (const char *k : {"completed", "unallocated", "preallocated", "allocated", "pickedup", "F", "B", "D", "asset",
                          "multileg", "multidriver", "advancedbelow", "routed"})
        EXPECT_GE(kinds.value(k), 2) << k;
    EXPECT_GT(kinds.value("completed"), 30);
    EXPECT_GT(kinds.value("unallocated"), 20);
    // numbered from the site's first booking number, a few advanced ones below it
    std::sort(books.begin(), books.end());
    ASSERT_FALSE(books.isEmpty());
    EXPECT_EQ(books.first(), 99995);
    EXPECT_EQ(books.last(), 100244);
    EXPECT_EQ(books.size(), 250);
    EXPECT_EQ(refreshing.value("joblist"), 1);
}

// A stored booking's row, attribute by attribute: the split hourly job and
// the dimensioned freight job of the demo bookings.
TEST_F(JobListServerTest, RowOfAStoredBookingCarriesEveryAttribute)
{
    Subscribe();
    const int day = TodayDayNumber();
    const QString d = TodayText("ddMMyyyy");
    const Row split = Inserted(1003, day);
    ASSERT_EQ(split.num("book"), 1003);
    EXPECT_EQ(split.list, "joblist");

    const QStringList rowNames = {
        "ready", "timesup", "delay", "timeap", "timep", "pu", "dp", "fromp", "top", "timeb", "timea", "timec",
        "mobilecompletetime", "qty", "podt", "podname", "book", "bday", "driver", "driver2", "despno", "despno2",
        "url", "mdrno1", "mdrno2", "mdrno3", "mdrno4", "mdrno5", "manid", "manseq", "mandws", "mandwf",
        "manifest_mod", "pri", "hlght", "sa", "colour", "company", "remoteId", "remoteSite", "froms", "fromstate",
        "tos", "tostate", "client", "connote", "cname", "serv", "basis", "serv0", "serv1", "serv2", "serv3", "serv4",
        "bflags", "fname", "faddr", "finstr", "tname", "taddr", "tinstr", "userno", "cref1", "cref2", "caller",
        "cref4", "despnote", "brand", "vehicle", "sms", "dg", "lineinfo", "remotebook", "adv", "vemo", "vemolsc",
        "toDepot", "pcs", "wgt", "dwgt", "vol", "sd1", "sd2", "sd3", "pickupbat", "deliverbat", "mstat", "pay",
        "chg", "box", "boxno", "dgclass", "compliance", "cg", "notelist", "gst", "levy", "levygst", "dlevy",
        "wtpu", "wtdel", "cubeX", "cubeY", "cubeZ", "cube2X", "cube2Y", "cube2Z"};
    const QStringList stopNames = {"sub", "name", "addr", "addr2", "timead", "timeld", "timeap", "timep", "subno",
                                   "pcode", "stopid", "routedTime", "lat", "long", "handletime", "handletimemod",
                                   "routed_eta_time", "geocode_confidence", "geocode_failed", "closingtime",
                                   "indepot", "scanpickup", "da", "manifest_mod"};
    for (const QString &n : rowNames)
        EXPECT_TRUE(split.attrs.contains(n)) << n.toStdString();
    ASSERT_EQ(split.kids.size(), 2);
    for (const auto &stop : split.kids)
        for (const QString &n : stopNames)
            EXPECT_TRUE(stop.contains(n)) << n.toStdString();

    const QList<std::pair<const char *, QString>> expected = {
        {"ready", d + "070000"}, {"timeb", d + "060000"}, {"timea", d + "061000"}, {"timeap", d + "065500"},
        {"timep", d + "070500"}, {"timec", ""}, {"bday", QString::number(day)}, {"driver", "12"}, {"driver2", "15"},
        {"mdrno1", "21"}, {"mdrno2", "0"}, {"serv", "HR"}, {"basis", "H"}, {"serv0", ""}, {"qty", "180"},
        {"timesup", "480"}, {"chg", "39000"}, {"pay", "27300"}, {"gst", "3900"}, {"levy", "250"}, {"levygst", "25"},
        {"pcs", "40"}, {"wgt", "900"}, {"vol", "3"}, {"dwgt", "750"}, {"pu", "32"}, {"dp", "17"}, {"fromp", "3175"},
        {"top", "3043"}, {"froms", "Dandenong South"}, {"fromstate", "VIC"}, {"tos", "Tullamarine"},
        {"fname", "Acme Engineering"}, {"faddr", "Dock 3"}, {"tname", "Koru Freight Forwarding"},
        {"taddr", "Unit 2, 5 Airport Drive"}, {"client", "ACME"}, {"cname", "Acme Engineering Pty Ltd"},
        {"cref1", "PO-4411"}, {"cref2", "CC-200 Stores"}, {"caller", "Dock office"}, {"vehicle", "1T"},
        {"sa", "1"}, {"company", "0"}, {"adv", "0"}, {"pri", "False"}, {"manifest_mod", "False"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(split[name], value) << name;
    const auto &pickup = split.kids[0];
    EXPECT_EQ(split.children, (QStringList{"pickup", "drop"}));
    EXPECT_EQ(pickup.value("stopid"), "5021");
    EXPECT_EQ(pickup.value("timep"), d + "070500");
    EXPECT_EQ(pickup.value("timeap"), d + "065500");
    EXPECT_EQ(split.kids[1].value("stopid"), "5022");
    EXPECT_EQ(split.kids[1].value("timead"), d + "094000"); // its "arrivestop" stop time
    EXPECT_EQ(split.kids[1].value("geocode_failed"), "False");

    // assets first, then the stops; the tracking link of its note; goods sizes
    const Row freight = Inserted(1004, day);
    ASSERT_GE(freight.children.size(), 5);
    EXPECT_EQ(freight.children.mid(0, 3), (QStringList{"asset", "asset", "asset"}));
    EXPECT_EQ(freight.kids[0].value("id"), "11");
    EXPECT_EQ(freight.kids[1].value("id"), "14");
    EXPECT_EQ(freight.kids[3].value("stopid"), "5031");
    EXPECT_EQ(freight["url"], "https://track.example.com/j/1004");
    EXPECT_EQ(freight["dgclass"], "3");
    EXPECT_EQ(freight["cubeX"], "120");
    EXPECT_EQ(freight["cube2Z"], "30");
    EXPECT_EQ(freight["cref4"], "Bay 7");
    EXPECT_EQ(freight["serv"], "KG");
    EXPECT_EQ(freight["basis"], "E");
    EXPECT_EQ(freight["qty"], "250");

    // the fixed-price job: the booking's "F" flag goes into the row's flags
    EXPECT_EQ(Inserted(1005, day)["bflags"], "F");
}

// Extras kept beside a booking replace what the booking gives; closing time
// hhmm, routed and depot times as yyyy-mm-dd hh:nn:ss.
TEST_F(JobListServerTest, ExtrasOfAGeneratedJob)
{
    Subscribe();
    rows.clear();
    ASSERT_TRUE(server->control("<generatejobs count=\"1\" seed=\"5\" first=\"300001\" unallocated=\"0\" "
                                "preallocated=\"0\" allocated=\"0\" pickedup=\"1\" completed=\"0\"/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !Seen(300001, TodayDayNumber()).isEmpty(); }));
    const int day = TodayDayNumber();
    ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"300001\" bday=\"%1\" delay=\"25\" mstat=\"F\" "
                                               "colour=\"R\" compliance=\"4,x,7\" notelist=\"CALL,FRAG\" "
                                               "timesup=\"5000\"><stop index=\"1\" closingtime=\"1730\" "
                                               "routed_eta_time=\"2026-12-12 10:15:00\" indepot=\"2026-12-12 "
                                               "09:00:05\"/></jobextras>")
                                    .arg(day)));
    // published again in its place
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Inserted(300001, day)["colour"] == "R"; }));
    EXPECT_EQ(Seen(300001, day).size(), 2);
    EXPECT_EQ(Inserted(300001, day).list, "joblist");
    EXPECT_FALSE(server->control("<jobextras book=\"1\" bday=\"1\" chg=\"1\"/>"));
    ASSERT_TRUE(server->control(QStringLiteral("<completejob book=\"300001\" bday=\"%1\" time=\"%2\"/>")
                                    .arg(day).arg(TodayText("yyyyMMdd") + "153000")));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Inserted(300001, day).list == "complete"; }));
    const Row r = Inserted(300001, day);
    EXPECT_EQ(r["delay"], "25");
    EXPECT_EQ(r["mstat"], "F");
    EXPECT_EQ(r["colour"], "R");
    EXPECT_EQ(r["compliance"], "4,x,7");
    EXPECT_EQ(r["notelist"], "CALL,FRAG");
    EXPECT_EQ(r["timesup"], "5000");
    EXPECT_EQ(r["timec"], TodayText("ddMMyyyy") + "153000");
    ASSERT_GE(r.kids.size(), 2);
    const auto &drop = r.kids[r.children.indexOf("drop")];
    EXPECT_EQ(drop.value("closingtime"), "1730");
    EXPECT_EQ(drop.value("routed_eta_time"), "2026-12-12 10:15:00");
    EXPECT_EQ(drop.value("indepot"), "2026-12-12 09:00:05");
    EXPECT_FALSE(drop.value("timeld").isEmpty()); // delivered when the job was completed
}

// A job moves between the lists as it changes: booked, completed, deleted.
TEST_F(JobListServerTest, JobsMoveBetweenTheListsAsTheyChange)
{
    Subscribe();
    rows.clear();
    const int day = TodayDayNumber();
    // a booking from a console: a new row on "joblist"
    const QString reply = server->request(
        "booking", QStringLiteral("<qiv><booking command=\"ADD\" bday=\"%1\" operator=\"tom\" cust=\"BLUE\" "
                                  "caller=\"Tom\"><puaddress subno=\"5\">Bluegum Florists\n4/88 Brunswick Street"
                                  "</puaddress><stopaddress subno=\"1\" stopno=\"1\" pieces=\"1\" weight=\"2\">"
                                  "Town Hall\n90 Swanston Street<service servno=\"0\" code=\"STD\" units=\"1\" "
                                  "fee=\"1850\" gst=\"185\" dpay=\"1202\"/></stopaddress></booking></qiv>")
                       .arg(TodayText("ddMMyyyy")));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(reply.toUtf8().constData()));
    const int book = doc.document_element().child("booking").attribute("book").as_int();
    ASSERT_GT(book, 0);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !Seen(book, day).isEmpty(); }));
    Row r = Inserted(book, day);
    EXPECT_EQ(r.list, "joblist");
    EXPECT_EQ(r["client"], "BLUE");
    EXPECT_EQ(r["serv"], "STD");
    EXPECT_EQ(r["timesup"], "180");
    EXPECT_EQ(r["froms"], "Fitzroy");
    EXPECT_EQ(r["tname"], "Town Hall");
    EXPECT_EQ(r["chg"], "1850");
    EXPECT_EQ(r["pay"], "1202");

    // completed: off "joblist" (Delete), onto "complete" (Insert)
    ASSERT_TRUE(server->control(QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(day)));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Seen(book, day).size() == 3; }));
    QList<Row> seen = Seen(book, day);
    EXPECT_EQ(seen[1].func, 1);
    EXPECT_EQ(seen[1].list, "joblist");
    EXPECT_EQ(seen[2].func, 0);
    EXPECT_EQ(seen[2].list, "complete");
    EXPECT_FALSE(seen[2]["timec"].isEmpty());
    EXPECT_FALSE(seen[2]["timep"].isEmpty());
    EXPECT_EQ(seen[2]["podname"], "Signed");

    // deleted: off "complete"; the store forgets it
    ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(TodayText("ddMMyyyy"))));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Seen(book, day).size() == 4; }));
    EXPECT_EQ(Seen(book, day)[3].func, 1);
    EXPECT_EQ(Seen(book, day)[3].list, "complete");
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM bookings WHERE book=%1").arg(book)), 0);

    // unknown jobs are refused, and nothing is pushed for them
    EXPECT_FALSE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(day)));
    EXPECT_FALSE(server->control(QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(day)));
    ASSERT_TRUE(PushedUpToAMark(*comms, *server));
    EXPECT_EQ(Seen(book, day).size(), 4);
    EXPECT_TRUE(others.empty());
}

TEST_F(JobListServerTest, GenerateJobsStoresAndPublishesThem)
{
    Subscribe();
    rows.clear();
    const QString reply = server->request(
        "testcontrol", QStringLiteral("<qiv><generatejobs count=\"400\" seed=\"42\" first=\"400001\" "
                                      "unallocated=\"1\" preallocated=\"1\" allocated=\"1\" pickedup=\"1\" "
                                      "completed=\"1\"/></qiv>"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(reply.toUtf8().constData()));
    const pugi::xml_node g = doc.document_element().child("generatejobs");
    EXPECT_EQ(g.attribute("count").as_int(), 400);
    EXPECT_EQ(g.attribute("first").as_int(), 400001);
    EXPECT_EQ(g.attribute("last").as_int(), 400400);
    ASSERT_TRUE(ListPeer::WaitWhileComing([&] { return rows.size() == 400; }, [&] { return qint64(rows.size()); }));
    int completed = 0;
    std::vector<int> sizes;
    for (const Row &r : rows) {
        EXPECT_EQ(r.func, 0);
        completed += r.list == "complete";
        sizes.push_back(r.bytes);
    }
    EXPECT_GT(completed, 40);
    EXPECT_LT(completed, 120);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_GT(sizes[sizes.size() / 2], 1000);
    EXPECT_LT(sizes[sizes.size() / 2], 4000);
    EXPECT_EQ(Count("SELECT count(*) FROM bookings WHERE book BETWEEN 400001 AND 400400"), 400);

    // the same seed makes the same jobs
    const std::vector<Row> first = rows;
    rows.clear();
    ASSERT_TRUE(server->control("<generatejobs count=\"3\" seed=\"42\" first=\"410001\" unallocated=\"1\" "
                                "preallocated=\"1\" allocated=\"1\" pickedup=\"1\" completed=\"1\"/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return rows.size() == 3; }));
    // Ready times count from the minute the jobs are made: the same once the
    // minutes that passed between the two runs are taken off.
    auto ready = [](const Row &r) { return QDateTime::fromString(r["ready"], QStringLiteral("ddMMyyyyhhmmss")); };
    const qint64 shift = ready(first[0]).secsTo(ready(rows[0]));
    EXPECT_GE(shift, 0);
    EXPECT_EQ(shift % 60, 0);
    for (int i = 0; i < 3; ++i) {
        for (const char *name : {"cname", "taddr", "chg", "driver", "serv"})
            EXPECT_EQ(rows[size_t(i)][name], first[size_t(i)][name]) << name;
        ASSERT_TRUE(ready(rows[size_t(i)]).isValid());
        EXPECT_EQ(ready(first[size_t(i)]).secsTo(ready(rows[size_t(i)])), shift);
    }

    // only unallocated jobs when only that share is given
    rows.clear();
    ASSERT_TRUE(server->control("<generatejobs count=\"20\" seed=\"1\" first=\"420001\" unallocated=\"1\" "
                                "preallocated=\"0\" allocated=\"0\" pickedup=\"0\" completed=\"0\"/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return rows.size() == 20; }));
    for (const Row &r : rows) {
        EXPECT_EQ(r.list, "joblist");
        EXPECT_EQ(r["driver"], "0");
        EXPECT_EQ(r["timea"], "");
    }
    EXPECT_FALSE(server->control("<generatejobs count=\"0\"/>"));
}

// Every line of a generated job is priced by a rate its account offers: the
// set-time and job-modify windows refuse any other ("Failed to find this
// rate."), so a job carrying one could not be edited. The accounts offering
// only a few rates (one of them only "STD") get no per-kilo, timed or hourly
// line, no added-drop or fuel charge they lack.
TEST_F(JobListServerTest, GeneratedLinesArePricedByRatesTheirAccountOffers)
{
    ASSERT_TRUE(server->control("<generatejobs count=\"600\" seed=\"77\" first=\"430001\" unallocated=\"1\" "
                                "preallocated=\"1\" allocated=\"1\" pickedup=\"1\" completed=\"1\"/>"));
    QMap<QString, QStringList> offered;
    for (const QStringList &row : server->query(QStringLiteral("SELECT clno, xml FROM customers"))) {
        pugi::xml_document c;
        ASSERT_TRUE(c.load_string(row.value(1).toUtf8().constData()));
        QStringList codes;
        for (pugi::xml_node r : c.document_element().child("rates").children("rate"))
            codes << QString::fromUtf8(r.attribute("code").value()).toUpper();
        offered.insert(row.value(0).toUpper(), codes);
    }
    int lines = 0;
    QMap<QString, int> byCode;
    QSet<QString> accounts;
    for (const QStringList &row :
         server->query(QStringLiteral("SELECT xml FROM bookings WHERE book BETWEEN 430001 AND 430600"))) {
        pugi::xml_document b;
        ASSERT_TRUE(b.load_string(row.value(0).toUtf8().constData()));
        const QString cust = QString::fromUtf8(b.document_element().attribute("cust").value()).toUpper();
        ASSERT_TRUE(offered.contains(cust)) << cust.toStdString();
        accounts << cust;
        for (pugi::xml_node stop : b.document_element().children())
            for (pugi::xml_node line : stop.children("service")) {
                const QString code = QString::fromUtf8(line.attribute("code").value()).toUpper();
                ++lines;
                ++byCode[code];
                if (!offered.value(cust).isEmpty()) {
                    EXPECT_TRUE(offered.value(cust).contains(code))
                        << cust.toStdString() << " does not offer " << code.toStdString();
                }
            }
    }
    EXPECT_GT(lines, 600);
    EXPECT_GE(accounts.size(), 4);
    // the day still has work of every kind
    for (const char *code : {"STD", "EXP", "KG", "T2", "HR", "STDD", "FUEL"})
        EXPECT_GT(byCode.value(QString::fromLatin1(code)), 0) << code;
}

// Runs last in its suite: it empties the store.
TEST_F(JobListServerTest, DeletingEveryJobEmptiesBothLists)
{
    Subscribe();
    const int held = int(rows.size());
    ASSERT_GT(held, 250);
    rows.clear();
    const QString reply = server->request("testcontrol", "<qiv><deletejob all=\"true\"/></qiv>");
    EXPECT_TRUE(reply.contains(QStringLiteral("count=\"%1\"").arg(held))) << reply.toStdString();
    ASSERT_TRUE(ListPeer::WaitWhileComing([&] { return int(rows.size()) == held; }, [&] { return qint64(rows.size()); }));
    for (const Row &r : rows)
        EXPECT_EQ(r.func, 1);
    EXPECT_EQ(Count("SELECT count(*) FROM bookings"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM jobextras"), 0);

    // a fresh subscriber is replayed two empty lists
    comms.reset();
    comms = std::make_unique<TDListComms>();
    rows.clear();
    refreshed.clear();
    Subscribe();
    EXPECT_TRUE(rows.empty());
}

// Starts the test server's live demo on free ports, points the list link at
// it (no reconnection) and gives the port it takes requests on.
void StartLiveDemo(TestServer &live, const char *stepMs = "60")
{
    ASSERT_TRUE(live.startLive({QStringLiteral("--live-step"), QString::fromLatin1(stepMs)}))
        << live.errorText().toStdString();
    ServerAddress = live.address();
    ServerIPVersion = 4;
    FIPMPort = QString::number(live.listPort());
    ShellServices.clear();
    ShellServices.onListReconnect = [] { return false; };
}

// The live demo: started on its own (never with --test), it moves jobs on
// and books new ones, and every change reaches the lists' subscribers.
TEST(JobListLiveDemoTest, LiveModeMovesJobsAndBooksNewOnes)
{
    QProcess refused;
    refused.start(DefaultTestServerProgram(), {"--live", "--test", "--request-port", "0", "--list-port", "0", "--web-port", "0"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);

    TestServer live;
    ASSERT_NO_FATAL_FAILURE(StartLiveDemo(live));

    std::vector<Row> seen;
    auto rec = [&](const QString &list) {
        return [&seen, list](int func, pugi::xml_node item, int) {
            if (func == 0 || func == 1)
                seen.push_back(ReadRow(func, list, item));
        };
    };
    {
        TDListComms comms;
        comms.RegisterList("joblist", rec("joblist"), false);
        comms.RegisterList("complete", rec("complete"), false);
        comms.StartComms();
        auto completed = [&] {
            return std::any_of(seen.begin(), seen.end(), [](const Row &r) {
                return r.func == 0 && r.list == "complete" && !r["timec"].isEmpty();
            });
        };
        auto booked = [&] {
            return std::any_of(seen.begin(), seen.end(), [](const Row &r) {
                return r.func == 0 && r.list == "joblist" && r.num("book") > 100244 && r["driver"] == "0";
            });
        };
        auto allocated = [&] {
            return std::any_of(seen.begin(), seen.end(), [](const Row &r) {
                return r.func == 0 && r.list == "joblist" && r.num("driver") > 0 && !r["timea"].isEmpty();
            });
        };
        // Waited for by the demo's moves, not by the clock: the moves go on
        // at the server's pace, and some five hundred of them after the
        // replay hold every kind many times over.
        EXPECT_TRUE(ListPeer::WaitWhileComing([&] { return (completed() && booked() && allocated()) || seen.size() >= 1000; },
                                              [&] { return qint64(seen.size()); }));
        EXPECT_TRUE(completed() && booked() && allocated()) << seen.size() << " rows";
        comms.FinishComms();
    }
    ShellServices.clear();
    EXPECT_TRUE(live.stop()) << live.errorText().toStdString();
}

// A job on a manifest goes to a driver with its manifest, from the
// builder: the live demo moves every other job on but never hands a job of
// a manifest nobody drives to a driver of its own (the builder's active
// manifests then listed a driverless run with jobs on three drivers). The
// demo project's jobs (1464, 1465, 1466) are planned work and stay as
// booked.
TEST(JobListLiveDemoTest, JobsOfAManifestNobodyDrivesAndProjectJobsStayAsBooked)
{
    TestServer live;
    ASSERT_NO_FATAL_FAILURE(StartLiveDemo(live, "15"));
    int refreshed = 0;
    QSet<QString> onIdleManifest;
    int moves = 0;
    QStringList handedOut, projectMoved;
    qint64 handled = 0;
    {
        TDListComms comms;
        comms.RegisterList("joblist", [&](int func, pugi::xml_node item, int) {
            ++handled;
            if (func == 4) {
                ++refreshed;
                return;
            }
            if (func != 0)
                return;
            const Row r = ReadRow(func, QStringLiteral("joblist"), item);
            if (refreshed == 0) {
                if (r.num("manid") > 0 && r.num("driver") == 0)
                    onIdleManifest.insert(r.key());
                return;
            }
            ++moves;
            if (onIdleManifest.contains(r.key()) && r.num("driver") > 0)
                handedOut << r.key();
            if (r.num("book") >= 1464 && r.num("book") <= 1466)
                projectMoved << r.key();
        }, false);
        comms.StartComms();
        EXPECT_TRUE(ListPeer::WaitWhileComing([&] { return moves >= 250; }, [&] { return handled; })) << moves;
        comms.FinishComms();
    }
    ShellServices.clear();
    EXPECT_TRUE(live.stop()) << live.errorText().toStdString();
    EXPECT_FALSE(onIdleManifest.isEmpty());
    EXPECT_TRUE(handedOut.isEmpty()) << handedOut.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(projectMoved.isEmpty()) << projectMoved.join(QLatin1Char(' ')).toStdString();
}

// The live demo's jobs join their drivers' message logs as they move on: a
// job it allocates is logged as sent to the driver (by "live"), and a job
// it completes as delivered, reported by the driver, on the day the driver
// details window asks for.
TEST(JobListLiveDemoTest, LiveJobsJoinTheirDriversMessageLog)
{
    TestServer live;
    ASSERT_NO_FATAL_FAILURE(StartLiveDemo(live));

    // Rows inserted after both lists' first refresh are the live demo's moves.
    int refreshed = 0;
    QSet<QString> allocatedAtStart;
    std::vector<Row> moves;
    qint64 handled = 0;
    auto rec = [&](const QString &list) {
        return [&, list](int func, pugi::xml_node item, int) {
            ++handled;
            if (func == 4) {
                ++refreshed;
            } else if (func == 0) {
                const Row r = ReadRow(func, list, item);
                if (refreshed < 2) {
                    if (!r["timea"].isEmpty())
                        allocatedAtStart.insert(r.key());
                } else {
                    moves.push_back(r);
                }
            }
        };
    };
    Row sent, delivered;
    {
        TDListComms comms;
        comms.RegisterList("joblist", rec("joblist"), false);
        comms.RegisterList("complete", rec("complete"), false);
        comms.StartComms();
        // At the server's pace, as long as its moves keep coming, up to five
        // hundred of them.
        const auto found = [&] {
            for (const Row &r : moves) {
                if (r.list == "joblist" && r.num("driver") > 0 && !r["timea"].isEmpty() && r["timep"].isEmpty()
                    && !allocatedAtStart.contains(r.key()) && sent.attrs.isEmpty())
                    sent = r;
                if (r.list == "complete" && r.num("driver") > 0 && delivered.attrs.isEmpty())
                    delivered = r;
            }
            return !sent.attrs.isEmpty() && !delivered.attrs.isEmpty();
        };
        EXPECT_TRUE(ListPeer::WaitWhileComing([&] { return found() || moves.size() >= 500; },
                                              [&] { return handled; }));
        EXPECT_TRUE(found()) << moves.size() << " moves";
        comms.FinishComms();
    }
    ShellServices.clear();

    // The driver's log of today, as the driver details window asks for it.
    const auto log = [&](int drno) {
        const QByteArray reply = live.request(QStringLiteral("despatch"),
                                              QStringLiteral("<qiv><mobmess command=\"list\" drno=\"%1\" bday=\"%2\"/></qiv>")
                                                  .arg(drno)
                                                  .arg(TodayDayNumber()))
                                     .toUtf8();
        EXPECT_TRUE(reply.contains("</qiv>"));
        std::vector<Row> out;
        pugi::xml_document doc;
        if (doc.load_string(reply.mid(reply.indexOf("<qiv")).constData()))
            for (pugi::xml_node e : doc.document_element().first_child().children()) {
                Row r;
                for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
                    r.attrs.insert(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
                r.attrs.insert(QStringLiteral("text"), QString::fromUtf8(e.text().get()));
                out.push_back(r);
            }
        return out;
    };
    const auto find = [](const std::vector<Row> &entries, int book, int fromdrno) {
        for (const Row &e : entries)
            if (e.num("book") == book && e.num("fromdrno") == fromdrno && e.num("bday") == TodayDayNumber())
                return e;
        return Row();
    };
    if (!sent.attrs.isEmpty()) {
        SCOPED_TRACE(sent.key().toStdString());
        const Row e = find(log(sent.num("driver")), sent.num("book"), 0);
        EXPECT_EQ(e["optr"], QStringLiteral("live"));
        EXPECT_TRUE(e["text"].startsWith(QStringLiteral("Job %1: ").arg(sent.num("book")))) << e["text"].toStdString();
    }
    if (!delivered.attrs.isEmpty()) {
        SCOPED_TRACE(delivered.key().toStdString());
        const std::vector<Row> entries = log(delivered.num("driver"));
        bool found = false;
        for (const Row &e : entries)
            found = found || (e.num("book") == delivered.num("book") && e.num("fromdrno") == 1
                              && e["text"].startsWith(QStringLiteral("Delivered at ")));
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(live.stop()) << live.errorText().toStdString();
}

} // namespace

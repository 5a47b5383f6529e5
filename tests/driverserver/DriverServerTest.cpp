// The test server's driver side over loopback: the driver file's pages per
// session, today's vehicles and top-ups, the driver files, the distance grid,
// the seven pushed driver lists (through the console's list link) and the
// demo's walk.
#include "DayNumbers.h"
#include "ListEvents.h"
#include "ListPeer.h"
#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a running test server the way a console does and checks what comes back. Replies to plain
// requests are parsed into a pugi document the caller owns, and the nodes handed out are valid
// only while that document lives; binary replies are fetched over a bare socket. Driver pages
// depend on the session from Login, because the read cursor is kept per session. Pushed lists
// arrive as events through TDListComms: those tests register, start the link and wait for the
// replay to end before judging. Control commands script the server's state.
pugi::xml_node Parse(pugi::xml_document &doc, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    return doc.document_element();
}

// A missing attribute or a null node gives an empty string, so a comparison fails instead of the
// test crashing.
QString Attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// One request on its own connection; the reply body as bytes (empty when the
// server closed the connection instead).
QByteArray RawRequest(quint16 port, const QByteArray &module, const QByteArray &body, const QString &session,
                      const QByteArray &responseType = "text/xml")
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000))
        return {};
    // Lines end in a bare newline and an empty line closes the head; Content-Length is the byte
    // count of the body behind it.
    QByteArray head = "POST /" + module + " QivP/1.0\nContent-Type: text/xml\nContent-Length: "
                      + QByteArray::number(body.size()) + "\nResponse-Type: " + responseType + "\n";
    if (!session.isEmpty())
        head += "Session-ID: " + session.toLatin1() + "\n";
    s.write(head + "\n" + body);
    QByteArray in;
    // TCP may split the reply anywhere, so bytes gather until the head and the whole body are in.
    // With the head ending at offset 40 and a length of 20, the body starts at 42 and 62 bytes are
    // needed.
    for (;;) {
        const qsizetype end = in.indexOf("\n\n");
        if (end >= 0) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Content-Length: (\\d+)")).match(QString::fromLatin1(in.left(end)));
            // A head without Content-Length leaves the capture empty, which converts to 0, so the
            // result is an empty body at once.
            const qsizetype length = m.captured(1).toLongLong();
            if (in.size() - end - 2 >= length)
                return in.mid(end + 2, length);
        }
        // The ten seconds run anew for each wait. A timeout returns the same empty result as a
        // closed connection, and a partly received body is dropped.
        if (!s.waitForReadyRead(10000))
            return {};
        in += s.readAll();
    }
}

class DriverServerTest : public ServerTest
{
protected:
    // Logs in anew on each call, so two calls can stand for two consoles. A reply without an id
    // gives an empty string.
    QString Login()
    {
        pugi::xml_document doc;
        const pugi::xml_node a = Parse(
            doc, server->request("authenticate", "<authenticate user=\"admin\" password=\"admin\"/>"));
        return Attr(a, "id");
    }
    // One page: the reply's driver section.
    pugi::xml_node Page(pugi::xml_document &doc, const QString &session, int count = 100)
    {
        const QString reply = server->request(
            "qivpisam",
            QStringLiteral("<qiv><driver command=\"read\" resultcount=\"%1\" seek=\"next\" key=\"dr_number\"/></qiv>")
                .arg(count),
            session);
        // Without a driver section, or without a reply, this is a null node whose status reads as
        // empty.
        return Parse(doc, reply).child("driver");
    }
    // Reads page after page and notes the number of records on each, until a status other than
    // Success, which is left in lastStatus. The limit of twenty pages stops the loop if the end
    // never comes; lastStatus then still says Success.
    QList<int> PageSizes(const QString &session, int count, QString *lastStatus)
    {
        QList<int> sizes;
        for (int i = 0; i < 20; ++i) {
            pugi::xml_document doc;
            const pugi::xml_node page = Page(doc, session, count);
            *lastStatus = Attr(page, "status");
            if (*lastStatus != QLatin1String("Success"))
                break;
            sizes << int(std::distance(page.children("record").begin(), page.children("record").end()));
        }
        return sizes;
    }
};

using DriverFileTest = DriverServerTest;
using GeneratedDriverTest = DriverServerTest;

// The demo file holds 60 drivers: pages of 25 come as 25, 25 and 10, and the fourth read finds
// nothing left and answers EOF.
TEST_F(DriverFileTest, PagesTheDemoDriversPerSessionUntilEof)
{
    const QString session = Login();
    ASSERT_FALSE(session.isEmpty());
    QString status;
    EXPECT_EQ(PageSizes(session, 25, &status), (QList<int>{25, 25, 10}));
    EXPECT_EQ(status, QStringLiteral("EOF"));

    // the cursor is the session's: another session starts at the first driver
    const QString other = Login();
    // With two records a page the first read covers 0001 and 0002, so the second has to begin at
    // 0003.
    pugi::xml_document a, b;
    EXPECT_EQ(Attr(Page(a, other, 2).child("record"), "dr_number"), QStringLiteral("0001"));
    EXPECT_EQ(Attr(Page(b, other, 2).child("record"), "dr_number"), QStringLiteral("0003"));
    // after the end the next read starts over
    pugi::xml_document c;
    EXPECT_EQ(Attr(Page(c, session, 1).child("record"), "dr_number"), QStringLiteral("0001"));
    // no session: refused
    pugi::xml_document d;
    EXPECT_EQ(Attr(Page(d, QString()), "status"), QStringLiteral("ERROR"));
}

TEST_F(DriverFileTest, RecordsCarryEveryDriverFieldAndTheirTextChildren)
{
    static const char *const fields[] = {
        "dr_number", "dr_despno", "dr_company", "dr_fname", "dr_sname", "dr_d_sta", "dr_d_fin", "dr_vehicle",
        "dr_mobile", "dr_mob", "dr_email", "dr_phone", "dr_lic", "dr_licexp", "dr_dob", "dr_affiliation",
        "dr_bname", "dr_make", "dr_model", "dr_year", "dr_rego", "dr_trego", "dr_vehcom", "dr_equip", "dr_mobid",
        "dr_mradio", "dr_sradio", "dr_smob", "dr_tonne", "dr_regexp", "dr_bpcode", "dr_pcode", "dr_bisph",
        "dr_tfn", "dr_acn", "dr_abn", "dr_bfax", "dr_drbase", "dr_drrate", "dr_loginsub", "dr_gvm", "dr_tare",
        "dr_volume", "dr_isdg", "dr_isbfm", "dr_rosteredstart", "dr_compliance", "dr_trayheight",
        "dr_traywidth", "dr_traylength"};
    pugi::xml_document doc;
    const pugi::xml_node page = Page(doc, Login(), 100);
    QStringList despnos, withoutClass;
    int records = 0;
    for (pugi::xml_node r : page.children("record")) {
        ++records;
        // An attribute tests true by being present, so a field with an empty value passes and only
        // a left-out one fails.
        for (const char *f : fields)
            EXPECT_TRUE(r.attribute(f)) << f << " missing on " << r.attribute("dr_number").value();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}$")).match(Attr(r, "dr_number")).hasMatch());
        EXPECT_TRUE(r.child("dr_addr") && r.child("dr_comments") && r.child("dr_baddr"));
        despnos << Attr(r, "dr_despno");
        if (Attr(r, "dr_vehicle").isEmpty())
            withoutClass << Attr(r, "dr_number");
    }
    EXPECT_EQ(records, 60);
    EXPECT_TRUE(despnos.contains("007") && despnos.contains("A12"));
    // The vehicles test relies on this same driver having no class.
    EXPECT_EQ(withoutClass, QStringList{"0058"});
    EXPECT_EQ(QString::fromUtf8(page.find_child_by_attribute("record", "dr_number", "0002").child_value("dr_addr")),
              QStringLiteral("3/7 Church St"));
}

TEST_F(DriverFileTest, VehiclesAndTopUpsComeInTheirSectionsInCentsAndMinutes)
{
    pugi::xml_document doc;
    // One request carries two commands and the answers are expected in the order asked: the first
    // child is the vehicles section, its next sibling the top-ups. Drivers are named without
    // leading zeros here, 12 for the file's 0012.
    const pugi::xml_node qiv = Parse(doc, server->request("despatch",
                                                          "<qiv><loadvehicles command=\"loadvehicles\"/>"
                                                          "<drivertopup command=\"load\"/></qiv>",
                                                          Login()));
    const pugi::xml_node vehicles = qiv.first_child();
    ASSERT_STREQ(vehicles.name(), "loadvehicles");
    EXPECT_EQ(Attr(vehicles.find_child_by_attribute("d", "drno", "5"), "veh"), QStringLiteral("SV")); // file: 4T
    EXPECT_EQ(Attr(vehicles.find_child_by_attribute("d", "drno", "12"), "veh"), QStringLiteral("1T"));
    // A driver without a vehicle class gets no row at all, not a row with an empty veh.
    EXPECT_FALSE(vehicles.find_child_by_attribute("d", "drno", "58"));
    const pugi::xml_node topups = vehicles.next_sibling();
    ASSERT_STREQ(topups.name(), "drivertopup");
    const pugi::xml_node t = topups.find_child_by_attribute("d", "drno", "1");
    // Going by the test's title, money is in cents and time in minutes: 15000 is 150.00, and 1867
    // is 31 hours and 7 minutes.
    EXPECT_EQ(Attr(t, "min"), QStringLiteral("15000"));
    EXPECT_EQ(Attr(t, "dr"), QStringLiteral("28000"));
    EXPECT_EQ(Attr(t, "tothours"), QStringLiteral("1867"));
    for (const char *a : {"hr", "charge", "daysworked", "payLastWeek", "payYesterday", "maxweight"})
        EXPECT_TRUE(t.attribute(a)) << a;
    EXPECT_EQ(std::distance(topups.children("d").begin(), topups.children("d").end()), 60);
}

TEST_F(DriverFileTest, AvailableDriversAndEquipmentFilesAreServed)
{
    pugi::xml_document doc;
    // Each file comes back inside an element of its own, in the order asked, hence first_child
    // twice to reach the root of the first. The files write driver numbers differently: 12 in the
    // first, 0012 in the second.
    const pugi::xml_node qiv = Parse(doc, server->request("qivpsmallfiles",
                                                          "<qiv><xmlload filename=\"despatchAvailableDrivers.xml\"/>"
                                                          "<xmlload filename=\"despatchDriverEquipment.xml\"/></qiv>",
                                                          Login()));
    const pugi::xml_node available = qiv.first_child().first_child();
    ASSERT_STREQ(available.name(), "qiv");
    EXPECT_TRUE(available.find_child_by_attribute("driver", "no", "12"));
    EXPECT_FALSE(available.find_child_by_attribute("driver", "no", "7"));
    const pugi::xml_node equipment = qiv.first_child().next_sibling().first_child();
    const pugi::xml_node twelve = equipment.find_child_by_attribute("driver", "drno", "0012");
    ASSERT_TRUE(twelve);
    EXPECT_TRUE(twelve.child("equipment").attribute("equipmentName"));
    EXPECT_TRUE(QStringList({"True", "False"}).contains(Attr(twelve.child("equipment"), "equipped")));
    EXPECT_TRUE(twelve.child("palletspaces").attribute("palletSpaces"));
}

TEST_F(DriverFileTest, DistanceGridIsTheUpperTriangleOfStraightLineTimesOnePointThree)
{
    const QByteArray grid = RawRequest(server->requestPort(), "rawdistance",
                                       "<qiv><distance company=\"0\"/></qiv>", Login(), "binary/data");
    const qint64 n = 1000;
    // One 16-bit entry for each pair of different codes, without the diagonal: 499500 entries, or
    // 999000 bytes, for 1000 codes.
    ASSERT_EQ(grid.size(), n * (n - 1) / 2 * 2);
    // Turns a pair into its place in the row-by-row triangle; a must be smaller than b, and both
    // run from 1 to n. Pair 1,2 gives 1000 - 1 + 2 - 1001 = 0, pair 2,3 gives 999, and pair
    // 999,1000 gives 499499, the last entry.
    auto entry = [&](qint64 a, qint64 b) {
        return qFromLittleEndian<qint16>(grid.constData() + 2 * (n * a - a * (a + 1) / 2 + b - (n + 1)));
    };
    // Positions are read from the server's own database, so the expected distances follow its
    // data. A code without a row would give 0, 0.
    auto where = [&](int code) {
        const QStringList row = server->query(QStringLiteral("SELECT lat, long FROM suburbs WHERE company=0 AND code=%1")
                                                  .arg(code))
                                    .value(0);
        return std::pair{row.value(0).toDouble(), row.value(1).toDouble()};
    };
    for (auto [a, b] : {std::pair{1, 14}, std::pair{2, 44}, std::pair{12, 31}}) {
        const auto [lat1, long1] = where(a);
        const auto [lat2, long2] = where(b);
        const double r = M_PI / 180;
        // Great-circle distance by the spherical law of cosines, on an earth radius of 6371 km;
        // the factor r turns degrees into radians.
        const double km = std::acos(std::sin(lat1 * r) * std::sin(lat2 * r)
                                    + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((long1 - long2) * r))
                          * 6371;
        // The grid holds whole numbers, so rounding alone can put an entry up to 0.5 away from the
        // computed value.
        EXPECT_NEAR(entry(a, b), 1.3 * km, 0.5) << a << "-" << b;
    }
    EXPECT_EQ(entry(1, 45), 0); // no suburb 45
    EXPECT_EQ(entry(999, 1000), 0);

    // A scripted grid stands in for the real one. Ten records make 20 bytes: the first two hold
    // the given values, and the tenth, at byte 18, holds its own number.
    ASSERT_TRUE(server->control("<distancegrid records=\"10\" values=\"7,8\"/>"));
    const QByteArray scripted = RawRequest(server->requestPort(), "rawdistance",
                                           "<qiv><distance company=\"0\"/></qiv>", QString(), "binary/data");
    ASSERT_EQ(scripted.size(), 20);
    EXPECT_EQ(qFromLittleEndian<qint16>(scripted.constData()), 7);
    EXPECT_EQ(qFromLittleEndian<qint16>(scripted.constData() + 2), 8);
    EXPECT_EQ(qFromLittleEndian<qint16>(scripted.constData() + 18), 10);
    // once only
    EXPECT_EQ(RawRequest(server->requestPort(), "rawdistance", "<qiv><distance company=\"0\"/></qiv>", QString(),
                         "binary/data")
                  .size(),
              grid.size());
}

TEST_F(GeneratedDriverTest, GeneratedDriversPageByHundredsAndScriptedPages)
{
    ASSERT_TRUE(server->control("<generatedrivers count=\"250\"/>"));
    const QString session = Login();
    QString status;
    // Reading on to EOF also puts this session's cursor back to the start, so the page read after
    // the scripting has records again.
    EXPECT_EQ(PageSizes(session, 100, &status), (QList<int>{100, 100, 50}));
    EXPECT_EQ(status, QStringLiteral("EOF"));

    // the second page from now comes back empty, the one after is not answered
    ASSERT_TRUE(server->control("<driverpage after=\"1\" answer=\"empty\"/><driverpage after=\"2\" answer=\"none\"/>"));
    pugi::xml_document a, b;
    EXPECT_TRUE(Page(a, session).child("record"));
    // An empty page still reports Success, not EOF; only the missing records tell it apart.
    const pugi::xml_node empty = Page(b, session);
    EXPECT_EQ(Attr(empty, "status"), QStringLiteral("Success"));
    EXPECT_FALSE(empty.first_child());
    EXPECT_TRUE(server->request("qivpisam", "<qiv><driver command=\"read\" resultcount=\"100\" seek=\"next\"/></qiv>",
                                session)
                    .isEmpty());
    // a reset forgets scripted pages; a record numbered 0 stays in the file as given
    ASSERT_TRUE(server->control("<driverpage answer=\"none\"/><reset/>"
                                "<driverrecord><record dr_number=\"0\" dr_fname=\"Zero\"/></driverrecord>"));
    pugi::xml_document d;
    EXPECT_EQ(Attr(Page(d, Login(), 1).child("record"), "dr_number"), QStringLiteral("0"));
}

// The pushed driver lists through the console's list link.
class DriverListsTest : public ServerSuite
{
protected:
    // The 7 that Start waits for and the 7 at the end of the walk test are the length of this
    // array, so a list added here changes both.
    static constexpr const char *Lists[] = {"drloc", "drvac", "counter", "mydrvs", "lastmess", "driver", "drrego"};

    // ShellServices and LoginFailed are global, so what an earlier test left in them is cleared
    // before a new link starts. The control command puts the demo lists in place for the replay.
    void SetUp() override
    {
        ASSERT_TRUE(server && server->running());
        ShellServices.clear();
        PointAtServer();
        LoginFailed = false;
        ASSERT_TRUE(server->control("<listdrop/><demodriverlists/>"));
    }
    // The link has to go first: its callbacks write into events, which, as the later member, would
    // otherwise be destroyed before comms.
    void TearDown() override
    {
        comms.reset();
        ShellServices.clear();
    }
    // Registers a callback for each list and waits until code 4, which ends a list's replay, has
    // come seven times. Callers wrap it in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in
    // here leaves only this function and the test would run on.
    void Start()
    {
        for (const char *list : Lists)
            comms->RegisterList(list, [this, list](int func, pugi::xml_node item, int) {
                // The item is kept as text, so a stored event does not depend on the node once the
                // callback has returned.
                events.push_back({func, QString::fromLatin1(list), ItemText(item)});
            }, true);
        comms->StartComms();
        ASSERT_TRUE(ListPeer::WaitFor([&] { return Count(4) == 7; }));
    }
    // An empty list name counts the code over all lists together.
    int Count(int func, const QString &list = QString()) const
    {
        int n = 0;
        for (const Event &e : events)
            n += e.func == func && (list.isEmpty() || e.tag == list);
        return n;
    }
    // Code 0 is an insert. The copies keep the order of arrival, so last() is the newest.
    QList<Event> Inserts(const QString &list) const
    {
        QList<Event> out;
        for (const Event &e : events)
            if (e.func == 0 && e.tag == list)
                out << e;
        return out;
    }

    std::unique_ptr<TDListComms> comms = std::make_unique<TDListComms>();
    std::vector<Event> events;
};

TEST_F(DriverListsTest, ReplaysEveryListWithRowIdsOnTheItems)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));

    const QList<Event> loc = Inserts("drloc");
    EXPECT_EQ(loc.size(), 60);
    int loggedOff = 0;
    for (const Event &e : loc) {
        pugi::xml_document doc;
        const pugi::xml_node item = Parse(doc, e.item);
        const pugi::xml_node row = item.child("drloc");
        EXPECT_EQ(Attr(item, "id"), Attr(row, "drno"));
        EXPECT_EQ(Attr(item, "subid"), QStringLiteral("0"));
        for (const char *a : {"status", "lastsub", "lastsubno", "company", "colour", "name", "gpsname", "heading",
                              "started", "updated", "lat", "long", "totalbreaks", "startbreak"})
            EXPECT_TRUE(row.attribute(a)) << a;
        EXPECT_TRUE(Attr(row, "updated").startsWith(today));
        EXPECT_TRUE(QStringList({"1", "2", "3", "4", "5", "6", "8"}).contains(Attr(row, "status")));
        // Status 4 is counted as logged off. The driver list further down must show the same
        // number, five, with a lon of 0.
        loggedOff += Attr(row, "status") == QLatin1String("4");
        // Either empty or fourteen characters, the length of a ddMMyyyyhhmmss stamp.
        EXPECT_TRUE(Attr(row, "startbreak").isEmpty() || Attr(row, "startbreak").size() == 14);
    }
    EXPECT_EQ(loggedOff, 5);

    for (const Event &e : Inserts("drvac")) {
        pugi::xml_document doc;
        const pugi::xml_node row = Parse(doc, e.item).child("drvac");
        for (const char *a : {"drno", "suburb", "subno", "comp", "updated"})
            EXPECT_TRUE(row.attribute(a)) << a;
    }
    // The loop above would pass on an empty list, so the size is checked on its own.
    EXPECT_GT(Inserts("drvac").size(), 3);

    // counters: driver 12 has jobs in the demo, with plain money figures
    bool twelve = false;
    for (const Event &e : Inserts("counter")) {
        pugi::xml_document doc;
        const pugi::xml_node item = Parse(doc, e.item);
        const pugi::xml_node row = item.child("counter");
        EXPECT_EQ(Attr(row, "kind"), QStringLiteral("6"));
        // Digits, a point and exactly two decimals: 1200.50 passes, while 1,200.50 and 12.5 do
        // not.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$")).match(Attr(row, "count2")).hasMatch());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$")).match(Attr(row, "count3")).hasMatch());
        if (Attr(row, "id") == QLatin1String("12")) {
            twelve = true;
            EXPECT_GE(Attr(row, "count1").toInt(), 1);
            EXPECT_NE(Attr(row, "count2"), QStringLiteral("0.00"));
        }
    }
    // If driver 12 had no row, the checks on his figures would be skipped without a word; this
    // catches it.
    EXPECT_TRUE(twelve);

    // drivers per zone: zones 0..5, a few drivers in two
    QHash<QString, int> zonesOf;
    for (const Event &e : Inserts("mydrvs")) {
        pugi::xml_document doc;
        const pugi::xml_node item = Parse(doc, e.item);
        // The zone travels as subid, so one driver can have several rows under the same id.
        // Counting rows per id gives 60 different drivers, and 2 rows for driver 10.
        const int zone = Attr(item, "subid").toInt();
        EXPECT_TRUE(zone >= 0 && zone <= 5);
        ++zonesOf[Attr(item, "id")];
    }
    EXPECT_EQ(zonesOf.size(), 60);
    EXPECT_EQ(zonesOf.value("10"), 2);

    pugi::xml_document mess;
    // On an empty list value(0) gives a default event, which leads to an empty id and a failed
    // check instead of a read past the end.
    const pugi::xml_node lastmess = Parse(mess, Inserts("lastmess").value(0).item);
    EXPECT_FALSE(Attr(lastmess, "id").isEmpty());
    EXPECT_TRUE(lastmess.first_child().attribute("msg") && lastmess.first_child().attribute("timestamp"));

    int off = 0;
    for (const Event &e : Inserts("driver")) {
        pugi::xml_document doc;
        const pugi::xml_node row = Parse(doc, e.item).first_child();
        off += Attr(row, "lon") == QLatin1String("0");
    }
    EXPECT_EQ(Inserts("driver").size(), 60);
    EXPECT_EQ(off, 5);
    EXPECT_EQ(Inserts("drrego").size(), 60);
}

TEST_F(DriverListsTest, ConsoleRegistrationsReachEveryConsole)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    TDListComms other;
    QStringList seen;
    bool replayed = false;
    other.RegisterList("drrego", [&](int f, pugi::xml_node item, int) {
        // Inserts of the replay are passed over: replayed turns true only with code 4, and only
        // after this check, so seen holds just what came later.
        if (f == 0 && replayed)
            seen << ItemText(item);
        replayed = replayed || f == 4;
    }, false);
    other.StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return replayed; }));
    events.clear();
    comms->InsertListItem("drrego", 12, 0, "<drrego number=\"12\" rego=\"NEW012\" trego=\"TR12\"/>");
    const QString expected = "<item type=\"Insert\" list=\"drrego\" id=\"12\" subid=\"0\">"
                             "<drrego number=\"12\" rego=\"NEW012\" trego=\"TR12\" /></item>";
    // Both consoles have to get the insert, the sender included.
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !seen.isEmpty() && Count(0, "drrego") == 1; }));
    // Spaces are dropped on both sides so that the spacing of the written XML does not matter. As
    // remove works in place, expected is copied first.
    EXPECT_EQ(seen.value(0).remove(' '), QString(expected).remove(' '));
    EXPECT_EQ(events.at(0).item.remove(' '), QString(expected).remove(' '));
    // Declared before seen and replayed, other would be destroyed after them, so its link is
    // finished while the callback's variables still exist.
    other.FinishComms();
}

TEST_F(DriverListsTest, TheWalkMovesDriversAndTheDemoListsComeBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The replay alone brought 60 drloc inserts, which would meet the wait for 40 below.
    events.clear();
    ASSERT_TRUE(server->control("<driverwalk steps=\"10\"/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Count(0, "drloc") >= 40; }));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhh"));
    pugi::xml_document doc;
    const pugi::xml_node row = Parse(doc, Inserts("drloc").last().item).child("drloc");
    EXPECT_TRUE(Attr(row, "updated").startsWith(now.left(8)));
    // The driver moved last must not be one who is logged off.
    EXPECT_NE(Attr(row, "status"), QStringLiteral("4"));
    // ten steps made two drivers clear or busy again, and one message
    EXPECT_EQ(Count(0, "drvac") + Count(1, "drvac"), 2);
    EXPECT_GE(Count(0, "lastmess"), 1);

    events.clear();
    ASSERT_TRUE(server->control("<demodriverlists/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Count(0, "drrego") == 60; }));
    // Setting the demo lists again sends code 2 seven times, as many as there are lists, besides
    // the new inserts.
    EXPECT_EQ(Count(2), 7);
}

TEST(DriverServerLive, LiveOptionWalksTheDrivers)
{
    // The live demo runs without the test-control module (the server refuses
    // --live with --test).
    TestServer live;
    ASSERT_TRUE(live.startLive()) << live.errorText().toStdString();
    // This server is the test's own, outside the suite fixture, so the globals for the link are
    // set by hand before it starts.
    ServerAddress = live.address();
    ServerIPVersion = 4;
    FIPMPort = QString::number(live.listPort());
    LoginFailed = false;
    TDListComms comms;
    int refreshed = 0, moves = 0;
    comms.RegisterList("drloc", [&](int f, pugi::xml_node, int) {
        refreshed += f == 4;
        // An insert counts as a move only after a replay has ended; otherwise the replayed rows
        // would satisfy the wait with no driver walking.
        moves += f == 0 && refreshed > 0;
    }, true);
    comms.StartComms();
    EXPECT_TRUE(ListPeer::WaitFor([&] { return moves > 0; }, 6000));
    comms.FinishComms();

    // A demo driver's GPS day of today ends at the present: no fix from the
    // future on his hours and GPS pages.
    const QByteArray reply = live.request(QStringLiteral("despatch"),
                                          QStringLiteral("<qiv><lochist command=\"list\" drno=\"8\" date=\"%1\"/></qiv>")
                                              .arg(TodayDayNumber()))
                                 .toUtf8();
    ASSERT_TRUE(reply.contains("</qiv>"));
    pugi::xml_document doc;
    // Parsing begins at the qiv element, past anything that stands before it in the reply.
    ASSERT_TRUE(doc.load_string(reply.mid(reply.indexOf("<qiv")).constData()));
    const QDateTime now = QDateTime::currentDateTime();
    int points = 0;
    for (pugi::xml_node p : doc.document_element().child("lochist").children("point")) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(p.attribute("time").value()),
                                                   QStringLiteral("ddMMyyyyhhmmss"));
        ASSERT_TRUE(at.isValid()) << p.attribute("time").value();
        // The present is read after the reply came in, and a fix may lie up to a minute beyond it.
        EXPECT_LE(at, now.addSecs(60)) << p.attribute("time").value();
        ++points;
    }
    // Earlier in the day an empty history is accepted. From 07:05 on there must be points, since
    // the loop above passes with none.
    if (now.time() >= QTime(7, 5)) {
        EXPECT_GT(points, 0);
    }
    EXPECT_TRUE(live.stop()) << live.errorText().toStdString();
}

} // namespace

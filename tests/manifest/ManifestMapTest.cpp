// The manifest job maps without a browser: the drawing commands each plot
// queues (dots, stop dots, routes and their colours), and the page server
// spoken to over HTTP as the page would (port search, page, polls with the
// registry writes, dot clicks).
#include "GuiWait.h"
#include "MapPageGet.h"
#include "TempRegistry.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Suburbs.h"
#include "platform/Registry.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "screens/manifest/TFManifestMapJobs.h"
#include "shell/TFQivDespatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "QStringPrint.h"

namespace {

// The day number closes each dot id, after the book number padded to six digits: book 1234 on this
// day gives 0012341261214.
constexpr int Day = 1261214; // 14 December 2026

// A TDateTime counts in days, so the time of day is a fraction: 16:30 adds 16/24 + 30/1440 =
// 0.6875 to the date.
TDateTime MapAt(int h, int m) { return DayNumberToDate(Day) + h / 24.0 + m / 1440.0; }

// The tests write a stop that has no position of its own as 0, 0; the job's suburb code then
// decides whether there is a place to draw.
std::unique_ptr<TListJobStop> Stop(double lat, double lon)
{
    auto s = std::make_unique<TListJobStop>();
    s->slat = lat;
    s->slong = lon;
    return s;
}

// The tests fill this by position, so the order of the fields matters: a new field belongs at the
// end, or the braces in every case shift their meaning.
struct JobSpec {
    int book = 1234;
    TDateTime time = 0;
    // With "Ny" a dot goes to the pick-up, with an empty string to the delivery; in a route, "y"
    // alone is enough to pick the first stop.
    const char *flags = "";
    // Latitude and longitude by stop index: 0 is the pick-up and 1 the delivery.
    std::vector<std::pair<double, double>> stops;
    const char *faddr = "1 Dock Rd";
    const char *taddr = "12 Main St";
    // The trailing blank is deliberate: "XP " and "XP" must both come out with a single space
    // before PCS/WGT.
    const char *rate = "XP ";
    // Suburb codes of the pick-up and the delivery, used when the chosen stop is at 0, 0.
    int frs = 0;
    int tos = 0;
};

// Pieces and weight are fixed, which is why the expected dot texts all read PCS/WGT:2/15.
std::shared_ptr<TListJob> MakeJob(const JobSpec &s)
{
    auto j = std::make_shared<TListJob>();
    j->book = s.book;
    j->bday = Day;
    j->time = s.time;
    j->bflags = QString::fromLatin1(s.flags);
    j->faddr = QString::fromLatin1(s.faddr);
    j->taddr = QString::fromLatin1(s.taddr);
    j->rate = QString::fromLatin1(s.rate);
    j->pcs = 2;
    j->wgt = 15;
    j->frs = s.frs;
    j->tos = s.tos;
    // The order is kept, since the map picks a stop by its index.
    for (const auto &[lat, lon] : s.stops)
        j->stops.push_back(Stop(lat, lon));
    return j;
}

// Each test gets a window built with the browser off, so the queued commands and the HTTP answers
// are all there is to check.
class ManifestMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static switch, set before the window is constructed and put back in TearDown so that
        // it doesn't leak into other tests.
        TFManifestMapJobs::BrowserOff = true;
        RegistrySuffix.clear();
        // The apostrophes are there for the page test, which expects them escaped inside the
        // script's quoted channel name.
        ChannelName = QStringLiteral("Demo 'North'");
        map = new TFManifestMapJobs(false);
    }
    void TearDown() override
    {
        // A test may have deleted the window already; the QPointer is then null and deleting null
        // does nothing.
        delete map.data();
        TFManifestMapJobs::BrowserOff = false;
        ChannelName.clear();
        // The suburb table is shared by the whole process, so it is set up afresh after a test
        // that stored suburbs 77 and 79 in it.
        InitSuburbTable();
    }
    // The commands queued since `from`.
    QStringList Since(qsizetype from) const { return map->Pending().mid(from); }
    // As a fixture member it exists from before SetUp until after TearDown, so it outlasts the
    // window that reads and writes the registry.
    TempRegistry registry;
    QPointer<TFManifestMapJobs> map;
};

// Each case plots its jobs on an emptied map and compares just the commands added since, in order
// and letter for letter.
TEST_F(ManifestMapTest, PlotJobCommandTexts)
{
    // Suburb 77 supplies the fallback position for jobs whose stops are at 0, 0.
    auto suburb = std::make_shared<TSuburb>();
    suburb->code = 77;
    suburb->slat = -34.0;
    suburb->slong = 150.5;
    StoreSuburb(0, suburb);
    // A country suburb nobody has placed yet.
    auto unplaced = std::make_shared<TSuburb>();
    // Code 79 is in the table without coordinates, while 78 is never stored; both must lead to no
    // dot, by different routes.
    unplaced->code = 79;
    StoreSuburb(0, unplaced);
    struct Case {
        const char *name;
        std::vector<JobSpec> jobs;
        // The exact commands in order; the count doubles as the number of dots the map must then
        // hold.
        QStringList queued;
    };
    // Jobs 1236 and 1237 both fall back to suburb 77 at -34.0, 150.5, so the second moves to -34.0
    // - 0.003 = -34.003 and stays visible. In the rate X'P<b> the quote and both angle brackets
    // turn into blanks, and the last of them stands before the usual separator, hence two spaces
    // before PCS. Job 1243 is still to be picked up, so its placed delivery stop doesn't help:
    // only the pick-up stop and suburb 79 count.
    const Case cases[] = {
        {"delivery at 16:30: its second stop, magenta",
         {{1234, MapAt(16, 30), "", {{-33.1, 151.1}, {-33.5, 151.25}}}},
         {QStringLiteral("plotDot('0012341261214', {lat:-33.500000,lon:151.250000,name:' ',color:'magenta',"
                         "info:'1234 XP PCS/WGT:2/15 12 Main St'});")}},
        {"to be picked up at 07:30: its first stop, yellow, the pick-up address",
         {{1235, MapAt(7, 30), "Ny", {{-33.1, 151.1}, {-33.5, 151.25}}}},
         {QStringLiteral("plotDot('0012351261214', {lat:-33.100000,lon:151.100000,name:' ',color:'yellow',"
                         "info:'1235 XP PCS/WGT:2/15  PICKUP - 1 Dock Rd'});")}},
        {"same delivery suburb without stop positions: the second dot 0.003 degrees south",
         {{1236, MapAt(5, 59), "", {{0, 0}, {0, 0}}, "", "", "XP", 0, 77},
          {1237, MapAt(21, 0), "", {{0, 0}, {0, 0}}, "", "", "XP", 0, 77}},
         {QStringLiteral("plotDot('0012361261214', {lat:-34.000000,lon:150.500000,name:' ',color:'white',"
                         "info:'1236 XP PCS/WGT:2/15 '});"),
          QStringLiteral("plotDot('0012371261214', {lat:-34.003000,lon:150.500000,name:' ',color:'green',"
                         "info:'1237 XP PCS/WGT:2/15 '});")}},
        {"hostile address and rate: the address dropped, the rate made safe",
         {{1238, MapAt(9, 59), "", {{-33.1, 151.1}, {-33.5, 151.25}}, "", "O'Brien & Co", "X'P<b>"}},
         {QStringLiteral("plotDot('0012381261214', {lat:-33.500000,lon:151.250000,name:' ',color:'green',"
                         "info:'1238 X P b  PCS/WGT:2/15 '});")}},
        {"a delivery without a second stop, an unknown suburb, no stops: nothing",
         {{1239, MapAt(10, 0), "", {{-33.1, 151.1}}},
          {1240, MapAt(10, 0), "", {{0, 0}, {0, 0}}, "", "", "XP", 0, 78},
          {1241, MapAt(10, 0), "", {}}},
         {}},
        {"neither the stop nor its suburb placed: nothing (not a dot in the sea at 0, 0)",
         {{1242, MapAt(10, 0), "", {{0, 0}, {0, 0}}, "", "", "XP", 0, 79},
          {1243, MapAt(10, 0), "Ny", {{0, 0}, {-33.5, 151.25}}, "", "", "XP", 79, 77}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the map queues unplotDot commands of its own, so the starting mark is taken
        // after it; dots left from an earlier case could also push a new one aside.
        map->RemoveAllDots();
        const qsizetype from = map->Pending().size();
        for (const JobSpec &s : c.jobs)
            map->PlotJob(*MakeJob(s));
        EXPECT_EQ(Since(from), c.queued);
        // Each job in a case has its own book number, so one plotDot means one dot.
        EXPECT_EQ(map->Dots().size(), size_t(c.queued.size()));
    }
    // A job plotted again where it was keeps its place; the colour table's
    // other bands.
    const struct {
        int h, m;
        const char *colour;
    } bands[] = {{8, 0, "orange"}, {8, 59, "orange"}, {9, 0, "green"}, {11, 59, "red"},
                 {12, 0, "blue"},  {14, 59, "blue"},  {15, 0, "magenta"}, {17, 0, "green"}};
    // A band includes its first minute and ends before the next one starts: 8:59 is still orange
    // and 9:00 is green.
    for (const auto &b : bands)
        EXPECT_EQ(TFManifestMapJobs::JobColour(MapAt(b.h, b.m)), QString::fromLatin1(b.colour)) << b.h << ":" << b.m;
    // The shift for a shared position must not count the job's own dot, or the second command
    // would carry latitude -33.503000 instead of -33.500000.
    auto job = MakeJob({1300, MapAt(12, 0), "", {{-33.1, 151.1}, {-33.5, 151.25}}});
    const qsizetype from = map->Pending().size();
    map->PlotJob(*job);
    map->PlotJob(*job);
    const QStringList twice = Since(from);
    ASSERT_EQ(twice.size(), 2);
    EXPECT_EQ(twice[0], twice[1]);
}

// A stop dot's id is the job's id followed by a two-digit stop index, starting at 01 because stop
// 0 gets none.
TEST_F(ManifestMapTest, UnPlotAndRemoveAllDots)
{
    auto three = MakeJob({1400, MapAt(12, 0), "", {{-33.1, 151.1}, {-33.5, 151.25}, {-33.6, 151.3}}});
    auto two = MakeJob({1401, MapAt(12, 0), "", {{-33.1, 151.1}, {-33.7, 151.25}}});
    map->PlotJob(*three);
    map->PlotJob(*two);
    // With false the job's own dot goes as well as its stop dots, three commands here; with true
    // only the two stop dots go.
    map->UnPlotJob(*three, false);
    map->UnPlotJob(*three, true);
    // Job 1402 was never plotted and has no stops, so it must add no command.
    map->UnPlotJob(*MakeJob({1402, MapAt(12, 0), "", {}}), false);
    // The first two entries are the plotDot commands of the two jobs.
    QStringList q = map->Pending().mid(2);
    EXPECT_EQ(q, (QStringList{QStringLiteral("unplotDot('0014001261214');"), QStringLiteral("unplotDot('001400126121401');"),
                              QStringLiteral("unplotDot('001400126121402');"),
                              QStringLiteral("unplotDot('001400126121401');"),
                              QStringLiteral("unplotDot('001400126121402');")}));
    EXPECT_EQ(map->Dots().size(), 1u);
    map->RemoveAllDots();
    EXPECT_EQ(map->Pending().last(), QStringLiteral("unplotDot('0014011261214');"));
    EXPECT_TRUE(map->Dots().empty());
}

TEST_F(ManifestMapTest, PlotManifestCommandTexts)
{
    // The name and the route colour are filled in; the points follow the opening bracket.
    const QString head = QStringLiteral("createRoute({name:'%1', colour:'%2',markers:false,opacity:1,numberdots:true,"
                                        "arrows:true,fullarrows:true },[");
    // Row 1 is drawn at its delivery and row 3, flagged "y", at its pick-up. Row 2 has no second
    // stop and is left out, yet the numbers still follow the rows, so the points read 1 and 3.
    TManifestMapRows rows{MakeJob({1, MapAt(9, 45), "", {{-33.1, 151.1}, {-33.2, 151.2}}}),
                          MakeJob({2, MapAt(9, 0), "", {{-33.3, 151.3}}}),
                          MakeJob({3, MapAt(9, 50), "y", {{-33.4, 151.4}, {-33.5, 151.5}}})};
    // The first manifest id seen takes the first route colour, #44cc44.
    map->PlotManifest(rows, QStringLiteral("man5320"), 5320);
    EXPECT_EQ(map->Pending().value(0),
              head.arg(QStringLiteral("man5320"), QStringLiteral("#44cc44"))
                  + QStringLiteral("{lat:-33.200000,lon:151.200000,colour:'orange',number:'1'},"
                                   "{lat:-33.400000,lon:151.400000,colour:'red',number:'3'}]);"));
    // The first row skipped: no comma before the first point.
    TManifestMapRows skipped{MakeJob({2, MapAt(5, 0), "", {{-33.3, 151.3}}}),
                             MakeJob({4, MapAt(15, 0), "", {{-33.1, 151.1}, {-33.2, 151.2}}})};
    map->PlotManifest(skipped, QStringLiteral("man5321"), 5321);
    EXPECT_EQ(map->Pending().value(1), head.arg(QStringLiteral("man5321"), QStringLiteral("#cd6155"))
                                           + QStringLiteral("{lat:-33.200000,lon:151.200000,colour:'green',number:'2'}]);"));
    // A row without a position drops the whole command.
    TManifestMapRows lost{MakeJob({5, MapAt(12, 0), "", {{-33.1, 151.1}, {-33.2, 151.2}}}),
                          MakeJob({6, MapAt(12, 0), "", {{0, 0}, {0, 0}}, "", "", "XP", 0, 78})};
    map->PlotManifest(lost, QStringLiteral("man5322"), 5322);
    EXPECT_EQ(map->Pending().size(), 2);
    // Nine more manifests: the eleventh gets the first colour again; a
    // manifest drawn again keeps its own.
    QStringList colours;
    // Ids 5320 to 5322 hold colours one to three, so this loop starts at the fourth. Id 5330 is
    // the eleventh manifest and wraps to #44cc44, and 5331 takes #cd6155.
    for (int id = 5323; id <= 5331; ++id) {
        map->PlotManifest(rows, QStringLiteral("man%1").arg(id), id);
        // Split at the quotes, the command gives the name as part 1 and the colour as part 3.
        colours << map->Pending().last().section(QLatin1Char('\''), 3, 3);
    }
    // (The dropped manifest took its colour when first seen.)
    EXPECT_EQ(colours, (QStringList{"#5499c7", "#48c9b0", "#f4d03f", "#d35400", "#BDC3C7", "#b03a2e", "#6c3483",
                                    "#44cc44", "#cd6155"}));
    // The colour belongs to the manifest id and not to the order of drawing, so 5320 doesn't move
    // on to the next colour.
    map->PlotManifest(rows, QStringLiteral("man5320"), 5320);
    EXPECT_EQ(map->Pending().last().section(QLatin1Char('\''), 3, 3), QStringLiteral("#44cc44"));
    // A quote in the name would end the script's string early, so it becomes a blank.
    map->UnPlotManifest(rows, QStringLiteral("man'5320"), 5320);
    EXPECT_EQ(map->Pending().last(), QStringLiteral("clearRoute('man 5320');"));
    // Route points have their own bands, apart from those of the job dots: 15:00 is green here but
    // magenta for a dot, and orange changes to red at 9:50.
    const struct {
        int h, m;
        const char *colour;
    } bands[] = {{5, 59, "white"}, {6, 0, "orange"}, {9, 49, "orange"}, {9, 50, "red"},
                 {11, 59, "red"},  {12, 0, "blue"},  {15, 0, "green"}};
    for (const auto &b : bands)
        EXPECT_EQ(TFManifestMapJobs::RouteRowColour(MapAt(b.h, b.m)), QString::fromLatin1(b.colour));
}

TEST_F(ManifestMapTest, EntriesReuseTheOpenWindowAndReopeningRestoresItsPlace)
{
    // The fixture's window goes first, so that the entries open their own.
    delete map.data();
    RegisterManifestMaps();
    auto &windows = ManifestBuilderWindows();
    ASSERT_TRUE(windows.ShowManifestMap(QStringLiteral("North run")));
    QPointer<TFManifestMapJobs> m = TFManifestMapJobs::ManifestMap();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->mappingmanifest);
    // A dot to lose, so that the reuse below can be seen to clear the map.
    m->PlotJob(*MakeJob({1500, MapAt(12, 0), "", {{-33.1, 151.1}, {-33.5, 151.25}}}));
    // Again: the same window, its dots taken off, the first caption kept.
    ASSERT_TRUE(windows.ShowManifestMap(QStringLiteral("South run")));
    EXPECT_EQ(TFManifestMapJobs::ManifestMap(), m.data());
    EXPECT_EQ(m->windowTitle(), QStringLiteral("North run"));
    EXPECT_TRUE(m->Dots().empty());
    EXPECT_EQ(m->Pending().last(), QStringLiteral("unplotDot('0015001261214');"));
    EXPECT_TRUE(windows.ManifestMapOpen());
    m->setGeometry(120, 90, 640, 480);
    // The position is read back rather than taken as 120, 90, because pos() includes the window
    // frame and setGeometry() does not.
    const QPoint at = m->pos();
    m->close();
    EXPECT_FALSE(windows.ManifestMapOpen()) << "closing ends the window";
    ASSERT_TRUE(windows.ShowManifestMap(QStringLiteral("West run")));
    QPointer<TFManifestMapJobs> again = TFManifestMapJobs::ManifestMap();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->windowTitle(), QStringLiteral("West run"));
    EXPECT_EQ(again->size(), QSize(640, 480));
    EXPECT_EQ(again->pos(), at);
    // The jobs map is the other window.
    ASSERT_TRUE(windows.ShowManifestMapJobs());
    ASSERT_TRUE(TFManifestMapJobs::JobsMap());
    EXPECT_NE(TFManifestMapJobs::JobsMap(), again.data());
    EXPECT_FALSE(TFManifestMapJobs::JobsMap()->mappingmanifest);
    TFManifestMapJobs::JobsMap()->close();
    again->close();
    // No event loop runs here, so deferred deletions of the closed windows are carried out now,
    // while the temporary registry and the browser switch are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ManifestMapTest, PageServerAnswersThePageThePollsAndClicks)
{
    // The base port taken by another program: the window serves on a later one.
    QTcpServer blocker;
    quint16 blocked = 0;
    // A port that is already in use fails to listen and is passed over, so every port from the
    // base up to the blocker's is taken and the next window must land above it.
    for (quint16 p = TFManifestMapJobs::BasePort; p < TFManifestMapJobs::BasePort + 50 && blocked == 0; ++p)
        if (blocker.listen(QHostAddress::LocalHost, p))
            blocked = p;
    ASSERT_NE(blocked, 0);
    QPointer<TFManifestMapJobs> second = new TFManifestMapJobs(true);
    EXPECT_GT(second->Port(), blocked);
    EXPECT_TRUE(second->PageUrl().startsWith(QStringLiteral("http://127.0.0.1:%1/zoomap.php?apikey=").arg(second->Port())));
    delete second.data();

    {
        // The view and the window's place share one key; latitude and longitude are strings, the
        // rest integers.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\manifestMap"), true));
        reg.WriteString(QStringLiteral("lat"), QStringLiteral("-33.87"));
        reg.WriteString(QStringLiteral("long"), QStringLiteral("151.2093"));
        reg.WriteInteger(QStringLiteral("zoom"), 11);
        reg.WriteInteger(QStringLiteral("left"), 40);
        reg.WriteInteger(QStringLiteral("top"), 30);
        reg.WriteInteger(QStringLiteral("width"), 700);
        reg.WriteInteger(QStringLiteral("height"), 500);
    }
    // Called directly, as the window is never shown in this test; it takes up the stored place and
    // view.
    map->FormShow();
    EXPECT_EQ(map->size(), QSize(700, 500));
    // The page name is matched whatever its case.
    const QByteArray page = Get(map->PageUrl(), QStringLiteral("/ZooMap.php?apikey=x"));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(map->Port());
    // The stored longitude 151.2093 reaches the page with two decimals, as 151.21, and the lines
    // end in a bare carriage return.
    EXPECT_EQ(QString::fromUtf8(page),
              QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">\r<head>\r"
                             "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />\r<title>Calvane Maps</title>\r"
                             "<script type=\"text/javascript\" src=\"%1/gmap/gmapd3.js\"></script>\r</head>\r"
                             "<body style=\"overflow: hidden\" onload=\"javascript:createMap({height: '100%', width: "
                             "'100%', locate: true, lat: -33.87, lon: 151.21, zoom: 11, channel: 'Demo \\'North\\''});\">"
                             "<div id=\"mapview\" style=\"float: left; width: 1px; height: 1px; position: relative; "
                             "overflow: hidden; border: 0px solid black;\"></div></body>\r</html>")
                  .arg(base));
    EXPECT_FALSE(Get(map->PageUrl(), QStringLiteral("/gmap/gmapd3.js")).isEmpty()) << "the project's script";

    // Eleven commands reach the page over two polls.
    for (int i = 0; i < 11; ++i)
        map->PlotJob(*MakeJob({100 + i, MapAt(12, 0), "", {{-33.0, 151.0}, {-33.0 - i * 0.01, 151.0}}}));
    // Writes are counted from here, so whatever was stored earlier doesn't matter.
    const int before = map->RegistryWrites();
    // One poll hands over at most ten commands, oldest first; the eleventh waits for the next
    // poll.
    const QString first = QString::fromUtf8(Get(map->PageUrl(), QStringLiteral("/updates.php?lat=null&lon=151.5&zoom=12")));
    EXPECT_TRUE(first.startsWith(QStringLiteral("var C = new Array(\"plotDot('0001001261214'")));
    EXPECT_EQ(first.count(QStringLiteral("plotDot(")), 10);
    EXPECT_TRUE(first.endsWith(QStringLiteral("\");")));
    // The latitude of the view stored last.
    const auto storedLat = [] {
        TRegistry reg(HKEY_CURRENT_USER);
        return reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\manifestMap"), false)
                   ? reg.ReadString(QStringLiteral("lat"))
                   : QString();
    };
    // The main thread stores the changed view.
    const auto pump = [&](int ms) {
        // Polling alone stores nothing: the write happens on this thread, so its events must be
        // run.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    pump(50);
    EXPECT_EQ(map->RegistryWrites(), before + 1) << "one write for the poll; lat=null is no value";
    EXPECT_DOUBLE_EQ(map->LastView().lat, -33.87);
    // Parameter names match in any case, so LAT counts, while abc and 12.5 leave longitude and
    // zoom as they were. The command left over is i = 10: book 110 at -33.0 - 0.1 = -33.1.
    const QString second2 = QString::fromUtf8(Get(map->PageUrl(), QStringLiteral("/updates.php?LAT=-33.9&lon=abc&zoom=12.5")));
    EXPECT_EQ(second2, QStringLiteral("var C = new Array(\"plotDot('0001101261214', {lat:-33.100000,lon:151.000000,"
                                      "name:' ',color:'blue',info:'110 XP PCS/WGT:2/15 12 Main St'});\");"));
    EXPECT_TRUE(WaitFor([&] { return map->RegistryWrites() >= before + 2; }))
        << "the second change once the second is up";
    EXPECT_EQ(map->RegistryWrites(), before + 2);
    // The same view again writes nothing.
    EXPECT_EQ(Get(map->PageUrl(), QStringLiteral("/updates.php?lat=-33.9&lon=151.5&zoom=12")), QByteArray("var C = new Array();"));
    // Longer than the one-second spacing, so a write merely held back would have shown up by now.
    pump(1200);
    EXPECT_EQ(map->RegistryWrites(), before + 2);
    // Forty polls of a view that moves, as fast as they come: stored at most
    // once a second, the last view when the second is up.
    {
        QElapsedTimer clock;
        clock.start();
        // The latitudes run from -33.101 to -33.140, and the last is stored with six decimals.
        for (int i = 1; i <= 40; ++i) {
            Get(map->PageUrl(), QStringLiteral("/updates.php?lat=-33.%1&lon=151.5&zoom=12").arg(100 + i));
            QCoreApplication::processEvents();
        }
        const qint64 took = clock.elapsed();
        // The last view follows once its second is up.
        EXPECT_TRUE(WaitFor([&] { return storedLat() == QStringLiteral("-33.140000"); })) << storedLat().toStdString();
        // One write at the start, one for the last view and one for each full second between:
        // polls that took 300 ms allow 2, and 2300 ms allow 4.
        EXPECT_LE(map->RegistryWrites() - (before + 2), 2 + int(took / 1000));
    }
    // Back to the view the checks below read.
    Get(map->PageUrl(), QStringLiteral("/updates.php?lat=-33.9&lon=151.5&zoom=12"));
    EXPECT_TRUE(WaitFor([&] { return storedLat() == QStringLiteral("-33.900000"); })) << storedLat().toStdString();
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\manifestMap"), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("lat")), QStringLiteral("-33.900000"));
        EXPECT_EQ(reg.ReadString(QStringLiteral("long")), QStringLiteral("151.500000")) << "not a number: kept";
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("zoom"), -1), 12) << "not a whole number: kept";
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("width")), map->width());
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("height")), map->height());
    }

    // Clicks: job 0 or day 0 is ignored; a job is handed to the main thread
    // 50 ms later (with no main window and no builder it is only cleared).
    struct Click {
        const char *query;
        // The book expected to be pending; 0 marks a click that must be ignored.
        int book;
    } clicks[] = {{"dot=0000001261214", 0}, {"dot=0012340000000", 0}, {"x=1&dot=0012341261214", 1234},
                  {"dot=0012351261214&dot=0000001261214", 1235}};
    // The third query has another parameter before the dot, and in the fourth the first of two
    // dots counts.
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.query);
        EXPECT_TRUE(Get(map->PageUrl(), QStringLiteral("/click.php?%1").arg(QLatin1String(c.query))).isEmpty());
        // The click comes as a posted call: delivered without running timers.
        QElapsedTimer t;
        t.start();
        // An expected job may take up to 5 seconds and ends the wait on arrival; an ignored click
        // is watched for the full 200 ms to show that nothing comes.
        while (t.elapsed() < (c.book > 0 ? 5000 : 200)) {
            // Running the full event loop here could let the 50 ms timer clear the job number
            // before it is checked.
            QCoreApplication::sendPostedEvents(map.data());
            if (c.book > 0 && map->pendingJobNo == c.book)
                break;
            QThread::msleep(5);
        }
        EXPECT_EQ(map->pendingJobNo, c.book);
        EXPECT_EQ(map->Timer1->isActive(), c.book > 0);
        EXPECT_EQ(map->Timer1->interval(), 50);
        t.restart();
        // Now the timer may fire; it clears the job number, so the next click starts from 0.
        while (map->Timer1->isActive() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(map->pendingJobNo, 0);
    }
}

} // namespace

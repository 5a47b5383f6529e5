// The job map frame: its grid texts, the route it draws, the road legs it
// fetches from the routing service of the test server's web port, the poll
// limit of its page server, and the modal window on the demo site.
#include "MainWindowFixture.h"
#include "MapHttp.h"
#include "Readability.h"
#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "frames/maps/JobMapGrid.h"
#include "frames/maps/TFrameJobMap.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The book number drives the sequence: 1004 gives 4, matching its place in the four-job manifest
// below. A completed value of 0 stands for an open job, and 45000.5 is noon on the day set as
// bday.
std::shared_ptr<tmanjob> Job(int book, double lat, double lon, TDateTime completed = 0)
{
    auto j = std::make_shared<tmanjob>();
    j->book = book;
    j->bday = 45000;
    j->lat = lat;
    j->lon = lon;
    j->time_c = completed;
    j->sequence = book % 100;
    return j;
}

tman Manifest(const QList<std::shared_ptr<tmanjob>> &jobs)
{
    tman m;
    m.manid = 501;
    m.manJobs = jobs;
    return m;
}

// Ends inside the open array, so a test appends the expected elements and then "]);". With no jobs
// the whole command is this text plus "]);".
QString Head()
{
    return QStringLiteral("createRoute({name:'JobMap', colour:'green',markers:false,opacity:1,numberdots:true,"
                          "arrows:true,fullarrows:true},[");
}

TEST(JobMapGridTest, CellTexts)
{
    tmanjob j;
    j.book = 1012;
    // Sequence counts from zero and the grid shows it plus one, hence the "3" expected in column
    // 0.
    j.sequence = 2;
    j.cust = QStringLiteral("ACME");
    j.userno = QStringLiteral("U77");
    j.sms = QStringLiteral("0400111222");
    j.tosub = QStringLiteral("RICHMOND");
    j.bflags = QStringLiteral("xy");
    j.topcode = 0;
    j.driver = 0;
    // Times of day are held as hour * 100 + minute, so 905 reads 9:05, while 0 gives an empty cell
    // instead of 0:00.
    j.dws = 905;
    j.dwf = 0;
    // The whole part counts days, .5 is noon, and 7.0 / 1440 adds seven of the day's 1440 minutes.
    j.time_c = 45721.5 + 7.0 / 1440; // 5 March 2025 12:07
    struct Case {
        int column;
        bool sms, usa;
        const char *header, *text;
    };
    // The sms flag moves the phone number from column 16 to column 5, where it takes the place of
    // the own number; column 16 then loses its header as well as its text. The usa flag puts the
    // month first and drops its leading zero.
    const Case cases[] = {
        {0, false, false, "Sequence", "3"},
        {1, false, false, "", "COMPLETED"},
        {2, false, false, "Job No", "1012"},
        {5, false, false, "Own No", "U77"},
        {5, true, false, "SMS Number", "0400111222"},
        {16, false, false, "SMS Number", "0400111222"},
        {16, true, false, "", ""},
        {8, false, false, "Suburb", "P/U - RICHMOND"},
        {9, false, false, "Postcode", ""},
        {11, false, false, "Drno", ""},
        {12, false, false, "DWS", "9:05"},
        {13, false, false, "DWF", ""},
        {14, false, false, "Completed", "5/03 12:07"},
        {14, true, true, "Completed", "3/5 12:07"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JobMapHeader(c.column, c.sms), QString::fromLatin1(c.header)) << c.column;
        EXPECT_EQ(JobMapCellText(j, c.column, c.sms, c.usa), QString::fromLatin1(c.text)) << c.column << c.sms << c.usa;
    }
    // Only a lower-case y marks the pick-up; an open job has no completion.
    j.bflags = QStringLiteral("Y");
    j.time_c = 0;
    j.topcode = 3121;
    EXPECT_EQ(JobMapCellText(j, 8, false, false), QStringLiteral("RICHMOND"));
    EXPECT_EQ(JobMapCellText(j, 9, false, false), QStringLiteral("3121"));
    EXPECT_EQ(JobMapCellText(j, 1, false, false), QString());
    EXPECT_EQ(JobMapCellText(j, 14, false, false), QString());
}

class JobMapTest : public ServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before the server is used.
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
    }
    void TearDown() override
    {
        // The frame goes first, while the server it talks to is still running and the host is
        // still set.
        frame.reset();
        WebServiceHost.clear();
        ServerTest::TearDown();
    }
    TFrameJobMap &Open(const tman &m)
    {
        // On a second call the new frame is built before the old one is destroyed, so both exist
        // for a moment. A reference from an earlier call is dead afterwards.
        frame = std::make_unique<TFrameJobMap>();
        frame->SetAllocatedManifest(QString::number(m.manid), m);
        frame->InitJobMapFrame(false);
        // Stopped after the initialisation so that no timed plot adds commands or requests behind
        // a test's back; later actions may start the timer again.
        frame->Timer1->stop();
        return *frame;
    }
    // Counts over the server's whole web log, so the number only grows while the log is kept.
    // Tests that send more requests compare with a count taken just before.
    static int Legs()
    {
        int n = 0;
        for (const auto &r : server->requests(QStringLiteral("web")))
            n += r.path == QLatin1String("/nominatim/osrm");
        return n;
    }
    std::unique_ptr<TFrameJobMap> frame;
};

TEST_F(JobMapTest, RouteTexts)
{
    EXPECT_EQ(Open(Manifest({})).RouteCommand(), Head() + QStringLiteral("]);"));
    EXPECT_EQ(frame->itemPanelGrid->model()->rowCount(), 0);

    // A first job without a position, a job with lat 0 but lon set: not
    // drawn, and no empty slots; numbers stay those of the manifest.
    Open(Manifest({Job(1001, 0, 0), Job(1002, -37.8, 144.95, 45000.5), Job(1003, 0, 145.1), Job(1004, -37.85, 145)}));
    // Job 1002 has a completion time and comes out green, 1004 is open and comes out orange. They
    // keep the numbers 2 and 4 although only two elements are drawn.
    EXPECT_EQ(frame->RouteCommand(),
              Head() +
                  QStringLiteral("{'lat':-37.8,'lon':144.95,'numberbackground':'green','number':'2','colour':'green'},"
                                 "{'lat':-37.85,'lon':145,'numberbackground':'orange','number':'4','colour':'orange'}]);"));
    // Row 4 current: its element's number is blue.
    frame->itemPanelGrid->setCurrentIndex(frame->itemPanelGrid->model()->index(3, 0));
    EXPECT_TRUE(frame->RouteCommand().contains(
        QStringLiteral("'numberbackground':'blue','number':'4','colour':'orange'")));
    // A plot queues clearRoute first, then the route; nothing is escaped.
    frame->Server()->ClearQueue();
    frame->PlotJobMapAllocMan();
    const QStringList q = frame->Server()->QueuedCommands();
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q[0], QStringLiteral("clearRoute('JobMap');"));
    EXPECT_TRUE(q[1].startsWith(Head()));
    // No routing while "Rough routing" is unticked.
    EXPECT_EQ(Legs(), 0);
}

TEST_F(JobMapTest, PageAndPollLimit)
{
    Open(Manifest({Job(1001, -37.8, 144.9)}));
    const quint16 port = frame->Server()->Port();
    // Only a lower bound is checked, so a frame that ends up on a higher port passes too.
    ASSERT_GE(port, TFrameJobMap::BasePort);
    const QByteArray page = MapGet(*frame->Server(), "/zoomap.php?apikey=k");
    EXPECT_FALSE(page.contains("/jsapi"));
    EXPECT_TRUE(page.contains("/gmap/gmapd3.js"));
    EXPECT_TRUE(page.contains("createMap({height: '100%', width: '100%', locate: true, lat: 0.00, lon: 0.00, zoom: 10, channel: '"))
        << page.toStdString();
    frame->Server()->ClearQueue();
    // Twelve commands are two more than one poll hands out: the first poll takes ten and the next
    // gets the remaining two. The quotes and brackets in the text show whether anything is escaped
    // on the way.
    for (int i = 0; i < 12; ++i)
        frame->Server()->Queue(QStringLiteral("plotDot('%1', {name:\"[x]\"});").arg(i));
    const QByteArray first = MapGet(*frame->Server(), "/updates.php?lat=-37.5&lon=145&zoom=11");
    EXPECT_EQ(first.count("plotDot"), 10);
    EXPECT_TRUE(first.contains("{name:\"[x]\"}")) << "the poll does not escape";
    // This poll carries no position, and the checks that follow show that the view from the first
    // poll survives it.
    EXPECT_EQ(MapGet(*frame->Server(), "/updates.php").count("plotDot"), 2);
    EXPECT_EQ(frame->Server()->View().zoom, 11);
    EXPECT_DOUBLE_EQ(frame->Server()->View().lat, -37.5);
}

TEST_F(JobMapTest, RoadLegsEndToEnd)
{
    // Job 1002 has no position and is skipped, so three drawn jobs leave two legs: 1001 to 1003
    // and 1003 to 1004.
    Open(Manifest({Job(1001, -37.81, 144.96), Job(1002, 0, 0), Job(1003, -37.85, 145.01), Job(1004, -37.9, 145.1)}));
    frame->show();
    // Ticking plots after 250 ms and asks for each missing leg once, between
    // consecutive drawn jobs, while replies are still out (three seconds
    // late: still out when the test looks, however slowly it gets there).
    ASSERT_TRUE(server->control(QStringLiteral("<webdelay path=\"/nominatim/osrm\" ms=\"3000\" count=\"2\"/>")));
    // Clicks near the left edge at half height, where the box itself sits; the middle of a wide
    // check box can lie beyond its label.
    QTest::mouseClick(frame->estimateRouteCheck, Qt::LeftButton, {}, QPoint(5, frame->estimateRouteCheck->height() / 2));
    ASSERT_TRUE(frame->estimateRouteCheck->isChecked());
    EXPECT_EQ(frame->Timer1->interval(), 250);
    EXPECT_TRUE(WaitFor([] { return Legs() == 2; }));
    // Plots again while both replies are still out. Legs already under way must not be requested
    // twice, which the count of two after the replies confirms.
    frame->PlotJobMapAllocMan();
    EXPECT_EQ(frame->LegsUnderWay(), 2);
    ASSERT_TRUE(WaitFor([&] { return frame->cachedPaths.size() == 2; }, 10000));
    EXPECT_EQ(Legs(), 2);
    const auto logged = server->requests(QStringLiteral("web"));
    ASSERT_FALSE(logged.isEmpty());
    // The first leg runs straight from 1001 to 1003, without the job that has no position. The
    // fields are compared in order as well as by value.
    EXPECT_EQ(logged[0].fields, (QList<QPair<QString, QString>>{{"flat", "-37.81"}, {"flon", "144.96"},
                                                                 {"tlat", "-37.85"}, {"tlon", "145.01"}}));
    // Replies may arrive in either order, so the sum of the starting stops is compared instead of
    // each slot.
    EXPECT_EQ(frame->cachedPaths[0].stopID1 + frame->cachedPaths[1].stopID1, 1001 + 1003);
    // A leg received plots again after 250 ms, with the geometries.
    EXPECT_EQ(frame->Timer1->interval(), 250);
    EXPECT_EQ(frame->RouteCommand().count(QStringLiteral("'customgeometry':'")), 2);
    EXPECT_TRUE(frame->MissingLegs().empty());

    // Replies the frame reads: a second reply replaces the first; one
    // backslash becomes four; a quote, no routes or no JSON are not taken.
    struct Case {
        const char *body;
        const char *geometry;   // empty: the cache keeps what it had
    };
    // The cases build on each other: an empty geometry expects whatever the previous case left in
    // the cache. In the second case the JSON holds one escaped backslash, and the C++ literal of
    // eight stands for four characters.
    const Case cases[] = {
        {R"({"routes":[{"geometry":"abc"}]})", "abc"},
        {R"({"routes":[{"geometry":"ab\\cd"}]})", "ab\\\\\\\\cd"},
        {R"({"routes":[{"geometry":"ab'cd"}]})", ""},
        {R"({"routes":[]})", ""},
        {R"({"routes":[{"geometry":"NotFound"}]})", ""},
        {"this is not json", ""},
    };
    const tmanjob &a = *frame->Manifest.manJobs[0], &b = *frame->Manifest.manJobs[2];
    // Slot 0 may hold the other leg, so the first case has to bring a geometry of its own; from
    // then on this value is taken from the right leg.
    QString before = frame->cachedPaths[0].geometry;
    for (const Case &c : cases) {
        // The body travels inside an XML element, so its quotes and special characters are escaped
        // for the transport.
        ASSERT_TRUE(server->control(QStringLiteral("<webreply path=\"/nominatim/osrm\">%1</webreply>")
                                        .arg(QString::fromLatin1(c.body).toHtmlEscaped())));
        const int sent = Legs();
        frame->RequestLeg(a, b);
        // The logged request alone does not mean the reply has been handled; the count of legs
        // under way must also fall back to zero before the cache is read.
        ASSERT_TRUE(WaitFor([&] { return Legs() == sent + 1 && frame->LegsUnderWay() == 0; })) << c.body;
        const QString want = *c.geometry ? QString::fromLatin1(c.geometry) : before;
        // Asking again for a cached leg replaces its entry, so the size stays at two.
        EXPECT_EQ(frame->cachedPaths.size(), 2u) << c.body;
        const TRsPath &p = frame->cachedPaths[0].stopID1 == 1001 ? frame->cachedPaths[0] : frame->cachedPaths[1];
        EXPECT_EQ(p.geometry, want) << c.body;
        before = p.geometry;
    }

    // A reply arriving after the frame is gone touches nothing.
    ASSERT_TRUE(server->control(QStringLiteral("<webdelay path=\"/nominatim/osrm\" ms=\"400\"/>")));
    const int sent = Legs();
    frame->RequestLeg(b, *frame->Manifest.manJobs[3]);
    // Waits until the request has reached the server, so the reply is really pending when the
    // frame is destroyed.
    ASSERT_TRUE(WaitFor([&] { return Legs() == sent + 1; }));
    frame->ReleaseJobMapFrame();
    frame.reset();
    // Keeps the event loop running for twice the 400 ms delay, so the late reply arrives within
    // the test. There is nothing to compare; getting through is the check.
    QTest::qWait(800);
}

class JobMapDemoTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
    }
    void TearDown() override
    {
        WebServiceHost.clear();
        CloseFloatingAndMainWindows();
        MainWindowServerTest::TearDown();
    }
};

// Manifest 501 of the demo site: jobs 1012 to 1014 of the day, with their
// delivery positions.
tman DemoManifest()
{
    tman m;
    m.manid = 501;
    int seq = 0;
    for (int book : {1012, 1013, 1014}) {
        const TListJob *job = nullptr;
        for (const auto &j : JobListHandler->_activeJobList)
            if (j->book == book)
                job = j.get();
        // A job that is not in the list is left out without using up a sequence number; the test's
        // check for three jobs then fails.
        if (!job)
            continue;
        auto mj = std::make_shared<tmanjob>();
        mj->book = job->book;
        mj->bday = job->bday;
        mj->tosub = job->tosub;
        mj->sequence = seq++;
        mj->driver = job->drno;
        // The last stop supplies the delivery position.
        if (!job->stops.empty()) {
            mj->lat = job->stops.back()->slat;
            mj->lon = job->stops.back()->slong;
        }
        // A job without a driver does not overwrite the number; with several drivers the last one
        // found stays.
        if (job->drno > 0)
            m.manDriverNumber = job->drno;
        m.manJobs.append(mj);
    }
    return m;
}

TEST_F(JobMapDemoTest, ModalWindowWithRoadLegs)
{
    const tman m = DemoManifest();
    ASSERT_EQ(m.manJobs.size(), 3);
    bool ran = false;
    // ShowJobMap does not return until the modal window closes, so the checks are queued
    // beforehand and run from the window's own event loop.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([] { return qobject_cast<TFLaunch *>(QApplication::activeModalWidget()); }, 10000));
        auto *launch = qobject_cast<TFLaunch *>(QApplication::activeModalWidget());
        EXPECT_EQ(launch->windowTitle(), QStringLiteral("Job Map"));
        EXPECT_EQ(launch->kind, 12);
        auto *f = launch->findChild<TFrameJobMap *>();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->itemPanelCaption->text(), QStringLiteral("Allocated Manifest: 501"));
        f->estimateRouteCheck->click();
        // Both conditions are needed: at least one leg must have arrived, and none may still be
        // missing.
        EXPECT_TRUE(WaitFor([f] { return !f->cachedPaths.empty() && f->MissingLegs().empty(); }, 15000));
        f->itemPanelGrid->selectRow(1);
        // The queue empties only as the page fetches its commands, so this shows that the embedded
        // page is loaded and running.
        EXPECT_TRUE(WaitFor([f] { return f->Server()->QueueLength() == 0; }, 20000)) << "the page polls";
        SaveGrab(launch, QStringLiteral("jobmap"), 1500);
        ExpectReadable(launch, QStringLiteral("job map"));
        // Set after the last check, because an ASSERT inside the lambda leaves only the lambda;
        // the test itself notices through this flag.
        ran = true;
        launch->close();
    });
    ShowJobMap(0, QStringLiteral("501"), m);
    EXPECT_TRUE(ran);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\JobMap\\AllocatedManifest"), false));
    // Closing the window must have stored its width under the map type's own key; only its
    // presence is checked, not the number.
    EXPECT_TRUE(reg.TryReadInteger(QStringLiteral("width")).has_value());
    // A wrong map type opens nothing.
    ScriptedMessageAnswerer answers;
    ShowJobMap(2, QStringLiteral("1"), m);
    EXPECT_EQ(answers.texts(), QStringList{"Could not load job map, map type not set correctly"});
}

} // namespace

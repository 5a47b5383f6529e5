// The seven pushed driver lists end to end: the test server pushes rows on
// its list port, two list-push links deliver them to the driver list
// handler loaded from the demo driver file.
#include "DriverTestSupport.h"
#include "GuiWait.h"
#include "PushedLists.h"
#include "ServerFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TDListComms.h"
#include "core/XmlHelpers.h"
#include "model/DriverJobs.h"
#include "model/TJobListHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct PushSeen {
    int drno;
    bool moved;
};

const char *const DriverLists[] = {"drloc", "drvac", "counter", "mydrvs", "lastmess", "driver", "drrego"};

class DriverPushTest : public LinkedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        DefaultPreferences();
        ShellServices.clear();
        ServerClockOffset = 0;
        LoginFailed = false;
        QString reason;
        ASSERT_TRUE(link->Login("sarah", "sarah", reason)) << reason.toStdString();
        ASSERT_TRUE(LoadDrivers());
        h = DriverListHandler;
        h->AddDriverListHandler(&Record, this);
        ShellServices.onRefreshAvailableDrivers = [this](int n) { refreshes.push_back(n); };
        ShellServices.onLastDriverCount = [] { return 42; };
        ShellServices.onAfterDriversHaveLoaded = [this] {
            ++loaded;
            if (loaded == 1)
                refreshesAtLoad = refreshes;
        };
        QString clear;
        for (const char *list : DriverLists)
            clear += QStringLiteral("<listclear list=\"%1\"/>").arg(list);
        ASSERT_TRUE(server->control(clear + "<listdrop/>"));
    }
    void TearDown() override
    {
        if (comms3)
            comms3->FinishComms();
        if (comms4)
            comms4->FinishComms();
        comms3.reset();
        comms4.reset();
        ShellServices.clear();
        NewDriverListHandler();
        LinkedServerTest::TearDown();
    }

    static bool Record(void *obj, TdriverDetails *item, bool moved)
    {
        static_cast<DriverPushTest *>(obj)->seen.push_back({item->drNumber, moved});
        return true;
    }

    // Connects both links with the seven lists and waits for the replays.
    void Start()
    {
        comms3 = std::make_unique<TDListComms>();
        comms4 = std::make_unique<TDListComms>();
        RegisterDriverLists(comms3.get(), comms4.get());
        comms3->StartComms();
        comms4->StartComms();
        ASSERT_TRUE(WaitFor([&] { return loaded == 1; }));
        // every list's replay has been delivered once "mydrvs" has ended and
        // a marker row sent after the replays arrives
        ASSERT_TRUE(Insert("drrego", 60, 0, R"(<drrego number="60" rego="MARK" trego=""/>)"));
        ASSERT_TRUE(WaitFor([&] { return h->GetDriverDetails(60)->drrego == QStringLiteral("MARK"); }));
        ASSERT_TRUE(Insert("drloc", 60, 0, R"(<drloc drno="60" status="1"/>)"));
        ASSERT_TRUE(WaitFor([&] { return h->GetDriverDetails(60)->drloggedon == 1; }));
        seen.clear();
        refreshes.clear();
    }
    bool Insert(const char *list, int id, int subid, const QString &row)
    {
        return server->control(QStringLiteral("<listinsert list=\"%1\" id=\"%2\" subid=\"%3\">%4</listinsert>")
                                   .arg(QLatin1String(list))
                                   .arg(id)
                                   .arg(subid)
                                   .arg(row));
    }
    bool Delete(const char *list, int id, int subid)
    {
        return server->control(QStringLiteral("<listdelete list=\"%1\" key=\"%2/%3\"/>")
                                   .arg(QLatin1String(list))
                                   .arg(id)
                                   .arg(subid));
    }
    // Sends a drloc row and waits until the driver's heading shows it arrived.
    void Drloc(int drno, const QString &attrs, int heading)
    {
        ASSERT_TRUE(Insert("drloc", drno, 0,
                           QStringLiteral(R"(<drloc drno="%1" heading="%2" %3/>)").arg(drno).arg(heading).arg(attrs)));
        ASSERT_TRUE(WaitFor([&] { return h->GetDriverDetails(drno)->drHeading == heading; }));
    }
    static QString Stamp(TDateTime t) { return DateTimeToAttr(t, true); }

    TDriverListHandler *h = nullptr;
    std::unique_ptr<TDListComms> comms3;
    std::unique_ptr<TDListComms> comms4;
    std::vector<PushSeen> seen;
    std::vector<int> refreshes;
    std::vector<int> refreshesAtLoad; // the refreshes until the first AfterDriversHaveLoaded
    int loaded = 0;
};

TEST_F(DriverPushTest, PositionsAndStatus)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString now = Stamp(ServerNow());
    TdriverDetails *d1 = h->GetDriverDetails(1);
    // a status other than 1-6 and 8 is never taken over
    Drloc(1, QStringLiteral(R"(status="7" lastsub="Carlton" name="CARLTON" updated="%1" lat="-37.8" long="144.97")").arg(now), 1);
    EXPECT_EQ(d1->drloggedon, 0);
    ASSERT_EQ(seen.size(), 1u); // the name and the position changed
    EXPECT_TRUE(seen[0].moved);
    EXPECT_EQ(refreshes, (std::vector<int>{42})); // a new last suburb
    EXPECT_EQ(d1->drfromsub, "Carlton");
    seen.clear();
    refreshes.clear();
    Drloc(1, QStringLiteral(R"(status="2" lastsub="Carlton" name="CARLTON" updated="%1" lat="-37.8" long="144.97")").arg(now), 2);
    EXPECT_EQ(d1->drloggedon, 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].moved);
    EXPECT_TRUE(refreshes.empty());

    // driver 9 has no mobile device: his status stays unless the setting says otherwise
    Drloc(9, QStringLiteral(R"(status="4" updated="%1")").arg(now), 3);
    EXPECT_EQ(h->GetDriverDetails(9)->drloggedon, 0);
    PrefLogOffNonMobileDrivers = true;
    Drloc(9, QStringLiteral(R"(status="4" updated="%1")").arg(now), 4);
    EXPECT_EQ(h->GetDriverDetails(9)->drloggedon, 4);

    // a change of the last suburb only: refresh, no listener
    seen.clear();
    refreshes.clear();
    Drloc(1, QStringLiteral(R"(status="2" lastsub="Richmond" name="CARLTON" updated="%1" lat="-37.8" long="144.97")").arg(now), 5);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    EXPECT_TRUE(seen.empty());
    // a move reported with yesterday's time notifies nobody
    Drloc(1, QStringLiteral(R"(status="2" lastsub="Richmond" name="CARLTON" updated="%1" lat="-37.7" long="144.97")")
              .arg(Stamp(ServerNow() - 1)), 6);
    EXPECT_TRUE(seen.empty());
    EXPECT_DOUBLE_EQ(d1->drlat, -37.7);
}

TEST_F(DriverPushTest, VacantCarsAndCounters)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    TdriverDetails *d = h->GetDriverDetails(12);
    ASSERT_TRUE(Insert("drvac", 12, 0,
                       QStringLiteral(R"(<drvac drno="12" suburb="KEW" subno="31" comp="0" updated="%1"/>)")
                           .arg(Stamp(ServerNow()))));
    ASSERT_TRUE(WaitFor([&] { return d->drloggedon == 3; }));
    EXPECT_EQ(d->drlocation, "KEW");
    EXPECT_EQ(d->drClearSub, 31);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(Delete("drvac", 12, 0));
    ASSERT_TRUE(WaitFor([&] { return d->drloggedon == 7; }));
    EXPECT_EQ(seen.size(), 2u);

    ASSERT_TRUE(Insert("counter", 12, 6, R"(<counter kind="6" id="12" count1="5" count2="210.50" count3="480"/>)"));
    ASSERT_TRUE(WaitFor([&] { return d->drDocCount == 5; }));
    EXPECT_EQ(d->drPay, Money::FromRaw(2105000));
    EXPECT_EQ(d->drRevenue, Money(480));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(DriverPushTest, MyDriversReplayAndReconnection)
{
    // rows the server holds before the console connects
    ASSERT_TRUE(Insert("mydrvs", 3, 0, R"(<mydrvs/>)"));
    ASSERT_TRUE(Insert("mydrvs", 12, 2, R"(<mydrvs/>)"));
    ASSERT_TRUE(Insert("mydrvs", 12, 4, R"(<mydrvs/>)"));
    ASSERT_TRUE(Insert("mydrvs", 20, 51, R"(<mydrvs/>)"));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(loaded, 1);
    // no refresh during the replay, one at its end, just before the drivers count as loaded
    EXPECT_EQ(refreshesAtLoad, (std::vector<int>{2}));
    EXPECT_TRUE(h->GetDriverDetails(3)->visible);
    EXPECT_TRUE(h->GetDriverDetails(12)->visible);
    EXPECT_FALSE(h->GetDriverDetails(20)->visible);
    EXPECT_EQ(h->CountVisibleDrivers(), 2);
    EXPECT_TRUE(h->channels[2].contains("0012"));
    EXPECT_TRUE(h->channels[4].contains("0012"));

    // a repeated insert keeps one entry and refreshes at once
    ASSERT_TRUE(Insert("mydrvs", 3, 0, R"(<mydrvs/>)"));
    ASSERT_TRUE(WaitFor([&] { return refreshes.size() == 1; }));
    EXPECT_EQ(refreshes.back(), 2);
    EXPECT_EQ(h->channels[0].size(), 1);

    // driver 12 leaves zone 2 but is still on zone 4
    ASSERT_TRUE(Delete("mydrvs", 12, 2));
    ASSERT_TRUE(WaitFor([&] { return refreshes.size() == 2; }));
    EXPECT_TRUE(h->GetDriverDetails(12)->visible);

    // the connection drops and driver 3 goes while the console is away: the
    // replay of the link's own reconnection leaves him out
    ASSERT_TRUE(server->control("<listdrop/><listdelete list=\"mydrvs\" key=\"3/0\"/>"));
    ASSERT_TRUE(WaitFor([&] { return loaded == 2; }));
    EXPECT_FALSE(h->GetDriverDetails(3)->visible);
    EXPECT_TRUE(h->channels[0].isEmpty());
    EXPECT_TRUE(h->GetDriverDetails(12)->visible);
    EXPECT_EQ(refreshes.back(), 1);

    // finishing the link ends every list without an item: nothing happens
    const size_t before = refreshes.size();
    comms4->FinishComms();
    comms3->FinishComms();
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(refreshes.size(), before);
    EXPECT_FALSE(DriverListsRefreshing);
}

TEST_F(DriverPushTest, MessagesLogOnsAndRegistrations)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Insert("lastmess", 12, 0, R"(<lastmess msg="At the depot" timestamp="12122026083000"/>)"));
    TdriverDetails *d = h->GetDriverDetails(12);
    ASSERT_TRUE(WaitFor([&] { return d->drLastMessage == QStringLiteral("At the depot"); }));
    EXPECT_EQ(d->drLastMessageTime, EncodeDateTime(2026, 12, 12, 8, 30));

    // log-off of a driver whose status is still 0: silent
    ASSERT_TRUE(Insert("driver", 12, 0, R"(<driver number="12" lon="0"/>)"));
    ASSERT_TRUE(WaitFor([&] { return d->drloggedon == 4; }));
    EXPECT_TRUE(refreshes.empty());
    ASSERT_TRUE(Insert("driver", 12, 0, R"(<driver number="12" lon="1"/>)"));
    ASSERT_TRUE(WaitFor([&] { return d->drloggedon == 5; }));
    EXPECT_EQ(refreshes, (std::vector<int>{42}));

    // the console's own registration insert comes back to it as to every subscriber
    comms4->InsertListItem("drrego", 12, 0, R"(<drrego number="12" rego="NEW1234567X" trego="TR9"/>)");
    ASSERT_TRUE(WaitFor([&] { return d->drrego == QStringLiteral("NEW1234567"); }));
    EXPECT_EQ(d->drtrego.str(), "TR9");
}

// The demo day's job list through the job list handler: every driver's open
// jobs, destination and completed charges follow the pushed rows.
TEST_F(DriverPushTest, DemoJobsGiveTheDriversTheirCounts)
{
    auto jobs = std::make_unique<TJobListHandler>();
    JobListHandler = jobs.get();
    ConnectJobListsToDrivers();
    DriverLatenessDelayMs = 0;
    jobs->AddJobListHandler(DriverJobListHandler, nullptr, true);
    int refreshed = 0;
    auto comms1 = std::make_unique<TDListComms>();
    auto comms2 = std::make_unique<TDListComms>();
    comms1->RegisterList("joblist", [&](int func, pugi::xml_node item, int id) {
        JobListPushHandler(func, item, id);
        if (func == 4 && item)
            ++refreshed;
    }, true);
    comms2->RegisterList("complete", CompletedListPushHandler, true);
    comms1->StartComms();
    comms2->StartComms();
    // Both replays whole (the charges come with the completed list's), so
    // that what changes below is the server's completion alone.
    ASSERT_TRUE(WaitForReplays([&] { return std::vector<TDListComms *>{comms1.get(), comms2.get()}; }));
    ASSERT_EQ(refreshed, 1);

    auto expected = [&](int drno) {
        int n = 0;
        for (const auto &row : jobs->_activeJobList)
            if (row->drno == drno && row->time_a != 0 && row->mobstat != QLatin1Char('F') && !(row->boxstat == "B"))
                ++n;
        return n;
    };
    int busy = 0;
    const TListJob *sample = nullptr;
    for (const auto &d : h->driverList) {
        EXPECT_EQ(d->drJobs, expected(d->drNumber)) << d->drNumber;
        if (d->drJobs > 0)
            ++busy;
        for (const auto &row : jobs->_activeJobList)
            if (!sample && row->drno == d->drNumber && row->time_a != 0 && row->time_c == 0
                && row->mobstat != QLatin1Char('F') && !(row->boxstat == "B"))
                sample = row.get();
    }
    EXPECT_GT(busy, 5);
    ASSERT_NE(sample, nullptr);
    TdriverDetails *d = h->GetDriverDetails(sample->drno);
    EXPECT_FALSE(d->drtosub.isEmpty());

    // the server completes one of his jobs: it leaves the active list
    const int book = sample->book;
    const int bday = sample->bday;
    const int before = d->drJobs;
    const Money charge = d->drCharge;
    ASSERT_TRUE(server->control(QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(bday)));
    ASSERT_TRUE(WaitFor([&] { return d->drJobs == before - 1; }));
    EXPECT_EQ(h->driverJobs.find(DriverJobKey(book, bday)), nullptr);
    ASSERT_TRUE(WaitFor([&] { return d->drCharge != charge; }));

    comms1->FinishComms();
    comms2->FinishComms();
    JobListHandler = nullptr;
}

} // namespace

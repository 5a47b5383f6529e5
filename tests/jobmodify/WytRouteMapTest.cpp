// The Wyt job-modify dialog's route map against the demo site: "Show Route
// >>" widens the dialog by the map and narrows it again, the driver's trail
// is fetched once per dialog, the project's map script draws the job's part
// of the demo trail in the headless browser, and a job without an allocation
// offers no map.
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/routemap/TRouteMapPanel.h"

#include "GuiWait.h"
#include "JobModifyFixture.h"
#include "PageScript.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "model/TListJob.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QtTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class WytRouteMapTest : public JobModifyServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobModifyServerTest::SetUp());
        savedClient = ClientCode;
        ClientCode = QStringLiteral("wyt");
        server->clearRequests();
    }
    void TearDown() override
    {
        ClientCode = savedClient;
        JobModifyServerTest::TearDown();
    }
    int LocHists() const
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<lochist"));
    }
    QString savedClient;
};

} // namespace

TEST_F(WytRouteMapTest, ShowRouteWidensTheDialogAndDrawsTheJobsTrailFetchedOnce)
{
    // Job 1621: driver 5, picked up at 09:00 and completed at 09:45.
    auto row = Row(1621);
    JobModDialogDriver driver([&](TFJobMod &d) {
        TClientJobPanel *p = d.clientPanel;
        ASSERT_TRUE(p && p->routeMap);
        QPushButton *button = p->btnShowRoute;
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("Show Route >>"));
        const int narrow = d.width();
        EXPECT_FALSE(p->routeMap->isVisible());
        struct Step { int width; const char *caption; bool shown; };
        const Step steps[] = {{narrow + 352, "Hide Route <<", true},
                              {narrow, "Show Route >>", false},
                              {narrow + 352, "Hide Route <<", true}};
        for (const Step &s : steps) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(d.width(), s.width);
            EXPECT_EQ(button->text(), QString::fromLatin1(s.caption));
            EXPECT_EQ(p->routeMap->isVisible(), s.shown);
        }
        EXPECT_EQ(LocHists(), 1);
        // The map lies right of the dialog's own area, the service lines
        // and the times panel untouched.
        EXPECT_GE(p->routeMap->x(), narrow);
        EXPECT_LE(p->routeMap->geometry().right(), d.width());
        // The demo day has a fix a minute: 46 from 09:00 to 09:45.
        EXPECT_EQ(p->routeMap->State().trail.size(), 46u);
        ASSERT_TRUE(p->routeMap->WebBrowser1);
        EXPECT_TRUE(WaitFor([&] { return MapTrailLength(p->routeMap->WebBrowser1) == 46; }, 30000));
        ExpectReadable(&d, QStringLiteral("jobmod-wyt-route"));
        SaveGrab(&d, QStringLiteral("jobmod-wyt-route"), 500);
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(LocHists(), 1);
}

TEST_F(WytRouteMapTest, AJobWithoutAnAllocationOffersNoMap)
{
    // Job 1466 is not allocated.
    auto row = Row(1466);
    JobModDialogDriver driver([&](TFJobMod &d) {
        EXPECT_FALSE(d.clientPanel->btnShowRoute->isVisible());
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(LocHists(), 0);
}

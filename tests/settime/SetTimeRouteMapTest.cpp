// The route map of the set-time dialogs with return legs, Kesh and Vorta
// against the demo site, opened through the set-time entry: each dialog's
// widths, one position-history request however often the map is shown, the
// page told the browser's size in pixels, Kesh's second load, and the
// project's map script drawing the job's part of the demo trail.
#include "DayNumbers.h"
#include "JobListsFixture.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "PageScript.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "model/TListJob.h"
#include "screens/routemap/TRouteMapPanel.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"

#include <QPushButton>
#include <QtTest>

class SetTimeRouteMapTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        StartJobLists(true);
        ASSERT_TRUE(WaitForPushedLists());
        RegisterSetTime();
        savedClient = ClientCode;
        savedWithReturn = SetTimeWithReturn;
        server->clearRequests();
    }
    void TearDown() override
    {
        ClientCode = savedClient;
        SetTimeWithReturn = savedWithReturn;
        ScreenServices.clear();
        JobListsServerTest::TearDown();
    }
    int LocHists() const
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<lochist"));
    }
    QString savedClient;
    bool savedWithReturn = false;
};

TEST_F(SetTimeRouteMapTest, EachDialogWidensByItsMapAndFetchesTheTrailOnce)
{
    struct Row {
        const char *name;
        const char *client;
        bool withReturn;
        int book;
        const char *className;
        int widen;      // the Part's widths less the frame: 1329 - 871, 1400 - 1051, 1329 - 996
        QSize browser;  // cut to the widened dialog
        int reloadMs;   // Kesh loads its page once more
        int drawn;      // the job's part of the driver's demo trail, -1: not looked at
    };
    const Row rows[] = {
        // Driver 5's demo day has a fix a minute: 46 from 09:00 to 09:45.
        {"withreturn", "", true, 1621, "TFSetTimeWithReturn", 458, QSize(393, 541), 0, 46},
        // Driver 12's demo day has a fix every five minutes: 91 from the
        // job's start at 07:40 to its finish at 15:10, both included.
        {"kesh", "KESH", false, 1640, "TFSetTimeKesh", 349, QSize(345, 510), 200, 91},
        // Driver 15 has no trail.
        {"vorta", "PEVRIN", false, 1641, "TFSetTimeVorta", 333, QSize(323, 566), 0, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ClientCode = QString::fromLatin1(r.client);
        SetTimeWithReturn = r.withReturn;
        server->clearRequests();
        TListJob *row = JobListHandler->GetJob(r.book, ServerTodayDayNumber());
        ASSERT_NE(row, nullptr);
        bool opened = false;
        DialogRun<SetTimeDialog> run([&](SetTimeDialog &d) {
            opened = true;
            EXPECT_STREQ(d.metaObject()->className(), r.className);
            QPushButton *button = d.showRouteButton();
            TRouteMapPanel *map = d.routeMap();
            ASSERT_TRUE(button && map);
            EXPECT_TRUE(button->isVisible());
            EXPECT_FALSE(map->isVisible());
            const int narrow = d.width();
            struct Step { int width; const char *caption; bool shown; };
            const Step steps[] = {{narrow + r.widen, "Hide Route <<", true},
                                  {narrow, "Show Route >>", false},
                                  {narrow + r.widen, "Hide Route <<", true}};
            for (const Step &s : steps) {
                QTest::mouseClick(button, Qt::LeftButton);
                EXPECT_EQ(d.width(), s.width);
                EXPECT_EQ(button->text(), QString::fromLatin1(s.caption));
                EXPECT_EQ(map->isVisible(), s.shown);
            }
            EXPECT_EQ(LocHists(), 1);
            EXPECT_EQ(map->size(), r.browser);
            EXPECT_LE(map->geometry().right(), d.width());
            ASSERT_TRUE(map->WebBrowser1);
            // The page is asked for with the browser's size recorded.
            ASSERT_TRUE(WaitFor([&] { return map->State().pageSize == r.browser; }, 10000));
            // The first completed page: Kesh loads it again 200 ms later, the
            // others leave it.
            ASSERT_TRUE(WaitFor([&] { return !map->initialLoad; }, 30000));
            EXPECT_EQ(map->Timer1.isActive() || map->Timer1.interval() == 200, r.reloadMs > 0);
            if (r.drawn >= 0) {
                EXPECT_EQ(map->State().trail.size(), size_t(r.drawn));
                EXPECT_TRUE(WaitFor([&] { return MapTrailLength(map->WebBrowser1) == r.drawn; }, 30000));
            }
            const QString grab = QStringLiteral("settime-%1-route").arg(QLatin1String(r.name));
            ExpectReadable(&d, grab);
            SaveGrab(&d, grab, 500);
            // Hidden and shown again: the page is loaded again (Kesh keeps its
            // 200 ms), and no new request.
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(map->Timer1.isActive());
            EXPECT_EQ(map->Timer1.interval(), r.reloadMs > 0 ? r.reloadMs : 500);
            EXPECT_TRUE(map->State().plotSnail);
            EXPECT_EQ(LocHists(), 1);
            d.reject();
        });
        TDateTime from = 0, to = 0;
        EXPECT_FALSE(ShowSetTime(row, from, to, false));
        EXPECT_TRUE(opened);
        EXPECT_EQ(LocHists(), 1);
    }
}

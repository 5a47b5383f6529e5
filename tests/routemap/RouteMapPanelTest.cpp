// The route-map panel in a small host dialog against the demo site: the
// "Show Route >>" presses widen and narrow the host, one position-history
// request per dialog, the first free port from the base port, no request
// for a job without a driver, and the demo trail drawn by the project's map
// script in a headless browser (only the points of the job's window).
#include "screens/jobmodify/JobEditSession.h"
#include "screens/routemap/TRouteMapPanel.h"

#include "DayNumbers.h"
#include "DemoLogin.h"
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "PageScript.h"
#include "Readability.h"

#include "core/TFQivP.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"

#include <QDate>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A job dialog's stand-in: its normal area, the button, the panel.
struct Host {
    explicit Host(TRouteMapSettings settings = {})
    {
        dialog.setObjectName(QStringLiteral("RouteHost"));
        dialog.setFixedSize(settings.narrowWidth, 640);
        button = new QPushButton(settings.showCaption, &dialog);
        button->setObjectName(QStringLiteral("btnShowRoute"));
        button->setGeometry(16, 16, 140, 28);
        panel = new TRouteMapPanel(&dialog, settings);
        panel->hide();
        QObject::connect(button, &QPushButton::clicked, &dialog, [this] { panel->btnShowRouteClick(button, job); });
        dialog.show();
        panel->ResetPort();
    }
    QDialog dialog;
    QPushButton *button = nullptr;
    TRouteMapPanel *panel = nullptr;
    TRouteJob job;
};

class RouteMapPanelTest : public LoggedInServerTest {
protected:
    int LocHists() const
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("<lochist"));
    }
    // The demo job of a "wyt" site whose driver has a trail on its day.
    TRouteJob DemoJob()
    {
        JobEditSession s;
        EXPECT_TRUE(s.LoadJobByJobNo(*FQivP, 1621, TodayDayNumber()));
        return s.myJob ? RouteJobOf(*s.myJob) : TRouteJob{};
    }
    // A poll of the page the browser shows (its key, its server), sent and
    // answered at once; the reply's text.
    static QByteArray PollAsThePageShown(TRouteMapPanel *panel)
    {
        const QString key = QUrlQuery(panel->WebBrowser1->url()).queryItemValue(QStringLiteral("pagekey"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, panel->Port());
        if (!socket.waitForConnected(10000))
            return {};
        socket.write(QStringLiteral("GET /updates.php?lat=null&lon=null&zoom=null&pagekey=%1 HTTP/1.1\r\n"
                                    "Host: 127.0.0.1:%2\r\nConnection: close\r\n\r\n")
                         .arg(key)
                         .arg(panel->Port())
                         .toLatin1());
        // Read up to the end of the body its length announces.
        QByteArray reply;
        auto complete = [&] {
            const qsizetype end = reply.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const QByteArray head = reply.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
            return reply.size() >= end + 4 + length;
        };
        while (!complete() && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        return complete() ? reply.mid(reply.indexOf("\r\n\r\n") + 4) : QByteArray();
    }
    QVariant Js(QWebEngineView *view, const QString &script)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [answer](const QVariant &v) { *answer = v; });
        WaitFor([&] { return answer->has_value(); }, 10000);
        return answer->value_or(QVariant());
    }
};

} // namespace

TEST_F(RouteMapPanelTest, PressesWidenTheHostAndFetchTheTrailOnce)
{
    Host host;
    host.job = DemoJob();
    ASSERT_GT(host.job.driver, 0);
    server->clearRequests();
    struct Step { int width; const char *caption; bool shown; };
    const Step steps[] = {{1297, "Hide Route <<", true}, {945, "Show Route >>", false}, {1297, "Hide Route <<", true}};
    for (const Step &s : steps) {
        QTest::mouseClick(host.button, Qt::LeftButton);
        EXPECT_EQ(host.dialog.width(), s.width);
        EXPECT_EQ(host.button->text(), QString::fromLatin1(s.caption));
        EXPECT_EQ(host.panel->isVisible(), s.shown);
    }
    EXPECT_EQ(LocHists(), 1);
    EXPECT_GE(host.panel->Port(), 8553);
    EXPECT_TRUE(host.panel->State().plotSnail);

    // A new showing of the dialog starts afresh: another request.
    host.panel->ResetPort();
    EXPECT_EQ(host.panel->Port(), 0);
    host.panel->LoadDriverGPS(host.job);
    EXPECT_EQ(LocHists(), 2);
}

TEST_F(RouteMapPanelTest, TakenBasePortIsSkippedAndNoDriverSendsNothing)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    TRouteMapSettings settings;
    settings.basePort = taken.serverPort();
    Host host(settings);
    server->clearRequests();
    host.job.driver = 0;
    host.job.pickup = 46000;
    QTest::mouseClick(host.button, Qt::LeftButton);
    EXPECT_GT(host.panel->Port(), settings.basePort);
    EXPECT_EQ(LocHists(), 0);
    EXPECT_FALSE(host.panel->Timer1.isActive());
    EXPECT_TRUE(host.panel->State().trail.empty());

    // No pick-up time: no request either.
    Host other;
    other.job.driver = 5;
    QTest::mouseClick(other.button, Qt::LeftButton);
    EXPECT_EQ(LocHists(), 0);
}

TEST_F(RouteMapPanelTest, MapScriptDrawsTheJobsPartOfTheDemoTrail)
{
    Host host;
    host.job = DemoJob();
    QTest::mouseClick(host.button, Qt::LeftButton);
    const auto trail = host.panel->State().trail;
    // The demo day has a fix a minute; the job runs 09:00 to 09:45.
    ASSERT_EQ(trail.size(), 46u);
    ASSERT_TRUE(host.panel->WebBrowser1);
    QSignalSpy loads(host.panel->WebBrowser1, &QWebEngineView::loadFinished);
    // The page shown keeps polling until the browser has replaced it: when
    // the timer asks for the reload, a poll of the page being replaced comes
    // in before the new page (here sent at once, so that it always does).
    std::optional<QByteArray> stalePoll;
    QObject::connect(&host.panel->Timer1, &QTimer::timeout, &host.dialog, [&] {
        if (loads.count() == 1)
            stalePoll = PollAsThePageShown(host.panel);
    });
    // The page is loaded, then loaded a second time after the first.
    ASSERT_TRUE(WaitFor([&] { return loads.count() == 2 && !host.panel->Timer1.isActive(); }, 30000));
    EXPECT_FALSE(host.panel->initialLoad);
    ASSERT_TRUE(stalePoll.has_value());
    // The page that stays draws the trail.
    QJsonArray drawn;
    WaitFor([&] {
        drawn = QJsonDocument::fromJson(Js(host.panel->WebBrowser1, QStringLiteral("JSON.stringify(mapModel.trail)"))
                                            .toString()
                                            .toUtf8())
                    .array();
        return drawn.size() == int(trail.size());
    }, 30000);
    ASSERT_EQ(drawn.size(), int(trail.size()));
    EXPECT_EQ(loads.count(), 2);
    EXPECT_NEAR(drawn.at(0).toObject().value(QStringLiteral("lat")).toDouble(), trail.front().lat, 1e-6);
    EXPECT_EQ(drawn.at(0).toObject().value(QStringLiteral("colour")).toString(), QStringLiteral("orange"));
    SaveGrab(&host.dialog, QStringLiteral("route-map"), 500);
    ExpectReadable(&host.dialog, QStringLiteral("route-map"));
}

TEST_F(RouteMapPanelTest, JobPastMidnightAsksEveryDayItSpans)
{
    // Driver 5's demo days have a fix a minute from 07:00 to 00:10 the next
    // morning. A job from 23:50 yesterday to 07:05 today: yesterday's list
    // gives 23:50 to 00:10 (21 fixes), today's 07:00 to 07:05 (6).
    const QDate today = QDate::currentDate();
    Host host;
    host.job.driver = 5;
    host.job.pickup = FromQDateTime(QDateTime(today.addDays(-1), QTime(23, 50)));
    host.job.start = host.job.pickup;
    host.job.finish = FromQDateTime(QDateTime(today, QTime(7, 5)));
    server->clearRequests();
    QTest::mouseClick(host.button, Qt::LeftButton);
    const auto sent = server->requests(QStringLiteral("despatch"));
    QStringList dates;
    for (const auto &l : sent)
        if (l.text.contains(QStringLiteral("<lochist")))
            dates << l.text.section(QStringLiteral("date=\""), 1).section(QLatin1Char('"'), 0, 0);
    auto wire = [](const QDate &d) {
        return QString::asprintf("%d%.2d%.2d", d.year() - 1900, d.month(), d.day());
    };
    EXPECT_EQ(dates, (QStringList{wire(today.addDays(-1)), wire(today)}));
    const auto trail = host.panel->State().trail;
    ASSERT_EQ(trail.size(), 27u);
    EXPECT_EQ(ToQDateTime(trail.front().stamp), QDateTime(today.addDays(-1), QTime(23, 50)));
    EXPECT_EQ(ToQDateTime(trail[20].stamp), QDateTime(today, QTime(0, 10)));
    EXPECT_EQ(ToQDateTime(trail.back().stamp), QDateTime(today, QTime(7, 5)));
    // Read as the despatcher sees it: the page loaded, loaded again, and the
    // trail drawn on the page that stays.
    QSignalSpy loads(host.panel->WebBrowser1, &QWebEngineView::loadFinished);
    ASSERT_TRUE(WaitFor([&] { return loads.count() == 2 && !host.panel->Timer1.isActive(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return MapTrailLength(host.panel->WebBrowser1) == int(trail.size()); }, 30000));
    ExpectReadable(&host.dialog, QStringLiteral("route-map-two-days"));
}

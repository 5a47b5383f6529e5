// The manifest builder's job map and route optimisation window on the demo
// site: the project's map script loads in a headless browser and polls the
// map's page server; a dot click selects the builder's job and, with
// "Allocate Jobs On Click" ticked and the builder open, allocates it to the
// current manifest; "Route all Available Jobs" sends the chosen drivers and
// the jobs to the test server, which makes their manifests.
#include "DemoSeeds.h"
#include "GuiWait.h"
#include "MainWindowFixture.h"
#include "MapPageGet.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/TFManifestMapJobs.h"
#include "screens/manifest/TFRouteOptimisation.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

class ManifestMapServerTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterManifestBuilder();
        RegisterManifestMaps();
        RegisterRouteOptimisation();
        SetAllChannels(true);
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        ScreenServices.ShowManifestBuilder();
        w = TFManifestBuilder::Instance();
        ASSERT_TRUE(w);
        ASSERT_TRUE(WaitFor([&] { return !w->lists.Filling() && !w->lists.visibleManifestJobs.empty(); }));
    }
    void TearDown() override
    {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (qobject_cast<TFRouteOptimisation *>(t) || qobject_cast<TFManifestMapJobs *>(t))
                t->close();
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetAllChannels(false);
        MainWindowServerTest::TearDown();
    }
    static QVariant Js(TFManifestMapJobs *map, const QString &script)
    {
        auto out = std::make_shared<std::pair<bool, QVariant>>();
        map->EdgeBrowser1->page()->runJavaScript(script, [out](const QVariant &v) { *out = {true, v}; });
        WaitFor([out] { return out->first; }, 10000);
        return out->second;
    }
    void Choose(int manid)
    {
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findData(manid));
        w->ComboBox1Select();
    }
    bool OnManifest(int manid, int book)
    {
        const TListManifest *m = w->lists.FindManifest(manid);
        if (!m)
            return false;
        for (const auto &j : m->jobs)
            if (j->book == book)
                return true;
        return false;
    }
    QPointer<TFManifestBuilder> w;
};

TEST_F(ManifestMapServerTest, JobsMapDrawsTheAvailableJobsAndAClickAllocates)
{
    {
        // The despatcher's last view: over the demo's jobs.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFQivDespatch::UserKey() + QStringLiteral("\\manifestMap"), true));
        reg.WriteString(QStringLiteral("lat"), QStringLiteral("-37.85"));
        reg.WriteString(QStringLiteral("long"), QStringLiteral("145.0"));
        reg.WriteInteger(QStringLiteral("zoom"), 10);
    }
    w->RunAction(QStringLiteral("Map Jobs"));
    QPointer<TFManifestMapJobs> map = TFManifestMapJobs::JobsMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->windowTitle(), QStringLiteral("Un-manifested Jobs Map"));
    EXPECT_EQ(map->browserVersion->text(), QStringLiteral("Edge Engine "));
    EXPECT_FALSE(map->Dots().empty());
    // The project's script makes its first poll and draws the queued dots.
    ASSERT_TRUE(map->EdgeBrowser1);
    ASSERT_TRUE(WaitFor([&] { return Js(map, QStringLiteral("window.mapModel && mapModel.polls > 0")).toBool(); }, 60000));
    ASSERT_TRUE(WaitFor([&] {
        return Js(map, QStringLiteral("Object.keys(mapModel.dots).length")).toInt() == int(map->Dots().size());
    }, 30000));
    EXPECT_EQ(Js(map, QStringLiteral("mapModel.errors")).toInt(), 0);
    SaveGrab(map, QStringLiteral("manifest-jobs-map"), 1500);
    ExpectReadable(map, QStringLiteral("manifest-jobs-map"));

    // A click selects the job in the builder; allocation waits for the tick.
    const Tdot dot = map->Dots().begin()->second;
    Choose(5321);
    const QString click = QStringLiteral("/dot.php?dot=%1").arg(TFManifestMapJobs::DotId(dot.book, dot.bday));
    server->clearRequests();
    Get(map->PageUrl(), click);
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *s = w->SelectedAvailableJob();
        return s && s->book == dot.book && map->pendingJobNo == 0;
    }));
    // The click's turn has ended and asked the server for nothing.
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        EXPECT_FALSE(r.text.contains(QStringLiteral("manifestid"))) << r.text.toStdString();
    EXPECT_FALSE(OnManifest(5321, dot.book));
    map->AllocateOnClick->setChecked(true);
    Get(map->PageUrl(), click);
    EXPECT_TRUE(WaitFor([&] { return OnManifest(5321, dot.book); }, 20000));

    // The builder closes the jobs map with it; a click on the manifest map
    // with the tick set allocates nothing without the builder.
    ManifestBuilderWindows().ShowManifestMap(QStringLiteral("North run"));
    QPointer<TFManifestMapJobs> manifestMap = TFManifestMapJobs::ManifestMap();
    ASSERT_TRUE(manifestMap);
    manifestMap->AllocateOnClick->setChecked(true);
    int otherBook = 0, otherDay = 0;
    for (const auto &j : w->lists.visibleManifestJobs)
        if (j->book != dot.book) {
            otherBook = j->book;
            otherDay = j->bday;
            break;
        }
    ASSERT_GT(otherBook, 0);
    w->close();
    EXPECT_TRUE(WaitFor([&] { return !map; }));
    server->clearRequests();
    Get(manifestMap->PageUrl(), QStringLiteral("/dot.php?dot=%1").arg(TFManifestMapJobs::DotId(otherBook, otherDay)));
    EXPECT_TRUE(WaitFor([&] { return manifestMap->pendingJobNo == 0 && !manifestMap->Timer1->isActive(); }));
    QTest::qWait(300);
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        EXPECT_FALSE(r.text.contains(QStringLiteral("manifestid"))) << r.text.toStdString();
}

// On a workstation that keeps no view of the map yet, the jobs map opens
// over the jobs: every dot lies on the page (it opened at 0, 0, the open
// sea, with the demo's jobs out of sight). Before the route test below,
// which puts every available job on a manifest.
TEST_F(ManifestMapServerTest, AJobsMapWithNoStoredViewOpensOverTheJobs)
{
    w->RunAction(QStringLiteral("Map Jobs"));
    QPointer<TFManifestMapJobs> map = TFManifestMapJobs::JobsMap();
    ASSERT_TRUE(map);
    ASSERT_FALSE(map->Dots().empty());
    ASSERT_TRUE(map->EdgeBrowser1);
    ASSERT_TRUE(WaitFor([&] { return Js(map, QStringLiteral("window.mapModel && mapModel.polls > 0")).toBool(); }, 60000));
    ASSERT_TRUE(WaitFor([&] {
        return Js(map, QStringLiteral("Object.keys(mapModel.dots).length")).toInt() == int(map->Dots().size());
    }, 30000));
    // The dots on the canvas, by the page's own projection.
    const QString onPage = QStringLiteral(
        "(function () { var v = mapModel.view, c = document.getElementById('mapcanvas'),"
        " s = 256 * Math.pow(2, v.zoom);"
        " function p(lat, lon) { var n = Math.sin(lat * Math.PI / 180);"
        "  return { x: (lon + 180) / 360 * s, y: (0.5 - Math.log((1 + n) / (1 - n)) / (4 * Math.PI)) * s }; }"
        " var o = p(v.lat, v.lon), k = 0;"
        " Object.keys(mapModel.dots).forEach(function (id) { var d = mapModel.dots[id], q = p(d.lat, d.lon),"
        "  x = q.x - o.x + c.width / 2, y = q.y - o.y + c.height / 2;"
        "  if (x >= 0 && y >= 0 && x < c.width && y < c.height) k++; });"
        " return k; })()");
    EXPECT_EQ(Js(map, onPage).toInt(), int(map->Dots().size()));
    EXPECT_GT(Js(map, QStringLiteral("mapModel.view.zoom")).toInt(), 6);
    EXPECT_EQ(Js(map, QStringLiteral("mapModel.errors")).toInt(), 0);
}

TEST_F(ManifestMapServerTest, RouteAllAvailableJobsMakesManifestsOnTheServer)
{
    // The demo site routes for several vehicles at once: the button is there.
    ASSERT_TRUE(w->btnRouteAll->isVisible()) << "\"Route all Available Jobs\" is not offered";
    QTest::mouseClick(w->btnRouteAll, Qt::LeftButton);
    QPointer<TFRouteOptimisation> r;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *o = qobject_cast<TFRouteOptimisation *>(t))
            r = o;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->jobs.size(), qsizetype(w->lists.visibleManifestJobs.size()));
    // The clients and the suburbs whole (the design widths showed "Acme
    // Engine..." and "Dandenong Sout...").
    for (int c : {0, 4, 5})
        EXPECT_EQ(CutCells(r->jobgrid, c).join(QStringLiteral(" | ")).toStdString(), "");
    ASSERT_GE(r->driverDispList.size(), 2);
    const QString firstDriver = r->driverDispList[0]->drno.str(), secondDriver = r->driverDispList[1]->drno.str();
    const int firstNumber = r->driverDispList[0]->drNumber, secondNumber = r->driverDispList[1]->drNumber;
    for (int i = 0; i < 2; ++i) {
        r->DriverGrid->setFocus();
        r->DriverGrid->setCurrentIndex(r->DriverGrid->model()->index(0, 0));
        QTest::keyClick(r->DriverGrid, Qt::Key_Return);
    }
    ASSERT_EQ(r->selectedDrivers.size(), 2);
    r->ManifestDesc->setPlainText(QStringLiteral("Hub run\nMorning"));
    r->manifestTime->setText(QStringLiteral("07:45"));
    ExpectReadable(r, QStringLiteral("route-optimisation"));
    SaveGrab(r, QStringLiteral("route-optimisation"));

    server->clearRequests();
    {
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(r->Optimise, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Manifest Success")});
        EXPECT_EQ(answers.last().kind, MsgKind::Confirmation);
    }
    QString sent;
    for (const auto &q : server->requests(QStringLiteral("despatch")))
        if (q.text.contains(QStringLiteral("optimiseHubManifest")))
            sent = q.text;
    const QRegularExpression form(QStringLiteral(
        "<manifest command=\"optimiseHubManifest\" multivehicle=\"true\" manifestdate=\"(\\d{8})\" "
        "manifesttime=\"074500\" optr=\"([^\"]*)\" manifestdescription=\"Hub run&#13;&#10;Morning&#13;&#10;\" "
        "user=\"([^\"]*)\" cust=\"([^\"]*)\">"));
    const auto m = form.match(sent);
    ASSERT_TRUE(m.hasMatch()) << sent.toStdString();
    EXPECT_EQ(m.captured(2), OperatorName);
    EXPECT_EQ(m.captured(4), r->jobs.first()->client.str().trimmed());
    // Each job: its pick-up first while it is not picked up, then its delivery.
    const TListJob &first = *r->jobs.first();
    const QString delivery = QStringLiteral("<job book=\"%1\" bday=\"%2\" weight=\"%3\" pieces=\"%4\" company=\"%5\" "
                                            "subno=\"%6\" stopid=\"%7\" stopno=\"1\"/>")
                                 .arg(first.book)
                                 .arg(first.bday)
                                 .arg(first.wgt)
                                 .arg(first.pcs)
                                 .arg(first.company)
                                 .arg(first.tos)
                                 .arg(first.stops.size() > 1 ? first.stops[1]->stopid : 0);
    EXPECT_TRUE(sent.contains(delivery)) << sent.toStdString();
    EXPECT_EQ(sent.count(QStringLiteral("stopno=\"0\"")) > 0, first.time_p == 0 || r->jobs.size() > 1);
    EXPECT_TRUE(sent.trimmed().endsWith(QStringLiteral("<driver driver=\"%1\"/><driver driver=\"%2\"/></manifest></qiv>")
                                  .arg(firstDriver)
                                  .arg(secondDriver)))
        << sent.toStdString();
    const auto made = server->query(QStringLiteral("SELECT driver, description FROM manifests WHERE driver IN (%1, %2)"
                                                   " AND description LIKE 'Hub run%' ORDER BY id")
                                        .arg(firstNumber)
                                        .arg(secondNumber));
    ASSERT_GE(made.size(), 1);
    EXPECT_EQ(made[0][1], QStringLiteral("Hub run\r\nMorning"));

    // A refusal, and the window stays with its lists.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"manifest\" command=\"optimiseHubManifest\""
                                               " status=\"FAILED\" reason=\"Router down\"/>")));
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(r->Optimise, Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Manifest failed\r\nRouter down")});
    EXPECT_EQ(r->selectedDrivers.size(), 2);
    r->close();
    EXPECT_TRUE(WaitFor([&] { return !r; })) << "each window is freed when closed";
}

} // namespace

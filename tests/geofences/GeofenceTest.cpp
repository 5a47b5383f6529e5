// The geofence set-up against the demo site's keyed file "geofence": the
// list, add, modify and delete with their refusals, fences moved on the map
// ("/updateFence" over loopback), the numbers the file gets in a comma
// locale, and the page drawing the fences.
#include "DemoLogin.h"
#include "DemoSeeds.h"
#include "GuiWait.h"
#include "../maps/MapHttp.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/KeyedFile.h"
#include "platform/MessageDialog.h"
#include "screens/geofences/TFGeofence.h"
#include "screens/geofences/TFgeocodeAddLocation.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

class GeofenceTest : public LoggedInServerTest
{
protected:
    // The suite's server keeps its keyed files between tests: each test
    // starts from the demo fences and puts them back.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        server->query(QStringLiteral("DROP TABLE IF EXISTS geofence_kept"));
        server->query(QStringLiteral("CREATE TABLE geofence_kept AS SELECT recno, file, data FROM isam_records WHERE file='geofence'"));
    }
    // The names of the fences the window lists, in its order.
    QStringList FenceNames() const
    {
        QStringList out;
        for (const TGeoFence &g : window->geo)
            out << g.name;
        return out;
    }
    void TearDown() override
    {
        window.reset();
        QLocale::setDefault(QLocale::c());
        server->query(QStringLiteral("DELETE FROM isam_records WHERE file='geofence'"));
        server->query(QStringLiteral("INSERT INTO isam_records(recno, file, data) SELECT recno, file, data FROM geofence_kept"));
        LoggedInServerTest::TearDown();
    }
    TFGeofence &Open(bool navigate = false)
    {
        window = std::make_unique<TFGeofence>();
        window->FormShow(navigate);
        // The tests take each tick themselves (Tick): the window's own, which
        // a fence moved on the map starts, comes a day later, never between
        // a test's steps however slowly they run.
        window->Timer1->stop();
        window->Timer1->setInterval(24 * 3600 * 1000);
        return *window;
    }
    // The file's record of fence `id` (empty when there is none).
    static QMap<QString, QString> Record(int id)
    {
        QMap<QString, QString> out;
        TKeyedFile f(QStringLiteral("geofence"));
        if (f.Equal(0, QStringLiteral("g_id"), QString::number(id)) && !f.Eof())
            for (const auto &field : f.rows.at(f.current)->fields)
                out.insert(field->fieldname, field->fieldvalue);
        return out;
    }
    static void EmptyFile()
    {
        server->query(QStringLiteral("DELETE FROM isam_records WHERE file='geofence'"));
    }
    // Adds a fence through the dialog.
    void Add(const QString &clno, const QString &name, const QString &radius = QStringLiteral("200"))
    {
        DialogRun<TFgeocodeAddLocation> run([&](TFgeocodeAddLocation &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Location"));
            EXPECT_EQ(d.Radius->text(), QStringLiteral("200"));
            QTest::keyClicks(d.Edit1, clno);
            QTest::keyClick(d.Edit1, Qt::Key_Return);   // Enter moves on
            EXPECT_TRUE(d.Edit2->hasFocus());
            QTest::keyClicks(d.Edit2, name);
            d.Radius->setText(radius);
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        window->btnAddClick();
    }
    std::unique_ptr<TFGeofence> window;
};

TEST_F(GeofenceTest, ListAndGrid)
{
    Open();
    ASSERT_EQ(window->geo.size(), 6u);
    EXPECT_EQ(window->fences->rowCount(), 6);
    // In key 1 order: customer, then description.
    EXPECT_EQ(window->fences->item(0, 1)->text(), QStringLiteral("Acme Dandenong warehouse"));
    EXPECT_EQ(window->fences->item(0, 2)->text(), QStringLiteral("400"));
    EXPECT_EQ(window->fences->item(1, 1)->text(), QStringLiteral("Acme Port Melbourne depot"));
    EXPECT_DOUBLE_EQ(window->geo[2].glat, -37.756);
    // A record without the e-mail fields reads them empty.
    EXPECT_EQ(window->geo[5].email1, QString());
    // Selecting a row centres the map on that fence.
    window->Server()->ClearQueue();
    window->fences->setCurrentCell(2, 0);
    EXPECT_EQ(window->Server()->QueuedCommands(), QStringList{"relocateMap({lat:-37.756000,lon:145.061700});"});
    // The first tick draws every fence.
    window->Server()->ClearQueue();
    window->Tick();
    EXPECT_EQ(window->Server()->QueueLength(), 6);
    // The reading went along key 1 in batches of 10.
    EXPECT_TRUE(server->requests(QStringLiteral("qivpisam")).first().text.contains(
        QStringLiteral("readtype=\"isfirst\" readkey=\"1\" reccount=\"10\"")));
}

// The demo's fences are listed whole in either theme, every column in
// view: the longest descriptions and addresses, and a description made
// longer since.
TEST_F(GeofenceTest, TheDemoFencesAreShownWhole)
{
    Open();
    window->resize(1400, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto columns = [&] {
        int width = 0;
        for (int c = 0; c < window->fences->columnCount(); ++c)
            width += window->fences->columnWidth(c);
        return width;
    };
    auto expectWhole = [&] {
        const QStringList cut = CutCells(window->fences);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(WaitFor([&] { return window->fences->viewport()->width() >= columns(); }))
            << window->fences->viewport()->width() << " for columns " << columns();
    };
    const int inForce = CurrentTheme;
    for (const int theme : {1, 0}) {
        SCOPED_TRACE(theme);
        UseThemeEverywhere(theme);
        expectWhole();
    }
    UseThemeEverywhere(inForce);
    const QString longer = QStringLiteral("Harbour Freight Eastern Creek cross-dock and container yard");
    window->fences->setCurrentCell(1, 0);
    {
        DialogRun<TFgeocodeAddLocation> run([&](TFgeocodeAddLocation &d) {
            d.Edit2->setText(longer);
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        window->btnModifyClick();
    }
    EXPECT_EQ(window->fences->item(1, 1)->text(), longer);
    expectWhole();
}

TEST_F(GeofenceTest, PlotFenceTexts)
{
    TGeoFence g;
    g.id = 4;
    g.clno = QStringLiteral("O'B\"[X]\\");
    g.name = QStringLiteral("Dock 'A'");
    g.glat = -37.5;
    g.glong = 145;
    g.gradius = 74;
    EXPECT_EQ(TFGeofence::PlotFenceCommand(g),
              QStringLiteral("plotFence('fence4', {label: 'O B  X  ', resizable: true, description: 'O B  X  :Dock  A ', "
                             "lat: -37.500000, lon: 145.000000, radius: 74});"));
}

TEST_F(GeofenceTest, EmptyFileAndIds)
{
    EmptyFile();
    Open();
    EXPECT_TRUE(window->geo.empty());
    EXPECT_EQ(window->fences->rowCount(), 1);
    EXPECT_EQ(window->fences->item(0, 0), nullptr);
    // Modify and Delete do nothing on the empty row.
    const auto before = server->requests(QStringLiteral("qivpisam")).size();
    window->fences->setCurrentCell(0, 0);
    window->btnModifyClick();
    window->btnDeleteClick();
    EXPECT_EQ(server->requests(QStringLiteral("qivpisam")).size(), before);

    // The first fence gets id 0, at the map centre, radius 200.
    TMapView v;
    v.lat = -37.81;
    v.lng = 144.96;
    window->Server()->SetView(v);
    window->Server()->ClearQueue();
    const TDateTime addedFrom = Now() - EncodeTime(0, 0, 1);
    Add(QStringLiteral("acme"), QStringLiteral("Acme gate"));
    const TDateTime addedTo = Now() + EncodeTime(0, 0, 1);
    ASSERT_EQ(window->geo.size(), 1u);
    EXPECT_EQ(window->geo[0].id, 0);
    EXPECT_EQ(window->geo[0].clno, QStringLiteral("ACME"));
    const auto rec = Record(0);
    EXPECT_EQ(rec.value(QStringLiteral("g_clno")), QStringLiteral("ACME"));
    EXPECT_EQ(rec.value(QStringLiteral("g_lat")), QStringLiteral("-37.81"));
    EXPECT_EQ(rec.value(QStringLiteral("g_radius")), QStringLiteral("200"));
    // The time of the add in the keyed files' form, ddmmyyyyhhnnss.
    const QString stamp = rec.value(QStringLiteral("g_timestamp"));
    EXPECT_EQ(stamp.size(), 14);
    const TDateTime added = TDDField(QStringLiteral("g_timestamp"), stamp).asDateTime();
    EXPECT_TRUE(added >= addedFrom && added <= addedTo) << stamp.toStdString();
    EXPECT_EQ(window->fences->currentRow(), 0);
    const QStringList q = window->Server()->QueuedCommands();
    ASSERT_EQ(q.size(), 2);
    EXPECT_TRUE(q[0].startsWith(QStringLiteral("relocateMap(")));
    EXPECT_TRUE(q[1].startsWith(QStringLiteral("plotFence('fence0'")));

    // Fences 0, 3 and 7 (7 added by another console meanwhile): the next is 8.
    for (int id : {3, 7}) {
        TKeyedFile other(QStringLiteral("geofence"));
        ASSERT_TRUE(other.Append());
        other.FieldByName(QStringLiteral("g_id"))->setAsString(QString::number(id));
        other.FieldByName(QStringLiteral("g_clno"))->setAsString(QStringLiteral("X%1").arg(id));
        other.FieldByName(QStringLiteral("g_name"))->setAsString(QStringLiteral("Other"));
        ASSERT_TRUE(other.Write());
        if (id == 3)
            window->geo.push_back(window->geo[0]), window->geo.back().id = 3;
    }
    Add(QStringLiteral("B"), QStringLiteral("Second"));
    EXPECT_EQ(window->geo.back().id, 8);
    EXPECT_FALSE(Record(8).isEmpty());
}

TEST_F(GeofenceTest, DialogRefusals)
{
    TGeoFence p;
    p.gradius = 200;
    struct Case {
        const char *clno, *name, *radius, *message;
    };
    const Case cases[] = {
        {" ", "x", "200", "You must specifiy a customer code"},
        {"A", "  ", "200", "You must specifiy a description of the point"},
        {"A", "x", "0", "You must specify a radius. 200 is a normal value"},
        {"A", "x", "abc", "You must specify a radius. 200 is a normal value"},
        {"A", "x", "-5", "You must specify a radius. 200 is a normal value"},
    };
    for (const Case &c : cases) {
        ScriptedMessageAnswerer answers;
        TFgeocodeAddLocation d(QStringLiteral("Add Location"), p);
        d.Edit1->setText(QString::fromLatin1(c.clno));
        d.Edit2->setText(QString::fromLatin1(c.name));
        d.Radius->setText(QString::fromLatin1(c.radius));
        d.accept();
        EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.message)}) << c.radius;
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    TFgeocodeAddLocation d(QStringLiteral("Modify Location"), p);
    EXPECT_EQ(d.Edit1->maxLength(), 8);
    EXPECT_EQ(d.email1->maxLength(), 80);
    d.Edit1->setText(QStringLiteral(" ACME "));
    d.Edit2->setText(QStringLiteral(" Gate "));
    d.Radius->setText(QStringLiteral(" 150 "));
    d.email1->setText(QStringLiteral("a@b.example"));
    d.accept();
    EXPECT_EQ(p.clno, QStringLiteral("ACME"));
    EXPECT_EQ(p.name, QStringLiteral("Gate"));
    EXPECT_EQ(p.gradius, 150);
    EXPECT_EQ(p.email1, QStringLiteral("a@b.example"));
}

TEST_F(GeofenceTest, FileRefusals)
{
    Open();
    const QStringList before = FenceNames();
    ScriptedMessageAnswerer answers;
    // Add: Append or Write refused; nothing is added.
    for (const char *command : {"append", "write"}) {
        ASSERT_TRUE(server->control(
            QStringLiteral("<refuse module=\"qivpisam\" element=\"kp7\" command=\"%1\" reason=\"Disk full\"/>").arg(command)));
        Add(QStringLiteral("NEW"), QStringLiteral("New place"));
        EXPECT_EQ(FenceNames(), before) << command;
    }
    // Modify: the rewrite refused; the fence keeps its values.
    window->fences->setCurrentCell(1, 0);
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"qivpisam\" element=\"kp7\" command=\"rewrite\" reason=\"Locked\"/>")));
    {
        DialogRun<TFgeocodeAddLocation> run([](TFgeocodeAddLocation &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Location"));
            d.Edit2->setText(QStringLiteral("Renamed"));
            d.Radius->setText(QStringLiteral("999"));
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        window->btnModifyClick();
    }
    EXPECT_EQ(FenceNames(), before);
    EXPECT_EQ(window->geo[1].gradius, 250);
    EXPECT_EQ(window->fences->item(1, 2)->text(), QStringLiteral("250"));
    // Delete refused, then the record gone.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"qivpisam\" element=\"kp7\" command=\"delete\" reason=\"Locked\"/>")));
    window->btnDeleteClick();
    EXPECT_EQ(FenceNames(), before);
    TKeyedFile other(QStringLiteral("geofence"));
    ASSERT_TRUE(other.Equal(0, QStringLiteral("g_id"), QStringLiteral("1")));
    ASSERT_TRUE(other.Delete());
    window->btnDeleteClick();
    EXPECT_EQ(FenceNames(), before);
    EXPECT_EQ(answers.texts(),
              (QStringList{"Failed to add location: Disk full", "Failed to add location: Disk full",
                           "Failed to add location: Locked", "Unable to delete record\rLocked",
                           "Unable to find record to delete"}));
    // A delete that succeeds removes the fence from the list and the map.
    window->fences->setCurrentCell(0, 0);
    window->Server()->ClearQueue();
    window->btnDeleteClick();
    EXPECT_EQ(window->geo.size(), 5u);
    EXPECT_EQ(window->Server()->QueuedCommands(), QStringList{"unplotFence('fence2');"});
    EXPECT_TRUE(Record(2).isEmpty());
}

// Each failure of the file is said with its own reason: a lost link or a
// reply that is not XML is "no reply", never the reason of an earlier
// refusal, and a record not found because it could not be read says why.
// Nothing changes in the window or the file.
TEST_F(GeofenceTest, EachFileFailureIsSaidWithItsOwnReason)
{
    Open();
    window->resize(1400, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QMap<QString, QString> held = Record(1);
    const QStringList before = FenceNames();
    const QString lost = QStringLiteral("no reply from the server");
    // The second fence (id 1) renamed through Modify, with the mouse.
    const auto modify = [&] {
        window->fences->setCurrentCell(1, 0);
        DialogRun<TFgeocodeAddLocation> run([](TFgeocodeAddLocation &d) {
            d.Edit2->selectAll();
            QTest::keyClicks(d.Edit2, QStringLiteral("Renamed"));
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        QTest::mouseClick(window->btnModify, Qt::LeftButton);
    };
    const auto remove = [&] {
        window->fences->setCurrentCell(1, 0);
        QTest::mouseClick(window->btnDelete, Qt::LeftButton);
    };
    const auto refuseRewrite = QStringLiteral(
        "<refuse module=\"qivpisam\" element=\"kp7\" command=\"rewrite\" reason=\"Record locked by another user\"/>");
    const struct {
        const char *what;
        QStringList controls; // scripted in turn, each before its own action
        std::function<void()> action;
        QStringList said;
    } cases[] = {
        {"the rewrite unanswered", {QStringLiteral("<close module=\"qivpisam\" nth=\"2\"/>")}, modify,
         {QStringLiteral("Failed to add location: ") + lost}},
        {"a refusal, then the rewrite unanswered",
         {refuseRewrite, QStringLiteral("<close module=\"qivpisam\" nth=\"2\" when=\"before\"/>")}, modify,
         {QStringLiteral("Failed to add location: Record locked by another user"),
          QStringLiteral("Failed to add location: ") + lost}},
        {"a refusal, then the rewrite answered with what is not XML",
         {refuseRewrite, QStringLiteral("<nonxml module=\"qivpisam\" nth=\"2\" body=\"Service restarting\"/>")},
         modify,
         {QStringLiteral("Failed to add location: Record locked by another user"),
          QStringLiteral("Failed to add location: ") + lost}},
        {"the record not read for a modify", {QStringLiteral("<close module=\"qivpisam\"/>")}, modify,
         {QStringLiteral("Unable to find record to update\r\n") + lost,
          QStringLiteral("Failed to add location: ") + lost}},
        {"the record not read for a delete", {QStringLiteral("<close module=\"qivpisam\"/>")}, remove,
         {QStringLiteral("Unable to find record to delete\r\n") + lost}},
        {"a refusal, then the delete unanswered",
         {QStringLiteral("<refuse module=\"qivpisam\" element=\"kp7\" command=\"delete\" reason=\"Record locked by "
                         "another user\"/>"),
          QStringLiteral("<close module=\"qivpisam\" nth=\"2\"/>")},
         remove, {QStringLiteral("Unable to delete record\rRecord locked by another user"),
                  QStringLiteral("Unable to delete record\r") + lost}},
        {"the file not read for a new fence's id", {QStringLiteral("<close module=\"qivpisam\"/>")},
         [&] {
             DialogRun<TFgeocodeAddLocation> run([](TFgeocodeAddLocation &d) {
                 QTest::keyClicks(d.Edit1, QStringLiteral("NEW"));
                 QTest::keyClick(d.Edit1, Qt::Key_Return);
                 QTest::keyClicks(d.Edit2, QStringLiteral("New place"));
                 QTest::mouseClick(d.OKButton, Qt::LeftButton);
             });
             QTest::mouseClick(window->btnAdd, Qt::LeftButton);
         },
         {QStringLiteral("Failed to add location: ") + lost}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessageAnswerer answers;
        for (const QString &control : c.controls) {
            ASSERT_TRUE(server->control(control));
            c.action();
        }
        EXPECT_EQ(answers.texts(), c.said);
        EXPECT_EQ(FenceNames(), before);
        EXPECT_EQ(window->fences->item(1, 1)->text(), before.value(1));
        EXPECT_EQ(Record(1), held);
        EXPECT_EQ(server->query(QStringLiteral("SELECT count(*) FROM isam_records WHERE file='geofence'")).value(0).value(0),
                  QStringLiteral("6"));
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    ExpectReadable(window.get(), QStringLiteral("geofence-failures"));

    // A window opened when the file cannot be read says so, and lists
    // nothing it did not read.
    window.reset();
    ScriptedMessageAnswerer answers;
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpisam\"/>")));
    Open();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The geofences could not be read.\r\n") + lost});
    EXPECT_TRUE(window->geo.empty());
}

TEST_F(GeofenceTest, FencesMovedOnTheMap)
{
    Open();
    const quint16 port = window->Server()->Port();
    ASSERT_GE(port, TFGeofence::BasePort);
    const auto fence = [&](int id) -> const TGeoFence & {
        for (const TGeoFence &g : window->geo)
            if (g.id == id)
                return g;
        static TGeoFence none;
        return none;
    };
    struct Case {
        const char *query;
        int id;
        double lat, lon;
        int radius;
    };
    const Case cases[] = {
        {"/updateFence?id=fence3&lon=145.1&lat=-37.7&radius=73.2", 3, -37.7, 145.1, 74},
        {"/UPDATEFENCE?ID=FENCE3&LON=null&LAT=-37.71&RADIUS=null", 3, -37.71, 145.1, 74},
        {"/updateFence?lon=1&lat=2&radius=3", 3, -37.71, 145.1, 74},         // no id
        {"/updateFence?id=fence99&lon=1&lat=2&radius=3", 3, -37.71, 145.1, 74}, // unknown id
    };
    for (const Case &c : cases) {
        const int before = int(window->Server()->QueueLength());
        MapGet(*window->Server(), c.query);
        // Each move reaches the window as a posted call; the fence is
        // redrawn only when one is refused, so wait for the call itself.
        QCoreApplication::sendPostedEvents(window.get());
        EXPECT_DOUBLE_EQ(fence(c.id).glat, c.lat) << c.query;
        EXPECT_DOUBLE_EQ(fence(c.id).glong, c.lon) << c.query;
        EXPECT_EQ(fence(c.id).gradius, c.radius) << c.query;
        EXPECT_EQ(int(window->Server()->QueueLength()), before) << c.query;
    }
    EXPECT_EQ(window->fences->item(2, 2)->text(), QStringLiteral("74"));
    EXPECT_EQ(window->MovesToSave(), std::vector<int>{3});
    EXPECT_TRUE(window->Timer1->isActive());
    // Two fences moved before the tick: both are saved.
    MapGet(*window->Server(), "/updateFence?id=fence4&lon=151.3&lat=-33.9&radius=510");
    ASSERT_TRUE(WaitFor([&] { return window->MovesToSave() == std::vector<int>{3, 4}; }, 3000));
    window->Tick();
    EXPECT_EQ(Record(4).value(QStringLiteral("g_radius")), QStringLiteral("510"));
    EXPECT_EQ(Record(4).value(QStringLiteral("g_long")), QStringLiteral("151.3"));
    EXPECT_EQ(Record(3).value(QStringLiteral("g_radius")), QStringLiteral("74"));
    EXPECT_EQ(Record(3).value(QStringLiteral("g_lat")), QStringLiteral("-37.71"));
    EXPECT_TRUE(window->MovesToSave().empty());

    // A save the file refuses is reported and that fence goes back; the
    // other fence of the same tick is saved.
    ScriptedMessageAnswerer answers;
    MapGet(*window->Server(), "/updateFence?id=fence5&lon=150&lat=-33&radius=10");
    ASSERT_TRUE(WaitFor([&] { return window->MovesToSave() == std::vector<int>{5}; }, 3000));
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse module=\"qivpisam\" element=\"kp7\" command=\"rewrite\" reason=\"Locked\" count=\"1\"/>")));
    MapGet(*window->Server(), "/updateFence?id=fence6&lon=145.2&lat=-37.9&radius=130");
    ASSERT_TRUE(WaitFor([&] { return window->MovesToSave() == std::vector<int>{5, 6}; }, 3000));
    window->Server()->ClearQueue();
    window->Tick();
    EXPECT_EQ(answers.texts(), QStringList{"Failed to update location: Locked"});
    EXPECT_EQ(fence(5).gradius, 600);
    EXPECT_EQ(window->fences->item(4, 2)->text(), QStringLiteral("600"));
    EXPECT_EQ(window->Server()->QueuedCommands().size(), 1);
    EXPECT_TRUE(window->Server()->QueuedCommands().value(0).startsWith(QStringLiteral("plotFence('fence5'")));
    EXPECT_EQ(Record(5).value(QStringLiteral("g_radius")), QStringLiteral("600"));
    EXPECT_EQ(Record(6).value(QStringLiteral("g_radius")), QStringLiteral("130"));
}

// Values of a fence the map cannot hold are refused: the fence keeps its
// place and size, is drawn back where it was, and nothing is saved.
TEST_F(GeofenceTest, FenceValuesOutOfRangeAreRefused)
{
    Open();
    const auto fence3 = [&]() -> const TGeoFence & { return window->geo[2]; };
    ASSERT_EQ(fence3().id, 3);
    const TGeoFence kept = fence3();
    const char *queries[] = {
        "/updateFence?id=fence3&lon=145&lat=999&radius=100",
        "/updateFence?id=fence3&lon=-180.5&lat=-37&radius=100",
        "/updateFence?id=fence3&lon=nan&lat=-37&radius=100",
        "/updateFence?id=fence3&lon=145&lat=-37&radius=-2147483649",
        "/updateFence?id=fence3&lon=145&lat=-37&radius=1e300",
        "/updateFence?id=fence3&lon=145&lat=-37&radius=inf",
        "/updateFence?id=fence3&lon=145&lat=-37&radius=0",
        "/updateFence?id=fence3&lon=145&lat=-37&radius=x",
    };
    for (const char *q : queries) {
        SCOPED_TRACE(q);
        window->Server()->ClearQueue();
        MapGet(*window->Server(), q);
        ASSERT_TRUE(WaitFor([&] { return window->Server()->QueueLength() == 1; }, 3000)) << "the fence drawn back";
        EXPECT_EQ(window->Server()->QueuedCommands().value(0), TFGeofence::PlotFenceCommand(kept));
        EXPECT_DOUBLE_EQ(fence3().glat, kept.glat);
        EXPECT_DOUBLE_EQ(fence3().glong, kept.glong);
        EXPECT_EQ(fence3().gradius, kept.gradius);
        EXPECT_TRUE(window->MovesToSave().empty());
    }
    window->Tick();
    EXPECT_EQ(Record(3).value(QStringLiteral("g_radius")), QStringLiteral("150"));
    // The fault control: the same fence within range moves.
    MapGet(*window->Server(), "/updateFence?id=fence3&lon=180&lat=-90&radius=1000000");
    ASSERT_TRUE(WaitFor([&] { return !window->MovesToSave().empty(); }, 3000));
    EXPECT_EQ(fence3().gradius, 1000000);
}

// The demo's one add time reads in the keyed files' form.
TEST_F(GeofenceTest, TheDemoAddTimeReadsAsADate)
{
    const QString stamp = Record(6).value(QStringLiteral("g_timestamp"));
    EXPECT_EQ(TDDField(QStringLiteral("g_timestamp"), stamp).asDateTime(), EncodeDateTime(2025, 3, 1, 9, 0))
        << stamp.toStdString();
}

// A fence holding the highest id there is leaves no room above it: a new
// fence takes the lowest free id instead, add after add, never an id that
// wrapped round. An id beyond the id range is no fence.
TEST_F(GeofenceTest, TheHighestIdStillLeavesRoomForNewFences)
{
    const auto insert = [](const QString &id) {
        server->query(QStringLiteral("INSERT INTO isam_records(file, data) VALUES('geofence', "
                                     "'[[\"g_id\",\"%1\"],[\"g_clno\",\"TOP\"],[\"g_name\",\"Top %1\"],"
                                     "[\"g_lat\",\"-37.8\"],[\"g_long\",\"144.9\"],[\"g_radius\",\"200\"]]')")
                          .arg(id));
    };
    insert(QStringLiteral("2147483647"));
    insert(QStringLiteral("2147483648"));
    insert(QStringLiteral("-2147483649"));
    insert(QStringLiteral("99999999999"));
    ScriptedMessageAnswerer answers;
    Open();
    EXPECT_EQ(answers.texts(), QStringList{"3 geofence records could not be read and are not shown."});
    ASSERT_EQ(window->geo.size(), 7u);
    // Ids 1 to 6 and 2147483647 are taken: 0, then 7, then 8.
    for (int expected : {0, 7, 8}) {
        SCOPED_TRACE(expected);
        Add(QStringLiteral("NEW"), QStringLiteral("New %1").arg(expected));
        EXPECT_EQ(window->geo.back().id, expected);
        EXPECT_EQ(Record(expected).value(QStringLiteral("g_name")), QStringLiteral("New %1").arg(expected));
    }
    EXPECT_EQ(window->geo.size(), 10u);
    EXPECT_EQ(answers.texts(), QStringList{"3 geofence records could not be read and are not shown."});
}

// Records of the file that are no fence (an empty, NULL or broken record)
// are left out and counted; they are not drawn as a fence 0 at 0,0.
TEST_F(GeofenceTest, RecordsThatAreNoFenceAreCounted)
{
    server->query(QStringLiteral("INSERT INTO isam_records(file, data) VALUES('geofence', '')"));
    server->query(QStringLiteral("INSERT INTO isam_records(file, data) VALUES('geofence', NULL)"));
    server->query(QStringLiteral("INSERT INTO isam_records(file, data) VALUES('geofence', 'junk{')"));
    server->query(QStringLiteral("INSERT INTO isam_records(file, data) VALUES('geofence', '[[\"g_name\",\"no id\"]]')"));
    // A readable id with a place or radius no map can show: left out too.
    struct Bad {
        const char *lat, *lon, *radius;
    };
    const Bad bad[] = {
        {"north", "144.9", "200"}, {"", "144.9", "200"},    {"-37.8", "-1e308", "200"}, {"91", "144.9", "200"},
        {"-37.8", "181", "200"},   {"-37.8", "144.9", "0"}, {"-37.8", "144.9", "-50"},  {"-37.8", "144.9", "1e9"},
        {"-37.8", "144.9", "nan"}, {"inf", "144.9", "200"},
    };
    int id = 900;
    for (const Bad &b : bad)
        server->query(QStringLiteral("INSERT INTO isam_records(file, data) VALUES('geofence', "
                                     "'[[\"g_id\",\"%1\"],[\"g_name\",\"bad\"],[\"g_lat\",\"%2\"],"
                                     "[\"g_long\",\"%3\"],[\"g_radius\",\"%4\"]]')")
                          .arg(++id)
                          .arg(QLatin1String(b.lat), QLatin1String(b.lon), QLatin1String(b.radius)));
    ScriptedMessageAnswerer answers;
    Open();
    EXPECT_EQ(answers.texts(), QStringList{"14 geofence records could not be read and are not shown."});
    EXPECT_EQ(window->geo.size(), 6u);
    for (const TGeoFence &g : window->geo)
        EXPECT_GT(g.id, 0);
    window->Server()->ClearQueue();
    window->Tick();
    EXPECT_FALSE(window->Server()->QueuedCommands().join(QLatin1Char('\n')).contains(QStringLiteral("'fence0'")));
    EXPECT_EQ(window->Server()->QueueLength(), 6);
}

// A code or a name holding "%" and a digit is text, not a place holder.
TEST_F(GeofenceTest, PercentTextsStayText)
{
    TGeoFence g;
    g.id = 7;
    g.clno = QStringLiteral("%7%1");
    g.name = QStringLiteral("50%2 off %9");
    g.glat = -37.5;
    g.glong = 145;
    g.gradius = 74;
    EXPECT_EQ(TFGeofence::PlotFenceCommand(g),
              QStringLiteral("plotFence('fence7', {label: '%7%1', resizable: true, description: '%7%1:50%2 off %9', "
                             "lat: -37.500000, lon: 145.000000, radius: 74});"));
}

TEST_F(GeofenceTest, CommaLocaleWritesPoints)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Open();
    window->fences->setCurrentCell(0, 0);
    {
        DialogRun<TFgeocodeAddLocation> run([](TFgeocodeAddLocation &d) {
            d.Radius->setText(QStringLiteral("260"));
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        window->btnModifyClick();
    }
    EXPECT_EQ(Record(2).value(QStringLiteral("g_lat")), QStringLiteral("-37.9875"));
    EXPECT_EQ(Record(2).value(QStringLiteral("g_radius")), QStringLiteral("260"));
    // A value once written with a comma reads back.
    TKeyedFile f(QStringLiteral("geofence"));
    ASSERT_TRUE(f.Equal(0, QStringLiteral("g_id"), QStringLiteral("1")));
    f.FieldByName(QStringLiteral("g_lat"))->fieldvalue = QStringLiteral("-37,5");
    ASSERT_TRUE(f.ReWrite());
    Open();
    EXPECT_DOUBLE_EQ(window->geo[1].glat, -37.5);
}

TEST_F(GeofenceTest, PageDrawsAndReportsFences)
{
    Open(true);
    window->resize(1400, 800);
    window->show();
    const auto js = [&](const QString &script) {
        auto out = std::make_shared<std::pair<bool, QVariant>>();
        window->EdgeBrowser1->page()->runJavaScript(script, [out](const QVariant &v) { *out = {true, v}; });
        WaitFor([out] { return out->first; }, 10000);
        return out->second;
    };
    ASSERT_TRUE(WaitFor([&] { return !window->initialLoad; }, 60000));
    EXPECT_EQ(window->Timer1->interval(), 5000);
    window->Tick();   // the first load's drawing, without waiting five seconds
    ASSERT_TRUE(WaitFor([&] { return js(QStringLiteral("window.mapModel && Object.keys(mapModel.fences).length")).toInt() == 6; }, 30000));
    EXPECT_EQ(js(QStringLiteral("mapModel.fences['fence3'].radius")).toInt(), 150);
    window->fences->setCurrentCell(2, 0);
    js(QStringLiteral("mapModel.moveFence('fence3', -37.75, 145.05, 181.4)"));
    ASSERT_TRUE(WaitFor([&] { return window->geo[2].gradius == 182; }, 10000));
    EXPECT_DOUBLE_EQ(window->geo[2].glat, -37.75);
    SaveGrab(window.get(), QStringLiteral("geofences"), 1500);
    ExpectReadable(window.get(), QStringLiteral("geofence set-up"));
    window->close();
}

} // namespace

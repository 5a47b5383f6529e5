// The "Change Vehicle Info" dialog against the demo site and its assets: the
// asset pop-up while a rego box has the focus, what leaving a box keeps, the
// change stored by the server, the "drrego" item coming back on the list
// port, the driver record updated, refusals and the placement.
#include "DialogDriver.h"
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "Readability.h"

#include "core/Preferences.h"
#include "core/TDListComms.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Beep.h"
#include "screens/assets/TFAssetSearch.h"
#include "screens/jobstatus/TFVehicleInfo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Runs the dialog on a driver record of its own, with the job lists connected so that changes
// pushed by the server can be seen in regos.
class VehicleInfoTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists();
        // Collecting starts before the wait for the lists, so a change that arrives early is not
        // lost.
        CollectRegoChanges(regos);
        ASSERT_TRUE(WaitForPushedLists());
        // The global only borrows the fixture's object; TearDown clears it before the base class
        // takes the lists down.
        DListComms1 = lists.get();
        savedNoValid = PrefNoValidRego;
        driver.drNumber = 3;
        driver.drno = QStringLiteral("3");
        // The same as drno, and the first test then expects DespatchNumber to be hidden. The
        // refusal test changes drno alone and expects it to show.
        driver.despno = QStringLiteral("3");
        driver.drname = QStringLiteral("Driver Three");
        driver.drrego = QStringLiteral("ABC039");
        server->clearRequests();
    }
    void TearDown() override
    {
        PrefNoValidRego = savedNoValid;
        DListComms1 = nullptr;
        JobListsServerTest::TearDown();
    }
    // Gives an empty string when the server has no driver 3, so the checks fail with a readable
    // message instead of a bad index.
    QString StoredRecord()
    {
        const auto r = server->query(QStringLiteral("SELECT record FROM drivers WHERE number=3"));
        return r.isEmpty() ? QString() : r[0][0];
    }
    // Sends real key presses in place of setText, so the dialog reacts as it does to a user: the
    // asset pop-up follows the typing.
    static void TypeInto(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }

    TdriverDetails driver;
    bool savedNoValid = false;
    QStringList regos;
};

TEST_F(VehicleInfoTest, PickedAssetsAreStoredPushedAndKeptInTheDriverRecord)
{
    bool ok = false;
    {
        DialogRun<TFVehicleInfo> drive([&](TFVehicleInfo &d) {
            EXPECT_FALSE(d.DespatchNumber->isVisible());
            EXPECT_EQ(d.Rego->text(), QStringLiteral("ABC039"));
            TypeInto(d.TRego, QStringLiteral("trl-0"));
            EXPECT_EQ(d.TRego->text(), QStringLiteral("TRL-0"));
            // The pop-up exists only while a box needs it, so it is checked for null before use
            // and must be gone again after Tab.
            ASSERT_TRUE(d.AssetSearch());
            EXPECT_TRUE(d.AssetSearch()->isVisible());
            EXPECT_TRUE(d.AssetSearch()->Trailer());
            QTest::keyClick(d.TRego, Qt::Key_Tab);   // leaves: the highlighted trailer
            EXPECT_EQ(d.TRego->text(), QStringLiteral("TRL-02"));
            EXPECT_FALSE(d.AssetSearch());
            // Left unfinished with the pop-up open, so the click on Button1 has to complete it to
            // TRK-310 before sending.
            TypeInto(d.Rego, QStringLiteral("TRK-3"));
            ASSERT_TRUE(d.AssetSearch());
            EXPECT_FALSE(d.AssetSearch()->Trailer());
            ExpectReadable(&d, QStringLiteral("vehicle-info"));
            SaveGrab(&d, QStringLiteral("vehicle-info"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);   // OK reads the focused box first
        });
        ok = ChangeVehicleInfo(&driver, QPoint(50, 50));
    }
    EXPECT_TRUE(ok);
    EXPECT_TRUE(StoredRecord().contains(QStringLiteral("dr_rego=\"TRK-310\""))) << StoredRecord().toStdString();
    EXPECT_TRUE(StoredRecord().contains(QStringLiteral("dr_trego=\"TRL-02\"")));
    const auto sent = server->requests(QStringLiteral("despatch"));
    // Picking assets sends nothing to the despatch module; the one request is the change itself.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(
        QStringLiteral("<setvehicle command=\"setvehicle\" driver=\"3\" rego=\"TRK-310\" trego=\"TRL-02\"")));
    // The change comes back on the list port some time after the reply, so it has to be waited
    // for. Each entry reads driver, rego, trailer rego.
    EXPECT_TRUE(WaitFor([&] { return regos.contains(QStringLiteral("3 TRK-310 TRL-02")); })) << regos.join('|').toStdString();
    // The handler may not hold driver 3; its record is compared only when it does.
    if (TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(3) : nullptr) {
        EXPECT_EQ(QString(d->drrego), QStringLiteral("TRK-310"));
    }
}

TEST_F(VehicleInfoTest, LeavingABoxKeepsOnlyAListedCodeThatTheTextLeadsTo)
{
    // A text is completed to the next listed code only if that code begins with it. "TRL-1" leads
    // to TRL-11, but after "TRL-05" the list goes on at TRL-07, so the box is emptied with a beep.
    // The no-valid-rego preference frees the rego box only: "TRL-0" is still completed to TRL-02.
    // The rego box keeps the case typed, as in "trk-101".
    struct Case {
        bool noValidRego;
        bool trailer;
        QString typed;
        QString kept;
        bool beep;
    } cases[] = {
        {false, true, QStringLiteral("TRL-1"), QStringLiteral("TRL-11"), false},
        {false, true, QStringLiteral("TRL-05"), QString(), true},   // the list goes on at TRL-07
        {false, true, QStringLiteral("ZZZ"), QString(), true},
        {false, false, QStringLiteral("trk-1"), QStringLiteral("trk-101"), false},
        {true, false, QStringLiteral("ANY1"), QStringLiteral("ANY1"), false},   // free text
        {true, true, QStringLiteral("TRL-0"), QStringLiteral("TRL-02"), false},
    };
    for (const Case &c : cases) {
        PrefNoValidRego = c.noValidRego;
        QString kept;
        int beeps = 0;
        {
            DialogRun<TFVehicleInfo> drive([&](TFVehicleInfo &d) {
                QLineEdit *box = c.trailer ? d.TRego : d.Rego;
                TypeInto(box, c.typed);
                // With the preference on, the rego box takes free text and so gets no pop-up; the
                // trailer box gets one either way.
                EXPECT_EQ(d.AssetSearch() != nullptr, c.trailer || !c.noValidRego);
                // The counter runs on through the program, so only the difference across the
                // change of focus belongs to this case.
                const int before = BeepCount();
                (c.trailer ? d.Rego : d.TRego)->setFocus();
                beeps = BeepCount() - before;
                kept = box->text();
                // Escape leaves without storing, which is why no despatch request may exist after
                // the loop.
                QTest::keyClick(&d, Qt::Key_Escape);
            });
            EXPECT_FALSE(ChangeVehicleInfo(&driver, QPoint(50, 50)));
        }
        EXPECT_EQ(kept, c.kept) << c.typed.toStdString();
        EXPECT_EQ(beeps > 0, c.beep) << c.typed.toStdString();
    }
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

TEST_F(VehicleInfoTest, RefusedChangeKeepsTheDialogOpenAndNearTheCornerItMovesInside)
{
    // The server knows no such driver and refuses the change with a reason, which must appear
    // under the dialog's own line.
    driver.drNumber = 9999;
    driver.drno = QStringLiteral("9999");
    ScriptedMessages boxes;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect placed;
    bool ok = true;
    {
        DialogRun<TFVehicleInfo> drive([&](TFVehicleInfo &d) {
            placed = d.frameGeometry();
            EXPECT_TRUE(d.DespatchNumber->isVisible());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        // Asked to open 5 pixels from the corner, the dialog cannot fit and must move in. On a
        // screen whose right() is 1023 it is asked for at 1018, and its frame must end at 993.
        ok = ChangeVehicleInfo(&driver, QPoint(screen.right() - 5, screen.bottom() - 5));
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Failed to update driver with new rego number\rDriver 9999 not found"));
    EXPECT_EQ(placed.right(), screen.right() - 30);
    EXPECT_EQ(placed.bottom(), screen.bottom() - 30);
    // Entries begin with the driver number and a space, so this finds any change pushed for 9999;
    // a refused one must push none.
    EXPECT_TRUE(regos.filter(QStringLiteral("9999 ")).isEmpty());
}

} // namespace

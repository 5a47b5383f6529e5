// Channel selection: rows, orders, passwords, the tables and registry values
// written on OK, and the round trip through the start-up loader.
#include "Readability.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/ZoneTables.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "screens/channels/TFChannelSelect.h"

#include "TempRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a list of `count` flags, all false except the listed positions. Each position must be
// below `count`, since the list is indexed directly and does not grow.
QList<bool> Flags(int count, std::initializer_list<int> set)
{
    QList<bool> f(count, false);
    for (int i : set)
        f[i] = true;
    return f;
}

// Adds a channel at the end of PrefDespatchChannel. Its place there is also its row in the tick
// list and its index in MyChannels, so the order of the calls matters to the tests. Companies,
// areas and hubs are zero-based: area 0 is the one named under id 1.
void AddChannel(const QString &name, const QString &passwd, std::initializer_list<int> companies,
                std::initializer_list<int> areas, std::initializer_list<int> hubs)
{
    auto ch = std::make_shared<TRadioChannel>();
    ch->passwd = passwd;
    ch->companies = Flags(16, companies);
    ch->servarea = Flags(11, areas);
    ch->hubs = Flags(4, hubs);
    PrefDespatchChannel.add(name, ch);
}

// Runs `step` on the next modal dialog that opens.
void OnNextModal(std::function<void(QWidget *)> step)
{
    QTimer::singleShot(0, qApp, [step] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        step(w);
    });
}

// Saves a picture of the widget in GRAB_DIR, creating the folder if needed. The result of save()
// is not checked, so a picture that cannot be written does not fail the test.
void SaveGrab(QWidget *w, const QString &name)
{
    QDir().mkpath(QStringLiteral(GRAB_DIR));
    w->grab().save(QStringLiteral(GRAB_DIR "/") + name);
}

// Fixture that rebuilds the global lists, orders and preferences before each test, since the
// dialog and the functions under test work on globals. It offers three channels: one without a
// password, one whose password is only blanks, and one guarded. The temporary registry is a
// member, so it exists before SetUp and outlives TearDown.
class ChannelSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegistryRoot = HKEY_CURRENT_USER;
        RegistrySuffix = QStringLiteral("Chan");
        for (auto &n : ServiceAreaNames)
            n.clear();
        // Id 6 is left unnamed on purpose, with a named id after it: the area rows must end at
        // five and not pick up "Far".
        const char *names[] = {"", "North", "South", "East", "West", "City", "", "Far"};
        for (int id = 1; id < 8; ++id)
            ServiceAreaNames[id] = QString::fromLatin1(names[id]);
        AreaNameList.clear();
        for (int i = 0; i < 10; ++i)
            AreaNameList.add(QStringLiteral("a%1").arg(i), std::make_shared<TServAreaName>());
        BoxNames = {QStringLiteral("B0"), QStringLiteral("B1"), QStringLiteral("B2")};
        VehicleTypeList.clear();
        for (const char *v : {"CAR", "VAN", "TRUCK"}) {
            auto t = std::make_shared<TVehicle>();
            t->code = QString::fromLatin1(v);
            VehicleTypeList.add(QString::fromLatin1(v), t);
        }
        PrefDespatchChannel.clear();
        AddChannel(QStringLiteral("Open"), QString(), {0, 1}, {0, 2}, {1});
        // A password of blanks trims to nothing, so this channel must behave like one without a
        // password.
        AddChannel(QStringLiteral("Blank"), QStringLiteral("   "), {1}, {3}, {});
        AddChannel(QStringLiteral("Guarded"), QStringLiteral(" Secret9 "), {0}, {4}, {2});
        MyChannels.fill(false);
        for (int i = 0; i < ChannelSlots; ++i) {
            // The two arrays are inverses: Order gives the item at a position, OrderPos the
            // position of an item. Both start as the plain sequence.
            AreaOrder[i] = i;
            AreaOrderPos[i] = i;
            VehicleOrder[i] = i;
            VehicleOrderPos[i] = i;
        }
        AreaColourSuburb.fill(false);
        AreaSortByZone.fill(false);
        AreaShowAddr.fill(false);
        CompanyCount = 2;
        PrefZoneColouringAndSorting = false;
        ShellServices.clear();
        ScreenServices.clear();
        // Comes after the clear above, which would otherwise remove the screens again.
        RegisterChannelScreens();
    }
    void TearDown() override
    {
        ShellServices.clear();
        ScreenServices.clear();
    }
    TempRegistry registry;
};

// Row numbers are zero-based while area ids start at 1, so "North", id 1, is number 0.
TEST_F(ChannelSelect, AreaRowsStopAtTheFirstUnnamedIdAndFollowTheStoredOrder)
{
    auto rows = ChannelAreaRows();
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rows[i].order.num, i);
    EXPECT_EQ(rows[0].name, QStringLiteral("North"));

    // Stored order 3, 99, 0, 2, 4 has one bad entry. Areas 3, 0, 2 and 4 take their places, and
    // area 1, named by none of them, fills position 1, giving 3, 1, 0, 2, 4.
    AreaOrder[0] = 3;
    AreaOrder[1] = 99;   // no such row: position 1 stays
    AreaOrder[2] = 0;
    AreaOrder[3] = 2;
    // The flag arrays are indexed by area number, not by position, so the flag for area 3 must
    // turn up on row 0.
    AreaColourSuburb[3] = true;
    rows = ChannelAreaRows();
    QList<int> nums;
    for (const auto &r : rows)
        nums << r.order.num;
    EXPECT_EQ(nums, (QList<int>{3, 1, 0, 2, 4}));
    EXPECT_TRUE(rows[0].order.colourSuburb);

    VehicleOrder[0] = 2;
    VehicleOrder[1] = 0;
    VehicleOrder[2] = 1;
    const auto vehicles = ChannelVehicleRows();
    // Three vehicle types plus the unknown type, which is number 0. Number n is therefore entry n
    // - 1 of VehicleTypeList, and number 2 at the top shows text(1).
    ASSERT_EQ(vehicles.size(), 4);
    EXPECT_EQ(vehicles[0].text, VehicleTypeList.text(1));
    EXPECT_EQ(vehicles[0].num, 2);
    EXPECT_EQ(vehicles[1].text, QStringLiteral("Unknown Vehicle Type"));
    EXPECT_EQ(vehicles[1].num, 0);
}

TEST_F(ChannelSelect, PasswordsMatchTrimmedWithLettersAToZInAnyCase)
{
    // Blanks around either side are ignored, but a blank inside counts. An empty password accepts
    // empty input and refuses "x".
    struct Case { const char *typed; const char *passwd; bool match; };
    const Case cases[] = {
        {"secret9", "Secret9", true},
        {"  SECRET9 ", " Secret9", true},
        {"secret 9", "Secret9", false},
        {"secret8", "Secret9", false},
        {"", "", true},
        {"x", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelPasswordMatches(QString::fromUtf8(c.typed), QString::fromUtf8(c.passwd)), c.match)
            << c.typed << " / " << c.passwd;
    // Letters outside A to Z compare exactly.
    EXPECT_TRUE(ChannelPasswordMatches(QStringLiteral("caf\u00e9"), QStringLiteral("CAF\u00e9")));
    // The accented letter differs in case here, so the match fails, whereas above only the plain
    // letters did.
    EXPECT_FALSE(ChannelPasswordMatches(QStringLiteral("caf\u00e9"), QStringLiteral("caf\u00c9")));
}

TEST_F(ChannelSelect, ChannelsWithoutAPasswordTickWithoutAPrompt)
{
    ScriptedMessageAnswerer answers;
    TFChannelSelect dialog;
    dialog.FormShow();
    dialog.show();
    // Setting the state in code goes through the same item change as a click, so a password prompt
    // would open here if the channel needed one.
    dialog.CheckListBox->item(0)->setCheckState(Qt::Checked);
    dialog.CheckListBox->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.Ticks(), (QList<bool>{true, true, false}));
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(ChannelSelect, AWrongPasswordKeepsTheDialogAndCancelUnticks)
{
    ScriptedMessageAnswerer answers;
    TFChannelSelect dialog;
    dialog.FormShow();
    dialog.show();
    bool grabbed = false;
    // One step covers the whole life of the prompt: a wrong try, the refusal that leaves it open
    // and emptied, then Escape. It may capture locals by reference because the prompt closes
    // before the tick below returns.
    OnNextModal([&](QWidget *w) {
        auto *p = qobject_cast<TFChannelSelectPasswd *>(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Password Required"));
        EXPECT_EQ(p->ChannelName->text(), QStringLiteral("Guarded"));
        QTest::keyClicks(p->Passwd, QStringLiteral("wrong"));
        // displayText gives what is on screen, one star for each of the five letters typed. It is
        // checked before the grab, so the picture shows the masked field.
        EXPECT_EQ(p->Passwd->displayText(), QStringLiteral("*****"));
        SaveGrab(p, QStringLiteral("channel-password.png"));
        ExpectReadable(p, QStringLiteral("channel_password"));
        grabbed = true;
        QTest::keyClick(p->Passwd, Qt::Key_Return);
        EXPECT_TRUE(p->isVisible());
        EXPECT_TRUE(p->Passwd->text().isEmpty());
        QTest::keyClick(p->Passwd, Qt::Key_Escape);
    });
    // Blocks here until the prompt is closed, so the checks after it see the final state.
    dialog.CheckListBox->item(2)->setCheckState(Qt::Checked);
    // Shows that the step really got as far as the grab. A failed assertion inside it would leave
    // only the lambda.
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Invalid password for this channel")});
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
    EXPECT_EQ(dialog.CheckListBox->item(2)->checkState(), Qt::Unchecked);

    // Mixed case and blanks pass; clicking the ticked row asks again.
    OnNextModal([](QWidget *w) {
        auto *p = qobject_cast<TFChannelSelectPasswd *>(w);
        QTest::keyClicks(p->Passwd, QStringLiteral("  sEcReT9"));
        QTest::mouseClick(p->OkButton, Qt::LeftButton);
    });
    dialog.CheckListBox->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.CheckListBox->item(2)->checkState(), Qt::Checked);
    OnNextModal([](QWidget *w) { QTest::mouseClick(qobject_cast<TFChannelSelectPasswd *>(w)->CancelButton, Qt::LeftButton); });
    // Clicks 20 pixels right of the row's centre, on the row and away from its check box. The row
    // was ticked, and cancelling the new prompt leaves it unticked.
    const QRect r = dialog.CheckListBox->visualItemRect(dialog.CheckListBox->item(2));
    QTest::mouseClick(dialog.CheckListBox->viewport(), Qt::LeftButton, {}, r.center() + QPoint(20, 0));
    EXPECT_EQ(dialog.CheckListBox->item(2)->checkState(), Qt::Unchecked);
}

// Runs once cancelling the prompt and once with the right password. A refused channel stays
// unticked without stopping the others, so the ticks are true, true and then the outcome of the
// prompt.
TEST_F(ChannelSelect, SelectAllAsksForEachGuardedChannel)
{
    ScriptedMessageAnswerer answers;
    for (const bool right : {false, true}) {
        TFChannelSelect dialog;
        dialog.FormShow();
        dialog.show();
        // One step is enough, as only "Guarded" asks. Unselecting everything has no step waiting,
        // so it must not open a prompt.
        OnNextModal([right](QWidget *w) {
            auto *p = qobject_cast<TFChannelSelectPasswd *>(w);
            if (right)
                QTest::keyClicks(p->Passwd, QStringLiteral("secret9"));
            QTest::mouseClick(right ? p->OkButton : p->CancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(dialog.SelectAll, Qt::LeftButton);
        EXPECT_EQ(dialog.Ticks(), (QList<bool>{true, true, right}));
        QTest::mouseClick(dialog.UnselectAll, Qt::LeftButton);
        EXPECT_EQ(dialog.Ticks(), (QList<bool>{false, false, false}));
    }
    // Cancelling is not an error, so no message appears in either round.
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(ChannelSelect, OkWithNothingTickedStoresZerosAndClearsTheTables)
{
    // Fills the tables from the first channel, and the assertion proves it. Without that, the
    // checks for false at the end would pass on tables that were never set.
    MyChannels[0] = true;
    RebuildChannelView(AreaNameList.count(), int(BoxNames.size()), CompanyCount);
    ASSERT_TRUE(MyChannelServAreas[0][0]);
    ApplyChannelSelection({false, false, false}, ChannelAreaRows(), ChannelVehicleRows());
    TRegistry reg(RegistryRoot);
    ASSERT_TRUE(reg.OpenKey(WorkstationKey(), false));   // created when missing
    // One digit for each channel, in list order. The counts beside it are the five area rows and
    // the four vehicle rows, the unknown type included.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Channels")), QStringLiteral("000"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("areaCount")), 5);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("vehicleCount")), 4);
    for (const auto &row : MyChannelServAreas)
        for (bool b : row)
            EXPECT_FALSE(b);
    for (bool b : MyChannelHubs)
        EXPECT_FALSE(b);
}

// "Open" gives areas 0 and 2 to companies 0 and 1, and "Blank" adds area 3 for company 1.
// "Guarded" is not ticked, so its area 4 and hub 2 must stay out.
TEST_F(ChannelSelect, TheTablesAreTheUnionOfTheTickedChannels)
{
    ApplyChannelSelection({true, true, false}, ChannelAreaRows(), ChannelVehicleRows());
    EXPECT_TRUE(MyChannelServAreas[0][0]);
    EXPECT_TRUE(MyChannelServAreas[1][0]);
    EXPECT_TRUE(MyChannelServAreas[1][2]);
    EXPECT_TRUE(MyChannelServAreas[1][3]);
    EXPECT_FALSE(MyChannelServAreas[0][3]);   // "Blank" covers company 1 only
    EXPECT_FALSE(MyChannelServAreas[0][4]);
    EXPECT_TRUE(MyChannelHubs[1]);
    EXPECT_FALSE(MyChannelHubs[2]);

    // One company: every ticked channel's areas go to company 0.
    CompanyCount = 1;
    ApplyChannelSelection({false, true, false}, ChannelAreaRows(), ChannelVehicleRows());
    EXPECT_TRUE(MyChannelServAreas[0][3]);
    EXPECT_FALSE(MyChannelServAreas[1][3]);
    EXPECT_FALSE(MyChannelServAreas[0][0]);
}

TEST_F(ChannelSelect, WhatOkWritesTheStartUpLoaderReadsBack)
{
    RegistrySuffix = QStringLiteral("NewStation");
    auto areas = ChannelAreaRows();
    // Moving the last row to the top gives the numbers 4, 0, 1, 2, 3. Rows 2 and 3 are therefore
    // areas 1 and 2, which is where the flags are looked for below.
    areas.move(4, 0);   // City first
    areas[0].order.colourSuburb = true;
    areas[2].order.showAddr = true;     // South
    areas[3].order.sortByZone = true;   // East
    auto vehicles = ChannelVehicleRows();
    // The vehicle numbers become 0, 3, 1, 2, so number 3 sits at position 1.
    vehicles.move(3, 1);
    ApplyChannelSelection({true, false, true}, areas, vehicles);
    // These are copies, not references. They keep what OK set while the globals are wiped below.
    const auto areaOrder = AreaOrder;
    const auto areaPos = AreaOrderPos;
    const auto vehicleOrder = VehicleOrder;
    const auto vehiclePos = VehicleOrderPos;
    const auto colour = AreaColourSuburb;
    const auto sort = AreaSortByZone;
    const auto addr = AreaShowAddr;
    EXPECT_EQ(areaOrder[0], 4);
    EXPECT_EQ(areaPos[4], 0);
    EXPECT_EQ(vehicleOrder[1], 3);
    EXPECT_EQ(vehiclePos[3], 1);
    EXPECT_TRUE(colour[4]);
    EXPECT_TRUE(addr[1]);
    EXPECT_TRUE(sort[2]);

    // Everything is wiped so that the values found afterwards can only come from the loader
    // reading the registry.
    for (int i = 0; i < ChannelSlots; ++i)
        AreaOrder[i] = AreaOrderPos[i] = VehicleOrder[i] = VehicleOrderPos[i] = 0;
    MyChannels.fill(false);
    AreaColourSuburb.fill(false);
    AreaSortByZone.fill(false);
    AreaShowAddr.fill(false);
    LoadChannelSettings();
    EXPECT_TRUE(MyChannels[0]);
    EXPECT_FALSE(MyChannels[1]);
    EXPECT_TRUE(MyChannels[2]);
    // Compares the five area slots that have rows, and below it the four vehicle slots. The slots
    // beyond them are not covered.
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(AreaOrder[p], areaOrder[p]) << p;
        EXPECT_EQ(AreaOrderPos[p], areaPos[p]) << p;
        EXPECT_EQ(AreaColourSuburb[p], colour[p]) << p;
        EXPECT_EQ(AreaSortByZone[p], sort[p]) << p;
        EXPECT_EQ(AreaShowAddr[p], addr[p]) << p;
    }
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(VehicleOrder[p], vehicleOrder[p]) << p;
        EXPECT_EQ(VehicleOrderPos[p], vehiclePos[p]) << p;
    }
    // The dialog opens with the stored orders.
    const auto rows = ChannelAreaRows();
    EXPECT_EQ(rows[0].name, QStringLiteral("City"));
    EXPECT_TRUE(rows[0].order.colourSuburb);
}

TEST_F(ChannelSelect, OkRefreshesTheFramesAndThenTheDrivers)
{
    QStringList calls;
    // Both callbacks write to one list, so the test checks their order as well as the calls. The 7
    // from onLastDriverCount must arrive as the argument of the driver refresh.
    ShellServices.onRefreshFrames = [&] { calls << QStringLiteral("frames"); };
    ShellServices.onRefreshAvailableDrivers = [&](int n) { calls << QStringLiteral("drivers %1").arg(n); };
    ShellServices.onLastDriverCount = [] { return 7; };
    OnNextModal([](QWidget *w) {
        auto *d = qobject_cast<TFChannelSelect *>(w);
        ASSERT_NE(d, nullptr);
        d->CheckListBox->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(d->OkButton, Qt::LeftButton);
    });
    // Opened through ScreenServices, as the program does it, and the result is true because OK was
    // pressed.
    EXPECT_TRUE(ScreenServices.ShowChannelSelect());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("frames"), QStringLiteral("drivers 7")}));
    EXPECT_TRUE(MyChannels[0]);
}

// Changes a tick, an area's place and colour flag and a vehicle's place, then cancels. The edits
// must show in the dialog's own rows while the globals, the registry and the shell stay as they
// were.
TEST_F(ChannelSelect, CancelChangesNothing)
{
    bool refreshed = false;
    ShellServices.onRefreshFrames = [&] { refreshed = true; };
    PrefZoneColouringAndSorting = true;
    OnNextModal([](QWidget *w) {
        auto *d = qobject_cast<TFChannelSelect *>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->width(), 582);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Channel Selection"));
        // No area row is selected yet, so there is nothing the colour button could apply to. It is
        // enabled once a row is chosen.
        EXPECT_FALSE(d->ColourSuburbs->isEnabled());
        d->CheckListBox->item(0)->setCheckState(Qt::Checked);
        d->AreaList->setCurrentRow(2);
        QTest::mouseClick(d->AreaUp, Qt::LeftButton);
        // The selection follows the moved row from 2 to 1, so the colour click that follows marks
        // area 2 at its new position.
        EXPECT_EQ(d->AreaList->currentRow(), 1);
        EXPECT_TRUE(d->ColourSuburbs->isEnabled());
        QTest::mouseClick(d->ColourSuburbs, Qt::LeftButton);
        EXPECT_TRUE(d->AreaRows()[1].order.colourSuburb);
        d->VehicleList->setCurrentRow(0);
        QTest::mouseClick(d->VehicleDown, Qt::LeftButton);
        EXPECT_EQ(d->VehicleRows()[1].num, 0);
        SaveGrab(d, QStringLiteral("channel-select.png"));
        ExpectReadable(d, QStringLiteral("channel_select"));
        QTest::mouseClick(d->CancelButton, Qt::LeftButton);
    });
    EXPECT_FALSE(ScreenServices.ShowChannelSelect());
    EXPECT_FALSE(refreshed);
    EXPECT_FALSE(MyChannels[0]);
    // Had the edits leaked out, position 1 would hold area 2 and that area's colour flag would be
    // set.
    EXPECT_EQ(AreaOrder[1], 1);
    EXPECT_FALSE(AreaColourSuburb[2]);
    TRegistry reg(RegistryRoot);
    // The key itself must be absent, as cancelling neither writes values nor creates it.
    EXPECT_FALSE(reg.KeyExists(WorkstationKey()));

    // With zone colouring off the dialog is 464 wide instead of 582.
    PrefZoneColouringAndSorting = false;
    TFChannelSelect narrow;
    narrow.FormShow();
    EXPECT_EQ(narrow.width(), 464);
}

} // namespace

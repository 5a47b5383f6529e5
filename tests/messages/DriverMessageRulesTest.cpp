// Rules of the driver-message windows without a server: where they open on
// any monitor layout, the direct-driver window's results and zone moves, the
// all-drivers list (row texts, who is listed and ticked), quick messages and
// the reading of a "drmsg" row.
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "frames/messages/TDriverQuery.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/MessagePlacement.h"
#include "screens/messages/TFDirectDriver.h"
#include "screens/messages/TFMessageAllDrivers.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A window that would cross the right or bottom edge is moved back until it touches that edge,
// each direction on its own. One wider than its monitor therefore starts left of it: 1920 - 2000 =
// -80, as the last check expects.
TEST(DriverMessagePlacement, AtAMonitorsEdgeOnTheMonitorHoldingThePoint)
{
    // A secondary monitor left of the primary one.
    const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(-1280, 56, 1280, 1024)};
    const QSize size(400, 300);
    struct Case {
        QPoint pt;
        QPoint expected;
    };
    // For a 400 by 300 window on the primary, the furthest corner is 1920 - 400 = 1520 across and
    // 1080 - 300 = 780 down. The left monitor ends at x 0 and y 56 + 1024 = 1080, giving -400 and
    // 780. Its columns end at 1919 on the primary, so x 1920 lies on no monitor.
    const Case cases[] = {
        {{100, 100}, {100, 100}},          // fits
        {{1700, 100}, {1520, 100}},        // right edge of the primary
        {{100, 900}, {100, 780}},          // bottom edge of the primary
        {{1800, 1000}, {1520, 780}},       // both
        {{-200, 900}, {-400, 780}},        // right and bottom edges of the left monitor
        {{-1270, 60}, {-1270, 60}},        // left monitor, fits
        {{1920, 10}, {1520, 10}},          // nowhere: the nearest monitor
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceAtMonitorEdge(size, c.pt, monitors), c.expected) << c.pt.x() << "," << c.pt.y();
    // The left and top edges are not tested.
    EXPECT_EQ(PlaceAtMonitorEdge(QSize(2000, 300), QPoint(10, 10), {QRect(0, 0, 1920, 1080)}), QPoint(-80, 10));
}

TEST(DriverMessagePlacement, AllDriversKeepsThirtyPixelsAboveThePrimaryScreensBottom)
{
    const QRect screen(0, 0, 1600, 900);
    // The lowest top is 900 - 30 - 321 = 549, so 549 stands and 550 is moved up by one. The right
    // edge has no such margin: 1600 - 875 = 725.
    const QSize size(875, 321);
    EXPECT_EQ(PlaceOnPrimaryAbove30(size, {100, 100}, screen), QPoint(100, 100));
    EXPECT_EQ(PlaceOnPrimaryAbove30(size, {100, 549}, screen), QPoint(100, 549));
    EXPECT_EQ(PlaceOnPrimaryAbove30(size, {100, 550}, screen), QPoint(100, 549));
    EXPECT_EQ(PlaceOnPrimaryAbove30(size, {1000, 100}, screen), QPoint(725, 100));
    // A point on a monitor left of the primary is taken as it is.
    EXPECT_EQ(PlaceOnPrimaryAbove30(size, {-900, 100}, screen), QPoint(-900, 100));
}

// The rules read global tables, so each test starts from the same small set of zones, channels and
// settings and clears them afterwards.
class DriverMessageRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a fixed clock and no server offset, today is 12 December 2026 at 10:00 whenever the
        // test runs; the finish-day cases depend on it.
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        NewDriverListHandler();
        ZoneNameList.clear();
        for (int i = 0; i < 4; ++i)
            ZoneNameList.add(QStringLiteral("Zone %1").arg(i), std::make_shared<TAreaZone>());
        PrefDespatchChannel.clear();
        auto north = std::make_shared<TRadioChannel>();
        // The flags are indexed by zone: this channel covers zones 1 and 2 but not 0, and zone 3
        // lies past the end. A driver on zone 3 alone is therefore not on the operator's channel,
        // which is the first one.
        north->drzones = {false, true, true};
        PrefDespatchChannel.add(QStringLiteral("North"), north);
        MyChannels.fill(false);
        MyChannels[0] = true;
        CompanyCount = 1;
        SMSConfigured = true;
    }
    void TearDown() override
    {
        NewDriverListHandler();
        PrefDespatchChannel.clear();
        ZoneNameList.clear();
        MyChannels.fill(false);
        SMSConfigured = false;
        clock.reset();
    }
    // Enters the driver in each given zone under its number padded to four digits, so 7 is stored
    // as "0007". The zones index the handler's channels directly and must exist there.
    TdriverDetails *AddDriver(int no, const QString &mobid, int loggedon, std::initializer_list<int> zones,
                              const QString &mobile = QStringLiteral("0400 111 222"))
    {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = no;
        d->drno = QString::number(no);
        d->despno = QString::number(no);
        d->drname = QStringLiteral("Driver %1").arg(no);
        d->drmobid = mobid;
        d->drmobile = mobile;
        d->drloggedon = loggedon;
        // Taken before the move, after which d is empty. The handler owns the driver from then on,
        // so the pointer is good only while that handler keeps it.
        TdriverDetails *raw = d.get();
        DriverListHandler->AddDriver(std::move(d));
        for (int z : zones)
            DriverListHandler->channels[size_t(z)].insert(QStringLiteral("%1").arg(no, 4, 10, QLatin1Char('0')), raw);
        return raw;
    }
    // Puts the tick in front of the text, so one comparison covers which drivers are listed, their
    // order, their wording and their ticks.
    static QStringList Rows(const TFMessageAllDrivers &w)
    {
        QStringList out;
        for (int i = 0; i < w.DriverList->count(); ++i)
            out << (w.DriverList->item(i)->checkState() == Qt::Checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) +
                       w.DriverList->item(i)->text();
        return out;
    }
    std::unique_ptr<ScopedLocalClock> clock;
};

TEST_F(DriverMessageRulesTest, DirectDriverResultsAndZoneMoves)
{
    // The button codes do not map in order: 4 gives 3 and 5 gives 2, while 2 and 0 both give 0.
    EXPECT_EQ(DirectDriverResult(1), 1);
    EXPECT_EQ(DirectDriverResult(4), 3);
    EXPECT_EQ(DirectDriverResult(2), 0);
    EXPECT_EQ(DirectDriverResult(5), 2);
    EXPECT_EQ(DirectDriverResult(0), 0);
    AddDriver(7, QStringLiteral("HH7"), 2, {1, 3});
    // leave holds the zones the driver is taken off; join is the zone to be put on, or -1 for
    // none.
    struct Case {
        int zone;
        std::vector<int> leave;
        int join;
    };
    // The moves are only worked out, not carried out, so every case starts from the driver being
    // on zones 1 and 3.
    const Case cases[] = {
        {3, {1}, -1},     // on the zone already: off the other
        {2, {1, 3}, 2},   // a new zone
        {-1, {1, 3}, -1}, // no zone: off every list, on none
        {1, {3}, -1},
    };
    for (const Case &c : cases) {
        const TChannelMoves m = DirectDriverChannelMoves(7, c.zone, ZoneNameList.count());
        EXPECT_EQ(m.leave, c.leave) << c.zone;
        EXPECT_EQ(m.join, c.join) << c.zone;
    }
    // Only the zones the zone table names are looked at.
    EXPECT_EQ(DirectDriverChannelMoves(7, 2, 2).leave, (std::vector<int>{1}));
    // With a count of 2 just zones 0 and 1 exist, so zone 2 cannot be joined and zone 3 is not
    // left, though the same call with all four zones does both.
    EXPECT_EQ(DirectDriverChannelMoves(7, 2, 2).join, -1);
}

TEST_F(DriverMessageRulesTest, AllDriversListsByDeviceLogOnChannelAndFinishDay)
{
    // A device id needs upper-case HH or TTH; without one, a driver is listed for SMS if the
    // mobile has at least five characters, so 4 is left out and 5 is kept. Only drivers with a
    // device who are logged on start ticked.
    AddDriver(1, QStringLiteral("HH01"), 2, {1});
    AddDriver(2, QStringLiteral("xTTHx"), 4, {2});                   // device, logged off
    AddDriver(3, QStringLiteral("MOB3"), 2, {1}, QStringLiteral("0400 1"));  // no device, mobile
    AddDriver(4, QString(), 2, {1}, QStringLiteral("0401"));          // no device, 4 characters
    AddDriver(5, QString(), 2, {1}, QStringLiteral("04015"));         // 5 characters
    AddDriver(6, QStringLiteral("BB6"), 2, {3});                      // not on my channel
    AddDriver(7, QStringLiteral("hh7"), 2, {1});                      // lower case: no device
    // The finish is compared by day, not by time: driver 8 finished yesterday and is dropped,
    // while driver 9 finished at 08:00 today, two hours before the fixed clock, and stays.
    TdriverDetails *finished = AddDriver(8, QStringLiteral("HH8"), 2, {1});
    finished->drfinish = EncodeDate(2026, 12, 11);
    TdriverDetails *today = AddDriver(9, QStringLiteral("HH9"), 2, {1});
    today->drfinish = EncodeDateTime(2026, 12, 12, 8, 0);
    today->drname = QStringLiteral("A driver with a very long name that goes on and on");

    TFMessageAllDrivers mine;
    // Has to be set before FormShow, which fills the list according to it. The last expected row
    // also shows a name cut to its first 40 characters.
    mine.all = false;
    mine.FormShow();
    EXPECT_EQ(Rows(mine), (QStringList{
                              QStringLiteral("[x] 1 Driver 1"),
                              QStringLiteral("[ ] 2 Driver 2 (logged off SMS 0400 111 222)"),
                              QStringLiteral("[ ] 3 Driver 3 (SMS ONLY 0400 1)"),
                              QStringLiteral("[ ] 5 Driver 5 (SMS ONLY 04015)"),
                              QStringLiteral("[ ] 7 Driver 7 (SMS ONLY 0400 111 222)"),
                              QStringLiteral("[x] 9 A driver with a very long name that goes"),
                          }));
    // The window itself is never shown, so isVisible would be false for every control; isHidden
    // tells those that were hidden on purpose.
    EXPECT_TRUE(mine.companyList->isHidden());
    EXPECT_TRUE(mine.Button6->isHidden());

    TFMessageAllDrivers every;
    every.all = true;
    // Without SMS the logged-off driver 2 has no way to be reached and drops out, while driver 6
    // appears because the channel no longer matters.
    SMSConfigured = false;
    every.FormShow();
    const QStringList rows = Rows(every);
    EXPECT_TRUE(rows.contains(QStringLiteral("[x] 6 Driver 6")));
    EXPECT_FALSE(rows.join(QLatin1Char('|')).contains(QLatin1String("logged off")));  // not listed without SMS

    // "Select All" leaves only SMS and Cancel, even after "Deselect All".
    every.Button5Click();
    EXPECT_FALSE(every.Button1->isEnabled());
    every.Button3Click();  // "Deselect All"
    EXPECT_EQ(every.Button3->text(), QStringLiteral("Select All"));
    EXPECT_EQ(every.DriverList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(every.Button1->isEnabled());
    every.Button3Click();
    EXPECT_EQ(every.DriverList->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(every.Button1->isEnabled());
}

TEST(DriverMessageText, QuickMessagesAndRows)
{
    // Caption and message are each other's reverse. The prefix is four characters for F3 but five
    // for F10, so the key number is needed to take it off. An empty message gives an empty
    // caption, not a bare "F3: ".
    EXPECT_EQ(QuickMessageCaption(3, QStringLiteral("On my way")), QStringLiteral("F3: On my way"));
    EXPECT_EQ(QuickMessageCaption(3, QString()), QString());
    EXPECT_EQ(QuickMessageOf(3, QStringLiteral("F3: On my way")), QStringLiteral("On my way"));
    EXPECT_EQ(QuickMessageOf(10, QStringLiteral("F10: Call base")), QStringLiteral("Call base"));
    EXPECT_EQ(QuickMessageOf(10, QString()), QString());
    EXPECT_EQ(FunctionKeyNumber(Qt::Key_F12), 12);
    EXPECT_EQ(FunctionKeyNumber(Qt::Key_A), 0);

    struct LogOff {
        const char *mtype;
        bool request;
    };
    // The text must start with "message:" in any case and hold the mark with both exclamation
    // marks. At least one character must stand between the two, which is why the third row fails
    // though it differs from the first by one blank.
    for (const LogOff &c : {LogOff{"MESSAGE: !REQLOGOFF!", true}, LogOff{"message:x!reqlogoff! bye", true},
                            LogOff{"MESSAGE:!REQLOGOFF!", false}, LogOff{"MESSAGE: REQLOGOFF", false},
                            LogOff{"MESSAGES !REQLOGOFF!", false}})
        EXPECT_EQ(TDriverQuery::IsLogOffRequest(QString::fromLatin1(c.mtype)), c.request) << c.mtype;

    pugi::xml_document doc;
    // The child's name does not matter. The time is read as day, month, year, hour and minute, so
    // 12 03 2026 10 15 is 12 March at 10:15. The customer is cut to ten characters, and a driver
    // that is not a number becomes 0.
    doc.load_string("<item id=\"41\" subid=\"2\"><anyname cust=\"CUSTOMER1234\" driver=\"x\" jobno=\"12\" "
                    "bday=\"45000\" suburb=\"Kew\" mtype=\"Status\" data=\"  Unit Status: ok  \" "
                    "time=\"120320261015\"/></item>");
    const TDriverQuery q(doc.document_element());
    EXPECT_EQ(q.id, 41);
    EXPECT_EQ(q.subid, 2);
    EXPECT_EQ(q.cust, QStringLiteral("CUSTOMER12"));
    EXPECT_EQ(q.drno, 0);
    EXPECT_EQ(q.jobno, 12);
    EXPECT_EQ(q.data, QStringLiteral("Unit Status: ok"));
    EXPECT_TRUE(q.IsUnitStatus());
    EXPECT_EQ(ToQDateTime(q.time), QDateTime(QDate(2026, 3, 12), QTime(10, 15)));
    // The ids belong to the item itself, so they are read even without a child; the time stays 0
    // and the texts empty.
    doc.load_string("<item id=\"5\" subid=\"6\"/>");
    const TDriverQuery bare(doc.document_element());
    EXPECT_EQ(bare.id, 5);
    EXPECT_EQ(bare.time, 0);
    EXPECT_TRUE(bare.mtype.isEmpty());
}

} // namespace

// Copying and moving drivers between zone lists: the request sequences, the
// selection panel's list, and a move against the demo site whose pushed
// change reaches the zone lists.
#include "RosterFixture.h"

#include "DemoLogin.h"
#include "PushMark.h"
#include "PushedLists.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "frames/drivers/DriverZoneMoves.h"
#include "platform/MessageDialog.h"

#include <QRegularExpression>

namespace {

TMyDrvsRequest Del(int drno, int list, const char *details)
{
    return {QStringLiteral("delete"), drno, list, QString::fromLatin1(details)};
}
TMyDrvsRequest Ins(int drno, int list, const char *details)
{
    return {QStringLiteral("insert"), drno, list, QString::fromLatin1(details)};
}

class ZoneMoves : public RosterFixture {};

TEST_F(ZoneMoves, RequestSequences)
{
    // Zones 1 and 2 are on my channel, 3 on another's.
    Driver(5, QStringLiteral("5"), {1, 2, 3});
    const char *mv = "from move driver to channel click";
    EXPECT_TRUE(IsZoneOnMyChannel(1));
    EXPECT_FALSE(IsZoneOnMyChannel(3));
    EXPECT_FALSE(IsZoneOnMyChannel(9));
    // Moved to zone 4: out of 1 and 2 (zone 3 kept), into 4.
    EXPECT_EQ(MoveDriverRequests(5, 4), (QList<TMyDrvsRequest>{Del(5, 1, mv), Del(5, 2, mv), Ins(5, 4, mv)}));
    // Moved to 2, where he is already: only the delete of 1.
    EXPECT_EQ(MoveDriverRequests(5, 2), (QList<TMyDrvsRequest>{Del(5, 1, mv)}));
    // "Driver Unavailable": only deletes.
    EXPECT_EQ(MoveDriverRequests(5, -1), (QList<TMyDrvsRequest>{Del(5, 1, mv), Del(5, 2, mv)}));
    // Copy toggles one zone.
    const char *cp = "from copy driver to channel click";
    EXPECT_EQ(CopyDriverRequests(5, 2), (QList<TMyDrvsRequest>{Del(5, 2, cp)}));
    EXPECT_EQ(CopyDriverRequests(5, 4), (QList<TMyDrvsRequest>{Ins(5, 4, cp)}));
    // Selected drivers: deletes in every zone holding him, then the insert.
    Driver(6, QStringLiteral("6"), {2});
    Driver(7, QStringLiteral("7"), {});
    const char *ms = "from move selected drivers to channel click";
    EXPECT_EQ(MoveSelectedRequests({5, 6, 7}, 2),
              (QList<TMyDrvsRequest>{Del(5, 1, ms), Del(5, 2, ms), Del(5, 3, ms), Ins(5, 2, ms), Del(6, 2, ms),
                                     Ins(6, 2, ms), Ins(7, 2, ms)}));
    const char *cs = "from copy selected drivers to channel click";
    EXPECT_EQ(CopySelectedRequests({6, 7}, 4), (QList<TMyDrvsRequest>{Ins(6, 4, cs), Ins(7, 4, cs)}));
    EXPECT_TRUE(MoveSelectedRequests({}, 2).isEmpty());
}

TEST_F(ZoneMoves, SelectionPanelSkipsShownAndOffDutyAndSorts)
{
    ServerClockOffset = 0;
    TdriverDetails *a = Driver(1, QStringLiteral("12"), {});
    TdriverDetails *b = Driver(2, QStringLiteral("b2"), {});
    TdriverDetails *c = Driver(3, QStringLiteral("7"), {});
    TdriverDetails *d = Driver(4, QStringLiteral("A1"), {});
    TdriverDetails *shown = Driver(5, QStringLiteral("3"), {1});
    TdriverDetails *finished = Driver(6, QStringLiteral("4"), {});
    TdriverDetails *starts = Driver(7, QStringLiteral("5"), {});
    finished->drfinish = LocalAt(0, 0, 11);
    starts->drstart = LocalAt(0, 0, 13);
    const auto list = DriversNotVisible([&](const TdriverDetails &x) { return &x == shown; });
    QStringList texts;
    for (TdriverDetails *x : list)
        texts << AvailableDriverText(*x);
    EXPECT_EQ(texts, (QStringList{"    7 Driver 3", "   12 Driver 1", "   A1 Driver 4", "   b2 Driver 2"}));
    (void)a;
    (void)b;
    (void)c;
    (void)d;
    PrefDriverOnlyValidStart = true;
    EXPECT_TRUE(DriversNotVisible({}).isEmpty());
}

// A move on the demo site: the requests as logged, and the change pushed back.
class ZoneMovesServer : public LoggedInServerTest {};

TEST_F(ZoneMovesServer, MoveChangesTheDemoZoneLists)
{
    // My channel is "City" (zones 0..2).
    MyChannels.fill(false);
    MyChannels[0] = true;
    TDListComms comms;
    RegisterDriverLists(&comms, &comms);
    comms.StartComms();
    ASSERT_TRUE(WaitForReplays([&] { return std::vector<TDListComms *>{&comms}; }));
    ASSERT_TRUE(DriverListHandler && DriverInZone(10, 1) && DriverInZone(10, 4));
    server->clearRequests();

    SendMyDrvsRequests(MoveDriverRequests(10, 2));
    QStringList sent;
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        sent << r.text.simplified().remove(QRegularExpression(QStringLiteral("^.*<qiv>|</qiv>.*$")));
    EXPECT_EQ(sent, (QStringList{
                        R"(<mydrvs command="delete" driver="10" list="1" details="from move driver to channel click" optr="sarah"/>)",
                        R"(<mydrvs command="insert" driver="10" list="2" details="from move driver to channel click" optr="sarah"/>)"}));
    // The pushed change reaches the zone lists; zone 4 (not mine) is kept.
    EXPECT_TRUE(WaitFor([] { return !DriverInZone(10, 1) && DriverInZone(10, 2); }));
    EXPECT_TRUE(DriverInZone(10, 4));
    const auto rows = server->query(QStringLiteral("SELECT zones FROM driverlive WHERE number=10"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QStringLiteral("4,2"));

    // A copy into a zone he is in takes him out again.
    SendMyDrvsRequests(CopyDriverRequests(10, 2));
    EXPECT_TRUE(WaitFor([] { return !DriverInZone(10, 2); }));

    // A refused request changes and pushes nothing.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"mydrvs\" reason=\"no\"/>")));
    {
        // ... and says which driver was not moved, with the server's reason.
        ScriptedMessageAnswerer answers;
        SendMyDrvsRequests(CopyDriverRequests(10, 3));
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Driver 10 was not moved between the zones.\r\nno")});
    }
    // A wrong push would have come before a mark pushed after the request.
    ASSERT_TRUE(PushedUpToAMark(comms, *server));
    EXPECT_FALSE(DriverInZone(10, 3));
    EXPECT_EQ(server->query(QStringLiteral("SELECT zones FROM driverlive WHERE number=10"))[0][0], QStringLiteral("4"));
    comms.FinishComms();
    MyChannels.fill(false);
}

} // namespace

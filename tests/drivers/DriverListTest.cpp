// The driver list handler: look-ups, channels, listeners, and the handlers
// of the pushed driver lists fed with the items the list link delivers.
#include "DriverTestSupport.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/TJobListHandler.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Feeds hand-made XML items to the handlers of the pushed driver lists and checks what changes in
// the driver records, the refresh calls, the listeners and the live map. The fixture builds a
// table of four usable drivers, hooks the shell's callbacks to its own vectors and registers
// itself as a listener, so a test pushes an item and then compares records and vectors. Handlers,
// preferences, channels and zones are reached through globals, which is why set-up and tear-down
// put them back around each test. Expected counts depend on the order of pushes within a test,
// since the records and vectors carry over from one step to the next.
struct Seen {
    int drno;
    bool moved;
};

class DriverListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences and the shell hooks are reset before anything is installed; clearing the
        // hooks after the assignments below would drop them and leave the vectors empty.
        DefaultPreferences();
        ShellServices.clear();
        ServerClockOffset = 0;
        ShellServices.onRefreshAvailableDrivers = [this](int n) { refreshes.push_back(n); };
        // 42 is a marker. A refresh that reuses the last known count records 42, while one that
        // counts the visible drivers records a small number such as 2, so the tests can tell the
        // two apart.
        ShellServices.onLastDriverCount = [] { return 42; };
        ShellServices.onAfterDriversHaveLoaded = [this] { ++loaded; };
        // Six records go in and four are kept: 7, 12, 15 and 20. Driver 15 differs on purpose: his
        // display number is not numeric and he has no dr_mobid, which the log-off rules depend on.
        // Numbers 0 and 10000 lie just outside the range 1 to 9999.
        h = HandlerWith(R"(<r dr_number="0007" dr_despno="007" dr_mobid="M7"/>)",
                        R"(<r dr_number="0012" dr_despno="12" dr_mobid="M12"/>)",
                        R"(<r dr_number="0015" dr_despno="A12"/>)",
                        R"(<r dr_number="0020" dr_despno="20" dr_mobid="M20"/>)",
                        R"(<r dr_number="0000" dr_despno="0"/>)", R"(<r dr_number="10000"/>)");
        h->AddDriverListHandler(&Record, this);
    }
    void TearDown() override
    {
        // The hooks capture this, and the fixture object is destroyed after TearDown, so they have
        // to go before it does.
        ShellServices.clear();
        NewDriverListHandler();
        DefaultPreferences();
        MyChannels.fill(false);
        ZoneNameList.clear();
    }

    // A static function because the handler takes a plain function pointer with an object pointer,
    // which is cast back to the fixture here. It copies the number and the flag, so later changes
    // to the record do not alter what was seen.
    static bool Record(void *obj, TdriverDetails *item, bool moved)
    {
        static_cast<DriverListTest *>(obj)->seen.push_back({item->drNumber, moved});
        return true;
    }

    // Hands one item to a list handler as the list link does.
    static void Push(void (*handler)(int, pugi::xml_node, int), int func, const QString &itemXml = QString())
    {
        // The document lives on this stack frame, and a pugixml node is just a handle into it, so
        // the node is valid for the handler only during the call.
        pugi::xml_document doc;
        // With no text the document stays empty and document_element() gives a null node; that is
        // how an event without an item is pushed.
        if (!itemXml.isEmpty())
            doc.load_string(itemXml.toUtf8().constData());
        // The tests use func 0 for an insert, 1 for a delete, 2 for clearing the list, 3 for the
        // start of a replay and 4 for its end.
        handler(func, doc.document_element(), 0);
    }
    static QString Drloc(const QString &attrs)
    {
        return QStringLiteral(R"(<item type="Insert" list="drloc"><drloc %1/></item>)").arg(attrs);
    }
    // id is the driver's number and subid the index of the zone whose list he joins.
    static QString Mydrvs(int id, int subid)
    {
        return QStringLiteral(R"(<item type="Insert" list="mydrvs" id="%1" subid="%2"/>)").arg(id).arg(subid);
    }
    static QString Stamp(TDateTime t) { return DateTimeToAttr(t, true); }

    TDriverListHandler *h = nullptr;
    std::vector<Seen> seen;
    // One entry for each refresh, holding the count passed with it, so the size tells how often
    // and the value tells with what.
    std::vector<int> refreshes;
    int loaded = 0;
    // Being a member, the clock is set before SetUp runs and is given back after TearDown has
    // finished.
    ScopedLocalClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 0))};
};

TEST_F(DriverListTest, RecordsOutsideTheTableAreDropped)
{
    EXPECT_EQ(h->driverList.size(), 4u);
    EXPECT_EQ(h->GetDriverDetails(0), nullptr);
    EXPECT_EQ(h->GetDriverDetails(10000), nullptr);
    EXPECT_EQ(h->GetDriverDetails(13), nullptr);
    EXPECT_EQ(h->GetDriverDetails(12)->drNumber, 12);
    EXPECT_EQ(h->GetDriverName(13), "");
    // True although no mydrvs item has been pushed; a number without a record answers false.
    EXPECT_TRUE(h->GetDriverVisible(12));
    EXPECT_FALSE(h->GetDriverVisible(13));
}

TEST_F(DriverListTest, LookUps)
{
    EXPECT_EQ(h->GetDriverDisplayNumber(12), "12");
    // The stored display number is 007 but 7 is shown. A12 comes back as it is, and 77, which has
    // no record, gives its own digits.
    EXPECT_EQ(h->GetDriverDisplayNumber(7), "7");
    EXPECT_EQ(h->GetDriverDisplayNumber(15), "A12");
    EXPECT_EQ(h->GetDriverDisplayNumber(77), "77");

    struct Number {
        const char *text;
        int drno;
    };
    // Leading zeros and letter case do not matter here, but blanks do: " 12" finds nobody, while
    // ValidateDriverNumber below accepts " 0007 " and " a12 ". No match gives 0, which is free for
    // this because driver numbers start at 1.
    for (const Number &n : {Number{"7", 7}, Number{"007", 7}, Number{"a12", 15}, Number{"", 0},
                            Number{"99", 0}, Number{" 12", 0}, Number{"12", 12}})
        EXPECT_EQ(h->GetDriverNumber(n.text), n.drno) << n.text;

    struct Valid {
        const char *text;
        int drno; // 0: none
    };
    // 1..9999 are driver numbers only: "0013" and "13" have no driver even
    // when a display number reads 13.
    h->GetDriverDetails(20)->despno = "13";
    for (const Valid &v : {Valid{"12", 12}, Valid{" 0007 ", 7}, Valid{"13", 0}, Valid{" a12 ", 15},
                           Valid{"", 0}, Valid{"  ", 0}, Valid{"0", 0}, Valid{"A13", 0}}) {
        // A null result is turned into 0 for the comparison. "A13" must also give null: a display
        // number has to match as a whole, and driver 20's is now "13".
        const TdriverDetails *d = h->ValidateDriverNumber(v.text);
        EXPECT_EQ(d ? d->drNumber : 0, v.drno) << v.text;
    }
}

TEST_F(DriverListTest, CompletedChargesAddUp)
{
    // Raw money is in ten-thousandths, so 12500 is 1.25. The sum runs 25 + 1.25 - 25 = 1.25, which
    // shows that a negative charge takes an earlier one back.
    h->AddCompleted(7, Money(25));
    h->AddCompleted(7, Money::FromRaw(12500));
    h->AddCompleted(7, -Money(25));
    // Driver 13 has no record; the charge is dropped without an error.
    h->AddCompleted(13, Money(9));
    EXPECT_EQ(h->GetDriverDetails(7)->drCharge, Money::FromRaw(12500));
}

TEST_F(DriverListTest, ChannelsAndZones)
{
    for (int i = 0; i < 4; ++i)
        ZoneNameList.add(QStringLiteral("Zone %1").arg(i), std::make_shared<TAreaZone>());
    auto channel = std::make_shared<TRadioChannel>();
    channel->drzones = {false, true, false}; // shorter than the zone list
    PrefDespatchChannel.add("North", channel);
    // Driver 7 goes to zone 1, which the channel flags, and driver 12 to zone 3, which lies past
    // the end of its three flags.
    Push(MyDriversListHandler, 0, Mydrvs(7, 1));
    Push(MyDriversListHandler, 0, Mydrvs(12, 3));
    EXPECT_FALSE(h->IsOnMyChannel(7)); // channel not selected
    // Selects the channel at index 0, North. Driver 7 now counts because his zone 1 has drzones[1]
    // set.
    MyChannels[0] = true;
    EXPECT_TRUE(h->IsOnMyChannel(7));
    EXPECT_TRUE(h->IsOnMyChannel(h->GetDriverDetails(7)));
    EXPECT_FALSE(h->IsOnMyChannel(12)); // zone 3 has no flag: not set
    EXPECT_FALSE(h->IsOnMyChannel(99));
    EXPECT_FALSE(h->IsOnMyChannel(nullptr));
    // A driver file that keys a driver "21" rather than "0021": the zone
    // lists' key is made from his number, so he is on his channel all the same.
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(R"(<r dr_number="21" dr_despno="21"/>)"));
        // The handler takes ownership of the record. The document it was built from dies at the
        // end of this block, so the record must hold its own copies of the values read later.
        h->AddDriver(std::make_unique<TdriverDetails>(doc.document_element()));
    }
    // Makes sure the key really stayed unpadded; if it had become 0021, the channel check that
    // follows would prove nothing.
    ASSERT_EQ(h->GetDriverDetails(21)->drno.str(), QStringLiteral("21"));
    Push(MyDriversListHandler, 0, Mydrvs(21, 1));
    EXPECT_TRUE(h->IsOnMyChannel(21));
    EXPECT_TRUE(h->IsMyZone(1));
    EXPECT_FALSE(h->IsMyZone(0));
    // Zone 3 exists but has no flag, and 51 and -1 are not in the zone list at all; each must
    // answer false without reading outside the flags.
    EXPECT_FALSE(h->IsMyZone(3));
    EXPECT_FALSE(h->IsMyZone(51));
    EXPECT_FALSE(h->IsMyZone(-1));
}

// State shared by the two free listener functions below. calls collects 1 for ChurningListener and
// 2 for SecondListener in the order they run, and churn limits the remove-and-add to one event.
struct Walk {
    TDriverListHandler *h = nullptr;
    std::vector<int> calls;
    bool churn = true;
};
// Both listeners use this without checking it, so it must point to a live Walk whenever an event
// is sent while they are registered.
Walk *g_walk = nullptr;

bool SecondListener(void *, TdriverDetails *, bool)
{
    g_walk->calls.push_back(2);
    return true;
}

bool ChurningListener(void *, TdriverDetails *, bool)
{
    g_walk->calls.push_back(1);
    if (g_walk->churn) {
        // removes the listener after it and registers it again
        g_walk->churn = false;
        // A registration is found by its function and object pointer together, so the same pair
        // must be given as when it was added. This runs in the middle of the handler's own walk
        // over its listeners, which is the point of the test.
        g_walk->h->RemoveDriverListHandler(SecondListener, nullptr);
        g_walk->h->AddDriverListHandler(SecondListener, nullptr);
    }
    return true;
}

TEST_F(DriverListTest, ListenerWalkNeitherSkipsNorRepeats)
{
    Walk walk;
    walk.h = h;
    g_walk = &walk;
    h->AddDriverListHandler(ChurningListener, nullptr);
    h->AddDriverListHandler(SecondListener, nullptr);
    h->NotifyListeners(h->GetDriverDetails(7), false);
    // the removed registration is not called; the new one misses this event
    EXPECT_EQ(walk.calls, (std::vector<int>{1}));
    // The fixture's own listener, registered first, heard the event once, so changing the list
    // during the walk did not start it over.
    EXPECT_EQ(seen.size(), 1u);
    walk.calls.clear();
    h->NotifyListeners(h->GetDriverDetails(7), false);
    EXPECT_EQ(walk.calls, (std::vector<int>{1, 2}));
    // removing a pair registered twice removes the first registration only
    h->AddDriverListHandler(SecondListener, nullptr);
    // Two registrations of SecondListener exist before this call and one after it. The next event
    // must therefore give 1, 2: losing both would give 1 alone, losing none 1, 2, 2.
    h->RemoveDriverListHandler(SecondListener, nullptr);
    walk.calls.clear();
    h->NotifyListeners(h->GetDriverDetails(7), true);
    EXPECT_EQ(walk.calls, (std::vector<int>{1, 2}));
    h->NotifyListeners(nullptr, false);
    // Three events with a driver were sent; the one with a null item reached nobody.
    EXPECT_EQ(seen.size(), 3u);
    g_walk = nullptr;
}

TEST_F(DriverListTest, DrlocStatusRules)
{
    struct Case {
        int drno;
        int before;
        int status;
        bool logOffNonMobile;
        int after;
    };
    // Statuses 0, 7 and 9 leave a driver at 3 as he is. Status 4 logs off driver 7 at once, but
    // driver 15, who has no dr_mobid, stays at 2 unless PrefLogOffNonMobileDrivers is set. Status
    // 6 reaches him either way from 0 in the last of his rows.
    const Case cases[] = {
        {7, 0, 1, false, 1},   {7, 0, 8, false, 8},   {7, 3, 7, false, 3},  {7, 3, 0, false, 3},
        {7, 3, 9, false, 3},   {7, 2, 4, false, 4},   {15, 2, 4, false, 2}, {15, 2, 4, true, 4},
        {15, 0, 6, true, 6},   {12, 5, 5, false, 5},
    };
    const QString today = Stamp(ServerNow());
    for (const Case &c : cases) {
        TdriverDetails *d = h->GetDriverDetails(c.drno);
        // The cases share the driver records, so the starting status is written directly each time
        // rather than left over from the case before.
        d->drloggedon = c.before;
        PrefLogOffNonMobileDrivers = c.logOffNonMobile;
        seen.clear();
        // The driver's present position is sent back to him, so nothing has moved and a listener
        // call can come from the status alone.
        Push(DriverListLocHandler, 0,
             Drloc(QStringLiteral(R"(drno="%1" status="%2" updated="%3" lat="%4" long="%5")")
                       .arg(c.drno)
                       .arg(c.status)
                       .arg(today)
                       .arg(d->drlat)
                       .arg(d->drlong)));
        SCOPED_TRACE(testing::Message() << c.drno << " " << c.before << "->" << c.status);
        EXPECT_EQ(d->drloggedon, c.after);
        // One call when the status changed and none otherwise; an item whose status is refused
        // must not reach the listeners.
        EXPECT_EQ(seen.size(), c.after != c.before ? 1u : 0u);
    }
}

TEST_F(DriverListTest, DrlocFields)
{
    const TDateTime now = ServerNow();
    Push(DriverListLocHandler, 0,
         Drloc(QStringLiteral(R"(drno="12" status="2" lastsub="Richmond" lastsubno="14" company="0"
                colour="Light Blue Sky Colour Name" name="RICHMOND" gpsname="Swan St" heading="270"
                started="%1" updated="%2" lat="-37.82" long="144.99" totalbreaks="30" startbreak="%2")")
                   .arg(Stamp(now - 0.1), Stamp(now))));
    const TdriverDetails *d = h->GetDriverDetails(12);
    EXPECT_EQ(d->drloggedon, 2);
    EXPECT_EQ(d->drfromsub, "Richmond");
    EXPECT_EQ(d->drfromsubno, 14);
    // The colour is cut to 20 characters: the 26 sent end at "Colou".
    EXPECT_EQ(d->droverridecolour.str(), "Light Blue Sky Colou");
    EXPECT_EQ(d->drlocation, "RICHMOND");
    EXPECT_EQ(d->drgpslocation, "Swan St");
    EXPECT_EQ(d->drHeading, 270);
    // Times are counted in days, so 1.0 / 86400 allows one second for what the text form of the
    // time loses.
    EXPECT_NEAR(d->drUpdated, now, 1.0 / 86400);
    EXPECT_EQ(d->drgpsupdated, d->drUpdated);
    EXPECT_DOUBLE_EQ(d->drlat, -37.82);
    EXPECT_DOUBLE_EQ(d->drlong, 144.99);
    EXPECT_EQ(d->drBreak, 30);
    // The start time goes into a global table indexed by driver number, not into the record. 0.1
    // of a day is 2 hours 24 minutes.
    EXPECT_NEAR(DriverStartTimes[12], now - 0.1, 1.0 / 86400);
    EXPECT_NEAR(d->drBreakStart, now, 1.0 / 86400);
    // One refresh for the whole item, however many fields it changed, and with the last known
    // count.
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].moved);
    // an empty break start clears it
    Push(DriverListLocHandler, 0,
         Drloc(QStringLiteral(R"(drno="12" status="2" lastsub="Richmond" name="RICHMOND" updated="%1"
                lat="-37.82" long="144.99" startbreak="")")
                   .arg(Stamp(now))));
    EXPECT_EQ(d->drBreakStart, 0);
    // Status, place and position are the same as before, so clearing the break start does not call
    // the listener again.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DriverListTest, DrlocNotifiesOnlyForChangesOfToday)
{
    const TDateTime now = ServerNow();
    auto push = [&](const QString &attrs) { Push(DriverListLocHandler, 0, Drloc(attrs)); };
    // Sets the baseline the following items are compared with: status 1, place A, last suburb X,
    // position 1, 2.
    push(QStringLiteral(R"(drno="7" status="1" name="A" lastsub="X" updated="%1" lat="1" long="2")").arg(Stamp(now)));
    ASSERT_EQ(seen.size(), 1u);
    refreshes.clear();
    seen.clear();
    // only the last suburb: refreshes, no listener
    push(QStringLiteral(R"(drno="7" status="1" name="A" lastsub="Y" updated="%1" lat="1" long="2")").arg(Stamp(now)));
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    EXPECT_TRUE(seen.empty());
    // same suburb in other letter case: nothing
    push(QStringLiteral(R"(drno="7" status="1" name="a" lastsub="y" updated="%1" lat="1" long="2")").arg(Stamp(now)));
    EXPECT_EQ(refreshes.size(), 1u);
    EXPECT_TRUE(seen.empty());
    // moved, but the update time is yesterday's: no listener
    push(QStringLiteral(R"(drno="7" status="1" name="A" lastsub="y" updated="%1" lat="1.5" long="2")")
             .arg(Stamp(now - 1)));
    EXPECT_TRUE(seen.empty());
    // moved today: latlongchanged
    push(QStringLiteral(R"(drno="7" status="1" name="A" lastsub="y" updated="%1" lat="1.5" long="2.5")")
             .arg(Stamp(now)));
    ASSERT_EQ(seen.size(), 1u);
    // The longitude changed too, from 2 to 2.5, so this is a move whether or not yesterday's item
    // left its latitude in the record.
    EXPECT_TRUE(seen[0].moved);
    // a status change without a move
    push(QStringLiteral(R"(drno="7" status="2" name="A" lastsub="y" updated="%1" lat="1.5" long="2.5")")
             .arg(Stamp(now)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].moved);
    // unknown driver, wrong row name, other events: nothing
    push(QStringLiteral(R"(drno="13" status="2" updated="%1" lat="9" long="9")").arg(Stamp(now)));
    Push(DriverListLocHandler, 0, QStringLiteral(R"(<item><other drno="7" lat="5"/></item>)"));
    Push(DriverListLocHandler, 1, Drloc(QStringLiteral(R"(drno="7" lat="5")")));
    // None of the three items may count: driver 13 has no record, the row is called other, and
    // func 1 is a delete. The last two carry latitude 5, so the 1.5 checked next shows that they
    // were not read.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(h->GetDriverDetails(7)->drlat, 1.5);
}

TEST_F(DriverListTest, LiveMapFollowsPositionsAndLogOffs)
{
    std::vector<QString> map;
    bool showAll = false;
    // The vacant flag is written as 0 or 1, so "set 7 0" means that driver 7 was placed as not
    // vacant.
    ShellServices.onSetDriverLocation = [&](int drno, double, double, const QString &, double, bool vacant) {
        map.push_back(QStringLiteral("set %1 %2").arg(drno).arg(vacant));
    };
    ShellServices.onDeleteDriver = [&](int drno) { map.push_back(QStringLiteral("delete %1").arg(drno)); };
    ShellServices.onShowAllDrivers = [&] { return showAll; };
    const QString now = Stamp(ServerNow());
    Push(DriverListLocHandler, 0, Drloc(QStringLiteral(R"(drno="7" status="1" updated="%1" lat="1" long="2")").arg(now)));
    showAll = true;
    // With a job he is not vacant; showing all drivers is what lets him onto the map now.
    h->GetDriverDetails(7)->drJobs = 1;
    Push(DriverListLocHandler, 0, Drloc(QStringLiteral(R"(drno="7" status="1" updated="%1" lat="1" long="3")").arg(now)));
    h->GetDriverDetails(7)->drJobs = 0;
    Push(DriverListLocHandler, 0, Drloc(QStringLiteral(R"(drno="7" status="4" updated="%1" lat="1" long="3")").arg(now)));
    // a driver logging off through "driver" is removed from the map too
    Push(DriverLogonListHandler, 0, R"(<item><driver number="12" lon="0"/></item>)");
    // Puts him back to a logged-on status, so that the same item now makes a real log-off.
    h->GetDriverDetails(12)->drloggedon = 2;
    Push(DriverLogonListHandler, 0, R"(<item><driver number="12" lon="0"/></item>)");
    // The first item takes driver 7 off because showAll is false, the second places him, and
    // status 4 removes him even with showAll true. Driver 12 appears once for two log-off items:
    // the first found him at status 0 and left the map alone.
    EXPECT_EQ(map, (std::vector<QString>{"delete 7", "set 7 0", "delete 7", "delete 12"}));
}

TEST_F(DriverListTest, VacantCars)
{
    const TDateTime t = ServerNow();
    Push(DriverListVacHandler, 0,
         QStringLiteral(R"(<item type="Insert"><drvac drno="12" suburb="CARLTON" subno="22" comp="1" updated="%1"/></item>)")
             .arg(Stamp(t)));
    TdriverDetails *d = h->GetDriverDetails(12);
    EXPECT_EQ(d->drloggedon, 3);
    EXPECT_EQ(d->drlocation, "CARLTON");
    EXPECT_EQ(d->drClearSub, 22);
    EXPECT_EQ(d->drClearComp, 1);
    EXPECT_NEAR(d->drClearTime, t, 1.0 / 86400);
    ASSERT_EQ(seen.size(), 1u);
    // The row carries no position, so the listener is told of a change without a move.
    EXPECT_FALSE(seen[0].moved);
    Push(DriverListVacHandler, 1, R"(<item type="Delete"><drvac drno="12"/></item>)");
    // Deleting the row of a driver at 3, clear, takes him to 7. The same delete again finds him at
    // 7 and does nothing.
    EXPECT_EQ(d->drloggedon, 7);
    EXPECT_EQ(seen.size(), 2u);
    // not clear: a delete changes nothing and tells nobody
    Push(DriverListVacHandler, 1, R"(<item type="Delete"><drvac drno="12"/></item>)");
    EXPECT_EQ(d->drloggedon, 7);
    EXPECT_EQ(seen.size(), 2u);
    // a logged-off driver stays logged off when he turns up clear
    d->drloggedon = 4;
    Push(DriverListVacHandler, 0, R"(<item><drvac drno="12" suburb="KEW"/></item>)");
    EXPECT_EQ(d->drloggedon, 4);
    // The suburb is still taken, although the status is not.
    EXPECT_EQ(d->drlocation, "KEW");
}

TEST_F(DriverListTest, Counters)
{
    // For kind 6 the id is the driver's number, and the three counts become his document count,
    // pay and revenue. The amounts may carry a dollar sign: "$400" reads as 400, and "123.45" as
    // raw 1234500.
    Push(CounterListHandler, 0, R"(<item><counter kind="6" id="7" count1="4" count2="123.45" count3="$400"/></item>)");
    Push(CounterListHandler, 0, R"(<item><counter kind="5" id="12" count1="9" count2="1" count3="1"/></item>)");
    const TdriverDetails *d = h->GetDriverDetails(7);
    EXPECT_EQ(d->drDocCount, 4);
    EXPECT_EQ(d->drPay, Money::FromRaw(1234500));
    EXPECT_EQ(d->drRevenue, Money(400));
    // Kind 5 is not for this list, so driver 12's count stays at 0.
    EXPECT_EQ(h->GetDriverDetails(12)->drDocCount, 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DriverListTest, MyDriversReplay)
{
    Push(MyDriversListHandler, 3);
    EXPECT_TRUE(DriverListsRefreshing);
    Push(MyDriversListHandler, 0, Mydrvs(7, 0));
    Push(MyDriversListHandler, 0, Mydrvs(12, 2));
    Push(MyDriversListHandler, 0, Mydrvs(12, 2)); // repeated: one entry
    Push(MyDriversListHandler, 0, Mydrvs(15, 51)); // no such zone: not visible
    Push(MyDriversListHandler, 0, Mydrvs(13, 1));  // no such driver
    // Inserts during a replay hold their refresh back; it comes once, when the replay ends.
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(h->channels[2].size(), 1);
    EXPECT_TRUE(h->GetDriverDetails(12)->visible);
    EXPECT_FALSE(h->GetDriverDetails(15)->visible);
    // the link's own end of a list has no item: nothing
    Push(MyDriversListHandler, 4);
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(loaded, 0);
    Push(MyDriversListHandler, 4, R"(<item type="refreshed" list="mydrvs"/>)");
    EXPECT_FALSE(DriverListsRefreshing);
    // Counts drivers 7 and 12. Driver 15 was sent for a zone that does not exist and 13 has no
    // record, so neither adds to it.
    EXPECT_EQ(refreshes, (std::vector<int>{2}));
    EXPECT_EQ(loaded, 1);
    // outside a replay an insert refreshes at once
    Push(MyDriversListHandler, 0, Mydrvs(20, 2));
    EXPECT_EQ(refreshes.back(), 3);
}

TEST_F(DriverListTest, MyDriversDeleteClearAndSweep)
{
    Push(MyDriversListHandler, 0, Mydrvs(7, 0));
    Push(MyDriversListHandler, 0, Mydrvs(7, 4));
    Push(MyDriversListHandler, 0, Mydrvs(12, 4));
    refreshes.clear();
    // still on zone 4: stays visible
    Push(MyDriversListHandler, 1, R"(<item type="Delete" id="7" subid="0"/>)");
    EXPECT_TRUE(h->GetDriverDetails(7)->visible);
    // Both 7 and 12 are still visible, so the refresh carries 2.
    EXPECT_EQ(refreshes, (std::vector<int>{2}));
    // not on that zone's list: nothing
    Push(MyDriversListHandler, 1, R"(<item type="Delete" id="12" subid="0"/>)");
    EXPECT_EQ(refreshes.size(), 1u);
    Push(MyDriversListHandler, 1, R"(<item type="Delete" id="7" subid="4"/>)");
    EXPECT_FALSE(h->GetDriverDetails(7)->visible);

    // a replay after a reconnection re-sends only driver 20: 12 is gone
    Push(MyDriversListHandler, 3);
    // Driver 12 was visible through zone 4 until now, so his flag can go only because the replay
    // leaves him out.
    Push(MyDriversListHandler, 0, Mydrvs(20, 4));
    Push(MyDriversListHandler, 4, R"(<item type="refreshed"/>)");
    EXPECT_FALSE(h->GetDriverDetails(12)->visible);
    EXPECT_TRUE(h->GetDriverDetails(20)->visible);
    // The zone lists are keyed by the driver number padded to four digits.
    EXPECT_EQ(h->channels[4].keys(), QStringList{"0020"});
    EXPECT_EQ(refreshes.back(), 1);
    EXPECT_EQ(loaded, 1);

    // clear empties the lists and refreshes with 0; flags stay
    Push(MyDriversListHandler, 2);
    EXPECT_TRUE(h->channels[4].isEmpty());
    EXPECT_EQ(refreshes.back(), 0);
    EXPECT_TRUE(h->GetDriverDetails(20)->visible);
}

TEST_F(DriverListTest, RefreshingFlagIsSetByFourListsAndClearedByThree)
{
    struct Case {
        void (*handler)(int, pugi::xml_node, int);
        bool clears;
    };
    const Case cases[] = {{MyDriversListHandler, true}, {LastMessageListHandler, false},
                          {DriverLogonListHandler, true}, {DriverRegoListHandler, true}};
    for (const Case &c : cases) {
        // Reset for each case, because the last-message list leaves the flag up at the end of its
        // replay.
        DriverListsRefreshing = false;
        Push(c.handler, 3);
        EXPECT_TRUE(DriverListsRefreshing);
        Push(c.handler, 4, R"(<item type="refreshed"/>)");
        EXPECT_EQ(DriverListsRefreshing, !c.clears);
    }
    for (auto handler : {DriverListLocHandler, DriverListVacHandler, CounterListHandler}) {
        DriverListsRefreshing = false;
        Push(handler, 3);
        EXPECT_FALSE(DriverListsRefreshing);
    }
}

TEST_F(DriverListTest, LastMessagesLogOnsAndRegistrations)
{
    Push(LastMessageListHandler, 0,
         R"(<item type="Insert" id="12"><m msg="Running late" timestamp="12122026093000"/></item>)");
    const TdriverDetails *d = h->GetDriverDetails(12);
    EXPECT_EQ(d->drLastMessage, "Running late");
    // The stamp is day, month, year, then hours, minutes and seconds as plain digits: 12 12 2026
    // 09 30 00.
    EXPECT_EQ(d->drLastMessageTime, EncodeDateTime(2026, 12, 12, 9, 30));

    // lon 0 with status 0: 4, silently
    Push(DriverLogonListHandler, 0, R"(<item><driver number="7" lon="0"/></item>)");
    EXPECT_EQ(h->GetDriverDetails(7)->drloggedon, 4);
    EXPECT_TRUE(refreshes.empty());
    Push(DriverLogonListHandler, 0, R"(<item><x number="7" lon="1"/></item>)");
    // lon 1 takes a logged-off driver from 4 to 5. The row is called x here and is read all the
    // same, unlike in the drloc list, where the row's name must match.
    EXPECT_EQ(h->GetDriverDetails(7)->drloggedon, 5);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    Push(DriverLogonListHandler, 0, R"(<item><driver number="7" lon="1"/></item>)");
    // He is already logged on, so repeating lon 1 brings no second refresh.
    EXPECT_EQ(refreshes.size(), 1u);

    Push(DriverRegoListHandler, 0, R"(<item><drrego number="12" rego="ABC123XYZ99" trego="TR1"/></item>)");
    // The registration is cut to 10 characters, so the last of the 11 sent is lost.
    EXPECT_EQ(d->drrego.str(), "ABC123XYZ9");
    EXPECT_EQ(d->drtrego.str(), "TR1");
    Push(DriverRegoListHandler, 0, R"(<item><drrego number="13" rego="X"/></item>)");
    // Messages, log-ons and registrations change the records without calling the listeners, and
    // the row for unknown driver 13 is passed over.
    EXPECT_TRUE(seen.empty());
}

} // namespace

// End to end: the later despatch commands change the server's jobs and
// drivers, and the changes come back on the pushed lists into the job list
// handler ("joblist", "complete") and the driver list handler ("drloc",
// "drvac", "driver").
#include "CommandTestSupport.h"

#include "core/ReferenceLists.h"
#include "core/SharedRecords.h"
#include "core/Suburbs.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace {

class LifeServerTest : public CommandTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CommandTest::SetUp());
        ShellServices.onListReconnect = [] { return false; };
        Control(QStringLiteral("<listdrop/>"));
        active = std::make_unique<TDListComms>();
        active->RegisterList(QStringLiteral("joblist"), JobListPushHandler, true);
        done = std::make_unique<TDListComms>();
        done->RegisterList(QStringLiteral("complete"), CompletedListPushHandler, true);
        active->StartComms();
        done->StartComms();
        ASSERT_TRUE(WaitForReplays([this] { return std::vector<TDListComms *>{active.get(), done.get()}; }));
        ASSERT_TRUE(Active(1003) && Completed(1008));
    }
    void TearDown() override
    {
        for (auto *c : {active.get(), done.get(), positions.get(), counters.get()})
            if (c)
                c->FinishComms();
        active.reset();
        done.reset();
        positions.reset();
        counters.reset();
        AllAssets.clear();
        CommandTest::TearDown();
    }
    // The driver roster and its pushed lists.
    void StartDrivers()
    {
        ASSERT_TRUE(LoadDrivers());
        positions = std::make_unique<TDListComms>();
        counters = std::make_unique<TDListComms>();
        RegisterDriverLists(positions.get(), counters.get());
        positions->StartComms();
        counters->StartComms();
        ASSERT_TRUE(WaitForReplays([this] { return std::vector<TDListComms *>{positions.get(), counters.get()}; }));
        // the demo's logged-off driver 7 and holding driver 10
        const TdriverDetails *d7 = DriverListHandler->GetDriverDetails(7);
        const TdriverDetails *d10 = DriverListHandler->GetDriverDetails(10);
        ASSERT_TRUE(d7 && d10 && d7->drloggedon == 4 && d10->drloggedon == 6);
    }
    static TdriverDetails *Drv(int n) { return DriverListHandler->GetDriverDetails(n); }
    // The row of a job of today on one list, looked up afresh.
    static TListJob *Active(int book)
    {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book == book && r->bday == TodayDayNumber())
                return r.get();
        return nullptr;
    }
    static TListJob *Completed(int book)
    {
        for (const auto &r : JobListHandler->_completedJobList)
            if (r->book == book && r->bday == TodayDayNumber())
                return r.get();
        return nullptr;
    }
    static TSuburb Suburb(int code)
    {
        TSuburb s;
        s.code = code;
        return s;
    }

    std::unique_ptr<TDListComms> active, done, positions, counters;
};

// The tests of this suite share one server: each works on jobs of its own.
TEST_F(LifeServerTest, CompleteUncompleteFutileAndCancel)
{
    // a despatcher completes a demo job: it leaves the active list and
    // arrives completed at the time asked
    CompleteCust = QStringLiteral("ACME");
    const TDateTime at = Today() + EncodeTime(11, 20, 0);
    CommandServices.onGetCompleteTime = [at](TListJob &, TDateTime &when) {
        when = at;
        return true;
    };
    ASSERT_NE(Active(1001), nullptr);
    ASSERT_TRUE(DCComplete(Active(1001)));
    ASSERT_TRUE(WaitFor([] { return !Active(1001) && Completed(1001); }));
    EXPECT_EQ(Completed(1001)->time_c, at);
    EXPECT_EQ(JobListHandler->GetJob(1001, TodayDayNumber()), Completed(1001));
    CompleteCust.clear();

    // and back on uncomplete
    ASSERT_TRUE(DCUncomplete(Completed(1001)));
    ASSERT_TRUE(WaitFor([] { return Active(1001) && !Completed(1001); }));
    EXPECT_EQ(Active(1001)->time_c, 0);

    // the demo's job to uncomplete
    ASSERT_TRUE(DCUncomplete(Completed(1009)));
    ASSERT_TRUE(WaitFor([] { return Active(1009) && !Completed(1009); }));

    // futile: completed likewise, the mark stored
    ASSERT_TRUE(DCFutile(Active(1004)));
    ASSERT_TRUE(WaitFor([] { return !Active(1004) && Completed(1004); }));
    EXPECT_NE(Completed(1004)->time_c, 0);
    EXPECT_TRUE(Query(QStringLiteral("SELECT xml FROM bookings WHERE book=1004 AND bday=%1").arg(TodayDayNumber()))
                    .contains(QStringLiteral("futile=\"true\"")));
    EXPECT_FALSE(DCFutile(Completed(1004)));
    EXPECT_EQ(DCLastError, QStringLiteral("Job 1004 is already completed"));

    // cancel with a long reason: removed, the note listed
    ASSERT_NE(Active(1002), nullptr);
    ASSERT_TRUE(DCCancelJob(1002, Today(), 0, 2, QStringLiteral("Customer booked it twice"), false));
    ASSERT_TRUE(WaitFor([] { return !Active(1002) && !Completed(1002); }));
    TDCRequest n("listnotes");
    n.Add("book", 1002).Add("bday", TodayDayNumber());
    ASSERT_TRUE(n.Send());
    QStringList notes;
    for (pugi::xml_node c = n.FirstSection().first_child(); c; c = c.next_sibling())
        notes << GetAttrText(c, "code") + QLatin1Char(':') + GetNodeText(c);
    EXPECT_TRUE(notes.contains(QStringLiteral("CAN:JOB CANCELLED\rReason: Customer booked it twice"))) << notes.join("|").toStdString();
    EXPECT_TRUE(Query(QStringLiteral("SELECT xml FROM bookings WHERE book=1002 AND bday=%1").arg(TodayDayNumber()))
                    .contains(QStringLiteral("cancelreason=\"See Notes For Reason\"")));
}

TEST_F(LifeServerTest, SwitchAreaBoxesAssetsAndManifests)
{
    // switch area: the unallocated job's service area
    ASSERT_NE(Active(1006), nullptr);
    ASSERT_TRUE(DCSwitchArea(Active(1006), 4));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->servarea == 4; }));
    // an allocated job is refused
    EXPECT_FALSE(DCSwitchArea(Active(1003) && Active(1003)->time_a > 0 ? Active(1003) : Active(1001), 4));

    // the box cycle on a job out of a box
    ASSERT_TRUE(DCForceToBox(Active(1006), 2));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->boxstat == "B" && Active(1006)->boxno == 2; }));
    // pre-allocated to its onward driver (the second driver), not allocated
    ASSERT_TRUE(DCBoxPreallocate(8, Active(1006)));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->drno2 == 8; }));
    EXPECT_EQ(Active(1006)->time_a, 0);
    ASSERT_TRUE(DCBoxUnpreallocate(Active(1006)));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->drno2 <= 0; }));
    ASSERT_TRUE(DCBoxAllocate(8, 1006, TodayDayNumber(), false, 40));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->time_a != 0; }));
    EXPECT_EQ(Active(1006)->drno, 8);
    EXPECT_FALSE(Active(1006)->boxstat == "B");
    // a job out of a box is refused (lenient: the refusal counts)
    EXPECT_FALSE(DCBoxPreallocate(8, Active(1006)));
    // the demo's two boxed jobs
    ASSERT_NE(Active(1010), nullptr);
    ASSERT_NE(Active(1011), nullptr);
    EXPECT_TRUE(Active(1010)->boxstat == "B");
    EXPECT_EQ(Active(1011)->boxno, 0);

    // asset add: the row's assets
    auto truck = std::make_shared<TAsset>();
    truck->id = 11;
    truck->code = QStringLiteral("TRK-204");
    AllAssets.append(truck);
    TAsset asset;
    asset.id = 11;
    ASSERT_TRUE(DCAddJobAsset(Active(1006), &asset));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->assets.size() == 1; }));
    EXPECT_EQ(Active(1006)->assets.first()->id, 11);
    asset.id = 999;
    EXPECT_FALSE(DCAddJobAsset(Active(1006), &asset));

    // the demo manifest of three jobs
    ASSERT_TRUE(Active(1012) && Active(1013) && Active(1014));
    EXPECT_EQ(Active(1014)->manid, 501);
    EXPECT_EQ(Active(1014)->manseq, 3);
    // manifest cycle: placed after the last job, moved, its window set, taken off
    ASSERT_TRUE(DCManifestJob(Active(1006), 501, -1, -1));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->manid == 501 && Active(1006)->manseq == 4; }));
    EXPECT_TRUE(Query(QStringLiteral("SELECT xml FROM bookings WHERE book=1006 AND bday=%1").arg(TodayDayNumber()))
                    .contains(QStringLiteral("allocatedTo=\"8\"")));
    ASSERT_TRUE(DCManifestForceSequence(Active(1006), 501, 1));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->manseq == 1; }));
    ASSERT_TRUE(DCManifestDeliveryWindow(Active(1006), 930, 1730));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->mandws == 930 && Active(1006)->mandwf == 1730; }));
    tmanjob m;
    m.book = 1013;
    m.bday = TodayDayNumber();
    ASSERT_TRUE(DCManJobForceSequence(&m, 501, 5));
    ASSERT_TRUE(WaitFor([] { return Active(1013)->manseq == 5; }));
    ASSERT_TRUE(DCUnmanifest(Active(1006)));
    ASSERT_TRUE(WaitFor([] { return Active(1006)->manid == 0 && Active(1006)->manseq == 0; }));
}

TEST_F(LifeServerTest, TheLockedDocket)
{
    ASSERT_NE(Completed(1008), nullptr);
    EXPECT_FALSE(DCDocketLockTest(Completed(1008)));
    EXPECT_TRUE(DCDocketLockTest(JobListHandler->GetJob(1003, TodayDayNumber())));
    EXPECT_FALSE(DCManifestJob(Completed(1008), 501, -1, -1));
    EXPECT_FALSE(DCManifestDeliveryWindow(Completed(1008), 0, 1730));
    EXPECT_FALSE(DCUnmanifest(Completed(1008)));
    DCLastError.clear();
    EXPECT_FALSE(DCUncomplete(Completed(1008)));
    EXPECT_EQ(DCLastError, QStringLiteral("Docket of job 1008 is locked"));
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM docketlocks WHERE book=1008")), QStringLiteral("1"));
    // the uncomplete reply says "LOCKED"
    TDCRequest r("job", QStringLiteral("uncomplete"));
    r.Add("book", 1008).Add("bday", TodayText()).Add("driver", 12).Optr();
    ASSERT_TRUE(r.Send());
    EXPECT_EQ(GetAttrText(r.Section("job"), "STATUS"), QStringLiteral("LOCKED"));
    // a lock scripted on any manifest command
    Control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"manifestforcesequence\" status=\"LOCKED\"/>"));
    EXPECT_FALSE(DCManifestForceSequence(Active(1012), 501, 1));
    EXPECT_TRUE(DCManifestForceSequence(Active(1012), 501, 1));
    // still completed
    EXPECT_NE(Completed(1008), nullptr);
    // locks set and taken off by test control
    Control(QStringLiteral("<docketlock book=\"1012\"/>"));
    EXPECT_FALSE(DCDocketLockTest(Active(1012)));
    EXPECT_FALSE(DCManifestForceSequence(Active(1012), 501, 1));
    Control(QStringLiteral("<docketlock book=\"1012\" locked=\"0\"/>"));
    EXPECT_TRUE(DCDocketLockTest(Active(1012)));
}

// The docket-lock test tells the server's lock from any other failure, each
// with the server's reason or why none came.
TEST_F(LifeServerTest, TheDocketLockTestTellsALockFromAFailure)
{
    const struct {
        const char *name;
        QString control;
        bool locked;
        QString why;
    } cases[] = {
        {"locked on the server", {}, true, QStringLiteral("Docket of job 1008 is locked")},
        {"LOCKED, no reason", "<refuse module=\"despatch\" element=\"docketlock\" status=\"Locked\"/>", true, {}},
        {"LOCKED after SUCCESS",
         "<refuse module=\"despatch\" element=\"docketlock\" status=\"LOCKED\" reason=\"In accounts\" form=\"twostatus\"/>",
         true, QStringLiteral("In accounts")},
        {"refused", "<refuse module=\"despatch\" element=\"docketlock\" reason=\"Docket store offline\"/>", false,
         QStringLiteral("Docket store offline")},
        {"FAILED", "<refuse module=\"despatch\" element=\"docketlock\" status=\"FAILED\"/>", false,
         QStringLiteral("the server answered \"FAILED\"")},
        {"command ERROR",
         "<refuse module=\"despatch\" element=\"docketlock\" reason=\"Unknown docket\" form=\"commanderror\"/>", false,
         QStringLiteral("Unknown docket")},
        {"no reply", "<close module=\"despatch\"/>", false, QStringLiteral("no reply from the server")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.control.isEmpty())
            Control(c.control);
        // The locked docket of 1008, or a free one refused by the script.
        TListJob *row = c.control.isEmpty() ? Completed(1008) : JobListHandler->GetJob(1003, TodayDayNumber());
        ASSERT_NE(row, nullptr);
        QString why = QStringLiteral("unchanged");
        bool locked = !c.locked;
        EXPECT_FALSE(DCDocketLockTest(row, &why, &locked));
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(why, c.why);
    }
    QString why;
    bool locked = true;
    EXPECT_TRUE(DCDocketLockTest(JobListHandler->GetJob(1003, TodayDayNumber()), &why, &locked));
    EXPECT_FALSE(locked);
}

TEST_F(LifeServerTest, DriverSuburbsAndLogOn)
{
    ASSERT_NO_FATAL_FAILURE(StartDrivers());
    // driver 12 carries a device id: his pushed status is taken
    const TSuburb fitzroy = Suburb(5), richmond = Suburb(6), carlton = Suburb(4);
    // clear at 14:05 in Fitzroy
    ASSERT_TRUE(DCDriverClear(12, &fitzroy, Today() + EncodeTime(14, 5, 0)));
    ASSERT_TRUE(WaitFor([this] { return Drv(12)->drloggedon == 3; }));
    EXPECT_EQ(Drv(12)->drClearSub, 5);
    EXPECT_EQ(Drv(12)->drClearTime, Today() + EncodeTime(14, 5, 0));
    EXPECT_EQ(Drv(12)->drlocation, QStringLiteral("FITZROY"));
    // heading to Carlton after the clear
    ASSERT_TRUE(DCDriverHeadTo(12, &carlton));
    ASSERT_TRUE(WaitFor([this] { return Drv(12)->drloggedon == 7 && Drv(12)->drlocation == QStringLiteral("CARLTON"); }));
    // holding in Richmond
    ASSERT_TRUE(DCDriverHold(12, &richmond));
    ASSERT_TRUE(WaitFor([this] { return Drv(12)->drloggedon == 6; }));
    EXPECT_EQ(Drv(12)->drClearSub, 6);
    // logged off and on again
    ASSERT_TRUE(DCDriverLogon(12, false));
    ASSERT_TRUE(WaitFor([this] { return Drv(12)->drloggedon == 4; }));
    ASSERT_TRUE(DCDriverLogon(12, true));
    ASSERT_TRUE(WaitFor([this] { return Drv(12)->drloggedon == 5; }));
    // an unknown driver
    EXPECT_FALSE(DCDriverLogon(9999, true));
    EXPECT_EQ(DCLastError, QStringLiteral("Driver 9999 not found"));

    // a recommendation of the selected job is stored
    ShellServices.onSelectedJob = [](int &book, int &bday) {
        book = 1003;
        bday = TodayDayNumber();
        return true;
    };
    EXPECT_TRUE(DCRecommend(9));
    EXPECT_EQ(Query(QStringLiteral("SELECT driver || '/' || book || '/' || bday FROM recommends ORDER BY id DESC LIMIT 1")),
              QStringLiteral("9/1003/") + TodayText());
}

TEST_F(LifeServerTest, SuburbCoordinatesAreReloaded)
{
    EXPECT_TRUE(DCAddSuburbLatLong(7, QStringLiteral(" -37.5 "), QStringLiteral(" 145.25")));
    FQivP->InitXML(QStringLiteral("suburb"));
    pugi::xml_node root = FQivP->xml.document_element();
    root.append_attribute("order") = "code";
    root.append_attribute("siteid") = "all";
    root.append_attribute("company") = 0;
    ASSERT_TRUE(FQivP->MessageQiv(QStringLiteral("GetSuburbList"), 1, 1, 60));
    InitSuburbTable();
    LoadSuburbElements(0, FQivP->xml.document_element());
    const TSuburbPtr s = GetSuburb(0, 7);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->slat, -37.5);
    EXPECT_DOUBLE_EQ(s->slong, 145.25);
}

} // namespace

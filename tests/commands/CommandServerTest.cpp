// End to end: the commands change the server's jobs, and the changed rows
// come back on the pushed "joblist" into the job list handler.
#include "CommandTestSupport.h"

#include "core/TDListComms.h"
#include "model/TDriverListHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace {

class CommandServerTest : public CommandTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CommandTest::SetUp());
        ShellServices.onListReconnect = [] { return false; };
        Control(QStringLiteral("<listdrop/>"));
        comms = std::make_unique<TDListComms>();
        comms->RegisterList(QStringLiteral("joblist"), JobListPushHandler, true);
        comms->StartComms();
        ASSERT_TRUE(WaitForReplays([this] { return std::vector<TDListComms *>{comms.get()}; }));
        ASSERT_TRUE(JobListHandler->GetJob(1002, TodayDayNumber()) != nullptr);
    }
    void TearDown() override
    {
        comms.reset();
        CommandTest::TearDown();
    }
    // The stored row, looked up afresh.
    static TListJob *Held(int book) { return JobListHandler->GetJob(book, TodayDayNumber()); }
    // The stored booking text.
    QString Booking(int book) const
    {
        return Query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(book).arg(TodayDayNumber()));
    }

    std::unique_ptr<TDListComms> comms;
};

TEST_F(CommandServerTest, DemoJobPreallocatedAndConfirmedComesBackAllocated)
{
    ASSERT_TRUE(LoadPreferences());
    ASSERT_TRUE(LoadDrivers());
    ASSERT_NE(Held(1002), nullptr);
    EXPECT_LE(Held(1002)->drno, 0);
    EXPECT_EQ(Held(1002)->time_a, 0);

    // Driver 4: every demo rule passes; a question of the site's hours rule
    // (the time of day decides) is answered Yes.
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    ASSERT_TRUE(DCPreallocate(4, Held(1002)));
    ASSERT_TRUE(WaitFor([] { return Held(1002) && Held(1002)->drno == 4; }));
    EXPECT_EQ(Held(1002)->time_a, 0);

    // The caller writes the driver into the row, as the driver list does.
    Held(1002)->drno = 4;
    ServerClockOffset = 7.0 / MinsPerDay;
    const TDateTime before = ServerNow();
    ASSERT_TRUE(DCConfirm(Held(1002), false));
    const QString sent = Sent().last();
    ASSERT_TRUE(sent.startsWith(QStringLiteral("job command=confirm book=1002 bday=") + TodayText()))
        << sent.toStdString();
    const QString time = sent.section(QStringLiteral("time="), 1);
    EXPECT_EQ(time, DateTimeToAttr(before));
    // the customer's alert
    ASSERT_GE(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, MsgKind::Information);
    EXPECT_EQ(answers.last().text, QStringLiteral("Bluegum Florists: call Tom on 0400 111 222 before every delivery"));

    ASSERT_TRUE(WaitFor([] { return Held(1002) && Held(1002)->time_a != 0; }));
    EXPECT_EQ(Held(1002)->drno, 4);
    EXPECT_EQ(DateTimeToAttr(Held(1002)->time_a), time);
    EXPECT_TRUE(Booking(1002).contains(QStringLiteral("allocatedTo=\"4\""))) << Booking(1002).toStdString();
    EXPECT_TRUE(Booking(1002).contains(QStringLiteral("allocby=\"tom\"")));
}

TEST_F(CommandServerTest, ServerRefusalsCarryTheirReasons)
{
    const QString key = QStringLiteral("book=\"1005\" bday=\"%1\" sa=\"3\" froms=\"Tullamarine\"").arg(TodayDayNumber());
    // the demo ban of driver 20 for KORU, overridden
    {
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        ASSERT_TRUE(DCPreallocate(20, Row(key).get()));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to Pre-Allocate job 1005 from Tullamarine\r"
                                                      "Driver 20 is banned from customer KORU\r"
                                                      "Do you want to do this anyway?"));
    }
    EXPECT_TRUE(Booking(1005).contains(QStringLiteral("allocatedTo=\"20\"")));
    // "confirm" to a driver the job is not pre-allocated to
    {
        ScriptedMessageAnswerer answers;
        EXPECT_FALSE(DCConfirm(Row(key + " driver=\"21\"").get(), false));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to allocate job: Job 1005 is not pre-allocated to driver 21"));
        EXPECT_EQ(DCLastError, QStringLiteral("Job 1005 is not pre-allocated to driver 21"));
    }
    // a job day in the other form finds no job: the day number on a job
    // section, "ddmmyyyy" on the notes list
    {
        TDCRequest r("job", QStringLiteral("pickup"));
        r.Add("book", 1005).Add("bday", TodayDayNumber()).Add("driver", 20).Optr().Add("legno", 1);
        EXPECT_FALSE(r.SendJudged());
        EXPECT_EQ(DCLastError, QStringLiteral("Job 1005 not found"));
        TDCRequest n("listnotes");
        n.Add("book", 1001).Add("bday", TodayText());
        ASSERT_TRUE(n.Send());
        EXPECT_EQ(GetAttrText(n.FirstSection(), "ERROR"), QStringLiteral("Job 1001 not found"));
    }
    // another day finds no job either
    DCLastError.clear();
    auto wrong = Row(key + " driver=\"20\"");
    wrong->bday = TodayDayNumber() + 1;
    EXPECT_FALSE(DCPickup(wrong.get(), 1));
    EXPECT_EQ(DCLastError, QStringLiteral("Job 1005 not found"));
    // notes listed for the pre-allocation: the demo job's "HAZ" note
    PrefPreAllocWarningNoteCodes = QStringList{QStringLiteral("HAZ")};
    {
        ScriptedMessageAnswerer answers{MsgResult::No};
        EXPECT_FALSE(DCPreallocate(3, Row(QStringLiteral("book=\"1006\" bday=\"%1\" sa=\"1\"").arg(TodayDayNumber())).get()));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("WARNING, Job has the following note:\r\rcode: HAZ\r"
                                                      "Note: Class 3 flammable liquid: placards required.\r\r"
                                                      "Do you want to continue?"));
    }
}

// A refusal whose ERROR says another thing than its message: DCLastError
// keeps the refused section's ERROR (the allocation shows it), the
// pre-allocation's dialog and a command's reason keep the message; without
// an ERROR, DCLastError falls back to the message.
TEST_F(CommandServerTest, DCLastErrorIsTheRefusedSectionsErrorText)
{
    const QString key = QStringLiteral("book=\"1005\" bday=\"%1\" sa=\"3\" froms=\"Tullamarine\"").arg(TodayDayNumber());
    const QString refuse = QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"%1\" "
                                          "reason=\"Driver 21 is off today\" error=\"%2\"/>");
    const QString before = Booking(1005);
    {
        ScriptedMessageAnswerer answers;
        Control(refuse.arg(QStringLiteral("confirm"), QStringLiteral("E417 off roster")));
        DCLastError = QStringLiteral("old");
        EXPECT_FALSE(DCConfirm(Row(key + " driver=\"21\"").get(), false));
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to allocate job: E417 off roster")});
        EXPECT_EQ(DCLastError, QStringLiteral("E417 off roster"));
    }
    {
        ScriptedMessageAnswerer answers;
        Control(refuse.arg(QStringLiteral("preallocate"), QStringLiteral("E417 off roster")));
        DCLastError = QStringLiteral("old");
        EXPECT_FALSE(DCPreallocate(21, Row(key).get()));
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("Failed to Pre-Allocate job 1005 from Tullamarine\rDriver 21 is off today")});
        EXPECT_EQ(DCLastError, QStringLiteral("E417 off roster"));
    }
    const struct {
        const char *error;
        const char *last;
    } pickups[] = {
        {"E12 not on board", "E12 not on board"},
        {"", "Driver 21 is off today"},
    };
    for (const auto &p : pickups) {
        SCOPED_TRACE(p.error);
        Control(refuse.arg(QStringLiteral("pickup"), QString::fromLatin1(p.error)));
        DCLastError = QStringLiteral("old");
        QString why;
        EXPECT_FALSE(DCPickup(Row(key + " driver=\"21\"").get(), 1, &why));
        EXPECT_EQ(why, QStringLiteral("Driver 21 is off today"));
        EXPECT_EQ(DCLastError, QString::fromLatin1(p.last));
    }
    EXPECT_EQ(Booking(1005), before) << "a refused command changed the job";
}

TEST_F(CommandServerTest, JobCommandsChangeThePushedRow)
{
    Control(QStringLiteral("<generatejobs count=\"3\" first=\"810001\" seed=\"7\" drivers=\"40\" unallocated=\"0\" "
                           "preallocated=\"0\" allocated=\"100\" pickedup=\"0\" completed=\"0\"/>"));
    ASSERT_TRUE(WaitFor([] { return Held(810001) && Held(810002) && Held(810003); }));
    for (int book : {810001, 810002, 810003}) {
        ASSERT_GT(Held(book)->drno, 0) << book;
        ASSERT_NE(Held(book)->time_a, 0) << book;
    }
    const int driver1 = Held(810001)->drno;
    const int other = driver1 == 55 ? 56 : 55;

    // split
    int perc = 40;
    ASSERT_TRUE(DCSplitJob(other, Held(810001), perc));
    ASSERT_TRUE(WaitFor([&] { return Held(810001)->drno2 == other; }));
    // a split job is not split again
    EXPECT_FALSE(DCSplitJob(57, Held(810001), perc));

    // move
    ASSERT_TRUE(DCMoveJob(other, Held(810002)));
    ASSERT_TRUE(WaitFor([&] { return Held(810002)->drno == other; }));

    // pick-up, proof of delivery, status, vehicle, despatch note
    ASSERT_TRUE(DCPickup(Held(810003), 1));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->time_p != 0; }));
    ASSERT_TRUE(DCUnpickup(Held(810003), 1));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->time_p == 0; }));
    ASSERT_TRUE(DCSetStatus(Held(810003), QStringLiteral("F")));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->mobstat == QLatin1Char('F'); }));
    ASSERT_TRUE(DCSetPOD(Held(810003), 1, Today() + EncodeTime(9, 41, 12), QStringLiteral("R. Jones")));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->podname == QStringLiteral("R. Jones"); }));
    EXPECT_EQ(Held(810003)->time_pod, Today() + EncodeTime(9, 41));
    ASSERT_TRUE(DCSetVehicle(Held(810003), QStringLiteral("2T")));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->vehicle == QStringLiteral("2T"); }));
    ASSERT_TRUE(DCSetDespatchNote(Held(810003), QStringLiteral("Side gate")));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->despnote == QStringLiteral("Side gate"); }));

    // de-allocation leaving the driver, then plain. Leaving the driver sends
    // "deallocate" then "preallocate", and the row is pushed after each: wait
    // for the final state, not for the first push (which has no driver).
    const int driver3 = Held(810003)->drno;
    PrefLeaveDriverNumberOnDealloc = true;
    ASSERT_TRUE(DCDeallocate(Held(810003)));
    ASSERT_TRUE(WaitFor([&] { return Held(810003) && Held(810003)->time_a == 0 && Held(810003)->drno == driver3; }))
        << "the row's driver: " << (Held(810003) ? Held(810003)->drno : -1) << ", expected " << driver3;
    PrefLeaveDriverNumberOnDealloc = false;
    ASSERT_TRUE(DCDeallocate(Held(810003)));
    ASSERT_TRUE(WaitFor([] { return Held(810003)->drno <= 0; }));
    EXPECT_EQ(Held(810003)->time_a, 0);
}

// De-allocation that leaves the driver sends "deallocate" and "preallocate"
// in one request: a refusal of either section is the command's result, the
// first refusal's text is DCLastError.
TEST_F(CommandServerTest, DeallocationLeavingTheDriverJudgesEverySection)
{
    const QString key = QStringLiteral("book=\"1005\" bday=\"%1\" sa=\"3\" froms=\"Tullamarine\"").arg(TodayDayNumber());
    const struct {
        const char *name;
        QString fault;         // scripted before the de-allocation (empty: none)
        QString error;         // DCLastError afterwards
        int driverAfter;       // the job's driver on the server afterwards (0: none)
    } cases[] = {
        // The demo ban of driver 20 for KORU: the job is taken back, but the
        // server refuses to pre-allocate it to him again.
        {"second section refused by the ban", {}, "Driver 20 is banned from customer KORU", 0},
        {"first section refused",
         "<refuse module=\"despatch\" element=\"job\" command=\"deallocate\" reason=\"Docket of job 1005 is locked\"/>",
         "Docket of job 1005 is locked", 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Allocate 1005 to driver 20, overriding the ban.
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Yes;
            ASSERT_TRUE(DCPreallocate(20, Row(key).get()));
            ResetConfirmGuard();
            PrefForceAllocation = true;
            ASSERT_TRUE(DCConfirm(Row(key + " driver=\"20\"").get(), false));
            PrefForceAllocation = false;
        }
        ASSERT_TRUE(WaitFor([] { return Held(1005) && Held(1005)->drno == 20 && Held(1005)->time_a != 0; }));

        if (!c.fault.isEmpty())
            Control(c.fault);
        PrefLeaveDriverNumberOnDealloc = true;
        DCLastError = QStringLiteral("old");
        EXPECT_FALSE(DCDeallocate(Held(1005)));
        PrefLeaveDriverNumberOnDealloc = false;
        EXPECT_EQ(DCLastError, c.error);
        const QString driver = QStringLiteral("allocatedTo=\"%1\"").arg(c.driverAfter);
        if (c.driverAfter > 0)
            EXPECT_TRUE(Booking(1005).contains(driver)) << Booking(1005).toStdString();
        else
            EXPECT_FALSE(Booking(1005).contains(QStringLiteral("allocatedTo=\"20\""))) << Booking(1005).toStdString();
    }
}

TEST_F(CommandServerTest, DriverHoursAndNotesFromTheServer)
{
    // drhours: the driver's start today as the driver list shows it, the demo's extra minutes
    TDCRequest r("drhours", QStringLiteral("today"));
    r.Add("drno", 14);
    ASSERT_TRUE(r.Send());
    const pugi::xml_node s = r.Section("drhours");
    EXPECT_TRUE(IsSuccess(s));
    EXPECT_EQ(GetAttrInt(s, "mins"), 90);
    EXPECT_NE(GetAttrDateTime(s, "started"), 0);

    // listnotes: the booking's notes and a note added through "notes"
    TNote note;
    note.code = QStringLiteral("OPS");
    note.optr = QStringLiteral("tom");
    note.created = Now();
    note.note = QStringLiteral("Dock closes at 4");
    ASSERT_TRUE(link->AddQivPNote(1001, TodayDayNumber(), &note));
    TDCRequest n("listnotes");
    n.Add("book", 1001).Add("bday", TodayDayNumber());
    ASSERT_TRUE(n.Send());
    QStringList notes;
    for (pugi::xml_node c = n.FirstSection().first_child(); c; c = c.next_sibling())
        notes << GetAttrText(c, "code") + QLatin1Char(':') + GetNodeText(c);
    EXPECT_EQ(notes, (QStringList{"GEN:Goods are fragile.", "CUS:Customer will call on delivery.", "OPS:Dock closes at 4"}));
}

} // namespace

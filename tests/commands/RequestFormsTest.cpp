// The simple job commands against the test server: the requests they send
// (element and attributes in order), the five reply judgements with
// DCLastError, the guards that send nothing, and the extra-charges query.
#include "CommandTestSupport.h"
#include "GuiWait.h"

#include "model/TQivJob.h"

#include <QTimer>

#include <functional>

namespace {

// Drives the job commands through table-driven and single cases and compares the complete list of
// requests logged by the test server with the expected text, so an extra, missing or reordered
// attribute fails. Row text from the fixture becomes a list row, the command runs on it, and
// Sent() gives back what reached the server. Replies are scripted through Control() before the
// command that is to receive them. Settings, the request log and DCLastError are shared state, so
// cases reset them before running, and later checks in a test depend on what earlier steps left
// there.
class RequestFormsTest : public CommandTest {
public:
    // An allocated row of job 1001 today: driver 12, service area 3.
    QString Allocated() const
    {
        // The allocation time is built as the 07:45 text plus "00" for seconds. That time is what
        // marks the row as allocated: with it a deallocation names driver 12, without it the
        // driver is left out.
        return QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"12\" timea=\"%2\" sa=\"3\" froms=\"Dandenong South\"")
            .arg(TodayDayNumber())
            .arg(TodayAt(7, 45) + QStringLiteral("00"));
    }
    // The same job pre-allocated (no allocation time).
    QString Preallocated() const
    {
        return QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"12\" sa=\"3\"").arg(TodayDayNumber());
    }
};

// One table row: `run` gets the fixture as an argument because the lambdas capture nothing, and
// `expected` is the full ordered list of requests, not just a sample of them.
struct RequestFormCase {
    const char *name;
    std::function<void(RequestFormsTest &)> run;
    QStringList expected;
};

TEST_F(RequestFormsTest, EachCommandSendsItsAttributesInOrder)
{
    // The day travels in two forms: the "job" commands send it as date text (`b`), while newquery
    // and listnotes send the plain day number (`dn`). Swapping the two breaks the expected
    // strings.
    const QString b = QStringLiteral("book=1001 bday=") + TodayText();
    const QString dn = QStringLiteral("book=1001 bday=") + QString::number(TodayDayNumber());
    const QList<RequestFormCase> cases = {
        {"split 40",
         [](RequestFormsTest &t) {
             // The percentage is handed over in a variable, which must still hold 40 afterwards.
             // The row's driver 12 goes out as `driver` and the argument 7 as `driver2`.
             int perc = 40;
             DCSplitJob(7, Row(t.Allocated()).get(), perc);
             EXPECT_EQ(perc, 40);
         },
         {"job command=split " + b + " driver=12 driver2=7 optr=tom dperc=40"}},
        {"split 0",
         [](RequestFormsTest &t) {
             // A zero share drops the dperc attribute altogether instead of sending dperc=0.
             int perc = 0;
             DCSplitJob(7, Row(t.Allocated()).get(), perc);
         },
         {"job command=split " + b + " driver=12 driver2=7 optr=tom"}},
        {"move", [](RequestFormsTest &t) { DCMoveJob(9, Row(t.Allocated()).get()); },
         {"job command=move " + b + " driver=12 driver2=9 optr=tom"}},
        {"deallocate pre-allocated", [](RequestFormsTest &t) { DCDeallocate(Row(t.Preallocated()).get()); },
         {"job command=deallocate " + b + " area=3 optr=tom"}},
        {"deallocate allocated, setting off", [](RequestFormsTest &t) { DCDeallocate(Row(t.Allocated()).get()); },
         {"job command=deallocate " + b + " area=3 optr=tom driver=12"}},
        {"deallocate allocated, setting on",
         [](RequestFormsTest &t) {
             // With the setting on, deallocating an allocated row takes two requests: the job is
             // released first and then preallocated to the same driver 12, so the number stays on
             // it. The order of the two is part of the check.
             PrefLeaveDriverNumberOnDealloc = true;
             DCDeallocate(Row(t.Allocated()).get());
         },
         {"job command=deallocate " + b + " area=3 optr=tom driver=12",
          "job command=preallocate " + b + " area=3 optr=tom driver=12"}},
        {"deallocate pre-allocated, setting on",
         [](RequestFormsTest &t) {
             // A row that was only pre-allocated gets no second request even with the setting on,
             // and its driver is not named in the deallocation.
             PrefLeaveDriverNumberOnDealloc = true;
             DCDeallocate(Row(t.Preallocated()).get());
         },
         {"job command=deallocate " + b + " area=3 optr=tom"}},
        {"vehicle, advanced row",
         [](RequestFormsTest &t) { DCSetVehicle(Row(t.Allocated() + " adv=\"1\"").get(), QStringLiteral(" VAN ")); },
         {"job command=vehicle " + b + " optr=tom area=0 vehicle=VAN driver=12"}},
        {"despatch note, pre-allocated row",
         [](RequestFormsTest &t) { DCSetDespatchNote(Row(t.Preallocated()).get(), QStringLiteral("Ring first")); },
         {"job command=despatchnote " + b + " optr=tom area=3 despatchnote=Ring first"}},
        {"despatch note of a job record",
         [](RequestFormsTest &) {
             // A TQivJob carries the same facts in fields instead of row text: area comes from
             // servarea, and a non-zero timeA plays the part of the allocation time. Setting timeA
             // to 0 for the second call therefore removes driver=12 from the request.
             TQivJob job;
             job.book = 1001;
             job.bday = Today();
             job.servarea = 4;
             job.driver = 12;
             job.timeA = Now();
             DCSetJobDespatchNote(&job, QStringLiteral("Gate code 1234"));
             job.timeA = 0;
             DCSetJobDespatchNote(&job, QStringLiteral("Gate code 1234"));
         },
         {"job command=despatchnote " + b + " optr=tom area=4 despatchnote=Gate code 1234 driver=12",
          "job command=despatchnote " + b + " optr=tom area=4 despatchnote=Gate code 1234"}},
        {"pickup and unpickup",
         [](RequestFormsTest &t) {
             // Each call builds its own row, so the unpickup does not see anything the pickup may
             // have changed. The second argument goes out as legno.
             DCPickup(Row(t.Allocated()).get(), 1);
             DCUnpickup(Row(t.Allocated()).get(), 2);
         },
         {"job command=pickup " + b + " driver=12 optr=tom legno=1",
          "job command=unpickup " + b + " driver=12 optr=tom legno=2"}},
        {"setstatus", [](RequestFormsTest &t) { DCSetStatus(Row(t.Allocated()).get(), QStringLiteral("F")); },
         {"job command=setstatus " + b + " driver=12 optr=tom status=F"}},
        {"pod with seconds",
         [](RequestFormsTest &t) {
             // The time is cut to the minute, so 14:30:37 is sent as 14:30, and the blanks around
             // the name are trimmed before sending.
             DCSetPOD(Row(t.Allocated()).get(), 1, Today() + EncodeTime(14, 30, 37), QStringLiteral(" J. Smith "));
         },
         {"job command=pod " + b + " driver=12 legno=1 podname=J. Smith time=" + TodayAt(14, 30) + " optr=tom"}},
        {"newquery", [](RequestFormsTest &t) { DCExtraChargesQuery(Row(t.Allocated()).get()); },
         {"query command=newquery " + dn
          + " status=1 tooptr= fromoptr=tom raised=1 destination=2 mask=N msg=Notify Customer of Extra Charges"}},
        {"listnotes",
         [](RequestFormsTest &t) {
             PrefAllocWarningNoteCodes = QStringList{QStringLiteral("NONE")};
             CheckAllocNoteCodes(Row(t.Allocated()).get());
         },
         {"listnotes " + dn}},
    };
    for (const RequestFormCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are reset before each case because some cases switch one on inside `run`;
        // otherwise the leave-driver setting of one deallocation would add a preallocate request
        // to a later one.
        SettingsOff();
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        c.run(*this);
        EXPECT_EQ(Sent(), c.expected);
    }
}

TEST_F(RequestFormsTest, PayloadRecordAndDriverHours)
{
    // The free payload is gvm less tare: 3000 - 2500 = 500. The row's dwgt of 600500 counts as
    // 600, which is over 500, so the question comes up; the answer No refuses the allocation and
    // still sends a record of the abort.
    AddDriver(12)->gvm = 3000;
    DriverTable[12]->tare = 2500;
    ChainOfResponsibility = true;
    ScriptedMessageAnswerer answers{MsgResult::No};
    EXPECT_FALSE(CheckPayload(Row(Allocated() + " dwgt=\"600500\"").get()));
    EXPECT_EQ(Sent(), QStringList{"cor command=add driver=12 type=abortallocation payload=500 book=1001 bday="
                                  + QString::number(TodayDayNumber())
                                  + " adweight=0 acount=0 odweight=0 ocount=0 assigndwgt=600 optr=tom"});

    server->clearRequests();
    SettingsOff();
    PrefCheckMinutesOnAllocation = 600;
    Control(QStringLiteral("<drhours drno=\"12\" started=\"none\" mins=\"0\"/>"));
    // Times are in days, so 1.0 / 24 puts the driver's start one hour back, well within the 600
    // minutes allowed. The allocation passes after a single drhours request.
    DriverStartTimes[12] = Now() - 1.0 / 24;
    EXPECT_TRUE(CanAllocateJob(Row(Allocated() + " ready=\"" + TodayAt(0, 1) + "00\"").get()));
    EXPECT_EQ(Sent(), QStringList{"drhours command=today drno=12"});
}

TEST_F(RequestFormsTest, PreallocateAndTheThreeConfirmWords)
{
    ScopedLocalClock clock(QDateTime(QDate::currentDate(), QTime(10, 0)));
    // The offset is a fraction of a day: 90 minutes on the fixed local 10:00 gives a server time
    // of 11:30, which is the time the confirm requests below must carry.
    ServerClockOffset = 90.0 / MinsPerDay;
    const QString b = QStringLiteral("book=1001 bday=") + TodayText();
    // pre-allocation refused for a ban, then sent again with the override
    Control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"preallocate\" "
                           "reason=\"Driver 7 is banned from customer ACME\"/>"));
    {
        // Yes to the ban question makes the command send itself again with override=true. The
        // scripted refusal is spent on the first request, so the second succeeds and only one
        // question is asked. No is the default button, so a stray Enter does not override a ban.
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        EXPECT_TRUE(DCPreallocate(7, Row(Preallocated()).get()));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().defaultButton, MsgResult::No);
    }
    EXPECT_EQ(Sent(), (QStringList{"job command=preallocate " + b + " optr=tom area=3 driver=7",
                                   "job command=preallocate " + b + " optr=tom override=true area=3 driver=7"}));

    const QString time = QStringLiteral(" time=") + TodayAt(11, 30);
    // The word sent depends on two inputs: the `override` argument gives "override", the force
    // setting turns a plain confirm into "confirmoroverride", and neither gives "confirm". Both at
    // once is not covered.
    const struct {
        bool override;
        bool force;
        const char *word;
    } words[] = {{false, false, "confirm"}, {false, true, "confirmoroverride"}, {true, false, "override"}};
    for (const auto &w : words) {
        SCOPED_TRACE(w.word);
        server->clearRequests();
        // The same job is confirmed in all three rounds, so the guard is reset before each of
        // them.
        ResetConfirmGuard();
        PrefForceAllocation = w.force;
        auto row = Row(QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"7\" sa=\"3\"").arg(TodayDayNumber()));
        DCConfirm(row.get(), w.override);
        EXPECT_EQ(Sent(), QStringList{QStringLiteral("job command=") + w.word + " " + b
                                      + " optr=tom area=3 driver=7" + time});
    }
}

// Reply of one section, as the server's scripted answer.
QString SaveScriptReply(const QString &section)
{
    // The section is inserted as raw markup, so callers must pass well-formed XML with its quotes
    // in place.
    return QStringLiteral("<reply module=\"despatch\"><qiv>") + section + QStringLiteral("</qiv></reply>");
}

// Every command is judged by its contract: the pick-up reads the STATUS
// "SUCCESS" of its "job" section, the vehicle and despatch notes read
// neither a STATUS nor the section (a reply without them is done). A refusal
// signal fails them all; the reason reaches the caller (`why`) and
// DCLastError. (The scripted sections echo no command: one echoing another
// command answers another request.)
TEST_F(RequestFormsTest, JudgementsOfTheStatusRuleAndOfTheVehicle)
{
    const struct {
        const char *name;
        QString script;  // test control before the command
        bool ok;         // the result under the status rule
        QString error;   // the reason given (DCLastError "old" when none)
        bool read;       // a form that only a request reading STATUS and section refuses
    } cases[] = {
        {"SUCCESS", SaveScriptReply("<job STATUS=\"SUCCESS\"/>"), true, "old", false},
        {"success", SaveScriptReply("<job STATUS=\"success\"/>"), true, "old", false},
        {"LOCKED with ERROR", SaveScriptReply("<job STATUS=\"LOCKED\" ERROR=\"Locked by sam\"/>"), false,
         "Locked by sam", false},
        {"FAILED without ERROR", SaveScriptReply("<job STATUS=\"FAILED\"/>"), false,
         "the server answered \"FAILED\"", false},
        {"command ERROR", SaveScriptReply("<job command=\"ERROR\" STATUS=\"SUCCESS\" ERROR=\"no\"/>"), false, "no", false},
        {"no section", SaveScriptReply("<other STATUS=\"SUCCESS\"/>"), false, "the server's reply has no \"job\" section", true},
        {"no status", SaveScriptReply("<job/>"), false, "the server's reply to \"job\" gave no status", true},
        {"no reply", "<close module=\"despatch\" when=\"before\"/>", false, "no reply from the server", false},
        {"refusal by the server", "<refuse module=\"despatch\" reason=\"Not today\" status=\"FAILED\"/>", false,
         "Not today", false},
        {"no STATUS, the server's reason", "<refuse module=\"despatch\" reason=\"Half done\" form=\"nostatus\"/>", false,
         "Half done", true},
        {"section left out", "<refuse module=\"despatch\" form=\"nosection\"/>", false,
         "the server's reply has no \"job\" section", true},
        {"command ERROR scripted", "<refuse module=\"despatch\" reason=\"Bad\" form=\"commanderror\"/>", false, "Bad",
         false},
    };
    // Commands are wrapped to one signature so that each reply can be tried on all of them;
    // `readsStatus` tells which result to expect.
    const struct {
        bool readsStatus;
        std::function<bool(TListJob *, QString *)> run;
    } commands[] = {
        {true, [](TListJob *row, QString *why) { return DCPickup(row, 1, why); }},
        {false, [](TListJob *row, QString *why) { return DCSetVehicle(row, QStringLiteral("VAN"), why); }},
        {false, [](TListJob *row, QString *why) { return DCSetDespatchNote(row, QStringLiteral("Gate"), why); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &command : commands) {
            auto row = Row(Allocated());
            // "old" and "untouched" are markers: a success must leave both as they are, and a
            // failure must put the same reason in both.
            DCLastError = QStringLiteral("old");
            QString why = QStringLiteral("untouched");
            // The script is sent again for each command, since a scripted answer serves one
            // request and the next command would otherwise get the server's ordinary reply.
            Control(c.script);
            // Example: "no section" has ok false and read true, so DCPickup fails while
            // DCSetVehicle and DCSetDespatchNote succeed. "no reply" has read false and fails all
            // three.
            const bool ok = c.ok || (c.read && !command.readsStatus);
            EXPECT_EQ(command.run(row.get(), &why), ok);
            EXPECT_EQ(DCLastError, ok ? QStringLiteral("old") : c.error);
            EXPECT_EQ(why, ok ? QStringLiteral("untouched") : c.error);
        }
    }
}

TEST_F(RequestFormsTest, ACommandDuringAnothersWaitSendsNothing)
{
    Control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>"));
    auto row = Row(Allocated());
    // Both start as true so that the false expected later can only come from the nested calls.
    bool timerResult = true, vehicleResult = true;
    bool ran = false;
    // Must exist before DCSetStatus is called, because that call blocks until its late reply
    // arrives. The step runs inside that wait, once the server has logged the setstatus request.
    StepWhen meanwhile([&] { return !Sent().isEmpty(); }, [&] {
        timerResult = DCPickup(row.get(), 1);
        vehicleResult = DCSetVehicle(row.get(), QStringLiteral("VAN"));
        ran = true;
    });
    // The outer command still succeeds, and its success does not clear the "busy" reason that the
    // nested calls left in DCLastError.
    EXPECT_TRUE(DCSetStatus(row.get(), QStringLiteral("O")));
    ASSERT_TRUE(ran);
    EXPECT_FALSE(timerResult);
    EXPECT_FALSE(vehicleResult);
    // Nothing was sent, and that is the reason given.
    EXPECT_EQ(DCLastError, QStringLiteral("the link to the server is busy"));
    EXPECT_EQ(Sent(), QStringList{"job command=setstatus book=1001 bday=" + TodayText() + " driver=12 optr=tom status=O"});
}

TEST_F(RequestFormsTest, GuardsSendNothing)
{
    int perc = 50;
    // The job already has a second driver, 15, so it cannot be split again. The next two lines
    // name the row's own driver 12 as the target.
    EXPECT_FALSE(DCSplitJob(7, Row(Allocated() + " driver2=\"15\"").get(), perc));
    EXPECT_FALSE(DCSplitJob(12, Row(Allocated()).get(), perc));
    EXPECT_FALSE(DCMoveJob(12, Row(Allocated()).get()));
    EXPECT_FALSE(DCSplitJob(7, nullptr, perc));
    EXPECT_FALSE(DCMoveJob(7, nullptr));
    EXPECT_FALSE(DCDeallocate(nullptr));
    EXPECT_FALSE(DCSetVehicle(nullptr, QStringLiteral("VAN")));
    EXPECT_FALSE(DCSetDespatchNote(nullptr, QStringLiteral("x")));
    EXPECT_FALSE(DCSetJobDespatchNote(nullptr, QStringLiteral("x")));
    EXPECT_FALSE(DCPickup(nullptr, 1));
    EXPECT_FALSE(DCUnpickup(nullptr, 1));
    EXPECT_FALSE(DCSetStatus(nullptr, QStringLiteral("F")));
    EXPECT_FALSE(DCSetPOD(nullptr, 1, Now(), QStringLiteral("x")));
    EXPECT_FALSE(DCPreallocate(7, nullptr));
    EXPECT_FALSE(DCConfirm(nullptr, false));
    EXPECT_FALSE(CanAllocateJob(nullptr));
    // Returns nothing to test, so a null row is covered only by the empty request log checked at
    // the end.
    DCExtraChargesQuery(nullptr);

    // a picked-up job: the question answered No
    PrefConfirmDeallocate = true;
    {
        ScriptedMessageAnswerer answers{MsgResult::No};
        // The timep attribute marks the job as picked up, which brings up the question before
        // anything is sent.
        EXPECT_FALSE(DCDeallocate(Row(Allocated() + " timep=\"" + TodayAt(8, 0) + "00\"").get()));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().kind, MsgKind::Confirmation);
        EXPECT_EQ(answers.last().buttons, MsgButtons::YesNo);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("This job has been marked as picked up\rAre you sure you want to deallocate"));
    }
    EXPECT_EQ(BeepCount(), 0);
    EXPECT_TRUE(Sent().isEmpty());
    // A guard gives no reason: the fixture's starting text is still there, unlike the busy link,
    // which does set one.
    EXPECT_EQ(DCLastError, QStringLiteral("old"));
}

TEST_F(RequestFormsTest, ExtraChargesQuery)
{
    auto row = Row(Allocated());
    int shown = 0;
    // The handler's result decides the path: true means the query was dealt with on screen and
    // nothing is sent, false makes the command send newquery itself.
    CommandServices.onShowQueryHandleNotifyForJob = [&shown](int left, int top, TListJob &job) {
        ++shown;
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(job.book, 1001);
        return true;
    };
    DCExtraChargesQuery(row.get());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(Sent().isEmpty());

    // not confirmed: the query is stored on the server
    CommandServices.onShowQueryHandleNotifyForJob = [](int, int, TListJob &) { return false; };
    {
        ScriptedMessageAnswerer answers;
        DCExtraChargesQuery(row.get());
        EXPECT_EQ(answers.count(), 0);
    }
    // Reads the newest stored query back from the server's table, which proves it was saved and
    // not merely sent. bday is stored as the day number.
    EXPECT_EQ(Query(QStringLiteral("SELECT msg || '/' || fromoptr || '/' || bday FROM queries WHERE book=1001 "
                                   "ORDER BY id DESC LIMIT 1")),
              QStringLiteral("Notify Customer of Extra Charges/tom/%1").arg(TodayDayNumber()));

    // A lost reply gets its own wording with the reason on a second line, while the other failures
    // put it in brackets. A refusal counts whether it comes in the "query" or the "job" section.
    const struct {
        const char *name;
        QString script;
        QString text;
    } failures[] = {
        {"no reply", "<close module=\"despatch\" when=\"before\"/>",
         "Failed to send query to the main system. Contact support\r\nno reply from the server"},
        {"no status", SaveScriptReply("<query command=\"newquery\"/>"),
         "Failed to send query [the server's reply to \"query\" gave no status]"},
        {"refused in query", SaveScriptReply("<query command=\"newquery\" STATUS=\"ERROR\" ERROR=\"Queue full\"/>"),
         "Failed to send query [Queue full]"},
        {"refused in job", SaveScriptReply("<job command=\"newquery\" STATUS=\"FAILED\" ERROR=\"No such job\"/>"),
         "Failed to send query [No such job]"},
        {"refused by the server", "<refuse module=\"despatch\" element=\"query\" reason=\"Closed\"/>",
         "Failed to send query [Closed]"},
    };
    // A reply without the query's section raised it: nothing is said.
    {
        Control(SaveScriptReply("<other STATUS=\"SUCCESS\"/>"));
        ScriptedMessageAnswerer answers;
        DCExtraChargesQuery(row.get());
        EXPECT_EQ(answers.count(), 0);
    }
    // The handler returning false is still installed from above, so every call here reaches the
    // server. The reason is told in the message only, and DCLastError stays as it was.
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        Control(f.script);
        ScriptedMessageAnswerer answers;
        DCExtraChargesQuery(row.get());
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        EXPECT_EQ(answers.last().text, f.text);
        EXPECT_EQ(DCLastError, QStringLiteral("old"));
    }
}

} // namespace

// The later despatch commands against the test server: completion, futile,
// uncompletion, cancellation, area, driver suburbs and log-on,
// recommendation, suburb coordinates, boxes, assets, manifests and docket
// locks. The requests they send (element and attributes in order), the steps
// before them, and how each judges its reply.
#include "CommandTestSupport.h"

#include "core/Globals.h"
#include "core/SharedRecords.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"

#include <functional>

namespace {

// Drives the despatch commands with job rows built from attribute text, then checks the request
// lines the test server recorded and what each command returned or reported. Rows come from small
// attribute strings, so a test adds just the attribute it needs, such as bflags or timeb. Hooks in
// ShellServices and CommandServices stand in for the dialogs, and Control() scripts the server's
// next answer. Preferences, hooks, DCLastError and the server's jobs are shared state, so the
// order of steps matters: a job completed in one step is refused in the next until it is
// uncompleted.
class LifeCommandsTest : public CommandTest {
public:
    // An allocated row of job 1001 today: driver 12, service area 3.
    static QString Allocated()
    {
        // The allocation time (07:45) and the ready time (08:00) differ on purpose: the basetime
        // in a request shows which of the two was used. The row has no timeb, so commands that
        // prefer the booking time fall back to bday. The "00" added to each time supplies the
        // seconds, as in the timeb value 03032025103000 used below.
        return QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"12\" timea=\"%2\" ready=\"%3\" sa=\"3\" client=\"ACME\"")
            .arg(TodayDayNumber())
            .arg(TodayAt(7, 45) + QStringLiteral("00"))
            .arg(TodayAt(8, 0) + QStringLiteral("00"));
    }
    // The same job pre-allocated (no allocation time).
    static QString Preallocated()
    {
        // Still names driver 12, so a command that leaves the driver out for this row must be
        // going by the missing allocation time and not by a missing driver. The ready time is
        // absent as well.
        return QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"12\" sa=\"3\"").arg(TodayDayNumber());
    }
    // The comp value comes out as the company attribute of the driver commands; code comes out as
    // suburb.
    static TSuburb Suburb(int code, int comp = 0)
    {
        TSuburb s;
        s.code = code;
        s.comp = comp;
        return s;
    }
};

// One row of the request table. The run function sets whatever preferences or hooks it needs and
// may send several commands; expected then holds one line for each, in sending order. The
// commands' return values are dropped, so a case judges what was sent and not whether the server
// agreed.
struct FormCase {
    const char *name;
    std::function<void()> run;
    QStringList expected;
};

// Builds all expected lines up front, then runs the cases in table order against one server. A
// job's state carries over from case to case, while settings, hooks and the request record are
// reset before each.
TEST_F(LifeCommandsTest, EachCommandSendsItsAttributesInOrder)
{
    // The box commands stamp their requests with the current time, so the clock is held at 10:00
    // to match the time built into t below. The date stays today's because the rows and expected
    // lines are built from today.
    ScopedLocalClock clock(QDateTime(QDate::currentDate(), QTime(10, 0)));
    const QString b = QStringLiteral("book=1001 bday=") + TodayText();
    // The same job with its day as a number instead of text. The forcetobox and asset commands
    // send this form; the other commands that name a job here send the text form in b.
    const QString dn = QStringLiteral("book=1001 bday=") + QString::number(TodayDayNumber());
    // Carries a space on both sides so that it can be joined between a driver attribute and b or
    // dn without further separators.
    const QString t = QStringLiteral(" time=") + TodayAt(10, 0) + QStringLiteral(" ");
    const TDateTime march3 = EncodeDateTime(2025, 3, 3, 10, 30);
    const QList<FormCase> cases = {
        {"complete plain", [] { DCComplete(Row(Allocated()).get()); },
         {"job command=complete " + b + " driver=12 optr=tom"}},
        {"complete with the completion time",
         [] {
             // Lower case against the row's client "ACME": the expected time attribute appears
             // only if the customer is matched without regard to case. The hook receives 0 as the
             // starting time, and the 14:05 it fills in is what the request carries.
             CompleteCust = QStringLiteral("acme");
             CommandServices.onGetCompleteTime = [](TListJob &row, TDateTime &when) {
                 EXPECT_EQ(row.book, 1001);
                 EXPECT_EQ(when, 0);
                 when = Today() + EncodeTime(14, 5, 0);
                 return true;
             };
             DCComplete(Row(Allocated()).get());
         },
         {"job command=complete " + b + " driver=12 optr=tom time=" + TodayAt(14, 5)}},
        {"complete, times on allocation",
         [] {
             // With both settings on, the base is the allocation time, so basetime is 07:45 and
             // not the 08:00 ready time.
             PrefOverridePickupAndDropTimes = true;
             PrefOverrideBasedOnAllocate = true;
             DCComplete(Row(Allocated()).get());
         },
         {"job command=complete " + b + " driver=12 optr=tom usetimes=true basetime=" + TodayAt(7, 45)}},
        {"complete, times on the ready time",
         [] {
             // With the allocation setting off, the same row gives the ready time, 08:00.
             PrefOverridePickupAndDropTimes = true;
             DCComplete(Row(Allocated()).get());
         },
         {"job command=complete " + b + " driver=12 optr=tom usetimes=true basetime=" + TodayAt(8, 0)}},
        {"complete, allocation base of 0 is not sent",
         [] {
             // The row has no allocation time, so the base would be 0. Both usetimes and basetime
             // are then left out, and the line equals that of a plain completion.
             PrefOverridePickupAndDropTimes = true;
             PrefOverrideBasedOnAllocate = true;
             DCComplete(Row(Preallocated()).get());
         },
         {"job command=complete " + b + " driver=12 optr=tom"}},
        {"complete, base setting alone", [] {
             // Choosing the allocation base has no effect unless the override setting is on too.
             PrefOverrideBasedOnAllocate = true;
             DCComplete(Row(Allocated()).get());
         },
         {"job command=complete " + b + " driver=12 optr=tom"}},
        {"futile", [] { DCFutile(Row(Allocated()).get()); }, {"job command=futile " + b + " driver=12 optr=tom"}},
        {"uncomplete, booked on 3 March 2025",
         [] { DCUncomplete(Row(Allocated() + " timeb=\"03032025103000\"").get()); },
         {"job command=uncomplete book=1001 bday=03032025 driver=12 optr=tom"}},
        {"uncomplete, no booking time", [] { DCUncomplete(Row(Allocated()).get()); },
         {"job command=uncomplete " + b + " driver=12 optr=tom"}},
        {"switcharea, advanced row", [] { DCSwitchArea(Row(Preallocated() + " adv=\"1\"").get(), 5); },
         {"job command=switcharea " + b + " optr=tom area=0 movearea=5"}},
        {"switcharea", [] { DCSwitchArea(Row(Preallocated()).get(), 5); },
         {"job command=switcharea " + b + " optr=tom area=3 movearea=5"}},
        {"drclear without a time",
         [] {
             // A clear time of 0 means none was given, and the time attribute is left out.
             const TSuburb s = Suburb(5);
             DCDriverClear(7, &s, 0);
         },
         {"job command=drclear driver=7 suburb=5 company=0 optr=tom"}},
        {"drclear at 14:05",
         [] {
             // Only hours and minutes travel: 29 February 2024 14:05 becomes time=1405, without
             // the date. The second Suburb argument shows up as company=1.
             const TSuburb s = Suburb(5, 1);
             DCDriverClear(7, &s, EncodeDateTime(2024, 2, 29, 14, 5));
         },
         {"job command=drclear driver=7 suburb=5 company=1 optr=tom time=1405"}},
        {"drheadto and drhold",
         [] {
             const TSuburb s = Suburb(14);
             DCDriverHeadTo(7, &s);
             DCDriverHold(8, &s);
         },
         {"job command=drheadto driver=7 suburb=14 company=0 optr=tom",
          "job command=drhold driver=8 suburb=14 company=0 optr=tom"}},
        {"logon off and on",
         [] {
             DCDriverLogon(7, false);
             DCDriverLogon(7, true);
         },
         {"job command=logon driver=7 optr=tom onoff=off", "job command=logon driver=7 optr=tom onoff=on"}},
        {"recommend",
         [] {
             // DCRecommend takes just the driver; the job comes from this hook. Returning true
             // says a job is selected. The hook gives the day as a number, and the request carries
             // it as text.
             ShellServices.onSelectedJob = [](int &book, int &bday) {
                 book = 1001;
                 bday = TodayDayNumber();
                 return true;
             };
             DCRecommend(7);
         },
         {"recommend driver=7 " + b}},
        {"addsublatlong, one company", [] { DCAddSuburbLatLong(5, QStringLiteral(" -37.8 "), QStringLiteral("144.97 ")); },
         {"job command=addsublatlong subno=5 lat=-37.8 long=144.97"}},
        {"addsublatlong, two companies",
         [] {
             // With more than one company the request also names a company, here the code in slot
             // 0. The single-company case above sends no such attribute. Both cases send the
             // coordinates without the spaces around them where there are any.
             CompanyCount = 2;
             CompanyCodes[0] = QStringLiteral("MEL");
             CompanyCodes[1] = QStringLiteral("SYD");
             DCAddSuburbLatLong(5, QStringLiteral("-37.8"), QStringLiteral("144.97"));
         },
         {"job command=addsublatlong subno=5 lat=-37.8 long=144.97 company=MEL"}},
        {"box commands",
         [] {
             // Preallocating sends the driver passed in (7), while unpreallocating takes the row's
             // own (12). For DCBoxAllocate the fourth argument is the override: false with 0 adds
             // nothing, true with 40 adds dperc=40 and override=true.
             DCBoxPreallocate(7, Row(Allocated()).get());
             DCBoxUnpreallocate(Row(Allocated()).get());
             DCBoxAllocate(7, 1001, TodayDayNumber(), false, 0);
             DCBoxAllocate(7, 1001, TodayDayNumber(), true, 40);
         },
         {"job command=boxpreallocate optr=tom driver=7" + t + b, "job command=boxunpreallocate optr=tom driver=12" + t + b,
          "job command=boxallocate optr=tom driver=7" + t + b,
          "job command=boxallocate optr=tom driver=7" + t + b + " dperc=40 override=true"}},
        {"forcetobox and asset with the day number",
         [] {
             // The second argument is the box number. The asset command sends just the asset's id,
             // so no other field of TAsset needs filling.
             DCForceToBox(Row(Allocated()).get(), 2);
             TAsset a;
             a.id = 11;
             DCAddJobAsset(Row(Allocated()).get(), &a);
         },
         {"job command=forcetobox optr=tom driver=12" + t + dn + " boxno=2", "asset command=add optr=tom " + dn + " asset=11"}},
        {"docketlock and unmanifest, booked on 3 March 2025",
         [] {
             // The row's bday is today but its timeb is 3 March 2025, and the request says
             // bday=03032025: the booking time wins over the day number when it is present.
             DCDocketLockTest(Row(Allocated() + " timeb=\"03032025103000\"").get());
             DCUnmanifest(Row(Allocated()).get());
         },
         {"docketlock command=test book=1001 bday=03032025 optr=tom", "job command=manifestunmanifest " + b + " optr=tom"}},
        {"manifestmanifest drivers",
         [] {
             // The last argument is the driver, with -1 meaning none given. The allocated row then
             // supplies its driver 12, the pre-allocated row sends no driver although it names
             // one, and an explicit 7 replaces the row's 12. A sequence of -1 is sent as it
             // stands; the end-to-end test shows the server placing such a job after the last one.
             DCManifestJob(Row(Allocated()).get(), 501, -1, -1);
             DCManifestJob(Row(Preallocated()).get(), 501, -1, -1);
             DCManifestJob(Row(Allocated()).get(), 501, 3, 7);
         },
         {"job command=manifestmanifest " + b + " optr=tom manifestid=501 manifestseq=-1 driver=12",
          "job command=manifestmanifest " + b + " optr=tom manifestid=501 manifestseq=-1",
          "job command=manifestmanifest " + b + " optr=tom manifestid=501 manifestseq=3 driver=7"}},
        {"force sequence of a row and of a manifest job",
         [march3] {
             // The row form sends no driver even though the row is allocated. The manifest-job
             // form sends one when it is not 0, and takes the day from time_b once that is set,
             // although m.bday still holds today.
             DCManifestForceSequence(Row(Allocated()).get(), 501, -1);
             tmanjob m;
             m.book = 1001;
             m.bday = TodayDayNumber();
             m.driver = 0;
             DCManJobForceSequence(&m, 501, 2);
             m.driver = 9;
             m.time_b = march3;
             DCManJobForceSequence(&m, 501, 2);
         },
         {"job command=manifestforcesequence " + b + " optr=tom manifestid=501 manifestseq=-1",
          "job command=manifestforcesequence " + b + " optr=tom manifestid=501 manifestseq=2",
          "job command=manifestforcesequence book=1001 bday=03032025 optr=tom driver=9 manifestid=501 manifestseq=2"}},
        {"delivery window", [] { DCManifestDeliveryWindow(Row(Allocated()).get(), 0, 1730); },
         {"job command=manifestdeliverywindow " + b + " optr=tom dws=0 dwf=1730"}},
        // cancellations last: they end job 1001 on the server
        {"cancel: driver 0, 16 characters",
         [] { DCCancelJob(1001, Today(), 0, 3, QStringLiteral("Customer changed"), false); },
         {"job command=cancel " + b + " reason=Customer changed optr=tom area=3"}},
        {"cancel: driver 1, empty reason, docket",
         [] { DCCancelJob(1001, Today(), 1, 0, QString(), true); },
         {"job command=cancel driver=1 " + b + " reason= optr=tom docket=1 area=0"}},
        {"cancel: 17 characters",
         [] { DCCancelJob(1001, Today(), 0, 4, QStringLiteral("Customer changed!"), false); },
         {"job command=cancel " + b + " reason=See Notes For Reason optr=tom area=4"}},
    };
    // The expected lines of the cancel cases mark a limit: the 16 characters of "Customer changed"
    // are sent as the reason, while one more character turns it into "See Notes For Reason".
    // Driver 0 is left out of the request and driver 1 is sent.
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because a case leaves its settings behind. If the allocation setting stayed on,
        // the ready-time case would send 07:45 instead of 08:00; if CompleteCust stayed set with
        // its hook cleared, later completions for ACME would be treated as cancelled and send
        // nothing.
        SettingsOff();
        CompleteCust.clear();
        ShellServices.clear();
        CommandServices.clear();
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        c.run();
        EXPECT_EQ(Sent(), c.expected);
    }
    CompleteCust.clear();
}

// Follows the order inside DCComplete: the completion time is asked for first, then the "Q" flag
// is handled, and the completion is sent last. Counters on the two hooks show how far each call
// got.
TEST_F(LifeCommandsTest, CompletionSteps)
{
    CompleteCust = QStringLiteral("ACME");
    int asked = 0;
    CommandServices.onGetCompleteTime = [&asked](TListJob &, TDateTime &) {
        ++asked;
        // False stands for the dialog being cancelled, which ends the completion.
        return false;
    };
    int notified = 0;
    CommandServices.onShowQueryHandleNotifyForJob = [&notified](int, int, TListJob &) {
        ++notified;
        // False stands for a notification that was not confirmed. It does not stop the completion;
        // it makes the command send a new query ahead of it.
        return false;
    };
    // the completion-time dialog cancelled: nothing at all, not even the query
    EXPECT_FALSE(DCComplete(Row(Allocated() + " bflags=\"Q\"").get()));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(Sent().isEmpty());
    // The marker text is still there, so a cancelled dialog is not reported as an error.
    EXPECT_EQ(DCLastError, QStringLiteral("old"));
    // no hook registered: as if cancelled
    CommandServices.onGetCompleteTime = nullptr;
    EXPECT_FALSE(DCComplete(Row(Allocated()).get()));
    EXPECT_TRUE(Sent().isEmpty());
    // With no customer to match, the completions below go ahead without asking for a time.
    CompleteCust.clear();

    // lower-case "q": no query
    EXPECT_TRUE(DCComplete(Row(Allocated() + " bflags=\"xq\"").get()));
    EXPECT_EQ(notified, 0);
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent().first().startsWith(QStringLiteral("job command=complete")));

    // upper-case "Q", the notification not confirmed: the query, then the completion
    server->clearRequests();
    // The completion just above ended job 1001 on the server, so it is reopened before it can be
    // completed again. The record is cleared afterwards so that the uncomplete request does not
    // count among the two expected below.
    EXPECT_TRUE(DCUncomplete(Row(Allocated()).get()));
    server->clearRequests();
    EXPECT_TRUE(DCComplete(Row(Allocated() + " bflags=\"Q\"").get()));
    EXPECT_EQ(notified, 1);
    const QStringList sent = Sent();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("query command=newquery"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("job command=complete"))) << sent[1].toStdString();
    // completed already: refused by the status rule
    EXPECT_FALSE(DCComplete(Row(Allocated()).get()));
    // The row passed in is freshly built and shows no completion, so the refusal comes from the
    // server's state of the job, and its text lands in DCLastError.
    EXPECT_EQ(DCLastError, QStringLiteral("Job 1001 is already completed"));
}

// A reason over 16 characters takes the longest path: confirmation if the preference is on, then a
// note with the full reason, then the cancel request. Each part below stops that path one step
// later than the part before.
TEST_F(LifeCommandsTest, CancellationSteps)
{
    // job 1003: the other tests of this suite leave it alone
    // declined: nothing sent
    PrefConfirmJobCancel = true;
    {
        ScriptedMessageAnswerer answers{MsgResult::Cancel};
        EXPECT_FALSE(DCCancelJob(1003, Today(), 12, 3, QStringLiteral("Customer changed their mind"), false));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().kind, MsgKind::Confirmation);
        EXPECT_EQ(answers.last().buttons, MsgButtons::OkCancel);
        EXPECT_EQ(answers.last().text, QStringLiteral("Are you sure you want to cancel job \"1003\" ?"));
    }
    // The confirmation comes ahead of the note, so declining leaves neither a note nor a cancel
    // request.
    EXPECT_TRUE(server->requests().isEmpty());
    PrefConfirmJobCancel = false;

    // the note refused: "Failed to write note" with the reason, no cancel;
    // a reply without the note's section is refused too
    const struct {
        const char *name;
        QString script;
        QString text;
    } notes[] = {
        {"no reply", "<close module=\"notes\" when=\"before\"/>", "Failed to write note\r\nno reply from the server"},
        {"failed", "<refuse module=\"notes\" reason=\"Notes are locked\"/>", "Failed to write note\r\nNotes are locked"},
        {"command ERROR", "<reply module=\"notes\"><qiv><notes command=\"ERROR\"/></qiv></reply>",
         "Failed to write note\r\nthe server could not carry out \"notes\""},
        {"no section", "<refuse module=\"notes\" form=\"nosection\"/>",
         "Failed to write note\r\nthe server's reply has no \"notes\" section"},
    };
    for (const auto &n : notes) {
        SCOPED_TRACE(n.name);
        // Each script makes the note's request fail in its own way. The cancel must not follow,
        // since its shortened reason would point to a note that was never written.
        Control(n.script);
        ScriptedMessageAnswerer answers;
        EXPECT_FALSE(DCCancelJob(1003, Today(), 12, 3, QStringLiteral("Customer changed their mind"), false));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        EXPECT_EQ(answers.last().text, n.text);
    }
    EXPECT_TRUE(Sent().isEmpty());
    // A failed note is reported through the error message alone; DCLastError keeps its marker.
    EXPECT_EQ(DCLastError, QStringLiteral("old"));

    // the note carries its CR and the workstation's time, not the server's
    ScopedLocalClock clock(QDateTime(QDate::currentDate(), QTime(9, 15)));
    // The offset is in days, so 3.0 / 24 is three hours. If it were applied, the note's time would
    // differ from the 09:15 expected below.
    ServerClockOffset = 3.0 / 24;
    EXPECT_TRUE(DCCancelJob(1003, Today(), 12, 3, QStringLiteral("Customer changed their mind"), false)) << DCLastError.toStdString();
    // Picks the newest note of the job by its id and joins the columns with bars, so one
    // comparison covers code, operator, time and text.
    EXPECT_EQ(Query(QStringLiteral("SELECT code || '|' || optr || '|' || time || '|' || note FROM notes "
                                   "WHERE book=1003 ORDER BY id DESC LIMIT 1")),
              QStringLiteral("CAN|tom|%1|JOB CANCELLED\rReason: Customer changed their mind").arg(TodayAt(9, 15)));
    // a written note stays when the cancel is refused (the job is gone now)
    EXPECT_FALSE(DCCancelJob(1003, Today(), 12, 3, QStringLiteral("A second long reason"), false));
    // One note comes from the cancel that succeeded and one from the cancel refused after it. The
    // four failed attempts earlier added none.
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM notes WHERE book=1003 AND code='CAN'")), QStringLiteral("2"));
}

// Reply of one section, as the server's scripted answer.
QString ScriptReply(const QString &section)
{
    // The argument may hold several sibling sections, which lets one script serve commands that
    // read different sections.
    return QStringLiteral("<reply module=\"despatch\"><qiv>") + section + QStringLiteral("</qiv></reply>");
}

// Runs six commands against each scripted reply, since they disagree on what a missing section or
// a missing STATUS means. The second half puts the four driver commands through a stricter rule.
TEST_F(LifeCommandsTest, JudgementsOfTheBoxManifestLockedAndAnsweredCommands)
{
    // Without a selected job DCRecommend returns false before sending, and its column in the table
    // would say nothing about the reply.
    ShellServices.onSelectedJob = [](int &book, int &bday) {
        book = 1001;
        bday = TodayDayNumber();
        return true;
    };
    TAsset asset;
    asset.id = 11;
    // Each command by its contract: the box and asset commands read the
    // STATUS of the section they find (a reply without it is done); the
    // manifest delivery window, the docket-lock test, the recommendation and
    // the suburb's coordinates read no STATUS and no section (only a refusal
    // fails them). Every refusal signal fails each, and the box command says
    // why. (The scripted sections echo no command of their own: one that
    // echoed another would answer another request.)
    const QString noReply = QStringLiteral("no reply from the server");
    const QString all = QStringLiteral("<job STATUS=\"SUCCESS\"/><asset STATUS=\"SUCCESS\"/>"
                                       "<docketlock command=\"test\" STATUS=\"SUCCESS\"/><recommend STATUS=\"SUCCESS\"/>");
    const struct {
        const char *name;
        QString script;
        // One digit per command, in the order the loop calls them. For "only job", a FAILED job
        // section fails the box, delivery window and coordinates commands, while the asset, docket
        // lock and recommend commands find no section of theirs: 010110. For "no STATUS", the
        // sections are there but empty, which fails just the box and asset commands: 001111.
        const char *done; // box, asset, delivery window, docket lock, recommend, coordinates: 1 done
        QString why;      // the box command's reason
        // The two reasons can differ. For "LOCKED" the caller's reason is the message, "In use",
        // while DCLastError takes the ERROR text, "e". In the other failing cases both hold the
        // same text, so this stays empty.
        QString last = {}; // DCLastError, where the section's ERROR is not the reason (empty: the reason)
    } cases[] = {
        {"SUCCESS", ScriptReply(all), "111111", QStringLiteral("unchanged")},
        {"FAILED", ScriptReply("<job STATUS=\"FAILED\" ERROR=\"e\"/><asset STATUS=\"FAILED\"/>"
                               "<docketlock command=\"test\" STATUS=\"FAILED\"/><recommend STATUS=\"FAILED\"/>"),
         "000000", QStringLiteral("e")},
        {"LOCKED", ScriptReply("<job STATUS=\"LOCKED\" message=\"In use\" ERROR=\"e\"/>"
                               "<asset STATUS=\"LOCKED\"/><docketlock command=\"test\" STATUS=\"LOCKED\"/>"
                               "<recommend STATUS=\"LOCKED\"/>"),
         "000000", QStringLiteral("In use"), QStringLiteral("e")},
        {"Locked", ScriptReply("<job STATUS=\"Locked\" reason=\"r\" REASON=\"R\"/>"
                               "<asset STATUS=\"Locked\"/><docketlock command=\"test\" STATUS=\"Locked\"/>"),
         "000010", QStringLiteral("r")},
        {"ERROR with REASON", ScriptReply("<job STATUS=\"ERROR\" REASON=\"R\" error=\"x\"/>"), "010110",
         QStringLiteral("R")},
        {"no section", ScriptReply("<other STATUS=\"SUCCESS\" message=\"m\"/>"), "111111", QStringLiteral("unchanged")},
        {"command ERROR", ScriptReply("<job command=\"ERROR\" STATUS=\"SUCCESS\" error=\"bad\"/>"
                                      "<asset command=\"ERROR\" STATUS=\"SUCCESS\"/>"
                                      "<docketlock command=\"ERROR\" STATUS=\"SUCCESS\"/><recommend command=\"ERROR\"/>"),
         "000000", QStringLiteral("bad")},
        {"no STATUS", ScriptReply("<job/><asset/><docketlock command=\"test\"/><recommend/>"), "001111",
         QStringLiteral("the server's reply to \"job\" gave no status")},
        {"only job", ScriptReply("<job STATUS=\"FAILED\"/>"), "010110", QStringLiteral("the server answered \"FAILED\"")},
        {"no reply", "<close module=\"despatch\" when=\"before\"/>", "000000", noReply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto row = Row(Allocated());
        // Reset for each case because the box command overwrites it on failure, and the check
        // below needs to see it untouched on success.
        DCLastError = QStringLiteral("old");
        Control(c.script);
        // A marker: the box command must leave the caller's text alone when it succeeds.
        QString why = QStringLiteral("unchanged");
        const auto done = [&c](int i) { return c.done[i] == '1'; };
        EXPECT_EQ(DCBoxAllocate(7, 1001, TodayDayNumber(), false, 0, &why), done(0));
        EXPECT_EQ(why, c.why);
        // Reads as three outcomes: done keeps the marker, a failure without its own last text
        // repeats the box command's reason, and otherwise last applies.
        EXPECT_EQ(DCLastError, done(0) ? QStringLiteral("old") : c.last.isEmpty() ? c.why : c.last);
        // A scripted answer serves one request, so it is set again before every command; without
        // this the next command would get the server's ordinary reply.
        Control(c.script);
        EXPECT_EQ(DCAddJobAsset(row.get(), &asset), done(1));
        Control(c.script);
        EXPECT_EQ(DCManifestDeliveryWindow(row.get(), 900, 1700), done(2));
        Control(c.script);
        EXPECT_EQ(DCDocketLockTest(row.get()), done(3));
        Control(c.script);
        EXPECT_EQ(DCRecommend(7), done(4));
        Control(c.script);
        EXPECT_EQ(DCAddSuburbLatLong(5, QStringLiteral("1"), QStringLiteral("2")), done(5));
    }
    // A link waiting for another request sends nothing and says so.
    {
        auto row = Row(Allocated());
        FQivP->busy = true;
        QString why;
        EXPECT_FALSE(DCForceToBox(row.get(), 1, &why));
        // The link object is shared, so the flag is dropped at once; left on, it would make the
        // driver commands below fail for the wrong reason.
        FQivP->busy = false;
        EXPECT_EQ(why, QStringLiteral("the link to the server is busy"));
    }

    // the four driver commands by the status rule
    const TSuburb s = Suburb(5);
    // Here a reply without a "job" section is a failure, whereas the box commands above accept it.
    // The STATUS is compared without regard to case, as "success" passes.
    const struct {
        const char *name;
        QString script;
        bool result;
        QString error;
    } status[] = {
        {"SUCCESS", ScriptReply("<job STATUS=\"success\"/>"), true, "old"},
        {"LOCKED", ScriptReply("<job STATUS=\"LOCKED\" ERROR=\"Busy\"/>"), false, "Busy"},
        {"no section", ScriptReply("<other/>"), false, "the server's reply has no \"job\" section"},
        {"no reply", "<close module=\"despatch\" when=\"before\"/>", false, "no reply from the server"},
    };
    // The lambdas hold s by reference, so s must outlive this array. Giving all four the same
    // signature lets the loops below run each command against each reply, 16 runs in all.
    const std::function<bool()> drivers[] = {
        [&s] { return DCDriverClear(7, &s, 0); }, [&s] { return DCDriverHeadTo(7, &s); },
        [&s] { return DCDriverHold(7, &s); }, [] { return DCDriverLogon(7, true); }};
    for (const auto &c : status)
        for (const auto &command : drivers) {
            SCOPED_TRACE(c.name);
            DCLastError = QStringLiteral("old");
            Control(c.script);
            EXPECT_EQ(command(), c.result);
            EXPECT_EQ(DCLastError, c.error);
        }
}

// Calls the commands with a null row, suburb, asset or manifest job, or with job number 0, and
// expects false each time. The server's record is checked once at the end, so a single stray
// request from any call fails the test.
TEST_F(LifeCommandsTest, GuardsSendNothing)
{
    EXPECT_FALSE(DCComplete(nullptr));
    EXPECT_FALSE(DCFutile(nullptr));
    EXPECT_FALSE(DCUncomplete(nullptr));
    EXPECT_FALSE(DCCancelJob(0, Today(), 0, 0, QString(), false));
    EXPECT_FALSE(DCSwitchArea(nullptr, 2));
    EXPECT_FALSE(DCDriverClear(7, nullptr, 0));
    EXPECT_FALSE(DCDriverHeadTo(7, nullptr));
    EXPECT_FALSE(DCDriverHold(7, nullptr));
    EXPECT_FALSE(DCRecommend(7)); // no selected job
    EXPECT_FALSE(DCBoxPreallocate(7, nullptr));
    EXPECT_FALSE(DCBoxUnpreallocate(nullptr));
    EXPECT_FALSE(DCBoxAllocate(7, 0, TodayDayNumber(), false, 0));
    EXPECT_FALSE(DCForceToBox(nullptr, 0));
    EXPECT_FALSE(DCAddJobAsset(nullptr, nullptr));
    // A valid row with a null asset: the row and the asset are each required, so the null row
    // above does not cover this.
    EXPECT_FALSE(DCAddJobAsset(Row(Allocated()).get(), nullptr));
    EXPECT_FALSE(DCDocketLockTest(nullptr));
    EXPECT_FALSE(DCUnmanifest(nullptr));
    EXPECT_FALSE(DCManifestJob(nullptr, 501, -1, -1));
    EXPECT_FALSE(DCManifestForceSequence(nullptr, 501, -1));
    EXPECT_FALSE(DCManJobForceSequence(nullptr, 501, -1));
    EXPECT_FALSE(DCManifestDeliveryWindow(nullptr, 0, 0));
    EXPECT_TRUE(server->requests().isEmpty());
    // These guards fail without giving a reason, so a caller cannot rely on DCLastError to explain
    // such a false.
    EXPECT_EQ(DCLastError, QStringLiteral("old"));
}

} // namespace

// The allocation road against the test server: the payload check and its
// "cor" record, the twenty allocation rules, the pre-allocation with its
// driver rules and ban override, and the confirmation with its repeat guard.
#include "CommandTestSupport.h"
#include "ListCompare.h"

#include <QDateTime>

#include <functional>

namespace {

// Reduces a message request to a short tag, so that expected boxes can be written as plain strings
// in the case tables. An Error box becomes "refuse", and a Confirmation with OK and Cancel becomes
// "confirm/okcancel". Only the OkCancel and YesCancel button sets leave a trace; a box with other
// buttons has the bare kind. Boxes joins the tag to the text, and RunTable compares the result
// with the case.
QString Kind(const MessageRequest &r)
{
    QString k;
    switch (r.kind) {
    case MsgKind::Confirmation: k = QStringLiteral("confirm"); break;
    case MsgKind::Warning: k = QStringLiteral("warn"); break;
    case MsgKind::Error: k = QStringLiteral("refuse"); break;
    case MsgKind::Information: k = QStringLiteral("info"); break;
    default: k = QStringLiteral("plain"); break;
    }
    if (r.buttons == MsgButtons::OkCancel)
        k += QStringLiteral("/okcancel");
    if (r.buttons == MsgButtons::YesCancel)
        k += QStringLiteral("/yescancel");
    return k;
}

// Lists the boxes in the order they were shown, each as "kind|text". Comparing whole lists
// therefore catches an extra box, a missing one and a changed order.
QStringList Boxes(const ScriptedMessageAnswerer &a)
{
    QStringList out;
    for (const MessageRequest &r : a.messages())
        out << Kind(r) + QLatin1Char('|') + r.text;
    return out;
}

// Counts from the real current date. The fixture's pinned clock is built on that same date, so
// texts made here agree with what the checks derive from their own clock.
QString Day(int offset, const char *format)
{
    return QDate::currentDate().addDays(offset).toString(QString::fromLatin1(format));
}

// Row time attribute: the day (offset from today) at hh:nn.
QString Ready(int offset, int h = 11, int m = 0)
{
    // Builds ddMMyyyyhhmmss with the seconds fixed at 00. The hour and minute are padded to two
    // digits, so Ready(0, 9) ends in 090000; without the padding the digits would shift.
    return QStringLiteral("ready=\"%1%2%3%4\"")
        .arg(Day(offset, "ddMMyyyy"))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(QStringLiteral("00"));
}

// Gives 07:00 today, three hours before the fixture's pinned 10:00. Each job these tests push into
// the list carries it.
QString TimeA()
{
    return QStringLiteral("timea=\"") + Day(0, "ddMMyyyy") + QStringLiteral("070000\"");
}

// Gives the date as one number, such as 20261231 for the last day of 2026. drregoExp is kept in
// this form, unlike drlexpires and drfinish, which are set from Today().
int YmdInt(int offset)
{
    return Day(offset, "yyyyMMdd").toInt();
}

// What every refusal of the checks adds: the checks run on a job already
// pre-allocated to its driver, and the refusal leaves it so.
const QString Stays = QStringLiteral("\rJob 1001 stays pre-allocated to driver D12.");

// One line of a case table, filled by position, so the order of the fields matters. beeps comes
// last with a default of 0 because few cases expect a beep.
struct RuleCase {
    const char *name;
    // Runs after the settings and the roster were rebuilt, and may be left empty when a case needs
    // nothing special.
    std::function<void(TdriverDetails &)> setup;
    QString row;                 // attributes added to the job row
    // Replies in the order the boxes appear; a case that expects no question leaves the list
    // empty.
    QList<MsgResult> answers;
    bool result;
    QStringList boxes;           // "kind|text"
    QStringList requests;        // despatch elements sent
    int beeps = 0;
};

// Holds the local clock at 10:00 today and offers a rebuilt roster and a table runner. The pinned
// time is what makes exact texts possible, such as a start time of 00:00 for a driver who began
// 600 minutes ago.
class AllocationTest : public CommandTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CommandTest::SetUp());
        // The lambda reads now at each call, so a test moves the clock simply by assigning to now.
        clock = std::make_unique<ScopedLocalClock>([this] { return now; });
    }
    void TearDown() override
    {
        // The clock's lambda captures this fixture, so it is released before the base class is
        // torn down.
        clock.reset();
        CommandTest::TearDown();
    }
    // Fresh handlers and settings, with driver 12 ("D12", Sam Lee) on the roster.
    TdriverDetails &Fresh()
    {
        // Starting with the settings off means that a case's setup turns on only the rule it is
        // about, and a box from another rule shows up as a difference.
        SettingsOff();
        // Replacing the handler drops the jobs an earlier case pushed, which would otherwise count
        // towards this case's payload or customer rules. Pointers to listed jobs do not survive
        // this call.
        delete JobListHandler;
        JobListHandler = new TJobListHandler;
        NewDriverListHandler();
        DriverStartTimes.fill(0);
        // Cases in a table confirm the same job for the same driver at the same pinned time.
        // Without the reset, the repeat guard would hold back the second one's request.
        ResetConfirmGuard();
        ResetBeepCount();
        server->clearRequests();
        // The driver is added after the roster was renewed. The reference returned here belongs to
        // that roster, so it is good only until the next Fresh.
        TdriverDetails *d = AddDriver(12, QStringLiteral("D12"));
        d->drname = QStringLiteral("Sam Lee");
        return *d;
    }
    QString Job(const QString &extra) const
    {
        // The fixed attributes return in the expectations: sa="3" as area=3 in the requests, and
        // froms in "from Dandenong South". The text ends in a blank so that the extra attributes
        // can be appended directly.
        return QStringLiteral("book=\"1001\" bday=\"%1\" driver=\"12\" sa=\"3\" froms=\"Dandenong South\" ")
                   .arg(TodayDayNumber())
               + extra;
    }
    // Runs a table of cases through `command`.
    void RunTable(const QList<RuleCase> &cases, const std::function<bool(TListJob *)> &command)
    {
        // Each case goes through the same steps: rebuild the state, apply the setup, build the
        // job, script the answers, run the command. The result, boxes, requests and beeps are then
        // compared exactly, so an empty list in a case means that nothing may be shown or sent.
        for (const RuleCase &c : cases) {
            // Names the case in a failure message, since the checks below are shared by the whole
            // table.
            SCOPED_TRACE(c.name);
            TdriverDetails &d = Fresh();
            if (c.setup)
                c.setup(d);
            // The row stays in a local variable because the command gets only a raw pointer to the
            // job.
            auto row = Row(Job(c.row));
            ScriptedMessageAnswerer answers;
            for (MsgResult r : c.answers)
                answers.push(r);
            EXPECT_EQ(command(row.get()), c.result);
            EXPECT_EQ(Boxes(answers), c.boxes);
            EXPECT_EQ(Sent(), c.requests);
            EXPECT_EQ(BeepCount(), c.beeps);
        }
    }

    QDateTime now = QDateTime(QDate::currentDate(), QTime(10, 0));
    std::unique_ptr<ScopedLocalClock> clock;
};

// ---- payload ----

TEST_F(AllocationTest, PayloadCheckAndItsRecord)
{
    // The records are counted at the end, so older rows for the job must be gone first.
    Control("<sql query=\"DELETE FROM cor\"/>");
    const QString dn = QString::number(TodayDayNumber());
    // Used for yesterday's job with the same number 1001. A job is identified by number and day
    // together, so that one is other work and counts: its 1000 kg and this job's 3000 kg make
    // 4000, which asks.
    const QString other = QString::number(TodayDayNumber() - 1);
    // The parameter kg is written to dwgt, which is in grams: 3000000 stands for 3000 kg. An empty
    // day means today.
    auto pushed = [&](int book, int kg, const QString &extra, const QString &day = QString()) {
        Push(QStringLiteral("book=\"%1\" bday=\"%2\" driver=\"12\" dwgt=\"%3\" %4 ")
                 .arg(book)
                 .arg(day.isEmpty() ? dn : day)
                 .arg(kg)
                 .arg(TimeA())
             + extra);
    };
    const QString ask = QStringLiteral("warn|Drivers Payload is 4000, current allocated work + this job is %1\r"
                                       "Are you sure you want to allocate this job?");
    // %1 to %6 are filled by chained arg calls, lowest number first. adweight and acount cover all
    // the driver's counted work, while odweight and ocount cover just the part on board.
    const QString cor = QStringLiteral("cor command=add driver=12 type=%1 payload=4000 book=1001 bday=") + dn
                        + QStringLiteral(" adweight=%2 acount=%3 odweight=%4 ocount=%5 assigndwgt=%6 optr=tom");
    // The driver's payload is gvm 10000 less tare 6000, so 4000 kg, and the question comes when
    // the total reaches it. With 3000 kg allocated, 999000 g makes 3999 and passes, while 1000000
    // g makes 4000 and asks. 1000999 g is still recorded as 1000, since grams below a whole
    // kilogram are dropped. Answering No sends a record as well, with the type abortallocation.
    const struct {
        const char *name;
        std::function<void()> work;
        int jobGrams;
        QList<MsgResult> answers;
        bool result;
        QStringList boxes;
        QStringList requests;
    } cases[] = {
        {"999 kg fits", [&] { pushed(2001, 3000000, ""); }, 999000, {}, true, {}, {}},
        {"1000 kg asks", [&] { pushed(2001, 3000000, ""); }, 1000000, {MsgResult::Yes}, true, {ask.arg(4000)},
         {cor.arg("allocation").arg(3000).arg(1).arg(0).arg(0).arg(1000)}},
        {"declined",
         [&] { pushed(2001, 3000000, ""); }, 1000999, {MsgResult::No}, false, {ask.arg(4000)},
         {cor.arg("abortallocation").arg(3000).arg(1).arg(0).arg(0).arg(1000)}},
        {"ten jobs of 999 g weigh nothing",
         [&] {
             // Each job is cut to whole kilograms before the sum, so ten times 999 g adds 0 and
             // not 9. The jobs still count: the record says adweight=0 and acount=10.
             for (int i = 0; i < 10; ++i)
                 pushed(2100 + i, 999, "");
         },
         4000000, {MsgResult::Yes}, true, {ask.arg(4000)},
         {cor.arg("allocation").arg(0).arg(10).arg(0).arg(0).arg(4000)}},
        {"on board and waiting",
         [&] {
             // timep puts this job on board. Its 1000 kg are in both adweight and odweight but
             // enter the total once: 3000 allocated plus the new 1000 gives 4000.
             pushed(2001, 1000000, QStringLiteral("timep=\"") + Day(0, "ddMMyyyy") + QStringLiteral("080000\""));
             pushed(2002, 2000000, "");
         },
         1000000, {MsgResult::Yes}, true, {ask.arg(4000)},
         {cor.arg("allocation").arg(3000).arg(2).arg(1000).arg(1).arg(1000)}},
        {"completed, F, another driver and this job left out",
         [&] {
             // None of these four may count: a completed job, one with mstat F, one of driver 13,
             // and the job being checked itself. Any of them would add 3000 kg to the 3999 and
             // bring up the question.
             pushed(2001, 3000000, QStringLiteral("timec=\"") + Day(0, "ddMMyyyy") + QStringLiteral("090000\""));
             pushed(2002, 3000000, "mstat=\"F\"");
             Push(QStringLiteral("book=\"2003\" bday=\"%1\" driver=\"13\" dwgt=\"3000000\" ").arg(dn) + TimeA());
             pushed(1001, 3000000, "");
         },
         3999000, {}, true, {}, {}},
        {"another day's job of the same number counts",
         [&] { pushed(1001, 1000000, "", other); }, 3000000, {MsgResult::Yes}, true, {ask.arg(4000)},
         {cor.arg("allocation").arg(1000).arg(1).arg(0).arg(0).arg(3000)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TdriverDetails &d = Fresh();
        // These are set on the record Fresh has just made; anything stored on the previous one is
        // gone.
        d.gvm = 10000;
        d.tare = 6000;
        ChainOfResponsibility = true;
        c.work();
        ScriptedMessageAnswerer answers;
        for (MsgResult r : c.answers)
            answers.push(r);
        EXPECT_EQ(CheckPayload(Row(Job(QStringLiteral("dwgt=\"%1\"").arg(c.jobGrams))).get()), c.result);
        EXPECT_EQ(Boxes(answers), c.boxes);
        EXPECT_EQ(Sent(), c.requests);
    }
    // the records are stored whole
    EXPECT_EQ(Query("SELECT count(*) FROM cor WHERE book=1001"), QStringLiteral("5"));
    // Five of the cases raise the question, three under Yes alone with older work waiting, one
    // with work on board and one declined, and each leaves one record. The newest is from the last
    // case, whose job weighs 3000 kg.
    EXPECT_TRUE(Query("SELECT xml FROM cor WHERE book=1001 ORDER BY id DESC LIMIT 1").contains("assigndwgt=\"3000\""));

    // off, no driver, no gvm or tare: never asked, nothing sent
    for (int variant = 0; variant < 3; ++variant) {
        TdriverDetails &d = Fresh();
        // Variant 0 has the setting off, variant 1 a driver who is not on the roster, variant 2 no
        // gvm. The job's 9000 kg are far over the 4000 kg payload, so only the variant's own
        // condition keeps the question away.
        d.gvm = variant == 2 ? 0 : 10000;
        d.tare = 6000;
        ChainOfResponsibility = variant != 0;
        ScriptedMessageAnswerer answers;
        auto row = Row(Job(QStringLiteral("dwgt=\"9000000\"")));
        if (variant == 1)
            row->drno = 44;
        EXPECT_TRUE(CheckPayload(row.get()));
        EXPECT_EQ(answers.count(), 0);
        EXPECT_TRUE(Sent().isEmpty());
    }
}

// ---- the allocation rules ----

TEST_F(AllocationTest, EveryRuleOffAsksNothing)
{
    Fresh();
    ScriptedMessageAnswerer answers;
    // The job is ready in three days, weighs 900 kg, has dangerous goods and carries a despatch
    // note, so several rules would have something to say if their settings were on.
    EXPECT_TRUE(CanAllocateJob(Row(Job(Ready(3) + " dwgt=\"900000\" dg=\"UN1203\" despnote=\"Ring\"")).get()));
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(AllocationTest, RulesOneToSeven)
{
    const QString dn = QString::number(TodayDayNumber());
    // The element names and the code "heavy" vary in case on purpose: both must match whatever the
    // case. GEN is not on the warning list and raises no box.
    const QString notes =
        QStringLiteral("<reply module=\"despatch\"><qiv><notes><note code=\"HAZ\">Flammable</note>"
                       "<NOTE code=\"GEN\">Fragile</NOTE><Note code=\"heavy\">Two people</Note></notes></qiv></reply>");
    const QString noteBox = QStringLiteral("warn|WARNING, Job has the following note:\r\rcode: %1\rNote: %2\r\r"
                                           "Do you want to continue?");
    const QString mixed = QStringLiteral("refuse|Driver D12 has a job for customer FOODCO already assigned\r"
                                         "You cannot allocate jobs for CHEMX to this driver as well") + Stays;
    auto foodco = [](TdriverDetails &) {
        // The blank after the comma and the lower-case name must not matter: "chemx" has to match
        // a job for CHEMX.
        PrefMixedFreightCustomers = QStringLiteral("FOODCO, chemx");
        // The preference is a single text, and the lists derived from it have to be rebuilt after
        // the change for the check to see the new customers.
        RebuildDerivedLists();
        // Gives driver 12 a FOODCO job for today, the one the new job clashes with. The clash is
        // by day, so a CHEMX job ready tomorrow passes, as do another FOODCO job and one for a
        // customer who is not listed.
        Push(QStringLiteral("book=\"3001\" bday=\"%1\" driver=\"12\" client=\"FOODCO\" ").arg(TodayDayNumber()) + Ready(0, 9)
             + " " + TimeA());
    };
    // Two codes are listed, so two boxes are expected, one per matching note, with the code shown
    // as the server spelled it.
    auto notesOn = [this, notes](TdriverDetails &) {
        PrefAllocWarningNoteCodes = QStringList{QStringLiteral("HAZ"), QStringLiteral("HEAVY")};
        Control(notes);
    };
    const QString future = QStringLiteral("confirm|This job is for a future date. Are you sure you want to allocate this?");
    // In rule 1 only No stops the allocation; Cancel moves on to the next note just as Yes does.
    // Each label starts with the number of the rule that the case is about.
    const QList<RuleCase> cases = {
        {"1: two listed notes, Yes then No", notesOn, Ready(0), {MsgResult::Yes, MsgResult::No}, false,
         {noteBox.arg("HAZ", "Flammable"), noteBox.arg("heavy", "Two people")}, {"listnotes book=1001 bday=" + dn}},
        {"1: Cancel goes on", notesOn, Ready(0), {MsgResult::Cancel, MsgResult::Yes}, true,
         {noteBox.arg("HAZ", "Flammable"), noteBox.arg("heavy", "Two people")}, {"listnotes book=1001 bday=" + dn}},
        {"1: no reply passes",
         [this](TdriverDetails &) {
             // The notes request goes out and gets no reply. The check then has no notes to ask
             // about and lets the job through without a message.
             PrefAllocWarningNoteCodes = QStringList{QStringLiteral("HAZ")};
             Control("<close module=\"despatch\" when=\"before\"/>");
         },
         Ready(0), {}, true, {}, {"listnotes book=1001 bday=" + dn}},
        {"2: another listed customer today", foodco, Ready(0) + " client=\"CHEMX\"", {}, false, {mixed}, {}},
        {"2: tomorrow passes", foodco, Ready(1) + " client=\"CHEMX\"", {}, true, {}, {}},
        {"2: the same customer passes", foodco, Ready(0) + " client=\"foodco\"", {}, true, {}, {}},
        {"2: an unlisted customer passes", foodco, Ready(0) + " client=\"ACME\"", {}, true, {}, {}},
        {"4: 50 passes",
         [](TdriverDetails &) {
             // The limit itself is allowed: a quantity of 50 passes and 51 asks, using the
             // configured text as the whole question.
             WarnOnAllocationMaxDistance = 50;
             MaxDistMessage = QStringLiteral("That is a long way.");
         },
         Ready(0) + " basis=\"D\" qty=\"50\"", {}, true, {}, {}},
        {"4: 51 asks",
         [](TdriverDetails &) {
             WarnOnAllocationMaxDistance = 50;
             MaxDistMessage = QStringLiteral("That is a long way.");
         },
         Ready(0) + " basis=\"D\" qty=\"51\"", {MsgResult::No}, false, {"confirm|That is a long way."}, {}},
        {"5: dorq PR", [](TdriverDetails &) { ClientCode = QStringLiteral("DORQ"); }, Ready(0) + " serv=\"pr\"",
         {MsgResult::No}, false, {"confirm|Are you sure you want to allocate this?"}, {}},
        {"6: tomorrow asks", [](TdriverDetails &) { PrefConfirmFutureAlloc = true; }, Ready(1), {MsgResult::Yes},
         true, {future}, {}},
        {"6: today passes", [](TdriverDetails &) { PrefConfirmFutureAlloc = true; }, Ready(0, 23, 59), {}, true, {}, {}},
        {"6: tolmey, tomorrow passes",
         [](TdriverDetails &) {
             // With this client code the future-date question starts one day later: a job for
             // tomorrow passes and one for the day after asks.
             PrefConfirmFutureAlloc = true;
             ClientCode = QStringLiteral("tolmey");
         },
         Ready(1), {}, true, {}, {}},
        {"6: tolmey, the day after asks",
         [](TdriverDetails &) {
             PrefConfirmFutureAlloc = true;
             ClientCode = QStringLiteral("tolmey");
         },
         Ready(2), {MsgResult::No}, false, {future}, {}},
        {"7: despatch note", [](TdriverDetails &) { PrefDespatchNoteOnAllocation = true; },
         Ready(0) + " despnote=\" Ring on arrival \"", {MsgResult::No}, false,
         {"confirm|Ring on arrival\rDo you still want to allocate this job?"}, {}},
    };
    // CanAllocateJob goes through the whole chain of rules, so the exact box list also shows that
    // the other rules kept quiet. In rule 7 the note's outer blanks are trimmed before it is
    // shown.
    RunTable(cases, [](TListJob *j) { return CanAllocateJob(j); });
}

TEST_F(AllocationTest, RulesEightToThirteen)
{
    // The date formats differ between the messages: dd/MM/yy here, d/MM/yyyy for the licence and
    // d/M/yyyy for the registration. Each expectation therefore formats its own date.
    const QString finished = QStringLiteral("refuse|Driver D12 Finished on %1, you can't allocate work to them")
                                 .arg(Day(-1, "dd/MM/yy"))
                             + Stays;
    const QString scrutiny = QStringLiteral("confirm|Driver has an active job/s currently under scrutiny - marked with "
                                            "a yellow dot.\rdo you still want to allocate this job?");
    // Driver 12 is only the third additional driver of a job whose main driver is 5, so the rule
    // has to look beyond the main driver, with PrefAllowMultiDriver on. The flag is a lower-case a
    // at any position: "xa" asks and "A" does not.
    auto flagged = [](const char *flags) {
        return [flags](TdriverDetails &) {
            PrefJobActionedAllocWarning = true;
            PrefAllowMultiDriver = true;
            Push(QStringLiteral("book=\"3002\" bday=\"%1\" driver=\"5\" mdrno3=\"12\" bflags=\"%2\" ")
                     .arg(TodayDayNumber())
                     .arg(QString::fromLatin1(flags))
                 + TimeA());
        };
    };
    // Rules 10 and 11 compare grams with limits in kilograms without rounding. For a limit of 500,
    // 500000 g passes and 500001 g asks, shown as 500.001kg. This differs from the payload check,
    // which drops the odd grams and already asks at the limit.
    const QList<RuleCase> cases = {
        {"8: finished yesterday", [](TdriverDetails &d) { d.drfinish = Today() - 1; }, Ready(0), {}, false, {finished}, {}},
        {"8: finishing today passes", [](TdriverDetails &d) { d.drfinish = Today(); }, Ready(0), {}, true, {}, {}},
        {"8 before 9",
         [](TdriverDetails &d) {
             // Both rule 8 and rule 9 would refuse here. Only the finish date is reported, so the
             // checks run in order and stop at the first refusal.
             d.drfinish = Today() - 1;
             d.drclass = QStringLiteral("BIKE");
             PrefBlockAllocVehicle = QStringList{QStringLiteral("BIKE")};
         },
         Ready(0), {}, false, {finished}, {}},
        {"9: blocked vehicle class",
         [](TdriverDetails &d) {
             // The class matches the blocked list whatever its case, and the message quotes the
             // driver's own spelling.
             d.drclass = QStringLiteral("bike");
             PrefBlockAllocVehicle = QStringList{QStringLiteral("BIKE")};
         },
         Ready(0), {}, false, {"refuse|Driver has a vehicle type of \"bike\"\rYou can not allocate jobs to this driver." + Stays}, {}},
        {"10: exactly the carry weight", [](TdriverDetails &d) { d.drMaxCarryWeight = 500; },
         Ready(0) + " dwgt=\"500000\"", {}, true, {}, {}},
        {"10: one gram more",
         [](TdriverDetails &d) { d.drMaxCarryWeight = 500; }, Ready(0) + " dwgt=\"500001\"", {MsgResult::No}, false,
         {"confirm|Job 1001 has a weight of 500.001kg, which exceeds the drivers maximum carry weight of 500kgs\r"
          "Do you still want to allocate this job?"},
         {}},
        {"11: over the payload",
         [](TdriverDetails &d) {
             // The payload is 3000 less 2500, so 500 kg. ChainOfResponsibility is left off, so
             // rule 11 asks without the separate payload check and no cor record is sent.
             d.gvm = 3000;
             d.tare = 2500;
         },
         Ready(0) + " dwgt=\"500001\"", {MsgResult::Yes}, true,
         {"confirm|Job 1001 has a weight of 500.001kg, which exceeds the drivers payload of 500kg, Do you still want "
          "to allocate this job?"},
         {}},
        {"12: dangerous goods without placards", [](TdriverDetails &) { PrefWarnDG = true; },
         Ready(0) + " dg=\"UN1203\"", {MsgResult::No}, false,
         {"confirm|This load contains Dangerous Goods. Driver does not have placards. Ok to continue?"}, {}},
        {"12: with placards",
         [](TdriverDetails &d) {
             // isdg on the driver stands for the placards; with it set, the same dangerous goods
             // job raises no question.
             PrefWarnDG = true;
             d.isdg = true;
         },
         Ready(0) + " dg=\"UN1203\"", {}, true, {}, {}},
        {"13: third additional driver", flagged("xa"), Ready(0), {MsgResult::No}, false, {scrutiny}, {}},
        {"13: an upper-case A", flagged("A"), Ready(0), {}, true, {}, {}},
    };
    RunTable(cases, [](TListJob *j) { return CanAllocateJob(j); });
}

TEST_F(AllocationTest, RuleFourteenDriverHours)
{
    // %1 is the break line and stays empty when the driver is working, then come the start, the
    // hours worked and the hours available. Available is 12 hours less the time worked, so 13:30
    // gives -01:30.
    const QString hours = QStringLiteral("confirm|Driver D12 Sam Lee\r%1\rStarted work @%2 Driver has worked %3 hours "
                                         "and has %4 hours available\r\rAre you sure you want to allocate this job?");
    const QString drhours = QStringLiteral("drhours command=today drno=12");
    // Prepares a driver who started the given number of minutes ago; a negative number stands for
    // no known start and stores 0. Times are in days, hence the division by MinsPerDay. The second
    // argument scripts the server's answer to the drhours request.
    const auto started = [this](int minutesAgo, const QString &control) {
        return [this, minutesAgo, control](TdriverDetails &) {
            // The limit of 600 minutes is inclusive: 599 minutes worked passes and 600 asks.
            PrefCheckMinutesOnAllocation = 600;
            DriverStartTimes[12] = minutesAgo < 0 ? 0 : Now() - minutesAgo / MinsPerDay;
            Control(control);
        };
    };
    // started="none" with 0 minutes leaves the locally known start as it is.
    const QString none = QStringLiteral("<drhours drno=\"12\" started=\"none\" mins=\"0\"/>");
    // A start from the server replaces the local one and its mins are then not added: from 00:00
    // the driver has worked 10:00, not 18:20. With started="none" the minutes are added to the
    // local time, so 540 and 60 make 600 and ask. Negative minutes are ignored; otherwise they
    // would hide time already worked.
    const QList<RuleCase> cases = {
        {"9 h 59 min passes", started(599, none), Ready(0), {}, true, {}, {drhours}},
        {"10 h asks", started(600, none), Ready(0), {MsgResult::No}, false, {hours.arg("", "00:00", "10:00", "02:00")},
         {drhours}},
        {"13 h 30 min: negative hours available", started(810, none), Ready(0), {MsgResult::Yes}, true,
         {hours.arg("", "20:30", "13:30", "-01:30")}, {drhours}},
        {"the server's start replaces the local one",
         started(60, QStringLiteral("<drhours drno=\"12\" started=\"%1\" mins=\"500\"/>").arg(TodayAt(0, 0))),
         Ready(0), {MsgResult::Yes}, true, {hours.arg("", "00:00", "10:00", "02:00")}, {drhours}},
        {"extra minutes", started(540, QStringLiteral("<drhours drno=\"12\" started=\"none\" mins=\"60\"/>")), Ready(0),
         {MsgResult::Yes}, true, {hours.arg("", "01:00", "10:00", "02:00")}, {drhours}},
        {"negative extra minutes count as none",
         started(599, QStringLiteral("<drhours drno=\"12\" started=\"none\" mins=\"-300\"/>")), Ready(0), {}, true, {},
         {drhours}},
        {"a refusal: the local start",
         started(599, "<refuse module=\"despatch\" element=\"drhours\" reason=\"busy\"/>"), Ready(0), {}, true, {},
         {drhours}},
        {"on a break",
         [started, none](TdriverDetails &d) {
             // Reuses the 600 minute setup and puts a break on top. The break began 30 minutes
             // before 10:00, so 09:30, and is only mentioned: the time worked stays at 10:00.
             started(600, none)(d);
             d.drBreakStart = Now() - 30 / MinsPerDay;
         },
         Ready(0), {MsgResult::Yes}, true,
         {hours.arg("\rDRIVER ON BREAK - Break Started at 09:30 (30 Mins)", "00:00", "10:00", "02:00")}, {drhours}},
        {"a job more than 12 hours ahead is not checked", started(700, none), Ready(1, 0, 0), {}, true, {}, {}},
        {"no start known", started(-1, none), Ready(0), {}, true, {}, {}},
    };
    // The last two cases expect no request at all. Ready(1, 0, 0) is 14 hours after the pinned
    // 10:00, past the 12 hour window, and a driver without a known start has nothing to measure.
    RunTable(cases, [](TListJob *j) { return CanAllocateJob(j); });
}

TEST_F(AllocationTest, RulesFifteenToTwenty)
{
    // Counts the calls of the modify hook over the whole table. It is captured by reference, so it
    // has to outlive RunTable.
    int modified = 0;
    const QString lic = QStringLiteral("refuse|Driver D12 Sam Lee license expired on the %1, Cannot allocate job")
                            .arg(Day(-1, "d/MM/yyyy"))
                        + Stays;
    // Makes a setup for a registration that expires offset days from today; 99 stands for no
    // expiry and stores 0. The inner lambda copies its arguments because it runs after this call
    // has returned.
    auto rego = [](int offset, bool block, bool warn) {
        return [=](TdriverDetails &d) {
            d.drrego = QStringLiteral("ABC123");
            d.drregoExp = offset == 99 ? 0 : YmdInt(offset);
            PrefBlockDrvRegoExpOnAlloc = block;
            PrefWarnDrvRegoExpTmrwOnAlloc = warn;
        };
    };
    const QString regoText = QStringLiteral("Driver D12 Sam Lee Rego \"ABC123\" ");
    // The question names only the listed codes, in the job's own order and spelling. From dg, PAL,
    // STD and EXP it shows "dg, PAL, EXP", with the plural "codes" as there is more than one.
    auto codes = [](TdriverDetails &) {
        PrefAllocWarningServiceCodes = QStringList{QStringLiteral("DG"), QStringLiteral("PAL"), QStringLiteral("EXP")};
    };
    const QList<RuleCase> cases = {
        {"15: Yes opens the modify dialog and the checks go on",
         [this, &modified](TdriverDetails &) {
             PrefPromptReadyTimeChangeForJobs = true;
             // The hook returns false, yet the checks must carry on, so its result does not decide
             // the allocation.
             CommandServices.onModifyListJob = [&modified](TListJob &job) {
                 ++modified;
                 EXPECT_EQ(job.book, 1001);
                 return false;
             };
             // Switches on the later rule 20 as well; its question is the proof that the checks
             // continued after the modify dialog.
             PrefAllocWarningServiceCodes = QStringList{QStringLiteral("DG")};
         },
         Ready(0, 11, 0) + " serv=\"DG\"", {MsgResult::Yes, MsgResult::Ok}, true,
         {"warn|JOB: 1001\rReady time: " + TimeStampText(Today() + EncodeTime(11, 0))
              + "\rDo you want to modify the ready time before allocating?",
          "confirm/okcancel|Job 1001 contains the following service code \"DG\". Are you sure you want to allocate to "
          "driver D12?"},
         {}},
        {"16: expires today passes",
         [](TdriverDetails &d) {
             // The last valid day still counts: a licence expiring today passes and one that
             // expired yesterday is refused.
             PrefBlockDrvLicExpOnAlloc = true;
             d.drlexpires = Today();
         },
         Ready(0), {}, true, {}, {}},
        {"16: expired yesterday",
         [](TdriverDetails &d) {
             PrefBlockDrvLicExpOnAlloc = true;
             d.drlexpires = Today() - 1;
         },
         Ready(0), {}, false, {lic}, {}},
        {"16: none recorded", [](TdriverDetails &d) {
             // A licence without a recorded expiry is refused. A registration without one passes,
             // so the two rules treat 0 in opposite ways.
             PrefBlockDrvLicExpOnAlloc = true;
             d.drlexpires = 0;
         },
         Ready(0), {}, false, {"refuse|Driver D12 Sam Lee has no license expiry recorded, Cannot allocate job" + Stays}, {}},
        {"17: expired yesterday", rego(-1, true, true), Ready(0), {}, false,
         {"refuse|" + regoText + "has expired on the " + Day(-1, "d/M/yyyy") + ", Cannot allocate job" + Stays}, {}},
        {"18: expires today", rego(0, true, true), Ready(0), {MsgResult::No}, false,
         {"warn|" + regoText + "expires today (" + Day(0, "d/M/yyyy") + "). Are you sure you want to allocate this job?"},
         {}},
        {"19: expires tomorrow", rego(1, true, true), Ready(0), {MsgResult::Yes}, true,
         {"warn|" + regoText + "expires tomorrow (" + Day(1, "d/M/yyyy")
          + "). Are you sure you want to allocate this job?"},
         {}},
        {"17 to 19: no valid expiry passes", rego(99, true, true), Ready(0), {}, true, {}, {}},
        {"17 to 19: settings off", rego(-1, false, false), Ready(0), {}, true, {}, {}},
        {"20: three codes, Cancel", codes, Ready(0) + " serv=\"dg\" serv0=\"PAL\" serv1=\"STD\" serv2=\"EXP\"",
         {MsgResult::Cancel}, false,
         {"confirm/okcancel|Job 1001 contains the following service codes \"dg, PAL, EXP\". Are you sure you want to "
          "allocate to driver D12?"},
         {}},
        {"20: unlisted codes", codes, Ready(0) + " serv=\"STD\"", {}, true, {}, {}},
    };
    RunTable(cases, [](TListJob *j) { return CanAllocateJob(j); });
    // Only the rule 15 case installs the hook, so it must have run exactly once.
    EXPECT_EQ(modified, 1);
}

TEST_F(AllocationTest, PayloadRecordGoesOutBeforeALaterRefusal)
{
    TdriverDetails &d = Fresh();
    // The payload is 500 kg and the job weighs 600, so the payload question comes first. The
    // finish date then makes rule 8 refuse.
    d.gvm = 3000;
    d.tare = 2500;
    d.drfinish = Today() - 1;
    ChainOfResponsibility = true;
    ScriptedMessageAnswerer answers{MsgResult::Yes, MsgResult::Yes};
    // The record is sent as soon as the payload question is answered. It stays an allocation
    // record with payload=500, although the whole check ends in false.
    EXPECT_FALSE(CanAllocateJob(Row(Job(Ready(0) + " dwgt=\"600000\"")).get()));
    ASSERT_EQ(answers.count(), 2);  // the payload question, then rule 8 refuses
    EXPECT_EQ(Kind(answers.messages()[1]), QStringLiteral("refuse"));
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent().first().startsWith("cor command=add driver=12 type=allocation payload=500"));
}

// ---- pre-allocation ----

TEST_F(AllocationTest, PreallocationDriverRules)
{
    // area=3 comes from the job's sa attribute. This request is expected in just those cases where
    // each question was passed.
    const QString pre = QStringLiteral("job command=preallocate book=1001 bday=") + TodayText()
                        + QStringLiteral(" optr=tom area=3 driver=12");
    const QString days1 = QStringLiteral("warn|Driver D12 has worked 7 days consecutively. \rAre you sure you want to "
                                         "allocate this job?");
    const QString days2 = QStringLiteral("warn|Driver D12 has worked %1 days consecutively and this job is for "
                                         "tomorrow which will push the driver past 7 days.\rAre you sure you want to "
                                         "allocate this job?");
    auto worked = [this](int days, bool note) {
        return [this, days, note](TdriverDetails &d) {
            PrefCheckDriversWorkingDays = true;
            d.drDaysWorked = days;
            CommandServices.onAddJobNote = [note](int book, const QString &customer, const QString &heading) {
                EXPECT_EQ(book, 1001);
                EXPECT_EQ(customer, QStringLiteral("Acme Engineering"));
                EXPECT_EQ(heading, QStringLiteral("Reason to Override"));
                // An empty pointer means the dialog was cancelled, and the pre-allocation ends
                // without another box. It is written as a typed unique_ptr so that both returns
                // give the lambda the same type.
                if (!note)
                    return std::unique_ptr<TNote>();
                auto n = std::make_unique<TNote>();
                n->code = QStringLiteral("OVR");
                n->optr = QStringLiteral("tom");
                n->created = Now();
                n->note = QStringLiteral("Agreed with the driver");
                return n;
            };
        };
    };
    // A list of its own in the rule: the braces' array ends with the case's line.
    auto compliance = [](QList<int> held) {
        // The numbers in a job's compliance attribute are indexes into ComplianceCodes, and held
        // lists the ones the driver has. A driver holding only 7 lacks both 2 and 5, and the
        // message names them in the job's order as WHITECARD,AIRSIDE.
        return [held](TdriverDetails &d) {
            ComplianceCodes[2] = QStringLiteral("WHITECARD");
            ComplianceCodes[5] = QStringLiteral("AIRSIDE");
            d.compliance = held;
        };
    };
    // Sets up a driver of the second company. The refusal is lifted by the affiliation CR, by the
    // rates RTN and XPU in either case, or when CompanyCount is 1.
    auto company = [](const char *affil, int count) {
        return [affil, count](TdriverDetails &d) {
            PrefNoCrossCompany = true;
            CompanyCount = count;
            CompanyCodes[0] = QStringLiteral("MEL");
            CompanyCodes[1] = QStringLiteral("SYD");
            d.drcompany = QStringLiteral("syd ");
            d.draffil = QString::fromLatin1(affil);
        };
    };
    const QString cross = QStringLiteral("refuse|You can not allocate jobs from one company directly to another "
                                         "companies drivers");
    const QString cname = QStringLiteral(" cname=\"Acme Engineering\"");
    // The days question depends on the job's day as well. For a job today it starts at 7 days
    // worked, for tomorrow at 6, since that day would be the seventh, and two days ahead it is not
    // asked. Two of the refusals, the finished driver and the other company, also beep once.
    const QList<RuleCase> cases = {
        {"finished yesterday: beep and refusal", [](TdriverDetails &d) { d.drfinish = Today() - 1; }, Ready(0), {},
         false, {"refuse|Driver D12 has finished work on " + Day(-1, "d/MM/yyyy")}, {}, 1},
        {"finishing today passes", [](TdriverDetails &d) { d.drfinish = Today(); }, Ready(0), {}, true, {}, {pre}},
        {"lacks one code", compliance({2}), Ready(0) + " compliance=\"2,5\"", {MsgResult::No}, false,
         {"warn|Driver D12 is NOT compliant in AIRSIDE \rAre you sure you want to allocate this job?"}, {}},
        {"lacks both codes", compliance({7}), Ready(0) + " compliance=\"2,5\"", {MsgResult::Yes}, true,
         {"warn|Driver D12 is NOT compliant in WHITECARD,AIRSIDE \rAre you sure you want to allocate this job?"}, {pre}},
        {"holds every code", compliance({2, 5}), Ready(0) + " compliance=\"2,5\"", {}, true, {}, {pre}},
        {"pre-allocation service codes",
         [](TdriverDetails &) {
             // The two commands have separate code lists. PAL is only on the allocation list, so
             // the question here names DG alone.
             PrefPreAllocWarningServiceCodes = QStringList{QStringLiteral("DG")};
             PrefAllocWarningServiceCodes = QStringList{QStringLiteral("PAL")};
         },
         Ready(0) + " serv=\"DG\" serv0=\"PAL\"", {MsgResult::Cancel}, false,
         {"confirm/okcancel|Job 1001 contains the following service code \"DG\". Are you sure you want to "
          "pre-allocate to driver D12?"},
         {}},
        {"only the allocation list", [](TdriverDetails &) { PrefAllocWarningServiceCodes = QStringList{"DG"}; },
         Ready(0) + " serv=\"DG\"", {}, true, {}, {pre}},
        {"7 days, today", worked(7, true), Ready(0) + cname, {MsgResult::Yes}, true, {days1}, {pre}},
        {"6 days, tomorrow", worked(6, true), Ready(1) + cname, {MsgResult::Yes}, true, {days2.arg(6)}, {pre}},
        {"7 days, tomorrow", worked(7, true), Ready(1) + cname, {MsgResult::Yes}, true, {days2.arg(7)}, {pre}},
        {"6 days, today: not asked", worked(6, true), Ready(0) + cname, {}, true, {}, {pre}},
        {"7 days, two days ahead: not asked", worked(7, true), Ready(2) + cname, {}, true, {}, {pre}},
        {"warning declined", worked(7, true), Ready(0) + cname, {MsgResult::No}, false, {days1}, {}},
        {"note cancelled", worked(7, false), Ready(0) + cname, {MsgResult::Yes}, false, {days1}, {}},
        {"note refused",
         [this, worked](TdriverDetails &d) {
             // The override note is filed before the job is sent. When the server refuses the
             // note, no preallocate request follows and the job stays where it was.
             worked(7, true)(d);
             Control("<refuse module=\"notes\" reason=\"read only\"/>");
         },
         Ready(0) + cname, {MsgResult::Yes}, false, {days1, "refuse|Failed to create note\r\nread only"}, {}},
        {"note not answered",
         [this, worked](TdriverDetails &d) {
             // A note request without a reply counts like a refusal, with its own reason in the
             // message.
             worked(7, true)(d);
             Control("<close module=\"notes\" when=\"before\"/>");
         },
         Ready(0) + cname, {MsgResult::Yes}, false, {days1, "refuse|Failed to create note\r\nno reply from the server"},
         {}},
        {"another company", company("OO", 2), Ready(0), {}, false, {cross}, {}, 1},
        {"another company, affiliation CR", company("cr", 2), Ready(0), {}, true, {}, {pre}},
        {"another company, rate RTN", company("OO", 2), Ready(0) + " serv=\"rtn\"", {}, true, {}, {pre}},
        {"another company, rate XPU", company("OO", 2), Ready(0) + " serv=\"XPU\"", {}, true, {}, {pre}},
        {"one company only", company("OO", 1), Ready(0), {}, true, {}, {pre}},
    };
    // Three cases answer Yes and have their note accepted: 7 days today, 6 days tomorrow and 7
    // days tomorrow. These are the three notes counted below; the refused and the unanswered one
    // must not be stored.
    RunTable(cases, [](TListJob *j) { return DCPreallocate(12, j); });
    // the accepted override notes are stored for the job
    EXPECT_EQ(Query("SELECT count(*) FROM notes WHERE book=1001 AND code='OVR' AND note='Agreed with the driver'"),
              QStringLiteral("3"));
}

TEST_F(AllocationTest, PreallocationRefusalsAndBans)
{
    const QString pre = QStringLiteral("job command=preallocate book=1001 bday=") + TodayText()
                        + QStringLiteral(" optr=tom area=3 driver=12");
    // The repeated request after a ban differs from the first only by override=true.
    const QString over = QStringLiteral("job command=preallocate book=1001 bday=") + TodayText()
                         + QStringLiteral(" optr=tom override=true area=3 driver=12");
    const QString ban = QStringLiteral("confirm|Failed to Pre-Allocate job 1001 from Dandenong South\r%1\r"
                                       "Do you want to do this anyway?");
    // count tells the server how many matching requests to refuse. With 2, the first request and
    // the first override are both turned down.
    auto refuse = [this](const char *reason, int count) {
        return [this, reason, count](TdriverDetails &) {
            Control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"preallocate\" count=\"%1\" "
                                   "reason=\"%2\"/>")
                        .arg(count)
                        .arg(QString::fromLatin1(reason)));
        };
    };
    // A reason containing "banned" becomes a question, and each Yes sends the job again with
    // override=true; two refusals thus give pre, over, over. The match is case-sensitive: "Banned"
    // is reported as a plain refusal without a second try.
    const QList<RuleCase> cases = {
        {"a ban overridden", refuse("Driver 12 is banned from customer ACME", 1), Ready(0), {MsgResult::Yes}, true,
         {ban.arg("Driver 12 is banned from customer ACME")}, {pre, over}},
        {"two bans, both overridden", refuse("banned", 2), Ready(0), {MsgResult::Yes, MsgResult::Yes}, true,
         {ban.arg("banned"), ban.arg("banned")}, {pre, over, over}},
        {"a second ban declined", refuse("banned", 2), Ready(0), {MsgResult::Yes, MsgResult::No}, false,
         {ban.arg("banned"), ban.arg("banned")}, {pre, over}},
        {"capital B: plain refusal", refuse("Driver is Banned", 1), Ready(0), {}, false,
         {"refuse|Failed to Pre-Allocate job 1001 from Dandenong South\rDriver is Banned"}, {pre}},
        // No reply, a busy link and a reply without the job section are
        // said too, with what went wrong.
        {"no reply", [this](TdriverDetails &) { Control("<close module=\"despatch\" when=\"before\"/>"); }, Ready(0),
         {}, false, {"refuse|Failed to Pre-Allocate job 1001 from Dandenong South\rno reply from the server"}, {pre}},
        {"no job section",
         [this](TdriverDetails &) { Control("<reply module=\"despatch\"><qiv><other/></qiv></reply>"); }, Ready(0), {},
         false, {"refuse|Failed to Pre-Allocate job 1001 from Dandenong South\rthe server's reply has no \"job\" section"},
         {pre}},
        {"no STATUS", [this](TdriverDetails &) { Control("<refuse module=\"despatch\" form=\"nostatus\"/>"); }, Ready(0),
         {}, false,
         {"refuse|Failed to Pre-Allocate job 1001 from Dandenong South\rthe server's reply to \"job\" gave no status"},
         {pre}},
    };
    RunTable(cases, [](TListJob *j) { return DCPreallocate(12, j); });
    // Left by the last case of the table, so it changes if the cases are put in another order.
    EXPECT_EQ(DCLastError, QStringLiteral("the server's reply to \"job\" gave no status"));
    // a declined ban keeps the server's reason
    Fresh();
    // A known old value shows that the call really stored the new reason.
    DCLastError = QStringLiteral("old");
    // The setup is run by hand here, since this case is outside the table; it does not use the
    // driver it is given.
    refuse("banned", 1)(*DriverTable[12]);
    ScriptedMessageAnswerer answers{MsgResult::No};
    EXPECT_FALSE(DCPreallocate(12, Row(Job(Ready(0))).get()));
    EXPECT_EQ(DCLastError, QStringLiteral("banned"));
    // a busy link sends nothing and says so
    {
        Fresh();
        ScriptedMessageAnswerer said;
        // The flag is set by hand and put back straight after the call, before the checks, so the
        // link is usable again for whatever follows.
        FQivP->busy = true;
        EXPECT_FALSE(DCPreallocate(12, Row(Job(Ready(0))).get()));
        FQivP->busy = false;
        EXPECT_EQ(Boxes(said), QStringList{"refuse|Failed to Pre-Allocate job 1001 from Dandenong South\r"
                                           "the link to the server is busy"});
        EXPECT_TRUE(Sent().isEmpty());
    }
}

// ---- confirmation ----

TEST_F(AllocationTest, ConfirmationRepeatGuard)
{
    Fresh();
    PrefForceAllocation = true;  // the server accepts whoever the job is pre-allocated to
    // jobA and jobB differ in number for the same driver, and jobA13 is jobA's job given to driver
    // 13. Together they show that the guard looks at both the job and the driver.
    auto jobA = Row(Job(Ready(0)));
    auto jobB = Row(QStringLiteral("book=\"1002\" bday=\"%1\" driver=\"12\" sa=\"2\"").arg(TodayDayNumber()));
    // job A dropped on another driver (after a de-allocation, or a refusal)
    AddDriver(13, QStringLiteral("D13"));
    auto jobA13 = Row(Job(Ready(0)));
    jobA13->drno = 13;
    const QDateTime t0 = now;
    // Sets the clock to an offset from t0, not from the previous step, so the times in the table
    // are counted from the start of each case.
    auto at = [&](int ms) { now = t0.addMSecs(ms); };
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // Tells whether a request went out by counting them before and after. DCConfirm's own result
    // would not do, because it is also false for a confirmation that was sent and then refused.
    auto sends = [&](TListJob *job) {
        const int before = int(Sent().size());
        DCConfirm(job, false);
        return int(Sent().size()) > before;
    };
    // The guard holds back a repeat of the last job and driver for less than 5 seconds: 4999 ms is
    // held back and 5000 ms is sent. Only the last pair is remembered, so A, B, A sends three
    // times within 2 seconds. A clock set back also sends, otherwise a repeat could be blocked
    // until the clock caught up.
    const struct {
        const char *name;
        QList<std::pair<int, TListJob *>> steps;  // time in ms, job
        QList<bool> sent;
    } cases[] = {
        {"3 s apart", {{0, jobA.get()}, {3000, jobA.get()}}, {true, false}},
        {"4.999 s apart", {{0, jobA.get()}, {4999, jobA.get()}}, {true, false}},
        {"5 s apart", {{0, jobA.get()}, {5000, jobA.get()}}, {true, true}},
        {"A, B, A", {{0, jobA.get()}, {1000, jobB.get()}, {2000, jobA.get()}}, {true, true, true}},
        {"A to another driver 1 s later", {{0, jobA.get()}, {1000, jobA13.get()}}, {true, true}},
        {"A to 12, 13, 12", {{0, jobA.get()}, {1000, jobA13.get()}, {2000, jobA.get()}}, {true, true, true}},
        {"A to 12, 13, 13", {{0, jobA.get()}, {1000, jobA13.get()}, {2000, jobA13.get()}}, {true, true, false}},
        {"clock set back", {{0, jobA.get()}, {-60000, jobA.get()}}, {true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again at t0, so a pair remembered from the case before could swallow
        // its first step.
        ResetConfirmGuard();
        QList<bool> sent;
        for (const auto &s : c.steps) {
            at(s.first);
            sent << sends(s.second);
        }
        EXPECT_EQ(sent, c.sent);
    }
    // a failed send keeps the guard
    ResetConfirmGuard();
    at(0);
    Control("<close module=\"despatch\" when=\"before\"/>");
    // The call fails for want of a reply, yet the pair is remembered, so a second press one second
    // later sends nothing.
    EXPECT_FALSE(DCConfirm(jobA.get(), false));
    at(1000);
    EXPECT_FALSE(sends(jobA.get()));
    // a refused confirmation keeps the guard for its driver only
    ResetConfirmGuard();
    at(0);
    // The refused request did go out, so sends gives true. The same pair is then held back one
    // second later, while the same job for driver 13 goes through at once.
    Control("<refuse module=\"despatch\" element=\"job\" reason=\"Driver 12 is on a break\"/>");
    EXPECT_TRUE(sends(jobA.get()));
    at(1000);
    EXPECT_FALSE(sends(jobA.get()));
    EXPECT_TRUE(sends(jobA13.get()));
    // Cuts out the text between " driver=" and the next blank, which is the driver number of the
    // last request.
    EXPECT_EQ(Sent().last().section(QStringLiteral(" driver="), 1).section(QLatin1Char(' '), 0, 0), QStringLiteral("13"));
}

TEST_F(AllocationTest, ConfirmationOutcomes)
{
    QList<int> messaged, selected;
    // Called inside the command, after Fresh and just before DCConfirm. The lists are emptied each
    // time, so afterwards they hold only what the last case did.
    auto hooks = [&] {
        ShellServices.onSendMessageToDriver = [&](int drno) { messaged << drno; };
        ShellServices.onSelectDriver = [&](int drno) { selected << drno; };
        messaged.clear();
        selected.clear();
    };
    // The time is the pinned clock's 10:00. %1 is left open for the command, which is confirm,
    // confirmoroverride or override.
    const QString confirm = QStringLiteral("job command=%1 book=1001 bday=") + TodayText()
                            + QStringLiteral(" optr=tom area=3 driver=12 time=") + TodayAt(10, 0);
    const QString question = QStringLiteral("warn/yescancel|OVERRIDE ALLOCATE: Are you sure you want to override "
                                            "allocate job 1001 to driver 12?");
    // The true passed to DCConfirm asks for an override. The question appears only with
    // PrefWarnUserOnOverride on, and Cancel there sends nothing.
    const QList<RuleCase> cases = {
        {"override questioned, Cancel",
         [](TdriverDetails &) { PrefWarnUserOnOverride = true; }, Ready(0), {MsgResult::Cancel}, false, {question}, {}},
        {"override questioned, Yes", [](TdriverDetails &) { PrefWarnUserOnOverride = true; }, Ready(0),
         {MsgResult::Yes}, true, {question}, {confirm.arg("override")}},
        {"override without the question", {}, Ready(0), {}, true, {}, {confirm.arg("override")}},
    };
    RunTable(cases, [&](TListJob *j) {
        hooks();
        return DCConfirm(j, true);
    });
    // Reflects the last case alone: a successful override opens the message to driver 12.
    EXPECT_EQ(messaged, QList<int>{12});

    const QList<RuleCase> plain = {
        {"forced allocation, alert shown",
         [this](TdriverDetails &) {
             // With this setting the command sent is confirmoroverride in place of confirm.
             PrefForceAllocation = true;
             PrefAutoSelectDriverOnAllocate = true;
             // Adds an ALERT to an otherwise good reply. It is shown as information and the
             // allocation still succeeds.
             Control("<annotate module=\"despatch\" element=\"job\" command=\"confirmoroverride\" name=\"ALERT\" "
                     "value=\"Call the customer first\"/>");
         },
         Ready(0), {}, true, {"info|Call the customer first"}, {confirm.arg("confirmoroverride")}},
        {"refusal without ERROR",
         [this](TdriverDetails &) {
             PrefAutoSelectDriverOnAllocate = true;
             // The reply has a status but no error text, so the message quotes the status itself.
             Control("<reply module=\"despatch\"><qiv><job command=\"confirm\" STATUS=\"FAILED\"/></qiv></reply>");
         },
         Ready(0), {}, false, {"refuse|Failed to allocate job: the server answered \"FAILED\""}, {confirm.arg("confirm")}},
        {"refusal by the server",
         [this](TdriverDetails &) {
             Control("<refuse module=\"despatch\" element=\"job\" reason=\"Job 1001 is not pre-allocated to driver 12\"/>");
         },
         Ready(0), {}, false, {"refuse|Failed to allocate job: Job 1001 is not pre-allocated to driver 12"},
         {confirm.arg("confirm")}},
        {"no reply", [this](TdriverDetails &) {
             // Auto-select is on, so the driver is selected even though no reply came; only the
             // message to the driver depends on success.
             PrefAutoSelectDriverOnAllocate = true;
             Control("<close module=\"despatch\" when=\"before\"/>");
         },
         Ready(0), {}, false, {"refuse|Failed to allocate job: no reply from the server"}, {confirm.arg("confirm")}},
        {"checks refuse: nothing sent", [](TdriverDetails &d) { d.drfinish = Today() - 1; }, Ready(0), {}, false,
         {"refuse|Driver D12 Finished on " + Day(-1, "dd/MM/yy") + ", you can't allocate work to them" + Stays}, {}},
    };
    // One entry per case of plain, in the same order, so a new case needs an entry in both lists.
    // The message goes out only after the successful first case. The selection follows
    // PrefAutoSelectDriverOnAllocate, which is on in the first, second and fourth cases, and not
    // the outcome.
    const QList<QList<int>> expectMessaged = {{12}, {}, {}, {}, {}};
    const QList<QList<int>> expectSelected = {{12}, {12}, {}, {12}, {}};
    int i = 0;
    for (const RuleCase &c : plain) {
        // The cases are run one at a time because the hooks' lists have to be compared after each
        // of them.
        RunTable({c}, [&](TListJob *j) {
            hooks();
            return DCConfirm(j, false);
        });
        // compared as vectors: Qt's own comparison of two empty lists is undefined
        EXPECT_EQ(AsVector(messaged), AsVector(expectMessaged[i])) << c.name;
        EXPECT_EQ(AsVector(selected), AsVector(expectSelected[i])) << c.name;
        ++i;
    }
    // The last case is refused by the checks before anything is sent, so the error still comes
    // from the case before it.
    EXPECT_EQ(DCLastError, QStringLiteral("no reply from the server"));
}

} // namespace

// The client sites' job-modify dialogs against the demo site, opened through
// the modify entry and the set-time entries with the site's client code:
// Wyt's stop times, job times and override going out with the replace (and
// only after an accepted one), Daro's team times, completing without a start,
// and Jov's registrations published to the driver lists.
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"

#include "DayNumbers.h"
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "JobModifyFixture.h"
#include "LateCopy.h"
#include "QStringPrint.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMoveEvent>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <gtest/gtest.h>

namespace {

// Gives a date as the job requests and the jobtimerecords table hold it, so 8 June 2026 becomes
// 08062026. The stored booking writes its times year first, which is why some checks below format
// the date themselves.
QString DDMMYYYY(const QDate &d) { return d.toString(QStringLiteral("ddMMyyyy")); }

// Shared ground for the dialog tests: a demo server with the job lists running, and the
// process-wide client code and preferences saved before a test and put back after it. A test picks
// its client dialog by setting ClientCode before it opens a job.
class ClientJobModifyTest : public JobListsServerTest {
protected:
    void SetUp() override
    {
        // SetUp stops here when the base fixture fails, as the steps below work on the server and
        // lists it prepares.
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists();
        CollectRegoChanges(regos);
        ASSERT_TRUE(WaitForPushedLists());
        // A plain pointer to what the fixture's lists member holds. It has to come after
        // StartJobLists, and TearDown sets it back to null before the base fixture goes down.
        DListComms1 = lists.get();
        RegisterJobModify();
        // Leg changes finish at once, so that the tests need not sit through the box movement. The
        // test of the pace turns this off around a single click.
        TStepAnimation::Instant = true;
        savedClient = ClientCode;
        savedModPays = PrefTimeModPays;
        saved24 = Pref24Hour;
        // Drops the requests made while the lists started, so that the counts taken through Sent
        // cover what the test itself causes.
        server->clearRequests();
    }
    void TearDown() override
    {
        // The settings are plain globals that outlive the fixture, so a value left behind would
        // choose the dialog or the clock format of the next test. They go back first, then the
        // list pointer and the services, and the base teardown comes last.
        ClientCode = savedClient;
        PrefTimeModPays = savedModPays;
        Pref24Hour = saved24;
        TStepAnimation::Instant = false;
        DListComms1 = nullptr;
        ScreenServices.clear();
        CommandServices.clear();
        JobListsServerTest::TearDown();
    }
    // A list row with just enough to open a job: its booking number, today as its day and company
    // 2. A test that needs a different booked time sets time_b on the row itself. The caller owns
    // the row and must keep it until ModifyListJob returns.
    static std::unique_ptr<TListJob> Row(int book)
    {
        auto r = std::make_unique<TListJob>();
        r->book = book;
        r->bday = TodayDayNumber();
        r->company = 2;
        return r;
    }
    // The despatch requests holding `needle`.
    QStringList Sent(const QString &needle) const
    {
        // The result is a list of whole requests, so its size says how many were sent and not how
        // often the needle stands in them. Where that matters, as with the stop times, the test
        // counts inside the request as well.
        return RequestsHolding(*server, QStringLiteral("despatch"), needle);
    }
    QString Stored(int book) const { return StoredBooking(*server, book); }
    // Clicks near the left edge at half height, where the box itself is drawn. The middle of a
    // wide check box can lie beyond its label, and Qt takes no click there.
    static void Tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    QString savedClient;
    bool savedModPays = false, saved24 = false;
    // Filled by CollectRegoChanges with one text for a published change, made of the driver
    // number, the registration and the trailer registration, as in "12 TRK-204 TRL-07".
    QStringList regos;
};

// Follows one Wyt job through the whole save. Times and amounts are typed in the open dialog, OK
// sends them, the requests the server received are examined, and the job is opened a second time
// to see the values come back.
TEST_F(ClientJobModifyTest, WytSavesStopTimesJobTimesAndTheOverrideAfterTheReplace)
{
    ClientCode = QStringLiteral("wyt");
    Pref24Hour = true;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    auto row = Row(1600);
    // A TDateTime counts days, so 16.0 / 24 adds four in the afternoon. The row's bday is today
    // while time_b is yesterday, so finding yesterday in the Wytnote requests shows that the job
    // times are keyed by the booked time and not by bday.
    row->time_b = FromQDate(yesterday) + 16.0 / 24;
    ScriptedMessageAnswerer answers;
    // The driver must exist before ModifyListJob is called, because that call does not return
    // until the dialog has closed. An ASSERT inside the function leaves that function alone, and
    // the checks after the call still run.
    JobModDialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Wyt Transport Job Modify"));
        TClientJobPanel *p = d.clientPanel;
        ASSERT_TRUE(p);
        // The job-times record of the booked day.
        EXPECT_EQ(p->drTravelTime->text(), QStringLiteral("30"));
        EXPECT_EQ(p->cTotalTime->text(), QStringLiteral("45"));
        EXPECT_EQ(p->AllocatedDriverNumber->text(), QStringLiteral("12"));
        EXPECT_TRUE(p->btnShowRoute->isVisible());
        EXPECT_EQ(p->PULeave->text(), QStringLiteral("07:10"));
        EXPECT_EQ(d.Button10->text(), QStringLiteral("Change Advanced Time"));
        EXPECT_FALSE(d.Button11->isVisible());
        ExpectReadable(&d, QStringLiteral("jobmod-wyt"));
        SaveGrab(&d, QStringLiteral("jobmod-wyt"));

        TypeAndLeaveSettled(p->DELLeave, QStringLiteral("1430"));
        EXPECT_EQ(p->DELLeave->text(), QStringLiteral("14:30"));
        // A driver return of 15: the customer's return follows, the totals
        // become 45 and 60, and the time line of stop 1 is repriced.
        TypeAndLeaveSettled(p->drReturnTime, QStringLiteral("15"));
        // The driver's total is the travel time of 30 plus the return of 15, which makes 45. The
        // customer's total stood at 45 and grows by the same 15 to 60.
        EXPECT_EQ(p->cReturnTime->text(), QStringLiteral("15"));
        EXPECT_EQ(p->drTotalTime->text(), QStringLiteral("45"));
        EXPECT_EQ(p->cTotalTime->text(), QStringLiteral("60"));
        // Pricing is answered after the typing has returned, so the count is taken once the dialog
        // is idle. The single request found here is also the baseline for the check after the pay
        // is typed.
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(Sent(QStringLiteral("<pricepay")).size(), 1);

        // The override has to be ticked before the amounts are typed. It is what puts noreprice
        // and overridepay into the replace checked further down.
        Tick(d.man0);
        ASSERT_TRUE(d.man0->isChecked());
        // In the Wyt dialog the AmountInc column holds the driver's pay and AmountEx the
        // customer's charge. On the other client sites AmountInc is an amount of the charge.
        TypeAndLeaveSettled(d.AmountInc[0], QStringLiteral("200.00"));
        EXPECT_TRUE(p->margin->text().endsWith(QLatin1Char('%'))) << p->margin->text().toStdString();
        EXPECT_EQ(Sent(QStringLiteral("<pricepay")).size(), 1); // pay typed: no reprice
        TypeAndLeaveSettled(d.AmountEx[0], QStringLiteral("500.00"));
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();

    const QStringList loads = Sent(QStringLiteral("command=\"load\""));
    ASSERT_FALSE(loads.isEmpty());
    EXPECT_TRUE(loads.first().contains(QStringLiteral("<Wytnote book=\"1600\" bday=\"%1\"").arg(DDMMYYYY(yesterday))));
    const QStringList replaces = Sent(QStringLiteral("command=\"replace\""));
    ASSERT_EQ(replaces.size(), 1);
    const QString r = replaces.first();
    // These flags go with the ticked override: the server is told not to price the job again, so
    // the typed 500.00 survives. A Daro job saved without an override carries no noreprice.
    EXPECT_TRUE(r.contains(QStringLiteral("noreprice=\"true\"")));
    EXPECT_TRUE(r.contains(QStringLiteral("overridepay=\"true\"")));
    EXPECT_TRUE(r.contains(QStringLiteral("drserv=\"T2\"")));
    EXPECT_TRUE(r.contains(QStringLiteral("<Wytnote command=\"add\" book=\"1600\" bday=\"%1\"").arg(DDMMYYYY(yesterday))));
    EXPECT_TRUE(r.contains(QStringLiteral("drReturnTime=\"15\"")));
    const QStringList stops = Sent(QStringLiteral("<stoptime"));
    ASSERT_EQ(stops.size(), 1);
    // The pickup already showed a leaving time of 07:10, yet one stop time goes out, the one that
    // was typed. Stops are numbered from 0 in the request, so the delivery's leaving time carries
    // stopno 1.
    EXPECT_EQ(stops.first().count(QStringLiteral("<stoptime")), 1);
    EXPECT_TRUE(stops.first().contains(QStringLiteral("kind=\"leavestop\"")));
    EXPECT_TRUE(stops.first().contains(QStringLiteral("stopno=\"1\"")));
    // The booking stores money in cents, so the typed 500.00 is held as 50000.
    EXPECT_TRUE(Stored(1600).contains(QStringLiteral("fee=\"50000\""))) << Stored(1600).toStdString();

    // Opened again: the saved times come back.
    server->clearRequests();
    // The second driver serves the second opening of the same row. It closes the dialog with
    // reject, and ModifyListJob then returns false.
    JobModDialogDriver again([&](TFJobMod &d) {
        EXPECT_EQ(d.clientPanel->DELLeave->text(), QStringLiteral("14:30"));
        EXPECT_EQ(d.clientPanel->drReturnTime->text(), QStringLiteral("15"));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
}

// The job and its job times go in separate requests, so one can be taken while the other is
// refused. In each round the first OK meets the refusal and the second goes through, with the
// server's table read after both.
TEST_F(ClientJobModifyTest, WytJobTimesRefusedAreSaidAndTheDialogKeepsThemForASecondOK)
{
    ClientCode = QStringLiteral("wyt");
    Pref24Hour = true;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // Reads the return time straight from the server's table, so the check does not lean on what
    // the dialog shows. The day is the booked day, yesterday, as in the row's time_b.
    const QString held = QStringLiteral("SELECT drReturnTime FROM jobtimerecords WHERE book = 1600 AND bday = '%1'")
                             .arg(DDMMYYYY(yesterday));
    const QString saved = QStringLiteral("The job was saved but its job times were not.");
    // The job times refused in each form while the job itself is taken.
    struct Form { const char *refusal, *reason; };
    const Form forms[] = {
        // (The save reads no STATUS: a record answered without one, or not
        // answered, was kept.)
        {"status=\"LOCKED\" reason=\"Times locked\"", "Times locked"},
        {"form=\"commanderror\" reason=\"Times locked\"", "Times locked"},
    };
    // Keeps the typed values apart between rounds, since each round ends with its times stored.
    // The first round types 10 and 1410, the second 11 and 1411. The counter is raised on the
    // leave line, after the return time has read it.
    int round = 0;
    for (const Form &f : forms) {
        SCOPED_TRACE(f.refusal);
        const QString returnTime = QString::number(10 + round);
        const QString leave = QStringLiteral("14%1").arg(10 + round++);
        auto row = Row(1600);
        row->time_b = FromQDate(yesterday) + 16.0 / 24;
        const QString heldBefore = server->query(held).value(0).value(0);
        // Guards the later check that the refused value was not stored. If the table already held
        // the value about to be typed, that check would pass or fail for the wrong reason.
        ASSERT_NE(heldBefore, returnTime);
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        JobModDialogDriver driver([&](TFJobMod &d) {
            TClientJobPanel *p = d.clientPanel;
            ASSERT_TRUE(p);
            TypeAndLeaveSettled(p->DELLeave, leave);
            TypeAndLeaveSettled(p->drReturnTime, returnTime);
            ASSERT_TRUE(WaitIdle(d));
            // Set once the typing has settled and just before OK, so that the save is what meets
            // it. A refusal is used up by one request, which is why the second OK below passes
            // without anything being reset.
            ASSERT_TRUE(server->control(
                QStringLiteral("<refuse module=\"despatch\" element=\"Wytnote\" command=\"add\" %1/>")
                    .arg(QLatin1String(f.refusal))));
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            // Said once with the reason; the dialog stays open with what
            // was typed, so that OK can send the times again.
            ASSERT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(answers.last().text, saved + QStringLiteral("\r\n") + QLatin1String(f.reason));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(p->drReturnTime->text(), returnTime);
            // The server holds the job but not its times; the job's stop
            // times went with the job it took.
            EXPECT_EQ(server->query(held).value(0).value(0), heldBefore);
            // One replace has gone by now, and the count after the dialog has closed is two. The
            // second OK therefore sends the job again together with its times, not the times
            // alone.
            EXPECT_EQ(Sent(QStringLiteral("command=\"replace\"")).size(), 1);
            const QStringList stops = Sent(QStringLiteral("<stoptime"));
            ASSERT_EQ(stops.size(), 1);
            EXPECT_TRUE(stops.first().contains(QStringLiteral("kind=\"leavestop\"")));
            // The counter has already been raised when the dialog opens, so 1 means the first
            // round. The layout is the same in both, and one look at it is enough.
            if (round == 1)
                ExpectReadable(&d, QStringLiteral("jobmod-wyt-times-refused"));
            // OK again, not refused: the times are kept and the dialog closes.
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_TRUE(WaitClosed(d));
        });
        ScreenServices.ModifyListJob(row.get());
        EXPECT_EQ(answers.count(), 1);
        EXPECT_EQ(server->query(held).value(0).value(0), returnTime);
        EXPECT_EQ(Sent(QStringLiteral("command=\"replace\"")).size(), 2);
    }
}

// The three set-time entries share one signature, so a table of member pointers runs the same
// steps for each site. The dialog is taken to its second leg and then abandoned, so each entry
// must return false.
TEST_F(ClientJobModifyTest, SetTimeEntriesOpenEachSitesDialogOnItsSecondLeg)
{
    Pref24Hour = true;
    using Entry = bool (TScreenServices::*)(int, int, TDateTime &, TDateTime &, bool) const;
    const struct {
        const char *code;
        Entry entry;
        const char *caption;
    } sites[] = {{"wyt", &TScreenServices::ShowSetTimeWyt, "Wyt Transport Job Modify"},
                 {"daro", &TScreenServices::ShowSetTimeDaro, "Daro Job Modify"},
                 {"jov", &TScreenServices::ShowSetTimeJov, "Jov Job Modify"}};
    for (const auto &site : sites) {
        SCOPED_TRACE(site.code);
        ClientCode = QString::fromLatin1(site.code);
        // The entries take both times by reference. This test abandons the dialog and makes no
        // claim about them; the Daro completion test checks that they stay untouched.
        TDateTime from = 0, to = 0;
        JobModDialogDriver driver([&](TFJobMod &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromLatin1(site.caption));
            // Follows from the false passed as the entry's last argument, which asks for the times
            // without completing the job.
            EXPECT_FALSE(d.completeJob);
            QTest::mouseClick(d.Button2, Qt::LeftButton);
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(d.currentLeg(), 1);
            EXPECT_EQ(d.Code[0]->text(), QStringLiteral("T2"));
            // Not every client panel has this box, and the pointer is null where it is missing, so
            // it is tested before use.
            if (d.clientPanel->PUarrive) {
                EXPECT_EQ(d.clientPanel->PUarrive->text(), QString()); // stop 1 not reached yet
            }
            const QString name = QStringLiteral("jobmod-settime-%1-leg1").arg(QString::fromLatin1(site.code));
            ExpectReadable(&d, name);
            SaveGrab(&d, name);
            d.reject();
        });
        // The parentheses around the member access are needed, because a call binds tighter than
        // the .* operator.
        EXPECT_FALSE((ScreenServices.*site.entry)(1600, TodayDayNumber(), from, to, false));
    }
}

// Presses OK three times on one dialog: refused, refused behind a stray answer, then accepted. The
// arrival time typed at the start has to wait through both refusals and go out once, after the
// accepted replace.
TEST_F(ClientJobModifyTest, WytRefusedReplaceSendsNoStopTimeUntilItIsTaken)
{
    // On a "zandor" site the jobs of company RVQ open the Wyt dialog.
    ClientCode = QStringLiteral("zandor");
    // Entry 2 is changed because Row gives the job company 2. The table is global and the fixture
    // does not save it, so this test must put the old code back itself.
    const QString savedCode = CompanyCodes[2];
    CompanyCodes[2] = QStringLiteral("RVQ");
    struct Restore {
        QString code;
        // Runs when the test leaves its scope, also after a failed ASSERT, so the changed company
        // code cannot reach the next test.
        ~Restore() { CompanyCodes[2] = code; }
    } restore{savedCode};
    Pref24Hour = true;
    auto row = Row(1600);
    ScriptedMessageAnswerer answers;
    JobModDialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Wyt Transport Job Modify"));
        TypeAndLeaveSettled(d.clientPanel->PUarrive, QStringLiteral("0640"));
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"job\" command=\"replace\" status=\"FAILURE\" reason=\"Locked\"/>")));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
        // wrongly closed dialog or an early stop time the chance to show itself before the checks.
        QTest::qWait(100);
        EXPECT_TRUE(d.isVisible());
        // The reason follows a lone carriage return here, while the job times message puts it
        // after a carriage return and line feed. The texts are compared exactly, so the difference
        // matters.
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to modify job.\rLocked"));
        EXPECT_TRUE(Sent(QStringLiteral("<stoptime")).isEmpty());
        // Refused again, a late copy of an earlier answer ("SUCCESS") just
        // ahead of the refusal: the copy is not the save's answer.
        answers.clear();
        // The stray answer must be in place before the refusal is set and OK pressed, so that it
        // is the first thing the save meets. Taking it for the save's own answer would close the
        // dialog and let the stop time go.
        ASSERT_NO_FATAL_FAILURE(LeaveLateCopy(*server, *FQivP));
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"job\" command=\"replace\" status=\"FAILURE\" reason=\"Locked\"/>")));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QTest::qWait(100);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to modify job.\rLocked")});
        EXPECT_TRUE(Sent(QStringLiteral("<stoptime")).isEmpty());
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    const QStringList stops = Sent(QStringLiteral("<stoptime"));
    // A single request after three presses shows that the typed time was neither lost on a refusal
    // nor sent once for each press. Stop number 0 is the pickup.
    ASSERT_EQ(stops.size(), 1);
    EXPECT_TRUE(stops.first().contains(QStringLiteral("kind=\"arrivestop\"")));
    EXPECT_TRUE(stops.first().contains(QStringLiteral("stopno=\"0\"")));
}

TEST_F(ClientJobModifyTest, WytChangeAdvancedTimeRewritesThePickupNoteOfTheFirstStop)
{
    ClientCode = QStringLiteral("wyt");
    Pref24Hour = true;
    // 14.5 / 24 of a day is 14:30, the time expected in the rewritten note along with 08 Jun 26.
    const TDateTime newTime = FromQDate(QDate(2026, 6, 8)) + 14.5 / 24;
    TDateTime answer = 0;
    // Stands in for the screen that asks for the new time. It captures answer by reference, so the
    // same function first returns 0, which counts as cancelled, and later the new time. It fills
    // in the reason in both cases.
    ScreenServices.onChangeReadyTime = [&](int, int, TQivJob *, QString &reason) {
        reason = QStringLiteral("Customer asked");
        return answer;
    };
    auto row = Row(1601);
    ScriptedMessageAnswerer answers;
    JobModDialogDriver driver([&](TFJobMod &d) {
        const QString note = QStringLiteral("*** P/U 08:00 13 Dec 26 ***");
        QLineEdit *line = d.stopBoxes()[0]->edit[2];
        line->setText(note);
        d.stopBoxes()[1]->edit[2]->setText(note); // only the first stop's note follows
        QTest::mouseClick(d.Button10, Qt::LeftButton); // cancelled: nothing changes
        EXPECT_EQ(line->text(), note);
        EXPECT_FALSE(d.runningPrice);
        answer = newTime;
        QTest::mouseClick(d.Button10, Qt::LeftButton);
        EXPECT_EQ(line->text(), QStringLiteral("*** P/U 14:30 08 Jun 26 ***"));
        EXPECT_EQ(d.stopBoxes()[1]->edit[2]->text(), note);
        EXPECT_EQ(d.ReadyTime->text(), TimeStampText(newTime));
        // The flag is up as soon as the click returns, so changing the ready time starts a pricing
        // at once. After the cancelled click it was still down. OK is pressed when the pricing is
        // over.
        EXPECT_TRUE(d.runningPrice);
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    const QStringList replaces = Sent(QStringLiteral("command=\"replace\""));
    ASSERT_EQ(replaces.size(), 1);
    EXPECT_TRUE(replaces.first().contains(QStringLiteral("Changed the ready time of the job")));
    EXPECT_TRUE(replaces.first().contains(QStringLiteral("Customer asked")));
}

// Changes one team time and saves. The new time has to appear in the teamtimes request, in the
// replace and in the stored booking, and the minutes between start and finish become the quantity
// of the first line.
TEST_F(ClientJobModifyTest, DaroTeamTimesFillTheFirstLineAndGoBeforeTheReplace)
{
    ClientCode = QStringLiteral("daro");
    PrefTimeModPays = false;
    Pref24Hour = false;
    auto row = Row(1600);
    ScriptedMessageAnswerer answers;
    JobModDialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Daro Job Modify"));
        TClientJobPanel *p = d.clientPanel;
        ASSERT_TRUE(p && p->Edit11);
        EXPECT_EQ(p->Edit11->text(), QStringLiteral("07:00"));
        // The panel creates the break box for Jov and leaves the pointer null for Daro, which is
        // also why no break1 appears in the request.
        EXPECT_FALSE(p->Edit15);
        EXPECT_FALSE(d.Button10->isVisible());
        EXPECT_FALSE(d.Button12->isVisible());
        ExpectReadable(&d, QStringLiteral("jobmod-daro"));
        SaveGrab(&d, QStringLiteral("jobmod-daro"));
        TypeAndLeaveSettled(p->Edit12, QStringLiteral("1200"));
        EXPECT_EQ(p->Edit12->text(), QStringLiteral("12:00 pm"));
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    const QString today = DDMMYYYY(QDate::currentDate());
    const QStringList team = Sent(QStringLiteral("command=\"teamtimes\""));
    ASSERT_EQ(team.size(), 1);
    EXPECT_TRUE(team.first().contains(QStringLiteral("team1=\"%1\"").arg(today + QStringLiteral("1200"))));
    // The second team has no times. An empty TDateTime is zero, which is midnight on 30 December
    // 1899, and in day, month, year, hour and minute order that reads 301218990000.
    EXPECT_TRUE(team.first().contains(QStringLiteral("team2=\"301218990000\"")));
    EXPECT_FALSE(team.first().contains(QStringLiteral("break1")));
    const QStringList replaces = Sent(QStringLiteral("command=\"replace\""));
    ASSERT_EQ(replaces.size(), 1);
    EXPECT_FALSE(replaces.first().contains(QStringLiteral("noreprice")));
    EXPECT_FALSE(replaces.first().contains(QStringLiteral("drserv")));
    // The replace carries the team times just sent, not those the job was
    // loaded with, so it does not undo them.
    EXPECT_TRUE(replaces.first().contains(QStringLiteral("daro1=\"%1").arg(today + QStringLiteral("1200"))))
        << replaces.first().toStdString();
    const QString stored = Stored(1600);
    // The booking stores this time year first, unlike the request. The pattern leaves out the
    // closing quote, so whatever follows the minutes does not matter.
    EXPECT_TRUE(stored.contains(QStringLiteral("daro1=\"%1").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("1200"))))
        << stored.toStdString();
    // From 07:00, as loaded, to the typed 12:00 is five hours, or 300 minutes.
    EXPECT_TRUE(stored.contains(QStringLiteral("units=\"300\""))) << stored.toStdString();
}

// The team times' minutes are typed into the first line's quantity on the
// first leg, whatever the line is charged by, and its exit run (a fixed or an
// entered amount's quantity too, which the despatcher cannot type); on a
// later leg they reach only a line charged by time. Jov takes the break off.
TEST_F(ClientJobModifyTest, TeamTimesGoIntoTheFirstQuantityOnTheFirstLeg)
{
    PrefTimeModPays = false;
    Pref24Hour = true;
    struct Case {
        const char *client, *code;
        int leg;
        const char *breakTime;  // Jov's first break
        int minutes;            // the first line's quantity afterwards; 0: as it was
    };
    // All cases type 08:00 to 13:00, which is 300 minutes. Jov's break of 30 leaves 270. The first
    // case works on the second leg with a line that is not charged by time, so its quantity must
    // stay as it was.
    const Case cases[] = {
        {"daro", "STD", 1, nullptr, 0},
        {"daro", "STD", 0, nullptr, 300},
        {"jov", "MAN", 0, "30", 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.code + " leg " + std::to_string(c.leg));
        ClientCode = QLatin1String(c.client);
        auto row = Row(1600);
        ScriptedMessageAnswerer answers;
        JobModDialogDriver driver([&](TFJobMod &d) {
            TClientJobPanel *p = d.clientPanel;
            ASSERT_TRUE(p && p->Edit11);
            ASSERT_TRUE(WaitIdle(d));
            TypeAndLeaveSettled(d.Code[0], QLatin1String(c.code));
            ASSERT_TRUE(WaitIdle(d));
            TService *first = d.session.StopAt(1)->GetServNumber(0, false);
            ASSERT_TRUE(first);
            ASSERT_EQ(QString(first->Code), QLatin1String(c.code));
            // Shows that the line is not charged by time. A line with that basis would take the
            // minutes on the later leg too, and the first case would prove nothing.
            ASSERT_NE(first->basis, 'T');
            const Money before = first->qty;
            if (c.leg == 1) {
                QTest::mouseClick(d.Button2, Qt::LeftButton);
                ASSERT_TRUE(WaitIdle(d));
                ASSERT_EQ(d.currentLeg(), 1);
            }
            // Empties the other pair of time boxes where the job came with values, so that the
            // first pair and the break alone decide the expected minutes.
            for (QLineEdit *second : {p->Edit13, p->Edit14})
                if (!second->text().isEmpty()) {
                    TypeAndLeaveSettled(second, QString());
                    ASSERT_TRUE(WaitIdle(d));
                }
            if (c.breakTime) {
                ASSERT_TRUE(p->Edit15);
                TypeAndLeaveSettled(p->Edit15, QLatin1String(c.breakTime));
                ASSERT_TRUE(WaitIdle(d));
            }
            // An entered amount's quantity is shown, not typed.
            EXPECT_EQ(d.Qty[0]->isReadOnly(), first->basis == 'E');
            TypeAndLeaveSettled(p->Edit11, QStringLiteral("0800"));
            ASSERT_TRUE(WaitIdle(d));
            TypeAndLeaveSettled(p->Edit12, QStringLiteral("1300"));
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
            // The service is looked up again after the typing and pricing, so that the check does
            // not depend on the earlier pointer still being the line's current one.
            first = d.session.StopAt(1)->GetServNumber(0, false);
            ASSERT_TRUE(first);
            if (c.minutes == 0) {
                // The case with 0 minutes ends here without saving. The return leaves the driver's
                // function, and the test then expects ModifyListJob to give false for this case
                // and true for the others.
                EXPECT_EQ(first->qty, before);
                d.reject();
                return;
            }
            EXPECT_EQ(first->qty, Money(c.minutes));
            EXPECT_EQ(d.Qty[0]->text(), QStringLiteral("%1.00").arg(c.minutes));
            ExpectReadable(&d, QStringLiteral("jobmod-team-times-%1").arg(QLatin1String(c.client)));
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_TRUE(WaitClosed(d));
        });
        EXPECT_EQ(ScreenServices.ModifyListJob(row.get()), c.minutes != 0);
        if (c.minutes != 0) {
            EXPECT_EQ(StoredLines(Stored(1600), 1, {"code", "units"}).value(0),
                      QStringLiteral("%1 %2").arg(QLatin1String(c.code)).arg(c.minutes));
        }
    }
}

// Wyt with the override box ticked: an amount or a driver pay typed on a line
// that holds no service adds the line, and the job is saved with it.
TEST_F(ClientJobModifyTest, WytAmountOrPayTypedOnALineWithoutAServiceAddsTheLine)
{
    ClientCode = QStringLiteral("wyt");
    Pref24Hour = true;
    // The last column is the driver pay.
    const std::vector<AmountPastTheLines> cases = {
        {"ex on the next", &TFJobMod::AmountEx, 0, "40.00", 1},
        {"pay on the next", &TFJobMod::AmountInc, 0, "25.00", 2},
    };
    auto row = Row(1600);
    ScriptedMessageAnswerer answers;
    // Set by TypeAmountsPastTheLines and used as the position of the first added line: the typed
    // charge is on line held and the typed pay on the one after it. It lives outside the driver
    // because the stored lines are checked with it later.
    int held = 0;
    JobModDialogDriver driver([&](TFJobMod &d) {
        ASSERT_NO_FATAL_FAILURE(TypeAmountsPastTheLines(d, cases, &held));
        EXPECT_EQ(d.session.DropStop()->SServices[size_t(held)]->charge, Money(40));
        EXPECT_EQ(d.session.DropStop()->SServices[size_t(held + 1)]->dpay, Money(25));
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
        ExpectReadable(&d, QStringLiteral("jobmod-wyt-amount-on-empty-line"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    const QStringList lines = StoredLines(Stored(1600), 1);
    ASSERT_EQ(lines.size(), held + 2) << lines.join(QLatin1Char('|')).toStdString();
    // The fields are joined by blanks, and each text starts with one because the added lines have
    // no code. The charge of 40.00 is stored as 4000 cents, and the pay of 25.00 is the 2500 at
    // the end of the second line.
    EXPECT_EQ(lines.mid(held), (QStringList{QStringLiteral(" 4000 400 0"), QStringLiteral(" 0 0 2500")}));
}

// Daro's team times refused in a form once taken for done: said with the
// reason, no replace goes (it would write the times the server refused), the
// job keeps the times the server holds and the dialog stays for another OK.
TEST_F(ClientJobModifyTest, DaroTeamTimesRefusedAreSaidAndNoReplaceGoes)
{
    ClientCode = QStringLiteral("daro");
    PrefTimeModPays = false;
    Pref24Hour = false;
    // The typed time as the stored booking would write it, year first, for the check that the job
    // does not hold it beforehand.
    const QString typed = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("1315");
    struct Form { const char *refusal, *reason; };
    const Form forms[] = {
        // (The team times read no STATUS: an answer without one, or none,
        // kept them.)
        {"status=\"LOCKED\" reason=\"Times locked\"", "Times locked"},
        {"form=\"commanderror\" reason=\"Times locked\"", "Times locked"},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.refusal);
        auto row = Row(1600);
        // The whole stored booking is kept as text and compared after the refusal and again after
        // the dialog has closed, so a change to any part of it would show and not just one to the
        // times.
        const QString before = Stored(1600);
        ASSERT_FALSE(before.contains(QStringLiteral("daro1=\"%1").arg(typed)));
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        JobModDialogDriver driver([&](TFJobMod &d) {
            TClientJobPanel *p = d.clientPanel;
            ASSERT_TRUE(p && p->Edit12);
            TypeAndLeaveSettled(p->Edit12, QStringLiteral("1315"));
            ASSERT_TRUE(WaitIdle(d));
            ASSERT_TRUE(server->control(
                QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"teamtimes\" %1/>").arg(QLatin1String(f.refusal))));
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_EQ(answers.texts(),
                      QStringList{QStringLiteral("The team times were not saved.\r\n") + QLatin1String(f.reason)});
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(p->Edit12->text(), QStringLiteral("1:15 pm"));
            EXPECT_TRUE(Sent(QStringLiteral("command=\"replace\"")).isEmpty());
            EXPECT_EQ(Stored(1600), before);
            // The dialog is left without a second OK, so nothing is stored and both rounds can
            // type the same 1:15 pm. The counts below also show that closing sends neither request
            // again.
            d.reject();
        });
        ScreenServices.ModifyListJob(row.get());
        EXPECT_EQ(Sent(QStringLiteral("command=\"teamtimes\"")).size(), 1);
        EXPECT_TRUE(Sent(QStringLiteral("command=\"replace\"")).isEmpty());
        EXPECT_EQ(Stored(1600), before);
    }
}

// A new line of a fixed or an entered rate is one of its kind on every client
// site: the fixed one is priced for one (the server prices none at nothing),
// the entered one waits for its amount, and amount lines show their quantity
// to two places without taking it typed. The amount's hand-priced flag
// follows the colour of the box typed into.
TEST_F(ClientJobModifyTest, FixedAndEnteredRatesAreOneOfTheirKind)
{
    struct Case {
        const char *client;
        bool wyt;
    };
    for (const Case &c : {Case{"wyt", true}, Case{"daro", false}, Case{"jov", false}}) {
        SCOPED_TRACE(c.client);
        ClientCode = QLatin1String(c.client);
        auto row = Row(1600);
        ScriptedMessageAnswerer answers;
        JobModDialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitIdle(d));
            // The test needs an empty second line, since a code typed over an existing service
            // would be a change and not a new line.
            ASSERT_TRUE(d.Code[1]->text().isEmpty());
            TypeAndLeaveSettled(d.Code[1], QStringLiteral("STD"));
            // Checked before waiting for the price: the quantity of one is filled in when the code
            // box is left. The server's charge of 18.50 is looked at after the wait.
            EXPECT_EQ(d.Qty[1]->text(), QStringLiteral("1.00"));
            ASSERT_TRUE(WaitIdle(d));
            TService *fixed = d.session.DropStop()->GetServNumber(1, false);
            ASSERT_TRUE(fixed);
            EXPECT_EQ(fixed->qty, Money(1));
            EXPECT_EQ(fixed->charge, Money::FromCents(1850));
            EXPECT_EQ(d.AmountEx[1]->text(), MoneyText(Money::FromCents(1850)));
            EXPECT_EQ(d.Qty[1]->text(), QStringLiteral("1.00"));

            // An entered amount: "1.00", not typed, the amount box next, no pricing.
            ASSERT_TRUE(FocusBox(d.Code[2]));
            ASSERT_TRUE(WaitIdle(d)); // the quantity left above prices the job once more
            server->clearRequests();
            TypeAndLeaveSettled(d.Code[2], QStringLiteral("MAN"));
            // The box that takes the entered amount differs by site. Wyt uses AmountInc for the
            // driver's pay, so there the cursor goes to AmountEx.
            QLineEdit *amount = c.wyt ? d.AmountEx[2] : d.AmountInc[2];
            ASSERT_TRUE(WaitFor([&] { return amount->hasFocus(); }, 3000));
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(d.Qty[2]->text(), QStringLiteral("1.00"));
            EXPECT_TRUE(d.Qty[2]->isReadOnly());
            EXPECT_EQ(d.Qty[2]->focusPolicy(), Qt::NoFocus);
            EXPECT_EQ(d.session.DropStop()->GetServNumber(2, false)->qty, Money(1));
            EXPECT_TRUE(Sent(QStringLiteral("<pricepay")).isEmpty());
            // Prices can be asked for in two ways, by a pricepay in the despatch module or a QUOTE
            // in the booking module. Both must be absent for a line that still waits for its
            // amount.
            EXPECT_TRUE(RequestsHolding(*server, QStringLiteral("booking"), QStringLiteral("QUOTE")).isEmpty());
            // Leaving the code as it is keeps the line's quantity.
            d.session.DropStop()->GetServNumber(2, false)->qty = Money(3);
            // The quantity was set to 3 behind the dialog's back because 3 differs from the
            // default of one, so a reset would be seen. Typing the code in small letters still
            // counts as the same code.
            TypeAndLeaveSettled(d.Code[2], QStringLiteral("man"));
            EXPECT_EQ(d.session.DropStop()->GetServNumber(2, false)->qty, Money(3));
            if (!c.wyt) {
                // The flag is the colour of the inc box typed into.
                for (const bool green : {true, false}) {
                    d.AmountInc[2]->setStyleSheet(green ? QStringLiteral("background: #C0DCC0;") : QString());
                    // The two boxes get opposite colours, so the flag can match in both passes
                    // only if it is read from the inc box. The typed amounts, 11 and 12, differ so
                    // that the second pass is a real change.
                    d.AmountEx[2]->setStyleSheet(green ? QString() : QStringLiteral("background: #C0DCC0;"));
                    TypeAndLeaveSettled(d.AmountInc[2], green ? QStringLiteral("11") : QStringLiteral("12"));
                    EXPECT_EQ(d.session.DropStop()->GetServNumber(2, false)->f10, green);
                    ASSERT_TRUE(WaitIdle(d));
                }
            }
            ExpectReadable(&d, QStringLiteral("jobmod-lines-%1").arg(QLatin1String(c.client)));
            d.reject();
        });
        EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    }
}

// Each client dialog opens at its own size with everything inside it, and
// moves its stop boxes to the next leg at its own pace.
TEST_F(ClientJobModifyTest, EachClientDialogHasItsSizeAndItsPace)
{
    struct Step {
        int pixels, count;
    };
    struct Case {
        const char *client;
        QSize size;
        std::vector<Step> nextLeg;
    };
    // Both paces move a box 267 pixels to the left. Wyt takes 13 steps of 20 and 7 of 1. Daro and
    // Jov go 200, 60 and 15, which is 275, and then come back by 8, in 93 steps against Wyt's 20.
    const Case cases[] = {
        {"wyt", QSize(945, 625), {{-20, 13}, {-1, 7}}},
        {"daro", QSize(963, 485), {{-5, 40}, {-2, 30}, {-1, 15}, {1, 8}}},
        {"jov", QSize(963, 485), {{-5, 40}, {-2, 30}, {-1, 15}, {1, 8}}},
    };
    // A mover that records the steps a box takes.
    struct Steps : QObject {
        QList<int> dx;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Move) {
                auto *m = static_cast<QMoveEvent *>(e);
                dx << m->pos().x() - m->oldPos().x();
            }
            // Returning false lets the box handle the event as usual, so recording a step does not
            // change the movement.
            return false;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.client);
        ClientCode = QLatin1String(c.client);
        auto row = Row(1600);
        ScriptedMessageAnswerer answers;
        JobModDialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(d.size(), c.size);
            const QRect inside = d.rect();
            for (QWidget *w : d.findChildren<QWidget *>()) {
                // Hidden widgets and those in other windows do not count. The scroll box's
                // children, and their children in the next check, are skipped because scrolled
                // content may rightly lie outside the dialog.
                if (!w->isVisibleTo(&d) || w->parentWidget() == d.ScrollBox || w->window() != &d)
                    continue;
                if (w->parentWidget() && w->parentWidget()->parentWidget() == d.ScrollBox)
                    continue;
                // A widget's position is relative to its parent, so it is mapped to the dialog
                // before it is compared with the dialog's rectangle.
                const QRect at(w->mapTo(&d, QPoint(0, 0)), w->size());
                EXPECT_TRUE(inside.contains(at)) << w->objectName().toStdString() << " lies outside the dialog";
            }
            ASSERT_GE(d.stopBoxes().size(), 3u);
            QList<int> expected;
            for (const Step &s : c.nextLeg)
                for (int i = 0; i < s.count; ++i)
                    expected << s.pixels;
            Steps steps;
            QWidget *box = d.ScrollBox->findChildren<QGroupBox *>().value(0);
            ASSERT_TRUE(box);
            // Installed after the dialog has settled, so that moves made while it opened are not
            // taken for steps of the animation.
            box->installEventFilter(&steps);
            TStepAnimation::Instant = false;
            QTest::mouseClick(d.Button2, Qt::LeftButton);
            // Both conditions are needed: the animation must be over and the session must be on
            // the second leg. Just after the click, the first alone could hold before the movement
            // begins.
            ASSERT_TRUE(WaitFor([&] { return !d.Animating() && d.session.currentLeg == 1; }, 10000));
            TStepAnimation::Instant = true;
            box->removeEventFilter(&steps);
            // Compares the whole sequence, so the size, the order and the number of the steps must
            // agree and not just the distance covered.
            EXPECT_EQ(steps.dx, expected);
            d.reject();
        });
        EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    }
}

TEST_F(ClientJobModifyTest, DaroCompletingFromTheSetTimeEntryNeedsAStart)
{
    ClientCode = QStringLiteral("daro");
    ScriptedMessageAnswerer answers;
    // Two arbitrary values that the entry must hand back unchanged when the dialog is abandoned.
    // Starting from 0 would hide a reset.
    TDateTime from = 5, to = 6;
    JobModDialogDriver driver([&](TFJobMod &d) {
        EXPECT_TRUE(d.completeJob);
        EXPECT_TRUE(d.clientPanel->Edit11->text().isEmpty());
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(answers.last().text, QStringLiteral("You must enter a start and finish time on the job"));
        EXPECT_TRUE(Sent(QStringLiteral("command=\"replace\"")).isEmpty());
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ShowSetTimeDaro(1601, TodayDayNumber(), from, to, true));
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 6);
}

// OK is pressed twice because the first replace is refused. The registration must be sent once
// over both presses, while the replace goes twice. The change is then looked for in the pushed
// lists, in the stored driver record and in the local driver details.
TEST_F(ClientJobModifyTest, JovRegistrationIsPublishedOnceAndTheJobReplaced)
{
    ClientCode = QStringLiteral("jov");
    auto row = Row(1600);
    ScriptedMessageAnswerer answers;
    JobModDialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Jov Job Modify"));
        TClientJobPanel *p = d.clientPanel;
        ASSERT_TRUE(p && p->Rego);
        EXPECT_EQ(p->DriverNumber->text(), QStringLiteral("12"));
        EXPECT_EQ(p->TRego->text(), QStringLiteral("TRL-07"));
        EXPECT_EQ(p->Edit15->text(), QStringLiteral("30"));
        // Part of a registration in small letters is enough: on leaving the box, "trk-2" is
        // completed to TRK-204.
        TypeAndLeaveSettled(p->Rego, QStringLiteral("trk-2"));
        EXPECT_EQ(p->Rego->text(), QStringLiteral("TRK-204"));
        ExpectReadable(&d, QStringLiteral("jobmod-jov"));
        SaveGrab(&d, QStringLiteral("jobmod-jov"));
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"job\" command=\"replace\" status=\"FAILURE\" reason=\"Locked\"/>")));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QTest::qWait(100);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    const QStringList vehicle = Sent(QStringLiteral("<setvehicle"));
    ASSERT_EQ(vehicle.size(), 1);
    EXPECT_TRUE(vehicle.first().contains(
        QStringLiteral("<setvehicle command=\"setvehicle\" driver=\"12\" rego=\"TRK-204\" trego=\"TRL-07\"")));
    EXPECT_EQ(Sent(QStringLiteral("command=\"replace\"")).size(), 2);
    // The published change reaches the lists by its own way and can arrive after the dialog has
    // closed, so it is waited for.
    EXPECT_TRUE(WaitFor([&] { return regos.contains(QStringLiteral("12 TRK-204 TRL-07")); }))
        << regos.join('|').toStdString();
    const auto rec = server->query(QStringLiteral("SELECT record FROM drivers WHERE number=12"));
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_TRUE(rec[0][0].contains(QStringLiteral("dr_rego=\"TRK-204\"")));
    // The local details are checked where they exist. Without a handler or an entry for driver 12
    // this part is passed over, and the server's record above carries the check.
    if (TdriverDetails *dr = DriverListHandler ? DriverListHandler->GetDriverDetails(12) : nullptr) {
        EXPECT_EQ(QString(dr->drrego), QStringLiteral("TRK-204"));
    }
}

// A refused registration does not hold the job back, unlike Daro's refused team times. The
// despatcher is told the reason, and the same OK still sends the replace and closes the dialog.
TEST_F(ClientJobModifyTest, JovRefusedRegistrationIsSaidAndTheJobStillReplaced)
{
    ClientCode = QStringLiteral("jov");
    auto row = Row(1601);
    ScriptedMessageAnswerer answers;
    JobModDialogDriver driver([&](TFJobMod &d) {
        TClientJobPanel *p = d.clientPanel;
        EXPECT_EQ(p->TRego->text(), QStringLiteral("TR015"));
        TypeAndLeaveSettled(p->TRego, QStringLiteral("trl-1"));
        EXPECT_EQ(p->TRego->text(), QStringLiteral("TRL-11"));
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"setvehicle\" "
                                                   "command=\"setvehicle\" status=\"FAILED\" reason=\"No such truck\"/>")));
        // Completing is not asked here: times stay as they are.
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Failed to update driver with new rego number\rNo such truck"));
    EXPECT_EQ(Sent(QStringLiteral("command=\"replace\"")).size(), 1);
    // This is the text the lists would have recorded for driver 15 had the trailer change been
    // published. A refused change must not reach them.
    EXPECT_FALSE(regos.contains(QStringLiteral("15 ABC195 TRL-11")));
}

} // namespace

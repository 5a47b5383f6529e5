// Allocating manifests on the demo site: the builder's checks before the
// allocate dialog, the dialog's driver and start-time rules and its request,
// the "Allocated Manifests" panel (one request for every active manifest,
// the job grid's texts, drops and both de-allocations) and the optimisation
// request, each checked on the test server.
#include "DemoSeeds.h"
#include "FieldTyping.h"
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/AllocatedJobsGrid.h"
#include "screens/manifest/ManifestAllocation.h"
#include "screens/manifest/ManifestExports.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "platform/FilePicker.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "platform/XlsxRead.h"
#include "screens/manifest/TFManifestAllocate.h"
#include "screens/manifest/TFManifestBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QScrollBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sstream>

#include <gtest/gtest.h>

namespace {

// The tests drive the real manifest builder window against a test server and check three things:
// what the user is asked, what request goes out and what the server stores. A test usually puts
// available jobs on a manifest, chooses it in the combo box and runs an action, answering dialogs
// and messages through scripted helpers. The server's state outlives a single test, so manifests
// 5320 to 5323 carry jobs from one test to the next and the order of the tests matters.
// Preferences and window callbacks are globals, which SetUp or the test itself has to put back.
class ManifestAllocationTest : public MainWindowServerTest {
protected:
    // Opens the builder on a fresh main window and returns once its lists are filled, because Fill
    // takes its jobs from the visible ones. The base set-up is wrapped since a fatal assertion
    // there would otherwise only leave the base method and let this one run on.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // Emptied before the builder registers itself. Tests here leave callbacks in this global
        // that hold references to their own local variables.
        ScreenServices.clear();
        RegisterManifestBuilder();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        // These switches are global, so they are set to known values for every test; a test that
        // needs one on sets it after this point.
        ManTrackRtnJobs = false;
        HUBRouteEnabled = false;
        PrefManDriverStartTimeOnAlloc = false;
        PrefManSMSDriverStartEnabled = false;
        PrefManDisableDaysWorkedCheck = false;
        ScreenServices.ShowManifestBuilder();
        w = TFManifestBuilder::Instance();
        ASSERT_TRUE(w);
        ASSERT_TRUE(WaitFor([&] { return !w->lists.Filling(); }));
    }
    // Also runs when SetUp stopped at an assertion, so the window may still be null. Pending
    // events are handled before the base class tears its part down.
    void TearDown() override
    {
        if (w)
            w->close();
        QCoreApplication::processEvents();
        MainWindowServerTest::TearDown();
    }
    // Puts the first n available jobs on the manifest (which may hold jobs
    // of an earlier test: the server's state is the suite's) and waits for them.
    TListManifest *Fill(int manid, int n)
    {
        const TListManifest *before = w->lists.FindManifest(manid);
        // Jobs already there are counted so that the wait below looks for an increase of n and not
        // for a fixed total.
        const qsizetype had = before ? before->jobs.size() : 0;
        std::vector<std::shared_ptr<TListJob>> jobs;
        // The jobs are copied before the first is sent, because putting a job on a manifest can
        // change the visible list while it is being walked. With fewer than n jobs available the
        // loop stops early and the wait below fails.
        for (int i = 0; i < n && size_t(i) < w->lists.visibleManifestJobs.size(); ++i)
            jobs.push_back(CopyListJob(*w->lists.visibleManifestJobs[size_t(i)]));
        for (auto &j : jobs)
            EXPECT_TRUE(DCManifestJob(j.get(), manid, -1, 0));
        // The manifest is looked up again on each pass, since the server's push may have replaced
        // the object found before.
        EXPECT_TRUE(WaitFor([&] {
            const TListManifest *m = w->lists.FindManifest(manid);
            return m && m->jobs.size() == had + n;
        }));
        return w->lists.FindManifest(manid);
    }
    void Choose(int manid)
    {
        // A manifest that is not in the chooser gives index -1, which clears the selection. The
        // select handler is called directly because a change of index from code does not count as
        // a choice by the user.
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findData(manid));
        w->ComboBox1Select();
    }
    QString LastSent(const QString &part)
    {
        // Finds the latest despatch request that contains the given text. Tests clear the request
        // log first, so an empty result means that nothing of the kind was sent since.
        return LastRequestHolding(*server, QStringLiteral("despatch"), part);
    }
    QPushButton *Button(const char *name) { return w->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Allocates the chosen manifest to the driver through the dialog.
    void AllocateTo(int driver)
    {
        // The run is set up before the action because the dialog is modal: RunAction returns only
        // after the dialog has closed, and the script does its work in between. Leaving the driver
        // field is part of the script, as the driver is looked up then.
        DialogRun<TFManifestAllocate> run([&](TFManifestAllocate &d) {
            TypeAndLeaveSettled(d.DriverNumber, QString::number(driver));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Allocate Manifest"));
    }
    // Null until SetUp has opened the builder; TearDown relies on this.
    TFManifestBuilder *w = nullptr;
};

TEST_F(ManifestAllocationTest, ChecksBeforeTheDialogComeInOrder)
{
    // The messages below name these jobs, and every case but the first works on this manifest.
    TListManifest *m = Fill(5320, 2);
    ASSERT_TRUE(m);
    QStringList numbers;
    for (const auto &j : m->jobs)
        numbers << QString::number(j->book);
    // All the job numbers are listed, in the manifest's order, because the loop below gives every
    // job the same code.
    const QString notReady = QStringLiteral("Warning! Jobs ") + numbers.join(QStringLiteral(", "))
                             + QStringLiteral(" are not marked as ready to go by vemo\rAre you sure you want to "
                                              "allocate this manifest?\rIf you do this may break the Vemo system!");
    const QString redelivery = QStringLiteral("This manifest contains redelivery jobs for which the original job "
                                              "hasn\u2019t been returned yet.\rAre you sure you want to proceed with "
                                              "allocation?");
    // One row is a state of the jobs together with the exact messages it must bring and whether
    // the allocate dialog opens after them.
    struct Case {
        const char *name;
        int manid;
        const char *vemo;
        int rtnJob;
        bool rtnDone;
        bool track;
        QStringList asked;
        bool dialog;
    };
    // The code counts in either case of letters, and its question comes before the one on
    // redeliveries: in the last row both apply, but the answer No to the first ends the matter. An
    // unreturned redelivery is asked about only while tracking is on. Manifest 5321 must still be
    // empty here, so this test has to run before those that fill it.
    const Case cases[] = {
        {"empty manifest", 5321, "", 0, false, true,
         {QStringLiteral("You cannot allocate a manifest with no jobs in it")}, false},
        {"not ready, lower case", 5320, "nrtg", 0, false, true, {notReady}, false},
        {"redelivery tracked", 5320, "RTG", 77, false, true, {redelivery}, false},
        {"redelivery not tracked", 5320, "", 77, false, false, {}, true},
        {"redelivery returned", 5320, "", 77, true, true, {}, true},
        {"both, No at the first", 5320, "NRTG", 77, false, true, {notReady}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManTrackRtnJobs = c.track;
        // Written straight into the client's copies, so the server never sees these codes. All
        // three fields are set in each case, leaving nothing over from the case before.
        for (auto &j : m->jobs) {
            j->vemoCode = QString::fromLatin1(c.vemo);
            j->rtnJobNo = c.rtnJob;
            j->rtnJobComplete = c.rtnDone;
        }
        Choose(c.manid);
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        // Every question is answered No, so a case that asks anything must end without the dialog.
        answers.fallback = MsgResult::No;
        if (c.dialog) {
            // The dialog is cancelled at once; the case only has to prove that it opened and that
            // no allocation was sent.
            DialogRun<TFManifestAllocate> run([](TFManifestAllocate &d) { QTest::mouseClick(d.Cancel, Qt::LeftButton); });
            QTest::mouseClick(Button("Allocate Manifest"), Qt::LeftButton);
        } else {
            QTest::mouseClick(Button("Allocate Manifest"), Qt::LeftButton);
        }
        // Comparing the whole list checks the number and the order of the questions as well as
        // their wording.
        EXPECT_EQ(answers.texts(), c.asked);
        EXPECT_TRUE(LastSent(QStringLiteral("allocateManifest")).isEmpty());
        EXPECT_GE(w->ComboBox1->findData(c.manid), 0) << "the manifest stays in the chooser";
    }
}

TEST_F(ManifestAllocationTest, DialogRulesRequestAndChooser)
{
    PrefManDriverStartTimeOnAlloc = true;
    PrefManSMSDriverStartEnabled = true;
    PrefManSMSDriverStartChecked = true;
    TListManifest *m = Fill(5322, 2);
    ASSERT_TRUE(m);
    // Only the first job gets its own start time. The request must carry 830 for it and the
    // preference's default for a job without one, which the last check of this test looks for.
    m->jobs[0]->mandws = 830;
    // This note is what brings up the question about modified jobs when OK is clicked.
    m->man.note = QStringLiteral("Job 5 Removed from manifest");
    ASSERT_TRUE(DriverListHandler);
    TdriverDetails *finished = DriverListHandler->GetDriverDetails(3);
    TdriverDetails *tired = DriverListHandler->GetDriverDetails(4);
    ASSERT_TRUE(finished && tired);
    // The whole part of Now() is today's midnight, so the driver finished work yesterday and must
    // be turned away.
    finished->drfinish = std::floor(Now()) - 1;
    tired->drDaysWorked = 7;
    // The days worked become part of the name shown, whether or not the warning itself is switched
    // off.
    const QString tiredName = QString(tired->drname) + QStringLiteral("(worked 7 days)");
    Choose(5322);

    // Leaving the driver field, case by case; the dialog is then refused by
    // the server once and cancelled.
    server->control(QStringLiteral("<refuse element=\"manifest\" command=\"allocateManifest\" status=\"FAILED\" "
                                   "reason=\"Driver busy\"/>"));
    ScriptedMessageAnswerer answers;
    // The note's question therefore gets No unless a Yes is pushed for it, which is done just once
    // below.
    answers.fallback = MsgResult::No;
    bool shown = false;
    {
        // The refusal scripted above stays unused until the first allocation request goes out. The
        // earlier clicks on OK send none, so the order of the steps inside this script matters.
        DialogRun<TFManifestAllocate> run([&](TFManifestAllocate &d) {
            shown = true;
            EXPECT_EQ(d.height(), 287);
            EXPECT_TRUE(d.StartTimeSMS->isVisible() && d.StartTimeSMS->isChecked());
            // The count is only 2 if the manifest was empty before this test, so the other tests
            // that fill 5322 have to come later.
            EXPECT_EQ(d.totalStops->text(), QStringLiteral("2"));
            // A driver that is turned away leaves the name empty and keeps the focus in the field.
            // The warning about days worked only informs: driver 4 is accepted, and with the check
            // disabled he is accepted without a message.
            const struct {
                const char *typed;
                bool disable;
                QStringList asked;
                QString name;
                bool stays;
            } drivers[] = {
                {"99999", false, {QStringLiteral("Not a valid driver number")}, QString(), true},
                {"3", false, {QStringLiteral("Driver Finished Work on ") + DateText(finished->drfinish)}, QString(), true},
                {"4", false, {QStringLiteral("WARNING: We believe the driver has worked 7 days")}, tiredName, false},
                {"4", true, {}, tiredName, false},
            };
            for (const auto &c : drivers) {
                SCOPED_TRACE(c.typed);
                PrefManDisableDaysWorkedCheck = c.disable;
                answers.clear();
                TypeAndLeaveSettled(d.DriverNumber, QString::fromLatin1(c.typed));
                // Lets a queued change of focus take effect before the focus is checked.
                QCoreApplication::processEvents();
                EXPECT_EQ(answers.texts(), c.asked);
                EXPECT_EQ(d.driverName->text(), c.name);
                EXPECT_EQ(d.DriverNumber->hasFocus(), c.stays);
            }
            // The start time is asked for, then rewritten.
            answers.clear();
            // The driver is valid by now, so the missing start time is the one thing left to
            // complain about.
            QTest::mouseClick(d.OK, Qt::LeftButton);
            EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Please enter a start time")});
            // Three digits are read as hours and minutes: 730 becomes 07:30, and this is also the
            // form in which the request sends it.
            TypeAndLeaveSettled(d.StartTime, QStringLiteral("730"));
            EXPECT_EQ(d.StartTime->text(), QStringLiteral("07:30"));
            // The note's question: No sends nothing.
            answers.clear();
            server->clearRequests();
            QTest::mouseClick(d.OK, Qt::LeftButton);
            // Asserted before the first text is indexed; an empty list would otherwise be read out
            // of range.
            ASSERT_EQ(answers.count(), 1);
            EXPECT_TRUE(answers.texts()[0].startsWith(QStringLiteral("Warning! Jobs on this manifest were modified")));
            EXPECT_TRUE(LastSent(QStringLiteral("allocateManifest")).isEmpty());
            // Yes: refused by the server, the dialog stays open.
            answers.clear();
            answers.push(MsgResult::Yes);
            QTest::mouseClick(d.OK, Qt::LeftButton);
            // Entry 0 is the question about the modified jobs, entry 1 the server's refusal.
            // Reading with value() gives an empty text instead of a crash when the second message
            // is absent.
            EXPECT_EQ(answers.texts().value(1), QStringLiteral("E168MA Failed to allocate manifest Driver busy"));
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.Cancel, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Allocate Manifest"));
    }
    // The checks above run inside a callback. Without this flag the test would pass when the
    // dialog never opened.
    EXPECT_TRUE(shown);
    EXPECT_GE(w->ComboBox1->findData(5322), 0) << "a cancelled allocation keeps the manifest";
    // This is the request the server refused: the answer No sent nothing, and the dialog was
    // cancelled after the refusal.
    const QString sent = LastSent(QStringLiteral("allocateManifest"));
    const QString today = QString::number(DayNumber(Today()));
    // The attribute modsAccepted is the Yes to the note's question, and starttimeSMS is the ticked
    // box. The allocation date is sent as a day number.
    const QString head = QStringLiteral("<manifest command=\"allocateManifest\" user=\"sarah\" manid=\"5322\" driver=\"4\" "
                                        "allocationDate=\"%1\" modsAccepted=\"true\" starttime=\"07:30\" "
                                        "starttimeSMS=\"True\">")
                             .arg(today);
    EXPECT_TRUE(sent.contains(head)) << sent.toStdString();
    // The job has a start of its own but no finish, so the finish falls back to the default
    // preference.
    EXPECT_TRUE(sent.contains(QStringLiteral("<job book=\"%1\" bday=\"%2\" seq=\"%3\" dws=\"830\" dwf=\"%4\"/>")
                                  .arg(m->jobs[0]->book)
                                  .arg(m->jobs[0]->bday)
                                  .arg(m->jobs[0]->manseq)
                                  .arg(PrefManifestDefaultFinish)))
        << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("dws=\"%1\"").arg(PrefManifestDefaultStart)));
}

// Any STATUS but "SUCCESS", or a reply without the section, is said with the
// server's reason and keeps the dialog open and the manifest in the chooser,
// unallocated on the server.
TEST_F(ManifestAllocationTest, AnyAnswerButSuccessKeepsTheAllocationOpen)
{
    ASSERT_TRUE(Fill(5322, 1));
    Choose(5322);
    // Each row scripts one answer and gives the message expected for it. When the manifest section
    // is missing there is no reason to quote, so the client's own text stands in its place.
    const struct {
        const char *name;
        const char *control;
        const char *said;
    } cases[] = {
        {"ERROR", "<refuse element=\"manifest\" command=\"allocateManifest\" status=\"ERROR\" reason=\"Driver busy\"/>",
         "E168MA Failed to allocate manifest Driver busy"},
        {"LOCKED", "<refuse element=\"manifest\" command=\"allocateManifest\" status=\"LOCKED\" reason=\"In use\"/>",
         "E168MA Failed to allocate manifest In use"},
        {"another word", "<refuse element=\"manifest\" command=\"allocateManifest\" status=\"Pending\" reason=\"Try later\"/>",
         "E168MA Failed to allocate manifest Try later"},
        {"no section", "<reply module=\"despatch\"><qiv/></reply>",
         "E168MA Failed to allocate manifest the server's reply has no \"manifest\" section"},
        {"command ERROR", "<refuse element=\"manifest\" command=\"allocateManifest\" form=\"commanderror\" "
                          "reason=\"Driver busy\"/>",
         "E168MA Failed to allocate manifest Driver busy"},
    };
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    bool shown = false;
    {
        DialogRun<TFManifestAllocate> run([&](TFManifestAllocate &d) {
            shown = true;
            // Entered once, before the cases: the driver stays in the field as the dialog stays
            // open after each failure.
            TypeAndLeaveSettled(d.DriverNumber, QStringLiteral("2"));
            for (const auto &c : cases) {
                SCOPED_TRACE(c.name);
                // Set anew for each case, since one scripted answer serves one request and each
                // click on OK sends one.
                ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
                answers.clear();
                QTest::mouseClick(d.OK, Qt::LeftButton);
                // Exactly one message is expected, so neither the driver nor the manifest may
                // raise a question of its own here.
                EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.said)});
                EXPECT_EQ(answers.last().kind, MsgKind::Error);
                EXPECT_TRUE(d.isVisible());
            }
            ExpectReadable(&d, QStringLiteral("manifest-allocate-refused"));
            QTest::mouseClick(d.Cancel, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Allocate Manifest"));
    }
    EXPECT_TRUE(shown);
    EXPECT_GE(w->ComboBox1->findData(5322), 0) << "a refused allocation keeps the manifest";
    // Driver 0 with an empty allocation time is how an unallocated manifest is stored. A null
    // QString compares equal to an empty one.
    EXPECT_EQ(server->query(QStringLiteral("SELECT driver, a_time FROM manifests WHERE id=5322")),
              (QList<QStringList>{{QStringLiteral("0"), QString()}}));
}

TEST_F(ManifestAllocationTest, AllocatedManifestsPanel)
{
    // Two manifests allocated: 5322 to driver 2 and 5321 to 4.
    TListManifest *first = Fill(5322, 2);
    ASSERT_TRUE(first);
    const int count = int(first->jobs.size());
    // Copied now, because the allocation takes the manifest out of the builder's lists and the
    // pointer must not be relied on after that.
    const int book0 = first->jobs[0]->book, book1 = first->jobs[1]->book, bday0 = first->jobs[0]->bday;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    Choose(5322);
    AllocateTo(2);
    EXPECT_LT(w->ComboBox1->findData(5322), 0) << "the allocated manifest leaves the chooser";
    // With its manifest gone, the chooser moves to its last entry.
    EXPECT_EQ(w->ComboBox1->currentIndex(), w->ComboBox1->count() - 1);
    EXPECT_EQ(server->query(QStringLiteral("SELECT driver, a_optr FROM manifests WHERE id=5322")),
              (QList<QStringList>{{QStringLiteral("2"), QStringLiteral("sarah")}}));
    Fill(5321, 1);
    Choose(5321);
    AllocateTo(4);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    // Both allocations are back on the pushed list before "Load" reads it.
    ASSERT_TRUE(WaitFor([&] {
        // All the jobs of 5322 must have arrived with driver and allocation time. For 5321 one is
        // enough, since it may hold more jobs than the one added here. The shared list is read
        // under its lock.
        int n = 0, other = 0;
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        for (const auto &j : JobListHandler->_activeJobList) {
            n += j->manid == 5322 && j->drno == 2 && j->time_a != 0 ? 1 : 0;
            other += j->manid == 5321 && j->drno == 4 && j->time_a != 0 ? 1 : 0;
        }
        return n == count && other >= 1;
    }));

    // "Load" with one manifest's section refused, in each form: said with
    // the reason, and only the manifest the server gave is listed.
    w->btnAllocatedClick();
    // The refusal is aimed at the second manifest section of the reply, so the first one is still
    // answered and must be the only one listed. The last form gives no reason, and the client's
    // own text is shown instead.
    const struct {
        const char *form, *reason;
    } refusals[] = {
        {"status=\"LOCKED\" reason=\"Manifest in use\"", "Manifest in use"},
        {"form=\"commanderror\" reason=\"Manifest in use\"", "Manifest in use"},
        {"form=\"nosection\"", "the server's reply has no \"manifest\" section"},
    };
    for (const auto &f : refusals) {
        SCOPED_TRACE(f.form);
        answers.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"manifest\" command=\"listManifest\" "
                                                   "nth=\"2\" %1/>").arg(QLatin1String(f.form))));
        QTest::mouseClick(w->btnLoad, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The list of allocated manifests could not be read.\r\n")
                                               + QLatin1String(f.reason)});
        EXPECT_EQ(w->aManifests.size(), 1u);
        EXPECT_EQ(w->activeManifests->rowCount(), 1);
        // Clears the scripted refusal so that it cannot reach the next load.
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    // The sections read no STATUS: answered without it, every manifest is
    // listed and nothing said.
    answers.clear();
    ASSERT_TRUE(server->control(
        QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"listManifest\"/>")));
    QTest::mouseClick(w->btnLoad, Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{});
    EXPECT_EQ(w->aManifests.size(), 2u);
    answers.clear();
    // "Load": one request naming each manifest once.
    server->clearRequests();
    // The counts below prove that the manifests share one request and that a manifest with several
    // jobs is not asked for repeatedly.
    QTest::mouseClick(w->btnLoad, Qt::LeftButton);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text.count(QStringLiteral("manifestID=\"5322\"")), 1);
    EXPECT_EQ(sent[0].text.count(QStringLiteral("manifestID=\"5321\"")), 1);
    ASSERT_EQ(w->aManifests.size(), 2u);
    int row = 0;
    // The order in which the server lists the manifests is not assumed. If 5322 is absent, row
    // ends at 2 and the assertion stops the test before it is used as an index.
    for (; row < 2 && w->aManifests[size_t(row)]->man.manid != 5322; ++row) {
    }
    ASSERT_LT(row, 2);
    const tman &man = w->aManifests[size_t(row)]->man;
    // The last four digits of a day number are month and day: 1261214 gives day 14 and month 12,
    // shown as 14/12.
    const int day = man.manDate % 100, month = man.manDate / 100 % 100;
    EXPECT_EQ(w->activeManifests->item(row, 0)->text(), QStringLiteral("1062 %1/%2").arg(day).arg(month));
    EXPECT_TRUE(w->activeManifests->item(row, 1)->text().startsWith(QStringLiteral("2 ")));
    // Making a row current chooses its manifest and fills the job grid beside it.
    w->activeManifests->setCurrentCell(row, 0);
    EXPECT_EQ(w->selectedManifest, 5322);
    ASSERT_EQ(w->allocatedJobs->rowCount(), count);

    // Grid texts by the column options.
    struct Opt {
        bool both, sms;
        int column;
        const char *title;
    };
    // SetUp does not reset these two preferences, so the site's values are kept here and put back
    // after the loop.
    const bool siteBoth = PrefManShowSMSandOwnNumber, siteSms = PrefManShowSMSNumber;
    // The same position can carry different data. Column 4 is "Own No" by default and "SMS Number"
    // when both numbers are shown; with both options on, "SMS Number" is in column 5, and with
    // both off it is out at column 15.
    const Opt opts[] = {{false, false, 3, "Cust"}, {false, false, 4, "Own No"}, {true, false, 4, "SMS Number"},
                        {true, true, 5, "SMS Number"}, {false, false, 15, "SMS Number"}};
    for (const Opt &o : opts) {
        PrefManShowSMSandOwnNumber = o.both;
        PrefManShowSMSNumber = o.sms;
        EXPECT_EQ(AllocatedJobTitle(AllocatedLogicalColumn(o.column)), QString::fromLatin1(o.title))
            << o.both << o.sms << o.column;
    }
    PrefManShowSMSandOwnNumber = siteBoth;
    PrefManShowSMSNumber = siteSms;
    // Draws the grid again under the restored options, so the cells read next are in their usual
    // columns.
    ShowAllocatedJobs(*w);
    EXPECT_EQ(w->allocatedJobs->item(0, 1)->text(), QString::number(book0));
    EXPECT_EQ(w->allocatedJobs->item(0, 2)->text(), DayNumberShortText(bday0));
    // A long reference (the demo's "CC-100 Workshop") shows whole.
    const QString ref2 = w->aManifests[size_t(row)]->man.manJobs[0]->ref2;
    // Changed in the client's copy only, and restored after the check so that later steps see the
    // real reference.
    w->aManifests[size_t(row)]->man.manJobs[0]->ref2 = QStringLiteral("CC-100 Workshop Deliveries");
    ShowAllocatedJobs(*w);
    // CutCells names the cells whose text does not fit, so an empty result means that every text
    // is whole.
    EXPECT_EQ(CutCells(w->allocatedJobs).join(QStringLiteral("; ")).toStdString(), "");
    w->aManifests[size_t(row)]->man.manJobs[0]->ref2 = ref2;
    ShowAllocatedJobs(*w);

    // Selecting a job names it on "Deallocate".
    w->allocatedJobs->setCurrentCell(1, 1);
    EXPECT_EQ(Button("Deallocate")->text(), QStringLiteral("Deallocate Job %1").arg(book1));
    EXPECT_TRUE(Button("Deallocate")->isEnabled());

    // Painting: the selected row in blue; while a job is dragged over the
    // grid, a bar above the aimed row, or below the last row when the
    // pointer is past it, and none on a completed job.
    using Bar = TAllocatedDropBar;
    // Drag positions count from 1: 0 means no drag, and count + 1 means past the last row. The bar
    // belongs to the selected row alone, so row 3 gets none while row 2 is current, and a
    // completed job gets none wherever the pointer is.
    const struct {
        int drag, row, current;
        bool completed;
        Bar bar;
    } bars[] = {{0, 2, 2, false, Bar::None},          {2, 2, 2, false, Bar::Before},
                {2, 3, 2, false, Bar::None},          {count + 1, count, count, false, Bar::After},
                {count + 1, count, count, true, Bar::None}, {2, 2, 2, true, Bar::None}};
    for (const auto &b : bars)
        EXPECT_EQ(AllocatedDropBar(b.drag, b.row, b.current, b.completed), b.bar) << b.drag << " " << b.row;
    w->show();
    // Reads one pixel near the cell's left edge, 4 pixels below its top or above its bottom, which
    // tells a bar above the row from one below it. Rendering the viewport anew for each call picks
    // up a dragdroprow changed just before.
    auto pixel = [&](int row, int column, bool bottom) {
        const QRect cell = w->allocatedJobs->visualRect(w->allocatedJobs->model()->index(row, column));
        const QImage shot = w->allocatedJobs->viewport()->grab().toImage();
        return shot.pixelColor(cell.left() + 2, bottom ? cell.bottom() - 4 : cell.top() + 4);
    };
    w->dragdroprow = 0;
    w->allocatedJobs->viewport()->update();
    EXPECT_EQ(pixel(1, 0, false), QColor(61, 149, 255));
    // Position 2 is grid row 1, the row read by the two checks that follow: black at its top and
    // not at its bottom.
    w->dragdroprow = 2;  // the pointer on the selected row: before it
    EXPECT_EQ(pixel(1, 0, false), QColor(Qt::black));
    EXPECT_NE(pixel(1, 0, true), QColor(Qt::black));
    // The last row has to be the current one, since the bar is painted on the current row only.
    w->allocatedJobs->setCurrentCell(count - 1, 1);
    w->dragdroprow = count + 1;  // past the last row: after it
    EXPECT_EQ(pixel(count - 1, 0, true), QColor(Qt::black));
    // Ends the imitated drag and selects the second job again before the drops.
    w->dragdroprow = 0;
    w->allocatedJobs->setCurrentCell(1, 1);

    // Drops: on the second row (position 1), below the last row (appended),
    // and on a completed job (nothing sent).
    auto drop = [&](int at) {
        TDragDrop d;
        d.fromMUnalloc = true;
        d.SetLj(w->lists.visibleManifestJobs[0].get());
        const int book = w->lists.visibleManifestJobs[0]->book;
        // Cleared for each drop, so an empty LastSent afterwards proves that this drop sent
        // nothing.
        server->clearRequests();
        DropOnAllocatedJobs(*w, at, &d);
        return book;
    };
    int dropped = drop(1);
    QString put = LastSent(QStringLiteral("manifestmanifest"));
    EXPECT_TRUE(put.contains(QStringLiteral("book=\"%1\"").arg(dropped)));
    EXPECT_TRUE(put.contains(QStringLiteral("manifestid=\"5322\""))) << put.toStdString();
    // The manifest already has a driver, so the job is sent with that driver too.
    EXPECT_TRUE(put.contains(QStringLiteral("driver=\"2\""))) << put.toStdString();
    EXPECT_EQ(w->allocatedJobs->rowCount(), count + 1);
    EXPECT_EQ(w->allocatedJobs->item(1, 1)->text(), QString::number(dropped)) << "put before the second job";
    dropped = drop(-1);
    EXPECT_FALSE(LastSent(QStringLiteral("manifestmanifest")).isEmpty());
    // Looked up anew after the drops instead of using the earlier row, as the loaded list may have
    // changed.
    TListManifest *held = nullptr;
    for (auto &h : w->aManifests)
        if (h->man.manid == 5322)
            held = h.get();
    ASSERT_TRUE(held);
    // A completion time marks the first job as done. It is set in the client only and cleared
    // again after the drop, so the job can be de-allocated below.
    held->man.manJobs[0]->time_c = Now();
    drop(0);
    EXPECT_TRUE(LastSent(QStringLiteral("manifestmanifest")).isEmpty()) << "no drop on a completed job";
    held->man.manJobs[0]->time_c = 0;

    // De-allocating one job, then the whole manifest.
    answers.clear();
    w->allocatedJobs->setCurrentCell(0, 1);
    // Read before the click, because a de-allocated job is no longer at the head of the list
    // afterwards.
    const int firstBook = held->man.manJobs[0]->book, firstDay = held->man.manJobs[0]->bday;
    server->clearRequests();
    QTest::mouseClick(Button("Deallocate"), Qt::LeftButton);
    // The question comes first; the fallback answer Yes then lets the request go out.
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("Are you sure you want to deallocate\rjob %1 for %2 from the manifest")
                                            .arg(firstBook)
                                            .arg(DayNumberShortText(firstDay)));
    EXPECT_TRUE(LastSent(QStringLiteral("deallocateManifestJob"))
                    .contains(QStringLiteral("user=\"sarah\" manid=\"5322\" driver=\"2\" booking=\"%1\" bday=\"%2\"")
                                  .arg(firstBook)
                                  .arg(firstDay)));
    answers.clear();
    // Acts on the manifest chosen in the left grid and so needs no selected job.
    QTest::mouseClick(Button("Deallocate Manifest"), Qt::LeftButton);
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("Are you sure you want to un-allocate manifest East run?"));
    EXPECT_EQ(server->query(QStringLiteral("SELECT driver, a_time FROM manifests WHERE id=5322")),
              (QList<QStringList>{{QStringLiteral("0"), QString()}}));
    // "Load" takes its manifests from the pushed job list, so loading before the jobs have lost
    // their allocation time could bring 5322 back.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        for (const auto &j : JobListHandler->_activeJobList)
            if (j->manid == 5322 && j->time_a != 0)
                return false;
        return true;
    }));
    QTest::mouseClick(w->btnLoad, Qt::LeftButton);
    ASSERT_EQ(w->aManifests.size(), 1u);
    EXPECT_EQ(w->aManifests[0]->man.manid, 5321);

    // A refused de-allocation names the reason, whatever its STATUS; the
    // manifest stays allocated.
    for (const char *status : {"FAILED", "LOCKED", "ERROR"}) {
        SCOPED_TRACE(status);
        // Chosen again for each case, as the button works on the current manifest.
        w->activeManifests->setCurrentCell(0, 0);
        answers.clear();
        server->control(QStringLiteral("<refuse element=\"manifest\" command=\"deallocateManifest\" status=\"%1\" "
                                       "reason=\"Manifest started\"/>")
                            .arg(QLatin1String(status)));
        QTest::mouseClick(Button("Deallocate Manifest"), Qt::LeftButton);
        EXPECT_EQ(answers.texts().value(1), QStringLiteral("Failed to deallocate manifest Manifest started"));
        EXPECT_EQ(server->query(QStringLiteral("SELECT driver FROM manifests WHERE id=5321")),
                  (QList<QStringList>{{QStringLiteral("4")}}));
        ASSERT_EQ(w->aManifests.size(), 1u);
        EXPECT_EQ(w->aManifests[0]->man.manid, 5321);
    }

    w->resize(1500, 860);
    ExpectReadable(w, QStringLiteral("manifest-builder-allocated"));

    // The de-allocation reads its answer's presence and a refusing STATUS
    // only: one answered without STATUS is done, nothing said but the
    // question.
    w->activeManifests->setCurrentCell(0, 0);
    answers.clear();
    server->control(
        QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"deallocateManifest\"/>"));
    QTest::mouseClick(Button("Deallocate Manifest"), Qt::LeftButton);
    // One message means the question alone; a second would be a failure report.
    EXPECT_EQ(answers.texts().size(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(server->query(QStringLiteral("SELECT driver FROM manifests WHERE id=5321")),
              (QList<QStringList>{{QStringLiteral("0")}}));
}

// The "Allocated Manifests" page takes the whole upper half: its heading sits
// just under the mode bar, with no blank band above it, and "New Manifests"
// brings the current manifest back in the same room.
TEST_F(ManifestAllocationTest, TheAllocatedPageFillsTheUpperHalf)
{
    w->resize(1500, 860);
    QApplication::processEvents();
    QTest::mouseClick(w->btnAllocated, Qt::LeftButton);
    QApplication::processEvents();
    QLabel *heading = nullptr;
    // The heading is found by its caption, so changing that text in the window makes the next
    // assertion fail.
    for (QLabel *l : w->AllocatedPanel->findChildren<QLabel *>())
        if (l->text() == QLatin1String("Currently Active Manifests"))
            heading = l;
    ASSERT_TRUE(heading);
    ASSERT_TRUE(heading->isVisible());
    ASSERT_FALSE(w->currentManifest->isVisible());
    const int barBottom = w->btnAllocated->parentWidget()->geometry().bottom();
    const int headingTop = heading->mapTo(w, QPoint(0, 0)).y();
    // The limit of 24 pixels leaves room for normal margins but not for an empty band.
    EXPECT_LE(headingTop - barBottom, 24) << "blank band above the heading: " << headingTop - barBottom << " px";
    // The grids take the room down to the splitter.
    const QWidget *half = w->AllocatedPanel->parentWidget();
    // Both bottoms are mapped to the window, because the grid and the panel's parent have
    // different coordinate origins. The 80 pixels allow for what sits below the grid.
    const int halfBottom = half->mapTo(w, QPoint(0, half->height())).y();
    const int gridBottom = w->activeManifests->mapTo(w, QPoint(0, w->activeManifests->height())).y();
    EXPECT_GE(gridBottom, halfBottom - 80) << "grid ends " << halfBottom - gridBottom << " px above the half's end";
    ExpectReadable(w, QStringLiteral("manifest-builder-allocated-page"));

    // Going back must hide the allocated page and put the chooser just as close under the bar.
    QTest::mouseClick(w->btnNew, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(heading->isVisible());
    ASSERT_TRUE(w->currentManifest->isVisible());
    EXPECT_LE(w->ComboBox1->mapTo(w, QPoint(0, 0)).y() - barBottom, 24);
}

// "Currently Active Manifests" shows each driver's number and name on one
// line, whole, with the demo's names and with a long one: the grid is as wide
// as its columns and they as wide as their texts.
TEST_F(ManifestAllocationTest, ActiveManifestsShowEachDriverWholeOnOneLine)
{
    Fill(5322, 1);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    Choose(5322);
    AllocateTo(2);
    // The allocation has to be on the pushed list before "Load", or the manifest would not be
    // listed.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        for (const auto &j : JobListHandler->_activeJobList)
            if (j->manid == 5322 && j->drno == 2 && j->time_a != 0)
                return true;
        return false;
    }));
    TdriverDetails *driver = DriverListHandler->GetDriverDetails(2);
    ASSERT_TRUE(driver);
    // Kept as a copy, because the driver's details are shared and the name in them is replaced in
    // the loop.
    const QString demoName = driver->drname.str();
    w->resize(1592, 945);
    QTest::mouseClick(w->btnAllocated, Qt::LeftButton);
    QTableWidget *g = w->activeManifests;
    for (const QString &name : {demoName, QStringLiteral("Bartholomew Fitzgerald-Montgomery")}) {
        SCOPED_TRACE(name.toStdString());
        // Changed in the driver's details, not in the grid, so the next load must take the text
        // and the column width from there.
        driver->drname = name;
        QTest::mouseClick(w->btnLoad, Qt::LeftButton);
        QApplication::processEvents();
        int row = -1;
        // The row is searched for after each load, as its place in the list is not fixed.
        for (size_t i = 0; i < w->aManifests.size(); ++i)
            if (w->aManifests[i]->man.manid == 5322)
                row = int(i);
        ASSERT_GE(row, 0);
        ASSERT_EQ(g->item(row, 1)->text(), QStringLiteral("2 ") + name);
        for (int c = 0; c < 2; ++c) {
            for (int r = 0; r < g->rowCount(); ++r) {
                const QModelIndex at = g->model()->index(r, c);
                // The delegate is asked how much width the text wants, using the grid's own font,
                // and the column must give at least that. This finds a cut text without comparing
                // pixels.
                QStyleOptionViewItem o;
                o.initFrom(g->viewport());
                o.font = g->font();
                o.fontMetrics = g->fontMetrics();
                const int wants = g->itemDelegateForIndex(at)->sizeHint(o, at).width();
                EXPECT_GE(g->columnWidth(c), wants) << "cut: " << at.data().toString().toStdString();
            }
            // Wide columns alone are not enough: the right edge of each must also lie within the
            // visible part of the grid.
            EXPECT_LE(g->columnViewportPosition(c) + g->columnWidth(c), g->viewport()->width())
                << "column " << c << " runs past the grid's edge";
        }
        // One line a row: the row keeps its height, the text no fold.
        EXPECT_FALSE(g->wordWrap());
        // A row taller than the default height would mean that the name had been folded onto a
        // second line.
        EXPECT_EQ(g->rowHeight(row), g->verticalHeader()->defaultSectionSize());
        // The job grid beside it keeps the rest of the panel.
        EXPECT_GT(w->allocatedJobs->width(), w->AllocatedPanel->width() / 2);
    }
    ExpectReadable(w, QStringLiteral("manifest-builder-active-long-name"));
    // Puts the shared name back for the tests that follow.
    driver->drname = demoName;
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
}

// The despatcher clicks "Load" in the active builder: the button, which had
// the focus, is dimmed while the manifests load and the focus moves on to
// the allocated jobs' grid, which chooses no job by itself on taking it, so
// "Deallocate Job" stays unarmed (it had named the first job of the list, a
// job nobody chose); nor does a Tab into the grid choose one. A click on a
// row chooses that row's job.
TEST_F(ManifestAllocationTest, TheAllocatedJobsGridTakingTheFocusChoosesNoJob)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    // True once a job of 5322 is on the pushed list with driver 2 and an allocation time. It
    // serves both as the first check and as the wait condition.
    auto allocated = [&] {
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        for (const auto &j : JobListHandler->_activeJobList)
            if (j->manid == 5322 && j->drno == 2 && j->time_a != 0)
                return true;
        return false;
    };
    // The suite's server may hold the manifest allocated already.
    if (!allocated()) {
        Fill(5322, 1);
        Choose(5322);
        AllocateTo(2);
        ASSERT_TRUE(WaitFor(allocated));
    }
    // A widget has the keyboard focus only in an active window, so without this the focus checks
    // below would mean nothing.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(w->btnAllocated, Qt::LeftButton);
    // The button must own the focus before it is dimmed, since it is the dimming that passes the
    // focus on.
    w->btnLoad->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(w->btnLoad, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(Button("Deallocate")->isEnabled()) << Button("Deallocate")->text().toStdString();
    EXPECT_EQ(Button("Deallocate")->text(), QStringLiteral("Deallocate Job"));
    int row = -1;
    for (size_t i = 0; i < w->aManifests.size(); ++i)
        if (w->aManifests[i]->man.manid == 5322)
            row = int(i);
    ASSERT_GE(row, 0);
    // Choosing the manifest fills the job grid, which must still have no current row.
    w->activeManifests->setCurrentCell(row, 0);
    ASSERT_GE(w->allocatedJobs->rowCount(), 1);
    ASSERT_EQ(w->allocatedJobs->currentRow(), -1);
    w->btnLoad->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(w->btnLoad, Qt::Key_Tab);
    // The Tab key may lead to another widget first, so the grid is also given the focus directly.
    // The reason matters: Qt's item views, on receiving the focus other than by mouse and without
    // a current cell, normally make their first cell current.
    w->allocatedJobs->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w->allocatedJobs->hasFocus());
    EXPECT_EQ(w->allocatedJobs->currentRow(), -1) << "the grid chose a job by itself";
    EXPECT_FALSE(Button("Deallocate")->isEnabled());
    EXPECT_EQ(Button("Deallocate")->text(), QStringLiteral("Deallocate Job"));
    // Clicking the last row, not the first, tells the user's choice apart from an automatic one
    // whenever there are several jobs.
    const int last = w->allocatedJobs->rowCount() - 1;
    const QRect cell = w->allocatedJobs->visualItemRect(w->allocatedJobs->item(last, 1));
    // The click goes to the viewport, because cell rectangles are given in its coordinates.
    QTest::mouseClick(w->allocatedJobs->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w->allocatedJobs->currentRow(), last);
    EXPECT_TRUE(Button("Deallocate")->isEnabled());
    EXPECT_EQ(Button("Deallocate")->text(),
              QStringLiteral("Deallocate Job %1").arg(w->aManifests[size_t(row)]->man.manJobs[last]->book));
}

// At the demo's window size the filter's "Service Areas" list shows every
// service area of the demo whole, on both pages, with a job in the box above
// it; the side panel does not scroll.
TEST_F(ManifestAllocationTest, ServiceAreasShowWholeBesideTheJobBox)
{
    w->resize(1592, 945);
    ASSERT_GT(w->lists.visibleManifestJobs.size(), 0u);
    // Found by object name; renaming the panel in the window breaks this lookup.
    auto *side = w->findChild<QScrollArea *>(QStringLiteral("availableSide"));
    ASSERT_TRUE(side);
    QListWidget *areas = w->serviceArea;
    ASSERT_GE(areas->count(), 3);
    // Both pages share this side panel, so switching between them must not take room away from it.
    for (QPushButton *page : {w->btnNew, w->btnAllocated}) {
        SCOPED_TRACE(page->text().toStdString());
        QTest::mouseClick(page, Qt::LeftButton);
        // Selecting a job fills the box above the list, which is when the list has the least room.
        w->AvailableJobs->selectRow(0);
        // The panel's layout settles over a few turns of the event loop.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
        ASSERT_FALSE(w->AJobNo->text().isEmpty());
        // A scroll bar whose maximum is 0 has nothing to scroll, so the whole content fits.
        EXPECT_EQ(side->verticalScrollBar()->maximum(), 0) << "the side panel scrolls";
        EXPECT_EQ(areas->verticalScrollBar()->maximum(), 0) << "the list scrolls";
        for (int i = 0; i < areas->count(); ++i) {
            const QRect r = areas->visualItemRect(areas->item(i));
            EXPECT_TRUE(areas->viewport()->rect().contains(r))
                << areas->item(i)->text().toStdString() << " shows " << r.height() << " px of its row";
            // A row can be whole inside the list and still be cut off by the panel around it, so
            // its lower edge is also measured against the panel's visible part.
            const QPoint bottom = areas->viewport()->mapTo(side->viewport(), r.bottomLeft());
            EXPECT_LE(bottom.y(), side->viewport()->height()) << areas->item(i)->text().toStdString();
        }
    }
    ExpectReadable(w, QStringLiteral("manifest-builder-service-areas"));
}

TEST_F(ManifestAllocationTest, OptimiseAsksThenSendsOrOpensRouting)
{
    TListManifest *m = Fill(5323, 3);
    ASSERT_TRUE(m);
    // The flag y makes this job a pick-up only, so the request must give the suburb it is
    // collected from; the element built below uses frs for that reason.
    m->jobs[1]->bflags = QStringLiteral("xy");
    // The pick-up-only job's element, taken now: the new order the server
    // pushes back re-sorts the manifest.
    const QString pickupJob = QStringLiteral("book=\"%1\" bday=\"%2\" weight=\"%3\" company=\"%4\" subno=\"%5\"")
                                  .arg(m->jobs[1]->book)
                                  .arg(m->jobs[1]->bday)
                                  .arg(m->jobs[1]->wgt)
                                  .arg(m->jobs[1]->company)
                                  .arg(m->jobs[1]->frs);
    // The combo box decides which manifest the action works on; Fill does not select it.
    Choose(5323);
    ScriptedMessageAnswerer answers;
    // No: nothing sent.
    answers.push(MsgResult::No);
    server->clearRequests();
    w->RunAction(QStringLiteral("Optimise Manifest"));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Are you sure you want to optimise the current run?")});
    EXPECT_TRUE(LastSent(QStringLiteral("optimiseManifest")).isEmpty());
    // The hub routing opens the routing window and sends nothing.
    HUBRouteEnabled = true;
    int routed = 0;
    // The callback keeps a reference to the local counter, so it must not be called after this
    // test; SetUp of the next one empties the services. No driver is passed because the manifest
    // is not allocated.
    ScreenServices.onShowManifestRouting = [&](tman &man, TdriverDetails *driver) {
        ++routed;
        EXPECT_EQ(man.manid, 5323);
        EXPECT_EQ(driver, nullptr);
    };
    answers.push(MsgResult::Yes);
    w->RunAction(QStringLiteral("Optimise Manifest"));
    EXPECT_EQ(routed, 1);
    EXPECT_TRUE(LastSent(QStringLiteral("optimiseManifest")).isEmpty());
    // Switched off again so that the following runs go to the server and not to the routing
    // window.
    HUBRouteEnabled = false;
    // Sent: the server orders the jobs and pushes the new sequence.
    answers.clear();
    answers.push(MsgResult::Yes);
    w->RunAction(QStringLiteral("Optimise Manifest"));
    // The question is the only message, so success is silent.
    EXPECT_EQ(answers.count(), 1);
    const QString sent = LastSent(QStringLiteral("optimiseManifest"));
    EXPECT_TRUE(sent.contains(QStringLiteral("<manifest command=\"optimiseManifest\" user=\"sarah\" manifestid=\"5323\" "
                                             "manifestno=\"1063\" date=\"%1\"")
                                  .arg(m->man.manDate)))
        << sent.toStdString();
    EXPECT_TRUE(sent.contains(pickupJob)) << sent.toStdString();
    // Three is the number of jobs added at the start, so the manifest must have been empty before
    // this test.
    EXPECT_EQ(sent.count(QStringLiteral("<job ")), 3);
    // A refusal names the router's reason.
    server->control(QStringLiteral("<refuse element=\"manifest\" command=\"optimiseManifest\" status=\"FAILED\" "
                                   "reason=\"No route\"/>"));
    answers.clear();
    answers.push(MsgResult::Yes);
    w->RunAction(QStringLiteral("Optimise Manifest"));
    // Entry 0 is the question and entry 1 the failure with the router's reason added.
    EXPECT_EQ(answers.texts().value(1), QStringLiteral("Failed to optimise manifest No route"));
    // Its answer's STATUS is read only where given: one without it is taken.
    server->control(QStringLiteral("<nostatus element=\"manifest\" command=\"optimiseManifest\"/>"));
    answers.clear();
    answers.push(MsgResult::Yes);
    w->RunAction(QStringLiteral("Optimise Manifest"));
    EXPECT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
    // No answer section: said.
    server->control(QStringLiteral("<refuse element=\"manifest\" command=\"optimiseManifest\" form=\"nosection\"/>"));
    answers.clear();
    answers.push(MsgResult::Yes);
    w->RunAction(QStringLiteral("Optimise Manifest"));
    EXPECT_EQ(answers.texts().value(1),
              QStringLiteral("Failed to optimise manifest the server's reply has no \"manifest\" section"));
}

TEST_F(ManifestAllocationTest, AllocateDialogIsReadable)
{
    // Both options are on so that the start time and the SMS box take part in the check of the
    // layout.
    PrefManDriverStartTimeOnAlloc = true;
    PrefManSMSDriverStartEnabled = true;
    TListManifest *m = Fill(5320, 2);
    ASSERT_TRUE(m);
    TFManifestAllocate d(w);
    // The dialog is built and loaded directly, without the builder's checks, and shown without
    // blocking, so the test can go on working with it.
    d.Load(m->jobs, m->man.manid, m->man.manno, m->man.manDate, m->man.manDescription, m->man.note, 0);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // A yyyymmdd date shows the same day as its day number.
    const QDate shown = d.manifestDate->date();
    // A day number plus 19000000 is the same date as yyyymmdd: 1261214 becomes 20261214. Loading
    // the open dialog a second time must also leave the other fields right.
    d.Load(m->jobs, m->man.manid, m->man.manno, m->man.manDate + 19000000, m->man.manDescription, m->man.note, 0);
    EXPECT_EQ(d.manifestDate->date(), shown);
    EXPECT_EQ(d.ManifestDescription->text(), m->man.manDescription);
    EXPECT_EQ(d.totalStops->text(), QString::number(m->jobs.size()));
    ExpectReadable(&d, QStringLiteral("allocate-manifest"));
}

} // namespace

// ---------------------------------------------------------------- exports, pay, checks, actions

namespace {

// Builds a stop for the export fixtures. The caller owns it until it is moved into a job's list of
// stops.
std::unique_ptr<TListJobStop> Stop(const QString &sub, int accuracy, double lat, double lon, int handling)
{
    auto s = std::make_unique<TListJobStop>();
    s->sub = sub;
    s->stopAccuracy = accuracy;
    s->slat = lat;
    s->slong = lon;
    s->handletimemod = handling;
    return s;
}

// A two-stop job of the export fixtures.
std::shared_ptr<TListJob> ExportJob()
{
    // The values are picked for the formatting they provoke: a comma in the sender's name,
    // instructions of 40 characters that must be broken, and a dwgt that differs from wgt. The two
    // stops differ in place and handling, so a cell shows which of them it came from.
    auto held = std::make_shared<TListJob>();
    TListJob &j = *held;
    j.book = 1690;
    j.client = QStringLiteral("ACME");
    j.cref1 = QStringLiteral("R1");
    j.fname = QStringLiteral("Smith, J");
    j.faddr = QStringLiteral("1 High St");
    j.finstr = QStringLiteral("ABCDEFGHIJ").repeated(4);
    j.tname = QStringLiteral("Jones");
    j.taddr = QStringLiteral("2 Low Rd");
    j.rate = QStringLiteral("EXP");
    j.pcs = 3;
    j.wgt = 7;
    j.dwgt = 2500;
    // Times are days with a fraction, so 10.0 / 24 is ten in the morning.
    j.time = FromQDate(QDate(2025, 2, 3)) + 10.0 / 24;
    j.bday = DayNumber(FromQDate(QDate(2025, 2, 3)));
    j.mandws = 905;
    j.vol = 1.5;
    j.caller = QStringLiteral("Bob");
    j.bflags = QStringLiteral("!");
    j.stops.push_back(Stop(QStringLiteral("NORTH"), 80, -33.1, 151.1, 0));
    j.stops.push_back(Stop(QStringLiteral("SOUTH"), 90, -33.5, 151.25, 5));
    return held;
}

} // namespace

TEST_F(ManifestAllocationTest, AvailableJobsCsvAndSheet)
{
    // Both settings are global and change the output, so they are saved here and restored before
    // the demo's jobs are exported.
    const bool usa = UsaSettings, caller = PrefManIncludeCallerInLatLonEx;
    UsaSettings = true;
    PrefManIncludeCallerInLatLonEx = true;
    const auto held = ExportJob();
    TListJob &job = *held;
    // The 40 characters of instructions are cut after 30. The dwgt of 2500 gives a weight of 2,
    // the 905 becomes 9:05, and the second stop's handling of 5 becomes 300. The coordinates are
    // the second stop's, the delivery.
    EXPECT_EQ(CsvLine(AvailableExportValues(job, QStringLiteral("12.34"), true)),
              QByteArray("1690,ACME,R1,,\"Smith, J\n1 High St\nABCDEFGHIJABCDEFGHIJABCDEFGHIJ\nABCDEFGHIJ\n\",NORTH,,,"
                         "\"Jones\n2 Low Rd\n\n\n\",SOUTH,,,EXP,3,2,0,02/03/2025,9:05,,300,12.34,2/3/2025,1.500,,,"
                         "-33.5,151.25,GEODECIMAL,Bob,True\r\n"));
    // The sheet has 23 values where the CSV has 30, and its dates are written year first even with
    // the USA setting on.
    const QStringList sheetRow = AvailableExportValues(job, QString(), false);
    EXPECT_EQ(sheetRow.size(), 23);
    EXPECT_EQ(sheetRow[16], QStringLiteral("2025-02-03"));
    EXPECT_EQ(sheetRow[21], QStringLiteral("2025-2-3"));
    job.dwgt = 0;
    // Without a dwgt the weight falls back to wgt, which is 7.
    EXPECT_EQ(AvailableExportValues(job, QString(), true)[14], QStringLiteral("7"));
    const QStringList header = AvailableExportHeader(true);
    EXPECT_EQ(header.size(), 30);
    EXPECT_EQ(header.mid(28), (QStringList{QStringLiteral("Caller"), QStringLiteral("Priority")}));
    PrefManIncludeCallerInLatLonEx = false;
    // Without the caller option the header is one column shorter.
    EXPECT_EQ(AvailableExportHeader(true).size(), 29);
    struct Field {
        const char *in, *out;
    };
    // A blank, a tab, a comma or a quote inside the text brings quotes around the field, and
    // quotes inside it are doubled. Plain and empty texts stay bare.
    for (const Field &f : {Field{"plain", "plain"}, Field{"", ""}, Field{"a b", "\"a b\""}, Field{"say \"hi\"", "\"say \"\"hi\"\"\""},
                           Field{"tab\there", "\"tab\there\""}, Field{"x,y", "\"x,y\""}})
        EXPECT_EQ(CsvField(QString::fromLatin1(f.in)), QString::fromLatin1(f.out));
    UsaSettings = usa;
    PrefManIncludeCallerInLatLonEx = caller;

    // The demo's available jobs, written out: one line per job with two stops,
    // each with its estimated pay.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("jobs.csv"));
    // Answers the file prompt with this path. The file lies in a temporary folder, which is
    // deleted at the end of the test.
    ScriptedFileAnswerer files{file};
    ScriptedMessageAnswerer answers;
    size_t withStops = 0;
    // Jobs with fewer than two stops are left out of the export, so the number of lines is derived
    // from this count.
    for (const auto &j : w->lists.visibleManifestJobs)
        withStops += j->stops.size() >= 2 ? 1 : 0;
    server->clearRequests();
    QTest::mouseClick(Button("Export CSV"), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("CSV File has exported to\r") + file});
    // Caption and buttons must be back to normal once the export has finished.
    EXPECT_EQ(Button("Export CSV")->text(), QStringLiteral("Export CSV"));
    EXPECT_TRUE(Button("Export CSV")->isEnabled() && Button("Export Excel")->isEnabled());
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray all = in.readAll();
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_FALSE(all.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(all.startsWith("\"Job No\",Customer,\"Reference 1\",\"Reference 2\",From,")) << all.left(80).constData();
    // Address blocks hold bare line feeds inside their quotes, so counting CR LF pairs counts
    // records. The extra one is the header line.
    EXPECT_EQ(size_t(all.count("\r\n")), withStops + 1);
    EXPECT_EQ(size_t(server->requests(QStringLiteral("despatch")).size()), withStops) << "one pay request per job";

    // The workbook: headers, bold first row, one row per job.
    QString opened;
    // Replaces the opening of the workbook so that no spreadsheet program starts, and catches the
    // path. The callback refers to a local variable and is therefore removed right after the
    // click.
    SetShellOpener([&](const QUrl &u) {
        opened = u.toLocalFile();
        return true;
    });
    QTest::mouseClick(Button("Export Excel"), Qt::LeftButton);
    SetShellOpener({});
    ASSERT_FALSE(opened.isEmpty());
    const TXlsxContent x = ReadXlsx(opened);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.Cell(QStringLiteral("A1")), QStringLiteral("Job No"));
    // W is the 23rd column, the last of the sheet form.
    EXPECT_EQ(x.Cell(QStringLiteral("W1")), QStringLiteral("Volume"));
    EXPECT_TRUE(x.Bold(QStringLiteral("A1")));
    if (withStops > 0) {
        EXPECT_FALSE(x.Cell(QStringLiteral("A2")).isEmpty());
    }
    // Row 1 is the header and the jobs follow from row 2, so row withStops + 2 is the first that
    // must be empty.
    EXPECT_TRUE(x.Cell(QStringLiteral("A%1").arg(withStops + 2)).isEmpty());
    QFile::remove(opened);
}

TEST_F(ManifestAllocationTest, DriverPayEstimates)
{
    const TListJob *live = w->lists.visibleManifestJobs.empty() ? nullptr : w->lists.visibleManifestJobs[0].get();
    ASSERT_TRUE(live);
    // A copy, so the estimates do not depend on the visible list staying as it is.
    const auto job = CopyListJob(*live);
    // The override is global and is put back after the loop.
    const int overridden = OverridePayDriver;
    struct Case {
        const char *name;
        const char *reply; // %1 book, %2 bday
        int driver;
        const char *pay;
    };
    // Pay arrives as a whole number of hundredths: 12345 is 123.45, 5 is 0.05 and -123 is -1.23.
    // The negative case also comes without the enclosing driverpay element and must still be
    // found. A reply for another book gives an empty text, not a zero.
    const Case cases[] = {
        {"hundredths", "<driverpay><job book=\"%1\" bday=\"%2\" pay=\"12345\"/></driverpay>", 0, "123.45"},
        {"cents", "<driverpay><job book=\"%1\" bday=\"%2\" pay=\"5\"/></driverpay>", 0, "0.05"},
        {"nothing", "<driverpay><job book=\"%1\" bday=\"%2\" pay=\"0\"/></driverpay>", 0, "0.00"},
        {"negative", "<job book=\"%1\" bday=\"%2\" pay=\"-123\"/>", 7, "-1.23"},
        {"another job", "<driverpay><job book=\"1\" bday=\"%2\" pay=\"500\"/></driverpay>", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OverridePayDriver = c.driver;
        // The inner template receives book and day first, and the finished text is then set into
        // the reply.
        server->control(QStringLiteral("<reply module=\"despatch\"><qiv>%1</qiv></reply>")
                            .arg(QString::fromLatin1(c.reply).arg(job->book).arg(job->bday)));
        server->clearRequests();
        EXPECT_EQ(EstimatePay(*job), QString::fromLatin1(c.pay));
        // Without an override, that is with a driver below 1, the request goes out for driver
        // 9999; with 7 it names driver 7.
        EXPECT_TRUE(LastSent(QStringLiteral("<driverpay"))
                        .contains(QStringLiteral("<driverpay driver=\"%1\"><job book=\"%2\" bday=\"%3\"/>")
                                      .arg(c.driver >= 1 ? c.driver : 9999)
                                      .arg(job->book)
                                      .arg(job->bday)));
    }
    OverridePayDriver = overridden;
    // The server's own price from its rate table.
    bool failed = true;
    const QString pay = EstimatePay(*job, &failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(pay.contains(QLatin1Char('.'))) << pay.toStdString();
}

TEST_F(ManifestAllocationTest, ManifestXmlAndSheet)
{
    TListManifest m;
    m.man.manid = 15400;
    m.man.manno = 1234;
    m.man.manDate = DayNumber(FromQDate(QDate(2025, 2, 3)));
    m.man.manDescription = QStringLiteral("Harbour run");
    m.man.manStartSuburb = 5;
    m.man.manFinishSuburb = 6;
    // The first job is flagged as a pick-up and must be written with its sender's name, address
    // and suburb. The second must use the receiver's.
    auto pickup = ExportJob();
    pickup->bflags = QStringLiteral("y");
    pickup->fromsub = QStringLiteral("NORTH");
    pickup->frp = 2000;
    pickup->wgt = 10;
    pickup->pcs = 2;
    pickup->mandws = 0;
    auto drop = ExportJob();
    drop->book = 1691;
    drop->tosub = QStringLiteral("SOUTH");
    // A zero postcode leaves out its attribute, just as the zero start time of the pick-up leaves
    // out the time window. The expected text depends on both.
    drop->top = 0;
    drop->mandws = 830;
    drop->mandwf = 1700;
    m.jobs = {pickup, drop};
    pugi::xml_document doc;
    BuildManifestXml(m, doc);
    std::ostringstream text;
    // Saved raw and without a declaration, so the whole document can be compared as one line.
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    const QString bday = QString::number(m.man.manDate);
    EXPECT_EQ(QString::fromStdString(text.str()),
              QStringLiteral("<qiv><manifest manifestid=\"15400\" manifestno=\"1234\" date=\"%1\" startsuburb=\"5\" "
                             "finishsuburb=\"6\"><job seq=\"1\" book=\"1690\" bday=\"%2\" weight=\"10\" pieces=\"2\" "
                             "ispickup=\"TRUE\" name=\"Smith, J\" address=\"1 High St\" suburb=\"NORTH\" "
                             "postcode=\"2000\"/><job seq=\"2\" book=\"1691\" bday=\"%2\" weight=\"7\" pieces=\"3\" "
                             "ispickup=\"FALSE\" name=\"Jones\" address=\"2 Low Rd\" suburb=\"SOUTH\" dws=\"%3\" "
                             "dwf=\"%4\"/></manifest></qiv>")
                  .arg(m.man.manDate)
                  .arg(pickup->bday)
                  .arg(HHMMTo12HourText(830))
                  .arg(HHMMTo12HourText(1700)));
    TSheetWriter sheet;
    FillManifestSheet(m, sheet);
    // Row 1 is the title, row 2 the headings, and the jobs start at row 3. The pick-up has no time
    // window, so only the dash between the two times is left.
    EXPECT_EQ(sheet.Text(1, 2), QStringLiteral("1234 Harbour run"));
    EXPECT_EQ(sheet.Text(2, 11), QStringLiteral("From Instructopms"));
    EXPECT_TRUE(sheet.Bold(2, 26));
    EXPECT_EQ(sheet.Text(3, 16), QStringLiteral(" - "));
    EXPECT_EQ(sheet.Text(4, 17), QStringLiteral("3"));
    m.jobs.clear();
    TSheetWriter empty;
    FillManifestSheet(m, empty);
    // Without jobs the title and the headings are still written.
    EXPECT_EQ(empty.LastRow(), 2);
    // The same document is used again on purpose: jobs left over from the first build would show
    // up as children here.
    BuildManifestXml(m, doc);
    EXPECT_FALSE(doc.child("qiv").child("manifest").first_child());

    // Saved through the file prompt under the offered name.
    TListManifest *chosen = Fill(5321, 1);
    ASSERT_TRUE(chosen);
    Choose(5321);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xml"));
    // Takes the place of the file prompt and records what it was asked for. The name offered is
    // found in the request's folder field.
    ScriptedFileAnswerer files{file};
    w->RunAction(QStringLiteral("Export Manifest"));
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests()[0].folder, QStringLiteral("Manifest%1.xml").arg(chosen->man.manno));
    pugi::xml_document saved;
    // Read back from disk, so the check covers the written file and not only the document in
    // memory.
    ASSERT_TRUE(saved.load_file(QFile::encodeName(file).constData()));
    EXPECT_EQ(saved.child("qiv").child("manifest").attribute("manifestid").as_int(), 5321);
}

TEST_F(ManifestAllocationTest, AddressChecks)
{
    ScriptedMessageAnswerer answers;
    server->clearRequests();
    // Success is silent, and the button must be usable again afterwards.
    QTest::mouseClick(Button("Validate Addresses"), Qt::LeftButton);
    EXPECT_TRUE(answers.texts().isEmpty());
    EXPECT_TRUE(LastSent(QStringLiteral("<address command=\"check\" user=\"sarah\"")).size() > 0);
    EXPECT_TRUE(Button("Validate Addresses")->isEnabled());
    // A refusal, "ERROR" included, is reported.
    server->control(QStringLiteral("<refuse element=\"address\" command=\"check\" status=\"ERROR\" reason=\"\"/>"));
    QTest::mouseClick(Button("Validate Addresses"), Qt::LeftButton);
    // The refusal gives an empty reason, so the message quotes the STATUS word in its place.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to validate addresses\r\nthe server answered \"ERROR\"")});
    // One stop of the chosen job: its delivery (stop 1).
    const TListJob *job = nullptr;
    // Looks for a job with a delivery to check. One flagged y is passed over, as it is a pick-up
    // only and the stop number expected below would not hold for it.
    int row = 0;
    for (; size_t(row) < w->lists.visibleManifestJobs.size(); ++row)
        if (w->lists.visibleManifestJobs[size_t(row)]->stops.size() >= 2
            && !QString(w->lists.visibleManifestJobs[size_t(row)]->bflags).contains(QLatin1Char('y'))) {
            job = w->lists.visibleManifestJobs[size_t(row)].get();
            break;
        }
    ASSERT_TRUE(job);
    const int book = job->book;
    // The model's rows follow the order of visibleManifestJobs, so the index found above selects
    // the same job in the table.
    w->AvailableJobs->setCurrentIndex(w->availableModel->index(row, 1));
    server->clearRequests();
    w->RunAction(QStringLiteral("Validate Address"));
    const QString sent = LastSent(QStringLiteral("command=\"check\""));
    EXPECT_TRUE(sent.contains(QStringLiteral("book=\"%1\"").arg(book)));
    // Stops count from 0, so 1 is the delivery.
    EXPECT_TRUE(sent.contains(QStringLiteral("stopno=\"1\"")));
}

TEST_F(ManifestAllocationTest, ActionsTowardOtherWindows)
{
    // The print list puts a stop before the first job with a later window.
    auto row = [](int book, int dws) {
        auto j = std::make_shared<TListJob>();
        j->book = book;
        j->mandws = dws;
        return j;
    };
    // The stop's window of 900 equals that of job 1, and equal is not later, so it goes after job
    // 1 and before job 2 with 1000.
    const TManifestRows printed = ManifestPrintList({row(1, 900), row(2, 1000)}, {row(0, 900)});
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ((QList<int>{printed[0]->book, printed[1]->book, printed[2]->book}), (QList<int>{1, 0, 2}));

    TListManifest *a = Fill(5320, 1);
    ASSERT_TRUE(a);
    Choose(5320);
    ScriptedMessageAnswerer answers;
    // Labels by the client code, in any case.
    int link = 0, client = 0;
    // The two callbacks stand in for the label windows and count the calls, so each run must reach
    // exactly one of them.
    ScreenServices.onPrintLinkLabels = [&](const std::vector<const TListJob *> &, int manno, const QString &, const QString &) {
        ++link;
        EXPECT_EQ(manno, a->man.manno);
    };
    ScreenServices.onPrintClientManifestLabels = [&](const std::vector<const TListJob *> &, int, const QString &, const QString &) { ++client; };
    // The client code is global and decides which labels are printed, so it is restored once both
    // paths have run.
    const QString code = ClientCode;
    ClientCode = QStringLiteral("LINK");
    w->RunAction(QStringLiteral("Print Labels"));
    ClientCode = QString();
    w->RunAction(QStringLiteral("Print Labels"));
    ClientCode = code;
    EXPECT_EQ(link, 1);
    EXPECT_EQ(client, 1);
    // Connotes of an empty manifest.
    Choose(5321);
    const TListManifest *empty = w->CurrentManifest();
    // Checked only if the manifest is still empty, because earlier tests may have left jobs on it.
    if (empty && empty->jobs.isEmpty()) {
        w->RunAction(QStringLiteral("Print Consignments"));
        EXPECT_EQ(answers.texts().value(0), QStringLiteral("No jobs found on manifest to print consignments"));
    }
    // SMS caption; an unfilled window says so.
    Choose(5320);
    // No SMS window has been supplied yet, so the action must say so instead of doing nothing.
    w->RunAction(QStringLiteral("SMS Manifest"));
    EXPECT_EQ(answers.last().text, QStringLiteral("\"Manifest SMS\" is not available yet."));
    QString caption;
    // Once supplied, the window is given the whole manifest: a null job means that no single one
    // was picked.
    ManifestBuilderWindows().ShowManifestSMS = [&](const TManifestRows &, const TListJob *job, const QString &c) {
        caption = c;
        EXPECT_EQ(job, nullptr);
    };
    w->RunAction(QStringLiteral("SMS Manifest"));
    EXPECT_EQ(caption, QStringLiteral("Send SMS for all DELIVERY jobs on manifest %1 %2").arg(a->man.manno).arg(a->man.manDescription));
    // "Map this Manifest": twice on one manifest, then A and B.
    QStringList map;
    bool open = false;
    // A reference to the shared table of windows, so the callbacks set here are live at once. They
    // use local variables, which is why the table is reset at the end of the test.
    auto &windows = ManifestBuilderWindows();
    windows.ManifestMapOpen = [&] { return open; };
    // Opening the map also makes ManifestMapOpen answer true from then on, as a real window would.
    windows.ShowManifestMap = [&](const QString &) { return open = true; };
    windows.PlotManifest = [&](const TManifestRows &, const QString &route, int) { map << QStringLiteral("+") + route; };
    windows.UnPlotManifest = [&](const TManifestRows &, const QString &route, int) { map << QStringLiteral("-") + route; };
    w->RunAction(QStringLiteral("Map this Manifest"));
    w->RunAction(QStringLiteral("Map this Manifest"));
    // The second run on the same manifest takes its route off the map again.
    EXPECT_EQ(map, (QStringList{QStringLiteral("+man5320"), QStringLiteral("-man5320")}));
    map.clear();
    w->RunAction(QStringLiteral("Map this Manifest"));
    Choose(5323);
    w->RunAction(QStringLiteral("Map this Manifest"));
    // Only one manifest is shown at a time: choosing 5323 removes the route of 5320 before its own
    // is plotted.
    EXPECT_EQ(map, (QStringList{QStringLiteral("+man5320"), QStringLiteral("-man5320"), QStringLiteral("+man5323")}));
    // Route all of an empty list still opens the window.
    int routed = -1;
    windows.ShowRouteOptimisation = [&](const TManifestRows &jobs) { routed = int(jobs.size()); };
    // The window's list is emptied for this one call and put back straight after it, so the checks
    // and the closing of the window see it unchanged.
    const auto keep = w->lists.visibleManifestJobs;
    w->lists.visibleManifestJobs.clear();
    w->RunAction(QStringLiteral("Route all Available Jobs"));
    w->lists.visibleManifestJobs = keep;
    EXPECT_EQ(routed, 0);
    // Drops all the callbacks that refer to this test's local variables.
    windows = TManifestBuilderWindows();
}

// The allocation reads its answer's presence and a refusing STATUS only: an
// answer without STATUS allocated it, and the dialog closes with nothing said.
// (The last test of the suite: the manifest stays allocated.)
TEST_F(ManifestAllocationTest, AnAnswerWithoutStatusAllocates)
{
    ASSERT_TRUE(Fill(5323, 1));
    Choose(5323);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    bool shown = false;
    bool closed = false;
    {
        DialogRun<TFManifestAllocate> run([&](TFManifestAllocate &d) {
            shown = true;
            // The start time is not asked for, because SetUp switched that preference off, so the
            // driver is all the dialog needs.
            TypeAndLeaveSettled(d.DriverNumber, QStringLiteral("2"));
            ASSERT_TRUE(server->control(QStringLiteral(
                "<nostatus module=\"despatch\" element=\"manifest\" command=\"allocateManifest\"/>")));
            answers.clear();
            QTest::mouseClick(d.OK, Qt::LeftButton);
            // Noted before the click on Cancel below. That click only makes sure the modal dialog
            // ends if it stayed open; otherwise RunAction would not return and the test would
            // hang.
            closed = !d.isVisible();
            EXPECT_EQ(answers.texts(), QStringList{}) << answers.texts().join(QLatin1Char('|')).toStdString();
            if (d.isVisible())
                QTest::mouseClick(d.Cancel, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Allocate Manifest"));
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed) << "an allocation answered without STATUS kept the dialog open";
    // The server stored the allocation although its answer carried no STATUS, so closing the
    // dialog matches what was done.
    EXPECT_EQ(server->query(QStringLiteral("SELECT driver FROM manifests WHERE id=5323")),
              (QList<QStringList>{{QStringLiteral("2")}}));
}

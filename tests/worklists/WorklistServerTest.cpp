// Printing, box work, routing and the check workflow's de-allocation of the
// allocated lists against the test server after a demo log-in, and the "Last
// Allocated Jobs" window on the demo day.
#include "Readability.h"
#include "DemoSeeds.h"
#include "LateCopy.h"
#include "MainWindowFixture.h"
#include "ReportCapture.h"

#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/SharedRecords.h"
#include "core/TDListComms.h"
#include "frames/allallocated/AllAllocatedActions.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allocated/AllocatedPrinting.h"
#include "frames/joblist/FrameSettings.h"
#include "core/GridLook.h"
#include "platform/Registry.h"
#include "frames/allocated/TFrameAllocated.h"
#include "platform/ShellOpen.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "reports/Reports.h"
#include "commands/ScreenServices.h"
#include "screens/allocated/TFCheckCompleted.h"
#include "screens/worklists/TFLastAllocated.h"
#include "shell/FrameRegister.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QLabel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QFile>
#include <QToolButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs the commands, frames and windows of the despatch program against a test server and checks
// the effect from several sides: the request text the server logged, the rows in its database, the
// messages shown and the job lists after the server's push. A typical test picks a driver with
// DriverWith, takes the job keys from DriverRows, calls a command or clicks a control, reads the
// request with LastRequestText and then waits until the pushed lists agree. Jobs are looked up
// again by key after a change, because the lists move on underneath the test. Screen hooks, check
// preferences and the PDF target are global, so the fixture sets them up and resets them around
// each test.
class WorklistServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function returns from that function alone. The wrapper
        // ends this set-up as well, so the lines below never run on a half-made base fixture.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        // Cleared ahead of the two registrations; in the other order the clear would wipe whatever
        // they put there.
        ScreenServices.clear();
        RegisterReports();
        RegisterLastAllocatedScreen();
        MakeMainWindow();
        ShowMainWindow();
        // The drivers and jobs the tests pick depend on the lists: set-up
        // waits until they hold every row the server replays for the day.
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_FALSE(JobListHandler->_activeJobList.empty());
        ASSERT_FALSE(JobListHandler->_completedJobList.empty());
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath(QStringLiteral("report.pdf"));
        SetReportPdfTarget(pdf);
    }
    void TearDown() override
    {
        SetReportPdfTarget(QString());
        // A test that stops at a failed assertion can leave this window open, so it is deleted
        // here while the main window still exists.
        if (auto *w = TFLastAllocated::Instance())
            delete w;
        CloseMainWindow();
        ScreenServices.clear();
        // Both preferences are globals that some tests turn on; left set, they would change the
        // views the next test sees.
        PrefDoubleCheckJobs = false;
        PrefSingleCheckJobs = false;
        MainWindowServerTest::TearDown();
    }
    // Allocated jobs of the active list (open, not in a box) of a driver.
    static std::vector<TJobKey> DriverRows(int drno, int maxStops = 1000)
    {
        // Keys are collected instead of pointers, so callers can look a job up afresh after a push
        // has changed the list.
        std::vector<TJobKey> rows;
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->drno == drno && r->time_a > 0 && r->boxstat.str() != QLatin1String("B")
                && int(r->stops.size()) <= maxStops)
                rows.push_back({r->book, r->bday});
        return rows;
    }
    // The known driver with the most allocated jobs that satisfy `pred`.
    template <class P>
    static int DriverWith(P pred, int atLeast)
    {
        std::map<int, int> n;
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->drno > 0 && r->time_a > 0 && r->boxstat.str() != QLatin1String("B") && pred(*r)
                && DriverListHandler->GetDriverDetails(r->drno))
                ++n[r->drno];
        // The map is walked in rising driver number and the first one with enough jobs is
        // returned. With two jobs for driver 7 and five for driver 12, atLeast 2 gives 7 and
        // atLeast 3 gives 12. Callers check for 0, which means that no driver qualifies.
        for (auto [d, c] : n)
            if (c >= atLeast)
                return d;
        return 0;
    }
    QString LastRequestText(const QString &part)
    {
        const auto logged = server->requests(QStringLiteral("despatch"));
        // Searches from the newest request back, so a repeated command yields its latest text. An
        // empty result means no logged request holds the part; tests that check for absence call
        // clearRequests first, or an older request would still be found.
        for (auto it = logged.crbegin(); it != logged.crend(); ++it)
            if (it->text.contains(part))
                return it->text;
        return QString();
    }

    QTemporaryDir dir;
    QString pdf;
    TReportCapture printed;
};

} // namespace

TEST_F(WorklistServerTest, ConnotesAndLabelsGoToThePrintQueue)
{
    // At least one picked-up job is needed, or the connote run further down, which keeps picked-up
    // jobs only, would have nothing to queue.
    const int driver = DriverWith([](const TListJob &j) { return j.time_p > 0; }, 1);
    ASSERT_GT(driver, 0);
    const std::vector<TJobKey> rows = DriverRows(driver);
    // Takes the place of the message boxes while it lives and records their texts, so a count of 0
    // proves that no message came up.
    ScriptedMessageAnswerer answers;

    // Labels per piece on a chosen printer: one element per job, copies = pieces.
    ASSERT_TRUE(SendPrintConnotes(rows, false, true, true, QStringLiteral("Despatch Laser")));
    EXPECT_EQ(answers.count(), 0);
    const QString sent = LastRequestText(QStringLiteral("printconnote"));
    const TListJob *first = JobListHandler->GetJob(rows[0].book, rows[0].bday);
    EXPECT_TRUE(sent.contains(QStringLiteral("<job command=\"printconnote\" printtype=\"label\" book=\"%1\" bday=\"%2\" "
                                             "copies=\"%3\" printer=\"Despatch Laser\"/>")
                                  .arg(first->book)
                                  .arg(first->bday)
                                  .arg(first->pcs)))
        << sent.toStdString();
    auto queued = server->query(QStringLiteral("SELECT type, copies, printer FROM printqueue ORDER BY id"));
    // One queue row per job, not per label: a job with three pieces is a single row with copies 3.
    // Sorting by id keeps the order of sending, so the first row belongs to rows[0].
    ASSERT_EQ(queued.size(), qsizetype(rows.size()));
    EXPECT_EQ(queued[0], (QStringList{QStringLiteral("label"), QString::number(first->pcs), QStringLiteral("Despatch Laser")}));

    // Connotes from the button, picked-up jobs only: no printtype, copies or printer.
    server->clearRequests();
    ASSERT_TRUE(SendPrintConnotes(rows, true, false, true, QString()));
    const QString connotes = LastRequestText(QStringLiteral("printconnote"));
    EXPECT_FALSE(connotes.isEmpty());
    EXPECT_FALSE(connotes.contains(QStringLiteral("printtype")));
    EXPECT_FALSE(connotes.contains(QStringLiteral("copies")));
    EXPECT_FALSE(connotes.contains(QStringLiteral("printer")));
    int pickedUp = 0;
    for (const TJobKey &k : rows)
        pickedUp += JobListHandler->GetJob(k.book, k.bday)->time_p > 0;
    EXPECT_EQ(server->query(QStringLiteral("SELECT count(*) FROM printqueue WHERE type='connote'"))[0][0].toInt(),
              pickedUp);

    // No job: the request still goes and is accepted.
    const qsizetype before = server->requests(QStringLiteral("despatch")).size();
    EXPECT_TRUE(SendPrintConnotes({}, false, true, false, QString()));
    EXPECT_EQ(server->requests(QStringLiteral("despatch")).size(), before + 1);
    EXPECT_EQ(answers.count(), 0);

    // An explicit refusal is shown with its message.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"printconnote\" reason=\"Printer offline\"/>")));
    // Several jobs may be in the request, yet one message is expected for the refusal, not one per
    // job.
    EXPECT_FALSE(SendPrintConnotes(rows, false, true, false, QStringLiteral("Despatch Laser")));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("Printer offline"))) << answers.texts()[0].toStdString();

    // The same refusal with a late copy of an earlier answer ("SUCCESS")
    // just ahead of it: the copy is not the print's answer, the refusal is.
    answers.clear();
    ASSERT_NO_FATAL_FAILURE(LeaveLateCopy(*server, *FQivP));
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"printconnote\" reason=\"Printer offline\"/>")));
    EXPECT_FALSE(SendPrintConnotes(rows, false, true, false, QStringLiteral("Despatch Laser")));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("Printer offline"))) << answers.texts()[0].toStdString();
}

TEST_F(WorklistServerTest, AllWorkToABoxArrivesByPush)
{
    // Boxes are numbered from 0, so the box 1 used below exists only when there are at least two.
    ASSERT_GE(BoxNames.size(), 2);
    const int driver = DriverWith([](const TListJob &) { return true; }, 2);
    ASSERT_GT(driver, 0);
    const std::vector<TJobKey> rows = DriverRows(driver);
    ScriptedMessageAnswerer answers;
    ASSERT_TRUE(SendBoxAllJobs(driver, 1));
    EXPECT_TRUE(LastRequestText(QStringLiteral("boxalljobs"))
                    .contains(QStringLiteral("<boxalljobs command=\"boxalljobs\" driver=\"%1\" optr=\"sarah\" hubno=\"1\"/>")
                                  .arg(driver)));
    // The accepted request does not prove that the lists have changed; that comes by push. Each
    // pass looks the jobs up again by key and treats a job that is not found as not yet done.
    EXPECT_TRUE(WaitFor([&] {
        for (const TJobKey &k : rows) {
            const TListJob *j = JobListHandler->GetJob(k.book, k.bday);
            if (!j || j->boxstat.str() != QLatin1String("B") || j->boxno != 1)
                return false;
        }
        return true;
    }));
    EXPECT_EQ(answers.count(), 0);
    // A box the server does not know: refused with its message.
    EXPECT_FALSE(SendBoxAllJobs(driver, 99));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("Box 99 not found"))) << answers.texts()[0].toStdString();
}

TEST_F(WorklistServerTest, RouteJobsMakesOrExtendsTheManifest)
{
    // Three jobs are needed: one is put on manifest 45 by hand, which leaves at least two for the
    // action to add.
    const int driver = DriverWith([](const TListJob &j) { return j.manid == 0 && j.stops.size() <= 2; }, 3);
    ASSERT_GT(driver, 0);
    std::vector<TJobKey> rows = DriverRows(driver, 2);
    ASSERT_GE(rows.size(), 3u);
    int routed = 0;
    tman shown;
    // Stands in for the routing window. The fields are copied out because the manifest is handed
    // over by reference and the checks run after the call has returned.
    ScreenServices.onShowManifestRouting = [&](tman &m, TdriverDetails *dd) {
        ++routed;
        shown.manid = m.manid;
        shown.manDescription = m.manDescription;
        shown.manDriverNumber = m.manDriverNumber;
        shown.manJobs = m.manJobs;
        EXPECT_TRUE(dd && dd->drNumber == driver);
    };
    ScriptedMessageAnswerer answers;

    // The checks first.
    TManifestSelection s;
    s.currentDriver = driver;
    s.gridRows = rows;
    s.jobCount = int(rows.size());
    // Each check is tried with the other condition in order: first enough jobs but all drivers
    // shown, then one driver but a single job. The two refusals must leave their messages in that
    // order.
    s.showAllDrivers = true;
    EXPECT_FALSE(ManifestSelection(s));
    s.showAllDrivers = false;
    s.jobCount = 1;
    EXPECT_FALSE(ManifestSelection(s));
    // Back to the real count; the selection is now valid and is used again below.
    s.jobCount = int(rows.size());
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("Cannot Manifest for multiple drivers, please disable the ''Show All Drivers'' "
                                          "Option before attempting to manifest"),
                           QStringLiteral("Please allocate at least 2 jobs before manifesting ")}));
    answers.clear();

    // One job already on manifest 45: the others join it, no new manifest.
    const TListJob *j0 = JobListHandler->GetJob(rows[0].book, rows[0].bday);
    {
        // The command gets a copy, so a change it makes to its argument cannot be mistaken for the
        // row that the push updates. The wait below then watches the row in the list.
        TListJob copy;
        copy.Assign(*j0);
        ASSERT_TRUE(DCManifestJob(&copy, 45, 1, driver));
    }
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(rows[0].book, rows[0].bday)->manid == 45; }));
    // Setting up manifest 45 sent a request of its own; clearing the log keeps it out of the
    // checks that follow.
    server->clearRequests();
    ASSERT_TRUE(ManifestSelection(s));
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(shown.manid, 45);
    // The window gets the whole set, including the job that was already there: with three rows it
    // shows three jobs while two are added.
    EXPECT_EQ(shown.manJobs.size(), qsizetype(rows.size()));
    EXPECT_TRUE(LastRequestText(QStringLiteral("newAllocatedManifest")).isEmpty());
    const QString added = LastRequestText(QStringLiteral("manifestmanifest"));
    // LastRequestText returns one request, so this count also shows that the additions travel
    // together in a single request, one element per job.
    EXPECT_EQ(added.count(QStringLiteral("command=\"manifestmanifest\"")), int(rows.size()) - 1);
    EXPECT_TRUE(added.contains(QStringLiteral("manifestid=\"45\" manifestseq=\"-1\" driver=\"%1\"").arg(driver)));
    EXPECT_TRUE(WaitFor([&] {
        for (const TJobKey &k : rows)
            if (JobListHandler->GetJob(k.book, k.bday)->manid != 45)
                return false;
        return true;
    }));
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(WorklistServerTest, RouteJobsRequestsANewManifestAndLeavesMultiLegJobsOut)
{
    const int driver = DriverWith([](const TListJob &j) { return j.manid == 0 && j.stops.size() <= 2; }, 2);
    ASSERT_GT(driver, 0);
    std::vector<TJobKey> rows = DriverRows(driver, 2);
    int routed = 0, routedJobs = 0, routedId = 0;
    ScreenServices.onShowManifestRouting = [&](tman &m, TdriverDetails *) {
        ++routed;
        routedJobs = int(m.manJobs.size());
        routedId = m.manid;
    };
    // A multi-leg job of another driver in the grid rows: warned about, left out.
    int multiBook = 0, multiDay = 0;
    // Any job with more than two stops will do. It cannot be in rows already, since DriverRows was
    // limited to two stops. When the list has none, multiBook stays 0 and the checks that depend
    // on it are skipped.
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->time_a > 0 && r->stops.size() > 2 && r->manid == 0) {
            multiBook = r->book;
            multiDay = r->bday;
            break;
        }
    TManifestSelection s;
    s.currentDriver = driver;
    s.gridRows = rows;
    if (multiBook)
        s.gridRows.push_back({multiBook, multiDay});
    // The multi-leg job is counted here although it is left out later, as the warning comes from
    // the action itself.
    s.jobCount = int(s.gridRows.size());

    // Cancel on the warning ends the action before anything is sent.
    if (multiBook) {
        // Lives in this block only, so its Cancel is gone before the answerer with Ok is made for
        // the second run.
        ScriptedMessageAnswerer cancel{MsgResult::Cancel};
        server->clearRequests();
        EXPECT_FALSE(ManifestSelection(s));
        ASSERT_EQ(cancel.count(), 1);
        EXPECT_EQ(cancel.last().text,
                  QStringLiteral("Job \"%1\" is a multi-leg job and not currently supported for routing. This job will "
                                 "not be included in the routing, are you sure you want to continue?")
                      .arg(multiBook));
        // The log was cleared just before the call, so an empty log means that Cancel stopped the
        // action before any manifest was made.
        EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    }
    ScriptedMessageAnswerer answers{MsgResult::Ok};
    server->clearRequests();
    ASSERT_TRUE(ManifestSelection(s)) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(routed, 1);
    // The manifest holds the driver's own rows; the multi-leg job, if one was found, is not among
    // them.
    EXPECT_EQ(routedJobs, int(rows.size()));
    const QString request = LastRequestText(QStringLiteral("newAllocatedManifest"));
    EXPECT_TRUE(request.contains(QStringLiteral("description=\"AOM - %1 - ").arg(driver))) << request.toStdString();
    EXPECT_TRUE(request.contains(QStringLiteral("dontbill=\"true\" user=\"sarah\" date=\"%1\" company=\"0\" startsub=\"\" "
                                                "finishsub=\"\"")
                                     .arg(DayNumber(Today()))));
    // The newest manifest in the database must carry the id handed to the routing window, which
    // ties the server's record to what the user sees.
    const auto made = server->query(QStringLiteral("SELECT id, description FROM manifests ORDER BY id DESC LIMIT 1"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0][0].toInt(), routedId);
    // A new manifest starts empty, so every row is added, unlike the joining case, where one job
    // was there already.
    EXPECT_EQ(LastRequestText(QStringLiteral("manifestmanifest")).count(QStringLiteral("<job ")), int(rows.size()));
    EXPECT_TRUE(WaitFor([&] {
        for (const TJobKey &k : rows)
            if (JobListHandler->GetJob(k.book, k.bday)->manid != routedId)
                return false;
        // The wait ends only when the driver's rows carry the new id and the multi-leg job is
        // still on no manifest.
        return multiBook == 0 || JobListHandler->GetJob(multiBook, multiDay)->manid == 0;
    }));

    // A job the server refuses to put on the manifest: its message; the routing goes on.
    for (const TJobKey &k : rows) {
        TListJob copy;
        copy.Assign(*JobListHandler->GetJob(k.book, k.bday));
        DCUnmanifest(&copy);
    }
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(rows[0].book, rows[0].bday)->manid == 0; }));
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse module=\"despatch\" element=\"job\" command=\"manifestmanifest\" reason=\"Docket locked\"/>")));
    answers.clear();
    // The multi-leg job is dropped from the grid rows here, so no warning is shown and the one
    // message counted below is the refusal.
    s.gridRows = rows;
    EXPECT_TRUE(ManifestSelection(s));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("Docket locked"))) << answers.texts()[0].toStdString();
    // The counter went from 1 to 2: the routing window opened in spite of the refused job.
    EXPECT_EQ(routed, 2);

    // A refused new manifest: "Failed to create manifest", no routing window.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse module=\"despatch\" element=\"manifest\" command=\"newAllocatedManifest\" reason=\"No\" status=\"FAILED\"/>")));
    for (const TJobKey &k : rows) {
        TListJob copy;
        copy.Assign(*JobListHandler->GetJob(k.book, k.bday));
        DCUnmanifest(&copy);
    }
    // A row still on a manifest would make the action join that one, and the refusal set for a new
    // manifest would never come into play.
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(rows[0].book, rows[0].bday)->manid == 0
                                     && JobListHandler->GetJob(rows.back().book, rows.back().bday)->manid == 0; }));
    answers.clear();
    s.gridRows = rows;
    EXPECT_FALSE(ManifestSelection(s));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("Failed to create manifest"))) << answers.texts()[0].toStdString();
    EXPECT_EQ(routed, 2);
}

TEST_F(WorklistServerTest, DangerousGoodsSummaryAndManifestToPdf)
{
    // The active list is split in two: every job with a dangerous-goods class, and up to three
    // without one for the run that must find nothing.
    std::vector<const TListJob *> dgJobs, plain;
    for (const auto &r : JobListHandler->_activeJobList) {
        if (!r->dgclass.trimmed().isEmpty())
            dgJobs.push_back(r.get());
        else if (plain.size() < 3)
            plain.push_back(r.get());
    }
    ASSERT_FALSE(dgJobs.empty());
    ScriptedMessageAnswerer answers;
    // Asks the server for the goods of these jobs and prints from its reply, so both the request
    // and the document can be checked.
    PrintDGManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), dgJobs);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    const QString text = printed.text;
    EXPECT_TRUE(text.contains(QStringLiteral("Dangerous Goods Summary"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Flammable liquids")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total Dangerous Goods weight for this summary (Kg)")));
    EXPECT_TRUE(LastRequestText(QStringLiteral("<dg command=\"list\">"))
                    .contains(QStringLiteral("<job book=\"%1\" bday=\"%2\"/>").arg(dgJobs[0]->book).arg(dgJobs[0]->bday)));

    // These jobs yield no goods lines: the user gets a message and no document. The count of 2
    // further down confirms it, as a printed summary here would make it 3.
    PrintDGManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), plain);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("No Dangerous Goods jobs found")});

    // The driver manifest of a driver's jobs from the list rows.
    const int driver = DriverWith([](const TListJob &) { return true; }, 2);
    PrintManifestOfRows(DriverRows(driver), driver, false);
    EXPECT_EQ(printed.count, 2); // the summary and the manifest
    const QString manifest = printed.text;
    const TdriverDetails *dd = DriverListHandler->GetDriverDetails(driver);
    EXPECT_TRUE(manifest.contains(QStringLiteral("%1 %2").arg(dd->drno.str(), dd->drname.str())))
        << manifest.toStdString();
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    // QFile::copy does not overwrite, so a copy left by an earlier run would otherwise stay in
    // place and look like the new one.
    QFile::remove(QStringLiteral(GRAB_DIR "/driver_manifest.pdf"));
    QFile::copy(pdf, QStringLiteral(GRAB_DIR "/driver_manifest.pdf"));
    EXPECT_TRUE(printed.SaveFirstPage(QStringLiteral(GRAB_DIR "/driver_manifest.png")));
}

TEST_F(WorklistServerTest, CheckWorkflowDeallocateClearsTheCostedMarkThenReopens)
{
    // A finished, costed job of the active list.
    TListJob *job = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_a > 0 && r->boxstat.str() != QLatin1String("B")) {
            job = r.get();
            break;
        }
    ASSERT_TRUE(job);
    // Kept by value, because the pointer may no longer be the current row once pushes arrive.
    const int book = job->book, bday = job->bday;
    {
        TListJob copy;
        copy.Assign(*job);
        ASSERT_TRUE(DCSetStatus(&copy, QStringLiteral("F")));
        ASSERT_TRUE(MarkJobCosted(copy));
    }
    // Looks the job up on each call, so every wait and check sees the present row. It can be null,
    // which the waits test before reading a field.
    auto row = [&] { return JobListHandler->GetJob(book, bday); };
    ASSERT_TRUE(WaitFor([&] { return row() && row()->mobstat == QLatin1Char('F') && row()->isCosted; }));

    PrefDoubleCheckJobs = true;
    PrefSingleCheckJobs = false;
    // Takes one step back per call. On a finished and costed job the first call removes the costed
    // mark and leaves status F; the second finds the mark gone and re-opens the job.
    ASSERT_TRUE(AllAllocatedDeallocate(book, bday));
    // The quotes are part of the search: they match the value in command=\"mask\" and not the
    // attribute name in mask=\"clear\".
    const QString mask = LastRequestText(QStringLiteral("\"mask\""));
    EXPECT_TRUE(mask.contains(QStringLiteral("mask=\"clear\" mode=\"jobcosted\"")));
    EXPECT_TRUE(mask.contains(QStringLiteral("bday=\"%1\"").arg(bday)));
    ASSERT_TRUE(WaitFor([&] { return row() && !row()->isCosted; }));
    EXPECT_EQ(row()->mobstat, QLatin1Char('F'));
    // Finished, not costed: re-opened.
    ASSERT_TRUE(AllAllocatedDeallocate(book, bday));
    ASSERT_TRUE(WaitFor([&] { return row() && row()->mobstat != QLatin1Char('F'); }));
    // Re-opening undoes the finish, not the allocation: the job keeps its allocation time.
    EXPECT_GT(row()->time_a, 0);

    // A refused clear is shown.
    ScriptedMessageAnswerer answers;
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"mask\" reason=\"Docket billed\"/>")));
    // Called directly instead of through the de-allocation, which would not clear a mark on a job
    // that is no longer costed.
    EXPECT_FALSE(ClearJobCosted(*row()));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("Docket billed"))) << answers.texts()[0].toStdString();
}

TEST_F(WorklistServerTest, LastAllocatedWindowOnTheDemoDay)
{
    ScreenServices.ShowLastAllocated();
    TFLastAllocated *w = TFLastAllocated::Instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Last Allocated Jobs"));
    w->SpinEdit1->setValue(999);
    // The rows are read only after the window has refreshed at least once.
    ASSERT_TRUE(WaitFor([&] { return w->refreshCount > 0; }));
    // Every listed job was allocated today, latest first.
    TDateTime last = 1e9;
    for (int r = 0; r < int(w->jl->Keys().size()); ++r) {
        const TListJob *j = w->jl->JobAt(r);
        ASSERT_TRUE(j);
        EXPECT_EQ(DateOf(j->time_a), Today());
        EXPECT_LE(j->time_a, last);
        last = j->time_a;
    }
    // A second call brings the same window forward.
    ScreenServices.ShowLastAllocated();
    EXPECT_EQ(TFLastAllocated::Instance(), w);
    // The demo day may have no job allocated today, in which case there is no row to click.
    if (!w->jl->Keys().empty()) {
        const TJobKey k = w->jl->Keys().front();
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // table itself.
        const QRect cell = w->JobList->visualRect(w->jl->index(0, 1));
        QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(window->selectedBook, k.book);
    }
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(GRAB_DIR "/last_allocated_demo.png"));
    ExpectReadable(w, QStringLiteral("last_allocated_demo"));
    QTest::keyClick(w->JobList, Qt::Key_Escape);
    // The window is deleted through a deferred event, which plain event processing in a test does
    // not deliver. Sending it here makes Instance() return null at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFLastAllocated::Instance(), nullptr);
}

namespace {

// Makes an all-allocated frame in a host widget beside the main window.
struct TAllAllocatedHost {
    QPointer<QWidget> host;
    TFrameMade made;
    TFrameAllAllocated *frame = nullptr;
    // Initialised before the constructor body runs, so it holds the channels as they were before
    // they are all switched on.
    decltype(MyChannels) savedChannels = MyChannels;
    explicit TAllAllocatedHost(TFQivDespatch *window)
    {
        // Every channel: every demo driver is on the despatcher's channels;
        // the driver lists arrive by push after the log-in.
        MyChannels.fill(true);
        // The result is not checked here: when the time runs out the frame is made with what has
        // arrived, and the tests assert the rows they need.
        WaitFor([] {
            int n = 0;
            for (const auto &r : JobListHandler->_activeJobList)
                n += AllAllocatedBelongs(*r, 0);
            return n > 20;
        });
        host = new QWidget;
        host->resize(1150, 480);
        made = TFrameAllAllocated::Make(host);
        frame = static_cast<TFrameAllAllocated *>(made.frame);
        // The object name is part of the key under which a frame keeps its settings, so it is set
        // before the create hook runs.
        frame->setObjectName(QStringLiteral("FrameAllAllocated1"));
        frame->setGeometry(0, 0, host->width(), host->height());
        made.hooks.pCreate(window, made.hooks.obj);
        host->show();
        QCoreApplication::processEvents();
    }
    ~TAllAllocatedHost()
    {
        // The destroy hook runs while the widgets still exist. Deleting the host comes second, and
        // the QPointer makes that harmless if the host has already gone.
        made.hooks.pDestroy(made.hooks.obj);
        delete host.data();
        MyChannels = savedChannels;
    }
    // Clicks the job row of a key; false when it has no shown row.
    bool Click(int book, int bday)
    {
        const int i = frame->allocatedList.IndexOf(book, bday);
        if (i < 0)
            return false;
        // A row outside the visible part has a rectangle outside the viewport, where a click would
        // miss it, so it is scrolled into view first.
        frame->JobList->scrollTo(frame->model->index(i, 0));
        const QRect cell = frame->JobList->visualRect(frame->model->index(i, 1));
        QTest::mouseClick(frame->JobList->viewport(), Qt::LeftButton, {}, cell.center());
        // Grid rows count from 1 and list entries from 0: clicking entry 4 must make grid row 5
        // the current one.
        return frame->CurrentGridRow() == i + 1;
    }
    void Grab(const char *name)
    {
        // Lets pending layout and paint work finish, so that the picture shows the current state.
        QCoreApplication::processEvents();
        host->grab().save(QStringLiteral(GRAB_DIR "/%1.png").arg(QLatin1String(name)));
    }
};

} // namespace

TEST_F(WorklistServerTest, AllAllocatedListOnTheDemoSite)
{
    TAllAllocatedHost h(window);
    TFrameAllAllocated *f = h.frame;
    int expected = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        expected += AllAllocatedBelongs(*r, 0);
    // These counters only feed the failure message below. They tell whether too few jobs show
    // because drivers are unknown, not visible or not on the user's channels.
    int withDriver = 0, known = 0, visible = 0, mine = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_a > 0) {
            ++withDriver;
            if (const TdriverDetails *dd = DriverListHandler->GetDriverDetails(r->drno)) {
                ++known;
                visible += dd->visible;
                mine += DriverListHandler->IsOnMyChannel(dd);
            }
        }
    ASSERT_GT(expected, 5) << withDriver << " " << known << " " << visible << " " << mine;
    // Hidden jobs count too: the frame may hold some back by its options, but none may be lost.
    EXPECT_EQ(f->ShownCount() + f->HiddenCount(), expected);
    EXPECT_EQ(f->Allocheading->text(), QStringLiteral("        All Allocated Work by Driver "));
    EXPECT_FALSE(f->btnActiveJobs->isVisibleTo(f));
    int last = 0;
    // Sorted by driver, the list has job rows only and the driver numbers never fall from one row
    // to the next.
    for (const SJob &r : f->allocatedList) {
        ASSERT_FALSE(r.group);
        EXPECT_GE(r.JobOf()->drno, last);
        last = r.JobOf()->drno;
    }
    // A click on a job row shows it and places the toolbar.
    const SJob first = f->allocatedList[2];
    ASSERT_TRUE(h.Click(first.book, first.bday));
    EXPECT_EQ(window->selectedBook, first.book);
    EXPECT_TRUE(f->ToolbarShown());
    EXPECT_EQ(f->SpeedButton1->toolTip(), QStringLiteral("Complete (F3)"));
    h.Grab("all_allocated_demo");
    ExpectReadable(h.host, QStringLiteral("all_allocated_demo"));

    // "d" opens the despatch note alone, "q" the query of the selected job.
    int notes = 0, direct = 0, queried = 0;
    // Counts only a note opened for the clicked job, so the check for 1 covers both the key and
    // the job it acted on.
    ScreenServices.onEditDespatchNote = [&](QPoint, TListJob *job) { notes += job && job->book == first.book; };
    // Must stay uncalled: \"d\" opens the note without bringing up this window as well.
    ScreenServices.onShowDirectDriver = [&](int, const TDriverQuery *, QPoint, bool &) {
        ++direct;
        return 0;
    };
    ScreenServices.onShowQueryJob = [&](int, int, TQivJob *job, TQuery *) { queried = job ? job->book : -1; };
    f->JobList->setFocus();
    QTest::keyClick(f->JobList, Qt::Key_D, {}, 0);
    QTest::keyClick(f->JobList, Qt::Key_Q, {}, 0);
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(queried, first.book);

    // Selecting a driver while sorted by driver selects that driver's first row.
    const int driver = f->allocatedList[f->allocatedList.size() / 2].JobOf()->drno;
    TFrameAllAllocated::AllAllocatedSelectDriver(f, driver);
    EXPECT_EQ(f->currentDriver, driver);
    ASSERT_TRUE(f->GetCurrentJob());
    EXPECT_EQ(f->GetCurrentJob()->JobOf()->drno, driver);

    // "From" groups by service area.
    f->HeadingClick(4);
    ASSERT_FALSE(f->allocatedList.empty());
    // In this order a group row heads the list, so entry 0 is not a job, unlike in the driver
    // order checked above.
    EXPECT_TRUE(f->allocatedList[0].group);
    EXPECT_EQ(f->Allocheading->text(), QStringLiteral("        All Allocated Work by Service Area "));
    h.Grab("all_allocated_by_area");

    // The options panel slides open and shut.
    f->OptionsToggle();
    EXPECT_EQ(f->OptionsPanel->width(), f->optionsPanelWidth);
    h.Grab("all_allocated_options");
    ExpectReadable(h.host, QStringLiteral("all_allocated_options"));
    // The same call closes the panel again; the width goes back to 0, not to some narrow rest.
    f->OptionsToggle();
    EXPECT_EQ(f->OptionsPanel->width(), 0);
}

TEST_F(WorklistServerTest, AllAllocatedCheckViewsFinishAndReopen)
{
    // Set before the host makes the frame, because the buttons and views checked right after its
    // creation depend on them.
    PrefDoubleCheckJobs = true;
    PrefSingleCheckJobs = false;
    // Proofs of delivery asked by the demo settings: answered with no name.
    int pods = 0;
    // Always returns true, since the counter is raised before it is compared, and it leaves the
    // time and the name as they were passed in. The finish therefore goes through without a name.
    ScreenServices.onGetPodDetails = [&](TListJob *, int, TDateTime &, QString &) { return ++pods > 0; };
    ScreenServices.onGetPodReference = ScreenServices.onGetPodDetails;
    TAllAllocatedHost h(window);
    TFrameAllAllocated *f = h.frame;
    EXPECT_TRUE(f->btnActiveJobs->isVisibleTo(f));
    EXPECT_TRUE(f->btnFirstCheck->isVisibleTo(f));
    EXPECT_TRUE(f->btnSecondCheck->isVisibleTo(f));
    for (const SJob &r : f->allocatedList)
        EXPECT_NE(r.JobOf()->mobstat, QLatin1Char('F'));
    ASSERT_FALSE(f->allocatedList.empty());
    // A copy, because the frame's list changes when the job is finished and its entry leaves the
    // view.
    const SJob row = f->allocatedList[0];
    ASSERT_TRUE(h.Click(row.book, row.bday));
    ASSERT_TRUE(f->ToolbarShown());
    EXPECT_EQ(f->SpeedButton1->toolTip(), QStringLiteral("Finish Job"));
    h.Grab("all_allocated_check_active");
    ExpectReadable(h.host, QStringLiteral("all_allocated_check_active"));

    // "Finish Job": status "F" first; the job leaves the active view by push.
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    // Leaving the view is not leaving the list: the job handler still has the job, now with status
    // F.
    ASSERT_TRUE(WaitFor([&] { return f->allocatedList.IndexOf(row.book, row.bday) < 0; }));
    EXPECT_EQ(JobListHandler->GetJob(row.book, row.bday)->mobstat, QLatin1Char('F'));

    // First check: finished, not costed. "Un-Finish Job" re-opens it.
    QTest::mouseClick(f->btnFirstCheck, Qt::LeftButton);
    // No wait is needed here, as the finished job is already in the job list and the button only
    // changes which jobs are shown.
    ASSERT_GE(f->allocatedList.IndexOf(row.book, row.bday), 0);
    for (const SJob &r : f->allocatedList)
        EXPECT_TRUE(r.JobOf()->mobstat == QLatin1Char('F') && !r.JobOf()->isCosted);
    ASSERT_TRUE(h.Click(row.book, row.bday));
    EXPECT_EQ(f->SpeedButton3->toolTip(), QStringLiteral("Un-Finish Job"));
    EXPECT_FALSE(f->SpeedButton1->isEnabled());
    h.Grab("all_allocated_first_check");
    QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return f->allocatedList.IndexOf(row.book, row.bday) < 0; }));
    EXPECT_NE(JobListHandler->GetJob(row.book, row.bday)->mobstat, QLatin1Char('F'));
    QTest::mouseClick(f->btnActiveJobs, Qt::LeftButton);
    EXPECT_GE(f->allocatedList.IndexOf(row.book, row.bday), 0);

    // Second check: the demo's finished jobs that are costed already.
    QTest::mouseClick(f->btnSecondCheck, Qt::LeftButton);
    // Used in the failure message: finished jobs with none costed point to the demo data, not to
    // the view.
    int fin = 0, cost = 0;
    for (const auto &r : JobListHandler->_activeJobList) {
        fin += r->mobstat == QLatin1Char('F');
        cost += r->mobstat == QLatin1Char('F') && r->isCosted;
    }
    EXPECT_FALSE(f->allocatedList.empty()) << fin << " " << cost;
    for (const SJob &r : f->allocatedList)
        EXPECT_TRUE(r.JobOf()->mobstat == QLatin1Char('F') && r.JobOf()->isCosted);
    if (!f->allocatedList.empty()) {
        const SJob costed = f->allocatedList[0];
        ASSERT_TRUE(h.Click(costed.book, costed.bday));
        EXPECT_EQ(f->SpeedButton3->toolTip(), QStringLiteral("Un-Clost Job"));
        EXPECT_EQ(f->SpeedButton1->toolTip(), QStringLiteral("Complete (F3)"));
        h.Grab("all_allocated_second_check");
    }
}

TEST_F(WorklistServerTest, AllocatedListPrinterBoxRoutingAndExportControls)
{
    ASSERT_GE(BoxNames.size(), 2);
    ASSERT_FALSE(PrinterNames.isEmpty());
    QPointer<QWidget> host = new QWidget;
    host->resize(1300, 600);
    TFrameMade made = TFrameAllocated::Make(host);
    auto *f = static_cast<TFrameAllocated *>(made.frame);
    f->setGeometry(0, 0, host->width(), host->height());
    made.hooks.pCreate(window, made.hooks.obj);
    host->show();
    const int driver = DriverWith([](const TListJob &j) { return j.manid == 0 && j.stops.size() <= 2; }, 2);
    ASSERT_GT(driver, 0);
    TFrameAllocated::AllocatedSelectDriver(f, driver);
    ASSERT_GE(f->jobCount, 2);
    ScriptedMessageAnswerer answers;
    // Menus are found by object name among the frame's children; the result is null if the frame
    // has not made one by that name, hence the checks before use.
    auto menu = [f](const char *name) { return f->findChild<QMenu *>(QLatin1String(name)); };
    // Gives null for an index past the end instead of reading outside the list.
    auto item = [](QMenu *m, int i) {
        const QList<QAction *> acts = m->actions();
        return i < acts.size() ? acts[i] : nullptr;
    };

    // Server labels: the label printer menu lists the server's printers.
    ZTLPrintConnotes = true;
    server->clearRequests();
    QTest::mouseClick(f->SpeedButton21, Qt::LeftButton);
    QMenu *labels = menu("LabelPrinterList");
    ASSERT_TRUE(labels && labels->isVisible());
    ASSERT_EQ(labels->actions().size(), PrinterNames.size());
    EXPECT_EQ(item(labels, 0)->objectName(), QStringLiteral("item0"));
    item(labels, 0)->trigger();
    // Triggering an action from code does not close the popup, so it is hidden by hand before the
    // next click.
    labels->hide();
    EXPECT_TRUE(LastRequestText(QStringLiteral("printconnote"))
                    .contains(QStringLiteral("printtype=\"label\"")));
    EXPECT_TRUE(LastRequestText(QStringLiteral("printconnote"))
                    .contains(QStringLiteral("printer=\"%1\"").arg(PrinterNames[0])));
    ZTLPrintConnotes = false;
    // Workstation labels (no server printing): one label per piece when ticked.
    f->printPieceLabel->setChecked(true);
    QTest::mouseClick(f->SpeedButton21, Qt::LeftButton);
    EXPECT_TRUE(printed.text.contains(QStringLiteral(" of ")));
    f->printPieceLabel->setChecked(false);

    // Connotes on a chosen printer.
    f->printConnotesButton->show();
    QTest::mouseClick(f->printConnotesButton, Qt::LeftButton);
    QMenu *printers = menu("PrinterList");
    ASSERT_TRUE(printers && printers->isVisible());
    // The last printer in the list, where the labels went to the first.
    item(printers, PrinterNames.size() - 1)->trigger();
    printers->hide();
    // Labels carry printtype=\"label\"; a connote request is known by having no printtype at all.
    EXPECT_FALSE(LastRequestText(QStringLiteral("printconnote")).contains(QStringLiteral("printtype")));

    // The box menu in server order: the third box sends hubno 2 (the second when there are two).
    QTest::mouseClick(f->btnDropBox, Qt::LeftButton);
    QMenu *boxes = menu("DropBoxMenu");
    ASSERT_TRUE(boxes && boxes->isVisible());
    ASSERT_EQ(boxes->actions().size(), BoxNames.size());
    EXPECT_EQ(item(boxes, 0)->text(), BoxNames[0]);
    // The position in the menu is also the number sent: five boxes give 2, two boxes give 1.
    const int hub = std::min<int>(2, int(BoxNames.size()) - 1);
    // The manifest and export first: the box takes the driver's work away.
    boxes->hide();

    // "View Route" and "Route Jobs".
    int mapDriver = 0, routed = 0;
    ScreenServices.onShowRunsheetMap = [&](int drno) { mapDriver = drno; };
    ScreenServices.onShowManifestRouting = [&](tman &, TdriverDetails *) { ++routed; };
    f->ManifestButton->show();
    QTest::mouseClick(f->ManifestButton, Qt::LeftButton);
    QMenu *manifest = menu("ManifestMenu");
    ASSERT_TRUE(manifest && manifest->isVisible());
    EXPECT_EQ(manifest->defaultAction()->text(), QStringLiteral("View Route"));
    manifest->defaultAction()->trigger();
    EXPECT_EQ(mapDriver, driver);
    // Picked by object name, so the test does not depend on its place in the menu.
    for (QAction *a : manifest->actions())
        if (a->objectName() == QLatin1String("ManifestJobs1"))
            a->trigger();
    manifest->hide();
    EXPECT_EQ(routed, 1);
    EXPECT_FALSE(LastRequestText(QStringLiteral("newAllocatedManifest")).isEmpty());

    // Print Manifest (PDF) and the export (file handed to the shell).
    QTest::mouseClick(f->printManifestButton, Qt::LeftButton);
    EXPECT_TRUE(printed.text.contains(DriverListHandler->GetDriverDetails(driver)->drname.str()));
    QString opened;
    // Catches the exported file instead of starting a program for it. The hook refers to a local
    // variable, so it is taken out again right after the click.
    SetShellOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    QTest::mouseClick(f->SpeedButton20, Qt::LeftButton);
    SetShellOpener({});
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(QFile::exists(opened));
    QFile::remove(opened);

    // Now all work to the box.
    QTest::mouseClick(f->btnDropBox, Qt::LeftButton);
    // Uses the menu pointer from the first opening, so the menu has to survive being hidden and
    // shown again.
    item(boxes, hub)->trigger();
    boxes->hide();
    EXPECT_TRUE(LastRequestText(QStringLiteral("boxalljobs")).contains(QStringLiteral("hubno=\"%1\"").arg(hub)));
    // Looks at the driver's whole allocated work, not just the rows picked for routing, because
    // the command moves everything.
    EXPECT_TRUE(WaitFor([&] {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->drno == driver && r->time_a > 0 && r->boxstat.str() != QLatin1String("B"))
                return false;
        return true;
    }));
    // Covers the test from end to end: none of the steps above may have raised a message.
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    made.hooks.pDestroy(made.hooks.obj);
    delete host.data();
}

TEST_F(WorklistServerTest, AllAllocatedTakesAssetDropsOnly)
{
    ASSERT_FALSE(AllAssets.isEmpty());
    TAllAllocatedHost h(window);
    TFrameAllAllocated *f = h.frame;
    // The drop goes to entry 3, the fourth row, so at least four rows must be shown.
    ASSERT_GT(f->ShownCount(), 3);
    const SJob row = f->allocatedList[3];
    const QRect cell = f->JobList->visualRect(f->model->index(3, 1));
    auto drop = [&](TDragDrop *dd) {
        // The drag manager hands a drop to the widget that took the drag's entry.
        QDragEnterEvent enter(cell.center(), Qt::CopyAction, dd, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f->JobList->viewport(), &enter);
        // A refused entry ends the attempt, as in a real drag: the widget that did not take the
        // entry never gets the drop.
        if (!enter.isAccepted())
            return false;
        QDropEvent e(QPointF(cell.center()), Qt::CopyAction, dd, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f->JobList->viewport(), &e);
        // Runs the event loop for a moment while the dragged object is still alive, since the
        // callers delete it as soon as this returns.
        QTest::qWait(50);
        return e.isAccepted();
    };
    // A job from the unallocated list is refused.
    auto *job = new TDragDrop;
    job->fromUnalloc = true;
    job->SetLj(row.JobOf());
    // Starts the log afresh, so the request found for the asset further down was sent after this
    // point.
    server->clearRequests();
    EXPECT_FALSE(drop(job));
    delete job;
    // An asset is added to the job under the drop point.
    auto *asset = new TDragDrop;
    asset->fromAsset = true;
    // A plain pointer to an asset that AllAssets goes on owning; deleting the drag object must
    // leave it alone.
    asset->asset = AllAssets.front().get();
    EXPECT_TRUE(drop(asset));
    delete asset;
    ASSERT_TRUE(WaitFor([&] { return !LastRequestText(QStringLiteral("\"add\"")).isEmpty(); }));
    const QString sent = LastRequestText(QStringLiteral("\"add\""));
    EXPECT_TRUE(sent.contains(QStringLiteral("book=\"%1\"").arg(row.book))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("asset=\"%1\"").arg(AllAssets.front()->id))) << sent.toStdString();
    // The drop must not leave the program marked as busy once its request has gone out.
    EXPECT_FALSE(DespatchBusy);
}

TEST_F(WorklistServerTest, CheckSiteSettingsFileWithSingleChecks)
{
    // The site's preferences file of a check site (double and single checks).
    QFile file(QStringLiteral(CHECKSITE_PREFERENCES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString body = QString::fromUtf8(file.readAll());
    // Cuts away what stands before the root element, such as an XML declaration, because the text
    // is placed inside another element, where a declaration is not allowed.
    body.remove(0, body.indexOf(QLatin1String("<qiv")));
    const QString reply = server->request(QStringLiteral("qivpsmallfiles"),
                                          QStringLiteral("<qiv><xmlsave filename=\"despatchPreferences.xml\">") + body
                                              + QStringLiteral("</xmlsave></qiv>"));
    ASSERT_TRUE(reply.contains(QStringLiteral("SUCCESS"))) << reply.toStdString();
    // Reads the preferences back after the save above, so the flags asserted next come from the
    // site's file and not from direct assignments as in the other tests.
    ASSERT_TRUE(LoadPreferences());
    ASSERT_TRUE(PrefDoubleCheckJobs);
    ASSERT_TRUE(PrefSingleCheckJobs);

    TAllAllocatedHost h(window);
    TFrameAllAllocated *f = h.frame;
    EXPECT_TRUE(f->btnActiveJobs->isVisibleTo(f));
    // With single checks on there is no first check, although double checks are on as well; with
    // double checks alone the button is shown.
    EXPECT_FALSE(f->btnFirstCheck->isVisibleTo(f));
    EXPECT_TRUE(f->btnSecondCheck->isVisibleTo(f));
    // "Second Check" lists every finished job, costed or not, whatever the date selection.
    f->ShowJobsByDate->setChecked(true);
    QTest::mouseClick(f->btnSecondCheck, Qt::LeftButton);
    int finished = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        finished += AllAllocatedBelongs(*r, 0) && r->mobstat == QLatin1Char('F');
    EXPECT_EQ(f->ShownCount(), finished);
    EXPECT_GT(finished, 0);
    ASSERT_FALSE(f->allocatedList.empty());
    ASSERT_TRUE(h.Click(f->allocatedList[0].book, f->allocatedList[0].bday));
    // A costed job offered another tip in the view with double checks alone; here both kinds of
    // finished job are un-finished in one step.
    EXPECT_EQ(f->SpeedButton3->toolTip(), QStringLiteral("Un-Finish Job"));
    EXPECT_EQ(f->SpeedButton1->toolTip(), QStringLiteral("Complete (F3)"));
    h.Grab("all_allocated_check_site");
}

TEST_F(WorklistServerTest, FloatingAllAllocatedWindowKeepsItsChildKeyWithTheGeometry)
{
    MyChannels.fill(true);
    // The frame has to be registered before the window is opened, since OpenFloatingWindow gets
    // just a number and no type. The cast below confirms which frame came of it.
    TFrameAllAllocated::RegisterFrame();
    TFLaunch *w = window->OpenFloatingWindow(9, true);
    ASSERT_TRUE(w);
    w->resize(900, 420);
    QCoreApplication::processEvents();
    auto *f = qobject_cast<TFrameAllAllocated *>(w->frame.data());
    ASSERT_TRUE(f);
    // Taken while the frame is alive; it is needed for the settings key after the window has been
    // closed and deleted.
    const QString name = f->objectName();
    EXPECT_FALSE(f->MainMode());
    f->OptionFontSize->setValue(12);
    f->HideFinishedJobs->setChecked(true);
    w->close();
    // Carries out the pending deletion, so the settings are read once the window and its frame are
    // really finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFrameSettingsReader child(FrameSettingsKey(QStringLiteral("Child.frmAllAllocated"), name));
    ASSERT_TRUE(child.Opened());
    // The fallback 0 turns a value that was not stored into a failed comparison instead of an
    // access to an empty optional.
    EXPECT_EQ(child.Int(QStringLiteral("windowWidth")).value_or(0), 900);
    EXPECT_EQ(child.Int(QStringLiteral("size")).value_or(0), 12);
    // The finished-job boxes live under the main key only.
    EXPECT_FALSE(child.Bool(QStringLiteral("hidefinishedjobs")).has_value());
    // A floating frame must not write its font size under the main key, or it would change the
    // frame in the main window.
    EXPECT_FALSE(TFrameSettingsReader(FrameSettingsKey(QStringLiteral("frmAllAllocated"), name))
                     .Int(QStringLiteral("size"))
                     .has_value());
}

// As admin on the demo site: the floating "All Allocated Work" window
// ("Show Window") opens with the widths the demo workstation stores for it,
// every cell whole; a second one, whose frame has no stored widths, widens
// its columns to their headings and texts instead of the 40 pixel default,
// until the despatcher sizes a column himself.
class AdminWorklistServerTest : public WorklistServerTest
{
protected:
    void SetUp() override
    {
        // Set before the base set-up, because that is where the log-in takes place.
        loginUser = QStringLiteral("admin");
        loginPassword = QStringLiteral("admin");
        ASSERT_NO_FATAL_FAILURE(WorklistServerTest::SetUp());
    }
};

TEST_F(AdminWorklistServerTest, TheFloatingAllAllocatedWindowOpensWithWholeColumns)
{
    ASSERT_EQ(OperatorName.trimmed().toLower(), QStringLiteral("admin"));
    MyChannels.fill(true);
    TFrameAllAllocated::RegisterFrame();
    const QString name = QStringLiteral("FrameAllAllocated1");
    // Pairs of column id and width; an empty list would make the width checks below pass without
    // testing anything, hence the assertion.
    const QList<QPair<int, int>> seeds = DemoSeeds(QStringLiteral("Child.frmAllAllocated") + name, QStringLiteral("col"));
    ASSERT_FALSE(seeds.isEmpty()) << "the demo stores the floating window's widths under its child key";
    {
        // The block closes the key before the window is opened and reads it. A pair (5, 80) is
        // stored as value col5 with 80.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(FrameSettingsKey(QStringLiteral("Child.frmAllAllocated"), name), true));
        for (const auto &[id, width] : seeds)
            reg.WriteInteger(QStringLiteral("col%1").arg(id), width);
    }
    // Returns null on failure instead of asserting, since fatal assertions work only in functions
    // that return void; the callers assert the pointer.
    auto open = [&]() -> TFrameAllAllocated * {
        TFLaunch *w = window->OpenFloatingWindow(9, true);
        if (!w)
            return nullptr;
        w->resize(1040, 420);
        QCoreApplication::processEvents();
        auto *f = qobject_cast<TFrameAllAllocated *>(w->frame.data());
        // Rows have to be there first: whether a cell is cut can be judged only against real
        // texts.
        if (f)
            EXPECT_TRUE(WaitFor([f] { return f->ShownCount() > 0; }));
        return f;
    };
    TFrameAllAllocated *seeded = open();
    ASSERT_TRUE(seeded);
    EXPECT_EQ(seeded->objectName(), name) << "the window's frame is the one the demo stores widths for";
    EXPECT_FALSE(seeded->MainMode());
    for (int s = 0; s < int(seeded->activecolumns.size()); ++s)
        for (const auto &[id, width] : seeds)
            if (seeded->activecolumns[size_t(s)].id == id)
                EXPECT_EQ(seeded->JobList->columnWidth(s), width) << "column " << id << ": the stored width";
    const QStringList cutSeeded = CutCells(seeded->JobList);
    EXPECT_TRUE(cutSeeded.isEmpty()) << cutSeeded.join(QStringLiteral("; ")).toStdString();
    ExpectReadable(seeded->window(), QStringLiteral("all_allocated_floating_admin"));

    // Opened while the first window is still there, so this frame gets another name and with it a
    // key without stored widths.
    TFrameAllAllocated *fresh = open();
    ASSERT_TRUE(fresh);
    ASSERT_NE(fresh->objectName(), name);
    QHeaderView *header = fresh->JobList->horizontalHeader();
    for (int s = 0; s < header->count(); ++s) {
        const QString heading = fresh->model->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
        // A heading counts in full up to 240 pixels: one of 90 needs a column of at least 90, one
        // of 300 needs just 240.
        EXPECT_GE(fresh->JobList->columnWidth(s), std::min(HeadingWidth(header, s), 240))
            << heading.toStdString() << ": the heading whole";
    }
    // Whole cells, but for a text wider than a column ever grows by itself.
    QStringList cutFresh;
    for (const QString &c : CutCells(fresh->JobList))
        if (QFontMetrics(fresh->JobList->font()).horizontalAdvance(c.section(QStringLiteral(": "), 1)) < 220)
            cutFresh << c;
    EXPECT_TRUE(cutFresh.isEmpty()) << cutFresh.join(QStringLiteral("; ")).toStdString();
}


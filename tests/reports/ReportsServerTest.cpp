// The printed documents against the demo site: the requests they make (one
// `track` per job before layout, one `dg` for all jobs), the tracked barcodes
// they print and read back, the dangerous-goods failures, and every document
// of the demo site written as a PDF with page 1 painted into a PNG.
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "PushedLists.h"
#include "ReportCapture.h"

#include "commands/ScreenServices.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "reports/QRDGManifest.h"
#include "reports/ReportForms.h"
#include "reports/Reports.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the prints in the main window against the demo server, whose request log shows what each
// print asked for. SetUp() works from the server up to the window and the report target;
// TearDown() closes the window before the server side goes.
class ReportsServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // An ASSERT inside the base SetUp() leaves that function only; this macro passes the
        // failure on, so no window is built on a failed start.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        ScreenServices.clear();
        RegisterReports();
        MakeMainWindow();
        ShowMainWindow();
        // The job lists arrive from the server by push. Until they are there, Job() and the loops
        // over the active list would find nothing.
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath(QStringLiteral("report.pdf"));
        SetReportPdfTarget(pdf);
    }
    void TearDown() override
    {
        SetReportPdfTarget(QString());
        // These settings are globals that one test switches on. They are reset here, not at the
        // end of that test, because a fatal ASSERT leaves the test body early while TearDown()
        // still runs.
        prefConsignmentUseJobBarcode = false;
        PrefconsignmentDriverAndReceiverCopies = false;
        CloseMainWindow();
        ScreenServices.clear();
        MainWindowServerTest::TearDown();
    }
    // Looks a job up by number alone, in the active list first, then the completed one. The list
    // row keeps ownership, so the pointer is good only while that row exists. An unknown number
    // gives null, which callers assert on before printing.
    const TListJob *Job(int book) const
    {
        for (const auto *list : {&JobListHandler->_activeJobList, &JobListHandler->_completedJobList})
            for (const auto &r : *list)
                if (r->book == book)
                    return r.get();
        return nullptr;
    }
    // Counts the logged despatch requests whose text holds part. A test calls clearRequests() just
    // before the print it measures, so that earlier traffic is not counted.
    int Requests(const QString &part) const
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), part);
    }
    // Writes the last document's first page as a PNG under the build folder.
    void KeepImage(const QString &name)
    {
        EXPECT_TRUE(TReportCapture::IsPdf(pdf)) << name.toStdString();
        EXPECT_TRUE(printed.SaveFirstPage(QStringLiteral(GRAB_DIR "/demo_") + name + ".png"));
        // With the file gone, a later check for the PDF can only be met by a new print, not by
        // this one.
        QFile::remove(pdf);
    }

    QTemporaryDir dir;
    QString pdf;
    TReportCapture printed;
};

} // namespace

// Of the two tracked barcodes of job 1001, the connote carries ACM0001001. Job 1003 has none, so
// its connote carries the prefix plus a number made from its book and day.
TEST_F(ReportsServerTest, ConnotesFetchEachJobsBarcodesOnceAndPrintTheFirst)
{
    const TListJob *tracked = Job(1001); // two tracked barcodes
    const TListJob *plain = Job(1003);   // none
    ASSERT_TRUE(tracked && plain);
    prefConsignmentUseJobBarcode = true;
    PrefconsignmentDriverAndReceiverCopies = true;
    server->clearRequests();
    PrintConnotes(-1, {tracked, plain}, false, false);
    EXPECT_EQ(Requests(QStringLiteral("listbarcodes")), 2); // one per job, copies on
    // Two jobs with two copies each make four pages. Fatal, as the loop reads pages 0 to 3.
    ASSERT_EQ(printed.document.pages.size(), 4u);
    QStringList codes;
    for (int p = 0; p < 4; ++p)
        codes += printed.document.Barcodes(p);
    EXPECT_EQ(BarcodePrefix, QStringLiteral("ZT")); // the demo layout's prefix
    const QString own = BarcodePrefix + ConnoteNumberText(plain->book, plain->bday);
    // Receiver and driver copy of each job carry the same barcode.
    EXPECT_EQ(codes.count(QStringLiteral("ACM0001001")), 2);
    EXPECT_EQ(codes.count(own), 2);
    EXPECT_EQ(codes.value(0), codes.value(1));
    EXPECT_EQ(codes.value(2), codes.value(3));
    // The position in codes doubles as the page number, which relies on each page adding one
    // barcode to the list.
    const int first = int(codes.indexOf(QStringLiteral("ACM0001001")));
    // Decodes the bars from the painted page, whereas codes holds the texts taken from the
    // composed document; this shows that the drawn barcode can be read.
    EXPECT_EQ(ReadBarcodes(printed.Page(first)), QStringList{QStringLiteral("ACM0001001")});
    KeepImage(QStringLiteral("connote"));
}

// The driver manifest carries both barcodes of the job, where the connote carries one. Comparing
// lists also compares the order, first in the composed document, then in the painted page.
TEST_F(ReportsServerTest, DriverManifestPrintsTrackedBarcodesInServerOrder)
{
    const TListJob *tracked = Job(1001);
    ASSERT_TRUE(tracked);
    server->clearRequests();
    PrintDriverManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), {tracked}, true);
    EXPECT_EQ(Requests(QStringLiteral("listbarcodes")), 1);
    EXPECT_EQ(printed.document.Barcodes(0), (QStringList{QStringLiteral("ACM0001001"), QStringLiteral("ACM0001002")}));
    EXPECT_EQ(ReadBarcodes(printed.Page(0)), (QStringList{QStringLiteral("ACM0001001"), QStringLiteral("ACM0001002")}));
    KeepImage(QStringLiteral("driver_manifest"));
    // Without barcodes nothing is asked.
    server->clearRequests();
    PrintDriverManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), {tracked}, false);
    EXPECT_EQ(Requests(QStringLiteral("listbarcodes")), 0);
    EXPECT_TRUE(printed.document.Barcodes(0).isEmpty());
}

TEST_F(ReportsServerTest, DangerousGoodsOneRequestAndItsFailures)
{
    std::vector<const TListJob *> jobs;
    for (const auto &r : JobListHandler->_activeJobList)
        jobs.push_back(r.get());
    ScriptedMessageAnswerer answers;
    server->clearRequests();
    PrintDGManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), jobs);
    EXPECT_EQ(Requests(QStringLiteral("<dg command=\"list\">")), 1);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(printed.text.contains(QStringLiteral("3 - ")));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("Total Dangerous Goods weight for this summary (Kg)")));
    EXPECT_FALSE(printed.document.Places(QStringLiteral("subtotal")).empty());
    KeepImage(QStringLiteral("dg_manifest"));

    // A refusal and a busy link: the error, and nothing printed.
    const int before = printed.count;
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"dg\" command=\"list\" reason=\"No\"/>")));
    PrintDGManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), jobs);
    // Set by hand to stand for a request in progress. It goes back to false right after the print,
    // since whatever uses the link next would find it busy too.
    FQivP->busy = true;
    PrintDropBoxDGManifest(QStringLiteral("Box"), jobs);
    FQivP->busy = false;
    const QString error = QStringLiteral("The dangerous goods lines could not be read from the server.\r\n");
    EXPECT_EQ(answers.texts(), (QStringList{error + QStringLiteral("No"), error + QStringLiteral("the link to the server is busy")}));
    EXPECT_EQ(printed.count, before);
    EXPECT_FALSE(QFile::exists(pdf));
}

// The lines are read whatever STATUS the reply gives: answered without one,
// the summary is printed; answered without the "dg" section, there are no
// lines to print (said as such, not as a failure).
TEST_F(ReportsServerTest, DangerousGoodsReadWhateverTheStatusSays)
{
    std::vector<const TListJob *> jobs;
    for (const auto &r : JobListHandler->_activeJobList)
        jobs.push_back(r.get());
    ScriptedMessageAnswerer answers;
    ASSERT_TRUE(server->control(QStringLiteral("<nostatus module=\"despatch\" element=\"dg\" command=\"list\"/>")));
    PrintDGManifest(QStringLiteral("Demo Driver"), QStringLiteral("12"), jobs);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("Total Dangerous Goods weight for this summary (Kg)")));
    QFile::remove(pdf);

    const int before = printed.count;
    ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"despatch\"><qiv/></reply>")));
    PrintDropBoxDGManifest(QStringLiteral("Box"), jobs);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("No Dangerous Goods jobs found")});
    EXPECT_EQ(printed.count, before);
}

// Prints six kinds of document directly and keeps an image of each, then calls four ScreenServices
// entries to show that they are connected: each call must add one document to the count.
TEST_F(ReportsServerTest, EveryDocumentOfTheDemoSite)
{
    std::vector<const TListJob *> jobs;
    for (const auto &r : JobListHandler->_activeJobList)
        if (jobs.size() < 4)
            jobs.push_back(r.get());
    ASSERT_EQ(jobs.size(), 4u);
    ScriptedMessageAnswerer answers;
    // The label functions take a full job, not a list row. This variable owns it and has to
    // outlive the raw pointers handed out down to the last print.
    auto full = jobs.front()->CreateQivJob();
    PrintJobLabel(full.get(), false);
    KeepImage(QStringLiteral("address_label"));
    PrintJobLabelV2(full.get(), false);
    KeepImage(QStringLiteral("address_label_v2"));
    PrintClientJobLabel(full.get());
    KeepImage(QStringLiteral("client_label"));
    PrintLinkLabels(jobs, 3, QStringLiteral("North"), QStringLiteral("12"));
    KeepImage(QStringLiteral("link_label"));
    PrintDriverJobLabels(jobs, true);
    KeepImage(QStringLiteral("driver_job_labels"));
    PrintDropBoxManifest(-1, jobs, true, QString());
    KeepImage(QStringLiteral("dropbox_manifest"));
    EXPECT_EQ(answers.count(), 0);
    // The entries reach the documents.
    const int before = printed.count;
    ScreenServices.PrintClientManifestLabels(jobs, 3, QStringLiteral("North"), QStringLiteral("12"));
    ScreenServices.PrintConnotes(-1, jobs, true, true);
    ScreenServices.PrintDropBoxManifest(-1, jobs, false, QStringLiteral("MEL"));
    ScreenServices.PrintJobLabel(full.get(), false);
    EXPECT_EQ(printed.count, before + 4);
}

// Sends rows through both screen entries: first with a stop in the middle, then with the stop
// taken out.
TEST_F(ReportsServerTest, RunSheetsOfTheDemoSiteThroughTheScreenEntries)
{
    // Demo jobs of two stops (the first turned into a pick-up-only job) and a
    // manifest stop between them, as the builder lists them.
    QList<std::shared_ptr<TListJob>> rows;
    for (const auto &r : JobListHandler->_activeJobList) {
        if (rows.size() == 4 || r->stops.size() != 2)
            continue;
        // A copy, because the flag added below would otherwise change the job in the window's own
        // list.
        auto copy = std::make_shared<TListJob>();
        copy->Assign(*r);
        rows.append(copy);
    }
    ASSERT_EQ(rows.size(), 4);
    rows[0]->bflags = rows[0]->bflags.str() + QLatin1Char('y');
    auto stop = std::make_shared<TListJob>();
    stop->isStop = true;
    stop->stopName = QStringLiteral("Fuel and rest");
    stop->stopAddr1 = QStringLiteral("200 Princes Highway");
    stop->fromsub = QStringLiteral("DANDENONG 3175");
    stop->tos = rows[1]->tos;
    stop->mandws = 1200;
    stop->mandwf = 1230;
    // The order becomes job, job, stop, job, job, so from here on rows[3] is the third job, not
    // the fourth.
    rows.insert(2, stop);
    const int manDate = rows[0]->bday;
    const int start = rows[1]->frs, finish = rows[3]->tos;
    ASSERT_TRUE(CompanyImage && !CompanyImage->isNull()); // the demo layout names the company logo

    ScreenServices.PrintBuilderManifest(rows, 1841, manDate, QStringLiteral("North run"), QStringLiteral("Start"),
                                        QStringLiteral("Finish"), 0, start, finish,
                                        QStringLiteral("Keys at the front desk"));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("* PICKUP *")));
    // A stop that is not the first row gets the ordinary stop band, not the first-stop band.
    EXPECT_EQ(printed.document.Places(QStringLiteral("stop")).size(), 1u);
    KeepImage(QStringLiteral("run_sheet_builder"));
    // A history manifest's rows are its jobs.
    rows.removeAt(2);
    ScreenServices.PrintHistoryManifest(rows, 1841, manDate, QStringLiteral("North run"), QStringLiteral("Start"),
                                        QStringLiteral("Finish"), 0, start, finish, QString());
    EXPECT_TRUE(printed.text.contains(QStringLiteral("**** PICKUP ****")));
    // Five rows less the stop leave four, each with a detail band.
    EXPECT_EQ(printed.document.Places(QStringLiteral("detail")).size(), 4u);
    KeepImage(QStringLiteral("run_sheet_history"));
}

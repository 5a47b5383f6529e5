// The printed documents, read from the document handed to the printer (the
// PDF target is written too): the driver manifest in manifest order, labels per job and per piece, and the
// dangerous-goods lines read from a reply, grouped by class with subtotals.
#include "core/DateHelpers.h"
#include "model/TListJob.h"
#include "reports/Reports.h"
#include "ReportCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds three jobs in memory, passes them to the report functions and compares the printed text
// or the returned lines with what those jobs must give. The fixture redirects the PDF to a
// temporary folder, while its capture member receives a copy of each printed document, so a test
// reads the file and the text of the same print. The report functions get plain pointers into jobs
// that the fixture owns. The dangerous-goods test prints nothing: it parses a reply, turns it into
// lines and checks the HTML made from them.
std::unique_ptr<TListJob> Job(int book, int pcs, int wgt, const char *from, const char *to)
{
    auto j = std::make_unique<TListJob>();
    j->book = book;
    j->bday = 1261212;
    j->drno = 12;
    j->pcs = pcs;
    j->wgt = wgt;
    j->fromsub = QString::fromLatin1(from);
    j->tosub = QString::fromLatin1(to);
    // The book number shifts the time a little, so a higher book is ready later: 4001 adds 0.04001
    // and 4003 adds 0.04003. The manifest order test relies on these distinct times.
    j->time = EncodeDateTime(2026, 12, 12, 8, 0) + book / 100000.0;
    return j;
}

class ReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath(QStringLiteral("report.pdf"));
        // The earlier target is kept so that TearDown can put it back, because the target outlives
        // the fixture.
        previous = SetReportPdfTarget(pdf);
        a = Job(4001, 2, 30, "NORTHCOTE", "RICHMOND");
        b = Job(4002, 1, 5, "CARLTON", "FITZROY");
        c = Job(4003, 3, 12, "BRUNSWICK", "COBURG");
        // This job stands in the middle of the list but is the one on a manifest, so sorting has
        // to move it to the end.
        b->manid = 45;
        b->manseq = 1;
        jobs = {a.get(), b.get(), c.get()};
    }
    void TearDown() override { SetReportPdfTarget(previous); }
    QTemporaryDir dir;
    QString pdf, previous;
    // As a member it installs its hook before SetUp runs and gives it back after TearDown.
    TReportCapture printed;
    std::unique_ptr<TListJob> a, b, c;
    // Holds plain pointers; a, b and c own the jobs and must live as long as this list is used.
    TReportJobs jobs;
};

} // namespace

TEST_F(ReportsTest, DriverManifestInManifestOrder)
{
    const TReportJobs ordered = ManifestOrder(jobs);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0]->book, 4001); // jobs on no manifest first, by ready time
    EXPECT_EQ(ordered[1]->book, 4003);
    EXPECT_EQ(ordered[2]->book, 4002);

    const int before = ReportsProduced();
    PrintDriverManifest(QStringLiteral("Sam Smith"), QStringLiteral("12"), jobs, false);
    EXPECT_EQ(ReportsProduced(), before + 1);
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    EXPECT_EQ(printed.title, QStringLiteral("Driver Manifest 12 Sam Smith"));
    const QString text = printed.text;
    EXPECT_TRUE(text.contains(QStringLiteral("Driver Manifest"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Driver 12 Sam Smith")));
    EXPECT_TRUE(text.contains(QStringLiteral("NORTHCOTE")));
    EXPECT_LT(text.indexOf(QStringLiteral("4001")), text.indexOf(QStringLiteral("4003")));
    EXPECT_LT(text.indexOf(QStringLiteral("4003")), text.indexOf(QStringLiteral("4002")));
    // 2 + 1 + 3 pieces of the three jobs.
    EXPECT_TRUE(text.contains(QStringLiteral("Pieces 6")));
    EXPECT_FALSE(text.contains(QStringLiteral("Barcode")));
    PrintDriverManifest(QStringLiteral("Sam Smith"), QStringLiteral("12"), jobs, true);
    EXPECT_TRUE(printed.text.contains(QStringLiteral("*4001*")));

    // No job: nothing is printed.
    PrintDriverManifest(QStringLiteral("Sam Smith"), QStringLiteral("12"), {}, false);
    // Still the two prints from above, both in the report counter and in the captured documents.
    EXPECT_EQ(ReportsProduced(), before + 2);
    EXPECT_EQ(printed.count, 2);
}

TEST_F(ReportsTest, LabelsPerJobOrPerPiece)
{
    PrintDriverJobLabels(jobs, false);
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    QString text = printed.text;
    // All three books begin with 400, so this text occurs once per label: three labels per job,
    // and 2 + 1 + 3 = 6 per piece below.
    EXPECT_EQ(text.count(QStringLiteral("Job 400")), 3) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" of ")));
    PrintDriverJobLabels(jobs, true);
    text = printed.text;
    EXPECT_EQ(text.count(QStringLiteral("Job 400")), 6);
    EXPECT_TRUE(text.contains(QStringLiteral("3 of 3")));
}

TEST_F(ReportsTest, DangerousGoodsLinesGroupedByClass)
{
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string(
        "<dg command=\"list\" STATUS=\"SUCCESS\">"
        "<job book=\"4003\" bday=\"1261212\" dgclass=\"3\" dgunnumber=\"1263\" dgqty=\"20L\" dgload=\"Drums\""
        " dgwgt=\"20.5\" description=\"Paint\" dgdescription=\"Flammable liquids\"/>"
        "<job book=\"4001\" bday=\"1261212\" dgclass=\"3\" dgunnumber=\"1203\" dgqty=\"5L\" dgload=\"Cans\""
        " dgwgt=\"4.5\" description=\"Petrol\" dgdescription=\"Flammable liquids\"/>"
        "<job book=\"4002\" bday=\"1261212\" dgclass=\"2.1\" dgunnumber=\"1950\" dgqty=\"12\" dgload=\"Boxes\""
        " dgwgt=\"x\" description=\"Aerosols\" dgdescription=\"Flammable gases\"/>"
        "<job book=\"9999\" bday=\"1261212\" dgclass=\"8\" dgwgt=\"1\"/>"
        "</dg>"));
    const std::vector<TDGLine> lines = ReadDGLines(reply.document_element(), jobs);
    ASSERT_EQ(lines.size(), 3u); // the unknown job is left out
    EXPECT_EQ(lines[0].dgclass, QStringLiteral("2.1"));
    // Within class 3 the lines follow the book number, although the reply names 4003 before 4001.
    EXPECT_EQ(lines[1].job->book, 4001);
    EXPECT_EQ(lines[2].job->book, 4003);

    const QString html = DGManifestHtml(QStringLiteral("Sam Smith"), QStringLiteral("12"), lines);
    EXPECT_TRUE(html.contains(QStringLiteral("2.1 - Flammable gases")));
    EXPECT_TRUE(html.contains(QStringLiteral("Sub Total Weight (Kg) 0.00"))); // "x" adds nothing
    // 20.5 + 4.5 for class 3. The grand total is the same 25.00, since class 2.1 adds 0 and the
    // weight of job 9999 is not counted.
    EXPECT_TRUE(html.contains(QStringLiteral("Sub Total Weight (Kg) 25.00")));
    EXPECT_TRUE(html.contains(QStringLiteral("Total Dangerous Goods weight for this summary (Kg) 25.00")));
    EXPECT_TRUE(html.contains(QStringLiteral("Summary for driver 12")));
}

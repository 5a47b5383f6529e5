// The printed manifest (run sheet): which band each row prints in, the stop
// numbers, shading and distances as a function of the rows alone; the totals;
// then both variants composed through the document hook and written as PDF.
#include "core/DateHelpers.h"
#include "core/ReferenceLists.h"
#include "model/TListJob.h"
#include "reports/Reports.h"
#include "reports/TFManifestBuilderPrintManifest.h"
#include "ReportCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using TRows = QList<std::shared_ptr<TListJob>>;

// Builds a job row with fixed names and times, so a test varies just the number, suburbs and
// flags. The day 1261213 packs year minus 1900, month and day: 126, 12 and 13 make 13 December
// 2026, printed on the sheet as 13/12.
std::shared_ptr<TListJob> Job(int book, int tos, int frs = 0, const char *flags = "")
{
    auto j = std::make_shared<TListJob>();
    j->book = book;
    j->bday = 1261213;
    j->tos = tos;
    j->frs = frs;
    j->bflags = QString::fromLatin1(flags);
    j->client = QStringLiteral("ACME");
    j->rate = QStringLiteral("EXP");
    j->fromsub = QStringLiteral("PORT MELBOURNE");
    j->fname = QStringLiteral("Acme Warehouse");
    j->faddr = QStringLiteral("12 Dock Road");
    j->tosub = QStringLiteral("RICHMOND");
    j->tname = QStringLiteral("Hardware House");
    j->taddr = QStringLiteral("4 High Street");
    j->mandws = 900;
    j->mandwf = 1130;
    return j;
}

// Builds a manifest stop. Its suburb number goes into tos, where the next leg starts: after a stop
// in suburb 5, a job to suburb 7 shows Distance(5, 7) = 507.
std::shared_ptr<TListJob> Stop(const char *name, int subno)
{
    auto s = std::make_shared<TListJob>();
    s->isStop = true;
    s->stopName = QString::fromLatin1(name);
    s->stopAddr1 = QStringLiteral("1 Depot Lane");
    s->stopAddr2 = QStringLiteral("Gate 2");
    s->fromsub = QStringLiteral("DANDENONG 3175");
    s->tos = subno;
    s->mandws = 1200;
    s->mandwf = 1215;
    return s;
}

// Distances of the test: from * 100 + to, and 0 back to suburb 99.
int Distance(int, int from, int to) { return to == 99 ? 0 : from * 100 + to; }

using K = TManifestPrintLine;

// One call of Lines() and the bands it must return. An empty expected distance also means
// distanceShown must be false, as the loop derives the flag from the text.
struct TLineCase {
    const char *what;
    TRows rows;
    bool history;
    int start, finish;
    std::vector<std::tuple<K::Kind, int, bool, QString>> expected; // kind, stop number, shaded, distance
};

} // namespace

// Each leg starts where the previous row ended, the first one at start, and the last job adds the
// way back to finish. Numbers and shading run over jobs and stops alike: numbers count from 1 and
// odd ones are shaded.
TEST(ManifestPrintTest, EveryRowPrintsOnceInOrderWithItsBandNumberShadeAndDistance)
{
    // In the first case the stops show no distance but still move the starting point: 5 to 7 gives
    // 507, the fuel stop moves it to 8, so the next job shows 809, and 9 back to 3 adds 903. In
    // the pick-up case the flagged job ends at its frs of 3, so the legs are 2 to 3 (203) and 3 to
    // 9 (309). A finish of 0 or -1 gives no return part.
    const TLineCase cases[] = {
        {"first row a stop, then jobs, a stop between them",
         {Stop("Depot", 5), Job(1, 7), Stop("Fuel", 8), Job(2, 9)},
         false,
         0,
         3,
         {{K::FirstStop, 1, true, QString()},
          {K::Job, 2, false, QStringLiteral("507")},
          {K::Stop, 3, true, QString()},
          {K::Job, 4, false, QStringLiteral("809 (903km Return)")}}},
        {"consecutive stops each print as a stop",
         {Job(1, 7), Stop("A", 5), Stop("B", 6), Job(2, 9)},
         false,
         4,
         0,
         {{K::Job, 1, true, QStringLiteral("407")},
          {K::Stop, 2, false, QString()},
          {K::Stop, 3, true, QString()},
          {K::Job, 4, false, QStringLiteral("609")}}},
        {"a pick-up goes to its pick-up suburb; no return of 0 km",
         {Job(1, 7, 3, "ay"), Job(2, 9)},
         false,
         2,
         99,
         {{K::Job, 1, true, QStringLiteral("203")}, {K::Job, 2, false, QStringLiteral("309")}}},
        {"no start suburb: the first row shows no distance",
         {Job(1, 7), Job(2, 9)},
         false,
         0,
         -1,
         {{K::Job, 1, true, QString()}, {K::Job, 2, false, QStringLiteral("709")}}},
        {"the history prints stop rows as jobs",
         {Stop("Depot", 5), Job(1, 7)},
         true,
         0,
         0,
         {{K::Job, 1, true, QString()}, {K::Job, 2, false, QStringLiteral("507")}}},
        {"one row: start and return", {Job(1, 7)}, false, 2, 3, {{K::Job, 1, true, QStringLiteral("207 (703km Return)")}}},
        {"no rows", {}, false, 2, 3, {}},
    };
    for (const TLineCase &c : cases) {
        SCOPED_TRACE(c.what);
        // With history set, a stop row comes back as a job, yet its suburb still starts the next
        // leg: a stop in 5 and then a job to 7 give 507.
        const auto lines = TFManifestBuilderPrintManifest::Lines(c.rows, c.history, c.start, c.finish, Distance);
        // Fatal, because the loop indexes expected by the position in lines, and a longer result
        // would read past its end.
        ASSERT_EQ(lines.size(), c.expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto &[kind, number, shaded, distance] = c.expected[i];
            EXPECT_EQ(lines[i].row, int(i));
            EXPECT_EQ(lines[i].kind, kind) << i;
            EXPECT_EQ(lines[i].stopNumber, number) << i;
            EXPECT_EQ(lines[i].shaded, shaded) << i;
            EXPECT_EQ(lines[i].distance, distance) << i;
            EXPECT_EQ(lines[i].distanceShown, !distance.isEmpty()) << i;
        }
    }
}

// Without the history flag the stop adds to the stop count but not to the figures, so pieces are 5
// + 1 = 6. Dead weight is returned as the undivided sum; dividing it is left to the printing.
TEST(ManifestPrintTest, TotalsCountEveryRowAsAStopAndSumDeadWeightBeforeDividing)
{
    TRows rows{Stop("Depot", 5), Job(1, 7), Job(2, 9)};
    rows[0]->pcs = 50; // a stop's figures are not a job's
    rows[1]->pcs = 5;
    rows[1]->wgt = 120;
    rows[1]->dwgt = 1500;
    rows[1]->qty = 2;
    rows[1]->vol = 0.25;
    rows[2]->pcs = 1;
    rows[2]->wgt = 30;
    rows[2]->dwgt = 1500;
    rows[2]->qty = 3;
    rows[2]->vol = 1.5;
    const TManifestPrintTotals t = TFManifestBuilderPrintManifest::Totals(rows, false);
    EXPECT_EQ(t.stops, 3);
    EXPECT_EQ(t.pieces, 6);
    EXPECT_EQ(t.weight, 150);
    EXPECT_EQ(t.deadWeight, 3000); // printed as 3, not 1 + 1
    EXPECT_EQ(t.chargeQty, 5);
    EXPECT_DOUBLE_EQ(t.volume, 1.75);
    // With history set the stop row counts as a job, so its 50 pieces join the 6.
    EXPECT_EQ(TFManifestBuilderPrintManifest::Totals(rows, true).pieces, 56);
}

namespace {

class ManifestPrintDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath(QStringLiteral("manifest.pdf"));
        // The target is not part of the fixture, so TearDown() has to clear it; otherwise a later
        // print would aim at a path in a deleted folder.
        SetReportPdfTarget(pdf);
        RegisterReports();
    }
    void TearDown() override { SetReportPdfTarget(QString()); }
    QTemporaryDir dir;
    QString pdf;
    TReportCapture printed;
};

} // namespace

// Prints the same three rows through both entry points. The leading stop brings out the
// difference: it gets a band of its own on the builder's sheet and a job band on the history's.
TEST_F(ManifestPrintDocumentTest, BuilderAndHistoryVariantsPrintTheirBandsOnLandscapeA4)
{
    auto pickup = Job(1842, 7, 3, "y");
    pickup->finstr = QStringLiteral("Ring the bell at the loading dock and wait.");  // 43 characters
    pickup->sms = QStringLiteral("0400111222");
    auto delivery = Job(1843, 9);
    delivery->tinstr = QStringLiteral("Leave with reception");
    delivery->pcs = 5;
    delivery->wgt = 120;
    // Printed in thousands with the rest cut off: 2500 shows as 2, both in the row and in the
    // total.
    delivery->dwgt = 2500;
    delivery->qty = 2;
    delivery->basis = QStringLiteral("K");
    const TRows rows{Stop("Depot", 5), pickup, delivery};

    struct Variant {
        bool history;
        const char *marker;
        QStringList instructions; // the pick-up's lines 3 to 5
    };
    // The text is cut at 30 characters without regard to words, into "Ring the bell at the loading
    // d" and "ock and wait.". The second piece has 13 characters, so both limits, 30 and 99,
    // return it whole.
    const QString ins = pickup->finstr.str();
    const Variant variants[] = {
        {false, "* PICKUP *", {ins.left(30), ins.mid(30, 30)}},
        {true, "**** PICKUP ****", {ins.left(30), ins.mid(30, 99)}},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.history ? "history" : "builder");
        const int before = ReportsProduced();
        (v.history ? PrintHistoryManifest : PrintBuilderManifest)(rows, 1841, 1261213, QStringLiteral("North run"),
                                                                  QStringLiteral("CLAYTON 3168"), QString(), 0, 0, 0,
                                                                  QStringLiteral("Keys at the front desk"));
        EXPECT_EQ(ReportsProduced(), before + 1);
        EXPECT_TRUE(TReportCapture::IsPdf(pdf));
        const TReportDocument &doc = printed.document;
        ASSERT_FALSE(doc.pages.empty());
        EXPECT_EQ(doc.pages[0].size, QSizeF(297, 210));
        EXPECT_TRUE(doc.zoomWholePage);
        const QStringList texts = doc.PageTexts(0);
        EXPECT_TRUE(texts.contains(QStringLiteral("Driver Manifest")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Manifest 1841 North run 13/12")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Start Suburb CLAYTON 3168")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Keys at the front desk")));
        // filter() also finds the words inside longer texts, so this shows that the line is left
        // out altogether, not printed with an empty value.
        EXPECT_FALSE(texts.filter(QStringLiteral("Finish Suburb")).size());
        EXPECT_FALSE(texts.filter(QStringLiteral("Allocated To")).size());
        // contains() on the list compares whole texts, so the longer marker cannot pass for the
        // shorter one it holds within it.
        EXPECT_TRUE(texts.contains(QString::fromLatin1(v.marker)));
        for (const QString &line : v.instructions)
            EXPECT_TRUE(texts.contains(line)) << line.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("PCS/WGT/DWGT")));
        EXPECT_TRUE(texts.contains(QStringLiteral("5 / 120 / 2")));
        EXPECT_TRUE(texts.contains(QStringLiteral("SMS")));
        EXPECT_EQ(texts.count(QStringLiteral("SMS")), 1); // the delivery has none
        EXPECT_TRUE(texts.contains(QStringLiteral("STOPS: 3")));
        EXPECT_TRUE(texts.contains(QStringLiteral("DEAD WEIGHT: 2")));
        EXPECT_TRUE(texts.contains(QStringLiteral("VOLUME: 0.00")));
        if (v.history) {
            EXPECT_TRUE(doc.Places(QStringLiteral("firststop")).empty());
            EXPECT_EQ(doc.Places(QStringLiteral("detail")).size(), 3u);
        } else {
            // The stop under the page header numbered 1; the jobs 2 and 3.
            ASSERT_EQ(doc.Places(QStringLiteral("firststop")).size(), 1u);
            EXPECT_EQ(doc.Places(QStringLiteral("detail")).size(), 2u);
            EXPECT_TRUE(texts.contains(QStringLiteral("****STOP****")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Depot")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Stop 1")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Stop 3")));
        }
        ASSERT_FALSE(doc.Places(QStringLiteral("summary")).empty());
    }
}

// With no rows a page with header and totals still comes out, and the sums stay at zero.
TEST_F(ManifestPrintDocumentTest, AnEmptyListPrintsTheHeaderAndZeroTotals)
{
    PrintBuilderManifest({}, 7, 1261213, QString(), QString(), QString(), 0, 0, 0, QString());
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    const QStringList texts = printed.document.PageTexts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("Driver Manifest")));
    EXPECT_TRUE(texts.contains(QStringLiteral("STOPS: 0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("WEIGHT: 0")));
}

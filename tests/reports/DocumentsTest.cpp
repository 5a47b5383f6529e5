// The printed documents as composed pages: the walks of every document as
// (record, piece, page, column), the fields and totals the pages print, the
// page sizes, and the barcodes read back from the pages painted at 300 dpi.
#include "core/DateHelpers.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "reports/QRDGManifest.h"
#include "reports/QRDriverJobLabel.h"
#include "reports/QRDriverManifest.h"
#include "reports/QRDropBoxConnote.h"
#include "reports/QRDropBoxManifest.h"
#include "reports/QRLabel.h"
#include "reports/QRLinkLabel.h"
#include "reports/QRZTLLabel.h"
#include "reports/ReportBarcodes.h"
#include "reports/ReportForms.h"
#include "reports/Reports.h"
#include "ReportCapture.h"
#include "core/Globals.h"
#include "core/Themes.h"

#include <QApplication>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using TWalk = std::vector<std::tuple<int, int, int, int>>; // record, piece, page, column

// Flattens the places of one named band into tuples in the order the document gives them, so a
// test can state a whole layout as one literal. Pages and columns count from 0, pieces on labels
// from 1. Connotes use the piece field for the copy, 0 receiver and 1 driver, and bands without
// pieces carry -1.
TWalk Walk(const TReportDocument &doc, const QString &band)
{
    TWalk walk;
    for (const TReportBandPlace &p : doc.Places(band))
        walk.emplace_back(p.record, p.piece, p.page, p.column);
    return walk;
}

// Builds a job with enough filled in for the documents tested here; tests then change single
// fields. The day number is (year - 1900) * 10000 + month * 100 + day, so 1261212 is 12 December
// 2026. The caller keeps ownership and hands raw pointers to the forms, so the row must outlive
// them.
std::unique_ptr<TListJob> Row(int book, int bday, int pcs)
{
    auto j = std::make_unique<TListJob>();
    j->book = book;
    j->bday = bday;
    j->pcs = pcs;
    j->drno = 12;
    // Both times come from the same day as bday. A test that changes bday afterwards leaves these
    // two at the old day, and the other way round.
    j->time = j->time_b = DayNumberToDate(bday) + 0.35;
    j->client = QStringLiteral("ACME");
    j->CustName = QStringLiteral("Acme Tools");
    j->fname = QStringLiteral("Acme Warehouse");
    j->faddr = QStringLiteral("12 Dock Road");
    j->fromsub = QStringLiteral("PORT MELBOURNE");
    j->tname = QStringLiteral("Hardware House");
    j->taddr = QStringLiteral("4 High Street");
    j->tosub = QStringLiteral("RICHMOND");
    j->top = 3121;
    j->rate = QStringLiteral("EXP");
    j->cref1 = QStringLiteral("PO-77");
    return j;
}

// Shared ground for the document tests. The layout options and preferences are globals that tests
// overwrite, so they are put back on both sides of a test; otherwise the outcome would depend on
// the order in which tests run.
class DocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLayoutOptions();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to write
        // its PDF into a directory that could not be created.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        ResetLayoutOptions();
        // These are the preferences that individual tests switch on or fill. A new test that
        // changes another global preference has to restore it here or itself.
        PrefconsignmentDriverAndReceiverCopies = false;
        prefConsignmentAddBarcodePrefixToNumber = false;
        prefConsignmentUseJobBarcode = false;
        PrefLabelHeading1.clear();
        PrefLabelHeading2.clear();
    }
    // Every barcode symbol of the first pages reads back as the data it was
    // given (the reader reports equal symbols of one page once).
    static void ExpectBarcodesRead(const TReportDocument &doc, int pages = 2)
    {
        // The page count is a ceiling: a document with fewer pages is checked to its end and does
        // not fail for being short.
        for (int p = 0; p < std::min<int>(pages, int(doc.pages.size())); ++p) {
            QStringList expected = doc.Barcodes(p);
            QStringList read = ReadBarcodes(RenderReportPage(doc.pages[p], 300));
            // The symbols come back in the order the reader finds them, not the order in which the
            // bands were drawn, so both lists lose duplicates and are sorted before the
            // comparison.
            expected.removeDuplicates();
            read.removeDuplicates();
            expected.sort();
            read.sort();
            EXPECT_EQ(read, expected) << doc.title.toStdString() << " page " << p;
        }
    }
    // Writes the document both ways. The PDF lands in the temporary directory and disappears with
    // it, while the picture of the first page stays in GRAB_DIR for looking at. The document needs
    // at least one page, because front() is taken unchecked.
    void WritePdfAndImage(const TReportDocument &doc, const QString &name)
    {
        const QString pdf = dir.filePath(name + ".pdf");
        // ASSERT in a helper returns from the helper only; the calling test is marked as failed
        // but carries on.
        ASSERT_TRUE(WriteReportPdf(doc, pdf));
        EXPECT_TRUE(TReportCapture::IsPdf(pdf));
        // GRAB_DIR has to be a macro that expands to a string literal, since it is joined to "/"
        // at compile time. save() returns false when the directory does not exist, and that fails
        // the test.
        EXPECT_TRUE(RenderReportPage(doc.pages.front(), 300).save(QStringLiteral(GRAB_DIR "/") + name + ".png"));
    }
    // GoogleTest builds a new fixture object for each test, so each gets its own directory,
    // removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(DocumentsTest, ConnoteNumbersAndDepotCodes)
{
    // The number is the day as ddmmyyyy followed by the job number, filled with zeros to six
    // digits but never cut: 42 becomes 000042, while 1234567 keeps its seven digits and makes the
    // whole text one character longer.
    EXPECT_EQ(ConnoteNumberText(1234567, 1991231), QStringLiteral("311220991234567"));
    EXPECT_EQ(ConnoteNumberText(42, 1261212), QStringLiteral("12122026000042"));
    // The pairs sit on the edges of the ranges: 1 to 999 is DRW but 0 has no depot, 7999 is still
    // TAS and 8000 is nothing. Empty, non-numeric and negative input must give an empty code
    // rather than a neighbouring depot.
    const std::pair<const char *, const char *> depots[] = {
        {"999", "DRW"}, {"1000", ""}, {"7999", "TAS"}, {"8000", ""}, {"0", ""}, {"", ""}, {"abc", ""}, {"-5", ""},
        {"2000", "SYD"}, {"3121", "MEL"}, {"4000", "BRS"}, {"5999", "ADL"}, {"6000", "PER"}, {"1", "DRW"}};
    for (const auto &[postcode, code] : depots)
        EXPECT_EQ(DepotCodeForPostcode(QString::fromLatin1(postcode)), QString::fromLatin1(code)) << postcode;
    EXPECT_EQ(LabelDateText(EncodeDateTime(2026, 3, 5, 10, 0)), QStringLiteral("05 Mar 26"));
}

TEST_F(DocumentsTest, AddressLabelsOnePerPieceWithTheirBarcodes)
{
    TQivJob job;
    job.book = 4711;
    job.bday = EncodeDateTime(2026, 12, 12, 0, 0); // ISO week 50
    job.clno = QStringLiteral("77");
    job.ref1 = QStringLiteral("R1");
    job.ownno = QStringLiteral("OWN9");
    // The first stop is the sender and the second the receiver. The suburb with a trailing blank
    // must still print as "PORT MELBOURNE 3207" with a single blank, and the receiver's address
    // has five lines so that the later ones can be looked for as separate texts.
    for (int i = 0; i < 2; ++i) {
        auto stop = std::make_unique<TStop>();
        stop->SAddress = i == 0 ? QStringLiteral("Acme Warehouse\n12 Dock Road")
                                : QStringLiteral("Hardware House\n4 High Street\nLevel 2\nRear door\nRing bell");
        stop->SSuburb = i == 0 ? QStringLiteral("PORT MELBOURNE ") : QStringLiteral("HOBART");
        stop->SPostcode = i == 0 ? 3207 : 7000;
        job.Stops.push_back(std::move(stop));
    }
    PrefLabelHeading1 = QStringLiteral("Demo Couriers");
    PrefLabelHeading2 = QStringLiteral("Overnight");

    // No pieces: one label, 1 of 1, the fallback barcode.
    TReportDocument doc = TFLabel(job).Compose();
    EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 1, 0, 0}}));
    EXPECT_EQ(doc.pages.front().size, QSizeF(100, 100));
    const QStringList texts = doc.PageTexts(0);
    for (const char *t : {"1 of 1", "TAS", "7000", "HOBART 7000", "PORT MELBOURNE 3207", "Ring bell", "Rear door", "OWN9",
                          "Overnight", "Demo Couriers", "Special Instructions"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
    // The fallback code carries client 77 and job 4711 filled with zeros, then week 50, the piece
    // count and the piece number, three digits each. The count goes in as stored, so it ends in
    // 000 001 here although the label reads "1 of 1".
    EXPECT_EQ(doc.Barcodes(0), QStringList{QStringLiteral("100007700471150000001")});

    // Three pieces with one, two and three label entries.
    job.pieces = 3;
    // A single entry serves all the pieces. With several entries each piece takes the one at its
    // own position, and a piece beyond the list gets the fallback code: piece 3 of 3 with two
    // entries ends in 003 003.
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{"AB1"}, {"AB1", "AB1", "AB1"}},
        {{"AB1", "AB2"}, {"AB1", "AB2", "100007700471150003003"}},
        {{"AB1", "AB2", "AB3"}, {"AB1", "AB2", "AB3"}},
    };
    for (const auto &[labels, expected] : cases) {
        job.labels = labels;
        doc = TFLabel(job).Compose();
        EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 3, 2, 0}}));
        QStringList codes;
        for (int p = 0; p < 3; ++p)
            codes += doc.Barcodes(p);
        EXPECT_EQ(codes, expected);
        EXPECT_TRUE(doc.PageTexts(2).contains(QStringLiteral("3 of 3")));
    }
    // The document still holds the last case of the loop, so the three pages read back here are
    // those with AB1, AB2 and AB3.
    ExpectBarcodesRead(doc, 3);
    WritePdfAndImage(doc, QStringLiteral("address_label"));

    // Version 2 leaves out the instructions, the third reference and the second heading.
    job.labels = {QStringLiteral("ab-1")};
    // The same job as before with one lower-case label entry, so what is missing from these texts
    // is down to the version and not to the data.
    doc = TFLabelv2(job).Compose();
    const QStringList v2 = doc.PageTexts(0);
    for (const char *t : {"Ring bell", "OWN9", "Overnight", "Special Instructions"})
        EXPECT_FALSE(v2.contains(QString::fromLatin1(t))) << t;
    EXPECT_TRUE(v2.contains(QStringLiteral("Hardware House")));
    // Zint upper-cases the Code 39 letters.
    EXPECT_EQ(ReadBarcodes(RenderReportPage(doc.pages[0], 300)), QStringList{QStringLiteral("AB-1")});
    WritePdfAndImage(doc, QStringLiteral("address_label_v2"));
}

TEST_F(DocumentsTest, ClientAndLinkLabelsWalkPiecesAcrossColumnsAndPages)
{
    auto a = Row(5001, 1261212, 3);
    auto b = Row(5002, 1261212, 0);
    // Sixty x followed by ABCDE, still 65 characters. The label breaks the instructions after 60
    // characters, so the tail shows up as a text of its own only if nothing is lost at the break.
    b->tinstr = QString(65, QLatin1Char('x')).replace(60, 5, QStringLiteral("ABCDE"));
    const std::vector<TClientLabelRecord> records = {ClientLabelRecord(*a), ClientLabelRecord(*b)};
    BarcodePrefix = QStringLiteral("ZT");

    // One label goes on each page when no column count is set. The second record has no pieces and
    // still gets one label, which is why the walk ends with record 1, piece 1 on page 3.
    TReportDocument doc = TFZTLLabel(records, 7, QStringLiteral("North run"), QStringLiteral("D12")).Compose();
    EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 3, 2, 0}, {1, 1, 3, 0}}));
    EXPECT_EQ(doc.pages.front().size, QSizeF(150, 100));
    EXPECT_TRUE(doc.PageTexts(1).contains(QStringLiteral("2 of 3")));
    EXPECT_TRUE(doc.PageTexts(3).contains(QStringLiteral("1 of 1")));
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("7 North run")));
    EXPECT_TRUE(doc.PageTexts(3).contains(QStringLiteral("ABCDE"))); // characters 61 to 65
    EXPECT_EQ(doc.Barcodes(0), QStringList{QStringLiteral("ZT12122026005001")});
    ExpectBarcodesRead(doc, 1);
    WritePdfAndImage(doc, QStringLiteral("client_label"));

    // Manifest number 0: no manifest name.
    doc = TFZTLLabel(records, 0, QStringLiteral("North run"), QString()).Compose();
    // The name is passed in all the same, so its absence shows that the number alone decides
    // whether the manifest is printed.
    EXPECT_FALSE(doc.Text().contains(QStringLiteral("North run")));

    // Three columns on the designed page; one column: a page per label.
    LabelColumns = 3;
    doc = TFZTLLabel(records, 7, QString(), QString()).Compose();
    EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 1, 0, 0}, {0, 2, 0, 1}, {0, 3, 0, 2}, {1, 1, 1, 0}}));
    EXPECT_EQ(doc.pages.front().size, QSizeF(150, 100));
    LabelColumns = 1;
    LabelWidth = 0; // present but 0: as designed
    // Width and height are treated separately: the width of 0 falls back to the designed 150 while
    // the height is taken as given, which makes the page 150 by 150.
    LabelHeight = 150;
    doc = TFZTLLabel(records, 7, QString(), QString()).Compose();
    EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 3, 2, 0}, {1, 1, 3, 0}}));
    EXPECT_EQ(doc.pages.front().size, QSizeF(150, 150));

    // The link label's QR code holds prefix, consignment number and piece.
    LabelColumns = -1;
    LabelHeight = -1;
    doc = TFLinkLabel(records, 7, QString(), QString()).Compose();
    // Page 1 holds piece 2 of the first record, so the code is ZT, then 12122026005001, then the
    // piece as two digits, 02.
    EXPECT_EQ(doc.Barcodes(1), QStringList{QStringLiteral("ZT1212202600500102")});
    ExpectBarcodesRead(doc, 2);
    WritePdfAndImage(doc, QStringLiteral("link_label"));
}

TEST_F(DocumentsTest, DriverJobLabelsFourToASheet)
{
    auto a = Row(6001, 1261212, 3);
    auto b = Row(6002, 1261212, 0);
    auto c = Row(6003, 1261212, 5);
    const std::vector<const TListJob *> rows = {a.get(), b.get(), c.get()};

    // With false there is one label per job, whatever its pieces, and the label prints the count;
    // a job with 0 pieces counts as 1. The sheet fills down a column before it moves across:
    // records 0 and 1 share column 0, and record 2 starts column 1.
    TReportDocument doc = TFDriverJobLabel(rows, false).Compose();
    EXPECT_EQ(doc.pages.front().size, QSizeF(210, 297));
    EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 1}}));
    const QStringList texts = doc.PageTexts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("3 Pieces")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1 Piece")));
    EXPECT_TRUE(texts.contains(QStringLiteral("5 Pieces")));

    // Per piece: 2 of 3, 3 of 3, 1 of 3; five labels of the third row go on.
    doc = TFDriverJobLabel(rows, true).Compose();
    EXPECT_EQ(Walk(doc, "label"), (TWalk{{0, 2, 0, 0}, {0, 3, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}, {2, 2, 1, 0},
                                          {2, 3, 1, 0}, {2, 4, 1, 1}, {2, 5, 1, 1}, {2, 1, 2, 0}}));
    EXPECT_EQ(doc.PageTexts(0).filter(QStringLiteral(" of 3")),
              (QStringList{QStringLiteral("2 of 3"), QStringLiteral("3 of 3"), QStringLiteral("1 of 3")}));
    ExpectBarcodesRead(doc, 1);
    WritePdfAndImage(doc, QStringLiteral("driver_job_labels"));
}

TEST_F(DocumentsTest, ConnotesInSortOrderWithTheirCopies)
{
    // The rows are handed over out of order on purpose, so that none of the sort orders checked
    // below can pass by leaving the list as it was.
    auto a = Row(7003, 1261212, 2);
    auto b = Row(7001, 1261213, 1);
    auto c = Row(7002, 1261212, 1);
    a->drno2 = 40;
    b->drno2 = 12;
    c->drno2 = 12;
    b->client = QStringLiteral("abc");
    c->client = QStringLiteral("ABD");
    // The instructions break after 30 characters, so the fifteen b must appear as a text of their
    // own. They belong to job 7003, which sorts last, and are looked for on page 4, its receiver
    // copy.
    a->finstr = QString(30, QLatin1Char('a')) + QString(15, QLatin1Char('b'));
    const std::vector<const TListJob *> rows = {a.get(), b.get(), c.get()};
    PrefconsignmentDriverAndReceiverCopies = true;
    BarcodePrefix = QStringLiteral("ZT");

    // By driver, then day and job: 7002 (day 12), 7001 (day 13), then 7003 of driver 40.
    TFQRDropBoxConnote form(-1, rows, false, false);
    TReportDocument doc = form.Compose();
    // Three jobs with two copies each make six pages. This check is fatal because the lines below
    // index pages up to 4.
    ASSERT_EQ(doc.pages.size(), 6u);
    EXPECT_EQ(Walk(doc, "connote"), (TWalk{{0, 0, 0, 0}, {0, 1, 1, 0}, {1, 0, 2, 0}, {1, 1, 3, 0}, {2, 0, 4, 0},
                                            {2, 1, 5, 0}}));
    EXPECT_EQ(form.rows[0]->book, 7002);
    EXPECT_EQ(form.rows[1]->book, 7001);
    EXPECT_EQ(form.rows[2]->book, 7003);
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("*** RECEIVER COPY ***")));
    EXPECT_TRUE(doc.PageTexts(1).contains(QStringLiteral("*** DRIVER COPY ***")));
    // The number has no prefix unless the site asks; the barcode always has it.
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("12122026007002")));
    EXPECT_EQ(doc.Barcodes(0), QStringList{QStringLiteral("ZT12122026007002")});
    const QStringList last = doc.PageTexts(4);
    EXPECT_TRUE(last.contains(QString(15, QLatin1Char('b')))); // characters 31 to 45
    EXPECT_EQ(doc.pages[0].size, QSizeF(210, 297));
    ExpectBarcodesRead(doc, 1);
    WritePdfAndImage(doc, QStringLiteral("connote"));

    // By customer within a driver: abc before ABD whatever the day; A5 landscape.
    prefConsignmentAddBarcodePrefixToNumber = true;
    ConnotePaper = QStringLiteral("a5");
    // Moving 7001 two days after 7002 makes the day order disagree with the customer order. The
    // comparison must also ignore case: by plain character codes the capitals of ABD would come
    // before abc.
    b->bday = 1261214;
    TFQRDropBoxConnote byCustomer(-1, rows, true, false);
    EXPECT_EQ(byCustomer.rows[0]->book, 7001);
    doc = byCustomer.Compose();
    EXPECT_EQ(doc.pages[0].size, QSizeF(210, 148));
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("ZT14122026007001")));

    // From a manifest: by sequence.
    a->manseq = 1;
    b->manseq = 3;
    c->manseq = 2;
    EXPECT_EQ(TFQRDropBoxConnote(-1, rows, false, true).rows[1]->book, 7002);
}

TEST_F(DocumentsTest, DriverManifestByBayWithTotals)
{
    auto a = Row(8003, 1261212, 2);
    auto b = Row(8001, 1261205, 0);
    auto c = Row(8002, 1261212, 1);
    // The vehicle field holds the bay, compared without case: a1 and A1 are the same bay. Inside
    // it 8001 comes before 8002, being lower in both day and job number, and B2 follows.
    a->vehicle = QStringLiteral("B2");
    b->vehicle = QStringLiteral("a1");
    c->vehicle = QStringLiteral("A1");
    a->dwgt = 1500;
    c->dwgt = 700;
    a->wgt = 12;
    // A name made of blanks only counts as no name, so the suburb must print without a comma in
    // front of it.
    b->fname = QStringLiteral("  ");
    const std::vector<const TListJob *> rows = {a.get(), b.get(), c.get()};
    TFQRDriverManifest form(QStringLiteral("Sam Smith"), QStringLiteral("12"), rows, false);
    EXPECT_EQ(form.jl[0]->book, 8001);
    EXPECT_EQ(form.jl[1]->book, 8002);
    EXPECT_EQ(form.jl[2]->book, 8003);
    const TReportDocument doc = form.Compose();
    EXPECT_EQ(doc.pages.front().size, QSizeF(297, 210));
    const QStringList t = doc.PageTexts(0);
    EXPECT_TRUE(t.contains(QStringLiteral("12 Sam Smith")));
    EXPECT_TRUE(t.contains(QStringLiteral("Manifest for driver 12  ") + TodayText()));
    EXPECT_TRUE(t.contains(QStringLiteral("5/12")));
    EXPECT_TRUE(t.contains(QStringLiteral("PORT MELBOURNE"))); // no name: the suburb alone
    EXPECT_TRUE(t.contains(QStringLiteral("Acme Warehouse, PORT MELBOURNE")));
    // Dead weights 1500 and 700: rows 1 and 0, total 2; zero weights print ".".
    const int summary = t.indexOf(QStringLiteral("Dead Weight:"));
    // indexOf gives -1 for a missing caption, and the next line would then compare the first text
    // of the page instead; the fatal check prevents that misleading result.
    ASSERT_GE(summary, 0);
    EXPECT_EQ(t.at(summary + 1), QStringLiteral("2"));
    EXPECT_TRUE(t.contains(QStringLiteral(".")));
    // The value is the text drawn right after its caption. The sum is 2 + 0 + 1: a job without
    // pieces adds nothing here, although on labels it counts as one piece.
    EXPECT_EQ(t.at(t.indexOf(QStringLiteral("Pieces:")) + 1), QStringLiteral("3"));
    // Rows white for odd cursors, grey for even.
    std::vector<QColor> fills;
    for (const TReportItem &i : doc.pages[0].items)
        if (i.kind == TReportItemKind::Fill)
            fills.push_back(i.fill);
    // The comparison covers all fills of the page, in drawing order and starting at cursor 0, so
    // adding a filled area elsewhere on this form also changes the expected list.
    EXPECT_EQ(fills, (std::vector<QColor>{QColor(238, 238, 238), QColor(Qt::white), QColor(238, 238, 238)}));
    WritePdfAndImage(doc, QStringLiteral("driver_manifest"));

    // A first row without a driver: "Manifest for" and the date.
    a->drno = b->drno = c->drno = 0;
    EXPECT_TRUE(TFQRDriverManifest(QString(), QString(), rows, false)
                    .Compose()
                    .PageTexts(0)
                    .contains(QStringLiteral("Manifest for ") + TodayText()));
}

TEST_F(DocumentsTest, DangerousGoodsGroupedByClassWithSubtotalsAndPictograms)
{
    auto a = Row(9001, 1261212, 1);
    auto b = Row(9002, 1261212, 1);
    auto c = Row(9003, 1261213, 1);
    b->userno = QStringLiteral("CN-2");
    const std::vector<const TListJob *> rows = {a.get(), b.get(), c.get()};
    pugi::xml_document reply;
    // The reply is out of class order, has an empty and an unreadable weight, and names a job that
    // is not among the rows. It thus covers the sorting, the weights that count as 0 and the
    // matching of lines to jobs at once.
    ASSERT_TRUE(reply.load_string(
        "<dg command=\"list\" STATUS=\"SUCCESS\">"
        "<job book=\"9003\" bday=\"1261213\" dgclass=\"3\" dgunnumber=\"1263\" dgqty=\"20L\" dgload=\"Drums\""
        " dgwgt=\"20.5\" description=\"Paint\" dgdescription=\"Flammable liquids\"/>"
        "<job book=\"9001\" bday=\"1261212\" dgclass=\"3\" dgwgt=\"4.25\" description=\"Petrol\""
        " dgdescription=\"Flammable liquids\"/>"
        "<job book=\"9002\" bday=\"1261212\" dgclass=\"2.1\" dgwgt=\"\" description=\"Aerosols\""
        " dgdescription=\"Flammable gases\"/>"
        "<job book=\"9002\" bday=\"1261212\" dgclass=\"2.9\" dgwgt=\"x\" description=\"Lighters\""
        " dgdescription=\"Gases\"/>"
        "<job book=\"9001\" bday=\"1261212\" dgclass=\"1.4\" dgwgt=\"1.5\" description=\"Flares\""
        " dgdescription=\"Explosives\"/>"
        "<job book=\"9999\" bday=\"1261212\" dgclass=\"8\" dgwgt=\"1\"/>"
        "</dg>"));
    // The same figures must come out under a locale with a decimal comma: dgwgt is read, and the
    // sums are printed, with a point in both. setDefault acts on the whole process, hence the
    // return to the C locale after the loop.
    for (const char *locale : {"en_AU", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        TFQRDGManifest form(QStringLiteral("Sam Smith"), QStringLiteral("12"),
                            ReadDGLines(reply.document_element(), rows));
        ASSERT_EQ(form.lines.size(), 5u); // the unknown job is left out
        const TReportDocument doc = form.Compose();
        // The fourth class no longer fits the first page.
        EXPECT_EQ(Walk(doc, "class"), (TWalk{{0, -1, 0, 0}, {1, -1, 0, 0}, {2, -1, 0, 0}, {3, -1, 1, 0}}));
        EXPECT_EQ(Walk(doc, "subtotal"), (TWalk{{0, -1, 0, 0}, {1, -1, 0, 0}, {2, -1, 0, 0}, {4, -1, 1, 0}}));
        ASSERT_EQ(doc.pages.size(), 2u);
        EXPECT_TRUE(doc.PageTexts(1).contains(QStringLiteral("Dangerous Goods Summary"))); // the header on every page
        const QStringList t = doc.Text().split(QLatin1Char('\n'));
        QStringList subtotals;
        // Each amount is the text that follows its caption. In class order they are 1.50 for 1.4,
        // 0.00 for 2.1 and 2.9, and 4.25 + 20.5 = 24.75 for class 3, which makes the grand total
        // 26.25.
        for (int i = 0; i < t.size(); ++i)
            if (t[i] == QLatin1String("Sub Total Weight (Kg)"))
                subtotals << t[i + 1];
        EXPECT_EQ(subtotals, (QStringList{"1.50", "0.00", "0.00", "24.75"})) << locale;
        EXPECT_TRUE(t.contains(QStringLiteral("26.25")));
        EXPECT_TRUE(t.contains(QStringLiteral("2.1 - Flammable gases")));
        EXPECT_TRUE(t.contains(QStringLiteral("CN-2")));   // own number as connote
        EXPECT_TRUE(t.contains(QStringLiteral("9001")));   // else the job number
        EXPECT_TRUE(t.contains(QStringLiteral("Summary for driver 12 ") + TodayText()));
        EXPECT_TRUE(t.contains(QStringLiteral("Summary from %1 To %2")
                                   .arg(DateText(a->time), DateText(c->time))));
        if (QLatin1String(locale) == QLatin1String("en_AU"))
            WritePdfAndImage(doc, QStringLiteral("dg_manifest"));
    }
    QLocale::setDefault(QLocale::c());
    // A division with a picture of its own uses it, as 1.4 and 2.3 do; 2.9 has none and falls back
    // to the one for 2.1. The spelling of the names, capitals included, is part of what is
    // checked.
    const std::pair<const char *, const char *> pictures[] = {
        {"1.4", "dgclass14"}, {"1", "dgclass1"}, {"2.9", "dgclass21"}, {"2.3", "DGClass23"}, {"3", "dgclass3"},
        {"9", "dgclass9"},    {"x", ""},         {"", ""},              {"0", ""}};
    for (const auto &[cls, name] : pictures) {
        EXPECT_EQ(DGPictogramName(QString::fromLatin1(cls)), QString::fromLatin1(name)) << cls;
        // An empty expected name, whose first character is the terminating zero, means that the
        // picture must be null; the other classes must really load one.
        EXPECT_EQ(DGPictogram(QString::fromLatin1(cls)).isNull(), *name == 0) << cls;
    }

    // One day only: "Summary for" that date; the drop-box form without a driver.
    a->drno = c->drno = b->drno = 0;
    // Only the time changes. The summary takes its range from the times, while bday stays 1261213
    // and still agrees with the reply's line for job 9003.
    c->time = a->time;
    const TReportDocument day =
        TFQRDGManifest(QStringLiteral("Box 1"), QString(), ReadDGLines(reply.document_element(), rows)).Compose();
    EXPECT_TRUE(day.PageTexts(0).contains(QStringLiteral("Summary for ") + DateText(a->time)));
    EXPECT_TRUE(day.PageTexts(0).contains(QStringLiteral("Summary for ") + TodayText()));
    // The blank in front stays because the heading joins driver number and name, and the number is
    // empty here.
    EXPECT_TRUE(day.PageTexts(0).contains(QStringLiteral(" Box 1")));
}

TEST_F(DocumentsTest, DropBoxManifestGroupsByOnwardDriver)
{
    auto a = Row(9101, 1261212, 2);
    auto b = Row(9102, 1261212, 0);
    auto c = Row(9103, 1261212, 1);
    a->drno2 = 12;
    b->drno2 = 40;
    c->drno2 = 12;
    a->dwgt = 2500;
    a->wgt = 3;
    b->wgt = 0;
    c->wgt = 7;
    // The job for driver 40 is handed over first, yet driver 12 must get the first page. A new
    // onward driver starts a new page, which puts record 2 on page 1.
    const std::vector<const TListJob *> rows = {b.get(), a.get(), c.get()};
    BoxNames = {QStringLiteral("North"), QStringLiteral("South")};

    TFQRDropBoxManifest form(1, rows, true, QString());
    const TReportDocument doc = form.Compose();
    EXPECT_EQ(Walk(doc, "detail"), (TWalk{{0, -1, 0, 0}, {1, -1, 0, 0}, {2, -1, 1, 0}}));
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("Manifest for driver 0012  ") + TodayText()));
    EXPECT_TRUE(doc.PageTexts(1).contains(QStringLiteral("Manifest for driver 0040  ") + TodayText()));
    // Box 1 is South because the box number is a zero-based index into BoxNames.
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("South")));
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("2"))); // 2500 g dead weight, not wgt 3
    // contains compares whole texts, so the 3 inside a job number such as 9103 does not count as a
    // hit. Job 9103 has no dead weight set and prints its ordinary weight, 7.
    EXPECT_FALSE(doc.PageTexts(0).contains(QStringLiteral("3")));
    EXPECT_TRUE(doc.PageTexts(0).contains(QStringLiteral("7")));
    WritePdfAndImage(doc, QStringLiteral("dropbox_manifest"));

    // A box past the two names or below 0 has no caption and must not be looked up in the list. A
    // depot code takes precedence over the box name, though box 0 does have one.
    const std::tuple<int, const char *, const char *> captions[] = {
        {2, "", ""}, {-1, "", ""}, {0, "", "North"}, {0, "MEL", "Depot MEL"}};
    for (const auto &[box, depot, caption] : captions)
        EXPECT_EQ(TFQRDropBoxManifest(box, rows, true, QString::fromLatin1(depot)).areaCaption,
                  QString::fromLatin1(caption));

    // By customer: abc together with ABC, before abd.
    a->client = QStringLiteral("abd");
    c->client = QStringLiteral("ABC");
    b->drno2 = 12;
    b->client = QStringLiteral("abc");
    b->bday = 1261213;
    // Here false selects the order by customer, the opposite sense of the third argument of
    // TFQRDropBoxConnote. ABC and abc count as one customer, so the day decides between them: 9103
    // of the 12th comes before 9102 of the 13th.
    TFQRDropBoxManifest byCustomer(-1, rows, false, QString());
    EXPECT_EQ(byCustomer.jl[0]->book, 9103);
    EXPECT_EQ(byCustomer.jl[1]->book, 9102);
    EXPECT_EQ(byCustomer.jl[2]->book, 9101);
    // All of driver 0: one group, "Manifest for" and the date.
    a->drno2 = b->drno2 = c->drno2 = 0;
    const TReportDocument none = TFQRDropBoxManifest(-1, rows, true, QString()).Compose();
    EXPECT_EQ(none.pages.size(), 1u);
    EXPECT_TRUE(none.PageTexts(0).contains(QStringLiteral("Manifest for ") + TodayText()));
}

TEST_F(DocumentsTest, EmptyListsAndTheHandOverToClientLabels)
{
    ScriptedMessageAnswerer answers;
    TReportCapture printed;
    const QString previous = SetReportPdfTarget(dir.filePath(QStringLiteral("out.pdf")));
    PrintConnotes(-1, {}, false, true);
    PrintConnotes(-1, {}, false, false);
    PrintDropBoxManifest(-1, {}, true, QString());
    // An empty driver manifest neither prints nor reports anything, which is why four calls leave
    // three messages.
    PrintDriverManifest(QString(), QString(), {}, false);
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("No jobs on manifest to print connotes for"),
                                            QStringLiteral("No jobs in the drop box to print connotes for"),
                                            QStringLiteral("No jobs in the drop box to print manifest for")}));
    EXPECT_EQ(printed.count, 0);

    // "ztl" in any case: driver job labels and address labels become client labels.
    LabelFormat = QStringLiteral("ztl");
    auto a = Row(9201, 1261212, 2);
    PrintDriverJobLabels({a.get()}, false);
    EXPECT_EQ(printed.title, QStringLiteral("Client Labels"));
    EXPECT_EQ(printed.document.bands.size(), 2u); // one per piece, the tick plays no part
    TQivJob job;
    job.book = 9202;
    job.bday = EncodeDateTime(2026, 12, 12, 0, 0);
    // A client label needs a sender and a receiver stop. With one stop the call is dropped without
    // a print, and the count stays at the 1 left by the driver job labels.
    job.Stops.push_back(std::make_unique<TStop>());
    PrintJobLabel(&job, true); // fewer than two stops: no label
    EXPECT_EQ(printed.count, 1);
    // The second stop is enough even with hardly anything filled in, and the second version of the
    // address label is diverted in the same way as the first.
    job.Stops.push_back(std::make_unique<TStop>());
    job.Stops[1]->SPostcode = 3000;
    PrintJobLabelV2(&job, true);
    EXPECT_EQ(printed.count, 2);
    EXPECT_EQ(printed.title, QStringLiteral("Client Labels"));
    EXPECT_TRUE(printed.document.PageTexts(0).contains(QStringLiteral("1 of 1")));
    EXPECT_TRUE(TReportCapture::IsPdf(dir.filePath(QStringLiteral("out.pdf"))));
    // The PDF target outlives the test, so the earlier one goes back before the temporary
    // directory is removed.
    SetReportPdfTarget(previous);
}

TEST_F(DocumentsTest, QuickPrintGoesToThePrinterWithoutAPreview)
{
    ScriptedMessageAnswerer answers;
    TQivJob job;
    job.book = 9301;
    job.pieces = 2;
    job.bday = EncodeDateTime(2026, 12, 12, 0, 0);
    std::vector<TReportDocument> printedOnPaper;
    // Takes the place of the real printer and keeps the documents that would have gone to paper.
    // The function refers to a local vector, so the previous printer has to be back before the
    // test returns.
    const TReportPrinter previous =
        SetReportPrinter([&](const TReportDocument &doc) { printedOnPaper.push_back(doc); });
    const int before = ReportsProduced();
    PrintJobLabel(&job, true);
    ASSERT_EQ(printedOnPaper.size(), 1u);
    EXPECT_EQ(printedOnPaper[0].pages.size(), 2u);
    PrintJobLabel(&job, false); // the preview: headless, nothing on paper
    EXPECT_EQ(printedOnPaper.size(), 1u);
    // The counter covers both ways out, paper and preview: two calls add 2 although only one
    // document reached the printer.
    EXPECT_EQ(ReportsProduced(), before + 2);
    SetReportPrinter(previous);
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(DocumentsTest, QuickPrintWithoutAPrinterOffersThePreview)
{
    // Where a default printer exists the quick print below would go to it and put a label on real
    // paper, so the case is run only on machines without one.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    ScriptedMessageAnswerer answers;
    TQivJob job;
    job.book = 9302;
    job.pieces = 1;
    job.bday = EncodeDateTime(2026, 12, 12, 0, 0);
    const TReportPrinter previous = SetReportPrinter(nullptr);
    const int produced = ReportsProduced();
    const int previewed = ReportsPreviewedForNoPrinter();
    PrintJobLabel(&job, true);
    SetReportPrinter(previous);
    // Both counters rise by one: the label that could not be printed is produced once, as a
    // preview, and is not counted a second time for the failed attempt.
    EXPECT_EQ(ReportsProduced(), produced + 1);
    EXPECT_EQ(ReportsPreviewedForNoPrinter(), previewed + 1) << "the label goes to the preview";
    EXPECT_EQ(answers.texts(), QStringList()) << "no dead end in a message box";
}

// The preview takes the theme in force as it opens: in Dark Mode its window
// and the ground around the pages are the theme's dark window colour, not
// the system's light grey; in Classic the Classic colour. Built as the
// preview builds it, never shown modal.
TEST_F(DocumentsTest, ThePreviewTakesTheThemeInForce)
{
    TBandComposer composer(QSizeF(100, 40), QMarginsF());
    TReportBand band;
    band.height = 30;
    band.Box(5, 5, 90, 16);
    composer.Add(band, QStringLiteral("text"));
    const TReportDocument doc = composer.Finish(QStringLiteral("preview"));
    const int theme = CurrentTheme;
    for (const int t : {0, 1}) {
        // The theme has to be set before the preview is built, because the preview takes its
        // colours at that moment.
        CurrentTheme = t;
        const QColor window = ThemeColour(0);
        std::unique_ptr<QPrintPreviewDialog> preview(NewReportPreview(doc));
        ASSERT_TRUE(preview);
        // The unique_ptr owns the dialog. If closing it also deleted it, the same object would be
        // destroyed twice.
        preview->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *pages = preview->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(preview->palette().color(QPalette::Window), window) << "theme " << t;
        EXPECT_EQ(pages->palette().color(QPalette::Window), window) << "theme " << t;
        // Theme 0 is the dark one. The two comparisons above would also hold if ThemeColour itself
        // gave a light colour, so this asks for real darkness on a scale of 0 to 255.
        if (t == 0)
            EXPECT_LT(pages->palette().color(QPalette::Window).lightness(), 100);
    }
    CurrentTheme = theme;
}

TEST_F(DocumentsTest, Code39DataOutsideItsSetPrintsAsText)
{
    // Lower case is raised, and the blank and the signs - $ / + % . pass through. One character
    // outside the set empties the whole result instead of being dropped, since a shortened code
    // would read back as different data.
    EXPECT_EQ(Code39Data(QStringLiteral("ab-1 $/+%.")), QStringLiteral("AB-1 $/+%."));
    EXPECT_TRUE(Code39Data(QStringLiteral("AB#1")).isEmpty());
    EXPECT_TRUE(Code39Data(QStringLiteral("AB_1")).isEmpty());
    TReportBand band;
    band.height = 30;
    band.Barcode(5, 5, 90, 16, TBarcodeKind::Code39, QStringLiteral("AB#1"));
    TBandComposer composer(QSizeF(100, 40), QMarginsF());
    composer.Add(band, QStringLiteral("code"));
    const QImage page = RenderReportPage(composer.Finish(QStringLiteral("code")).pages[0], 300);
    EXPECT_TRUE(ReadBarcodes(page).isEmpty()); // no unreadable symbol, the text instead
    // Finding no symbol would also be true of a blank page, so dark pixels are counted to show
    // that something was printed. Looking at every second pixel in both directions is enough for
    // that and costs a quarter of the work.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            dark += page.pixelColor(x, y).lightness() < 128 ? 1 : 0;
    EXPECT_GT(dark, 0);
}

namespace {

// A Qt message handler is a plain function pointer and cannot carry state of its own, so the texts
// it keeps need a place outside it.
QStringList g_layoutWarnings;

// Keeps the messages that mention setPageLayout, the call Qt complains about when a layout is
// changed during printing. Other messages are swallowed while this handler is installed, so it
// should be in place only for as long as needed.
void KeepLayoutWarnings(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QStringLiteral("setPageLayout")))
        g_layoutWarnings << text;
}

// The size of each page of a PDF file in points, as its page objects give it.
std::vector<QSizeF> PdfPageSizes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty list, which the caller notices by the number of pages.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns each byte into one character, so the binary streams in the file cannot upset
    // the search for the plain text of the page objects.
    const QString text = QString::fromLatin1(file.readAll());
    std::vector<QSizeF> sizes;
    // Matches boxes that start at 0 0 and whose sizes are plain decimals; others are passed over.
    // The sizes come out in the order in which the boxes stand in the file.
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

} // namespace

// A document whose pages differ in size and orientation (a portrait sheet
// then a landscape label) prints each page at its own size from the preview,
// and neither the preview nor the print asks the printer for a page layout
// it refuses while printing.
TEST_F(DocumentsTest, EachPagePrintsAtItsOwnSizeFromThePreview)
{
    TBandComposer sheet(QSizeF(210, 297), QMarginsF());
    TBandComposer label(QSizeF(150, 100), QMarginsF());
    TReportBand band;
    band.height = 30;
    band.Box(5, 5, 90, 16);
    sheet.Add(band, QStringLiteral("sheet"));
    label.Add(band, QStringLiteral("label"));
    TReportDocument doc = sheet.Finish(QStringLiteral("mixed"));
    // A composer works with one page size, so the mixed document is made by moving the only page
    // of the label document behind the sheet.
    doc.pages.push_back(label.Finish(QStringLiteral("label")).pages.front());
    ASSERT_EQ(doc.pages.size(), 2u);

    g_layoutWarnings.clear();
    // Installed before the preview exists and removed after the print, so that layout warnings
    // from building, painting and printing are all caught.
    const QtMessageHandler previous = qInstallMessageHandler(KeepLayoutWarnings);
    std::unique_ptr<QPrintPreviewDialog> preview(NewReportPreview(doc));
    ASSERT_TRUE(preview);
    preview->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *pages = preview->findChild<QPrintPreviewWidget *>();
    ASSERT_NE(pages, nullptr);
    // Paints the pages at once without showing the dialog; the page count below is that of this
    // pass.
    pages->updatePreview();
    EXPECT_EQ(pages->pageCount(), 2);

    const QString pdf = dir.filePath(QStringLiteral("mixed.pdf"));
    // The preview's own printer is pointed at a PDF file, so print() takes the same path as a
    // print from the preview but needs neither a device nor a dialog.
    preview->printer()->setOutputFormat(QPrinter::PdfFormat);
    preview->printer()->setOutputFileName(pdf);
    pages->print();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_layoutWarnings.isEmpty()) << g_layoutWarnings.join('\n').toStdString();

    const std::vector<QSizeF> sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 2u);
    // Points per millimetre, 72 to the inch of 25.4 mm. The sheet should be about 595 by 842 and
    // the label 425 by 283. A tolerance of 2 points absorbs rounding but not swapped sides or a
    // label put on the sheet's size.
    const double pt = 72.0 / 25.4;
    EXPECT_NEAR(sizes[0].width(), 210 * pt, 2);
    EXPECT_NEAR(sizes[0].height(), 297 * pt, 2);
    EXPECT_NEAR(sizes[1].width(), 150 * pt, 2) << "the label keeps its own size, landscape";
    EXPECT_NEAR(sizes[1].height(), 100 * pt, 2);
}

/*
 * Builds consignment notes from a list of jobs, as bands of one fixed layout. The constructor
 * drops null entries, sorts what is left and only then fills tracked, so that one index addresses
 * a job in rows and its barcodes in tracked. Compose walks the sorted rows and has Band draw each
 * copy, with the number and barcode coming from NumberText and BarcodeText. The class keeps
 * pointers to the jobs, so they must outlive it.
 */
#include "reports/QRDropBoxConnote.h"

#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "model/TListJob.h"
#include "reports/ReportForms.h"

#include <algorithm>

TFQRDropBoxConnote::TFQRDropBoxConnote(int box, const std::vector<const TListJob *> &list, bool byCustomer,
                                       bool fromManifest)
    : boxno(box)
{
    for (const TListJob *j : list)
        if (j)
            rows.push_back(j);
    // A manifest follows manseq, then day, then job number, and byCustomer plays no part: manseq 1
    // on day 9 comes before manseq 2 on day 5. Rows that compare equal keep their incoming order.
    std::stable_sort(rows.begin(), rows.end(), [&](const TListJob *a, const TListJob *b) {
        if (!fromManifest)
            return DropBoxOrder(*a, *b, byCustomer);
        if (a->manseq != b->manseq)
            return a->manseq < b->manseq;
        if (a->bday != b->bday)
            return a->bday < b->bday;
        return a->book < b->book;
    });
    // Sized after the sort to stay in step with rows; without the preference the entries stay
    // unset and BarcodeText falls back to the consignment number.
    tracked.resize(rows.size());
    if (prefConsignmentUseJobBarcode)
        for (size_t i = 0; i < rows.size(); ++i)
            tracked[i] = FetchTrackedBarcodes(rows[i]->book, rows[i]->bday);
}

QString TFQRDropBoxConnote::NumberText(const TListJob &row) const
{
    const QString number = ConnoteNumberText(row.book, row.bday);
    return prefConsignmentAddBarcodePrefixToNumber ? BarcodePrefix + number : number;
}

// The first tracked barcode wins when the preference is on and there is one; the optional is
// tested before it is read. Otherwise the prefix leads the number even where NumberText leaves it
// off: prefix AB and number 123 encode AB123.
QString TFQRDropBoxConnote::BarcodeText(int index) const
{
    const TListJob &row = *rows[index];
    if (prefConsignmentUseJobBarcode && tracked[index] && !tracked[index]->isEmpty())
        return tracked[index]->front();
    return BarcodePrefix + ConnoteNumberText(row.book, row.bday);
}

// Coordinates are in mm from the band's top left. At 119.4 the band stays below the 128 that an A5
// landscape page, 148 high, leaves between ten-millimetre margins, so anything added lower must
// keep to that limit.
TReportBand TFQRDropBoxConnote::Band(int index, int copy) const
{
    const TListJob &r = *rows[index];
    TReportBand b;
    b.height = 119.4;
    const int centre = Qt::AlignHCenter | Qt::AlignTop;
    const TReportFont text = Arial(10);
    const TReportFont caption = Arial(8, true);
    auto heading = [&](double left, double top, double width, const QString &title) {
        b.Fill(left, top, width, 5.3, Qt::black);
        b.Text(left + 1, top + 0.6, width - 2, 0, title, caption).colour = Qt::white;
    };
    if (CompanyImage && !CompanyImage->isNull())
        b.Picture(0, -1.3, 61.6, 22.8, *CompanyImage, TPictureFit::FitTopLeft);
    QString copyLabel;
    if (PrefconsignmentDriverAndReceiverCopies)
        copyLabel = copy == 0 ? QStringLiteral("*** RECEIVER COPY ***") : QStringLiteral("*** DRIVER COPY ***");
    b.Text(63.3, 6.3, 60.3, 0, copyLabel, Arial(15, true), centre);
    b.Barcode(124.9, 3.6, 65, 15.2 + 4, TBarcodeKind::Code39, BarcodeText(index), Arial(8));
    b.Text(0, 23.1, 108, 0, PrefConsignmentCustomleft1, text);
    b.Text(0, 28.6, 108, 0, PrefConsignmentCustomleft2, text);
    b.Text(110.3, 23.1, 80, 0, PrefConsignmentCustomRight1, text);
    b.Text(110.3, 28.6, 80, 0, PrefConsignmentCustomRight2, text);
    // Consignment number, date and billing customer.
    b.Box(0, 33.4, 59.5, 14.6);
    heading(0, 33.4, 59.5, QStringLiteral("CONNOTE NUMBER"));
    b.Text(1.1, 40.2, 57.3, 0, NumberText(r), Arial(16, true), centre);
    b.Box(110.3, 33.3, 79.6, 14.6);
    heading(110.3, 33.3, 23, QStringLiteral("DATE"));
    heading(133.3, 33.3, 56.6, QStringLiteral("BILLING CUSTOMER"));
    b.Line(133.3, 33.3, 133.3, 47.9);
    b.Text(111.4, 40.5, 21, 0, LabelDateText(r.time), text, centre);
    b.Text(134.2, 40.4, 19.5, 0, r.client, text);
    b.Text(154.3, 40.5, 35.4, 0, r.CustName, text);
    // Sender and receiver.
    b.Box(0, 47.9, 95, 41.3);
    b.Box(94.7, 47.9, 95, 41.3);
    heading(0, 48.2, 94.7, QStringLiteral("SENDER DETAILS"));
    heading(94.7, 48.2, 95, QStringLiteral("RECEIVER DETAILS"));
    const double lines[] = {55, 60.3, 65.6, 70.9, 76.2};
    // Name, address and three instruction pieces starting at characters 1, 31 and 61 fill the five
    // lines. The receiver's array must keep the same order, because one loop prints both sides.
    const QString from[] = {r.fname, r.faddr, Piece30(r.finstr, 1), Piece30(r.finstr, 31), Piece30(r.finstr, 61)};
    const QString to[] = {r.tname, r.taddr, Piece30(r.tinstr, 1), Piece30(r.tinstr, 31), Piece30(r.tinstr, 61)};
    for (int i = 0; i < 5; ++i) {
        b.Text(2.7, lines[i], 91, 0, from[i], text);
        b.Text(97.4, lines[i], 91, 0, to[i], text);
    }
    b.Text(2.7, 81.7, 50, 0, r.fromsub, text);
    b.Text(97.4, 81.7, 50, 0, r.tosub, text);
    b.TextRight(53.6 + 20, 81.7, 20, QString(), text); // the sender's postcode stays empty
    b.TextRight(152.4 + 20, 81.7, 20, QString(), text); // the receiver's postcode stays empty
    // Service, pieces and weight.
    b.Box(0, 90.8, 51.3, 11.6);
    const char *cells[] = {"SERVICE", "PIECES", "WEIGHT"};
    const QString values[] = {r.rate, QString::number(r.pcs), QString::number(r.wgt)};
    for (int i = 0; i < 3; ++i) {
        const double left = i * 51.3 / 3;
        heading(left, 90.8, 51.3 / 3, QString::fromLatin1(cells[i]));
        b.Text(left, 97.4, 51.3 / 3, 0, values[i], text, centre);
    }
    // Received in good order.
    b.Box(94.7, 90.8, 95, 18.5);
    heading(94.7, 90.8, 95, QStringLiteral("RECEIVED IN GOOD ORDER BY"));
    const char *sign[] = {"DATE", "TIME", "PRINT NAME", "RECEIVER'S SIGNATURE"};
    const double signLeft[] = {96.5, 116.5, 136.5, 163.5};
    // Dividers stand 1.5 before each caption but the first, at 115, 135 and 162. They run from
    // under the heading, 90.8 + 5.3 = 96.1, to the foot of the box at 90.8 + 18.5 = 109.3.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            b.Line(signLeft[i] - 1.5, 96.1, signLeft[i] - 1.5, 109.3);
        b.Text(signLeft[i], 96.6, 26, 0, QString::fromLatin1(sign[i]), Arial(5));
    }
    b.Text(0, 109.8, 190.8, 9, PrefConsignmentBottomWarning, Arial(10, true), centre);
    return b;
}

TReportDocument TFQRDropBoxConnote::Compose() const
{
    // Both papers are 210 wide, so the same 190 mm layout fits either; a setting other than A5
    // prints on A4.
    QSizeF page = A4Portrait;
    if (ConnotePaper.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0)
        page = A5Landscape;
    TBandComposer composer(page, TenMm);
    // With driver and receiver copies every job prints twice: receiver copy
    // (counter 0) then driver copy (counter 1).
    const int copies = PrefconsignmentDriverAndReceiverCopies ? 2 : 1;
    for (int i = 0; i < int(rows.size()); ++i)
        for (int copy = 0; copy < copies; ++copy)
            composer.Add(Band(i, copy), QStringLiteral("connote"), i, copy, true);
    return composer.Finish(QStringLiteral("Connotes"));
}

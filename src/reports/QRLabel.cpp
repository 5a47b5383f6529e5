/*
 * Copies a job's details into plain fields and lays them out as labels, one for each piece. The
 * constructor does the reading from the job, its stops, the job list and the preferences, so
 * Compose works from the fields alone. Band draws the layout that version2 picks, and the
 * constructor leaves empty the texts which the larger layout lacks. BarcodeText supplies either
 * one of the job's own labels or a number built from the fields.
 */
#include "reports/QRLabel.h"

#include "core/Preferences.h"
#include "core/TextHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "reports/ReportForms.h"

#include <QDate>

namespace {

// A postcode of 0 adds neither a space nor a digit: Springfield stays as it is, and with 3000 it
// becomes Springfield 3000.
QString SuburbAndPostcode(const TStop &stop)
{
    QString s = stop.SSuburb.trimmed();
    if (stop.SPostcode > 0)
        s += QLatin1Char(' ') + QString::number(stop.SPostcode);
    return s;
}

} // namespace

TFLabel::TFLabel(const TQivJob &job, bool v2) : version2(v2)
{
    book = job.book;
    pieces = job.pieces;
    // pieces keeps the job's own count for the barcode, while totalPieces is at least 1 so that a
    // job without a count still gets a label.
    totalPieces = job.pieces > 0 ? job.pieces : 1;
    bool ok = false;
    customerNumber = QString(job.clno).trimmed().toInt(&ok);
    if (!ok)
        customerNumber = 0;
    int y = 0, m = 0, d = 0;
    DecodeDate(job.bday, &y, &m, &d);
    // ISO weeks start on Monday and week 1 holds the year's first Thursday, so 1 January 2021
    // falls in week 53.
    isoWeek = QDate(y, m, d).weekNumber();
    labels = job.labels;
    Reference1 = job.ref1;
    Reference2 = job.ref2;
    if (!version2)
        Reference3 = job.ownno;
    JobNo = QString::number(job.book);
    CustCode = job.clno;
    LabelText1 = PrefLabelHeading1;
    if (!version2)
        LabelText2 = PrefLabelHeading2;
    // Stop 0 is the pick-up and stop 1 the delivery; a job with fewer stops leaves those fields
    // empty, and further stops are not printed.
    if (job.Stops.size() > 0) {
        const TStop &pu = *job.Stops[0];
        PUAddress1 = GetTextLine(pu.SAddress, 0).trimmed();
        PUAddress2 = GetTextLine(pu.SAddress, 1).trimmed();
        PUAddress3 = SuburbAndPostcode(pu);
    }
    if (job.Stops.size() > 1) {
        const TStop &del = *job.Stops[1];
        if (del.SPostcode > 0)
            POSTCODE = QString::number(del.SPostcode);
        Address1 = GetTextLine(del.SAddress, 0).trimmed();
        Address2 = GetTextLine(del.SAddress, 1).trimmed();
        Address3 = GetTextLine(del.SAddress, 2).trimmed();
        if (!version2) {
            Instruction1 = GetTextLine(del.SAddress, 3).trimmed();
            Instruction2 = GetTextLine(del.SAddress, 4).trimmed();
        }
        DeliverySuburb = SuburbAndPostcode(del);
        // The handler may be absent and the job may not be in its list, so both are tested before
        // the row's depot is used. A blank depot also falls back to the one found for the delivery
        // postcode.
        const TListJob *row = JobListHandler ? JobListHandler->GetJob(job.book, DayNumber(job.bday)) : nullptr;
        if (row && !Trimmed(row->todepot).isEmpty())
            DEST = Trimmed(row->todepot);
        else
            DEST = DepotCodeForPostcode(QString::number(del.SPostcode));
    }
}

// A single label serves every piece, several are taken by piece number, and a piece beyond the
// list gets a built number. Customer 123, job 4567, week 9 and 3 pieces give 1 000123 004567 09
// 003 003, without the spaces. The widths are minimums, so a seven-digit job number makes the text
// longer. piece must be at least 1, because the list is read at piece - 1.
QString TFLabel::BarcodeText(int piece) const
{
    if (labels.size() == 1)
        return labels.front();
    if (labels.size() < piece)
        return QString::asprintf("1%.06d%.06d%.02d%.03d%.03d", customerNumber, book, isoWeek, pieces, totalPieces);
    return labels.at(piece - 1);
}

// At 99.7 the band stays just inside the 100 mm page that Compose sets up without margins. The
// barcode is the lowest item and ends at 98.9, or at 98.7 in the larger layout.
TReportBand TFLabel::Band(int piece) const
{
    TReportBand b;
    b.height = 99.7;
    const int centre = Qt::AlignHCenter | Qt::AlignTop;
    const QString count = QStringLiteral("%1 of %2").arg(piece).arg(totalPieces);
    if (!version2) {
        b.Text(1.1, 0, 98.7, 5.3, LabelText1, Tahoma(11, true), centre);
        b.Text(0, 5.3, 99.7, 4.7, LabelText2, Tahoma(10), centre);
        b.Text(1.1, 11.6, 40, 0, QStringLiteral("Pickup Address :"), Tahoma(8));
        b.Text(3.2, 16.1, 48.7, 0, PUAddress1, Tahoma(8));
        b.Text(3.2, 20.1, 48.7, 0, PUAddress2, Tahoma(8));
        b.Text(3.2, 24.1, 48.7, 0, PUAddress3, Tahoma(8));
        b.Box(70.6, 10.6, 27.8, 19.1, 8 * 0.2);
        b.Text(72.2, 12.1, 24.1, 12.3, DEST, Tahoma(28, true), centre);
        b.Text(72.2, 23.9, 24.1, 4.7, POSTCODE, Tahoma(10), centre);
        b.Text(3.2, 29.6, 40, 0, QStringLiteral("Delivery To :"), Tahoma(8));
        b.Text(3.2, 33, 56.9, 0, Address1, Tahoma(10));
        b.Text(3.2, 37, 56.9, 0, Address2, Tahoma(10));
        b.Text(3.2, 41.3, 56.9, 0, Address3, Tahoma(10));
        b.Text(3.2, 45.8, 56.9, 6.3, DeliverySuburb, Tahoma(14));
        b.Text(2.5, 54.6, 40, 0, QStringLiteral("Special Instructions"), Tahoma(8));
        b.Text(3.2, 58.5, 52.9, 0, Instruction1, Tahoma(9));
        b.Text(3.2, 63.2, 52.9, 0, Instruction2, Tahoma(9));
        const double tops[] = {54.6, 59.3, 64.3, 69, 74.1};
        const char *captions[] = {"Job No :", "Cust :", "Ref 1 :", "Ref 2 :", "Ref 3 :"};
        // Matched by position with tops and captions, so the three arrays must change together.
        const QString values[] = {JobNo, CustCode, Reference1, Reference2, Reference3};
        for (int i = 0; i < 5; ++i) {
            b.TextRight(68, tops[i], 14, QString::fromLatin1(captions[i]), Tahoma(8));
            b.Text(69.6, tops[i], 27.8, 0, values[i], Tahoma(8));
        }
        b.Text(3.2, 69.2, 50, 0, count, Tahoma(24));
        b.Barcode(1.9, 82.5, 95, 11.9 + 4.5, TBarcodeKind::Code39, BarcodeText(piece), Tahoma(9));
    } else {
        b.Text(1.1, 0, 98.6, 9.3, LabelText1, Tahoma(18, true), centre);
        b.Text(3.4, 10.6, 30, 0, QStringLiteral("Job No :"), Tahoma(14));
        b.Text(3.2, 18, 34, 0, JobNo, Tahoma(20, true));
        b.Text(38.3, 12.1, 27.3, 0, count, Tahoma(24, true), centre);
        b.Box(70.7, 11, 27.8, 19.1, 8 * 0.2);
        b.Text(72.4, 12.1, 24.1, 12.3, DEST, Tahoma(28, true), centre);
        b.Text(72.4, 23.9, 24.1, 4.7, POSTCODE, Tahoma(10), centre);
        b.Text(3.4, 31.3, 40, 0, QStringLiteral("Pickup Address :"), Tahoma(8, true));
        b.Text(3.4, 35.3, 48.7, 0, PUAddress1, Tahoma(8));
        b.Text(3.4, 39.4, 48.7, 0, PUAddress2, Tahoma(8));
        b.Text(3.4, 43.4, 48.7, 0, PUAddress3, Tahoma(8));
        const double tops[] = {31.3, 35.3, 39.4};
        const char *captions[] = {"Cust :", "Ref 1 :", "Ref 2 :"};
        const QString values[] = {CustCode, Reference1, Reference2};
        for (int i = 0; i < 3; ++i) {
            b.TextRight(65, tops[i], 12, QString::fromLatin1(captions[i]), Tahoma(8, true));
            b.Text(66, tops[i], 32, 0, values[i], Tahoma(8));
        }
        b.Text(3.4, 52.3, 40, 0, QStringLiteral("Delivery To :"), Tahoma(8, true));
        b.Text(3.4, 57.1, 95, 0, Address1, Tahoma(20, true));
        b.Text(3.4, 65.6, 95, 0, Address2, Tahoma(10));
        b.Text(3.4, 70.3, 95, 0, Address3, Tahoma(10));
        b.Text(3.4, 74.9, 94.8, 0, DeliverySuburb, Tahoma(20, true));
        b.Barcode(1.1, 84.9, 97.4, 13.8, TBarcodeKind::Code39, BarcodeText(piece), Tahoma(9));
    }
    return b;
}

TReportDocument TFLabel::Compose() const
{
    TBandComposer composer(QSizeF(100, 100), QMarginsF());
    // Counts from 1 because the piece is printed as 1 of 3 and handed to BarcodeText as it is; the
    // last argument asks for a new page for each label.
    for (int piece = 1; piece <= totalPieces; ++piece)
        composer.Add(Band(piece), QStringLiteral("label"), 0, piece, true);
    TReportDocument doc = composer.Finish(QStringLiteral("Label %1").arg(book));
    doc.zoomWholePage = true;
    return doc;
}

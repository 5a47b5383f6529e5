/*
 * Prints client labels, in a plain or a link layout, from records that hold what a label shows
 * about its job. Three ClientLabelRecord overloads bring list rows, manifest jobs and a single job
 * with its stops to that one record type. TFZTLLabel owns its records and adds the manifest and
 * driver texts shared by the whole run. Compose repeats each record once per piece and has Band
 * draw it, with BarcodeText supplying the code. The link flag picks the layout, the kind of
 * barcode and its content.
 */
#include "reports/QRZTLLabel.h"

#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/SharedRecords.h"
#include "core/TextHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"

namespace {

// A postcode of 0 is left out but the space before it stays, so the result may end in a blank.
QString WithPostcode(const QString &suburb, int postcode)
{
    QString s = suburb.trimmed() + QLatin1Char(' ');
    if (postcode > 0)
        s += QString::number(postcode);
    return s;
}

// Works for both row types because these fields have the same names in each; the references,
// customer and postcode are named differently and are set by the callers.
template <class R> void FillCommon(TClientLabelRecord &c, const R &r)
{
    c.book = r.book;
    c.bday = r.bday;
    c.pcs = r.pcs;
    c.wgt = r.wgt;
    c.time_b = r.time_b;
    c.PUAddress1 = Trimmed(r.fname);
    c.PUAddress2 = Trimmed(r.faddr);
    c.PUAddress3 = Trimmed(r.fromsub) + QLatin1Char(' ');
    c.Address1 = Trimmed(r.tname);
    c.Address2 = Trimmed(r.taddr);
    // Left untrimmed because Band cuts it by character position, and dropping leading blanks here
    // would move the cuts at 31 and 61.
    c.tinstr = QString(r.tinstr);
    c.Service = QString(r.rate);
}

} // namespace

// CustCode takes the customer's name and CCODE the client field, so the label shows both; goods is
// not set from a list row.
TClientLabelRecord ClientLabelRecord(const TListJob &r)
{
    TClientLabelRecord c;
    FillCommon(c, r);
    c.Reference1 = r.cref1;
    c.Reference2 = r.cref2;
    c.CustCode = r.CustName;
    c.CCODE = r.client;
    c.PUAddress4 = r.finstr;
    if (r.top > 0)
        c.POSTCODE = QString::number(r.top);
    c.DeliverySuburb = WithPostcode(r.tosub, r.top);
    return c;
}

// A manifest job has one customer field, which fills both CustCode and CCODE, and unlike a list
// row it also supplies goods.
TClientLabelRecord ClientLabelRecord(const tmanjob &r)
{
    TClientLabelRecord c;
    FillCommon(c, r);
    c.Reference1 = r.ref1;
    c.Reference2 = r.ref2;
    c.CustCode = r.cust;
    c.CCODE = r.cust;
    c.PUAddress4 = Trimmed(r.finstr);
    if (r.topcode > 0)
        c.POSTCODE = QString::number(r.topcode);
    c.goods = r.goods;
    c.DeliverySuburb = WithPostcode(r.tosub, r.topcode);
    return c;
}

// Needs a pick-up and a delivery stop; with fewer it returns false and leaves the record
// untouched. On success it writes through record, which must not be null.
bool ClientLabelRecord(const TQivJob &job, TClientLabelRecord *record)
{
    if (job.Stops.size() < 2)
        return false;
    // The one-row list of a single job, cut to the row's widths.
    TListJob row;
    const TStop &pu = *job.Stops[0];
    const TStop &del = *job.Stops[1];
    auto line = [](const TStop &s, int n) { return GetTextLine(s.SAddress, n); };
    row.time = row.time_b = job.timeB;
    row.book = job.book;
    row.bday = DayNumber(job.bday);
    row.cref1 = QString(job.ref1);
    row.cref2 = QString(job.ref2);
    row.CustName = QString(job.cname);
    row.client = QString(job.clno);
    row.fname = line(pu, 0);
    row.faddr = line(pu, 1);
    row.fromsub = pu.SSuburb;
    row.finstr = line(pu, 2) + line(pu, 3) + line(pu, 4);
    row.top = del.SPostcode;
    row.tname = line(del, 0);
    row.taddr = line(del, 1);
    row.tinstr = line(del, 2) + line(del, 3) + line(del, 4);
    row.tosub = del.SSuburb;
    row.wgt = job.weight;
    row.rate = job.GetPrimaryServiceCode();
    *record = ClientLabelRecord(row);
    return true;
}

TFZTLLabel::TFZTLLabel(std::vector<TClientLabelRecord> r, int m, const QString &description, const QString &d,
                       bool l)
    : records(std::move(r)), manno(m), manDescription(description), driver(d), link(l)
{
}

// The link code ends in the piece number as two digits, so pieces 1 and 2 end in 01 and 02, while
// on plain labels the pieces of a job share one code. The temporary UTF-8 arrays live until the
// full expression ends, which keeps their pointers valid for asprintf.
QString TFZTLLabel::BarcodeText(const TClientLabelRecord &r, int piece) const
{
    const QString number = ConnoteNumberText(r.book, r.bday);
    if (link)
        return QString::asprintf("%s%s%.2d", BarcodePrefix.toUtf8().constData(), number.toUtf8().constData(), piece);
    return BarcodePrefix + number;
}

TReportBand TFZTLLabel::Band(const TClientLabelRecord &r, int piece, int totalPieces) const
{
    TReportBand b;
    b.height = 97.6;
    const int centre = Qt::AlignHCenter | Qt::AlignTop;
    // The frame and its rules.
    b.Box(5, 4, 140, 92.1, 2 * 0.2);
    // These rules stop at 5 + 92.3 = 97.3, just past the left edge of the right-hand panel at
    // 97.1, so they meet it without crossing it.
    for (double y : {11.4, 19.8, 33.9, 55.8, 63.8})
        b.Line(5, y, 5 + 92.3, y);
    for (double y : {70.6, 77.3, 84.4})
        b.Line(5, y, 5 + 50.8, y);
    b.Line(54.8, 65.1, 54.8, 96.1);
    b.Box(97.1, 4, 47.9, 61.1);
    b.Box(97.1, 21.7, 47.9, 9.3);
    b.Box(97.1, 30.7, 47.9, 9.3);
    b.Line(119.3, 40, 119.3, 64.9);

    b.Text(6.1, 5.3, 89.4, 0, PrefLabelHeading1, Tahoma(14), centre);
    b.Text(99.1, 5.3, 12, 0, QStringLiteral("DRIVER"), Tahoma(8));
    b.Text(112, 4.9, 32, 0, driver, Tahoma(12));
    b.TextRight(8 + 6, 13.3, 8, QStringLiteral("ACCT"), Tahoma(8));
    b.Text(28, 13.8, link ? 67.7 : 27.8, 0, r.CustCode, Tahoma(14));
    b.Text(99.1, 13.8, 14, 0, QStringLiteral("MANIFEST"), Tahoma(8));
    // A manifest number below 1 leaves the field blank; 12 with the description North prints 12
    // North.
    b.Text(113, 13.2, 29.9, 0, manno >= 1 ? QStringLiteral("%1 %2").arg(manno).arg(manDescription) : QString(),
           Tahoma(12));
    b.Text(7.2, 22.2, 9, 0, QStringLiteral("FROM"), Tahoma(8));
    b.Text(16.4, 22, 48.7, 0, r.PUAddress1, Tahoma(7));
    b.Text(16.4, 24.9, 48.7, 0, r.PUAddress2, Tahoma(7));
    b.Text(16.4, 27.8, 48.7, 0, r.PUAddress3, Tahoma(7));
    b.Text(16.4, 31, 48.7, 0, r.PUAddress4, Tahoma(7));
    // The link layout exchanges two places: Reference1 goes in large type into the box where the
    // plain layout has the job number, and the job number goes above Reference2, beside the
    // sender.
    if (link) {
        b.Text(108.6, 31.1, 34.3, 0, r.Reference1, Tahoma(18, true));
        b.Text(66.5, 30.1, 29.4, 0, r.Reference2, Tahoma(8));
    } else {
        b.Text(67.2, 22.2, 27.8, 0, r.Reference1, Tahoma(8));
        b.Text(67.2, 28, 27.8, 0, r.Reference2, Tahoma(8));
    }
    b.Text(99.2, 23.3, 43.7, 0, LabelDateText(r.time_b), Tahoma(14), centre);
    if (link) {
        b.TextRight(98.6 + 12, 31.8, 12, QStringLiteral("JOB No"), Tahoma(8));
        b.Text(66.5, 21.2, 29.4, 0, QString::number(r.book), Tahoma(18, true));
    } else {
        b.TextRight(101.4 + 12, 31.8, 12, QStringLiteral("JOB No"), Tahoma(8));
        b.Text(114.3, 32.5, 25.4, 0, QString::number(r.book), Tahoma(14));
    }
    b.Text(7.2, 35.6, 9, 0, QStringLiteral("TO"), Tahoma(8));
    const QString i1 = Piece30(r.tinstr, 1).trimmed(), i2 = Piece30(r.tinstr, 31).trimmed(),
                  i3 = Piece30(r.tinstr, 61).trimmed();
    if (link) {
        b.Text(16.5, 35.1, 78.5, 0, r.Address1, Tahoma(16, true));
        b.Text(16.5, 42.1, 78.5, 0, r.Address2, Tahoma(8));
        b.Text(16.5, 45.7, 78.5, 0, i1, Tahoma(8));
        b.Text(16.5, 49.3, 78.5, 0, i2, Tahoma(8));
        b.Text(16.5, 52.9, 78.5, 0, i3, Tahoma(8));
    } else {
        b.Text(16.5, 35.1, 56.9, 0, r.Address1, Tahoma(10));
        b.Text(16.5, 39.2, 56.9, 0, r.Address2, Tahoma(10));
        b.Text(16.5, 43.4, 56.9, 0, i1, Tahoma(10));
        b.Text(16.4, 47.6, 56.9, 0, i2, Tahoma(9));
        b.Text(16.4, 51.6, 56.9, 0, i3, Tahoma(9));
    }
    b.TextRight(99.3 + 12, 40.6, 12, QStringLiteral("SERVICE"), Tahoma(8));
    b.TextRight((link ? 123.4 : 123.2) + 12, 40.6, 12, QStringLiteral("C CODE"), Tahoma(8));
    b.Text(98.4, 47.6, 20.5, 0, r.Service, Tahoma(26, true));
    b.Text(120, 47.6, 24.6, 0, r.CCODE, Tahoma(12, true), centre);
    b.Text(7.1, 57.4, 64, 0, r.DeliverySuburb, Tahoma(14));
    b.Text(71.5, 58.8, 24, 0, r.POSTCODE, Tahoma(10), centre);
    b.Text(7.2, 65.8, 7, 0, QStringLiteral("QTY"), Tahoma(8));
    b.Text(14.6, 66, 15, 0, QString::number(totalPieces), Tahoma(10));
    b.Text(30.5, 65.8, 7, 0, QStringLiteral("WGT"), Tahoma(8));
    b.Text(37.9, 66, 16, 0, QString::number(r.wgt), Tahoma(10));
    b.Text(7.2, 72.2, 10, 0, QStringLiteral("SIM"), Tahoma(8));
    b.Text(6.6, 79.4, 10, 0, QStringLiteral("GOODS"), Tahoma(8));
    b.Text(17.1, 80, 36, 0, r.goods, Tahoma(10));
    b.Text(7.2, 87, 16, 0, QStringLiteral("CARTONS"), Tahoma(8));
    b.Text(23.9, 88.1, 30, 0, QStringLiteral("%1 of %2").arg(piece).arg(totalPieces), Tahoma(14));
    if (link) {
        // The QR code ends 3.6 mm above the bottom of the frame (4 + 92.1).
        const double top = 67.7;
        // The height works out at 96.1 - 3.6 - 67.7 = 24.8, close to the width of 25.4, as suits a
        // square code.
        b.Barcode(114.3, top, 25.4, 4 + 92.1 - 3.6 - top, TBarcodeKind::QR, BarcodeText(r, piece));
    } else {
        b.Barcode(61.1, 66.4, 81.8, 27.8, TBarcodeKind::Code128, BarcodeText(r, piece),
                  TReportFont{QStringLiteral("Segoe UI"), 11, false});
    }
    return b;
}

TReportDocument TFZTLLabel::Compose() const
{
    const TLabelPage page = ClientLabelPage();
    TBandComposer composer(page.size, QMarginsF(), page.columns);
    // One label per piece of every record, a piece count of 0 counting 1; with
    // one column asked for, each label after the first on a page of its own.
    bool first = true;
    for (int i = 0; i < int(records.size()); ++i) {
        const TClientLabelRecord &r = records[i];
        const int total = r.pcs > 0 ? r.pcs : 1;
        for (int piece = 1; piece <= total; ++piece) {
            // first spans the whole run, not one record: two records with two pieces and one piece
            // give false, true, true when pagePerLabel is set. Without it no break is asked for
            // and the labels follow on in the page's columns.
            composer.Add(Band(r, piece, total), QStringLiteral("label"), i, piece, page.pagePerLabel && !first);
            first = false;
        }
    }
    TReportDocument doc = composer.Finish(link ? QStringLiteral("Link Labels") : QStringLiteral("Client Labels"));
    doc.zoomWholePage = true;
    return doc;
}

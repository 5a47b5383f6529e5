/*
 * Prints delivery labels for a list of jobs, either one label per job or one for each piece. The
 * constructor filters the list, Compose walks it and works out the piece number, and Band turns
 * one job and piece into a label of fixed layout. The job pointers are borrowed and must stay
 * valid until Compose has run.
 */
#include "reports/QRDriverJobLabel.h"

#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/Suburbs.h"
#include "model/TListJob.h"
#include "reports/ReportForms.h"

// Null rows are dropped here, which lets Compose dereference each entry without a test.
TFDriverJobLabel::TFDriverJobLabel(const std::vector<const TListJob *> &rows, bool perPiece) : pieceLabel(perPiece)
{
    for (const TListJob *j : rows)
        if (j)
            jl.push_back(j);
}

TReportBand TFDriverJobLabel::Band(const TListJob &lj, int piece, int totalPieces) const
{
    TReportBand b;
    b.height = 129.9;
    const int centre = Qt::AlignHCenter | Qt::AlignTop;
    const QString puPostcode = GetSuburbPostcodeText(lj.company, lj.frs);
    const QString postcode = GetSuburbPostcodeText(lj.company, lj.tos);
    b.Text(0, 12.7, 93.9, 0, PrefLabelHeading2, Tahoma(10), centre);
    b.Text(1.1, 19.1, 40, 0, QStringLiteral("Pickup Address :"), Tahoma(8));
    b.Text(3.2, 23.5, 48.7, 0, Trimmed(lj.fname), Tahoma(8));
    b.Text(3.2, 27.5, 48.7, 0, Trimmed(lj.faddr), Tahoma(8));
    b.Text(3.2, 31.5, 48.7, 0, Trimmed(lj.fromsub) + QLatin1Char(' ') + puPostcode, Tahoma(8));
    b.Box(59.5, 18, 27.8, 19.1, 8 * 0.2);
    // The depot code comes from the delivery postcode, not from the pickup one.
    b.Text(61.1, 19.6, 24.1, 12.3, DepotCodeForPostcode(postcode), Tahoma(28, true), centre);
    b.Text(61.1, 31.2, 24.1, 0, postcode, Tahoma(10), centre);
    b.Text(3.2, 37, 40, 0, QStringLiteral("Delivery To :"), Tahoma(8));
    b.Text(3.2, 40.5, 75.4, 0, Trimmed(lj.tname), Tahoma(12));
    b.Text(3.2, 45.5, 75.4, 0, Trimmed(lj.taddr), Tahoma(12));
    b.Text(3.2, 51.1, 75.4, 0, Trimmed(lj.tinstr), Tahoma(12));
    // The cut to 31 characters is made before the postcode is added, so a long suburb name can't
    // push the postcode out.
    b.Text(3.2, 56.4, 75.4, 0, (QString(lj.tosub) + QLatin1Char(' ')).left(31) + postcode, Tahoma(14));
    const double tops[] = {66.4, 71.2, 76.2, 81, 86};
    const char *captions[] = {"Job No :", "Cust :", "Ref 1 :", "Ref 2 :", "Ref 3 :"};
    const QString values[] = {QString::number(lj.book), lj.client, lj.cref1, lj.cref2, lj.userno};
    for (int i = 0; i < 5; ++i) {
        b.TextRight(63, tops[i], 14, QString::fromLatin1(captions[i]), Tahoma(8));
        b.Text(64.6, tops[i], 30, 0, values[i], Tahoma(8));
    }
    QString pieces;
    if (pieceLabel)
        pieces = QStringLiteral("%1 of %2").arg(piece).arg(totalPieces);
    else
        pieces = totalPieces == 1 ? QStringLiteral("1 Piece") : QStringLiteral("%1 Pieces").arg(totalPieces);
    b.Text(3.2, 79.9, 58, 0, pieces, Tahoma(24));
    // Built from the job number and day without the piece, so all labels of one job carry the same
    // barcode.
    b.Barcode(8.5, 93.4, 80.4, 18, TBarcodeKind::Code128, BarcodePrefix + ConnoteNumberText(lj.book, lj.bday),
              Tahoma(8));
    return b;
}

TReportDocument TFDriverJobLabel::Compose() const
{
    TBandComposer composer(A4Portrait, TenMm, 2);
    // The walk as the form's need-data runs it: per piece, a row of N pieces
    // gives pieces 2..N and then its label numbered 1.
    int piece = 1;
    // With three pieces, piece becomes 2, then 3, then 4; 4 exceeds the total, so the walk moves
    // to the next job and resets piece to 1, which is the number printed.
    int item = 0;
    while (item < int(jl.size())) {
        const TListJob &lj = *jl[item];
        // A piece count of zero or less is treated as one, so each job yields at least one label.
        const int total = lj.pcs > 0 ? lj.pcs : 1;
        ++piece;
        // Saved before item may advance, so that the label is recorded under its own job.
        const int row = item;
        if (!(pieceLabel && piece <= total)) {
            ++item;
            piece = 1;
        }
        composer.Add(Band(lj, piece, total), QStringLiteral("label"), row, piece);
    }
    return composer.Finish(QStringLiteral("Driver Job Labels"));
}

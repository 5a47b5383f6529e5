/*
 * Lays out the printed manifest as bands on landscape A4, one band per row between a repeated page
 * header and a closing summary. The constructor keeps the non-null rows; Compose asks Lines for
 * each row's number, shading, kind and distance text, draws the row with StopLayout or JobLayout,
 * and adds the figures from Totals. Lines and Totals work on the rows they are given and draw
 * nothing. The history flag runs through all of this: with it set, stop rows are treated as
 * ordinary jobs.
 */
#include "reports/TFManifestBuilderPrintManifest.h"

#include "core/DateHelpers.h"
#include "core/ReferenceLists.h"
#include "core/Suburbs.h"
#include "core/Tools.h"
#include "model/DistanceGrid.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "reports/ReportForms.h"

#include <QRegularExpression>

namespace {

// The layout is drawn in design pixels; x 0 to 1,300 fills the printable
// width of the page.
constexpr double DesignWidth = 1300;
// The 297 mm width of landscape A4 less 10 mm on each side, in step with the page and margin that
// Compose gives to the composer.
constexpr double PrintableWidth = 297 - 20;
// Millimetres per design pixel: 277 / 1300, about 0.213, so x 650 lies 138.5 mm from the left
// margin.
constexpr double Mm = PrintableWidth / DesignWidth;
// One typographic point, 1/72 inch, in millimetres; it converts pixel heights into font sizes.
constexpr double ManifestPointMm = 25.4 / 72.0;

const QColor Shade(0xE9, 0xE9, 0xE9);

// A band laid out in design pixels; font sizes are pixel heights.
struct TDesignBand {
    TReportBand band;

    explicit TDesignBand(double height) { band.height = height * Mm; }
    // Goes from pixels to millimetres to points: 11 px is about 2.34 mm, or 6.6 points.
    static TReportFont Font(double px, bool bold) { return Arial(px * Mm / ManifestPointMm, bold); }
    void Text(double x, double top, double width, const QString &text, double px = 11, bool bold = false)
    {
        band.Text(x * Mm, top * Mm, width * Mm, 0, text, Font(px, bold));
    }
    // Unlike Text, the first argument is the right edge: Right(66, 4, 66, ...) fills x 0 to 66.
    void Right(double right, double top, double width, const QString &text, double px = 11, bool bold = false)
    {
        band.TextRight(right * Mm, top * Mm, width * Mm, text, Font(px, bold));
    }
    void Centred(double top, const QString &text, double px, bool bold)
    {
        band.Text(0, top * Mm, DesignWidth * Mm, 0, text, Font(px, bold), Qt::AlignHCenter | Qt::AlignTop);
    }
    void Rule(double x1, double x2, double top) { band.Line(x1 * Mm, top * Mm, x2 * Mm, top * Mm); }
};

// The match is case-sensitive, so only a lower-case "y" marks a pick-up. The answer decides both
// the job's layout and the suburb that distances are measured to.
bool IsPickup(const TListJob &row) { return row.bflags.str().contains(QLatin1Char('y')); }

QString WindowText(const TListJob &row)
{
    return HHMMTo12HourText(row.mandws) + QStringLiteral(" - ") + HHMMTo12HourText(row.mandwf);
}

// "dd-mmm-yyyy hh:nn" with English month names.
QString PrintTimeText(TDateTime t)
{
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTimeParts p = DecodeDateTime(t);
    // Adding 11 and taking the remainder by 12 turns months 1 to 12 into 0 to 11: January gives 12
    // % 12 = 0 and December 23 % 12 = 11. A month of 0 gives 11, so the index stays inside the
    // table.
    return QString::asprintf("%02d-%s-%04d %02d:%02d", p.day, months[(p.month + 11) % 12], p.year, p.hour, p.minute);
}

// Draws a stop that is not a job: no references, quantities or distance. Only the heading's
// position depends on whether the stop opens the manifest.
void StopLayout(TDesignBand &b, const TListJob &row, const TManifestPrintLine &line)
{
    if (line.kind == TManifestPrintLine::FirstStop)
        b.Centred(6, QStringLiteral("****STOP****"), 23, true);
    else
        b.Text(585, 6, 300, QStringLiteral("****STOP****"), 23, true);
    b.Text(10, 38, 76, QStringLiteral("Stop Name:"), 11, true);
    b.Text(86, 38, 300, row.stopName.str());
    b.Text(389, 38, 70, QStringLiteral("Address:"), 11, true);
    b.Text(461, 39, 600, row.stopAddr1.str(), 12);
    b.Text(461, 55, 600, row.stopAddr2.str(), 12);
    b.Text(461, 75, 600, row.fromsub.str(), 12);
    b.Right(63, 65, 60, QStringLiteral("Stop %1").arg(line.stopNumber));
    b.Text(1150, 8, 150, WindowText(row));
    b.Rule(0, DesignWidth, 91);
}

// Puts the place to be visited in the column at x 729. For a delivery that is the receiver, with
// the sender in the column at x 389; for a pick-up it is the sender, and the column at x 389 stays
// empty.
void JobLayout(TDesignBand &b, const TListJob &row, const TManifestPrintLine &line, bool history)
{
    b.Right(66, 60, 66, QStringLiteral("Stop %1").arg(line.stopNumber));
    b.Right(66, 4, 66, QString::number(row.book));
    b.Right(66, 20, 66, DayNumberShortText(row.bday));
    b.Right(61, 40, 61, row.rate.str());
    b.Text(80, 4, 138, row.client.str());

    const QString sms = row.sms.str();
    b.Text(220, 0, 50, QStringLiteral("REF 1"));
    b.Text(272, 0, 114, row.cref1.str());
    b.Text(220, 20, 50, QStringLiteral("REF 2"));
    b.Text(272, 20, 114, row.cref2.str());
    if (!sms.trimmed().isEmpty())
        b.Text(220, 40, 50, QStringLiteral("SMS"));
    b.Text(272, 40, 114, sms);
    b.Text(220, 60, 50, QStringLiteral("CALLER"));
    b.Text(272, 60, 114, row.caller.str());

    // Instruction lines: characters 1-30, 31-60 and 61-159; a history
    // pick-up takes two lines, 1-30 and 31-129.
    auto instructions = [](const QString &text, bool twoLines) {
        // Both forms return three entries, so name, address and instructions always make the five
        // lines that the drawing loops index. A text of 70 characters splits into 30, 30 and 10,
        // or into 30 and 40 plus an empty entry for a history pick-up. Piece30 is given positions
        // counted from 1, while mid counts from 0.
        if (twoLines)
            return QStringList{Piece30(text, 1), text.mid(30, 99), QString()};
        return QStringList{Piece30(text, 1), Piece30(text, 31), text.mid(60, 99)};
    };
    const bool pickup = IsPickup(row);
    QString suburb;
    QStringList stop;
    if (pickup) {
        b.Text(70, 23, 150, history ? QStringLiteral("**** PICKUP ****") : QStringLiteral("* PICKUP *"), 17, true);
        suburb = row.fromsub.str() + QLatin1Char(' ') + GetSuburbPostcodeText(row.company, row.frs);
        stop = QStringList{row.fname.str(), row.faddr.str()} + instructions(row.finstr.str(), history);
    } else {
        b.Text(389, 8, 330, row.fromsub.str(), 12, true);
        const QStringList from =
            QStringList{row.fname.str(), row.faddr.str()} + instructions(row.finstr.str(), false);
        // One top per entry of `from`; a change to the number of entries needs the same change
        // here and in the loop.
        const double tops[] = {21, 36, 51, 66, 80};
        for (int i = 0; i < 5; ++i)
            b.Text(389, tops[i], 330, from[i], 12);
        suburb = row.tosub.str() + QLatin1Char(' ') + GetSuburbPostcodeText(row.company, row.tos);
        stop = QStringList{row.tname.str(), row.taddr.str()} + instructions(row.tinstr.str(), false);
    }
    b.Text(729, 8, 345, suburb, 13, true);
    const double tops[] = {23, 38, 53, 68, 83};
    for (int i = 0; i < 5; ++i)
        b.Text(729, tops[i], 345, stop[i], 12);

    b.Text(1150, 4, 150, WindowText(row));
    // A dead weight below 1 is left out together with its heading. Otherwise it is printed divided
    // by 1000: 3 pieces, weight 10 and dwgt 12000 read "3 / 10 / 12".
    const bool dead = row.dwgt >= 1;
    b.Right(1162, 23, 100, dead ? QStringLiteral("PCS/WGT/DWGT") : QStringLiteral("PCS/WGT"));
    b.Text(1174, 23, 126,
           dead ? QStringLiteral("%1 / %2 / %3").arg(row.pcs).arg(row.wgt).arg(row.dwgt / 1000)
                : QStringLiteral("%1 / %2").arg(row.pcs).arg(row.wgt));
    b.Right(1162, 40, 100, QStringLiteral("CHARGE QTY"));
    b.Text(1174, 40, 126, QString::number(row.qty) + QLatin1Char(' ') + BasisUnitText(row.basis.str()));
    if (line.distanceShown) {
        b.Right(1163, 60, 100, QStringLiteral("DIST"));
        b.Text(1174, 60, 126, line.distance);
    }
    b.Rule(0, DesignWidth, 100);
}

} // namespace

TFManifestBuilderPrintManifest::TFManifestBuilderPrintManifest(const QList<std::shared_ptr<TListJob>> &rows,
                                                               bool hist, int manno, int manDate,
                                                               const QString &desc, const QString &start,
                                                               const QString &finish, int driver, int startSub,
                                                               int finishSub, const QString &n)
    : history(hist), mno(manno), mdate(manDate), description(desc), startSuburb(start), finishSuburb(finish),
      note(n), allocDriver(driver), startSubno(startSub), finishSubno(finishSub)
{
    // Dropping null rows here lets the other methods dereference each entry unchecked. The
    // pointers are shared and the jobs not copied, so they stay alive with the form, and a later
    // Compose shows their current values.
    for (const auto &r : rows)
        if (r)
            joblist.append(r);
}

// The suburb the driver goes to for this row: the sender's for a pick-up, the receiver's
// otherwise.
int TFManifestBuilderPrintManifest::RowSuburb(const TListJob &row) { return IsPickup(row) ? row.frs : row.tos; }

// Works out the text and look of each row without drawing. The rows must not be null, and the
// distance function is passed in, so the result depends only on the arguments.
std::vector<TManifestPrintLine> TFManifestBuilderPrintManifest::Lines(const QList<std::shared_ptr<TListJob>> &rows,
                                                                      bool history, int startSubno,
                                                                      int finishSubno,
                                                                      const TSuburbDistance &distance)
{
    std::vector<TManifestPrintLine> lines;
    const int count = int(rows.size());
    for (int i = 0; i < count; ++i) {
        const TListJob &row = *rows[i];
        TManifestPrintLine line;
        line.row = i;
        // The number counts rows, stops and jobs alike, from 1. Shading begins with the first row
        // and alternates.
        line.stopNumber = i + 1;
        line.shaded = i % 2 == 0;
        // A builder's stop gets no distance of its own, but the job after it still measures from
        // it through RowSuburb. Only a stop in the very first row becomes FirstStop.
        if (!history && row.isStop) {
            line.kind = i == 0 ? TManifestPrintLine::FirstStop : TManifestPrintLine::Stop;
            lines.push_back(line);
            continue;
        }
        const int to = RowSuburb(row);
        // Each leg runs from the row before. The first row has none, so it measures from the start
        // suburb, and without a start number its distance stays empty.
        if (i > 0) {
            line.distance = QString::number(distance(row.company, RowSuburb(*rows[i - 1]), to));
        } else if (startSubno > 0) {
            line.distance = QString::number(distance(row.company, startSubno, to));
        }
        // The last row also shows the way to the finish suburb: a leg of 12 and a return of 30
        // give "12 (30km Return)". A return of 0 or less is left out. With a single row, this row
        // carries both the start leg and the return.
        if (i == count - 1 && finishSubno > 0) {
            const int back = distance(row.company, to, finishSubno);
            if (back > 0)
                line.distance += QStringLiteral(" (%1km Return)").arg(back);
        }
        // Tests the text and not the number, so a leg of 0 is still printed as "0".
        line.distanceShown = !line.distance.isEmpty();
        lines.push_back(line);
    }
    return lines;
}

// Each row counts as a stop, but a builder's stop row adds no quantities: five rows with one such
// stop give 5 stops and the pieces of four jobs.
TManifestPrintTotals TFManifestBuilderPrintManifest::Totals(const QList<std::shared_ptr<TListJob>> &rows,
                                                            bool history)
{
    TManifestPrintTotals t;
    for (const auto &r : rows) {
        ++t.stops;
        if (!history && r->isStop)
            continue;
        t.pieces += r->pcs;
        t.weight += r->wgt;
        t.deadWeight += r->dwgt;
        t.chargeQty += r->qty;
        t.volume += r->vol;
    }
    return t;
}

TReportDocument TFManifestBuilderPrintManifest::Compose() const
{
    TBandComposer composer(A4Landscape, TenMm);
    // Taken once per composition, so all pages bear the same time; a repaint of the preview
    // composes again and gets a new one.
    const QString printed = PrintTimeText(Now());
    // Falls back to the plain driver number when the driver list does not exist, and stays empty
    // for a driver of 0.
    const QString allocated =
        allocDriver > 0 ? QStringLiteral("Allocated To ")
                              + (DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(allocDriver)
                                                   : QString::number(allocDriver))
                        : QString();
    // The header is the same on each page, as the page number is ignored. The lambda refers to
    // locals of Compose, so the composer must be finished before this method returns.
    composer.SetPageHeader([&](int) {
        TDesignBand h(134);
        if (CompanyImage && !CompanyImage->isNull())
            h.band.Picture(0, 0, 345 * Mm, 99 * Mm, *CompanyImage, TPictureFit::FitCentre);
        h.Text(400, 0, 500, QStringLiteral("Driver Manifest"), 23, true);
        // The two-argument arg() fills %2 and %3 in one pass, so a description that itself
        // contains "%3" is printed as it is.
        h.Text(400, 30, 600, QStringLiteral("Manifest %1 %2 %3").arg(mno).arg(description, DayNumberShortText(mdate)),
               17);
        // The "\r\n" alternative comes first, so that such a line end counts as one break and not
        // two. Only the first three lines are printed, at tops 56, 71 and 86.
        const QStringList noteLines = note.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (int i = 0; i < 3 && i < noteLines.size(); ++i)
            h.Text(405, 56 + i * 15, 759, noteLines[i], 13);
        h.Right(DesignWidth, 0, 240, printed, 13);
        h.Right(DesignWidth, 16, 240, startSuburb.isEmpty() ? QString() : QStringLiteral("Start Suburb ") + startSuburb,
                17);
        h.Right(DesignWidth, 36, 240,
                finishSuburb.isEmpty() ? QString() : QStringLiteral("Finish Suburb ") + finishSuburb, 17);
        h.Right(DesignWidth, 61, 240, allocated, 17);
        h.Right(66, 110, 66, QStringLiteral("JOBNO"), 13);
        h.Text(80, 110, 130, QStringLiteral("CLNO"), 13);
        h.Text(220, 110, 160, QStringLiteral("REFERENCES"), 13);
        h.Text(389, 110, 280, QStringLiteral("FROM ADDR"), 13);
        h.Text(679, 110, 400, QStringLiteral("STOP ADDR"), 13);
        h.Text(1150, 110, 150, QStringLiteral("DELIVERY WINDOW"), 13);
        return h.band;
    });

    const auto lines = Lines(joblist, history, startSubno, finishSubno, GetDistance);
    for (const TManifestPrintLine &line : lines) {
        // line.row is an index into the list given to Lines, so both must use joblist unchanged.
        const TListJob &row = *joblist[line.row];
        const bool stop = line.kind != TManifestPrintLine::Job;
        // The band is a little taller than its closing rule, which lies at 91 for a stop and at
        // 100 for a job, so a gap remains before the next row.
        TDesignBand b(stop ? 101 : 108);
        b.band.background = line.shaded ? Shade : QColor(Qt::white);
        if (stop)
            StopLayout(b, row, line);
        else
            JobLayout(b, row, line, history);
        composer.Add(b.band,
                     line.kind == TManifestPrintLine::FirstStop ? QStringLiteral("firststop")
                     : stop                                     ? QStringLiteral("stop")
                                                                : QStringLiteral("detail"),
                     line.row);
    }

    // Given the same history flag as Lines, so that the rows added up are the ones drawn as jobs.
    const TManifestPrintTotals t = Totals(joblist, history);
    TDesignBand s(44);
    s.Rule(18, 314, 20);
    s.Text(18, 22, 296, QStringLiteral("NAME"));
    s.Rule(327, 623, 20);
    s.Text(327, 22, 296, QStringLiteral("SIGNATURE"));
    s.Text(861, 8, 160, QStringLiteral("STOPS: %1").arg(t.stops));
    s.Text(861, 24, 160, QStringLiteral("PIECES: %1").arg(t.pieces));
    // Divided by 1000 like the dead weight in the job rows, so the total is in the same unit as
    // the figures above it.
    s.Text(1029, 4, 170, QStringLiteral("DEAD WEIGHT: %1").arg(t.deadWeight / 1000));
    s.Text(1029, 24, 170, QStringLiteral("WEIGHT: %1").arg(t.weight));
    s.Right(1299, 4, 120, QStringLiteral("CHG QTY: %1").arg(t.chargeQty));
    s.Text(1208, 24, 92, QString::asprintf("VOLUME: %.2f", t.volume));
    composer.Add(s.band, QStringLiteral("summary"));
    TReportDocument doc = composer.Finish(QStringLiteral("Driver Manifest %1").arg(mno));
    doc.zoomWholePage = true; // the preview opens on the whole page
    return doc;
}

/*
 * Lists a driver's jobs on a landscape manifest with piece and weight totals, and on request the
 * tracked barcodes below each job. The constructor does the preparation: it filters and sorts the
 * jobs, then fetches the barcodes into a list parallel to them. Compose only reads that state,
 * pairing both lists by index, so the jobs must not be reordered after construction.
 */
#include "reports/QRDriverManifest.h"

#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "model/TListJob.h"
#include "reports/ReportForms.h"

#include <algorithm>

TFQRDriverManifest::TFQRDriverManifest(const QString &drname, const QString &number,
                                       const std::vector<const TListJob *> &rows, bool barcodes)
    : snumber(number), printBarcodes(barcodes)
{
    for (const TListJob *j : rows)
        if (j)
            jl.push_back(j);
    // Groups jobs by vehicle, ignoring letter case, and orders them by job number within it; full
    // ties keep the caller's order.
    std::stable_sort(jl.begin(), jl.end(), [](const TListJob *a, const TListJob *b) {
        const int c = a->vehicle.str().compare(b->vehicle.str(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->book < b->book;
    });
    // Sized after null rows are gone and the order is final, so that tracked[i] belongs to jl[i].
    // Without barcodes the entries stay at their default and nothing is fetched.
    tracked.resize(jl.size());
    if (printBarcodes)
        for (size_t i = 0; i < jl.size(); ++i)
            tracked[i] = FetchTrackedBarcodes(jl[i]->book, jl[i]->bday);
    // Taken from the first job after sorting; 0 for an empty list, which makes the page header
    // leave out the driver.
    drno = jl.empty() ? 0 : jl.front()->drno;
    areaCaption = number + QLatin1Char(' ') + drname;
}

TReportDocument TFQRDriverManifest::Compose() const
{
    TBandComposer composer(A4Landscape, TenMm);
    const TReportFont row = Arial(8);
    const TReportFont bold = Arial(8, true);
    composer.SetPageHeader([&](int) {
        TReportBand h;
        h.height = 30.1;
        if (CompanyImage && !CompanyImage->isNull())
            h.Picture(0, 0, 89.2, 24.3, *CompanyImage, TPictureFit::FitCentre);
        h.Text(110.1, 4.4, 160, 0, areaCaption, Arial(12, true));
        h.Text(110.1, 10.6, 160, 0,
               drno != 0 ? QStringLiteral("Manifest for driver %1  %2").arg(snumber, TodayText())
                         : QStringLiteral("Manifest for %1").arg(TodayText()),
               Arial(10));
        h.Box(0, 25.1, 277.5, 5.3);
        const double lefts[] = {1.9, 14.6, 28.6, 48.7, 77.3, 104.8, 192.8, 240.5, 252.7, 259.5, 268};
        const char *titles[] = {"Job No", "Date", "Cust Code", "Ref",  "Bay", "From",
                                "To",     "Service", "Pcs",  "cWgt", "dWgt"};
        // Both arrays are matched by index, so a new column needs an entry in each and a higher
        // loop limit.
        for (int i = 0; i < 11; ++i)
            h.Text(lefts[i], 26, 20, 0, QString::fromLatin1(titles[i]), bold);
        return h;
    });
    int pieces = 0, charge = 0, dead = 0;
    for (int cursor = 0; cursor < int(jl.size()); ++cursor) {
        const TListJob &r = *jl[cursor];
        TReportBand d;
        d.height = 8.7;
        d.background = cursor % 2 ? QColor(Qt::white) : QColor(238, 238, 238);
        // The last two digits of bday are the day and the two before them the month: 240315 prints
        // as 15/3, without leading zeros.
        const int day = r.bday % 100, month = (r.bday / 100) % 100;
        d.TextRight(11.9, 2, 11.9, QString::number(r.book), row);
        d.Text(14.6, 2, 12.4, 0, QStringLiteral("%1/%2").arg(day).arg(month), row);
        d.Text(28.6, 2, 18.3, 0, r.client, row);
        d.Text(48.7, 2, 27.3, 0, PrefUAManifestReferenceAsUserno ? QString(r.userno) : QString(r.cref1), row);
        d.Text(77.3, 2, 24.9, 0, r.vehicle, row);
        d.Text(104.8, 2, 73.3, 0, NameAndSuburb(r.fname, Trimmed(r.fromsub)), row);
        d.Text(192.8, 2, 46.3, 0, NameAndSuburb(r.tname, r.tosub), row);
        d.Text(240.5, 2, 11.4, 0, r.rate, row);
        // A zero piece count prints as blank, whereas zero weights print as a dot.
        d.TextRight(258.7, 2, 6, r.pcs != 0 ? QString::number(r.pcs) : QString(), row);
        d.TextRight(265.5, 2, 6, r.wgt != 0 ? QString::number(r.wgt) : QStringLiteral("."), row);
        d.TextRight(274, 2, 6, r.dwgt != 0 ? QString::number(r.dwgt / 1000) : QStringLiteral("."), row);
        pieces += r.pcs;
        charge += r.wgt;
        // Adds the undivided values and leaves the division by 1000 to the summary, so rounding
        // happens once: three jobs of 600 sum to 1800 and print as 1.
        dead += r.dwgt;
        composer.Add(d, QStringLiteral("detail"), cursor);
        if (printBarcodes && tracked[cursor])
            for (const QString &code : *tracked[cursor]) {
                // Each code gets a band of its own directly after the job's detail band, added
                // under the same cursor. The barcode ends at 14.5, just inside the height of 14.8.
                TReportBand bc;
                bc.height = 14.8;
                bc.Barcode(159.8, 1.6, 115.6, 9.3 + 3.6, TBarcodeKind::Code128, code, Tahoma(8));
                composer.Add(bc, QStringLiteral("barcode"), cursor);
            }
    }
    // Added even when there are no jobs, with all three totals at 0.
    TReportBand s;
    s.height = 7;
    s.Text(173.6, 1, 12, 0, QStringLiteral("Pieces:"), bold);
    s.Text(184.2, 1, 14, 0, QString::number(pieces), bold);
    s.Text(199, 1, 21, 0, QStringLiteral("Charge Weight:"), bold);
    s.Text(220.1, 1, 16, 0, QString::number(charge), bold);
    s.Text(237.1, 1, 19, 0, QStringLiteral("Dead Weight:"), bold);
    s.Text(256.1, 1, 20, 0, QString::number(dead / 1000), bold);
    composer.Add(s, QStringLiteral("summary"));
    return composer.Finish(QStringLiteral("Driver Manifest %1").arg(areaCaption));
}

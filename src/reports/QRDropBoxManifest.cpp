/*
 * Lists drop-box jobs per onward driver, under a page header that names the driver. The
 * constructor sorts the jobs so that one driver's rows lie together, and Compose relies on that
 * when it finds a new group by comparing neighbours. The current driver number is shared between
 * the row loop and the header callback. The jobs are held by pointer and must outlive the object.
 */
#include "reports/QRDropBoxManifest.h"

#include "core/ReferenceLists.h"
#include "model/TListJob.h"
#include "reports/ReportForms.h"

#include <algorithm>

TFQRDropBoxManifest::TFQRDropBoxManifest(int box, const std::vector<const TListJob *> &rows, bool byDate,
                                         const QString &depot)
    : boxno(box)
{
    for (const TListJob *j : rows)
        if (j)
            jl.push_back(j);
    std::stable_sort(jl.begin(), jl.end(),
                     [&](const TListJob *a, const TListJob *b) { return DropBoxOrder(*a, *b, !byDate); });
    // A depot takes precedence over the box name, and a box number outside BoxNames leaves the
    // caption empty.
    if (!depot.isEmpty())
        areaCaption = QStringLiteral("Depot ") + depot;
    else if (boxno >= 0 && boxno < BoxNames.size())
        areaCaption = BoxNames.at(boxno);
}

TReportDocument TFQRDropBoxManifest::Compose() const
{
    TBandComposer composer(A4Landscape, TenMm);
    const TReportFont row = Arial(8);
    int drno = jl.empty() ? 0 : jl.front()->drno2;
    composer.SetPageHeader([&](int) {
        TReportBand h;
        h.height = 30.2;
        if (CompanyImage && !CompanyImage->isNull())
            h.Picture(0, 0, 89.2, 24.3, *CompanyImage, TPictureFit::FitTopLeft);
        h.Text(110.1, 4.5, 160, 0, areaCaption, Arial(12, true));
        // Driver 7 prints as 0007; with number 0 the line gives only today's date.
        h.Text(110.1, 10.6, 160, 0,
               drno != 0 ? QString::asprintf("Manifest for driver %.4d  ", drno) + TodayText()
                         : QStringLiteral("Manifest for %1").arg(TodayText()),
               Arial(10));
        const double lefts[] = {1.9, 13.8, 32, 53.4, 101.9, 149.5, 161.7, 168.5, 176.5, 215.6, 254.5};
        const char *titles[] = {"Job No", "Cust Code", "Ref",  "From ", "To",       "Service",
                                "Pcs",    "Wgt",       "Sign", "Print", "Date/Time"};
        for (int i = 0; i < 11; ++i)
            h.Text(lefts[i], 25.9, 20, 0, QString::fromLatin1(titles[i]), Arial(8, true));
        return h;
    });
    for (int cursor = 0; cursor < int(jl.size()); ++cursor) {
        const TListJob &r = *jl[cursor];
        // Every onward driver's group begins on a page of its own.
        const bool newGroup = cursor > 0 && r.drno2 != jl[cursor - 1]->drno2;
        // The header callback reads drno by reference, so it must change before Add opens the
        // group's first page, or that page would name the previous driver.
        if (newGroup)
            drno = r.drno2;
        TReportBand d;
        d.height = 8.7;
        // Shading follows the position in the whole list, not in the group: rows 0, 2 and 4 are
        // grey, so a group may begin on white.
        d.background = cursor % 2 ? QColor(Qt::white) : QColor(238, 238, 238);
        d.TextRight(11.9, 2, 11.9, QString::number(r.book), row);
        d.Text(13.8, 2, 15.6, 0, r.client, row);
        d.Text(32.3, 2, 18.5, 0, r.userno, row);
        d.Text(53.4, 2, 47.1, 0, NameAndSuburb(r.fname, r.fromsub), row);
        d.Text(101.9, 2, 46.3, 0, NameAndSuburb(r.tname, r.tosub), row);
        d.Text(149.5, 2, 11.4, 0, r.rate, row);
        d.TextRight(167.2, 2, 6, r.pcs != 0 ? QString::number(r.pcs) : QString(), row);
        // A positive dwgt wins over wgt and is divided by 1000, so 3000 prints as 3; with neither
        // set the cell stays blank.
        QString weight;
        if (r.dwgt > 0)
            weight = QString::number(r.dwgt / 1000);
        else if (r.wgt != 0)
            weight = QString::number(r.wgt);
        d.TextRight(174.3, 2, 6.5, weight, row);
        d.Line(176.5, 5.6, 176.5 + 37.6, 5.6);
        d.Line(215.6, 5.6, 215.6 + 37.6, 5.6);
        d.Line(254.5, 5.6, 254.5 + 21.4, 5.6);
        composer.Add(d, QStringLiteral("detail"), cursor, -1, newGroup);
    }
    return composer.Finish(QStringLiteral("Drop Box Manifest"));
}

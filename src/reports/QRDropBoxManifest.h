#pragma once
// The drop-box manifest: the hand-over sheet of drop-box jobs, one A4
// landscape list per onward driver with blank columns to sign, print a name
// and write the date and time.
#include "reports/ReportComposer.h"

#include <QString>

#include <vector>

class TListJob;

class TFQRDropBoxManifest
{
public:
    // Sorts the rows by onward driver, then by day (by date) or by customer
    // and day, then job.
    TFQRDropBoxManifest(int boxno, const std::vector<const TListJob *> &rows, bool byDate, const QString &depot);
    TReportDocument Compose() const;

    std::vector<const TListJob *> jl;
    int boxno;
    QString areaCaption;
};

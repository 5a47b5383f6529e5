#pragma once
// The driver manifest: a driver's jobs on A4 landscape by bay and job number,
// with totals and, when asked for, a Code 128 symbol per tracked item.
#include "reports/ReportComposer.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TListJob;

class TFQRDriverManifest
{
public:
    // Sorts the rows and, with barcodes, fetches each row's tracked barcodes
    // once, in list order.
    TFQRDriverManifest(const QString &drname, const QString &drno, const std::vector<const TListJob *> &rows,
                       bool printBarcodes);
    TReportDocument Compose() const;

    std::vector<const TListJob *> jl;
    std::vector<std::optional<QStringList>> tracked;
    QString areaCaption;
    QString snumber;
    int drno = 0;
    bool printBarcodes;
};

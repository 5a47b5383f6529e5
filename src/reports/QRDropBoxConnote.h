#pragma once
// Consignment notes: one page per job (two with driver and receiver copies)
// with sender, receiver, billing customer, service, pieces, weight, the
// consignment number with its Code 39 barcode and a signature block.
#include "reports/ReportComposer.h"

#include <QStringList>

#include <optional>
#include <vector>

class TListJob;

class TFQRDropBoxConnote
{
public:
    // Sorts the rows as the print asks (a manifest's by sequence, else by
    // onward driver, [customer,] day and job) and fetches each job's tracked
    // barcodes once when the site prints job barcodes.
    TFQRDropBoxConnote(int boxno, const std::vector<const TListJob *> &rows, bool byCustomer, bool fromManifest);
    TReportDocument Compose() const;

    // The number and the barcode data (without asterisks) of a row.
    QString NumberText(const TListJob &row) const;
    QString BarcodeText(int index) const;

    int boxno;
    std::vector<const TListJob *> rows;
    std::vector<std::optional<QStringList>> tracked;

private:
    TReportBand Band(int index, int copy) const;
};

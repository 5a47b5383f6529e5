#pragma once
// The 100 x 100 mm address label of a job, one per piece: pick-up address,
// delivery address in large type, the destination depot in a heavy box,
// references, the piece count and a Code 39 barcode. TFLabelv2 is the larger
// type layout without instructions, third reference and second heading.
#include "reports/ReportComposer.h"

#include <QString>
#include <QStringList>

class TQivJob;

class TFLabel
{
public:
    // Takes what it prints from the job; the job is not kept.
    explicit TFLabel(const TQivJob &job, bool version2 = false);
    virtual ~TFLabel() = default;

    TReportDocument Compose() const;
    // The barcode data of piece `piece` (1-based), without the asterisks.
    QString BarcodeText(int piece) const;
    int TotalPieces() const { return totalPieces; }

    bool version2;
    int book = 0;
    int pieces = 0;
    int totalPieces = 1;
    int customerNumber = 0;
    int isoWeek = 0;
    QStringList labels;
    QString Reference1, Reference2, Reference3, JobNo, CustCode, LabelText1, LabelText2;
    QString PUAddress1, PUAddress2, PUAddress3;
    QString Address1, Address2, Address3, Instruction1, Instruction2, DeliverySuburb, POSTCODE, DEST;

private:
    TReportBand Band(int piece) const;
};

class TFLabelv2 : public TFLabel
{
public:
    explicit TFLabelv2(const TQivJob &job) : TFLabel(job, true) {}
};

#pragma once
// The 150 x 100 mm client label, one per piece of every record, with a
// Code 128 barcode of the consignment number; TFLinkLabel (QRLinkLabel.h)
// is the same label with a QR code that also holds the piece number. The
// records are list rows or manifest history records; the label settings of
// the screen layout shape the page.
#include "reports/ReportComposer.h"
#include "reports/ReportForms.h"

#include <QString>

#include <vector>

class TListJob;
class TQivJob;
class tmanjob;

// What one record prints, whichever kind it came from.
struct TClientLabelRecord {
    int book = 0;
    int bday = 0;
    int pcs = 0;
    int wgt = 0;
    TDateTime time_b = 0;
    QString Reference1, Reference2, CustCode, CCODE;
    QString PUAddress1, PUAddress2, PUAddress3, PUAddress4, POSTCODE, goods;
    QString Address1, Address2, tinstr, DeliverySuburb, Service;
};

TClientLabelRecord ClientLabelRecord(const TListJob &row);
TClientLabelRecord ClientLabelRecord(const tmanjob &record);
// The one row a single job prints as (none when it has fewer than two stops).
bool ClientLabelRecord(const TQivJob &job, TClientLabelRecord *record);

class TFZTLLabel
{
public:
    TFZTLLabel(std::vector<TClientLabelRecord> records, int manno, const QString &description, const QString &driver,
               bool link = false);
    virtual ~TFZTLLabel() = default;

    // With the label settings in force now.
    TReportDocument Compose() const;
    // The barcode data of a record's piece.
    QString BarcodeText(const TClientLabelRecord &r, int piece) const;

    std::vector<TClientLabelRecord> records;
    int manno = 0;
    QString manDescription;
    QString driver;
    bool link;

private:
    TReportBand Band(const TClientLabelRecord &r, int piece, int totalPieces) const;
};

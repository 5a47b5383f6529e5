#pragma once
// The link label: the client label with a QR code of the consignment number
// and the piece.
#include "reports/QRZTLLabel.h"

class TFLinkLabel : public TFZTLLabel
{
public:
    TFLinkLabel(std::vector<TClientLabelRecord> records, int manno, const QString &description, const QString &driver)
        : TFZTLLabel(std::move(records), manno, description, driver, true)
    {
    }
};

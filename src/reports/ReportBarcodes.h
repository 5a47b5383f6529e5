#pragma once
// Barcode symbols painted into a box of a page: Code 39 and Code 128 with
// their text centred under the bars, QR codes without text. The bars are
// stretched to the box, as a picture stretched into its frame would be.
#include "reports/ReportComposer.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The data as Code 39 encodes it (letters in upper case); empty when a
// character is outside the Code 39 set (digits, A-Z, blank, - . $ / + %).
QString Code39Data(const QString &data);

// Paints the symbol of `data` into `box` (device units); `font` prints the
// readable text of the linear kinds when `readable`. Data that cannot be
// encoded prints as plain text and is reported in the log.
void PaintBarcode(QPainter &painter, const QRectF &box, TBarcodeKind kind, const QString &data, const QFont &font,
                  bool readable);

/*
 * Turns a barcode's data into zint vector rectangles and paints them scaled into the box given,
 * with width and height stretched independently. The data is first prepared for its symbology,
 * then encoded, then drawn as bars with optional text below. When encoding yields no usable
 * symbol, the text is printed in the box instead, so the place is not left blank.
 */
#include "reports/ReportBarcodes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtDebug>

#include <zint.h>

#include <memory>

namespace {

// Lets the unique_ptr release the symbol through zint's own delete function, which also frees its
// vector data.
struct TSymbolFree {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

const QString Code39Set = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");

} // namespace

// An empty result stands for both empty data and data with an unsupported character; "ab-1" gives
// "AB-1", "a_1" gives nothing.
QString Code39Data(const QString &data)
{
    const QString upper = data.toUpper();
    for (const QChar c : upper)
        if (!Code39Set.contains(c))
            return QString();
    return upper;
}

void PaintBarcode(QPainter &p, const QRectF &box, TBarcodeKind kind, const QString &data, const QFont &font,
                  bool readable)
{
    if (data.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    QString encoded = data;
    QString shown = data;
    int symbology = BARCODE_CODE128;
    if (kind == TBarcodeKind::Code39) {
        symbology = BARCODE_CODE39;
        encoded = Code39Data(data);
        // The asterisks are for the reader alone: zint gets the data without them and adds the
        // start and stop characters itself.
        shown = QLatin1Char('*') + (encoded.isEmpty() ? data : encoded) + QLatin1Char('*');
    } else if (kind == TBarcodeKind::QR) {
        symbology = BARCODE_QRCODE;
        readable = false;
    }
    std::unique_ptr<zint_symbol, TSymbolFree> symbol(ZBarcode_Create());
    const QByteArray bytes = kind == TBarcodeKind::QR ? encoded.toUtf8() : encoded.toLatin1();
    bool drawn = false;
    if (symbol && !encoded.isEmpty()) {
        symbol->symbology = symbology;
        symbol->show_hrt = 0;
        symbol->input_mode = kind == TBarcodeKind::QR ? UNICODE_MODE : DATA_MODE;
        const int rc = ZBarcode_Encode_and_Buffer_Vector(
            symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), 0);
        // Codes below ZINT_ERROR are warnings, and their symbol is still drawn. The size checks
        // keep the divisions below from dividing by zero.
        if (rc < ZINT_ERROR && symbol->vector && symbol->vector->width > 0 && symbol->vector->height > 0) {
            QRectF bars = box;
            if (readable) {
                // The text takes one font line from the bars, which keep at least 40% of the box:
                // of 100 units, a 20-unit font leaves 80, a 70-unit font 40.
                const QFontMetricsF fm(font, p.device());
                bars.setHeight(std::max(box.height() * 0.4, box.height() - fm.height()));
            }
            const double kx = bars.width() / symbol->vector->width;
            const double ky = bars.height() / symbol->vector->height;
            p.save();
            // Smoothing would blur bar edges that fall between device pixels into grey.
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
                p.fillRect(QRectF(bars.left() + r->x * kx, bars.top() + r->y * ky, r->width * kx, r->height * ky),
                           Qt::black);
            if (readable) {
                p.setPen(Qt::black);
                p.setFont(font);
                p.drawText(QRectF(box.left(), bars.bottom(), box.width(), box.bottom() - bars.bottom()),
                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
            }
            p.restore();
            drawn = true;
        } else {
            qWarning("barcode not drawn: %s", symbol->errtxt);
        }
    } else if (encoded.isEmpty()) {
        qWarning() << "barcode text holds characters Code 39 cannot encode, printed as text:" << data;
    }
    if (!drawn) {
        p.save();
        p.setPen(Qt::black);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
        p.restore();
    }
}

/*
 * Builds pages of millimetre-based items and paints them at whatever scale the output needs. Bands
 * collect items relative to their own corner; the composer shifts these to page positions and
 * records where each band landed. Finish hands over the document, whose pages are then painted
 * item by item in list order, so later items cover earlier ones. Widths for wrapping are measured
 * at a fixed resolution, which keeps line breaks independent of the output device.
 */
#include "reports/ReportComposer.h"

#include "reports/ReportBarcodes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One typographic point, 1/72 inch, in millimetres.
constexpr double PointMm = 25.4 / 72.0;

// The reference points into the band's vector, so it holds only until the next item is added.
TReportItem &Push(TReportBand &band, TReportItemKind kind, double left, double top, double width, double height)
{
    TReportItem item;
    item.kind = kind;
    item.mm = QRectF(left, top, width, height);
    band.items.push_back(item);
    return band.items.back();
}

// Sized in pixels so that the text scales with the page and not with the resolution the paint
// device reports. 8 points at 20 dots per mm are 8 * 0.3528 * 20 = 56.4, so 56 pixels; the minimum
// of 1 is there because Qt rejects a pixel size of 0.
QFont DeviceFont(const TReportFont &f, double dotsPerMm)
{
    QFont font(f.family);
    font.setPixelSize(std::max(1, int(std::lround(f.points * PointMm * dotsPerMm))));
    font.setBold(f.bold);
    return font;
}

QRectF Scaled(const QRectF &mm, double k)
{
    return QRectF(mm.left() * k, mm.top() * k, mm.width() * k, mm.height() * k);
}

void PaintPicture(QPainter &p, const TReportItem &item, const QRectF &box)
{
    if (item.picture.isNull() || item.picture.width() <= 0 || item.picture.height() <= 0)
        return;
    if (item.fit == TPictureFit::Stretch) {
        p.drawImage(box, item.picture);
        return;
    }
    // The smaller ratio makes the picture fit both ways. A 100 x 100 picture in a 60 x 40 box gets
    // 0.4, so 40 x 40, and FitCentre moves it 10 to the right.
    const double ratio = std::min(box.width() / item.picture.width(), box.height() / item.picture.height());
    const double w = std::round(item.picture.width() * ratio);
    const double h = std::round(item.picture.height() * ratio);
    double left = box.left();
    if (item.fit == TPictureFit::FitCentre)
        left += std::round(box.width() / 2 - w / 2);
    p.drawImage(QRectF(left, box.top(), w, h), item.picture);
}

} // namespace

// A line is 1.25 times the font size: 8 points give about 3.53 mm.
double LineHeight(const TReportFont &font) { return font.points * PointMm * 1.25; }

// The nominal 20 dots per mm cancel out again; they only set how finely the pixel-sized font is
// measured.
double TextWidthMm(const TReportFont &font, const QString &text)
{
    constexpr double dotsPerMm = 20;
    return QFontMetricsF(DeviceFont(font, dotsPerMm)).horizontalAdvance(text) / dotsPerMm;
}

// Fills each line greedily with as many words as fit. Runs of blanks collapse to one, because the
// empty parts between them are skipped.
QStringList WrapToWidth(const QString &text, const TReportFont &font, double widthMm)
{
    QStringList lines;
    QString line;
    const auto fits = [&](const QString &t) { return TextWidthMm(font, t) <= widthMm; };
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        // A word wider than the column is broken where it no longer fits.
        line = word;
        // Cuts off the longest prefix that fits and goes on with the rest, whose tail stays open
        // for the next word. At least one character is taken each time, so the loop ends even when
        // the column is narrower than a single character.
        while (line.size() > 1 && !fits(line)) {
            int n = line.size() - 1;
            while (n > 1 && !fits(line.left(n)))
                --n;
            lines << line.left(n);
            line = line.mid(n);
        }
    }
    // Empty or blank text still yields one empty line, so callers can count on a first line.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

TReportItem &TReportBand::Text(double left, double top, double width, double height, const QString &text,
                               const TReportFont &font, int align)
{
    TReportItem &item = Push(*this, TReportItemKind::Text, left, top, width, height > 0 ? height : LineHeight(font));
    item.text = text;
    item.font = font;
    item.align = align;
    return item;
}

TReportItem &TReportBand::TextRight(double right, double top, double width, const QString &text,
                                    const TReportFont &font)
{
    return Text(right - width, top, width, 0, text, font, Qt::AlignRight | Qt::AlignTop);
}

void TReportBand::Line(double x1, double y1, double x2, double y2, double pen)
{
    // The rectangle only carries the two end points, so its width or height may be zero or
    // negative for upright or rising lines.
    TReportItem &item = Push(*this, TReportItemKind::Line, x1, y1, x2 - x1, y2 - y1);
    item.pen = pen;
}

void TReportBand::Box(double left, double top, double width, double height, double pen)
{
    Push(*this, TReportItemKind::Box, left, top, width, height).pen = pen;
}

void TReportBand::RoundBox(double left, double top, double width, double height, const QColor &fill, double pen)
{
    TReportItem &item = Push(*this, TReportItemKind::RoundBox, left, top, width, height);
    item.fill = fill;
    item.pen = pen;
}

void TReportBand::Fill(double left, double top, double width, double height, const QColor &fill)
{
    Push(*this, TReportItemKind::Fill, left, top, width, height).fill = fill;
}

void TReportBand::Picture(double left, double top, double width, double height, const QImage &picture,
                          TPictureFit fit)
{
    TReportItem &item = Push(*this, TReportItemKind::Picture, left, top, width, height);
    item.picture = picture;
    item.fit = fit;
}

void TReportBand::Barcode(double left, double top, double width, double height, TBarcodeKind kind,
                          const QString &data, const TReportFont &font, bool readable)
{
    TReportItem &item = Push(*this, TReportItemKind::Barcode, left, top, width, height);
    item.barcode = kind;
    item.text = data;
    item.font = font;
    item.readable = readable;
}

// ---- Document ----

QString TReportDocument::Text() const
{
    QStringList all;
    for (int i = 0; i < int(pages.size()); ++i)
        all += PageTexts(i);
    return all.join(QLatin1Char('\n'));
}

// A page number out of range gives an empty list. Barcode data sits in the same text field, hence
// the check of the kind.
QStringList TReportDocument::PageTexts(int page) const
{
    QStringList texts;
    if (page < 0 || page >= int(pages.size()))
        return texts;
    for (const TReportItem &item : pages[page].items)
        if (item.kind == TReportItemKind::Text && !item.text.isEmpty())
            texts << item.text;
    return texts;
}

QStringList TReportDocument::Barcodes(int page) const
{
    QStringList codes;
    if (page < 0 || page >= int(pages.size()))
        return codes;
    for (const TReportItem &item : pages[page].items)
        if (item.kind == TReportItemKind::Barcode)
            codes << item.text;
    return codes;
}

std::vector<TReportBandPlace> TReportDocument::Places(const QString &band) const
{
    std::vector<TReportBandPlace> out;
    for (const TReportBandPlace &p : bands)
        if (p.band == band)
            out.push_back(p);
    return out;
}

// ---- Band layout ----

TBandComposer::TBandComposer(const QSizeF &pageMm, const QMarginsF &marginsMm, int columns)
    : page(pageMm), margins(marginsMm), columns(std::max(1, columns))
{
}

void TBandComposer::SetPageHeader(std::function<TReportBand(int)> h) { header = std::move(h); }

// The printable width shared evenly, without gaps: 210 mm with 10 mm margins and two columns gives
// 95 mm each. The constructor keeps the column count at 1 or more, so the division is sound.
double TBandComposer::ColumnWidth() const
{
    return (page.width() - margins.left() - margins.right()) / columns;
}

// The page is pushed before the header is built, so the header function receives the index of the
// new page, from 0. Its height becomes `top`, the start of every column on this page.
void TBandComposer::StartPage()
{
    doc.pages.push_back(TReportPage{page, {}});
    pageOpen = true;
    column = 0;
    y = 0;
    if (header) {
        const TReportBand h = header(int(doc.pages.size()) - 1);
        for (TReportItem item : h.items) {
            item.mm.translate(margins.left(), margins.top());
            doc.pages.back().items.push_back(item);
        }
        y = h.height;
    }
    top = y;
}

void TBandComposer::NextColumnOrPage()
{
    if (column + 1 < columns) {
        ++column;
        y = top;
    } else {
        StartPage();
    }
}

// Only noted here and acted on by the next Add, so a request after the last band leaves no blank
// page behind.
void TBandComposer::NewPage() { breakPending = true; }

// A requested page break is considered first, then whether the band fits the current column. The
// column and page are settled before `left` and `bandTop` are worked out, as both depend on them.
void TBandComposer::Add(const TReportBand &band, const QString &name, int record, int piece, bool newPage)
{
    const double usable = page.height() - margins.top() - margins.bottom();
    if (!pageOpen) {
        StartPage();
    } else if (newPage || breakPending) {
        // A page whose first column is still at its start is used as it is, so a break request
        // there does not produce an empty page.
        if (y > top || column > 0)
            StartPage();
    } else if (y + band.height > usable + 0.05 && y > top) {
        NextColumnOrPage();
    }
    breakPending = false;
    const double left = margins.left() + column * ColumnWidth();
    const double bandTop = margins.top() + y;
    TReportPage &p = doc.pages.back();
    // The background spans the whole column and goes in before the band's items, otherwise it
    // would cover them.
    if (band.background.isValid())
        p.items.push_back([&] {
            TReportItem fill;
            fill.kind = TReportItemKind::Fill;
            fill.mm = QRectF(left, bandTop, ColumnWidth(), band.height);
            fill.fill = band.background;
            return fill;
        }());
    // Each item is shifted as a copy, so the caller's band stays unchanged and can be added again.
    for (TReportItem item : band.items) {
        item.mm.translate(left, bandTop);
        p.items.push_back(item);
    }
    doc.bands.push_back(TReportBandPlace{name, record, piece, int(doc.pages.size()) - 1, column});
    y += band.height;
}

// A document without bands still gets one page, with its header if one is set. The document is
// moved out, so this must be the last call on the composer.
TReportDocument TBandComposer::Finish(const QString &title)
{
    if (doc.pages.empty())
        StartPage();
    doc.title = title;
    return std::move(doc);
}

// ---- Painting ----

void PaintReportPage(QPainter &p, const TReportPage &page, double k)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TReportItem &item : page.items) {
        const QRectF box = Scaled(item.mm, k);
        QPen pen(item.colour);
        // Thin lines keep at least one device unit: 0.2 mm at 3.78 units per mm would be 0.76 and
        // is drawn as 1.
        pen.setWidthF(std::max(1.0, item.pen * k));
        switch (item.kind) {
        case TReportItemKind::Text: {
            p.setPen(item.colour);
            p.setFont(DeviceFont(item.font, k));
            // The inner save and restore keep the clip to this text; without them it would cut off
            // the items that follow.
            p.save();
            p.setClipRect(box.adjusted(0, 0, 0, box.height() * 0.2)); // descenders may reach below the box
            p.drawText(box, item.align | Qt::TextSingleLine, item.text);
            p.restore();
            break;
        }
        case TReportItemKind::Line:
            p.setPen(pen);
            p.drawLine(box.topLeft(), box.bottomRight());
            break;
        case TReportItemKind::Box:
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            break;
        case TReportItemKind::RoundBox: {
            p.setPen(pen);
            p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            // The corner radius is a quarter of the shorter side.
            const double r = std::min(box.width(), box.height()) / 4;
            p.drawRoundedRect(box, r, r);
            break;
        }
        case TReportItemKind::Fill:
            p.fillRect(box, item.fill);
            break;
        case TReportItemKind::Picture:
            PaintPicture(p, item, box);
            break;
        case TReportItemKind::Barcode:
            PaintBarcode(p, box, item.barcode, item.text, DeviceFont(item.font, k), item.readable);
            break;
        }
    }
    p.restore();
}

// 254 dpi is 10 dots per mm, so a 150 x 100 mm page becomes 1500 x 1000 pixels. The resolution is
// also stored in the image, so that its physical size can be recovered.
QImage RenderReportPage(const TReportPage &page, int dpi)
{
    const double k = dpi / 25.4;
    QImage image(int(std::lround(page.size.width() * k)), int(std::lround(page.size.height() * k)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintReportPage(painter, page, k);
    // Painting has to end before the image is handed out, while the painter is still attached to
    // it.
    painter.end();
    return image;
}

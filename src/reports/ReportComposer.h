#pragma once
// The page composer of the printed documents. A document is laid out once
// into pages of items measured in millimetres from the paper's top-left
// corner (texts, lines, boxes, filled bars, pictures and barcodes); the same
// pages then paint onto a printer, a PDF writer or an image.
//
// TBandComposer lays bands out the way a banded report does: a page header
// on every page, detail bands one under the other, a band that no longer fits
// going to the next page column or the next page, and bands that ask for a
// new page of their own. Every placed band is noted with its record, piece,
// page and column so that the walk of a document can be read back.
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

enum class TReportItemKind { Text, Line, Box, RoundBox, Fill, Picture, Barcode };
enum class TBarcodeKind { Code39, Code128, QR };
// Pictures either fill their box (Stretch), keep their shape at the top of
// the box centred across it (FitCentre), or keep their shape from the box's
// top-left corner (FitTopLeft).
enum class TPictureFit { Stretch, FitCentre, FitTopLeft };

struct TReportFont {
    QString family = QStringLiteral("Arial");
    double points = 8;
    bool bold = false;
};

struct TReportItem {
    TReportItemKind kind = TReportItemKind::Text;
    QRectF mm;                     // for a line: from top-left to bottom-right
    QString text;                  // text, or the data of a barcode
    TReportFont font;              // text, or the barcode's readable text
    int align = 0x21;              // Qt::Alignment (default left, top)
    QColor colour = Qt::black;     // text or pen
    QColor fill;                   // invalid: not filled
    double pen = 0.2;              // mm
    QImage picture;
    TPictureFit fit = TPictureFit::Stretch;
    TBarcodeKind barcode = TBarcodeKind::Code128;
    bool readable = true;          // barcode: its text under the bars
};

// One band as the document's code fills it: items relative to the band's
// top-left corner.
struct TReportBand {
    double height = 0;
    QColor background;             // invalid: none
    std::vector<TReportItem> items;

    // A text in its box; a height of 0 takes one line of the font.
    TReportItem &Text(double left, double top, double width, double height, const QString &text,
                      const TReportFont &font, int align = 0x21);
    // A right-aligned text whose box ends at `right`.
    TReportItem &TextRight(double right, double top, double width, const QString &text, const TReportFont &font);
    void Line(double x1, double y1, double x2, double y2, double pen = 0.2);
    void Box(double left, double top, double width, double height, double pen = 0.2);
    void RoundBox(double left, double top, double width, double height, const QColor &fill, double pen = 0.2);
    void Fill(double left, double top, double width, double height, const QColor &fill);
    void Picture(double left, double top, double width, double height, const QImage &picture, TPictureFit fit);
    void Barcode(double left, double top, double width, double height, TBarcodeKind kind, const QString &data,
                 const TReportFont &font = TReportFont(), bool readable = true);
};

// One line of text high, in mm, for a font.
double LineHeight(const TReportFont &font);
// The width of a text on the page, in mm.
double TextWidthMm(const TReportFont &font, const QString &text);
// A text broken into lines no wider than `widthMm`, at blanks where it can
// be and inside a word wider than the width; at least one line.
QStringList WrapToWidth(const QString &text, const TReportFont &font, double widthMm);

struct TReportPage {
    QSizeF size;                   // mm
    std::vector<TReportItem> items;
};

// Where one band went: its name, record and piece (as the document's walk
// gave them, -1 when not used), page and column (from 0).
struct TReportBandPlace {
    QString band;
    int record = -1;
    int piece = -1;
    int page = 0;
    int column = 0;
};

struct TReportDocument {
    QString title;
    std::vector<TReportPage> pages;
    std::vector<TReportBandPlace> bands;
    bool zoomWholePage = false;    // labels preview the whole page, others the page width

    // Every text of every page in placing order, one a line (tests, look-ups).
    QString Text() const;
    QStringList PageTexts(int page) const;
    // The barcodes of a page: their data in placing order.
    QStringList Barcodes(int page) const;
    // The places of the bands named `band`.
    std::vector<TReportBandPlace> Places(const QString &band) const;
};

// The band layout of one document.
class TBandComposer
{
public:
    TBandComposer(const QSizeF &pageMm, const QMarginsF &marginsMm, int columns = 1);
    // Built anew for each page, at the top of the printable area across all
    // columns.
    void SetPageHeader(std::function<TReportBand(int page)> header);
    // Places a band under the previous one; with `newPage` (or when it does not
    // fit) on the next column or page.
    void Add(const TReportBand &band, const QString &name, int record = -1, int piece = -1, bool newPage = false);
    // Starts the next band on a new page (not a column).
    void NewPage();
    TReportDocument Finish(const QString &title);

    double ColumnWidth() const;

private:
    void StartPage();
    void NextColumnOrPage();

    TReportDocument doc;
    QSizeF page;
    QMarginsF margins;
    int columns;
    std::function<TReportBand(int)> header;
    int column = 0;
    double y = 0;          // mm from the top of the printable area
    double top = 0;        // where bands start under the page header
    bool pageOpen = false;
    bool breakPending = false;
};

// Paints one page with `dotsPerMm` device units per mm, the paper's top-left
// corner at the painter's origin.
void PaintReportPage(QPainter &painter, const TReportPage &page, double dotsPerMm);
// A page painted into a white image at `dpi`.
QImage RenderReportPage(const TReportPage &page, int dpi);

#pragma once
// The one look of the owner-drawn grids of the recommendation, location,
// earnings and driver hours views: a heading row in the grid's fixed colour
// with white text and a raised edge; body cells filled from the model's
// background role; the selected row filled blue (colour 16749885) with an
// outline in the button-shadow colour; text on one line, vertically centred,
// cut with an ellipsis, 4 pixels from the cell's left edge.
#include <QColor>
#include <QHeaderView>
#include <QRegion>
#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;
class QTableView;
class QTreeView;
class TWidestText;

// A cell whose model answers true for this role keeps its own text colour
// on the selected row (a customer's colour on the late lists).
constexpr int GridLookKeepInkRole = Qt::UserRole + 0x4B49;

// Fills a cell's background before its text (the driver hours bar).
using TGridCellPainter = std::function<void(QPainter *p, const QRect &cell, const QModelIndex &index)>;
// The part of a cell such a painter filled in a colour of its own, from the
// cell's left edge, and that colour (none: an empty area). Where the cell's
// ink does not read on that colour, the text is never cut in two inks at the
// part's end: it stands wholly over the part, in an ink that reads there,
// when it fits in it, else wholly after the part's end in the cell's ink.
struct TGridCellGround {
    QRegion area;
    QColor colour;
};
using TGridCellGroundOf = std::function<TGridCellGround(const QRect &cell, const QModelIndex &index)>;

class TGridLookDelegate : public QStyledItemDelegate {
public:
    explicit TGridLookDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QColor bodyColour = QColor(255, 251, 240);   // cream
    QColor selectedTextColour;                    // invalid: the window-text colour
    // Column 0 paints the row's background across the grid's whole width.
    bool fillRowFromFirstColumn = false;
    TGridCellPainter beforeText;
    TGridCellGroundOf groundUnderText;
};

// The heading row: fixed colour, white text 4 pixels in and 2 down, raised edge.
class TGridLookHeader : public QHeaderView {
public:
    explicit TGridLookHeader(QWidget *parent);
    QColor fixedColour;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
};

// The linear light of an sRGB channel as contrast ratios reckon it: of a
// value 0..1, and of an 8-bit value 0..255 (from a table, the same numbers).
double LinearChannelOf(double v);
double LinearChannel(int v);
// Selected-row blue of these grids.
QColor GridSelectedColour();
// `text`, or black or white where `text` does not read on `back` (a row's
// own colour, or the selection blue under a row's ink).
QColor LegibleOn(const QColor &back, const QColor &text);
// `ink`, or a darker or lighter shade of it where it does not read on `back`
// (a colour that tells a state keeps its hue), else black or white.
QColor LegibleVariant(const QColor &back, const QColor &ink);
// LegibleVariant for thin texts (a lone "1" is a one-pixel stem painted
// across two pixel columns, so it paints lighter than its ink): on a light
// ground the ink is darkened further, keeping its hue, to 7:1.
QColor LegibleThinVariant(const QColor &back, const QColor &ink);
// Sets the look on a view: whole-row selection, row height 18, one heading row,
// vertical scroll bar, the delegate and header above. Returns the delegate.
TGridLookDelegate *ApplyGridLook(QTableView *view);

// The width a heading's caption needs in its section of `header`: the caption
// in the header's font (or the section's own), its icon and sort mark where
// shown, and the header's padding (HeadingPaddingProperty, core/CellInks.h,
// or the style's margins).
int HeadingWidth(const QHeaderView *header, int logical);
// Widens each column of `view` that is narrower than its heading to the
// heading's width; a window calls it after setting its designed widths, so
// no caption starts cut whatever the font. The despatcher may narrow a
// column again.
void WidenToHeadings(QTableView *view);
// Widens column `column` of `view` to the widest text its rows show (in the
// view's font made bold, as a coloured client is drawn, with the cell's
// margins), to at most `most` pixels; never narrows it. A window calls it as
// its rows change until the despatcher sizes the column himself
// (ColumnSizedByHand). True when it widened the column.
bool WidenToCells(QTableView *view, int column, int most);
bool WidenToCells(QTreeView *view, int column, int most);
// The same over texts a window gives straight from its rows (row 0 the
// model's first): `rows` texts, textOf(r) the text of model row r.
bool WidenToTexts(QTableView *view, int column, int most, int rows, const std::function<QString(int row)> &textOf);
// The same by texts a window measured where it had them at hand
// (WidestText.h), made with the view's font and the same `most`; and whether
// the column may widen at all (it is shown and narrower than `most`), so
// that a window measures nothing when it may not.
bool WidenToWidest(QTableView *view, int column, int most, const TWidestText &widest);
bool MayWidenToTexts(QTableView *view, int column, int most);
// Whether the despatcher has sized column `column` of `view` with the mouse
// since WatchColumnSizing was called on it.
void WatchColumnSizing(QTableView *view);
void WatchColumnSizing(QTreeView *view);
bool ColumnSizedByHand(const QAbstractItemView *view, int column);

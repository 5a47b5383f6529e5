#pragma once
// Cell styles of the job lists and the shared painter.
//
// Each list supplies a pure style resolver: from the job (null when the row's
// key no longer resolves), the column id and the row state it works out a
// TCellStyle (background, text colour, font style, text, extra lines of an
// expanded row, icons along the right edge, contact balls, suggested-driver
// buttons). Settings and the server time are read by the resolver itself (a
// frame binds its options into it), so a test calls it without painting.
// TJobListPainter then paints a cell from the style:
//
//   auto *d = MakeJobListDelegate(TJobListPainter{view, model, rows, resolver,
//                                                 groupStyle}, view);
//
// A row whose height equals ExpandedRowHeight is painted expanded (first
// line in the default row height, then `lines`, then `block` below the first
// line up to the grid's right edge); any other row on one line. Group rows go
// to the group painter: the band across the whole grid in the heading colour,
// "caption  (n)" bold, a black line 3 pixels above the bottom.
#include "frames/joblist/JobListView.h"
#include "platform/Colour.h"

#include <QColor>

class TSheetWriter;
#include <QFont>
#include <QRect>
#include <QStringList>

#include <array>
#include <memory>

class QFontMetrics;
class QPainter;
class QTableView;
class QWidget;

struct TRowState {
    bool selected = false;   // the view's current row
    bool active = false;     // the view has the focus (its form's active control)
    bool expanded = false;   // the row's height is ExpandedRowHeight
    bool toolbar = false;    // the list's row toolbar is shown
    int viewRow = -1;
};

// Icons a list can draw (resources of the shared view).
enum class TCellIcon { Notes, Map, Project, DangerousGoods };
// Contact balls of the contact column, in their fixed boxes.
enum class TContactBall { Green, Blue, Red, Yellow, None };

struct TCellStyle {
    QColor background;   // invalid: the grid's colour
    QColor foreground;   // invalid: the grid's text colour
    bool bold = false;
    bool italic = false;
    QString text;        // first line
    QString rightText;   // right-aligned on the first line (driver numbers)
    QStringList lines;   // expanded row: lines 1.. below the first
    QStringList rightLines;  // right-aligned beside `lines` (multi-driver numbers)
    QString block;       // expanded row: the address block under the first line
    bool blockToGridEdge = true;
    QString secondLine;  // expanded row: a line one text height down ("RJ# 12")
    std::vector<TCellIcon> icons;           // right to left from the right edge, 24 px apart
    bool iconsAtLeft = false;               // project icon: at right - 24 too
    std::array<TContactBall, 4> balls{TContactBall::None, TContactBall::None, TContactBall::None,
                                      TContactBall::None};
    std::vector<int> buttons;               // suggested drivers (0 = no button)
    int buttonWidth = 32;
    bool selectionLines = false;            // shadow lines above and below a selected one-line row
};

// A cell in the grid's own background and text colours, the style a list
// gives a row without a job before its own rules apply.
TCellStyle GridCellStyle(const QColor &background, const QColor &text);

using TStyleResolver = std::function<TCellStyle(const TListJob *job, int columnId, const TRowState &state)>;

// A colour that may be none (0x1FFFFFFF, clNone, clDefault) turned into an
// invalid QColor; a valid QColor otherwise.
QColor OptionalColour(TColor windowsColour);
// True when a colour setting holds a colour.
bool HasColourValue(TColor windowsColour);

// Width of a suggested-driver button at a detail size:
// ((size * 100) div 9) * 3200 div 10000.
int SuggestedButtonWidth(int detailSize);
// Rectangles of the three suggested-driver buttons of a cell (left, top,
// default row height H, button width W); bottom T + H - 1 when expanded, else
// T + H - 2.
std::array<QRect, 3> SuggestedButtonRects(int left, int top, int rowHeight, int width, bool expanded);

// The address block of an opened row's pickup or delivery cell: the name,
// the address when it has one, then the instructions in pieces of 30
// characters (at most three, empty pieces left out), one a line.
QString AddressBlockText(const QString &name, const QString &addr, const QString &instr);

// The mark in front of a pickup time by its "before/after/at" code: "AF ",
// "B4 ", "AT " (code starting A, B, T), else nothing.
QString PickupTimePrefix(const QString &pickupbat);
// True when a delivery-time code asks for a delivery by time (its first
// character is not a blank): the time cell shows " DE" after the time.
bool DeliverByTime(const QString &deliverbat);

// A job's extra services 1..5, trimmed, up to the first empty one.
QStringList ExtraServices(const TListJob &job);
// The address block of an opened row's pickup cell (column 4) or delivery
// cell (column 5; with PrefShowFinalSuburb a job of more than two stops
// shows its last stop's name); empty for any other column.
QString PickupDeliveryBlock(const TListJob &job, int columnId);
// An address block drawn in a cell under its first line (`rowHeight` high),
// from the cell's text offset.
void DrawAddressBlock(QPainter *p, const QRect &cell, int rowHeight, const QString &block);
// A line of a cell from its text offset, `top` down and `height` high.
QRect CellTextLine(const QRect &cell, int top, int height);
// A job's services on one line: its rate, then "/" and each extra service up
// to the first empty one, leaving out those named in the ignored-services
// setting (compared without regard to case).
QString ServicesListText(const TListJob &job);
// True when a driver drives a job: its driver or, on multi-driver sites, one
// of its additional drivers (driver 0 drives nothing).
bool JobOfDriver(const TListJob &job, int drno);

// The spreadsheet export items the allocated and unallocated lists number
// alike: 22..24 truck, trailer, equipment; 25..28 fee, levy, fee + levy,
// total with taxes; 29..33 the extra services 1..5; 34 dangerous goods.
// Empty for any other item.
QString SharedExportItemText(int item, const TListJob &job);
// The dimensions items 35 (first item) and 36 (second item) take three
// columns: the heading puts the caption in row 2 over "X", "Y" and "Z" in row
// 3; a job's row puts its dimensions there. Each answers the next column.
int WriteDimensionsHeading(TSheetWriter &sheet, int col, const QString &caption);
int WriteDimensions(TSheetWriter &sheet, int row, int col, const TListJob &job, int item);

// The contact balls of a job's first cell: green (flag "c"), blue ("d"), red
// (delayed) and, when withYellow, yellow ("a").
void SetContactBalls(TCellStyle &style, const TListJob &job, bool withYellow);
// The icons of a job's service cell: notes (flag "N", with PrefUseNotesIcon),
// map (flag "m", when withMap) and dangerous goods.
void AddServiceIcons(TCellStyle &style, const TListJob &job, bool withMap);

// One line of a cell with a number at its right edge (the service code and a
// multi-driver number): the number right-aligned, the text left-aligned in
// what is left beside it, cut with an ellipsis, so the two never meet.
// `flags` adds the vertical alignment.
void DrawTextBesideRight(QPainter *p, const QRect &line, int flags, const QString &text, const QString &right);
// The width the left text keeps on such a line.
int TextWidthBesideRight(const QFontMetrics &metrics, int lineWidth, const QString &right);
// The cell width such a line needs to show both whole: the cell's text
// offset, the text, the gap and the number.
int WidthForTextBesideRight(const QFontMetrics &metrics, const QString &text, const QString &right);

// The contrast ratio of two colours (1 to 21, by their relative luminance).
double ContrastRatio(const QColor &a, const QColor &b);
// The text colour a row is drawn with on its background: `text` when it
// stands out by at least 3:1, else black or white, whichever stands out more.
// A site's row colours (late, priority) and the theme's text meet here, so no
// combination of the two leaves a row unreadable.
QColor ReadableText(const QColor &background, const QColor &text);

// The row toolbar (the strip of letter buttons over the selected row) in the
// selected-job colour, its letters in a text colour that reads on it, those
// of a disabled button dimmed half way to the band.
void PaintRowToolbar(QWidget *toolbar, const QColor &band);
// The row toolbar painted again in its band, after the theme changed (the
// theme's pass gives it the window's colours).
void RepaintRowToolbar(QWidget *toolbar);

struct TGroupStyle {
    QColor background;  // the heading colour, or the grid's colour
    QColor text;
};

// The shared painter of a list's cells.
struct TJobListPainter {
    QTableView *view = nullptr;
    const TJobListModel *model = nullptr;
    const TJobRows *rows = nullptr;
    TStyleResolver resolve;
    std::function<TGroupStyle()> groupStyle;
    std::function<int()> defaultRowHeight;  // 18 when empty
    std::function<bool()> toolbarShown;     // false when empty
    // Group rows: the caption followed by "  (n)" jobs, over a rule in
    // `groupRule` (black when not set).
    bool groupCountShown = true;
    QColor groupRule;
    QColor selectedColour = QColor(0x3D, 0x94, 0xFF);
    // Where the expanded row last drew its suggested-driver buttons (view
    // coordinates; empty when not drawn). Shared so the frame reads them.
    std::shared_ptr<std::array<QRect, 3>> buttons = std::make_shared<std::array<QRect, 3>>();

    void operator()(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The colours a cell's texts are drawn in, in each state its row can take
    // (for TJobListDelegate's inks).
    QList<TCellInk> Inks(const QModelIndex &index) const;
    // The background and text colours of a cell of `st` in `state` on a grid
    // of colour `grid` with text `gridText`.
    void CellColours(const TCellStyle &st, const TRowState &state, const QColor &grid, const QColor &gridText,
                     QColor &bg, QColor &fg) const;
    // The row state of a view row.
    TRowState StateOf(int viewRow) const;
};

// Paints a group row's cell: the band from x 0 to gridWidth, the caption
// followed by "  (count)" (no count when count < 0), bold, and a line in
// `rule` 3 pixels above the bottom.
void PaintGroupCell(QPainter *p, const QRect &cell, int gridWidth, const QFont &font, const TGroupStyle &style,
                    const QString &caption, int count, const QColor &rule = QColor(Qt::black));

// The delegate of a list painted by `painter`, which also tells its inks.
TJobListDelegate *MakeJobListDelegate(const TJobListPainter &painter, QObject *parent);

#pragma once
// Pure pieces of the driver list frame: button metrics, icons, captions,
// orders, list texts and colours, the detailed tile and its lateness bars,
// the grid sizing and the list sort. Each takes what it needs as arguments so
// the views and the tests share one computation.
#include "core/DateHelpers.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QString>

class TdriverDetails;

// ---- column catalogue ----
struct TDriverListColumn {
    QString name;    // menu entry (at most 30 characters)
    QString caption; // heading (at most 32 characters)
    int id = -1;
    bool enabled = false;
    int width = 0;
};
constexpr int DriverListColumnSlots = 51;
// The catalogue in order, conditional rows by the two layout flags; ends with
// an entry of id -1.
QList<TDriverListColumn> DriverListCatalogue(bool revenueColumn, bool earningsColumns);
// The enabled entries in catalogue order, ended by id -1.
QList<TDriverListColumn> ActiveColumns(const QList<TDriverListColumn> &columns);

// ---- buttons ----
struct TButtonMetrics {
    double scale = 1;
    int width = 0;
    int height = 0;
};
TButtonMetrics ButtonMetrics(int fontSize, bool showName, bool showSuburb);

// Icon index. newimages: the two-colour set. pre/alloc: the driver's
// pre-allocated and allocated counts. complianceShift: compliance filter on
// and the driver fails it (the washed-out set, whatever the theme).
int DriverImageIndex(bool newimages, const TdriverDetails &d, int pre, int alloc, bool complianceShift);

struct TCaptionOptions {
    bool showName = false;
    bool showSuburb = false;
    bool showGPSSuburb = false;
    bool showDestinationSub = false;
    bool showDestinationState = false;
};
QString DriverNumberAndName(const TdriverDetails &d);
QString DriverButtonCaption(const TdriverDetails *d, const TCaptionOptions &o);
// A caption's lines ("\r" or "\n" between them) as a button shows them in
// `room` pixels of `fm`'s font: each line whole where it fits (the blanks
// that pad it at its end take no room); else with its runs of blanks (the
// padding after the number) made single, where that fits; else that cut
// with "…", and `cut` set. Lines joined with "\n".
QString FittedButtonCaption(const QString &caption, const QFontMetrics &fm, int room, bool *cut = nullptr);

// Grouped layout: positions of buttons and group headings.
struct TGroupedItem {
    int row = -1;          // row index, or -1 for a heading
    QString heading;       // heading caption
    QRect rect;            // button rectangle, or the heading's top-left (x, y)
    int lineY = -1;        // separator line top under a heading
};
struct TGroupedInput {
    QString drclass;
};
// Lays out rows (their classes, in order) in a box `boxWidth` wide.
// headingHeight: the height of a heading label.
QList<TGroupedItem> GroupedLayout(const QList<QString> &classes, bool hideGroups, const TButtonMetrics &m,
                                  bool showName, bool showSuburb, int boxWidth, int headingHeight,
                                  int *range = nullptr);
// The heading of a vehicle class.
QString VehicleGroupHeading(const QString &drclass);
int VehicleGroupRank(const QString &drclass);

// ---- orders ----
// Default order: despnono when both set, else despno ignoring case.
int CompareDefault(const TdriverDetails &a, const TdriverDetails &b);
// allocA/allocB: allocated counts. vacantFirst: VacantFirstOrder. serverToday.
int CompareVacantFirst(const TdriverDetails &a, int allocA, const TdriverDetails &b, int allocB, bool vacantFirst,
                       TDateTime serverToday);
int CompareVehicleGroup(const TdriverDetails &a, const TdriverDetails &b);

// ---- list view ----
struct TListCounters {
    int allocated = 0;
    int pickedUp = 0;
    int completed = 0;
    TDateTime firstAction = 0;
};
QString DriverListCellText(int id, const TdriverDetails &d, const TListCounters &c, bool hidePay);

struct TColourOptions {
    bool showDriverMapColour = false;
    bool highlightDriverMapColour = false;
    bool complianceOn = false;   // currentCompliance not empty
    QColor bfmFont;              // invalid: none
};
struct TDriverCellStyle {
    QColor brush;
    QColor font;
    bool bold = false;
};
// List cell colours (rules 1..6 of the list drawing). listColour: the list's own.
TDriverCellStyle ListCellStyle(const TdriverDetails &d, bool selectedRow, const TColourOptions &o, bool complianceOk,
                         const QColor &listColour);

// ---- detailed grid tile ----
struct TTileState {
    bool selected = false;
    bool showDriverMapColour = false;
    bool showGPSSuburb = false;
    bool complianceOn = false;
    bool complianceOk = true;
    QColor bfmFont;
    QColor selectedColour;
    int fontSize = 9;
    int allocated = 0;   // allocated-jobs count
    TDateTime serverToday = 0;
};
struct TTileText {
    QString text;
    QColor colour;
    int pointSize = 9;
    bool bold = false;
    int align = 0;   // 0 centred on the cell, 1 right-aligned to centre - 3, 2 left from centre + 3
};
struct TTileDrawing {
    QColor background;
    TTileText number;
    QList<TTileText> status;
    QRect pickupBar;   // empty: none
    QRect dropBar;
    bool focus = false;
};
// The smallest point size of a tile's status line (its suburbs).
constexpr int MinTileStatusPointSize = 8;
TTileDrawing ComputeTile(const TdriverDetails &d, const TTileState &s, const QRect &cell);
// The two lateness bars of a tile (empty rectangles when not drawn).
QRect LatePickupsBar(const TdriverDetails &d, int allocated, const QRect &cell);
QRect LateDropsBar(const TdriverDetails &d, int allocated, const QRect &cell);

struct TGridSize {
    int colWidth = 1;
    int rowHeight = 1;
    int cols = 1;
    int rows = 0;
};
TGridSize DetailedGridSize(const QFont &base, int viewFontSize, int gridWidth, int driverCount);

// ---- sorting ----
// The sort id of a clicked column id: ids 0..6 and 8..15, else -1.
int SortIdOfColumn(int id);
bool SortIdSorts(int id);
// Compares two rows (null records sort after records).
int CompareForSort(int sortId, const TdriverDetails *a, const TdriverDetails *b, const TListCounters &ca,
                   const TListCounters &cb);

#pragma once
// The one job-list view that every job-list frame configures (unallocated,
// allocated, all-allocated, completed). None copies it; a frame supplies only
// what differs:
//
//   * its column table (TColumnInfo, ended by id -1): every column it knows,
//     shown or not; the shown ones are copied in slot order into the active
//     columns (ActiveColumns; ColumnChooser.h binds the "Columns" button);
//   * its comparison per sort key (TJobCompare: < 0, 0, > 0, or
//     NoComparison for a key that does not sort). The view ends every
//     comparison with (book, bday), so each order is a strict weak ordering
//     and a reversed order is the exact mirror of the normal one, ties
//     included (reverse negates every result);
//   * its group key per sort key (TJobGroupKey: a text, or nothing for keys
//     that do not group). Group rows never enter a comparison;
//   * its style resolver (JobListStyle.h): job, column id, row state ->
//     colours, font, text, icons and lines of a cell, painted by the shared
//     delegate; resolvers are pure and tested without painting.
//
// Data: TJobEntries (JobEntries.h) holds one entry per job key (book, bday)
// in named sections (a list's shown rows and, say, its held-back advanced
// work). The rows of the shown sections are the view rows, in display order,
// with the group rows among them; entries of other sections are kept in
// arrival order and never shown. An entry keeps the key, never a TListJob
// pointer, and finds the job list handler's row again at each use (JobOf);
// a key that no longer resolves is no job: empty cells, no action, sorted
// last.
//
// TJobListModel shows the rows to a QTableView: model row i is display row
// i (the frames' "grid row" r is view row r - 1, the heading being grid row
// 0), column j the j-th active column, the display text the frame's cell
// text. TJobListDelegate paints a cell by the row's height (ExpandedRowHeight
// = expanded) through the frame's routine or its style resolver;
// TJobListHeader paints the column headings (fixed colour, white, the sort
// column bold). SelectionKeeper.h notes the selected and opened job by key
// across a change; FrameSettings.h reads and writes the per-frame registry
// settings with their site defaults. SetUpJobGrid gives every frame's grid
// the same look; JobListHooks.h holds the hooks and grid handling the frames
// share by their member names, JobCompletion.h the completion and futile
// steps of their toolbars.
#include "core/CellInks.h"
#include "model/TJobKey.h"
#include "model/TListJob.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <array>
#include <climits>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QTableView;

// Height of an expanded (opened) row; any other height is a one-line row.
constexpr int ExpandedRowHeight = 95;
// The default row height of a list's "Detail Size :" (7..20):
// ((size * 100) div 9 * 1800) div 10000 (13 at 7, 18 at 9, 39 at 20).
constexpr int JobListRowHeight(int detailSize) { return ((detailSize * 100) / 9 * 1800) / 10000; }

// One column: long caption (chooser), short caption (heading text), id,
// enabled (shown), width in pixels. An id of -1 ends a table.
struct TColumnInfo {
    QString longCaption;
    QString shortCaption;
    int id = -1;
    bool enabled = false;
    int width = 40;
};


// One display row: a job row (group false; its job's key) or a group row
// (group true; caption).
struct SJob {
    QString caption;       // group name; empty for a job row
    bool visible = false;  // free for the frames
    bool group = false;
    bool selected = false;
    int book = 0;          // the job of a job row
    int bday = 0;
    TJobKey Key() const { return {book, bday}; }
    // The job list handler's row of this job row: looked up in the active
    // list, then in the completed list; null for groups and for jobs that
    // have left the lists.
    TListJob *JobOf() const;
};
using TJobRows = std::vector<SJob>;

// The job list handler's row of a key (active list, then completed list);
// null when it no longer resolves.
TListJob *JobOfKey(int book, int bday);

// Comparison of two jobs under a sort key.
constexpr int NoComparison = INT_MIN;
using TJobCompare = std::function<int(const TListJob &a, const TListJob &b, int key)>;
// Group key of a job under a sort key; nothing when the key does not group.
// The second form also gives the caption shown for the group (a group value
// and its caption may differ, e.g. driver 0 shows "No Driver Assigned").
using TJobGroupKey = std::function<std::optional<QString>(const TListJob &job, int key)>;
struct TGroupValue {
    QString value;    // compared without regard to case
    QString caption;  // the group row's text
};
using TJobGroupOf = std::function<std::optional<TGroupValue>(const TListJob &job, int key)>;

// A group function from a group key (caption = value).
TJobGroupOf GroupOfKey(TJobGroupKey groupKey);

// The job of a row while sorting: the handler's row, or `fresh` for its own
// key (a list may be told of a change before its stored row takes the new
// values).
const TListJob *SortJobOf(const SJob &row, const TListJob *fresh);
// A job row for a job.
SJob MakeJobRow(const TListJob &job);
SJob MakeJobRow(int book, int bday);
// Deletes every group row.
void RemoveGroups(TJobRows &rows);
// Sorts the job rows (no group rows expected) in place by the key's
// comparison, ties broken by book then bday; reverse negates every result.
// Nothing happens when the key is -1, no comparison is given or the
// comparison answers NoComparison (an order without comparisons keeps the
// last order, new rows at the end). Rows whose job is gone go last.
void SortRows(TJobRows &rows, int key, bool reverse, const TJobCompare &compare,
              const TListJob *fresh = nullptr);
// A list may also give an order's sort key, worked out once per row instead
// of once per comparison: up to six numbers compared in turn, one of which
// may be a text (textAt; folded case, compared without regard to case). The
// key must order the rows exactly as the list's comparison does; (book,
// bday) still end it. KeyOf answers false for an order it does not key.
struct TSortKey {
    std::array<double, 6> n{};
    QString text;      // case-folded
    int textAt = -1;   // position of the text among the six (-1 none)
};
// -1, 0 or 1 as a's key comes before, with or after b's (the six parts in
// turn; (book, bday) are not part of it).
inline int CompareSortKeys(const TSortKey &a, const TSortKey &b)
{
    for (int i = 0; i < 6; ++i) {
        int c;
        if (i == a.textAt) {
            const int t = a.text.compare(b.text, Qt::CaseSensitive);
            c = t < 0 ? -1 : (t > 0 ? 1 : 0);
        } else {
            c = a.n[size_t(i)] < b.n[size_t(i)] ? -1 : (a.n[size_t(i)] > b.n[size_t(i)] ? 1 : 0);
        }
        if (c != 0)
            return c;
    }
    return 0;
}
using TJobSortKey = std::function<bool(const TListJob &job, int key, TSortKey &out)>;
// A key's text: the text case-folded (QString::toCaseFolded), plain ASCII
// folded in one pass and not copied when nothing changes.
QString SortKeyText(const QString &text);
// SortRows with keys: the same order as SortRows with the list's comparison
// when the keys agree with it; falls back to SortRows when keyOf is empty
// or does not key the order.
void SortRowsKeyed(TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf, const TJobCompare &compare,
                   const TListJob *fresh = nullptr);
// Which job rows a keyed sort asks for their group: every one, or only the
// first of each run of rows whose keys' first numbers are equal (a list whose
// group follows from that number alone, such as a box number).
enum class TGroupRuns { EveryRow, FollowFirstKey };
// Whether two jobs are in the same group under a sort key, told without
// making their group values: true only when groupOf would give both a
// value and the two values are equal without regard to case; false when it
// cannot tell (the values are made and compared then).
using TJobSameGroup = std::function<bool(const TListJob &a, const TListJob &b, int key)>;
// RemoveGroups, SortRowsKeyed, AddGroupRows, each job looked up once.
// `prepared`: the keys of the rows in row order, made by keyOf for `key`
// while their jobs were at hand (a replay that sorts as it ends, before
// anything can change); taken in place of finding the jobs and keying them
// when they cover exactly the rows (job rows only, none given fresh).
// With sameGroup (and runs EveryRow), a job's group value is made only where
// the sorted rows may start a group.
void SortAndGroupKeyed(TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf, const TJobCompare &compare,
                       const TJobGroupOf &groupOf, const TListJob *fresh = nullptr,
                       TGroupRuns runs = TGroupRuns::EveryRow, const std::vector<TSortKey> *prepared = nullptr,
                       const TJobSameGroup &sameGroup = {});

// Rank of a mobile status in the lists' "Mobile Status" order: none 0,
// A 1, R 2, E 5, P 6, F 7.
int MobileStatusRank(QChar mobstat);
// A click on a column heading of the allocated, all-allocated or completed
// list, `key` being the order of the clicked column (-1 none): a new order
// starts unreversed; clicking the suburb columns' order (1) sorts by the
// clicked suburb (9 from, 10 to: column 4 or 5); clicking the present order
// again reverses it.
void SortHeadingClick(int key, int columnId, int &sortorder, int &reverseSort);
// The columns the allocated and all-allocated lists number alike and their
// orders: 1 Overdue (0), 3 Client (2), 4 and 5 the suburbs (1), 6 Service
// (5), 7 Mobile Status (15), 9 Ready (3), 10 Allocated (6), 11 Pickup (8),
// 14 ETD (14). The order of such a column (-1 for any other), and the column
// of such an order (the suburb orders 1 and 9 at column 4, 10 at column 5;
// -1 for any other).
int SharedHeadingKey(int columnId);
int SharedOrderColumn(int sortorder);
// The names of the orders those lists number alike (1 Service Area, 2
// Client Code, 3 Ready Time, 5 Service Code, 6 Allocated Time, 8 Pickup
// Time, 9 From Suburb, 10 To Suburb); empty for any other order.
QString SharedOrderName(int sortorder);
// The comparison of two jobs by one of those shared orders, the list's
// tie-breaks `ties` deciding equal ones (3 Ready Time compares nothing
// itself); `none` for any other order.
int SharedOrderCompare(const TListJob &a, const TListJob &b, int sortorder, int none,
                       int (*ties)(const TListJob &, const TListJob &));
// The heading text of an order: the list's own name for it (`own`, order
// number and name), else the shared name, else "Job Number"; reversed
// orders end in " Reverse Order".
struct TOrderName {
    int order;
    const char *name;
};
QString OrderDescription(int sortorder, int reverseSort, std::initializer_list<TOrderName> own);

// Inserts a group row in front of every job row whose group value differs
// (case-insensitive) from the last one; the last value starts as thirteen
// "Z". Rows whose job is gone are skipped. Stops at the first job for which
// the key gives no group.
void AddGroups(TJobRows &rows, int key, const TJobGroupKey &groupKey, const TListJob *fresh = nullptr);
void AddGroupRows(TJobRows &rows, int key, const TJobGroupOf &groupOf, const TListJob *fresh = nullptr);
// RemoveGroups, SortRows, AddGroups, each job looked up once.
void SortAndGroup(TJobRows &rows, int key, bool reverse, const TJobCompare &compare,
                  const TJobGroupKey &groupKey, const TListJob *fresh = nullptr);
void SortAndGroupRows(TJobRows &rows, int key, bool reverse, const TJobCompare &compare, const TJobGroupOf &groupOf,
                      const TListJob *fresh = nullptr);
// Index of the first job row of (book, bday), or -1.
int FindJobRow(const TJobRows &rows, int book, int bday);
// Number of consecutive job rows after the group row at `index` (up to the
// next group row or the end).
int GroupCount(const TJobRows &rows, int index);
// The shown columns of a table in slot order (up to its end entry).
std::vector<TColumnInfo> ActiveColumns(const std::vector<TColumnInfo> &table);

class TJobListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using TCellText = std::function<QString(int columnId, const SJob &row)>;
    // rows: the display rows (usually TJobEntries::Rows()), kept by pointer.
    TJobListModel(const TJobRows *rows, TCellText text, QObject *parent = nullptr);

    // The rows or the columns changed: the view reads them again.
    void Reset(const std::vector<TColumnInfo> &active);
    // The rows changed (same columns).
    void RowsChanged();
    // From now on the model shows a copy of the rows, brought up to date by
    // ApplyRows (Reset and RowsChanged copy them whole): the view keeps the
    // rows it was told of until then, however the rows change meanwhile.
    void KeepOwnRows();
    // Brings the copy up to date: the view hears of the rows removed and
    // inserted (RowEdits.h) and of every row's cells changed, keeping its
    // selection, row heights and spans on the rows that stay; a change of
    // more than `maxRuns` runs of rows resets it instead. Answers whether it
    // reset. `alikeHead` and `alikeTail`: rows the caller knows to be as they
    // were at the last update at the start and at the end (the comparison of
    // the copy with the rows starts past them).
    bool ApplyRows(int maxRuns = 64, int alikeHead = 0, int alikeTail = 0);
    // The rows the view shows.
    const TJobRows &Rows() const { return *m_rows; }
    const std::vector<TColumnInfo> &Active() const { return m_active; }
    // Column id of a view column (-1 outside).
    int ColumnId(int column) const;
    // View column of a column id (-1 when not shown).
    int ColumnOf(int columnId) const;
    // The display row of a view row (null outside).
    const SJob *RowAt(int viewRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TJobRows *m_rows;
    const TJobRows *m_source;  // the rows given (m_rows unless a copy is kept)
    TJobRows m_own;
    TCellText m_text;
    std::vector<TColumnInfo> m_active;
};

// Delegate whose painting is the frame's routine (see JobListStyle.h for the
// shared painter built from a style resolver). `inks` tells the colours the
// routine draws a cell's texts in (from the same resolver), without painting.
class TJobListDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    using TPaint = std::function<void(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index)>;
    using TInks = std::function<QList<TCellInk>(const QModelIndex &index)>;
    TJobListDelegate(TPaint paint, QObject *parent, TInks inks = {})
        : QStyledItemDelegate(parent), m_paint(std::move(paint)), m_inks(std::move(inks))
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_paint(p, option, index);
    }
    QList<TCellInk> CellInks(const QModelIndex &index) const override
    {
        return m_inks ? m_inks(index) : QList<TCellInk>{};
    }

private:
    TPaint m_paint;
    TInks m_inks;
};

// The heading row: fixed colour, white captions (bold for the sort column)
// moved 4 right and 2 down, a white top/left edge and a shadow bottom/right.
class TJobListHeader : public QHeaderView
{
public:
    using TCaption = std::function<QString(int section)>;
    using TBold = std::function<bool(int section)>;
    TJobListHeader(QColor fixedColour, TCaption caption, TBold bold, QWidget *parent);

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;

private:
    QColor m_fixed;
    TCaption m_caption;
    TBold m_bold;
};

// The grid look every job-list frame gives its QTableView; the frames differ
// only by these values.
struct TJobGridLook {
    QFont font;             // grid and heading font
    int rowHeight = 18;     // default row height
    int headingHeight = 18; // height of the heading row
    bool movableColumns = false;
};
// Sets up a frame's grid on its model: a TJobListHeader (captions by column
// id, the sort column bold), the font and row heights of the look, single
// whole-row selection, no editing, no grid lines, no word wrap. Answers the
// header, whose clicks the frame connects.
TJobListHeader *SetUpJobGrid(QTableView *grid, TJobListModel *model, QColor fixedColour,
                             std::function<QString(int columnId)> caption, std::function<int()> sortColumnId,
                             const TJobGridLook &look);
// The frames' grid rows: grid row r is view row r - 1 (0: none).
// The current grid row, 0 when none.
int GridRowOf(const QTableView *grid);
// Makes a grid row current and selected (nothing outside 1..rows).
void SelectGridRow(QTableView *grid, int gridRow);
// The grid chooses no row: no current row and nothing selected. The grid's
// own focus-in then chooses none either (an item view given the focus
// without a current row makes its first row current).
void ChooseNoGridRow(QTableView *grid);
// Where a list's row strip (the floating toolbar of the chosen row) stands,
// in the grid's viewport, for a strip `stripHeight` high over grid row
// `gridRow` (its cell in view column `column`): inside an opened row (at
// least `openHeight` high) along its bottom, `inset` from its left; under a
// one-line row, or over it where the viewport has no room below. Read from
// the row as the grid shows it now (its height and place after any opening,
// closing or scrolling), so the strip covers no other row's text but the
// next one's of a one-line row.
QPoint RowStripPoint(const QTableView *grid, int gridRow, int column, int stripHeight, int openHeight, int inset);
// Opens a grid row to `openHeight` or closes it to `rowHeight` (nothing
// outside 1..rows).
void SetGridRowOpen(QTableView *grid, int gridRow, bool open, int openHeight, int rowHeight);
// Group rows span the whole grid (no spans with fewer than two columns).
void SpanGroupRows(QTableView *grid, const TJobRows &rows);
// The same for a grid whose spans nobody else sets: keeps the spanned rows
// and changes only the spans that differ (the view keeps its spans across a
// model reset), all of them only when most rows moved.
class TGroupSpans
{
public:
    // moved: the grid's rows were inserted and removed instead of reset
    // since the last call, so a span moved with its row or went with it
    // (the group rows still spanned are noted first).
    void Apply(QTableView *grid, const TJobRows &rows, bool moved = false);

private:
    std::vector<int> m_rows;  // the rows spanned, ascending
    int m_columns = 0;        // their width
};
// Notes in a column table the grid's present width of each shown column.
void NoteColumnWidths(std::vector<TColumnInfo> &table, const std::vector<TColumnInfo> &active,
                      const QTableView *grid);
// A list's "Detail Size :" changed: the grid font takes the size in points,
// the rows the given height (the heading too when headingToo) and the view
// repaints.
void SetJobGridDetail(QTableView *grid, int size, int rowHeight, bool headingToo);

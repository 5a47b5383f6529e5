#pragma once
// The shared machinery of the job-list frames (completed work now; the
// unallocated, allocated and all-allocated lists are copies of the same
// design and reuse it). A frame is configured by:
//
//   * its column table (TColumnInfo, ended by id -1): every column it knows,
//     shown or not; the shown ones are copied in slot order into the active
//     columns;
//   * its comparison per sort key (TJobCompare: < 0, 0, > 0, or
//     NoComparison for a key that does not sort), with the reverse flag
//     negating every result, tie-breaks included;
//   * its group key per sort key (TJobGroupKey: a text, or nothing for keys
//     that do not group).
//
// The rows (SJob) are held in display order: job rows and group heading rows
// together, exactly as they are shown. Sorting takes the group rows out, sorts
// stably and puts group rows back in front of every change of group key
// (compared without regard to case). A job row keeps its job's key (book,
// bday), never the row object, and finds the job list handler's row again
// when it paints or sorts (JobOf), so a row never outlives its job.
//
// TJobListModel shows the rows to a QTableView: model row i is display row i,
// column j the j-th active column, the display text the frame's cell text.
// The frame paints with a TJobListDelegate whose paint routine it supplies,
// and paints the column headings with a TJobListHeader (fixed colour, white,
// the sort column bold).
#include "model/TListJob.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

// One column: long caption (chooser), short caption (row 0 text), id,
// enabled (shown), width in pixels. An id of -1 ends a table.
struct TColumnInfo {
    QString longCaption;
    QString shortCaption;
    int id = -1;
    bool enabled = false;
    int width = 40;
};

// One display row below the heading row.
struct SJob {
    QString caption;       // group name; empty for a job row
    bool visible = false;  // kept for the other list frames
    bool group = false;
    bool selected = false;
    int book = 0;          // the job of a job row
    int bday = 0;
    // The job list handler's row of this job row (null for groups and for
    // jobs that have left the lists).
    TListJob *JobOf() const;
};
using TJobRows = std::vector<SJob>;

// Comparison of two jobs under a sort key.
constexpr int NoComparison = INT_MIN;
using TJobCompare = std::function<int(const TListJob &a, const TListJob &b, int key)>;
// Group key of a job under a sort key; nothing when the key does not group.
using TJobGroupKey = std::function<std::optional<QString>(const TListJob &job, int key)>;

// The job of a row while sorting: the handler's row, or `fresh` for its own
// key (the completed list tells of a change before its stored row takes the
// new values).
const TListJob *SortJobOf(const SJob &row, const TListJob *fresh);
// A job row for a job.
SJob MakeJobRow(const TListJob &job);
// Deletes every group row in one pass from the front.
void RemoveGroups(TJobRows &rows);
// Stable sort of the job rows (no group rows expected) by the key's
// comparison; nothing when the key has none (compare gives NoComparison) or
// is -1. reverse negates every comparison. Rows whose job is gone go last.
void SortRows(TJobRows &rows, int key, bool reverse, const TJobCompare &compare,
              const TListJob *fresh = nullptr);
// Inserts a group row in front of every job row whose group key differs
// (case-insensitive) from the last one; the last key starts as thirteen "Z".
void AddGroups(TJobRows &rows, int key, const TJobGroupKey &groupKey, const TListJob *fresh = nullptr);
// RemoveGroups, SortRows, AddGroups.
void SortAndGroup(TJobRows &rows, int key, bool reverse, const TJobCompare &compare,
                  const TJobGroupKey &groupKey, const TListJob *fresh = nullptr);
// Index of the first job row of (book, bday), or -1.
int FindJobRow(const TJobRows &rows, int book, int bday);
// The shown columns of a table in slot order (up to its end entry).
std::vector<TColumnInfo> ActiveColumns(const std::vector<TColumnInfo> &table);

class TJobListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using TCellText = std::function<QString(int columnId, const SJob &row)>;
    TJobListModel(const TJobRows *rows, TCellText text, QObject *parent = nullptr);

    // The rows or the columns changed: the view reads them again.
    void Reset(const std::vector<TColumnInfo> &active);
    const std::vector<TColumnInfo> &Active() const { return m_active; }
    // Column id of a view column (-1 outside).
    int ColumnId(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TJobRows *m_rows;
    TCellText m_text;
    std::vector<TColumnInfo> m_active;
};

// Delegate whose painting is the frame's routine.
class TJobListDelegate : public QStyledItemDelegate
{
public:
    using TPaint = std::function<void(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index)>;
    TJobListDelegate(TPaint paint, QObject *parent) : QStyledItemDelegate(parent), m_paint(std::move(paint)) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_paint(p, option, index);
    }

private:
    TPaint m_paint;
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

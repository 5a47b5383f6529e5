#pragma once
// The painting of the allocated manifest's job grid: ready-to-go rows light
// green, the selected row in blue with an outline, and while an available
// job is dragged over the grid a bar on the selected row that shows where
// the job would go (above the row, or below it when the pointer is past the
// last row). A completed job shows no bar: nothing may be put before it.
#include <QStyledItemDelegate>

#include <functional>

class QTableWidget;

// Where the drop bar goes on a row (rows counted from 1).
enum class TAllocatedDropBar { None, Before, After };
// dragdroprow: 0 outside a drag, else the row under the pointer (job count
// + 1 below the last row); row: the row painted; current: the grid's
// current row; completed: the painted row's job is completed.
TAllocatedDropBar AllocatedDropBar(int dragdroprow, int row, int current, bool completed);

class TAllocatedJobsDelegate : public QStyledItemDelegate {
public:
    // dragRow gives the builder's drag row; completed tells whether the job
    // of a grid row (0-based) is completed.
    TAllocatedJobsDelegate(QTableWidget *grid, std::function<int()> dragRow, std::function<bool(int row)> completed);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QTableWidget *m_grid;
    std::function<int()> m_dragRow;
    std::function<bool(int)> m_completed;
};

/*
 * Paints the cells of the allocated manifest's grid, choosing colours from the shared manifest
 * helpers and then adding the selection or the drop bar. The drag row and the completed state are
 * asked for through callbacks at each paint, so the delegate keeps no drag state of its own. Rows
 * are 0-based in the grid but 1-based for the drop bar, where 0 means no drag.
 */
#include "screens/manifest/AllocatedJobsGrid.h"

#include "frames/joblist/JobListStyle.h"
#include "screens/manifest/ManifestJobsGrid.h"

#include <QPainter>
#include <QTableWidget>

// Only the current row can carry a bar. With row 5 current, drag row 5 gives Before and 6 gives
// After.
TAllocatedDropBar AllocatedDropBar(int dragdroprow, int row, int current, bool completed)
{
    if (dragdroprow < 1 || row != current || completed)
        return TAllocatedDropBar::None;
    // The pointer past this row (below the last row) puts the job after it.
    return dragdroprow > row ? TAllocatedDropBar::After : TAllocatedDropBar::Before;
}

TAllocatedJobsDelegate::TAllocatedJobsDelegate(QTableWidget *grid, std::function<int()> dragRow,
                                               std::function<bool(int row)> completed)
    : QStyledItemDelegate(grid), m_grid(grid), m_dragRow(std::move(dragRow)), m_completed(std::move(completed))
{
}

void TAllocatedJobsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = m_grid->palette();
    const int drag = m_dragRow ? m_dragRow() : 0;
    const int current = m_grid->currentRow();
    const bool selected = index.row() == current && current >= 0;
    QColor back, text;
    ManifestCellColours(option, index, back, text);
    // The blue gives way during a drag, leaving the row's ordinary colours behind the bar.
    if (selected && drag < 1) {
        back = QColor(61, 149, 255);
        text = SelectedRowInk(back);
    }
    p->save();
    QRect cell = option.rect;
    p->fillRect(cell, back);
    // Both rows are raised by one to match the drag row's count; with no current row, -1 becomes 0
    // and matches no row.
    const TAllocatedDropBar bar = AllocatedDropBar(drag, index.row() + 1, current + 1,
                                                   m_completed && m_completed(index.row()));
    if (bar != TAllocatedDropBar::None) {
        // The line is drawn in the first column only, while the text shift below applies to every
        // column.
        if (index.column() == 0) {
            p->setPen(QPen(Qt::black, 3));
            const int y = bar == TAllocatedDropBar::After ? cell.bottom() - 4 : cell.top() + 4;
            p->drawLine(cell.left(), y, cell.right() - 10, y);
        }
        if (bar == TAllocatedDropBar::Before)
            cell.translate(0, 3);  // the row's texts make room above them
    }
    DrawManifestCellText(p, cell, option.font, back, text, index.data(Qt::DisplayRole).toString());
    // Uses the unshifted rectangle, so the outline stays put when the text moves down.
    if (selected)
        DrawManifestRowOutline(p, pal, option.rect, index);
    p->restore();
}

#pragma once
// Helpers the units of the late jobs window share.
#include <QString>
#include <QStringList>
#include <QTableWidget>

namespace LateJobsHelpers {

// Theme tags of the late lists and of the driver-jobs grid.
inline constexpr int LateListTag = 77;
inline constexpr int DriverJobsTag = 80;

// The cells of the one-column code grids.
inline QString CellText(const QTableWidget *grid, int row)
{
    const QTableWidgetItem *item = grid->item(row, 0);
    return item ? item->text() : QString();
}

inline void SetCellText(QTableWidget *grid, int row, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(row, 0))
        item->setText(text);
    else
        grid->setItem(row, 0, new QTableWidgetItem(text));
}

inline QStringList CellTexts(const QTableWidget *grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << CellText(grid, r);
    return out;
}

} // namespace LateJobsHelpers

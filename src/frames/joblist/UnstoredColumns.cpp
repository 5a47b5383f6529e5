#include "frames/joblist/UnstoredColumns.h"

#include "core/GridLook.h"
#include "frames/joblist/FrameSettings.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

std::vector<int> UnstoredColumnIds(const TFrameSettingsReader &reg, const std::vector<TColumnInfo> &columns)
{
    std::vector<int> ids;
    if (!reg.Opened())
        return ids;
    for (const TColumnInfo &c : columns) {
        if (c.id == -1)
            break;
        if (!reg.Int(QStringLiteral("col%1").arg(c.id)))
            ids.push_back(c.id);
    }
    return ids;
}

void WidenUnstoredColumns(QTableView *grid, std::vector<TColumnInfo> &active, const std::vector<int> &unstored,
                          const TJobRows &rows, const std::function<QString(int id, const SJob &row)> &textOf,
                          int first, int end, int widest)
{
    if (unstored.empty() || !grid->model())
        return;
    QHeaderView *header = grid->horizontalHeader();
    first = std::max(0, first);
    end = std::min({end, int(rows.size()), grid->model()->rowCount()});
    const int shown = std::max(0, end - first);
    for (int s = 0; s < int(active.size()) && s < grid->model()->columnCount(); ++s) {
        const int id = active[size_t(s)].id;
        if (id == -1 || ColumnSizedByHand(grid, s) || std::find(unstored.begin(), unstored.end(), id) == unstored.end())
            continue;
        const int heading = std::min(HeadingWidth(header, s), widest);
        if (grid->columnWidth(s) < heading)
            grid->setColumnWidth(s, heading);
        WidenToTexts(grid, s, widest, shown, [&rows, &textOf, id, first](int r) {
            const SJob &row = rows[size_t(first + r)];
            return row.group ? QString() : textOf(id, row);
        });
        active[size_t(s)].width = grid->columnWidth(s);
    }
}

std::pair<int, int> RowsInView(const QTableView *grid)
{
    constexpr int page = 64;
    const int count = grid->model() ? grid->model()->rowCount() : 0;
    const int top = grid->rowAt(0);
    if (top < 0 || !grid->isVisible())
        return {0, std::min(count, page)};
    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
    return {top, bottom < 0 ? count : bottom + 1};
}

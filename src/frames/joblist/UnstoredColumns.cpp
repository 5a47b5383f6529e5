/*
 * Grows job list columns to fit their heading and the job texts in a given range of rows. Read or
 * Set first fixes which column ids may grow; Widen then measures only those and brings the grid
 * and `active` to the same widths. Measurements are kept by column id between calls, until the
 * font changes, the ids are set again or too many texts have been added.
 */
#include "frames/joblist/UnstoredColumns.h"

#include "core/GridLook.h"
#include "frames/joblist/FrameSettings.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

void TUnstoredColumns::Read(const TFrameSettingsReader &reg, const std::vector<TColumnInfo> &columns)
{
    std::vector<int> ids;
    // A key that did not open leaves the list empty, which makes Widen return at once.
    if (reg.Opened())
        for (const TColumnInfo &c : columns) {
            if (c.id == -1)
                break;
            if (!reg.Int(QStringLiteral("col%1").arg(c.id)))
                ids.push_back(c.id);
        }
    Set(std::move(ids));
}

void TUnstoredColumns::Set(std::vector<int> ids)
{
    m_ids = std::move(ids);
    m_seen.clear();
    m_added = 0;
}

void TUnstoredColumns::Widen(QTableView *grid, std::vector<TColumnInfo> &active, const TJobRows &rows,
                             const TTextOf &textOf, int first, int end)
{
    if (m_ids.empty() || !grid->model())
        return;
    // A text's width holds for the font it was measured in; the texts kept
    // are those of the rows seen, bounded.
    constexpr int keptTexts = 100000;
    // m_added counts the texts of all columns, repeats included, and is tested only here, so one
    // call may run past the limit.
    if (grid->font() != m_font || m_added > keptTexts) {
        m_font = grid->font();
        m_seen.clear();
        m_added = 0;
    }
    QHeaderView *header = grid->horizontalHeader();
    first = std::max(0, first);
    // Clamped to both counts, so that `rows[r]` stays in range: 0 to 64 over 10 rows reads rows 0
    // to 9.
    end = std::min({end, int(rows.size()), grid->model()->rowCount()});
    for (int s = 0; s < int(active.size()) && s < grid->model()->columnCount(); ++s) {
        const int id = active[size_t(s)].id;
        if (id == -1 || ColumnSizedByHand(grid, s) || std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
            continue;
        TSeen &seen = m_seen[id];
        if (!seen.widest) {
            seen.widest = std::make_unique<TWidestText>(m_font, Widest);
            seen.heading = std::min(HeadingWidth(header, s), Widest);
        }
        // The heading first (its width reckoned once for the font).
        if (grid->columnWidth(s) < seen.heading)
            grid->setColumnWidth(s, seen.heading);
        TWidestText *widest = seen.widest.get();
        for (int r = first; r < end && !widest->Full(); ++r) {
            const SJob &row = rows[size_t(r)];
            if (row.group)
                continue;
            widest->Add(textOf(id, row));
            ++m_added;
        }
        WidenToWidest(grid, s, Widest, *widest);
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
    // No row at the bottom edge means the rows end above it. With rows 5 to 20 showing, the answer
    // is {5, 21}.
    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
    return {top, bottom < 0 ? count : bottom + 1};
}

/*
 * Turns the job rows of a list frame into what a table view shows: it sorts them, puts group
 * headings between them and supplies the cell and heading texts. A row carries just a job's key,
 * so sorting and grouping look the job up again through the job list handler. SortAndGroup runs
 * the steps in the order they need, on the caller's own vector. The model reads the rows through a
 * pointer, so after changing them the caller has to call Reset for the view to follow.
 */
#include "frames/allocated/JobListView.h"

#include "model/TJobListHandler.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

TListJob *SJob::JobOf() const
{
    if (group || !JobListHandler)
        return nullptr;
    return JobListHandler->GetJob(book, bday);
}

const TListJob *SortJobOf(const SJob &row, const TListJob *fresh)
{
    if (fresh && !row.group && row.book == fresh->book && row.bday == fresh->bday)
        return fresh;
    return row.JobOf();
}

SJob MakeJobRow(const TListJob &job)
{
    SJob r;
    r.book = job.book;
    r.bday = job.bday;
    return r;
}

void RemoveGroups(TJobRows &rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const SJob &r) { return r.group; }), rows.end());
}

void SortRows(TJobRows &rows, int key, bool reverse, const TJobCompare &compare, const TListJob *fresh)
{
    if (key == -1 || !compare)
        return;
    // Look the jobs up once; a key without a comparison leaves the order.
    std::vector<std::pair<const TListJob *, SJob>> keyed;
    keyed.reserve(rows.size());
    // std::move is just a cast here: the lookup has read the key before the pair's constructor
    // empties the row.
    for (auto &r : rows)
        keyed.emplace_back(SortJobOf(r, fresh), std::move(r));
    bool sorts = true;
    // The first two jobs stand for the whole list in this probe. If either job is gone, the sort
    // runs and the comparator copes with NoComparison itself.
    if (keyed.size() >= 2 && keyed[0].first && keyed[1].first)
        sorts = compare(*keyed[0].first, *keyed[1].first, key) != NoComparison;
    if (sorts) {
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            // Decided before reverse is applied, so rows without a job stay last in both
            // directions; two such rows count as equal and keep their order.
            if (!a.first || !b.first)
                return a.first && !b.first;
            int c = compare(*a.first, *b.first, key);
            // Has to precede the negation, because NoComparison is INT_MIN and negating that
            // overflows.
            if (c == NoComparison)
                return false;
            if (reverse)
                c = -c;
            return c < 0;
        });
    }
    rows.clear();
    for (auto &k : keyed)
        rows.push_back(std::move(k.second));
}

void AddGroups(TJobRows &rows, int key, const TJobGroupKey &groupKey, const TListJob *fresh)
{
    if (!groupKey)
        return;
    QString last = QStringLiteral("ZZZZZZZZZZZZZ");
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].group)
            continue;
        const TListJob *job = SortJobOf(rows[i], fresh);
        if (!job)
            continue;
        const std::optional<QString> g = groupKey(*job, key);
        // The first job without a group ends the pass; headings inserted before it stay.
        if (!g)
            return;
        if (g->compare(last, Qt::CaseInsensitive) != 0) {
            SJob head;
            head.group = true;
            head.caption = *g;
            // Inserting may move the vector's storage, hence the index instead of an iterator.
            // Rows A, A, B become heading A, A, A, heading B, B: the first insert is at 0, the
            // second at 3.
            rows.insert(rows.begin() + std::ptrdiff_t(i), head);
            last = *g;
            ++i;  // the job row matches now
        }
    }
}

void SortAndGroup(TJobRows &rows, int key, bool reverse, const TJobCompare &compare,
                  const TJobGroupKey &groupKey, const TListJob *fresh)
{
    // Headings have no job and would sink to the end of a sort, so they go first; new ones are
    // added last because AddGroups compares neighbouring rows in their final order.
    RemoveGroups(rows);
    SortRows(rows, key, reverse, compare, fresh);
    AddGroups(rows, key, groupKey, fresh);
}

int FindJobRow(const TJobRows &rows, int book, int bday)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].group && rows[i].book == book && rows[i].bday == bday)
            return int(i);
    return -1;
}

std::vector<TColumnInfo> ActiveColumns(const std::vector<TColumnInfo> &table)
{
    std::vector<TColumnInfo> out;
    for (const auto &c : table) {
        if (c.id == -1)
            break;
        if (c.enabled)
            out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------------------

TJobListModel::TJobListModel(const TJobRows *rows, TCellText text, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows), m_text(std::move(text))
{
}

void TJobListModel::Reset(const std::vector<TColumnInfo> &active)
{
    beginResetModel();
    m_active = active;
    endResetModel();
}

int TJobListModel::ColumnId(int column) const
{
    return column >= 0 && column < int(m_active.size()) ? m_active[size_t(column)].id : -1;
}

int TJobListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows->size());
}

int TJobListModel::columnCount(const QModelIndex &parent) const
{
    // With every column unticked the grid keeps one empty column.
    return parent.isValid() ? 0 : std::max(1, int(m_active.size()));
}

QVariant TJobListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_rows->size()))
        return {};
    const int id = ColumnId(index.column());
    // Reached by the empty column that stands in when no column is active.
    if (id < 0)
        return QString();
    return m_text(id, (*m_rows)[size_t(index.row())]);
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section < int(m_active.size()) ? m_active[size_t(section)].shortCaption : QString();
}

// ---------------------------------------------------------------------------

TJobListHeader::TJobListHeader(QColor fixedColour, TCaption caption, TBold bold, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_fixed(fixedColour), m_caption(std::move(caption)),
      m_bold(std::move(bold))
{
    // Without this the header reports no section clicks, and a frame could not sort by them.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void TJobListHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    p->fillRect(rect, m_fixed);
    QFont f = font();
    f.setBold(m_bold && m_bold(logicalIndex));
    p->setFont(f);
    p->setPen(Qt::white);
    // Moving just the left and top edges also narrows the box, so a section 100 wide elides its
    // caption to 96.
    const QRect tr = rect.adjusted(4, 2, 0, 0);
    const QString text = m_caption ? m_caption(logicalIndex) : QString();
    p->drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                p->fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
    p->setPen(Qt::white);
    p->drawLine(rect.bottomLeft(), rect.topLeft());
    p->drawLine(rect.topLeft(), rect.topRight());
    p->setPen(QApplication::palette().color(QPalette::Dark));
    p->drawLine(rect.left() + 1, rect.bottom() - 1, rect.right() - 1, rect.bottom() - 1);
    p->drawLine(rect.right() - 1, rect.bottom() - 1, rect.right() - 1, rect.top() + 1);
    p->restore();
}

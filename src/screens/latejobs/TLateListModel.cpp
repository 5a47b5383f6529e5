// The rows, texts and colours of the late jobs window's three grids.
#include "screens/latejobs/TLateListModel.h"
#include "screens/latejobs/TFLateJobsHelpers.h"

#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "frames/joblist/JobListStyle.h"
#include "model/TListJob.h"
#include "screens/latejobs/TFLateJobs.h"

#include <QCheckBox>
#include <QFont>
#include <QHash>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

using namespace LateJobsHelpers;

// ---------------------------------------------------------------------------
// Grid model

TLateListModel::TLateListModel(TFLateJobs *window, TLateList list)
    : QAbstractTableModel(window), m_window(window), m_list(list)
{
}

int TLateListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TLateListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

bool TLateListModel::Update()
{
    // The rows change under the grid: the current row the view moves along
    // with them is no choice of the despatcher's.
    m_following = true;
    m_now = ServerNow();
    const int count = m_window->engine.Count(m_list);
    const int rows = m_list == LateDriverList ? count : std::max(count, 1);
    int columns = DriverJobsColumns;
    if (m_list != LateDriverList) {
        const TLateColumns &active = m_list == LatePickupList ? m_window->activePUcolumns : m_window->activeDropcolumns;
        columns = std::max<int>(1, int(active.size()));  // every column unticked: one blank column
    }
    // A grid paints each change once, in the turn of the change: its
    // headings only when a caption changed (a heading told of a change
    // resizes its sections, which repaints the grid again a turn later), and
    // a grid whose row count changed lays its rows out at once rather than
    // from its own timer in the next turn.
    QStringList captions;
    captions.reserve(columns);
    for (int c = 0; c < columns; ++c)
        captions << Caption(c);
    bool changed = true;
    if (columns != m_columns) {
        beginResetModel();
        m_rows = rows;
        m_columns = columns;
        m_captions = captions;
        endResetModel();
        m_shown = ShownDigest();
    } else {
        const bool rowsChanged = rows != m_rows;
        if (rows > m_rows) {
            beginInsertRows(QModelIndex(), m_rows, rows - 1);
            m_rows = rows;
            endInsertRows();
        } else if (rows < m_rows) {
            beginRemoveRows(QModelIndex(), rows, m_rows - 1);
            m_rows = rows;
            endRemoveRows();
        }
        // The rows in view as the grid would paint them now: a scan that
        // changed none of them is not painted.
        const size_t shown = ShownDigest();
        changed = rowsChanged || shown == 0 || shown != m_shown;
        m_shown = shown;
        if (changed && m_rows > 0 && m_columns > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
        if (captions != m_captions) {
            changed = true;
            m_captions = captions;
            emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
        }
        if (rowsChanged && m_grid && m_grid->isVisible())
            m_grid->doItemsLayout();
    }
    Follow();
    m_following = false;
    return changed;
}

size_t TLateListModel::ShownDigest() const
{
    if (!m_grid || !m_grid->isVisible() || m_rows <= 0 || m_columns <= 0)
        return 0;
    const int first = std::max(0, m_grid->rowAt(0));
    int last = m_grid->rowAt(m_grid->viewport()->height() - 1);
    if (last < 0)
        last = m_rows - 1;
    size_t seed = qHashMulti(0, first, last, m_columns);
    for (int r = first; r <= last; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const QModelIndex at = index(r, c);
            const QFont font = data(at, Qt::FontRole).value<QFont>();
            seed = qHashMulti(seed, data(at, Qt::DisplayRole).toString(),
                              data(at, Qt::BackgroundRole).value<QColor>().rgba(),
                              data(at, Qt::ForegroundRole).value<QColor>().rgba(), font.bold(),
                              data(at, GridLookKeepInkRole).toBool());
        }
    }
    // 0 stands for a grid not shown
    return seed == 0 ? 1 : seed;
}

void TLateListModel::Watch(QTableView *grid)
{
    m_grid = grid;
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_following)
            NoteCurrent();
    });
}

void TLateListModel::NoteCurrent()
{
    const QModelIndex current = m_grid ? m_grid->currentIndex() : QModelIndex();
    const TListJob *job = current.isValid() ? m_window->engine.RowAt(m_list, current.row()) : nullptr;
    m_selected = job ? TJobKey{job->book, job->bday} : TJobKey{};
    if (onPicked)
        onPicked();
}

void TLateListModel::Follow()
{
    if (!m_grid || m_selected.IsNone())
        return;
    QItemSelectionModel *selection = m_grid->selectionModel();
    const int row = m_window->engine.IndexOf(m_list, m_selected.book, m_selected.bday);
    // The list stays where the despatcher scrolled it.
    const bool autoScroll = m_grid->hasAutoScroll();
    m_grid->setAutoScroll(false);
    if (row >= 0) {
        const int column = std::clamp(m_grid->currentIndex().column(), 0, std::max(0, m_columns - 1));
        const QModelIndex at = index(row, column);
        if (m_grid->currentIndex() != at || !selection->isRowSelected(row, QModelIndex()))
            selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        // The job has left the list: nothing is selected.
        m_selected = TJobKey();
        selection->clear();
    }
    m_grid->setAutoScroll(autoScroll);
}

TListJob *TLateListModel::SelectedJob() const
{
    if (m_selected.IsNone())
        return nullptr;
    return m_window->engine.RowAt(m_list, m_window->engine.IndexOf(m_list, m_selected.book, m_selected.bday));
}

QVariant TLateListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return Caption(section);
}

TDateTime TLateListModel::Now() const
{
    return m_now > 0 ? m_now : ServerNow();
}

QString TLateListModel::Caption(int section) const
{
    if (m_list == LateDriverList)
        return DriverJobsHeader(section);
    const TLateColumns &active = m_list == LatePickupList ? m_window->activePUcolumns : m_window->activeDropcolumns;
    return section >= 0 && size_t(section) < active.size() ? active[size_t(section)].header : QString();
}

QVariant TLateListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const bool driverGrid = m_list == LateDriverList;
    // The driver grid paints on the late pick-up list's colour, its text in
    // its own theme colour.
    const QColor gridBack = ThemeColour(LateListTag);
    const QColor gridText = ThemeColour(driverGrid ? DriverJobsTag + 1 : LateListTag + 1);
    const TListJob *job = m_window->engine.RowAt(m_list, index.row());
    int id = -1;
    if (!driverGrid) {
        const TLateColumns &active = m_list == LatePickupList ? m_window->activePUcolumns : m_window->activeDropcolumns;
        if (size_t(index.column()) < active.size())
            id = active[size_t(index.column())].id;
    }
    switch (role) {
    case Qt::DisplayRole: {
        if (!job)
            return QString();
        const TDateTime now = Now();
        if (driverGrid)
            return DriverJobsCellText(*job, index.column(), now);
        TLateTextOptions o;
        o.now = now;
        o.allJobsInPickup = m_window->AllJobsInPickup->isChecked();
        o.allJobsInDelivery = m_window->AllJobsInDelivery->isChecked();
        return LateCellText(*job, id, m_list == LateDeliveryList, o);
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        QColor back = gridBack, text = gridText;
        if (job && !driverGrid && m_window->JobsInColour->isChecked()) {
            const TLateRowColours c = LateRowColours(*job, Now(), {0, 0});
            if (c.background != 0)
                back = ColorToQColor(c.background);
            if (c.text != 0)
                text = ColorToQColor(c.text);
        }
        if (job && id == 5 && job->colour != 0xFFFFFF)
            text = ColorToQColor(job->colour);
        // The Classic list's white and black show the theme's list colours.
        back = ThemeListColour(back, ThemeTagGrid);
        text = ThemeListColour(text, ThemeTagGrid + 1);
        // A job's colour (lime, yellow, aqua) or a site's row colour can be
        // too pale for the row it lands on: black or white is drawn instead.
        return role == Qt::BackgroundRole ? back : ReadableText(back, text);
    }
    case Qt::FontRole:
        if (job && id == 5 && job->colour != 0xFFFFFF) {
            QFont f = m_window->font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    case GridLookKeepInkRole: return job && id == 5 && job->colour != 0xFFFFFF;
    case Qt::UserRole: return job ? job->book : 0;
    default: return QVariant();
    }
}

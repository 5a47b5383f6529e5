#include "frames/joblist/JobGrid.h"

#include "frames/joblist/JobListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

TJobGrid::TJobGrid(QWidget *parent) : QTableView(parent)
{
    // A click opens its row through the list's own click handler.
    connect(this, &QAbstractItemView::clicked, this, [this] { m_openedRow = GridRowOf(this); });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int height) { NoteRowHeight(row, height); });
}

void TJobGrid::setModel(QAbstractItemModel *model)
{
    disconnect(m_resetBegins);
    disconnect(m_resetEnds);
    m_open.clear();
    m_openBeforeReset.clear();
    QTableView::setModel(model);
    if (!model)
        return;
    // The rows opened are noted as the reset begins (their indexes still
    // stand for them) and closed once the view has taken the new rows.
    m_resetBegins = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_openBeforeReset.clear();
        for (const QPersistentModelIndex &i : m_open)
            if (i.isValid())
                m_openBeforeReset.push_back(i.row());
        m_open.clear();
    });
    m_resetEnds = connect(model, &QAbstractItemModel::modelReset, this, [this] {
        const std::vector<int> rows = std::move(m_openBeforeReset);
        m_openBeforeReset.clear();
        const int line = verticalHeader()->defaultSectionSize();
        for (const int r : rows)
            if (r < this->model()->rowCount() && rowHeight(r) > line)
                setRowHeight(r, line);
    });
}

void TJobGrid::NoteRowHeight(int row, int height)
{
    // Persistent indexes follow their rows through insertions and removals.
    std::erase_if(m_open, [row](const QPersistentModelIndex &i) { return !i.isValid() || i.row() == row; });
    if (height > verticalHeader()->defaultSectionSize() && model() && row < model()->rowCount())
        m_open.emplace_back(model()->index(row, 0));
}

QItemSelectionModel::SelectionFlags TJobGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    QItemSelectionModel::SelectionFlags f = QTableView::selectionCommand(index, event);
    if (f & QItemSelectionModel::Deselect)
        f = (f & ~QItemSelectionModel::Deselect) | QItemSelectionModel::ClearAndSelect;
    return f;
}

void TJobGrid::keyPressEvent(QKeyEvent *e)
{
    // No row chosen: a move starts from the despatcher's place, which is
    // made the grid's current row (unselected) for the move alone.
    bool fromPlace = false;
    const int key = e->key();
    if (!currentIndex().isValid() && m_place && model()
        && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const int place = m_place();
        if (place > 0 && place <= model()->rowCount()) {
            selectionModel()->setCurrentIndex(model()->index(place - 1, std::max(0, columnAt(0))),
                                              QItemSelectionModel::NoUpdate);
            fromPlace = true;
        }
    }
    const int before = GridRowOf(this);
    QTableView::keyPressEvent(e);
    const int now = GridRowOf(this);
    if (now > 0 && now != before)
        emit RowChosenByHand();
    else if (fromPlace)
        ChooseNoGridRow(this);  // the key moved nowhere: still no row chosen
}

void TJobGrid::mousePressEvent(QMouseEvent *e)
{
    m_gesture = true;
    m_pressOpened = false;
    const int before = GridRowOf(this);
    m_openedRow = before;
    QTableView::mousePressEvent(e);
    // A press that chose another row opens it at once, as a click does: a
    // drag may start from the press before any release or move reaches the
    // grid, and it carries the job the page shows.
    const int now = GridRowOf(this);
    if (now > 0 && now != before) {
        m_openedRow = now;
        m_pressOpened = true;
        emit RowChosenByHand();
    }
}

void TJobGrid::mouseMoveEvent(QMouseEvent *e)
{
    QTableView::mouseMoveEvent(e);
    // Dragging over the rows chooses the row under the mouse: it opens as
    // the mouse reaches it.
    const int now = GridRowOf(this);
    if (m_gesture && now > 0 && now != m_openedRow) {
        m_openedRow = now;
        emit RowChosenByHand();
    }
}

void TJobGrid::mouseReleaseEvent(QMouseEvent *e)
{
    // The row the press opened, released on: no second click for it (the
    // list's click handler would take it for the row clicked again).
    const QModelIndex at = indexAt(e->position().toPoint());
    const bool opened = m_pressOpened && at.isValid() && at.row() + 1 == m_openedRow;
    m_pressOpened = false;
    {
        const QSignalBlocker noClick(opened ? this : nullptr);
        QTableView::mouseReleaseEvent(e);
    }
    const bool gesture = m_gesture;
    m_gesture = false;
    // A press that chose a row and was released where it makes no click
    // (off the row it pressed): the row opens all the same.
    const int now = GridRowOf(this);
    if (gesture && now > 0 && now != m_openedRow) {
        m_openedRow = now;
        emit RowChosenByHand();
    }
}

void TJobGrid::focusInEvent(QFocusEvent *e)
{
    const bool chose = currentIndex().isValid();
    QTableView::focusInEvent(e);
    if (!chose && currentIndex().isValid())
        ChooseNoGridRow(this);
}

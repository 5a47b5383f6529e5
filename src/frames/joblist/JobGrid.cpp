#include "frames/joblist/JobGrid.h"

#include "frames/joblist/JobListView.h"

#include <QKeyEvent>
#include <QMouseEvent>

TJobGrid::TJobGrid(QWidget *parent) : QTableView(parent)
{
    // A click opens its row through the list's own click handler.
    connect(this, &QAbstractItemView::clicked, this, [this] { m_openedRow = GridRowOf(this); });
}

void TJobGrid::keyPressEvent(QKeyEvent *e)
{
    const int before = GridRowOf(this);
    QTableView::keyPressEvent(e);
    const int now = GridRowOf(this);
    if (now > 0 && now != before)
        emit RowChosenByHand();
}

void TJobGrid::mousePressEvent(QMouseEvent *e)
{
    m_gesture = true;
    m_openedRow = GridRowOf(this);
    QTableView::mousePressEvent(e);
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
    QTableView::mouseReleaseEvent(e);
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

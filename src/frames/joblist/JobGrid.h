#pragma once
// The grid every job list shows its rows in (NewJobGrid, FramePanels.h; the
// unallocated list's own grid derives from it). The rule of the chosen row
// (ChosenRow.h) listens to it.
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>
#include <vector>

// The grid of a job list. It tells when the despatcher moved its chosen
// row to another row by hand: by a key, by a press on another row (at the
// press: a drag may start from it; its release then makes no click), or by
// dragging the mouse over the rows (the list's click handler answers a
// click on the chosen row itself). It never chooses a row by itself on taking the
// focus (an item view without a current row makes its first row current).
//
// A printable character that no list key takes chooses no row: the grid
// makes no search of its rows' texts for it.
//
// While no row is chosen, Up, Down, PgUp and PgDn move from the despatcher's
// place (SetPlace: the row of the job chosen last), so that a list the page
// left goes on from the row it stood on, not from its first row.
//
// A row opened taller than one line stays with its job: rows reset under it
// (re-sorted, regrouped, the opened job gone) leave no row open at its place
// (the view would keep the height by the row's number, drawing the job that
// comes to stand there open); the list opens its chosen row again itself.
class TJobGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TJobGrid(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    // The grid row the keys move from while no row is chosen (0: none, the
    // keys start from the first row).
    void SetPlace(std::function<int()> place) { m_place = std::move(place); }
    void keyboardSearch(const QString &) override {}

signals:
    // Emitted once the input that moved the row has been handled.
    void RowChosenByHand();

protected:
    // Ctrl (a click, Space) takes no row out of the choice: the chosen row
    // stays shown chosen while the page, strip and keys act on it.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    void NoteRowHeight(int row, int height);

    bool m_gesture = false;  // a mouse press on the rows, until its release
    int m_openedRow = 0;     // the grid row the gesture has opened (by a click or here)
    bool m_pressOpened = false;  // the gesture's press opened its row
    std::function<int()> m_place;
    std::vector<QPersistentModelIndex> m_open;  // the rows opened taller than one line
    std::vector<int> m_openBeforeReset;         // their rows as a reset of the rows began
    QMetaObject::Connection m_resetBegins, m_resetEnds;
};

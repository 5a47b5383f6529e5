#pragma once
// The "Columns" button of a job list: a push button with a menu of every
// column of the list's table (long captions, ticked when shown).
//
//   * on the button's press the widths of the shown columns are taken from
//     the view into the table (so a change of columns keeps what the
//     despatcher dragged);
//   * the menu is rebuilt each time it opens; item k stands for table slot k
//     (by position, not by caption);
//   * ticking or unticking an item sets the slot's `enabled` and calls
//     `changed` (the frame lays the active columns out again), unless the
//     frame's `ready` says it is still being created.
#include "frames/joblist/JobListView.h"

#include <QObject>

class QMenu;
class QPushButton;
class QTableView;

class TColumnChooser : public QObject
{
    Q_OBJECT
public:
    // columns: the frame's table; active: its active columns (slot order of
    // the view's columns).
    TColumnChooser(QPushButton *button, QTableView *view, std::vector<TColumnInfo> *columns,
                   const std::vector<TColumnInfo> *active, std::function<void()> changed,
                   std::function<bool()> ready = {});

    QMenu *Menu() const { return m_menu; }
    // Takes the view's current widths into the table (also done on press).
    void TakeWidths();
    // Rebuilds the menu from the table (done when it opens).
    void Fill();

private:
    QPushButton *m_button;
    QTableView *m_view;
    std::vector<TColumnInfo> *m_columns;
    const std::vector<TColumnInfo> *m_active;
    std::function<void()> m_changed;
    std::function<bool()> m_ready;
    QMenu *m_menu;
};

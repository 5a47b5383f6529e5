#pragma once
// The vacant-car grid: a model over the shown vacant-car list (its row count
// is set by UpdateGrid, as the lists ask) and a delegate that paints a rank
// heading across the whole row and a car's despatch number, time free,
// status and location.
#include "frames/drivers/VacantCarLists.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class TVacantCarModel : public QAbstractTableModel {
public:
    using TListsSource = std::function<const TVacantCarLists *()>;
    // `lists` answers the frame's current lists (none once the frame closed).
    TVacantCarModel(QObject *parent, TListsSource lists) : QAbstractTableModel(parent), m_lists(std::move(lists)) {}
    int rowCount(const QModelIndex & = {}) const override { return m_rows; }
    int columnCount(const QModelIndex & = {}) const override { return 4; }
    QVariant data(const QModelIndex &index, int role) const override;
    // The entry of a row, or null past the list.
    const TVacantCar *Entry(int row) const;
    // The shown list's count becomes the row count.
    void UpdateRows();

private:
    const TVacantCarLists *Lists() const { return m_lists ? m_lists() : nullptr; }
    TListsSource m_lists;
    int m_rows = 0;
};

// The text of a column of a car entry; serverNow and vacantDate decide the
// time column.
QString VacantCellText(const TVacantCar &e, int column, TDateTime vacantDate, TDateTime serverNow);

class TVacantCarDelegate : public QStyledItemDelegate {
public:
    TVacantCarDelegate(QObject *parent, const TVacantCarModel *model) : QStyledItemDelegate(parent), m_model(model) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const TVacantCarModel *m_model;
};

// The 8-pixel splitter on the vacant-car panel's inner edge: dragging it
// resizes the panel (its width on the right, its height at the bottom) and
// reports the move when the button is released.
class TVacantSplitter : public QWidget {
public:
    TVacantSplitter(QWidget *parent, QWidget *panel);
    void SetBottom(bool bottom);
    bool Bottom() const { return m_bottom; }
    std::function<void()> moved;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_panel;
    bool m_bottom = false;
    bool m_dragging = false;
    QPoint m_start;
    int m_startSize = 0;
};

#pragma once
// The job map's grid: one row per manifest job in manifest order, seventeen
// columns, and its painting (raised header, "RTG" rows in green, the
// selected row in blue with the sequence bar of an open job).
#include "core/CellInks.h"
#include "core/SharedRecords.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <memory>

constexpr int JobMapColumns = 17;

// `sms`: the SMS number takes column 5 (else "Own No" there and the SMS
// number in column 16); `usa`: month-first completion times.
QString JobMapHeader(int column, bool sms);
QString JobMapCellText(const tmanjob &job, int column, bool sms, bool usa);

class TJobMapGridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetJobs(const QList<std::shared_ptr<tmanjob>> &jobs);
    const tmanjob *JobAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<std::shared_ptr<tmanjob>> m_jobs;
};

// Paints the job rows. `pointerRow` (-1 outside the rows) places the bar of
// a selected open job: at the top when the pointer is on or above the row.
class TJobMapDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int pointerRow = -1;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QList<TCellInk> CellInks(const QModelIndex &index) const override;

private:
    // The text colour and background of a row of `job`.
    static std::pair<QColor, QColor> Ink(const tmanjob *job, bool selected, const QPalette &palette);
};

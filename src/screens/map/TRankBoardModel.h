#pragma once
// The rank board's cells: one column per rank name, a car per row in board
// order; a clear car (maroon) shows its waiting time, a coming car (black
// italics) only its number.
#include "core/DateHelpers.h"
#include "screens/map/MapMarkers.h"

#include <QAbstractTableModel>

#include <vector>

class TRankBoardModel : public QAbstractTableModel
{
public:
    explicit TRankBoardModel(QObject *parent) : QAbstractTableModel(parent) {}
    const std::vector<TVacantCar> *cars = nullptr;
    TDateTime now = 0;   // server time of the last rebuild

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The car of board row `row` (from 0) in rank column `column`; null when none.
    const TVacantCar *CarAt(int row, int column) const;
    // The cell's text.
    QString CellText(int row, int column) const;
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
};

/*
 * Presents the vacant cars as a board with one column per rank and that rank's cars stacked in
 * list order. Nothing is cached: the row count and each cell are worked out by scanning the car
 * list when the view asks.
 */
#include "screens/map/TRankBoardModel.h"

#include "core/ZoneTables.h"

#include <QColor>
#include <QFont>

#include <algorithm>

int TRankBoardModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The longest column sets the height: ranks holding 2, 0 and 3 cars give 3 rows. Without cars
    // one blank row remains.
    int most = 0;
    if (cars)
        for (int c = 0; c < RankNames.size(); ++c)
            most = std::max(most, int(std::count_if(cars->begin(), cars->end(),
                                                    [c](const TVacantCar &car) { return car.rank == c; })));
    return std::max(1, most);
}

int TRankBoardModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(RankNames.size());
}

const TVacantCar *TRankBoardModel::CarAt(int row, int column) const
{
    if (!cars || row < 0)
        return nullptr;
    // Counts matches in this rank only, as seen++ runs just when the rank fits. With ranks 0, 1,
    // 0, row 1 of column 0 is the third car. The pointer refers into the list, so it must not
    // outlive a change to it.
    int seen = 0;
    for (const TVacantCar &car : *cars)
        if (car.rank == column && seen++ == row)
            return &car;
    return nullptr;
}

QString TRankBoardModel::CellText(int row, int column) const
{
    const TVacantCar *car = CarAt(row, column);
    if (!car)
        return QString();
    // Only a clear car gets a waiting time, measured up to the model's now.
    return car->despno + QLatin1Char(' ') + (car->clear ? WaitingText(WholeMinutes(car->time, now)) : QStringLiteral(" "));
}

QVariant TRankBoardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TVacantCar *car = CarAt(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::ForegroundRole:
        return car && car->clear ? QColor(0x80, 0, 0) : QColor(Qt::black);
    case Qt::FontRole:
        if (car && !car->clear) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return QVariant();
    case Qt::BackgroundRole:
        return QColor(0xFF, 0xFA, 0xEA);
    default:
        return QVariant();
    }
}

QVariant TRankBoardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < RankNames.size())
        return RankNames[section];
    return QVariant();
}

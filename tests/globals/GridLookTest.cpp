#include "core/GridLook.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Text written over what a cell's painter filled (the hours bar) takes an
// ink that reads there; beside it the cell's own ink stays.
TEST(GridLook, TextOverAPaintedPartTakesAnInkThatReadsOnIt)
{
    QTableView view;
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QString(40, QLatin1Char('W'))));
    view.setModel(&model);
    TGridLookDelegate *look = ApplyGridLook(&view);
    const QColor ground(45, 47, 50), bar(255, 128, 128);
    look->bodyColour = ground;
    QPalette p = view.palette();
    p.setColor(QPalette::WindowText, Qt::white);
    view.setPalette(p);
    view.setColumnWidth(0, 400);
    view.resize(460, 80);
    auto barOf = [](const QRect &cell) { return QRect(cell.left(), cell.top(), cell.width() / 2, cell.height()); };
    look->beforeText = [&](QPainter *painter, const QRect &cell, const QModelIndex &) {
        painter->fillRect(barOf(cell), bar);
    };
    look->groundUnderText = [&](const QRect &cell, const QModelIndex &) {
        return TGridCellGround{QRegion(barOf(cell)), bar};
    };
    QImage image(view.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.viewport()->render(&image);
    const QRect cell = view.visualRect(model.index(0, 0));
    const QRect over = barOf(cell).adjusted(4, 1, -1, -1);
    const QRect beside(over.right() + 4, over.top(), cell.right() - over.right() - 8, over.height());
    int lightOnBar = 0, darkOnBar = 0, lightBeside = 0;
    for (int y = over.top(); y <= over.bottom(); ++y) {
        for (int x = over.left(); x <= over.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            lightOnBar += c.lightness() > bar.lightness() + 10;
            darkOnBar += c.lightness() < 60;
        }
        for (int x = beside.left(); x <= beside.right(); ++x)
            lightBeside += image.pixelColor(x, y).lightness() > 200;
    }
    EXPECT_EQ(lightOnBar, 0) << "white text on the bar";
    EXPECT_GT(darkOnBar, 20) << "dark text on the bar";
    EXPECT_GT(lightBeside, 20) << "the cell's white text beside the bar";
}

} // namespace

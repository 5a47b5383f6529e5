// The grids of Driver Location, Driver Earnings and Driver Hours on the demo
// site: every column lies in view, or the grid scrolls sideways to it.
#include "ProgramWindowsFixture.h"

#include "app/Entry.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "frames/heading/TFrameHMenu.h"
#include "platform/MessageDialog.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DriverGrids : public ProgramWindowsTest
{
protected:
    void TearDown() override
    {
        CloseOtherWindows();
        ProgramWindowsTest::TearDown();
    }
};

// A grid whose columns run past its right edge must let the despatcher
// scroll to them: the part past the edge is otherwise never seen.
void ExpectColumnsReachable(QTableView *grid, const QString &what)
{
    SCOPED_TRACE(what.toStdString());
    const QHeaderView *header = grid->horizontalHeader();
    const int room = grid->viewport()->width();
    if (header->length() <= room)
        return;
    QScrollBar *bar = grid->horizontalScrollBar();
    ASSERT_TRUE(grid->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && bar->isVisible())
        << "the columns run to " << header->length() << " in a grid showing " << room
        << " and the grid does not scroll sideways";
    // Scrolled to its end, the last column's right edge is in view.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const int last = header->logicalIndex(header->count() - 1);
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width())
        << "scrolled to its end, the last column ends at "
        << grid->columnViewportPosition(last) + grid->columnWidth(last) << " in a grid showing "
        << grid->viewport()->width();
    bar->setValue(0);
}

TEST_F(DriverGrids, EveryColumnIsInViewOrScrolledTo)
{
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(WaitForPushedLists());
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Cancel;
    const QList<QAction *> items = {menu->windowItems.value(QStringLiteral("Driver Location")),
                                    menu->windowItems.value(QStringLiteral("Driver Earnings")),
                                    menu->toolsItems.value(QStringLiteral("&Driver Hours"))};
    // The demo site does not offer Driver Earnings in its menus; its frame
    // is the location frame's twin and opens all the same.
    if (QAction *earnings = items[1])
        earnings->setVisible(true), earnings->setEnabled(true);
    int grids = 0;
    for (QAction *item : items) {
        ASSERT_NE(item, nullptr);
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        item->trigger();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || before.contains(w))
                continue;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            QCoreApplication::processEvents();
            for (QTableView *grid : w->findChildren<QTableView *>())
                if (grid->isVisible()) {
                    ++grids;
                    ExpectColumnsReachable(grid, item->text() + QStringLiteral(": ") + w->windowTitle());
                }
        }
    }
    EXPECT_EQ(grids, 3);
}

} // namespace

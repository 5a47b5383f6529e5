// The job lists' grid and the rule of their chosen row, without a server:
// which moves of the chosen row are the despatcher's own (keys, a press on
// another row, dragging the mouse over the rows) and which are not (a click
// on the chosen row, which the list's click handler answers; the list
// choosing a row itself); the grid taking the focus chooses no row; the frame's exit
// closes the strip, the focus moving inside the frame or to another window
// does not; rows reset under an open strip place it again.
#include "GuiWait.h"

#include "frames/joblist/ChosenRow.h"
#include "frames/joblist/JobGrid.h"
#include "frames/joblist/JobListView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Ten rows of one column in a grid of its own window.
class JobGridGestureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 400);
        auto *layout = new QHBoxLayout(window.get());
        grid = new TJobGrid(window.get());
        layout->addWidget(grid);
        model = new QStandardItemModel(10, 1, grid);
        for (int r = 0; r < 10; ++r)
            model->setItem(r, 0, new QStandardItem(QStringLiteral("row %1").arg(r + 1)));
        grid->setModel(model);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QPoint RowPoint(int gridRow) const { return grid->visualRect(model->index(gridRow - 1, 0)).center(); }

    std::unique_ptr<QWidget> window;
    TJobGrid *grid = nullptr;
    QStandardItemModel *model = nullptr;
};

TEST_F(JobGridGestureTest, TheDespatchersOwnMovesOfTheChosenRowAreTold)
{
    QSignalSpy told(grid, &TJobGrid::RowChosenByHand);
    QSignalSpy clicked(grid, &QAbstractItemView::clicked);

    // Taking the focus chooses no row.
    grid->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_EQ(GridRowOf(grid), 0) << "the grid chose a row by itself";

    // A press on another row is told at once (a drag may start from it
    // before any release), and its release makes no click; a click on the
    // chosen row: the list's click handler answers it, nothing is told.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(GridRowOf(grid), 3);
    EXPECT_EQ(told.count(), 1) << "the press on another row was not told";
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(clicked.count(), 0) << "the row the press opened was clicked again";
    EXPECT_EQ(told.count(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(told.count(), 1);
    told.clear();

    // Keys: each move is told once the key is handled; a key that moves
    // nothing tells nothing.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(GridRowOf(grid), 4);
    EXPECT_EQ(told.count(), 1);
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(GridRowOf(grid), 10);
    EXPECT_EQ(told.count(), 2);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(GridRowOf(grid), 10);
    EXPECT_EQ(told.count(), 2) << "no move, nothing told";
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(GridRowOf(grid), 1);
    EXPECT_EQ(told.count(), 3);
    // A printable character no list key takes chooses no row (the texts of
    // the rows after this one begin with it).
    QTest::keyClicks(grid, QStringLiteral("r1"));
    EXPECT_EQ(GridRowOf(grid), 1) << "a typed character chose a row";
    EXPECT_EQ(told.count(), 3);

    // The list choosing a row itself is none of the despatcher's moves.
    SelectGridRow(grid, 6);
    EXPECT_EQ(told.count(), 3);

    // The mouse dragged over the rows: each row it reaches is told.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, RowPoint(2));
    QTest::mouseMove(grid->viewport(), RowPoint(3));
    EXPECT_EQ(GridRowOf(grid), 3);
    const int dragged = int(told.count());
    EXPECT_GE(dragged, 4);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(told.count(), dragged) << "the release on the row reached tells it again";

    // A press on a row released off it (no click): the row was chosen all
    // the same and is told.
    const int clicks = int(clicked.count());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, RowPoint(8));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(2, grid->viewport()->height() + 40));
    EXPECT_EQ(GridRowOf(grid), 8);
    EXPECT_EQ(clicked.count(), clicks);
    EXPECT_EQ(told.count(), dragged + 1);
}

// Ctrl or Shift with a click or Space takes no row out of the choice: a
// list chooses one row, and its page, strip and keys stay on it, so it stays
// shown chosen (a list that paints the selection would show none).
TEST_F(JobGridGestureTest, CtrlAndShiftLeaveTheChosenRowChosen)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(4));
    ASSERT_TRUE(grid->selectionModel()->isRowSelected(3, QModelIndex()));
    const struct {
        const char *name;
        std::function<void()> act;
        int chosen;
    } cases[] = {
        {"Ctrl+click on the chosen row",
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(4)); }, 4},
        {"Ctrl+Space", [&] { QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier); }, 4},
        {"Ctrl+click on another row",
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(6)); }, 6},
        {"Shift+click on another row",
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(2)); }, 2},
        {"Ctrl+Down", [&] { QTest::keyClick(grid, Qt::Key_Down, Qt::ControlModifier); }, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(GridRowOf(grid), c.chosen);
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << "the chosen row is not shown chosen";
        EXPECT_EQ(selected.front().row() + 1, c.chosen);
    }
}

// A list frame of job rows with a strip, a box of its own beside the grid
// and a box of the window outside the frame; the rule with no page.
class ChosenRowRuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillRows();
        window = std::make_unique<QWidget>();
        window->resize(500, 400);
        auto *outer = new QHBoxLayout(window.get());
        frame = new QWidget(window.get());
        auto *inner = new QHBoxLayout(frame);
        grid = new TJobGrid(frame);
        inside = new QLineEdit(frame);
        inner->addWidget(grid);
        inner->addWidget(inside);
        outside = new QLineEdit(window.get());
        outer->addWidget(frame);
        outer->addWidget(outside);
        model = new TJobListModel(&rows, [](int, const SJob &r) { return QString::number(r.book); }, grid);
        model->Reset({TColumnInfo{QStringLiteral("Job"), QStringLiteral("Job"), 2, true, 80}});
        SetUpJobGrid(grid, model, Qt::darkGray, [](int) { return QStringLiteral("Job"); }, [] { return -1; }, {});
        strip = new QWidget(grid->viewport());
        strip->resize(120, 20);
        strip->hide();
        TChosenRowHost host;
        host.model = model;
        host.frame = frame;
        host.strip = strip;
        host.open = [this] {
            ++opened;
            strip->show();
        };
        host.chooseNone = [this] { ChooseNoGridRow(grid); };
        host.showStrip = [this](bool shown, bool focus) {
            shows.push_back({shown, focus});
            strip->setVisible(shown);
        };
        host.exit = [this] { ++exits; };
        rule = std::make_unique<TChosenRowRule>(grid, std::move(host));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        rule.reset();
        window.reset();
    }
    struct TShow {
        bool shown;
        bool focus;
    };
    // The eight job rows the list starts with.
    void FillRows()
    {
        rows.clear();
        for (int r = 0; r < 8; ++r)
            rows.push_back(MakeJobRow(7000 + r, 1261212));
    }

    TJobRows rows;
    std::unique_ptr<QWidget> window;
    QWidget *frame = nullptr;
    TJobGrid *grid = nullptr;
    QLineEdit *inside = nullptr;
    QLineEdit *outside = nullptr;
    QWidget *strip = nullptr;
    TJobListModel *model = nullptr;
    std::unique_ptr<TChosenRowRule> rule;
    int opened = 0;
    int exits = 0;
    std::vector<TShow> shows;
};

TEST_F(ChosenRowRuleTest, KeysOpenTheRowTheFramesExitClosesTheStripARowResetPlacesItAgain)
{
    grid->setFocus(Qt::TabFocusReason);
    SelectGridRow(grid, 2);
    EXPECT_EQ(rule->Chosen().book, 7001);
    EXPECT_EQ(opened, 0) << "a row the list chose itself opens nothing";

    // Down opens the next row as a click does.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rule->Chosen().book, 7002);
    ASSERT_TRUE(strip->isVisible());

    // The focus on a box of the frame: no exit.
    shows.clear();
    inside->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(shows.empty());
    EXPECT_TRUE(strip->isVisible());

    // Back to the grid (the strip placed over the chosen row again), then
    // out of the frame: the strip closes and the frame's exit runs.
    grid->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_FALSE(shows.empty());
    EXPECT_TRUE(shows.back().shown && shows.back().focus);
    shows.clear();
    outside->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 1);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_FALSE(shows.front().shown);
    EXPECT_TRUE(shows.front().focus);
    EXPECT_FALSE(strip->isVisible());

    // The rows reset under an open strip (a re-sort): the list finds its
    // row again, and the strip is placed again at the end of the turn.
    grid->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    strip->show();
    shows.clear();
    std::swap(rows[0], rows[5]);
    model->RowsChanged();
    SelectGridRow(grid, FindJobRow(rows, 7002, 1261212) + 1);
    EXPECT_TRUE(shows.empty()) << "placed before the list chose its row again";
    ASSERT_TRUE(WaitFor([&] { return !shows.empty(); }));
    EXPECT_TRUE(shows.front().shown);
    EXPECT_FALSE(shows.front().focus);
    EXPECT_EQ(rule->Chosen().book, 7002);
}

// A list that chooses no row any more (the page shows another list's job)
// keeps the despatcher's place: Up and Down go on from the row of the job
// chosen last, opening the row they reach; a key that moves nowhere from it
// chooses nothing; once that job has left the list the keys start afresh.
TEST_F(ChosenRowRuleTest, TheKeysGoOnFromThePlaceOfARowChosenNoMore)
{
    grid->setFocus(Qt::TabFocusReason);
    const struct {
        const char *name;
        int place;       // the grid row chosen, then chosen no more
        bool leaves;     // its job leaves the list meanwhile
        Qt::Key key;
        int chosen;      // the grid row the key chooses (0 none)
    } cases[] = {
        {"Down from the place", 3, false, Qt::Key_Down, 4},
        {"Up from the place", 5, false, Qt::Key_Up, 4},
        {"PgDn from the place", 2, false, Qt::Key_PageDown, 8},
        {"Up from the first row", 1, false, Qt::Key_Up, 0},
        {"Down after the place's job left", 5, true, Qt::Key_Down, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FillRows();
        model->RowsChanged();
        SelectGridRow(grid, c.place);
        ChooseNoGridRow(grid);
        if (c.leaves) {
            rows.erase(rows.begin() + (c.place - 1));
            model->RowsChanged();
        }
        ASSERT_EQ(GridRowOf(grid), 0);
        const int before = opened;
        QTest::keyClick(grid, c.key);
        EXPECT_EQ(GridRowOf(grid), c.chosen);
        EXPECT_EQ(opened, before + (c.chosen > 0 ? 1 : 0)) << "the row reached was not opened as a click opens it";
        if (c.chosen > 0) {
            EXPECT_EQ(rule->Chosen().book, rows[size_t(c.chosen - 1)].book);
            EXPECT_TRUE(grid->selectionModel()->isRowSelected(c.chosen - 1, QModelIndex()));
        }
    }
}

// A row opened to the tall height stays with its job: when the rows are
// reset under it (a re-sort, the opened job gone), the row that comes to
// stand at its place is one line high; only the row the list opens again
// afterwards is open.
TEST_F(ChosenRowRuleTest, ARowResetLeavesNoRowOpenAtTheOpenedRowsPlace)
{
    const int line = grid->verticalHeader()->defaultSectionSize();
    auto openRows = [&] {
        std::vector<int> open;
        for (int r = 0; r < model->rowCount(); ++r)
            if (grid->rowHeight(r) != line)
                open.push_back(r + 1);
        return open;
    };
    const struct {
        const char *name;
        std::function<void()> change;
        int reopened;  // the grid row the list opens again (0 none)
    } cases[] = {
        {"the opened job leaves", [&] { rows.erase(rows.begin() + 2); }, 0},
        {"the rows re-sorted", [&] { std::reverse(rows.begin(), rows.end()); }, 6},
        {"a job above leaves", [&] { rows.erase(rows.begin()); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FillRows();
        model->RowsChanged();
        for (int r = 0; r < model->rowCount(); ++r)
            grid->setRowHeight(r, line);
        SelectGridRow(grid, 3);
        SetGridRowOpen(grid, 3, true, ExpandedRowHeight, line);
        ASSERT_EQ(openRows(), std::vector<int>{3});
        c.change();
        model->RowsChanged();
        EXPECT_EQ(openRows(), std::vector<int>{}) << "a row stays open at the opened row's place";
        if (c.reopened > 0) {
            SetGridRowOpen(grid, c.reopened, true, ExpandedRowHeight, line);
            EXPECT_EQ(openRows(), std::vector<int>{c.reopened});
        }
    }
}

} // namespace

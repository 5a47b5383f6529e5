// The job a list has chosen as the despatcher moves it in ways beyond the
// keys: a press that starts a drag, a driver number typed in a list of its
// own window, the drop box's rows changing under its chosen row, and a list
// the page has left. Whatever happens, the page, the chosen row, the strip
// and the keys stand on one job (checked on the server) or on none.
#include "DemoChosenRowFixture.h"

#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

// The despatcher presses the mouse on another row of a list and drags it
// away at once: the press opens the row as a click does (the page shows
// its job, an open strip stands under it) before the drag starts, so the
// job dragged is the job the page shows; and the keys and strip act on it
// whether the release comes back to the list or the drag took it. Every
// list of the walk.
class DemoPressedListTest : public DemoWalkedListTest
{
};

TEST_P(DemoPressedListTest, APressOpensItsRowBeforeADragStarts)
{
    const TWalkedList list = GetParam();
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    std::vector<int> fit;
    for (size_t i = 0; i < w.rows().size() && fit.size() < 3; ++i)
        if (const TListJob *j = w.rows()[i].group ? nullptr : w.rows()[i].JobOf(); j && w.fit(*j))
            fit.push_back(int(i) + 1);
    ASSERT_GE(fit.size(), 3u);
    ClickRow(w.grid, fit[0]);
    ASSERT_EQ(Text(ChosenOf(w)), Text(w.rows()[size_t(fit[0] - 1)].Key()));

    // Pressed on the third job's row (below the opened row), then moved
    // along it past the drag distance before any other move.
    const TJobKey pressed = w.rows()[size_t(fit[2] - 1)].Key();
    w.grid->scrollTo(w.grid->model()->index(fit[2] - 1, 1));
    const QRect cell = w.grid->visualRect(w.grid->model()->index(fit[2] - 1, 1));
    const QPoint at(cell.center().x(), cell.top() + 4);
    QTest::mousePress(w.grid->viewport(), Qt::LeftButton, {}, at);
    Settle();
    auto expectOn = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Text(ChosenOf(w)), Text(pressed));
        if (w.page) {
            EXPECT_EQ(Text(PageJob()), Text(pressed)) << "the page shows another job than the pressed row's";
        }
        if (w.strip) {
            EXPECT_TRUE(w.strip->isVisible());
            EXPECT_EQ(Text(w.stripJob()), Text(pressed)) << "the strip acts on another job than the pressed row's";
        }
    };
    expectOn("pressed");
    const QPoint away = at + QPoint(QApplication::startDragDistance() + 6, 0);
    ASSERT_EQ(w.grid->indexAt(away).row(), fit[2] - 1);
    QTest::mouseMove(w.grid->viewport(), away);
    Settle();
    expectOn("dragged away");
    QTest::mouseRelease(w.grid->viewport(), Qt::LeftButton, {}, away);
    Settle();
    expectOn("released");
}

INSTANTIATE_TEST_SUITE_P(EveryList, DemoPressedListTest, ::testing::ValuesIn(EveryWalkedList),
                         &WalkedListName);

// Only the chosen row is drawn open. The despatcher opens a row of a list
// (the page shows its job), then the rows change under it: the chosen job
// leaves the list (deleted by a push) while the list has the focus or while
// the focus is elsewhere, a job above it leaves, or the list is sorted by a
// click on its "Client" heading. No other row stays open-sized at the place
// the opened row had (it would show its addresses and lose its own colours,
// a late job no longer looking late). Every list that opens its rows, docked
// and in a window of its own at its first size (the drop box opens none),
// each change on a day of its own.
enum class TRowsChange { LeavesFocused, LeavesElsewhere, AboveLeaves, Sorted };

class DemoOpenedRowTest : public DemoWalkTest,
                          public ::testing::WithParamInterface<std::tuple<TWalkedList, TRowsChange>>
{
protected:
    // Every row drawn taller than one line is the chosen row, and on a list
    // with a page that row's job is the page's.
    void ExpectOnlyTheChosenRowOpen(const TWalk &w, const char *when)
    {
        SCOPED_TRACE(when);
        const int chosen = GridRowOf(w.grid);
        int open = 0;
        for (int r = 1; r <= w.grid->model()->rowCount(); ++r) {
            if (w.grid->rowHeight(r - 1) <= w.rowHeight)
                continue;
            ++open;
            const SJob *s = r <= int(w.rows().size()) ? &w.rows()[size_t(r - 1)] : nullptr;
            EXPECT_EQ(r, chosen) << "row " << r << " (" << (s ? Text(s->Key()) : std::string("none"))
                                 << ") is drawn open beside the chosen row " << chosen;
        }
        EXPECT_LE(open, 1);
        if (w.page && chosen > 0 && w.grid->rowHeight(chosen - 1) > w.rowHeight) {
            EXPECT_EQ(Text(ChosenOf(w)), Text(PageJob())) << "the row open is not the page's job";
        }
    }
    // The view column of the "Client" heading (-1 none).
    static int ClientColumn(QTableView *grid)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QLatin1String("Client"))
                return c;
        return -1;
    }
    void ClickHeading(QTableView *grid, int column)
    {
        QHeaderView *header = grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        Settle();
    }
    void Delete(TJobKey k)
    {
        ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(k.book).arg(k.bday)));
    }
    // The grid row (1-based, 0 none) of the first job the walk acts on with
    // a job row below it (the row that comes to stand at its place), and one
    // above it when that one leaves.
    static int RowToOpen(const TWalk &w, TRowsChange change)
    {
        const TJobRows &rows = w.rows();
        for (size_t i = 1; i + 1 < rows.size(); ++i) {
            const TListJob *j = rows[i].group ? nullptr : rows[i].JobOf();
            if (j && w.fit(*j) && !rows[i + 1].group && (change != TRowsChange::AboveLeaves || !rows[i - 1].group))
                return int(i) + 1;
        }
        return 0;
    }
};

TEST_P(DemoOpenedRowTest, OnlyTheChosenRowIsDrawnOpen)
{
    const auto [list, change] = GetParam();
    TWalk w;
    // A driver's list: one with such a job.
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w, [change = change](const TWalk &l) { return RowToOpen(l, change) > 0; }));
    QWidget *own = w.grid->window();
    const int row = RowToOpen(w, change);
    ASSERT_GT(row, 0) << "no job with job rows around it in " << w.rows().size() << " rows: " << RowsText(w);
    const TJobKey above = w.rows()[size_t(row - 2)].Key();
    const TJobKey job = w.rows()[size_t(row - 1)].Key();
    ClickRow(w.grid, row);
    ASSERT_EQ(Text(ChosenOf(w)), Text(job));
    ASSERT_GT(w.grid->rowHeight(row - 1), w.rowHeight) << "the clicked row did not open";
    if (w.page) {
        ASSERT_EQ(Text(PageJob()), Text(job));
    }
    ExpectOnlyTheChosenRowOpen(w, "opened");
    auto gone = [&](TJobKey k) { return FindJobRow(w.rows(), k.book, k.bday) < 0; };
    switch (change) {
    case TRowsChange::LeavesFocused:
    case TRowsChange::LeavesElsewhere:
        if (change == TRowsChange::LeavesElsewhere) {
            ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
            details->Edit1->setFocus();
            Settle();
        }
        ASSERT_EQ(w.grid->hasFocus(), change == TRowsChange::LeavesFocused);
        ASSERT_NO_FATAL_FAILURE(Delete(job));
        ASSERT_TRUE(WaitFor([&] { return gone(job); }));
        break;
    case TRowsChange::AboveLeaves:
        ASSERT_NO_FATAL_FAILURE(Delete(above));
        ASSERT_TRUE(WaitFor([&] { return gone(above); }));
        break;
    case TRowsChange::Sorted: {
        const int column = ClientColumn(w.grid);
        ASSERT_GE(column, 0) << "no Client column";
        ClickHeading(w.grid, column);
        if (FindJobRow(w.rows(), job.book, job.bday) + 1 == row)
            ClickHeading(w.grid, column);
        ASSERT_NE(FindJobRow(w.rows(), job.book, job.bday) + 1, row) << "the sorts did not move the row";
        break;
    }
    }
    Settle();
    ExpectOnlyTheChosenRowOpen(w, "after the change");
    ExpectReadable(own, QStringLiteral("opened_row_%1_%2").arg(int(list)).arg(int(change)));
}

std::string OpenedRowCaseName(const ::testing::TestParamInfo<std::tuple<TWalkedList, TRowsChange>> &i)
{
    static const char *const changes[] = {"ItLeavesFocused", "ItLeavesElsewhere", "AJobAboveLeaves", "Sorted"};
    return WalkedListName({std::get<0>(i.param), i.index}) + changes[int(std::get<1>(i.param))];
}

INSTANTIATE_TEST_SUITE_P(
    ListsThatOpenTheirRows, DemoOpenedRowTest,
    ::testing::Combine(::testing::Values(TWalkedList::Unallocated, TWalkedList::Allocated, TWalkedList::AllAllocated,
                                         TWalkedList::Completed, TWalkedList::DriverDetails,
                                         TWalkedList::UnallocatedWindow, TWalkedList::AllocatedWindow),
                       ::testing::Values(TRowsChange::LeavesFocused, TRowsChange::LeavesElsewhere,
                                         TRowsChange::AboveLeaves, TRowsChange::Sorted)),
    &OpenedRowCaseName);

// A printable character that no key of the list takes chooses no row: the
// despatcher types a letter that another row's text begins with in the
// column clicked (the completed list took "1" for the first letter of a job
// number and moved the page to that job). The chosen row, the page and the
// strip stay where they were. Every list of the walk.
class DemoTypedListTest : public DemoWalkedListTest
{
};

TEST_P(DemoTypedListTest, ACharacterNoListKeyTakesChoosesNoRow)
{
    const TWalkedList list = GetParam();
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    // Letters none of the lists' keys takes.
    const QString free = QStringLiteral("kftlegiuwyz");
    const QAbstractItemModel *m = w.grid->model();
    int row = 0, column = -1;
    QChar typed;
    for (int r = 0; r < m->rowCount() && !row; ++r) {
        const SJob &s = w.rows()[size_t(r)];
        const TListJob *j = s.group ? nullptr : s.JobOf();
        if (!j || !w.fit(*j))
            continue;
        for (int c = 0; c < m->columnCount() && !row; ++c)
            for (int other = 0; other < m->rowCount() && !row; ++other) {
                const QString text = m->index(other, c).data().toString().trimmed();
                if (other != r && !text.isEmpty() && free.contains(text.at(0).toLower())) {
                    row = r + 1;
                    column = c;
                    typed = text.at(0).toLower();
                }
            }
    }
    ASSERT_GT(row, 0) << "no row whose text begins with a free letter";
    const TJobKey chosen = w.rows()[size_t(row - 1)].Key();
    w.grid->scrollTo(m->index(row - 1, column));
    const QRect cell = w.grid->visualRect(m->index(row - 1, column));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, QPoint(cell.center().x(), cell.top() + 4));
    Settle();
    ASSERT_EQ(Text(ChosenOf(w)), Text(chosen));
    const TJobKey page = PageJob();

    QTest::keyClick(w.grid, typed.toLatin1());
    Settle();
    EXPECT_EQ(GridRowOf(w.grid), row) << "\"" << typed.toLatin1() << "\" chose another row";
    EXPECT_EQ(Text(PageJob()), Text(page));
    if (w.strip) {
        EXPECT_EQ(Text(w.stripJob()), Text(chosen));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryList, DemoTypedListTest, ::testing::ValuesIn(EveryWalkedList), &WalkedListName);

// A list in its own window (the heading menu's "Allocated Work" and the
// drop box's "Hub Work"), its keys handed to the list: the despatcher chooses
// a job and types a driver's number to pre-allocate it. The digits go to the
// number, and choose no other row on the way (the grid would take a digit
// for the first letter of a row's text and choose that row, the page and
// the keys following it to another job).
class DemoFloatingListTest : public DemoWalkedListTest
{
};

TEST_P(DemoFloatingListTest, ADriverNumberTypedInAListsOwnWindowChoosesNoOtherRow)
{
    const TWalkedList list = GetParam();
    const int kindNumber = list == TWalkedList::DropBox ? 8 : 2;
    const TFloatingKind *kind = FindFloatingKind(kindNumber);
    ASSERT_TRUE(kind && kind->processKeys);
    TFLaunch *launch = window->OpenFloatingWindow(kindNumber, kind->processKeys);
    ASSERT_TRUE(launch);
    ASSERT_NO_FATAL_FAILURE(Activate(launch));
    QTableView *grid = nullptr;
    std::function<QString()> typed;
    if (auto *box = launch->findChild<TframeDropBox *>()) {
        if (box->joblist.empty())
            TframeDropBox::DropBoxRefresh(box);
        grid = box->BoxJobs;
        typed = [box] { return box->TypedNumber(); };
    } else {
        auto *own = launch->findChild<TFrameAllocated *>();
        ASSERT_TRUE(own);
        ASSERT_NO_FATAL_FAILURE(SelectDriver(BusyDrivers().front()));
        grid = own->JobList;
        typed = [own] { return own->LMDPanelFill1->text(); };
    }
    Settle();
    // A job row, and a digit another row's text begins with in the column
    // clicked.
    const QAbstractItemModel *m = grid->model();
    auto textAt = [&](int r) { return m->index(r, 1).data().toString(); };
    int row = 0;
    QChar digit;
    for (int a = 0; a < m->rowCount() && !row; ++a)
        for (int b = 0; b < m->rowCount() && !row; ++b)
            if (a != b && !textAt(a).isEmpty() && !textAt(b).isEmpty() && textAt(b).at(0).isDigit()) {
                row = a + 1;
                digit = textAt(b).at(0);
            }
    ASSERT_GT(row, 0) << "no two rows with texts, one beginning with a digit";
    ClickRow(grid, row);
    ASSERT_EQ(GridRowOf(grid), row);
    const TJobKey page = PageJob();
    ASSERT_TRUE(page.IsSet());

    QTest::keyClicks(grid, QString(digit) + digit);
    Settle();
    EXPECT_EQ(typed(), QString(digit) + digit) << "the digits did not go to the number";
    EXPECT_EQ(GridRowOf(grid), row) << "a typed digit chose another row";
    EXPECT_EQ(Text(PageJob()), Text(page));
}

INSTANTIATE_TEST_SUITE_P(ListsWithADriverNumber, DemoFloatingListTest,
                         ::testing::Values(TWalkedList::Allocated, TWalkedList::DropBox), &WalkedListName);

// The drop box with a job chosen (the page shows it), as its rows change
// under it: a job above it leaves the box (another workstation completes
// it), the rows are sorted again by a heading click, the chosen job itself
// leaves. The chosen row stays on its job or none is chosen, never the job
// that came to stand at its row; F5 takes the pre-allocation off the page's
// job or off none.
class DemoDropBoxRowsTest : public DemoWalkedListTest
{
};

TEST_F(DemoDropBoxRowsTest, TheDropBoxsChosenRowFollowsItsJobNotItsPlace)
{
    TframeDropBox *box = FilledDropBox();
    ASSERT_TRUE(box);
    auto chosen = [&] {
        const int r = GridRowOf(box->BoxJobs);
        return r > 0 && r <= int(box->joblist.size()) && !box->joblist[size_t(r - 1)].group
            ? box->joblist[size_t(r - 1)].Key()
            : TJobKey{};
    };
    auto jobRows = [&] {
        std::vector<TJobKey> keys;
        for (const SJob &r : box->joblist)
            if (!r.group)
                keys.push_back(r.Key());
        return keys;
    };
    auto rowOf = [&](TJobKey k) { return FindJobRow(box->joblist.Rows(), k.book, k.bday) + 1; };
    auto complete = [&](TJobKey k) {
        ASSERT_TRUE(server->control(QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(k.book).arg(k.bday)));
        ASSERT_TRUE(WaitFor([&] { return rowOf(k) == 0; }));
        Settle();
    };
    enum Change { AboveLeaves, Sorted, ItLeaves };
    const struct {
        Change change;
        const char *name;
    } cases[] = {
        {AboveLeaves, "a job above it leaves the box"},
        {Sorted, "sorted by a heading click"},
        {ItLeaves, "the chosen job leaves the box"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TJobKey> keys = jobRows();
        ASSERT_GE(keys.size(), 3u);
        const TJobKey job = keys[2];
        ClickRow(box->BoxJobs, rowOf(job));
        ASSERT_EQ(Text(chosen()), Text(job));
        ASSERT_EQ(Text(PageJob()), Text(job));
        const int before = GridRowOf(box->BoxJobs);
        switch (c.change) {
        case AboveLeaves:
            complete(keys[0]);
            break;
        case Sorted: {
            // The "Client" heading, with the mouse.
            QHeaderView *header = box->BoxJobs->horizontalHeader();
            const int section = 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
            Settle();
            ASSERT_EQ(box->sortorder, DropBoxOrderOfColumn(section));
            break;
        }
        case ItLeaves:
            complete(job);
            break;
        }
        const TJobKey now = chosen();
        if (c.change == ItLeaves) {
            EXPECT_FALSE(now.IsSet()) << "the box chose " << Text(now) << ", which came to its row";
        } else {
            EXPECT_EQ(Text(now), Text(job)) << "row " << before << " -> " << GridRowOf(box->BoxJobs);
        }
        EXPECT_EQ(Text(PageJob()), Text(job));
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Yes;
        box->BoxJobs->setFocus();
        QTest::keyClick(box->BoxJobs, Qt::Key_F5);
        Settle();
        const QList<TestServer::Logged> sent =
            LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"boxunpreallocate\""));
        if (now.IsSet()) {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(BookOf(sent.front()), job.book) << "F5 acted on another job than the page's";
        } else {
            EXPECT_TRUE(sent.isEmpty()) << "F5 acted on job " << BookOf(sent.front());
        }
    }
}

// The despatcher chose a job in a list, then a job of another list (the
// page shows that one; the first list chooses no row), and comes back to the
// first list with the keyboard and presses "q": no job of its own is queried,
// neither the page's nor the one it chose before (its strip and keys act on
// the row chosen last, and it has none now). Then Down: the list goes on
// from the row it stood on, the row after it opening with the page on its
// job (not its first row). Every list whose chosen job the page shows, docked
// and in a window of its own: the unallocated list, a driver's allocated
// list, All Allocated Work, the completed list and the drop box ("q" is a
// letter none of its keys takes).
class DemoLeftListTest : public DemoWalkedListTest
{
};

TEST_P(DemoLeftListTest, AListThePageLeftQueriesNoJobOfItsOwn)
{
    const TWalkedList list = GetParam();
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    int row = 0;
    for (size_t i = 0; i < w.rows().size() && !row; ++i)
        if (const TListJob *j = w.rows()[i].group ? nullptr : w.rows()[i].JobOf(); j && w.fit(*j))
            row = int(i) + 1;
    ASSERT_GT(row, 0);
    const TJobKey chosen = w.rows()[size_t(row - 1)].Key();
    ClickRow(w.grid, row);
    ASSERT_EQ(Text(PageJob()), Text(chosen));

    // The page given a job of another list of the main window that the list
    // does not show, with the mouse: an unallocated list's (docked or in its
    // own window, whose jobs are the docked one's) from a driver's allocated
    // list, another list's from the unallocated list (the drop box's jobs
    // waiting in a box are there too).
    QWidget *own = w.grid->window();
    if (own != window) {
        ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    }
    auto notShown = [&](const TListJob &j) { return FindJobRow(w.rows(), j.book, j.bday) < 0; };
    if (DockedKin(list) == TWalkedList::Unallocated) {
        ASSERT_NO_FATAL_FAILURE(SelectDriver(BusyDrivers().front()));
        const int other = AllocatedRow([&](const TListJob &j) { return j.time_a > 0 && notShown(j); }, 1);
        ASSERT_GT(other, 0);
        ClickRow(allocated->JobList, other);
    } else {
        const TJobRows &rows = unallocated->unallocatedList.Rows();
        int other = 0;
        for (size_t i = 0; i < rows.size() && !other; ++i)
            if (const TListJob *j = rows[i].group ? nullptr : rows[i].JobOf(); j && notShown(*j))
                other = int(i) + 1;
        ASSERT_GT(other, 0);
        ClickRow(unallocated->JobList, other);
    }
    const TJobKey page = PageJob();
    ASSERT_TRUE(page.IsSet());
    ASSERT_NE(Text(page), Text(chosen));
    ASSERT_FALSE(ChosenOf(w).IsSet()) << "the list keeps " << Text(ChosenOf(w));

    // Back to the first list with the keyboard: "q".
    if (own != window) {
        ASSERT_NO_FATAL_FAILURE(Activate(own));
    }
    w.grid->setFocus(Qt::TabFocusReason);
    Settle();
    ASSERT_TRUE(w.grid->hasFocus());
    int queried = 0;
    ScreenServices.onShowQueryJob = [&](int, int, TQivJob *j, TQuery *) { queried = j ? j->book : -1; };
    QTest::keyClick(w.grid, 'q');
    Settle();
    EXPECT_EQ(queried, 0) << "\"q\" queried a job the list does not show (page " << Text(page) << ", chosen before "
                          << Text(chosen) << ")";
    EXPECT_EQ(Text(PageJob()), Text(page));

    ASSERT_LT(row, int(w.rows().size())) << "no row after the one chosen";
    const SJob after = w.rows()[size_t(row)];
    QTest::keyClick(w.grid, Qt::Key_Down);
    Settle();
    EXPECT_EQ(GridRowOf(w.grid), row + 1) << "Down did not go on from the row the list stood on";
    if (!after.group) {
        EXPECT_EQ(Text(ChosenOf(w)), Text(after.Key()));
        EXPECT_EQ(Text(PageJob()), Text(after.Key())) << "the page did not follow Down";
        if (w.strip) {
            EXPECT_TRUE(w.strip->isVisible());
            EXPECT_EQ(Text(w.stripJob()), Text(after.Key()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryListThePageFollows, DemoLeftListTest,
                         ::testing::Values(TWalkedList::Unallocated, TWalkedList::Allocated,
                                           TWalkedList::AllAllocated, TWalkedList::Completed, TWalkedList::DropBox,
                                           TWalkedList::UnallocatedWindow, TWalkedList::AllocatedWindow,
                                           TWalkedList::HubWork),
                         &WalkedListName);

} // namespace

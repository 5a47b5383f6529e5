// The job a list has chosen, its row's action strip and the job the page
// shows, on the demo layout with every frame of the program, as the
// despatcher walks the demo: a Dark Mode switch with a completed job on the
// page, a job dragged with the mouse from the unallocated list onto a driver,
// a job picked in the job search that stands in a driver's list, and pushed
// changes of the chosen job (its row moved, the job gone). Whatever happens,
// the list that took the despatcher's choice has that job chosen (or none),
// a strip stands under the row it acts on, acts on the job the page shows
// (checked on the server), and a theme switch changes no selection.
#include "DemoChosenRowFixture.h"

#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

// With a completed job on the page (found with the job search) and a
// driver's allocated list chosen a row before (the completed job's own
// driver's, or another's), the despatcher comes back to the main window and
// switches to Dark Mode with the Tools menu, and back: no list chooses
// another row or opens a strip, the page keeps its job.
class DemoThemeSwitchTest : public DemoChosenRowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DemoThemeSwitchTest, AThemeSwitchWithACompletedJobOnThePageChangesNoSelection)
{
    const bool sameDriver = GetParam();
    const std::vector<int> busy = BusyDrivers();
    ASSERT_GE(busy.size(), 2u);
    // A completed job of a driver who still has allocated work.
    int completed = 0, owner = 0;
    for (const auto &r : JobListHandler->_completedJobList)
        if (r->drno > 0 && std::find(busy.begin(), busy.end(), r->drno) != busy.end() && !Active(r->book)) {
            completed = r->book;
            owner = r->drno;
            break;
        }
    ASSERT_GT(completed, 0);
    // The despatcher works in a driver's list: a row a few down chosen.
    const int worked = sameDriver ? owner : busy[0] != owner ? busy[0] : busy[1];
    ASSERT_NO_FATAL_FAILURE(SelectDriver(worked));
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 3);
    ASSERT_GT(row, 0);
    ClickRow(allocated->JobList, row);
    ASSERT_TRUE(allocated->ToolbarShown());
    ExpectAllocatedAgrees("a row clicked");

    ASSERT_NO_FATAL_FAILURE(SearchAndClick(completed));
    // The search chose the completed job, which no list holds: none keeps
    // another job chosen beside it.
    EXPECT_FALSE(AllocatedState().chosen.IsSet()) << Text(AllocatedState());
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    EXPECT_EQ(allocated->currentDriver, owner);
    EXPECT_EQ(window->selectedBook, completed);
    EXPECT_EQ(details->currentBook, completed);
    ExpectAllocatedAgrees("back in the main window");
    const TListState before = AllocatedState(), unallocBefore = UnallocatedState();
    const TJobKey page = PageJob();
    // The completed job is in no list: none has a job chosen beside it.
    EXPECT_FALSE(before.chosen.IsSet()) << Text(before);
    EXPECT_FALSE(unallocBefore.chosen.IsSet()) << Text(unallocBefore);

    for (int theme : {0, 1}) {
        SCOPED_TRACE(theme == 0 ? "to Dark Mode" : "back to Classic");
        ASSERT_NO_FATAL_FAILURE(SwitchThemeWithTheMouse());
        ASSERT_EQ(CurrentTheme, theme);
        EXPECT_EQ(Text(PageJob()), Text(page));
        EXPECT_EQ(details->currentBook, page.book);
        EXPECT_EQ(Text(AllocatedState()), Text(before));
        EXPECT_EQ(Text(UnallocatedState()), Text(unallocBefore));
        ExpectAllocatedAgrees("after the switch");
        ExpectUnallocatedAgrees("after the switch");
    }
}

INSTANTIATE_TEST_SUITE_P(CompletedJobsDriver, DemoThemeSwitchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "TheListsOwnDriver" : "AnotherDriver");
                         });

// Job Search picks a job a few rows down a driver's list (1031 in driver
// 12's on the demo) while another driver's list was shown with a row opened:
// the page shows it, the list has its row chosen and opened with the strip
// in it, covering no other row, and the strip's POD gives that job (the
// page's) its proof of delivery on the server.
TEST_F(DemoChosenRowTest, AJobSearchedHasItsRowChosenWithTheStripUnderIt)
{
    // 1031 of driver 12 when the demo day has it so; else a job a few rows
    // down the busiest driver's list.
    const std::vector<int> busy = BusyDrivers();
    ASSERT_GE(busy.size(), 2u);
    int book = 0, driver = 0;
    if (const TListJob *j = Active(1031); j && j->drno > 0 && j->time_a > 0 && j->boxstat.str() != QLatin1String("B")
                                          && std::find(busy.begin(), busy.end(), j->drno) != busy.end()) {
        book = 1031;
        driver = j->drno;
    } else {
        driver = busy[0];
        ASSERT_NO_FATAL_FAILURE(SelectDriver(driver));
        const int r = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 3);
        ASSERT_GT(r, 0);
        book = allocated->RowAt(r)->book;
    }
    const int other = busy[0] != driver ? busy[0] : busy[1];
    ASSERT_NO_FATAL_FAILURE(SelectDriver(other));
    const int opened = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 2);
    ASSERT_GT(opened, 0);
    ClickRow(allocated->JobList, opened);
    ASSERT_TRUE(allocated->ToolbarShown());

    ASSERT_NO_FATAL_FAILURE(SearchAndClick(book));
    const int bday = Active(book)->bday;
    auto expectOnTheJob = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(allocated->currentDriver, driver);
        EXPECT_EQ(window->selectedBook, book);
        EXPECT_EQ(details->currentBook, book);
        EXPECT_EQ(Text(AllocatedState().chosen), Text(TJobKey{book, bday}));
        EXPECT_TRUE(allocated->ToolbarShown());
        // The chosen row opens as a click opens it, the strip inside it.
        const int row = allocated->CurrentGridRow();
        EXPECT_EQ(allocated->JobList->rowHeight(row - 1), ExpandedRowHeight);
        ExpectAllocatedAgrees(when);
    };
    expectOnTheJob("the search's click");
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    expectOnTheJob("back in the main window");
    ExpectReadable(window, QStringLiteral("chosen_row_job_search"));
    expectOnTheJob("after the readability check");

    // The strip's POD, with the mouse: the page's job gets it.
    QToolButton *pod = allocated->UseOldIcons->isChecked() ? allocated->SpeedButton13 : allocated->SpeedButton4;
    ASSERT_TRUE(pod->isVisible());
    QTest::mouseClick(pod, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("\"pod\"")).isEmpty(); }));
    const QList<TestServer::Logged> pods = LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("\"pod\""));
    ASSERT_EQ(pods.size(), 1);
    EXPECT_EQ(RequestAttr(pods.front().text, QStringLiteral("/qiv/job"), QStringLiteral("book")).toInt(), book);
    // Stored with that job, and with no other.
    const QList<QStringList> stored =
        server->query(QStringLiteral("SELECT book FROM jobextras WHERE xml LIKE '%podname=\"A RECEIVER\"%'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front().value(0).toInt(), book);
}

// The despatcher reads an allocated job, then drags a job of the
// unallocated list onto a driver with the mouse (1010 onto driver 20 on the
// demo; here an unallocated job with another job after it, onto a driver the
// allocation rules let through). Once the job is allocated and pushed, the
// list it was dragged from chooses no other job behind the page's back: the
// page and every open strip agree.
TEST_F(DemoChosenRowTest, ADraggedJobLeavesThePageAndTheChosenRowsAgreeing)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_GE(busy.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 2);
    ASSERT_GT(row, 0);
    ClickRow(allocated->JobList, row);
    ASSERT_TRUE(allocated->ToolbarShown());

    const int target = busy[1];
    TJobKey dragged;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    ASSERT_NO_FATAL_FAILURE(DragOntoDriver(target, dragged));
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = Active(dragged.book);
        return j && j->drno == target && j->time_a > 0;
    })) << answers.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return unallocated->unallocatedList.IndexOf(dragged.book, dragged.bday) < 0; }));
    Settle();
    // The list the job came from took the despatcher's choice last: no job
    // took the dragged job's place there; the page keeps the job, allocated.
    const TListState u = UnallocatedState();
    EXPECT_FALSE(u.chosen.IsSet()) << "the unallocated list chose another job than the page's: " << Text(u);
    EXPECT_FALSE(u.strip);
    EXPECT_EQ(Text(PageJob()), Text(dragged));
    EXPECT_EQ(details->currentBook, window->selectedBook);
    ExpectEveryListAgrees("after the drag");
}

// The drop refused: by the server's pre-allocation, or by its allocation
// once the job is pre-allocated (each refusal said in a box). The job stays
// on the page; every list has it chosen or none, and no strip stands on
// another job.
TEST_F(DemoChosenRowTest, ARefusedDropLeavesThePageAndTheChosenRowsAgreeing)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_GE(busy.size(), 2u);
    const struct {
        const char *command;
        const char *name;
    } cases[] = {
        {"preallocate", "the pre-allocation refused"},
        {"confirm", "the allocation refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
        const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 2);
        ASSERT_GT(row, 0);
        ClickRow(allocated->JobList, row);
        ASSERT_TRUE(allocated->ToolbarShown());
        ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"job\" command=\"%1\" reason=\"Driver is off\"/>")
                                        .arg(QLatin1String(c.command))));
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Yes;
        const int target = busy[1];
        TJobKey dragged;
        ASSERT_NO_FATAL_FAILURE(DragOntoDriver(target, dragged));
        ASSERT_TRUE(WaitFor([&] { return answers.texts().join(QLatin1Char('|')).contains(QLatin1String("Driver is off")); }))
            << answers.texts().join(QLatin1Char('|')).toStdString();
        // The pushed lists caught up with whatever the server did.
        ASSERT_TRUE(WaitFor([&] {
            const TListJob *j = Active(dragged.book);
            return j && (QLatin1String(c.command) == QLatin1String("preallocate") || j->drno == target);
        }));
        Settle();
        const TListJob *j = Active(dragged.book);
        ASSERT_TRUE(j);
        EXPECT_FALSE(j->time_a > 0) << "refused, yet allocated";
        EXPECT_EQ(Text(PageJob()), Text(dragged));
        ExpectEveryListAgrees("after the refused drop");
    }
}

// Pushed changes of the job the page shows, chosen in a driver's list with
// its strip open: its row moved by a new ready time (the choice and the strip
// go with it), then the job completed by its driver. With the focus in the
// list the despatcher works down it: the row above is chosen and the page
// shows it; with the focus elsewhere the page keeps the job and the list
// chooses no other.
TEST_F(DemoChosenRowTest, PushedChangesOfTheChosenJobKeepThePageAndTheListAgreeing)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focus in the list" : "focus elsewhere");
        const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0 && j.time_c == 0; }, 3);
        ASSERT_GT(row, 0);
        ClickRow(allocated->JobList, row);
        ASSERT_TRUE(allocated->ToolbarShown());
        const TJobKey job = allocated->RowAt(row)->Key();
        ASSERT_EQ(Text(PageJob()), Text(job));

        // Its ready time an hour earlier than the list's first: its row moves up.
        TDateTime earliest = ServerNow();
        for (const SJob &s : allocated->ShownRows())
            if (const TListJob *j = s.group ? nullptr : s.JobOf())
                earliest = std::min(earliest, j->time);
        const QString ready = DateTimeToAttr(earliest - 1.0 / 24);
        ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" ready=\"%3\"/>")
                                        .arg(job.book)
                                        .arg(job.bday)
                                        .arg(ready)));
        ASSERT_TRUE(WaitFor([&] {
            const SJob *s = allocated->GetCurrentJob();
            return s && s->Key() == job && allocated->CurrentGridRow() < row;
        })) << "chosen " << Text(AllocatedState());
        Settle();
        EXPECT_EQ(Text(PageJob()), Text(job));
        EXPECT_TRUE(allocated->ToolbarShown());
        ExpectAllocatedAgrees("its row moved");

        if (!focused) {
            details->Edit1->setFocus();
            QCoreApplication::processEvents();
            ASSERT_FALSE(allocated->JobList->hasFocus());
        }
        ASSERT_TRUE(server->control(
            QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(job.book).arg(job.bday)));
        ASSERT_TRUE(WaitFor([&] { return FindJobRow(allocated->ShownRows(), job.book, job.bday) < 0; }));
        Settle();
        const TListState s = AllocatedState();
        if (focused) {
            EXPECT_TRUE(s.chosen.IsSet());
            EXPECT_EQ(Text(s.chosen), Text(PageJob()));
        } else {
            EXPECT_EQ(Text(PageJob()), Text(job)) << "the page keeps the completed job";
            EXPECT_FALSE(s.chosen.IsSet()) << "the list chose another job than the page's";
            EXPECT_FALSE(s.strip);
        }
        EXPECT_EQ(details->currentBook, window->selectedBook);
        ExpectAllocatedAgrees("the job completed");
    }
}

// A change of the drivers shown (a driver coming or going) fills the
// allocated list again: no choice of the despatcher's, it moves neither the
// page nor the list's chosen row and strip, whichever list took the choice.
TEST_F(DemoChosenRowTest, AChangeOfTheDriversShownMovesNeitherThePageNorTheChoice)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 3);
    ASSERT_GT(row, 0);
    ClickRow(allocated->JobList, row);
    ASSERT_TRUE(allocated->ToolbarShown());
    const TListState chosen = AllocatedState();
    ASSERT_EQ(Text(chosen.chosen), Text(PageJob()));
    int drivers = window->lastDriverCount;
    window->RefreshAvailableDrivers(++drivers);
    Settle();
    EXPECT_EQ(Text(PageJob()), Text(chosen.chosen));
    EXPECT_EQ(Text(AllocatedState()), Text(chosen));
    ExpectAllocatedAgrees("the allocated list's job on the page");

    // The page's job chosen in the unallocated list.
    const TJobRows &rows = unallocated->unallocatedList.Rows();
    int from = 0;
    for (size_t i = 0; i < rows.size() && !from; ++i)
        if (!rows[i].group && rows[i].JobOf())
            from = int(i) + 1;
    ASSERT_GT(from, 0);
    ClickRow(unallocated->JobList, from);
    const TJobKey page = PageJob();
    ASSERT_EQ(Text(UnallocatedState().chosen), Text(page));
    window->RefreshAvailableDrivers(++drivers);
    Settle();
    EXPECT_EQ(Text(PageJob()), Text(page));
    EXPECT_EQ(details->currentBook, page.book);
    EXPECT_EQ(Text(UnallocatedState().chosen), Text(page));
    ExpectUnallocatedAgrees("the unallocated list's job on the page");
    ExpectAllocatedAgrees("the unallocated list's job on the page");
}

// The all-drivers list open in its own window as well: the job search's job
// has its row chosen and opened there too, the strip in it, and the page
// shows it.
TEST_F(DemoChosenRowTest, TheAllDriversListOpensTheSearchedJobsRowWithTheStripInIt)
{
    TFLaunch *launch = window->OpenFloatingWindow(9, false);
    ASSERT_TRUE(launch);
    auto *all = launch->findChild<TFrameAllAllocated *>();
    ASSERT_TRUE(all);
    Settle();
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    const int r = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 3);
    ASSERT_GT(r, 0);
    const TJobKey job = allocated->RowAt(r)->Key();
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy.size() > 1 ? busy[1] : 0));
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(job.book));
    EXPECT_EQ(Text(PageJob()), Text(job));
    const SJob *s = all->GetCurrentJob();
    ASSERT_TRUE(s && !s->group);
    EXPECT_EQ(Text(s->Key()), Text(job));
    ASSERT_TRUE(all->ToolbarShown());
    EXPECT_EQ(all->JobList->rowHeight(all->CurrentGridRow() - 1), ExpandedRowHeight);
    ExpectStripUnderRow(all->JobList, all->ControlPanel, all->CurrentGridRow(), all->defaultRowHeight,
                        "the all-drivers list");
    EXPECT_EQ(Text(TJobKey{all->lastBook, all->lastBday}), Text(job));
    ExpectAllocatedAgrees("the driver's list");
    launch->close();
    QCoreApplication::processEvents();
}

// The despatcher chose a job in the allocated list, then one in the
// unallocated list (the page shows that one), and moves the focus back to
// the allocated list with the keyboard: it opens no strip over the job it
// chose before, and its keys act on no job the page does not show (F3
// completes nothing).
TEST_F(DemoChosenRowTest, TheFocusComingBackActsOnNoJobThePageDoesNotShow)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 2);
    ASSERT_GT(row, 0);
    ClickRow(allocated->JobList, row);
    ASSERT_TRUE(allocated->ToolbarShown());
    const TJobRows &rows = unallocated->unallocatedList.Rows();
    int from = 0;
    for (size_t i = 0; i < rows.size() && !from; ++i)
        if (!rows[i].group && rows[i].JobOf())
            from = int(i) + 1;
    ASSERT_GT(from, 0);
    ClickRow(unallocated->JobList, from);
    ASSERT_FALSE(allocated->ToolbarShown());
    const TJobKey page = PageJob();
    ASSERT_EQ(Text(UnallocatedState().chosen), Text(page));

    allocated->JobList->setFocus(Qt::TabFocusReason);
    Settle();
    ASSERT_TRUE(allocated->JobList->hasFocus());
    EXPECT_EQ(Text(PageJob()), Text(page));
    EXPECT_FALSE(allocated->ToolbarShown()) << Text(AllocatedState());
    EXPECT_FALSE(AllocatedState().chosen.IsSet()) << Text(AllocatedState());
    ExpectAllocatedAgrees("the focus back in the allocated list");
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    QTest::keyClick(allocated->JobList, Qt::Key_F3);
    Settle();
    EXPECT_TRUE(LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"complete\"")).isEmpty());
}

// The despatcher clicks a row of a driver's completed work with the
// mouse (the job on the page, its row opened), then: another job of the
// driver is completed while the list has the focus (the page shows the new
// completed job, as a new row shown to the focused list), or while the focus
// is elsewhere (the page keeps the job); the job search picks a job the list
// does not hold; the list is sorted again by a heading click. The
// list's chosen row is the page's job or none, and a kept choice keeps its
// row opened; never the job that came to stand at its row.
TEST_F(DemoCompletedListTest, TheCompletedListsChosenRowFollowsItsJobNotItsPlace)
{
    completed = window->findChild<TFrameCompleted *>();
    ASSERT_TRUE(completed);
    // A driver with completed work and allocated jobs to complete.
    std::map<int, int> done, open;
    for (const auto &r : JobListHandler->_completedJobList)
        if (r->drno > 0)
            ++done[r->drno];
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_a > 0 && r->time_c == 0)
            ++open[r->drno];
    int driver = 0;
    for (auto [d, n] : done)
        if (n >= 3 && open[d] >= 2 && (!driver || n > done[driver]))
            driver = d;
    ASSERT_GT(driver, 0);
    ASSERT_NO_FATAL_FAILURE(SelectDriver(driver));
    ASSERT_EQ(completed->currentDriver, driver);
    ASSERT_GE(int(completed->allocatedList.size()), 3);

    enum Change { CompletedFocused, CompletedElsewhere, HeadingSort, SearchedElsewhere };
    const struct {
        Change change;
        const char *name;
    } cases[] = {
        {CompletedFocused, "a job completed, the focus in the list"},
        {CompletedElsewhere, "a job completed, the focus elsewhere"},
        {SearchedElsewhere, "the job search picks a job the list does not hold"},
        {HeadingSort, "sorted by a heading click"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last row; for the sort the first, which a client's group
        // heading takes whatever clients the demo's day (made around the hour
        // the test runs at) gives the driver.
        const int picked = c.change == HeadingSort ? 1 : int(completed->allocatedList.size());
        ClickRow(completed->JobList, picked);
        const TJobKey clicked = completed->allocatedList[size_t(picked - 1)].Key();
        ASSERT_TRUE(clicked.IsSet());
        ASSERT_EQ(Text(PageJob()), Text(clicked));
        ASSERT_EQ(Text(CompletedChosen()), Text(clicked));
        ASSERT_EQ(completed->JobList->rowHeight(picked - 1), ExpandedRowHeight);
        // The page's job kept: its row stays chosen and opened wherever it
        // stands now.
        auto expectKept = [&] {
            EXPECT_EQ(Text(PageJob()), Text(clicked));
            EXPECT_EQ(Text(CompletedChosen()), Text(clicked));
            const int now = CompletedRow(clicked);
            ASSERT_GT(now, 0);
            EXPECT_EQ(completed->JobList->rowHeight(now - 1), ExpandedRowHeight);
            EXPECT_EQ(completed->oldUnallocRow, now);
        };
        switch (c.change) {
        case CompletedFocused:
        case CompletedElsewhere: {
            if (c.change == CompletedElsewhere) {
                details->Edit1->setFocus();
                QCoreApplication::processEvents();
            }
            ASSERT_EQ(completed->JobList->hasFocus(), c.change == CompletedFocused);
            TJobKey job;
            for (const auto &r : JobListHandler->_activeJobList)
                if (r->drno == driver && r->time_a > 0 && r->time_c == 0) {
                    job = {r->book, r->bday};
                    break;
                }
            ASSERT_TRUE(job.IsSet());
            ASSERT_TRUE(server->control(
                QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(job.book).arg(job.bday)));
            ASSERT_TRUE(WaitFor([&] { return completed->allocatedList.IndexOf(job.book, job.bday) >= 0; }));
            Settle();
            if (c.change == CompletedFocused) {
                // The new row shown to the focused list: the page and the
                // chosen row on it.
                EXPECT_EQ(Text(PageJob()), Text(job));
                EXPECT_EQ(Text(CompletedChosen()), Text(job));
            } else {
                expectKept();
            }
            break;
        }
        case HeadingSort: {
            // "Client", with the mouse (the rows grouped by client).
            QHeaderView *header = completed->JobList->horizontalHeader();
            int section = -1;
            for (int i = 0; i < completed->model->columnCount(); ++i)
                if (completed->model->ColumnId(i) == 3)
                    section = i;
            ASSERT_GE(section, 0);
            const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            Settle();
            ASSERT_EQ(completed->sortorder, CompletedHeadingKey(3));
            ASSERT_NE(CompletedRow(clicked), picked) << "the job's row did not move";
            expectKept();
            break;
        }
        case SearchedElsewhere: {
            const int r = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 1);
            ASSERT_GT(r, 0);
            const TJobKey other = allocated->RowAt(r)->Key();
            ASSERT_NO_FATAL_FAILURE(SearchAndClick(other.book));
            ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
            EXPECT_EQ(Text(PageJob()), Text(other));
            EXPECT_FALSE(CompletedChosen().IsSet()) << "the completed list keeps " << Text(CompletedChosen());
            // The driver's list again for the next case.
            ASSERT_NO_FATAL_FAILURE(SelectDriver(driver));
            break;
        }
        }
    }
}

// The despatcher clicks a row of a list with the mouse and presses Down:
// the next row is chosen, the page shows its job (the page's request names
// it on the server), an open strip stands under it, and the list's keys and
// strip act on it, as the server hears. Every list of the work: the
// unallocated list (which always followed its keys), a driver's allocated
// list, All Allocated Work in its own window, the completed list, the drop
// box, the allocated list of the driver details window (no page there: its
// strip and keys act on its chosen row), and Unallocated Work, Allocated
// Work and Hub Work in windows of their own, as docked.
TEST_P(DemoWalkedListTest, DownMovesThePageAndTheStripAndTheKeysActOnTheChosenRow)
{
    const TWalkedList list = GetParam();
    TFrameAllocated::lastF3Book = 0;
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    // A row whose next row is a job too, both jobs its keys act on.
    const int row = RowAbove(w, w.fit);
    ASSERT_GT(row, 0) << "no two jobs in a row: " << RowsText(w);
    const TJobKey clicked = w.rows()[size_t(row - 1)].Key(), next = w.rows()[size_t(row)].Key();
    ClickRow(w.grid, row);
    ASSERT_EQ(Text(ChosenOf(w)), Text(clicked));
    if (w.page) {
        ASSERT_EQ(Text(PageJob()), Text(clicked));
    }
    if (w.strip) {
        ASSERT_TRUE(w.strip->isVisible());
        ASSERT_EQ(Text(w.stripJob()), Text(clicked));
    }

    server->clearRequests();
    QTest::keyClick(w.grid, Qt::Key_Down);
    Settle();
    ASSERT_EQ(Text(ChosenOf(w)), Text(next)) << "Down chose the next row";
    if (w.page) {
        EXPECT_EQ(Text(PageJob()), Text(next)) << "the page shows another job than the chosen row's";
        EXPECT_EQ(details->currentBook, next.book);
        const QList<TestServer::Logged> asked =
            LoggedHolding(*server, QStringLiteral("booking"), QStringLiteral("command=\"STATUS\""));
        EXPECT_FALSE(asked.isEmpty()) << "the page asked for no job";
        if (!asked.isEmpty()) {
            EXPECT_EQ(RequestAttr(asked.last().text, QStringLiteral("/qiv/booking"), QStringLiteral("book")).toInt(),
                      next.book);
        }
    }
    if (w.strip) {
        EXPECT_TRUE(w.strip->isVisible());
        EXPECT_EQ(Text(w.stripJob()), Text(next)) << "the strip acts on another job than the chosen row's";
        ExpectStripUnderRow(w.grid, w.strip, GridRowOf(w.grid), w.rowHeight, "after Down");
    }

    // The keys and the strip, as the server hears them.
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    switch (DockedKin(list)) {
    case TWalkedList::Unallocated: {
        int timed = 0;
        ScreenServices.onChangeReadyTimeV2 = [&](int, int, TListJob *j) { timed = j ? j->book : -1; };
        auto *own = qobject_cast<TFrameUnallocated *>(w.frame);
        ASSERT_TRUE(own && own->btnChangeTime->isVisible());
        QTest::mouseClick(own->btnChangeTime, Qt::LeftButton);
        EXPECT_EQ(timed, next.book) << "the strip's ready time";
        QTest::keyClick(w.grid, Qt::Key_F5);
        EXPECT_EQ(BookSent(QStringLiteral("despatch"), QStringLiteral("command=\"deallocate\"")), next.book)
            << "F5";
        break;
    }
    case TWalkedList::Allocated:
    case TWalkedList::AllAllocated:
    case TWalkedList::DriverDetails: {
        // The strip's POD, then F3.
        const QList<QToolButton *> pods = w.strip->findChildren<QToolButton *>();
        QToolButton *pod = nullptr;
        for (QToolButton *b : pods)
            if (b->isVisible() && b->toolTip() == QLatin1String("Add Job POD"))
                pod = b;
        ASSERT_TRUE(pod);
        QTest::mouseClick(pod, Qt::LeftButton);
        EXPECT_EQ(BookSent(QStringLiteral("despatch"), QStringLiteral("\"pod\"")), next.book) << "the strip's POD";
        Settle();
        QTest::keyClick(w.grid, Qt::Key_F3);
        EXPECT_EQ(BookSent(QStringLiteral("despatch"), QStringLiteral("command=\"complete\"")), next.book) << "F3";
        break;
    }
    case TWalkedList::Completed: {
        int queried = 0;
        ScreenServices.onShowQueryJob = [&](int, int, TQivJob *j, TQuery *) { queried = j ? j->book : -1; };
        QTest::keyClick(w.grid, 'q');
        EXPECT_EQ(queried, next.book) << "q";
        break;
    }
    case TWalkedList::DropBox:
        QTest::keyClick(w.grid, Qt::Key_F5);
        EXPECT_EQ(BookSent(QStringLiteral("despatch"), QStringLiteral("command=\"boxunpreallocate\"")), next.book)
            << "F5";
        break;
    default:
        ADD_FAILURE() << "a list in its own window is walked as its docked kin";
        break;
    }
    ExpectReadable(w.grid->window(), QStringLiteral("walked_list_%1").arg(int(list)));
}

INSTANTIATE_TEST_SUITE_P(EveryList, DemoWalkedListTest, ::testing::ValuesIn(EveryWalkedList),
                         &WalkedListName);

// The strips of the main window's lists: at most one open, and that one on
// the page's job. The despatcher opens a row of the unallocated list, then
// one of a driver's allocated list, then the unallocated list's again, then
// picks a job of another list with the job search, and leaves the list for
// the page's own boxes.
TEST_F(DemoChosenRowTest, AtMostOneStripIsOpenAndOnThePagesJob)
{
    auto expectOneStrip = [&](const char *when) {
        SCOPED_TRACE(when);
        const TListState a = AllocatedState(), u = UnallocatedState();
        EXPECT_FALSE(a.strip && u.strip) << "two strips: " << Text(a) << " and " << Text(u);
        ExpectAllocatedAgrees(when);
        ExpectUnallocatedAgrees(when);
    };
    const std::vector<int> busy = BusyDrivers();
    ASSERT_GE(busy.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    int from = 0;
    {
        const TJobRows &rows = unallocated->unallocatedList.Rows();
        for (size_t i = 0; i < rows.size() && !from; ++i)
            if (!rows[i].group && rows[i].JobOf())
                from = int(i) + 1;
    }
    ASSERT_GT(from, 0);
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 2);
    ASSERT_GT(row, 0);

    ClickRow(unallocated->JobList, from);
    ASSERT_TRUE(UnallocatedState().strip);
    ClickRow(allocated->JobList, row);
    ASSERT_TRUE(AllocatedState().strip);
    EXPECT_FALSE(UnallocatedState().strip) << "the unallocated list's strip stays open on "
                                           << Text(UnallocatedState().stripJob);
    expectOneStrip("an allocated row opened after an unallocated one");

    ClickRow(unallocated->JobList, from);
    ASSERT_TRUE(UnallocatedState().strip);
    expectOneStrip("the unallocated row opened again");

    // The job search picks a job of another driver's list: the page shows
    // it, the unallocated list's strip closes.
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[1]));
    const int other = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 1);
    ASSERT_GT(other, 0);
    const TJobKey searched = allocated->RowAt(other)->Key();
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    ClickRow(unallocated->JobList, from);
    ASSERT_TRUE(UnallocatedState().strip);
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(searched.book));
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    EXPECT_EQ(Text(PageJob()), Text(searched));
    EXPECT_FALSE(UnallocatedState().strip) << "the unallocated list's strip stays open on "
                                           << Text(UnallocatedState().stripJob) << " beside the page's "
                                           << Text(PageJob());
    expectOneStrip("a job picked in the job search");

    // The unallocated list left for the page's job number box: its strip
    // closes with the focus.
    ClickRow(unallocated->JobList, from);
    ASSERT_TRUE(UnallocatedState().strip);
    details->Edit1->setFocus();
    Settle();
    EXPECT_FALSE(UnallocatedState().strip) << "the list lost the focus, its strip stays";
    expectOneStrip("the focus in the page's box");
    ExpectReadable(window, QStringLiteral("chosen_row_one_strip"));
}

// The driver list shows the driver whose work the allocated list shows, in
// all its views, however the allocated list came to show him: a click on his
// button, F8 in the allocated list (the next driver), the job search picking
// a job of another driver, or a job without a driver (the allocated list
// shows no driver: the driver list marks none). The mark stays through the
// driver list's own refresh.
TEST_F(DemoChosenRowTest, TheDriverListShowsTheAllocatedListsDriver)
{
    const QColor marked = ThemeColour(104);  // a marked button's face
    auto expectShows = [&](const char *when) {
        SCOPED_TRACE(when);
        const int drno = allocated->currentDriver;
        int buttons = 0;
        for (TDriverButton *b : drivers->findChildren<TDriverButton *>()) {
            if (!b->isVisible() || b->underMouse())
                continue;  // a button under the mouse shows that
            ++buttons;
            EXPECT_EQ(b->face == marked, drno > 0 && b->Tag == drno)
                << "driver " << b->Tag << "'s button, the allocated list showing driver " << drno;
        }
        EXPECT_GT(buttons, 0);
        // The detailed and the list views mark the entry `selected`.
        const int s = drivers->selected;
        const TdriverDetails *d = s >= 0 && s < int(drivers->drivers.size()) ? drivers->drivers[size_t(s)]->drv : nullptr;
        EXPECT_EQ(d ? d->drNumber : 0, drno) << "the driver list's entry marked";
    };
    auto afterARefresh = [&](const char *when) {
        const int passes = drivers->RefreshCount;
        window->RefreshAvailableDrivers(window->lastDriverCount);
        ASSERT_TRUE(WaitFor([&] { return drivers->RefreshCount > passes; }));
        Settle();
        expectShows(when);
    };
    const std::vector<int> busy = BusyDrivers();
    ASSERT_GE(busy.size(), 2u);

    // A click on a driver's button.
    TDriverButton *button = ShownDriverButton(busy[0]);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseMove(allocated->JobList->viewport(), QPoint(4, 4));
    Settle();
    ASSERT_EQ(allocated->currentDriver, busy[0]);
    expectShows("his button clicked");
    ASSERT_NO_FATAL_FAILURE(afterARefresh("his button clicked, the driver list refreshed"));

    // F8 in the allocated list: the next driver.
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 1);
    ASSERT_GT(row, 0);
    ClickRow(allocated->JobList, row);
    QTest::keyClick(allocated->JobList, Qt::Key_F8);
    Settle();
    ASSERT_NE(allocated->currentDriver, busy[0]) << "F8 showed no other driver";
    expectShows("F8");
    ASSERT_NO_FATAL_FAILURE(afterARefresh("F8, the driver list refreshed"));

    // The job search: a job of another driver, then a job without one.
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[1]));
    const int other = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 1);
    ASSERT_GT(other, 0);
    const int searched = allocated->RowAt(other)->book;
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(searched));
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    ASSERT_EQ(allocated->currentDriver, busy[1]);
    expectShows("a job of another driver searched");
    int unallocated = 0;
    for (const SJob &r : this->unallocated->unallocatedList.Rows())
        if (const TListJob *j = r.group ? nullptr : r.JobOf(); j && j->drno <= 0 && !unallocated)
            unallocated = j->book;
    ASSERT_GT(unallocated, 0);
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(unallocated));
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    ASSERT_EQ(allocated->currentDriver, 0) << "the allocated list shows a driver for a job without one";
    expectShows("a job without a driver searched");
    ASSERT_NO_FATAL_FAILURE(afterARefresh("a job without a driver searched, the driver list refreshed"));
    ExpectReadable(window, QStringLiteral("driver_list_shows_the_allocated_driver"));
}

// Job 1010 waits in the drop box without a driver, so the unallocated list
// shows it too. The despatcher drags it from the unallocated list onto a
// driver with the mouse and answers Yes to the driver hours warning: the
// driver has the job on the server (allocated, out of the box), and every
// list shows that: the driver's allocated list has its row, the drop box and
// the unallocated list have none. The allocated list's heading counts the
// job rows it shows (one of the driver's jobs finished on his device among
// them).
class DemoDropOnDriverTest : public DemoWalkTest
{
};

TEST_F(DemoDropOnDriverTest, ABoxJobDroppedOnADriverShowsInHisListAndLeavesTheBox)
{
    TframeDropBox *box = FilledDropBox();
    ASSERT_TRUE(box);
    const TListJob *waiting = Active(1010);
    ASSERT_TRUE(waiting && waiting->drno <= 0 && waiting->boxstat.str() == QLatin1String("B"));
    const int bday = waiting->bday;
    ASSERT_GE(box->joblist.IndexOf(1010, bday), 0) << "1010 is not in the drop box";
    ASSERT_GE(unallocated->unallocatedList.IndexOf(1010, bday), 0) << "1010 is not in the unallocated list";

    // A driver with work. One of his jobs, picked up an hour ago, finished
    // on his device: a row of his list all the same. Started so, and his
    // hours past the site's limit, the hours check warns of him.
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    const int target = busy[0];
    ASSERT_NO_FATAL_FAILURE(SelectDriver(target));
    const int finished = AllocatedRow([](const TListJob &j) { return j.time_a > 0 && j.mobstat != QLatin1Char('F'); });
    ASSERT_GT(finished, 0);
    const TJobKey done = allocated->RowAt(finished)->Key();
    ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" mstat=\"F\" timep=\"%3\"/>")
                                    .arg(done.book)
                                    .arg(done.bday)
                                    .arg(DateTimeToAttr(ServerNow() - 1.0 / 24))));
    ASSERT_TRUE(WaitFor([&] { return Active(done.book) && Active(done.book)->mobstat == QLatin1Char('F'); }));
    Settle();
    ASSERT_NE(DriverStartTimes[size_t(target)], 0) << "driver " << target << " has not started";
    ASSERT_TRUE(server->control(QStringLiteral("<drhours drno=\"%1\" mins=\"%2\" started=\"none\"/>")
                                    .arg(target)
                                    .arg(PrefCheckMinutesOnAllocation)));

    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    TJobKey dragged;
    ASSERT_NO_FATAL_FAILURE(DragOntoDriver(target, dragged));
    ASSERT_EQ(dragged.book, 1010);
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = Active(1010);
        return j && j->drno == target && j->time_a > 0;
    })) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(answers.texts().join(QLatin1Char('|')).contains(QLatin1String("hours available")))
        << "no hours warning: " << answers.texts().join(QLatin1Char('|')).toStdString();
    // What the server holds: the job is his, out of the box.
    const TListJob *j = Active(1010);
    ASSERT_TRUE(j);
    EXPECT_NE(j->boxstat.str(), QLatin1String("B")) << "allocated to driver " << target << ", still in the box";
    // Every list shows it.
    EXPECT_TRUE(WaitFor([&] { return FindJobRow(allocated->ShownRows(), 1010, bday) >= 0; }))
        << "1010 is not in driver " << target << "'s allocated list";
    EXPECT_TRUE(WaitFor([&] { return box->joblist.IndexOf(1010, bday) < 0; })) << "1010 stays in the drop box";
    EXPECT_TRUE(WaitFor([&] { return unallocated->unallocatedList.IndexOf(1010, bday) < 0; }));
    Settle();
    // The heading counts the job rows shown.
    int rows = 0;
    for (const SJob &r : allocated->ShownRows())
        rows += r.group ? 0 : 1;
    const QString heading = allocated->DriverName->text();
    const QString counted = rows == 1 ? QStringLiteral(" 1 job ") : QStringLiteral(" %1 jobs ").arg(rows);
    EXPECT_TRUE(heading.contains(counted)) << heading.toStdString() << " over " << rows << " rows";
    ExpectEveryListAgrees("after the drop");
    ExpectReadable(window, QStringLiteral("box_job_dropped_on_a_driver"));
}

// A driver's allocated list sorted by "Client" with the mouse while a row
// is opened with its strip: the row stands under a client's heading now,
// and the strip stands in the row as it stands, not over the heading where
// the row stood before.
TEST_F(DemoChosenRowTest, AClientSortKeepsTheStripAlongTheChosenRow)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
    const int row = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 1);
    ASSERT_GT(row, 0);
    ClickRow(allocated->JobList, row);
    ASSERT_TRUE(allocated->ToolbarShown());
    const TJobKey job = allocated->RowAt(row)->Key();
    ExpectAllocatedAgrees("the row opened");

    QHeaderView *header = allocated->JobList->horizontalHeader();
    int section = -1;
    for (int i = 0; i < allocated->model->columnCount(); ++i)
        if (allocated->model->ColumnId(i) == 3)
            section = i;
    ASSERT_GE(section, 0) << "no Client column";
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    Settle();
    ASSERT_EQ(allocated->sortorder, 2) << "sorted by client";
    const int now = allocated->CurrentGridRow();
    ASSERT_GT(now, 0);
    ASSERT_EQ(Text(allocated->RowAt(now)->Key()), Text(job));
    ASSERT_NE(now, row) << "the row did not move";
    ASSERT_TRUE(allocated->ToolbarShown());
    ExpectAllocatedAgrees("sorted by client");
    // The row under the strip is the chosen row, not a heading.
    const int under = allocated->JobList->rowAt(allocated->ControlPanel->geometry().center().y()) + 1;
    EXPECT_EQ(under, now);
    const SJob *s = allocated->RowAt(under);
    EXPECT_TRUE(s && !s->group) << "the strip stands over a heading";
    ExpectReadable(window, QStringLiteral("chosen_row_client_sort"));
}

} // namespace

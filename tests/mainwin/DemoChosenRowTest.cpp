// The job a list has chosen, its row's action strip and the job the page
// shows, on the demo layout with every frame of the program, as the
// despatcher walks the demo: a Dark Mode switch with a completed job on the
// page, a job dragged with the mouse from the unallocated list onto a driver,
// a job picked in the job search that stands in a driver's list, and pushed
// changes of the chosen job (its row moved, the job gone). Whatever happens,
// the list that took the despatcher's choice has that job chosen (or none),
// a strip stands under the row it acts on, acts on the job the page shows
// (checked on the server), and a theme switch changes no selection.
#include "AllocatableDrivers.h"
#include "DayNumbers.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "Readability.h"
#include "UnreadableCopies.h"

#include "app/Entry.h"
#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameCompleted.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/heading/TFrameHMenu.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/TDriverListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/jobsearch/TFJobSearch.h"
#include "shell/TFLaunch.h"

#include <QAction>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

class DemoChosenRowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        RegisterProgramWindows();
        BeforeMainWindow();
        MakeMainWindow();
        SetAllChannels(true);
        ResetConfirmGuard();
        // The proof of delivery a strip's POD asks for: given.
        ScreenServices.onGetPodDetails = [](TListJob *, int, TDateTime &t, QString &name) {
            t = ServerNow();
            name = QStringLiteral("A RECEIVER");
            return true;
        };
        ScreenServices.onGetPodReference = ScreenServices.onGetPodDetails;
        ScreenServices.onRaisePodQuery = [](TListJob *, int, TDateTime, const QString &) {};
        // A completion's times: as they stand.
        ScreenServices.onShowSetTime = [](TListJob *, TDateTime &, TDateTime &, bool) { return true; };
        window->showMaximized();
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_TRUE(WaitFor([] { return JobListHandler->ActiveListLoaded() && !JobListHandler->_activeJobList.empty(); },
                            20000));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        details = window->findChild<TframeJobDetails *>();
        allocated = window->findChild<TFrameAllocated *>();
        unallocated = window->findChild<TFrameUnallocated *>();
        drivers = window->findChild<TFrameDriverList *>();
        menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
        ASSERT_TRUE(details && allocated && unallocated && drivers && menu);
        // The demo site's own setting: a chosen row opens with its address.
        ASSERT_TRUE(PrefShowAddr);
    }
    // What a fixture sets on the server before the main window loads its
    // layout.
    virtual void BeforeMainWindow() {}
    void TearDown() override
    {
        if (TFJobSearch *w = JobSearchWindow())
            delete w;
        if (CurrentTheme != 1)
            UseThemeEverywhere(1);
        CloseFloatingAndMainWindows();
        ScreenServices.clear();
        SetAllChannels(false);
        MainWindowServerTest::TearDown();
    }

    static TListJob *Active(int book)
    {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book == book)
                return r.get();
        return nullptr;
    }
    // Drivers the allocation rules let through, by their allocated jobs, most
    // first.
    static std::vector<int> BusyDrivers()
    {
        const std::map<int, int> n = AllocatedJobsOfAllocatableDrivers();
        std::vector<std::pair<int, int>> byCount(n.begin(), n.end());
        std::stable_sort(byCount.begin(), byCount.end(), [](auto a, auto b) { return a.second > b.second; });
        std::vector<int> out;
        for (auto [d, c] : byCount)
            out.push_back(d);
        return out;
    }
    // Lets the event loop turn and the job details end their loads.
    void Settle()
    {
        for (int turn = 0; turn < 8; ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(WaitFor([&] { return details->pendingJobno == 0 && !details->RefreshJob->isActive(); }));
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }
    void SelectDriver(int drno)
    {
        window->SelectDriver(drno);
        ASSERT_NO_FATAL_FAILURE(Settle());
    }
    // Clicks grid row r (1-based) of a list's grid with the mouse.
    void ClickRow(QTableView *grid, int r)
    {
        grid->scrollTo(grid->model()->index(r - 1, 1));
        const QRect rc = grid->visualRect(grid->model()->index(r - 1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(rc.center().x(), rc.top() + 4));
        Settle();
    }
    // The grid row of the allocated list holding a job that matches, the
    // `nth` such (1-based); 0 for none.
    template <class P>
    int AllocatedRow(P pred, int nth = 1)
    {
        for (int r = 1; r <= int(allocated->ShownRows().size()); ++r) {
            const SJob *s = allocated->RowAt(r);
            const TListJob *j = s && !s->group ? s->JobOf() : nullptr;
            if (j && pred(*j) && --nth == 0)
                return r;
        }
        return 0;
    }
    // Searches the job number in the job search window and clicks the
    // result row with the mouse.
    void SearchAndClick(int book)
    {
        SearchJobs();
        TFJobSearch *w = JobSearchWindow();
        ASSERT_TRUE(w);
        w->Edit1->setFocus();
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, QString::number(book));
        w->Edit1Exit();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(w->JobList->rowCount() > 0 && w->JobList->item(0, 0));
        ASSERT_EQ(w->JobList->item(0, 0)->text(), QString::number(book));
        const QRect cell = w->JobList->visualItemRect(w->JobList->item(0, 1));
        QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {}, cell.center());
        Settle();
    }
    // The despatcher comes back to the main window (the search window stays
    // open behind it).
    void BackToTheMainWindow()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Settle();
    }
    // Tools, "Dark Mode" with the mouse: the menu pops up under the heading's
    // Tools button and its item is clicked.
    void SwitchThemeWithTheMouse()
    {
        QTest::mouseClick(menu->LMDButton2, Qt::LeftButton);
        QMenu *tools = menu->ToolsPopupMenu;
        ASSERT_TRUE(WaitFor([&] { return tools->isVisible(); }));
        QAction *dark = menu->toolsItems.value(QStringLiteral("Dark Mode"));
        ASSERT_TRUE(dark);
        const int was = CurrentTheme;
        QTest::mouseClick(tools, Qt::LeftButton, {}, tools->actionGeometry(dark).center());
        ASSERT_TRUE(WaitFor([&] { return !tools->isVisible() && CurrentTheme != was; }));
        Settle();
    }

    // What a list shows chosen: its job (0, 0 for none or a heading), and
    // whether its strip is open and on which job.
    struct TListState {
        TJobKey chosen;
        bool strip = false;
        TJobKey stripJob;
        bool operator==(const TListState &o) const
        {
            return chosen == o.chosen && strip == o.strip && (!strip || stripJob == o.stripJob);
        }
    };
    TListState AllocatedState() const
    {
        TListState s;
        if (const SJob *r = allocated->GetCurrentJob(); r && !r->group)
            s.chosen = r->Key();
        s.strip = allocated->ToolbarShown();
        s.stripJob = {allocated->lastBook, allocated->lastBday};
        return s;
    }
    TListState UnallocatedState() const
    {
        TListState s;
        if (const SJob *r = unallocated->GetCurrentJob(); r && !r->group)
            s.chosen = r->Key();
        s.strip = unallocated->ControlPanel->isVisible();
        s.stripJob = unallocated->lastJob;
        return s;
    }
    TJobKey PageJob() const { return {window->selectedBook, window->selectedBday}; }
    static std::string Text(const TJobKey &k) { return std::to_string(k.book) + "/" + std::to_string(k.bday); }
    static std::string Text(const TListState &s)
    {
        return "chosen " + Text(s.chosen) + (s.strip ? ", strip on " + Text(s.stripJob) : ", no strip");
    }

    // A drag entering a widget at `at`, moving there and dropped there, as
    // the windowing system delivers it; whether the drop was taken.
    static bool DeliverDrop(QWidget *w, QPoint at, const QMimeData *data)
    {
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
        return drop.isAccepted();
    }
    // The rows' rectangle of a grid row, all its columns, in the viewport.
    static QRect RowRect(QTableView *grid, int gridRow)
    {
        const QAbstractItemModel *m = grid->model();
        const QRect first = grid->visualRect(m->index(gridRow - 1, 0));
        return QRect(0, first.top(), grid->viewport()->width(), first.height());
    }
    // A strip stands under the row it acts on: inside an opened row, along
    // its bottom; under a one-line row, or over it where the grid has no room
    // below. It covers no other row.
    static void ExpectStripUnderRow(QTableView *grid, QWidget *strip, int gridRow, int rowHeight, const char *when)
    {
        SCOPED_TRACE(when);
        ASSERT_GT(gridRow, 0);
        const QRect row = RowRect(grid, gridRow);
        const QRect at = strip->geometry();
        if (row.height() > rowHeight) {
            EXPECT_GE(at.top(), row.top()) << "strip " << at.top() << ".." << at.bottom() << ", row " << row.top()
                                           << ".." << row.bottom();
            EXPECT_LE(at.bottom(), row.bottom()) << "strip " << at.top() << ".." << at.bottom() << ", row "
                                                 << row.top() << ".." << row.bottom();
        } else {
            const bool below = at.top() >= row.bottom() && at.top() <= row.bottom() + 2;
            const bool above = at.bottom() <= row.top() + 2 && at.bottom() >= row.top() - 2;
            EXPECT_TRUE(below || above) << "strip " << at.top() << ".." << at.bottom() << ", row " << row.top()
                                        << ".." << row.bottom();
        }
    }
    // The page's job and the allocated list's strip agree: an open strip
    // stands on the list's chosen row, which is the job the page shows.
    void ExpectAllocatedAgrees(const char *when)
    {
        SCOPED_TRACE(when);
        const TListState s = AllocatedState();
        if (!s.strip)
            return;
        EXPECT_EQ(Text(s.stripJob), Text(PageJob())) << "the strip acts on another job than the page's";
        EXPECT_EQ(Text(s.chosen), Text(PageJob())) << "the strip is open on a row the page does not show";
        ExpectStripUnderRow(allocated->JobList, allocated->ControlPanel, allocated->CurrentGridRow(),
                            allocated->defaultRowHeight, when);
    }
    void ExpectUnallocatedAgrees(const char *when)
    {
        SCOPED_TRACE(when);
        const TListState s = UnallocatedState();
        if (!s.strip)
            return;
        EXPECT_EQ(Text(s.stripJob), Text(PageJob())) << "the strip acts on another job than the page's";
        EXPECT_EQ(Text(s.chosen), Text(PageJob())) << "the strip is open on a row the page does not show";
        ExpectStripUnderRow(unallocated->JobList, unallocated->ControlPanel, unallocated->SelectedRow(),
                            unallocated->defaultRowHeight, when);
    }

    // Every list of the main window has the page's job chosen or none, and
    // an open strip stands on the page's job, under its row.
    void ExpectEveryListAgrees(const char *when)
    {
        SCOPED_TRACE(when);
        const TListState a = AllocatedState(), u = UnallocatedState();
        if (a.chosen.IsSet()) {
            EXPECT_EQ(Text(a.chosen), Text(PageJob())) << "the allocated list chose another job than the page's";
        }
        if (u.chosen.IsSet()) {
            EXPECT_EQ(Text(u.chosen), Text(PageJob())) << "the unallocated list chose another job than the page's";
        }
        EXPECT_EQ(details->currentBook, window->selectedBook);
        ExpectAllocatedAgrees(when);
        ExpectUnallocatedAgrees(when);
    }
    // Drags a job of the unallocated list onto a driver's button with the
    // mouse: 1010 when the list shows it with a job after it, else the first
    // unallocated job that has one (`dragged`). The boxes the allocation
    // asks are the test's to answer.
    void DragOntoDriver(int target, TJobKey &dragged)
    {
        int from = 0;
        const TJobRows &rows = unallocated->unallocatedList.Rows();
        for (int pass = 0; pass < 2 && !from; ++pass)
            for (size_t i = 0; i + 1 < rows.size() && !from; ++i) {
                const TListJob *j = rows[i].group ? nullptr : rows[i].JobOf();
                if (j && !rows[i + 1].group && j->drno <= 0 && (pass == 1 || j->book == 1010))
                    from = int(i) + 1;
            }
        ASSERT_GT(from, 0);
        dragged = rows[size_t(from - 1)].Key();
        // The driver: his button in the driver list.
        TDriverButton *button = nullptr;
        for (TDriverButton *b : drivers->findChildren<TDriverButton *>())
            if (b->Tag == target && b->isVisible())
                button = b;
        ASSERT_TRUE(button) << "driver " << target << " has a button";
        for (QWidget *w = button->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(button);
                break;
            }
        QCoreApplication::processEvents();

        QTableView *grid = unallocated->JobList;
        grid->scrollTo(grid->model()->index(from - 1, 1));
        const QRect cell = grid->visualRect(grid->model()->index(from - 1, 1));
        const QPoint start(cell.center().x(), cell.top() + 4);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, start);
        ASSERT_TRUE(unallocated->ControlPanel->isVisible());
        EXPECT_EQ(window->selectedBook, dragged.book);
        // Moved past the drag distance the list starts its drag (the virtual
        // screen's drag ends at once); its drag object is brought over the
        // driver's button and dropped there as the windowing system does, and
        // the button released.
        QTest::mouseMove(grid->viewport(), start + QPoint(0, QApplication::startDragDistance() + 6));
        QDrag *drag = grid->findChild<QDrag *>();
        ASSERT_TRUE(drag && drag->mimeData()) << "the list started no drag";
        ASSERT_TRUE(DeliverDrop(button, button->rect().center(), drag->mimeData()));
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    }

    QPointer<TframeJobDetails> details;
    QPointer<TFrameAllocated> allocated;
    QPointer<TFrameUnallocated> unallocated;
    QPointer<TFrameDriverList> drivers;
    QPointer<TFrameHMenu> menu;
};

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

// The demo layout with the completed work under the allocated list, as a
// site lays it out: the despatcher reads a completed job chosen in it.
class DemoCompletedListTest : public DemoChosenRowTest
{
protected:
    void BeforeMainWindow() override
    {
        layoutBefore = ServerFileContent(*server, QStringLiteral("despatch.xml"));
        QString layout = layoutBefore;
        const QString allocatedFrame = QStringLiteral("<allocated align=\"client\"/>");
        ASSERT_TRUE(layout.contains(allocatedFrame));
        layout.replace(allocatedFrame,
                       QStringLiteral("<completed align=\"bottom\" height=\"260\"/>") + allocatedFrame);
        StoreLayout(layout);
    }
    void TearDown() override
    {
        DemoChosenRowTest::TearDown();
        if (!layoutBefore.isEmpty())
            StoreLayout(layoutBefore);
    }
    void StoreLayout(QString text)
    {
        server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('despatch.xml', '%1')")
                          .arg(text.replace(QLatin1Char('\''), QStringLiteral("''"))));
    }
    // The job of the completed list's chosen row (none for no row or a
    // heading).
    TJobKey CompletedChosen() const
    {
        const int r = GridRowOf(completed->JobList);
        if (r < 1 || r > int(completed->allocatedList.size()))
            return {};
        const SJob &s = completed->allocatedList[size_t(r - 1)];
        return s.group ? TJobKey{} : s.Key();
    }
    // The grid row of a job in the completed list (0 none).
    int CompletedRow(TJobKey k) const { return FindJobRow(completed->allocatedList.Rows(), k.book, k.bday) + 1; }

    QString layoutBefore;
    QPointer<TFrameCompleted> completed;
};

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

} // namespace

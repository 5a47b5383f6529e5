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
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameCompleted.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/dropbox/TframeDropBox.h"
#include "frames/heading/TFrameHMenu.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/TDriverListHandler.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/driverdetails/TFDriverDetails.h"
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

// The despatcher clicks a row of a list with the mouse and presses Down:
// the next row is chosen, the page shows its job (the page's request names
// it on the server), an open strip stands under it, and the list's keys and
// strip act on it, as the server hears. Every list of the work: the
// unallocated list (which always followed its keys), a driver's allocated
// list, All Allocated Work in its own window, the completed list, the drop
// box and the allocated list of the driver details window (no page there:
// its strip and keys act on its chosen row).
enum class TWalkedList { Unallocated, Allocated, AllAllocated, Completed, DropBox, DriverDetails };

class DemoWalkedListTest : public DemoCompletedListTest, public ::testing::WithParamInterface<TWalkedList>
{
protected:
    void BeforeMainWindow() override
    {
        DemoCompletedListTest::BeforeMainWindow();
        // The drop box shows the boxes of the despatcher's channels.
        MyChannelHubs[0] = MyChannelHubs[1] = true;
        driverLink = std::make_unique<TFQivP>();
        driverLink->authid = FQivP->authid;
        FQivPDriver = driverLink.get();
    }
    void TearDown() override
    {
        if (FDriverDetails) {
            FDriverDetails->busy = false;
            delete FDriverDetails.data();
        }
        // A floating window closes as the despatcher closes it (it leaves
        // the main window's registers on its way).
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *launch = qobject_cast<TFLaunch *>(top))
                launch->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DemoCompletedListTest::TearDown();
        FQivPDriver = nullptr;
        driverLink.reset();
    }

    // A list as the test walks it.
    struct TWalk {
        QTableView *grid = nullptr;
        QWidget *strip = nullptr;                  // its row strip (none for a list without)
        std::function<TJobKey()> stripJob;         // the job its strip acts on
        std::function<const TJobRows &()> rows;    // its rows as the grid shows them
        std::function<bool(const TListJob &)> fit; // a job its keys and strip act on
        int rowHeight = 18;
        bool page = true;                          // it shows its job on the main window's page
    };
    static bool AllocatedFit(const TListJob &j)
    {
        return j.drno > 0 && j.time_a > 0 && j.time_c == 0 && j.boxstat.str() != QLatin1String("B")
            && j.stops.size() <= 2;
    }
    // The window a list stands in, active with the list in it.
    void Activate(QWidget *w)
    {
        w->show();
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        Settle();
    }
    void Prepare(TWalkedList list, TWalk &w)
    {
        const std::vector<int> busy = BusyDrivers();
        ASSERT_FALSE(busy.empty());
        switch (list) {
        case TWalkedList::Unallocated:
            w.grid = unallocated->JobList;
            w.strip = unallocated->ControlPanel;
            w.stripJob = [this] { return unallocated->lastJob; };
            w.rows = [this]() -> const TJobRows & { return unallocated->unallocatedList.Rows(); };
            w.fit = [](const TListJob &j) { return j.time_a == 0; };
            w.rowHeight = unallocated->defaultRowHeight;
            break;
        case TWalkedList::Allocated:
            ASSERT_NO_FATAL_FAILURE(SelectDriver(busy[0]));
            w.grid = allocated->JobList;
            w.strip = allocated->ControlPanel;
            w.stripJob = [this] { return TJobKey{allocated->lastBook, allocated->lastBday}; };
            w.rows = [this]() -> const TJobRows & { return allocated->ShownRows(); };
            w.fit = &AllocatedFit;
            w.rowHeight = allocated->defaultRowHeight;
            break;
        case TWalkedList::AllAllocated: {
            // Opened as the heading menu opens it, its keys handed to the list.
            const TFloatingKind *kind = FindFloatingKind(9);
            ASSERT_TRUE(kind);
            TFLaunch *launch = window->OpenFloatingWindow(9, kind->processKeys);
            ASSERT_TRUE(launch);
            auto *all = launch->findChild<TFrameAllAllocated *>();
            ASSERT_TRUE(all);
            ASSERT_NO_FATAL_FAILURE(Activate(launch));
            w.grid = all->JobList;
            w.strip = all->ControlPanel;
            w.stripJob = [all] { return TJobKey{all->lastBook, all->lastBday}; };
            w.rows = [all]() -> const TJobRows & { return all->allocatedList.Rows(); };
            w.fit = &AllocatedFit;
            w.rowHeight = all->defaultRowHeight;
            break;
        }
        case TWalkedList::Completed: {
            completed = window->findChild<TFrameCompleted *>();
            ASSERT_TRUE(completed);
            // The driver with the most completed work.
            std::map<int, int> done;
            for (const auto &r : JobListHandler->_completedJobList)
                if (r->drno > 0)
                    ++done[r->drno];
            int driver = 0;
            for (auto [d, n] : done)
                if (!driver || n > done[driver])
                    driver = d;
            ASSERT_GT(driver, 0);
            ASSERT_NO_FATAL_FAILURE(SelectDriver(driver));
            w.grid = completed->JobList;
            w.rows = [this]() -> const TJobRows & { return completed->allocatedList.Rows(); };
            w.fit = [](const TListJob &) { return true; };
            break;
        }
        case TWalkedList::DropBox: {
            auto *box = window->findChild<TframeDropBox *>();
            ASSERT_TRUE(box);
            if (box->joblist.empty())
                TframeDropBox::DropBoxRefresh(box);
            w.grid = box->BoxJobs;
            w.rows = [box]() -> const TJobRows & { return box->joblist.Rows(); };
            w.fit = [](const TListJob &) { return true; };
            break;
        }
        case TWalkedList::DriverDetails: {
            ShowDriverDetails(busy[0]);
            QCoreApplication::processEvents();
            TFDriverDetails *dd = FDriverDetails.data();
            ASSERT_TRUE(dd && dd->globalAllocated);
            ASSERT_EQ(dd->ActivePage(), TFDriverDetails::pgActive);
            ASSERT_NO_FATAL_FAILURE(Activate(dd));
            TFrameAllocated *list = dd->globalAllocated;
            w.grid = list->JobList;
            w.strip = list->ControlPanel;
            w.stripJob = [list] { return TJobKey{list->lastBook, list->lastBday}; };
            w.rows = [list]() -> const TJobRows & { return list->ShownRows(); };
            w.fit = &AllocatedFit;
            w.rowHeight = list->defaultRowHeight;
            w.page = false;
            break;
        }
        }
    }
    // The job of the grid's chosen row (none for none or a heading).
    static TJobKey ChosenOf(const TWalk &w)
    {
        const int r = GridRowOf(w.grid);
        const TJobRows &rows = w.rows();
        if (r < 1 || r > int(rows.size()) || rows[size_t(r - 1)].group)
            return {};
        return rows[size_t(r - 1)].Key();
    }
    // The book a logged request gives its first job element.
    static int BookOf(const TestServer::Logged &r)
    {
        return RequestAttr(r.text, QStringLiteral("/qiv/job"), QStringLiteral("book")).toInt();
    }
    // Waits for the first request of `module` holding `part` and answers the
    // job it names (0 when none came).
    int BookSent(const QString &module, const QString &part)
    {
        if (!WaitFor([&] { return !LoggedHolding(*server, module, part).isEmpty(); }))
            return 0;
        return BookOf(LoggedHolding(*server, module, part).front());
    }

    std::unique_ptr<TFQivP> driverLink;
};

TEST_P(DemoWalkedListTest, DownMovesThePageAndTheStripAndTheKeysActOnTheChosenRow)
{
    const TWalkedList list = GetParam();
    TFrameAllocated::lastF3Book = 0;
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    // A row whose next row is a job too, both jobs its keys act on.
    int row = 0;
    {
        const TJobRows &rows = w.rows();
        for (size_t i = 0; i + 1 < rows.size() && !row; ++i) {
            const TListJob *a = rows[i].group ? nullptr : rows[i].JobOf();
            const TListJob *b = rows[i + 1].group ? nullptr : rows[i + 1].JobOf();
            if (a && b && w.fit(*a) && w.fit(*b))
                row = int(i) + 1;
        }
    }
    ASSERT_GT(row, 0) << "no two jobs in a row";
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
    switch (list) {
    case TWalkedList::Unallocated: {
        int timed = 0;
        ScreenServices.onChangeReadyTimeV2 = [&](int, int, TListJob *j) { timed = j ? j->book : -1; };
        ASSERT_TRUE(unallocated->btnChangeTime->isVisible());
        QTest::mouseClick(unallocated->btnChangeTime, Qt::LeftButton);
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
    }
    ExpectReadable(w.grid->window(), QStringLiteral("walked_list_%1").arg(int(list)));
}

std::string WalkedListName(const ::testing::TestParamInfo<TWalkedList> &i)
{
    switch (i.param) {
    case TWalkedList::Unallocated: return "Unallocated";
    case TWalkedList::Allocated: return "Allocated";
    case TWalkedList::AllAllocated: return "AllAllocated";
    case TWalkedList::Completed: return "Completed";
    case TWalkedList::DropBox: return "DropBox";
    case TWalkedList::DriverDetails: return "DriverDetails";
    }
    return "List";
}

INSTANTIATE_TEST_SUITE_P(EveryList, DemoWalkedListTest,
                         ::testing::Values(TWalkedList::Unallocated, TWalkedList::Allocated,
                                           TWalkedList::AllAllocated, TWalkedList::Completed, TWalkedList::DropBox,
                                           TWalkedList::DriverDetails),
                         &WalkedListName);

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

INSTANTIATE_TEST_SUITE_P(EveryList, DemoPressedListTest,
                         ::testing::Values(TWalkedList::Unallocated, TWalkedList::Allocated,
                                           TWalkedList::AllAllocated, TWalkedList::Completed, TWalkedList::DropBox,
                                           TWalkedList::DriverDetails),
                         &WalkedListName);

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
    auto *box = window->findChild<TframeDropBox *>();
    ASSERT_TRUE(box);
    if (box->joblist.empty())
        TframeDropBox::DropBoxRefresh(box);
    Settle();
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
// the row chosen last, and it has none now). Every list of the main window
// with a query key: the unallocated list, a driver's allocated list, All
// Allocated Work in its own window and the completed list.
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

    // The page given a job of another list of the main window, with the mouse.
    QWidget *own = w.grid->window();
    if (own != window)
        ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    if (list == TWalkedList::Unallocated) {
        ASSERT_NO_FATAL_FAILURE(SelectDriver(BusyDrivers().front()));
        const int other = AllocatedRow([](const TListJob &j) { return j.time_a > 0; }, 1);
        ASSERT_GT(other, 0);
        ClickRow(allocated->JobList, other);
    } else {
        const TJobRows &rows = unallocated->unallocatedList.Rows();
        int other = 0;
        for (size_t i = 0; i < rows.size() && !other; ++i)
            if (!rows[i].group && rows[i].JobOf())
                other = int(i) + 1;
        ASSERT_GT(other, 0);
        ClickRow(unallocated->JobList, other);
    }
    const TJobKey page = PageJob();
    ASSERT_TRUE(page.IsSet());
    ASSERT_NE(Text(page), Text(chosen));
    ASSERT_FALSE(ChosenOf(w).IsSet()) << "the list keeps " << Text(ChosenOf(w));

    // Back to the first list with the keyboard: "q".
    if (own != window)
        ASSERT_NO_FATAL_FAILURE(Activate(own));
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
}

INSTANTIATE_TEST_SUITE_P(EveryListWithAQueryKey, DemoLeftListTest,
                         ::testing::Values(TWalkedList::Unallocated, TWalkedList::Allocated,
                                           TWalkedList::AllAllocated, TWalkedList::Completed),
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

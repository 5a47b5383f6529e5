#pragma once
// The demo layout with every frame of the program, logged in on the test
// server, for the tests of the job a list has chosen, its row's action strip
// and the job the page shows: the main window's lists, the completed work
// under the allocated list, and every list a despatcher walks (the lists of
// the main window, All Allocated Work in its own window, the drop box and
// the driver details window's allocated list).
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
#include <QDialog>
#include <QMessageBox>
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
#include <functional>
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

    static TListJob *Active(int book) { return ActiveJobOf(book); }
    // Drivers the allocation rules let through, by their allocated jobs, most
    // first.
    static std::vector<int> BusyDrivers() { return BusyAllocatableDrivers(); }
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
    // A driver's button in the driver list, scrolled into view (none when
    // the list shows no button of his).
    TDriverButton *ShownDriverButton(int drno)
    {
        TDriverButton *button = nullptr;
        for (TDriverButton *b : drivers->findChildren<TDriverButton *>())
            if (b->Tag == drno && b->isVisible())
                button = b;
        if (!button)
            return nullptr;
        for (QWidget *w = button->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(button);
                break;
            }
        QCoreApplication::processEvents();
        return button;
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
        TDriverButton *button = ShownDriverButton(target);
        ASSERT_TRUE(button) << "driver " << target << " has a button";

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

// A list a despatcher walks: the unallocated list, a driver's allocated
// list, All Allocated Work in its own window, the completed list, the drop
// box, the allocated list of the driver details window (no page there: its
// strip and keys act on its chosen row), and the lists the heading menu
// opens in windows of their own (Unallocated Work, Allocated Work, Hub
// Work: the drop box), whose keys the window hands to the list.
enum class TWalkedList {
    Unallocated,
    Allocated,
    AllAllocated,
    Completed,
    DropBox,
    DriverDetails,
    UnallocatedWindow,
    AllocatedWindow,
    HubWork
};
// The list of the main window a list in its own window is a copy of (the
// list itself for the others).
constexpr TWalkedList DockedKin(TWalkedList l)
{
    switch (l) {
    case TWalkedList::UnallocatedWindow: return TWalkedList::Unallocated;
    case TWalkedList::AllocatedWindow: return TWalkedList::Allocated;
    case TWalkedList::HubWork: return TWalkedList::DropBox;
    default: return l;
    }
}

// How the despatcher answers a box or a dialog a key's action asks: with
// Return (its press goes to the box, which closes on it; its release to the
// window the focus went back to) or with a click on its default button.
enum class TAnswer { Return, Mouse };

// The box or dialog `box` (not shown yet) answered as the despatcher does,
// `how`: shown over the window that has the focus, answered, closed, that
// window active again.
inline void AnswerInItsOwnWindow(QDialog *box, QPushButton *defaultButton, TAnswer how)
{
    QWidget *under = QApplication::focusWidget();
    ASSERT_TRUE(under) << "no control has the focus under the box";
    box->show();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    if (how == TAnswer::Return)
        QTest::keyPress(box, Qt::Key_Return);
    else
        QTest::mouseClick(defaultButton, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible()) << "the box stayed open";
    box->hide();
    under->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(under->window()));
    under->setFocus();
    if (how == TAnswer::Return)
        QTest::keyRelease(under, Qt::Key_Return);
}

// Every message box answered in a box of its own (its default button:
// "Yes" for a question), counted; a dialog a key's action opens (through
// the screen services) answered the same way by Dialog().
class TBoxesAnswered
{
public:
    explicit TBoxesAnswered(TAnswer how) : m_how(how)
    {
        m_previous = SetMessageAnswerer([this](const MessageRequest &r) {
            ++asked;
            const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
            AnswerInItsOwnWindow(box.get(), box->defaultButton(), m_how);
            switch (box->standardButton(box->clickedButton())) {
            case QMessageBox::Yes: return MsgResult::Yes;
            case QMessageBox::No: return MsgResult::No;
            case QMessageBox::Ok: return MsgResult::Ok;
            default: return MsgResult::Cancel;
            }
        });
    }
    ~TBoxesAnswered() { SetMessageAnswerer(m_previous); }
    TBoxesAnswered(const TBoxesAnswered &) = delete;
    TBoxesAnswered &operator=(const TBoxesAnswered &) = delete;
    // A dialog with an "OK" button, answered.
    void Dialog()
    {
        ++asked;
        QDialog dialog;
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        AnswerInItsOwnWindow(&dialog, ok, m_how);
    }
    int asked = 0;

private:
    TAnswer m_how;
    MessageAnswerer m_previous;
};

class DemoWalkTest : public DemoCompletedListTest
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
        QWidget *frame = nullptr;                  // the list's frame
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
    // A list's window of its own (`kind`), opened as the heading menu opens
    // it (its keys handed to the list as the kind says), active; its frame.
    template <class Frame>
    void OpenOwnWindow(int kindNumber, Frame *&frame)
    {
        const TFloatingKind *kind = FindFloatingKind(kindNumber);
        ASSERT_TRUE(kind);
        TFLaunch *launch = window->OpenFloatingWindow(kindNumber, kind->processKeys);
        ASSERT_TRUE(launch);
        frame = launch->findChild<Frame *>();
        ASSERT_TRUE(frame);
        ASSERT_NO_FATAL_FAILURE(Activate(launch));
    }
    static void WalkUnallocated(TFrameUnallocated *u, TWalk &w)
    {
        w.frame = u;
        w.grid = u->JobList;
        w.strip = u->ControlPanel;
        w.stripJob = [u] { return u->lastJob; };
        w.rows = [u]() -> const TJobRows & { return u->unallocatedList.Rows(); };
        w.fit = [](const TListJob &j) { return j.time_a == 0; };
        w.rowHeight = u->defaultRowHeight;
    }
    static void WalkAllocated(TFrameAllocated *a, TWalk &w)
    {
        w.frame = a;
        w.grid = a->JobList;
        w.strip = a->ControlPanel;
        w.stripJob = [a] { return TJobKey{a->lastBook, a->lastBday}; };
        w.rows = [a]() -> const TJobRows & { return a->ShownRows(); };
        w.fit = &AllocatedFit;
        w.rowHeight = a->defaultRowHeight;
    }
    static void WalkDropBox(TframeDropBox *box, TWalk &w)
    {
        if (box->joblist.empty())
            TframeDropBox::DropBoxRefresh(box);
        w.frame = box;
        w.grid = box->BoxJobs;
        w.rows = [box]() -> const TJobRows & { return box->joblist.Rows(); };
        w.fit = [](const TListJob &) { return true; };
    }
    // The first grid row (1-based) of a job the walk acts on whose next row
    // is a job `below` takes; 0 for none.
    static int RowAbove(const TWalk &w, const std::function<bool(const TListJob &)> &below)
    {
        const TJobRows &rows = w.rows();
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const TListJob *a = rows[i].group ? nullptr : rows[i].JobOf();
            const TListJob *b = rows[i + 1].group ? nullptr : rows[i + 1].JobOf();
            if (a && b && w.fit(*a) && below(*b))
                return int(i) + 1;
        }
        return 0;
    }
    // Two jobs the walk acts on, one under the other.
    static bool TwoFitJobsInARow(const TWalk &w) { return RowAbove(w, w.fit) > 0; }
    // The list's rows for a failure's message: each job's number, "fit"
    // for one the walk acts on, "picked up" for one picked up.
    static std::string RowsText(const TWalk &w)
    {
        std::string t;
        for (const SJob &r : w.rows()) {
            const TListJob *j = r.group ? nullptr : r.JobOf();
            t += j ? std::to_string(j->book) + (w.fit(*j) ? " fit" : "") + (j->time_p > 0 ? " picked up" : "") + "; "
                   : "heading; ";
        }
        return t;
    }
    // What a test needs of a driver's allocated list.
    using TListNeed = std::function<bool(const TWalk &)>;
    // A driver's allocated list shown by `show`, the busiest driver's whose
    // list has what the test needs (the tests before, on the same server,
    // may have taken the busiest driver's jobs).
    template <class Show>
    void WalkBusyDriver(const std::vector<int> &busy, TWalk &w, const TListNeed &need, Show show)
    {
        for (int d : busy) {
            TFrameAllocated *list = show(d);
            ASSERT_TRUE(list);
            WalkAllocated(list, w);
            if (need(w))
                return;
        }
    }
    // The list walked, ready; a driver's allocated list one that has what
    // the test needs (two jobs the walk acts on in a row unless it says).
    void Prepare(TWalkedList list, TWalk &w, const TListNeed &need = &TwoFitJobsInARow)
    {
        const std::vector<int> busy = BusyDrivers();
        ASSERT_FALSE(busy.empty());
        switch (list) {
        case TWalkedList::Unallocated:
            WalkUnallocated(unallocated, w);
            break;
        case TWalkedList::UnallocatedWindow: {
            TFrameUnallocated *own = nullptr;
            ASSERT_NO_FATAL_FAILURE(OpenOwnWindow(1, own));
            WalkUnallocated(own, w);
            break;
        }
        case TWalkedList::Allocated:
            ASSERT_NO_FATAL_FAILURE(WalkBusyDriver(busy, w, need, [&](int d) {
                SelectDriver(d);
                return allocated.data();
            }));
            break;
        case TWalkedList::AllocatedWindow: {
            TFrameAllocated *own = nullptr;
            ASSERT_NO_FATAL_FAILURE(OpenOwnWindow(2, own));
            ASSERT_NO_FATAL_FAILURE(WalkBusyDriver(busy, w, need, [&](int d) {
                SelectDriver(d);
                return own;
            }));
            break;
        }
        case TWalkedList::AllAllocated: {
            TFrameAllAllocated *all = nullptr;
            ASSERT_NO_FATAL_FAILURE(OpenOwnWindow(9, all));
            w.frame = all;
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
            w.frame = completed;
            w.grid = completed->JobList;
            w.rows = [this]() -> const TJobRows & { return completed->allocatedList.Rows(); };
            w.fit = [](const TListJob &) { return true; };
            w.rowHeight = completed->defaultRowHeight;
            break;
        }
        case TWalkedList::DropBox: {
            TframeDropBox *box = FilledDropBox();
            ASSERT_TRUE(box);
            WalkDropBox(box, w);
            break;
        }
        case TWalkedList::HubWork: {
            TframeDropBox *own = nullptr;
            ASSERT_NO_FATAL_FAILURE(OpenOwnWindow(8, own));
            WalkDropBox(own, w);
            break;
        }
        case TWalkedList::DriverDetails: {
            ASSERT_NO_FATAL_FAILURE(WalkBusyDriver(busy, w, need, [&](int d) -> TFrameAllocated * {
                ShowDriverDetails(d);
                QCoreApplication::processEvents();
                TFDriverDetails *dd = FDriverDetails.data();
                return dd ? dd->globalAllocated : nullptr;
            }));
            TFDriverDetails *dd = FDriverDetails.data();
            ASSERT_EQ(dd->ActivePage(), TFDriverDetails::pgActive);
            ASSERT_NO_FATAL_FAILURE(Activate(dd));
            w.page = false;
            break;
        }
        }
    }
    // The main window's drop box with the waiting jobs of its boxes (none
    // when the layout has no drop box).
    TframeDropBox *FilledDropBox()
    {
        auto *box = window->findChild<TframeDropBox *>();
        if (box && box->joblist.empty())
            TframeDropBox::DropBoxRefresh(box);
        Settle();
        return box;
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

// The walk over every list, one list a test.
class DemoWalkedListTest : public DemoWalkTest, public ::testing::WithParamInterface<TWalkedList>
{
};

std::string WalkedListName(const ::testing::TestParamInfo<TWalkedList> &i)
{
    switch (i.param) {
    case TWalkedList::Unallocated: return "Unallocated";
    case TWalkedList::Allocated: return "Allocated";
    case TWalkedList::AllAllocated: return "AllAllocated";
    case TWalkedList::Completed: return "Completed";
    case TWalkedList::DropBox: return "DropBox";
    case TWalkedList::DriverDetails: return "DriverDetails";
    case TWalkedList::UnallocatedWindow: return "UnallocatedWindow";
    case TWalkedList::AllocatedWindow: return "AllocatedWindow";
    case TWalkedList::HubWork: return "HubWork";
    }
    return "List";
}

// Every list the walk knows.
constexpr TWalkedList EveryWalkedList[] = {
    TWalkedList::Unallocated,   TWalkedList::Allocated,         TWalkedList::AllAllocated,
    TWalkedList::Completed,     TWalkedList::DropBox,           TWalkedList::DriverDetails,
    TWalkedList::UnallocatedWindow, TWalkedList::AllocatedWindow, TWalkedList::HubWork};

} // namespace

// The lists the heading menu opens in windows of their own ("Show Window"),
// on the demo site: a dialog a list's key opens gives the keyboard back to
// that list's window when it closes; a newly opened list shows whole job
// numbers, the Allocated Work window opens on the
// driver the console has chosen, and a window whose kind has no caption
// shows none.
#include "DemoChosenRowFixture.h"
#include "ModalDialogRun.h"

#include "screens/jobstatus/TFSetPOD.h"
#include "screens/queries/TFQueryJob.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"

#include <QWindow>

#include <tuple>

#include <gtest/gtest.h>

namespace {

// The dialog a list's key opens: the proof of delivery and the completion's
// times (F3), the query on a job ("q").
enum class TOpenedDialog { Pod, SetTime, QueryJob };

// The settings that decide what F3 asks, put back after the test.
class TCompletionAsks
{
public:
    TCompletionAsks(bool pod, bool times)
    {
        PrefRequirePODOnAllJobs = pod;
        PrefDontAskForPOD = !pod;
        PrefConfirmPriceAllJobs = times;
        PrefPromptTimeBasedJobs = false;
    }
    ~TCompletionAsks()
    {
        PrefRequirePODOnAllJobs = m_pod;
        PrefDontAskForPOD = m_dont;
        PrefConfirmPriceAllJobs = m_price;
        PrefPromptTimeBasedJobs = m_prompt;
    }
    TCompletionAsks(const TCompletionAsks &) = delete;
    TCompletionAsks &operator=(const TCompletionAsks &) = delete;

private:
    bool m_pod = PrefRequirePODOnAllJobs, m_dont = PrefDontAskForPOD, m_price = PrefConfirmPriceAllJobs,
         m_prompt = PrefPromptTimeBasedJobs;
};

// The despatcher chooses a job in a list of a window of its own and presses
// the key that opens a dialog: F3 (Set POD, or Set Time), "q" (Query Job).
// The dialog comes up belonging to the list's window; once it is answered
// (with the mouse, or Escape) that window is the active one again, with the
// keyboard in it: the next key reaches the list there, not the main
// window's lists.
using TFocusCase = std::tuple<TWalkedList, TOpenedDialog>;
class DemoDialogFocusTest : public DemoWalkTest, public ::testing::WithParamInterface<TFocusCase>
{
};

TEST_P(DemoDialogFocusTest, TheListsWindowHasTheKeyboardBackWhenTheDialogCloses)
{
    const TWalkedList list = std::get<0>(GetParam());
    const TOpenedDialog opened = std::get<1>(GetParam());
    TFrameAllocated::lastF3Book = 0;
    const TCompletionAsks asks(opened == TOpenedDialog::Pod, opened == TOpenedDialog::SetTime);
    // The dialog under test is the console's own.
    ScreenServices.onGetPodDetails = &GetPodDetails;
    ScreenServices.onGetPodReference = &GetPodReference;
    ScreenServices.onShowSetTime = &ShowSetTime;
    ScreenServices.onShowQueryJob = &ShowQueryJob;
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w, [](const TWalk &walk) {
        return std::any_of(walk.rows().begin(), walk.rows().end(), [&](const SJob &r) {
            return !r.group && r.JobOf() && walk.fit(*r.JobOf());
        });
    }));
    auto *own = qobject_cast<TFLaunch *>(w.grid->window());
    ASSERT_TRUE(own) << "the list stands in a window of its own";
    int row = 0;
    for (size_t i = 0; i < w.rows().size() && !row; ++i)
        if (const TListJob *j = w.rows()[i].group ? nullptr : w.rows()[i].JobOf(); j && w.fit(*j))
            row = int(i) + 1;
    ASSERT_GT(row, 0) << RowsText(w);
    ClickRow(w.grid, row);
    ASSERT_EQ(QApplication::activeWindow(), own);
    ASSERT_EQ(QApplication::focusWidget(), w.grid);

    bool belongs = false;
    QString caption, belonger;
    {
        DialogRun<QDialog> run([&](QDialog &d) {
            caption = d.windowTitle();
            const QWindow *parent = d.windowHandle() ? d.windowHandle()->transientParent() : nullptr;
            belongs = parent && parent == own->windowHandle();
            if (!belongs)
                belonger = parent ? parent->title() : QStringLiteral("none");
            if (auto *pod = qobject_cast<TFSetPOD *>(&d))
                QTest::mouseClick(pod->Button1, Qt::LeftButton);
            else if (auto *times = qobject_cast<SetTimeDialog *>(&d))
                QTest::mouseClick(times->cancelButton(), Qt::LeftButton);
            else
                QTest::keyClick(&d, Qt::Key_Escape);
        });
        if (opened == TOpenedDialog::QueryJob)
            QTest::keyClick(w.grid, 'q');
        else
            QTest::keyClick(w.grid, Qt::Key_F3);
    }
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(belongs) << caption.toStdString() << ": the dialog belongs to another window than the list's: "
                         << belonger.toStdString();
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == own; }))
        << caption.toStdString() << ": the active window is "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && focus->window() == own) << caption.toStdString() << ": the keyboard went to "
                                                  << (focus ? focus->window()->windowTitle().toStdString() : "none");
    // The next key, as the window system delivers it to the focused window.
    ASSERT_TRUE(focus);
    const int before = own->keysForwarded;
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_GT(own->keysForwarded, before) << caption.toStdString() << ": the next key did not reach the list";
}

std::string FocusCaseName(const ::testing::TestParamInfo<TFocusCase> &i)
{
    const auto [list, opened] = i.param;
    const char *dialog = opened == TOpenedDialog::Pod ? "SetPOD" : opened == TOpenedDialog::SetTime ? "SetTime" : "QueryJob";
    return WalkedListName(::testing::TestParamInfo<TWalkedList>(list, i.index)) + "_" + dialog;
}

INSTANTIATE_TEST_SUITE_P(
    FloatingLists, DemoDialogFocusTest,
    ::testing::Values(TFocusCase{TWalkedList::AllocatedWindow, TOpenedDialog::Pod},
                      TFocusCase{TWalkedList::AllocatedWindow, TOpenedDialog::SetTime},
                      TFocusCase{TWalkedList::AllocatedWindow, TOpenedDialog::QueryJob},
                      TFocusCase{TWalkedList::AllAllocated, TOpenedDialog::Pod},
                      TFocusCase{TWalkedList::AllAllocated, TOpenedDialog::SetTime},
                      TFocusCase{TWalkedList::AllAllocated, TOpenedDialog::QueryJob},
                      TFocusCase{TWalkedList::UnallocatedWindow, TOpenedDialog::QueryJob}),
    &FocusCaseName);

// The heading menu's "Show Window" item of a kind, chosen with the mouse;
// the window it opened (the newest of the kind).
class DemoNewFloatingWindowTest : public DemoWalkTest
{
protected:
    TFLaunch *OpenWithTheMenu(const QString &item, int kind)
    {
        QTest::mouseClick(menu->LMDButton1, Qt::LeftButton);
        QMenu *windows = menu->RunWindowsMenu;
        if (!WaitFor([&] { return windows->isVisible(); }))
            return nullptr;
        QAction *a = menu->windowItems.value(item);
        if (!a)
            return nullptr;
        QTest::mouseClick(windows, Qt::LeftButton, {}, windows->actionGeometry(a).center());
        if (!WaitFor([&] { return !windows->isVisible(); }))
            return nullptr;
        TFLaunch *newest = nullptr;
        for (QWidget *top : window->windowList)
            if (auto *l = qobject_cast<TFLaunch *>(top); l && l->kind == kind)
                newest = l;
        if (newest && !QTest::qWaitForWindowExposed(newest))
            return nullptr;
        Settle();
        return newest;
    }
    // The grid column headed `heading` (-1 for none).
    static int ColumnHeaded(QTableView *grid, const QString &heading)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == heading)
                return c;
        return -1;
    }
};

// Two windows of a list opened one after the other on a workstation that
// keeps no column widths for their frames (the second's frame never has
// any): each shows every job number in view whole.
class DemoWholeJobNumbersTest : public DemoNewFloatingWindowTest,
                                public ::testing::WithParamInterface<std::tuple<const char *, int>>
{
protected:
    // The job numbers of the rows in view that the list cuts short, as
    // "row: number": a cell's text is drawn from 4 pixels in, bold where the
    // row's highlight says, and cut with "…" where it does not fit. (The
    // readability check reads these lists' cells for their colours only:
    // their columns are the despatcher's to size.)
    static QStringList CutJobNumbersInView(QTableView *grid, int column)
    {
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const int top = std::max(0, grid->rowAt(0));
        int bottom = grid->rowAt(grid->viewport()->height() - 1);
        if (bottom < 0)
            bottom = grid->model()->rowCount() - 1;
        QStringList cut;
        for (int r = top; r <= bottom; ++r) {
            const QString text = grid->model()->index(r, column).data().toString();
            if (!text.isEmpty() && 4 + fm.horizontalAdvance(text) > grid->columnWidth(column))
                cut << QStringLiteral("%1: %2").arg(r).arg(text);
        }
        return cut;
    }
};

TEST_P(DemoWholeJobNumbersTest, ASecondWindowOfTheListShowsWholeJobNumbers)
{
    const QString item = QString::fromLatin1(std::get<0>(GetParam()));
    const int kind = std::get<1>(GetParam());
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    TFLaunch *first = OpenWithTheMenu(item, kind);
    ASSERT_TRUE(first);
    TFLaunch *second = OpenWithTheMenu(item, kind);
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    ASSERT_NE(first->frame->objectName(), second->frame->objectName());
    // The allocated list shows a driver's work: the busiest driver's, chosen
    // in the main window's driver list with the mouse.
    if (kind == 2) {
        TDriverButton *button = ShownDriverButton(busy.front());
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(Settle());
    }
    for (TFLaunch *w : {first, second}) {
        auto *grid = w->frame->findChild<QTableView *>(QStringLiteral("JobList"));
        ASSERT_TRUE(grid);
        ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() > 0; })) << "the list shows no job";
        const int column = ColumnHeaded(grid, QStringLiteral("Job No"));
        ASSERT_GE(column, 0);
        const QStringList cut = CutJobNumbersInView(grid, column);
        EXPECT_TRUE(cut.isEmpty()) << w->frame->objectName().toStdString() << " ("
                                   << grid->columnWidth(column) << " px): "
                                   << cut.mid(0, 5).join(QStringLiteral("; ")).toStdString();
    }
    ExpectReadable(second, QStringLiteral("second_floating_%1").arg(kind));
}

INSTANTIATE_TEST_SUITE_P(
    FloatingLists, DemoWholeJobNumbersTest,
    ::testing::Values(std::tuple<const char *, int>{"&Allocated Work", 2},
                      std::tuple<const char *, int>{"Unallocated Work", 1},
                      std::tuple<const char *, int>{"All Allocated Work", 9}),
    [](const ::testing::TestParamInfo<std::tuple<const char *, int>> &i) {
        return "Kind" + std::to_string(std::get<1>(i.param));
    });

// The despatcher chooses a driver in the main window, then opens "Allocated
// Work": the window shows that driver's work, the rows the main window's
// list shows, and the page keeps the job it showed.
TEST_F(DemoNewFloatingWindowTest, TheAllocatedWorkWindowOpensOnTheChosenDriver)
{
    const std::vector<int> busy = BusyDrivers();
    ASSERT_FALSE(busy.empty());
    TDriverButton *button = ShownDriverButton(busy.front());
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_EQ(window->selectedDriver, busy.front());
    ASSERT_FALSE(allocated->ShownRows().empty());
    // The despatcher then looks at an unallocated job.
    ClickRow(unallocated->JobList, 2);
    const TJobKey page = PageJob();
    ASSERT_TRUE(page.IsSet());

    TFLaunch *own = OpenWithTheMenu(QStringLiteral("&Allocated Work"), 2);
    ASSERT_TRUE(own);
    auto *list = qobject_cast<TFrameAllocated *>(own->frame.data());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentDriver, busy.front());
    auto keys = [](const TJobRows &rows) {
        std::vector<std::string> k;
        for (const SJob &r : rows)
            k.push_back(r.group ? "heading" : Text(r.Key()));
        return k;
    };
    EXPECT_EQ(keys(list->ShownRows()), keys(allocated->ShownRows()));
    EXPECT_EQ(Text(PageJob()), Text(page)) << "opening the window changed the page's job";
    EXPECT_FALSE(list->DriverName->text().trimmed().isEmpty()) << "no driver named over the list";
    ExpectReadable(own, QStringLiteral("allocated_window_on_the_chosen_driver"));
}

// A kind without a caption (All Allocated Work, Driver Location): its
// window's title bar shows no words, where an empty title would have the
// window system show the program's name.
class DemoUncaptionedWindowTest : public DemoNewFloatingWindowTest,
                                  public ::testing::WithParamInterface<std::tuple<const char *, int>>
{
};

TEST_P(DemoUncaptionedWindowTest, ItsTitleBarShowsNoWords)
{
    const QString item = QString::fromLatin1(std::get<0>(GetParam()));
    const int kind = std::get<1>(GetParam());
    TFLaunch *own = OpenWithTheMenu(item, kind);
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->windowHandle());
    // What a title bar shows: the title, or the program's name for none.
    const QString title = own->windowHandle()->title();
    const QString shown = title.isEmpty() ? QCoreApplication::applicationName() : title;
    EXPECT_TRUE(shown.trimmed().isEmpty()) << "the title bar reads \"" << shown.toStdString() << "\"";
    EXPECT_TRUE(own->windowTitle().trimmed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DemoUncaptionedWindowTest,
    ::testing::Values(std::tuple<const char *, int>{"All Allocated Work", 9},
                      std::tuple<const char *, int>{"Driver Location", 7}),
    [](const ::testing::TestParamInfo<std::tuple<const char *, int>> &i) {
        return "Kind" + std::to_string(std::get<1>(i.param));
    });

} // namespace

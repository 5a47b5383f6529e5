// The main window after a demo log-in against the test server: the layout,
// the show and close steps, operations, keys, floating windows, the
// heartbeat and the reconnection.
#include "Readability.h"
#include "RecordingFrames.h"

#include "MainWindowFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/TAttemptReconnection.h"
#include "core/TDListComms.h"
#include "core/ShellServices.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "shell/AlignLayout.h"
#include "shell/Heartbeat.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// SetUp makes the window without showing it, so a test can still write registry values, register
// frames or script a refusal before ShowMainWindow loads the layout. The recording globals live as
// long as the program, which is why they are reset here.
class MainWindowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT inside the base SetUp returns from that function only. Without this
        // wrapper the derived SetUp would run on and make a window although its set-up had failed.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        HookLog.clear();
        KeysTaken.clear();
        FramesTakeKeys = false;
        // The callback captures a test's locals by reference, so one left behind by a test that
        // ended early would write into a dead stack frame.
        OnAvailableRefresh = nullptr;
        MakeMainWindow();
    }
    void TearDown() override
    {
        CloseMainWindow();
        // The heartbeat moves this global; an offset left at two minutes would shift ServerNow in
        // the tests that follow.
        ServerClockOffset = 0;
        MainWindowServerTest::TearDown();
    }
    // Waits until every pushed list has ended its replay and the active job
    // list has rows.
    bool WaitForJobs()
    {
        // Callers go on to take _activeJobList.front(), which is undefined on an empty list, so
        // ended replays alone are not enough.
        return WaitForPushedLists() && !JobListHandler->_activeJobList.empty();
    }
    QString ListState()
    {
        return server->request(QStringLiteral("testcontrol"), QStringLiteral("<qiv><liststate/></qiv>"));
    }
    static std::unique_ptr<TRegistry> UserKey()
    {
        auto reg = std::make_unique<TRegistry>();
        reg->SetRootKey(HKEY_CURRENT_USER);
        reg->OpenKey(TFQivDespatch::UserKey(), true);
        return reg;
    }
    // Returns null for a name the layout did not make. Callers use the result unchecked, so the
    // name must match in case too: FrameUnallocated1, but frameJobDetails1.
    QWidget *Frame(const QString &name)
    {
        for (QWidget *f : window->frameList)
            if (f->objectName() == name)
                return f;
        return nullptr;
    }
};

} // namespace

TEST_F(MainWindowTest, DemoLayoutWithPlaceholdersAndListsStarted)
{
    ShowMainWindow();
    const auto sent = server->requests();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().module, QStringLiteral("qivpsmallfiles"));
    EXPECT_TRUE(sent.first().text.contains(QStringLiteral("filename=\"despatch.xml\""))) << sent.first().text.toStdString();
    EXPECT_TRUE(window->layoutLoaded);
    QStringList names;
    for (QWidget *f : window->frameList)
        names << f->objectName();
    // Joining the names checks their order as well as their presence. The order matters elsewhere:
    // keys and broadcasts reach the layout's frames in this sequence.
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("FrameHMenu1 FrameDriverList1 frameDropBox1 FrameChat1 FrameUnallocated1 FrameMessageList1 "
                             "FrameAsset1 FrameQueries1 frameJobDetails1 FrameAllocated1"));
    EXPECT_EQ(window->panelList.size(), 3);
    EXPECT_EQ(window->panelList[0]->objectName(), QStringLiteral("PanelNumber0"));
    EXPECT_EQ(DefaultCountry, QStringLiteral("Australia"));
    EXPECT_TRUE(MapKey.isEmpty() || MapKey == QStringLiteral("demo-map-key"));
    EXPECT_EQ(GetOptionInt(QStringLiteral("queries.size"), 0), 12);
    EXPECT_EQ(HeadingMenuFrame, window->frameList[0]);
    EXPECT_EQ(window->selectDriverData, window->frameList[1]);
    // The nine lists were recorded before the modules started: every module
    // connected with all of them.
    QString state;
    // The modules connect independently, so all the conditions are polled together. The last reply
    // stays in state, and the checks after the wait print it if the time runs out.
    WaitFor([&] {
        state = ListState();
        return state.contains(QStringLiteral("counter,mydrvs,lastmess,driver,drrego")) && state.contains(QStringLiteral("\"joblist\""))
               && state.contains(QStringLiteral("\"complete\"")) && state.contains(QStringLiteral("drloc,drvac"));
    });
    EXPECT_TRUE(state.contains(QStringLiteral("counter,mydrvs,lastmess,driver,drrego"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("drloc,drvac"))) << state.toStdString();
    ASSERT_TRUE(WaitForJobs());
    window->resize(1200, 760);
    SaveGrab(window, "main_window");
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(window->windowList.size(), 1);
    auto *queries = qobject_cast<TFLaunch *>(window->windowList[0]);
    EXPECT_EQ(queries->windowTitle(), QStringLiteral("Queries"));
    // The layout already holds FrameQueries1, so the floating window's frame takes the number 2.
    EXPECT_EQ(queries->frame->objectName(), QStringLiteral("FrameQueries2"));
    queries->resize(500, 360);
    SaveGrab(queries, "floating_queries");
    ExpectReadable(queries, QStringLiteral("floating_queries"));
}

TEST_F(MainWindowTest, SizesRestoredAndSavedAndCreateHooksReversed)
{
    {
        // The values must be in the registry before ShowMainWindow, which applies them. The inner
        // scope destroys this key object before the window is shown.
        auto reg = UserKey();
        reg->WriteInteger(QStringLiteral("width"), 1100);
        reg->WriteInteger(QStringLiteral("height"), 700);
        reg->WriteInteger(QStringLiteral("PanelNumber0-width"), 250);
        reg->WriteInteger(QStringLiteral("PanelNumber1-height"), 120);
        reg->WriteInteger(QStringLiteral("FrameUnallocated1-height"), 170);
        reg->WriteInteger(QStringLiteral("frameJobDetails1-width"), 300);
    }
    // Frames are made while the window is shown, not when SetUp constructs it, so registering the
    // recording factory here is early enough; after ShowMainWindow it would be too late.
    RegisterRecordingFrames();
    ShowMainWindow();
    EXPECT_EQ(window->width(), 1100);
    EXPECT_EQ(window->panelList[0]->width(), 250);
    EXPECT_EQ(window->panelList[1]->height(), 120);
    EXPECT_EQ(Frame(QStringLiteral("FrameUnallocated1"))->height(), 170);
    EXPECT_EQ(Frame(QStringLiteral("frameJobDetails1"))->width(), 300);
    // One pCreate for each of the ten layout frames, in reverse: FrameAllocated1 is last in the
    // frame list but first here, and FrameHMenu1 is first in the list but last here.
    QStringList creates = LogOf(QStringLiteral("pCreate"));
    ASSERT_EQ(creates.size(), 10);
    EXPECT_TRUE(creates.first().startsWith(QStringLiteral("pCreate FrameAllocated1")));
    EXPECT_TRUE(creates.last().startsWith(QStringLiteral("pCreate FrameHMenu1 TFQivDespatch")));

    // A floating window open at close is closed first, saving its own place.
    window->OpenFloatingWindow(6, true);
    // Moves the panel from the restored 250 to 260, so that the value read back after the close
    // can only come from the save.
    window->panelList[0]->resize(260, window->panelList[0]->height());
    HookLog.clear();
    window->close();
    EXPECT_TRUE(window->closing);
    EXPECT_TRUE(window->registerList.empty());
    auto reg = UserKey();
    EXPECT_EQ(reg->ReadInteger(QStringLiteral("PanelNumber0-width")), 260);
    EXPECT_TRUE(reg->ValueExists(QStringLiteral("FrameUnallocated1-height")));
    EXPECT_FALSE(reg->ValueExists(QStringLiteral("FrameAllocated1-height")));  // client-aligned
    TRegistry launch;
    launch.SetRootKey(HKEY_CURRENT_USER);
    launch.OpenKey(TFLaunch::RegistryKey(), true);
    EXPECT_TRUE(launch.ValueExists(QStringLiteral("wtQueriesWidth")));
    // Eleven is the ten layout frames plus the floating FrameQueries2, whose pDestroy has to come
    // before the others.
    EXPECT_EQ(LogOf(QStringLiteral("pDestroy")).size(), 11);
    EXPECT_TRUE(LogOf(QStringLiteral("pDestroy")).first().contains(QStringLiteral("FrameQueries2")));
    for (TDListComms *m : {DListComms1, DListComms2, DListComms3, DListComms4})
        EXPECT_FALSE(m->HasTask());
}

// A floating window opened again after its close takes its frame's name
// back, and with it what was kept under that name (the columns, the size);
// one opened beside another takes the next free name.
TEST_F(MainWindowTest, AFloatingWindowOpenedAgainTakesItsFramesNameBack)
{
    RegisterRecordingFrames();
    ShowMainWindow();
    auto frameName = [](TFLaunch *w) { return w && w->frame ? w->frame->objectName() : QString(); };
    TFLaunch *first = window->OpenFloatingWindow(6, true);
    const QString name = frameName(first);
    ASSERT_FALSE(name.isEmpty());
    TFLaunch *second = window->OpenFloatingWindow(6, true);
    EXPECT_NE(frameName(second), name) << "two open frames never share a name";
    const QString secondName = frameName(second);
    first->close();
    // Closing leaves the window's deletion as a posted event. Sending it now destroys the first
    // window and its frame before the next one opens; without this the old frame could still be
    // alive beside the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFLaunch *again = window->OpenFloatingWindow(6, true);
    EXPECT_EQ(frameName(again), name);
    EXPECT_EQ(frameName(second), secondName);
    second->close();
    again->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainWindowTest, RefusedLayoutShowsTheErrorAndStartsNothing)
{
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xml\" reason=\"no\"/>")));
    // The answerer has to exist before ShowMainWindow, because the error message comes up inside
    // that call and needs its scripted OK.
    ScriptedMessageAnswerer answers{MsgResult::Ok};
    ShowMainWindow();
    EXPECT_FALSE(window->layoutLoaded);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QString::fromLatin1(LayoutLoadFailedText));
    EXPECT_TRUE(window->frameList.isEmpty());
    // The repaint timer runs even without a layout. Module 1 holds one registration but has no
    // task, which shows that a list was recorded and no link started.
    EXPECT_TRUE(window->RepaintTimer->isActive());
    EXPECT_EQ(DListComms1->RegistrationCount(), 1);
    EXPECT_FALSE(DListComms1->HasTask());
}

TEST_F(MainWindowTest, BroadcastsAndSelections)
{
    RegisterRecordingFrames();
    ShowMainWindow();
    ASSERT_TRUE(WaitForJobs());
    TListJob *row = JobListHandler->_activeJobList.front().get();
    // Copied out because the row is deleted from the server at the end of the test, after which
    // only the number and day can still be used to ask for it.
    const int book = row->book, bday = row->bday;
    TFLaunch *details = window->OpenFloatingWindow(3, false);
    HookLog.clear();
    window->ShowJob(row, false, false);
    // The floating window's frame is called before the layout's own. The trailing 1 means that the
    // hook was given a row, not null.
    EXPECT_EQ(LogOf(QStringLiteral("pShowJob")),
              (QStringList{QStringLiteral("pShowJob frameJobDetails2 1"), QStringLiteral("pShowJob frameJobDetails1 1")}));
    EXPECT_EQ(window->SelectedJob(), JobListHandler->GetJob(book, bday));
    int selBook = 0, selBday = 0; // the commands reach it through the shell register
    EXPECT_TRUE(ShellServices.SelectedJob(selBook, selBday));
    EXPECT_EQ(std::pair(selBook, selBday), std::pair(book, bday));
    // By number: in the list, the row form; not in the list, only pShowJobByNo
    // of the layout's job details (kind 3 has none).
    HookLog.clear();
    window->ShowJob(book, bday, true, true);
    EXPECT_EQ(LogOf(QStringLiteral("pShowJob")).size(), 2);
    HookLog.clear();
    window->ShowJob(9999999, bday, false, false);
    EXPECT_EQ(LogOf(QStringLiteral("pShowJob")).size(), 0);
    EXPECT_EQ(LogOf(QStringLiteral("pShowJobByNo")),
              QStringList{QStringLiteral("pShowJobByNo frameJobDetails1 9999999 %1").arg(bday)});
    EXPECT_EQ(window->selectedBook, book);
    details->close();

    HookLog.clear();
    window->SelectDriver(7);
    // A recording frame has every hook set, so these three receivers are not the result of hooks
    // missing from the factory. They come in the order of the frame list.
    EXPECT_EQ(LogOf(QStringLiteral("pSelectDriver")),
              (QStringList{QStringLiteral("pSelectDriver FrameDriverList1 7"),
                           QStringLiteral("pSelectDriver FrameAsset1 7"),
                           QStringLiteral("pSelectDriver FrameAllocated1 7")}));
    window->SendMessageToDriver(window, 7);
    EXPECT_EQ(LogOf(QStringLiteral("pMessageToDriver")),
              QStringList{QStringLiteral("pMessageToDriver FrameMessageList1 7 0")});
    // Adding 0.75 makes it 18:00 today. Any time today counts as the current day and is kept as 0,
    // while yesterday is kept as the date itself.
    window->SetAllocatedDate(Today() + 0.75);
    EXPECT_EQ(JobListHandler->driverCounterDate, 0);
    window->SetAllocatedDate(Today() - 1);
    EXPECT_EQ(JobListHandler->driverCounterDate, Today() - 1);
    EXPECT_EQ(LogOf(QStringLiteral("pAllocateDateChange")).size(), 8);

    // Re-entered from a hook: ignored; the outer pass reaches every frame.
    HookLog.clear();
    int inner = 0;
    // Each of the three frames calls back into the broadcast with 99. If the nested call were not
    // ignored it would reach the same hooks again and recurse without end. So inner ends at 3, and
    // neither the log nor lastDriverCount ever shows 99.
    OnAvailableRefresh = [&] { ++inner; window->RefreshAvailableDrivers(99); };
    window->RefreshAvailableDrivers(12);
    // The lambda refers to the local inner, so it must not outlive this part of the test.
    OnAvailableRefresh = nullptr;
    const QStringList refreshed = LogOf(QStringLiteral("pDrivAvailableRefresh"));
    EXPECT_EQ(refreshed.size(), 3);  // driver list, queries, allocated
    EXPECT_EQ(inner, 3);
    for (const QString &l : refreshed)
        EXPECT_TRUE(l.endsWith(QStringLiteral(" 12"))) << l.toStdString();
    EXPECT_EQ(window->lastDriverCount, 12);
    EXPECT_EQ(ShellServices.lastDriverCount(), 12);

    // A removed job leaves none selected.
    ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(bday)));
    // The deletion comes back as a push to the job list, so the test waits for the row to go
    // before asking for the selection.
    WaitFor([&] { return !JobListHandler->GetJob(book, bday); });
    EXPECT_EQ(window->SelectedJob(), nullptr);
}

TEST_F(MainWindowTest, ComplianceCheckRunsOnceAfterTheLastSelection)
{
    RegisterRecordingFrames();
    ShowMainWindow();
    ASSERT_TRUE(WaitForJobs());
    TListJob *row = JobListHandler->_activeJobList.front().get();
    const int book = row->book, bday = row->bday;
    ASSERT_TRUE(server->control(
        QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" compliance=\"5,3\"/>").arg(book).arg(bday)));
    WaitFor([&] { return !JobListHandler->GetJob(book, bday)->compliance.isEmpty(); });
    ASSERT_EQ(JobListHandler->GetJob(book, bday)->compliance, (QList<int>{5, 3}));
    HookLog.clear();
    // Two selections one after the other, then a third while a request waits.
    window->ShowJob(book, bday, false, false);
    window->ShowJob(book, bday, false, false);
    // Setting busy by hand imitates a request in progress. The 250 ms wait gives the check time to
    // run wrongly; once busy is cleared it has to go ahead by itself, with no further selection.
    FQivP->busy = true;  // a request outstanding on link 1 holds the check
    window->ShowJob(book, bday, false, false);
    QTest::qWait(250);
    EXPECT_TRUE(LogOf(QStringLiteral("updateCompliant")).isEmpty());
    FQivP->busy = false;
    EXPECT_TRUE(WaitFor([] { return !LogOf(QStringLiteral("updateCompliant")).isEmpty(); }));
    // Three selections end in one update, with the codes in the order the server sent them. The
    // window only has to tell the driver list.
    EXPECT_EQ(LogOf(QStringLiteral("updateCompliant")),
              QStringList{QStringLiteral("updateCompliant FrameDriverList1 5,3")});
    // The same codes in another order change nothing; one more rebuilds.
    QList<int> same{3, 5};
    window->CheckCompliant(&same);
    EXPECT_EQ(LogOf(QStringLiteral("updateCompliant")).size(), 1);
    QList<int> more{3, 5, 8};
    window->CheckCompliant(&more);
    EXPECT_EQ(window->currentCompliance, more);
    EXPECT_EQ(LogOf(QStringLiteral("updateCompliant")).size(), 2);
}

TEST_F(MainWindowTest, KeysAndShortcuts)
{
    RegisterRecordingFrames();
    ShowMainWindow();
    ASSERT_TRUE(WaitForPushedLists());
    window->activateWindow();
    HookLog.clear();
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(LogOf(QStringLiteral("pKeypress")).isEmpty());
    int focused = 0;
    window->unallocatedData = Frame(QStringLiteral("FrameUnallocated1"));
    // Adds 1 for the right object and 100 for a wrong one, so a total of exactly 1 proves both a
    // single call and its argument.
    window->FocusUnallocated = [&](QObject *obj) { focused += obj == window->unallocatedData ? 1 : 100; };
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(LogOf(QStringLiteral("pKeypress")).isEmpty());
    // A key no frame takes: the code to each frame, then the character.
    QTest::keyClick(Frame(QStringLiteral("FrameDriverList1")), Qt::Key_A);
    // Ten frames times two rounds. Entries 0 to 9 carry the key code 65 with no character, entries
    // 10 to 19 the character 97 ('a') with no code. Both rounds start at FrameHMenu1, although the
    // key was sent to the driver list.
    const QStringList keys = LogOf(QStringLiteral("pKeypress"));
    ASSERT_EQ(keys.size(), 20);
    EXPECT_EQ(keys[0], QStringLiteral("pKeypress FrameHMenu1 0 65"));
    EXPECT_EQ(keys[10], QStringLiteral("pKeypress FrameHMenu1 97 0"));
    // The first frame that takes it ends the round.
    HookLog.clear();
    FramesTakeKeys = true;
    QTest::keyClick(window, Qt::Key_B);
    // The single entry shows that a key taken in the code round also cancels the character round.
    EXPECT_EQ(LogOf(QStringLiteral("pKeypress")).size(), 1);
    FramesTakeKeys = false;
    // Ctrl+M with "mapping" off does nothing.
    int maps = 0;
    window->onToggleLiveMap = [&] { ++maps; };
    Mapping = false;
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(maps, 0);
    Mapping = true;
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(maps, 1);
}

TEST_F(MainWindowTest, FloatingWindows)
{
    RegisterRecordingFrames();
    ShowMainWindow();
    ASSERT_TRUE(WaitForPushedLists());
    // Ctrl+D without a target: the new driver list becomes it, and closing
    // the window releases it.
    window->ClearDriverTarget();
    {
        // Its kind has a stored size and no stored place.
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKey(TFLaunch::RegistryKey(), true);
        reg.WriteInteger(QStringLiteral("wtDriverListWidth"), 640);
        reg.WriteInteger(QStringLiteral("wtDriverListHeight"), 420);
    }
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(window->windowList.size(), 1);
    auto *drivers = qobject_cast<TFLaunch *>(window->windowList[0]);
    // A guarded pointer turns null when the frame is deleted, which lets the test check that the
    // frame goes with its window.
    QPointer<QWidget> driverFrame = drivers->frame;
    // No place stored for its kind: it comes up at its stored size centred
    // on the window it was opened from, not in the screen's corner over the
    // heading's buttons.
    EXPECT_EQ(drivers->size(), QSize(640, 420));
    const QPoint offset = drivers->frameGeometry().center() - window->frameGeometry().center();
    // (Within a title bar: the test platform draws no frame round it.)
    EXPECT_LE(offset.manhattanLength(), 32) << "opened at " << drivers->x() << "," << drivers->y();
    EXPECT_EQ(drivers->windowTitle(), QStringLiteral("Driver List"));
    EXPECT_EQ(window->selectDriverData, driverFrame.data());
    // TRecordingFrame hides driver 13, so false proves that the question went to the floating
    // frame. After the close there is no target to ask, and the same driver counts as visible.
    EXPECT_FALSE(window->DriverVisible(13));
    // Ctrl+D keys do not reach the frame, Ctrl+Q keys do.
    QTest::keyClick(drivers->frame, Qt::Key_X);
    EXPECT_EQ(drivers->keysForwarded, 0);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(window->windowList.size(), 2);
    auto *queries = qobject_cast<TFLaunch *>(window->windowList[1]);
    HookLog.clear();
    QTest::keyClick(queries->frame, Qt::Key_X);
    EXPECT_EQ(queries->keysForwarded, 2);
    // A floating window passes the character first (120, 'x') and the key code second (88), the
    // reverse of the main window's order. keysForwarded counts both.
    EXPECT_EQ(LogOf(QStringLiteral("pKeypress")),
              (QStringList{QStringLiteral("pKeypress FrameQueries2 120 0"), QStringLiteral("pKeypress FrameQueries2 0 88")}));
    queries->close();

    QPointer<TFLaunch> gone = drivers;
    const size_t regs = window->registerList.size();
    drivers->close();
    // The target and the register entry are released by the close itself. The deletion follows
    // only with the posted events below, so until then nothing may reach the frame through the
    // window.
    EXPECT_EQ(window->selectDriverData, nullptr);
    EXPECT_TRUE(window->DriverVisible(13));
    EXPECT_EQ(window->registerList.size(), regs - 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(driverFrame.isNull());

    // Kinds 7 and 9 share one saved place.
    TFLaunch *location = window->OpenFloatingWindow(7, false);
    EXPECT_TRUE(location->windowTitle().isEmpty());
    location->setGeometry(120, 130, 420, 330);
    // Taken before the close, since the window may be gone afterwards. The position is compared
    // through pos(), which includes the window's frame, and the size through geometry(), which
    // does not.
    const QRect saved = location->geometry();
    const QPoint savedPos = location->pos();
    location->close();
    TFLaunch *all = window->OpenFloatingWindow(9, true);
    EXPECT_EQ(all->size(), saved.size());
    EXPECT_EQ(all->pos(), savedPos);
    all->close();

    // Saved off every screen: reopens centred.
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKey(TFLaunch::RegistryKey(), true);
        reg.WriteInteger(QStringLiteral("wtQueriesLeft"), 3000);
        reg.WriteInteger(QStringLiteral("wtQueriesTop"), 100);
    }
    TFLaunch *centred = window->OpenFloatingWindow(6, true);
    const QRect sg = QGuiApplication::primaryScreen()->geometry();
    // A stored place that lies off every screen is replaced by the middle of the primary screen,
    // unlike a kind with no stored place, which is centred on the main window. A 500 wide window
    // on a 1200 wide screen would open at 350.
    EXPECT_EQ(centred->x(), (sg.width() - centred->width()) / 2);
    EXPECT_EQ(centred->y(), (sg.height() - centred->height()) / 2);
    centred->close();
}

TEST_F(MainWindowTest, CtrlEEndsWithoutSaving)
{
    ShowMainWindow();
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(TFQivDespatch::Stopping);
    EXPECT_FALSE(window->closing);
    EXPECT_FALSE(UserKey()->ValueExists(QStringLiteral("width")));
}

TEST(Heartbeat, RequestBytes)
{
    THeartbeatInputs in;
    in.user = QStringLiteral("sarah");
    in.ip = QStringLiteral("10.1.2.3");
    const QByteArray xml = "<qiv><version/><timecheck command=\"TIMECHECK\" user=\"sarah\" ip=\"10.1.2.3\"/></qiv>";
    // The length counts the newline after the XML: here 80 bytes plus 1 gives 81. Header lines end
    // in a bare newline, and an empty session still sends its header with the space after the
    // colon.
    const QByteArray expected = "POST /despatch QivP/1.0\nContent-Type: text/xml\nContent-Length: "
                                + QByteArray::number(xml.size() + 1)
                                + "\nResponse-Type: text/xml\nSession-ID: \nConnection: persistent\n\n" + xml + "\n";
    EXPECT_EQ(HeartbeatRequestText(in), expected);
}

TEST_F(MainWindowTest, HeartbeatMovesServerNowAndGivesTheMailCount)
{
    ShowMainWindow();
    ASSERT_TRUE(server->control(QStringLiteral("<clock offset=\"120\"/>")));
    server->clearRequests();
    // Calls the timer's handler directly instead of waiting for its interval. The reply arrives
    // later, which is why the offset is polled.
    window->RepaintTimerTimer();
    WaitFor([] { return ServerClockOffset.load() != 0; });
    // Offsets are fractions of a day, so 120 seconds is about 0.00139 and is multiplied back by
    // 86400. Three seconds either way allow for travel and rounding.
    EXPECT_NEAR(ServerClockOffset.load() * 86400.0, 120.0, 3.0);
    EXPECT_NEAR((ServerNow() - Now()) * 86400.0, 120.0, 3.0);
    EXPECT_EQ(window->lastUnreadMail, 3);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].session, FQivP->authid);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("command=\"TIMECHECK\" user=\"sarah\"")));
}

TEST_F(MainWindowTest, HeartbeatFailuresChangeNothing)
{
    THeartbeatInputs in;
    in.user = QStringLiteral("sarah");
    in.server = server->address();
    in.port = server->requestPort();
    // No "Content-Length: ".
    ASSERT_TRUE(server->control(QStringLiteral("<raw>QivP/1.0 200 OK\nContent-Type: text/xml\n\n&lt;qiv/&gt;</raw>")));
    EXPECT_FALSE(RunHeartbeat(in, nullptr).has_value());
    // The body stops half-way.
    ASSERT_TRUE(server->control(QStringLiteral("<close when=\"middle\"/>")));
    EXPECT_FALSE(RunHeartbeat(in, nullptr).has_value());
    // newmail without timecheck: the count, no time.
    ASSERT_TRUE(server->control(QStringLiteral("<reply><qiv><timecheck newmail=\"4\"/></qiv></reply>")));
    auto r = RunHeartbeat(in, nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->serverTime, 0);
    EXPECT_EQ(r->newMail, 4);
    // A server time of 0 means that none was sent, so applying the result must leave the clock
    // offset alone.
    window->ApplyHeartbeat(r->serverTime, r->newMail);
    EXPECT_EQ(ServerClockOffset.load(), 0);
    // Silence: stopping ends the wait within a slice, well before the
    // heartbeat's own limit (HeartbeatFirstDataMs) would.
    ASSERT_TRUE(server->control(QStringLiteral("<late seconds=\"20\"/>")));
    std::atomic<bool> stop{false};
    std::optional<THeartbeatResult> silent;
    // RunHeartbeat blocks its caller, so it needs a thread of its own while the test sets stop.
    // The result is read only after join, when the thread can no longer write it.
    std::thread t([&] { silent = RunHeartbeat(in, &stop); });
    QTest::qWait(300);
    QElapsedTimer sinceStopped;
    sinceStopped.start();
    stop = true;
    t.join();
    EXPECT_FALSE(silent.has_value());
    // Half the limit separates the two ways out: a wait that ran to its own timeout could not have
    // ended this early.
    EXPECT_LT(sinceStopped.elapsed(), HeartbeatFirstDataMs / 2);
    ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
}

// ---- Reconnection: a server of its own that keeps its state across a restart.

class ReconnectTest : public MainWindowTest
{
protected:
    // Hides the base fixture's function, so this suite starts its own server. keepStateFile is set
    // before start so that it holds from the first run.
    static void SetUpTestSuite()
    {
        server = new TestServer;
        server->keepStateFile = true;
        ASSERT_TRUE(server->start()) << server->errorText().toStdString();
        serverDay = QDate::currentDate();
    }
};

TEST_F(ReconnectTest, ServerRestartRebuildsTheLists)
{
    RegisterRecordingFrames();
    ShowMainWindow();
    ASSERT_TRUE(WaitForJobs());
    // The handler stays registered until the lists finish after the test, so
    // it counts into storage of its own rather than into this frame.
    auto frameEvents = std::make_shared<int>(0);
    window->SubscribeList(1, QStringLiteral("framelist"), [frameEvents](int func, pugi::xml_node, int) {
        if (func == 4)
            ++*frameEvents;
    }, true);
    int results[2] = {0, 0};
    const auto original = ShellServices.onListReconnect;
    // Starts as true so that the test fails if the step during the dialog never runs.
    bool innerResult = true;
    // Wraps the real handler to count its outcomes: results[0] failures, results[1] successes. The
    // original is put back before the test ends, because the lambda refers to locals.
    ShellServices.onListReconnect = [&] {
        const bool ok = original();
        ++results[ok ? 1 : 0];
        return ok;
    };
    // The links made after the dialog go on with the lost links' pauses
    // before reconnecting (link 1 tried once by itself before it reported).
    ASSERT_NE(DListComms1, nullptr);
    // Holding a shared pointer keeps the pause object alive while the modules are replaced, so
    // comparing addresses afterwards shows whether the new module took over the same one.
    const std::shared_ptr<ReconnectBackoff> pause1 = DListComms1->ReconnectPause();
    // While the dialog is open: link 1's own report returns false; then the
    // server comes back.
    StepWhen whileOpen([&] { return window->reconnecting; }, [&] {
        // A report made while reconnecting is set has to return false at once; otherwise each lost
        // link could start a reconnection of its own.
        innerResult = window->listReconnect();
        ASSERT_TRUE(server->restart());
    });
    server->stop();
    WaitFor([&] { return results[1] != 0; }, 20000);
    EXPECT_FALSE(innerResult);
    EXPECT_EQ(results[1], 1);
    // Leaves time for late reports from the other links, which must not lead to a second rebuild.
    QTest::qWait(300);
    EXPECT_EQ(results[1], 1);
    ShellServices.onListReconnect = original;
    ASSERT_NE(DListComms1, nullptr);
    EXPECT_EQ(DListComms1->ReconnectPause(), pause1);
    EXPECT_GE(pause1->Streak(), 1);
    QString state;
    WaitFor([&] {
        state = ListState();
        return state.contains(QStringLiteral("framelist")) && state.contains(QStringLiteral("drrego"));
    });
    // The list subscribed while running is asked for again together with joblist, not only the
    // lists recorded at start.
    EXPECT_TRUE(state.contains(QStringLiteral("joblist,framelist"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("counter,mydrvs,lastmess,driver,drrego"))) << state.toStdString();
    WaitFor([&] { return *frameEvents >= 2; });
    EXPECT_GE(*frameEvents, 2);  // the drop, then the new refresh
    FQivP->InitXML(QStringLiteral("qiv"));
    FQivP->xml.document_element().append_child("xml").append_attribute("filename") = "despatch.xml";
    EXPECT_TRUE(FQivP->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 10));
}

TEST_F(ReconnectTest, CloseApplicationInTheDialogEnds)
{
    ShowMainWindow();
    ShellServices.onListReconnect = nullptr;  // the lists' own reports wait
    server->stop();                           // the dialog cannot succeed
    const auto shownDialog = []() -> TAttemptReconnection * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TAttemptReconnection *>(w); d && d->isVisible())
                return d;
        return nullptr;
    };
    // listReconnect does not return while its dialog is open, so the click has to be arranged
    // beforehand and is made from within that call.
    StepWhen close([&] { return shownDialog() != nullptr; }, [&] { shownDialog()->Button1->click(); });
    // The flag is static and an earlier test may have left it set. Clearing it proves that the
    // dialog's button sets it.
    TFQivDespatch::Stopping = false;
    EXPECT_FALSE(window->listReconnect());
    EXPECT_TRUE(TFQivDespatch::Stopping);
    EXPECT_EQ(DListComms1, nullptr);
    EXPECT_FALSE(window->reconnecting);
    ASSERT_TRUE(server->restart());
}

TEST_F(MainWindowTest, DriverMessageListsOncePerModule)
{
    RegisterRecordingFrames();
    // Both handlers must be in place before the window is shown, because the lists are subscribed
    // when the drivers' replay ends.
    window->driverMessageListHandler = [](int, pugi::xml_node, int) {};
    window->queryListHandler = [](int, pugi::xml_node, int) {};
    ShowMainWindow();
    // The end of the drivers' replay subscribed both lists on module 1.
    ASSERT_TRUE(WaitForPushedLists());
    const int before = DListComms1->RegistrationCount();
    EXPECT_TRUE(DListComms1->ListReplayed(QStringLiteral("drmsg")));
    EXPECT_TRUE(DListComms1->ListReplayed(QStringLiteral("query")));
    HookLog.clear();
    window->AfterDriversHaveLoaded();
    window->AfterDriversHaveLoaded();  // a later "mydrvs" reload
    // Neither call may add a registration, since a second one for the same list would deliver its
    // events twice. The figures are still cleared once per call.
    EXPECT_EQ(DListComms1->RegistrationCount(), before);
    EXPECT_EQ(LogOf(QStringLiteral("RefigureClear")).size(), 2);
}

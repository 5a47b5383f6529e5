#pragma once
// The main window on the demo site after a demo log-in: a job list handler of
// the test's own (when none exists), the four list connections and the main
// window, and their orderly end. A test fixture derives from it:
//
//     void SetUp() override
//     {
//         ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());   // logged in
//         TFrameUnallocated::RegisterFrame();                       // its frames
//         MakeMainWindow();
//         ShowMainWindow(1400, 800);
//         ASSERT_TRUE(WaitForPushedLists());                        // replayed
//     }
//     void TearDown() override
//     {
//         ...                       // windows of its own first
//         CloseMainWindow();
//         ...                       // then its globals
//         MainWindowServerTest::TearDown();
//     }
#include "DemoLogin.h"
#include "GuiWait.h"
#include "MainWindowLife.h"
#include "PushedLists.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TDListComms.h"
#include "model/TJobListHandler.h"
#include "shell/FrameRegister.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <memory>

class MainWindowServerTest : public LoggedInServerTest
{
protected:
    // Logs in, with an empty frame register and the server clock unshifted.
    void SetUp() override
    {
        if (!JobListHandler) {
            jobs = std::make_unique<TJobListHandler>();
            JobListHandler = jobs.get();
        }
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        FrameRegistry.clear();
        LoginFailed = false;
        ServerClockOffset = 0;
    }
    // The four list connections and the main window (not shown yet).
    void MakeMainWindow() { window = MakeMainWindowWithLists(); }
    // Shows the main window, at the given size when one is given.
    void ShowMainWindow(int width = 0, int height = 0)
    {
        if (width > 0)
            window->resize(width, height);
        window->show();
        QCoreApplication::processEvents();
    }
    // Waits until the main window has loaded its layout and each of the
    // four list links has ended the replay of every list registered on it
    // (the standard lists, the frames' own, and those subscribed once the
    // drivers have loaded); false when that does not come in `ms`.
    bool WaitForPushedLists(int ms = 20000)
    {
        return WaitFor([this] { return window && window->layoutLoaded; }, ms)
            && WaitForReplays([] { return std::vector<TDListComms *>{DListComms1, DListComms2, DListComms3, DListComms4}; },
                              ms);
    }
    // Deletes the main window, stops the list connections and waits for the
    // list tasks to end; the frame register is emptied.
    void CloseMainWindow() { CloseMainWindowWithLists(window.data()); }
    // The despatcher's channels: every one (on) or none.
    static void SetAllChannels(bool on)
    {
        MyChannels.fill(on);
        for (auto &c : MyChannelServAreas)
            for (bool &b : c)
                b = on;
    }
    // Deletes the floating frame windows the test opened, then closes the
    // main window as above.
    void CloseFloatingAndMainWindows()
    {
        // Found first, then deleted: a window takes its own top-level
        // children (pop-up menus) with it.
        QList<QPointer<TFLaunch>> floating;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *launch = qobject_cast<TFLaunch *>(w))
                floating << launch;
        for (const QPointer<TFLaunch> &w : floating)
            delete w.data();
        CloseMainWindow();
    }
    // Closes the main window (when the test has not) and logs out.
    void TearDown() override
    {
        CloseMainWindow();
        ResetLayoutOptions();
        LoggedInServerTest::TearDown();
        if (jobs) {
            JobListHandler = nullptr;
            jobs.reset();
        }
    }

    std::unique_ptr<TJobListHandler> jobs;
    QPointer<TFQivDespatch> window;
};

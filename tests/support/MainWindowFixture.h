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

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/TDListComms.h"
#include "model/TJobListHandler.h"
#include "shell/FrameRegister.h"
#include "shell/TFQivDespatch.h"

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
    // The number of rows the server replays for a pushed list ("joblist",
    // "complete"), counted on a link of the test's own; -1 when the replay
    // does not end in time. Set-up compares it with the handler's rows to
    // wait until the day's lists are complete.
    static int PushedRowCount(const QString &list, int timeoutMs = 20000)
    {
        int pushed = 0;
        bool replayed = false;
        TDListComms probe;
        probe.RegisterList(list,
                           [&](int func, pugi::xml_node, int) {
                               if (replayed)
                                   return;
                               if (func == 0)
                                   ++pushed;
                               else if (func == 2 || func == 3)
                                   pushed = 0;
                               else if (func == 4)
                                   replayed = true;
                           },
                           true);
        probe.StartComms();
        const bool done = WaitFor([&] { return replayed; }, timeoutMs);
        probe.FinishComms();
        return done ? pushed : -1;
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
    // Deletes the main window, stops the list connections and waits for the
    // list tasks to end; the frame register is emptied.
    void CloseMainWindow() { CloseMainWindowWithLists(window.data()); }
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

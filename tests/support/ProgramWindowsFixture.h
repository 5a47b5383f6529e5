#pragma once
// The main window on the demo site with every window of the program
// registered, as the program entry has it: made (not shown yet) before each
// test, closed after it with the floating frames, and the window register
// emptied. For test programs that link the app library.
#include "MainWindowFixture.h"

#include "app/Entry.h"
#include "commands/ScreenServices.h"

#include <QApplication>

class ProgramWindowsTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        RegisterProgramWindows();
        MakeMainWindow();
    }
    void TearDown() override
    {
        CloseProgramWindows();
        MainWindowServerTest::TearDown();
    }
    // The floating frames and the main window closed, the window register
    // emptied.
    void CloseProgramWindows()
    {
        CloseFloatingAndMainWindows();
        ScreenServices.clear();
    }
    // Closes every visible top-level window a test left open but the main
    // window.
    void CloseOtherWindows()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != window && w->isVisible())
                w->close();
    }
};

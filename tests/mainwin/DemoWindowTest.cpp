// The main window as the program shows it after a demo log-in: every frame
// and screen of the program registered, the demo layout maximised on the
// demo's screen, the day's lists filled, read by the readability check in
// both themes.
#include "MainWindowFixture.h"
#include "Readability.h"

#include "app/Entry.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "commands/ScreenServices.h"
#include "shell/TFLaunch.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DemoWindowTest : public MainWindowServerTest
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
        CloseFloatingAndMainWindows();
        ScreenServices.clear();
        SetAllChannels(false);
        MainWindowServerTest::TearDown();
    }
};

TEST_F(DemoWindowTest, TheDemoLayoutIsReadableInBothThemes)
{
    // The despatcher's channels: every one, as the demo despatcher ticks them.
    SetAllChannels(true);
    window->showMaximized();
    ASSERT_TRUE(WaitFor([] { return JobListHandler->ActiveListLoaded() && !JobListHandler->_activeJobList.empty(); },
                        20000));
    QTest::qWait(500);
    EXPECT_LE(window->frameGeometry().width(), DemoScreenSize.width());
    ExpectReadable(window, QStringLiteral("demo_main_window"));
}

} // namespace

// The main window as the program shows it after a demo log-in: every frame
// and screen of the program registered, the demo layout maximised on the
// demo's screen, the day's lists filled, read by the readability check in
// both themes.
#include "ProgramWindowsFixture.h"
#include "Readability.h"

#include "app/Entry.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/heading/TFrameHMenu.h"
#include "core/Preferences.h"
#include "commands/ScreenServices.h"
#include "shell/TFLaunch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

// The colours the themes give the widgets of a window, each widget named by
// its path of object names (a class and a place among its siblings where it
// has none): its palette's grounds and inks, the ground it fills, its style
// sheet, and the grounds of a list's items.
std::map<QString, QString> ColourState(QWidget *top)
{
    std::map<QString, QString> state;
    std::function<void(QWidget *, const QString &)> walk = [&](QWidget *w, const QString &path) {
        if (!w->isVisibleTo(top) && w != top)
            return;
        const QPalette &p = w->palette();
        QStringList colours;
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::AlternateBase,
                                         QPalette::Text, QPalette::Button, QPalette::ButtonText})
            colours << p.color(role).name();
        colours << (w->autoFillBackground() ? QStringLiteral("fills") : QStringLiteral("-")) << w->styleSheet();
        if (auto *list = qobject_cast<QListWidget *>(w))
            for (int i = 0; i < list->count(); ++i)
                colours << list->item(i)->background().color().name();
        state[path] = colours.join(QLatin1Char(' '));
        int n = 0;
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow()) {
                const QString name = cw->objectName().isEmpty()
                    ? QStringLiteral("%1#%2").arg(QLatin1String(cw->metaObject()->className())).arg(n)
                    : cw->objectName();
                ++n;
                walk(cw, path + QLatin1Char('/') + name);
            }
    };
    walk(top, top->objectName());
    return state;
}

// The widgets two states colour differently, one line each; widgets only
// one state has are counted.
QStringList ColourDifferences(const std::map<QString, QString> &expected, const std::map<QString, QString> &got,
                              int &common)
{
    QStringList lines;
    common = 0;
    for (const auto &[path, colours] : expected) {
        const auto it = got.find(path);
        if (it == got.end())
            continue;
        ++common;
        if (it->second != colours)
            lines << QStringLiteral("%1\n    expected %2\n    got      %3").arg(path, colours, it->second);
    }
    return lines;
}

class DemoWindowTest : public ProgramWindowsTest
{
protected:
    void TearDown() override
    {
        CloseProgramWindows();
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

// The job page the docked job details frame shows follows the Tools menu's
// Dark Mode switch, both ways, without the despatcher picking another row:
// once its loads have ended, the page's body and the browser's painted
// ground are in the new theme's list ground.
TEST_F(DemoWindowTest, TheShownJobPageFollowsTheDarkModeSwitch)
{
    SetAllChannels(true);
    window->showMaximized();
    ASSERT_TRUE(WaitForPushedLists());
    ASSERT_TRUE(WaitFor([] { return JobListHandler->ActiveListLoaded() && !JobListHandler->_activeJobList.empty(); },
                        20000));
    auto *details = window->findChild<TframeJobDetails *>();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->isVisible());
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    QAction *darkMode = menu->toolsItems.value(QStringLiteral("Dark Mode"));
    ASSERT_NE(darkMode, nullptr);
    ASSERT_EQ(CurrentTheme, 1);
    ASSERT_FALSE(darkMode->isChecked());

    // Whatever the start of the day shows there first (a page asked for
    // while a request is out waits, and a later show takes its place) has
    // come before the test's own job is asked for.
    auto idle = [&] {
        return details->qivpbusy == 0 && !(details->qivp && details->qivp->busy) && details->pendingJobno == 0
            && !details->WB->property("pageOnItsWay").toBool() && !details->WB->page()->property("loading").toBool();
    };
    ASSERT_TRUE(WaitFor(idle, 30000));
    const int book = JobListHandler->_activeJobList.front()->book;
    const int bday = JobListHandler->_activeJobList.front()->bday;
    details->JobDetailsShowJobByNo(book, bday, true);

    // The body's computed ground, as "rgb(r, g, b)" (empty while no page answers).
    auto bodyGround = [&] {
        auto answer = std::make_shared<std::optional<QVariant>>();
        details->WB->page()->runJavaScript(QStringLiteral("document.body ? getComputedStyle(document.body).backgroundColor"
                                                          " + ' ' + document.body.innerText.length : ''"),
                                           QWebEngineScript::ApplicationWorld,
                                           [answer](const QVariant &v) { *answer = v; });
        WaitFor([&] { return answer->has_value(); }, 10000);
        return answer->value_or(QVariant()).toString().section(QLatin1Char(' '), 0, -2);
    };
    // Every load the frame asked for has ended and no request is out.
    auto settled = [&] { return details->currentBook == book && idle(); };
    auto css = [](const QColor &c) { return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); };
    // The painted ground: the browser's grab, sampled in the page's left
    // margin halfway down (clear of its text and of a scroll bar).
    auto paintedGround = [&] {
        const QImage image = details->WB->grab().toImage();
        return image.isNull() ? QColor() : image.pixelColor(2, image.height() / 2);
    };
    auto expectPageIn = [&](const char *theme) {
        SCOPED_TRACE(theme);
        const QString want = css(ThemeColour(77));
        QString ground;
        // The browser draws its frames a little after a load ends.
        const bool reached = WaitFor([&] {
            if (!settled())
                return false;
            ground = bodyGround();
            return ground == want && paintedGround() == ThemeColour(77);
        }, 30000);
        EXPECT_TRUE(reached) << "page ground " << ground.toStdString() << ", painted "
                             << paintedGround().name().toStdString() << ", theme's " << want.toStdString();
        // It stays so: no later load brings the old theme back.
        QTest::qWait(500);
        EXPECT_EQ(bodyGround().toStdString(), want.toStdString());
    };
    ASSERT_TRUE(WaitFor(settled, 30000));
    expectPageIn("classic at the start");

    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 0);
    EXPECT_TRUE(darkMode->isChecked());
    expectPageIn("dark after the switch");

    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 1);
    expectPageIn("classic after the switch back");
    EXPECT_EQ(details->currentBook, book);
}

// The theme switch gives what starting in the theme gives: started in one
// theme, switched to the other and back, every widget of the main window has
// the colours it started with (the lists' grounds, the buttons, the button
// strips, the empty areas). Started in each theme, this holds for both.
class ThemeSwitchTest : public DemoWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    // The main window is made in the theme started in.
    void SetUp() override
    {
        CurrentTheme = GetParam();
        DemoWindowTest::SetUp();
    }
    void TearDown() override
    {
        DemoWindowTest::TearDown();
        CurrentTheme = 1;
    }
};

TEST_P(ThemeSwitchTest, ASwitchToAThemeGivesWhatStartingInItGives)
{
    const int theme = GetParam();
    ASSERT_EQ(CurrentTheme, theme);
    SetAllChannels(true);
    window->showMaximized();
    ASSERT_TRUE(WaitForPushedLists());
    ASSERT_TRUE(WaitFor([] { return JobListHandler->ActiveListLoaded() && !JobListHandler->_activeJobList.empty(); },
                        20000));
    // The drivers' buttons are made once the drivers are in.
    ASSERT_TRUE(WaitFor([&] {
        int shown = 0;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            shown += qstrcmp(b->metaObject()->className(), "TDriverButton") == 0 && b->isVisible();
        return shown >= 10;
    }, 20000));
    QTest::qWait(500);
    const auto atStart = ColourState(window);

    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    QAction *darkMode = menu->toolsItems.value(QStringLiteral("Dark Mode"));
    ASSERT_NE(darkMode, nullptr);
    EXPECT_EQ(darkMode->isChecked(), theme == 0);
    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, theme == 0 ? 1 : 0);
    QTest::qWait(200);
    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, theme);
    QTest::qWait(200);
    int common = 0;
    const QStringList differ = ColourDifferences(atStart, ColourState(window), common);
    EXPECT_GT(common, 200);
    EXPECT_TRUE(differ.isEmpty()) << differ.size() << " widgets differ\n" << differ.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(StartedIn, ThemeSwitchTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == 0 ? "DarkMode" : "Classic");
                         });

} // namespace

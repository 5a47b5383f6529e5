// Where the windows of the heading menu and of the manifest builder come up
// on the demo site: each over the window it is opened from (centred on it,
// then kept on the screen), not in the screen's top-left corner nor in its
// middle. The main window stands off to the screen's right so that neither
// place passes for its own.
#include "ProgramWindowsFixture.h"

#include "app/Entry.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "frames/heading/TFrameHMenu.h"
#include "platform/MessageDialog.h"
#include "platform/WindowShowing.h"
#include "screens/manifest/TFManifestBuilder.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

class WindowPlacement : public ProgramWindowsTest
{
protected:
    void TearDown() override
    {
        CloseOtherWindows();
        ProgramWindowsTest::TearDown();
    }

    // The window that `open` brings up: a modal one as it shows (closed
    // again at once), else a window shown that was not before (left open
    // for the caller to close); none when only message boxes came.
    struct TOpened {
        bool shown = false;
        QPointer<QWidget> window;   // a modal one is gone once closed
        QRect frame;
        QString title;
        bool maximised = false;
    };
    static TOpened Open(const std::function<void()> &open)
    {
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        TOpened opened;
        auto note = [&](QWidget *w) {
            opened.shown = true;
            opened.window = w;
            opened.frame = w->frameGeometry();
            opened.title = w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
            opened.maximised = w->isMaximized() || w->isFullScreen();
        };
        QTimer modal;
        QObject::connect(&modal, &QTimer::timeout, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || m->inherits("QMessageBox") || before.contains(m))
                return;
            modal.stop();
            (void)QTest::qWaitForWindowExposed(m);
            QCoreApplication::processEvents();
            note(m);
            m->close();
        });
        modal.start(5);
        open();
        modal.stop();
        if (opened.shown)
            return opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && w->isWindow() && !qobject_cast<QMenu *>(w)
                && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
                (void)QTest::qWaitForWindowExposed(w);
                QCoreApplication::processEvents();
                note(w);
                break;
            }
        return opened;
    }

    // Fails the test unless `opened` came up centred on `opener` and kept on
    // the screen, as far as `tolerance` pixels.
    static void ExpectOver(const TOpened &opened, const QWidget *opener, const QString &what)
    {
        SCOPED_TRACE(what.toStdString());
        ASSERT_TRUE(opened.shown) << "no window came up";
        if (opened.maximised)
            return;   // it takes the whole screen
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect from = opener->frameGeometry();
        const QRect centred(from.center() - QPoint(opened.frame.width() / 2, opened.frame.height() / 2),
                            opened.frame.size());
        const QRect expected = FittedInside(centred, QSize(), area);
        const QPoint off = opened.frame.center() - expected.center();
        EXPECT_LE(off.manhattanLength(), 40)
            << opened.title.toStdString() << " at " << opened.frame.x() << "," << opened.frame.y() << " "
            << opened.frame.width() << "x" << opened.frame.height() << ", centred on the opener at "
            << from.center().x() << "," << from.center().y() << " it would be at " << expected.x() << ","
            << expected.y();
    }
};

// Every window of the heading's Tools menu, of its Show Window list and of
// its main menu.
TEST_F(WindowPlacement, TheHeadingMenusWindowsComeUpOverTheMainWindow)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window->setGeometry(QRect(area.topLeft() + QPoint(980, 420), QSize(600, 520)));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(WaitForPushedLists());
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    // Windows the start of the day opened (the despatcher check list) are
    // put away: each window here is opened from the main window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->isWindow())
            w->close();
    QCoreApplication::processEvents();
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Cancel;
    QStringList items;
    for (auto it = menu->toolsItems.cbegin(); it != menu->toolsItems.cend(); ++it)
        if (it.value()->isVisible() && it.value()->isEnabled() && !it.value()->menu() && !it.value()->isCheckable()
            && it.key() != QLatin1String("About") && it.key() != QLatin1String("Generate Tomorrows Permanents"))
            items << QStringLiteral("Tools/") + it.key();
    for (auto it = menu->windowItems.cbegin(); it != menu->windowItems.cend(); ++it)
        if (it.value()->isVisible() && it.value()->isEnabled())
            items << QStringLiteral("Show Window/") + it.key();
    for (const char *c : {"Book Job", "Channel Select", "Job Search"})
        if (QAction *a = menu->menuItems.value(QString::fromLatin1(c)); a && a->isVisible())
            items << QString::fromLatin1(c);
    EXPECT_GE(items.size(), 25) << items.join(", ").toStdString();
    for (const QString &item : items) {
        const QString key = item.section(QLatin1Char('/'), -1);
        QAction *action = item.startsWith(QLatin1String("Tools/"))         ? menu->toolsItems.value(key)
                          : item.startsWith(QLatin1String("Show Window/")) ? menu->windowItems.value(key)
                                                                           : menu->menuItems.value(key);
        ASSERT_NE(action, nullptr) << item.toStdString();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const TOpened opened = Open([&] { action->trigger(); });
        if (!opened.shown && answers.count() > 0) {
            // A window the demo workstation may not open says why.
            answers.clear();
            continue;
        }
        ExpectOver(opened, window, item);
        if (opened.window && opened.window->isVisible())
            opened.window->close();
        QCoreApplication::processEvents();
    }
}

// The manifest builder's own dialogs and windows, each opened from its
// button: over the builder.
TEST_F(WindowPlacement, TheManifestBuildersWindowsComeUpOverTheBuilder)
{
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->show();
    ASSERT_TRUE(WaitForPushedLists());
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Cancel;
    ScreenServices.ShowManifestBuilder();
    QPointer<QWidget> builder;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TFManifestBuilder *>(w) && w->isVisible())
            builder = w;
    ASSERT_TRUE(builder);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    builder->setGeometry(QRect(area.topLeft() + QPoint(700, 360), QSize(880, 600)));
    builder->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(builder));
    QCoreApplication::processEvents();
    for (const char *caption : {"Map Jobs", "Import Manifest", "New Manifest", "Create Manifest", "Search Manifests"}) {
        QAbstractButton *button = builder->findChild<QPushButton *>(QString::fromLatin1(caption));
        for (QToolButton *tool : builder->findChildren<QToolButton *>())
            if (!button && tool->toolTip() == QLatin1String(caption))
                button = tool;
        ASSERT_NE(button, nullptr) << caption;
        builder->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(builder));
        const TOpened opened = Open([&] { QTest::mouseClick(button, Qt::LeftButton); });
        ExpectOver(opened, builder, QString::fromLatin1(caption));
        if (opened.window && opened.window->isVisible())
            opened.window->close();
        QCoreApplication::processEvents();
    }
}

} // namespace

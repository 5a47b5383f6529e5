// The main window's shortcuts (Ctrl+E ends the console, Ctrl+M the live map,
// Ctrl+Q the queries window, Ctrl+D the driver list window) work from every
// kind of box of the main window as the program shows it after a demo log-in
// (the chat's Message box among them), while the boxes keep their own
// editing keys.
#include "ProgramWindowsFixture.h"

#include "core/Globals.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// A box as the despatcher's desktop has it: under the X11 key scheme a line
// edit asks for Ctrl+E ("end of line") and Ctrl+D ("delete") as its own
// before any shortcut sees them (the test platform's key scheme asks for
// neither). This one asks for every Ctrl+letter, so that each of the window's
// keys meets a box that wants it. Installed on the box itself, it answers
// where the box's own handling would.
class TDesktopBoxKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() != Qt::ControlModifier || key->key() < Qt::Key_A || key->key() > Qt::Key_Z)
            return false;
        event->accept();
        return true;
    }
};

// The kind of a box the despatcher types in, empty for any other widget.
QString BoxKind(QWidget *w)
{
    if (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())
        && !qobject_cast<QComboBox *>(w->parentWidget()))
        return QStringLiteral("line edit");
    if (qobject_cast<QAbstractSpinBox *>(w))
        return QStringLiteral("spin box");
    if (auto *c = qobject_cast<QComboBox *>(w); c && c->isEditable())
        return QStringLiteral("editable drop-down list");
    if (auto *t = qobject_cast<QTextEdit *>(w); t && !t->isReadOnly())
        return QStringLiteral("text edit");
    if (auto *t = qobject_cast<QPlainTextEdit *>(w); t && !t->isReadOnly())
        return QStringLiteral("plain text edit");
    return QString();
}

// A path of object names up to the window, to name a box in a failure.
QString PathOf(QWidget *w, QWidget *top)
{
    QStringList names;
    for (; w && w != top; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) : w->objectName());
    return names.join(QLatin1Char('/'));
}

class DemoShortcutsTest : public ProgramWindowsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramWindowsTest::SetUp());
        SetAllChannels(true);
        window->showMaximized();
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        TFQivDespatch::Stopping = false;
        Mapping = mappingBefore;
        CloseProgramWindows();
        SetAllChannels(false);
        MainWindowServerTest::TearDown();
    }
    QWidget *Frame(const QString &name)
    {
        for (QWidget *f : window->frameList)
            if (f->objectName() == name)
                return f;
        return nullptr;
    }
    // The chat's Message box, and one box of every other kind the window
    // shows that takes the focus.
    QMap<QString, QPointer<QWidget>> Boxes()
    {
        QMap<QString, QPointer<QWidget>> boxes;
        if (QWidget *chat = Frame(QStringLiteral("FrameChat1")))
            boxes.insert(QStringLiteral("the chat's Message box"), chat->findChild<QLineEdit *>(QStringLiteral("Edit1")));
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const QString kind = BoxKind(w);
            if (kind.isEmpty() || boxes.contains(kind) || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
                continue;
            if (boxes.value(QStringLiteral("the chat's Message box")) == w)
                continue;
            boxes.insert(kind, w);
        }
        return boxes;
    }
    // The main window brought forward with the focus in `box`; the widget
    // that holds the focus then (a box's own editor, for some kinds).
    QWidget *FocusIn(QWidget *box)
    {
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        box->setFocus(Qt::OtherFocusReason);
        return WaitFor([&] { return QApplication::focusWidget() != nullptr && (QApplication::focusWidget() == box || box->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget()->focusProxy() == box); }, 10000)
            ? QApplication::focusWidget()
            : nullptr;
    }

    bool mappingBefore = Mapping;
};

TEST_F(DemoShortcutsTest, TheWindowsShortcutsWorkFromEveryBox)
{
    const QMap<QString, QPointer<QWidget>> boxes = Boxes();
    ASSERT_TRUE(boxes.value(QStringLiteral("the chat's Message box"))) << "the chat frame's Message box";
    ASSERT_TRUE(boxes.contains(QStringLiteral("line edit")));
    int maps = 0;
    window->onToggleLiveMap = [&] { ++maps; };
    Mapping = true;
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        QWidget *box = it.value();
        ASSERT_TRUE(box) << it.key().toStdString();
        SCOPED_TRACE((it.key() + QStringLiteral(": ") + PathOf(box, window)).toStdString());
        QWidget *focused = FocusIn(box);
        ASSERT_NE(focused, nullptr) << "the box took no focus";
        TDesktopBoxKeys desktopKeys;
        focused->installEventFilter(&desktopKeys);

        // Ctrl+E: the console ends (the flag every part of it stops on; the
        // test program itself runs no event loop the request could end).
        TFQivDespatch::Stopping = false;
        QTest::keyClick(focused, Qt::Key_E, Qt::ControlModifier);
        EXPECT_TRUE(TFQivDespatch::Stopping) << "Ctrl+E";
        TFQivDespatch::Stopping = false;

        // Ctrl+M: the live map shows or hides.
        const int mapsBefore = maps;
        QTest::keyClick(focused, Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(maps, mapsBefore + 1) << "Ctrl+M";

        // Ctrl+Q and Ctrl+D: the queries and the driver list windows open.
        for (const auto &[key, caption] : {std::pair{Qt::Key_Q, "Queries"}, std::pair{Qt::Key_D, "Driver List"}}) {
            const qsizetype before = window->windowList.size();
            QTest::keyClick(focused, key, Qt::ControlModifier);
            EXPECT_EQ(window->windowList.size(), before + 1) << caption;
            if (window->windowList.size() > before) {
                QWidget *opened = window->windowList.last();
                EXPECT_EQ(opened->windowTitle(), QString::fromLatin1(caption));
                opened->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            focused = FocusIn(box);
            ASSERT_NE(focused, nullptr) << "the box took no focus again";
        }
        focused->removeEventFilter(&desktopKeys);
    }
}

// The window's keys are only its four: the chat's Message box keeps typing,
// select all, cut, paste and undo, with the desktop's claims in force.
TEST_F(DemoShortcutsTest, TheChatsMessageBoxKeepsItsEditingKeys)
{
    QWidget *chat = Frame(QStringLiteral("FrameChat1"));
    ASSERT_NE(chat, nullptr);
    auto *message = chat->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(FocusIn(message), message);
    TDesktopBoxKeys desktopKeys;
    message->installEventFilter(&desktopKeys);
    TFQivDespatch::Stopping = false;

    QTest::keyClicks(message, QStringLiteral("back at 3"));
    EXPECT_EQ(message->text(), QStringLiteral("back at 3"));
    QTest::keyClick(message, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(message->selectedText(), QStringLiteral("back at 3"));
    QTest::keyClick(message, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(message->text().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("back at 3"));
    QTest::keyClick(message, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(message, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(message->text(), QStringLiteral("back at 3back at 3"));
    QTest::keyClick(message, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(message->text(), QStringLiteral("back at 3"));
    EXPECT_FALSE(TFQivDespatch::Stopping);
    EXPECT_TRUE(window->windowList.isEmpty());
    message->removeEventFilter(&desktopKeys);
}

} // namespace

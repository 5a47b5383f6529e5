// The key feed of a window that hands its keys to a frame's hook, driven
// with real key events as the application gets them (through the window's
// own platform window, or sent to a control): a key pressed in a box or in
// another window and released over the list is no key of the list's; a held
// key is one key however often it repeats; a key no control takes reaches
// the hook once on its way to the parents; and a later key at the address of
// an earlier one reaches the hook wherever it first arrives.
#include "GuiWait.h"

#include "platform/MessageDialog.h"
#include "shell/FrameKeyFeed.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using TKeyStep = TFrameKeyFeed::TKeyStep;

// One step the hook had: which, of what key, where.
struct THookStep {
    TKeyStep step;
    int key;
    bool autoRepeat;
    QWidget *at;
};

// A window as the floating list's: a panel holding a box and the list, its
// keys handed through the feed to a hook that takes none and notes each.
class TFeedWindow : public QObject
{
public:
    TFeedWindow()
    {
        window.setObjectName(QStringLiteral("window"));
        window.resize(400, 300);
        auto *outer = new QVBoxLayout(&window);
        panel = new QWidget(&window);
        outer->addWidget(panel);
        auto *inner = new QVBoxLayout(panel);
        box = new QLineEdit(panel);
        list = new QListWidget(panel);
        list->addItems({QStringLiteral("1001"), QStringLiteral("1002")});
        inner->addWidget(box);
        inner->addWidget(list);
        qApp->installEventFilter(this);
    }
    ~TFeedWindow() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return feed.Feed(watched, event, [this, watched](TKeyStep step, const QKeyEvent &key) {
            steps.push_back({step, key.key(), key.isAutoRepeat(), qobject_cast<QWidget *>(watched)});
            return false;
        });
    }
    int Count(TKeyStep step, int key) const
    {
        int n = 0;
        for (const THookStep &s : steps)
            n += s.step == step && s.key == key ? 1 : 0;
        return n;
    }

    QWidget window;
    QWidget *panel = nullptr;
    QLineEdit *box = nullptr;
    QListWidget *list = nullptr;
    TFrameKeyFeed feed{&window};
    std::vector<THookStep> steps;
};

// Makes `w` the active window with `focus` its focus.
void ShowActiveWithFocus(QWidget *w, QWidget *focus)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(w));
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
}

// A key step typed at the active window, as the platform hands it over.
void KeyAtWindow(QWidget *w, bool press, Qt::Key key, bool autoRepeat = false)
{
    QTest::simulateEvent(w->windowHandle(), press, key, Qt::NoModifier, QString(), autoRepeat);
}

class FrameKeyFeedTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ShowActiveWithFocus(&w.window, w.list)); }
    TFeedWindow w;
};

// The despatcher presses a key where another window has the focus (a box
// that closes on the press, another window he then leaves) and lets it up
// over the list: the list has no key; pressed and let up over the list, the
// same key is one release.
TEST_F(FrameKeyFeedTest, AKeyPressedInAnotherWindowAndReleasedOverTheListIsNoKeyOfTheList)
{
    struct TCase {
        const char *name;
        Qt::Key key;
        bool box;  // a message box answered by the press, else a window of its own
    };
    const TCase cases[] = {
        {"Return answering a message box", Qt::Key_Return, true},
        {"F5 in a message box", Qt::Key_F5, true},
        {"F5 in another window", Qt::Key_F5, false},
    };
    for (const TCase &c : cases) {
        w.steps.clear();
        MessageRequest r;
        r.kind = MsgKind::Confirmation;
        r.buttons = MsgButtons::YesNo;
        r.text = QStringLiteral("Are you sure?");
        std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
        QWidget other;
        auto *otherBox = new QLineEdit(&other);
        QWidget *there = c.box ? static_cast<QWidget *>(box.get()) : &other;
        ASSERT_NO_FATAL_FAILURE(ShowActiveWithFocus(there, c.box ? static_cast<QWidget *>(box->defaultButton()) : otherBox));
        KeyAtWindow(there, true, c.key);
        if (c.key == Qt::Key_Return) {
            EXPECT_FALSE(box->isVisible()) << c.name << ": the box stayed open";
        }
        there->hide();
        ASSERT_NO_FATAL_FAILURE(ShowActiveWithFocus(&w.window, w.list));
        KeyAtWindow(&w.window, false, c.key);
        EXPECT_EQ(w.Count(TKeyStep::Release, c.key), 0) << c.name << ": the list had the release of a key pressed elsewhere";
        EXPECT_EQ(w.Count(TKeyStep::Press, c.key), 0) << c.name;

        // The same key pressed and let up over the list is one key.
        KeyAtWindow(&w.window, true, c.key);
        KeyAtWindow(&w.window, false, c.key);
        EXPECT_EQ(w.Count(TKeyStep::Press, c.key), 1) << c.name;
        EXPECT_EQ(w.Count(TKeyStep::Release, c.key), 1) << c.name;
    }
}

// A key held down repeats (a press and a release each time, marked
// auto-repeated): its one release is when it comes up.
TEST_F(FrameKeyFeedTest, AHeldKeyComesUpOnce)
{
    for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F3}) {
        w.steps.clear();
        KeyAtWindow(&w.window, true, key);
        for (int i = 0; i < 5; ++i) {
            KeyAtWindow(&w.window, false, key, true);
            KeyAtWindow(&w.window, true, key, true);
        }
        KeyAtWindow(&w.window, false, key);
        ASSERT_EQ(w.Count(TKeyStep::Release, key), 1) << "a held key came up more than once";
        EXPECT_FALSE(w.steps.back().autoRepeat);
        EXPECT_EQ(w.steps.back().step, TKeyStep::Release);
    }
}

// A key the box has no use for travels on to the panel and the window: the
// hook has it once, at the box, however it came (typed at the window, sent
// to the box by the test's keyboard, sent by the program itself).
TEST_F(FrameKeyFeedTest, AKeyNoControlTakesReachesTheHookOnceOnItsWayToTheParents)
{
    enum class TWay { Typed, TestKeyboard, SentByTheProgram };
    for (const TWay way : {TWay::Typed, TWay::TestKeyboard, TWay::SentByTheProgram}) {
        w.steps.clear();
        w.box->setFocus();
        for (const bool press : {true, false}) {
            switch (way) {
            case TWay::Typed:
                KeyAtWindow(&w.window, press, Qt::Key_F5);
                break;
            case TWay::TestKeyboard:
                press ? QTest::keyPress(w.box, Qt::Key_F5) : QTest::keyRelease(w.box, Qt::Key_F5);
                break;
            case TWay::SentByTheProgram: {
                QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
                QApplication::sendEvent(w.box, &e);
                break;
            }
            }
        }
        ASSERT_EQ(w.steps.size(), 2u) << "way " << int(way) << ": the hook had the key at " << w.steps.size() << " controls";
        EXPECT_EQ(w.steps[0].step, TKeyStep::Press);
        EXPECT_EQ(w.steps[1].step, TKeyStep::Release);
        EXPECT_EQ(w.steps[0].at, w.box);
        EXPECT_EQ(w.steps[1].at, w.box);
    }
}

// One case of the test below: a letter the box used, then a letter at its
// event's address reaching the box's parent (or the parent of a control made
// where the box stood) first.
void ExpectALaterKeyAtTheAddressReachesTheHook(TFeedWindow &w, const char *name, bool spontaneous, bool boxRemade)
{
    w.steps.clear();
    // The box in storage of the test's, so another can stand where it stood.
    alignas(QLineEdit) std::byte boxRoom[sizeof(QLineEdit)];
    QLineEdit *box = new (boxRoom) QLineEdit(w.panel);
    std::unique_ptr<QWidget> panel2;
    const auto cleanup = qScopeGuard([&] { box->~QLineEdit(); });
    box->show();
    box->setFocus();
    // The events in one place, as a loop making one after another has them.
    alignas(QKeyEvent) std::byte eventRoom[sizeof(QKeyEvent)];
    auto deliver = [&](QWidget *to) {
        auto *e = new (eventRoom) QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        if (spontaneous) {
            QSpontaneKeyEvent::setSpontaneous(e);
            qApp->notify(to, e);
        } else {
            QApplication::sendEvent(to, e);
        }
        e->~QKeyEvent();
    };
    deliver(box);
    ASSERT_EQ(w.steps.size(), 1u) << name;
    EXPECT_EQ(w.steps[0].at, box) << name;
    EXPECT_EQ(box->text(), QStringLiteral("a")) << name << ": the box did not take the letter";
    QWidget *parent = w.panel;
    if (boxRemade) {
        box->~QLineEdit();
        panel2 = std::make_unique<QWidget>(&w.window);
        box = new (boxRoom) QLineEdit(panel2.get());
        parent = panel2.get();
    }
    deliver(parent);
    ASSERT_EQ(w.steps.size(), 2u) << name << ": the later key at the earlier one's address missed the hook";
    EXPECT_EQ(w.steps[1].at, parent) << name;
}

// Key events made one after another often share an address. A key the
// hook did not take and the box used (a letter typed) ends there; a later
// key of the same address reaching the box's parent first is a key of its
// own and reaches the hook, as the platform hands it over or as the program
// sends it, and also once the box has gone and another control stands where
// it stood.
TEST_F(FrameKeyFeedTest, ALaterKeyAtTheAddressOfAnEarlierOneReachesTheHook)
{
    struct TCase {
        const char *name;
        bool spontaneous;  // as the platform hands it over, else sent by the program
        bool boxRemade;    // the box gone and another made where it stood
    };
    const TCase cases[] = {
        {"as the platform hands it over", true, false},
        {"sent by the program", false, false},
        {"as the platform hands it over, the box made again", true, true},
        {"sent by the program, the box made again", false, true},
    };
    for (const TCase &c : cases)
        ExpectALaterKeyAtTheAddressReachesTheHook(w, c.name, c.spontaneous, c.boxRemade);
}

} // namespace

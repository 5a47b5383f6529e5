// A window closed while a handler of its own waits (running the event loop)
// is not deleted under the handler: it goes out of sight at once and is
// deleted once the handler has returned to the event loop.
#include "platform/LoopWait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the event loop as a wait does until `done` holds (bounded).
void WaitUntil(const std::function<bool()> &done)
{
    const TLoopWait wait;
    QDeadlineTimer limit(10000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// A window whose button's handler waits and then reads its own members, as
// a frame's handler does after its request.
class TWaitingWindow : public QWidget
{
public:
    explicit TWaitingWindow(std::function<void(TWaitingWindow &)> meanwhile)
        : m_meanwhile(std::move(meanwhile))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Send"), this);
        child = new QWidget(this);
        layout->addWidget(button);
        layout->addWidget(child);
        QObject::connect(button, &QPushButton::clicked, this, [this] { Handle(); });
    }

    QPushButton *button = nullptr;
    QWidget *child = nullptr;
    // What the handler saw after its wait.
    bool stillShownAfterWait = true;
    bool childThereAfterWait = false;
    int handled = 0;
    QString reply;

private:
    void Handle()
    {
        bool answered = false;
        const QPointer<QWidget> part(child);
        QTimer::singleShot(0, this, [this] { m_meanwhile(*this); });
        QTimer::singleShot(30, [&answered] { answered = true; });
        WaitUntil([&] { return answered; });
        // Reads and writes its own members, as a frame does with its reply.
        stillShownAfterWait = isVisible();
        childThereAfterWait = !part.isNull();
        reply = button->text() + QStringLiteral(" done");
        ++handled;
    }

    std::function<void(TWaitingWindow &)> m_meanwhile;
};

struct Outcome
{
    bool handlerEnded = false;
    bool shownAfterWait = true;
    bool aliveAfterHandler = false;
    bool childThereAfterWait = false;
    bool deletedAfterLoop = false;
};

// Clicks the window's button (its handler runs inside event delivery, as a
// despatcher's click does) and lets the event loop run on afterwards.
Outcome ClickAndSettle(const std::function<void(TWaitingWindow &)> &meanwhile)
{
    auto *w = new TWaitingWindow(meanwhile);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    QPointer<TWaitingWindow> window(w);
    Outcome out;
    QObject::connect(w->button, &QPushButton::clicked, w->button, [&] {
        // Runs after the window's own handler returned, inside the same click.
        out.handlerEnded = window && window->handled == 1 && window->reply == QStringLiteral("Send done");
        out.shownAfterWait = window && window->stillShownAfterWait;
        out.aliveAfterHandler = !window.isNull();
        out.childThereAfterWait = window && window->childThereAfterWait;
    });
    QTest::mouseClick(w->button, Qt::LeftButton);
    QTest::qWait(20);
    out.deletedAfterLoop = window.isNull();
    delete window.data();
    return out;
}

TEST(LoopWaitTest, AWindowClosedDuringItsHandlersWaitGoesOnceTheHandlerReturned)
{
    const struct {
        const char *how;
        std::function<void(TWaitingWindow &)> meanwhile;
    } cases[] = {
        {"closed (deleted on close)", [](TWaitingWindow &w) { w.close(); }},
        {"its deletion asked", [](TWaitingWindow &w) { w.deleteLater(); }},
        {"closed inside a wait of its own (a nested request)",
         [](TWaitingWindow &w) {
             bool inner = false;
             QTimer::singleShot(0, &w, [&w] { w.close(); });
             QTimer::singleShot(10, [&inner] { inner = true; });
             WaitUntil([&] { return inner; });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const Outcome out = ClickAndSettle(c.meanwhile);
        EXPECT_TRUE(out.handlerEnded);
        EXPECT_FALSE(out.shownAfterWait) << "out of sight at once";
        EXPECT_TRUE(out.aliveAfterHandler) << "not deleted under its handler";
        EXPECT_TRUE(out.deletedAfterLoop) << "deleted once the handler returned";
        EXPECT_EQ(TLoopWait::Held(), 0);
    }
}

TEST(LoopWaitTest, APartOfAWindowDeletedDuringAWaitStaysUntilItEnds)
{
    QPointer<QWidget> part;
    const Outcome out = ClickAndSettle([&part](TWaitingWindow &w) {
        part = w.child;
        w.child->deleteLater();
    });
    EXPECT_TRUE(out.handlerEnded);
    EXPECT_TRUE(out.shownAfterWait) << "the window itself stays";
    EXPECT_TRUE(out.aliveAfterHandler);
    EXPECT_TRUE(out.childThereAfterWait) << "not deleted under the handler";
    EXPECT_TRUE(part.isNull()) << "deleted once the handler returned";
}

TEST(LoopWaitTest, OutsideAWaitADeletionIsNotHeld)
{
    auto *w = new QWidget;
    QPointer<QWidget> window(w);
    w->deleteLater();
    QTest::qWait(10);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(TLoopWait::Running());
}

TEST(LoopWaitTest, AWaitOnAnotherThreadHoldsNothing)
{
    bool running = true;
    QThread *worker = QThread::create([&running] {
        const TLoopWait wait;
        running = TLoopWait::Running();
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_FALSE(running);
}

} // namespace

#pragma once
// Waiting and grabbing helpers of the tests: the event loop run until a
// condition holds, a step taken once a condition holds while a call runs the
// event loop, and grabs of widgets saved as PNG files.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Lets the event loop run (deferred deletes included) until `condition`
// holds; false when it still does not after `ms` milliseconds.
inline bool WaitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(25);
    }
    return true;
}

// Waits until `w`'s window is the application's active window, the one the
// keyboard goes to. QTest::qWaitForWindowActive alone may answer before: a
// window whose transient parent is active counts as active for it (a modal
// window belongs to the window it is opened from, platform/WindowShowing.h)
// while the window system still hands the activation over.
inline bool WaitForActiveWindow(QWidget *w, int ms = 10000)
{
    return QTest::qWaitForWindowActive(w, ms) && WaitFor([w] { return QApplication::activeWindow() == w->window(); }, ms);
}

// Takes `step` once, on the first turn of the event loop at which `ready`
// holds, while the test waits in a call that runs the event loop (a request
// waiting for its late reply): a step "while the request waits" taken when
// the server holds the request, not after a guessed time that a busy machine
// overruns. Made before the call; nothing is taken once it is gone.
//
//     StepWhen meanwhile([&] { return !server->requests("booking").isEmpty(); }, [&] { ... });
//     w->ShowJob(...);              // waits for the late reply
//     EXPECT_TRUE(meanwhile.taken());
class StepWhen
{
public:
    StepWhen(std::function<bool()> ready, std::function<void()> step)
        : m_ready(std::move(ready)), m_step(std::move(step))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_taken || !m_ready())
                return;
            m_taken = true;
            m_timer.stop();
            m_step();
        });
        m_timer.start();
    }
    StepWhen(const StepWhen &) = delete;
    StepWhen &operator=(const StepWhen &) = delete;
    bool taken() const { return m_taken; }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_step;
    QTimer m_timer;
    bool m_taken = false;
};

#ifdef GRAB_DIR
#include <QDir>
#include <QWidget>

// Saves a grab of `w` as GRAB_DIR/<name>.png after the pending events ran, or
// after `settleMs` of the event loop when the widget lays itself out late.
inline void SaveGrab(QWidget *w, const QString &name, int settleMs = 0)
{
    if (settleMs > 0)
        QTest::qWait(settleMs);
    else
        QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(GRAB_DIR));
    w->grab().save(QStringLiteral(GRAB_DIR "/%1.png").arg(name));
}
#endif

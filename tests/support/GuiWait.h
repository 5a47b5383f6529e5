#pragma once
// Waiting and grabbing helpers of the tests: the event loop run until a
// condition holds, and grabs of widgets saved as PNG files.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>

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

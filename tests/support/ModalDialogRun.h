#pragma once
// Drives a modal dialog of type T as soon as it is the active modal window
// and has done what it does as it opens (its opening work, a request it
// sends once its loop runs: platform/DialogOpening.h).
// A dialog still open half a minute after its drive returned (and not
// waiting on a message box) is rejected and fails the test, so no test hangs
// on it. The limit only ends a hang: a request the drive's last click sent
// may keep the dialog open a while on a loaded machine, or for the seconds a
// test has the server hold its reply.
#include "GuiWait.h"
#include "platform/DialogOpening.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

template <class T>
class DialogRun
{
public:
    explicit DialogRun(std::function<void(T &)> drive) : m_drive(std::move(drive))
    {
        m_elapsed.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    ~DialogRun() { EXPECT_TRUE(m_ran) << "the dialog never opened"; }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!m_ran && dialog && dialog->isVisible() && !OpeningWorkPending(dialog)) {
            m_ran = true;
            m_dialog = dialog;
            if (!WaitForActiveWindow(dialog))
                ADD_FAILURE() << "the dialog did not become active";
            m_drive(*dialog);
            m_elapsed.restart();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (m_ran && m_dialog && m_dialog->isVisible() && m_elapsed.elapsed() > LeftOpenMs &&
            !(modal && modal->inherits("QMessageBox"))) {
            ADD_FAILURE() << "the dialog was left open";
            m_dialog->reject();
        }
        if (m_ran && (!m_dialog || !m_dialog->isVisible()))
            m_timer.stop();
    }

    static constexpr qint64 LeftOpenMs = 30000;
    std::function<void(T &)> m_drive;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QPointer<T> m_dialog;
    bool m_ran = false;
};

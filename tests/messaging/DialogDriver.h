#pragma once
// Drives a modal dialog of type T as soon as it is the active modal window,
// and answers the message boxes the dialog shows from a script (every box is
// recorded; an unscripted box is answered with its cautious button). A dialog
// still open three seconds after the drive is cancelled and the test fails,
// so no test hangs on it.
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

template <class T>
class DialogDriver
{
public:
    explicit DialogDriver(std::function<void(T &)> drive) : m_drive(std::move(drive))
    {
        m_elapsed.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    ~DialogDriver() { EXPECT_TRUE(m_ran) << "the dialog never opened"; }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!m_ran && dialog && dialog->isVisible()) {
            m_ran = true;
            m_dialog = dialog;
            if (!QTest::qWaitForWindowActive(dialog))
                ADD_FAILURE() << "the dialog did not become active";
            m_drive(*dialog);
            m_elapsed.restart();
            return;
        }
        if (m_ran && m_dialog && m_dialog->isVisible() && m_elapsed.elapsed() > 3000) {
            ADD_FAILURE() << "the dialog was left open";
            m_dialog->reject();
        }
        if (m_ran && (!m_dialog || !m_dialog->isVisible()))
            m_timer.stop();
    }

    std::function<void(T &)> m_drive;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QPointer<T> m_dialog;
    bool m_ran = false;
};

class ScriptedMessages
{
public:
    explicit ScriptedMessages(std::initializer_list<MsgResult> answers = {}) : m_answers(answers)
    {
        m_previous = SetMessageAnswerer([this](const MessageRequest &r) {
            seen.append(r);
            if (m_answers.empty())
                return CautiousAnswer(r.buttons);
            const MsgResult a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }
    ~ScriptedMessages() { SetMessageAnswerer(m_previous); }
    void push(MsgResult a) { m_answers.push_back(a); }

    QList<MessageRequest> seen;

private:
    std::deque<MsgResult> m_answers;
    MessageAnswerer m_previous;
};

#pragma once
// Answers the message boxes a dialog shows from a script (every box is
// recorded; an unscripted box is answered with its cautious button); dialogs
// are driven with DialogRun.
#include "ModalDialogRun.h"

#include "platform/MessageDialog.h"

#include <deque>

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

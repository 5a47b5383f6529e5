#include "platform/MessageDialog.h"

#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

TEST(MessageDialog, AnswererRecordsAndAnswersInOrder)
{
    ScriptedMessageAnswerer answerer{MsgResult::No, MsgResult::Cancel};
    EXPECT_EQ(MessageDialog(MsgKind::Confirmation, "Delete?", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(MessageDialog(MsgKind::Warning, "Really?", MsgButtons::YesNoCancel, MsgResult::Yes,
                            "Own caption"),
              MsgResult::Cancel);
    // Script exhausted: the default button, else the first button.
    EXPECT_EQ(MessageDialog(MsgKind::Confirmation, "Go?", MsgButtons::OkCancel, MsgResult::Cancel),
              MsgResult::Cancel);
    ShowErrorMessage("Broken");
    EXPECT_FALSE(ConfirmYesNo("Sure?") == false);   // first button: Yes

    ASSERT_EQ(answerer.count(), 5);
    const MessageRequest first = answerer.messages().at(0);
    EXPECT_EQ(first.caption, "Confirm");
    EXPECT_EQ(first.text, "Delete?");
    EXPECT_EQ(first.buttons, MsgButtons::YesNo);
    EXPECT_EQ(answerer.messages().at(1).caption, "Own caption");
    EXPECT_EQ(answerer.messages().at(1).defaultButton, MsgResult::Yes);
    EXPECT_EQ(answerer.messages().at(3).caption, "Error");
    EXPECT_EQ(answerer.messages().at(3).kind, MsgKind::Error);
    EXPECT_EQ(answerer.texts(), QStringList({"Delete?", "Really?", "Go?", "Broken", "Sure?"}));
}

TEST(MessageDialog, DefaultButtonOutsideTheSetIsIgnored)
{
    ScriptedMessageAnswerer answerer;
    EXPECT_EQ(MessageDialog(MsgKind::Information, "x", MsgButtons::Ok, MsgResult::Yes), MsgResult::Ok);
    EXPECT_EQ(answerer.last().defaultButton, MsgResult::None);
}

TEST(MessageDialog, AnswerersNestAndRestore)
{
    ScriptedMessageAnswerer outer{MsgResult::Yes};
    {
        ScriptedMessageAnswerer inner{MsgResult::No};
        EXPECT_EQ(MessageDialog(MsgKind::Confirmation, "a", MsgButtons::YesNo), MsgResult::No);
    }
    EXPECT_EQ(MessageDialog(MsgKind::Confirmation, "b", MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(outer.texts(), QStringList({"b"}));
}

TEST(MessageDialog, HeadlessWithoutAnswererFailsAtOnceWithCautiousAnswer)
{
    ASSERT_TRUE(MessagesHeadless());
    QList<MessageRequest> seen;
    SetUnansweredMessageHandler([&](const MessageRequest &r) { seen.append(r); });
    ClearUnansweredMessages();
    EXPECT_EQ(MessageDialog(MsgKind::Confirmation, "q1", MsgButtons::YesNoCancel), MsgResult::Cancel);
    EXPECT_EQ(MessageDialog(MsgKind::Confirmation, "q2", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(MessageDialog(MsgKind::Error, "q3"), MsgResult::Ok);
    EXPECT_EQ(UnansweredMessages().size(), 3);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(2).caption, "Error");
    ClearUnansweredMessages();
    // Put back the failing handler of the test main.
    SetUnansweredMessageHandler([](const MessageRequest &r) {
        ADD_FAILURE() << "Unanswered message box: " << r.text.toStdString();
    });
}

// The box shows its text as written: markup from a chat line or a server's
// reason is not rendered; line ends of every form break the line.
TEST(MessageDialog, TheBoxShowsPlainText)
{
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"<b>Refused</b> by <i>server</i>", "<b>Refused</b> by <i>server</i>"},
        {"<html><body><h1>Big</h1></body></html>", "<html><body><h1>Big</h1></body></html>"},
        {"Job 5 was not moved.\r\nLocked & <held>", "Job 5 was not moved.\nLocked & <held>"},
        {"First\rSecond", "First\nSecond"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        MessageRequest r;
        r.kind = MsgKind::Error;
        r.caption = QStringLiteral("Error");
        r.text = QString::fromLatin1(c.text);
        const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
        // The label that shows it reads it as plain text too.
        bool labelled = false;
        for (const QLabel *l : box->findChildren<QLabel *>())
            if (l->text() == QString::fromLatin1(c.shown)) {
                labelled = true;
                EXPECT_EQ(l->textFormat(), Qt::PlainText);
            }
        EXPECT_TRUE(labelled);
    }
}

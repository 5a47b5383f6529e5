#include "platform/MessageDialog.h"

#include "Readability.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>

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

namespace {

// A reason as long as a server's error page or a stack dump: 100 KB of
// text in lines of varied length, one of them a single unbroken word.
QString LongReason()
{
    QString text = QStringLiteral("The job was not saved.\r\n");
    for (int i = 0; text.size() < 100 * 1024; ++i)
        text += i % 50 == 7 ? QString(900, QLatin1Char('x')) + QStringLiteral("\r\n")
                            : QStringLiteral("line %1 of the server's reason, with some words in it\r\n").arg(i);
    return text;
}

struct TShownBox {
    std::unique_ptr<QMessageBox> box;
    QRect frame;           // the box, frame included, on the screen
    QList<QRect> buttons;  // each button on the screen
};

void Measure(TShownBox &shown)
{
    QApplication::processEvents();
    shown.frame = shown.box->frameGeometry();
    shown.buttons.clear();
    for (QAbstractButton *b : shown.box->buttons())
        if (b->isVisible())
            shown.buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
}

TShownBox ShowBox(const QString &text, MsgButtons buttons = MsgButtons::Ok)
{
    MessageRequest r;
    r.kind = MsgKind::Error;
    r.buttons = buttons;
    r.caption = QStringLiteral("Error");
    r.text = text;
    TShownBox shown{MakeMessageBox(r), {}, {}};
    shown.box->show();
    Measure(shown);
    return shown;
}

void ExpectOnScreen(const TShownBox &shown)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(shown.frame)) << shown.frame.x() << "," << shown.frame.y() << " "
                                            << shown.frame.width() << "x" << shown.frame.height();
    ASSERT_FALSE(shown.buttons.isEmpty());
    for (const QRect &b : shown.buttons)
        EXPECT_TRUE(area.contains(b)) << b.y() << " of " << area.height();
}

} // namespace

// A reason of any length keeps the box on the screen with its buttons in
// reach; the whole reason can still be read in the box.
TEST(MessageDialog, ALongReasonKeepsTheBoxOnTheScreen)
{
    const QString reason = LongReason();
    QString whole = reason;
    whole.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const MsgButtons buttons : {MsgButtons::Ok, MsgButtons::YesNoCancel}) {
        TShownBox shown = ShowBox(reason, buttons);
        ExpectOnScreen(shown);
        // Plain text still: its start in the label, the whole of it in the
        // box's details, where it scrolls and can be copied.
        EXPECT_EQ(shown.box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(shown.box->text().startsWith(QStringLiteral("The job was not saved.\nline 0 of the server's reason")))
            << "the start of the reason is shown";
        EXPECT_TRUE(shown.box->text().endsWith(QChar(0x2026)));
        EXPECT_TRUE(shown.box->detailedText() == whole) << shown.box->detailedText().size() << " of " << whole.size();
        // Opened, the details keep the box on the screen too.
        QAbstractButton *details = nullptr;
        for (QAbstractButton *b : shown.box->buttons())
            if (shown.box->buttonRole(b) == QMessageBox::ActionRole)
                details = b;
        ASSERT_TRUE(details);
        details->click();
        Measure(shown);
        ExpectOnScreen(shown);
        const QList<QTextEdit *> edits = shown.box->findChildren<QTextEdit *>();
        ASSERT_EQ(edits.size(), 1);
        EXPECT_TRUE(edits[0]->isVisible());
        EXPECT_TRUE(edits[0]->toPlainText() == whole);
        ExpectReadable(shown.box.get(), QStringLiteral("message-long-reason"));
    }
}

// A short reason's box is as it always was: the whole text in its label,
// nothing more to open.
TEST(MessageDialog, AShortReasonsBoxIsAsBefore)
{
    for (const char *text : {"Failed to save job times.\r\nthe driver is not logged on",
                             "A sentence as long as a long sentence of a refusal can be, naming the job, the "
                             "driver, the time and the server's own words for why it would not do it."}) {
        SCOPED_TRACE(text);
        TShownBox shown = ShowBox(QString::fromLatin1(text));
        EXPECT_TRUE(shown.box->detailedText().isEmpty());
        EXPECT_EQ(shown.box->text().toStdString(),
                  QString::fromLatin1(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).toStdString());
        // The same box as a plain message box of that text.
        QMessageBox plain(QMessageBox::Critical, QStringLiteral("Error"), shown.box->text(), QMessageBox::Ok);
        plain.setTextFormat(Qt::PlainText);
        plain.show();
        QApplication::processEvents();
        EXPECT_EQ(shown.box->size(), plain.size());
    }
}

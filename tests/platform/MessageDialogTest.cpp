#include "platform/MessageDialog.h"

#include "platform/LongTextView.h"

#include "Readability.h"

#include "platform/FilePicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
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

// The view of the whole text under a box's "Show Details...".
TLongTextView *DetailsView(const QMessageBox *box)
{
    return box->findChild<TLongTextView *>(QStringLiteral("messageDetailsText"));
}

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
        const TLongTextView *view = DetailsView(shown.box.get());
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->text() == whole) << view->text().size() << " of " << whole.size();
        EXPECT_FALSE(view->isVisible());
        // Opened, the details keep the box on the screen too.
        QAbstractButton *details = nullptr;
        for (QAbstractButton *b : shown.box->buttons())
            if (shown.box->buttonRole(b) == QMessageBox::ActionRole)
                details = b;
        ASSERT_TRUE(details);
        details->click();
        Measure(shown);
        ExpectOnScreen(shown);
        EXPECT_TRUE(view->isVisible());
        EXPECT_TRUE(view->text() == whole);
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

namespace {

// The reasons that froze the console: one unbroken word of 300 KB, 1 MB and
// 10 MB, 10 MB of words, a million lines. Each ends in a mark of its own,
// so that its end is known when seen.
struct TReasonShape {
    const char *name;
    QString text;
};

QString Filled(qsizetype size, const QString &piece, const QString &end)
{
    QString s = QStringLiteral("Refused: ");
    s.reserve(size + piece.size() + end.size());
    while (s.size() < size)
        s += piece;
    return s + end;
}

QList<TReasonShape> FreezingReasons()
{
    return {
        {"300 KB word", Filled(300 * 1024, QStringLiteral("0123456789"), QStringLiteral("END"))},
        {"1 MB word", Filled(1024 * 1024, QStringLiteral("0123456789"), QStringLiteral("END"))},
        {"10 MB word", Filled(10 * 1024 * 1024, QStringLiteral("0123456789"), QStringLiteral("END"))},
        {"10 MB of words", Filled(10 * 1024 * 1024, QStringLiteral("the driver is not logged on "), QStringLiteral("END"))},
        {"a million lines", Filled(1000000 * 7, QStringLiteral("line\r\n"), QStringLiteral("END"))},
    };
}

QAbstractButton *DetailsButton(const QMessageBox *box)
{
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::ActionRole)
            return b;
    return nullptr;
}

} // namespace

// A reason of megabytes opens its box and its details as any other: the box
// shows its start, the details a window of its lines at a time from the start
// and on to its end, and Copy, Ctrl+C and Save... take the whole of it. No
// text box in the message box is handed the whole text to lay out.
TEST(MessageDialog, AReasonOfMegabytesOpensAWindowOfItAtATime)
{
    const QString saved = QDir::temp().filePath(QStringLiteral("message-details-%1.txt").arg(QCoreApplication::applicationPid()));
    for (const TReasonShape &shape : FreezingReasons()) {
        SCOPED_TRACE(shape.name);
        QString whole = shape.text;
        whole.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        TShownBox shown = ShowBox(shape.text);
        ExpectOnScreen(shown);
        EXPECT_TRUE(shown.box->text().startsWith(whole.left(20)));
        EXPECT_TRUE(shown.box->text().endsWith(QChar(0x2026)));
        EXPECT_FALSE(shown.box->text().endsWith(QString(2, QChar(0x2026)))) << "one ellipsis ends the start";
        EXPECT_LT(shown.box->text().size(), 20000);
        for (const QTextEdit *edit : shown.box->findChildren<QTextEdit *>())
            ASSERT_LT(edit->document()->characterCount(), 1000) << "a text box holds the reason";
        for (const QLabel *label : shown.box->findChildren<QLabel *>())
            ASSERT_LT(label->text().size(), 20000) << "a label holds the reason";

        QAbstractButton *details = DetailsButton(shown.box.get());
        ASSERT_TRUE(details);
        details->click();
        Measure(shown);
        ExpectOnScreen(shown);
        TLongTextView *view = DetailsView(shown.box.get());
        ASSERT_TRUE(view && view->isVisible());
        // From the start, each line in view readable within it.
        EXPECT_EQ(view->TopLine(), 0);
        EXPECT_TRUE(view->LineText(0).startsWith(QStringLiteral("Refused: ")));
        const QFontMetrics metrics(view->font());
        ASSERT_GE(view->LinesInView(), 5);
        for (int i = 0; i < view->LinesInView(); ++i) {
            EXPECT_FALSE(view->LineText(i).isEmpty());
            EXPECT_LE(metrics.horizontalAdvance(view->LineText(i).trimmed()), view->viewport()->width());
        }
        // On to its end.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        EXPECT_TRUE(view->LineText(view->TopLine() + view->LinesInView() - 1).endsWith(QStringLiteral("END")));

        QApplication::clipboard()->clear();
        QAbstractButton *copy = shown.box->findChild<QAbstractButton *>(QStringLiteral("messageDetailsCopy"));
        ASSERT_TRUE(copy && copy->isVisible());
        copy->click();
        EXPECT_TRUE(QApplication::clipboard()->text() == whole);
        // Ctrl+C with the box's own button in focus.
        QApplication::clipboard()->clear();
        shown.box->button(QMessageBox::Ok)->setFocus();
        QTest::keyClick(shown.box->button(QMessageBox::Ok), Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(QApplication::clipboard()->text() == whole);

        QFile::remove(saved);
        {
            ScriptedFileAnswerer files{saved};
            ScriptedMessageAnswerer none;
            QAbstractButton *save = shown.box->findChild<QAbstractButton *>(QStringLiteral("messageDetailsSave"));
            ASSERT_TRUE(save && save->isVisible());
            save->click();
            ASSERT_EQ(files.requests().size(), 1);
            EXPECT_TRUE(files.requests().at(0).save);
            EXPECT_EQ(none.count(), 0);
        }
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(file.readAll()) == whole);
        file.close();
        QFile::remove(saved);
        ExpectReadable(shown.box.get(), QStringLiteral("message-reason-") + QString::fromLatin1(shape.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
}

// A file that cannot be written is said, with why; nothing is said of a
// cancelled save.
TEST(MessageDialog, DetailsNotSavedAreSaid)
{
    TShownBox shown = ShowBox(LongReason());
    DetailsButton(shown.box.get())->click();
    Measure(shown);
    QAbstractButton *save = shown.box->findChild<QAbstractButton *>(QStringLiteral("messageDetailsSave"));
    ASSERT_TRUE(save);
    const QString nowhere = QDir::temp().filePath(QStringLiteral("no-such-folder-%1/details.txt").arg(QCoreApplication::applicationPid()));
    ScriptedFileAnswerer files{nowhere, std::nullopt};
    ScriptedMessageAnswerer said;
    save->click();
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.last().kind, MsgKind::Error);
    EXPECT_TRUE(said.last().text.startsWith(QStringLiteral("The details could not be saved to ") + nowhere + QStringLiteral(": ")))
        << said.last().text.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    save->click();
    EXPECT_EQ(files.requests().size(), 2);
    EXPECT_EQ(said.count(), 1);
}

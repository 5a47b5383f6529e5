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
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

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

// Opens the box's details with its "Show Details..." button, checks the box
// still stands on the screen and gives the details view, shown.
void OpenDetails(TShownBox &shown, TLongTextView **view)
{
    QAbstractButton *details = DetailsButton(shown.box.get());
    ASSERT_TRUE(details) << "the reason not shown whole has no details";
    details->click();
    Measure(shown);
    ExpectOnScreen(shown);
    *view = DetailsView(shown.box.get());
    ASSERT_TRUE(*view && (*view)->isVisible());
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

        TLongTextView *view = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenDetails(shown, &view));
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

namespace {

// How many code points each grapheme cluster of `text` holds, the most.
int BoxLongestCluster(const QString &text)
{
    int longest = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary())
        longest = std::max(longest, int(QStringView(text).mid(start, end - start).toUcs4().size()));
    return longest;
}

QString BoxTimes(const QString &piece, int times)
{
    QString s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

// Marks stacked on one letter (a reason of 30 KB of "&#769;" brings 30,000
// of them) froze the console while their letter was laid out, again and
// again, in the box and in its details. What the box and its details show of
// a cluster is a letter and 30 marks; what follows the cluster is shown after
// it (in the box, when the text up to it is no longer than two million code
// units); the whole reason is in the details, where Copy takes all of it.
TEST(MessageDialog, MarksStackedOnALetterShowNoMoreThanALetterAndThirty)
{
    const QString acute(QChar(0x301)), qamats(QChar(0x5B8));
    const struct {
        const char *name;
        QString text;
        QString shown;   // the box's text, when all of the rest fits
    } cases[] = {
        {"2,000 marks on a letter", QStringLiteral("Refused: a") + BoxTimes(acute, 2000) + QStringLiteral(" END"),
         QStringLiteral("Refused: a") + BoxTimes(acute, 30) + QStringLiteral(" END")},
        {"20,000 marks on a letter", QStringLiteral("Refused: a") + BoxTimes(acute, 20000) + QStringLiteral(" END"),
         QStringLiteral("Refused: a") + BoxTimes(acute, 30) + QStringLiteral(" END")},
        {"a megabyte of marks on a letter", QStringLiteral("Refused: a") + BoxTimes(acute, 1024 * 1024) + QStringLiteral(" END"),
         QStringLiteral("Refused: a") + BoxTimes(acute, 30) + QStringLiteral(" END")},
        // Past two million code units the label reads no further: the start
        // of the stack, and the rest under the details.
        {"ten million marks on a letter", QStringLiteral("Refused: a") + BoxTimes(acute, 10000000) + QStringLiteral(" END"),
         QStringLiteral("Refused: a") + BoxTimes(acute, 30) + QChar(0x2026)},
        {"marks with no letter", BoxTimes(acute, 3000) + QStringLiteral("END"), BoxTimes(acute, 31) + QStringLiteral("END")},
        {"points on a right-to-left letter",
         QStringLiteral("Refused: ") + QChar(0x5D0) + BoxTimes(qamats, 5000) + QStringLiteral(" ok"),
         QStringLiteral("Refused: ") + QChar(0x5D0) + BoxTimes(qamats, 30) + QStringLiteral(" ok")},
        {"Korean letters joined into one", QStringLiteral("Refused: ") + BoxTimes(QString(QChar(0x1100)), 4000) + QChar(0x1161),
         QStringLiteral("Refused: ") + BoxTimes(QString(QChar(0x1100)), 31)},
        {"forty marks on every letter of words",
         BoxTimes(BoxTimes(QStringLiteral("x") + BoxTimes(acute, 40), 6) + QLatin1Char(' '), 300), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TShownBox shown = ShowBox(c.text);
        ExpectOnScreen(shown);
        EXPECT_LE(BoxLongestCluster(shown.box->text()), 31);
        for (const QLabel *label : shown.box->findChildren<QLabel *>())
            EXPECT_LE(BoxLongestCluster(label->text()), 31) << "a label is given a longer cluster";
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(shown.box->text() == c.shown) << shown.box->text().size() << " code units";
        }
        TLongTextView *view = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenDetails(shown, &view));
        EXPECT_TRUE(view->text() == c.text);
        for (qsizetype i = view->TopLine(); i < view->TopLine() + view->LinesInView(); ++i)
            EXPECT_LE(BoxLongestCluster(view->LineText(i)), 31) << "line " << i;
        QApplication::clipboard()->clear();
        view->Copy();
        EXPECT_TRUE(QApplication::clipboard()->text() == c.text);
        ExpectReadable(shown.box.get(), QStringLiteral("message-marks-") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')));
    }
}

// Reasons with the marks, scripts and directions of real text (accents
// written apart from their letters, Vietnamese, pointed Hebrew, Arabic,
// Devanagari, emoji sequences) are shown whole, as any short reason.
TEST(MessageDialog, ReasonsOfEveryScriptShowWhole)
{
    for (const QString &text :
         {QString::fromUtf16(u"Cafe\u0301 de\u0301ja\u0300 vu: the driver's re\u0301sume\u0301 was not saved"),
          QString::fromUtf16(u"Vie\u0323\u0302t Nam: kho\u0302ng the\u0309 lu\u031Bu"),
          QString::fromUtf16(u"Job 1042: \u05E0\u05B8\u05D4\u05B7\u05D2 \u05DC\u05B9\u05D0 \u05E0\u05B4\u05DE\u05B0\u05E6\u05B8\u05D0 (driver 7)"),
          QString::fromUtf16(u"\u0627\u0644\u0633\u0651\u064E\u0627\u0626\u0650\u0642 \u063A\u064E\u064A\u0652\u0631 \u0645\u064F\u062A\u0651\u064E\u0635\u0650\u0644 - job 5"),
          QString::fromUtf16(u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u093F\u0924\u093F"),
          QString::fromUtf16(u"Delivered \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E6\U0001F1FA \U0001F44D\U0001F3FD")}) {
        SCOPED_TRACE(text.toStdString());
        TShownBox shown = ShowBox(text);
        EXPECT_TRUE(shown.box->text() == text);
        EXPECT_FALSE(DetailsButton(shown.box.get()));
        QMessageBox plain(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
        plain.setTextFormat(Qt::PlainText);
        plain.show();
        QApplication::processEvents();
        EXPECT_EQ(shown.box->size(), plain.size());
    }
}

namespace {

// The rows of the box's label with ink in them (pixels that stand apart from
// the colour most of the label is painted in), for each column, as shown.
struct TLabelInk {
    QImage image;
    QRgb ground = 0;

    bool Ink(int x, int y) const
    {
        const QColor a(image.pixel(x, y)), b(ground);
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 120;
    }
    // The first and last row with ink among columns [x0, x1); -1 for none.
    std::pair<int, int> Rows(int x0, int x1) const
    {
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x)
                if (Ink(x, y)) {
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
};

TLabelInk InkOf(QWidget *widget)
{
    TLabelInk ink;
    if (!widget)
        return ink;
    ink.image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < ink.image.height(); ++y)
        for (int x = 0; x < ink.image.width(); ++x)
            ++counts[ink.image.pixel(x, y)];
    int most = 0;
    for (auto i = counts.cbegin(); i != counts.cend(); ++i)
        if (i.value() > most) {
            most = i.value();
            ink.ground = i.key();
        }
    return ink;
}

TLabelInk LabelInk(QMessageBox *box)
{
    return InkOf(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
}

// The height of the ink of `cluster` drawn on its own in `font`.
int StackHeight(const QFont &font, const QString &cluster)
{
    QImage alone(300, 600, QImage::Format_RGB32);
    alone.fill(Qt::white);
    QPainter painter(&alone);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(20, 300), cluster);
    painter.end();
    const TLabelInk apart{alone, QColor(Qt::white).rgb()};
    const auto [t, b] = apart.Rows(0, alone.width());
    return b - t + 1;
}

} // namespace

// A letter carrying a stack of marks (the box shows up to 30 on one) has them
// drawn far above its line, or below it: the box's label lays its lines as
// far apart as its marks take, so that no stack crosses the letters of the
// line above or below it, nor passes the label's edge. Each line that does
// not carry the stack is of one mark of ink: underscores below the
// baseline for the line above a stack (what of the stack passes its top
// crossed that line), macrons at the top for the line below one that hangs.
// A box without such stacks is laid out as any box (see
// AShortReasonsBoxIsAsBefore, ReasonsOfEveryScriptShowWhole).
TEST(MessageDialog, StackedMarksKeepToTheirOwnLines)
{
    const QString acute(QChar(0x301)), dotBelow(QChar(0x323));
    const QString underscores(24, QLatin1Char('_')), macrons(24, QChar(0xAF));
    struct {
        const char *name;
        QString text;
        bool above;    // the plain line is above the stack
        int stack = 0; // the stack's height drawn apart
    } cases[] = {
        {"thirty accents under a line", underscores + QStringLiteral("\na") + BoxTimes(acute, 30) + QStringLiteral(" END"),
         true},
        {"thirty accents on the first line", QStringLiteral("a") + BoxTimes(acute, 30) + QStringLiteral(" END"), true},
        {"thirty dots below over a line", QStringLiteral("a") + BoxTimes(dotBelow, 30) + QStringLiteral(" END\n") + macrons,
         false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        TShownBox shown = ShowBox(c.text);
        ExpectOnScreen(shown);
        ASSERT_TRUE(shown.box->text() == c.text) << "the whole text in the label";
        const QFontMetrics metrics(shown.box->font());
        // The height of the ink of the stack's cluster, drawn on its own.
        c.stack = StackHeight(shown.box->font(), c.text.mid(c.text.indexOf(QLatin1Char('a')), 31));
        ASSERT_GT(c.stack, 3 * metrics.height()) << "the font stacks no marks";
        const TLabelInk ink = LabelInk(shown.box.get());
        ASSERT_FALSE(ink.image.isNull());
        // The plain line's band, read at its right end (well clear of the
        // stack over the first letter), and the whole label's ink.
        const int right = ink.image.width();
        int end = right - 1;
        while (end > 0 && ink.Rows(end, end + 1).first < 0)
            --end;
        const auto [top, bottom] = ink.Rows(0, right);
        ASSERT_GE(top, 0) << "no ink";
        // Nothing passes the label's edges: a clipped stack would end in
        // them.
        EXPECT_GT(top, 0) << "the stack passes the label's top";
        EXPECT_LT(bottom, ink.image.height() - 1) << "the stack passes the label's bottom";
        // The stack over the first letter drawn whole: as tall as the
        // cluster drawn apart.
        int first = 0;
        while (first < right && ink.Rows(first, first + 1).first < 0)
            ++first;
        const auto [stackTop, stackBottom] = ink.Rows(first, first + metrics.horizontalAdvance(QLatin1Char('a')) + 1);
        EXPECT_GE(stackBottom - stackTop + 2, c.stack) << "the stack is cut short";
        if (c.text.contains(QLatin1Char('\n'))) {
            const auto [bandTop, bandBottom] = ink.Rows(end - metrics.horizontalAdvance(QLatin1Char('_')), end + 1);
            ASSERT_GE(bandTop, 0);
            if (c.above)
                EXPECT_GE(top, bandTop) << "the stack rises across the line above it, to row " << top
                                        << " of the line's " << bandTop << ".." << bandBottom;
            else
                EXPECT_LE(bottom, bandBottom) << "the stack hangs across the line below it, to row " << bottom
                                              << " of the line's " << bandTop << ".." << bandBottom;
        }
        ExpectReadable(shown.box.get(), QStringLiteral("message-marks-room-") +
                                            QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
}

// The same in the details of a reason too long for the label: a line whose
// letter carries a stack has it drawn whole within the view, below the
// letters of the line above, whether it is the first line in view, under
// another, or the last line of the text scrolled to. The lines of the
// filler are set in from the left, so that the stack's columns hold the
// stack and the line of underscores above it only.
TEST(MessageDialog, StackedMarksKeepToTheirOwnLinesInTheDetails)
{
    const QString acute(QChar(0x301)), underscores(12, QLatin1Char('_'));
    const QString stacked = QStringLiteral("a") + BoxTimes(acute, 20);
    QString filler;
    for (int i = 0; i < 100; ++i)
        filler += QString(40, QLatin1Char(' ')) + QStringLiteral("line %1\n").arg(i);
    const struct {
        const char *name;
        QString text;
        bool under;   // a line of underscores above the stack
        bool atEnd;   // the stack on the text's last line, scrolled to
    } cases[] = {
        {"a stack on the first line", stacked + QStringLiteral("\n") + filler, false, false},
        {"a stack under a line", underscores + QStringLiteral("\n") + stacked + QStringLiteral("\n") + filler, true, false},
        {"a stack on the last line", filler + underscores + QStringLiteral("\n") + stacked, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TShownBox shown = ShowBox(c.text);
        TLongTextView *view = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenDetails(shown, &view));
        if (c.atEnd) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            QApplication::processEvents();
        }
        const QFontMetrics metrics(view->font());
        const int stack = StackHeight(view->font(), stacked);
        ASSERT_GT(stack, 3 * metrics.height()) << "the font stacks no marks";
        const TLabelInk ink = InkOf(view->viewport());
        ASSERT_FALSE(ink.image.isNull());
        // The stack's columns (the view's margin and the letter), and the
        // underscores' beside them.
        const int letter = 4 + metrics.horizontalAdvance(QLatin1Char('a')) + 1;
        const int underscore = metrics.horizontalAdvance(QLatin1Char('_'));
        const auto [top, bottom] = ink.Rows(0, letter);
        ASSERT_GE(top, 0) << "no ink";
        EXPECT_GT(top, 0) << "the stack passes the view's top";
        EXPECT_LT(bottom, ink.image.height() - 1) << "the stack passes the view's bottom";
        int stackTop = top;
        if (c.under) {
            const auto [bandTop, bandBottom] = ink.Rows(letter + 2, letter + 2 + 2 * underscore);
            ASSERT_GE(bandTop, 0) << "no underscores";
            EXPECT_GE(top, bandTop) << "the stack rises across the line above it, to row " << top << " of the line's "
                                    << bandTop << ".." << bandBottom;
            // Below the underscores, the stack whole (one that crossed them
            // ends in them).
            const TLabelInk below{ink.image.copy(0, bandBottom + 1, letter, ink.image.height() - bandBottom - 1),
                                  ink.ground};
            stackTop = bandBottom + 1 + below.Rows(0, letter).first;
        }
        EXPECT_GE(bottom - stackTop + 2, stack) << "the stack is cut short: rows " << stackTop << ".." << bottom;
        ExpectReadable(shown.box.get(), QStringLiteral("message-details-marks-") +
                                            QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
}

// A label gives the room of a stack to the line that carries it only: a
// reason of many lines, one of them with a stacked letter, shows as many of
// them before its ellipsis as the same reason without the stack, less the
// lines the stack's own room takes.
TEST(MessageDialog, AStackedLineTakesItsRoomAloneInTheLabel)
{
    const QString acute(QChar(0x301));
    QString lines;
    for (int i = 1; i < 59; ++i)
        lines += QStringLiteral("\nline %1 of the reason").arg(i);
    const QString plain = QStringLiteral("Refused: a END") + lines;
    const QString stacked = QStringLiteral("Refused: a") + BoxTimes(acute, 20) + QStringLiteral(" END") + lines;
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the stack on the first line" : "the stack on the fifth line");
        const auto moved = [&](const QString &text) {
            if (first)
                return text;
            QStringList parts = text.split(QLatin1Char('\n'));
            parts.move(0, 4);
            return parts.join(QLatin1Char('\n'));
        };
        TShownBox plainBox = ShowBox(moved(plain));
        TShownBox stackedBox = ShowBox(moved(stacked));
        const qsizetype plainShown = plainBox.box->text().count(QLatin1Char('\n')) + 1;
        const qsizetype stackedShown = stackedBox.box->text().count(QLatin1Char('\n')) + 1;
        ASSERT_LT(plainShown, 59) << "the reason fits the label";
        const QFontMetrics metrics(stackedBox.box->font());
        const int stack = StackHeight(stackedBox.box->font(), QStringLiteral("a") + BoxTimes(acute, 20));
        ASSERT_GT(stack, 3 * metrics.height()) << "the font stacks no marks";
        // The stack's room in lines, and one for the rounding.
        const qsizetype room = stack / metrics.lineSpacing() + 1;
        EXPECT_GE(stackedShown, plainShown - room) << "of " << plainShown << " lines without the stack";
        // Still drawn within the label.
        const TLabelInk ink = LabelInk(stackedBox.box.get());
        const auto [top, bottom] = ink.Rows(0, ink.image.width());
        EXPECT_GT(top, 0) << "the stack passes the label's top";
        EXPECT_LT(bottom, ink.image.height() - 1);
    }
}

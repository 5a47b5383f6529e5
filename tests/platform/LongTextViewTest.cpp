#include "platform/LongTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString Repeated(const QString &piece, int times)
{
    QString s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

// Every display line fits the view; lines follow one another through the
// whole text; a line ends at a line break, after a blank, or, for a word
// wider than the view, anywhere but within a surrogate pair.
TEST(LongTextView, WrapsEveryShapeOfTextWithinTheView)
{
    const QString emoji = QStringLiteral("\U0001F69A");   // a surrogate pair
    const struct {
        const char *name;
        QString text;
        bool wordsFit;   // every word fits a line: lines break at blanks only
    } cases[] = {
        {"empty", QString(), true},
        {"one short line", QStringLiteral("Job 5 was not moved."), true},
        {"words", Repeated(QStringLiteral("the driver is not logged on "), 200), true},
        {"lines of words", Repeated(QStringLiteral("line of the reason\nwith some words in it\n"), 100), true},
        {"blank lines and a trailing break", QStringLiteral("a\n\n\nb\n"), true},
        {"a run of blanks", QStringLiteral("start") + QString(3000, QLatin1Char(' ')) + QStringLiteral("end"), true},
        {"an unbroken word", Repeated(QStringLiteral("0123456789"), 500), false},
        {"words and a long word", QStringLiteral("short words then ") + QString(2000, QLatin1Char('w')) +
                                      QStringLiteral(" and short again"), false},
        {"surrogate pairs", Repeated(emoji, 600), false},
        {"tabs and a stray CR", QStringLiteral("a\tb\rc\td"), true},
        {"characters taking no room", QString(5000, QChar(0x200B)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLongTextView view(c.text);
        view.resize(300, 200);
        view.show();
        QApplication::processEvents();
        const QFontMetrics metrics(view.font());
        const qsizetype lines = view.LineCount();
        ASSERT_GE(lines, 1);
        EXPECT_EQ(view.LineStart(0), 0);
        for (qsizetype i = 0; i < lines; ++i) {
            const qsizetype start = view.LineStart(i), next = view.LineStart(i + 1);
            ASSERT_LE(start, next) << "line " << i;
            ASSERT_LE(next, c.text.size());
            if (i + 1 < lines) {
                ASSERT_LT(start, next) << "line " << i << " is empty but not a line of its own";
            }
            const QString shown = view.LineText(i);
            EXPECT_LE(shown.size(), 2000);
            // Its text, trailing blanks left out (a blank passing the edge
            // ends a line unseen), fits.
            QString ink = shown;
            while (ink.endsWith(QLatin1Char(' ')))
                ink.chop(1);
            if (ink.size() > 1) {
                EXPECT_LE(metrics.horizontalAdvance(ink), view.viewport()->width() - 4) << "line " << i;
            }
            if (i > 0) {
                const QChar before = c.text.at(start - 1);
                if (c.wordsFit) {
                    EXPECT_TRUE(before == QLatin1Char('\n') || before == QLatin1Char(' '))
                        << "line " << i << " starts within a word";
                }
                if (start < c.text.size()) {
                    EXPECT_FALSE(c.text.at(start).isLowSurrogate()) << "line " << i;
                }
            }
        }
        EXPECT_EQ(view.LineStart(lines), c.text.size());
        for (qsizetype i = 0; i < lines; ++i)
            EXPECT_FALSE(view.LineText(i).contains(QLatin1Char('\t')) || view.LineText(i).contains(QLatin1Char('\r')));
    }
}

// The end of the text is in reach of the keys; a new width keeps the same
// text at the top; Ctrl+C takes the whole text whatever is in view.
TEST(LongTextView, KeysReachTheEndAndCopyTakesTheWhole)
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("line %1 of the reason\n").arg(i);
    TLongTextView view(text);
    view.resize(400, 200);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.TopLine(), 0);
    EXPECT_EQ(view.LineText(0), QStringLiteral("line 0 of the reason"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.TopLine() + view.LinesInView(), view.LineCount());
    EXPECT_EQ(view.LineText(view.LineCount() - 2), QStringLiteral("line 4999 of the reason"));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.TopLine(), 0);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(view.TopLine(), view.LinesInView());

    // Scrolled to line 1000, then narrowed so that every line wraps: line
    // 1000 of the text is still the first in view.
    view.verticalScrollBar()->setValue(1000);
    const QString top = view.LineText(view.TopLine());
    view.resize(90, 200);
    QApplication::processEvents();
    EXPECT_GT(view.LineCount(), 5001);
    EXPECT_EQ(view.LineStart(view.TopLine()), text.indexOf(top));

    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == text);
}

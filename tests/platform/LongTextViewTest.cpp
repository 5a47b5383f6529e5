#include "platform/LongTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>

#include "GuiWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QString Repeated(const QString &piece, int times)
{
    QString s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// Where each grapheme cluster of `text` ends, by the toolkit's finder.
std::vector<qsizetype> ClusterEnds(const QString &text)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        ends.push_back(p);
    return ends;
}

// The most code points any one cluster of `text` holds.
int LongestCluster(const QString &text)
{
    int longest = 0;
    qsizetype start = 0;
    for (const qsizetype end : ClusterEnds(text)) {
        longest = std::max(longest, int(QStringView(text).mid(start, end - start).toUcs4().size()));
        start = end;
    }
    return longest;
}

} // namespace

// Every display line fits the view, as the font lays it out (kerning
// included: a run of one letter the font spreads, pairs it closes up);
// lines follow one another through the whole text; a line ends at a line
// break, after a blank, or, for a word wider than the view, anywhere but
// within a grapheme cluster, and in a word of letters the font kerns by
// pairs, only where the next would not fit; no cluster shows more than a
// letter and 30 marks, however many the text stacks on it.
TEST(LongTextView, WrapsEveryShapeOfTextWithinTheView)
{
    const QString emoji = QStringLiteral("\U0001F69A");   // a surrogate pair
    const QString acute(QChar(0x301));
    const struct {
        const char *name;
        QString text;
        bool wordsFit;   // every word fits a line: lines break at blanks only
        bool filled = false;   // a line broken within a word holds all that fits
    } cases[] = {
        {"empty", QString(), true},
        {"one short line", QStringLiteral("Job 5 was not moved."), true},
        {"words", Repeated(QStringLiteral("the driver is not logged on "), 200), true},
        {"lines of words", Repeated(QStringLiteral("line of the reason\nwith some words in it\n"), 100), true},
        {"blank lines and a trailing break", QStringLiteral("a\n\n\nb\n"), true},
        {"a run of blanks", QStringLiteral("start") + QString(3000, QLatin1Char(' ')) + QStringLiteral("end"), true},
        {"an unbroken word", Repeated(QStringLiteral("0123456789"), 500), false, true},
        {"words and a long word", QStringLiteral("short words then ") + QString(2000, QLatin1Char('w')) +
                                      QStringLiteral(" and short again"), false},
        {"surrogate pairs", Repeated(emoji, 600), false},
        {"tabs and a stray CR", QStringLiteral("a\tb\rc\td"), true},
        {"characters taking no room", QString(5000, QChar(0x200B)), false},
        {"a run of one letter", QString(3000, QLatin1Char('A')), false, true},
        {"kerned pairs", Repeated(QStringLiteral("AVAWATYo"), 400), false, true},
        {"kerned words", Repeated(QStringLiteral("AVA WAY TAYA AAA "), 200), true},
        {"marks on one letter", QStringLiteral("Refused: a") + Repeated(acute, 5000) + QStringLiteral(" END"), true},
        {"marks on one letter in a word", QStringLiteral("xx") + Repeated(acute, 3000) + QString(500, QLatin1Char('y')), false},
        {"marks spread over words",
         Repeated(QString::fromUtf16(u"a\u0301e\u0300\u0323o\u0308\u0301\u0303 d\u0301r\u0325i\u0308v\u0303er "), 200), true},
        {"ten marks on each letter", Repeated(QStringLiteral("a") + Repeated(acute, 10) + QStringLiteral("b "), 300), true},
        {"blanks carrying marks", Repeated(QStringLiteral("word ") + acute, 600), false},
        {"mixed directions",
         Repeated(QString::fromUtf16(u"job 1042 \u05E0\u05B8\u05D4\u05B7\u05D2 \u0627\u0644\u0633\u0651\u064E\u0627\u0626\u0650\u0642 "
                                     u"driver 7 \u05DC\u05B9\u05D0 "),
                  200),
         true},
        {"joined letters without blanks",
         Repeated(QString::fromUtf16(u"\u0627\u0644\u0633\u0651\u064E\u0627\u0626\u0650\u0642\u0645\u064F\u062A\u0651\u064E\u0635\u0650\u0644"), 200),
         false},
        {"conjuncts", Repeated(QString::fromUtf16(u"\u0915\u094D\u0937\u093F\u0924\u093F \u0928\u092E\u0938\u094D\u0924\u0947 "), 300), true},
        {"vowels around consonants", Repeated(QString::fromUtf16(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A"), 300), false},
        {"emoji sequences", Repeated(QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E6\U0001F1FA"), 300), false},
    };
    for (const auto &c : cases) {
        for (const int width : {300, 700}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(width);
            TLongTextView view(c.text);
            view.resize(width, 200);
            view.show();
            QApplication::processEvents();
            const QFontMetrics metrics(view.font());
            const QFontMetricsF exact(view.font());
            const std::vector<qsizetype> clusterEnds = ClusterEnds(c.text);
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
                EXPECT_LE(LongestCluster(shown), 31) << "line " << i;
                // Its text, trailing blanks left out (a blank passing the edge
                // ends a line unseen), fits.
                QString ink = shown;
                while (ink.endsWith(QLatin1Char(' ')))
                    ink.chop(1);
                if (ink.size() > 1) {
                    EXPECT_LE(metrics.horizontalAdvance(ink), view.viewport()->width() - 4) << "line " << i;
                }
                if (c.filled && i + 1 < lines) {
                    // With the next line's first cluster it would pass the
                    // width the view wraps at (its margins and a little to
                    // spare within the viewport).
                    const qsizetype end = *std::upper_bound(clusterEnds.begin(), clusterEnds.end(), next);
                    EXPECT_GT(exact.horizontalAdvance(shown + c.text.mid(next, end - next)), view.viewport()->width() - 12)
                        << "line " << i << " ends before the width";
                }
                if (i > 0) {
                    const QChar before = c.text.at(start - 1);
                    if (c.wordsFit) {
                        EXPECT_TRUE(before == QLatin1Char('\n') || before == QLatin1Char(' '))
                            << "line " << i << " starts within a word";
                    }
                    EXPECT_TRUE(std::binary_search(clusterEnds.begin(), clusterEnds.end(), start))
                        << "line " << i << " starts within a cluster";
                }
            }
            EXPECT_EQ(view.LineStart(lines), c.text.size());
            for (qsizetype i = 0; i < lines; ++i)
                EXPECT_FALSE(view.LineText(i).contains(QLatin1Char('\t')) || view.LineText(i).contains(QLatin1Char('\r')));
        }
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

// A server's reason comes with its lines ending in CR LF, or CR: a view made
// to take them breaks its lines there as at LF (not copying the text to make
// them LF), and gives the whole text, to copy or save, with LF line ends. A
// view made for LF alone shows a CR as a blank (WrapsEveryShapeOfText...).
TEST(LongTextView, LinesEndInCrLfOrCrWhereAsked)
{
    const QString text = QStringLiteral("first\r\nsecond\rthird\nfourth\r\n\r\nsixth\r");
    const QString lf = QStringLiteral("first\nsecond\nthird\nfourth\n\nsixth\n");
    TLongTextView view(text, nullptr, TLongTextView::TLineEnds::Any);
    view.resize(400, 200);
    view.show();
    QApplication::processEvents();
    ASSERT_EQ(view.LineCount(), 7);
    const QStringList lines = {"first", "second", "third", "fourth", "", "sixth", ""};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(view.LineText(i), lines[i]) << "line " << i;
    EXPECT_EQ(view.LineStart(1), text.indexOf(QLatin1String("second")));
    EXPECT_EQ(view.text(), lf);
    QApplication::clipboard()->clear();
    view.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), lf);
}

// The lines in view are wrapped when the view is painted, the rest a slice
// at a time while the event loop runs: the scroll bar comes to reach the
// last line without anything asking for the lines, and the lines made a
// slice at a time are the lines made at once. Its lines hold two words and
// a part of the next, so that a slice that ends within a line ends after
// its last blank often, and must break the line there as at once.
TEST(LongTextView, TheRestIsWrappedWhileTheEventLoopRuns)
{
    QString text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += i % 40 == 0 ? QStringLiteral("Refused: the driver is not logged on\n")
                            : QStringLiteral("word%1").arg(i).leftJustified(20, QLatin1Char('x')) + QLatin1Char(' ');
    // Asked for its lines before it is first painted: wrapped through at
    // once, from the start (in pieces that begin elsewhere than the
    // slices' of a view painted first).
    TLongTextView atOnce(text);
    atOnce.resize(400, 200);
    atOnce.show();
    const qsizetype lines = atOnce.LineCount();
    ASSERT_GT(lines, 10000);

    TLongTextView sliced(text);
    sliced.resize(400, 200);
    sliced.show();
    QApplication::processEvents();
    EXPECT_FALSE(sliced.LineText(0).isEmpty());
    // Line 1001 asked for: the wrapping stops after it and goes on from
    // there, its slices beginning elsewhere than the other view's pieces.
    EXPECT_FALSE(sliced.LineText(1001).isEmpty());
    QScrollBar *bar = sliced.verticalScrollBar();
    ASSERT_EQ(sliced.viewport()->width(), atOnce.viewport()->width());
    ASSERT_TRUE(WaitFor([&] { return bar->maximum() == lines - sliced.LinesInView(); }))
        << bar->maximum() << " of " << lines - sliced.LinesInView();
    for (qsizetype i = 0; i <= lines; ++i)
        ASSERT_EQ(sliced.LineStart(i), atOnce.LineStart(i)) << "line " << i;
}

#include "platform/GraphemeClusters.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

QString Times(const QString &piece, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

QString Of(char32_t c) { return QString::fromUcs4(&c, 1); }

// A text drawn from the characters whose clusters have rules of their own:
// line ends, marks, letters of joined scripts, the signs written before a
// letter, Korean letters, emoji sequences, flags, tags.
QString Tangle(int points, unsigned seed)
{
    const char32_t alphabet[] = {
        U'a', U' ', U' ', U'\r', U'\n', U'\t', U'7', U'.', 0x301, 0x301, 0x5D0, 0x5B8, 0x627, 0x651, 0x600, 0x6DD,
        0x915, 0x94D, 0x93F, 0x903, 0xE01, 0xE33, 0xEB3, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0xFF76, 0xFF9E,
        0x200D, 0x200C, 0x2764, 0xFE0F, 0x1F468, 0x1F3FB, 0x1F1E6, 0x1F1FA, 0xE0061, 0xE007F, 0x110BD, 0xD4E,
        0x4E2D, 0x3000, 0x20DD, 0x1F600};
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    QString s;
    for (int i = 0; i < points; ++i)
        s += Of(alphabet[pick(random)]);
    return s;
}

// The clusters' ends by the toolkit's finder over the whole text, but for
// any between the halves of a surrogate pair.
std::vector<qsizetype> FinderEnds(const QString &text)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        if (p == text.size() || !text.at(p).isLowSurrogate() || !text.at(p - 1).isHighSurrogate())
            ends.push_back(p);
    return ends;
}

struct TCase {
    const char *name;
    QString text;
};

QList<TCase> Cases()
{
    const QString acute(QChar(0x301));
    return {
        {"words", QStringLiteral("the driver is not logged on\r\nJob 5.\n")},
        {"marks on letters", QStringLiteral("a") + Times(acute, 40) + QStringLiteral("b") + acute + QStringLiteral(" c")},
        {"marks with no letter", Times(acute, 50) + QStringLiteral("x")},
        {"marks on a blank and a tab", QStringLiteral("a ") + Times(acute, 3) + QStringLiteral("\t") + acute},
        {"a stack longer than the finder is given at once", QStringLiteral("a") + Times(acute, 9000) + QStringLiteral(" b")},
        {"Korean letters", QString::fromUtf16(u"\u1100\u1161\u11A8 \uAC00\u11A8\u1100") + Times(Of(0x1100), 5000) + Of(0x1161)},
        {"Thai and Lao vowels", QString::fromUtf16(u"\u0E01\u0E33 \u0E33\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \u0EB3")},
        {"half-width sound marks", QString::fromUtf16(u"\uFF76\uFF9E \uFF9E")},
        {"signs before a letter", QString::fromUtf16(u"\u0600 12 \u0600\u0661\u0662 \u06DD  \u0D4E\u0D15")},
        {"conjuncts", QString::fromUtf16(u"\u0915\u094D\u0937\u093F\u0924\u093F \u0928\u092E\u0938\u094D\u0924\u0947")},
        {"emoji sequences", QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD \u2764\uFE0F")},
        {"flags", QString::fromUtf16(u"\U0001F1E6\U0001F1FA\U0001F1E6 \U0001F1FA\U0001F1E6\U0001F1FA")},
        {"a tangle", Tangle(20000, 7)},
        {"another tangle", Tangle(20000, 1234)},
    };
}

} // namespace

// The clusters read in one pass are the toolkit finder's, the quick rules
// that spare it included, whatever the script.
TEST(GraphemeClusters, TheClustersAreTheFindersOwn)
{
    for (const TCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<qsizetype> expected = FinderEnds(c.text);
        std::vector<qsizetype> read;
        TGraphemeClusters clusters(c.text);
        for (qsizetype end = 0; end < c.text.size();)
            read.push_back(end = clusters.Next());
        EXPECT_EQ(read, expected);
        EXPECT_EQ(clusters.Next(), c.text.size()) << "read on past the end";

        // The start of the cluster holding each code unit, read from the
        // text's start and from a cluster's start before it.
        qsizetype start = 0;
        size_t cluster = 0;
        for (qsizetype at = 0; at < c.text.size(); ++at) {
            if (at == expected[cluster])
                start = expected[cluster++];
            ASSERT_EQ(ClusterStart(c.text, 0, at), start) << "at " << at;
            const qsizetype from = cluster > 2 ? expected[cluster - 3] : 0;
            ASSERT_EQ(ClusterStart(c.text, from, at), start) << "at " << at << " from " << from;
        }
    }
}

// What is shown of a text: each cluster cut to a letter and 30 marks (code
// points, a surrogate pair whole), and the parts left out.
TEST(GraphemeClusters, EachClusterShowsALetterAndThirtyMarks)
{
    for (const TCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        QString shown;
        std::vector<std::pair<qsizetype, qsizetype>> unshown;
        qsizetype start = 0;
        for (const qsizetype end : FinderEnds(c.text)) {
            const QList<uint> points = QStringView(c.text).mid(start, end - start).toUcs4();
            const QString kept = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()),
                                                   std::min<qsizetype>(points.size(), 31));
            shown += kept;
            if (start + kept.size() < end)
                unshown.emplace_back(start + kept.size(), end);
            start = end;
        }
        EXPECT_EQ(UnshownParts(c.text), unshown);
        // Read a part at a time, as a view wraps a long text, the same.
        for (const qsizetype piece : {1, 7, 40, 4096}) {
            std::vector<std::pair<qsizetype, qsizetype>> pieces;
            qsizetype at = 0;
            while (at < c.text.size()) {
                const qsizetype next = ReadUnshownParts(c.text, at, at + piece, pieces);
                ASSERT_GE(next, std::min(c.text.size(), at + piece)) << "read short of " << at + piece;
                for (const auto &part : pieces)
                    ASSERT_LE(part.first, next) << "a part known past where the read stopped";
                at = next;
            }
            EXPECT_EQ(pieces, unshown) << "in pieces of " << piece;
        }
        qsizetype read = -1;
        EXPECT_TRUE(ShownClusters(c.text, std::numeric_limits<qsizetype>::max(), &read) == shown);
        EXPECT_EQ(read, c.text.size());
        // As much of its start, in whole clusters, as costs 20 to lay out,
        // a cluster of n code points n x n: a cluster more when all before
        // it cost less.
        const QString head = ShownClusters(c.text, 20, &read);
        EXPECT_TRUE(shown.startsWith(head));
        qsizetype cost = 0, before = 0;
        start = 0;
        for (const qsizetype end : FinderEnds(c.text)) {
            if (end > read)
                break;
            const qsizetype points = std::min<qsizetype>(QStringView(c.text).mid(start, end - start).toUcs4().size(), 31);
            before = cost;
            cost += points * points;
            start = end;
        }
        EXPECT_EQ(start, read) << "not in whole clusters";
        EXPECT_TRUE(read == c.text.size() || cost >= 20) << cost;
        EXPECT_LT(before, 20);
    }
}

#include "platform/MarksRoom.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

bool HasMarks(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x300)
            continue;
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Mark_SpacingCombining)
            return true;
    }
    return false;
}

} // namespace

namespace {

// The furthest the ink of `text`'s glyphs (in `font`) goes from their
// lines' baselines, up (less than 0) and down, and the lines it takes: laid
// out in lines of `width` (at words, or anywhere in a word wider), each
// glyph's ink measured, one pass over the glyphs whatever the text's
// clusters.
struct TInk {
    qreal top = 0, bottom = 0;
    int lines = 1;
};

TInk InkFromBaseline(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    qreal top = 0, bottom = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal baseline = line.y() + line.ascent();
        for (const QGlyphRun &run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype g = 0; g < glyphs.size() && g < at.size(); ++g) {
                const QRectF ink = raw.boundingRect(glyphs[g]);
                if (ink.isEmpty())
                    continue;
                top = std::min(top, at[g].y() + ink.top() - baseline);
                bottom = std::max(bottom, at[g].y() + ink.bottom() - baseline);
            }
        }
    }
    return {top, bottom, std::max(layout.lineCount(), 1)};
}

} // namespace

int TMarksRoom::Rise() const
{
    int most = 0;
    for (const TParagraphMarks &p : paragraphs)
        most = std::max(most, p.rise);
    return most;
}

int TMarksRoom::Drop() const
{
    int most = 0;
    for (const TParagraphMarks &p : paragraphs)
        most = std::max(most, p.drop);
    return most;
}

int TMarksRoom::ExtraBefore(qsizetype end) const
{
    int extra = 0;
    for (const TParagraphMarks &p : paragraphs) {
        if (p.start >= end)
            break;
        extra += p.Extra();
    }
    return extra;
}

TMarksRoom MarksRoomOf(const QString &text, const QFont &font, int width)
{
    TMarksRoom room;
    if (!HasMarks(text))
        return room;
    // In whole pixels, and one to spare (the lines fall on whole pixels).
    const QFontMetricsF metrics(font);
    const auto past = [](qreal by) { return by > 0 ? int(std::ceil(by)) + 1 : 0; };
    int paragraph = 0;
    for (qsizetype start = 0; start <= text.size(); ++paragraph) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QString part = text.mid(start, end - start);
        if (HasMarks(part)) {
            const TInk ink = InkFromBaseline(part, font, width);
            TParagraphMarks marks;
            marks.paragraph = paragraph;
            marks.start = start;
            marks.rise = past(-ink.top - metrics.ascent());
            marks.drop = past(ink.bottom - metrics.descent());
            marks.lines = ink.lines;
            if (marks.rise > 0 || marks.drop > 0)
                room.paragraphs.push_back(marks);
        }
        start = end + 1;
    }
    return room;
}

void GiveLabelMarksRoom(QLabel *label, const TMarksRoom &room)
{
    if (!label || room.IsNone())
        return;
    // A label draws plain text line by line at its font's spacing, unless
    // it lets its text be selected: then through a text document of its
    // own (its child's), whose lines take a distance of their own.
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
    // Its height asked (never kept, unlike its size hint): the document is
    // filled with the text.
    label->heightForWidth(std::max(label->width(), 1));
    QTextDocument *document = label->findChild<QTextDocument *>();
    if (!document || document->isEmpty() != label->text().isEmpty())
        return;
    // Each paragraph with room: its lines that far apart, the room taken
    // above each of them (a line of at least the font's height and the
    // room), and below its last one its drop; or, when its marks hang
    // further than they rise, the room taken below each line, and above its
    // first its rise. Either way a paragraph takes the lesser of its rise
    // and drop beyond its room by each line (TParagraphMarks::Extra).
    const QFontMetricsF metrics(document->defaultFont());
    const int height = int(std::ceil(metrics.ascent() + metrics.descent() + std::max<qreal>(metrics.leading(), 0)));
    int first = 0;
    for (const TParagraphMarks &marks : room.paragraphs) {
        const QTextBlock block = document->findBlockByNumber(marks.paragraph);
        if (!block.isValid())
            break;
        QTextCursor at(block);
        QTextBlockFormat format = at.blockFormat();
        if (marks.rise >= marks.drop) {
            format.setLineHeight(height + marks.BetweenLines(), QTextBlockFormat::MinimumHeight);
            format.setBottomMargin(marks.drop);
        } else {
            format.setLineHeight(marks.BetweenLines(), QTextBlockFormat::LineDistanceHeight);
            if (marks.paragraph > 0)
                format.setTopMargin(marks.rise);
            else
                first = marks.rise;
        }
        at.setBlockFormat(format);
    }
    // The first line lower by what the first paragraph's marks rise, within
    // the document (the label draws nothing outside it), when its room is
    // taken below its lines: a document takes no margin above its first
    // block, and the label keeps its frame without one, so an empty line of
    // that height goes first.
    if (first > 0) {
        QTextCursor start(document);
        start.insertBlock();
        QTextCursor top(document->firstBlock());
        QTextBlockFormat above;
        above.setLineHeight(first, QTextBlockFormat::FixedHeight);
        top.setBlockFormat(above);
    }
    // The label's sizes asked anew (a word wrap set again lays it out anew,
    // its text kept).
    label->setWordWrap(label->wordWrap());
}

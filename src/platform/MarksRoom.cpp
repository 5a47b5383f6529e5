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

#include <algorithm>
#include <utility>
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
// lines' baselines, up (less than 0) and down: laid out in lines of a
// label's width, each glyph's ink measured, one pass over the glyphs
// whatever the text's clusters.
std::pair<qreal, qreal> InkFromBaseline(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(500);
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
    return {top, bottom};
}

} // namespace

TMarksRoom MarksRoomOf(const QString &text, const QFont &font)
{
    if (!HasMarks(text))
        return {};
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const auto [top, bottom] = InkFromBaseline(flat, font);
    // The first paragraph's own (it holds the label's first line at any
    // width).
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    const qreal firstTop = firstEnd < 0 ? top : InkFromBaseline(text.left(firstEnd), font).first;
    // In whole pixels, and one to spare (the lines fall on whole pixels).
    const QFontMetricsF metrics(font);
    const auto past = [](qreal by) { return by > 0 ? int(std::ceil(by)) + 1 : 0; };
    TMarksRoom room;
    room.rise = past(-top - metrics.ascent());
    room.drop = past(bottom - metrics.descent());
    room.firstRise = past(-firstTop - metrics.ascent());
    return room;
}

void GiveLabelMarksRoom(QLabel *label, TMarksRoom room)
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
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextBlockFormat between;
    between.setLineHeight(room.BetweenLines(), QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(between);
    // The first line lower by what the first paragraph's marks rise, within the document (the
    // label draws nothing outside it): a document takes no margin above its
    // first block, and the label keeps its frame without one, so an empty
    // line of that height goes first.
    if (room.firstRise > 0) {
        QTextCursor start(document);
        start.insertBlock();
        QTextCursor first(document->firstBlock());
        QTextBlockFormat above = first.blockFormat();
        above.setLineHeight(room.firstRise, QTextBlockFormat::FixedHeight);
        first.setBlockFormat(above);
    }
    // The label's sizes asked anew (a word wrap set again lays it out anew,
    // its text kept).
    label->setWordWrap(label->wordWrap());
}

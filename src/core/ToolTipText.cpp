/*
 * Breaks long text into lines for a tool tip and finds grid cells whose text is drawn cut. A
 * view's tool tip event enters at AnswerCutCellToolTip, which takes the cell under the mouse, has
 * CutCellText measure it, then shows the wrapped text or hides the tip. No state is kept between
 * calls.
 */
#include "core/ToolTipText.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

QString WrappedToolTip(const QString &text, int width)
{
    QString whole = text;
    // Pairs go first; replacing the lone returns first would turn each pair into two breaks.
    whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    whole.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString &paragraph : whole.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, QToolTip::font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width decides how much text the line takes, so it must precede
            // textLength and the next createLine.
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // The blank a line was broken at stays behind.
            while (part.size() > 1 && part.back().isSpace())
                part.chop(1);
            lines << part;
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

QString CutCellText(const QAbstractItemView *view, const QModelIndex &index, const QFont &font, int inset)
{
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    // Only the part in view counts: a 100-pixel cell scrolled to show 60, with inset 6, cuts any
    // text wider than 54.
    const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
    return QFontMetrics(font).horizontalAdvance(text) > shown.width() - inset ? text : QString();
}

bool AnswerCutCellToolTip(QAbstractItemView *view, QEvent *event,
                          const std::function<QFont(const QModelIndex &)> &fontOf, int inset)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *help = static_cast<QHelpEvent *>(event);
    // The position is in viewport coordinates, as indexAt expects.
    const QModelIndex index = view->indexAt(help->pos());
    const QString whole = index.isValid() ? CutCellText(view, index, fontOf(index), inset) : QString();
    if (whole.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), WrappedToolTip(whole), view->viewport(), view->visualRect(index));
    return true;
}

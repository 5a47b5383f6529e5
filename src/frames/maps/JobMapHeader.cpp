/*
 * Draws the headings of the job map's grid as raised cells. paintSection takes its fill from
 * FixedColour and its ink from CaptionColour, which is worked out from that same fill, so the two
 * cannot drift apart.
 */
#include "frames/maps/JobMapHeader.h"

#include "core/CellInks.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "platform/Colour.h"

#include <QPainter>

TJobMapHeader::TJobMapHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // Captions are drawn 4 pixels in, with 2 to spare at the right.
    setProperty(HeadingPaddingProperty, 6);
}

QColor TJobMapHeader::FixedColour() const
{
    // The grid's own fixed colour is the button face: Classic shows it, Dark
    // Mode its heading colour.
    return FollowThemeColour(QColor(), ThemeTagGrid + 2, ColorToQColor(clBtnFace));
}

QColor TJobMapHeader::CaptionColour() const
{
    return LegibleOn(FixedColour(), Qt::black);
}

void TJobMapHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    p->fillRect(rect, FixedColour());
    const QString s = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    p->setPen(CaptionColour());
    // The text loses 4 pixels on the left and 2 on the right, so a section 100 wide elides its
    // caption at 94; the 6 matches the HeadingPaddingProperty set in the constructor.
    const QRect tr = rect.adjusted(4, 2, -2, 0);
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                fontMetrics().elidedText(s, Qt::ElideRight, tr.width()));
    p->setPen(Qt::white);
    p->drawLine(rect.topLeft(), rect.bottomLeft());
    p->drawLine(rect.topLeft(), rect.topRight());
    p->setPen(palette().color(QPalette::Dark));
    // QRect's bottom() and right() are the last pixels inside the rectangle, so the shadow sits
    // one pixel further in.
    p->drawLine(rect.left(), rect.bottom() - 1, rect.right() - 1, rect.bottom() - 1);
    p->drawLine(rect.right() - 1, rect.top(), rect.right() - 1, rect.bottom() - 1);
    p->restore();
}

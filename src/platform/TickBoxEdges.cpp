#include "platform/TickBoxEdges.h"
#include "platform/ColourContrast.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

class TTickBoxEdgeStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorItemViewItemCheck || !option || !painter)
            return;
        // The ground the box stands on: the selection's colour on a chosen
        // entry, else the entry's own colour, else the list's.
        QColor ground = option->palette.color(QPalette::Base);
        if (option->state & State_Selected)
            ground = option->palette.color(QPalette::Highlight);
        else if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
            if (item->backgroundBrush.style() != Qt::NoBrush)
                ground = item->backgroundBrush.color();
        // The style's edge: a shade darker than the window's colour.
        const QColor styleEdge = option->palette.color(QPalette::Window).darker(140).lighter(110);
        const QColor edge = TickBoxEdgeOn(ground, styleEdge);
        if (edge == styleEdge)
            return;
        // Drawn over the style's edge, where the style draws it: the box's
        // rectangle, on the pixel centres.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(edge));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

QPointer<QStyle> Installed;

} // namespace

QColor TickBoxEdgeOn(const QColor &ground, const QColor &styleEdge)
{
    return ShadeReadingOn(ground, styleEdge, TickBoxEdgeContrast);
}

void InstallTickBoxEdges()
{
    if (Installed || !qApp)
        return;
    auto *style = new TTickBoxEdgeStyle(QApplication::style()->name());
    QApplication::setStyle(style);
    Installed = style;
}

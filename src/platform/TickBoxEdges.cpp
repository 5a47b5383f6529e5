#include "platform/TickBoxEdges.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

double Channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * Channel(rgb.red()) + 0.7152 * Channel(rgb.green()) + 0.0722 * Channel(rgb.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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
    if (!ground.isValid() || !styleEdge.isValid() || Contrast(ground, styleEdge) >= TickBoxEdgeContrast)
        return styleEdge;
    // Away from the ground: darker on a light one, lighter on a dark one.
    const bool lightGround = Contrast(ground, QColor(Qt::black)) >= Contrast(ground, QColor(Qt::white));
    QColor edge = styleEdge;
    for (int step = 0; step < 40 && Contrast(ground, edge) < TickBoxEdgeContrast; ++step) {
        float h, s, l, a;
        edge.getHslF(&h, &s, &l, &a);
        l = lightGround ? std::max(0.0f, l - 0.03f) : std::min(1.0f, l + 0.03f);
        edge = QColor::fromHslF(h, s, l, a);
    }
    return Contrast(ground, edge) >= TickBoxEdgeContrast ? edge.toRgb()
                                                         : (lightGround ? QColor(Qt::black) : QColor(Qt::white));
}

void InstallTickBoxEdges()
{
    if (Installed || !qApp)
        return;
    auto *style = new TTickBoxEdgeStyle(QApplication::style()->name());
    QApplication::setStyle(style);
    Installed = style;
}

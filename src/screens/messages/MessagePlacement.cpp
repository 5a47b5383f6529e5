/*
 * Shifts a window's opening point so that it ends inside a given rectangle, and reads the
 * desktop's rectangles for callers to pass in.
 */
#include "screens/messages/MessagePlacement.h"

#include "screens/common/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

QPoint PlaceAtMonitorEdge(QSize size, QPoint pt, const QList<QRect> &areas)
{
    const int i = ScreenIndexAt(pt, areas);
    if (i < 0)
        return pt;
    const QRect &a = areas.at(i);
    // Adds the height because QRect::bottom() is one pixel less than this edge.
    const int bottom = a.top() + a.height();
    const int right = a.left() + a.width();
    QPoint p = pt;
    if (p.y() + size.height() > bottom)
        p.setY(bottom - size.height());
    if (p.x() + size.width() > right)
        p.setX(right - size.width());
    return p;
}

QPoint PlaceOnPrimaryAbove30(QSize size, QPoint pt, const QRect &screen)
{
    QPoint p = pt;
    // On a screen 768 high, a 300-high window asked for at y 600 opens at 438 and ends at 738.
    if (p.y() + size.height() > screen.height() - 30)
        p.setY(screen.height() - size.height() - 30);
    if (p.x() + size.width() > screen.width())
        p.setX(screen.width() - size.width());
    return p;
}

QList<QRect> MonitorBounds()
{
    QList<QRect> out;
    for (QScreen *s : QGuiApplication::screens())
        out.append(s->geometry());
    return out;
}

QList<QRect> MonitorWorkAreas()
{
    QList<QRect> out;
    for (QScreen *s : QGuiApplication::screens())
        out.append(s->availableGeometry());
    return out;
}

QRect PrimaryScreenRect()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

/*
 * Finds the screen for a point, takes its whole or work area less the margin, and shifts the
 * window's corner so that the frame fits there.
 */
#include "screens/common/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

QPoint PulledInside(QSize size, QPoint pt, const QRect &area)
{
    if (area.isEmpty())
        return pt;
    int x = pt.x();
    int y = pt.y();
    // A window 300 wide at x 1800 in an area from 0 to 1920 moves to 1620.
    if (x + size.width() > area.x() + area.width())
        x = area.x() + area.width() - size.width();
    if (y + size.height() > area.y() + area.height())
        y = area.y() + area.height() - size.height();
    // The left and top edges win for a window larger than the area: 2000 wide in 1920 gives -80,
    // raised to 0.
    return QPoint(std::max(x, area.x()), std::max(y, area.y()));
}

int ScreenIndexAt(QPoint pt, const QList<QRect> &screens)
{
    int best = -1;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect &r = screens[i];
        if (r.contains(pt))
            return i;
        // Zero while the point lies within the screen's span on this axis; squares are summed in
        // 64 bits, and the first screen wins a tie.
        const long long dx = pt.x() < r.left() ? r.left() - pt.x() : (pt.x() > r.right() ? pt.x() - r.right() : 0);
        const long long dy = pt.y() < r.top() ? r.top() - pt.y() : (pt.y() > r.bottom() ? pt.y() - r.bottom() : 0);
        const long long d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void PlaceAtScreenPoint(QWidget *w, QPoint pt, bool workArea, int margin)
{
    if (!w)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (QScreen *s : screens)
        geometries.append(s->geometry());
    const int at = ScreenIndexAt(pt, geometries);
    if (at < 0)
        return;
    const QRect area = (workArea ? screens[at]->availableGeometry() : screens[at]->geometry()).adjusted(0, 0, -margin, -margin);
    // The larger of frame and widget size, in each direction.
    const QSize size = w->frameGeometry().size().expandedTo(w->size());
    w->move(PulledInside(size, pt, area));
}

/*
 * Carries a window's frameless area between the widget and four separate registry integers, the
 * caller's rectangle supplying the default for each.
 */
#include "platform/WindowPlace.h"

#include "platform/Registry.h"

#include <QWidget>

QRect ReadWindowPlace(const TRegistry &reg, QRect place)
{
    if (const auto v = reg.TryReadInteger(QStringLiteral("width")))
        place.setWidth(*v);
    if (const auto v = reg.TryReadInteger(QStringLiteral("height")))
        place.setHeight(*v);
    // moveTop keeps the height set above; setTop would hold the bottom edge instead, so top 10,
    // height 50 and a stored 30 would leave height 30.
    if (const auto v = reg.TryReadInteger(QStringLiteral("top")))
        place.moveTop(*v);
    if (const auto v = reg.TryReadInteger(QStringLiteral("left")))
        place.moveLeft(*v);
    return place;
}

void WriteWindowPlace(TRegistry &reg, const QRect &place)
{
    reg.WriteInteger(QStringLiteral("left"), place.x());
    reg.WriteInteger(QStringLiteral("top"), place.y());
    reg.WriteInteger(QStringLiteral("height"), place.height());
    reg.WriteInteger(QStringLiteral("width"), place.width());
}

QRect WindowPlaceOf(const QWidget *window)
{
    if (window->isMaximized() || window->isMinimized() || window->isFullScreen()) {
        const QRect normal = window->normalGeometry();
        // With no valid normal area, the current geometry is returned instead.
        if (normal.isValid())
            return normal;
    }
    return window->geometry();
}

void PutWindowAt(QWidget *window, const QRect &place)
{
    window->setGeometry(place);
}

void PutWindowAt(QWidget *window, const QPoint &corner)
{
    // size() leaves out the frame, as setGeometry does, so repeated moves don't grow the window.
    window->setGeometry(QRect(corner, window->size()));
}

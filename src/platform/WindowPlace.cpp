#include "platform/WindowPlace.h"

#include "platform/Registry.h"

QRect ReadWindowPlace(const TRegistry &reg, QRect place)
{
    if (const auto v = reg.TryReadInteger(QStringLiteral("width")))
        place.setWidth(*v);
    if (const auto v = reg.TryReadInteger(QStringLiteral("height")))
        place.setHeight(*v);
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

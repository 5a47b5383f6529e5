#include "frames/mapbridge/MapPlace.h"

#include "frames/mapbridge/MapText.h"
#include "platform/Registry.h"

void WriteMapPlace(TRegistry &reg, const TMapView &view, const QRect &place)
{
    reg.WriteString(QStringLiteral("lat"), MapNumber(view.lat));
    reg.WriteString(QStringLiteral("long"), MapNumber(view.lng));
    reg.WriteInteger(QStringLiteral("zoom"), view.zoom);
    reg.WriteInteger(QStringLiteral("left"), place.x());
    reg.WriteInteger(QStringLiteral("top"), place.y());
    reg.WriteInteger(QStringLiteral("height"), place.height());
    reg.WriteInteger(QStringLiteral("width"), place.width());
}

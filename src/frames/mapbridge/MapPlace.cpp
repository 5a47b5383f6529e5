/*
 * Writes latitude and longitude as six-decimal text, so -33.5 is stored as "-33.500000", then the
 * window's place through the same `reg`.
 */
#include "frames/mapbridge/MapPlace.h"

#include "frames/mapbridge/MapText.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"

void WriteMapPlace(TRegistry &reg, const TMapView &view, const QRect &place)
{
    reg.WriteString(QStringLiteral("lat"), MapNumber(view.lat));
    reg.WriteString(QStringLiteral("long"), MapNumber(view.lng));
    reg.WriteInteger(QStringLiteral("zoom"), view.zoom);
    WriteWindowPlace(reg, place);
}

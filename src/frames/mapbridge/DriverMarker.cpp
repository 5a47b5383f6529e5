#include "frames/mapbridge/DriverMarker.h"

#include "core/ColourNames.h"
#include "frames/mapbridge/MapText.h"

QString LastSuburbText(const QString &location)
{
    QString out = location.left(15);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (!(u == ' ' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            c = QLatin1Char(' ');
    }
    return out;
}

QString DriverCommand(const TDriverMarker &m, bool pairs)
{
    const QString head = QStringLiteral("plotDriver('%1',{lat:%2,lon:%3,name:'%4',")
                             .arg(MapSafeText(m.id), MapNumber(m.lat), MapNumber(m.lng), MapSafeText(m.label));
    const QString colours =
        pairs ? QStringLiteral("color:'%1',fontcolor:'%2',")
                    .arg(MapSafeText(ColourNameToHtmlColour(m.colour)), MapSafeText(ColourNameToHtmlFontColour(m.colour)))
              : QStringLiteral("color:'%1',").arg(MapSafeText(m.colour));
    return head + colours +
           QStringLiteral("icon:'%1',lastsub:'%2',lasttime:'%3',heading:'%4'});")
               .arg(MapSafeText(m.icon), MapSafeText(m.lastsub), MapSafeText(m.lasttime))
               .arg(m.heading);
}

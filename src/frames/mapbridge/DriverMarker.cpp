#include "frames/mapbridge/DriverMarker.h"

#include "core/ColourNames.h"
#include "frames/mapbridge/MapText.h"

#include <QColor>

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
    // A colour name the list does not hold ("- none -", a misspelt one)
    // gives black for the marker and for its number alike: a black box
    // with no driver number to be read. The number is then white.
    const QString back = ColourNameToHtmlColour(m.colour);
    QString font = ColourNameToHtmlFontColour(m.colour);
    if (font.compare(back, Qt::CaseInsensitive) == 0)
        font = QColor(back).lightness() < 128 ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000");
    const QString colours = pairs ? QStringLiteral("color:'%1',fontcolor:'%2',").arg(MapSafeText(back), MapSafeText(font))
                                  : QStringLiteral("color:'%1',").arg(MapSafeText(m.colour));
    return head + colours +
           QStringLiteral("icon:'%1',lastsub:'%2',lasttime:'%3',heading:'%4'});")
               .arg(MapSafeText(m.icon), MapSafeText(m.lastsub), MapSafeText(m.lasttime))
               .arg(m.heading);
}

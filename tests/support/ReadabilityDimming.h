#pragma once
// What the readability check (Readability.cpp) compares between the two
// themes, by where it is seen: a status light (the icon of a grid's cell or
// of a button) or a mark a grid's cell draws (a contact disc) that the dark
// theme shows dimmer than Classic, on its darker ground.
#include "ReadabilityFills.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <map>

namespace readability {

struct TStatusLight {
    QColor colour;
    double brightness = 0;   // 0..1: the mean value of its lit pixels
};

// What one theme's check saw.
struct TThemeSeen {
    std::map<QString, TStatusLight> lights;
    std::map<QString, TCellMark> marks;
};

// The dark theme's against Classic's: a light drawn darker than Classic's
// (below 85% of its brightness) tells its state less plainly on the dark
// ground, and another state to the eye that knows Classic's; a mark that
// stands out from its ground by MinimumBarContrast in Classic and not in the
// dark theme is lost there. (Where Classic's own mark does not stand out, a
// site's row colour or a colour the design fixes, the theme loses nothing.)
QStringList DimmedInTheDarkTheme(const TThemeSeen &classic, const TThemeSeen &dark);

} // namespace readability

/*
 * Measures contrast as WCAG does, from linearised sRGB channels weighted into a luminance, and
 * searches for a readable shade by measuring again after each small change of lightness.
 */
#include "platform/ColourContrast.h"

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

} // namespace

double ColourContrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps the divisor above zero: white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ShadeReadingOn(const QColor &ground, const QColor &colour, double least)
{
    if (!ground.isValid() || !colour.isValid() || ColourContrast(ground, colour) >= least)
        return colour;
    // Away from the ground: darker on a light one, lighter on a dark one.
    const bool lightGround = ColourContrast(ground, QColor(Qt::black)) >= ColourContrast(ground, QColor(Qt::white));
    QColor shade = colour;
    // Forty steps of 0.03 span more than the whole lightness range, so the shade can reach black
    // or white before the search ends.
    for (int step = 0; step < 40 && ColourContrast(ground, shade) < least; ++step) {
        float h, s, l, a;
        shade.getHslF(&h, &s, &l, &a);
        l = lightGround ? std::max(0.0f, l - 0.03f) : std::min(1.0f, l + 0.03f);
        shade = QColor::fromHslF(h, s, l, a);
    }
    return ColourContrast(ground, shade) >= least ? shade.toRgb() : (lightGround ? QColor(Qt::black) : QColor(Qt::white));
}

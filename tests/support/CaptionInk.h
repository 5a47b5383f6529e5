#pragma once
// How much of a button's caption stands out from what the style paints
// under it, read from the pixels: the number of pixels of the caption's band
// (the button less its edges) whose colour has a contrast of at least 3:1
// with the colour most of the band is painted in. A caption that reads
// counts a few dozen; one drawn in the colour of its panel counts none.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>

inline double CaptionInkLuminance(const QColor &c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline int CaptionInkPixels(QWidget *button)
{
    // What lies under the caption is read row by row: a button pointed at
    // paints its panel in a top-to-bottom shade, each row of it one colour,
    // the caption's few pixels apart. (One colour for the whole band would be
    // whichever shade of the panel happened to come first among equals.)
    const QImage image = button->grab().toImage();
    const QRect band = image.rect().adjusted(3, 3, -3, -3);
    int ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = band.left(); x <= band.right(); ++x)
            ++counts[image.pixel(x, y)];
        QRgb under = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most || (it.value() == most && it.key() < under)) {
                most = it.value();
                under = it.key();
            }
        const double lu = CaptionInkLuminance(QColor(under));
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double l = CaptionInkLuminance(QColor(it.key()));
            if ((std::max(l, lu) + 0.05) / (std::min(l, lu) + 0.05) >= 3.0)
                ink += it.value();
        }
    }
    return ink;
}

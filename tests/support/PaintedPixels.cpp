// Reading a grab's pixels for the readability check (Readability.cpp).
#include "PaintedPixels.h"

namespace readability {

// The colour most of `area` of `image` is painted in.
QColor MostPainted(const QImage &image, const QRect &area, std::unordered_map<QRgb, int> *counts)
{
    std::unordered_map<QRgb, int> local;
    auto &seen = counts ? *counts : local;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++seen[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (const auto &[rgb, n] : seen)
        if (n > most) {
            most = n;
            best = rgb;
        }
    return most < 0 ? QColor() : QColor::fromRgb(best);
}

// The runs of pixel rows of `cell` whose most painted colour is the same.
QList<QRect> Bands(const QImage &image, const QRect &cell)
{
    QList<QRect> bands;
    QRgb current = 0;
    int from = cell.top();
    for (int y = cell.top(); y <= cell.bottom() + 1; ++y) {
        QRgb mode = 0;
        if (y <= cell.bottom())
            mode = MostPainted(image, QRect(cell.left(), y, cell.width(), 1)).rgb();
        if (y == cell.top()) {
            current = mode;
            continue;
        }
        if (y > cell.bottom() || mode != current) {
            bands << QRect(cell.left(), from, cell.width(), y - from);
            from = y;
            current = mode;
        }
    }
    return bands;
}

// The runs of pixel columns of `band`, at least PartWidth wide, whose
// most painted colour is another than the band's (with a pixel's margin
// at each side, where a glyph's soft edge may stand).
QList<QRect> Parts(const QImage &image, const QRect &band)
{
    QList<QRect> parts;
    if (band.height() < 6)
        return parts;
    // A glyph's stroke may reach a column or two past the one where the
    // part's colour becomes the most painted: a part's sides are trimmed
    // (by a few columns at most) to columns painted in its colour alone,
    // unless too little of it would be left.
    constexpr int MostTrimmed = 3;
    const auto plain = [&](int x, QRgb colour) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            if ((image.pixel(x, y) | 0xff000000u) != colour)
                return false;
        return true;
    };
    const QRgb whole = MostPainted(image, band).rgb();
    int from = -1;
    QRgb current = 0;
    for (int x = band.left(); x <= band.right() + 1; ++x) {
        const QRgb mode = x <= band.right() ? MostPainted(image, QRect(x, band.top(), 1, band.height())).rgb() : whole;
        if (from >= 0 && mode == current)
            continue;
        if (from >= 0 && x - from >= PartWidth) {
            int left = from + 1, right = x - 2;
            for (int k = 0; k < MostTrimmed && left < right && !plain(left, current); ++k)
                ++left;
            for (int k = 0; k < MostTrimmed && right > left && !plain(right, current); ++k)
                --right;
            // A part that is text all across (the gap between two glyphs)
            // is read whole, its glyphs with it.
            if (right - left + 1 < PartWidth - 2) {
                left = from + 1;
                right = x - 2;
            }
            parts << QRect(left, band.top(), right - left + 1, band.height());
        }
        from = mode == whole ? -1 : x;
        current = mode;
    }
    return parts;
}

} // namespace readability

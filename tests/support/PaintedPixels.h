#pragma once
// Reading a grab's pixels for the readability check (Readability.cpp): the
// colour most of an area is painted in, and the runs of a cell's pixels in
// one colour, across (a line of text on its ground) and along (a fill under
// part of the text, a progress bar's).
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <unordered_map>

namespace readability {

// The colour most of `area` of `image` is painted in; `counts`, when given,
// gets each colour's pixels.
QColor MostPainted(const QImage &image, const QRect &area, std::unordered_map<QRgb, int> *counts = nullptr);
// The runs of pixel rows of `cell` whose most painted colour is the same.
QList<QRect> Bands(const QImage &image, const QRect &cell);
// The narrowest run of columns read as a part of a band.
constexpr int PartWidth = 8;
// The runs of pixel columns of `band`, at least PartWidth wide, whose most painted
// colour is another than the band's (a pixel's margin off each side, and
// the columns at the sides a glyph still reaches into).
QList<QRect> Parts(const QImage &image, const QRect &band);

} // namespace readability

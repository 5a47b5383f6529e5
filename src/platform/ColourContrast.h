#pragma once
// How far two colours stand apart to the eye, and the shade of a colour that
// stands out from a ground: a mark or an edge that tells something keeps its
// hue, made lighter on a dark ground or darker on a light one until it reads.
#include <QColor>

// The contrast ratio of two colours (1 to 21, by their relative luminance).
double ColourContrast(const QColor &a, const QColor &b);

// `colour` when it stands out from `ground` by `least`; else a shade of it
// (its hue and saturation, its lightness moved away from the ground's) that
// does, or black or white, whichever is away from the ground, when no shade
// of it does. An invalid ground or colour gives `colour`.
QColor ShadeReadingOn(const QColor &ground, const QColor &colour, double least);

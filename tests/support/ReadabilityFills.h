#pragma once
// What the readability check (Readability.cpp) reads of the fills that are
// no text: a bar a grid's cell draws along its width, a progress bar's chunk
// on its groove, and the ground of an input box, each read from the pixels.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

class QProgressBar;

namespace readability {

// The least contrast of a bar against the ground it runs on: what a bar
// shows is its length, which the eye reads by its edge.
constexpr double MinimumBarContrast = 3.0;

// A bar a cell draws along its width (a progress cell's share of the work):
// rows of `cell` filled from its left edge (in one colour, with its edges
// and shades) and then in the ground it runs on (the colour at the cell's
// right edge) to that edge, with no glyph over them. Rows filled so that
// also carry a glyph are a fill under a line of text (an hours bar under its
// times), read with the text. `fill` (the colour most of the bar is painted
// in) and `ground` are invalid when the cell draws no such bar.
struct TCellBar {
    QColor fill, ground;
    int rows = 0;
};
TCellBar BarInCell(const QImage &image, const QRect &cell);

// A mark a cell draws where it shows no text (a status mark: a disc, a
// dot), one per colour that fills an area of its own (a block of at least
// MarkBlock pixels square: no line, frame or glyph) and does not reach
// across the cell (a ground round what the cell draws): `fill` that colour,
// `ground` the colour most of the cell is painted in, and `edge` the ink
// that stands out most from the ground on the way out of the fill to the
// ground (an outline), as most of the mark's border shows it (invalid when
// nothing lies between them). A mark stands out when its fill or its edge
// reads on the ground by MinimumBarContrast: a yellow disc on white is seen
// by its black outline, a dark blue disc with a black outline on a dark
// list by neither.
struct TCellMark {
    QColor fill, edge, ground;
    // Where its fill lies (the marks of a cell come left to right).
    QRect area;
    // The contrast the mark stands out by: its fill's or its edge's against
    // the ground, whichever is more.
    double Stands() const;
};
constexpr int MarkBlock = 3;
QList<TCellMark> MarksInCell(const QImage &image, const QRect &cell);

// A progress bar as painted: the colour most of its chunk (the part that
// shows its value) is painted in and that of its groove (the rest). Both
// invalid for a bar showing too little or too much of either to read, one
// standing on end or running right to left, or one without a range.
struct TProgressFill {
    QColor chunk, groove;
};
TProgressFill ProgressFillOf(QProgressBar *bar);

// The colour most of an input box's inside (its frame left out) is painted
// in, read from `grab` of the window at `inside` (in the grab's pixels).
QColor InputGround(const QImage &grab, const QRect &inside);

} // namespace readability

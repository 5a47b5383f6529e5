#pragma once
// Placing a window with its top-left corner at a point of the screen, pulled
// back inside the screen that holds that point, so that no part of it is lost
// off an edge.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner for a window of `size` put at `pt` inside `area`: moved
// left and up just enough to fit, never past the area's left or top edge.
QPoint PulledInside(QSize size, QPoint pt, const QRect &area);

// The index of the screen among `screens` holding `pt`, or of the nearest one
// when none holds it; -1 for no screens.
int ScreenIndexAt(QPoint pt, const QList<QRect> &screens);

// Moves `w` (its frame) to `pt`, pulled inside the whole screen of that point
// or, with `workArea`, inside that screen's work area (without task bars);
// `margin` pixels are kept free at the right and bottom edges.
void PlaceAtScreenPoint(QWidget *w, QPoint pt, bool workArea = false, int margin = 0);

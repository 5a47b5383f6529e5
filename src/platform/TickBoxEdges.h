#pragma once
// The tick boxes of list entries (a list of drivers to message, a job's stops
// with their authority to leave) drawn with an edge that stands out from the
// list: the desktop style draws the edge of an empty box in a shade of the
// window's colour, which on a dark list (and, faintly, on a white one)
// hardly shows, so an entry that can be ticked looked like one that cannot.
// The edge keeps the style's hue, darkened or lightened until it reads at
// TickBoxEdgeContrast against the list's ground.
#include <QColor>

constexpr double TickBoxEdgeContrast = 3.0;

// Wraps the application's style once (later calls do nothing).
void InstallTickBoxEdges();

// The edge the wrapped style gives an entry's tick box: `styleEdge` (the
// style's own), or a shade of it that reads on `ground`.
QColor TickBoxEdgeOn(const QColor &ground, const QColor &styleEdge);

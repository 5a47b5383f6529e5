#pragma once
// Where the driver-message windows open, as pure rules over screen
// rectangles (tests give them any monitor layout):
//   * at a point, moved up and left so that the window ends at the right or
//     bottom edge of the rectangle holding the point (the accept/reject
//     dialog with monitors' bounds, the direct-driver window with their work
//     areas); the left and top edges are not tested;
//   * the all-drivers dialog at a point on the primary screen, kept 30
//     pixels above its bottom and inside its right edge.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// `areas`: one rectangle per monitor; the one holding pt (else the nearest).
QPoint PlaceAtMonitorEdge(QSize size, QPoint pt, const QList<QRect> &areas);
// `screen`: the primary screen's rectangle.
QPoint PlaceOnPrimaryAbove30(QSize size, QPoint pt, const QRect &screen);

// The monitors' bounds and work areas of this desktop.
QList<QRect> MonitorBounds();
QList<QRect> MonitorWorkAreas();
QRect PrimaryScreenRect();

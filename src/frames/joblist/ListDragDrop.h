#pragma once
// Dragging jobs out of a list frame's grid and dropping onto it, as the
// list frames do alike.
#include <QPoint>

#include <functional>

class QEvent;
class QMimeData;
class QWidget;
class TDragDrop;

// A drag may start: the despatcher is not waiting on the server, dragging is
// not switched off (PrefNoDragDrop) and the left button is down.
bool JobDragAllowed();
// Runs a drag of `drag` (the drag takes it) out of `source`, moving or
// copying.
void ExecJobDrag(QWidget *source, TDragDrop *drag);
// The drag events of a grid's viewport: an entering or moving drag is
// accepted when `accepts` takes its data; a drop that `accepts` takes goes to
// `drop` with its point (the callee queues its work to run after the drag's
// own loop has returned) and is accepted when `drop` answers true. Answers
// true for a drag event (handled), false for any other event.
bool HandleListDragEvent(QEvent *event, const std::function<bool(const QMimeData *)> &accepts,
                         const std::function<bool(const QMimeData *, QPoint)> &drop);

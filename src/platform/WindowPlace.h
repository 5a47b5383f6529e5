#pragma once
// A window's place as it keeps it in its registry key: "left", "top",
// "height" and "width".
//
// A place is always the window's own area on the desktop (its geometry),
// never the frame the window manager draws round it: the frame is not known
// before the window manager has framed the window, so a place taken with the
// frame and put back without it moved a window by its title bar on every
// open. WindowPlaceOf and PutWindowAt are the one pair every window that
// remembers its place uses.
#include <QRect>

class QWidget;
class TRegistry;

// `place` with whichever of the four values the open key holds put in.
QRect ReadWindowPlace(const TRegistry &reg, QRect place);
// Writes the four values into the open key.
void WriteWindowPlace(TRegistry &reg, const QRect &place);

// The place to keep for `window`: its own area, its normal one while it is
// maximised or minimised.
QRect WindowPlaceOf(const QWidget *window);
// Puts the window's own area at `place` (shown or not yet shown).
void PutWindowAt(QWidget *window, const QRect &place);
// Moves the window's own area to `corner`, keeping its size.
void PutWindowAt(QWidget *window, const QPoint &corner);

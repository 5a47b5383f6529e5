#pragma once
// How every window of the program comes onto the screen. One watcher on the
// application sees each window as it is shown and
//   - places it within the available area of its screen, shrinking it to that
//     area where the size it asks for is larger (its layout decides how its
//     contents share the smaller room);
//   - keeps a window opened from a stay-on-top window in front of it: the new
//     window stays on top too and, being a dialog, belongs to its opener;
//   - brings a modal window up above every stay-on-top window of the program,
//     active, whichever window opened it;
//   - has a modal window belong to the window it is opened from (the one
//     active as it shows, whatever its parent): it comes up over that
//     window, which is active again, raised, as it closes;
//   - centres a dialog or window nothing placed on the window it belongs to
//     (CentredPlace), by the same frame every time.
// BringToFront is how an entry routine shows a window it already has.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Starts the watcher on the running application (once; later calls do nothing).
void InstallWindowShowing();

// Property each shown window carries: the size it asked for when it was first
// shown, before it was fitted to the screen.
constexpr const char *AskedSizeProperty = "askedSize";

// The frame a window manager draws round a window: its own frame margins,
// at least a title bar and borders (a window not mapped yet has none).
QMargins ExpectedFrame(const QWidget *window);

// The frame rectangle (`frame`, frame included) moved and shrunk into `area`:
// no larger than the area, never smaller than `minimum` (frame included), and
// moved left and up just enough to fit, never past the area's left or top edge.
QRect FittedInside(const QRect &frame, const QSize &minimum, const QRect &area);

// The place of a window's own area of `size` that has its frame, reckoned as
// `frame`, centred on `owner` (a frame rectangle) and moved inside `area`
// as far as it fits. How every window nothing else placed is put: a dialog
// on its parent's window (on the screen without one), a window of its own on
// the window it is opened from.
QRect CentredPlace(const QRect &owner, const QSize &size, const QMargins &frame, const QRect &area);

// Fits the window to the available area of its screen now, as the watcher
// does when it is shown.
void FitOnScreen(QWidget *window);

// Moves a shown window so that the middle of its frame is at `middle`, as
// far as its frame stays on the available area of its screen. A window that
// grows as it fills (its list widened to what it lists) takes the middle its
// frame had before and so stays over the window it was opened from.
void CentreFrameAt(QWidget *window, const QPoint &middle);

// Has `window` come up where the despatcher last left a window of its object
// name in this run of the program, else centred on the window it is opened
// from (the active one, else its parent's window). Called once, before the
// window is first shown; the watcher still keeps it on the screen.
void PlaceAsLastLeft(QWidget *window);

// Shows a window the caller already has as a despatcher expects a second open
// to: restored when minimised, raised above the others and activated.
void BringToFront(QWidget *window);

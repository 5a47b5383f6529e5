#pragma once
// A big window's first paint draws into memory the process takes for it
// there and then: the window's whole picture (the manifest builder's 1740 x
// 945 pixels are 1,600 pages of 4 KB), every page written for the first
// time by the paint. Where that first write is dear (a virtual machine whose
// host backs the guest's memory only as it is first written: some 20 to 50
// microseconds a page), the first paint holds the main thread several times
// as long as the painting itself, in one block.
//
// Held, a window shown at once paints once that memory has been written, a
// page at a time in slices of the turns that follow (core/TurnSlice.h), so
// that no turn holds the thread long; the paint then only paints. Its first
// exposure on the screen, which paints it whole, is kept until then (drawn by
// other means, a grab, it draws as ever). Where the platform's backing store
// offers no picture in memory to write, the window paints at once as it
// would.
//
//     auto *w = new TBigWindow;
//     HoldFirstPaint(w);   // before it is shown
//     w->show();
#include <QtGlobal>

class QWidget;

// Holds the first paint of `window` (a top-level window not yet shown) until
// the memory of its picture has been written in slices; then it paints.
void HoldFirstPaint(QWidget *window);

// Whether `window` still waits for its first paint.
bool FirstPaintHeld(const QWidget *window);

// Stops every writer where it is (`stopped`), its window held and painting
// nothing, however cheap its pages are; let go, each goes on from there.
// The tests see a held window this way at the slow end of the writing,
// whatever a page costs on the machine.
void StopFirstPaintWriting(bool stopped);

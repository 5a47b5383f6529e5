#pragma once
// The work a dialog does as it opens that waits (a request: the request link
// runs the event loop while it waits), run once the dialog's own event loop
// runs.
//
// QDialog::exec shows the dialog (its showEvent runs) before it makes the
// loop that the dialog's close ends. Work that waited in the show let the
// despatcher close the dialog meanwhile (Escape, the close box, its Cancel):
// the close hid it and found no loop to end, and exec then ran its loop over
// a hidden dialog that nothing would close again, holding the action that
// opened it until the console ended. Queued, the work runs inside that loop
// (for a dialog exec opened), so a close while it waits ends the loop, and
// exec returns once the work has.
//
// Every dialog that waits on anything as it opens asks for its work through
// RunOpeningWork from its showEvent:
//
//     void TFMyDialog::showEvent(QShowEvent *event)
//     {
//         QDialog::showEvent(event);
//         if (!event->spontaneous() && !loaded) {
//             loaded = true;
//             RunOpeningWork(this, [this] { Load(); });
//         }
//     }
//
// and the work goes on past each wait only while the dialog is open
// (StillOpen): a dialog closed during its request sends nothing more and
// says nothing of what it was reading.
#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

// Runs `work` once, from the event loop after the call (inside the dialog's
// own loop when exec opened it): skipped when the dialog went or was closed
// (hidden) before then.
void RunOpeningWork(QDialog *dialog, std::function<void()> work);

// Whether opening work asked for by RunOpeningWork is still to run, or
// running, on `dialog`: until it has ended, the dialog does not yet show all
// it opens with.
bool OpeningWorkPending(const QWidget *dialog);

// Whether the dialog is still there and open (not closed): opening work goes
// on to its next request or message only then.
template <class T>
bool StillOpen(const QPointer<T> &dialog)
{
    return dialog && dialog->isVisible();
}

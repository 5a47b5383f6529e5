#pragma once
// A call that runs the event loop and then returns into its caller: a
// request's wait for its reply, a web reply's, a long step that lets the
// pending events through. While it runs the despatcher's clicks and closes,
// timers and pushed lists run inside it, and whatever they close would be
// deleted under the caller that the wait returns into (a floating window's
// frame, whose handler then reads its own members).
//
// So no widget is deleted while a wait runs on the main thread: a widget's
// deferred deletion (QObject::deleteLater, a window closed with
// Qt::WA_DeleteOnClose) that comes due meanwhile is held, the widget
// hidden at once, and the deletion is asked again as the outermost wait
// returns, from its caller; Qt then deletes the widget once that caller
// has returned to the event loop, which the level of a deferred deletion
// waits for. The waiting code finds its window, frame, dialog and their
// members (a frame's own request link) as it left them, and ends as it
// would; what it shows then comes up over the window in front.
//
// Waits elsewhere than on the main thread hold nothing. A widget deleted
// outright (operator delete) is deleted at once: code that deletes a
// window it does not own, or one a wait may return into, asks for its
// deferred deletion instead.
#include <QEventLoop>

class TLoopWait
{
public:
    TLoopWait();
    ~TLoopWait();
    TLoopWait(const TLoopWait &) = delete;
    TLoopWait &operator=(const TLoopWait &) = delete;

    // Whether a wait runs on the main thread (the innermost may be any).
    static bool Running();
    // The widgets whose deletion waits for the outermost wait to return.
    static int Held();

private:
    const bool m_counts;
};

// Runs the pending events once as a wait (QCoreApplication::processEvents
// with `flags`): what is closed meanwhile is deleted once the caller has
// returned.
void RunPendingEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

#include "platform/LoopWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The waits running on the main thread, one inside another.
int gDepth = 0;

// Holds the deferred deletions of widgets that come due while a wait runs,
// and asks for them again once the outermost wait returns. An application
// event filter sees each deletion before the widget takes it.
class THeldDeletions : public QObject
{
public:
    explicit THeldDeletions(QObject *app)
        : QObject(app)
    {
        app->installEventFilter(this);
    }

    int Count() const
    {
        int n = 0;
        for (const QPointer<QWidget> &w : m_held)
            n += w ? 1 : 0;
        return n;
    }

    void Release()
    {
        // Asked from the caller of the outermost wait: Qt deletes each once
        // that caller has returned to the event loop (a deferred deletion
        // waits for the level it was asked at to end), not inside a wait the
        // caller may begin meanwhile.
        const QList<QPointer<QWidget>> held = std::move(m_held);
        m_held.clear();
        for (const QPointer<QWidget> &w : held)
            if (w)
                QCoreApplication::postEvent(w.data(), new QDeferredDeleteEvent());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete || gDepth == 0 || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        bool known = false;
        for (const QPointer<QWidget> &w : m_held)
            known = known || w == widget;
        if (!known)
            m_held.append(widget);
        // Out of sight at once, as if it were gone.
        widget->hide();
        return true;
    }

private:
    QList<QPointer<QWidget>> m_held;
};

// Made on the main thread at the first wait, with the application as its
// parent: it goes with the application.
QPointer<THeldDeletions> &HolderSlot()
{
    static QPointer<THeldDeletions> holder;
    return holder;
}

void MakeHolder()
{
    if (!HolderSlot())
        HolderSlot() = new THeldDeletions(QCoreApplication::instance());
}

} // namespace

TLoopWait::TLoopWait()
    : m_counts(OnMainThread())
{
    if (!m_counts)
        return;
    MakeHolder();
    ++gDepth;
}

TLoopWait::~TLoopWait()
{
    if (!m_counts)
        return;
    if (--gDepth == 0 && HolderSlot())
        HolderSlot()->Release();
}

bool TLoopWait::Running()
{
    return gDepth > 0;
}

int TLoopWait::Held()
{
    return HolderSlot() ? HolderSlot()->Count() : 0;
}

void RunPendingEvents(QEventLoop::ProcessEventsFlags flags)
{
    const TLoopWait wait;
    QCoreApplication::processEvents(flags);
}

#include "screens/common/FirstPaint.h"

#include "core/TurnSlice.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unistd.h>

namespace {

const char *const WriterName = "firstPaintWriter";

// The writers stand still, their windows held (StopFirstPaintWriting).
bool writingStopped = false;

// Writes a held window's picture a page at a time from the turn after the
// window was shown, and keeps the window's first exposure (which paints it
// whole) until then; a child of the window, gone with it. Until its first
// exposure the window paints nothing; drawn by other means (a grab) it draws
// as ever.
class TFirstPaintWriter : public QObject
{
public:
    TFirstPaintWriter(QWidget *window, QWindow *handle) : QObject(window), m_window(window), m_handle(handle)
    {
        setObjectName(QLatin1String(WriterName));
        handle->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Kept: the window's exposure while it is on the screen. One that
        // takes it off (hidden, minimised) goes through, and lets it go.
        if (watched == m_handle && event->type() == QEvent::Expose) {
            if (m_handle->isExposed()) {
                m_exposed = true;
                return true;
            }
            TTurnSlice::NextTurn(this, [this] { Release(); });
        }
        return false;
    }

    void WriteSome()
    {
        if (writingStopped) {
            TTurnSlice::NextTurn(this, [this] { WriteSome(); });
            return;
        }
        QBackingStore *store = m_window->backingStore();
        // Never shown after all, or hidden again: it paints when it shows.
        if (!store || !m_window->isVisible()) {
            Release();
            return;
        }
        // The picture the paint will draw into: made now at the window's
        // size (the paint then keeps it), made again should the window
        // have been resized meanwhile.
        if (store->size() != m_window->size()) {
            store->resize(m_window->size());
            m_at = 0;
        }
        auto *image = dynamic_cast<QImage *>(store->paintDevice());
        if (!image || image->isNull()) {
            Release();
            return;
        }
        uchar *const bits = image->bits();
        const qsizetype bytes = image->sizeInBytes();
        const qsizetype page = std::max<qsizetype>(4096, sysconf(_SC_PAGESIZE));
        // A few pages a step: a page written the first time may take tens of
        // microseconds.
        constexpr qsizetype PagesAStep = 16;
        TTurnSlice slice(TTurnSlice::WorkNs);
        while (m_at < bytes && !slice.Over()) {
            const qsizetype end = std::min(bytes, m_at + PagesAStep * page);
            for (; m_at < end; m_at += page)
                bits[m_at] = 0;
        }
        if (m_at < bytes) {
            TTurnSlice::NextTurn(this, [this] { WriteSome(); });
            return;
        }
        Release();
    }

private:
    // The window's exposure given now, if one was kept: it paints whole.
    void Release()
    {
        if (objectName().isEmpty())
            return;
        setObjectName(QString());  // no longer held
        m_handle->removeEventFilter(this);
        if (m_exposed && m_handle->isExposed()) {
            QExposeEvent exposed(QRect(QPoint(), m_handle->size()));
            QCoreApplication::sendEvent(m_handle, &exposed);
        }
        deleteLater();
    }

    QWidget *m_window;
    QWindow *m_handle;
    qsizetype m_at = 0;
    bool m_exposed = false;
};

} // namespace

void HoldFirstPaint(QWidget *window)
{
    if (!window || !window->isWindow() || window->isVisible() || FirstPaintHeld(window))
        return;
    window->winId();  // its window on the screen made now, to keep its first exposure
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    auto *writer = new TFirstPaintWriter(window, handle);
    TTurnSlice::NextTurn(writer, [writer] { writer->WriteSome(); });
}

void StopFirstPaintWriting(bool stopped)
{
    writingStopped = stopped;
}

bool FirstPaintHeld(const QWidget *window)
{
    return window && window->findChild<QObject *>(QLatin1String(WriterName), Qt::FindDirectChildrenOnly) != nullptr;
}

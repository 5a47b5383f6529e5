// A window whose first paint is held: shown at once, painted once the memory
// of its picture has been written in the turns after, at the size it has
// then; one hidden or closed meanwhile is let go.
#include "screens/common/FirstPaint.h"

#include "GuiWait.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A plain window painted all in one colour.
std::unique_ptr<QWidget> ColouredWindow(const QSize &size)
{
    auto w = std::make_unique<QWidget>();
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(12, 200, 34));
    w->setPalette(p);
    w->resize(size);
    return w;
}

// The colour the window's own picture (what the screen shows) has at `at`;
// invalid while it has none.
QColor Shown(QWidget &w, const QPoint &at)
{
    QBackingStore *store = w.backingStore();
    auto *image = store ? dynamic_cast<QImage *>(store->paintDevice()) : nullptr;
    if (!image || image->isNull() || !image->rect().contains(at))
        return QColor();
    return image->pixelColor(at);
}

// Notes whether the window was still held when its first paint came.
struct TFirstPaintSeen : QObject {
    explicit TFirstPaintSeen(QWidget *w) : m_window(w) { w->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_window && e->type() == QEvent::Paint && !painted) {
            painted = true;
            heldThen = FirstPaintHeld(m_window);
        }
        return false;
    }
    QWidget *m_window;
    bool painted = false;
    bool heldThen = false;
};

TEST(FirstPaint, AHeldWindowShowsAtOnceAndPaintsOnceItsPictureIsWritten)
{
    const struct {
        const char *what;
        QSize resizedTo;  // while held; empty: not resized
    } cases[] = {
        {"as shown", QSize()},
        {"resized while held", QSize(900, 500)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto w = ColouredWindow(QSize(1200, 800));
        TFirstPaintSeen seen(w.get());
        HoldFirstPaint(w.get());
        w->show();
        EXPECT_TRUE(w->isVisible()) << "shown at once";
        EXPECT_TRUE(FirstPaintHeld(w.get()));
        if (!c.resizedTo.isEmpty())
            w->resize(c.resizedTo);
        ASSERT_TRUE(WaitFor([&] { return !FirstPaintHeld(w.get()); }));
        const QPoint corner(w->width() - 2, w->height() - 2);
        ASSERT_TRUE(WaitFor([&] { return Shown(*w, corner) == QColor(12, 200, 34); }))
            << "the window painted whole once let go";
        EXPECT_EQ(w->backingStore()->size(), w->size());
        EXPECT_TRUE(w->updatesEnabled());
        EXPECT_TRUE(seen.painted);
        EXPECT_FALSE(seen.heldThen) << "no paint while the picture was still being written";
    }
}

TEST(FirstPaint, AWindowHiddenOrClosedWhileHeldIsLetGo)
{
    auto hidden = ColouredWindow(QSize(800, 600));
    HoldFirstPaint(hidden.get());
    hidden->show();
    hidden->hide();
    ASSERT_TRUE(WaitFor([&] { return !FirstPaintHeld(hidden.get()); }));
    EXPECT_TRUE(hidden->updatesEnabled()) << "it paints when shown again";

    QPointer<QWidget> closed = ColouredWindow(QSize(800, 600)).release();
    closed->setAttribute(Qt::WA_DeleteOnClose);
    HoldFirstPaint(closed.data());
    closed->show();
    closed->close();
    EXPECT_TRUE(WaitFor([&] { return closed.isNull(); })) << "closed with the writing under way";
    QCoreApplication::processEvents();  // the writer went with the window: nothing left to run on it
}

} // namespace

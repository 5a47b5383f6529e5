#include "platform/WindowShowing.h"

#include "platform/WindowPlace.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Menus, tool tips and the like come and go with the pointer: they are
// neither placed nor kept above anything here.
bool IsPlacedWindow(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

bool StaysOnTop(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QScreen *ScreenOf(const QWidget *w)
{
    if (w->testAttribute(Qt::WA_Moved))
        if (QScreen *s = QGuiApplication::screenAt(w->frameGeometry().center()))
            return s;
    if (QScreen *s = w->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

// The window a modal window handed the activation back to as it closed
// (BelongToOpener), until the window system has made it active or the
// despatcher presses a key or a button: a dialog the same action opens next
// (Set Time after Set POD) belongs to that window too, not to whichever
// window was active for a moment in between, or to none.
QPointer<QWidget> HandedBackTo;

// The window the despatcher opened `w` from: the one active as it is shown
// (or about to be, HandedBackTo), else the window of its parent.
QWidget *OpenerOf(QWidget *w)
{
    if (HandedBackTo && HandedBackTo != w && HandedBackTo->isVisible())
        return HandedBackTo;
    QWidget *active = QApplication::activeWindow();
    if (active && active != w && active->isVisible())
        return active;
    if (QWidget *parent = w->parentWidget())
        return parent->window();
    return nullptr;
}

void KeepAboveOpener(QWidget *w)
{
    const bool onTop = StaysOnTop(w);
    const bool dialog = w->windowType() != Qt::Window;
    // A window of its own that stays on top already is in front by itself.
    if (onTop && !dialog)
        return;
    QWidget *opener = OpenerOf(w);
    // A window that belongs to a stay-on-top window of its own (a dialog's
    // suggestion list) stays with that window, whichever window is active as
    // it shows: it comes up in front of its own window, not just in front of
    // the one the despatcher was last in.
    if (QWidget *parent = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        parent && parent != w && parent->isVisible() && StaysOnTop(parent))
        opener = parent;
    if (!opener || opener == w || !opener->isVisible() || !StaysOnTop(opener))
        return;
    // Shown, not mapped yet: the window system takes the new flags with the
    // window's first appearance.
    if (!onTop)
        w->overrideWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
    if (QWindow *handle = w->windowHandle()) {
        handle->setFlags(w->windowFlags());
        // A dialog belongs to its opener, even one that stays on top itself
        // and has the main window for parent: a window manager stacks a
        // dialog just above the window it belongs to, which would put it
        // behind the stay-on-top window it was opened from.
        if (dialog && opener->windowHandle())
            handle->setTransientParent(opener->windowHandle());
    }
    // One that shows without taking the keyboard (a list under the box being
    // typed in) is raised and leaves its opener active.
    const bool activate = !w->testAttribute(Qt::WA_ShowWithoutActivating);
    QTimer::singleShot(0, w, [w, activate] {
        if (w->isVisible()) {
            w->raise();
            if (activate)
                w->activateWindow();
        }
    });
}

// Whether a window of the program other than `except` stays on top and is
// on the screen (shown, not minimised).
bool StayOnTopWindowShown(const QWidget *except)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [except](const QWidget *t) {
        return t != except && t->isVisible() && !t->isMinimized() && IsPlacedWindow(t) && StaysOnTop(t);
    });
}

// A modal window comes up above every stay-on-top window of the program,
// whichever window it is opened from: it blocks them all, and one left under
// a stay-on-top window (Set Time from the job details under Job Search) would
// take the despatcher's keys and clicks unseen while the program looks
// frozen. It stays on top itself for as long as it is shown; when it closes
// the stay-on-top windows are again the topmost ones.
void KeepModalAboveStayOnTop(QWidget *w)
{
    if (!w->isModal() || !StayOnTopWindowShown(w))
        return;
    if (!StaysOnTop(w)) {
        // Shown, not mapped yet: the window system takes the new flags with
        // the window's first appearance.
        w->overrideWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
        if (QWindow *handle = w->windowHandle())
            handle->setFlags(w->windowFlags());
    }
    QTimer::singleShot(0, w, [w] {
        if (w->isVisible()) {
            w->raise();
            w->activateWindow();
        }
    });
}

// What a modal window notes of the window it was opened from, as a child of
// its own (it goes with the window).
class TOpenerNote : public QObject {
public:
    TOpenerNote(QWidget *modal, QWidget *opener) : QObject(modal), opener(opener) {}
    QPointer<QWidget> opener;
};

// A modal window belongs to the window it is opened from (the one active as
// it shows, a floating list's window whose key opened it), whichever window
// is its parent: it comes up over that window, and as it closes that window
// is active again, with the keyboard where it was there. Left to the window
// manager, a dialog whose parent is the main window brought the main window
// up in front of the floating list and gave it the keyboard as it closed:
// the despatcher's next key went to the main window's lists.
void BelongToOpener(QWidget *w)
{
    if (!w->isModal())
        return;
    QWidget *opener = OpenerOf(w);
    if (!opener || opener == w || !opener->isVisible())
        return;
    new TOpenerNote(w, opener);
    QWindow *handle = w->windowHandle();
    if (!handle || !opener->windowHandle())
        return;
    // Never a window that belongs to this one itself (a download's window
    // follows the modal window in front).
    for (const QWindow *up = opener->windowHandle(); up; up = up->transientParent())
        if (up == handle)
            return;
    // Shown, not mapped yet: the window system stacks the window by its
    // transient parent as it first appears.
    handle->setTransientParent(opener->windowHandle());
}

// As a modal window closes, the window it belongs to takes the activation
// back (raised in front, as it was when its key opened the window).
void HandBackToOpener(QWidget *w)
{
    TOpenerNote *note = nullptr;
    for (QObject *child : w->children())
        if ((note = dynamic_cast<TOpenerNote *>(child)))
            break;
    if (!note)
        return;
    QWidget *opener = note->opener.data();
    delete note;
    if (!opener || opener == w || !opener->isVisible() || opener->isMinimized())
        return;
    HandedBackTo = opener;
    // Once the closing is done with, and only while no other modal window has
    // come up meanwhile (the next dialog of the same action, a box): that
    // one keeps the activation, which a request made now would take from it
    // as the window system carries it out, leaving the keyboard with a
    // window the modal one blocks. It hands the activation back in its turn.
    const QPointer<QWidget> target(opener);
    QTimer::singleShot(0, opener, [target] {
        if (!target || !target->isVisible() || target->isMinimized() || QApplication::activeModalWidget())
            return;
        target->raise();
        target->activateWindow();
    });
}

// The frame the window manager will draw round `w`, as far as it is known
// as `w` is shown: its own once it has been framed, else that of `owner`
// (framed by the same window manager), else the least a window manager
// draws.
QMargins FrameToExpect(const QWidget *w, const QWidget *owner)
{
    for (const QWidget *framed : {w, owner})
        if (framed && !framed->windowFlags().testFlag(Qt::FramelessWindowHint))
            if (const QWindow *handle = framed->windowHandle(); handle && !handle->frameMargins().isNull())
                return handle->frameMargins();
    return ExpectedFrame(w);
}

// Puts `w`, as it is shown, with its frame centred on `owner`'s (on the
// screen's available area without an owner) and on the screen. Its own area
// is put, the window manager framing it round that: where it comes up does
// not hang on how a window manager takes a place given with or without the
// frame, nor on which other windows are on the screen.
void CentreOnOwner(QWidget *w, const QWidget *owner)
{
    QScreen *screen = ScreenOf(owner ? owner : w);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect place = CentredPlace(owner ? owner->frameGeometry() : area, w->size(), FrameToExpect(w, owner), area);
    PutWindowAt(w, place.topLeft());
}

// A window of its own that nothing has placed comes up centred on the
// window it is opened from. Left to the window manager it comes up in the
// screen's top left corner, over the main window's heading and its buttons.
// A window that was moved (a stored place, the main window's own) stays
// where it was put. A window that reads its stored place as it shows (a
// floating frame window) is centred first and then put in its place: with
// none stored it stays centred.
void CentreOnOpenerUnlessPlaced(QWidget *w)
{
    constexpr const char *centred = "centredOnOpener";
    if (w->windowType() != Qt::Window || w->testAttribute(Qt::WA_Moved) || w->property(centred).toBool())
        return;
    QWidget *opener = OpenerOf(w);
    if (!opener || opener == w || !opener->isVisible())
        return;
    w->setProperty(centred, true);
    CentreOnOwner(w, opener);
}

// A dialog nothing has placed comes up with its frame centred on its
// parent's window (on the screen without one), as the toolkit would put it,
// but reckoned by the same frame every time: the toolkit guesses the frame
// from whichever other windows happen to be on the screen, so the same
// dialog came up a title bar lower once a floating window was open (Set
// Time at 346,215, then at 355,235). Put there, it is no longer unplaced:
// a dialog shown again comes up where it was.
void CentreDialogUnlessPlaced(QWidget *w)
{
    if (!qobject_cast<QDialog *>(w) || w->windowType() == Qt::Window || w->testAttribute(Qt::WA_Moved))
        return;
    const QWidget *parent = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    CentreOnOwner(w, parent && parent != w && parent->isVisible() ? parent : nullptr);
}

class TWindowShowing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (watched == HandedBackTo)
                HandedBackTo = nullptr;
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            HandedBackTo = nullptr;
            break;
        case QEvent::Hide:
            if (watched->isWidgetType() && IsPlacedWindow(static_cast<QWidget *>(watched)))
                HandBackToOpener(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (IsPlacedWindow(w)) {
                if (!w->property(AskedSizeProperty).isValid())
                    w->setProperty(AskedSizeProperty, w->size());
                BelongToOpener(w);
                KeepAboveOpener(w);
                KeepModalAboveStayOnTop(w);
                CentreDialogUnlessPlaced(w);
                CentreOnOpenerUnlessPlaced(w);
                FitOnScreen(w);
                // Again once the window's own show handling (a stored place
                // read as it shows) has run.
                QTimer::singleShot(0, w, [w] { FitOnScreen(w); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<TWindowShowing> Watcher;

// Where each kind of placed window (by object name) was last left: the
// corner of its own area, put back as such (WindowPlace.h).
QHash<QString, QPoint> &LastPlaces()
{
    static QHash<QString, QPoint> places;
    return places;
}

class TLastPlace : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w != parent())
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show) {
            const auto last = LastPlaces().constFind(w->objectName());
            if (last != LastPlaces().constEnd()) {
                PutWindowAt(w, *last);
            } else if (QWidget *opener = OpenerOf(w); opener && opener != w && opener->isVisible()) {
                CentreOnOwner(w, opener);
            }
            FitOnScreen(w);
        } else if (event->type() == QEvent::Hide && !w->isMinimized()) {
            LastPlaces().insert(w->objectName(), WindowPlaceOf(w).topLeft());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallWindowShowing()
{
    if (Watcher || !qApp)
        return;
    Watcher = new TWindowShowing(qApp);
    qApp->installEventFilter(Watcher);
}

QMargins ExpectedFrame(const QWidget *window)
{
    QMargins m;
    if (const QWindow *handle = window->windowHandle())
        m = handle->frameMargins();
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return m;
    // At the least a window manager's title bar and border: a window not
    // mapped yet has no frame of its own to tell.
    return {std::max(m.left(), 4), std::max(m.top(), 28), std::max(m.right(), 4), std::max(m.bottom(), 4)};
}

QRect FittedInside(const QRect &frame, const QSize &minimum, const QRect &area)
{
    const int w = std::max(std::min(frame.width(), area.width()), minimum.width());
    const int h = std::max(std::min(frame.height(), area.height()), minimum.height());
    int x = frame.x(), y = frame.y();
    if (x + w > area.x() + area.width())
        x = area.x() + area.width() - w;
    if (y + h > area.y() + area.height())
        y = area.y() + area.height() - h;
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    return {x, y, w, h};
}

QRect CentredPlace(const QRect &owner, const QSize &size, const QMargins &frame, const QRect &area)
{
    const QSize outer = size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QRect framed(QPoint(), outer);
    framed.moveCenter(owner.center());
    framed.moveTopLeft(FittedInside(framed, outer, area).topLeft());
    return QRect(framed.topLeft() + QPoint(frame.left(), frame.top()), size);
}

void FitOnScreen(QWidget *w)
{
    if (!w || !IsPlacedWindow(w) || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QScreen *screen = ScreenOf(w);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = ExpectedFrame(w);
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize minimum = w->minimumSize();
    if (w->layout())
        minimum = minimum.expandedTo(w->minimumSizeHint());
    // The frame round the window's own area; a window placed by its own
    // area (setGeometry) has its title bar above that.
    const QPoint corner = w->geometry().topLeft() - QPoint(frame.left(), frame.top());
    const QRect now(w->testAttribute(Qt::WA_Moved) ? corner : area.topLeft(), w->size() + extra);
    const QRect fitted = FittedInside(now, minimum + extra, area);
    if (fitted.size() != now.size())
        w->resize(fitted.size() - extra);
    // A window never placed is put by the window manager; a placed one moves
    // by just what it takes to come inside.
    if (w->testAttribute(Qt::WA_Moved) && fitted.topLeft() != now.topLeft())
        w->move(w->pos() + (fitted.topLeft() - now.topLeft()));
}

void CentreFrameAt(QWidget *window, const QPoint &middle)
{
    if (!window || !window->isVisible() || !IsPlacedWindow(window))
        return;
    QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(middle);
    window->move(FittedInside(frame, QSize(), screen->availableGeometry()).topLeft());
}

void PlaceAsLastLeft(QWidget *window)
{
    constexpr const char *placed = "placedAsLastLeft";
    if (!window || window->property(placed).toBool())
        return;
    window->setProperty(placed, true);
    window->installEventFilter(new TLastPlace(window));
}

void BringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

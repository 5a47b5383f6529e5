/*
 * Watches the application's focus changes and key presses on behalf of one dialog. A focus move
 * runs the exit of the field being left, and a refusal queues the move back; OK's path runs the
 * same exit through applyFocused. The flags for a running exit and for a move back keep those
 * focus changes from starting further exits.
 */
#include "screens/common/TDialogFields.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

TDialogFields::TDialogFields(QWidget *dialog) : QObject(dialog), dialog_(dialog)
{
    connect(qApp, &QApplication::focusChanged, this, &TDialogFields::onFocusChanged);
    qApp->installEventFilter(this);
}

TDialogFields::~TDialogFields()
{
    // The application object may already be gone when a dialog is destroyed late.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TDialogFields::setExit(QWidget *field, ExitRoutine exit)
{
    if (!field)
        return;
    exits_[field] = std::move(exit);
    // The map is keyed by raw pointer, so an entry must go with its field, before another widget
    // can get the same address.
    connect(field, &QObject::destroyed, this, [this, field] { exits_.erase(field); });
}

// A field without a routine counts as accepted. While the routine runs, running_ keeps focus moves
// it causes, such as a message box opening, from starting another exit.
bool TDialogFields::runExit(QWidget *field)
{
    auto it = exits_.find(field);
    if (it == exits_.end() || !it->second)
        return true;
    running_ = true;
    ++exitsRun_;
    const ExitRoutine exit = it->second; // the routine may replace its own entry
    const bool ok = exit();
    running_ = false;
    return ok;
}

void TDialogFields::refocus(QWidget *field)
{
    // Marks the refusal until the queued call has run, so that applyFocused can see it.
    pendingRefocus_ = field;
    QMetaObject::invokeMethod(
        this,
        [this, f = QPointer<QWidget>(field)] {
            pendingRefocus_ = nullptr;
            if (!f || !dialog_)
                return;
            // The move back into the refused field is no exit of the control
            // the focus had reached meanwhile.
            suppress_ = true;
            f->setFocus(Qt::OtherFocusReason);
            suppress_ = false;
            if (auto *edit = qobject_cast<QLineEdit *>(f.data()))
                edit->selectAll();
        },
        Qt::QueuedConnection);
}

void TDialogFields::onFocusChanged(QWidget *old, QWidget *now)
{
    // A null side means that the focus came from or went to no widget of this application.
    if (!enabled_ || running_ || suppress_ || !dialog_ || !old || !now)
        return;
    if (exits_.find(old) == exits_.end())
        return;
    // Another window (a message box, a pop-up) taking the focus is no exit;
    // neither is a move towards Cancel.
    if (now->window() != dialog_->window() || old->window() != dialog_->window())
        return;
    if (cancel_ && now == cancel_)
        return;
    if (!runExit(old))
        refocus(old);
}

bool TDialogFields::applyFocused()
{
    // The focus still sits in another control while the refused field waits for it, so checking
    // the focused one would let OK through.
    if (pendingRefocus_)
        return false;
    if (!enabled_ || running_ || !dialog_)
        return true;
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->window() != dialog_->window())
        return true;
    if (runExit(focused))
        return true;
    focused->setFocus(Qt::OtherFocusReason);
    return false;
}

void TDialogFields::pressOnEnter(QWidget *control, QAbstractButton *button)
{
    // Registering the same control again replaces its button.
    if (!control || !button)
        return;
    pressOnEnter_[control] = button;
    connect(control, &QObject::destroyed, this, [this, control] { pressOnEnter_.erase(control); });
}

void TDialogFields::focusNext()
{
    if (!dialog_)
        return;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Sent to the window and not to the focused control, which might use Tab for itself.
    QCoreApplication::sendEvent(dialog_->window(), &tab);
}

void TDialogFields::focusNextQueued()
{
    QMetaObject::invokeMethod(this, [this] { focusNext(); }, Qt::QueuedConnection);
}

bool TDialogFields::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees events for all its objects, hence the widget
    // test before the casts.
    if (enterMoves_ && event->type() == QEvent::KeyPress && dialog_ && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            static_cast<QWidget *>(watched)->window() == dialog_->window()) {
            // A kept control covers its children too, such as a grid's cell editor.
            for (const QPointer<QWidget> &keep : keepEnter_)
                if (keep && (keep == watched || keep->isAncestorOf(static_cast<QWidget *>(watched))))
                    return QObject::eventFilter(watched, event);
            // The press goes through the button, OK's own path: the focused
            // box's exit first, then the dialog's checks.
            if (const auto press = pressOnEnter_.find(static_cast<QWidget *>(watched)); press != pressOnEnter_.end()) {
                // The key is swallowed even when the button is disabled, hidden or gone; the focus
                // then stays.
                if (press->second && press->second->isEnabled() && press->second->isVisible())
                    press->second->click();
                return true;
            }
            focusNext();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

#pragma once
// Field handling shared by the console's dialogs:
//  - Enter typed in any control of the dialog is swallowed and moves the focus
//    on, as Tab does (it confirms the dialog only from a control the dialog
//    names for it: its last box, its OK button);
//  - a field's exit routine runs when the focus moves from that field to
//    another control of the same dialog; a message box, a pop-up or another
//    window taking the focus is no exit, and neither is a move towards the
//    dialog's Cancel button;
//  - an exit that refuses gets the focus back into its field, by a queued call
//    (the focus change that ran the exit is still under way);
//  - OK applies the focused field first (a default button or a shortcut moves
//    no focus, so its exit would otherwise never run).
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

#include <QAbstractButton>
class QWidget;

class TDialogFields : public QObject {
    Q_OBJECT
public:
    // An exit answers true to let the focus go, false to keep it in the field.
    using ExitRoutine = std::function<bool()>;

    explicit TDialogFields(QWidget *dialog);
    ~TDialogFields() override;

    // Registers the exit routine of a field (replacing an earlier one).
    void setExit(QWidget *field, ExitRoutine exit);
    // The button towards which the focus moves without running an exit.
    void setCancelButton(QAbstractButton *button) { cancel_ = button; }
    // Exits run only while enabled (off while the dialog fills its fields or
    // rearranges them).
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Enter moving the focus on (on by default).
    void setEnterMovesFocus(bool on) { enterMoves_ = on; }
    // A control whose own Enter action runs (a grid that acts on Enter).
    void keepEnter(QWidget *control) { keepEnter_.append(control); }
    // Enter typed in `control` presses `button` (the last box before OK, or
    // OK itself, confirms the dialog) instead of moving the focus on.
    void pressOnEnter(QWidget *control, QAbstractButton *button);

    // Runs the exit of the focused field, if it has one: the OK button calls it
    // first. False when the exit refused (the field keeps the focus).
    bool applyFocused();
    // Moves the focus to the next control of the dialog, as Tab would.
    void focusNext();
    // The same, queued after the events now pending (a pick in a pop-up).
    void focusNextQueued();

    // Exits run so far (tests and diagnostics).
    int exitsRun() const { return exitsRun_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> keepEnter_;
    std::map<QWidget *, QPointer<QAbstractButton>> pressOnEnter_;
    void onFocusChanged(QWidget *old, QWidget *now);
    bool runExit(QWidget *field);
    void refocus(QWidget *field);

    QPointer<QWidget> dialog_;
    QPointer<QAbstractButton> cancel_;
    std::map<QWidget *, ExitRoutine> exits_;
    bool enabled_ = true;
    bool enterMoves_ = true;
    QPointer<QWidget> pendingRefocus_;
    bool running_ = false;
    bool suppress_ = false;
    int exitsRun_ = 0;
};

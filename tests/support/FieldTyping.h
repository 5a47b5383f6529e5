#pragma once
// Typing into a window's boxes as a despatcher does: the focus put in the box
// and waited for, the text typed over what the box holds, and the box left
// with Tab so that its exit runs.
//
// The focus is waited for, never assumed: a busy machine may hand an earlier
// activation of another window over after the box's window was shown, and a
// widget of a window that is not active takes no focus, so the keys and the
// Tab would reach nothing.
#include "GuiWait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Whether the focus is in `box` or in a part of it (an editable combo box's
// line edit).
inline bool HoldsFocus(const QWidget *box)
{
    const QWidget *f = QApplication::focusWidget();
    return f && (f == box || box->isAncestorOf(f));
}

// Puts the focus in `box` as a Tab would and waits until it is there. The
// box's window is made the active one when it is not, and the focus is put
// again, on each check until it holds; false when the focus is still
// elsewhere after `ms` milliseconds.
inline bool FocusBox(QWidget *box, int ms = 10000)
{
    return WaitFor(
        [box] {
            if (QApplication::activeWindow() != box->window())
                box->window()->activateWindow();
            if (!HoldsFocus(box))
                box->setFocus(Qt::TabFocusReason);
            return HoldsFocus(box);
        },
        ms);
}

// Types `text` over what `box` holds (an empty text clears it with Delete)
// and leaves the box with Tab, which runs its exit. It returns straight
// after the Tab: what the exit queued (a repricing, a focus move) has not
// run yet.
inline void TypeAndLeave(QWidget *box, const QString &text)
{
    ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString();
    ASSERT_TRUE(FocusBox(box)) << "no focus in " << box->objectName().toStdString();
    if (auto *e = qobject_cast<QLineEdit *>(box))
        e->selectAll();
    else if (auto *c = qobject_cast<QComboBox *>(box); c && c->lineEdit())
        c->lineEdit()->selectAll();
    // The keys go where the focus is, as a despatcher's do.
    const auto focused = [box] {
        QWidget *f = QApplication::focusWidget();
        return f ? f : box;
    };
    if (text.isEmpty())
        QTest::keyClick(focused(), Qt::Key_Delete);
    else
        QTest::keyClicks(focused(), text);
    QTest::keyClick(focused(), Qt::Key_Tab);
}

// TypeAndLeave, then the posted events run once: the focus moves and
// messages the exit queued have happened when it returns.
inline void TypeAndLeaveSettled(QWidget *box, const QString &text)
{
    TypeAndLeave(box, text);
    QCoreApplication::processEvents();
}

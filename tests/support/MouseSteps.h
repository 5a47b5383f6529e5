#pragma once
// Mouse steps the tests take as the mouse gives them.
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>

// A double click as the mouse gives it: press, release, the second press as
// a double click, release (the driver list's buttons open nothing on
// QTest::mouseDClick).
inline void DoubleClickAt(QWidget *on, QPoint at)
{
    QTest::mousePress(on, Qt::LeftButton, {}, at);
    QTest::mouseRelease(on, Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(on->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &twice);
    QTest::mouseRelease(on, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

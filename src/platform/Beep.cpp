/*
 * Counts every warning beep in an atomic, and sounds the bell only under a QApplication outside
 * headless runs.
 */
#include "platform/Beep.h"

#include "platform/MessageDialog.h"

#include <QApplication>

#include <atomic>

namespace {
std::atomic<int> beeps{0};
}

void Beep()
{
    beeps.fetch_add(1);
    if (!MessagesHeadless() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

int BeepCount()
{
    return beeps.load();
}

void ResetBeepCount()
{
    beeps.store(0);
}

#include "platform/DialogOpening.h"

#include <QDialog>
#include <QMetaObject>
#include <QVariant>

namespace {

// How many pieces of opening work are still to run or running on a dialog.
constexpr const char *PendingOpeningWork = "pendingOpeningWork";

void AddPending(QWidget *dialog, int change)
{
    dialog->setProperty(PendingOpeningWork, dialog->property(PendingOpeningWork).toInt() + change);
}

} // namespace

void RunOpeningWork(QDialog *dialog, std::function<void()> work)
{
    if (!dialog || !work)
        return;
    AddPending(dialog, 1);
    // Posted to the dialog: dropped with it when it goes first.
    QMetaObject::invokeMethod(
        dialog,
        [dialog, work = std::move(work)] {
            QPointer<QDialog> still(dialog);
            if (dialog->isVisible())
                work();
            if (still)
                AddPending(dialog, -1);
        },
        Qt::QueuedConnection);
}

bool OpeningWorkPending(const QWidget *dialog)
{
    return dialog && dialog->property(PendingOpeningWork).toInt() > 0;
}

/*
 * Starts job drags out of a list and answers the drag events that arrive over one, leaving to the
 * caller's two callbacks which data is taken and what a drop does.
 */
#include "frames/joblist/ListDragDrop.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TDragDrop.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QWidget>

bool JobDragAllowed()
{
    return !DespatchBusy && !PrefNoDragDrop && (QApplication::mouseButtons() & Qt::LeftButton);
}

void ExecJobDrag(QWidget *source, TDragDrop *dragged)
{
    // Qt deletes the QDrag once the drag is over, and the mime data with it, so neither is freed
    // here.
    auto *drag = new QDrag(source);
    drag->setMimeData(dragged);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

bool HandleListDragEvent(QEvent *event, const std::function<bool(const QMimeData *)> &accepts,
                         const std::function<bool(const QMimeData *, QPoint)> &drop)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *d = static_cast<QDragMoveEvent *>(event);
        if (accepts(d->mimeData()))
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(event);
        // The && keeps drop from running on data that accepts turns down.
        if (accepts(d->mimeData()) && drop(d->mimeData(), d->position().toPoint()))
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    default: return false;
    }
}

/*
 * Holds what the suburb-choosing dialogs share: one-time placement, release of the search pop-up
 * and the Down key's way into its list, each run when a derived dialog calls it.
 */
#include "screens/suburbs/TSuburbPickDialog.h"

#include "screens/common/ScreenPlacement.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QKeyEvent>
#include <QTableView>

TSuburbPickDialog::TSuburbPickDialog(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint) {}

bool TSuburbPickDialog::PlaceOnFirstShow()
{
    if (shown_)
        return false;
    shown_ = true;
    if (!place.isNull())
        PlaceAtScreenPoint(this, place);
    return true;
}

void TSuburbPickDialog::ReleaseSearch()
{
    if (!subsearch)
        return;
    subsearch->HideSearch();
    // Later: a pick closes the dialog from inside the pop-up's own handler.
    subsearch->deleteLater();
    // Cleared now rather than when the deferred delete runs, so a second call returns early.
    subsearch = nullptr;
}

bool TSuburbPickDialog::DownIntoSearch(QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Down || !subsearch
        || !subsearch->isVisible())
        return false;
    subsearch->activateWindow();
    subsearch->StringGrid->setFocus();
    return true;
}

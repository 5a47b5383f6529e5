#pragma once
// What the dialogs that choose a suburb with the suburb search pop-up under
// an edit share: the edit, the pop-up, the suburb chosen, the screen point
// the dialog opens at, and the pop-up's release and keyboard hand-over.
#include "core/Suburbs.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QEvent;
class QLineEdit;
class TFSuburbSearch;

class TSuburbPickDialog : public QDialog {
    Q_OBJECT
public:
    QLineEdit *SuburbName = nullptr;
    QPointer<TFSuburbSearch> subsearch;
    TSuburbPtr selected;
    // False while the dialog sets its own texts: edits then start no search.
    bool processExits = false;
    // The screen point of the dialog's top-left corner (null: where it stands).
    QPoint place;

protected:
    explicit TSuburbPickDialog(QWidget *parent);
    // On the first show only: places the dialog at its point (once shown, so
    // the frame the window system adds is counted) and answers true.
    bool PlaceOnFirstShow();
    // Hides the pop-up and lets it go.
    void ReleaseSearch();
    // Down in the edit moves the keyboard into the pop-up's list while the
    // pop-up shows: true when it did.
    bool DownIntoSearch(QEvent *event);

private:
    bool shown_ = false;
};

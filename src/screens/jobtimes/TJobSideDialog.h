#pragma once
// The frame of the small job dialogs: the job panel on the left, a heading
// and a form of boxes on the right, "&Ok" and "&Cancel" at the bottom right.
// Enter moves the focus on, boxes are read when the focus leaves them (not
// towards Cancel), and OK reads the focused box first (TDialogFields); OK
// closes only when accepted() agrees.
#include "screens/jobtimes/TStopDetailsPanel.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class QFormLayout;
class QLineEdit;
class QVBoxLayout;
class TDialogFields;

class TJobSideDialog : public QDialog
{
    Q_OBJECT
public:
    TJobSideDialog(const QString &caption, const QString &heading, const TStopDetailsPanel::Layout &panelLayout,
                   QWidget *parent = nullptr);

    TStopDetailsPanel *Panel = nullptr;
    QLabel *Heading = nullptr;
    QPushButton *Button1 = nullptr;   // "&Ok"
    QPushButton *Button2 = nullptr;   // "&Cancel"
    TDialogFields *Fields = nullptr;

    // Centres the dialog on the main window, when there is one.
    void centreOnMainWindow();

protected:
    // The boxes on the right, one row per caption.
    QFormLayout *Form = nullptr;
    // Room under the form (buttons of a dialog's own).
    QVBoxLayout *RightSide = nullptr;
    // OK: true closes the dialog with OK.
    virtual bool accepted() { return true; }
    // Fixes the client size the dialog keeps.
    void keepSize(int width, int height);
    // Exit of a date box: its whole date into `date`; "Unknown date format"
    // and false when it cannot be read.
    static bool ReadDateBox(QLineEdit *box, double &date);
    // Shows `text` in a box that only shows it, whole and from its start: the
    // box is made at least as wide as the text.
    static void ShowWhole(QLineEdit *box, const QString &text);
    // Exit of a time box: its time of day into `time` (empty: midnight),
    // the box rewritten; false, `time` kept, when it cannot be read.
    static bool ReadTimeBox(QLineEdit *box, double &time);

private:
    void okClick();
};

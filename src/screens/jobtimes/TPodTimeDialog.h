#pragma once
// The design the completion-time and proof-of-delivery dialogs share: the
// stop panel with the stop number, and a date box and a time box read when
// the focus leaves them. Each works on its own copy of the job row; the
// dialog built on it chooses the stop shown and adds its own boxes.
#include "core/DateHelpers.h"
#include "screens/jobtimes/TJobSideDialog.h"

#include <memory>

class QLineEdit;
class TListJob;

class TPodTimeDialog : public TJobSideDialog
{
    Q_OBJECT
public:
    struct Design {
        QString caption;
        QString heading;
        int stopIndex = 1;       // the row's stop shown
        QString stopNumber;      // its "%d of %d" text
        int height = 173;
    };
    TPodTimeDialog(const Design &design, const TListJob &row, TDateTime start, QWidget *parent);
    ~TPodTimeDialog() override;

    QLineEdit *PODDate = nullptr;
    QLineEdit *PODTime = nullptr;

    TDateTime _podDate = 0;   // whole days
    TDateTime _podTime = 0;   // time of day

protected:
    void showEvent(QShowEvent *event) override;
    // The box that has the focus when the dialog opens.
    virtual QLineEdit *firstBox() const { return PODTime; }
    std::unique_ptr<TListJob> j;

private:
    Design design;
};

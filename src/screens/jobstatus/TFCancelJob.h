#pragma once
// "Cancel Job": the job's number, date and first two stops, and the reason
// for cancelling it. It sends nothing; its caller cancels the job.
#include "screens/jobtimes/TJobSideDialog.h"

class QPlainTextEdit;
class TListJob;
class TQivJob;
class TStop;

class TFCancelJob : public TJobSideDialog
{
    Q_OBJECT
public:
    TFCancelJob(const TQivJob *job, const TStop *pstop, const TStop *dstop, QWidget *parent = nullptr);

    QPlainTextEdit *Reason = nullptr;

    // The top of a dialog of `height` asked at `top`: lifted so that its
    // bottom meets the work area's bottom when it would pass it.
    static int LiftedTop(int top, int height, int workAreaHeight);
    // Places the dialog at a screen point when it is shown, lifted into the work area.
    void PlaceAt(QPoint pt) { askedAt = pt; }

protected:
    void showEvent(QShowEvent *event) override;
    bool accepted() override;

private:
    const TQivJob *j;
    const TStop *pstop;
    const TStop *dstop;
    QPoint askedAt{-1, -1};
};

// The dialog at (x, y) for a job; true with the reason box's whole text on OK.
bool GetCancelReason(int x, int y, TQivJob *job, QString &reason);
// The same for a job-list row (the driver details window): the job number,
// the date of the booking time and the row's two addresses. It works on a
// copy of the row taken at once.
bool GetCancelReasonForListJob(int x, int y, const TListJob *row, QString &reason);

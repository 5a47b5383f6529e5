#pragma once
// "Set POD": when a drop of a job was delivered and who signed for it (or,
// headed "Customer Reference Info", the customer's reference). It sends
// nothing; its caller records the proof of delivery. It works on its own
// copy of the row.
#include "screens/jobtimes/TPodTimeDialog.h"


class TFSetPOD : public TPodTimeDialog
{
    Q_OBJECT
public:
    TFSetPOD(const TListJob &row, int drop, TDateTime podDateTime, const QString &podName, QWidget *parent = nullptr);

    QLineEdit *PODName = nullptr;

    int stopno = 0;
    QString _podName;

protected:
    void showEvent(QShowEvent *event) override;
    QLineEdit *firstBox() const override { return PODName; }
};

// The dialog for drop `drop` of a row (0: the first drop); true with the
// time and name on OK, false on Cancel. True without a dialog for no row or
// a drop the row does not have.
bool GetPodDetails(TListJob *job, int drop, TDateTime &podDateTime, QString &podName);
// The same dialog headed "Customer Reference Info".
bool GetPodReference(TListJob *job, int drop, TDateTime &podDateTime, QString &podName);
// Raises the query "POD Taken, please notify customer" for the row; nothing
// for a blank name. A query the server does not take is reported.
void RaisePodQuery(TListJob *job, TDateTime podDateTime, const QString &podName);

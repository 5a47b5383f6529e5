#pragma once
// "Adjust Authority to Leave": every stop of a job with a tick box; each tick
// change (not on the pick-up, which is never ticked) is sent at once as a
// `job` "mask" request. A change the server does not take is turned back.
#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQivJob;
class TStopDetailsPanel;

class TFSetATL : public QDialog
{
    Q_OBJECT
public:
    TFSetATL(const TQivJob *job, QWidget *parent = nullptr);

    TStopDetailsPanel *Panel = nullptr;
    QTreeWidget *StopList = nullptr;
    QPushButton *DoneBtn = nullptr;   // "&Done"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StopListItemChecked(QTreeWidgetItem *item, int column);
    // Sends the flag of a stop; false when the server did not take it, `why`
    // learning the reason (the server's, or that no reply came).
    bool SendMask(int stopIndex, bool set, QString &why);
    // Widens the list's columns to the stops' texts and the list to them.
    void ShowStopsWhole();
    const TQivJob *myJob;
};

// The dialog for a job; true when closed with "&Done". Changes already sent
// stay either way.
bool AdjustAuthorityToLeave(TQivJob *job);

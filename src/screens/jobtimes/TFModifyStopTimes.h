#pragma once
// "Modify stop times": the recorded arrive and depart times of every stop of
// a job in a grid the despatcher corrects (dates, times, clearing), marked
// yellow where they differ from the loaded ones; "Save" sends one
// "stoptime" per changed time. The edits live in the dialog's own copies of
// the stops until they are sent; a save the server does not take keeps the
// dialog open with the edits.
#include "model/OwnedList.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class TQivJob;
class TStop;
class TStopTimesModel;

class TFModifyStopTimes : public QDialog
{
    Q_OBJECT
public:
    TFModifyStopTimes(const TQivJob *job, QWidget *parent = nullptr);
    ~TFModifyStopTimes() override;

    enum Column { ColStop, ColAddress, ColSuburb, ColArriveDate, ColArriveTime, ColArriveClear, ColDepartDate,
                  ColDepartTime, ColDepartClear, ColumnCount };

    const TQivJob *MSTjob;
    TOwnedList<TStop> backupList;
    TOwnedList<TStop> displayList;

    QLabel *jobNo = nullptr;
    QLabel *bookDate = nullptr;
    QLabel *customer = nullptr;
    QLabel *Driver = nullptr;
    QLabel *Allocated = nullptr;
    QLabel *Completed = nullptr;
    QLabel *startsub = nullptr;
    QLabel *finishSub = nullptr;
    QTableView *modTimeGrid = nullptr;
    QPushButton *discardBtn = nullptr;
    QPushButton *saveBtn = nullptr;
    QPushButton *cancelBtn = nullptr;

    // Applies the text typed into a cell (grid row from 0, stop order): an
    // empty text does nothing; an unreadable one shows its error.
    void editValidation(int column, int row, const QString &text);
    // Whether a cell shows a value that differs from the loaded one.
    bool Changed(int column, int row) const;
    // The text a cell shows.
    QString CellText(int column, int row) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillLists();
    void DiscardClick();
    void SaveClick();
    void ClearTime(int column, int row);
    // Builds the save request into the link's document; false when nothing changed.
    bool BuildSave();
    TStopTimesModel *model = nullptr;
};

// The dialog for a job, modal; whatever it saved has been sent.
void ShowModifyStopTimes(TQivJob *job);

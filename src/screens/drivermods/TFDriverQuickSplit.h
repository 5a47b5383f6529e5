#pragma once
// "Quick Split Job": a completed job's driver pay shared between its driver
// and drivers who helped, in fixed amounts taken from the original driver's
// share. The job, a tally of its services over every leg and the drivers'
// shares are shown; the split is saved to the server. Both "Save" and
// "Cancel" close the dialog with the cancel result.
#include "core/DateHelpers.h"
#include "core/Money.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TDialogFields;
class TListJob;
class TQivJob;

// One service code's total over every stop.
struct TServiceTally {
    QString code;
    QString name;
    QString basis;
    double qty = 0;
    Money amount;
};

// One driver's share; drivers are kept by number and looked up when drawn.
struct TDriverSplitDetails {
    int drno = 0;
    Money splitAmount;
};

class TFDriverQuickSplit : public QDialog
{
    Q_OBJECT
public:
    explicit TFDriverQuickSplit(const TListJob &row, QWidget *parent = nullptr);
    ~TFDriverQuickSplit() override;

    // Loads the job, its pay lines and the stored split (the dialog's
    // opening work, run once its loop runs); false (the error told) when the
    // job cannot be loaded, false (nothing told) when the dialog was closed
    // while it waited.
    bool LoadJob();
    void RedrawSplitPayGrid();
    bool Edit1Exit();
    bool AmountExit();
    void SplitClick();
    void DeleteClick();
    void SaveClick();
    Money OriginalAmount() const;

    QLabel *JobNumber = nullptr, *JobDate = nullptr, *CustomerCode = nullptr, *CustomerName = nullptr;
    QLabel *FromHeading = nullptr, *FromAddress = nullptr, *ToHeading = nullptr, *ToAddress = nullptr;
    QTreeWidget *ListView2 = nullptr;  // service tally
    QTreeWidget *ListView1 = nullptr;  // driver pays
    QLineEdit *Edit1 = nullptr;        // "Split To Driver :"
    QLabel *DriverName = nullptr;
    QLineEdit *amount = nullptr;
    QPushButton *DeleteButton = nullptr, *SplitButton = nullptr, *SaveButton = nullptr, *CancelButton = nullptr;
    QLabel *Available = nullptr;
    TDialogFields *fields = nullptr;

    std::unique_ptr<TQivJob> QivJob;
    std::vector<TServiceTally> ServiceTallies;
    std::vector<TDriverSplitDetails> DriverSplits;
    Money totalDriverPay;
    Money AvailableSplit;
    int originalDriver = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The driver the edit names, or 0 (the error told, focus back).
    int CheckedDriver(bool showErrors);
    bool CheckAmount(Money *out);
    int book = 0;
    int rowDay = 0;
    TDateTime day = 0;
    bool loaded = false;
};

// Opens the dialog for a job row with a driver; nothing for none.
void ShowDriverQuickSplit(const TListJob *row);

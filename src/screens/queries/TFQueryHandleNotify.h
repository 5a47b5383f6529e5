#pragma once
// "Notify Customer of Extra Charges": the despatcher records a job's extras
// (extra weight, waiting at pick-up and at delivery, free details) and
// confirms them; the console then raises a query for bookings carrying the
// extras. Opened for a job row by the despatch commands before they complete
// certain jobs (centred with "&Not Now" when they pass no position) and for a
// reminder query by the queries frame.
//
// The dialog keeps the job's key (book, bday) and copies of the row's values
// taken at opening; the row is looked up again whenever it is used.
#include "core/DateHelpers.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDialogFields;
class TListJob;
class TQuery;

class TFQueryHandleNotify : public QDialog
{
    Q_OBJECT
public:
    // row: the job's row at opening, or null (only number and day are shown).
    TFQueryHandleNotify(int book, int bday, const TListJob *row, QWidget *parent = nullptr);
    ~TFQueryHandleNotify() override;

    // Places the dialog at (x, y), or centred over the main window when both
    // are 0 ("&Not Now" then); then kept 30 pixels above the screen's bottom
    // and inside its right edge.
    void Place(int x, int y);
    void FormShow();
    // The text of the query: the extras lines (CR), an empty line, then the
    // details' lines each ending CR LF.
    QString ExtrasMessageText() const;
    // Leaving an extras box: a whole number stays (written again), 0 or
    // nothing empties it, anything else empties it with a beep.
    void ExtraWeightExit(QLineEdit *box);
    void Button1Click();  // &Confirm Extras
    void DisableButtons(bool disable);

    int book = 0;
    int bday = 0;
    // Copies of the row's values at opening.
    bool hasRow = false;
    QString fromsub, faddr, tosub, taddr;
    int drno = 0;
    bool sent = false;  // the extras query was raised (or "&No Extras")

    QLabel *JobNumber = nullptr, *JobDate = nullptr, *DriverNo = nullptr, *SuburbName = nullptr,
           *AddressDetails = nullptr, *DSuburbName = nullptr, *DAddressDetails = nullptr;
    QLineEdit *ExtraWeight = nullptr, *WaitingPickup = nullptr, *WaitingDelivery = nullptr;
    QPlainTextEdit *query = nullptr;
    QPushButton *Button1 = nullptr, *Button3 = nullptr, *Button2 = nullptr;

private:
    void FitSize();

    std::unique_ptr<TDialogFields> m_fields;
};

// The dialog for a reminder query (its job looked up in the live lists).
bool ShowQueryHandleNotify(int x, int y, const TQuery &query);
// The dialog for a job row.
bool ShowQueryHandleNotifyForJob(int x, int y, const TListJob &job);

#pragma once
// "Set Suburb" of a job's stop: the job number ("NEW JOB" for the booking
// being made), day and the stop's address on the left; on the right an edit under which the suburb pop-up follows the
// typing by name, or by postcode when the text is all digits (a leading "+"
// widens the list to every suburb). OK writes the chosen suburb's name,
// postcode and code into the stop.
#include "screens/suburbs/TSuburbPickDialog.h"

class QLabel;
class QPushButton;
class TQivJob;
class TStop;

class TFJobModSetSuburb : public TSuburbPickDialog {
    Q_OBJECT
public:
    TFJobModSetSuburb(TQivJob *job, TStop *stop, QWidget *parent = nullptr);
    ~TFJobModSetSuburb() override;

    // True when the text asks for a postcode search: not empty and all
    // digits, where a leading "+" counts only in a text longer than one.
    static bool IsPostcodeText(const QString &text);

    QLabel *JobNumber = nullptr;
    QLabel *JobDate = nullptr;
    QLabel *StopAddress = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *Button1 = nullptr; // "&Ok"
    QPushButton *Button2 = nullptr; // "&Cancel"

    TStop *stp = nullptr;
    TQivJob *j = nullptr;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MakeSearch();
    void SuburbNameChange();
    void SuburbNameExit();
    void SuburbChosen(const TSuburbPtr &sub);
};

// The entry routine: true when the dialog closed with OK and a suburb was
// written into the stop.
bool PickStopSuburb(TQivJob *job, TStop *stop, int left, int top);

#pragma once
// The "Delay Job" dialog: how many minutes a job runs late and why, and
// optionally a text message to the job's customer about it, built from a
// template with wildcards. The caller records the delay; the dialog only
// sends the message.
#include <QDialog>
#include <QString>

#include <vector>

#include "screens/messaging/SmsMessage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TDialogFields;
class TQivJob;
class TStopDetailsPanel;

class TFDelayJob : public QDialog
{
    Q_OBJECT
public:
    explicit TFDelayJob(TQivJob *job, QWidget *parent = nullptr);

    // The wildcards the template offers, in button order.
    static const std::vector<std::pair<QString, QString>> &WildCards();
    // "1 hour 30 minutes", "45 minutes", "2 hours"; empty for 0.
    static QString DelayText(int minutes);
    // Whole minutes of the delay list: non-numbers count 0, ascending.
    static std::vector<int> DelayMinutes(const QStringList &entries);

    TStopDetailsPanel *Panel = nullptr;
    QLabel *Label5 = nullptr;
    QSpinBox *DelayTime = nullptr;
    QComboBox *delayTimeCombo = nullptr;
    QLineEdit *Reason = nullptr;
    QComboBox *ReasonsCombo = nullptr;
    QPushButton *AddDelayOnly = nullptr;
    QPushButton *CancelDelay = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *replyTo = nullptr;
    QPlainTextEdit *MessageFormat = nullptr;
    QPlainTextEdit *MessageText = nullptr;
    QLabel *charcount = nullptr;
    QPushButton *SendSMS = nullptr;
    QPushButton *CancelSMS = nullptr;
    std::vector<QPushButton *> WildCardButtons;

    // The dialog's results, read after OK.
    int Minutes() const;
    QString ReasonText() const;
    // The current delay text ({DELAY}).
    QString CurrentDelayText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    // The job's SMS numbers, read once the dialog's loop runs.
    void TakeSmsNumbers();
    void SetDelayTimeCombo();
    void UpdateMessageText();
    void ExpandReasonText();
    void WildCardClick(const QString &caption);
    bool ReasonGiven();
    void AddDelayClick();
    void SendClick();

    TQivJob *j = nullptr;
    TDialogFields *fields = nullptr;
    bool updating = false;
};

// Shows the dialog for `job`; true on OK with the minutes and the reason set.
// x and y are the caller's button position; the dialog opens centred on the
// main window.
bool GetJobDelay(int x, int y, TQivJob *job, int &minutes, QString &reason);

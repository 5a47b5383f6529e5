#pragma once
// The "Send SMS" dialog: a text message to a driver's mobile or to one of a
// job's message numbers, sent by the server. Seven quick messages of the site
// settings are typed into the message with F1 to F7. A reply to a driver
// message comes back as a driver message; other replies go to the e-mail
// address typed here, which the workstation remembers ("SMSReply").
#include <QDialog>
#include <QString>

#include <array>
#include <vector>

#include "screens/messaging/SmsMessage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QFrame;

class TFSendSMS : public QDialog
{
    Q_OBJECT
public:
    explicit TFSendSMS(QWidget *parent = nullptr);

    int _book = 0;
    int _bday = 0;     // day number
    int _driver = 0;   // above 0: a driver message

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *charcount = nullptr;
    QLabel *SMSDescription = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *replyTo = nullptr;
    QPushButton *Button1 = nullptr;   // Send SMS
    QPushButton *Button2 = nullptr;   // Cancel
    QFrame *Panel1 = nullptr;         // Quick Messages
    std::array<QLabel *, 7> FMsg{};   // F1Msg .. F7Msg

    const std::vector<TSmsNumber> &Numbers() const { return numbers; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    // The job's SMS numbers, read once the dialog's loop runs.
    void TakeSmsNumbers();
    // Widened to what it holds; centred on the main window when `centre`
    // or widened.
    void FitToContents(bool centre);
    void Combo1Select(int index);
    void Memo1Change();
    void QuickMessage(int n);
    void Button1Click();

    std::vector<TSmsNumber> numbers;
};

// Opens the dialog modally; true only after a message was sent. Without the
// site's SMS account it says so and opens nothing.
bool SendSmsDialog(int driver, const QString &phone, const QString &text, const QString &description, int book,
                   int bday);

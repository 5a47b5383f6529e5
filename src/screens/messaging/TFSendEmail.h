#pragma once
// The "Send Email" dialog: a free message to a job's customer, sent by the
// server ("emailcustomer"). The server offers the job's addresses; eight
// canned responses are appended with F1 to F8.
#include "core/DateHelpers.h"

#include <QDialog>
#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFSendEmail : public QDialog
{
    Q_OBJECT
public:
    explicit TFSendEmail(QWidget *parent = nullptr);

    int _book = 0;
    TDateTime _bday = 0;
    TDateTime _timeR = 0;
    int _driver = 0;
    QString _text;

    QLabel *SMSDescription = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *subject = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;   // Send Email
    QPushButton *Button2 = nullptr;   // Cancel
    std::array<QLabel *, 8> ce{};

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    // The job's e-mail addresses, read once the dialog's loop runs.
    void TakeAddresses();
    void Button1Click();
};

// Opens the dialog for a job; false without a job number or day (after
// saying so) or on Cancel, true once the message went to the server.
bool SendEmailDialog(int driver, TDateTime bday, int book, const QString &text, TDateTime timeR);

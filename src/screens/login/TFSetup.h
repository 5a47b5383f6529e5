#pragma once
// The workstation set-up: the server address and the two port numbers, stored
// under the workstation key of the registry root chosen at start-up, where the
// start-up reads them.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TFSetup(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLineEdit *ServerAddress;
    QLineEdit *FIPMPort;
    QLineEdit *QivPPort;
    QPushButton *Button1;   // "&Ok"
    QPushButton *Button2;   // "&Cancel"

    // The dialog open in ShowSetup, or null (tests drive it).
    static TFSetup *Current;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Button1Click();
};

// Opens the set-up dialog modally and releases it.
void ShowSetup();

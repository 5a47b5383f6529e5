#pragma once
// "Mobile Information": a driver's contact data beside the status report his
// device sent in answer to a status query ("Unit Status: ...").
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TdriverDetails;

class TFMobileInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TFMobileInfo(QWidget *parent = nullptr);

    const TdriverDetails *dd = nullptr;
    QString str;
    // Set when one of the buttons (or Enter, Escape) closed it.
    bool answered = false;

    void FormShow();

    QLabel *DriverNumber = nullptr, *DriverName = nullptr, *DriverMobile = nullptr, *DriverPhone = nullptr,
           *DriverEmail = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *ClearInfo = nullptr, *CancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The driver of number drno (> 0), else the one displayText names (as a
// display number first, then as a driver number); null when none.
const TdriverDetails *MobileInfoDriver(int drno, const QString &displayText);
// The modal window; true when closed with a button, false when closed by its
// frame or when no driver was found (nothing shown then).
bool ShowMobileInfo(int drno, const QString &displayText, const QString &status);

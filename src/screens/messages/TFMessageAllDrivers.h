#pragma once
// "Message All Drivers": one text to many drivers, to their devices (one
// `broadcastmessage`) or as SMS (one `sms` element each). The tick list holds
// the roster's drivers of this console's channels, or of every channel.
#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDriverMessageMemo;
class TdriverDetails;

class TFMessageAllDrivers : public QDialog
{
    Q_OBJECT
public:
    explicit TFMessageAllDrivers(QWidget *parent = nullptr);

    bool all = false;

    void FormShow();
    void ListDrivers();
    void Button1Click();  // "&Send"
    void Button4Click();  // "&Send as SMS"
    void Button3Click();  // "Deselect All" / "Select All"
    void Button5Click();  // "Select All"

    // A driver's row text and whether it starts ticked; false when the
    // driver is not listed at all (before the channel rule).
    static bool HasDevice(const TdriverDetails &d);
    static QString RowText(const TdriverDetails &d, bool &ticked);

    QList<QLabel *> FMsg;
    QListWidget *DriverList = nullptr;
    QListWidget *companyList = nullptr;
    QLabel *companyCaption = nullptr;
    TDriverMessageMemo *DriverMessage = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr, *Button6 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

void ShowMessageAllDrivers(QPoint at, bool all);

#pragma once
// The driver suburb dialog: where a driver became vacant (with the time),
// is heading or is to hold, sent to the server on OK; or, in pick mode, a
// suburb only handed back to the caller. Suburb names are chosen with the
// suburb search pop-up under the edit.
#include "screens/suburbs/TSuburbPickDialog.h"

class QLabel;
class QPushButton;
class TDialogFields;
class TdriverDetails;

class TFSetSuburb : public TSuburbPickDialog {
    Q_OBJECT
public:
    enum Mode { Clear = 1, Heading = 2, Hold = 3 };
    TFSetSuburb(int drno, const TdriverDetails &dd, int mode, const QString &heading, bool dontsend,
                QWidget *parent = nullptr);
    ~TFSetSuburb() override;

    // Fills the entries of the screen register.
    static void Register();

    QLabel *HeadingLabel = nullptr;
    QLabel *TimeLabel = nullptr;
    QLineEdit *ClearTime = nullptr;
    QLabel *SuburbLabel = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    int drno = 0;
    bool dontsend = false;
    int setClear = 1;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OpenSearch();
    bool SuburbExit();
    bool TimeExit();
    void OkClick();
    TDialogFields *fields = nullptr;
};

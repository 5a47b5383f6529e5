#pragma once
// The driver suburb dialog: where a driver became vacant (with the time),
// is heading or is to hold, sent to the server on OK; or, in pick mode, a
// suburb only handed back to the caller. Suburb names are chosen with the
// suburb search pop-up under the edit.
#include "core/Suburbs.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TDialogFields;
class TFSuburbSearch;
class TdriverDetails;

class TFSetSuburb : public QDialog {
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
    QLineEdit *SuburbName = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPointer<TFSuburbSearch> subsearch;
    TSuburbPtr selected;
    int drno = 0;
    bool dontsend = false;
    int setClear = 1;
    bool processExits = false;
    // The screen point the dialog opens at (null: where it stands).
    QPoint place;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OpenSearch();
    void ReleaseSearch();
    bool SuburbExit();
    bool TimeExit();
    void OkClick();
    TDialogFields *fields = nullptr;
    bool shown = false;
};

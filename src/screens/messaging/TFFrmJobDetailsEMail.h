#pragma once
// The "E-Mail Job Details" dialog: the server sends a job's details to one
// address: one of the job's, the despatcher's own, the driver's or the
// despatch office's. Each of the three buttons sends ("send").
#include "core/DateHelpers.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class TFFrmJobDetailsEMail : public QDialog
{
    Q_OBJECT
public:
    TFFrmJobDetailsEMail(const QString &driverEmail, QWidget *parent = nullptr);

    QComboBox *email = nullptr;
    QLabel *driverEMailLbl = nullptr;
    QLabel *driverEmail = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *despatchEmail = nullptr;
    QPushButton *despatchBtn = nullptr;
    QPushButton *driverBtn = nullptr;
    QPushButton *Button1 = nullptr;   // &Send
    QPushButton *Button2 = nullptr;   // &Cancel

    // Left at x; top at y, lifted to the screen's bottom (done when shown).
    void PlaceAt(int x, int y);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString dremail;
    int left_ = 0;
    int top_ = 0;
    bool place_ = false;
};

// Opens the dialog for a job, placed at (left, top); on OK the server is asked
// to send the job's details to the chosen address.
void EmailJobDetails(int left, int top, int book, TDateTime bday, int driver);

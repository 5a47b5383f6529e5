#pragma once
// The small job dialogs that change one value of a job: a "Job Details" panel
// on the left (job number, customer, service code, optionally the current
// vehicle, pick-up and delivery suburbs), a heading and one box on the right,
// "&Ok" (default: Enter presses it) and "&Cancel" (Escape). OK hands the text
// to the dialog's command; a command that fails says so with the server's
// reason and keeps the dialog open.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TJobValueDialog : public QDialog
{
    Q_OBJECT
public:
    struct Config {
        QString caption;
        QString heading;
        QString boxLabel;
        int maxLength = 0;
        bool currentVehicle = false;   // the "Current Vehicle :" row
        QSize client;
        bool theme = true;
        QString failure;               // shown with the command's reason
    };
    TJobValueDialog(const Config &config, QWidget *parent = nullptr);

    QLabel *JobNumber = nullptr;
    QLabel *CustomerName = nullptr;
    QLabel *ServiceCode = nullptr;
    QLabel *CurrentVehicleCode = nullptr;   // null without the row
    QLabel *PickupSuburb = nullptr;
    QLabel *DeliverySuburb = nullptr;
    QLabel *Heading = nullptr;
    QLineEdit *Value = nullptr;
    QPushButton *Button1 = nullptr;   // "&Ok"
    QPushButton *Button2 = nullptr;   // "&Cancel"

    // The command OK runs with the box's text; false keeps the dialog open.
    std::function<bool(const QString &)> apply;

    // Left edge at pt's X; top at pt's Y, lifted so that the bottom edge stays
    // on the screen of that point (done when the dialog shows, at its final
    // size).
    void PlaceAt(QPoint pt);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void place();
    std::optional<QPoint> placeAt_;
    void okClick();
    QString failure_;
};

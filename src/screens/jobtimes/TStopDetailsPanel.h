#pragma once
// The job panel on the left of the small time, reason and proof-of-delivery
// dialogs: a heading ("Stop Details" or "Job Details"), the job number and
// date, optionally the stop number, and one or two stop addresses (suburb
// and address, the address word-wrapped). The dialogs fill the value labels.
#include <QFrame>

class QLabel;

class TStopDetailsPanel : public QFrame
{
    Q_OBJECT
public:
    struct Layout {
        QString title = QStringLiteral("Stop Details");
        QString stopHeading = QStringLiteral("Stop Address");
        bool stopNumber = false;
        // A second address block under this heading (empty: none).
        QString deliveryHeading;
    };
    TStopDetailsPanel(const Layout &layout, QWidget *parent);

    QLabel *JobNumber = nullptr;
    QLabel *JobDate = nullptr;
    QLabel *StopNumber = nullptr;       // null without the stop number
    QLabel *SuburbName = nullptr;
    QLabel *AddressDetails = nullptr;
    QLabel *DSuburbName = nullptr;      // null without a second address
    QLabel *DAddressDetails = nullptr;

    // Empties every value label.
    void clearValues();
    // Shows an address whose lines are separated by CR, LF or both.
    static void SetAddress(QLabel *label, const QString &text);
    // At least 230 wide, wider where a value needs it (a long suburb): a
    // fixed minimum would hold the panel at 230 and cut the value.
    QSize minimumSizeHint() const override;
};

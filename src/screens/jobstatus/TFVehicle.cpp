/*
 * Sets up the shared job value dialog for changing the vehicle code of a row. VehicleConfig
 * supplies its texts, size and length limit, while ChangeVehicleType fills the labels and hands
 * over the function that passes the entered code to DCSetVehicle.
 */
#include "screens/jobstatus/TFVehicle.h"

#include "commands/DespatchCommands.h"
#include "model/TListJob.h"
#include "shell/TFQivDespatch.h"

#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

namespace {

TJobValueDialog::Config VehicleConfig()
{
    TJobValueDialog::Config c;
    c.caption = QStringLiteral("Vehicle Type");
    c.heading = QStringLiteral("Change Vehicle Type");
    c.boxLabel = QStringLiteral("Vehicle Code");
    c.maxLength = 10;
    c.currentVehicle = true;
    c.client = QSize(424, 157);
    c.failure = QStringLiteral("Failed to change the vehicle type");
    return c;
}

} // namespace

TFVehicle::TFVehicle(QWidget *parent) : TJobValueDialog(VehicleConfig(), parent)
{
    setObjectName(QStringLiteral("FVehicle"));
    // A second name for the base's own box, not another widget.
    VehicleCode = Value;
    VehicleCode->setObjectName(QStringLiteral("VehicleCode"));
}

void TFVehicle::showEvent(QShowEvent *event)
{
    TJobValueDialog::showEvent(event);
    if (!event->spontaneous()) {
        VehicleCode->clear();
        VehicleCode->setFocus();
    }
}

void ChangeVehicleType(QPoint pt, TListJob *row)
{
    if (!row)
        return;
    // The labels and the apply function use this one copy, shared so that it lives as long as the
    // function does. The list may replace its row meanwhile without affecting the dialog.
    auto copy = std::make_shared<TListJob>();
    copy->Assign(*row);
    TFVehicle form(FQivDespatch);
    form.JobNumber->setText(QString::number(copy->book));
    form.CustomerName->setText(copy->CustName);
    form.ServiceCode->setText(copy->rate);
    form.CurrentVehicleCode->setText(copy->vehicle);
    form.PickupSuburb->setText(copy->fromsub);
    form.DeliverySuburb->setText(copy->tosub);
    form.apply = [copy](const QString &text) { return DCSetVehicle(copy.get(), text); };
    form.PlaceAt(pt);
    form.exec();
}

#pragma once
// The "Vehicle Type" dialog: sets the vehicle code (at most 10 characters) a
// job list row requires; the code box starts empty every time.
#include "screens/jobstatus/TJobValueDialog.h"

#include <QPoint>

class TListJob;

class TFVehicle : public TJobValueDialog
{
    Q_OBJECT
public:
    explicit TFVehicle(QWidget *parent = nullptr);
    QLineEdit *VehicleCode = nullptr;   // the box

protected:
    void showEvent(QShowEvent *event) override;
};

// Changes the vehicle type of a row (a copy taken now); nothing without a row.
void ChangeVehicleType(QPoint pt, TListJob *row);

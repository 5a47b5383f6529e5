#pragma once
// The rows and texts of the driver hours window, free of widgets: which
// drivers have started work, their names, today's first pick-up and last
// delivery, the "Hours" and "Available Work Hours" texts and the hours bar.
#include "core/DateHelpers.h"

#include <QList>
#include <QString>

#include <vector>

class TdriverDetails;

struct TDriverHours {
    TdriverDetails *dr = nullptr;
    TDateTime start = 0;
    QString name;
    TDateTime firstPUTime = 0;
    TDateTime lastDelTime = 0;
};

enum class THoursSort { DriverNumber = 0, DriverName = 1, HoursWorked = 2 };

struct THoursBuild {
    // One tick per vehicle type of VehicleTypeList (the blank last one
    // included); every type ticked lets every driver through.
    QList<bool> selectedVehicle;
    THoursSort sort = THoursSort::DriverNumber;
    bool pickupAndDelivery = false; // PrefAddPickupAndDeliveryToDriverHours
};

// "%s (%s)": the first 20 characters of the name and the despatch number (the
// driver number when despnono is below 1).
QString DriverHoursName(const TdriverDetails &d);
// Rebuilds the rows under GlobalsLock (held by a scoped guard for the walk).
std::vector<TDriverHours> RecalcDriverHours(const THoursBuild &b, TDateTime localNow);
// Whole minutes from start to now; less the breaks when minusBreaks.
int WorkedMinutes(TDateTime start, TDateTime now, int breakMins, bool minusBreaks);
// The "Hours" text.
QString DriverHoursText(const TDriverHours &row, TDateTime now, bool minusBreaks);
// The "Available Work Hours" text: maxHours x 60 less the worked minutes.
QString AvailableHoursText(int maxHours, int workedMins);
// The bar's length for the worked minutes (breaks never deducted).
int HoursBarLength(int cellWidth, int workedMins, int maxHours);
// The bar turns red past the warning hours.
bool HoursBarWarn(int workedMins, int warnHours);

#pragma once
// The driver details window's "GPS History" page: one day of a driver's GPS
// fixes with their stops, the day's and the selection's distances, street
// addresses looked up for the selected rows, the trail map of the selection
// and the driver audit export.
#include "screens/driverdetails/DriverHistoryRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TDriverDetailsHost;
struct TAuditRow;

// A point of the trail map.
struct TLocation {
    double lat = 0, lon = 0;
    int speed = 0;
    int direction = 0;
    TDateTime stamp = 0;
    int limit = 0;
    QString desc;
};
// The trail map's entry: driver, day, caption and the selected points in time order.
using ShowDriverSnailRoutine =
    std::function<void(int drno, TDateTime date, const QString &caption, std::vector<TLocation> points)>;
extern ShowDriverSnailRoutine ShowDriverSnail;

class TFDriverGPSPage : public QWidget
{
    Q_OBJECT
public:
    enum TColumn { gcTime, gcLat, gcLong, gcSpeed, gcHeading, gcLimit, gcDetails };
    explicit TFDriverGPSPage(TDriverDetailsHost *host);

    void LMDSpeedButton5Click();   // "&GPS History"
    void GPSDateChange(bool load);
    void GPSMinsChange();
    void GPSCalculateSelectedTravel();
    void QueryLocationDetailsClick();
    void Button19Click();          // Select All
    void Button12Click();          // Show On Map
    void ExportExcelClick();

    const std::vector<TGPSFix> &Fixes() const { return fixes; }
    std::vector<TAuditRow> SelectedAuditRows() const;
    // The first selected row and the length of the unbroken block from it; -1 when none.
    int FirstSelectedBlock(int *count) const;

    QDateEdit *GPSDate = nullptr;
    QPushButton *SpeedButton1 = nullptr, *QueryLocationDetails = nullptr, *Button19 = nullptr,
                *ExportExcel = nullptr, *Button12 = nullptr;
    QLabel *LOCATIONSTATUS = nullptr, *DistanceTraveled = nullptr, *SelectedTravelledlbl = nullptr,
           *SelectedTravelled = nullptr;
    QTreeWidget *GPSView = nullptr;
    QSpinBox *GPSMins = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Alive() const;
    void PaintStops();
    void LookUpByServer(int first, int count);
    void LookUpByWeb(int first, int count);

    // The window, or null once it has gone.
    TDriverDetailsHost *Host() const { return hostObject ? host : nullptr; }
    TDriverDetailsHost *host;
    QPointer<QObject> hostObject;
    std::vector<TGPSFix> fixes;   // one per row, in row order
    bool filling = false;
};

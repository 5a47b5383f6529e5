#pragma once
// The driver details window's "Driver Hours" page: the day chart of jobs, GPS
// stops and worked periods over the driver's hours records of one day, with
// adding and deleting records, totals, hourly pay and the rostered start.
// (Not the heading menu's hours window of every driver, src/screens/driverhours.)
#include "core/DateHelpers.h"
#include "core/Money.h"
#include "screens/driverdetails/DriverHistoryRules.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TDayChart;
class TDocketDateEdit;
class TDriverDetailsHost;
class TListJob;

// One hours record of the page.
struct TDriverHoursRecord {
    TDateTime start = 0;
    TDateTime finish = 0;   // 0 while the period is open
    QString rego;
    int dhBreak = 0;        // minutes
    int dhSig = 0;          // signature id; 0 for none
    Money pay;
    QString fault;
};

class TFDriverHoursPage : public QWidget
{
    Q_OBJECT
public:
    explicit TFDriverHoursPage(TDriverDetailsHost *host);

    // Tab button: today's server date, then the window's timer resets the page.
    void LMDSpeedButton6Click();
    void ResetDriverHours();
    void LoadDriverHoursTodaysJobs();
    void LoadDriverHoursJobs();
    void LoadDriverHoursGPSStops();
    void ShowStopTimes();
    void ShowAverageSpeed();
    void LoadDriverHours();
    void ShowDriverHoursTotal();
    void HoursAddClick();
    void HoursDeleteClick();
    void HoursGPSStopTimeChange();
    void ListView1Click();
    void ListView2Click();
    void HoursDateChange();
    bool Edit3Exit();

    QDate Day() const;
    void SetDay(const QDate &day);
    const std::vector<TGPSFix> &Fixes() const { return gpsList; }
    const std::vector<TDriverHoursRecord> &Records() const { return records; }

    TDocketDateEdit *HoursDate = nullptr;
    QPushButton *SpeedButton3 = nullptr, *HoursAdd = nullptr, *HoursDelete = nullptr;
    TDayChart *ListView1 = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QLineEdit *dhStart = nullptr, *dhFinish = nullptr, *dhRego = nullptr, *dhBreak = nullptr, *bStart = nullptr,
              *bFinish = nullptr, *Edit3 = nullptr;
    QLabel *dhBreakLabel = nullptr, *Faults = nullptr, *Image1 = nullptr;
    QLabel *TotalJobs = nullptr, *TotalPay = nullptr, *TotalCharge = nullptr, *totalHourly = nullptr,
           *TotalTime = nullptr, *StartTime = nullptr, *FinishTime = nullptr, *TotalJobTime = nullptr;
    QSpinBox *HoursGPSStopTime = nullptr;

private:
    bool Alive() const;
    void AddChartRow(const QString &caption, const QStringList &texts, std::unique_ptr<TListJob> job);
    void AddJobRow(const TListJob &row);
    void EditStateChanged(int which);
    bool ReadTimeBox(QLineEdit *box, TDateTime *time, bool report);
    TDateTime OnDay(TDateTime time) const;
    void ShowSignature(int id);
    // True only when the server reports the times stored; otherwise `status`
    // is the reply's STATUS ("LOST" for no reply) and `reason` its reason,
    // and `taken` says of each record sent (two for a split day) whether the
    // server stored it.
    bool SendHoursAdd(TDateTime start, TDateTime finish, bool withFinish, TDateTime bS, TDateTime bF,
                      bool split, QString *status, QString *reason, QList<bool> *taken);

    // The window, or null once it has gone.
    TDriverDetailsHost *Host() const { return hostObject ? host : nullptr; }
    TDriverDetailsHost *host;
    QPointer<QObject> hostObject;
    std::vector<TGPSFix> gpsList;
    bool gpsLoaded = false;
    std::vector<TDriverHoursRecord> records;
    bool filling = false;
};

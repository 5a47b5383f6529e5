#pragma once
// "Route Optimisation": a batch of jobs and a chosen set of drivers sent to
// the despatch server to be optimised into manifests for several vehicles at
// once ("optimiseHubManifest" with multivehicle="true"). The window keeps
// copies of the jobs it was opened with and of the drivers on the
// despatcher's channels at opening; Enter moves a driver between the
// available and the selected grid. Nothing is optimised here: the answer is
// only "Manifest Success" or "Manifest failed". Each window is freed when
// closed.
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "screens/manifest/RouteJobGrid.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// One chosen driver.
struct TrouteDriver {
    TdriverDetails *dd = nullptr; // the entry of `drivers`
    int finishAt = 0;             // 0 "Starting location", 1 "Driver home", 2 "manual entry"; < 0 none
    QString finishSuburb;
};

// The index of a driver's state icon (0 silver, 1 light blue, 3 green,
// 4 red, 5 dark blue) from its log-on state and job counts.
int DriverStateIcon(const TdriverDetails *driver);
// The tray size text: "-" without dimensions, else "W W x L L x H H (m)".
QString DriverTrayText(const TdriverDetails &driver);
// The finish option texts.
QString FinishOptionText(int finishAt);

class TFRouteOptimisation;

// The available (three columns) or selected (five columns) driver grid.
class TRouteDriversModel : public QAbstractTableModel {
public:
    TRouteDriversModel(TFRouteOptimisation &window, bool selected, QObject *parent)
        : QAbstractTableModel(parent), m_window(window), m_selected(selected)
    {
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset();
    const TdriverDetails *DriverAt(int row) const;

private:
    TFRouteOptimisation &m_window;
    bool m_selected;
};

class TFRouteOptimisation : public QWidget {
    Q_OBJECT
public:
    explicit TFRouteOptimisation(QWidget *parent = nullptr);
    ~TFRouteOptimisation() override;

    // Opens a further window over copies of the rows; returns at once.
    static TFRouteOptimisation *ShowRouteOptimisation(const TRouteJobs &rows);

    TRouteJobs jobs;                                      // owned copies, in the given order
    std::vector<std::unique_ptr<TdriverDetails>> drivers; // owned copies
    QList<TdriverDetails *> driverDispList;               // shown in the available grid
    QList<TrouteDriver> selectedDrivers;                  // in the order picked

    void loadDrivers();
    void RefreshDriverDisplayList();
    void FormShow();

    // Event handlers.
    void DriverGridEnter();
    void selectedgridEnter();
    void selectedgridClick();
    void selectFinishSelect();
    void manualfinishEntryExit();
    void manifestTimeExit();
    void Button1Click(); // "Fix all Geocode"
    void Button3Click(); // "Optimise"
    void jobgridKeyPress(const QString &text);

    QTableView *jobgrid = nullptr;
    QPushButton *FixGeocode = nullptr;
    QComboBox *DriverZone = nullptr;
    QComboBox *VehicleType = nullptr;
    QTableView *DriverGrid = nullptr;
    QTableView *selectedgrid = nullptr;
    QDateEdit *ManifestDate = nullptr;
    QLineEdit *manifestTime = nullptr;
    QPlainTextEdit *ManifestDesc = nullptr;
    QPushButton *Optimise = nullptr;
    QComboBox *selectFinish = nullptr;
    QLineEdit *manualfinishEntry = nullptr;
    TRouteJobsModel *jobModel = nullptr;
    TRouteDriversModel *driverModel = nullptr;
    TRouteDriversModel *selectedModel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildLayout();
    // The grids' body and heading colours of the theme in force.
    void ThemeGrids();
    void PlaceOverCell(QWidget *control, int row, int column);
    int CurrentSelectedRow() const;
};

void RegisterRouteOptimisation();

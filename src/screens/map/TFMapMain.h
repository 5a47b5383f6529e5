#pragma once
// "Driver Map": the live map window. It shows the despatcher's drivers in
// status colours, the active jobs' pick-ups and deliveries, customer
// locations, drivers' homes and the vacant cars per rank, on a page served by
// its own local map page server; the job and driver push handling keep it
// live through ShellServices while it exists. One window at a time
// (FMapMain); Ctrl+M hides it, closing destroys it.
#include "core/DateHelpers.h"
#include "frames/mapbridge/TMapCommandQueue.h"
#include "frames/mapbridge/TMapPageServer.h"
#include "screens/map/MapMarkers.h"
#include "screens/map/MapPlotPasses.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;
class QWebEngineView;
class TdriverDetails;
class TListJob;
class TQivJob;
class TRankBoardModel;

class TFMapMain : public QWidget
{
public:
    explicit TFMapMain(QWidget *parent = nullptr);
    ~TFMapMain() override;

    // ---- Controls ----
    QFrame *Panel3 = nullptr;
    QToolButton *DisplayHideOptions = nullptr;
    QLineEdit *Edit1 = nullptr;   // street
    QLabel *Label2 = nullptr;     // the town's label (double click: control size)
    QLineEdit *Edit2 = nullptr;   // town
    QToolButton *SavedMap[5] = {};
    QCheckBox *showTraffic = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *browserVersion = nullptr;
    QLabel *gmapVersion = nullptr;
    QFrame *OptionsPanel = nullptr;
    QCheckBox *ShowAllDrivers = nullptr;
    QCheckBox *HideAllDrivers = nullptr;
    QCheckBox *HideLoggedOffDrivers = nullptr;
    QCheckBox *PlotJobs = nullptr;
    QCheckBox *PlotAllocated = nullptr;
    QCheckBox *PlotDeliveries = nullptr;
    QCheckBox *myJobsOnly = nullptr;
    QCheckBox *driversHomes = nullptr;
    QCheckBox *VacantCars = nullptr;
    QToolButton *showFailedAddresses = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QWebEngineView *EdgeBrowser1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QFrame *Panel2 = nullptr;
    QTableView *VacantList = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *vacantTimer = nullptr;
    QTimer *redDriverTimer = nullptr;

    // ---- The page bridge ----
    TMapPageServer &Bridge() { return *server; }
    QString PageUrl() const;
    bool usingEdge = true;
    // The browser was made by a warm-up ahead of the window.
    bool BrowserWarmed() const { return browserWarmed; }
    // A warm-up's first show of the window, off the screen, and its end
    // (hidden again, to be shown on the screen by its open). Until it is
    // opened the window reads and draws nothing of the day.
    void ShowWarm();
    void EndWarmShow();
    bool Warming() const { return warming; }
    // The window becomes the live map: its next show is its open.
    // (A window made ahead whose page server could not start tries again.)
    void EndWarming();

    // ---- State ----
    int pendingDriver = 0;
    int pendingJobNo = 0;
    int pendingJobDate = 0;
    int currentTool = 0;
    bool forcereload = false;
    int LastRedDriver = 0;          // driver number of the highlighted driver; 0: none
    TDateTime lastRedTime = 0;      // workstation clock
    TMapDots dots;
    std::vector<TVacantCar> vcList;
    TDateTime vcUpdated = 0;
    int lastJobStops = 0;
    bool pageLoaded = false;
    // The browser is loading the page: a full redraw waits until it has
    // loaded (the load asks for one), so nothing is drawn twice on it.
    bool pageLoading = false;
    bool redrawOnLoad = false;      // "Apply" reloaded the page: draw it all once it has loaded
    int optionsPanelWidth = 257;
    int optionsPanelHeight = 263;
    int VacantPanelHeight = 160;

    // ---- Operations other windows call ----
    void PlotJob(const TListJob &job);
    void UnPlotJob(const TListJob &job, bool unplotstops);
    // The same by the given options at the given server time (a pass over
    // every job plots by the options and time it started with).
    void PlotJob(const TListJob &job, const TPlotOptions &options, TDateTime serverNow);
    void UnPlotJob(const TListJob &job, bool unplotstops, const TPlotOptions &options);
    TPlotOptions PlotOptions() const;
    void SetDriverLocation(int drno, double drlat, double drlong, const QString &name, TDateTime lastUpdate,
                           bool vacant);
    void DeleteDriver(int drno);
    void CheckandPlot(TdriverDetails *dd);
    // False when nothing was done (centre asked while the window is hidden).
    bool MoveTo(double drlat, double drlong, TdriverDetails *dd, bool centerMap);
    void ShowJobOnMap(TQivJob *job);
    void LoadCustomersLocations();
    QString DriverColour(const TdriverDetails &dd);
    // The same at the given local and server times under the given rules (a
    // tick reads the clocks and the settings once for every driver).
    QString DriverColour(const TdriverDetails &dd, TDateTime localNow, TDateTime serverNow,
                         const TDriverColourRules &rules);

    // ---- Option handlers ----
    void ShowAllDriversClick(QObject *sender);
    void PlotJobsClick();
    void PlotDeliveriesClick();
    void myJobsOnlyClick();
    void ApplyImageSizeClick();
    void VacantCarsClick();
    void driversHomesClick();
    void showFailedAddressesClick();

    // ---- Window behaviour ----
    void Timer1Timer();
    // The timer's Timer1Timer, in a turn with room for it.
    void TimedRefresh();
    void redDriverTimerTimer();
    void ShowVacantCars();
    void SaveSavedView(int n);
    void LoadSavedView(int n);
    void AddressSearch();
    void Label2DblClick();
    void DisplayHideOptionsClick();
    void HideMap();
    void FirstPageLoaded();
    void ReloadedPageLoaded();
    void DrawOtherChannelsDrivers();
    void Queue(const QString &command);
    // While held, the page's commands gather here and go to the bridge's
    // queue together when the last hold ends (a pass over every job or
    // driver takes the bridge's lock once, not once a command).
    void HoldQueue() { ++queueHolds; }
    void ReleaseQueue();
    // The passes over every job the options ask for, in slices across turns
    // of the event loop.
    TMapPlotPasses &PlotPasses() { return *plotPasses; }

    // The bridge's posted events (main thread).
    void PageClicked(const QStringList &params);
    void ViewTaken(const TMapView &view);
    void Activity();
    int ActivityFlips() const { return activityFlips; }

    // Places a driver's home (comment, suburb, geocoder); false when it
    // could not be placed. `reachable`: false when the geocoder's answer was
    // not XML (the driver is then not counted as failed).
    bool PlaceHome(TdriverDetails &dd, bool &counted);
    // A geocoder look-up: true with a position.
    enum class GeoResult { Found, NotFound, NotXml };
    GeoResult Geocode(const QString &address, double &lat, double &lng);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void FormShow();
    // The panels as the first show leaves them.
    void FirstShowPanels();
    void FormClose();
    void DrawPickup(const TListJob &job, TDateTime serverNow);
    bool ShowsAllDrivers() const;
    void RedrawRosterDriver(int drno, bool useUpdated);
    QTableView *MakeVacantList();
    void UpdateVCGrid();
    void SetPageValues();
    // No longer the live map: the hooks are cleared and FMapMain is none.
    void Forget();

    std::unique_ptr<TMapPageServer> server;
    std::unique_ptr<TMapPlotPasses> plotPasses;
    int queueHolds = 0;
    TMapCommandQueue heldCommands;
    TRankBoardModel *vacantModel = nullptr;
    bool shownOnce = false;
    bool browserWarmed = false;
    // Made by a warm-up and not yet opened.
    bool warming = false;
    bool closing = false;
    // A refresh under way (its requests wait with the event loop running):
    // another asked for meanwhile runs after it, not inside it, and a tick
    // put off to a later turn is dropped once a refresh has run since.
    bool refreshing = false;
    bool refreshAgain = false;
    int refreshRuns = 0;
    QElapsedTimer lastDisplay;
    int activityFlips = 0;
};

extern TFMapMain *FMapMain;

// Creates the window when there is none, shows it and brings it to the front.
void ShowMapMain();
// Ctrl+M of the main window.
void ToggleLiveMap();
// Fills the live map's entries (program start).
void RegisterLiveMap();

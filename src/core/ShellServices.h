#pragma once
// Operations of the main window and the job list handler that lower layers
// call. The shell registers its functions here when it is built; until then
// every call does nothing and answers a neutral value, so the lower layers run
// (and are tested) without a main window.
#include <QList>
#include <QString>
#include <functional>

class TListJob;
class TQivJob;

class TShellServices {
public:
    // ---- Registration (filled by the shell / job list handler) ----
    std::function<bool()> onListReconnect;
    std::function<void()> onRefreshFrames;
    std::function<void()> onRefreshDriverStatus;
    std::function<void(int)> onRefreshAvailableDrivers;
    std::function<void()> onAfterDriversHaveLoaded;
    std::function<void()> onReserviceJobs;
    std::function<int()> onLastDriverCount;
    std::function<QList<int>()> onCurrentCompliance;
    // The live map window registers these while it exists; unset = no map.
    // The row is only read during the call; the map keeps a key, never the row.
    std::function<void(const TListJob &job)> onPlotJob;
    std::function<void(const TListJob &job, bool unplotstops)> onUnPlotJob;
    std::function<void(int drno, double drlat, double drlong, const QString &name, double lastUpdate,
                       bool vacant)> onSetDriverLocation;
    std::function<void(int drno)> onDeleteDriver;
    std::function<bool()> onShowAllDrivers; // the "Show not just my Drivers" box
    std::function<void()> onShowDespatcherCheckList;
    // The main window's driver operations (an allocation tells the frames).
    std::function<void(int drno)> onSendMessageToDriver;
    std::function<void(int drno)> onSelectDriver;
    // The main window's selected job as (book, day number); false when none.
    std::function<bool(int &book, int &bday)> onSelectedJob;
    // ---- Job details frame ----
    std::function<bool()> onJobModifyOpen;          // the job-modify dialog exists
    std::function<bool()> onVortaSetTimeOpen;       // the Vorta set-time dialog exists
    std::function<void(TQivJob *job)> onShowJobOnMap; // set while the live map window exists

    // ---- Calls ----
    // Re-creates the list-push links after a lost connection; false when the
    // despatcher cancelled, a reconnection is already running, or no shell.
    bool listReconnect() const { return onListReconnect ? onListReconnect() : false; }
    // Every work frame redraws with the current settings.
    void RefreshFrames() const { if (onRefreshFrames) onRefreshFrames(); }
    // Every work frame re-reads the drivers' status.
    void RefreshDriverStatus() const { if (onRefreshDriverStatus) onRefreshDriverStatus(); }
    // Every work frame refreshes its available drivers (nvisible: driver count).
    void RefreshAvailableDrivers(int nvisible) const
    {
        if (onRefreshAvailableDrivers)
            onRefreshAvailableDrivers(nvisible);
    }
    // The driver roster has loaded: subscribe the driver message and query lists.
    void AfterDriversHaveLoaded() const { if (onAfterDriversHaveLoaded) onAfterDriversHaveLoaded(); }
    // The job list handler re-evaluates every held job row.
    void ReserviceJobs() const { if (onReserviceJobs) onReserviceJobs(); }
    // Driver count of the last available-driver refresh; -1 when unknown.
    int lastDriverCount() const { return onLastDriverCount ? onLastDriverCount() : -1; }
    // Compliance codes the selected job requires; empty when none.
    QList<int> currentCompliance() const
    {
        return onCurrentCompliance ? onCurrentCompliance() : QList<int>();
    }

    // Draws or moves a driver's marker on the live map.
    void SetDriverLocation(int drno, double drlat, double drlong, const QString &name, double lastUpdate,
                           bool vacant) const
    {
        if (onSetDriverLocation)
            onSetDriverLocation(drno, drlat, drlong, name, lastUpdate, vacant);
    }
    // Removes a driver's marker from the live map.
    void DeleteDriver(int drno) const { if (onDeleteDriver) onDeleteDriver(drno); }
    // The live map shows every driver, not only those of my channels.
    bool ShowAllDrivers() const { return onShowAllDrivers ? onShowAllDrivers() : false; }
    // Whether the live map window exists.
    bool HasLiveMap() const
    {
        return bool(onPlotJob) || bool(onUnPlotJob) || bool(onSetDriverLocation) || bool(onDeleteDriver);
    }
    // Draws or redraws the job's marker on the live map (nothing without a map).
    void PlotJob(const TListJob &job) const { if (onPlotJob) onPlotJob(job); }
    // Removes the job's marker (unless unplotstops) and those of its later stops.
    void UnPlotJob(const TListJob &job, bool unplotstops) const
    {
        if (onUnPlotJob)
            onUnPlotJob(job, unplotstops);
    }
    // Shows the despatcher check list window (created on first use, not modal).
    void ShowDespatcherCheckList() const
    {
        if (onShowDespatcherCheckList)
            onShowDespatcherCheckList();
    }

    // Every hosted frame's send-message hook hears of the driver.
    void SendMessageToDriver(int drno) const
    {
        if (onSendMessageToDriver)
            onSendMessageToDriver(drno);
    }
    // Every hosted frame selects the driver.
    void SelectDriver(int drno) const
    {
        if (onSelectDriver)
            onSelectDriver(drno);
    }

    // The selected job's number and day number; false (both 0) when no job
    // is selected or there is no main window.
    bool SelectedJob(int &book, int &bday) const
    {
        book = 0;
        bday = 0;
        return onSelectedJob ? onSelectedJob(book, bday) && book > 0 : false;
    }

    // ---- Job details frame ----
    // A job-modify dialog or the Vorta set-time dialog is open: the job
    // details frame defers showing jobs meanwhile.
    bool JobModifyOpen() const { return onJobModifyOpen ? onJobModifyOpen() : false; }
    bool VortaSetTimeOpen() const { return onVortaSetTimeOpen ? onVortaSetTimeOpen() : false; }
    // Shows the job on the live map, or removes the shown job (null); nothing
    // without a live map.
    void ShowJobOnMap(TQivJob *job) const { if (onShowJobOnMap) onShowJobOnMap(job); }
    bool LiveMapShowsJobs() const { return bool(onShowJobOnMap); }
    // Forgets every registration (tests, shut-down).
    void clear() { *this = TShellServices(); }
};

// The one registry of shell operations.
inline TShellServices ShellServices;

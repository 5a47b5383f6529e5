#pragma once
// Entry routines of the dialogs and windows that other windows open. Each
// screen area registers its routines here when the program starts; until one
// is registered its call does nothing and answers as Cancel would, so a window
// can be built and tested without the screens it opens.
#include "core/DateHelpers.h"

#include <QPoint>
#include <QString>

#include <functional>

class TListJob;
class TQivJob;
class TQuery;
class TRadioChannel;

class TScreenServices {
public:
    // ---- Registration ----
    std::function<void()> onShowPreferences;
    std::function<bool()> onShowRankMaint;
    std::function<bool()> onShowServiceAreas;
    std::function<bool()> onShowZoneDef;
    std::function<void()> onShowZoneMap;
    std::function<bool()> onShowServAreaMapping;
    std::function<bool()> onShowZoneColourDef;

    // ---- Calls ----
    // The preferences dialog, modal.
    void ShowPreferences() const { if (onShowPreferences) onShowPreferences(); }
    // Rank maintenance ("ranks.xml"); true when closed with OK.
    bool ShowRankMaint() const { return onShowRankMaint ? onShowRankMaint() : false; }
    // Service-area names ("areanames.xml"); true when closed with OK.
    bool ShowServiceAreas() const { return onShowServiceAreas ? onShowServiceAreas() : false; }
    // Zone definitions ("zonenames.xml"); true when closed with OK.
    bool ShowZoneDef() const { return onShowZoneDef ? onShowZoneDef() : false; }
    // The zone-to-zone service-area table.
    void ShowZoneMap() const { if (onShowZoneMap) onShowZoneMap(); }
    // Service-area redirects ("servarearedirect.xml"); true when closed with OK.
    bool ShowServAreaMapping() const { return onShowServAreaMapping ? onShowServAreaMapping() : false; }
    // Colour zones ("zonecolours.xml"); true when closed with OK.
    bool ShowZoneColourDef() const { return onShowZoneColourDef ? onShowZoneColourDef() : false; }

    // ---- Completed work, stop-sequence and completed check windows ----
    std::function<void(TListJob *job)> onRecommendForJob;
    std::function<bool(TListJob *job)> onModifyListJob;
    std::function<int(QPoint pt, TListJob *job, int &splitPercent, bool &flag, const QString &proposedDriver,
                      int drno)>
        onAdvancedSplitDialog;
    std::function<bool(TListJob *job, TDateTime &fromTime, TDateTime &toTime, bool completion)> onShowSetTime;
    std::function<void(int x, int y, TQivJob *job, TQuery *query)> onShowQueryJob;
    std::function<void(int drno, QPoint pt, bool &flag)> onShowDirectDriver;
    std::function<void()> onShowCompletedCheck;

    // The recommendation window's current job (loaded when that window is open).
    void RecommendForJob(TListJob *job) const { if (onRecommendForJob) onRecommendForJob(job); }
    // The site's job-modify dialog for a list job; true when saved.
    bool ModifyListJob(TListJob *job) const { return onModifyListJob ? onModifyListJob(job) : false; }
    // The advanced split dialog at a screen point for the job and the driver
    // `drno` (shown as `proposedDriver`); it records the split itself and
    // returns `drno`, below 1 when cancelled. It never sets the percent.
    int AdvancedSplitDialog(QPoint pt, TListJob *job, int &splitPercent, bool &flag,
                            const QString &proposedDriver, int drno) const
    {
        return onAdvancedSplitDialog ? onAdvancedSplitDialog(pt, job, splitPercent, flag, proposedDriver, drno) : 0;
    }
    // The site's set-time dialog; true when it saved (fromTime/toTime set).
    bool ShowSetTime(TListJob *job, TDateTime &fromTime, TDateTime &toTime, bool completion) const
    {
        return onShowSetTime ? onShowSetTime(job, fromTime, toTime, completion) : false;
    }
    // The "Query Job" dialog for a copy of the job at a screen position; a
    // new query when `query` is null.
    void ShowQueryJob(int x, int y, TQivJob *job, TQuery *query) const
    {
        if (onShowQueryJob)
            onShowQueryJob(x, y, job, query);
    }
    // The direct-driver window for a driver at a screen point.
    void ShowDirectDriver(int drno, QPoint pt, bool &flag) const
    {
        if (onShowDirectDriver)
            onShowDirectDriver(drno, pt, flag);
    }
    // The "Completed Job Check" window (not modal, at most one).
    void ShowCompletedCheck() const { if (onShowCompletedCheck) onShowCompletedCheck(); }

    // ---- Heading menu and channel selection ----
    std::function<bool()> onShowChannelSelect;
    std::function<bool(const QString &, const TRadioChannel &)> onCheckChannelPassword;
    std::function<bool(int &, int &)> onBookNewJob;
    std::function<void()> onSearchJobs;
    std::function<void()> onShowManifestBuilder;
    std::function<void()> onShowManifestHistory;
    std::function<void()> onShowManifestBilling;
    std::function<void()> onShowGeneratePermanent;
    std::function<void()> onShowGeneratePermanents;
    std::function<void()> onShowDriverMods;
    std::function<void()> onShowDriverHours;
    std::function<void()> onShowDeviceAccess;
    std::function<void()> onShowPricingSummary;
    std::function<void()> onShowAddSignature;
    std::function<void()> onShowLastAllocated;
    std::function<void()> onShowMapMain;
    std::function<void()> onShowRecommendForm;
    std::function<void()> onShowLateJobs;
    std::function<void()> onShowGeofenceReport;
    std::function<void()> onShowGeofenceSetup;
    std::function<void()> onShowSetAdvanceTime;
    // The channel selection; true when closed with OK.
    bool ShowChannelSelect() const { return onShowChannelSelect ? onShowChannelSelect() : false; }
    // A channel's password check; true when it may be ticked.
    bool CheckChannelPassword(const QString &name, const TRadioChannel &channel) const
    {
        return onCheckChannelPassword ? onCheckChannelPassword(name, channel) : false;
    }
    // A new booking (book 0: blank); true when it closed with OK.
    bool BookNewJob(int &book, int &bday) const { return onBookNewJob ? onBookNewJob(book, bday) : false; }
    // The job search window.
    void SearchJobs() const { if (onSearchJobs) onSearchJobs(); }
    // The manifest builder.
    void ShowManifestBuilder() const { if (onShowManifestBuilder) onShowManifestBuilder(); }
    // The manifest history.
    void ShowManifestHistory() const { if (onShowManifestHistory) onShowManifestHistory(); }
    // The manifest billing.
    void ShowManifestBilling() const { if (onShowManifestBilling) onShowManifestBilling(); }
    // Generates one permanent job.
    void ShowGeneratePermanent() const { if (onShowGeneratePermanent) onShowGeneratePermanent(); }
    // Generates the permanent jobs of a chosen date.
    void ShowGeneratePermanents() const { if (onShowGeneratePermanents) onShowGeneratePermanents(); }
    // The driver modifications window.
    void ShowDriverMods() const { if (onShowDriverMods) onShowDriverMods(); }
    // The driver hours window.
    void ShowDriverHours() const { if (onShowDriverHours) onShowDriverHours(); }
    // The device access window ("Driver Devices").
    void ShowDeviceAccess() const { if (onShowDeviceAccess) onShowDeviceAccess(); }
    // The pricing summary window.
    void ShowPricingSummary() const { if (onShowPricingSummary) onShowPricingSummary(); }
    // The "Add Signature" dialog.
    void ShowAddSignature() const { if (onShowAddSignature) onShowAddSignature(); }
    // The "Last Allocated Jobs" window.
    void ShowLastAllocated() const { if (onShowLastAllocated) onShowLastAllocated(); }
    // The live map window.
    void ShowMapMain() const { if (onShowMapMain) onShowMapMain(); }
    // The recommendation window.
    void ShowRecommendForm() const { if (onShowRecommendForm) onShowRecommendForm(); }
    // The late jobs window.
    void ShowLateJobs() const { if (onShowLateJobs) onShowLateJobs(); }
    // The geofence report.
    void ShowGeofenceReport() const { if (onShowGeofenceReport) onShowGeofenceReport(); }
    // The geofence set-up window.
    void ShowGeofenceSetup() const { if (onShowGeofenceSetup) onShowGeofenceSetup(); }
    // The "Set advance time" dialog.
    void ShowSetAdvanceTime() const { if (onShowSetAdvanceTime) onShowSetAdvanceTime(); }

    // ---- Driver list frame ----
    // The split dialog: the driver to split or move the job to, 0 when
    // cancelled; percent and move are outputs.
    std::function<int(QPoint at, TListJob *job, int &percent, bool &move, const QString &driverName, int drno)>
        onSplitJobDialog;
    std::function<void(int drno)> onShowDriverDetails;
    std::function<void(int drno, const QString &text, int msgid)> onShowMessageDriver;
    std::function<void(QPoint at, int all)> onShowMessageAllDrivers;
    // Loads the driver into the recommendation window when it is open.
    std::function<void(int drno)> onRecommendForDriver;

    int SplitJobDialog(QPoint at, TListJob *job, int &percent, bool &move, const QString &driverName,
                       int drno) const
    {
        return onSplitJobDialog ? onSplitJobDialog(at, job, percent, move, driverName, drno) : 0;
    }
    void ShowDriverDetails(int drno) const { if (onShowDriverDetails) onShowDriverDetails(drno); }
    void ShowMessageDriver(int drno, const QString &text, int msgid) const
    {
        if (onShowMessageDriver)
            onShowMessageDriver(drno, text, msgid);
    }
    void ShowMessageAllDrivers(QPoint at, int all) const
    {
        if (onShowMessageAllDrivers)
            onShowMessageAllDrivers(at, all);
    }
    void RecommendForDriver(int drno) const { if (onRecommendForDriver) onRecommendForDriver(drno); }

    // ---- Vacant cars, recommendation, location and earnings ----
    // The "Set Driver: Clear Suburb" dialog at a screen point (nothing for a
    // number that names no driver).
    std::function<void(int drno, QPoint at)> onSetDriverClearSuburb;
    // The live map window moves to a position (unset while there is no map).
    std::function<void(double latitude, double longitude, int drno, bool centreMap)> onMapMoveTo;
    void SetDriverClearSuburb(int drno, QPoint at) const
    {
        if (onSetDriverClearSuburb)
            onSetDriverClearSuburb(drno, at);
    }
    void MapMoveTo(double latitude, double longitude, int drno, bool centreMap) const
    {
        if (onMapMoveTo)
            onMapMoveTo(latitude, longitude, drno, centreMap);
    }

    // Forgets every registration (tests, shut-down).
    void clear() { *this = TScreenServices(); }
};

// The one register of screen entry routines.
inline TScreenServices ScreenServices;

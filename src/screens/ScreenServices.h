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
    std::function<int(QPoint pt, TListJob *job, int &splitPercent, bool &flag, const QString &proposedDriver)>
        onAdvancedSplitDialog;
    std::function<bool(TListJob *job, TDateTime &fromTime, TDateTime &toTime, bool completion)> onShowSetTime;
    std::function<void(int x, int y, TQivJob *job, TQuery *query)> onShowQueryJob;
    std::function<void(int drno, QPoint pt, bool &flag)> onShowDirectDriver;
    std::function<void()> onShowCompletedCheck;

    // The recommendation window's current job (loaded when that window is open).
    void RecommendForJob(TListJob *job) const { if (onRecommendForJob) onRecommendForJob(job); }
    // The site's job-modify dialog for a list job; true when saved.
    bool ModifyListJob(TListJob *job) const { return onModifyListJob ? onModifyListJob(job) : false; }
    // The advanced split dialog at a screen point; the chosen driver, below 1
    // when cancelled.
    int AdvancedSplitDialog(QPoint pt, TListJob *job, int &splitPercent, bool &flag,
                            const QString &proposedDriver) const
    {
        return onAdvancedSplitDialog ? onAdvancedSplitDialog(pt, job, splitPercent, flag, proposedDriver) : 0;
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

    // ---- Job details actions and the job search ----
    std::function<bool(TQivJob *job, bool fromCompleted)> onModifyLoadedJob;
    std::function<bool(TQivJob *job, TDateTime &fromTime, TDateTime &toTime, bool completion)> onShowSetTimeForJob;
    std::function<bool(int driver, const QString &phone, const QString &text, const QString &description, int book,
                       int bday)> onSendSmsDialog;
    std::function<bool(int driver, TDateTime bday, int book, const QString &text, TDateTime time)> onSendEmailDialog;
    std::function<int(QPoint pt, int book, TDateTime bday, int &percent, bool &move, const QString &driverName,
                      int driver)> onAdvancedSplitDialogByNumber;
    std::function<void(int book, TDateTime bday)> onShowAddSignatureForJob;
    std::function<void(TQivJob *job)> onEnterEventCode;
    std::function<bool(int x, int y, TQivJob *job, int &minutes, QString &reason)> onGetJobDelay;
    std::function<bool(int x, int y, TQivJob *job, int &minutes, QString &reason, TDateTime &newETD)> onGetNewETD;
    std::function<void(QPoint pt, TQivJob *job)> onEditDespatchNoteForJob;
    std::function<bool(int x, int y, TQivJob *job, QString &reason)> onGetCancelReason;
    std::function<bool(TQivJob *job)> onAdjustAuthorityToLeave;
    std::function<void(TQivJob *job)> onShowModifyStopTimes;
    std::function<void(int x, int y, int book, TDateTime bday, int driver)> onEmailJobDetails;
    std::function<void(int x, int y, int book, TDateTime date)> onShowQueryList;
    std::function<void(int book, TDateTime date)> onShowProjectInfo;
    std::function<void(int book, TDateTime date)> onShowProjectInfo2;
    std::function<void(TQivJob *job, bool quick)> onPrintJobLabel;
    std::function<void(TQivJob *job, bool quick)> onPrintJobLabelV2;

    // The site's job-modify dialog for a loaded job (worked on a copy); true when saved.
    bool ModifyLoadedJob(TQivJob *job, bool fromCompleted) const
    {
        return onModifyLoadedJob ? onModifyLoadedJob(job, fromCompleted) : false;
    }
    // The site's set-time dialog for a loaded job; true when it saved.
    bool ShowSetTimeForJob(TQivJob *job, TDateTime &fromTime, TDateTime &toTime, bool completion) const
    {
        return onShowSetTimeForJob ? onShowSetTimeForJob(job, fromTime, toTime, completion) : false;
    }
    // The SMS dialog; true when the message was sent.
    bool SendSmsDialog(int driver, const QString &phone, const QString &text, const QString &description, int book,
                       int bday) const
    {
        return onSendSmsDialog ? onSendSmsDialog(driver, phone, text, description, book, bday) : false;
    }
    // The e-mail dialog for the job's customer.
    bool SendEmailDialog(int driver, TDateTime bday, int book, const QString &text, TDateTime time) const
    {
        return onSendEmailDialog ? onSendEmailDialog(driver, bday, book, text, time) : false;
    }
    // The advanced split dialog for a job by number; the driver chosen, or 0.
    int AdvancedSplitDialogByNumber(QPoint pt, int book, TDateTime bday, int &percent, bool &move,
                                    const QString &driverName, int driver) const
    {
        return onAdvancedSplitDialogByNumber ? onAdvancedSplitDialogByNumber(pt, book, bday, percent, move,
                                                                             driverName, driver)
                                             : 0;
    }
    // The add-signature dialog for a job (it uploads by itself).
    void ShowAddSignatureForJob(int book, TDateTime bday) const
    {
        if (onShowAddSignatureForJob)
            onShowAddSignatureForJob(book, bday);
    }
    // The event code dialog (it sends its own requests).
    void EnterEventCode(TQivJob *job) const { if (onEnterEventCode) onEnterEventCode(job); }
    // The "Delay Job" dialog: true on OK with whole minutes and the reason.
    bool GetJobDelay(int x, int y, TQivJob *job, int &minutes, QString &reason) const
    {
        return job && onGetJobDelay ? onGetJobDelay(x, y, job, minutes, reason) : false;
    }
    // The "Change ETD Time" dialog: true on OK with minutes, reason and the new ETD.
    bool GetNewETD(int x, int y, TQivJob *job, int &minutes, QString &reason, TDateTime &newETD) const
    {
        return job && onGetNewETD ? onGetNewETD(x, y, job, minutes, reason, newETD) : false;
    }
    // The "Despatch Note" dialog (saves the note itself).
    void EditDespatchNoteForJob(QPoint pt, TQivJob *job) const
    {
        if (onEditDespatchNoteForJob)
            onEditDespatchNoteForJob(pt, job);
    }
    // The "Cancel Job" dialog: true on OK with the reason.
    bool GetCancelReason(int x, int y, TQivJob *job, QString &reason) const
    {
        return onGetCancelReason ? onGetCancelReason(x, y, job, reason) : false;
    }
    // The "Adjust Authority to Leave" dialog; true on OK.
    bool AdjustAuthorityToLeave(TQivJob *job) const
    {
        return onAdjustAuthorityToLeave ? onAdjustAuthorityToLeave(job) : false;
    }
    // The "Modify stop times" dialog.
    void ShowModifyStopTimes(TQivJob *job) const { if (onShowModifyStopTimes) onShowModifyStopTimes(job); }
    // The "E-Mail Job Details" dialog at a screen point.
    void EmailJobDetails(int x, int y, int book, TDateTime bday, int driver) const
    {
        if (onEmailJobDetails)
            onEmailJobDetails(x, y, book, bday, driver);
    }
    // The "Queries For Job" list.
    void ShowQueryList(int x, int y, int book, TDateTime date) const
    {
        if (onShowQueryList)
            onShowQueryList(x, y, book, date);
    }
    // The "Project Info" window, and the variant that offers to create a project.
    void ShowProjectInfo(int book, TDateTime date) const { if (onShowProjectInfo) onShowProjectInfo(book, date); }
    void ShowProjectInfo2(int book, TDateTime date) const { if (onShowProjectInfo2) onShowProjectInfo2(book, date); }
    // The job's address labels (quick: printed at once), first and second design.
    void PrintJobLabel(TQivJob *job, bool quick) const { if (onPrintJobLabel) onPrintJobLabel(job, quick); }
    void PrintJobLabelV2(TQivJob *job, bool quick) const { if (onPrintJobLabelV2) onPrintJobLabelV2(job, quick); }

    // Forgets every registration (tests, shut-down).
    void clear() { *this = TScreenServices(); }
};

// The one register of screen entry routines.
inline TScreenServices ScreenServices;

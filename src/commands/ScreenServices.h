#pragma once
// Entry routines of the dialogs and windows that other windows open. Each
// screen area registers its routines here when the program starts; until one
// is registered its call does nothing and answers as Cancel would, so a window
// can be built and tested without the screens it opens.
#include "core/DateHelpers.h"
#include "model/TAddress.h"
#include "model/TCubic.h"
#include "core/SharedRecords.h"

#include <QList>

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class TListJob;
class TNote;
class TStop;
class TdriverDetails;
class TQivJob;
class TQuery;
class TDriverQuery;
class TAsset;
class TRadioChannel;
class tman;
class tmanjob;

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
    std::function<bool(TListJob *job, bool fromCompletedWork, bool fromDocket)> onModifyListJob;
    std::function<int(QPoint pt, TListJob *job, int &splitPercent, bool &flag, const QString &proposedDriver,
                      int drno)>
        onAdvancedSplitDialog;
    std::function<bool(TListJob *job, TDateTime &fromTime, TDateTime &toTime, bool completion)> onShowSetTime;
    std::function<void(int x, int y, TQivJob *job, TQuery *query)> onShowQueryJob;
    std::function<int(int drno, const TDriverQuery *message, QPoint pt, bool &quickOnly)> onShowDirectDriver;
    std::function<void()> onShowCompletedCheck;

    // The recommendation window's current job (loaded when that window is open).
    void RecommendForJob(TListJob *job) const { if (onRecommendForJob) onRecommendForJob(job); }
    // The site's job-modify dialog for a list job; true when saved. The two
    // flags say the job comes from completed work or from a docket.
    bool ModifyListJob(TListJob *job, bool fromCompletedWork = false, bool fromDocket = false) const
    {
        return onModifyListJob ? onModifyListJob(job, fromCompletedWork, fromDocket) : false;
    }
    // The advanced split dialog at a screen point for the job and the driver
    // `drno` (shown as `proposedDriver`); it records the split itself and
    // returns `drno`, below 1 when cancelled. It never sets the percent.
    int AdvancedSplitDialog(QPoint pt, TListJob *job, int &splitPercent, bool &flag,
                            const QString &proposedDriver, int drno = 0) const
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
    // The direct-driver window for a driver at a screen point, answering a
    // driver message (or none): 0 cancelled, 1 sent, 2 delete the message,
    // 3 sent and delete; quickOnly false when the despatcher typed the text.
    int ShowDirectDriver(int drno, const TDriverQuery *message, QPoint pt, bool &quickOnly) const
    {
        return onShowDirectDriver ? onShowDirectDriver(drno, message, pt, quickOnly) : 0;
    }
    // The "Completed Job Check" window (not modal, at most one).
    void ShowCompletedCheck() const { if (onShowCompletedCheck) onShowCompletedCheck(); }

    // ---- Asset panel ----
    std::function<void(TAsset *asset, TDateTime date)> onShowJobAssetSearch;
    // The job asset search window for an asset's jobs of a day (0: every
    // day); not modal, at most one (a second call re-targets it).
    void ShowJobAssetSearch(TAsset *asset, TDateTime date) const
    {
        if (onShowJobAssetSearch && asset)
            onShowJobAssetSearch(asset, date);
    }

    // ---- Heading menu and channel selection ----
    std::function<bool()> onShowChannelSelect;
    std::function<bool(const QString &, const TRadioChannel &)> onCheckChannelPassword;
    std::function<bool(int &, int &)> onBookNewJob;
    std::function<bool(int &, int &)> onBookProjectJob;
    std::function<void()> onSearchJobs;
    std::function<void()> onShowManifestBuilder;
    std::function<void()> onShowManifestHistory;
    std::function<void()> onShowManifestBilling;
    std::function<void()> onShowGeneratePermanent;
    std::function<void()> onShowGeneratePermanents;
    std::function<void()> onShowDriverMods;
    std::function<void(const TListJob *row)> onShowDriverQuickSplit;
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
    // A new job copied from a project's job; true when booked (book, bday: the new job).
    bool BookProjectJob(int &book, int &bday) const
    {
        return onBookProjectJob ? onBookProjectJob(book, bday) : false;
    }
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
    // "Quick Split Job" for a job row with a driver (modal).
    void ShowDriverQuickSplit(const TListJob *row) const { if (onShowDriverQuickSplit) onShowDriverQuickSplit(row); }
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
    std::function<bool(TQivJob *job, bool fromCompletedWork, bool fromDocket)> onModifyLoadedJob;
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
    std::function<bool(int x, int y, const TListJob *row, QString &reason)> onGetCancelReasonForListJob;
    std::function<bool(TQivJob *job)> onAdjustAuthorityToLeave;
    std::function<void(TQivJob *job)> onShowModifyStopTimes;
    std::function<void(int x, int y, int book, TDateTime bday, int driver)> onEmailJobDetails;
    std::function<void(int x, int y, int book, TDateTime date)> onShowQueryList;
    std::function<void(int book, TDateTime date)> onShowProjectInfo;
    std::function<void(int book, TDateTime date)> onShowProjectInfo2;
    std::function<void(TQivJob *job, bool quick)> onPrintJobLabel;
    std::function<void(TQivJob *job, bool quick)> onPrintJobLabelV2;

    // The site's job-modify dialog for a loaded job (worked on a copy); true when saved.
    bool ModifyLoadedJob(TQivJob *job, bool fromCompletedWork = false, bool fromDocket = false) const
    {
        return onModifyLoadedJob ? onModifyLoadedJob(job, fromCompletedWork, fromDocket) : false;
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
    // The same dialog for a job-list row (its date the row's booking time).
    bool GetCancelReasonForListJob(int x, int y, const TListJob *row, QString &reason) const
    {
        return onGetCancelReasonForListJob ? onGetCancelReasonForListJob(x, y, row, reason) : false;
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
    // ---- Allocated work list (the unallocated list shares the vehicle, note,
    // ready-time, SMS, split and geocode entries) ----
    std::function<void(QPoint pt, TListJob *job)> onChangeVehicleType;
    std::function<void(QPoint pt, TListJob *job)> onEditDespatchNote;
    std::function<void(int x, int y, TListJob *job)> onChangeReadyTimeV2;
    std::function<bool(TdriverDetails *driver, QPoint pt)> onChangeVehicleInfo;
    std::function<bool(int x, int y, TListJob *job, int &futile, QString &reason)> onGetFutileReason;
    std::function<bool(TListJob *job, int leg, TDateTime &time, QString &name)> onGetPodDetails;
    std::function<bool(TListJob *job, int leg, TDateTime &time, QString &name)> onGetPodReference;
    std::function<void(TListJob *job, int leg, TDateTime time, const QString &name)> onRaisePodQuery;
    std::function<int(QPoint pt, TListJob *job, int &percent, bool &move, const QString &driverText, int drno)>
        onSplitJobDialog;
    std::function<void(int drno)> onShowDriverDetails;
    std::function<bool(int drno, const QString &text, int photoId)> onShowMessageDriver;
    std::function<void(int drno, int x, int y)> onSetDriverClearSuburb;
    std::function<void(int drno, int x, int y)> onSetDriverHoldSuburb;
    std::function<void(TListJob *job)> onShowGeocodeAddress;
    // Set while the live map window exists; false when it is hidden.
    std::function<bool(double lat, double lng, TdriverDetails *driver, bool centre)> onMapMoveTo;
    // The vehicle-type dialog at a screen point; it saves the vehicle itself.
    void ChangeVehicleType(QPoint pt, TListJob *job) const { if (onChangeVehicleType) onChangeVehicleType(pt, job); }
    // The despatch-note dialog at a screen point; it saves the note itself.
    void EditDespatchNote(QPoint pt, TListJob *job) const { if (onEditDespatchNote) onEditDespatchNote(pt, job); }
    // "Change Ready Time" at a screen point; nothing for no job.
    void ChangeReadyTimeV2(int x, int y, TListJob *job) const
    {
        if (onChangeReadyTimeV2 && job)
            onChangeReadyTimeV2(x, y, job);
    }
    // A driver's vehicle details; true on OK.
    bool ChangeVehicleInfo(TdriverDetails *driver, QPoint pt) const
    {
        return onChangeVehicleInfo ? onChangeVehicleInfo(driver, pt) : false;
    }
    // "Futile Reason" at a point; true on OK with the number and reason.
    bool GetFutileReason(int x, int y, TListJob *job, int &futile, QString &reason) const
    {
        return onGetFutileReason && job ? onGetFutileReason(x, y, job, futile, reason) : false;
    }
    // "Set POD" for a leg; true on OK with the time and name.
    bool GetPodDetails(TListJob *job, int leg, TDateTime &time, QString &name) const
    {
        return onGetPodDetails ? onGetPodDetails(job, leg, time, name) : false;
    }
    // The same dialog as "Customer Reference Info".
    bool GetPodReference(TListJob *job, int leg, TDateTime &time, QString &name) const
    {
        return onGetPodReference ? onGetPodReference(job, leg, time, name) : false;
    }
    // Raises "POD Taken, please notify customer".
    void RaisePodQuery(TListJob *job, int leg, TDateTime time, const QString &name) const
    {
        if (onRaisePodQuery)
            onRaisePodQuery(job, leg, time, name);
    }
    // The "Split Job" dialog; the driver to split with or move to, 0 when
    // cancelled or when its multiple-driver page assigned the drivers itself.
    int SplitJobDialog(QPoint pt, TListJob *job, int &percent, bool &move, const QString &driverText,
                       int drno = 0) const
    {
        return onSplitJobDialog ? onSplitJobDialog(pt, job, percent, move, driverText, drno) : 0;
    }
    // The driver details window.
    void ShowDriverDetails(int drno) const { if (onShowDriverDetails) onShowDriverDetails(drno); }
    // The modal message-one-driver dialog, answering a text (with the photo
    // of that server file id, 0 for none); true when the answered text is to
    // be deleted ("S&end && Del" or "&Delete").
    bool ShowMessageDriver(int drno, const QString &text, int photoId) const
    {
        return onShowMessageDriver ? onShowMessageDriver(drno, text, photoId) : false;
    }
    // The set-suburb dialog in clear-suburb or hold-suburb mode.
    void SetDriverClearSuburb(int drno, int x, int y) const
    {
        if (onSetDriverClearSuburb)
            onSetDriverClearSuburb(drno, x, y);
    }
    void SetDriverHoldSuburb(int drno, int x, int y) const
    {
        if (onSetDriverHoldSuburb)
            onSetDriverHoldSuburb(drno, x, y);
    }
    // The geocode-address dialog of a job's stops.
    void ShowGeocodeAddress(TListJob *job) const { if (onShowGeocodeAddress) onShowGeocodeAddress(job); }
    // Centres the live map on a point; false when there is no visible map.
    bool MapMoveTo(double lat, double lng, TdriverDetails *driver, bool centre) const
    {
        return onMapMoveTo ? onMapMoveTo(lat, lng, driver, centre) : false;
    }

    // ---- All-allocated list, printing and manifests of the allocated lists ----
    std::function<void(const QString &drname, const QString &drno, const std::vector<const TListJob *> &jobs,
                       bool barcodes)>
        onPrintDriverManifest;
    std::function<void(const QString &drname, const QString &drno, const std::vector<const TListJob *> &jobs)>
        onPrintDGManifest;
    std::function<void(const std::vector<const TListJob *> &jobs, bool perPiece)> onPrintDriverJobLabels;
    // The driver manifest of the jobs (print preview).
    void PrintDriverManifest(const QString &drname, const QString &drno, const std::vector<const TListJob *> &jobs,
                             bool barcodes) const
    {
        if (onPrintDriverManifest)
            onPrintDriverManifest(drname, drno, jobs, barcodes);
    }
    // The dangerous-goods summary of the jobs (asks the server for the lines).
    void PrintDGManifest(const QString &drname, const QString &drno, const std::vector<const TListJob *> &jobs) const
    {
        if (onPrintDGManifest)
            onPrintDGManifest(drname, drno, jobs);
    }
    // The driver job labels, one per job or one per piece.
    void PrintDriverJobLabels(const std::vector<const TListJob *> &jobs, bool perPiece) const
    {
        if (onPrintDriverJobLabels)
            onPrintDriverJobLabels(jobs, perPiece);
    }

    std::function<void(tman &manifest, TdriverDetails *driver)> onShowManifestRouting;
    std::function<void(int drno)> onShowRunsheetMap;
    // The modal "Allocated Manifest Creation" window of a manifest and its driver.
    void ShowManifestRouting(tman &manifest, TdriverDetails *driver) const
    {
        if (onShowManifestRouting)
            onShowManifestRouting(manifest, driver);
    }
    // The run-sheet map window of a driver.
    void ShowRunsheetMap(int drno) const { if (onShowRunsheetMap) onShowRunsheetMap(drno); }

    // ---- The printed manifest (a driver's run sheet) ----
    // The rows in print order, manno, manDate, description, start and finish
    // suburb texts, driver (0 none), start and finish suburb numbers, note.
    using TPrintManifestEntry = std::function<void(
        const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate, const QString &description,
        const QString &startText, const QString &finishText, int driver, int startSuburb, int finishSuburb,
        const QString &note)>;
    TPrintManifestEntry onPrintBuilderManifest;
    TPrintManifestEntry onPrintHistoryManifest;
    // The builder's rows may hold manifest stops between the jobs.
    void PrintBuilderManifest(const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate,
                              const QString &description, const QString &startText, const QString &finishText,
                              int driver, int startSuburb, int finishSuburb, const QString &note) const
    {
        if (onPrintBuilderManifest)
            onPrintBuilderManifest(rows, manno, manDate, description, startText, finishText, driver, startSuburb,
                                   finishSuburb, note);
    }
    // Every history row prints as a job.
    void PrintHistoryManifest(const QList<std::shared_ptr<TListJob>> &rows, int manno, int manDate,
                              const QString &description, const QString &startText, const QString &finishText,
                              int driver, int startSuburb, int finishSuburb, const QString &note) const
    {
        if (onPrintHistoryManifest)
            onPrintHistoryManifest(rows, manno, manDate, description, startText, finishText, driver, startSuburb,
                                   finishSuburb, note);
    }

    // ---- Driver list frame, vacant cars and recommendation ----
    std::function<void(QPoint at, int all)> onShowMessageAllDrivers;
    // Loads the driver into the recommendation window when it is open.
    std::function<void(int drno)> onRecommendForDriver;
    void ShowMessageAllDrivers(QPoint at, int all) const
    {
        if (onShowMessageAllDrivers)
            onShowMessageAllDrivers(at, all);
    }
    void RecommendForDriver(int drno) const { if (onRecommendForDriver) onRecommendForDriver(drno); }
    // ---- Look-ups of the job-modify dialogs ----
    std::function<bool(TQivJob *job, TStop *stop, int left, int top)> onPickStopSuburb;
    std::function<bool(QLineEdit *edit, QString &clno, QString &name, int key)> onSearchCustomer;
    std::function<std::optional<TAddress>(const QString &custcode)> onSearchFrequentAddress;
    std::function<bool(const std::vector<const TNote *> &notes, const QString &custcode, const QString &rate,
                       std::vector<TCubic> &lines, int &weight, int &pieces)>
        onShowCubicDimensions;
    std::function<TDateTime(int left, int top, TQivJob *job, QString &reason)> onChangeReadyTime;
    // The "Set Suburb" dialog for a stop at a screen point; true when a suburb
    // was picked (written into the stop).
    bool PickStopSuburb(TQivJob *job, TStop *stop, int left, int top) const
    {
        return onPickStopSuburb ? onPickStopSuburb(job, stop, left, top) : false;
    }
    // The customer search under an edit, opened by a key (117: by name); true
    // with the chosen code and name.
    bool SearchCustomer(QLineEdit *edit, QString &clno, QString &name, int key) const
    {
        return onSearchCustomer ? onSearchCustomer(edit, clno, name, key) : false;
    }
    // The frequent addresses of a customer; the chosen one, none when cancelled.
    std::optional<TAddress> SearchFrequentAddress(const QString &custcode) const
    {
        return onSearchFrequentAddress ? onSearchFrequentAddress(custcode) : std::nullopt;
    }
    // The cubic dimensions dialog; true on OK with the lines, weight and pieces.
    bool ShowCubicDimensions(const std::vector<const TNote *> &notes, const QString &custcode, const QString &rate,
                             std::vector<TCubic> &lines, int &weight, int &pieces) const
    {
        return onShowCubicDimensions ? onShowCubicDimensions(notes, custcode, rate, lines, weight, pieces) : false;
    }
    // The ready-time dialog of a job at a screen point; the new ready time, 0
    // when cancelled.
    TDateTime ChangeReadyTime(int left, int top, TQivJob *job, QString &reason) const
    {
        return onChangeReadyTime ? onChangeReadyTime(left, top, job, reason) : TDateTime(0);
    }

    // ---- Client copies of the job-modify dialog that the set-time entries open ----
    // (job number, job day as a day number, var from and to time, complete
    // job): true when saved; they do not set the times.
    std::function<bool(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob)>
        onShowSetTimeWyt;
    std::function<bool(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob)>
        onShowSetTimeDaro;
    std::function<bool(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob)>
        onShowSetTimeJov;
    std::function<bool(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob)>
        onShowSetTimeQuelm;
    bool ShowSetTimeWyt(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob) const
    {
        return onShowSetTimeWyt ? onShowSetTimeWyt(book, bday, fromTime, toTime, completeJob) : false;
    }
    bool ShowSetTimeDaro(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob) const
    {
        return onShowSetTimeDaro ? onShowSetTimeDaro(book, bday, fromTime, toTime, completeJob) : false;
    }
    bool ShowSetTimeJov(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob) const
    {
        return onShowSetTimeJov ? onShowSetTimeJov(book, bday, fromTime, toTime, completeJob) : false;
    }
    bool ShowSetTimeQuelm(int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob) const
    {
        return onShowSetTimeQuelm ? onShowSetTimeQuelm(book, bday, fromTime, toTime, completeJob) : false;
    }
    // ---- Driver details window ----
    std::function<void(int drno, int x, int y)> onSetDriverHeadingSuburb;
    std::function<bool(int checklistId, int drno, TDateTime date)> onShowDriverChecklist;
    // The set-suburb dialog in heading-to-suburb mode.
    void SetDriverHeadingSuburb(int drno, int x, int y) const
    {
        if (onSetDriverHeadingSuburb)
            onSetDriverHeadingSuburb(drno, x, y);
    }
    // The set-suburb dialog only picking a suburb for the driver (nothing is
    // sent): true with its name and code when one was chosen and OK closed it.
    std::function<bool(int drno, int x, int y, const QString &caption, QString &name, int &code)> onPickDriverSuburb;
    bool PickDriverSuburb(int drno, int x, int y, const QString &caption, QString &name, int &code) const
    {
        return onPickDriverSuburb ? onPickDriverSuburb(drno, x, y, caption, name, code) : false;
    }
    // The driver's filled-in check list ("View Checklist"); true when shown.
    bool ShowDriverChecklist(int checklistId, int drno, TDateTime date) const
    {
        return onShowDriverChecklist ? onShowDriverChecklist(checklistId, drno, date) : false;
    }
    // ---- Late jobs window ----
    std::function<void(QList<TJobFilter> &criteria, bool fromLateJobs)> onShowJobFilter;
    // The modal job filter editor on a criteria list, which it edits in place
    // (with fromLateJobs: the late-jobs templates); unset: the list stays.
    void ShowJobFilter(QList<TJobFilter> &criteria, bool fromLateJobs) const
    {
        if (onShowJobFilter)
            onShowJobFilter(criteria, fromLateJobs);
    }

    // ---- Printed documents: client and link labels, connotes, drop-box manifests ----
    std::function<void(TQivJob *job)> onPrintClientJobLabel;
    std::function<void(const std::vector<const TListJob *> &jobs)> onPrintClientJobListLabels;
    std::function<void(const std::vector<const TListJob *> &jobs, int manno, const QString &description,
                       const QString &driver)>
        onPrintClientManifestLabels;
    std::function<void(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                       const QString &driver)>
        onPrintClientHistoryLabels;
    std::function<void(const std::vector<const TListJob *> &jobs, int manno, const QString &description,
                       const QString &driver)>
        onPrintLinkLabels;
    std::function<void(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                       const QString &driver)>
        onPrintLinkHistoryLabels;
    std::function<void(int boxno, const std::vector<const TListJob *> &jobs, bool byCustomer, bool fromManifest)>
        onPrintConnotes;
    std::function<void(int boxno, const std::vector<const TListJob *> &jobs, bool byDate, const QString &depot)>
        onPrintDropBoxManifest;
    std::function<void(const QString &title, const std::vector<const TListJob *> &jobs)> onPrintDropBoxDGManifest;
    // The client label of one job (one label, previewed).
    void PrintClientJobLabel(TQivJob *job) const { if (onPrintClientJobLabel) onPrintClientJobLabel(job); }
    // Client labels of a plain job list, one per piece.
    void PrintClientJobListLabels(const std::vector<const TListJob *> &jobs) const
    {
        if (onPrintClientJobListLabels)
            onPrintClientJobListLabels(jobs);
    }
    // Client labels of a manifest's rows or of its history records.
    void PrintClientManifestLabels(const std::vector<const TListJob *> &jobs, int manno, const QString &description,
                                   const QString &driver) const
    {
        if (onPrintClientManifestLabels)
            onPrintClientManifestLabels(jobs, manno, description, driver);
    }
    void PrintClientHistoryLabels(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                                  const QString &driver) const
    {
        if (onPrintClientHistoryLabels)
            onPrintClientHistoryLabels(records, manno, description, driver);
    }
    // Link labels (QR code per piece) of a manifest's rows or history records.
    void PrintLinkLabels(const std::vector<const TListJob *> &jobs, int manno, const QString &description,
                         const QString &driver) const
    {
        if (onPrintLinkLabels)
            onPrintLinkLabels(jobs, manno, description, driver);
    }
    void PrintLinkHistoryLabels(const std::vector<const tmanjob *> &records, int manno, const QString &description,
                                const QString &driver) const
    {
        if (onPrintLinkHistoryLabels)
            onPrintLinkHistoryLabels(records, manno, description, driver);
    }
    // Connotes of drop-box jobs (boxno -1: all boxes) or of a manifest's jobs.
    void PrintConnotes(int boxno, const std::vector<const TListJob *> &jobs, bool byCustomer, bool fromManifest) const
    {
        if (onPrintConnotes)
            onPrintConnotes(boxno, jobs, byCustomer, fromManifest);
    }
    // The drop-box manifest (boxno -1: all boxes; depot empty unless one depot).
    void PrintDropBoxManifest(int boxno, const std::vector<const TListJob *> &jobs, bool byDate,
                              const QString &depot) const
    {
        if (onPrintDropBoxManifest)
            onPrintDropBoxManifest(boxno, jobs, byDate, depot);
    }
    // The dangerous-goods summary of the drop box's jobs.
    void PrintDropBoxDGManifest(const QString &title, const std::vector<const TListJob *> &jobs) const
    {
        if (onPrintDropBoxDGManifest)
            onPrintDropBoxDGManifest(title, jobs);
    }

    // ---- Driver messages ----
    // How the accept/reject dialog closed.
    enum TAcceptRejectAnswer { arClosed = 0, arAccepted = 1, arRejected = 2 };
    std::function<int(const TDriverQuery &message, QPoint pt, const QString &request)> onAnswerAcceptReject;
    std::function<bool(int drno, const QString &displayText, const QString &status)> onShowMobileInfo;
    // The accept/reject dialog for a driver's request at a screen point: how
    // it closed (arClosed when unset).
    int AnswerAcceptReject(const TDriverQuery &message, QPoint pt, const QString &request) const
    {
        return onAnswerAcceptReject ? onAnswerAcceptReject(message, pt, request) : arClosed;
    }
    // The same; true for Accept.
    bool ShowAcceptReject(const TDriverQuery &message, QPoint pt, const QString &request) const
    {
        return AnswerAcceptReject(message, pt, request) == arAccepted;
    }
    // The mobile information window of driver number `drno` (when > 0), else
    // of the driver `displayText` names (a display number, else a driver
    // number); true when closed with one of its buttons, false when closed
    // otherwise or when no such driver exists.
    bool ShowMobileInfo(int drno, const QString &displayText, const QString &status) const
    {
        return onShowMobileInfo ? onShowMobileInfo(drno, displayText, status) : false;
    }

    // ---- Run-sheet builder ----
    std::function<void()> onShowRunSheetBuilder;
    // The run-sheet builder (made on first use, then shown again).
    void ShowRunSheetBuilder() const { if (onShowRunSheetBuilder) onShowRunSheetBuilder(); }

    // ---- Calendar ----
    std::function<void()> onShowCalendar;
    // The despatch calendar (modal).
    void ShowCalendar() const { if (onShowCalendar) onShowCalendar(); }

    // ---- Driver modifications: the printed list ----
    std::function<void(const std::vector<TDrivMods> &rows)> onPreviewDriverMods;
    // The printed list of the modifications window's rows, in list order.
    void PreviewDriverMods(const std::vector<TDrivMods> &rows) const
    {
        if (onPreviewDriverMods)
            onPreviewDriverMods(rows);
    }
    std::function<void(const std::vector<TDrivMods> &rows)> onExportDriverMods;
    // The same rows saved as a CSV or a plain text file, as the despatcher
    // chooses.
    void ExportDriverMods(const std::vector<TDrivMods> &rows) const
    {
        if (onExportDriverMods)
            onExportDriverMods(rows);
    }

    // ---- Live queries ----
    // The query handler dialog for a copy of a query (x, y: the calling
    // list's screen position).
    std::function<void(int x, int y, const TQuery &query)> onShowQueryHandler;
    // "Notify Customer of Extra Charges" for a reminder query; true when
    // closed with one of its confirming buttons.
    std::function<bool(int x, int y, const TQuery &query)> onShowQueryHandleNotify;
    // The accept/reject dialog for a driver's log-off request query: how it
    // closed (arClosed when unset).
    std::function<int(const TQuery &query, QPoint pt, const QString &request)> onShowAcceptRejectForQuery;
    void ShowQueryHandler(int x, int y, const TQuery &query) const
    {
        if (onShowQueryHandler)
            onShowQueryHandler(x, y, query);
    }
    bool ShowQueryHandleNotify(int x, int y, const TQuery &query) const
    {
        return onShowQueryHandleNotify ? onShowQueryHandleNotify(x, y, query) : false;
    }
    int ShowAcceptRejectForQuery(const TQuery &query, QPoint pt, const QString &request) const
    {
        return onShowAcceptRejectForQuery ? onShowAcceptRejectForQuery(query, pt, request) : arClosed;
    }

    // Forgets every registration (tests, shut-down).
    void clear() { *this = TScreenServices(); }
};

// The one register of screen entry routines.
inline TScreenServices ScreenServices;

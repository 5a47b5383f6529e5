#include "app/Entry.h"

#include "core/Globals.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/dropbox/TframeDropBox.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "frames/assets/TFrameAsset.h"
#include "frames/allocated/TFrameCompleted.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TframeDriverLocation.h"
#include "frames/heading/TFrameHMenu.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/messages/TFrameChat.h"
#include "frames/messages/TFrameMessageList.h"
#include "frames/queries/TFrameQueries.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/TJobListHandler.h"
#include "reports/Reports.h"
#include "screens/allocated/TFCheckCompleted.h"
#include "screens/assets/TFJobAssetSearch.h"
#include "screens/calendar/TFDespatchCalendar.h"
#include "screens/channels/TFChannelSelect.h"
#include "screens/permanents/TFGeneratePermanents.h"
#include "screens/projects/TFProjectInfo.h"
#include "screens/checklists/TFDespatcherCheckList.h"
#include "screens/driverdetails/TFDriverDetails.h"
#include "screens/driversnail/TFDriverSnail.h"
#include "screens/driverhours/TFDriverHours.h"
#include "screens/drivermods/TFDriverMods.h"
#include "screens/jobdetails/TFJobDetails.h"
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobstatus/JobStatusEntries.h"
#include "screens/jobsearch/TFJobSearch.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/ManifestHistoryEntries.h"
#include "screens/manifest/TFManifestMapJobs.h"
#include "screens/manifest/TFRouteOptimisation.h"
#include "screens/manifest/TFAllocatedManifest.h"
#include "screens/map/MapWarmUp.h"
#include "screens/map/TFMapMain.h"
#include "screens/runsheets/TFrunSheetBuilder.h"
#include "screens/login/TFLogin.h"
#include "screens/login/UpdateCheck.h"
#include "screens/messaging/MessagingScreens.h"
#include "screens/messages/DriverMessageScreens.h"
#include "screens/queries/QueryScreens.h"
#include "screens/notes/TFNote.h"
#include "screens/preferences/TFPreferences.h"
#include "screens/ranks/TFRankMaint.h"
#include "screens/recommend/TFRecommend.h"
#include "screens/settime/SetTimeEntries.h"
#include "screens/split/SplitDialogs.h"
#include "screens/worklists/TFLastAllocated.h"
#include "shell/TFLaunch.h"
#include "screens/suburbs/TFGeocodeAddress.h"
#include "screens/lookups/JobModLookups.h"
#include "screens/suburbs/TFSetSuburb.h"
#include "frames/maps/TFrameRunsheet.h"
#include "screens/geofences/TFGeofenceReport.h"
#include "screens/suburbs/TFSuburbSearch.h"
#include "screens/zones/ZoneEditors.h"
#include "screens/devices/DeviceScreens.h"
#include "shell/TFQivDespatch.h"
#include "platform/TickBoxEdges.h"
#include "platform/WindowShowing.h"
#include "screens/pricing/TFPricingSummaryPardo2.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

#include <cstdio>
#include <memory>

#include <unistd.h>

TProgramParts ProgramParts;
TEntryRecord LastEntryRun;

namespace {

void FinishListModule(TDListComms *&module)
{
    if (!module)
        return;
    module->FinishComms();
    delete module;
    module = nullptr;
}

} // namespace

bool StartOfDaySettled(const QWidget *window)
{
    if (!window || !JobListHandler || !JobListHandler->ActiveListLoaded() || !JobListHandler->CompletedListLoaded())
        return false;
    for (auto *f : window->findChildren<TFrameUnallocated *>())
        if (f->unallocatedList.Unsettled())
            return false;
    for (auto *f : window->findChildren<TFrameAllocated *>())
        if (f->settle.Unsettled())
            return false;
    for (auto *f : window->findChildren<TFrameAllAllocated *>())
        if (f->allocatedList.Unsettled())
            return false;
    for (auto *f : window->findChildren<TFrameCompleted *>())
        if (f->allocatedList.Unsettled())
            return false;
    return true;
}

bool AllowBrowserForSuperUser()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("despatch: running as root, so the job details browser runs without its sandbox "
               "(QTWEBENGINE_DISABLE_SANDBOX=1)\n",
               stderr);
    return true;
}

void RegisterProgramWindows()
{
    // Frames and screens the windows open.
    RegisterHeadingMenuFrame();
    RegisterChannelScreens();
    RegisterPreferencesScreen();
    RegisterVersionCheck();
    // The note dialog the commands and lists open for a new job note.
    RegisterNoteDialog();
    // Vacant cars, recommendation, rank maintenance, location, earnings and hours.
    RegisterRecommendScreen();
    RegisterRankMaintScreen();
    RegisterDriverHoursScreen();
    TframeDriverRoster::Register();
    // Frame factories of the layout elements, and the windows of the allocated work lists.
    TFrameCompleted::RegisterFrame();
    TFrameAllocatedStops::RegisterFrame();
    TFrameAllocated::RegisterFrame();
    RegisterCompletedCheckScreen();
    RegisterJobDetailsFrame();
    RegisterJobSearch();
    RegisterJobModify();
    RegisterOldJobDetails();
    // The unallocated work list.
    TFrameUnallocated::RegisterFrame();
    // Printed documents and the last allocated jobs window.
    RegisterReports();
    RegisterLastAllocatedScreen();
    TFrameAllAllocated::RegisterFrame();
    // The asset panel and the job asset search it opens.
    TFrameAsset::RegisterFrame();
    RegisterJobAssetSearch();
    // Work frames of the screen layout.
    TFrameDriverList::Register();
    // Time, reason and proof-of-delivery dialogs of a job.
    RegisterJobTimeAndStatusDialogs();
    // The set-time dialogs.
    RegisterSetTime();
    // The driver details window.
    RegisterDriverDetailsScreen();
    // The driver trail map of the driver details window's GPS history page.
    RegisterDriverSnail();
    // Messaging and recording dialogs.
    RegisterMessagingScreens();
    // The late jobs window (heading menu, Tools).
    RegisterLateJobsScreen();
    // The manifest builder (Tools, Manifests) and the job filter editor.
    RegisterManifestBuilder();
    // The builder's job and manifest maps and its route optimisation window.
    RegisterManifestMaps();
    RegisterRouteOptimisation();
    RegisterManifestRouting();
    RegisterJobFilterEditor();
    // Driver messages: the message list frame and the windows that answer
    // and send driver messages.
    TFrameMessageList::RegisterFrame();
    RegisterDriverMessageScreens();
    // The live map (heading menu, Ctrl+M, the driver name clicks).
    RegisterLiveMap();
    // The split dialogs.
    RegisterSplitDialogs();
    RegisterRunSheetBuilder();
    // The drop box (layout element "dropbox", heading menu's "Hub Jobs").
    TframeDropBox::RegisterFrame();
    // The driver suburb dialog (job lists, vacant cars, driver windows).
    TFSetSuburb::Register();
    // The geocode address dialog (the "f" key of the job lists).
    TFGeocodeAddress::Register();
    // The territory editors (preferences' Service Areas page).
    RegisterZoneEditors();
    // The despatcher check list (after each job list load, heading menu) and
    // the driver check-list viewer.
    RegisterCheckListScreens();
    // The two dialogs that force the generation of permanent jobs.
    RegisterPermanentsScreens();
    // The despatch calendar and its diary entries.
    RegisterCalendarScreens();
    // The project dialogs (job details, all-allocated list, set-time dialog).
    RegisterProjectScreens();
    // The job-modify look-ups (stop suburb, customer, frequent address, cubic).
    RegisterJobModLookups();
    // Driver modifications (heading menu), full driver record, quick split.
    RegisterDriverModsScreen();
    // Live queries: the queries frame (layout "queries", "drivermessages",
    // floating "Queries") and the windows that answer a query.
    TFrameQueries::RegisterFrame();
    RegisterQueryScreens();
    // The run-sheet map (allocated list's "View Route") and the geofence
    // windows (heading menu's "Geofencing").
    RegisterRunsheetMap();
    RegisterGeofenceScreens();
    // The pricing summary (heading menu's Tools, "Pricing Summary").
    RegisterPricingSummaryScreen();
    // The operators' chat frame (layout "chat") and device administration
    // (heading menu's "Driver Devices").
    TFrameChat::RegisterFrame();
    RegisterDeviceScreens();
    // The manifest history, billing and SMS windows.
    RegisterManifestHistoryWindows();
}

int RunDespatch(const QStringList &arguments)
{
    LastEntryRun = TEntryRecord();
    LoginFailed = false;

    RegisterProgramWindows();
    // The tick boxes of list entries stand out from their lists.
    InstallTickBoxEdges();
    // Every window is placed on the screen and kept above its opener.
    InstallWindowShowing();
    LoginArguments = arguments;
    GlobalsStartup(arguments);
    // The job list handler lives to the very end of the run.
    auto jobLists = std::make_unique<TJobListHandler>();
    JobListHandler = jobLists.get();
    ApplicationTitle = QStringLiteral("Trevalo");

    auto link1 = std::make_unique<TFQivP>();
    auto link2 = std::make_unique<TFQivP>();
    FQivP = link1.get();
    FQivPService = link2.get();

    auto mainWindow = std::make_unique<TFQivDespatch>();
    FQivDespatch = mainWindow.get();
    mainWindow->driverMessageListHandler = &TFrameMessageList::DriverMessageListHandler;
    mainWindow->queryListHandler = &Queries::QueryListHandler;
    mainWindow->onToggleLiveMap = ToggleLiveMap;
    // One suburb search pop-up made at start; every window with a suburb edit
    // makes its own.
    QPointer<QWidget> suburbSearch = ProgramParts.createSuburbSearch ? ProgramParts.createSuburbSearch()
                                                                     : new TFSuburbSearch;
    // One floating frame window made at start, never shown and holding no frame.
    QPointer<QWidget> floating = ProgramParts.createFloatingWindow ? ProgramParts.createFloatingWindow() : new TFLaunch;
    QPointer<QWidget> noteDialog;
    std::unique_ptr<TFQivP> link3;
    std::unique_ptr<TMapWarmUp> mapWarmUp;

    int code = 0;
    if (!DoLogin()) {
        // A quit asked for before the loop runs would be dropped: the loop is
        // simply not entered.
        LoginFailed = true;
    } else {
        LastEntryRun.loggedIn = true;
        DListComms1 = new TDListComms;
        DListComms2 = new TDListComms;
        DListComms3 = new TDListComms;
        DListComms4 = new TDListComms;
        LastEntryRun.listModulesMade = true;
        link3 = std::make_unique<TFQivP>();
        link3->authid = FQivP->authid;
        FQivPDriver = link3.get();
        LastEntryRun.driverLinkMade = true;
        LastEntryRun.driverLinkSession = link3->authid;
        if (ProgramParts.createNoteDialog) {
            noteDialog = ProgramParts.createNoteDialog();
            LastEntryRun.noteDialogMade = noteDialog != nullptr;
        }
        mainWindow->show();
        if (ProgramParts.warmUpLiveMap) {
            mapWarmUp = std::make_unique<TMapWarmUp>();
            // Its steps after the day's start, not inside it.
            mapWarmUp->startWhen = [window = QPointer<QWidget>(mainWindow.get())] {
                return StartOfDaySettled(window.data());
            };
            mapWarmUp->Start();
        }
        code = QApplication::exec();
    }

    // However the loop ended: the list-push modules stop (joining their
    // threads), pool tasks finish, then the windows, the links and last the
    // job list handler go.
    FinishListModule(DListComms1);
    FinishListModule(DListComms2);
    FinishListModule(DListComms3);
    FinishListModule(DListComms4);
    QThreadPool::globalInstance()->waitForDone();
    // A browser made ahead that no map took goes before the windows.
    mapWarmUp.reset();
    delete noteDialog.data();
    delete floating.data();
    delete suburbSearch.data();
    FQivDespatch = nullptr;
    mainWindow.reset();
    FQivPDriver = nullptr;
    link3.reset();
    FQivPService = nullptr;
    link2.reset();
    FQivP = nullptr;
    link1.reset();
    JobListHandler = nullptr;
    jobLists.reset();
    return code;
}

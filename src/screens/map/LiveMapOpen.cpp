// Opening, hiding and registering the live map: the window a warm-up made
// ahead (src/screens/map/MapWarmUp.h) is the one the first open shows.
#include "screens/map/TFMapMain.h"

#include "commands/ScreenServices.h"
#include "core/ShellServices.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TdriverDetails.h"
#include "platform/LoopWait.h"
#include "platform/WindowShowing.h"
#include "screens/map/MapWarmUp.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>

// The first call takes the window a warm-up made, or creates one, clears its pending state and
// points the ShellServices map callbacks at it; later calls go straight to BringToFront.
void ShowMapMain()
{
    if (!FMapMain) {
        // The window a warm-up made ahead, or a new one.
        FMapMain = TMapWarmUp::TakeWindow();
        if (FMapMain)
            FMapMain->EndWarmShow();
        else
            FMapMain = new TFMapMain(nullptr);
        FMapMain->EndWarming();
        TFMapMain *w = FMapMain;
        w->pendingDriver = 0;
        w->pendingJobNo = 0;
        w->pendingJobDate = 0;
        w->currentTool = 0;
        w->vcUpdated = 0;
        w->vcList.clear();
        ShellServices.onPlotJob = [w](const TListJob &job) { w->PlotJob(job); };
        ShellServices.onUnPlotJob = [w](const TListJob &job, bool unplotstops) { w->UnPlotJob(job, unplotstops); };
        ShellServices.onSetDriverLocation = [w](int drno, double lat, double lng, const QString &name, double t, bool vacant) {
            w->SetDriverLocation(drno, lat, lng, name, t, vacant);
        };
        ShellServices.onDeleteDriver = [w](int drno) { w->DeleteDriver(drno); };
        ShellServices.onShowAllDrivers = [w] { return w->ShowAllDrivers->isChecked(); };
        ShellServices.onShowJobOnMap = [w](TQivJob *job) { w->ShowJobOnMap(job); };
    }
    BringToFront(FMapMain);
}

void ToggleLiveMap()
{
    if (!FMapMain) {
        ShowMapMain();
        return;
    }
    // The timer is stopped so that it does not tick while pending events are run in the middle of
    // showing or hiding.
    FMapMain->Timer1->stop();
    if (FMapMain->isVisible()) {
        RunPendingEvents();
        FMapMain->hide();
    } else {
        RunPendingEvents();
        BringToFront(FMapMain);
    }
    RunPendingEvents();
    // Tested again because the events just run may have closed the window and cleared FMapMain.
    if (FMapMain)
        FMapMain->Timer1->start();
    // After hiding, the despatch window is activated; after showing, the map stays in front.
    if (FQivDespatch && FMapMain && !FMapMain->isVisible())
        FQivDespatch->activateWindow();
}

void RegisterLiveMap()
{
    ScreenServices.onShowMapMain = ShowMapMain;
    ScreenServices.onMapMoveTo = [](double lat, double lng, TdriverDetails *driver, bool centre) {
        // Centring on a hidden map is refused with false, while a call without centre still
        // reaches MoveTo on a hidden window.
        if (!FMapMain || (centre && !FMapMain->isVisible()))
            return false;
        return FMapMain->MoveTo(lat, lng, driver, centre);
    };
    // The toggle is hooked up if the despatch window already exists, so this has to run after that
    // window is created.
    if (FQivDespatch)
        FQivDespatch->onToggleLiveMap = ToggleLiveMap;
}

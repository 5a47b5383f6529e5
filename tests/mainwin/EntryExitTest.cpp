// Every way the program ends after a log-in: the list-push threads are gone
// when the entry returns; only the close box saves the window's values. And
// the entry routines the program fills once it has started.
#include "DownloadFailures.h"
#include "EntryRunFixture.h"
#include "GuiWait.h"
#include "TempFolderScope.h"

#include "app/Entry.h"
#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/ReferenceLists.h"
#include "core/ReplyJudgement.h"
#include "core/ShellServices.h"
#include "core/TAttemptReconnection.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "platform/DownloadProgress.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "screens/driverdetails/TFDriverGPSPage.h"
#include "screens/map/MapWarmUp.h"
#include "screens/map/TFMapMain.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

int ListThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "listComms")
            ++n;
    }
    return n;
}

class EntryExitTest : public EntryRunTest
{
protected:
    // Runs the program; `act` runs once the main window has started its lists.
    // A run still going after `boundMs` (the lists never started, or nothing
    // ended the program) fails and is ended, so that no test can hang.
    int Run(std::function<void()> act, int boundMs = 120000)
    {
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&watch, &act] {
            if (!FQivDespatch || !FQivDespatch->layoutLoaded || !DListComms4 || !DListComms4->HasTask()
                || ListThreads() < 4)
                return;
            watch.stop();
            act();
        });
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, [&watch, &bound, boundMs] {
            if (bound.interval() == boundMs)
                ADD_FAILURE() << (watch.isActive() ? "the main window did not start its lists"
                                                   : "the program did not end")
                              << " within " << boundMs / 1000 << " s";
            // Leaves every event loop, a modal dialog's too; asked again each
            // second in case the program's own loop had not begun yet.
            bound.setInterval(1000);
            QCoreApplication::exit(1);
        });
        watch.start();
        bound.start(boundMs);
        const int code = RunDespatch({});
        watch.stop();
        bound.stop();
        return code;
    }
    // The company image loaded as the layout loads it, its reply dripping
    // as `drip` scripts: whether a new image came (the one the layout
    // brought stays unless a new one comes whole), and why the load failed.
    struct ImageLoad
    {
        bool came = true;
        QString reason;
    };
    ImageLoad LoadTheImageDripping(const char *drip)
    {
        CompanyImageName = QStringLiteral("companylogo.jpg");
        if (!server->control(QString::fromLatin1(drip))) {
            ADD_FAILURE() << "the drip was not scripted";
            return {};
        }
        const std::shared_ptr<QImage> held = CompanyImage;
        LoadCompanyImage();
        return {CompanyImage != held, FailedRequestReason(FQivP)};
    }
    bool WidthSaved()
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKey(TFQivDespatch::UserKey(), true);
        return reg.ValueExists(QStringLiteral("width"));
    }
};

} // namespace

TEST_F(EntryExitTest, CloseBoxSavesAndStopsTheLists)
{
    Run([] { FQivDespatch->close(); });
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_TRUE(WidthSaved());
}

// A builder left minimised (a window of its own, stay-on-top) does not keep
// the program running once the main window is closed: it closes first.
TEST_F(EntryExitTest, ClosingTheMainWindowEndsTheProgramWithAMinimisedBuilderOpen)
{
    QPointer<QWidget> builder;
    Run([&builder] {
        ScreenServices.ShowManifestBuilder();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmManifestBuilder") && w->isVisible())
                builder = w;
        EXPECT_TRUE(builder) << "the builder opened";
        if (builder)
            builder->showMinimized();
        FQivDespatch->close();
    });
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_TRUE(!builder || !builder->isVisible()) << "closed with the main window";
}

TEST_F(EntryExitTest, CtrlEStopsTheListsWithoutSaving)
{
    Run([] {
        // The despatcher check list can open over the main window as the
        // lists arrive; the shortcut belongs to the main window, which the
        // despatcher brings forward first.
        QApplication::setActiveWindow(FQivDespatch);
        QTest::keyClick(FQivDespatch, Qt::Key_E, Qt::ControlModifier);
    });
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_FALSE(WidthSaved());
}

// A download the console waits for when it is closed (the company image,
// coming at 40 bytes a second: its rest takes the server over 40 s) ends
// with the close, by the close box, Ctrl+E, or Ctrl+E pressed in the
// Downloading window (the despatcher clicked it), and so does the program:
// the image never came (the program ended before the server had sent it),
// and nothing of it is left in the temporary folder.
enum class CloseBy { CloseBox, CtrlE, CtrlEInTheDownloadingWindow };

class EntryCloseDownloadTest : public EntryExitTest, public testing::WithParamInterface<CloseBy>
{
};

TEST_P(EntryCloseDownloadTest, ClosingEndsADownloadTheConsoleWaitsFor)
{
    const CloseBy by = GetParam();
    TempFolderScope temp;
    ASSERT_TRUE(temp.isValid());
    bool came = true, closed = false;
    QString reason;
    // But from the Downloading window, its window is not shown (an answerer
    // lets it go on unseen), so that nothing but the close can end it:
    // closing the window would cancel it.
    std::optional<ScriptedDownloadAnswerer> unseen;
    if (by != CloseBy::CtrlEInTheDownloadingWindow)
        unseen.emplace(false);
    Run([&] {
        // Once the image has been coming for a while.
        StepWhen close([&] { return FQivP->busy && (unseen ? !unseen->asked().isEmpty() : ShownDownloadProgress() != nullptr); },
                       [&] {
                           closed = true;
                           if (by == CloseBy::CloseBox) {
                               FQivDespatch->close();
                               return;
                           }
                           QWidget *window = FQivDespatch;
                           QWidget *pressed = FQivDespatch;
                           if (by == CloseBy::CtrlEInTheDownloadingWindow) {
                               window = ShownDownloadProgress();
                               pressed = window->focusWidget() ? window->focusWidget() : window;
                           }
                           QApplication::setActiveWindow(window);
                           QTest::keyClick(pressed, Qt::Key_E, Qt::ControlModifier);
                       });
        const ImageLoad load = LoadTheImageDripping(R"(<drip module="qivpbinaryfiles" first="100" rate="40"/>)");
        came = load.came;
        reason = load.reason;
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(came) << "the program waited for the whole image";
    EXPECT_EQ(reason.toStdString(), "the console is closing");
    EXPECT_EQ(temp.Names(QStringLiteral("qivp-")), QStringList());
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_EQ(WidthSaved(), by == CloseBy::CloseBox);
    CompanyImageName.clear();
}

INSTANTIATE_TEST_SUITE_P(CloseBoxOrCtrlE, EntryCloseDownloadTest,
                         testing::Values(CloseBy::CloseBox, CloseBy::CtrlE, CloseBy::CtrlEInTheDownloadingWindow));

// A text request the console waits for when it is closed, of the longest
// time-out, its reply held by the server: the close box or Ctrl+E ends it
// and the program with it, and what its window then says of it is not
// shown (no box holds the close up).
class EntryCloseTextRequestTest : public EntryExitTest, public testing::WithParamInterface<bool>
{
};

TEST_P(EntryCloseTextRequestTest, ClosingEndsATextRequestTheConsoleWaitsFor)
{
    const bool ctrlE = GetParam();
    bool answered = true, closed = false;
    QString reason;
    ScriptedMessageAnswerer answers;
    Run([&] {
        const QString module = QStringLiteral("heldforthetest");
        ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"%1\" first=\"5\"/>").arg(module)));
        StepWhen close([&] { return FQivP->busy && !server->requests(module).isEmpty(); },
                       [&] {
                           closed = true;
                           if (ctrlE) {
                               QApplication::setActiveWindow(FQivDespatch);
                               QTest::keyClick(FQivDespatch, Qt::Key_E, Qt::ControlModifier);
                           } else {
                               FQivDespatch->close();
                           }
                       });
        FQivP->InitXML(QStringLiteral("qiv"));
        FQivP->xml.document_element().append_child("getconfig");
        answered = FQivP->MessageQiv(module, 1, 1, 600);
        reason = FailedRequestReason(FQivP);
        // As a window whose request failed says so.
        ShowErrorMessage(RefusalText(QStringLiteral("The setting was not read."), reason));
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(answered) << "the program waited for the reply";
    EXPECT_EQ(reason.toStdString(), "the console is closing");
    EXPECT_EQ(answers.texts(), QStringList()) << "a box was shown after the close";
    EXPECT_EQ(ListThreads(), 0);
    ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
}

INSTANTIATE_TEST_SUITE_P(CloseBoxOrCtrlE, EntryCloseTextRequestTest, testing::Bool());

// The dialog opens only once a list link has failed its first reconnection
// after its pause (half a second, longer after earlier losses) and the
// modules have stopped: on a busy machine that takes well over a second, so
// the dialog is looked for until it shows rather than after a fixed time.
TEST_F(EntryExitTest, ReconnectDialogCloseEndsWithoutSaving)
{
    bool closed = false;
    QElapsedTimer since;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TAttemptReconnection *>(w); d && d->isVisible()) {
                look.stop();
                closed = true;
                d->Button1->click();
                return;
            }
        if (since.elapsed() > 60000) {
            look.stop();
            ADD_FAILURE() << "the reconnect dialog did not open within 60 s of the server stopping";
            QCoreApplication::exit(1);
        }
    });
    Run([&] {
        server->stop();
        since.start();
        look.start();
    });
    EXPECT_TRUE(closed) << "the program ended without the reconnect dialog";
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_FALSE(WidthSaved());
    ASSERT_TRUE(server->restart());
}

// The program makes the live map's browser ahead, once its main window's
// day has loaded and settled, and the Driver Map opened afterwards shows it;
// a run not asked to (the tests' default) makes none. Nothing made ahead
// outlives the run.
class EntryWarmUpTest : public EntryExitTest, public testing::WithParamInterface<bool>
{
};

TEST_P(EntryWarmUpTest, TheMapsBrowserIsMadeAheadOnlyWhenAsked)
{
    const bool ahead = GetParam();
    ProgramParts.warmUpLiveMap = ahead;
    bool warmUpRan = false;
    bool finished = false;
    bool mapWarmed = false;
    bool gated = false;
    bool settledAtEachStep = true;
    int stepsSeen = 0;
    Run([&] {
        TMapWarmUp *warm = TMapWarmUp::Current();
        warmUpRan = warm != nullptr;
        if (warm) {
            // It waits for the day's start to settle; each step from here on
            // is seen with the day as it stands then.
            gated = bool(warm->startWhen);
            warm->runStep = [&](TMapWarmUp::Step, const std::function<void()> &make) {
                ++stepsSeen;
                settledAtEachStep = settledAtEachStep && StartOfDaySettled(FQivDespatch);
                make();
            };
        }
        finished = warmUpRan && WaitFor([] { return TMapWarmUp::Current()->Finished(); }, 60000);
        ScreenServices.ShowMapMain();
        mapWarmed = FMapMain && FMapMain->BrowserWarmed();
        FQivDespatch->close();
    });
    EXPECT_EQ(warmUpRan, ahead);
    EXPECT_EQ(gated, ahead) << "the warm-up waits for the day's start";
    EXPECT_TRUE(settledAtEachStep) << "a step ran inside the day's start";
    EXPECT_EQ(finished, ahead) << "every step ran ahead of the open";
    EXPECT_EQ(mapWarmed, ahead);
    EXPECT_EQ(TMapWarmUp::Current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AskedOrNot, EntryWarmUpTest, testing::Bool());

// The map's window made ahead and never opened: hidden while the program
// runs, it stores nothing of the map when the program ends (no place, no
// settings: the next open finds the stored map as the last real one left it)
// and goes with the program.
TEST_F(EntryExitTest, AMapWindowMadeAheadAndNeverOpenedStoresNothing)
{
    ProgramParts.warmUpLiveMap = true;
    const auto guard = qScopeGuard([] { ProgramParts.warmUpLiveMap = false; });
    const QString mapKey = TFQivDespatch::UserKey() + QStringLiteral("\\frmMap");
    TRegistry(HKEY_CURRENT_USER).DeleteKey(mapKey);
    QPointer<QWidget> ahead;
    bool hidden = false;
    Run([&] {
        if (!WaitFor([] { return TMapWarmUp::Current() && TMapWarmUp::Current()->Finished(); }, 60000))
            ADD_FAILURE() << "the warm-up did not finish";
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmMap"))
                ahead = w;
        hidden = ahead && !ahead->isVisible();
        FQivDespatch->close();
    });
    EXPECT_TRUE(hidden) << "the map's window made ahead, and hidden";
    EXPECT_FALSE(FMapMain);
    EXPECT_FALSE(ahead) << "the window made ahead outlived the program";
    EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(mapKey)) << "the map stored a place it never had";
}

// Every entry of the three registers, and whether its window exists. A
// window that exists must be reached: its entry is filled by the time the
// main window has started. When a window is built, mark its entry "built"
// here and fill it from the program entry. Hooks a window sets only while it
// exists ("while open") are empty when no such window is open.
TEST_F(EntryExitTest, RegistersAreFilledForEveryWindowThatExists)
{
    enum State { Built, NotYet, WhileOpen };
    struct Entry {
        const char *name;
        const char *reg;
        std::function<bool()> filled;
        State state;
    };
#define E(reg, name, state) Entry{#reg "." #name, #reg, [] { return bool(reg.name); }, state}
    const std::vector<Entry> entries = {
        E(CommandServices, onModifyListJob, Built),
        E(CommandServices, onShowQueryHandleNotifyForJob, Built),
        E(CommandServices, onAddJobNote, Built),
        E(CommandServices, onGetCompleteTime, Built),
        E(ShellServices, onListReconnect, Built),
        E(ShellServices, onRefreshFrames, Built),
        E(ShellServices, onRefreshDriverStatus, Built),
        E(ShellServices, onRefreshAvailableDrivers, Built),
        E(ShellServices, onAfterDriversHaveLoaded, Built),
        E(ShellServices, onReserviceJobs, Built),
        E(ShellServices, onLastDriverCount, Built),
        E(ShellServices, onCurrentCompliance, Built),
        E(ShellServices, onPlotJob, WhileOpen),
        E(ShellServices, onUnPlotJob, WhileOpen),
        E(ShellServices, onSetDriverLocation, WhileOpen),
        E(ShellServices, onDeleteDriver, WhileOpen),
        E(ShellServices, onShowAllDrivers, WhileOpen),
        E(ShellServices, onShowDespatcherCheckList, Built),
        E(ShellServices, onSendMessageToDriver, Built),
        E(ShellServices, onSelectDriver, Built),
        E(ShellServices, onSelectedJob, Built),
        E(ShellServices, onJobModifyOpen, Built),
        E(ShellServices, onVortaSetTimeOpen, Built),
        E(ShellServices, onShowJobOnMap, WhileOpen),
        E(ShellServices, onShowOldJobDetails, Built),
        E(ScreenServices, onShowPreferences, Built),
        E(ScreenServices, onShowRankMaint, Built),
        E(ScreenServices, onShowServiceAreas, Built),
        E(ScreenServices, onShowZoneDef, Built),
        E(ScreenServices, onShowZoneMap, Built),
        E(ScreenServices, onShowServAreaMapping, Built),
        E(ScreenServices, onShowZoneColourDef, Built),
        E(ScreenServices, onRecommendForJob, Built),
        E(ScreenServices, onModifyListJob, Built),
        E(ScreenServices, onAdvancedSplitDialog, Built),
        E(ScreenServices, onShowSetTime, Built),
        E(ScreenServices, onShowSetTimeWyt, Built),
        E(ScreenServices, onShowSetTimeDaro, Built),
        E(ScreenServices, onShowSetTimeJov, Built),
        E(ScreenServices, onShowSetTimeQuelm, Built),
        E(ScreenServices, onShowQueryJob, Built),
        E(ScreenServices, onShowDirectDriver, Built),
        E(ScreenServices, onShowCompletedCheck, Built),
        E(ScreenServices, onShowJobAssetSearch, Built),
        E(ScreenServices, onShowChannelSelect, Built),
        E(ScreenServices, onCheckChannelPassword, Built),
        E(ScreenServices, onBookNewJob, Built),
        E(ScreenServices, onBookProjectJob, Built),
        E(ScreenServices, onSearchJobs, Built),
        E(ScreenServices, onShowManifestBuilder, Built),
        E(ScreenServices, onShowManifestHistory, Built),
        E(ScreenServices, onShowManifestBilling, Built),
        E(ScreenServices, onShowGeneratePermanent, Built),
        E(ScreenServices, onShowGeneratePermanents, Built),
        E(ScreenServices, onShowDriverMods, Built),
        E(ScreenServices, onShowDriverQuickSplit, Built),
        E(ScreenServices, onShowDriverHours, Built),
        E(ScreenServices, onShowDeviceAccess, Built),
        E(ScreenServices, onShowPricingSummary, Built),
        E(ScreenServices, onShowAddSignature, Built),
        E(ScreenServices, onShowLastAllocated, Built),
        E(ScreenServices, onShowMapMain, Built),
        E(ScreenServices, onShowRecommendForm, Built),
        E(ScreenServices, onShowLateJobs, Built),
        E(ScreenServices, onShowGeofenceReport, Built),
        E(ScreenServices, onShowGeofenceSetup, Built),
        E(ScreenServices, onShowSetAdvanceTime, Built),
        E(ScreenServices, onModifyLoadedJob, Built),
        E(ScreenServices, onShowSetTimeForJob, Built),
        E(ScreenServices, onSendSmsDialog, Built),
        E(ScreenServices, onSendEmailDialog, Built),
        E(ScreenServices, onAdvancedSplitDialogByNumber, Built),
        E(ScreenServices, onShowAddSignatureForJob, Built),
        E(ScreenServices, onEnterEventCode, Built),
        E(ScreenServices, onGetJobDelay, Built),
        E(ScreenServices, onGetNewETD, Built),
        E(ScreenServices, onEditDespatchNoteForJob, Built),
        E(ScreenServices, onGetCancelReason, Built),
        E(ScreenServices, onGetCancelReasonForListJob, Built),
        E(ScreenServices, onAdjustAuthorityToLeave, Built),
        E(ScreenServices, onShowModifyStopTimes, Built),
        E(ScreenServices, onEmailJobDetails, Built),
        E(ScreenServices, onShowQueryList, Built),
        E(ScreenServices, onShowProjectInfo, Built),
        E(ScreenServices, onShowProjectInfo2, Built),
        E(ScreenServices, onPrintJobLabel, Built),
        E(ScreenServices, onPrintJobLabelV2, Built),
        E(ScreenServices, onChangeVehicleType, Built),
        E(ScreenServices, onEditDespatchNote, Built),
        E(ScreenServices, onChangeReadyTimeV2, Built),
        E(ScreenServices, onChangeVehicleInfo, Built),
        E(ScreenServices, onGetFutileReason, Built),
        E(ScreenServices, onGetPodDetails, Built),
        E(ScreenServices, onGetPodReference, Built),
        E(ScreenServices, onRaisePodQuery, Built),
        E(ScreenServices, onSplitJobDialog, Built),
        E(ScreenServices, onShowDriverDetails, Built),
        E(ScreenServices, onShowMessageDriver, Built),
        E(ScreenServices, onSetDriverClearSuburb, Built),
        E(ScreenServices, onSetDriverHoldSuburb, Built),
        E(ScreenServices, onShowGeocodeAddress, Built),
        E(ScreenServices, onMapMoveTo, Built),
        E(ScreenServices, onPrintDriverManifest, Built),
        E(ScreenServices, onPrintDGManifest, Built),
        E(ScreenServices, onPrintDriverJobLabels, Built),
        E(ScreenServices, onShowManifestRouting, Built),
        E(ScreenServices, onPrintBuilderManifest, Built),
        E(ScreenServices, onPrintHistoryManifest, Built),
        E(ScreenServices, onShowRunsheetMap, Built),
        E(ScreenServices, onShowMessageAllDrivers, Built),
        E(ScreenServices, onAnswerAcceptReject, Built),
        E(ScreenServices, onShowMobileInfo, Built),
        E(ScreenServices, onShowQueryHandler, Built),
        E(ScreenServices, onShowQueryHandleNotify, Built),
        E(ScreenServices, onShowAcceptRejectForQuery, Built),
        E(ScreenServices, onRecommendForDriver, Built),
        E(ScreenServices, onPickStopSuburb, Built),
        E(ScreenServices, onSearchCustomer, Built),
        E(ScreenServices, onSearchFrequentAddress, Built),
        E(ScreenServices, onShowCubicDimensions, Built),
        E(ScreenServices, onChangeReadyTime, Built),
        E(ScreenServices, onSetDriverHeadingSuburb, Built),
        E(ScreenServices, onPickDriverSuburb, Built),
        E(ScreenServices, onShowDriverChecklist, Built),
        E(ScreenServices, onShowCalendar, Built),
        E(ScreenServices, onShowJobFilter, Built),
        E(ScreenServices, onPrintClientJobLabel, Built),
        E(ScreenServices, onPrintClientJobListLabels, Built),
        E(ScreenServices, onPrintClientManifestLabels, Built),
        E(ScreenServices, onPrintClientHistoryLabels, Built),
        E(ScreenServices, onPrintLinkLabels, Built),
        E(ScreenServices, onPrintLinkHistoryLabels, Built),
        E(ScreenServices, onPrintConnotes, Built),
        E(ScreenServices, onPrintDropBoxManifest, Built),
        E(ScreenServices, onPrintDropBoxDGManifest, Built),
        // The GPS history page's trail map (a window of the same layer).
        Entry{"ShowDriverSnail", "screens", [] { return bool(ShowDriverSnail); }, Built},
        E(ScreenServices, onShowRunSheetBuilder, Built),
        E(ScreenServices, onPreviewDriverMods, Built),
        E(ScreenServices, onExportDriverMods, Built),
        // The manifest builder's hooks toward the job maps and the route
        // optimisation window (windows of the same layer).
#define B(hook) Entry{"ManifestBuilderWindows." #hook, "screens", [] { return bool(ManifestBuilderWindows().hook); }, Built}
        B(ShowManifestMapJobs), B(PlotJob), B(ManifestMapOpen), B(ShowManifestMap), B(PlotManifest),
        B(UnPlotManifest), B(ShowRouteOptimisation),
#undef B
    };
#undef E
    // the table names every entry: each register holds entry routines only
    const auto count = [&](const char *reg) {
        return std::count_if(entries.begin(), entries.end(), [reg](const Entry &e) { return qstrcmp(e.reg, reg) == 0; });
    };
    constexpr size_t entrySize = sizeof(std::function<void()>);
    EXPECT_EQ(size_t(count("CommandServices")), sizeof(TCommandServices) / entrySize);
    EXPECT_EQ(size_t(count("ShellServices")), sizeof(TShellServices) / entrySize);
    EXPECT_EQ(size_t(count("ScreenServices")), sizeof(TScreenServices) / entrySize);

    std::vector<bool> filled;
    Run([&] {
        for (const Entry &e : entries)
            filled.push_back(e.filled());
        FQivDespatch->close();
    });
    ASSERT_EQ(filled.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].state == Built)
            EXPECT_TRUE(filled[i]) << entries[i].name << ": its window exists but the program leaves it empty";
        else
            EXPECT_FALSE(filled[i]) << entries[i].name << ": filled by the program; mark it built";
    }
}

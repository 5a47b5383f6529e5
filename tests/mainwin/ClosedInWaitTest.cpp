// End to end on the demo site: a window the despatcher closes while its own
// request waits for the server (the link runs the event loop meanwhile, so
// the close runs inside the wait). Each case drives one window's action with
// the mouse or keys, holds its reply on the test server, makes the window go
// one way once the server holds the request (its close box, its Close
// button, Escape, its parent closing, a theme switch meanwhile, Ctrl+E) and
// then ends the reply (released, refused, dropped by the server, timed out,
// cancelled in its Downloading window). Afterwards the console runs on, the
// window is gone once the event loop ran and none is left hidden, what the
// reply meant is said (a writing request's refusal over the main window;
// nothing once the console closes) and the links are free: a next request on
// the main link succeeds.
#include "DemoChosenRowFixture.h"
#include "DownloadFailures.h"
#include "QStringPrint.h"

#include "commands/CommandServices.h"
#include "core/RequestFailureNotice.h"
#include "core/ShellServices.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "model/TDragDrop.h"
#include "platform/InputPrompt.h"
#include "platform/LoopWait.h"
#include "platform/ShellOpen.h"
#include "screens/allocated/TFCheckCompleted.h"
#include "screens/driversnail/TFDriverSnail.h"
#include "screens/jobdetails/TFJobDetails.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/map/TFMapMain.h"
#include "screens/latejobs/TLateJobThread.h"

#include <QListWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <typeinfo>

namespace closedinwait {

// What the despatcher does in the window, whose request then waits.
enum class TAction {
    Attachment,       // floating Job Details: double-click an attachment
    PdfDocument,      // floating Job Details: the PDF button
    BarcodeSearch,    // floating Job Details: a barcode and Enter
    AttachmentDelete, // floating Job Details: Delete on an attachment, Yes
    TollNote,         // floating Job Details: Toll Authorisation, a code (the frame's own link)
    JobNote,          // floating Job Details: Add notes (the frame's own link)
    HubMove,          // floating Job Details: the hub button's menu, a box
    ContactMark,      // floating Job Details: the customer contact mark
    AssetRemoval,     // floating Job Details: an asset chosen, Delete Selected Asset
    Delay,            // floating Job Details: Add Delay to job (10 s time-out)
    Etd,              // floating Job Details: the delay button's menu, Adjust ETD Time
    StopSort,         // floating stop sequence: Sort Jobs (180 s time-out)
    StopUpdate,       // floating stop sequence: Update Drv
    OldWindowNote,    // the older Job Details window: Add notes
    DriversCopy,      // floating Driver List: ticked drivers copied to a zone
    DriversMove,      // floating Driver List: ticked drivers moved to a zone
    UnallocatedNote,  // floating Unallocated Work: N on a job
    LateJobsNote,     // late jobs window: Note on a late job
    CostedMark,       // Completed Job Check: Job Times, Yes: marked as checked
    DriverQuery,      // driver details window: Query PDA
    MainWindowNote,   // the main window's job details: Add notes
    LiveMapHomes,     // the live map: Drivers' Homes, each address looked up (a web reply)
};

// How the window goes while the request waits.
enum class TGoes {
    CloseBox,     // the window system's close (the close box, Alt+F4)
    CloseButton,  // the window's own Close button
    Escape,       // Escape in a window that closes on it
    ParentCloses, // the main window closed (its close box)
    ThemeSwitch,  // Tools > Dark Mode, then the close box
    CtrlE,        // the console's exit shortcut in the main window
};

// How the held reply ends once the window went.
enum class TEnd {
    Released,   // the server sends it whole
    Refused,    // the server's refusal, held, then sent
    Dropped,    // the server gone mid-reply
    TimedOut,   // nothing more: the request's own time-out
    Cancelled,  // Cancel in the download's own window
    ByTheClose, // the console's close ended it (the way was the close)
};

// The reason a held refusal gives.
const char kRefusal[] = "Held and refused";

struct TClosedCase
{
    const char *name;
    TAction action;
    TGoes goes;
    TEnd end;
    QStringList said; // what the console says afterwards, in order
    int rate = 0;     // bytes a second the reply drips (0: held until its end)
};

QString Refused(const char *lead) { return QString::fromLatin1(lead) + QStringLiteral("\r\n") + QLatin1String(kRefusal); }
QString Because(const char *lead, const char *reason)
{
    return QString::fromLatin1(lead) + QStringLiteral("\r\n") + QString::fromLatin1(reason);
}

// What each action's request is on the server: its module ("web": a path
// of the web port), text it holds, the section a refusal refuses and its
// own section, which the server holds.
struct TRequestOf
{
    const char *module;
    const char *part;
    const char *element; // the section a refusal refuses
    const char *section; // the request's own section
};

TRequestOf RequestOf(TAction a)
{
    switch (a) {
    case TAction::Attachment: return {"signature", "<photo", "photo", "photo"};
    case TAction::PdfDocument: return {"qivpbinaryfiles", "<loadfile", "loadfile", "loadfile"};
    case TAction::BarcodeSearch: return {"despatch", "<track", "track", "track"};
    case TAction::AttachmentDelete: return {"despatch", "command=\"delete\"", "photo", "photo"};
    case TAction::TollNote: return {"notes", "Toll Code: ", "notes", "notes"};
    case TAction::JobNote: return {"notes", "Left at the gate", "notes", "notes"};
    case TAction::HubMove: return {"despatch", "command=\"box\"", "job", "job"};
    case TAction::ContactMark: return {"latejobs", "<setmask", "setmask", "setmask"};
    case TAction::AssetRemoval: return {"despatch", "<asset", "asset", "asset"};
    case TAction::Delay: return {"latejobs", "<delayjob", "delayjob", "delayjob"};
    case TAction::Etd: return {"latejobs", "<setetd", "setetd", "setetd"};
    case TAction::StopSort: return {"despatch", "<optimise", "optimise", "optimise"};
    case TAction::StopUpdate: return {"despatch", "resequence", "drivermessage", "drivermessage"};
    case TAction::OldWindowNote: return {"notes", "Left at the gate", "notes", "notes"};
    case TAction::DriversCopy: return {"despatch", "<mydrvs", "mydrvs", "mydrvs"};
    case TAction::DriversMove: return {"despatch", "<mydrvs", "mydrvs", "mydrvs"};
    case TAction::UnallocatedNote: return {"notes", "Left at the gate", "notes", "notes"};
    case TAction::LateJobsNote: return {"notes", "Left at the gate", "notes", "notes"};
    case TAction::CostedMark: return {"despatch", "jobcosted", "job", "job"};
    case TAction::DriverQuery: return {"zenkmobile", "QUERYPDA", "sendmessage", "sendmessage"};
    case TAction::MainWindowNote: return {"notes", "Left at the gate", "notes", "notes"};
    case TAction::LiveMapHomes: return {"web", "/search.php", "", ""};
    }
    return {"", "", "", ""};
}

// The note the despatcher's note entry gives back.
std::unique_ptr<TNote> LeftAtTheGate()
{
    auto n = std::make_unique<TNote>();
    n->note = QStringLiteral("Left at the gate");
    n->code = QStringLiteral("GEN");
    n->optr = OperatorName;
    n->created = ServerNow();
    return n;
}

class ClosedInWaitTest : public DemoChosenRowTest, public ::testing::WithParamInterface<TClosedCase>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoChosenRowTest::SetUp());
        // The dialogs an action opens first answer as the despatcher would.
        CommandServices.onAddJobNote = [](int, const QString &, const QString &) { return LeftAtTheGate(); };
        ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
            minutes = 15;
            reason = QStringLiteral("Road works");
            return true;
        };
        ScreenServices.onGetNewETD = [](int, int, TQivJob *, int &minutes, QString &reason, TDateTime &etd) {
            minutes = 20;
            reason = QStringLiteral("Traffic");
            etd = ServerNow() + 20.0 / 1440;
            return true;
        };
        SetShellOpener([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
        savedNoteKey = PrefNShortcutNoteMaitenance;
        PrefNShortcutNoteMaitenance = true;
        PrefNoPreDisplay = true;
        // The late jobs window's scans are the test's own.
        TFLateJobs::FirstScanMs = 3600000;
        TFLateJobs::ScanPeriodMs = 3600000;
        TFLateJobs::ChangeGapMs = 3600000;
    }
    void TearDown() override
    {
        // A reply still held goes, and the windows the case left.
        EXPECT_TRUE(server->control(QStringLiteral("<release/>")));
        delete TFLateJobs::Instance();
        delete OldJobDetailsWindow();
        delete TFCheckCompleted::Instance();
        if (FDriverDetails)
            delete FDriverDetails.data();
        if (FMapMain)
            FMapMain->close();
        FQivPDriver = nullptr;
        driverLink.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TFLateJobs::FirstScanMs = 10000;
        TFLateJobs::ScanPeriodMs = 3000;
        TFLateJobs::ChangeGapMs = 1000;
        PrefNShortcutNoteMaitenance = savedNoteKey;
        PrefNoPreDisplay = false;
        PdfDocument.clear();
        WebServiceHost.clear();
        SetShellOpener({});
        CommandServices.clear();
        DemoChosenRowTest::TearDown();
    }

    // ---- the windows --------------------------------------------------

    // A floating frame window of `kind`, active; its frame.
    template <class Frame>
    Frame *Floating(int kind)
    {
        const TFloatingKind *k = FindFloatingKind(kind);
        TFLaunch *launch = window->OpenFloatingWindow(kind, k && k->processKeys);
        if (!launch)
            return nullptr;
        auto *frame = launch->findChild<Frame *>();
        // Room for the whole of the frame's title bar and buttons.
        launch->resize(1200, 800);
        Activate(launch);
        return frame;
    }
    void Activate(QWidget *w)
    {
        w->show();
        w->raise();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        Settle();
    }
    // Shows `book` of today as a click on its row does: every job details
    // frame shows it.
    void ShowTheJob(TframeJobDetails *f, int book)
    {
        const int day = ServerTodayDayNumber();
        ASSERT_TRUE(JobListHandler->GetJob(book, day)) << book;
        window->ShowJob(book, day, true, false);
        ASSERT_TRUE(WaitFor([&] { return f->currentBook == book && f->pendingJobno == 0 && !f->RefreshJob->isActive(); }));
        Settle();
    }
    static void Click(QWidget *w)
    {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        ASSERT_FALSE(w->visibleRegion().isEmpty()) << w->objectName().toStdString() << " is out of sight";
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // Chooses the action named `name` of `menu` with the mouse once the menu
    // is up (it opens within a call that waits in its loop). The action is
    // found as the menu shows it: a menu may make its actions anew as it
    // opens (the hub menu does), and one found before is gone by then.
    std::unique_ptr<StepWhen> ChooseOnceUp(QMenu *shown, const QString &name)
    {
        const QPointer<QMenu> menu(shown);
        return std::make_unique<StepWhen>([menu] { return menu && menu->isVisible(); },
                                          [menu, name] {
                                              QAction *action = nullptr;
                                              for (QAction *a : menu->actions())
                                                  if (a->objectName() == name)
                                                      action = a;
                                              ASSERT_TRUE(action && action->isEnabled()) << name.toStdString();
                                              QTest::mouseClick(menu, Qt::LeftButton, {},
                                                                menu->actionGeometry(action).center());
                                          });
    }

    // ---- the cases ----------------------------------------------------

    // Opens the window of the case's action and brings it to the action:
    // `gone` the window that goes, `act` the despatcher's action (it returns
    // once the action's handler returned).
    void Prepare(TAction a)
    {
        TframeJobDetails *jd = nullptr;
        auto floatingDetails = [&](int book) {
            jd = Floating<TframeJobDetails>(3);
            ASSERT_TRUE(jd);
            // The workstation's page options: the job's buttons, its files
            // and its assets shown.
            for (QCheckBox *option : {jd->OptionModButtons, jd->OptionShowFiles, jd->OptionShowAssets})
                option->setChecked(true);
            ASSERT_NO_FATAL_FAILURE(ShowTheJob(jd, book));
            gone = jd->window();
            link = jd->qivp;
        };
        switch (a) {
        case TAction::Attachment:
        case TAction::AttachmentDelete: {
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1015));
            QListWidgetItem *item = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                const auto found = jd->ListView1->findItems(QStringLiteral("docket1015.pdf"), Qt::MatchExactly);
                item = found.isEmpty() ? nullptr : found.first();
                return item && jd->ListView1->isVisible();
            }));
            QListWidget *list = jd->ListView1;
            const QPoint at = list->visualItemRect(item).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            if (a == TAction::Attachment)
                act = [list, at] { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at); };
            else
                act = [this, list] {
                    answers.push(MsgResult::Yes);
                    QTest::keyClick(list, Qt::Key_Delete);
                };
            return;
        }
        case TAction::PdfDocument:
            PdfDocument = QStringList{QStringLiteral("jobpdf")};
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1015));
            act = [jd] { Click(jd->btnPrintPdf); };
            return;
        case TAction::BarcodeSearch:
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1001));
            act = [jd] {
                jd->barcodeSearch->setFocus();
                QTest::keyClicks(jd->barcodeSearch, QStringLiteral("BLU1015B"));
                QTest::keyClick(jd->barcodeSearch, Qt::Key_Return);
            };
            return;
        case TAction::TollNote:
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1003));
            act = [this, jd] {
                input.push(QStringLiteral("T-42"));
                Click(jd->TollAuthBtn);
            };
            return;
        case TAction::JobNote:
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1003));
            act = [jd] { Click(jd->LMDSpeedButton3); };
            return;
        case TAction::HubMove: {
            // An allocated job the hub button acts on (not one split between
            // two drivers).
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1003));
            for (const auto &row : JobListHandler->_activeJobList) {
                if (jd->HubSelect->isVisible() && jd->HubSelect->isEnabled() && QString(jd->myJob->box).isEmpty())
                    break;
                if (row->drno > 0 && row->time_c == 0 && row->bday == ServerTodayDayNumber())
                    ASSERT_NO_FATAL_FAILURE(ShowTheJob(jd, row->book));
            }
            act = [this, jd] {
                menuChoice = ChooseOnceUp(jd->HubMenu, QStringLiteral("item1"));
                Click(jd->HubSelect);
                const QPointer<QMenu> menu(jd->HubMenu);
                ASSERT_TRUE(WaitFor([&] { return menuChoice->taken() && (!menu || !menu->isVisible()); }, 60000));
            };
            return;
        }
        case TAction::ContactMark:
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1003));
            act = [jd] { Click(jd->CustomerBtn); };
            return;
        case TAction::AssetRemoval: {
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1004));
            QTreeWidgetItem *asset = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                for (QTreeWidgetItemIterator it(jd->ListView2); *it; ++it)
                    if ((*it)->data(0, Qt::UserRole).toInt() == 11)
                        asset = *it;
                return asset && jd->ListView2->isVisible();
            }));
            QTest::mouseClick(jd->ListView2->viewport(), Qt::LeftButton, {},
                              jd->ListView2->visualItemRect(asset).center());
            act = [jd] { Click(jd->SpeedButton4); };
            return;
        }
        case TAction::Delay:
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1003));
            // The button's own part, left of its menu arrow.
            act = [jd] {
                QTest::mouseClick(jd->DelayBtn, Qt::LeftButton, {}, QPoint(4, jd->DelayBtn->height() / 2));
            };
            return;
        case TAction::Etd:
            ASSERT_NO_FATAL_FAILURE(floatingDetails(1003));
            act = [this, jd] {
                menuChoice = ChooseOnceUp(jd->delayMenu, QStringLiteral("AdjustETDTimes1"));
                QToolButton *b = jd->DelayBtn;
                QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() - 3, b->height() / 2));
                const QPointer<QMenu> menu(jd->delayMenu);
                ASSERT_TRUE(WaitFor([&] { return menuChoice->taken() && (!menu || !menu->isVisible()); }, 60000));
            };
            return;
        case TAction::StopSort:
        case TAction::StopUpdate: {
            auto *stops = Floating<TFrameAllocatedStops>(11);
            ASSERT_TRUE(stops);
            gone = stops->window();
            const std::vector<int> busy = BusyDrivers();
            ASSERT_FALSE(busy.empty());
            for (int d : busy) {
                window->SelectDriver(d);
                Settle();
                if (WaitFor([&] { return stops->currentDriver == d && stops->allocatedList.size() >= 2; }, 3000))
                    break;
            }
            ASSERT_GE(stops->allocatedList.size(), 2u);
            // The last stop dragged to the top: the new order waits to be sent.
            stops->despList->current = int(stops->allocatedList.size()) - 1;
            std::unique_ptr<TDragDrop> d(stops->despListStartDrag());
            ASSERT_TRUE(d);
            const QPoint top = stops->despList->visualRect(stops->despList->model()->index(0, 0)).center();
            ASSERT_TRUE(stops->despListDragOver(d.get(), top));
            ASSERT_TRUE(stops->despListDragDrop(d.get()));
            stops->despListEndDrag();
            Settle();
            if (a == TAction::StopSort)
                act = [stops] { Click(stops->btnSortJobs); };
            else
                act = [stops] { Click(stops->btnUpdate); };
            return;
        }
        case TAction::OldWindowNote: {
            ShellServices.ShowOldJobDetails();
            TFJobDetails *w = OldJobDetailsWindow();
            ASSERT_TRUE(w);
            w->ShowJob(1015, ServerTodayDayNumber(), nullptr, true);
            ASSERT_TRUE(WaitFor([w] { return w->lastJobno == 1015 && !FQivP->busy; }));
            Activate(w);
            gone = w;
            act = [w] { Click(w->LMDSpeedButton3); };
            return;
        }
        case TAction::DriversCopy:
        case TAction::DriversMove: {
            auto *list = Floating<TFrameDriverList>(4);
            ASSERT_TRUE(list);
            gone = list->window();
            Click(list->LMDSpeedButton1);
            ASSERT_TRUE(WaitFor([list] { return list->DriversPanel->width() == list->driversPanelWidth; }));
            ASSERT_GT(list->AvailableDrivers->count(), 0);
            list->AvailableDrivers->item(0)->setCheckState(Qt::Checked);
            driverNo = list->AvailableDrivers->item(0)->data(Qt::UserRole).toInt();
            QPushButton *button = a == TAction::DriversCopy ? list->LMDButton7 : list->LMDButton8;
            const QPointer<QMenu> menu(button->menu());
            act = [this, button, menu] {
                menuChoice = std::make_unique<StepWhen>([menu] { return menu && menu->isVisible() && !menu->actions().isEmpty(); },
                                                        [menu] {
                                                            QAction *zone = nullptr;
                                                            for (QAction *x : menu->actions())
                                                                if (!zone && !x->isSeparator() && x->isEnabled())
                                                                    zone = x;
                                                            QTest::mouseClick(menu, Qt::LeftButton, {},
                                                                              menu->actionGeometry(zone).center());
                                                        });
                Click(button);
                ASSERT_TRUE(WaitFor([&] { return menuChoice->taken() && (!menu || !menu->isVisible()); }, 60000));
            };
            return;
        }
        case TAction::UnallocatedNote: {
            TFrameUnallocated *own = Floating<TFrameUnallocated>(1);
            ASSERT_TRUE(own);
            gone = own->window();
            int row = 0;
            const TJobRows &rows = own->unallocatedList.Rows();
            for (size_t i = 0; i < rows.size() && !row; ++i)
                if (!rows[i].group && rows[i].JobOf())
                    row = int(i) + 1;
            ASSERT_GT(row, 0);
            ClickRow(own->JobList, row);
            own->JobList->setFocus();
            act = [own] { QTest::keyClick(own->JobList, Qt::Key_N); };
            return;
        }
        case TAction::LateJobsNote: {
            const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"));
            ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"4\" seed=\"7\" first=\"700001\" day=\"%1\" "
                                                       "unallocated=\"0\" preallocated=\"0\" allocated=\"1\" "
                                                       "pickedup=\"0\" completed=\"0\"/>")
                                            .arg(yesterday)));
            const int day = DayNumber(FromQDate(QDate::currentDate().addDays(-1)));
            ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(700004, day); }));
            ScreenServices.ShowLateJobs();
            TFLateJobs *w = TFLateJobs::Instance();
            ASSERT_TRUE(w);
            ASSERT_TRUE(WaitFor([w] { return w->thread && w->thread->cyclesRun.load() >= 1; }));
            w->RunCycle();
            w->modbtns->setChecked(true);
            w->modbtnsClick();
            ASSERT_GT(w->engine.Count(LatePickupList), 0);
            Activate(w);
            QTableView *grid = w->LatePUList;
            const QRect r = grid->visualRect(grid->model()->index(0, 2));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
            gone = w;
            act = [w] { Click(w->ActionButton(LatePickupList, QStringLiteral("Notebtn"))); };
            return;
        }
        case TAction::CostedMark: {
            ScreenServices.onShowSetTime = [](TListJob *, TDateTime &, TDateTime &, bool) { return true; };
            ScreenServices.ShowCompletedCheck();
            TFCheckCompleted *w = TFCheckCompleted::Instance();
            ASSERT_TRUE(w);
            Activate(w);
            ASSERT_GT(w->CompletedJobList->topLevelItemCount(), 0);
            QTreeWidgetItem *first = w->CompletedJobList->topLevelItem(0);
            QTest::mouseClick(w->CompletedJobList->viewport(), Qt::LeftButton, {},
                              w->CompletedJobList->visualItemRect(first).center());
            w->activateWindow();
            gone = w;
            act = [this, w] {
                answers.push(MsgResult::Yes);
                Click(w->Button8);
            };
            return;
        }
        case TAction::DriverQuery: {
            const std::vector<int> busy = BusyDrivers();
            ASSERT_FALSE(busy.empty());
            driverNo = busy.front();
            driverLink = std::make_unique<TFQivP>();
            driverLink->authid = FQivP->authid;
            FQivPDriver = driverLink.get();
            ShowDriverDetails(driverNo);
            ASSERT_TRUE(WaitFor([] { return FDriverDetails && !FDriverDetails->busy && FDriverDetails->isVisible(); }));
            TFDriverDetails *w = FDriverDetails.data();
            Activate(w);
            ASSERT_TRUE(WaitFor([w] { return w->Button1->isEnabled(); }));
            gone = w;
            link = w->Link();
            act = [w] { Click(w->Button11); };
            return;
        }
        case TAction::LiveMapHomes: {
            WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
            // A driver of the roster whose home is looked up by his address.
            TdriverDetails *dd = nullptr;
            for (const auto &d : DriverListHandler->driverList)
                if (!dd && d->visible && DriverListHandler->IsOnMyChannel(d.get()))
                    dd = d.get();
            ASSERT_TRUE(dd);
            dd->drComment.clear();
            dd->drAddress = QStringLiteral("7 Foundry Road");
            dd->drpcode = QStringLiteral("3175");
            dd->homelat = dd->homelong = 0;
            ScreenServices.ShowMapMain();
            ASSERT_TRUE(FMapMain);
            ASSERT_TRUE(WaitFor([] { return FMapMain && FMapMain->pageLoaded; }, 60000));
            TFMapMain *map = FMapMain;
            Activate(map);
            gone = map;
            act = [map] {
                if (!map->driversHomes->isVisible())
                    Click(map->DisplayHideOptions);
                Click(map->driversHomes);
            };
            return;
        }
        case TAction::MainWindowNote:
            details->OptionModButtons->setChecked(true);
            ASSERT_NO_FATAL_FAILURE(ShowTheJob(details, 1003));
            gone = window.data();
            link = details->qivp;
            act = [this] { Click(details->LMDSpeedButton3); };
            return;
        }
    }

    // The way the window goes, taken inside the request's wait.
    void Go(TGoes how)
    {
        QWidget *w = gone.data();
        ASSERT_TRUE(w);
        switch (how) {
        case TGoes::CloseBox:
            ASSERT_TRUE(w->windowHandle());
            w->windowHandle()->close();
            return;
        case TGoes::CloseButton:
            Click(w == FDriverDetails.data() ? FDriverDetails->Button1 : nullptr);
            return;
        case TGoes::Escape:
            w->activateWindow();
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
            return;
        case TGoes::ParentCloses:
            window->windowHandle()->close();
            return;
        case TGoes::ThemeSwitch: {
            QAction *dark = menu->toolsItems.value(QStringLiteral("Dark Mode"));
            ASSERT_TRUE(dark);
            dark->trigger();
            ASSERT_EQ(CurrentTheme, 0);
            w->windowHandle()->close();
            return;
        }
        case TGoes::CtrlE:
            window->activateWindow();
            QApplication::setActiveWindow(window);
            QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
            return;
        }
    }
    void End(TEnd end)
    {
        switch (end) {
        case TEnd::Released:
        case TEnd::Refused:
            EXPECT_TRUE(server->control(QStringLiteral("<release/>")));
            return;
        case TEnd::Dropped:
            EXPECT_TRUE(server->control(QStringLiteral("<drop/>")));
            return;
        case TEnd::Cancelled:
            QTest::mouseClick(ShownDownloadProgress()->findChild<QPushButton *>(QStringLiteral("DownloadCancel")),
                              Qt::LeftButton);
            return;
        case TEnd::TimedOut:
        case TEnd::ByTheClose:
            return;
        }
    }

    QPointer<QWidget> gone;
    TFQivP *link = nullptr; // the window's own link, when not the main one
    int driverNo = 0;        // the driver the action is about, for what is said
    std::function<void()> act;
    std::unique_ptr<StepWhen> menuChoice;
    ScriptedMessageAnswerer answers;
    ScriptedInputAnswerer input;
    std::unique_ptr<TFQivP> driverLink;
    QStringList opened;
    bool savedNoteKey = false;
};

// The top-level windows of a class still there.
int WindowsOfKind(const std::type_info &kind)
{
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        n += typeid(*top) == kind ? 1 : 0;
    return n;
}

TEST_P(ClosedInWaitTest, TheConsoleRunsOnAndTheReplyEndsAsItWould)
{
    const TClosedCase &c = GetParam();
    const TRequestOf held = RequestOf(c.action);
    ASSERT_NO_FATAL_FAILURE(Prepare(c.action));
    ASSERT_TRUE(gone);
    const std::type_info &kind = typeid(*gone);
    const bool consoleCloses = c.goes == TGoes::ParentCloses || c.goes == TGoes::CtrlE
                               || c.action == TAction::MainWindowNote;
    answers.fallback = MsgResult::Ok;
    server->clearRequests();

    // The reply held: its header (with a refusal's, its refusal) comes, its
    // body waits for the end.
    if (c.end == TEnd::Refused)
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"%1\" element=\"%2\" reason=\"%3\"/>")
                                        .arg(QLatin1String(held.module), QLatin1String(held.element),
                                             QLatin1String(kRefusal))));
    // Only the request of the action's own section is held: the console's
    // other requests to the module (its time check) go through meanwhile.
    const bool web = QLatin1String(held.module) == QLatin1String("web");
    if (web)
        ASSERT_TRUE(server->control(QStringLiteral("<webhold path=\"%1\"/>").arg(QLatin1String(held.part))));
    else
        ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"%1\" element=\"%2\" first=\"%3\" rate=\"%4\"/>")
                                        .arg(QLatin1String(held.module), QLatin1String(held.section))
                                        .arg(c.action == TAction::Attachment ? 10 : 0)
                                        .arg(c.rate)));

    bool heldWhenGone = false, shownWhenGone = true, wentAway = false;
    StepWhen goes(
        [&] {
            if (web ? WebRequestsTo(*server, QLatin1String(held.part)).isEmpty()
                    : LoggedHolding(*server, QLatin1String(held.module), QLatin1String(held.part)).isEmpty())
                return false;
            // A download waits with its own window up.
            return c.end != TEnd::Cancelled || ShownDownloadProgress() != nullptr;
        },
        [&] {
            Go(c.goes);
            heldWhenGone = !gone.isNull();
            wentAway = true;
        });
    // (The way may run the event loop itself: the end waits for it.)
    StepWhen ends([&] { return wentAway; },
                  [&] {
                      shownWhenGone = gone && gone->isVisible();
                      End(c.end);
                  });
    act();
    if (!goes.taken()) {
        QStringList sent;
        for (const auto &r : server->requests())
            sent << r.module + QStringLiteral(": ") + r.text.left(200);
        FAIL() << "the request never waited; sent: " << sent.join(QStringLiteral("\n")).toStdString();
    }
    EXPECT_TRUE(ends.taken());
    EXPECT_TRUE(heldWhenGone) << "the window was deleted under its own request";
    if (!consoleCloses && c.goes != TGoes::Escape)
        EXPECT_FALSE(shownWhenGone) << "the window stayed in sight after it went";

    // The handler has returned. A window that went stays out of sight
    // (nothing it did after its reply showed it again).
    if (!consoleCloses && c.goes != TGoes::Escape)
        EXPECT_TRUE(!gone || !gone->isVisible()) << "the window came back after it went";
    // What the reply meant was said, and the links are free.
    QStringList said;
    for (const QString &t : c.said)
        said << (t.contains(QLatin1String("%1")) ? t.arg(driverNo) : t);
    EXPECT_EQ(answers.texts(), said);
    // A download that came whole is opened, as it would have been.
    if (c.action == TAction::Attachment)
        EXPECT_EQ(opened.size(), c.end == TEnd::Released ? 1 : 0) << opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(FQivP->busy);
    // (The window is not deleted yet: its own link is there.)
    if (link && gone)
        EXPECT_FALSE(link->busy);
    EXPECT_FALSE(DespatchBusy);

    // Ctrl+E ends the program's loop, and the program then deletes its
    // main window with the floating windows still open.
    if (c.goes == TGoes::CtrlE)
        CloseMainWindow();

    // The window goes once the event loop ran; none of its kind is left
    // hidden, nothing is held.
    if (c.goes == TGoes::Escape) {
        // A dialog that Escape closes hides for its next opening.
        ASSERT_TRUE(WaitFor([&] { return gone && !gone->isVisible(); }));
    } else if (c.action != TAction::MainWindowNote || c.goes == TGoes::CtrlE) {
        EXPECT_TRUE(WaitFor([&] { return gone.isNull(); })) << "the window was never deleted";
        EXPECT_EQ(WindowsOfKind(kind), 0) << kind.name() << " left hidden";
    }
    EXPECT_TRUE(WaitFor([] { return TLoopWait::Held() == 0; }));

    // A next request on the main link is answered.
    ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("getconfig");
    e.append_attribute("major") = "first";
    e.append_attribute("minor") = "bookno";
    EXPECT_TRUE(FQivP->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 30)) << FailedRequestReason(FQivP).toStdString();
    // And on the window's own link where it outlives the window (the
    // driver link of the driver details window).
    if (driverLink) {
        EXPECT_FALSE(driverLink->busy);
        driverLink->InitXML(QStringLiteral("qiv"));
        pugi::xml_node d = driverLink->xml.document_element().append_child("getconfig");
        d.append_attribute("major") = "first";
        d.append_attribute("minor") = "bookno";
        EXPECT_TRUE(driverLink->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 30))
            << FailedRequestReason(driverLink.get()).toStdString();
    }
}

const TClosedCase kCases[] = {
    // The job details window, floating: an attachment opened as it comes
    // first (a reply dripping at four bytes a second among them).
    {"AttachmentCloseBoxReleased", TAction::Attachment, TGoes::CloseBox, TEnd::Released, {}},
    {"AttachmentDrippingCloseBoxDropped", TAction::Attachment, TGoes::CloseBox, TEnd::Dropped,
     {Because("Unable to download file", "the download was cut short")}, 4},
    {"AttachmentThemeSwitchDropped", TAction::Attachment, TGoes::ThemeSwitch, TEnd::Dropped,
     {Because("Unable to download file", "the download was cut short")}},
    {"AttachmentParentCloses", TAction::Attachment, TGoes::ParentCloses, TEnd::ByTheClose, {}},
    {"PdfCloseBoxCancelled", TAction::PdfDocument, TGoes::CloseBox, TEnd::Cancelled,
     {Because("Unable to download file", "the download was cancelled")}},
    {"PdfCtrlE", TAction::PdfDocument, TGoes::CtrlE, TEnd::ByTheClose, {}},
    {"BarcodeCloseBoxReleased", TAction::BarcodeSearch, TGoes::CloseBox, TEnd::Released, {}},
    {"BarcodeCloseBoxDropped", TAction::BarcodeSearch, TGoes::CloseBox, TEnd::Dropped,
     {QStringLiteral("Failed to find a job with barcode: BLU1015B")}},
    {"AttachmentDeleteCloseBoxDropped", TAction::AttachmentDelete, TGoes::CloseBox, TEnd::Dropped,
     {QStringLiteral("Are you sure you want to delete this photo?"), Because("Failed to delete", "no reply from the server")}},
    {"TollNoteCloseBoxRefused", TAction::TollNote, TGoes::CloseBox, TEnd::Refused,
     {Refused("Failed to add Toll Authorisation to job")}},
    {"TollNoteThemeSwitchReleased", TAction::TollNote, TGoes::ThemeSwitch, TEnd::Released,
     {QStringLiteral("Toll authorisation sent to drivers device")}},
    {"JobNoteCloseBoxDropped", TAction::JobNote, TGoes::CloseBox, TEnd::Dropped,
     {Because("Failed to create note", "no reply from the server")}},
    {"JobNoteParentCloses", TAction::JobNote, TGoes::ParentCloses, TEnd::ByTheClose, {}},
    {"HubMoveCloseBoxRefused", TAction::HubMove, TGoes::CloseBox, TEnd::Refused,
     {Refused("Failed to Mark Hub Job")}},
    {"ContactMarkCloseBoxReleased", TAction::ContactMark, TGoes::CloseBox, TEnd::Released, {}},
    {"AssetRemovalCloseBoxDropped", TAction::AssetRemoval, TGoes::CloseBox, TEnd::Dropped,
     {Because("Failed to remove the asset", "no reply from the server")}},
    {"DelayCloseBoxTimedOut", TAction::Delay, TGoes::CloseBox, TEnd::TimedOut,
     {Because("Failed to send request to QIV", "no reply from the server")}},
    {"EtdCloseBoxRefused", TAction::Etd, TGoes::CloseBox, TEnd::Refused,
     {Refused("The ETD of job 1003 was not changed.")}},
    // The stop sequence, floating.
    {"StopSortCloseBoxReleased", TAction::StopSort, TGoes::CloseBox, TEnd::Released, {}},
    {"StopSortCtrlE", TAction::StopSort, TGoes::CtrlE, TEnd::ByTheClose, {}},
    {"StopUpdateCloseBoxRefused", TAction::StopUpdate, TGoes::CloseBox, TEnd::Refused,
     {QStringLiteral("Failed to send update [%1]").arg(QLatin1String(kRefusal))}},
    // The older job details window.
    {"OldWindowNoteCloseBoxReleased", TAction::OldWindowNote, TGoes::CloseBox, TEnd::Released, {}},
    {"OldWindowNoteParentCloses", TAction::OldWindowNote, TGoes::ParentCloses, TEnd::ByTheClose, {}},
    // The driver list, floating.
    {"DriversCopyCloseBoxRefused", TAction::DriversCopy, TGoes::CloseBox, TEnd::Refused,
     {Refused("Driver %1 was not moved between the zones.")}},
    {"DriversMoveThemeSwitchDropped", TAction::DriversMove, TGoes::ThemeSwitch, TEnd::Dropped,
     {Because("Driver %1 was not moved between the zones.", "no reply from the server")}},
    // The unallocated list, floating: its N key.
    {"UnallocatedNoteCloseBoxRefused", TAction::UnallocatedNote, TGoes::CloseBox, TEnd::Refused,
     {Refused("Failed to create note")}},
    {"UnallocatedNoteCtrlE", TAction::UnallocatedNote, TGoes::CtrlE, TEnd::ByTheClose, {}},
    // The late jobs window.
    {"LateJobsNoteCloseBoxRefused", TAction::LateJobsNote, TGoes::CloseBox, TEnd::Refused,
     {Refused("Failed to create note")}},
    {"LateJobsNoteParentCloses", TAction::LateJobsNote, TGoes::ParentCloses, TEnd::ByTheClose, {}},
    // The completed job check: a dialog of its own, which Escape hides.
    {"CostedMarkEscapeRefused", TAction::CostedMark, TGoes::Escape, TEnd::Refused,
     {QStringLiteral("Do you want to mark this job as checked?"), Refused("Failed to mark the job as checked")}},
    {"CostedMarkCloseBoxReleased", TAction::CostedMark, TGoes::CloseBox, TEnd::Released,
     {QStringLiteral("Do you want to mark this job as checked?")}},
    // The driver details window: its Close button.
    {"DriverQueryCloseButtonReleased", TAction::DriverQuery, TGoes::CloseButton, TEnd::Released,
     {QStringLiteral("Query has been sent to driver %1's PDA")}},
    // The main window: its own request as it closes.
    {"MainWindowNoteCloseBox", TAction::MainWindowNote, TGoes::CloseBox, TEnd::ByTheClose, {}},
    {"MainWindowNoteCtrlE", TAction::MainWindowNote, TGoes::CtrlE, TEnd::ByTheClose, {}},
    // The live map: a web reply (an address looked up) waited for.
    {"LiveMapHomesCloseBoxReleased", TAction::LiveMapHomes, TGoes::CloseBox, TEnd::Released, {}},
    {"LiveMapHomesCloseBoxDropped", TAction::LiveMapHomes, TGoes::CloseBox, TEnd::Dropped, {}},
};

// A window of which the console keeps one, closed while a request waits and
// opened again before the request ends: the despatcher gets a window of its
// own, which stays, not the closed one, which goes once the wait is over.
class ReopenedInWaitTest : public DemoChosenRowTest
{
protected:
    void TearDown() override
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != window.data() && top->isWindow() && !top->parentWidget())
                top->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DemoChosenRowTest::TearDown();
    }
};

// The shown top-level window of a class (none when none is shown).
QWidget *ShownWindowOf(const char *className)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits(className) && top->isVisible())
            return top;
    return nullptr;
}

TEST_F(ReopenedInWaitTest, AWindowOpenedAgainWhileItsClosedSelfWaitsIsANewOneThatStays)
{
    const struct {
        const char *name;
        const char *className;
        std::function<void()> open;
    } windows[] = {
        {"the older job details window", "TFJobDetails", [] { ShellServices.ShowOldJobDetails(); }},
        {"the late jobs window", "TFLateJobs", [] { ScreenServices.ShowLateJobs(); }},
        {"the job search window", "TFJobSearch", [] { ScreenServices.SearchJobs(); }},
        {"the vacant drivers window", "TFRecommend", [] { ScreenServices.ShowRecommendForm(); }},
        {"the driver modifications window", "TFDriverMods", [] { ScreenServices.ShowDriverMods(); }},
        {"the driver's trail", "TFDriverSnail",
         [] { ShowDriverSnailWindow(BusyDrivers().front(), ServerNow(), QStringLiteral("Trail"), {}); }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        w.open();
        const QPointer<QWidget> first(ShownWindowOf(w.className));
        ASSERT_TRUE(first);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        QPointer<QWidget> second;
        {
            // As a request of another window's waits: the closed window's
            // deletion is held until the wait ends.
            const TLoopWait wait;
            first->windowHandle()->close();
            RunPendingEvents();
            ASSERT_TRUE(first);
            EXPECT_FALSE(first->isVisible());
            w.open();
            second = ShownWindowOf(w.className);
            EXPECT_TRUE(second);
            EXPECT_NE(second.data(), first.data()) << "the closed window was opened again, to go when the wait ends";
        }
        EXPECT_TRUE(WaitFor([&] { return first.isNull(); })) << "the closed window stays";
        ASSERT_TRUE(second) << "the window opened again went with the closed one";
        EXPECT_TRUE(second->isVisible());
        second->close();
        EXPECT_TRUE(WaitFor([&] { return second.isNull(); }));
    }
}

// A floating window closed while its frame's key hook waits (a request the
// key sends): the hook, and what it holds, last until it has returned.
TEST_F(ReopenedInWaitTest, AFloatingFramesHookLastsUntilItReturnsFromAWaitItsWindowClosedIn)
{
    QString seen;
    QPointer<TFLaunch> launch;
    bool waited = false;
    // A frame of the unallocated kind whose key hook holds a text of its
    // own, waits as a request does, and reads the text afterwards.
    FrameRegistry.Register(QStringLiteral("unallocated"), [&](QWidget *owner) {
        auto *frame = new QWidget(owner);
        frame->setFocusPolicy(Qt::StrongFocus);
        TFrameMade made{frame, {}};
        made.hooks.obj = frame;
        const QString own = QStringLiteral("the hook's own text, held as long as the hook");
        made.hooks.pKeypress = [own, &seen, &launch, &waited](QObject *, QChar &key, quint16 &, Qt::KeyboardModifiers) {
            if (key != QLatin1Char('n') || waited)
                return false;
            waited = true;
            {
                // The despatcher closes the window meanwhile.
                const TLoopWait wait;
                launch->windowHandle()->close();
                RunPendingEvents();
            }
            seen = own;
            return true;
        };
        return made;
    });
    launch = window->OpenFloatingWindow(1, true);
    ASSERT_TRUE(launch);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launch));
    QWidget *frame = launch->frame;
    ASSERT_TRUE(frame);
    launch->activateWindow();
    frame->setFocus();
    QTest::keyClick(frame, Qt::Key_N);
    EXPECT_TRUE(waited);
    EXPECT_EQ(seen, QStringLiteral("the hook's own text, held as long as the hook"));
    EXPECT_TRUE(WaitFor([&] { return launch.isNull(); }));
}

// The main window closed while a frame's key hook waits in it: the same.
class MainWindowHookTest : public DemoChosenRowTest
{
protected:
    void BeforeMainWindow() override
    {
        // The layout's chat frame: a key hook that holds a text of its own,
        // waits as a request does while the main window closes, and reads
        // the text afterwards.
        FrameRegistry.Register(QStringLiteral("chat"), [this](QWidget *owner) {
            auto *frame = new QWidget(owner);
            TFrameMade made{frame, {}};
            made.hooks.obj = frame;
            const QString own = QStringLiteral("the hook's own text, held as long as the hook");
            made.hooks.pKeypress = [own, this](QObject *, QChar &key, quint16 &, Qt::KeyboardModifiers) {
                if (key != QLatin1Char('z') || waited)
                    return false;
                waited = true;
                {
                    const TLoopWait wait;
                    window->windowHandle()->close();
                    RunPendingEvents();
                }
                seen = own;
                return true;
            };
            return made;
        });
    }
    QString seen;
    bool waited = false;
};

TEST_F(MainWindowHookTest, AFramesHookLastsUntilItReturnsFromAWaitTheMainWindowClosedIn)
{
    QTest::keyClick(window, Qt::Key_Z);
    EXPECT_TRUE(waited);
    EXPECT_EQ(seen, QStringLiteral("the hook's own text, held as long as the hook"));
}

INSTANTIATE_TEST_SUITE_P(EveryWindowEveryWay, ClosedInWaitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TClosedCase> &i) { return std::string(i.param.name); });

} // namespace closedinwait

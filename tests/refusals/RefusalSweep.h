#pragma once
// The refusal sweep's console: one logged-in main window that every row
// shares, the row table's shape, and what the rows share to open their
// windows and compare them with what the server holds.
#include "DayNumbers.h"
#include "FieldTyping.h"
#include "GuiWait.h"
#include "JobModDialogDriver.h"
#include "ModalDialogRun.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "Readability.h"

#include "app/Entry.h"
#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "commands/CommandSupport.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/SharedRecords.h"
#include "core/XmlHelpers.h"
#include "frames/dropbox/TframeDropBox.h"
#include "frames/messages/TFrameMessageList.h"
#include "frames/queries/QueryList.h"
#include "frames/queries/TQuery.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TDragDrop.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TdriverDetails.h"
#include "platform/FilePicker.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/calendar/TFDespatchCalendar.h"
#include "screens/checklists/CheckListRows.h"
#include "screens/checklists/TFDespatcherCheckList.h"
#include "screens/driverdetails/TFDriverDetails.h"
#include "screens/driverdetails/TFDriverFilesPage.h"
#include "screens/driverdetails/TFDriverFullDetails.h"
#include "screens/driverdetails/TFDriverHoursPage.h"
#include "screens/drivermods/TFDriverMods.h"
#include "screens/drivermods/TFDriverQuickSplit.h"
#include "screens/jobstatus/TFVehicleInfo.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/manifest/TFManifestAllocate.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/messaging/TFDelayJob.h"
#include "screens/messaging/TFFrmJobDetailsEMail.h"
#include "screens/messaging/TFSendEmail.h"
#include "screens/messaging/TFSendSMS.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/TFMessageAllDrivers.h"
#include "screens/messages/TFMessageDriver.h"
#include "screens/permanents/TFGeneratePermanents.h"
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/queries/TFQueryHandleNotify.h"
#include "screens/queries/TFQueryHandler.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"
#include "screens/split/TFDriverSplitJobAdvanced.h"
#include "screens/queries/TFQueryJob.h"
#include "screens/queries/TFQueryList.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include <poll.h>


// The reason every scripted refusal gives; a message naming the failure
// carries it, or the action's own text for a refusal.
inline const QString kReason = QStringLiteral("Refused by the sweep");

// Refuse: refused with kReason; Silent: the connection closed before any
// reply; TooLarge: a reply announcing a body larger than any real answer,
// which the link refuses unread; Unsent: the console itself must refuse, and
// send nothing;
// NoStatus: "done, without STATUS", the server carries the request out and
// answers without STATUS (<nostatus/>). A NoStatus row without `reason` is
// a request whose contract reads no STATUS: taken as done, the messages
// shown are exactly `message` (empty: none); with `reason` it is one that
// reads the STATUS: refused, said with `message` and `reason`.
// Done: the server carries the request out and its answer carries, beside
// the request's status, the further attribute `refusal` names in the test
// server's <annotate/> (name="status" value="1": the `status` the request
// sent, echoed; name="STATUS" value="SUCCESS" word="BOOKED": the server's
// own success beside a booking's "BOOKED"): taken as done, the one message
// shown begins with `message` (empty: none is shown).
enum class Fail { Refuse, Silent, TooLarge, Unsent, NoStatus, Done };

class RefusalSweep;

// One action: the request refused (module, element and command), how, and
// what must follow. `refusal` carries further attributes of the test
// server's <refuse/>: its STATUS word (status="FAILED"), its form
// (form="nostatus", "nosection", "commanderror"), or which section of a
// request of several (nth="2", position="2"); see testserver/README.md.
// `reason`, when given, is a further fragment the message must carry (the
// reason the form gives: the server's, or what went wrong). `start` opens the window and starts the action as the
// despatcher does (answering its questions through `answers`) and returns the
// window; `check` compares what the window shows with what the server holds.
// The window, once the action has ended (and before a modal one is closed).
using Done = std::function<void(QWidget *window)>;

struct SweepRow {
    const char *action;
    const char *module, *element, *command;
    Fail fail;
    std::function<void(RefusalSweep &, ScriptedMessageAnswerer &answers, const Done &done)> start;
    QString message;   // a fragment of the message shown; empty: kReason (refusals)
    bool staysOpen;
    std::function<void(RefusalSweep &, QWidget *)> check;
    const char *refusal = "";   // further attributes of the refusal (its STATUS, form, section)
    QString reason = {};        // a further fragment of the message (the form's reason); empty: none
    // A reply to an earlier request, saying "SUCCESS" for the row's section,
    // waits on the link when the row's request goes (StrayReplyForm).
    bool stray = false;
};

// Row files. Each file of rows defines a function returning its rows and
// registers it once:
//
//     std::vector<SweepRow> DriverWindowRows() { return {...}; }
//     REFUSAL_SWEEP_ROWS(DriverWindowRows)
//
// Every program of the sweep (tests/refusals/CMakeLists.txt) is
// RefusalSweepRun.cpp and one or more row files; its one test runs every row
// registered by its own row files (the programs of the folder are built as
// one executable: each runs only its own files' rows, TestPrograms.h). CTest runs the programs side by
// side, so a program is kept to about half a minute of rows:
//   - a new file named RefusalSweepScreenRows<Name>.cpp (or
//     RefusalSweepListRows<Name>.cpp) becomes a program of its own,
//     RefusalSweep_<name>_tests, with no CMake change (the file names are
//     globbed);
//   - rows for an existing program go into one of its files.
// EveryForm(row) gives a row in each form of failure (STATUS "ERROR",
// "FAILED", "LOCKED", no STATUS, no section, command "ERROR", no reply, a
// reply too large):
// use it for one action of each path to the judgement, and a single form
// for the other actions that reach it the same way.
class SweepRowFile
{
public:
    SweepRowFile(const char *name, std::vector<SweepRow> (*rows)(), const char *file);
};
#define REFUSAL_SWEEP_ROWS(function) static const SweepRowFile function##File(#function, &function, __FILE__);

class RefusalSweep : public MainWindowServerTest
{
public:
    // Runs the rows one after the other (RefusalSweepRun.cpp).
    void Run(const std::vector<SweepRow> &rows);
    // The test server, for the rows of every file.
    using ServerSuite::server;
    // The main window, and a frame of its layout (null when it has none).
    TFQivDespatch *Main() { return window.data(); }
    template <class F>
    F *Frame()
    {
        if (!window)
            return nullptr;
        for (QWidget *w : window->frameList)
            if (auto *f = qobject_cast<F *>(w))
                return f;
        return window->findChild<F *>();
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // Work of yesterday allocated and not yet picked up, or picked up and
        // still on board: late pick-ups and drops whatever the time of day the
        // sweep runs at (just after midnight the day itself has none due).
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"));
        ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"8\" seed=\"7\" first=\"700001\" day=\"%1\" "
                                                   "unallocated=\"0\" preallocated=\"0\" allocated=\"1\" "
                                                   "pickedup=\"1\" completed=\"0\"/>")
                                        .arg(yesterday)));
        ScreenServices.clear();
        CommandServices.clear();
        RegisterProgramWindows();
        driverLink = std::make_unique<TFQivP>();
        driverLink->authid = FQivP->authid;
        FQivPDriver = driverLink.get();
        TFLateJobs::FirstScanMs = 3600000;   // the rows run the cycles themselves
        TFLateJobs::ScanPeriodMs = 3600000;
        DefaultAllDriverMods = true;
        DriverFiles = true;
        MakeMainWindow();
        // The driver messages list, as the program entry gives it.
        window->driverMessageListHandler = &TFrameMessageList::DriverMessageListHandler;
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        DefaultAllDriverMods = false;
        DriverFiles = false;
        TFLateJobs::FirstScanMs = 10000;
        TFLateJobs::ScanPeriodMs = 3000;
        FreePricingSummary();
        CloseFloatingAndMainWindows();
        ScreenServices.clear();
        CommandServices.clear();
        FQivPDriver = nullptr;
        driverLink.reset();
        MainWindowServerTest::TearDown();
    }

    // Scripts the row's failure; rows call it just before the action, once
    // the window has loaded what it shows.
    void Arm()
    {
        if (current && current->stray)
            LeaveStrayReply(*current);
        if (!armed.isEmpty()) {
            EXPECT_TRUE(server->control(armed));
        }
        wasArmed = true;
    }
    QString armed;
    bool wasArmed = false;
    const SweepRow *current = nullptr; // the row running
    // Sends an earlier request on the console's link whose reply, saying
    // "SUCCESS" for the row's section, the server sends twice; returns once
    // the second copy has reached the link.
    void LeaveStrayReply(const SweepRow &r)
    {
        const QString module = QLatin1String(r.module), element = QLatin1String(r.element);
        const QString command = *r.command ? QStringLiteral(" command=\"%1\"").arg(QLatin1String(r.command)) : QString();
        EXPECT_TRUE(server->control(QStringLiteral("<reply module=\"%1\"><qiv><%2%3 STATUS=\"SUCCESS\"/></qiv></reply>"
                                                   "<twice module=\"%1\" seconds=\"0.1\"/>")
                                        .arg(module, element, command)));
        ASSERT_TRUE(FQivP && !FQivP->busy);
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = FQivP->xml.document_element().append_child(r.element);
        if (*r.command)
            e.append_attribute("command") = r.command;
        ASSERT_TRUE(FQivP->MessageQiv(module, 1, 1, 10));
        // The copy is waited for on the socket itself, without the event
        // loop, so that it stays there unread; the earlier request leaves the
        // log.
        bool waiting = FQivP->TCPSocket && FQivP->TCPSocket->bytesAvailable() > 0;
        if (!waiting && FQivP->TCPSocket) {
            pollfd p{int(FQivP->TCPSocket->socketDescriptor()), POLLIN, 0};
            waiting = ::poll(&p, 1, 10000) == 1;
        }
        EXPECT_TRUE(waiting) << "the second copy never came";
        server->clearRequests();
    }
    QString sentMark;   // what marks the request in the log, when a row knows better

    // ---- what the rows share ----
    // Every job row of the console's lists compared with the job the server
    // holds (driver, second driver, allocated, picked up, completed and on
    // which list, service area, costed mark, box, assets, mobile status): one line
    // per difference, empty when every row is what the server holds.
    QString RowsUnlikeServer();
    // Waits for the pushed changes to arrive, then expects no difference.
    void ExpectRowsAsHeld();
    int RequestsTo(const char *module) { return int(server->requests(QLatin1String(module)).size()); }
    QString Held(const QString &sql)
    {
        QStringList out;
        for (const QStringList &r : server->query(sql))
            out << r.join(QLatin1Char('|'));
        return out.join(QLatin1Char('\n'));
    }
    // The job's charges and pays as the server holds them: each service's
    // code, fee, pay and units.
    QString Prices(int book)
    {
        const QString xml = Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1").arg(book));
        QStringList out;
        static const QRegularExpression service(QStringLiteral("<service [^>]*>"));
        static const QRegularExpression value(QStringLiteral(" (code|fee|pay|units)=\"([^\"]*)\""));
        for (auto m = service.globalMatch(xml); m.hasNext();) {
            const QString s = m.next().captured(0);
            for (auto v = value.globalMatch(s); v.hasNext();) {
                const auto a = v.next();
                out << a.captured(1) + QLatin1Char('=') + a.captured(2);
            }
        }
        return out.join(QLatin1Char(' '));
    }
    static QStringList Column(QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }

    // Driver modifications: opened on every date, its first load done.
    TFDriverMods *OpenDriverMods()
    {
        ScreenServices.ShowDriverMods();
        TFDriverMods *w = FDriverMods.data();
        if (w)
            WaitFor([&] { return w->ListView1->topLevelItemCount() > 0 && !FQivP->busy; });
        return w;
    }
    int HeldDriverMods() { return server->query(QStringLiteral("SELECT COUNT(*) FROM isam_records WHERE file='drivmods'")).value(0).value(0).toInt(); }
    // The first `rows` rows selected (the first current) and deleted with
    // one of the window's buttons, the question answered Yes.
    void DeleteDriverMods(QPushButton *TFDriverMods::*button, int rows, ScriptedMessageAnswerer &a, const Done &done)
    {
        TFDriverMods *w = OpenDriverMods();
        if (!w || w->ListView1->topLevelItemCount() < rows)
            return;
        listedBefore = w->ListView1->topLevelItemCount();
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        for (int i = 1; i < rows; ++i)
            w->ListView1->topLevelItem(i)->setSelected(true);
        a.push(MsgResult::Yes);
        Arm();
        QTest::mouseClick(w->*button, Qt::LeftButton);
        done(w);
    }
    void CheckDriverModsKept()
    {
        EXPECT_EQ(HeldDriverMods(), 20);
        EXPECT_EQ(FDriverMods->ListView1->topLevelItemCount(), listedBefore);
    }

    // Driver details of a driver, on a page.
    TFDriverDetails *OpenDriver(int drno, int page = -1)
    {
        ShowDriverDetails(drno);
        QCoreApplication::processEvents();
        TFDriverDetails *w = FDriverDetails.data();
        if (w && page >= 0) {
            QTest::mouseClick(w->pageButtons[page], Qt::LeftButton);
            WaitFor([w] { return !w->Timer1->isActive() && !w->Link()->busy; });
            QCoreApplication::processEvents();
        }
        return w;
    }
    QStringList HeldDriverFiles(int drno)
    {
        QStringList out;
        for (const QStringList &r : server->query(
                 QStringLiteral("SELECT filename FROM driverdocs WHERE drno = %1 AND filename NOT LIKE '%_driverphoto.jpg' "
                                "ORDER BY id").arg(drno)))
            out << r.value(0);
        return out;
    }
    void CheckDriverFilesKept() { EXPECT_EQ(Column(FDriverDetails->filesPage->lstFiles, 0), HeldDriverFiles(1)); }

    // Late jobs: the window with its buttons, a late pick-up row chosen.
    TFLateJobs *OpenLateJobs(int *book, TLateList list)
    {
        ScreenServices.ShowLateJobs();
        TFLateJobs *w = TFLateJobs::Instance();
        if (!w)
            return nullptr;
        (void)QTest::qWaitForWindowExposed(w);
        w->RunCycle();
        w->modbtns->setChecked(true);
        w->modbtnsClick();
        if (w->engine.Count(list) == 0)
            return w;
        *book = w->engine.RowAt(list, 0)->book;
        QTableView *grid = list == LatePickupList ? w->LatePUList : w->LateDropList;
        const QRect r = grid->visualRect(grid->model()->index(0, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        return w;
    }
    QString LateFlags(int book)
    {
        for (const auto &j : JobListHandler->_activeJobList)
            if (j->book == book)
                return j->bflags.str();
        return QStringLiteral("<gone>");
    }

    // Quick split of the demo job 1018 (driver 21).
    std::unique_ptr<TFDriverQuickSplit> quickSplit;
    std::unique_ptr<TListJob> quickRow;
    QWidget *OpenQuickSplit()
    {
        quickRow = std::make_unique<TListJob>();
        quickRow->book = 1018;
        quickRow->bday = DayNumber(ServerToday());
        quickRow->drno = 21;
        quickRow->client = QStringLiteral("ACME");
        quickSplit = std::make_unique<TFDriverQuickSplit>(*quickRow);
        quickSplit->show();
        QCoreApplication::processEvents();
        return quickSplit.get();
    }

    // Driver 7 typed into the quick split of job 1018, split off with 12.34
    // and saved.
    void SaveQuickSplit(const Done &done)
    {
        QWidget *w = OpenQuickSplit();
        TypeAndLeave(quickSplit->Edit1, DriverListHandler->GetDriverDetails(7)->GetDriverDisplayNumber());
        quickSplit->amount->setText(QStringLiteral("12.34"));
        QTest::mouseClick(quickSplit->SplitButton, Qt::LeftButton);
        Arm();
        QTest::mouseClick(quickSplit->SaveButton, Qt::LeftButton);
        done(w);
    }

    // A late pick-up's button pressed (a mark, or the delay, which the delay
    // question answers with `minutes` and `reason`); the job's book and its
    // marks before go to lateBook and lateFlags. A mark the job already has
    // is cleared instead.
    void PressLateButton(const QString &button, int minutes, const QString &reason, const Done &done)
    {
        ScreenServices.onGetJobDelay = [minutes, reason](int, int, TQivJob *, int &m, QString &r) {
            m = minutes;
            r = reason;
            return true;
        };
        int book = 0;
        TFLateJobs *w = OpenLateJobs(&book, LatePickupList);
        lateBook = book;
        lateFlags = LateFlags(book);
        if (!w || book == 0)
            return;
        if (button == QLatin1String("CustomerBtn") && lateFlags.contains(u'c'))
            sentMark = QStringLiteral("<clearmask");
        Arm();
        QTest::mouseClick(w->ActionButton(LatePickupList, button), Qt::LeftButton);
        done(w);
    }

    // The job-modify dialog's OK pressed with the fault armed; the dialog
    // handed to `done`, then closed if the refusal left it open.
    void PressJobModOk(TFJobMod &d, const Done &done)
    {
        Arm();
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        done(&d);
        if (d.isVisible())
            d.reject();
    }

    // Job 1015 of today in the job-modify dialog, its OK pressed; the
    // booking the server held before goes to heldBefore.
    void SaveJobMod(const Done &done)
    {
        TListJob row;
        row.book = 1015;
        row.bday = DayNumber(ServerToday());
        heldBefore = Held(QStringLiteral("SELECT xml FROM bookings WHERE book = 1015 AND bday = %1").arg(row.bday));
        JobModDialogDriver driver([&](TFJobMod &d) {
            if (!WaitIdle(d))
                return;
            PressJobModOk(d, done);
        });
        ScreenServices.ModifyListJob(&row);
    }

    // The pricing summary shown and its first row opened, its details read:
    // the window, or null when it did not come so far.
    static TFPricingSummaryPardo2 *PricingFirstRowOpened()
    {
        ScreenServices.ShowPricingSummary();
        TFPricingSummaryPardo2 *w = PricingSummaryWindow();
        if (!w || !QTest::qWaitForWindowExposed(w)
            || !WaitFor([&] { return !w->filteredList.isEmpty() && !w->FPSjobsQivP->busy; }))
            return nullptr;
        const QRect r = w->ps_grid->visualRect(w->model->index(0, 0));
        QTest::mouseClick(w->ps_grid->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.top() + 5));
        if (!WaitFor([&] { return w->rowDetails->isVisible() && !w->FPSjobsQivP->busy; }))
            return nullptr;
        return w;
    }

    // Job 1008 copied into a new booking, a caller and a reference typed,
    // "Book Job" pressed; the bookings the server held before go to
    // heldBefore.
    void BookJobCopy(const Done &done)
    {
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM bookings"));
        int book = 1008, bday = DayNumber(ServerToday());
        JobModDialogDriver driver([&](TFJobMod &d) {
            if (!WaitIdle(d))
                return;
            TypeAndLeaveSettled(d.Caller, QStringLiteral("ANA"));
            TypeAndLeaveSettled(d.REF1, QStringLiteral("PO-SWEEP"));
            if (!WaitIdle(d))
                return;
            PressJobModOk(d, done);
        });
        ScreenServices.BookNewJob(book, bday);
    }

    // Driver 2's vehicle dialog with `text` in one of its registrations, OK
    // pressed; the registration the driver list had goes to heldBefore.
    void ChangeVehicle(QLineEdit *TFVehicleInfo::*field, const QString &text, const Done &done)
    {
        TdriverDetails *driver = DriverListHandler->GetDriverDetails(2);
        if (!driver)
            return;
        heldBefore = QString(driver->drrego);
        DialogRun<TFVehicleInfo> run([&](TFVehicleInfo &d) {
            (d.*field)->setText(text);
            Arm();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                d.reject();
        });
        ChangeVehicleInfo(driver, QPoint(10, 10));
    }

    // The advanced split of job 1030 with its Ok pressed, then Cancel if it
    // stays open; the split the server held goes to heldBefore.
    void OkAdvancedSplit(const Done &done)
    {
        heldBefore = Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030"));
        DialogRun<TFDriverSplitJobAdvanced> run([&](TFDriverSplitJobAdvanced &d) {
            Arm();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                QTest::mouseClick(d.Button4, Qt::LeftButton);
        });
        int percent = 0;
        bool move = false;
        ScreenServices.AdvancedSplitDialogByNumber(QPoint(20, 20), 1030, Today(), percent, move, QString(), 0);
    }

    // One permanent generated: its question answered Yes, "1" typed, the
    // button pressed, then `pressed` with the dialog; the count of bookings
    // before goes to heldBefore.
    void GeneratePermanent(ScriptedMessageAnswerer &a, const std::function<void(TFGeneratePermanent &)> &pressed)
    {
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM bookings"));
        a.push(MsgResult::Yes);
        DialogRun<TFGeneratePermanent> run([&](TFGeneratePermanent &d) {
            QTest::keyClicks(d.GenerateNumbers, QStringLiteral("1"));
            Arm();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            pressed(d);
        });
        ScreenServices.ShowGeneratePermanent();
    }

    // A job of today's list with a driver and two stops or more, as the
    // query windows get it.
    std::unique_ptr<TQivJob> queryJob;
    bool FindQueryJob()
    {
        queryJob.reset();
        for (const auto &row : JobListHandler->_activeJobList) {
            if (row->drno <= 0 || row->bday != DayNumber(ServerToday()))
                continue;
            auto job = row->CreateQivJob();
            if (job->Stops.size() < 2)
                continue;
            queryJob = std::move(job);
            heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(queryJob->book));
            return true;
        }
        return false;
    }
    // Raises a query on the job and presses one of the dialog's buttons.
    void QueryJobButton(QPushButton *TFQueryJob::*button, const Done &done)
    {
        if (!FindQueryJob())
            return;
        DialogRun<TFQueryJob> run([&](TFQueryJob &d) {
            d.query->setPlainText(QStringLiteral("Sweep query"));
            Arm();
            QTest::mouseClick(d.*button, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                d.reject();
        });
        ScreenServices.ShowQueryJob(200, 200, queryJob.get(), nullptr);
    }
    void CheckQueryKept(QWidget *w)
    {
        EXPECT_EQ(Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(queryJob->book)), heldBefore);
        EXPECT_EQ(static_cast<TFQueryJob *>(w)->query->toPlainText(), QStringLiteral("Sweep query"));
    }

    // The despatcher check list's Confirm on its first job row.
    int checkBook = 0, checkDay = 0;
    void ConfirmFirstCheck(const Done &done)
    {
        ShellServices.ShowDespatcherCheckList();
        TFDespatcherCheckList *w = TFDespatcherCheckList::Instance();
        if (!w)
            return;
        (void)QTest::qWaitForWindowExposed(w);
        int row = -1;
        for (int i = 0; i < w->rows.Count() && row < 0; ++i)
            if (!w->rows.At(i)->group)
                row = i;
        if (row < 0)
            return;
        checkBook = w->rows.At(row)->job->book;
        checkDay = w->rows.At(row)->job->bday;
        const QRect r = w->JobList->visualRect(w->model->index(row, 2));
        QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {}, r.center());
        Arm();
        QTest::mouseClick(w->btnConfirm, Qt::LeftButton);
        done(w);
    }
    void CheckConfirmKept()
    {
        TFDespatcherCheckList *w = TFDespatcherCheckList::Instance();
        ASSERT_TRUE(w);
        EXPECT_GE(w->rows.FindJob(checkBook, checkDay), 0);
        const TListJob *job = JobListHandler->GetJob(checkBook, checkDay);
        ASSERT_TRUE(job);
        EXPECT_TRUE(QualifiesForCheckList(*job));
        EXPECT_TRUE(server->requests(QStringLiteral("notes")).isEmpty());
    }

    // Message Driver to driver 1: typed and sent.
    void MessageDriverSend(const Done &done)
    {
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 1"));
        DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
            d.DriverMessage->setPlainText(QStringLiteral("Sweep message"));
            Arm();
            d.SendButton->click();
            done(&d);
            if (d.isVisible())
                d.CancelButton->click();
        });
        ScreenServices.ShowMessageDriver(1, QString(), 0);
    }
    void CheckMessageKept(QWidget *w)
    {
        EXPECT_EQ(Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 1")), heldBefore);
        EXPECT_EQ(static_cast<TFMessageDriver *>(w)->DriverMessage->toPlainText(), QStringLiteral("Sweep message"));
    }

    // The SMS dialog, typed and sent.
    void SendSms(const Done &done)
    {
        SMSConfigured = true;
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM outbox"));
        DialogRun<TFSendSMS> run([&](TFSendSMS &d) {
            QTest::keyClicks(d.Memo1, QStringLiteral("Sweep text"));
            Arm();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        ScreenServices.SendSmsDialog(7, QStringLiteral("0401 017 029"), QString(), QStringLiteral("Sweep"), 0, 0);
        SMSConfigured = false;
    }
    void CheckSmsKept(QWidget *w)
    {
        EXPECT_EQ(Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), heldBefore);
        EXPECT_EQ(static_cast<TFSendSMS *>(w)->Memo1->toPlainText(), QStringLiteral("Sweep text"));
    }

    // The driver details' map colour, changed to another one.
    void ChangeMapColour(const Done &done)
    {
        TFDriverDetails *w = OpenDriver(2);
        if (!w || w->mapOverrideColour->count() < 3)
            return;
        const int other = w->mapOverrideColour->currentIndex() == 2 ? 1 : 2;
        w->mapOverrideColour->setCurrentIndex(other);
        Arm();
        emit w->mapOverrideColour->activated(other);
        done(w);
    }
    void CheckMapColourKept()
    {
        const QString held = Held(QStringLiteral("SELECT colour FROM driverlive WHERE number = 2"));
        const QString shown = FDriverDetails->mapOverrideColour->currentText();
        EXPECT_EQ(shown.contains(QLatin1String("none")) ? QString() : shown, held);
    }

    // Driver details of the driver with the most completed work, its first
    // completed job selected.
    int completedDriver = 0, completedBook = 0, completedRows = 0;
    TFDriverDetails *OpenCompleted()
    {
        std::map<int, int> n;
        for (const auto &r : JobListHandler->_completedJobList)
            if (r->time_a != 0 && r->drno > 0 && DriverListHandler->GetDriverDetails(r->drno))
                ++n[r->drno];
        int most = 0;
        for (auto [d, c] : n)
            if (c > most) {
                completedDriver = d;
                most = c;
            }
        TFDriverDetails *w = OpenDriver(completedDriver, TFDriverDetails::pgCompleted);
        if (!w || w->CompletedJobList->topLevelItemCount() == 0)
            return nullptr;
        w->CompletedJobList->setCurrentItem(w->CompletedJobList->topLevelItem(0));
        completedBook = w->SelectedRow() ? w->SelectedRow()->book : 0;
        completedRows = w->CompletedJobList->topLevelItemCount();
        return w;
    }
    // Uncomplete pressed on that job, its question answered Yes.
    void UncompleteFirstCompleted(ScriptedMessageAnswerer &a, const Done &done)
    {
        TFDriverDetails *w = OpenCompleted();
        if (!w)
            return;
        a.push(MsgResult::Yes);
        Arm();
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        done(w);
    }
    void CheckCompletedKept()
    {
        EXPECT_EQ(FDriverDetails->CompletedJobList->topLevelItemCount(), completedRows);
        bool listed = false;
        for (const auto &r : JobListHandler->_completedJobList)
            listed = listed || r->book == completedBook;
        EXPECT_TRUE(listed) << completedBook;
    }

    // The extras reminder of a job, its weight typed and sent.
    std::unique_ptr<TListJob> notifyRow;
    void SendExtras(const Done &done)
    {
        if (!FindQueryJob())
            return;
        const TListJob *row = JobListHandler->GetJob(queryJob->book, DayNumber(queryJob->bday));
        if (!row)
            return;
        notifyRow = CopyRow(row);
        DialogRun<TFQueryHandleNotify> run([&](TFQueryHandleNotify &d) {
            QTest::keyClicks(d.ExtraWeight, QStringLiteral("12"));
            Arm();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                d.reject();
        });
        CommandServices.ShowQueryHandleNotifyForJob(0, 0, *notifyRow);
    }

    // E-mails of job 1018 (Acme, driver 21): the customer e-mail dialog typed
    // and sent, and the job details sent to the address chosen.
    void SendCustomerEmail(const Done &done)
    {
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM outbox"));
        DialogRun<TFSendEmail> run([&](TFSendEmail &d) {
            QTest::keyClicks(d.Memo1, QStringLiteral("Sweep mail"));
            Arm();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                d.reject();
        });
        SendEmailDialog(21, ServerToday(), 1018, QString(), 0);
    }
    void SendJobDetailsEmail(const Done &done)
    {
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM outbox"));
        DialogRun<TFFrmJobDetailsEMail> run([&](TFFrmJobDetailsEMail &d) {
            Arm();
            d.email->setCurrentText(QStringLiteral("sweep@acme.example"));
            QTest::keyClick(d.email, Qt::Key_Return);
        });
        EmailJobDetails(20, 20, 1018, ServerToday(), 21);
        done(nullptr);
    }

    // The delay dialog of job 1018 with its listed delay and reason, the
    // customer's SMS sent with it.
    void DelayWithSms(const Done &done)
    {
        TListJob *row = JobListHandler->GetJob(1018, DayNumber(ServerToday()));
        if (!row)
            return;
        const auto job = row->CreateQivJob();
        const bool savedTimes = PrefDJSTimeDropDown, savedReasons = PrefDJSReasonDropDown;
        PrefDJSTimeDropDown = true;
        PrefDJSReasonDropDown = true;
        heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM outbox"));
        DialogRun<TFDelayJob> run([&](TFDelayJob &d) {
            QTest::keyClick(d.delayTimeCombo, Qt::Key_End);
            d.Edit1->clear();
            QTest::keyClicks(d.Edit1, QStringLiteral("0412 555 010"));
            Arm();
            QTest::mouseClick(d.SendSMS, Qt::LeftButton);
            done(&d);
            if (d.isVisible())
                d.reject();
        });
        int minutes = 0;
        QString reason;
        GetJobDelay(0, 0, job.get(), minutes, reason);
        PrefDJSTimeDropDown = savedTimes;
        PrefDJSReasonDropDown = savedReasons;
    }

    // The full driver record of driver 3 and a new main photo for it.
    void UploadPhoto(const Done &done)
    {
        TFDriverFullDetails w(3);
        w.FormShow();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return;
        heldBefore = QString::number(w.drPhoto_id);
        const QString path = dir.filePath(QStringLiteral("sweep.jpg"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QByteArray("\xFF\xD8\xFF\xE0sweep", 9));
        f.close();
        ScriptedFileAnswerer files{path};
        Arm();
        QTest::mouseClick(w.Button2, Qt::LeftButton);
        done(&w);
        w.close();
    }

    // ---- The manifest builder ----
    // The builder with a manifest chosen that holds `jobs` jobs or more, put
    // on with Enter in the available jobs as a despatcher does. Its questions
    // take their first button (OK or Yes).
    TFManifestBuilder *OpenBuilder(ScriptedMessageAnswerer &a, int manid = 5322, int jobs = 3);
    static QPushButton *BuilderButton(TFManifestBuilder &w, const char *caption);
    // Starts an entry of the builder's Options menu.
    static void BuilderMenu(TFManifestBuilder &w, const QString &caption);
    // The manifest's jobs in the builder's order, each with its place.
    static QStringList ManifestJobs(int manid);
    // The builder shows the manifest the server holds: its jobs as before,
    // each in the place the pushed job list has from the server.
    void CheckManifestKept(int manid = 5322);
    // "Allocate Manifest" on manifest `manid` to a driver, OK pressed; the
    // dialog once the request has been answered.
    void AllocateManifest(TFManifestBuilder &w, int driver, const std::function<void(TFManifestAllocate &)> &answered);
    // Manifest 5321 allocated to driver 4 and chosen in the "Allocated
    // Manifests" panel.
    TFManifestBuilder *OpenAllocated(ScriptedMessageAnswerer &a);
    QStringList manifestJobs;

    // Message All Drivers with one driver ticked, one with a mobile number,
    // the message typed and sent by one of its buttons.
    int allDriverRow = -1;
    void MessageAllDrivers(QPushButton *TFMessageAllDrivers::*button, const Done &done);
    void CheckAllDriversKept(QWidget *w);

    // Driver modifications: a row of another job than the one shown is
    // clicked, and the job's page requested.
    void LoadDriverModJob(ScriptedMessageAnswerer &a, const Done &done);

    // The main window's drop box with the demo's boxes shown: a driver
    // dropped on job 1010's row, as a despatcher pre-allocates it.
    int boxDay = 0, boxDriver = 0;
    void PreallocateBoxJob(const Done &done);
    void CheckBoxJobKept(QWidget *w);

    // The pricing summary's first row opened, then F1 on it.
    int priceBook = 0;
    void RepriceFirstRow(const Done &done);
    void CheckPriceKept();

    // A driver's query about a job, from a "Drv 987" no roster knows, and the
    // query handler's reply to it sent.
    void ReplyToUnknownDriver(const Done &done);
    int queryId = 0;

    std::unique_ptr<TFQivP> driverLink;
    QTemporaryDir dir;
    QString heldBefore;
    int lateBook = 0;
    int listedBefore = 0;
    QString lateFlags;
};

// The control that makes the server fail the row's request once.
QString Control(const SweepRow &r);
// The no-reply twin of a refused row: started and checked the same way, its
// module's connection closed before any reply instead (the same request must
// be in the log); `message` is what the console shows then.
SweepRow NoReply(SweepRow refused, const QString &message);
// The too-large twin of a refused row: its module's reply announces a body
// larger than any real answer instead; `message` is what the console shows
// then, and `reason` a further fragment of it (by default the reason the
// link gives, "the reply is too large"; empty: none further).
SweepRow TooLarge(SweepRow refused, const QString &message,
                  const QString &reason = QStringLiteral("the reply is too large"));
// Closes a row's window, whatever kind it is, and lets its deletion run; a
// frame of the main window stays. Every sweep program closes what a row left
// open with it.
inline void CloseWindow(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
// The row in every form of failure (see SweepRow) that refuses a request of
// its contract: a section left without STATUS, or left out, fails only a
// request whose contract reads it (core/ReplyJudgement.h).
std::vector<SweepRow> EveryForm(const SweepRow &row, TReplyContract contract = TReplyContract::Status);
// The row refused in a reply that also says "SUCCESS": a lower-case
// `status` after its STATUS "SUCCESS", and a refused copy of the section
// after one that says "SUCCESS". Each must be taken as refused.
std::vector<SweepRow> ConflictingForms(const SweepRow &row);
// The row refused while a stray reply of an earlier request, saying
// "SUCCESS" for the same section, waits on the link: the row's request must
// be judged by its own reply.
SweepRow StrayReplyForm(const SweepRow &row);
// The rows of the manifest builder, Message All Drivers, the drop box, the
// pricing summary, permanents, driver modifications and the query handler.
std::vector<SweepRow> WindowActionRows();

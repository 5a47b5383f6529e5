// Every action of the job, driver and manifest windows that sends a request,
// refused once by the test server (a refusal with a reason, or the
// connection closed before any reply) and started as a despatcher starts it:
// a message names the failure, a window that edits stays open, and what the
// window then shows is what the server holds. One logged-in console with its
// main window serves every row; each row opens its window afresh and closes
// it again.
#include "DayNumbers.h"
#include "FieldTyping.h"
#include "GuiWait.h"
#include "ModalDialogRun.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "Readability.h"

#include "app/Entry.h"
#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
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
#include "screens/latejobs/TFLateJobs.h"
#include "screens/messaging/TFDelayJob.h"
#include "screens/messaging/TFFrmJobDetailsEMail.h"
#include "screens/messaging/TFSendEmail.h"
#include "screens/messaging/TFSendSMS.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/TFMessageDriver.h"
#include "screens/queries/TFQueryHandleNotify.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"
#include "screens/split/TFDriverSplitJobAdvanced.h"
#include "screens/queries/TFQueryJob.h"
#include "screens/queries/TFQueryList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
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

namespace {

// The reason every scripted refusal gives; a message naming the failure
// carries it, or the action's own text for a refusal.
const QString kReason = QStringLiteral("Refused by the sweep");

enum class Fail { Refuse, Silent };

class RefusalSweep;

// One action: the request refused (module, element and command), how, and
// what must follow. `start` opens the window and starts the action as the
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
};

class RefusalSweep : public MainWindowServerTest
{
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // Work picked up yesterday and still on board: late whatever the time
        // of day the sweep runs at.
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"));
        ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"4\" seed=\"7\" first=\"700001\" day=\"%1\" "
                                                   "unallocated=\"0\" preallocated=\"0\" allocated=\"0\" "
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
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        DefaultAllDriverMods = false;
        DriverFiles = false;
        TFLateJobs::FirstScanMs = 10000;
        TFLateJobs::ScanPeriodMs = 3000;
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
        EXPECT_TRUE(server->control(armed));
        wasArmed = true;
    }
    QString armed;
    bool wasArmed = false;
    QString sentMark;   // what marks the request in the log, when a row knows better

    // ---- what the rows share ----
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

    // Driver details of a driver, on a page.
    TFDriverDetails *OpenDriver(int drno, int page = -1)
    {
        ShowDriverDetails(drno);
        QCoreApplication::processEvents();
        TFDriverDetails *w = FDriverDetails.data();
        if (w && page >= 0) {
            QTest::mouseClick(w->pageButtons[page], Qt::LeftButton);
            WaitFor([w] { return !w->Timer1->isActive() && !w->Link()->busy; }, 5000);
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

    std::unique_ptr<TFQivP> driverLink;
    QTemporaryDir dir;
    QString heldBefore;
    int lateBook = 0;
    int listedBefore = 0;
    QString lateFlags;
};

// The control that makes the server fail the row's request once.
QString Control(const SweepRow &r)
{
    if (r.fail == Fail::Silent)
        return QStringLiteral("<close module=\"%1\" when=\"before\"/>").arg(QLatin1String(r.module));
    return QStringLiteral("<refuse module=\"%1\" element=\"%2\" command=\"%3\" reason=\"%4\"/>")
        .arg(QLatin1String(r.module), QLatin1String(r.element), QLatin1String(r.command), kReason);
}

// Closes a row's window, whatever kind it is.
void CloseWindow(QWidget *w)
{
    if (!w)
        return;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(RefusalSweep, EveryActionReportsItsRefusalAndShowsWhatTheServerHolds)
{
    const QString noReply = QStringLiteral("No reply from the server");
    const std::vector<SweepRow> rows = {
        // ---- Driver modifications ----
        {"Driver Modifications &Delete", "qivpisam", "drivmods", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverMods *w = t.OpenDriverMods();
             if (!w)
                 return;
             t.listedBefore = w->ListView1->topLevelItemCount();
             w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
             done(w);
         },
         {}, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.HeldDriverMods(), 20);
             EXPECT_EQ(FDriverMods->ListView1->topLevelItemCount(), t.listedBefore);
         }},
        {"Driver Modifications Delete Selected", "qivpisam", "drivmods", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverMods *w = t.OpenDriverMods();
             if (!w || w->ListView1->topLevelItemCount() < 2)
                 return;
             t.listedBefore = w->ListView1->topLevelItemCount();
             w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
             w->ListView1->topLevelItem(1)->setSelected(true);
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->DeleteSelected, Qt::LeftButton);
             done(w);
         },
         {}, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.HeldDriverMods(), 20);
             EXPECT_EQ(FDriverMods->ListView1->topLevelItemCount(), t.listedBefore);
         }},
        {"Driver Modifications &Delete", "qivpisam", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverMods *w = t.OpenDriverMods();
             if (!w)
                 return;
             t.listedBefore = w->ListView1->topLevelItemCount();
             w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
             done(w);
         },
         noReply, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.HeldDriverMods(), 20);
             EXPECT_EQ(FDriverMods->ListView1->topLevelItemCount(), t.listedBefore);
         }},

        // ---- Driver details and its pages ----
        {"Driver details vehicle type", "despatch", "job", "drivervehicle", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w || w->VehicleType->count() < 2)
                 return;
             const int other = w->VehicleType->currentIndex() == 0 ? 1 : 0;
             w->VehicleType->setCurrentIndex(other);
             t.Arm();
             emit w->VehicleType->activated(other);
             done(w);
         },
         QStringLiteral("Could not update driver vehicle type on server"), true,
         [](RefusalSweep &t, QWidget *) {
             const QString held = t.Held(QStringLiteral("SELECT vehicle FROM drivers WHERE number = 2"));
             EXPECT_EQ(QString(DriverListHandler->GetDriverDetails(2)->drclass), held);
             const int shown = FDriverDetails->VehicleType->currentIndex();
             EXPECT_EQ(shown >= 0 && shown < VehicleTypeList.count() ? QString(VehicleTypeList.object(shown)->code) : QString(), held);
         }},
        {"Driver details vehicle type", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w || w->VehicleType->count() < 2)
                 return;
             const int other = w->VehicleType->currentIndex() == 0 ? 1 : 0;
             w->VehicleType->setCurrentIndex(other);
             t.Arm();
             emit w->VehicleType->activated(other);
             done(w);
         },
         QStringLiteral("Could not update driver vehicle type on server"), true,
         [](RefusalSweep &t, QWidget *) {
             const QString held = t.Held(QStringLiteral("SELECT vehicle FROM drivers WHERE number = 2"));
             EXPECT_EQ(QString(DriverListHandler->GetDriverDetails(2)->drclass), held);
         }},
        {"Driver details Query PDA", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             t.Arm();
             QTest::mouseClick(w->Button11, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Query could not be sent to driver 2's PDA"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 2 AND message = 'QUERYPDA'")),
                       QStringLiteral("0"));
         }},
        {"Driver hours Add", "despatch", "drhours", "add", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w)
                 return;
             QTest::keyClicks(w->hoursPage->dhStart, QStringLiteral("05:10"));
             QTest::keyClicks(w->hoursPage->dhFinish, QStringLiteral("05:40"));
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursAdd, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to add driver hours ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->hoursPage->ListView2->topLevelItemCount(),
                       t.Held(QStringLiteral("SELECT COUNT(*) FROM drhours_records WHERE drno = 1 AND start LIKE '%' || "
                                             "strftime('%d%m%Y', 'now', 'localtime') || '%'")).toInt());
             EXPECT_EQ(FDriverDetails->hoursPage->dhStart->text(), QStringLiteral("05:10"));
         }},
        {"Driver files Delete File", "despatch", "job", "driverfiledelete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             if (!w || w->filesPage->lstFiles->topLevelItemCount() == 0)
                 return;
             w->filesPage->lstFiles->setCurrentItem(w->filesPage->lstFiles->topLevelItem(0));
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->filesPage->Button17, Qt::LeftButton);
             done(w);
         },
         {}, true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Column(FDriverDetails->filesPage->lstFiles, 0), t.HeldDriverFiles(1)); }},
        {"Driver files Delete File", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             if (!w || w->filesPage->lstFiles->topLevelItemCount() == 0)
                 return;
             w->filesPage->lstFiles->setCurrentItem(w->filesPage->lstFiles->topLevelItem(0));
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->filesPage->Button17, Qt::LeftButton);
             done(w);
         },
         noReply, true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Column(FDriverDetails->filesPage->lstFiles, 0), t.HeldDriverFiles(1)); }},
        {"Driver files Add File", "adddriverdocument", "sig", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             if (!w)
                 return;
             const QString path = t.dir.filePath(QStringLiteral("sweep.pdf"));
             QFile f(path);
             if (!f.open(QIODevice::WriteOnly))
                 return;
             f.write("%PDF-1.4 sweep");
             f.close();
             ScriptedFileAnswerer files{path};
             t.Arm();
             QTest::mouseClick(w->filesPage->Button16, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to send file"), true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Column(FDriverDetails->filesPage->lstFiles, 0), t.HeldDriverFiles(1)); }},

        // ---- Quick split ----
        {"Quick split Save", "despatch", "quicksplit", "savequicksplit", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             QWidget *w = t.OpenQuickSplit();
             TypeAndLeave(t.quickSplit->Edit1, DriverListHandler->GetDriverDetails(7)->GetDriverDisplayNumber());
             t.quickSplit->amount->setText(QStringLiteral("12.34"));
             QTest::mouseClick(t.quickSplit->SplitButton, Qt::LeftButton);
             t.Arm();
             QTest::mouseClick(t.quickSplit->SaveButton, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("The split was not saved: ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_FALSE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1018")).contains(QStringLiteral("drno=\"7\"")));
         }},
        {"Quick split Save", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             QWidget *w = t.OpenQuickSplit();
             TypeAndLeave(t.quickSplit->Edit1, DriverListHandler->GetDriverDetails(7)->GetDriverDisplayNumber());
             t.quickSplit->amount->setText(QStringLiteral("12.34"));
             QTest::mouseClick(t.quickSplit->SplitButton, Qt::LeftButton);
             t.Arm();
             QTest::mouseClick(t.quickSplit->SaveButton, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("failed to send save message to server"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_FALSE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1018")).contains(QStringLiteral("drno=\"7\"")));
         }},

        // ---- Query Job ----
        {"Query Job Send", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button1, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Send", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button1, done); },
         QStringLiteral("Failed to send query"), true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Just Log", "despatch", "job", "logquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button3, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Forward", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button4, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Fwd and Close", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button5, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Fwd and Close", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button5, done); },
         QStringLiteral("Failed to send query"), true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},

        {"Query history Reinstate", "despatch", "job", "uncomplete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             // A job whose query history holds a deleted thread, closed again.
             const auto rows = t.server->query(QStringLiteral(
                 "SELECT q.book, q.bday, q.id FROM queries q JOIN querymsgs m ON m.id = q.id "
                 "WHERE m.msg LIKE '**** DELETED BY %' AND q.book > 0 LIMIT 1"));
             if (rows.isEmpty())
                 return;
             t.heldBefore = rows[0].at(2);
             t.server->query(QStringLiteral("UPDATE queries SET open = 0 WHERE id = %1").arg(t.heldBefore));
             DialogRun<TFQueryList> run([&](TFQueryList &w) {
                 w.MessageListClick(2);
                 t.Arm();
                 QTest::mouseClick(w.reinstateBtn, Qt::LeftButton);
                 done(&w);
                 w.accept();
             });
             ScreenServices.ShowQueryList(100, 100, rows[0].at(0).toInt(), DayNumberToDate(rows[0].at(1).toInt()));
         },
         QStringLiteral("Failed to reinstate query"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT open FROM queries WHERE id = %1").arg(t.heldBefore)), QStringLiteral("0"));
         }},

        // ---- Check list Confirm ----
        {"Check list Confirm", "despatch", "job", "mask", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ConfirmFirstCheck(done); },
         QStringLiteral("The job could not be checked off.\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) { t.CheckConfirmKept(); }},
        {"Check list Confirm", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ConfirmFirstCheck(done); },
         QStringLiteral("The job could not be checked off."), true,
         [](RefusalSweep &t, QWidget *) { t.CheckConfirmKept(); }},

        // ---- Message Driver ----
        {"Message Driver Send", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.MessageDriverSend(done); },
         QStringLiteral("Message could not be sent to the driver"), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckMessageKept(w); }},
        {"Message Driver Send", "zenkmobile", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.MessageDriverSend(done); },
         QStringLiteral("Message could not be sent to the driver"), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckMessageKept(w); }},

        // ---- SMS ----
        {"Send SMS", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendSms(done); },
         QStringLiteral("Failed to send SMS\r") + kReason, true, [](RefusalSweep &t, QWidget *w) { t.CheckSmsKept(w); }},
        {"Send SMS", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendSms(done); },
         QStringLiteral("Failed to send SMS"), true, [](RefusalSweep &t, QWidget *w) { t.CheckSmsKept(w); }},

        // ---- Driver details map colour ----
        {"Driver details map colour", "despatch", "job", "mapcolour", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ChangeMapColour(done); },
         QStringLiteral("Could not update driver colour on server"), true,
         [](RefusalSweep &t, QWidget *) { t.CheckMapColourKept(); }},
        {"Driver details map colour", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ChangeMapColour(done); },
         QStringLiteral("Could not update driver colour on server"), true,
         [](RefusalSweep &t, QWidget *) { t.CheckMapColourKept(); }},

        // ---- Driver details: the driver panel and the completed work ----
        {"Driver details Log Off/On", "despatch", "job", "logon", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w || !w->LoggOnOff->isEnabled())
                 return;
             t.heldBefore = w->LoggOnOff->text();
             t.Arm();
             QTest::mouseClick(w->LoggOnOff, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to log driver"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->LoggOnOff->text(), t.heldBefore);
             EXPECT_EQ(FDriverDetails->LoggOnOff->text() == QStringLiteral("Log On"),
                       DriverListHandler->GetDriverDetails(2)->drloggedon == 4);
         }},
        {"Driver details pallet spaces", "qivpsmallfiles", "xmlsave", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             PrefShowDriverPalletSpaces = true;
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             t.heldBefore = w->DriverPalletSpaces->text();
             ScriptedInputAnswerer input({QStringLiteral("17")});
             t.Arm();
             QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
             done(w);
             PrefShowDriverPalletSpaces = false;
         },
         QStringLiteral("Could not save the driver's equipment on the server"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->DriverPalletSpaces->text(), t.heldBefore);
             EXPECT_EQ(QString::number(DriverListHandler->GetDriverDetails(2)->palletSpaces), t.heldBefore);
         }},
        {"Driver details Delete job", "despatch", "job", "cancel", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenCompleted();
             if (!w)
                 return;
             const auto asked = ScreenServices.onGetCancelReason;
             ScreenServices.onGetCancelReason = [](int, int, TQivJob *, QString &reason) {
                 reason = QStringLiteral("Customer");
                 return true;
             };
             t.Arm();
             QTest::mouseClick(w->btnDeleteJob, Qt::LeftButton);
             ScreenServices.onGetCancelReason = asked;
             done(w);
         },
         QStringLiteral("Failed to cancel Job"), true, [](RefusalSweep &t, QWidget *) { t.CheckCompletedKept(); }},
        {"Driver details Uncomplete", "despatch", "job", "uncomplete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverDetails *w = t.OpenCompleted();
             if (!w)
                 return;
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->Button2, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to uncomplete Job"), true, [](RefusalSweep &t, QWidget *) { t.CheckCompletedKept(); }},
        {"Driver hours Delete", "despatch", "drhours", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w || w->hoursPage->ListView2->topLevelItemCount() == 0)
                 return;
             t.completedRows = w->hoursPage->ListView2->topLevelItemCount();
             const QRect r = w->hoursPage->ListView2->visualItemRect(w->hoursPage->ListView2->topLevelItem(0));
             QTest::mouseClick(w->hoursPage->ListView2->viewport(), Qt::LeftButton, {}, r.center());
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursDelete, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to delete this time. \r") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->hoursPage->ListView2->topLevelItemCount(), t.completedRows);
         }},

        // ---- The extras reminder (queries) ----
        {"Query extras Send", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendExtras(done); },
         {}, false,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(t.queryJob->book)),
                       t.heldBefore);
         }},

        // ---- Message Driver: Send & Delete ----
        {"Message Driver Send & Delete", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 1"));
             DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
                 d.DriverMessage->setPlainText(QStringLiteral("Sweep message"));
                 t.Arm();
                 d.SendDelButton->click();
                 done(&d);
                 if (d.isVisible())
                     d.CancelButton->click();
             });
             ScreenServices.ShowMessageDriver(1, QStringLiteral("Where is the parcel?"), 0);
         },
         QStringLiteral("Message could not be sent to the driver"), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckMessageKept(w); }},

        // ---- Set time, advanced split, calendar ----
        {"Set time OK", "despatch", "pricepay", "update", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TListJob *row = JobListHandler->GetJob(1018, DayNumber(ServerToday()));
             if (!row)
                 return;
             t.heldBefore = t.Prices(1018);
             DialogRun<TFSetTime> run([&](TFSetTime &d) {
                 t.Arm();
                 QTest::mouseClick(d.okButton(), Qt::LeftButton);
                 WaitFor([&] { return a.count() > 0; });
                 done(&d);
                 QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
             });
             TDateTime from = 0, to = 0;
             ShowSetTime(row, from, to, true);
         },
         QStringLiteral("Failed to save job times.\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Prices(1018), t.heldBefore);
         }},
        {"Advanced split Ok", "despatch", "advancedsplit", "advancedsplit", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030"));
             DialogRun<TFDriverSplitJobAdvanced> run([&](TFDriverSplitJobAdvanced &d) {
                 t.Arm();
                 QTest::mouseClick(d.Button3, Qt::LeftButton);
                 done(&d);
                 if (d.isVisible())
                     QTest::mouseClick(d.Button4, Qt::LeftButton);
             });
             int percent = 0;
             bool move = false;
             ScreenServices.AdvancedSplitDialogByNumber(QPoint(20, 20), 1030, Today(), percent, move, QString(), 0);
         },
         {}, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030")), t.heldBefore);
         }},
        {"Calendar diary entry OK", "calendar", "add", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM calendar"));
             DialogRun<TFDespatchCalendar> run([&](TFDespatchCalendar &w) {
                 {
                     DialogRun<TFShowCalOptions> entry([&](TFShowCalOptions &d) {
                         QTest::keyClicks(d.Edit2, QStringLiteral("Sweep entry"));
                         t.Arm();
                         QTest::mouseClick(d.OkButton, Qt::LeftButton);
                         done(&d);
                         if (d.isVisible())
                             d.reject();
                     });
                     const QRect r = w.CalGrid->visualRect(w.model->index(2, 3));
                     QTest::mouseClick(w.CalGrid->viewport(), Qt::LeftButton, {}, r.center());
                 }
                 w.accept();
             });
             ScreenServices.ShowCalendar();
         },
         QStringLiteral("The diary entry could not be saved."), true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM calendar")), t.heldBefore);
             EXPECT_EQ(static_cast<TFShowCalOptions *>(w)->Edit2->text(), QStringLiteral("Sweep entry"));
         }},

        // ---- E-mail ----
        {"Customer e-mail Send", "despatch", "email", "emailcustomer", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendCustomerEmail(done); },
         QStringLiteral("Failed to send e-mail\r") + kReason, true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore);
             EXPECT_TRUE(static_cast<TFSendEmail *>(w)->Memo1->toPlainText().contains(QStringLiteral("Sweep mail")));
         }},
        {"Customer e-mail Send", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendCustomerEmail(done); },
         QStringLiteral("Failed to send e-mail"), true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }},
        {"Job details e-mail", "despatch", "email", "send", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendJobDetailsEmail(done); },
         QStringLiteral("Failed to send e-mail\r") + kReason, false,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }},
        {"Job details e-mail", "despatch", "email", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendJobDetailsEmail(done); },
         QStringLiteral("Failed to send e-mail\rNo reply from the server."), false,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }},

        // ---- Delay with the customer's SMS ----
        {"Delay Send SMS and Set Delay", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.DelayWithSms(done); },
         QStringLiteral("Failed to send SMS\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }},

        // ---- Full driver record: the driver's photo ----
        {"Driver photo upload", "adddriverdocument", "sig", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.UploadPhoto(done); },
         QStringLiteral("Failed to send file"), true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(QString::number(static_cast<TFDriverFullDetails *>(w)->drPhoto_id), t.heldBefore);
             EXPECT_EQ(t.Held(QStringLiteral("SELECT id FROM driverdocs WHERE drno = 3 AND filename = '3_driverphoto.jpg' "
                                             "ORDER BY id DESC LIMIT 1")),
                       t.heldBefore);
         }},

        {"Driver details equipment Save", "qivpsmallfiles", "xmlsave", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
             if (w->equipmentlist->topLevelItemCount() == 0)
                 return;
             w->equipmentlist->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
             t.Arm();
             QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
             done(w);
             QTest::mouseClick(w->CancelEditEquipment, Qt::LeftButton);
         },
         QStringLiteral("Could not save the driver's equipment on the server"), true,
         [](RefusalSweep &, QWidget *) {
             // Still being edited, the despatcher's choice kept.
             EXPECT_EQ(FDriverDetails->editSaveEquipment->text(), QStringLiteral("Save"));
             EXPECT_EQ(FDriverDetails->equipmentlist->topLevelItem(0)->checkState(0), Qt::Unchecked);
         }},

        // ---- Further no-reply cases of the driver windows ----
        {"Driver hours Add", "despatch", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w)
                 return;
             QTest::keyClicks(w->hoursPage->dhStart, QStringLiteral("05:10"));
             QTest::keyClicks(w->hoursPage->dhFinish, QStringLiteral("05:40"));
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursAdd, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to add driver hours"), true,
         [](RefusalSweep &, QWidget *) { EXPECT_EQ(FDriverDetails->hoursPage->dhStart->text(), QStringLiteral("05:10")); }},
        {"Driver files Add File", "adddriverdocument", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             if (!w)
                 return;
             const QString path = t.dir.filePath(QStringLiteral("sweep.pdf"));
             QFile f(path);
             if (!f.open(QIODevice::WriteOnly))
                 return;
             f.write("%PDF-1.4 sweep");
             f.close();
             ScriptedFileAnswerer files{path};
             t.Arm();
             QTest::mouseClick(w->filesPage->Button16, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to send file"), true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Column(FDriverDetails->filesPage->lstFiles, 0), t.HeldDriverFiles(1)); }},
        {"Driver details Query PDA", "zenkmobile", "", "", Fail::Silent,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             t.Arm();
             QTest::mouseClick(w->Button11, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Query could not be sent to driver 2's PDA"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 2 AND message = 'QUERYPDA'")),
                       QStringLiteral("0"));
         }},
    };

    // ---- Late jobs: the four buttons of a late pick-up ----
    std::vector<SweepRow> all = rows;
    struct LateButton { const char *name, *dropName, *button, *element; };
    for (const TLateList list : {LatePickupList, LateDeliveryList})
    for (const Fail fail : {Fail::Refuse, Fail::Silent})
    for (const LateButton &b : {LateButton{"Late pick-up Customer Contacted", "Late drop Customer Contacted", "CustomerBtn", "setmask"},
                                LateButton{"Late pick-up Driver Contacted", "Late drop Driver Contacted", "DriverBtn", "setmask"},
                                LateButton{"Late pick-up Job Actioned", "Late drop Job Actioned", "ActionBtn", "setmask"},
                                LateButton{"Late pick-up Delay Job", "Late drop Delay Job", "DelayBtn", "delayjob"}}) {
        const QString button = QLatin1String(b.button);
        if (list == LateDeliveryList && fail == Fail::Silent)
            continue;
        all.push_back({list == LatePickupList ? b.name : b.dropName, "latejobs", fail == Fail::Refuse ? b.element : "", "", fail,
                       [button, list](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
                           ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
                               minutes = 15;
                               reason = QStringLiteral("Traffic");
                               return true;
                           };
                           int book = 0;
                           TFLateJobs *w = t.OpenLateJobs(&book, list);
                           t.lateBook = book;
                           t.lateFlags = t.LateFlags(book);
                           if (!w || book == 0)
                               return;
                           // A mark the job already has is cleared instead.
                           static const QHash<QString, QChar> letters = {{QStringLiteral("CustomerBtn"), u'c'},
                                                                        {QStringLiteral("DriverBtn"), u'd'},
                                                                        {QStringLiteral("ActionBtn"), u'a'}};
                           if (letters.contains(button) && t.lateFlags.contains(letters.value(button))) {
                               t.armed.replace(QStringLiteral("\"setmask\""), QStringLiteral("\"clearmask\""));
                               t.sentMark = QStringLiteral("<clearmask");
                           }
                           t.Arm();
                           QTest::mouseClick(w->ActionButton(list, button), Qt::LeftButton);
                           done(w);
                       },
                       fail == Fail::Refuse ? QString() : QStringLiteral("Failed to send request to Qiv"), true,
                       [](RefusalSweep &t, QWidget *) {
                           // Nothing changed on the server, so the row's flags stay.
                           EXPECT_EQ(t.LateFlags(t.lateBook), t.lateFlags);
                           EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book = %1 AND code = 'DA'")
                                                .arg(t.lateBook)),
                                     QStringLiteral("0"));
                       }});
    }

    ASSERT_GE(all.size(), 40u);
    for (const SweepRow &r : all) {
        SCOPED_TRACE(std::string(r.action) + (r.fail == Fail::Silent ? " (no reply)" : " (refused)"));
        server->clearRequests();
        armed = Control(r);
        wasArmed = false;
        sentMark.clear();
        QPointer<QWidget> window;
        bool ended = false;
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            r.start(*this, answers, [&](QWidget *w) {
                ended = true;
                window = w;
                const QStringList shown = answers.texts();
                const QString want = r.message.isEmpty() ? kReason : r.message;
                EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(want))
                    << "wanted \"" << want.toStdString() << "\", shown: " << shown.join(QLatin1Char('|')).toStdString();
                if (r.staysOpen) {
                    EXPECT_TRUE(w && w->isVisible()) << "the window closed";
                }
                r.check(*this, w);
                if (w) {
                    if (w->isVisible()) {
                        QString name = QStringLiteral("sweep-") + QString::fromLatin1(r.action).toLower();
                        name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
                        ExpectReadable(w, name + (r.fail == Fail::Silent ? QStringLiteral("-no-reply") : QString()));
                    }
                }
            });
        }
        EXPECT_TRUE(ended) << "the window did not open or the action did not end";
        EXPECT_TRUE(wasArmed) << "the failure was never scripted";
        // The request went (and so was failed): its command, else its element.
        const QString mark = !sentMark.isEmpty() ? sentMark
                             : *r.command        ? QStringLiteral("command=\"%1\"").arg(QLatin1String(r.command))
                                                 : QLatin1Char('<') + QLatin1String(r.element);
        bool sent = false;
        for (const auto &l : server->requests(QLatin1String(r.module)))
            sent = sent || l.text.contains(mark);
        EXPECT_TRUE(sent) << "the request was not sent";
        ScreenServices.onGetJobDelay = nullptr;
        quickSplit.reset();
        CloseWindow(window);
        server->control(QStringLiteral("<reset/>"));
    }
}

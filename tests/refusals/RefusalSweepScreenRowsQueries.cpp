// The sweep's rows of the query, check-list, message, SMS, e-mail, set-time,
// advanced split, calendar and delay windows: a program of its own, run
// beside the driver windows' rows (RefusalSweepTest.cpp).
#include "RefusalSweep.h"

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_queries {

// Rows that also run with no reply, or with a reply too large, are named first, because NoReply
// and TooLarge take a finished row and the text expected in its place; a row that runs once is
// written straight into the table. A row's start drives the window and must call done while that
// window is still alive, since the check reads its widgets.
std::vector<SweepRow> QueryAndMessageRows()
{
    // The message is left empty here, as in the other rows whose window shows the server's reason
    // in its own wording. The twin without a reply has no reason to look for, so it names its own
    // text, "Failed to send query".
    const SweepRow querySend{"Query Job Send", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button1, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }};
    const SweepRow queryFwdClose{"Query Job Fwd and Close", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button5, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }};
    // The expected text joins the window's sentence and kReason with a carriage return, so a
    // message that drops the server's reason fails the row. The no-reply twin expects the sentence
    // alone.
    const SweepRow checkConfirm{"Check list Confirm", "despatch", "job", "mask", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ConfirmFirstCheck(done); },
         QStringLiteral("The job could not be checked off.\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) { t.CheckConfirmKept(); }};
    // Only the window's sentence is expected, without kReason, so the same text serves the
    // no-reply twin.
    const SweepRow messageDriver{"Message Driver Send", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.MessageDriverSend(done); },
         QStringLiteral("Message could not be sent to the driver"), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckMessageKept(w); }};
    const SweepRow sendSms{"Send SMS", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendSms(done); },
         QStringLiteral("Failed to send SMS\r") + kReason, true, [](RefusalSweep &t, QWidget *w) { t.CheckSmsKept(w); }};
    const SweepRow customerEmail{"Customer e-mail Send", "despatch", "email", "emailcustomer", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendCustomerEmail(done); },
         QStringLiteral("Failed to send e-mail\r") + kReason, true,
         [](RefusalSweep &t, QWidget *w) {
             // A refused e-mail must add nothing to the outbox: the count has to equal the one
             // kept in heldBefore.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore);
             // The typed body must still be in the memo, so the despatcher can try again. The cast
             // holds only as long as SendCustomerEmail passes its TFSendEmail to done.
             EXPECT_TRUE(static_cast<TFSendEmail *>(w)->Memo1->toPlainText().contains(QStringLiteral("Sweep mail")));
         }};
    // The flag after the message is false: this action is not expected to leave a window open, so
    // the check looks only at the outbox and ignores the widget.
    const SweepRow jobDetailsEmail{"Job details e-mail", "despatch", "email", "send", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendJobDetailsEmail(done); },
         QStringLiteral("Failed to send e-mail\r") + kReason, false,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }};

    const std::vector<SweepRow> rows = {
        // ---- Query Job ----
        querySend,
        NoReply(querySend, QStringLiteral("Failed to send query")),
        {"Query Job Just Log", "despatch", "job", "logquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button3, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Forward", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button4, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        queryFwdClose,
        NoReply(queryFwdClose, QStringLiteral("Failed to send query")),

        {"Query history Reinstate", "despatch", "job", "uncomplete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             // A job whose query history holds a deleted thread, closed again.
             const auto rows = t.server->query(QStringLiteral(
                 "SELECT q.book, q.bday, q.id FROM queries q JOIN querymsgs m ON m.id = q.id "
                 "WHERE m.msg LIKE '**** DELETED BY %' AND q.book > 0 LIMIT 1"));
             // With no such thread in the test data the row ends without calling done.
             if (rows.isEmpty())
                 return;
             // Column 2 is the query's id, so heldBefore carries an id here and not an earlier
             // value; the check builds its SELECT from it.
             t.heldBefore = rows[0].at(2);
             // The query is closed first because the check expects open to be 0 afterwards. One
             // that was already open would look reinstated even though the server had refused.
             t.server->query(QStringLiteral("UPDATE queries SET open = 0 WHERE id = %1").arg(t.heldBefore));
             // The script for the window is set up before ShowQueryList opens it, and runs against
             // the open window.
             DialogRun<TFQueryList> run([&](TFQueryList &w) {
                 w.MessageListClick(2);
                 // Armed once the window is open and the thread chosen, right before the click
                 // whose request is to fail.
                 t.Arm();
                 QTest::mouseClick(w.reinstateBtn, Qt::LeftButton);
                 done(&w);
                 // Accepted only after done has looked at the window, which the row expects to
                 // find still open.
                 w.accept();
             });
             // The day is stored as a day number in column 1 and has to be turned into a date for
             // the call.
             ScreenServices.ShowQueryList(100, 100, rows[0].at(0).toInt(), DayNumberToDate(rows[0].at(1).toInt()));
         },
         QStringLiteral("Failed to reinstate query"), true,
         [](RefusalSweep &t, QWidget *) {
             // A refused reinstate leaves the query closed on the server.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT open FROM queries WHERE id = %1").arg(t.heldBefore)), QStringLiteral("0"));
         }},

        // ---- Check list Confirm ----
        checkConfirm,
        NoReply(checkConfirm, QStringLiteral("The job could not be checked off.")),

        // ---- Message Driver ----
        messageDriver,
        NoReply(messageDriver, QStringLiteral("Message could not be sent to the driver")),

        // ---- SMS ----
        sendSms,
        NoReply(sendSms, QStringLiteral("Failed to send SMS")),
        TooLarge(sendSms, QStringLiteral("Failed to send SMS")),

        // ---- The extras reminder (queries) ----
        {"Query extras Send", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendExtras(done); },
         {}, false,
         [](RefusalSweep &t, QWidget *) {
             // Counts only the queries of the job the reminder was for, so queries of other jobs
             // cannot disturb the comparison.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(t.queryJob->book)),
                       t.heldBefore);
         }},

        // ---- Message Driver: Send & Delete ----
        {"Message Driver Send & Delete", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             // Counted before the dialog opens, so the figure cannot include the message this row
             // tries to send.
             t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 1"));
             DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
                 d.DriverMessage->setPlainText(QStringLiteral("Sweep message"));
                 t.Arm();
                 d.SendDelButton->click();
                 done(&d);
                 // A dialog that wrongly took the refusal for a success may have closed itself
                 // already, so Cancel is clicked only while it is visible.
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
             // Job 1018 is looked up under the server's day, not the local one. Without the row in
             // the job list there is nothing to open and done is not called.
             TListJob *row = JobListHandler->GetJob(1018, DayNumber(ServerToday()));
             if (!row)
                 return;
             t.heldBefore = t.Prices(1018);
             DialogRun<TFSetTime> run([&](TFSetTime &d) {
                 t.Arm();
                 QTest::mouseClick(d.okButton(), Qt::LeftButton);
                 // The failure message can arrive after the click has returned. Without this wait
                 // done could look at the answers before any message was shown.
                 WaitFor([&] { return a.count() > 0; });
                 done(&d);
                 // The refused OK leaves the window open, so Cancel is what closes it and lets
                 // ShowSetTime finish.
                 QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
             });
             TDateTime from = 0, to = 0;
             ShowSetTime(row, from, to, true);
         },
         QStringLiteral("Failed to save job times.\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             // The job's prices must be what they were before OK was pressed, since the refused
             // request is a price and pay update.
             EXPECT_EQ(t.Prices(1018), t.heldBefore);
         }},
        {"Advanced split Ok", "despatch", "advancedsplit", "advancedsplit", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.OkAdvancedSplit(done); },
         {}, true,
         [](RefusalSweep &t, QWidget *) {
             // Compares the whole stored split of job 1030, so a partly saved change would show as
             // well.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030")), t.heldBefore);
         }},
        {"Calendar diary entry OK", "calendar", "add", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM calendar"));
             // Two dialogs are nested here: the calendar's script opens the entry dialog, so the
             // entry's own script is declared inside it. The inner block ends that script before
             // the calendar is accepted.
             DialogRun<TFDespatchCalendar> run([&](TFDespatchCalendar &w) {
                 {
                     DialogRun<TFShowCalOptions> entry([&](TFShowCalOptions &d) {
                         QTest::keyClicks(d.Edit2, QStringLiteral("Sweep entry"));
                         t.Arm();
                         QTest::mouseClick(d.OkButton, Qt::LeftButton);
                         done(&d);
                         // Closes the entry dialog that the refusal left open; otherwise the click
                         // on the grid would not return to the calendar's script.
                         if (d.isVisible())
                             d.reject();
                     });
                     // Indexes count from zero, so this is the third row and fourth column of the
                     // grid. visualRect answers in viewport coordinates, which is why the click
                     // below goes to the viewport and not to the grid.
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
             // The typed text must survive the refusal, so that the entry need not be written
             // again.
             EXPECT_EQ(static_cast<TFShowCalOptions *>(w)->Edit2->text(), QStringLiteral("Sweep entry"));
         }},

        // ---- E-mail ----
        customerEmail,
        NoReply(customerEmail, QStringLiteral("Failed to send e-mail")),
        jobDetailsEmail,
        NoReply(jobDetailsEmail, QStringLiteral("Failed to send e-mail\rno reply from the server")),

        // ---- Delay with the customer's SMS ----
        {"Delay Send SMS and Set Delay", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.DelayWithSms(done); },
         QStringLiteral("Failed to send SMS\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }},
    };

    return rows;
}

REFUSAL_SWEEP_ROWS(QueryAndMessageRows)
} // namespace screen_rows_queries
} // namespace


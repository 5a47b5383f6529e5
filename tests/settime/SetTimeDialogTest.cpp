// The set-time dialog against the demo site: opened through its entry
// routines on rows of the pushed lists, driven with keys and clicks, its
// saves checked on the server and in the lists.
#include "DayNumbers.h"
#include "FieldTyping.h"
#include "JobListsFixture.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "PushMark.h"
#include "Readability.h"
#include "SetTimeDialogSteps.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/MessageDialog.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <pugixml.hpp>

using namespace SetTime;

// Runs the set-time dialogs modally against a live demo server and checks what the user sees, what
// is sent and what is stored. A test first declares a DialogRun holding its steps, then calls
// ShowSetTime or ShowSetTimeForJob; the steps act on the dialog while that call is blocked, and
// they must close it for the call to return. The result tells OK from Cancel, and the server's
// request log shows the saves. Preferences, the client code and jobs 1003 and 1018 are shared
// between tests, so they are kept at set-up and put back at tear-down.
class SetTimeDialogTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        // Calls the login fixture's set-up directly, because the job lists are started by hand on
        // the next line. The lists must have been pushed before a test can look up a row.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        StartJobLists(true);
        ASSERT_TRUE(WaitForPushedLists());
        RegisterSetTime();
        // TearDown restores these by index, so the order here and the order there must stay the
        // same.
        saved = {PrefPaysFirst, PrefTimeModPays, PrefmanualPricedTimeBasedJobs, PrefAllowMultiDriver,
                 PrefSingleCheckJobs, PrefDoubleCheckJobs, SetTimeWithReturn};
        savedClient = ClientCode;
        // The server keeps its state from test to test: the jobs these tests
        // change are kept aside on the server and put back afterwards.
        server->query(QStringLiteral("CREATE TABLE IF NOT EXISTS settimekeep(book INTEGER, bday INTEGER, xml TEXT)"));
        // The table outlasts a test, so copies from an earlier one are dropped before the fresh
        // ones are taken.
        server->query(QStringLiteral("DELETE FROM settimekeep"));
        server->query(QStringLiteral(
            "INSERT INTO settimekeep SELECT book, bday, xml FROM bookings WHERE book IN (1003, 1018)"));
        // Done last, so that the request checks in a test see what its own dialog sent and not the
        // traffic of logging in and loading the lists.
        server->clearRequests();
    }
    // Puts the stored jobs back and has the server publish their rows again.
    void RestoreJobs()
    {
        // Copies back whole bookings, so a job whose booking is gone is inserted again as well as
        // a changed one overwritten.
        server->query(
            QStringLiteral("INSERT OR REPLACE INTO bookings(book, bday, xml) SELECT book, bday, xml FROM settimekeep"));
        // Return times live in a table of their own and are not part of the booking's XML; left
        // behind, they would turn up in the next test that opens the job.
        server->query(QStringLiteral("DELETE FROM returntimes WHERE book IN (1003, 1018)"));
        for (int book : {1003, 1018}) {
            // Each job gets a fresh document; without this the second message would still carry
            // the first job's element.
            FQivP->InitXML(QStringLiteral("qiv"));
            pugi::xml_node md = FQivP->xml.document_element().append_child("multidriver");
            md.append_attribute("book") = book;
            md.append_attribute("bday") = DateToAttr(ServerToday()).toUtf8().constData();
            FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 10);
        }
    }
    void TearDown() override
    {
        PrefPaysFirst = saved[0];
        PrefTimeModPays = saved[1];
        PrefmanualPricedTimeBasedJobs = saved[2];
        PrefAllowMultiDriver = saved[3];
        PrefSingleCheckJobs = saved[4];
        PrefDoubleCheckJobs = saved[5];
        SetTimeWithReturn = saved[6];
        ClientCode = savedClient;
        // Needs the server and the connection, so it comes before the base class takes them down.
        RestoreJobs();
        ScreenServices.clear();
        JobListsServerTest::TearDown();
    }

    // Finds today's row for a job, or null when the lists are not there or the job is not in them.
    // Pushes can free a row, so the tests look it up again after a save instead of keeping the old
    // pointer.
    TListJob *Row(int book)
    {
        return JobListHandler ? JobListHandler->GetJob(book, ServerTodayDayNumber()) : nullptr;
    }

    // Clicks OK or Cancel; with `wait`, until the dialog has gone (OK waits
    // for a queued repricing first).
    static void Close(SetTimeDialog &d, bool ok, bool wait = true)
    {
        // The dialog may be destroyed while the wait below runs; the guard then turns null, where
        // the plain reference would dangle.
        QPointer<SetTimeDialog> guard(&d);
        QTest::mouseClick(ok ? d.okButton() : d.cancelButton(), Qt::LeftButton);
        // Callers that expect a refused save pass false: their dialog stays open, and this wait
        // would run out and fail.
        if (wait) {
            EXPECT_TRUE(WaitFor([&] { return !guard || !guard->isVisible(); }));
        }
    }

    std::array<bool, 7> saved{};
    QString savedClient;
};

// Follows one edit all the way round: typed finish time, recalculated quantity, server price,
// stored costing, and the same figures on reopening. The starting line runs 07:00 to 14:30, a span
// of 7:30, but its quantity is 7:00, so half an hour is not charged; moving the finish to 15:00
// therefore gives 7:30 and not 8:00.
TEST_F(SetTimeDialogTest, EditAndOkStoreTheCostingThatTheNextOpeningShows)
{
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    // Copied before the dialog opens, since the save brings a push that may change or free the
    // row.
    const TDateTime time_p = row->time_p;
    const TDateTime time_mc = row->time_mc;
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        ASSERT_EQ(d.edit(1, FCode)->text(), "T2");
        EXPECT_EQ(d.edit(1, FFrom)->text(), "07:00");
        EXPECT_EQ(d.edit(1, FTo)->text(), "14:30");
        EXPECT_EQ(d.edit(1, FQty)->text(), "7:00");
        EXPECT_EQ(d.edit(2, FCode)->text(), "PAL");
        // Two lines are in use and a third, empty one is offered for a new code; the fourth stays
        // hidden.
        EXPECT_TRUE(d.edit(3, FCode)->isVisible());
        EXPECT_FALSE(d.edit(4, FCode)->isVisible());
        // The notes grid shows the TIME and WAIT notes only.
        ASSERT_TRUE(d.notesGrid()->isVisible());
        EXPECT_EQ(d.notesGrid()->rowCount(), 3);
        EXPECT_EQ(d.notesGrid()->item(1, 0)->text(), "TIME");
        EXPECT_EQ(d.notesGrid()->item(2, 0)->text(), "WAIT");
        ExpectReadable(&d, QStringLiteral("settime-reference"));
        SaveGrab(&d, QStringLiteral("settime-reference"));

        TypeAndLeave(d.edit(1, FTo), QStringLiteral("1500"));
        EXPECT_EQ(d.edit(1, FTo)->text(), "15:00");
        EXPECT_EQ(d.edit(1, FQty)->text(), "7:30");
        // Prices come back from the server after the box is left, so a check made at once could
        // still read the old figure.
        WaitForPrices(d);
        EXPECT_EQ(d.edit(1, FPriceEx)->text(), MoneyText(Money(615)));
        // The second line's 100 is untouched by the edit and is added to the new 615.
        EXPECT_EQ(d.totalBox(0)->text(), MoneyText(Money(615 + 100)));
        Close(d, true);
    });
    // Values no job time would have, so the checks below prove that the call filled both in.
    TDateTime from = -1, to = -1;
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    // The caller gets the job's own two times back, not the start and finish typed into the
    // costing line.
    EXPECT_EQ(from, time_p);
    EXPECT_EQ(to, time_mc);
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();

    const QString update = LastRequestHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"update\""));
    ASSERT_FALSE(update.isEmpty());
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "cfinish"), "1500");
    // Units of a time line are minutes: 7:30 is 7 x 60 + 30 = 450. The fee below is in hundredths:
    // 615.00 is sent as 61500.
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "units"), "450");
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "fee"), "61500");
    EXPECT_EQ(RequestAttr(update, "//multidriver", "mdrno1"), "21");

    // Reopened, the dialog shows what was saved.
    row = Row(1018);
    ASSERT_NE(row, nullptr);
    DialogRun<TFSetTime> reopened([&](TFSetTime &d) {
        EXPECT_EQ(d.edit(1, FTo)->text(), "15:00");
        EXPECT_EQ(d.edit(1, FQty)->text(), "7:30");
        EXPECT_EQ(d.edit(1, FPriceEx)->text(), MoneyText(Money(615)));
        Close(d, false);
    });
    // Cancel is reported as false, which is how a caller tells it from a save.
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// A changed quantity reprices its line with the server's charge for it:
// per pallet, twice the pallets cost twice as much; by the hour, 1:30 is an
// hour and a half. (A fixed-fee rate costs the same for any quantity.)
TEST_F(SetTimeDialogTest, AChangedQuantityTakesTheServersChargeForIt)
{
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        ASSERT_EQ(d.edit(2, FCode)->text(), "PAL");
        // One pallet is priced first to fix the unit charge of 25, against which the 50 for two
        // can be judged.
        TypeAndLeave(d.edit(2, FQty), QStringLiteral("1"));
        WaitForPrices(d);
        EXPECT_EQ(d.edit(2, FPriceEx)->text(), MoneyText(Money(25)));
        TypeAndLeave(d.edit(2, FQty), QStringLiteral("2"));
        WaitForPrices(d);
        EXPECT_EQ(d.edit(2, FPriceEx)->text(), MoneyText(Money(50)));
        ASSERT_EQ(d.edit(1, FCode)->text(), "T2");
        // Tells a clock reading from a decimal one: 1.5 hours at 82 an hour is 123, while 1.30
        // hours would be 106.60.
        TypeAndLeave(d.edit(1, FQty), QStringLiteral("1:30"));
        WaitForPrices(d);
        EXPECT_EQ(d.edit(1, FQty)->text(), "1:30");
        EXPECT_EQ(d.edit(1, FPriceEx)->text(), MoneyText(Money(123)));
        Close(d, false);
    });
    TDateTime from = -1, to = -1;
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// A despatcher clicks into a time box and types: the typed time replaces the
// one shown, wherever the click put the caret; a time the box cannot read is
// answered with the form it does read.
TEST_F(SetTimeDialogTest, ATimeClickedIntoIsTypedOverAndAnUnreadableOneNamesTheForm)
{
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        // A widget has the focus only while its window is the active one, so the focus checks
        // below would fail in an inactive window.
        ASSERT_TRUE(WaitFor([&] {
            d.activateWindow();
            return QApplication::activeWindow() == &d;
        }));
        // A negative x counts back from the right edge of the box, so -4 is four pixels inside it.
        // The y is not used: the click is placed at half the box's height.
        struct Case { int field; QPoint at; const char *typed; const char *shown; const char *message; };
        // Each box is clicked from another: the previous case's Tab left the
        // focus in the box after the one it typed into.
        const Case cases[] = {
            {FTo, {-4, 0}, "1500", "15:00", nullptr},            // caret would be after the old text
            {FFrom, {4, 0}, "0715", "07:15", nullptr},           // caret would be before it
            {FFrom, {-4, 0}, "10:353", "", Pref24Hour ? "Unknown time format. Try hh:nn"
                                                     : "Unknown time format. Try h:nn am/pm"},
        };
        for (const Case &c : cases) {
            QLineEdit *box = d.edit(1, c.field);
            // In an empty box the selected text equals the whole text without any selection, and
            // the check after the click would prove nothing.
            ASSERT_FALSE(box->text().isEmpty());
            const QPoint at(c.at.x() < 0 ? box->width() + c.at.x() : c.at.x(), box->height() / 2);
            // Cleared for each case, so that the counts below speak of this box alone.
            answers.clear();
            QTest::mouseClick(box, Qt::LeftButton, {}, at);
            // Typing replaces the old time because the click leaves all of it selected; the keys
            // must wait until that selection is in place.
            EXPECT_TRUE(WaitFor([&] { return box->hasFocus() && box->selectedText() == box->text(); }))
                << c.typed << ": " << box->selectedText().toStdString();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            // The time is read when the box is left, so Tab is what turns 1500 into 15:00 or
            // brings up the message.
            QTest::keyClick(box, Qt::Key_Tab);
            if (c.message) {
                EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; })) << c.typed;
                EXPECT_EQ(answers.last().text, QString::fromLatin1(c.message));
            } else {
                EXPECT_EQ(box->text(), QString::fromLatin1(c.shown)) << c.typed;
                EXPECT_EQ(answers.count(), 0) << answers.texts().join(" | ").toStdString();
            }
        }
        ExpectReadable(&d, QStringLiteral("settime-typed-over"));
        Close(d, false);
    });
    TDateTime from = 0, to = 0;
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// Scripts the server to refuse the save, once per status, and expects the server's reason after a
// fixed first line. The dialog must survive the refusal so that the user's entries are not lost,
// and it is then cancelled to let the blocked call return.
TEST_F(SetTimeDialogTest, ARefusedUpdateKeepsTheDialogOpen)
{
    // Any word but "SUCCESS" is a refusal.
    const struct {
        const char *control, *message;
    } cases[] = {
        {"<refuse module=\"despatch\" element=\"pricepay\" command=\"update\" reason=\"Docket is locked\" "
         "status=\"FAILURE\"/>",
         "Failed to save job times.\rDocket is locked"},
        {"<refuse module=\"despatch\" element=\"pricepay\" command=\"update\" reason=\"In use by Ann\" "
         "status=\"LOCKED\"/>",
         "Failed to save job times.\rIn use by Ann"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // Looked up for each case, as a push during the one before may have replaced the row.
        TListJob *row = Row(1018);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ScriptedMessageAnswerer answers;
        DialogRun<TFSetTime> run([&](TFSetTime &d) {
            Close(d, true, false);
            EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
            EXPECT_EQ(answers.last().text, QString::fromLatin1(c.message));
            EXPECT_TRUE(d.isVisible());
            Close(d, false);
        });
        TDateTime from = 0, to = 0;
        EXPECT_FALSE(ShowSetTime(row, from, to, true));
        // Drops the scripted refusal so that it cannot reach the next case or the next test.
        server->control(QStringLiteral("<reset/>"));
    }
}

// With-return costing: refused return times, a refused "Mark as Costed" or
// e-mail is said with the server's reason and the dialog stays open; refused
// return times send nothing after them, and the job stays uncosted on a
// refused mark.
TEST_F(SetTimeDialogTest, WithReturnSaysARefusedReturnTimesCostedMarkOrEmail)
{
    // These four settings bring up TFSetTimeWithReturn with its e-mail button; the test that costs
    // and mails a job uses the same ones.
    SetTimeWithReturn = true;
    PrefSingleCheckJobs = false;
    PrefDoubleCheckJobs = true;
    ClientCode = QStringLiteral("tolmey");
    // The button sends return times, update, costed mark and e-mail in that order, and each case
    // refuses one step. The two flags say how far the chain got: nothing after the return times,
    // the update but no mark, or both with just the e-mail missing.
    const struct {
        const char *control, *message;
        bool updated, costed;
    } cases[] = {
        {"<refuse module=\"despatch\" element=\"returntime\" command=\"save\" reason=\"Return times locked\"/>",
         "The job's return times were not saved.\r\nReturn times locked", false, false},
        {"<refuse module=\"despatch\" element=\"job\" command=\"mask\" reason=\"Job is invoiced\" status=\"LOCKED\"/>",
         "Failed to mark job as costed.\r\nJob is invoiced", true, false},
        {"<refuse module=\"despatch\" element=\"email\" command=\"send\" reason=\"Mail server down\"/>",
         "The job's e-mail was not sent.\r\nMail server down", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        TListJob *row = Row(1018);
        ASSERT_NE(row, nullptr);
        // The job must start uncosted, or the costed check at the end could not tell what this
        // case did.
        ASSERT_FALSE(row->isCosted);
        // An update sent in an earlier case would otherwise be taken for one of this case.
        server->clearRequests();
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ScriptedMessageAnswerer answers;
        bool stayed = false;
        DialogRun<TFSetTimeWithReturn> run([&](TFSetTimeWithReturn &d) {
            WaitForPrices(d);
            QTest::mouseClick(d.emailButton(), Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
            // Noted while the dialog is still there, since it may be gone once ShowSetTime has
            // returned.
            stayed = d.isVisible();
            // A dialog that closed by itself has nothing left to cancel; the test then fails on
            // the noted flag.
            if (d.isVisible())
                QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        });
        TDateTime from = 0, to = 0;
        ShowSetTime(row, from, to, false);
        EXPECT_TRUE(stayed);
        // Comparing the joined texts also proves that one message was shown: a second would add a
        // bar and its own text.
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')), QString::fromLatin1(c.message));
        EXPECT_EQ(!LastRequestHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"update\""))
                       .isEmpty(),
                  c.updated);
        // A costed job comes back by push; one left uncosted is read after a
        // mark pushed behind whatever the server pushed for it.
        const auto costed = [&] {
            // Looked up on each call, because the push that marks the job may also replace its
            // row.
            TListJob *r = Row(1018);
            return r && r->isCosted;
        };
        if (c.costed)
            EXPECT_TRUE(WaitFor(costed));
        else
            ASSERT_TRUE(PushedUpToAMark(*lists, *server));
        EXPECT_EQ(costed(), c.costed);
        server->control(QStringLiteral("<reset/>"));
    }
}

// A save the server took in part: the job times stored, the job's other
// drivers refused. Said as such with the server's reason; the dialog stays
// open, and opened again it shows the times the server holds.
TEST_F(SetTimeDialogTest, AnUpdateTakenWithoutItsOtherDriversSaysWhatWasSaved)
{
    PrefAllowMultiDriver = true;
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        TypeAndLeave(d.edit(1, FTo), QStringLiteral("1530"));
        WaitForPrices(d);
        // Scripted after the repricing has finished, so that the refusal meets the save. It names
        // no command, just the element for the other drivers, and so leaves the job times to be
        // stored.
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"multidriver\" reason=\"Driver 21 is not on today\"/>")));
        Close(d, true, false);
        EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
        EXPECT_EQ(answers.last().text, QStringLiteral("The job times were saved but the job's other drivers were not."
                                                      "\r\nDriver 21 is not on today"));
        EXPECT_TRUE(d.isVisible());
        ExpectReadable(&d, QStringLiteral("settime-drivers-refused"));
        Close(d, false);
    });
    TDateTime from = 0, to = 0;
    // The result is that of the Cancel click, although the times were already stored by the
    // earlier OK.
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
    // Still one message after the dialog has gone: cancelling adds none of its own.
    EXPECT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
    row = Row(1018);
    ASSERT_NE(row, nullptr);
    DialogRun<TFSetTime> reopened([&](TFSetTime &d) {
        EXPECT_EQ(d.edit(1, FTo)->text(), "15:30");
        Close(d, false);
    });
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// Emptying a line's code and leaving the box deletes that line on the server at once, without
// waiting for OK. The first half checks how the remaining lines close up; the second has the
// deletion refused, which ends the dialog.
TEST_F(SetTimeDialogTest, DeletingALineRepricesTheRestAndARefusalCancels)
{
    TListJob *row = Row(1003);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        ASSERT_EQ(d.edit(3, FCode)->text(), "HR");
        EXPECT_EQ(d.edit(2, FDriver)->text(), "0015");
        EXPECT_EQ(d.edit(3, FDriver)->text(), "0021");
        EXPECT_TRUE(FocusBox(d.edit(2, FCode)));
        d.edit(2, FCode)->clear();
        // The deletion happens on leaving this box, so it must hold the focus before Tab is sent.
        EXPECT_TRUE(WaitFor([&] { return d.edit(2, FCode)->hasFocus(); }));
        QTest::keyClick(d.edit(2, FCode), Qt::Key_Tab);
        WaitForPrices(d);
        // Line 3 moved up; the empty code line follows.
        EXPECT_EQ(d.edit(2, FCode)->text(), "HR");
        EXPECT_EQ(d.edit(2, FDriver)->text(), "0015");
        EXPECT_TRUE(d.edit(3, FCode)->isVisible());
        EXPECT_TRUE(d.edit(3, FCode)->text().isEmpty());
        EXPECT_FALSE(d.edit(4, FCode)->isVisible());
        // The model has dropped the service too, so a later save could not send it again.
        EXPECT_EQ(d.model().DeliveryStop()->SServices.size(), 2u);
        Close(d, false);
    });
    TDateTime from = 0, to = 0;
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
    // Found although the dialog was cancelled: the deletion went out when the box was left. It is
    // recognised by its abbrev attribute because it has no command to search for.
    const QString deletion = LastRequestHolding(*server, QStringLiteral("despatch"), QStringLiteral("abbrev="));
    ASSERT_FALSE(deletion.isEmpty());
    EXPECT_EQ(RequestAttr(deletion, "//pricepay", "command"), "");
    EXPECT_EQ(RequestAttr(deletion, "//pricepay", "dpay"), "True");

    // The server refuses the next deletion: the dialog ends as Cancel.
    row = Row(1003);
    ASSERT_NE(row, nullptr);
    bool closed = false;
    DialogRun<TFSetTime> reopened([&](TFSetTime &d) {
        // The dialog is expected to close by itself here, so the wait below watches it through a
        // guard.
        QPointer<TFSetTime> guard(&d);
        // Scripted once the dialog has priced what it shows and what leaving
        // the first line asked for (an empty command matches any: a pricing
        // still on its way would take the refusal meant for the deletion).
        EXPECT_TRUE(FocusBox(d.edit(2, FCode)));
        WaitForPrices(d);
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"pricepay\" reason=\"Job is invoiced\" status=\"FAILURE\"/>")));
        d.edit(2, FCode)->clear();
        EXPECT_TRUE(WaitFor([&] { return d.edit(2, FCode)->hasFocus(); }));
        QTest::keyClick(d.edit(2, FCode), Qt::Key_Tab);
        // No button is clicked: the refused deletion alone must end the dialog.
        closed = WaitFor([&] { return !guard || !guard->isVisible(); });
    });
    answers.clear();
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(answers.texts().contains(QStringLiteral("Failed to modify job.\rJob is invoiced")))
        << answers.texts().join(" | ").toStdString();
}

// Guards the order of work when OK is clicked straight from an edited box. The click also takes
// the focus away, which queues a repricing; saving before the answer came would store the new
// quantity with the old fee.
TEST_F(SetTimeDialogTest, OkDuringAQueuedRepricingClosesWithTheRepricedFigures)
{
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        QLineEdit *qty = d.edit(2, FQty);
        EXPECT_TRUE(FocusBox(qty));
        qty->selectAll();
        // Typed without leaving the box, so no repricing has been asked for when OK is clicked.
        QTest::keyClicks(qty, QStringLiteral("6"));
        // The click moves the focus to OK: the exit queues a repricing and
        // OK waits for it.
        EXPECT_FALSE(d.model().runningPrice);
        Close(d, true);
    });
    TDateTime from = 0, to = 0;
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    QStringList order;
    QString update;
    // The log was cleared at set-up, so it covers the whole dialog. One price followed by one
    // update means that opening it sent no price command and that OK waited for the answer.
    for (const auto &r : server->requests(QStringLiteral("despatch"))) {
        if (r.text.contains(QLatin1String("command=\"price\"")))
            order << QStringLiteral("price");
        if (r.text.contains(QLatin1String("command=\"update\""))) {
            order << QStringLiteral("update");
            update = r.text;
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("price"), QStringLiteral("update")}));
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service[@code='PAL']", "units"), "6");
    // Six pallets at 25 are 150.00, sent in hundredths.
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service[@code='PAL']", "fee"), "15000");
}

// With the override ticked, a price typed by hand must outlast the next pricing. At 82 an hour the
// line's 7:00 would cost 574, so a box still showing 99 proves that the server's charge did not
// replace it.
TEST_F(SetTimeDialogTest, ManualOverrideKeepsATypedPriceAndEnterMovesOn)
{
    PrefmanualPricedTimeBasedJobs = true;
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        ASSERT_TRUE(d.overrideBox()->isVisible());
        // Aimed near the left edge, where the tick box is drawn; the middle of a wide check box
        // can lie outside the part that reacts to clicks.
        QTest::mouseClick(d.overrideBox(), Qt::LeftButton, {}, QPoint(8, 10));
        ASSERT_TRUE(d.overrideBox()->isChecked());
        EXPECT_FALSE(d.edit(1, FPriceEx)->isReadOnly());
        QLineEdit *price = d.edit(1, FPriceEx);
        EXPECT_TRUE(FocusBox(price));
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("99"));
        QTest::keyClick(price, Qt::Key_Return);  // Enter moves on like Tab
        // Enter must not reach the OK button as a default click, which would save and close the
        // dialog in the middle of an entry.
        EXPECT_FALSE(price->hasFocus());
        EXPECT_TRUE(d.isVisible());
        WaitForPrices(d);
        EXPECT_EQ(price->text(), MoneyText(Money(99)));
        Close(d, false);
    });
    TDateTime from = 0, to = 0;
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// Takes one driver box through its three outcomes: the same driver again asks for no price, an
// unknown one beeps and gets the focus back, and a changed one is padded to four digits and
// repriced.
TEST_F(SetTimeDialogTest, LineDriversAreCheckedAndRepricedOnlyWhenChanged)
{
    TListJob *row = Row(1003);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    ResetBeepCount();
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        QLineEdit *drv = d.edit(2, FDriver);
        ASSERT_TRUE(drv->isVisible());
        TypeAndLeave(drv, QStringLiteral("0015"));
        EXPECT_FALSE(d.model().runningPrice);
        TypeAndLeave(drv, QStringLiteral("9999"));
        // Counted from the reset before the dialog opened, so this also shows that re-entering
        // 0015 did not beep.
        EXPECT_EQ(BeepCount(), 1);
        EXPECT_TRUE(WaitFor([&] { return drv->hasFocus(); }));
        TypeAndLeave(drv, QStringLiteral("12"));
        EXPECT_EQ(drv->text(), "0012");
        // The request may have been sent already or still be waiting its turn; either shows that
        // the change was noticed.
        EXPECT_TRUE(d.model().runningPrice || d.priceQueued());
        WaitForPrices(d);
        Close(d, true);
    });
    TDateTime from = 0, to = 0;
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    const QString md = LastRequestHolding(*server, QStringLiteral("despatch"), QStringLiteral("<multidriver"));
    EXPECT_EQ(RequestAttr(md, "//multidriver", "mdrno1"), "12");
    EXPECT_EQ(RequestAttr(md, "//multidriver", "mdrno2"), "21");
    // The push after the save carries the line drivers into the row.
    EXPECT_TRUE(WaitFor([&] {
        TListJob *r = Row(1003);
        return r && r->mdrno[1] == 21 && r->drno == 12;
    }));
}

// Opens the same job under two sets of preferences, each set before the opening, and checks which
// boxes are shown and where. With pays first the driver's boxes stand left of the customer's; with
// driver pay off they are hidden and the price including tax appears.
TEST_F(SetTimeDialogTest, SiteSettingsReshapeTheLines)
{
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    PrefPaysFirst = true;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        EXPECT_LT(d.edit(1, FDFrom)->x(), d.edit(1, FFrom)->x());
        // The caption over the driver's pay (now in the customer place) reads "Driver Pay".
        const auto labels = d.findChildren<QLabel *>();
        // The caption is found by its place, at the same x and less than 40 pixels above the box,
        // since its wording is the thing under test.
        for (QLabel *l : labels)
            if (l->isVisible() && l->x() == d.edit(1, FDPay)->x() && l->y() < d.edit(1, FDPay)->y()
                && l->y() > d.edit(1, FDPay)->y() - 40) {
                EXPECT_EQ(l->text().simplified(), "Driver Pay");
            }
        EXPECT_FALSE(d.edit(1, FPriceInc)->isVisible());
        ExpectReadable(&d, QStringLiteral("settime-paysfirst"));
        SaveGrab(&d, QStringLiteral("settime-paysfirst"));
        Close(d, false);
    });
    TDateTime from = 0, to = 0;
    EXPECT_FALSE(ShowSetTime(row, from, to, false));

    PrefPaysFirst = false;
    PrefTimeModPays = false;
    DialogRun<TFSetTime> reopened([&](TFSetTime &d) {
        EXPECT_FALSE(d.edit(1, FDFrom)->isVisible());
        EXPECT_FALSE(d.edit(1, FDPay)->isVisible());
        EXPECT_TRUE(d.edit(1, FPriceInc)->isVisible());
        ExpectReadable(&d, QStringLiteral("settime-nodriverpay"));
        SaveGrab(&d, QStringLiteral("settime-nodriverpay"));
        Close(d, false);
    });
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// Checks how the two entry routines decide what to open: by client code, through a routine
// registered in ScreenServices, or the standard dialog. For a job already loaded, the number of
// its stops decides whether a dialog is needed at all.
TEST_F(SetTimeDialogTest, EntriesChooseByClientCodeAndLoadedJobs)
{
    ScriptedMessageAnswerer answers;
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    TDateTime from = 0, to = 0;
    // An unset client routine: said so, and false.
    ClientCode = QStringLiteral("DARO");
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.last().text.contains(QLatin1String("Daro")));
    // A set one gets the job number and day.
    int gotBook = 0, gotDay = 0;
    // The routine writes to locals of this test; TearDown clears ScreenServices, so it is not left
    // behind for a later test to call.
    ScreenServices.onShowSetTimeDaro = [&](int book, int bday, TDateTime &, TDateTime &, bool) {
        gotBook = book;
        gotDay = bday;
        return true;
    };
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    EXPECT_EQ(gotBook, 1018);
    EXPECT_EQ(gotDay, ServerTodayDayNumber());
    // Without this the calls below would still go to the client routine.
    ClientCode.clear();

    // A loaded job: no job is false, fewer than two stops is true at once.
    EXPECT_FALSE(ShowSetTimeForJob(nullptr, from, to, false));
    // With a single stop no dialog is scripted, so the call has to return true without opening
    // one.
    TQivJob single;
    single.book = 1018;
    single.Stops.push_back(std::make_unique<TStop>());
    EXPECT_TRUE(ShowSetTimeForJob(&single, from, to, false));

    // Its two stops are blank, yet the dialog shows T2: the costing is fetched by job number and
    // day, not taken from this object.
    TQivJob loaded;
    loaded.book = 1018;
    loaded.bday = ServerToday();
    loaded.Stops.push_back(std::make_unique<TStop>());
    loaded.Stops.push_back(std::make_unique<TStop>());
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        EXPECT_EQ(d.edit(1, FCode)->text(), "T2");
        Close(d, true);
    });
    // Set to something else first, so that the zeros below can be seen to come from the loaded
    // job, whose times are unset.
    from = to = 5;
    EXPECT_TRUE(ShowSetTimeForJob(&loaded, from, to, false));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
}

// Takes one job through its whole life in the with-return dialog: costed and mailed by one button,
// reopened under a client code that demands a second reference, then reopened for completion. The
// parts build on each other: the later two need the job costed and its return time stored by the
// first.
TEST_F(SetTimeDialogTest, WithReturnCostsAndMailsACompletedJob)
{
    SetTimeWithReturn = true;
    PrefSingleCheckJobs = false;
    PrefDoubleCheckJobs = true;
    ClientCode = QStringLiteral("tolmey");
    TListJob *row = Row(1018);
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->isCosted);
    ScriptedMessageAnswerer answers;
    bool opened = false;
    DialogRun<TFSetTimeWithReturn> run([&](TFSetTimeWithReturn &d) {
        opened = true;
        EXPECT_EQ(d.edit(1, FRate)->text(), "$82.00");
        EXPECT_EQ(d.lineCaption(1)->text(), "Time 2 tonne");
        // This dialog writes hours as decimals where the standard one shows 7:00.
        EXPECT_EQ(d.edit(1, FQty)->text(), "7.00 hrs");
        EXPECT_TRUE(d.projectButton()->isVisible());
        EXPECT_EQ(d.okButton()->text(), "OK");
        EXPECT_TRUE(d.costedButton()->isVisible());
        EXPECT_EQ(d.emailButton()->text(), "E-Mail and Costed");
        EXPECT_TRUE(d.emailButton()->isVisible());
        EXPECT_EQ(d.referenceBox(1)->text(), "PO-4412");
        EXPECT_TRUE(d.onSiteLabel(0)->text().contains(QLatin1String("(5 mins)")));
        ExpectReadable(&d, QStringLiteral("settime-withreturn"));
        SaveGrab(&d, QStringLiteral("settime-withreturn"));
        // The return time is added to the charged time: 7 hours and 20 minutes are 440 minutes,
        // shown as 7.33 hours and sent as 440 units.
        TypeAndLeave(d.edit(1, FDelReturn), QStringLiteral("20"));
        EXPECT_EQ(d.edit(1, FDelReturn)->text(), "20 mins");
        EXPECT_EQ(d.edit(1, FQty)->text(), "7.33 hrs");
        WaitForPrices(d);
        QPointer<SetTimeDialog> guard(&d);
        QTest::mouseClick(d.emailButton(), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !guard || !guard->isVisible(); }));
    });
    TDateTime from = 0, to = 0;
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();
    QStringList order;
    QString update;
    // Collects the four kinds of request in the order they reached the server, ignoring the
    // pricing ones between them.
    for (const auto &r : server->requests(QStringLiteral("despatch"))) {
        if (r.text.contains(QLatin1String("<returntime")) && r.text.contains(QLatin1String("\"save\"")))
            order << QStringLiteral("returntime");
        if (r.text.contains(QLatin1String("command=\"update\""))) {
            order << QStringLiteral("update");
            update = r.text;
        }
        if (r.text.contains(QLatin1String("jobcosted")))
            order << QStringLiteral("costed");
        if (r.text.contains(QLatin1String("<email")))
            order << QStringLiteral("email");
    }
    // Return times go first and the e-mail last, so a refused step leaves the ones after it
    // unsent, and no mail goes out for a job that was not costed.
    EXPECT_EQ(order, (QStringList{QStringLiteral("returntime"), QStringLiteral("update"), QStringLiteral("costed"),
                                  QStringLiteral("email")}));
    EXPECT_EQ(RequestAttr(update, "//pricepay", "updatereference"), "true");
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "creturn"), "20");
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "units"), "440");
    // The flag arrives by push after the save, so it is waited for; the next dialog depends on it.
    EXPECT_TRUE(WaitFor([&] {
        TListJob *r = Row(1018);
        return r && r->isCosted;
    }));

    // Costed now: a "brask" site cannot save it without reference 2.
    ClientCode = QStringLiteral("brask");
    row = Row(1018);
    opened = false;
    DialogRun<TFSetTimeWithReturn> brask([&](TFSetTimeWithReturn &d) {
        opened = true;
        // The return time was stored by the first dialog and is read back on opening.
        EXPECT_EQ(d.edit(1, FDelReturn)->text(), "20 mins");
        QLineEdit *ref2 = d.referenceBox(2);
        EXPECT_TRUE(FocusBox(ref2));
        ref2->clear();
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
        EXPECT_EQ(answers.last().text, "Please enter reference 2");
        EXPECT_TRUE(d.isVisible());
        // The focus goes back to the missing reference once the message has been answered, so it
        // is waited for.
        EXPECT_TRUE(WaitFor([&] { return ref2->hasFocus(); }));
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(ShowSetTime(row, from, to, true));
    EXPECT_TRUE(opened);

    // A costed, completed job opened for completion: "Save" saves and ends
    // as Cancel, so the caller does not complete it again.
    ClientCode.clear();
    row = Row(1018);
    opened = false;
    // The first dialog's update and costed mark are still in the log and would spoil both checks
    // at the end.
    server->clearRequests();
    DialogRun<TFSetTimeWithReturn> costed([&](TFSetTimeWithReturn &d) {
        opened = true;
        EXPECT_EQ(d.okButton()->text(), "Send to Inv");
        EXPECT_EQ(d.costedButton()->text(), "Save");
        EXPECT_TRUE(d.costedButton()->isVisible());
        EXPECT_FALSE(d.emailButton()->isVisible());
        QPointer<TFSetTimeWithReturn> guard(&d);
        QTest::mouseClick(d.costedButton(), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !guard || !guard->isVisible(); }));
    });
    // The save went through, yet the result is false.
    EXPECT_FALSE(ShowSetTime(row, from, to, true));
    EXPECT_TRUE(opened);
    bool updated = false, costedAgain = false;
    for (const auto &r : server->requests(QStringLiteral("despatch"))) {
        updated = updated || r.text.contains(QLatin1String("command=\"update\""));
        costedAgain = costedAgain || r.text.contains(QLatin1String("jobcosted"));
    }
    EXPECT_TRUE(updated);
    EXPECT_FALSE(costedAgain);
}

// The dialog is opened on a row that a push then frees, so from that moment it has to work from
// its own copy of the job. Typing a driver, pricing and saving must all manage without the row,
// and the save must end in a message and not in a closed dialog.
TEST_F(SetTimeDialogTest, ARowDeletedByAPushWhileOpenIsLeftAlone)
{
    TListJob *row = Row(1003);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTime> run([&](TFSetTime &d) {
        // The job goes while the dialog is open: its row is freed by the push.
        ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"1003\" bday=\"%1\"/>").arg(ServerTodayDayNumber())));
        // A null lookup shows that the push has been handled; from here the pointer passed to the
        // dialog no longer leads to a row.
        EXPECT_TRUE(WaitFor([&] { return Row(1003) == nullptr; }));
        // A line driver is kept by the dialog, never written into the row.
        TypeAndLeave(d.edit(2, FDriver), QStringLiteral("12"));
        EXPECT_EQ(d.edit(2, FDriver)->text(), "0012");
        WaitForPrices(d);
        Close(d, true, false);
        EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
        // Just the fixed first line is compared, as the rest is the reason given by the server.
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Failed to save job times.\r")));
        EXPECT_TRUE(d.isVisible());
        Close(d, false);
    });
    TDateTime from = 0, to = 0;
    // The pointer is valid when it is passed in, but it must not be used after this call.
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

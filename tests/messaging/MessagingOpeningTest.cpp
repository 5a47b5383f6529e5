// "Delay Job" and "Send SMS" read the job's SMS numbers, "Send Email" its
// e-mail addresses, as they open, once their own loop runs: closed while
// that request waits, by the close box, the Cancel button or Escape, each
// ends, and so does the action that opened it, whether the reply then
// comes, is refused or times out; nothing is said and the link is free.
// Left open, each is modal meanwhile and offers what it read when it comes,
// keeping what the despatcher typed.
#include "ClosedWhileOpening.h"
#include "QStringPrint.h"
#include "DialogDriver.h"
#include "JobListsFixture.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/DialogOpening.h"
#include "screens/messaging/TFDelayJob.h"
#include "screens/messaging/TFSendEmail.h"
#include "screens/messaging/TFSendSMS.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The delay and SMS dialogs share this request, so one description serves both. The refusal names
// the same module and command as the request it is meant to turn down.
const TOpeningRequest SmsNumbers{QStringLiteral("despatch"), QStringLiteral("smsnumbers"),
                                 QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"smsnumbers\" "
                                                "reason=\"no contacts here\"/>"),
                                 60};
// The second field is the start of an element here, where SmsNumbers has a command name; the
// refusal names the element and its command separately.
const TOpeningRequest EmailAddresses{QStringLiteral("despatch"), QStringLiteral("<email"),
                                     QStringLiteral("<refuse module=\"despatch\" element=\"email\" command=\"query\" "
                                                    "reason=\"no contacts here\"/>"),
                                     60};

// A new value needs a case in Open and in the CloseWhileOpening switch. Name would call it "Send
// Email", as that is its fallback.
enum class Messaging { Delay, Sms, Email };

std::string Name(Messaging m)
{
    return m == Messaging::Delay ? "Delay Job" : m == Messaging::Sms ? "Send SMS" : "Send Email";
}

// Every test runs against the server with the job lists up and one allocated job at hand. The
// globals that steer the dialogs are set in SetUp and put back in TearDown, so tests may change
// them freely.
class MessagingOpeningTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only leaves that function; the wrapper ends this
        // one too, before anything uses a server that did not start.
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists();
        // The job is looked up in the lists, so they must have arrived first.
        ASSERT_TRUE(WaitForPushedLists());
        row = AllocatedJobOf(QStringLiteral("ACME"));
        ASSERT_TRUE(row);
        job = row->CreateQivJob();
        // Without this flag SendSmsDialog shows an error and opens no dialog.
        SMSConfigured = true;
        // TearDown restores these by position: index 0 is the SMS preference, index 1 the e-mail
        // one.
        saved = {PrefDJSDefaultToFirstSMSNo, PrefJDEmailNoConfirmation};
        // With this on, the delay dialog puts the first number read into an empty phone box, which
        // the delay test relies on.
        PrefDJSDefaultToFirstSMSNo = true;
    }
    void TearDown() override
    {
        // The clean-up goes before the base TearDown, while the server can still be told to reset.
        server->control(QStringLiteral("<reset/>"));
        SMSConfigured = false;
        PrefDJSDefaultToFirstSMSNo = saved[0];
        PrefJDEmailNoConfirmation = saved[1];
        job.reset();
        JobListsServerTest::TearDown();
    }
    // Opens the dialog as its action does; true as that action answers OK.
    bool Open(Messaging m)
    {
        // The delay call needs somewhere to put its answers; the tests look only at whether it
        // answered OK.
        int minutes = 0;
        QString reason;
        switch (m) {
        case Messaging::Delay:
            return GetJobDelay(0, 0, job.get(), minutes, reason);
        case Messaging::Sms:
            // Driver 0 and an empty phone make this a message about the job, so the dialog has
            // numbers to ask for.
            return SendSmsDialog(0, QString(), QString(), QStringLiteral("SMS Job %1").arg(row->book), row->book,
                                 row->bday);
        case Messaging::Email:
            // The e-mail dialog takes a date, so the day number is converted; the SMS dialog takes
            // the day number itself.
            return SendEmailDialog(0, DayNumberToDate(row->bday), row->book, QStringLiteral("Hello"), 0);
        }
        return false;
    }
    // Closes dialog T while its request waits, then opens it once more to prove the link still
    // works. The cancel function finds the button for both rounds, and offers tells whether the
    // dialog shows what it read. Callers name T explicitly, because it cannot be deduced from the
    // lambdas.
    template <class T>
    void CloseWhileOpening(Messaging m, const TOpeningRequest &request, DialogGoes goes, ReplyThen then,
                           const std::function<QAbstractButton *(T &)> &cancel,
                           const std::function<bool(T &)> &offers)
    {
        SCOPED_TRACE(Name(m) + ": " + CaseName(goes, then));
        ScriptedMessages boxes;
        // Starts true, so the check below passes only if Open really returned false.
        bool ok = true;
        // The leading :: picks the free function; without it the members of the same name would
        // hide it.
        const TClosedWhileOpening r =
            ::CloseWhileOpening<T>(*server, request, goes, then, cancel, [&] { ok = Open(m); });
        EXPECT_TRUE(r.closed);
        EXPECT_TRUE(r.returned) << "the action hung on the dialog it opened";
        EXPECT_FALSE(ok);
        EXPECT_TRUE(boxes.seen.isEmpty()) << "said after the close";
        // A link still marked busy here would spoil the second open, so this shows the cause
        // before the symptom.
        EXPECT_FALSE(FQivP->busy);
        // The link free: the next open offers what it read.
        bool read = false;
        {
            // The run has to exist before Open is called, as Open comes back only after the
            // callback has clicked Cancel. If the callback never runs, read stays false and the
            // check below fails.
            DialogRun<T> run([&](T &d) {
                read = offers(d);
                cancel(d)->click();
            });
            Open(m);
        }
        EXPECT_TRUE(read);
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
    // Pairs each action with its dialog class, its request and its cancel button. In all three a
    // filled Combo1 is the sign that the reply was read.
    void CloseWhileOpening(Messaging m, DialogGoes goes, ReplyThen then)
    {
        switch (m) {
        case Messaging::Delay:
            CloseWhileOpening<TFDelayJob>(
                m, SmsNumbers, goes, then, [](TFDelayJob &d) { return d.CancelDelay; },
                [](TFDelayJob &d) { return d.Combo1->count() > 0; });
            break;
        case Messaging::Sms:
            CloseWhileOpening<TFSendSMS>(
                m, SmsNumbers, goes, then, [](TFSendSMS &d) { return d.Button2; },
                [](TFSendSMS &d) { return d.Combo1->count() > 0; });
            break;
        case Messaging::Email:
            CloseWhileOpening<TFSendEmail>(
                m, EmailAddresses, goes, then, [](TFSendEmail &d) { return d.Button2; },
                [](TFSendEmail &d) { return d.Combo1->count() > 0; });
            break;
        }
    }

    // Found in the job lists and not deleted here; the TQivJob made from it belongs to the
    // fixture.
    TListJob *row = nullptr;
    std::unique_ptr<TQivJob> job;
    std::array<bool, 2> saved{};
};

TEST_F(MessagingOpeningTest, ClosedWhileWhatTheyOfferWaitsTheyEndWhateverTheReplyDoes)
{
    // Three actions, three ways to close and two replies make 18 cases, each opening its dialog
    // twice.
    for (Messaging m : {Messaging::Delay, Messaging::Sms, Messaging::Email})
        for (DialogGoes goes : {DialogGoes::CloseBox, DialogGoes::CancelButton, DialogGoes::Escape})
            for (ReplyThen then : {ReplyThen::Comes, ReplyThen::Refused})
                CloseWhileOpening(m, goes, then);
}

TEST_F(MessagingOpeningTest, ClosedWhileWhatTheyOfferWaitsTheyEndWhenTheRequestTimesOut)
{
    CloseWhileOpening(Messaging::Sms, DialogGoes::Escape, ReplyThen::TimesOut);
}

// A phone typed while the numbers come stays; the first number is offered.
TEST_F(MessagingOpeningTest, DelayJobOffersTheNumbersWhenTheyComeAndKeepsAPhoneTyped)
{
    // One recorder spans both rounds, so the check after the loop covers both.
    ScriptedMessages boxes;
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a phone typed" : "nothing typed");
        QString phone, offered;
        // The first function looks at the dialog while the request waits, the second tells when
        // the reply has been taken in, the third checks the result and closes, and the last opens
        // the dialog.
        ShowsWhatItReads<TFDelayJob>(
            *server, SmsNumbers,
            [&](TFDelayJob &d) {
                EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
                EXPECT_TRUE(OpeningWorkPending(&d));
                EXPECT_EQ(d.Combo1->count(), 0);
                EXPECT_FALSE(d.Combo1->isVisible());
                // Typed before the reply arrives, so the filling in of the first number meets a
                // box that is no longer empty.
                if (typed)
                    d.Edit1->setText(QStringLiteral("0400 000 001"));
            },
            [](TFDelayJob &d) { return d.Combo1->count() > 0 && !OpeningWorkPending(&d); },
            [&](TFDelayJob &d) {
                EXPECT_TRUE(d.Combo1->isVisible());
                // The item's data is read rather than its shown text, as the data is what must
                // match the phone box.
                offered = d.Combo1->itemData(0).toString();
                phone = d.Edit1->text();
                if (!typed)
                    ExpectReadable(&d, QStringLiteral("delay-job-read"));
                d.CancelDelay->click();
            },
            [&] { Open(Messaging::Delay); });
        // Without this, an empty offer and an empty phone box would count as a match below.
        EXPECT_FALSE(offered.isEmpty());
        EXPECT_EQ(phone, typed ? QStringLiteral("0400 000 001") : offered);
    }
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST_F(MessagingOpeningTest, SendSmsOffersTheNumbersWhenTheyCome)
{
    ScriptedMessages boxes;
    ShowsWhatItReads<TFSendSMS>(
        *server, SmsNumbers,
        [](TFSendSMS &d) {
            EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
            EXPECT_TRUE(OpeningWorkPending(&d));
            EXPECT_EQ(d.Combo1->count(), 0);
            EXPECT_EQ(d.focusWidget(), d.Edit1);
        },
        [](TFSendSMS &d) { return d.Combo1->count() > 0 && !OpeningWorkPending(&d); },
        [](TFSendSMS &d) {
            EXPECT_TRUE(d.Combo1->isVisible());
            // Numbers are offered but none is chosen: the despatcher has to pick one, and the
            // focus stays in the phone box.
            EXPECT_EQ(d.Combo1->currentIndex(), -1);
            EXPECT_EQ(d.focusWidget(), d.Edit1);
            // The number list was hidden at first, so the dialog must have made room for it once
            // it appeared.
            EXPECT_GE(d.width(), d.sizeHint().width());
            ExpectReadable(&d, QStringLiteral("send-sms-read"));
            d.Button2->click();
        },
        [&] { Open(Messaging::Sms); });
    EXPECT_TRUE(boxes.seen.isEmpty());
}

// The first address is taken when they come and the message is next; an
// address typed meanwhile stays. Sent without confirmation while the link
// still waits for the addresses, the message is not taken for sent: the busy
// link is said and the dialog stays.
TEST_F(MessagingOpeningTest, SendEmailOffersTheAddressesWhenTheyComeAndSaysABusyLink)
{
    // Lets the click on Button1 go straight to sending, with no question first; TearDown restores
    // it.
    PrefJDEmailNoConfirmation = true;
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "an address typed" : "nothing typed");
        // Made afresh in each round, so the count at the end is that round's own: one message when
        // typed, none otherwise.
        ScriptedMessages boxes;
        QString to;
        bool read = false, messageNext = false;
        ShowsWhatItReads<TFSendEmail>(
            *server, EmailAddresses,
            [&](TFSendEmail &d) {
                EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
                EXPECT_TRUE(OpeningWorkPending(&d));
                EXPECT_EQ(d.Combo1->count(), 0);
                if (!typed)
                    return;
                // The address is typed and sent while the link is still waiting for the addresses,
                // so this send must fail.
                d.Combo1->setEditText(QStringLiteral("desk@demo.example"));
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                EXPECT_TRUE(d.isVisible()) << "taken for sent";
                // Guards the index below. A failed ASSERT leaves only this lambda, not the test.
                ASSERT_EQ(boxes.seen.size(), 1);
                EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Failed to send e-mail\r") + LinkBusyReason());
            },
            [](TFSendEmail &d) { return d.Combo1->count() > 0 && !OpeningWorkPending(&d); },
            [&](TFSendEmail &d) {
                read = true;
                to = d.Combo1->currentText();
                messageNext = d.focusWidget() == d.Memo1;
                if (!typed)
                    ExpectReadable(&d, QStringLiteral("send-email-read"));
                d.Button2->click();
            },
            [&] { EXPECT_FALSE(Open(Messaging::Email)); });
        // The values below are set only once the addresses came, so without them there is nothing
        // to compare.
        ASSERT_TRUE(read);
        if (typed) {
            EXPECT_EQ(to, QStringLiteral("desk@demo.example"));
        } else {
            EXPECT_TRUE(to.contains(QLatin1Char('@'))) << to.toStdString();
            EXPECT_TRUE(messageNext);
        }
        EXPECT_EQ(boxes.seen.size(), typed ? 1 : 0);
    }
}

} // namespace

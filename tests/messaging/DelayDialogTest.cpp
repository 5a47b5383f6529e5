// The "Delay Job" dialog against the demo site: the delay list texts and
// order, the typed and listed delay and reason, wildcards in the template and
// the reason, the customer numbers offered, the message sent with the delay
// and the checks made before anything is sent.
#include "DialogDriver.h"
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/Beep.h"
#include "screens/messaging/TFDelayJob.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Checks the two static helpers without a dialog or server. The cases cover singular and plural
// units, a delay with both parts (61 gives "1 hour 1 minute"), whole hours with no minutes part,
// and 0, which gives an empty text.
TEST(DelayTexts, ListTextsAndOrder)
{
    const std::pair<int, const char *> texts[] = {
        {90, "1 hour 30 minutes"}, {45, "45 minutes"}, {120, "2 hours"}, {0, ""}, {1, "1 minute"}, {61, "1 hour 1 minute"}};
    for (const auto &[m, t] : texts)
        EXPECT_EQ(TFDelayJob::DelayText(m), QString::fromLatin1(t)) << m;
    // The listed delays come back sorted by number, not in the order of the preference. Text that
    // is not a number counts as 0, so "abc" moves to the front.
    EXPECT_EQ(TFDelayJob::DelayMinutes({"90", "30", "abc"}), (std::vector<int>{0, 30, 90}));
}

// Each test works on an allocated ACME job from the pushed lists. The dialog reads its settings
// from global preferences, so SetUp saves the ones the tests change and TearDown puts them back.
class DelayDialogTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function; the wrapper makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists();
        ASSERT_TRUE(WaitForPushedLists());
        row = AllocatedJobOf(QStringLiteral("ACME"));
        ASSERT_TRUE(row);
        job = row->CreateQivJob();
        // The highest outbox id so far marks where the test starts, and COALESCE gives 0 for an
        // empty table. Outbox() then returns only later rows.
        firstId = server->query(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM outbox"))[0][0].toInt();
        // TearDown restores by index, so both places must keep the same order.
        saved = {PrefDJSTimeDropDown, PrefDJSReasonDropDown, PrefDJSLockSMSWording, PrefDJSDefaultToFirstSMSNo};
        savedTemplate = PrefDJSSMSDefault;
        // Drops the requests made while the lists were loading, because a test below counts the
        // despatch requests exactly.
        server->clearRequests();
    }
    void TearDown() override
    {
        PrefDJSTimeDropDown = saved[0];
        PrefDJSReasonDropDown = saved[1];
        PrefDJSLockSMSWording = saved[2];
        PrefDJSDefaultToFirstSMSNo = saved[3];
        PrefDJSSMSDefault = savedTemplate;
        job.reset();
        JobListsServerTest::TearDown();
    }
    QList<QStringList> Outbox()
    {
        // Tests read the columns by position: phone 0, text 1, replyto 2, driver 3, book 4, bday
        // 5.
        return server->query(
            QStringLiteral("SELECT phone, text, replyto, driver, book, bday FROM outbox WHERE id > %1").arg(firstId));
    }
    // Turns both drop-downs off, so the dialog shows the spin box and the free reason field.
    void Typed()
    {
        PrefDJSTimeDropDown = false;
        PrefDJSReasonDropDown = false;
    }

    TListJob *row = nullptr;
    std::unique_ptr<TQivJob> job;
    int firstId = 0;
    std::array<bool, 4> saved{};
    QString savedTemplate;
};

TEST_F(DelayDialogTest, TypedDelayAndReasonWithWildcardsAreReturnedWithoutAMessage)
{
    Typed();
    // With no template set the dialog falls back to its own wording, which is where "delayed by 25
    // minutes" comes from below.
    PrefDJSSMSDefault.clear();
    PrefDJSDefaultToFirstSMSNo = false;
    int minutes = -1;
    QString reason;
    bool ok = false;
    {
        // The driver must exist before GetJobDelay is called, as that call blocks while the dialog
        // is open and the lambda runs inside it.
        DialogRun<TFDelayJob> drive([&](TFDelayJob &d) {
            // No number taken: the list shows none chosen, as the phone box.
            ASSERT_EQ(d.Combo1->count(), 1);
            EXPECT_TRUE(d.Edit1->text().isEmpty());
            EXPECT_TRUE(d.Combo1->currentText().isEmpty()) << d.Combo1->currentText().toStdString();
            EXPECT_EQ(d.DelayTime->value(), 5);
            EXPECT_FALSE(d.delayTimeCombo->isVisible());
            EXPECT_EQ(d.Label5->text(), QStringLiteral("Minutes to add to ETA :"));
            EXPECT_EQ(QApplication::focusWidget(), d.DelayTime);
            // The digits replace the preset 5 rather than joining it, so the value becomes 25.
            QTest::keyClicks(d.DelayTime, QStringLiteral("25"));
            QTest::keyClick(d.DelayTime, Qt::Key_Return);   // moves on
            EXPECT_TRUE(d.MessageText->toPlainText().contains(QStringLiteral("delayed by 25 minutes")));
            d.Reason->setFocus();
            // The wildcards are replaced in the field itself while typing, so the expanded text is
            // checked before any button is pressed.
            QTest::keyClicks(d.Reason, QStringLiteral("Job {JOBNO} +{DELAY}"));
            EXPECT_EQ(d.Reason->text(), QStringLiteral("Job %1 +25 minutes").arg(job->book));
            QTest::mouseClick(d.AddDelayOnly, Qt::LeftButton);
        });
        ok = GetJobDelay(0, 0, job.get(), minutes, reason);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(minutes, 25);
    EXPECT_EQ(reason, QStringLiteral("Job %1 +25 minutes").arg(job->book));
    EXPECT_TRUE(Outbox().isEmpty());
}

TEST_F(DelayDialogTest, EmptyTypedReasonBeepsAndCancelLeavesTheResultsAlone)
{
    Typed();
    // Start values that the dialog would not produce show that a cancelled run writes to neither
    // result.
    int minutes = -1;
    QString reason = QStringLiteral("kept");
    const int beeps = BeepCount();
    bool ok = true;
    {
        ScriptedMessages boxes;
        DialogRun<TFDelayJob> drive([&](TFDelayJob &d) {
            QTest::mouseClick(d.AddDelayOnly, Qt::LeftButton);
            QTest::mouseClick(d.SendSMS, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            // With an empty reason both buttons only beep: two clicks, two beeps, and no message
            // box, since the one box seen later is about the phone number.
            EXPECT_EQ(BeepCount(), beeps + 2);
            d.Reason->setText(QStringLiteral("Traffic"));
            QTest::mouseClick(d.SendSMS, Qt::LeftButton);   // no phone
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.CancelDelay, Qt::LeftButton);
        });
        ok = GetJobDelay(0, 0, job.get(), minutes, reason);
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Please enter an SMS phone number"));
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(minutes, -1);
    EXPECT_EQ(reason, QStringLiteral("kept"));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).size() == 1);   // the numbers only
    EXPECT_TRUE(Outbox().isEmpty());
}

TEST_F(DelayDialogTest, ListedDelayAndReasonSendTheCustomerAMessage)
{
    PrefDJSTimeDropDown = true;
    PrefDJSReasonDropDown = true;
    PrefDJSDefaultToFirstSMSNo = true;
    PrefDJSSMSDefault.clear();
    int minutes = 0;
    QString reason;
    bool ok = false;
    QString sentText;
    {
        // Both answers go to the question about a long message, in this order: No returns to the
        // dialog, Yes sends.
        ScriptedMessages boxes{MsgResult::No, MsgResult::Yes};
        DialogRun<TFDelayJob> drive([&](TFDelayJob &d) {
            ASSERT_EQ(d.delayTimeCombo->count(), PrefDJSDelayTimes.size());
            EXPECT_EQ(d.Label5->text(), QStringLiteral("Add to ETA :"));
            EXPECT_EQ(d.ReasonsCombo->count(), PrefDJSReasons.size());
            EXPECT_EQ(d.Combo1->count(), 1);   // the customer's mobile; not the driver's
            EXPECT_EQ(d.Edit1->text(), QStringLiteral("0412 555 010"));
            EXPECT_EQ(QApplication::focusWidget(), d.delayTimeCombo);
            // The list is sorted, so the End key picks the longest delay; the minutes returned are
            // compared with the last value of DelayMinutes.
            QTest::keyClick(d.delayTimeCombo, Qt::Key_End);
            const QString last = d.delayTimeCombo->currentText();
            EXPECT_TRUE(d.MessageText->toPlainText().contains(QStringLiteral("delayed by ") + last));
            EXPECT_TRUE(d.MessageText->toPlainText().startsWith(
                QStringLiteral("Unfortunately, your delivery from ")));
            // Wildcard buttons act only in the template.
            const QString before = d.MessageFormat->toPlainText();
            // The template does not have the focus at this point, so the click must leave it as it
            // was.
            QTest::mouseClick(d.WildCardButtons[0], Qt::LeftButton);
            EXPECT_EQ(d.MessageFormat->toPlainText(), before);
            d.MessageFormat->setFocus();
            d.MessageFormat->moveCursor(QTextCursor::End);
            QTest::keyClicks(d.MessageFormat, QStringLiteral(" Ref "));
            QTest::mouseClick(d.WildCardButtons[0], Qt::LeftButton);   // {JOBNO}
            EXPECT_TRUE(d.MessageText->toPlainText().endsWith(QStringLiteral(" Ref %1").arg(job->book)));
            // Sixty more characters take the message past the length where the counter turns bold
            // and SendSMS asks before sending.
            QTest::keyClicks(d.MessageFormat, QString(60, QLatin1Char('.')));
            EXPECT_TRUE(d.charcount->font().bold());
            // Kept here because the dialog is gone once GetJobDelay returns; the outbox must hold
            // exactly this preview, wildcards filled in.
            sentText = d.MessageText->toPlainText();
            ExpectReadable(&d, QStringLiteral("delay-job"));
            SaveGrab(&d, QStringLiteral("delay-job"));
            QTest::mouseClick(d.SendSMS, Qt::LeftButton);   // long: No
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.SendSMS, Qt::LeftButton);   // long: Yes
        });
        ok = GetJobDelay(0, 0, job.get(), minutes, reason);
        EXPECT_EQ(boxes.seen.size(), 2);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(minutes, TFDelayJob::DelayMinutes(PrefDJSDelayTimes).back());
    EXPECT_EQ(reason, PrefDJSReasons.first());
    const auto out = Outbox();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0][0], QStringLiteral("0412 555 010"));
    EXPECT_EQ(out[0][1], sentText);
    // A message to the customer carries no driver attribute in the request, and the outbox row
    // then shows driver 0.
    EXPECT_EQ(out[0][3], QStringLiteral("0"));
    EXPECT_EQ(out[0][4], QString::number(job->book));
    EXPECT_EQ(out[0][5], QString::number(DayNumber(job->bday)));
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().text.contains(QStringLiteral("replyTo=")));
    EXPECT_FALSE(sent.last().text.contains(QStringLiteral("driver=")));
}

// The site's own template, as the demo ships it: every wildcard in it is
// filled, and the customer is told how late the job runs.
TEST_F(DelayDialogTest, SiteTemplateTellsTheCustomerTheDelay)
{
    Typed();
    // An empty template would bring in the dialog's own wording, and the checks below would no
    // longer test the site's text.
    ASSERT_FALSE(savedTemplate.isEmpty());
    // The second value is over an hour on purpose: the template must say "90 minutes", while
    // DelayText would give "1 hour 30 minutes".
    for (const int late : {25, 90}) {
        DialogRun<TFDelayJob> drive([&](TFDelayJob &d) {
            d.DelayTime->setValue(late);
            const QString text = d.MessageText->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("%1 minutes").arg(late))) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::number(job->book))) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral(" ."))) << text.toStdString();   // a wildcard filled with nothing
            ExpectReadable(&d, QStringLiteral("delay-job-site-template"));
            QTest::mouseClick(d.CancelDelay, Qt::LeftButton);
        });
        int minutes = 0;
        QString reason;
        EXPECT_FALSE(GetJobDelay(0, 0, job.get(), minutes, reason));
    }
    EXPECT_TRUE(Outbox().isEmpty());
}

} // namespace

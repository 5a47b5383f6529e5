// The two e-mail dialogs against the demo site: the subject line, the message
// text sent, the job's addresses offered, canned responses, the three ways
// the job details dialog sends, and what the server keeps.
#include "DialogDriver.h"
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "screens/messaging/EmailRequest.h"
#include "screens/messaging/TFFrmJobDetailsEMail.h"
#include "screens/messaging/TFSendEmail.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <map>

namespace {

// The first date reads the same either way round; 1 December, written 01/12/2026, is the one that
// proves the day comes first.
TEST(EmailRequest, SubjectIsDayFirstAndMessageLinesEndWithCrLf)
{
    EXPECT_EQ(EmailSubject(12345, FromQDate(QDate(2026, 3, 3))), QStringLiteral("Job:12345 for 03/03/2026"));
    EXPECT_EQ(EmailSubject(7, FromQDate(QDate(2026, 12, 1))), QStringLiteral("Job:7 for 01/12/2026"));
    // Every line gets CR LF, the last one included, so "one" becomes "one" plus a line end. An
    // empty message stays empty instead of turning into a blank line.
    EXPECT_EQ(EmailMessageText(QStringLiteral("one\ntwo")), QStringLiteral("one\r\ntwo\r\n"));
    EXPECT_EQ(EmailMessageText(QStringLiteral("one")), QStringLiteral("one\r\n"));
    EXPECT_EQ(EmailMessageText(QString()), QString());
}

// Keeps the book number, day and driver of an allocated ACME job for the tests, along with the
// outbox position they start from. The e-mail preferences and DespatchEmail are globals, so they
// are saved here and restored in TearDown.
class EmailDialogTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists();
        ASSERT_TRUE(WaitForPushedLists());
        row = AllocatedJobOf(QStringLiteral("ACME"));
        ASSERT_TRUE(row);
        book = row->book;
        // The list row holds the day as a number and the dialogs take a date; the tests turn it
        // back with DayNumber to compare it with the outbox.
        day = DayNumberToDate(row->bday);
        driver = row->drno;
        firstId = server->query(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM outbox"))[0][0].toInt();
        saved = {prefSendEmailDespatchOnly, PrefJDEmailUseForDate, PrefJDEmailNoConfirmation, prefUserEmailInSendPOD};
        savedDespatch = DespatchEmail;
        server->clearRequests();
    }
    void TearDown() override
    {
        prefSendEmailDespatchOnly = saved[0];
        PrefJDEmailUseForDate = saved[1];
        PrefJDEmailNoConfirmation = saved[2];
        prefUserEmailInSendPOD = saved[3];
        DespatchEmail = savedDespatch;
        JobListsServerTest::TearDown();
    }
    QList<QStringList> Outbox()
    {
        return server->query(
            QStringLiteral("SELECT kind, email, subject, text, book, bday FROM outbox WHERE id > %1").arg(firstId));
    }
    // Returns the full text of each entry in list order with duplicates kept, so a test can check
    // the exact list offered.
    static QStringList Items(QComboBox *c)
    {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }

    TListJob *row = nullptr;
    int book = 0;
    TDateTime day = 0;
    int driver = 0;
    int firstId = 0;
    std::array<bool, 4> saved{};
    QString savedDespatch;
};

TEST_F(EmailDialogTest, CustomerMessageWithCannedResponsesIsKeptByTheServer)
{
    // A day and a half later falls on another date, so a subject built from the required date
    // instead of the job day would not match.
    const TDateTime required = day + 1.5;
    bool sent = false;
    {
        DialogRun<TFSendEmail> drive([&](TFSendEmail &d) {
            // The same address appears twice because the list keeps one entry per source and does
            // not merge equal ones.
            EXPECT_EQ(Items(d.Combo1), (QStringList{"orders@acme.example", "orders@acme.example",
                                                    "mary.chen@acme.example", "dock@acme.example"}));
            EXPECT_EQ(d.subject->text(), EmailSubject(book, day));
            EXPECT_EQ(QApplication::focusWidget(), d.Memo1);
            EXPECT_EQ(d.ce[1]->text(), PrefEmailMsg[2]);
            // F2 inserts the response shown on the second label, which is PrefEmailMsg[2]. Each
            // press puts it on a new line below the text already there, so two presses give three
            // lines in all.
            QTest::keyClick(d.Memo1, Qt::Key_F2);
            QTest::keyClick(d.Memo1, Qt::Key_F2);
            EXPECT_EQ(d.Memo1->toPlainText(), QStringLiteral("Hello\n") + PrefEmailMsg[2] + QLatin1Char('\n') + PrefEmailMsg[2]);
            ExpectReadable(&d, QStringLiteral("send-email"));
            SaveGrab(&d, QStringLiteral("send-email"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        sent = SendEmailDialog(driver, day, book, QStringLiteral("Hello"), required);
    }
    EXPECT_TRUE(sent);
    const auto out = Outbox();
    ASSERT_EQ(out.size(), 1);
    // The memo's plain line feeds reach the server as CR LF, with one more after the last line.
    EXPECT_EQ(out[0], (QStringList{QStringLiteral("email:emailcustomer"), QStringLiteral("orders@acme.example"),
                                   EmailSubject(book, day),
                                   QStringLiteral("Hello\r\n") + PrefEmailMsg[2] + QStringLiteral("\r\n") +
                                       PrefEmailMsg[2] + QStringLiteral("\r\n"),
                                   QString::number(book), QString::number(DayNumber(day))}));
}

TEST_F(EmailDialogTest, DespatchOnlyRequiredDateQuickSendAndNoJob)
{
    // These three settings limit the list to the despatch address, take the subject's date from
    // the required date, and let the message go without a confirmation.
    prefSendEmailDespatchOnly = true;
    PrefJDEmailUseForDate = true;
    PrefJDEmailNoConfirmation = true;
    const TDateTime required = day + 2.25;
    {
        DialogRun<TFSendEmail> drive([&](TFSendEmail &d) {
            EXPECT_EQ(Items(d.Combo1), QStringList{QStringLiteral("dock@acme.example")});
            EXPECT_EQ(d.subject->text(), EmailSubject(book, required));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        // The message is empty and nothing is typed, yet the dialog sends it and returns true.
        EXPECT_TRUE(SendEmailDialog(0, day, book, QString(), required));
    }
    ASSERT_EQ(Outbox().size(), 1);
    EXPECT_EQ(Outbox()[0][1], QStringLiteral("dock@acme.example"));

    server->clearRequests();
    ScriptedMessages boxes;
    // A job without a date is refused before the dialog opens or the server is asked, so no driver
    // is set up here and the request list must stay empty.
    EXPECT_FALSE(SendEmailDialog(0, 0, book, QString(), 0));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Cannot create email, do not have booking information"));
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(EmailDialogTest, JobDetailsAreSentToTheChosenDespatchOrDriverAddress)
{
    // The driver's own address comes from the driver list and must not be blank, or the third way
    // below would have no button to press.
    TdriverDetails *dd = DriverListHandler ? DriverListHandler->GetDriverDetails(driver) : nullptr;
    ASSERT_TRUE(dd);
    const QString driverMail = QString(dd->dremail).trimmed();
    ASSERT_FALSE(driverMail.isEmpty());
    DespatchEmail = QStringLiteral("despatch@demo.example");
    enum Way { Enter, Despatch, Driver };
    const std::pair<Way, QString> ways[] = {{Enter, QStringLiteral("mary.chen@acme.example")},
                                            {Despatch, QStringLiteral("despatch@demo.example")},
                                            {Driver, driverMail}};
    for (const auto &[way, address] : ways) {
        // A structured binding cannot be captured by reference in C++17, so way is copied in by
        // name.
        DialogRun<TFFrmJobDetailsEMail> drive([&, way = way](TFFrmJobDetailsEMail &d) {
            EXPECT_TRUE(d.driverBtn->isVisible());
            EXPECT_TRUE(d.despatchBtn->isVisible());
            if (way == Enter) {
                ExpectReadable(&d, QStringLiteral("email-job-details"));
                // Picks the third address offered and sends with Return; the other two ways press
                // the button beside a fixed address.
                d.email->setCurrentIndex(2);
                QTest::keyClick(d.email, Qt::Key_Return);
            } else {
                QTest::mouseClick(way == Despatch ? d.despatchBtn : d.driverBtn, Qt::LeftButton);
            }
        });
        EmailJobDetails(20, 20, book, day, driver);
    }
    const auto out = Outbox();
    ASSERT_EQ(out.size(), 3);
    // The loop sends one e-mail at a time, so row i of the outbox belongs to entry i of ways.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i][0], QStringLiteral("email:send"));
        EXPECT_EQ(out[i][1], ways[i].second);
        EXPECT_EQ(out[i][4], QString::number(book));
    }
}

TEST_F(EmailDialogTest, JobDetailsWithoutDriverOrDespatchAddressHideThoseRows)
{
    // No despatch address is set here and driver 0 is passed below, so neither row has anything to
    // show.
    DespatchEmail.clear();
    prefUserEmailInSendPOD = true;
    {
        DialogRun<TFFrmJobDetailsEMail> drive([&](TFFrmJobDetailsEMail &d) {
            EXPECT_FALSE(d.driverBtn->isVisible());
            EXPECT_FALSE(d.driverEmail->isVisible());
            EXPECT_FALSE(d.despatchBtn->isVisible());
            // With the preference on, the list also offers the operator's own address, made from
            // the trimmed name in lower case.
            EXPECT_TRUE(Items(d.email).contains(OperatorName.trimmed().toLower() + QStringLiteral("@demo.example")));
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EmailJobDetails(20, 20, book, day, 0);
    }
    EXPECT_TRUE(Outbox().isEmpty());
    const auto sent = server->requests(QStringLiteral("despatch"));
    // Opening the dialog makes a single request, naming the operator; closing with Button2 adds
    // none.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("user=\"%1\"").arg(OperatorName.trimmed())));
}

// Whichever customer the job is for, "Send Email" opens with that customer's
// address in "To :" and the message ready to type.
TEST_F(EmailDialogTest, EveryDemoCustomersJobOpensWithItsAddress)
{
    std::map<QString, std::pair<int, int>> jobOf;   // customer -> a job of it
    // The word boundary keeps longer attribute names ending in "cust" from matching, and the code
    // needs at least one character, so bookings with a blank customer are passed over.
    static const QRegularExpression cust(QStringLiteral("\\bcust=\"([^\"]+)\""));
    for (const QStringList &r : server->query(QStringLiteral("SELECT book, bday, xml FROM bookings ORDER BY book"))) {
        const auto m = cust.match(r[2]);
        // Only the first match for a customer is kept; as the rows are ordered by book, that is
        // the customer's lowest book number.
        if (m.hasMatch() && !jobOf.count(m.captured(1)))
            jobOf[m.captured(1)] = {r[0].toInt(), r[1].toInt()};
    }
    // Without this the loop could run over an empty map and the test would pass having checked
    // nothing.
    ASSERT_GE(jobOf.size(), 3u);
    for (const auto &[clno, job] : jobOf) {
        DialogRun<TFSendEmail> drive([&, clno = clno](TFSendEmail &d) {
            EXPECT_GE(d.Combo1->count(), 1) << clno.toStdString();
            EXPECT_TRUE(d.Combo1->currentText().contains(QLatin1Char('@'))) << clno.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), d.Memo1) << clno.toStdString();
            // The layout is the same for each customer, so the readability check runs only for the
            // first.
            if (clno == jobOf.begin()->first)
                ExpectReadable(&d, QStringLiteral("send-email-customer"));
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EXPECT_FALSE(SendEmailDialog(0, DayNumberToDate(job.second), job.first, QString(), 0));
    }
    EXPECT_TRUE(Outbox().isEmpty());
}

} // namespace

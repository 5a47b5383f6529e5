// The "Send SMS" dialog and the text message request it shares with the delay
// dialog: message length, the `sms` element for a job, without a job and for
// a driver, the "smsnumbers" reply reader, and the dialog driven headless
// against the demo site (numbers offered, quick messages, the long-message
// question, refusals, the remembered reply-to address, the stored message).
#include "DemoLogin.h"
#include "DialogDriver.h"
#include "GuiWait.h"
#include "Readability.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "platform/Registry.h"
#include "screens/messaging/SmsMessage.h"
#include "screens/messaging/TFSendSMS.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>


namespace {

// Builds the element under a root and flattens its attributes to "name=value" joined by "|", in
// document order. A comparison therefore checks which attributes are present and their order as
// well as their values; the element's own name is not part of it.
QString ElementText(const TSmsFields &f)
{
    pugi::xml_document doc;
    AppendSmsElement(doc.append_child("qiv"), f);
    QStringList parts;
    for (pugi::xml_attribute a : doc.document_element().first_child().attributes())
        parts << QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value());
    return parts.join(QLatin1Char('|'));
}

TEST(SmsMessage, LengthCountsEachBreakBetweenLinesAsTwo)
{
    // Each row gives the text as typed, the length counted and the text sent. "ab\ncd" has 5
    // characters but counts 6, since its break goes out as CR LF: 2 + 2 + 2. Two breaks in a row
    // give 2 + 2 + 2 + 2 = 8. A break at the end separates no lines, so "ab\n" counts 2 and is
    // sent as "ab".
    struct Case {
        QString memo;
        int length;
        QString wire;
    } cases[] = {
        {QString(), 0, QString()},
        {QString(160, QLatin1Char('a')), 160, QString(160, QLatin1Char('a'))},
        {QStringLiteral("ab\ncd"), 6, QStringLiteral("ab\r\ncd")},
        {QStringLiteral("ab\n\ncd"), 8, QStringLiteral("ab\r\n\r\ncd")},
        {QStringLiteral("ab\n"), 2, QStringLiteral("ab")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SmsLength(c.memo), c.length) << c.memo.toStdString();
        EXPECT_EQ(SmsWireText(c.memo), c.wire) << c.memo.toStdString();
    }
}

TEST(SmsMessage, ElementAttributesInTheServersOrder)
{
    // The spaces around this name and around the reply-to address below must be gone in the
    // element.
    OperatorName = QStringLiteral(" sarah ");
    TSmsFields job;
    job.phone = QStringLiteral("0412 555 010");
    job.text = QStringLiteral("On the way\nSee you soon");
    job.replyTo = QStringLiteral(" desk@example.com ");
    job.book = 1004;
    job.bday = 1261212;
    EXPECT_EQ(ElementText(job), QStringLiteral("phone=0412 555 010|text=On the way\r\nSee you soon|"
                                               "replyTo=desk@example.com|book=1004|bday=1261212|addnote=true|"
                                               "optr=sarah|setcontacted=true"));

    // The copy still carries the reply-to address, yet a driver message must not send it. With
    // book and bday at 0 neither is written, and addnote moves to the end, after setcontacted.
    TSmsFields driver = job;
    driver.driver = 7;
    driver.book = driver.bday = 0;
    driver.text = QStringLiteral("Call base");
    EXPECT_EQ(ElementText(driver), QStringLiteral("phone=0412 555 010|text=Call base|driver=7|optr=sarah|"
                                                  "setcontacted=true|addnote=true"));

    // Here a driver number is set together with a job and alwaysReplyTo. The element must come out
    // as for the job alone: the reply-to address is written and the driver is not.
    TSmsFields delay = job;
    delay.driver = 7;
    delay.alwaysReplyTo = true;
    delay.text = QStringLiteral("Late");
    EXPECT_EQ(ElementText(delay), QStringLiteral("phone=0412 555 010|text=Late|replyTo=desk@example.com|book=1004|"
                                                 "bday=1261212|addnote=true|optr=sarah|setcontacted=true"));
    // The checks above are EXPECTs, so this line is reached even when one fails and the name does
    // not leak into later tests.
    OperatorName.clear();
}

TEST(SmsMessage, NumbersReplyReader)
{
    // The rows cover names in either case (SMS, JOB), other elements in between that must be
    // skipped, sms elements directly under the root, and a root with none. The numbers must keep
    // the order of the reply.
    struct Case {
        const char *xml;
        QStringList numbers;
    } cases[] = {
        {"<qiv><job command=\"smsnumbers\"><sms type=\"job\" desc=\"A\" number=\"1\"/><SMS desc=\"B\" number=\"2\"/>"
         "<other number=\"9\"/><sms desc=\"C\" number=\"3\"/></job></qiv>",
         {"1", "2", "3"}},
        {"<?xml version=\"1.0\"?><qiv><JOB><sms number=\"1\"/></JOB></qiv>", {"1"}},
        {"<qiv><sms number=\"1\"/><note number=\"8\"/><sms number=\"2\"/></qiv>", {"1", "2"}},
        {"<qiv/>", {}},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        // The declaration flag keeps the XML declaration as a node before the root, so in the
        // second row the reader has to get past it.
        ASSERT_TRUE(doc.load_string(c.xml, pugi::parse_default | pugi::parse_declaration));
        QStringList got;
        for (const TSmsNumber &n : ReadSmsNumbers(doc))
            got << n.number;
        EXPECT_EQ(got, c.numbers) << c.xml;
    }
}

// Logs in to the demo site and picks one allocated job for the tests. Results are checked in the
// server's own tables and requests, not only in what the dialog shows.
class SmsDialogTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        SMSConfigured = true;
        // The pattern wants a digit from 1 to 9 first in allocatedTo, so a job with "0" or nothing
        // there is passed over. A driver's number can then be offered beside the job's. The
        // ordering makes it the lowest such job each time.
        const auto rows = server->query(QStringLiteral(
            "SELECT book, bday FROM bookings WHERE xml LIKE '%cust=\"ACME\"%' "
            "AND xml GLOB '*allocatedTo=\"[1-9]*' ORDER BY book LIMIT 1"));
        ASSERT_EQ(rows.size(), 1);
        book = rows[0][0].toInt();
        bday = rows[0][1].toInt();
        // MAX is null on an empty table, and COALESCE turns that into 0. If the highest id is 12,
        // Outbox lists messages from 13 on.
        firstId = server->query(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM outbox"))[0][0].toInt();
        // Comes last, so requests made while setting up do not count in the tests.
        server->clearRequests();
    }
    void TearDown() override
    {
        SMSConfigured = false;
        LoggedInServerTest::TearDown();
    }
    // The tests compare whole rows or leading parts of them, so the order of these columns
    // matters: phone, text, reply-to, driver, book, bday.
    QList<QStringList> Outbox()
    {
        return server->query(QStringLiteral("SELECT phone, text, replyto, driver, book, bday FROM outbox WHERE id > %1 ORDER BY id").arg(firstId));
    }
    // Reads the registry afresh, so a test sees what was really kept and not what the dialog's box
    // holds.
    static QString StoredReplyTo()
    {
        TRegistry reg;
        reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix, true);
        return reg.ReadString(QStringLiteral("SMSReply"));
    }

    int book = 0;
    int bday = 0;
    int firstId = 0;   // messages of earlier tests end here
};

TEST_F(SmsDialogTest, JobMessageToAChosenNumberIsStoredWithAJobNote)
{
    // Text 3 belongs to F3 but is shown by FMsg[2], as the labels count from 0. Text 4 is emptied
    // so that F4 has nothing to insert.
    PrefSMSJMsg[3] = QStringLiteral("Good night, see you tomorrow");
    PrefSMSJMsg[4].clear();
    bool sent = false;
    {
        // Set up before SendSmsDialog is called, since that call returns only when the dialog has
        // closed. The lambda acts as the despatcher in between.
        DialogRun<TFSendSMS> drive([&](TFSendSMS &d) {
            EXPECT_EQ(QApplication::focusWidget(), d.Edit1);
            ASSERT_TRUE(d.Combo1->isVisible());
            QStringList types;
            for (const TSmsNumber &n : d.Numbers())
                types << n.type;
            EXPECT_TRUE(types.contains(QStringLiteral("job")));
            EXPECT_TRUE(types.contains(QStringLiteral("driver")));
            EXPECT_EQ(d.Combo1->itemText(0), QStringLiteral("After hours 0412 555 010"));
            EXPECT_EQ(d.FMsg[2]->text(), QStringLiteral("F3: Good night, see you tomorrow"));
            EXPECT_TRUE(d.FMsg[3]->text().isEmpty());
            // Nothing chosen yet: the list shows no number while the phone is empty.
            EXPECT_TRUE(d.Edit1->text().isEmpty());
            EXPECT_EQ(d.Combo1->currentIndex(), -1);
            EXPECT_TRUE(d.Combo1->currentText().isEmpty()) << d.Combo1->currentText().toStdString();
            d.Combo1->setFocus();
            // The list starts with nothing chosen, so the first Down lands on item 0 and not on
            // the second one.
            QTest::keyClick(d.Combo1, Qt::Key_Down);   // the contact, the driver's mobile, then back
            EXPECT_EQ(d.Edit1->text(), QStringLiteral("0412 555 010"));
            QTest::keyClick(d.Combo1, Qt::Key_Down);
            EXPECT_NE(d.Edit1->text(), QStringLiteral("0412 555 010"));
            QTest::keyClick(d.Combo1, Qt::Key_Up);
            EXPECT_EQ(d.Edit1->text(), QStringLiteral("0412 555 010"));
            EXPECT_EQ(d.Combo1->currentText(), QStringLiteral("After hours 0412 555 010"));
            d.Memo1->setFocus();
            QTest::keyClicks(d.Memo1, QStringLiteral("Hi. "));
            QTest::keyClick(d.Memo1, Qt::Key_F4);   // no text: nothing
            QTest::keyClick(d.Memo1, Qt::Key_F3);
            QTest::keyClick(d.Memo1, Qt::Key_Return);
            QTest::keyClicks(d.Memo1, QStringLiteral("Bye"));
            // "Hi. " is 4, the F3 text 28, the break 2 and "Bye" 3, which makes 37. F4 has added
            // nothing.
            EXPECT_EQ(d.charcount->text(), QStringLiteral("37 Characters"));
            // This address must turn up twice after sending: with the stored message and in the
            // registry.
            d.replyTo->setText(QStringLiteral("desk@demo.example"));
            // The combo later sizes itself to its widest number: the layout gave it that room already.
            EXPECT_GE(d.Combo1->width(), d.Combo1->sizeHint().width());
            ExpectReadable(&d, QStringLiteral("send-sms"));
            SaveGrab(&d, QStringLiteral("send-sms"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        sent = SendSmsDialog(0, QString(), QString(), QStringLiteral("SMS Job %1").arg(book), book, bday);
    }
    EXPECT_TRUE(sent);
    const auto out = Outbox();
    ASSERT_EQ(out.size(), 1);
    // The break typed with Return is stored as CR LF, and the driver is 0 because the message is
    // about a job.
    EXPECT_EQ(out[0], (QStringList{QStringLiteral("0412 555 010"),
                                   QStringLiteral("Hi. Good night, see you tomorrow\r\nBye"),
                                   QStringLiteral("desk@demo.example"), QStringLiteral("0"), QString::number(book),
                                   QString::number(bday)}));
    // The server adds the text to the job's notes as well; exactly one note shows that it was
    // added once.
    EXPECT_EQ(server->query(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book=%1 AND note LIKE 'Hi. Good%'")
                                .arg(book))[0][0],
              QStringLiteral("1"));
    EXPECT_EQ(StoredReplyTo(), QStringLiteral("desk@demo.example"));
}

// Opened with either theme in force (as from the job details' "SMS Job"
// after the despatcher switched to Dark Mode), the dialog takes it.
TEST_F(SmsDialogTest, OpenedInEitherThemeItTakesTheTheme)
{
    // The dialog is built directly instead of through SendSmsDialog, which would not return while
    // it is open. The job therefore has to be set before show, and the second function deletes the
    // dialog, which has no parent to do so.
    ExpectReadableAsOpened(
        QStringLiteral("send-sms-opened"),
        [&](const QString &) -> QWidget * {
            auto *d = new TFSendSMS;
            d->_book = book;
            d->_bday = bday;
            d->show();
            return d;
        },
        [](QWidget *w) { delete w; });
}

TEST_F(SmsDialogTest, DriverMessageHidesTheReplyAddressAndStillStoresIt)
{
    {
        // The inner block lets go of the registry key before the dialog opens. A known address is
        // put there so the test can tell that sending to a driver leaves it in place.
        TRegistry reg;
        reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix, true);
        reg.WriteString(QStringLiteral("SMSReply"), QStringLiteral("kept@demo.example"));
    }
    bool sent = false;
    {
        DialogRun<TFSendSMS> drive([&](TFSendSMS &d) {
            EXPECT_FALSE(d.replyTo->isVisible());
            EXPECT_FALSE(d.Combo1->isVisible());
            // The box is hidden but still filled from the registry, so the same address can be
            // written back.
            EXPECT_EQ(d.replyTo->text(), QStringLiteral("kept@demo.example"));
            EXPECT_EQ(d.Label12->text(), QStringLiteral("Reply will come in as driver message"));
            // The phone came with the call, so the focus is on the message; the job test, with no
            // phone, starts in the phone box.
            EXPECT_EQ(QApplication::focusWidget(), d.Memo1);
            QTest::keyClicks(d.Memo1, QStringLiteral("Call base"));
            ExpectReadable(&d, QStringLiteral("send-sms-driver"));
            QTest::keyClick(d.Button1, Qt::Key_Space);
        });
        sent = SendSmsDialog(7, QStringLiteral("0401 017 029"), QString(), QStringLiteral("SMS Driver Seven"), 0, 0);
    }
    EXPECT_TRUE(sent);
    const auto out = Outbox();
    ASSERT_EQ(out.size(), 1);
    // Only the first five columns are compared, leaving out bday. The reply-to address is empty
    // although the hidden box held one.
    EXPECT_EQ(out[0].mid(0, 5), (QStringList{QStringLiteral("0401 017 029"), QStringLiteral("Call base"), QString(),
                                             QStringLiteral("7"), QStringLiteral("0")}));
    EXPECT_EQ(StoredReplyTo(), QStringLiteral("kept@demo.example"));
}

TEST_F(SmsDialogTest, LongMessageAsksEmptyPhoneAndRefusalKeepTheDialogOpen)
{
    // The answers are used up in order: Ok to the phone warning, No and then Yes to the length
    // question, Ok to the refusal. An additional or absent box would shift them all.
    ScriptedMessages boxes{MsgResult::Ok, MsgResult::No, MsgResult::Yes, MsgResult::Ok};
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"sms\" reason=\"No credit\"/>")));
    bool sent = true;
    {
        DialogRun<TFSendSMS> drive([&](TFSendSMS &d) {
            // One character more than the 160 a single SMS holds.
            d.Memo1->setPlainText(QString(161, QLatin1Char('x')));
            // The text is already too long here, yet only the phone warning appears: the phone is
            // checked before the length.
            QTest::mouseClick(d.Button1, Qt::LeftButton);   // no phone
            d.Edit1->setText(QStringLiteral("0412 000 000"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);   // long: No
            // The No was not remembered, so the question comes again. This time the message goes
            // out and the server refuses it.
            QTest::mouseClick(d.Button1, Qt::LeftButton);   // long: Yes, refused
            EXPECT_TRUE(d.isVisible());
            // The dialog is still open after the refusal; Button2 ends it and SendSmsDialog
            // answers false.
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        sent = SendSmsDialog(0, QString(), QString(), QString(), 0, 0);
    }
    EXPECT_FALSE(sent);
    ASSERT_EQ(boxes.seen.size(), 4);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Please enter an SMS phone number"));
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("This message is 161 characters long and will be more than one "
                                                 "SMS\r\rAre you sure you want to send this?"));
    EXPECT_EQ(boxes.seen[1].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes.seen[3].text, QStringLiteral("Failed to send SMS\rNo credit"));
    // Three clicks on Button1 led to a single request: the one without a phone and the one
    // answered No never reached the server.
    EXPECT_EQ(server->requests(QStringLiteral("despatch")).size(), 1);
    EXPECT_TRUE(Outbox().isEmpty());
}

// The message's own `sms` section answers it: refused there it is said; a
// reply carrying only another request's section, or none, or no STATUS,
// refuses nothing (the dialog reads no STATUS) and the dialog closes.
TEST_F(SmsDialogTest, OnlyItsOwnSectionRefusesTheMessage)
{
    // A null in said means that no message box may appear.
    const struct {
        const char *control;
        bool sent;
        const char *said;
    } cases[] = {
        {"<reply module=\"despatch\"><qiv><sms STATUS=\"FAILED\" reason=\"Number barred\"/></qiv></reply>", false,
         "Failed to send SMS\rNumber barred"},
        {"<reply module=\"despatch\"><qiv><job STATUS=\"ERROR\" reason=\"Not this one\"/></qiv></reply>", true, nullptr},
        {"<reply module=\"despatch\"><qiv/></reply>", true, nullptr},
        {"<reply module=\"despatch\"><qiv><sms/></qiv></reply>", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ScriptedMessages boxes;
        // Starts as the opposite of what is expected, so the check cannot pass unless the call
        // sets it.
        bool sent = !c.sent;
        {
            DialogRun<TFSendSMS> drive([&](TFSendSMS &d) {
                d.Edit1->setText(QStringLiteral("0412 000 000"));
                d.Memo1->setPlainText(QStringLiteral("On our way"));
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                // Only a refused message leaves the dialog open. It has to be closed here or
                // SendSmsDialog would not return.
                if (d.isVisible())
                    QTest::mouseClick(d.Button2, Qt::LeftButton);
            });
            sent = SendSmsDialog(0, QString(), QString(), QString(), 0, 0);
        }
        EXPECT_EQ(sent, c.sent);
        QStringList said;
        for (const auto &m : boxes.seen)
            said << m.text;
        // The whole list is compared, so a surplus message fails as well as a wrong one.
        EXPECT_EQ(said, c.said ? QStringList{QString::fromLatin1(c.said)} : QStringList{});
    }
}

TEST_F(SmsDialogTest, WithoutAnSmsAccountNothingOpensAndNothingIsSent)
{
    SMSConfigured = false;
    ScriptedMessages boxes;
    // No DialogRun is set up, because no dialog may open; the job and phone are valid, so only the
    // flag can stop the call.
    EXPECT_FALSE(SendSmsDialog(0, QStringLiteral("0412 000 000"), QStringLiteral("x"), QString(), book, bday));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].kind, MsgKind::Error);
    EXPECT_TRUE(boxes.seen[0].text.startsWith(QStringLiteral("Sending of SMS's from despatch requires an account")));
    // No module is named, so this covers requests of every kind, including one for the numbers.
    EXPECT_TRUE(server->requests().isEmpty());
}

} // namespace

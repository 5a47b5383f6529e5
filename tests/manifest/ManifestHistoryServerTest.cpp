// The manifest SMS window, the manifest history and the manifest billing on
// the demo site: texts sent per job with the server keeping them and marking
// the job contacted, the template store on the server, a day's manifests
// with un-allocation refused and accepted and the run-sheet picture, the
// billing range with and without the un-billed filter and a docket window
// that makes no docket; each window passes the readability check.
#include "QStringPrint.h"
#include "ServerFileScope.h"
#include "DownloadFailures.h"
#include "GuiWait.h"
#include "UnreadableCopies.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "MainWindowFixture.h"
#include "Readability.h"
#include "RawXml.h"
#include "ReportCapture.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "core/Preferences.h"
#include "model/TListJob.h"
#include "platform/FilePicker.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "screens/manifest/ManifestHistoryEntries.h"
#include "screens/manifest/ManifestSMSTemplates.h"
#include "screens/manifest/TFManifestBilling.h"
#include "screens/manifest/TFManifestHistory.h"
#include "screens/manifest/TFManifestSendSMS.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The text printed after each "ACCT" caption: the account of every label.
QStringList LabelAccounts(const TReportDocument &doc)
{
    // Reads the item that follows a caption in the page's own order, not by position on the paper.
    // A caption that is the last item of its page has no follower and is skipped; writing the
    // bound as i + 1 < size also keeps an empty page from wrapping round the unsigned size. Items
    // "ACCT", "DEMO", "ACCT", "X1" give "DEMO" and "X1".
    QStringList out;
    for (const TReportPage &page : doc.pages)
        for (size_t i = 0; i + 1 < page.items.size(); ++i)
            if (page.items[i].kind == TReportItemKind::Text && page.items[i].text == QLatin1String("ACCT"))
                out << page.items[i + 1].text;
    return out;
}

// Gives each test a main window on the demo server with the manifest history windows registered.
// The helpers fall into two sets: Sent and LastSent look at what the server was asked, while RowOf
// and ClickRow work a window's table as the despatcher would. Row makes jobs in memory only, for
// the SMS window to be opened with.
class ManifestHistoryServerTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that call. The macro ends this one
        // as well, since the lines below need what the base has set up.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // Cleared before the windows are registered: the other way round would wipe the hooks that
        // the registration has just set, such as onShowManifestHistory, which one test calls
        // directly.
        ScreenServices.clear();
        RegisterManifestHistoryWindows();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    // Counts the despatch requests in the server's log that hold the given text. The log builds up
    // as the windows work, so a test calls server->clearRequests() before the step whose requests
    // it means to count.
    int Sent(const QString &part)
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), part);
    }
    // The newest despatch request holding the text, for checking the attributes it was sent with.
    // After a send to several jobs this is the request of the last job.
    QString LastSent(const QString &part)
    {
        return LastRequestHolding(*server, QStringLiteral("despatch"), part);
    }
    // The two suburbs differ on purpose: a message with {SUBURB} shows by its text whether the job
    // was taken as a delivery (Fitzroy, where it goes) or as a pick-up (Dandenong South, where it
    // is collected). The "y" in bflags is what makes the row a pick-up.
    static std::shared_ptr<TListJob> Row(int book, bool pickup, const QString &sms)
    {
        auto j = std::make_shared<TListJob>();
        j->book = book;
        j->bday = DayNumber(Today());
        j->bflags = pickup ? QStringLiteral("y") : QString();
        j->sms = sms;
        j->tosub = QStringLiteral("Fitzroy");
        j->fromsub = QStringLiteral("Dandenong South");
        return j;
    }
    // Finds a manifest by the exact text of its number in either of the first two columns, so that
    // the one helper serves both the history's list and the billing's. Cells without an item are
    // passed over. It returns the first match, or -1 when there is none, and callers check that
    // before they use the row.
    int RowOf(QTableWidget *list, const QString &manno)
    {
        for (int r = 0; r < list->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                if (list->item(r, c) && list->item(r, c)->text() == manno)
                    return r;
        return -1;
    }
    // Clicks with the mouse rather than setting the current row, so that the window's own handling
    // of a click runs. The row must have an item in column 2, whose rectangle gives the point;
    // that rectangle is in viewport coordinates, hence the click on viewport() and not on the
    // table.
    void ClickRow(QTableWidget *list, int row)
    {
        const QRect rect = list->visualItemRect(list->item(row, 2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

// Opens the SMS window on a list of five jobs, types a message with placeholders, steps through
// the example and sends, once with the pick-ups left out and once with them ticked. The count in
// the question, the closing message and the number of requests at the server must agree with each
// other.
TEST_F(ManifestHistoryServerTest, ListModeSendsPerJobAndCountsPickupsOnlyWhenTicked)
{
    // With no hours to keep to, the outcome does not hang on the time of day at which the test
    // runs.
    PrefManRestrictSMSTime = false;
    // The administrators' list is a global that other tests read too, so its value is kept here
    // and put back at the end.
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName}; // the template text is editable for administrators
    QList<std::shared_ptr<TListJob>> jobs = {Row(1720, false, QStringLiteral("0412000720")),
                                            Row(1721, false, QStringLiteral("0412000721")),
                                            Row(1722, true, QStringLiteral("0412000722")),
                                            Row(1723, false, QStringLiteral("0412000723")),
                                            Row(1724, true, QString())};
    struct Case {
        bool pickups;
        int count;
    };
    // Of the five jobs 1722 and 1724 are pick-ups. Unticked, the three deliveries 1720, 1721 and
    // 1723 are sent; ticked, all five are.
    for (const Case &c : {Case{false, 3}, Case{true, 5}}) {
        // Emptied in each turn, so that the count below is of this turn's requests alone and not 3
        // + 5 = 8 in the second.
        server->clearRequests();
        TFManifestSendSMS w;
        w.Open(&jobs, nullptr, QStringLiteral("Manifest 1720"));
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("SMS Customers for Manifest"));
        QTest::keyClicks(w.Memo1, QStringLiteral("Job {JOBNO} in {SUBURB}"));
        // The example is filled from the job the window stands on, which is the first of the list
        // when it opens; that is also why there is no going back yet.
        EXPECT_EQ(w.exampleText->toPlainText(), QStringLiteral("Job 1720 in Fitzroy"));
        EXPECT_FALSE(w.btnPrev->isEnabled());
        // Moves the example one job on. Jobs 1720 and 1721 go to the same suburb, so only the
        // number changes in the text.
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        EXPECT_EQ(w.exampleText->toPlainText(), QStringLiteral("Job 1721 in Fitzroy"));
        if (c.pickups)
            QTest::mouseClick(w.chkPickups, Qt::LeftButton);
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w.btnSend, Qt::LeftButton);
        ASSERT_GE(answers.count(), 2);
        EXPECT_EQ(answers.messages()[0].text,
                  QStringLiteral("Are you sure you want to send %1 SMS messages out for this manifest?").arg(c.count));
        // Job 1724 has no number: the server refuses it, and the despatcher
        // hears which job and why.
        EXPECT_EQ(answers.last().text, c.pickups ? QStringLiteral("1 of 5 SMS messages could not be sent.\r\n"
                                                                  "Job 1724: No phone number to send to")
                                                 : QStringLiteral("3 Messages have been sent"));
        // The refused job counts here as well: its request reached the server and was turned down
        // there, so the ticked turn shows 5 requests although only 4 messages went out.
        EXPECT_EQ(Sent(QStringLiteral("smstype=\"manifest\"")), c.count);
        EXPECT_FALSE(w.isVisible()) << "the window closes after sending";
    }
    // A pick-up names where it is collected from.
    EXPECT_TRUE(LastSent(QStringLiteral("smstype")).contains(QStringLiteral("text=\"Job 1724 in Dandenong South\"")));
    PrefAdminUsers = admins;
}

// Covers the window opened for a single job in place of a list. With sending hours set, the text
// goes to the server at once but carries the earliest time it may be sent; and the question
// answered with No sends nothing yet closes the window all the same.
TEST_F(ManifestHistoryServerTest, OneJobHeldUntilTheSmsHoursAndNoStillCloses)
{
    PrefManRestrictSMSTime = true;
    PrefManSMSStart = EncodeTime(0, 0, 0, 1);   // any time of day is after the start...
    PrefManSMSFinish = EncodeTime(0, 0, 0, 2);  // ...and after the finish: held till tomorrow
    // Declared outside the blocks because both windows are given a bare pointer to it, which must
    // stay good for as long as they are open.
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QStringLiteral("Send SMS for ONLY job 1720"));
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("SMS Customer"));
        // With one job there is nothing to step to.
        EXPECT_FALSE(w.btnNext->isEnabled());
        EXPECT_TRUE(w.sendtimelbl->text().startsWith(QStringLiteral("SMS will be sent at ")));
        server->clearRequests();
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w.btnSend, Qt::LeftButton);
        // For one job the question names the phone number, where the list mode gives a count.
        EXPECT_EQ(answers.messages().value(0).text,
                  QStringLiteral("Are you sure you want to send this one text message to 0412000720"));
        EXPECT_EQ(answers.last().text, QStringLiteral("Your SMS has been sent"));
        // The day is counted from the server's clock, not from this machine's, and adding 1 to a
        // date value moves it on one day. The "0000" is the start of the hours, 00:00:01, as hours
        // and minutes. On 5 March 2026 the expected value would be 060320260000.
        const QString tomorrow = FormatDateTime(QStringLiteral("ddmmyyyy"), ServerNow() + 1) + QStringLiteral("0000");
        EXPECT_TRUE(LastSent(QStringLiteral("smstype")).contains(QStringLiteral("earliesttime=\"%1\"").arg(tomorrow)))
            << LastSent(QStringLiteral("smstype")).toStdString();
    }
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // Emptied again, because the first window's SMS is still in the log and would be counted
        // below.
        server->clearRequests();
        ScriptedMessageAnswerer answers({MsgResult::No});
        QTest::mouseClick(w.btnSend, Qt::LeftButton);
        EXPECT_EQ(Sent(QStringLiteral("smstype")), 0);
        EXPECT_FALSE(w.isVisible());
    }
    // The restriction is a global, so it is lifted again for the tests that follow.
    PrefManRestrictSMSTime = false;
}

// One job's message: refused, it is said with the server's reason; a reply
// carrying another request's section, or none, is not a refusal of it.
TEST_F(ManifestHistoryServerTest, OneJobSaysARefusedSmsWithItsReason)
{
    PrefManRestrictSMSTime = false;
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    // Each case pairs an instruction to the demo server with the last message the window must then
    // show. Only the first refuses the sms element itself. The second carries an error, but in a
    // job section, and the third has no section at all, so both must end as sent.
    const struct {
        const char *control, *said;
    } cases[] = {
        {"<refuse module=\"despatch\" element=\"sms\" status=\"FAILED\" reason=\"Number barred\"/>",
         "Your SMS could not be sent.\r\nNumber barred"},
        {"<reply module=\"despatch\"><qiv><job STATUS=\"ERROR\" reason=\"Not this one\"/></qiv></reply>",
         "Your SMS has been sent"},
        {"<reply module=\"despatch\"><qiv/></reply>", "Your SMS has been sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // Given after the window has opened, so that it is the send which meets the prepared
        // reply. The check on the result stops the case when the server did not take the
        // instruction, as an ordinary reply would prove nothing about a refusal.
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w.btnSend, Qt::LeftButton);
        // Exactly the question and its outcome: a refusal must not be followed by a second message
        // that says the SMS was sent.
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.last().text, QString::fromLatin1(c.said));
    }
}

// A despatcher (not an administrator) cannot write the message: he sends
// one of the site's templates, chosen from the list with the keyboard.
TEST_F(ManifestHistoryServerTest, ADespatcherSendsOneOfTheSitesTemplates)
{
    PrefManRestrictSMSTime = false;
    const QStringList admins = PrefAdminUsers;
    // An empty list leaves the operator out of it, which is what makes him a plain despatcher
    // here.
    PrefAdminUsers = QStringList();
    QList<std::shared_ptr<TListJob>> jobs = {Row(1720, false, QStringLiteral("0412000720")),
                                            Row(1721, false, QStringLiteral("0412000721"))};
    // Builds the window on the heap, since the readability check receives it as a pointer and ends
    // it with the deleter passed beside it. One press of Down picks the first template, so that
    // the window is checked with its texts filled in. The jobs are captured by reference and
    // outlive each window made.
    const auto open = [&](const QString &) -> QWidget * {
        auto *w = new TFManifestSendSMS;
        w->Open(&jobs, nullptr, QStringLiteral("Manifest 1720"));
        w->show();
        w->templateList->setFocus();
        QTest::keyClick(w->templateList, Qt::Key_Down);
        return w;
    };
    ExpectReadableAsOpened(QStringLiteral("manifest-sms-templates"), open, [](QWidget *w) { delete w; });
    // What the windows of the readability check may have asked for is dropped, so that the counts
    // further down belong to the window w alone.
    server->clearRequests();
    TFManifestSendSMS w;
    w.Open(&jobs, nullptr, QStringLiteral("Manifest 1720"));
    w.show();
    EXPECT_TRUE(w.Memo1->isReadOnly());
    EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
    ASSERT_EQ(w.templateList->count(), 3) << "the demo site's templates";
    // Nothing is chosen for the despatcher on opening, and the message stays empty until he picks
    // a template.
    EXPECT_EQ(w.templateList->currentIndex(), -1);
    w.templateList->setFocus();
    // From no choice (-1) the first Down goes to entry 0 and the second to entry 1, which is "On
    // its way".
    QTest::keyClick(w.templateList, Qt::Key_Down);
    QTest::keyClick(w.templateList, Qt::Key_Down);
    EXPECT_EQ(w.templateList->currentText(), QStringLiteral("On its way"));
    // The message keeps the template's placeholders, while the example beside it shows them filled
    // for the first job: {PICKUP/DEL} becomes "del" because job 1720 is a delivery, and {SUBURB}
    // becomes Fitzroy.
    EXPECT_TRUE(w.Memo1->toPlainText().startsWith(QStringLiteral("Demo Couriers: your {PICKUP/DEL} for {SUBURB}")));
    EXPECT_TRUE(w.exampleText->toPlainText().startsWith(QStringLiteral("Demo Couriers: your del for Fitzroy is on its way (")))
        << w.exampleText->toPlainText().toStdString();
    // Choosing a template brings its reply address along with its text.
    EXPECT_EQ(w.replyTo->text(), QStringLiteral("despatch@democouriers.example"));
    ScriptedMessageAnswerer answers({MsgResult::Yes});
    QTest::mouseClick(w.btnSend, Qt::LeftButton);
    ASSERT_GE(answers.count(), 2);
    EXPECT_EQ(answers.last().text, QStringLiteral("2 Messages have been sent"));
    EXPECT_EQ(Sent(QStringLiteral("smstype=\"manifest\"")), 2);
    // The last request is for the second job and has that job's number in its subject, so the
    // subject is filled for each job in turn, not once from the job shown in the example.
    EXPECT_TRUE(LastSent(QStringLiteral("smstype")).contains(QStringLiteral("subjectLine=\"Job 1721 on its way\"")));
    PrefAdminUsers = admins;
}

// Follows the template file through its life: an administrator saves two templates, deletes one,
// and a despatcher who is no administrator then opens the window on what is left. Each part uses a
// window of its own, so whatever it shows has come back from the server.
TEST_F(ManifestHistoryServerTest, TemplatesAreKeptOnTheServerByAdministrators)
{
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};
    // From no templates: the site's own are not this test's.
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('despatchSMSTemplates.xml', '<qiv/>')"));
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // An administrator may save from the start, but there is nothing to delete until a
        // template has been chosen.
        EXPECT_TRUE(w.btnSaveTemplate->isEnabled());
        EXPECT_FALSE(w.btnDeleteTemplate->isEnabled());
        QTest::keyClicks(w.Memo1, QStringLiteral("Due {WINDOW}"));
        // The names answer the two saves in turn and are given in reverse alphabetical order, so
        // that the order found in the stored list below can only come from sorting.
        ScriptedInputAnswerer names({QStringLiteral("Zeta"), QStringLiteral("Aardvark")});
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
        QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
        // The template just saved becomes the chosen one, wherever the sorting has put it in the
        // list.
        EXPECT_EQ(w.templateList->currentText(), QStringLiteral("Aardvark"));
        EXPECT_EQ(answers.count(), 0) << "the saves went through";
    }
    // Reads the file from the server afresh, so that the checks are on what was stored and not on
    // what a window remembers. The check inside is an EXPECT because gtest's fatal ASSERT macros
    // cannot stand in a function that returns a value.
    const auto storedTemplates = [] {
        TTemplateList list;
        QString problem;
        EXPECT_TRUE(LoadSmsTemplates(list, &problem)) << problem.toStdString();
        return list;
    };
    TTemplateList stored = storedTemplates();
    ASSERT_GE(stored.size(), 2);
    EXPECT_EQ(stored.first().Title, QStringLiteral("Aardvark"));
    EXPECT_EQ(stored.last().Title, QStringLiteral("Zeta"));
    EXPECT_EQ(stored.last().Text, QStringLiteral("Due {WINDOW}"));
    EXPECT_EQ(stored.last().createdby, SmsTemplateAuthor());
    {
        // Choosing fills the texts; deleting removes only the chosen one.
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // Setting the index from code does not emit activated in Qt, which is kept for a choice
        // made by the user. The window fills its texts on that signal, so it is emitted by hand
        // right after.
        w.templateList->setCurrentIndex(0);
        emit w.templateList->activated(0);
        EXPECT_TRUE(w.btnDeleteTemplate->isEnabled());
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w.btnDeleteTemplate, Qt::LeftButton);
        EXPECT_EQ(answers.messages().value(0).text,
                  QStringLiteral("Are you sure you want to delete the currently SMS Template?"));
    }
    stored = storedTemplates();
    // Entry 0 was Aardvark, so Zeta is the one that remains and is what the next window offers.
    EXPECT_EQ(stored.size(), 1);
    PrefAdminUsers = QStringList();
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // For a despatcher the save button is shown but disabled, while export and import are not
        // shown at all. The window has to be on screen for this: isVisible() is false for each
        // child of a hidden window, and the two checks would then hold for anyone.
        EXPECT_FALSE(w.btnSaveTemplate->isEnabled());
        EXPECT_TRUE(w.Memo1->isReadOnly());
        EXPECT_FALSE(w.btnExport->isVisible());
        EXPECT_FALSE(w.btnImport->isVisible());
        w.templateList->setCurrentIndex(0);
        emit w.templateList->activated(0);
        EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("Due {WINDOW}"));
        // Choosing a template enabled this button for the administrator above; here it must stay
        // disabled after the same choice.
        EXPECT_FALSE(w.btnDeleteTemplate->isEnabled());
        ExpectReadable(&w, QStringLiteral("manifest-sms"));
    }
    PrefAdminUsers = admins;
}

// A template the server refuses to store is said with the server's reason.
TEST_F(ManifestHistoryServerTest, ARefusedTemplateSaveIsSaidWithTheServersReason)
{
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        QTest::keyClicks(w.Memo1, QStringLiteral("Due {WINDOW}"));
        ScriptedInputAnswerer names({QStringLiteral("Refused")});
        ScriptedMessageAnswerer answers;
        // Aimed at the saving of small files only, and given just before the click, so that the
        // window has already read its templates in the ordinary way.
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" reason=\"Templates are locked\"/>")));
        QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
        // Compares the whole list of messages, so besides the wording it also proves that no other
        // message came before or after.
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The SMS templates could not be saved on the server.\r\n"
                                                              "Templates are locked")});
    }
    PrefAdminUsers = admins;
}

// A template file the server cannot read is said to be so in the window, and
// is replaced only when the despatcher agrees to; the list he then saves is
// all the file holds.
TEST_F(ManifestHistoryServerTest, AnUnreadableTemplateFileIsReplacedOnlyWhenAgreed)
{
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    // Takes the stored text straight from the server's table, past the window and the template
    // reader, so that a file which neither can parse is still compared exactly.
    const auto content = [] {
        return server->query(QStringLiteral("SELECT content FROM files WHERE name='despatchSMSTemplates.xml'"))
            .value(0)
            .value(0);
    };
    // The file as it was before the test, written back at the end for the tests after this one.
    const QString kept = content();
    // A file that is XML with another root (a settings file, a web page
    // stored under the name) is no template file either.
    const struct {
        const char *name;
        // Stored as the whole template file. It is put into an SQL text between single quotes as
        // it stands, so a new case must not contain one.
        QString content;
        const char *problem;  // in what the window says
    } cases[] = {
        {"truncated", QStringLiteral("<qiv><template title=\"Alpha\" text=\"a\"/><template title=\"Be"), "is not XML"},
        {"not XML", QStringLiteral("Alpha;Beta"), "is not XML"},
        {"empty", QString(), "is not XML"},
        {"another root", QStringLiteral("<config><template title=\"Alpha\" text=\"a\"/></config>"),
         "its root element is \"config\", not \"qiv\""},
        {"a web page", QStringLiteral("<html><body>Service moved</body></html>"),
         "its root element is \"html\", not \"qiv\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('despatchSMSTemplates.xml', '%1')")
                          .arg(c.content));
        // Makes sure the broken file really is in place before a window opens on it; otherwise the
        // window might read the file of the turn before.
        ASSERT_EQ(content(), c.content);
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // Not even the complete first template of the truncated file is offered: a file is read as
        // a whole or not at all, and the empty list says why in its placeholder.
        EXPECT_EQ(w.templateList->count(), 0);
        EXPECT_TRUE(w.templateList->placeholderText().startsWith(QStringLiteral("The SMS templates could not be read: ")))
            << w.templateList->placeholderText().toStdString();
        EXPECT_TRUE(w.templateList->placeholderText().contains(QString::fromLatin1(c.problem)))
            << w.templateList->placeholderText().toStdString();
        {
            // Not agreed: the file stays as it is.
            ScriptedInputAnswerer names({QStringLiteral("Gamma")});
            // No answers the question whether to replace the file, and Ok closes the message that
            // nothing was saved. The count of 2 below shows that both came and nothing else did.
            ScriptedMessageAnswerer answers({MsgResult::No, MsgResult::Ok});
            QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
            ASSERT_EQ(answers.count(), 2) << answers.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(answers.messages()[0].text.startsWith(QStringLiteral("The SMS templates could not be read from the server (")));
            EXPECT_EQ(answers.messages()[1].text, QStringLiteral("The SMS templates were not saved."));
        }
        EXPECT_EQ(content(), c.content);
        {
            // Agreed, but the server does not keep its file first: nothing
            // is replaced.
            server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlcopy\" reason=\"disk full\"/>"));
            // Saving takes two steps at the server here: a copy of the old file, then the new file
            // in its place. With the copy refused the second step must not be taken, although the
            // despatcher has said Yes.
            ScriptedInputAnswerer names({QStringLiteral("Delta")});
            ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Ok});
            QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
            ASSERT_EQ(answers.count(), 2) << answers.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(answers.messages()[1].text.startsWith(
                QStringLiteral("The SMS templates were not saved: the server's template file could not be kept as "
                               "\"despatchSMSTemplates.unreadable.")))
                << answers.messages()[1].text.toStdString();
            EXPECT_TRUE(answers.messages()[1].text.endsWith(QStringLiteral("(disk full).")));
        }
        EXPECT_EQ(content(), c.content);
        {
            // Agreed once: the file's old content is kept beside it, as it
            // was, under the name said; the file holds the window's list, and
            // the next save does not ask again.
            ScriptedInputAnswerer names({QStringLiteral("Beta"), QStringLiteral("Zeta")});
            ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Ok});
            QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
            QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
            ASSERT_EQ(answers.count(), 2) << answers.texts().join(QLatin1Char('\n')).toStdString();
            // The name of the copy is taken from the message itself, so the checks below prove
            // that the despatcher is told the very name under which his old file can be found.
            const QString keptAs = KeptCopyName(answers.messages()[1].text,
                                                QStringLiteral("The SMS templates were saved. The template file the "
                                                               "server could not read is kept on the server as \""));
            EXPECT_TRUE(IsUnreadableCopyOf(keptAs, QStringLiteral("despatchSMSTemplates.xml")))
                << answers.messages()[1].text.toStdString();
            EXPECT_EQ(ServerFileContent(*server, keptAs), c.content);
        }
        TTemplateList stored;
        QString problem;
        ASSERT_TRUE(LoadSmsTemplates(stored, &problem)) << problem.toStdString();
        QStringList titles;
        for (const ttemplate &t : stored)
            titles << t.Title;
        // Gamma and Delta are there although their own saves did not reach the server: the window
        // kept them in its list, and the save that was agreed to writes the whole list, sorted.
        // Alpha is missing because nothing was taken over from the unreadable file.
        EXPECT_EQ(titles, (QStringList{"Beta", "Delta", "Gamma", "Zeta"}));
        if (c.content.isEmpty()) {
            // The saves above have left a good file, so it is spoiled once more to show the window
            // with its reading problem. One look is enough, hence only for the case without
            // content.
            server->query(QStringLiteral("UPDATE files SET content='Alpha' WHERE name='despatchSMSTemplates.xml'"));
            TFManifestSendSMS unread;
            unread.Open(nullptr, job.get(), QString());
            unread.show();
            ExpectReadable(&unread, QStringLiteral("manifest-sms-unread-templates"));
        }
    }
    server->query(QStringLiteral("UPDATE files SET content='%1' WHERE name='despatchSMSTemplates.xml'").arg(kept));
    PrefAdminUsers = admins;
}

// A template file of the right root that holds more than templates (another
// settings file saved under the templates' name, a newer console's entries)
// is read as the templates it has; a template saved from the window keeps
// the rest of the file as it was, in its place, with no question.
TEST_F(ManifestHistoryServerTest, ElementsBesideTheTemplatesAreKeptAtTheSave)
{
    TServerFileScope file(*server, QStringLiteral("despatchSMSTemplates.xml"));
    // Two templates with an element before, between and after them. What surrounds the templates
    // has children of its own, so that the checks can tell whether whole elements were kept or
    // only their names.
    const QString written = QStringLiteral(
        "<qiv><PrefAdminUsers><user name=\"tom\" /></PrefAdminUsers>"
        "<template replyTo=\"\" subjectLine=\"\" text=\"Beta text\" title=\"Beta\" createdBy=\"tom\" created=\"01/02/2026 10:00\" />"
        "<note text=\"kept\" />"
        "<template replyTo=\"\" subjectLine=\"\" text=\"Delta text\" title=\"Delta\" createdBy=\"tom\" created=\"01/02/2026 10:00\" />"
        "<PrefDespatchChannel><area name=\"Country\" /></PrefDespatchChannel></qiv>");
    file.Store(written);
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        // The other elements are neither offered as templates nor taken as a reason to call the
        // file unreadable, which would show in the placeholder.
        ASSERT_EQ(w.templateList->count(), 2);
        EXPECT_TRUE(w.templateList->placeholderText().isEmpty()) << w.templateList->placeholderText().toStdString();
        QTest::keyClicks(w.Memo1, QStringLiteral("Due {WINDOW}"));
        // Alpha sorts before Beta and Gamma after Delta, so the templates shift round the kept
        // elements. PrefAdminUsers had none before it and stays first; note had one, so it now
        // follows Alpha instead of Beta; PrefDespatchChannel had two but was the last element, so
        // it comes after all four.
        ScriptedInputAnswerer names({QStringLiteral("Alpha"), QStringLiteral("Gamma")});
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
        QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    }
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData()));
    QStringList order;
    // Writes each element as its name and its title, or its first attribute when it has no title.
    // An element without attributes yields an empty value, which is why two of the expected
    // entries end in a blank.
    for (pugi::xml_node e = saved.document_element().first_child(); e; e = e.next_sibling())
        order << QString::fromUtf8(e.name()) + QLatin1Char(' ')
                     + QString::fromUtf8(e.attribute("title") ? e.attribute("title").value()
                                                              : e.first_attribute().value());
    // Each kept element after as many templates as were before it, the
    // last one last.
    EXPECT_EQ(order, (QStringList{"PrefAdminUsers ", "template Alpha", "note kept", "template Beta",
                                  "template Delta", "template Gamma", "PrefDespatchChannel "}));
    EXPECT_STREQ(saved.document_element().child("PrefAdminUsers").child("user").attribute("name").value(), "tom");
    EXPECT_STREQ(saved.document_element().child("PrefDespatchChannel").child("area").attribute("name").value(),
                 "Country");
    TTemplateList stored;
    QString problem;
    ASSERT_TRUE(LoadSmsTemplates(stored, &problem)) << problem.toStdString();
    EXPECT_EQ(stored.size(), 4);
}

// What a newer console added to a template (an attribute, a child), the
// file's comments and instructions, and a template text outside the code
// page, come back from a save made in the window as they were stored:
// byte for byte, in their places.
TEST_F(ManifestHistoryServerTest, ATemplatesForeignPartsAndWideTextSurviveASave)
{
    TServerFileScope file(*server, QStringLiteral("despatchSMSTemplates.xml"));
    const QString comment = QStringLiteral("<!-- templates of the west depot --><?depot west?>");
    // Holds everything the window has no field for: an attribute of its own, a child element, and
    // characters beyond the basic plane. The layout of the quotes, blanks and attributes matters,
    // because the stored element is compared with this text byte by byte.
    const QString beta = QString::fromUtf8(
        "<template replyTo=\"\" subjectLine=\"\" text=\"中文 😀\" title=\"Beta\" colour=\"red\" createdBy=\"tom\" "
        "created=\"01/02/2026 10:00\"><note>keep me</note></template>");
    const QString delta = QStringLiteral(
        "<template replyTo=\"\" subjectLine=\"\" text=\"Delta text\" title=\"Delta\" createdBy=\"tom\" "
        "created=\"01/02/2026 10:00\"/>");
    file.Store(QStringLiteral("<qiv>") + comment + beta + delta + QStringLiteral("</qiv>"));
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    {
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        ASSERT_EQ(w.templateList->count(), 2);
        QTest::keyClicks(w.Memo1, QStringLiteral("Due {WINDOW}"));
        // Alpha sorts ahead of Beta, so the new template has to go in between the leading comment
        // and the templates that were there, without disturbing either.
        ScriptedInputAnswerer names({QStringLiteral("Alpha")});
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    }
    // The comment and instruction first, then Alpha, then the others as
    // they were.
    pugi::xml_document saved;
    // By default pugixml drops comments and processing instructions while parsing. The two extra
    // flags keep them; without these the comparison would miss them even in a file that was stored
    // rightly.
    ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData(),
                                  pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
    std::string raw;
    // A line break is added after each titled element only, so the comment and the instruction run
    // on into the first template. This is the same shape as the expected text, with its three
    // breaks.
    for (pugi::xml_node n = saved.document_element().first_child(); n; n = n.next_sibling())
        raw += RawXml(n) + (n.attribute("title") ? std::string("\n") : std::string());
    // The new template's own text is taken from the file, since the time it was created cannot be
    // known beforehand. That makes its part of the comparison hold by itself, so its title is
    // checked separately below.
    const std::string alpha = RawXml(saved.document_element().child("template"));
    EXPECT_EQ(raw, (comment + QStringLiteral("%1\n%2\n%3\n")).arg(QString::fromStdString(alpha), beta, delta).toStdString());
    EXPECT_NE(alpha.find("title=\"Alpha\""), std::string::npos) << alpha;
    TTemplateList stored;
    QString problem;
    ASSERT_TRUE(LoadSmsTemplates(stored, &problem)) << problem.toStdString();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[1].Title, QStringLiteral("Beta"));
    // Compared as UTF-8 bytes, so that a character replaced on the way to the server and back
    // shows up.
    EXPECT_EQ(stored[1].Text.toStdString(), "中文 😀");
}

// What a template held beside what the window reads is that template's own,
// within one opening of the window as across them: a template deleted takes
// it away (one saved again under its title, or imported after all were
// deleted, starts with none), and of two templates of one title each keeps
// its own, whichever of them is deleted.
TEST_F(ManifestHistoryServerTest, ATemplatesForeignPartsStayWithItAndGoWithIt)
{
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};
    TServerFileScope file(*server, QStringLiteral("despatchSMSTemplates.xml"));
    // The foreign attribute goes straight in front of createdBy, so a text passed for it must end
    // in a blank; an empty one leaves the tag well formed. The children are placed between the
    // opening and the closing tag.
    const auto tmpl = [](const char *title, const char *foreign, const char *children) {
        return QStringLiteral("<template replyTo=\"\" subjectLine=\"\" text=\"t\" title=\"%1\" %2createdBy=\"tom\" "
                              "created=\"01/02/2026 10:00\">%3</template>")
            .arg(QLatin1String(title), QLatin1String(foreign), QLatin1String(children));
    };
    const QString betaDelta = QStringLiteral("<qiv>") + tmpl("Beta", "colour=\"red\" ", "<note>keep me</note>")
                              + tmpl("Delta", "", "") + QStringLiteral("</qiv>");
    // Both templates have the same title but different colours, and only the first has a note.
    // After a deletion the colour tells which of the two is left and whether it still has its own
    // parts.
    const QString twoA = QStringLiteral("<qiv>") + tmpl("A", "colour=\"c1\" ", "<note>n1</note>")
                         + tmpl("A", "colour=\"c2\" ", "") + QStringLiteral("</qiv>");
    // Each stored template: its title, then what it holds beside the six
    // attributes the window writes.
    const auto stored = [&file] {
        // Builds one line per template in the order of the file. The first template of the twin
        // file gives "A colour=c1 <note>n1</note>", and a template that holds nothing foreign
        // gives its title alone.
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(file.Content().toUtf8().constData()));
        QStringList out;
        for (pugi::xml_node t = doc.document_element().child("template"); t; t = t.next_sibling("template")) {
            QString own = QString::fromUtf8(t.attribute("title").value());
            for (pugi::xml_attribute a = t.first_attribute(); a; a = a.next_attribute())
                if (!QStringList{"replyTo", "subjectLine", "text", "title", "createdBy", "created"}.contains(
                        QString::fromUtf8(a.name())))
                    own += QStringLiteral(" %1=%2").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
            for (pugi::xml_node c = t.first_child(); c; c = c.next_sibling())
                own += QLatin1Char(' ') + QString::fromStdString(RawXml(c));
            out << own;
        }
        return out;
    };
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(QStringLiteral("templates.xlsx"));
    {
        // The sheet's template has the title Beta on purpose, the same as one with a colour and a
        // note in the stored file. If the foreign parts were looked up by title, the imported one
        // would wrongly get them back.
        ttemplate beta;
        beta.Title = QStringLiteral("Beta");
        beta.Text = QStringLiteral("imported");
        TSheetWriter sheet;
        FillSmsTemplatesSheet(sheet, {beta});
        ASSERT_TRUE(sheet.Save(sheetPath));
    }
    const struct {
        const char *name;
        // A reference to one of the two texts above, which therefore have to be declared before
        // the table and live as long as it does.
        const QString &content;
        // An index into the window's list, or -1 for none. The steps of a case run in the order of
        // these fields: the deletion, the import, the save, then the comparison.
        int deleteAt;         // the template deleted, if any
        bool import;          // then all deleted and the sheet (Beta) imported
        const char *saveAs;   // then a template saved under this title, if any
        QStringList expected;
    } cases[] = {
        {"none deleted", twoA, -1, false, "B", {"A colour=c1 <note>n1</note>", "A colour=c2", "B"}},
        {"deleted, then saved again under its title", betaDelta, 0, false, "Beta", {"Beta", "Delta"}},
        {"two of one title, the first deleted", twoA, 0, false, nullptr, {"A colour=c2"}},
        {"two of one title, the second deleted", twoA, 1, false, nullptr, {"A colour=c1 <note>n1</note>"}},
        {"all deleted, then imported", betaDelta, -1, true, nullptr, {"Beta"}},
    };
    auto job = Row(1720, false, QStringLiteral("0412000720"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        file.Store(c.content);
        TFManifestSendSMS w;
        w.Open(nullptr, job.get(), QString());
        w.show();
        ASSERT_EQ(w.templateList->count(), 2);
        if (c.deleteAt >= 0) {
            // The chosen entry decides what is deleted. With two templates called A a deletion by
            // title could take the wrong one, which the second and the first index are both tried
            // for.
            w.templateList->setCurrentIndex(c.deleteAt);
            emit w.templateList->activated(c.deleteAt);
            ScriptedMessageAnswerer answers({MsgResult::Yes});
            QTest::mouseClick(w.btnDeleteTemplate, Qt::LeftButton);
            EXPECT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
        if (c.import) {
            ScriptedFileAnswerer files({sheetPath});
            // The import asks two questions and then reports, so the report is the third text.
            // Reading it with value(2) gives an empty string instead of a crash when fewer
            // messages came.
            ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Yes, MsgResult::Ok});
            QTest::mouseClick(w.btnImport, Qt::LeftButton);
            EXPECT_EQ(answers.texts().value(2), QStringLiteral("Templates Imported."))
                << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
        // In the second case Beta was deleted a moment ago in this same window and is now saved
        // anew. The expected "Beta" without colour or note shows that the window did not hold on
        // to the old one's parts.
        if (c.saveAs) {
            QTest::keyClicks(w.Memo1, QStringLiteral("Due {WINDOW}"));
            ScriptedInputAnswerer names({QString::fromLatin1(c.saveAs)});
            ScriptedMessageAnswerer answers;
            QTest::mouseClick(w.btnSaveTemplate, Qt::LeftButton);
            EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(stored(), c.expected);
    }
    // The backups the imports made.
    server->query(QStringLiteral("DELETE FROM files WHERE name GLOB 'despatchSMSTemplates.[0-9]*.xml'"));
    PrefAdminUsers = admins;
}

// Goes through the history window with two of today's manifests: 1720, allocated and signed, and
// 1721, still open. It loads the day, looks at the stops, opens the run sheet, prints labels and
// manifest, and un-allocates last, because that step changes the run that the earlier ones rely
// on.
TEST_F(ManifestHistoryServerTest, HistoryLoadsADayAndUnallocates)
{
    TFManifestHistory w;
    w.show();
    // Before anything is loaded the table shows a single row, so a row count alone does not tell
    // that manifests were read.
    EXPECT_EQ(w.manList->rowCount(), 1);
    server->clearRequests();
    QTest::mouseClick(w.btnLoad, Qt::LeftButton);
    EXPECT_TRUE(LastSent(QStringLiteral("listManifest")).contains(
        QStringLiteral("manifestDate=\"%1\"").arg(DayNumber(Today()))));
    // Rows are looked up by number, so the test does not depend on the order in which the server
    // lists the day.
    const int signedRow = RowOf(w.manList, QStringLiteral("1720"));
    const int openRow = RowOf(w.manList, QStringLiteral("1721"));
    ASSERT_GE(signedRow, 0);
    ASSERT_GE(openRow, 0);
    EXPECT_EQ(w.manList->item(signedRow, 5)->text(), QStringLiteral("YES"));
    EXPECT_EQ(w.manList->item(openRow, 5)->text(), QStringLiteral("N/A"));
    EXPECT_TRUE(w.manList->item(openRow, 2)->text().isEmpty());
    EXPECT_TRUE(w.manList->item(openRow, 3)->text().isEmpty());
    // The allocated run shows when and by whom it was allocated.
    EXPECT_TRUE(w.manList->item(signedRow, 2)->text().contains(QStringLiteral("7:40")))
        << w.manList->item(signedRow, 2)->text().toStdString();
    EXPECT_EQ(w.manList->item(signedRow, 3)->text(), QStringLiteral("sarah"));

    // An open manifest can be looked into, but it has no driver to take it from and no signed
    // sheet to show, so both buttons are off.
    ClickRow(w.manList, openRow);
    EXPECT_EQ(w.stopsModel->rowCount(), 2);
    EXPECT_FALSE(w.btnUnallocate->isEnabled());
    EXPECT_FALSE(w.btnRunsheet->isEnabled());

    ClickRow(w.manList, signedRow);
    ASSERT_EQ(w.stopsModel->rowCount(), 3);
    // The third stop is the pick-up of this run, marked as such in front of its suburb.
    EXPECT_EQ(w.stopsModel->data(w.stopsModel->index(2, 7), Qt::DisplayRole).toString(), QStringLiteral("P/U - Fitzroy"));
    EXPECT_EQ(w.stopsModel->data(w.stopsModel->index(0, 11), Qt::DisplayRole).toString(), QStringLiteral("8:30"));
    EXPECT_TRUE(w.btnUnallocate->isEnabled());
    EXPECT_TRUE(w.btnRunsheet->isEnabled());

    // The run sheet's picture lands in the private folder and is opened.
    QList<QUrl> opened;
    // Catches the address that would be handed to the desktop, so no picture viewer starts during
    // the test. The function writes to a local list, and the former opener is put back straight
    // after the click, once it has done its work.
    const ShellOpener previous = SetShellOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    QTest::mouseClick(w.btnRunsheet, Qt::LeftButton);
    SetShellOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    // The picture is named after the manifest's id, 15600, which is not the number 1720 shown in
    // the list. The same id goes out as manid when the run is un-allocated below.
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/man15600.jpg")));
    EXPECT_GT(QFileInfo(opened[0].toLocalFile()).size(), 0);
    ExpectReadable(&w, QStringLiteral("manifest-history"));

    // Labels: the link site's or the client's, printed from the history's
    // own records, so each label's account is the job's customer code.
    const QString savedClient = ClientCode;
    for (const bool link : {false, true}) {
        ClientCode = link ? QStringLiteral("LINK") : QStringLiteral("demo");
        QString printed;
        // Makes a hook that notes who was called and with what, as one line: "link 3 1720 Signed
        // city run 4" for three records of manifest 1720 with driver 4. Both hooks are set in each
        // turn with a different first word, so a call to the wrong one shows in the text.
        auto record = [&](const char *kind) {
            return [&printed, kind](const std::vector<const tmanjob *> &records, int manno, const QString &description,
                                    const QString &driver) {
                printed = QStringLiteral("%1 %2 %3 %4 %5").arg(kind).arg(records.size()).arg(manno).arg(description, driver);
            };
        };
        ScreenServices.onPrintLinkHistoryLabels = record("link");
        ScreenServices.onPrintClientHistoryLabels = record("client");
        QTest::mouseClick(w.btnLabels, Qt::LeftButton);
        EXPECT_EQ(printed, QStringLiteral("%1 3 1720 Signed city run 4").arg(link ? "link" : "client"));
    }
    ClientCode = savedClient;
    {
        // The printed labels themselves, one per piece.
        RegisterReports();
        QStringList accounts;
        for (int r = 0; r < 3; ++r) {
            const TListJob *job = w.stopsModel->JobAt(r);
            ASSERT_TRUE(job);
            // Without an account in the job the comparison below could be met by labels that are
            // blank as well.
            ASSERT_FALSE(QString(job->client).trimmed().isEmpty());
            // A job that gives no number of pieces still gets one label, and one with three pieces
            // gets three, each with the same account. The list follows the rows, so the order of
            // the labels is checked too.
            for (int piece = 0; piece < std::max(1, job->pcs); ++piece)
                accounts << QString(job->client);
        }
        TReportCapture labels;
        QTest::mouseClick(w.btnLabels, Qt::LeftButton);
        ASSERT_EQ(labels.count, 1);
        EXPECT_EQ(LabelAccounts(labels.document), accounts);
    }

    // "Print Manifest": the run sheet of the manifest's jobs, every row a job.
    QString printedManifest;
    ScreenServices.onPrintHistoryManifest = [&](const QList<std::shared_ptr<TListJob>> &rows, int manno, int,
                                                const QString &description, const QString &, const QString &,
                                                int driver, int, int, const QString &) {
        printedManifest = QStringLiteral("%1 %2 %3 %4").arg(rows.size()).arg(manno).arg(description).arg(driver);
    };
    QTest::mouseClick(w.btnPrint, Qt::LeftButton);
    EXPECT_EQ(printedManifest, QStringLiteral("3 1720 Signed city run 4"));
    // Taken away again because the hook refers to a local variable of this test, while
    // ScreenServices lives on.
    ScreenServices.onPrintHistoryManifest = nullptr;

    // Refused by the server: the reason is shown and the manifest stays allocated.
    server->control(QStringLiteral("<refuse element=\"manifest\" command=\"deallocateManifest\" status=\"FAILED\" "
                                   "reason=\"Manifest 15600 has started\"/>"));
    {
        // The despatcher has agreed, so the request goes out, and the server is what stops it.
        // Column 4, the driver, must then still be filled.
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w.btnUnallocate, Qt::LeftButton);
        EXPECT_EQ(answers.last().text, QStringLiteral("E174MH Failed to deallocate manifest Manifest 15600 has started"));
    }
    EXPECT_FALSE(w.manList->item(RowOf(w.manList, QStringLiteral("1720")), 4)->text().isEmpty());
    {
        // The refusal held for one request only, so the same click now succeeds. Its single
        // message is the question; a second would be a report of failure.
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        QTest::mouseClick(w.btnUnallocate, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(LastSent(QStringLiteral("deallocateManifest")).contains(QStringLiteral("manid=\"15600\"")));
    // Looked up again because the list has been loaded anew since, and the row and items found
    // earlier may no longer be the same.
    const int again = RowOf(w.manList, QStringLiteral("1720"));
    ASSERT_GE(again, 0);
    EXPECT_TRUE(w.manList->item(again, 4)->text().isEmpty()) << "reloaded without the driver";
    EXPECT_GE(RowOf(w.manList, QStringLiteral("1720")), 0);
    EXPECT_TRUE(w.btnLoad->isEnabled());
}

// A run sheet that could not be downloaded is said with the reason and
// nothing is opened; asked for again while the first still comes, the link's
// request is kept and that run sheet opens.
TEST_F(ManifestHistoryServerTest, AFailedRunSheetDownloadIsSaidWithItsReason)
{
    TFManifestHistory w;
    w.show();
    QTest::mouseClick(w.btnLoad, Qt::LeftButton);
    const int signedRow = RowOf(w.manList, QStringLiteral("1720"));
    ASSERT_GE(signedRow, 0);
    ClickRow(w.manList, signedRow);
    ASSERT_TRUE(w.btnRunsheet->isEnabled());
    QStringList opened;
    // Keeps just the file name, as the folder differs from one machine to another. It stays in
    // place for all the cases and is put back after the loop.
    const ShellOpener previous = SetShellOpener([&](const QUrl &u) {
        opened << QFileInfo(u.toLocalFile()).fileName();
        return true;
    });
    for (const DownloadFailureCase &c : DownloadFailureCases(QStringLiteral("photo"), QStringLiteral("photo"))) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // The click is handed over as a function, so that the helper can prepare the server or the
        // link for the case first and return what the window said. The same window serves each
        // case, which also shows that a failure does not spoil the next try.
        EXPECT_EQ(RunDownloadFailure(*server, FQivP, c, [&] { QTest::mouseClick(w.btnRunsheet, Qt::LeftButton); }),
                  c.Said());
        EXPECT_EQ(opened, c.again ? QStringList{QStringLiteral("man15600.jpg")} : QStringList());
        // The link must be free again after each failure, or the next request would be turned away
        // as busy.
        EXPECT_FALSE(FQivP->busy);
    }
    SetShellOpener(previous);
}

// An un-allocation that got no reply, one too large, or one not sent (the
// link busy) says why; the manifest stays allocated and the buttons work.
TEST_F(ManifestHistoryServerTest, AnUnallocationThatFailedAsAWholeSaysWhy)
{
    // The demo's signed run of today, allocated to driver 4 (as another test
    // may have left it un-allocated).
    const QString number = QStringLiteral("1720");
    // Set directly in the server's table before the window loads the day, so the run has a driver
    // whatever was done to it earlier.
    server->query(QStringLiteral("UPDATE manifests SET driver = 4 WHERE number = 1720"));
    TFManifestHistory w;
    w.show();
    QTest::mouseClick(w.btnLoad, Qt::LeftButton);
    // The three ways in which a request fails as a whole: the connection is closed before a reply,
    // the reply announces a length of 2^40 bytes, and the link is in use so that nothing is sent.
    // None of them has a reply with a reason, so the window has to supply the words.
    const struct {
        const char *control; // empty: the link busy
        const char *reason;
    } cases[] = {
        {"<close module=\"despatch\" when=\"before\"/>", "no reply from the server"},
        {"<raw module=\"despatch\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>", "the reply is too large"},
        {"", "the link to the server is busy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*c.control ? c.control : "busy link");
        // Found and clicked afresh in each turn, since the un-allocation works on the manifest
        // that is chosen at the time.
        const int row = RowOf(w.manList, number);
        ASSERT_GE(row, 0);
        ClickRow(w.manList, row);
        ASSERT_TRUE(w.btnUnallocate->isEnabled());
        if (*c.control) {
            ASSERT_TRUE(server->control(QLatin1String(c.control)));
        }
        server->clearRequests();
        ScriptedMessageAnswerer answers({MsgResult::Yes});
        // The busy link is played by setting the flag by hand, for the click only. It is taken
        // back at once, because the next turn's requests need the link.
        FQivP->busy = !*c.control;
        QTest::mouseClick(w.btnUnallocate, Qt::LeftButton);
        FQivP->busy = false;
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to deallocate a manifest\r\n") + QLatin1String(c.reason));
        // In the first two cases the request did reach the server, and only its reply was lost or
        // refused; with the link busy it must not have left at all.
        EXPECT_EQ(Sent(QStringLiteral("deallocateManifest")), *c.control ? 1 : 0);
        // Asks the server itself, since a window that had merely failed to refresh would show the
        // driver either way.
        EXPECT_EQ(server->query(QStringLiteral("SELECT driver FROM manifests WHERE number = %1").arg(number)).value(0).value(0),
                  QStringLiteral("4"));
        EXPECT_FALSE(w.manList->item(RowOf(w.manList, number), 4)->text().isEmpty());
        EXPECT_TRUE(w.btnLoad->isEnabled());
        // Clears what is left of the instruction, so that it cannot meet a request of the next
        // turn.
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    ExpectReadable(&w, QStringLiteral("manifest-history-unallocation-failed"));
}

// A manifest that went to a driver shows when and by whom, whichever way it
// was made: the week's earlier runs of driver 8 (the calendar stepped back a
// day at a time with the arrow key) and a driver's allocated work made into
// a manifest today.
TEST_F(ManifestHistoryServerTest, RunsGivenToADriverShowWhenAndByWhom)
{
    // Makes the manifest by a request of the test's own, with the driver given in the same step.
    // This is the other way for a run to get its driver, beside allocating one that already
    // exists.
    TDCRequest made("manifest", QStringLiteral("newAllocatedManifest"));
    made.Add("user", OperatorName)
        .Add("date", DayNumber(Today()))
        .Add("company", "0")
        .Add("description", "Driver 5 allocated work")
        .Add("driver", 5);
    ASSERT_TRUE(made.Send());
    // The server picks the number, so it is read from the reply and later used to find the row.
    // The check for more than zero stops the test when the reply held none.
    const int number = GetAttrInt(made.Section("manifest").first_child(), "manifestno");
    ASSERT_GT(number, 0);

    TFManifestHistory w;
    w.show();
    QTest::mouseClick(w.btnLoad, Qt::LeftButton);
    const int row = RowOf(w.manList, QString::number(number));
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.manList->item(row, 4)->text(), QStringLiteral("5"));
    EXPECT_FALSE(w.manList->item(row, 2)->text().isEmpty());
    // The name shown is the user sent in the request above, while the demo site's own runs below
    // were allocated by sarah.
    EXPECT_EQ(w.manList->item(row, 3)->text(), OperatorName);

    int withDriver = 0;
    for (int back = 1; back <= 6; ++back) {
        w.calendar->setFocus();
        // The key is sent to whichever widget holds the focus, because the calendar passes it on
        // to its inner view; a key sent to the calendar itself would not be the despatcher's way
        // of moving. Each press goes back one day, so back = 3 stands at three days ago.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        ASSERT_EQ(w.calendar->selectedDate(), QDate::currentDate().addDays(-back));
        QTest::mouseClick(w.btnLoad, Qt::LeftButton);
        for (int r = 0; r < w.manList->rowCount(); ++r) {
            // Runs without a driver, and rows that hold no manifest, have nothing to show for when
            // and by whom and are not counted.
            if (!w.manList->item(r, 4) || w.manList->item(r, 4)->text().isEmpty())
                continue;
            ++withDriver;
            EXPECT_TRUE(w.manList->item(r, 2)->text().contains(QStringLiteral("7:40"))) << back;
            EXPECT_EQ(w.manList->item(r, 3)->text(), QStringLiteral("sarah")) << back;
        }
    }
    EXPECT_EQ(withDriver, 4); // yesterday's billed run and three week runs
    ExpectReadable(&w, QStringLiteral("manifest-history-week"));
}

// Opened from the menu the window comes up centred on the main window, and
// the next time where the despatcher left it.
TEST_F(ManifestHistoryServerTest, OpensCentredOnTheMainWindowThenWhereItWasLeft)
{
    ASSERT_TRUE(ScreenServices.onShowManifestHistory);
    QPoint left;
    {
        // Set up before the window is asked for: the window is modal, so the steps in the function
        // have to be waiting when it opens, and the Escape at their end is what lets the call
        // below return.
        DialogRun<TFManifestHistory> run([&](TFManifestHistory &w) {
            const QPoint offset = w.geometry().center() - window->geometry().center();
            EXPECT_LE(std::abs(offset.x()), 4);
            EXPECT_LE(std::abs(offset.y()), 24) << "within a title bar";
            // Moved well off the centre, so that the second opening cannot match by being centred
            // once more.
            left = w.pos() + QPoint(-70, 45);
            w.move(left);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        ScreenServices.onShowManifestHistory();
    }
    {
        DialogRun<TFManifestHistory> run([&](TFManifestHistory &w) {
            // Must be the very position it was left at, with no allowance, unlike the centring
            // above.
            EXPECT_EQ(w.pos(), left);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        ScreenServices.onShowManifestHistory();
    }
}

// A list of manifests the server does not give is said with the reason, in
// both windows; the rows read before stay as they were.
TEST_F(ManifestHistoryServerTest, ListsNotReadAreSaidAndTheRowsReadBeforeStay)
{
    TFManifestHistory history;
    history.show();
    TFManifestBilling billing;
    billing.show();
    QTest::mouseClick(history.btnLoad, Qt::LeftButton);
    QTest::mouseClick(billing.btnRefresh, Qt::LeftButton);
    // Takes the first column as the mark of each row. A cell without an item gives an empty text,
    // so the number of rows is compared along with their contents.
    const auto rows = [](QTableWidget *t) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << (t->item(r, 0) ? t->item(r, 0)->text() : QString());
        return out;
    };
    const QStringList historyRows = rows(history.manList), billingRows = rows(billing.manList);
    // Both lists must have been filled first; rows that stay as they were would prove little if
    // there had been none.
    ASSERT_GE(historyRows.size(), 2);
    ASSERT_GE(billingRows.size(), 1);
    // The reason follows the words "Failed to download Manifests" directly, so each one brings its
    // own separator: a blank for what the server said, a line break for a request that failed as a
    // whole.
    struct Case { const char *control, *reason; };
    const Case cases[] = {
        {"<refuse module=\"despatch\" element=\"manifest\" status=\"LOCKED\" reason=\"List locked\"/>", " List locked"},
        {"<refuse module=\"despatch\" element=\"manifest\" status=\"FAILED\" reason=\"List locked\"/>", " List locked"},
        {"<refuse module=\"despatch\" element=\"manifest\" form=\"nosection\"/>",
         " the server's reply has no \"manifest\" section"},
        // A request that failed as a whole says why on a line of its own.
        {"<close module=\"despatch\" when=\"before\"/>", "\r\nno reply from the server"},
        {"<raw module=\"despatch\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>",
         "\r\nthe reply is too large"},
        {"", "\r\nthe link to the server is busy"}, // nothing sent: the link waits for another request
    };
    // Each of the six cases is tried on both windows, twelve turns in all, with the two windows
    // open side by side and still showing the rows read at the start.
    for (const Case &c : cases)
        for (const bool isHistory : {true, false}) {
            SCOPED_TRACE(std::string(*c.control ? c.control : "busy link") + (isHistory ? " history" : " billing"));
            ScriptedMessageAnswerer answers;
            if (*c.control) {
                ASSERT_TRUE(server->control(QLatin1String(c.control)));
            }
            server->clearRequests();
            FQivP->busy = !*c.control;
            QTest::mouseClick(isHistory ? history.btnLoad : billing.btnRefresh, Qt::LeftButton);
            FQivP->busy = false;
            if (!*c.control) {
                // A busy link must stop the request before it leaves, which only the server's log
                // can show; the message alone would look the same.
                EXPECT_EQ(Sent(QStringLiteral("listManifest")), 0);
            }
            EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to download Manifests") + QLatin1String(c.reason)});
            EXPECT_EQ(rows(isHistory ? history.manList : billing.manList), isHistory ? historyRows : billingRows);
            // A load that failed must leave its button working, as the next turn presses it again.
            EXPECT_TRUE(isHistory ? history.btnLoad->isEnabled() : billing.btnRefresh->isEnabled());
            ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
        }
}

// Covers the billing window: the range it asks for by itself, a docket window that gives nothing
// and one that gives a docket, and the list again without the un-billed filter. Run 1721 is still
// to be billed, while 1722 already has a docket.
TEST_F(ManifestHistoryServerTest, BillingListsTheRangeAndADocketWindowThatMakesNone)
{
    TFManifestBilling w;
    w.show();
    server->clearRequests();
    QTest::mouseClick(w.btnRefresh, Qt::LeftButton);
    const QString range = LastSent(QStringLiteral("listManifestRange"));
    // Untouched, the range runs from seven days ago up to today, and the filter for un-billed runs
    // is on.
    EXPECT_TRUE(range.contains(QStringLiteral("manifestStartDate=\"%1\"").arg(DayNumber(Today() - 7))));
    EXPECT_TRUE(range.contains(QStringLiteral("manifestFinishDate=\"%1\"").arg(DayNumber(Today()))));
    EXPECT_TRUE(range.contains(QStringLiteral("manifestUnbilled=\"true\"")));
    EXPECT_LT(RowOf(w.manList, QStringLiteral("1722")), 0) << "the billed run is left out";
    const int open = RowOf(w.manList, QStringLiteral("1721"));
    ASSERT_GE(open, 0);

    ClickRow(w.manList, open);
    EXPECT_EQ(w.lblManifest->text(), QStringLiteral("1721"));
    EXPECT_TRUE(w.btnCreateDocket->isEnabled());
    // Unfilled, the docket window acts as Cancel: the row keeps no docket.
    ManifestDocketEntry() = nullptr;
    QTest::mouseClick(w.btnCreateDocket, Qt::LeftButton);
    EXPECT_TRUE(w.btnCreateDocket->isEnabled());
    EXPECT_TRUE(w.manList->item(open, 6)->text().isEmpty());
    // A docket made updates the row in place.
    ManifestDocketEntry() = [](const tman &m, int &doc, double &day) {
        EXPECT_EQ(m.manno, 1721);
        doc = 99001;
        day = Today();
        return true;
    };
    QTest::mouseClick(w.btnCreateDocket, Qt::LeftButton);
    ManifestDocketEntry() = nullptr;
    EXPECT_EQ(w.manList->item(open, 6)->text(), QStringLiteral("99001"));
    // The billing operator's name is cut to 20 characters in the row, so a longer name would
    // appear shortened.
    EXPECT_EQ(w.manList->item(open, 8)->text(), OperatorName.left(20));
    // A manifest that has its docket cannot be given a second one. The same row index still
    // serves, because the row was changed in place and the list was not loaded again.
    EXPECT_FALSE(w.btnCreateDocket->isEnabled());
    ExpectReadable(&w, QStringLiteral("manifest-billing"));

    QTest::mouseClick(w.chkUnbilled, Qt::LeftButton);
    server->clearRequests();
    QTest::mouseClick(w.btnRefresh, Qt::LeftButton);
    // With the filter off the attribute is left out altogether; it is not sent as "false".
    EXPECT_FALSE(LastSent(QStringLiteral("listManifestRange")).contains(QStringLiteral("manifestUnbilled")));
    // Run 1722, missing from the filtered list above, now appears with its docket number, and
    // choosing it does not offer to make another.
    const int billed = RowOf(w.manList, QStringLiteral("1722"));
    ASSERT_GE(billed, 0);
    EXPECT_EQ(w.manList->item(billed, 6)->text(), QStringLiteral("88001"));
    ClickRow(w.manList, billed);
    EXPECT_FALSE(w.btnCreateDocket->isEnabled());
}

} // namespace

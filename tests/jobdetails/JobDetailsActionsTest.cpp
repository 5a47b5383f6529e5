// End to end: the job details frame's actions against the test server's demo
// site: depot boxes, toll authorisation, barcode look-up, assets, the contact
// marks, delays, ETDs, cancel and give back, uploads, drops, attachments, the
// PDF document, label printers and the manual e-mail.
#include "Readability.h"
#include "JobDetailsFixture.h"
#include "JobFetch.h"
#include "ModalDialogRun.h"
#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MailHandOff.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "commands/ScreenServices.h"
#include "screens/jobsearch/TFJobSearch.h"
#include "screens/jobstatus/JobStatusEntries.h"
#include "screens/jobstatus/TFEventCodeEntry.h"
#include "screens/jobstatus/TFSetATL.h"
#include "screens/jobtimes/TFSetJobETD.h"
#include "screens/messaging/MessagingScreens.h"

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Puts "//" before the element, so it is found at whatever depth it stands, and a path such as
// "notes/notes" picks the inner of two elements of the same name. A missing attribute comes back
// as "<absent>", which keeps it apart from one that is there but empty: the upload test relies on
// that for the flags that must not be sent.
QString Attr(const QString &text, const QString &element, const char *name)
{
    return RequestAttr(text, QStringLiteral("//") + element, QString::fromLatin1(name), QStringLiteral("<absent>"));
}

// The preferences, lists and dialog hooks these tests set are globals that outlive one test, so
// whatever a test changes has to be put back in TearDown or it leaks into the next one. The demo
// jobs are named by number and today's day, and the server's request log is the main witness of
// what an action did.
class JobDetailsActionsTest : public JobDetailsServerTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function only ends that function, so it is checked for
        // here; without the check the set-up would go on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(JobDetailsServerTest::SetUp());
        PrefNoPreDisplay = true;
    }
    void TearDown() override
    {
        // The frame goes first, while the hooks it may call and the server are still there. The
        // hooks are then cleared because many hold lambdas that captured a test's locals by
        // reference, and those locals are gone by the time TearDown runs.
        CloseFrame();
        ScreenServices.clear();
        CommandServices.clear();
        // Put back here and not only at the end of each test, because a failed ASSERT leaves the
        // test body early and would skip its own resets.
        PrefNoPreDisplay = false;
        PrefForceDropBox = false;
        PrefEnableEventCodes = false;
        PrefAutoQueryOnDelay = false;
        PrefConfirmJobCancel = false;
        PrefNoModifyRemoteJobs = false;
        AutoBoxSelection = false;
        PdfDocument.clear();
        JobDetailsServerTest::TearDown();
    }
    // Loads a job of today into the frame and checks that it is the one now held. Its ASSERTs end
    // only this method: a test that must not go on after a failed load wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Show(int book)
    {
        frame->ShowJob(book, ServerTodayDayNumber(), 0, QString(), nullptr, true, false, true, false);
        ASSERT_EQ(frame->currentBook, book);
        ASSERT_TRUE(frame->myJob);
        // Loading the job sends requests of its own. They are dropped from the log so that the
        // counts a test makes afterwards cover its action alone, such as exactly one "despatch"
        // request after one click.
        server->clearRequests();
    }
    // Today's first job no driver has, shown with the strip of buttons open
    // ("Mod Buttons", as on the demo workstation); its number in book.
    void ShowAJobWithNoDriver(int &book)
    {
        // Zeroed first, so that a list without a match still leaves 0 and the check below the loop
        // fails with its own message instead of a stale number being shown.
        book = 0;
        // Takes the first row in list order that is of today, has no driver (zero or less) and has
        // time_a still at 0. Null entries in the list are skipped.
        for (const auto &r : JobListHandler->_activeJobList)
            if (r && r->bday == ServerTodayDayNumber() && r->drno <= 0 && r->time_a == 0) {
                book = r->book;
                break;
            }
        ASSERT_GT(book, 0) << "no job without a driver today";
        ASSERT_NO_FATAL_FAILURE(Show(book));
        frame->OptionModButtons->setChecked(true);
        // Lets the strip of buttons lay itself out after the option is ticked; the visibility
        // check below reads the result of that.
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame->eventCodeBtn->isVisible());
    }
    // The requests logged for one module since the log was last cleared, in the order they came,
    // so index 0 is the first one the action sent.
    QList<TestServer::Logged> Sent(const QString &module) { return server->requests(module); }
    // Gives the first cell of the first row as text. No row and an empty cell both come back as an
    // empty string, so a test that must tell them apart asks for something that is never empty,
    // such as a LIKE, which yields "1" or "0".
    QString Db(const QString &sql)
    {
        const auto rows = server->query(sql);
        return rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0];
    }
};

} // namespace

// The three cases run against one server and build on each other: the second puts 1003 into a box
// and the third takes it out again, which is what the waits at the end look for. Changing their
// order changes the state each one starts from.
TEST_F(JobDetailsActionsTest, BoxMenuFollowsTheBoxStateAndSendsTheRightCommand)
{
    // The cases expect a menu entry for items 0 to 2 and click item 1, so the site must have at
    // least three boxes.
    ASSERT_GE(BoxNames.size(), 3);
    struct Case {
        int book;
        const char *box;     // forced box state ("" as loaded)
        int click;
        QList<bool> enabled; // items 0..2, then "Remove From Hub"
        const char *command;
    };
    // Job 1010 already stands in box 0, so its item 0 is disabled and a click on 1 moves it from 0
    // to 1. Job 1003 is in no box: all boxes are open to it and there is nothing to remove. With
    // "P" forced on, only the removal is left, and that is asked for with 99 instead of a box
    // index.
    const Case cases[] = {
        {1010, "", 1, {false, true, true, true}, "movebox"},  // in box 0 ("B")
        {1003, "", 1, {true, true, true, false}, "box"},      // in no box
        {1003, "P", 99, {false, false, false, true}, "unbox"}, // marked only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.book);
        Show(c.book);
        // Changes only the frame's own copy of the job, after loading; the server's record is
        // untouched. An empty string leaves the state as it was loaded.
        if (*c.box)
            frame->myJob->box = QString::fromLatin1(c.box);
        frame->HubMenuPopup();
        const QList<QAction *> actions = frame->HubMenu->actions();
        QList<bool> enabled;
        // Separators are actions too, and are left out so that the list lines up with the four
        // expected entries.
        for (QAction *a : actions)
            if (!a->isSeparator())
                enabled << a->isEnabled();
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(actions.last()->text(), QStringLiteral("Remove From Hub"));
        EXPECT_EQ(actions.last()->objectName(), QStringLiteral("removehub"));
        // One case is enough for the pictures and the readability check. The menu is opened for
        // real here, and hidden again before the click is made below.
        if (c.book == 1010) {
            // the strip of job buttons and the box menu as the despatcher sees them
            frame->OptionModButtons->setChecked(true);
            QTest::qWait(100);
            frame->HubSelectClick();
            ASSERT_TRUE(WaitFor([&] { return frame->HubMenu->isVisible(); }, 3000));
            EXPECT_TRUE(frame->HubMenu->grab().save(QStringLiteral(GRAB_DIR "/jobdetails-boxmenu.png")));
            EXPECT_TRUE(host->grab().save(QStringLiteral(GRAB_DIR "/jobdetails-actions.png")));
            ExpectReadable(host.get(), QStringLiteral("jobdetails_actions"));
            frame->HubMenu->hide();
        }
        // Calls the handler with the index directly instead of triggering the action, so the
        // command sent depends on the job's state and the index alone.
        frame->HubMenuClick(c.click);
        const auto sent = Sent(QStringLiteral("despatch"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "command"), QString::fromLatin1(c.command));
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "bday"), DateToAttr(ServerToday()));
        // A move names the box left and the box entered ("boxno" 0, "newboxno" 1), while a first
        // boxing names its target in "boxno" itself. For "unbox" only the length of the time is
        // checked, 12 characters, since its value depends on the clock.
        if (QLatin1String(c.command) == QLatin1String("movebox")) {
            EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "boxno"), QStringLiteral("0"));
            EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "newboxno"), QStringLiteral("1"));
        } else if (QLatin1String(c.command) == QLatin1String("box")) {
            EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "boxno"), QStringLiteral("1"));
        } else {
            EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "time").length(), 12);
        }
    }
    // The server moved the jobs: 1010 to box 1, 1003 boxed and then out again.
    ASSERT_TRUE(WaitFor([&] {
        // The row is looked up afresh on each poll instead of being held between polls, and a null
        // result only counts as not there yet.
        TListJob *r = JobListHandler->GetJob(1010, ServerTodayDayNumber());
        return r && r->boxno == 1;
    }));
    ASSERT_TRUE(WaitFor([&] {
        TListJob *r = JobListHandler->GetJob(1003, ServerTodayDayNumber());
        return r && QString(r->boxstat).isEmpty();
    }));
}

// Each scripted refusal is used up by one matching request. The first two clicks on box 2 meet one
// each, and the third, sent without any, gets the server's own answer and goes through to the
// second command.
TEST_F(JobDetailsActionsTest, ForceDropBoxCompletesAndAutoboxRefusalIsTold)
{
    PrefForceDropBox = true;
    Show(1003);
    {
        // A reply without the box's answer refuses nothing, and nothing more
        // is done: nothing said, the job not completed.
        ScriptedMessageAnswerer quiet;
        quiet.fallback = MsgResult::Ok;
        // The answer comes back without its job section. That is taken neither as a refusal nor as
        // a success: no message is shown, and the "complete" that would follow an accepted box is
        // not sent, which is why just one request is expected.
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"box\" form=\"nosection\"/>"));
        frame->HubMenuClick(2);
        EXPECT_EQ(quiet.texts(), QStringList{});
        const auto alone = Sent(QStringLiteral("despatch"));
        ASSERT_EQ(alone.size(), 1);
        EXPECT_EQ(Attr(alone[0].text, QStringLiteral("job"), "command"), QStringLiteral("box"));
        // An answer without STATUS is not the "SUCCESS" the box reads.
        quiet.clear();
        // Without this the "box" request of the step before would still be in the log and the
        // count of one below would come out as two.
        server->clearRequests();
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"box\" form=\"nostatus\"/>"));
        frame->HubMenuClick(2);
        EXPECT_EQ(quiet.texts(),
                  QStringList{QStringLiteral("Failed to Mark Hub Job\r\nthe server's reply to \"job\" gave no status")});
        EXPECT_EQ(Sent(QStringLiteral("despatch")).size(), 1);
        server->clearRequests();
    }
    // Now the box is accepted, and with PrefForceDropBox on the same click sends a second command,
    // "complete", for the same job. The order in the log matters: the box comes first.
    frame->HubMenuClick(2);
    const auto sent = Sent(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(Attr(sent[1].text, QStringLiteral("job"), "command"), QStringLiteral("complete"));
    EXPECT_EQ(Attr(sent[1].text, QStringLiteral("job"), "book"), QStringLiteral("1003"));

    // With this on, the hub button asks the server for a box by itself ("autobox") and opens no
    // menu, so a refusal has to reach the user as a message and the menu must still be hidden
    // afterwards.
    AutoBoxSelection = true;
    Show(1001);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"autobox\" reason=\"no box\"/>"));
    frame->HubSelect->click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to Mark Hub Job\r\nno box")});
    EXPECT_FALSE(frame->HubMenu->isVisible());
    // accepted: a box for its delivery area
    answers.clear();
    frame->HubSelectClick();
    EXPECT_TRUE(answers.texts().isEmpty());
    // Reads the stored booking itself and not the frame. The LIKE wildcards survive arg() because
    // no digit follows them; only "%1" is replaced.
    EXPECT_EQ(Db(QStringLiteral("SELECT xml LIKE '%box=\"B\"%' FROM bookings WHERE book=1001 AND bday=%1").arg(ServerTodayDayNumber())),
              QStringLiteral("1"));
}

// Checks two separate effects of one button: the note kept with the job and the message sent to
// the driver's device. Which of the two is sent depends on the driver, on the code typed and on
// the answers given, so each case states both counts.
TEST_F(JobDetailsActionsTest, TollAuthorisationCases)
{
    struct Case {
        const char *name;
        int book;
        bool loggedOff;
        QList<MsgResult> answers;
        // With no value nothing is queued for the input box, which fits a case where the question
        // before it is declined. A value of blanks only is different: the box is answered, but
        // with nothing usable.
        std::optional<QString> code;
        const char *refuse; // zenkmobile refusal
        int notes;          // notes sent
        int messages;       // device messages sent
        QStringList texts;
    };
    const QString question = QStringLiteral("Driver not currently logged on, Toll authorisation message will not be sent "
                                            "to the device. Are you sure you want to add a toll authorisation?");
    // A logged-off driver costs a question, and on Yes gives the note without a message (1, 0).
    // Three blanks give neither. A device that refuses still leaves both requests in the log (1,
    // 1): the note is not held back by the failed message, and the text shown carries the server's
    // reason.
    const Case cases[] = {
        {"no driver, declined", 1002, false, {MsgResult::No}, std::nullopt, nullptr, 0, 0,
         {QStringLiteral("Job not allocated to a driver, Driver message will not be sent to the device.")}},
        {"logged off", 1003, true, {MsgResult::Yes}, QStringLiteral("T-99"), nullptr, 1, 0, {question}},
        {"blank answer", 1003, false, {}, QStringLiteral("   "), nullptr, 0, 0, {}},
        {"sent", 1003, false, {MsgResult::Ok}, QStringLiteral(" T-42 "), nullptr, 1, 1,
         {QStringLiteral("Toll authorisation sent to drivers device")}},
        {"refused", 1003, false, {MsgResult::Ok}, QStringLiteral("T-43"), "device offline", 1, 1,
         {QStringLiteral("Message could not be sent to the driver\r\ndevice offline")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.book);
        // Driver 12 is the one the message for job 1003 is addressed to. The logged-on state is
        // written straight into the shared driver list: 4 stands for a driver who is not logged on
        // here, and 1 for one who is.
        TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(12) : nullptr;
        ASSERT_NE(d, nullptr);
        d->drloggedon = c.loggedOff ? 4 : 1;
        ScriptedMessageAnswerer answers;
        for (MsgResult r : c.answers)
            answers.push(r);
        ScriptedInputAnswerer input;
        if (c.code)
            input.push(c.code);
        if (c.refuse)
            server->control(QStringLiteral("<refuse module=\"zenkmobile\" element=\"sendmessage\" reason=\"%1\"/>")
                                .arg(QString::fromLatin1(c.refuse)));
        frame->TollAuthBtnClick();
        EXPECT_EQ(answers.texts(), c.texts);
        const auto notes = Sent(QStringLiteral("notes"));
        EXPECT_EQ(notes.size(), c.notes);
        if (!notes.isEmpty()) {
            EXPECT_EQ(Attr(notes[0].text, QStringLiteral("notes/notes"), "code"), QStringLiteral("TOL"));
            EXPECT_TRUE(Attr(notes[0].text, QStringLiteral("notes/notes"), "note").startsWith(QStringLiteral("Toll Code: ")));
            // The input box was shown only if the case has a code, so its first request may be
            // read only then.
            if (c.code) {
                EXPECT_EQ(input.requests().at(0).caption, QStringLiteral("Job %1: Toll Authorisation").arg(c.book));
                EXPECT_EQ(input.requests().at(0).prompt, QStringLiteral("Toll Authorisation Code: "));
            }
        }
        const auto msgs = Sent(QStringLiteral("zenkmobile"));
        EXPECT_EQ(msgs.size(), c.messages);
        if (!msgs.isEmpty()) {
            EXPECT_EQ(Attr(msgs[0].text, QStringLiteral("sendmessage"), "driver"), QStringLiteral("12"));
            // The code goes into the text as it was typed and only the whole message is trimmed.
            // For " T-42 " this gives "is:" followed by two spaces and "T-42": the blank in front
            // stays and the one behind goes.
            EXPECT_EQ(Attr(msgs[0].text, QStringLiteral("sendmessage"), "message"),
                      (QStringLiteral("Job 1003, Toll authorisation for this trip is: ") + *c.code).trimmed());
        }
        // The driver record belongs to the shared list and would stay logged off for whatever uses
        // driver 12 next.
        d->drloggedon = 1;
    }
}

// The row in the list must follow the server's answer: it goes when the removal is accepted, and
// stays, with a message, when the connection ends without a reply.
TEST_F(JobDetailsActionsTest, AssetRemovedOnSuccessAndKeptWithoutReply)
{
    frame->ShowJob(1004, ServerTodayDayNumber(), 0, QString(), nullptr, true, false, true, false);
    ASSERT_EQ(frame->currentBook, 1004);
    // Walks the whole tree, nested rows included, and compares the id kept in the first column's
    // user data. It gives null when no row has the id, which is how the test sees that a row is
    // gone, so the search is made again each time instead of keeping the pointer.
    auto findAsset = [&](int id) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(frame->ListView2); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id)
                return *it;
        return nullptr;
    };
    ASSERT_NE(findAsset(11), nullptr);
    // No asset is selected yet, so there is nothing to remove and the button must be off; choosing
    // a row turns it on.
    EXPECT_FALSE(frame->SpeedButton4->isEnabled());
    frame->ListView2->setCurrentItem(findAsset(11));
    EXPECT_TRUE(frame->SpeedButton4->isEnabled());
    server->clearRequests();
    frame->SpeedButton4Click();
    const auto sent = Sent(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("asset"), "command"), QStringLiteral("remove"));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("asset"), "bday"), QString::number(ServerTodayDayNumber()));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("asset"), "asset"), QStringLiteral("11"));
    EXPECT_EQ(findAsset(11), nullptr);

    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    frame->ListView2->setCurrentItem(findAsset(13));
    // Ends the connection without an answer, so the frame cannot know whether the asset was
    // removed; keeping asset 13 in the list is the expected outcome.
    server->control(QStringLiteral("<close module=\"despatch\"/>"));
    frame->SpeedButton4Click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to remove the asset\r\nno reply from the server")});
    EXPECT_NE(findAsset(13), nullptr);
}

// A search counts as a hit only when the status says success and the item in the answer is the
// barcode asked for. A hit moves the frame to the job found; a miss leaves the job shown alone.
TEST_F(JobDetailsActionsTest, BarcodeSearch)
{
    Show(1001);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // empty
    frame->barcodeSearchbtnClick();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Please enter a barcode before searching.")});
    // found by the server
    answers.clear();
    // Job 1001 is shown, and the barcode belongs to 1015, so the change of currentBook proves that
    // the frame followed the answer.
    frame->barcodeSearch->setText(QStringLiteral("BLU1015B"));
    frame->barcodeSearchbtnClick();
    EXPECT_TRUE(answers.texts().isEmpty());
    EXPECT_EQ(frame->currentBook, 1015);
    // "SUCCESS" in capitals counts
    Show(1001);
    // Stands in for the server's own answer. Besides the capitals in the status, the item comes
    // back as "blu1015a" for a typed "BLU1015A", so the two are compared without regard to case.
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><track status=\"SUCCESS\" item=\"blu1015a\" "
                                   "book=\"1015\" bday=\"%1\"/></qiv></reply>")
                        .arg(ServerTodayDayNumber()));
    frame->barcodeSearch->setText(QStringLiteral("BLU1015A"));
    frame->barcodeSearchbtnClick();
    EXPECT_EQ(frame->currentBook, 1015);
    // another item is not found
    Show(1001);
    // The search box still holds BLU1015A from the step before. The answer reports success but
    // names another item, so it is treated as not found, the message quotes what was typed, and
    // 1001 stays on the page.
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><track status=\"success\" item=\"OTHER\" "
                                   "book=\"1015\" bday=\"%1\"/></qiv></reply>")
                        .arg(ServerTodayDayNumber()));
    frame->barcodeSearchbtnClick();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to find a job with barcode: BLU1015A")});
    EXPECT_EQ(frame->currentBook, 1001);
}

// The letters in currentMask decide what a click sends: "setmask" if the button's letter is
// missing, "clearmask" if it is there. The local mask changes only after the server has accepted.
TEST_F(JobDetailsActionsTest, MarksToggleOnlyWhenTheServerTookThem)
{
    Show(1003);
    // Starts from no marks whatever the demo job was loaded with; otherwise the first click could
    // clear a mark instead of setting it.
    frame->currentMask.clear();
    frame->CustomerBtnClick();
    EXPECT_EQ(frame->currentMask, QStringLiteral("c"));
    // Read between the two clicks, since the second one takes the mark off again.
    EXPECT_EQ(Db(QStringLiteral("SELECT xml LIKE '%flags=\"%c%' FROM bookings WHERE book=1003 AND bday=%1").arg(ServerTodayDayNumber())),
              QStringLiteral("1"));
    frame->CustomerBtnClick();
    EXPECT_EQ(frame->currentMask, QString());
    const auto sent = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<setmask")));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("<clearmask")));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("setmask"), "command"), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("setmask"), "bday"), DateToAttr(ServerToday()));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("version"), "version"), QStringLiteral("1.0"));
    // a doubled letter loses one
    frame->currentMask = QStringLiteral("dd");
    frame->DriverBtnClick();
    EXPECT_EQ(frame->currentMask, QStringLiteral("d"));
    // a refusal keeps the mask and shows the server's error
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // The mask is "d" here, so the action button's own mark is not set and its click sends a
    // "setmask", the command this refusal is scripted for.
    server->control(QStringLiteral("<refuse module=\"latejobs\" element=\"setmask\" reason=\"Job is locked\"/>"));
    frame->actionBtnClick();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The contact mark of job %1 was not changed.\r\nJob is locked")
                                               .arg(frame->myJob->book)});
    EXPECT_EQ(frame->currentMask, QStringLiteral("d"));
}

// One delay can send three requests: the delay itself, a note about it and a query. The steps
// below refuse them one at a time to show which failure stops the rest: a refused delay stops both
// others, while a refused note or query leaves what was already done.
TEST_F(JobDetailsActionsTest, DelayEndToEnd)
{
    // Makes the delay raise a query as well; without it no "despatch" request would be expected
    // here.
    PrefAutoQueryOnDelay = true;
    frame->OptionNotes->setChecked(true);
    Show(1003);
    // Stands in for the delay dialog and answers at once with 25 minutes and a reason. It stays
    // registered, so each later click on the button in this test asks for the same delay again.
    ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
        minutes = 25;
        reason = QStringLiteral("Road works");
        return true;
    };
    frame->DelayBtnClick();
    const auto late = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(Attr(late[0].text, QStringLiteral("delayjob"), "bday"), DateToAttr(ServerToday()));
    EXPECT_EQ(Attr(late[0].text, QStringLiteral("delayjob"), "minutes"), QStringLiteral("25"));
    const auto notes = Sent(QStringLiteral("notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(Attr(notes[0].text, QStringLiteral("notes/notes"), "code"), QStringLiteral("DA"));
    EXPECT_EQ(Attr(notes[0].text, QStringLiteral("notes/notes"), "note"), QStringLiteral("Delay Added 25 Mins : Road works"));
    EXPECT_EQ(Attr(notes[0].text, QStringLiteral("notes/notes"), "date"), DayNumberToDateAttr(ServerTodayDayNumber()));
    const auto despatch = Sent(QStringLiteral("despatch"));
    ASSERT_EQ(despatch.size(), 1);
    // The three modules do not share a date format: "latejobs", "notes" and "despatch" are each
    // checked against a different conversion of the same day, so they cannot be merged into one
    // helper.
    EXPECT_EQ(Attr(despatch[0].text, QStringLiteral("query"), "bday"), DateToYMDAttr(ServerToday()));
    EXPECT_EQ(Attr(despatch[0].text, QStringLiteral("query"), "msg"), QStringLiteral("Delay added 25 Mins : Road works"));
    EXPECT_EQ(Attr(despatch[0].text, QStringLiteral("query"), "tooptr"), QString());
    EXPECT_EQ(Attr(despatch[0].text, QStringLiteral("query"), "raised"), QStringLiteral("2"));
    // the page was reloaded and shows the note; the server holds the delay and the query
    EXPECT_EQ(Sent(QStringLiteral("booking")).size(), 1);
    // The note is seen in the page only because OptionNotes was ticked before the job was shown.
    EXPECT_TRUE(frame->contentText().contains(QStringLiteral("Delay Added 25 Mins : Road works")));
    // the query came after the reload; the next page offers the job's queries
    frame->RefreshCurrentJob();
    EXPECT_TRUE(frame->myJob->queriesExist);
    EXPECT_FALSE(frame->btnJobQueries->isHidden());

    // no "delayjob" section, or one without STATUS: the delay reads
    // neither, so it counts as accepted and its note is written
    for (const char *reply : {"<reply module=\"latejobs\"><qiv/></reply>", "<nostatus module=\"latejobs\"/>"}) {
        SCOPED_TRACE(reply);
        server->clearRequests();
        ScriptedMessageAnswerer said;
        said.fallback = MsgResult::Ok;
        server->control(QString::fromLatin1(reply));
        frame->DelayBtnClick();
        EXPECT_EQ(said.texts(), QStringList());
        EXPECT_EQ(Sent(QStringLiteral("notes")).size(), 1);
    }

    // ERROR stops
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // An explicit refusal of the delay comes before anything else is sent, so neither the note nor
    // the query may be in the log.
    server->control(QStringLiteral("<refuse module=\"latejobs\" element=\"delayjob\" reason=\"Too late\"/>"));
    frame->DelayBtnClick();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The delay of job %1 was not set.\r\nToo late").arg(frame->myJob->book)});
    EXPECT_TRUE(Sent(QStringLiteral("notes")).isEmpty());
    EXPECT_TRUE(Sent(QStringLiteral("despatch")).isEmpty());

    // the note refused: told, and the query still goes
    server->clearRequests();
    answers.clear();
    server->control(QStringLiteral("<refuse module=\"notes\" element=\"notes\" command=\"add\" reason=\"full\"/>"));
    frame->DelayBtnClick();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to create note\r\nfull")});
    EXPECT_EQ(Sent(QStringLiteral("despatch")).size(), 1);

    // the delay's query refused: the delay and its note stand, the query
    // not raised is said with the reason (its answer's STATUS and section
    // are not read: only a refusal is one)
    for (const char *form : {"status=\"LOCKED\" reason=\"Queries closed\"", "form=\"commanderror\""}) {
        // Two ways of refusing the same query: one with a reason of its own, the other a general
        // command error without one. The text expected at the end is chosen to match.
        SCOPED_TRACE(form);
        server->clearRequests();
        answers.clear();
        const QString queries = QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = 1003");
        // The clicks before this one have already raised queries for the job, so the count is
        // compared with itself and not with a fixed number.
        const QString before = server->query(queries).value(0).value(0);
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"query\" command=\"newquery\" %1/>")
                            .arg(QLatin1String(form)));
        frame->DelayBtnClick();
        const QString reason = QString::fromLatin1(form).startsWith(QLatin1String("status"))
                                   ? QStringLiteral("Queries closed")
                                   : QStringLiteral("the server could not carry out \"query\"");
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The delay query was not raised.\r\n") + reason});
        EXPECT_EQ(Sent(QStringLiteral("latejobs")).size(), 1);
        EXPECT_EQ(Sent(QStringLiteral("notes")).size(), 1);
        EXPECT_EQ(server->query(queries).value(0).value(0), before);
    }
}

TEST_F(JobDetailsActionsTest, EtdGiveBackAndCancel)
{
    Show(1003);
    // A TDateTime counts in days, so 0.75 on top of midnight is 18:00 today.
    const TDateTime etd = ServerToday() + 0.75;
    // Hands back both the minutes and the new time. The minutes go to the server as they are
    // given, here 40, and the time goes into the text of the note; the two need not agree for this
    // test.
    ScreenServices.onGetNewETD = [etd](int, int, TQivJob *, int &minutes, QString &reason, TDateTime &newETD) {
        minutes = 40;
        reason = QStringLiteral("Customer asked");
        newETD = etd;
        return true;
    };
    frame->AdjustETDTimes1Click();
    const auto late = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(Attr(late[0].text, QStringLiteral("setetd"), "minutes"), QStringLiteral("40"));
    const auto notes = Sent(QStringLiteral("notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(Attr(notes[0].text, QStringLiteral("notes/notes"), "note"),
              QStringLiteral("ETD Changed to ") + TimeStampText(etd, true) + QStringLiteral(" : Customer asked"));
    EXPECT_FALSE(Db(QStringLiteral("SELECT xml LIKE '%etatime=%' FROM bookings WHERE book=1003 AND bday=%1").arg(ServerTodayDayNumber()))
                     .isEmpty());

    // a refusal under "setetd" counts as under "delayjob"
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        server->control(QStringLiteral("<reply module=\"latejobs\"><qiv><setetd command=\"ERROR\" error=\"No ETD for this job\"/></qiv></reply>"));
        frame->AdjustETDTimes1Click();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The ETD of job %1 was not changed.\r\nNo ETD for this job")
                                                   .arg(frame->myJob->book)});
        EXPECT_TRUE(Sent(QStringLiteral("notes")).isEmpty());
    }

    // give back answered No: nothing sent
    server->clearRequests();
    {
        // One answer is scripted and one question expected. The text is checked to name the job,
        // and the No must keep the request from being sent.
        ScriptedMessageAnswerer answers{MsgResult::No};
        frame->btnGiveBackClick();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Are you sure you want to give job 1003 back")));
        EXPECT_TRUE(Sent(QStringLiteral("despatch")).isEmpty());
    }
    // cancel declined at the command's own question: no failure box
    PrefConfirmJobCancel = true;
    // Gives a reason straight away, so that the flow gets as far as the command's own
    // confirmation, which is the question that PrefConfirmJobCancel brings up and the Cancel below
    // answers.
    ScreenServices.onGetCancelReason = [](int, int, TQivJob *, QString &reason) {
        reason = QStringLiteral("Dup");
        return true;
    };
    {
        ScriptedMessageAnswerer answers{MsgResult::Cancel};
        frame->LMDSpeedButton5Click();
        EXPECT_EQ(answers.count(), 1);
        EXPECT_TRUE(answers.texts().filter(QStringLiteral("Failed")).isEmpty());
        // After a declined cancel the button must be usable again, or the user could not try a
        // second time.
        EXPECT_TRUE(frame->LMDSpeedButton5->isEnabled());
        for (const auto &r : Sent(QStringLiteral("despatch")))
            EXPECT_FALSE(r.text.contains(QStringLiteral("cancel")));
    }
    // give back, Yes then declined at the command's question
    {
        // The answers are used in order: Yes to the frame's question, then Cancel to the one the
        // command asks. A count of two shows that both were asked.
        ScriptedMessageAnswerer answers{MsgResult::Yes, MsgResult::Cancel};
        frame->btnGiveBackClick();
        EXPECT_EQ(answers.count(), 2);
        EXPECT_TRUE(answers.texts().filter(QStringLiteral("Failed")).isEmpty());
    }
}

// An ETD set through "Adjust ETD Time" is the one asked for: the server keeps
// the job's ready time plus the minutes the console sends (to the whole
// minute: a ready time with seconds loses them in the minutes), and the job
// details page and the dialog opened again show it.
TEST_F(JobDetailsActionsTest, AnEtdSetThroughTheDialogIsTheOneKept)
{
    ScreenServices.onGetNewETD = GetNewETD;
    const int today = ServerTodayDayNumber();
    // The first eight characters are the date; with six digits of time behind them they make the
    // 14-character stamps stored in the booking.
    const QString day = DateTimeToYMDText(ServerToday()).left(8);
    // Ready at 07:15:40 today (the seconds are dropped from the minutes).
    const QString booking = QStringLiteral("(SELECT xml FROM bookings WHERE book=1003 AND bday=%1)").arg(today);
    const QString at = QStringLiteral("instr(%1, 'reqtime=\"')").arg(booking);
    // instr() gives 0 when the text is not found, and the positions worked out below would then
    // point to the wrong place in the booking.
    ASSERT_NE(Db(QStringLiteral("SELECT %1").arg(at)), QStringLiteral("0"));
    // Overwrites the value of reqtime in place. The name, "=" and the quote take 9 characters, so
    // with the match at position 100 the first 108 are kept, 14 new ones fill 109 to 122, and the
    // rest goes on from 123, the closing quote. The new value must therefore be exactly 14
    // characters long.
    auto setReady = [&](const QString &ready) {
        server->query(QStringLiteral("UPDATE bookings SET xml = substr(xml, 1, instr(xml, 'reqtime=\"') + 8) || '%1' || "
                                     "substr(xml, instr(xml, 'reqtime=\"') + 23) WHERE book=1003 AND bday=%2")
                          .arg(ready)
                          .arg(today));
    };
    // Kept before the change, so that the booking can be given its own ready time back.
    const QString ready = Db(QStringLiteral("SELECT substr(%1, %2 + 9, 14)").arg(booking, at));
    setReady(day + QStringLiteral("071540"));
    ASSERT_EQ(Db(QStringLiteral("SELECT substr(%1, %2 + 9, 14)").arg(booking, at)), day + QStringLiteral("071540"));
    // Puts the old ready time back when the test ends, and also when an ASSERT leaves it early. It
    // is declared after the things its lambda refers to, so it is destroyed before them.
    const struct Restore {
        std::function<void()> put;
        ~Restore() { put(); }
    } restore{[&] { setReady(ready); }};
    ASSERT_NO_FATAL_FAILURE(Show(1003));
    ASSERT_EQ(TimeText(frame->myJob->timeR), QStringLiteral("07:15"));
    const TDateTime asked = ServerToday() + (9 * 60 + 30) / 1440.0;
    auto setEtd = [&](const QString &time, QString *current) {
        // Has to exist before the click further down, since the dialog is modal and the click does
        // not return until it closes. What the dialog shows as the current ETD is read before
        // anything is typed.
        DialogRun<TFSetJobETD> run([&](TFSetJobETD &d) {
            *current = d.currentETDTime->text();
            QTest::keyClicks(d.newtime, time);
            QTest::keyClick(d.newtime, Qt::Key_Tab);
            QTest::keyClicks(d.Reason, QStringLiteral("Customer asked"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        frame->AdjustETDTimes1Click();
    };
    QString current;
    setEtd(QStringLiteral("0930"), &current);
    EXPECT_NE(current, QStringLiteral("09:30"));   // "NOT SET", or an ETD an earlier test set
    const auto late = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(late.size(), 1);
    // From 07:15:40 to 09:30 is 134 minutes and 20 seconds, and 134 are sent. Added to the ready
    // time they give 09:29:40, which the server must keep as 09:30:00, the time asked for.
    EXPECT_EQ(Attr(late[0].text, QStringLiteral("setetd"), "minutes"), QStringLiteral("134"));
    // On the server
    EXPECT_EQ(Db(QStringLiteral("SELECT substr(%1, instr(%1, 'etatime=\"') + 9, 14)").arg(booking)),
              day + QStringLiteral("093000"));
    // On the page, and in the dialog opened again
    ASSERT_NO_FATAL_FAILURE(Show(1003));
    // (the ETD row, plain or "delayed to" under a delay an earlier test set)
    const QRegularExpression etdRow(QStringLiteral("<B>ETD:[^\n]*?</TD><TD>") + QRegularExpression::escape(JobTimeText(asked))
                                    + QStringLiteral("(<|$)"),
                                    QRegularExpression::MultilineOption);
    // The pattern may not run past the end of the row's line. The time is escaped so that its
    // characters are taken literally, and the multi-line option lets "$" match at the end of each
    // line of the page.
    EXPECT_TRUE(frame->contentText().contains(etdRow)) << frame->contentText().toStdString();
    // The ETD note stands right of its time, off the side of a narrow frame:
    // its cell's tool tip holds it whole.
    frame->OptionNotes->setChecked(true);
    // Shown again because the notes were switched on only after the page was built.
    ASSERT_NO_FATAL_FAILURE(Show(1003));
    const QString note = QStringLiteral("ETD Changed to ") + TimeStampText(asked, true) + QStringLiteral(" : Customer asked");
    EXPECT_TRUE(frame->contentText().contains(QStringLiteral("<TD title=\"") + note + QLatin1Char('"')))
        << frame->contentText().toStdString();
    // The second time the dialog is opened it must start from the ETD just set. The new time it
    // sends is not looked at; only the one it showed counts.
    setEtd(QStringLiteral("1000"), &current);
    EXPECT_EQ(current, QStringLiteral("09:30"));
}

TEST_F(JobDetailsActionsTest, UploadsByTypeAndSize)
{
    Show(1015);
    QTemporaryDir dir;
    // Writes a file with the given name and just that many bytes of "x". The content is never a
    // real image, so the type has to be told from the name alone.
    auto make = [&](const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(int(size), 'x'));
        return path;
    };
    struct Case {
        QString file;
        qint64 size;
        bool sent;
        int type;
        const char *flag;
        QString box;
    };
    const QString tooBig = QStringLiteral("Maximum file size is 5 meg,\r\rPlease scale the image smaller to be below this limit");
    const QString wrongType = QStringLiteral("You must select either a JPG, PDF or a GIF file");
    // The extension is read without regard to case: JPG and JPEG go as type 8, PDF as 9 and GIF as
    // 7, the GIF without any flag. The limit includes its last byte: 5,000,000 bytes are sent and
    // 5,000,001 are not.
    const Case cases[] = {
        {QStringLiteral("a.jpg"), 100, true, 8, "photo", {}},
        {QStringLiteral("B.JPEG"), 100, true, 8, "photo", {}},
        {QStringLiteral("c.Pdf"), 100, true, 9, "pdf", {}},
        {QStringLiteral("d.gif"), 100, true, 7, nullptr, {}},
        {QStringLiteral("e.txt"), 100, false, 0, nullptr, wrongType},
        {QStringLiteral("f.jpg"), 5000000, true, 8, "photo", {}},
        {QStringLiteral("g.jpg"), 5000001, false, 0, nullptr, tooBig},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        EXPECT_EQ(frame->UploadFile(make(c.file, c.size)), c.sent);
        EXPECT_EQ(answers.texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        const auto sent = Sent(QStringLiteral("addsig"));
        ASSERT_EQ(sent.size(), c.sent ? 1 : 0);
        // For a refused file the message and the empty log are all there is to check; the lines
        // below read the first request.
        if (!c.sent)
            continue;
        EXPECT_EQ(sent[0].contentType, c.type);
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("sig"), "remoteId"), QStringLiteral("1015"));
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("sig"), "remoteDay"), DateToAttr(ServerToday()));
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("sig"), "filename"), c.file);
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("sig"), "photo"),
                  c.flag && QLatin1String(c.flag) == QLatin1String("photo") ? QStringLiteral("true") : QStringLiteral("<absent>"));
        EXPECT_EQ(Attr(sent[0].text, QStringLiteral("sig"), "pdf"),
                  c.flag && QLatin1String(c.flag) == QLatin1String("pdf") ? QStringLiteral("true") : QStringLiteral("<absent>"));
        // Compares the end of the body with at most the last 100 bytes of the file, since the XML
        // stands in front of them; that keeps the 5,000,000-byte case cheap.
        EXPECT_TRUE(sent[0].body.endsWith(QByteArray(int(qMin<qint64>(c.size, 100)), 'x')));
        // This name is held by the shared FQivP object, so each upload has to leave it empty for
        // the next request that uses the object.
        EXPECT_TRUE(FQivP->globalFilename.isEmpty());
    }
    // unreadable
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    // A file that cannot be read is reported with its full path and ends in false. The refusal
    // below takes the same way out, with the server's reason added behind the path.
    EXPECT_FALSE(frame->UploadFile(missing));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to open file\r") + missing});
    // refused by the server
    answers.clear();
    server->control(QStringLiteral("<refuse module=\"addsig\" element=\"sig\" reason=\"disk full\"/>"));
    const QString a = make(QStringLiteral("h.jpg"), 10);
    EXPECT_FALSE(frame->UploadFile(a));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to send file\r") + a + QStringLiteral("\r\ndisk full")});
}

// Follows an attachment through its whole life: dropped on the frame, listed, fetched and opened,
// then deleted. The steps share one job and the row number in "before", so each relies on the list
// the step before has left.
TEST_F(JobDetailsActionsTest, DropsAttachmentsDeleteAndOpen)
{
    QTemporaryDir dir;
    auto make = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("GIF89a-bytes");
        return path;
    };
    // no job shown: nothing sent
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        // No job has been shown yet in this test, so the drop has nothing to attach to and must
        // stop before it reaches the server.
        frame->LMDFMDrop1FMDragDrop({make(QStringLiteral("x.gif"))});
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("No job selected")});
        EXPECT_TRUE(Sent(QStringLiteral("addsig")).isEmpty());
    }
    frame->OptionShowFiles->setChecked(true);
    frame->OptionNotes->setChecked(true);
    Show(1001);
    // a job booked by a remote system takes no files when the site says so
    {
        PrefNoModifyRemoteJobs = true;
        // Marks only the frame's copy of the job as remote. Both the mark and the preference are
        // taken back below, as the drops that follow use the same job.
        frame->myJob->remoteInfo = QStringLiteral("RQ1001");
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        frame->LMDFMDrop1FMDragDrop({make(QStringLiteral("r.gif"))});
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Job booked by remote system. You can not modify this job.\r"
                                                              "Contact original booking company.")});
        EXPECT_TRUE(Sent(QStringLiteral("addsig")).isEmpty());
        PrefNoModifyRemoteJobs = false;
        frame->myJob->remoteInfo = QString();
    }
    // New files are added behind the ones already listed, so this count is also the row of the
    // first file dropped next.
    const int before = frame->ListView1->count();
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        // The file of a wrong type in the middle gives one message but does not stop the batch:
        // the other two are sent. The job is loaded again once for the whole drop and not once for
        // each file.
        frame->LMDFMDrop1FMDragDrop(
            {make(QStringLiteral("one.gif")), make(QStringLiteral("two.doc")), make(QStringLiteral("three.gif"))});
        EXPECT_EQ(answers.count(), 1);
        EXPECT_EQ(Sent(QStringLiteral("addsig")).size(), 2);
        EXPECT_EQ(Sent(QStringLiteral("booking")).size(), 1);
    }
    ASSERT_EQ(frame->ListView1->count(), before + 2);
    EXPECT_EQ(frame->ListView1->item(before)->text(), QStringLiteral("one.gif"));

    // open: fetched into the folder of opened files and handed to the shell
    QStringList opened;
    // Takes the place of the desktop's opener, so that nothing is started on the machine running
    // the test. It refers to a local list and is taken out again before the test ends.
    SetShellOpener([&](const QUrl &u) {
        opened << u.toLocalFile();
        return true;
    });
    frame->ListView1->setCurrentRow(before);
    frame->ListView1DblClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(OpenedFilesFolder()));
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/one.gif")));
    EXPECT_TRUE(FQivP->globalFilename.isEmpty());
    // The fetched file must hold the very bytes that were dropped, so this covers the way to the
    // server and back.
    QFile got(opened[0]);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("GIF89a-bytes"));
    // a local copy that cannot be removed: the next free "(1)" name
    QFile::remove(opened[0]);
    // Puts a folder with something in it where the local copy would go. A non-empty folder cannot
    // be removed as a file, which forces the numbered name: "one.gif" becomes "one(1).gif".
    QDir().mkpath(opened[0] + QStringLiteral("/held"));
    EXPECT_TRUE(frame->AttachmentLocalPath(QStringLiteral("one.gif")).endsWith(QStringLiteral("/one(1).gif")));
    // names from the server never leave the folder
    EXPECT_EQ(QFileInfo(frame->AttachmentLocalPath(QStringLiteral("../../etc/passwd"))).path(), OpenedFilesFolder());
    // a file the desktop would run is saved but never opened
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        TAttachDetail evil;
        // Borrows the id of a real attachment, so that the download itself succeeds and only the
        // name decides what happens next.
        evil.sigid = frame->attachments.at(before).sigid;
        evil.filename = QStringLiteral("../launch.desktop");
        // The list widget and this list run in parallel, and a row number is the index into both.
        // An entry has to be added to, and taken from, the two together.
        frame->attachments << evil;
        frame->ListView1->addItem(evil.filename);
        frame->ListView1->setCurrentRow(frame->ListView1->count() - 1);
        opened.clear();
        frame->ListView1DblClick();
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(answers.count(), 1);
        // The "../" of the name is gone: the file is saved under its last part, inside the folder,
        // and the message ends with that path so the user can find it.
        const QString saved = OpenedFilesFolder() + QStringLiteral("/launch.desktop");
        EXPECT_TRUE(answers.last().text.endsWith(saved));
        EXPECT_TRUE(QFileInfo::exists(saved));
        frame->attachments.removeLast();
        // takeItem() hands the item over to the caller, who has to delete it.
        delete frame->ListView1->takeItem(frame->ListView1->count() - 1);
    }
    SetShellOpener({});

    // delete (Yes): sent, then the job is shown again without it
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        // The row of one.gif. Once it is deleted, three.gif is left of the two files added, so the
        // list ends at one more than "before".
        frame->ListView1->setCurrentRow(before);
        frame->ListView1KeyUp(Qt::Key_Delete);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Are you sure you want to delete this photo?")});
    }
    const auto del = Sent(QStringLiteral("despatch"));
    ASSERT_EQ(del.size(), 1);
    EXPECT_EQ(Attr(del[0].text, QStringLiteral("photo"), "command"), QStringLiteral("delete"));
    EXPECT_EQ(Attr(del[0].text, QStringLiteral("photo"), "bday"), QString::number(ServerTodayDayNumber()));
    EXPECT_EQ(Sent(QStringLiteral("booking")).size(), 1);
    EXPECT_EQ(frame->ListView1->count(), before + 1);
}

TEST_F(JobDetailsActionsTest, PdfLabelsAndManualEmail)
{
    Show(1015);
    PdfDocument = QStringList{QStringLiteral("jobpdf")};
    QStringList opened;
    SetShellOpener([&](const QUrl &u) {
        opened << u.toLocalFile();
        return true;
    });
    // Takes two requests: "despatch" answers with the name of the file made, and "qivpbinaryfiles"
    // then fetches that file. The name asked for has no folder in front, and the local copy handed
    // to the shell ends in ".pdf".
    frame->btnPrintPdfClick();
    auto sent = Sent(QStringLiteral("qivpbinaryfiles"));
    ASSERT_EQ(sent.size(), 1);
    const QString name = Attr(sent[0].text, QStringLiteral("loadfile"), "filename");
    EXPECT_TRUE(name.startsWith(QStringLiteral("job1015-")));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("loadfile"), "delete"), QStringLiteral("true"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(FQivP->globalFilename.isEmpty());
    EXPECT_TRUE(frame->btnPrintPdf->isEnabled());
    // "/tmp/" further on stays
    server->clearRequests();
    // Gives a name with "/tmp/" in the middle. It must be asked for unchanged as "x/tmp/y.pdf";
    // cutting at any "/tmp/" would ask for "y.pdf", another file.
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><pdf STATUS=\"SUCCESS\" filename=\"x/tmp/y.pdf\"/></qiv></reply>"));
    {
        // The server has no such file: the download fails, and says why.
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        frame->btnPrintPdfClick();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nno reply from the server")});
    }
    sent = Sent(QStringLiteral("qivpbinaryfiles"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("loadfile"), "filename"), QStringLiteral("x/tmp/y.pdf"));
    // refused
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        // Here the first of the two requests is refused, so the message carries the reason of that
        // refusal instead of the missing reply.
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"pdf\" reason=\"none\"/>"));
        frame->btnPrintPdfClick();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nnone")});
    }
    SetShellOpener({});

    // label printers: the chosen printer goes as the hint
    server->clearRequests();
    // The printer names are a global list that TearDown does not reset, so the old value is kept
    // and put back below.
    const QStringList printers = PrinterNames;
    PrinterNames = QStringList{QStringLiteral("Dock label"), QStringLiteral("Office label")};
    frame->LabelPrinterListPopup();
    ASSERT_EQ(frame->LabelPrinterList->actions().size(), 2);
    // The menu has one action for each printer in list order, so the second must send "Office
    // label". The name is checked in the request and again in the print queue on the server.
    frame->LabelPrinterList->actions().at(1)->trigger();
    // The title bar's buttons (and the menu of those that do not fit) name
    // each action once: the two label prints apart.
    {
        QStringList names;
        // A button counts under its tool tip, or under its text if it has none. The overflow
        // button is left out, as it stands for no action of its own.
        for (QToolButton *b : frame->Panel9->findChildren<QToolButton *>())
            if (!b->text().isEmpty() && b->objectName() != QLatin1String("MoreButtons"))
                names << (b->toolTip().isEmpty() ? b->text() : b->toolTip());
        QStringList once = names;
        once.removeDuplicates();
        EXPECT_EQ(names.size(), once.size()) << names.join(QLatin1String(", ")).toStdString();
    }
    sent = Sent(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "command"), QStringLiteral("printconnote"));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "printer"), QStringLiteral("Office label"));
    EXPECT_EQ(Attr(sent[0].text, QStringLiteral("job"), "bday"), QString::number(ServerTodayDayNumber()));
    EXPECT_EQ(Db(QStringLiteral("SELECT printer FROM printqueue WHERE book=1015")), QStringLiteral("Office label"));
    PrinterNames = printers;

    // manual e-mail: the mail program gets subject and body
    MailMessage mailed;
    // Returns 0 after copying the message. It refers to a local, so it is taken out right after
    // the click.
    SetMailHandler([&](const MailMessage &m) {
        mailed = m;
        return 0;
    });
    frame->btnManualEmailClick();
    SetMailHandler({});
    EXPECT_EQ(mailed.subject, frame->ManualEmailSubject());
    EXPECT_TRUE(mailed.recipientAddress.isEmpty());
    EXPECT_TRUE(mailed.body.startsWith(QStringLiteral("Please respond with the drivers name and mobile number.\r\n")));
    const int stops = int(frame->myJob->Stops.size());
    // The first stop is not counted in the numbering: a job with 3 stops gives "Stop 1 of 2" and
    // "Stop 2 of 2". From three stops on these lines take the place of the single "Delivery
    // Address: " line.
    ASSERT_GE(stops, 3);
    EXPECT_TRUE(mailed.body.contains(QStringLiteral("Stop 1 of %1: ").arg(stops - 1)));
    // One arg() call fills both places, as it replaces every occurrence of the same marker: with 3
    // stops it reads "Stop 2 of 2: ".
    EXPECT_TRUE(mailed.body.contains(QStringLiteral("Stop %1 of %1: ").arg(stops - 1)));
    EXPECT_FALSE(mailed.body.contains(QStringLiteral("Delivery Address: ")));
}

TEST_F(JobDetailsActionsTest, EmailBodiesForOneAndTwoStops)
{
    // Two stops: "Delivery Address: "; one stop: no vehicle and no delivery.
    Show(1001);
    QString body = frame->ManualEmailBody();
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\nDelivery Address: \r\n")));
    EXPECT_FALSE(body.contains(QStringLiteral("Stop 1 of")));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\nReference 1: ")));
    pugi::xml_document doc;
    // Works on a copy, so the document the frame was loaded from stays as it is while stops are
    // removed and a note is added.
    doc.append_copy(frame->qivp->xml.document_element());
    pugi::xml_node b = doc.document_element().child("booking");
    ASSERT_TRUE(b);
    // Asks for the first remaining stop on each round, because a removed node may not be used to
    // step on to the next one.
    while (pugi::xml_node s = b.child("stopaddress"))
        b.remove_child(s);
    pugi::xml_node note = b.append_child("note");
    note.append_attribute("code").set_value("O");
    note.append_attribute("name").set_value("sam");
    note.append_attribute("time").set_value("20240102030400");
    note.append_child(pugi::node_pcdata).set_value("Call first");
    CustomEmailMessage = QStringLiteral("Custom opening");
    // Draws the frame from the changed document without asking the server, which gives it a job
    // with one stop that the demo data need not hold.
    frame->RenderJobDetails(&doc);
    body = frame->ManualEmailBody();
    // Cleared as soon as the body is built, since it is a global that would change the opening of
    // later e-mails.
    CustomEmailMessage.clear();
    EXPECT_TRUE(body.startsWith(QStringLiteral("Custom opening\r\n")));
    EXPECT_FALSE(body.contains(QStringLiteral("Vehicle: ")));
    EXPECT_FALSE(body.contains(QStringLiteral("Delivery Address")));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\nNote - Ocreated at ")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("\r\nCall first\r\n")));
}

// The strip's "E" opens the event code dialog for the job shown, a job no
// driver has yet as any other; the code chosen is recorded on the server.
TEST_F(JobDetailsActionsTest, TheEventCodeButtonRecordsAnEventOnAJobWithNoDriver)
{
    RegisterMessagingScreens();
    // Has to be on before the job is shown: the helper below asserts that the event code button is
    // visible.
    PrefEnableEventCodes = true;
    int book = 0;
    ASSERT_NO_FATAL_FAILURE(ShowAJobWithNoDriver(book));
    ASSERT_GT(frame->eventCodeBtn->width(), 0);
    EXPECT_EQ(frame->eventCodeBtn->text(), QStringLiteral("E"));
    // The checks on the dialog stand inside the lambda and would pass unseen if the dialog never
    // came up; this flag is what catches that.
    bool opened = false;
    {
        DialogRun<TFEventCodeEntry> run([&](TFEventCodeEntry &d) {
            opened = true;
            EXPECT_EQ(d.Panel->JobNumber->text(), QString::number(book));
            d.ComboBox1->setCurrentIndex(1);   // "Pickup ": its codes, then the any-time codes
            for (int i = 0; i < d.eventCode->count(); ++i)
                if (d.eventCode->itemText(i).startsWith(QLatin1String("NOTE")))
                    d.eventCode->setCurrentIndex(i);
            // The loop leaves the selection alone when no entry starts with "NOTE", so the choice
            // is checked before the dialog is sent off.
            ASSERT_TRUE(d.eventCode->currentText().startsWith(QLatin1String("NOTE")));
            d.Memo1->setPlainText(QStringLiteral("Customer rang about the pick-up"));
            ExpectReadable(&d, QStringLiteral("event-code-from-job-details"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(frame->eventCodeBtn, Qt::LeftButton);
    }
    EXPECT_TRUE(opened);
    // Compares the whole result, so exactly one event may be recorded for the job, with the code,
    // the text typed and the trimmed operator name.
    EXPECT_EQ(server->query(QStringLiteral("SELECT code, msg, optr FROM eventcodes WHERE book=%1").arg(book)),
              (QList<QStringList>{{QStringLiteral("NOTE - General note"), QStringLiteral("Customer rang about the pick-up"),
                                   OperatorName.trimmed()}}));
}

// With Job Search open (it stays on top), the job details' "E" opens the
// event code dialog above it: the dialog stays on top while it is shown, is
// the active window and takes the keys typed (Escape closes it); Job Search
// is on top again after it. Left under Job Search (as Set Time from "T"
// was) it took the keys unseen and the console looked frozen.
TEST_F(JobDetailsActionsTest, AModalDialogFromTheJobDetailsComesUpAboveJobSearch)
{
    RegisterJobSearch();
    RegisterMessagingScreens();
    PrefEnableEventCodes = true;
    int book = 0;
    ASSERT_NO_FATAL_FAILURE(ShowAJobWithNoDriver(book));
    ScreenServices.SearchJobs();
    TFJobSearch *search = JobSearchWindow();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
    ASSERT_TRUE(search->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Job Search took the focus when it opened. The main window is made active again so that the
    // click on "E" comes from there, with Job Search still above it.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get())) << "the despatcher back in the main window's job details";
    bool opened = false;
    {
        DialogRun<TFEventCodeEntry> run([&](TFEventCodeEntry &d) {
            opened = true;
            EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            // A widget's flags and those of its native window can differ. This checks the window
            // itself, because the stacking on the screen follows that one.
            EXPECT_TRUE(d.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << "the window system is told";
            // Activation is reported by the window system some time after the dialog is shown, so
            // it is waited for and not read once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &d; })) << "active";
            d.Memo1->setFocus();
            // The keys are typed into whatever has the focus and not into the memo directly;
            // otherwise the test would pass even if the focus were in another window.
            QWidget *keys = QApplication::focusWidget();
            ASSERT_TRUE(keys && keys->window() == &d) << "the keys go to the dialog";
            QTest::keyClicks(keys, QStringLiteral("Rang"));
            EXPECT_EQ(d.Memo1->toPlainText(), QStringLiteral("Rang"));
            QTest::keyClick(keys, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible()) << "Escape closed it";
        });
        QTest::mouseClick(frame->eventCodeBtn, Qt::LeftButton);
    }
    EXPECT_TRUE(opened);
    QCoreApplication::processEvents();
    EXPECT_TRUE(search->isVisible());
    // Staying on top has to be given back to Job Search once the dialog is gone, and on the native
    // window too.
    EXPECT_TRUE(search->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << "Job Search on top again";
    search->close();
}

// A dialog the job details open stays open while the server pushes changes
// of the job (its own requests among them), and each change draws the page
// again from a new copy of the job. "Adjust Authority to Leave" ticked a stop,
// the page was drawn again, and the next tick read the job the page had
// dropped: the console ended. Each tick now names its own stop of the job.
TEST_F(JobDetailsActionsTest, AuthorityToLeaveTicksOnAfterThePageIsDrawnAgain)
{
    RegisterJobTimeAndStatusDialogs();
    ASSERT_NO_FATAL_FAILURE(Show(1016));
    ASSERT_EQ(frame->myJob->Stops.size(), 3u);
    const QString day = DateToAttr(frame->myJob->bday);
    bool opened = false;
    {
        DialogRun<TFSetATL> run([&](TFSetATL &d) {
            opened = true;
            // Kept only to be compared with the job the frame holds later. Once the page is drawn
            // again it may point to a freed job, so it is never read through.
            const TQivJob *page = frame->myJob.get();
            QTreeWidgetItem *middle = d.StopList->topLevelItem(1);
            ASSERT_TRUE(middle);
            // A click on the stop's tick box, as the despatcher ticks it.
            const QRect row = d.StopList->visualItemRect(middle);
            // Aims at the tick box itself: half its width plus 4 pixels from the left of the row
            // and halfway down. A click on the rest of the row need not change the tick.
            const QPoint box(row.left() + d.StopList->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 4,
                             row.center().y());
            // Mouse events of an item view go to its viewport, in whose coordinates the row's
            // rectangle is given.
            auto tick = [&] { QTest::mouseClick(d.StopList->viewport(), Qt::LeftButton, {}, box); };
            tick();
            ASSERT_EQ(middle->checkState(0), Qt::Checked);
            // value(0) gives an empty entry when nothing was sent, so a missing request fails the
            // comparison instead of reading past the end.
            EXPECT_EQ(RequestAttr(Sent(QStringLiteral("despatch")).value(0).text, QStringLiteral("//job"),
                                  QStringLiteral("stopid")),
                      QStringLiteral("5162"));
            // The wait runs the event loop while the dialog is still open, and the pushed change
            // is handled inside it. Only when the frame holds another job does the second tick
            // test anything.
            ASSERT_TRUE(QTest::qWaitFor([&] { return frame->myJob.get() != page; }))
                << "the tick's change is pushed and the page drawn again";
            server->clearRequests();
            tick();
            const auto sent = Sent(QStringLiteral("despatch"));
            ASSERT_EQ(sent.size(), 1);
            // The request is compared as a whole: the second click must send "clear" for the same
            // stop 5162, with the job's own number and day, although the page has let go of the
            // job it was opened from.
            EXPECT_EQ(sent[0].text.trimmed().toStdString(),
                      QStringLiteral("<qiv><job command=\"mask\" mask=\"clear\" stopid=\"5162\" "
                                     "mode=\"authtoleave\" sa=\"3\" driver=\"21\" book=\"1016\" bday=\"%1\"/></qiv>")
                          .arg(day)
                          .toStdString());
            EXPECT_EQ(middle->checkState(0), Qt::Unchecked);
            QTest::mouseClick(d.DoneBtn, Qt::LeftButton);
        });
        frame->OptionModButtons->setChecked(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame->ATLButton->isVisible());
        QTest::mouseClick(frame->ATLButton, Qt::LeftButton);
    }
    EXPECT_TRUE(opened);
    // Loads the job from the server again, so the result does not depend on what the page or the
    // dialog shows. The middle stop is off again, and the last one is still set though the test
    // never touched it.
    const auto held = FetchJob(*FQivP, 1016, frame->currentBDay);
    ASSERT_TRUE(held && held->Stops.size() == 3u);
    EXPECT_FALSE(held->Stops[1]->atl) << "the server holds the tick taken off again";
    EXPECT_TRUE(held->Stops[2]->atl);
}

// Every dialog the job details open on the shown job works on a job of its
// own: the job the page was built from goes when the server pushes a change
// of it, and the dialog, still open, reads its job after that. Each entry
// below stands in for its dialog: while it is "open" the job's despatch note
// is changed on the server and the page drawn again; the job it was given
// still holds the shown job's number and stops.
TEST_F(JobDetailsActionsTest, EveryDialogOfTheJobDetailsKeepsItsJobWhileThePageIsDrawnAgain)
{
    ASSERT_NO_FATAL_FAILURE(Show(1016));
    // The stop ids are noted before any dialog runs, as plain numbers that do not depend on a job
    // staying alive.
    QList<int> stopIds;
    for (const auto &s : frame->myJob->Stops)
        stopIds.append(s->stopid);
    ASSERT_EQ(stopIds.size(), 3);
    // Counts the dialogs opened and also numbers the notes: "Dock 1", "Dock 2" and so on. Each
    // note differs from the one before, so each is a real change of the job for the server to
    // push.
    int turn = 0;
    // The dialog's work while open: true when the job it got is its own.
    auto whileOpen = [&](TQivJob *given) {
        EXPECT_TRUE(given);
        if (!given)
            return;
        const TQivJob *page = frame->myJob.get();
        if (given == page) {
            ADD_FAILURE() << "the dialog got the page's own job, which the next drawing of the page frees";
            ++turn;
            return;
        }
        QString why;
        EXPECT_TRUE(DCSetJobDespatchNote(given, QStringLiteral("Dock %1").arg(++turn), &why)) << why.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->myJob.get() != page; })) << "the page drawn again";
        EXPECT_EQ(given->book, 1016);
        QList<int> held;
        // Reads through the stops after the page's job was replaced. A copy that shared its stops
        // with that job would show up here, where checking the number alone would not.
        for (const auto &s : given->Stops)
            held.append(s->stopid);
        EXPECT_EQ(held, stopIds);
    };
    struct Case {
        const char *dialog;
        std::function<void()> enter;   // registers the stand-in
        std::function<void()> open;    // the frame's action
    };
    const Case cases[] = {
        {"Adjust Authority to Leave",
         [&] { ScreenServices.onAdjustAuthorityToLeave = [&](TQivJob *j) { whileOpen(j); return false; }; },
         [&] { frame->ATLButtonClick(); }},
        {"Modify stop times", [&] { ScreenServices.onShowModifyStopTimes = [&](TQivJob *j) { whileOpen(j); }; },
         [&] { frame->modifyStopTimesClick(); }},
        {"Event Code Entry", [&] { ScreenServices.onEnterEventCode = [&](TQivJob *j) { whileOpen(j); }; },
         [&] { frame->eventCodeBtnClick(); }},
        {"Delay Job",
         [&] {
             ScreenServices.onGetJobDelay = [&](int, int, TQivJob *j, int &, QString &) {
                 whileOpen(j);
                 return false;
             };
         },
         [&] { frame->DelayBtnClick(); }},
        {"Change ETD Time",
         [&] {
             ScreenServices.onGetNewETD = [&](int, int, TQivJob *j, int &, QString &, TDateTime &) {
                 whileOpen(j);
                 return false;
             };
         },
         [&] { frame->AdjustETDTimes1Click(); }},
        {"Despatch Note",
         [&] { ScreenServices.onEditDespatchNoteForJob = [&](QPoint, TQivJob *j) { whileOpen(j); }; },
         [&] { frame->DespatchNoteBtnClick(); }},
        {"Cancel Job",
         [&] {
             ScreenServices.onGetCancelReason = [&](int, int, TQivJob *j, QString &) {
                 whileOpen(j);
                 return false;
             };
         },
         [&] { frame->LMDSpeedButton5Click(); }},
        {"Query Job",
         [&] { ScreenServices.onShowQueryJob = [&](int, int, TQivJob *j, TQuery *) { whileOpen(j); }; },
         [&] { frame->LMDSpeedButton6Click(); }},
        {"Set Time",
         [&] {
             ScreenServices.onShowSetTimeForJob = [&](TQivJob *j, TDateTime &, TDateTime &, bool) {
                 whileOpen(j);
                 return false;
             };
         },
         [&] { frame->LMDSpeedButton7Click(); }},
        {"Modify Job Details",
         [&] {
             ScreenServices.onModifyLoadedJob = [&](TQivJob *j, bool, bool) {
                 whileOpen(j);
                 return false;
             };
         },
         [&] { frame->LMDSpeedButton4Click(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        ASSERT_NO_FATAL_FAILURE(Show(1016));
        const int before = turn;
        c.enter();
        c.open();
        // Exactly one more turn: an action that never reached its dialog would leave the count as
        // it was, and one that opened it twice would go past it.
        EXPECT_EQ(turn, before + 1) << "the dialog was opened";
        ScreenServices.clear();
    }
}

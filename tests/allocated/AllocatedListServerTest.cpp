// The allocated work list in the main window after a demo log-in, against the
// test server: a driver selected with a row expanded and its toolbar, "Show
// All Drivers", completion from the toolbar and by F3, Complete All, pick-up,
// proof of delivery, split and move, futile, direct messages and drops.
#include "Readability.h"
#include "AllocatedListFixture.h"

namespace {

// The steps share one window and each starts from the state the last one left: a selected driver,
// then an expanded row, then all drivers, then the options panel. Reordering them changes what is
// being checked.
TEST_F(AllocatedListServerTest, DriverSelectedWithToolbarAndAllDrivers)
{
    PrefShowAddr = true;
    const int drno = BusiestDriver();
    ASSERT_GT(drno, 0);
    Select(drno);
    ASSERT_GT(frame->Settled().allocatedList.size(), 0u);
    EXPECT_EQ(frame->currentDriver, drno);
    EXPECT_TRUE(frame->AllocHeading->text().startsWith(QStringLiteral("        Allocated Work by Ready Time")));
    EXPECT_FALSE(frame->DriverName->text().isEmpty());
    // The heading and the driver's caption stand apart on the demo's screen
    // widths: each is cut with an ellipsis rather than drawn over the other.
    const QSize before = window->size();
    // The width in use comes first, then a wide and a narrow one. Events are processed after each
    // resize so that the layout has run before positions are read. Both rectangles are mapped into
    // the frame's coordinates, because comparing them would mean nothing if each were relative to
    // its own parent.
    for (int width : {before.width(), 1600, 1300}) {
        window->resize(width, before.height());
        QCoreApplication::processEvents();
        const QRect heading(frame->AllocHeading->mapTo(frame, QPoint(0, 0)), frame->AllocHeading->size());
        const QRect driver(frame->DriverName->mapTo(frame, QPoint(0, 0)), frame->DriverName->size());
        EXPECT_FALSE(heading.intersects(driver)) << "window width " << width;
        EXPECT_LE(driver.right(), frame->width()) << "window width " << width;
    }
    // The first size comes back before the grabs, so the pictures don't depend on the last width
    // tried.
    window->resize(before);
    QCoreApplication::processEvents();
    frame->JobList->setFocus();
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0; });
    ASSERT_GT(r, 0);
    ClickRow(r);
    ClickRow(r);
    // FindRow's numbers run one higher than the grid's own row index: row 1 here is index 0 for
    // rowHeight. That is also why the test demands a row above 0.
    EXPECT_EQ(frame->JobList->rowHeight(r - 1), 95);
    EXPECT_TRUE(frame->ToolbarShown());
    EXPECT_EQ(frame->lastBook, frame->RowAt(r)->book);
    SaveGrab(window, "allocated_driver");
    ExpectReadable(window, QStringLiteral("allocated_driver"));

    // Every driver's work under driver headings.
    frame->ShowAllDrivers->setChecked(true);
    QCoreApplication::processEvents();
    ASSERT_FALSE(frame->Settled().allocatedList.empty());
    // Headings are entries of the same list as the jobs, marked by group, so the size of the list
    // counts both. The list has to open with a heading, or its first jobs would stand under no
    // driver.
    EXPECT_TRUE(frame->Settled().allocatedList.front().group);
    int headings = 0;
    for (const SJob &s : frame->Settled().allocatedList)
        headings += s.group ? 1 : 0;
    // A single heading would also appear if the list still showed one driver, so at least two are
    // needed to prove the switch.
    EXPECT_GT(headings, 1);
    // The caption and the drop box button are expected to go, as there is no single driver for
    // them to refer to.
    EXPECT_TRUE(frame->DriverName->isHidden());
    EXPECT_TRUE(frame->btnDropBox->isHidden());
    SaveGrab(window, "allocated_all_drivers");
    ExpectReadable(window, QStringLiteral("allocated_all_drivers"));
    frame->ShowAllDrivers->setChecked(false);
    // The options panel opens to its design width in steps of 40.
    frame->DisplayTotals->setChecked(true);
    frame->SpeedButton2->click();
    // No events are processed between the click and this check, so the panel must have reached its
    // full width by the time the click returns. The last step has to land exactly on that width
    // even if it is no multiple of 40.
    EXPECT_EQ(frame->OptionsPanel->width(), frame->optionsPanelWidth);
    EXPECT_FALSE(frame->TotalsPanel->isHidden());
    SaveGrab(window, "allocated_options");
    ExpectReadable(window, QStringLiteral("allocated_options"));
    frame->SpeedButton2->click();
    EXPECT_EQ(frame->OptionsPanel->width(), 0);
}

TEST_F(AllocatedListServerTest, ToolbarCompleteRemovesTheJobByPush)
{
    const int drno = BusiestDriver();
    Select(drno);
    frame->JobList->setFocus();
    // The job must be one that can be completed without further conditions: allocated, without the
    // flags P and r, and not of a later day. CompleteAllSkips holds back jobs on the same grounds.
    const int r = FindRow([](const TListJob &j) {
        return j.time_a > 0 && !j.bflags.str().contains(QLatin1Char('P')) && !j.bflags.str().contains(QLatin1Char('r'))
            && j.bday <= DayNumber(Now());
    });
    ASSERT_GT(r, 0);
    ClickRow(r);
    ASSERT_TRUE(frame->ToolbarShown());
    // Book and day are copied before the click, because completing moves lastBook on to something
    // else, as the last check of this test requires.
    const int book = frame->lastBook, bday = frame->lastBday;
    ScriptedMessageAnswerer answers;
    frame->SpeedButton1->click();
    // The click itself doesn't take the row away; the server's push does. Hence the wait, and the
    // requests are counted only after it.
    ASSERT_TRUE(WaitFor([&] { return FindJobRow(frame->Settled().allocatedList, book, bday) < 0; }));
    EXPECT_EQ(Sent("despatch", QStringLiteral("command=\"complete\"")).size(), 1);
    EXPECT_EQ(Sent("despatch", QStringLiteral("A RECEIVER")).size(), 1);
    // The proof of delivery was asked for exactly once, and for leg 0.
    EXPECT_EQ(podLegs, std::vector<int>{0});
    EXPECT_TRUE(frame->SpeedButton1->isEnabled());
    EXPECT_NE(frame->lastBook, book);
}

// lastF3Book is the guard between two presses. The first press completes the job and stores its
// book there; a second press on the same book returns false, sends nothing and sets the guard back
// to -1.
TEST_F(AllocatedListServerTest, F3TwiceCompletesOnce)
{
    const int drno = BusiestDriver();
    Select(drno);
    frame->JobList->setFocus();
    const int r = FindRow([](const TListJob &j) {
        return j.time_a > 0 && !j.bflags.str().contains(QLatin1Char('P')) && !j.bflags.str().contains(QLatin1Char('r'))
            && j.bday <= DayNumber(Now());
    });
    ASSERT_GT(r, 0);
    frame->SetCurrentGridRow(r);
    const int book = frame->RowAt(r)->book;
    // The second F3 comes after the server said done and before its push
    // removed the job. The push can come while the completion still waits for
    // its answer, so the server's answers (the proof of delivery, then the
    // completion) are scripted: done, nothing changed and nothing pushed, the
    // job stays in the list however fast a push would come.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"despatch\"><qiv><job command=\"pod\" STATUS=\"SUCCESS\"/></qiv></reply>"
        "<reply module=\"despatch\"><qiv><job command=\"complete\" STATUS=\"SUCCESS\"/></qiv></reply>")));
    QChar none;
    // The key code is a variable rather than a constant since the handler takes it as an argument
    // it may change. It is set again before the second press for the same reason.
    quint16 f3 = 0x72;
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(TFrameAllocated::AllocatedKeypress(frame, none, f3, {}));
    EXPECT_EQ(TFrameAllocated::lastF3Book, book);
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    // The same row is made current again and checked to hold the same book. If another job had
    // moved up into it, the second press would complete that one and the guard would never be
    // tried.
    frame->SetCurrentGridRow(r);
    ASSERT_TRUE(frame->RowAt(r));
    ASSERT_EQ(frame->RowAt(r)->book, book);
    f3 = 0x72;
    EXPECT_FALSE(TFrameAllocated::AllocatedKeypress(frame, none, f3, {}));
    EXPECT_EQ(TFrameAllocated::lastF3Book, -1);
    // The count runs over both presses, so one request in total shows that the second sent none.
    EXPECT_EQ(Sent("despatch", QStringLiteral("command=\"complete\"")).size(), 1);
}

TEST_F(AllocatedListServerTest, CompleteAllSendsOneRequestWithSkips)
{
    PrefBulkCompleteAllocated = true;
    PrefRequirePODOnAllJobs = PrefConfirmPriceAllJobs = false;
    const int drno = BusiestDriver();
    Select(drno);
    std::vector<int> expected, skipped;
    // This has to be set before the loop, because CompleteAllSkips reads it: with false a job
    // flagged P is skipped, with true it is not. The click later must sort the jobs under the same
    // preferences.
    PrefDontAskForPOD = false;
    for (const TListJob *j : frame->AllocatedJobs())
        (CompleteAllSkips(*j, DayNumber(Now())) ? skipped : expected).push_back(j->book);
    ASSERT_FALSE(expected.empty());
    ScriptedMessageAnswerer answers({MsgResult::Ok});
    // Emptying the log here makes the count below belong to this click alone.
    server->clearRequests();
    frame->CompleteAllClick();
    const auto sent = Sent("despatch", QStringLiteral("command=\"complete\""));
    ASSERT_EQ(sent.size(), 1);
    // The closing quote is part of the search text. Without it book 12 would also be found in a
    // request that names book 123.
    for (int b : expected)
        EXPECT_TRUE(sent[0].text.contains(QStringLiteral("book=\"%1\"").arg(b))) << b;
    for (int b : skipped)
        EXPECT_FALSE(sent[0].text.contains(QStringLiteral("book=\"%1\"").arg(b))) << b;
    // Skipped jobs stay in the list, so it must shrink to exactly their number.
    EXPECT_TRUE(WaitFor([&] { return frame->AllocatedJobs().size() == skipped.size(); }));
}

TEST_F(AllocatedListServerTest, CompleteAllShowsRefusals)
{
    PrefRequirePODOnAllJobs = PrefConfirmPriceAllJobs = false;
    const int drno = BusiestDriver();
    Select(drno);
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"job\" command=\"complete\" reason=\"No way\"/>")));
    // Two answers are needed: one for the message that comes before the request and one for the
    // error that reports the refusal.
    ScriptedMessageAnswerer answers({MsgResult::Ok, MsgResult::Ok});
    frame->CompleteAllClick();
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
    EXPECT_TRUE(answers.last().text.contains(QStringLiteral("No way")));
}

TEST_F(AllocatedListServerTest, PickupAndUnpickup)
{
    const int drno = BusiestDriver();
    Select(drno);
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0 && j.time_p == 0; });
    ASSERT_GT(r, 0);
    frame->SetCurrentGridRow(r);
    // SetButtons makes this job the toolbar's job and fills lastBook and lastBday, so it has to
    // run before they are read.
    frame->SetButtons(frame->RowAt(r)->JobOf());
    const int book = frame->lastBook, bday = frame->lastBday;
    // With a full job of several stops the click would open the leg menu. Without one it acts on
    // the job directly.
    window->currentJob = nullptr;
    frame->PickupClick();
    // The record is looked up by book and day at each poll instead of through a pointer taken
    // before the push.
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->time_p > 0; }));
    ScriptedMessageAnswerer answers({MsgResult::Yes});
    // The same click now finds a pick-up time and asks first. Yes undoes the pick-up, which puts
    // the time back to 0.
    frame->PickupClick();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text,
              QStringLiteral("Job has already been marked as picked up. Would you like to un-pickup the job?"));
    EXPECT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->time_p == 0; }));
}

TEST_F(AllocatedListServerTest, ProofOfDeliveryFromTheToolbar)
{
    const int drno = BusiestDriver();
    Select(drno);
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0; });
    ASSERT_GT(r, 0);
    frame->SetButtons(frame->RowAt(r)->JobOf());
    // Starts at -1 because 0 is the leg expected, so a hook that was never called can't pass for a
    // right answer.
    int legAsked = -1;
    ScreenServices.onGetPodDetails = [&](TListJob *, int leg, TDateTime &t, QString &name) {
        legAsked = leg;
        t = ServerNow();
        name = QStringLiteral("J SMITH");
        return true;
    };
    window->currentJob = nullptr;
    frame->PODClick();
    EXPECT_EQ(legAsked, 0);
    const auto sent = Sent("despatch", QStringLiteral("J SMITH"));
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(AllocatedListServerTest, SplitAndMove)
{
    const int drno = BusiestDriver();
    const int other = BusiestDriver(drno);
    ASSERT_GT(other, 0);
    Select(drno);
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0 && j.drno2 == 0; });
    ASSERT_GT(r, 0);
    frame->SetButtons(frame->RowAt(r)->JobOf());
    const int book = frame->lastBook, bday = frame->lastBday;
    // The hook captures this by reference, so one hook serves both halves: false splits the job,
    // true moves it.
    bool moveAnswer = false;
    // The hook stands in for the dialog: it fills in the share and the move choice, and its return
    // value is the driver chosen.
    ScreenServices.onSplitJobDialog = [&](QPoint, TListJob *, int &perc, bool &move, const QString &, int) {
        perc = 40;
        move = moveAnswer;
        return other;
    };
    frame->SplitClick();
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->drno2 == other; }));
    // Moving takes the job to the other driver: it leaves this list.
    const int r2 = FindRow([&](const TListJob &j) { return j.time_a > 0 && j.drno2 == 0 && j.book != book; });
    ASSERT_GT(r2, 0);
    frame->SetButtons(frame->RowAt(r2)->JobOf());
    const int book2 = frame->lastBook, bday2 = frame->lastBday;
    moveAnswer = true;
    frame->SplitClick();
    EXPECT_TRUE(WaitFor([&] { return FindJobRow(frame->Settled().allocatedList, book2, bday2) < 0; }));
    // A move changes drno, the job's own driver. A split leaves that alone and enters the other
    // driver in drno2.
    EXPECT_EQ(JobListHandler->GetJob(book2, bday2)->drno, other);
}

TEST_F(AllocatedListServerTest, FutileRefusedStoresNoNote)
{
    PrefEnableFutile = true;
    const int drno = BusiestDriver();
    Select(drno);
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0; });
    ASSERT_GT(r, 0);
    frame->SetButtons(frame->RowAt(r)->JobOf());
    ScreenServices.onGetFutileReason = [](int, int, TListJob *, int &n, QString &reason) {
        n = 3;
        reason = QStringLiteral("Closed");
        return true;
    };
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"job\" command=\"futile\" reason=\"Locked\"/>")));
    ScriptedMessageAnswerer answers({MsgResult::Ok, MsgResult::Ok});
    server->clearRequests();
    frame->FutileClick();
    // The request did go out, yet no note followed: the note waits for the server to accept the
    // futile.
    EXPECT_EQ(Sent("despatch", QStringLiteral("futile")).size(), 1);
    EXPECT_TRUE(Sent("notes", QStringLiteral("FUT")).isEmpty());
    // Accepted: the note follows.
    answers.clear();
    frame->FutileClick();
    // The log wasn't emptied in between, so 2 is the refused request plus the accepted one.
    EXPECT_EQ(Sent("despatch", QStringLiteral("futile")).size(), 2);
    bool noted = false;
    // The number and the reason from the hook are joined in the note: 3 and "Closed" give "Futile:
    // 3 Closed".
    for (const auto &l : server->requests())
        noted = noted || l.text.contains(QStringLiteral("Futile: 3 Closed"));
    EXPECT_TRUE(noted);
}

TEST_F(AllocatedListServerTest, DirectMessages)
{
    PrefQuickDirectMessage = QStringLiteral("Please do");
    const int drno = BusiestDriver();
    Select(drno);
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0 && j.time_p == 0 && j.stops.size() >= 2; });
    ASSERT_GT(r, 0);
    const TListJob *job = frame->RowAt(r)->JobOf();
    frame->SetButtons(job);
    // The expected text is built before the click from the same job, with leg 0 because the job
    // isn't picked up yet.
    const QString expected = DirectMessageText(*job, 0);
    // With this option on, a successful send is reported too, which gives the first message
    // counted below.
    frame->optionDisplayDirectMsgresult->setChecked(true);
    ScriptedMessageAnswerer answers({MsgResult::Ok, MsgResult::Ok});
    frame->DirectDriverClick();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Message sent"));
    const auto sent = Sent("zenkmobile", QStringLiteral("sendmessage"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(expected)) << sent[0].text.toStdString();
    const auto stored = server->query(QStringLiteral("SELECT driver, message FROM drivermessages"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0], QString::number(drno));
    // Refused: reported as not sent.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"sendmessage\" reason=\"Offline\"/>")));
    frame->DirectDriverClick();
    ASSERT_EQ(answers.count(), 2);
    // The server's reason is added on a line of its own after the fixed text.
    EXPECT_EQ(answers.last().text, QStringLiteral("Failed to send direct message to driver, please try again\r\nOffline"));
}

TEST_F(AllocatedListServerTest, DropsOntoTheList)
{
    const int drno = BusiestDriver();
    const int other = BusiestDriver(drno);
    Select(drno);
    // An unallocated job: pre-allocated to this driver, then allocated.
    const TListJob *free = nullptr;
    // The loop doesn't stop at a match, so the last fitting job is taken. It must have no driver,
    // no allocation time and no box, and must not be of a later day.
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->drno == 0 && j->time_a == 0 && j->boxstat.str().isEmpty() && j->bday <= DayNumber(Now()))
            free = j.get();
    ASSERT_TRUE(free);
    const int book = free->book, bday = free->bday;
    ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Yes, MsgResult::Ok});
    frame->DropJob(false, book, bday);
    const bool listed = WaitFor([&] { return FindJobRow(frame->Settled().allocatedList, book, bday) >= 0; });
    ASSERT_TRUE(listed);
    EXPECT_EQ(JobListHandler->GetJob(book, bday)->drno, drno);

    // A job pre-allocated to another driver is refused with its driver named.
    const TListJob *pre = nullptr;
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->drno == 0 && j->time_a == 0 && j->boxstat.str().isEmpty() && j->book != book)
            pre = j.get();
    ASSERT_TRUE(pre);
    const int pbook = pre->book, pbday = pre->bday;
    {
        // DCPreallocate gets a copy, so the handler's own record changes through the server's push
        // and not through this call.
        auto copy = std::make_unique<TListJob>();
        copy->Assign(*pre);
        ASSERT_TRUE(DCPreallocate(other, copy.get()));
    }
    // The drop has to wait for the push. Until then the job still has driver 0 and would be
    // treated as free, like the first one.
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(pbook, pbday)->drno == other; }));
    // The pre-allocation above sent a despatch request of its own. It is cleared so that the last
    // check can demand that the refused drop sent none.
    server->clearRequests();
    answers.clear();
    answers.push(MsgResult::Ok);
    frame->DropJob(false, pbook, pbday);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Job is preallocated to driver ")));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

}  // namespace

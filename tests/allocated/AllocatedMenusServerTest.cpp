// The allocated work list's leg menus, manual finishing and box drops
// against the test server (main window on the demo site).
#include "AllocatedListFixture.h"

#include "model/TStop.h"

#include <QAction>

namespace {

// A full job with n stops named "S0".."S(n-1)" (postcodes 3000 + i), the
// stop i done when done[i].
std::unique_ptr<TQivJob> StopsJob(int n, const std::vector<bool> &done = {})
{
    // The done list may be shorter than n or empty; stops beyond its end count as not done. With n
    // = 4 and {false, false, true, false} stop 2 alone gets a time, and the others keep 0.
    auto q = std::make_unique<TQivJob>();
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<TStop>();
        s->SSuburb = QStringLiteral("S%1").arg(i);
        s->SPostcode = 3000 + i;
        s->StopDone = i < int(done.size()) && done[size_t(i)] ? ServerNow() : 0;
        q->Stops.push_back(std::move(s));
    }
    return q;
}

// Stop 0 has no entry, so four stops give three entries, and entry i shows stop i + 1 but sends
// leg i. The middle entry, for S2, therefore records leg 1.
TEST_F(AllocatedListServerTest, PODMenuCarriesTheDropBeforeTheStop)
{
    Select(BusiestDriver());
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0; });
    ASSERT_GT(r, 0);
    frame->SetButtons(frame->RowAt(r)->JobOf());
    auto q = StopsJob(4);
    // The window gets a bare pointer while q keeps ownership, so the pointer is taken back at the
    // end, before q is destroyed.
    window->currentJob = q.get();
    frame->PODClick();
    const QList<QAction *> items = frame->PickupMenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("S1 3001"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("S3 3003"));
    // The menu is closed first and the entry triggered directly, which needs no mouse position.
    frame->PickupMenu->hide();
    items[1]->trigger();
    EXPECT_EQ(podLegs, std::vector<int>{1});
    EXPECT_EQ(Sent("despatch", QStringLiteral("A RECEIVER")).size(), 1);
    window->currentJob = nullptr;
}

// Two sources decide the ticks: leg 0 follows the job's pick-up time, the later legs follow the
// done time of the stop with the same index.
TEST_F(AllocatedListServerTest, PickupMenuTicksDoneLegs)
{
    Select(BusiestDriver());
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0; });
    ASSERT_GT(r, 0);
    const int book = frame->RowAt(r)->book, bday = frame->RowAt(r)->bday;
    // The job found may or may not be picked up already. Picking it up when needed makes the tick
    // on leg 0 certain for either.
    if (JobListHandler->GetJob(book, bday)->time_p == 0) {
        auto copy = std::make_unique<TListJob>();
        copy->Assign(*JobListHandler->GetJob(book, bday));
        ASSERT_TRUE(DCPickup(copy.get(), 0));
        ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->time_p > 0; }));
    }
    // The toolbar is given the record as it stands after the pick-up.
    frame->SetButtons(JobListHandler->GetJob(book, bday));
    auto q = StopsJob(4, {false, false, true, false});
    window->currentJob = q.get();
    frame->PickupClick();
    const QList<QAction *> items = frame->PickupMenu->actions();
    ASSERT_EQ(items.size(), 3);  // legs 0 to n - 2
    EXPECT_TRUE(items[0]->isChecked());   // picked up
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());   // its stop is done
    frame->PickupMenu->hide();
    // Drops the pick-up request that the preparation may have sent, so the count of 1 belongs to
    // the menu entry.
    server->clearRequests();
    items[0]->trigger();  // a ticked leg is sent again
    EXPECT_EQ(Sent("despatch", QStringLiteral("command=\"pickup\"")).size(), 1);
    window->currentJob = nullptr;
}

// Completion takes two clicks here. The first sets the mobile status to F and sends no completion;
// the second finds F and completes the job.
TEST_F(AllocatedListServerTest, ManualFinishThenComplete)
{
    PrefAllowManualFinishJobs = true;
    Select(BusiestDriver());
    frame->JobList->setFocus();
    const int r = FindRow([](const TListJob &j) {
        // A job already at F would be completed by the first click and skip the step under test.
        return j.time_a > 0 && j.mobstat != QLatin1Char('F') && j.bday <= DayNumber(Now());
    });
    ASSERT_GT(r, 0);
    frame->SetButtons(frame->RowAt(r)->JobOf());
    const int book = frame->lastBook, bday = frame->lastBday;
    frame->CompleteClick();
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->mobstat == QLatin1Char('F'); }));
    EXPECT_TRUE(Sent("despatch", QStringLiteral("command=\"complete\"")).isEmpty());
    // The toolbar has to be given the changed record, so that the second click sees the status F.
    frame->SetButtons(JobListHandler->GetJob(book, bday));
    frame->CompleteClick();
    EXPECT_TRUE(WaitFor([&] { return FindJobRow(frame->Settled().allocatedList, book, bday) < 0; }));
    EXPECT_EQ(Sent("despatch", QStringLiteral("command=\"complete\"")).size(), 1);
}

TEST_F(AllocatedListServerTest, NotPickedUpQuestionCancelled)
{
    PrefCheckCompWhenJobNotPickedup = true;
    Select(BusiestDriver());
    const int r = FindRow([](const TListJob &j) { return j.time_a > 0 && j.time_p == 0; });
    ASSERT_GT(r, 0);
    frame->SetButtons(frame->RowAt(r)->JobOf());
    ScriptedMessageAnswerer answers({MsgResult::Cancel});
    frame->CompleteClick();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text,
              QStringLiteral("Job has NOT been marked as picked up, Are you sure you want to complete it?"));
    // Cancelling must leave the button usable again, and the job uncompleted.
    EXPECT_TRUE(frame->SpeedButton1->isEnabled());
    EXPECT_TRUE(Sent("despatch", QStringLiteral("command=\"complete\"")).isEmpty());
}

TEST_F(AllocatedListServerTest, BoxJobDropThroughTheSplitDialog)
{
    const int drno = BusiestDriver();
    Select(drno);
    // A job of another driver put into a box, then dropped on this list.
    const int other = BusiestDriver(drno);
    const TListJob *boxed = nullptr;
    // Takes the last allocated job of the other driver that isn't split; it is known to be missing
    // from this driver's list.
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->drno == other && j->time_a > 0 && j->drno2 == 0)
            boxed = j.get();
    ASSERT_TRUE(boxed);
    const int book = boxed->book, bday = boxed->bday;
    {
        auto copy = std::make_unique<TListJob>();
        copy->Assign(*boxed);
        ASSERT_TRUE(DCForceToBox(copy.get(), 0));
    }
    // The drop is tried only once the push has marked the job as boxed, since DropJob is called
    // with true for a box job.
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->boxstat.str() == QLatin1String("B"); }));
    // Cancelled in the dialog: nothing sent.
    int answer = 0;
    QString proposed;
    ScreenServices.onSplitJobDialog = [&](QPoint, TListJob *, int &, bool &, const QString &text, int) {
        proposed = text;
        return answer;
    };
    frame->SetButtons(frame->AllocatedJobs().front());
    server->clearRequests();
    frame->DropJob(true, book, bday);
    EXPECT_TRUE(Sent("despatch", QStringLiteral("boxallocate")).isEmpty());
    // The driver the dialog names gets the job.
    answer = drno;
    frame->DropJob(true, book, bday);
    // The dialog is offered the despatch number of the driver whose list received the drop, not
    // that of the job's former driver.
    EXPECT_EQ(proposed, DriverListHandler->GetDriverDetails(drno)->despno.str());
    ASSERT_EQ(Sent("despatch", QStringLiteral("boxallocate")).size(), 1);
    EXPECT_TRUE(WaitFor([&] { return FindJobRow(frame->Settled().allocatedList, book, bday) >= 0; }));
}

}  // namespace

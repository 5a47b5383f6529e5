// The all-allocated frame on rows pushed into a job list handler: the
// observer keeps one row per job across changes while hidden, drops a job
// that stops belonging wherever its row is, moves rows between shown and
// hidden with the finished-job options, and sorts by driver.
#include "AllocatedTestSupport.h"

#include "core/LayoutOptions.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "commands/ScreenServices.h"
#include "ListCompare.h"
#include "TurnEquivalence.h"

#include <QCheckBox>
#include <QLabel>
#include <QTableView>

namespace {

std::string Allocated(int driver, const std::string &more = "", const std::string &ready = "121220260830")
{
    return "driver=\"" + std::to_string(driver) + "\" timea=\"121220260900\" ready=\"" + ready + "\" " + more;
}

class AllAllocatedObserverTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        PrefDoubleCheckJobs = false;
        PrefSingleCheckJobs = false;
        TFrameMade m = TFrameAllAllocated::Make(nullptr);
        frame.reset(static_cast<TFrameAllAllocated *>(m.frame));
        frame->setObjectName(QStringLiteral("FrameAllAllocatedTest"));
        // Without a driver list only the current driver's jobs are in view.
        frame->currentDriver = 12;
        ASSERT_TRUE(TFrameAllAllocated::AllAllocatedCreate(nullptr, frame.get()));
    }
    void TearDown() override
    {
        TFrameAllAllocated::AllAllocatedDestroy(frame.get());
        frame.reset();
        HandlerTest::TearDown();
    }
    void Push(int book, const std::string &attrs) { PushRow(*handler, 0, JobRow(book, attrs), false); }
    std::unique_ptr<TFrameAllAllocated> frame;
};

} // namespace

TEST_F(AllAllocatedObserverTest, HiddenJobKeepsOneRowAndLeavesWhenItStopsBelonging)
{
    Push(5001, Allocated(12));
    Push(5002, Allocated(12));
    Push(5003, Allocated(13)); // not in view
    EXPECT_EQ(frame->ShownCount(), 2);
    frame->HideFinishedJobs->setChecked(true);

    // Finished: hidden; finished again with another change: still one row.
    Push(5001, Allocated(12, "mstat=\"F\""));
    EXPECT_EQ(frame->ShownCount(), 1);
    EXPECT_EQ(frame->HiddenCount(), 1);
    Push(5001, Allocated(12, "mstat=\"F\" pcs=\"4\""));
    Push(5001, Allocated(12, "mstat=\"F\" pcs=\"5\""));
    EXPECT_EQ(frame->HiddenCount(), 1);
    EXPECT_EQ(frame->ShownCount(), 1);

    // Unticking the option shows it again, once.
    frame->HideFinishedJobs->setChecked(false);
    EXPECT_EQ(frame->ShownCount(), 2);
    EXPECT_EQ(frame->HiddenCount(), 0);

    // "Show Only Finished Jobs" unticks "Hide Finished Jobs" and hides the open job.
    frame->HideFinishedJobs->setChecked(true);
    frame->ShowOnlyFinishedJobs->setChecked(true);
    EXPECT_FALSE(frame->HideFinishedJobs->isChecked());
    EXPECT_EQ(frame->ShownCount(), 1);
    EXPECT_EQ(frame->allocatedList[0].book, 5001);

    // The hidden open job is de-allocated: its hidden row goes too.
    Push(5002, "driver=\"12\" ready=\"121220260830\"");
    EXPECT_EQ(frame->HiddenCount(), 0);
    frame->ShowOnlyFinishedJobs->setChecked(false);
    EXPECT_EQ(frame->ShownCount(), 1);

    // A job put in the box leaves the list.
    Push(5001, Allocated(12, "mstat=\"F\" box=\"B\" boxno=\"1\""));
    EXPECT_EQ(frame->ShownCount(), 0);
    EXPECT_EQ(frame->HiddenCount(), 0);
}

TEST_F(AllAllocatedObserverTest, SortedByDriverWithoutGroupsThenByClientWithGroups)
{
    Push(5010, Allocated(12, "client=\"ZED\""));
    Push(5011, Allocated(12, "client=\"ACME\"", "121220260700"));
    EXPECT_EQ(frame->Allocheading->text(), QStringLiteral("        All Allocated Work by Driver "));
    ASSERT_EQ(frame->ShownCount(), 2);
    EXPECT_FALSE(frame->allocatedList[0].group);
    EXPECT_EQ(frame->allocatedList[0].book, 5011); // same driver: earlier ready time first
    frame->HeadingClick(3);
    ASSERT_EQ(frame->ShownCount(), 4);
    EXPECT_TRUE(frame->allocatedList[0].group);
    EXPECT_EQ(frame->allocatedList[0].caption, QStringLiteral("ACME"));
    frame->HeadingClick(3);
    EXPECT_EQ(frame->allocatedList[0].caption, QStringLiteral("ZED"));
    EXPECT_EQ(frame->Allocheading->text(), QStringLiteral("        All Allocated Work by Client Code Reverse Order "));
    // Selecting a driver while not sorted by driver records nothing.
    TFrameAllAllocated::AllAllocatedSelectDriver(frame.get(), 44);
    EXPECT_EQ(frame->currentDriver, 12);
}

TEST_F(AllAllocatedObserverTest, SelectingAProjectJobOpensEitherProjectWindow)
{
    Push(5020, Allocated(12));
    Push(5021, Allocated(12));
    JobListHandler->GetJob(5021, TestDay)->isProjectJob = true;
    QList<int> first, second;
    ScreenServices.onShowProjectInfo = [&](int book, TDateTime date) {
        first << book;
        EXPECT_EQ(date, EncodeDate(2026, 12, 12));
    };
    ScreenServices.onShowProjectInfo2 = [&](int book, TDateTime) { second << book; };
    const struct {
        bool pref, info2;
        QList<int> first, second;
    } cases[] = {
        {false, false, {}, {}},
        {true, false, {5021}, {}},
        {true, true, {}, {5021}},
    };
    for (const auto &c : cases) {
        first.clear();
        second.clear();
        prefShowProjectScreenOnSelect = c.pref;
        ProjectInfo2 = c.info2;
        frame->SetCurrentGridRow(1); // the job without a project
        frame->JobListClick();
        frame->SetCurrentGridRow(frame->allocatedList.IndexOf(5021, TestDay) + 1);
        frame->JobListClick();
        // compared as vectors: Qt's own comparison of two empty lists is undefined
        EXPECT_EQ(AsVector(first), AsVector(c.first));
        EXPECT_EQ(AsVector(second), AsVector(c.second));
    }
    prefShowProjectScreenOnSelect = false;
    ProjectInfo2 = false;
    ScreenServices.clear();
}

// A burst of pushed changes waits for one sort at the end of the turn while
// nothing is selected; after each turn the list shows what a list sorting
// after every change shows (by driver, by client with its group rows), and
// with a row selected it sorts at once as before.
TEST_F(AllAllocatedObserverTest, ABurstSortsOnceAtTheEndOfTheTurnAsSortingAfterEveryChange)
{
    TFrameMade m = TFrameAllAllocated::Make(nullptr);
    std::unique_ptr<TFrameAllAllocated> ref(static_cast<TFrameAllAllocated *>(m.frame));
    ref->setObjectName(QStringLiteral("FrameAllAllocatedTest2"));
    ref->currentDriver = 12;
    ASSERT_TRUE(TFrameAllAllocated::AllAllocatedCreate(nullptr, ref.get()));
    ref->deferral.sortEveryChange = true;
    auto of = [](TFrameAllAllocated *f) {
        return TurnFrameOfAllocatedList(f, TestDay);
    };
    auto job = [](const char *ready, const char *client, int driver = 12) {
        return Allocated(driver, "client=\"" + std::string(client) + "\"", std::string("12122026") + ready);
    };
    using S = TTurnStep;
    const std::vector<TTurnCase> cases = {
        {"rows arrive out of order, one leaves, one is de-allocated",
         {{S::Push, 5001, job("1000", "ACME")}, {S::Push, 5002, job("0900", "BLUE")}, {S::Push, 5003, job("1100", "ACME")},
          {S::Turn}, {S::Push, 5004, job("0800", "CITY")}, {S::Remove, 5002},
          {S::Push, 5003, "driver=\"12\" ready=\"121220261100\""}, {S::Push, 5005, job("0930", "BLUE")}, {S::Turn}}},
        {"by client with group rows, rows change group",
         {{S::Order, 3}, {S::Push, 5001, job("1000", "acme")}, {S::Push, 5002, job("0900", "BLUE")}, {S::Turn},
          {S::Push, 5003, job("0800", "AAA")}, {S::Push, 5002, job("0900", "ACME")}, {S::Push, 5004, job("0700", "ZED")},
          {S::Remove, 5001}, {S::Turn}, {S::Order, 3}}},
        {"a row selected",
         {{S::Push, 5001, job("1000", "ACME")}, {S::Push, 5002, job("0900", "BLUE")}, {S::Turn}, {S::Select, 5002},
          {S::Push, 5003, job("0800", "ACME")}, {S::Remove, 5001}, {S::Push, 5004, job("0600", "ACME")}, {S::Turn}}},
    };
    const int waited = RunTurnCases(cases, of(frame.get()), of(ref.get()), [this](const TTurnStep &s) {
        if (s.op == TTurnStep::Push)
            Push(s.book, s.attrs);
        else
            PushRow(*handler, s.op == TTurnStep::Remove ? 1 : 2, s.op == TTurnStep::Remove ? JobRow(s.book, "") : "",
                    false);
    });
    EXPECT_GE(waited, 3);
    TFrameAllAllocated::AllAllocatedDestroy(ref.get());
}

// The drop box against the test server's demo site: the demo's box jobs
// under their box titles, an allocated job forced into the box chosen in the
// pop-up appearing under its group, a dropped driver pre-allocating a
// waiting job and F5 taking it off again, each change arriving by push.
#include "JobListsFixture.h"

#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "platform/MessageDialog.h"
#include "DropBoxGroups.h"
#include "frames/dropbox/DropBoxRules.h"
#include "frames/dropbox/TframeDropBox.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"

#include <QApplication>
#include <QMenu>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Holds one drop box frame in a small host window. The tests act on the frame, read what was sent
// from the server's request log, and then wait for the list to change, because the row moves only
// when the server's push arrives and not when the request returns.
class DropBoxServerTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so without this
        // wrapper the set-up would carry on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        for (bool &b : MyChannelHubs)
            b = false;
        MyChannelHubs[0] = MyChannelHubs[1] = true;
        // The tests find groups by these titles, so a list with fewer than three names is replaced
        // whole. A longer list already loaded is left as it is.
        if (BoxNames.size() < 3)
            BoxNames = {QStringLiteral("Tullamarine drop box"), QStringLiteral("Dandenong drop box"),
                        QStringLiteral("Port Melbourne drop box")};
        host = std::make_unique<QWidget>();
        host->resize(700, 300);
        // The host is the frame's Qt parent and deletes it; the raw pointer here only refers to
        // it.
        frame = new TframeDropBox(host.get());
        frame->setObjectName(QStringLiteral("frameDropBox1"));
        frame->resize(700, 300);
        host->show();
        StartJobLists();
        ASSERT_TRUE(TframeDropBox::DropBoxCreate(host.get(), frame));
        // The lists have to be in before a test looks for a demo job. The log is cleared after
        // that, so requests made while starting up are not taken for the test's own.
        ASSERT_TRUE(WaitForPushedLists());
        server->clearRequests();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed early, so the frame may still be null. It is
        // detached before the host goes, because resetting the host deletes the frame with it.
        if (frame)
            TframeDropBox::DropBoxDestroy(frame);
        host.reset();
        BoxNames.clear();
        DespatchBusy = false;
        AdvancedSplit = PrefNoSplitHub = false;
        // The dialog hooks hold lambdas that capture a test's locals by reference. Those locals
        // are gone by now, so a hook left in place would write through dangling references.
        ScreenServices.onAdvancedSplitDialog = nullptr;
        ScreenServices.onSplitJobDialog = nullptr;
        // Only a driver list that a test built itself is dropped; one that was there before is not
        // touched.
        if (ownDrivers) {
            DriverTable.fill(nullptr);
            DriverListHandler = nullptr;
        }
        JobListsServerTest::TearDown();
    }
    // The caption of the group a job's row sits under ("" when not listed).
    QString GroupOf(int book) const { return DropBoxGroupOf(*frame, book); }
    QString LastJobRequest() const
    {
        // An empty log gives an empty string, so a check on the text fails with a message instead
        // of reading the last entry of an empty list.
        const auto logged = server->requests(QStringLiteral("despatch"));
        return logged.isEmpty() ? QString() : logged.back().text;
    }
    // An allocated job with an onward driver, forced into box 0 and made the
    // focused current row; null when the demo has none.
    TListJob *OnwardJobInTheBox()
    {
        TListJob *onward = nullptr;
        // The last condition keeps the first match. An empty box state means that the job is not
        // waiting in a box yet.
        for (const auto &j : JobListHandler->_activeJobList)
            if (j->drno > 0 && j->drno2 > 0 && j->boxstat.str().isEmpty() && !onward)
                onward = j.get();
        if (!onward)
            return nullptr;
        // Number and day are copied because they identify the job from here on; the final lookup
        // uses them, not the pointer found before the list was updated.
        const int book = onward->book, bday = onward->bday;
        // Dropping the job fills the pop-up with the boxes; triggering its first action stands in
        // for the user's click and chooses box 0.
        frame->DragJobToBox(onward, QPoint(5, 5));
        frame->PopupMenu2->actions().at(0)->trigger();
        frame->PopupMenu2->hide();
        if (!WaitFor([&] { return GroupOf(book) == QStringLiteral("Tullamarine drop box"); }))
            return nullptr;
        // The grid's current row is one higher than the index in the job list, which the model
        // takes unchanged.
        frame->SetCurrentGridRow(frame->joblist.IndexOf(book, bday) + 1);
        frame->BoxJobs->setFocus();
        // The focus change has to be processed before the check below. A grid that did not get the
        // focus also gives null, so callers can send keys straight away.
        QApplication::processEvents();
        return frame->BoxJobs->hasFocus() ? JobListHandler->GetJob(book, bday) : nullptr;
    }
    std::unique_ptr<QWidget> host;
    TframeDropBox *frame = nullptr;
    // Set by a test before it creates a driver list, so that TearDown knows to drop it.
    bool ownDrivers = false;
};

// Follows one session through three steps, each checked twice: first the request as it was sent,
// then the list once the push has come back. The last step depends on the pre-allocation made in
// the second.
TEST_F(DropBoxServerTest, ForcedIntoTheChosenBoxThenPreallocatedAndBack)
{
    EXPECT_EQ(GroupOf(1010), QStringLiteral("Tullamarine drop box"));
    EXPECT_EQ(GroupOf(1011), QStringLiteral("Tullamarine drop box"));

    // An allocated job dropped on the frame: the box pop-up, the second box.
    TListJob *allocated = nullptr;
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->drno > 0 && j->boxstat.str().isEmpty() && !allocated)
            allocated = j.get();
    ASSERT_TRUE(allocated);
    const int book = allocated->book;
    TDragDrop dd;
    dd.SetLj(allocated);
    frame->DropAt(dd, QPoint(5, 5));
    // One action for each of the three boxes. The second is index 1, and that zero-based number is
    // also what goes out as `boxno`.
    ASSERT_EQ(frame->PopupMenu2->actions().size(), 3);
    frame->PopupMenu2->actions().at(1)->trigger();
    frame->PopupMenu2->hide();
    EXPECT_TRUE(LastJobRequest().contains(QStringLiteral("command=\"forcetobox\""))) << LastJobRequest().toStdString();
    EXPECT_TRUE(LastJobRequest().contains(QStringLiteral("boxno=\"1\""))) << LastJobRequest().toStdString();
    ASSERT_TRUE(WaitFor([&] { return GroupOf(book) == QStringLiteral("Dandenong drop box"); }));

    // A driver dropped on 1010's row pre-allocates it.
    int bday = 0;
    // A job is identified by number and day together, so the day is read from its row. Group rows
    // are skipped because they stand for a caption, not a job; a day still 0 means 1010 is not
    // listed.
    for (const SJob &r : frame->joblist)
        if (!r.group && r.book == 1010)
            bday = r.bday;
    ASSERT_NE(bday, 0);
    const int viewRow = frame->joblist.IndexOf(1010, bday);
    // The drop finds its row from the position, so the point is the centre of a cell that is
    // really on screen in 1010's row.
    const QRect cell = frame->BoxJobs->visualRect(frame->model->index(viewRow, 1));
    TdriverDetails driver;
    driver.drNumber = 17;
    TDragDrop withDriver;
    withDriver.drv = &driver;
    frame->DropAt(withDriver, cell.center());
    EXPECT_FALSE(DespatchBusy) << "the guard clears it after the request";
    EXPECT_TRUE(LastJobRequest().contains(QStringLiteral("command=\"boxpreallocate\""))) << LastJobRequest().toStdString();
    EXPECT_TRUE(LastJobRequest().contains(QStringLiteral("driver=\"17\"")));
    // The job is looked up afresh on each try, and a null result only means waiting on. The driver
    // lands in `drno2`, the onward driver.
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(1010, bday);
        return j && j->drno2 == 17;
    })) << "pre-allocated to its onward driver";
    // The grid is waited for separately from the job's data, and the row is searched again each
    // time since an update may move it or take it out for a moment.
    EXPECT_TRUE(WaitFor([&] {
        const int row = frame->joblist.IndexOf(1010, bday);
        return row >= 0 && frame->model->index(row, DropBoxColDriver).data().toString() == QStringLiteral("17");
    })) << "the Driver column shows him";

    // F5 with the grid focused takes the pre-allocation off.
    frame->SetCurrentGridRow(frame->joblist.IndexOf(1010, bday) + 1);
    frame->BoxJobs->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(frame->BoxJobs->hasFocus());
    QChar key(0);
    // 116 is the virtual key code of F5. Both key arguments are passed by reference, and a handled
    // key comes back as 0.
    quint16 f5 = 116;
    EXPECT_TRUE(TframeDropBox::DropBoxKeypress(frame, key, f5, Qt::NoModifier));
    EXPECT_EQ(f5, 0) << "consumed";
    EXPECT_TRUE(LastJobRequest().contains(QStringLiteral("command=\"boxunpreallocate\"")));
    EXPECT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(1010, bday);
        return j && j->drno2 == 0;
    }));
}

// The same key is pressed twice on the same job. The first press is cancelled at the split
// question and must change nothing, or the second would have no job left in the box to allocate.
TEST_F(DropBoxServerTest, F2AllocatesOnwardUnlessTheSplitIsCancelled)
{
    // An allocated job with an onward driver, forced into box 0.
    TListJob *onward = nullptr;
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->drno > 0 && j->drno2 > 0 && j->boxstat.str().isEmpty() && !onward)
            onward = j.get();
    ASSERT_TRUE(onward);
    // Copied now because they are compared after the job has moved and been updated.
    const int book = onward->book, bday = onward->bday, driver2 = onward->drno2;
    frame->DragJobToBox(onward, QPoint(5, 5));
    frame->PopupMenu2->actions().at(0)->trigger();
    frame->PopupMenu2->hide();
    ASSERT_TRUE(WaitFor([&] { return GroupOf(book) == QStringLiteral("Tullamarine drop box"); }));
    frame->SetCurrentGridRow(frame->joblist.IndexOf(book, bday) + 1);
    frame->BoxJobs->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(frame->BoxJobs->hasFocus());
    // Each call starts with a fresh code, 113 for F2, because a handled key sets the variable to 0
    // and a second press with it would be no key at all.
    auto f2 = [&] {
        QChar key(0);
        quint16 code = 113;
        return TframeDropBox::DropBoxKeypress(frame, key, code, Qt::NoModifier);
    };

    // The split question cancelled: nothing sent, the key left to others.
    AdvancedSplit = true;
    int asked = 0;
    // Returning 0 cancels. No driver details are set up here, and the text offered is the plain
    // driver number.
    ScreenServices.onAdvancedSplitDialog = [&](QPoint, TListJob *, int &, bool &, const QString &text, int drno) {
        ++asked;
        EXPECT_EQ(text, QString::number(driver2));
        EXPECT_EQ(drno, driver2);
        return 0;
    };
    // Forcing the job into the box was a despatch request too; unless it is cleared, the check for
    // an empty log would fail.
    server->clearRequests();
    EXPECT_FALSE(f2());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());

    // Without the split question the job leaves the box to its onward driver.
    PrefNoSplitHub = true;
    EXPECT_TRUE(f2());
    const QString sent = LastJobRequest();
    EXPECT_TRUE(sent.contains(QStringLiteral("command=\"boxallocate\""))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("driver=\"%1\"").arg(driver2))) << sent.toStdString();
    // With no question asked there is no share to send, so the attribute is left out altogether.
    EXPECT_FALSE(sent.contains(QStringLiteral("dperc")));
    EXPECT_TRUE(WaitFor([&] { return GroupOf(book).isEmpty(); })) << "allocated out of the box";
}

// The simple split question answered with 40 %: the onward allocation sends
// that share as `dperc`; "O" sends the same with `override`.
TEST_F(DropBoxServerTest, SplitAnsweredFortyPercentSendsTheShare)
{
    struct Case {
        const char *name;
        QChar key;
        quint16 code;
        bool override;
    };
    // F2 arrives as a key code with a null character, O as a character with code 0, so the two
    // passes cover both ways into the key handler.
    const Case cases[] = {{"F2", QChar(0), 113, false}, {"O", QChar(u'O'), 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass puts a job into the box anew, because the one before ended with its job
        // allocated out of it.
        TListJob *job = OnwardJobInTheBox();
        ASSERT_TRUE(job);
        const int book = job->book, driver2 = job->drno2;
        // The onward driver has details: its display number is the text asked with.
        if (!DriverListHandler) {
            ownDrivers = true;
            NewDriverListHandler();
        }
        // Details are added only if the driver has none. For driver 17 the display number would be
        // "D17", which differs from the plain number and so shows which of the two the question
        // uses.
        if (!DriverListHandler->GetDriverDetails(driver2)) {
            auto d = std::make_unique<TdriverDetails>();
            d->drNumber = driver2;
            d->despno = QStringLiteral("D%1").arg(driver2);
            DriverListHandler->AddDriver(std::move(d));
        }
        const QString despno = DriverListHandler->GetDriverDetails(driver2)->despno.str();
        int asked = 0;
        // The answer comes back two ways: 1 accepts, and the share is written through the
        // reference, here 40, to be sent as `dperc="40"`.
        ScreenServices.onSplitJobDialog = [&](QPoint, TListJob *row, int &percent, bool &, const QString &text, int drno) {
            ++asked;
            EXPECT_EQ(row ? row->book : 0, book);
            EXPECT_EQ(text, despno);
            EXPECT_EQ(drno, driver2);
            percent = 40;
            return 1;
        };
        server->clearRequests();
        QChar key = c.key;
        quint16 code = c.code;
        EXPECT_TRUE(TframeDropBox::DropBoxKeypress(frame, key, code, Qt::NoModifier));
        EXPECT_EQ(asked, 1);
        // Both are checked because F2 came in by the code and O by the character; a handled key
        // leaves neither set.
        EXPECT_TRUE(key.isNull() && code == 0) << "consumed";
        const QString sent = LastJobRequest();
        EXPECT_TRUE(sent.contains(QStringLiteral("command=\"boxallocate\""))) << sent.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("dperc=\"40\""))) << sent.toStdString();
        EXPECT_EQ(sent.contains(QStringLiteral("override=\"true\"")), c.override) << sent.toStdString();
        EXPECT_TRUE(WaitFor([&] { return GroupOf(book).isEmpty(); })) << "allocated out of the box";
        // The lambda refers to this pass's locals, which end with the loop body, so the hook is
        // emptied before the next pass sets up its own job.
        ScreenServices.onSplitJobDialog = nullptr;
    }
}

// A pre-allocation (a driver dropped on a box job's row) that does not
// succeed is said with its reason: a refusal of any STATUS, no reply, or a
// link busy with another request (nothing sent). The job keeps its place.
TEST_F(DropBoxServerTest, FailedPreallocationsAreSaidWithTheirReason)
{
    int bday = 0;
    for (const SJob &r : frame->joblist)
        if (!r.group && r.book == 1010)
            bday = r.bday;
    ASSERT_NE(bday, 0);
    TdriverDetails driver;
    driver.drNumber = 17;
    TDragDrop withDriver;
    // The drop carries only a pointer, so the driver is declared outside the loop and outlives
    // every pass.
    withDriver.drv = &driver;
    const struct {
        const char *name;
        const char *control; // scripted fault; null: the link is busy
        const char *said;
    } cases[] = {
        {"refused", "<refuse element=\"job\" command=\"boxpreallocate\" reason=\"Driver 17 is on a break\"/>",
         "Job 1010 was not pre-allocated.\r\nDriver 17 is on a break"},
        {"locked", "<refuse element=\"job\" command=\"boxpreallocate\" status=\"LOCKED\" reason=\"Job in use\"/>",
         "Job 1010 was not pre-allocated.\r\nJob in use"},
        {"no reply", "<close module=\"despatch\" when=\"before\"/>",
         "Job 1010 was not pre-allocated.\r\nno reply from the server"},
        {"busy link", nullptr, "Job 1010 was not pre-allocated.\r\nthe link to the server is busy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A scripted fault makes the server fail the next request; the busy flag makes the link
        // look taken without a second request having to run.
        if (c.control)
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        else
            FQivP->busy = true;
        server->clearRequests();
        // Made anew for each pass, so its list holds this pass's messages only and the comparison
        // below proves that exactly one was shown.
        ScriptedMessageAnswerer answers;
        const int viewRow = frame->joblist.IndexOf(1010, bday);
        const QRect cell = frame->BoxJobs->visualRect(frame->model->index(viewRow, 1));
        frame->DropAt(withDriver, cell.center());
        // Cleared right after the drop and before any check, so that a failed assertion cannot
        // leave the link marked busy for what follows.
        FQivP->busy = false;
        EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.said)});
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        // The log is empty only in the busy case. The refusals and the closed connection do reach
        // the server, which logs the request even when it sends no reply.
        EXPECT_EQ(server->requests(QStringLiteral("despatch")).isEmpty(), c.control == nullptr);
        const TListJob *j = JobListHandler->GetJob(1010, bday);
        ASSERT_TRUE(j);
        EXPECT_NE(j->drno, 17);
        EXPECT_EQ(GroupOf(1010), QStringLiteral("Tullamarine drop box"));
    }
}

} // namespace

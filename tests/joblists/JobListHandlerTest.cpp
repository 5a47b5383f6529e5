// The job list handler fed with pushed items directly: lists, listeners and
// their order, replays, counters, start times, charges and the sweep after a
// refresh.
#include "JobListTestSupport.h"

#include "core/Highlights.h"
#include "core/ShellServices.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "platform/Clock.h"

#include <QDrag>
#include <QPointer>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

// What one listener call looked like at that moment. The amount is copied because the row behind
// item can change or be freed before the test reads the record.
struct Seen {
    int action;
    int book;
    int bday;
    TListJob *item;
    Money fee; // of the item, when there is one
};

// A listener that records what it is told, and may run a hook.
struct Recorder {
    std::vector<Seen> seen;
    std::function<void(int action, TListJob *item)> hook;
    // Several sources can write to one shared log, which shows the order between a listener and
    // the shell callbacks, as in "a0" followed by "refresh". Left null, the recorder keeps its own
    // record only.
    std::vector<QString> *log = nullptr;
    QString name;

    // Recording comes before the hook, so an event is kept even when the hook throws; the test
    // with the failing listener counts on that.
    static bool Handle(int action, void *obj, int book, int bday, TListJob *item)
    {
        auto *r = static_cast<Recorder *>(obj);
        r->seen.push_back({action, book, bday, item, item ? item->fee : Money()});
        if (r->log)
            r->log->push_back(r->name + QString::number(action));
        if (r->hook)
            r->hook(action, item);
        return true;
    }
    std::vector<int> Actions() const
    {
        std::vector<int> a;
        for (const Seen &s : seen)
            a.push_back(s.action);
        return a;
    }
};

// The rows made here share one day number, so the book alone tells them apart and GetJob(book,
// 1261212) finds them. Further attributes are pasted in as written, quotes included.
std::string Row(int book, const std::string &attrs = "")
{
    return "<job book=\"" + std::to_string(book) + "\" bday=\"1261212\" " + attrs + "/>";
}

class JobListHandlerTest : public JobListTestBase
{
protected:
    // The start times are global and would carry over from one test to the next, so they are
    // zeroed. The handler is made last and starts from emptied services.
    void SetUp() override
    {
        JobListTestBase::SetUp();
        ShellServices.clear();
        DriverStartTimes.fill(0);
        handler = std::make_unique<TJobListHandler>();
    }
    void TearDown() override
    {
        handler.reset();
        ShellServices.clear();
        JobListTestBase::TearDown();
    }

    // Hands one pushed item to the "joblist" (or "complete") handler. func 4
    // with withItem false is the link closing the list.
    void Push(int func, const std::string &row = "", bool completed = false, bool withItem = true)
    {
        // The position in the table is the func number: 0 inserts, 1 deletes, 2 clears, 3 opens a
        // refresh and 4 ends it. A func outside 0 to 4 would read past the table.
        static const char *types[] = {"Insert", "Delete", "Clear", "refreshing", "refreshed"};
        pugi::xml_document doc;
        const std::string text = std::string("<item type=\"") + types[func] + "\" list=\"" +
                                 (completed ? "complete" : "joblist") + "\">" + row + "</item>";
        ASSERT_TRUE(doc.load_string(text.c_str())) << text;
        // An empty node stands for a missing item. The document lives only until Push returns, so
        // the handler has to copy what it keeps from the node.
        const pugi::xml_node item = withItem ? doc.document_element() : pugi::xml_node();
        if (completed)
            handler->CompletedListPushHandler(func, item);
        else
            handler->JobListPushHandler(func, item);
    }
    void Insert(int book, const std::string &attrs = "", bool completed = false)
    {
        Push(0, Row(book, attrs), completed);
    }
    // A delete carries the book and day and no other attributes, as the key is enough to find the
    // row.
    void Delete(int book, bool completed = false) { Push(1, Row(book), completed); }
    // Listener "a" and the driver status refresh, both writing to `log`.
    void ListenWithLog(Recorder &a, std::vector<QString> &log)
    {
        ShellServices.onRefreshDriverStatus = [&log] { log.push_back("refresh"); };
        a.log = &log;
        a.name = "a";
        handler->AddJobListHandler(&Recorder::Handle, &a, false);
    }

    // Gives the books in list order, so a comparison checks the position of the rows as well as
    // which ones are there.
    std::vector<int> Books(const TJobListHandler::TRows &rows) const
    {
        std::vector<int> b;
        for (const auto &r : rows)
            b.push_back(r->book);
        return b;
    }

    std::unique_ptr<TJobListHandler> handler;
};

} // namespace

TEST_F(JobListHandlerTest, GetJobAndReplaysToANewListenerAlone)
{
    for (int b : {1, 2, 3})
        Insert(b);
    // Book 3 is now on both lists under the same key, which lets the test see which list GetJob
    // searches first.
    Insert(3, "", true);
    Insert(9, "", true);
    EXPECT_EQ(handler->GetJob(0, 1261212), nullptr);
    EXPECT_EQ(handler->GetJob(1, 0), nullptr);
    EXPECT_EQ(handler->GetJob(3, 1261212), handler->_activeJobList[2].get()) << "the active list first";
    EXPECT_EQ(handler->GetJob(9, 1261212), handler->_completedJobList[1].get());
    EXPECT_EQ(handler->GetJob(9, 1261213), nullptr);

    Recorder old, fresh, done;
    handler->AddJobListHandler(&Recorder::Handle, &old, false);
    handler->AddJobListHandler(&Recorder::Handle, &fresh, true);
    EXPECT_TRUE(old.seen.empty());
    // Three rows lie between the opening 2 and 3 and the closing 4, so the first row is at index 2
    // and book 3 at index 4. The older listener hears nothing of this.
    EXPECT_EQ(fresh.Actions(), (std::vector<int>{2, 3, 0, 0, 0, 4}));
    EXPECT_EQ(fresh.seen[2].item, handler->_activeJobList[0].get());
    EXPECT_EQ(fresh.seen[4].book, 3);
    handler->AddCompletedJobListHandler(&Recorder::Handle, &done, true);
    // The replay of the completed list is shorter: action 2 and then the rows, without the 3 and 4
    // that frame the active one.
    EXPECT_EQ(done.Actions(), (std::vector<int>{2, 0, 0}));
}

TEST_F(JobListHandlerTest, InsertReplaceDeleteAndClear)
{
    std::vector<QString> log;
    Recorder a;
    ListenWithLog(a, log);

    // A driver together with timea counts as allocated, and chg is in cents, so 100 is one dollar.
    // The replace below leaves timea out, which turns the job back into a pre-allocated one.
    Insert(5, "chg=\"100\" driver=\"12\" timea=\"12122026090000\"");
    ASSERT_EQ(a.seen.size(), 1u);
    TListJob *stored = handler->GetJob(5, 1261212);
    EXPECT_EQ(a.seen[0].item, stored) << "a new row is told as the stored row";
    EXPECT_EQ(log, (std::vector<QString>{"a0", "refresh"}));

    // a replace: the same stored object gets the new values, listeners see a separate row
    log.clear();
    a.hook = [&](int action, TListJob *item) {
        if (action == 5) {
            EXPECT_NE(item, stored);
            EXPECT_EQ(item->fee, M("2")) << "the item holds the new values";
            EXPECT_EQ(stored->fee, M("2")) << "the stored row is copied first";
            // The listener still sees the counters of the old row, 1 allocated and 0
            // pre-allocated. They turn to 0 and 1 after the listeners have returned and before the
            // test reads them again.
            EXPECT_EQ(handler->driverCounters[12].allocated, 1) << "counters follow after the listeners";
            EXPECT_EQ(handler->driverCounters[12].preAllocated, 0);
        }
    };
    Insert(5, "chg=\"200\" driver=\"12\"");
    a.hook = nullptr;
    EXPECT_EQ(handler->_activeJobList.size(), 1u);
    EXPECT_EQ(handler->GetJob(5, 1261212), stored);
    EXPECT_EQ(stored->fee, M("2"));
    EXPECT_EQ(handler->driverCounters[12].allocated, 0);
    EXPECT_EQ(handler->driverCounters[12].preAllocated, 1);
    EXPECT_EQ(log, (std::vector<QString>{"a5", "refresh"}));

    // a delete: action 1 without an item while the row still exists
    log.clear();
    a.hook = [&](int action, TListJob *item) {
        if (action == 1) {
            EXPECT_EQ(item, nullptr);
            EXPECT_NE(handler->GetJob(5, 1261212), nullptr);
        }
    };
    Delete(5);
    a.hook = nullptr;
    EXPECT_EQ(handler->GetJob(5, 1261212), nullptr);
    EXPECT_EQ(a.seen.back().action, 1);
    EXPECT_EQ(a.seen.back().book, 5);
    EXPECT_EQ(log, (std::vector<QString>{"a1", "refresh"}));
    EXPECT_EQ(handler->driverCounters[12].preAllocated, 0);
    log.clear();
    // Book 77 was never inserted. A delete without a matching row ends before listeners and the
    // status refresh are reached.
    Delete(77);
    Push(1, "<job book=\"0\" bday=\"0\"/>");
    EXPECT_TRUE(log.empty()) << "an unknown job calls nobody";

    // a clear: action 2, counters of the active list gone, no refresh
    Insert(6, "driver=\"12\" timea=\"12122026090000\" timep=\"12122026093000\"");
    // Driver 12 now has one allocated and picked-up job on the active list and one on the
    // completed list. Clearing the active list must take away the first and leave the second.
    Insert(7, "driver=\"12\"", true);
    log.clear();
    Push(2);
    EXPECT_EQ(log, (std::vector<QString>{"a2"}));
    EXPECT_TRUE(handler->_activeJobList.empty());
    EXPECT_EQ(handler->driverCounters[12].allocated, 0);
    EXPECT_EQ(handler->driverCounters[12].pickedUp, 0);
    EXPECT_EQ(handler->driverCounters[12].completed, 1) << "from the completed list";
}

// Pushed rows whose key cannot be a job are not stored, on either list, and
// call nobody; the rows around them are kept.
TEST_F(JobListHandlerTest, RowsWhoseKeyCannotBeAJobAreSkipped)
{
    std::vector<QString> log;
    Recorder a;
    ListenWithLog(a, log);
    // Each entry spoils one half of the key and keeps the other good; the last two leave one half
    // out. 1261399 has as many digits as the accepted 1261212 and is refused all the same.
    const char *keys[] = {
        "book=\"0\" bday=\"1261212\"",           "book=\"-3\" bday=\"1261212\"",
        "book=\"-2147483648\" bday=\"1261212\"", "book=\"9\" bday=\"0\"",
        "book=\"9\" bday=\"-1261212\"",          "book=\"9\" bday=\"99999999\"",
        "book=\"9\" bday=\"2147483647\"",        "book=\"9\" bday=\"1261399\"",
        "book=\"9\"",                               "bday=\"1261212\"",
    };
    for (bool completed : {false, true}) {
        // A good row goes in first, so the check afterwards shows that the bad ones neither joined
        // it nor removed it. The log is emptied next because this insert is allowed to call
        // listeners.
        Insert(1, "", completed);
        log.clear();
        for (const char *key : keys) {
            SCOPED_TRACE(key);
            Push(0, std::string("<job ") + key + " driver=\"12\"/>", completed);
        }
        EXPECT_TRUE(log.empty());
        const auto &rows = completed ? handler->_completedJobList : handler->_activeJobList;
        EXPECT_EQ(Books(rows), std::vector<int>{1});
    }
    // The bad rows all named driver 12, so a row that was counted without being stored would show
    // up here.
    EXPECT_EQ(handler->driverCounters[12].preAllocated, 0);
    EXPECT_EQ(handler->driverCounters[12].completed, 0);
}

TEST_F(JobListHandlerTest, MapCallsAndTheirOrder)
{
    std::vector<QString> log;
    ShellServices.onRefreshDriverStatus = [&] { log.push_back("refresh"); };
    ShellServices.onPlotJob = [&](const TListJob &j) { log.push_back("plot" + QString::number(j.book)); };
    ShellServices.onUnPlotJob = [&](const TListJob &j, bool stops) {
        log.push_back("unplot" + QString::number(j.book) + (stops ? "s" : ""));
    };
    Recorder a;
    a.log = &log;
    a.name = "a";
    handler->AddJobListHandler(&Recorder::Handle, &a, false);
    for (auto &row : MyChannelServAreas)
        for (bool &f : row)
            f = false;
    // With the other flags off, only a job of company 1 in area 3 is plotted: job 1 is, and job 2
    // in area 4 is not.
    MyChannelServAreas[1][3] = true;
    Insert(1, "company=\"1\" sa=\"3\"");
    Insert(2, "company=\"1\" sa=\"4\"");
    Insert(1, "company=\"1\" sa=\"3\"");
    Delete(1);
    Delete(2);
    // Plotting comes before the listeners and the status refresh after them. A replace plots job 1
    // again without an unplot in between. A delete unplots without asking for the area, so job 2
    // gets an unplot although it was never plotted.
    EXPECT_EQ(log, (std::vector<QString>{"plot1", "a0", "refresh", "a0", "refresh", "plot1", "a5", "refresh",
                                         "unplot1", "a1", "refresh", "unplot2", "a1", "refresh"}));
    // the completed list touches neither the map nor the main window
    log.clear();
    Insert(3, "company=\"1\" sa=\"3\"", true);
    Delete(3, true);
    EXPECT_TRUE(log.empty());
}

// The order differs from the active list: there the stored row already has the new values when
// listeners hear of a replace, here it still has the old ones. Code that listens to both lists
// cannot rely on one order.
TEST_F(JobListHandlerTest, CompletedReplaceTellsBeforeTheCopyAndMovesCharges)
{
    std::vector<std::pair<int, Money>> charges;
    handler->AddCompleted = [&](int drno, Money amount) { charges.emplace_back(drno, amount); };
    Recorder c;
    handler->AddCompletedJobListHandler(&Recorder::Handle, &c, false);
    Insert(1, "driver=\"7\" chg=\"2500\"", true);
    TListJob *stored = handler->GetJob(1, 1261212);
    EXPECT_EQ(c.seen.back().item, stored);
    c.hook = [&](int action, TListJob *) {
        if (action == 5) {
            EXPECT_EQ(stored->chg, M("25")) << "listeners hear before the copy";
        }
    };
    // The replace changes driver and charge together, so the old amount has to leave driver 7
    // before the new one goes to driver 8.
    Insert(1, "driver=\"8\" chg=\"3000\"", true);
    c.hook = nullptr;
    EXPECT_EQ(stored->chg, M("30"));
    Insert(2, "driver=\"7\" chg=\"100\"", true);
    Delete(1, true);
    Push(2, "", true);
    // Two charges cover the replace, -25 for driver 7 and 30 for driver 8. The delete takes back
    // the 30, and the clear takes back the 1 of the row still on the list. Both drivers end at
    // zero: 25 - 25 + 1 - 1 and 30 - 30.
    const std::vector<std::pair<int, Money>> expected = {
        {7, M("25")}, {7, M("-25")}, {8, M("30")}, {7, M("1")}, {8, M("-30")}, {7, M("-1")}};
    EXPECT_EQ(charges, expected);
    EXPECT_EQ(c.Actions(), (std::vector<int>{0, 5, 0, 1, 2}));
}

TEST_F(JobListHandlerTest, CheckListOnRefreshedWithAnItemOnly)
{
    int opened = 0;
    ShellServices.onShowDespatcherCheckList = [&] { ++opened; };
    // The D may stand anywhere in bflags, so xD counts as flagged.
    Insert(1, "bflags=\"xD\" driver=\"3\" timea=\"12122026090000\"");
    Insert(2, "bflags=\"D\" driver=\"4\" timea=\"12122026090000\"");
    Push(4);
    EXPECT_EQ(opened, 0) << "the setting is off";
    PrefDespatcherCheckList = true;
    Push(4);
    EXPECT_EQ(opened, 1) << "opened once for two flagged rows";
    Push(4, "", false, false);
    EXPECT_EQ(opened, 1) << "no check list when the link closes the list";
    Push(2);
    // Each of the three rows misses one condition and meets the others, so a condition dropped
    // from the check would open the list here.
    Insert(1, "bflags=\"d\" driver=\"3\" timea=\"12122026090000\"");
    Insert(2, "bflags=\"D\" driver=\"0\" timea=\"12122026090000\"");
    Insert(3, "bflags=\"D\" driver=\"5\"");
    Push(4);
    EXPECT_EQ(opened, 1) << "lower case, no driver or not allocated: no check list";
}

TEST_F(JobListHandlerTest, RefreshSweepsRowsTheServerNoLongerSends)
{
    Recorder a, c;
    handler->AddJobListHandler(&Recorder::Handle, &a, false);
    handler->AddCompletedJobListHandler(&Recorder::Handle, &c, false);
    for (int b : {1, 2, 3})
        Insert(b, "driver=\"4\"");
    Insert(8, "", true);
    Insert(9, "", true);
    a.seen.clear();
    Push(3);
    // The rows return in another order than they are stored in. They are replaced where they
    // stand, which is why the list ends as 1, 3 and not as 3, 1.
    Insert(3, "driver=\"4\"");
    Insert(1, "driver=\"4\"");
    Push(4);
    EXPECT_EQ(Books(handler->_activeJobList), (std::vector<int>{1, 3}));
    // Two replaces and one delete are all that listeners hear of a refresh; its start and end are
    // not passed on. Row 2 goes at the end, because until then it could still be sent.
    EXPECT_EQ(a.Actions(), (std::vector<int>{5, 5, 1}));
    EXPECT_EQ(a.seen.back().book, 2);
    EXPECT_EQ(handler->driverCounters[4].preAllocated, 2);

    // the completed list too
    Push(3, "", true);
    Insert(9, "", true);
    Push(4, "", true);
    EXPECT_EQ(Books(handler->_completedJobList), (std::vector<int>{9}));

    // a list closed by the link is not swept
    Push(3);
    // Closing the list also ends the refresh begun by func 3. The func 4 that follows therefore
    // finds no refresh open and leaves both rows alone, though neither was sent again.
    Push(4, "", false, false);
    Push(4);
    EXPECT_EQ(handler->_activeJobList.size(), 2u);
}

TEST_F(JobListHandlerTest, CountingRules)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(13, 0)));
    // Date 0 means today by the clock, so the clock has to be fixed first. With 12 December 2026
    // as today, the rows marked ready on the 13th belong to tomorrow.
    handler->ResetDriverCounters(0);
    const std::string today = " ready=\"12122026090000\"";
    // The driver in mdrno1 is counted like the main one: this single row adds an allocated and a
    // picked-up job to both 12 and 40.
    Insert(1, "driver=\"12\" mdrno1=\"40\" timea=\"12122026090000\" timep=\"12122026093000\"" + today);
    EXPECT_EQ(handler->driverCounters[12].allocated, 1);
    EXPECT_EQ(handler->driverCounters[12].pickedUp, 1);
    EXPECT_EQ(handler->driverCounters[40].allocated, 1);
    EXPECT_EQ(handler->driverCounters[40].pickedUp, 1);
    Insert(2, "driver=\"13\" mstat=\"F\" timec=\"12122026100000\"" + today);
    Insert(3, "driver=\"13\" box=\"B\"" + today);
    // Of the three rows for driver 13 this is the one that counts. It has a pick-up time but no
    // timea, so it is pre-allocated, and its pick-up is not added.
    Insert(4, "driver=\"13\" timep=\"12122026093000\"" + today);
    EXPECT_EQ(handler->driverCounters[13].completed, 0) << "active rows never count as completed";
    EXPECT_EQ(handler->driverCounters[13].preAllocated, 1) << "F and B rows are left out";
    EXPECT_EQ(handler->driverCounters[13].pickedUp, 0) << "pick-ups count with allocated rows only";
    Insert(5, "driver=\"14\" ready=\"13122026090000\"");
    Insert(6, "driver=\"14\" ready=\"13122026090000\"", true);
    // Row 7 is ready today and counts once for driver 14, whatever its mdrno2 of 10000 says. Row 6
    // is ready tomorrow and does not count yet.
    Insert(7, "driver=\"14\" driver2=\"15\" mdrno2=\"10000\"" + today, true);
    EXPECT_EQ(handler->driverCounters[14].preAllocated, 0) << "tomorrow's rows wait";
    EXPECT_EQ(handler->driverCounters[14].completed, 1);
    EXPECT_EQ(handler->driverCounters[15].completed, 0) << "the second driver is not counted";
    // Moving the date turns the picture round: row 5 now counts as pre-allocated, and driver 12,
    // whose row is ready on the 12th, drops to zero.
    handler->ResetDriverCounters(EncodeDate(2026, 12, 13));
    EXPECT_EQ(handler->driverCounters[14].preAllocated, 1);
    EXPECT_EQ(handler->driverCounters[14].completed, 1);
    EXPECT_EQ(handler->driverCounters[12].allocated, 0);
    handler->ResetDriverCounters(0);
    EXPECT_EQ(handler->driverCounters[12].allocated, 1);
}

TEST_F(JobListHandlerTest, RandomEventsLeaveCountersEqualToARecount)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(13, 0)));
    handler->ResetDriverCounters(0);
    // The fixed seed makes a failing run repeatable with the same sequence of events.
    QRandomGenerator rng(12345);
    // Gives 0 to n - 1, so pick(6) can also yield driver 0.
    auto pick = [&](int n) { return int(rng.bounded(n)); };
    for (int step = 0; step < 3000; ++step) {
        // About a third of the events go to the completed list. With 40 books over 3000 steps most
        // inserts hit a stored row, so the counters are tested mainly on replaces, where the old
        // row must be taken out and the new one added.
        const bool completed = pick(3) == 0;
        const int book = 1 + pick(40);
        const int kind = pick(100);
        // Out of 100 draws about 70 insert, 20 delete, 3 clear, 3 open a refresh, 2 end one and 2
        // change the date. A refresh can stay open across many other events and then sweep.
        if (kind < 70) {
            std::string attrs = "driver=\"" + std::to_string(pick(6)) + "\"";
            // The extra driver may be the same as the main one, which the running count and the
            // recount must treat alike.
            if (pick(2))
                attrs += " mdrno" + std::to_string(1 + pick(5)) + "=\"" + std::to_string(pick(6)) + "\"";
            if (pick(2))
                attrs += " timea=\"12122026090000\"";
            if (pick(2))
                attrs += " timep=\"12122026093000\"";
            if (pick(3) == 0)
                attrs += " timec=\"12122026100000\"";
            if (pick(5) == 0)
                attrs += " mstat=\"F\"";
            if (pick(5) == 0)
                attrs += " box=\"B\"";
            attrs += pick(4) == 0 ? " ready=\"13122026090000\"" : " ready=\"12122026090000\"";
            Insert(book, attrs, completed);
        } else if (kind < 90) {
            Delete(book, completed);
        } else if (kind < 93) {
            Push(2, "", completed);
        } else if (kind < 96) {
            Push(3, "", completed);
        } else if (kind < 98) {
            Push(4, "", completed);
        } else {
            handler->ResetDriverCounters(pick(2) ? 0 : EncodeDate(2026, 12, 12 + pick(2)));
        }
        if (step % 100 == 99) {
            // Compared at steps 99, 199 and so on up to 2999, 30 times in all. The recount stays
            // in force afterwards, so a difference found here arose within the last 100 steps.
            const auto before = handler->driverCounters;
            handler->ResetDriverCounters(handler->driverCounterDate);
            for (size_t d = 0; d < before.size(); ++d) {
                ASSERT_EQ(before[d].preAllocated, handler->driverCounters[d].preAllocated) << step << " " << d;
                ASSERT_EQ(before[d].allocated, handler->driverCounters[d].allocated) << step << " " << d;
                ASSERT_EQ(before[d].pickedUp, handler->driverCounters[d].pickedUp) << step << " " << d;
                ASSERT_EQ(before[d].completed, handler->driverCounters[d].completed) << step << " " << d;
            }
        }
    }
}

TEST_F(JobListHandlerTest, ListenersMayRegisterAndRemoveDuringACall)
{
    Recorder a, b, c, d;
    handler->AddJobListHandler(&Recorder::Handle, &a, false);
    handler->AddJobListHandler(&Recorder::Handle, &b, false);
    handler->AddJobListHandler(&Recorder::Handle, &c, false);
    // a removes itself and adds d; b removes c
    a.hook = [&](int, TListJob *) {
        handler->RemoveJobListHandler(&Recorder::Handle, &a);
        handler->AddJobListHandler(&Recorder::Handle, &d, false);
    };
    b.hook = [&](int, TListJob *) { handler->RemoveJobListHandler(&Recorder::Handle, &c); };
    Insert(1);
    EXPECT_EQ(a.seen.size(), 1u);
    // The first event meets a, b and c. Its first call removes a and adds d, the second removes c.
    // So b is still reached, c is not, and d starts with the next event.
    EXPECT_EQ(b.seen.size(), 1u) << "not skipped when an earlier listener leaves";
    EXPECT_EQ(c.seen.size(), 0u) << "removed before its turn";
    EXPECT_EQ(d.seen.size(), 0u) << "added during the call: misses this event";
    a.hook = b.hook = nullptr;
    Insert(2);
    EXPECT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(d.seen.size(), 1u);
    // The two left are b and d.
    EXPECT_EQ(handler->ListenerCount(), 2);

    // a listener registered twice is called twice and removed once at a time
    handler->AddJobListHandler(&Recorder::Handle, &b, false);
    Insert(3);
    // Two registrations give two calls for one insert, from 2 to 4. After one removal the next
    // insert adds a single call, giving 5.
    EXPECT_EQ(b.seen.size(), 4u);
    handler->RemoveJobListHandler(&Recorder::Handle, &b);
    Insert(4);
    EXPECT_EQ(b.seen.size(), 5u);
    handler->RemoveJobListHandler(&Recorder::Handle, &b);
    // The second registration went with the line above, so this removal finds nothing and must do
    // no harm; d stays registered.
    handler->RemoveJobListHandler(&Recorder::Handle, &b);
    Insert(5);
    EXPECT_EQ(b.seen.size(), 5u);
    EXPECT_EQ(handler->ListenerCount(), 1);

    // a listener that registers with a replay while being called
    Recorder late;
    bool registered = false;
    d.hook = [&](int, TListJob *) {
        // The exchange lets the first call alone register the late listener; another call of this
        // hook would otherwise add it a second time.
        if (!std::exchange(registered, true))
            handler->AddJobListHandler(&Recorder::Handle, &late, true);
    };
    Insert(6);
    // The replay holds six rows, since row 6 is stored before listeners are told. The late
    // listener gets it through the replay and not again from the event in progress.
    EXPECT_EQ(late.Actions(), (std::vector<int>{2, 3, 0, 0, 0, 0, 0, 0, 4}));
}

TEST_F(JobListHandlerTest, BusyWhileTheActiveListChangesEvenWhenAListenerFails)
{
    Recorder a;
    bool busyInside = false;
    a.hook = [&](int action, TListJob *) {
        busyInside = handler->busy;
        if (action == 0)
            throw std::runtime_error("listener failed");
    };
    handler->AddJobListHandler(&Recorder::Handle, &a, false);
    // The exception passes through to the caller, yet busy is cleared on the way out. The row was
    // stored before the listener failed and is kept.
    EXPECT_THROW(Insert(1), std::runtime_error);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(handler->busy);
    EXPECT_EQ(handler->_activeJobList.size(), 1u);
    a.hook = nullptr;
    Insert(2);
    // One record is from the call that threw, the other from this insert.
    EXPECT_EQ(a.seen.size(), 2u) << "the walk is usable again";
}

TEST_F(JobListHandlerTest, DriverStartTimes)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(13, 0)));
    DriverStartTimes[20] = EncodeDateTime(2026, 12, 11, 6, 0);
    // For driver 20 the completion at 9:00 is the earliest time. Driver 21, the second driver, is
    // not credited with it and takes the arrival at 10:00, which is before the pick-up at 10:15.
    Insert(1, "driver=\"20\" driver2=\"21\" timeap=\"12122026100000\" timep=\"12122026101500\" timec=\"12122026090000\"");
    EXPECT_EQ(DriverStartTimes[20], At(9, 0)) << "yesterday's start gives way; completion counts for drno";
    EXPECT_EQ(DriverStartTimes[21], At(10, 0)) << "the second driver by arrival and pick-up";
    // An earlier time on the same day moves the start forward, from 10:00 to 9:30.
    Insert(2, "driver=\"21\" timep=\"12122026093000\"");
    EXPECT_EQ(DriverStartTimes[21], At(9, 30));
    // 6:00 would be earlier still but lies on the day before, so it is ignored.
    Insert(3, "driver=\"21\" timep=\"11122026060000\"");
    EXPECT_EQ(DriverStartTimes[21], At(9, 30));
    // Without a main driver the row sets no start time, not even for its second driver 22.
    Insert(4, "driver=\"0\" driver2=\"22\" timep=\"12122026060000\"");
    Insert(5, "driver=\"10000\" timep=\"12122026060000\"");
    EXPECT_EQ(DriverStartTimes[22], 0);
    EXPECT_EQ(DriverStartTimes[0], 0);
}

TEST_F(JobListHandlerTest, ReserviceFollowsTheSettings)
{
    Insert(1, "serv=\"EXP\"");
    Insert(2, "serv=\"EXP\"", true);
    // The rows were stored before a highlight service was set up, so they have none. They receive
    // it when ReserviceJobs goes over the rows of both lists.
    EXPECT_FALSE(handler->GetJob(1, 1261212)->svc);
    auto h = std::make_shared<THighlightService>();
    // Written in lower case while the rows have EXP, so the match must not depend on case.
    h->code = "exp";
    PrefHighlightService = {h};
    ShellServices.ReserviceJobs();
    EXPECT_EQ(handler->GetJob(1, 1261212)->svc, h);
    EXPECT_EQ(handler->GetJob(2, 1261212)->svc, h);
    PrefHighlightService.clear();
}

TEST_F(JobListHandlerTest, DragObjectFindsRowsAgainAtTheDrop)
{
    Insert(1, "", false);
    // Two stops, so that index 1 can be told from the first one when the stop is looked up again.
    Push(0, "<job book=\"2\" bday=\"1261212\"><s sub=\"A\"/><s sub=\"B\"/></job>");
    auto *drag = new TDragDrop;
    drag->fromUnalloc = true;
    drag->SetLj(handler->GetJob(1, 1261212));
    drag->SetStop(handler->GetJob(2, 1261212), 1);
    drag->AddMultiple(handler->GetJob(1, 1261212));
    drag->AddMultiple(handler->GetJob(2, 1261212));
    EXPECT_TRUE(drag->hasFormat(TDragDrop::MimeType()));
    // a push during the drag frees row 1
    Delete(1);
    // The lookup goes through the handler at the time of the drop and gives null for a row that
    // has gone, where a pointer kept since the start of the drag would refer to freed memory.
    EXPECT_EQ(drag->lj(*handler), nullptr);
    ASSERT_NE(drag->stop(*handler), nullptr);
    EXPECT_EQ(drag->stop(*handler)->sub.str(), "B");
    // Row 1 is left out of the list instead of appearing as a null entry, so the caller can use
    // each element as it is.
    EXPECT_EQ(drag->multiple(*handler), (QList<TListJob *>{handler->GetJob(2, 1261212)}));
    // the drag owns the object and frees it
    QObject source;
    // QDrag deletes its mime data when it is destroyed, and the QPointer turns null at that
    // moment. The test must not delete the object itself.
    QPointer<TDragDrop> watch(drag);
    {
        QDrag qdrag(&source);
        qdrag.setMimeData(drag);
    }
    EXPECT_TRUE(watch.isNull());

    // A stop reference carries the key of its job and the stop's id. The copy finds the same job
    // and stop through the handler, and seq and stopno come across unchanged.
    SStop a, b;
    TListJob *job = handler->GetJob(2, 1261212);
    a.book = job->book;
    a.bday = job->bday;
    a.stopid = job->stops[0]->stopid;
    a.seq = 3;
    a.stopno = 0;
    b.Assign(a);
    EXPECT_EQ(b.Job(*handler), job);
    EXPECT_EQ(b.Stop(*handler), job->stops[0].get());
    EXPECT_EQ(b.seq, 3);
    EXPECT_EQ(b.stopno, 0);
}

// The raise-query dialog and the query history without a server: the walk
// through the canned phrases on the function keys (built-in and a site's own
// text), the query's day for each action, the forward buttons, a job with
// one stop; the history's threads, cell texts and the clicks on its grid.
#include "GuiWait.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/queries/TFQueryJob.h"
#include "screens/queries/TFQueryList.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stops are numbered from 1 in their texts, so Job(2) holds "SUBURB 1", "1 Main St" and "SUBURB
// 2", "2 Main St". A test can tell from a label's text which stop it was filled from.
std::unique_ptr<TQivJob> Job(int stops, int driver = 0)
{
    auto j = std::make_unique<TQivJob>();
    j->book = 1661;
    j->bday = EncodeDate(2026, 12, 12);
    j->driver = driver;
    for (int i = 0; i < stops; ++i) {
        auto s = std::make_unique<TStop>();
        s->SSuburb = QStringLiteral("SUBURB %1").arg(i + 1);
        s->SAddress = QStringLiteral("%1 Main St").arg(i + 1);
        j->Stops.push_back(std::move(s));
    }
    return j;
}

class QueryJobTest : public ::testing::Test
{
protected:
    // The layout options are global. They are reset on both sides of each test so that a site text
    // set here can't reach another test.
    void SetUp() override { ResetLayoutOptions(); }
    void TearDown() override { ResetLayoutOptions(); }
    // The phrases are built from the layout options as they stand at this call, so a test sets
    // LayoutQueries before it opens the dialog. The job has two stops because SetJob refuses one
    // with a single stop. It is destroyed on return, while the dialog goes on with its own copy.
    std::unique_ptr<TFQueryJob> Open(int driver = 0)
    {
        auto d = std::make_unique<TFQueryJob>();
        d->queries = BuildQueryPhrases();
        d->ShowFunctionKeys(&d->queries);
        const auto job = Job(2, driver);
        EXPECT_TRUE(d->SetJob(*job));
        d->FormShow();
        d->show();
        return d;
    }
    static QStringList Captions(const TFQueryJob &d)
    {
        QStringList out;
        for (QLabel *l : d.labels)
            out << l->text();
        return out;
    }
    // As a member it exists before SetUp runs and until TearDown is over, so it spans every dialog
    // a test opens.
    TempRegistry registry;
};

TEST_F(QueryJobTest, FunctionKeysWalkThePhrases)
{
    struct Step {
        Qt::Key key;
        const char *memoAfter;
        // Empty when the captions are blank, which does not mean the keys are dead: in the first
        // case F2 adds "At door " a second time, and after a site's text F1 still picks from the
        // first list.
        const char *firstCaption;  // caption of F1 after the key
    };
    struct Case {
        const char *name;
        int siteKey;  // layout option "query<n>" set to "Site text" (0: none)
        std::vector<Step> steps;
        // The expected f7option once all the steps are done. It stays set when other keys follow,
        // as in the third case, where F7 comes first and F1 last.
        bool f7;
    };
    const std::vector<Case> cases = {
        {"built-in, second level, then the same list again",
         0,
         {{Qt::Key_F1, "No one home, CAN leave safe ", "F1: Under door "},
          {Qt::Key_F2, "No one home, CAN leave safe \nAt door ", ""},
          {Qt::Key_F2, "No one home, CAN leave safe \nAt door \nAt door ", ""}},
         false},
        {"a site's own text has no second level",
         3,
         {{Qt::Key_F3, "Site text", ""},
          {Qt::Key_F1, "Site text\nNo one home, CAN leave safe ", "F1: Under door "}},
         false},
        {"F7 marks the opening; keys beyond the list do nothing",
         0,
         {{Qt::Key_F7, "Please ring and inform cust, drv on their way ", "F1: # Minutes till driver arrives "},
          {Qt::Key_F2, "Please ring and inform cust, drv on their way ", "F1: # Minutes till driver arrives "},
          {Qt::Key_F1, "Please ring and inform cust, drv on their way \n# Minutes till driver arrives ", ""}},
         true},
        {"F7 of a second level that has one",
         0,
         {{Qt::Key_F1, "No one home, CAN leave safe ", "F1: Under door "},
          {Qt::Key_F7, "No one home, CAN leave safe \nCan confirm address", ""}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not for each case. Without this reset the "Site
        // text" of the second case would still sit on F3 in the later ones.
        ResetLayoutOptions();
        // siteKey counts from 1 like the function keys and the array from 0, so F3 is element 2.
        // This has to come before Open, which builds the phrases.
        if (c.siteKey > 0)
            LayoutQueries[size_t(c.siteKey - 1)] = QStringLiteral("Site text");
        auto d = Open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        EXPECT_EQ(d->labels[0]->text(), QStringLiteral("F1: No one home, CAN leave safe "));
        for (const Step &s : c.steps) {
            QTest::keyClick(d->query, s.key);
            // The phrases' trailing blanks count in this comparison. A pick into an empty memo
            // adds no line break; each later pick starts a new line.
            EXPECT_EQ(d->query->toPlainText(), QString::fromLatin1(s.memoAfter));
            EXPECT_EQ(d->labels[0]->text(), QString::fromLatin1(s.firstCaption));
        }
        EXPECT_EQ(d->f7option, c.f7);
        // The caret at the end, nothing selected.
        EXPECT_FALSE(d->query->textCursor().hasSelection());
        EXPECT_TRUE(d->query->textCursor().atEnd());
    }
}

TEST_F(QueryJobTest, TheQueryDayOfEachAction)
{
    const TDateTime day = EncodeDate(2026, 12, 12);
    struct Case {
        const char *name;
        TDateTime timeB;
        TDateTime send, log;
    };
    // Both results are whole days, with the time of day dropped: 23:30 on the 11th gives a send
    // day of the 11th at midnight. The log day follows the booking forward to the 13th but not
    // back to the 11th, where it stays on the job day.
    const Case cases[] = {
        {"not booked", 0, day, day},
        {"booked at 23:30 the day before", EncodeDateTime(2026, 12, 11, 23, 30), day - 1, day},
        {"booked after the job day", EncodeDateTime(2026, 12, 13, 9, 15), day + 1, day + 1},
        {"booked on the job day", EncodeDateTime(2026, 12, 12, 8, 0), day, day},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFQueryJob d;
        auto job = Job(2);
        // Set before SetJob, because the dialog copies the job and would not see a later change.
        job->timeB = c.timeB;
        ASSERT_TRUE(d.SetJob(*job));
        EXPECT_EQ(d.SendDay(), c.send);
        EXPECT_EQ(d.LogDay(), c.log);
    }
}

TEST_F(QueryJobTest, ForwardButtonsOnlyWithADriverAndNoDialogForOneStop)
{
    {
        auto d = Open(0);
        // isVisible is true only inside a shown window, so these checks depend on Open having
        // called show.
        EXPECT_FALSE(d->Button4->isVisible());
        EXPECT_FALSE(d->Button5->isVisible());
        // The suburb comes from the first stop and the address below from the second.
        EXPECT_EQ(d->SuburbName->text(), QStringLiteral("SUBURB 1"));
        EXPECT_EQ(d->DAddressDetails->text(), QStringLiteral("2 Main St"));
    }
    {
        auto d = Open(12);
        EXPECT_TRUE(d->Button4->isVisible());
        EXPECT_EQ(d->Button4->text(), QStringLiteral("Forward Drv 12"));
        EXPECT_EQ(d->Button5->text(), QStringLiteral("Fwd 12 and Close"));
    }
    TFQueryJob d;
    const auto one = Job(1);
    EXPECT_FALSE(d.SetJob(*one));
    // The entry shows nothing for it (no dialog is left waiting).
    ShowQueryJob(10, 10, one.get(), nullptr);
    ShowQueryJob(10, 10, nullptr, nullptr);
    // The dialog works on its own copy.
    const auto two = Job(2);
    ASSERT_TRUE(d.SetJob(*two));
    EXPECT_NE(d.j.get(), two.get());
    // The current stop must point into the dialog's copy; a pointer into the caller's job would
    // dangle once that job is gone.
    EXPECT_EQ(d.pstop, d.j->Stops[0].get());
}

TEST_F(QueryJobTest, PlacedAboveTheScreenBottomAndInsideItsWidth)
{
    TFQueryJob d;
    d.show();
    const QRect screen = d.screen()->geometry();
    // Only 10 pixels are left to the right and below, so the window is pushed back: its bottom
    // ends 30 pixels above the screen's, its right edge on the screen's edge. A point with enough
    // room, such as (40, 50), is used as given.
    d.Place(screen.right() - 10, screen.bottom() - 10);
    EXPECT_EQ(d.frameGeometry().bottom(), screen.bottom() - 30);
    EXPECT_EQ(d.frameGeometry().right(), screen.right());
    d.Place(40, 50);
    EXPECT_EQ(d.pos(), QPoint(40, 50));
}

// ---- the query history ----

TQueryListRow Message(int id, int subid, const char *from, int minute, const char *msg = "text", int raised = 2,
                      int destination = 1)
{
    TQueryListRow r;
    r.id = id;
    r.subid = subid;
    r.fromoptr = QString::fromLatin1(from);
    r.time = EncodeDateTime(2026, 12, 12, 9, minute);
    r.data = QString::fromLatin1(msg);
    r.raised = raised;
    r.destination = destination;
    return r;
}

class QueryHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the workstation's time at 10:00 on the day of the test messages, so that "today"
        // doesn't depend on when the tests run.
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        ServerClockOffset = 0;
    }
    void TearDown() override
    {
        clock.reset();
        UsaSettings = false;
    }
    std::unique_ptr<ScopedLocalClock> clock;
};

TEST_F(QueryHistoryTest, ThreadsNewestFirstEachHeadedByItsFirstMessage)
{
    // In the server's order, mixed.
    std::vector<TQueryListRow> rows = {Message(7, 1, "tom", 11), Message(9, 0, "maria", 30), Message(7, 0, "sarah", 5),
                                       Message(7, 2, "maria", 20)};
    // Sorts in place and adds a heading for each thread: four messages in two threads become six
    // rows.
    BuildQueryThreads(rows);
    struct Want {
        bool heading;
        int id, subid;
    };
    // The higher thread id comes first, and within a thread the subids run downwards, so the
    // message that began it is last. A heading carries subid 0.
    const Want want[] = {{true, 9, 0}, {false, 9, 0}, {true, 7, 0}, {false, 7, 2}, {false, 7, 1}, {false, 7, 0}};
    // Must stop the test on a mismatch, since the loop indexes both lists by the size of one.
    ASSERT_EQ(rows.size(), std::size(want));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].heading, want[i].heading);
        EXPECT_EQ(rows[i].id, want[i].id);
        EXPECT_EQ(rows[i].subid, want[i].subid);
    }
    EXPECT_EQ(rows[0].data, QStringLiteral("Thread created by maria at 09:30"));
    // The heading names sarah at 09:05, from subid 0, although maria's subid 2 is the newest
    // message of the thread.
    EXPECT_EQ(rows[2].data, QStringLiteral("Thread created by sarah at 09:05"));
}

TEST_F(QueryHistoryTest, CellTexts)
{
    TQueryListRow r = Message(7, 0, "sarah", 5, "where?", 0, 4);
    EXPECT_EQ(QueryCellText(0, r), QStringLiteral("09:05"));
    EXPECT_EQ(QueryCellText(1, r), QStringLiteral("sarah"));
    EXPECT_EQ(QueryCellText(2, r), QStringLiteral("Driver"));
    EXPECT_EQ(QueryCellText(3, r), QString());  // code 4 names no party
    EXPECT_EQ(QueryCellText(4, r), QStringLiteral("where?"));
    const char *const names[] = {"Driver", "Bookings", "Radio", "Log", ""};
    for (int code = 0; code <= 4; ++code)
        EXPECT_EQ(QueryPartyName(code), QString::fromLatin1(names[code]));
    // The same day of last month is an older day; the server's date decides.
    r.time = EncodeDateTime(2026, 11, 12, 9, 5);
    EXPECT_EQ(QueryCellText(0, r), QStringLiteral("12/11 09:05"));
    UsaSettings = true;
    EXPECT_EQ(QueryCellText(0, r), QStringLiteral("11/12 09:05"));
    UsaSettings = false;
    // Today by the workstation, yesterday by the server's clock.
    r.time = EncodeDateTime(2026, 12, 12, 9, 5);
    // The offset is in days: the server is now at 13 December, which makes a message of the 12th
    // an older one.
    ServerClockOffset = 1.0;
    EXPECT_EQ(QueryCellText(0, r), QStringLiteral("12/12 09:05"));
    ServerClockOffset = 0;
}

TEST_F(QueryHistoryTest, ClicksExpandOneRowAndEnableReinstateForDeletedOnes)
{
    TempRegistry registry;
    TFQueryList w(1661, EncodeDate(2026, 12, 12));
    // Kept low so that the thirteen rows don't fit, which the scrolling check at the end needs.
    w.resize(581, 200);
    for (int i = 0; i < 12; ++i)
        w.QueryList.push_back(Message(5, i, "sarah", i, i == 3 ? "x **** DELETED BY sarah ****" : "long text"));
    BuildQueryThreads(w.QueryList);  // heading at grid row 1; subid 11 … 0 at rows 2 … 13
    w.Refresh();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int normal = w.MessageList->verticalHeader()->defaultSectionSize();
    // Grid rows count the header as row 0 and the table view doesn't, so grid row 2 is view row 1.
    const auto height = [&](int r) { return w.MessageList->rowHeight(r - 1); };
    struct Click {
        int row;
        int expanded;  // oldRow after the click
        bool reinstate;
    };
    const Click clicks[] = {
        {2, 2, false},   // a message grows
        {2, 2, false},   // clicked again: stays
        {10, 10, true},  // the deleted one (subid 3); the other shrinks
        {1, 10, false},  // a heading: the expanded row shrinks, nothing grows
        {0, -1, false},  // the header row
        {99, -1, false}, // beyond the rows
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.row);
        // Grid row 2 is model row 1, and column 4 holds the message text. The other rows call the
        // handler directly, as 0 and 99 have no cell to click.
        if (c.row == 2) {
            // A real click on the cell.
            const QRect cell = w.MessageList->visualRect(w.MessageList->model()->index(1, 4));
            QTest::mouseClick(w.MessageList->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            w.MessageListClick(c.row);
        }
        EXPECT_EQ(w.oldRow, c.expanded);
        EXPECT_EQ(w.reinstateBtn->isEnabled(), c.reinstate);
        // Every row is checked, so a row that failed to shrink shows up. A click on the heading
        // leaves oldRow at 10 with nothing expanded, hence the exception for row 1.
        for (int r = 1; r <= int(w.QueryList.size()); ++r)
            EXPECT_EQ(height(r), r == c.expanded && c.row != 1 ? TFQueryList::JobExpandedHeight : normal) << r;
    }
    // Near the bottom the grid scrolls two rows on.
    w.MessageList->scrollToTop();
    const int top = w.MessageList->rowAt(0);
    const int last = w.MessageList->rowAt(w.MessageList->viewport()->height() - 2) + 1;  // grid row
    w.MessageListClick(last);
    EXPECT_EQ(w.MessageList->rowAt(0), top + 2);
    // Reinstate with nothing deleted selected.
    QStringList shown;
    // The previous answerer is kept and put back at the end, because this one refers to the local
    // list of texts.
    const auto answerer = SetMessageAnswerer([&](const MessageRequest &m) {
        shown << m.text;
        return MsgResult::Ok;
    });
    w.selectedRow = 2;
    w.reinstateBtnClick();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Could not load selected query")});
    SetMessageAnswerer(answerer);
}

} // namespace

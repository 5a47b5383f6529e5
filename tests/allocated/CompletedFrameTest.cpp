// The completed work frame without a server: heading clicks, sort keys and
// groups, the observer, cell texts, colours, row heights and the registry.
#include "AllocatedTestSupport.h"
#include "TempRegistry.h"
#include "TurnEquivalence.h"

#include "core/LoginValues.h"
#include "core/ReferenceLists.h"
#include "core/Themes.h"
#include "frames/allocated/TFrameCompleted.h"
#include "platform/Clock.h"

#include <QLabel>
#include <QSpinBox>
#include <QTableView>

namespace {

// One heading click and the state expected right after it. key and reverse are what
// CompletedHeadingClick must leave behind, so an entry also depends on the entries before it in
// its sequence. heading is the text CompletedSortDescription must give for that pair.
struct Click {
    int columnId;
    int key;
    int reverse;
    const char *heading;
};

// Columns 4 and 5 share key 1. From a different key either one selects Service Area; a further
// click while key is 1 goes to the column's own suburb key, 9 for From and 10 for To. From thus
// alternates 1, 9, 1, and reverse stays 0 throughout. Other columns flip reverse when their key is
// already the current one.
TEST(CompletedHeadingTest, ClickSequences)
{
    struct Case {
        const char *name;
        std::vector<Click> clicks;
    };
    // Columns 2, 15, 16, 17 and 18 all yield key -1, described as Job Number. The toggle compares
    // keys, not columns, so in the last case 18 gives reverse 0, then 15 gives 1, 16 gives 0 and
    // 17 gives 1, although no column is clicked twice.
    const std::vector<Case> cases = {
        {"From three times from the start",
         {{4, 1, 0, "Service Area"}, {4, 9, 0, "From Suburb"}, {4, 1, 0, "Service Area"}}},
        {"To under Service Area", {{5, 1, 0, "Service Area"}, {5, 10, 0, "To Suburb"}}},
        {"From then To keeps the reverse flag", {{4, 1, 0, "Service Area"}, {9, 3, 0, "Ready Time"},
                                                  {9, 3, 1, "Ready Time Reverse Order"},
                                                  {4, 1, 0, "Service Area"}, {5, 10, 0, "To Suburb"}}},
        {"Job No toggles", {{2, -1, 0, "Job Number"}, {2, -1, 1, "Job Number Reverse Order"}}},
        {"Del toggles from the start", {{19, 19, 0, "Completed Time"}, {19, 19, 1, "Completed Time Reverse Order"}}},
        {"Client, Serv, Alloc, P/Up", {{3, 2, 0, "Client Code"}, {6, 5, 0, "Service Code"},
                                       {10, 6, 0, "Allocated Time"}, {11, 8, 0, "Pickup Time"},
                                       {11, 8, 1, "Pickup Time Reverse Order"}}},
        {"Pri, PCS, DWgt, Wgt sort nothing", {{18, -1, 0, "Job Number"}, {15, -1, 1, "Job Number Reverse Order"},
                                               {16, -1, 0, "Job Number"}, {17, -1, 1, "Job Number Reverse Order"}}},
    };
    for (const Case &c : cases) {
        // Each sequence restarts from key 19 with reverse 1, the order a frame shows once a driver
        // is selected. That is why the first click on column 19 counts as a repeat and turns
        // reverse from 1 to 0.
        int key = 19, reverse = 1;
        for (const Click &k : c.clicks) {
            // key and reverse are changed in place and fed to the next click, so one wrong step
            // can make the later steps of the same case fail too.
            CompletedHeadingClick(k.columnId, key, reverse);
            EXPECT_EQ(key, k.key) << c.name << " id " << k.columnId;
            EXPECT_EQ(reverse, k.reverse) << c.name << " id " << k.columnId;
            EXPECT_EQ(CompletedSortDescription(key, reverse), QString::fromLatin1(k.heading)) << c.name;
        }
    }
}

TEST(CompletedHeadingTest, RowHeights)
{
    // Expected heights for font sizes 7 to 20, found at index size - 7: size 12 reads index 5,
    // which is 23. The steps between sizes vary from 1 to 3, so the heights are listed one by one.
    // RegistryRoundTrip relies on the same 23.
    const int heights[] = {13, 15, 18, 19, 21, 23, 25, 27, 29, 31, 33, 36, 37, 39};
    for (int size = 7; size <= 20; ++size)
        EXPECT_EQ(DetailRowHeight(size), heights[size - 7]) << size;
}

// Fixture for the tests that turn one pushed job into cell text or colours. The preferences and
// box names it touches are globals, so they are put back on both sides of a test; otherwise a
// setting left on by one test would change the next one's results.
class CompletedTextTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        PrefShowOwnNo = PrefCustomerName = PrefShowFinalSuburb = PrefUseNotesIcon = false;
        PrefCheckReturnFlag = PrefListMultipleServices = PrefLowerCaseAdvanced = false;
        // Box numbers in a row count from 1: boxno 2 names South, while boxno 3 has no name here
        // and the cell falls back to the plain suburb.
        BoxNames = {QStringLiteral("North"), QStringLiteral("South")};
    }
    void TearDown() override
    {
        PrefShowOwnNo = PrefCustomerName = PrefShowFinalSuburb = PrefUseNotesIcon = false;
        PrefCheckReturnFlag = PrefListMultipleServices = PrefLowerCaseAdvanced = false;
        // The colour preferences are reset only here, not in SetUp, so a test that sets them
        // relies on this step to keep them from the tests that follow.
        PrefPriorityColour = PrefAdvancedAndPermJobsColour = PrefHighlightColour = PrefNoColour;
        PrefAllocatedColour = PrefInternetBookingColour = PrefNoColour;
        BoxNames.clear();
        HandlerTest::TearDown();
    }
    // Pushes an insert to the completed list, then looks the job up by book number and TestDay,
    // the same day JobRow writes into bday. Pushing a book number that is already listed updates
    // that job. The lookup can give null, so callers that use the result assert it first.
    TListJob *Row(int book, const std::string &attrs, const std::string &stops = "")
    {
        PushRow(*handler, 0, JobRow(book, attrs, stops), true);
        return handler->GetJob(book, TestDay);
    }
};

// Each case resets the preferences, applies its own, empties the list, pushes a single job and
// formats one cell of it. The order matters: the preferences must be in place before the text is
// made.
TEST_F(CompletedTextTest, CellTexts)
{
    // The last drop repeats the pickup's suburb, name and address in other letter case. The final
    // suburb case needs the third stop, since with two stops the cell keeps the tos suburb. The
    // rtn case uses the same stops together with a matching fname and faddr.
    const std::string threeStops = "<pickup sub=\"Carlton\" name=\"Acme\" addr=\"1 Main St\"/>"
                                   "<drop sub=\"Kew\" name=\"B\" addr=\"2 Side St\"/>"
                                   "<drop sub=\"CARLTON\" name=\"ACME\" addr=\"1 MAIN ST\"/>";
    struct Case {
        const char *name;
        // Runs after the reset in the loop, so a case names only the settings it turns on.
        std::function<void()> prefs;
        int book;
        // Times are written as day, month, year, hour and minute: 091220261005 is 9 December 2026,
        // 10:05. The cell shows it as 9/12, or 12/9 with UsaSettings on.
        std::string attrs;
        std::string stops;
        // Uses the same column ids as the heading clicks, for example 9 for the ready time and 19
        // for the completed time. An id the function has no text for, such as 7, gives an empty
        // string.
        int column;
        const char *text;
    };
    // Several cases sit on a boundary. Book 999 is below FirstBookNo, 2000, and turns lower case.
    // A job ready at 10:00 and booked at 09:54 is six minutes ahead and turns lower case too, but
    // one booked at 09:55 is only five ahead and does not. Dead weight is divided by 1000 and cut,
    // not rounded: 999 shows 0 and 25400 shows 25.
    const std::vector<Case> cases = {
        {"job number", [] {}, 5001, "userno=\"C-77\"", "", 2, "5001"},
        {"own number", [] { PrefShowOwnNo = true; }, 5001, "userno=\"C-77\"", "", 2, "C-77"},
        {"own number blank", [] { PrefShowOwnNo = true; }, 5001, "userno=\"  \"", "", 2, "5001"},
        {"client", [] {}, 5001, "client=\"ACME\" cname=\"Acme Pty\"", "", 3, "ACME"},
        {"customer name", [] { PrefCustomerName = true; }, 5001, "client=\"ACME\" cname=\"Acme Pty\"", "", 3,
         "Acme Pty"},
        {"low number lower case", [] { PrefLowerCaseAdvanced = true; }, 999, "client=\"ACME\"", "", 3, "acme"},
        {"advance lower case", [] { PrefLowerCaseAdvanced = true; }, 5001,
         "client=\"ACME\" ready=\"121220261000\" timeb=\"121220260954\"", "", 3, "acme"},
        {"five minutes stays", [] { PrefLowerCaseAdvanced = true; }, 5001,
         "client=\"ACME\" ready=\"121220261000\" timeb=\"121220260955\"", "", 3, "ACME"},
        {"drop box", [] {}, 5001, "tos=\"Kew\" box=\"P\" boxno=\"2\"", "", 5, "DROP BOX - South"},
        {"drop box beyond the names", [] {}, 5001, "tos=\"Kew\" box=\"p\" boxno=\"3\"", "", 5, "Kew"},
        {"final suburb", [] { PrefShowFinalSuburb = true; }, 5001, "tos=\"Kew\"", threeStops, 5, " -> CARLTON"},
        {"final suburb two stops", [] { PrefShowFinalSuburb = true; }, 5001, "tos=\"Kew\"",
         "<pickup sub=\"A\"/><drop sub=\"B\"/>", 5, "Kew"},
        {"return and note", [] {}, 5001, "serv=\"EXP\" bflags=\"RN\"", "", 6, "EXP ret+"},
        {"notes icon", [] { PrefUseNotesIcon = true; }, 5001, "serv=\"EXP\" bflags=\"RN\"", "", 6, "EXP ret"},
        {"rtn", [] { PrefCheckReturnFlag = true; }, 5001,
         "serv=\"EXP\" fname=\"acme\" faddr=\"1 main st\" bflags=\"F\"", threeStops, 6, "EXP rtn"},
        {"fixed", [] {}, 5001, "serv=\"EXP\" bflags=\"F\"", "", 6, "EXP f"},
        {"ready today", [] {}, 5001, "ready=\"121220261005\" pickupbat=\"B\" deliverbat=\"T\"", "", 9,
         "B4 10:05 DE"},
        {"ready another day", [] {}, 5001, "ready=\"091220261005\" pickupbat=\"A\"", "", 9, "AF 9/12 10:05"},
        {"ready same day of another month", [] {}, 5001, "ready=\"121120261005\"", "", 9, "12/11 10:05"},
        {"ready US", [] { UsaSettings = true; }, 5001, "ready=\"091220261005\" pickupbat=\"T\" deliverbat=\" \"",
         "", 9, "AT 12/9 10:05"},
        {"alloc", [] {}, 5001, "timea=\"121220260907\"", "", 10, "09:07"},
        {"pieces", [] {}, 5001, "pcs=\"3\"", "", 15, "3"},
        {"dead weight under a kilo", [] {}, 5001, "dwgt=\"999\"", "", 16, "0"},
        {"dead weight", [] {}, 5001, "dwgt=\"25400\"", "", 16, "25"},
        {"priority", [] {}, 5001, "pri=\"True\"", "", 18, "Y"},
        {"completed", [] {}, 5001, "timec=\"121220261530\"", "", 19, "15:30"},
        {"unknown column", [] {}, 5001, "timec=\"121220261530\"", "", 7, ""},
    };
    ServerClockOffset = 0;
    // Fixes today as 12 December 2026. A ready time on that day shows the hour alone, any other
    // gets its date in front. The 12 November case proves that the whole date is compared and not
    // just the day of the month.
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    for (const Case &c : cases) {
        PrefShowOwnNo = PrefCustomerName = PrefShowFinalSuburb = PrefUseNotesIcon = false;
        PrefCheckReturnFlag = PrefLowerCaseAdvanced = UsaSettings = false;
        c.prefs();
        // Function 2 clears the completed list. Nearly every case reuses book 5001, so without the
        // clear a push would update the previous case's job instead of adding a new one.
        PushRow(*handler, 2, "", true);
        TListJob *job = Row(c.book, c.attrs, c.stops);
        ASSERT_TRUE(job) << c.name;
        EXPECT_EQ(CompletedJobText(c.column, job), QString::fromLatin1(c.text)) << c.name;
    }
    EXPECT_EQ(CompletedJobText(2, nullptr), QString());
}

// Checks two separate results: the background, where the advanced colour replaces the priority
// colour, and the text, which takes the allocated colour when a pick-up is late.
TEST_F(CompletedTextTest, ColoursLaterRulesWin)
{
    // Noon decides the late cases: a pick-up due at 11:00 has passed, one due at 13:00 has not.
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    ServerClockOffset = 0;
    const QColor grid(255, 251, 240), text(Qt::black);
    // Three different colours, so a wrong result also shows which rule won.
    const TColor pri = RgbToColor(0x112233), adv = RgbToColor(0x445566), alloc = RgbToColor(0xAA0000);
    struct Case {
        const char *name;
        TColor priority, advanced, allocated;
        std::string attrs;
        QColor bg, fg;
    };
    // A rule whose colour is PrefNoColour is skipped and does not clear an earlier one: an
    // advanced priority job keeps the priority colour when no advanced colour is set. With ready
    // at 11:00, type T is late at noon until a timep is present, while type A is not late even
    // without one.
    const std::vector<Case> cases = {
        {"plain", pri, adv, PrefNoColour, "", grid, text},
        {"priority", pri, adv, PrefNoColour, "pri=\"True\"", ColorToQColor(pri), text},
        {"priority and advanced", pri, adv, PrefNoColour, "pri=\"True\" bflags=\"A\"", ColorToQColor(adv), text},
        {"advanced colour unset", pri, PrefNoColour, PrefNoColour, "pri=\"True\" bflags=\"A\"", ColorToQColor(pri),
         text},
        {"late pick-up", PrefNoColour, PrefNoColour, alloc, "ready=\"121220261100\" pickupbat=\"T\"", grid,
         ColorToQColor(alloc)},
        {"after-window never late", PrefNoColour, PrefNoColour, alloc, "ready=\"121220261100\" pickupbat=\"A\"",
         grid, text},
        {"picked up not late", PrefNoColour, PrefNoColour, alloc,
         "ready=\"121220261100\" pickupbat=\"T\" timep=\"121220261105\"", grid, text},
        {"before window not yet", PrefNoColour, PrefNoColour, alloc, "ready=\"121220261300\" pickupbat=\"B\"", grid,
         text},
    };
    for (const Case &c : cases) {
        PrefPriorityColour = c.priority;
        PrefAdvancedAndPermJobsColour = c.advanced;
        PrefAllocatedColour = c.allocated;
        PushRow(*handler, 2, "", true);
        TListJob *job = Row(5001, c.attrs);
        ASSERT_TRUE(job);
        // Both start as invalid colours, so the plain case passes only if CompletedRowColours
        // fills them in even when no rule applies.
        QColor bg, fg;
        CompletedRowColours(*job, grid, text, bg, fg);
        EXPECT_EQ(bg, c.bg) << c.name;
        EXPECT_EQ(fg, c.fg) << c.name;
    }
}

// A frame with its hooks called as the main window would (no main window).
class CompletedFrameTest : public CompletedTextTest
{
protected:
    // The registry stand is set up before the frame, so that it is in place when CompletedCreate
    // runs, and the object name is given before that hook as well.
    void SetUp() override
    {
        CompletedTextTest::SetUp();
        registry = std::make_unique<TempRegistry>();
        frame = std::make_unique<TFrameCompleted>(nullptr);
        frame->setObjectName(QStringLiteral("FrameCompleted1"));
        TFrameCompleted::CompletedCreate(nullptr, frame.get());
    }
    void TearDown() override
    {
        // Takes things down in reverse: the destroy hook while the frame still exists, then the
        // frame, then the registry, and the job list handler last through the base class. The
        // frame must not outlive the handler whose pushes it follows.
        if (frame)
            TFrameCompleted::CompletedDestroy(frame.get());
        frame.reset();
        registry.reset();
        CompletedTextTest::TearDown();
    }
    // Display rows: "#book" for job rows, the caption for groups.
    QStringList Rows() const
    {
        QStringList out;
        // allocatedList holds job rows and group rows together in display order, so comparing this
        // one list checks the sorting, the grouping and the captions at once.
        for (const SJob &r : frame->allocatedList)
            out << (r.group ? r.caption : QStringLiteral("#%1").arg(r.book));
        return out;
    }
    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<TFrameCompleted> frame;
};

TEST_F(CompletedFrameTest, GroupsByClientIgnoringCase)
{
    Row(5001, "driver=\"12\" client=\"acme\" timec=\"121220261000\" ready=\"121220260900\"");
    Row(5002, "driver=\"12\" client=\"ACME\" timec=\"121220261100\" ready=\"121220260800\"");
    Row(5003, "driver=\"12\" client=\"Blue\" timec=\"121220261200\" ready=\"121220260700\"");
    // Belongs to driver 13 and so must stay out of every list below, although its client matches a
    // group that is shown.
    Row(5004, "driver=\"13\" client=\"Blue\" timec=\"121220261200\"");
    EXPECT_EQ(frame->heading->text(), QStringLiteral("        Completed Work"));
    TFrameCompleted::CompletedSelectDriver(frame.get(), 12);
    EXPECT_EQ(Rows(), (QStringList{"#5003", "#5002", "#5001"}));
    EXPECT_EQ(frame->heading->text(), QStringLiteral("        Completed Work by Completed Time Reverse Order "));
    frame->HeadingClick(3);
    // The group row takes the name of its first row; the base order breaks ties.
    EXPECT_EQ(Rows(), (QStringList{"ACME", "#5002", "#5001", "Blue", "#5003"}));
    EXPECT_EQ(frame->heading->text(), QStringLiteral("        Completed Work by Client Code "));
    frame->HeadingClick(3);
    // Reversing turns round the rows inside a group as well as the groups. 5001 now comes first of
    // its pair, so the caption changes from ACME to acme.
    EXPECT_EQ(Rows(), (QStringList{"Blue", "#5003", "acme", "#5001", "#5002"}));
    // Job No: no sorting, no groups.
    frame->HeadingClick(2);
    // Dropping the sort removes the captions but leaves the jobs in the order of the last sort,
    // which is why 5001 still stands before 5002.
    EXPECT_EQ(Rows(), (QStringList{"#5003", "#5001", "#5002"}));
    EXPECT_EQ(frame->model->rowCount(), 3);
}

TEST_F(CompletedFrameTest, ServiceAreaGroupsAndOutsideAreas)
{
    // The names are looked up by the sa number of the job. Area 150 has no name set here, yet its
    // job still gets a group row, with an empty caption, after the named areas. The names are
    // global and are cleared again at the end.
    ServiceAreaNames[1] = QStringLiteral("City");
    ServiceAreaNames[2] = QStringLiteral("North");
    Row(5001, "driver=\"12\" sa=\"2\" timec=\"121220261000\"");
    Row(5002, "driver=\"12\" sa=\"1\" timec=\"121220261100\"");
    Row(5003, "driver=\"12\" sa=\"150\" timec=\"121220261200\"");
    TFrameCompleted::CompletedSelectDriver(frame.get(), 12);
    frame->HeadingClick(4);
    EXPECT_EQ(Rows(), (QStringList{"City", "#5002", "North", "#5001", "", "#5003"}));
    ServiceAreaNames[1].clear();
    ServiceAreaNames[2].clear();
}

TEST_F(CompletedFrameTest, ObserverTable)
{
    // The driver is chosen while the list is still empty, so the rows seen in the steps below can
    // only have come through pushes.
    TFrameCompleted::CompletedSelectDriver(frame.get(), 12);
    struct Step {
        const char *name;
        int func;
        std::string row;
        QStringList rows;
    };
    // The steps build on each other, and the rows are read straight after each push. A listed job
    // that changes keeps its place at that moment: 5003 moves to 12:00 but stays under 5004 at
    // 11:00. A job that left for another driver and comes back is added anew, so 5004 at 13:00
    // goes on top.
    const std::vector<Step> steps = {
        {"added, other driver", 0, JobRow(5001, "driver=\"13\" timec=\"121220261000\""), {}},
        {"added, not completed", 0, JobRow(5002, "driver=\"12\""), {}},
        {"added", 0, JobRow(5003, "driver=\"12\" timea=\"121220260900\" timec=\"121220261000\""), {"#5003"}},
        {"added later", 0, JobRow(5004, "driver=\"12\" timea=\"121220260900\" timec=\"121220261100\""),
         {"#5004", "#5003"}},
        {"modified, listed", 0, JobRow(5003, "driver=\"12\" timea=\"121220260900\" timec=\"121220261200\""),
         {"#5004", "#5003"}},
        {"modified, another driver now", 0, JobRow(5004, "driver=\"14\" timea=\"121220260900\" timec=\"121220261100\""),
         {"#5003"}},
        {"modified, new to the list", 0, JobRow(5004, "driver=\"12\" timea=\"121220260900\" timec=\"121220261300\""),
         {"#5004", "#5003"}},
        {"removed", 1, JobRow(5004, ""), {"#5003"}},
        {"cleared", 2, "", {}},
    };
    for (const Step &s : steps) {
        PushRow(*handler, s.func, s.row, true);
        EXPECT_EQ(Rows(), s.rows) << s.name;
    }
    // The same driver again does not reload.
    Row(5009, "driver=\"12\" timec=\"121220261000\"");
    PushRow(*handler, 2, "", true);
    TFrameCompleted::CompletedSelectDriver(frame.get(), 12);
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(CompletedFrameTest, RegistryRoundTrip)
{
    // Nothing stored: the layout option decides a column's flag.
    EXPECT_FALSE(frame->columns[6].enabled);
    // columns is indexed by position, while the registry names use the column id: position 6 is
    // stored as enabled18, position 1 as enabled2 and the width at position 2 as col3. Mixing up
    // the two would save a setting under the wrong column.
    frame->columns[6].enabled = true;   // "Pri"
    frame->columns[1].enabled = false;  // "Job No"
    frame->columns[2].width = 77;
    frame->FixActiveColumns();
    frame->OptionFontSize->setValue(12);
    frame->SaveSettings();

    TRegistry reg(HKEY_CURRENT_USER);
    // Passing false opens the key without creating it, so this fails if SaveSettings has not
    // written the key.
    ASSERT_TRUE(reg.OpenKey(frame->RegistryKey(), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("size")), 12);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("enabled18")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("enabled2")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("col3")), 77);
    reg.CloseKey();

    // The hook has to run before the assignment below, which deletes the old frame. The new frame
    // has the same object name but none of the old one's state, so the values checked next must
    // have been read back from the registry.
    TFrameCompleted::CompletedDestroy(frame.get());
    frame = std::make_unique<TFrameCompleted>(nullptr);
    frame->setObjectName(QStringLiteral("FrameCompleted1"));
    TFrameCompleted::CompletedCreate(nullptr, frame.get());
    EXPECT_TRUE(frame->columns[6].enabled);
    EXPECT_FALSE(frame->columns[1].enabled);
    EXPECT_EQ(frame->columns[2].width, 77);
    EXPECT_EQ(frame->OptionFontSize->value(), 12);
    // Follows from the stored font size 12 and equals the entry for that size in the RowHeights
    // test.
    EXPECT_EQ(frame->defaultRowHeight, 23);
    QStringList shown;
    for (const auto &c : frame->activecolumns)
        shown << c.shortCaption;
    EXPECT_EQ(shown, (QStringList{"Ready", "Client", "From", "To", "Serv", "Pri", "Alloc", "P/Up", "DEL"}));
}

// A burst of pushed completions waits for one sort at the end of the turn;
// after each turn the list shows what a list sorting after every change
// shows, by completed time and by client with its group rows, and a
// selected row keeps its place as it does without waiting.
TEST_F(CompletedFrameTest, ABurstSortsOnceAtTheEndOfTheTurnAsSortingAfterEveryChange)
{
    // The reference frame follows the same handler as the frame under test, so both receive
    // identical pushes. It differs in sorting after every change.
    TFrameCompleted ref(nullptr);
    ref.setObjectName(QStringLiteral("FrameCompleted2"));
    TFrameCompleted::CompletedCreate(nullptr, &ref);
    ref.deferral.sortEveryChange = true;
    auto of = [](TFrameCompleted *f) {
        TFrameCompleted::CompletedSelectDriver(f, 12);
        return TurnFrameOfAllocatedList(f, TestDay);
    };
    // Builds the attributes of a completed job. at is hour and minute, so 0930 becomes
    // 121220260930. Pushing a listed book again with driver 13 takes it out of the lists of driver
    // 12.
    auto done = [](const char *at, const char *client, int driver = 12) {
        return "driver=\"" + std::to_string(driver) + "\" timea=\"121220260800\" timec=\"12122026" + at
            + "\" client=\"" + client + "\"";
    };
    using S = TTurnStep;
    const std::vector<TTurnCase> cases = {
        {"completions arrive out of order, one leaves, one is another driver's now",
         {{S::Push, 5001, done("1000", "ACME")}, {S::Push, 5002, done("0900", "BLUE")}, {S::Push, 5003, done("1100", "ACME")},
          {S::Turn}, {S::Push, 5004, done("0800", "CITY")}, {S::Remove, 5002}, {S::Push, 5003, done("1100", "ACME", 13)},
          {S::Push, 5005, done("0930", "BLUE")}, {S::Turn}}},
        {"by client with group rows",
         {{S::Order, 3}, {S::Push, 5001, done("1000", "acme")}, {S::Push, 5002, done("0900", "BLUE")}, {S::Turn},
          {S::Push, 5003, done("0800", "AAA")}, {S::Push, 5004, done("0800", "ACME")}, {S::Remove, 5002},
          {S::Push, 5005, done("0700", "ZED")}, {S::Turn}, {S::Order, 3}}},
        {"a row selected",
         {{S::Push, 5001, done("1000", "ACME")}, {S::Push, 5002, done("0900", "BLUE")}, {S::Turn}, {S::Select, 5001},
          {S::Push, 5003, done("1200", "ACME")}, {S::Remove, 5001}, {S::Push, 5004, done("0600", "ACME")}, {S::Turn}}},
    };
    // Turns a step into a push to the shared handler: Push inserts or updates, Remove deletes by
    // book number, and any other step handed to this function clears the list.
    const int waited = RunTurnCases(cases, of(frame.get()), of(&ref), [this](const TTurnStep &s) {
        if (s.op == TTurnStep::Push)
            Row(s.book, s.attrs);
        else
            PushRow(*handler, s.op == TTurnStep::Remove ? 1 : 2, s.op == TTurnStep::Remove ? JobRow(s.book, "") : "",
                    true);
    });
    // Equal lists alone would also pass if the frame never put off a sort, so the count of waits
    // is checked as well.
    EXPECT_GE(waited, 3);
    // ref is a local object, so its destroy hook must be called here, before it goes out of scope
    // and while the handler still exists.
    TFrameCompleted::CompletedDestroy(&ref);
}

}  // namespace

// The rows as painted in either theme: a site's white row rule and the list's
// cream show the theme's list colour in Dark Mode and stay in Classic; a rule
// colour that tells something stays in both.
TEST_F(CompletedFrameTest, RowsArePaintedInTheThemesListColours)
{
    // CurrentTheme is global and is restored at the end. The ASSERT on the row order comes before
    // the first change to it, so an early exit there leaves the theme as it was.
    const int before = CurrentTheme;
    const TColor red = RgbToColor(0xFF0000);
    PrefPriorityColour = RgbToColor(0xFFFFFF);
    PrefAdvancedAndPermJobsColour = red;
    // The completed times fall from 12:00 to 10:00, which fixes the rows: 0 has the white priority
    // rule, 1 the red advanced rule and 2 no rule. The pixel checks address the rows by these
    // numbers.
    Row(5001, "driver=\"12\" pri=\"True\" timec=\"121220261200\"");
    Row(5002, "driver=\"12\" bflags=\"A\" timec=\"121220261100\"");
    Row(5003, "driver=\"12\" timec=\"121220261000\"");
    TFrameCompleted::CompletedSelectDriver(frame.get(), 12);
    ASSERT_EQ(Rows(), (QStringList{"#5001", "#5002", "#5003"}));
    frame->resize(900, 300);
    frame->show();
    // Theme 1 is run again after theme 0 to show that switching back restores the first colours
    // and leaves nothing of the dark ones behind.
    const struct {
        int theme;
        QColor white, red, plain;
    } cases[] = {
        {1, Qt::white, ColorToQColor(red), QColor(255, 251, 240)},
        {0, QColor(0x2D, 0x2F, 0x32), ColorToQColor(red), QColor(0x2D, 0x2F, 0x32)},
        {1, Qt::white, ColorToQColor(red), QColor(255, 251, 240)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        CurrentTheme = c.theme;
        ApplyTheme(frame.get());
        frame->ThemeChanged();
        // Grabs the viewport rather than the whole table because visualRect gives viewport
        // coordinates; with the headers included the sampled points would be shifted.
        const QImage shown = frame->JobList->viewport()->grab().toImage();
        auto ground = [&](int row) {
            const QRect r = frame->JobList->visualRect(frame->model->index(row, 0));
            // Samples two pixels in from the right edge at mid-height, where the background shows
            // as long as the cell's text does not reach that far.
            return shown.pixelColor(r.right() - 2, r.center().y());
        };
        EXPECT_EQ(ground(0), c.white);
        EXPECT_EQ(ground(1), c.red);
        EXPECT_EQ(ground(2), c.plain);
    }
    CurrentTheme = before;
    frame->hide();
}

// The all-allocated list's rules without a window: visibility with the check
// views and finished-job options, the view buttons, the toolbar hints, the
// header clicks, sort keys, descriptions, groups and cell texts.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "frames/allallocated/AllAllocatedRules.h"
#include "model/TListJob.h"
#include "platform/Colour.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A fixed clock, Saturday 12/12/2026 10:00, passed as the current time to the rules that take one,
// so no result depends on the day the tests run. The expected minutes, dates and weekdays below
// are worked out from it; changing it means working them out again.
const TDateTime Now0 = EncodeDateTime(2026, 12, 12, 10, 0);

// Builds a job that passes the belonging rule for driver 7: allocated at 09:05, ready at 09:00 on
// the day of Now0, in no box. Each test then changes the fields it is about, so a different result
// can be put down to those fields.
std::unique_ptr<TListJob> Job(int book, QChar mobstat = QChar(), bool costed = false)
{
    auto j = std::make_unique<TListJob>();
    j->book = book;
    j->bday = 1261212;
    j->drno = 7;
    j->time = EncodeDateTime(2026, 12, 12, 9, 0);
    j->time_b = j->time;
    j->time_a = EncodeDateTime(2026, 12, 12, 9, 5);
    j->mobstat = mobstat;
    j->isCosted = costed;
    return j;
}

// The preferences are globals shared by all tests in the program, so whatever a test sets would
// leak into the next one. The destructor also runs when a test returns early. It puts back empty
// or false, not the values found before, so it suits only preferences that start out that way.
struct TPrefsGuard {
    ~TPrefsGuard()
    {
        PrefMobileFinished.clear();
        PrefMobileDrp.clear();
        PrefMobileAck.clear();
        PrefCheckReturnFlag = false;
        PrefClearNegativeETDTime = false;
        PrefDepotToHub = false;
        PrefLowerCaseAdvanced = false;
        BoxNames.clear();
    }
};

} // namespace

// Three jobs stand for the three states a row can be in: open, finished but not costed, and
// finished and costed. Each view is tried on all three, so a case reads as one line of a truth
// table.
TEST(AllAllocatedVisibility, CheckViewsFinishedCostedAndOptions)
{
    const auto open = Job(1), finished = Job(2, 'F'), costed = Job(3, 'F', true);
    struct Case {
        const char *name;
        TAllAllocatedView view;
        bool open, finished, costed;
    };
    auto v = [](bool dbl, bool single, TCheckView view, bool hide = false, bool only = false) {
        TAllAllocatedView r;
        r.doubleCheck = dbl;
        r.singleCheck = single;
        r.view = view;
        r.hideFinished = hide;
        r.onlyFinished = only;
        return r;
    };
    // Without double checks the finished-job options decide and the view is ignored. With double
    // checks it is the other way round: "only finished" is set in one case, yet the Active view
    // still shows the open job. Adding single checks moves the finished, uncosted job from the
    // first-check view to the second, where it joins the costed one.
    const Case cases[] = {
        {"no checks, all", v(false, false, TCheckView::Active), true, true, true},
        {"no checks, hide finished", v(false, false, TCheckView::Active, true), true, false, false},
        {"no checks, only finished", v(false, false, TCheckView::Active, false, true), false, true, true},
        {"no checks, view buttons ignored", v(false, false, TCheckView::SecondCheck), true, true, true},
        {"double, active", v(true, false, TCheckView::Active), true, false, false},
        {"double, first check", v(true, false, TCheckView::FirstCheck), false, true, false},
        {"double, second check", v(true, false, TCheckView::SecondCheck), false, false, true},
        {"double, finished options ignored", v(true, false, TCheckView::Active, false, true), true, false, false},
        {"double+single, active", v(true, true, TCheckView::Active), true, false, false},
        {"double+single, second check", v(true, true, TCheckView::SecondCheck), false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllAllocatedIsVisible(*open, c.view, Now0), c.open);
        EXPECT_EQ(AllAllocatedIsVisible(*finished, c.view, Now0), c.finished);
        EXPECT_EQ(AllAllocatedIsVisible(*costed, c.view, Now0), c.costed);
    }
}

TEST(AllAllocatedVisibility, DateFilterAndSingleCheckIgnoringIt)
{
    auto today = Job(1), yesterday = Job(2), tomorrow = Job(3);
    yesterday->time = EncodeDateTime(2026, 12, 11, 15, 0);
    tomorrow->time = EncodeDateTime(2026, 12, 13, 8, 0);
    TAllAllocatedView v;
    v.byDate = true;
    v.picked = DateOf(Now0);
    // Picking the current day also lets earlier jobs through, so yesterday's 15:00 job stays in
    // view, while tomorrow's is held back.
    EXPECT_TRUE(AllAllocatedIsVisible(*today, v, Now0));
    EXPECT_TRUE(AllAllocatedIsVisible(*yesterday, v, Now0));
    EXPECT_FALSE(AllAllocatedIsVisible(*tomorrow, v, Now0));
    // Any other picked day matches that day alone: with the 13th picked, the jobs of the 11th and
    // 12th both go, although they are earlier.
    v.picked = EncodeDate(2026, 12, 13);
    EXPECT_FALSE(AllAllocatedIsVisible(*today, v, Now0));
    EXPECT_FALSE(AllAllocatedIsVisible(*yesterday, v, Now0));
    EXPECT_TRUE(AllAllocatedIsVisible(*tomorrow, v, Now0));
    // A check site with single checks: no date filter in either view.
    v.doubleCheck = v.singleCheck = true;
    // The 13th is still picked here, so this job of the 12th can show only because the date is not
    // looked at.
    EXPECT_TRUE(AllAllocatedIsVisible(*today, v, Now0));
    tomorrow->mobstat = 'F';
    v.view = TCheckView::SecondCheck;
    // The picked day goes back to the 12th so that the job of the 13th would fail a date filter;
    // with the 13th left in place the next check would pass either way.
    v.picked = DateOf(Now0);
    EXPECT_TRUE(AllAllocatedIsVisible(*tomorrow, v, Now0));
    // Double checks alone keep the date filter.
    v.singleCheck = false;
    // With double checks alone the second-check view takes only costed jobs. Costing this one
    // leaves the date as the sole reason for it to be hidden.
    tomorrow->isCosted = true;
    EXPECT_FALSE(AllAllocatedIsVisible(*tomorrow, v, Now0));
}

// Starts from a job that belongs and breaks one condition at a time, putting it right again before
// the next, so each refusal has a single cause.
TEST(AllAllocatedVisibility, BelongingNeedsDriverAllocationAndNoBox)
{
    auto j = Job(1);
    // No driver list: only the current driver's jobs are in view.
    EXPECT_TRUE(AllAllocatedBelongs(*j, 7));
    EXPECT_FALSE(AllAllocatedBelongs(*j, 8));
    // The box status is compared without regard to case: a small "b" takes the job off the list
    // just as "B" does. A "P" status does not.
    j->boxstat = QStringLiteral("b");
    EXPECT_FALSE(AllAllocatedBelongs(*j, 7));
    j->boxstat = QStringLiteral("P");
    EXPECT_TRUE(AllAllocatedBelongs(*j, 7));
    // A zero allocation time means the job is not allocated, even though it still has a driver.
    j->time_a = 0;
    EXPECT_FALSE(AllAllocatedBelongs(*j, 7));
    j->time_a = Now0;
    j->drno = 0;
    // Driver 0 means no driver. The job's driver equals the current driver here, so a plain
    // comparison of the two would wrongly accept it.
    EXPECT_FALSE(AllAllocatedBelongs(*j, 0));
}

// The arguments are double checks, then single checks. Single checks alone bring up no buttons.
// With both on, the first-check button goes, which fits the visibility rule: finished jobs then go
// straight to the second-check view.
TEST(AllAllocatedButtons, ViewButtonsShown)
{
    const TCheckButtons none = AllAllocatedCheckButtons(false, true);
    EXPECT_FALSE(none.active || none.first || none.second);
    const TCheckButtons dbl = AllAllocatedCheckButtons(true, false);
    EXPECT_TRUE(dbl.active && dbl.first && dbl.second);
    const TCheckButtons single = AllAllocatedCheckButtons(true, true);
    EXPECT_TRUE(single.active && single.second);
    EXPECT_FALSE(single.first);
}

// Covers the hints for each mix of check preferences and job state. Single checks without double
// checks behave as no checks at all, as the last case shows.
TEST(AllAllocatedButtons, SetButtonsHints)
{
    struct Case {
        bool dbl, single;
        QChar mob;
        bool costed;
        bool setComplete;
        const char *complete;
        bool enabled;
        const char *dealloc;
    };
    const Case cases[] = {
        {false, false, QChar(), false, true, "Complete (F3)", true, "Deallocate Job (F5)"},
        {false, false, 'F', true, true, "Complete (F3)", true, "Deallocate Job (F5)"},
        {true, false, QChar(), false, true, "Finish Job", true, "Deallocate Job (F5)"},
        {true, false, 'F', false, false, "", false, "Un-Finish Job"},
        {true, false, 'F', true, true, "Complete (F3)", true, "Un-Clost Job"},
        {true, true, QChar(), false, true, "Finish Job", true, "Deallocate Job (F5)"},
        {true, true, 'F', false, true, "Complete (F3)", true, "Un-Finish Job"},
        {true, true, 'F', true, true, "Complete (F3)", true, "Un-Finish Job"},
        {false, true, 'F', false, true, "Complete (F3)", true, "Deallocate Job (F5)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dbl << c.single << c.mob.toLatin1() << c.costed);
        const auto j = Job(1, c.mob, c.costed);
        const TAllAllocatedHints h = AllAllocatedButtons(*j, c.dbl, c.single, false);
        EXPECT_EQ(h.setCompleteHint, c.setComplete);
        // When setCompleteHint is false the rules give no new hint, so the text in completeHint
        // has no meaning and is not compared.
        if (c.setComplete) {
            EXPECT_EQ(h.completeHint, QLatin1String(c.complete));
        }
        EXPECT_EQ(h.completeEnabled, c.enabled);
        EXPECT_EQ(h.deallocateHint, QLatin1String(c.dealloc));
    }
    auto split = Job(2);
    split->drno2 = 9;
    EXPECT_FALSE(AllAllocatedButtons(*split, false, false, false).splitEnabled);
    // For a job that already has a second driver, the last argument decides whether splitEnabled
    // is to be applied at all: with it true, setSplitEnabled comes back false. A job without a
    // second driver still gets splitEnabled true.
    EXPECT_FALSE(AllAllocatedButtons(*split, false, false, true).setSplitEnabled);
    EXPECT_TRUE(AllAllocatedButtons(*Job(3), false, false, true).splitEnabled);
}

TEST(AllAllocatedKeys, HeaderClicksDescriptionsAndBoldColumn)
{
    // Key 16 is the driver order. Both variables are passed by reference and carried from click to
    // click, so every expectation below depends on the clicks before it and their order matters.
    int order = 16, reverse = 0;
    EXPECT_EQ(AllAllocatedHeading(order, reverse), QStringLiteral("        All Allocated Work by Driver "));
    EXPECT_EQ(AllAllocatedBoldColumn(order), 22);
    AllAllocatedHeaderClick(4, order, reverse); // From: service area
    EXPECT_EQ(order, 1);
    EXPECT_EQ(AllAllocatedBoldColumn(order), 4);
    AllAllocatedHeaderClick(5, order, reverse); // To while by area: to suburb
    EXPECT_EQ(order, 10);
    EXPECT_EQ(AllAllocatedBoldColumn(order), 5);
    AllAllocatedHeaderClick(5, order, reverse); // back to service area, bold "From"
    EXPECT_EQ(order, 1);
    EXPECT_EQ(AllAllocatedBoldColumn(order), 4);
    // A second click on From while sorted by key 1 switches to key 9 instead of turning the order
    // round, which is why reverse stays 0.
    AllAllocatedHeaderClick(4, order, reverse);
    EXPECT_EQ(order, 9);
    EXPECT_EQ(reverse, 0);
    // Client has one key only: the first click selects key 2 and the second reverses it.
    AllAllocatedHeaderClick(3, order, reverse);
    AllAllocatedHeaderClick(3, order, reverse);
    EXPECT_EQ(order, 2);
    EXPECT_EQ(AllAllocatedSortDescription(order, reverse), QStringLiteral("Client Code Reverse Order"));
    AllAllocatedHeaderClick(2, order, reverse); // Job No: no key
    EXPECT_EQ(order, -1);
    // The description is asked for with a literal 0 and 1, so these checks do not rest on what the
    // click left in reverse.
    EXPECT_EQ(AllAllocatedSortDescription(order, 0), QStringLiteral("Job Number"));
    EXPECT_EQ(AllAllocatedSortDescription(order, 1), QStringLiteral("Job Number Reverse Order"));

    // Both texts are spelled out because the reverse one is not always the forward one with a
    // suffix: column 33 gives "Equip" but "Equipment Reverse Order".
    const struct {
        int id, key;
        const char *desc, *reverse;
    } keys[] = {
        {1, 0, "Overdue Time", "Overdue Time Reverse Order"},
        {4, 1, "Service Area", "Service Area Reverse Order"},
        {9, 3, "Ready Time", "Ready Time Reverse Order"},
        {6, 5, "Service Code", "Service Code Reverse Order"},
        {10, 6, "Allocated Time", "Allocated Time Reverse Order"},
        {11, 8, "Pickup Time", "Pickup Time Reverse Order"},
        {14, 14, "ETD Time", "ETD Time Reverse Order"},
        {7, 15, "Mobile Status", "Mobile Status Reverse Order"},
        {22, 16, "Driver", "Driver Reverse Order"},
        {31, 17, "Truck", "Truck Reverse Order"},
        {32, 18, "Trailer", "Trailer Reverse Order"},
        {33, 19, "Equip", "Equipment Reverse Order"},
        {34, -1, "Job Number", "Job Number Reverse Order"},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(AllAllocatedKeyOfColumn(k.id), k.key);
        EXPECT_EQ(AllAllocatedSortDescription(k.key, 0), QLatin1String(k.desc));
        EXPECT_EQ(AllAllocatedSortDescription(k.key, 1), QLatin1String(k.reverse));
    }
}

// A negative result puts the first job ahead of the second, a positive one behind it. Under key 16
// the driver counts first (5 against 3), then the ready time, then the job number.
TEST(AllAllocatedKeys, ComparisonsTiesAndGroups)
{
    auto a = Job(10), b = Job(11), c = Job(12);
    a->drno = 5;
    b->drno = 3;
    c->drno = 5;
    c->time = a->time - EncodeTime(1, 0);
    EXPECT_GT(AllAllocatedCompare(*a, *b, 16, Now0), 0);
    EXPECT_GT(AllAllocatedCompare(*a, *c, 16, Now0), 0); // same driver: earlier ready first
    c->time = a->time;
    EXPECT_LT(AllAllocatedCompare(*a, *c, 16, Now0), 0); // then job number
    // A key that cannot be compared returns a value of its own instead of 0, so a caller can tell
    // "no order" from "equal".
    EXPECT_EQ(AllAllocatedCompare(*a, *b, -1, Now0), AllAllocatedNoComparison);
    // Ready time ties on the job number alone.
    EXPECT_LT(AllAllocatedCompare(*a, *c, 3, Now0), 0);
    // Mobile status ranks.
    a->mobstat = 'F';
    b->mobstat = 'P';
    // By letter 'F' comes before 'P', which would give a negative result. The positive one shows
    // that the statuses are ordered by rank and not by character.
    EXPECT_GT(AllAllocatedCompare(*a, *b, 15, Now0), 0);
    a->client = QStringLiteral("abc");
    b->client = QStringLiteral("ABD");
    // Case is ignored: compared by character code, "ABD" would come first, since capitals have
    // lower codes than small letters.
    EXPECT_LT(AllAllocatedCompare(*a, *b, 2, Now0), 0);

    EXPECT_EQ(AllAllocatedGroupText(*a, 2).value_or(QString()), QStringLiteral("abc"));
    // Keys without groups return no value at all, which is different from a group with an empty
    // caption.
    EXPECT_FALSE(AllAllocatedGroupText(*a, 16).has_value());
    EXPECT_FALSE(AllAllocatedGroupText(*a, 9).has_value());
    a->time_p = 0;
    EXPECT_EQ(AllAllocatedGroupText(*a, 8).value_or(QString()), QStringLiteral("No Time"));
    // Allocated-time groups go by whole day: 09:05 on the 12th is captioned with the weekday and
    // date, without the time.
    EXPECT_EQ(AllAllocatedGroupText(*a, 6).value_or(QString()), QStringLiteral("Sat 12/12/2026"));
}

TEST(AllAllocatedTexts, CellTexts)
{
    TPrefsGuard guard;
    auto j = Job(1234);
    EXPECT_EQ(AllAllocatedJobText(2, j.get(), Now0), QStringLiteral("1234"));
    EXPECT_EQ(AllAllocatedJobText(22, j.get(), Now0), QStringLiteral("7")); // no driver record
    EXPECT_EQ(AllAllocatedJobText(10, j.get(), Now0), QStringLiteral("09:05"));
    EXPECT_EQ(AllAllocatedJobText(2, nullptr, Now0), QString());

    // Status: finished text, else the drop text.
    j->mobstat = 'F';
    // The finished text must still be empty at this point for the drop text to be used; it is
    // filled in only afterwards, and then wins.
    PrefMobileDrp = QStringLiteral("Drp");
    EXPECT_EQ(AllAllocatedJobText(7, j.get(), Now0), QStringLiteral("Drp"));
    PrefMobileFinished = QStringLiteral("Fin");
    EXPECT_EQ(AllAllocatedJobText(7, j.get(), Now0), QStringLiteral("Fin"));
    j->mobstat = 'R';
    PrefMobileAck = QStringLiteral("-");
    EXPECT_EQ(AllAllocatedJobText(7, j.get(), Now0), QStringLiteral("-"));

    // Times Up: 10 minutes past the deadline.
    j->timesup = 50;
    // Ready at 09:00 plus 50 minutes gives a deadline of 09:50, which is 10 minutes before Now0,
    // hence -10. With 90 minutes the deadline is 10:30 and the cell shows 30, even with the
    // preference that blanks negative values on.
    j->time = Now0 - EncodeTime(1, 0);
    EXPECT_EQ(AllAllocatedJobText(1, j.get(), Now0), QStringLiteral("-10"));
    PrefClearNegativeETDTime = true;
    EXPECT_EQ(AllAllocatedJobText(1, j.get(), Now0), QString());
    j->timesup = 90;
    EXPECT_EQ(AllAllocatedJobText(1, j.get(), Now0), QStringLiteral("30"));

    // Service: return to the pick-up address, and the flag "R".
    j->rate = QStringLiteral("STD");
    j->fname = QStringLiteral("Acme");
    j->faddr = QStringLiteral("1 Main St");
    // Only the third stop has the pick-up name and address, and in different case ("ACME", "1 main
    // st"), so finding the return depends on a comparison that ignores case.
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<TListJobStop>();
        s->sub = i == 1 ? QStringLiteral("NORTH") : QStringLiteral("SOUTH");
        s->name = i == 2 ? QStringLiteral("ACME") : QStringLiteral("X");
        s->addr = i == 2 ? QStringLiteral("1 main st") : QStringLiteral("Y");
        j->stops.push_back(std::move(s));
    }
    EXPECT_EQ(AllAllocatedJobText(6, j.get(), Now0), QStringLiteral("STD"));
    PrefCheckReturnFlag = true;
    EXPECT_EQ(AllAllocatedJobText(6, j.get(), Now0), QStringLiteral("STD rtn"));
    // The flag takes precedence over the address match: both hold now, and the cell reads "ret"
    // instead of "rtn".
    j->bflags = QStringLiteral("R");
    EXPECT_EQ(AllAllocatedJobText(6, j.get(), Now0), QStringLiteral("STD ret"));

    // Split: "*HUB*" for a drop-box job whatever PrefDepotToHub; the second driver.
    BoxNames = QStringList{QStringLiteral("North"), QStringLiteral("South")};
    j->boxstat = QStringLiteral("p");
    // Box numbers count from 0 into BoxNames, so 1 is "South", the second name.
    j->boxno = 1;
    PrefDepotToHub = true;
    EXPECT_EQ(AllAllocatedJobText(12, j.get(), Now0), QStringLiteral("*HUB*"));
    EXPECT_EQ(AllAllocatedJobText(5, j.get(), Now0), QStringLiteral("DROP BOX - South"));
    // Number 2 lies past the two names, and a second driver is now set. The split cell shows
    // despno2 ("44", padded on the left to five characters), not the driver number 4.
    j->boxno = 2;
    j->drno2 = 4;
    j->despno2 = QStringLiteral("44");
    EXPECT_EQ(AllAllocatedJobText(12, j.get(), Now0), QStringLiteral("   44"));

    // Ready: whole dates, so the same day of another month shows the date.
    j->time = EncodeDateTime(2026, 11, 12, 8, 30);
    EXPECT_EQ(AllAllocatedJobText(9, j.get(), Now0), QStringLiteral("12/11 08:30"));
    j->time = EncodeDateTime(2026, 12, 12, 8, 30);
    j->pickupbat = QStringLiteral("B");
    EXPECT_EQ(AllAllocatedJobText(9, j.get(), Now0), QStringLiteral("B4 08:30"));

    // From instructions from the 30th character.
    j->finstr = QStringLiteral("123456789012345678901234567890ABC");
    EXPECT_EQ(AllAllocatedJobText(21, j.get(), Now0), QStringLiteral("0ABC"));
}

TEST(AllAllocatedTexts, ColumnTableDefaultsAndRowHeights)
{
    QStringList shown;
    for (const TAllAllocatedColumn &c : AllAllocatedColumnTable())
        if (c.shown)
            shown << c.title;
    EXPECT_EQ(shown.join(QLatin1Char(',')),
              QStringLiteral("Driver,Job No,Client,From,To,Serv,St,Veh,Ready,Alloc,P/Up,Split"));
    // The joined titles cover only the columns shown by default; the size also catches a hidden
    // column being added or removed.
    EXPECT_EQ(AllAllocatedColumnTable().size(), 36u);
    EXPECT_EQ(AllAllocatedPaintedHeader(34), QStringLiteral("Driver"));
    EXPECT_EQ(AllAllocatedPaintedHeader(20), QStringLiteral("From Addr"));
    // The heights are no fixed multiple of the argument: 9 gives exactly double, while 7 and 20
    // give one less than double. Each is therefore pinned separately.
    EXPECT_EQ(AllAllocatedRowHeight(9), 18);
    EXPECT_EQ(AllAllocatedRowHeight(7), 13);
    EXPECT_EQ(AllAllocatedRowHeight(20), 39);
}

TEST(AllAllocatedStyle, RuleOrderBallsAndIcons)
{
    // TColor keeps red in the lowest byte and blue in the highest, the reverse of the usual
    // RRGGBB, so 0x0000FF is red. ColorToQColor swaps them for the comparisons.
    const TColor red = 0x0000FF, blue = 0xFF0000, green = 0x00FF00, grey = 0x808080;
    PrefAdvancedAndPermJobsColour = red;
    PrefPriorityNoteHighlight = blue;
    PrefInternetBookingColour = green;
    PrefDangerousGoodsColour = grey;
    PrefPriorityColour = grey;
    PrefonlyHighlightReadyTime = true;
    auto j = Job(3000);
    // "A" then "!": rule 16 comes after rule 6 here; "i" (rule 7) after both.
    j->bflags = QStringLiteral("A!");
    // Rules run in turn and a later match replaces an earlier one: "A" alone would give red, but
    // the "!" rule runs after it and leaves blue.
    EXPECT_EQ(AllAllocatedBackground(*j, 4, false), ColorToQColor(blue));
    j->bflags = QStringLiteral("A!i");
    EXPECT_EQ(AllAllocatedBackground(*j, 4, false), ColorToQColor(green));
    // No dangerous-goods colour rule on this list; priority in every column.
    j->bflags = QString();
    j->dg = QStringLiteral("UN1263");
    // This has to be checked before pri is set, because the priority and dangerous-goods colours
    // are the same grey and could not be told apart afterwards.
    EXPECT_FALSE(AllAllocatedBackground(*j, 4, false).isValid());
    j->pri = true;
    EXPECT_EQ(AllAllocatedBackground(*j, 4, false), ColorToQColor(grey));

    TRowState one;
    TAllAllocatedPaintOptions o;
    j->bflags = QStringLiteral("cdam");
    j->delay = 5;
    const TCellStyle contact = AllAllocatedCellStyle(j.get(), 0, one, o, Now0);
    EXPECT_EQ(contact.balls[0], TContactBall::Green);
    EXPECT_EQ(contact.balls[1], TContactBall::Blue);
    EXPECT_EQ(contact.balls[2], TContactBall::Red);
    EXPECT_EQ(contact.balls[3], TContactBall::None); // no yellow ball here
    const TCellStyle serv = AllAllocatedCellStyle(j.get(), 6, one, o, Now0);
    EXPECT_EQ(serv.icons, std::vector<TCellIcon>{TCellIcon::DangerousGoods}); // no map icon
    j->isProjectJob = true;
    EXPECT_EQ(AllAllocatedCellStyle(j.get(), 2, one, o, Now0).icons, std::vector<TCellIcon>{TCellIcon::Project});

    // No guard is used in this test, so the colours are put back by hand. The checks above do not
    // return early on failure, so this point is reached even when one of them fails.
    PrefAdvancedAndPermJobsColour = PrefPriorityNoteHighlight = PrefInternetBookingColour = PrefDangerousGoodsColour =
        PrefPriorityColour = PrefNoColour;
    PrefonlyHighlightReadyTime = false;
}

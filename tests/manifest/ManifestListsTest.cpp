// The manifest builder's working lists without a window: observer scripts
// (pool, visible list, manifests), the display rule, the filter test with its
// date matrix, the orders, the totals, the available grid's columns, texts
// and colours, the job filter, the manifest list reply and the manifest
// descriptions.
#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/JobFilterMatch.h"
#include "model/TJobListHandler.h"
#include "model/ManifestListReply.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "screens/manifest/AvailableJobsGrid.h"
#include "screens/manifest/ManifestBuilderLists.h"

#include <QCoreApplication>
#include <QLocale>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Today at noon on the local clock (the tests hold the clock still).
const QDateTime Noon(QDate(2026, 3, 5), QTime(12, 0));

// Gives a job that the fixture's settings let through unless an argument says otherwise: area 1,
// on no manifest, due at noon today. The day number 1260305 is the same day as Noon: the year less
// 1900, then month and day, so 126, 03 and 05.
std::unique_ptr<TListJob> ListedJob(int book, int servarea = 1, int manid = 0, double dayOffset = 0)
{
    auto j = std::make_unique<TListJob>();
    j->book = book;
    j->bday = 1260305;
    j->servarea = servarea;
    j->manid = manid;
    // Times count in days, so dayOffset may be a fraction: 0.01 puts the job 14.4 minutes after
    // noon and -1 at noon yesterday.
    j->time = FromQDateTime(Noon) + dayOffset;
    return j;
}

// Holds one set of lists with no job source (both constructor arguments are null), so a test
// drives it by calling the observer entry itself. SetUp writes its preferences again before each
// test, so a test may change those freely; a global it does not write, such as UsaSettings or the
// colours, has to be put back by the test that changes it.
class ManifestListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (bool &on : PrefManifestServArea)
            on = false;
        // This array is indexed by area less one, so 0 and 2 stand for areas 1 and 3. Area 2 stays
        // off, and the tests use it for jobs that must not be listed.
        PrefManifestServArea[0] = PrefManifestServArea[2] = true; // areas 1 and 3
        PrefManShowOldJobs = false;
        PrefManShowDropBoxJobs = false;
        PrefCustomerName = false;
        PrefManShowSMSandOwnNumber = false;
        PrefmanAvailWorkShowDGCLass = false;
        PrefManAvailWorkShowManid = false;
        ManTrackRtnJobs = false;
        CompanyCount = 1;
        // Unlike the preference above, this array is indexed by the area number itself: a later
        // test hides area 1 through areaVisible[1].
        lists.areaVisible.fill(true);
        // The hooks stand in for the window. They record the calls, so the tests can check how
        // often the grid was told to refresh and which manifests were announced, in order.
        lists.hooks.refreshAvailable = [this] { ++refreshes; };
        lists.hooks.manifestAdded = [this](TListManifest &m) { added << m.man.manid; };
    }
    // The first argument is the event code. The scripts below use 0 for an added job, 1 for a
    // removed one, 2 for a cleared list, 3 and 4 for the start and end of a replay, and 5 for a
    // change. Codes 1 to 4 are sent with a null job.
    void Add(const TListJob &j) { lists.JobListEvent(0, j.book, j.bday, &j); }
    void Change(const TListJob &j) { lists.JobListEvent(5, j.book, j.bday, &j); }
    std::vector<int> Books(const std::vector<TJobSnapshot> &v) const
    {
        std::vector<int> out;
        for (const auto &j : v)
            out.push_back(j->book);
        return out;
    }
    // An unknown manifest and a manifest without jobs both give an empty result, so a test that
    // must tell them apart asks FindManifest itself.
    std::vector<int> ManifestBooks(int manid) const
    {
        std::vector<int> out;
        if (const TListManifest *m = lists.FindManifest(manid))
            for (const auto &j : m->jobs)
                out.push_back(j->book);
        return out;
    }

    // Declared before the lists, because members are built in this order and destroyed in reverse:
    // the clock already stands at noon when the lists are made and is let go after them.
    ScopedLocalClock clock{Noon};
    TManifestBuilderLists lists{nullptr, nullptr};
    int refreshes = 0;
    QList<int> added;
};

// A long random script of additions, changes (moving jobs on and off
// manifests and out of the shown areas) and removals on a pool of some
// hundred jobs: after every event the pool holds what a plain list searched
// from its start holds (each job once, in the order it came, with its last
// values), and the visible list is the pool's shown jobs.
TEST_F(ManifestListsTest, PoolFoundByKeyKeepsItsOrderThroughAnyScript)
{
    // The plain model the pool is checked against: the book to identify a job and pcs, which
    // carries the step number, to show whose values were stored last.
    struct TRef {
        int book;
        int pcs;
    };
    std::vector<TRef> ref;
    const auto refAt = [&](int book) {
        for (size_t i = 0; i < ref.size(); ++i)
            if (ref[i].book == book)
                return int(i);
        return -1;
    };
    // A fixed seed makes the script the same on every run, so the step number in a failure message
    // can be reached again.
    std::mt19937 random(77);
    for (int step = 0; step < 6000; ++step) {
        const int book = 1 + int(random() % 300);
        // One draw in ten removes a job (0), four add one (1 to 4) and five change one (5 to 9).
        // With 300 books over 6000 steps, additions of jobs already present and removals of absent
        // ones come up often.
        const unsigned what = random() % 10;
        if (what == 0) {
            lists.JobListEvent(1, book, 1260305, nullptr);
            if (const int i = refAt(book); i >= 0)
                ref.erase(ref.begin() + i);
        } else {
            // Area 2 is not shown; a manifest takes a job off the pool.
            const int area = random() % 6 == 0 ? 2 : 1;
            const int manid = random() % 8 == 0 ? 40 : 0;
            auto j = ListedJob(book, area, manid);
            j->pcs = step;
            if (what < 5)
                Add(*j);
            else
                Change(*j);
            // An addition the pool does not take leaves it alone; a change
            // it does not take removes the job.
            const bool kept = area == 1 && manid == 0;
            // Looked up before the model is touched, since the outcome depends on whether the job
            // was there: a job that stays keeps its row and takes the new pcs, a new one goes to
            // the end.
            const int i = refAt(book);
            if (kept && i >= 0)
                ref[size_t(i)].pcs = step;
            else if (kept)
                ref.push_back({book, step});
            else if (i >= 0 && what >= 5)
                ref.erase(ref.begin() + i);
        }
        // The sizes must be asserted first, as the loop below indexes the pool by the model's
        // rows. Comparing row by row also proves the order, not just the contents.
        ASSERT_EQ(lists.manifestJobs.size(), ref.size()) << "step " << step;
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_EQ(lists.manifestJobs[i]->book, ref[i].book) << "step " << step << " row " << i;
            ASSERT_EQ(lists.manifestJobs[i]->pcs, ref[i].pcs) << "step " << step << " row " << i;
        }
    }
    for (const TJobSnapshot &v : lists.visibleManifestJobs)
        EXPECT_GE(refAt(v->book), 0);
    // Equal sizes, with each visible job known to the model, are enough here because this
    // fixture's filters let every pooled job through.
    EXPECT_EQ(lists.visibleManifestJobs.size(), lists.manifestJobs.size());
}

// Walks two jobs through the places a job can be filed: the pool, the visible list and a manifest.
// Each step relies on the state the step before left, so the order of the blocks matters.
TEST_F(ManifestListsTest, ObserverFilesPoolVisibleAndManifests)
{
    // Unknown manifest: a placeholder with the job.
    Add(*ListedJob(1, 1, 77));
    ASSERT_EQ(added, QList<int>{77});
    const TListManifest *m = lists.FindManifest(77);
    // Asserted rather than expected, because the next lines dereference the pointer and a null one
    // would crash the test program.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->man.manno, 77);
    EXPECT_EQ(m->man.manDescription, QStringLiteral("--- New Manifest please reload ---"));
    EXPECT_EQ(ManifestBooks(77), std::vector<int>{1});
    EXPECT_TRUE(lists.manifestJobs.empty());

    // A plain job: pool and visible list share one snapshot.
    Add(*ListedJob(2));
    ASSERT_EQ(Books(lists.visibleManifestJobs), std::vector<int>{2});
    // Compares the pointers, not the values: both lists must hold the very same snapshot, so that
    // a change cannot leave them showing different data for one job.
    EXPECT_EQ(lists.manifestJobs[0].get(), lists.visibleManifestJobs[0].get());
    // Still one after two additions: filing job 1 on its manifest asked for no refresh, since the
    // available jobs did not change.
    EXPECT_EQ(refreshes, 1);

    // A repeated add is a change: no duplicate, the new values are taken.
    auto again = ListedJob(2);
    again->pcs = 9;
    Add(*again);
    ASSERT_EQ(Books(lists.manifestJobs), std::vector<int>{2});
    ASSERT_EQ(Books(lists.visibleManifestJobs), std::vector<int>{2});
    EXPECT_EQ(lists.visibleManifestJobs[0]->pcs, 9);
    EXPECT_EQ(lists.manifestJobs[0].get(), lists.visibleManifestJobs[0].get());

    // The job joins manifest 77, then moves to 78 (a second placeholder).
    Change(*ListedJob(2, 1, 77));
    EXPECT_TRUE(lists.manifestJobs.empty());
    EXPECT_TRUE(lists.visibleManifestJobs.empty());
    EXPECT_EQ(ManifestBooks(77), (std::vector<int>{1, 2}));
    Change(*ListedJob(2, 1, 78));
    EXPECT_EQ(ManifestBooks(77), std::vector<int>{1});
    EXPECT_EQ(ManifestBooks(78), std::vector<int>{2});
    // Manifest 77 appears once although two jobs were filed on it: the second found the
    // placeholder already there. Only 78 was announced anew.
    EXPECT_EQ(added, (QList<int>{77, 78}));

    // Off the manifest: back in the pool and the list.
    Change(*ListedJob(2));
    EXPECT_TRUE(ManifestBooks(78).empty());
    EXPECT_EQ(Books(lists.visibleManifestJobs), std::vector<int>{2});

    // Cleared: the pool only.
    lists.JobListEvent(2, 0, 0, nullptr);
    EXPECT_TRUE(lists.manifestJobs.empty());
    EXPECT_EQ(Books(lists.visibleManifestJobs), std::vector<int>{2});
    EXPECT_EQ(ManifestBooks(77), std::vector<int>{1});

    // Removed: out of every list.
    lists.JobListEvent(1, 2, 1260305, nullptr);
    lists.JobListEvent(1, 1, 1260305, nullptr);
    EXPECT_TRUE(lists.visibleManifestJobs.empty());
    EXPECT_TRUE(ManifestBooks(77).empty());
}

TEST_F(ManifestListsTest, ReplayRefreshesOnceAtItsEnd)
{
    // From here until event 4 the refresh hook stays silent, so a long replay costs one refresh
    // and not one per job. The jobs are still filed as they come.
    lists.JobListEvent(3, 0, 0, nullptr);
    for (int b = 1; b <= 5; ++b)
        Add(*ListedJob(b));
    EXPECT_EQ(refreshes, 0);
    lists.JobListEvent(4, 0, 0, nullptr);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(lists.visibleManifestJobs.size(), 5u);
}

// The day's jobs told to the lists in slices across turns of the event
// loop (one job a slice), with changes pushed between the slices (a job
// taken off before its turn, one changed, one come), leave the pool, the
// visible list and the manifests as a replay in one go after the same
// changes, and sort the available jobs once, at the end.
TEST_F(ManifestListsTest, AFillInSlicesEndsAsAReplayInOneGo)
{
    TJobListHandler handler;
    // The global must point at the local handler while the test runs and be put back before it
    // ends, because the handler is destroyed with the test.
    TJobListHandler *const kept = JobListHandler;
    JobListHandler = &handler;
    // Feeds the handler one item as the server would send it. The function code also picks the
    // type word (0 Insert, 1 Delete), and minutes counts back from noon: 5 gives 11:55, as a day
    // has 1440 minutes.
    const auto push = [&](int func, int book, int sa, int manid, int minutes) {
        static const char *types[] = {"Insert", "Delete"};
        const std::string text = std::string("<item type=\"") + types[func] + "\" list=\"joblist\"><job book=\""
            + std::to_string(book) + "\" bday=\"1260305\" sa=\"" + std::to_string(sa) + "\" manid=\""
            + std::to_string(manid) + "\" ready=\""
            + DateTimeToAttr(FromQDateTime(Noon) - minutes / 1440.0).toStdString() + "\"/></item>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str()));
        handler.JobListPushHandler(func, doc.document_element());
    };
    for (int i = 0; i < 200; ++i)
        push(0, 5000 + i, 1 + i % 3, i % 17 == 0 ? 800 + i % 2 : 0, i * 7 % 240);
    ASSERT_EQ(handler._activeJobList.size(), 200u);

    TManifestBuilderLists sliced(&handler, nullptr);
    sliced.areaVisible.fill(true);
    int slicedRefreshes = 0;
    sliced.hooks.refreshAvailable = [&] { ++slicedRefreshes; };
    const qint64 slice = TManifestBuilderLists::FillSliceNs;
    // With no time allowed, a slice ends after one job. The setting is static and so shared by all
    // lists; it is put back as soon as the sliced fill is over.
    TManifestBuilderLists::FillSliceNs = 0;
    sliced.Observe();
    // Observe comes back with the fill still to do. The rest needs turns of the event loop, which
    // the test gives by hand.
    EXPECT_TRUE(sliced.Filling());
    // One turn first, so that the pushes below land in a fill that has started, with most of its
    // jobs still waiting.
    QCoreApplication::processEvents();
    // Book 5150 (i = 150) is in area 1 and on no manifest, so had it stayed it would have been
    // listed. The fill must not bring it back from what it had still to do.
    push(1, 5150, 1, 0, 0);
    push(0, 5120, 3, 0, 5);    // changed
    push(0, 5003, 1, 800, 9);  // put on a manifest
    push(0, 6000, 1, 0, 30);   // new
    int turns = 0;
    // The cap on turns makes a fill that never ends fail the assertion below instead of hanging
    // the test.
    for (; turns < 10000 && sliced.Filling(); ++turns)
        QCoreApplication::processEvents();
    TManifestBuilderLists::FillSliceNs = slice;
    ASSERT_FALSE(sliced.Filling());
    // Guards the test itself: with 200 jobs at one a slice, few turns would mean the fill was not
    // cut up and the pushes tested nothing.
    EXPECT_GT(turns, 100);
    EXPECT_EQ(slicedRefreshes, 1);

    TManifestBuilderLists whole(&handler, nullptr);
    whole.areaVisible.fill(true);
    whole.Observe();
    // Runs the rest of the fill at once, without the event loop, so this set is complete before
    // the comparison.
    whole.FinishFill();
    // The two fills may bring jobs in a different order, so pool and manifests are compared as
    // sorted books. The visible lists are compared row by row, after both are sorted by the same
    // rule.
    const auto sortedBooks = [](const std::vector<TJobSnapshot> &v) {
        std::vector<int> out;
        for (const auto &j : v)
            out.push_back(j->book);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sortedBooks(sliced.manifestJobs), sortedBooks(whole.manifestJobs));
    sliced.SortVisible();
    whole.SortVisible();
    EXPECT_EQ(Books(sliced.visibleManifestJobs), Books(whole.visibleManifestJobs));
    EXPECT_GT(whole.visibleManifestJobs.size(), 100u);
    for (int manid : {800, 801}) {
        const TListManifest *a = sliced.FindManifest(manid);
        const TListManifest *b = whole.FindManifest(manid);
        ASSERT_TRUE(a && b) << manid;
        std::vector<int> ab, bb;
        for (const auto &j : a->jobs)
            ab.push_back(j->book);
        for (const auto &j : b->jobs)
            bb.push_back(j->book);
        std::sort(ab.begin(), ab.end());
        std::sort(bb.begin(), bb.end());
        EXPECT_EQ(ab, bb) << manid;
    }
    // Both lists leave the local handler before it goes out of scope.
    sliced.StopObserving();
    whole.StopObserving();
    JobListHandler = kept;
}

// The fill's first slices bring the jobs the grid shows first: while the
// first SeenFirst jobs come, one a slice, the available jobs, sorted, are
// always the first rows of the list the whole fill ends with, in each
// order; jobs the filters hide, and manifests' jobs, come after.
TEST_F(ManifestListsTest, TheFillBringsTheRowsSeenFirstFirst)
{
    TJobListHandler handler;
    TJobListHandler *const kept = JobListHandler;
    JobListHandler = &handler;
    for (int i = 0; i < 120; ++i) {
        // Arrival order unlike any order of the grid.
        const int book = 7000 + (i * 37) % 120;
        const std::string text = "<item type=\"Insert\" list=\"joblist\"><job book=\"" + std::to_string(book)
            + "\" bday=\"1260305\" sa=\"" + std::to_string(1 + i % 3) + "\" manid=\""
            + std::to_string(i % 11 == 0 ? 900 : 0) + "\" pcs=\"" + std::to_string((i * 7) % 13) + "\" ready=\""
            + DateTimeToAttr(FromQDateTime(Noon) - ((i * 53) % 240) / 1440.0).toStdString() + "\"/></item>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str()));
        handler.JobListPushHandler(0, doc.document_element());
    }
    const qint64 slice = TManifestBuilderLists::FillSliceNs;
    const int seen = TManifestBuilderLists::SeenFirst;
    TManifestBuilderLists::FillSliceNs = 0;  // one job a slice
    // The visible list of the whole fill must be longer than this. Of 120 jobs, 40 are in area 2
    // and 8 of the others are on manifest 900, which leaves 72.
    TManifestBuilderLists::SeenFirst = 25;
    for (const int order : {-1, 1, 10}) {
        SCOPED_TRACE(order);
        TManifestBuilderLists whole(&handler, nullptr);
        whole.areaVisible.fill(true);
        whole.areaVisible[2] = false;  // area 2 hidden: its jobs come after
        // The order and the shown areas are set before Observe, since which jobs the fill should
        // bring first depends on both.
        whole.sortOrder = order;
        whole.Observe();
        whole.FinishFill();
        whole.SortVisible();
        const std::vector<int> all = Books(whole.visibleManifestJobs);
        ASSERT_GT(all.size(), 30u);

        TManifestBuilderLists sliced(&handler, nullptr);
        sliced.areaVisible = whole.areaVisible;
        sliced.sortOrder = order;
        sliced.Observe();
        size_t looks = 0;
        // Looks at the list after each turn until 25 rows have come. Past that point the remaining
        // jobs may come in any order, so the check on the first rows no longer holds.
        for (size_t shownRows = 0; shownRows < 25 && sliced.Filling(); ++looks) {
            sliced.RebuildUnallocatedList();
            sliced.SortVisible();
            const std::vector<int> shown = Books(sliced.visibleManifestJobs);
            // Tests that the partial list is the start of the full one, not merely a part of it.
            // With this form std::equal reads as many rows from the full list as the partial one
            // has, hence the length check on the full list above.
            EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.begin())) << shown.size();
            shownRows = shown.size();
            QCoreApplication::processEvents();
        }
        // Without this the loop could pass on a fill that was over after one turn, having compared
        // next to nothing.
        EXPECT_GT(looks, 5u) << "the fill took turns";
        sliced.FinishFill();
        sliced.SortVisible();
        EXPECT_EQ(Books(sliced.visibleManifestJobs), all);
        sliced.StopObserving();
        whole.StopObserving();
    }
    TManifestBuilderLists::FillSliceNs = slice;
    TManifestBuilderLists::SeenFirst = seen;
    JobListHandler = kept;
}

TEST_F(ManifestListsTest, AllocatedManifestJobsWithAndWithoutIncludeAllocatedWork)
{
    auto allocated = ListedJob(5, 1, 40);
    // A time in time_a is what makes a job allocated; the default of 0 means it is not.
    allocated->time_a = FromQDateTime(Noon);
    Add(*allocated);
    EXPECT_TRUE(lists.manifestJobs.empty()) << "allocated work is not kept without the tick";
    // The refused job did not create a placeholder for manifest 40 either, although an unallocated
    // job naming an unknown manifest does.
    EXPECT_EQ(lists.FindManifest(40), nullptr);

    lists.includeAllocated = true;
    auto unallocated = ListedJob(5, 1, 40);
    Add(*unallocated);
    EXPECT_EQ(ManifestBooks(40), std::vector<int>{5});
    EXPECT_TRUE(lists.visibleManifestJobs.empty()) << "an unallocated job on a manifest is never listed";
    // The replay after ticking the box brings the allocated job: it leaves
    // its manifest and is listed.
    Add(*allocated);
    EXPECT_TRUE(ManifestBooks(40).empty());
    EXPECT_EQ(Books(lists.manifestJobs), std::vector<int>{5});
    EXPECT_EQ(Books(lists.visibleManifestJobs), std::vector<int>{5});
}

TEST_F(ManifestListsTest, DisplayRule)
{
    PrefManShowDropBoxJobs = true;
    // Areas 0 and 100 are refused on their own but shown with a manifest number. An allocated job
    // needs either the include tick or, with the drop box preference on, the box status B.
    struct Case {
        int servarea, manid;
        bool allocated;
        const char *box;
        bool include, shown;
    } cases[] = {
        {1, 0, false, "", false, true},    {2, 0, false, "", false, false}, {0, 0, false, "", false, false},
        {100, 0, false, "", false, false}, {0, 9, false, "", false, true},  {100, 9, false, "", false, true},
        {1, 0, true, "", false, false},    {1, 0, true, "B", false, true},  {1, 0, true, "", true, true},
    };
    for (const Case &c : cases) {
        auto j = ListedJob(1, c.servarea, c.manid);
        j->time_a = c.allocated ? 1 : 0;
        j->boxstat = QString::fromLatin1(c.box);
        lists.includeAllocated = c.include;
        EXPECT_EQ(lists.ShouldDisplayThisJob(j.get()), c.shown) << c.servarea << " " << c.manid << " " << c.box;
    }
    EXPECT_FALSE(lists.ShouldDisplayThisJob(nullptr));
    // The same allocated job with status B was shown above; with the preference off the status no
    // longer helps it.
    PrefManShowDropBoxJobs = false;
    lists.includeAllocated = false;
    auto boxed = ListedJob(1);
    boxed->time_a = 1;
    boxed->boxstat = QStringLiteral("B");
    EXPECT_FALSE(lists.ShouldDisplayThisJob(boxed.get()));
}

TEST_F(ManifestListsTest, DateMatrixOnTheLocalClock)
{
    const TDateTime today = Today();
    // Earlier jobs pass only when today is chosen and neither the old-jobs preference nor the
    // only-today tick is on: yesterday's job passes the first row and fails the fourth and the
    // last. In the other rows the job's day has to equal the chosen day.
    struct Case {
        bool oldJobs;
        int chosen;  // days from today
        bool onlyToday;
        int job;     // days from today
        bool passes;
    } cases[] = {
        {false, 0, false, -1, true}, {false, 0, false, 0, true},  {false, 0, false, 1, false},
        {false, 0, true, -1, false}, {false, 0, true, 0, true},   {false, 1, false, 1, true},
        {false, 1, false, 0, false}, {true, -1, false, -1, true}, {true, -1, false, 0, false},
        {true, 0, false, -1, false},
    };
    for (const Case &c : cases) {
        PrefManShowOldJobs = c.oldJobs;
        lists.chosenDate = today + c.chosen;
        lists.todaysJobs = c.onlyToday;
        auto j = ListedJob(1, 1, 0, c.job);
        EXPECT_EQ(lists.JobPassesFilters(*j), c.passes)
            << c.oldJobs << " chosen " << c.chosen << " only " << c.onlyToday << " job " << c.job;
    }
}

TEST_F(ManifestListsTest, CompanyAreaAndJobFilter)
{
    CompanyCount = 3;
    // Index 0 means every company, so company n is chosen by index n + 1.
    lists.companyIndex = 2; // company 1
    auto j = ListedJob(1);
    j->company = 1;
    EXPECT_TRUE(lists.JobPassesFilters(*j));
    j->company = 0;
    EXPECT_FALSE(lists.JobPassesFilters(*j));
    lists.companyIndex = 0;
    EXPECT_TRUE(lists.JobPassesFilters(*j));
    lists.areaVisible[1] = false;
    EXPECT_FALSE(lists.JobPassesFilters(*j));
    j->servarea = 101;
    EXPECT_FALSE(lists.JobPassesFilters(*j));
    j->servarea = 3;
    j->client = QStringLiteral("ACME");
    // Two criteria of one kind are alternatives: KORU alone refuses the job, and adding acme lets
    // it in. The customer is compared without regard to case.
    lists.jobFilter = {TJobFilter{QStringLiteral("KORU"), 1}};
    EXPECT_FALSE(lists.JobPassesFilters(*j));
    lists.jobFilter.append(TJobFilter{QStringLiteral("acme"), 1});
    EXPECT_TRUE(lists.JobPassesFilters(*j));
}

TEST_F(ManifestListsTest, OrdersEndWithTheTieBreak)
{
    // The three jobs differ so that the tie-break shows: 11 is in area 1 at noon, 12 in area 1
    // some 14 minutes later, and 10 in area 2. By area, then time, that gives 11, 12, 10.
    auto a = ListedJob(10, 2), b = ListedJob(11, 1), c = ListedJob(12, 1, 0, 0.01);
    a->client = QStringLiteral("acme");
    b->client = QStringLiteral("ACME");
    c->client = QStringLiteral("Bluegum");
    a->bflags = QStringLiteral("d");
    b->bflags = QStringLiteral("cd");
    c->bflags = QStringLiteral("C");
    a->pcs = b->pcs = c->pcs = 4;
    struct Case {
        int order;
        std::vector<int> books;
    } cases[] = {
        {0, {12, 10, 11}},  // no lower-case flag, "d" only, both
        {1, {10, 11, 12}},
        {2, {11, 10, 12}},  // ACME = acme: area 1 before area 2
        {10, {11, 12, 10}}, // equal pieces: area, then time
        {-1, {11, 12, 10}},
    };
    for (const Case &k : cases) {
        lists.visibleManifestJobs = {std::shared_ptr<TListJob>(CopyListJob(*a)), CopyListJob(*b), CopyListJob(*c)};
        lists.sortOrder = k.order;
        lists.SortVisible();
        EXPECT_EQ(Books(lists.visibleManifestJobs), k.books) << "order " << k.order;
    }
    // A strict weak order even for rows equal in every key but the job.
    EXPECT_FALSE(TManifestBuilderLists::Before(*a, *a, 2));
    // Same book on the next day number. One direction must be true and the other false, so the day
    // settles the order when everything before it is equal.
    auto twin = ListedJob(10, 2);
    twin->bday = a->bday + 1;
    EXPECT_TRUE(TManifestBuilderLists::Before(*a, *twin, 5));
    EXPECT_FALSE(TManifestBuilderLists::Before(*twin, *a, 5));
}

// Once sorted, the visible list stays in the order a full sort gives through
// a script of additions, changes (of the order's keys, and out of the shown
// areas) and removals: each job is put in its place as its change comes.
TEST_F(ManifestListsTest, ChangesKeepTheVisibleListInOrder)
{
    // Two of the names differ only in case, so the customer order meets ties and has to fall
    // through to area and time.
    const char *clients[] = {"acme", "ACME", "bluegum", "Coral", "delta"};
    for (const int order : {1, 2, 10, 15, -1}) {
        SCOPED_TRACE("order " + std::to_string(order));
        lists.JobListEvent(2, 0, 0, nullptr);
        // Event 2 empties the pool but not the visible list, so rows of the previous order would
        // otherwise carry over.
        lists.visibleManifestJobs.clear();
        lists.sortOrder = order;
        // Gives each order its own script. For order -1 the unsigned sum wraps round, so 77
        // becomes 76.
        std::mt19937 random(77 + unsigned(order));
        const auto next = [&](int n) { return int(random() % unsigned(n)); };
        std::vector<int> shown;
        for (int step = 0; step < 1500; ++step) {
            const int book = 1 + next(120);
            // Up to here the list has never been sorted for this order and is not checked. The
            // sort comes before this step's event, and taking the changed rows discards what was
            // gathered so far, so that shown and the next range start together.
            if (step == 200) {
                lists.SortVisible();
                lists.TakeChangedRows();
                shown = Books(lists.visibleManifestJobs);
            }
            if (next(8) == 0) {
                lists.JobListEvent(1, book, 1260305, nullptr);
            } else {
                auto j = ListedJob(book, next(5) == 0 ? 2 : (next(2) ? 1 : 3), 0, next(4) * 0.01);
                j->client = QString::fromLatin1(clients[next(5)]);
                j->pcs = next(6);
                if (next(2))
                    Add(*j);
                else
                    Change(*j);
            }
            if (step < 200)
                continue;
            // Sorts a copy of the current rows and expects no difference. Before settles ties by
            // the job itself, so there is a single right order even though std::sort does not keep
            // equal rows in place.
            std::vector<TJobSnapshot> want = lists.visibleManifestJobs;
            std::sort(want.begin(), want.end(), [order](const TJobSnapshot &a, const TJobSnapshot &b) {
                return TManifestBuilderLists::Before(*a, *b, order);
            });
            ASSERT_EQ(Books(lists.visibleManifestJobs), Books(want)) << "step " << step;
            // Outside the rows said to have changed, the grid shows what it
            // showed (a changed count shows it all again).
            const TManifestBuilderLists::TChangedRows changed = lists.TakeChangedRows();
            const std::vector<int> now = Books(lists.visibleManifestJobs);
            ASSERT_FALSE(changed.all) << "step " << step;
            // With the row count unchanged, a job moving from row 7 to row 3 shifts rows 3 to 7,
            // so the range must cover at least those and the rows outside it must be as they were.
            // When the count differs the grid redraws fully, so nothing is compared.
            if (changed.counted == qsizetype(now.size()) && shown.size() == now.size())
                for (size_t i = 0; i < now.size(); ++i)
                    if (int(i) < changed.first || int(i) > changed.last)
                        ASSERT_EQ(now[i], shown[i]) << "step " << step << " row " << i;
            shown = now;
        }
    }
}

// The totals kept as each change comes equal a count of the whole list,
// through additions, changes of the counted values (some out of range) and
// removals, with the list in order and while a replay leaves it unsorted.
TEST_F(ManifestListsTest, TotalsKeptThroughChangesEqualACountOfTheList)
{
    // Orders by pieces, so a change to a counted value can also move the row, and the running
    // totals must survive both.
    lists.sortOrder = 10;
    std::mt19937 random(7701);
    const auto next = [&](int n) { return int(random() % unsigned(n)); };
    const auto counted = [&] {
        // Lists given the rows from outside count them afresh.
        TManifestBuilderLists other{nullptr, nullptr};
        other.visibleManifestJobs = lists.visibleManifestJobs;
        return other.Totals();
    };
    for (int step = 0; step < 800; ++step) {
        if (step == 300)
            lists.JobListEvent(3, 0, 0, nullptr);
        if (step == 400)
            lists.JobListEvent(4, 0, 0, nullptr);
        // The sorts fall at steps 50, 150 and so on, so one of them, at 350, happens inside the
        // replay that runs from step 300 to 400.
        if (step % 100 == 50) {
            lists.SortVisible();
            lists.TakeChangedRows();
        }
        const int book = 1 + next(60);
        if (next(6) == 0) {
            lists.JobListEvent(1, book, 1260305, nullptr);
        } else {
            auto j = ListedJob(book, next(4) == 0 ? 2 : 1);
            // Values on both sides of the limits: -3 and 1000000 are left out of the sums, 0 to
            // 999999 count. A job may cross a limit in a change, so its old value must be taken
            // off only if it had been added.
            const int sizes[] = {-3, 0, 7, 999999, 1000000};
            j->pcs = sizes[next(5)];
            j->wgt = sizes[next(5)];
            j->dwgt = 250 * next(9);
            j->qty = next(4);
            const double volumes[] = {0, 0.1, 0.25, 0.003, -1, 2e6};
            j->vol = volumes[next(6)];
            if (next(2))
                Add(*j);
            else
                Change(*j);
        }
        const TAvailableTotals kept = lists.Totals();
        const TAvailableTotals want = counted();
        ASSERT_EQ(kept.pieces, want.pieces) << "step " << step;
        ASSERT_EQ(kept.weight, want.weight) << "step " << step;
        ASSERT_EQ(kept.deadWeight, want.deadWeight) << "step " << step;
        ASSERT_EQ(kept.chargeQty, want.chargeQty) << "step " << step;
        ASSERT_EQ(kept.stops, want.stops) << "step " << step;
        // Adding and taking off fractions such as 0.1 leaves rounding traces that depend on the
        // order of the steps, so the volumes are compared as the three-decimal text and not as
        // exact numbers.
        ASSERT_EQ(LocaleFixed(kept.volume, 3), LocaleFixed(want.volume, 3)) << "step " << step;
        // The text would hide a trace of rounding, but a test for a volume above zero would not:
        // once the last job with a volume is gone, the kept sum must be no greater than zero.
        ASSERT_EQ(kept.volume > 0, want.volume > 0) << "step " << step;
    }
}

TEST_F(ManifestListsTest, HeaderClickShiftsOnlyForTheSmsColumn)
{
    const int off[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, -1};
    for (int c = 0; c < 19; ++c)
        EXPECT_EQ(TManifestBuilderLists::SortCodeOfColumn(c), off[c]) << "column " << c;
    PrefManShowSMSandOwnNumber = true;
    // With the preference on, column 3 takes code 17 and the columns after it go one lower: column
    // 4 sorts by 3 and column 17 by 16. The codes keep their meaning whichever columns are shown;
    // -1 means no sort.
    const int on[] = {0, 1, 2, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1};
    for (int c = 0; c < 19; ++c)
        EXPECT_EQ(TManifestBuilderLists::SortCodeOfColumn(c), on[c]) << "column " << c;
}

TEST_F(ManifestListsTest, Totals)
{
    auto a = ListedJob(1), b = ListedJob(2), c = ListedJob(3);
    a->pcs = 1000000;
    a->wgt = -4;
    a->dwgt = 1500;
    a->vol = 0.25;
    a->qty = 2;
    b->pcs = 3;
    b->wgt = 7;
    b->dwgt = 1600;
    b->qty = 1;
    c->pcs = 999999;
    lists.visibleManifestJobs = {TJobSnapshot(CopyListJob(*a)), CopyListJob(*b), CopyListJob(*c)};
    const TAvailableTotals t = lists.Totals();
    // The million pieces of the first job are out of range and add nothing, but the job still
    // counts as a stop.
    EXPECT_EQ(t.pieces, 3 + 999999);
    EXPECT_EQ(t.weight, 7);
    // The dead weights are added first and cut to whole thousands after: 1500 + 1600 = 3100 gives
    // 3, where cutting each job would give 1 + 1 = 2.
    EXPECT_EQ(t.deadWeight, 3);
    EXPECT_DOUBLE_EQ(t.volume, 0.25);
    EXPECT_EQ(t.chargeQty, 3);
    EXPECT_EQ(t.stops, 3);
    lists.visibleManifestJobs.clear();
    EXPECT_EQ(lists.Totals().stops, 0);
    EXPECT_EQ(lists.Totals().volume, 0);
}

TEST_F(ManifestListsTest, GridColumnsPerOptionSet)
{
    // Grid columns number what is on the screen, logical columns number the full set of 25.
    // Captions and texts go by logical column, so a grid column passes through
    // LogicalAvailableColumn first.
    EXPECT_EQ(AvailableColumnCount(), 20);
    EXPECT_EQ(AvailableColumnCaption(LogicalAvailableColumn(19)), QStringLiteral("Notes"));
    EXPECT_EQ(AvailableColumnCaption(LogicalAvailableColumn(3)), QStringLiteral("Own No"));
    ManTrackRtnJobs = true;
    EXPECT_EQ(AvailableColumnCaption(LogicalAvailableColumn(20)), QStringLiteral("RTN Job"));
    EXPECT_EQ(AvailableColumnCaption(LogicalAvailableColumn(21)), QStringLiteral("RTN Driver"));
    PrefManShowSMSandOwnNumber = PrefmanAvailWorkShowDGCLass = PrefManAvailWorkShowManid = true;
    // SetUp does not write this preference, so the test puts it back itself. With every option on
    // no column is left out, and the grid and logical numbers agree.
    PrefManShowSMSNumber = true;
    EXPECT_EQ(AvailableColumnCount(), 25);
    for (int c = 0; c < 25; ++c)
        EXPECT_EQ(LogicalAvailableColumn(c), c);
    EXPECT_EQ(AvailableColumnCaption(4), QStringLiteral("SMS No"));
    PrefManShowSMSNumber = false;
}

TEST_F(ManifestListsTest, GridTexts)
{
    auto j = ListedJob(4711);
    j->dwgt = 1999;
    j->vol = 0.5;
    j->pcs = 0;
    j->pickupbat = QStringLiteral("B");
    j->deliverbat = QStringLiteral("T");
    j->rtnJobNo = 812;
    j->manid = 0;
    EXPECT_EQ(AvailableCellText(*j, 1), QStringLiteral("4711"));
    // Dead weight shows whole thousands cut down, not rounded: 1999 gives 1.
    EXPECT_EQ(AvailableCellText(*j, 13), QStringLiteral("1"));
    EXPECT_EQ(AvailableCellText(*j, 14), QLocale().toString(0.5, 'f', 3));
    // A count of zero is shown as an empty cell, not as 0.
    EXPECT_EQ(AvailableCellText(*j, 11), QString());
    // The job is due today, so the date is left out. B before the time becomes "B4" and T after it
    // becomes "DE".
    EXPECT_EQ(AvailableCellText(*j, 16), QStringLiteral("B4 12:00 DE"));
    EXPECT_EQ(AvailableCellText(*j, 22), QString());
    EXPECT_EQ(AvailableCellText(*j, 23), QStringLiteral("812"));
    // Same day of the month in another month: the whole date is compared.
    j->time = FromQDateTime(QDateTime(QDate(2026, 2, 5), QTime(9, 30)));
    j->pickupbat = QString();
    j->deliverbat = QStringLiteral(" ");
    EXPECT_EQ(AvailableCellText(*j, 16), QStringLiteral("5/02 09:30"));
    UsaSettings = true;
    EXPECT_EQ(AvailableCellText(*j, 16), QStringLiteral("2/5 09:30"));
    UsaSettings = false;
}

// The rules are switched on one over another on the same job, so each check shows which colour
// wins. The colours are globals SetUp does not write, hence the saved copies.
TEST_F(ManifestListsTest, StyleRulesInPrecedence)
{
    const TColor savedLatePu = PrefLatePickupColour, savedLateDel = PrefLateDeliveryColour,
                 savedPri = PrefPriorityColour;
    PrefPriorityColour = RgbToColor(0x112233);
    PrefLatePickupColour = RgbToColor(0x445566);
    // clNone switches a colour rule off, which lets the rules below it show.
    PrefLateDeliveryColour = clNone;
    auto j = ListedJob(1);
    j->pri = true;
    // One hour after the pick-up time, so the job is late for pick-up here but not in the check
    // that uses a time 0.01 day before it.
    const TDateTime now = j->time + 1.0 / 24;
    EXPECT_EQ(AvailableCellStyle(*j, 1, 1, j->time - 0.01).back, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(AvailableCellStyle(*j, 1, 1, now).back, QColor(0x44, 0x55, 0x66)) << "late pick-up wins";
    // RTG is light green.
    PrefLatePickupColour = clNone;
    j->vemoCode = QStringLiteral("rtg");
    EXPECT_EQ(AvailableCellStyle(*j, 1, 1, now).back, QColor(130, 236, 162));
    // Late delivery at 1,500 minutes: not late at 24 hours, late after 25.
    PrefLateDeliveryColour = RgbToColor(0x0000AA);
    // 1500 minutes are 25 hours. At 24 hours 1440 have passed and the job is in time; at 25.01
    // hours it is 1500.6 and late. The late colour then also beats the RTG green still set on the
    // job.
    j->timesup = 1500;
    EXPECT_NE(AvailableCellStyle(*j, 1, 1, j->time + 1.0).back, QColor(0, 0, 0xAA));
    EXPECT_EQ(AvailableCellStyle(*j, 1, 1, j->time + 25.01 / 24).back, QColor(0, 0, 0xAA));
    // An open return is yellow on red and bold; a finished one is not.
    j->rtnJobNo = 9;
    // The arguments are the logical column, then the grid column. The return job number is logical
    // column 23 but sits at grid column 20 when three optional columns before it are hidden.
    const TAvailableCellStyle open = AvailableCellStyle(*j, 23, 20, now);
    EXPECT_TRUE(open.openReturn);
    EXPECT_TRUE(open.bold);
    EXPECT_EQ(open.back, QColor(255, 0, 0));
    EXPECT_EQ(open.text, QColor(255, 255, 0));
    j->rtnJobComplete = true;
    EXPECT_FALSE(AvailableCellStyle(*j, 23, 20, now).openReturn);
    // The allocated driver cell is orange; grid column 5 is bold in the job colour.
    j->time_a = 1;
    EXPECT_EQ(AvailableCellStyle(*j, 7, 6, now).back, QColor(255, 141, 15));
    j->colour = RgbToColor(0x008000);
    const TAvailableCellStyle five = AvailableCellStyle(*j, 6, 5, now);
    EXPECT_TRUE(five.bold);
    EXPECT_EQ(five.text, QColor(0, 128, 0));
    PrefLatePickupColour = savedLatePu;
    PrefLateDeliveryColour = savedLateDel;
    PrefPriorityColour = savedPri;
}

TEST(ReturnNoteTest, JobNumberOfTheNote)
{
    // A result of 0 means the note names no job. With allForm the short label counts too, followed
    // by a space or a colon; when a note has both, the long label wins, so 77 is taken and not
    // 812.
    struct Case {
        const char *text;
        bool allForm;
        int number;
    } cases[] = {
        {"Original Job: 4711 returned to sender", false, 4711},
        {"Original Job: 4711", false, 4711},          // a number ending the note keeps its last digit
        {"Original Job:-4711 moved", false, 4711},     // any one character after the label
        {"Original Job: none", false, 0},
        {"Orig Job 812 back", false, 0},               // the single form knows only the long label
        {"Orig Job 812 back", true, 812},
        {"Orig Job:812", true, 812},
        {"Original Job: 77 and Orig Job 812", true, 77},
        {"nothing here", true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReturnJobNumber(QString::fromLatin1(c.text), c.allForm), c.number) << c.text;
}

TEST(JobFilterTest, DescriptionAndMatching)
{
    // This test has no fixture, so it saves the company globals and puts them back itself.
    const int savedCount = CompanyCount;
    const QString savedCode = CompanyCodes[1];
    CompanyCount = 2;
    CompanyCodes[1] = QStringLiteral("SYD");
    // The company stands between the two customers on purpose: criteria are grouped by kind, so
    // the description joins ABC and XYZ by OR even though they are not neighbours.
    TJobFilterList filter = {{QStringLiteral("ABC"), 1}, {QStringLiteral("SYD"), 8}, {QStringLiteral("XYZ"), 1}};
    EXPECT_EQ(DescribeJobFilter(filter),
              QStringLiteral("Customer = \"ABC\" OR Customer = \"XYZ\" AND Company = \"SYD\""));
    TListJob job;
    job.client = QStringLiteral("xyz");
    job.company = 1;
    EXPECT_TRUE(JobMatchesFilter(job, filter));
    // The customer matches and the company does not, so the job is refused: the alternatives
    // within a kind are settled first, and then each kind has to match.
    job.company = 0;
    EXPECT_FALSE(JobMatchesFilter(job, filter));
    job.company = 2; // a company the site does not have
    EXPECT_TRUE(JobMatchesFilter(job, filter));
    job.company = 40;
    EXPECT_TRUE(JobMatchesFilter(job, filter));
    // With a single company the company criterion is passed over, so company 0 now matches
    // although the filter still names SYD.
    CompanyCount = 1;
    job.company = 0;
    EXPECT_TRUE(JobMatchesFilter(job, filter));
    CompanyCount = savedCount;
    CompanyCodes[1] = savedCode;

    TJobFilterList empty;
    EXPECT_TRUE(JobMatchesFilter(job, empty));
    EXPECT_EQ(DescribeJobFilter(empty), QString());
    job.wgt = 10;
    job.dwgt = 2999;
    // Text that is not a number acts as 0: a weight of 10 passes a minimum of "ABC" and fails a
    // maximum of "ABC". Blanks and tabs around a number are ignored. Dead weight is compared in
    // whole thousands, so 2999 counts as 2 and passes a maximum of 2.
    struct Case {
        int kind;
        const char *value;
        bool matches;
    } cases[] = {
        {11, "ABC", true}, {12, "ABC", false}, {14, "2", true}, {11, " 10\t", true}, {12, "9", false}, {23, "1", false},
    };
    for (const Case &c : cases) {
        TJobFilter f{QString::fromLatin1(c.value), c.kind};
        EXPECT_EQ(JobMatchesCriterion(job, f), c.matches) << c.kind << " " << c.value;
    }
    // One more makes 3 whole thousands, which is above the maximum of 2.
    job.dwgt = 3000;
    EXPECT_FALSE(JobMatchesCriterion(job, TJobFilter{QStringLiteral("2"), 14}));
    EXPECT_EQ(DescribeFilterCriterion(TJobFilter{QStringLiteral("5"), 9}), QStringLiteral("Minimum Job# = \"5\""));
    EXPECT_EQ(DescribeFilterCriterion(TJobFilter{QStringLiteral("5"), 0}), QString());
}

// Reads one and the same element for three kinds of request. Each kind takes its own set of
// attributes, so a field left at its default shows that the reader skipped it, although the
// attribute is there.
TEST(ManifestReplyTest, FormsWidthsAndSubsets)
{
    // The nodes used below point into this document, so it must outlive them.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        "<manifest manifestid=\"31\" manifestno=\"7\" date=\"1260305\" description=\" North run \" driver=\"12\""
        " note=\"n\" bill_doc=\"5\" startTime=\"20260305083000\" a_time=\"050320260915\" a_optr=\"sam\">"
        "<job book=\"4711\" bday=\"1260305\" cust=\"ABCDEFGHIJKL\" bflags=\"12345678901234567890123456789012345678901234\""
        " handling=\"15\" vol=\"1.5\" lat=\"-33.5\" time_b=\"050320260700\"/></manifest>"));
    const pugi::xml_node m = doc.first_child();
    tman active, listed;
    // Set beforehand to show that reading resets the flag and leaves nothing over from an earlier
    // use of the record.
    active.onMap = true;
    ReadManifestElement(m, TManifestListRequest::ListActive, active);
    EXPECT_EQ(active.manid, 31);
    EXPECT_EQ(active.manDescription, QStringLiteral("North run"));
    EXPECT_EQ(active.note, QStringLiteral("n"));
    EXPECT_EQ(active.manBillingDocket, 5);
    EXPECT_EQ(active.manAllocated, 0) << "listactive does not read a_time";
    EXPECT_FALSE(active.onMap);
    // Two forms of time occur in one element: startTime is year first with seconds
    // (20260305083000), while a_time is day first without them (050320260915 is 5 March 2026,
    // 09:15).
    EXPECT_EQ(ToQDateTime(active.manstarttime), QDateTime(QDate(2026, 3, 5), QTime(8, 30)));
    ReadManifestElement(m, TManifestListRequest::ListManifest, listed);
    EXPECT_EQ(listed.note, QString());
    EXPECT_EQ(listed.manAllocBy, QStringLiteral("sam"));
    EXPECT_EQ(ToQDateTime(listed.manAllocated), QDateTime(QDate(2026, 3, 5), QTime(9, 15)));

    tmanjob job, history;
    ReadManifestJobElement(m.first_child(), TManifestListRequest::ListManifest, job);
    EXPECT_EQ(job.book, 4711);
    // The fields have fixed widths and longer text is cut: 12 characters of customer become 10,
    // and 44 flags become 40.
    EXPECT_EQ(QString(job.cust), QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(QString(job.bflags).size(), 40);
    EXPECT_EQ(job.handlingTime, 15);
    EXPECT_EQ(job.vol, 0) << "the builder's listManifest does not read vol";
    EXPECT_EQ(job.lat, 0);
    EXPECT_EQ(ToQDateTime(job.time_b), QDateTime(QDate(2026, 3, 5), QTime(7, 0)));
    tman historic;
    ReadManifestElement(m, TManifestListRequest::History, historic);
    EXPECT_EQ(historic.manAllocBy, QStringLiteral("sam")) << "the history shows who allocated";
    EXPECT_EQ(ToQDateTime(historic.manAllocated), QDateTime(QDate(2026, 3, 5), QTime(9, 15)));
    ReadManifestJobElement(m.first_child(), TManifestListRequest::History, history);
    EXPECT_DOUBLE_EQ(history.vol, 1.5);
    // The reverse of the builder's request: the history takes the volume and leaves the handling
    // time.
    EXPECT_EQ(history.handlingTime, 0);

    pugi::xml_document sections;
    // One section for each case: a status other than SUCCESS fails, and the command ERROR fails
    // even beside STATUS SUCCESS.
    ASSERT_TRUE(sections.load_string("<qiv><a STATUS=\"failed\"/><b/><c STATUS=\"SUCCESS\"/>"
                                     "<d STATUS=\"LOCKED\" REASON=\"Busy\"/><e command=\"ERROR\" STATUS=\"SUCCESS\"/></qiv>"));
    EXPECT_TRUE(ManifestSectionFailed(sections.first_child().child("a")));
    // The list reply counts a section without STATUS as read.
    EXPECT_FALSE(ManifestSectionFailed(sections.first_child().child("b")));
    EXPECT_FALSE(ManifestSectionFailed(sections.first_child().child("c")));
    EXPECT_TRUE(ManifestSectionFailed(sections.first_child().child("d")));
    EXPECT_EQ(ManifestSectionRefusal(sections.first_child().child("d")), QStringLiteral("Busy"));
    EXPECT_TRUE(ManifestSectionFailed(sections.first_child().child("e")));
    // An empty node is what pugixml gives for a child that is not there, so a reply lacking the
    // section counts as failed.
    EXPECT_TRUE(ManifestSectionFailed(pugi::xml_node()));
}

TEST(ManifestReplyTest, DescriptionsAndDays)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
    tman m;
    m.manid = 31;
    // With no manifest number the id stands in for it. Empty parts are left out, so no driver,
    // text or date leaves a gap in the description.
    EXPECT_EQ(GetManifestDescription(m), QStringLiteral("31"));
    m.manDriverNumber = 12;
    EXPECT_EQ(GetManifestDescription(m), QStringLiteral("31 (#12)"));
    m.manDriverNumber = 0;
    m.manno = 7;
    m.manDescription = QStringLiteral("North run");
    m.manDate = 1260305;
    EXPECT_EQ(GetManifestDescription(m), QStringLiteral("7 North run 5/3"));
    UsaSettings = true;
    EXPECT_EQ(GetManifestDescription(m), QStringLiteral("7 North run 3/5"));
    UsaSettings = false;
    // The long form is brought to the short one by taking off 19000000: 20240305 gives 1240305. A
    // number already in the short form passes unchanged, so callers may hand over either.
    EXPECT_EQ(ManifestDayNumber(20240305), 1240305);
    EXPECT_EQ(ManifestDayNumber(1240305), 1240305);
    EXPECT_EQ(ManifestDayDate(20240305), ManifestDayDate(1240305));
    // Day 0 stands for no date and stays 0 instead of becoming some real day.
    EXPECT_EQ(ManifestDayDate(0), 0);
}

// Volumes are "%.3f": the workstation's decimal point, never a thousands
// separator.
TEST(ManifestNumbers, VolumesAreNeverGrouped)
{
    // A default-built QLocale copies the current default, so this keeps the setting for the last
    // line to restore. The default is global to the program and would otherwise affect later
    // tests.
    const QLocale saved;
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        const char *text;
    } cases[] = {
        {QLocale::English, QLocale::Australia, "12345.500"},
        {QLocale::German, QLocale::Germany, "12345,500"},
        {QLocale::French, QLocale::France, "12345,500"},
    };
    TListJob j;
    // Large enough that a locale's usual formatting would group the digits, and .5 has an exact
    // binary form, so rounding plays no part.
    j.vol = 12345.5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QLocale::setDefault(QLocale(c.language, c.territory));
        EXPECT_EQ(AvailableCellText(j, 14), QString::fromUtf8(c.text));
    }
    QLocale::setDefault(saved);
}

} // namespace

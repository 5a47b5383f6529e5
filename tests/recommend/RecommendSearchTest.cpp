// The recommendation's four searches without a window: one fixture of jobs
// and drivers over a small distance table, and a table of (search, mode,
// maximum) -> ordered results covering the bounds.
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "screens/recommend/RecommendSearch.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <map>

namespace {

// Distances by suburb pair; the same suburb is 1, an unknown pair 0. The
// straight-line table is the grid plus 100, so each mode is told apart; a
// position is a suburb number in the latitude.
int Table(int a, int b)
{
    if (a == b)
        return 1;
    static const std::map<std::pair<int, int>, int> t = {
        {{1, 2}, 5}, {{1, 3}, 19}, {{1, 4}, 20}, {{1, 5}, 0}, {{1, 6}, 7}, {{1, 7}, 7}, {{1, 8}, 30}, {{1, 9}, 31},
        {{2, 3}, 3}, {{2, 4}, 9}, {{1, 10}, 7}, {{2, 10}, 4},
    };
    const auto it = t.find({std::min(a, b), std::max(a, b)});
    return it == t.end() ? 0 : it->second;
}
int Grid(int company, int a, int b) { return company < 0 ? 0 : Table(a, b); }
int Straight(int, int a, int b)
{
    const int t = Table(a, b);
    return t == 0 ? 0 : t == 1 ? 1 : t + 100;
}
int ToPoint(int, int code, double lat, double) { return Straight(0, code, int(lat)); }

TRecommendDistances Fake()
{
    TRecommendDistances d;
    d.grid = &Grid;
    d.straight = &Straight;
    d.toPoint = &ToPoint;
    return d;
}

const TDateTime kNow = EncodeDateTime(2026, 12, 12, 10, 0);

std::unique_ptr<TListJob> Job(int book, int frs, int tos, double minutesAhead, int company = 0, int sa = 1)
{
    auto j = std::make_unique<TListJob>();
    j->book = book;
    j->bday = 1261212;
    j->frs = frs;
    j->tos = tos;
    j->company = company;
    j->sa = sa;
    j->time = kNow + minutesAhead / MinsPerDay;
    return j;
}

class RecommendSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // R: pick-up suburb 1, delivery suburb 2.
        r = Job(100, 1, 2, 0);
        jobs.push_back(Job(100, 1, 2, 0));                 // R itself
        jobs.push_back(Job(101, 3, 9, 10));                // 19 from 1, 3 from 2
        jobs.push_back(Job(102, 4, 9, 10));                // exactly 20 from 1
        jobs.push_back(Job(103, 5, 9, 10));                // distance 0
        jobs.push_back(Job(104, 2, 9, 10));                // 5 from 1; 1 from 2
        jobs.back()->time_a = kNow;                        // allocated
        jobs.push_back(Job(105, 2, 9, 10));                // pre-allocated: passes
        jobs.back()->drno = 7;
        jobs.push_back(Job(106, 10, 9, 61));               // 61 minutes ahead: 7 from 1, 4 from 2
        jobs.push_back(Job(107, 7, 9, 5));                 // 7 from 1, ready earlier than 108
        jobs.push_back(Job(108, 6, 9, 10));                // 7 from 1
        jobs.push_back(Job(99, 6, 9, 10));                 // 7 from 1, same time as 108: book first
        jobs.push_back(Job(109, 1, 9, 30));                // same suburb: 1
        jobs.push_back(Job(110, 2, 9, 10, 1));             // another company
        jobs.push_back(Job(111, 2, 9, 10, 0, 201));        // service area past the table
        jobs.push_back(Job(112, 2, 9, 10, 0, 5));          // service area not on my channels
        jobs.push_back(Job(113, 2, 9, 10, 16));            // company past the table
        for (auto &row : MyChannelServAreas)
            for (bool &b : row)
                b = false;
        MyChannelServAreas[0][1] = true;
        MyChannelServAreas[1][1] = true;
    }
    void TearDown() override { PrefReccomendLatLon = false; }

    QList<int> Books(const QList<TJobMatch> &m)
    {
        QList<int> out;
        for (const TJobMatch &x : m)
            out << x.book;
        return out;
    }

    std::unique_ptr<TListJob> r;
    TRecommendRows jobs;
};

TEST_F(RecommendSearch, JobSearchesFollowTheirBoundsAndOrder)
{
    struct Case {
        const char *name;
        bool pickUp;
        int maxDist;
        QList<int> books;
    };
    const Case cases[] = {
        // below 20: 20 itself left out, distance 0 out, allocated out, R out,
        // 61 minutes out, another company out; equal distances by time, then
        // book. The job searches do not look at service areas.
        {"PU 20", true, 20, {109, 105, 111, 112, 107, 99, 108, 101}},
        {"PU 8", true, 8, {109, 105, 111, 112, 107, 99, 108}},
        {"PU 2", true, 2, {109}},
        {"PU 1", true, 1, {}},
        // delivery suburb 2: no ready-time test, so 106 (61 minutes) is in
        {"DEL 10", false, 10, {105, 111, 112, 101, 106, 109, 102}},
    };
    for (const Case &c : cases) {
        const auto got = JobsNearJob(jobs, *r, c.pickUp, c.maxDist, false, kNow, Fake());
        EXPECT_EQ(Books(got), c.books) << c.name;
    }
}

TEST_F(RecommendSearch, StraightLineModeUsesCoordinates)
{
    // Straight distances are the grid's + 100; a same-suburb job is still 1.
    EXPECT_EQ(Books(JobsNearJob(jobs, *r, true, 106, true, kNow, Fake())), (QList<int>{109, 105, 111, 112}));
    const auto all = JobsNearJob(jobs, *r, true, 120, true, kNow, Fake());
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.last().dist, 119);
}

TEST_F(RecommendSearch, DriverJobSearchKeepsToTheChannelTable)
{
    // Driver last in suburb 2 (company 0 grid).
    const auto got = JobsNearDriver(jobs, 2, 0, 0, 10, false, kNow, Fake());
    // 105 and 110 (same suburb: 1; 110 of company 1 is on my channels), 101
    // (3), 100 (5) and 109 (5, later), 102 (9); never 111 (sa 201), 112 (area
    // off my channels), 113 (company 16), 104 (allocated), 106 (61 minutes).
    EXPECT_EQ(Books(got), (QList<int>{105, 110, 101, 100, 109, 102}));
    EXPECT_TRUE(JobsNearDriver(jobs, 0, 0, 0, 100, false, kNow, Fake()).isEmpty());
    // From a reported position (suburb 2 in the latitude): straight distances.
    const auto pos = JobsNearDriver(jobs, 2, 2, 0, 106, true, kNow, Fake());
    EXPECT_EQ(Books(pos), (QList<int>{105, 110, 101, 100, 109}));
}

TEST_F(RecommendSearch, DriversNearAJob)
{
    std::vector<std::unique_ptr<TdriverDetails>> own;
    auto driver = [&](int drno, int clearSub, int comp, int jobs, double clearMinsAgo) {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = drno;
        d->drClearSub = clearSub;
        d->drClearComp = comp;
        d->drJobs = jobs;
        d->drClearTime = kNow - clearMinsAgo / MinsPerDay;
        d->drgpsupdated = kNow;
        d->drloggedon = 3;
        d->drlat = clearSub;
        own.push_back(std::move(d));
        return own.back().get();
    };
    driver(1, 3, 0, 0, 10);     // 19
    driver(2, 4, 0, 0, 10);     // 20: at the maximum, listed
    driver(3, 8, 0, 0, 10);     // 30: beyond
    driver(4, 5, 0, 0, 10);     // distance 0
    driver(5, 6, 0, 0, 50);     // 7, free longer
    driver(6, 7, 0, 0, 20);     // 7
    driver(7, 2, 0, 1, 10);     // has a job
    driver(8, 2, 1, 0, 15);     // cleared in another company
    driver(9, 0, 0, 0, 10);     // no clear suburb
    std::vector<TdriverDetails *> list;
    for (auto &d : own)
        list.push_back(d.get());
    auto numbers = [](const QList<TDriverMatch> &m) {
        QList<int> out;
        for (const auto &x : m)
            out << x.drno;
        return out;
    };
    EXPECT_EQ(numbers(DriversNearJob(list, *r, true, 20, false, std::floor(kNow), Fake())), (QList<int>{5, 6, 1, 2}));
    // Not vacant only: logged-off drivers and positions of another day drop out.
    own[0]->drloggedon = 4;
    own[1]->drgpsupdated = kNow - 1;
    EXPECT_EQ(numbers(DriversNearJob(list, *r, false, 20, false, std::floor(kNow), Fake())), (QList<int>{8, 7, 5, 6}));
    // Coordinates: the driver's position against R's pick-up.
    EXPECT_EQ(numbers(DriversNearJob(list, *r, false, 107, true, std::floor(kNow), Fake())), (QList<int>{8, 7, 5, 6}));
}

TEST(RecommendTexts, TimeShowsTheDateOffServerToday)
{
    UsaSettings = false;
    const TDateTime now = EncodeDateTime(2026, 12, 5, 9, 0);
    EXPECT_EQ(RecommendTimeText(0, now), QString());
    EXPECT_EQ(RecommendTimeText(EncodeDateTime(2026, 12, 5, 14, 7), now), QStringLiteral("14:07"));
    // The 5th of next month is not today.
    EXPECT_EQ(RecommendTimeText(EncodeDateTime(2027, 1, 5, 14, 7), now), QStringLiteral("5/01 14:07"));
    UsaSettings = true;
    EXPECT_EQ(RecommendTimeText(EncodeDateTime(2027, 1, 5, 14, 7), now), QStringLiteral("1/5 14:07"));
    UsaSettings = false;
    TListJob j;
    j.time = EncodeDateTime(2026, 12, 5, 14, 7);
    j.pickupbat = "B";
    j.deliverbat = "A";
    EXPECT_EQ(RecommendJobTimeText(j, now), QStringLiteral("B4 14:07 DE"));
    j.pickupbat = "X";
    j.deliverbat = " ";
    EXPECT_EQ(RecommendJobTimeText(j, now), QStringLiteral("14:07"));
}

} // namespace

// The current manifest's grid columns and texts, the re-sequencing of a drop
// inside the grid, and the totals with their legs.
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "screens/manifest/CurrentManifest.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::shared_ptr<TListJob> Job(int book, int seq, int tos = 0)
{
    auto j = std::make_shared<TListJob>();
    j->book = book;
    j->bday = 1261212;
    j->manseq = seq;
    j->tos = tos;
    return j;
}

class CurrentManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrefManShowSMSandOwnNumber = PrefManShowFromSubInCurrent = PrefmanAvailWorkShowDGCLass = false;
        PrefManShowSMSNumber = false;
        ManTrackRtnJobs = false;
        PrefManifestEstimatedStopTime = 5;
        PrefManifestEstimatedTimePerKm = 2;
    }
    void TearDown() override { SetUp(); }
};

TEST_F(CurrentManifestTest, ColumnsFollowTheOptions)
{
    ManTrackRtnJobs = true;
    EXPECT_EQ(CurrentManifestColumnCount(), 26);
    EXPECT_EQ(CurrentManifestTitle(CurrentManifestLogicalColumn(24)), QStringLiteral("RTN Job"));
    EXPECT_EQ(CurrentManifestTitle(CurrentManifestLogicalColumn(25)), QStringLiteral("RTN Driver"));
    // Visible 3 skips the SMS column, visible 7 the "From Suburb" column.
    EXPECT_EQ(CurrentManifestLogicalColumn(2), 2);
    EXPECT_EQ(CurrentManifestLogicalColumn(3), 4);
    EXPECT_EQ(CurrentManifestLogicalColumn(7), 9);
    EXPECT_EQ(CurrentManifestTitle(4), QStringLiteral("Own No"));
    EXPECT_EQ(CurrentManifestTitle(23), QStringLiteral("SMS No"));
    PrefManShowSMSNumber = true;
    EXPECT_EQ(CurrentManifestTitle(4), QStringLiteral("SMS Number"));
    EXPECT_EQ(CurrentManifestTitle(23), QString());
    PrefManShowSMSandOwnNumber = PrefManShowFromSubInCurrent = PrefmanAvailWorkShowDGCLass = true;
    for (int v = 0; v < 27; ++v)
        EXPECT_EQ(CurrentManifestLogicalColumn(v), v);
}

TEST_F(CurrentManifestTest, CellTexts)
{
    auto j = Job(1130, 3);
    j->tosub = "CITY";
    j->fromsub = "A VERY LONG PICK-UP SUBURB NAME XYZ";
    j->mantime = 19;
    j->dwgt = 2500;
    j->vol = 0.25;
    j->mandws = 930;
    EXPECT_EQ(CurrentManifestCellText(*j, 1), QStringLiteral("1130 (3)"));
    EXPECT_EQ(CurrentManifestCellText(*j, 9), QStringLiteral("CITY"));
    EXPECT_EQ(CurrentManifestCellText(*j, 13), QStringLiteral("2"));
    EXPECT_EQ(CurrentManifestCellText(*j, 14), QStringLiteral("0.250"));
    EXPECT_EQ(CurrentManifestCellText(*j, 16), QString());
    EXPECT_EQ(CurrentManifestCellText(*j, 17), QStringLiteral("0:19"));
    EXPECT_EQ(CurrentManifestCellText(*j, 20), QString());
    j->bflags = "y";
    const QString pu = CurrentManifestCellText(*j, 9);
    EXPECT_TRUE(pu.startsWith(QStringLiteral("P/U - A VERY")));
    EXPECT_EQ(pu.size(), 36);
}

TEST_F(CurrentManifestTest, DropInsideTheGridResequences)
{
    struct Case {
        int dragged, target;
        const char *order;
    } cases[] = {{0, 2, "BAC"}, {0, 1, "ABC"}, {2, 0, "CAB"}};
    for (const Case &c : cases) {
        TListManifest m;
        for (int i = 0; i < 3; ++i)
            m.jobs.append(Job(1130 + i, i));
        const int book = m.jobs[c.dragged]->book;
        ASSERT_TRUE(ResequenceManifest(m, book, 1261212, c.target));
        QString order;
        for (int i = 0; i < m.jobs.size(); ++i) {
            order += QChar('A' + m.jobs[i]->book - 1130);
            EXPECT_EQ(m.jobs[i]->manseq, i);
        }
        EXPECT_EQ(order, QString::fromLatin1(c.order)) << c.dragged << " on " << c.target;
    }
    TListManifest m;
    m.jobs.append(Job(1130, 0));
    EXPECT_FALSE(ResequenceManifest(m, 1130, 1261212, 1)) << "below the last row changes nothing";
    EXPECT_EQ(m.jobs[0]->manseq, 0);
}

TEST_F(CurrentManifestTest, TotalsAndLegs)
{
    std::map<std::pair<int, int>, int> grid{{{20, 10}, 7}, {{30, 20}, 3}, {{10, 40}, 4}, {{30, 50}, 6}};
    auto distance = [&](int, int from, int to) {
        auto it = grid.find({from, to});
        return it == grid.end() ? 0 : it->second;
    };
    TListManifest m;
    m.jobs = {Job(1130, 0, 10), Job(1131, 1, 20), Job(1132, 2, 30)};
    m.jobs[0]->mandist = 99; // an earlier order's leg
    m.jobs[0]->dwgt = 1500;
    m.jobs[1]->dwgt = 700;
    m.jobs[2]->wgt = 12;
    TManifestTotals t = CalcManifestTotals(m, distance);
    EXPECT_EQ(m.jobs[0]->mandist, 0);
    EXPECT_EQ(m.jobs[1]->mandist, 7);
    EXPECT_EQ(m.jobs[2]->mandist, 3);
    EXPECT_EQ(CurrentManifestCellText(*m.jobs[1], 17), QStringLiteral("0:19"));
    EXPECT_EQ(CurrentManifestCellText(*m.jobs[2], 17), QStringLiteral("0:11"));
    EXPECT_EQ(t.distance, 10);
    EXPECT_EQ(t.time, QStringLiteral("0:35"));
    EXPECT_EQ(t.stops, 3);
    EXPECT_EQ(t.deadWeight, 1);
    EXPECT_EQ(t.weight, 12);

    // A start suburb gives the first job a leg; a finish suburb adds to the total only.
    m.man.manStartSuburb = 40;
    m.man.manFinishSuburb = 50;
    t = CalcManifestTotals(m, distance);
    EXPECT_EQ(m.jobs[0]->mandist, 4);
    EXPECT_EQ(m.jobs[0]->mantime, 13);
    EXPECT_EQ(t.distance, 4 + 7 + 3 + 6);

    // A pick-up-only job stops at its pick-up suburb.
    m.man.manStartSuburb = m.man.manFinishSuburb = 0;
    m.jobs[1]->bflags = "y";
    m.jobs[1]->frs = 30;
    m.jobs[1]->tos = 99;
    t = CalcManifestTotals(m, distance);
    EXPECT_EQ(m.jobs[1]->mandist, 0);
    EXPECT_EQ(t.distance, 0);
    EXPECT_EQ(t.time, QString()) << "no distance, no time";

    TListManifest empty;
    EXPECT_EQ(CalcManifestTotals(empty, distance).stops, 0);
}

} // namespace

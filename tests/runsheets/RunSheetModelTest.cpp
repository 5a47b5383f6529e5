// The run-sheet records and their server messages: walking a list reply,
// reading its times and dates, a load reply's stops and points, stops and
// pre-allocated jobs made from a job row, and the lines of the run-sheet
// grid under every kind of drop.
#include "core/DateHelpers.h"
#include "model/TListJob.h"
#include "model/TRunSheet.h"
#include "screens/runsheets/TRunSheetLines.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

// The returned node is only a handle into doc, so the caller's document must outlive each use of
// it. EXPECT stands here because gtest's ASSERT macros cannot be used in a function that returns a
// value; a parse failure is reported with the offending text and the test goes on.
pugi::xml_node Load(pugi::xml_document &doc, const std::string &text)
{
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc.document_element();
}

// Reduces a list to its ids in list order, so one comparison checks which records were read, how
// many, and in what order.
std::vector<int> Ids(const std::vector<TRunSheet> &list)
{
    std::vector<int> out;
    for (const TRunSheet &rs : list)
        out.push_back(rs.ID);
    return out;
}

TEST(RunSheetListReply, WalksTheRootUntilTheFirstRunsheetThenItsChildren)
{
    struct Case {
        const char *name;
        std::string xml;
        std::vector<int> ids;
    };
    // In the second case 5 is read straight under the root, the foreign element is passed over, 6
    // comes from inside the runsheet element, and 7 is left out because reading ends there. The
    // third case shows that an rs nested in some other element is not searched for.
    const Case cases[] = {
        {"two rs with a foreign element between",
         "<qiv><runsheet command='list'><rs rsid='1'/><note/><rs rsid='2'/></runsheet></qiv>", {1, 2}},
        {"rs before the runsheet element, the rest of the root unread",
         "<qiv><rs rsid='5'/><other/><runsheet><rs rsid='6'/></runsheet><rs rsid='7'/></qiv>", {5, 6}},
        {"no runsheet element", "<qiv><other><rs rsid='9'/></other></qiv>", {}},
        {"empty runsheet element", "<qiv><runsheet/></qiv>", {}},
        {"empty reply", "<qiv/>", {}},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        EXPECT_EQ(Ids(ReadRunSheetList(Load(doc, c.xml))), c.ids) << c.name;
    }
}

TEST(RunSheetListReply, ReadsTimesDatesAndFlags)
{
    pugi::xml_document doc;
    // 90000 seconds are one day (86400) plus one hour (3600), hence 01:00 on 2 January. The same
    // day is given in three forms told apart by their size: 20261212 carries the full year,
    // 1261212 the year less 1900 (126), and 261212 two digits of the year.
    const auto list = ReadRunSheetList(Load(doc,
        "<qiv><runsheet>"
        "<rs rsid='1' driver='12' active='True' date='20261212' lastupdate='90000'/>"
        "<rs rsid='2' lastupdate='0' date='1261212'/>"
        "<rs rsid='3' date='261212'/>"
        "<rs rsid='4' date='991231'/>"
        "<rs rsid='5' date='12-12-26' active='False'/>"
        "</runsheet></qiv>"));
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].driver, QStringLiteral("12"));
    EXPECT_TRUE(list[0].active);
    // Epoch seconds as the same clock reading: 1970-01-02 01:00.
    EXPECT_DOUBLE_EQ(list[0].lastUpdate, EncodeDateTime(1970, 1, 2, 1, 0));
    // A lastupdate of 0 is a real time, the epoch itself, whereas a missing attribute leaves the
    // field at 0.
    EXPECT_DOUBLE_EQ(list[1].lastUpdate, EncodeDate(1970, 1, 1));
    EXPECT_EQ(list[2].lastUpdate, 0);  // absent
    const TDateTime day = EncodeDate(2026, 12, 12);
    EXPECT_EQ(list[0].date, day);  // yyyymmdd
    EXPECT_EQ(list[1].date, day);  // day number
    EXPECT_EQ(list[2].date, day);  // yymmdd
    EXPECT_EQ(list[3].date, EncodeDate(1999, 12, 31));  // above 50: the 1900s
    // A date with separators fits none of the forms: it gives 0, and the record stays in the list
    // with its other fields read.
    EXPECT_EQ(list[4].date, 0);
    EXPECT_FALSE(list[4].active);
    EXPECT_TRUE(list[4].driver.isEmpty());
}

TEST(RunSheetLoadReply, GivesCollapsedStopsWithTheirPointsInDocumentOrder)
{
    pugi::xml_document doc;
    // Only the first sheet is read, so the stop with seq 9 must not appear; the x and skip
    // elements check that foreign elements between points and between stops are passed over.
    auto stops = ReadRunSheetStops(Load(doc,
        "<qiv><other/><runsheet><sheet rsid='3'>"
        "<rss seq='2' address='A1' address2='A2' address3='A3' suburb='CITY' state='VIC'>"
        "<rsa seq='1' id='7' address='1 Main St' suburb='CITY' postcode='3000'/><x/>"
        "<rsa seq='0' id='8'/></rss><skip/>"
        "<rss seq='5'/></sheet><sheet><rss seq='9'/></sheet></runsheet></qiv>"));
    ASSERT_EQ(stops.size(), 2u);
    const TrsStop &s = *stops[0];
    EXPECT_EQ(s.sequence, 2);
    EXPECT_FALSE(s.expanded);
    EXPECT_EQ(s.address1, QStringLiteral("A1"));
    EXPECT_EQ(s.address3, QStringLiteral("A3"));
    EXPECT_EQ(s.state, QStringLiteral("VIC"));
    EXPECT_EQ(s.suburbNo, 0);
    // The reply carries no totals, and the reader does not count: the stop holds two actions while
    // its total stays 0.
    EXPECT_EQ(s.totalActions, 0);
    ASSERT_EQ(s.actionsList.size(), 2u);
    const TrsAction &a = *s.actionsList[0];
    EXPECT_EQ(a.actionType, RsActionPoint);
    EXPECT_EQ(a.stopSequence, 2);
    EXPECT_EQ(a.sequence, 1);
    ASSERT_NE(ActionPoint(&a), nullptr);
    EXPECT_EQ(ActionPoint(&a)->id, 7);
    EXPECT_EQ(ActionPoint(&a)->postcode, 3000);
    // The second point has seq 0 and the first seq 1, so finding id 8 here shows that reading does
    // not sort points by sequence.
    EXPECT_EQ(ActionPoint(s.actionsList[1].get())->id, 8);
    EXPECT_EQ(stops[1]->sequence, 5);

    // Loaded out of order, the grid bands number them by sequence.
    TRunSheetLines lines;
    lines.Load(std::move(stops));
    // Both stops are collapsed, so each gives one line, although the first holds two points.
    ASSERT_EQ(lines.displayList.size(), 2u);
    EXPECT_EQ(static_cast<TrsStop *>(lines.displayList[0]->LineObject)->sequence, 2);
    // The index counts from 0 and the shown number from 1, and the number is the stop's position,
    // not its sequence, which is 5 here.
    EXPECT_EQ(lines.StopNumber(1), 2);

    pugi::xml_document none;
    EXPECT_TRUE(ReadRunSheetStops(Load(none, "<qiv><runsheet/></qiv>")).empty());
}

// The document is destroyed on return while the job is used afterwards, so a TListJob must not
// depend on the node it was built from.
std::unique_ptr<TListJob> Row(const std::string &xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    return std::make_unique<TListJob>(doc.document_element(), 0);
}

TEST(RunSheetFromJob, StopAndPreallocatedJobCarryEveryLegInStopOrder)
{
    auto job = Row("<job book='1081' bday='1261212' cname='Acme Foods' faddr='12 Smith St' froms='RICHMOND' "
                   "fromp='3000A' fromstate='VIC'>"
                   "<stop sub='RICHMOND' name='Acme' addr='12 Smith St' addr2='Rear' subno='31' pcode='3121'/>"
                   "<stop sub='CARLTON' name='B' addr='4 Lygon St' pcode='3053'/>"
                   "<stop sub='FITZROY' name='C' addr='9 Brunswick St' pcode='3065'/></job>");
    // The stop's own address comes from the job's from-attributes and its actions from the stop
    // elements, one each. The state shows this, as only fromstate gives it.
    auto stop = MakeStopFromJob(*job, 4);
    EXPECT_EQ(stop->sequence, 4);
    EXPECT_EQ(stop->address1, QStringLiteral("12 Smith St"));
    EXPECT_EQ(stop->suburb, QStringLiteral("RICHMOND"));
    EXPECT_EQ(stop->state, QStringLiteral("VIC"));
    // The first leg's subno of 31 is not taken over by the stop, which gets -1; a stop read from a
    // load reply has 0 instead.
    EXPECT_EQ(stop->suburbNo, -1);
    EXPECT_EQ(stop->postcode, 0);  // "3000A" is no whole number
    EXPECT_TRUE(stop->expanded);
    EXPECT_EQ(stop->totalActions, 3);
    EXPECT_EQ(stop->totalJobs, 3);
    ASSERT_EQ(stop->actionsList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const TrsAction &a = *stop->actionsList[size_t(i)];
        EXPECT_EQ(a.actionType, RsActionJob);
        EXPECT_EQ(a.sequence, 0);
        // The actions do not take the stop's sequence of 4; both of their sequence fields start at
        // 0, and only legSeq, counted from 1, tells the legs apart.
        EXPECT_EQ(a.stopSequence, 0);
        ASSERT_NE(ActionJob(&a), nullptr);
        EXPECT_EQ(ActionJob(&a)->legSeq, i + 1);
        EXPECT_EQ(ActionJob(&a)->refNumber, 1081);
        EXPECT_EQ(ActionJob(&a)->custCode, QStringLiteral("Acme Foods"));
    }
    const TrsJob &first = *ActionJob(stop->actionsList[0].get());
    EXPECT_EQ(first.address1, QStringLiteral("12 Smith St"));
    EXPECT_EQ(first.address2, QStringLiteral("Rear"));
    EXPECT_EQ(first.suburbNo, 31);
    EXPECT_EQ(first.postcode, 3121);
    EXPECT_EQ(ActionJob(stop->actionsList[2].get())->suburb, QStringLiteral("FITZROY"));
    // The band shows the first action's address.
    EXPECT_EQ(stop->FirstActionAddress(), QStringLiteral("12 Smith St, Rear, RICHMOND 3121"));

    // Sorting the legs (all sequence 0) keeps the job's stop order.
    stop->SortActions();
    EXPECT_EQ(ActionJob(stop->actionsList[1].get())->legSeq, 2);

    auto pre = MakePreallocFromJob(*job);
    EXPECT_EQ(pre->numStops, 3);
    EXPECT_EQ(pre->custCode, QStringLiteral("Acme Foods"));
    ASSERT_TRUE(pre->lj);
    EXPECT_EQ(pre->lj->book, 1081);
    // Same booking number but a different object: the pre-allocated job does not share the row it
    // was made from.
    EXPECT_NE(pre->lj.get(), job.get());
    EXPECT_EQ(pre->actionsList[2]->legSeq, 3);

    // Blanks around a postcode are accepted, unlike the trailing letter above. These rows also
    // have no stop elements, so a job without legs must still give a stop.
    for (const char *pc : {"3000", " 3000 "}) {
        auto j = Row(std::string("<job book='1' bday='1261212' fromp='") + pc + "'/>");
        EXPECT_EQ(MakeStopFromJob(*j, 0)->postcode, 3000) << pc;
    }
}

// ---- drops on the run-sheet grid --------------------------------------------

// Two expanded stops: A (sequence 1) with points 1, 2, 3 and B (sequence 2)
// with points 11, 12. Rows: 1 A, 2..4 its points, 5 B, 6..7 its points.
class RunSheetDrops : public ::testing::Test {
protected:
    // Also called by hand for each case of the move test. Add appends and leaves the rows alone,
    // so the stops must be cleared beforehand, and ConfigureDisplay must come last to build the
    // rows from them.
    void SetUp() override
    {
        Add(1, {1, 2, 3});
        Add(2, {11, 12});
        lines.ConfigureDisplay();
    }
    void Add(int seq, std::vector<int> ids)
    {
        auto s = std::make_unique<TrsStop>();
        s->sequence = seq;
        s->expanded = true;
        int n = 1;
        for (int id : ids) {
            auto *p = new TrsSEMR;
            p->id = id;
            TrsActionPtr a = MakeRsAction(RsActionPoint, p);
            a->stopSequence = seq;
            a->sequence = n++;
            s->actionsList.push_back(std::move(a));
        }
        lines.stops.push_back(std::move(s));
    }
    // The point ids of each stop, in shown order.
    std::vector<std::vector<int>> Shown() const
    {
        std::vector<std::vector<int>> out;
        for (const auto &s : lines.stops) {
            out.emplace_back();
            for (const auto &a : s->actionsList)
                out.back().push_back(ActionPoint(a.get())->id);
        }
        return out;
    }
    // Searches both stops, so an action is still found after it has moved to the other one. Each
    // action must be a point, since the result of ActionPoint is used unchecked; an unknown id
    // gives null.
    const TrsAction *ActionOf(int id) const
    {
        for (const auto &s : lines.stops)
            for (const auto &a : s->actionsList)
                if (ActionPoint(a.get())->id == id)
                    return a.get();
        return nullptr;
    }
    TRunSheetLines lines;
};

TEST_F(RunSheetDrops, MoveActionsWithinAndBetweenStopsAndLoseNothing)
{
    struct Case {
        const char *name;
        int lineType;
        int dragged;      // point id, or for a stop line the stop index
        int row;
        bool collapseB;
        std::vector<std::vector<int>> expected;
    };
    const std::vector<std::vector<int>> unchanged{{1, 2, 3}, {11, 12}};
    // An action dropped on another lands directly after it, whether it came from above or below: 3
    // on row 2 (point 1) gives 1, 3, 2, and 1 on row 4 (point 3) gives 2, 3, 1. Dropped on a stop
    // line it becomes that stop's first action. Row 0 is the heading, so row 8 is one past the
    // end.
    const Case cases[] = {
        {"up within its stop", RsLineAction, 3, 2, false, {{1, 3, 2}, {11, 12}}},
        {"down within its stop", RsLineAction, 1, 4, false, {{2, 3, 1}, {11, 12}}},
        {"into the other stop", RsLineAction, 1, 6, false, {{2, 3}, {11, 1, 12}}},
        {"after the other stop's last", RsLineAction, 2, 7, false, {{1, 3}, {11, 12, 2}}},
        {"onto a stop line: first there", RsLineAction, 12, 1, false, {{12, 1, 2, 3}, {11}}},
        {"onto a collapsed stop line", RsLineAction, 2, 2 + 3, true, {{1, 3}, {2, 11, 12}}},
        {"onto itself", RsLineAction, 2, 3, false, unchanged},
        {"below the last row", RsLineAction, 2, 8, false, unchanged},
        {"onto the heading", RsLineAction, 2, 0, false, unchanged},
        {"a stop line dragged", RsLineStop, 0, 6, false, unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.stops.clear();
        SetUp();
        // Collapsing B removes rows 6 and 7 but leaves its own line on row 5, as the rows of A
        // come before it.
        if (c.collapseB) {
            lines.stops[1]->expanded = false;
            lines.ConfigureDisplay();
        }
        // The dragged object is passed untyped, with the line type saying what it is; the casts
        // give both branches of the conditional one common type.
        const void *object = c.lineType == RsLineStop ? static_cast<const void *>(lines.stops[size_t(c.dragged)].get())
                                                      : static_cast<const void *>(ActionOf(c.dragged));
        const bool changed = lines.DropLine(c.lineType, object, c.row);
        EXPECT_EQ(changed, c.expected != unchanged);
        EXPECT_EQ(Shown(), c.expected);
        EXPECT_EQ(lines.stops.size(), 2u);
        // A drop on a collapsed stop also expands it: that case starts with 5 lines and must end
        // with 7 like the others.
        EXPECT_TRUE(lines.stops[1]->expanded);
        // The rows follow: every action of an expanded stop has its line.
        EXPECT_EQ(lines.displayList.size(), 7u);
    }
}

TEST_F(RunSheetDrops, ActionsAfterTheTargetMoveOneOn)
{
    // Point 11 dropped on the row of point 1 (sequence 1) takes 2; 2 and 3
    // become 3 and 4.
    ASSERT_TRUE(lines.DropLine(RsLineAction, ActionOf(11), 2));
    EXPECT_EQ(ActionOf(11)->sequence, 2);
    EXPECT_EQ(ActionOf(11)->stopSequence, 1);
    EXPECT_EQ(ActionOf(2)->sequence, 3);
    EXPECT_EQ(ActionOf(3)->sequence, 4);
    EXPECT_EQ(ActionOf(1)->sequence, 1);
    EXPECT_EQ(Shown(), (std::vector<std::vector<int>>{{1, 11, 2, 3}, {12}}));
    // Emptied stops stay until deleted.
    ASSERT_TRUE(lines.DropLine(RsLineAction, ActionOf(12), 2));
    EXPECT_EQ(lines.stops.size(), 2u);
    EXPECT_TRUE(lines.stops[1]->actionsList.empty());
}

TEST_F(RunSheetDrops, RowsHeightsCollapseAndDelete)
{
    EXPECT_EQ(TRunSheetLines::RowHeight(*lines.displayList[0]), 28);
    EXPECT_EQ(TRunSheetLines::RowHeight(*lines.displayList[1]), 20);
    // Indexes here count from 0 in displayList, one less than the grid rows given to DropLine.
    // Index 2 is point 2, so stop A collapses and 7 lines become 4: A, B and the two points of B.
    lines.ToggleExpanded(2);  // an action line toggles its stop
    EXPECT_EQ(lines.displayList.size(), 4u);
    EXPECT_EQ(lines.StopNumber(1), 2);
    lines.ToggleExpanded(0);
    EXPECT_EQ(lines.displayList.size(), 7u);
    lines.DeleteStop(1);  // not a stop line: nothing
    EXPECT_EQ(lines.stops.size(), 2u);
    lines.DeleteStop(0);
    ASSERT_EQ(lines.stops.size(), 1u);
    // Deleting A takes its three points with it, and B keeps sequence 2 rather than being
    // renumbered.
    EXPECT_EQ(lines.stops[0]->sequence, 2);
    EXPECT_EQ(lines.displayList.size(), 3u);
}

} // namespace

// The drop-box frame without a server: the observer's codes, groups and
// orders, the channel refresh, picks, the typed driver number and the key
// hook's refusals, drags' objects and acceptance, the print menus handing
// copies to recording document routines, and the per-frame settings.
#include "AllocatedTestSupport.h"
#include "CaptionInk.h"
#include "DemoSeeds.h"
#include "Readability.h"
#include "TempRegistry.h"

#include "commands/ScreenServices.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/ReferenceLists.h"
#include "frames/dropbox/DropBoxRules.h"
#include "frames/dropbox/TframeDropBox.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/FrameSettings.h"
#include "model/TDragDrop.h"
#include "platform/Beep.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture giving each test a fresh frame in a shown host widget, over a registry of its own. Jobs
// reach the frame as pushed rows through the handler that HandlerTest supplies, and the tests read
// the result back from frame->joblist or from the grid. Box names, box flags and preferences are
// globals shared with the frame, so a test that changes one that neither SetUp nor TearDown resets
// has to put it back itself.
class DropBoxFrameTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first. The box flags and names must be in place before Make,
        // because the frame reads them while it is being created.
        HandlerTest::SetUp();
        registry = std::make_unique<TempRegistry>();
        for (bool &b : MyChannelHubs)
            b = false;
        // Boxes 0 and 1 are shown while box 2, Perth, has a name but is hidden. A test that wants
        // three groups turns box 2 on itself.
        MyChannelHubs[0] = MyChannelHubs[1] = true;
        BoxNames = {QStringLiteral("Melbourne"), QStringLiteral("Sydney"), QStringLiteral("Perth")};
        PrefNoSplitHub = false;
        host = std::make_unique<QWidget>();
        host->resize(700, 300);
        Make();
        host->show();
    }
    // Builds the frame under the current globals and the current registry. Tests call it again
    // after changing either, and they must first destroy and delete the old frame, since the
    // pointer is simply overwritten here.
    void Make()
    {
        frame = new TframeDropBox(host.get());
        frame->setObjectName(QStringLiteral("frameDropBox1"));
        frame->resize(700, 300);
        // A failed ASSERT returns from Make alone; the caller carries on with its next line.
        ASSERT_TRUE(TframeDropBox::DropBoxCreate(host.get(), frame));
    }
    void TearDown() override
    {
        // Some tests destroy and delete the frame themselves and leave null here, so the null
        // check keeps it from being destroyed twice.
        if (frame)
            TframeDropBox::DropBoxDestroy(frame);
        // The host owns the frame as its child widget and deletes it here, so DropBoxDestroy has
        // to run before this line.
        host.reset();
        registry.reset();
        BoxNames.clear();
        PrefNoSplitHub = false;
        // The print tests install lambdas that capture their own locals by reference. Those locals
        // are gone once the test body ends, so the handlers are cleared before another test could
        // reach them.
        ScreenServices.onPrintDropBoxManifest = nullptr;
        ScreenServices.onPrintConnotes = nullptr;
        ScreenServices.onPrintDropBoxDGManifest = nullptr;
        HandlerTest::TearDown();
    }
    // box is the wire's box number (one above the frame's).
    void Put(int book, const char *stat, int wireBox, const std::string &more = "")
    {
        // Kind 0 adds a job or changes one already known, so a second Put of the same number is an
        // update. The ready value ends in 1000 plus the last two digits of the job number: 2003
        // gives 1003, so within one hundred the jobs' ready order is also their number order.
        PushRow(*handler, 0,
                JobRow(book, std::string("box=\"") + stat + "\" boxno=\"" + std::to_string(wireBox)
                                 + "\" ready=\"12122026" + std::to_string(1000 + book % 100) + "\" " + more),
                false);
        // The list is settled before returning, so that an assertion straight after a Put sees the
        // change already sorted and grouped.
        frame->joblist.Settle();
    }
    void Remove(int book)
    {
        // Kind 1 takes the job out of the handler altogether, unlike a Put with an empty code,
        // which leaves it known but not listed.
        PushRow(*handler, 1, JobRow(book, ""), false);
        frame->joblist.Settle();
    }
    // Group rows as -(box caption's length), job rows as their numbers.
    std::vector<QString> Shown() const
    {
        // A group row comes out as its caption in square brackets and a job row as its number, so
        // {"[Melbourne]", "2001"} reads as one box holding one job. Comparing the whole vector
        // checks grouping, order and membership at once.
        std::vector<QString> out;
        for (const SJob &r : frame->joblist)
            out.push_back(r.group ? QStringLiteral("[") + r.caption + QStringLiteral("]") : QString::number(r.book));
        return out;
    }
    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<QWidget> host;
    TframeDropBox *frame = nullptr;
};

// Turns plain literals into the vector that Shown returns, to keep the expected lists short.
std::vector<QString> V(std::initializer_list<const char *> l)
{
    std::vector<QString> v;
    for (const char *s : l)
        v.push_back(QString::fromLatin1(s));
    return v;
}

// Walks one job after another through the ways into and out of the list: code B or P in a shown
// box is listed, while an empty code, a hidden box or a number beyond the boxes is not.
TEST_F(DropBoxFrameTest, ObserverKeepsBoxJobsOfShownBoxes)
{
    EXPECT_TRUE(frame->joblist.empty()) << "no box job: the heading alone";
    // Wire box 2 is the frame's box 1, Sydney. It is pushed before the Melbourne jobs to show that
    // groups follow the box order and not the order of arrival.
    Put(2003, "B", 2);
    Put(2001, "B", 1);
    Put(2002, "P", 1);
    Put(2009, "B", 3);   // box 2: not shown
    Put(2010, "B", 102); // box 101: no box
    Put(2011, "", 1);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2001", "2002", "[Sydney]", "2003"}));
    Put(2001, "P", 1);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2001", "2002", "[Sydney]", "2003"})) << "B to P stays";
    Put(2002, "", 1);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2001", "[Sydney]", "2003"})) << "B to nothing leaves";
    // 2003 was Sydney's last job, so its group row has to go with it.
    Put(2003, "B", 3);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2001"})) << "moved to a box not shown";
    Remove(2001);
    EXPECT_TRUE(frame->joblist.empty());
    // Repainting at once runs the drawing code over a list with no rows.
    frame->BoxJobs->repaint();
}

// The client column widens to the widest client shown (bold, with its
// margin), up to 160 pixels, and keeps its width when that job leaves; a
// replay of the same jobs gives the same width.
TEST_F(DropBoxFrameTest, ClientColumnWidensToTheWidestClientShown)
{
    // The expected widths are measured in bold because the column is sized for bold text, plus 10
    // pixels of margin.
    QFont boldFont = frame->BoxJobs->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const int start = frame->BoxJobs->columnWidth(DropBoxColClient);
    const int wide = bold.horizontalAdvance(QStringLiteral("WIDEWIDEWID")) + 10;
    // The test text must need more than the starting width and less than the cap; otherwise the
    // equalities below could not tell a widened column from an untouched or a capped one.
    ASSERT_GT(wide, start);
    ASSERT_LT(wide, 160);
    for (int b = 0; b < 40; ++b)
        Put(2100 + b, "B", 1 + b % 2, "client=\"AB\"");
    Put(2001, "B", 9, "client=\"WIDEWIDEWID\"");  // a box not shown: no width
    EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient),
              std::max(start, bold.horizontalAdvance(QStringLiteral("AB")) + 10));
    Put(2002, "P", 2, "client=\"WIDEWIDEWID\"");
    EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient), wide);
    Remove(2002);
    EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient), wide) << "never narrower";
    // The width is put back by hand, since the column does not shrink by itself. Removing the
    // handler and adding it again with true then replays the jobs still known. 2002 is gone by
    // now, so "AB" is the widest shown.
    frame->BoxJobs->setColumnWidth(DropBoxColClient, start);
    JobListHandler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
    JobListHandler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
    frame->joblist.Settle();
    EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient),
              std::max(start, bold.horizontalAdvance(QStringLiteral("AB")) + 10));
    Put(2003, "B", 1, "client=\"" + std::string(40, 'W') + "\"");
    EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient), 160) << "at most 160";
}

// A replay measures its rows' client texts as it lists them: the column
// comes out as wide as a change's widening over the same rows makes it (the
// customers' names where the site shows names, nothing from a box not
// shown, at most 160), and a column the despatcher sized stays as he left it.
TEST_F(DropBoxFrameTest, AReplayWidensTheClientColumnAsAChangeDoes)
{
    QFont boldFont = frame->BoxJobs->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const int start = frame->BoxJobs->columnWidth(DropBoxColClient);
    // The width a text asks for, but not less than the starting width. The cap is applied
    // separately, where the expected value is worked out.
    auto fits = [&](const char *text) { return std::max(start, bold.horizontalAdvance(QLatin1String(text)) + 10); };
    struct Case {
        const char *name;
        bool names;          // the site shows customers' names
        bool byHand;         // the despatcher sized the column
        const char *widest;  // the widest text shown (null: the column stays)
        int most;            // the width it may not pass
    };
    const Case cases[] = {
        {"client codes", false, false, "WIDEWIDE", 160},
        {"customers' names", true, false, "Wide Name Here", 160},
        {"sized by hand", false, true, nullptr, 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrefCustomerName = c.names;
        // The grid keeps the hand-sized columns as a list of column numbers in this property. An
        // empty list clears what the previous case set.
        frame->BoxJobs->setProperty("columnsSizedByHand", c.byHand ? QVariantList{int(DropBoxColClient)} : QVariantList{});
        for (int b = 0; b < 30; ++b)
            Put(2100 + b, "B", 1 + b % 2, "client=\"AB\" cname=\"A B\"");
        // The widest texts of all sit in wire box 9, which is not shown, so a replay that measured
        // hidden rows would give too wide a column.
        Put(2001, "B", 9, "client=\"WIDEWIDEWIDEWIDE\" cname=\"Wider Name Than Any\"");  // not shown
        Put(2002, "P", 2, "client=\"WIDEWIDE\" cname=\"Wide Name Here\"");
        Put(2003, "B", 1, "client=\"WIDE\" cname=\"Name\"");
        // With codes shown the widest is "WIDEWIDE" and with names it is "Wide Name Here", both
        // from job 2002. For the hand-sized column there is no widest text, and the starting width
        // must survive.
        const int expected = c.widest ? std::min(c.most, fits(c.widest)) : start;
        frame->BoxJobs->setColumnWidth(DropBoxColClient, start);
        handler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
        handler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
        EXPECT_FALSE(frame->joblist.Unsettled());
        EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient), expected) << "by the replay";
        // Back to the starting width, so that the change's widening has to reach the same figure
        // on its own and does not inherit it from the replay.
        frame->BoxJobs->setColumnWidth(DropBoxColClient, start);
        frame->UpdateGrid(0);
        EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient), expected) << "by a change's widening";
        // Past the widest allowed.
        Put(2004, "B", 1, "client=\"" + std::string(20, 'W') + "\" cname=\"" + std::string(20, 'W') + "\"");
        frame->BoxJobs->setColumnWidth(DropBoxColClient, start);
        handler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
        handler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
        EXPECT_EQ(frame->BoxJobs->columnWidth(DropBoxColClient), c.byHand ? start : 160);
        // Every job goes, the hidden one included, so that the next case does not replay this
        // one's rows. The 20-W text of 2004 would otherwise decide its width.
        for (int book : {2001, 2002, 2003, 2004})
            Remove(book);
        for (int b = 0; b < 30; ++b)
            Remove(2100 + b);
    }
    // This preference is a global that the fixture does not reset.
    PrefCustomerName = false;
}

// A column with no stored width shows its heading and its widest text whole
// (the design widths cut "Ready Time" and "Dandenong South"), at most 240
// pixels; a box's title spans its row and widens nothing. A width the
// workstation keeps, or one the despatcher sized with the mouse, stays.
TEST_F(DropBoxFrameTest, ColumnsWithNoStoredWidthShowHeadingsAndTextsWhole)
{
    // The long title is set before the frame is made again. It sits in the ready column's group
    // row, so that column would grow far too wide if titles were measured like job texts.
    BoxNames[0] = QStringLiteral("Melbourne drop box, far wider than any column of the grid");
    const std::string far(60, 'W');
    struct Case {
        const char *name;
        bool stored;  // the workstation keeps the From column's width
        bool byHand;  // the despatcher sized the From column
    };
    // The stored case stands last because the value it writes stays in the test's registry, and a
    // case after it would find a stored width too.
    const Case cases[] = {{"no stored width", false, false}, {"sized by hand", false, true}, {"stored width", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TframeDropBox::DropBoxDestroy(frame);
        delete frame;
        // The pointer is cleared at once, so that an ASSERT failing before Make leaves TearDown a
        // null and not a deleted frame.
        frame = nullptr;
        // The width has to be in the registry before Make, because the frame reads its settings as
        // it is created.
        if (c.stored) {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(FrameSettingsKey(QStringLiteral("frmDropBox"), QStringLiteral("frameDropBox1")), true));
            reg.WriteInteger(QStringLiteral("col%1").arg(int(DropBoxColFrom)), 60);
        }
        Make();
        QTableView *grid = frame->BoxJobs;
        QHeaderView *header = grid->horizontalHeader();
        for (int col = 0; col < frame->ColumnCount(); ++col) {
            // The one column excused is From with a stored width: 60 is what the workstation asked
            // for, even if the heading needs more.
            if (col != DropBoxColFrom || !c.stored) {
                EXPECT_GE(grid->columnWidth(col), HeadingWidth(header, col)) << DropBoxCaption(col).toStdString();
            }
        }
        if (c.byHand) {
            grid->setColumnWidth(DropBoxColFrom, 60);
            // setColumnWidth from code does not count as sizing by hand, so the property is set
            // here to stand for the despatcher's drag of the header.
            grid->setProperty("columnsSizedByHand", QVariantList{int(DropBoxColFrom)});
        }
        Put(2001, "B", 1, "froms=\"Dandenong South\" tos=\"Port Melbourne\" client=\"ACME\"");
        Put(2002, "P", 1, "froms=\"Epping\" tos=\"" + far + "\" client=\"ACME\"");
        EXPECT_EQ(grid->columnWidth(DropBoxColTo), 240) << "at most 240";
        EXPECT_LT(grid->columnWidth(DropBoxColReady), 200) << "the box's title widens nothing";
        // The checks below expect every column to follow its texts, which a kept From column does
        // not, so these two cases end here.
        if (c.stored || c.byHand) {
            EXPECT_EQ(grid->columnWidth(DropBoxColFrom), 60);
            continue;
        }
        // (The ready column's group rows hold the box's title, which spans.)
        QStringList cut;
        // (The far suburb is wider than a column grows by itself.)
        for (int col = DropBoxColJob; col < frame->ColumnCount(); ++col)
            if (col != DropBoxColTo)
                cut += CutCells(grid, col);
        // The cut cells are joined into one string, so that a failure lists each of them instead
        // of a bare count.
        EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "");
        // A replay of the same jobs widens as a change's widening does.
        auto narrow = [&] {
            // 30 pixels is narrower than the headings need, so each width read afterwards comes
            // from the widening being tested.
            for (int col = 0; col < frame->ColumnCount(); ++col)
                grid->setColumnWidth(col, 30);
        };
        narrow();
        // The widths a change's widening gives are noted first, then the columns are narrowed
        // again and the replay must reach the same ones.
        frame->UpdateGrid(0);
        std::vector<int> widths;
        for (int col = 0; col < frame->ColumnCount(); ++col)
            widths.push_back(grid->columnWidth(col));
        narrow();
        handler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
        handler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
        for (int col = 0; col < frame->ColumnCount(); ++col)
            EXPECT_EQ(grid->columnWidth(col), widths[size_t(col)]) << DropBoxCaption(col).toStdString() << " by the replay";
        // 2002 held the 60-W suburb, so nothing left in the column needs 240 pixels; the width
        // stays all the same.
        Remove(2002);
        EXPECT_EQ(grid->columnWidth(DropBoxColTo), 240) << "never narrower";
    }
}

TEST_F(DropBoxFrameTest, GroupsByBoxWhateverTheOrderAndHeaderClicks)
{
    MyChannelHubs[2] = true;
    // With a single name in the list, box 2 has no name of its own and its group is captioned with
    // its number, "[2]".
    BoxNames = {QStringLiteral("Melbourne")};
    Put(2005, "B", 3, "client=\"zed\"");
    Put(2004, "B", 1, "client=\"abc\"");
    Put(2003, "B", 1, "client=\"ABC\"");
    Put(2002, "B", 3, "client=\"abc\"");
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2003", "2004", "[2]", "2002", "2005"}));
    // The order is the clicked column plus one, so column 2 gives order 3. Sorting works inside
    // each box: "zed" in box 2 does not move the groups.
    frame->HeadingClick(2);  // Client: ties by job number
    EXPECT_EQ(frame->sortorder, 3);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2003", "2004", "[2]", "2002", "2005"}));
    frame->HeadingClick(1);
    EXPECT_EQ(frame->sortorder, 2);
    frame->HeadingClick(7);
    EXPECT_EQ(frame->sortorder, 2) << "the depot column sorts nothing";
    frame->HeadingClick(0);
    EXPECT_EQ(frame->sortorder, 1);
}

// A replay keys each row as it lists it and sorts as it ends: the rows and
// groups are those the list showed, in every order, text orders included.
TEST_F(DropBoxFrameTest, AReplayListsTheRowsOfTheSortInEveryOrder)
{
    MyChannelHubs[2] = true;
    BoxNames = {QStringLiteral("Melbourne")};
    Put(2005, "B", 3, "client=\"zed\" serv=\"ECO\"");
    Put(2004, "B", 1, "client=\"abc\" serv=\"std\"");
    Put(2003, "P", 1, "client=\"ABC\" serv=\"STD\"");
    Put(2002, "B", 3, "client=\"abc\"");
    // A lower-case code is listed just as "B" is, while 2006 with its empty code is not. That
    // leaves five jobs and two group rows, the seven rows expected below.
    Put(2007, "b", 1, "client=\"Abd\" serv=\"AIR\"");
    Put(2006, "", 1, "client=\"aaa\"");
    for (int column = DropBoxColDriver; column >= DropBoxColReady; --column) {
        frame->HeadingClick(column);
        SCOPED_TRACE("order " + std::to_string(frame->sortorder));
        const std::vector<QString> before = Shown();
        ASSERT_EQ(before.size(), 7u);
        // Row 3 is Melbourne's second job in any order, since row 1 is the group row and that box
        // has three jobs. A selected job before the replay makes the 0 afterwards, meaning no row,
        // a real change.
        frame->SetCurrentGridRow(3);
        ASSERT_EQ(frame->CurrentGridRow(), 3);
        handler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
        handler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
        EXPECT_FALSE(frame->joblist.Unsettled()) << "sorted as the replay ended";
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(frame->model->rowCount(), 7);
        EXPECT_EQ(frame->CurrentGridRow(), 0) << "the selection went with the rows it was on";
    }
}

// The grid's spans are set only where they change: after pushed changes
// that move, add and drop groups, a replay, a refresh dropping a box and a
// frame made again with the depot column, the group rows and they alone
// span every column.
TEST_F(DropBoxFrameTest, GroupRowsAloneSpanTheGrid)
{
    // Returns a text naming each row whose span is wrong, so an empty string means all are right.
    // A group row must span every column and a job row one.
    const auto spans = [this] {
        std::string s;
        const TJobRows &rows = frame->joblist.Rows();
        EXPECT_EQ(frame->model->rowCount(), int(rows.size()));
        // Two rows past the end are looked at as well, to catch spans left behind by rows that
        // have gone.
        for (int r = 0; r < frame->model->rowCount() + 2; ++r) {
            const int span = frame->BoxJobs->columnSpan(r, 0);
            const bool group = r < int(rows.size()) && rows[size_t(r)].group;
            if (span != (group ? frame->ColumnCount() : 1))
                s += "row " + std::to_string(r) + " spans " + std::to_string(span) + "; ";
        }
        return s;
    };
    MyChannelHubs[2] = true;
    Put(2005, "B", 3);
    Put(2004, "B", 1);
    EXPECT_EQ(spans(), "");
    Put(2003, "B", 2);  // a group between the two
    Put(2002, "B", 1);
    Put(2001, "B", 3);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2002", "2004", "[Sydney]", "2003", "[Perth]", "2001", "2005"}));
    EXPECT_EQ(spans(), "");
    Remove(2003);  // the middle group goes
    EXPECT_EQ(spans(), "");
    Put(2006, "B", 1);
    // 2002 leaves by losing its code, in the same stretch in which 2006 arrives, so the group rows
    // below first move down and then up again.
    Put(2002, "", 1);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2004", "2006", "[Perth]", "2001", "2005"}));
    EXPECT_EQ(spans(), "");
    handler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame);
    handler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, frame, true);
    EXPECT_EQ(spans(), "") << "after a replay";
    MyChannelHubs[0] = false;
    TframeDropBox::DropBoxRefresh(frame);
    EXPECT_EQ(Shown(), V({"[Perth]", "2001", "2005"}));
    EXPECT_EQ(spans(), "") << "after a refresh";
    // The frame is destroyed but not deleted: the same object is created again, so spans from its
    // earlier life could still be on the grid.
    TframeDropBox::DropBoxDestroy(frame);
    const bool depot = DropBoxDepot;
    DropBoxDepot = !depot;
    ASSERT_TRUE(TframeDropBox::DropBoxCreate(host.get(), frame));
    // The flag matters while the frame is being created; the global is put back before the checks
    // so that later tests find their usual columns.
    DropBoxDepot = depot;
    // The depot column is the last one, so its index is also the column count without it. The
    // frame must now have the other of the two counts.
    EXPECT_NE(frame->ColumnCount(), depot ? DropBoxColumnCount : int(DropBoxColDepot));
    EXPECT_EQ(spans(), "") << "made again with other columns";
}

// A box's group row shows its title alone (no job count) over a grey rule
// 3 pixels above its bottom; the shared painter's default (other lists) keeps
// the count and a black rule.
TEST_F(DropBoxFrameTest, GroupRowIsTheTitleOverAGreyRule)
{
    Put(2001, "B", 1);
    Put(2002, "B", 1);
    ASSERT_EQ(Shown(), V({"[Melbourne]", "2001", "2002"}));
    const QModelIndex group = frame->model->index(0, 0);
    const QRect cell = frame->BoxJobs->visualRect(group);
    const int width = frame->BoxJobs->viewport()->width();
    // Paints one row into an image of its own. Shifting by the row's top brings grid coordinates
    // to the image's origin, so the same cell rectangle serves both painters.
    auto paint = [&](const std::function<void(QPainter &)> &how) {
        QImage img(width, cell.height(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.translate(0, -cell.top());
        how(p);
        return img;
    };
    QStyleOptionViewItem option;
    option.rect = cell;
    // The frame's painter is called directly with the group's index, which leaves out the
    // selection, focus and neighbouring rows that a grab of the grid could contain.
    const QImage drawn = paint([&](QPainter &p) { frame->painter(&p, option, group); });
    const TGroupStyle style = frame->painter.groupStyle();
    // Rows of pixels count from 0, so in a cell 20 high the last is 19 and the rule, 3 above it,
    // is at 16, which is height minus 4.
    EXPECT_EQ(QColor(drawn.pixel(cell.right() / 2, cell.height() - 4)), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(QColor(drawn.pixel(width - 5, 2)), style.background) << "the band spans the row";
    const QFont font = frame->BoxJobs->font();
    struct Case {
        const char *name;
        int count;
        bool same;
    };
    // A count of -1 draws no count. The images are compared whole: the frame's row must equal the
    // title alone and must differ from the same title with a count of 2.
    for (const Case &c : {Case{"the title alone", -1, true}, Case{"with the count", 2, false}}) {
        SCOPED_TRACE(c.name);
        const QImage direct = paint([&](QPainter &p) {
            PaintGroupCell(&p, cell, width, font, style, QStringLiteral("Melbourne"), c.count, QColor(0x80, 0x80, 0x80));
        });
        EXPECT_EQ(drawn == direct, c.same);
    }
    // Another list's painter (options not set): the count and a black rule.
    QImage other(width, cell.height(), QImage::Format_RGB32);
    other.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&other);
        p.translate(0, -cell.top());
        PaintGroupCell(&p, cell, width, font, style, QStringLiteral("Melbourne"), 2);
    }
    EXPECT_EQ(QColor(other.pixel(cell.right() / 2, cell.height() - 4)), QColor(Qt::black));
}

// Sorting by prepared keys must give the same order as sorting by comparison, or the list would
// change its order depending on which way it was sorted.
TEST_F(DropBoxFrameTest, KeyedOrdersAgreeWithTheComparison)
{
    MyChannelHubs[2] = true;
    const char *clients[] = {"abc", "ABC", "zed", "Mid"};
    // The box repeats every 3 jobs and the client every 4, so the 12 jobs hold each pairing of the
    // two once. "abc" beside "ABC" and the two driver values add near and exact ties.
    for (int b = 0; b < 12; ++b)
        Put(2001 + b, "B", 1 + b % 3,
            std::string("client=\"") + clients[b % 4] + "\" driver2=\"" + std::to_string(b % 2) + "\" toSuburb=\""
                + clients[(b + 1) % 4] + "\"");
    // Group rows are left out, because the sorts work on jobs and the groups are a product of the
    // sorted list.
    TJobRows plain;
    for (const SJob &r : frame->joblist)
        if (!r.group)
            plain.push_back(r);
    const TJobCompare compare = [](const TListJob &a, const TListJob &b, int k) { return DropBoxCompare(a, b, k); };
    for (int order = 0; order <= 7; ++order) {
        // Both sorts start from the same arrangement, so a difference cannot come from the input.
        TJobRows a = plain, b = plain;
        SortRows(a, order, false, compare);
        SortRowsKeyed(b, order, false, &DropBoxSortKey, compare);
        std::vector<int> ka, kb;
        for (const SJob &r : a)
            ka.push_back(r.book);
        for (const SJob &r : b)
            kb.push_back(r.book);
        EXPECT_EQ(ka, kb) << "order " << order;
    }
}

TEST_F(DropBoxFrameTest, RefreshFollowsTheChannelsBoxes)
{
    Put(2001, "B", 1);
    // Wire box 3 is hidden at first, but the handler still knows the job; that is how the refresh
    // can list it without a new push.
    Put(2002, "B", 3);
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2001"}));
    MyChannelHubs[0] = false;
    MyChannelHubs[2] = true;
    // Changing the flags alone moves nothing in the list. The refresh reads them again, dropping
    // Melbourne and bringing in Perth.
    TframeDropBox::DropBoxRefresh(frame);
    EXPECT_EQ(Shown(), V({"[Perth]", "2002"}));
}

TEST_F(DropBoxFrameTest, SelectJobFoundAndNotFound)
{
    Put(2001, "B", 1);
    Put(2002, "B", 1);
    // Grid rows count from 1 with the group row included: Melbourne is row 1, 2001 row 2 and 2002
    // row 3. The answer is true even for a job not listed, so it does not tell a caller whether
    // the job was found.
    EXPECT_TRUE(TframeDropBox::DropBoxSelectJob(frame, 2002, TestDay));
    EXPECT_EQ(frame->CurrentGridRow(), 3);
    EXPECT_TRUE(TframeDropBox::DropBoxSelectJob(frame, 9999, TestDay));
    EXPECT_EQ(frame->CurrentGridRow(), 3) << "not listed: the grid is unchanged";
}

TEST_F(DropBoxFrameTest, PicksByPlainCtrlAndShiftPresses)
{
    for (int b = 2001; b <= 2008; ++b)
        Put(b, "B", 1);  // grid rows 2..9 (row 1 is the group)
    // Gives the picks as grid rows, one above their index in the list, to match the numbers passed
    // to MouseDownAt.
    auto picked = [&] {
        std::vector<int> out;
        for (size_t i = 0; i < frame->joblist.size(); ++i)
            if (frame->joblist[i].selected)
                out.push_back(int(i) + 1);
        return out;
    };
    frame->MouseDownAt(2, Qt::ControlModifier);
    EXPECT_TRUE(picked().empty()) << "Ctrl with the setting off picks nothing";
    PrefNoSplitHub = true;
    // A plain press picks nothing but sets the row from which the next Shift press counts, so 2
    // and then 5 pick rows 2 to 5.
    frame->MouseDownAt(2, Qt::NoModifier);
    frame->MouseDownAt(5, Qt::ShiftModifier);
    EXPECT_EQ(picked(), (std::vector<int>{2, 3, 4, 5}));
    frame->MouseDownAt(8, Qt::NoModifier);
    EXPECT_TRUE(picked().empty()) << "a plain press off the picks clears them";
    // The range also runs upwards: the plain press on 8 became the new starting row, and Shift on
    // 5 picks 5 to 8.
    frame->MouseDownAt(5, Qt::ShiftModifier);
    EXPECT_EQ(picked(), (std::vector<int>{5, 6, 7, 8}));
    frame->MouseDownAt(6, Qt::NoModifier);
    EXPECT_EQ(picked(), (std::vector<int>{5, 6, 7, 8})) << "a plain press on a pick keeps them";
    // Ctrl on a row already picked takes it out and leaves the others.
    frame->MouseDownAt(7, Qt::ControlModifier);
    EXPECT_EQ(picked(), (std::vector<int>{5, 6, 8}));

    // The drag carries the picked job rows in row order, the current included.
    frame->SetCurrentGridRow(6);
    // MakeDrag hands its object to the caller, who has to delete it.
    std::unique_ptr<TDragDrop> dd(frame->MakeDrag());
    ASSERT_TRUE(dd);
    EXPECT_TRUE(dd->fromBox);
    EXPECT_FALSE(dd->fromUnalloc);
    QList<int> books;
    for (const TMultijob &m : dd->MultipleKeys())
        books << m.book;
    // Grid row r holds job 1999 + r here, so the picked rows 5, 6 and 8 are jobs 2004, 2005 and
    // 2007.
    EXPECT_EQ(books, (QList<int>{2004, 2005, 2007}));
}

TEST_F(DropBoxFrameTest, DragsAcceptNeitherUnallocatedNorBoxJobs)
{
    struct Case {
        bool unalloc, box, want;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    // The one source accepted is a drag marked neither as unallocated nor as coming from a box.
    for (const Case &c : cases) {
        TDragDrop dd;
        dd.fromUnalloc = c.unalloc;
        dd.fromBox = c.box;
        EXPECT_EQ(TframeDropBox::AcceptsDrop(&dd), c.want);
    }
    Put(2001, "P", 1);
    frame->SetCurrentGridRow(2);
    EXPECT_FALSE(frame->CanStartDrag()) << "a pending job never drags (nor without the button)";
}

TEST_F(DropBoxFrameTest, TypedNumberAndKeysWithoutAJob)
{
    // A first driver of 0 means none is set, while the second is 17; F2 below must not fall back
    // on the second.
    Put(2001, "B", 1, "driver=\"0\" driver2=\"17\"");
    frame->BoxJobs->setFocus();
    // Focus arrives through the event loop, and the key hook refuses keys while the grid lacks it.
    QApplication::processEvents();
    frame->SetCurrentGridRow(2);
    // The answer is true when the frame takes the key. A character key carries v as 0, and a
    // function key carries a null character with its code in v.
    auto press = [&](QChar c, quint16 v = 0) {
        QChar k = c;
        quint16 f = v;
        return TframeDropBox::DropBoxKeypress(frame, k, f, Qt::NoModifier);
    };
    if (!frame->BoxJobs->hasFocus())
        GTEST_SKIP() << "no focus on this platform";
    EXPECT_TRUE(press(QLatin1Char('1')));
    EXPECT_TRUE(press(QLatin1Char('2')));
    EXPECT_TRUE(press(QChar(8)));
    EXPECT_TRUE(press(QLatin1Char('7')));
    // 1, 2, backspace and 7 leave "17": the backspace removed the 2 and not the whole number.
    EXPECT_EQ(frame->TypedNumber(), QStringLiteral("17"));
    EXPECT_FALSE(press(QLatin1Char('x')));
    EXPECT_FALSE(press(QChar(0), 113)) << "F2 on a job without a first driver leaves the key";
    EXPECT_TRUE(frame->TypedNumber().isEmpty());
    EXPECT_FALSE(press(QLatin1Char('o')));
    frame->SetCurrentGridRow(1);  // the group row
    press(QLatin1Char('4'));
    // Enter is taken although a group row has no job to act on, and the typed 4 is dropped so that
    // it cannot run into the next number typed.
    EXPECT_TRUE(press(QChar(13)));
    EXPECT_TRUE(frame->TypedNumber().isEmpty()) << "Enter on a group row clears the number";
    frame->setFocus();
    EXPECT_FALSE(press(QLatin1Char('4'))) << "only while the grid has the focus";
}

// One record for each call to a print routine, shared by the two print tests; fields that a
// routine has no value for are filled with 0, false or an empty text.
struct Printed {
    QString what;
    int box = 0;
    QList<int> books;
    bool flag = false;
    QString text;
};

TEST_F(DropBoxFrameTest, PrintMenusHandCopiesOfTheChosenRows)
{
    std::vector<Printed> log;
    // The numbers are copied out during the call, because the routine is given pointers and the
    // jobs behind them may change or go afterwards.
    auto books = [](const std::vector<const TListJob *> &jobs) {
        QList<int> b;
        for (const TListJob *j : jobs)
            b << j->book;
        return b;
    };
    ScreenServices.onPrintDropBoxManifest = [&](int box, const std::vector<const TListJob *> &jobs, bool byDate,
                                                const QString &depot) {
        log.push_back({QStringLiteral("manifest"), box, books(jobs), byDate, depot});
        // The number is overwritten after it was logged. If the frame handed out its own rows, job
        // 2002 would turn into 1 in the list checked below.
        const_cast<TListJob *>(jobs.front())->book = 1;  // the document may change its copies
    };
    ScreenServices.onPrintConnotes = [&](int box, const std::vector<const TListJob *> &jobs, bool byCustomer, bool) {
        log.push_back({QStringLiteral("connotes"), box, books(jobs), byCustomer, {}});
    };
    ScreenServices.onPrintDropBoxDGManifest = [&](const QString &title, const std::vector<const TListJob *> &jobs) {
        log.push_back({QStringLiteral("dg"), 0, books(jobs), false, title});
    };
    Put(2001, "B", 1, "toDepot=\"MEL\"");
    Put(2002, "B", 2, "toDepot=\"mel\"");
    Put(2003, "B", 2, "toDepot=\"SYD\"");
    // Entries are found by object name, whose closing digit is the box's index: "pmd1" prints box
    // 1, Sydney.
    auto entry = [&](const char *name) { return frame->PopupMenu1->findChild<QAction *>(QLatin1String(name)); };
    ASSERT_TRUE(entry("pmd1"));
    // There is an entry for each of the three box names, Perth included, although its box is not
    // shown.
    EXPECT_EQ(frame->PrintManifest1->actions().size(), 3);
    entry("pmd1")->trigger();
    entry("pcc0")->trigger();
    entry("pdgm1")->trigger();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].box, 1);
    EXPECT_EQ(log[0].books, (QList<int>{2002, 2003}));
    EXPECT_TRUE(log[0].flag) << "by date";
    EXPECT_EQ(log[1].books, (QList<int>{2001}));
    EXPECT_TRUE(log[1].flag) << "by customer";
    EXPECT_EQ(log[2].text, QStringLiteral("Sydney"));
    EXPECT_EQ(Shown(), V({"[Melbourne]", "2001", "[Sydney]", "2002", "2003"})) << "rows unchanged";

    frame->RebuildDepotEntries();
    // "MEL" and "mel" count as one depot, so three jobs give two entries.
    EXPECT_EQ(frame->_depotList, (QStringList{QStringLiteral("MEL"), QStringLiteral("SYD")}));
    EXPECT_TRUE(frame->PrintManifestByDepot1->isEnabled());
    frame->PrintManifestByDepot1->findChild<QAction *>(QStringLiteral("dmd0"))->trigger();
    ASSERT_EQ(log.size(), 4u);
    // A depot's manifest gathers its jobs across boxes: 2001 from Melbourne and 2002 from Sydney.
    // The box passed is 0 and the depot's name travels in the text.
    EXPECT_EQ(log[3].books, (QList<int>{2001, 2002}));
    EXPECT_EQ(log[3].text, QStringLiteral("MEL"));
    EXPECT_EQ(log[3].box, 0);
    Remove(2001);
    Remove(2002);
    Remove(2003);
    frame->RebuildDepotEntries();
    EXPECT_FALSE(frame->PrintManifestByDepot1->isEnabled());
}

TEST_F(DropBoxFrameTest, OneOrNoBoxNamesPrintWithoutSubMenus)
{
    std::vector<Printed> log;
    ScreenServices.onPrintDropBoxManifest = [&](int box, const std::vector<const TListJob *> &jobs, bool byDate,
                                                const QString &) {
        // The books field holds a single number here, the count of jobs handed over, and not job
        // numbers.
        log.push_back({QStringLiteral("manifest"), box, {int(jobs.size())}, byDate, {}});
    };
    ScreenServices.onPrintDropBoxDGManifest = [&](const QString &title, const std::vector<const TListJob *> &jobs) {
        log.push_back({QStringLiteral("dg"), 0, {int(jobs.size())}, false, title});
    };
    for (int names : {1, 0}) {
        TframeDropBox::DropBoxDestroy(frame);
        delete frame;
        // The names change between the old frame's end and Make, because the menus are laid out
        // for the names present at creation.
        BoxNames = names ? QStringList{QStringLiteral("Melbourne")} : QStringList{};
        Make();
        Put(2001, "B", 1);
        Put(2002, "B", 2);
        EXPECT_TRUE(frame->PrintManifestByCustomer1->actions().isEmpty());
        log.clear();
        // With no entries beneath it, the menu's own action does the printing.
        frame->PrintManifestByCustomer1->menuAction()->trigger();
        frame->PrintDGManifest1->menuAction()->trigger();
        ASSERT_EQ(log.size(), 2u);
        // With one name the print is for box 0 and holds its single job. With none the box is -1,
        // which stands for all of them, so both jobs are printed under the title "Depot".
        EXPECT_EQ(log[0].box, names ? 0 : -1);
        EXPECT_EQ(log[0].books, (QList<int>{names ? 1 : 2}));
        EXPECT_FALSE(log[0].flag) << "customer order";
        EXPECT_EQ(log[1].text, names ? QStringLiteral("Melbourne") : QStringLiteral("Depot"));
    }
}

TEST_F(DropBoxFrameTest, SettingsReadAlwaysWrittenOnlyOnTheMainScreen)
{
    {
        // The block closes this registry object before the frame opens the same key.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(FrameSettingsKey(QStringLiteral("frmDropBox"), QStringLiteral("frameDropBox1")), true));
        reg.WriteInteger(QStringLiteral("col2"), 99);
    }
    TframeDropBox::DropBoxDestroy(frame);
    delete frame;
    Make();
    EXPECT_EQ(frame->BoxJobs->columnWidth(2), 99);
    // Column 1 has no stored value and opens at 51, so the 70 set next is a change that a write of
    // the settings would have recorded.
    EXPECT_EQ(frame->BoxJobs->columnWidth(1), 51);
    frame->BoxJobs->setColumnWidth(1, 70);
    TframeDropBox::DropBoxDestroy(frame);  // not on the main screen
    delete frame;
    // Null tells TearDown that the frame is already gone.
    frame = nullptr;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(FrameSettingsKey(QStringLiteral("frmDropBox"), QStringLiteral("frameDropBox1")), false));
    // The key itself exists from the start of the test, so it is the missing value that shows the
    // frame wrote nothing as it was destroyed.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("col1")));
}

} // namespace
// The print button's caption reads on the title bar in both themes, at rest,
// pointed at and pressed (its menu open): the ink of the caption stands out
// from what the style draws under it.
TEST_F(DropBoxFrameTest, PrintCaptionReadsAtRestPointedAtAndPressed)
{
    QToolButton *print = frame->LMDButton1;
    // The ink is counted afresh at each call, so the one lambda serves all three states of the
    // button.
    auto inkPixels = [&] { return CaptionInkPixels(print); };
    for (const int theme : {1, 0}) {
        SCOPED_TRACE(theme == 1 ? "Classic" : "Dark Mode");
        UseThemeEverywhere(theme);
        EXPECT_GE(inkPixels(), 15) << "at rest";
        QTest::mouseMove(print, print->rect().center());
        QApplication::processEvents();
        // Without this check a pointer that failed to arrive would have the resting look measured
        // twice.
        ASSERT_TRUE(print->underMouse());
        EXPECT_GE(inkPixels(), 15) << "pointed at";
        // setDown gives the pressed look without a click, which would open the menu and wait on
        // it.
        print->setDown(true);
        EXPECT_GE(inkPixels(), 15) << "pressed";
        print->setDown(false);
        // The pointer leaves the button before the next theme, whose first reading is meant to be
        // at rest.
        QTest::mouseMove(frame->BoxJobs->viewport(), QPoint(5, 5));
        QApplication::processEvents();
    }
    // The theme applies to the whole application, so Classic is put back for the tests that
    // follow.
    UseThemeEverywhere(1);
}

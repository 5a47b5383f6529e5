// The stop-sequence frame without a server: rows, order, the device
// sequences, job events against both lists and a reorder drag.
#include "AllocatedTestSupport.h"
#include "TempRegistry.h"

#include "frames/allocated/TFrameAllocatedStops.h"
#include "model/TDriverListHandler.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QDragMoveEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Driver 7's jobs: 6001 allocated 09:00 (three stops 11, 12, 13; pick-up
// done), 6002 allocated 08:00 (21, 22), 6003 allocated 10:00 (31, 32), 6004
// pre-allocated only (41, 42), 6005 boxed (51, 52), 6006 of driver 8 (61, 62).
class StopSequenceTest : public HandlerTest
{
protected:
    // Device sequences are cleared before the rows go in, so each test starts with no stop
    // sequenced. No frame exists yet: a test sets the sequences it needs first and then calls
    // MakeFrame().
    void SetUp() override
    {
        // The base set-up runs first because Active() below pushes its rows through the handler
        // that comes from the base class.
        HandlerTest::SetUp();
        ClearDeviceSequences();
        registry = std::make_unique<TempRegistry>();
        Active(6001, "driver=\"7\" timea=\"121220260900\" timep=\"121220260930\"",
               "<pickup stopid=\"11\" sub=\"Carlton\" timep=\"121220260930\"/><drop stopid=\"12\" sub=\"Kew\"/>"
               "<drop stopid=\"13\" sub=\"Box Hill\"/>");
        Active(6002, "driver=\"7\" timea=\"121220260800\"", "<pickup stopid=\"21\" sub=\"Richmond\"/><drop stopid=\"22\" sub=\"Hawthorn\"/>");
        Active(6003, "driver=\"7\" timea=\"121220261000\"", "<pickup stopid=\"31\" sub=\"Fitzroy\"/><drop stopid=\"32\" sub=\"Brunswick\"/>");
        Active(6004, "driver=\"7\"", "<pickup stopid=\"41\"/><drop stopid=\"42\"/>");
        Active(6005, "driver=\"7\" timea=\"121220260700\" box=\"B\"", "<pickup stopid=\"51\"/><drop stopid=\"52\"/>");
        Active(6006, "driver=\"8\" timea=\"121220260700\"", "<pickup stopid=\"61\"/><drop stopid=\"62\"/>");
    }
    // The frame goes first, while the sequences, the registry and the handler it was used with are
    // still there; the base class is taken down last.
    void TearDown() override
    {
        frame.reset();
        ClearDeviceSequences();
        registry.reset();
        HandlerTest::TearDown();
    }
    // Pushing a book number that is already in the list acts as a change to that job, which
    // JobEventsKeepTheDespatchList uses to move 6013 to another driver.
    void Active(int book, const std::string &attrs, const std::string &stops)
    {
        PushRow(*handler, 0, JobRow(book, attrs, stops), false);
    }
    // Comparing the ids as a list checks number and order of the rows in one step, so a missing,
    // extra or misplaced stop fails alike.
    static QList<int> Ids(const std::vector<SStop> &rows)
    {
        QList<int> ids;
        for (const SStop &r : rows)
            ids << r.stopid;
        return ids;
    }
    // The frame has no parent, so the unique_ptr is its only owner. No driver is chosen here; a
    // test calls AllocatedStopsSelectDriver() before it looks at the lists.
    void MakeFrame()
    {
        frame = std::make_unique<TFrameAllocatedStops>(nullptr);
        frame->resize(900, 500);
        TFrameAllocatedStops::AllocatedStopsCreate(nullptr, frame.get());
    }
    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<TFrameAllocatedStops> frame;
};

TEST_F(StopSequenceTest, RowsOfBothLists)
{
    // The device holds 61 (another driver's job), 32, the done pick-up 11, 12.
    SetDeviceSequence(0, 7, {61, 32, 11, 12});
    std::vector<SStop> despatch, device;
    BuildDriverStops(7, despatch, device);
    // Device list: sequenced, not done, of the driver's jobs (pre-allocated too).
    EXPECT_EQ(Ids(device), (QList<int>{32, 12}));
    // Despatch list: sequenced first (done ones kept), then unsequenced by
    // allocation then stop order; not the pre-allocated nor the boxed job.
    EXPECT_EQ(Ids(despatch), (QList<int>{32, 11, 12, 21, 22, 13, 31}));
    // Stop 32 is the first row shown but carries seq 1, its index in the sequence set above, where
    // 61 stands at 0. Row number and seq are therefore not interchangeable.
    EXPECT_EQ(despatch[0].seq, 1);
    // 9999 marks a stop outside the sequence, which puts it behind the sequenced ones. Here 21 and
    // 22 (08:00) come before 13 (09:00) and 31 (10:00).
    EXPECT_EQ(despatch.back().seq, 9999);

    // Of job 6001, stops[0] is the done pick-up 11, which is in sequence 0 but not in sequence 1,
    // and stops[2] is the drop 13, which is in neither.
    const TListJob *job = handler->GetJob(6001, TestDay);
    EXPECT_FALSE(MakeStop(1, *job, *job->stops[0], 7, 0, true)) << "done pick-up not sequenced";
    EXPECT_TRUE(MakeStop(0, *job, *job->stops[0], 7, 0, false)) << "sequenced stop always";
    // Stop 13 is not done, yet it gets no row: it is missing from the sequence and the last
    // argument is false.
    EXPECT_FALSE(MakeStop(0, *job, *job->stops[2], 7, 2, false));

    // Both vectors still hold driver 7's rows, so this also checks that a call empties what it is
    // given before filling it.
    BuildDriverStops(0, despatch, device);
    EXPECT_TRUE(despatch.empty());
    EXPECT_TRUE(device.empty());
}

// Sorting with a comparison that is not a strict weak order is undefined behaviour in the standard
// library. The test checks that no row is less than itself, that no pair is less both ways, and
// that the order carries over from pair to pair.
TEST_F(StopSequenceTest, OrderIsStrictWeak)
{
    // The fixed seed gives the same rows on each run, so a failure can be repeated.
    QRandomGenerator rng(2612);
    std::vector<SStop> rows;
    for (int i = 0; i < 60; ++i) {
        SStop s;
        // Six books with three stop numbers make only 18 different stops, so 60 rows are sure to
        // hold repeats of the same stop, some with a different seq.
        s.book = 6001 + int(rng.bounded(6));
        s.bday = TestDay;
        s.stopno = int(rng.bounded(3));
        s.stopid = s.book * 10 + s.stopno;
        // About half the rows are unsequenced and the rest share seq 0 to 3, so many comparisons
        // tie on seq and have to be settled by the other fields.
        s.seq = rng.bounded(2) ? 9999 : int(rng.bounded(4));
        rows.push_back(s);
    }
    for (const SStop &a : rows) {
        EXPECT_FALSE(StopLess(a, a));
        for (const SStop &b : rows) {
            if (StopLess(a, b)) {
                EXPECT_FALSE(StopLess(b, a));
            }
            for (const SStop &c : rows) {
                if (StopLess(a, b) && StopLess(b, c)) {
                    // This is an ASSERT because the loops visit 216000 triples; one broken rule
                    // would otherwise print a flood of failures.
                    ASSERT_TRUE(StopLess(a, c));
                }
            }
        }
    }
}

// A stop card's stop texts start clear of the job's column (number, service,
// pieces and weight), in the card's fonts, and at 60 pixels for short ones.
TEST_F(StopSequenceTest, StopTextsStartClearOfTheJobColumn)
{
    QFont f10(QStringLiteral("Arial"));
    f10.setPointSize(10);
    QFont f7(QStringLiteral("Arial"));
    f7.setPointSize(7);
    const QFontMetrics big(f10), small(f7);
    struct Case {
        const char *book, *rate, *pieces;
    };
    const Case cases[] = {
        {"1016", "STD", "1pc 5kg"},
        {"100136", "STD", "3pc 5kg"},
        {"9100338", "EXP", "12pc 1100kg"},
        {"100225", "STD/STDD", "2pc 12kg"},
    };
    for (const Case &c : cases) {
        const int left = StopCardTextLeft(big, small, QLatin1String(c.book), QLatin1String(c.rate),
                                          QLatin1String(c.pieces));
        EXPECT_GE(left, 60) << c.book;
        // The job column starts 20 pixels in and needs 4 pixels of air after it. A text up to 36
        // pixels wide fits within the minimum of 60 (20 + 36 + 4); one of 50 pushes the stop texts
        // to at least 74.
        EXPECT_GE(left, 20 + big.horizontalAdvance(QLatin1String(c.book)) + 4) << c.book;
        EXPECT_GE(left, 20 + big.horizontalAdvance(QLatin1String(c.rate)) + 4) << c.rate;
        EXPECT_GE(left, 20 + small.horizontalAdvance(QLatin1String(c.pieces)) + 4) << c.pieces;
    }
    // The checks above only set lower limits; this one pins the minimum itself, so short texts may
    // not drift further right.
    EXPECT_EQ(StopCardTextLeft(big, small, QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("1pc")), 60);
}

TEST_F(StopSequenceTest, RunDetailsAndHeader)
{
    EXPECT_EQ(StopRunDetails({}), QStringLiteral("0 stops 0kms"));
    SStop one;
    one.book = 6002;
    one.bday = TestDay;
    one.stopid = 21;
    EXPECT_EQ(StopRunDetails({one}), QStringLiteral("1 stops 0kms"));
}

TEST_F(StopSequenceTest, JobRemovedWhileShownAndMidDrag)
{
    SetDeviceSequence(0, 7, {22, 21, 31});
    SetDeviceSequence(1, 7, {22, 21, 31});
    MakeFrame();
    TFrameAllocatedStops::AllocatedStopsSelectDriver(frame.get(), 7);
    EXPECT_EQ(Ids(frame->stopsList), (QList<int>{22, 21, 31}));
    // The first three follow the sequence; 12, 13 and 32 follow by allocation time. Pick-up 11 is
    // done and not sequenced, so it has no row.
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{22, 21, 31, 12, 13, 32}));
    // Start a reorder drag of 21.
    frame->despList->current = 1;
    // The caller owns the returned drag object. Starting the drag also creates _allocatedList, the
    // working copy that is reordered while allocatedList stays as it was.
    std::unique_ptr<TDragDrop> drag(frame->despListStartDrag());
    ASSERT_TRUE(drag);
    EXPECT_EQ(frame->_draggedStopID, 21);
    // The job leaves the lists while shown in both and mid-drag.
    PushRow(*handler, 1, JobRow(6002, ""), false);
    EXPECT_EQ(Ids(frame->stopsList), (QList<int>{31}));
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{31, 12, 13, 32}));
    ASSERT_TRUE(frame->_allocatedList);
    // The working copy has to lose both stops of 6002 as well, the dragged 21 included, or ending
    // or painting the drag would use rows of a job that is gone.
    EXPECT_EQ(Ids(*frame->_allocatedList), (QList<int>{31, 12, 13, 32}));
    // Painting is forced while the drag is still open and its stop 21 no longer has a row.
    frame->show();
    frame->repaint();
    frame->despListEndDrag();
    EXPECT_FALSE(frame->_allocatedList);
    frame->grab();
}

TEST_F(StopSequenceTest, JobEventsKeepTheDespatchList)
{
    SetDeviceSequence(1, 7, {32});
    MakeFrame();
    TFrameAllocatedStops::AllocatedStopsSelectDriver(frame.get(), 7);
    // Sequence 0 is empty, so the first build goes by allocation: 6002, 6001, 6003. The 32 in
    // sequence 1 does not move that stop to the front here.
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{21, 22, 12, 13, 31, 32}));
    // Another driver's job, a pre-allocation and a boxed job change nothing.
    Active(6010, "driver=\"8\" timea=\"121220260600\"", "<pickup stopid=\"101\"/>");
    Active(6011, "driver=\"7\"", "<pickup stopid=\"111\"/>");
    // Allocated at 06:00, this job would land ahead of the other rows if it were let in, so a
    // mistake would show at once.
    Active(6012, "driver=\"7\" timea=\"121220260600\" box=\"B\"", "<pickup stopid=\"121\"/>");
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{21, 22, 12, 13, 31, 32}));
    // An allocated job is placed by set 1.
    Active(6013, "driver=\"7\" timea=\"121220261100\"", "<pickup stopid=\"32\"/><drop stopid=\"132\"/>");
    // The new job reuses stop id 32, the one in sequence 1, so its pick-up goes to the front. The
    // book is compared because 6003 has a stop 32 too.
    EXPECT_EQ(frame->allocatedList.front().book, 6013);
    EXPECT_EQ(frame->allocatedList.back().stopid, 132);
    // A change to another driver removes its rows.
    Active(6013, "driver=\"8\" timea=\"121220261100\"", "<pickup stopid=\"32\"/><drop stopid=\"132\"/>");
    // Rows leave by job, not by stop id: 6003 keeps its own 32.
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{21, 22, 12, 13, 31, 32}));
}

TEST_F(StopSequenceTest, SeqEventsUpdateTableAndDrivers)
{
    MakeFrame();
    TFrameAllocatedStops::AllocatedStopsSelectDriver(frame.get(), 7);
    // The ASSERT works here because the lambda returns nothing; on failure it leaves only the
    // lambda, not the test.
    auto push = [](const char *xml) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        AllocatedStopsSeqListEvent(0, doc.document_element(), 0);
    };
    push("<item type=\"Insert\" list=\"seq\" id=\"0\" subid=\"8\"><seq battery=\"55%\" carrier=\"Optus\" "
         "device=\"i\"><stop stopid=\"62\"/><stop stopid=\"61\"/></seq></item>");
    EXPECT_EQ(DeviceSequence(0, 8), (std::vector<int>{62, 61}));
    // Not the shown driver: the frame keeps its rows.
    EXPECT_TRUE(frame->stopsList.empty());
    push("<item type=\"Insert\" list=\"seq\" id=\"0\" subid=\"7\"><seq><stop stopid=\"22\"/><stop/></seq></item>");
    // A stop element without an id is stored as 0 and keeps its place in the table, but it matches
    // no stop and so gives no row.
    EXPECT_EQ(DeviceSequence(0, 7), (std::vector<int>{22, 0}));
    EXPECT_EQ(Ids(frame->stopsList), (QList<int>{22}));
    // Outside the table: ignored.
    push("<item type=\"Insert\" list=\"seq\" id=\"3\" subid=\"7\"><seq><stop stopid=\"31\"/></seq></item>");
    push("<item type=\"Insert\" list=\"seq\" id=\"0\" subid=\"10000\"><seq><stop stopid=\"31\"/></seq></item>");
    EXPECT_EQ(DeviceSequence(0, 7), (std::vector<int>{22, 0}));
    EXPECT_TRUE(frame->despRunDetails->text().startsWith(QStringLiteral("6 stops "))) << frame->despRunDetails->text().toStdString();
}

TEST_F(StopSequenceTest, ReorderThroughDragEvents)
{
    MakeFrame();
    frame->show();
    TFrameAllocatedStops::AllocatedStopsSelectDriver(frame.get(), 7);
    // The row numbers used below rely on this order, so the test stops if it differs.
    ASSERT_EQ(Ids(frame->allocatedList), (QList<int>{21, 22, 12, 13, 31, 32}));
    EXPECT_TRUE(frame->btnUpdate->isHidden());
    QWidget *vp = frame->despList->viewport();
    auto rowCentre = [&](int row) {
        return frame->despList->visualRect(frame->despList->model()->index(row, 0)).center();
    };
    // A drag enters the grid first; moves and the drop then go to it.
    auto enter = [&](QWidget *target, TDragDrop *d, QPoint at) {
        QDragEnterEvent e(at, Qt::MoveAction, d, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
        return e.isAccepted();
    };
    auto move = [&](TDragDrop *d, int row) {
        QDragMoveEvent e(rowCentre(row), Qt::MoveAction, d, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &e);
        return e.isAccepted();
    };
    // Released elsewhere: the list stays.
    frame->despList->current = 2;
    // Row 2 is stop 12. Moving it over row 0 takes it out and puts it in front of 21, in the
    // working copy only.
    std::unique_ptr<TDragDrop> d(frame->despListStartDrag());
    ASSERT_TRUE(d);
    EXPECT_TRUE(enter(vp, d.get(), rowCentre(2)));
    EXPECT_TRUE(move(d.get(), 2));  // over its own row
    EXPECT_EQ(Ids(*frame->_allocatedList), (QList<int>{21, 22, 12, 13, 31, 32}));
    EXPECT_TRUE(move(d.get(), 0));
    EXPECT_EQ(Ids(*frame->_allocatedList), (QList<int>{12, 21, 22, 13, 31, 32}));
    frame->despListEndDrag();
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{21, 22, 12, 13, 31, 32}));
    // Dropped on the grid: committed, both buttons shown.
    frame->despList->current = 5;
    // Row 5 is stop 32. Dropped on row 1 it lands between 21 and 22, and the drop writes the
    // working copy back before despListEndDrag() discards it.
    d.reset(frame->despListStartDrag());
    ASSERT_TRUE(d);
    EXPECT_TRUE(enter(vp, d.get(), rowCentre(5)));
    EXPECT_TRUE(move(d.get(), 1));
    QDropEvent drop(rowCentre(1), Qt::MoveAction, d.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &drop);
    EXPECT_TRUE(drop.isAccepted());
    frame->despListEndDrag();
    EXPECT_EQ(Ids(frame->allocatedList), (QList<int>{21, 32, 22, 12, 13, 31}));
    EXPECT_FALSE(frame->btnUpdate->isHidden());
    EXPECT_FALSE(frame->btnSortJobs->isHidden());
    // The device grid refuses a reorder drag.
    frame->despList->current = 0;
    d.reset(frame->despListStartDrag());
    EXPECT_FALSE(enter(frame->drLIst->viewport(), d.get(), QPoint(10, 10)));
    frame->despListEndDrag();
    // Busy: no drag starts.
    DespatchBusy = true;
    EXPECT_FALSE(frame->despListStartDrag());
    // TearDown() of this fixture does not reset the flag, so it is put back here; the check above
    // is an EXPECT so that this line is reached even when it fails.
    DespatchBusy = false;
}

}  // namespace

// The headers of both columns lay their labels out side by side, each whole
// and none over another, at the frame's design width and at the narrower
// widths a floating window gives it (800 in the demo: the columns' run
// details lay over each other).
TEST_F(StopSequenceTest, TheHeadersLabelsShowWholeAndApartAtEveryWidth)
{
    for (const int width : {1205, 840, 800, 640}) {
        SCOPED_TRACE(width);
        QWidget host;
        host.resize(width, 317);
        // The host owns the frame and deletes it at the end of each pass, so no width inherits the
        // layout of the one before.
        auto *f = new TFrameAllocatedStops(&host);
        f->setGeometry(0, 0, width, 317);
        TFrameAllocatedStops::AllocatedStopsCreate(nullptr, f);
        f->DriverNumber->setText(QStringLiteral("20"));
        f->lhdriverName->setText(QStringLiteral("20 James Nguyen - 2 jobs  BRAESIDE at 11:45 am 0420 340 580"));
        f->despRunDetails->setText(QStringLiteral("25 stops 194kms"));
        f->driverRunDetails->setText(QStringLiteral("12 stops 135kms"));
        f->drBattery->setText(QStringLiteral("80%"));
        f->drCarrier->setText(QStringLiteral("Telstra"));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QList<QLabel *> labels{f->DriverNumber, f->lhdriverName, f->despRunDetails, f->driverRunDetails,
                                     f->drBattery,   f->drCarrier,    f->driverDevice};
        QList<QRect> places;
        for (QLabel *l : labels) {
            // Positions are mapped to the frame because labels under different parents could not
            // be compared in their own coordinates.
            const QRect place(l->mapTo(f, QPoint(0, 0)), l->size());
            places << place;
            EXPECT_TRUE(f->rect().contains(place)) << l->text().toStdString();
            // A wrapping label is whole when its height holds all its lines at this width; a
            // single-line one when its width holds the text.
            if (l->wordWrap())
                EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->text().toStdString();
            else if (!l->text().isEmpty())
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        }
        for (int a = 0; a < places.size(); ++a)
            for (int b = a + 1; b < places.size(); ++b)
                EXPECT_FALSE(places[a].intersects(places[b]))
                    << labels[a]->text().toStdString() << " / " << labels[b]->text().toStdString();
    }
}

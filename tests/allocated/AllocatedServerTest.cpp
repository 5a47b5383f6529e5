// The completed work frame, the stop-sequence frame and the completed job
// check window after a demo log-in, hosted beside the main window, against
// the test server: rows, keys and clicks, the device sequences ("seq"),
// reorder and "Update Drv", "Sort Jobs", drops, and marking jobs checked.
#include "DemoSeeds.h"
#include "Readability.h"
#include "MainWindowFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TDListComms.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/allocated/TFrameAllocatedStops.h"
#include "frames/allocated/TFrameCompleted.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/allocated/TFCheckCompleted.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Fixture for the tests below. Most of them put one frame into a bare host widget with MakeFrame,
// while the check window tests open their own window. They act through clicks, keys or direct
// calls of the handlers, then compare three places: the widgets, the requests the server logged,
// and the job lists and device sequences once the server's push has come back. Job lists,
// preferences and ScreenServices are globals, so SetUp and TearDown put the ones named there back
// around each test. Anything that depends on a push has to be awaited with WaitFor.
class AllocatedServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so the macro is
        // needed to stop here too. Without it the main window would be made on a fixture that is
        // half set up.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        ScreenServices.clear();
        ClearDeviceSequences();
        MakeMainWindow();
        ShowMainWindow();
        // The lists come by push after the log-in. Both must hold jobs before a test body runs,
        // because the tests pick their drivers and jobs from them and not from fixed book numbers.
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_FALSE(JobListHandler->_activeJobList.empty());
        ASSERT_FALSE(JobListHandler->_completedJobList.empty());
        host = new QWidget;
        host->resize(1100, 480);
    }
    // Runs even when SetUp stopped early, so it must cope with an empty `made` and a null host.
    // The destroy hooks go first, while the frames they belong to still exist; only then is the
    // host deleted. The check window is not in the host and is deleted on its own.
    void TearDown() override
    {
        for (auto &[obj, hooks] : made)
            if (obj && hooks.pDestroy)
                hooks.pDestroy(obj);
        made.clear();
        delete host.data();
        if (auto *w = TFCheckCompleted::Instance())
            delete w;
        CloseMainWindow();
        // The callbacks set by the tests capture locals of the test body by reference, so they
        // must not outlive the test.
        ScreenServices.clear();
        ClearDeviceSequences();
        // These three are switched on in the middle of tests. Resetting them here also covers a
        // test that left early on a failed ASSERT.
        PrefNoSplitHub = false;
        AdvancedSplit = false;
        PrefNoModifyRemoteJobs = false;
        MainWindowServerTest::TearDown();
    }
    // Makes a frame with its factory in the host and runs its create hook
    // with the main window as the creator.
    template <class F>
    F *MakeFrame(TFrameMade (*factory)(QWidget *), const char *name)
    {
        TFrameMade m = factory(host);
        m.frame->setObjectName(QLatin1String(name));
        m.frame->setGeometry(0, 0, host->width(), host->height());
        // The hooks work on `hooks.obj`, which is kept with them in `made` so that TearDown hands
        // the same object to the destroy hook.
        m.hooks.pCreate(window, m.hooks.obj);
        made.emplace_back(m.hooks.obj, m.hooks);
        host->show();
        // The cast is unchecked: F has to be the type that the given factory really makes.
        return static_cast<F *>(m.frame);
    }
    // The driver with the most completed jobs today.
    static int BusiestCompletedDriver()
    {
        // The map is ordered by driver number and the comparison below is strict, so a tie goes to
        // the lowest number: with three jobs each for drivers 4 and 7 the result is 4. Jobs
        // without a driver are not counted, and 0 comes back when no job has one.
        std::map<int, int> n;
        for (const auto &r : JobListHandler->_completedJobList)
            if (r->drno > 0)
                ++n[r->drno];
        int best = 0, count = 0;
        for (auto [d, c] : n)
            if (c > count) {
                best = d;
                count = c;
            }
        return best;
    }
    // A driver whose device sequence has arrived and who has an unsequenced
    // stop: a stop still to do of one of his allocated jobs on the despatch
    // side (not boxed) that the sequence does not hold. The sequences arrive
    // driver by driver, over several turns on a loaded machine; a driver
    // whose every job is sequenced (one with a single job) does not do.
    static int SequencedDriver()
    {
        const auto unsequenced = [](int drno, const std::vector<int> &seq) {
            for (const auto &job : JobListHandler->_activeJobList) {
                if (job->drno != drno || !(job->time_a > 0)
                    || job->boxstat.str().compare(QStringLiteral("B"), Qt::CaseInsensitive) == 0)
                    continue;
                for (size_t j = 0; j < job->stops.size(); ++j) {
                    const TListJobStop &s = *job->stops[j];
                    // The first stop is done once it has time_p, any stop once it has time_ld. For
                    // a two-stop job with time_p set on stop 0 and no time_ld, stop 0 is done and
                    // stop 1 is open; the driver qualifies if the id of stop 1 is not in the
                    // sequence.
                    const bool done = (j == 0 && s.time_p > 0) || s.time_ld > 0;
                    if (!done && std::find(seq.begin(), seq.end(), s.stopid) == seq.end())
                        return true;
                }
            }
            return false;
        };
        // Takes the first match in list order. 0 means that no driver qualifies yet, which lets
        // the tests use this as the condition of a WaitFor and then call it again for the number.
        for (const auto &r : JobListHandler->_activeJobList) {
            if (r->drno <= 0 || !(r->time_a > 0))
                continue;
            const std::vector<int> &seq = DeviceSequence(0, r->drno);
            if (!seq.empty() && unsequenced(r->drno, seq))
                return r->drno;
        }
        return 0;
    }
    static QList<int> Ids(const std::vector<SStop> &rows)
    {
        QList<int> ids;
        for (const SStop &r : rows)
            ids << r.stopid;
        return ids;
    }
    // The last request whose text holds `part`, parsed.
    bool LastRequest(const QString &part, pugi::xml_document &doc)
    {
        // Searches from the newest request back, so earlier requests of the same kind do not
        // matter. The result is false both when nothing matches and when the text does not parse.
        // The document belongs to the caller because pugixml nodes are only handles into it and
        // must not outlive it.
        const auto logged = server->requests(QStringLiteral("despatch"));
        for (auto it = logged.crbegin(); it != logged.crend(); ++it)
            if (it->text.contains(part))
                return bool(doc.load_string(it->text.toUtf8().constData()));
        return false;
    }

    // Has no parent, so TearDown deletes it. The QPointer turns null if the widget goes earlier,
    // and deleting null does nothing.
    QPointer<QWidget> host;
    std::vector<std::pair<QObject *, TCallbackRegister>> made;
};

// Works on one driver's completed jobs from start to end: the row count against the job list, the
// order, then grouping, selection and keys. The later steps rely on the grouping made by the
// header click, which puts a group row at index 0.
TEST_F(AllocatedServerTest, CompletedFrameRowsSortKeysAndClicks)
{
    auto *f = MakeFrame<TFrameCompleted>(&TFrameCompleted::Make, "FrameCompleted1");
    const int driver = BusiestCompletedDriver();
    ASSERT_GT(driver, 0);
    int expected = 0;
    for (const auto &r : JobListHandler->_completedJobList)
        expected += r->drno == driver;
    TFrameCompleted::CompletedSelectDriver(f, driver);
    EXPECT_EQ(int(f->allocatedList.size()), expected);
    EXPECT_TRUE(f->heading->text().endsWith(QStringLiteral("Completed Time Reverse Order ")));
    EXPECT_FALSE(f->driverName->text().isEmpty());
    // Latest completion first.
    for (size_t i = 1; i < f->allocatedList.size(); ++i)
        EXPECT_GE(f->allocatedList[i - 1].JobOf()->time_c, f->allocatedList[i].JobOf()->time_c);

    // A click on the "Client" heading groups by client.
    QHeaderView *header = f->JobList->horizontalHeader();
    // The section is looked up by its column id, since a section's position in the header and its
    // id are separate numbers. The click lands a few pixels inside the section, away from the
    // border where a press could start a resize.
    int clientSection = -1;
    for (int s = 0; s < f->model->columnCount(); ++s)
        if (f->model->ColumnId(s) == 3)
            clientSection = s;
    ASSERT_GE(clientSection, 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(clientSection) + 5, header->height() / 2));
    EXPECT_EQ(f->sortorder, 2);
    ASSERT_FALSE(f->allocatedList.empty());
    EXPECT_TRUE(f->allocatedList.front().group);
    SaveGrab(host, "completed_frame_by_client");

    // A click on a job row shows its job in the main window.
    int jobRow = -1;
    // Stops at the first row that is not a group heading. The list starts with a heading at this
    // point, so the row found is 1 or higher.
    for (size_t i = 0; i < f->allocatedList.size() && jobRow < 0; ++i)
        if (!f->allocatedList[i].group)
            jobRow = int(i);
    ASSERT_GE(jobRow, 0);
    QList<int> recommended;
    ScreenServices.onRecommendForJob = [&](TListJob *job) { recommended << job->book; };
    const QRect cell = f->JobList->visualRect(f->model->index(jobRow, 1));
    QTest::mouseClick(f->JobList->viewport(), Qt::LeftButton, {}, cell.center());
    const SJob &row = f->allocatedList[size_t(jobRow)];
    EXPECT_EQ(window->selectedBook, row.book);
    // Comparing the whole list also proves that one click asks for recommendations exactly once.
    EXPECT_EQ(recommended, QList<int>{row.book});
    // Keys: "d" opens the direct-driver window for the frame's driver, "q" the query.
    int directDriver = 0, queried = 0;
    // Stands in for the real window and records the driver number it is given. The query stub
    // below writes -1 for a null job, so a key press without a job can be told from one that never
    // arrived, which leaves 0.
    ScreenServices.onShowDirectDriver = [&](int drno, const TDriverQuery *, QPoint, bool &) {
        directDriver = drno;
        return 0;
    };
    ScreenServices.onShowQueryJob = [&](int, int, TQivJob *job, TQuery *query) {
        queried = job ? job->book : -1;
        EXPECT_EQ(query, nullptr);
    };
    f->JobList->setFocus();
    QTest::keyClick(f->JobList, Qt::Key_D, {}, 0);
    QTest::keyClick(f->JobList, Qt::Key_Q, {}, 0);
    EXPECT_EQ(directDriver, driver);
    EXPECT_EQ(queried, row.book);
    // Group row click clears the job details view.
    QTest::mouseClick(f->JobList->viewport(), Qt::LeftButton, {},
                      f->JobList->visualRect(f->model->index(0, 0)).center());
    EXPECT_EQ(window->selectedBook, 0);
    SaveGrab(host, "completed_frame");
    ExpectReadable(host, QStringLiteral("completed_frame"));
    // A job row clicked in the focused list: its yellow on the site's
    // selected-job colour (the demo's blue), or black or white where the
    // yellow does not read at 4.5:1.
    f->JobList->setFocus();
    QTest::mouseClick(f->JobList->viewport(), Qt::LeftButton, {},
                      f->JobList->visualRect(f->model->index(jobRow, 1)).center());
    EXPECT_EQ(window->selectedBook, row.book);
    ExpectReadable(host, QStringLiteral("completed_frame_selected"));
}

// Follows one reorder all the way: drag, "Update Drv", the request as logged, and the sequence
// pushed back. The theme check in the middle leaves the list's order alone, so the drag starts
// from the order first shown.
TEST_F(AllocatedServerTest, StopSequenceUpdateDriverEndToEnd)
{
    auto *f = MakeFrame<TFrameAllocatedStops>(&TFrameAllocatedStops::Make, "FrameAllocatedStops1");
    ASSERT_TRUE(WaitFor([] { return SequencedDriver() > 0; }));
    const int driver = SequencedDriver();
    TFrameAllocatedStops::AllocatedStopsSelectDriver(f, driver);
    ASSERT_FALSE(f->stopsList.empty());
    ASSERT_GE(f->allocatedList.size(), 2u);
    // Rows that the device sequence does not hold carry 9999 and so stand last. SequencedDriver
    // picked a driver with such a stop, which is why the last row must show it.
    EXPECT_EQ(f->allocatedList.back().seq, 9999) << "the demo leaves one job unsequenced";
    EXPECT_TRUE(f->driverRunDetails->text().endsWith(QStringLiteral("kms")));
    SaveGrab(host, "stop_sequence_frame");
    ExpectReadable(host, QStringLiteral("stop_sequence_frame"));
    // The rows' white and the cards' cream in Classic; the theme's list
    // colour for both in Dark Mode, with the texts in its text colour.
    {
        // The current theme is global, so it is saved here and restored after the loop. The ASSERT
        // on `row` stands before the first change of theme: leaving the test there does not carry
        // a changed theme into the next one.
        const int before = CurrentTheme;
        const struct {
            int theme;
            QColor ground, card, ink;
        } cases[] = {
            {1, Qt::white, QColor(255, 251, 240), Qt::black},
            {0, QColor(0x2D, 0x2F, 0x32), QColor(0x2D, 0x2F, 0x32), Qt::white},
        };
        // A row on screen that is not the grid's current one.
        int row = -1;
        // The current row may be painted in selection colours, so it is skipped. The whole row has
        // to lie inside the viewport, because pixels are read near its left, right and bottom
        // edges.
        for (int i = 0; i < int(f->allocatedList.size()) && row < 0; ++i)
            if (i != f->despList->current
                && f->despList->viewport()->rect().contains(
                    f->despList->visualRect(f->despList->model()->index(i, 0))))
                row = i;
        ASSERT_GE(row, 0);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.theme);
            CurrentTheme = c.theme;
            ApplyTheme(host);
            const QRect r = f->despList->visualRect(f->despList->model()->index(row, 0));
            // visualRect gives viewport coordinates, so grabbing the viewport and not the whole
            // list lets the same numbers address the picture. The first probe is on the row's
            // ground, just inside its left edge; the second is on the card, near its bottom right
            // corner.
            const QImage shown = f->despList->viewport()->grab().toImage();
            EXPECT_EQ(shown.pixelColor(r.left() + 2, r.center().y()), c.ground);
            EXPECT_EQ(shown.pixelColor(r.right() - 20, r.bottom() - 12), c.card);
            // Glyphs are smoothed: a pixel of the text is the ink or close to
            // it (how many are pure ink depends on the texts of the hour).
            auto nearInk = [&](const QColor &p) {
                // Each channel may differ by up to 60. For black ink a pixel of 50, 50, 50 counts
                // and one of 70, 70, 70 does not. In Dark Mode the ground's red of 45 is 210 away
                // from white, so the background is never taken for ink, and neither is the cream
                // in Classic.
                return std::abs(p.red() - c.ink.red()) <= 60 && std::abs(p.green() - c.ink.green()) <= 60
                       && std::abs(p.blue() - c.ink.blue()) <= 60;
            };
            int inked = 0;
            for (int y = r.top() + 8; y < r.bottom() - 8; ++y)
                for (int x = r.left() + 20; x < r.left() + 200; ++x)
                    inked += nearInk(shown.pixelColor(x, y)) ? 1 : 0;
            EXPECT_GT(inked, 10) << "the card's texts in the ink";
        }
        CurrentTheme = before;
        ApplyTheme(host);
    }

    // Drag the last row to the top and drop it.
    f->despList->current = int(f->allocatedList.size()) - 1;
    std::unique_ptr<TDragDrop> d(f->despListStartDrag());
    ASSERT_TRUE(d);
    const QPoint top = f->despList->visualRect(f->despList->model()->index(0, 0)).center();
    EXPECT_TRUE(f->despListDragOver(d.get(), top));
    EXPECT_TRUE(f->despListDragDrop(d.get()));
    f->despListEndDrag();
    ASSERT_TRUE(f->btnUpdate->isVisible());
    // A copy, not a reference: the push that follows the update rebuilds the frame's list, and
    // both the request and the new sequence are compared with the order as it stood at the click.
    const std::vector<SStop> sent = f->allocatedList;

    ScriptedMessageAnswerer answers;
    f->btnUpdateClick();
    // No message box may appear on success. If one does, its text is printed with the failure.
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(f->btnUpdate->isVisible());
    EXPECT_FALSE(f->btnSortJobs->isVisible());
    pugi::xml_document req;
    ASSERT_TRUE(LastRequest(QStringLiteral("resequence"), req));
    pugi::xml_node dm = req.document_element().child("drivermessage");
    EXPECT_EQ(QString::fromUtf8(dm.attribute("driver").value()), QString::number(driver));
    pugi::xml_node seq = dm.child("sequence");
    EXPECT_STREQ(seq.first_attribute().name(), "command");
    EXPECT_STREQ(seq.attribute("command").value(), "resequence");
    // Stops are numbered from 0 in the order of the rows, so three rows go out as 0, 1 and 2. The
    // ASSERT in the loop catches a stop too many before `sent` is indexed; the count after the
    // loop catches one too few, as two stops for three rows leave `i` at 2.
    int i = 0;
    for (pugi::xml_node s = seq.child("stop"); s; s = s.next_sibling("stop"), ++i) {
        ASSERT_LT(size_t(i), sent.size());
        QStringList names;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
            names << QString::fromUtf8(a.name());
        // The names are compared as a list, so the order of the attributes counts as well as their
        // presence.
        EXPECT_EQ(names, (QStringList{"seq", "stopid", "book", "bday"}));
        EXPECT_EQ(s.attribute("seq").as_int(), i);
        EXPECT_EQ(s.attribute("stopid").as_int(), sent[size_t(i)].stopid);
        EXPECT_EQ(s.attribute("book").as_int(), sent[size_t(i)].book);
        EXPECT_EQ(s.attribute("bday").as_int(), sent[size_t(i)].bday);
    }
    EXPECT_EQ(size_t(i), sent.size());
    // The pushed order rebuilds the device list in the sent order.
    const std::vector<int> want = [&] {
        std::vector<int> v;
        for (const SStop &s : sent)
            v.push_back(s.stopid);
        return v;
    }();
    // The vectors must match in order, not just in content. After that the first row has seq 0,
    // its place in the device sequence, in place of whatever it had before the drag.
    ASSERT_TRUE(WaitFor([&] { return DeviceSequence(0, driver) == want; }));
    EXPECT_EQ(f->allocatedList.front().stopid, sent.front().stopid);
    EXPECT_EQ(f->allocatedList.front().seq, 0);
    ASSERT_FALSE(f->stopsList.empty());
    EXPECT_EQ(f->stopsList.front().stopid, sent.front().stopid);
    SaveGrab(host, "stop_sequence_after_update");
}

// Goes through the ways a request can fail and checks the message and which buttons stay. The
// order matters: the refused sort comes last because it hides "Sort Jobs", which the earlier steps
// still need. Each "testcontrol" request sets up the server's behaviour just before the click it
// is meant for.
TEST_F(AllocatedServerTest, UpdateDriverRefusedAndUnanswered)
{
    auto *f = MakeFrame<TFrameAllocatedStops>(&TFrameAllocatedStops::Make, "FrameAllocatedStops1");
    ASSERT_TRUE(WaitFor([] { return SequencedDriver() > 0; }));
    TFrameAllocatedStops::AllocatedStopsSelectDriver(f, SequencedDriver());
    // This drop is only there to bring up "Update Drv"; the new order itself is not looked at.
    f->despList->current = 0;
    std::unique_ptr<TDragDrop> d(f->despListStartDrag());
    ASSERT_TRUE(d);
    EXPECT_TRUE(f->despListDragDrop(d.get()));
    ASSERT_TRUE(f->btnUpdate->isVisible());

    ScriptedMessageAnswerer answers;
    // A reply without the answer section refuses nothing: nothing is said,
    // and nothing more is done (both buttons stay).
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><refuse module=\"despatch\" element=\"drivermessage\" form=\"nosection\"/>"
                                   "</qiv>"));
    f->btnUpdateClick();
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><refuse module=\"despatch\" element=\"optimise\" form=\"nosection\"/></qiv>"));
    f->btnSortJobsClick();
    EXPECT_EQ(answers.texts(), QStringList{});
    EXPECT_TRUE(f->btnUpdate->isVisible());
    EXPECT_TRUE(f->btnSortJobs->isVisible());
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><refuse module=\"despatch\" element=\"drivermessage\" "
                                   "reason=\"Device offline\" status=\"FAILED\"/></qiv>"));
    // A refusal with a reason puts that reason in brackets into the message. The button stays
    // because the new order has not reached the device and can be sent again.
    f->btnUpdateClick();
    EXPECT_EQ(answers.texts(), QStringList{"Failed to send update [Device offline]"});
    EXPECT_TRUE(f->btnUpdate->isVisible());
    // The answerer collects texts until it is cleared, so without this the next comparison would
    // also see the previous message.
    answers.clear();
    // Here the server closes without any reply, which gives another message than a refusal does:
    // it names the command and the missing reply.
    server->request(QStringLiteral("testcontrol"), QStringLiteral("<qiv><close module=\"despatch\"/></qiv>"));
    f->btnUpdateClick();
    EXPECT_EQ(answers.texts(), QStringList{"Failed to send resequence to QIV. Contact support\r\nno reply from the server"});
    EXPECT_TRUE(f->btnUpdate->isVisible());
    answers.clear();
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><refuse module=\"despatch\" element=\"optimise\" reason=\"No route\"/></qiv>"));
    f->btnSortJobsClick();
    EXPECT_EQ(answers.texts(), QStringList{"Failed to send update [No route]"});
    // Unlike a refused update, a refused sort with a reason does hide its button. "Update Drv" is
    // untouched, as the dropped order is still unsent.
    EXPECT_FALSE(f->btnSortJobs->isVisible());
    EXPECT_TRUE(f->btnUpdate->isVisible());
}

TEST_F(AllocatedServerTest, SortJobsSendsOpenStopsAndTheOrderArrives)
{
    auto *f = MakeFrame<TFrameAllocatedStops>(&TFrameAllocatedStops::Make, "FrameAllocatedStops1");
    ASSERT_TRUE(WaitFor([] { return SequencedDriver() > 0; }));
    // A driver with a picked-up job among his work.
    int driver = 0;
    // A picked-up job gives the driver a stop that is already done, so the check below that only
    // open stops are sent has something to catch. The driver record is needed for the position
    // that leads the request.
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_p > 0 && DriverListHandler->GetDriverDetails(r->drno)) {
            driver = r->drno;
            break;
        }
    ASSERT_GT(driver, 0);
    TFrameAllocatedStops::AllocatedStopsSelectDriver(f, driver);
    const std::vector<int> before = DeviceSequence(0, driver);
    ScriptedMessageAnswerer answers;
    f->btnSortJobsClick();
    EXPECT_EQ(answers.count(), 0);
    pugi::xml_document req;
    ASSERT_TRUE(LastRequest(QStringLiteral("<optimise"), req));
    pugi::xml_node op = req.document_element().child("optimise");
    EXPECT_EQ(op.attribute("driver").as_int(), driver);
    // The driver's own position goes ahead of the jobs as a stop with id 0, which keeps it apart
    // from the real stops.
    pugi::xml_node first = op.first_child();
    EXPECT_STREQ(first.name(), "stop");
    EXPECT_EQ(first.attribute("stopid").as_int(), 0);
    std::vector<int> sentIds;
    for (pugi::xml_node j = op.child("job"); j; j = j.next_sibling("job"))
        for (pugi::xml_node s = j.child("stop"); s; s = s.next_sibling("stop")) {
            const int stopid = s.attribute("stopid").as_int();
            sentIds.push_back(stopid);
            // In this request "seq" is the job's zero-based index in the active job list, while
            // "stopno" counts from 1: stopno 2 is `stops[1]`. The index only fits the list as it
            // was when sent, so it is resolved before the wait below lets pushes in. A negative
            // value becomes huge as size_t and fails the ASSERT too.
            const int idx = s.attribute("seq").as_int();
            ASSERT_LT(size_t(idx), JobListHandler->_activeJobList.size());
            const TListJob &job = *JobListHandler->_activeJobList[size_t(idx)];
            EXPECT_EQ(job.drno, driver);
            const TListJobStop &stop = *job.stops[size_t(s.attribute("stopno").as_int() - 1)];
            EXPECT_EQ(stop.stopid, stopid);
            EXPECT_FALSE(stop.time_p > 0 || stop.time_ld > 0) << "only open stops";
        }
    ASSERT_FALSE(sentIds.empty());
    // Waits for the same stops in a new order. With 11, 12, 13 before and sent, 13, 11, 12 ends
    // the wait; 11, 12, 13 does not. The sorted copies are used only to compare the content, since
    // the order the server will choose is not known here.
    ASSERT_TRUE(WaitFor([&] {
        std::vector<int> now = DeviceSequence(0, driver);
        std::vector<int> a = now, b = sentIds;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return now != before && a == b;
    }));
    EXPECT_FALSE(f->btnSortJobs->isVisible());

    // Without a driver record no driver position is sent.
    pugi::xml_document none;
    // Builds the request without sending it, for a driver number that has no record.
    BuildOptimiseRequest(none.append_child("qiv"), 9998);
    EXPECT_FALSE(none.document_element().child("optimise").child("stop"));
}

// Drops four times on one driver's frame, each time from another starting point. The steps build
// on each other: the box job refused in the second drop is the one allocated in the third, and the
// fourth needs a further box job.
TEST_F(AllocatedServerTest, DropsOnTheStopFrame)
{
    auto *f = MakeFrame<TFrameAllocatedStops>(&TFrameAllocatedStops::Make, "FrameAllocatedStops1");
    const int driver = 2;
    TFrameAllocatedStops::AllocatedStopsSelectDriver(f, driver);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    // The pointer belongs to the job list. A push can replace the job behind it, so the steps
    // below keep book and bday and look the job up again after each wait.
    auto findJob = [](auto pred) -> TListJob * {
        for (const auto &r : JobListHandler->_activeJobList)
            if (pred(*r))
                return r.get();
        return nullptr;
    };
    // Exactly one of the two source flags is set per drop. The TDragDrop lives until the events
    // have been processed, so the work put off by the drop still runs while it exists.
    auto drop = [&](TListJob *job, bool box) {
        TDragDrop d;
        d.fromUnalloc = !box;
        d.fromBox = box;
        d.SetLj(job);
        EXPECT_TRUE(f->despListDragDrop(&d));
        EXPECT_FALSE(DespatchBusy);
        QCoreApplication::processEvents();  // the drop runs after the drag
    };
    // Unallocated without a driver: pre-allocated, then confirmed.
    TListJob *unalloc = findJob([](const TListJob &j) {
        return j.drno == 0 && !(j.time_a > 0) && j.boxstat.str().isEmpty() && j.book > 100000;
    });
    ASSERT_TRUE(unalloc);
    const int freeBook = unalloc->book, freeDay = unalloc->bday;
    drop(unalloc, false);
    EXPECT_FALSE(DespatchBusy);
    // Both halves are awaited: drno shows whose job it is, time_a that the allocation was
    // confirmed. A job that is only pre-allocated does not end the wait.
    ASSERT_TRUE(WaitFor([&] {
        TListJob *j = JobListHandler->GetJob(freeBook, freeDay);
        return j && j->drno == driver && j->time_a > 0;
    })) << answers.texts().join(QLatin1Char('|')).toStdString();
    // The frame shows the job's stops once the server pushes it.
    EXPECT_TRUE(WaitFor([&] {
        return std::any_of(f->allocatedList.begin(), f->allocatedList.end(),
                           [&](const SStop &s) { return s.book == freeBook; });
    }));

    // A box job pre-allocated to another driver: the warning, nothing sent.
    TListJob *box = findJob([](const TListJob &j) { return j.boxstat.str() == QLatin1String("B"); });
    ASSERT_TRUE(box);
    const int boxBook = box->book, boxDay = box->bday;
    // Changed only in the local list; the server knows nothing of it. The number of logged
    // requests before and after the drop shows that the refusal was decided without asking the
    // server.
    box->drno2 = 5;
    box->despno2 = "5";
    answers.clear();
    const int before = int(server->requests(QStringLiteral("despatch")).size());
    drop(box, true);
    EXPECT_EQ(answers.texts(), QStringList{"Job is preallocated to driver 5, \rif you want to allocate it to this "
                                           "driver deallocate it first"});
    EXPECT_EQ(int(server->requests(QStringLiteral("despatch")).size()), before);
    // Taken back so that the next drop of the same job is not stopped by the warning again.
    box->drno2 = 0;

    // Advanced split: the dialog picks another driver; the frame keeps its own.
    AdvancedSplit = true;
    int proposed = 0;
    int proposedNumber = 0;
    // Answers for the dialog: it records the driver proposed, as text and as number, and returns 3
    // as the one chosen. The job must then go to 3 although the frame stays on its own driver.
    ScreenServices.onAdvancedSplitDialog = [&](QPoint, TListJob *, int &, bool &, const QString &p, int drno) {
        proposed = p.toInt();
        proposedNumber = drno;
        return 3;
    };
    drop(JobListHandler->GetJob(boxBook, boxDay), true);
    EXPECT_EQ(proposed, driver);
    EXPECT_EQ(proposedNumber, driver);
    EXPECT_EQ(f->currentDriver, driver);
    ASSERT_TRUE(WaitFor([&] {
        TListJob *j = JobListHandler->GetJob(boxBook, boxDay);
        return j && j->drno == 3 && j->boxstat.str().isEmpty();
    }));
    pugi::xml_document req;
    ASSERT_TRUE(LastRequest(QStringLiteral("boxallocate"), req));

    // PrefNoSplitHub: straight to the frame's driver, no dialog.
    TListJob *box2 = findJob([](const TListJob &j) { return j.boxstat.str() == QLatin1String("B"); });
    ASSERT_TRUE(box2);
    const int box2Book = box2->book, box2Day = box2->bday;
    PrefNoSplitHub = true;
    // AdvancedSplit is still on and the stub still set, so a dialog shown by mistake would leave
    // the driver's number here and send the job to driver 3. Staying 0 shows that PrefNoSplitHub
    // takes precedence.
    proposed = 0;
    drop(box2, true);
    EXPECT_EQ(proposed, 0);
    ASSERT_TRUE(WaitFor([&] {
        TListJob *j = JobListHandler->GetJob(box2Book, box2Day);
        return j && j->drno == driver && j->boxstat.str().isEmpty();
    }));
}

// The client, the companies, the suburbs and the rate whole (their design
// widths showed "Acme Engine..."), with "Show All Jobs" too, and the window
// wide enough for every column on the screen.
TEST_F(AllocatedServerTest, CheckWindowShowsClientsAndCompaniesWhole)
{
    ShowCompletedCheck();
    TFCheckCompleted *w = TFCheckCompleted::Instance();
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    ASSERT_GT(w->CompletedJobList->topLevelItemCount(), 0);
    QTreeWidget *list = w->CompletedJobList;
    // Collects the cut cells of the six columns. Joining them and comparing with an empty string
    // makes a failure print the cells concerned and not just a count.
    auto names = [&] {
        QStringList cut;
        for (int c : {CheckColClient, CheckColFromCompany, CheckColFrom, CheckColToCompany, CheckColTo, CheckColRate})
            cut += CutCells(list, c);
        return cut;
    };
    EXPECT_EQ(names().join(QStringLiteral("; ")).toStdString(), "");
    w->ShowAllJobs->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(names().join(QStringLiteral("; ")).toStdString(), "");
    // The columns together must fit the viewport, so the list needs no sideways scrolling, and the
    // window with its frame must still fit the screen.
    int columns = 0;
    for (int c = 0; c < list->columnCount(); ++c)
        columns += list->columnWidth(c);
    EXPECT_LE(columns, list->viewport()->width());
    EXPECT_LE(w->frameGeometry().width(), w->screen()->availableGeometry().width());
}

// Follows one job through the check window: listed as uncosted, modified, marked, gone from the
// list, then back under "Show All Jobs". The refusals come after that, on other jobs, since they
// need uncosted ones that are still listed.
TEST_F(AllocatedServerTest, CheckWindowModifyMarkAndShowAll)
{
    PrefShowOwnNo = false;
    ShowCompletedCheck();
    TFCheckCompleted *w = TFCheckCompleted::Instance();
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    int uncosted = 0;
    for (const auto &r : JobListHandler->_completedJobList)
        uncosted += !JobIsCosted(*r);
    EXPECT_EQ(w->CompletedJobList->topLevelItemCount(), uncosted);
    // With no costed job in the demo, the filtered list and the full list would be the same and
    // the count above would prove nothing.
    EXPECT_LT(uncosted, int(JobListHandler->_completedJobList.size())) << "the demo has a costed job";
    SaveGrab(w, "completed_check");
    ExpectReadable(w, QStringLiteral("completed_check"));

    // Sort by client, then "Qty" keeps it.
    w->ColumnClick(1);
    EXPECT_EQ(w->order, 2);
    w->ColumnClick(8);
    EXPECT_EQ(w->order, 2);
    // Neighbours are compared without regard to case, and equal names are allowed, as one client
    // can have several jobs.
    for (int i = 1; i < w->CompletedJobList->topLevelItemCount(); ++i)
        EXPECT_LE(w->CompletedJobList->topLevelItem(i - 1)->text(1).compare(
                      w->CompletedJobList->topLevelItem(i)->text(1), Qt::CaseInsensitive),
                  0);

    // Modify (a fake save) -> Yes -> mask -> the pushed "o" removes the item.
    QTreeWidgetItem *item = w->CompletedJobList->topLevelItem(0);
    w->CompletedJobList->setCurrentItem(item);
    w->ListClick();
    TListJob *job = w->SelectedJob();
    ASSERT_TRUE(job);
    const int book = job->book, bday = job->bday;
    QStringList modified;
    // Returning true stands for a saved dialog, which is what leads on to the question about
    // marking. The two flags are recorded as 1 or 0 behind the book number.
    ScreenServices.onModifyListJob = [&modified](TListJob *j, bool fromCompletedWork, bool fromDocket) {
        modified << QStringLiteral("%1 %2 %3").arg(j->book).arg(fromCompletedWork).arg(fromDocket);
        return true;
    };
    ScriptedMessageAnswerer answers{MsgResult::Yes};
    w->Button7Click();
    EXPECT_EQ(answers.texts(), QStringList{"Do you want to mark this job as checked?"});
    // The check window's job comes from completed work and from its docket.
    EXPECT_EQ(modified, QStringList{QStringLiteral("%1 1 1").arg(book)});
    pugi::xml_document req;
    ASSERT_TRUE(LastRequest(QStringLiteral("jobcosted"), req));
    pugi::xml_node m = req.document_element().child("job");
    QStringList names;
    for (pugi::xml_attribute a = m.first_attribute(); a; a = a.next_attribute())
        names << QString::fromUtf8(a.name());
    EXPECT_EQ(names, (QStringList{"command", "book", "bday", "driver", "optr", "mask", "mode"}));
    // The day goes out as date text, not as the day number the job holds.
    EXPECT_EQ(QString::fromUtf8(m.attribute("bday").value()), DayNumberToDateAttr(bday));
    // The item leaves the window only when the pushed change arrives, hence the wait. The job
    // itself stays in the job list, now costed; it is just filtered out of the view.
    ASSERT_TRUE(WaitFor([&] { return !w->ItemOf(book, bday); }));
    ASSERT_TRUE(JobListHandler->GetJob(book, bday));
    EXPECT_TRUE(JobIsCosted(*JobListHandler->GetJob(book, bday)));

    // "Show All Jobs" lists it again with "*".
    w->ShowAllJobs->click();
    ASSERT_TRUE(w->ItemOf(book, bday));
    EXPECT_EQ(w->ItemOf(book, bday)->text(13), QStringLiteral("*"));
    // Back to uncosted jobs only. The next step relies on it, as a costed job is kept out only
    // while the filter is on.
    w->ShowAllJobs->click();

    // A job pushed for the first time already costed is not added.
    {
        pugi::xml_document doc;
        doc.load_string("<job book=\"777\" bday=\"1261212\" timea=\"121220260900\" timec=\"121220261000\" "
                        "bflags=\"o\"/>");
        TListJob costed(doc.document_element(), 0);
        // The event is called directly with a job made from XML, so no push and no wait are
        // needed. The "o" in bflags is what makes the job costed.
        TFCheckCompleted::CompletedCheckJobListEvent(0, w, 777, 1261212, &costed);
        EXPECT_FALSE(w->ItemOf(777, 1261212));
    }

    // A remote job cannot be modified.
    PrefNoModifyRemoteJobs = true;
    w->CompletedJobList->setCurrentItem(w->CompletedJobList->topLevelItem(0));
    TListJob *remote = w->SelectedJob();
    ASSERT_TRUE(remote);
    // Set on the listed job itself and put back to "0" below, so that the last step can treat the
    // job as a local one again.
    remote->remoteId = "R12";
    answers.clear();
    w->Button7Click();
    EXPECT_EQ(answers.texts(), QStringList{"Job booked by remote system. You can not modify this job.\rContact "
                                           "original booking company."});
    remote->remoteId = "0";

    // A refused mark shows the error box.
    answers.clear();
    // The answers are used in this order: Yes to the question, Ok to the error box that follows.
    answers.push(MsgResult::Yes);
    answers.push(MsgResult::Ok);
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><refuse module=\"despatch\" element=\"job\" command=\"mask\" "
                                   "reason=\"Locked\"/></qiv>"));
    // Accepts the times as they are, so that the click gets past the time window to the question
    // about marking.
    ScreenServices.onShowSetTime = [](TListJob *, TDateTime &, TDateTime &, bool) { return true; };
    w->Button8Click();
    EXPECT_EQ(answers.texts(),
              (QStringList{"Do you want to mark this job as checked?", "Failed to mark the job as checked\r\nLocked"}));
}

}  // namespace

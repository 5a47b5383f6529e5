// The driver list frame opened in the main window after a demo log-in,
// filled from the pushed lists, its three pages grabbed, and a job dropped
// on a driver allocated through the test server.
#include "Readability.h"
#include "MainWindowFixture.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"
#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "model/DriverJobs.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"

#include <QDropEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each driver button's caption shows whole where the button has room for it
// (the blanks after the number closed up if need be); where it has not, it
// is cut with "…" and its tool tip holds it whole. Bold captions (drivers
// under fatigue management) are the widest.
void ExpectButtonCaptionsWholeOrInToolTips(TFrameDriverList *f)
{
    int bold = 0, shown = 0;
    for (const auto &c : f->drivers) {
        TDriverButton *b = c->btn;
        if (!b || !b->isVisible())
            continue;
        ++shown;
        bold += b->bold ? 1 : 0;
        (void)b->grab();   // painted: its tool tip follows what it shows
        const QFontMetrics fm(b->CaptionFont());
        const int room = b->CaptionRect().width();
        const QStringList lines = b->ShownCaption().split(QLatin1Char('\n'));
        const QStringList whole = b->text().split(QRegularExpression(QStringLiteral("[\r\n]")));
        ASSERT_EQ(lines.size(), whole.size());
        for (int i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(whole[i].toStdString());
            EXPECT_LE(fm.horizontalAdvance(lines[i]), room) << lines[i].toStdString();
            if (lines[i].simplified() == whole[i].simplified())
                continue;
            EXPECT_TRUE(lines[i].endsWith(QChar(0x2026))) << lines[i].toStdString();
            EXPECT_TRUE(b->toolTip().split(QLatin1Char('\n')).contains(whole[i].simplified()))
                << b->toolTip().toStdString();
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(bold, 0) << "no bold caption to look at";
}

} // namespace

namespace {

TdriverDetails *button_driver(TFrameDriverList *f, int drno)
{
    for (const auto &c : f->drivers)
        if (c->drv && c->drv->drNumber == drno)
            return c->drv;
    return nullptr;
}

// Delivers a drag entering the widget at `at` and its drop there, as the
// windowing system does at the end of a drag: the drop goes to the widget
// that accepted the enter. Returns whether the drop was accepted.
bool DragAndDrop(QWidget *w, QPoint at, TDragDrop *data)
{
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

// The scroll box's resize after a layout lays the buttons out again from a
// queued call; grabs let it run first.
constexpr int kLayoutSettleMs = 100;

class DriverListFrameTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        // No question about the hours a driver has worked today: the demo
        // drivers' start times make it depend on the time of day the tests run.
        PrefCheckMinutesOnAllocation = 0;
        TFrameDriverList::Register();
        MyChannels.fill(false);
        for (int i = 0; i < 3; ++i)
            MyChannels[i] = true;
        MakeMainWindow();
    }
    TFrameDriverList *Frame()
    {
        for (QWidget *f : window->frameList)
            if (auto *d = qobject_cast<TFrameDriverList *>(f))
                return d;
        return nullptr;
    }
    // Shows the console and waits for its driver list frame to hold at least
    // `drivers` drivers; null when it does not come.
    TFrameDriverList *ShownFrame(size_t drivers)
    {
        window->resize(1300, 800);
        window->show();
        QCoreApplication::processEvents();
        // The whole job list too: the tests take the demo's last booking
        // number from it.
        if (!WaitForPushedLists() || !Frame())
            return nullptr;
        TFrameDriverList *f = Frame();
        if (!WaitFor([f, drivers] {
                f->RefreshDrivers();
                return f->drivers.size() >= drivers;
            }))
            return nullptr;
        return f;
    }
    // The highest booking number held now: jobs generated later come after it.
    static int LastBook()
    {
        int last = 0;
        for (const auto &r : JobListHandler->_activeJobList)
            last = std::max(last, r->book);
        return last;
    }
    // Has the test server make `count` unallocated jobs.
    bool GenerateUnallocated(int count, int seed)
    {
        return server->control(QStringLiteral("<generatejobs count=\"%1\" seed=\"%2\" unallocated=\"1\" "
                                              "preallocated=\"0\" allocated=\"0\" pickedup=\"0\" completed=\"0\"/>")
                                   .arg(count)
                                   .arg(seed));
    }
    // The shown drivers that are logged on, in the frame's order.
    static std::vector<int> LoggedOnDrivers(TFrameDriverList *f)
    {
        std::vector<int> shown;
        for (const auto &c : f->drivers)
            if (c->drv && c->drv->drloggedon != 4)
                shown.push_back(c->drv->drNumber);
        return shown;
    }
    // The frame's row of driver `drno`, -1 when it is not shown.
    static int RowOf(TFrameDriverList *f, int drno)
    {
        for (size_t i = 0; i < f->drivers.size(); ++i)
            if (f->drivers[i]->drv && f->drivers[i]->drv->drNumber == drno)
                return int(i);
        return -1;
    }
    // Where a mouse or a drop reaches the driver at `row` on a view (0 the
    // buttons, 1 the tiles, 2 the list): the widget and the point in it.
    static std::pair<QWidget *, QPoint> DriverSpot(TFrameDriverList *f, int view, int row)
    {
        if (view == 0)
            return {f->drivers[size_t(row)]->btn, QPoint(5, 5)};
        if (view == 1)
            return {f->DriverGrid->viewport(),
                    f->DriverGrid->visualRect(f->tileModel->index(row / f->tileModel->cols, row % f->tileModel->cols))
                        .center()};
        return {f->DriverList->viewport(), f->DriverList->visualRect(f->rowModel->index(row, 0)).center()};
    }
    // The command words out of `kinds` that the despatch requests from number
    // `before` on carried, in order, joined by commas.
    QString CommandsSince(int before, std::initializer_list<const char *> kinds)
    {
        QStringList sent;
        const auto reqs = server->requests(QStringLiteral("despatch"));
        for (int i = before; i < reqs.size(); ++i)
            for (const char *k : kinds)
                if (reqs[i].text.contains(QStringLiteral("command=\"%1\"").arg(QLatin1String(k))))
                    sent << QLatin1String(k);
        return sent.join(QLatin1Char(','));
    }
    int DespatchRequests() { return int(server->requests(QStringLiteral("despatch")).size()); }
};

} // namespace

TEST_F(DriverListFrameTest, FilledFromThePushedListsAndADropAllocates)
{
    TFrameDriverList *f = ShownFrame(1);
    ASSERT_TRUE(f);
    ASSERT_TRUE(WaitFor([] { return JobListHandler && !JobListHandler->_activeJobList.empty(); }));
    // one row per driver
    QSet<int> seen;
    for (const auto &c : f->drivers) {
        ASSERT_TRUE(c->drv);
        EXPECT_FALSE(seen.contains(c->drv->drNumber));
        seen.insert(c->drv->drNumber);
    }
    f->PageControl1->setCurrentIndex(0);
    f->RefreshDrivers();
    SaveGrab(f, "driverlist_grouped", kLayoutSettleMs);
    ExpectButtonCaptionsWholeOrInToolTips(f);
    ExpectReadable(f, QStringLiteral("driverlist_grouped"));
    f->PageControl1->setCurrentIndex(1);
    f->RefreshDrivers();
    f->LateJobCheckTimer();  // the lateness bars without waiting for the minute
    SaveGrab(f, "driverlist_detailed", kLayoutSettleMs);
    ExpectReadable(f, QStringLiteral("driverlist_detailed"));
    f->PageControl1->setCurrentIndex(2);
    f->RefreshDrivers();
    SaveGrab(f, "driverlist_list", kLayoutSettleMs);
    ExpectReadable(f, QStringLiteral("driverlist_list"));
    {
        // A driver selected: "Copy" and "Move" join "Message" in the heading,
        // and all three fit the frame's width with their drop-down marks.
        ASSERT_FALSE(f->drivers.empty());
        ASSERT_TRUE(f->DriverListSelectDriver(f->drivers.front()->drv->drNumber));
        ASSERT_TRUE(f->LMDButton2->isVisible());
        ASSERT_TRUE(f->LMDButton1->isVisible());
        QCoreApplication::processEvents();
        EXPECT_LE(f->Panel1->minimumSizeHint().width(), f->Panel1->width()) << "frame width " << f->width();
        EXPECT_LE(f->MessageAll->geometry().right(), f->Panel1->contentsRect().right());
        // The caption is not covered by Copy, Move and Message: whole where
        // they leave it room, else out of their way.
        const QLabel *caption = f->HeadingCaption;
        ASSERT_NE(caption, nullptr);
        if (caption->isVisible()) {
            EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text().trimmed()));
            EXPECT_LE(caption->geometry().right(), f->LMDButton2->geometry().left());
        }
        ExpectReadable(f, QStringLiteral("driverlist_selected"));
        f->DriverListSelectDriver(0);
    }
    {
        // A job that asks for a compliance code no driver holds: every light
        // shows the washed-out set, as plain in the dark theme as in Classic.
        const auto before = ShellServices.onCurrentCompliance;
        ShellServices.onCurrentCompliance = [] { return QList<int>{9999}; };
        f->RecursivebtnColourReset();
        f->RefreshDrivers();
        ExpectReadable(f, QStringLiteral("driverlist_list_compliance"));
        f->PageControl1->setCurrentIndex(0);
        f->RefreshDrivers();
        ExpectReadable(f, QStringLiteral("driverlist_grouped_compliance"));
        ShellServices.onCurrentCompliance = before;
        f->PageControl1->setCurrentIndex(2);
        f->RecursivebtnColourReset();
        f->RefreshDrivers();
    }
    {
        // every shown column: the list on its own, wide enough for all
        QTest::qWait(100);
        const QSize size = f->DriverList->size();
        int width = f->DriverList->verticalHeader()->width() + 30;
        for (int c = 0; c < f->DriverList->model()->columnCount(); ++c)
            width += f->DriverList->columnWidth(c);
        f->DriverList->resize(width, size.height());
        f->DriverList->grab().save(QStringLiteral(GRAB_DIR "/driverlist_list_columns.png"));
        f->DriverList->resize(size);
    }
    f->PageControl1->setCurrentIndex(0);
    f->RefreshDrivers();

    // an unallocated job dropped on a shown driver's button
    TListJob *job = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno == 0 && r->time_a == 0 && r->compliance.isEmpty()) {
            job = r.get();
            break;
        }
    ASSERT_TRUE(job);
    const int book = job->book, bday = job->bday;
    TDriverButton *button = nullptr;
    for (const auto &c : f->drivers)
        if (c->btn && c->drv->drloggedon != 4 && c->drv->drfinish == 0 && f->AllocatedOf(c->drv->drNumber) == 0 &&
            f->PreallocatedOf(c->drv->drNumber) == 0) {
            button = c->btn;
            break;
        }
    ASSERT_TRUE(button);
    const int target = button->Tag;
    const int iconBefore = f->GetImageIndexFromDriver(f->ShowPreallocJobs->isChecked(), *button_driver(f, target));
    SetMessageAnswerer([](const MessageRequest &) { return MsgResult::Yes; });
    auto *data = new TDragDrop;
    data->fromUnalloc = true;
    data->SetLj(job);
    const int before = DespatchRequests();
    EXPECT_TRUE(DragAndDrop(button, QPoint(5, 5), data));
    EXPECT_TRUE(DespatchBusy);   // held from the accepted drop
    ASSERT_TRUE(WaitFor([&] {
        TListJob *j = JobListHandler->GetJob(book, bday);
        return j && j->drno == target && j->time_a > 0;
    }));
    EXPECT_FALSE(DespatchBusy);
    EXPECT_EQ(CommandsSince(before, {"preallocate", "confirm"}), QStringLiteral("preallocate,confirm"));
    delete data;
    SetMessageAnswerer(nullptr);
    // the pushed job changes the driver's icon at the next refresh
    f->RefreshDrivers();
    const int row = RowOf(f, target);
    ASSERT_GE(row, 0);
    EXPECT_NE(f->drivers[size_t(row)]->imageIndex, iconBefore);
    EXPECT_EQ(f->drivers[size_t(row)]->imageIndex,
              f->GetImageIndexFromDriver(f->ShowPreallocJobs->isChecked(), *f->drivers[size_t(row)]->drv));
    SaveGrab(f, "driverlist_after_drop", kLayoutSettleMs);

    // a refused pre-allocation (the driver is banned from the customer and
    // the override is declined) sends no confirmation
    TListJob *other = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno == 0 && r->time_a == 0 && r->compliance.isEmpty() && !r->client.str().isEmpty()) {
            other = r.get();
            break;
        }
    ASSERT_TRUE(other);
    const int book2 = other->book, bday2 = other->bday;
    ASSERT_TRUE(server->control(QStringLiteral("<ban driver=\"%1\" customer=\"%2\"/>")
                                    .arg(target)
                                    .arg(other->client.str())));
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::No;
    auto *data2 = new TDragDrop;
    data2->fromUnalloc = true;
    data2->SetLj(other);
    const int before2 = DespatchRequests();
    EXPECT_TRUE(DragAndDrop(button, QPoint(5, 5), data2));
    ASSERT_TRUE(WaitFor([] { return !DespatchBusy; }));
    QTest::qWait(100);
    EXPECT_EQ(CommandsSince(before2, {"preallocate", "confirm"}), QStringLiteral("preallocate"));
    EXPECT_GE(answers.count(), 1);
    TListJob *still = JobListHandler->GetJob(book2, bday2);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->time_a, 0);
    delete data2;
}

// A job dropped on a driver whose registration has expired: the checks run
// after the pre-allocation, in their order (the driver's hours before his
// papers), and the refusal says what it leaves behind: the job stays
// pre-allocated to that driver, on the server as on the screen.
TEST_F(DriverListFrameTest, ARefusedDropSaysTheJobStaysPreallocated)
{
    TFrameDriverList *f = ShownFrame(4);
    ASSERT_TRUE(f);
    ASSERT_TRUE(PrefBlockDrvRegoExpOnAlloc) << "the demo settings refuse an expired registration";
    const int lastDemoBook = LastBook();
    ASSERT_TRUE(GenerateUnallocated(4, 11));
    TListJob *job = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book > lastDemoBook && r->drno == 0 && r->time_a == 0 && r->compliance.isEmpty()) {
                job = r.get();
                return true;
            }
        return false;
    }));
    const int book = job->book, bday = job->bday;
    // a shown, logged-on driver of the demo whose registration ran out
    const int today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt();
    f->PageControl1->setCurrentIndex(0);
    f->RefreshDrivers();
    TDriverButton *button = nullptr;
    TdriverDetails *driver = nullptr;
    for (const auto &c : f->drivers)
        if (c->btn && c->drv && c->drv->drloggedon != 4 && c->drv->drfinish == 0 && c->drv->drregoExp > 19000000
            && c->drv->drregoExp < today && f->PreallocatedOf(c->drv->drNumber) == 0) {
            button = c->btn;
            driver = c->drv;
            break;
        }
    ASSERT_TRUE(button) << "no shown driver of the demo with an expired registration";
    const int target = driver->drNumber;
    const QString despno = driver->GetDriverDisplayNumber();
    // the driver has worked past the hours the site asks about
    const int savedMinutes = PrefCheckMinutesOnAllocation;
    PrefCheckMinutesOnAllocation = 60;
    DriverStartTimes[size_t(target)] = Now() - 3.0 / 24;
    ASSERT_TRUE(server->control(QStringLiteral("<drhours drno=\"%1\" mins=\"0\" started=\"none\"/>").arg(target)));

    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    auto *data = new TDragDrop;
    data->fromUnalloc = true;
    data->SetLj(job);
    const int before = DespatchRequests();
    EXPECT_TRUE(DragAndDrop(button, QPoint(5, 5), data));
    ASSERT_TRUE(WaitFor([] { return !DespatchBusy; }));
    ASSERT_TRUE(WaitFor([&] {
        TListJob *j = JobListHandler->GetJob(book, bday);
        return j && j->drno == target;
    }));
    delete data;
    PrefCheckMinutesOnAllocation = savedMinutes;
    DriverStartTimes[size_t(target)] = 0;

    EXPECT_EQ(CommandsSince(before, {"preallocate", "confirm"}), QStringLiteral("preallocate"));
    // the hours question, then the refusal with what it leaves
    const QList<MessageRequest> said = answers.messages();
    int hours = -1, refusal = -1;
    for (int i = 0; i < said.size(); ++i) {
        if (said[i].text.contains(QStringLiteral("hours available")))
            hours = i;
        if (said[i].kind == MsgKind::Error)
            refusal = i;
    }
    ASSERT_GE(hours, 0) << "the hours question";
    ASSERT_GT(refusal, hours) << "the refusal comes after the hours question";
    const QString text = said[refusal].text;
    EXPECT_TRUE(text.contains(QStringLiteral("has expired on the"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\rJob %1 stays pre-allocated to driver %2.").arg(book).arg(despno)))
        << text.toStdString();
    // and it does: pre-allocated to the driver, not allocated
    TListJob *held = JobListHandler->GetJob(book, bday);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->drno, target);
    EXPECT_EQ(held->time_a, 0);
}

TEST_F(DriverListFrameTest, OptionsSavedOnCloseAndSortToggles)
{
    TFrameDriverList *f = ShownFrame(0);
    ASSERT_TRUE(f);
    // defaults: layout option "driverlist.showname" true in the demo layout
    EXPECT_TRUE(f->ShowName->isChecked());
    EXPECT_EQ(f->FontSize->value(), 8);
    EXPECT_EQ(f->detailRowHeight->value(), 19);
    // ten requests in a row arm the refresh timer once; when it fires it
    // runs one refresh and waits 2 s for the next
    f->refreshTimer->stop();
    f->refreshTimer->setInterval(500);
    const int runs = f->RefreshCount;
    for (int i = 0; i < 10; ++i) {
        f->RequestRefresh();
        EXPECT_TRUE(f->refreshTimer->isActive());
        EXPECT_EQ(f->refreshTimer->interval(), 500);
    }
    f->refreshTimerTimer();
    EXPECT_EQ(f->RefreshCount, runs + 1);
    EXPECT_FALSE(f->refreshTimer->isActive());
    EXPECT_EQ(f->refreshTimer->interval(), 2000);
    // sorting by the name heading twice reverses
    f->PageControl1->setCurrentIndex(2);
    f->RefreshDrivers();
    if (f->drivers.size() >= 2) {
        f->SelectSortColumn(1);
        EXPECT_EQ(f->dl_sortorder, 1);
        EXPECT_EQ(f->dl_reverseSort, 0);
        f->SelectSortColumn(1);
        EXPECT_EQ(f->dl_reverseSort, 1);
        f->SelectSortColumn(0);
        EXPECT_EQ(f->dl_sortorder, 0);
        EXPECT_EQ(f->dl_reverseSort, 0);
    }
    f->detailRowHeight->setValue(2);
    EXPECT_EQ(f->detailRowHeight->value(), 5);
    f->DriverList->setColumnWidth(1, 333);
    f->CloseDriverListFrame();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                                QStringLiteral("\\frmDriverList\\") + f->objectName(),
                            false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("driverdetailview")), 2);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("DLcol1")), 333);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("detailrowheight")), 5);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("detaileddrivers")));
    EXPECT_FALSE(f->LateJobCheck->isActive());
}

namespace {

enum class Source { Unalloc, Box, Other };

// One drop: where the job comes from, the job's drivers as the console holds
// them, the four settings, the dialogs' answers, and what goes to the server.
struct DropCase {
    const char *name;
    Source source;
    int jobDriver;   // 0 none, 1 the target, 2 another driver
    int secondDriver;  // 0 none, 2 another driver
    bool allocated;
    const char *bflags;
    bool confirmTimes, noSplitHub, moveOnDrag, advanced;
    bool setTimeAnswer;
    int splitAnswer;  // 0 cancel, 1 the target, 2 the job's own driver, 3 a third driver
    bool splitMove;
    int splitPerc;
    const char *commands;  // command words sent, in order
    const char *dialogs;   // dialogs opened, in order
};

} // namespace

TEST_F(DriverListFrameTest, DropDecisionsOnEachView)
{
    TFrameDriverList *f = ShownFrame(4);
    ASSERT_TRUE(f);
    // generated jobs (numbered after the demo's) without the demo's notes and codes
    const int lastDemoBook = LastBook();
    ASSERT_TRUE(GenerateUnallocated(60, 7));
    const int firstCount = int(JobListHandler->_activeJobList.size());
    ASSERT_TRUE(WaitFor([&] { return int(JobListHandler->_activeJobList.size()) >= firstCount + 50; }));

    // three shown, logged-on drivers: the target, another and a third
    const std::vector<int> shown = LoggedOnDrivers(f);
    ASSERT_GE(shown.size(), 3u);

    static const DropCase cases[] = {
        {"unallocated job", Source::Unalloc, 0, 0, false, "", false, false, false, false, true, 0, false, 0,
         "preallocate,confirm", ""},
        {"pre-allocated job confirmed to its own driver", Source::Unalloc, 2, 0, false, "", false, false, false,
         false, true, 0, false, 0, "confirm", ""},
        {"times asked and cancelled", Source::Unalloc, 0, 0, false, " T", true, false, false, false, false, 0, false,
         0, "preallocate", "settime"},
        {"times asked and given", Source::Unalloc, 0, 0, false, "XT", true, false, false, false, true, 0, false, 0,
         "preallocate,confirm", "settime"},
        {"a lower-case t asks nothing", Source::Unalloc, 0, 0, false, " t", true, false, false, false, false, 0,
         false, 0, "preallocate,confirm", ""},
        {"box job pre-allocated to another", Source::Box, 0, 2, false, "", false, false, false, false, true, 1, false,
         0, "", ""},
        {"box job on its own driver", Source::Box, 1, 0, false, "", false, false, false, false, true, 1, false, 0,
         "boxallocate", ""},
        {"box split cancelled", Source::Box, 2, 0, false, "", false, false, false, false, true, 0, false, 0, "",
         "split"},
        {"box split with a percent", Source::Box, 2, 0, false, "", false, false, false, false, true, 3, false, 40,
         "boxallocate", "split"},
        {"box without split dialogs", Source::Box, 2, 0, false, "", false, true, false, false, true, 0, false, 0,
         "boxallocate", ""},
        {"box through the advanced dialog", Source::Box, 2, 0, false, "", false, false, false, true, true, 1, false,
         0, "boxallocate", "advsplit"},
        {"moved at once", Source::Other, 2, 0, true, "", false, false, true, false, true, 0, false, 0, "move", ""},
        {"split job with the simple dialog", Source::Other, 2, 2, true, "", false, false, false, false, true, 1,
         false, 0, "", ""},
        {"split cancelled", Source::Other, 2, 0, true, "", false, false, false, false, true, 0, false, 0, "",
         "split"},
        {"split to the job's own driver", Source::Other, 2, 0, true, "", false, false, false, false, true, 2, false,
         0, "", "split"},
        {"moved through the dialog", Source::Other, 2, 0, true, "", false, false, false, false, true, 3, true, 0,
         "move", "split"},
        {"split through the dialog", Source::Other, 2, 0, true, "", false, false, false, false, true, 3, false, 30,
         "split", "split"},
        {"advanced split still sends the split", Source::Other, 2, 0, true, "", false, false, false, true, true, 1,
         false, 0, "split", "advsplit"},
    };

    QSet<int> used;
    auto freshJob = [&]() -> TListJob * {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book > lastDemoBook && r->drno == 0 && r->time_a == 0 && r->compliance.isEmpty()
                && !used.contains(r->book)) {
                used.insert(r->book);
                return r.get();
            }
        return nullptr;
    };
    const bool savedTimes = PrefConfirmTimesOnAlloc, savedHub = PrefNoSplitHub, savedMove = PrefMoveOnAllocateDrag,
               savedAdvanced = AdvancedSplit, savedRego = PrefBlockDrvRegoExpOnAlloc,
               savedLicence = PrefBlockDrvLicExpOnAlloc;
    // the demo's drivers with expired papers are refused elsewhere; here
    // every driver may take work
    PrefBlockDrvRegoExpOnAlloc = false;
    PrefBlockDrvLicExpOnAlloc = false;
    for (int view = 0; view < 3; ++view) {
        f->PageControl1->setCurrentIndex(view);
        for (const DropCase &c : cases) {
            SCOPED_TRACE(testing::Message() << "view " << view << ": " << c.name);
            f->RefreshDrivers();
            QCoreApplication::processEvents();
            // from the end of the list: the first shown driver is banned from a
            // customer by the test before
            const size_t n = shown.size();
            const int target = shown[n - 1], another = shown[n - 2], third = shown[n - 3];
            TListJob *job = freshJob();
            ASSERT_TRUE(job);
            const int book = job->book, bday = job->bday;
            const int own = c.jobDriver == 1 ? target : c.jobDriver == 2 ? another : 0;
            // what the server holds: the booking flags and, for a job from
            // the unallocated list, its pre-allocation
            if (*c.bflags) {
                ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" bflags=\"%3\"/>")
                                                .arg(book)
                                                .arg(bday)
                                                .arg(QLatin1String(c.bflags))));
                ASSERT_TRUE(WaitFor([&] {
                    TListJob *j = JobListHandler->GetJob(book, bday);
                    return j && j->bflags.str().trimmed() == QLatin1String(c.bflags).trimmed();
                }));
            }
            if (c.source == Source::Unalloc && own) {
                ScriptedMessageAnswerer yes;
                yes.fallback = MsgResult::Yes;
                ASSERT_TRUE(DCPreallocate(own, JobListHandler->GetJob(book, bday)))
                    << yes.texts().join(QLatin1Char('|')).toStdString();
                ASSERT_TRUE(WaitFor([&] {
                    TListJob *j = JobListHandler->GetJob(book, bday);
                    return j && j->drno == own;
                }));
            }
            job = JobListHandler->GetJob(book, bday);
            ASSERT_TRUE(job);
            job->drno = own;
            job->drno2 = c.secondDriver ? third : 0;
            job->despno2 = c.secondDriver ? QString::number(third) : QString();
            job->time_a = c.allocated ? ServerNow() : 0;
            PrefConfirmTimesOnAlloc = c.confirmTimes;
            PrefNoSplitHub = c.noSplitHub;
            PrefMoveOnAllocateDrag = c.moveOnDrag;
            AdvancedSplit = c.advanced;

            QStringList dialogs;
            bool busyInDialogs = true;
            ScreenServices.onShowSetTime = [&](TListJob *j, TDateTime &, TDateTime &, bool flag) {
                dialogs << QStringLiteral("settime");
                busyInDialogs = busyInDialogs && DespatchBusy && j && j->book == book && !flag;
                return c.setTimeAnswer;
            };
            auto split = [&](const char *kind, TListJob *j, int &perc, bool &move, int drno) {
                dialogs << QLatin1String(kind);
                busyInDialogs = busyInDialogs && DespatchBusy && j && j->book == book && drno == target;
                perc = c.splitPerc;
                move = c.splitMove;
                return c.splitAnswer == 1 ? target : c.splitAnswer == 2 ? own : c.splitAnswer == 3 ? third : 0;
            };
            ScreenServices.onSplitJobDialog = [&](QPoint, TListJob *j, int &perc, bool &move, const QString &,
                                                  int drno) { return split("split", j, perc, move, drno); };
            ScreenServices.onAdvancedSplitDialog = [&](QPoint, TListJob *j, int &perc, bool &move, const QString &,
                                                       int drno) { return split("advsplit", j, perc, move, drno); };
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;

            auto *data = new TDragDrop;
            data->fromUnalloc = c.source == Source::Unalloc;
            data->fromBox = c.source == Source::Box;
            data->fromAlloc = c.source == Source::Other;
            data->SetLj(job);
            const int row = RowOf(f, target);
            ASSERT_GE(row, 0);
            const auto [on, at] = DriverSpot(f, view, row);
            ASSERT_TRUE(on);
            const int before = DespatchRequests();
            EXPECT_TRUE(DragAndDrop(on, at, data));
            ASSERT_TRUE(WaitFor([] { return !DespatchBusy; }));
            QTest::qWait(30);
            const auto reqs = server->requests(QStringLiteral("despatch"));
            EXPECT_EQ(CommandsSince(before, {"preallocate", "confirm", "boxallocate", "move", "split"}),
                      QLatin1String(c.commands))
                << answers.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialogs.join(QLatin1Char(',')), QLatin1String(c.dialogs));
            EXPECT_TRUE(busyInDialogs);
            EXPECT_FALSE(DespatchBusy);
            if (c.source == Source::Box && c.secondDriver) {
                ASSERT_EQ(answers.count(), 1);
                EXPECT_EQ(answers.last().text,
                          QStringLiteral("Job is preallocated to driver %1, \rif you want to allocate it to this "
                                         "driver deallocate it first")
                              .arg(third));
            }
            if (!strcmp(c.commands, "boxallocate") && c.splitPerc > 0) {
                EXPECT_TRUE(reqs.last().text.contains(QStringLiteral("dperc=\"%1\"").arg(c.splitPerc)));
            }
            if (!strcmp(c.commands, "boxallocate") || !strcmp(c.commands, "move") || !strcmp(c.commands, "split")) {
                // the box allocation keeps the target; the move or split goes to the dialog's driver
                const int to = c.source == Source::Box || c.splitAnswer == 0 || c.splitAnswer == 1 ? target : third;
                EXPECT_TRUE(reqs.last().text.contains(QStringLiteral("\"%1\"").arg(to))) << reqs.last().text.toStdString();
            }
            delete data;
        }
    }
    PrefConfirmTimesOnAlloc = savedTimes;
    PrefNoSplitHub = savedHub;
    PrefMoveOnAllocateDrag = savedMove;
    AdvancedSplit = savedAdvanced;
    PrefBlockDrvRegoExpOnAlloc = savedRego;
    PrefBlockDrvLicExpOnAlloc = savedLicence;
    ScreenServices.clear();
}

TEST_F(DriverListFrameTest, JobDeletedWhilePreallocatingIsNotConfirmed)
{
    TFrameDriverList *f = ShownFrame(1);
    ASSERT_TRUE(f);
    f->PageControl1->setCurrentIndex(0);
    f->RefreshDrivers();
    TDriverButton *button = nullptr;
    for (auto it = f->drivers.rbegin(); it != f->drivers.rend(); ++it)
        if ((*it)->btn && (*it)->drv->drloggedon != 4) {
            button = (*it)->btn;
            break;
        }
    ASSERT_TRUE(button);
    const int lastDemoBook = LastBook();
    ASSERT_TRUE(GenerateUnallocated(3, 11));
    TListJob *job = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->book > lastDemoBook && r->drno == 0 && r->compliance.isEmpty())
                job = r.get();
        return job != nullptr;
    }));
    const int book = job->book, bday = job->bday;
    bool busyPrefs[2] = {PrefBlockDrvRegoExpOnAlloc, PrefBlockDrvLicExpOnAlloc};
    PrefBlockDrvRegoExpOnAlloc = PrefBlockDrvLicExpOnAlloc = false;
    // the drop's first request (the job's notes, before the pre-allocation)
    // is answered a second late; meanwhile the job is deleted and the push
    // removes its row
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>")));
    bool deleted = false;
    const int before = DespatchRequests();
    StepWhen meanwhile([&] { return DespatchRequests() > before; }, [&] {
        deleted = server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(bday));
    });
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    auto *data = new TDragDrop;
    data->fromUnalloc = true;
    data->SetLj(job);
    EXPECT_TRUE(DragAndDrop(button, QPoint(5, 5), data));
    ASSERT_TRUE(WaitFor([] { return !DespatchBusy; }));
    QTest::qWait(100);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(JobListHandler->GetJob(book, bday), nullptr);
    EXPECT_EQ(CommandsSince(before, {"preallocate", "confirm"}), QStringLiteral("preallocate"));
    delete data;
    PrefBlockDrvRegoExpOnAlloc = busyPrefs[0];
    PrefBlockDrvLicExpOnAlloc = busyPrefs[1];
}

TEST_F(DriverListFrameTest, RightClickAllocatesTheSelectedJobOnEachView)
{
    TFrameDriverList *f = ShownFrame(4);
    ASSERT_TRUE(f);
    const int lastDemoBook = LastBook();
    ASSERT_TRUE(GenerateUnallocated(40, 5));
    ASSERT_TRUE(WaitFor([&] {
        int n = 0;
        for (const auto &r : JobListHandler->_activeJobList)
            n += r->book > lastDemoBook;
        return n >= 40;
    }));
    const std::vector<int> shown = LoggedOnDrivers(f);
    ASSERT_GE(shown.size(), 3u);
    const size_t n = shown.size();
    const int target = shown[n - 1], another = shown[n - 2], third = shown[n - 3];

    struct Case {
        const char *name;
        int jobDriver;  // 0 none, 1 the target, 2 another
        bool allocated, disabled, noSplit;
        int splitAnswer;  // 0 cancel, 3 the third driver
        bool move;
        const char *commands, *dialogs;
    };
    static const Case cases[] = {
        {"unallocated: pre-allocated and confirmed", 0, false, false, false, 0, false, "preallocate,confirm", ""},
        {"right-click allocation switched off", 0, false, true, false, 0, false, "", ""},
        {"pre-allocated to the target: confirmed", 1, false, false, false, 0, false, "confirm", ""},
        {"pre-allocated to another: nothing", 2, false, false, false, 0, false, "", ""},
        {"allocated: split with no percent", 2, true, false, false, 3, false, "split", "split"},
        {"allocated: moved", 2, true, false, false, 3, true, "move", "split"},
        {"allocated: dialog cancelled", 2, true, false, false, 0, false, "", "split"},
        {"allocated, split by right click off: nothing", 2, true, false, true, 3, false, "", ""},
    };
    QSet<int> used;
    int selBook = 0, selDay = 0;
    const auto previous = ShellServices.onSelectedJob;
    ShellServices.onSelectedJob = [&](int &book, int &bday) {
        book = selBook;
        bday = selDay;
        return true;
    };
    const bool savedRego = PrefBlockDrvRegoExpOnAlloc, savedLicence = PrefBlockDrvLicExpOnAlloc;
    PrefBlockDrvRegoExpOnAlloc = PrefBlockDrvLicExpOnAlloc = false;
    for (int view = 0; view < 3; ++view) {
        f->PageControl1->setCurrentIndex(view);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "view " << view << ": " << c.name);
            f->RefreshDrivers();
            QCoreApplication::processEvents();
            TListJob *job = nullptr;
            for (const auto &r : JobListHandler->_activeJobList)
                if (r->book > lastDemoBook && r->drno == 0 && r->time_a == 0 && r->compliance.isEmpty()
                    && !used.contains(r->book)) {
                    job = r.get();
                    break;
                }
            ASSERT_TRUE(job);
            used.insert(job->book);
            selBook = job->book;
            selDay = job->bday;
            const int own = c.jobDriver == 1 ? target : c.jobDriver == 2 ? another : 0;
            if (own) {
                ScriptedMessageAnswerer yes;
                yes.fallback = MsgResult::Yes;
                ASSERT_TRUE(DCPreallocate(own, job));
                ASSERT_TRUE(WaitFor([&] {
                    TListJob *j = JobListHandler->GetJob(selBook, selDay);
                    return j && j->drno == own;
                }));
                job = JobListHandler->GetJob(selBook, selDay);
                if (c.allocated)
                    job->time_a = ServerNow();
            }
            PrefDisableRightClickAllocate = c.disabled;
            PrefNoSplitRightClick = c.noSplit;
            QStringList dialogs;
            int percentSeen = -1;
            ScreenServices.onSplitJobDialog = [&](QPoint, TListJob *, int &perc, bool &move, const QString &, int) {
                dialogs << QStringLiteral("split");
                percentSeen = perc;
                move = c.move;
                return c.splitAnswer == 3 ? third : 0;
            };
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            const int row = RowOf(f, target);
            ASSERT_GE(row, 0);
            const auto [on, at] = DriverSpot(f, view, row);
            const int before = DespatchRequests();
            QTest::mouseClick(on, Qt::RightButton, Qt::NoModifier, at);
            ASSERT_TRUE(WaitFor([] { return !DespatchBusy; }));
            QTest::qWait(30);
            const auto reqs = server->requests(QStringLiteral("despatch"));
            EXPECT_EQ(CommandsSince(before, {"preallocate", "confirm", "move", "split"}), QLatin1String(c.commands))
                << answers.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialogs.join(QLatin1Char(',')), QLatin1String(c.dialogs));
            if (!dialogs.isEmpty()) {
                EXPECT_EQ(percentSeen, 0);  // the percent starts at 0
            }
            if (!strcmp(c.commands, "split")) {
                EXPECT_FALSE(reqs.last().text.contains(QStringLiteral("dperc")));
            }
        }
    }
    PrefDisableRightClickAllocate = false;
    PrefNoSplitRightClick = false;

    // Shift with a selected job offers it to the driver and selects nobody;
    // a plain click selects the driver
    QList<int> selectedDrivers;
    const auto previousSelect = ShellServices.onSelectDriver;
    ShellServices.onSelectDriver = [&](int drno) { selectedDrivers << drno; };
    for (int view = 0; view < 3; ++view) {
        SCOPED_TRACE(testing::Message() << "shift, view " << view);
        f->PageControl1->setCurrentIndex(view);
        f->RefreshDrivers();
        QCoreApplication::processEvents();
        const int row = RowOf(f, target);
        ASSERT_GE(row, 0);
        const auto [on, at] = DriverSpot(f, view, row);
        selectedDrivers.clear();
        f->dblClickDrTime = 0;
        const int before = DespatchRequests();
        QTest::mouseClick(on, Qt::LeftButton, Qt::ShiftModifier, at);
        ASSERT_TRUE(WaitFor([] { return !DespatchBusy; }));
        QTest::qWait(30);
        const auto reqs = server->requests(QStringLiteral("despatch"));
        int recommends = 0;
        for (int i = before; i < reqs.size(); ++i)
            recommends += reqs[i].text.contains(QStringLiteral("<recommend"));
        EXPECT_EQ(recommends, 1);
        EXPECT_TRUE(selectedDrivers.isEmpty());
        f->dblClickDrTime = 0;  // not a double click
        QTest::mouseClick(on, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        EXPECT_TRUE(selectedDrivers.contains(target));
    }
    ShellServices.onSelectDriver = previousSelect;
    PrefBlockDrvRegoExpOnAlloc = savedRego;
    PrefBlockDrvLicExpOnAlloc = savedLicence;
    ShellServices.onSelectedJob = previous;
    ScreenServices.clear();
}

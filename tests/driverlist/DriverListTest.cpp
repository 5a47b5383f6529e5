// The driver list frame: the pure pieces (metrics, icons, captions, bars,
// catalogue, sorting) and the frame opened in the main window after a demo
// log-in, filled from the pushed lists, its three pages grabbed, and a job
// dropped on a driver allocated through the test server.
#include "Readability.h"
#include "MainWindowFixture.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "platform/Clock.h"
#include "TempRegistry.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"
#include "commands/DespatchCommands.h"
#include "model/DriverJobs.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include "platform/Registry.h"
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QHeaderView>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TdriverDetails Driver(int no, const QString &despno, const QString &name = QString())
{
    TdriverDetails d;
    d.drNumber = no;
    d.drno = QString::number(no);
    d.despno = despno;
    d.despnono = despno.toInt();
    d.drname = name;
    return d;
}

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

// The heading's caption, as the Copy, Move and Message buttons leave it room:
// whole and placed by its blanks, whole without them, or cut with an
// ellipsis; never a clipped end of it ("t", "r List").
TEST(DriverListPure, HeadingCaptionShowsWholeOrCutWithAnEllipsis)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const QString caption = QStringLiteral("               Driver List");
    const QString words = QStringLiteral("Driver List");
    const int all = fm.horizontalAdvance(caption), bare = fm.horizontalAdvance(words);
    const struct {
        const char *what;
        int width;
        QString shown;
    } cases[] = {
        {"room for all", all, caption},
        {"room for the words", bare, words},
        {"less", bare - 1, fm.elidedText(words, Qt::ElideRight, bare - 1)},
        {"a sliver", fm.horizontalAdvance(QStringLiteral("D\u2026")) + 1,
         fm.elidedText(words, Qt::ElideRight, fm.horizontalAdvance(QStringLiteral("D\u2026")) + 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = TPanelCaption::Shown(caption, fm, c.width);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(fm.horizontalAdvance(shown), c.width);
        if (shown.trimmed() != words)
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.isEmpty()) << shown.toStdString();
        EXPECT_TRUE(words.startsWith(shown.trimmed().chopped(shown.endsWith(QChar(0x2026)) ? 1 : 0)))
            << "the caption's start, not its end: " << shown.toStdString();
    }
}

TEST(DriverListPure, ButtonMetrics)
{
    struct Row { int size; bool name, suburb; int w, h; };
    for (const Row &r : {Row{8, false, false, 68, 25}, Row{8, true, false, 150, 25}, Row{8, true, true, 150, 30},
                         Row{12, false, false, 102, 37}}) {
        const TButtonMetrics m = ButtonMetrics(r.size, r.name, r.suburb);
        EXPECT_EQ(m.width, r.w) << r.size;
        EXPECT_EQ(m.height, r.h) << r.size;
    }
}

// A caption in its button's room: whole where it fits (the padding at a
// line's end takes none), its padding closed up where only that fits, else
// cut with "…" (and said cut).
TEST(DriverListPure, ButtonCaptionFitsItsRoom)
{
    const QFontMetrics fm(QApplication::font());
    const QString padded = QStringLiteral("25    Charlotte Baker");
    const QString closed = QStringLiteral("25 Charlotte Baker");
    const int all = fm.horizontalAdvance(padded), bare = fm.horizontalAdvance(closed);
    ASSERT_LT(bare, all);
    const struct {
        const char *what;
        QString caption;
        int room;
        QString shown;
        bool cut;
    } cases[] = {
        {"room for it all", padded, all, padded, false},
        {"trailing padding takes no room", QStringLiteral("4     Ethan Lee      "),
         fm.horizontalAdvance(QStringLiteral("4     Ethan Lee")), QStringLiteral("4     Ethan Lee"), false},
        {"padding closed up", padded, bare, closed, false},
        {"cut", padded, bare - 10, fm.elidedText(closed, Qt::ElideRight, bare - 10), true},
        {"second line alone cut", padded + QStringLiteral("\rDandenong South Industrial Estate"), all,
         padded + QStringLiteral("\n")
             + fm.elidedText(QStringLiteral("Dandenong South Industrial Estate"), Qt::ElideRight, all),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool cut = !c.cut;
        const QString shown = FittedButtonCaption(c.caption, fm, c.room, &cut);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(cut, c.cut);
        for (const QString &line : shown.split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), c.room);
    }
}

TEST(DriverListPure, GroupedLayoutTwoPerLine)
{
    const auto items = GroupedLayout({QString(), QString(), QString()}, true, ButtonMetrics(8, false, false), false,
                                     false, 200, 14);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].rect.topLeft(), QPoint(24, 16));
    EXPECT_EQ(items[1].rect.topLeft(), QPoint(94, 16));
    EXPECT_EQ(items[2].rect.topLeft(), QPoint(24, 44));
    const auto grouped = GroupedLayout({QString(), QStringLiteral("VAN")}, false, ButtonMetrics(8, false, false),
                                       false, false, 600, 14);
    ASSERT_EQ(grouped.size(), 4);
    EXPECT_EQ(grouped[0].heading, QStringLiteral("Unknown Vehicle Type"));
    EXPECT_EQ(grouped[2].heading, QStringLiteral("VAN"));
    EXPECT_GT(grouped[3].rect.top(), grouped[1].rect.top());
}

TEST(DriverListPure, Icons)
{
    struct Row { bool two; int loggedon, jobs, pre, alloc; bool shift; int want; };
    for (const Row &r : {Row{true, 4, 0, 0, 0, false, 0}, Row{true, 2, 0, 0, 1, false, 5}, Row{true, 2, 0, 1, 1, false, 6},
                         Row{true, 2, 0, 1, 0, false, 7}, Row{true, 4, 0, 0, 0, true, 8}, Row{true, 2, 0, 0, 1, true, 13},
                         Row{false, -1, 0, 0, 0, false, 0}, Row{false, 6, 0, 0, 0, false, 1}, Row{false, 4, 0, 0, 0, false, 4},
                         Row{false, 0, 0, 0, 0, false, 5}, Row{false, 0, 1, 0, 0, false, 3}}) {
        TdriverDetails d = Driver(1, QStringLiteral("1"));
        d.drloggedon = r.loggedon;
        d.drJobs = r.jobs;
        EXPECT_EQ(DriverImageIndex(r.two, d, r.pre, r.alloc, r.shift), r.want) << r.loggedon << " " << r.want;
    }
}

TEST(DriverListPure, Captions)
{
    TdriverDetails d = Driver(30, QStringLiteral("30"), QStringLiteral("Jonathan Fitzgerald-Smith"));
    TCaptionOptions o;
    o.showName = true;
    o.showSuburb = true;
    EXPECT_EQ(DriverButtonCaption(&d, o), QStringLiteral("30    Jonathan Fitzge\r-"));
    o.showGPSSuburb = true;
    d.drfromsub = QStringLiteral("Richmond");
    EXPECT_EQ(DriverButtonCaption(&d, o), QStringLiteral("30    Jonathan Fitzge\rRichmond"));
    o.showName = false;
    EXPECT_EQ(DriverButtonCaption(&d, o), QStringLiteral("30\rRichm"));
    EXPECT_EQ(DriverButtonCaption(nullptr, o), QString());
}

TEST(DriverListPure, LatenessBars)
{
    const QRect cell(0, 0, 100, 40);
    TdriverDetails d = Driver(1, QStringLiteral("1"));
    d.drJobs = 10;
    d.drlatep = 5;
    const QRect left = LatePickupsBar(d, 0, cell);
    // span 2..48 = 46, half = 23, ending at 48
    EXPECT_EQ(left.width(), 23);
    EXPECT_EQ(left.right() + 1, 48);
    EXPECT_EQ(left.height(), 2);
    EXPECT_EQ(left.top(), 34);
    TdriverDetails e = Driver(2, QStringLiteral("2"));
    e.drJobs = 1;
    e.drlatedrop = 1;
    const QRect right = LateDropsBar(e, 0, cell);
    // span 52..100 = 48, a quarter = 12, less 2
    EXPECT_EQ(right.left(), 52);
    EXPECT_EQ(right.width(), 10);
    EXPECT_TRUE(LatePickupsBar(e, 0, cell).isEmpty());
}

TEST(DriverListPure, CatalogueAndActiveColumns)
{
    const auto c = DriverListCatalogue(false, true);
    ASSERT_EQ(c.size(), 15);
    EXPECT_EQ(c[14].id, -1);
    EXPECT_EQ(c[8].name, QStringLiteral("Earnings Today"));
    const auto a = ActiveColumns(DriverListCatalogue(false, false));
    QStringList names;
    for (const auto &x : a)
        if (x.id >= 0)
            names << x.caption;
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("Driver,Name,Vehicle,Suburb,Prev Hours,Prev Charge,Prev Pay"));
}

TEST(DriverListPure, SortingWithTiesAndReverse)
{
    TdriverDetails a = Driver(5, QStringLiteral("5"), QStringLiteral("bob"));
    TdriverDetails b = Driver(3, QStringLiteral("3"), QStringLiteral("Bob"));
    TdriverDetails c = Driver(9, QStringLiteral("9"), QStringLiteral("alice"));
    const TListCounters z;
    EXPECT_LT(CompareForSort(1, &c, &a, z, z), 0);
    EXPECT_LT(CompareForSort(1, &b, &a, z, z), 0);  // same name: driver number
    EXPECT_GT(CompareForSort(0, &a, &b, z, z), 0);
    EXPECT_GT(CompareForSort(1, nullptr, &a, z, z), 0);
    EXPECT_EQ(SortIdOfColumn(7), -1);
    EXPECT_EQ(SortIdOfColumn(15), 15);
    TListCounters one;
    one.allocated = 1;
    EXPECT_LT(CompareForSort(4, &a, &b, z, one), 0);
    // default order: a despnono of 0 compares the texts
    TdriverDetails t10 = Driver(10, QStringLiteral("10"));
    TdriverDetails t7 = Driver(7, QStringLiteral("A7"));
    EXPECT_LT(CompareDefault(t10, t7), 0);
}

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

// ---- a frame of its own over a few local drivers and jobs ----

namespace {

// Every site setting back to its default.
void DefaultPreferences()
{
    pugi::xml_document doc;
    ReadPreferencesElement(doc.append_child("qiv"), 0, 0, 0);
}

QString Stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyyyyHHmmss"));
}

// Drivers 12, 15 and 20 in zones 1, 2 and 3 of two channels (12 also in
// zone 2, 15 and 20 without despatch numbers), a fixed local clock at 10:00
// on 12 December 2026, the server clock with it.
class DriverListLocal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DefaultPreferences();
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        NewDriverListHandler();
        ZoneNameList.clear();
        for (int i = 0; i < 4; ++i)
            ZoneNameList.add(QStringLiteral("Zone %1").arg(i), std::make_shared<TAreaZone>());
        PrefDespatchChannel.clear();
        auto north = std::make_shared<TRadioChannel>();
        north->drzones = {false, true, true};
        auto south = std::make_shared<TRadioChannel>();
        south->drzones = {false, false, false, true};
        PrefDespatchChannel.add(QStringLiteral("North"), north);
        PrefDespatchChannel.add(QStringLiteral("South"), south);
        MyChannels.fill(false);
        MyChannels[0] = MyChannels[1] = true;
        AddDriver(12, QStringLiteral("12"), {1, 2});
        AddDriver(15, QString(), {2});
        AddDriver(20, QString(), {3});
        ScreenServices.clear();
        frame = std::make_unique<TFrameDriverList>(nullptr);
        frame->resize(800, 600);
    }
    void TearDown() override
    {
        frame.reset();
        ScreenServices.clear();
        JobListHandler = nullptr;
        jobs.reset();
        NewDriverListHandler();
        PrefDespatchChannel.clear();
        ZoneNameList.clear();
        MyChannels.fill(false);
        clock.reset();
        DefaultPreferences();
    }
    void AddDriver(int no, const QString &despno, std::initializer_list<int> zones)
    {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = no;
        d->drno = QString::number(no);
        d->despno = despno;
        d->despnono = despno.toInt();
        d->drname = QStringLiteral("Driver %1").arg(no);
        d->drloggedon = 2;
        TdriverDetails *raw = d.get();
        DriverListHandler->AddDriver(std::move(d));
        for (int z : zones)
            DriverListHandler->channels[size_t(z)].insert(QStringLiteral("%1").arg(no, 4, 10, QLatin1Char('0')), raw);
    }
    void Push(const QString &attrs)
    {
        pugi::xml_document doc;
        const QString text = QStringLiteral("<item><job bday=\"%1\" %2/></item>").arg(DayNumber(Today())).arg(attrs);
        ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
        jobs->JobListPushHandler(0, doc.document_element());
    }
    TdriverDetails *D(int no) { return DriverListHandler->GetDriverDetails(no); }
    QList<int> Shown() const
    {
        QList<int> out;
        for (const auto &c : frame->drivers)
            out << (c->drv ? c->drv->drNumber : 0);
        return out;
    }

    std::unique_ptr<ScopedLocalClock> clock;
    std::unique_ptr<TJobListHandler> jobs;
    std::unique_ptr<TFrameDriverList> frame;
};

} // namespace

TEST_F(DriverListLocal, ShownSetFiltersAndSelection)
{
    frame->PageControl1->setCurrentIndex(2);
    frame->RefreshDrivers();
    // 12 is in two worked zones and shown once; 15 and 20 share an empty
    // despatch number and are both shown
    QList<int> shown = Shown();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QList<int>{12, 15, 20}));
    auto rowOf = [&](int no) { return int(Shown().indexOf(no)); };

    // "Logged on Drivers Only" drops a logged-off driver; his selection goes
    frame->selected = rowOf(15);
    D(15)->drloggedon = 4;
    frame->LoggedOnDriversOnly->setChecked(true);
    frame->RefreshDrivers();
    EXPECT_EQ(rowOf(15), -1);
    EXPECT_EQ(frame->selected, -1);
    EXPECT_FALSE(frame->LMDButton2->isVisible() || frame->LMDButton1->isVisible());
    frame->LoggedOnDriversOnly->setChecked(false);
    frame->RefreshDrivers();
    EXPECT_EQ(Shown().size(), 3);

    // a driver without a start goes with PrefDriverOnlyValidStart; the
    // selection stays on its driver while the rows move up
    PrefDriverOnlyValidStart = true;
    D(12)->drstart = 0;
    D(15)->drstart = ServerNow();
    D(20)->drstart = ServerNow();
    frame->selected = rowOf(20);
    frame->RefreshDrivers();
    EXPECT_EQ(rowOf(12), -1);
    ASSERT_GE(rowOf(20), 0);
    EXPECT_EQ(frame->selected, rowOf(20));

    // a channel no longer worked drops its zone's driver
    PrefDriverOnlyValidStart = false;
    MyChannels[1] = false;
    frame->RefreshDrivers();
    shown = Shown();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QList<int>{12, 15}));
    EXPECT_EQ(frame->selected, -1);
}

TEST_F(DriverListLocal, DoubleClickWithinTwoWholeSeconds)
{
    frame->PageControl1->setCurrentIndex(0);
    frame->show();
    frame->RefreshDrivers();
    ASSERT_FALSE(frame->drivers.empty());
    TDriverButton *b = frame->drivers[0]->btn;
    ASSERT_TRUE(b);
    QList<int> details;
    ScreenServices.onShowDriverDetails = [&](int drno) { details << drno; };
    struct Case { int ms; int opened; };
    for (const Case &c : {Case{1900, 1}, Case{2000, 0}, Case{0, 1}}) {
        details.clear();
        frame->dblClickDrno.clear();
        frame->dblClickDrTime = 0;
        clock.reset();
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        frame->SelectDriverBtnClick(b, false);
        clock.reset();
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)).addMSecs(c.ms));
        frame->SelectDriverBtnClick(b, false);
        EXPECT_EQ(details.size(), c.opened) << c.ms;
        if (c.opened) {
            EXPECT_EQ(details.value(0), b->Tag);
            EXPECT_EQ(frame->dblClickDrTime, 0);
        }
    }
    EXPECT_EQ(frame->selectedDr, b->Tag);
}

TEST_F(DriverListLocal, LateJobCheckCounts)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 0));
    PrefAllowMultiDriver = true;
    PrefLatePUDefault = 15;
    // pre-allocated to 12 with 15 as an extra driver: pre-allocation counts only
    Push(QStringLiteral("book=\"1\" driver=\"12\" mdrno1=\"15\" ready=\"%1\" timesup=\"10\"").arg(Stamp(now.addSecs(-7200))));
    // allocated to 15 with 20 extra: 20 counts a multi-driver job; the
    // deadline passed: a late drop; the pick-up is 30 minutes late
    Push(QStringLiteral("book=\"2\" driver=\"15\" mdrno1=\"20\" timea=\"%1\" ready=\"%2\" timesup=\"20\"")
             .arg(Stamp(now.addSecs(-3600)), Stamp(now.addSecs(-1800))));
    // allocated to 20, deadline 55 of 60 minutes away: late-ish; not yet due
    Push(QStringLiteral("book=\"3\" driver=\"20\" timea=\"%1\" ready=\"%2\" timesup=\"60\" delay=\"-5\"")
             .arg(Stamp(now.addSecs(-600)), Stamp(now.addSecs(-300))));
    // tomorrow's job for 12, picked up already
    Push(QStringLiteral("book=\"4\" bday=\"%3\" driver=\"12\" timea=\"%1\" ready=\"%2\" timep=\"%1\" timesup=\"30\"")
             .arg(Stamp(now.addDays(1).addSecs(-600)), Stamp(now.addDays(1)))
             .arg(DayNumber(Today()) + 1));
    struct Counts { int latep, latedrop, lateish, prealloc, multi; };
    auto counts = [&](int no) {
        const TdriverDetails *d = D(no);
        return Counts{d->drlatep, d->drlatedrop, d->drlateishp, d->drPreAlloc, d->drMulti};
    };
    auto same = [](Counts a, Counts b) {
        return a.latep == b.latep && a.latedrop == b.latedrop && a.lateish == b.lateish && a.prealloc == b.prealloc &&
               a.multi == b.multi;
    };
    D(12)->drlateishdrop = 7;
    frame->LateJobCheckTimer();
    // 12's picked-up job of tomorrow is far from its deadline: the 80 % rule
    // as worded counts it
    EXPECT_TRUE(same(counts(12), Counts{0, 0, 1, 1, 0}));
    EXPECT_TRUE(same(counts(15), Counts{1, 1, 0, 1, 0}));
    EXPECT_TRUE(same(counts(20), Counts{0, 0, 1, 0, 1}));
    EXPECT_EQ(D(12)->drlateishdrop, 0);
    EXPECT_EQ(jobs->GetJob(3, DayNumber(Today()))->delay, 0);
    EXPECT_EQ(frame->LateJobCheck->interval(), 60000);

    // busy: a retry a second later, nothing counted
    D(15)->drlatep = 9;
    jobs->busy = true;
    frame->LateJobCheckTimer();
    EXPECT_EQ(frame->LateJobCheck->interval(), 1000);
    EXPECT_EQ(D(15)->drlatep, 9);
    jobs->busy = false;

    // the vacant cars look at tomorrow: only tomorrow's job counts
    frame->vacantDate = Today() + 1;
    frame->LateJobCheckTimer();
    EXPECT_EQ(frame->LateJobCheck->interval(), 60000);
    EXPECT_TRUE(same(counts(15), Counts{0, 0, 0, 0, 0}));
    EXPECT_TRUE(same(counts(20), Counts{0, 0, 0, 0, 0}));
    EXPECT_TRUE(same(counts(12), Counts{0, 0, 1, 0, 0}));
}

// The minute's count walks the rows a slice a turn: the drivers show the last
// count until the walk has ended, and a walk whose list lost a row meanwhile
// starts again rather than skip the row that took its place.
TEST_F(DriverListLocal, TimedLateJobCheckCountsInSlicesAndAgainAfterAListChange)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 0));
    PrefLatePUDefault = 15;
    // 200 jobs of driver 15: the first is not ready yet, the pick-ups of the
    // others are 30 minutes late
    for (int book = 1; book <= 200; ++book)
        Push(QStringLiteral("book=\"%1\" driver=\"15\" timea=\"%2\" ready=\"%3\"")
                 .arg(book)
                 .arg(Stamp(now.addSecs(-3600)), Stamp(now.addSecs(book == 1 ? 3600 : -1800))));
    const qint64 sliceWas = TFrameDriverList::LateJobCheckSliceNs;
    const int delayWas = DriverLatenessDelayMs;
    TFrameDriverList::LateJobCheckSliceNs = 1; // a slice ends after its first 64 rows
    // the model's own recount after a deletion would hide the walk's count
    DriverLatenessDelayMs = 60000;
    const auto restore = qScopeGuard([sliceWas, delayWas] {
        TFrameDriverList::LateJobCheckSliceNs = sliceWas;
        FlushDriverLateness();
        DriverLatenessDelayMs = delayWas;
    });
    const auto counted = [&] {
        QDeadlineTimer deadline(5000);
        while (frame->latenessPass && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return D(15)->drlatep;
    };
    struct Case {
        const char *what;
        bool dropFirst; // the first job is deleted after the walk's first slice
        int expected;
    };
    // Without the new start, the walk would count the gone job as it was and
    // miss the one that moved into its place.
    for (const Case &c : {Case{"unchanged", false, 199}, Case{"the first row gone", true, 199}}) {
        D(15)->drlatep = 7;
        frame->TimedLateJobCheck();
        EXPECT_EQ(D(15)->drlatep, 7) << c.what << ": shown before the walk has ended";
        if (c.dropFirst) {
            pugi::xml_document doc;
            const QString text = QStringLiteral("<item><job book=\"1\" bday=\"%1\"/></item>").arg(DayNumber(Today()));
            ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
            jobs->JobListPushHandler(1, doc.document_element());
        }
        EXPECT_TRUE(frame->latenessPass) << c.what << ": the walk ended in its first turn";
        EXPECT_EQ(counted(), c.expected) << c.what;
        // the count at once agrees
        frame->LateJobCheckTimer();
        EXPECT_EQ(D(15)->drlatep, c.expected) << c.what;
        EXPECT_EQ(D(15)->drPreAlloc, 0) << c.what;
    }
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

TEST_F(DriverListLocal, OptionsStoredLayoutOrBuiltIn)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, int>> stored;
        std::vector<std::pair<const char *, const char *>> layout;
        bool readOnly;
        std::function<void(TFrameDriverList &)> check;
    };
    const std::vector<Case> cases = {
        {"built-in defaults", {}, {}, false,
         [](TFrameDriverList &f) {
             EXPECT_EQ(f.FontSize->value(), 8);
             EXPECT_EQ(f.detailRowHeight->value(), 19);
             EXPECT_FALSE(f.ShowName->isChecked());
             EXPECT_FALSE(f.showDriverMapColour->isChecked());
             EXPECT_EQ(f.PageControl1->currentIndex(), 0);
             EXPECT_EQ(f.vcWidth, 0);
             EXPECT_EQ(f.vcHeight, 0);
         }},
        {"stored values clamped to their ranges", {{"fontsize", 20}, {"detailrowheight", 2}, {"detailfontsize", 1}},
         {{"driverlist.fontsize", "12"}}, false,
         [](TFrameDriverList &f) {
             EXPECT_EQ(f.FontSize->value(), 15);
             EXPECT_EQ(f.detailRowHeight->value(), 5);
             EXPECT_EQ(f.detailFontSize->value(), 3);
             EXPECT_EQ(f.DriverList->verticalHeader()->defaultSectionSize(), 5);
         }},
        {"layout options when nothing is stored", {},
         {{"driverlist.fontsize", "12"}, {"driverlist.showname", "TRUE"}, {"driverlist.hidevehicle", "yes"}}, false,
         [](TFrameDriverList &f) {
             EXPECT_EQ(f.FontSize->value(), 12);
             EXPECT_TRUE(f.ShowName->isChecked());
             EXPECT_FALSE(f.HideVehicleGroup->isChecked());
         }},
        {"a stored value beats the layout", {{"showname", 0}, {"fontsize", 9}},
         {{"driverlist.showname", "true"}, {"driverlist.fontsize", "12"}}, false,
         [](TFrameDriverList &f) {
             EXPECT_FALSE(f.ShowName->isChecked());
             EXPECT_EQ(f.FontSize->value(), 9);
         }},
        {"an integer option that is not a number", {}, {{"driverlist.fontsize", "big"}}, false,
         [](TFrameDriverList &f) { EXPECT_EQ(f.FontSize->value(), 8); }},
        {"the list page stored", {{"driverdetailview", 2}}, {}, false,
         [](TFrameDriverList &f) {
             EXPECT_EQ(f.PageControl1->currentIndex(), 2);
             EXPECT_FALSE(f.DriverList->isHidden());
             EXPECT_FALSE(f.hidePayInfo->isHidden());
             EXPECT_TRUE(f.DriverGrid->isHidden());
             EXPECT_TRUE(f.ScrollBox1->isHidden());
         }},
        {"the detailed page from the stored flag", {{"detaileddrivers", 1}}, {}, false,
         [](TFrameDriverList &f) {
             EXPECT_EQ(f.PageControl1->currentIndex(), 1);
             EXPECT_FALSE(f.DriverGrid->isHidden());
         }},
        {"the detailed page from the layout", {}, {{"driverlist.detaileddrivers", "true"}}, false,
         [](TFrameDriverList &f) { EXPECT_EQ(f.PageControl1->currentIndex(), 1); }},
        {"vacant panel size kept at the bottom", {{"vacantcarsBottom", 1}, {"vcwidth", 250}}, {}, false,
         [](TFrameDriverList &f) { EXPECT_EQ(f.vcWidth, 250); }},
        {"column widths and ticks", {{"DLcol13", 77}, {"DLenabled4", 1}, {"DLenabled0", 0}},
         {{"DL.colenabled5", "true"}}, false,
         [](TFrameDriverList &f) {
             for (const TDriverListColumn &c : f.columns) {
                 if (c.id == 13) {
                     EXPECT_EQ(c.width, 77);
                 }
                 if (c.id == 4 || c.id == 5) {
                     EXPECT_TRUE(c.enabled) << c.id;
                 }
                 if (c.id == 0) {
                     EXPECT_FALSE(c.enabled);
                 }
             }
         }},
        {"a key that cannot be made: nothing read, layout not consulted", {},
         {{"driverlist.showname", "true"}, {"driverlist.fontsize", "14"}}, true,
         [](TFrameDriverList &f) {
             EXPECT_EQ(f.FontSize->value(), 8);
             EXPECT_FALSE(f.ShowName->isChecked());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame.reset();
        TempRegistry registry;
        if (!c.readOnly) {
            TRegistry reg(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                                        QStringLiteral("\\frmDriverList\\driverlist"),
                                    true));
            for (const auto &[name, value] : c.stored)
                reg.WriteInteger(QString::fromLatin1(name), value);
        }
        ResetLayoutOptions();
        pugi::xml_document doc;
        for (const auto &[key, value] : c.layout) {
            pugi::xml_node n = doc.append_child("default");
            n.append_attribute("key") = key;
            n.append_attribute("value") = value;
        }
        LoadOptionEntries(doc.first_child());
        if (c.readOnly)
            SetRegistryReadOnly(HKEY_CURRENT_USER, true);
        frame = std::make_unique<TFrameDriverList>(nullptr);
        frame->setObjectName(QStringLiteral("driverlist"));
        frame->InitDriverListFrame();
        c.check(*frame);
        // not on a main screen (no main window): closing writes nothing
        SetRegistryReadOnly(HKEY_CURRENT_USER, false);
        frame->CloseDriverListFrame();
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                            QStringLiteral("\\frmDriverList\\driverlist"),
                        false)) {
            EXPECT_FALSE(reg.ValueExists(QStringLiteral("width")));
        }
        // after closing nothing of the frame runs
        for (QTimer *t : {frame->refreshTimer, frame->RefreshDriverStatusTimer, frame->RefreshDriverRanksTimer,
                          frame->LateJobCheck, frame->LaunchMessageDriver})
            EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
        frame.reset();
    }
    ResetLayoutOptions();
}

TEST_F(DriverListLocal, DetailedTileDrawsItsLatenessBar)
{
    frame->InitDriverListFrame();
    frame->SetPage(1);
    frame->show();
    frame->RefreshDrivers();
    QCoreApplication::processEvents();
    ASSERT_FALSE(frame->drivers.empty());
    TdriverDetails *d = frame->drivers[0]->drv;
    d->drJobs = 10;
    d->drlatep = 5;
    const QRect cell = frame->DriverGrid->visualRect(frame->tileModel->index(0, 0));
    const QRect bar = LatePickupsBar(*d, frame->AllocatedOf(d->drNumber), cell);
    ASSERT_FALSE(bar.isEmpty());
    const QImage image = frame->DriverGrid->viewport()->grab().toImage();
    image.save(QStringLiteral(GRAB_DIR "/driverlist_tile.png"));
    const qreal dpr = image.devicePixelRatio();
    const QPoint probe = bar.center() * dpr;
    EXPECT_EQ(image.pixelColor(probe), QColor(255, 0, 0));
    // The tile's suburbs stay a readable size at the default detail size.
    TTileState state;
    state.fontSize = 9;
    const TTileDrawing tile = ComputeTile(*d, state, cell);
    ASSERT_FALSE(tile.status.isEmpty());
    for (const TTileText &x : tile.status)
        EXPECT_GE(x.pointSize, MinTileStatusPointSize) << x.text.toStdString();
    // no late drops: nothing red on the right half at the bar's height
    EXPECT_NE(image.pixelColor(QPoint(cell.center().x() + cell.width() / 4, bar.center().y()) * dpr),
              QColor(255, 0, 0));
    frame->CloseDriverListFrame();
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

TEST(DriverListPure, ListCellColourPrecedence)
{
    const QColor list(Qt::white), bfm(0, 128, 128);
    const QColor blue(0, 0, 255), sky = ColorToQColor(TColor(0xF0CAA6));
    struct Row {
        const char *name;
        bool selected, override, bfmDriver, showMap, highlightMap, complianceOn, complianceOk;
        QColor brush, font;
        bool bold;
    };
    const QColor body = ThemeColour(78), failing = ThemeColour(108);
    const Row rows[] = {
        {"plain", false, false, false, false, false, false, true, list, body, false},
        {"selected", true, false, false, false, false, false, true, sky, Qt::black, false},
        {"map colour as text", false, true, false, true, false, false, true, list, blue, false},
        {"map colour highlighted", false, true, false, false, true, false, true, blue, Qt::white, false},
        {"highlighted on the selected row: text only", true, true, false, false, true, false, true, sky, blue,
         false},
        {"no override colour: options change nothing", false, false, false, true, true, false, true, list, body,
         false},
        {"BFM over the map colour", false, true, true, true, false, false, true, list, bfm, true},
        {"compliant: bold", false, false, false, false, false, true, true, list, body, true},
        {"failing compliance over BFM", false, false, true, false, false, true, false, list, failing, true},
    };
    for (const Row &r : rows) {
        TdriverDetails d = Driver(7, QStringLiteral("7"));
        d.droverridecolour = r.override ? QStringLiteral("Blue") : QString();
        d.isBFM = r.bfmDriver;
        TColourOptions o;
        o.showDriverMapColour = r.showMap;
        o.highlightDriverMapColour = r.highlightMap;
        o.complianceOn = r.complianceOn;
        o.bfmFont = bfm;
        const TDriverCellStyle s = ListCellStyle(d, r.selected, o, r.complianceOk, list);
        EXPECT_EQ(s.brush, r.brush) << r.name;
        EXPECT_EQ(s.font, r.font) << r.name;
        EXPECT_EQ(s.bold, r.bold) << r.name;
    }
}

TEST(DriverListPure, ListTextsByColumnId)
{
    TdriverDetails d = Driver(7, QStringLiteral("07"), QStringLiteral("Ann"));
    d.drclass = QStringLiteral("VAN");
    d.drRevenue = -Money(5);        // "> 0": blank
    d.drPay = Money(12);            // "> 0": shown
    d.drpayYesterday = -Money(3);   // "≠ 0": shown
    d.drpayLastWeek = Money(0);     // blank
    TListCounters c;
    c.allocated = 2;
    c.pickedUp = 0;
    struct Row { int id; bool hidePay; bool blank; };
    for (const Row &r : {Row{0, false, false}, Row{1, false, false}, Row{2, false, false}, Row{4, false, false},
                         Row{5, false, true}, Row{6, false, true}, Row{8, false, true}, Row{9, false, true},
                         Row{10, false, false}, Row{10, true, true}, Row{11, false, false}, Row{11, true, true},
                         Row{12, false, true}, Row{7, false, true}, Row{16, false, true}}) {
        EXPECT_EQ(DriverListCellText(r.id, d, c, r.hidePay).isEmpty(), r.blank) << r.id << " " << r.hidePay;
    }
    EXPECT_EQ(DriverListCellText(0, d, c, false), QStringLiteral("07"));
    EXPECT_EQ(DriverListCellText(4, d, c, false), QStringLiteral("2"));
    EXPECT_EQ(DriverListCellText(11, d, c, false), MoneyText(-Money(3)));
}

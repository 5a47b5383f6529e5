// The driver list frame of its own over a few local drivers and jobs: the
// shown set, double clicks, the late job counts, the stored layout and the
// detailed tile's lateness bar.

#include "MainWindowFixture.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/ZoneTables.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"
#include "commands/ScreenServices.h"
#include "model/DriverJobs.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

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

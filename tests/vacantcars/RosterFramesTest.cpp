// The location and earnings frames and the driver hours rows: who is listed
// on which clock, one reload per new count, the earnings pass, the texts.
#include "RosterFixture.h"

#include "core/GridLook.h"
#include "core/ReferenceLists.h"
#include "frames/drivers/TframeDriverLocation.h"
#include "platform/Registry.h"
#include "screens/driverhours/DriverHours.h"
#include "screens/driverhours/TFDriverHours.h"
#include "Readability.h"
#include "commands/ScreenServices.h"

#include "TempRegistry.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace {

class RosterFrames : public RosterFixture {
protected:
    void SetUp() override
    {
        RosterFixture::SetUp();
        registry = std::make_unique<TempRegistry>();
    }
    void TearDown() override
    {
        registry.reset();
        DriverStartTimes.fill(0);
        RosterFixture::TearDown();
    }
    std::unique_ptr<TempRegistry> registry;
};

TEST_F(RosterFrames, WhoIsListedOnWhichClock)
{
    // The server is an hour behind: a driver finishing at 9:30 has finished
    // by the workstation clock but not by the server's.
    ServerClockOffset = -1.0 / 24;
    TdriverDetails *plain = Driver(1, QStringLiteral("1"));
    TdriverDetails *finishing = Driver(2, QStringLiteral("2"));
    finishing->drfinish = LocalAt(9, 30);
    TdriverDetails *hidden = Driver(3, QStringLiteral("3"));
    hidden->visible = false;
    TdriverDetails *other = Driver(4, QStringLiteral("4"), {3});
    (void)plain;
    (void)other;
    for (auto kind : {TframeDriverRoster::Location, TframeDriverRoster::Earnings}) {
        TframeDriverRoster f(nullptr, kind);
        f.Create();
        QList<int> first;
        for (auto *d : f.listed)
            first << d->drNumber;
        // First fill on the workstation clock; the location frame without
        // the visibility and channel tests.
        if (kind == TframeDriverRoster::Location)
            EXPECT_EQ(first, (QList<int>{1, 3, 4}));
        else
            EXPECT_EQ(first, (QList<int>{1}));
        // A reload on the server clock with both tests, once per new count.
        f.DrivAvailableRefresh(5);
        f.DrivAvailableRefresh(5);
        EXPECT_EQ(f.reloads, 2);
        QList<int> now;
        for (auto *d : f.listed)
            now << d->drNumber;
        EXPECT_EQ(now, (QList<int>{1, 2}));
        // After the server passes the finish time the next reload drops him.
        ServerClockOffset = 0;
        f.DrivAvailableRefresh(6);
        EXPECT_EQ(f.listed.size(), 1u);
        ServerClockOffset = -1.0 / 24;
    }
}

TEST_F(RosterFrames, LocationTexts)
{
    Pref24Hour = true;
    TdriverDetails *d = Driver(1, QStringLiteral(""));
    d->drlocation = QStringLiteral("Carlton");
    d->drUpdated = LocalAt(9, 5);
    EXPECT_EQ(LocationUpdatedText(*d, Now()), QStringLiteral("09:05"));
    EXPECT_EQ(LocationText(*d, Now()), QStringLiteral("Carlton"));
    Pref24Hour = false;
    d->drUpdated = LocalAt(14, 5);
    EXPECT_EQ(LocationUpdatedText(*d, Now()), QStringLiteral("2:05 p"));
    d->drUpdated = LocalAt(23, 0, 11);
    EXPECT_EQ(LocationUpdatedText(*d, Now()), QString());
    EXPECT_EQ(LocationText(*d, Now()), QStringLiteral("   -    "));
    Pref24Hour = true;
    TframeDriverRoster f(nullptr, TframeDriverRoster::Location);
    f.Create();
    EXPECT_EQ(f.CellText(0, 0), QStringLiteral("0001")); // no despatch number: the driver number
}

TEST_F(RosterFrames, EarningsSumAllocatedAndCompletedPay)
{
    TdriverDetails *a = Driver(1, QStringLiteral("1"));
    TdriverDetails *b = Driver(2, QStringLiteral("2"));
    const std::string alloc = " timea=\"" + Stamp(LocalAt(8, 0)) + "\"";
    PushJob(1, "driver=\"1\" pay=\"1010\"" + alloc);
    PushJob(2, "driver=\"1\" pay=\"20\"" + alloc);
    PushJob(3, "driver=\"1\" pay=\"9900\"");            // pre-allocated: nothing
    PushJob(4, "driver=\"1\" pay=\"505\"" + alloc, true);
    PushJob(5, "driver=\"77\" pay=\"500\"" + alloc);    // no such driver
    b->drPay = Money(0);
    TframeDriverRoster f(nullptr, TframeDriverRoster::Earnings);
    f.Create();
    ASSERT_TRUE(f.Timer1 && f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 15000);
    // The sums show as the frame opens, not one interval later.
    EXPECT_EQ(f.earningsPasses, 1);
    EXPECT_EQ(f.CellText(0, 1), MoneyText(Money::FromRaw(153500)));
    jobs->busy = true;
    f.EarningsTimer();
    EXPECT_EQ(f.earningsPasses, 1);
    jobs->busy = false;
    f.EarningsTimer();
    EXPECT_EQ(a->drAEarn, Money::FromRaw(103000));
    EXPECT_EQ(a->drEarn, Money::FromRaw(50500));
    a->drPay = Money(100);
    EXPECT_EQ(f.CellText(0, 1), MoneyText(Money::FromRaw(153500)));
    EXPECT_EQ(f.CellText(0, 2), MoneyText(Money::FromRaw(1103000)));
    // Nothing earned: blank.
    EXPECT_EQ(f.CellText(1, 1), QString());
    EXPECT_EQ(f.CellText(1, 2), QString());
    // Position-only changes do not repaint the earnings frame.
    DriverListHandler->NotifyListeners(a, true);
    EXPECT_EQ(f.repaints, 0);
    DriverListHandler->NotifyListeners(a, false);
    EXPECT_EQ(f.repaints, 1);
}

TEST_F(RosterFrames, DestroyedFrameWithdrawsItsObserver)
{
    Driver(1, QStringLiteral("1"));
    const int before = DriverListHandler->ListenerCount();
    {
        TframeDriverRoster f(nullptr, TframeDriverRoster::Earnings);
        f.Create();
        EXPECT_EQ(DriverListHandler->ListenerCount(), before + 1);
    }
    EXPECT_EQ(DriverListHandler->ListenerCount(), before);
    DriverListHandler->NotifyListeners(DriverListHandler->GetDriverDetails(1), false);
}

TEST_F(RosterFrames, FloatingFrameRestoresItsSizeButNeverWritesIt)
{
    Driver(1, QStringLiteral("1"));
    TframeDriverRoster f(nullptr, TframeDriverRoster::Location);
    f.setObjectName(QStringLiteral("frameDriverLocation1"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(f.RegistryKey(), true));
        reg.WriteInteger(QStringLiteral("width"), 333);
        reg.WriteInteger(QStringLiteral("height"), 222);
    }
    f.Create();
    EXPECT_EQ(f.size(), QSize(333, 222));
    f.resize(400, 300);
    f.Destroy(); // no main window holds it: nothing is written
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(f.RegistryKey(), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("width")), 333);
    EXPECT_TRUE(f.RegistryKey().endsWith(QStringLiteral("\\frmLocationframeDriverLocation1")));
}

TEST_F(RosterFrames, HeadingsShowWholeInTheWindowThatHoldsTheFrame)
{
    // The frame is made before it is put in its floating window, whose font
    // may be larger than the one the frame was made in: every heading shows
    // whole once the frame is created there.
    Driver(1, QStringLiteral("1"));
    for (auto kind : {TframeDriverRoster::Location, TframeDriverRoster::Earnings}) {
        QWidget window;
        QFont large = window.font();
        large.setPointSizeF(large.pointSizeF() * 1.6);
        window.setFont(large);
        auto *f = new TframeDriverRoster(nullptr, kind);
        f->setParent(&window);
        f->Create();
        QHeaderView *header = f->drList->horizontalHeader();
        auto expectWhole = [&](const char *when) {
            for (int c = 0; c < header->count(); ++c)
                EXPECT_GE(f->drList->columnWidth(c), HeadingWidth(header, c))
                    << when << ": kind " << int(kind) << ", heading "
                    << header->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        };
        expectWhole("created");
        // The window's font grows again once the frame is in it.
        large.setPointSizeF(large.pointSizeF() * 1.3);
        window.setFont(large);
        expectWhole("font grown");
    }
}

TEST_F(RosterFrames, RowClickMovesTheLiveMapToAReportedPosition)
{
    TdriverDetails *d = Driver(1, QStringLiteral("1"));
    QList<int> moved;
    ScreenServices.onMapMoveTo = [&](double lat, double, TdriverDetails *driver, bool centre) {
        EXPECT_FALSE(centre);
        EXPECT_EQ(lat, -37.8);
        moved << (driver ? driver->drNumber : 0);
        return true;
    };
    TframeDriverRoster f(nullptr, TframeDriverRoster::Location);
    f.Create();
    f.RowClick(0); // no reported position
    d->drlat = -37.8;
    d->drlong = 144.9;
    f.RowClick(0);
    f.RowClick(5); // below the last row
    EXPECT_EQ(moved, (QList<int>{1}));
    ScreenServices.onMapMoveTo = nullptr;
}

TEST_F(RosterFrames, DriverHoursTexts)
{
    TdriverDetails *d = Driver(1, QStringLiteral("1"));
    TDriverHours row;
    row.dr = d;
    row.start = LocalAt(2, 0); // 8 hours ago
    d->drBreak = 30;
    EXPECT_EQ(DriverHoursText(row, Now(), false), QStringLiteral("02:00 ...   8:00"));
    EXPECT_EQ(DriverHoursText(row, Now(), true), QStringLiteral("02:00 ...   7:30"));
    EXPECT_EQ(WorkedMinutes(row.start, Now(), 30, false), 480); // the bar: no deduction
    d->drBreakStart = LocalAt(9, 48);
    EXPECT_EQ(DriverHoursText(row, Now(), true), QStringLiteral("02:00 ...  ON BREAK 12 mins"));
    EXPECT_EQ(AvailableHoursText(10, 690), QStringLiteral("-1:-30"));
    EXPECT_EQ(AvailableHoursText(10, 480), QStringLiteral("2:00"));
    // 7 hours exactly is green, 7:01 red.
    EXPECT_FALSE(HoursBarWarn(420, 7));
    EXPECT_TRUE(HoursBarWarn(421, 7));
    EXPECT_EQ(HoursBarLength(381, 300, 10), 381 * 50 / 100);
    EXPECT_EQ(HoursBarLength(381, 0, 10), 0);
    EXPECT_EQ(HoursBarLength(100, 900, 10), 150);
    d->despnono = 0;
    d->drname = QStringLiteral("A very long driver name indeed");
    EXPECT_EQ(DriverHoursName(*d), QStringLiteral("A very long driver n (0001)"));
}

TEST_F(RosterFrames, DriverHoursRowsAndVehicleFilter)
{
    VehicleTypeList.clear();
    auto van = std::make_shared<TVehicle>();
    van->code = "V";
    van->name = "Van";
    auto truck = std::make_shared<TVehicle>();
    truck->code = "T";
    truck->name = "Truck";
    auto none = std::make_shared<TVehicle>();
    none->name = "   --";
    VehicleTypeList.add(QStringLiteral("V"), van);
    VehicleTypeList.add(QStringLiteral("T"), truck);
    VehicleTypeList.add(QString(), none);
    TdriverDetails *a = Driver(1, QStringLiteral("2"));
    TdriverDetails *b = Driver(2, QStringLiteral("1"));
    TdriverDetails *c = Driver(3, QStringLiteral("3"));
    Driver(4, QStringLiteral("4")); // never started
    a->drclass = "V";
    b->drclass = "T";
    c->drclass = "V";
    DriverStartTimes[1] = LocalAt(7, 0);
    DriverStartTimes[2] = LocalAt(8, 0);
    DriverStartTimes[3] = LocalAt(6, 0);
    PushJob(1, "driver=\"1\" timep=\"" + Stamp(LocalAt(7, 30)) + "\"");
    PushJob(2, "driver=\"1\" timep=\"" + Stamp(LocalAt(7, 10, 11)) + "\"");

    THoursBuild b1;
    b1.selectedVehicle = {true, true, true};
    b1.pickupAndDelivery = true;
    auto numbers = [](const std::vector<TDriverHours> &rows) {
        QList<int> out;
        for (const auto &r : rows)
            out << r.dr->drNumber;
        return out;
    };
    auto rows = RecalcDriverHours(b1, Now());
    EXPECT_EQ(numbers(rows), (QList<int>{2, 1, 3}));
    EXPECT_EQ(rows[1].firstPUTime, LocalAt(7, 30)); // yesterday's pick-up does not count
    b1.sort = THoursSort::HoursWorked;
    EXPECT_EQ(numbers(RecalcDriverHours(b1, Now())), (QList<int>{3, 1, 2}));
    b1.selectedVehicle = {true, false, true};
    EXPECT_EQ(numbers(RecalcDriverHours(b1, Now())), (QList<int>{3, 1}));

    // The window: untick Truck, "restart", the tick survives.
    {
        TFDriverHours w;
        w.ReadVehicleTicks();
        EXPECT_EQ(w.selectedVehicle, (QList<bool>{true, true, true}));
        w.ToggleVehicle(1);
        EXPECT_EQ(w.drivers.size(), 2u);
    }
    {
        TFDriverHours w;
        w.ReadVehicleTicks();
        EXPECT_EQ(w.selectedVehicle, (QList<bool>{true, false, false}));
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(w.DriverHoursKey(), false));
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("   --")));
    }
    VehicleTypeList.clear();
}

// The hours bar about half the cell, as the window opens: the glyphs over
// it tip its rows to the cream after it, and the gap holding the "..." is
// read as a part on the bar; the dots are read with the glyphs each side
// (black on the bar's green), not as the soft edges they are alone.
TEST_F(RosterFrames, DriverHoursTextOverABarHalfTheCellReads)
{
    clock.reset();
    clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(5, 26)));
    Driver(1, QStringLiteral("1"));
    DriverStartTimes[1] = LocalAt(0, 7);
    TFDriverHours w;
    w.show();
    ASSERT_EQ(w.drivers.size(), 1u);
    EXPECT_EQ(w.DriverList->model()->index(0, 4).data().toString(), QStringLiteral("00:07 ...   5:19"));
    ExpectReadable(&w, QStringLiteral("driver_hours_half_bar"));
}

} // namespace

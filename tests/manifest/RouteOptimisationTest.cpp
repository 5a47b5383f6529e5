// The route optimisation window without a server: the drivers it collects
// from the despatcher's channels and zones, its two filters, the state icons
// and tray texts, Enter moving drivers between the grids, the finish choice,
// the refusals before anything is sent; and its job grid's cell texts and
// colour rules.
#include "../drivers/DriverTestSupport.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/Clock.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/RouteJobGrid.h"
#include "screens/manifest/TFRouteOptimisation.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "QStringPrint.h"

namespace {

// Drivers 12 (zones 1 and 2, "Van"), 15 (zone 2, "VAN"), 20 (zone 3,
// "Unknown Vehicle Type"), 30 (zone 3, no class) and 40 (zone 0, on no
// ticked channel); channels North (zones 1, 2) and South (zone 3) ticked,
// West (zone 0) not. Zone 1's list names drivers 12 and 20.
class RouteOptimisationLocal : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultPreferences();
        // The global handler pointer is lent from the fixture. DriverStateIcon depends on the
        // counters kept in this object.
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        NewDriverListHandler();
        ZoneNameList.clear();
        // The position in the list is the zone number, so Zone 0 has to be added even though no
        // ticked channel uses it.
        for (int i = 0; i < 4; ++i) {
            auto z = std::make_shared<TAreaZone>();
            if (i == 1)
                z->list = QStringList{QStringLiteral("12"), QStringLiteral("20")};
            ZoneNameList.add(QStringLiteral("Zone %1").arg(i), z);
        }
        VehicleTypeList.clear();
        // The three codes, one of them empty, follow "all" and "Unknown Vehicle Type" in the
        // vehicle filter, which makes the five entries checked later.
        for (const char *code : {"VAN", "UTE", ""}) {
            auto v = std::make_shared<TVehicle>();
            v->code = QString::fromLatin1(code);
            VehicleTypeList.add(QString::fromLatin1(code), v);
        }
        PrefDespatchChannel.clear();
        auto north = std::make_shared<TRadioChannel>();
        // The flags are indexed by zone number: false, true, true means zones 1 and 2.
        north->drzones = {false, true, true};
        auto south = std::make_shared<TRadioChannel>();
        south->drzones = {false, false, false, true};
        auto west = std::make_shared<TRadioChannel>();
        west->drzones = {true};
        PrefDespatchChannel.add(QStringLiteral("North"), north);
        PrefDespatchChannel.add(QStringLiteral("South"), south);
        PrefDespatchChannel.add(QStringLiteral("West"), west);
        MyChannels.fill(false);
        // The flags follow the order in which the channels were added above, so 0 and 1 tick North
        // and South and leave West out.
        MyChannels[0] = MyChannels[1] = true;
        // Drivers have to be added after NewDriverListHandler, which sets up the handler they go
        // into. Driver 12 is in two zones of one ticked channel, the case that could list a driver
        // twice.
        AddDriver(12, "Van", {1, 2});
        AddDriver(15, "VAN", {2});
        AddDriver(20, "Unknown Vehicle Type", {3});
        AddDriver(30, "", {3});
        AddDriver(40, "VAN", {0});
        ScreenServices.clear();
    }
    void TearDown() override
    {
        // The window goes first because it holds pointers to drivers and works with the lists
        // emptied below. Where a test has already deleted it, the QPointer is null and the delete
        // does nothing.
        delete w.data();
        // A test may have installed a callback that refers to its own local variables, which no
        // longer exist at this point.
        ScreenServices.clear();
        // The global is cleared before its object is destroyed, so it does not dangle in between.
        JobListHandler = nullptr;
        jobs.reset();
        NewDriverListHandler();
        PrefDespatchChannel.clear();
        ZoneNameList.clear();
        VehicleTypeList.clear();
        MyChannels.fill(false);
        DefaultPreferences();
    }
    void AddDriver(int no, const char *vehicle, std::initializer_list<int> zones)
    {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = no;
        d->drno = QString::number(no);
        d->despno = QString::number(no);
        d->drname = QStringLiteral("Driver %1").arg(no);
        d->drclass = QString::fromLatin1(vehicle);
        d->drloggedon = 2;
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        // The handler owns the driver and the zone entries below refer to the same object.
        TdriverDetails *raw = d.get();
        DriverListHandler->AddDriver(std::move(d));
        // The key is the number padded to four digits, "0012" for 12, so that keys in text order
        // are also in number order.
        for (int z : zones)
            DriverListHandler->channels[size_t(z)].insert(QStringLiteral("%1").arg(no, 4, 10, QLatin1Char('0')), raw);
    }
    // Opens the window on jobs numbered from 500, booked today; 0 gives a window without jobs. The
    // result is kept in w, from which TearDown deletes it.
    TFRouteOptimisation *Open(int jobCount = 1)
    {
        TRouteJobs rows;
        for (int i = 0; i < jobCount; ++i) {
            auto j = std::make_shared<TListJob>();
            j->book = 500 + i;
            j->bday = DayNumber(Today());
            rows.append(j);
        }
        w = TFRouteOptimisation::ShowRouteOptimisation(rows);
        return w;
    }
    static QList<int> Numbers(const QList<TdriverDetails *> &list)
    {
        QList<int> out;
        for (const TdriverDetails *d : list)
            out << d->drNumber;
        return out;
    }
    void Choose(QComboBox *box, const QString &text)
    {
        // The match is exact and respects case, so "VAN" picks the entry with that code and ""
        // picks the empty one rather than the first entry.
        const int i = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        // A failed ASSERT leaves this helper but not the calling test, whose later checks then run
        // with the former choice.
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        // Changing the index from code does not send the combo box's activated signal, which Qt
        // keeps for a user's choice, so the list is refreshed explicitly.
        w->RefreshDriverDisplayList();
    }
    void Enter(QTableView *grid, int row)
    {
        // The key press acts on the grid's current row, so the row has to be made current before
        // Return is sent.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QTest::keyClick(grid, Qt::Key_Return);
    }
    std::unique_ptr<TJobListHandler> jobs;
    // A QPointer becomes null when the window is destroyed, so tests can delete the window and
    // open another without leaving a stale pointer for TearDown.
    QPointer<TFRouteOptimisation> w;
};

TEST_F(RouteOptimisationLocal, DriversFromTickedChannelsOnceAndTheFilters)
{
    Open();
    ASSERT_EQ(w->drivers.size(), 4u);
    EXPECT_EQ(Numbers(w->driverDispList), (QList<int>{12, 15, 20, 30})) << "12 comes once, 40 is on no ticked channel";
    EXPECT_EQ(w->VehicleType->itemText(0), QStringLiteral("all"));
    EXPECT_EQ(w->VehicleType->itemText(1), QStringLiteral("Unknown Vehicle Type"));
    // Five entries are "all", "Unknown Vehicle Type" and the three vehicle codes. The zone filter
    // below also has five: "all" and the four zones.
    EXPECT_EQ(w->VehicleType->count(), 5);
    EXPECT_EQ(w->DriverZone->count(), 5);
    struct Case {
        const char *vehicle;
        const char *zone;
        QList<int> shown;
    };
    // The vehicle filter ignores case: "VAN" finds driver 12 with "Van" as well as 15. The zone
    // filter goes by the zone's own list and not by the driver's zones, so Zone 1 shows 20, who is
    // in zone 3, and Zone 2 shows nobody although 12 and 15 are in it.
    const Case cases[] = {
        {"all", "all", {12, 15, 20, 30}},
        {"VAN", "all", {12, 15}},
        {"Unknown Vehicle Type", "all", {20}},
        {"", "all", {30}},
        {"UTE", "all", {}},
        {"all", "Zone 1", {12, 20}},
        {"VAN", "Zone 1", {12}},
        {"all", "Zone 2", {}},
    };
    // Both filters are set in each case because the boxes keep their choice. The second Choose
    // refreshes with the final pair.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.vehicle) + " / " + c.zone);
        Choose(w->VehicleType, QString::fromLatin1(c.vehicle));
        Choose(w->DriverZone, QString::fromLatin1(c.zone));
        EXPECT_EQ(Numbers(w->driverDispList), c.shown);
        // An empty result still has one row in the grid, so a row count of 1 does not prove that a
        // driver is shown.
        EXPECT_EQ(w->DriverGrid->model()->rowCount(), std::max<int>(1, int(c.shown.size())));
    }
}

TEST_F(RouteOptimisationLocal, EnterMovesDriversAndTheFinishIsKeptPerDriver)
{
    Open();
    // The list starts as 12, 15, 20, 30. Row 1 is 15, and once it has gone row 0 is still 12, so
    // the selected order is 15, 12: the order of picking, not of number.
    Enter(w->DriverGrid, 1); // 15
    Enter(w->DriverGrid, 0); // 12
    EXPECT_EQ(Numbers(w->driverDispList), (QList<int>{20, 30}));
    ASSERT_EQ(w->selectedDrivers.size(), 2);
    EXPECT_EQ(w->selectedDrivers[0].dd->drNumber, 15);
    EXPECT_EQ(w->selectedModel->data(w->selectedModel->index(0, 3), Qt::DisplayRole).toString(),
              QStringLiteral("Starting location"));
    // The finish choice floats over the row's cell; manual entry opens the edit.
    w->selectedgrid->setCurrentIndex(w->selectedModel->index(1, 0));
    // The handlers are called directly, and each works on the grid's current row. Row 1 is driver
    // 12.
    w->selectedgridClick();
    EXPECT_TRUE(w->selectFinish->isVisible());
    EXPECT_FALSE(w->manualfinishEntry->isVisible());
    // Index 2 is manual entry. The edit appears after selectFinishSelect, and its text is stored
    // when manualfinishEntryExit runs, so the three steps have to come in this order.
    w->selectFinish->setCurrentIndex(2);
    w->selectFinishSelect();
    ASSERT_TRUE(w->manualfinishEntry->isVisible());
    w->manualfinishEntry->setText(QStringLiteral("PARRAMATTA"));
    w->manualfinishEntryExit();
    // The choice and the suburb are stored with driver 12's own entry, and column 4 then shows the
    // typed suburb.
    EXPECT_EQ(w->selectedDrivers[1].finishAt, 2);
    EXPECT_EQ(w->selectedDrivers[1].finishSuburb, QStringLiteral("PARRAMATTA"));
    EXPECT_EQ(w->selectedModel->data(w->selectedModel->index(1, 4), Qt::DisplayRole).toString(),
              QStringLiteral("PARRAMATTA"));
    // Enter on a selected driver gives it back to its former place.
    Enter(w->selectedgrid, 0);
    EXPECT_EQ(Numbers(w->driverDispList), (QList<int>{15, 20, 30}));
    EXPECT_EQ(w->selectedDrivers.size(), 1);
    // With no data row, the choice hides.
    Enter(w->selectedgrid, 0);
    w->selectedgrid->setCurrentIndex(w->selectedModel->index(0, 0));
    w->selectedgridClick();
    EXPECT_FALSE(w->selectFinish->isVisible());
}

TEST_F(RouteOptimisationLocal, DefaultStartAndTheGeocodeFixes)
{
    // A first job on a later day gives the day and the start; otherwise now.
    TRouteJobs rows;
    for (int i = 0; i < 2; ++i) {
        auto j = std::make_shared<TListJob>();
        j->book = 600 + i;
        j->bday = DayNumber(Today());
        // A TDateTime counts days, with the time as a fraction: 8 h 15 min is 495 / 1440. The
        // first job is due tomorrow at 08:15 although its bday is today, which shows that the
        // window's date comes from the job's time.
        j->time = i == 0 ? Today() + 1 + (8 * 60 + 15) / 1440.0 : Today() + 0.5;
        rows.append(j);
    }
    w = TFRouteOptimisation::ShowRouteOptimisation(rows);
    EXPECT_EQ(w->ManifestDate->date(), ToQDateTime(Today() + 1).date());
    EXPECT_EQ(w->manifestTime->text(), QStringLiteral("08:15"));
    EXPECT_TRUE(w->ManifestDesc->toPlainText().isEmpty());
    // Each window is deleted before the next is opened, as w holds one at a time and TearDown can
    // delete just the one it still points to.
    delete w.data();
    Open(0);
    EXPECT_EQ(w->ManifestDate->date(), ToQDateTime(Today()).date()) << "no jobs: today";
    delete w.data();

    // "f" on a row and "Fix all Geocode" open the geocode fix on the window's
    // own copies, one after the other.
    w = TFRouteOptimisation::ShowRouteOptimisation(rows);
    QList<int> fixed;
    // The callback records the order of the calls in a local list. It also checks that the job it
    // receives is not the caller's object, so changes made there do not reach the rows passed in.
    ScreenServices.onShowGeocodeAddress = [&](TListJob *job) {
        fixed << job->book;
        EXPECT_NE(job, rows[0].get());
    };
    w->jobgrid->setFocus();
    w->jobgrid->setCurrentIndex(w->jobModel->index(1, 0));
    // With Shift the key still works, and it opens the fix for the current row, 601. The G that
    // follows adds nothing; the button then goes through both jobs, 600 and 601.
    QTest::keyClick(w->jobgrid, Qt::Key_F, Qt::ShiftModifier);
    QTest::keyClick(w->jobgrid, Qt::Key_G);
    w->Button1Click();
    EXPECT_EQ(fixed, (QList<int>{601, 600, 601}));
}

TEST_F(RouteOptimisationLocal, StateIconsAndTrayTexts)
{
    TdriverDetails d;
    d.drNumber = 12;
    struct Case {
        const char *name;
        int loggedon, jobs, multi, allocated, icon;
    };
    // Being logged off wins over work: -1 gives icon 0 despite three jobs and an allocated one. In
    // state 2, open jobs, a multi or an allocated job is enough for icon 3, and without any of
    // them the icon is 5.
    const Case cases[] = {
        {"logged off (-1)", -1, 3, 0, 1, 0}, {"4: red", 4, 0, 0, 0, 4},  {"6: light blue", 6, 0, 0, 0, 1},
        {"idle: dark blue", 2, 0, 0, 0, 5},  {"open jobs", 2, 1, 0, 0, 3}, {"multi", 2, 0, 1, 0, 3},
        {"allocated job", 2, 0, 0, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.drloggedon = c.loggedon;
        d.drJobs = c.jobs;
        d.drMulti = c.multi;
        // The allocated count is not part of the driver record. It is looked up in the global job
        // handler under the driver's number, so it has to be set there for 12.
        JobListHandler->driverCounters[12].allocated = c.allocated;
        EXPECT_EQ(DriverStateIcon(&d), c.icon);
    }
    EXPECT_EQ(DriverStateIcon(nullptr), 0);
    EXPECT_EQ(DriverTrayText(d), QStringLiteral("-"));
    // Until here the tray has no sizes and the text is "-". Sizes are written without padding
    // zeros, so 3 stays "3" and 0.85 keeps both decimals.
    d.drTrayW = 1.2;
    d.drTrayL = 3;
    d.drTrayH = 0.85;
    EXPECT_EQ(DriverTrayText(d), QStringLiteral("1.2W x 3L x 0.85H (m)"));
    EXPECT_EQ(FinishOptionText(-1), QString());
    EXPECT_EQ(FinishOptionText(1), QStringLiteral("Driver home"));
}

TEST_F(RouteOptimisationLocal, ClientsAndSuburbsShowWhole)
{
    // The demo's "Acme Engineering Pty" and "Dandenong South 3175" were cut
    // in the design's widths.
    TRouteJobs rows;
    auto j = std::make_shared<TListJob>();
    j->book = 500;
    j->bday = DayNumber(Today());
    j->client = QStringLiteral("ACME");
    j->CustName = QStringLiteral("Acme Engineering Pty");
    j->fromsub = QStringLiteral("Dandenong South");
    j->fpcode = QStringLiteral("3175");
    j->tosub = QStringLiteral("South Melbourne");
    j->tpcode = QStringLiteral("3205");
    rows.append(j);
    // Has to be set before the window opens. With it the client column shows the long customer
    // name instead of the short code "ACME", which would fit in any case.
    PrefCustomerName = true;
    w = TFRouteOptimisation::ShowRouteOptimisation(rows);
    ASSERT_TRUE(w);
    auto *grid = w->findChild<QTableView *>(QStringLiteral("jobgrid"));
    ASSERT_NE(grid, nullptr);
    // Columns 0, 4 and 5 are the client, from and to cells.
    for (int c : {0, 4, 5}) {
        // The width is measured in bold, the wider case, because a job with its own colour has its
        // client cell drawn in bold. The 4 is room on top of the text.
        QFont bold = grid->font();
        bold.setBold(true);
        const QString text = grid->model()->index(0, c).data().toString();
        EXPECT_GE(grid->columnWidth(c), QFontMetrics(bold).horizontalAdvance(text) + 4) << text.toStdString();
    }
}

TEST_F(RouteOptimisationLocal, NothingIsSentWithoutJobsOrDrivers)
{
    // Collects the messages and answers them in place of a user, so it has to exist before the
    // first button click.
    ScriptedMessageAnswerer answers;
    Open(0);
    // Neither jobs nor drivers are there, and the message is about the jobs, so that check comes
    // first. Choosing a driver next does not change the answer.
    w->Button3Click();
    Enter(w->DriverGrid, 0);
    w->Button3Click();
    // A new window is needed so that the driver chosen above is not still selected. With one job
    // and no driver the message changes.
    delete w.data();
    Open(1);
    w->Button3Click();
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("No jobs selected"), QStringLiteral("No jobs selected"),
                                            QStringLiteral("No drivers selected")}));
    EXPECT_EQ(answers.messages().value(0).kind, MsgKind::Error);
}

// ---------------------------------------------------------------- job grid

class RouteJobGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultPreferences();
        // With no offset the server's time follows the clock fixed below at 12:00 on 14 December
        // 2026, so "today" and the minute differences do not depend on when the tests run.
        ServerClockOffset = 0;
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        AreaShowAddr.fill(false);
        AreaColourSuburb.fill(false);
        // Splits permanent jobs from the rest: the base job 4321 lies above it, while the
        // permanent case uses 1500.
        FirstBookNo = 2000;
    }
    void TearDown() override
    {
        // The real clock is given back first; the rest restores the global tables that the cases
        // change.
        clock.reset();
        AreaShowAddr.fill(false);
        AreaColourSuburb.fill(false);
        ZoneColourTable.fill(TZoneColour{});
        DefaultPreferences();
    }
    // The plain job that the cases start from. A case changes just what it is about, so a new
    // default here can shift the expected texts and colours of many of them.
    static std::unique_ptr<TListJob> Job()
    {
        auto job = std::make_unique<TListJob>();
        TListJob &j = *job;
        j.book = 4321;
        j.bday = 1261214;
        j.client = QStringLiteral("ACME");
        j.CustName = QStringLiteral("Acme Pty");
        j.rate = QStringLiteral("XP");
        // Both times are equal, so the lower-case rule for a booking time that is off does not
        // apply unless a case moves one of them.
        j.time = At(10, 30);
        j.time_b = At(10, 30);
        j.fromsub = QStringLiteral("NORTH");
        j.tosub = QStringLiteral("SOUTH");
        j.fpcode = QStringLiteral("2060");
        j.faddr = QStringLiteral("1 Dock Rd");
        j.taddr = QStringLiteral("9 Pier St");
        j.fname = QStringLiteral("Dock");
        // White leaves the client cell in the theme's ink and not bold, as the base case expects;
        // another colour, such as blue, shows there.
        j.colour = RgbToColor(0xFFFFFF);
        j.sa = 2;
        // The first stop is the pick-up and the second the delivery. The geocode cases rely on
        // this: a failure on stop 0 colours the From cell and one on stop 1 does not.
        for (const char *sub : {"NORTH", "SOUTH"}) {
            auto s = std::make_unique<TListJobStop>();
            s->sub = QString::fromLatin1(sub);
            j.stops.push_back(std::move(s));
        }
        return job;
    }
    // The day defaults to the 14th, the day of the fixed clock. Passing 13 gives yesterday, for
    // which the ready time also shows a date.
    static TDateTime At(int h, int m, int day = 14) { return FromQDateTime(QDateTime(QDate(2026, 12, day), QTime(h, m))); }
    std::unique_ptr<ScopedLocalClock> clock;
};

TEST_F(RouteJobGridTest, CellTexts)
{
    struct Case {
        const char *name;
        std::function<void(TListJob &)> setup;
        int column;
        const char *text;
    };
    // The setups change global preferences as well as the job. For the service cell "FRN" gives
    // "XP ret+": R wins over F, and N adds the plus. A dead weight of 2500 shows as "2", so the
    // half is not carried up.
    const Case cases[] = {
        {"client code", [](TListJob &) {}, 0, "ACME"},
        {"customer name", [](TListJob &) { PrefCustomerName = true; }, 0, "Acme Pty"},
        {"lower case: job below 1000",
         [](TListJob &j) {
             PrefLowerCaseAdvanced = true;
             j.book = 999;
         },
         0, "acme"},
        {"lower case: booked 6 minutes off",
         [](TListJob &j) {
             PrefLowerCaseAdvanced = true;
             // 10:24 is six minutes before the ready time of 10:30. The next case, five minutes
             // before, stays in upper case, so the limit lies between the two.
             j.time_b = At(10, 24);
         },
         0, "acme"},
        {"not lower case at 5 minutes",
         [](TListJob &j) {
             PrefLowerCaseAdvanced = true;
             j.time_b = At(10, 25);
         },
         0, "ACME"},
        {"own number untrimmed",
         [](TListJob &j) {
             // The own number is shown with its leading space. Where it is empty, as in the next
             // case, the cell falls back to the job number.
             PrefShowOwnNo = true;
             j.userno = QStringLiteral(" R12");
         },
         1, " R12"},
        {"job number", [](TListJob &) { PrefShowOwnNo = true; }, 1, "4321"},
        {"ret before f, note marker", [](TListJob &j) { j.bflags = QStringLiteral("FRN"); }, 2, "XP ret+"},
        {"note icon: no marker",
         [](TListJob &j) {
             j.bflags = QStringLiteral("N");
             PrefUseNotesIcon = true;
         },
         2, "XP"},
        {"return trip",
         [](TListJob &j) {
             // The third stop repeats the pick-up's suburb, name and address in other letter cases
             // and still counts as the same place. The F then reads as "rtn" instead of the "f" of
             // the next case.
             PrefCheckReturnFlag = true;
             j.bflags = QStringLiteral("F");
             auto s = std::make_unique<TListJobStop>();
             s->sub = QStringLiteral("north");
             s->name = QStringLiteral("DOCK");
             s->addr = QStringLiteral("1 dock rd");
             j.stops.push_back(std::move(s));
         },
         2, "XP rtn"},
        {"futile", [](TListJob &j) { j.bflags = QStringLiteral("F"); }, 2, "XP f"},
        {"ready today, after, delivery basis",
         [](TListJob &j) {
             j.pickupbat = QStringLiteral("A");
             j.deliverbat = QStringLiteral("X");
         },
         3, "AF 10:30 DE"},
        {"ready another day, before",
         [](TListJob &j) {
             // The 13th is not the fixed clock's day, so the date goes before the time. The
             // booking time moves along to keep the two equal, and a blank deliverbat adds no
             // ending.
             j.time = At(10, 30, 13);
             j.time_b = j.time;
             j.pickupbat = QStringLiteral("B");
             j.deliverbat = QStringLiteral(" ");
         },
         3, "B4 13/12 10:30"},
        {"no ready time", [](TListJob &j) { j.time = 0; }, 3, ""},
        {"from: suburb and postcode text", [](TListJob &) {}, 4, "NORTH 2060"},
        {"from: address shown in the area",
         [](TListJob &) { AreaShowAddr[1] = true; }, 4, "1 Dock Rd 2060"},
        {"from: postcode number",
         [](TListJob &j) {
             // With this preference the number 2061 replaces the postcode text 2060 after the
             // suburb.
             PrefSortByPostcode = true;
             j.frp = 2061;
         },
         4, "NORTH 2061"},
        {"to: suburb", [](TListJob &) {}, 5, "SOUTH"},
        {"to: final suburb",
         [](TListJob &j) {
             // The last stop's suburb stands after the arrow, and SOUTH, the job's own tosub, is
             // not shown.
             PrefShowFinalSuburb = true;
             auto s = std::make_unique<TListJobStop>();
             s->sub = QStringLiteral("WEST");
             j.stops.push_back(std::move(s));
         },
         5, " -> WEST"},
        {"pieces 0", [](TListJob &) {}, 6, "0"},
        {"dead weight 2500", [](TListJob &j) { j.dwgt = 2500; }, 7, "2"},
        {"no weight", [](TListJob &) {}, 8, ""},
        {"volume", [](TListJob &j) { j.vol = 1.5; }, 9, "1.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Preferences and area flags are global, so they are reset before each setup. Otherwise a
        // preference such as PrefLowerCaseAdvanced would carry over into later cases.
        DefaultPreferences();
        AreaShowAddr.fill(false);
        auto j = Job();
        c.setup(*j);
        EXPECT_EQ(JobGetText(c.column, *j, false, ServerNow()), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(RouteJobCaption(7), QStringLiteral("Dead weight"));
}

TEST_F(RouteJobGridTest, ListedServicesInTheServCell)
{
    TRouteJobs rows{std::shared_ptr<TListJob>(Job())};
    TListJob &j = *rows[0];
    // The blanks round TL are trimmed. extra[3] is left empty, and "NOT" in extra[4] must not
    // appear in the list, which ends at HY.
    j.extra[1] = QStringLiteral(" TL ");
    j.extra[2] = QStringLiteral("HY");
    j.extra[4] = QStringLiteral("NOT");
    j.bflags = QStringLiteral("FN");
    j.book = 999;
    // With job number 999 this turns the single service into "xp". Once several services are
    // listed they keep their upper case.
    PrefLowerCaseAdvanced = true;
    TRouteJobsModel model(rows, nullptr);
    const QModelIndex serv = model.index(0, 2);
    EXPECT_EQ(model.data(serv, Qt::DisplayRole).toString(), QStringLiteral("xp f+"));
    // Changed after the model was built: data() reads the preference at each call, so the same
    // index gives the new text.
    PrefListMultipleServices = true;
    EXPECT_EQ(model.data(serv, Qt::DisplayRole).toString(), QStringLiteral("XP/TL/HY f+")) << "no lower case";
}

TEST_F(RouteJobGridTest, LateDeliveryAllowance)
{
    // Read once, so that a job zero minutes old has exactly the time it is compared with.
    const TDateTime now = ServerNow();
    struct Case {
        int minutesAgo, timesup, delay;
        bool late;
    };
    // A job is late once it is past its allowance: 1499 of 1500 minutes is not late, 1501 is. A
    // negative allowance counts as 0: with -30 a job one minute old is late, and one with no
    // minutes gone is not.
    const Case cases[] = {
        {1499, 1500, 0, false}, {1501, 1500, 0, true}, {1501, 1400, 100, true}, {1, -30, 0, true}, {0, -30, 0, false},
    };
    for (const Case &c : cases) {
        auto j = Job();
        j->time = now - c.minutesAgo / 1440.0;
        j->timesup = c.timesup;
        j->delay = c.delay;
        EXPECT_EQ(GetLateDelivery(*j, now), c.late) << c.minutesAgo << " " << c.timesup;
    }
}

TEST_F(RouteJobGridTest, CellStyles)
{
    // The grid's background and, at the next tag, its text colour. Cases that expect no colouring
    // compare with these two.
    const QColor base = ThemeColour(ThemeTagGrid), ink = ThemeColour(ThemeTagGrid + 1);
    const TColor blue = RgbToColor(0x0000FF), pink = RgbToColor(0xFFC0CB);
    struct Case {
        const char *name;
        std::function<void(TListJob &)> setup;
        int column;
        bool selected;
        QColor brush, font;
        bool bold = false;
    };
    // PrefSelectedJobColour is read while this table is built, after SetUp has set the defaults.
    // The loop restores the same defaults and no setup changes that colour, so the value still
    // holds.
    const Case cases[] = {
        {"base colours", [](TListJob &) {}, 0, false, base, ink},
        {"unset colours never paint",
         [](TListJob &j) {
             j.pri = true;
             // clNone and -9999 mean not set. The job is marked priority and a real colour is
             // given for unallocated jobs, yet the cell keeps its base colours.
             PrefPriorityColour = clNone;
             PrefUnallocatedMin1 = -9999;
             PrefUnallocatedColour = RgbToColor(0xFF0000);
         },
         2, false, base, ink},
        {"priority", [&](TListJob &j) { j.pri = true; PrefPriorityColour = blue; }, 0, false, ColorToQColor(blue), ink},
        {"priority, only the ready column: not here",
         [&](TListJob &j) {
             j.pri = true;
             PrefPriorityColour = blue;
             // Limits the priority colour to the ready cell, column 3. The same settings leave
             // column 0 plain here and colour column 3 in the next case.
             PrefonlyHighlightReadyTime = true;
         },
         0, false, base, ink},
        {"priority, only the ready column: Ready",
         [&](TListJob &j) {
             j.pri = true;
             PrefPriorityColour = blue;
             PrefonlyHighlightReadyTime = true;
         },
         3, false, ColorToQColor(blue), ink},
        {"rtg in lower case", [](TListJob &j) { j.vemoCode = QStringLiteral("rtg"); }, 4, false,
         ColorToQColor(RgbToColor(0x82ECA2)), ink},
        {"rtg overridden by dangerous goods",
         [&](TListJob &j) {
             // Both rules apply to this cell, and the dangerous goods colour wins over the green
             // of RTG.
             j.vemoCode = QStringLiteral("RTG");
             j.dg = QStringLiteral("3");
             PrefDangerousGoodsColour = pink;
         },
         4, false, ColorToQColor(pink), ink},
        {"unallocated an hour: font colour",
         [](TListJob &j) {
             // 61 minutes is just past the limit of 60. This rule changes the font and leaves the
             // background alone.
             j.time = ServerNow() - 61 / 1440.0;
             PrefUnallocatedMin1 = 60;
             PrefUnallocatedColour = RgbToColor(0xFF0000);
         },
         0, false, base, ColorToQColor(RgbToColor(0xFF0000))},
        {"late delivery at 1,500 minutes",
         [&](TListJob &j) {
             // 1501 minutes against an allowance of 1500 is one minute late. The setup replaces
             // the large allowance that the loop gives the other cases.
             j.time = ServerNow() - 1501 / 1440.0;
             j.time_p = j.time;
             j.timesup = 1500;
             PrefLateDeliveryColour = pink;
         },
         6, false, ColorToQColor(pink), ink},
        {"selected", [](TListJob &) {}, 6, true, ColorToQColor(PrefSelectedJobColour), ink},
        {"failed geocode: yellow on red even selected",
         [](TListJob &j) { j.stops[0]->geocode_failed = true; }, 4, true, ColorToQColor(RgbToColor(0xFF0000)),
         ColorToQColor(RgbToColor(0xFFFF00))},
        {"failed delivery geocode is the To cell's",
         [](TListJob &j) { j.stops[1]->geocode_failed = true; }, 4, false, base, ink},
        {"zone colours of the pick-up suburb",
         [&](TListJob &j) {
             // The preference, the area flag and a table entry for the job's zone number, frs 55,
             // are set together. bcolour becomes the background and colour the text.
             PrefZoneColouringAndSorting = true;
             AreaColourSuburb[1] = true;
             j.frs = 55;
             ZoneColourTable[55].bcolour = pink;
             ZoneColourTable[55].colour = blue;
         },
         4, false, ColorToQColor(pink), ColorToQColor(blue)},
        {"job colour in the client cell",
         [&](TListJob &j) { j.colour = blue; }, 0, false, base, ColorToQColor(blue), true},
        {"internet booking number",
         [&](TListJob &j) {
             j.bflags = QStringLiteral("i");
             PrefInternetBookingColour = pink;
             PrefHighlightInternetBookingJobNumber = true;
         },
         1, false, ColorToQColor(pink), ink, true},
        {"permanent job",
         [](TListJob &j) {
             // 1500 is below FirstBookNo, 2000, so the number is bold. The base job 4321 would not
             // be.
             j.book = 1500;
             PrefPermanentBold = true;
         },
         1, false, base, ink, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the setup, since the setups write to the same globals. Moved
        // after it, the reset would wipe out what the case needs.
        DefaultPreferences();
        AreaColourSuburb.fill(false);
        ZoneColourTable.fill(TZoneColour{});
        auto j = Job();
        j->time_p = At(10, 35);
        // About 69 days in minutes, so the late-delivery colour stays out of the cases that test
        // something else.
        j->timesup = 100000;
        c.setup(*j);
        const TRouteJobStyle s = RouteJobCellStyle(*j, c.column, c.selected, ServerNow());
        EXPECT_EQ(s.brush, c.brush);
        EXPECT_EQ(s.font, c.font);
        EXPECT_EQ(s.bold, c.bold);
    }
}

} // namespace

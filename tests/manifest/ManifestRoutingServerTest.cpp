// The "Allocated Manifest Creation" dialog on the demo site: when and where
// the run starts as it opens (the server's clock against job and position
// times), the stop address text, taking stops from the grid, the geocode
// look-up of a typed address, the routing request as the server receives it
// and what is written back into the manifest record.
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "DemoSeeds.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/common/GeocodeCandidateBox.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/TFAllocatedManifest.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "commands/DespatchCommands.h"
#include "reports/Reports.h"
#include "ReportCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ManifestRoutingTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterManifestRouting();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        // Three live jobs of two stops, both placed, one of them a pick-up-only job when there is one.
        for (const auto &r : JobListHandler->_activeJobList) {
            if (r->stops.size() != 2 || !Placed(*r->stops[0]) || !Placed(*r->stops[1]))
                continue;
            if (keys.size() < 3)
                keys.push_back({r->book, r->bday});
        }
        ASSERT_EQ(keys.size(), 3u);
        man.manid = 16301;
        man.manno = 1841;
        man.manDate = DayNumber(ServerToday());
        man.manCompany = 0;
        man.manStartSuburb = 11;
        man.manFinishSuburb = 12;
        for (const auto &k : keys) {
            auto mj = std::make_shared<tmanjob>();
            mj->book = k.first;
            mj->bday = k.second;
            man.manJobs.append(mj);
        }
    }
    void TearDown() override
    {
        ServerClockOffset = 0;
        CloseMainWindow();
        ScreenServices.clear();
        MainWindowServerTest::TearDown();
    }
    static bool Placed(const TListJobStop &s) { return s.slat != 0 && s.slong != 0; }
    TListJob *Live(size_t i) const { return JobListHandler->GetJob(keys[i].first, keys[i].second); }
    QStringList Sent(const char *command) const
    {
        return RequestsHolding(*server, QStringLiteral("despatch"),
                               QStringLiteral("command=\"%1\"").arg(QLatin1String(command)));
    }
    static QString Position(double lat, double lon) { return QString::asprintf("%.6f, %.6f", lat, lon); }

    std::vector<std::pair<int, int>> keys;
    tman man;
    ScriptedMessageAnswerer answers;
};

} // namespace

TEST(FormatStopAddressTest, CommasOnlyBetweenPartsThatAreNotBlank)
{
    struct Case {
        const char *name, *addr, *addr2, *expected;
    };
    const Case cases[] = {
        {"Acme", "1 Main St", "Unit 4", "Acme, 1 Main St, Unit 4"},
        {"  Acme  ", "1 Main St", "", "Acme, 1 Main St"},
        {"Acme", "", "Unit 4", "Acme, Unit 4"},       // no second comma: the first line is blank
        {"Acme", "  ", "  ", "Acme    "},              // blank lines as written, no comma
        {"", "1 Main St", "Unit 4", "1 Main St, Unit 4"},
        {"", "", "Unit 4", "Unit 4"},
        {"", "", "", ""},
        {"Acme", " 1 Main St ", "Rear", "Acme,  1 Main St , Rear"}, // address lines as written
    };
    for (const Case &c : cases) {
        TListJobStop s;
        s.name = QString::fromLatin1(c.name);
        s.addr = QString::fromLatin1(c.addr);
        s.addr2 = QString::fromLatin1(c.addr2);
        EXPECT_EQ(FormatStopAddress(s), QString::fromLatin1(c.expected)) << c.name << "|" << c.addr << "|" << c.addr2;
    }
}

// The server's clock runs ten minutes ahead of the workstation's: every
// comparison of the opening is made on the server's clock.
TEST_F(ManifestRoutingTest, OpeningStartsAtTheEarliestJobOrNowAndAtAFreshDriverPosition)
{
    const TDateTime local = FromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    ScopedLocalClock clock(ToQDateTime(local));
    ServerClockOffset = 10.0 / MinsPerDay;
    const TDateTime now = ServerNow();
    const double minute = 1.0 / MinsPerDay;
    struct Case {
        const char *what;
        double earliest;   // minutes from the server's now
        int loggedOn;
        double positionAge; // minutes before the server's now; <0: no position time
        bool startsNow, boxShown, ticked;
    };
    const Case cases[] = {
        // 5 minutes ago on the server's clock, 5 minutes ahead on the workstation's.
        {"earliest job in the past", -5, 0, -1, true, false, false},
        {"earliest job ahead", 30, 0, -1, false, false, false},
        {"position 59 minutes old", 30, 1, 59, false, true, true},
        // 50 minutes old on the workstation's clock.
        {"position 60 minutes old", 30, 1, 60, false, true, false},
        {"logged off, fresh position", 30, 0, 20, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second job is the earliest; the others an hour after it.
        for (size_t i = 0; i < keys.size(); ++i)
            Live(i)->time = now + (c.earliest + (i == 1 ? 0 : 60)) * minute;
        TdriverDetails dd;
        dd.drno = QStringLiteral("42");
        dd.drNumber = 42;
        dd.drloggedon = c.loggedOn;
        dd.drlocation = QStringLiteral("Clayton");
        dd.drlat = -37.9;
        dd.drlong = 145.1;
        dd.drgpsupdated = c.positionAge < 0 ? 0 : now - c.positionAge * minute;
        TFAllocatedManifest d(man, &dd);
        const TDateTime expected = c.startsNow ? now : Live(1)->time;
        EXPECT_NEAR(d.startDatetime, expected, 1e-9);
        EXPECT_EQ(d.StartDate->date(), ToQDate(expected));
        EXPECT_EQ(d.Starttime->text(), FormatDateTime(QStringLiteral("hh:nn am/pm"), expected));
        EXPECT_EQ(d.startAtDriverLocation->isVisibleTo(&d), c.boxShown);
        EXPECT_EQ(d.startAtDriverLocation->isChecked(), c.ticked);
        if (c.boxShown) {
            EXPECT_EQ(d.startAtDriverLocation->text(),
                      QStringLiteral("Start at driver 42 location as of ")
                          + FormatDateTime(QStringLiteral("dd/mm hh:nn am/pm"), dd.drgpsupdated)
                          + QStringLiteral(" (Clayton)"));
        }
        EXPECT_TRUE(d.StartAndFinish->isChecked());
        EXPECT_FALSE(d.FinishAddress->isEnabled());
        if (c.ticked) {
            EXPECT_FALSE(d.StartAddress->isEnabled());
            EXPECT_EQ(d.StartAddress->currentText(), QString());
            EXPECT_EQ(d.startlat, -37.9);
            EXPECT_EQ(d.finishlon, 145.1);
            EXPECT_EQ(d.StartLocation->text(), Position(-37.9, 145.1));
        } else {
            // The earliest job's first stop.
            const TListJobStop &s = *Live(1)->stops[0];
            EXPECT_TRUE(d.StartAddress->isEnabled());
            EXPECT_EQ(d.StartAddress->currentText(),
                      FormatStopAddress(s) + QStringLiteral(", ") + s.sub.str() + QLatin1Char(' ')
                          + QString::number(s.pcode));
            EXPECT_EQ(d.startlat, s.slat);
            EXPECT_EQ(d.finishlat, s.slat);
            EXPECT_EQ(d.FinishLocation->text(), Position(s.slat, s.slong));
        }
    }
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(ManifestRoutingTest, GridStopsSetStartAndFinishAndAStopWithoutPlaceCannotBeRouted)
{
    TFAllocatedManifest d(man, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_EQ(d.Grid->rowCount(), 3);
    ASSERT_EQ(d.Grid->columnCount(), 7);
    EXPECT_EQ(d.Grid->horizontalHeaderItem(3)->text(), QStringLiteral("Start Location"));
    const TListJob &j = *d.Rows()[2];
    EXPECT_EQ(d.Grid->item(2, 0)->text(), QString::number(j.book));
    EXPECT_EQ(d.Grid->item(2, 4)->text(), FormatStopAddress(*j.stops[1]));
    EXPECT_EQ(d.Grid->item(2, 5)->text(), j.stops[1]->sub.str() + QLatin1Char(' ') + QString::number(j.stops[1]->pcode));
    EXPECT_EQ(d.Grid->item(2, 6)->text(), Position(j.stops[1]->slat, j.stops[1]->slong));

    auto cellCentre = [&](int row, int column) {
        return d.Grid->visualRect(d.Grid->model()->index(row, column)).center();
    };
    // A right click on the delivery of the third job: the finish, "same location" unticked.
    QTest::mouseClick(d.Grid->viewport(), Qt::RightButton, {}, cellCentre(2, 5));
    EXPECT_FALSE(d.StartAndFinish->isChecked());
    EXPECT_TRUE(d.FinishAddress->isEnabled());
    EXPECT_EQ(d.finishlat, j.stops[1]->slat);
    EXPECT_EQ(d.FinishLocation->text(), Position(j.stops[1]->slat, j.stops[1]->slong));
    EXPECT_TRUE(d.FinishAddress->currentText().startsWith(FormatStopAddress(*j.stops[1])));
    EXPECT_EQ(d.Grid->currentRow(), 2);
    // A double click on the pick-up of the second job: the start alone.
    const TListJob &k = *d.Rows()[1];
    QTest::mouseDClick(d.Grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    EXPECT_EQ(d.startlat, k.stops[0]->slat);
    EXPECT_EQ(d.StartLocation->text(), Position(k.stops[0]->slat, k.stops[0]->slong));
    EXPECT_EQ(d.finishlat, j.stops[1]->slat);
    // The job number column takes nothing.
    QTest::mouseDClick(d.Grid->viewport(), Qt::LeftButton, {}, cellCentre(0, 0));
    EXPECT_EQ(d.startlat, k.stops[0]->slat);

    // A stop without coordinates: "UNKNOWN", and Route says why and sends nothing.
    const auto saved = std::make_pair(d.Rows()[0]->stops[0]->slat, d.Rows()[0]->stops[0]->slong);
    const_cast<TListJob &>(*d.Rows()[0]).stops[0]->slat = 0;
    QTest::mouseDClick(d.Grid->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
    EXPECT_EQ(d.StartLocation->text(), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(d.StartAddress->currentText(), QString());
    EXPECT_EQ(d.startlat, 0);
    const_cast<TListJob &>(*d.Rows()[0]).stops[0]->slat = saved.first;
    server->clearRequests();
    answers.push(MsgResult::Ok);
    d.RouteButton->click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Please enter a valid starting location")});
    // A start but no finish.
    QTest::mouseDClick(d.Grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
    QTest::mouseClick(d.Grid->viewport(), Qt::RightButton, {}, cellCentre(0, 1));
    const_cast<TListJob &>(*d.Rows()[0]).stops[0]->slat = 0;
    QTest::mouseClick(d.Grid->viewport(), Qt::RightButton, {}, cellCentre(0, 1));
    EXPECT_EQ(d.FinishLocation->text(), QStringLiteral("UNKNOWN"));
    answers.push(MsgResult::Ok);
    d.RouteButton->click();
    EXPECT_EQ(answers.texts().value(1), QStringLiteral("Please enter a valid finish location"));
    EXPECT_TRUE(Sent("optimiseHubManifest").isEmpty());
    EXPECT_TRUE(d.isVisible());
    (void)saved;
    d.reject();
}

// An address longer than its box reads from its first letter wherever the
// dialog puts it there: the earliest stop at opening, a stop taken from the
// grid as start or finish.
TEST_F(ManifestRoutingTest, AnAddressTheDialogSetsShowsFromItsFirstLetter)
{
    for (size_t i = 0; i < keys.size(); ++i)
        for (auto &stop : Live(i)->stops)
            stop->name = QStringLiteral("Southern Cross Precision Engineering Pty Ltd");
    TFAllocatedManifest d(man, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto readsFromStart = [](QComboBox *box) {
        QLineEdit *edit = box->lineEdit();
        EXPECT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width())
            << "the address fits its box: " << edit->text().toStdString();
        EXPECT_EQ(edit->cursorPosition(), 0) << box->objectName().toStdString();
        // The first letter is drawn at the box's left edge.
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 12) << box->objectName().toStdString();
    };
    {
        SCOPED_TRACE("opening");
        readsFromStart(d.StartAddress);
    }
    auto cellCentre = [&](int row, int column) {
        return d.Grid->visualRect(d.Grid->model()->index(row, column)).center();
    };
    {
        SCOPED_TRACE("a stop as the start");
        QTest::mouseDClick(d.Grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
        readsFromStart(d.StartAddress);
        readsFromStart(d.FinishAddress);
    }
    {
        SCOPED_TRACE("a stop as the finish");
        QTest::mouseClick(d.Grid->viewport(), Qt::RightButton, {}, cellCentre(2, 1));
        readsFromStart(d.FinishAddress);
    }
    ExpectReadable(&d, QStringLiteral("manifest_routing-long-address"));
    d.reject();
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(ManifestRoutingTest, TypedAddressIsLookedUpFromTheFifthCharacterAndACandidatePlacesIt)
{
    TFAllocatedManifest d(man, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The dialog's look-up timer runs once soon after creation; typed before
    // it has, the text it finds would be looked up a second time when it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.busyTimer->isActive(); }, 10000));
    server->clearRequests();
    QLineEdit *edit = d.StartAddress->lineEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("Foun"));
    EXPECT_TRUE(Sent("geocode").isEmpty());
    EXPECT_TRUE(d.startchanged);
    QTest::keyClicks(edit, QStringLiteral("d"));
    ASSERT_EQ(Sent("geocode").size(), 1);
    EXPECT_TRUE(Sent("geocode")[0].contains(QStringLiteral("<geocode command=\"geocode\" address=\"Found\"")))
        << Sent("geocode")[0].toStdString();
    EXPECT_FALSE(d.busy);
    ASSERT_GE(d.StartAddress->count(), 2);
    EXPECT_TRUE(d.StartCandidates->Dropped());
    EXPECT_EQ(edit->text(), QStringLiteral("Found"));
    EXPECT_EQ(edit->cursorPosition(), 5);
    // The look-up emptied the start; the finish follows the start only when one is chosen.
    EXPECT_EQ(d.startlat, 0);
    EXPECT_EQ(d.StartLocation->text(), QString());
    const int chosen = d.StartAddress->findText(QStringLiteral("12 Foundry Road, Dandenong South VIC 3175"));
    ASSERT_GE(chosen, 0);
    {
        QPixmap shot = d.grab();
        QPainter p(&shot);
        p.drawPixmap(d.mapFromGlobal(d.StartCandidates->list->pos()), d.StartCandidates->list->grab());
        p.end();
        EXPECT_TRUE(shot.save(QStringLiteral(GRAB_DIR "/manifest-routing.png")));
    }
    ExpectReadable(&d, QStringLiteral("manifest_routing"));
    for (int i = 0; i <= chosen; ++i)
        QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(d.StartCandidates->Dropped());
    EXPECT_EQ(Sent("geocode").size(), 1); // a chosen candidate is not looked up again
    EXPECT_DOUBLE_EQ(d.startlat, -37.9821);
    EXPECT_DOUBLE_EQ(d.startlon, 145.2153);
    EXPECT_EQ(d.StartLocation->text(), QStringLiteral("-37.982100, 145.215300"));
    EXPECT_EQ(d.FinishLocation->text(), QStringLiteral("-37.982100, 145.215300"));
    // The chosen answer reads from its first letter.
    EXPECT_EQ(edit->text(), QStringLiteral("12 Foundry Road, Dandenong South VIC 3175"));
    EXPECT_EQ(edit->cursorPosition(), 0);
    EXPECT_DOUBLE_EQ(d.finishlat, -37.9821);
    // A look-up that gets no answer leaves the list as it was and clears the
    // changed mark: the next change looks nothing up until the despatcher types.
    const int candidates = d.StartAddress->count();
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"despatch\" when=\"before\"/>")));
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_FALSE(d.busy);
    EXPECT_FALSE(d.startchanged);
    EXPECT_EQ(d.startlat, 0);
    EXPECT_EQ(d.StartAddress->count(), candidates);
    EXPECT_EQ(Sent("geocode").size(), 2);
    d.StartAddress->setEditText(QStringLiteral("Foundry Road"));
    EXPECT_EQ(Sent("geocode").size(), 2);
    d.reject();
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(ManifestRoutingTest, RouteSendsTheManifestWithEachJobsStopAndCancelWritesNothing)
{
    // The first job is a pick-up-only job: routed by its pick-up.
    Live(0)->bflags = Live(0)->bflags.str() + QLatin1Char('y');
    TdriverDetails dd;
    dd.drno = QStringLiteral("42");
    dd.drNumber = 42;
    dd.drloggedon = 1;
    dd.drlat = -37.9;
    dd.drlong = 145.1;
    dd.drgpsupdated = ServerNow() - 3.0 / 24; // stale: the run starts at the earliest job
    const tman before = man;
    {
        TFAllocatedManifest d(man, &dd);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // A typed start time replaces the time of day only.
        const TDateTime day = DateOf(d.startDatetime);
        d.Starttime->setFocus();
        d.Starttime->setText(QStringLiteral("7:05 am"));
        QTest::keyClick(d.Starttime, Qt::Key_Tab);
        EXPECT_NEAR(d.startDatetime, day + EncodeTime(7, 5), 1e-9);
        const auto &rows = d.Rows();
        ASSERT_EQ(rows.size(), 3u);
        const double startlat = d.startlat, startlon = d.startlon;
        ASSERT_NE(startlat, 0);

        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse element=\"manifest\" command=\"optimiseHubManifest\" status=\"FAILED\" reason=\"No route\"/>")));
        answers.push(MsgResult::Ok);
        d.RouteButton->click();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Routing Failed\r\nNo route")});
        EXPECT_TRUE(d.isVisible());
        const QStringList sent = Sent("optimiseHubManifest");
        ASSERT_EQ(sent.size(), 1);
        const QString head =
            QStringLiteral("<manifest command=\"optimiseHubManifest\" user=\"%1\" manifestid=\"16301\" manifestno=\"1841\" "
                           "driver=\"42\" date=\"%2\" company=\"0\" startsuburb=\"11\" finishsuburb=\"12\" "
                           "manifestdate=\"%3\" manifesttime=\"070500\" lat=\"%4\" long=\"%5\" finishlat=\"%4\" "
                           "finishlong=\"%5\" cust=\"%6\">")
                .arg(OperatorName)
                .arg(man.manDate)
                .arg(FormatDateTime(QStringLiteral("yyyymmdd"), day))
                .arg(FloatToAttr(startlat), FloatToAttr(startlon), rows[0]->client.str().trimmed());
        EXPECT_TRUE(sent[0].contains(head)) << sent[0].toStdString() << "\n" << head.toStdString();
        for (size_t i = 0; i < rows.size(); ++i) {
            const TListJob &j = *rows[i];
            const bool pickup = i == 0;
            const QString job = QStringLiteral("<job book=\"%1\" bday=\"%2\" weight=\"%3\" company=\"%4\" subno=\"%5\" "
                                               "stopid=\"%6\"/>")
                                    .arg(j.book)
                                    .arg(j.bday)
                                    .arg(j.wgt)
                                    .arg(j.company)
                                    .arg(pickup ? j.frs : j.tos)
                                    .arg(j.stops[pickup ? 0 : 1]->stopid);
            EXPECT_TRUE(sent[0].contains(job)) << job.toStdString();
        }
        EXPECT_EQ(sent[0].count(QStringLiteral("<job ")), 3);
        d.CancelButton->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
    }
    EXPECT_EQ(man.startLat, before.startLat);
    EXPECT_EQ(man.finishLat, before.finishLat);
    EXPECT_EQ(man.FinishLon, before.FinishLon);
    EXPECT_EQ(man.manstarttime, before.manstarttime);
    // No driver: no driver attribute.
    {
        TFAllocatedManifest d(man, nullptr);
        server->clearRequests();
        answers.push(MsgResult::Ok);
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse element=\"manifest\" command=\"optimiseHubManifest\" status=\"FAILED\" reason=\"No route\"/>")));
        EXPECT_FALSE(d.Route());
        ASSERT_EQ(Sent("optimiseHubManifest").size(), 1);
        EXPECT_FALSE(Sent("optimiseHubManifest")[0].contains(QStringLiteral("driver=")));
    }
}

// The builder reaches both windows: "Optimise Manifest" on a hub-routing site
// opens the routing dialog on the manifest's jobs, and "Print Manifest"
// prints the run sheet.
TEST_F(ManifestRoutingTest, TheBuilderOpensRoutingOnItsManifestAndPrintsItsRunSheet)
{
    RegisterManifestBuilder();
    RegisterReports();
    RegisterManifestRouting();
    ScreenServices.ShowManifestBuilder();
    QPointer<TFManifestBuilder> w = TFManifestBuilder::Instance();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitFor([&] { return !w->lists.Filling(); }));
    const int manid = 5320;
    const TListManifest *held = w->lists.FindManifest(manid);
    const qsizetype had = held ? held->jobs.size() : 0;
    std::vector<std::shared_ptr<TListJob>> jobs;
    for (size_t i = 0; i < 2 && i < w->lists.visibleManifestJobs.size(); ++i)
        jobs.push_back(CopyListJob(*w->lists.visibleManifestJobs[i]));
    ASSERT_EQ(jobs.size(), 2u);
    for (auto &j : jobs)
        EXPECT_TRUE(DCManifestJob(j.get(), manid, -1, 0));
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *m = w->lists.FindManifest(manid);
        return m && m->jobs.size() == had + 2;
    }));
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findData(manid));
    w->ComboBox1Select();
    const TListManifest *m = w->lists.FindManifest(manid);
    ASSERT_TRUE(m);
    std::vector<int> books;
    for (const auto &j : m->jobs)
        books.push_back(j->book);

    HUBRouteEnabled = true;
    answers.push(MsgResult::Yes);
    // As the builder's confirmation closes, another window (or none) may be
    // the active one.
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    {
        DialogRun<TFAllocatedManifest> run([&](TFAllocatedManifest &d) {
            std::vector<int> shown;
            for (const auto &r : d.Rows())
                shown.push_back(r->book);
            EXPECT_EQ(shown, books);
            EXPECT_EQ(d.Grid->rowCount(), int(books.size()));
            EXPECT_FALSE(d.startAtDriverLocation->isVisible());
            // Every address and suburb shows whole.
            EXPECT_EQ(CutCells(d.Grid).join(QStringLiteral("; ")).toStdString(), "");
            // It belongs to the builder, which stays on top: it shows above it.
            EXPECT_EQ(d.parentWidget(), w.data());
            d.CancelButton->click();
        });
        w->RunAction(QStringLiteral("Optimise Manifest"));
    }
    HUBRouteEnabled = false;
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Are you sure you want to optimise the current run?")});
    EXPECT_TRUE(Sent("optimiseHubManifest").isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("run.pdf"));
    SetReportPdfTarget(pdf);
    TReportCapture printed;
    w->RunAction(QStringLiteral("Print Manifest"));
    SetReportPdfTarget(QString());
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    EXPECT_EQ(printed.count, 1);
    EXPECT_TRUE(printed.text.contains(QStringLiteral("Manifest %1 ").arg(m->man.manno))) << printed.text.toStdString();
    size_t bands = printed.document.Places(QStringLiteral("detail")).size();
    bands += printed.document.Places(QStringLiteral("stop")).size() + printed.document.Places(QStringLiteral("firststop")).size();
    EXPECT_GE(bands, books.size());
    w->close();
    QCoreApplication::processEvents();
}

TEST_F(ManifestRoutingTest, RoutingCompleteClosesWithOkAndWritesTheStartAndFinishBack)
{
    man.manid = 5322;
    const double minute = 1.0 / MinsPerDay;
    for (size_t i = 0; i < keys.size(); ++i)
        Live(i)->time = ServerNow() + (90 + 10 * double(i)) * minute;
    TFAllocatedManifest d(man, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Start at the first job's pick-up, finish at the last job's delivery.
    const TListJobStop &first = *d.Rows()[0]->stops[0];
    const TListJobStop &last = *d.Rows()[2]->stops[1];
    EXPECT_EQ(d.startlat, first.slat);
    d.TakeStopAsFinish(2, 4);
    const TDateTime start = d.startDatetime;
    answers.push(MsgResult::Ok);
    d.RouteButton->click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Routing Complete")});
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(man.startLat, first.slat);
    EXPECT_EQ(man.startLon, first.slong);
    EXPECT_EQ(man.finishLat, last.slat);
    EXPECT_EQ(man.FinishLon, last.slong);
    EXPECT_DOUBLE_EQ(man.manstarttime, start);
    // The server keeps the start and finish and puts the jobs on the manifest.
    const QList<QStringList> stored =
        server->query(QStringLiteral("SELECT startlat, startlon, finishlat, finishlon FROM manifests WHERE id=5322"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NEAR(stored[0].value(0).toDouble(), first.slat, 1e-9);
    EXPECT_NEAR(stored[0].value(3).toDouble(), last.slong, 1e-9);
    EXPECT_TRUE(WaitFor([this] {
        for (size_t i = 0; i < keys.size(); ++i)
            if (!Live(i) || Live(i)->manid != 5322)
                return false;
        return true;
    }));
}

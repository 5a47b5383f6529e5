// The run-sheet builder on the demo site after a demo log-in: opened through
// its entry and the heading menu's hidden item, its list against the job
// list handler and the filters, a demo run sheet loaded through the search
// dialog, jobs dragged onto the run sheet and the pre-allocation grid, the
// stop bands' click zones and the stop editor, the address checks against
// the test server (pushed confidences, refusals), the unmanifest drop, and
// grabs of the window and both dialogs.
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "frames/heading/TFrameHMenu.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "screens/runsheets/TFrsStopEdit.h"
#include "screens/runsheets/TFrunSheetBuilder.h"
#include "screens/runsheets/TFrunSheetSearch.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace {

class RunSheetBuilderTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterHeadingMenuFrame();
        RegisterRunSheetBuilder();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        TFrunSheetBuilder::FillHeldAt = nullptr;
        TFrunSheetBuilder::FillSliceNs = TTurnSlice::WorkNs;
        delete TFrunSheetBuilder::Instance();
        ScreenServices.clear();
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    TFrunSheetBuilder *Open()
    {
        ScreenServices.ShowRunSheetBuilder();
        TFrunSheetBuilder *w = TFrunSheetBuilder::Instance();
        if (w)
            (void)QTest::qWaitForWindowExposed(w);
        // The first show puts the day's jobs in the list in slices.
        if (w && TFrunSheetBuilder::FillSliceNs > 0)
            EXPECT_TRUE(WaitFor([w] { return !w->Filling(); }));
        return w;
    }
    // Drags the last area-1 job not yet picked up that `onManifest` picks
    // from the manifests onto the available jobs (a job the list does not
    // show yet); its key, or book 0 when none is there or the list refuses it.
    template <class P>
    static TJobKey DragAManifestJobOverTheList(TFrunSheetBuilder *w, TDragDrop &d, P onManifest)
    {
        TListJob *job = nullptr;
        for (const auto &r : JobListHandler->_activeJobList)
            if (onManifest(*r) && r->servarea == 1 && r->time_a <= 0)
                job = r.get();
        if (!job || w->jobs.SectionOf(job->book, job->bday) != -1)
            return {};
        d.fromMAlloc = true;
        d.SetLj(job);
        const QPoint at = w->AvailableJobs->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->AvailableJobs->viewport(), &enter);
        if (!enter.isAccepted())
            return {};
        return {job->book, job->bday};
    }
    // The listed keys in display order.
    static std::vector<TJobKey> Listed(TFrunSheetBuilder *w)
    {
        std::vector<TJobKey> out;
        for (const SJob &r : w->jobs)
            out.push_back(r.Key());
        return out;
    }
    // The first listed job satisfying `pred`, as a grid row (0: none).
    template <class P>
    static int RowWhere(TFrunSheetBuilder *w, P pred)
    {
        for (int r = 1; r <= int(w->jobs.size()); ++r)
            if (const TListJob *j = w->JobAtRow(r); j && pred(*j))
                return r;
        return 0;
    }
    static QPoint RsRowPoint(TFrunSheetBuilder *w, int gridRow, int x)
    {
        const QRect r = w->rsGrid->visualRect(w->rsGrid->model()->index(gridRow - 1, 0));
        return QPoint(x, r.center().y());
    }
    static void ClickRs(TFrunSheetBuilder *w, int gridRow, int x)
    {
        QTest::mouseClick(w->rsGrid->viewport(), Qt::LeftButton, {}, RsRowPoint(w, gridRow, x));
    }
    // Loads the demo run sheet of that id through the search dialog.
    void LoadDemoRunSheet(TFrunSheetBuilder *w, int rsid, bool grab = false)
    {
        DialogRun<TFrunSheetSearch> run([rsid, grab](TFrunSheetSearch &d) {
            int row = -1;
            for (size_t i = 0; i < d.RSList.size(); ++i)
                if (d.RSList[i].ID == rsid)
                    row = int(i);
            EXPECT_GE(row, 0);
            if (grab)
                ExpectReadable(&d, QStringLiteral("run-sheet-search"));
            d.rsSGrid->selectRow(std::max(row, 0));
            QTest::mouseClick(d.SLoadEdit, Qt::LeftButton);
        });
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    }
};

// The first show fills the list in slices across turns of the event loop
// (here one job a slice), jobs the server takes off meanwhile staying out,
// one the fill had listed and one it had yet to come to: the same rows in
// the same order with the same totals and grid as a fill in one go. The
// fill is held before the second until both are gone, so both cases come
// whatever the pace of the turns and of the pushes.
TEST_F(RunSheetBuilderTest, TheListFilledInSlicesIsTheListFilledAtOnce)
{
    const auto shown = [](TFrunSheetBuilder *w) {
        QStringList out;
        for (QLineEdit *e : {w->UTotalPieces, w->UTotalWeight, w->UTotalVol, w->UTotalDWeight, w->utotalChargeQty,
                             w->UTotalStops})
            out << e->text();
        out << QString::number(w->AvailableJobs->model()->rowCount());
        return out;
    };
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->Filling());
    const std::vector<TJobKey> whole = Listed(w);
    ASSERT_GT(whole.size(), 3u);
    delete w;
    // In the order the fill takes them (the job list's): the first listed
    // job, and one listed well after it.
    const auto listed = [&](const TListJob &j) {
        return std::any_of(whole.begin(), whole.end(), [&](const TJobKey &k) { return k.book == j.book && k.bday == j.bday; });
    };
    std::vector<TJobKey> inFillOrder;
    for (const auto &r : JobListHandler->_activeJobList)
        if (listed(*r))
            inFillOrder.push_back({r->book, r->bday});
    ASSERT_EQ(inFillOrder.size(), whole.size());
    const TJobKey placed = inFillOrder.front();
    const TJobKey notYet = inFillOrder[inFillOrder.size() / 2];
    const auto held = [](const TJobKey &k) { return JobListHandler->GetJob(k.book, k.bday) != nullptr; };

    const qint64 slice = TFrunSheetBuilder::FillSliceNs;
    TFrunSheetBuilder::FillSliceNs = 0;
    TFrunSheetBuilder::FillHeldAt = [&](int book, int bday) {
        return book == notYet.book && bday == notYet.bday && (held(placed) || held(notYet));
    };
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Filling());
    ASSERT_TRUE(WaitFor([&] { return w->jobs.SectionOf(placed.book, placed.bday) != -1; })) << "listed before the hold";
    EXPECT_EQ(w->jobs.SectionOf(notYet.book, notYet.bday), -1) << "not yet come to";
    for (const TJobKey &k : {placed, notYet})
        ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(k.book).arg(k.bday)));
    ASSERT_TRUE(WaitFor([&] { return !held(placed) && !held(notYet) && !w->Filling(); }, 30000));
    TFrunSheetBuilder::FillHeldAt = nullptr;
    TFrunSheetBuilder::FillSliceNs = slice;
    std::vector<TJobKey> expected;
    for (const TJobKey &k : whole)
        if (!(k.book == placed.book && k.bday == placed.bday) && !(k.book == notYet.book && k.bday == notYet.bday))
            expected.push_back(k);
    ASSERT_EQ(expected.size(), whole.size() - 2);
    EXPECT_TRUE(Listed(w) == expected);
    const QStringList sliced = shown(w);
    delete w;
    w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->Filling());
    EXPECT_TRUE(Listed(w) == expected);
    EXPECT_EQ(shown(w), sliced);
}

TEST_F(RunSheetBuilderTest, ListsTheUnmanifestedJobsFiltersSortsAndTotals)
{
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Run Sheet Builder"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // The company list: hidden below two companies.
    EXPECT_EQ(w->ShowCompanyList->isVisible(), CompanyCount >= 2);
    if (CompanyCount >= 2) {
        ASSERT_EQ(w->ShowCompanyList->count(), CompanyCount + 1);
        EXPECT_EQ(w->ShowCompanyList->itemText(0), QStringLiteral("-- All Companies --"));
        EXPECT_EQ(w->ShowCompanyList->itemText(1), CompanyNames[0]);
    }
    ASSERT_GT(w->serviceArea->count(), 0);

    // Every listed job is an active row that is on no manifest, fit for the
    // list and passing the filters; every active job that qualifies is listed.
    const std::vector<TJobKey> listed = Listed(w);
    ASSERT_FALSE(listed.empty());
    std::set<std::pair<int, int>> keys;
    for (const TJobKey &k : listed) {
        const TListJob *j = JobListHandler->GetJob(k.book, k.bday);
        ASSERT_NE(j, nullptr);
        EXPECT_LE(j->manid, 0);
        EXPECT_TRUE(RunSheetJobPassesFilters(*j, w->filter));
        keys.insert({k.book, k.bday});
    }
    EXPECT_EQ(keys.size(), listed.size());  // no job twice
    // Default order: service area, then ready time.
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_LE(CompareRunSheetJobs(*listed[i - 1].Row(), *listed[i].Row(), -1), 0);
    // Totals of the listed jobs.
    EXPECT_EQ(w->UTotalStops->text(), QString::number(listed.size()));

    // A second showing lists nothing twice.
    w->close();
    ScreenServices.ShowRunSheetBuilder();
    EXPECT_EQ(TFrunSheetBuilder::Instance(), w);
    EXPECT_EQ(Listed(w).size(), listed.size());

    // Unticking an area takes its jobs out; ticking it brings them back.
    const int area = w->areaNumber[0];
    int inArea = 0;
    for (const TJobKey &k : listed)
        inArea += k.Row()->servarea == area;
    w->serviceArea->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Listed(w).size(), listed.size() - size_t(inArea));
    for (const TJobKey &k : Listed(w))
        EXPECT_NE(k.Row()->servarea, area);
    w->serviceArea->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(Listed(w).size(), listed.size());

    // One company: only its jobs.
    if (CompanyCount >= 2) {
        w->ShowCompanyList->setCurrentIndex(2);
        for (const TJobKey &k : Listed(w))
            EXPECT_EQ(k.Row()->company, 1);
        w->ShowCompanyList->setCurrentIndex(0);
        EXPECT_EQ(Listed(w).size(), listed.size());
    }

    // The heading: "Job No" sorts by number, "LC%" back to the default.
    QHeaderView *h = w->AvailableJobs->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(w->sortOrder, 1);
    const std::vector<TJobKey> byNumber = Listed(w);
    for (size_t i = 1; i < byNumber.size(); ++i)
        EXPECT_LT(byNumber[i - 1].book, byNumber[i].book);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(17) + 5, 5));
    EXPECT_EQ(w->sortOrder, -1);
    EXPECT_EQ(Listed(w), listed);

    // Tomorrow: only jobs ready tomorrow.
    w->DateTimePicker1->setDate(QDate::currentDate().addDays(1));
    for (const TJobKey &k : Listed(w))
        EXPECT_EQ(int(std::floor(k.Row()->time)), int(Today()) + 1);
    w->DateTimePicker1->setDate(QDate::currentDate());
    EXPECT_EQ(Listed(w).size(), listed.size());

    // A click on a row fills the detail panel.
    const int row = RowWhere(w, [](const TListJob &j) { return j.stops.size() >= 2; });
    ASSERT_GT(row, 0);
    const QRect cell = w->AvailableJobs->visualRect(w->AvailableJobs->model()->index(row - 1, 1));
    QTest::mouseClick(w->AvailableJobs->viewport(), Qt::LeftButton, {}, cell.center());
    const TListJob *job = w->JobAtRow(row);
    EXPECT_EQ(w->AJobNO->text(), QString::number(job->book));
    EXPECT_EQ(w->AJob, job->book);
    EXPECT_FALSE(w->ASuburb->text().isEmpty());
}

TEST_F(RunSheetBuilderTest, HeadingMenuItemStaysHiddenAndOpensTheBuilder)
{
    auto *menu = window->findChild<TFrameHMenu *>();
    ASSERT_NE(menu, nullptr);
    QAction *item = menu->toolsItems.value(QStringLiteral("Run sheets"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible());
    item->trigger();
    ASSERT_NE(TFrunSheetBuilder::Instance(), nullptr);
    EXPECT_TRUE(TFrunSheetBuilder::Instance()->isVisible());
}

TEST_F(RunSheetBuilderTest, LoadsARunSheetDragsJobsInAndEditsStops)
{
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    LoadDemoRunSheet(w, 81, true);
    // Three stops, out of order on the server, collapsed and numbered by sequence.
    ASSERT_EQ(w->rs.displayList.size(), 3u);
    EXPECT_EQ(static_cast<TrsStop *>(w->rs.displayList[0]->LineObject)->sequence, 1);
    EXPECT_EQ(static_cast<TrsStop *>(w->rs.displayList[2]->LineObject)->sequence, 3);
    EXPECT_EQ(w->rsDriverLbl->text(), QStringLiteral("12"));
    EXPECT_EQ(w->rsDateLbl->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(w->rslastChangedlbl->text().startsWith(QStringLiteral("Last Changed: ")));
    EXPECT_EQ(w->rsGrid->rowHeight(0), 28);

    // Click zones of a stop band: x 20 expands, 15 and 35 do nothing.
    ClickRs(w, 1, 15);
    EXPECT_EQ(w->rs.displayList.size(), 3u);
    ClickRs(w, 1, 20);
    ASSERT_EQ(w->rs.displayList.size(), 4u);
    EXPECT_EQ(w->rsGrid->rowHeight(1), 20);
    ClickRs(w, 1, 35);
    EXPECT_EQ(w->rs.displayList.size(), 4u);
    ClickRs(w, 1, 16);
    EXPECT_EQ(w->rs.displayList.size(), 3u);
    ClickRs(w, 1, 34);
    EXPECT_EQ(w->rs.displayList.size(), 4u);
    ClickRs(w, 2, 34);  // an action row toggles its stop
    EXPECT_EQ(w->rs.displayList.size(), 3u);
    {
        ScriptedMessageAnswerer answers{MsgResult::Cancel, MsgResult::Ok};
        ClickRs(w, 3, 80);
        EXPECT_EQ(w->rs.stops.size(), 3u);
        ClickRs(w, 3, 80);
        EXPECT_EQ(w->rs.stops.size(), 2u);
        ASSERT_EQ(answers.count(), 2);
        EXPECT_EQ(answers.last().text, QStringLiteral("Are you sure you want to delete this stop?"));
    }

    // The stop editor from x 51: a refused postcode keeps the dialog open.
    TrsStop *first = static_cast<TrsStop *>(w->rs.displayList[0]->LineObject);
    {
        ScriptedMessageAnswerer answers;
        DialogRun<TFrsStopEdit> run([&answers](TFrsStopEdit &d) {
            ExpectReadable(&d, QStringLiteral("run-sheet-stop-edit"));
            d.seName->setFocus();
            d.seName->setText(QStringLiteral("Depot"));
            QTest::keyClick(d.seName, Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.seAdd1->hasFocus());
            d.sePcode->setText(QStringLiteral("30a0"));
            QTest::mouseClick(d.SLoadEdit, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(answers.count(), 1);
            d.sePcode->setText(QStringLiteral("3001"));
            QTest::mouseClick(d.SLoadEdit, Qt::LeftButton);
        });
        ClickRs(w, 1, 51);
        EXPECT_EQ(answers.last().text, QStringLiteral("Postcode must be a whole number"));
    }
    EXPECT_EQ(first->name, QStringLiteral("Depot"));
    EXPECT_EQ(first->postcode, 3001);

    // Two jobs dragged from the list: two expanded stops at the end.
    w->rs.Clear();
    w->ConfigureDisplay();
    const int r1 = RowWhere(w, [](const TListJob &j) { return j.stops.size() >= 2; });
    const int r2 = RowWhere(w, [r1, w](const TListJob &j) { return j.book != w->JobAtRow(r1)->book; });
    ASSERT_GT(r1, 0);
    ASSERT_GT(r2, 0);
    const TListJob *j1 = w->JobAtRow(r1);
    const TListJob *j2 = w->JobAtRow(r2);
    for (int r : {r1, r2}) {
        std::unique_ptr<TDragDrop> d = w->MakeAvailableDrag(r);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->fromRsUnalloc);
        const QRect vp = w->rsGrid->viewport()->rect();
        QDragEnterEvent enter(vp.center(), Qt::MoveAction | Qt::CopyAction, d.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->rsGrid->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(vp.center()), Qt::MoveAction | Qt::CopyAction, d.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(w->rsGrid->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    ASSERT_EQ(w->rs.stops.size(), 2u);
    EXPECT_EQ(w->rs.displayList.size(), 2 + j1->stops.size() + j2->stops.size());
    EXPECT_EQ(ActionJob(static_cast<TrsAction *>(w->rs.displayList[1]->LineObject))->refNumber, j1->book);
    EXPECT_EQ(w->rsGrid->rowHeight(0), 28);
    EXPECT_EQ(w->rsGrid->rowHeight(1), 20);

    // The first job on the pre-allocation grid: one row per leg.
    {
        std::unique_ptr<TDragDrop> d = w->MakeAvailableDrag(r1);
        w->DropOnPreAlloc(d.get());
    }
    ASSERT_EQ(w->rs.preAllocatedDisplayList.size(), j1->stops.size());
    EXPECT_EQ(w->preAllocGrid->model()->rowCount(), int(j1->stops.size()));
    EXPECT_EQ(static_cast<TrsJob *>(w->rs.preAllocatedDisplayList[1]->LineObject)->legSeq, 2);

    // A run-sheet line dragged within the grid: the last leg of the first
    // stop onto its first leg.
    {
        const int lastLeg = int(j1->stops.size()) + 1;
        std::unique_ptr<TDragDrop> d = w->MakeRsDrag(lastLeg);
        ASSERT_TRUE(d);
        const void *moved = d->dispLine->LineObject;
        w->DropOnRsGrid(d.get(), 2);
        EXPECT_EQ(w->rs.displayList[2]->LineObject, moved);
    }
    // Refused while a request is outstanding.
    DespatchBusy = true;
    EXPECT_FALSE(w->MakeAvailableDrag(r1));
    EXPECT_FALSE(w->MakeRsDrag(1));
    DespatchBusy = false;

    // The detail panel, a loaded sheet, dragged jobs: the grab.
    const QRect cell = w->AvailableJobs->visualRect(w->AvailableJobs->model()->index(r1 - 1, 1));
    QTest::mouseClick(w->AvailableJobs->viewport(), Qt::LeftButton, {}, cell.center());
    LoadDemoRunSheet(w, 84);
    w->rs.AddJobStop(*j2);
    w->ConfigureDisplay();
    ClickRs(w, 1, 20);
    ExpectReadable(w, QStringLiteral("run-sheet-builder"));

    // Closing empties the run sheet; the pre-allocated jobs stay.
    w->close();
    EXPECT_TRUE(w->rs.displayList.empty());
    EXPECT_EQ(w->rs.preAllocatedList.size(), 1u);
}

TEST_F(RunSheetBuilderTest, SearchClosedWithoutLoadChoosesNothing)
{
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    {
        DialogRun<TFrunSheetSearch> run([](TFrunSheetSearch &d) {
            EXPECT_EQ(d.RSList.size(), 5u);
            int active = 0;
            for (const TRunSheet &rs : d.RSList)
                active += rs.active;
            EXPECT_EQ(active, 4);
            for (const TRunSheet &rs : d.RSList)
                EXPECT_NE(rs.date, 0) << rs.ID;
            d.close();
        });
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    }
    EXPECT_TRUE(w->rs.displayList.empty());
    EXPECT_TRUE(w->rsDriverLbl->text().isEmpty());
    TRunSheet rs;
    rs.ID = 3;
    rs.date = 0;
    rs.active = true;
    rs.lastUpdate = EncodeDateTime(2026, 12, 12, 9, 5);
    EXPECT_EQ(TFrunSheetSearch::CellText(rs, 2), QString());
    EXPECT_EQ(TFrunSheetSearch::CellText(rs, 3), QStringLiteral("ACTIVE"));
    EXPECT_EQ(TFrunSheetSearch::CellText(rs, 4), QStringLiteral("12/12/26 09:05"));
    rs.date = EncodeDate(2026, 12, 3);
    EXPECT_EQ(TFrunSheetSearch::CellText(rs, 2), QStringLiteral("03122026"));

    // An unknown run sheet loads nothing; a failed load says so.
    std::vector<std::unique_ptr<TrsStop>> stops;
    EXPECT_TRUE(RequestRunSheetStops(*FQivP, 999, stops));
    EXPECT_TRUE(stops.empty());
    server->control(QStringLiteral("<close module=\"runsheet\" when=\"before\"/>"));
    ScriptedMessageAnswerer answers;
    EXPECT_FALSE(RequestRunSheetStops(*FQivP, 81, stops));
    EXPECT_EQ(answers.last().text, QStringLiteral("Failed to load runsheet"));
}

TEST_F(RunSheetBuilderTest, AddressChecksReachTheServerAndItsConfidencesComeBack)
{
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    // The doubtful stops of the listed multi-stop jobs.
    struct Stop {
        int book, bday, index;
    };
    std::vector<Stop> doubtful;
    for (const TListJob *j : w->ListedJobs())
        if (j->stops.size() >= 2)
            for (size_t i = 0; i < j->stops.size(); ++i)
                if (j->stops[i]->geocode_confidence <= 80)
                    doubtful.push_back({j->book, j->bday, int(i)});
    ASSERT_FALSE(doubtful.empty()) << "the demo has doubtful stops";
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w->btnValidateAddresses, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 0);
    }
    EXPECT_TRUE(w->btnValidateAddresses->isEnabled());
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text.count(QStringLiteral("<address ")), int(doubtful.size()) + 1);
    // The server sets the checked stops' confidence to 100 and pushes them.
    const int book = doubtful.front().book, bday = doubtful.front().bday, stop = doubtful.front().index;
    EXPECT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(book, bday);
        return j && j->stops.size() > size_t(stop) && j->stops[size_t(stop)]->geocode_confidence == 100;
    }));

    // Refusals and a dropped connection show the failure; the button comes back.
    for (const char *status : {"FAILED", "ERROR"}) {
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"address\" reason=\"busy\" status=\"%1\"/>")
                            .arg(QLatin1String(status)));
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w->btnValidateAddresses, Qt::LeftButton);
        ASSERT_EQ(answers.count(), 1) << status;
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Failed to validate addresses"))) << status;
        EXPECT_TRUE(w->btnValidateAddresses->isEnabled());
    }
    server->control(QStringLiteral("<close module=\"despatch\" when=\"before\"/>"));
    {
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w->btnValidateAddresses, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 1);
    }
    // The check reads its answer's presence, not its STATUS: an answer
    // without STATUS is a check done, none at all a failure.
    {
        server->control(QStringLiteral("<nostatus module=\"despatch\" element=\"address\"/>"));
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w->btnValidateAddresses, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList());
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"address\" form=\"nosection\"/>"));
        QTest::mouseClick(w->btnValidateAddresses, Qt::LeftButton);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("Failed to validate addresses\r\nthe server's reply has no \"address\" section"));
    }

    // The single check: the selected multi-stop job's second stop (no "y").
    const int row = RowWhere(w, [](const TListJob &j) {
        return j.stops.size() >= 2 && !j.bflags.str().contains(QLatin1Char('y'));
    });
    ASSERT_GT(row, 0);
    SelectGridRow(w->AvailableJobs, row);
    // The job's number before the check: the pushed change it brings may
    // re-sort the list.
    const int checkedBook = w->JobAtRow(row)->book;
    server->clearRequests();
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    const auto single = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(single.size(), 1);
    EXPECT_TRUE(single[0].text.contains(QStringLiteral("stopno=\"1\""))) << single[0].text.toStdString();
    EXPECT_TRUE(single[0].text.contains(QStringLiteral("book=\"%1\"").arg(checkedBook))) << single[0].text.toStdString();
}

TEST_F(RunSheetBuilderTest, ManifestJobDroppedOnTheListComesOffItsManifest)
{
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    TDragDrop d;
    const TJobKey key = DragAManifestJobOverTheList(w, d, [](const TListJob &j) { return j.manid == 501; });
    ASSERT_GT(key.book, 0);
    const QRect vp = w->AvailableJobs->viewport()->rect();
    server->clearRequests();
    server->control(QStringLiteral("<late module=\"despatch\" seconds=\"0.3\"/>"));
    bool busyInside = false;
    StepWhen meanwhile([&] { return !server->requests(QStringLiteral("despatch")).isEmpty(); },
                       [&busyInside] { busyInside = DespatchBusy; });
    QDropEvent drop(QPointF(vp.center()), Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->AvailableJobs->viewport(), &drop);
    ASSERT_TRUE(WaitFor([&] { return !server->requests(QStringLiteral("despatch")).isEmpty() && !DespatchBusy; }));
    EXPECT_TRUE(busyInside);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("manifestunmanifest")));
    // The pushed change brings the job into the list.
    EXPECT_TRUE(WaitFor([&] { return w->jobs.SectionOf(key.book, key.bday) == SectionShown; }));

    // Drags from elsewhere are refused by the list.
    TDragDrop other;
    other.fromRsUnalloc = true;
    QDragEnterEvent refused(vp.center(), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->AvailableJobs->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// The server refusing to take the job off its manifest: said with its
// reason, and the job stays off the list.
TEST_F(RunSheetBuilderTest, ManifestJobRefusedOffItsManifestIsSaid)
{
    TFrunSheetBuilder *w = Open();
    ASSERT_NE(w, nullptr);
    TDragDrop d;
    const TJobKey key = DragAManifestJobOverTheList(w, d, [](const TListJob &j) { return j.manid > 0; });
    ASSERT_GT(key.book, 0);
    const QRect vp = w->AvailableJobs->viewport()->rect();
    ScriptedMessageAnswerer answers;
    server->clearRequests();
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse module=\"despatch\" element=\"job\" command=\"manifestunmanifest\" reason=\"Manifest is closed\"/>")));
    QDropEvent drop(QPointF(vp.center()), Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->AvailableJobs->viewport(), &drop);
    ASSERT_TRUE(WaitFor([&] { return answers.count() > 0; }));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Job %1 was not taken off the manifest.\r\nManifest is closed")
                                               .arg(key.book)});
    EXPECT_EQ(server->requests(QStringLiteral("despatch")).size(), 1);
    EXPECT_EQ(w->jobs.SectionOf(key.book, key.bday), -1);
}

} // namespace

// The asset search pop-up under an edit (list, following the typed text,
// placing at the screen's edges, accepting, the focus staying in the edit)
// and the job asset search window on rows pushed into a job list handler
// (which jobs, their texts, the sort orders, clicks into the main window,
// re-targeting and Escape).
#include "AssetTestSupport.h"
#include "DemoSeeds.h"
#include "ShownWindowCheck.h"
#include "core/GridLook.h"

#include "core/Preferences.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "commands/ScreenServices.h"
#include "screens/assets/TFAssetSearch.h"
#include "screens/assets/TFJobAssetSearch.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

QStringList Codes(const QList<TAsset *> &list)
{
    QStringList out;
    for (const TAsset *a : list)
        out << a->code.str();
    return out;
}

class AssetPopupTest : public ::testing::Test
{
protected:
    void SetUp() override { MakeTestAssets(); }
    void TearDown() override
    {
        dialog.reset();
        ClearTestAssets();
    }
    // A dialog with one edit, shown and active.
    QLineEdit *ShowDialog()
    {
        dialog = std::make_unique<QWidget>();
        dialog->setWindowTitle(QStringLiteral("Vehicle"));
        auto *v = new QVBoxLayout(dialog.get());
        edit = new QLineEdit(dialog.get());
        v->addWidget(edit);
        v->addStretch(1);
        dialog->setGeometry(100, 100, 300, 260);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        edit->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return edit;
    }

    std::unique_ptr<QWidget> dialog;
    QLineEdit *edit = nullptr;
};

TEST_F(AssetPopupTest, TrailerFlagAndCodeOrder)
{
    TFAssetSearch popup;
    EXPECT_EQ(popup.size(), QSize(207, 141));
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    popup.InitSearch(true, true, nullptr);
    EXPECT_EQ(Codes(popup.Entries()), (QStringList{"trl-02", "TRL-07"})) << "\"Trailer\" and \"trailer\"";
    EXPECT_TRUE(popup.ForceValidSelection());
    popup.InitSearch(false, false, nullptr);
    EXPECT_EQ(Codes(popup.Entries()), (QStringList{"CAGE-1", "PJ-3", "trk-101", "TRK-204"}));
    ASSERT_EQ(popup.StringGrid->rowCount(), 4);
    EXPECT_EQ(popup.StringGrid->item(2, 0)->text(), QStringLiteral("trk-101"));
    EXPECT_EQ(popup.StringGrid->item(2, 1)->text(), QStringLiteral("Hino 300 2 tonne"));
    EXPECT_EQ(popup.StringGrid->columnWidth(0), 69);
    EXPECT_EQ(popup.StringGrid->columnWidth(1), 131);
    // Each pop-up keeps its own list.
    TFAssetSearch trailers;
    trailers.InitSearch(true, false, nullptr);
    EXPECT_EQ(popup.Entries().size(), 4);
}

TEST_F(AssetPopupTest, LongNamesShowWholeInAWiderPopup)
{
    // The demo's "Load straps (set of 4)" and "Fuso Canter 3 tonne" were cut
    // in the design's 207-pixel pop-up.
    AddTestAsset(17, "STRAP-4", "Load straps (set of 4)", "");
    AddTestAsset(18, "TRK-310", "Fuso Canter 3 tonne tipper", "TRUCK");
    QLineEdit *e = ShowDialog();
    TFAssetSearch popup(dialog.get());
    popup.InitSearch(false, false, nullptr);
    popup.RunSearch(e);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(CutCells(popup.StringGrid).join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_GE(popup.StringGrid->viewport()->width(),
              popup.StringGrid->columnWidth(0) + popup.StringGrid->columnWidth(1));
    EXPECT_EQ(popup.height(), 141);
}

TEST_F(AssetPopupTest, FollowingTheTypedText)
{
    QLineEdit *e = ShowDialog();
    TFAssetSearch popup(dialog.get());
    popup.InitSearch(false, false, nullptr);
    popup.RunSearch(e);   // shows it
    ASSERT_TRUE(popup.isVisible());
    // Rows: CAGE-1, PJ-3, trk-101, TRK-204.
    struct Step {
        const char *typed;
        int row;
    };
    const Step steps[] = {
        {"t", 2},        // forward to the first code at or after "t"
        {"TRK-2", 3},    // case ignored
        {"pj", 1},       // a code above the current row
        {"c", 0},
        {"zz", 0},       // beyond every entry: the selection stays
        {"  ", 0},       // blank: nothing happens
        {"q", 2},        // no code begins with it: the next one after it
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        e->setText(QString::fromLatin1(s.typed));
        popup.RunSearch(e);
        EXPECT_EQ(popup.CurrentRow(), s.row);
    }
    EXPECT_EQ(popup.FollowRow(QStringLiteral("zz")), -1);
    EXPECT_EQ(popup.FollowRow(QString()), -1);
}

TEST_F(AssetPopupTest, PlacedInsideTheScreen)
{
    const QSize popup(207, 141), screen(1000, 800);
    struct Case {
        const char *what;
        QPoint bottomLeft;
        QPoint at;
    };
    const Case cases[] = {
        {"under the edit", {100, 300}, {100, 299}},
        {"at the right edge", {800, 300}, {793, 299}},
        {"exactly reaching the right edge", {793, 300}, {793, 299}},
        {"at the bottom: above the edit", {100, 700}, {100, 700 - 20 - 141 - 1 - 1}},
        {"bottom right corner", {950, 760}, {793, 760 - 20 - 141 - 1 - 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TFAssetSearch::Placement(c.bottomLeft, 20, popup, screen), c.at);
    }
}

TEST_F(AssetPopupTest, AcceptingHandsTheAssetOverOrOnlyHides)
{
    QLineEdit *e = ShowDialog();
    TFAssetSearch popup(dialog.get());
    QList<QPair<QLineEdit *, TAsset *>> chosen;
    // No callback: Enter only hides.
    popup.InitSearch(false, false, nullptr);
    popup.RunSearch(e);
    // The edit keeps the focus when the pop-up appears, the pop-up under it.
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(popup.MyControl(), e);
    EXPECT_EQ(popup.pos(), e->mapToGlobal(QPoint(0, e->height())) - QPoint(0, 1));
    CheckShownWindow(dialog.get(), QStringLiteral("asset_popup_dialog"));
    CheckShownWindow(&popup, QStringLiteral("asset_popup"));
    popup.StringGrid->selectRow(1);
    QTest::keyClick(popup.StringGrid, Qt::Key_Return);
    EXPECT_FALSE(popup.isVisible());
    // An empty list with a callback: nothing handed over.
    ClearTestAssets();
    popup.InitSearch(false, false, [&](QLineEdit *ed, TAsset *a) { chosen.append({ed, a}); });
    popup.RunSearch(e);
    popup.AcceptSelection();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(chosen.isEmpty());
    // A row and a callback: a double click hands the row's asset over.
    MakeTestAssets();
    popup.InitSearch(true, false, [&](QLineEdit *ed, TAsset *a) { chosen.append({ed, a}); });
    popup.RunSearch(e);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const QRect cell = popup.StringGrid->visualRect(popup.StringGrid->model()->index(1, 0));
    ASSERT_TRUE(cell.isValid()) << "row 1 is on view";
    QTest::mouseClick(popup.StringGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(popup.StringGrid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].first, e);
    EXPECT_EQ(chosen[0].second->code.str(), QStringLiteral("TRL-07"));
    EXPECT_FALSE(popup.isVisible());
    // Escape hides without handing anything over.
    popup.RunSearch(e);
    QTest::keyClick(popup.StringGrid, Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(chosen.size(), 1);
    // HideSearch on a hidden pop-up and Move of a hidden one do nothing.
    const QPoint was = popup.pos();
    popup.HideSearch();
    e->move(e->x() + 30, e->y());
    popup.Move(false);
    EXPECT_EQ(popup.pos(), was);
}

// ---------------------------------------------------------------------------

class JobAssetSearchTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        ServerClockOffset = 0;
        UsaSettings = false;
        PrefCustomerName = false;
        MakeTestAssets();
        NewDriverListHandler();
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = 12;
        d->despno = QStringLiteral("D12");
        DriverListHandler->AddDriver(std::move(d));
        ScreenServices.clear();
        RegisterJobAssetSearch();
        main = new TFQivDespatch;
        FQivDespatch = main;
        // A frame of the main window that records what it is told.
        auto hooks = std::make_unique<TCallbackRegister>();
        hooks->pShowJob = [this](QObject *, TListJob *j, bool force, bool docket) {
            shown << QStringLiteral("%1 %2 %3").arg(j ? j->book : 0).arg(force).arg(docket);
            return true;
        };
        hooks->pSelectDriver = [this](QObject *, int drno) {
            shown << QStringLiteral("driver %1").arg(drno);
            return true;
        };
        hooks->pSelectJob = [this](QObject *, int book, int bday) {
            shown << QStringLiteral("job %1/%2").arg(book).arg(bday);
            return true;
        };
        main->registerList.push_back(std::move(hooks));

        // Asset 11 on 401 (today, driver 12), 402 (tomorrow), 403 (twice);
        // 404 carries asset 12 only.
        Push(AssetJobRow(401,
                         "ready=\"121220261430\" timeb=\"121220260815\" timea=\"121220260900\" "
                         "timep=\"111220261000\" driver=\"12\" userno=\"U-9\" client=\"ACME\" "
                         "cname=\"Acme Engineering\" cref1=\"PO-1\" cref2=\"CC-2\" froms=\"Fitzroy\" "
                         "tos=\"Carlton\"",
                         {11}));
        Push(AssetJobRow(402, "ready=\"131220260900\" client=\"BLUE\"", {11, 13}, 1261213));
        Push(AssetJobRow(403, "ready=\"121220260700\" client=\"koru\" driver=\"77\"", {11, 11}));
        Push(AssetJobRow(404, "ready=\"121220260700\"", {12}));
    }
    void TearDown() override
    {
        if (TFJobAssetSearch *w = TFJobAssetSearch::Instance())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete main.data();
        FQivDespatch = nullptr;
        ScreenServices.clear();
        NewDriverListHandler();
        ClearTestAssets();
        PrefCustomerName = false;
        clock.reset();
        HandlerTest::TearDown();
    }
    void Push(const std::string &row) { PushRow(*handler, 0, row, false); }
    static QList<int> Books(const std::vector<TJobAssetEntry> &entries)
    {
        QList<int> out;
        for (const TJobAssetEntry &e : entries)
            out << e.book;
        return out;
    }

    std::unique_ptr<ScopedLocalClock> clock;
    QPointer<TFQivDespatch> main;
    QStringList shown;
};

TEST_F(JobAssetSearchTest, WhichJobsAreListedOnce)
{
    const TDateTime today = FromQDate(QDate(2026, 12, 12)), tomorrow = FromQDate(QDate(2026, 12, 13));
    EXPECT_EQ(Books(SelectAssetJobs(*handler, *AssetOfId(11), today)), (QList<int>{401, 403}));
    EXPECT_EQ(Books(SelectAssetJobs(*handler, *AssetOfId(11), today + 0.75)), (QList<int>{401, 403}))
        << "the date part only";
    EXPECT_EQ(Books(SelectAssetJobs(*handler, *AssetOfId(11), tomorrow)), (QList<int>{402}));
    EXPECT_EQ(Books(SelectAssetJobs(*handler, *AssetOfId(11), 0)), (QList<int>{401, 402, 403}));
    EXPECT_EQ(Books(SelectAssetJobs(*handler, *AssetOfId(12), 0)), (QList<int>{404}));
    EXPECT_TRUE(SelectAssetJobs(*handler, *AssetOfId(16), 0).empty());
}

TEST_F(JobAssetSearchTest, EveryColumnsText)
{
    const TJobAssetEntry e = JobAssetEntry(*handler->GetJob(401, TestDay));
    const QStringList expected = {"401",      "12/12",   TimeStampText(handler->GetJob(401, TestDay)->time, true),
                                  "U-9",      "ACME",    "PO-1",
                                  "CC-2",     "Fitzroy", "Carlton",
                                  "D12",      "09:00",   "11/12 10:00",
                                  ""};
    for (int c = 0; c < JobAssetColumns; ++c)
        EXPECT_EQ(e.texts[size_t(c)], expected[c]) << "column " << c;
    EXPECT_EQ(e.texts[2], QStringLiteral("02:30 pm  12/12/26"));
    // A driver the roster does not know shows nothing; names in place of codes.
    EXPECT_EQ(JobAssetEntry(*handler->GetJob(403, TestDay)).texts[9], QString());
    PrefCustomerName = true;
    EXPECT_EQ(JobAssetEntry(*handler->GetJob(401, TestDay)).texts[4], QStringLiteral("Acme Engineering"));
}

TEST_F(JobAssetSearchTest, SortOrdersWithTies)
{
    auto entry = [](int book, int bday, const QString &text, int drno, TDateTime t) {
        TJobAssetEntry e;
        e.book = book;
        e.bday = bday;
        e.userno = e.client = e.cref1 = e.cref2 = e.fromsub = e.tosub = text;
        e.drno = drno;
        e.time = e.time_a = e.time_p = e.time_c = t;
        e.time_b = book / 1000.0;
        return e;
    };
    // Text ties break on (bday, book, time_b); times tie-break on time_b.
    const std::vector<TJobAssetEntry> base = {
        entry(5, 1261213, QStringLiteral("b"), 3, 2.0),
        entry(2, 1261212, QStringLiteral("B"), 3, 1.0),
        entry(9, 1261212, QStringLiteral("a"), 1, 1.0),
        entry(1, 1261214, QStringLiteral("c"), 2, 3.0),
    };
    struct Case {
        int column;
        QList<int> books;
    };
    const Case cases[] = {
        {0, {1, 2, 5, 9}},   {1, {2, 9, 5, 1}},  {2, {2, 9, 5, 1}},  {3, {9, 2, 5, 1}},  {4, {9, 2, 5, 1}},
        {5, {9, 2, 5, 1}},   {6, {9, 2, 5, 1}},  {7, {9, 2, 5, 1}},  {8, {9, 2, 5, 1}},  {9, {9, 1, 2, 5}},
        {10, {2, 9, 5, 1}},  {11, {2, 9, 5, 1}}, {12, {2, 9, 5, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        std::vector<TJobAssetEntry> list = base;
        SortAssetJobs(list, c.column);
        EXPECT_EQ(Books(list), c.books);
    }
}

TEST_F(JobAssetSearchTest, WindowListsSortsClicksRetargetsAndEscapes)
{
    PrefCustomerName = true;
    ScreenServices.ShowJobAssetSearch(AssetOfId(11), 0);
    QPointer<TFJobAssetSearch> w = TFJobAssetSearch::Instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Job Asset Search"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->isModal());
    ASSERT_EQ(w->jl->rowCount(), 3);
    EXPECT_EQ(w->jl->headerData(12, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Completed"));
    for (int c = 0; c < JobAssetColumns; ++c)
        // The designed widths, widened where the heading's caption needs more.
        EXPECT_EQ(w->JobList->columnWidth(c),
                  std::max((QList<int>{38, 56, 86, 74, 69, 73, 79, 115, 104, 64, 64, 64, 64}[c]),
                           HeadingWidth(w->JobList->horizontalHeader(), c)));
    CheckShownWindow(w, QStringLiteral("job_asset_search"));

    // Required time first; then the customer column, which shows names but
    // sorts by code (ACME, BLUE, koru; by the names shown it would be 402,
    // 403, 401).
    w->HeadingClick(2);
    EXPECT_EQ(Books(w->jl->Entries()), (QList<int>{403, 401, 402}));
    const QRect heading = w->JobList->horizontalHeader()->rect();
    const int x4 = w->JobList->horizontalHeader()->sectionViewportPosition(4) + 10;
    QTest::mouseClick(w->JobList->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x4, heading.center().y()));
    EXPECT_EQ(Books(w->jl->Entries()), (QList<int>{401, 402, 403}));
    EXPECT_EQ(w->jl->index(0, 4).data().toString(), QStringLiteral("Acme Engineering"));
    w->HeadingClick(2);
    EXPECT_EQ(Books(w->jl->Entries()), (QList<int>{403, 401, 402}));

    // A click shows the job, selects its driver and the job.
    QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {},
                      w->JobList->visualRect(w->jl->index(1, 0)).center());
    EXPECT_EQ(shown, (QStringList{"401 0 0", "driver 12", "job 401/1261212"}));
    EXPECT_EQ(main->selectedDriver, 12);
    // A job that has left the lists meanwhile: nothing.
    shown.clear();
    PushRow(*handler, 1, JobRow(401, ""), false);
    w->JobListClick(1);
    w->JobListClick(7);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(w->jl->index(1, 0).data().toString(), QStringLiteral("401")) << "the list is a snapshot";

    // Another asset re-targets the same window; one without jobs shows one empty row.
    ScreenServices.ShowJobAssetSearch(AssetOfId(16), FromQDate(QDate(2026, 12, 12)));
    EXPECT_EQ(TFJobAssetSearch::Instance(), w.data());
    EXPECT_EQ(w->asset, AssetOfId(16));
    EXPECT_EQ(w->jl->rowCount(), 1);
    EXPECT_TRUE(w->jl->Entries().empty());
    w->JobListClick(0);
    EXPECT_TRUE(shown.isEmpty());

    // Escape closes it and clears the global.
    w->JobList->setFocus();
    QTest::keyClick(w->JobList, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(TFJobAssetSearch::Instance(), nullptr);
}

} // namespace

// The asset panel on rows pushed into a job list handler, at fixed clocks:
// the usage count (days, costed and "F" jobs, an asset twice, unknown ids,
// the busy handler), its settings per frame name, its size floor, font size
// and row height, the options slide, the cell style resolver, the hooks it
// registers, and what it takes and gives by drag and drop.
#include "AssetTestSupport.h"
#include "ShownWindowCheck.h"

#include "core/Globals.h"
#include "model/TdriverDetails.h"
#include "frames/assets/TFrameAsset.h"
#include "platform/Clock.h"
#include "commands/ScreenServices.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The server's clock: 12 December 2026 01:00, while the workstation's own
// clock still reads 11 December 23:00.
const QDateTime LocalAt(QDate(2026, 12, 11), QTime(23, 0));
constexpr double ServerAhead = 2.0 / 24.0;

TDateTime Day(int d) { return FromQDate(QDate(2026, 12, d)); }

class AssetPanelTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        registry = std::make_unique<TempRegistry>();
        RegistrySuffix.clear();
        clock = std::make_unique<ScopedLocalClock>(LocalAt);
        ServerClockOffset = ServerAhead;
        MakeTestAssets();
        ScreenServices.clear();
        FrameRegistry.clear();
        TFrameAsset::RegisterFrame();
        host = std::make_unique<QWidget>();
        host->resize(900, 300);
    }
    void TearDown() override
    {
        host.reset();
        FrameRegistry.clear();
        ScreenServices.clear();
        ClearTestAssets();
        DespatchBusy = false;
        ServerClockOffset = 0;
        clock.reset();
        registry.reset();
        HandlerTest::TearDown();
    }
    // A panel made by the register, named, shown and created.
    TFrameAsset *Make(const QString &name = QStringLiteral("FrameAsset1"), bool create = true)
    {
        made = FrameRegistry.Make(QStringLiteral("assetlist"), host.get());
        auto *f = qobject_cast<TFrameAsset *>(made.frame);
        EXPECT_NE(f, nullptr);
        f->setObjectName(name);
        f->setGeometry(0, 0, 700, 220);
        host->show();
        f->show();
        if (create)
            made.hooks.pCreate(host.get(), f);
        QCoreApplication::processEvents();
        return f;
    }
    void Push(const std::string &row) { PushRow(*handler, 0, row, false); }

    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<ScopedLocalClock> clock;
    std::unique_ptr<QWidget> host;
    TFrameMade made;
};

TEST_F(AssetPanelTest, CountsFollowTheServerDaySkippingCostedAndFinishedJobs)
{
    // Required times as "ddmmyyyyhhnn".
    Push(AssetJobRow(101, "ready=\"121220261000\"", {11}));                   // today
    Push(AssetJobRow(102, "ready=\"121220261000\" mstat=\"F\"", {11}));       // finished by the device
    Push(AssetJobRow(103, "ready=\"121220261000\" bflags=\"o\"", {11}));      // costed
    Push(AssetJobRow(104, "ready=\"111220261500\"", {12}));                   // yesterday
    Push(AssetJobRow(105, "ready=\"131220260900\"", {12}));                   // tomorrow
    Push(AssetJobRow(106, "ready=\"121220261100\"", {13, 13}));               // the same asset twice
    Push(AssetJobRow(107, "ready=\"121220261200\"", {15}));                   // asset dropped below
    ASSERT_EQ(handler->GetJob(106, TestDay)->assets.size(), 2);
    // An asset no longer in the reference list is passed over.
    const TAssetPtr gone = FindAssetById(15);
    AllAssets.removeOne(gone);
    gone->count = 0;

    TFrameAsset *f = Make();
    EXPECT_EQ(f->currentDate, Day(12)) << "today is the server's date";
    struct Case {
        const char *what;
        TDateTime date;
        int truck11, truck12, trailer13;
    };
    const Case cases[] = {
        {"today: every job up to today", Day(12), 1, 1, 2},
        {"an earlier day counts like today", Day(11), 1, 1, 2},
        {"a later day: only that day's jobs", Day(13), 0, 1, 0},
        {"no date: every day", 0, 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const TAssetPtr &a : std::as_const(AllAssets))
            a->count = 99;
        made.hooks.pAllocateDateChange(f, c.date);
        EXPECT_EQ(f->currentDate, c.date);
        EXPECT_EQ(AssetOfId(11)->count, c.truck11);
        EXPECT_EQ(AssetOfId(12)->count, c.truck12);
        EXPECT_EQ(AssetOfId(13)->count, c.trailer13);
        EXPECT_EQ(AssetOfId(16)->count, 0);
        EXPECT_EQ(gone->count, 0);
    }
    // The grid shows counts above 0 only.
    made.hooks.pAllocateDateChange(f, Day(12));
    const int row11 = TruckAssets.indexOf(FindAssetById(11));
    EXPECT_EQ(f->truckList->model()->index(row11, 1).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(f->miscList->model()->index(0, 1).data().toString(), QString());

    // The timer's recount waits while the handler applies a push.
    const int runs = f->countRuns;
    handler->busy = true;
    f->AssetCountUpdate();
    EXPECT_EQ(f->countRuns, runs);
    handler->busy = false;
    f->AssetCountUpdate();
    EXPECT_EQ(f->countRuns, runs + 1);
    EXPECT_TRUE(f->countTimer->isActive());
    EXPECT_EQ(f->countTimer->interval(), 10000);
}

TEST_F(AssetPanelTest, HooksGridsAndEmptyCategory)
{
    OtherAssets.clear();
    TFrameAsset *f = Make();
    // The hooks it answers; nothing else is set.
    EXPECT_TRUE(made.hooks.pCreate && made.hooks.pDestroy && made.hooks.pAllocateDateChange);
    QChar key = QLatin1Char('a');
    quint16 code = 0;
    EXPECT_FALSE(made.hooks.pKeypress(f, key, code, Qt::NoModifier));
    EXPECT_FALSE(made.hooks.pSelectDriver(f, 12));
    EXPECT_FALSE(made.hooks.pRefresh || made.hooks.pShowJob || made.hooks.pShowJobByNo || made.hooks.pResize
                 || made.hooks.pSelectJob || made.hooks.pFormMoved || made.hooks.pMessageToDriver
                 || made.hooks.pDrivAvailableRefresh || made.hooks.pDriverStatusRefresh);

    // Headings, rows in code order ignoring case, and one empty row for an
    // empty category.
    QAbstractItemModel *trucks = f->truckList->model();
    EXPECT_EQ(trucks->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Code"));
    EXPECT_EQ(trucks->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Jobs"));
    ASSERT_EQ(trucks->rowCount(), 2);
    EXPECT_EQ(trucks->index(0, 0).data().toString(), QStringLiteral("trk-101"));
    EXPECT_EQ(trucks->index(1, 0).data().toString(), QStringLiteral("TRK-204"));
    EXPECT_EQ(f->miscList->model()->rowCount(), 1);
    EXPECT_EQ(f->miscList->assets()->AssetAt(0), nullptr);
    // The hint is the asset's name; none on the empty row.
    EXPECT_EQ(trucks->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("Isuzu NPR 4 tonne"));
    EXPECT_FALSE(f->miscList->model()->index(0, 0).data(Qt::ToolTipRole).isValid());

    // A double click opens the job asset search for the selected asset and
    // the panel's day; an empty grid opens nothing.
    QList<QPair<TAsset *, TDateTime>> opened;
    ScreenServices.onShowJobAssetSearch = [&](TAsset *a, TDateTime d) { opened.append({a, d}); };
    f->truckList->selectRow(1);
    f->GridDoubleClick(f->truckList);
    f->miscList->selectRow(0);
    f->GridDoubleClick(f->miscList);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, AssetOfId(11));
    EXPECT_EQ(opened[0].second, Day(12));
}

TEST_F(AssetPanelTest, SettingsPerFrameNameSizeFloorAndFontSize)
{
    // No key yet: font size 9, every grid shown, the layout's size kept.
    TFrameAsset *f = Make(QStringLiteral("FrameAsset1"));
    EXPECT_EQ(f->FontSize->value(), 9);
    EXPECT_EQ(f->size(), QSize(700, 220));
    for (QWidget *panel : {f->truckPanel, f->trailerPanel, f->miscPanel})
        EXPECT_EQ(panel->width(), 150);
    EXPECT_EQ(f->truckList->verticalHeader()->defaultSectionSize(), 18);
    EXPECT_EQ(f->truckList->font().pointSize(), 9);

    // Font size: every grid, rows twice as high.
    f->FontSize->setValue(12);
    for (TAssetGrid *g : {f->trailerList, f->truckList, f->miscList}) {
        EXPECT_EQ(g->font().pointSize(), 12);
        EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 24);
    }
    // Hiding a grid makes its panel 1 pixel wide; unticked it is 150 again.
    f->hideTrailers->setChecked(true);
    f->hideMisc->setChecked(true);
    f->hideMisc->setChecked(false);
    EXPECT_EQ(f->trailerPanel->width(), 1);
    EXPECT_EQ(f->miscPanel->width(), 150);
    f->resize(640, 180);
    made.hooks.pDestroy(f);
    delete f;

    // Another frame name has its own key.
    TFrameAsset *other = Make(QStringLiteral("FrameAsset2"));
    EXPECT_EQ(other->FontSize->value(), 9);
    EXPECT_FALSE(other->hideTrailers->isChecked());
    delete other;

    // The same name reads everything back, the ticks sizing their grids.
    TFrameAsset *again = Make(QStringLiteral("FrameAsset1"));
    EXPECT_EQ(again->FontSize->value(), 12);
    EXPECT_EQ(again->truckList->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_TRUE(again->hideTrailers->isChecked());
    EXPECT_FALSE(again->hideTrucks->isChecked());
    EXPECT_FALSE(again->hideMisc->isChecked());
    EXPECT_EQ(again->trailerPanel->width(), 1);
    EXPECT_EQ(again->size(), QSize(640, 180));
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch\\frmAssetFrameAsset1"), false));
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("fontsize")), 12);

    // Never smaller than 10 pixels either way.
    again->resize(5, 100);
    EXPECT_EQ(again->size(), QSize(12, 100));
    again->resize(100, 9);
    EXPECT_EQ(again->size(), QSize(100, 12));
}

TEST_F(AssetPanelTest, OptionsSlideInFortyPixelStepsAndEndExactly)
{
    TFrameAsset *f = Make();
    EXPECT_EQ(f->optionsPanel->width(), 0) << "collapsed at creation";
    ASSERT_GT(f->optionsPanelWidth, 40);
    ASSERT_NE(f->optionsPanelWidth % 40, 0) << "the last step is shorter";
    f->optionsButton->click();
    EXPECT_TRUE(f->optionsButton->isChecked());
    QList<int> widths;
    ASSERT_TRUE(WaitFor([&] {
        if (widths.isEmpty() || widths.last() != f->optionsPanel->width())
            widths << f->optionsPanel->width();
        return !f->slideTimer->isActive();
    }));
    EXPECT_EQ(f->optionsPanel->width(), f->optionsPanelWidth);
    for (int w : widths)
        EXPECT_TRUE(w % 40 == 0 || w == f->optionsPanelWidth) << w;
    f->FontSize->setValue(10);
    // Narrower than the lists and the open options: the lists keep their
    // widths and their area scrolls sideways to the last one, shown whole.
    f->resize(480, f->height());
    QCoreApplication::processEvents();
    auto *area = f->findChild<QScrollArea *>(QStringLiteral("gridArea"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(f->miscPanel->width(), 150);
    QScrollBar *bar = area->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QRect last(f->miscPanel->mapTo(area->viewport(), QPoint(0, 0)), f->miscPanel->size());
    EXPECT_TRUE(area->viewport()->rect().contains(last)) << last.x() << "+" << last.width();
    CheckShownWindow(host.get(), QStringLiteral("asset_panel_options"));
    f->optionsButton->click();
    EXPECT_FALSE(f->optionsButton->isChecked());
    ASSERT_TRUE(WaitFor([&] { return !f->slideTimer->isActive(); }));
    EXPECT_EQ(f->optionsPanel->width(), 0);
}

TEST_F(AssetPanelTest, CellStyleResolver)
{
    TAsset coloured;
    coloured.colour = 0x00FF00;
    coloured.fontcolour = 0x0000FF;
    TAsset plain;
    plain.colour = clNone;
    const QColor grid(255, 251, 240), gridText(Qt::black), fixed(96, 110, 140), windowText(20, 20, 20);
    struct Case {
        const char *what;
        bool heading;
        const TAsset *asset;
        bool selected, active;
        QColor back, text;
        bool outline;
        int dy;
    };
    const Case cases[] = {
        {"heading", true, nullptr, false, false, fixed, Qt::white, false, 2},
        {"no colour: the grid's", false, &plain, false, false, grid, gridText, false, 0},
        {"no asset: the grid's", false, nullptr, false, false, grid, gridText, false, 0},
        {"own colours", false, &coloured, false, false, ColorToQColor(0x00FF00), ColorToQColor(0x0000FF), false, 0},
        {"selected, grid not active", false, &coloured, true, false, ColorToQColor(0x00FF00),
         ColorToQColor(0x0000FF), true, 0},
        {"selected in the active grid", false, &coloured, true, true, QColor(61, 149, 255), windowText, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TAssetCellInput in;
        in.heading = c.heading;
        in.asset = c.asset;
        in.selected = c.selected;
        in.activeGrid = c.active;
        in.gridColour = grid;
        in.gridText = gridText;
        in.fixedColour = fixed;
        in.windowText = windowText;
        const TAssetCellStyle s = AssetCellStyle(in);
        EXPECT_EQ(s.back, c.back);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.outline, c.outline);
        EXPECT_EQ(s.indentX, 4);
        EXPECT_EQ(s.indentY, c.dy);
    }
}

TEST_F(AssetPanelTest, AssetDragPayloadAndTheDropsATruckGridTakes)
{
    TFrameAsset *f = Make();
    // An asset row gives an asset drag; none while a request waits or from
    // a row without an asset.
    f->truckList->setFocus();
    f->truckList->selectRow(0);
    std::unique_ptr<TDragDrop> d(f->MakeAssetDrag(f->truckList));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->fromAsset);
    EXPECT_FALSE(d->fromUnalloc || d->fromBox || d->fromAlloc);
    EXPECT_EQ(d->asset, TruckAssets.first().get());
    EXPECT_FALSE(d->HasLj());
    EXPECT_EQ(d->drv, nullptr);
    DespatchBusy = true;
    EXPECT_EQ(f->MakeAssetDrag(f->truckList), nullptr);
    DespatchBusy = false;
    OtherAssets.clear();
    f->miscList->assets()->Reset();
    f->miscList->selectRow(0);
    EXPECT_EQ(f->MakeAssetDrag(f->miscList), nullptr);

    // Which drags a grid takes, and where.
    Push(AssetJobRow(301, "ready=\"121220261000\"", {}));
    const QPoint row2 = f->truckList->visualRect(f->truckList->model()->index(1, 0)).center();
    const QPoint heading(row2.x(), -4);
    const QPoint below(row2.x(), f->truckList->viewport()->height() - 2);
    TdriverDetails driver;
    struct Case {
        const char *what;
        std::function<void(TDragDrop &)> fill;
        QPoint at;
        bool accepted;
    };
    TListJob *job = handler->GetJob(301, TestDay);
    ASSERT_TRUE(job);
    const Case cases[] = {
        {"a job of the unallocated list", [&](TDragDrop &p) { p.fromUnalloc = true; p.SetLj(job); }, row2, true},
        {"a job of an allocated list", [&](TDragDrop &p) { p.fromAlloc = true; p.SetLj(job); }, row2, true},
        {"a job of the box", [&](TDragDrop &p) { p.fromBox = true; p.SetLj(job); }, row2, true},
        {"a driver", [&](TDragDrop &p) { p.drv = &driver; }, row2, false},
        {"an asset", [&](TDragDrop &p) { p.fromAsset = true; p.asset = AllAssets.first().get(); }, row2, false},
        {"a job on the heading", [&](TDragDrop &p) { p.fromUnalloc = true; p.SetLj(job); }, heading, false},
        {"a job below the last asset", [&](TDragDrop &p) { p.fromUnalloc = true; p.SetLj(job); }, below, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDragDrop p;
        c.fill(p);
        f->truckList->selectRow(0);
        EXPECT_EQ(f->AcceptsDrop(f->truckList, &p, c.at), c.accepted);
        // The selection follows the mouse onto the row it takes.
        EXPECT_EQ(f->truckList->SelectedRow(), c.accepted ? 1 : 0);
    }
}

} // namespace

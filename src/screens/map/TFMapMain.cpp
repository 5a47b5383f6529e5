/*
 * Shows drivers, jobs, customers and vacant cars on a live map that runs as a web page inside the
 * window. Draw calls become script command strings, which pass through Queue to a local page
 * server that also reports views and clicks back from the page. Timer1 drives the refresh: it
 * deals with a pending click first, and otherwise recolours located drivers, adding a full redraw
 * when forcereload is set and no page is loading. Code that lets events run looks drivers up again
 * by number and checks that the window is still there before going on. FormClose saves the
 * settings, then stops the timers, the plot passes and the server.
 */
#include "screens/map/TFMapMain.h"
#include "platform/LoopWait.h"
#include "platform/WindowShowing.h"

#include "commands/ScreenServices.h"
#include "core/TurnSlice.h"
#include "core/ReplyJudgement.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/WebHosts.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "frames/mapbridge/MapPlace.h"
#include "frames/mapbridge/MapText.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "screens/map/MapWarmUp.h"
#include "screens/map/TFAddressErrors.h"
#include "screens/map/TFStatus.h"
#include "screens/map/TRankBoardModel.h"
#include "shell/TFQivDespatch.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>
#include <pugixml.hpp>

// The current map window, or null. Long steps that let events run compare it with their own window
// to learn whether they may go on.
TFMapMain *FMapMain = nullptr;

namespace {

const int BasePort = 8552;
// Counts for one request. Geocode tries an address twice and PlaceHome has two addresses, so a
// service that does not answer can hold one driver for about 2 x 2 x 10 s = 40 s.
const int GeocodeTimeoutMs = 10000;

// The map's settings lie in subkeys of the user's own key: "frmMap" for the window and "mapzoom1"
// to "mapzoom5" for the numbered views.
QString UserKey(const QString &sub)
{
    return TFQivDespatch::UserKey() + QLatin1Char('\\') + sub;
}

// Takes a number stored as text or as an integer. Text that does not parse falls through to the
// integer read, and an empty result lets the caller keep its own default.
std::optional<double> ReadNumber(const TRegistry &reg, const QString &name)
{
    const auto text = reg.TryReadString(name);
    if (text) {
        bool ok = false;
        const double v = text->toDouble(&ok);
        if (ok)
            return v;
    }
    if (const auto i = reg.TryReadInteger(name))
        return double(*i);
    return std::nullopt;
}

// A TDateTime counts days, with the time as the fraction, so 45000.75 is on day 45000. A zero time
// means no time and is refused; today must already be a whole date.
bool IsToday(TDateTime t, TDateTime today)
{
    return t > 0 && DateOf(t) == today;
}

// Zero in either coordinate stands for "no position", so both must be set before a driver is
// drawn.
bool Located(const TdriverDetails &dd)
{
    return dd.drlat != 0 && dd.drlong != 0;
}

// Copies the numbers rather than the entries, so a loop that lets events run is not walking a list
// that changes under it. Its users look each number up again with Driver.
QList<int> RosterNumbers()
{
    QList<int> out;
    if (DriverListHandler)
        for (const auto &dd : DriverListHandler->driverList)
            out << dd->drNumber;
    return out;
}

// The result can be null and belongs to the roster. Fetch it again after anything that runs events
// instead of keeping the pointer.
TdriverDetails *Driver(int drno)
{
    return DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
}

bool OnMyChannel(const TdriverDetails *dd)
{
    return dd && DriverListHandler && DriverListHandler->IsOnMyChannel(dd);
}

// The range tests come first because both values index the table. The company stops below
// ChannelViewCompanies, while the area may equal ChannelViewMaxArea.
bool MyAreas(const TListJob &job)
{
    return job.company >= 0 && job.company < ChannelViewCompanies && job.sa >= 0 && job.sa <= ChannelViewMaxArea &&
           MyChannelServAreas[job.company][job.sa];
}

// Blanks at the ends and letter case do not count, so " exp " in the setting matches a job's rate
// "EXP".
bool IgnoredRate(const TListJob &job)
{
    const QString rate = QString(job.rate).trimmed();
    for (const QString &s : MapIgnoreServices)
        if (s.trimmed().compare(rate, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A coarse range test that also refuses NaN, since every comparison with it is false. Zero passes,
// so callers test for a missing position themselves.
bool ValidStopPosition(double lat, double lng)
{
    return lat >= -360 && lat <= 360 && lng >= -360 && lng <= 360;
}

// Pads both parts to fixed widths so that two jobs cannot run together into one id: book 123 on
// day 45000 gives "0001230045000". Plotting and unplotting must build the same id, or the dot
// stays on the page.
QString JobId(const TListJob &job)
{
    return QStringLiteral("%1%2").arg(job.book, 6, 10, QLatin1Char('0')).arg(job.bday, 7, 10, QLatin1Char('0'));
}

// Adds the stop's index in two digits to the job's id, so stop 2 of "0001230045000" is
// "000123004500002". The pickup goes by the bare job id and so never shares one with a delivery.
QString StopId(const TListJob &job, int i)
{
    return JobId(job) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Null when there is no shell or no such frame in it. PlotJob then falls back to its test on the
// job's time.
TFrameUnallocated *UnallocatedList()
{
    if (!FQivDespatch)
        return nullptr;
    for (QWidget *w : FQivDespatch->frameList)
        if (auto *u = dynamic_cast<TFrameUnallocated *>(w))
            return u;
    return nullptr;
}

// The size matches the 33 x 23 label that shows it, and 16.5, 11.5 is the middle of that area.
QPixmap ActivityPicture(const QColor &colour)
{
    QPixmap p(33, 23);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(16.5, 11.5), 6, 6);
    return p;
}

} // namespace

// ---------------------------------------------------------------------------

TFMapMain::TFMapMain(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmMap"));
    setWindowTitle(QStringLiteral("Driver Map"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1251, 801);
    // Comes before the server is set up: the server's callbacks write to these labels, and
    // SetPageValues reads the icon size from SpinEdit1.
    BuildControls();

    TMapPageServer::Config cfg;
    cfg.basePort = BasePort;
    // Builds the page from the view and values handed in. The channel name sits inside a quoted
    // script value within an attribute, so it has to go through ScriptTextInAttribute.
    cfg.page = [](const TMapView &view, const TMapPageValues &values) {
        const QString options = QStringLiteral("height: '100%', width: '100%', locate: true, lat: ") +
                                MapNumber(view.lat, 2) + QStringLiteral(", lon: ") + MapNumber(view.lng, 2) +
                                QStringLiteral(", zoom: ") + QString::number(view.zoom) +
                                QStringLiteral(", control: 'normal', imageWidth: ") + QString::number(values.iconSize) +
                                QStringLiteral(", channel: '") + ScriptTextInAttribute(values.channelName) +
                                QStringLiteral("', searchbox:true");
        return BuildMapPage(values.scriptBase, QStringLiteral("gmap19.js"), options);
    };
    cfg.pageServed = [this] { gmapVersion->setText(QStringLiteral("gmap19 ")); };
    cfg.viewTaken = [this](const TMapView &v) { ViewTaken(v); };
    cfg.click = [this](const QStringList &p) { PageClicked(p); };
    cfg.activity = [this] { Activity(); };
    server = std::make_unique<TMapPageServer>(this, std::move(cfg));
    TMapPlotPasses::Host passHost;
    // Called for one job of a pass. For deliveries the tick decides between drawing and removing,
    // and the removal leaves the pickup's dot alone. For pickups, jobs outside the company and
    // area ranges or outside the user's areas are passed over, and PlotJob decides the rest from
    // the options.
    passHost.plot = [this](TMapPlotPasses::Kind kind, const TListJob &job, const TPlotOptions &o, TDateTime now) {
        if (kind == TMapPlotPasses::Kind::Deliveries) {
            if (o.deliveries)
                PlotJob(job, o, now);
            else
                UnPlotJob(job, true, o);
        } else if (job.company >= 0 && job.company <= 15 && job.sa >= 1 && job.sa <= 201 && MyAreas(job)) {
            PlotJob(job, o, now);
        }
    };
    // The commands of one slice are held back and handed to the server together when the slice
    // ends.
    passHost.sliceBegins = [this] { HoldQueue(); };
    passHost.sliceEnds = [this] { ReleaseQueue(); };
    plotPasses = std::make_unique<TMapPlotPasses>(std::move(passHost));
    // A window made ahead says so when it is opened.
    if (!server->Start() && !TMapWarmUp::MakingWindow())
        ShowErrorMessage(QStringLiteral("The map could not be started: no free local port."));
    // Needs both the controls and the server, so it comes after the two are made.
    SetPageValues();
    ApplyTheme(this);
    // The program's end closes the map as closing the window would.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FormClose(); });
}

// Also covers a window destroyed without being closed. After a normal close FormClose has done
// both steps already, and Forget then finds nothing to clear.
TFMapMain::~TFMapMain()
{
    if (server)
        server->Stop();
    Forget();
}

// Clears the shared pointer and the shell's hooks only while they belong to this window. Without
// the test, an old window destroyed late would cut off the one that replaced it.
void TFMapMain::Forget()
{
    if (FMapMain != this)
        return;
    FMapMain = nullptr;
    ShellServices.onPlotJob = nullptr;
    ShellServices.onUnPlotJob = nullptr;
    ShellServices.onSetDriverLocation = nullptr;
    ShellServices.onDeleteDriver = nullptr;
    ShellServices.onShowAllDrivers = nullptr;
    ShellServices.onShowJobOnMap = nullptr;
}

void TFMapMain::BuildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(4, 2, 4, 2);
    DisplayHideOptions = new QToolButton(Panel3);
    DisplayHideOptions->setObjectName(QStringLiteral("DisplayHideOptions"));
    DisplayHideOptions->setText(QStringLiteral("\u2630"));
    DisplayHideOptions->setCheckable(true);
    connect(DisplayHideOptions, &QToolButton::clicked, this, [this] { DisplayHideOptionsClick(); });
    bar->addWidget(DisplayHideOptions);
    auto *title = new QLabel(QStringLiteral("          Driver GPS Tracking"), Panel3);
    bar->addWidget(title);
    bar->addWidget(new QLabel(QStringLiteral("Find Address :"), Panel3));
    Edit1 = new QLineEdit(Panel3);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    bar->addWidget(Edit1);
    Label2 = new QLabel(QStringLiteral("Town :"), Panel3);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->installEventFilter(this);
    bar->addWidget(Label2);
    Edit2 = new QLineEdit(Panel3);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    bar->addWidget(Edit2);
    // Enter in either box searches with both texts. Emptying either one takes the found street off
    // the map.
    for (QLineEdit *e : {Edit1, Edit2}) {
        connect(e, &QLineEdit::returnPressed, this, [this] { AddressSearch(); });
        connect(e, &QLineEdit::textChanged, this, [this](const QString &t) {
            if (t.isEmpty())
                Queue(QStringLiteral("deleteStreet();"));
        });
    }
    for (int n = 0; n < 5; ++n) {
        auto *b = new QToolButton(Panel3);
        // n counts from 0, while names, captions and stored positions count from 1: n = 3 gives
        // "SaveMap4", caption 4 and position 4. The name changes from SavedMap to SaveMap after
        // the third button.
        b->setObjectName(n < 3 ? QStringLiteral("SavedMap%1").arg(n + 1) : QStringLiteral("SaveMap%1").arg(n + 1));
        b->setText(QString::number(n + 1));
        b->setAutoRaise(true);
        b->setToolTip(QStringLiteral("Left click to change to saved map zoom. \nRight click to save current map to this number."));
        // The clicked signal covers the left button; the right button, which saves, is caught in
        // eventFilter.
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, n] { LoadSavedView(n + 1); });
        SavedMap[n] = b;
        bar->addWidget(b);
    }
    showTraffic = new QCheckBox(QStringLiteral("Show Traffic"), Panel3);
    showTraffic->setObjectName(QStringLiteral("showTraffic"));
    connect(showTraffic, &QCheckBox::clicked, this, [this] {
        Queue(showTraffic->isChecked() ? QStringLiteral("setTraffic(true);") : QStringLiteral("setTraffic(false);"));
    });
    bar->addWidget(showTraffic);
    bar->addStretch(1);
    // The activity pictures: two dots that take turns while the page polls.
    Image1 = new QLabel(Panel3);
    Image2 = new QLabel(Panel3);
    Image1->setPixmap(ActivityPicture(QColor(0x2E, 0xA0, 0x43)));
    Image2->setPixmap(ActivityPicture(QColor(0x9A, 0xA4, 0xAE)));
    // One picture has the full size and the other is shrunk to 1 x 1. Activity tells which is
    // showing from the width of Image1, so the two must start out different.
    Image1->setFixedSize(33, 23);
    Image2->setFixedSize(1, 1);
    bar->addWidget(Image1);
    bar->addWidget(Image2);
    browserVersion = new QLabel(Panel3);
    gmapVersion = new QLabel(Panel3);
    bar->addWidget(browserVersion);
    bar->addWidget(gmapVersion);
    outer->addWidget(Panel3);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    auto *mapArea = new QWidget(Splitter1);
    auto *mapLayout = new QHBoxLayout(mapArea);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    // The browser a warm-up made ahead of the window, or made now.
    const TMapBrowser browser = TMapWarmUp::TakeOrMake();
    // Taken from the browser's record now, as the view and the profile are moved under this window
    // just below.
    browserWarmed = browser.warmed;
    EdgeBrowser1 = browser.view;
    EdgeBrowser1->setParent(mapArea);
    EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
    // The profile outlives the page: a child of the window made after the map area.
    browser.profile->setParent(this);
    GiveThemeGround(EdgeBrowser1);
    connect(EdgeBrowser1, &QWebEngineView::loadFinished, this, [this](bool) {
        // Cleared before either handler runs: ReloadedPageLoaded calls Timer1Timer at once, and
        // that leaves out the full redraw while pageLoading is true.
        pageLoading = false;
        if (!pageLoaded)
            FirstPageLoaded();
        else if (redrawOnLoad)
            ReloadedPageLoaded();
    });
    mapLayout->addWidget(EdgeBrowser1, 1);

    // The options panel lies over the top left of the map.
    OptionsPanel = new QFrame(mapArea);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    OptionsPanel->setAutoFillBackground(true);
    // Placed by hand and kept out of mapLayout, so that it covers part of the map instead of
    // pushing it aside.
    OptionsPanel->setGeometry(0, 0, optionsPanelWidth, optionsPanelHeight);
    auto *opts = new QVBoxLayout(OptionsPanel);
    opts->addWidget(new QLabel(QStringLiteral("Display Options"), OptionsPanel));
    const auto box = [&](QCheckBox *&b, const char *name, const char *text) {
        b = new QCheckBox(QString::fromLatin1(text), OptionsPanel);
        b->setObjectName(QString::fromLatin1(name));
        opts->addWidget(b);
    };
    box(ShowAllDrivers, "ShowAllDrivers", "Show not just my Drivers");
    box(HideAllDrivers, "HideAllDrivers", "Hide All Drivers");
    box(HideLoggedOffDrivers, "HideLoggedOffDrivers", "Hide Logged Off Drivers");
    box(PlotJobs, "PlotJobs", "Plot Unallocated Pickups");
    box(PlotAllocated, "PlotAllocated", "Plot Allocated Pickups");
    box(PlotDeliveries, "PlotDeliveries", "Plot Deliveries");
    box(myJobsOnly, "myJobsOnly", "Only Show My Jobs");
    box(driversHomes, "driversHomes", "Plot drivers homes");
    box(VacantCars, "VacantCars", "Show Vacant Cars Ranks");
    // The box is passed on as the sender because ShowAllDriversClick treats the unticking of
    // HideAllDrivers differently from the other changes.
    for (QCheckBox *b : {ShowAllDrivers, HideAllDrivers, HideLoggedOffDrivers})
        connect(b, &QCheckBox::toggled, this, [this, b] { ShowAllDriversClick(b); });
    connect(PlotJobs, &QCheckBox::toggled, this, [this] { PlotJobsClick(); });
    connect(PlotAllocated, &QCheckBox::toggled, this, [this] { PlotJobsClick(); });
    connect(PlotDeliveries, &QCheckBox::toggled, this, [this] { PlotDeliveriesClick(); });
    connect(myJobsOnly, &QCheckBox::toggled, this, [this] { myJobsOnlyClick(); });
    connect(driversHomes, &QCheckBox::toggled, this, [this] { driversHomesClick(); });
    connect(VacantCars, &QCheckBox::toggled, this, [this] { VacantCarsClick(); });
    showFailedAddresses = new QToolButton(OptionsPanel);
    showFailedAddresses->setObjectName(QStringLiteral("showFailedAddresses"));
    showFailedAddresses->setText(QStringLiteral("!"));
    showFailedAddresses->setToolTip(QStringLiteral("Show addresses with errors"));
    showFailedAddresses->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold; font-size: 16px;"));
    connect(showFailedAddresses, &QToolButton::clicked, this, [this] { showFailedAddressesClick(); });
    opts->addWidget(showFailedAddresses);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Icon Size :"), OptionsPanel));
    SpinEdit1 = new QSpinBox(OptionsPanel);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(20, 70);
    SpinEdit1->setValue(28);
    sizeRow->addWidget(SpinEdit1);
    Button1 = new QPushButton(QStringLiteral("Apply"), OptionsPanel);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, [this] { ApplyImageSizeClick(); });
    sizeRow->addWidget(Button1);
    opts->addLayout(sizeRow);
    // The browser is a sibling in the same area, so the panel has to be raised to lie above it.
    OptionsPanel->raise();

    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    // Panel2 must exist by now, as MakeVacantList uses it as the parent of the table.
    VacantList = MakeVacantList();
    p2->addWidget(VacantList);
    Splitter1->addWidget(mapArea);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(0, 1);
    outer->addWidget(Splitter1, 1);

    Timer1 = new QTimer(this);
    // Ticks each second until the first page has loaded; FirstPageLoaded then slows it to five
    // seconds.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { TimedRefresh(); });
    vacantTimer = new QTimer(this);
    vacantTimer->setInterval(10000);
    connect(vacantTimer, &QTimer::timeout, this, [this] { ShowVacantCars(); });
    redDriverTimer = new QTimer(this);
    redDriverTimer->setInterval(30000);
    connect(redDriverTimer, &QTimer::timeout, this, [this] { redDriverTimerTimer(); });
    redDriverTimer->start();

    auto *hide = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    // The shortcut hides the window without closing it, so FormClose does not run and the timers
    // go on.
    connect(hide, &QShortcut::activated, this, [this] { HideMap(); });
}

// The model reads vcList through a pointer, so the list and the model must live together and the
// list may be replaced only between beginReset and endReset, as ShowVacantCars does.
QTableView *TFMapMain::MakeVacantList()
{
    auto *view = new QTableView(Panel2);
    view->setObjectName(QStringLiteral("VacantList"));
    vacantModel = new TRankBoardModel(view);
    vacantModel->cars = &vcList;
    view->setModel(vacantModel);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setDefaultSectionSize(150);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->setTextElideMode(Qt::ElideRight);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setStyleSheet(QStringLiteral("QTableView { background: #FFFAEA; } QHeaderView::section { background: #487AFF; color: white; }"));
    connect(view, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // A cell without a car gives null, and a click there does nothing.
        const TVacantCar *car = vacantModel->CarAt(index.row(), index.column());
        if (car && FQivDespatch)
            FQivDespatch->SelectDriver(car->drno);
    });
    return view;
}

QString TFMapMain::PageUrl() const
{
    return server->PageUrl(MapKey);
}

// The values are used when a page is built, so a new icon size shows only after this call and a
// fresh load or reload of the page.
void TFMapMain::SetPageValues()
{
    TMapPageValues v;
    v.iconSize = SpinEdit1->value();
    v.channelName = ChannelName;
    v.scriptBase = WebBaseUrl(MapScriptHost());
    server->SetPageValues(v);
}

// Commands sent during a hold collect in heldCommands; otherwise they go straight to the server.
void TFMapMain::Queue(const QString &command)
{
    if (queueHolds > 0)
        heldCommands.Push(command);
    else
        server->Queue(command);
}

// Holds nest by count: with two open, the first release takes 2 to 1 and sends nothing, and the
// second takes 1 to 0 and sends the batch. A release without a hold has no effect.
void TFMapMain::ReleaseQueue()
{
    if (queueHolds > 0 && --queueHolds == 0 && heldCommands.Size() > 0)
        server->Queue(heldCommands);
}

namespace {
// Holds the window's page commands for the length of a pass.
struct TQueueHold {
    explicit TQueueHold(TFMapMain *w) : w(w) { w->HoldQueue(); }
    ~TQueueHold() { w->ReleaseQueue(); }
    // A copy would release a hold it had never taken and send the commands too early, so copying
    // is ruled out.
    TQueueHold(const TQueueHold &) = delete;
    TQueueHold &operator=(const TQueueHold &) = delete;
    TFMapMain *w;
};
} // namespace

// ---- Showing, hiding, closing ----------------------------------------------

void TFMapMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A warm-up also shows the window, and must not tick options, load the page or start the
    // timers as a real open does.
    if (!warming)
        FormShow();
}

// Laid out as its open will lay it out (the first open's panels, the stored
// place), so that the open resizes nothing made here; the open reads the
// place again.
void TFMapMain::ShowWarm()
{
    // Set before show(), since showEvent runs inside that call and reads the flag.
    warming = true;
    FirstShowPanels();
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(UserKey(QStringLiteral("frmMap")))) {
            const QRect place = ReadWindowPlace(reg, geometry());
            if (place != geometry())
                setGeometry(place);
        }
    }
    // Lets Qt lay out and show the window without it appearing on the screen; EndWarmShow takes
    // the attribute off again.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
}

// Works once per window, whether the warm-up or the real open comes first, so a later open does
// not fold away a panel the user has opened. The width of 0 is what DisplayHideOptionsClick reads
// as closed.
void TFMapMain::FirstShowPanels()
{
    if (shownOnce)
        return;
    shownOnce = true;
    OptionsPanel->setFixedWidth(0);
    OptionsPanel->setVisible(false);
    showFailedAddresses->hide();
    if (!VacantCars->isChecked())
        Panel2->hide();
}

// A server that failed to start while the window was being made ahead gave no message then. It is
// tried once more here, and the failure is shown now that the user is opening the map.
void TFMapMain::EndWarming()
{
    if (!warming)
        return;
    warming = false;
    if (!server->Running() && !server->Start())
        ShowErrorMessage(QStringLiteral("The map could not be started: no free local port."));
}

// The window is hidden before the attribute changes, so that the next show is a true one on the
// screen.
void TFMapMain::EndWarmShow()
{
    if (isVisible())
        hide();
    setAttribute(Qt::WA_DontShowOnScreen, false);
}

void TFMapMain::FormShow()
{
    // Setting the boxes below fires their toggled handlers when a value changes, so driver, job
    // and rank commands can be queued before the page is asked for.
    FirstShowPanels();
    ShowAllDrivers->setChecked(true);
    HideLoggedOffDrivers->setChecked(true);
    myJobsOnly->setChecked(false);
    LastRedDriver = 0;
    TMapView view = server->View();
    view.lat = 0;
    view.lng = 0;
    // Keeps the current zoom with an empty position. It replaces the stored view as a whole when
    // that is out of range, so good and bad stored values are not mixed.
    const TMapView opening = view;
    {
        // Read only: the open writes nothing (the view is stored as the page
        // reports it, the place on close).
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(UserKey(QStringLiteral("frmMap")))) {
            // Missing or unreadable values leave the default in place, one by one.
            if (const auto v = ReadNumber(reg, QStringLiteral("lat")))
                view.lat = *v;
            if (const auto v = ReadNumber(reg, QStringLiteral("long")))
                view.lng = *v;
            if (const auto v = reg.TryReadInteger(QStringLiteral("zoom")))
                view.zoom = *v;
            // Only a stored place: none leaves the window where it was put.
            const QRect place = ReadWindowPlace(reg, geometry());
            if (place != geometry())
                setGeometry(place);
            if (const auto v = reg.TryReadBool(QStringLiteral("showvacant")))
                VacantCars->setChecked(*v);
            if (const auto v = reg.TryReadBool(QStringLiteral("myjobsonly")))
                myJobsOnly->setChecked(*v);
            // The spin box limits the value to 20 to 70, so a stored 90 becomes 70.
            if (const auto v = reg.TryReadInteger(QStringLiteral("imagesize")))
                SpinEdit1->setValue(*v);
            // Column widths matter only with the rank board on; FormClose writes them under the
            // same condition.
            if (VacantCars->isChecked())
                for (int c = 0; c < vacantModel->columnCount(); ++c)
                    if (const auto w = reg.TryReadInteger(QStringLiteral("cvCol%1").arg(c)))
                        VacantList->setColumnWidth(c, *w);
        }
    }
    // A stored view that no map can show is not used.
    server->SetView(view.InRange() ? view : opening);
    // Repeated here because the icon size may just have been read, and the page must be built with
    // it. It therefore has to come before setUrl.
    SetPageValues();
    if (VacantCars->isChecked())
        vacantTimer->start();
    else
        vacantTimer->stop();
    forcereload = true;
    browserVersion->setText(QStringLiteral("Edge Engine "));
    gmapVersion->clear();
    usingEdge = true;
    if (server->Running()) {
        // Set before the load begins, so that a tick in the meantime holds back its full redraw.
        pageLoading = true;
        EdgeBrowser1->setUrl(QUrl(PageUrl()));
    }
    Timer1->start();
    // A window that fails the visibility check is centred on the main screen. With a free area of
    // 1920 x 1040 starting at 0,0 and a window of 1251 x 801, the corner goes to 959 - 625 = 334
    // and 519 - 400 = 119.
    if (!TFQivDespatch::checkWindowVisibility(geometry()))
        if (QScreen *s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
}

// Runs for the first load alone, because pageLoaded then stays true. The next tick finds
// forcereload set and draws the whole roster and the customers.
void TFMapMain::FirstPageLoaded()
{
    pageLoaded = true;
    Timer1->setInterval(5000);
    forcereload = true;
    Timer1->start();
}

// The page reloaded by "Apply" is up and the old one gone, with whatever it
// last took off the queue: every driver, customer and ticked job is drawn on
// it at once, not left to the next refresh.
void TFMapMain::ReloadedPageLoaded()
{
    // Cleared first, so a later load that nobody asked for does not redraw again. Drivers of other
    // channels are drawn separately because the full redraw in Timer1Timer covers the user's own
    // channel. If a refresh is already under way, Timer1Timer notes the call and repeats
    // afterwards.
    redrawOnLoad = false;
    DrawOtherChannelsDrivers();
    forcereload = true;
    Timer1->stop();
    Timer1Timer();
}

// Hides the map but leaves the page, the timers and the queue working, then gives the focus back
// to the main window.
void TFMapMain::HideMap()
{
    RunPendingEvents();
    hide();
    RunPendingEvents();
    if (FQivDespatch)
        FQivDespatch->activateWindow();
}

void TFMapMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFMapMain::FormClose()
{
    // Reached both from closeEvent and from the program's end, so the second call must do nothing.
    // The flag also tells running loops and passes to stop.
    if (closing)
        return;
    closing = true;
    // A window a warm-up made and nobody opened has no place or settings of its own.
    TRegistry reg(HKEY_CURRENT_USER);
    if (!warming && reg.OpenKey(UserKey(QStringLiteral("frmMap")), true)) {
        WriteWindowPlace(reg, WindowPlaceOf(this));
        reg.WriteInteger(QStringLiteral("imagesize"), SpinEdit1->value());
        if (VacantCars->isChecked())
            for (int c = 0; c < vacantModel->columnCount(); ++c)
                reg.WriteInteger(QStringLiteral("cvCol%1").arg(c), VacantList->columnWidth(c));
    }
    // The sources of new commands are stopped before the server they feed, and the shell's hooks
    // go last.
    Timer1->stop();
    vacantTimer->stop();
    redDriverTimer->stop();
    plotPasses->Stop();
    server->Stop();
    Forget();
}

// ---- The bridge's events -----------------------------------------------------

void TFMapMain::ViewTaken(const TMapView &view)
{
    // Runs when the page reports its view, so the position is stored during use and not at
    // closing. The tick for vacant cars is stored here too; FormClose does not write it.
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(UserKey(QStringLiteral("frmMap")), true))
        return;
    WriteMapPlace(reg, view, WindowPlaceOf(this));
    reg.WriteBool(QStringLiteral("showvacant"), VacantCars->isChecked());
}

// Notes the click and leaves the work to Timer1Timer about 50 ms later, outside the server's
// callback. A driver goes before a job, a newer click of the same kind replaces the older one, and
// a click that is neither is dropped.
void TFMapMain::PageClicked(const QStringList &params)
{
    const TMapClick click = ReadMapClick(params, [](const QString &despno) {
        return DriverListHandler ? DriverListHandler->GetDriverNumber(despno) : 0;
    });
    if (click.driver > 0)
        pendingDriver = click.driver;
    else if (click.jobno > 0) {
        pendingJobNo = click.jobno;
        pendingJobDate = click.jobday;
    } else
        return;
    Timer1->setInterval(50);
    Timer1->start();
}

void TFMapMain::Activity()
{
    // Limits the pictures to one swap in two seconds, however often the page polls.
    if (lastDisplay.isValid() && lastDisplay.elapsed() < 2000)
        return;
    lastDisplay.start();
    ++activityFlips;
    if (Image1->width() > 1) {
        Image1->setFixedSize(1, 1);
        Image2->setFixedSize(33, 23);
    } else {
        Image2->setFixedSize(1, 1);
        Image1->setFixedSize(33, 23);
    }
    // The title bar is laid out again at once: the grown picture would
    // otherwise lie over the engine's caption beside it until the layout's
    // own turn of the event loop.
    Panel3->layout()->activate();
}

// ---- The refresh tick --------------------------------------------------------

void TFMapMain::TimedRefresh()
{
    // Every driver's colour and place, and at times the whole page: in a
    // turn of its own when this one is taken (the day's timers of whole
    // seconds fire in the same turn).
    const int runs = refreshRuns;
    const auto due = [this, runs] {
        if (refreshRuns == runs)
            TimedRefresh();
    };
    if (!TTurnSlice::RoomOrRetry(this, due))
        return;
    Timer1Timer();
}

void TFMapMain::Timer1Timer()
{
    // Events run inside the loop below, so a second call can arrive before the first has ended. It
    // is only noted, and however many come, one repeat follows.
    if (refreshing) {
        refreshAgain = true;
        return;
    }
    ++refreshRuns;
    refreshing = true;
    QPointer<TFMapMain> self(this);
    // Runs on every way out, including the early returns. The window may have been deleted by
    // then, hence the QPointer before a member is touched. The repeat waits for a turn of its own
    // instead of being called from here.
    const auto done = qScopeGuard([self] {
        if (!self)
            return;
        self->refreshing = false;
        if (self->refreshAgain && !self->closing) {
            self->refreshAgain = false;
            TTurnSlice::NextTurn(self.data(), [self] {
                if (self && !self->closing)
                    self->Timer1Timer();
            });
        }
    });
    // Stopped for the length of the pass and started again on the way out, so the interval counts
    // from the end of one refresh to the start of the next.
    Timer1->stop();
    if (VacantCars->isChecked())
        ShowVacantCars();
    if (pendingDriver > 0) {
        // The number is copied and cleared before the call, so a refresh that comes in meanwhile
        // does not handle the same click twice.
        const int drno = pendingDriver;
        pendingDriver = 0;
        if (FQivDespatch)
            FQivDespatch->SelectDriver(drno);
        // With no job waiting too, the refresh ends here and the redraw is left to the next tick.
        if (pendingJobNo == 0) {
            Timer1->start();
            return;
        }
    }
    if (pendingJobNo > 0) {
        const int jobno = pendingJobNo, jobday = pendingJobDate;
        pendingJobNo = 0;
        pendingJobDate = 0;
        if (FQivDespatch)
            FQivDespatch->ShowJob(jobno, jobday, true, false);
        // Compares pointers without touching the window, which may be gone after ShowJob; Timer1
        // is used only when it is still the current one.
        if (FMapMain == this)
            Timer1->start();
        return;
    }
    // A full redraw is for the page the browser shows: while it loads, the
    // redraw waits (its load asks for one), else a slow page would get the
    // customers' icons twice, each drawn anew rather than replaced.
    const bool fullRedraw = forcereload && !pageLoading;
    // A page loaded while this one is drawn asks for its own full redraw.
    if (fullRedraw)
        forcereload = false;
    // The clocks and colour rules are read once, so the whole roster is judged by the same moment.
    // The local time serves the red highlight, the server time the dates and the colour rules.
    const TDateTime localNow = Now();
    const TDateTime serverNow = ServerNow();
    const TDriverColourRules rules = TDriverColourRules::FromSettings();
    const TDateTime today = DateOf(serverNow);
    for (const int drno : RosterNumbers()) {
        TdriverDetails *dd = Driver(drno);
        if (!dd || !Located(*dd))
            continue;
        if (IsToday(dd->drUpdated, today)) {
            const QString colour = DriverColour(*dd, localNow, serverNow, rules);
            // A marker is sent again only when its colour differs from the last one, which keeps
            // an ordinary tick cheap. The new colour is noted before the call, so a driver that
            // SetDriverLocation declines to draw is not tried at each tick.
            if (colour.compare(dd->lastMapColour, Qt::CaseInsensitive) != 0) {
                dd->lastMapColour = colour;
                SetDriverLocation(dd->drNumber, dd->drlat, dd->drlong, dd->drname, dd->drgpsupdated, dd->drJobs == 0);
            }
        }
        // Looked up again after the call above, since the entry is about to be used for the full
        // redraw.
        dd = Driver(drno);
        if (fullRedraw && dd && OnMyChannel(dd) && IsToday(dd->drUpdated, today)) {
            SetDriverLocation(dd->drNumber, dd->drlat, dd->drlong, dd->drname, dd->drgpsupdated, dd->drJobs == 0);
            // Lets the window answer during a long redraw. It may be closed in that time, so the
            // check must follow before the next member is used.
            RunPendingEvents();
            if (FMapMain != this || closing)
                return;
        }
    }
    if (fullRedraw) {
        // Waits for a reply from the server, so the window can be closed or deleted meanwhile.
        // self is tested first because closing is a member.
        LoadCustomersLocations();
        if (!self || FMapMain != this || closing)
            return;
        // A fresh page has none of the jobs the ticked options drew, nor
        // those of a pass still under way: the passes start afresh.
        plotPasses->Stop();
        // The dots remembered for the old page are dropped together with it, before the passes
        // note new ones.
        dots.Clear();
        if (PlotJobs->isChecked() || PlotAllocated->isChecked())
            PlotJobsClick();
        if (PlotDeliveries->isChecked())
            PlotDeliveriesClick();
    }
    if (!closing)
        Timer1->start();
}

// ---- Drivers -----------------------------------------------------------------

QString TFMapMain::DriverColour(const TdriverDetails &dd)
{
    return DriverColour(dd, Now(), ServerNow(), TDriverColourRules::FromSettings());
}

QString TFMapMain::DriverColour(const TdriverDetails &dd, TDateTime localNow, TDateTime serverNow,
                                const TDriverColourRules &rules)
{
    // The highlight ends once more than 30 whole seconds have passed.
    if (LastRedDriver != 0 && std::floor((localNow - lastRedTime) * 86400.0 + 1e-6) > 30)
        LastRedDriver = 0;
    // Idle means no jobs on the driver and nothing allocated in the job list's counters. Without a
    // job list, or with a number outside the counters, the first test decides alone; the test for
    // a negative number must stay ahead of the size_t cast.
    const bool idle = dd.drJobs == 0 &&
                      (!JobListHandler || dd.drNumber < 0 || size_t(dd.drNumber) >= JobListHandler->driverCounters.size() ||
                       JobListHandler->driverCounters[size_t(dd.drNumber)].allocated == 0);
    return DriverMapColour(dd, idle, LastRedDriver != 0 && LastRedDriver == dd.drNumber, serverNow, rules);
}

bool TFMapMain::ShowsAllDrivers() const
{
    return ShowAllDrivers->isChecked();
}

// Queues a marker for one driver, or its removal when logged-off drivers are hidden. Nothing is
// queued when all drivers are hidden, a coordinate is zero, the driver is unknown, or he is on
// another channel and "Show not just my Drivers" is off. The two unnamed parameters are not used.
void TFMapMain::SetDriverLocation(int drno, double drlat, double drlong, const QString &, TDateTime lastUpdate, bool)
{
    if (HideAllDrivers->isChecked())
        return;
    TdriverDetails *dd = Driver(drno);
    const QString colour = dd ? DriverColour(*dd) : QString();
    if (drlat == 0 || drlong == 0)
        return;
    // The time appears only for an update of today by the local clock; older ones would give a
    // bare hour and minute with no hint of the day.
    const QString label = IsToday(lastUpdate, DateOf(Now()))
                              ? QStringLiteral("driver %1 Last Update %2").arg(drno).arg(FormatDateTime(QStringLiteral("hh:nn"), lastUpdate))
                              : QStringLiteral("driver %1").arg(drno);
    if (!dd)
        return;
    if (!ShowsAllDrivers() && !OnMyChannel(dd))
        return;
    const QString id = DriverListHandler->GetDriverDisplayNumber(drno);
    // A drloggedon of 4 is what this window treats as logged off. The marker is removed rather
    // than skipped, as it may still be on the page.
    if (HideLoggedOffDrivers->isChecked() && dd->drloggedon == 4) {
        Queue(QStringLiteral("unplotDriver('%1');").arg(MapSafeText(id)));
        return;
    }
    TDriverMarker m;
    m.id = id;
    m.lat = drlat;
    m.lng = drlong;
    m.label = label;
    m.colour = colour;
    m.icon = dd->GetIcon(usingEdge);
    m.lastsub = LastSuburbText(dd->drgpslocation);
    m.lasttime = dd->drgpsupdated > 0 ? FormatDateTime(QStringLiteral("hh:nn"), dd->drgpsupdated) : QString();
    m.heading = dd->drHeading;
    Queue(DriverCommand(m, UseNewMapIcons));
    // Remembering the colour keeps the next tick from sending the same marker again.
    dd->lastMapColour = colour;
}

// Takes the marker off the page and leaves the roster alone. It must use the same display number
// SetDriverLocation used as the id.
void TFMapMain::DeleteDriver(int drno)
{
    const QString id = DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(drno) : QString::number(drno);
    Queue(QStringLiteral("unplotDriver('%1');").arg(MapSafeText(id)));
}

// Brings one driver's marker in line with the options: drawn when he is wanted, located and
// updated today, and removed otherwise.
void TFMapMain::CheckandPlot(TdriverDetails *dd)
{
    if (!dd)
        return;
    if (!HideAllDrivers->isChecked() && !(HideLoggedOffDrivers->isChecked() && dd->drloggedon == 4)) {
        if (!ShowsAllDrivers() && !OnMyChannel(dd)) {
            DeleteDriver(dd->drNumber);
            return;
        }
        if (Located(*dd) && IsToday(dd->drUpdated, DateOf(ServerNow()))) {
            SetDriverLocation(dd->drNumber, dd->drlat, dd->drlong, dd->drname, dd->drgpsupdated, true);
            return;
        }
    }
    DeleteDriver(dd->drNumber);
}

// Draws the driver in red at the given place and makes him the highlighted one. Returns false,
// with nothing queued, for a null driver or one not updated today.
bool TFMapMain::MoveTo(double drlat, double drlong, TdriverDetails *dd, bool centerMap)
{
    if (!dd || !IsToday(dd->drUpdated, DateOf(ServerNow())))
        return false;
    const QString id = DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(dd->drNumber) : QString(dd->despno);
    // The values go into one arg call, so a percent sign inside a name is not taken for a further
    // placeholder.
    Queue(QStringLiteral("plotDriver('%1',{lat:%2,lon:%3,name:'%4',color:'%5',center:%6,smooth:true,icon:'%7'});")
              .arg(MapSafeText(id), MapNumber(drlat), MapNumber(drlong),
                   MapSafeText(QStringLiteral("driver %1").arg(id)), QStringLiteral("red"),
                   centerMap ? QStringLiteral("true") : QStringLiteral("false"), MapSafeText(dd->GetIcon(usingEdge))));
    const int drno = dd->drNumber;
    // The earlier red driver is given back his normal look. LastRedDriver is cleared first,
    // because DriverColour would otherwise still see him as highlighted.
    if (LastRedDriver != 0 && LastRedDriver != drno) {
        const int previous = LastRedDriver;
        LastRedDriver = 0;
        DeleteDriver(previous);
        CheckandPlot(Driver(previous));
    }
    TMapView view = server->View();
    view.lat = drlat;
    view.lng = drlong;
    server->SetView(view);
    LastRedDriver = drno;
    lastRedTime = Now();
    redDriverTimer->setInterval(30000);
    redDriverTimer->start();
    return true;
}

void TFMapMain::redDriverTimerTimer()
{
    redDriverTimer->stop();
    if (LastRedDriver == 0)
        return;
    const double passed = (Now() - lastRedTime) * 86400.0;
    // Floor and ">= 31" match the "> 30" whole seconds in DriverColour. The small addend makes up
    // for rounding when dates are subtracted, so 30.9999999 s counts as 31.
    if (std::floor(passed + 1e-6) >= 31) {
        // The highlight is cleared before the redraw, so the driver is not coloured red again. The
        // null sender means that no box was clicked.
        DeleteDriver(LastRedDriver);
        lastRedTime = 0;
        LastRedDriver = 0;
        ShowAllDriversClick(nullptr);
    } else {
        redDriverTimer->setInterval(std::max(1000, int(passed) * 1000));
        redDriverTimer->start();
    }
}

// useUpdated chooses which of the driver's two times goes into the marker's label.
void TFMapMain::RedrawRosterDriver(int drno, bool useUpdated)
{
    TdriverDetails *dd = Driver(drno);
    if (dd)
        SetDriverLocation(dd->drNumber, dd->drlat, dd->drlong, dd->drname, useUpdated ? dd->drUpdated : dd->drgpsupdated,
                          dd->drJobs == 0);
}

// Applies the driver options to the whole roster. The sender is only compared with HideAllDrivers
// and may be null.
void TFMapMain::ShowAllDriversClick(QObject *sender)
{
    // Sends the commands for the roster as one batch; the destructor releases them on the early
    // return too.
    const TQueueHold hold(this);
    const QList<int> roster = RosterNumbers();
    const TDateTime today = DateOf(ServerNow());
    if (HideLoggedOffDrivers->isChecked())
        for (const int drno : roster)
            if (TdriverDetails *dd = Driver(drno); dd && dd->drloggedon == 4)
                DeleteDriver(drno);
    // HideAllDrivers has just been unticked: its ticking removed the markers, so the wanted ones
    // are drawn again here instead of just being corrected.
    if (!HideAllDrivers->isChecked() && sender == HideAllDrivers) {
        for (const int drno : roster) {
            TdriverDetails *dd = Driver(drno);
            if (!dd || !Located(*dd) || !IsToday(dd->drUpdated, today))
                continue;
            const bool mine = OnMyChannel(dd);
            if (!ShowsAllDrivers() && !mine)
                continue;
            RedrawRosterDriver(drno, mine);
        }
        return;
    }
    if (HideAllDrivers->isChecked()) {
        for (const int drno : roster)
            DeleteDriver(drno);
    } else if (ShowsAllDrivers()) {
        for (const int drno : roster) {
            TdriverDetails *dd = Driver(drno);
            if (dd && Located(*dd) && OnMyChannel(dd) && IsToday(dd->drUpdated, today))
                RedrawRosterDriver(drno, false);
        }
    } else {
        // With only the user's own drivers wanted, those of other channels are taken off.
        for (const int drno : roster)
            if (TdriverDetails *dd = Driver(drno); dd && !OnMyChannel(dd))
                DeleteDriver(drno);
    }
}

// ---- Jobs ----------------------------------------------------------------------

TPlotOptions TFMapMain::PlotOptions() const
{
    // A copy of the ticks as they are now. A pass that runs in slices keeps to it, even if a box
    // changes halfway.
    TPlotOptions o;
    o.pickups = PlotJobs->isChecked();
    o.allocated = PlotAllocated->isChecked();
    o.deliveries = PlotDeliveries->isChecked();
    o.myJobsOnly = myJobsOnly->isChecked();
    o.allDrivers = ShowsAllDrivers();
    return o;
}

void TFMapMain::PlotJob(const TListJob &job)
{
    PlotJob(job, PlotOptions(), ServerNow());
}

// Draws the job's dots or removes them, as the options ask. A job with time_a set follows "Plot
// Allocated Pickups", and only until time_p is set; one without it follows "Plot Unallocated
// Pickups". Deliveries are settled afterwards on their own.
void TFMapMain::PlotJob(const TListJob &job, const TPlotOptions &o, TDateTime serverNow)
{
    if (job.stops.empty())
        return;
    const TListJobStop &first = *job.stops.front();
    // Without a usable pickup position the job is left out as a whole, deliveries included.
    if (first.slat == 0 || first.slong == 0 || !ValidStopPosition(first.slat, first.slong))
        return;
    // With "Only Show My Jobs" and an unallocated list at hand, that list decides what is visible.
    // Otherwise jobs more than an hour ahead are left out, 1/24 of a day being one hour: at 10:00
    // a job for 11:30 is not drawn.
    TFrameUnallocated *unallocated = o.myJobsOnly ? UnallocatedList() : nullptr;
    if (unallocated) {
        if (!unallocated->IsVisibleJob(job))
            return;
    } else if (job.time > serverNow + 1.0 / 24.0) {
        return;
    }
    const bool mine = MyAreas(job);
    const bool ignored = IgnoredRate(job);
    if (job.time_a > 0) {
        if (o.allocated && job.time_p <= 0) {
            if (ignored)
                return;
            // An allocated job outside the user's areas still counts as his when its driver is on
            // his channel. Otherwise its dot is removed, as it may date from before the option was
            // ticked.
            if (o.myJobsOnly && !mine && !(DriverListHandler && DriverListHandler->IsOnMyChannel(job.drno))) {
                UnPlotJob(job, false, o);
                return;
            }
            DrawPickup(job, serverNow);
        } else {
            UnPlotJob(job, false, o);
        }
    } else if (o.pickups) {
        if (ignored || (!mine && o.myJobsOnly))
            return;
        DrawPickup(job, serverNow);
    } else {
        UnPlotJob(job, false, o);
    }
    if (!o.deliveries || ignored)
        return;
    // Under "Only Show My Jobs", deliveries outside the user's areas are drawn only if the job has
    // a driver on his channel and "Show not just my Drivers" is off.
    if (o.myJobsOnly && !mine &&
        (job.drno == 0 || o.allDrivers || !(DriverListHandler && DriverListHandler->IsOnMyChannel(job.drno))))
        return;
    // Starts at 1 because stop 0 is the pickup, which DrawPickup handles.
    for (int i = 1; i < int(job.stops.size()); ++i) {
        const TListJobStop &s = *job.stops[size_t(i)];
        // A delivery with no position is not drawn (it would sit at 0,0).
        if (!ValidStopPosition(s.slat, s.slong) || s.slat == 0 || s.slong == 0)
            continue;
        const QString id = StopId(job, i);
        // The place to draw is the one dots returns for this id, not the stop's own coordinates.
        const auto [lat, lng] = dots.PlotDot(id, s.slat, s.slong);
        Queue(QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:' ',color:'white'});").arg(id, MapNumber(lat), MapNumber(lng)));
    }
}

// Expects a job with at least one stop and a checked position, which PlotJob sees to before
// calling.
void TFMapMain::DrawPickup(const TListJob &job, TDateTime serverNow)
{
    const QString id = JobId(job);
    const TListJobStop &first = *job.stops.front();
    const auto [lat, lng] = dots.PlotDot(id, first.slat, first.slong);
    Queue(QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:' ',color:'%4'});")
              .arg(id, MapNumber(lat), MapNumber(lng), JobMapColour(job, serverNow)));
}

void TFMapMain::UnPlotJob(const TListJob &job, bool unplotstops)
{
    UnPlotJob(job, unplotstops, PlotOptions());
}

// With unplotstops the pickup stays and the later stops go. Without it the pickup goes, and the
// later stops too if deliveries are ticked. A job of three stops thus gives 2 commands in the
// first case, and 1 or 3 in the second.
void TFMapMain::UnPlotJob(const TListJob &job, bool unplotstops, const TPlotOptions &o)
{
    if (job.stops.empty())
        return;
    if (!unplotstops) {
        const QString id = JobId(job);
        // The dot is forgotten in dots as well as on the page, so the two stay in step.
        dots.UnPlotDot(id);
        Queue(QStringLiteral("unplotDot('%1');").arg(id));
    }
    if (o.deliveries || unplotstops)
        for (int i = 1; i < int(job.stops.size()); ++i) {
            const QString id = StopId(job, i);
            dots.UnPlotDot(id);
            Queue(QStringLiteral("unplotDot('%1');").arg(id));
        }
}

void TFMapMain::PlotJobsClick()
{
    // Every job of the day, in slices: the server time is read once for
    // the pass (plotting asks the server nothing).
    if (!closing)
        plotPasses->Start(TMapPlotPasses::Kind::Pickups, PlotOptions(), ServerNow());
}

// Starts the pass whether the box was ticked or cleared; the copied options tell it to draw or to
// remove.
void TFMapMain::PlotDeliveriesClick()
{
    if (!closing)
        plotPasses->Start(TMapPlotPasses::Kind::Deliveries, PlotOptions(), ServerNow());
}

// The option filters both pickups and deliveries, so both passes are started again.
void TFMapMain::myJobsOnlyClick()
{
    PlotDeliveriesClick();
    PlotJobsClick();
}

void TFMapMain::ApplyImageSizeClick()
{
    // The reloaded page is built with the new icon size, so the values must be in the server
    // before reload().
    SetPageValues();
    // Makes the load's end take the redrawOnLoad branch even when the first load had not finished
    // yet. pageLoading holds back a full redraw until then.
    pageLoaded = true;
    pageLoading = true;
    EdgeBrowser1->reload();
    // The reloaded page starts empty: it is drawn again once it has loaded.
    forcereload = true;
    redrawOnLoad = true;
    DrawOtherChannelsDrivers();
    if (OptionsPanel->width() > 0)
        DisplayHideOptionsClick();
}

// Complements the full redraw, which covers the user's own channel. SetDriverLocation still drops
// these drivers unless "Show not just my Drivers" is ticked.
void TFMapMain::DrawOtherChannelsDrivers()
{
    const TDateTime today = DateOf(ServerNow());
    for (const int drno : RosterNumbers()) {
        TdriverDetails *dd = Driver(drno);
        if (dd && Located(*dd) && IsToday(dd->drUpdated, today) && !OnMyChannel(dd))
            RedrawRosterDriver(drno, false);
    }
}

void TFMapMain::ShowJobOnMap(TQivJob *job)
{
    // Removes the job shown before. The "0-" ids keep these dots apart from those of the plot
    // passes, so both can be on the map together. A null job or one without stops just clears the
    // last one.
    for (int i = 0; i < lastJobStops; ++i)
        Queue(QStringLiteral("unplotDot('0-%1');").arg(i));
    lastJobStops = 0;
    if (!job || job->Stops.empty())
        return;
    for (int i = 0; i < int(job->Stops.size()); ++i) {
        const int code = job->Stops[size_t(i)]->SCode;
        // The company and code index SuburbTable, so they are checked first; a stop outside the
        // ranges is left out and the others keep their own index.
        if (code == 0 || job->company < 0 || job->company > 15 || code < 1 || code > 25000)
            continue;
        // A stop is placed at its suburb's position, not at its street address.
        const TSuburbPtr &sub = SuburbTable[size_t(job->company)][size_t(code)];
        if (!sub)
            continue;
        // The id counts from 0 and the caption from 1: i = 2 draws "0-2" with the name "Stop 3".
        // The pickup is yellow, the others red.
        if (i == 0)
            Queue(QStringLiteral("plotDot('0-0', {lat:%1,lon:%2,name:'Pickup Job %3',color:'yellow'});")
                      .arg(MapNumber(sub->slat), MapNumber(sub->slong))
                      .arg(job->book));
        else
            Queue(QStringLiteral("plotDot('0-%1', {lat:%2,lon:%3,name:'Stop %4 Job %5',color:'red'});")
                      .arg(i)
                      .arg(MapNumber(sub->slat), MapNumber(sub->slong))
                      .arg(i + 1)
                      .arg(job->book));
    }
    // The full count is kept, including stops that were left out, so the next call covers the
    // highest id in use.
    lastJobStops = int(job->Stops.size());
}

void TFMapMain::LoadCustomersLocations()
{
    if (!ShowCustomersOnMap || !FQivP)
        return;
    // Builds the request in the shared FQivP document, which also holds the reply read further
    // down.
    FQivP->InitXML(QStringLiteral("qiv"));
    FQivP->xml.document_element().append_child("gpscustomerlist");
    QPointer<TFMapMain> self(this);
    // The list must come back; its STATUS is read only where given.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
    // The window may have gone while the reply was awaited; Queue and the message would then work
    // on a deleted object.
    if (!self)
        return;
    // A refused read is not a list without customers: it is said.
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The customers' locations could not be read."), j.reason));
        return;
    }
    pugi::xml_node list = FQivP->xml.document_element().first_child();
    // The width setting decides for both sizes: with 0 the icon is 41 x 43, with 50 it is 50 wide
    // and takes the height setting.
    const int w = ShowCustomersWidth > 0 ? ShowCustomersWidth : 41;
    const int h = ShowCustomersWidth > 0 ? ShowCustomersHeight : 43;
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const QString lat = GetAttrText(c, "lat").trimmed();
        const QString lon = GetAttrText(c, "lon").trimmed();
        // Coordinates go into the command as they are: only decimals.
        if (!IsMapDecimal(lat) || !IsMapDecimal(lon))
            continue;
        Queue(QStringLiteral("addIcon({lat:%1,lon:%2,width:%3,height:%4,name:'%5',phone:'%6',icon:'hollis'});")
                  .arg(lat, lon)
                  .arg(w)
                  .arg(h)
                  .arg(MapSafeText(GetAttrText(c, "name")), MapSafeText(GetAttrText(c, "phone"))));
    }
}

// ---- Title bar -----------------------------------------------------------------

void TFMapMain::SaveSavedView(int n)
{
    // Saves the view the server holds now under position n.
    const TMapView v = server->View();
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(UserKey(QStringLiteral("mapzoom%1").arg(n)), true))
        return;
    reg.WriteString(QStringLiteral("lat"), MapNumber(v.lat));
    reg.WriteString(QStringLiteral("long"), MapNumber(v.lng));
    reg.WriteInteger(QStringLiteral("zoom"), v.zoom);
}

// Accepts the position only when latitude, longitude and zoom are all there and in range;
// otherwise it tells the user and the map stays put.
void TFMapMain::LoadSavedView(int n)
{
    TRegistry reg(HKEY_CURRENT_USER);
    std::optional<double> lat, lng;
    std::optional<int> zoom;
    if (reg.OpenKeyReadOnly(UserKey(QStringLiteral("mapzoom%1").arg(n)))) {
        lat = ReadNumber(reg, QStringLiteral("lat"));
        lng = ReadNumber(reg, QStringLiteral("long"));
        zoom = reg.TryReadInteger(QStringLiteral("zoom"));
    }
    if (!lat || !lng || !zoom || !TMapView{*lat, *lng, *zoom}.InRange()) {
        ShowErrorMessage(QStringLiteral("Nothing saved in position %1").arg(n));
        return;
    }
    Queue(QStringLiteral("relocateMap({lat:%1,lon:%2,zoom:%3});").arg(MapNumber(*lat), MapNumber(*lng)).arg(*zoom));
}

// Joins whatever was typed with the default country: "1 High St" and "Perth" give "1 High St,
// Perth, " and the country. Two empty boxes search for nothing.
void TFMapMain::AddressSearch()
{
    const QString street = Edit1->text().trimmed();
    const QString town = Edit2->text().trimmed();
    if (street.isEmpty() && town.isEmpty())
        return;
    QString where;
    if (!street.isEmpty())
        where += street;
    if (!street.isEmpty() && !town.isEmpty())
        where += QStringLiteral(", ");
    if (!town.isEmpty())
        where += town;
    where += QStringLiteral(", ") + DefaultCountry;
    Queue(QStringLiteral("findLocation({where:'") + MapSafeText(where) + QStringLiteral("'});"));
}

void TFMapMain::Label2DblClick()
{
    // The remainder keeps the index within the three sizes, so "normal" at 2 is followed by "tiny"
    // at 0.
    currentTool = (currentTool + 1) % 3;
    static const char *const sizes[] = {"tiny", "small", "normal"};
    Queue(QStringLiteral("createMap({control:'%1'});").arg(QLatin1String(sizes[currentTool])));
}

void TFMapMain::DisplayHideOptionsClick()
{
    // The panel's width, not the button's tick, tells whether it is open, because a click has
    // already flipped the tick and ApplyImageSizeClick calls this without a click.
    if (OptionsPanel->width() > 0) {
        DisplayHideOptions->setChecked(false);
        // Shrinks in steps of 40 and ends at exactly 0: a width of 100 goes to 60, 20 and then 0.
        // Running events after each step lets it be painted.
        for (int w = OptionsPanel->width() - 40; ; w -= 40) {
            OptionsPanel->setFixedWidth(std::max(0, w));
            RunPendingEvents();
            if (w <= 0)
                break;
        }
        OptionsPanel->hide();
    } else {
        DisplayHideOptions->setChecked(true);
        OptionsPanel->show();
        OptionsPanel->raise();
        // Grows in the same steps, with the last one cut to the full width.
        for (int w = 40; ; w += 40) {
            OptionsPanel->setFixedWidth(std::min(w, optionsPanelWidth));
            OptionsPanel->setFixedHeight(optionsPanelHeight);
            RunPendingEvents();
            if (w >= optionsPanelWidth)
                break;
        }
    }
}

bool TFMapMain::eventFilter(QObject *watched, QEvent *event)
{
    // A QLabel has no signal for a double click, so it is caught here.
    if (watched == Label2 && event->type() == QEvent::MouseButtonDblClick) {
        Label2DblClick();
        return true;
    }
    for (int n = 0; n < 5; ++n)
        if (watched == SavedMap[n] && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            // Returning true ends the right press here, so the button does not see it.
            SaveSavedView(n + 1);
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

// ---- Rank board ----------------------------------------------------------------

void TFMapMain::ShowVacantCars()
{
    const TDateTime now = ServerNow();
    // Both Timer1Timer and vacantTimer call this, so a list less than 10 s old is kept.
    // VacantCarsClick sets vcUpdated to 0 to get a new list at once.
    if (vcUpdated > 0 && (Now() - vcUpdated) * 86400.0 < 10.0)
        return;
    vcUpdated = Now();
    // The model shows vcList directly, so the swap must lie between the two reset calls, or the
    // view could read cars that are no longer there.
    vacantModel->beginReset();
    vcList = BuildVacantCars(now);
    vacantModel->now = now;
    vacantModel->endReset();
    UpdateVCGrid();
}

void TFMapMain::UpdateVCGrid()
{
    VacantList->viewport()->update();
}

void TFMapMain::VacantCarsClick()
{
    if (VacantCars->isChecked() && RankNames.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You can't view vacant car ranks, no ranks have been defined"));
        // Clearing the box fires toggled again, and that inner call hides the panel and stops the
        // timer before this one returns.
        VacantCars->setChecked(false);
        return;
    }
    const bool on = VacantCars->isChecked();
    Panel2->setVisible(on);
    if (on) {
        // Leaves the map at least 100 pixels when the window is lower than the rank board needs.
        Splitter1->setSizes({std::max(100, Splitter1->height() - VacantPanelHeight), VacantPanelHeight});
        vcUpdated = 0;
        ShowVacantCars();
        vacantTimer->start();
    } else {
        vacantTimer->stop();
    }
}

// ---- Drivers' homes ------------------------------------------------------------

TFMapMain::GeoResult TFMapMain::Geocode(const QString &address, double &lat, double &lng)
{
    // With no web service address there is nobody to ask, and the address counts as not found.
    const QString base = WebBaseUrl(WebServiceHost);
    if (base.isEmpty())
        return GeoResult::NotFound;
    // The address comes encoded for a query already ("+" for blanks).
    const QUrl url = QUrl::fromEncoded(base.toUtf8() + "/search.php?q=" + address.toUtf8() + "&format=xml");
    QNetworkAccessManager net;
    QByteArray body;
    bool ok = false;
    // A second try is made only after a network error; a reply without a match is not asked for
    // again.
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        QNetworkRequest request(url);
        request.setTransferTimeout(GeocodeTimeoutMs);
        request.setRawHeader("Accept", "text/html, */*");
        QNetworkReply *reply = net.get(request);
        QEventLoop wait;
        connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        // The loop is entered only if the reply is still outstanding, since quit would not come
        // for one already finished.
        if (!reply->isFinished()) {
            // The window closed meanwhile goes once this returns.
            const TLoopWait waiting;
            wait.exec();
        }
        ok = reply->error() == QNetworkReply::NoError;
        body = reply->readAll();
        reply->deleteLater();
    }
    if (!ok)
        return GeoResult::NotFound;
    pugi::xml_document doc;
    // A reply that is not XML says nothing about the address, so it has its own result, and
    // PlaceHome does not count it as an address error.
    if (!doc.load_buffer(body.constData(), size_t(body.size())) || !doc.document_element())
        return GeoResult::NotXml;
    // Takes the first element as the match and skips text or comments before it.
    pugi::xml_node first = doc.document_element().first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    if (!first)
        return GeoResult::NotFound;
    lat = ReadMapNumber(GetAttrText(first, "lat"));
    lng = ReadMapNumber(GetAttrText(first, "lon"));
    // Latitude 0 stands for "no position" here too, in line with the homelat tests in PlaceHome.
    return lat != 0 ? GeoResult::Found : GeoResult::NotFound;
}

// Tries the sources in turn until one gives a position: the one already held, the suburb under
// UsaSettings, the driver's comment, then the web service with and without the postcode. The
// result is kept in the driver, so the next ticking need not ask again. counted tells the caller
// whether a failure is the address's fault.
bool TFMapMain::PlaceHome(TdriverDetails &dd, bool &counted)
{
    counted = true;
    // Under UsaSettings an unknown suburb ends the search at once, without the comment or the web
    // being tried.
    if (dd.homelat == 0 && UsaSettings) {
        const TSuburbPtr sub = FindSuburbByAbbrev(QString(dd.drpcode));
        if (!sub)
            return false;
        dd.homelat = sub->slat;
        dd.homelong = sub->slong;
    }
    if (dd.homelat == 0) {
        double lat = 0, lng = 0;
        if (HomeFromComment(dd.drComment, lat, lng)) {
            dd.homelat = lat;
            dd.homelong = lng;
        }
    }
    const QString addresses[] = {dd.GetDriverAddress(), dd.GetDriverAddressNoPostcode()};
    for (const QString &address : addresses) {
        if (dd.homelat != 0)
            break;
        double lat = 0, lng = 0;
        // The number is copied first because Geocode runs an event loop, in which the driver can
        // leave the roster. dd must not be touched after that until Driver has found him again.
        const int drno = dd.drNumber;
        const GeoResult r = Geocode(address, lat, lng);
        if (!Driver(drno))
            return false;
        if (r == GeoResult::NotXml) {
            counted = false;
            return false;
        }
        if (r == GeoResult::Found) {
            dd.homelat = lat;
            dd.homelong = lng;
        }
    }
    return dd.homelat != 0;
}

void TFMapMain::driversHomesClick()
{
    // Disabled while homes are being placed, as events run in between and a second click would
    // start another round inside this one.
    driversHomes->setEnabled(false);
    const QList<int> roster = RosterNumbers();
    if (driversHomes->isChecked()) {
        int failed = 0;
        auto status = std::make_unique<TFStatus>(this);
        status->SetProgress(QStringLiteral("Plotting driver %1 of %2").arg(1).arg(roster.size()), 0, int(roster.size()));
        status->show();
        RunPendingEvents();
        if (UsaSettings) {
            // The suburb search in PlaceHome relies on this list, so it is filled and sorted
            // before the first driver.
            FillSuburbList(0, true);
            SortSuburbs(0, 1);
        }
        for (int i = 0; i < roster.size(); ++i) {
            status->SetProgress(failed == 0 ? QStringLiteral("Plotting driver %1 of %2").arg(i + 1).arg(roster.size())
                                            : QStringLiteral("Plotting driver %1 of %2, Failed %3")
                                                  .arg(i + 1)
                                                  .arg(roster.size())
                                                  .arg(failed),
                                i + 1, int(roster.size()));
            RunPendingEvents();
            // The window may have been closed while events ran, and its members must then be left
            // alone.
            if (FMapMain != this || closing)
                return;
            TdriverDetails *dd = Driver(roster[i]);
            if (!dd || !dd->visible || !OnMyChannel(dd))
                continue;
            bool counted = true;
            const bool placed = PlaceHome(*dd, counted);
            // Fetched again because PlaceHome can wait for the network and the old pointer may no
            // longer hold.
            dd = Driver(roster[i]);
            if (!dd)
                continue;
            if (placed) {
                Queue(QStringLiteral("plotDot('%1', {lat:%2,lon:%3,name:'%4',color:'blue'});")
                          .arg(MapSafeText(dd->GetDriverDisplayNumber()), MapNumber(dd->homelat), MapNumber(dd->homelong),
                               MapSafeText(dd->drname)));
                // Marks the dots drawn here, so that clearing the box removes these and no others.
                dd->plottedDot = true;
            } else if (counted) {
                // Only failures that count as address errors are added up and marked; they also
                // bring out the "!" button at the end.
                ++failed;
                dd->addressError = true;
            }
        }
        if (failed > 0)
            showFailedAddresses->show();
    } else {
        for (const int drno : roster) {
            TdriverDetails *dd = Driver(drno);
            if (!dd || !dd->plottedDot)
                continue;
            // Cleared before the position is tested, so the mark goes even where there is nothing
            // to remove.
            dd->plottedDot = false;
            if (dd->homelat != 0)
                Queue(QStringLiteral("unplotDot('%1', {lat:%2,lon:%3,name:'%4',color:'blue'});")
                          .arg(MapSafeText(dd->GetDriverDisplayNumber()), MapNumber(dd->homelat), MapNumber(dd->homelong),
                               MapSafeText(dd->drname)));
        }
    }
    driversHomes->setEnabled(true);
}

void TFMapMain::showFailedAddressesClick()
{
    // Lives on the stack, since exec returns only after the dialog has been closed.
    TFAddressErrors dialog(this);
    dialog.exec();
}

/*
 * Runs the window in which available jobs are put on manifests, with the current or the allocated
 * manifests above and the filtered available jobs below. The data lives in lists, which observes
 * the job list and calls back through hooks; the grids' models read it. Filter controls write
 * their choices into lists, RebuildUnallocatedList applies them and RefreshUnallocated shows the
 * result, in that order. Pushed changes go through availableSettle, so code that turns a grid row
 * into a job settles it first. Most buttons are bound by caption to actions registered elsewhere.
 * processExits is false while code fills controls, so that their handlers do not answer as if the
 * user had acted.
 */
#include "screens/manifest/TFManifestBuilder.h"
#include "platform/LoopWait.h"
#include "platform/WindowShowing.h"
#include "screens/manifest/PTVImport.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/GridLook.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/UserPermissions.h"
#include "core/XmlHelpers.h"
#include "model/ManifestListReply.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/common/FirstPaint.h"
#include "screens/common/TDialogFields.h"
#include "screens/manifest/CurrentManifest.h"
#include "screens/manifest/ManifestAllocation.h"
#include "screens/manifest/ManifestExports.h"
#include "screens/manifest/ManifestWindowActions.h"
#include "screens/manifest/TFManifestSearch.h"
#include "shell/TFQivDespatch.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// ReadLayout restores stored widths for this many columns of each grid, and the allocated and
// active grids are also created with these counts. A change here must agree with the headings and
// the models.
constexpr int AvailableDefaultColumns = 20;
constexpr int AllocatedDefaultColumns = 18;
constexpr int ActiveDefaultColumns = 2;
// The most service areas the filter list shows without scrolling in itself.
constexpr int ServiceAreaRowsShown = 12;
constexpr int CurrentDefaultColumns = 24;

// Input to the builder while its lists still fill finishes the fill before
// the input is handled (see TFManifestBuilder::FinishFill).
class TFillFirstFilter : public QObject
{
public:
    // The window is the filter's parent, so the filter goes with it, and Qt then drops it from the
    // application by itself.
    explicit TFillFirstFilter(TFManifestBuilder *window) : QObject(window), m_window(window) {}
    // Looks at input before its widget does and never swallows it: the result is false in each
    // case, so the click or key goes on to act on the complete list.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
            // The filter sees the events of the whole application. Only widgets whose top-level
            // window is the builder count, so typing in another window or in a dialog over the
            // builder does not force the fill.
            if (m_window->lists.Filling() && watched->isWidgetType()
                && static_cast<QWidget *>(watched)->window() == m_window)
                m_window->FinishFill();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TFManifestBuilder *m_window;
};

} // namespace

// ---------------------------------------------------------------- window

TFManifestBuilder::TFManifestBuilder(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), TManifestBuilderHost(this, JobListHandler, FQivP)
{
    // The window deletes itself when it closes, and it can close while a request waits for its
    // answer. That is why methods that send hold a QPointer to the window and test it before
    // touching a member again.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmManifestBuilder"));
    setWindowTitle(QStringLiteral("Manifest Builder"));
    resize(1740, 945);
    // Comes first because the hooks, the wiring and the settings below use the widgets created
    // here.
    BuildLayout();
    // A burst of pushed changes in one turn shows the available jobs once;
    // any look at the grid shows them first.
    availableSettle.SetSettle(this, [this] { RefreshUnallocatedNow(); });
    SettleBeforeGridEvents(AvailableJobs, availableSettle);
    // The lists may ask for this many times in one turn. The hook only notes that a refresh is
    // due, and the grid is brought up to date once.
    lists.hooks.refreshAvailable = [this] { availableSettle.SettleLater(); };
    lists.hooks.manifestChanged = [this](TListManifest &m) { RefreshScreenManifest(m); };
    // A placeholder for a manifest the list does not have yet.
    lists.hooks.manifestAdded = [this](TListManifest &m) { ComboBox1->addItem(m.man.manDescription, m.man.manid); };
    lists.hooks.plotJob = [](const TListJob &j) { if (Maps.plotJob) Maps.plotJob(j); };
    lists.hooks.unplotJob = [](const TListJob &j) { if (Maps.unplotJob) Maps.unplotJob(j); };
    lists.hooks.closeMap = [] { if (Maps.close) Maps.close(); };
    // Said once the job lists have finished telling their change.
    lists.hooks.notesUnread = [this](const QString &text) {
        // The text is captured by value because the reference ends with the hook. With the window
        // as context, Qt drops the message if the window goes first.
        QTimer::singleShot(0, this, [text] { ShowErrorMessage(text); });
    };
    WireCurrentManifest(*this);
    WireAllocatedPanel(*this);
    ApplyTheme(this);
    if (PrefManAddAllEnable) {
        const bool admin = PrefAdminUsers.contains(OperatorName, Qt::CaseInsensitive);
        addAllbtn->setVisible(admin || !HasPermission(QStringLiteral("ManifestAddAllButton")));
    } else {
        addAllbtn->setVisible(false);
    }
    ReadLayout();
    // Installed on the application because input is delivered to the child widgets, where a filter
    // on the window alone would not see it first.
    qApp->installEventFilter(new TFillFirstFilter(this));
    // Done last, so that Instance() finds the window only when it is fully built.
    SetInstance(this);
}

// A normal close has already stopped the observing and cleared the instance in closeEvent. Both
// are repeated here for a window deleted without being closed, since the hooks and the pending
// refresh hold a pointer to it.
TFManifestBuilder::~TFManifestBuilder()
{
    availableSettle.Stop();
    lists.StopObserving();
    ClearInstance(this);
}

// The host's one open builder is always this window.
TFManifestBuilder *TFManifestBuilder::Instance()
{
    return static_cast<TFManifestBuilder *>(TManifestBuilderHost::Instance());
}

// Shared by ReadLayout and SaveLayout so that both use the same place. The suffix is part of the
// key's name, so each suffix value keeps a layout of its own.
QString TFManifestBuilder::RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmManifestBuilder");
}

// Creates the controls from top to bottom and connects them. Order matters in places: a view needs
// its model before its selection can be connected, and the final calls need every control they
// touch.
void TFManifestBuilder::BuildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The caption also becomes the object name, by which findChild can still find a button whose
    // text was changed later, as btnAllocatedClick does with "Deallocate".
    auto button = [this](const QString &caption, QLayout *into) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        into->addWidget(b);
        return b;
    };
    // Binds a button to the action registered under its caption. The caption is taken now, not at
    // the click: "Deallocate" later reads "Deallocate Job" but still runs the action "Deallocate".
    // Renaming a button here means renaming its registered action too.
    auto later = [this](QPushButton *b) {
        const QString caption = b->text();
        connect(b, &QPushButton::clicked, this, [this, caption] { RunAction(caption); });
    };

    // Mode bar.
    auto *modeBar = new QWidget(this);
    modeBar->setFixedHeight(35);
    modeBar->setAutoFillBackground(true);
    QPalette mp = modeBar->palette();
    mp.setColor(QPalette::Window, ColorToQColor(TColor(4866358)));
    modeBar->setPalette(mp);
    auto *ml = new QHBoxLayout(modeBar);
    btnNew = button(QStringLiteral("New Manifests"), ml);
    btnAllocated = button(QStringLiteral("Allocated Manifests"), ml);
    ml->addStretch();
    connect(btnNew, &QPushButton::clicked, this, &TFManifestBuilder::btnNewClick);
    connect(btnAllocated, &QPushButton::clicked, this, &TFManifestBuilder::btnAllocatedClick);
    root->addWidget(modeBar);

    auto *split = new QSplitter(Qt::Vertical, this);
    root->addWidget(split, 1);

    // Upper half: the current manifest, or in the "Allocated Manifests" mode
    // the allocated page in its place. Each is one panel of the half, so the
    // one hidden leaves no room (its layout's share) above the other.
    auto *half = new QWidget(split);
    auto *hl = new QVBoxLayout(half);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    auto *upper = new QWidget(half);
    hl->addWidget(upper, 1);
    auto *ul = new QVBoxLayout(upper);
    auto *chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(QStringLiteral("Current Manifest"), upper));
    ComboBox1 = new QComboBox(upper);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMaxVisibleItems(30);
    ComboBox1->setMinimumWidth(320);
    chooser->addWidget(ComboBox1);
    SpeedButton1 = new QToolButton(upper);
    SpeedButton1->setText(QStringLiteral("R"));
    SpeedButton1->setToolTip(QStringLiteral("Refresh Manifest List"));
    SpeedButton2 = new QToolButton(upper);
    SpeedButton2->setText(QStringLiteral("S"));
    SpeedButton2->setToolTip(QStringLiteral("Search Manifests"));
    chooser->addWidget(SpeedButton1);
    chooser->addWidget(SpeedButton2);
    for (const char *c : {"New Manifest", "Modify Manifest", "Delete Manifest", "Allocate Manifest"})
        later(button(QString::fromLatin1(c), chooser));
    btnOptions = button(QStringLiteral("Options"), chooser);
    chooser->addStretch();
    ul->addLayout(chooser);
    m_note = new QLabel(upper);
    ul->addWidget(m_note);
    auto *gridRow = new QHBoxLayout;
    currentManifest = new TCurrentManifestView(upper);
    currentManifest->setObjectName(QStringLiteral("currentManifest"));
    // The model asks for the current manifest through this function instead of keeping a pointer,
    // because RefreshManifests destroys the manifests it replaces.
    currentModel = new TCurrentManifestModel([this] { return CurrentManifest(); }, currentManifest);
    currentManifest->setModel(currentModel);
    currentManifest->horizontalHeader()->setHighlightSections(false);
    gridRow->addWidget(currentManifest, 1);
    // The manifest job panel and the manifest's stops beside the grid.
    auto *mside = new QVBoxLayout;
    mside->setContentsMargins(0, 0, 0, 0);
    mside->setSpacing(1);
    auto *heading = new QHBoxLayout;
    MJobNo = new QLabel(upper);
    QFont bigNumber = MJobNo->font();
    bigNumber.setPointSize(bigNumber.pointSize() + 3);
    bigNumber.setBold(true);
    MJobNo->setFont(bigNumber);
    MService = new QLabel(upper);
    heading->addWidget(MJobNo);
    heading->addWidget(MService, 1);
    mside->addLayout(heading);
    PageControl1 = new QTabWidget(upper);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *mjobTab = new QWidget(PageControl1);
    mjobTab->setAutoFillBackground(true); // the theme's window colours under the labels
    auto *mjl = new QVBoxLayout(mjobTab);
    mjl->setContentsMargins(2, 2, 2, 2);
    mjl->setSpacing(0);
    MSuburb = new QLabel(mjobTab);
    mjl->addWidget(MSuburb);
    for (QLabel *&a : MAddress) {
        a = new QLabel(mjobTab);
        mjl->addWidget(a);
    }
    auto *window = new QHBoxLayout;
    Label7 = new QLabel(QStringLiteral("Delivery Window"), mjobTab);
    DWS = new QLineEdit(mjobTab);
    DWS->setObjectName(QStringLiteral("DWS"));
    DWF = new QLineEdit(mjobTab);
    DWF->setObjectName(QStringLiteral("DWF"));
    for (QLineEdit *e : {DWS, DWF})
        e->setMaximumWidth(80);
    window->addWidget(Label7);
    window->addWidget(DWS);
    window->addWidget(DWF);
    mjl->addLayout(window);
    MHandling = new QLabel(mjobTab);
    MLocation = new QLabel(mjobTab);
    auto *where = new QHBoxLayout;
    where->addWidget(MHandling);
    where->addWidget(MLocation, 1);
    mjl->addLayout(where);
    auto *marks = new QGridLayout;
    marks->setSpacing(1);
    CustomerBtn = new QPushButton(QStringLiteral("Customer Contacted"), mjobTab);
    DriverBtn = new QPushButton(QStringLiteral("Driver Contacted"), mjobTab);
    actionBtn = new QPushButton(QStringLiteral("Job Actioned"), mjobTab);
    btnPickupOnly = new QPushButton(QStringLiteral("Pickup Only"), mjobTab);
    btnPickupOnly->setToolTip(QStringLiteral("Mark as a Pickup Only"));
    btnSMSJob = new QPushButton(QStringLiteral("SMS This Job"), mjobTab);
    btnSMSJob->setObjectName(QStringLiteral("SMS This Job"));
    later(btnSMSJob);
    marks->addWidget(CustomerBtn, 0, 0);
    marks->addWidget(DriverBtn, 0, 1);
    marks->addWidget(actionBtn, 0, 2);
    marks->addWidget(btnPickupOnly, 1, 0);
    marks->addWidget(btnSMSJob, 1, 1, 1, 2);
    // Start, finish, then "SMS This Job": Tab from the finish goes on with
    // the next job.
    setTabOrder(DWS, DWF);
    setTabOrder(DWF, btnSMSJob);
    setTabOrder(btnSMSJob, CustomerBtn);
    mjl->addLayout(marks);
    PageControl1->addTab(mjobTab, QStringLiteral("Job"));
    MNotes = new QPlainTextEdit(PageControl1);
    MNotes->setReadOnly(true);
    MExtra = new QPlainTextEdit(PageControl1);
    MExtra->setReadOnly(true);
    PageControl1->addTab(MNotes, QStringLiteral("Notes"));
    PageControl1->addTab(MExtra, QStringLiteral("Extra Info"));
    mside->addWidget(PageControl1, 1);
    auto *msideBox = new QWidget(upper);
    msideBox->setLayout(mside);
    msideBox->setFixedWidth(400);
    gridRow->addWidget(msideBox);
    // The splitter keeps the whole job panel in view.
    msideBox->setMinimumHeight(msideBox->sizeHint().height());
    auto *stops = new QVBoxLayout;
    stops->setContentsMargins(0, 0, 0, 0);
    stops->addWidget(new QLabel(QStringLiteral("Stops"), upper));
    currentStopsList = new QListWidget(upper);
    currentStopsList->setObjectName(QStringLiteral("currentStopsList"));
    stops->addWidget(currentStopsList, 1);
    auto *stopButtons = new QHBoxLayout;
    Button9 = button(QStringLiteral("Add Stop"), stopButtons);
    Button10 = button(QStringLiteral("Del Stop"), stopButtons);
    later(Button9);
    later(Button10);
    // No stop is chosen at the start, so there is nothing to delete.
    Button10->setEnabled(false);
    stops->addLayout(stopButtons);
    auto *stopsBox = new QWidget(upper);
    stopsBox->setLayout(stops);
    stopsBox->setFixedWidth(200);
    gridRow->addWidget(stopsBox);
    ul->addLayout(gridRow, 1);
    // Both names refer to the same label, so text set through either one replaces the other's.
    manifestNote = m_note;
    // The totals row under the grid, the driver panel at its left.
    auto *totals = new QHBoxLayout;
    auto *driverPanel = new QWidget(upper);
    driverPanel->setObjectName(QStringLiteral("lblDriverDetails"));
    auto *dl = new QHBoxLayout(driverPanel);
    dl->setContentsMargins(4, 2, 4, 2);
    lblDriverDetails = new QLabel(driverPanel);
    lblGVM = new QLabel(driverPanel);
    lblVolume = new QLabel(driverPanel);
    for (QLabel *l : {lblDriverDetails, lblGVM, lblVolume})
        dl->addWidget(l);
    driverPanel->setMinimumWidth(360);
    totals->addWidget(driverPanel);
    // Each entry pairs the address of a member pointer with its caption, so the loop can create
    // the box and store it in the member. A new total needs one entry here.
    const std::pair<QLineEdit **, const char *> boxes[] = {
        {&MTotalPieces, "Total Pieces "}, {&MTotalWeight, "Total Wgt"}, {&MTotalDWeight, "Total DWgt"},
        {&MTotalVol, "Total Vol"},        {&MTotalChgUnits, "Total Chg Units"}, {&MTotalStops, "Total Stops"},
        {&MTotalKMS, "Total KM's"},       {&TotalTime, "Total Time"}};
    for (const auto &[box, caption] : boxes) {
        totals->addWidget(new QLabel(QString::fromLatin1(caption), upper));
        *box = new QLineEdit(upper);
        (*box)->setReadOnly(true);
        (*box)->setMaximumWidth(80);
        totals->addWidget(*box);
    }
    totals->addStretch();
    ul->addLayout(totals);
    // The activated signal comes only from the user's choice, not from setCurrentIndex. Filling
    // the list therefore repaints nothing, and code that chooses a manifest itself must call
    // ComboBox1Select afterwards.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Select(); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TFManifestBuilder::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFManifestBuilder::SpeedButton2Click);

    OptionsMenu = new QMenu(this);
    for (const char *c : {"Sort By Time", "-", "Map this Manifest", "SMS Manifest", "Optimise Manifest",
                          "Export Manifest", "-", "Print Manifest", "Print Labels", "Print Consignments",
                          "Export to Excel", "-", "Remove All Jobs", "Reschedule Manifest Jobs"}) {
        // A dash in the table stands for a separator line and gets no action.
        if (QLatin1String(c) == QLatin1String("-")) {
            OptionsMenu->addSeparator();
            continue;
        }
        QAction *a = OptionsMenu->addAction(QString::fromLatin1(c));
        a->setObjectName(QString::fromLatin1(c));
        const QString caption = QString::fromLatin1(c);
        // As with the buttons, the caption is fixed at this point, so "Map this Manifest" keeps
        // its action when OptionsMenuPopup changes its text to "Remove from map".
        connect(a, &QAction::triggered, this, [this, caption] { RunAction(caption); });
    }
    connect(OptionsMenu, &QMenu::aboutToShow, this, &TFManifestBuilder::OptionsMenuPopup);
    connect(btnOptions, &QPushButton::clicked, this,
            [this] { OptionsMenu->popup(btnOptions->mapToGlobal(QPoint(0, btnOptions->height()))); });

    // The allocated mode's panel in place of the current manifest.
    AllocatedPanel = new QWidget(half);
    AllocatedPanel->setObjectName(QStringLiteral("AllocatedPanel"));
    auto *al = new QHBoxLayout(AllocatedPanel);
    auto *activeBox = new QVBoxLayout;
    activeBox->addWidget(new QLabel(QStringLiteral("Currently Active Manifests"), AllocatedPanel));
    activeManifests = new QTableWidget(2, ActiveDefaultColumns, AllocatedPanel);
    activeManifests->setHorizontalHeaderLabels({QStringLiteral("Manifest"), QStringLiteral("Driver")});
    activeManifests->setColumnWidth(0, 110);
    activeManifests->setColumnWidth(1, 213);
    activeBox->addWidget(activeManifests);
    btnLoad = new QPushButton(QStringLiteral("Load"), AllocatedPanel);
    activeBox->addWidget(btnLoad);
    later(btnLoad);
    al->addLayout(activeBox);
    allocatedJobs = new TAllocatedJobsView(2, AllocatedDefaultColumns, AllocatedPanel);
    al->addWidget(allocatedJobs, 1);
    auto *deall = new QVBoxLayout;
    later(button(QStringLiteral("Deallocate"), deall));
    later(button(QStringLiteral("Deallocate Manifest"), deall));
    deall->addStretch();
    al->addLayout(deall);
    // The window starts in the new manifests mode; AllocatedMode reads the mode from this panel's
    // visibility.
    AllocatedPanel->hide();
    hl->addWidget(AllocatedPanel, 1);

    // Lower half: the available jobs.
    auto *lower = new QWidget(split);
    auto *ll = new QVBoxLayout(lower);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Available Jobs"), lower));
    SpeedButton7 = new QToolButton(lower);
    SpeedButton7->setText(QStringLiteral("<"));
    SpeedButton7->setToolTip(QStringLiteral("Previous Day"));
    DateTimePicker1 = new QDateEdit(lower);
    DateTimePicker1->setCalendarPopup(true);
    SpeedButton8 = new QToolButton(lower);
    SpeedButton8->setText(QStringLiteral(">"));
    SpeedButton8->setToolTip(QStringLiteral("Next Day"));
    todaysJobs = new QCheckBox(QStringLiteral("Only show Todays Jobs"), lower);
    bar->addWidget(SpeedButton7);
    bar->addWidget(DateTimePicker1);
    bar->addWidget(SpeedButton8);
    bar->addWidget(todaysJobs);
    btnCreateManifest = button(QStringLiteral("Create Manifest"), bar);
    later(btnCreateManifest);
    later(button(QStringLiteral("Map Jobs"), bar));
    btnImportManifest = button(QStringLiteral("Import Manifest"), bar);
    later(btnImportManifest);
    addAllbtn = button(QStringLiteral("Add All"), bar);
    later(addAllbtn);
    ImportStatus = new QLabel(lower);
    ImportStatus->setObjectName(QStringLiteral("ImportStatus"));
    bar->addWidget(ImportStatus);
    bar->addStretch();
    ll->addLayout(bar);
    connect(SpeedButton7, &QToolButton::clicked, this, &TFManifestBuilder::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TFManifestBuilder::SpeedButton8Click);
    // The dateChanged signal also follows setDate, so the day buttons need only move the date.
    // FormShow blocks the signal where it sets the date itself.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    // The clicked signal answers only the user, so setting the box in code starts no rebuild.
    connect(todaysJobs, &QCheckBox::clicked, this, [this] { DateTimePicker1Change(); });

    auto *middle = new QHBoxLayout;
    AvailableJobs = new TAvailableJobsView(lower);
    AvailableJobs->setObjectName(QStringLiteral("AvailableJobs"));
    availableModel = new TAvailableJobsModel(lists, AvailableJobs);
    AvailableJobs->setModel(availableModel);
    AvailableJobs->setItemDelegate(new TAvailableJobsDelegate(AvailableJobs));
    AvailableJobs->setSelectionBehavior(QAbstractItemView::SelectRows);
    AvailableJobs->setSelectionMode(QAbstractItemView::SingleSelection);
    AvailableJobs->verticalHeader()->hide();
    AvailableJobs->verticalHeader()->setDefaultSectionSize(18);
    AvailableJobs->horizontalHeader()->setDefaultSectionSize(64);
    AvailableJobs->horizontalHeader()->setSectionsClickable(true);
    // A selected row would bold every heading (and cut "Contacted" in its
    // column): the row shows the selection, the headings stay as they are.
    AvailableJobs->horizontalHeader()->setHighlightSections(false);
    AvailableJobs->setDragEnabled(true);
    AvailableJobs->setAcceptDrops(true);
    AvailableJobs->setDragDropMode(QAbstractItemView::DragDrop);
    // The view reports Enter, drags and drops through these functions, which keeps the decisions
    // about jobs and requests in the window.
    AvailableJobs->onEnter = [this] { AllocateCurrentJob(); };
    AvailableJobs->onStartDrag = [this](int row) { StartDragFrom(row); };
    AvailableJobs->onDrop = [this](const QMimeData *d) { DropOnAvailable(d); };
    connect(AvailableJobs->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFManifestBuilder::HeaderClick);
    // A click on the row that is already current changes no selection, so clicks are connected as
    // well as row changes. That brings back the job's panel after it has moved to another tab.
    connect(AvailableJobs, &QTableView::clicked, this, [this] { AvailableClick(); });
    // Must stay after setModel, which gives the view a new selection model; a connection to an
    // earlier one would no longer hear anything.
    connect(AvailableJobs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { AvailableClick(); });
    middle->addWidget(AvailableJobs, 1);

    // The available job panel and the filter controls.
    auto *side = new QVBoxLayout;
    AJobNo = new QLabel(lower);
    QFont big = AJobNo->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    AJobNo->setFont(big);
    AService = new QLabel(lower);
    side->addWidget(AJobNo);
    side->addWidget(AService);
    PageControl2 = new QTabWidget(lower);
    auto *jobTab = new QWidget(PageControl2);
    jobTab->setAutoFillBackground(true); // the theme's window colours under the labels
    auto *jl = new QVBoxLayout(jobTab);
    jl->setSpacing(2); // the job's lines read as one address
    ASuburb = new QLabel(jobTab);
    jl->addWidget(ASuburb);
    for (QLabel *&a : AAddress) {
        a = new QLabel(jobTab);
        jl->addWidget(a);
    }
    AHandling = new QLabel(jobTab);
    ALocation = new QLabel(jobTab);
    jl->addWidget(AHandling);
    jl->addWidget(ALocation);
    btnPickupAvailable = new QPushButton(QStringLiteral("Pickup Only"), jobTab);
    btnPickupAvailable->setToolTip(QStringLiteral("Mark as a Pickup Only"));
    later(btnPickupAvailable);
    jl->addWidget(btnPickupAvailable);
    auto *validate = new QPushButton(QStringLiteral("Validate Address"), jobTab);
    later(validate);
    jl->addWidget(validate);
    PageControl2->addTab(jobTab, QStringLiteral("Job"));
    ANotes = new QPlainTextEdit(PageControl2);
    ANotes->setReadOnly(true);
    AExtra = new QPlainTextEdit(PageControl2);
    AExtra->setReadOnly(true);
    PageControl2->addTab(ANotes, QStringLiteral("Notes"));
    PageControl2->addTab(AExtra, QStringLiteral("Extra Info"));
    connect(PageControl2, &QTabWidget::currentChanged, this, &TFManifestBuilder::PageControl2Change);
    side->addWidget(PageControl2);

    companyLabel = new QLabel(QStringLiteral("Show Only Company"), lower);
    ShowCompanyList = new QComboBox(lower);
    side->addWidget(companyLabel);
    side->addWidget(ShowCompanyList);
    // This signal fires for changes made in code too, so processExits decides whether the choice
    // is the user's and the list must be rebuilt.
    connect(ShowCompanyList, &QComboBox::currentIndexChanged, this, [this] {
        if (!processExits)
            return;
        RebuildUnallocatedList();
        RefreshUnallocated();
    });
    AvailJobsIncAlloc = new QCheckBox(QStringLiteral("Include Allocated Work"), lower);
    side->addWidget(AvailJobsIncAlloc);
    connect(AvailJobsIncAlloc, &QCheckBox::clicked, this, &TFManifestBuilder::AvailJobsIncAllocClick);
    side->addWidget(new QLabel(QStringLiteral("Service Areas"), lower));
    serviceArea = new QListWidget(lower);
    serviceArea->setObjectName(QStringLiteral("serviceArea"));
    side->addWidget(serviceArea);
    // The itemChanged signal fires for ticks set in code as well. FillServiceAreas blocks it, and
    // btnSelectAllClick holds it off with processExits.
    connect(serviceArea, &QListWidget::itemChanged, this, [this] { ServiceAreaClick(); });
    auto *fb = new QHBoxLayout;
    Button6 = button(QStringLiteral("Filter Jobs"), fb);
    btnSelectAll = button(QStringLiteral("Unselect All"), fb);
    side->addLayout(fb);
    connect(Button6, &QPushButton::clicked, this, &TFManifestBuilder::Button6Click);
    connect(btnSelectAll, &QPushButton::clicked, this, &TFManifestBuilder::btnSelectAllClick);
    currentFilter = new QLabel(lower);
    currentFilter->setWordWrap(true);
    side->addWidget(currentFilter);
    auto *sideBox = new QWidget(lower);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(300);
    // On a smaller screen the job panel scrolls rather than pushing the
    // window past the screen's bottom edge.
    auto *sideScroll = new QScrollArea(lower);
    sideScroll->setObjectName(QStringLiteral("availableSide"));
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidgetResizable(true);
    sideScroll->setWidget(sideBox);
    // The scroll bar's width is added to the panel's 300, so the panel is not cut when the bar
    // appears.
    sideScroll->setFixedWidth(300 + sideScroll->verticalScrollBar()->sizeHint().width());
    middle->addWidget(sideScroll);
    ll->addLayout(middle, 1);

    // Bottom bar with the totals.
    auto *bottom = new QHBoxLayout;
    later(button(QStringLiteral("Export Excel"), bottom));
    later(button(QStringLiteral("Export CSV"), bottom));
    later(button(QStringLiteral("Validate Addresses"), bottom));
    bottom->addStretch();
    auto total = [&](const QString &caption, QLineEdit *&edit) {
        bottom->addWidget(new QLabel(caption, lower));
        edit = new QLineEdit(lower);
        edit->setReadOnly(true);
        edit->setFixedWidth(70);
        bottom->addWidget(edit);
    };
    total(QStringLiteral("Pieces"), UTotalPieces);
    total(QStringLiteral("Chg Qty"), utotalChargeQty);
    total(QStringLiteral("Weight"), UTotalWeight);
    total(QStringLiteral("Dead Wgt"), UTotalDWeight);
    total(QStringLiteral("Volume"), UTotalVol);
    total(QStringLiteral("Stops"), UTotalStops);
    btnRouteAll = button(QStringLiteral("Route all Available Jobs"), bottom);
    later(btnRouteAll);
    ll->addLayout(bottom);
    split->addWidget(half);
    split->addWidget(lower);
    // Shares out the window's opening height of 945: 945 - 509 = 436 for the upper half and 509
    // for the lower. The splitter scales both to the room it really has.
    split->setSizes({945 - 509, 509});

    m_fields = new TDialogFields(this);
    m_fields->keepEnter(AvailableJobs);
    m_fields->keepEnter(allocatedJobs);
    m_fields->keepEnter(currentManifest);

    // Creation: the parts the settings show, nothing chosen yet.
    btnCreateManifest->setVisible(Routing);
    btnRouteAll->setVisible(AllowMultiRouting);
    // Found by object name, which was set to the caption above and does not change with the shown
    // text.
    if (QAction *a = OptionsMenu->findChild<QAction *>(QStringLiteral("Optimise Manifest")))
        a->setVisible(Routing);
    if (QAction *a = OptionsMenu->findChild<QAction *>(QStringLiteral("Export Manifest")))
        a->setVisible(UtsRouting);
    ShowAvailableJob(nullptr);
}

// Applies the site's preferences to controls that already exist. FormShow calls it before anything
// is filled, so the column counts and the allocated work choice are right for the first list.
void TFManifestBuilder::ApplySettings()
{
    availableModel->Update();
    currentModel->Update();
    // The allocated grid has 18 columns, or 19 when the SMS and own number preference is on.
    allocatedJobs->setColumnCount(AllocatedDefaultColumns + (PrefManShowSMSandOwnNumber ? 1 : 0));
    AvailJobsIncAlloc->setVisible(PrefManEnableAllocatedWork);
    // A hidden box that stayed ticked would keep allocated work in the list with no way to take it
    // out, so it is cleared before its state is copied to lists.
    if (!PrefManEnableAllocatedWork)
        AvailJobsIncAlloc->setChecked(false);
    lists.includeAllocated = AvailJobsIncAlloc->isChecked();
    btnImportManifest->setVisible(PtvAvailable);
    WidenToHeadings(AvailableJobs);
    WidenToHeadings(currentManifest);
    // A preference that gives no valid colour is skipped below, leaving the model's and the
    // theme's own colour in place.
    const QColor back = ColorToQColor(PrefManBackground), ink = ColorToQColor(PrefManFont);
    if (back.isValid())
        availableModel->gridBack = back;
    if (ink.isValid())
        availableModel->gridInk = ink;
    if (back.isValid())
        currentModel->gridBack = back;
    if (ink.isValid())
        currentModel->gridInk = ink;
    // The site's list colours as the theme in force shows them: in Dark Mode
    // its cream paper and black ink are the theme's list colours.
    for (QAbstractItemView *v : std::initializer_list<QAbstractItemView *>{AvailableJobs, allocatedJobs, currentManifest}) {
        QPalette p = v->palette();
        if (back.isValid())
            p.setColor(QPalette::Base, ThemeListColour(back, ThemeTagGrid));
        if (ink.isValid())
            p.setColor(QPalette::Text, ThemeListColour(ink, ThemeTagGrid + 1));
        v->setPalette(p);
    }
}

// Restores the window size and column widths stored by the last close. A missing key or value
// leaves the built-in size, and width and height are restored independently of each other.
void TFManifestBuilder::ReadLayout()
{
    // Read only: an open writes nothing (the layout is stored on close).
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(RegistryKey()))
        return;
    const auto w = reg.TryReadInteger(QStringLiteral("manifestBuilderWidth"));
    const auto h = reg.TryReadInteger(QStringLiteral("manifestBuilderHeight"));
    if (w && h)
        resize(*w, *h);
    else if (w)
        resize(*w, height());
    else if (h)
        resize(width(), *h);
    // The column number, counted from 0, completes the value name: the third available column is
    // read from "availableJobscol2". SaveLayout must build the same names.
    auto columns = [&](const QString &prefix, int count, auto setWidth) {
        for (int i = 0; i < count; ++i)
            if (const auto v = reg.TryReadInteger(prefix.arg(i)))
                setWidth(i, *v);
    };
    columns(QStringLiteral("availableJobscol%1"), AvailableDefaultColumns,
            [this](int i, int v) { AvailableJobs->setColumnWidth(i, v); });
    columns(QStringLiteral("allocatedJobscol%1"), AllocatedDefaultColumns,
            [this](int i, int v) { allocatedJobs->setColumnWidth(i, v); });
    columns(QStringLiteral("activeManifestscol%1"), ActiveDefaultColumns,
            [this](int i, int v) { activeManifests->setColumnWidth(i, v); });
    columns(QStringLiteral("currentManifestcol%1"), CurrentDefaultColumns,
            [this](int i, int v) { currentManifest->setColumnWidth(i, v); });
}

// Stores the layout for the next open. If the key cannot be opened, nothing is stored and the
// close goes on.
void TFManifestBuilder::SaveLayout()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    auto columns = [&](const QString &prefix, QAbstractItemView *v, QHeaderView *h) {
        Q_UNUSED(v);
        // Counts the columns the grid really has, so an extra column switched on by a preference
        // is written too.
        for (int i = 0; i < h->count(); ++i)
            reg.WriteInteger(prefix.arg(i), h->sectionSize(i));
    };
    columns(QStringLiteral("availableJobscol%1"), AvailableJobs, AvailableJobs->horizontalHeader());
    columns(QStringLiteral("allocatedJobscol%1"), allocatedJobs, allocatedJobs->horizontalHeader());
    columns(QStringLiteral("activeManifestscol%1"), activeManifests, activeManifests->horizontalHeader());
    columns(QStringLiteral("currentManifestcol%1"), currentManifest, currentManifest->horizontalHeader());
    reg.WriteInteger(QStringLiteral("manifestBuilderWidth"), width());
    reg.WriteInteger(QStringLiteral("manifestBuilderHeight"), height());
}

// Fills the window for a fresh start, once after it is shown. The order matters: settings first,
// then the companies, manifests, service areas and date the filters depend on, then the observing,
// and last the available list.
void TFManifestBuilder::FormShow()
{
    ApplySettings();
    dragdroprow = 0;
    // From here until the lists are observed, changes to the controls come from this code.
    // Handlers that test the flag must not rebuild a half-filled list or tell the main window
    // about a job.
    processExits = false;
    ShowAvailableJob(nullptr);
    if (ShowManifestJob)
        ShowManifestJob(*this, nullptr);
    ComboBox1->clear();
    currentModel->Update();
    currentFilter->clear();
    currentFilter->hide();
    activeManifests->setRowCount(2);
    FillCompanies();
    RefreshManifests();
    FillServiceAreas();
    // Without the block, setting the date would run DateTimePicker1Change and rebuild the list
    // before the window is ready.
    DateTimePicker1->blockSignals(true);
    DateTimePicker1->setDate(ToQDate(Today()));
    DateTimePicker1->blockSignals(false);
    lists.chosenDate = Today();
    // The fill's first jobs are those the filters show first.
    TakeFilterChoices();
    // A window that would open out of sight is centred on the primary screen. At 1740 by 945 on a
    // screen of 1920 by 1080 this gives 90 from the left and 67 from the top.
    if (!TFQivDespatch::checkWindowVisibility(frameGeometry())) {
        if (const QScreen *s = QGuiApplication::primaryScreen())
            move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
    }
    // Started only when the manifests and filters are in place, since from now on the lists react
    // to job changes.
    lists.Observe();
    processExits = true;
    RebuildUnallocatedList();
    RefreshUnallocated();
}

// The layout is saved first, while the window still has its size. The instance is cleared here
// rather than left to the destructor, because deletion follows later and ShowManifestBuilder must
// meanwhile build a new window instead of raising this one.
void TFManifestBuilder::closeEvent(QCloseEvent *e)
{
    SaveLayout();
    if (Maps.close)
        Maps.close();
    lists.StopObserving();
    ClearInstance(this);
    QWidget::closeEvent(e);
}

// Bold type marks the mode in force. The same font copy is used for both buttons, first bold for
// the active one and then plain for the other.
void TFManifestBuilder::btnNewClick()
{
    CoverUpperHalf(*this, false);
    QFont b = btnNew->font();
    b.setBold(true);
    btnNew->setFont(b);
    b.setBold(false);
    btnAllocated->setFont(b);
}

void TFManifestBuilder::btnAllocatedClick()
{
    CoverUpperHalf(*this, true);
    QFont b = btnAllocated->font();
    b.setBold(true);
    btnAllocated->setFont(b);
    b.setBold(false);
    btnNew->setFont(b);
    // No allocated job is chosen when the mode is entered, so the button starts disabled. It is
    // looked up by object name, which stays "Deallocate" although the text changes here.
    if (auto *d = findChild<QPushButton *>(QStringLiteral("Deallocate"))) {
        d->setEnabled(false);
        d->setText(QStringLiteral("Deallocate Job"));
    }
}

// True only while the panel is really on screen: a child of a hidden window is not visible, so
// this is also false before the window is shown.
bool TFManifestBuilder::AllocatedMode() const { return AllocatedPanel->isVisible(); }

// The common path for the date picker, the two day buttons and the today box.
void TFManifestBuilder::DateTimePicker1Change()
{
    lists.chosenDate = FromQDate(DateTimePicker1->date());
    lists.todaysJobs = todaysJobs->isChecked();
    RebuildUnallocatedList();
    RefreshUnallocated();
}

// Without the preference for old jobs the date stops at today: from tomorrow one step back is
// allowed, from today none. The floor drops the time of day so that whole days are compared.
void TFManifestBuilder::SpeedButton7Click()
{
    const TDateTime today = std::floor(Today());
    if (!PrefManShowOldJobs && FromQDate(DateTimePicker1->date()) <= today)
        return;
    // Changing the date starts the rebuild through the picker's dateChanged signal, so nothing
    // more is called here.
    DateTimePicker1->setDate(DateTimePicker1->date().addDays(-1));
}

void TFManifestBuilder::SpeedButton8Click()
{
    DateTimePicker1->setDate(DateTimePicker1->date().addDays(1));
}

// Makes a job current in the available grid. A job is identified by number and day together. If
// the filters hide it, the selection stays where it was.
void TFManifestBuilder::SelectJob(int book, int bday)
{
    // The job may not have been reached by the fill yet, and its row is only final once the list
    // is complete and sorted.
    FinishFill();
    for (size_t i = 0; i < lists.visibleManifestJobs.size(); ++i)
        if (lists.visibleManifestJobs[i]->book == book && lists.visibleManifestJobs[i]->bday == bday) {
            AvailableJobs->setCurrentIndex(availableModel->index(int(i), 0));
            return;
        }
}

// Looks the manifest up by the id stored with the entry, not by position, and gives null when
// nothing is chosen. The pointer ends with the next RefreshManifests, so code that waits for the
// server should keep the id instead.
TListManifest *TFManifestBuilder::CurrentManifest() const
{
    const int i = ComboBox1->currentIndex();
    if (i < 0)
        return nullptr;
    return lists.FindManifest(ComboBox1->itemData(i).toInt());
}

// The grid may lag behind the list by a pending refresh, which is done first so that the row and
// the job belong together. Null means no job is selected.
const TListJob *TFManifestBuilder::SelectedAvailableJob() const
{
    availableSettle.Settle();
    return availableModel->JobAt(AvailableJobs->currentIndex().row());
}

// Finishes the fill before settling, because the last jobs can themselves make a refresh due. The
// result is the live list, not a copy, so a later rebuild changes it under the caller.
const std::vector<TJobSnapshot> &TFManifestBuilder::AvailableJobsAsShown()
{
    lists.FinishFill();
    availableSettle.Settle();
    return lists.visibleManifestJobs;
}

// Puts the selected available job on the current manifest; without both it does nothing. The id is
// taken by value because the manifest, like the job, may be replaced while the request waits.
void TFManifestBuilder::AllocateCurrentJob()
{
    const TListManifest *m = CurrentManifest();
    const TListJob *job = SelectedAvailableJob();
    if (!m || !job)
        return;
    const int manid = m->man.manid;
    auto copy = CopyListJob(*job); // the list may change while the request waits
    QPointer<TFManifestBuilder> self(this);
    QString why;
    // A refusal is reported only if the window still exists. Success needs no step here, as the
    // request's effect reaches the grids through the observed job list.
    if (!DCManifestJob(copy.get(), manid, -1, 0, &why) && self)
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not added to the manifest.").arg(copy->book), why));
}

// The text is chosen each time the menu opens, because the map window can be closed independently.
// "Remove from map" needs both the manifest's mark and an open map; with no current manifest the
// text stays as it was.
void TFManifestBuilder::OptionsMenuPopup()
{
    QAction *map = OptionsMenu->findChild<QAction *>(QStringLiteral("Map this Manifest"));
    const TListManifest *m = CurrentManifest();
    const auto &open = ManifestBuilderWindows().ManifestMapOpen;
    if (map && m)
        map->setText(m->man.onMap && open && open() ? QStringLiteral("Remove from map")
                                                    : QStringLiteral("Map this Manifest"));
}

// Runs the action registered under a caption, which must match exactly. An entry with an empty
// function counts as missing and gives the message below.
void TFManifestBuilder::RunAction(const QString &caption)
{
    // Actions see the complete list, even when they are started in some way that is not input to
    // this window.
    FinishFill();
    auto &actions = Actions();
    const auto it = actions.find(caption);
    if (it != actions.end() && it->second) {
        // Returns straight after the call, since an action may wait for the server and the window
        // may be closed by then.
        it->second(*this);
        return;
    }
    ShowInformationMessage(QStringLiteral("\"%1\" is not available yet.").arg(caption));
}

// ---------------------------------------------------------------- available jobs

void TFManifestBuilder::FinishFill()
{
    if (!lists.Filling())
        return;
    lists.FinishFill();
    availableSettle.Settle();
}

// Copies the controls' state into lists, which filters by its own fields and does not look at the
// controls. It must run before each rebuild and before the observing starts.
void TFManifestBuilder::TakeFilterChoices()
{
    const TDateTime today = std::floor(Today());
    // The today box is offered only while old jobs are kept out and the date is today or earlier.
    // For a later date it is hidden.
    todaysJobs->setVisible(!PrefManShowOldJobs && FromQDate(DateTimePicker1->date()) <= today);
    lists.chosenDate = FromQDate(DateTimePicker1->date());
    lists.todaysJobs = todaysJobs->isChecked();
    // Index 0 is the entry for all companies, so the first company has index 1. With a single
    // company the combo box is empty and has index -1, and 0 is used instead. The count is asked
    // as well because a control is not visible before its window is.
    lists.companyIndex = ShowCompanyList->isVisible() || CompanyCount > 1 ? ShowCompanyList->currentIndex() : 0;
}

// Decides which jobs are listed but does not show them; callers follow it with RefreshUnallocated.
void TFManifestBuilder::RebuildUnallocatedList()
{
    TakeFilterChoices();
    lists.RebuildUnallocatedList();
}

// Marks a refresh as due and carries it out at once, so the sorting and drawing happen before this
// returns.
void TFManifestBuilder::RefreshUnallocated()
{
    // A refresh waiting for the end of the turn is this one.
    availableSettle.SettleLater();
    availableSettle.Settle();
}

// Sorts the list, shows it with as little redrawing as possible, keeps a row current and brings
// the job panel and totals into line. It is run by availableSettle; other code asks for it through
// that.
void TFManifestBuilder::RefreshUnallocatedNow()
{
    int row = AvailableJobs->currentIndex().row();
    lists.SortVisible();
    // A pushed job put in its place while the count stayed: only the rows
    // between its two places show anything new. Anything else (a refresh
    // asked for, settings, filters) shows the grid again as a whole.
    const TManifestBuilderLists::TChangedRows changed = lists.TakeChangedRows();
    const int count = int(lists.visibleManifestJobs.size());
    // The short way needs the same number of jobs in the list, in the grid and at the time the
    // change was noted. If a job moves from row 10 to row 4 among 50, rows 4 to 10 are redrawn and
    // the rest are left alone.
    if (!changed.all && changed.counted == count && count > 0 && availableModel->rowCount() == count
        && changed.first <= changed.last) {
        emit availableModel->dataChanged(availableModel->index(changed.first, 0),
                                         availableModel->index(std::min(changed.last, count - 1),
                                                               std::max(0, availableModel->columnCount() - 1)));
    } else {
        availableModel->Update();
    }
    // The selection is kept by position and pulled back inside the list. If row 9 was current and
    // only 9 rows remain, row 8 becomes current; an empty model leaves no current row.
    if (row < 0)
        row = 0;
    if (row >= availableModel->rowCount())
        row = availableModel->rowCount() - 1;
    AvailableJobs->setCurrentIndex(availableModel->index(row, 0));
    const TListJob *job = availableModel->JobAt(row);
    // The panel is refilled only when it shows another job number, because ShowAvailableJob goes
    // back to the first tab and would pull the user away from the notes at each pushed change.
    if (job && AJobNo->text() != QString::number(job->book))
        ShowAvailableJob(job);
    else if (!job && !AJobNo->text().isEmpty())
        ShowAvailableJob(nullptr);
    ShowTotals();
}

void TFManifestBuilder::ShowTotals()
{
    // No totals of a list still filling: they come with its last job.
    if (lists.Filling()) {
        for (QLineEdit *e : {UTotalPieces, utotalChargeQty, UTotalWeight, UTotalDWeight, UTotalVol, UTotalStops})
            e->clear();
        return;
    }
    const TAvailableTotals t = lists.Totals();
    UTotalPieces->setText(QString::number(t.pieces));
    utotalChargeQty->setText(QString::number(t.chargeQty));
    UTotalWeight->setText(QString::number(t.weight));
    UTotalDWeight->setText(QString::number(t.deadWeight));
    // The volume is shown with three decimals and left blank when it is zero, unlike the other
    // totals.
    UTotalVol->setText(t.volume > 0 ? LocaleFixed(t.volume, 3) : QString());
    UTotalStops->setText(QString::number(t.stops));
}

// Rebuilds the filter from the preferences with each area ticked. Areas switched off there get no
// entry and count as hidden, so their jobs cannot be ticked back in.
void TFManifestBuilder::FillServiceAreas()
{
    serviceArea->blockSignals(true);
    serviceArea->clear();
    for (int n = 1; n <= 100; ++n) {
        // The preferences count from 0 while names and visibility are indexed by the area number
        // itself: area 1 uses PrefManifestServArea[0] but ServiceAreaNames[1] and areaVisible[1].
        if (PrefManifestServArea[n - 1]) {
            auto *item = new QListWidgetItem(ServiceAreaNames[size_t(n)], serviceArea);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            // The list skips areas that are switched off, so a row's position says nothing about
            // its area; the number is kept with the item for ServiceAreaClick.
            item->setData(Qt::UserRole, n);
            lists.areaVisible[size_t(n)] = true;
        } else {
            lists.areaVisible[size_t(n)] = false;
        }
    }
    btnSelectAll->setText(QStringLiteral("Unselect All"));
    serviceArea->blockSignals(false);
    // Every service area shows whole, up to a dozen (a longer list scrolls
    // in itself); the job box above takes what room is left.
    const int shown = std::clamp(serviceArea->count(), 1, ServiceAreaRowsShown);
    const int row = serviceArea->count() > 0 ? serviceArea->sizeHintForRow(0) : serviceArea->fontMetrics().height();
    serviceArea->setFixedHeight(shown * row + 2 * serviceArea->frameWidth());
}

// With fewer than two companies there is nothing to choose, so the list stays empty and hidden,
// and TakeFilterChoices reads that as all companies.
void TFManifestBuilder::FillCompanies()
{
    ShowCompanyList->blockSignals(true);
    ShowCompanyList->clear();
    const bool many = CompanyCount >= 2;
    ShowCompanyList->setVisible(many);
    companyLabel->setVisible(many);
    if (many) {
        ShowCompanyList->addItem(QStringLiteral("-- All Companies --"));
        // Bounded by both numbers, so a count larger than the names held does not read past them.
        for (int i = 0; i < CompanyCount && i < int(CompanyNames.size()); ++i)
            ShowCompanyList->addItem(CompanyNames[size_t(i)]);
        ShowCompanyList->setCurrentIndex(0);
    }
    ShowCompanyList->blockSignals(false);
}

// Reads all ticks again rather than only the changed one, which lets btnSelectAllClick use it
// after changing them together.
void TFManifestBuilder::ServiceAreaClick()
{
    if (!processExits)
        return;
    for (int i = 0; i < serviceArea->count(); ++i) {
        const int n = serviceArea->item(i)->data(Qt::UserRole).toInt();
        if (n >= 0 && n <= 100)
            lists.areaVisible[size_t(n)] = serviceArea->item(i)->checkState() == Qt::Checked;
    }
    RebuildUnallocatedList();
    RefreshUnallocated();
}

// The caption holds the state: "Select All" means that the next click ticks the areas, and any
// other text that it unticks them.
void TFManifestBuilder::btnSelectAllClick()
{
    const bool tick = btnSelectAll->text().compare(QLatin1String("Select All"), Qt::CaseInsensitive) == 0;
    btnSelectAll->setText(tick ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
    const bool was = processExits;
    // Each tick set below fires itemChanged. Held off by the flag, 30 areas cost one rebuild
    // through the call after the loop instead of 30.
    processExits = false;
    for (int i = 0; i < serviceArea->count(); ++i)
        serviceArea->item(i)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    processExits = true;
    ServiceAreaClick();
    // Puts back the caller's state, in case the click came while the handlers were already held
    // off.
    processExits = was;
}

// The filter dialog works on the filter held in lists. Its description is shown under the buttons,
// and an empty description hides the label.
void TFManifestBuilder::Button6Click()
{
    ScreenServices.ShowJobFilter(lists.jobFilter, false);
    currentFilter->setText(DescribeJobFilter(lists.jobFilter));
    currentFilter->setVisible(!currentFilter->text().isEmpty());
    RebuildUnallocatedList();
    RefreshUnallocated();
}

// Reads the manifests again with the observing switched off, so that job changes do not meet lists
// that are being emptied. The allocated work choice and the filters are set before the observing
// resumes, because the new fill depends on them.
void TFManifestBuilder::ReloadWithObserver()
{
    processExits = false;
    // Waiting events are handled while processExits is already false, so a control's handler that
    // runs now does not start a rebuild of its own.
    RunPendingEvents();
    lists.StopObserving();
    RefreshManifests();
    lists.includeAllocated = AvailJobsIncAlloc->isChecked();
    TakeFilterChoices();
    lists.Observe();
    if (RepaintManifest)
        RepaintManifest(*this, true);
    processExits = true;
}

// Whether allocated work is included affects which jobs the lists take in, not only which are
// shown, so the observing is started afresh before the usual rebuild.
void TFManifestBuilder::AvailJobsIncAllocClick()
{
    ReloadWithObserver();
    RebuildUnallocatedList();
    RefreshUnallocated();
}

// Only the sort code is stored here; the sorting itself happens in RefreshUnallocatedNow, so later
// pushed changes keep the same order.
void TFManifestBuilder::HeaderClick(int gridColumn)
{
    dragdroprow = 0;
    lists.sortOrder = TManifestBuilderLists::SortCodeOfColumn(gridColumn);
    RefreshUnallocated();
}

// Shows the current row's job. A row without a job behind it clears the panel, while no current
// row at all leaves the panel alone.
void TFManifestBuilder::AvailableClick()
{
    availableSettle.Settle();
    const int row = AvailableJobs->currentIndex().row();
    if (row < 0)
        return;
    const TListJob *job = availableModel->JobAt(row);
    if (job)
        ShowAvailableJob(job);
    else
        ShowAvailableJob(nullptr);
}

// Fills the side panel for a job, or clears it for null, and lets the main window show the same
// job. The notes are not loaded here: the panel returns to its first tab, and PageControl2Change
// fetches them when another tab is opened.
void TFManifestBuilder::ShowAvailableJob(const TListJob *job)
{
    PageControl2->blockSignals(true);
    PageControl2->setCurrentIndex(0);
    PageControl2->blockSignals(false);
    // While the window is being filled the main window is left alone, so opening the builder does
    // not disturb the job shown there.
    if (FQivDespatch && processExits) {
        if (!job)
            FQivDespatch->ShowJob(nullptr, false, false);
        else
            FQivDespatch->ShowJob(job->book, job->bday, false, false);
    }
    if (!job) {
        for (QLabel *l : {AJobNo, AService, ASuburb, AHandling, ALocation})
            l->clear();
        for (QLabel *l : AAddress) {
            l->clear();
            l->hide();
        }
        ANotes->clear();
        AExtra->clear();
        btnPickupAvailable->hide();
        // Zero in both means that no job is on the panel.
        AJob = AJobDate = 0;
        return;
    }
    AJobNo->setText(QString::number(job->book));
    AService->setText(job->rate);
    AJob = job->book;
    AJobDate = job->bday;
    const TPanelAddress a = PanelAddressOf(*job);
    ASuburb->setText(a.suburb);
    // Only the address lines the job has: the box gives up the rest of its
    // room to the service areas below.
    for (int i = 0; i < 5; ++i) {
        AAddress[i]->setText(a.lines[i]);
        AAddress[i]->setVisible(!a.lines[i].isEmpty());
    }
    btnPickupAvailable->show();
    // A job without a matching stop has no handling time or position. Both labels are cleared, or
    // they would still show those of the job before.
    if (a.stopIndex < 0) {
        AHandling->clear();
        ALocation->clear();
        return;
    }
    const TListJobStop &s = *job->stops[a.stopIndex];
    AHandling->setText(AvailableHandlingText(s.handletime, s.handletimemod));
    ALocation->setText(LatLongText(QStringLiteral("Location: "), s.slat, s.slong));
}

// One fetch serves both the Notes and the Extra Info tab, and it is made only when one of them is
// opened.
void TFManifestBuilder::PageControl2Change(int tab)
{
    if (tab == 0)
        return;
    ANotes->clear();
    AExtra->clear();
    const TListJob *job = SelectedAvailableJob();
    if (!job || AvailableJobs->currentIndex().row() < 0)
        return;
    // Number and day are copied because the job pointer may no longer be good once the fetch has
    // waited for the server.
    const int book = job->book, bday = job->bday;
    ANotes->setPlainText(QStringLiteral(" .... Loading ...."));
    AExtra->setPlainText(QStringLiteral(" .... Loading ...."));
    QPointer<TFManifestBuilder> self(this);
    QString notes, extra;
    FetchJobNotes(book, bday, true, notes, extra);
    if (!self)
        return;
    ANotes->setPlainText(notes);
    AExtra->setPlainText(extra);
}

// Starts dragging an available job, unless a despatch request is running or the left button has
// already been released. dragdroprow counts from 1, so 0 means that nothing is being dragged.
void TFManifestBuilder::StartDragFrom(int row)
{
    if (DespatchBusy || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        dragdroprow = 0;
        RunPendingEvents();
        return;
    }
    const TListJob *job = availableModel->JobAt(row);
    if (!job) {
        dragdroprow = 0;
        return;
    }
    dragdroprow = row + 1;
    auto *d = new TDragDrop;
    d->fromMUnalloc = true;
    d->fromRow = row + 1;
    // The job is handed to the drag data together with its row, and fromMUnalloc tells the target
    // that it came from the available list.
    d->SetLj(job);
    auto *drag = new QDrag(AvailableJobs);
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(d);
    // Runs its own event loop until the drop or the cancel. What follows is the tidying up after
    // either: the mark is reset and the manifest grids are redrawn without their drag feedback.
    drag->exec(Qt::MoveAction);
    dragdroprow = 0;
    currentManifest->viewport()->update();
    allocatedJobs->viewport()->update();
}

// Takes a job off its manifest when it is dropped on the available grid. Foreign data, a drag
// without a job and one that began in the available grid itself only redraw the manifest grids.
void TFManifestBuilder::DropOnAvailable(const QMimeData *data)
{
    const auto *d = qobject_cast<const TDragDrop *>(data);
    dragdroprow = 0;
    if (!d || !d->fromMAlloc || !d->HasLj()) {
        allocatedJobs->viewport()->update();
        currentManifest->viewport()->update();
        return;
    }
    // Only the key is carried into the queued call. The drag data ends with the drag, and the job
    // is looked up again by number and day when the call runs. With the window as context the call
    // is dropped if the window goes first.
    const TMultijob key = d->LjKey();
    // Sent after the drag's own loop has returned.
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            const TListJob *row = JobListHandler ? JobListHandler->GetJob(key.book, key.bday) : nullptr;
            if (!row)
                return;
            auto copy = CopyListJob(*row);
            QPointer<TFManifestBuilder> self(this);
            QString why;
            bool taken = false;
            {
                // The busy mark covers only the request. The inner block ends it before the result
                // is handled, so that it is not held while an error message is open.
                TDespatchBusyHold hold;
                taken = DCUnmanifest(copy.get(), &why);
            }
            if (!self)
                return;
            if (!taken)
                ShowErrorMessage(
                    RefusalText(QStringLiteral("Job %1 was not taken off the manifest.").arg(copy->book), why));
            if (self)
                currentManifest->viewport()->update();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- manifests

bool TFManifestBuilder::RefreshManifests()
{
    // Emptied before the request, together with the visible jobs and the combo box, so a failed
    // request leaves no manifests rather than old ones. Pointers got from CurrentManifest end
    // here.
    lists.manifests.clear();
    lists.visibleManifestJobs.clear();
    ComboBox1->clear();
    ComboBox1->setCurrentIndex(-1);
    FQivP->InitXML(QStringLiteral("qiv"));
    FQivP->xml.document_element().append_child("manifest").append_attribute("command").set_value("listactive");
    QPointer<TFManifestBuilder> self(this);
    const bool ok = FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    if (!self)
        return false;
    if (!ok) {
        ShowErrorMessage(QStringLiteral("Failed to allocate a manifest number"));
        return false;
    }
    pugi::xml_document reply;
    // The reply is copied, since FQivP is shared and its document is overwritten by the next
    // request.
    reply.reset(FQivP->xml);
    const pugi::xml_node section = reply.document_element().first_child();
    for (pugi::xml_node e = section.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        auto m = std::make_unique<TListManifest>();
        ReadManifestElement(e, TManifestListRequest::ListActive, m->man);
        // The combo box and the list grow together, so entry i belongs to manifests[i];
        // SpeedButton2Click relies on this when it turns a list index into an entry.
        ComboBox1->addItem(GetManifestDescription(m->man), m->man.manid);
        lists.manifests.push_back(std::move(m));
    }
    // Qt makes the first entry added to an empty combo box current by itself. This undoes it, so
    // that no manifest is chosen until the user picks one.
    ComboBox1->setCurrentIndex(-1);
    return true;
}

// Shows the chosen manifest's note and repaints its grid. Code that sets the index itself has to
// call this.
void TFManifestBuilder::ComboBox1Select()
{
    if (const TListManifest *m = CurrentManifest())
        m_note->setText(m->man.note);
    if (RepaintManifest)
        RepaintManifest(*this, true);
}

// Called by the lists when a manifest changed. Only the one on screen is repainted; a change to
// another is seen when that one is chosen.
void TFManifestBuilder::RefreshScreenManifest(TListManifest &m)
{
    const TListManifest *current = CurrentManifest();
    if (!current) {
        if (ShowManifestJob)
            ShowManifestJob(*this, nullptr);
        return;
    }
    if (current->man.manid == m.man.manid && RepaintManifest)
        RepaintManifest(*this, false);
}

// The button is disabled during the reload so that a second click cannot start another. It is
// touched again only if the window still exists.
void TFManifestBuilder::SpeedButton1Click()
{
    SpeedButton1->setEnabled(false);
    QPointer<TFManifestBuilder> self(this);
    ReloadWithObserver();
    if (!self)
        return;
    SpeedButton1->setEnabled(true);
}

// Lets the user pick one of the loaded manifests. The search is given pointers into the list and
// returns an id, where 0 means that nothing was picked.
void TFManifestBuilder::SpeedButton2Click()
{
    QList<tman *> all;
    for (auto &m : lists.manifests)
        all << &m->man;
    const int id = ShowManifestSearch(all);
    if (id == 0)
        return;
    for (size_t i = 0; i < lists.manifests.size(); ++i)
        if (lists.manifests[i]->man.manid == id) {
            ComboBox1->setCurrentIndex(int(i));
            ComboBox1Select();
            return;
        }
}

// Reads one manifest with its jobs for the allocated panel and puts it in place of the copy held
// in aManifests. On failure the held copy stays as it was.
void TFManifestBuilder::LoadManifestID(int manid)
{
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("manifest");
    e.append_attribute("command").set_value("listManifest");
    e.append_attribute("manifestID").set_value(manid);
    QPointer<TFManifestBuilder> self(this);
    const bool ok = FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    if (!self)
        return;
    if (!ok) {
        ShowErrorMessage(QStringLiteral("Failed to find manifest information"));
        btnLoad->setEnabled(true);
        return;
    }
    pugi::xml_document reply;
    reply.reset(FQivP->xml);
    std::vector<std::unique_ptr<TListManifest>> fresh;
    // An empty text means that the reply was read; anything else is the reason for the refusal.
    if (const QString why = ReadManifestReply(reply, fresh); !why.isEmpty()) {
        // Refused: the manifest shown stays as it was read before.
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to load jobs"), why));
        btnLoad->setEnabled(true);
        return;
    }
    const size_t read = fresh.size();
    for (auto &m : fresh)
        for (auto &held : aManifests)
            if (held->man.manid == m->man.manid) {
                // Only a manifest already held is replaced; one with an unknown id is ignored. The
                // old manifest is destroyed by this assignment, so no pointer to it may be kept
                // across the call.
                held = std::move(m);
                break;
            }
    if (read == 0) {
        ShowErrorMessage(QStringLiteral("Failed to load jobs"));
        return;
    }
    int rows = 0;
    for (const auto &held : aManifests)
        if (held->man.manid == selectedManifest)
            rows = int(held->man.manJobs.size());
    // One row more than the jobs and never fewer than two: 5 jobs give 6 rows, and no jobs give 2.
    // The count is that of the selected manifest, which need not be the one just read.
    allocatedJobs->setRowCount(std::max(2, rows + 1));
    allocatedJobs->viewport()->update();
}

// ---------------------------------------------------------------- entry

void ShowManifestBuilder()
{
    // Only one builder is kept open. A second call raises it in the new manifests mode and does
    // not run FormShow again, so its lists and filters stay as they are.
    if (TFManifestBuilder *w = TFManifestBuilder::Instance()) {
        BringToFront(w);
        w->btnNewClick();
        return;
    }
    // Created without a parent or an owner here; the window deletes itself when it is closed.
    auto *w = new TFManifestBuilder(nullptr);
    // The big window paints once the memory of its picture has been written,
    // in slices of the turns after its open: written by the first paint, it
    // held the thread longest of the whole open.
    HoldFirstPaint(w);
    // The window is shown before it is filled, because FormShow waits for the server's manifest
    // list and checks the frame's place on the screen.
    w->show();
    w->btnNewClick();
    w->FormShow();
}

// Fills the entry through which the rest of the program opens the builder and lets each helper
// register its part. It has to run before the window is used, since a caption without an action
// only gives the message in RunAction.
void RegisterManifestBuilder()
{
    ScreenServices.onShowManifestBuilder = ShowManifestBuilder;
    RegisterCurrentManifest();
    RegisterPTVImport();
    RegisterManifestAllocation();
    RegisterManifestWindowActions();
    RegisterManifestExports();
}

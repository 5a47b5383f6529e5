/*
 * Runs the late jobs window: it builds the option controls, two late lists and a driver panel, and
 * feeds them from its engine's scans. A timed cycle starts in TimedCycle, tests rows in ScanSlice
 * over several event loop turns, then swaps in the new lists, refreshes the grids and tells the
 * timer it is done. A change of the amount or the date range goes through RunCycle instead, which
 * scans in one call and replaces a sliced scan under way. The column tables, the sort orders and
 * the list that last had a pick are shared by the scan, painting and click paths. The
 * constructor's and destructor's order matters, because the job list observer and the grids'
 * models call back into the window.
 */
#include "screens/latejobs/TFLateJobs.h"
#include "screens/latejobs/TFLateJobsHelpers.h"
#include "platform/ColourContrast.h"
#include "platform/WindowShowing.h"

#include "commands/ScreenServices.h"
#include "core/CellInks.h"
#include "core/GridLook.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "screens/latejobs/TLateJobThread.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LateJobsHelpers;

// Handed to the timer object when a window is constructed, so a new value is sure to count only
// for a window made after it was set.
int TFLateJobs::FirstScanMs = 10000;
int TFLateJobs::ScanPeriodMs = 3000;
int TFLateJobs::ChangeGapMs = 1000;

namespace {

// Becomes null by itself when the window is destroyed. closeEvent clears it earlier, so a window
// that is closed but not yet deleted is not taken for the open one.
QPointer<TFLateJobs> g_lateJobsWindow;

// The four marks: 0 green, 1 dark blue, 2 red, 3 yellow.
QColor MarkColour(int mark)
{
    // The mask keeps the index within the four colours whatever is passed: 4 gives entry 0 and -1
    // gives entry 3.
    static const QColor colours[] = {QColor(0, 160, 0), QColor(0, 0, 139), QColor(220, 0, 0), QColor(240, 210, 0)};
    return colours[mark & 3];
}

// Least contrast of a mark against the row it stands on.
constexpr double MarkContrast = 3.0;

// The colour of mark `mark` on a row of colour `ground`. A mark is told
// from its row by its black outline where that stands out (Classic's white
// list, a light row colour, the selection's blue); on a dark row of the dark
// theme, where the outline is lost, by its fill alone: a lighter shade of
// its colour that stands out (the dark blue of "Driver Contacted" is
// otherwise a dim disc on the theme's dark list). Classic keeps its colours.
QColor MarkColourOn(int mark, const QColor &ground)
{
    // The test looks at the row's colour and not at the mark's, so on a given row either all four
    // marks keep their plain colours or all four are passed to ThemeMarkColour.
    const QColor colour = MarkColour(mark);
    if (ColourContrast(ground, QColor(Qt::black)) >= MarkContrast)
        return colour;
    return ThemeMarkColour(colour, ground);
}

// Draws a mark as a button picture on a transparent ground. The 1.5 inset leaves room for the
// outline: at 16 by 16 the ellipse runs from 1.5 to 14.5, and its 1 pixel pen reaches from 1 to
// 15, inside the pixmap.
QIcon MarkIcon(int mark, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(MarkColour(mark));
    p.drawEllipse(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3));
    return QIcon(pm);
}

// Service-code cells: up to 10 letters or digits.
class TServCodeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the base class choose the editor and restricts it only when it is a line edit. The
    // validator is a child of that editor and is freed with it. The pattern accepts zero
    // characters, so a cell can still be emptied.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), edit));
        return w;
    }
};

// A date picker of the range that can also be unset: it then shows nothing
// (property "unset"); picking a date sets it again.
class TRangePicker : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;
    // The property must be set before the text is rebuilt, because textFromDateTime reads it. The
    // picker's stored date does not change, so callers ask DateUnset before they use date().
    void SetUnset(bool unset)
    {
        setProperty("unset", unset);
        lineEdit()->setText(textFromDateTime(dateTime()));
    }

protected:
    // Called by Qt whenever the picker rebuilds its text. A picker that never had the property
    // reads as set, since an invalid variant converts to false, and shows its date as usual.
    QString textFromDateTime(const QDateTime &dt) const override
    {
        return property("unset").toBool() ? QStringLiteral(" ") : QDateEdit::textFromDateTime(dt);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Window

TFLateJobs *TFLateJobs::Instance()
{
    // Null while no window exists and also once the window has been closed, even if its deletion
    // is still pending.
    return g_lateJobsWindow.data();
}

// The suffix goes between the program's key and the window's own, so installations with different
// suffixes keep separate settings: a suffix of "2" gives a key ending in Despatch2\latejobs.
QString TFLateJobs::RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\latejobs");
}

// Builds the widgets first, then the timer object, then attaches the engine, and fills the column
// tables last. The two zero timers exist before Attach because its replay of the job list can
// already reach the callbacks that use them.
TFLateJobs::TFLateJobs(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    m_sliceTimer = new QTimer(this);
    // Single shot with no delay: a slice runs when control is back in the event loop, and
    // ScanSlice starts the timer again for the next one. Painting and input get their turn between
    // slices.
    m_sliceTimer->setSingleShot(true);
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, [this] { ScanSlice(); });
    m_followTimer = new QTimer(this);
    // Starting a timer that is already running only restarts it, so many removals in one turn lead
    // to a single FollowRows.
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(0);
    connect(m_followTimer, &QTimer::timeout, this, [this] { FollowRows(); });
    setObjectName(QStringLiteral("FLateJobs"));
    setWindowTitle(QStringLiteral("Late Jobs"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    resize(1280, 720);
    BuildLayout();
    ApplyTheme(this);

    // 3.
    OptionsPanelWidth = 265;
    // UpdateListCount stores the row count plus one, which is at least 1. With -1 here the first
    // update always differs and writes the label, even for an empty list.
    LastPUCount = -1;
    LastDelCount = -1;
    engine.PUSortKind = engine.PUSortReverse = 0;
    engine.DropSortKind = engine.DropSortReverse = 0;
    // 4. Lists, lock and timer; the observer with replay.
    thread = std::make_unique<TLateJobThread>(
        [this](TLateJobThread::TCycleDone done) { TimedCycle(std::move(done)); }, FirstScanMs, ScanPeriodMs,
        ChangeGapMs);
    // Both callbacks are in place before Attach, so changes reported during the replay are not
    // lost to the timer.
    engine.onModified = [this] {
        if (thread)
            thread->SetModified();
    };
    // Only starts the timer: the grids are brought up to date in a later turn, after the observer
    // has finished with the lists, and not in the middle of a removal.
    engine.onRowsLeft = [this] { m_followTimer->start(); };
    engine.Attach(JobListHandler);
    // 5.
    DrNumber->clear();
    DrName->clear();
    DrStatus->clear();
    // Marks both dates as unset. m_shownOnce is still false, so no scan runs from here.
    dateClearbtnClick();
    // 6.
    PUcolumns = DefaultLateColumns(false);
    // Both tables must be filled before the two Fix calls, which derive the shown columns and
    // their widths from them.
    Dropcolumns = DefaultLateColumns(true);
    FixPickupColumns();
    FixDeliveryColumns();
    driverModel->Update();
    for (int c = 0; c < DriverJobsColumns; ++c)
        DriverJobs->setColumnWidth(c, DriverJobsWidth(c));
    ApplyTheme(this);
    ThemeGrids();
}

// Takes the window apart from the outside in: first the sources of calls (observer, callbacks,
// timer object), then the child widgets, while the engine's lists and the column tables they read
// are still alive. Members would otherwise be destroyed before QWidget frees its children.
TFLateJobs::~TFLateJobs()
{
    engine.Detach();
    engine.onModified = nullptr;
    engine.onRowsLeft = nullptr;
    // The callbacks hold this window and read its selection and driver panel, so a selection
    // change during the teardown must not reach them.
    for (TLateListModel *model : {puModel, dropModel, driverModel})
        model->onPicked = nullptr;
    thread.reset();
    // The grids ask their models for headers and rows while they are hidden
    // and freed: they go now, while the lists and column tables still live.
    ServCodes->removeEventFilter(this);
    // Without this, the loss of focus caused by hiding or deleting a grid would run eventFilter
    // and write to cells of a grid being destroyed.
    custCodes->removeEventFilter(this);
    hide();
    // A copy of the list, because each delete takes the child out of children() and would disturb
    // a loop over the list itself. Children that are not widgets, such as the two timers, are left
    // to the QObject destructor.
    const QObjectList kids = children();
    for (QObject *child : kids)
        if (child->isWidgetType())
            delete child;
    if (g_lateJobsWindow == this)
        g_lateJobsWindow = nullptr;
}

// Creates the widgets and connects them. Start values are set before the matching signal is
// connected, so building the window starts no scan and writes no setting. Several handlers use
// widgets made further down, so moving a connect upwards is not harmless.
void TFLateJobs::BuildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top bar.
    Panel11 = new QFrame(this);
    Panel11->setObjectName(QStringLiteral("Panel11"));
    auto *top = new QHBoxLayout(Panel11);
    top->setContentsMargins(4, 2, 4, 2);
    DisplayHideOptions = new QToolButton(Panel11);
    DisplayHideOptions->setObjectName(QStringLiteral("DisplayHideOptions"));
    DisplayHideOptions->setText(QStringLiteral("Options"));
    DisplayHideOptions->setToolTip(QStringLiteral("Late Jobs Options"));
    connect(DisplayHideOptions, &QToolButton::clicked, this, &TFLateJobs::DisplayHideOptionsClick);
    auto *title = new QLabel(QStringLiteral("Late Jobs"), Panel11);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    auto *range = new QLabel(QStringLiteral("Show Jobs in Range :"), Panel11);
    // Both pickers are kept as QDateEdit pointers but must be TRangePicker objects: the date
    // handlers cast them with static_cast, which checks nothing at run time.
    fromDate = new TRangePicker(Panel11);
    fromDate->setObjectName(QStringLiteral("fromDate"));
    ToDate = new TRangePicker(Panel11);
    ToDate->setObjectName(QStringLiteral("ToDate"));
    for (QDateEdit *d : {fromDate, ToDate}) {
        d->setCalendarPopup(true);
        d->setMinimumWidth(110);
    }
    connect(fromDate, &QDateEdit::dateChanged, this, &TFLateJobs::fromDateChange);
    connect(ToDate, &QDateEdit::dateChanged, this, &TFLateJobs::ToDateChange);
    auto *dash = new QLabel(QStringLiteral("-"), Panel11);
    dateClearbtn = new QPushButton(QStringLiteral("Clear"), Panel11);
    dateClearbtn->setObjectName(QStringLiteral("dateClearbtn"));
    connect(dateClearbtn, &QPushButton::clicked, this, &TFLateJobs::dateClearbtnClick);
    top->addWidget(DisplayHideOptions);
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(range);
    top->addWidget(fromDate);
    top->addWidget(dash);
    top->addWidget(ToDate);
    top->addWidget(dateClearbtn);
    outer->addWidget(Panel11);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    outer->addLayout(body, 1);

    // Options panel.
    OptionsPanel = new QFrame(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    // Starts closed; DisplayHideOptionsClick treats a hidden panel as having width 0 and slides it
    // open from there.
    OptionsPanel->setFixedWidth(0);
    OptionsPanel->hide();
    auto *optOuter = new QVBoxLayout(OptionsPanel);
    optOuter->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(OptionsPanel);
    scroll->setObjectName(QStringLiteral("OptionsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    optOuter->addWidget(scroll);
    auto *opts = new QWidget;
    opts->setObjectName(QStringLiteral("OptionsContent"));
    scroll->setWidget(opts);
    auto *ov = new QVBoxLayout(opts);
    ov->setContentsMargins(4, 4, 4, 4);
    ov->setSpacing(3);
    auto *optTitle = new QLabel(QStringLiteral("Late Jobs Options"), opts);
    optTitle->setFont(tf);
    ov->addWidget(optTitle);
    auto *lateFilter = new QLabel(QStringLiteral("Late Filter"), opts);
    lateFilter->setFont(tf);
    ov->addWidget(lateFilter);
    auto *fg = new QGridLayout;
    fg->addWidget(new QLabel(QStringLiteral("Type"), opts), 0, 0);
    filtertype = new QComboBox(opts);
    filtertype->setObjectName(QStringLiteral("filtertype"));
    filtertype->addItems({QStringLiteral("Percentage late"), QStringLiteral("Minutes before ETP/ETD"),
                          QStringLiteral("Minutes after ETP/ETD")});
    filtertype->setCurrentIndex(0);
    // Connected after the items are added: the first item moves the index from -1 to 0, and
    // filtertypeChange would then use units and SpinEdit1, which do not exist yet.
    connect(filtertype, &QComboBox::currentIndexChanged, this, &TFLateJobs::filtertypeChange);
    fg->addWidget(filtertype, 0, 1, 1, 2);
    fg->addWidget(new QLabel(QStringLiteral("Amount"), opts), 1, 0);
    SpinEdit1 = new QSpinBox(opts);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // The range fits the percentage rule that is chosen at the start. filtertypeChange raises the
    // maximum for the two minute rules and lowers it again.
    SpinEdit1->setRange(1, 100);
    SpinEdit1->setValue(80);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TFLateJobs::SpinEdit1Change);
    fg->addWidget(SpinEdit1, 1, 1);
    units = new QLabel(QStringLiteral("%"), opts);
    units->setObjectName(QStringLiteral("units"));
    units->setMinimumWidth(60);
    fg->addWidget(units, 1, 2);
    ov->addLayout(fg);
    auto *advLabel = new QLabel(QStringLiteral("Minutes Off Advanced And Permanent Jobs"), opts);
    advLabel->setWordWrap(true);
    ov->addWidget(advLabel);
    SpinEdit2 = new QSpinBox(opts);
    SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
    SpinEdit2->setRange(0, 100);
    SpinEdit2->setValue(0);
    connect(SpinEdit2, &QSpinBox::valueChanged, this, &TFLateJobs::SpinEdit2Change);
    ov->addWidget(SpinEdit2);
    LMDButton7 = new QPushButton(QStringLiteral("Late PU Columns"), opts);
    LMDButton7->setObjectName(QStringLiteral("LMDButton7"));
    LMDButton1 = new QPushButton(QStringLiteral("Late DEL Columns"), opts);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    AvailablePUColumns = new QMenu(this);
    AvailablePUColumns->setObjectName(QStringLiteral("AvailablePUColumns"));
    AvailableDropColumns = new QMenu(this);
    AvailableDropColumns->setObjectName(QStringLiteral("AvailableDropColumns"));
    // The menus are filled each time they open, so their ticks show the column tables as they are
    // at that moment.
    connect(AvailablePUColumns, &QMenu::aboutToShow, this, &TFLateJobs::AvailableColumnsPopup);
    connect(AvailableDropColumns, &QMenu::aboutToShow, this, &TFLateJobs::AvailableDropColumnsPopup);
    // The widths are captured before the menu opens. A pick in the menu runs FixColumns, which
    // sets widths from the column table, so a width the user dragged would otherwise jump back to
    // the stored one.
    connect(LMDButton7, &QPushButton::clicked, this, [this] {
        LMDButton7Click();
        AvailablePUColumns->popup(LMDButton7->mapToGlobal(QPoint(0, LMDButton7->height())));
    });
    connect(LMDButton1, &QPushButton::clicked, this, [this] {
        LMDButton1Click();
        AvailableDropColumns->popup(LMDButton1->mapToGlobal(QPoint(0, LMDButton1->height())));
    });
    ov->addWidget(LMDButton7);
    ov->addWidget(LMDButton1);
    FilterOnlyLatePUPastReady = new QCheckBox(QStringLiteral("Only late pick-ups"), opts);
    FilterOnlyLatePUPastReady->setObjectName(QStringLiteral("FilterOnlyLatePUPastReady"));
    ov->addWidget(FilterOnlyLatePUPastReady);
    auto *pr = new QHBoxLayout;
    filterLateReadyTimeMins = new QSpinBox(opts);
    filterLateReadyTimeMins->setObjectName(QStringLiteral("filterLateReadyTimeMins"));
    filterLateReadyTimeMins->setRange(0, 2880);
    connect(filterLateReadyTimeMins, &QSpinBox::valueChanged, this, &TFLateJobs::SpinEdit2Change);
    pr->addWidget(filterLateReadyTimeMins);
    pr->addWidget(new QLabel(QStringLiteral("mins past the ready time"), opts), 1);
    ov->addLayout(pr);
    OnlyMyJobs = new QCheckBox(QStringLiteral("Show only my jobs"), opts);
    JobsInColour = new QCheckBox(QStringLiteral("Show jobs in colour"), opts);
    AllJobsInPickup = new QCheckBox(QStringLiteral("Show All Jobs In Pickup List"), opts);
    AllJobsInDelivery = new QCheckBox(QStringLiteral("Show All Jobs In Delivery List"), opts);
    showArrived = new QCheckBox(QStringLiteral("Show Arrived PU as Late Pickups"), opts);
    OnlyMyJobs->setObjectName(QStringLiteral("OnlyMyJobs"));
    JobsInColour->setObjectName(QStringLiteral("JobsInColour"));
    AllJobsInPickup->setObjectName(QStringLiteral("AllJobsInPickup"));
    AllJobsInDelivery->setObjectName(QStringLiteral("AllJobsInDelivery"));
    showArrived->setObjectName(QStringLiteral("showArrived"));
    for (QCheckBox *c : {OnlyMyJobs, JobsInColour, AllJobsInPickup, AllJobsInDelivery, showArrived})
        ov->addWidget(c);
    // Builds one code filter: a tick box, a one-column grid and its two buttons. The parameters
    // are references to the window's pointers, so the new widgets end up in the members. The grid
    // starts with one blank row so that there is a cell to type in.
    auto codeGrid = [&](QCheckBox *&box, const QString &caption, QTableWidget *&grid, QPushButton *&add,
                        QPushButton *&del, const char *name) {
        box = new QCheckBox(caption, opts);
        ov->addWidget(box);
        auto *row = new QHBoxLayout;
        grid = new QTableWidget(1, 1, opts);
        grid->setObjectName(QString::fromLatin1(name));
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->setFixedHeight(80);
        grid->setItem(0, 0, new QTableWidgetItem(QString()));
        // eventFilter recognises the grid by comparing it with ServCodes and custCodes; a further
        // code grid would have to be added there too.
        grid->installEventFilter(this);
        SetTag(grid, DriverJobsTag);
        row->addWidget(grid, 1);
        auto *buttons = new QVBoxLayout;
        add = new QPushButton(QStringLiteral("Add"), opts);
        del = new QPushButton(QStringLiteral("Delete"), opts);
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addStretch(1);
        row->addLayout(buttons);
        ov->addLayout(row);
    };
    codeGrid(filterServiceCodes, QStringLiteral("Only these service codes"), ServCodes, AddBtn, DelBtn, "ServCodes");
    codeGrid(filterCustomerCodes, QStringLiteral("Only these customer codes"), custCodes, addCBtn, delCBtn, "custCodes");
    filterServiceCodes->setObjectName(QStringLiteral("filterServiceCodes"));
    filterCustomerCodes->setObjectName(QStringLiteral("filterCustomerCodes"));
    ServCodes->setItemDelegate(new TServCodeDelegate(ServCodes));
    connect(AddBtn, &QPushButton::clicked, this, &TFLateJobs::AddBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TFLateJobs::DelBtnClick);
    connect(addCBtn, &QPushButton::clicked, this, &TFLateJobs::addCBtnClick);
    connect(delCBtn, &QPushButton::clicked, this, &TFLateJobs::delCBtnClick);
    modbtns = new QCheckBox(QStringLiteral("Mod Buttons"), opts);
    modbtns->setObjectName(QStringLiteral("modbtns"));
    connect(modbtns, &QCheckBox::clicked, this, &TFLateJobs::modbtnsClick);
    ov->addWidget(modbtns);
    Button6 = new QPushButton(QStringLiteral("Filter Jobs"), opts);
    Button6->setObjectName(QStringLiteral("Button6"));
    connect(Button6, &QPushButton::clicked, this, &TFLateJobs::Button6Click);
    ov->addWidget(Button6);
    currentFilter = new QLabel(opts);
    currentFilter->setObjectName(QStringLiteral("currentFilter"));
    currentFilter->setWordWrap(true);
    ov->addWidget(currentFilter);
    ov->addStretch(1);
    body->addWidget(OptionsPanel);

    // Centre: the two late lists.
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Builds one late list with its title, count, grid, model and button panel, storing the
    // widgets through references to the members. The handlers made inside outlive this call, so
    // they capture only this and the list by value; capturing grid, model or tf by reference would
    // leave them dangling.
    auto listPart = [&](TLateList list, QLabel *&titleLabel, const QString &caption, QLabel *&count,
                        QTableView *&grid, TLateListModel *&model, QFrame *&panel, const char *gridName) {
        auto *part = new QWidget(Splitter);
        auto *v = new QVBoxLayout(part);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(2);
        auto *head = new QHBoxLayout;
        titleLabel = new QLabel(caption, part);
        titleLabel->setFont(tf);
        count = new QLabel(part);
        count->setMinimumWidth(80);
        head->addWidget(titleLabel, 1);
        head->addWidget(count);
        v->addLayout(head);
        auto *h = new QHBoxLayout;
        grid = new QTableView(part);
        grid->setObjectName(QString::fromLatin1(gridName));
        model = new TLateListModel(this, list);
        grid->setModel(model);
        model->Watch(grid);
        // The late list picked last takes over the driver panel. FollowPanel ignores the other
        // list from then on, so a scan that changes that one does not switch the driver shown.
        model->onPicked = [this, list] {
            m_panelList = list;
            FollowPanel(list);
        };
        TGridLookDelegate *delegate = ApplyGridLook(grid);
        grid->horizontalHeader()->setSectionsMovable(false);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        // The columns start at their designed widths and the despatcher sizes
        // them (the widths are kept): a narrow column cuts its heading.
        grid->horizontalHeader()->setProperty(ElidesTextProperty, true);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        SetTag(grid, LateListTag);
        // Paints the marks of a row in the column whose id is 0, wherever that column stands among
        // the active ones. The checks on the column and the row cover a paint that arrives when
        // the columns or the list have just become shorter.
        delegate->beforeText = [this, list](QPainter *p, const QRect &cell, const QModelIndex &index) {
            const TLateColumns &active = list == LatePickupList ? activePUcolumns : activeDropcolumns;
            if (size_t(index.column()) >= active.size() || active[size_t(index.column())].id != 0)
                return;
            const TListJob *job = engine.RowAt(list, index.row());
            if (!job)
                return;
            const QString flags = job->bflags;
            // The row's colour under the marks, as the grid painted it.
            const QTableView *view = list == LatePickupList ? LatePUList : LateDropList;
            // A selected row is painted in the selection colour and not in its own, so the
            // contrast must be judged against that colour.
            const QColor ground = view->selectionModel() && view->selectionModel()->isSelected(index)
                ? GridSelectedColour()
                : index.data(Qt::BackgroundRole).value<QColor>();
            const int top = cell.top() + 2, height = cell.height() - 4;
            const int left = cell.left();
            auto mark = [&](int slot, int colour) {
                // Slots are 16 pixels wide and the first gives up one pixel at the left edge: slot
                // 0 covers left+1 to left+16, slot 2 left+32 to left+48. The circle's side is the
                // smaller of slot width and height, so in a cell 18 high (height 14) all marks are
                // 14 across.
                const int x0 = left + (slot == 0 ? 1 : 16 * slot), x1 = left + 16 * (slot + 1);
                const int side = std::min(x1 - x0, height);
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(QPen(Qt::black, 1));
                p->setBrush(MarkColourOn(colour, ground));
                p->drawEllipse(QRectF(x0 + 0.5, top + 0.5, side - 1, side - 1));
                p->restore();
            };
            // Each mark has a fixed slot, so a missing one leaves a gap and the others do not move
            // up. The letters are the ones the mark buttons pass to MarkClick; the red mark
            // depends on the job's delay and not on a letter.
            if (flags.contains(QLatin1Char('c')))
                mark(0, 0);
            if (flags.contains(QLatin1Char('d')))
                mark(1, 1);
            if (job->delay > 0)
                mark(2, 2);
            if (flags.contains(QLatin1Char('a')))
                mark(3, 3);
        };
        h->addWidget(grid, 1);
        panel = BuildButtonPanel(list);
        h->addWidget(panel);
        v->addLayout(h, 1);
        connect(grid, &QTableView::clicked, this, [this, list] { ListClick(list); });
        connect(grid, &QTableView::doubleClicked, this, [this, list] { ListDblClick(list); });
        // The pick-up list re-sorts on the release of the button, the
        // delivery list on its press (left button only: the header ignores
        // the others).
        if (list == LateDeliveryList)
            connect(grid->horizontalHeader(), &QHeaderView::sectionPressed, this,
                    [this, list](int column) { HeaderClick(list, column); });
        else
            connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                    [this, list](int column) { HeaderClick(list, column); });
    };
    // The splitter stacks its parts in the order they are added, so the pick-ups stand above the
    // deliveries.
    listPart(LatePickupList, Label2, QStringLiteral("Late Pickups"), LatePickupCount, LatePUList, puModel,
             lpmodbuttonpanel, "LatePUList");
    listPart(LateDeliveryList, Label3, QStringLiteral("Late Deliveries"), LateDeliveryCount, LateDropList, dropModel,
             ldModButtonPanel, "LateDropList");
    LatePickupCount->setObjectName(QStringLiteral("LatePickupCount"));
    LateDeliveryCount->setObjectName(QStringLiteral("LateDeliveryCount"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    lpmodbuttonpanel->setObjectName(QStringLiteral("lpmodbuttonpanel"));
    ldModButtonPanel->setObjectName(QStringLiteral("ldModButtonPanel"));
    body->addWidget(Splitter, 1);

    // Right: the current driver.
    auto *driverPanel = new QFrame(this);
    driverPanel->setObjectName(QStringLiteral("DriverPanel"));
    driverPanel->setFixedWidth(380);
    auto *dv = new QVBoxLayout(driverPanel);
    dv->setContentsMargins(4, 4, 4, 4);
    auto *dtitle = new QLabel(QStringLiteral("Current Driver"), driverPanel);
    dtitle->setFont(tf);
    dv->addWidget(dtitle);
    auto *dg = new QGridLayout;
    // Adds a caption and an empty value label to the driver grid; ShowDriver fills or clears the
    // labels.
    auto driverLine = [&](int row, const QString &caption, QLabel *&value, const char *name) {
        dg->addWidget(new QLabel(caption, driverPanel), row, 0);
        value = new QLabel(driverPanel);
        value->setObjectName(QString::fromLatin1(name));
        value->setMinimumWidth(100);
        value->setWordWrap(true);
        dg->addWidget(value, row, 1);
    };
    driverLine(0, QStringLiteral("DrNo :"), DrNumber, "DrNumber");
    driverLine(1, QStringLiteral("Name :"), DrName, "DrName");
    driverLine(2, QStringLiteral("Last Status :"), DrStatus, "DrStatus");
    driverLine(3, QStringLiteral("Last Msg :"), DrMessage, "DrMessage");
    dg->setColumnStretch(1, 1);
    dv->addLayout(dg);
    DriverJobs = new QTableView(driverPanel);
    DriverJobs->setObjectName(QStringLiteral("DriverJobs"));
    // Unlike the two late models, this one is given no onPicked here: the driver's own job list
    // depends on the panel and does not steer it.
    driverModel = new TLateListModel(this, LateDriverList);
    DriverJobs->setModel(driverModel);
    driverModel->Watch(DriverJobs);
    ApplyGridLook(DriverJobs);
    DriverJobs->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DriverJobs->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SetTag(DriverJobs, DriverJobsTag);
    connect(DriverJobs, &QTableView::clicked, this, [this] { ListClick(LateDriverList); });
    connect(DriverJobs, &QTableView::doubleClicked, this, [this] { ListDblClick(LateDriverList); });
    connect(DriverJobs->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClick(LateDriverList, column); });
    dv->addWidget(DriverJobs, 1);
    body->addWidget(driverPanel);
}

// Builds the column of action buttons beside a late list from one table, so both lists offer the
// same actions. The panel starts hidden and the "Mod Buttons" box shows it.
QFrame *TFLateJobs::BuildButtonPanel(TLateList list)
{
    auto *panel = new QFrame(this);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(2, 0, 2, 0);
    v->setSpacing(2);
    const QSize glyph(16, 16);
    struct B {
        const char *name;
        const char *hint;
        const char *text;
        int mark;  // -1: no mark picture
    };
    static const B buttons[] = {
        {"CustomerBtn", "Customer Contacted", "Cust", 0},  {"DriverBtn", "Driver Contacted", "Driver", 1},
        {"ActionBtn", "Job Actioned", "Action", 3},         {"DelayBtn", "Delay Job", "Delay", 2},
        {"Notebtn", "Add notes to this job", "Note", -1},  {"Querybtn", "Create a query on this job", "Query", -1},
        {"SetTimeBtn", "Change Job Times", "Times", -1},   {"ModJobbtn", "Change Job Fee's", "Fees", -1},
        {"EventCodeBtn", "Event Code", "Event", -1},        {"DespatchNoteBtn", "Despatch Note", "D Note", -1},
    };
    // The prefix keeps the object names of the two panels apart. ActionButton builds the same
    // names to find a button, for example ldDelayBtn, so the two must change together.
    const QString prefix = list == LatePickupList ? QStringLiteral("lp") : QStringLiteral("ld");
    for (const B &b : buttons) {
        auto *tb = new QToolButton(panel);
        tb->setObjectName(prefix + QString::fromLatin1(b.name));
        tb->setToolTip(QString::fromLatin1(b.hint));
        tb->setText(QString::fromLatin1(b.text));
        tb->setMinimumWidth(72);
        tb->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        if (b.mark >= 0) {
            tb->setIcon(MarkIcon(b.mark, glyph));
            tb->setIconSize(glyph);
            tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        v->addWidget(tb);
        const QString name = QString::fromLatin1(b.name);
        // The click is routed by the table's name. A new table entry gets a button at once, but
        // the button does nothing until a branch is added here.
        connect(tb, &QToolButton::clicked, this, [this, list, name] {
            if (name == QLatin1String("CustomerBtn"))
                MarkClick(list, u'c', QStringLiteral("CUSTOMER"));
            else if (name == QLatin1String("DriverBtn"))
                MarkClick(list, u'd', QStringLiteral("DRIVER"));
            else if (name == QLatin1String("ActionBtn"))
                MarkClick(list, u'a', QStringLiteral("JOBACTIONED"));
            else if (name == QLatin1String("DelayBtn"))
                DelayClick(list);
            else if (name == QLatin1String("Notebtn"))
                NoteClick(list);
            else if (name == QLatin1String("Querybtn"))
                QueryClick(list);
            else if (name == QLatin1String("SetTimeBtn"))
                SetTimeClick(list);
            else if (name == QLatin1String("ModJobbtn"))
                ModJobClick(list);
            else if (name == QLatin1String("EventCodeBtn"))
                EventCodeClick(list);
            else if (name == QLatin1String("DespatchNoteBtn"))
                DespatchNoteClick(list);
        });
    }
    v->addStretch(1);
    panel->hide();
    return panel;
}

// Finds a button by the name BuildButtonPanel gave it, or null when there is none. A list other
// than the deliveries is looked up in the pick-up panel.
QToolButton *TFLateJobs::ActionButton(TLateList list, const QString &name) const
{
    QFrame *panel = list == LateDeliveryList ? ldModButtonPanel : lpmodbuttonpanel;
    const QString prefix = list == LateDeliveryList ? QStringLiteral("ld") : QStringLiteral("lp");
    return panel->findChild<QToolButton *>(prefix + name);
}

// The screen position of a button's top left corner. The button's position is relative to its
// panel, so the panel does the mapping. An unknown name gives the point (0, 0).
QPoint TFLateJobs::ButtonPoint(TLateList list, const QString &name) const
{
    QToolButton *b = ActionButton(list, name);
    QFrame *panel = list == LateDeliveryList ? ldModButtonPanel : lpmodbuttonpanel;
    return b ? panel->mapToGlobal(b->pos()) : QPoint();
}

TLateListModel *TFLateJobs::ModelOf(TLateList list) const
{
    switch (list) {
    case LatePickupList: return puModel;
    case LateDeliveryList: return dropModel;
    case LateDriverList: return driverModel;
    }
    // Reached only by a value outside the enumeration; callers use the result without a null
    // check. GridOf falls back to the pick-up list in the same way.
    return puModel;
}

QTableView *TFLateJobs::GridOf(TLateList list) const
{
    switch (list) {
    case LatePickupList: return LatePUList;
    case LateDeliveryList: return LateDropList;
    case LateDriverList: return DriverJobs;
    }
    return LatePUList;
}

// Each grid header keeps its own copy of its colour, so a theme change has to write it again from
// the grid's tag. The rows are repainted as well, because the marks' colours depend on the ground
// beneath them.
void TFLateJobs::ThemeGrids()
{
    for (QTableView *g : {LatePUList, LateDropList, DriverJobs})
        if (auto *h = dynamic_cast<TGridLookHeader *>(g->horizontalHeader())) {
            h->fixedColour = ThemeColour(TagOf(g) + 2);
            h->viewport()->update();
        }
    for (QTableView *g : {LatePUList, LateDropList, DriverJobs})
        g->viewport()->update();
}

void TFLateJobs::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive while the window is still being built. DriverJobs is the last of
    // the three grids to be made, so once it is set the other two exist too.
    if (event->type() == QEvent::PaletteChange && DriverJobs)
        ThemeGrids();
}

// ---------------------------------------------------------------------------
// Showing and closing

void TFLateJobs::showEvent(QShowEvent *event)
{
    // The set-up below belongs to the first showing only. A window that is hidden and shown again
    // keeps its panel, labels and position.
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Set before the settings are loaded; from here on dateClearbtnClick runs a scan as well.
    m_shownOnce = true;
    // 1.
    OptionsPanel->setFixedWidth(0);
    OptionsPanel->hide();
    LatePickupCount->clear();
    LateDeliveryCount->clear();
    currentFilter->clear();
    lpmodbuttonpanel->hide();
    ldModButtonPanel->hide();
    // 2. The window's own link under the despatcher's session.
    if (!latejobsQivP) {
        // Made only while there is none, with the authid FQivP has at this moment. Without FQivP
        // the link keeps the authid it was created with.
        latejobsQivP = std::make_unique<TFQivP>();
        if (FQivP)
            latejobsQivP->authid = FQivP->authid;
    }
    // 3.
    LoadSettings();
    // 4.
    if (!TFQivDespatch::checkWindowVisibility(frameGeometry())) {
        // Checked after LoadSettings, so the test applies to the position in force by then. A 1280
        // by 720 window on a 1920 by 1080 screen is moved to (320, 180).
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
        move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    }
    // 5.
    if (thread)
        thread->amount = SpinEdit1->value();
    ThemeGrids();
}

// The settings are saved while the controls they come from still exist. The destructor does not
// save, so a window destroyed without being closed leaves the stored settings as they were.
void TFLateJobs::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    QWidget::closeEvent(event);
    // A closed window goes (deleted on close, once a request it waits for
    // has returned): the next opening makes a new one.
    if (g_lateJobsWindow == this)
        g_lateJobsWindow = nullptr;
}

// ---------------------------------------------------------------------------
// Scan

TLateScanSettings TFLateJobs::ScanSettings() const
{
    // Collects the options into plain values, so a scan in slices works on one consistent set even
    // if the controls change between its turns. An option with no scan of its own counts from the
    // next scan.
    TLateScanSettings s;
    // While the timer object exists its copies of type and amount count and not the controls, so
    // the option handlers must update it before they scan.
    s.filtertype = thread ? thread->filtertype.load() : filtertype->currentIndex();
    s.amount = thread ? thread->amount.load() : SpinEdit1->value();
    s.onlyMyJobs = OnlyMyJobs->isChecked();
    s.allJobsInPickup = AllJobsInPickup->isChecked();
    s.allJobsInDelivery = AllJobsInDelivery->isChecked();
    s.showArrived = showArrived->isChecked();
    s.pastReadyOnly = FilterOnlyLatePUPastReady->isChecked();
    s.pastReadyMins = filterLateReadyTimeMins->value();
    s.filterServiceCodes = filterServiceCodes->isChecked();
    s.servCodes = CellTexts(ServCodes);
    s.filterCustomerCodes = filterCustomerCodes->isChecked();
    s.custCodes = CellTexts(custCodes);
    // An unset picker still holds a date, so the unset mark is asked first and becomes 0, the
    // engine's value for no limit.
    s.fromDate = DateUnset(fromDate) ? 0 : FromQDate(fromDate->date());
    s.toDate = DateUnset(ToDate) ? 0 : FromQDate(ToDate->date());
    return s;
}

// Scans in one call on the caller's turn. The grids still have to be refreshed afterwards, as
// RunCycle does.
void TFLateJobs::ScanLateJobs()
{
    engine.ScanLateJobs(ScanSettings());
}

void TFLateJobs::UpdateListCount(TLateList list)
{
    // Brings the label, model and driver panel of one late list in line with the engine. The label
    // is written only when the number changes: 7 rows are remembered as 8 and shown as "7 jobs".
    const bool delivery = list == LateDeliveryList;
    int &last = delivery ? LastDelCount : LastPUCount;
    const int count = engine.Count(list) + 1;
    if (last != count) {
        last = count;
        (delivery ? LateDeliveryCount : LatePickupCount)->setText(QStringLiteral("%1 jobs").arg(count - 1));
    }
    if ((delivery ? dropModel : puModel)->Update())
        GridOf(list)->viewport()->update();
    // Comes last, because the selected job may have gone or changed its driver with the new rows.
    FollowPanel(list);
}

void TFLateJobs::FollowPanel(TLateList list)
{
    // Keeps the driver panel on the driver of the selected job, but only for the list picked last.
    // With no job selected the number stays 0 and the panel is cleared.
    if (int(list) != m_panelList)
        return;
    int drno = 0;
    {
        // The lock covers the reading of the row, and only the driver number is carried out of it;
        // the row pointer must not be used once the lock is released.
        std::lock_guard lock(engine.FCriticalSection);
        if (const TListJob *job = SelectedJob(list))
            drno = job->drno;
    }
    // Comparing with the driver already shown saves a look-up and a refill of the panel after each
    // scan that leaves the driver the same.
    if (drno != m_panelDriver)
        ShowDriver(drno);
}

// Runs from the follow timer after the handler removed jobs, so the grids stop showing rows that
// have left the lists without waiting for the next scan. At most one of the two FollowPanel calls
// gets past its first test.
void TFLateJobs::FollowRows()
{
    for (TLateList list : {LatePickupList, LateDeliveryList, LateDriverList})
        if (ModelOf(list)->Update())
            GridOf(list)->viewport()->update();
    FollowPanel(LatePickupList);
    FollowPanel(LateDeliveryList);
}

void TFLateJobs::RefreshLateLists()
{
    UpdateListCount(LatePickupList);
    UpdateListCount(LateDeliveryList);
}

// A complete scan and refresh at once, for option changes. If it replaces a timed scan, the call
// to TellTimer also completes that cycle; without it the timer would wait for a scan that no
// longer exists.
void TFLateJobs::RunCycle()
{
    m_sliceTimer->stop();
    m_scanRowsDone = false;
    ++scans;
    ScanLateJobs();  // drops a scan in slices under way
    RefreshLateLists();
    TellTimer();
}

// Started by the timer object. It returns before any row is tested, and done is kept until the
// lists have been refreshed. The two late lists go on showing the last scan meanwhile.
void TFLateJobs::TimedCycle(std::function<void()> done)
{
    m_timedDone = std::move(done);
    m_scanRowsDone = false;
    engine.BeginScan(ScanSettings());  // the rows from the next turn on
    m_sliceTimer->start();
}

void TFLateJobs::ScanSlice()
{
    // FinishTimedCycle calls this directly, possibly with the timer still pending; stopping it
    // prevents an extra slice later.
    m_sliceTimer->stop();
    if (!engine.Scanning())
        return;
    ++scanSlices;
    // One call does either a slice of rows or the final swap. A scan whose rows take three slices
    // needs four turns: scanSlices rises by four and scans by one.
    if (!m_scanRowsDone) {
        // The rows in slices; the lists change in a turn of their own.
        m_scanRowsDone = engine.ScanSome(ScanSliceNs);
        m_sliceTimer->start();
        return;
    }
    m_scanRowsDone = false;
    engine.FinishScan();
    ++scans;
    RefreshLateLists();
    TellTimer();
}

// Ends a timed scan now. Setting the flag makes ScanSlice skip the row slices and go to
// FinishScan, which tests the remaining rows itself. Does nothing when no scan is under way.
void TFLateJobs::FinishTimedCycle()
{
    if (!engine.Scanning())
        return;
    m_scanRowsDone = true;
    ScanSlice();
}

void TFLateJobs::TellTimer()
{
    // The callback is taken out of the member before it is called, so it runs once, and a new
    // cycle it might start can store its own callback without losing it. A scan with no timed
    // cycle waiting finds it empty.
    if (m_timedDone)
        std::exchange(m_timedDone, nullptr)();
}

// ---------------------------------------------------------------------------
// Columns, orders and the driver panel

void TFLateJobs::FixColumns(TLateList list)
{
    const bool delivery = list == LateDeliveryList;
    TLateColumns &active = delivery ? activeDropcolumns : activePUcolumns;
    // The order counts: the active columns are rebuilt, the model is updated to them, and only
    // then are widths set by position. With the second of three columns switched off, the third
    // one's width goes to grid column 1.
    active = ActiveLateColumns(delivery ? Dropcolumns : PUcolumns);
    TLateListModel *model = delivery ? dropModel : puModel;
    model->Update();
    QTableView *grid = GridOf(list);
    for (size_t i = 0; i < active.size(); ++i)
        grid->setColumnWidth(int(i), active[i].width);
}

void TFLateJobs::FixPickupColumns()
{
    FixColumns(LatePickupList);
}

void TFLateJobs::FixDeliveryColumns()
{
    FixColumns(LateDeliveryList);
}

// Builds one entry for each column of the table, hidden ones included, in table order. ColumnClick
// relies on this: entry n of the menu stands for entry n of the table.
void TFLateJobs::ColumnsPopup(TLateList list)
{
    QMenu *menu = list == LateDeliveryList ? AvailableDropColumns : AvailablePUColumns;
    const TLateColumns &table = list == LateDeliveryList ? Dropcolumns : PUcolumns;
    menu->clear();
    for (const TLateColumn &c : table) {
        QAction *a = menu->addAction(c.caption);
        a->setCheckable(true);
        a->setChecked(c.enabled);
        connect(a, &QAction::triggered, this, [this, list] { ColumnClick(list); });
    }
}

void TFLateJobs::AvailableColumnsPopup()
{
    ColumnsPopup(LatePickupList);
}

void TFLateJobs::AvailableDropColumnsPopup()
{
    ColumnsPopup(LateDeliveryList);
}

// Reads all ticks back and not just the one clicked, matching menu and table by position. The loop
// stops at the shorter of the two, so columns without a menu entry keep their state.
void TFLateJobs::ColumnClick(TLateList list)
{
    QMenu *menu = list == LateDeliveryList ? AvailableDropColumns : AvailablePUColumns;
    TLateColumns &table = list == LateDeliveryList ? Dropcolumns : PUcolumns;
    const QList<QAction *> items = menu->actions();
    for (qsizetype n = 0; n < items.size() && size_t(n) < table.size(); ++n)
        table[size_t(n)].enabled = items[n]->isChecked();
    FixColumns(list);
    GridOf(list)->viewport()->update();
}

void TFLateJobs::PUColumnClick()
{
    ColumnClick(LatePickupList);
}

void TFLateJobs::DropColumnClick()
{
    ColumnClick(LateDeliveryList);
}

void TFLateJobs::CaptureWidths(TLateList list)
{
    const bool delivery = list == LateDeliveryList;
    const TLateColumns &active = delivery ? activeDropcolumns : activePUcolumns;
    TLateColumns &all = delivery ? Dropcolumns : PUcolumns;
    QTableView *grid = GridOf(list);
    // Columns are matched by id, because positions in the grid and in the full table differ as
    // soon as a column is hidden. Hidden columns keep the width they had when last captured.
    for (size_t n = 0; n < active.size(); ++n)
        for (TLateColumn &c : all)
            if (c.id == active[n].id) {
                c.width = grid->columnWidth(int(n));
                break;
            }
}

void TFLateJobs::LMDButton7Click()
{
    CaptureWidths(LatePickupList);
}

void TFLateJobs::LMDButton1Click()
{
    CaptureWidths(LateDeliveryList);
}

void TFLateJobs::ChangeSortOrder(TLateList list, int kind)
{
    // Works on the chosen list's order through pointers. The driver list's order is static in the
    // engine, so it outlives this window, while the other two start at 0 with each new one.
    int *k = &engine.PUSortKind, *r = &engine.PUSortReverse;
    if (list == LateDeliveryList) {
        k = &engine.DropSortKind;
        r = &engine.DropSortReverse;
    } else if (list == LateDriverList) {
        k = &TLateJobsEngine::DriverSortKind;
        r = &TLateJobsEngine::DriverSortReverse;
    }
    // Choosing the current kind again turns the order round; another kind starts unreversed. From
    // the default, kind 3 gives (3, 0), once more (3, 1), then (3, 0) again.
    if (kind == *k) {
        *r = 1 - *r;
    } else {
        *k = kind;
        *r = 0;
    }
    // Sorts the rows already in the list; no scan is needed for a new order.
    engine.SortList(list);
    if (list == LatePickupList)
        PUUpdateScreen();
    else if (list == LateDeliveryList)
        DELUpdateScreen();
    else {
        driverModel->Update();
        DriverJobs->viewport()->repaint();
    }
}

// Renews the title, which names the order, along with the count and rows. The title is not touched
// by a scan, so whoever changes the order has to come through here.
void TFLateJobs::PUUpdateScreen()
{
    Label2->setText(QStringLiteral("Late Pickups - by ") + GetSortType(engine.PUSortKind, engine.PUSortReverse));
    UpdateListCount(LatePickupList);
}

void TFLateJobs::DELUpdateScreen()
{
    Label3->setText(QStringLiteral("Late Deliveries - by ") + GetSortType(engine.DropSortKind, engine.DropSortReverse));
    UpdateListCount(LateDeliveryList);
}

void TFLateJobs::ShowDriver(int drno)
{
    // Remembered even when no details are found for the number, so FollowPanel does not try the
    // same unknown driver again after each scan.
    m_panelDriver = drno;
    const TdriverDetails *d = drno > 0 && DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    if (d) {
        DrNumber->setText(d->despno);
        DrName->setText(d->drname);
        DrStatus->setText(d->GetDriverNoNameDescription());
        DrMessage->setText(d->drLastMessage);
        engine.FillDriverJobs(drno);
    } else {
        DrNumber->clear();
        DrName->clear();
        DrStatus->clear();
        DrMessage->clear();
        // Driver 0 empties the job list, so no jobs of the previous driver stay under a cleared
        // panel.
        engine.FillDriverJobs(0);
    }
    driverModel->Update();
    DriverJobs->viewport()->update();
}

// ---------------------------------------------------------------------------
// Options

void TFLateJobs::filtertypeChange()
{
    const int index = filtertype->currentIndex();
    if (thread)
        thread->filtertype = index;  // before the amount, whose change scans at once
    if (index == 0) {
        units->setText(QStringLiteral("%"));
        // Lowering the maximum clamps a larger amount first: 500 minutes becomes 100 and is then
        // set to 80. In the other branch the limit is raised before the value is set.
        SpinEdit1->setMaximum(100);
        SpinEdit1->setValue(80);
    } else {
        units->setText(QStringLiteral("minutes"));
        SpinEdit1->setMaximum(525600);
        SpinEdit1->setValue(10);
    }
}

void TFLateJobs::SpinEdit1Change()
{
    if (thread)
        thread->amount = SpinEdit1->value();
    // The timer object's amount is written first, because ScanSettings prefers it to the spin box;
    // the other way round the scan would use the old amount.
    RunCycle();
}

// Only stores the value in the shared setting; no scan is started here.
void TFLateJobs::SpinEdit2Change()
{
    AdvancedMinutesOff = SpinEdit2->value();
}

// A picker without the property counts as set.
bool TFLateJobs::DateUnset(const QDateEdit *picker)
{
    return picker->property("unset").toBool();
}

void TFLateJobs::fromDateChange()
{
    // Picking a date ends the unset state. This must happen before the scan, since ScanSettings
    // passes 0 for a picker that is still marked unset.
    static_cast<TRangePicker *>(fromDate)->SetUnset(false);
    RunCycle();
}

void TFLateJobs::ToDateChange()
{
    static_cast<TRangePicker *>(ToDate)->SetUnset(false);
    RunCycle();
}

void TFLateJobs::dateClearbtnClick()
{
    for (QDateEdit *d : {fromDate, ToDate}) {
        // Without the block, setDate could emit dateChanged, whose handler would mark the picker
        // as set and scan for each picker in turn. Blocked, both are cleared first and a single
        // scan follows.
        const QSignalBlocker block(d);
        d->setDate(ToQDate(Now()));
        static_cast<TRangePicker *>(d)->SetUnset(true);
    }
    // During construction the window has not been shown yet, so the clearing done there starts no
    // scan.
    if (puModel && m_shownOnce)
        RunCycle();
}

void TFLateJobs::Button6Click()
{
    // The scan reads this same filter from the engine. The label is rewritten after the call; no
    // scan is started here.
    ScreenServices.ShowJobFilter(engine.jobfilter, true);
    currentFilter->setText(DescribeJobFilter(engine.jobfilter));
}

void TFLateJobs::modbtnsClick()
{
    lpmodbuttonpanel->setVisible(modbtns->isChecked());
    ldModButtonPanel->setVisible(modbtns->isChecked());
}

void TFLateJobs::DisplayHideOptionsClick()
{
    // Opens the panel when it is hidden or has no width, otherwise closes it.
    const int from = OptionsPanel->isVisible() ? OptionsPanel->width() : 0;
    const int target = from == 0 ? OptionsPanelWidth : 0;
    slideWidths.clear();
    OptionsPanel->show();
    int w = from;
    while (w != target) {
        // The clamping makes the width land exactly on the target, which the loop needs in order
        // to end. Opening to 265 gives 40, 80, 120, 160, 200, 240, 265; closing gives 225, 185 and
        // so on to 25, then 0.
        w = target > w ? std::min(target, w + 40) : std::max(target, w - 40);
        OptionsPanel->setFixedWidth(w);
        slideWidths << QString::number(w);
        // Paints at once: the event loop does not run during the slide, so an update() would show
        // only the last width.
        repaint();
    }
    OptionsPanel->setVisible(target > 0);
}

// Moves to the first blank row, counting one with only spaces as blank, and adds a row only when
// there is none. Repeated clicks on "Add" therefore do not pile up empty rows.
void TFLateJobs::CodeGridAdd(QTableWidget *grid)
{
    int row = -1;
    for (int r = 0; r < grid->rowCount() && row < 0; ++r)
        if (CellText(grid, r).trimmed().isEmpty())
            row = r;
    if (row < 0) {
        row = grid->rowCount();
        grid->setRowCount(row + 1);
        SetCellText(grid, row, QString());
    }
    grid->setCurrentCell(row, 0);
    grid->setFocus();
}

// Keeps at least one row, so the last one is blanked and not removed. With no current cell the
// first row goes. Afterwards the row above is selected: deleting row 2 selects row 1, deleting row
// 0 selects the new row 0.
void TFLateJobs::CodeGridDelete(QTableWidget *grid)
{
    if (grid->rowCount() <= 1) {
        if (grid->rowCount() == 0)
            grid->setRowCount(1);
        SetCellText(grid, 0, QString());
    } else {
        const int row = std::max(0, grid->currentRow());
        grid->removeRow(row);
        grid->setCurrentCell(row > 0 ? row - 1 : 0, 0);
    }
    grid->setFocus();
}

// Brings the codes into one form, trimmed and in capitals, when the grid is left. ScanSettings
// takes the cells as they stand, so a scan before that sees them as typed. Blank rows stay.
void TFLateJobs::CodeGridExit(QTableWidget *grid)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        SetCellText(grid, r, CellText(grid, r).trimmed().toUpper());
}

void TFLateJobs::AddBtnClick() { CodeGridAdd(ServCodes); }
void TFLateJobs::DelBtnClick() { CodeGridDelete(ServCodes); }
void TFLateJobs::addCBtnClick() { CodeGridAdd(custCodes); }
void TFLateJobs::delCBtnClick() { CodeGridDelete(custCodes); }
void TFLateJobs::ServCodesExit() { CodeGridExit(ServCodes); }
void TFLateJobs::custCodesExit() { CodeGridExit(custCodes); }

bool TFLateJobs::eventFilter(QObject *watched, QEvent *event)
{
    auto *grid = watched == ServCodes || watched == custCodes ? qobject_cast<QTableWidget *>(watched) : nullptr;
    if (grid) {
        // A cell editor is a child of the grid, so moving into one is not leaving. If nothing in
        // the program has the focus, that does count as leaving.
        if (event->type() == QEvent::FocusOut) {
            // Leaving the grid (not into its own cell editor).
            QWidget *to = QApplication::focusWidget();
            if (!to || !grid->isAncestorOf(to))
                CodeGridExit(grid);
        } else if (event->type() == QEvent::KeyPress && watched == ServCodes) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The down key on the last service code row adds a blank row and moves to it.
            // Returning true keeps the grid from handling the key as well. A grid without rows
            // also qualifies, since both sides are then -1.
            if (key->key() == Qt::Key_Down && grid->currentRow() == grid->rowCount() - 1) {
                grid->setRowCount(grid->rowCount() + 1);
                SetCellText(grid, grid->rowCount() - 1, QString());
                grid->setCurrentCell(grid->rowCount() - 1, 0);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Entry

void ShowLateJobs()
{
    // A new window is made when there is none or the last one was closed; it has no parent and
    // deletes itself on close. One that exists is brought to the front, or shown again if hidden,
    // and keeps its state.
    if (!g_lateJobsWindow) {
        g_lateJobsWindow = new TFLateJobs(nullptr);
        g_lateJobsWindow->show();
        return;
    }
    if (g_lateJobsWindow->isVisible()) {
        BringToFront(g_lateJobsWindow);
    } else {
        g_lateJobsWindow->show();
    }
}

void RegisterLateJobsScreen()
{
    // Lets other screens open the window through ScreenServices without depending on this class;
    // until this has run, the hook is not set from here.
    ScreenServices.onShowLateJobs = ShowLateJobs;
}

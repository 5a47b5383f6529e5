/*
 * Builds the main window from a layout the server sends and passes user actions and server events
 * on to the frames in it. Showing the window queues FormShow, which registers the pushed lists,
 * loads the layout, restores the saved sizes, runs the frames' create hooks and then starts the
 * list modules. A frame is reached through its entry in registerList, a set of optional hooks;
 * operations such as ShowJob and SelectDriver walk that list and call the hook where one is set.
 * Hooks and requests can pump events, so loops read the list's size afresh and m_closed is tested
 * again after waits. FormClose closes the floating windows, saves the sizes, runs the destroy
 * hooks and stops the modules, in that order.
 */
#include "shell/TFQivDespatch.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/TAttemptReconnection.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/DriverJobs.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/Colour.h"
#include "platform/DownloadProgress.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "shell/AlignLayout.h"
#include "shell/FrameKeyFeed.h"
#include "shell/FrameRegister.h"
#include "shell/Heartbeat.h"
#include "shell/TFLaunch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

// The destructor clears this when it still points at the window being destroyed, so code that can
// outlive the window, such as a floating window's destructor, tests it for null first.
TFQivDespatch *FQivDespatch = nullptr;
QWidget *HeadingMenuFrame = nullptr;

// AddFrame applies this after the layout's own geometry, so a height given for the heading in the
// layout has no effect: the clock preference alone decides between 84 and 35.
int HeadingMenuHeight()
{
    return PrefShowClock ? 84 : 35;
}
const char *const LayoutLoadFailedText = "The screen layout could not be loaded from the server.";
// Heartbeats handed to the thread pool and not yet finished. It is static and atomic because a
// worker lowers it at its end, when the window may already be gone.
std::atomic<int> TFQivDespatch::RunningBeats{0};
// Read by the heartbeat's worker threads as well as the window, hence atomic. Once it is true,
// closeEvent skips FormClose, floating windows do not save their places and heartbeat results are
// dropped.
std::atomic<bool> TFQivDespatch::Stopping{false};

namespace {

bool NodeIs(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Reads back the alignment that Align stored on the widget as a property. The code that saves and
// restores sizes uses it to tell which dimension matters.
int AlignOf(const QWidget *w)
{
    return w ? w->property("layoutAlign").toInt() : alNone;
}

// Applies one attribute at a time and takes the other value from the widget, so an attribute left
// out keeps what the widget had. A widget of 100 by 30 with only width 250 becomes 250 by 30.
void ApplyGeometry(QWidget *w, const pugi::xml_node &n)
{
    if (HasAttr(n, "width"))
        w->resize(GetAttrInt(n, "width"), w->height());
    if (HasAttr(n, "height"))
        w->resize(w->width(), GetAttrInt(n, "height"));
    if (HasAttr(n, "left"))
        w->move(GetAttrInt(n, "left"), w->y());
    if (HasAttr(n, "top"))
        w->move(w->x(), GetAttrInt(n, "top"));
}

void ApplyColour(QWidget *w, const pugi::xml_node &n)
{
    if (!HasAttr(n, "colour"))
        return;
    const QColor c = ColorToQColor(TColor(GetAttrInt(n, "colour")));
    if (!c.isValid())
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // A plain child widget lets its parent's background show through, so the palette colour would
    // not be seen without this.
    w->setAutoFillBackground(true);
}

// Stores the alignment twice: in the layout, which places the widget, and as a property, which
// AlignOf and RelayoutAll read later. Setting just one of them would make saved sizes and
// placement disagree.
void Align(QWidget *parent, QWidget *w, int align)
{
    w->setProperty("layoutAlign", align);
    AlignLayoutOf(parent)->setAlign(w, align);
}

// Lays out the parent before going down, since a child's size comes from its parent's layout. It
// enters only children that carry the alignment property, so other inner widgets of a frame are
// left alone.
void RelayoutAll(QWidget *w)
{
    if (auto *l = qobject_cast<TAlignLayout *>(w->layout()))
        l->relayout();
    for (QObject *c : w->children())
        if (auto *cw = qobject_cast<QWidget *>(c); cw && cw->property("layoutAlign").isValid())
            RelayoutAll(cw);
}

// Restores just the dimension the alignment leaves free: the height at the top or bottom, the
// width at the left or right. PanelNumber3 aligned left reads "PanelNumber3-width". Other
// alignments read nothing, and a missing value keeps the layout's size.
void RestoreOne(TRegistry &reg, QWidget *w)
{
    const int a = AlignOf(w);
    const QString name = w->objectName();
    if (a == alTop || a == alBottom) {
        if (auto v = reg.TryReadInteger(name + QStringLiteral("-height")))
            w->resize(w->width(), *v);
    } else if (a == alLeft || a == alRight) {
        if (auto v = reg.TryReadInteger(name + QStringLiteral("-width")))
            w->resize(*v, w->height());
    }
}

// Splitters and layout objects are children too; this test keeps them out of the walks that
// restore and correct sizes.
bool IsPanelOrFrame(const QObject *o)
{
    return qobject_cast<const TLayoutPanel *>(o) || !FrameElementOf(o).isEmpty();
}

// Restores all panels and frames of one level before going deeper, and goes deeper through panels
// only. The panel passed in is not restored itself; RestoreSizes does that separately.
void RestoreDescendants(TRegistry &reg, QWidget *panel)
{
    for (QObject *c : panel->children()) {
        auto *w = qobject_cast<QWidget *>(c);
        if (!w || !IsPanelOrFrame(w))
            continue;
        RestoreOne(reg, w);
    }
    for (QObject *c : panel->children())
        if (auto *p = qobject_cast<TLayoutPanel *>(c))
            RestoreDescendants(reg, p);
}

// Brings a left edge below 0 back to 0 and makes both sides at least 50. A widget at x -20
// measuring 30 by 200 ends at x 0 and 50 by 200; y is not changed.
void FixOne(QWidget *w)
{
    if (w->x() < 0)
        w->move(0, w->y());
    w->resize(std::max(50, w->width()), std::max(50, w->height()));
}

// With the flag false, a panel is corrected but not entered, while a frame is entered with the
// flag true. From there on the panels and frames below are all entered.
void FixChildren(QWidget *parent, bool framesOnlyRecurse)
{
    for (QObject *c : parent->children()) {
        auto *w = qobject_cast<QWidget *>(c);
        if (!w || !IsPanelOrFrame(w))
            continue;
        FixOne(w);
        if (framesOnlyRecurse || !FrameElementOf(w).isEmpty())
            FixChildren(w, true);
    }
}

} // namespace

// ---------------------------------------------------------------------------

TLayoutPanel::TLayoutPanel(QWidget *parent)
    : QWidget(parent)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    setFont(f);
    // ApplyColour may give the panel another palette colour later; filling is on from the start so
    // that a panel without a colour attribute is painted as well.
    setAutoFillBackground(true);
    AlignLayoutOf(this);
}

void TLayoutPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!caption.isEmpty())
        p.drawText(rect(), Qt::AlignCenter, caption);
}

// ---------------------------------------------------------------------------

TFQivDespatch::TFQivDespatch(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Trevalo"));
    resize(886, 644);
    // The available area leaves out task bars. With 1920 by 1040 available from the origin, the
    // centre is 959, 519, the window's own centre is 442, 321, and the window goes to 517, 198.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    workArea = new QWidget(this);
    workArea->setObjectName(QStringLiteral("workArea"));
    AlignLayoutOf(workArea);
    setCentralWidget(workArea);

    // Not started here. FormShow sets the interval to 30 seconds and starts it; each timeout sends
    // a heartbeat from a worker thread.
    RepaintTimer = new QTimer(this);
    RepaintTimer->setInterval(2000);
    connect(RepaintTimer, &QTimer::timeout, this, &TFQivDespatch::RepaintTimerTimer);
    // Single shot, and started again by ShowJob: moving quickly through several jobs keeps putting
    // the check off, and one check runs 100 ms after the last.
    complianceCheckTimer = new QTimer(this);
    complianceCheckTimer->setInterval(100);
    complianceCheckTimer->setSingleShot(true);
    connect(complianceCheckTimer, &QTimer::timeout, this, &TFQivDespatch::ComplianceCheckTimerTimer);

    struct Shortcut { const char *text; QKeySequence keys; void (TFQivDespatch::*run)(); };
    const Shortcut shortcuts[] = {
        {"&Exit", QKeySequence(Qt::CTRL | Qt::Key_E), &TFQivDespatch::ExitApplication},
        {"View Map", QKeySequence(Qt::CTRL | Qt::Key_M), &TFQivDespatch::ToggleLiveMap},
        {"View Queries", QKeySequence(Qt::CTRL | Qt::Key_Q), &TFQivDespatch::OpenQueriesWindow},
        {"View driverlist", QKeySequence(Qt::CTRL | Qt::Key_D), &TFQivDespatch::OpenDriverListWindow},
    };
    for (const Shortcut &s : shortcuts) {
        auto *a = new QAction(QString::fromLatin1(s.text), this);
        a->setShortcut(s.keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, s.run);
        // An action on no menu has a working shortcut only once it is added to a widget.
        // OwnShortcut also searches this window's actions, so an action not added would be missed
        // there too.
        addAction(a);
    }
    // The older job details window: an action of its own, on no menu and
    // with no shortcut.
    auto *jobDetails = new QAction(QStringLiteral("&Job Details"), this);
    jobDetails->setObjectName(QStringLiteral("JobDetails1"));
    connect(jobDetails, &QAction::triggered, this, [] { ShellServices.ShowOldJobDetails(); });
    addAction(jobDetails);

    // Creation: the guards, the three non-owning lists and the start time.
    refreshingDrivers = false;
    HeadingMenuFrame = nullptr;
    WB = nullptr;
    panelList.clear();
    windowList.clear();
    frameList.clear();
    despatchStarted = Now();
    reconnecting = false;
    // Static, so it still holds true from an earlier window's exit. Left so, it would suppress
    // this window's heartbeat results and its closing steps.
    Stopping = false;
    // Installed on the application, so the filter sees the events of widgets in other windows as
    // well and has to sort them by window itself. The destructor removes it.
    qApp->installEventFilter(this);
    // A console that runs again (a new main window) shows its boxes.
    SetConsoleClosed(false);
    // Covers a quit that came neither from ExitApplication nor from the closing steps, so that
    // heartbeats still running drop their results.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { Stopping = true; });

    // These callbacks capture this window. The destructor sets each of them to null, so a callback
    // added here needs its line there, or it would be called on a destroyed window.
    ShellServices.onListReconnect = [this] { return listReconnect(); };
    ShellServices.onRefreshFrames = [this] { RefreshFrames(); };
    ShellServices.onRefreshDriverStatus = [this] { RefreshDriverStatus(); };
    ShellServices.onRefreshAvailableDrivers = [this](int n) { RefreshAvailableDrivers(n); };
    ShellServices.onAfterDriversHaveLoaded = [this] { AfterDriversHaveLoaded(); };
    ShellServices.onLastDriverCount = [this] { return lastDriverCount; };
    ShellServices.onCurrentCompliance = [this] { return currentCompliance; };
    ShellServices.onSelectDriver = [this](int drno) { SelectDriver(drno); };
    ShellServices.onSendMessageToDriver = [this](int drno) { SendMessageToDriver(this, drno); };
    // Gives 0, 0 and false when no job is selected, and also when the selected job has since left
    // the job list, because SelectedJob looks the row up anew.
    ShellServices.onSelectedJob = [this](int &book, int &bday) {
        const TListJob *job = SelectedJob();
        book = job ? int(job->book) : 0;
        bday = job ? int(job->bday) : 0;
        return job != nullptr;
    };
}

TFQivDespatch::~TFQivDespatch()
{
    qApp->removeEventFilter(this);
    ShellServices.onListReconnect = nullptr;
    ShellServices.onRefreshFrames = nullptr;
    ShellServices.onRefreshDriverStatus = nullptr;
    ShellServices.onRefreshAvailableDrivers = nullptr;
    ShellServices.onAfterDriversHaveLoaded = nullptr;
    ShellServices.onLastDriverCount = nullptr;
    ShellServices.onCurrentCompliance = nullptr;
    ShellServices.onSelectDriver = nullptr;
    ShellServices.onSendMessageToDriver = nullptr;
    ShellServices.onSelectedJob = nullptr;
    // Floating windows still open (a terminate request skips the closing
    // steps) go first: their frames may reach this window.
    const QList<QWidget *> windows = windowList;
    // Emptied before the windows are deleted: a floating window's destructor takes itself off
    // windowList, and the deletion must walk a list that does not change under it. The copy above
    // keeps the pointers.
    windowList.clear();
    qDeleteAll(windows);
    registerList.clear();
    // The heading is a child of its window, so the global pointer would dangle once this window's
    // children are deleted. A heading that sits in another window is left in place.
    if (HeadingMenuFrame && HeadingMenuFrame->window() == this)
        HeadingMenuFrame = nullptr;
    if (FQivDespatch == this)
        FQivDespatch = nullptr;
}

// Builds the path on each call, so it follows the suffix in force. Floating windows keep their
// places under a subkey of this one.
QString TFQivDespatch::UserKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix;
}

// Gives the module in use at the moment of the call. Callers test for null and do not keep the
// pointer: listReconnect sets all four to null while its dialog is open and then puts new ones in
// their place.
TDListComms *TFQivDespatch::Module(int module)
{
    switch (module) {
    case 1: return DListComms1;
    case 2: return DListComms2;
    case 3: return DListComms3;
    case 4: return DListComms4;
    default: return nullptr;
    }
}

// The selection is kept as two numbers, with 0 and 0 for none, and the row is looked up on each
// call. A stored row pointer could outlive its row when the list changes.
TListJob *TFQivDespatch::SelectedJob() const
{
    if (!JobListHandler || (selectedBook == 0 && selectedBday == 0))
        return nullptr;
    return JobListHandler->GetJob(selectedBook, selectedBday);
}

// Names the driver list that answers for next driver, previous driver and driver visibility. The
// functions receive the object as an argument and capture nothing. Of several driver lists in a
// layout, the one added last becomes the target.
void TFQivDespatch::SetDriverTarget(QObject *frame)
{
    selectDriverData = frame;
    visibleDriverData = frame;
    selectNextDriver = [](QObject *obj) { FrameCalls(obj).SelectNextDriver(); };
    selectPrevDriver = [](QObject *obj) { FrameCalls(obj).SelectPrevDriver(); };
    visibleDriver = [](QObject *obj, int drno) { return FrameCalls(obj).VisibleDriver(drno); };
}

// Afterwards DriverVisible answers true for every driver, and the next floating driver list opened
// becomes the target.
void TFQivDespatch::ClearDriverTarget()
{
    selectDriverData = nullptr;
    visibleDriverData = nullptr;
    selectNextDriver = nullptr;
    selectPrevDriver = nullptr;
    visibleDriver = nullptr;
}

// ---- Show ----------------------------------------------------------------

void TFQivDespatch::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Run from the event loop: the show waits on the server, and a close or
    // an exit asked for meanwhile must reach the loop that runs the program.
    if (!event->spontaneous() && showsRun == 0 && !m_showQueued) {
        // Set before the call is queued, so hiding and showing the window again before the event
        // loop turns does not queue FormShow twice.
        m_showQueued = true;
        QMetaObject::invokeMethod(this, &TFQivDespatch::FormShow, Qt::QueuedConnection);
    }
}

// Runs in FormShow and again in listReconnect, because new modules know no lists. In both places
// it comes before StartModules, so a module has its lists when it starts.
void TFQivDespatch::SubscribeStandardLists()
{
    if (DListComms1)
        DListComms1->RegisterList(QStringLiteral("joblist"), JobListPushHandler, true);
    if (DListComms2)
        DListComms2->RegisterList(QStringLiteral("complete"), CompletedListPushHandler, true);
    RegisterDriverLists(DListComms3, DListComms4);
}

void TFQivDespatch::StartModules()
{
    for (int m = 1; m <= 4; ++m)
        if (TDListComms *c = Module(m))
            c->StartComms();
}

void TFQivDespatch::FormShow()
{
    // The call was queued, so the window may have been closed between its show event and this
    // point.
    if (LoginFailed || m_closed)
        return;
    ++showsRun;
    currentCompliance.clear();
    hasCompliance = true;
    // The title as it was before the first run. Building from it keeps a later run from putting
    // the company name and the suffix on a title that already has them, as in "Company : Title
    // 64bit".
    if (m_designCaption.isEmpty())
        m_designCaption = windowTitle();
    QString caption = m_designCaption;
    if (!LoginCompanyName.isEmpty())
        caption = LoginCompanyName + QStringLiteral(" : ") + caption;
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
        caption += QStringLiteral(" 64bit");
    setWindowTitle(caption);
    // Stays -1 until RefreshAvailableDrivers stores a real count, which can itself be 0.
    lastDriverCount = -1;
    closing = false;

    if (JobListHandler)
        JobListHandler->AddJobListHandler(DriverJobListHandler, nullptr, true);
    ConnectJobListsToDrivers();
    MapKey.clear();
    SubscribeStandardLists();
    RepaintTimer->setInterval(30000);
    // The first heartbeat comes 30 seconds from now. The timer also keeps running when the layout
    // below fails to load.
    RepaintTimer->start();
    DeviceCompanyId = 0;
    registerList.clear();
    // Until this is set, RefreshAvailableDrivers and RefreshDriverStatus return at once. It is set
    // before the layout loads because that request pumps events, and refreshes can arrive during
    // it.
    registerListMade = true;

    layoutLoaded = LoadLayout();
    // The request pumps events: a window closed meanwhile starts nothing more.
    if (m_closed)
        return;
    if (!layoutLoaded) {
        ShowErrorMessage(QString::fromLatin1(LayoutLoadFailedText));
        return;
    }
    // Comes before the create hooks, so that a frame finds its saved size when its hook runs.
    RestoreSizes();
    // Walks backwards and tests the index again because a create hook may remove registers. With
    // five entries, if the hook at 4 leaves three, index 3 is skipped and the walk goes on at 2.
    for (int i = int(registerList.size()) - 1; i >= 0; --i) {
        if (i >= int(registerList.size()))
            continue;
        TCallbackRegister *r = registerList[size_t(i)].get();
        if (r->pCreate)
            r->pCreate(this, r->obj);
    }
    // The window and its panels take the theme in force as a switch gives it.
    if (!m_closed)
        FollowTheme(this);
    // Handles what the restored geometry and the hooks have queued before the window is maximised.
    // A close can be among those events, hence the test of m_closed after each such call.
    RunPendingEvents();
    if (maximisedPref && !m_closed)
        showMaximized();
    RunPendingEvents();
    if (!m_closed)
        StartModules();
}

// False without a connection, a reply or a "qiv" element in it; FormShow then shows a message and
// starts no modules. An empty "qiv" element counts as loaded and gives a window without frames.
bool TFQivDespatch::LoadLayout()
{
    if (!FQivP)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    FQivP->xml.document_element().append_child("xml").append_attribute("filename") = "despatch.xml";
    if (!FQivP->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 60))
        return false;
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xml"), FQivP->xml.document_element());
    if (!section)
        return false;
    pugi::xml_node root;
    for (pugi::xml_node n = FirstElement(section); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && NodeIs(n, "qiv")) {
            root = n;
            break;
        }
    if (!root)
        return false;
    // The reply document is reused by the next request: walk a copy.
    pugi::xml_document layout;
    layout.append_copy(root);
    ProcessNode(workArea, FirstElement(layout.document_element()));
    LoadCompanyImage();
    return true;
}

// Adds the elements of one level in document order, and AddPanel calls back here for what a panel
// holds. Names match in any case, and elements that are not known are passed over, as is "jobmap".
// A null node adds nothing.
void TFQivDespatch::ProcessNode(QWidget *parent, pugi::xml_node n)
{
    for (; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const QString name = QString::fromUtf8(n.name()).toLower();
        if (name == QLatin1String("options")) {
            ReadLayoutOptions(n);
        } else if (name == QLatin1String("panel")) {
            AddPanel(parent, n);
        } else if (name != QLatin1String("jobmap") && FindFrameElement(name)) {
            AddFrame(parent, n, name);
        }
    }
    // Runs at the end of each level, so events are handled while the outer panels are still being
    // built. Code reached from an event must cope with a partly built window.
    RunPendingEvents();
}

// Gives the splitter the alignment of the panel or frame it belongs to, so that it docks on the
// same side.
QWidget *TFQivDespatch::CreateASplitter(QWidget *parent, int align)
{
    auto *s = new TSplitter(parent, align);
    Align(parent, s, align);
    return s;
}

// Top and left panels get their splitter before them, bottom and right ones after, and other
// alignments get none. The order counts, as the layout receives the widgets in the order they are
// made.
QWidget *TFQivDespatch::AddPanel(QWidget *parent, const pugi::xml_node &n)
{
    const int align = GetAttrAlign(n);
    if (align == alTop || align == alLeft)
        CreateASplitter(parent, align);
    auto *panel = new TLayoutPanel(parent);
    ApplyGeometry(panel, n);
    panel->caption = GetAttrText(n, "caption");
    ApplyColour(panel, n);
    Align(parent, panel, align);
    if (pugi::xml_node first = FirstElement(n))
        ProcessNode(panel, first);
    if (align == alBottom || align == alRight)
        CreateASplitter(parent, align);
    // Appended after its contents, so inner panels have lower numbers: an outer panel holding two
    // others becomes PanelNumber2 after PanelNumber0 and PanelNumber1. Sizes are saved under these
    // names, so changing the order would give panels each other's saved sizes.
    panelList.append(panel);
    panel->setObjectName(QStringLiteral("PanelNumber%1").arg(panelList.size() - 1));
    return panel;
}

QString TFQivDespatch::NextFrameName(const QString &className)
{
    // The lowest number no open frame has: a floating window opened again
    // takes the name of the one closed before it, and with it the column
    // widths and size kept under that name.
    const QString base = className.startsWith(QLatin1Char('T')) ? className.mid(1) : className;
    // Names are compared in lower case because registry value names ignore case: two names that
    // differ only in case would share one saved size.
    QSet<QString> taken;
    for (const QWidget *f : std::as_const(frameList))
        if (f)
            taken.insert(f->objectName().toLower());
    for (QWidget *window : std::as_const(windowList))
        if (const auto *w = qobject_cast<TFLaunch *>(window); w && w->frame)
            taken.insert(w->frame->objectName().toLower());
    // With numbers 1 and 3 taken the result is 2. A floating window leaves windowList as it
    // closes, so its number is free at once, even though its frame is deleted later.
    int ordinal = 1;
    while (taken.contains((base + QString::number(ordinal)).toLower()))
        ++ordinal;
    return base + QString::number(ordinal);
}

QWidget *TFQivDespatch::AddFrame(QWidget *parent, const pugi::xml_node &n, const QString &element)
{
    const TFrameElement *e = FindFrameElement(element);
    if (!e)
        return nullptr;
    const QString kind = QString::fromLatin1(e->element);
    const bool heading = kind == QLatin1String("hheading");
    const bool sideFrame = kind == QLatin1String("location") || kind == QLatin1String("earnings");
    const int align = GetAttrAlign(n);
    // A location or earnings frame aligned right has its splitter before it, where other frames
    // aligned right have it after. The heading has none, as its height is fixed.
    const bool splitterBefore = !heading && (sideFrame ? (align == alTop || align == alLeft || align == alRight)
                                                       : (align == alTop || align == alLeft));
    const bool splitterAfter = !heading && (sideFrame ? align == alBottom : (align == alBottom || align == alRight));
    if (splitterBefore)
        CreateASplitter(parent, align);
    TFrameMade made = FrameRegistry.Make(kind, parent);
    QWidget *frame = made.frame;
    if (frame->parentWidget() != parent)
        frame->setParent(parent);
    // The name is also the key of the frame's saved size, so it has to be set before RestoreSizes
    // runs. It is chosen before the frame joins frameList, so the frame does not count as a holder
    // of the name.
    frame->setObjectName(NextFrameName(QString::fromLatin1(e->className)));
    ApplyGeometry(frame, n);
    if (e->readsColour)
        ApplyColour(frame, n);
    if (heading) {
        frame->resize(frame->width(), HeadingMenuHeight());
        HeadingMenuFrame = frame;
    }
    Align(parent, frame, align);
    // The frame's hooks pass through the mask that the element table holds for this element, so
    // the register may carry fewer hooks than the frame offers.
    auto reg = std::make_unique<TCallbackRegister>(MaskHooks(made.hooks, e->hooks));
    frameList.append(frame);
    registerList.push_back(std::move(reg));
    if (kind == QLatin1String("driverlist"))
        SetDriverTarget(frame);
    if (splitterAfter)
        CreateASplitter(parent, align);
    return frame;
}

// Without the key, everything keeps the layout's sizes. Otherwise a value that is missing leaves
// its own dimension or position as it was, so a partly written key does no harm to the rest.
void TFQivDespatch::RestoreSizes()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(UserKey(), true))
        return;
    const auto w = reg.TryReadInteger(QStringLiteral("width"));
    const auto h = reg.TryReadInteger(QStringLiteral("height"));
    const auto t = reg.TryReadInteger(QStringLiteral("top"));
    const auto l = reg.TryReadInteger(QStringLiteral("left"));
    resize(w.value_or(width()), h.value_or(height()));
    move(l.value_or(x()), t.value_or(y()));
    if (const auto m = reg.TryReadBool(QStringLiteral("maximized")))
        maximisedPref = *m;
    detailsWidth = reg.TryReadInteger(QStringLiteral("detailsWidth")).value_or(-1);
    detailsHeight = reg.TryReadInteger(QStringLiteral("detailsHeight")).value_or(-1);
    // Starts from the panels that do not lie in another panel and works down from there, so inner
    // panels are not walked twice.
    for (QWidget *p : panelList)
        if (!qobject_cast<TLayoutPanel *>(p->parentWidget()))
            RestoreDescendants(reg, p);
    // The walk above restores what lies inside the top panels, not those panels themselves. Going
    // backwards takes outer panels before the inner ones, which were numbered first.
    for (int i = int(panelList.size()) - 1; i >= 0; --i)
        if (AlignOf(panelList[i]) != alClient)
            RestoreOne(reg, panelList[i]);
    for (QWidget *f : frameList)
        RestoreOne(reg, f);
    reg.CloseKey();
    // The restored sizes are only wishes until the layouts run. One pass at the end moves the
    // neighbours and gives the remaining space to the client-aligned widgets.
    RelayoutAll(workArea);
}

// ---- Operations ----------------------------------------------------------

void TFQivDespatch::ShowJob(TListJob *row, bool forceRefresh, bool fromDocket)
{
    // Keeps the job's two numbers, not the row, since the row may be gone by the time something
    // asks for the selection.
    if (row) {
        selectedBook = row->book;
        selectedBday = row->bday;
    } else {
        selectedBook = selectedBday = 0;
    }
    // Local copies: a hook may select another job while it waits, and this round must go on with
    // the job it began with.
    const int book = selectedBook, bday = selectedBday;
    // A hook that throws ends the round for the remaining frames, but the compliance timer and the
    // signal below still follow.
    try {
        for (int i = int(registerList.size()) - 1; i >= 0; --i) {
            if (i >= int(registerList.size()))
                continue;
            TCallbackRegister *r = registerList[size_t(i)].get();
            if (!r->pShowJob)
                continue;
            // A hook may pump messages: find the row again for each frame.
            TListJob *current = row ? (JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr) : nullptr;
            // The job left the list during a hook's wait. The round stops here, because null
            // passed to the remaining frames would mean that no job is selected.
            if (row && !current)
                break;
            r->pShowJob(r->obj, current, forceRefresh, fromDocket);
        }
    } catch (...) {
    }
    // Puts the check off to 100 ms from now, also when one was already due.
    complianceCheckTimer->stop();
    complianceCheckTimer->start();
    emit PageJobChanged();
}

void TFQivDespatch::ShowJob(int jobno, int jobday, bool forceRefresh, bool fromDocket)
{
    (void)fromDocket;
    // A job in the list takes the full way and becomes the selection. For any other job, only
    // frames with a hook for job numbers are asked, and the selection stays as it was.
    if (TListJob *row = JobListHandler ? JobListHandler->GetJob(jobno, jobday) : nullptr) {
        ShowJob(row, forceRefresh, false);
        return;
    }
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pShowJobByNo)
            r->pShowJobByNo(r->obj, jobno, jobday, forceRefresh);
    }
}

void TFQivDespatch::SelectDriver(int drno)
{
    selectedDriver = drno;
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pSelectDriver)
            r->pSelectDriver(r->obj, drno);
    }
    // The driver details are not in registerList, so they are told separately, after the frames.
    if (driverDetailsSetDriver)
        driverDetailsSetDriver(drno);
}

void TFQivDespatch::SelectJob(int jobno, int jobday)
{
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pSelectJob)
            r->pSelectJob(r->obj, jobno, jobday);
    }
    // The job selected is the one the details show. A window showing a job
    // shows it, then selects its driver and its row: the driver's lists,
    // rebuilt on the way, show their own first job (or none), and a list
    // that selects the job's row leaves the details as they are.
    if (jobno > 0 && (selectedBook != jobno || selectedBday != jobday))
        ShowJob(jobno, jobday, false, false);
}

void TFQivDespatch::SendMessageToDriver(QWidget *parent, int drno)
{
    (void)parent;
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pMessageToDriver)
            r->pMessageToDriver(r->obj, drno, 0);
    }
}

// Without a driver list to ask, every driver counts as visible, so callers filter nothing out.
bool TFQivDespatch::DriverVisible(int drno)
{
    if (!visibleDriver || !visibleDriverData)
        return true;
    return visibleDriver(visibleDriverData, drno);
}

void TFQivDespatch::SetAllocatedDate(double date)
{
    // Today is passed as 0, another day as its date. The whole part is the day: 45000.75 compared
    // with a present time of 45000.30 gives 45000 on both sides, so 0 is passed.
    if (JobListHandler)
        JobListHandler->ResetDriverCounters(std::floor(date) == std::floor(Now()) ? 0 : date);
    currentAllocatedDate = date;
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pAllocateDateChange)
            r->pAllocateDateChange(r->obj, date);
    }
}

void TFQivDespatch::RefreshAvailableDrivers(int nvisible)
{
    // A hook can lead back here. The inner call is dropped, since the round in progress would
    // otherwise start over inside itself.
    if (refreshingDrivers || !registerListMade)
        return;
    refreshingDrivers = true;
    for (size_t i = 0; i < registerList.size(); ++i) {
        // Copy the hook: a hook may remove its own register.
        TCallbackRegister *r = registerList[i].get();
        const auto hook = r->pDrivAvailableRefresh;
        QObject *obj = r->obj;
        if (hook)
            hook(obj, nvisible);
    }
    // Stored after the hooks, so a frame that asks for the last count during the round still gets
    // the previous one and can compare the two.
    lastDriverCount = nvisible;
    refreshingDrivers = false;
}

void TFQivDespatch::RefreshDriverStatus()
{
    if (!registerListMade)
        return;
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pDriverStatusRefresh)
            r->pDriverStatusRefresh(r->obj);
    }
}

void TFQivDespatch::RefreshFrames()
{
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pRefresh)
            r->pRefresh(r->obj);
    }
}

void TFQivDespatch::ComplianceCheckTimerTimer()
{
    complianceCheckTimer->stop();
    // While a request or the job list is busy, the check is tried again every 100 ms instead of
    // being dropped.
    if ((FQivP && FQivP->busy) || (JobListHandler && JobListHandler->busy)) {
        complianceCheckTimer->start();
        return;
    }
    if (PrefDisableCompliance)
        return;
    if (TListJob *job = SelectedJob(); job && !job->compliance.isEmpty())
        CheckCompliant(nullptr);
}

// Gives the driver lists the codes a job requires. A null argument means the selected job's codes,
// and without a selected job nothing changes. The lock is held until the driver lists have been
// updated.
void TFQivDespatch::CheckCompliant(const QList<int> *required)
{
    if (PrefDisableCompliance)
        return;
    QMutexLocker lock(&GlobalsLock);
    try {
        QList<int> fromJob;
        if (!required) {
            if (TListJob *job = SelectedJob()) {
                // A copy, so the codes stay valid even if the job's row goes while the driver
                // lists update.
                fromJob = job->compliance;
                required = &fromJob;
            }
        }
        if (!required)
            return;
        // Compares without regard to order: 3, 7 equals 7, 3 and stops here, while 3, 8 goes on.
        // This spares the driver lists a rebuild when the next job has the same requirements.
        if (hasCompliance && required->size() == currentCompliance.size()) {
            bool same = true;
            for (int code : *required)
                if (!currentCompliance.contains(code)) {
                    same = false;
                    break;
                }
            if (same)
                return;
        }
        currentCompliance = *required;
        hasCompliance = true;
        // Goes through the registers, not frameList, because a driver list in a floating window is
        // in the former alone.
        for (size_t i = 0; i < registerList.size(); ++i) {
            QObject *obj = registerList[i]->obj;
            if (FrameElementOf(obj) == QLatin1String("driverlist"))
                FrameCalls(obj).updateCompliant(currentCompliance);
        }
    } catch (...) {
    }
}

void TFQivDespatch::AfterDriversHaveLoaded()
{
    // The driver lists show the loaded drivers now, not when their waiting
    // rebuild comes round: which drivers they show decides which driver
    // messages are taken (a report of a driver without a row is dropped, and
    // the subscription below replays them all at once) and which cars count
    // as clear.
    QList<QPointer<QObject>> driverLists;
    for (QWidget *f : frameList)
        if (FrameElementOf(f) == QLatin1String("driverlist"))
            driverLists << f;
    // When the target is a driver list in a floating window, it is not in frameList and has to be
    // added here.
    if (visibleDriverData && !driverLists.contains(visibleDriverData))
        driverLists << visibleDriverData;
    // The pointers are guarded because refreshing one list may destroy another before its turn
    // comes.
    for (const QPointer<QObject> &f : driverLists)
        if (f)
            FrameCalls(f).RunWaitingRefresh();
    // Once per module-1 instance: a later "mydrvs" reload does not subscribe
    // them twice; a rebuilt module after a reconnection gets them again.
    if (DListComms1 && m_drmsgOn != DListComms1) {
        // Noted before registering, so a call that comes back in here meanwhile does not register
        // the lists a second time.
        m_drmsgOn = DListComms1;
        if (driverMessageListHandler)
            DListComms1->RegisterList(QStringLiteral("drmsg"), driverMessageListHandler,
                                      PrefManagedDriverMessages || PrefShowAllDriverMessages);
        // The query list is registered only when the layout holds a queries frame; a floating
        // queries window does not count here.
        bool queriesFrame = false;
        for (QWidget *f : frameList)
            queriesFrame = queriesFrame || FrameElementOf(f) == QLatin1String("queries");
        if (queriesFrame && queryListHandler)
            DListComms1->RegisterList(QStringLiteral("query"), queryListHandler, true);
    }
    // Comes after the rebuild and the subscriptions, so the clear cars are worked out from the
    // rows now shown and from messages already taken in.
    for (QWidget *f : frameList)
        if (FrameElementOf(f) == QLatin1String("driverlist"))
            FrameCalls(f).RefigureClear();
}

// The driver details window counts as part of the main screen here; IsOnMainDespatchScreen accepts
// this window alone.
bool TFQivDespatch::IsOnMainScreen(QWidget *control) const
{
    if (!control)
        return false;
    QWidget *top = control->window();
    return top == this || (driverDetailsWindow && top == driverDetailsWindow());
}

bool TFQivDespatch::IsOnMainDespatchScreen(QWidget *control) const
{
    return control && control->window() == this;
}

// More than 100 pixels must show both ways on one monitor; parts on two monitors are not added up.
// On a monitor 1920 wide starting at 0, a window 400 wide at left 1800 shows 120 and passes, while
// at 1820 it shows 100 and fails.
bool TFQivDespatch::checkWindowVisibility(const QRect &bounds, const QList<QRect> &monitors)
{
    for (const QRect &m : monitors) {
        const QRect o = m.intersected(bounds);
        if (o.width() > 100 && o.height() > 100)
            return true;
    }
    return false;
}

bool TFQivDespatch::checkWindowVisibility(const QRect &bounds)
{
    QList<QRect> monitors;
    for (const QScreen *s : QGuiApplication::screens())
        monitors.append(s->geometry());
    return checkWindowVisibility(bounds, monitors);
}

// The corrected sizes need a layout pass afterwards, since neighbours would otherwise overlap or
// leave gaps.
void TFQivDespatch::FixWindows()
{
    FixChildren(workArea, false);
    RelayoutAll(workArea);
}

// ---- Pushed lists --------------------------------------------------------

void TFQivDespatch::SubscribeList(int module, const QString &listname, TListCommsHandler handler, bool refresh)
{
    // Keeps one entry for a module and list name: subscribing again replaces the handler.
    UnsubscribeList(module, listname);
    // Recorded even when the module is absent, as during a reconnection; listReconnect registers
    // the recorded lists on the new modules.
    frameLists.append(TSubscription{module, listname, handler, refresh});
    if (TDListComms *c = Module(module))
        c->RegisterList(listname, handler, refresh);
}

// A pair that was never subscribed is ignored, which lets SubscribeList call this without a test.
void TFQivDespatch::UnsubscribeList(int module, const QString &listname)
{
    for (qsizetype i = 0; i < frameLists.size(); ++i) {
        if (frameLists[i].module == module && frameLists[i].name == listname) {
            frameLists.removeAt(i);
            if (TDListComms *c = Module(module))
                c->UnregisterList(listname);
            return;
        }
    }
}

bool TFQivDespatch::listReconnect()
{
    // Several modules can report the same loss. The first report opens the dialog and the others
    // return false while it is open.
    if (reconnecting)
        return false;
    reconnecting = true;
    // The new modules go on with the old ones' reconnection pauses: a link
    // that keeps failing waits longer each time, across this dialog too.
    std::shared_ptr<ReconnectBackoff> carried[4];
    for (int m = 1; m <= 4; ++m) {
        // A reference to the global pointer itself, so setting it to null below takes effect at
        // once and Module no longer gives out the module that is being finished.
        TDListComms *&ref = m == 1 ? DListComms1 : m == 2 ? DListComms2 : m == 3 ? DListComms3 : DListComms4;
        TDListComms *old = ref;
        ref = nullptr;
        try {
            if (old) {
                // Taken before the module is finished and shared with its successor, so the length
                // of the pause survives the change.
                carried[m - 1] = old->ReconnectPause();
                old->FinishComms();
                // The report of the loss may come from this module's own timer.
                old->deleteLater();
            }
        } catch (...) {
        }
    }
    int result = QDialog::Rejected;
    {
        TAttemptReconnection dialog(this);
        result = dialog.exec();
    }
    if (result != QDialog::Accepted) {
        // The user gave up: the program quits the way ExitApplication does. The modules stay null,
        // which is why code elsewhere tests them.
        Stopping = true;
        TFQivP::EndWaitingRequests();
        SetConsoleClosed(true);
        QCoreApplication::quit();
        reconnecting = false;
        return false;
    }
    DListComms1 = new TDListComms;
    DListComms2 = new TDListComms;
    DListComms3 = new TDListComms;
    DListComms4 = new TDListComms;
    DListComms1->AdoptReconnectPause(carried[0]);
    DListComms2->AdoptReconnectPause(carried[1]);
    DListComms3->AdoptReconnectPause(carried[2]);
    DListComms4->AdoptReconnectPause(carried[3]);
    RunPendingEvents();
    // The same order as in FormShow: lists first, then the start. The driver message and query
    // lists are not registered here; AfterDriversHaveLoaded sees a different module 1 and
    // registers them again.
    SubscribeStandardLists();
    for (const TSubscription &s : frameLists)
        if (TDListComms *c = Module(s.module))
            c->RegisterList(s.name, s.handler, s.refresh);
    StartModules();
    reconnecting = false;
    return true;
}

// ---- Floating windows and shortcuts --------------------------------------

TFLaunch *TFQivDespatch::OpenFloatingWindow(int kind, bool processKeys)
{
    const TFloatingKind *k = FindFloatingKind(kind);
    // Without a parent it is a window of its own. It frees itself on closing, and this window's
    // destructor deletes those still open.
    auto *w = new TFLaunch(nullptr);
    w->kind = kind;
    w->processKeys = processKeys;
    const QString element = k ? QString::fromLatin1(k->element) : QString();
    // A kind that is unknown or has no element still gets a frame, the plain one, and an unknown
    // kind gets no hooks.
    TFrameMade made = FrameRegistry.Make(element.isEmpty() ? QStringLiteral("frame") : element, w);
    if (const TFrameElement *e = FindFrameElement(element))
        made.frame->setObjectName(NextFrameName(QString::fromLatin1(e->className)));
    w->SetFrame(made.frame);
    auto reg = std::make_unique<TCallbackRegister>(MaskHooks(made.hooks, k ? k->hooks : 0u));
    // Moving the owning pointer into registerList does not move the register, so this plain
    // pointer stays valid until the entry is removed. The window finds its own entry by it when it
    // closes.
    w->callback = reg.get();
    registerList.push_back(std::move(reg));
    windowList.append(w);
    // A floating driver list becomes the target only when there is none, so the one in the layout
    // keeps that part.
    if (kind == 4 && !selectDriverData)
        SetDriverTarget(made.frame);
    // Last, because the show event runs the create hook and reads the saved place, and both need
    // the kind, the frame and the register set above.
    w->show();
    return w;
}

// Opened with key handling on, so keys typed in the window reach its frame. The floating driver
// list is opened without it.
void TFQivDespatch::OpenQueriesWindow()
{
    OpenFloatingWindow(6, true);
}

void TFQivDespatch::OpenDriverListWindow()
{
    OpenFloatingWindow(4, false);
}

void TFQivDespatch::ToggleLiveMap()
{
    if (!Mapping)
        return;
    if (onToggleLiveMap)
        onToggleLiveMap();
}

void TFQivDespatch::ExitApplication()
{
    // Set before the quit: the windows close on the way out, and this makes them skip saving and
    // the closing steps.
    Stopping = true;
    // A request the console waits for (a download, a text request of any
    // time-out) would hold the quit up until it ended: it ends now, and what
    // its window then says of it is not shown.
    TFQivP::EndWaitingRequests();
    SetConsoleClosed(true);
    QCoreApplication::quit();
}

// ---- Keys ----------------------------------------------------------------

bool TFQivDespatch::KeyDown(const QKeyEvent &key)
{
    // Taken here so that it goes no further; on Windows, F10 would otherwise move the focus to the
    // menu.
    if (key.key() == Qt::Key_F10)
        return true;
    if (key.key() == Qt::Key_Left && FocusUnallocated) {
        FocusUnallocated(unallocatedData);
        return true;
    }
    if (key.key() == Qt::Key_Right && FocusAllocated) {
        FocusAllocated(allocatedData);
        return true;
    }
    // The frames are offered the key's code first and then, if none took it, its character through
    // KeyPress. The first frame that takes either one ends the search, so the order of
    // registerList decides.
    quint16 code = WindowsKeyCode(key.key());
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (!r->pKeypress)
            continue;
        // A null character marks this as the code round; KeyPress passes the character with code
        // 0.
        QChar ch(0);
        if (r->pKeypress(r->obj, ch, code, key.modifiers()))
            return true;
    }
    // The typed character follows, as a key press.
    QChar ch;
    return FrameCharacter(key, ch) && KeyPress(ch);
}

bool TFQivDespatch::KeyPress(QChar ch)
{
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (!r->pKeypress)
            continue;
        quint16 code = 0;
        if (r->pKeypress(r->obj, ch, code, Qt::NoModifier))
            return true;
    }
    return false;
}

// Matches the exact combination with its modifiers, so Ctrl+Shift+E does not count as Ctrl+E.
// Disabled actions are passed over.
QAction *TFQivDespatch::OwnShortcut(const QKeyEvent *key) const
{
    const QKeySequence pressed(key->keyCombination());
    const QList<QAction *> own = actions();
    const auto found = std::find_if(own.begin(), own.end(), [&](const QAction *a) {
        return a->isEnabled() && a->shortcuts().contains(pressed);
    });
    return found == own.end() ? nullptr : *found;
}

bool TFQivDespatch::eventFilter(QObject *watched, QEvent *event)
{
    // The window's shortcuts work from every box of the window: a box asks
    // first whether it takes a key as its own (a line edit takes Ctrl+E as
    // "end of line" and Ctrl+D as "delete" under the X11 key scheme), and
    // for the window's own keys the answer here is no, before the box's. The
    // box keeps every other key (typing, copy, paste, undo).
    if (event->type() == QEvent::ShortcutOverride && !closing) {
        m_keys.Feed(watched, event, {});  // a key press on its way in
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && IsOwnShortcut(static_cast<QKeyEvent *>(event))) {
            // Ignoring the event tells Qt that the box does not want the key, and returning true
            // keeps the box from claiming it, so the window's shortcut fires.
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // Once closing is set, the frames are being taken down and keys no longer reach their hooks.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || closing)
        return QMainWindow::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // The Downloading window may have the focus while a reply runs (the
    // despatcher clicked it): the window's shortcuts work from it too.
    if (w && event->type() == QEvent::KeyPress && IsDownloadWindow(w->window())) {
        if (QAction *a = OwnShortcut(static_cast<QKeyEvent *>(event))) {
            // Triggered by hand, because a shortcut with window context does not fire while
            // another window has the focus.
            a->trigger();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // The window acts on a key's press, once.
    const bool took = m_keys.Feed(watched, event, [this, w](TFrameKeyFeed::TKeyStep step, const QKeyEvent &key) {
        if (step != TFrameKeyFeed::TKeyStep::Press)
            return false;
        // The browser may hand its focus to a proxy or an inner widget, so all three cases count
        // as the browser. It keeps its keys except Left and Right, which still move between the
        // job lists.
        const bool browser = WB && (w == WB || w == WB->focusProxy() || WB->isAncestorOf(w));
        if (browser && key.key() != Qt::Key_Left && key.key() != Qt::Key_Right)
            return false;
        return KeyDown(key);
    });
    return took || QMainWindow::eventFilter(watched, event);
}

void TFQivDespatch::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pFormMoved)
            r->pFormMoved(r->obj);
    }
}

// ---- Heartbeat -----------------------------------------------------------

void TFQivDespatch::RepaintTimerTimer()
{
    // Looked up again at each beat until an address is found, then kept.
    if (WorkstationIP.isEmpty())
        WorkstationIP = FindWorkstationIP();
    // Everything the worker needs is copied here on the window's own thread, so the worker reads
    // none of these globals itself.
    THeartbeatInputs in;
    in.user = OperatorName;
    in.session = FQivP ? FQivP->authid : QString();
    in.ip = WorkstationIP;
    in.server = ServerAddress;
    in.port = QivPPort.trimmed().toInt();
    in.ipVersion = ServerIPVersion;
    QPointer<TFQivDespatch> self(this);
    // Raised before the task starts, so a task still waiting in the pool is counted too.
    ++RunningBeats;
    QThreadPool::globalInstance()->start([in, self] {
        const auto result = RunHeartbeat(in, &Stopping);
        if (result && !Stopping) {
            const THeartbeatResult r = *result;
            // Posted to the application object, which outlives the window, and not to the window
            // itself. The guarded pointer is then tested on the main thread, where the window is
            // destroyed, so it cannot vanish between test and call.
            QMetaObject::invokeMethod(qApp, [self, r] {
                if (self)
                    self->ApplyHeartbeat(r.serverTime, r.newMail);
            }, Qt::QueuedConnection);
        }
        --RunningBeats;
    });
}

// Takes in a heartbeat's result on the main thread. The mail count is used only while there is a
// heading to show it.
void TFQivDespatch::ApplyHeartbeat(double serverTime, int newMail)
{
    if (HeadingMenuFrame) {
        lastUnreadMail = newMail;
        if (onUnreadMail)
            onUnreadMail(newMail);
    }
    // A time of 0 means that none was received, and the old offset stays. Server time 45000.50
    // against a local 45000.25 gives an offset of 0.25, a quarter of a day.
    if (serverTime != 0)
        ServerClockOffset = serverTime - Now();
}

// ---- Close ---------------------------------------------------------------

void TFQivDespatch::closeEvent(QCloseEvent *event)
{
    // The program's loop ends only once every wait inside it has returned: a
    // request the console waits for (a link pumps the events of its wait), a
    // download or a text request of any time-out, ends at once, so that the
    // program ends with its window, not with the reply.
    TFQivP::EndWaitingRequests();
    // An exit request (Ctrl+E, the reconnect dialog's close) also closes the
    // windows on its way out: those paths skip the closing steps.
    if (!m_closed && showsRun > 0 && !Stopping)
        FormClose();
    // Also set when the closing steps were skipped, so a FormShow still waiting for its layout
    // returns without starting anything.
    m_closed = true;
    QMainWindow::closeEvent(event);
    // The program ends with its main window: every other window (a builder
    // or map left minimised, a floating list) closes first.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    // The requests ended above return once this returns, and their windows
    // go on to say what came of them: nothing is shown from now on.
    SetConsoleClosed(true);
    // Quit only the program's own loop: a quit asked for outside it would
    // stop every event loop run after it.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void TFQivDespatch::FormClose()
{
    // Set first, because closing the windows below can pump events and a second close must not run
    // these steps again.
    m_closed = true;
    RepaintTimer->stop();
    complianceCheckTimer->stop();
    // A floating window removes itself from the list as it closes, so the loop takes the first one
    // each time instead of walking the list. Their places are saved here, which requires Stopping
    // to be still false.
    while (!windowList.isEmpty()) {
        QWidget *w = windowList.first();
        w->close();
        windowList.removeAll(w);  // a window that did not remove itself
    }
    // The driver details window leaves its size for the state written below.
    if (driverDetailsWindow)
        if (QWidget *details = driverDetailsWindow())
            details->close();
    closing = true;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(UserKey(), true)) {
        // A maximised window saves its normal size, so leaving the maximised state after the next
        // start gives back the earlier size and not the whole screen.
        const QRect g = isMaximized() ? normalGeometry() : geometry();
        reg.WriteInteger(QStringLiteral("width"), g.width());
        reg.WriteInteger(QStringLiteral("height"), g.height());
        reg.WriteInteger(QStringLiteral("top"), g.y());
        reg.WriteInteger(QStringLiteral("left"), g.x());
        reg.WriteBool(QStringLiteral("maximized"), isMaximized());
        reg.WriteInteger(QStringLiteral("detailsWidth"), detailsWidth);
        reg.WriteInteger(QStringLiteral("detailsHeight"), detailsHeight);
        for (QWidget *p : panelList) {
            const QString n = p->objectName();
            reg.WriteInteger(n + QStringLiteral("-width"), p->width());
            reg.WriteInteger(n + QStringLiteral("-height"), p->height());
            reg.WriteInteger(n + QStringLiteral("-left"), p->x());
            reg.WriteInteger(n + QStringLiteral("-top"), p->y());
        }
        for (QWidget *f : frameList) {
            const int a = AlignOf(f);
            // A client-aligned frame takes whatever space is left, so it has no size of its own to
            // keep.
            if (a == alClient)
                continue;
            reg.WriteInteger(f->objectName() + QStringLiteral("-height"), f->height());
            if (a == alLeft || a == alRight)
                reg.WriteInteger(f->objectName() + QStringLiteral("-width"), f->width());
        }
        reg.CloseKey();
    }
    // The destroy hooks run while the server connection and the list modules are still up; both
    // end just below.
    for (size_t i = 0; i < registerList.size(); ++i) {
        TCallbackRegister *r = registerList[i].get();
        if (r->pDestroy)
            r->pDestroy(r->obj);
    }
    if (FQivP)
        FQivP->Disconnect();
    // Set only now that the places and sizes are written, and before the modules finish, so that
    // heartbeats still running drop their results.
    Stopping = true;
    for (int m = 1; m <= 4; ++m)
        if (TDListComms *c = Module(m))
            c->FinishComms();
    // These lists do not own their widgets: panels and frames are children of the window and are
    // deleted with it.
    panelList.clear();
    windowList.clear();
    // The registers leave the list, and go with the window: a frame's hook
    // may be waiting (its request) and return into itself and what it holds.
    for (auto &r : registerList)
        closedRegisters.push_back(std::move(r));
    registerList.clear();
    frameList.clear();
}

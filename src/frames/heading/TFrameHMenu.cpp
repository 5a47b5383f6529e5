/*
 * Builds the heading strip of the main window: a row of command buttons, a row of job counters and
 * a clock panel, with the same commands repeated in popup menus. The constructor makes the widgets
 * and menus, HMenuCreate then fits them to preferences, permissions and theme, and HMenuRefresh
 * applies part of that again. Most commands travel as a caption to runCommand, which finds the
 * caption in one table and calls the screen registered for it. A timer of one second drives both
 * the clock and the job counts, which are summed from the totals per day that JobListHandler
 * keeps. Menu actions are stored in maps by caption, so a caption is a key as well as a text, and
 * changing one means changing it wherever it is looked up.
 */
#include "frames/heading/TFrameHMenu.h"
#include "core/ReplyJudgement.h"
#include "core/LayoutOptions.h"

#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/TurnSlice.h"
#include "core/UserPermissions.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/ProgramVersion.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/FrameRegister.h"
#include "shell/MediaPlayer.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

// When set, this takes the place of the file picker in MailImageClick. It is given the current
// sound path and returns the new one; an empty result leaves the sound as it was.
std::function<QString(const QString &)> TFrameHMenu::ChooseMailSound;

namespace {

const char *const PermanentsQuestion =
    "This option will generate permanents for the next business day\r"
    "Please make sure you are not busy when you select this option\r"
    "Are you sure you want to do this? If in doubt select NO.";
const char *const PermanentsDone =
    "Permenants have been generated and will be appearing\rin despatch shortely.";

// The label belongs to its parent, so Qt deletes it with the panel. The object name lets the label
// be found by name.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &at, int points = 8,
                  bool bold = false)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(at);
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// The picture of the mail notice: a small envelope.
QPixmap MailPicture()
{
    QPixmap p(24, 18);
    // A new QPixmap holds undefined pixels, so it is cleared before the envelope is drawn.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(40, 40, 40), 1.2));
    g.setBrush(QColor(255, 230, 120));
    g.drawRect(QRectF(1.5, 2.5, 21, 13));
    g.drawLine(QPointF(1.5, 2.5), QPointF(12, 10));
    g.drawLine(QPointF(22.5, 2.5), QPointF(12, 10));
    return p;
}

// Which window each command opens, for the box shown while it is missing.
struct TCommand {
    // The key that runCommand compares exactly, including an "&" or a bracketed shortcut. It must
    // stay the same as the caption given to the menu item in buildTools.
    const char *caption;
    // Becomes the start of the sentence "%1 opens here.", hence the capital and the article.
    const char *window;
    // Tested before run, so that a command whose screen has no handler yet leads to a message
    // instead of a call.
    std::function<bool()> registered;
    std::function<void()> run;
};

// The table is built once, on the first call. Its lambdas look at the services when they are
// called, so a handler registered after the table was built is still found.
const QList<TCommand> &Commands()
{
    static const QList<TCommand> commands = {
        {"Book Job", "The booking window", [] { return bool(ScreenServices.onBookNewJob); },
         [] {
             int book = 0;
             int bday = 0;
             ScreenServices.BookNewJob(book, bday);
         }},
        {"Channel Select", "The channel selection", [] { return bool(ScreenServices.onShowChannelSelect); },
         [] { ScreenServices.ShowChannelSelect(); }},
        {"Job Search", "The job search window", [] { return bool(ScreenServices.onSearchJobs); },
         [] { ScreenServices.SearchJobs(); }},
        {"Manifest Build", "The manifest builder", [] { return bool(ScreenServices.onShowManifestBuilder); },
         [] { ScreenServices.ShowManifestBuilder(); }},
        {"Manifest History", "The manifest history", [] { return bool(ScreenServices.onShowManifestHistory); },
         [] { ScreenServices.ShowManifestHistory(); }},
        {"Manifest Billing", "The manifest billing", [] { return bool(ScreenServices.onShowManifestBilling); },
         [] { ScreenServices.ShowManifestBilling(); }},
        {"Despatcher Check List", "The despatcher check list",
         [] { return bool(ShellServices.onShowDespatcherCheckList); },
         [] { ShellServices.ShowDespatcherCheckList(); }},
        {"Generate a specific permanent", "The permanent job generator",
         [] { return bool(ScreenServices.onShowGeneratePermanent); }, [] { ScreenServices.ShowGeneratePermanent(); }},
        {"Generate for a specific date", "The permanent jobs generator",
         [] { return bool(ScreenServices.onShowGeneratePermanents); },
         [] { ScreenServices.ShowGeneratePermanents(); }},
        {"Check Driver Times", "The completed job check", [] { return bool(ScreenServices.onShowCompletedCheck); },
         [] { ScreenServices.ShowCompletedCheck(); }},
        {"Driver Modifications", "The driver modifications window",
         [] { return bool(ScreenServices.onShowDriverMods); }, [] { ScreenServices.ShowDriverMods(); }},
        {"&Driver Hours", "The driver hours window", [] { return bool(ScreenServices.onShowDriverHours); },
         [] { ScreenServices.ShowDriverHours(); }},
        {"Driver Devices", "The device access window", [] { return bool(ScreenServices.onShowDeviceAccess); },
         [] { ScreenServices.ShowDeviceAccess(); }},
        {"Pricing Summary", "The pricing summary", [] { return bool(ScreenServices.onShowPricingSummary); },
         [] { ScreenServices.ShowPricingSummary(); }},
        {"Manually Upload Signatures", "The signature upload", [] { return bool(ScreenServices.onShowAddSignature); },
         [] { ScreenServices.ShowAddSignature(); }},
        {"Last Allocated Jobs", "The last allocated jobs window",
         [] { return bool(ScreenServices.onShowLastAllocated); }, [] { ScreenServices.ShowLastAllocated(); }},
        {"Driver Map (CTRL-M)", "The live map", [] { return bool(ScreenServices.onShowMapMain); },
         [] { ScreenServices.ShowMapMain(); }},
        {"Recommendation", "The recommendation window", [] { return bool(ScreenServices.onShowRecommendForm); },
         [] { ScreenServices.ShowRecommendForm(); }},
        {"Late Jobs", "The late jobs window", [] { return bool(ScreenServices.onShowLateJobs); },
         [] { ScreenServices.ShowLateJobs(); }},
        {"Geofence Report", "The geofence report", [] { return bool(ScreenServices.onShowGeofenceReport); },
         [] { ScreenServices.ShowGeofenceReport(); }},
        {"Define Geofences", "The geofence set-up", [] { return bool(ScreenServices.onShowGeofenceSetup); },
         [] { ScreenServices.ShowGeofenceSetup(); }},
        {"Set Advance Time", "The advance time dialog", [] { return bool(ScreenServices.onShowSetAdvanceTime); },
         [] { ScreenServices.ShowSetAdvanceTime(); }},
    };
    return commands;
}

// The floating kinds of the "Show Window" list.
const QList<QPair<const char *, int>> &WindowKinds()
{
    // The number is the kind handed to OpenFloating; the order is that of the menu, which is why
    // the numbers do not rise. Kind 11 is opened from the Tools menu instead.
    static const QList<QPair<const char *, int>> kinds = {
        {"Unallocated Work", 1}, {"All Allocated Work", 9}, {"&Allocated Work", 2}, {"Job Details", 3},
        {"Queries", 6},          {"&Driver List", 4},       {"Driver Messages", 5},  {"Driver Location", 7},
        {"Driver Earnings", 10}, {"Hub Jobs", 8},
    };
    return kinds;
}

// Accepts null, because callers pass map lookups straight in and a caption that is not in the map
// yields a null action. Turning an item on also enables it, even if it had been disabled
// separately.
void ShowItem(QAction *a, bool on)
{
    if (!a)
        return;
    a->setVisible(on);
    a->setEnabled(on);
}

} // namespace

// The order matters here: panels come before the buttons and labels placed in them, menus before
// the clicks that open them, and the layout last. Preferences are not applied yet; that is left to
// HMenuCreate.
TFrameHMenu::TFrameHMenu(QWidget *parent) : QWidget(parent)
{
    // A child widget does not paint its own background by default, so without this the palette
    // colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(7036495));
    setPalette(pal);
    resize(600, 75);

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    SetTag(Panel4, 1);
    // Panel4 is a plain QWidget, so its resizes are caught through eventFilter, which has
    // Panel4Resize rearrange the buttons.
    Panel4->installEventFilter(this);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    SetTag(Panel2, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetTag(Panel1, 1);

    auto button = [this](const QString &name, const QString &caption, int left, int width = 72) {
        auto *b = new QPushButton(caption, Panel4);
        b->setObjectName(name);
        // A starting place only: Panel4Resize moves the buttons once the width of the panel is
        // known.
        b->setGeometry(left, 0, width, 20);
        QFont f = b->font();
        f.setPointSize(7);
        b->setFont(f);
        // Clicking a heading button leaves the keyboard focus in the window where the user was
        // working.
        b->setFocusPolicy(Qt::NoFocus);
        // Face and caption in the theme's button colours (dark in Dark Mode).
        SetTag(b, 100);
        return b;
    };
    btnBook = button(QStringLiteral("btnBook"), QStringLiteral("Book Job"), 1);
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("Channel Select"), 73);
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("Job Search"), 146);
    LMDButton2 = button(QStringLiteral("LMDButton2"), QStringLiteral("Tools"), 219);
    LMDButton1 = button(QStringLiteral("LMDButton1"), QStringLiteral("Show Window"), 292);
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("Options"), 365);
    Button5 = button(QStringLiteral("Button5"), QStringLiteral("Button5"), 438);
    Button5->hide();
    menuBtn = button(QStringLiteral("menuBtn"), QStringLiteral("Menu"), 0, 75);
    menuBtn->hide();

    // Counters: caption and number pairs in one row.
    int x = 2;
    // Lays out one caption and its number and moves x on for the next pair, so the order of the
    // calls is the order on screen. The label must exist before its text can be measured in its
    // own font. With x = 2 and a measured text of 56, w is 60, the number stands at 64 to a width
    // of 40, and the next caption starts at 112, which leaves a gap of 8.
    auto counter = [this, &x](const QString &name, const QString &caption, QLabel *&captionLabel) {
        captionLabel = MakeLabel(Panel2, name + QStringLiteral("Caption"), caption, QRect(x, 2, 10, 16));
        const int w = captionLabel->fontMetrics().horizontalAdvance(caption) + 4;
        captionLabel->resize(w, 16);
        auto *value = MakeLabel(Panel2, name, QString(), QRect(x + w + 2, 2, 40, 16), 8, true);
        x += w + 50;
        return value;
    };
    ActiveCount = counter(QStringLiteral("ActiveCount"), QStringLiteral("Active Jobs:"), ActiveCaption);
    CompletedCount = counter(QStringLiteral("CompletedCount"), QStringLiteral("Completed Jobs:"), CompletedCaption);
    TodayCount = counter(QStringLiteral("TodayCount"), QStringLiteral("Today:"), TodayCaption);
    TomorrowCount = counter(QStringLiteral("TomorrowCount"), QStringLiteral("Tomorrow:"), TomorrowCaption);
    OldCount = counter(QStringLiteral("OldCount"), QStringLiteral("Old Jobs:"), OldCaption);
    Label1 = MakeLabel(Panel2, QStringLiteral("Label1"), QString(), QRect(2, 20, 400, 14));

    DateLabel = MakeLabel(Panel1, QStringLiteral("DateLabel"), QString(), QRect(4, 2, 90, 16), 9, true);
    ClockLabel = MakeLabel(Panel1, QStringLiteral("ClockLabel"), QString(), QRect(4, 18, 76, 30), 18, true);
    // The clock as wide as its widest time in its font, the seconds beside it.
    const int clockWidth = std::max(76, ClockLabel->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 4);
    ClockLabel->resize(clockWidth, 30);
    // The clock starts at 4, so 6 + clockWidth leaves 2 pixels between it and the seconds: at the
    // least width of 76 they start at 82.
    SecLabel = MakeLabel(Panel1, QStringLiteral("SecLabel"), QString(), QRect(6 + clockWidth, 30, 22, 16), 8);
    IsConnected = MakeLabel(Panel1, QStringLiteral("IsConnected"), QString(), QRect(96, 2, 20, 16));
    IsConnected->setToolTip(QStringLiteral("Connected To Qiv"));
    IsConnected->hide();
    IsNotConnected = MakeLabel(Panel1, QStringLiteral("IsNotConnected"), QString(), QRect(96, 2, 20, 16));
    IsNotConnected->setToolTip(QStringLiteral("Disconnected from Qiv"));
    IsNotConnected->hide();
    MailImage = MakeLabel(Panel1, QStringLiteral("MailImage"), QString(), QRect(96, 48, 24, 18));
    MailImage->setPixmap(MailPicture());
    MailImage->setToolTip(QStringLiteral("Mail"));
    MailImage->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns the release of the left button into a
    // call of MailImageClick.
    MailImage->installEventFilter(this);
    MailImage->hide();

    // Created but not started: HMenuCreate and Button1Click start or stop it according to
    // PrefShowClock.
    ClockCheck = new QTimer(this);
    ClockCheck->setInterval(1000);
    connect(ClockCheck, &QTimer::timeout, this, &TFrameHMenu::ClockCheckTimer);

    ToolsPopupMenu = new QMenu(this);
    ToolsPopupMenu->setObjectName(QStringLiteral("ToolsPopupMenu"));
    // buildTools runs twice, here for the popup of the Tools button and in buildMainMenu for the
    // main menu. The two copies have separate actions in separate maps, so a change to an item in
    // one does not show in the other.
    buildTools(ToolsPopupMenu, toolsItems);
    connect(ToolsPopupMenu, &QMenu::aboutToShow, this, &TFrameHMenu::ToolsPopupMenuPopup);
    RunWindowsMenu = new QMenu(this);
    RunWindowsMenu->setObjectName(QStringLiteral("RunWindowsMenu"));
    buildWindows(RunWindowsMenu, windowItems);
    mainMenu = new QMenu(this);
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    buildMainMenu();

    connect(btnBook, &QPushButton::clicked, this, [this] { runCommand(QStringLiteral("Book Job")); });
    connect(Button3, &QPushButton::clicked, this, [this] { runCommand(QStringLiteral("Channel Select")); });
    connect(Button4, &QPushButton::clicked, this, [this] { runCommand(QStringLiteral("Job Search")); });
    connect(Button1, &QPushButton::clicked, this, &TFrameHMenu::Button1Click);
    connect(LMDButton2, &QPushButton::clicked, this, [this] { popUnder(LMDButton2, ToolsPopupMenu); });
    connect(LMDButton1, &QPushButton::clicked, this, [this] { popUnder(LMDButton1, RunWindowsMenu); });
    connect(menuBtn, &QPushButton::clicked, this, [this] { popUnder(menuBtn, mainMenu); });
    // Comes last because it ends in fitCounters, which works on the counter labels made above.
    layoutPanels();
}

// The callback is cleared only if this frame is the current heading, so that an old heading being
// deleted does not cut off the mail notice of its successor.
TFrameHMenu::~TFrameHMenu()
{
    if (FQivDespatch && HeadingMenuFrame == this)
        FQivDespatch->onUnreadMail = nullptr;
}

// Fills the given menu and records its actions by caption in the given map, so the caller decides
// which copy of the Tools menu is being built.
void TFrameHMenu::buildTools(QMenu *menu, QMap<QString, QAction *> &items)
{
    // An item without its own run function goes through runCommand and therefore needs an entry in
    // Commands() with the same caption. An item with one receives its action, which DarkModeClick
    // needs to set the check mark. The map is captured by reference but used only while building;
    // the connected lambdas hold copies of what they need later.
    auto add = [this, &items](QMenu *m, const QString &caption, std::function<void(QAction *)> run = {}) {
        QAction *a = m->addAction(caption);
        items.insert(caption, a);
        if (run)
            connect(a, &QAction::triggered, this, [a, run] { run(a); });
        else
            connect(a, &QAction::triggered, this, [this, caption] { runCommand(caption); });
        return a;
    };
    QMenu *manifests = menu->addMenu(QStringLiteral("Manifests"));
    // A submenu does not pass through add, so its own action is recorded by hand. Hiding that
    // action hides the submenu as a whole.
    items.insert(QStringLiteral("Manifests"), manifests->menuAction());
    add(manifests, QStringLiteral("Manifest Build"));
    add(manifests, QStringLiteral("Manifest History"));
    add(manifests, QStringLiteral("Manifest Billing"));
    QAction *runSheets = add(menu, QStringLiteral("Run sheets"), [](QAction *) { ScreenServices.ShowRunSheetBuilder(); });
    runSheets->setVisible(false);
    add(menu, QStringLiteral("Despatcher Check List"));
    QMenu *perms = menu->addMenu(QStringLiteral("Generate Permanents"));
    items.insert(QStringLiteral("Generate Permanents"), perms->menuAction());
    add(perms, QStringLiteral("Generate Tomorrows Permanents"), [this](QAction *) { GeneratePermanentsClick(); });
    add(perms, QStringLiteral("Generate a specific permanent"));
    add(perms, QStringLiteral("Generate for a specific date"));
    add(menu, QStringLiteral("Check Driver Times"));
    // OpenFloating gives kind 11 a treatment of its own: it stays on top and starts 800 wide.
    add(menu, QStringLiteral("Driver Stop Sequence (still in testing)"), [this](QAction *) { OpenFloating(11); });
    add(menu, QStringLiteral("Driver Modifications"));
    add(menu, QStringLiteral("&Driver Hours"));
    add(menu, QStringLiteral("Driver Devices"));
    add(menu, QStringLiteral("Pricing Summary"));
    add(menu, QStringLiteral("Manually Upload Signatures"));
    add(menu, QStringLiteral("Last Allocated Jobs"));
    add(menu, QStringLiteral("Driver Map (CTRL-M)"));
    add(menu, QStringLiteral("Recommendation"));
    add(menu, QStringLiteral("Late Jobs"));
    QAction *calendar = add(menu, QStringLiteral("Calendar"), [](QAction *) { ScreenServices.ShowCalendar(); });
    calendar->setEnabled(false);
    QMenu *geo = menu->addMenu(QStringLiteral("Geofencing"));
    items.insert(QStringLiteral("Geofencing"), geo->menuAction());
    add(geo, QStringLiteral("Geofence Report"));
    add(geo, QStringLiteral("Define Geofences"));
    add(menu, QStringLiteral("Set Advance Time"));
    QAction *dark = add(menu, QStringLiteral("Dark Mode"), [this](QAction *a) { DarkModeClick(a); });
    dark->setCheckable(true);
    add(menu, QStringLiteral("About"), [this](QAction *) { AboutClick(); });
}

// These items carry a kind number and go straight to OpenFloating, not through runCommand. Like
// buildTools, this serves both the button's popup and the main menu.
void TFrameHMenu::buildWindows(QMenu *menu, QMap<QString, QAction *> &items)
{
    for (const auto &k : WindowKinds()) {
        const int kind = k.second;
        QAction *a = menu->addAction(QString::fromLatin1(k.first));
        items.insert(QString::fromLatin1(k.first), a);
        connect(a, &QAction::triggered, this, [this, kind] { OpenFloating(kind); });
    }
    QAction *runSheet = menu->addAction(QStringLiteral("RunSheet"));
    items.insert(QStringLiteral("RunSheet"), runSheet);
    runSheet->setVisible(false);
    runSheet->setEnabled(false);
}

// Builds the menu behind menuBtn, which stands in for the button row when Panel4 is too narrow.
// Its top level is kept in menuItems, while the two submenus fill maps of their own.
void TFrameHMenu::buildMainMenu()
{
    auto add = [this](const QString &caption, std::function<void()> run) {
        QAction *a = mainMenu->addAction(caption);
        menuItems.insert(caption, a);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    add(QStringLiteral("Book Job"), [this] { runCommand(QStringLiteral("Book Job")); });
    add(QStringLiteral("Channel Select"), [this] { runCommand(QStringLiteral("Channel Select")); });
    add(QStringLiteral("Job Search"), [this] { runCommand(QStringLiteral("Job Search")); });
    QMenu *tools = mainMenu->addMenu(QStringLiteral("Tools"));
    menuItems.insert(QStringLiteral("Tools"), tools->menuAction());
    buildTools(tools, menuToolsItems);
    QMenu *windows = mainMenu->addMenu(QStringLiteral("Show Window"));
    menuItems.insert(QStringLiteral("Show Window"), windows->menuAction());
    buildWindows(windows, menuWindowItems);
    add(QStringLiteral("Options"), [this] { Button1Click(); });
}

void TFrameHMenu::popUnder(QPushButton *button, QMenu *menu)
{
    // The lower left corner of the button, turned into screen coordinates because popup expects
    // those. The call returns at once and does not wait for a choice.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Runs the first entry whose caption matches; an unknown caption does nothing. For example, "Job
// Search" without a handler in onSearchJobs shows "The job search window opens here."
void TFrameHMenu::runCommand(const QString &caption)
{
    for (const TCommand &c : Commands()) {
        if (caption != QLatin1String(c.caption))
            continue;
        if (c.registered())
            c.run();
        else
            ShowInformationMessage(QStringLiteral("%1 opens here.").arg(QString::fromLatin1(c.window)));
        return;
    }
}

// Compares without regard to case and ignores blanks around the names in the list: an entry " Anna
// " matches the operator "anna". Blanks in OperatorName itself are not removed, and an empty list
// gives false.
bool TFrameHMenu::isAdmin() const
{
    for (const QString &u : PrefAdminUsers)
        if (u.trimmed().compare(OperatorName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The object name is part of the key, so frames with different names keep separate settings. The
// name must therefore be set before HMenuCreate reads the mail sound.
QString TFrameHMenu::RegistryKey() const
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmHMenu")
           + objectName();
}

// ---------------------------------------------------------------------------
// Start-up and refresh

bool TFrameHMenu::HMenuCreate()
{
    ShowChannels();
    if (QAction *map = toolsItems.value(QStringLiteral("Driver Map (CTRL-M)")))
        map->setEnabled(Mapping);
    // Read before Options may be moved further down; Button1Click uses it to put the button back
    // beside Show Window.
    oldButton1Left = Button1->x();
    for (QLabel *l : {DateLabel, ClockLabel, SecLabel, ActiveCount, CompletedCount, TodayCount, TomorrowCount, OldCount})
        l->clear();
    // Zero means that no count has been made, which lets CountJobsWhenDue skip its wait of a
    // minute the first time.
    lastCount = 0;
    toolsItems.value(QStringLiteral("Pricing Summary"))->setVisible(true);
    if (!PrefBookJobs) {
        btnBook->hide();
        ShowItem(menuItems.value(QStringLiteral("Book Job")), false);
    }
    // The same timer triggers the job counts, so stopping the clock stops the regular counting
    // too.
    if (PrefShowClock)
        ClockCheck->start();
    else
        ClockCheck->stop();
    if (PrefNoShowWindow) {
        LMDButton1->hide();
        Button1->move(LMDButton1->x(), Button1->y());
        ShowItem(menuItems.value(QStringLiteral("Show Window")), false);
    }
    if (PrefDisableGeneratePerms) {
        ShowItem(toolsItems.value(QStringLiteral("Generate Permanents")), false);
        ShowItem(toolsItems.value(QStringLiteral("Generate Tomorrows Permanents")), false);
        ShowItem(menuToolsItems.value(QStringLiteral("Generate Tomorrows Permanents")), false);
    }
    if (DeviceCompanyId == 0) {
        ShowItem(toolsItems.value(QStringLiteral("Driver Devices")), false);
        ShowItem(menuToolsItems.value(QStringLiteral("Driver Devices")), false);
    }
    ShowItem(toolsItems.value(QStringLiteral("&Driver Hours")), !prefDisableDriverHours);
    // The client code named here keeps the item whatever the flag says; for other clients
    // AllowDriverEarnings decides. Both copies of the window list have to be changed.
    if (ClientCode.compare(QLatin1String("ombrel"), Qt::CaseInsensitive) != 0
        && !AllowDriverEarnings) {
        ShowItem(windowItems.value(QStringLiteral("Driver Earnings")), false);
        ShowItem(menuWindowItems.value(QStringLiteral("Driver Earnings")), false);
    }
    {
        // If the key cannot be opened, wavMailAlert stays as it was; while it is empty,
        // UpdateUnreadMail shows the envelope without a sound.
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(RegistryKey(), true))
            wavMailAlert = reg.ReadString(QStringLiteral("wavMailAlert"));
    }
    // Theme 0 is the dark one, as in DarkModeClick.
    toolsItems.value(QStringLiteral("Dark Mode"))->setChecked(CurrentTheme == 0);
    ApplyTheme(this);
    toolsItems.value(QStringLiteral("Set Advance Time"))->setVisible(HasPermission(QStringLiteral("advanceTimeScreen")));
    // The heading keeps the height its clock setting gives it.
    setFixedHeight(HeadingMenuHeight());
    if (FQivDespatch) {
        // The callback lives in FQivDespatch and could outlast this frame. QPointer turns null
        // when the frame is deleted, so a late call then does nothing.
        QPointer<TFrameHMenu> self(this);
        FQivDespatch->onUnreadMail = [self](int n) {
            if (self)
                self->UpdateUnreadMail(n);
        };
    }
    return true;
}

// Applies again the settings that may have changed since the start. The settings are passed
// negated to ShowItem, so an entry hidden earlier comes back once its setting is cleared.
bool TFrameHMenu::HMenuRefresh()
{
    ShowChannels();
    for (const char *c : {"Generate Permanents", "Generate Tomorrows Permanents", "Generate a specific permanent",
                          "Generate for a specific date"})
        ShowItem(toolsItems.value(QString::fromLatin1(c)), !PrefDisableGeneratePerms);
    ShowItem(toolsItems.value(QStringLiteral("&Driver Hours")), !prefDisableDriverHours);
    return true;
}

// Blanks Label1 and decides whether Options can be reached, both as a button and in the main menu.
// It runs at creation and at each refresh, so a change in PrefAdminUsers takes effect then.
void TFrameHMenu::ShowChannels()
{
    Label1->clear();
    const bool admin = isAdmin();
    Button1->setVisible(admin);
    ShowItem(menuItems.value(QStringLiteral("Options")), admin);
}

// The state is ignored: both marks stay hidden whichever value is passed.
void TFrameHMenu::ShowConnected(bool)
{
    IsConnected->hide();
    IsNotConnected->hide();
}

// ---------------------------------------------------------------------------
// Layout

void TFrameHMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

// Gives the clock panel a fixed 122 pixels at the right over the full height, and splits the rest
// into 40 pixels for up to two rows of buttons and the remainder for the counters. At 600 by 75
// the buttons get 478 by 40 and the counters 478 by 35. The limits at zero keep a very small frame
// from producing negative sizes.
void TFrameHMenu::layoutPanels()
{
    const int right = std::max(0, width() - 122);
    Panel1->setGeometry(right, 0, 122, height());
    Panel4->setGeometry(0, 0, right, 40);
    Panel2->setGeometry(0, 40, right, std::max(0, height() - 40));
    // Must follow the new geometry of Panel2, since its width decides which counters fit.
    fitCounters();
}

// Shows or hides a caption together with its number, so that neither stands alone. right() is the
// last pixel inside the label: a number at 64 with width 40 ends at 103 and fits from a panel
// width of 104.
void TFrameHMenu::fitCounters()
{
    // OldCount is the last counter the constructor makes, so once it exists the other labels do
    // too.
    if (!OldCount)
        return;
    QLabel *const pairs[][2] = {{ActiveCaption, ActiveCount},
                                {CompletedCaption, CompletedCount},
                                {TodayCaption, TodayCount},
                                {TomorrowCaption, TomorrowCount},
                                {OldCaption, OldCount}};
    for (const auto &pair : pairs) {
        const bool fits = pair[1]->geometry().right() < Panel2->width();
        for (QLabel *l : pair)
            l->setVisible(fits);
    }
}

// Watches Panel4 and MailImage and then passes the event to the base class, so the widgets still
// receive it themselves. The panel already has its new width when the resize event arrives.
bool TFrameHMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel4 && event->type() == QEvent::Resize)
        Panel4Resize();
    if (watched == MailImage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        MailImageClick();
    return QWidget::eventFilter(watched, event);
}

// Arranges the buttons by the width available. They are 72 wide on steps of 73; the first three
// keep the top row, and the others drop to a second row from the right as room runs out. Tools
// needs 219 + 72 = 291 pixels to stay on top, Show Window 364 and Options 437, which gives the
// limits below. At a width of 363, Tools is still on top and Show Window starts the second row.
void TFrameHMenu::Panel4Resize()
{
    const int w = Panel4->width();
    Button5->hide();
    // Even the three buttons of the top row need 146 + 72 = 218 pixels, so below 220 the single
    // Menu button replaces the whole row.
    if (w < 220) {
        for (QPushButton *b : {btnBook, Button3, Button4, LMDButton2, LMDButton1, Button1})
            b->hide();
        menuBtn->move(0, 0);
        menuBtn->show();
        return;
    }
    // Holds an x and y for each button that can move; y is 0 for the top row and 19 for the
    // second.
    struct Band { int tools[2], show[2], options[2], b5[2]; };
    Band band;
    if (w <= 290)
        band = {{0, 19}, {73, 19}, {146, 19}, {219, 19}};
    else if (w <= 363)
        band = {{219, 0}, {0, 19}, {73, 19}, {146, 19}};
    else if (w <= 436)
        band = {{219, 0}, {292, 0}, {0, 19}, {73, 19}};
    else
        band = {{219, 0}, {292, 0}, {365, 0}, {438, 0}};
    LMDButton2->move(band.tools[0], band.tools[1]);
    LMDButton1->move(band.show[0], band.show[1]);
    Button1->move(band.options[0], band.options[1]);
    Button5->move(band.b5[0], band.b5[1]);
    btnBook->move(0, 0);
    Button3->move(73, 0);
    Button4->move(146, 0);
    // The narrow layout hid these buttons, so a wider panel has to bring them back, but only as
    // far as preferences and admin rights allow. A plain show() here would reveal buttons that
    // HMenuCreate had hidden.
    btnBook->setVisible(PrefBookJobs);
    LMDButton1->setVisible(!PrefNoShowWindow);
    Button3->show();
    Button4->show();
    LMDButton2->show();
    Button1->setVisible(isAdmin());
    menuBtn->hide();
}

// ---------------------------------------------------------------------------
// Clock and counters

void TFrameHMenu::fillClock()
{
    // The time is read once for the three labels, so that minutes and seconds agree even when the
    // minute changes during the call.
    const TDateTime now = ServerNow();
    DateLabel->setText(FormatDateTime(UsaSettings ? QStringLiteral("m/d/yy") : QStringLiteral("d/m/yy"), now));
    ClockLabel->setText(FormatDateTime(QStringLiteral("hh:nn"), now));
    SecLabel->setText(FormatDateTime(QStringLiteral("ss"), now));
}

void TFrameHMenu::ClockCheckTimer()
{
    fillClock();
    CountJobsWhenDue();
}

// Counts at most about once a minute, though it is called on each tick. The tests that return
// early leave lastCount alone, so the next tick tries again instead of waiting another minute. A
// retry through TTurnSlice enters here again and repeats the tests, as the lists may have changed
// meanwhile.
void TFrameHMenu::CountJobsWhenDue()
{
    // Dates count in days, so 1/1440 is a minute and 1/86400000 a millisecond. A gap of 59.9995
    // seconds is enough, one of 59.5 is not. Without the allowance a tick that came a hair early
    // would put the count off by another second.
    const TDateTime local = Now();
    // A whole minute, give or take a millisecond of rounding.
    if (lastCount != 0 && local - lastCount < 1.0 / 1440.0 - 1.0 / 86400000.0)
        return;
    if (!JobListHandler || JobListHandler->busy)
        return;
    // Until the server has replayed both lists (the clock starts before the
    // list links do), and while a replay after a reconnection is under way,
    // the lists hold no whole day: a count then ("Active Jobs: 0" on a busy
    // day) would stand for a minute. It waits as for a busy handler.
    if (!JobListHandler->ActiveListLoaded() || !JobListHandler->CompletedListLoaded())
        return;
    // At times a pass over every job (the job list counts its rows afresh
    // when the settings the counts follow have changed): in a turn of its
    // own when this one is taken (the window's other timers of whole
    // seconds fire in the same turn).
    if (!TTurnSlice::RoomOrRetry(this, [this] { CountJobsWhenDue(); }))
        return;
    countJobs();
    // Takes the time read on entry, so the time spent counting does not lengthen the interval.
    lastCount = local;
}

// Sums the totals per day into the five counters. JobListHandler must not be null, which
// CountJobsWhenDue has checked. With 5 active jobs today, 2 tomorrow, 1 yesterday and 3 later,
// plus 4 completed today, it shows Active 11, Tomorrow 2, Old 1, Completed 4 and Today 9. Active
// jobs after tomorrow appear in the Active total alone.
void TFrameHMenu::countJobs()
{
    // Dropping the time of day leaves the whole day number that the keys of the lists are compared
    // with. It is server time, so a workstation with a wrong clock still sorts jobs into the right
    // day.
    const double day = std::floor(ServerNow());
    int active = 0, today = 0, tomorrow = 0, old = 0, completed = 0;
    // The lists keep their counted rows by day: no row is read here.
    for (const auto &[d, n] : JobListHandler->CountedByDay(false)) {
        active += n;
        if (d == day)
            today += n;
        else if (d == day + 1)
            tomorrow += n;
        else if (d < day)
            old += n;
    }
    for (const auto &[d, n] : JobListHandler->CountedByDay(true)) {
        completed += n;
        if (d == day)
            today += n;
    }
    OldCount->setNum(old);
    TomorrowCount->setNum(tomorrow);
    ActiveCount->setNum(active);
    CompletedCount->setNum(completed);
    TodayCount->setNum(today);
}

// ---------------------------------------------------------------------------
// Mail

void TFrameHMenu::UpdateUnreadMail(int unread)
{
    // Hiding the envelope also resets the alert: the next unread mail makes it appear again and so
    // sounds even if the number is the same as before.
    if (unread <= 0) {
        MailImage->hide();
        return;
    }
    const QString hint = unread == 1 ? QStringLiteral("You have 1 unread E-Mail in Qiv")
                                     : QStringLiteral("You have %1 unread E-Mails in Qiv").arg(unread);
    // Both tests must be made before show() and setToolTip() overwrite what they look at. The hint
    // text serves as the memory of the last number: going from 2 to 3 plays the sound, a second
    // report of 3 does not, and a fall from 3 to 2 does. isHidden() is used because it tells
    // whether the label itself was hidden, even while its window is not on screen.
    const bool appeared = MailImage->isHidden();
    const bool changed = MailImage->toolTip() != hint;
    MailImage->show();
    MailImage->setToolTip(hint);
    // A sound file that has since been moved or deleted is passed over in silence; the envelope
    // still shows.
    if ((appeared || changed) && !wavMailAlert.isEmpty() && QFileInfo::exists(wavMailAlert))
        PlayMediaFile(wavMailAlert);
}

// Lets the user choose the sound for new mail, plays it as a sample and stores it under the key
// HMenuCreate reads at the start. Cancelling or an empty choice changes nothing. The picker opens
// at the present sound, or in the folder of system sounds when there is none.
void TFrameHMenu::MailImageClick()
{
    QString chosen;
    if (ChooseMailSound)
        chosen = ChooseMailSound(wavMailAlert);
    else if (!PromptOpenFile(QString(), chosen, wavMailAlert.isEmpty() ? QStringLiteral("/usr/share/sounds") : wavMailAlert,
                             QStringLiteral("Wave Files (*.wav)")))
        return;
    if (chosen.isEmpty())
        return;
    // Set before the registry is written, so the choice holds for this session even if the key
    // cannot be opened.
    wavMailAlert = chosen;
    PlayMediaFile(wavMailAlert);
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(RegistryKey(), true))
        reg.WriteString(QStringLiteral("wavMailAlert"), wavMailAlert);
}

// ---------------------------------------------------------------------------
// Commands of the frame itself

TFLaunch *TFrameHMenu::OpenFloating(int kind)
{
    // Callers must be ready for null: it is returned when there is no FQivDespatch, and a null
    // from OpenFloatingWindow is passed on as well.
    if (!FQivDespatch)
        return nullptr;
    // An unknown kind gives a null record, and the window is then requested without key
    // processing.
    const TFloatingKind *k = FindFloatingKind(kind);
    TFLaunch *w = FQivDespatch->OpenFloatingWindow(kind, k && k->processKeys);
    if (w && kind == 11) {
        // Qt hides a visible window when its flags change, so the show() below is needed to bring
        // it back.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        w->resize(800, w->height());
        w->show();
    }
    return w;
}

// Runs just before the popup opens, so a change of PrefEnableManifesting takes effect at the next
// opening.
void TFrameHMenu::ToolsPopupMenuPopup()
{
    if (QAction *m = toolsItems.value(QStringLiteral("Manifests")))
        m->setVisible(PrefEnableManifesting);
}

// Opens the preferences and then applies what they may have changed to the heading. The steps
// below read the settings after ShowPreferences returns, so that call has to come first.
void TFrameHMenu::Button1Click()
{
    ScreenServices.ShowPreferences();
    btnBook->setVisible(PrefBookJobs);
    if (PrefShowClock)
        ClockCheck->start();
    else
        ClockCheck->stop();
    if (PrefShowClock) {
        setFixedHeight(HeadingMenuHeight());
        // The timer's first tick comes a full second after it starts, so the clock is filled at
        // once rather than left blank until then.
        fillClock();
        // These captions are emptied when the clock is switched off, so their texts have to be put
        // back here.
        ActiveCaption->setText(QStringLiteral("Active Jobs:"));
        CompletedCaption->setText(QStringLiteral("Completed Jobs:"));
        TodayCaption->setText(QStringLiteral("Today:"));
        TomorrowCaption->setText(QStringLiteral("Tomorrow:"));
    } else {
        setFixedHeight(HeadingMenuHeight());
        for (QLabel *l : {DateLabel, ClockLabel, ActiveCaption, CompletedCaption, TodayCaption, TomorrowCaption})
            l->clear();
    }
    if (PrefNoShowWindow) {
        LMDButton1->hide();
        oldButton1Left = Button1->x();
        Button1->move(LMDButton1->x(), Button1->y());
    } else {
        LMDButton1->show();
        Button1->move(oldButton1Left, Button1->y());
    }
}

// Switches between theme 0, dark, and theme 1, stores the choice and recolours the open windows
// without a restart. The new value must be in CurrentTheme before the windows are told to follow
// it.
void TFrameHMenu::DarkModeClick(QAction *item)
{
    if (CurrentTheme == 0) {
        CurrentTheme = 1;
        // Qt has already flipped the check mark of a checkable action before this runs. Setting it
        // outright ties the mark to the theme instead of to the number of clicks.
        item->setChecked(false);
    } else {
        CurrentTheme = 0;
        item->setChecked(true);
    }
    WriteThemeChoice(CurrentTheme);
    // Every window, floating frames too, as it would start in the theme.
    for (QWidget *w : QApplication::topLevelWidgets())
        FollowTheme(w);
    if (!FQivDespatch)
        return;
    // Beyond FollowTheme, the driver list has its button colours reset and the job details are
    // loaded again; other frames need no further call here.
    for (QWidget *f : FQivDespatch->frameList) {
        const QString element = FrameElementOf(f);
        if (element == QLatin1String("driverlist"))
            FrameCalls(f).RecursivebtnColourReset();
        else if (element == QLatin1String("jobdetails"))
            FrameCalls(f).RefreshCurrentJob();
    }
}

// Asks first and goes on only after a clear Yes. The three branches below all end in one
// judgement, so success and failure are reported in a single place.
void TFrameHMenu::GeneratePermanentsClick()
{
    if (MessageDialog(MsgKind::Confirmation, QString::fromLatin1(PermanentsQuestion), MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    // A busy link (nothing sent), no reply or a refusal is said with its
    // reason; the answer's STATUS is not read.
    TReplyJudgement j;
    // The first two branches set just a reason and rely on a new TReplyJudgement testing as false,
    // which leads to the error message below.
    if (!FQivP) {
        j.reason = NoReplyReason();
    } else if (FQivP->busy) {
        j.reason = LinkBusyReason();
    } else {
        // The request is built in the document of the shared link, so the busy test has to come
        // first: starting a new document during another exchange would disturb it.
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = FQivP->xml.document_element().append_child("permanent");
        SetAttrText(e, "from", OperatorName);
        j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    }
    if (j)
        ShowInformationMessage(QString::fromLatin1(PermanentsDone));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Permanent jobs were not generated."), j.reason));
}

void TFrameHMenu::AboutClick()
{
    const TFileVersion v = ProgramFileVersion();
    const QStringList product = QString::fromLatin1(ProgramProductVersion()).split(QLatin1Char('.'));
    const int third = product.size() > 2 ? product.at(2).toInt() : 0;
    ShowInformationMessage(ApplicationTitle + QLatin1Char('\r')
                           + QString::asprintf("Version %d.%.2d.%.3d", v.major, v.minor, third));
}

// ---------------------------------------------------------------------------

const TCallbackRegister &TFrameHMenu::Hooks()
{
    // Adapts the frame's methods to the plain callbacks the register expects. There is nothing to
    // do on destroy, as the destructor does the clearing up, and keys are reported as not handled.
    // The record is static, so the returned reference stays valid and is shared by the heading
    // frames.
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *, QObject *o) { return HookFrame<TFrameHMenu>(o)->HMenuCreate(); },
        .pDestroy = [](QObject *) { return true; },
        .pRefresh = [](QObject *o) { return HookFrame<TFrameHMenu>(o)->HMenuRefresh(); },
        .pKeypress = [](QObject *, QChar &, quint16 &, Qt::KeyboardModifiers) { return false; },
    };
    return hooks;
}

// Ties the element name "hheading" to this class. It must run before a heading is requested from
// FrameRegistry by that name.
void RegisterHeadingMenuFrame()
{
    FrameRegistry.Register(QStringLiteral("hheading"), &MakeWithHooks<TFrameHMenu>);
}

// The heading menu: button bands, start-up visibility, commands and their
// entry routines, floating windows, Options, About, the clock and job
// counters, the mail notice and the theme switch; against the demo site the
// menu in the main window, the permanents request and grabs.
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "MouseSteps.h"

#include "core/TurnSlice.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/Themes.h"
#include "core/TFQivP.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/heading/TFrameHMenu.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "platform/ProgramVersion.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "screens/channels/TFChannelSelect.h"
#include "screens/driverhours/TFDriverHours.h"
#include "screens/driverdetails/TFDriverDetails.h"
#include "screens/drivermods/TFDriverMods.h"
#include "screens/jobsearch/TFJobSearch.h"
#include "screens/messaging/MessagingScreens.h"
#include "screens/messaging/TFSendSMS.h"
#include "screens/recommend/TFRecommend.h"
#include "shell/FrameRegister.h"
#include "shell/MediaPlayer.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QEventLoop>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace {

void ResetPrefs()
{
    PrefBookJobs = true;
    PrefShowClock = true;
    PrefNoShowWindow = false;
    PrefDisableGeneratePerms = false;
    prefDisableDriverHours = false;
    PrefEnableManifesting = false;
    PrefAdminUsers = QStringList{QStringLiteral("Sarah")};
    OperatorName = QStringLiteral("sarah");
    UsaSettings = false;
    NotCountedServiceList.clear();
    CountCompanyCount = 0;
    CompanyCount = 1;
}

QString DDMMYYYY(const QDate &d)
{
    return d.toString(QStringLiteral("ddMMyyyy"));
}

void PushRow(bool completed, int book, const QDate &day, const QString &extra = QString())
{
    pugi::xml_document doc;
    const int dn = (day.year() - 1900) * 10000 + day.month() * 100 + day.day();
    const QString text = QStringLiteral("<item><job book=\"%1\" bday=\"%2\" ready=\"%3%4\" %5/></item>")
                             .arg(book)
                             .arg(dn)
                             .arg(DDMMYYYY(day), QStringLiteral("1000"), extra);
    ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
    if (completed)
        JobListHandler->CompletedListPushHandler(0, doc.document_element());
    else
        JobListHandler->JobListPushHandler(0, doc.document_element());
}

// The server's replay of a job list begins (func 3, "refreshing") or ends
// (func 4, "refreshed").
void Replay(bool completed, int func)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<item/>"));
    if (completed)
        JobListHandler->CompletedListPushHandler(func, doc.document_element());
    else
        JobListHandler->JobListPushHandler(func, doc.document_element());
}

// A heading menu made by the register inside a plain window, with a main
// window (never shown) for the floating windows.
class HeadingMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry = std::make_unique<TempRegistry>();
        RegistryRoot = HKEY_CURRENT_USER;
        RegistrySuffix.clear();
        ResetLayoutOptions();
        ResetPrefs();
        ServerClockOffset = 0;
        CurrentTheme = 1;
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        FrameRegistry.clear();
        RegisterHeadingMenuFrame();
        ScreenServices.clear();
        ShellServices.clear();
        main = new TFQivDespatch;
        FQivDespatch = main;
        host = std::make_unique<QWidget>();
        host->resize(800, 100);
    }
    void TearDown() override
    {
        SetMediaPlayerSeam({});
        TFrameHMenu::ChooseMailSound = nullptr;
        host.reset();
        delete main.data();   // with its floating windows
        FQivDespatch = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FrameRegistry.clear();
        ScreenServices.clear();
        ShellServices.clear();
        JobListHandler = nullptr;
        jobs.reset();
        ResetLayoutOptions();
        ServerClockOffset = 0;
    }
    TFrameHMenu *Make(int width = 700, bool create = true)
    {
        made = FrameRegistry.Make(QStringLiteral("hheading"), host.get());
        auto *f = qobject_cast<TFrameHMenu *>(made.frame);
        EXPECT_NE(f, nullptr);
        f->setObjectName(QStringLiteral("FrameHMenu1"));
        f->setGeometry(0, 0, width, 84);
        host->show();
        f->show();
        if (create)
            made.hooks.pCreate(host.get(), f);
        QCoreApplication::processEvents();
        return f;
    }

    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<TJobListHandler> jobs;
    QPointer<TFQivDespatch> main;
    std::unique_ptr<QWidget> host;
    TFrameMade made;
};

TEST_F(HeadingMenu, ButtonBandsByPanelWidth)
{
    struct Band { int w; bool compact; QPoint tools, show, options; };
    const Band bands[] = {
        {219, true, {}, {}, {}},
        {220, false, {0, 19}, {73, 19}, {146, 19}},
        {290, false, {0, 19}, {73, 19}, {146, 19}},
        {291, false, {219, 0}, {0, 19}, {73, 19}},
        {363, false, {219, 0}, {0, 19}, {73, 19}},
        {364, false, {219, 0}, {292, 0}, {0, 19}},
        {436, false, {219, 0}, {292, 0}, {0, 19}},
        {437, false, {219, 0}, {292, 0}, {365, 0}},
    };
    TFrameHMenu *f = Make();
    for (const Band &b : bands) {
        f->resize(b.w + 122, f->height());
        QCoreApplication::processEvents();
        ASSERT_EQ(f->Panel4->width(), b.w);
        EXPECT_EQ(f->menuBtn->isVisible(), b.compact) << b.w;
        EXPECT_FALSE(f->Button5->isVisible()) << b.w;
        for (QPushButton *btn : {f->btnBook, f->Button3, f->Button4, f->LMDButton2, f->LMDButton1, f->Button1})
            EXPECT_EQ(btn->isVisible(), !b.compact) << b.w << " " << btn->objectName().toStdString();
        if (b.compact) {
            EXPECT_EQ(f->menuBtn->pos(), QPoint(0, 0));
            continue;
        }
        EXPECT_EQ(f->LMDButton2->pos(), b.tools) << b.w;
        EXPECT_EQ(f->LMDButton1->pos(), b.show) << b.w;
        EXPECT_EQ(f->Button1->pos(), b.options) << b.w;
        EXPECT_EQ(f->Button4->pos(), QPoint(146, 0));
    }
}

TEST_F(HeadingMenu, StartUpVisibility)
{
    struct Case {
        const char *what;
        std::function<void()> set;
        std::function<void(TFrameHMenu *)> check;
    };
    const Case cases[] = {
        {"book jobs off", [] { PrefBookJobs = false; },
         [](TFrameHMenu *f) {
             EXPECT_FALSE(f->btnBook->isVisible());
             EXPECT_FALSE(f->menuItems[QStringLiteral("Book Job")]->isVisible());
             EXPECT_FALSE(f->menuItems[QStringLiteral("Book Job")]->isEnabled());
         }},
        {"book jobs on", [] {}, [](TFrameHMenu *f) { EXPECT_TRUE(f->btnBook->isVisible()); }},
        {"clock off", [] { PrefShowClock = false; }, [](TFrameHMenu *f) { EXPECT_FALSE(f->ClockCheck->isActive()); }},
        {"clock on", [] {}, [](TFrameHMenu *f) { EXPECT_TRUE(f->ClockCheck->isActive()); }},
        {"no show window", [] { PrefNoShowWindow = true; },
         [](TFrameHMenu *f) {
             EXPECT_FALSE(f->LMDButton1->isVisible());
             EXPECT_FALSE(f->menuItems[QStringLiteral("Show Window")]->isVisible());
         }},
        {"generate permanents off", [] { PrefDisableGeneratePerms = true; },
         [](TFrameHMenu *f) {
             EXPECT_FALSE(f->toolsItems[QStringLiteral("Generate Permanents")]->isVisible());
             EXPECT_FALSE(f->toolsItems[QStringLiteral("Generate Tomorrows Permanents")]->isEnabled());
             EXPECT_FALSE(f->menuToolsItems[QStringLiteral("Generate Tomorrows Permanents")]->isVisible());
             // Only the Tools list's submenu is hidden.
             EXPECT_TRUE(f->menuToolsItems[QStringLiteral("Generate Permanents")]->isVisible());
         }},
        {"driver hours off", [] { prefDisableDriverHours = true; },
         [](TFrameHMenu *f) {
             EXPECT_FALSE(f->toolsItems[QStringLiteral("&Driver Hours")]->isVisible());
             EXPECT_TRUE(f->menuToolsItems[QStringLiteral("&Driver Hours")]->isVisible());
         }},
        {"devices without a device company", [] {},
         [](TFrameHMenu *f) {
             EXPECT_FALSE(f->toolsItems[QStringLiteral("Driver Devices")]->isVisible());
             EXPECT_FALSE(f->menuToolsItems[QStringLiteral("Driver Devices")]->isVisible());
             EXPECT_FALSE(f->windowItems[QStringLiteral("Driver Earnings")]->isVisible());
             EXPECT_FALSE(f->menuWindowItems[QStringLiteral("Driver Earnings")]->isVisible());
             EXPECT_FALSE(f->toolsItems[QStringLiteral("Driver Map (CTRL-M)")]->isEnabled());
         }},
        {"devices, earnings and map", [] {
             // Options of the layout's options element, as the server's layout
             // gives them (not among its frames' defaults).
             pugi::xml_document layout;
             layout.load_string(R"(<options devicecompanyid="3" allowdriverearnings="true" mapping="true"/>)");
             ReadLayoutOptions(layout.first_child());
         },
         [](TFrameHMenu *f) {
             EXPECT_TRUE(f->toolsItems[QStringLiteral("Driver Devices")]->isVisible());
             EXPECT_TRUE(f->windowItems[QStringLiteral("Driver Earnings")]->isVisible());
             EXPECT_TRUE(f->toolsItems[QStringLiteral("Driver Map (CTRL-M)")]->isEnabled());
         }},
        {"options for an administrator in any case", [] {},
         [](TFrameHMenu *f) {
             EXPECT_TRUE(f->Button1->isVisible());
             EXPECT_TRUE(f->menuItems[QStringLiteral("Options")]->isEnabled());
         }},
        {"no options for others", [] { OperatorName = QStringLiteral("mike"); },
         [](TFrameHMenu *f) {
             EXPECT_FALSE(f->Button1->isVisible());
             EXPECT_FALSE(f->menuItems[QStringLiteral("Options")]->isVisible());
         }},
        {"dark mode ticked", [] { CurrentTheme = 0; },
         [](TFrameHMenu *f) { EXPECT_TRUE(f->toolsItems[QStringLiteral("Dark Mode")]->isChecked()); }},
        {"advance time needs the permission", [] { OperatorName = QStringLiteral("mike"); },
         [](TFrameHMenu *f) { EXPECT_FALSE(f->toolsItems[QStringLiteral("Set Advance Time")]->isVisible()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetPrefs();
        ResetLayoutOptions();
        CurrentTheme = 1;
        c.set();
        TFrameHMenu *f = Make();
        EXPECT_EQ(f->height(), PrefShowClock ? 84 : 35);
        EXPECT_TRUE(f->DateLabel->text().isEmpty());
        EXPECT_TRUE(f->toolsItems[QStringLiteral("Pricing Summary")]->isVisible());
        c.check(f);
        made.hooks.pRefresh(f);
        c.check(f);
        delete f;
    }
}

TEST_F(HeadingMenu, TheManifestsEntryFollowsTheSettingEachTimeToolsOpens)
{
    TFrameHMenu *f = Make();
    QAction *manifests = f->toolsItems[QStringLiteral("Manifests")];
    for (const bool on : {true, false}) {
        PrefEnableManifesting = on;
        emit f->ToolsPopupMenu->aboutToShow();
        EXPECT_EQ(manifests->isVisible(), on);
    }
}

TEST_F(HeadingMenu, EveryCommandReachesItsEntryRoutine)
{
    QStringList calls;
    auto rec = [&calls](const char *name) { return [&calls, name] { calls << QString::fromLatin1(name); }; };
    ScreenServices.onBookNewJob = [&calls](int &book, int &bday) {
        calls << QStringLiteral("BookNewJob %1 %2").arg(book).arg(bday);
        return true;
    };
    ScreenServices.onShowChannelSelect = [&calls] { calls << QStringLiteral("ShowChannelSelect"); return true; };
    ScreenServices.onSearchJobs = rec("SearchJobs");
    ScreenServices.onShowManifestBuilder = rec("ShowManifestBuilder");
    ScreenServices.onShowManifestHistory = rec("ShowManifestHistory");
    ScreenServices.onShowManifestBilling = rec("ShowManifestBilling");
    ShellServices.onShowDespatcherCheckList = rec("ShowDespatcherCheckList");
    ScreenServices.onShowGeneratePermanent = rec("ShowGeneratePermanent");
    ScreenServices.onShowGeneratePermanents = rec("ShowGeneratePermanents");
    ScreenServices.onShowCompletedCheck = rec("ShowCompletedCheck");
    ScreenServices.onShowDriverMods = rec("ShowDriverMods");
    ScreenServices.onShowDriverHours = rec("ShowDriverHours");
    ScreenServices.onShowDeviceAccess = rec("ShowDeviceAccess");
    ScreenServices.onShowPricingSummary = rec("ShowPricingSummary");
    ScreenServices.onShowAddSignature = rec("ShowAddSignature");
    ScreenServices.onShowLastAllocated = rec("ShowLastAllocated");
    ScreenServices.onShowMapMain = rec("ShowMapMain");
    ScreenServices.onShowRecommendForm = rec("ShowRecommendForm");
    ScreenServices.onShowLateJobs = rec("ShowLateJobs");
    ScreenServices.onShowGeofenceReport = rec("ShowGeofenceReport");
    ScreenServices.onShowGeofenceSetup = rec("ShowGeofenceSetup");
    ScreenServices.onShowSetAdvanceTime = rec("ShowSetAdvanceTime");
    ScreenServices.onShowPreferences = rec("ShowPreferences");

    TFrameHMenu *f = Make();
    for (const char *hidden : {"Driver Devices", "Driver Map (CTRL-M)"}) {
        f->toolsItems[QString::fromLatin1(hidden)]->setEnabled(true);
        f->menuToolsItems[QString::fromLatin1(hidden)]->setEnabled(true);
    }
    const QList<QPair<const char *, const char *>> tools = {
        {"Manifest Build", "ShowManifestBuilder"},
        {"Manifest History", "ShowManifestHistory"},
        {"Manifest Billing", "ShowManifestBilling"},
        {"Despatcher Check List", "ShowDespatcherCheckList"},
        {"Generate a specific permanent", "ShowGeneratePermanent"},
        {"Generate for a specific date", "ShowGeneratePermanents"},
        {"Check Driver Times", "ShowCompletedCheck"},
        {"Driver Modifications", "ShowDriverMods"},
        {"&Driver Hours", "ShowDriverHours"},
        {"Driver Devices", "ShowDeviceAccess"},
        {"Pricing Summary", "ShowPricingSummary"},
        {"Manually Upload Signatures", "ShowAddSignature"},
        {"Last Allocated Jobs", "ShowLastAllocated"},
        {"Driver Map (CTRL-M)", "ShowMapMain"},
        {"Recommendation", "ShowRecommendForm"},
        {"Late Jobs", "ShowLateJobs"},
        {"Geofence Report", "ShowGeofenceReport"},
        {"Define Geofences", "ShowGeofenceSetup"},
        {"Set Advance Time", "ShowSetAdvanceTime"},
    };
    for (auto *items : {&f->toolsItems, &f->menuToolsItems})
        for (const auto &t : tools) {
            calls.clear();
            (*items)[QString::fromLatin1(t.first)]->trigger();
            EXPECT_EQ(calls, QStringList{QString::fromLatin1(t.second)}) << t.first;
        }
    const QList<QPair<QPushButton *, const char *>> buttons = {
        {f->btnBook, "BookNewJob 0 0"}, {f->Button3, "ShowChannelSelect"}, {f->Button4, "SearchJobs"},
        {f->Button1, "ShowPreferences"}};
    for (const auto &b : buttons) {
        calls.clear();
        QTest::mouseClick(b.first, Qt::LeftButton);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(b.second)});
        calls.clear();
        f->menuItems[b.first->text()]->trigger();
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(b.second)});
    }
    // Calendar and the run sheets stay as they are.
    EXPECT_FALSE(f->toolsItems[QStringLiteral("Calendar")]->isEnabled());
    EXPECT_FALSE(f->toolsItems[QStringLiteral("Run sheets")]->isVisible());
    EXPECT_FALSE(f->windowItems[QStringLiteral("RunSheet")]->isVisible());

    // A window not registered yet: an information box names it.
    ScreenServices.onSearchJobs = nullptr;
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(f->Button4, Qt::LeftButton);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, MsgKind::Information);
    EXPECT_EQ(answers.last().text, QStringLiteral("The job search window opens here."));
}

TEST_F(HeadingMenu, FloatingKindsThroughTheMainWindow)
{
    // Frames that offer every hook: the kind table decides which stay.
    for (int kind = 1; kind <= 11; ++kind)
        FrameRegistry.Register(QString::fromLatin1(FindFloatingKind(kind)->element), [](QWidget *owner) {
            auto *w = new QWidget(owner);
            TFrameMade m{w, {}};
            m.hooks.obj = w;
            m.hooks.pCreate = [](QWidget *, QObject *) { return true; };
            m.hooks.pDestroy = [](QObject *) { return true; };
            m.hooks.pRefresh = [](QObject *) { return true; };
            m.hooks.pKeypress = [](QObject *, QChar &, quint16 &, Qt::KeyboardModifiers) { return false; };
            m.hooks.pShowJob = [](QObject *, TListJob *, bool, bool) { return true; };
            m.hooks.pSelectDriver = [](QObject *, int) { return true; };
            m.hooks.pSelectJob = [](QObject *, int, int) { return true; };
            m.hooks.pFormMoved = [](QObject *) {};
            m.hooks.pMessageToDriver = [](QObject *, int, int) {};
            m.hooks.pDrivAvailableRefresh = [](QObject *, int) { return true; };
            m.hooks.pAllocateDateChange = [](QObject *, TDateTime) { return true; };
            m.hooks.pDriverStatusRefresh = [](QObject *) { return true; };
            return m;
        });
    TFrameHMenu *f = Make();
    const QList<QPair<const char *, int>> kinds = {
        {"Unallocated Work", 1}, {"&Allocated Work", 2}, {"Job Details", 3}, {"&Driver List", 4},
        {"Driver Messages", 5},  {"Queries", 6},         {"Driver Location", 7}, {"Hub Jobs", 8},
        {"All Allocated Work", 9}, {"Driver Earnings", 10}};
    QObject *firstDriverList = nullptr;
    for (const auto &k : kinds) {
        const int before = int(main->windowList.size());
        f->windowItems[QString::fromLatin1(k.first)]->setEnabled(true);
        f->windowItems[QString::fromLatin1(k.first)]->trigger();
        ASSERT_EQ(int(main->windowList.size()), before + 1) << k.first;
        auto *w = qobject_cast<TFLaunch *>(main->windowList.last());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, k.second);
        EXPECT_EQ(w->processKeys, FindFloatingKind(k.second)->processKeys);
        EXPECT_EQ(bool(w->callback->pShowJob), k.second == 3);
        EXPECT_EQ(bool(w->callback->pMessageToDriver), k.second == 5);
        EXPECT_EQ(bool(w->callback->pRefresh), QList<int>({1, 2, 3, 9}).contains(k.second)) << k.second;
        EXPECT_EQ(bool(w->callback->pDriverStatusRefresh), k.second == 4);
        EXPECT_EQ(bool(w->callback->pAllocateDateChange), QList<int>({1, 2, 4, 9}).contains(k.second)) << k.second;
        if (k.second == 4)
            firstDriverList = w->frame;
    }
    EXPECT_EQ(main->selectDriverData, firstDriverList);
    // A second driver list does not take the selection over.
    f->windowItems[QStringLiteral("&Driver List")]->trigger();
    EXPECT_EQ(main->selectDriverData, firstDriverList);

    f->toolsItems[QStringLiteral("Driver Stop Sequence (still in testing)")]->trigger();
    auto *stops = qobject_cast<TFLaunch *>(main->windowList.last());
    EXPECT_EQ(stops->kind, 11);
    EXPECT_TRUE(stops->processKeys);
    EXPECT_TRUE(stops->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(stops->width(), 800);
    EXPECT_TRUE(bool(stops->callback->pFormMoved));
    EXPECT_FALSE(bool(stops->callback->pAllocateDateChange));
}

TEST_F(HeadingMenu, OptionsReappliesTheSettingsAfterThePreferences)
{
    TFrameHMenu *f = Make();
    const int optionsLeft = f->Button1->x();
    ScreenServices.onShowPreferences = [] {
        PrefShowClock = false;
        PrefNoShowWindow = true;
        PrefBookJobs = false;
    };
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(f->height(), 35);
    EXPECT_FALSE(f->ClockCheck->isActive());
    EXPECT_TRUE(f->ActiveCaption->text().isEmpty());
    EXPECT_EQ(f->OldCaption->text(), QStringLiteral("Old Jobs:"));
    EXPECT_FALSE(f->btnBook->isVisible());
    EXPECT_FALSE(f->LMDButton1->isVisible());
    EXPECT_EQ(f->Button1->x(), f->LMDButton1->x());
    EXPECT_EQ(f->oldButton1Left, optionsLeft);

    ScreenServices.onShowPreferences = [] {
        PrefShowClock = true;
        PrefNoShowWindow = false;
    };
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(f->height(), 84);
    EXPECT_TRUE(f->ClockCheck->isActive());
    EXPECT_FALSE(f->DateLabel->text().isEmpty());
    EXPECT_EQ(f->ActiveCaption->text(), QStringLiteral("Active Jobs:"));
    EXPECT_TRUE(f->LMDButton1->isVisible());
    EXPECT_EQ(f->Button1->x(), optionsLeft);
}

TEST_F(HeadingMenu, AboutShowsTheVersion)
{
    TFrameHMenu *f = Make();
    ScriptedMessageAnswerer answers;
    f->toolsItems[QStringLiteral("About")]->trigger();
    ASSERT_EQ(answers.count(), 1);
    const TFileVersion v = ProgramFileVersion();
    const QStringList product = QString::fromLatin1(ProgramProductVersion()).split(QLatin1Char('.'));
    EXPECT_EQ(answers.last().kind, MsgKind::Information);
    EXPECT_TRUE(answers.last().text.endsWith(
        QString::asprintf("Version %d.%.2d.%.3d", v.major, v.minor, product.value(2).toInt())))
        << answers.last().text.toStdString();
}

TEST_F(HeadingMenu, ClockFromTheServerTime)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 15, 30)));
    ServerClockOffset = 1.0 + 2.0 / 24;   // a day and two hours ahead
    for (const bool usa : {false, true}) {
        UsaSettings = usa;
        TFrameHMenu *f = Make();
        f->ClockCheckTimer();
        EXPECT_EQ(f->DateLabel->text(), usa ? QStringLiteral("3/5/26") : QStringLiteral("5/3/26"));
        EXPECT_EQ(f->ClockLabel->text(), QStringLiteral("11:15"));
        EXPECT_EQ(f->SecLabel->text(), QStringLiteral("30"));
        delete f;
    }
}

// A second of the heading's clock. The count is a pass over every job: when
// the turn its timer fires in is taken, it runs in the next one, so the
// second is over once that turn has come.
void Second(TFrameHMenu *f)
{
    f->ClockCheckTimer();
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
}

// Three companies, the first two counted, and service "INT" not counted;
// both lists begin their replay.
void CountingDayBegins()
{
    CompanyCount = 3;
    CountCompanyCount = 2;
    CountCompanyIndexes[0] = 0;
    CountCompanyIndexes[1] = 1;
    NotCountedServiceList = {QStringLiteral("INT")};
    Replay(false, 3);
    Replay(true, 3);
}

TEST_F(HeadingMenu, JobCountersAtMostOnceAMinute)
{
    QDateTime now(QDate(2026, 3, 4), QTime(9, 0, 0));
    ScopedLocalClock clock([&now] { return now; });
    const QDate today = now.date();
    CountingDayBegins();
    PushRow(false, 1, today, QStringLiteral("serv=\"STD\""));
    PushRow(false, 2, today, QStringLiteral("serv=\"STD\" company=\"1\""));
    PushRow(false, 3, today.addDays(1), QStringLiteral("serv=\"STD\""));
    PushRow(false, 4, today.addDays(2), QStringLiteral("serv=\"STD\""));
    PushRow(false, 5, today.addDays(-3), QStringLiteral("serv=\"STD\""));
    PushRow(false, 6, today, QStringLiteral("serv=\"INT\""));               // not counted
    PushRow(false, 7, today, QStringLiteral("serv=\"STD\" company=\"2\"")); // company not counted
    PushRow(false, 8, today, QString());                                   // no rate code
    PushRow(true, 9, today, QStringLiteral("serv=\"STD\""));
    PushRow(true, 10, today.addDays(-1), QStringLiteral("serv=\"STD\""));
    Replay(false, 4);
    Replay(true, 4);

    TFrameHMenu *f = Make();
    auto numbers = [f] {
        return QStringList{f->ActiveCount->text(), f->CompletedCount->text(), f->TodayCount->text(),
                           f->TomorrowCount->text(), f->OldCount->text()};
    };
    // A busy handler: the clock runs, the count waits for the next second.
    JobListHandler->busy = true;
    Second(f);
    EXPECT_EQ(f->lastCount, 0);
    EXPECT_TRUE(f->ActiveCount->text().isEmpty());
    EXPECT_FALSE(f->ClockLabel->text().isEmpty());
    JobListHandler->busy = false;
    now = now.addSecs(1);
    Second(f);
    EXPECT_EQ(numbers(), (QStringList{"6", "2", "4", "1", "1"}));

    // An empty entry in the not-counted list skips the jobs without a rate.
    NotCountedServiceList = {QStringLiteral("INT"), QString()};
    now = now.addSecs(59);
    Second(f);
    EXPECT_EQ(f->ActiveCount->text(), QStringLiteral("6"));   // not a minute yet
    now = now.addSecs(1);
    Second(f);
    EXPECT_EQ(numbers(), (QStringList{"5", "2", "3", "1", "1"}));
}

// The counts follow rows that change day or service, leave one by one, go
// in a list's clear or in the sweep after a replay, each minute's count as
// a fresh walk of the lists would give it.
TEST_F(HeadingMenu, JobCountersFollowRowsThatChangeAndGo)
{
    QDateTime now(QDate(2026, 3, 4), QTime(9, 0, 0));
    ScopedLocalClock clock([&now] { return now; });
    const QDate today = now.date();
    CountingDayBegins();
    PushRow(false, 1, today, QStringLiteral("serv=\"STD\""));
    PushRow(false, 2, today.addDays(1), QStringLiteral("serv=\"STD\""));
    PushRow(false, 3, today.addDays(-2), QStringLiteral("serv=\"STD\""));
    PushRow(false, 4, today, QStringLiteral("serv=\"INT\""));
    PushRow(true, 5, today, QStringLiteral("serv=\"STD\""));
    PushRow(true, 6, today, QStringLiteral("serv=\"STD\""));
    Replay(false, 4);
    Replay(true, 4);
    const auto remove = [](bool completed, int book, const QDate &day) {
        pugi::xml_document doc;
        const int dn = (day.year() - 1900) * 10000 + day.month() * 100 + day.day();
        const QString text = QStringLiteral("<item><job book=\"%1\" bday=\"%2\"/></item>").arg(book).arg(dn);
        ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
        if (completed)
            JobListHandler->CompletedListPushHandler(1, doc.document_element());
        else
            JobListHandler->JobListPushHandler(1, doc.document_element());
    };

    // A job of `day` pushed again ready on another day.
    const auto moved = [](bool completed, int book, const QDate &day, const QDate &ready) {
        pugi::xml_document doc;
        const int dn = (day.year() - 1900) * 10000 + day.month() * 100 + day.day();
        const QString text = QStringLiteral("<item><job book=\"%1\" bday=\"%2\" ready=\"%31000\" serv=\"STD\"/></item>")
                                 .arg(book)
                                 .arg(dn)
                                 .arg(DDMMYYYY(ready));
        ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
        if (completed)
            JobListHandler->CompletedListPushHandler(0, doc.document_element());
        else
            JobListHandler->JobListPushHandler(0, doc.document_element());
    };

    TFrameHMenu *f = Make();
    // Active, completed, today, tomorrow, old.
    auto numbers = [f] {
        return QStringList{f->ActiveCount->text(), f->CompletedCount->text(), f->TodayCount->text(),
                           f->TomorrowCount->text(), f->OldCount->text()};
    };
    auto nextMinute = [&] {
        now = now.addSecs(60);
        Second(f);
    };
    Second(f);
    EXPECT_EQ(numbers(), (QStringList{"3", "2", "3", "1", "1"}));

    moved(false, 2, today.addDays(1), today);                      // tomorrow's job moved to today
    PushRow(false, 4, today, QStringLiteral("serv=\"STD\""));     // now a counted service
    PushRow(false, 1, today, QStringLiteral("serv=\"INT\""));     // now a service not counted
    remove(false, 3, today.addDays(-2));
    moved(true, 5, today, today.addDays(-1));                       // ready yesterday after all
    nextMinute();
    EXPECT_EQ(numbers(), (QStringList{"2", "2", "3", "0", "0"}));

    remove(true, 6, today);
    remove(true, 6, today);                                         // gone already: no change
    nextMinute();
    EXPECT_EQ(numbers(), (QStringList{"2", "1", "2", "0", "0"}));

    // The completed list cleared; a replay of the active list that no
    // longer sends job 4.
    Replay(true, 2);
    Replay(false, 3);
    moved(false, 2, today.addDays(1), today);
    PushRow(false, 1, today, QStringLiteral("serv=\"INT\""));
    Replay(false, 4);
    nextMinute();
    EXPECT_EQ(numbers(), (QStringList{"1", "0", "1", "0", "0"}));

    // The settings change: every row is counted again by the new ones.
    NotCountedServiceList.clear();
    nextMinute();
    EXPECT_EQ(numbers(), (QStringList{"2", "0", "2", "0", "0"}));
}

// The clock starts before the list links: a count before the server has
// replayed both lists, or while a replay after a reconnection is under way,
// would stand for a minute with the figures of part of the day ("Active
// Jobs: 0" on a busy day). The count waits for the replays' end as for a
// busy handler, and comes at the next second.
TEST_F(HeadingMenu, JobCountersWaitForTheServersWholeLists)
{
    QDateTime now(QDate(2026, 3, 4), QTime(9, 0, 0));
    ScopedLocalClock clock([&now] { return now; });
    const QDate today = now.date();
    struct Case {
        const char *name;
        bool activeReplayed;    // the active list's first replay has ended
        bool completedReplayed; // the completed list's
    };
    for (const Case &c : {Case{"neither list replayed", false, false}, Case{"only the active list", true, false},
                          Case{"only the completed list", false, true}}) {
        SCOPED_TRACE(c.name);
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        Replay(false, 3);
        Replay(true, 3);
        PushRow(false, 1, today);
        PushRow(false, 2, today);
        PushRow(true, 3, today);
        if (c.activeReplayed)
            Replay(false, 4);
        if (c.completedReplayed)
            Replay(true, 4);
        TFrameHMenu *f = Make();
        Second(f);
        EXPECT_EQ(f->lastCount, 0);
        EXPECT_TRUE(f->ActiveCount->text().isEmpty()) << f->ActiveCount->text().toStdString();
        EXPECT_TRUE(f->CompletedCount->text().isEmpty());
        EXPECT_FALSE(f->ClockLabel->text().isEmpty());
        if (!c.activeReplayed)
            Replay(false, 4);
        if (!c.completedReplayed)
            Replay(true, 4);
        now = now.addSecs(1);
        Second(f);
        EXPECT_EQ(f->ActiveCount->text(), QStringLiteral("2"));
        EXPECT_EQ(f->CompletedCount->text(), QStringLiteral("1"));
        EXPECT_EQ(f->TodayCount->text(), QStringLiteral("3"));
        delete f;
    }

    // A replay after a reconnection: the figures stay as they were until it
    // ends, then the next second counts the replayed lists.
    TFrameHMenu *f = Make();
    Second(f);
    ASSERT_EQ(f->ActiveCount->text(), QStringLiteral("2"));
    Replay(false, 3);
    PushRow(false, 1, today);
    PushRow(false, 2, today);
    PushRow(false, 4, today);
    now = now.addSecs(60);
    Second(f);
    EXPECT_EQ(f->ActiveCount->text(), QStringLiteral("2"));
    Replay(false, 4);
    now = now.addSecs(1);
    Second(f);
    EXPECT_EQ(f->ActiveCount->text(), QStringLiteral("3"));
    EXPECT_EQ(f->TodayCount->text(), QStringLiteral("4"));
}

// The minute's count is a pass over every job, and the heading's clock is a
// timer of whole seconds, as are others of the day's windows: in a turn that
// work in slices has already taken, the count runs in a later turn.
TEST_F(HeadingMenu, TheMinutesCountTakesATurnOfItsOwn)
{
    QDateTime now(QDate(2026, 3, 4), QTime(9, 0, 0));
    ScopedLocalClock clock([&now] { return now; });
    Replay(false, 3);
    Replay(true, 3);
    PushRow(false, 1, now.date());
    PushRow(false, 2, now.date());
    PushRow(true, 3, now.date());
    Replay(false, 4);
    Replay(true, 4);
    TFrameHMenu *f = Make();
    bool countedInThatTurn = true;
    QTimer::singleShot(1, Qt::PreciseTimer, f, [&] {
        TTurnSlice slice(3'000'000);
        while (!slice.Over()) {
        }
        f->ClockCheckTimer();
        countedInThatTurn = f->lastCount != 0;
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (f->lastCount != 0)
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(countedInThatTurn);
    EXPECT_NE(f->lastCount, 0);
    EXPECT_EQ(f->ActiveCount->text(), QStringLiteral("2"));
    EXPECT_EQ(f->CompletedCount->text(), QStringLiteral("1"));
    delete f;
}

TEST_F(HeadingMenu, MailNoticeAndItsSound)
{
    QStringList played;
    SetMediaPlayerSeam([&played](const QString &p) { played << p; });
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("mail.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    TFrameHMenu *f = Make();
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch\\frmHMenuFrameHMenu1"), true));
        reg.WriteString(QStringLiteral("wavMailAlert"), wav);
    }
    delete f;
    f = Make();
    EXPECT_EQ(f->wavMailAlert, wav);

    struct Step { int n; bool visible; const char *hint; int plays; };
    const Step steps[] = {
        {0, false, "", 0}, {1, true, "You have 1 unread E-Mail in Qiv", 1}, {3, true, "You have 3 unread E-Mails in Qiv", 2},
        {3, true, "You have 3 unread E-Mails in Qiv", 2}, {2, true, "You have 2 unread E-Mails in Qiv", 3},
        {3, true, "You have 3 unread E-Mails in Qiv", 4}, {0, false, "", 4}, {3, true, "You have 3 unread E-Mails in Qiv", 5},
    };
    for (const Step &s : steps) {
        f->UpdateUnreadMail(s.n);
        EXPECT_EQ(f->MailImage->isVisible(), s.visible) << s.n;
        if (s.visible) {
            EXPECT_EQ(f->MailImage->toolTip(), QString::fromLatin1(s.hint));
        }
        EXPECT_EQ(played.size(), s.plays) << s.n;
    }
    // Through the main window's heartbeat hook.
    main->onUnreadMail(1);
    EXPECT_EQ(f->MailImage->toolTip(), QStringLiteral("You have 1 unread E-Mail in Qiv"));
    EXPECT_EQ(played.size(), 6);

    // A missing file is silent.
    f->wavMailAlert = dir.filePath(QStringLiteral("gone.wav"));
    f->UpdateUnreadMail(5);
    EXPECT_EQ(played.size(), 6);

    // Choosing a sound plays it and keeps it.
    TFrameHMenu::ChooseMailSound = [wav](const QString &) { return wav; };
    QTest::mouseClick(f->MailImage, Qt::LeftButton);
    EXPECT_EQ(played.size(), 7);
    EXPECT_EQ(f->wavMailAlert, wav);
}

TEST_F(HeadingMenu, ThemeSwitchSurvivesARestart)
{
    GlobalsStartup(QStringList{});   // the workstation's registry root, as at start
    CurrentTheme = 1;
    TFrameHMenu *f = Make();
    QAction *tools = f->toolsItems[QStringLiteral("Dark Mode")];
    QAction *compact = f->menuToolsItems[QStringLiteral("Dark Mode")];
    compact->trigger();
    EXPECT_EQ(CurrentTheme, 0);
    EXPECT_TRUE(compact->isChecked());
    EXPECT_FALSE(tools->isChecked());   // only the clicked item
    CurrentTheme = 1;
    GlobalsStartup(QStringList{});
    EXPECT_EQ(CurrentTheme, 0);
    tools->trigger();
    EXPECT_EQ(CurrentTheme, 1);
    GlobalsStartup(QStringList{});
    EXPECT_EQ(CurrentTheme, 1);
}

// ---------------------------------------------------------------------------
// Against the demo site

class HeadingMenuDemo : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        RegisterHeadingMenuFrame();
        ScreenServices.clear();
        RegisterChannelScreens();
        MakeMainWindow();
    }
    void TearDown() override
    {
        CloseFloatingAndMainWindows();
        ScreenServices.clear();
        MainWindowServerTest::TearDown();
    }
    int JobsOn(int dayNumber)
    {
        int n = 0;
        for (const auto &r : JobListHandler->_activeJobList)
            if (r && r->bday == dayNumber)
                ++n;
        return n;
    }
};

TEST_F(HeadingMenuDemo, TheMenuInTheMainWindow)
{
    PrefShowClock = true;
    PrefBookJobs = true;
    PrefAdminUsers = QStringList{QStringLiteral("SARAH")};
    window->show();
    window->resize(1200, 760);
    QCoreApplication::processEvents();
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->height(), 84) << "the clock's height from the start, as after the preferences";
    ASSERT_TRUE(WaitForPushedLists());
    ASSERT_FALSE(JobListHandler->_activeJobList.empty());
    // The clock's first tick fills the clock and the counts.
    EXPECT_TRUE(WaitFor([&] { return !menu->ClockLabel->text().isEmpty() && !menu->ActiveCount->text().isEmpty(); }));
    EXPECT_TRUE(menu->Button1->isVisible());
    window->ApplyHeartbeat(ServerNow(), 2);
    EXPECT_TRUE(menu->MailImage->isVisible());
    SaveGrab(window, QStringLiteral("main_window_heading"));
    ExpectReadable(window, QStringLiteral("main_window_heading"));
    SaveGrab(menu, QStringLiteral("heading_menu"));

    // The Tools pop-up under its button.
    QTest::mouseClick(menu->LMDButton2, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->ToolsPopupMenu->isVisible());
    EXPECT_EQ(menu->ToolsPopupMenu->pos(), menu->LMDButton2->mapToGlobal(QPoint(0, menu->LMDButton2->height())));
    SaveGrab(menu->ToolsPopupMenu, QStringLiteral("heading_tools"));
    menu->ToolsPopupMenu->hide();

    // Narrow: only "Menu".
    menu->resize(300, menu->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->menuBtn->isVisible());
    SaveGrab(menu, QStringLiteral("heading_menu_narrow"));
    ExpectReadable(menu, QStringLiteral("heading_menu_narrow"));
    // The counters that fit whole stay; the others are hidden, not cut,
    // and come back when the strip is wide again.
    EXPECT_TRUE(menu->ActiveCaption->isVisible());
    EXPECT_TRUE(menu->ActiveCount->isVisible());
    EXPECT_FALSE(menu->CompletedCaption->isVisible());
    EXPECT_FALSE(menu->CompletedCount->isVisible());
    menu->resize(window->width(), menu->height());
    QCoreApplication::processEvents();
    for (QLabel *l : {menu->ActiveCaption, menu->CompletedCaption, menu->TodayCaption, menu->TomorrowCaption,
                      menu->OldCaption, menu->OldCount})
        EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();

    // The theme switch applies to the main window (grabbed in both themes).
    const int theme = CurrentTheme;
    menu->toolsItems[QStringLiteral("Dark Mode")]->trigger();
    EXPECT_EQ(CurrentTheme, theme == 0 ? 1 : 0);
    SaveGrab(window, CurrentTheme == 0 ? QStringLiteral("main_window_dark") : QStringLiteral("main_window_classic"));
    menu->toolsItems[QStringLiteral("Dark Mode")]->trigger();
    EXPECT_EQ(CurrentTheme, theme);

    // Channel Select opens the selection; ticking a channel and OK refreshes.
    int refreshes = 0;
    ShellServices.onRefreshFrames = [&refreshes] { ++refreshes; };
    bool opened = false;
    QTimer::singleShot(0, qApp, [&opened] {
        auto *d = qobject_cast<TFChannelSelect *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        opened = true;
        if (d->CheckListBox->count() > 0)
            d->CheckListBox->item(0)->setCheckState(Qt::Unchecked);
        SaveGrab(d, QStringLiteral("demo_channel_select"));
        ExpectReadable(d, QStringLiteral("demo_channel_select"));
        QTest::mouseClick(d->OkButton, Qt::LeftButton);
    });
    QTest::mouseClick(menu->Button3, Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_EQ(refreshes, 1);
}

// A despatcher who opened the driver details soon after logging in saw
// "Active Jobs: 0" on a busy day: the heading's clock starts before the list
// links, and its first tick counted lists the server had not yet replayed,
// a count that then stood for a minute. Here the clock ticks while the day is
// still coming in; once the lists have come the counters read the day's jobs,
// with the driver details opened from the driver list as a despatcher does.
TEST_F(HeadingMenuDemo, CountersReadTheDaysJobsOnceTheListsHaveCome)
{
    PrefShowClock = true;
    TFrameDriverList::Register();
    SetAllChannels(true);
    RegisterDriverDetailsScreen();
    TFQivP driverLink;
    driverLink.authid = FQivP->authid;
    FQivPDriver = &driverLink;
    struct Closing {
        ~Closing()
        {
            if (FDriverDetails) {
                FDriverDetails->busy = false;
                FDriverDetails->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            FQivPDriver = nullptr;
        }
    } closing;

    // A tick of the heading's running clock taken while the day is not all
    // there (the list links start after the heading), outside the job list's
    // own handling: at the first pass of the event loop that finds the clock
    // running. The window's start runs the loop after it has made the
    // heading and before it starts the links, so that pass comes while no
    // list has come, however fast the lists would come after it.
    QPointer<TFrameHMenu> menu;
    bool taken = false;
    const QMetaObject::Connection early =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
            if (taken)
                return;
            menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
            if (!menu || !menu->ClockCheck->isActive() || JobListHandler->busy
                || (JobListHandler->ActiveListLoaded() && JobListHandler->CompletedListLoaded()))
                return;
            taken = true;
            menu->ClockCheckTimer();
        });
    window->resize(1400, 800);
    window->show();
    const bool replayed = WaitForPushedLists();
    QObject::disconnect(early);
    ASSERT_TRUE(replayed);
    ASSERT_TRUE(taken) << "the day came in before the heading's clock could tick";
    ASSERT_TRUE(menu);

    // The driver details, by a double click on a driver's button.
    TFrameDriverList *drivers = nullptr;
    for (QWidget *f : window->frameList)
        if (auto *d = qobject_cast<TFrameDriverList *>(f))
            drivers = d;
    ASSERT_TRUE(drivers) << "no driver list in the demo layout";
    drivers->SetPage(0);
    ASSERT_TRUE(WaitFor([drivers] {
        drivers->RefreshDrivers();
        return !drivers->drivers.empty() && drivers->drivers.front()->btn && drivers->drivers.front()->btn->isVisible();
    }));
    QWidget *button = drivers->drivers.front()->btn;
    DoubleClickAt(button, button->rect().center());
    ASSERT_TRUE(WaitFor([] { return FDriverDetails && FDriverDetails->isVisible(); }));

    // The day's figures, by the site's counting rules (rate codes and
    // companies not counted left out).
    int active = 0, completed = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        active += !NotCountedServiceList.contains(r->rate.str()) && r->countThisCompany() ? 1 : 0;
    for (const auto &r : JobListHandler->_completedJobList)
        completed += !NotCountedServiceList.contains(r->rate.str()) && r->countThisCompany() ? 1 : 0;
    ASSERT_GT(active, 0);
    ASSERT_GT(completed, 0);
    EXPECT_TRUE(WaitFor([&] {
        return menu->ActiveCount->text() == QString::number(active)
            && menu->CompletedCount->text() == QString::number(completed);
    })) << "Active Jobs: " << menu->ActiveCount->text().toStdString() << " of " << active
        << ", Completed Jobs: " << menu->CompletedCount->text().toStdString() << " of " << completed;
    ExpectReadable(window, QStringLiteral("heading_counters_demo"));
    ExpectReadable(FDriverDetails, QStringLiteral("heading_counters_driver_details"));
}

// The windows of their own that the Tools menu opens come up over the main
// window, clear of the heading's buttons (left to the window manager they
// came up in the screen's top left corner, over "Tools" itself), and read
// in both themes.
TEST_F(HeadingMenuDemo, ToolsWindowsComeUpClearOfTheHeadingButtons)
{
    RegisterDriverHoursScreen();
    RegisterRecommendScreen();
    RegisterDriverModsScreen();
    window->setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(0, 28),
                              QSize(1200, 760)));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitForPushedLists());
    QRect buttons;
    for (QPushButton *b : {menu->Button3, menu->Button4, menu->LMDButton2, menu->LMDButton1})
        if (b->isVisible())
            buttons |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    ASSERT_TRUE(buttons.isValid());

    const struct {
        const char *item;
        const char *window;
    } cases[] = {
        {"&Driver Hours", "FDriverHours"},
        {"Recommendation", "FRecommend"},
        {"Driver Modifications", "FDriverMods"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const QString item = QString::fromLatin1(c.item);
        ExpectReadableAsOpened(
            QStringLiteral("tools_") + QString::fromLatin1(c.window),
            [&](const QString &) -> QWidget * {
                window->activateWindow();
                QTest::qWaitForWindowActive(window);
                QTest::mouseClick(menu->LMDButton2, Qt::LeftButton);
                QCoreApplication::processEvents();
                EXPECT_TRUE(menu->ToolsPopupMenu->isVisible());
                QAction *action = menu->toolsItems.value(item);
                EXPECT_NE(action, nullptr);
                if (!action)
                    return nullptr;
                action->trigger();
                menu->ToolsPopupMenu->hide();
                QWidget *opened = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->objectName() == QLatin1String(c.window))
                        opened = w;
                EXPECT_NE(opened, nullptr);
                if (!opened)
                    return nullptr;
                QTest::qWaitForWindowExposed(opened);
                QCoreApplication::processEvents();
                EXPECT_FALSE(opened->frameGeometry().intersects(buttons))
                    << "at " << opened->frameGeometry().x() << "," << opened->frameGeometry().y() << " over the buttons";
                EXPECT_TRUE(window->frameGeometry().contains(opened->frameGeometry().center()));
                return opened;
            },
            [](QWidget *w) { w->close(); });
    }
}

// The theme switch reaches the windows that are not open at the switch too:
// Job Search (made once and kept) and Send SMS (made afresh each time),
// opened and closed before the switch and opened again after it, come up in
// the theme switched to, and back again. Each is read in the theme in force,
// as the despatcher sees it: the both-themes check applies each theme itself,
// and so would hide a window the switch left in the old one.
TEST_F(HeadingMenuDemo, WindowsOpenedAfterTheThemeSwitchTakeTheNewTheme)
{
    RegisterJobSearch();
    RegisterMessagingScreens();
    SMSConfigured = true;
    window->show();
    window->resize(1400, 900);
    QCoreApplication::processEvents();
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitForPushedLists());
    int book = 0, bday = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r && r->book > 0) {
            book = r->book;
            bday = r->bday;
            break;
        }
    ASSERT_GT(book, 0);
    QAction *darkMode = menu->toolsItems[QStringLiteral("Dark Mode")];
    ASSERT_NE(darkMode, nullptr);
    if (CurrentTheme != 1)
        darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 1);

    // The window's own ground, as painted: its colour and the texts on it,
    // read in the theme in force.
    auto expectGround = [](QWidget *w, const char *name) {
        SCOPED_TRACE(name);
        const QColor ground = ThemeColour(0);
        EXPECT_EQ(w->palette().color(QPalette::Window), ground);
        // A point of the window that no control covers (a plain panel that
        // only holds a layout paints nothing of its own).
        auto bareAt = [w](int x, int y) {
            const QWidget *c = w->childAt(x, y);
            return !c || (qstrcmp(c->metaObject()->className(), "QWidget") == 0 && !c->autoFillBackground());
        };
        QPoint bare(-1, -1);
        for (int y = 1; y < w->height() && bare.x() < 0; y += 3)
            for (int x = 1; x < w->width(); x += 3)
                if (bareAt(x, y)) {
                    bare = QPoint(x, y);
                    break;
                }
        ASSERT_GE(bare.x(), 0);
        const QImage painted = w->grab().toImage();
        ASSERT_FALSE(painted.isNull());
        EXPECT_EQ(painted.pixelColor(bare).rgb(), ground.rgb())
            << "painted " << painted.pixelColor(bare).name().toStdString() << " at " << bare.x() << "," << bare.y()
            << ", the theme's " << ground.name().toStdString();
        const QStringList findings = ReadabilityFindings(w);
        EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
    };
    auto openSearch = [&](const char *when) {
        SCOPED_TRACE(when);
        QTest::mouseClick(menu->Button4, Qt::LeftButton);   // "Job Search"
        QCoreApplication::processEvents();
        TFJobSearch *search = JobSearchWindow();
        ASSERT_NE(search, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
        expectGround(search, "Job Search");
        search->close();
        QCoreApplication::processEvents();
    };
    auto openSms = [&](const char *when) {
        SCOPED_TRACE(when);
        bool seen = false;
        {
            DialogRun<TFSendSMS> run([&](TFSendSMS &d) {
                seen = true;
                expectGround(&d, "Send SMS");
                QTest::mouseClick(d.Button2, Qt::LeftButton);   // "Cancel"
            });
            ScreenServices.SendSmsDialog(0, QString(), QStringLiteral("Your courier is on the way"),
                                         QStringLiteral("SMS Job %1").arg(book), book, bday);
        }
        EXPECT_TRUE(seen);
    };

    openSearch("Classic, before the switch");
    openSms("Classic, before the switch");
    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 0);
    openSearch("after the switch to Dark Mode");
    openSms("after the switch to Dark Mode");
    openSearch("Dark Mode, opened again");
    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 1);
    openSms("after the switch back to Classic");
    openSearch("after the switch back to Classic");
}

// Message boxes (About from the Tools menu, a question, an error) come up in
// the theme in force: after the switch to Dark Mode their ground is the
// theme's, their texts read on it, and back in Classic they are Classic's.
TEST_F(HeadingMenuDemo, MessageBoxesTakeTheThemeInForce)
{
    window->show();
    window->resize(1400, 900);
    QCoreApplication::processEvents();
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    QAction *darkMode = menu->toolsItems[QStringLiteral("Dark Mode")];
    ASSERT_NE(darkMode, nullptr);
    if (CurrentTheme != 1)
        darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 1);

    // Each box as MessageDialog shows it, made, shown, read and closed.
    int boxes = 0;
    SetMessageAnswerer([&](const MessageRequest &request) {
        ++boxes;
        SCOPED_TRACE(request.caption.toStdString());
        const std::unique_ptr<QMessageBox> box = MakeMessageBox(request, window);
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QCoreApplication::processEvents();
        const QColor ground = ThemeColour(0);
        EXPECT_EQ(box->palette().color(QPalette::Window), ground);
        const QImage painted = box->grab().toImage();
        EXPECT_EQ(painted.pixelColor(2, 2).rgb(), ground.rgb())
            << "painted " << painted.pixelColor(2, 2).name().toStdString() << ", the theme's "
            << ground.name().toStdString();
        const QStringList findings = ReadabilityFindings(box.get());
        EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
        if (CurrentTheme == 0)
            SaveGrab(box.get(), QStringLiteral("message-box-") + request.caption.toLower());
        box->close();
        return MsgResult::None;
    });
    auto every = [&](const char *when) {
        SCOPED_TRACE(when);
        QTest::mouseClick(menu->LMDButton2, Qt::LeftButton);   // "Tools"
        QCoreApplication::processEvents();
        menu->toolsItems[QStringLiteral("About")]->trigger();
        menu->ToolsPopupMenu->hide();
        ConfirmYesNo(QStringLiteral("Are you sure you want to give this job back to the remote system?"));
        ShowErrorMessage(QStringLiteral("Failed to allocate job: the driver is not logged on"));
    };
    every("Classic");
    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 0);
    every("Dark Mode");
    darkMode->trigger();
    ASSERT_EQ(CurrentTheme, 1);
    every("Classic again");
    SetMessageAnswerer(nullptr);
    EXPECT_EQ(boxes, 9);
}

TEST_F(HeadingMenuDemo, GenerateTomorrowsPermanents)
{
    window->show();
    QCoreApplication::processEvents();
    auto *menu = qobject_cast<TFrameHMenu *>(HeadingMenuFrame);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitForPushedLists());
    ASSERT_FALSE(JobListHandler->_activeJobList.empty());
    QDate next = QDate::currentDate().addDays(1);
    while (next.dayOfWeek() > 5)
        next = next.addDays(1);
    const int nextDay = (next.year() - 1900) * 10000 + next.month() * 100 + next.day();
    const int before = JobsOn(nextDay);

    ScriptedMessageAnswerer answers{MsgResult::No};
    server->clearRequests();
    menu->toolsItems[QStringLiteral("Generate Tomorrows Permanents")]->trigger();
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    EXPECT_EQ(answers.last().kind, MsgKind::Confirmation);
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("This option will generate permanents")));

    answers.clear();
    answers.push(MsgResult::Yes);
    menu->toolsItems[QStringLiteral("Generate Tomorrows Permanents")]->trigger();
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<permanent from=\"sarah\""))) << sent[0].text.toStdString();
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.last().text,
              QStringLiteral("Permenants have been generated and will be appearing\rin despatch shortely."));
    EXPECT_TRUE(WaitFor([&] { return JobsOn(nextDay) == before + 3; })) << JobsOn(nextDay);

    // A refused request shows the error with the reason.
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><refuse module=\"despatch\" element=\"permanent\" reason=\"Busy\"/></qiv>"));
    answers.clear();
    answers.push(MsgResult::Yes);
    menu->toolsItems[QStringLiteral("Generate Tomorrows Permanents")]->trigger();
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Permanent jobs were not generated.\r")))
        << answers.last().text.toStdString();
}

} // namespace

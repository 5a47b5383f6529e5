#pragma once
// The main window. The program entry creates it before the log-in (so it is
// the application's main window) and shows it after a successful log-in.
// When shown it subscribes the pushed lists, starts the heartbeat, builds its
// work area from the server-held screen layout "despatch.xml" (panels,
// splitters and the frames of FrameRegister.h), restores the despatcher's
// sizes, starts the frames and the list-push modules. While running every
// subsystem drives the frames through it (ShowJob, SelectDriver, refreshes,
// the compliance filter); it routes keys to the frames, opens floating frame
// windows (TFLaunch) and rebuilds the list-push links after a lost server.
#include "core/SharedRecords.h"
#include "core/TDListComms.h"
#include "shell/FrameKeyFeed.h"

#include <QList>
#include <QMap>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

class QAction;

class QTimer;
class TFLaunch;
class TListJob;
class TQivJob;

// A panel of the screen layout: caption, colour, font "Tahoma" 10; its
// children are edge-aligned (AlignLayout.h).
class TLayoutPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TLayoutPanel(QWidget *parent);
    QString caption;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Text of the screen layout request's failure.
extern const char *const LayoutLoadFailedText;

class TFQivDespatch : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFQivDespatch(QWidget *parent = nullptr);
    ~TFQivDespatch() override;

    // ---- Layout state ----
    QWidget *workArea = nullptr;  // the parent of the top-level layout elements
    QList<QWidget *> panelList;   // layout panels (not owned)
    QList<QWidget *> frameList;   // layout frames (not owned)
    QList<QWidget *> windowList;  // open floating frame windows (not owned)
    // One register per live frame; made at show, emptied at close.
    std::vector<std::unique_ptr<TCallbackRegister>> registerList;
    // The registers the close took out of the list, kept with the window.
    std::vector<std::unique_ptr<TCallbackRegister>> closedRegisters;
    bool registerListMade = false;

    // ---- Run state ----
    QList<int> currentCompliance;
    bool hasCompliance = false;   // currentCompliance has been made (first show)
    int selectedDriver = 0;
    double currentAllocatedDate = 0;
    int lastDriverCount = -1;
    bool refreshingDrivers = false;
    bool reconnecting = false;
    bool closing = false;
    bool maximisedPref = false;
    bool layoutLoaded = false;
    double despatchStarted = 0;   // local time the window was created
    int showsRun = 0;             // shows that went past the log-in test

    // The job last shown with ShowJob, kept by key; SelectedJob() finds the
    // row again (null when none or when it has left the lists).
    int selectedBook = 0;
    int selectedBday = 0;
    TListJob *SelectedJob() const;

    // Focus hooks of the unallocated and allocated lists on this window.
    QObject *unallocatedData = nullptr;
    pFocusUnallocated FocusUnallocated;
    QObject *allocatedData = nullptr;
    pFocusAllocated FocusAllocated;
    QObject *allocatedStopsData = nullptr;
    pFocusAllocatedStops FocusAllocatedStops;
    // The driver selection target (the last driver list of the layout).
    QObject *selectDriverData = nullptr;
    QObject *visibleDriverData = nullptr;
    pSelectNextDriver selectNextDriver;
    pSelectPrevDriver selectPrevDriver;
    pVisibleDriver visibleDriver;
    void SetDriverTarget(QObject *frame);
    void ClearDriverTarget();
    // The job details frame's browser when it sits here (its focus proxy
    // then takes part in the arrow-key routing).
    QWidget *WB = nullptr;
    // The job the job details frame shows (its own record; not owned here).
    TQivJob *currentJob = nullptr;

    QTimer *RepaintTimer = nullptr;          // the heartbeat, 30 s once shown
    QTimer *complianceCheckTimer = nullptr;  // 100 ms one-shot

    // ---- Hooks of other windows (empty until their windows exist) ----
    std::function<void()> onToggleLiveMap;           // Ctrl+M
    std::function<QWidget *()> driverDetailsWindow;  // for IsOnMainScreen
    std::function<void(int drno)> driverDetailsSetDriver;
    // The driver details window's remembered size (-1 until known), kept
    // with the main window's own state as "detailsWidth" and "detailsHeight".
    int detailsWidth = -1;
    int detailsHeight = -1;
    // Handlers of "drmsg" (message list) and "query" (queries frame); a list
    // whose handler is not set is not subscribed.
    TListCommsHandler driverMessageListHandler;
    TListCommsHandler queryListHandler;

    // ---- Layout ----
    bool LoadLayout();  // request, walk; false when the request failed
    void ProcessNode(QWidget *parent, pugi::xml_node n);
    QWidget *AddPanel(QWidget *parent, const pugi::xml_node &n);
    QWidget *AddFrame(QWidget *parent, const pugi::xml_node &n, const QString &element);
    QWidget *CreateASplitter(QWidget *parent, int align);
    // The stable name of a new frame of this class ("FrameDriverList1").
    QString NextFrameName(const QString &className);

    // ---- Operations ----
    void ShowJob(TListJob *row, bool forceRefresh, bool fromDocket);
    void ShowJob(int jobno, int jobday, bool forceRefresh, bool fromDocket);
    void SelectDriver(int drno);
    // Selects the job's row in every list holding it; the job details then
    // show that job (when a list rebuilt since showed another one).
    void SelectJob(int jobno, int jobday);
    void SendMessageToDriver(QWidget *parent, int drno);
    bool DriverVisible(int drno);
    void SetAllocatedDate(double date);
    void RefreshAvailableDrivers(int nvisible);
    void RefreshDriverStatus();
    void RefreshFrames();
    void CheckCompliant(const QList<int> *required);
    void AfterDriversHaveLoaded();
    bool IsOnMainScreen(QWidget *control) const;
    bool IsOnMainDespatchScreen(QWidget *control) const;
    static bool checkWindowVisibility(const QRect &bounds);
    static bool checkWindowVisibility(const QRect &bounds, const QList<QRect> &monitors);
    void FixWindows();
    bool listReconnect();

    // Frames subscribe their own pushed lists here (module 1..4); the window
    // keeps a record and subscribes them again after a reconnection.
    void SubscribeList(int module, const QString &listname, TListCommsHandler handler, bool refresh);
    void UnsubscribeList(int module, const QString &listname);
    int FrameListCount() const { return int(frameLists.size()); }

    // Floating frame windows: makes and shows one of that kind.
    TFLaunch *OpenFloatingWindow(int kind, bool processKeys);
    void OpenQueriesWindow();     // Ctrl+Q
    void OpenDriverListWindow();  // Ctrl+D
    void ToggleLiveMap();         // Ctrl+M
    void ExitApplication();       // Ctrl+E

    // The per-user key "\Software\Calvane\Despatch" + RegistrySuffix.
    static QString UserKey();

    // ---- Heartbeat ----
    void RepaintTimerTimer();
    QString WorkstationIP;  // found at the first beat that can
    // Applies one beat's results (main thread).
    void ApplyHeartbeat(double serverTime, int newMail);
    // The unread-mail figure last given to the heading menu (-1: none yet).
    int lastUnreadMail = -1;
    std::function<void(int)> onUnreadMail;  // the heading menu's UpdateUnreadMail

    // Registered by every running heartbeat; exit waits for them.
    static std::atomic<int> RunningBeats;
    static std::atomic<bool> Stopping;

signals:
    // The page was given a job (or none) by ShowJob: a list with another job
    // chosen chooses none.
    void PageJobChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TSubscription {
        int module;
        QString name;
        TListCommsHandler handler;
        bool refresh;
    };
    void FormShow();
    void FormClose();
    void SubscribeStandardLists();
    void StartModules();
    void RestoreSizes();
    void ComplianceCheckTimerTimer();
    bool KeyDown(const QKeyEvent &key);
    // True when `key` is the shortcut of one of the window's enabled actions.
    bool IsOwnShortcut(const QKeyEvent *key) const { return OwnShortcut(key) != nullptr; }
    // The window's enabled action whose shortcut the key is; null when none.
    QAction *OwnShortcut(const QKeyEvent *key) const;
    bool KeyPress(QChar ch);
    static TDListComms *Module(int module);

    QString m_designCaption;
    QList<TSubscription> frameLists;
    QPointer<TDListComms> m_drmsgOn;  // module 1 that has "drmsg"/"query"
    bool m_closed = false;
    bool m_showQueued = false;
    // The keys typed in the window, handed to KeyDown once each.
    TFrameKeyFeed m_keys{this};
};

// The one main window; null until the program entry creates it.
extern TFQivDespatch *FQivDespatch;
// The heading menu frame of the layout; null when there is none.
extern QWidget *HeadingMenuFrame;
// The heading's height: 84 with the clock and job counters (PrefShowClock),
// else 35. The layout builder and the heading itself keep to it.
int HeadingMenuHeight();

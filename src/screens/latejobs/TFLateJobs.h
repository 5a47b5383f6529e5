#pragma once
// "Late Jobs": the stay-on-top window (one at a time) that lists the jobs
// late for pick-up and for delivery under the despatcher's rule, amount and
// filters, shows the selected job's driver with the driver's other jobs, and
// lets the despatcher mark contacts, delay jobs and open the usual job
// dialogs from the lists.
//
// The scan state lives in a TLateJobsEngine the window owns; a
// TLateJobThread times the scans (10 seconds after opening, then 3 seconds
// after each one, at once after a pushed change but no sooner than a second
// after the previous scan, so that a stream of changes scans once a second)
// and hands each cycle to the main thread, which scans in slices across turns
// of its event loop and changes both lists at once in the cycle's last turn.
// Settings and columns are kept per user under the key
// "\Software\Calvane\Despatch" + RegistrySuffix + "\latejobs".
#include "core/TurnSlice.h"
#include "screens/latejobs/LateDisplay.h"
#include "screens/latejobs/LateJobsEngine.h"
#include "screens/latejobs/TLateListModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;
class TFLateJobs;
class TFQivP;
class TGridLookHeader;
class TLateJobThread;
class TQivJob;

class TFLateJobs : public QWidget
{
    Q_OBJECT
public:
    // Scan timer intervals of new windows (tests shorten them).
    static int FirstScanMs;
    static int ScanPeriodMs;
    // The least time between a cycle and a scan a change brings forward.
    static int ChangeGapMs;

    explicit TFLateJobs(QWidget *parent = nullptr);
    ~TFLateJobs() override;

    // The open window, or null.
    static TFLateJobs *Instance();
    static QString RegistryKey();

    // ---- scan ----
    TLateScanSettings ScanSettings() const;
    void ScanLateJobs();
    void RefreshLateLists();
    // ScanLateJobs then RefreshLateLists, at once (the despatcher's own
    // changes). A timed cycle under way is done by it.
    void RunCycle();
    // The timer's cycle: the scan in slices of at most ScanSliceNs of a
    // turn (core/TurnSlice.h) across turns of the event loop, then the lists
    // change at once in a turn of their own; `done` is told then.
    void TimedCycle(std::function<void()> done);
    // The rest of a timed cycle at once (tests and benchmarks).
    void FinishTimedCycle();
    // Half the usual share of a turn: a scan comes round every few seconds
    // and is in no hurry, while the turns it runs in also carry the pushed
    // changes and the lists' painting; a scan of a big day takes a few more
    // turns, and a turn the machine stalls in stays within a frame.
    static inline qint64 ScanSliceNs = TTurnSlice::WorkNs / 2;

    // ---- columns, orders, driver ----
    void FixPickupColumns();
    void FixDeliveryColumns();
    void AvailableColumnsPopup();
    void AvailableDropColumnsPopup();
    void PUColumnClick();
    void DropColumnClick();
    void ChangeSortOrder(TLateList list, int kind);
    void PUUpdateScreen();
    void DELUpdateScreen();
    void ShowDriver(int drno);

    // ---- option handlers ----
    void filtertypeChange();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void fromDateChange();
    void ToDateChange();
    void dateClearbtnClick();
    void Button6Click();
    void modbtnsClick();
    void DisplayHideOptionsClick();
    void AddBtnClick();
    void DelBtnClick();
    void addCBtnClick();
    void delCBtnClick();
    void ServCodesExit();
    void custCodesExit();
    // A date picker is unset while it shows nothing.
    static bool DateUnset(const QDateEdit *picker);

    // ---- mouse ----
    void ListClick(TLateList list);
    void ListDblClick(TLateList list);
    void HeaderClick(TLateList list, int column);

    // ---- actions ----
    bool SendContactedMessage(int book, TDateTime bday, const QString &kind, const QString &name);
    void MarkClick(TLateList list, QChar letter, const QString &command);
    void DelayClick(TLateList list);
    void NoteClick(TLateList list);
    void QueryClick(TLateList list);
    void SetTimeClick(TLateList list);
    void ModJobClick(TLateList list);
    void EventCodeClick(TLateList list);
    void DespatchNoteClick(TLateList list);
    void LMDButton7Click();
    void LMDButton1Click();

    // The selected job's row of a list, or null: the job the despatcher
    // chose, wherever a scan or a re-sort has moved it since (holding the
    // lock).
    TListJob *SelectedJob(TLateList list);
    QTableView *GridOf(TLateList list) const;
    TLateListModel *ModelOf(TLateList list) const;

    // ---- state ----
    TLateJobsEngine engine;
    std::unique_ptr<TLateJobThread> thread;
    TLateColumns PUcolumns, activePUcolumns, Dropcolumns, activeDropcolumns;
    int LastPUCount = -1;
    int LastDelCount = -1;
    int OptionsPanelWidth = 265;
    std::unique_ptr<TFQivP> latejobsQivP;
    int scans = 0;  // cycles run (tests)
    QStringList slideWidths;  // widths of the last slide (tests)
    int scanSlices = 0;  // turns the timed cycles took (tests)

    // ---- controls ----
    QFrame *Panel11 = nullptr;
    QToolButton *DisplayHideOptions = nullptr;
    QDateEdit *fromDate = nullptr, *ToDate = nullptr;
    QPushButton *dateClearbtn = nullptr;
    QFrame *OptionsPanel = nullptr;
    QComboBox *filtertype = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr, *filterLateReadyTimeMins = nullptr;
    QLabel *units = nullptr;
    QPushButton *LMDButton7 = nullptr, *LMDButton1 = nullptr;
    QMenu *AvailablePUColumns = nullptr, *AvailableDropColumns = nullptr;
    QCheckBox *FilterOnlyLatePUPastReady = nullptr, *OnlyMyJobs = nullptr, *JobsInColour = nullptr,
              *AllJobsInPickup = nullptr, *AllJobsInDelivery = nullptr, *showArrived = nullptr,
              *filterServiceCodes = nullptr, *filterCustomerCodes = nullptr, *modbtns = nullptr;
    QTableWidget *ServCodes = nullptr, *custCodes = nullptr;
    QPushButton *AddBtn = nullptr, *DelBtn = nullptr, *addCBtn = nullptr, *delCBtn = nullptr, *Button6 = nullptr;
    QLabel *currentFilter = nullptr;
    QLabel *Label2 = nullptr, *LatePickupCount = nullptr, *Label3 = nullptr, *LateDeliveryCount = nullptr;
    QTableView *LatePUList = nullptr, *LateDropList = nullptr, *DriverJobs = nullptr;
    TLateListModel *puModel = nullptr, *dropModel = nullptr, *driverModel = nullptr;
    QSplitter *Splitter = nullptr;
    QFrame *lpmodbuttonpanel = nullptr, *ldModButtonPanel = nullptr;
    QLabel *DrNumber = nullptr, *DrName = nullptr, *DrStatus = nullptr, *DrMessage = nullptr;

    // The action buttons of a panel, by name ("CustomerBtn", "DriverBtn",
    // "ActionBtn", "DelayBtn", "Notebtn", "Querybtn", "SetTimeBtn",
    // "ModJobbtn", "EventCodeBtn", "DespatchNoteBtn").
    QToolButton *ActionButton(TLateList list, const QString &name) const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ScanSlice();
    void TellTimer();
    QTimer *m_sliceTimer = nullptr;
    bool m_scanRowsDone = false;
    std::function<void()> m_timedDone;

    void BuildLayout();
    QFrame *BuildButtonPanel(TLateList list);
    void LoadSettings();
    void SaveSettings();
    // The count caption (when the count changed), rows and repaint of a list.
    void UpdateListCount(TLateList list);
    // The current driver panel shows the driver of the job selected in the
    // list last chosen from, and is cleared when that job has left it.
    void FollowPanel(TLateList list);
    // The grids after jobs shown in them were removed (once per turn).
    void FollowRows();
    QTimer *m_followTimer = nullptr;
    int m_panelList = -1;    // the list whose selection the panel shows
    int m_panelDriver = 0;   // the driver the panel was last filled for
    void FixColumns(TLateList list);
    void ColumnsPopup(TLateList list);
    void ColumnClick(TLateList list);
    void CaptureWidths(TLateList list);
    void ThemeGrids();
    void CodeGridAdd(QTableWidget *grid);
    void CodeGridDelete(QTableWidget *grid);
    void CodeGridExit(QTableWidget *grid);
    QPoint ButtonPoint(TLateList list, const QString &name) const;
    // What a job action needs of the selected row, copied under the lock.
    struct TPicked {
        int book = 0;
        int bday = 0;
        TDateTime time_b = 0;
        QString bflags;
        QString client;
        std::unique_ptr<TQivJob> job;
    };
    std::optional<TPicked> Pick(TLateList list, bool withJob);

    bool m_shownOnce = false;
    bool m_saved = false;
};

// Creates the window when there is none and shows it, or brings it forward.
void ShowLateJobs();
// Registers ShowLateJobs with the screen entry routines.
void RegisterLateJobsScreen();

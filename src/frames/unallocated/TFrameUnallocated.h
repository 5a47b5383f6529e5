#pragma once
// The unallocated work list: the jobs of the active list that no driver holds
// yet, on the despatcher's channels, with advanced work held back. Layout
// element "unallocated" and floating window kind 1. Built on the shared
// job-list view (src/frames/joblist): its entries hold the shown rows
// (SectionShown) and the held-back advanced work (SectionHeld) by job key.
//
// Grid rows: grid row r (r >= 1) is view row r - 1; 0 is the heading (no
// row). SelectedRow() answers the grid row of the view's current row.
//
// Settings: per-user key "\Software\Calvane\Despatch" + RegistrySuffix +
// "\frmUnallocated" + the frame's name, read at creation through the
// controls (site defaults "unalloc.*" for missing values), written only by
// a frame on the main window.
#include "core/TurnSlice.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/JobGrid.h"
#include "frames/joblist/JobEntries.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/SelectionKeeper.h"
#include "frames/joblist/UnstoredColumns.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "shell/FrameRegister.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <memory>

#include <functional>
#include <set>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class TFQivDespatch;
class TChosenRowRule;
class TSheetWriter;
class TFrameUnallocated;

// The grid: drag start, drops and mouse releases go to the frame; the keys
// that move the chosen row are the job grid's (JobGrid.h).
class TUnallocGrid : public TJobGrid
{
    Q_OBJECT
public:
    explicit TUnallocGrid(TFrameUnallocated *frame);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TFrameUnallocated *m_frame;
    QPoint m_pressPos;
    bool m_dragArmed = false;
    bool m_clickRefused = false;  // the press went nowhere: its release neither
};

class TFrameUnallocated : public QWidget, public TFrameCalls
{
    Q_OBJECT
public:
    explicit TFrameUnallocated(QWidget *owner);
    ~TFrameUnallocated() override;
    // The grid's background and text follow the theme in force unless the
    // despatcher chose colours of his own.
    void ThemeChanged() override;

    // ---- Hooks ----
    static bool UnallocatedCreate(QWidget *form, QObject *obj);
    static bool UnallocatedDestroy(QObject *obj);
    static bool UnallocatedRefresh(QObject *obj);
    static bool UnallocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift);
    static bool UnallocatedSelectJob(QObject *obj, int book, int bday);
    static void UnallocatedFormMoved(QObject *obj);
    static bool UnallocatedDateChange(QObject *obj, TDateTime date);
    static void UnallocatedFocus(QObject *obj);
    static bool UnallocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job);
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameUnallocated>(owner); }
    static void RegisterFrame();

    // ---- Rows ----
    bool ModifyJob(int book, int bday, const TListJob &lj);
    const SJob *GetCurrentJob() const;
    TListJob *CurrentJob() const;  // the current job row's job, or null
    void CommonTail();
    void SettleRows();
    int SelectedRow() const;             // grid row of the view's current row (0 none)
    void SetSelectedRow(int gridRow);    // sets it without the click handler
    void MoveSelectionDown();
    void MoveSelectionUp();
    // The list chooses no row: the opened row closes and the strip hides.
    void ChooseNoRow();
    // Runs a change of the rows the list makes itself (a re-sort, a refresh,
    // the held-back work coming and going): the chosen and the opened row
    // stay on their jobs wherever the change puts them, never on the row
    // that comes to their place; a chosen job gone takes its choice with it.
    void KeepingChoice(const std::function<void()> &change);
    int RowCount() const { return int(unallocatedList.size()) + 1; }

    // ---- Visibility and channels ----
    bool IsVisibleJob(const TListJob &lj) const;
    bool GetChannelsSelected(int c, int sa) const;
    void RefreshAdvancedWork();
    // The timer's RefreshAdvancedWork, in slices across turns of the event
    // loop (core/TurnSlice.h): the rows are tested a slice at a time, and
    // those found to change go at once at the end, each tested again as it
    // stands then. Nothing while a pass is under way.
    void TimedRefreshAdvancedWork();
    bool AdvancedPassRunning() const { return advancedPass != nullptr; }
    // The share of a turn that pass takes (0: one step of rows a turn, for
    // tests of what changes while it runs, whatever the machine's pace).
    static inline qint64 AdvancedPassSliceNs = TTurnSlice::WorkNs;
    void RefigureChannelSelect();
    void turnOffChannels();
    void SetAdvanceOption(int num);
    int GetAdvanceOption() const;
    TUnallocVisibility Visibility() const;
    void ShowAdvancedChange();
    void RadioButton5Click();
    void TrackBar1Change();
    void DateTimePicker1Change();
    // The picker's words "Current Work" for today or an earlier day.
    void ShowPickedDay();
    void ScrollChannelsClick();
    void ChannelSelectChange();
    void ReadyTimeFilterEnabledClick();
    // The ready-time filter read on leaving its box for another control of
    // the window, or on the release of an Enter pressed in it.
    void ReadyTimeFilterExit();
    // Set while the event that left the box, whose text did not read, is
    // still being delivered.
    bool readyLeavingRefused = false;

    // ---- Sorting ----
    void SortMe();
    void UpdateGrid(int rowCount);
    QString GetSortDescription() const { return UnallocSortDescription(sortorder, reverseSort); }
    void HeadingClick(int columnId);

    // ---- Columns ----
    void FixActiveColumns();
    // On a multi-driver site an opened pre-allocated job shows its driver
    // beside its service: the "Serv" column widens to hold both whole for
    // every shown job, unless the despatcher has sized it himself.
    void FitServiceColumn();
    // The columns the workstation keeps no width for widen to their
    // headings and the texts in view (UnstoredColumns.h).
    void WidenUnstoredColumns();
    TUnstoredColumns unstoredColumns;
    // A shown row that stops passing goes back to the held work.
    void HoldShownRow(const TJobKey &k);

    // ---- Painting ----
    TUnallocPaintOptions PaintOptions() const;
    // The server time the painters use: read once per paint pass (at most
    // every 200 ms), not per cell.
    TDateTime PaintNow() const;

    // ---- Actions ----
    void JobListClick();
    void JobListDblClick();
    void ShowToolbar(bool vis, bool loosefocus);
    void SetButtons(const TListJob &j);
    void SpeedButton1Click();   // allocate
    void SpeedButton4Click();   // override allocate
    void SpeedButton3Click();   // de-allocate
    void SpeedButton5Click();   // bulk allocation
    void SpeedButton6Click();   // vehicle
    void SpeedButton9Click();   // give back
    void LMDSpeedButton4Click();  // fees
    void btnChangeTimeClick();
    void btnSMSJobClick();
    void quickeventCodeBtnClick();
    void SwitchArea(int area);
    void UnallocatedPreallocateJob(const SJob &j);
    void MouseRelease(Qt::MouseButton button, const QPoint &pos);
    bool CanStartDrag() const;
    void StartDrag();
    bool AcceptsDrop(const QMimeData *data) const;
    void DropAt(const QMimeData *data, const QPoint &pos);
    void SpeedButton2Click();
    void ExpandRow(int gridRow, bool expand);
    bool IsExpanded(int gridRow) const;

    // ---- Export ----
    void exportExcelClick();
    // The sheet of the export (used by exportExcelClick and tests).
    void BuildExportSheet(TSheetWriter &sheet) const;

    void SetDetailSize(int size);
    void SaveSettings();
    QString RegistryKey() const;

    // ---- State ----
    TJobEntries unallocatedList{SectionShown};
    struct TAdvancedPass;
    std::shared_ptr<TAdvancedPass> advancedPass;  // the timed refresh under way
    void AdvancedPassSlice();
    void ApplyAdvancedPass(const TAdvancedPass &pass);
    void RefreshAdvancedRows();
    std::vector<TColumnInfo> columns;
    std::vector<TColumnInfo> activecolumns;
    TFQivDespatch *parentForm = nullptr;
    QWidget *hostForm = nullptr;
    int sortorder = 1;
    int reverseSort = 0;
    bool dontsort = false;
    bool dontUpdate = false;
    bool processExits = false;
    bool driverEnterMode = false;
    int oldUnallocRow = 0;
    int jobCount = 0;
    int optionsPanelWidth = 300;
    int JobExpandedHeight = ExpandedRowHeight;
    int defaultRowHeight = 18;
    TJobKey lastJob;  // the toolbar's job, by key
    // The job the despatcher last dragged out of the list (none once it has
    // left, or another row is chosen or a key pressed): leaving, it takes its
    // choice with it, the page keeping it.
    TJobKey draggedOut;
    TChannelAreas SpecialChannelsSelected{};
    QList<int> chooserChannels;  // ChannelList index per chooser entry
    TColor CLBackground = clNone, CLText = clNone, CLHeading = clNone, AdvJobBk = clNone, PermJobBk = clNone;
    bool created = false;
    bool replaying = false;  // between the observer's replay codes 3 and 4
    int sorts = 0;           // sorts run (benchmarks and tests)
    // A pushed change is applied at once but its re-sort and grid update
    // wait for the end of the event-loop turn (TJobEntries::SettleLater)
    // when that cannot move the selection: nothing or another job row is
    // selected (TTurnDeferral).
    TTurnDeferral deferral;

    // ---- Controls ----
    QLabel *UnallocHeading = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QLabel *currentChannelLabel = nullptr;
    QComboBox *ChannelSelect = nullptr;
    QLabel *Label5 = nullptr;
    QToolButton *SpeedButton7 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QToolButton *SpeedButton8 = nullptr;
    QToolButton *exportExcel = nullptr;
    QLabel *DriverNumberEntry = nullptr;
    QWidget *OptionsPanel = nullptr;
    QCheckBox *ShowAdvanced = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QRadioButton *RadioButton5 = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *ReadyTimeFilterEnabled = nullptr;
    QLineEdit *readytimefilter = nullptr;
    QCheckBox *ShowName = nullptr;
    QSpinBox *OptionFontSize = nullptr;
    QCheckBox *OptionLargeTopbarFont = nullptr;
    QCheckBox *UseOldIcons = nullptr;
    QCheckBox *HideIcons = nullptr;
    QCheckBox *ShowUnknownAddresses = nullptr;
    QCheckBox *ScrollChannels = nullptr;
    QCheckBox *HideMapIcon = nullptr;
    QCheckBox *NewJobSound = nullptr;
    QListWidget *excelColumns = nullptr;
    QPushButton *LMDButton7 = nullptr;
    TColumnChooser *chooser = nullptr;
    TUnallocGrid *JobList = nullptr;
    TJobListModel *model = nullptr;
    TJobListPainter painter;
    TGroupSpans groupSpans;  // the grid's spans of the group rows
    QFrame *ControlPanel = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *LMDButton1 = nullptr;
    QToolButton *SpeedButton10 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr,
                *SpeedButton13 = nullptr, *SpeedButton14 = nullptr, *LMDButton2 = nullptr;
    QToolButton *SpeedButton9 = nullptr, *LMDSpeedButton4 = nullptr, *btnChangeTime = nullptr,
                *btnSMSJob = nullptr, *quickeventCodeBtn = nullptr;
    QMenu *SAMenu = nullptr;
    QTimer *RefreshJob = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void LoadSettings();
    void ClearEntry();
    void AppendEntry(const QString &text);
    void ReapplyHeights();
    bool ConfirmTimesFirst(int book, int bday);
    void PaintColourButton(QPushButton *b, TColor c);
    void ApplyGridColours();
    void TailFor(const TNotedRow &noted, int sel, bool sort);
    std::vector<std::pair<QPushButton *, TColor *>> colourButtons;
    int m_expandedRow = 0;  // grid row drawn expanded (0 none)
    std::set<int> m_openRows;  // grid rows drawn expanded
    std::pair<int, int> m_gridOrder{-2, 0};  // the order (and reverse) the grid last showed
    mutable TDateTime m_paintNow = 0;
    mutable qint64 m_paintNowAt = -1;
    // The chosen row, the page and the strip go together (ChosenRow.h);
    // declared last, it ends first.
    std::unique_ptr<TChosenRowRule> chosenRule;
    QMetaObject::Connection m_focusWatch;  // the ready-time filter's exit
    bool m_readyEnterDown = false;         // an Enter pressed in that box
};

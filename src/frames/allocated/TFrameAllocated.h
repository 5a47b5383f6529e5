#pragma once
// The allocated work list: the work of the current driver (allocated jobs,
// the jobs he shares as an additional driver and, when wanted, his
// pre-allocated jobs), or with "Show All Drivers" every driver's allocated
// work on the despatcher's channels under driver headings with the vacant
// drivers between. The main window makes one per "allocated" layout element
// (and a floating window of kind 2); the driver details window embeds one.
//
// Rows: four lists of job keys (never job rows; every use finds the job list
// handler's row again): allocatedList (A, sorted and grouped), the
// multi-driver rows multiallocatedList (M, neither sorted nor grouped), the
// pre-allocated rows preallocatedList (P, shown while "Show Preallocated
// Jobs" is ticked; sorted by the manifest order under order 3, with day
// headings in the driver details window) and the hidden rows advancedList.
// Grid row r >= 1 is view row r - 1: rows 1..A are A, then M, then P.
//
// Rules without a window (placement, orders, captions, texts, colours) are
// in AllocatedRules.h.
#include "frames/allocated/AllocatedRules.h"
#include "frames/joblist/JobEntries.h"
#include "frames/joblist/JobListFrameState.h"
#include "frames/joblist/JobListView.h"
#include "frames/joblist/UnstoredColumns.h"
#include "shell/FrameRegister.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolButton;
class TChosenRowRule;
class TFQivDespatch;

class TFrameAllocated : public QWidget, public TFrameCalls, public TJobListFrameState
{
    Q_OBJECT
public:
    explicit TFrameAllocated(QWidget *owner);
    ~TFrameAllocated() override;
    // The grid's background and text follow the theme in force unless the
    // despatcher chose colours of his own.
    void ThemeChanged() override;

    // ---- Hooks ----
    static bool AllocatedCreate(QWidget *form, QObject *obj);
    static bool AllocatedDestroy(QObject *obj);
    static bool AllocatedRefresh(QObject *obj);
    static bool AllocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift);
    static bool AllocatedSelectDriver(QObject *obj, int drno);
    static bool AllocatedSelectJob(QObject *obj, int book, int bday);
    static bool AllocatedDriversRefresh(QObject *obj, int nvisible);
    static bool AllocatedDateChange(QObject *obj, TDateTime date);
    static void AllocatedFocus(QObject *obj);
    static bool AllocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job);
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameAllocated>(owner); }
    static void RegisterFrame();

    // ---- Settings ----
    QString RegistryKey() const;
    void SaveGlobal();
    void LoadGlobal();
    void SaveSettings();

    // ---- Rows ----
    TAllocatedView View() const;
    bool IsVisibleJob(const TListJob &job) const;
    bool IsPreallocDriver(const TListJob &job) const;
    void RefreshAdvancedWork();
    void SetDaysWorked(int days);
    void SortMe();
    void UpdateGrid(int rowCount);
    // N + 1 (or 0) by the row count rule.
    int RowCountRule() const;
    QString GetSortDescription() const;
    void ShowHeading();
    void ShowAllDriversClick();
    void ShowJobsByDateClick();
    void DateTimePickerChange();
    void ShowDriverVehicleClick();
    void DisplayTotalsClick();
    void configureColumns();
    void FixActiveColumns();
    void HeadingClick(int columnId);
    void SetDetailSize(int size);
    // The row under a grid row by the A/M/P layout (null for 0 or beyond).
    const SJob *RowAt(int gridRow) const;
    const SJob *GetCurrentJob() const;
    // The job of lastJob (null when none or gone).
    TListJob *LastJob() const;
    // The jobs of the allocated rows, in order.
    std::vector<const TListJob *> AllocatedJobs() const;

    // ---- Grid and toolbar ----
    int CurrentGridRow() const;
    void JobListClick();
    void JobListDblClick();
    void ShowToolbar(bool vis, bool loosefocus);
    // The list chooses no row: the opened row closes and the strip hides.
    void ChooseNoRow();
    void SetButtons(const TListJob *job);
    bool ToolbarShown() const;

    // ---- Actions ----
    void CompleteClick();       // SpeedButton1
    void CompleteAllClick();    // SpeedButton22
    void DeallocateClick();     // SpeedButton3
    void PODClick();            // SpeedButton4
    void PODSteps(int drop);
    void PickupClick();         // SpeedButton5
    void ChangeVehicleClick();  // SpeedButton6
    void SplitClick();          // SpeedButton7
    void DirectDriverClick();   // SpeedButton8
    void FutileClick();         // SpeedButton18
    void FeesClick();           // LMDSpeedButton4
    void SMSJobClick();         // btnSMSJob
    void ChangeTimeClick();     // btnChangeTime
    void MessageDeviceClick();  // MessageDevice1
    void SMSDriverClick();      // SMSDriver1
    void DriverNameClick();
    void AlterVehicleClick();   // SpeedButton19
    bool MessageDriver(int book, int bday, int legno, QString *why = nullptr);
    // F3: false on a repeated F3, a future-dated job or a cancelled
    // customer reference dialog.
    bool F3Complete(int book, int bday);
    // A drop of a drag object onto the list (called from a queued call).
    void DropJob(bool fromBox, int book, int bday);

    // ---- State ----
    TJobRows allocatedList;
    TJobRows multiallocatedList;
    TJobRows preallocatedList;
    TJobRows advancedList;
    TJobRows rows;  // the shown rows: A, M, then P when shown
    // Pushed changes wait for one re-sort and grid update per event-loop
    // turn (JobEntries.h); the lists are read through ShownRows, RowAt,
    // CurrentGridRow or Settled, which settle them first.
    TTurnSettle settle;
    TTurnDeferral deferral;
    const TJobRows &ShownRows() const { settle.Settle(); return rows; }
    const TFrameAllocated &Settled() const { settle.Settle(); return *this; }
    QWidget *hostForm = nullptr;
    bool dontsort = false;
    int jobCount = 0;
    bool driverEnterMode = false;
    int sortorder = 3;
    int reverseSort = 0;
    int optionsPanelWidth = 484;
    bool dontUpdate = false;
    bool oldCheckedState = false;
    int oldDriverCount = 0;
    bool showDates = false;
    bool runningInDriverDetails = false;
    // The same view is being filled again (the drivers shown changed), not a
    // driver chosen: the rebuild keeps the choice and leaves the page alone.
    bool refreshingView = false;
    // The ids of the columns the workstation keeps no width for
    // (UnstoredColumns.h): they widen to their headings and texts.
    TUnstoredColumns unstoredColumns;
    QColor PreAllocColour = QColor(192, 192, 192);
    // The job number of the last F3 completion started (-1 after a repeat).
    static int lastF3Book;

    // ---- Controls ----
    QLabel *AllocHeading = nullptr;
    QWidget *Panel5 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QPushButton *ManifestButton = nullptr;
    QLabel *LMDPanelFill1 = nullptr;
    QToolButton *btnSMS = nullptr;
    QMenu *menuMessageDriver = nullptr;
    QWidget *DateSelect = nullptr;
    QToolButton *SpeedButton9 = nullptr;
    QDateEdit *DateTimePicker = nullptr;
    QToolButton *SpeedButton10 = nullptr;
    QLabel *DriverName = nullptr;
    QWidget *DriverVehicleInfo = nullptr;
    QLabel *GVMTare = nullptr, *VehiclePayload = nullptr, *vehicleType = nullptr, *VehicleRego = nullptr,
           *TrailerRego = nullptr;
    QToolButton *SpeedButton19 = nullptr;
    QWidget *TotalsPanel = nullptr;
    QLineEdit *daysWorked = nullptr, *totalWeight = nullptr, *totalDeadWeight = nullptr,
              *totalDeadWeightOB = nullptr, *totalPieces = nullptr, *TotalCharge = nullptr, *totalPrice = nullptr;
    QLabel *Label11 = nullptr, *Label18 = nullptr;
    QPushButton *SpeedButton20 = nullptr, *printConnotesButton = nullptr, *printManifestButton = nullptr,
                *SpeedButton21 = nullptr, *btnDropBox = nullptr, *btnDGManifest = nullptr,
                *SpeedButton22 = nullptr;
    QWidget *OptionsPanel = nullptr;
    QCheckBox *ShowAllDrivers = nullptr, *PreAllocatedJobs = nullptr, *ShowJobsByDate = nullptr,
              *UseOldIcons = nullptr, *HideIcons = nullptr, *showMobileNumber = nullptr,
              *optionDriverTray = nullptr, *optionDisplayDirectMsgresult = nullptr, *HideMapIcon = nullptr,
              *ShowDriverVehicle = nullptr, *OptionIncreaseTopBarFont = nullptr,
              *OptionMoveManSeqToFirst = nullptr, *printPieceLabel = nullptr, *ShowUnknownAddresses = nullptr,
              *PrintPUJobs = nullptr, *ShowManifestBarcodes = nullptr, *columnAexcelExport = nullptr,
              *HideFinishedWork = nullptr, *ShowTotalCompleted = nullptr, *ShowZoneColours = nullptr,
              *DisplayTotals = nullptr, *ShowTotalPrice = nullptr;
    QSpinBox *OptionFontSize = nullptr;
    QPushButton *LMDButton7 = nullptr;  // "Columns"
    QMenu *AvailableCols = nullptr;
    QListWidget *excelColumns = nullptr;
    QWidget *ControlPanel = nullptr;
    // Flat set and old-icons set, then the buttons of both.
    QToolButton *SpeedButton1 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr,
                *SpeedButton8 = nullptr;
    QToolButton *SpeedButton11 = nullptr, *SpeedButton12 = nullptr, *SpeedButton13 = nullptr,
                *SpeedButton14 = nullptr, *SpeedButton15 = nullptr, *SpeedButton16 = nullptr,
                *SpeedButton17 = nullptr;
    QToolButton *SpeedButton18 = nullptr, *LMDSpeedButton4 = nullptr, *btnSMSJob = nullptr,
                *btnChangeTime = nullptr;
    QMenu *PickupMenu = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class Frame> friend void JobListRowDoubleClick(Frame &f);
    template <class Frame> friend int JobListToolbarRow(Frame &f, bool vis, bool loosefocus);
    void BuildControls();
    void LoadSettings();
    void Rebuild();
    void Compose();
    // Composes the shown rows and resets the grid on them, the chosen and
    // the opened row kept on their jobs.
    void ResetGrid();
    void RefreshTail(int selectedBook, int selectedBday, bool selectedGroup);
    void SettleRows();
    void PlaceRow(const TListJob &job, TAllocatedPlace place);
    void RemoveKey(TJobRows &list, int book, int bday);
    // The all-drivers order (driver, manifest order, key); the jobs of the
    // sorted rows are kept for the driver headings added next.
    void SortByDriver(bool rev);
    void AddDriverGroups();
    std::vector<const TListJob *> sortedJobs;
    std::vector<int> sortedDrivers;
    // A job's place in the all-drivers order: driver, then manifest (0 none),
    // then on a manifest its sequence and day, else the ready time.
    struct TDriverKey {
        quint64 driver;
        quint64 within;
    };
    static TDriverKey DriverOrderKey(const TListJob &job);
    // The jobs of the allocated rows in row order while the rebuild that
    // placed them sorts (null otherwise), and their places in the
    // all-drivers order, read as they were placed (null unless all drivers
    // are shown): the sort then reads no job again.
    const std::vector<const TListJob *> *placedJobs = nullptr;
    const std::vector<TDriverKey> *placedKeys = nullptr;
    void PaintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index);
    // A job cell's style in a row state (opened: the row is expanded; active:
    // the grid has the focus), and the inks of a cell in every state.
    TAllocatedCellStyle CellStyle(const TListJob &job, int id, bool selected, bool expanded, bool active) const;
    QList<TCellInk> CellInks(const QModelIndex &index) const;
    void ShowJobKey(int book, int bday, bool force = false);
    void Recommend(int book, int bday);
    void ShowDriverPanel(const TdriverDetails *d);
    // The driver's caption (mobile number, tray size as ticked) and his
    // vehicle and trailer registrations.
    void ShowDriverName(const TdriverDetails &d);
    void OptionsToggle();
    void ResetSpans();
    void WidenUnstoredColumns();
    TGroupSpans groupSpans;  // the heading rows spanned
    void ApplyColours();
    // A colour box changed: repaint; the text and pre-allocated colours are
    // shared (SaveGlobal) once creation has finished.
    void ColourChanged(bool shared);
    std::vector<std::pair<QPushButton *, QColor *>> colourButtons;
    bool StartDrag();
    QPoint ButtonPoint(QWidget *button) const;
    QToolButton *SplitButton() const;
    QToolButton *PickupButton() const;
    QToolButton *CompleteButton() const;
    // The chosen row, the page and the strip go together (ChosenRow.h);
    // declared last, it ends first.
    std::unique_ptr<TChosenRowRule> chosenRule;
};

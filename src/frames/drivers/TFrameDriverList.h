#pragma once
// The driver list frame: the drivers of the channels this workstation works,
// in three views (buttons grouped by vehicle type, a detailed tile grid with
// lateness bars, a sortable list with chosen columns), the vacant-car panel
// and the options panel. Jobs dropped on a driver are pre-allocated and
// confirmed, box-allocated, moved or split; a right click allocates the main
// window's selected job; the despatcher's options are kept per user.
//
// Rows are keyed by driver number. No job row is kept across a command or a
// dialog: jobs are carried as (book, bday) and found again with GetJob.
#include "core/TurnSlice.h"
#include "frames/drivers/DriverListDrawing.h"
#include "frames/drivers/TDriverLatenessPass.h"
#include "frames/drivers/TVacantCars.h"
#include "frames/drivers/VacantCarPanel.h"
#include "model/TDragDrop.h"
#include "shell/FrameRegister.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QListWidget;
class QMouseEvent;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class TdriverDetails;
class TDragDrop;
class TFrameDriverList;
class TListJob;

// A driver button of the grouped view: face, text colour, bold, one glyph and
// a multi-line caption, painted from its own properties.
class TDriverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TDriverButton(QWidget *parent);
    int Tag = 0;          // driver number
    QColor face;
    QColor textColour;
    bool bold = false;
    int glyph = -1;
    bool twoColourIcons = false;
    int fontSize = 8;
    QSize sizeHint() const override { return size(); }
    // The caption's font and the part of the button it is drawn in (right
    // of the glyph).
    QFont CaptionFont() const;
    QRect CaptionRect() const;
    // The caption as painted: whole where it fits its room, else cut with
    // "…"; a cut caption shows whole in the button's tool tip.
    QString ShownCaption(bool *cut = nullptr) const;
    // The tool tip the despatcher asked for (the driver's name), or none.
    void SetHint(const QString &hint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
};

// One shown driver.
class TFrmDriverContainer {
public:
    bool updated = false;
    int imageIndex = -1;
    QString fromsub;
    TdriverDetails *drv = nullptr;
    QPointer<TDriverButton> btn;
};

// Detailed grid model: cell (r, c) is entry r x columns + c.
class TDriverTileModel : public QAbstractTableModel {
public:
    // Owned by the frame, which its view's data come from.
    explicit TDriverTileModel(TFrameDriverList *frame);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void Reset() { beginResetModel(); endResetModel(); }
    int rows = 0;
    int cols = 1;

private:
    TFrameDriverList *m_frame;
};

// List model: model row i is entry i; columns follow activecolumns.
class TDriverRowModel : public QAbstractTableModel {
public:
    // Owned by the frame, which its view's data come from.
    explicit TDriverRowModel(TFrameDriverList *frame);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void Reset() { beginResetModel(); endResetModel(); }

private:
    TFrameDriverList *m_frame;
};

class TFrameDriverList : public QFrame, public TFrameCalls {
    Q_OBJECT
public:
    explicit TFrameDriverList(QWidget *owner);
    ~TFrameDriverList() override;

    // ---- hooks ----
    bool InitDriverListFrame();
    bool CloseDriverListFrame();
    bool DriverListKeyPress(QChar key);
    bool DriverListSelectDriver(int drno);
    bool DriverListAvailableRefresh();
    bool DriverListAllocateDateChange(TDateTime date);
    bool DriverListDriverChanged(TdriverDetails *d);
    void RefreshDriverStatusInfo();
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameDriverList>(owner); }
    static void Register();

    // TFrameCalls
    void updateCompliant(const QList<int> &required) override;
    void RefigureClear() override { vacant->RefigureClear(); }
    void RecursivebtnColourReset() override;
    // The grouped view's ground and group headings in the theme in force.
    void ThemeChanged() override;
    void SelectNextDriver() override { frmDriverListSelectNextDriver(); }
    void SelectPrevDriver() override { frmDriverListSelectPrevDriver(); }
    bool VisibleDriver(int drno) override { return DriverListVisibleDriver(drno); }
    void RunWaitingRefresh() override;
    void frmDriverListSelectNextDriver();
    void frmDriverListSelectPrevDriver();
    bool DriverListVisibleDriver(int drno) const;

    // ---- refresh ----
    void RequestRefresh();
    void RefreshDrivers();
    void InitDrivers();
    void RefreshDetailedDriverList();
    void RefreshLongDriverList();
    void DLSortMe();
    void FixActiveColumns();
    void SelectSortColumn(int column);
    // Counts every driver's late, pre-allocated and shared jobs at once.
    void LateJobCheckTimer();
    // The timer's count, in slices of LateJobCheckSliceNs over turns of the
    // event loop (core/TurnSlice.h); the drivers' counts change when it ends.
    void TimedLateJobCheck();
    static inline qint64 LateJobCheckSliceNs = TTurnSlice::WorkNs / 2;
    // Whether a count is due now (not while the job list is being changed:
    // then the timer tries again in a second).
    bool LateJobCheckDue();
    void LateJobCheckSlice();
    // Sets the drivers' counts from a finished pass and shows them.
    void ShowLateness(const TDriverLatenessPass &pass);
    void RefreshDriverStatusTimerTimer();
    void refreshTimerTimer();
    void LaunchMessageDriverTimer();
    void PageControl1Change(int page);
    void SetPage(int page);
    void SetVacantCars(std::unique_ptr<TVacantCars> v) { vacant = std::move(v); }
    void VacantCarLoadDate(TDateTime day);

    // ---- icons, captions, colours ----
    int GetImageIndexFromDriver(bool newimages, const TdriverDetails &d) const;
    QString GetDriverButtonCaption(const TdriverDetails *d) const;
    TCaptionOptions CaptionOptions() const;
    TColourOptions ColourOptions() const;
    static QIcon DriverIcon(bool twoColour, int index);
    TListCounters CountersOf(const TdriverDetails &d) const;
    int AllocatedOf(int drno) const;
    int PreallocatedOf(int drno) const;

    // ---- mouse and drops ----
    void SelectDriverBtnClick(TDriverButton *b, bool shift);
    void RightClickAllocate(int target);
    void AllocateToDriver(int target, TListJob *job, int book, int bday);
    void SplitToDriver(int target, TListJob *job, int book, int bday, QPoint at);
    // Drop decision; view: 0 button, 1 grid, 2 list. dropPoint: the dialog
    // points as worked out by the view.
    void DropJob(int view, int target, int book, int bday, bool fromUnalloc, bool fromBox,
                 const QList<TMultijob> &multiple, QWidget *dropControl);
    int TargetAt(int view, QWidget *w, QPoint pos) const;
    bool CanStartDriverDrag(Qt::KeyboardModifiers mods) const;
    bool DriverDragMove(int view, QWidget *w, QMouseEvent *m, QPoint &downPos);
    void StartDriverDrag(int drno);
    void GridClick(int index);
    void ListClick(int index, bool shift);
    void MouseWheel(int delta);
    void ShowDriverNameAsHintChange();
    void VacantDriversFirstChange(QObject *box);
    void driverlist2columnsClick();
    void FrameResizeCheck();

    // ---- state ----
    bool RefreshDriversRunning = false;
    QList<TDriverListColumn> columns;
    QList<TDriverListColumn> activecolumns;
    std::vector<std::unique_ptr<TFrmDriverContainer>> drivers;
    std::unique_ptr<TVacantCars> vacant;
    std::unique_ptr<TDriverLatenessPass> latenessPass; // the timer's count under way
    TDateTime vacantDate = 0;
    int dl_sortorder = 0;
    int dl_reverseSort = 0;
    bool running = false;
    int selected = -1;
    int selectedDr = 0;
    int vcWidth = 0, vcHeight = 0;
    QString dblClickDrno;
    TDateTime dblClickDrTime = 0;
    QPoint downpos;
    int optionsPanelWidth = 202, driversPanelWidth = 204;
    QColor CLDSelected;
    int detailFontSizeValue() const;
    int RefreshCount = 0;   // passes run (diagnostics and tests)

    // ---- components ----
    QFrame *Panel1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *LMDSpeedButton1 = nullptr;
    QToolButton *hidePayInfo = nullptr;
    QPushButton *LMDButton2 = nullptr;   // Copy
    QPushButton *LMDButton1 = nullptr;   // Move
    QPushButton *MessageAll = nullptr;
    QLabel *HeadingCaption = nullptr;    // "Driver List" in the heading
    QMenu *MessageDrivers = nullptr;
    QMenu *AvailableChannels = nullptr;
    QMenu *AvailableColumns = nullptr;
    QFrame *DriversPanel = nullptr;
    QFrame *OptionsPanel = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QFrame *panel22 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *ScrollContent = nullptr;
    QTableView *DriverGrid = nullptr;
    QTableView *DriverList = nullptr;
    TDriverTileModel *tileModel = nullptr;
    TDriverRowModel *rowModel = nullptr;
    QFrame *VacantCarPanel = nullptr;
    QTableView *VacantCarList = nullptr;
    QPushButton *driverlist2columns = nullptr;
    // option boxes
    QCheckBox *LMDCheckBox2 = nullptr;          // Show Vacant / Holding Cars
    QCheckBox *LMDCheckBox3 = nullptr;          // Vacant Cars At Bottom
    QCheckBox *OnlyMyVacantCars = nullptr;
    QCheckBox *VacantIgnoreAdvanced = nullptr;
    QCheckBox *LoggedOnDriversOnly = nullptr;
    QCheckBox *showDriverMapColour = nullptr;
    QCheckBox *HighlightDriverMapColour = nullptr;
    QSpinBox *FontSize = nullptr;
    QCheckBox *HideVehicleGroup = nullptr;
    QCheckBox *ShowName = nullptr;
    QCheckBox *ShowPreallocJobs = nullptr;
    QCheckBox *ShowDriverNameAsHint = nullptr;
    QCheckBox *groupedShowSuburb = nullptr;
    QCheckBox *groupedShowGPSSuburb = nullptr;
    QCheckBox *groupedShowDestinationSuburb = nullptr;
    QCheckBox *groupedShowDestinationState = nullptr;
    QSpinBox *detailViewFontSize = nullptr;
    QCheckBox *ShowGPSSuburb = nullptr;
    QCheckBox *VacantDriversFirst = nullptr;
    QPushButton *CLDSelectedButton = nullptr;
    QSpinBox *detailFontSize = nullptr;
    QSpinBox *detailRowHeight = nullptr;
    // timers
    QTimer *refreshTimer = nullptr;
    QTimer *RefreshDriverStatusTimer = nullptr;
    QTimer *RefreshDriverRanksTimer = nullptr;
    QTimer *LateJobCheck = nullptr;
    QTimer *LaunchMessageDriver = nullptr;

    // The shared vacant-first flag of every driver list frame.
    static bool VacantFirstOrder;

    // ---- vacant-car panel, zone lists, selection panel (TFrameDriverListVacant.cpp) ----
    void SetUpVacantCars();
    TVacantCarLists *VacantLists() const;
    void VacantUpdateGrid();
    void VacantCarsClick(int row);
    void VacantCarListDblClick(int row);
    void LMDCheckBox2Change(bool on);
    void LMDCheckBox3Change(bool on);
    void OnlyMyVacantCarsChange();
    int DriverAreaExtent(bool height) const;
    int SelectedDriverNumber() const;
    void FillZoneMenu(QMenu *menu, int tickDriver, const std::function<void(int zone)> &click);
    void LMDButton2DropDown();
    void LMDButton1DropDown();
    void LMDButton3DropDown();
    void LMDButton4DropDown();
    void CopyDriverToChannelClick(int zone);
    void MoveDriverToChannelClick(int zone);
    void CopySelectedDriversToChannelClick(int zone);
    void MoveSelectedDriversToChannelClick(int zone);
    QList<int> TickedAvailableDrivers() const;
    void LMDSpeedButton1Click();
    void VacantSplitterMoved();
    QBoxLayout *FindPanelRow() const;
    TVacantSplitter *VacantSplitter = nullptr;
    TVacantCarModel *vacantModel = nullptr;
    QLabel *Panel6 = nullptr;
    QMenu *MoveChannels = nullptr;
    QMenu *PanelCopyChannels = nullptr;
    QMenu *PanelMoveChannels = nullptr;
    QListWidget *AvailableDrivers = nullptr;
    QPushButton *LMDButton7 = nullptr;   // panel Copy
    QPushButton *LMDButton8 = nullptr;   // panel Move
    int animationSteps = 0;              // selection panel steps taken (tests)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildComponents();
    void FitHeadingCaption();
    void LoadOptions();
    void SaveOptions();
    void LayoutGrouped();
    void ClearGroupDecorations();
    void ApplyNewButton(TFrmDriverContainer &c, TdriverDetails *d, const TButtonMetrics &m);
    void ApplyButtonStyle(TDriverButton *b, const TButtonMetrics &m);
    // A button's colours unmarked: its driver's compliance, override map
    // colour or BFM text over the template's.
    void ResetButtonColours(TDriverButton *b);
    // The button of the driver the console selected (`selectedDr`), marked
    // as a click marks it.
    void MarkSelectedButton(TDriverButton *b);
    // The marked button follows `drno` (0: none is marked).
    void MarkDriver(int drno);
    int RowOfDriver(int drno) const;
    void SelectRowOfDriver(int drno);
    void HandleDragOver(QObject *watched, QEvent *event);
    void HandleDrop(QObject *watched, QEvent *event);
    bool ButtonMouse(TDriverButton *b, QEvent *event);
    void HoverColours(TDriverButton *b, bool enter);
    QString OptionsKey() const;
    static bool JobListObserver(int action, void *obj, int book, int bday, TListJob *item);
    static bool DriverChangedObserver(void *obj, TdriverDetails *item, bool latlongchanged);

    QList<QWidget *> groupDecorations;
    bool registered = false;
    bool closed = false;
    QPoint gridDownPos;
    int gridDownIndex = -1;
    QPoint listDownPos;
    int listDownIndex = -1;
};

#pragma once
// The all-allocated work list: the allocated work of every driver on the
// despatcher's channels in one grid, sorted by driver when it opens, with
// the finished-job options and, on sites that check finished work before it
// is completed, the three check views. The main window makes one per
// "allallocated" layout element; the floating window of kind 9 makes one too
// (its settings under a child key with the window's geometry).
//
// Rows: one entry per job key in the shared view's entries: shown rows
// (SectionShown, sorted and grouped) and hidden rows (SectionHeld: jobs that
// belong to the list but fail the visibility test). A job never has two rows;
// a job that stops belonging loses its row wherever it is.
//
// Rules without a window are in AllAllocatedRules.h.
#include "frames/allallocated/AllAllocatedRules.h"
#include "frames/joblist/JobEntries.h"
#include "frames/joblist/JobListFrameState.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/SelectionKeeper.h"
#include "frames/joblist/UnstoredColumns.h"
#include "shell/FrameRegister.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <vector>

class QButtonGroup;
class QMimeData;
class TAsset;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolButton;
class TChosenRowRule;
class TColumnChooser;
class TFQivDespatch;

class TFrameAllAllocated : public QWidget, public TFrameCalls, public TJobListFrameState
{
    Q_OBJECT
public:
    explicit TFrameAllAllocated(QWidget *owner);
    ~TFrameAllAllocated() override;
    // The grid's background and text follow the theme in force unless the
    // despatcher chose colours of his own.
    void ThemeChanged() override;

    // ---- Hooks ----
    static bool AllAllocatedCreate(QWidget *form, QObject *obj);
    static bool AllAllocatedDestroy(QObject *obj);
    static bool AllAllocatedRefresh(QObject *obj);
    static bool AllAllocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift);
    static bool AllAllocatedSelectDriver(QObject *obj, int drno);
    static bool AllAllocatedSelectJob(QObject *obj, int book, int bday);
    static bool AllAllocatedDriversRefresh(QObject *obj, int count);
    static bool AllAllocatedDateChange(QObject *obj, TDateTime date);
    static void AllAllocatedFocus(QObject *obj);
    static bool AllAllocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job);
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameAllAllocated>(owner); }
    static void RegisterFrame();

    // ---- Settings ----
    // The frame sits in the main window (or the driver details window): the
    // main key; otherwise the child key.
    bool MainMode() const;
    QString RegistryKey() const;
    void LoadSettings();
    void SaveSettings();

    // ---- Rows ----
    TAllAllocatedView View() const;
    bool IsVisibleJob(const TListJob &job) const;
    bool IsPreallocDriver(const TListJob &job) const;
    void RefreshAdvancedWork();
    void SortMe(const TListJob *fresh = nullptr);
    void UpdateGrid(int rowCount);
    QString GetSortDescription() const;
    void ShowHeading();
    void FixActiveColumns();
    // Widens each shown column the workstation keeps no width for to its
    // heading and its texts, until the despatcher sizes it himself.
    void WidenUnstoredColumns();
    void HeadingClick(int columnId);
    void SetDetailSize(int size);
    const SJob *RowAt(int gridRow) const;
    const SJob *GetCurrentJob() const;
    TListJob *LastJob() const;
    int ShownCount() const { return int(allocatedList.size()); }
    int HiddenCount() const { return allocatedList.Count(SectionHeld); }

    // ---- Grid and toolbar ----
    int CurrentGridRow() const;
    void JobListClick();
    void JobListDblClick();
    void ShowToolbar(bool vis, bool loosefocus);
    // The list chooses no row: the opened row closes and the strip hides.
    void ChooseNoRow();
    void SetButtons(const TListJob *job);
    bool ToolbarShown() const;
    void OptionsToggle();
    void DateStep(int days);
    void DateTimePickerChange();

    // ---- Actions ----
    void CompleteClick();      // SpeedButton1
    void DeallocateClick();    // SpeedButton3
    void PODClick();           // SpeedButton4
    void PickupClick();        // SpeedButton5
    void ChangeVehicleClick(); // SpeedButton6
    void SplitClick();         // SpeedButton7
    void DirectDriverClick();  // SpeedButton8
    void FutileClick();        // SpeedButton18
    void FeesClick();          // LMDSpeedButton4
    bool F3Complete(int book, int bday);
    // Drag of an allocated job; drops: assets only, onto a job row.
    bool StartDrag();
    bool AcceptsDrop(const QMimeData *data) const;
    void DropAsset(TAsset *asset, const QPoint &pos);

    // ---- State ----
    TJobEntries allocatedList{SectionShown};  // shown rows; hidden rows in SectionHeld
    QWidget *hostForm = nullptr;
    bool dontsort = false;
    int jobCount = 0;
    int sortorder = 16;
    int reverseSort = 0;
    int oldDriverCount = -1;
    int optionsPanelWidth = 220;
    // The ids of the columns the settings held no width for.
    TUnstoredColumns unstoredColumns;
    bool dontUpdate = false;
    bool replaying = false;
    // The same view is being filled again (the drivers shown changed), not a
    // driver chosen: the rebuild keeps the choice and leaves the page alone.
    bool refreshingView = false;
    // Pushed changes wait for one re-sort per event-loop turn (JobEntries.h).
    TTurnDeferral deferral;
    TAllAllocatedView replayView; // the options while a replay runs
    TDateTime replayNow = 0;

    // ---- Controls ----
    QLabel *Allocheading = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *btnActiveJobs = nullptr, *btnFirstCheck = nullptr, *btnSecondCheck = nullptr;
    QButtonGroup *viewButtons = nullptr;
    QWidget *dateSelect = nullptr;
    QToolButton *SpeedButton9 = nullptr;
    QDateEdit *DateTimePicker = nullptr;
    QToolButton *SpeedButton10 = nullptr;
    QWidget *OptionsPanel = nullptr;
    QCheckBox *ShowJobsByDate = nullptr, *HideIcons = nullptr, *ShowZoneColours = nullptr,
              *HideFinishedJobs = nullptr, *ShowOnlyFinishedJobs = nullptr;
    QSpinBox *OptionFontSize = nullptr;
    QPushButton *LMDButton7 = nullptr; // "Columns"
    TColumnChooser *chooser = nullptr;
    TJobListPainter painter;
    QWidget *ControlPanel = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr,
                *SpeedButton8 = nullptr, *SpeedButton18 = nullptr, *LMDSpeedButton4 = nullptr;
    QMenu *PickupMenu = nullptr;
    std::vector<std::pair<QPushButton *, QColor *>> colourButtons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class Frame> friend void JobListRowDoubleClick(Frame &f);
    template <class Frame> friend int JobListToolbarRow(Frame &f, bool vis, bool loosefocus);
    void BuildControls();
    void RefreshTail(const TNotedRow &noted);
    void SettleRows();
    void ShowJobKey(int book, int bday, bool force = false);
    void Recommend(int book, int bday);
    void ResetSpans();
    void ApplyColours();
    void FinishedBoxClick(QCheckBox *ticked, QCheckBox *other);
    void OpenProjectWindow(int book, int bday);
    bool GridActive() const;
    TNotedRow NoteSelected() const;
    QPoint pressAt;
    // The chosen row, the page and the strip go together (ChosenRow.h);
    // declared last, it ends first.
    std::unique_ptr<TChosenRowRule> chosenRule;
};

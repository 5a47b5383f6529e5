#pragma once
// The completed work frame: the completed jobs of the driver last selected in
// the main window, sorted by the key of the last heading click (completion
// time, latest first, at the start) and grouped under service area, client or
// service headings. Built on the shared job-list view (src/frames/joblist):
// its entries, model, group painter, column chooser and per-frame settings.
//
// Its settings live under the per-user key "\Software\Calvane\Despatch" +
// RegistrySuffix + "\frmCompleted" + the frame's name: grid width and height,
// detail size, the three colours and per column id "col%d" (width) and
// "enabled%d" (shown). They are read at creation and written only when a
// frame on the main screen closes.
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/JobEntries.h"
#include "frames/joblist/JobListFrameState.h"
#include "frames/joblist/JobListView.h"
#include "frames/joblist/SelectionKeeper.h"
#include "shell/FrameRegister.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QSpinBox;
class QTableView;
class QToolButton;
class QPushButton;
class TChosenRowRule;
class TFQivDespatch;

// Grid row height of a detail size: ((size * 100) div 9 * 1800) div 10000.
int DetailRowHeight(int size);
// The sort key a heading click on a column id asks for (-1 none).
int CompletedHeadingKey(int columnId);
// Applies a heading click to the sort state.
void CompletedHeadingClick(int columnId, int &sortorder, int &reverseSort);
// "Completed Time", "Service Area" ... with " Reverse Order" when reversed.
QString CompletedSortDescription(int sortorder, int reverseSort);
// Column id painted bold for a sort key (-1 none).
int CompletedSortColumnId(int sortorder);
// Comparison of a sort key (NoComparison for keys that do not sort).
int CompletedCompare(const TListJob &a, const TListJob &b, int key);
// Group key of keys 1, 2 and 5.
std::optional<QString> CompletedGroupKey(const TListJob &job, int key);
// Advance or low-numbered job shown in lower case.
bool CompletedLowerCase(const TListJob &job);
// The text of a cell (empty for no job). multiServices: the compressed row
// lists the extra services when PrefListMultipleServices is on.
QString CompletedJobText(int columnId, const TListJob *job, bool multiServices = false);
// Background and text colours of a compressed job row, later rules winning.
void CompletedRowColours(const TListJob &job, const QColor &grid, const QColor &gridText, QColor &bg,
                         QColor &text);
// True when the pick-up of a job not yet picked up is late now.
bool CompletedPickupLate(const TListJob &job);
// The designed column table.
std::vector<TColumnInfo> CompletedColumnTable();

class TFrameCompleted : public QWidget, public TFrameCalls, public TJobListFrameState
{
    Q_OBJECT
public:
    explicit TFrameCompleted(QWidget *owner);
    ~TFrameCompleted() override;
    // The grid's background and text follow the theme in force unless the
    // despatcher chose colours of his own.
    void ThemeChanged() override;

    // Hooks.
    static bool CompletedCreate(QWidget *parent, QObject *obj);
    static bool CompletedDestroy(QObject *obj);
    static bool CompletedRefresh(QObject *obj);
    static bool CompletedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift);
    static bool CompletedSelectDriver(QObject *obj, int drno);
    static bool CompletedSelectJob(QObject *obj, int book, int bday);
    static bool CompletedJobListEvent(int action, void *obj, int book, int bday, TListJob *job);
    // The factory of the layout element "completed".
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameCompleted>(owner); }
    static void RegisterFrame();

    void LoadCompletedWork();
    bool IsVisibleJob(const TListJob &job) const;
    // fresh: the job of a change event, whose stored row is not yet updated.
    void SortMe(const TListJob *fresh = nullptr);
    // Notes the chosen and the opened row by their jobs as the grid shows
    // them now, before its rows change; UpdateGrid finds them again.
    void NoteChoice();
    void UpdateGrid(int count);
    QString GetSortDescription() const;
    void ShowHeading();
    void FixActiveColumns();
    void HeadingClick(int columnId);
    void SetDetailSize(int size);
    void SaveSettings();

    // Grid events (grid row r >= 1 is display row r - 1).
    void JobListClick();
    void JobListDblClick();
    int CurrentGridRow() const;
    // The list chooses no row: the opened row closes.
    void ChooseNoRow();

    // ---- State ----
    TJobEntries allocatedList;
    // Pushed changes wait for one re-sort per event-loop turn (JobEntries.h).
    TTurnDeferral deferral;
    int sortorder = 19;
    int reverseSort = 1;
    int optionsPanelWidth = 212;
    int detailSize = 9;
    // The chosen and the opened row noted before a change (NoteChoice), and
    // whether the opened row was open.
    TSelectionKeeper noted;
    bool notedOpen = false;

    // ---- Controls ----
    QLabel *heading = nullptr;       // LMDPanelFill7
    QLabel *driverName = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QWidget *OptionsPanel = nullptr;
    QPushButton *LMDButton7 = nullptr;  // "Columns"
    TColumnChooser *chooser = nullptr;
    QSpinBox *OptionFontSize = nullptr;

    QString RegistryKey() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PaintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index);
    void ShowJobRow(int book, int bday);
    // After a change shown to a focused grid the page shows the job the
    // change made (or none): the grid chooses its row (or none) with it.
    void ChooseWithPage(int book, int bday);
    void Recommend(int book, int bday);
    void LoadSettings();
    void ResetSpans();
    bool GridActive() const;
    // The chosen row and the page go together (ChosenRow.h); declared
    // last, it ends first.
    std::unique_ptr<TChosenRowRule> chosenRule;
};

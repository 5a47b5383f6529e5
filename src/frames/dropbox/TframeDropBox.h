#pragma once
// The drop box: the jobs waiting in the boxes of the despatcher's channels,
// grouped under their box titles and sorted by a heading. Drops force a
// driver's job into a box or pre-allocate a waiting job to a dropped driver;
// typed driver numbers pre-allocate, F2 and "O" allocate onward, F5 undoes a
// pre-allocation; jobs drag out onto drivers; the print button prints box
// and depot manifests, dangerous-goods summaries and connotes.
//
// The main window makes one per "dropbox" layout element; the heading menu's
// floating window of kind 8 makes one too. Rows are job keys in one shown
// section of the shared view's entries, grouped one group row per box.
#include "core/WidestText.h"
#include "frames/dropbox/DropBoxRules.h"
#include "frames/joblist/JobEntries.h"
#include "frames/joblist/JobListStyle.h"
#include "shell/FrameRegister.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <array>
#include <optional>

class QLabel;
class QMenu;
class QMimeData;
class QTableView;
class QToolButton;
class TChosenRowRule;
class TFQivDespatch;
class TDragDrop;

class TframeDropBox : public QWidget, public TFrameCalls
{
    Q_OBJECT
public:
    explicit TframeDropBox(QWidget *owner);
    ~TframeDropBox() override;
    void ThemeChanged() override;

    // ---- Hooks ----
    static bool DropBoxCreate(QWidget *form, QObject *obj);
    static bool DropBoxDestroy(QObject *obj);
    static bool DropBoxRefresh(QObject *obj);
    static bool DropBoxSelectJob(QObject *obj, int book, int bday);
    static bool DropBoxKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift);
    static bool DropBoxJobListEvent(int code, void *obj, int book, int bday, TListJob *job);
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TframeDropBox>(owner); }
    static void RegisterFrame();

    // ---- Rows ----
    bool UpdateJob(TListJob *job);  // true when the row set changed
    // prepared: the rows' keys made during a replay (JobListView.h).
    void SortMe(const std::vector<TSortKey> *prepared = nullptr);
    void UpdateGrid(int rowCount);
    const SJob *RowAt(int gridRow) const;
    const SJob *GetCurrentJob() const;
    TListJob *CurrentJob() const;  // the current job row's job, or null
    int CurrentGridRow() const;
    void SetCurrentGridRow(int gridRow);
    void HeadingClick(int column);
    int ColumnCount() const { return depotColumn ? DropBoxColumnCount : DropBoxColDepot; }
    QString CellText(int column, const SJob &row) const;

    // ---- Actions ----
    void BoxJobsClick();
    void MouseDownAt(int gridRow, Qt::KeyboardModifiers mods);
    bool CanStartDrag() const;
    TDragDrop *MakeDrag() const;      // the drag object of the current row (caller owns)
    static bool AcceptsDrop(const QMimeData *data);
    void DropAt(const TDragDrop &dd, const QPoint &viewportPos);
    void DragJobToBox(TListJob *job, const QPoint &viewportPos);
    void ForceDroppedJobToBox(int boxno);
    void AllocateOnward(bool override, bool &cancelled);
    QString TypedNumber() const;

    // ---- Printing ----
    void BuildBoxEntries();
    void RebuildDepotEntries();
    std::vector<const TListJob *> ChosenRows(int box, const QString &depot = QString()) const;

    // ---- Settings ----
    QString RegistryKey() const;
    void LoadSettings();
    void SaveSettings();

    // ---- State ----
    TJobEntries joblist{SectionShown};
    int sortorder = 0;
    int lastLeftClick = -1;
    int droppedBook = 0, droppedBday = 0;  // the job waiting for its box
    bool depotColumn = false;
    bool created = false;
    bool replaying = false;
    // A replay keys each row it lists while the job is at hand and sorts by
    // those keys as it ends (replayKeyed false: it could not, and sorts as
    // any change does).
    std::vector<TSortKey> replayKeys;
    bool replayKeyed = false;
    const std::vector<TSortKey> *replayPrepared = nullptr;  // the keys while the replay settles
    // The texts of a keyed replay's rows, by column, measured as each job is
    // listed (for the columns that may widen), and the measures while the
    // replay settles: the widening then reads no job again.
    std::array<std::optional<TWidestText>, DropBoxColumnCount> replayTexts;
    const std::array<std::optional<TWidestText>, DropBoxColumnCount> *replayWidest = nullptr;
    TDateTime replayNow = 0;  // the ready times' clock while a replay lists
    // The columns whose width the workstation keeps ("col%d"): they keep it.
    std::array<bool, DropBoxColumnCount> storedWidth{};
    bool rowsCleared = false;  // emptied since the grid's last update
    TFQivDespatch *parentForm = nullptr;
    QStringList _depotList;

    // ---- Controls ----
    QWidget *TitlePanel = nullptr;
    QLabel *Title = nullptr;
    QLabel *LMDPanelFill2 = nullptr;   // the typed driver number
    QToolButton *LMDButton1 = nullptr; // print
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QTableView *BoxJobs = nullptr;
    TJobListModel *model = nullptr;
    TGroupSpans groupSpans;  // the group rows spanned
    TJobListPainter painter;
    QMenu *PrintManifest1 = nullptr, *PrintManifestByCustomer1 = nullptr, *PrintDGManifest1 = nullptr,
          *PrintManifestByDepot1 = nullptr, *PrintConnotes1 = nullptr, *PrintConnotesByCustomer1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildControls();
    void Relist();
    // Whether column c widens to its heading and texts as the rows change:
    // it is shown, has no stored width, the despatcher has not sized it and
    // it is narrower than its widest.
    bool ColumnWidens(int c) const;
    // Widens every column that may to its heading and to the texts its rows
    // show (a replay's measures when given).
    void WidenColumns();
    void PrintManifest(int box, bool byCustomer);
    void PrintConnotes(int box, bool byCustomer);
    void PrintDG(int box);
    void PrintDepot(int index);
    // Shows "Job N was not <what>." with the reason when ok is false.
    void Refused(bool ok, int book, const QString &what, const QString &why);
    QPoint pressAt;
    bool pressed = false;
    // The chosen row and the page go together (ChosenRow.h); declared
    // last, it ends first.
    std::unique_ptr<TChosenRowRule> chosenRule;
};
